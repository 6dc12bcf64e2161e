// "DELAY": up to eight delay lines per channel, optionally swept by sine oscillators, mixed through
// feed-forward, feedback and blend matrices (echo, vibrato, flanger, chorus, multi-tap delays).
#include "effects/fx_common.h"

#include "zavokit/zk_string.h"

#include <cmath>
#include <cstring>
#include <type_traits>

using namespace zavo::signal::fx;

namespace {

constexpr int kMaxTaps = 8;
constexpr double kMaxLineSeconds = 600.0;

struct Tap {
    double delay;      // frames, the depth included
    double depth;      // frames
    double stepCos, stepSin;
    double oscSin, oscCos;
    double* line;      // length x channels, interleaved
    int64_t length;    // frames allocated
    int64_t write;     // write position
};

struct Delay {
    _ZKMEMDESCR* memory;
    _AUDIOFORMAT format;
    int taps;
    bool modulated;
    Tap tap[kMaxTaps];
    // The three matrices only ever act through their row and column sums.
    double ffColumn[kMaxTaps];
    double fbRow[kMaxTaps];
    double blRow[kMaxTaps];
};
static_assert(std::is_trivially_destructible_v<Delay>);

bool allFinite(const double* v, int n, bool nonNegative) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]) || (nonNegative && v[i] < 0)) return false;
    return true;
}

// Fills an n x n matrix from a scalar, a vector of n (the diagonal) or a full matrix; false for
// any other shape or a value that is not finite. An absent key leaves the default.
bool readMatrix(const char* params, const char* key, int n, double* m) {
    if (!ZKSTRING_HasParam(params, key)) return true;
    int rows = 0, cols = 0;
    if (!ZKSTRING_GetMatrixSizeFromString(params, key, &rows, &cols)) return false;
    std::memset(m, 0, sizeof(double) * size_t(n * n));
    if (rows == 1 && cols == 1) {
        double v = 0;
        if (!ZKSTRING_GetDoubleVectorValuesFromString(params, key, &v, 1) || !std::isfinite(v)) return false;
        for (int i = 0; i < n; ++i) m[i * n + i] = v;
        return true;
    }
    if (rows == 1 && cols == n) {
        double v[kMaxTaps];
        if (!ZKSTRING_GetDoubleVectorValuesFromString(params, key, v, n) || !allFinite(v, n, false)) return false;
        for (int i = 0; i < n; ++i) m[i * n + i] = v[i];
        return true;
    }
    if (rows == n && cols == n)
        return ZKSTRING_GetDoubleMatrixValuesFromString(params, key, m, n, n) && allFinite(m, n * n, false);
    return false;
}

// Grows a line so it holds `needed` frames; stored samples keep their age.
bool growLine(Delay* s, Tap& t, int64_t needed) {
    if (t.line && t.length >= needed) return true;
    const int channels = s->format.numChannels;
    auto* line = static_cast<double*>(ZKMEM_NewEx(s->memory, needed * channels * int64_t(sizeof(double)), 8));
    if (!line) return false;
    std::memset(line, 0, size_t(needed * channels) * sizeof(double));
    if (t.line) {
        const int64_t grow = needed - t.length;
        std::memcpy(line, t.line, size_t(t.write * channels) * sizeof(double));
        std::memcpy(line + (t.write + grow) * channels, t.line + t.write * channels,
                    size_t((t.length - t.write) * channels) * sizeof(double));
        ZKMEM_Delete(s->memory, t.line);
        t.write += grow; // the oldest sample moved with the tail
    } else {
        t.write = 0;
    }
    t.line = line;
    t.length = needed;
    return true;
}

int delayConfigure(Delay* s, const char* params) {
    if (!params) return 0;
    int n = 0;
    if (!ZKSTRING_HasParam(params, "delay") || !ZKSTRING_GetVectorSizeFromString(params, "delay", &n) || n < 1 ||
        n > kMaxTaps)
        return 0;
    double delayMs[kMaxTaps], speed[kMaxTaps] = {}, depthMs[kMaxTaps] = {};
    if (!ZKSTRING_GetDoubleVectorValuesFromString(params, "delay", delayMs, n) || !allFinite(delayMs, n, true))
        return 0;
    const bool modulated = vectorCount(params, "speed", kMaxTaps + 1) == n &&
                           ZKSTRING_GetDoubleVectorValuesFromString(params, "speed", speed, n);
    if (modulated && !allFinite(speed, n, true)) return 0;
    if (vectorCount(params, "depth", kMaxTaps + 1) == n) {
        if (!ZKSTRING_GetDoubleVectorValuesFromString(params, "depth", depthMs, n) || !allFinite(depthMs, n, true))
            return 0;
    }
    double ff[kMaxTaps * kMaxTaps] = {}, fb[kMaxTaps * kMaxTaps] = {}, bl[kMaxTaps * kMaxTaps] = {};
    for (int i = 0; i < n; ++i) ff[i * n + i] = 1.0;
    if (!readMatrix(params, "ff_coef", n, ff) || !readMatrix(params, "fb_coef", n, fb) ||
        !readMatrix(params, "bl_coef", n, bl))
        return 0;

    const double rate = s->format.sampleRate;
    double depth[kMaxTaps], delay[kMaxTaps];
    for (int i = 0; i < n; ++i) {
        depth[i] = depthMs[i] * rate / 1000.0;
        delay[i] = rate * delayMs[i] / 1000.0 + depth[i];
        // The swept read reaches delay + depth frames back; it must stay inside the line.
        if (delay[i] + depth[i] + 2 > kMaxLineSeconds * rate) return 0;
    }
    for (int i = 0; i < n; ++i)
        if (!growLine(s, s->tap[i], int64_t(delay[i] + depth[i] + 2.0))) return 0;

    s->taps = n;
    s->modulated = modulated;
    for (int i = 0; i < n; ++i) {
        Tap& t = s->tap[i];
        t.delay = delay[i];
        t.depth = depth[i];
        const double theta = modulated ? 2 * M_PI * speed[i] / rate : 0.0;
        t.stepCos = std::cos(theta);
        t.stepSin = std::sin(theta);
        if (t.oscSin == 0 && t.oscCos == 0) t.oscCos = 1.0;
        s->ffColumn[i] = s->fbRow[i] = s->blRow[i] = 0;
    }
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            s->ffColumn[c] += ff[r * n + c];
            s->fbRow[r] += fb[r * n + c];
            s->blRow[r] += bl[r * n + c];
        }
    return 1;
}

void* delayCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    if (!format || !AUDIO_IsValidFormat(format)) return nullptr;
    auto* s = newInstance<Delay>();
    if (!s) return nullptr;
    s->format = *format;
    if (!delayConfigure(s, params)) {
        deleteInstance(s);
        return nullptr;
    }
    return s;
}

int delayReconfigure(void* handle, const char* params) {
    auto* s = static_cast<Delay*>(handle);
    return s ? delayConfigure(s, params) : 0;
}

int delayProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool) {
    auto* s = static_cast<Delay*>(handle);
    if (!s || !inFrames || !outFrames || *inFrames < 0 || *outFrames < *inFrames) return 0;
    const int64_t frames = *inFrames;
    *outFrames = frames;
    if (frames == 0) return 1;
    if (!in || !out) return 0;
    const int channels = s->format.numChannels, n = s->taps;
    int64_t back[kMaxTaps];
    double frac[kMaxTaps];
    for (int i = 0; i < n; ++i) {
        back[i] = int64_t(s->tap[i].delay);
        frac[i] = s->tap[i].delay - double(back[i]);
    }
    for (int64_t f = 0; f < frames; ++f) {
        if (s->modulated) {
            for (int i = 0; i < n; ++i) {
                Tap& t = s->tap[i];
                const double sn = t.oscSin * t.stepCos + t.oscCos * t.stepSin;
                const double cs = t.oscCos * t.stepCos - t.oscSin * t.stepSin;
                // Keep the oscillator on the unit circle over hours of frames.
                const double norm = 1.5 - 0.5 * (sn * sn + cs * cs);
                t.oscSin = sn * norm;
                t.oscCos = cs * norm;
                const double r = t.delay + t.depth * (1.0 - t.oscCos) * 0.5;
                back[i] = int64_t(r);
                frac[i] = r - double(back[i]);
            }
        }
        int64_t p0[kMaxTaps], p1[kMaxTaps];
        for (int i = 0; i < n; ++i) {
            const Tap& t = s->tap[i];
            p0[i] = (t.write + back[i]) % t.length;
            p1[i] = p0[i] + 1 == t.length ? 0 : p0[i] + 1;
        }
        for (int c = 0; c < channels; ++c) {
            const double x = in[f * channels + c];
            double d[kMaxTaps];
            double y = 0;
            for (int i = 0; i < n; ++i) {
                const Tap& t = s->tap[i];
                d[i] = (1.0 - frac[i]) * t.line[p0[i] * channels + c] + frac[i] * t.line[p1[i] * channels + c];
                y += s->ffColumn[i] * d[i];
            }
            for (int j = 0; j < n; ++j) {
                Tap& t = s->tap[j];
                const double w = x + s->fbRow[j] * d[j];
                y += s->blRow[j] * w;
                t.line[t.write * channels + c] = w;
            }
            out[f * channels + c] = float(y);
        }
        for (int i = 0; i < n; ++i) {
            Tap& t = s->tap[i];
            t.write = t.write == 0 ? t.length - 1 : t.write - 1;
        }
    }
    return 1;
}

int delayDestroy(void* handle) {
    return deleteInstance(static_cast<Delay*>(handle));
}

constexpr _AUDIOEFFECTFILTER delayDescriptor() {
    _AUDIOEFFECTFILTER d = describeEffect("Generalized Delay", "DELAY",
                                          "Generalized delay Effect - for vibrato, delay, flanger, etc.", 8192,
                                          AUDIOFX_ANY_FORMAT, AUDIOFX_FLAG_PROCESS);
    d.Create = delayCreate;
    d.Reconfigure = delayReconfigure;
    d.Process = delayProcess;
    d.Destroy = delayDestroy;
    return d;
}

} // namespace

extern "C" constinit const _AUDIOEFFECTFILTER DelayEffect = delayDescriptor();
