// Label and subtitle region files read into (and written from) a signal, each beside its peer in
// the same run: python3-srt's parse, Praat's TextGrid read, Python's csv module and libcue alone.
// The peers that run as programs time only their own parse (reported with manual time).
#include <benchmark/benchmark.h>
#include <libcue.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/object/signal_internal.h"
#include "zavosignal/audio_labels.h"
#include "zavosignal/audio_regionfilter.h"
#include "zavosignal/audio_regionquery.h"

namespace {

struct SignalDeleter {
    void operator()(_AUDIOSIGNAL* s) const { AUDIOSIGNAL_Destroy(s); }
};
using SignalPtr = std::unique_ptr<_AUDIOSIGNAL, SignalDeleter>;

SignalPtr emptySignal(double seconds) {
    _audio_format f;
    AUDIO_FormatEx(&f, 1000, 1, 16);
    SignalPtr s(AUDIOSIGNAL_NewEx(f));
    s->numFrames = static_cast<int64_t>(seconds * 1000);
    return s;
}

std::string path(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

std::string srtTime(double t) {
    const long long ms = static_cast<long long>(t * 1000 + 0.5);
    char b[32];
    std::snprintf(b, sizeof b, "%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                  ms % 1000);
    return b;
}

constexpr int kCues = 50000;

const std::string& srtFile(int lines) {
    static std::string files[3];
    std::string& name = files[lines];
    if (!name.empty()) return name;
    name = path(lines == 1 ? "zavo-labels-bench-1.srt" : "zavo-labels-bench-2.srt");
    std::ofstream out(name);
    for (int i = 0; i < kCues; ++i) {
        out << i + 1 << "\n" << srtTime(i * 2.0) << " --> " << srtTime(i * 2.0 + 1.5) << "\n";
        if (lines == 2) out << "speaker " << i / 4 << "\n";
        out << "subtitle text number " << i << "\n\n";
    }
    return name;
}

void readInto(benchmark::State& state, const std::string& file, const char* format, double seconds) {
    for (auto _ : state) {
        SignalPtr s = emptySignal(seconds);
        if (AUDIOSIGNAL_ReadRegionsEx(s.get(), file.c_str(), format, 0) != 1) state.SkipWithError("read failed");
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}

// Seconds a peer program printed as its own measure, or a negative value.
double peerSeconds(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    double v = -1;
    if (std::fscanf(p, "%lf", &v) != 1) v = -1;
    pclose(p);
    return v;
}

void manual(benchmark::State& state, const std::string& command) {
    for (auto _ : state) {
        const double t = peerSeconds(command);
        if (t < 0) {
            state.SkipWithError("peer did not run");
            break;
        }
        state.SetIterationTime(t);
    }
}

void BM_SrtOneTrackIntoSignal(benchmark::State& state) {
    readInto(state, srtFile(1), "SRT", kCues * 2.0 + 10);
}
void BM_SrtTwoTracksIntoSignal(benchmark::State& state) {
    readInto(state, srtFile(2), "SRT[tracks=A.B]", kCues * 2.0 + 10);
}
void BM_PeerPythonSrtParse(benchmark::State& state) {
    manual(state, "/usr/bin/python3 -c \"import srt,sys,time\ntext=open(sys.argv[1]).read()\nt=time.perf_counter()\n"
                  "n=len(list(srt.parse(text)))\nprint(time.perf_counter()-t)\" '" +
                      srtFile(1) + "'");
}

constexpr int kIntervals = 30000;

const std::string& tgridFile() {
    static std::string name;
    if (!name.empty()) return name;
    name = path("zavo-labels-bench.TextGrid");
    std::ofstream out(name);
    const double end = kIntervals * 1.0;
    out << "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n\nxmin = 0 \nxmax = " << end
        << " \ntiers? <exists> \nsize = 3 \nitem []: \n";
    for (int item = 0; item < 3; ++item) {
        out << "    item [" << item + 1 << "]:\n        class = \"IntervalTier\" \n        name = \"tier" << item
            << "\" \n        xmin = 0 \n        xmax = " << end << " \n        intervals: size = " << kIntervals
            << " \n";
        for (int i = 0; i < kIntervals; ++i)
            out << "        intervals [" << i + 1 << "]:\n            xmin = " << i << " \n            xmax = " << i + 1
                << " \n            text = \"w" << i << "\" \n";
    }
    return name;
}

void BM_TextGridReadIntoSignal(benchmark::State& state) {
    readInto(state, tgridFile(), "TGRID", kIntervals + 10);
}

void BM_TextGridWriteFromSignal(benchmark::State& state) {
    SignalPtr s = emptySignal(kIntervals + 10);
    AUDIOSIGNAL_ReadRegionsEx(s.get(), tgridFile().c_str(), "TGRID", 0);
    const std::string out = path("zavo-labels-bench-out.TextGrid");
    for (auto _ : state)
        if (AUDIOSIGNAL_WriteRegions(s.get(), AUDIOREGION_ALL_FILETYPES, out.c_str(), "TGRID", 0) != 1)
            state.SkipWithError("write failed");
}

void BM_PeerPraatTextGridRead(benchmark::State& state) {
    const std::string script = path("zavo-labels-bench.praat");
    std::ofstream(script) << "form R\n  sentence p x\nendform\nstopwatch\nRead from file: p$\nt = stopwatch\n"
                             "writeInfoLine: t\n";
    manual(state, "praat --run '" + script + "' '" + tgridFile() + "'");
}

constexpr int kRows = 100000;

const std::string& rttmFile() {
    static std::string name;
    if (!name.empty()) return name;
    name = path("zavo-labels-bench.rttm");
    std::ofstream out(name);
    char line[128];
    for (int i = 0; i < kRows; ++i) {
        std::snprintf(line, sizeof line, "SPEAKER take 1 %d.250000 0.500000 <NA> <NA> spk%d <NA> <NA>\n", i, i % 4);
        out << line;
    }
    return name;
}

const std::string& csvFile() {
    static std::string name;
    if (!name.empty()) return name;
    name = path("zavo-labels-bench.csv");
    std::ofstream out(name);
    for (int i = 0; i < kRows; ++i)
        out << i << ".25," << i << ".75,label " << i << ",a comment, with a comma\n";
    return name;
}

void BM_RttmIntoSignal(benchmark::State& state) {
    readInto(state, rttmFile(), "RTTM", kRows + 10);
}
void BM_CsvIntoSignal(benchmark::State& state) {
    readInto(state, csvFile(), "CSV", kRows + 10);
}
void BM_PeerPythonCsvParse(benchmark::State& state) {
    manual(state, "/usr/bin/python3 -c \"import csv,sys,time\nt=time.perf_counter()\n"
                  "rows=[(float(r[0]),float(r[1]),r[2],','.join(r[3:])) for r in csv.reader(open(sys.argv[1]))]\n"
                  "print(time.perf_counter()-t)\" '" +
                      csvFile() + "'");
}

std::string cueSheet() {
    std::string s = "PERFORMER \"Band\"\nTITLE \"Album\"\nFILE \"a.wav\" WAVE\n";
    for (int i = 1; i <= 99; ++i) {
        char t[160];
        std::snprintf(t, sizeof t, "  TRACK %02d AUDIO\n    TITLE \"Track title %d\"\n    INDEX 00 %02d:%02d:00\n"
                                   "    INDEX 01 %02d:%02d:10\n",
                      i, i, i, 0, i, 0);
        s += t;
    }
    return s;
}

void BM_CueSheet99Tracks(benchmark::State& state) {
    const std::string s = cueSheet();
    _AUDIOCUETRACK tracks[99];
    for (auto _ : state) {
        const int n = AUDIOCUE_CountTracks(s.c_str());
        benchmark::DoNotOptimize(AUDIOCUE_GetTracks(s.c_str(), tracks, n));
    }
}

// libcue alone: the same two parses the count and the tracks take, with the same reads.
void BM_PeerLibcue99Tracks(benchmark::State& state) {
    const std::string s = cueSheet();
    for (auto _ : state) {
        Cd* cd = cue_parse_string(s.c_str());
        benchmark::DoNotOptimize(cd_get_ntrack(cd));
        cd_delete(cd);
        cd = cue_parse_string(s.c_str());
        for (int i = 1; i <= cd_get_ntrack(cd); ++i) {
            Track* t = cd_get_track(cd, i);
            benchmark::DoNotOptimize(cdtext_get(PTI_TITLE, track_get_cdtext(t)));
            benchmark::DoNotOptimize(track_get_index(t, 0) + track_get_index(t, 1) + track_get_length(t));
        }
        cd_delete(cd);
    }
}

} // namespace

BENCHMARK(BM_SrtOneTrackIntoSignal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPythonSrtParse)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SrtTwoTracksIntoSignal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextGridReadIntoSignal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextGridWriteFromSignal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPraatTextGridRead)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RttmIntoSignal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvIntoSignal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerPythonCsvParse)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CueSheet99Tracks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerLibcue99Tracks)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
