// "DYNPROC" (compressor, expander, limiter and noise gate around one envelope per channel and a
// shared gain smoother) and "HARDLIMIT" (pre-gain, then clipping at a threshold). Reconfiguring
// either moves the changed values linearly over 20 ms, so a change never clicks.
#include "effects/fx_common.h"

#include "zavokit/zk_string.h"

#include <cmath>
#include <type_traits>

using namespace zavo::signal::fx;

namespace {

constexpr float kTiny = 1.1754944e-38f;

int rampFrames(const _AUDIOFORMAT& format) {
    return format.sampleRate < 100 ? 2 : format.sampleRate / 50;
}

double finiteOr(double v, double fallback) {
    return std::isfinite(v) ? v : fallback;
}

// A linear move from the present value to a target over a number of frames, ending exactly on it.
struct Ramp {
    double value, target, step;
    void set(double v) { value = target = v, step = 0; }
    void aim(double t, int frames) {
        target = t;
        step = (t - value) / frames;
    }
    void advance(bool lastStep) { value = lastStep ? target : value + step; }
};

// ---- DYNPROC ----

struct Dynamics {
    _ZKMEMDESCR* memory;
    _AUDIOFORMAT format;
    double attack, release;               // envelope meter coefficients
    double noise, expansion, compression, limit; // thresholds as amplitudes
    Ramp compressionSlope, expansionSlope, makeup;
    int rampLeft;
    double envelope[AUDIO_MAX_CHANNELS];
    double smoother;
    bool reconfigurable;
};
static_assert(std::is_trivially_destructible_v<Dynamics>);

// A time in ms becomes a one-pole coefficient; a time that is not positive acts at once.
double timeCoefficient(double rate, double ms) {
    if (!(ms > 0) || !std::isfinite(ms)) return 1.0;
    return 1.0 - std::exp(-2200.0 / (rate * ms));
}

double slopeFromRatio(double ratio) {
    return ratio > 0 && std::isfinite(ratio) ? 1.0 - 1.0 / ratio : 0.0;
}

struct DynamicsTargets {
    double compressionSlope, expansionSlope, makeup;
};

DynamicsTargets readDynamics(Dynamics* s, const char* params) {
    const double rate = s->format.sampleRate;
    auto get = [&](const char* key, double def) { return finiteOr(ZKSTRING_GetDoubleValueFromString(params, key, def), def); };
    s->attack = timeCoefficient(rate, get("meter_attack", 1.0));
    s->release = timeCoefficient(rate, get("meter_release", 5.0));
    const double noiseDb = get("noise_threshold", -500.0);
    s->noise = std::pow(10.0, noiseDb / 20.0);
    s->expansion = std::pow(10.0, get("expansion_threshold", -500.0) / 20.0);
    s->compression = std::pow(10.0, get("compression_threshold", 500.0) / 20.0);
    s->limit = std::pow(10.0, get("limiting_threshold", 500.0) / 20.0);
    return {slopeFromRatio(get("compression_ratio", 1.0)), slopeFromRatio(get("expansion_ratio", 1.0)),
            std::pow(10.0, get("gain", 0.0) / 20.0)};
}

void* dynamicsCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    if (!format || !AUDIO_IsValidFormat(format)) return nullptr;
    auto* s = newInstance<Dynamics>();
    if (!s) return nullptr;
    s->format = *format;
    const DynamicsTargets t = readDynamics(s, params ? params : "");
    s->compressionSlope.set(t.compressionSlope);
    s->expansionSlope.set(t.expansionSlope);
    s->makeup.set(t.makeup);
    s->smoother = 1.0;
    s->reconfigurable = ZKSTRING_GetBooleanValueFromString(params, "allow_reconfigure", true);
    return s;
}

int dynamicsReconfigure(void* handle, const char* params) {
    auto* s = static_cast<Dynamics*>(handle);
    if (!s || !params || !s->reconfigurable) return 0;
    const DynamicsTargets t = readDynamics(s, params);
    const int frames = rampFrames(s->format);
    s->compressionSlope.aim(t.compressionSlope, frames);
    s->expansionSlope.aim(t.expansionSlope, frames);
    s->makeup.aim(t.makeup, frames);
    s->rampLeft = frames;
    return 1;
}

int dynamicsProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool) {
    auto* s = static_cast<Dynamics*>(handle);
    if (!s || !inFrames || !outFrames || *inFrames < 0 || *outFrames < *inFrames) return 0;
    const int64_t frames = *inFrames;
    *outFrames = frames;
    if (frames == 0) return 1;
    if (!in || !out) return 0;
    const int channels = s->format.numChannels;
    const double a = s->attack, keep = 1.0 - s->release;
    double smoother = s->smoother;
    for (int64_t f = 0; f < frames; ++f) {
        if (s->rampLeft > 0) {
            const bool lastStep = --s->rampLeft == 0;
            s->compressionSlope.advance(lastStep);
            s->expansionSlope.advance(lastStep);
            s->makeup.advance(lastStep);
        }
        const double makeup = s->makeup.value;
        for (int c = 0; c < channels; ++c) {
            const double x = in[f * channels + c];
            double& e = s->envelope[c];
            const double ax = std::fabs(x);
            // A NaN sample would poison the envelope for good; it counts as silence.
            e = keep * e + a * (ax > e ? ax - e : 0.0);
            double g;
            if (e < s->noise) {
                g = 0.0;
            } else {
                // In amplitudes: 10^((level - T) * -slope / 20) = (e / t)^-slope. Silence has no
                // level, the floor keeps the gain finite.
                const double level = std::max(e, 1e-30);
                if (e > s->limit)
                    g = 0.005 * s->limit / level;
                else if (e < s->expansion)
                    g = 0.005 * std::pow(level / s->expansion, -s->expansionSlope.value);
                else if (e > s->compression)
                    g = 0.005 * std::pow(level / s->compression, -s->compressionSlope.value);
                else
                    g = 0.005;
            }
            if (!std::isfinite(g)) g = 0.0;
            smoother = 0.995 * smoother + g;
            out[f * channels + c] = float(smoother * makeup * x);
        }
    }
    s->smoother = smoother;
    return 1;
}

int dynamicsDestroy(void* handle) {
    return deleteInstance(static_cast<Dynamics*>(handle));
}

constexpr _AUDIOEFFECTFILTER dynamicsDescriptor() {
    _AUDIOEFFECTFILTER d = describeEffect("Dynamics processor", "DYNPROC",
                                          "Dynamics processor - Compressor, expander, limiter and noise gate", 8192,
                                          AUDIOFX_ANY_FORMAT, AUDIOFX_FLAG_PROCESS);
    d.Create = dynamicsCreate;
    d.Reconfigure = dynamicsReconfigure;
    d.Process = dynamicsProcess;
    d.Destroy = dynamicsDestroy;
    return d;
}

// ---- HARDLIMIT ----

struct Limiter {
    _ZKMEMDESCR* memory;
    _AUDIOFORMAT format;
    Ramp preGain;
    Ramp threshold[AUDIO_MAX_CHANNELS];
    int gainRampLeft, thresholdRampLeft;
    bool reconfigurable;
    bool linked;
};
static_assert(std::is_trivially_destructible_v<Limiter>);

double limitAmplitude(double v) {
    return std::isfinite(v) ? std::clamp(v, double(kTiny), 1.0) : 1.0;
}

struct LimiterTargets {
    double preGain;
    double threshold[AUDIO_MAX_CHANNELS];
    bool linked;
};

LimiterTargets readLimiter(const Limiter* s, const char* params) {
    LimiterTargets t{};
    const int channels = s->format.numChannels;
    auto get = [&](const char* key, double def) { return finiteOr(ZKSTRING_GetDoubleValueFromString(params, key, def), def); };

    const double linearGain = std::fabs(get("lineargain", 1.0));
    double gainDb = get("gain", 20.0 * std::log10(std::max(linearGain, double(kTiny))));
    gainDb = get("dbgain", gainDb);
    t.preGain = std::max(std::pow(10.0, gainDb / 20.0), double(kTiny));
    if (!std::isfinite(t.preGain)) t.preGain = 1.0;

    const double linearThreshold = limitAmplitude(std::fabs(get("linearthreshold", 1.0)));
    double thresholdDb = get("threshold", 20.0 * std::log10(linearThreshold));
    thresholdDb = get("dbthreshold", thresholdDb);
    const double common = limitAmplitude(std::pow(10.0, thresholdDb / 20.0));
    for (int c = 0; c < channels; ++c) t.threshold[c] = common;

    float values[AUDIO_MAX_CHANNELS];
    int n = vectorCount(params, "linearthresholds", AUDIO_MAX_CHANNELS);
    if (n > 0 && ZKSTRING_GetFloatVectorValuesFromString(params, "linearthresholds", values, n))
        for (int c = 0; c < std::min(n, channels); ++c) t.threshold[c] = limitAmplitude(std::fabs(values[c]));
    for (const char* key : {"thresholds", "dbthresholds"}) {
        n = vectorCount(params, key, AUDIO_MAX_CHANNELS);
        if (n > 0 && ZKSTRING_GetFloatVectorValuesFromString(params, key, values, n))
            for (int c = 0; c < std::min(n, channels); ++c)
                t.threshold[c] = limitAmplitude(std::pow(10.0, double(values[c]) / 20.0));
    }
    t.linked = ZKSTRING_GetBooleanValueFromString(params, "linkchannels", s->linked);
    return t;
}

void* limiterCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    if (!format || !AUDIO_IsValidFormat(format)) return nullptr;
    auto* s = newInstance<Limiter>();
    if (!s) return nullptr;
    s->format = *format;
    s->linked = true;
    const LimiterTargets t = readLimiter(s, params ? params : "");
    s->preGain.set(t.preGain);
    for (int c = 0; c < format->numChannels; ++c) s->threshold[c].set(t.threshold[c]);
    s->linked = t.linked;
    s->reconfigurable = ZKSTRING_GetBooleanValueFromString(params, "allow_reconfigure", true);
    return s;
}

int limiterReconfigure(void* handle, const char* params) {
    auto* s = static_cast<Limiter*>(handle);
    if (!s || !params || !s->reconfigurable) return 0;
    const LimiterTargets t = readLimiter(s, params);
    const int frames = rampFrames(s->format);
    s->preGain.aim(t.preGain, frames);
    for (int c = 0; c < s->format.numChannels; ++c) s->threshold[c].aim(t.threshold[c], frames);
    s->gainRampLeft = s->thresholdRampLeft = frames;
    s->linked = t.linked;
    return 1;
}

int limiterProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool) {
    auto* s = static_cast<Limiter*>(handle);
    if (!s || !inFrames || !outFrames || *inFrames < 0 || *outFrames < *inFrames) return 0;
    const int64_t frames = *inFrames;
    *outFrames = frames;
    if (frames == 0) return 1;
    if (!in || !out) return 0;
    const int channels = s->format.numChannels;
    for (int64_t f = 0; f < frames; ++f) {
        if (s->gainRampLeft > 0) s->preGain.advance(--s->gainRampLeft == 0);
        if (s->thresholdRampLeft > 0) {
            const bool lastStep = --s->thresholdRampLeft == 0;
            for (int c = 0; c < channels; ++c) s->threshold[c].advance(lastStep);
        }
        double lowest = 1.0;
        if (s->linked)
            for (int c = 0; c < channels; ++c) lowest = std::min(lowest, s->threshold[c].value);
        const double g = s->preGain.value;
        for (int c = 0; c < channels; ++c) {
            const double t = s->linked ? lowest : s->threshold[c].value;
            const double y = double(in[f * channels + c]) * g;
            out[f * channels + c] = float(y > t ? t : (y < -t ? -t : y));
        }
    }
    return 1;
}

int limiterDestroy(void* handle) {
    return deleteInstance(static_cast<Limiter*>(handle));
}

constexpr _AUDIOEFFECTFILTER limiterDescriptor() {
    _AUDIOEFFECTFILTER d = describeEffect("Hard Limiter", "HARDLIMIT",
                                          "Hard limit peaks by applying pre-gain and clipping samples at threshold",
                                          8192, AUDIOFX_ANY_FORMAT, AUDIOFX_FLAG_PROCESS);
    d.Create = limiterCreate;
    d.Reconfigure = limiterReconfigure;
    d.Process = limiterProcess;
    d.Destroy = limiterDestroy;
    return d;
}

} // namespace

extern "C" constinit const _AUDIOEFFECTFILTER DynamicsEffect = dynamicsDescriptor();
extern "C" constinit const _AUDIOEFFECTFILTER HardLimitEffect = limiterDescriptor();
