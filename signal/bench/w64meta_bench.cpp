// Wave64 tag updates: in place on one second and on one hour of stereo 48 kHz 24-bit audio (the
// cost must not grow with the audio), beside the rewrite a file takes when a marker chunk follows
// its tags. The hour is a sparse file, so the figures are the update's own work.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "zavokit/zk_io.h"
#include "zavosignal/audio_init.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_w64.h"

namespace {

std::string tempDir() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

// fmt, a data chunk of dataBytes (sparse), tags and, when asked, a marker chunk after them.
std::string makeFile(const std::string& name, int64_t dataBytes, bool markerAfterTags) {
    const std::string path = tempDir() + "/" + name + std::to_string(getpid()) + ".w64";
    _HFile* s = ZKIO_Open(path.c_str(), "w");
    if (!s) return {};
    AUDIOWAV_WriteGUID(s, AUDIOW64_RIFF_GUID);
    ZKIO_PutLE64(s, 0);
    AUDIOWAV_WriteGUID(s, AUDIOW64_WAVE_GUID);
    AUDIOW64_WriteChunkHeader(s, AUDIOW64_FMT_GUID, 16);
    const uint8_t fmt[16] = {1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0x00, 0x65, 0x04, 0, 6, 0, 24, 0};
    ZKIO_WriteData(s, fmt, 16);
    AUDIOW64_WriteChunkHeader(s, AUDIOW64_DATA_GUID, dataBytes);
    ZKIO_CloseFile(s);
    if (truncate(path.c_str(), 80 + 24 + dataBytes) != 0) return {};
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "A title");
    AUDIOMETADATA_SetArtist(m, "An artist");
    s = ZKIO_Open(path.c_str(), "u");
    W64SUMMARYMetaFilter.writeToHandle(m, s);
    W64INFOMetaFilter.writeToHandle(m, s);
    if (markerAfterTags) {
        ZKIO_Seek(s, 0, 2);
        AUDIOW64_WriteChunkHeader(s, AUDIOW64_MARK_GUID, 4);
        ZKIO_PutLEu32(s, 0);
        AUDIOW64_WritePadding(s, 4);
        AUDIOW64_RewriteFileHeader(s);
    }
    ZKIO_CloseFile(s);
    AUDIOMETADATA_Destroy(m);
    return path;
}

void update(benchmark::State& state, int64_t dataBytes, bool markerAfterTags, int expected) {
    AUDIO_Initialize();
    const std::string path = makeFile("w64meta_bench_", dataBytes, markerAfterTags);
    const std::string dest = path + ".out";
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    int64_t n = 0;
    for (auto _ : state) {
        AUDIOMETADATA_SetTitle(m, (n++ & 1) ? "Title one" : "Title number two");
        if (AUDIOW64META_UpdateFile(m, path.c_str(), dest.c_str()) != expected) state.SkipWithError("update failed");
        std::remove(dest.c_str());
    }
    AUDIOMETADATA_Destroy(m);
    std::remove(path.c_str());
}

constexpr int64_t kSecond = 48000ll * 2 * 3;
constexpr int64_t kHour = kSecond * 3600;

void BM_W64UpdateInPlace_1s(benchmark::State& state) {
    update(state, kSecond, false, 2);
}
void BM_W64UpdateInPlace_1h(benchmark::State& state) {
    update(state, kHour, false, 2);
}
void BM_W64UpdateRewrite_1h(benchmark::State& state) {
    update(state, kHour, true, 1);
}

} // namespace

BENCHMARK(BM_W64UpdateInPlace_1s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_W64UpdateInPlace_1h)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_W64UpdateRewrite_1h)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
