// Effect paths: building from effect strings, reconfiguration, queries, threaded runs with
// latency, draining and failures, and the synchronous form.
#include "zavosignal/audio_fxpath.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_region.h"

#include "support/fx_runner.h"
#include "support/log_capture.h"
#include "zavokit/zk_safebuffer.h"
#include "zavokit/zk_string.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the fake effects saw, across instances.
struct Calls {
    std::mutex mutex;
    std::vector<std::string> createParams;
    std::vector<std::thread::id> createThreads;
    std::vector<std::tuple<int64_t, int64_t, bool>> process; // frames in, room, last
    std::atomic<int> destroys{0}, resets{0}, analyzes{0}, finishes{0}, reconfigures{0}, starts{0};

    void clear() {
        std::lock_guard lock(mutex);
        createParams.clear();
        createThreads.clear();
        process.clear();
        destroys = resets = analyzes = finishes = reconfigures = starts = 0;
    }
};
Calls calls;

// A fake effect steered by its parameters: "delay" (frames of delay, reported as latency),
// "late" (latency reported only after the first block), "fail_after" (frames), "fail_create",
// "grow" (output twice the input), "finish" (Finish result), "tracks", "record", "refuse_start".
struct Fake {
    _AUDIOFORMAT format{};
    int64_t delay = 0;
    bool late = false, processed = false, record = false;
    int64_t failAfter = -1, seen = 0;
    int finishResult = 1, tracks = 0;
    bool refuseStart = false;
    std::deque<float> line;
    bool gaveRegion = false;
};

void* fakeCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    {
        std::lock_guard lock(calls.mutex);
        calls.createParams.emplace_back(params);
        calls.createThreads.push_back(std::this_thread::get_id());
    }
    if (ZKSTRING_GetBooleanValueFromString(params, "fail_create", false)) return nullptr;
    auto* f = new Fake;
    f->format = *format;
    f->delay = ZKSTRING_GetIntegerValueFromString(params, "delay", 0);
    f->late = ZKSTRING_GetBooleanValueFromString(params, "late", false);
    f->record = ZKSTRING_GetBooleanValueFromString(params, "record", false);
    f->failAfter = ZKSTRING_GetIntegerValueFromString(params, "fail_after", -1);
    f->finishResult = ZKSTRING_GetIntegerValueFromString(params, "finish", 1);
    f->tracks = ZKSTRING_GetIntegerValueFromString(params, "tracks", 0);
    f->refuseStart = ZKSTRING_GetBooleanValueFromString(params, "refuse_start", false);
    f->line.assign(size_t(f->delay * format->numChannels), 0.0f);
    return f;
}

int fakeDestroy(void* h) {
    delete static_cast<Fake*>(h);
    ++calls.destroys;
    return 1;
}

// A delay line of `delay` frames; fails once more than fail_after frames came in.
int fakeProcess(void* h, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool last) {
    auto* f = static_cast<Fake*>(h);
    if (f->record) {
        std::lock_guard lock(calls.mutex);
        calls.process.emplace_back(*inFrames, *outFrames, last);
    }
    f->seen += *inFrames;
    if (f->failAfter >= 0 && f->seen > f->failAfter) return 0;
    const int64_t n = in ? std::min(*inFrames, *outFrames) : 0;
    const int ch = f->format.numChannels;
    for (int64_t i = 0; i < n * ch; ++i) {
        f->line.push_back(in[i]);
        out[i] = f->line.front();
        f->line.pop_front();
    }
    *inFrames = n;
    *outFrames = n;
    f->processed = true;
    return 1;
}

// Twice as many frames out as in (each frame repeated).
int growProcess(void* h, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool) {
    auto* f = static_cast<Fake*>(h);
    const int ch = f->format.numChannels;
    const int64_t n = in ? std::min(*inFrames, *outFrames / 2) : 0;
    for (int64_t i = 0; i < n; ++i)
        for (int k = 0; k < 2; ++k)
            std::memcpy(out + (2 * i + k) * ch, in + i * ch, size_t(ch) * 4);
    *inFrames = n;
    *outFrames = 2 * n;
    return 1;
}

double fakeLatency(void* h) {
    auto* f = static_cast<Fake*>(h);
    if (f->late && !f->processed) return 0.0;
    return double(f->delay) / f->format.sampleRate;
}
int fakeAnalyze(void*, const float*, int64_t*) {
    ++calls.analyzes;
    return 1;
}
int fakeFinish(void* h) {
    ++calls.finishes;
    return static_cast<Fake*>(h)->finishResult;
}
bool fakeStart(void* h) {
    ++calls.starts;
    return !static_cast<Fake*>(h)->refuseStart;
}
int fakeReset(void*) {
    ++calls.resets;
    return 1;
}
int fakeReconfigure(void*, const char* params) {
    ++calls.reconfigures;
    return ZKSTRING_GetBooleanValueFromString(params, "refuse", false) ? 0 : 1;
}
int64_t doubleLength(void*, int64_t frames) {
    return 2 * frames;
}
double two(void*) {
    return 2.0;
}
double tail(void*) {
    return 0.25;
}
int fakeDelayFrames(void*) {
    return 100;
}
int fakeTracks(void* h) {
    return static_cast<Fake*>(h)->tracks;
}
bool fakeTrackLabel(void* h, int index, char* buffer, int size) {
    std::snprintf(buffer, size_t(size), "track %d of %d", index, static_cast<Fake*>(h)->tracks);
    return true;
}
// Each call hands out one region filed under the effect's own track 1.
_AUDIOREGION* fakeRegion(void* h) {
    auto* f = static_cast<Fake*>(h);
    if (f->tracks == 0 || f->gaveRegion) return nullptr;
    _AUDIOREGION* r = AUDIOREGION_CreateEx2("tone", nullptr, nullptr, 0, 1.0);
    AUDIOREGION_SetTrackIndex(r, 1);
    f->gaveRegion = true;
    return r;
}
_AUDIOMETADATA* fakeMetadata(void* h) {
    auto* f = static_cast<Fake*>(h);
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetMetaData(m, ("key" + std::to_string(f->tracks)).c_str(), "value");
    AUDIOMETADATA_SetMetaData(m, "shared", std::to_string(f->tracks).c_str());
    return m;
}

// An effect with a loop of its own that copies its input; it keeps the buffers it was handed.
struct Loop {
    _SAFEBUFFER* in = nullptr;
    _SAFEBUFFER* out = nullptr;
    int64_t frameBytes = 0;
};
_SAFEBUFFER* lastLoopInput = nullptr;
void* loopCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char*) {
    auto* l = new Loop;
    l->frameBytes = int64_t(format->numChannels) * 4;
    return l;
}
int loopDestroy(void* h) {
    delete static_cast<Loop*>(h);
    return 1;
}
bool loopSetInput(void* h, _SAFEBUFFER* b, int) {
    static_cast<Loop*>(h)->in = b;
    lastLoopInput = b;
    return true;
}
bool loopSetOutput(void* h, _SAFEBUFFER* b, int) {
    static_cast<Loop*>(h)->out = b;
    return true;
}
int loopRun(void* h) {
    auto* l = static_cast<Loop*>(h);
    for (;;) {
        int64_t n = 0;
        const void* p = SAFEBUFFER_LockBufferRead(l->in, 4096 * l->frameBytes, &n);
        if (!p) break;
        void* q = SAFEBUFFER_LockBufferWrite(l->out, n);
        if (!q) break;
        std::memcpy(q, p, size_t(n));
        SAFEBUFFER_ReleaseBufferWrite(l->out, n);
        SAFEBUFFER_ReleaseBufferRead(l->in, n);
    }
    SAFEBUFFER_FinishBufferWrite(l->out);
    return 1;
}

_AUDIOEFFECTFILTER describe(const char* name, uint32_t flags) {
    _AUDIOEFFECTFILTER d{};
    d.displayName = d.className = d.description = name;
    d.version = AUDIOFX_DESCRIPTOR_VERSION;
    d.blockSize = 8192;
    d.count1 = d.count2 = 1;
    d.formatMask = AUDIOFX_ANY_FORMAT;
    d.flags = flags;
    d.Create = fakeCreate;
    d.Destroy = fakeDestroy;
    return d;
}

std::deque<_AUDIOEFFECTFILTER> fakes;

class Effects : public testing::Environment {
  public:
    void SetUp() override {
        AUDIOREGION_Initialize();
        AUDIO_InitializeEffectFilters();
        auto add = [](_AUDIOEFFECTFILTER d) { ASSERT_EQ(AUDIO_AddEffectFilter(&fakes.emplace_back(d)), 1); };
        _AUDIOEFFECTFILTER probe = describe("PROBE", AUDIOFX_FLAG_PROCESS);
        probe.Process = fakeProcess;
        probe.Latency = fakeLatency;
        probe.Reset = fakeReset;
        probe.Reconfigure = fakeReconfigure;
        probe.Start = fakeStart;
        add(probe);
        _AUDIOEFFECTFILTER grow = describe("GROW", AUDIOFX_FLAG_PROCESS | AUDIOFX_FLAG_CHANGES_LENGTH);
        grow.Process = growProcess;
        grow.MapLengthToOutput = doubleLength;
        grow.ScaleFactor = two;
        add(grow);
        _AUDIOEFFECTFILTER analyzer = describe("ANALYZER", 0);
        analyzer.Analyze = fakeAnalyze;
        analyzer.Finish = fakeFinish;
        add(analyzer);
        _AUDIOEFFECTFILTER sync = describe("SYNCANALYZER", AUDIOFX_FLAG_SYNCHRONOUS);
        sync.Analyze = fakeAnalyze;
        sync.Finish = fakeFinish;
        add(sync);
        _AUDIOEFFECTFILTER tracks = describe("TRACKS", AUDIOFX_FLAG_PROCESS | AUDIOFX_FLAG_REGIONS);
        tracks.Process = fakeProcess;
        tracks.CountExtraTracks = fakeTracks;
        tracks.ExtraTrackLabel = fakeTrackLabel;
        tracks.GetRegion = fakeRegion;
        tracks.GetMetadata = fakeMetadata;
        tracks.TailTime = tail;
        tracks.InitialDelay = fakeDelayFrames;
        add(tracks);
        _AUDIOEFFECTFILTER mono = describe("MONOONLY", AUDIOFX_FLAG_PROCESS);
        mono.Process = fakeProcess;
        mono.formatMask = AUDIOFX_ANY_FORMAT & ~0x900000u; // no stereo, no other counts
        add(mono);
        _AUDIOEFFECTFILTER main = describe("MAINTHREAD", AUDIOFX_FLAG_PROCESS | AUDIOFX_FLAG_MAIN_THREAD);
        main.Process = fakeProcess;
        add(main);
        _AUDIOEFFECTFILTER loop = describe("LOOPREC", AUDIOFX_FLAG_PROCESS | AUDIOFX_FLAG_OWN_LOOP);
        loop.Create = loopCreate;
        loop.Destroy = loopDestroy;
        loop.Process = fakeProcess;
        loop.ProcessLoop = loopRun;
        loop.SetInputBuffer = loopSetInput;
        loop.SetOutputBuffer = loopSetOutput;
        add(loop);
    }
    void TearDown() override { AUDIO_FinalizeEffectFilters(); }
};
const auto* const environment = testing::AddGlobalTestEnvironment(new Effects);

class FxPath : public testing::Test {
  protected:
    void SetUp() override {
        calls.clear();
        AUDIO_FormatEx(&stereo48, 48000, 2, 16);
        AUDIO_FormatEx(&mono8, 8000, 1, 16);
    }
    _AUDIOFORMAT stereo48{}, mono8{};
};

TEST_F(FxPath, UnknownClassIsSkippedWithOneLine) {
    LogCapture log;
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo48, false, "GAIN[gain=0]:NOPE[x=1]:GAIN");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(AUDIOFX_CountStages(path), 2);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Effect class `NOPE` not found!"});
    EXPECT_EQ(AUDIOFX_DestroyPath(path), 1);
}

TEST_F(FxPath, KeepsAtMost32Stages) {
    std::string chain = "GAIN";
    for (int i = 1; i < 40; ++i)
        chain += ":PROBE";
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo48, false, "%s", chain.c_str());
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(AUDIOFX_CountStages(path), 32);
    EXPECT_EQ(calls.createParams.size(), 31u); // the elements past 32 are not even created
    EXPECT_EQ(AUDIOFX_DestroyPath(path), 1);
    EXPECT_EQ(calls.destroys, 31);
}

TEST_F(FxPath, BadEffectStringsGiveNoPath) {
    struct Case {
        const char* chain;
        const char* line; // expected log line, or null
    };
    const Case cases[] = {
        {"NOPE:NEITHER", "Effect class `NEITHER` not found!"},
        {"GAIN[gain=0.5", "AUDIOFX_CreatePathEx: Malformed effect string `GAIN[gain=0.5`!"},
        {"GAIN]:GAIN", "AUDIOFX_CreatePathEx: Malformed effect string `GAIN]:GAIN`!"},
        {"MONOONLY", "Effect class `MONOONLY` dont support format 48000Hz/stereo/16 bits!"},
        {"GAIN[buffer_time=100000]",
         "AUDIOFX_CreatePathEx: Invalid buffer_time 100000 for effect class `GAIN`!"},
        {"GAIN[buffer_time=0]", "AUDIOFX_CreatePathEx: Invalid buffer_time 0 for effect class `GAIN`!"},
        {"GAIN[buffer_time=-3]", "AUDIOFX_CreatePathEx: Invalid buffer_time -3 for effect class `GAIN`!"},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        LogCapture log;
        EXPECT_EQ(AUDIOFX_CreatePathEx(&stereo48, false, "%s", c.chain), nullptr);
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line)) << testing::PrintToString(log.lines());
        }
    }
    EXPECT_EQ(AUDIOFX_CreatePathEx(&stereo48, false, nullptr), nullptr);
    EXPECT_EQ(AUDIOFX_CreatePathEx(nullptr, false, "GAIN"), nullptr);
}

TEST_F(FxPath, FailingCreateUndoesTheWholePath) {
    LogCapture log;
    EXPECT_EQ(AUDIOFX_CreatePathEx(&stereo48, true, "PROBE:PROBE:PROBE[fail_create=1]:PROBE"), nullptr);
    EXPECT_EQ(calls.createParams.size(), 3u);
    EXPECT_EQ(calls.destroys, 2);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(FxPath, ElementsGetAllowReconfigure) {
    for (bool allow : {false, true}) {
        calls.clear();
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo48, allow, "PROBE[a=1]:PROBE");
        ASSERT_EQ(calls.createParams.size(), 2u);
        for (const std::string& params : calls.createParams)
            EXPECT_EQ(ZKSTRING_GetIntegerValueFromString(params.c_str(), AUDIOFXPARAM_AllowReconfigure, -1),
                      allow ? 1 : 0);
        EXPECT_EQ(ZKSTRING_GetIntegerValueFromString(calls.createParams[0].c_str(), "a", 0), 1);
        AUDIOFX_DestroyPath(path);
    }
}

TEST_F(FxPath, MainThreadEffectsAreMadeHereWithoutAMainLoop) {
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo48, true, "MAINTHREAD");
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(calls.createThreads.size(), 1u);
    EXPECT_EQ(calls.createThreads[0], std::this_thread::get_id());
    AUDIOFX_DestroyPath(path);
}

TEST_F(FxPath, StageBufferHoldsBufferTimePlusDelay) {
    // The buffer after a stage is handed to the own-loop stage that follows it.
    const std::pair<const char*, int64_t> cases[] = {
        {"PROBE[buffer_time=1]:LOOPREC", 384000},  // 1 s x 48000 Hz x 2 channels x 4 bytes
        {"TRACKS[buffer_time=1]:LOOPREC", 384800}, // plus 100 frames of initial delay
        {"PROBE:LOOPREC", 5 * 384000},             // the default of 5 s
    };
    for (const auto& [chain, bytes] : cases) {
        lastLoopInput = nullptr;
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo48, false, "%s", chain);
        _SAFEBUFFER* in = SAFEBUFFER_Create(1 << 16);
        _SAFEBUFFER* out = SAFEBUFFER_Create(1 << 16);
        ASSERT_EQ(AUDIOFX_ConnectBuffers(path, in, out), 1);
        ASSERT_NE(lastLoopInput, nullptr);
        EXPECT_EQ(SAFEBUFFER_MaxRdWrSize(lastLoopInput), bytes / 2) << chain;
        EXPECT_EQ(AUDIOFX_DestroyPath(path), 1);
        SAFEBUFFER_Destroy(in);
        SAFEBUFFER_Destroy(out);
    }
}

TEST_F(FxPath, BypassOfThePathAndOfItsStages) {
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo48, false, "PROBE[bypass=1]:GROW[bypass=1]");
    EXPECT_EQ(AUDIOFX_GetBypass(path), 0);                  // the stages' own bypass does not count
    EXPECT_EQ(AUDIOFX_MapLengthToOutput(path, 1000), 1000); // a bypassed stretcher is skipped
    EXPECT_EQ(AUDIOFX_SetBypass(path, 0), 1);
    EXPECT_EQ(AUDIOFX_MapLengthToOutput(path, 1000), 2000);
    EXPECT_EQ(AUDIOFX_SetBypass(path, 1), 1);
    EXPECT_EQ(AUDIOFX_GetBypass(path), 1);
    EXPECT_EQ(AUDIOFX_GetBypass(nullptr), 0);
    EXPECT_EQ(AUDIOFX_SetBypass(nullptr, 1), 0);
    AUDIOFX_DestroyPath(path);
}

TEST_F(FxPath, Reconfiguration) {
    _AUDIOFXPATH* fixed = AUDIOFX_CreatePathEx(&stereo48, false, "PROBE");
    EXPECT_EQ(AUDIOFX_ReconfigurePath(fixed, "PROBE[x=1]"), nullptr);
    EXPECT_EQ(calls.reconfigures, 0);
    AUDIOFX_DestroyPath(fixed);

    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo48, true, "PROBE:GROW:PROBE");
    struct Case {
        const char* chain;
        int reconfigures;
        const char* line;
    };
    const Case cases[] = {
        {"PROBE[x=1]", 1, nullptr},
        {"probe[refuse=1]", 1, "AUDIOFX_ReconfigurePath: Error in reconfiguration (PROBE[refuse=1])!"},
        {"PROBE:GROW[x=2]:PROBE", 2, "AUDIOFX_ReconfigurePath: FxClass (GROW) dont support reconfiguration!"},
        {"PROBE:PROBE:PROBE", 1,
         "AUDIOFX_ReconfigurePath: Effect class `PROBE` does not match stage class `GROW`!"},
        {"PROBE:GROW:PROBE:PROBE:PROBE", 2, nullptr}, // elements beyond the stages are left alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        calls.reconfigures = 0;
        LogCapture log;
        EXPECT_EQ(AUDIOFX_ReconfigurePath(path, "%s", c.chain), path);
        EXPECT_EQ(calls.reconfigures, c.reconfigures);
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line)) << testing::PrintToString(log.lines());
        }
    }
    AUDIOFX_ReconfigurePath(path, "PROBE[bypass=1]");
    // Bypass is re-read by reconfiguration; the rest of the path is untouched.
    EXPECT_EQ(AUDIOFX_MapLengthToOutput(path, 10), 20);
    AUDIOFX_DestroyPath(path);
}

TEST_F(FxPath, QueriesOverTheStages) {
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(
        &stereo48, false, "PROBE[delay=480]:TRACKS[tracks=2]:GROW:TRACKS[tracks=3]:ANALYZER");
    ASSERT_NE(path, nullptr);
    EXPECT_DOUBLE_EQ(AUDIOFX_GetLatency(path), 0.01);
    EXPECT_DOUBLE_EQ(AUDIOFX_GetTailTime(path), 0.5);
    EXPECT_DOUBLE_EQ(AUDIOFX_GetScaleFactor(path), 2.0);
    EXPECT_EQ(AUDIOFX_InitialDelay(path), 200);
    EXPECT_EQ(AUDIOFX_BlockSize(path), 8192);
    EXPECT_EQ(AUDIOFX_OutputRegions(path), 1);
    EXPECT_EQ(AUDIOFX_Reset(path), 1);
    EXPECT_EQ(calls.resets, 1);
    EXPECT_EQ(AUDIOFX_IsRegionsOnly(path), 0);

    // Extra tracks count across the stages: 0-1 from the first TRACKS, 2-4 from the second.
    EXPECT_EQ(AUDIOFX_CountExtraTracks(path), 5);
    char label[64];
    ASSERT_EQ(AUDIOFX_GetExtraTrackLabel(path, 3, label, sizeof label), 1);
    EXPECT_STREQ(label, "track 1 of 3");
    ASSERT_EQ(AUDIOFX_GetExtraTrackLabel(path, 0, label, sizeof label), 1);
    EXPECT_STREQ(label, "track 0 of 2");
    EXPECT_EQ(AUDIOFX_GetExtraTrackLabel(path, 5, label, sizeof label), 0);
    EXPECT_EQ(AUDIOFX_GetExtraTrackUniqId(path, 1, label, sizeof label), 0); // no such slot

    // Regions filed under a stage's own track 1 count from that stage's first extra track.
    std::vector<int> tracks;
    int track = -99;
    while (_AUDIOREGION* r = AUDIOFX_GetRegion(path, &track)) {
        tracks.push_back(track);
        AUDIOREGION_Dispose(&r);
    }
    EXPECT_EQ(tracks, (std::vector<int>{1, 3}));

    _AUDIOMETADATA* m = AUDIOFX_GetMetadata(path);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m, "key2"), "value");
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m, "key3"), "value");
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m, "shared"), "3"); // later stages replace
    AUDIOMETADATA_Destroy(m);

    void* handle = nullptr;
    EXPECT_EQ(AUDIOFX_ContainsFX(path, &handle), 0);
    EXPECT_EQ(AUDIOFX_ContainsFX(path, nullptr), 0);
    EXPECT_EQ(AUDIOFX_DestroyPath(path), 1);
    EXPECT_EQ(AUDIOFX_DestroyPath(nullptr), 0);
}

TEST_F(FxPath, FormatsAndRegionsOnly) {
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo48, false, "ARO:FMTCONV[sr=8000,nch=1]:GAIN");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(AUDIOFX_IsRegionsOnly(path), 1);
    EXPECT_EQ(AUDIOFX_GetInputFormat(path).sampleRate, 48000);
    EXPECT_EQ(AUDIOFX_GetOutputFormat(path).sampleRate, 8000);
    EXPECT_EQ(AUDIOFX_GetOutputFormat(path).numChannels, 1);
    EXPECT_EQ(AUDIOFX_GetOutputFormat(nullptr).numChannels, 0);
    AUDIOFX_DestroyPath(path);
}

// ---- Threaded runs ----

TEST_F(FxPath, LatencyIsTrimmedAndTheTailFedOut) {
    const std::vector<float> in = sineFrames(30000, 2);
    for (const char* chain : {"PROBE[delay=480]", "PROBE[delay=480,late=1]", "GAIN:PROBE[delay=480]:GAIN"}) {
        SCOPED_TRACE(chain);
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo48, false, "%s", chain);
        const PathRun run = runPath(path, in);
        EXPECT_EQ(run.destroyed, 1);
        ASSERT_EQ(run.out.size(), in.size());
        EXPECT_EQ(run.out, in); // the delay line's output, with its 480 frames of latency removed
    }
    // An input shorter than the latency: the trimming goes on while the silence is fed.
    const std::vector<float> shortInput = sineFrames(300, 2);
    const PathRun run = runPath(AUDIOFX_CreatePathEx(&stereo48, false, "PROBE[delay=480]"), shortInput);
    EXPECT_EQ(run.out, shortInput);
}

TEST_F(FxPath, ShortFinalBlockIsMarkedLast) {
    const std::vector<float> in = sineFrames(8192 + 100, 1);
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&mono8, false, "PROBE[record=1]");
    const PathRun run = runPath(path, in, {.feedFrames = 8192 + 100});
    EXPECT_EQ(run.out, in);
    ASSERT_GE(calls.process.size(), 2u);
    EXPECT_EQ(calls.process[0], std::make_tuple(int64_t(8192), int64_t(8192), false));
    EXPECT_EQ(calls.process[1], std::make_tuple(int64_t(100), int64_t(8192), true));
}

TEST_F(FxPath, AnalysisStagesForwardTheirInput) {
    const std::vector<float> in = sineFrames(20000, 2);
    struct Case {
        const char* chain;
        int finishes;
        int destroyed;
    };
    const Case cases[] = {
        {"ANALYZER", 0, 1},     // no Finish without flag 0x4000
        {"SYNCANALYZER", 1, 1}, // Finish's result is the stage's
        {"SYNCANALYZER[finish=0]", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        calls.clear();
        const PathRun run = runPath(AUDIOFX_CreatePathEx(&stereo48, false, "%s", c.chain), in);
        EXPECT_EQ(run.out, in);
        EXPECT_GT(calls.analyzes, 0);
        EXPECT_EQ(calls.finishes, c.finishes);
        EXPECT_EQ(run.destroyed, c.destroyed);
    }
}

TEST_F(FxPath, BypassedGrowingStageGivesOutWhatItReads) {
    const std::vector<float> in = sineFrames(10001, 2);
    const PathRun bypassed = runPath(AUDIOFX_CreatePathEx(&stereo48, false, "GROW[bypass=1]"), in);
    EXPECT_EQ(bypassed.out, in);
    const PathRun growing = runPath(AUDIOFX_CreatePathEx(&stereo48, false, "GROW"), in);
    EXPECT_EQ(growing.out.size(), 2 * in.size()); // no padding for a length-changing effect
}

TEST_F(FxPath, FailingMiddleStageReachesTheCaller) {
    const std::vector<float> in = sineFrames(200000, 2);
    for (bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "waited first" : "destroyed directly");
        _AUDIOFXPATH* path =
            AUDIOFX_CreatePathEx(&stereo48, false, "GAIN[buffer_time=1]:PROBE[fail_after=20000]:GAIN");
        const PathRun run = runPath(path, in, {.waitBeforeDestroy = wait});
        EXPECT_TRUE(run.executed);
        EXPECT_EQ(run.destroyed, 0);
        EXPECT_LT(run.out.size(), in.size()); // the output ends early
    }
}

TEST_F(FxPath, EveryStageStartsOncePerRun) {
    const std::vector<float> in = sineFrames(20000, 2);
    struct Case {
        const char* chain;
        int starts;
    };
    const Case cases[] = {
        {"PROBE", 1},
        {"PROBE:GAIN:PROBE[delay=10]", 2},
        {"PROBE:LOOPREC:PROBE", 2},
        {"PROBE[bypass=1]", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        calls.clear();
        const PathRun run = runPath(AUDIOFX_CreatePathEx(&stereo48, false, "%s", c.chain), in);
        EXPECT_TRUE(run.executed);
        EXPECT_EQ(run.destroyed, 1);
        EXPECT_EQ(run.out, in);
        EXPECT_EQ(calls.starts, c.starts);
    }
}

TEST_F(FxPath, RefusedStartLeavesThePathUnexecuted) {
    // The second stage refuses: the first was started once, no thread ran, and the path stays
    // unexecuted for the caller to destroy.
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo48, false, "PROBE:PROBE[refuse_start=1]:PROBE");
    _SAFEBUFFER* in = SAFEBUFFER_Create(1 << 16);
    _SAFEBUFFER* out = SAFEBUFFER_Create(1 << 16);
    ASSERT_EQ(AUDIOFX_ConnectBuffers(path, in, out), 1);
    EXPECT_EQ(AUDIOFX_ExecutePath(path), 0);
    EXPECT_EQ(calls.starts, 2);
    EXPECT_EQ(AUDIOFX_Wait(path), 0); // never started
    EXPECT_EQ(AUDIOFX_DestroyPath(path), 1);
    SAFEBUFFER_Destroy(in);
    SAFEBUFFER_Destroy(out);
}

TEST_F(FxPath, PathRunsOnce) {
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo48, false, "GAIN");
    _SAFEBUFFER* in = SAFEBUFFER_Create(1 << 16);
    _SAFEBUFFER* out = SAFEBUFFER_Create(1 << 16);
    EXPECT_EQ(AUDIOFX_ExecutePath(path), 0); // not connected
    EXPECT_EQ(AUDIOFX_Wait(path), 0);        // never started
    ASSERT_EQ(AUDIOFX_ConnectBuffers(path, in, out), 1);
    ASSERT_EQ(AUDIOFX_ExecutePath(path), 1);
    EXPECT_EQ(AUDIOFX_ExecutePath(path), 0);
    SAFEBUFFER_FinishBufferWrite(in);
    int64_t n = 0;
    EXPECT_EQ(SAFEBUFFER_LockBufferRead(out, 8, &n), nullptr); // empty input, empty output
    EXPECT_EQ(AUDIOFX_Wait(path), 1);
    EXPECT_EQ(AUDIOFX_ExecutePath(path), 0);
    int64_t frames = 0;
    EXPECT_EQ(AUDIOFX_ProcessSamples(path, nullptr, &frames, nullptr, &frames, true), 0);
    EXPECT_EQ(AUDIOFX_DestroyPath(path), 1);
    SAFEBUFFER_Destroy(in);
    SAFEBUFFER_Destroy(out);
}

TEST_F(FxPath, CancelStopsEveryStage) {
    // The caller abandons a run whose input never ends: it cancels its own buffers, and the
    // stages, blocked on the inner buffers or the caller's, all end.
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo48, false, "GAIN:PROBE:GAIN:FMTCONV[sr=44100]:GAIN");
    _SAFEBUFFER* in = SAFEBUFFER_Create(1 << 16);
    _SAFEBUFFER* out = SAFEBUFFER_Create(1 << 16);
    ASSERT_EQ(AUDIOFX_ConnectBuffers(path, in, out), 1);
    ASSERT_EQ(AUDIOFX_ExecutePath(path), 1);
    const std::vector<float> block = sineFrames(4096, 2);
    // Written only while there is room, so that the test itself never blocks.
    for (int i = 0; i < 40 && SAFEBUFFER_BytesAvailable(in) + 4096 * 8 <= (1 << 16); ++i) {
        void* p = SAFEBUFFER_LockBufferWrite(in, 4096 * 8);
        ASSERT_NE(p, nullptr);
        std::memcpy(p, block.data(), 4096 * 8);
        SAFEBUFFER_ReleaseBufferWrite(in, 4096 * 8);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    SAFEBUFFER_CancelBuffer(in);
    SAFEBUFFER_CancelBuffer(out);
    EXPECT_EQ(AUDIOFX_Cancel(path), 1);
    AUDIOFX_DestroyPath(path);
    SAFEBUFFER_Destroy(in);
    SAFEBUFFER_Destroy(out);
}

TEST_F(FxPath, SmallBuffersStillCarryEverything) {
    // At 1000 Hz mono one second of stage buffer is 4000 bytes, less than a block of 8192 frames;
    // the caller's buffers are small too.
    _AUDIOFORMAT slow{};
    AUDIO_FormatEx(&slow, 1000, 1, 16);
    const std::vector<float> in = sineFrames(50000, 1);
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&slow, false, "GAIN[buffer_time=1]:PROBE[buffer_time=1]:GAIN");
    const PathRun run = runPath(path, in, {.feedFrames = 100, .inputBytes = 4096, .outputBytes = 2048});
    EXPECT_EQ(run.destroyed, 1);
    EXPECT_EQ(run.out, in);
}

// ---- Synchronous processing ----

TEST_F(FxPath, ProcessSamplesThroughStages) {
    const std::vector<float> in = sineFrames(1000, 2);
    struct Case {
        const char* chain;
        float gain;
    };
    const Case cases[] = {
        {"GAIN[lineargain=0.5]", 0.5f},
        {"GAIN[lineargain=0.5]:PROBE:GAIN[lineargain=4]", 2.0f},
        {"SYNCANALYZER:GAIN[lineargain=0.5]:ANALYZER", 0.5f},
        {"PROBE[bypass=1]", 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        calls.clear();
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo48, false, "%s", c.chain);
        std::vector<float> out(in.size());
        int64_t n = 1000, room = 1000;
        EXPECT_EQ(AUDIOFX_ProcessSamples(path, in.data(), &n, out.data(), &room, false), 1);
        EXPECT_EQ(n, 1000);
        EXPECT_EQ(room, 1000);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_FLOAT_EQ(out[i], in[i] * c.gain) << i;
        EXPECT_EQ(calls.analyzes, 0); // analysis stages are copied past
        AUDIOFX_DestroyPath(path);
    }
}

TEST_F(FxPath, ProcessSamplesCopiesPastASynchronousStageInPlace) {
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo48, false, "SYNCANALYZER");
    std::vector<float> buffer = sineFrames(500, 2);
    const std::vector<float> original = buffer;
    int64_t n = 500, room = 500;
    EXPECT_EQ(AUDIOFX_ProcessSamples(path, buffer.data(), &n, buffer.data(), &room, true), 1);
    EXPECT_EQ(room, 500);
    EXPECT_EQ(buffer, original);
    EXPECT_EQ(calls.analyzes, 0);
    EXPECT_EQ(AUDIOFX_ProcessSamples(nullptr, buffer.data(), &n, buffer.data(), &room, true), 0);
    AUDIOFX_DestroyPath(path);
}

} // namespace
