// Block codec throughput beside its peers in the same run: sox for IMA/MS ADPCM encoding, libsndfile
// for their decoding, libspandsp for G.722 and G.726, libgsm for GSM 06.10, ffmpeg for IMA4 decoding
// and for the trellis IMA encoder next to the look-ahead encoder. Items are frames. The tool peers
// are timed as whole processes (reading and writing their files on the same disk); ZAVO_BENCH_SECONDS
// sets the length of the IMA/MS material (default 600 s of stereo 44.1 kHz).
#include "zavosignal/audio_adpcm.h"
#include "zavosignal/audio_blockcodecs.h"
#include "zavosignal/audio_coder.h"

#include <benchmark/benchmark.h>
#include <gsm.h>
#include <sndfile.h>
#include <spandsp.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

int benchSeconds() {
    const char* s = std::getenv("ZAVO_BENCH_SECONDS");
    return s ? std::max(1, std::atoi(s)) : 600;
}

// Music-like test material: tones, a sweep and noise.
std::vector<int16_t> material(size_t frames, int channels, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<int16_t> v(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const double t = double(i) / 44100.0;
            const double x = 7000.0 * std::sin(2 * M_PI * (220.0 + 30.0 * c) * t) +
                             5000.0 * std::sin(2 * M_PI * (500.0 + 300.0 * std::sin(t)) * t) + 800.0 * noise(rng);
            v[i * size_t(channels) + size_t(c)] = int16_t(std::clamp(x, -32768.0, 32767.0));
        }
    return v;
}

std::vector<float> toFloat(const std::vector<int16_t>& w) {
    std::vector<float> f(w.size());
    for (size_t i = 0; i < w.size(); ++i)
        f[i] = float(w[i]) / 32768.0f;
    return f;
}

double snrDb(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    double s = 0, n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        s += double(a[i]) * a[i];
        n += double(a[i] - b[i]) * (a[i] - b[i]);
    }
    return n == 0 ? 200.0 : 10.0 * std::log10(s / n);
}

struct Scratch {
    fs::path dir = fs::temp_directory_path() / ("zavo-blockbench-" + std::to_string(::getpid()));
    Scratch() { fs::create_directories(dir); }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

void writePcmWav(const std::string& path, const std::vector<int16_t>& samples, int channels, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    sf_writef_short(f, samples.data(), sf_count_t(samples.size() / size_t(channels)));
    sf_close(f);
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The long stereo material and its sox-coded WAVs, made once.
struct LongMaterial {
    std::vector<int16_t> pcm;
    std::vector<float> floats;
    std::string wav, ima, ms;
    size_t frames = 0;
    LongMaterial() {
        frames = size_t(benchSeconds()) * 44100;
        pcm = material(frames, 2);
        floats = toFloat(pcm);
        wav = scratch().path("long.wav");
        ima = scratch().path("long-ima.wav");
        ms = scratch().path("long-ms.wav");
        writePcmWav(wav, pcm, 2, 44100);
        if (std::system(("sox -D " + wav + " -e ima-adpcm " + ima).c_str()) != 0 ||
            std::system(("sox -D " + wav + " -e ms-adpcm " + ms).c_str()) != 0)
            std::fprintf(stderr, "blockcodec_bench: sox is needed\n");
    }
};

LongMaterial& longMaterial() {
    static LongMaterial m;
    return m;
}

// Runs a command per iteration and reports its wall time.
void runTool(benchmark::State& state, const std::string& command, size_t frames) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system((command + " >/dev/null 2>&1").c_str());
        const auto stop = std::chrono::steady_clock::now();
        if (status != 0) state.SkipWithError(("failed: " + command).c_str());
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frames));
}

// Encodes the whole material block by block through a coder.
size_t encodeThrough(_AUDIOCODER* e, const std::vector<float>& in, std::vector<uint8_t>& out) {
    const int samples = AUDIOCODEC_GetMinSamplesPerFrame(e), bytes = AUDIOCODEC_GetMaxStreamBytes(e);
    out.resize(in.size() / size_t(samples) * size_t(bytes) + size_t(bytes));
    size_t written = 0;
    for (size_t at = 0; at + size_t(samples) <= in.size(); at += size_t(samples)) {
        int n = samples, b = bytes;
        AUDIOCODER_Encode(e, in.data() + at, &n, out.data() + written, &b, nullptr);
        written += size_t(b);
    }
    out.resize(written);
    return written;
}

size_t decodeThrough(_AUDIOCODER* d, const uint8_t* in, size_t size, std::vector<float>& out) {
    const int samples = AUDIOCODEC_GetMaxSamplesPerFrame(d), bytes = AUDIOCODEC_GetMinStreamBytes(d);
    out.resize(size / size_t(bytes) * size_t(samples));
    size_t produced = 0;
    for (size_t at = 0; at + size_t(bytes) <= size; at += size_t(bytes)) {
        int n = samples, b = bytes;
        AUDIODECOD_Decode(d, in + at, &b, out.data() + produced, &n, 0, false);
        produced += size_t(n);
    }
    return produced;
}

// ---- IMA and MS ADPCM: encoding beside sox, decoding beside libsndfile ---------------------------

void OursEncode(benchmark::State& state, const char* codec) {
    AUDIO_InitializeCodecs();
    LongMaterial& m = longMaterial();
    _audio_format f{};
    f.sampleRate = 44100;
    f.numChannels = 2;
    f.bitsPerSample = 16;
    std::vector<uint8_t> out;
    for (auto _ : state) {
        _AUDIOCODER* e = AUDIOCODER_Create(&f, "%s", codec);
        benchmark::DoNotOptimize(encodeThrough(e, m.floats, out));
        AUDIOCODER_Destroy(e);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(m.frames));
}

void SoxEncode(benchmark::State& state, const char* encoding) {
    LongMaterial& m = longMaterial();
    runTool(state, "sox -D " + m.wav + " -e " + encoding + " " + scratch().path("sox-out.wav"), m.frames);
}

// Decodes the sox-written WAV's data chunk (held in memory) with our block decoder.
struct WavData {
    std::vector<uint8_t> data;
    int blockAlign = 0;
};

WavData wavData(const std::string& path) {
    const std::vector<uint8_t> f = readFile(path);
    WavData w;
    size_t at = 12;
    while (at + 8 <= f.size()) {
        const size_t size = f[at + 4] | (f[at + 5] << 8) | (f[at + 6] << 16) | (size_t(f[at + 7]) << 24);
        if (std::memcmp(&f[at], "fmt ", 4) == 0) w.blockAlign = f[at + 20] | (f[at + 21] << 8);
        if (std::memcmp(&f[at], "data", 4) == 0)
            w.data.assign(f.begin() + long(at + 8), f.begin() + long(std::min(f.size(), at + 8 + size)));
        at += 8 + size + (size & 1);
    }
    return w;
}

void OursDecode(benchmark::State& state, bool ms) {
    LongMaterial& m = longMaterial();
    const WavData w = wavData(ms ? m.ms : m.ima);
    const int spb = ms ? int(ms_adpcm_samples_in(0, 2, size_t(w.blockAlign), 0))
                       : int(ImaSamplesIn(0, 2, uint16_t(w.blockAlign), 0));
    std::vector<int16_t> out(size_t(spb) * 2);
    size_t frames = 0;
    for (auto _ : state) {
        frames = 0;
        for (size_t at = 0; at + size_t(w.blockAlign) <= w.data.size(); at += size_t(w.blockAlign)) {
            if (ms)
                ms_adpcm_block_expand_i(2, 7, ms_adpcm_i_coef, w.data.data() + at, out.data(), unsigned(spb));
            else
                ImaBlockExpandI(2, w.data.data() + at, out.data(), spb);
            benchmark::DoNotOptimize(out.data());
            frames += size_t(spb);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frames));
}

// libsndfile reading the same file from memory through its virtual I/O.
struct MemoryFile {
    const std::vector<uint8_t>* bytes;
    sf_count_t at = 0;
};

sf_count_t vLength(void* u) {
    return sf_count_t(static_cast<MemoryFile*>(u)->bytes->size());
}
sf_count_t vSeek(sf_count_t offset, int whence, void* u) {
    auto* m = static_cast<MemoryFile*>(u);
    if (whence == SEEK_SET) m->at = offset;
    if (whence == SEEK_CUR) m->at += offset;
    if (whence == SEEK_END) m->at = sf_count_t(m->bytes->size()) + offset;
    return m->at;
}
sf_count_t vRead(void* ptr, sf_count_t count, void* u) {
    auto* m = static_cast<MemoryFile*>(u);
    const sf_count_t n = std::min(count, sf_count_t(m->bytes->size()) - m->at);
    if (n <= 0) return 0;
    std::memcpy(ptr, m->bytes->data() + m->at, size_t(n));
    m->at += n;
    return n;
}
sf_count_t vWrite(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t vTell(void* u) {
    return static_cast<MemoryFile*>(u)->at;
}

void SndfileDecode(benchmark::State& state, bool ms) {
    LongMaterial& m = longMaterial();
    const std::vector<uint8_t> file = readFile(ms ? m.ms : m.ima);
    std::vector<int16_t> out(4096 * 2);
    sf_count_t frames = 0;
    for (auto _ : state) {
        MemoryFile mf{&file};
        SF_VIRTUAL_IO io{vLength, vSeek, vRead, vWrite, vTell};
        SF_INFO info{};
        SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &mf);
        frames = 0;
        sf_count_t n;
        while ((n = sf_readf_short(f, out.data(), 4096)) > 0) {
            benchmark::DoNotOptimize(out.data());
            frames += n;
        }
        sf_close(f);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(frames));
}

BENCHMARK_CAPTURE(OursEncode, ImaAdpcm, "IMA-ADPCM")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(SoxEncode, ImaAdpcm, "ima-adpcm")->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK_CAPTURE(OursEncode, MsAdpcm, "MS-ADPCM")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(SoxEncode, MsAdpcm, "ms-adpcm")->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK_CAPTURE(OursDecode, ImaAdpcm, false)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(SndfileDecode, ImaAdpcm, false)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(OursDecode, MsAdpcm, true)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(SndfileDecode, MsAdpcm, true)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// ---- G.722, G.726 and GSM 06.10 through the coder interface beside their libraries alone ----------

constexpr size_t kSpeechFrames = 8000 * 60;

const std::vector<int16_t>& speech() {
    static const std::vector<int16_t> v = material(kSpeechFrames, 1, 5);
    return v;
}

void CoderEncode(benchmark::State& state, const char* codec, int rate) {
    AUDIO_InitializeCodecs();
    const std::vector<float> in = toFloat(speech());
    _audio_format f{};
    f.sampleRate = rate;
    f.numChannels = 1;
    f.bitsPerSample = 16;
    _AUDIOCODER* e = AUDIOCODER_Create(&f, "%s", codec);
    std::vector<uint8_t> out;
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeThrough(e, in, out));
    AUDIOCODER_Destroy(e);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void CoderDecode(benchmark::State& state, const char* codec, int rate) {
    AUDIO_InitializeCodecs();
    const std::vector<float> in = toFloat(speech());
    _audio_format f{};
    f.sampleRate = rate;
    f.numChannels = 1;
    f.bitsPerSample = 16;
    _AUDIOCODER* e = AUDIOCODER_Create(&f, "%s", codec);
    std::vector<uint8_t> coded;
    encodeThrough(e, in, coded);
    AUDIOCODER_Destroy(e);
    _AUDIOCODER* d = AUDIODECOD_Create(&f, "%s", codec);
    std::vector<float> out;
    size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = decodeThrough(d, coded.data(), coded.size(), out));
    AUDIODECOD_Destroy(d);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

// The library alone, on 16-bit samples in the same block sizes.
void SpandspG722(benchmark::State& state, bool encode) {
    const std::vector<int16_t>& in = speech();
    std::vector<uint8_t> coded(in.size() / 2);
    g722_encode_state_t* e = g722_encode_init(nullptr, 64000, 0);
    g722_encode(e, coded.data(), in.data(), int(in.size()));
    g722_encode_free(e);
    std::vector<int16_t> out(in.size());
    for (auto _ : state) {
        if (encode) {
            g722_encode_state_t* s = g722_encode_init(nullptr, 64000, 0);
            for (size_t at = 0; at + 240 <= in.size(); at += 240)
                g722_encode(s, coded.data() + at / 2, in.data() + at, 240);
            g722_encode_free(s);
        } else {
            g722_decode_state_t* s = g722_decode_init(nullptr, 64000, 0);
            for (size_t at = 0; at + 120 <= coded.size(); at += 120)
                g722_decode(s, out.data() + 2 * at, coded.data() + at, 120);
            g722_decode_free(s);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(coded.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void SpandspG726(benchmark::State& state, bool encode) {
    const std::vector<int16_t>& in = speech();
    std::vector<uint8_t> coded(in.size() / 2);
    g726_state_t* e = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    g726_encode(e, coded.data(), in.data(), int(in.size()));
    g726_free(e);
    std::vector<int16_t> out(in.size());
    for (auto _ : state) {
        g726_state_t* s = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
        if (encode)
            for (size_t at = 0; at + 120 <= in.size(); at += 120)
                g726_encode(s, coded.data() + at / 2, in.data() + at, 120);
        else
            for (size_t at = 0; at + 60 <= coded.size(); at += 60)
                g726_decode(s, out.data() + 2 * at, coded.data() + at, 60);
        g726_free(s);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(coded.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void LibGsm(benchmark::State& state, bool encode) {
    std::vector<int16_t> in = speech();
    std::vector<uint8_t> coded(in.size() / 160 * 33);
    gsm g = gsm_create();
    for (size_t at = 0, k = 0; at + 160 <= in.size(); at += 160, ++k)
        gsm_encode(g, in.data() + at, coded.data() + k * 33);
    gsm_destroy(g);
    std::vector<int16_t> out(in.size());
    for (auto _ : state) {
        gsm s = gsm_create();
        for (size_t at = 0, k = 0; at + 160 <= in.size(); at += 160, ++k)
            if (encode)
                gsm_encode(s, in.data() + at, coded.data() + k * 33);
            else
                gsm_decode(s, coded.data() + k * 33, out.data() + at);
        gsm_destroy(s);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(coded.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

BENCHMARK_CAPTURE(CoderEncode, G722, "G722", 16000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SpandspG722, Encode, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoderDecode, G722, "G722", 16000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SpandspG722, Decode, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoderEncode, G721, "G721", 8000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SpandspG726, Encode32k, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoderDecode, G721, "G721", 8000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SpandspG726, Decode32k, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoderEncode, Gsm610, "GSM610", 8000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibGsm, Encode, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CoderDecode, Gsm610, "GSM610", 8000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibGsm, Decode, false)->Unit(benchmark::kMillisecond);

// ---- IMA4 decoding beside ffmpeg ------------------------------------------------------------------

struct Ima4Material {
    std::vector<uint8_t> packets;
    std::string aifc;
    size_t frames = 0;
    Ima4Material() {
        LongMaterial& m = longMaterial();
        aifc = scratch().path("long.aifc");
        if (std::system(("ffmpeg -y -loglevel error -i " + m.wav + " -c:a adpcm_ima_qt " + aifc).c_str()) != 0)
            std::fprintf(stderr, "blockcodec_bench: ffmpeg is needed\n");
        AUDIO_InitializeCodecs();
        _audio_format f{};
        f.sampleRate = 44100;
        f.numChannels = 2;
        _AUDIOCODER* e = AUDIOCODER_Create(&f, "IMA4");
        encodeThrough(e, m.floats, packets);
        AUDIOCODER_Destroy(e);
        frames = packets.size() / 68 * 64;
    }
};

Ima4Material& ima4() {
    static Ima4Material m;
    return m;
}

void OursIma4Decode(benchmark::State& state) {
    Ima4Material& m = ima4();
    _audio_format f{};
    f.sampleRate = 44100;
    f.numChannels = 2;
    _AUDIOCODER* d = AUDIODECOD_Create(&f, "IMA4");
    std::vector<float> out;
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeThrough(d, m.packets.data(), m.packets.size(), out));
    AUDIODECOD_Destroy(d);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(m.frames));
}

void FfmpegIma4Decode(benchmark::State& state) {
    Ima4Material& m = ima4();
    runTool(state, "ffmpeg -i " + m.aifc + " -f s16le -y /dev/null", m.frames);
}

BENCHMARK(OursIma4Decode)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(FfmpegIma4Decode)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

// ---- Look-ahead encoder: real-time factor and SNR beside ffmpeg's trellis -------------------------

constexpr size_t kXqFrames = 44100 * 20;

void XqEncode(benchmark::State& state) {
    const int lookahead = int(state.range(0));
    const std::vector<int16_t> in = material(kXqFrames, 2, 9);
    const int blockSize = IMAXQ_AlignBlockSize(512, 2, 4, 0);
    const int spb = IMAXQ_BlockSizeToSamples(blockSize, 2, 4);
    std::vector<uint8_t> blocks(in.size());
    std::vector<int16_t> decoded;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        _IMAXQENCODER* e = IMAXQ_OpenEncoder(2, 44100, 4, lookahead, 1, 0.0);
        size_t written = 0;
        for (size_t f = 0; f + size_t(spb) <= kXqFrames; f += size_t(spb))
            written += size_t(IMAXQ_EncodeBlock(e, in.data() + 2 * f, spb, blocks.data() + written, blockSize));
        IMAXQ_CloseEncoder(e);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        blocks.resize(written);
    }
    std::vector<int16_t> block(size_t(spb) * 2);
    for (size_t at = 0; at + size_t(blockSize) <= blocks.size(); at += size_t(blockSize)) {
        adpcm_decode_block(block.data(), blocks.data() + at, size_t(blockSize), 2);
        decoded.insert(decoded.end(), block.begin(), block.end());
    }
    state.counters["snr_db"] = snrDb(in, decoded);
    state.counters["realtime_x"] = double(kXqFrames) / 44100.0 / seconds;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kXqFrames));
}

void FfmpegTrellis(benchmark::State& state) {
    const std::vector<int16_t> in = material(kXqFrames, 2, 9);
    const std::string wav = scratch().path("xq.wav"), out = scratch().path("trellis.wav"),
                      raw = scratch().path("trellis.raw");
    writePcmWav(wav, in, 2, 44100);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status =
            std::system(("ffmpeg -y -loglevel error -i " + wav + " -c:a adpcm_ima_wav -trellis 8 " + out).c_str());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != 0) state.SkipWithError("ffmpeg failed");
        state.SetIterationTime(seconds);
    }
    // The trellis output decoded by sox, the reference IMA decoder.
    if (std::system(("sox " + out + " -t s16 " + raw).c_str()) == 0) {
        const std::vector<uint8_t> bytes = readFile(raw);
        std::vector<int16_t> decoded(bytes.size() / 2);
        std::memcpy(decoded.data(), bytes.data(), decoded.size() * 2);
        state.counters["snr_db"] = snrDb(in, decoded);
    }
    state.counters["realtime_x"] = double(kXqFrames) / 44100.0 / seconds;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kXqFrames));
}

BENCHMARK(XqEncode)->Arg(0)->Arg(3)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FfmpegTrellis)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
