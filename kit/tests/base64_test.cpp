// Base64 of byte vectors: the RFC 4648 vectors, tolerant decoding and refused input.
#include "zavokit/zk_base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

TEST(Base64, StandardVectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [bytes, text] : vectors) {
        std::vector<char> encoded(size_t(ZKBASE64_EncodedSize(int64_t(bytes.size()))));
        ASSERT_EQ(ZKBASE64_EncodeVector(bytes.data(), int64_t(bytes.size()), encoded.data(),
                                        int64_t(encoded.size())),
                  int64_t(text.size()));
        EXPECT_EQ(std::string(encoded.data()), text);
        std::vector<char> decoded(text.size() * 3 / 4 + 4);
        const int64_t n = ZKBASE64_DecodeVector(text.c_str(), -1, decoded.data(), int64_t(decoded.size()));
        ASSERT_EQ(n, int64_t(bytes.size())) << text;
        EXPECT_EQ(std::string(decoded.data(), size_t(n)), bytes);
    }
}

TEST(Base64, DecodingToleratesLayoutButNotGarbage) {
    char out[16];
    const std::pair<const char*, int64_t> cases[] = {
        {"Zm9v\r\nYmFy", 6},              // line breaks
        {" Zm9vYg ", 4},                  // blanks and no padding
        {"Zm9vYg=", 4},                   // short padding
        {"Zm9v!mFy", -1},                 // outside the alphabet
        {"Zm==9v", -1},                   // padding in the middle
        {"Zm9vY", -1},                    // a lone character cannot end a text
        {"Zm9vYmFyZm9vYmFyZm9vYmFy", -1}, // 18 bytes do not fit 16
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(ZKBASE64_DecodeVector(text, -1, out, sizeof out), want) << text;
    EXPECT_EQ(ZKBASE64_DecodeVector("Zm9vYmFy", 4, out, sizeof out), 3); // length limits the text
    EXPECT_EQ(ZKBASE64_DecodeVector(nullptr, 4, out, sizeof out), -1);
    char small[4];
    EXPECT_EQ(ZKBASE64_EncodeVector("foo", 3, small, sizeof small), -1); // no room for the terminator
    EXPECT_EQ(ZKBASE64_EncodeVector(nullptr, 3, out, sizeof out), -1);
}

TEST(Base64, RoundTripOfEveryLength) {
    std::mt19937 random(7);
    for (int length = 0; length < 300; ++length) {
        std::vector<unsigned char> bytes(static_cast<size_t>(length));
        for (auto& b : bytes)
            b = static_cast<unsigned char>(random());
        std::vector<char> text(size_t(ZKBASE64_EncodedSize(length)));
        const int64_t n = ZKBASE64_EncodeVector(bytes.data(), length, text.data(), int64_t(text.size()));
        std::vector<unsigned char> back(size_t(n * 3 / 4 + 4));
        ASSERT_EQ(ZKBASE64_DecodeVector(text.data(), n, back.data(), int64_t(back.size())), length);
        back.resize(size_t(length));
        ASSERT_EQ(back, bytes) << length;
    }
}

} // namespace
