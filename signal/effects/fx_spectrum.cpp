// Power spectra of a signal channel (single frames and averages over ranges) and the blind
// signal-to-noise estimate from the amplitude distribution.
#include "zavosignal/audio_analysis.h"
#include "zavosignal/audio_notify.h"

#include "vexo/vexo_fft.h"
#include "vexo/vexo_window.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_notify.h"
#include "zavokit/zk_settings.h"
#include "zavokit/zk_string.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "effects/wada_tables.inc"

namespace {

struct FFTConfig {
    int fftLen = 256;
    int winLen = 256;
    int winType = 6;
    bool operator==(const FFTConfig&) const = default;
};

} // namespace

struct _AUDIOFFTCONTEXT {
    std::mutex lock;
    int busy = 0;
    double normFactor = 1.0;
    FFTConfig config;
    std::vector<float> window;
    _VEXO_FFTPROC* fft = nullptr;
};

namespace {

// Settings first, then the text; the window never exceeds the FFT.
FFTConfig readConfig(FFTConfig c, const char* text) {
    c.fftLen = int(ZKSETTINGS_GetIntEx(nullptr, "libmirva.fftconfig.fftlen=[%d]", c.fftLen));
    c.winLen = int(ZKSETTINGS_GetIntEx(nullptr, "libmirva.fftconfig.winsize=[%d]", c.winLen));
    const char* name = VEXO_GetWindowName(c.winType);
    char fmt[200];
    std::snprintf(fmt, sizeof fmt, "libmirva.fftconfig.wintype=[%s]", name ? name : "Blackman");
    if (const char* s = ZKSETTINGS_GetStringEx(nullptr, "%s", fmt)) {
        const int t = VEXO_GetWindowType(s);
        if (t > 0 || ZKSTRING_CompareInsensitiveN(s, "Rectangular", 12) == 0) c.winType = t;
    }
    if (text) {
        c.fftLen = ZKSTRING_GetIntegerValueFromString(text, "fftlen", c.fftLen);
        // Twice a huge bin count would overflow: such a length is simply unusable.
        const int64_t bins = ZKSTRING_GetIntegerValueFromString(text, "numbins", c.fftLen / 2);
        c.fftLen = bins >= 1 && bins <= VEXO_FFT_MAX_LENGTH / 2 ? int(2 * bins) : -1;
        c.winLen = ZKSTRING_GetIntegerValueFromString(text, "winsize", c.winLen);
        if (ZKSTRING_HasParam(text, "wintype")) c.winType = VEXO_GetWindowTypeFromStringConfig(text, "wintype", c.winType);
    }
    if (c.winLen > c.fftLen) c.winLen = c.fftLen;
    return c;
}

bool usable(const FFTConfig& c) {
    return c.winLen >= 1 && c.fftLen >= 2 && c.fftLen <= VEXO_FFT_MAX_LENGTH && c.fftLen % 2 == 0;
}

bool buildWindow(const FFTConfig& c, std::vector<float>& window, double& norm) {
    std::vector<float> w(size_t(c.fftLen), 0.0f);
    if (!VEXO_CreateWindow(c.winType, w.data(), c.winLen)) return false;
    norm = VEXO_GetWindowNormFactor(w.data(), c.winLen);
    window.swap(w);
    return true;
}

// Busy count and the lazily made processor; false when the processor cannot be made.
bool enter(_AUDIOFFTCONTEXT* ctx) {
    std::lock_guard g(ctx->lock);
    if (!ctx->fft) ctx->fft = VEXO_FFTProcCreate(ctx->config.fftLen);
    if (!ctx->fft) return false;
    ++ctx->busy;
    return true;
}

void leave(_AUDIOFFTCONTEXT* ctx) {
    std::lock_guard g(ctx->lock);
    --ctx->busy;
}

struct AlignedBuffer {
    std::vector<float> store;
    float* data = nullptr;
    explicit AlignedBuffer(size_t n) : store(n + 4, 0.0f) {
        auto p = reinterpret_cast<uintptr_t>(store.data());
        data = store.data() + ((16 - (p & 15)) & 15) / sizeof(float);
    }
};

} // namespace

extern "C" {

_AUDIOFFTCONTEXT* AUDIOFFT_CreateContext(const char* config) {
    try {
        const FFTConfig c = readConfig(FFTConfig{}, config);
        if (!usable(c)) return nullptr;
        auto* ctx = new _AUDIOFFTCONTEXT;
        ctx->config = c;
        if (!buildWindow(c, ctx->window, ctx->normFactor)) {
            delete ctx;
            return nullptr;
        }
        return ctx;
    } catch (...) {
        return nullptr;
    }
}

ReturnStatus AUDIOFFT_UpdateContext(_AUDIOFFTCONTEXT* ctx, const char* config) {
    if (!ctx) return 0;
    try {
        std::lock_guard g(ctx->lock);
        const FFTConfig c = readConfig(ctx->config, config);
        if (c == ctx->config) return 1;
        if (ctx->busy > 0 || !usable(c)) return 0;
        std::vector<float> window;
        double norm = 0;
        if (!buildWindow(c, window, norm)) return 0;
        if (c.fftLen != ctx->config.fftLen && ctx->fft) {
            VEXO_FFTProcDestroy(ctx->fft);
            ctx->fft = nullptr;
        }
        ctx->window.swap(window);
        ctx->normFactor = norm;
        ctx->config = c;
        return 1;
    } catch (...) {
        return 0;
    }
}

ReturnStatus AUDIOFFT_DestroyContext(_AUDIOFFTCONTEXT* ctx) {
    if (!ctx) return 0;
    {
        std::lock_guard g(ctx->lock);
        if (ctx->busy > 0) return 0;
    }
    if (ctx->fft) VEXO_FFTProcDestroy(ctx->fft);
    delete ctx;
    return 1;
}

int AUDIOFFT_GetFFTLen(_AUDIOFFTCONTEXT* ctx) {
    return ctx ? ctx->config.fftLen : -1;
}
int AUDIOFFT_GetWindowLen(_AUDIOFFTCONTEXT* ctx) {
    return ctx ? ctx->config.winLen : -1;
}
int AUDIOFFT_GetWindowType(_AUDIOFFTCONTEXT* ctx) {
    return ctx ? ctx->config.winType : -1;
}

int AUDIOFFT_GetPSDEx(_AUDIOFFTCONTEXT* ctx, _AUDIOSIGNAL* signal, int channel, int64_t position, float* out) {
    if (!ctx || !signal || !out || channel < 0 || channel >= AUDIOSIGNAL_NumChannels(signal) || position < 0 ||
        position > AUDIOSIGNAL_NumFrames(signal))
        return 0;
    try {
        if (!enter(ctx)) return 0;
        const FFTConfig c = ctx->config;
        AlignedBuffer frame(size_t(c.fftLen) + 2);
        AUDIOSIGNAL_GetChannelSamplesEx(signal, channel, position - c.winLen / 2, frame.data, c.winLen, true);
        VEXO_ApplyWindow(ctx->window.data(), frame.data, c.winLen);
        const int bins = VEXO_FFTProcExecutePSDEx(ctx->fft, frame.data, frame.data, nullptr);
        if (bins > 0) std::memcpy(out, frame.data, size_t(bins) * sizeof(float));
        leave(ctx);
        return bins;
    } catch (...) {
        return 0;
    }
}

int AUDIOFFT_GetPSDAverage2Ex(_AUDIOFFTCONTEXT* ctx, _AUDIOSIGNAL* signal, int channel, int64_t* begins,
                              int64_t* ends, int count, float* out) {
    if (!ctx || !signal || !out || channel < 0 || count < 1 || !begins || !ends ||
        channel >= AUDIOSIGNAL_NumChannels(signal))
        return 0;
    for (int i = 0; i < count; ++i)
        if (!AUDIOSIGNAL_CheckAdjustRange(signal, &begins[i], &ends[i])) return 0;
    try {
        const uint64_t id = ZKNOTIFY_GetUniqID();
        ZKNOTIFY_SendEvent(signal, id, AUDIOFFT_ESTIMATE_STARTED, &channel, nullptr);
        if (!enter(ctx)) return 0;
        const FFTConfig c = ctx->config;
        const int nbins = c.fftLen / 2 + 1;
        AlignedBuffer frame(size_t(c.fftLen) + 2);
        std::vector<double> sum(size_t(nbins), 0.0);
        const int64_t hop = c.winLen >= 8 ? c.winLen / 8 : 1;
        int64_t expected = 0;
        for (int i = 0; i < count; ++i) expected += (ends[i] - begins[i]) / hop;
        expected = std::max<int64_t>(expected, 1);
        int64_t frames = 0;
        double reported = 0;
        int bins = 0;
        for (int i = 0; i < count; ++i) {
            const int64_t b = begins[i], e = ends[i];
            for (int64_t t = b; t < e; t += hop) {
                std::fill(frame.data, frame.data + c.fftLen + 2, 0.0f);
                const int64_t from = t - c.winLen / 2;
                const int64_t lo = std::max(from, b), hi = std::min(from + c.winLen, e);
                if (hi > lo)
                    AUDIOSIGNAL_GetChannelSamplesEx(signal, channel, lo, frame.data + (lo - from), hi - lo, true);
                VEXO_ApplyWindow(ctx->window.data(), frame.data, c.winLen);
                bins = VEXO_FFTProcExecutePSDEx(ctx->fft, frame.data, frame.data, nullptr);
                for (int k = 0; k < bins; ++k) sum[size_t(k)] += frame.data[k];
                ++frames;
                double fraction = double(frames) / double(expected);
                if (fraction - reported > 0.01) {
                    reported = fraction;
                    if (!ZKNOTIFY_SendEvent(signal, id, AUDIOFFT_ESTIMATE_PROGRESS, &channel, &fraction)) {
                        ZKNOTIFY_SendEvent(signal, id, AUDIOFFT_ESTIMATE_INTERRUPTED, &channel, nullptr);
                        std::fill(out, out + nbins, 0.0f);
                        leave(ctx);
                        return nbins;
                    }
                }
            }
        }
        ZKNOTIFY_SendEvent(signal, id, AUDIOFFT_ESTIMATE_FINISHED, &channel, nullptr);
        for (int k = 0; k < bins; ++k) out[k] = float(sum[size_t(k)] / double(frames));
        leave(ctx);
        return frames > 0 ? bins : 0;
    } catch (...) {
        return 0;
    }
}

int AUDIOFFT_GetPSDAverageEx(_AUDIOFFTCONTEXT* ctx, _AUDIOSIGNAL* signal, int channel, int64_t begin,
                             int64_t end, float* out) {
    return AUDIOFFT_GetPSDAverage2Ex(ctx, signal, channel, &begin, &end, 1, out);
}

ReturnStatus AUDIOFFT_ConvertPSDtoDB(_AUDIOFFTCONTEXT* ctx, const float* in, float* out, float dynamicRange) {
    if (!ctx || !in || !out) return 0;
    return VEXO_PSDtoDB(ctx->config.fftLen, in, out, nullptr, ctx->normFactor, dynamicRange);
}

float AUDIOFFT_DynamicRange(const char* config) {
    float r = float(ZKSETTINGS_GetFloatEx(nullptr, "libmirva.fftconfig.dynrange=[%g]", 110.0));
    if (config) r = ZKSTRING_GetFloatValueFromString(config, "dynrange", r);
    return r;
}

} // extern "C"

namespace {

template <class F> int oneShot(const char* config, F&& run) {
    _AUDIOFFTCONTEXT* ctx = AUDIOFFT_CreateContext(config);
    if (!ctx) return 0;
    int bins = run(ctx);
    if (!AUDIOFFT_DestroyContext(ctx)) return 0;
    return bins;
}

} // namespace

extern "C" {

int AUDIOSIGNAL_GetPSD(_AUDIOSIGNAL* signal, int channel, int64_t position, float* out, const char* config) {
    return oneShot(config, [&](_AUDIOFFTCONTEXT* c) { return AUDIOFFT_GetPSDEx(c, signal, channel, position, out); });
}

int AUDIOSIGNAL_GetPSD_dB(_AUDIOSIGNAL* signal, int channel, int64_t position, float* out, const char* config) {
    return oneShot(config, [&](_AUDIOFFTCONTEXT* c) {
        const int bins = AUDIOFFT_GetPSDEx(c, signal, channel, position, out);
        if (bins <= 0 || !AUDIOFFT_ConvertPSDtoDB(c, out, out, AUDIOFFT_DynamicRange(config))) return 0;
        return bins;
    });
}

int AUDIOSIGNAL_GetPSDAverage(_AUDIOSIGNAL* signal, int channel, int64_t begin, int64_t end, float* out,
                              const char* config) {
    if (!signal || !AUDIOSIGNAL_CheckAdjustRange(signal, &begin, &end)) return 0;
    return oneShot(config,
                   [&](_AUDIOFFTCONTEXT* c) { return AUDIOFFT_GetPSDAverageEx(c, signal, channel, begin, end, out); });
}

int AUDIOSIGNAL_GetPSDAverage_dB(_AUDIOSIGNAL* signal, int channel, int64_t begin, int64_t end, float* out,
                                 const char* config) {
    if (!signal || !AUDIOSIGNAL_CheckAdjustRange(signal, &begin, &end)) return 0;
    return oneShot(config, [&](_AUDIOFFTCONTEXT* c) {
        const int bins = AUDIOFFT_GetPSDAverageEx(c, signal, channel, begin, end, out);
        if (bins <= 0 || !AUDIOFFT_ConvertPSDtoDB(c, out, out, AUDIOFFT_DynamicRange(config))) return 0;
        return bins;
    });
}

} // extern "C"

// ---- Blind SNR ---------------------------------------------------------------------------------

namespace {

// The tabulated values the simulation must reproduce; they are kept exactly.
struct Anchor {
    double at[4]; // d = -20, 0, 20, 100
};
constexpr Anchor kAnchors[11] = {
    {{0.410704438, 0.469987355, 1.060498264, 2.216998667}}, {{0.408151363, 0.466731191, 1.038264945, 2.07150409}},
    {{0.409442054, 0.465851859, 1.015904129, 1.939841085}}, {{0.410234691, 0.466128771, 0.995386863, 1.828320021}},
    {{0.409155983, 0.462483267, 0.97649278, 1.724332883}},  {{0.409747739, 0.462211529, 0.95655449, 1.632041021}},
    {{0.408954891, 0.460113905, 0.936710674, 1.54110418}},  {{0.409413942, 0.458306224, 0.918545223, 1.46242025}},
    {{0.409040352, 0.458307771, 0.897903357, 1.39176358}},  {{0.409452432, 0.455928233, 0.881434203, 1.326287737}},
    {{0.409880313, 0.454777288, 0.863707888, 1.264377843}}};

struct Tables {
    double t[11][121];
    Tables() {
        std::memcpy(t, kWadaGenerated, sizeof t);
        for (int i = 0; i < 11; ++i) {
            t[i][0] = kAnchors[i].at[0];
            t[i][20] = kAnchors[i].at[1];
            t[i][40] = kAnchors[i].at[2];
            t[i][120] = kAnchors[i].at[3];
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

int tableIndex(float alpha) {
    if (!(alpha >= 0.32f)) return 0;
    if (alpha >= 0.5f) return 10;
    return std::clamp(int(std::floor((double(alpha) - 0.30) / 0.02 + 1e-6)), 1, 9);
}

constexpr int kMinBlockSamples = 8000;

// One block's energies into acc; false when the block is too short to decide.
bool evalBlock(std::vector<double>& x, const double* table, _AUDIOSNRACC& acc) {
    const size_t n = x.size();
    if (n < size_t(kMinBlockSamples)) return false;
    double mean = 0;
    for (double& v : x) mean += (v *= 32767.0);
    mean /= double(n);
    double e = 0, s1 = 0, s2 = 0;
    for (double v : x) {
        v -= mean;
        e += v * v;
        const double a = std::max(std::fabs(v), 1e-10);
        s1 += a;
        s2 += std::log(a);
    }
    const double stat = std::log(s1 / double(n)) - s2 / double(n);
    int d = 100;
    for (int i = 0; i < 121; ++i)
        if (table[i] > stat) {
            d = i - 20;
            break;
        }
    const double r = std::pow(10.0, d / 10.0);
    acc.signalEnergy += e * r / (1 + r);
    acc.noiseEnergy += e / (1 + r);
    return true;
}

bool configUsable(const _AUDIOSNRCONFIG& c) {
    return std::isfinite(c.blockDuration) && std::isfinite(c.alpha) && c.begin >= 0 && c.blockDuration > 0;
}

// Reads n samples of channel ch at frame f into the tail of x.
template <class Read> _AUDIOSNRACC evalSNR(int rate, int channels, int64_t frames, const _AUDIOSNRCONFIG* cfg,
                                          Read&& read) {
    _AUDIOSNRCONFIG c;
    AUDIOSIGNAL_DefaultSnrConfig(&c);
    if (cfg) c = *cfg;
    _AUDIOSNRACC acc{0, 0};
    if (!configUsable(c) || rate < 1 || channels < 1 || frames < 0) return acc;
    const double blockFrames = double(rate) * c.blockDuration;
    if (!(blockFrames >= 1) || blockFrames * channels < kMinBlockSamples || blockFrames > double(INT32_MAX))
        return acc; // a block below one decision frame never decides
    const int64_t B = int64_t(blockFrames);
    const int64_t span = std::min(c.end - c.begin, frames);
    const double* table = tables().t[tableIndex(c.alpha)];
    std::vector<double> x;
    for (int64_t o = 0; o < span; o += B) {
        x.clear();
        for (int ch = 0; ch < channels && ch < 32; ++ch) {
            if (!(uint32_t(c.channelMask) & (1u << ch))) continue;
            const int64_t n = std::min(B, frames - c.begin - o);
            if (n > 0) read(ch, c.begin + o, n, x);
        }
        if (!evalBlock(x, table, acc)) break;
    }
    return acc;
}

} // namespace

extern "C" {

const double* AUDIOSIGNAL_WadaTable(float alpha) {
    return tables().t[tableIndex(alpha)];
}

_AUDIOSNRCONFIG* AUDIOSIGNAL_DefaultSnrConfig(_AUDIOSNRCONFIG* c) {
    if (!c) return nullptr;
    c->begin = 0;
    c->end = 2251799813685247LL;
    c->channelMask = -1;
    c->blockDuration = 4.0;
    c->alpha = 0.4f;
    return c;
}

_AUDIOSNRACC AUDIOSIGNAL_EvalSNRAcc(const float* in, int rate, int channels, int64_t frames,
                                    const _AUDIOSNRCONFIG* config) {
    if (!in) return {0, 0};
    try {
        return evalSNR(rate, channels, frames, config, [&](int ch, int64_t f, int64_t n, std::vector<double>& x) {
            for (int64_t i = 0; i < n; ++i) x.push_back(double(in[(f + i) * channels + ch]));
        });
    } catch (...) {
        return {0, 0};
    }
}

_AUDIOSNRACC AUDIOSIGNAL_EvalAsigSNRAcc(_AUDIOSIGNAL* signal, const _AUDIOSNRCONFIG* config) {
    if (!signal) return {0, 0};
    try {
        std::vector<float> buf;
        return evalSNR(AUDIOSIGNAL_SampleRate(signal), AUDIOSIGNAL_NumChannels(signal), AUDIOSIGNAL_NumFrames(signal),
                       config, [&](int ch, int64_t f, int64_t n, std::vector<double>& x) {
                           buf.resize(size_t(n));
                           AUDIOSIGNAL_GetChannelSamplesEx(signal, ch, f, buf.data(), n, true);
                           x.insert(x.end(), buf.begin(), buf.end());
                       });
    } catch (...) {
        return {0, 0};
    }
}

_AUDIOSNRACC AUDIOSIGNAL_MergeSNRAcc(_AUDIOSNRACC a, _AUDIOSNRACC b) {
    return {a.signalEnergy + b.signalEnergy, a.noiseEnergy + b.noiseEnergy};
}

double AUDIOSIGNAL_EvalSNR(double signalEnergy, double noiseEnergy) {
    return 10.0 * std::log10(signalEnergy / noiseEnergy);
}

} // extern "C"
