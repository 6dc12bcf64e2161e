// "GAINENVELOPE": a piecewise-linear gain per channel over the length of the signal.
#include "effects/fx_common.h"

#include "zavokit/zk_debug.h"

#include <cmath>
#include <type_traits>

using namespace zavo::signal::fx;

namespace {

constexpr int kChannels = AUDIO_MAX_CHANNELS;

struct Envelope {
    _ZKMEMDESCR* memory;
    _AUDIOFORMAT format;
    int count[kChannels];
    int64_t* position[kChannels]; // frame numbers
    double* gain[kChannels];
    int segment[kChannels]; // the point the current frame runs towards
    int64_t frame;          // number of the next frame over the whole run
};
static_assert(std::is_trivially_destructible_v<Envelope>);

const char* const kWho = "(AUDIOFXgainenvelope)_fxCreate";

int64_t toFrame(double instant, int64_t length) {
    const double p = std::trunc(instant * double(length) / 100.0);
    if (!(p == p)) return 0;
    return int64_t(std::clamp(p, -9.0e18, 9.0e18));
}

void* envelopeCreate(const _AUDIOEFFECTFILTER* descriptor, const _AUDIOFORMAT* format, const char* params) {
    if (!format) return nullptr;
    const char* name = descriptor && descriptor->className ? descriptor->className : "GAINENVELOPE";
    int rows = 0, cols = 0, gainRows = 0, gainCols = 0;
    const bool haveInstants = ZKSTRING_HasParam(params, "instants") &&
                              ZKSTRING_GetMatrixSizeFromString(params, "instants", &rows, &cols);
    const bool haveGains = ZKSTRING_HasParam(params, "gains") &&
                           ZKSTRING_GetMatrixSizeFromString(params, "gains", &gainRows, &gainCols);
    if (!haveInstants || !haveGains || rows < 1 || cols < 1) {
        ZKDEBUG_Error(-1, "%s: 'gains' and 'instants' are required.", kWho);
        return nullptr;
    }
    if (rows != gainRows) {
        ZKDEBUG_Error(-1, "%s: 'gains' and 'instants' provided with different row numbers.", kWho);
        return nullptr;
    }
    if (cols != gainCols) { // the rows of a matrix are equally long, so the first row differs
        ZKDEBUG_Error(-1, "%s: 'gains' and 'instants' provided with different lengths in row %d.", kWho, 0);
        return nullptr;
    }
    const int64_t length = ZKSTRING_GetWord64ValueFromString(params, "nsamples", 0);
    if (length < 1) {
        ZKDEBUG_Error(
            -1, "Missing \"nsamples\" parameter. To Use %s effect the signal numsamples must be informed!",
            name);
        return nullptr;
    }
    const int used = std::min(rows, kChannels);
    Envelope* e = newInstance<Envelope>();
    if (!e) return nullptr;
    e->format = *format;
    double* instants = static_cast<double*>(ZKMEM_NewEx(e->memory, int64_t(used) * cols * 8, 8));
    double* gains = static_cast<double*>(ZKMEM_NewEx(e->memory, int64_t(used) * cols * 8, 8));
    if (!instants || !gains) {
        deleteInstance(e);
        return nullptr;
    }
    ZKSTRING_GetDoubleMatrixValuesFromString(params, "instants", instants, used, cols);
    ZKSTRING_GetDoubleMatrixValuesFromString(params, "gains", gains, used, cols);
    for (int r = 0; r < used; ++r) {
        const double* rowInstants = instants + int64_t(r) * cols;
        const double* rowGains = gains + int64_t(r) * cols;
        const bool lead = rowInstants[0] != 0.0; // the envelope starts at gain 1 at frame 0
        const int n = cols + (lead ? 1 : 0);
        e->position[r] = static_cast<int64_t*>(ZKMEM_NewEx(e->memory, int64_t(n) * 8, 8));
        e->gain[r] = static_cast<double*>(ZKMEM_NewEx(e->memory, int64_t(n) * 8, 8));
        if (!e->position[r] || !e->gain[r]) {
            deleteInstance(e);
            return nullptr;
        }
        int k = 0;
        if (lead) {
            e->position[r][0] = 0;
            e->gain[r][0] = 1.0;
            k = 1;
        }
        for (int i = 0; i < cols; ++i, ++k) {
            e->position[r][k] = toFrame(rowInstants[i], length);
            e->gain[r][k] = rowGains[i];
        }
        e->count[r] = n;
    }
    for (int c = 0; c < kChannels; ++c) {
        if (c >= used) { // channels beyond the last row follow it
            e->count[c] = e->count[used - 1];
            e->position[c] = e->position[used - 1];
            e->gain[c] = e->gain[used - 1];
        }
        e->segment[c] = 1;
    }
    return e;
}

// Gain of one channel at frame f, moving its segment forward past the points behind f.
inline double gainAt(Envelope* e, int c, int64_t f) {
    const int n = e->count[c];
    const int64_t* p = e->position[c];
    const double* g = e->gain[c];
    int k = e->segment[c];
    while (k < n && f > p[k])
        ++k;
    e->segment[c] = k;
    if (n == 1 || k >= n) return g[n - 1];
    const int64_t span = p[k] - p[k - 1];
    if (span <= 0) return g[k];
    return double(f - p[k - 1]) / double(span) * (g[k] - g[k - 1]) + g[k - 1];
}

int envelopeProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool) {
    auto* e = static_cast<Envelope*>(handle);
    if (!e || !inFrames || !outFrames || *inFrames < 0 || *outFrames < *inFrames) return 0;
    const int64_t frames = *inFrames;
    *outFrames = frames;
    if (frames == 0) return 1;
    if (!in || !out) return 0;
    const int channels = e->format.numChannels;
    for (int64_t f = 0; f < frames; ++f, ++e->frame)
        for (int c = 0; c < channels; ++c, ++in, ++out)
            *out = float(double(*in) * gainAt(e, c, e->frame));
    return 1;
}

int envelopeDestroy(void* handle) {
    return deleteInstance(static_cast<Envelope*>(handle));
}

constexpr _AUDIOEFFECTFILTER gainEnvelopeEffectDescriptor() {
    _AUDIOEFFECTFILTER d = describeEffect("Gain Envelope", "GAINENVELOPE", "Apply an arbitrary gain envelope",
                                          8192, AUDIOFX_ANY_FORMAT, 0);
    d.Create = envelopeCreate;
    d.Process = envelopeProcess;
    d.Destroy = envelopeDestroy;
    return d;
}

} // namespace

extern "C" constinit const _AUDIOEFFECTFILTER GainEnvelopeEffect = gainEnvelopeEffectDescriptor();
