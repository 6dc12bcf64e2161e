// A 74-minute CD master (44.1 kHz stereo PCM16) read into float frames three ways in one run, warm
// page cache:
//   DdpImage   through "ddp://FOLDER"                 target <= 1.2x HeadlessPcm16
//   HeadlessPcm16  the same IMAGE.DAT as "PCM16[sr=44100,nc=2]"
//   PeerSox    sox -t raw -r 44100 -c 2 -e signed -b 16 IMAGE.DAT -t f32 /dev/null   target DdpImage <= 1.0x
// and the track table: DdpTracks resolves the fileset and parses 99 PQ tracks.
#include "../tests/support/ddp_fileset.h"
#include "zavosignal/audio_ddp.h"
#include "zavosignal/audio_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int64_t kFrames = int64_t(kRate) * 74 * 60;
constexpr int64_t kBlock = 16384;

// Never destroyed: the clean-up at exit still needs it.
const std::string& folder() {
    static const std::string* dir = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "zavoddpbenchXXXXXX").string();
        auto* out = new std::string(std::string(mkdtemp(templ.data())) + "/master");
        mkdir(out->c_str(), 0755);
        using namespace ddpfiles;
        save(*out + "/DDPID", ddpid("DDP 2.00", "0123456789012", "BENCH"));
        save(*out + "/DDPMS", standardMap());
        std::vector<uint8_t> pq;
        for (int t = 1; t <= 99; ++t) {
            char number[3];
            std::snprintf(number, sizeof number, "%02d", t);
            const int seconds = 2 + (t - 1) * 44;
            append(pq, pqEntry(number, "01", seconds / 60, seconds % 60, 0));
        }
        append(pq, pqEntry("AA", "01", 74, 0, 0));
        save(*out + "/PQDESCR", pq);
        FILE* f = std::fopen((*out + "/IMAGE.DAT").c_str(), "wb");
        std::vector<int16_t> block(size_t(kBlock) * 2);
        for (int64_t at = 0; at < kFrames; at += kBlock) {
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = int16_t((at * 2 + int64_t(i)) * 13);
            std::fwrite(block.data(), 2, size_t(std::min(kBlock, kFrames - at) * 2), f);
        }
        std::fclose(f);
        return out;
    }();
    return *dir;
}

void warm(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    std::vector<char> buffer(1 << 20);
    while (std::fread(buffer.data(), 1, buffer.size(), f) > 0) {
    }
    std::fclose(f);
}

void readThrough(benchmark::State& state, const std::string& name, const char* format) {
    warm(folder() + "/IMAGE.DAT");
    std::vector<float> buffer(size_t(kBlock) * 2);
    for (auto _ : state) {
        _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), format, nullptr);
        if (!file) return state.SkipWithError(("cannot open " + name).c_str());
        int64_t total = 0;
        for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, buffer.data(), kBlock)) > 0;)
            total += n;
        AUDIO_CloseFile(file);
        if (total != kFrames) return state.SkipWithError("short read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * 4);
}

void BM_DdpImage(benchmark::State& state) {
    readThrough(state, "ddp://" + folder(), "AUTO");
}

void BM_HeadlessPcm16(benchmark::State& state) {
    readThrough(state, folder() + "/IMAGE.DAT", "PCM16[sr=44100,nc=2]");
}

void BM_PeerSox(benchmark::State& state) {
    warm(folder() + "/IMAGE.DAT");
    const std::string command =
        "sox -t raw -r 44100 -c 2 -e signed -b 16 " + folder() + "/IMAGE.DAT -t f32 /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) return state.SkipWithError(("failed: " + command).c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * 4);
}

void BM_DdpTracks(benchmark::State& state) {
    const std::string name = "ddp://" + folder() + "|track=50";
    for (auto _ : state) {
        double offset = 0;
        if (!AUDIODDP_GetTrackOffset(name.c_str(), &offset)) return state.SkipWithError("no track");
        benchmark::DoNotOptimize(offset);
    }
}

} // namespace

BENCHMARK(BM_HeadlessPcm16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DdpImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PeerSox)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DdpTracks)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(folder()).parent_path(), ec);
    return 0;
}
