// Option words, font names, text alignment, the accelerator-key hook and the application state
// word.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zavo/zavo.h"
#include "zavo/zavo_canvas.h"
#include "zavokit/zk_debug.h"

namespace {

// Captures log lines while alive.
class LogLines {
  public:
    LogLines() : logger_(ZKLOG_CreateLogger(callback, this)), previous_(ZKLOG_SetDefaultLogger(logger_)) {}
    ~LogLines() {
        ZKLOG_SetDefaultLogger(previous_);
        ZKLOG_CloseLogger(logger_);
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> guard(mutex_);
        return std::exchange(lines_, {});
    }

  private:
    static void callback(void* context, int, const char* text) {
        auto* self = static_cast<LogLines*>(context);
        std::lock_guard<std::mutex> guard(self->mutex_);
        self->lines_.emplace_back(text);
    }
    _ZKLOGGER* logger_;
    _ZKLOGGER* previous_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

std::string encoded(int32_t flags, int size = 512) {
    std::vector<char> buffer(size_t(size > 0 ? size : 1), 'x');
    EXPECT_EQ(ZAVODEFINES_EncodeCustomTrackDrawOption(flags, buffer.data(), size), 1);
    return buffer.data();
}

} // namespace

TEST(DefineWords, DocumentOptions) {
    struct Case {
        int32_t flags;
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {0, "editable", 1},
        {1, "no editable", 0},
        {1, "EDITABLE|NO_EDITABLE", 0},
        {1, "NO_EDITABLE|EDITABLE", 0},
        {6, nullptr, 6},
        {6, "Edit_Able", 7},
        {7, "", 7},
        {0, "editables|noteditable", 0},
        {0x7ffffffe, " e d i t a b l e ", 0x7fffffff},
        {-1, "noeditable", -2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZAVODEFINES_DecodeZavoOptions(c.flags, c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST(DefineWords, CustomTrackDecode) {
    struct Case {
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {nullptr, 0},
        {"130", 130},
        {"130|NOHORZGRID", 130},
        {"-5", -5},
        {"0|showrgnlabel", 0x80},
        {"show rgn label|align label left", 0x880},
        {"ALIGNLABELCENTER", 0},
        {"ALIGNCOMMENTCENTER|align_comment_right", 0x4000},
        {"nohorzgrid|NOSHOWAUDIOSELECTION|rgnsquarecorner|showrgncomment|nooffsetonrgnmove|"
         "nooffsetonrgnselection|alignlabelright|aligncommentleft|allowpartialtext|usephoneticfont",
         0x1 | 0x10 | 0x20 | 0x100 | 0x200 | 0x400 | 0x1000 | 0x2000 | 0x8000 | 0x10000},
        {"showrgnlabels|labelshowrgn", 0},
        {"", 0},
        {"4294967295", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZAVODEFINES_DecodeCustomTrackDrawOption(c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST(DefineWords, CustomTrackEncodeRoundTrip) {
    EXPECT_EQ(encoded(0x1081), "|NOHORZGRID||SHOWRGNLABEL||ALIGNLABELRIGHT|");
    EXPECT_EQ(ZAVODEFINES_DecodeCustomTrackDrawOption(encoded(0x1081).c_str()), 0x1081);
    EXPECT_EQ(encoded(0), "");
    const int32_t all = 0x1 | 0x10 | 0x20 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 |
                        0x8000 | 0x10000;
    EXPECT_EQ(ZAVODEFINES_DecodeCustomTrackDrawOption(encoded(all).c_str()), all);
    // Bits without a word are not written.
    EXPECT_EQ(encoded(0x2 | 0x40 | 0x80), "|SHOWRGNLABEL|");
    // Cut to the buffer, zero included.
    EXPECT_EQ(encoded(0x1081, 8), "|NOHORZ");
    EXPECT_EQ(encoded(0x1081, 1), "");
    // No room even for the zero: refused with one line, the buffer untouched.
    LogLines log;
    char buffer[4] = "abc";
    EXPECT_EQ(ZAVODEFINES_EncodeCustomTrackDrawOption(0x1, nullptr, 16), 0);
    EXPECT_EQ(ZAVODEFINES_EncodeCustomTrackDrawOption(0x1, buffer, 0), 0);
    EXPECT_EQ(ZAVODEFINES_EncodeCustomTrackDrawOption(0x1, buffer, -3), 0);
    EXPECT_STREQ(buffer, "abc");
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind("ZAVODEFINES_EncodeCustomTrackDrawOption: ", 0), 0u) << line;
}

TEST(FontNames, WeightsAndStretches) {
    const char* weights[] = {"normal", "thin", "extralight", "light", "medium",
                             "demibold", "bold", "extrabold", "black"};
    const char* stretches[] = {"unstretched", "ultracondensed", "extracondensed", "condensed", "semicondensed",
                               "semiexpanded", "expanded", "extraexpanded", "ultraexpanded"};
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_STREQ(ZAVODEFINES_fromFontWeight(i), weights[i]);
        EXPECT_STREQ(ZAVODEFINES_fromFontStretch(i), stretches[i]);
        EXPECT_EQ(ZAVODEFINES_toFontWeight(weights[i]), i);
        EXPECT_EQ(ZAVODEFINES_toFontStretch(stretches[i]), i);
    }
    EXPECT_STREQ(ZAVODEFINES_fromFontWeight(9), "normal");
    EXPECT_STREQ(ZAVODEFINES_fromFontWeight(0xffffffffu), "normal");
    EXPECT_STREQ(ZAVODEFINES_fromFontStretch(9), "unstretched");
    EXPECT_EQ(ZAVODEFINES_toFontStretch("ULTRAEXPANDED"), 8u);
    EXPECT_EQ(ZAVODEFINES_toFontWeight("Bold"), 6u);
    EXPECT_EQ(ZAVODEFINES_toFontWeight("bolder"), 0u);
    EXPECT_EQ(ZAVODEFINES_toFontWeight("bol"), 0u);
    EXPECT_EQ(ZAVODEFINES_toFontWeight(""), 0u);
    EXPECT_EQ(ZAVODEFINES_toFontWeight(nullptr), 0u);
    EXPECT_EQ(ZAVODEFINES_toFontStretch("expand"), 0u);
    EXPECT_EQ(ZAVODEFINES_toFontStretch(nullptr), 0u);
}

TEST(TextAlignment, Options) {
    const int32_t expected[] = {0, 1, 2, 1, 0, 1, 2, 1};
    for (int32_t alignment = 0; alignment < 8; ++alignment)
        EXPECT_EQ(ZAVODEFINES_FillTextOptionsfromTextAlignment(alignment), expected[alignment]) << alignment;
    EXPECT_EQ(ZAVODEFINES_FillTextOptionsfromTextAlignment(-1), 1);
}

TEST(AccKeys, NotSupportedOnEveryLayer) {
    LogLines log;
    int dummy = 0;
    EXPECT_EQ(ZAVODEFINES_TranslateAccKeys(&dummy, nullptr, &dummy, nullptr, &dummy, nullptr), nullptr);
    EXPECT_EQ(ZAVOCANVAS_TranslateAccKeys(&dummy, &dummy, &dummy, &dummy, &dummy, &dummy), nullptr);
    EXPECT_EQ(ZAVOAUDIO_TranslateAccKeys(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines)
        EXPECT_EQ(line, "ZKTranslateAccKeys: SO not supported");
}

TEST(ApplicationState, SetAndClear) {
    ZAVOAPP_ClrState(0xffffffffu);
    EXPECT_EQ(ZAVOAPP_ApplicationState(), 0u);
    ZAVOAPP_SetState(1u << 1);
    ZAVOAPP_SetState(1u << 4);
    ZAVOAPP_ClrState(1u << 4);
    EXPECT_EQ(ZAVOAPP_ApplicationState(), 1u << 1);
    ZAVOAPP_SetState(ZAVOAPP_STATE_CLIPBOARD);
    EXPECT_EQ(ZAVOAPP_ApplicationState(), (1u << 1) | 1u);
    ZAVOAPP_ClrState(0xffffffffu);
    // Threads that set and clear their own bits never lose another thread's bit.
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            const uint32_t mine = 1u << (8 + t), toggled = 1u << (16 + t);
            ZAVOAPP_SetState(mine);
            for (int i = 0; i < 20000; ++i) {
                ZAVOAPP_SetState(toggled);
                ZAVOAPP_ClrState(toggled);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(ZAVOAPP_ApplicationState(), 0xf00u);
    ZAVOAPP_ClrState(0xffffffffu);
}
