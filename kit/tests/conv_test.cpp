#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zavokit/zk_conv.h"
#include "zavokit/zk_mem.h"

TEST(Conv, Latin1AndUtf8) {
    char out[32];
    EXPECT_EQ(ZKCONV_Latin1ToUtf8("caf\xE9 \xFF", out, sizeof out), 8);
    EXPECT_STREQ(out, "caf\xC3\xA9 \xC3\xBF");
    EXPECT_EQ(ZKCONV_Utf8ToLatin1("caf\xC3\xA9 \xC3\xBF", out, sizeof out), 6);
    EXPECT_STREQ(out, "caf\xE9 \xFF");

    // Not representable, malformed, or too little room: 0 and an empty output.
    const char* bad[] = {"price \xE2\x82\xAC", "broken \xC3", "overlong \xC0\xAF"};
    for (const char* text : bad) {
        std::strcpy(out, "stale");
        EXPECT_EQ(ZKCONV_Utf8ToLatin1(text, out, sizeof out), 0) << text;
        EXPECT_STREQ(out, "");
    }
    EXPECT_EQ(ZKCONV_Latin1ToUtf8("\xE9\xE9", out, 4), 0); // needs 5 bytes
    EXPECT_STREQ(out, "");
    EXPECT_EQ(ZKCONV_Latin1ToUtf8("\xE9\xE9", out, 5), 4);
    EXPECT_EQ(ZKCONV_Latin1ToUtf8(nullptr, out, 5), 0);
}

TEST(Conv, Utf16WithAndWithoutMark) {
    struct Case {
        std::vector<unsigned char> bytes;
        const char* utf8;
    } cases[] = {
        {{0xFF, 0xFE, 'A', 0, 0xE9, 0}, "A\xC3\xA9"},               // little-endian mark
        {{0xFE, 0xFF, 0, 'A', 0, 0xE9}, "A\xC3\xA9"},               // big-endian mark
        {{0, 'A', 0, 'B'}, "AB"},                                   // no mark: big-endian
        {{0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"}, // surrogate pair
        {{0xFF, 0xFE, 0x3D, 0xD8, 'x', 0}, "\xEF\xBF\xBDx"},        // unpaired high half
        {{0xFF, 0xFE, 'a', 0, 0, 0, 'b', 0}, "a"},                  // stops at a zero unit
    };
    for (const Case& c : cases) {
        char out[32];
        int n = ZKCONV_Utf16ToUtf8(c.bytes.data(), static_cast<int>(c.bytes.size() / 2), out, sizeof out);
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.utf8)));
        EXPECT_STREQ(out, c.utf8);
    }
    const unsigned char le[] = {'h', 0, 0xE9, 0};
    char out[8];
    EXPECT_EQ(ZKCONV_Utf16LEToUtf8(le, 2, out, sizeof out), 3);
    EXPECT_STREQ(out, "h\xC3\xA9");
}

TEST(Conv, Utf8ToUtf16) {
    unsigned char out[16];
    std::memset(out, 0xAA, sizeof out);
    ASSERT_EQ(ZKCONV_Utf8ToUtf16("A\xF0\x9F\x98\x80", out, sizeof out), 8);
    const unsigned char withMark[] = {0xFF, 0xFE, 'A', 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0};
    EXPECT_EQ(std::memcmp(out, withMark, sizeof withMark), 0);

    ASSERT_EQ(ZKCONV_Utf8ToUtf16LE("\xC3\xA9t\xC3\xA9", out, sizeof out), 6);
    const unsigned char plain[] = {0xE9, 0, 't', 0, 0xE9, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, plain, sizeof plain), 0);

    EXPECT_EQ(ZKCONV_Utf8ToUtf16LE("abc", out, 7), 0); // 6 bytes + terminator do not fit
    EXPECT_EQ(ZKCONV_Utf8ToUtf16LE("bad \xFF", out, sizeof out), 0);

    // Round trip through both directions.
    const char* text = "Gr\xC3\xBC\xC3\x9F"
                       "e \xE2\x82\xAC \xF0\x9F\x8E\xB5";
    unsigned char wide[64];
    int bytes = ZKCONV_Utf8ToUtf16(text, wide, sizeof wide);
    char back[64];
    ASSERT_GT(ZKCONV_Utf16ToUtf8(wide, bytes / 2, back, sizeof back), 0);
    EXPECT_STREQ(back, text);
}

TEST(Conv, ValidateUtf8) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"\xC0\xAF", false},         // overlong
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xE2\x82", false},         // cut short
        {"\x80", false},             // stray continuation
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZKCONV_ValidateUTF8(c.text), c.valid) << c.text;
    EXPECT_FALSE(ZKCONV_ValidateUTF8(nullptr));
}

TEST(Conv, IconvContexts) {
    _ZKICONV_CTX* ctx = ZKICONV_CTX_Create("UTF-16BE", "UTF-8");
    ASSERT_NE(ctx, nullptr);
    const unsigned char in[] = {0, 'O', 0, 'k', 0x20, 0xAC};
    char out[16];
    EXPECT_EQ(ZKICONV_CTX_Convert(ctx, in, sizeof in, out, sizeof out), 5);
    EXPECT_EQ(std::string(out, 5), "Ok\xE2\x82\xAC");
    EXPECT_EQ(ZKICONV_CTX_Convert(ctx, in, sizeof in, out, 3), -1);  // too little room
    EXPECT_EQ(ZKICONV_CTX_Convert(ctx, in, 5, out, sizeof out), -1); // half a unit
    const unsigned char lone[] = {0xDC, 0x00};
    EXPECT_EQ(ZKICONV_CTX_Convert(ctx, lone, sizeof lone, out, sizeof out), -1);
    EXPECT_EQ(ZKICONV_CTX_Convert(ctx, in, sizeof in, out, sizeof out), 5); // usable after failures
    ZKICONV_CTX_Destroy(ctx);
    EXPECT_EQ(ZKICONV_CTX_Create("NO-SUCH-CHARSET", "UTF-8"), nullptr);
    EXPECT_EQ(ZKICONV_CTX_Create(nullptr, "UTF-8"), nullptr);
}

TEST(Conv, DuplicateString) {
    EXPECT_EQ(ZKSTRING_DuplicateString(nullptr, nullptr), nullptr);
    char* plain = ZKSTRING_DuplicateString(nullptr, "label");
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain, "label");
    std::free(plain);

    _ZKMEMDESCR* descr = ZKMEM_CreateMemDescrEx("dup", 1024, 8);
    EXPECT_EQ(ZKSTRING_DuplicateString(descr, nullptr), nullptr);
    char* inDescr = ZKSTRING_DuplicateString(descr, "track label");
    ASSERT_NE(inDescr, nullptr);
    EXPECT_STREQ(inDescr, "track label");
    EXPECT_GE(ZKMEM_SizeInMemory(descr), 12);
    EXPECT_EQ(ZKMEM_Delete(descr, inDescr), 1);
    ZKMEM_DisposeMemDescr(descr);
}
