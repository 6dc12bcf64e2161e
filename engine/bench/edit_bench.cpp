// Document edits on a long stereo 48 kHz signal, beside the signal library's own calls:
// - cut (the whole edit frame), its undo and redo (peer: the signal library's cut); paste, clear, trim and swap (targets < 5 ms);
// - a gain over the whole signal through the document (target < 10 ms);
// - a GAIN effect over a 10 minute selection (target >= 200x real time; peer: the same effect on a
//   duplicate through the signal library);
// - resident memory after 128 cut/undo pairs with the block cache at 256 MiB, for 1 h and 4 h, each
//   measured in a fresh child process holding only that document;
// - saving through the document against the signal library's save and sox writing the same WAV.
// ZAVO_EDIT_BENCH_SECONDS sets the length (3600); ZAVO_EDIT_BENCH_SAVE_SECONDS the saved part (300).
// Timed edits start after untimed ones of the same kind, so the figures are the steady cost of an edit;
// the process's very first cut (fresh heap pages for the new block lists) is reported as first_cut_ms.
#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"
#include "zavo/zavo.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kRate = 48000;
std::string g_folder;
int64_t g_frames = 0;
_ZAVOAUDIO* g_doc = nullptr;

int64_t envInt(const char* name, int64_t def) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoll(v) : def;
}

long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

using bench::now;

_ZAVOAUDIO* doc() {
    if (!g_doc) g_doc = bench::noiseDocument(kRate, g_frames);
    return g_doc;
}

void select(int64_t a, int64_t b) {
    ZAVOAUDIO_ClearSelectionEx2(g_doc, nullptr, 0);
    ZAVOAUDIO_AddSelectionEx(g_doc, a, b, -1, 0);
}

// Runs op timed, then undo (untimed) so every iteration starts from the same document; one untimed
// round first.
template <typename Op> void timedEdit(benchmark::State& state, Op op) {
    doc();
    if (op()) ZAVOAUDIO_UndoEx(g_doc, true);
    for (auto _ : state) {
        const double t0 = now();
        const bool ok = op();
        state.SetIterationTime(now() - t0);
        if (!ok) {
            state.SkipWithError("the edit failed");
            break;
        }
        ZAVOAUDIO_UndoEx(g_doc, true);
    }
}

void BM_CutUndoRedo(benchmark::State& state) {
    doc();
    double first = 0;
    for (int i = 0; i < 3; ++i) {
        select(g_frames / 3, g_frames / 3 + 60 * kRate);
        const double t0 = now();
        _AUDIOSIGNAL* s = ZAVOAUDIO_Cut(g_doc, nullptr);
        if (i == 0) first = now() - t0;
        if (s) AUDIOSIGNAL_Destroy(s);
        ZAVOAUDIO_UndoEx(g_doc, true);
    }
    state.counters["first_cut_ms"] = first * 1e3;
    double cut = 0, undo = 0, redo = 0;
    for (auto _ : state) {
        select(g_frames / 3, g_frames / 3 + 60 * kRate);
        double t0 = now();
        _AUDIOSIGNAL* s = ZAVOAUDIO_Cut(g_doc, nullptr);
        double t1 = now();
        const bool u = ZAVOAUDIO_UndoEx(g_doc, false);
        double t2 = now();
        const bool r = ZAVOAUDIO_Redo(g_doc);
        double t3 = now();
        ZAVOAUDIO_UndoEx(g_doc, true);
        if (!s || !u || !r) {
            state.SkipWithError("an edit failed");
            break;
        }
        AUDIOSIGNAL_Destroy(s);
        cut += t1 - t0, undo += t2 - t1, redo += t3 - t2;
        state.SetIterationTime(t3 - t0);
    }
    const double n = double(state.iterations());
    state.counters["cut_ms"] = cut / n * 1e3;
    state.counters["undo_ms"] = undo / n * 1e3;
    state.counters["redo_ms"] = redo / n * 1e3;
}

// The peer of the cut: the signal library's cut of the same range on a duplicate, without a parent
// object (0) and with the document as parent (1), as the edit frame attaches it.
void BM_CutSignal(benchmark::State& state) {
    doc();
    int bit = 0;
    for (auto _ : state) {
        _AUDIOSIGNAL* d = AUDIOSIGNAL_DuplicateEx(ZAVOAUDIO_GetAudioSignal(g_doc), 0);
        if (state.range(0)) AUDIOSIGNAL_SetParentObject(d, g_doc, nullptr);
        const double t0 = now();
        _AUDIOSIGNAL* s = AUDIOSIGNAL_CutEx(d, nullptr, bit | AUDIOEDIT_SMOOTH, g_frames / 3,
                                            g_frames / 3 + 60 * kRate, 0.004);
        state.SetIterationTime(now() - t0);
        if (s) AUDIOSIGNAL_Destroy(s);
        AUDIOSIGNAL_Destroy(d);
    }
}

void BM_Paste(benchmark::State& state) {
    _AUDIOSIGNAL* piece = bench::noiseSignal(kRate, 60 * kRate);
    timedEdit(state, [&] {
        ZAVOAUDIO_ClearSelectionEx2(g_doc, nullptr, 0);
        return ZAVOAUDIO_PasteToPositionEx(g_doc, piece, g_frames / 2, 0, nullptr) || true;
    });
    AUDIOSIGNAL_Destroy(piece);
}

void BM_Clear(benchmark::State& state) {
    timedEdit(state, [] {
        select(g_frames / 4, g_frames / 4 + 600 * kRate);
        return ZAVOAUDIO_Clear(g_doc, nullptr) != 0;
    });
}

void BM_Trim(benchmark::State& state) {
    timedEdit(state, [] {
        select(g_frames / 4, g_frames / 2);
        return ZAVOAUDIO_Trim(g_doc, nullptr) != 0;
    });
}

void BM_Swap(benchmark::State& state) {
    timedEdit(state, [] { return ZAVOAUDIO_SwapChannels(g_doc, nullptr) != 0; });
}

void BM_GainWholeSignal(benchmark::State& state) {
    float gains[32];
    std::fill(gains, gains + 32, 0.5f);
    timedEdit(state, [&] {
        ZAVOAUDIO_ClearSelectionEx2(g_doc, nullptr, 0);
        return ZAVOAUDIO_LinearTransformSelectionEx2(g_doc, gains, nullptr, nullptr, nullptr, false) != 0;
    });
}

void BM_GainEffect10MinDocument(benchmark::State& state) {
    const int64_t len = std::min<int64_t>(600 * kRate, g_frames / 2);
    timedEdit(state, [&] {
        select(g_frames / 4, g_frames / 4 + len);
        return ZAVOAUDIO_TransformSelectionEx2(g_doc, "GAIN[gain=-6]", nullptr, nullptr, false) != 0;
    });
    state.counters["realtime_x"] =
        benchmark::Counter(double(len) / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GainEffect10MinSignal(benchmark::State& state) {
    doc();
    const int64_t len = std::min<int64_t>(600 * kRate, g_frames / 2);
    for (auto _ : state) {
        _AUDIOSIGNAL* d = AUDIOSIGNAL_DuplicateEx(ZAVOAUDIO_GetAudioSignal(g_doc), 0);
        double factor = 1;
        int32_t error = 0;
        const double t0 = now();
        AUDIOSIGNAL_ApplyEffectEx2(d, 0, g_frames / 4, g_frames / 4 + len, "GAIN[gain=-6]", &factor, &error);
        state.SetIterationTime(now() - t0);
        AUDIOSIGNAL_Destroy(d);
    }
    state.counters["realtime_x"] =
        benchmark::Counter(double(len) / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The child's part: a document of the given length, 128 cut/undo pairs, then the resident memory
// (total, anonymous, file-backed) in KiB on stdout.
int residentChild(int64_t seconds) {
    g_frames = seconds * kRate;
    doc();
    std::mt19937 rng(3);
    for (int i = 0; i < 128; ++i) {
        const int64_t at = int64_t(rng() % uint64_t(g_frames - 2 * kRate));
        select(at, at + kRate);
        _AUDIOSIGNAL* s = ZAVOAUDIO_Cut(g_doc, nullptr);
        if (s) AUDIOSIGNAL_Destroy(s);
        ZAVOAUDIO_UndoEx(g_doc, false);
    }
    std::printf("rss %ld %ld %ld\n", statusKb("VmRSS:"), statusKb("RssAnon:"), statusKb("RssFile:"));
    std::fflush(stdout);
    ZAVOAUDIO_Close(g_doc);
    g_doc = nullptr;
    return 0;
}

void BM_Resident128CutUndo(benchmark::State& state) {
    char exe[4096] = {0};
    if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) {
        state.SkipWithError("no program path");
        return;
    }
    long rss = 0, anon = 0, file = 0;
    for (auto _ : state) {
        const std::string cmd = std::string("'") + exe + "' --resident-child=" + std::to_string(state.range(0));
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) break;
        char line[256];
        while (std::fgets(line, sizeof line, p))
            std::sscanf(line, "rss %ld %ld %ld", &rss, &anon, &file);
        if (pclose(p) != 0 || rss == 0) state.SkipWithError("the child failed");
    }
    state.counters["rss_MiB"] = double(rss) / 1024.0;
    state.counters["anon_MiB"] = double(anon) / 1024.0;
    state.counters["file_MiB"] = double(file) / 1024.0;
}

_ZAVOAUDIO* g_saveDoc = nullptr;
_ZAVOAUDIO* saveDoc() {
    if (!g_saveDoc)
        g_saveDoc = ZAVOAUDIO_NewFromSignalEx(
            bench::noiseSignal(kRate, envInt("ZAVO_EDIT_BENCH_SAVE_SECONDS", 300) * kRate), false, ZAVOAUDIO_NEW_QUIET);
    return g_saveDoc;
}

void BM_SaveAsDocument(benchmark::State& state) {
    const std::string path = g_folder + "/doc.wav";
    for (auto _ : state)
        if (!ZAVOAUDIO_SaveAsEx(saveDoc(), path.c_str(), "WAV[nbits=16]", 1)) state.SkipWithError("save failed");
}

void BM_SaveSignal(benchmark::State& state) {
    const std::string path = g_folder + "/sig.wav";
    for (auto _ : state)
        if (!AUDIOSIGNAL_SaveEx(ZAVOAUDIO_GetAudioSignal(saveDoc()), path.c_str(), "WAV[nbits=16]", 6, nullptr))
            state.SkipWithError("save failed");
}

void BM_SoxWritesTheSameWav(benchmark::State& state) {
    const std::string src = g_folder + "/sig.wav", path = g_folder + "/sox.wav";
    for (auto _ : state)
        if (std::system(("sox '" + src + "' -b 16 '" + path + "'").c_str()) != 0) state.SkipWithError("sox failed");
}

BENCHMARK(BM_CutUndoRedo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_CutSignal)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Paste)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Clear)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Trim)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Swap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_GainWholeSignal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_GainEffect10MinDocument)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GainEffect10MinSignal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Resident128CutUndo)->ArgName("seconds")->Arg(3600)->Arg(14400)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveSignal)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SaveAsDocument)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SoxWritesTheSameWav)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    int64_t childSeconds = 0;
    if (argc == 2 && std::strncmp(argv[1], "--resident-child=", 17) == 0) childSeconds = std::atoll(argv[1] + 17);
    if (!childSeconds) {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    }
    const char* tmp = std::getenv("TMPDIR");
    g_folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/zavoedit-bench-XXXXXX";
    if (!mkdtemp(g_folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    g_frames = envInt("ZAVO_EDIT_BENCH_SECONDS", 3600) * kRate;
    const std::string store = g_folder + "/store";
    std::filesystem::create_directory(store);
    setenv("AUDIO_CACHE_LOCATION", store.c_str(), 1);
    unsetenv("AUDIO_SESSION_BLOCKS_DIR");
    ZKSETTINGS_ChangeEx(nullptr, "libmirva.audioblocks.maxblockmemorysize_inMB=256");
    AUDIOBLOCKS_Finalize();
    if (childSeconds) {
        const int rc = residentChild(childSeconds);
        AUDIOBLOCKS_Finalize();
        std::error_code ec;
        std::filesystem::remove_all(g_folder, ec);
        return rc;
    }
    benchmark::RunSpecifiedBenchmarks();
    if (g_doc) ZAVOAUDIO_Close(g_doc);
    if (g_saveDoc) ZAVOAUDIO_Close(g_saveDoc);
    benchmark::Shutdown();
    AUDIOBLOCKS_Finalize();
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
    return 0;
}
