#include "support/log_capture.h"
#include "support/test_filters.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

int g_initCalls = 0;
int g_finalCalls = 0;
int countInit() {
    return ++g_initCalls, 1;
}
int failInit() {
    return ++g_initCalls, 0;
}
int countFinal() {
    return ++g_finalCalls, 7;
}

class Stream {
  public:
    explicit Stream(const char* bytes)
        : s_(ZKIO_CreateMemoryStream("test", bytes, int64_t(std::strlen(bytes)))) {}
    ~Stream() { ZKIO_CloseFile(s_); }
    _HFile* get() const { return s_; }

  private:
    _HFile* s_;
};

const char kNeither[] = "\x01\x02\xfe\xff";

class Registry : public testing::Test {
  protected:
    void SetUp() override {
        g_initCalls = g_finalCalls = 0;
        AUDIO_SetTraceLevel(0);
    }
    void TearDown() override { AUDIO_SetTraceLevel(0); }
    TestFilters filters;
};

TEST_F(Registry, DuplicateNameIsRefusedWithoutInitialize) {
    int result = 0;
    const auto* first = filters.add({.name = "Dup", .initialize = countInit}, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(g_initCalls, 1);
    filters.add({.name = "Dup", .initialize = countInit}, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(AUDIO_AddFormatFilter(first), 0);
    EXPECT_EQ(g_initCalls, 1);
    EXPECT_EQ(AUDIO_AddFormatFilter(nullptr), 0);
}

TEST_F(Registry, NamesOfBuiltinFiltersAreTakenButMayRepeatAmongThem) {
    const int builtins = AUDIO_CountFormatFilters();
    for (int i = 0; i < builtins; ++i) {
        int result = 1;
        filters.add({.name = AUDIO_GetFormatFilter(i)->name, .initialize = countInit}, &result);
        EXPECT_EQ(result, 0) << AUDIO_GetFormatFilter(i)->name;
    }
    EXPECT_EQ(g_initCalls, 0);
    EXPECT_EQ(AUDIO_CountFormatFilters(), builtins);
}

TEST_F(Registry, FailingInitializeKeepsTheFilter) {
    const int before = AUDIO_CountFormatFilters();
    int result = 1;
    const auto* f = filters.add({.name = "Fails", .initialize = failInit}, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(AUDIO_CountFormatFilters(), before + 1);
    EXPECT_EQ(AUDIO_GetFormatFilter(before), f);
}

TEST_F(Registry, HoldsAtMost128RuntimeFilters) {
    for (int i = 0; i < AUDIO_MAX_RUNTIME_FORMAT_FILTERS; ++i) {
        int result = 0;
        filters.add({.name = "Filter " + std::to_string(i)}, &result);
        ASSERT_EQ(result, 1) << i;
    }
    int result = 1;
    filters.add({.name = "One too many", .initialize = countInit}, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_initCalls, 0);
}

TEST_F(Registry, RemovalMovesTheLastIntoThePlace) {
    const int builtins = AUDIO_CountFormatFilters();
    const auto* a = filters.add({.name = "First", .finalize = countFinal});
    const auto* b = filters.add({.name = "Second"});
    const auto* c = filters.add({.name = "Third"});
    EXPECT_EQ(AUDIO_DelFormatFilter(a), 7);
    EXPECT_EQ(g_finalCalls, 1);
    EXPECT_EQ(AUDIO_CountFormatFilters(), builtins + 2);
    EXPECT_EQ(AUDIO_GetFormatFilter(builtins), c);
    EXPECT_EQ(AUDIO_GetFormatFilter(builtins + 1), b);
    EXPECT_EQ(AUDIO_GetFormatFilter(builtins + 2), nullptr);
    EXPECT_EQ(AUDIO_GetFormatFilter(-1), nullptr);
    EXPECT_EQ(AUDIO_DelFormatFilter(a), 0);
    EXPECT_EQ(AUDIO_DelFormatFilter(b), 1);
    if (builtins > 0) {
        EXPECT_EQ(AUDIO_DelFormatFilter(AUDIO_GetFormatFilter(0)), 0);
    }
}

TEST_F(Registry, StartAndStopReachRuntimeFilters) {
    filters.add({.name = "Lifecycle", .initialize = countInit, .finalize = countFinal});
    g_initCalls = 0;
    EXPECT_EQ(AUDIO_LoadFormatFiltres(), 1);
    AUDIO_InitializeFormatFilters();
    AUDIO_FinalizeFormatFilters();
    EXPECT_EQ(g_initCalls, 1);
    EXPECT_EQ(g_finalCalls, 1);
}

TEST_F(Registry, ListsByCapabilityAndFlagsBuiltinFirst) {
    const uint32_t mark = 0x8; // a capability bit no built-in filter sets
    const auto* r = filters.add({.name = "Reader", .capabilities = mark | AUDIO_CAP_MONO});
    const auto* w = filters.add({.name = "Writer", .flags = AUDIO_FILTER_WRITE, .capabilities = mark});
    const auto* rw =
        filters.add({.name = "Both", .flags = AUDIO_FILTER_READ | AUDIO_FILTER_WRITE, .capabilities = mark});
    const _sAUDIOFormatFilter* out[4] = {};
    EXPECT_EQ(AUDIO_GetFormatFiltersEx(mark, AUDIO_FILTER_READ, out, 4), 2);
    EXPECT_EQ(out[0], r);
    EXPECT_EQ(out[1], rw);
    EXPECT_EQ(AUDIO_GetFormatFiltersEx(mark, AUDIO_FILTER_WRITE, out, 1), 2);
    EXPECT_EQ(out[0], w);
    EXPECT_EQ(AUDIO_CountFormatFiltersEx(mark | AUDIO_CAP_MONO, 0), 1);
    EXPECT_EQ(AUDIO_CountFormatFiltersEx(0, 0), AUDIO_CountFormatFilters());
    // Every built-in filter comes before the run-time ones.
    EXPECT_EQ(AUDIO_GetFormatFilter(AUDIO_CountFormatFilters() - 1), rw);
}

class Selection : public Registry {};

TEST_F(Selection, MimePassComesFirstAndIsLenient) {
    const auto* probing = filters.add({.name = "Probing",
                                       .flags = AUDIO_FILTER_READ | AUDIO_FILTER_PROBE,
                                       .mimeTypes = "|audio/x-test|",
                                       .probe = probeMagicA});
    const auto* byMime = filters.add({.name = "By MIME", .mimeTypes = "|audio/x-test|"});
    Stream s("AAAA....");
    // The probing filter passes the MIME pass only through its probe; with other content the
    // MIME pass takes the filter without a probe.
    EXPECT_EQ(AUDIO_SelectFormatFilter(0, s.get(), nullptr, "audio/X-Test; rate=8000", "AUTO", nullptr),
              probing);
    Stream other(kNeither);
    EXPECT_EQ(AUDIO_SelectFormatFilter(0, other.get(), nullptr, "audio/x-test", "AUTO", nullptr), byMime);
    EXPECT_EQ(AUDIO_SelectFormatFilter(0, nullptr, nullptr, "audio/x-test", "AUTO", nullptr), byMime);
    // Without the MIME type the plain filter needs its probe ("AUTO" is strict).
    EXPECT_EQ(AUDIO_SelectFormatFilter(0, other.get(), nullptr, nullptr, "AUTO", nullptr), nullptr);
}

TEST_F(Selection, ProbePassComesBeforeTagPass) {
    const auto* plain = filters.add({.name = "Plain", .tags = {{.name = "TESTTAG"}}});
    const auto* probing = filters.add({.name = "Probing",
                                       .flags = AUDIO_FILTER_READ | AUDIO_FILTER_PROBE,
                                       .tags = {{.name = "TESTTAG"}},
                                       .probe = probeMagicB});
    Stream b("BBBB");
    EXPECT_EQ(AUDIO_SelectFormatFilter(0, b.get(), nullptr, nullptr, "TESTTAG", nullptr), probing);
    Stream other(kNeither);
    EXPECT_EQ(AUDIO_SelectFormatFilter(0, other.get(), nullptr, nullptr, "TESTTAG", nullptr), plain);
    EXPECT_EQ(AUDIO_SelectFormatFilter(0, nullptr, nullptr, nullptr, "TESTTAG", nullptr), plain);
}

TEST_F(Selection, TagPassIgnoresTheExtension) {
    const auto* tagged = filters.add({.name = "Tagged",
                                      .flags = AUDIO_FILTER_READ | AUDIO_FILTER_PROBE_BY_EXT,
                                      .extensions = "|abc|",
                                      .tags = {{.name = "ETAG"}}});
    EXPECT_EQ(AUDIO_SelectFormatFilter(0, nullptr, "zzz", nullptr, "ETAG", nullptr), tagged);
}

TEST_F(Selection, ExtensionSelectsFilterWithoutProbe) {
    const auto* byExt = filters.add({.name = "By extension",
                                     .flags = AUDIO_FILTER_READ | AUDIO_FILTER_PROBE_BY_EXT,
                                     .extensions = "|abc|"});
    Stream other(kNeither);
    for (const char* ext : {"abc", ".abc", "ABC"})
        EXPECT_EQ(AUDIO_SelectFormatFilter(0, other.get(), ext, nullptr, "EXT", nullptr), byExt) << ext;
    EXPECT_EQ(AUDIO_SelectFormatFilter(0, other.get(), "abcd", nullptr, "EXT", nullptr), nullptr);
    // "AUTO" needs a probe, then retries by extension.
    LogCapture log;
    AUDIO_SetTraceLevel(AUDIO_TRACE_FILTER_SELECTION);
    EXPECT_EQ(AUDIO_SelectFormatFilter(0, other.get(), "abcd", nullptr, "AUTO", nullptr), nullptr);
    EXPECT_EQ(AUDIO_SelectFormatFilter(0, other.get(), ".abc", nullptr, "AUTO", nullptr), byExt);
    const std::vector<std::string> expected = {
        "INPUT: Format filter not found for AUTO. Trying search by extension.",
        "INPUT: Format filter not found for AUTO. Trying search by extension.",
        "INPUT (load): Audio filter By extension selected."};
    EXPECT_EQ(log.lines(), expected);
}

TEST_F(Selection, UnknownTagRetriesWithAutoThenFallsBack) {
    const auto* probing = filters.add(
        {.name = "Probing A", .flags = AUDIO_FILTER_READ | AUDIO_FILTER_PROBE, .probe = probeMagicA});
    const auto* fallback = filters.make({.name = "Fallback"});
    LogCapture log;
    AUDIO_SetTraceLevel(AUDIO_TRACE_FILTER_SELECTION);
    Stream a("AAAA");
    EXPECT_EQ(AUDIO_SelectFormatFilter(0, a.get(), "qqq", nullptr, "NOSUCH", fallback), probing);
    EXPECT_TRUE(log.contains("INPUT: Format filter not found for NOSUCH. Trying search with AUTO."));
    EXPECT_TRUE(log.contains("INPUT (load): Audio filter Probing A selected."));

    Stream other(kNeither);
    EXPECT_EQ(AUDIO_SelectFormatFilter(0, other.get(), "qqq", nullptr, "NOSUCH", fallback), fallback);
    EXPECT_EQ(AUDIO_SelectFormatFilter(0, other.get(), "qqq", nullptr, "AUTO", fallback), fallback);
    EXPECT_EQ(AUDIO_SelectFormatFilter(0, other.get(), "qqq", nullptr, "EXT", fallback), nullptr);
    EXPECT_EQ(AUDIO_SelectFormatFilter(2, other.get(), "qqq", nullptr, "AUTO", fallback), nullptr);
}

TEST_F(Selection, StreamIsRewoundBeforeProbing) {
    const auto* probing = filters.add(
        {.name = "Probing A", .flags = AUDIO_FILTER_READ | AUDIO_FILTER_PROBE, .probe = probeMagicA});
    Stream a("AAAA....");
    char skip[6];
    ASSERT_EQ(ZKIO_ReadData(a.get(), skip, 6), 6);
    EXPECT_EQ(AUDIO_SelectFormatFilter(0, a.get(), nullptr, nullptr, "AUTO", nullptr), probing);
}

// A scheme whose streams cannot seek.
struct Sequential {
    static void* open(const _ZKIOHANDLER*, const char*, ZKIOOPENMODE, const char*) { return new int(0); }
    static int close(void* h) { return delete static_cast<int*>(h), 1; }
    static int64_t read(void* h, void* buffer, int64_t count) {
        int& pos = *static_cast<int*>(h);
        const int64_t n = std::min<int64_t>(count, 8 - pos);
        std::memset(buffer, 'A', size_t(n));
        pos += int(n);
        return n;
    }
};

TEST_F(Selection, UnseekableStreamGivesNullWithoutFallback) {
    _ZKIOHANDLER handler{};
    handler.scheme = "sfmtseq";
    handler.options.sequential = 1;
    handler.open = Sequential::open;
    handler.close = Sequential::close;
    handler.read = Sequential::read;
    ASSERT_EQ(ZKIO_AddIOHandler(&handler), 1);
    filters.add({.name = "Probing A", .flags = AUDIO_FILTER_READ | AUDIO_FILTER_PROBE, .probe = probeMagicA});
    const auto* fallback = filters.make({.name = "Fallback"});
    _HFile* s = ZKIO_Open("sfmtseq://x", "r");
    ASSERT_NE(s, nullptr);
    char head[2];
    ASSERT_EQ(ZKIO_ReadData(s, head, 2), 2);
    EXPECT_EQ(AUDIO_SelectFormatFilter(0, s, nullptr, nullptr, "AUTO", fallback), nullptr);
    ZKIO_CloseFile(s);
    ZKIO_DelIOHandler(&handler);
}

TEST_F(Selection, WritersAreChosenByTagOnly) {
    const auto* writer =
        filters.add({.name = "Writer W",
                     .flags = AUDIO_FILTER_WRITE | AUDIO_FILTER_PROBE | AUDIO_FILTER_PROBE_BY_EXT,
                     .extensions = "|wtx|",
                     .tags = {{.name = "WTAG"}},
                     .probe = probeMagicB});
    LogCapture log;
    AUDIO_SetTraceLevel(AUDIO_TRACE_FILTER_SELECTION);
    EXPECT_EQ(AUDIO_SelectFormatFilter(1, nullptr, nullptr, nullptr, "AUTO", writer), nullptr);
    EXPECT_EQ(AUDIO_SelectFormatFilter(1, nullptr, nullptr, nullptr, "EXT", nullptr), nullptr);
    EXPECT_EQ(AUDIO_SelectFormatFilter(1, nullptr, ".wtx", nullptr, "WTAG", nullptr), writer);
    EXPECT_FALSE(log.contains("OUTPUT: Extension .wtx is not default for Writer W!"));
    EXPECT_EQ(AUDIO_SelectFormatFilter(1, nullptr, "raw", nullptr, "WTAG", nullptr), writer);
    EXPECT_TRUE(log.contains("OUTPUT: Extension .raw is not default for Writer W!"));
    EXPECT_TRUE(log.contains("OUTPUT(load): Audio filter Writer W selected."));
    // It cannot read.
    EXPECT_EQ(AUDIO_SelectFormatFilter(0, nullptr, nullptr, nullptr, "WTAG", nullptr), nullptr);
}

TEST_F(Selection, SupportFormatUsesTheFirstElementName) {
    filters.add({.name = "Tag reader", .tags = {{.name = "TTAG"}}});
    EXPECT_TRUE(AUDIO_SupportFormat(0, "ttag[sr=8000]:GAIN[gain=2]"));
    EXPECT_FALSE(AUDIO_SupportFormat(1, "ttag[sr=8000]"));
    EXPECT_FALSE(AUDIO_SupportFormat(0, "[sr=8000]"));
    EXPECT_FALSE(AUDIO_SupportFormat(0, nullptr));
}

} // namespace
