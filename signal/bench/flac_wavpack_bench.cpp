// The FLAC and WavPack filters beside libFLAC and libwavpack alone, in the same run, on two
// minutes of stereo 44.1 kHz: decoding (to floats, like the filters), level-5 FLAC encoding with
// verify, lossless float WavPack encoding; the flac and wvunpack programs for reference; opening a
// one-hour FLAC at 59:00 and reading a second, with and without a seek table; and tag updates.
#include <benchmark/benchmark.h>

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>
#include <wavpack/wavpack.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_flac.h"
#include "zavosignal/audio_metadata.h"

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kSeconds = 120;
constexpr int64_t kFrames = int64_t(kRate) * kSeconds;

const std::string& folder() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/zavo_flacbench_XXXXXX";
        const char* d = mkdtemp(tmpl);
        if (!d) std::abort();
        return std::string(d);
    }();
    return dir;
}

std::string file(const char* name) {
    return folder() + "/" + name;
}

void sh(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::abort();
    }
}

// Music-like material: tones with a little noise, so the coders do real work.
const std::vector<float>& source() {
    static const std::vector<float> v = [] {
        std::vector<float> s(size_t(kFrames) * kChannels);
        uint32_t x = 1;
        for (int64_t i = 0; i < kFrames; ++i)
            for (int c = 0; c < kChannels; ++c) {
                x = x * 1664525u + 1013904223u;
                const double t = double(i) / kRate;
                const double y = 0.3 * std::sin(2 * M_PI * (220 + 110 * c) * t) + 0.2 * std::sin(2 * M_PI * 1370 * t) +
                                 0.02 * (double(x >> 9) / 8388608.0 - 0.5);
                s[size_t(i) * kChannels + c] = float(std::round(y * 32767) / 32768);
            }
        return s;
    }();
    return v;
}

const std::vector<FLAC__int32>& ints() {
    static const std::vector<FLAC__int32> v = [] {
        std::vector<FLAC__int32> out(source().size());
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = FLAC__int32(std::lrint(source()[i] * 32768.0f));
        return out;
    }();
    return v;
}

void prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    FILE* f = std::fopen(file("src.raw").c_str(), "wb");
    std::vector<int16_t> pcm(ints().begin(), ints().end());
    std::fwrite(pcm.data(), 2, pcm.size(), f);
    std::fclose(f);
    std::vector<float> fl = source();
    f = std::fopen(file("src.f32").c_str(), "wb");
    std::fwrite(fl.data(), 4, fl.size(), f);
    std::fclose(f);
    sh("flac -s -f -5 --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100 " +
       file("src.raw") + " -o " + file("src.flac"));
    sh("wavpack -q -y --raw-pcm=44100,32f,2 " + file("src.f32") + " -o " + file("src.wv"));
    // One hour, with flac's seek table and without one.
    sh("sox -n -r 44100 -c 2 -b 16 " + file("hour.wav") + " synth 3600 sine 440 sine 660 gain -6");
    sh("flac -s -f -5 " + file("hour.wav") + " -o " + file("hour_table.flac"));
    sh("flac -s -f -5 --no-seektable " + file("hour.wav") + " -o " + file("hour_plain.flac"));
    std::remove(file("hour.wav").c_str());
}

int64_t readAll(const std::string& name, const char* format) {
    _AUDIOFILE* a = AUDIO_LoadFileEx(name.c_str(), format, nullptr);
    if (!a) std::abort();
    std::vector<float> buf(8192 * kChannels);
    int64_t total = 0;
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(a, buf.data(), 8192)) > 0;)
        total += n;
    AUDIO_CloseFile(a);
    return total;
}

// ---- FLAC decoding ----

void BM_FlacDecodeFilter(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll(file("src.flac"), "FLAC[io-readahead=0]"));
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FlacDecodeFilter)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

struct PeerDecode {
    std::vector<float> out;
    int64_t frames = 0;
};

FLAC__StreamDecoderWriteStatus peerWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const buffer[], void* data) {
    auto* p = static_cast<PeerDecode*>(data);
    const unsigned n = frame->header.blocksize, ch = frame->header.channels;
    p->out.resize(size_t(n) * ch);
    const float scale = 1.0f / 32768.0f;
    for (unsigned i = 0; i < n; ++i)
        for (unsigned c = 0; c < ch; ++c)
            p->out[i * ch + c] = float(buffer[c][i]) * scale;
    p->frames += n;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
void peerError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {
}

void BM_FlacDecodeLibFLAC(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        PeerDecode p;
        FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
        FLAC__stream_decoder_init_file(d, file("src.flac").c_str(), peerWrite, nullptr, peerError, &p);
        FLAC__stream_decoder_process_until_end_of_stream(d);
        FLAC__stream_decoder_delete(d);
        benchmark::DoNotOptimize(p.frames);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FlacDecodeLibFLAC)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_FlacDecodeTool(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        sh("flac -s -d -c " + file("src.flac") + " > /dev/null");
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FlacDecodeTool)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- FLAC encoding, level 5 with verify ----

void writeAll(const std::string& name, const char* format) {
    _audio_format f{};
    AUDIO_FormatEx(&f, kRate, kChannels, 16);
    f.coderTag = 1;
    _AUDIOFILE* a = AUDIO_CreateFileEx(name.c_str(), format, &f, 0, nullptr);
    if (!a) std::abort();
    AUDIO_WriteIEEEFloat(a, source().data(), kFrames);
    AUDIO_CloseFile(a);
}

void BM_FlacEncodeFilter(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        writeAll(file("ours.flac"), "FLAC[dither=no]");
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FlacEncodeFilter)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_FlacEncodeLibFLAC(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
        FLAC__stream_encoder_set_verify(e, true);
        FLAC__stream_encoder_set_compression_level(e, 5);
        FLAC__stream_encoder_set_channels(e, kChannels);
        FLAC__stream_encoder_set_bits_per_sample(e, 16);
        FLAC__stream_encoder_set_sample_rate(e, kRate);
        FLAC__stream_encoder_init_file(e, file("peer.flac").c_str(), nullptr, nullptr);
        for (int64_t at = 0; at < kFrames; at += 4096) {
            const unsigned n = unsigned(std::min<int64_t>(4096, kFrames - at));
            FLAC__stream_encoder_process_interleaved(e, ints().data() + at * kChannels, n);
        }
        FLAC__stream_encoder_finish(e);
        FLAC__stream_encoder_delete(e);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FlacEncodeLibFLAC)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_FlacEncodeTool(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        sh("flac -s -f -5 -V --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 "
           "--sample-rate=44100 " +
           file("src.raw") + " -o " + file("tool.flac"));
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_FlacEncodeTool)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- Opening a one-hour file at 59:00 and reading one second ----

void seekOneHour(benchmark::State& state, const char* name) {
    prepare();
    for (auto _ : state) {
        _AUDIOFILE* a =
            AUDIO_LoadFileEx(file(name).c_str(), "FLAC[io-readahead=0,audio-start-seconds-offset=3540]", nullptr);
        if (!a) std::abort();
        std::vector<float> buf(size_t(kRate) * kChannels);
        benchmark::DoNotOptimize(AUDIO_ReadIEEEFloat(a, buf.data(), kRate));
        AUDIO_CloseFile(a);
    }
}
void BM_FlacSeekWithTable(benchmark::State& state) {
    seekOneHour(state, "hour_table.flac");
}
void BM_FlacSeekWithoutTable(benchmark::State& state) {
    seekOneHour(state, "hour_plain.flac");
}
BENCHMARK(BM_FlacSeekWithTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlacSeekWithoutTable)->Unit(benchmark::kMillisecond);

// ---- Tag updates ----

void copyFile(const std::string& from, const std::string& to) {
    _HFile* in = ZKIO_Open(from.c_str(), "r");
    _HFile* out = ZKIO_Open(to.c_str(), "w");
    if (!in || !out) std::abort();
    ZKIO_CopyHFileToHFileEx(in, out, 0, ZKIO_FileSize(in));
    ZKIO_CloseFile(in);
    ZKIO_CloseFile(out);
}

void BM_FlacTagUpdateInPadding(benchmark::State& state) {
    prepare();
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "A title that fits in the padding");
    copyFile(file("src.flac"), file("tags.flac"));
    for (auto _ : state)
        if (AUDIOFLACMETA_UpdateFile(m, file("tags.flac").c_str(), file("unused.flac").c_str()) != 2) std::abort();
    AUDIOMETADATA_Destroy(m);
}
BENCHMARK(BM_FlacTagUpdateInPadding)->Unit(benchmark::kMillisecond);

void BM_FlacTagRewrite(benchmark::State& state) {
    prepare();
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    std::vector<uint8_t> art(64000, 7);
    std::memcpy(art.data(), "\x89PNG\r\n\x1a\n", 8);
    AUDIOMETADATA_SetArtwork(m, art.data(), int64_t(art.size()), AUDIOMETADATA_ARTWORK_PNG);
    for (auto _ : state)
        if (AUDIOFLACMETA_UpdateFile(m, file("src.flac").c_str(), file("rewritten.flac").c_str()) != 1) std::abort();
    AUDIOMETADATA_Destroy(m);
}
BENCHMARK(BM_FlacTagRewrite)->Unit(benchmark::kMillisecond);

void BM_FlacFileCopy(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        copyFile(file("src.flac"), file("copied.flac"));
}
BENCHMARK(BM_FlacFileCopy)->Unit(benchmark::kMillisecond);

// ---- WavPack ----

void BM_WavpackDecodeFilter(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll(file("src.wv"), "WVPACK[io-readahead=0]"));
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_WavpackDecodeFilter)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_WavpackDecodeLibwavpack(benchmark::State& state) {
    prepare();
    std::vector<int32_t> buf(65536 * kChannels);
    for (auto _ : state) {
        char error[128];
        WavpackContext* c = WavpackOpenFileInput(file("src.wv").c_str(), error, OPEN_NORMALIZE, 0);
        if (!c) std::abort();
        int64_t total = 0;
        for (uint32_t n; (n = WavpackUnpackSamples(c, buf.data(), 65536)) > 0;)
            total += n;
        WavpackCloseFile(c);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_WavpackDecodeLibwavpack)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_WavpackDecodeTool(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        sh("wvunpack -q -y " + file("src.wv") + " -o - > /dev/null");
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_WavpackDecodeTool)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WavpackEncodeFilter(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        writeAll(file("ours.wv"), "WVPACK");
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_WavpackEncodeFilter)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int peerBlock(void* id, void* data, int32_t count) {
    return std::fwrite(data, 1, size_t(count), static_cast<FILE*>(id)) == size_t(count);
}

void BM_WavpackEncodeLibwavpack(benchmark::State& state) {
    prepare();
    std::vector<int32_t> staging(65536 * kChannels);
    for (auto _ : state) {
        FILE* f = std::fopen(file("peer.wv").c_str(), "wb");
        WavpackContext* c = WavpackOpenFileOutput(peerBlock, f, nullptr);
        WavpackConfig config{};
        config.bits_per_sample = 32;
        config.bytes_per_sample = 4;
        config.float_norm_exp = 127;
        config.num_channels = kChannels;
        config.sample_rate = kRate;
        config.channel_mask = 3;
        WavpackSetConfiguration64(c, &config, kFrames, nullptr);
        WavpackPackInit(c);
        for (int64_t at = 0; at < kFrames; at += 65536) {
            const uint32_t n = uint32_t(std::min<int64_t>(65536, kFrames - at));
            std::memcpy(staging.data(), source().data() + at * kChannels, size_t(n) * kChannels * 4);
            WavpackPackSamples(c, staging.data(), n);
        }
        WavpackFlushSamples(c);
        WavpackCloseFile(c);
        std::fclose(f);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_WavpackEncodeLibwavpack)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
