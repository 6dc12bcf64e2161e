#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "support/kio_scratch.h"
#include "support/log_capture.h"
#include "zavokit/zk_notify.h"
#include "zavokit/zk_settings.h"

namespace {
thread_local long t_allocations = 0;
} // namespace

// Counts the allocations of the calling thread, the kit's included.
void* operator new(std::size_t n) {
    ++t_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Not inlined: the compiler would otherwise pair the free with a new and warn.
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Records the change notices (kind 13) of the test's own keys.
struct ChangeLog {
    std::string prefix;
    std::vector<std::string> keys;
    std::vector<std::string> valuesSeenInside; // what a read from inside the notice answers
};

int onChange(_EVENT_NOTIFICATION* e, void* ctx) {
    if (e->kind != ZKNOTIFY_SETTINGCHANGED) return 1;
    auto* log = static_cast<ChangeLog*>(ctx);
    std::string key = static_cast<const char*>(e->payload1);
    if (key.rfind(log->prefix, 0) != 0) return 1;
    log->keys.push_back(key);
    // The store is unlocked while notices run, so a handler may read (or write) settings.
    const char* now = ZKSETTINGS_GetStringEx(nullptr, "%s", key.c_str());
    log->valuesSeenInside.push_back(now ? now : "(none)");
    return 1;
}

} // namespace

TEST(Settings, StoredBeatsRegisteredDefaultBeatsInlineDefault) {
    EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, "test.prec.%s=[%d]", "level", 3), 3);
    EXPECT_FALSE(ZKSETTINGS_ExistsEx(nullptr, "test.prec.level"));

    ASSERT_EQ(ZKSETTINGS_SetDefaultEx(nullptr, "test.prec.level=%d", 5), 1);
    EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, "test.prec.level=[3]"), 5);
    EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, "test.prec.level=3"), 5);
    EXPECT_TRUE(ZKSETTINGS_ExistsEx(nullptr, "test.prec.level"));
    ASSERT_EQ(ZKSETTINGS_SetDefaultEx(nullptr, "test.prec.level=6"), 1); // replaces
    EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, "test.prec.level=[3]"), 6);

    ASSERT_EQ(ZKSETTINGS_ChangeEx(nullptr, "test.prec.level=%d", 9), 1);
    EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, "test.prec.level=[3]"), 9);
    ASSERT_EQ(ZKSETTINGS_SetDefaultEx(nullptr, "test.prec.level=7"), 1);
    EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, "test.prec.level=[3]"), 9); // stored keeps precedence

    EXPECT_EQ(ZKSETTINGS_DeleteEx(nullptr, "test.prec.level=[3]"), 1); // "=..." is ignored
    EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, "test.prec.level=[3]"), 7);
    EXPECT_TRUE(ZKSETTINGS_ExistsEx(nullptr, "test.prec.level=[0]"));

    // Keys ignore case; the global store and a null store are one.
    EXPECT_EQ(ZKSETTINGS_GetIntEx(ZKSETTINGS_GlobalSettings(), "TEST.Prec.LEVEL=[3]"), 7);
    ASSERT_EQ(ZKSETTINGS_ChangeEx(nullptr, "Test.Prec.Level=8"), 1);
    EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, "test.prec.level"), 8);
}

TEST(Settings, KeysIgnoreTheCaseOfLettersOnly) {
    struct Case {
        const char* stored;
        const char* read;
        bool same;
    };
    const Case cases[] = {
        {"test.case.Waveform_Background", "TEST.CASE.waveform_background", true},
        {"test.case.long.key.beyond.sixteen.bytes.Z", "test.case.long.key.beyond.sixteen.bytes.z", true},
        {"test.case.at@", "test.case.at`", false},           // '@' and '`' differ only in the case bit
        {"test.case.br[", "test.case.br{", false},           // so do '[' and '{'
        {"test.case.\xc3\x84", "test.case.\xc3\xa4", false}, // only ASCII letters fold
        {"test.case.abc", "test.case.abcd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        ASSERT_EQ(ZKSETTINGS_ChangeEx(nullptr, "%s=1", c.stored), 1);
        EXPECT_EQ(ZKSETTINGS_ExistsEx(nullptr, "%s", c.read), c.same);
        EXPECT_EQ(ZKSETTINGS_DeleteEx(nullptr, "%s", c.stored), 1);
    }
}

TEST(Settings, TypedReadsOfValueTexts) {
    struct Case {
        const char* text;
        int64_t asInt;
        bool asBool; // a colour is no boolean: the inline default (0) answers
        double asFloat;
    };
    const Case cases[] = {
        {"42", 42, true, 42},
        {"-17", -17, true, -17},
        {"+5", 5, true, 5},
        {" 12 ", 12, true, 12},
        {"0", 0, false, 0},
        {"0x1F", 31, true, 31},
        {"0xff0000ff", 0xff0000ffLL, true, 4278190335.0},
        {"rgba(236,152,0,242)", 236 + (152 << 8) + (0 << 16) + (int64_t{242} << 24), false, 4060125420.0},
        {"rgba(0x3c,0x88,0xfe,0xFF)", 0x3c + (0x88 << 8) + (0xfe << 16) + (int64_t{0xff} << 24), false,
         4294871100.0},
        {"RGBA(0x3C, 0x88, 0xFE, 255)", 0x3c + (0x88 << 8) + (0xfe << 16) + (int64_t{0xff} << 24), false,
         4294871100.0},
        {"true", 1, true, 1},
        {"False", 0, false, 0},
        {"yes", 1, true, 1},
        {"OFF", 0, false, 0},
        {"0.25", 0, true, 0.25},
        {"-1.5e3", -1500, true, -1500},
        {"2", 2, true, 2},
        {"9223372036854775807", INT64_MAX, true, 9223372036854775807.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(ZKSETTINGS_ChangeEx(nullptr, "test.typed.v=%s", c.text), 1);
        EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, "test.typed.v=[-99]"), c.asInt);
        EXPECT_EQ(ZKSETTINGS_GetBoolEx(nullptr, "test.typed.v=[0]"), c.asBool);
        EXPECT_DOUBLE_EQ(ZKSETTINGS_GetFloatEx(nullptr, "test.typed.v=[-99]"), c.asFloat);
        EXPECT_STREQ(ZKSETTINGS_GetStringEx(nullptr, "test.typed.v=[x]"), c.text);
        // The same text as an inline default reads the same.
        EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, "test.typed.none=[%s]", c.text), c.asInt);
    }
    ZKSETTINGS_DeleteEx(nullptr, "test.typed.v");
}

TEST(Settings, UnreadableValuesFallBackWithOneLogLine) {
    zktest::LogCapture log;
    struct Case {
        const char* stored;
        const char* read; // key text with its inline default
        int64_t expected;
    };
    const Case cases[] = {
        {"abc", "test.bad.v=[4]", 4},
        {"99999999999999999999", "test.bad.v=[4]", 4}, // does not fit 64 bits
        {"rgba(256,0,0,0)", "test.bad.v=[4]", 4},
        {"rgba(1,2,3)", "test.bad.v=[4]", 4},
        {"0x", "test.bad.v=[4]", 4},
        {"nan", "test.bad.v", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_EQ(ZKSETTINGS_ChangeEx(nullptr, "test.bad.v=%s", c.stored), 1);
        log.clear();
        EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, "%s", c.read), c.expected);
        ASSERT_EQ(log.count(), 1u);
        EXPECT_EQ(log.texts()[0].rfind("ZKSETTINGS_GetIntEx: ", 0), 0u) << log.texts()[0];
    }
    ZKSETTINGS_DeleteEx(nullptr, "test.bad.v");
}

TEST(Settings, MalformedKeyTextsNeverCrash) {
    zktest::LogCapture log;
    struct Case {
        const char* text;
        int64_t asInt;     // GetIntEx
        const char* asStr; // GetStringEx, null for none
        size_t logLines;   // for the two reads together
    };
    const std::string longKey = "test.long." + std::string(5000, 'k') + "=[12]";
    const Case cases[] = {
        {"test.mal.a=[1", 0, nullptr, 2},     // unbalanced: no inline default
        {"test.mal.a=[", 0, nullptr, 2},      //
        {"=[5]", 5, "5", 2},                  // empty key: inline default only
        {"", 0, nullptr, 2},                  //
        {"#tag=[5]", 5, "5", 2},              // a tag without a key
        {"test.mal.\xff=[7]", 7, "7", 2},     // key is not UTF-8
        {"test.mal.\x01=[7]", 7, "7", 2},     // control character in the key
        {"test.mal.a=[\xc3]", 0, nullptr, 2}, // inline default is not UTF-8
        {"test.mal.a=[99999999999999999999]", 0, "99999999999999999999", 1},
        {"test.mal.a=[a]b]", 0, "a]b", 1}, // ends at the last "]"
        {"test.mal.a=[[1,2]]", 0, "[1,2]", 1},
        {"test.mal.a=[]", 0, "", 0},
        {"test.mal.a=", 0, "", 0},
        {"test.mal.a", 0, nullptr, 0},
        {"test.mal.a=[3]trailing", 3, "3", 0},
        {longKey.c_str(), 12, "12", 0}, // longer than the stack buffer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text).substr(0, 40)));
        log.clear();
        EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, "%s", c.text), c.asInt);
        const char* s = ZKSETTINGS_GetStringEx(nullptr, "%s", c.text);
        if (c.asStr)
            EXPECT_STREQ(s, c.asStr);
        else
            EXPECT_EQ(s, nullptr);
        EXPECT_EQ(log.count(), c.logLines);
    }
    // Writes of malformed texts fail with one line each.
    for (const char* bad : {"=1", "test.mal.nokey", "test.mal.\xfe=1", "test.mal.v=\xc3\x28", "#tag.=1"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(bad)));
        log.clear();
        EXPECT_EQ(ZKSETTINGS_ChangeEx(nullptr, "%s", bad), 0);
        EXPECT_EQ(ZKSETTINGS_SetDefaultEx(nullptr, "%s", bad), 0);
        EXPECT_EQ(log.count(), 2u);
    }
    const char* volatile noFormat = nullptr;
    EXPECT_EQ(ZKSETTINGS_GetIntEx(nullptr, noFormat), 0);
    EXPECT_EQ(ZKSETTINGS_ChangeEx(nullptr, noFormat), 0);
    EXPECT_FALSE(ZKSETTINGS_ExistsEx(nullptr, "%s", ""));
    EXPECT_EQ(ZKSETTINGS_DeleteEx(nullptr, "=x"), 0);
}

TEST(Settings, StringReadsAreInternedAndNullWithoutAnyValue) {
    EXPECT_EQ(ZKSETTINGS_GetStringEx(nullptr, "test.str.font"), nullptr);
    const char* a = ZKSETTINGS_GetStringEx(nullptr, "test.str.font=[%s]", "Sans");
    EXPECT_STREQ(a, "Sans");
    ASSERT_EQ(ZKSETTINGS_ChangeEx(nullptr, "test.str.font=%s", "Serif; 100%"), 1);
    const char* b = ZKSETTINGS_GetStringEx(nullptr, "test.str.font=[Sans]");
    EXPECT_STREQ(b, "Serif; 100%");
    ASSERT_EQ(ZKSETTINGS_ChangeEx(nullptr, "test.str.font=[Mono]"), 1); // written as given
    EXPECT_STREQ(ZKSETTINGS_GetStringEx(nullptr, "test.str.font"), "[Mono]");
    EXPECT_STREQ(a, "Sans"); // earlier answers stay valid
    EXPECT_STREQ(b, "Serif; 100%");
    ZKSETTINGS_DeleteEx(nullptr, "test.str.font");
}

TEST(Settings, ChangesAndDeletionsRaiseKind13OnceAfterUnlocking) {
    kiotest::ScratchDir dir; // the file the tagged write goes to
    ASSERT_EQ(ZKSETTINGS_LoadFromFileEx(nullptr, dir.file("user.conf").c_str(), true, "default=0,tag=user"), 1);
    ChangeLog changes{"test.notice.", {}, {}};
    ASSERT_EQ(ZKNOTIFY_AddDefaultHandler(onChange, &changes, 0), 1);
    ASSERT_EQ(ZKSETTINGS_SetDefaultEx(nullptr, "test.notice.color=rgba(1,2,3,4)"), 1); // no notice
    ASSERT_EQ(ZKSETTINGS_ChangeEx(nullptr, "test.notice.Color=rgba(%d,%d,%d,%d)", 5, 6, 7, 8), 1);
    ASSERT_EQ(ZKSETTINGS_ChangeEx(nullptr, "test.notice.color=rgba(5,6,7,8)"), 1); // same value: no notice
    ASSERT_EQ(ZKSETTINGS_ChangeEx(nullptr, "#user.test.notice.size=%d", 3), 1);    // tagged write
    EXPECT_EQ(ZKSETTINGS_DeleteEx(nullptr, "test.notice.size"), 1);
    EXPECT_EQ(ZKSETTINGS_DeleteEx(nullptr, "test.notice.size"), 1); // nothing left: no notice
    EXPECT_EQ(ZKNOTIFY_DelDefaultHandler(onChange, &changes), 1);

    EXPECT_EQ(changes.keys,
              (std::vector<std::string>{"test.notice.Color", "test.notice.size", "test.notice.size"}));
    EXPECT_EQ(changes.valuesSeenInside, (std::vector<std::string>{"rgba(5,6,7,8)", "3", "(none)"}));
    ZKSETTINGS_DeleteEx(nullptr, "test.notice.color");
}

TEST(Settings, StampGrowsWithEveryChange) {
    uint64_t last = ZKSETTINGS_GetTimeStampEx(nullptr);
    auto grew = [&] {
        uint64_t now = ZKSETTINGS_GetTimeStampEx(nullptr);
        bool g = now > last;
        last = now;
        return g;
    };
    ZKSETTINGS_ChangeEx(nullptr, "test.stamp.a=1");
    EXPECT_TRUE(grew());
    ZKSETTINGS_GetIntEx(nullptr, "test.stamp.a=[0]");
    ZKSETTINGS_ExistsEx(nullptr, "test.stamp.a");
    EXPECT_FALSE(grew());
    ZKSETTINGS_SetDefaultEx(nullptr, "test.stamp.a=2");
    EXPECT_TRUE(grew());
    ZKSETTINGS_DeleteEx(nullptr, "test.stamp.a");
    EXPECT_TRUE(grew());
    ZKSETTINGS_TouchSettingsEx(nullptr);
    EXPECT_TRUE(grew());
}

TEST(Settings, ReadersSeeOnlyWholeValuesWhileAnotherThreadChanges) {
    const std::string a(300, 'a'), b(700, 'b');
    ASSERT_EQ(ZKSETTINGS_ChangeEx(nullptr, "test.race.text=%s", a.c_str()), 1);
    ASSERT_EQ(ZKSETTINGS_ChangeEx(nullptr, "test.race.number=%d", 111111), 1);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&] {
            while (!stop) {
                const char* s = ZKSETTINGS_GetStringEx(nullptr, "test.race.text=[none]");
                int64_t n = ZKSETTINGS_GetIntEx(nullptr, "test.race.number=[0]");
                if (!s || (a != s && b != s) || (n != 111111 && n != -222222)) ++torn;
                ++reads;
            }
        });
    std::thread writer([&] {
        for (int i = 0; i < 3000 || reads < 1000; ++i) {
            ZKSETTINGS_ChangeEx(nullptr, "test.race.text=%s", (i % 2 ? a : b).c_str());
            ZKSETTINGS_ChangeEx(nullptr, "test.race.number=%d", i % 2 ? 111111 : -222222);
        }
        stop = true;
    });
    writer.join();
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(torn, 0);
}

TEST(Settings, HotPathReadsDoNotAllocate) {
    ASSERT_EQ(ZKSETTINGS_ChangeEx(nullptr, "test.hot.stored=%d", 12), 1);
    ASSERT_EQ(ZKSETTINGS_SetDefaultEx(nullptr, "test.hot.default=%s", "on"), 1);
    auto readAll = [] {
        int64_t sum = ZKSETTINGS_GetIntEx(nullptr, "test.hot.%s=[%d]", "stored", 3);
        sum += ZKSETTINGS_GetBoolEx(nullptr, "test.hot.default=[0]");
        sum += static_cast<int64_t>(ZKSETTINGS_GetFloatEx(nullptr, "test.hot.absent=[%f]", 2.5));
        sum += ZKSETTINGS_GetIntEx(nullptr, "test.hot.color=[rgba(1,0,0,0)]");
        sum += static_cast<int64_t>(std::strlen(ZKSETTINGS_GetStringEx(nullptr, "test.hot.stored=[x]")));
        sum += static_cast<int64_t>(std::strlen(ZKSETTINGS_GetStringEx(nullptr, "test.hot.absent=[Sans]")));
        sum += ZKSETTINGS_ExistsEx(nullptr, "TEST.HOT.DEFAULT");
        return sum;
    };
    const int64_t expected = 12 + 1 + 2 + 1 + 2 + 4 + 1;
    EXPECT_EQ(readAll(), expected); // the first string reads intern their texts
    const long before = t_allocations;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(readAll(), expected);
    EXPECT_EQ(t_allocations - before, 0);
}
