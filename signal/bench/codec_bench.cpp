// Sample codec throughput, with libsndfile converting the same buffers in the same run as the peer.
// Items are samples; every case runs on one thread.
#include "zavosignal/audio_coder.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kSamples = 1 << 16;

std::vector<float> signal() {
    std::vector<float> v(kSamples);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> d(-0.9f, 0.9f);
    for (float& x : v)
        x = d(random);
    return v;
}

std::vector<uint8_t> coded(const char* codec, const std::vector<float>& samples) {
    _AUDIOCODER* e = AUDIOCODER_Create(nullptr, "%s", codec);
    std::vector<uint8_t> bytes(samples.size() * 8);
    int n = int(samples.size()), size = int(bytes.size());
    AUDIOCODER_Encode(e, samples.data(), &n, bytes.data(), &size, nullptr);
    AUDIOCODER_Destroy(e);
    bytes.resize(size_t(size));
    return bytes;
}

void Decode(benchmark::State& state, const char* codec) {
    AUDIO_InitializeCodecs();
    const std::vector<uint8_t> bytes = coded(codec, signal());
    std::vector<float> out(kSamples);
    _AUDIOCODER* d = AUDIODECOD_Create(nullptr, "%s", codec);
    for (auto _ : state) {
        // Big-endian decoders take bounded steps: loop as a reader does.
        int offset = 0, produced = 0;
        while (offset < int(bytes.size())) {
            int used = int(bytes.size()) - offset, n = kSamples - produced;
            AUDIODECOD_Decode(d, bytes.data() + offset, &used, out.data() + produced, &n, 0, false);
            offset += used;
            produced += n;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    AUDIODECOD_Destroy(d);
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void Encode(benchmark::State& state, const char* codec) {
    AUDIO_InitializeCodecs();
    const std::vector<float> in = signal();
    std::vector<uint8_t> out(kSamples * 8);
    _AUDIOCODER* e = AUDIOCODER_Create(nullptr, "%s", codec);
    for (auto _ : state) {
        int n = kSamples, size = int(out.size());
        AUDIOCODER_Encode(e, in.data(), &n, out.data(), &size, nullptr);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    AUDIOCODER_Destroy(e);
    state.SetItemsProcessed(state.iterations() * kSamples);
}

BENCHMARK_CAPTURE(Decode, PCM16_le, "PCM16");
BENCHMARK_CAPTURE(Decode, PCM16_be, "PCM16[bigendian=1]");
BENCHMARK_CAPTURE(Decode, PCM24_le, "PCM24");
BENCHMARK_CAPTURE(Decode, PCM24_be, "PCM24[bigendian=1]");
BENCHMARK_CAPTURE(Decode, ALAW, "ALAW");
BENCHMARK_CAPTURE(Decode, ULAW, "ULAW");
BENCHMARK_CAPTURE(Encode, PCM16_le, "PCM16[dither=no]");
BENCHMARK_CAPTURE(Encode, PCM16_be, "PCM16[dither=no,bigendian=1]");
BENCHMARK_CAPTURE(Encode, PCM24_le, "PCM24[dither=no]");
BENCHMARK_CAPTURE(Encode, PCM24_be, "PCM24[dither=no,bigendian=1]");
BENCHMARK_CAPTURE(Encode, ALAW, "ALAW");
BENCHMARK_CAPTURE(Encode, ULAW, "ULAW");
// With the default (rectangular) dither, for reference.
BENCHMARK_CAPTURE(Encode, PCM16_le_dithered, "PCM16");
BENCHMARK_CAPTURE(Encode, PCM24_le_dithered, "PCM24");

// libsndfile over a headerless file in memory.
struct Memory {
    std::vector<uint8_t> data;
    sf_count_t position = 0;
};

sf_count_t length(void* user) {
    return sf_count_t(static_cast<Memory*>(user)->data.size());
}
sf_count_t seek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<Memory*>(user);
    const sf_count_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? m->position
                                                 : sf_count_t(m->data.size());
    m->position = std::clamp<sf_count_t>(base + offset, 0, sf_count_t(m->data.size()));
    return m->position;
}
sf_count_t read(void* buffer, sf_count_t count, void* user) {
    auto* m = static_cast<Memory*>(user);
    const sf_count_t n = std::min(count, sf_count_t(m->data.size()) - m->position);
    std::memcpy(buffer, m->data.data() + m->position, size_t(n));
    m->position += n;
    return n;
}
sf_count_t write(const void* buffer, sf_count_t count, void* user) {
    auto* m = static_cast<Memory*>(user);
    if (m->position + count > sf_count_t(m->data.size())) m->data.resize(size_t(m->position + count));
    std::memcpy(m->data.data() + m->position, buffer, size_t(count));
    m->position += count;
    return count;
}
sf_count_t tell(void* user) {
    return static_cast<Memory*>(user)->position;
}
SF_VIRTUAL_IO kMemoryIO = {length, seek, read, write, tell};

SNDFILE* openRaw(Memory& memory, int mode, int format) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_RAW | format;
    return sf_open_virtual(&kMemoryIO, mode, &info, &memory);
}

void SndfileRead(benchmark::State& state, const char* codec, int format) {
    AUDIO_InitializeCodecs();
    Memory memory{coded(codec, signal())};
    std::vector<float> out(kSamples);
    SNDFILE* file = openRaw(memory, SFM_READ, format);
    if (!file) {
        state.SkipWithError("libsndfile cannot open the buffer");
        return;
    }
    for (auto _ : state) {
        sf_seek(file, 0, SEEK_SET);
        benchmark::DoNotOptimize(sf_read_float(file, out.data(), kSamples));
        benchmark::ClobberMemory();
    }
    sf_close(file);
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void SndfileWrite(benchmark::State& state, int format) {
    const std::vector<float> in = signal();
    Memory memory;
    memory.data.reserve(kSamples * 4);
    SNDFILE* file = openRaw(memory, SFM_WRITE, format);
    if (!file) {
        state.SkipWithError("libsndfile cannot open the buffer");
        return;
    }
    for (auto _ : state) {
        sf_seek(file, 0, SEEK_SET);
        benchmark::DoNotOptimize(sf_write_float(file, in.data(), kSamples));
        benchmark::ClobberMemory();
    }
    sf_close(file);
    state.SetItemsProcessed(state.iterations() * kSamples);
}

BENCHMARK_CAPTURE(SndfileRead, PCM16_le, "PCM16", SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE);
BENCHMARK_CAPTURE(SndfileRead, PCM16_be, "PCM16[bigendian=1]", SF_FORMAT_PCM_16 | SF_ENDIAN_BIG);
BENCHMARK_CAPTURE(SndfileRead, PCM24_le, "PCM24", SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE);
BENCHMARK_CAPTURE(SndfileRead, PCM24_be, "PCM24[bigendian=1]", SF_FORMAT_PCM_24 | SF_ENDIAN_BIG);
BENCHMARK_CAPTURE(SndfileRead, ALAW, "ALAW", SF_FORMAT_ALAW);
BENCHMARK_CAPTURE(SndfileRead, ULAW, "ULAW", SF_FORMAT_ULAW);
BENCHMARK_CAPTURE(SndfileWrite, PCM16_le, SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE);
BENCHMARK_CAPTURE(SndfileWrite, PCM16_be, SF_FORMAT_PCM_16 | SF_ENDIAN_BIG);
BENCHMARK_CAPTURE(SndfileWrite, PCM24_le, SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE);
BENCHMARK_CAPTURE(SndfileWrite, PCM24_be, SF_FORMAT_PCM_24 | SF_ENDIAN_BIG);
BENCHMARK_CAPTURE(SndfileWrite, ALAW, SF_FORMAT_ALAW);
BENCHMARK_CAPTURE(SndfileWrite, ULAW, SF_FORMAT_ULAW);

} // namespace

BENCHMARK_MAIN();
