// CAF files through the audio file handle beside their peers in the same run: one hour of stereo
// 48 kHz 16-bit "lpcm" read and written beside libsndfile; ten minutes of ALAC decoded and encoded
// beside the ALAC glue alone and ffmpeg; IMA4 decoded beside ffmpeg; tags written into the
// reserved room, and the rewrite by copy beside a plain copy.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "zavokit/zk_io.h"
#include "zavosignal/audio_alac.h"
#include "zavosignal/audio_caf.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_init.h"
#include "zavosignal/audio_metadata.h"

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int64_t kHour = int64_t(kRate) * 3600;
constexpr int64_t kTenMinutes = int64_t(kRate) * 600;

std::string tempPath(const std::string& name) {
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/zavo-caf-bench-" + std::to_string(getpid()) + "-" + name;
}

std::vector<std::string>& madeFiles() {
    static auto* v = new std::vector<std::string>;
    return *v;
}

void remember(const std::string& path) {
    if (madeFiles().empty()) std::atexit([] {
            for (const std::string& p : madeFiles())
                std::remove(p.c_str());
        });
    madeFiles().push_back(path);
}

// Music-like content: a few tones, so that the lossless coders work as they would on music.
std::vector<float> block(int64_t frames, int64_t first) {
    std::vector<float> v(size_t(frames) * kChannels);
    for (int64_t i = 0; i < frames; ++i) {
        const double t = double(first + i) / kRate;
        const float x = float(0.3 * __builtin_sin(6.283 * 220 * t) + 0.2 * __builtin_sin(6.283 * 331 * t) +
                              0.1 * __builtin_sin(6.283 * 1234 * t));
        v[size_t(i) * 2] = x, v[size_t(i) * 2 + 1] = 0.8f * x;
    }
    return v;
}

bool writeOurs(const std::string& path, const char* tag, int64_t frames) {
    _audio_format f{};
    AUDIO_FormatEx(&f, kRate, kChannels, 16);
    f.coderTag = 1;
    _AUDIOFILE* w = AUDIO_CreateFileEx(path.c_str(), tag, &f, 0, nullptr);
    if (!w) return false;
    static const std::vector<float> piece = block(kRate, 0);
    for (int64_t done = 0; done < frames; done += kRate)
        AUDIO_WriteIEEEFloat(w, piece.data(), std::min<int64_t>(kRate, frames - done));
    return AUDIO_CloseFile(w) != 0;
}

// Files made once per run: "lpcm" by libsndfile, "alac" and "ima4" by us.
const std::string& file(const std::string& kind) {
    static std::map<std::string, std::string> made;
    auto it = made.find(kind);
    if (it != made.end()) return it->second;
    AUDIO_Initialize();
    const std::string path = tempPath(kind + ".caf");
    remember(path);
    if (kind == "lpcm") {
        SF_INFO info{};
        info.samplerate = kRate, info.channels = kChannels, info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!f) std::abort();
        const std::vector<float> piece = block(kRate, 0);
        for (int64_t done = 0; done < kHour; done += kRate)
            sf_writef_float(f, piece.data(), kRate);
        sf_close(f);
    } else if (!writeOurs(path, kind == "alac" ? "CAFALAC[numsamples=28800000,metadata_size=1000]" : "CAFIMA4",
                          kTenMinutes)) {
        std::abort();
    }
    return made[kind] = path;
}

void readOurs(benchmark::State& state, const std::string& kind, int64_t frames) {
    const std::string& name = file(kind);
    std::vector<float> buffer(size_t(8192) * kChannels);
    for (auto _ : state) {
        _AUDIOFILE* f = AUDIO_LoadFileEx(name.c_str(), "AUTO", nullptr);
        if (!f) std::abort();
        int64_t total = 0;
        for (int64_t n; (n = AUDIO_ReadIEEEFloat(f, buffer.data(), 8192)) > 0;)
            total += n;
        AUDIO_CloseFile(f);
        if (total != frames) std::abort();
    }
}

void readFfmpeg(benchmark::State& state, const std::string& kind) {
    const std::string command = "ffmpeg -v error -i '" + file(kind) + "' -f f32le -y /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg cannot read this file");
            return;
        }
}

void BM_ReadLpcm(benchmark::State& s) {
    readOurs(s, "lpcm", kHour);
}
void BM_PeerSndfileReadLpcm(benchmark::State& s) {
    const std::string& name = file("lpcm");
    std::vector<float> buffer(size_t(8192) * kChannels);
    for (auto _ : s) {
        SF_INFO info{};
        SNDFILE* f = sf_open(name.c_str(), SFM_READ, &info);
        if (!f) std::abort();
        int64_t total = 0;
        while (sf_count_t n = sf_readf_float(f, buffer.data(), 8192))
            total += n;
        sf_close(f);
        benchmark::DoNotOptimize(total);
    }
}

void BM_WriteLpcm(benchmark::State& s) {
    AUDIO_Initialize();
    const std::string out = tempPath("out.caf");
    remember(out);
    for (auto _ : s)
        if (!writeOurs(out, "CAFPCM[dither=no]", kHour)) std::abort();
}
void BM_PeerSndfileWriteLpcm(benchmark::State& s) {
    const std::string out = tempPath("peer.caf");
    remember(out);
    const std::vector<float> piece = block(kRate, 0);
    for (auto _ : s) {
        SF_INFO info{};
        info.samplerate = kRate, info.channels = kChannels, info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(out.c_str(), SFM_WRITE, &info);
        if (!f) std::abort();
        for (int64_t done = 0; done < kHour; done += kRate)
            sf_writef_float(f, piece.data(), kRate);
        sf_close(f);
    }
}

void BM_ReadAlac(benchmark::State& s) {
    readOurs(s, "alac", kTenMinutes);
}
void BM_PeerFfmpegReadAlac(benchmark::State& s) {
    readFfmpeg(s, "alac");
}
// The glue alone: every packet of the same file decoded from memory.
void BM_PeerGlueDecodeAlac(benchmark::State& s) {
    _HFile* in = ZKIO_Open(file("alac").c_str(), "r");
    if (!in || !AUDIOCAF_CheckFileHeader(in)) std::abort();
    std::vector<uint8_t> cookie, data;
    _AUDIOCAFPACKETTABLE* pakt = nullptr;
    _AUDIOCAFCHUNK c{};
    while (AUDIOCAF_ReadChunkHeader(in, &c)) {
        if (c.type == AUDIOCAF_ID("kuki")) {
            cookie.resize(size_t(c.size));
            ZKIO_ReadData(in, cookie.data(), c.size);
        } else if (c.type == AUDIOCAF_ID("pakt")) {
            pakt = AUDIOCAF_ReadPacketTable(in, c.size);
        } else if (c.type == AUDIOCAF_ID("data")) {
            data.resize(size_t(c.size));
            ZKIO_ReadData(in, data.data(), c.size);
        } else {
            ZKIO_Seek(in, c.size, 1);
        }
    }
    ZKIO_CloseFile(in);
    if (!pakt || cookie.empty() || data.size() < 4) std::abort();
    std::vector<float> out(size_t(4096) * kChannels);
    for (auto _ : s) {
        _ALACDECODER* d = ALACDecoderNew();
        _audio_format f{};
        if (!ALACDecoderInit(d, cookie.data(), uint32_t(cookie.size()), &f)) std::abort();
        size_t at = 4;
        for (int64_t i = 0; i < pakt->numPackets; ++i) {
            ALACDecoderDecode(d, data.data() + at, uint32_t(pakt->entries[i]), out.data(), 4096, kChannels);
            at += size_t(pakt->entries[i]);
        }
        ALACDecoderDelete(d);
    }
    AUDIOCAF_FreePacketTable(pakt);
}

void BM_WriteAlac(benchmark::State& s) {
    AUDIO_Initialize();
    const std::string out = tempPath("out-alac.caf");
    remember(out);
    for (auto _ : s)
        if (!writeOurs(out, "CAFALAC[numsamples=28800000]", kTenMinutes)) std::abort();
}
void BM_PeerGlueEncodeAlac(benchmark::State& s) {
    const std::vector<float> piece = block(4096 * 12, 0);
    std::vector<uint8_t> packet(size_t(ALACEncoderMaxPacketSize(16, kChannels)));
    for (auto _ : s) {
        _ALACENCODER* e = ALACEncoderNew();
        _audio_format f{};
        AUDIO_FormatEx(&f, kRate, kChannels, 16);
        if (!ALACEncoderInit(e, &f)) std::abort();
        for (int64_t done = 0; done < kTenMinutes; done += 4096)
            ALACEncoderEncode(e, piece.data() + size_t(done % (4096 * 12)) * kChannels, packet.data(),
                              int(packet.size()));
        ALACEncoderDelete(e);
    }
}

void BM_ReadIma4(benchmark::State& s) {
    readOurs(s, "ima4", kTenMinutes);
}
void BM_PeerFfmpegReadIma4(benchmark::State& s) {
    readFfmpeg(s, "ima4");
}

// Tags into the room of a file of any length: the time does not grow with the audio.
void BM_TagsIntoRoom(benchmark::State& s) {
    AUDIO_Initialize();
    const std::string& name = file("alac");
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetMetaData(m, "libmirva.metafield.title", "A title");
    AUDIOMETADATA_SetMetaData(m, "libmirva.metafield.artist", "An artist");
    for (auto _ : s)
        if (!CAFMetaFilter.writeToPath(m, name.c_str())) std::abort();
    AUDIOMETADATA_Destroy(m);
}

void BM_UpdateFile(benchmark::State& s) {
    AUDIO_Initialize();
    const std::string out = tempPath("update.caf");
    remember(out);
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetMetaData(m, "libmirva.metafield.title", "A title");
    for (auto _ : s)
        if (!CAFMetaFilter.updateFile(m, file("lpcm").c_str(), out.c_str())) std::abort();
    AUDIOMETADATA_Destroy(m);
}
void BM_PeerPlainCopy(benchmark::State& s) {
    const std::string out = tempPath("copy.caf");
    remember(out);
    for (auto _ : s) {
        _HFile* in = ZKIO_Open(file("lpcm").c_str(), "r");
        _HFile* o = ZKIO_Open(out.c_str(), "w");
        if (!in || !o) std::abort();
        ZKIO_CopyDataFromHFileEx(o, in, ZKIO_FileSize(in));
        ZKIO_CloseFile(in);
        ZKIO_CloseFile(o);
    }
}

#define RUN(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()
RUN(BM_ReadLpcm);
RUN(BM_PeerSndfileReadLpcm);
RUN(BM_WriteLpcm);
RUN(BM_PeerSndfileWriteLpcm);
RUN(BM_ReadAlac);
RUN(BM_PeerGlueDecodeAlac);
RUN(BM_PeerFfmpegReadAlac);
RUN(BM_WriteAlac);
RUN(BM_PeerGlueEncodeAlac);
RUN(BM_ReadIma4);
RUN(BM_PeerFfmpegReadIma4);
RUN(BM_UpdateFile);
RUN(BM_PeerPlainCopy);
BENCHMARK(BM_TagsIntoRoom)->Unit(benchmark::kMicrosecond)->Iterations(50)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
