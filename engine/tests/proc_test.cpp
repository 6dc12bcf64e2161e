// The running-operation registry: operations routed to their documents from the notices of the
// signal library, cancelling, closing and destroying documents, the log of active operations,
// and the names of the engine's notice kinds.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_support.h"
#include "zavo/zavo.h"

using namespace enginetest;

namespace {

// Captures log lines while alive.
class LogLines {
  public:
    LogLines() : logger_(ZKLOG_CreateLogger(callback, this)), previous_(ZKLOG_SetDefaultLogger(logger_)) {}
    ~LogLines() {
        ZKLOG_SetDefaultLogger(previous_);
        ZKLOG_CloseLogger(logger_);
    }
    int count(const std::string& text) const {
        std::lock_guard<std::mutex> guard(mutex_);
        int n = 0;
        for (const std::string& l : lines_)
            n += l.find(text) != std::string::npos;
        return n;
    }
    std::string all() const {
        std::lock_guard<std::mutex> guard(mutex_);
        std::string out;
        for (const std::string& l : lines_)
            out += l + "\n";
        return out;
    }

  private:
    static void callback(void* self, int, const char* text) {
        auto* me = static_cast<LogLines*>(self);
        std::lock_guard<std::mutex> guard(me->mutex_);
        me->lines_.emplace_back(text ? text : "");
    }
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    _ZKLOGGER* logger_;
    _ZKLOGGER* previous_;
};

int send(uint64_t id, int kind, void* a = nullptr, void* b = nullptr) {
    return ZKNOTIFY_SendEvent(nullptr, id, kind, a, b);
}

int progress(uint64_t id, int64_t done, int64_t total, int kind = AUDIOSIGNAL_NOTIFY_PROGRESS) {
    return send(id, kind, &done, &total);
}

class Registry : public testing::Test {
  protected:
    void SetUp() override {
        doc = ZAVOAUDIO_New("sr=8000,nc=1");
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override {
        if (doc) ZAVOAUDIO_Close(doc);
    }
    _ZAVOAUDIO* doc = nullptr;
};

} // namespace

TEST(EventNames, EngineKindsAndTheLibrariesBelow) {
    const struct {
        int kind;
        const char* name;
    } cases[] = {
        {1067, "ZAVODATABASE_GET_FILE_ID"},
        {1127, "ZAVOAUDIO_REGION_CHANGED"},
        {1158, "ZAVOAUDIO_METADATA_REPLACED"},
        {1162, "ZAVOCONTROL_MOUSE_OVER_OBJECT"},
        {1221, "ZAVOMIXER_MICROPHONE_ACCESS_NOT_GRANTED"},
        {1066, nullptr},
        {1222, nullptr},
        {48, "AUDIOSIGNAL_NOTIFY_PROGRESS"},
    };
    for (const auto& c : cases) {
        if (c.name)
            EXPECT_STREQ(ZAVONOTIFY_TranslateEventKind(c.kind), c.name) << c.kind;
        else
            EXPECT_EQ(ZAVONOTIFY_TranslateEventKind(c.kind), nullptr) << c.kind;
    }
    for (int kind : {1065, -5, 0, 3})
        EXPECT_EQ(ZAVONOTIFY_TranslateEventKind(kind), AUDIONOTIFY_TranslateEventKind(kind)) << kind;
    EXPECT_EQ(ZAVOAUDIO_METADATA_REPLACED, 1158);
    EXPECT_EQ(ZAVOCONTROL_INTERACTION_FINISHED, 1190);
}

TEST_F(Registry, StartProgressAndFinishReachTheDocument) {
    LogLines log;
    const uint64_t id = ZKNOTIFY_GetUniqID();
    // A save announces the operation: its start is registered as a save.
    EXPECT_EQ(send(id, AUDIOSIGNAL_SAVE), 1);
    EXPECT_EQ(send(id, AUDIOSIGNAL_NOTIFY_START, doc), 1);
    EXPECT_EQ(ZAVOPROC_FindAudio(id), doc);
    EXPECT_TRUE(ZAVOAUDIO_ProcessInProgress(doc));
    EXPECT_EQ(ZAVOPROC_LogActiveOperations("test"), 1);
    EXPECT_EQ(log.count("AUDIOSIGNAL_SAVE"), 1) << log.all();
    EXPECT_EQ(log.count("ZAVOPROC [test]: 1 operation(s) still registered"), 1) << log.all();
    // The same identifier again keeps one slot.
    EXPECT_EQ(send(id, AUDIOSIGNAL_NOTIFY_START, doc), 1);
    EXPECT_EQ(ZAVOPROC_LogActiveOperations(nullptr), 1);

    const struct {
        int64_t done, total;
        double want;
    } reports[] = {{50, 100, 0.5}, {300, 100, 1.0}, {5, 0, 0.0}, {-3, 10, 0.0}};
    for (const auto& r : reports) {
        EXPECT_EQ(progress(id, r.done, r.total), 1);
        EXPECT_DOUBLE_EQ(ZAVOAUDIO_ProcessProgress(doc), r.want) << r.done << "/" << r.total;
    }
    int64_t half = 1;
    EXPECT_EQ(send(id, 44, &half, nullptr), 1); // a missing total: label set, progress 0
    char label[64];
    EXPECT_STREQ(ZAVOAUDIO_ProcessStateLabel(doc, label, sizeof label), "Updating");

    EXPECT_EQ(send(id, AUDIOSIGNAL_NOTIFY_END), 1);
    EXPECT_EQ(ZAVOPROC_FindAudio(id), nullptr);
    EXPECT_FALSE(ZAVOAUDIO_ProcessInProgress(doc));
    EXPECT_EQ(ZAVOPROC_LogActiveOperations("after"), 0);
    EXPECT_EQ(log.count("ZAVOPROC [after]: no operation registered"), 1);
}

TEST_F(Registry, CancellingAndClosing) {
    const uint64_t id = ZKNOTIFY_GetUniqID();
    ASSERT_EQ(send(id, AUDIOSIGNAL_NOTIFY_START, doc), 1);
    EXPECT_EQ(ZAVOPROC_CancelOperation(id), 1);
    EXPECT_EQ(progress(id, 1, 10), 0);
    EXPECT_EQ(ZAVOPROC_CancelOperation(ZKNOTIFY_GetUniqID()), 0);
    // A cancel taken while a state label is set still refuses that report.
    EXPECT_EQ(ZAVOPROC_CancelOperation(id), 1);
    int64_t done = 1, total = 2;
    EXPECT_EQ(send(id, 42, &done, &total), 0);
    EXPECT_EQ(send(id, AUDIOSIGNAL_NOTIFY_INTERRUPT), 1);
    EXPECT_TRUE(ZAVOAUDIO_ProcessWasCanceled(doc) || !ZAVOAUDIO_ProcessInProgress(doc));

    // The tempo detector asks on every report; a closed document's detection is refused.
    const uint64_t tempo = ZKNOTIFY_GetUniqID();
    LogLines log;
    EXPECT_EQ(send(tempo, AUDIOBPMDETECT_ESTIMATE_STARTED, doc), 1);
    EXPECT_EQ(log.count("AUDIOBPMDETECT: started (op"), 1);
    EXPECT_EQ(progress(tempo, 1, 10, AUDIOBPMDETECT_ESTIMATE_PROGRESS), 1);
    EXPECT_EQ(ZAVOPROC_AudioClosed(doc), 1);
    EXPECT_EQ(progress(tempo, 2, 10, AUDIOBPMDETECT_ESTIMATE_PROGRESS), 0);
    EXPECT_EQ(ZAVOPROC_LogActiveOperations("closing"), 1);
    EXPECT_EQ(log.count("(cancel requested)"), 1) << log.all();
    EXPECT_EQ(send(tempo, AUDIOBPMDETECT_ESTIMATE_INTERRUPTED), 1);
    EXPECT_EQ(log.count("AUDIOBPMDETECT: interrupted (op"), 1);
    EXPECT_EQ(ZAVOPROC_FindAudio(tempo), nullptr);
    EXPECT_EQ(ZAVOPROC_AudioClosed(nullptr), 0);
}

TEST_F(Registry, ManyOperationsAndADestroyedDocument) {
    LogLines log;
    std::vector<uint64_t> ids;
    for (int i = 0; i < 300; ++i) {
        ids.push_back(ZKNOTIFY_GetUniqID());
        ASSERT_EQ(send(ids.back(), AUDIOSIGNAL_READREGION_START, doc), 1);
    }
    EXPECT_EQ(ZAVOPROC_LogActiveOperations("many"), 300);
    EXPECT_EQ(log.count("ZAVOPROC [many]:   op "), 128);
    for (int i = 0; i < 297; ++i)
        send(ids[size_t(i)], AUDIOSIGNAL_READREGION_END);
    ZAVOAUDIO_Close(doc);
    doc = nullptr;
    EXPECT_EQ(log.count("ZAVOPROC: dropped 3 operation(s) still registered for a destroyed audio"), 1) << log.all();
    for (int i = 297; i < 300; ++i)
        EXPECT_EQ(ZAVOPROC_FindAudio(ids[size_t(i)]), nullptr);
}

TEST_F(Registry, MalformedNoticesCallNoDocument) {
    const uint64_t id = ZKNOTIFY_GetUniqID();
    int notADocument = 7;
    EXPECT_EQ(send(id, AUDIOSIGNAL_NOTIFY_START, &notADocument), 1);
    EXPECT_EQ(send(id, AUDIOSIGNAL_NOTIFY_START, nullptr), 1);
    EXPECT_EQ(ZAVOPROC_FindAudio(id), nullptr);
    EXPECT_EQ(send(0, AUDIOSIGNAL_NOTIFY_START, doc), 1); // no identifier
    EXPECT_EQ(ZAVOPROC_FindAudio(0), nullptr);
    EXPECT_EQ(send(id, AUDIOSIGNAL_NOTIFY_END), 1); // a finish without a start
    EXPECT_EQ(send(id, AUDIOSIGNAL_NOTIFY_PROGRESS), 1);
    EXPECT_EQ(progress(id, 1, 2), 1);
    EXPECT_EQ(send(id, 54, nullptr), 1);
    EXPECT_EQ(send(id, 86, &notADocument), 1);
    EXPECT_EQ(send(id, 109), 1);
    EXPECT_FALSE(ZAVOAUDIO_ProcessInProgress(doc));
    // Metadata and region changes are forwarded to the document's own handlers.
    Recorder recorder(doc);
    EXPECT_EQ(send(id, 86, doc), 1);
    EXPECT_EQ(send(id, 87, doc), 1);
    EXPECT_EQ(recorder.count(ZAVOAUDIO_METADATA_REPLACED), 1);
    EXPECT_EQ(recorder.count(ZAVOAUDIO_REGION_CHANGED), 1);
}

TEST(RegistryOpen, AnOpenIsRoutedAndCanBeCancelled) {
    TempDir dir;
    const std::string path = MakeWav(dir, "a.wav", 30.0, 44100, 2);
    Recorder all;
    _ZAVOAUDIO* h = ZAVOAUDIO_OpenEx(path.c_str(), "AUTO", 0);
    ASSERT_NE(h, nullptr);
    EXPECT_GE(all.count(ZAVOEVENT_PROCESS_STARTED), 1);
    EXPECT_GE(all.count(ZAVOEVENT_PROCESS_FINISHED), 1);
    EXPECT_EQ(ZAVOPROC_LogActiveOperations("opened"), 0);
    ZAVOAUDIO_Close(h);

    // A handler after the registry's cancels the open at its first progress report.
    struct Canceller {
        static int handler(_EVENT_NOTIFICATION* e, void* self) {
            auto* me = static_cast<Canceller*>(self);
            if (e->kind == AUDIOSIGNAL_NOTIFY_PROGRESS && e->senderId && !me->done.exchange(true))
                me->answer = ZAVOPROC_CancelOperation(e->senderId);
            return 1;
        }
        std::atomic<bool> done{false};
        int answer = -1;
    } canceller;
    ZKNOTIFY_AddDefaultHandler(Canceller::handler, &canceller, 0);
    all.clear();
    _ZAVOAUDIO* cancelled = ZAVOAUDIO_OpenEx(path.c_str(), "AUTO", 0);
    ZKNOTIFY_DelDefaultHandler(Canceller::handler, &canceller);
    EXPECT_TRUE(canceller.done.load());
    EXPECT_EQ(canceller.answer, 1);
    EXPECT_GE(all.count(ZAVOEVENT_PROCESS_CANCELED), 1);
    EXPECT_EQ(ZAVOPROC_LogActiveOperations("cancelled"), 0);
    if (cancelled) {
        EXPECT_FALSE(ZAVOAUDIO_HasAudioSignal(cancelled));
        ZAVOAUDIO_Close(cancelled);
    }
}

// A worker reports progress as fast as it can while this thread destroys the document.
TEST(RegistryThreads, ProgressFloodWhileTheDocumentIsDestroyed) {
    for (int round = 0; round < 20; ++round) {
        _ZAVOAUDIO* h = ZAVOAUDIO_New("sr=8000,nc=1");
        ASSERT_NE(h, nullptr);
        const uint64_t id = ZKNOTIFY_GetUniqID();
        ASSERT_EQ(send(id, AUDIOSIGNAL_NOTIFY_START, h), 1);
        std::atomic<bool> stop{false};
        std::atomic<int> sent{0};
        std::thread worker([&] {
            for (int64_t i = 0; !stop.load(); ++i) {
                progress(id, i % 100, 100);
                sent.fetch_add(1);
            }
        });
        while (sent.load() < 50)
            std::this_thread::yield();
        ZAVOAUDIO_Close(h);
        stop = true;
        worker.join();
        EXPECT_EQ(ZAVOPROC_FindAudio(id), nullptr);
    }
}
