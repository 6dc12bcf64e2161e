// Text sample files: 10^7 decimal values read through the file handle against numpy's
// fromstring(text, sep=" ") on the same file (numpy timed around the parse alone, the text already
// in memory), and 10^7 values written in each notation.
#include "zavosignal/audio_file.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int64_t kValues = 10000000;
constexpr int64_t kPiece = 65536;

// Never destroyed: the clean-up at exit still needs it.
const std::string& benchDir() {
    static const std::string* dir = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "zavotextbenchXXXXXX").string();
        return new std::string(mkdtemp(templ.data()));
    }();
    return *dir;
}

const std::vector<float>& samples() {
    static const std::vector<float> values = [] {
        std::vector<float> v(static_cast<size_t>(kValues));
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> word(-32768, 32767);
        for (float& x : v)
            x = float(word(rng)) / 32768.0f;
        return v;
    }();
    return values;
}

bool writeFile(const std::string& path, const char* tag) {
    _audio_format fmt{};
    AUDIO_FormatEx(&fmt, 48000, 1, 16);
    _AUDIOFILE* file = AUDIO_CreateFileEx(path.c_str(), tag, &fmt, 0, nullptr);
    if (!file) return false;
    const std::vector<float>& v = samples();
    for (int64_t at = 0; at < kValues; at += kPiece)
        AUDIO_WriteIEEEFloat(file, v.data() + at, std::min(kPiece, kValues - at));
    const bool ok = AUDIO_WriteFinished(file) == 1;
    AUDIO_CloseFile(file);
    return ok;
}

const std::string& decimalFile() {
    static const std::string path = [] {
        const std::string p = benchDir() + "/values.dec";
        writeFile(p, "DEC16[sr=48000]");
        return p;
    }();
    return path;
}

void ReadDecimal(benchmark::State& state) {
    const std::string& path = decimalFile();
    std::vector<float> piece(kPiece);
    for (auto _ : state) {
        _AUDIOFILE* file = AUDIO_LoadFileEx(path.c_str(), "DEC16[sr=48000]", nullptr);
        if (!file) {
            state.SkipWithError("open failed");
            break;
        }
        int64_t total = 0;
        for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, piece.data(), kPiece)) > 0;)
            total += n;
        AUDIO_CloseFile(file);
        if (total != kValues) state.SkipWithError("wrong count");
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(ReadDecimal)->Unit(benchmark::kMillisecond)->UseRealTime();

void NumpyFromstring(benchmark::State& state) {
    const std::string& path = decimalFile();
    const std::string out = benchDir() + "/numpy.time";
    const std::string command =
        "/usr/bin/python3 -c 'import numpy as np,sys,time\n"
        "t=open(sys.argv[1]).read()\n"
        "s=time.perf_counter();v=np.fromstring(t,sep=\" \");e=time.perf_counter()-s\n"
        "assert v.size==" + std::to_string(kValues) + "\n"
        "open(sys.argv[2],\"w\").write(repr(e))' " + path + " " + out + " 2>/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("python3 with numpy did not run");
            break;
        }
        FILE* f = std::fopen(out.c_str(), "r");
        double seconds = 0;
        if (!f || std::fscanf(f, "%lf", &seconds) != 1) state.SkipWithError("no time");
        if (f) std::fclose(f);
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(NumpyFromstring)->Unit(benchmark::kMillisecond)->UseManualTime();

void Write(benchmark::State& state, const char* tag) {
    const std::string path = benchDir() + "/written." + std::string(tag, 3);
    const std::string format = std::string(tag) + "[sr=48000]";
    for (auto _ : state)
        if (!writeFile(path, format.c_str())) state.SkipWithError("write failed");
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK_CAPTURE(Write, Dec16, "DEC16")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Write, Hex16, "HEX16")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Write, Oct16, "OCT16")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Write, Flt, "FLT")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(benchDir(), ec);
    return 0;
}
