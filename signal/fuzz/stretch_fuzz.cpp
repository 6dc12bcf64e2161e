// Fuzzed parameter texts and random put/receive/flush/reconfigure sequences on both time stretch
// engines (AUDIOSTRETCH with either back end, AUDIOSIGNALSMITH). Layout of an input: a first byte
// choosing the shape (rate, channels), the creation text up to a '|', then operations, each a byte
// of kind and a byte of size; a reconfiguration takes the text up to the next '|'.
#include "zavosignal/audio_stretch.h"

#include "zavokit/zk_debug.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Failures are expected here; keep their log lines out of the fuzzer's output.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger([](void*, int, const char*) {}, nullptr));
    return 0;
}

namespace {

constexpr int kRates[] = {8000, 22050, 44100, 48000, 96000, 192000, 192001, 0, -1, 11025};
constexpr int kChannels[] = {1, 2, 3, 4, 5, 8, 0, 33, 129, 128};
// Bounds the work of one input: the stretch layer is not fast.
constexpr int64_t kMaxPutFrames = 24000;

struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    std::string text() {
        std::string t;
        while (at < size && data[at] != '|' && t.size() < 512)
            t.push_back(char(data[at++]));
        if (at < size && data[at] == '|') ++at;
        return t;
    }
};

template <class Ops> void drive(Reader r, const _AUDIOFORMAT& format, const std::string& params, Ops ops) {
    auto* e = ops.create(&format, params.c_str());
    if (!e) return;
    const int channels = format.numChannels;
    std::vector<float> in(size_t(4096 * channels)), out(size_t(4096 * channels));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(std::sin(double(i) * 0.031 * (1 + i % 3)) * 0.5);
    int64_t put = 0;
    for (int step = 0; step < 64 && !r.done(); ++step) {
        const uint8_t kind = r.byte();
        const int n = int(r.byte()) * 16 - 8; // -8 .. 4072, some of them negative
        switch (kind % 7) {
        case 0:
        case 1:
            if (put + std::max(n, 0) > kMaxPutFrames) break;
            put += std::max(ops.put(e, kind & 0x80 ? nullptr : in.data(), n), 0);
            break;
        case 2:
        case 3: {
            const int got = ops.receive(e, kind & 0x80 ? nullptr : out.data(), std::min(n, 4096));
            if (got < 0 || got > std::max(n, 0)) __builtin_trap();
            break;
        }
        case 4:
            ops.flush(e);
            // What a flush leaves must come out in bounded time.
            for (int i = 0; i < 100000 && ops.receive(e, out.data(), 4096) > 0; ++i) {
            }
            break;
        case 5:
            ops.reconfigure(e, r.text().c_str());
            break;
        default: {
            const double ratio = ops.ratio(e);
            if (!std::isfinite(ratio) || ratio < 1.0 / 64 - 1e-12 || ratio > 64 + 1e-9) __builtin_trap();
            ops.ready(e);
            break;
        }
        }
    }
    ops.destroy(e);
}

struct StretchOps {
    _AUDIOSTRETCH* create(const _AUDIOFORMAT* f, const char* p) { return AUDIOSTRETCH_Create(f, "%s", p); }
    int put(_AUDIOSTRETCH* e, const float* s, int n) { return AUDIOSTRETCH_PutSamples(e, s, n); }
    int receive(_AUDIOSTRETCH* e, float* s, int n) { return AUDIOSTRETCH_ReceiveSamples(e, s, n); }
    int flush(_AUDIOSTRETCH* e) { return AUDIOSTRETCH_Flush(e); }
    int reconfigure(_AUDIOSTRETCH* e, const char* p) { return AUDIOSTRETCH_Reconfigure(e, p); }
    double ratio(_AUDIOSTRETCH* e) { return AUDIOSTRETCH_DurationChange(e); }
    int ready(_AUDIOSTRETCH* e) { return AUDIOSTRETCH_NumSamplesReady(e) + AUDIOSTRETCH_NumUnprocessedSamples(e); }
    void destroy(_AUDIOSTRETCH* e) { AUDIOSTRETCH_Destroy(&e); }
};

struct LayerOps {
    _AUDIOSIGNALSMITH* create(const _AUDIOFORMAT* f, const char* p) { return AUDIOSIGNALSMITH_Create(f, "%s", p); }
    int put(_AUDIOSIGNALSMITH* e, const float* s, int n) { return AUDIOSIGNALSMITH_PutSamples(e, s, n); }
    int receive(_AUDIOSIGNALSMITH* e, float* s, int n) { return AUDIOSIGNALSMITH_ReceiveSamples(e, s, n); }
    int flush(_AUDIOSIGNALSMITH* e) { return AUDIOSIGNALSMITH_Flush(e); }
    int reconfigure(_AUDIOSIGNALSMITH* e, const char* p) { return AUDIOSIGNALSMITH_Reconfigure(e, p); }
    double ratio(_AUDIOSIGNALSMITH* e) { return AUDIOSIGNALSMITH_DurationChange(e); }
    int ready(_AUDIOSIGNALSMITH* e) {
        return AUDIOSIGNALSMITH_NumSamplesReady(e) + AUDIOSIGNALSMITH_NumUnprocessedSamples(e);
    }
    void destroy(_AUDIOSIGNALSMITH* e) { AUDIOSIGNALSMITH_Destroy(&e); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    Reader r{data, size};
    const uint8_t shape = r.byte();
    _AUDIOFORMAT format{};
    format.sampleRate = kRates[shape % 10];
    format.numChannels = int16_t(kChannels[(shape / 10) % 10]);
    format.bitsPerSample = 16;
    const std::string params = r.text();
    if (!(shape & 0x80))
        drive(r, format, params, StretchOps{});
    else
        drive(r, format, params, LayerOps{});
    return 0;
}
