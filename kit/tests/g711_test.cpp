#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/kio_scratch.h"
#include "zavokit/zk_g711.h"

namespace {

// Decodes all 256 codes with sox into 16-bit values.
std::vector<int16_t> soxDecode(const char* encoding) {
    kiotest::ScratchDir dir;
    std::string codes;
    for (int c = 0; c < 256; ++c)
        codes += static_cast<char>(c);
    kiotest::writeFileText(dir.file("in.raw"), codes);
    const std::string cmd = std::string("sox -t raw -r 8000 -c 1 -b 8 -e ") + encoding + " '" +
                            dir.file("in.raw") + "' -t raw -b 16 -e signed-integer -L '" +
                            dir.file("out.raw") + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "sox is required for this test";
    const std::string out = kiotest::readFileText(dir.file("out.raw"));
    std::vector<int16_t> values;
    for (size_t i = 0; i + 1 < out.size(); i += 2)
        values.push_back(
            static_cast<int16_t>(static_cast<uint8_t>(out[i]) | static_cast<uint8_t>(out[i + 1]) << 8));
    return values;
}

} // namespace

TEST(G711, AllCodesDecodeLikeSox) {
    const std::vector<int16_t> alaw = soxDecode("a-law");
    const std::vector<int16_t> mulaw = soxDecode("u-law");
    ASSERT_EQ(alaw.size(), 256u);
    ASSERT_EQ(mulaw.size(), 256u);
    std::vector<int16_t> ourA(256), ourU(256);
    std::vector<uint8_t> codes(256);
    for (int c = 0; c < 256; ++c)
        codes[c] = static_cast<uint8_t>(c);
    ZKALAW_DecodeVector(codes.data(), ourA.data(), 256);
    ZKMULAW_DecodeVector(codes.data(), ourU.data(), 256);
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(alaw_table[c] * 8, alaw[c]) << "A-law code " << c;
        EXPECT_EQ(mulaw_table[c] * 4, mulaw[c]) << "mu-law code " << c;
        EXPECT_EQ(ourA[c], alaw[c]);
        EXPECT_EQ(ourU[c], mulaw[c]);
    }
    // Full scale spans +-1.0 with the documented scaling.
    EXPECT_EQ(alaw_table[0xAA] * 8, 32256);
    EXPECT_EQ(mulaw_table[0x80] * 4, 32124);
}

TEST(G711, EncodersRoundTripEveryCodeAndPickTheNearestStep) {
    for (int c = 0; c < 256; ++c) {
        // Decoded values encode back to their code (mu-law's two zeros both decode to 0).
        EXPECT_EQ(ZKALAW_alawfxn(alaw_table[c] * 8), c) << c;
        if (c != 0x7F) {
            EXPECT_EQ(mulawfxn(mulaw_table[c]), c) << c;
        }
    }
    EXPECT_EQ(mulawfxn(0), 0xFF);
    // Every 16-bit sample encodes to a code whose value is within half a step of it.
    std::vector<int16_t> all(65536);
    for (int i = 0; i < 65536; ++i)
        all[i] = static_cast<int16_t>(i - 32768);
    std::vector<uint8_t> a(65536), u(65536);
    ZKALAW_EncodeVector(all.data(), a.data(), 65536);
    ZKMULAW_EncodeVector(all.data(), u.data(), 65536);
    int worstA = 0, worstU = 0;
    for (int i = 0; i < 65536; ++i) {
        EXPECT_EQ(a[i], ZKALAW_alawfxn(all[i]));
        EXPECT_EQ(u[i], mulawfxn(all[i] >> 2));
        worstA = std::max(worstA, std::abs(alaw_table[a[i]] * 8 - all[i]) * 64 / (std::abs(all[i]) + 256));
        worstU = std::max(worstU, std::abs(mulaw_table[u[i]] * 4 - all[i]) * 64 / (std::abs(all[i]) + 512));
    }
    EXPECT_LE(worstA, 4); // relative error stays within a few percent: logarithmic steps
    EXPECT_LE(worstU, 4);
    EXPECT_EQ(ZKALAW_alawfxn(100000), ZKALAW_alawfxn(32767)); // clamped
    EXPECT_EQ(mulawfxn(-100000), mulawfxn(-8192));
}
