#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/log_capture.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_notify.h"

namespace {

struct Lines {
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> lines;
};

void collect(void* ctx, int level, const char* text) {
    auto* l = static_cast<Lines*>(ctx);
    std::lock_guard lock(l->mutex);
    l->lines.emplace_back(level, text);
}

struct Notices {
    std::vector<int> kinds, codes;
    std::vector<std::string> texts;
};

int collectNotice(_EVENT_NOTIFICATION* e, void* ctx) {
    if (e->kind < 1 || e->kind > 4) return 1;
    auto* n = static_cast<Notices*>(ctx);
    n->kinds.push_back(e->kind);
    n->codes.push_back(*static_cast<int*>(e->payload1));
    n->texts.push_back(static_cast<const char*>(e->payload2));
    return 0; // the application's handler refuses these too; nothing depends on it
}

} // namespace

TEST(Debug, EachCallIsOneLoggedLineAndOneNotice) {
    zktest::LogCapture capture;
    Notices notices;
    ASSERT_EQ(ZKNOTIFY_AddDefaultHandler(collectNotice, &notices, 0), 1);

    ZKDEBUG_TerminalError(-1, "VEXO_Resample: no converter for %d channels\n", 3);
    ZKDEBUG_Error(1001, "AUDIO_Open: cannot open \"%s\"", "a.wav");
    ZKDEBUG_Warning(-1, "iTunes unofficial frame %s ignored\n", "TCMP");
    ZKDEBUG_Log(0, "Item: %d (category = %s)\n", 4, "x");
    ZKLOG_Log(nullptr, ZKLOG_LEVEL_INFO, "%s", "100% done"); // logger only, no notice
    ZKLOG_Log(nullptr, ZKLOG_LEVEL_WARNING, "gain %.2f", 0.5);

    const std::vector<std::pair<int, std::string>> expectedLines = {
        {ZKLOG_LEVEL_CRITICAL, "VEXO_Resample: no converter for 3 channels"},
        {ZKLOG_LEVEL_ERROR, "AUDIO_Open: cannot open \"a.wav\""},
        {ZKLOG_LEVEL_WARNING, "iTunes unofficial frame TCMP ignored"},
        {ZKLOG_LEVEL_DEBUG, "Item: 4 (category = x)"},
        {ZKLOG_LEVEL_INFO, "100% done"},
        {ZKLOG_LEVEL_WARNING, "gain 0.50"},
    };
    EXPECT_EQ(capture.entries(), expectedLines);
    EXPECT_EQ(notices.kinds, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(notices.codes, (std::vector<int>{-1, 1001, -1, 0}));
    EXPECT_EQ(notices.texts[1], "AUDIO_Open: cannot open \"a.wav\"");
    EXPECT_EQ(ZKNOTIFY_DelDefaultHandler(collectNotice, &notices), 1);
}

TEST(Debug, DiagnosticsFromInsideADiagnosticHandlerOnlyReachTheLogger) {
    zktest::LogCapture capture;
    static int calls = 0;
    ZKNOTIFY_HANDLER reentrant = [](_EVENT_NOTIFICATION* e, void*) -> int {
        if (e->kind < 1 || e->kind > 4) return 1;
        ++calls;
        ZKDEBUG_Error(-1, "handler: echo of %s", static_cast<const char*>(e->payload2));
        return 1;
    };
    ASSERT_EQ(ZKNOTIFY_AddDefaultHandler(reentrant, nullptr, 0), 1);
    ZKDEBUG_Warning(-1, "first");
    // A diagnostic notice sent by anyone else is guarded the same way.
    int code = 5;
    ZKNOTIFY_SendEvent(nullptr, 0, ZKNOTIFY_ERROR, &code, const_cast<char*>("second"));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(ZKNOTIFY_DelDefaultHandler(reentrant, nullptr), 1);

    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{"first", "handler: echo of first", "handler: echo of second"}));
}

TEST(Debug, DefaultLoggerReplacement) {
    Lines a, b;
    _ZKLOGGER* la = ZKLOG_CreateLogger(collect, &a);
    _ZKLOGGER* lb = ZKLOG_CreateLogger(collect, &b);
    ASSERT_NE(la, nullptr);
    EXPECT_EQ(ZKLOG_CreateLogger(nullptr, nullptr), nullptr);

    _ZKLOGGER* original = ZKLOG_SetDefaultLogger(la);
    EXPECT_EQ(ZKLOG_SetDefaultLogger(lb), la); // answers the previous one
    ZKLOG_Log(nullptr, ZKLOG_LEVEL_ERROR, "to b");
    ZKLOG_Log(la, ZKLOG_LEVEL_ERROR, "to a");
    // The program closes the previous default; closing the current one falls back to stderr.
    ZKLOG_CloseLogger(la);
    ZKLOG_CloseLogger(lb);
    ZKLOG_Log(nullptr, ZKLOG_LEVEL_DEBUG, "to stderr");
    ZKLOG_Log(lb, ZKLOG_LEVEL_DEBUG, "closed: to stderr");
    EXPECT_EQ(b.lines.size(), 1u);
    EXPECT_EQ(a.lines.size(), 1u);
    EXPECT_EQ(ZKLOG_SetDefaultLogger(la), nullptr); // closed: refused
    EXPECT_EQ(ZKLOG_SetDefaultLogger(original), nullptr);
    ZKLOG_CloseLogger(nullptr);
}

TEST(Debug, LoggerIsNotCalledAfterItWasClosed) {
    zktest::LogCapture sink; // lines written after the close land here
    struct State {
        std::atomic<bool> closed{false};
        std::atomic<int> late{0}, calls{0};
    } state;
    auto cb = [](void* ctx, int, const char*) {
        auto* s = static_cast<State*>(ctx);
        if (s->closed) ++s->late;
        std::this_thread::yield();
        ++s->calls;
    };
    _ZKLOGGER* logger = ZKLOG_CreateLogger(cb, &state);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int i = 0; i < 3; ++i)
        writers.emplace_back([&] {
            while (!stop)
                ZKLOG_Log(logger, ZKLOG_LEVEL_DEBUG, "line");
        });
    while (state.calls < 100)
        std::this_thread::yield();
    ZKLOG_CloseLogger(logger);
    state.closed = true;
    stop = true;
    for (auto& t : writers)
        t.join();
    EXPECT_EQ(state.late, 0);
}

TEST(Debug, ALoggerThatLogsDoesNotRecurse) {
    static int calls = 0;
    _ZKLOGGER* logger = ZKLOG_CreateLogger(
        [](void*, int, const char*) {
            ++calls;
            ZKDEBUG_Warning(-1, "from inside the logger"); // goes to stderr
            ZKLOG_Log(nullptr, ZKLOG_LEVEL_INFO, "also from inside");
        },
        nullptr);
    _ZKLOGGER* previous = ZKLOG_SetDefaultLogger(logger);
    ZKDEBUG_Error(-1, "outside");
    EXPECT_EQ(calls, 1);
    ZKLOG_SetDefaultLogger(previous);
    ZKLOG_CloseLogger(logger);
}
