// "GAIN": a gain and an offset per channel, moved over a 20 ms ramp when reconfigured.
#include "effects/fx_common.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>

using namespace zavo::signal::fx;

namespace {

constexpr int kChannels = AUDIO_MAX_CHANNELS;
constexpr double kSilentDb = -758.5956; // 20 log10 of the smallest normal float

struct Gain {
    _ZKMEMDESCR* memory;
    _AUDIOFORMAT format;
    double gain[kChannels], offset[kChannels];
    double targetGain[kChannels], targetOffset[kChannels];
    double gainStep[kChannels], offsetStep[kChannels];
    int64_t gainRamp, offsetRamp; // frames left on each ramp
    bool reconfigurable;
    // New targets handed over by Reconfigure, which may run on another thread than Process:
    // Process takes them at the start of its next call.
    std::atomic_flag pendingLock;
    std::atomic<bool> pending;
    double pendingGain[kChannels], pendingOffset[kChannels];
};
static_assert(std::is_trivially_destructible_v<Gain>);

// Targets of every channel from a parameter text.
void readTargets(const char* params, double* targetGain, double* targetOffset) {
    const float linear = ZKSTRING_GetFloatValueFromString(params, "lineargain", 1.0f);
    double gain = 0.0;
    if (std::fabs(linear) > 0.0f) {
        double db = ZKSTRING_GetDoubleValueFromString(
            params, "gain", 20.0 * std::log10(std::max(double(std::fabs(linear)), double(FLT_MIN))));
        if (ZKSTRING_HasParam(params, "dbgain")) db = ZKSTRING_GetDoubleValueFromString(params, "dbgain", db);
        gain = std::pow(10.0, db / 20.0);
    }
    const float offset = ZKSTRING_GetFloatValueFromString(params, "offset", 0.0f);
    const int invert = ZKSTRING_GetIntegerValueFromString(params, "invert", linear < 0.0f ? 1 : 0);

    double linearOf[kChannels];
    double offsetOf[kChannels];
    bool invertOf[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        linearOf[c] = gain;
        offsetOf[c] = offset;
        invertOf[c] = invert != 0;
    }
    if (const int n = vectorCount(params, "inverts", kChannels)) {
        uint32_t values[kChannels];
        ZKSTRING_GetWord32VectorValuesFromString(params, "inverts", values, n);
        for (int c = 0; c < n; ++c)
            invertOf[c] = values[c] != 0;
    }
    if (const int n = vectorCount(params, "lineargains", kChannels)) {
        float values[kChannels];
        ZKSTRING_GetFloatVectorValuesFromString(params, "lineargains", values, n);
        for (int c = 0; c < n; ++c) {
            linearOf[c] = std::fabs(values[c]);
            if (values[c] < 0.0f) invertOf[c] = true;
        }
    }
    if (const int n = vectorCount(params, "offsets", kChannels)) {
        float values[kChannels];
        ZKSTRING_GetFloatVectorValuesFromString(params, "offsets", values, n);
        for (int c = 0; c < n; ++c)
            offsetOf[c] = values[c];
    }
    double db[kChannels];
    for (int c = 0; c < kChannels; ++c)
        db[c] =
            std::fabs(linearOf[c]) < double(FLT_MIN) ? kSilentDb : 20.0 * std::log10(std::fabs(linearOf[c]));
    if (const int n = vectorCount(params, "gains", kChannels)) {
        double values[kChannels];
        ZKSTRING_GetDoubleVectorValuesFromString(params, "gains", values, n);
        for (int c = 0; c < n; ++c)
            db[c] = values[c];
    }

    for (int c = 0; c < kChannels; ++c) {
        targetGain[c] = std::pow(10.0, db[c] / 20.0) * (invertOf[c] ? -1.0 : 1.0);
        targetOffset[c] = offsetOf[c];
    }
}

// Takes targets handed over by Reconfigure and starts a ramp of rate / 50 frames towards them.
void takePending(Gain* g) {
    while (g->pendingLock.test_and_set(std::memory_order_acquire)) {
    }
    std::memcpy(g->targetGain, g->pendingGain, sizeof g->targetGain);
    std::memcpy(g->targetOffset, g->pendingOffset, sizeof g->targetOffset);
    g->pending.store(false, std::memory_order_relaxed);
    g->pendingLock.clear(std::memory_order_release);
    const int rate = g->format.sampleRate;
    const int64_t ramp = rate > 99 ? rate / 50 : 2;
    for (int c = 0; c < kChannels; ++c) {
        g->gainStep[c] = (g->gain[c] - g->targetGain[c]) / double(ramp);
        g->offsetStep[c] = (g->offset[c] - g->targetOffset[c]) / double(ramp);
    }
    g->gainRamp = g->offsetRamp = ramp;
}

void* gainCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    if (!format) return nullptr;
    Gain* g = newInstance<Gain>();
    if (!g) return nullptr;
    g->format = *format;
    // A new instance starts at its targets, without a ramp.
    readTargets(params, g->targetGain, g->targetOffset);
    std::memcpy(g->gain, g->targetGain, sizeof g->gain);
    std::memcpy(g->offset, g->targetOffset, sizeof g->offset);
    g->reconfigurable = ZKSTRING_GetBooleanValueFromString(params, "allow_reconfigure", true);
    return g;
}

int gainReconfigure(void* handle, const char* params) {
    auto* g = static_cast<Gain*>(handle);
    if (!g || !g->reconfigurable) return 0;
    double gain[kChannels], offset[kChannels];
    readTargets(params, gain, offset);
    while (g->pendingLock.test_and_set(std::memory_order_acquire)) {
    }
    std::memcpy(g->pendingGain, gain, sizeof gain);
    std::memcpy(g->pendingOffset, offset, sizeof offset);
    g->pending.store(true, std::memory_order_relaxed);
    g->pendingLock.clear(std::memory_order_release);
    return 1;
}

// One step of the running ramps, before a frame.
inline void rampStep(Gain* g, int channels) {
    if (g->gainRamp > 0) {
        if (--g->gainRamp == 0)
            std::memcpy(g->gain, g->targetGain, sizeof g->gain);
        else
            for (int c = 0; c < channels; ++c)
                g->gain[c] -= g->gainStep[c];
    }
    if (g->offsetRamp > 0) {
        if (--g->offsetRamp == 0)
            std::memcpy(g->offset, g->targetOffset, sizeof g->offset);
        else
            for (int c = 0; c < channels; ++c)
                g->offset[c] -= g->offsetStep[c];
    }
}

// The steady part: constant gain and offset per channel.
void applySteady(const Gain* g, const float* in, float* out, int64_t frames, int channels) {
    float gain[kChannels], offset[kChannels];
    bool uniform = true;
    for (int c = 0; c < channels; ++c) {
        gain[c] = float(g->gain[c]);
        offset[c] = float(g->offset[c]);
        uniform = uniform && gain[c] == gain[0] && offset[c] == offset[0];
    }
    if (uniform) {
        scaleAdd(in, out, frames * channels, gain[0], offset[0]);
        return;
    }
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c, ++in, ++out)
            *out = *in * gain[c] + offset[c];
}

int gainProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool) {
    auto* g = static_cast<Gain*>(handle);
    if (!g || !inFrames || !outFrames || *outFrames < *inFrames || *inFrames < 0) return 0;
    const int64_t frames = *inFrames;
    *outFrames = frames;
    if (frames == 0) return 1;
    if (!in || !out) return 0;
    const int channels = g->format.numChannels;
    int64_t f = 0;
    if (g->reconfigurable) {
        if (g->pending.load(std::memory_order_acquire)) takePending(g);
        // Frames under a running ramp, one by one.
        for (; f < frames && (g->gainRamp > 0 || g->offsetRamp > 0); ++f) {
            rampStep(g, channels);
            for (int c = 0; c < channels; ++c) {
                const int64_t i = f * channels + c;
                out[i] = float(double(in[i]) * g->gain[c] + g->offset[c]);
            }
        }
    }
    applySteady(g, in + f * channels, out + f * channels, frames - f, channels);
    return 1;
}

int gainDestroy(void* handle) {
    return deleteInstance(static_cast<Gain*>(handle));
}

constexpr _AUDIOEFFECTFILTER gainEffectDescriptor() {
    _AUDIOEFFECTFILTER d =
        describeEffect("Gain", "GAIN", "Apply gain", 8192, AUDIOFX_ANY_FORMAT, AUDIOFX_FLAG_PROCESS);
    d.Create = gainCreate;
    d.Reconfigure = gainReconfigure;
    d.Process = gainProcess;
    d.Destroy = gainDestroy;
    return d;
}

} // namespace

extern "C" constinit const _AUDIOEFFECTFILTER GainEffect = gainEffectDescriptor();
