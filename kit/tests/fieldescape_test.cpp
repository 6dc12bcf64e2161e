#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zavokit/zk_string.h"

namespace {

std::string escape(const std::string& in) {
    std::vector<char> out(in.size() * 3 + 1);
    EXPECT_GE(ZKSTRING_EscapeFieldValue(in.c_str(), out.data(), int(out.size())), 0);
    return out.data();
}

std::string unescape(std::string in, int* ok = nullptr) {
    const int r = ZKSTRING_UnescapeFieldValue(in.data());
    if (ok) *ok = r;
    return in.c_str();
}

} // namespace

TEST(FieldEscape, SyntaxBytesRoundTripThroughAParameterText) {
    const std::string value = "Intro, Part=1 [live] \"x\" a|b 50% \\ \x01 Tïtle";
    const std::string escaped = escape(value);
    EXPECT_EQ(escaped.find_first_of(",=[]\"|\\\x01"), std::string::npos);
    const std::string text = "title=" + escaped + ",track=3";
    char buffer[256];
    ASSERT_EQ(ZKSTRING_GetStringValueFromString(text.c_str(), "title", "", buffer, sizeof buffer), 1);
    EXPECT_EQ(unescape(buffer), value);
    EXPECT_EQ(ZKSTRING_GetIntegerValueFromString(text.c_str(), "track", -1), 3);
}

TEST(FieldEscape, BrokenEscapesAreKeptAndReported) {
    struct Case {
        const char* in;
        const char* out;
        int ok;
    } cases[] = {{"a%2Cb", "a,b", 1}, {"100%", "100%", 0}, {"%G1x", "%G1x", 0}, {"%4", "%4", 0},
                 {"%00end", "%00end", 0}, {"", "", 1}, {"%e9", "\xe9", 1}};
    for (const Case& c : cases) {
        int ok = -1;
        EXPECT_EQ(unescape(c.in, &ok), c.out) << c.in;
        EXPECT_EQ(ok, c.ok) << c.in;
    }
    EXPECT_EQ(ZKSTRING_UnescapeFieldValue(nullptr), 0);
}

TEST(FieldEscape, TooSmallOutputFails) {
    char small[4];
    EXPECT_EQ(ZKSTRING_EscapeFieldValue("a,b", small, sizeof small), -1);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(ZKSTRING_EscapeFieldValue("abc", small, sizeof small), 3);
    EXPECT_EQ(ZKSTRING_EscapeFieldValue(nullptr, small, sizeof small), -1);
}
