// Multichannel activity detector for one microphone per talker: per window, each channel's peak
// cross-correlation with every other channel relative to that channel's energy decides whether the
// channel's own talker speaks; decisions are smoothed over a history of windows and either gate
// the audio (overlap-add of the active windows) or are handed out as class records.
#include "effects/fx_common.h"

#include "zavosignal/audio_voice.h"

#include "vexo/vexo_scale.h"
#include "vexo/vexo_window.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using zavo::signal::fx::describeEffect;

constexpr int kMcvMaxChannels = 32;
constexpr int kMcvMaxHistory = 128;
// Bounds the buffers a parameter text can ask for: windows up to 2^16 frames, and the window
// history of all channels up to 2^25 samples (128 MiB).
constexpr int kMcvMaxWindow = 1 << 16;
constexpr int64_t kMcvMaxHistorySamples = int64_t(1) << 25;

struct McvSlot {
    std::vector<float> samples;
    bool active = false;
    bool raw = false;
    double score = 0;
};

struct McvChannel {
    std::vector<float> input, accumulator, work;
    float emphasis = 0;
    int hangover = -1;
    std::vector<McvSlot> history; // newest first
};

struct McvSettings {
    int window = 2048, steps = 2, merge = 32, border = 6;
    bool regions = false;
    float threshold = 0;
    int history = 34; // A
};

struct McvFx {
    std::mutex lock;
    _AUDIOFORMAT format{};
    int n = 0;
    McvSettings set;
    bool configured = false;
    int hop = 1024;
    std::vector<float> analysis, synthesis;
    std::vector<McvChannel> ch;
    std::vector<float> matrix;
    _VEXO_XCORRPROC* xcorr = nullptr;
    std::vector<float> xout;
    int fill = 0;
    int64_t analysed = 0, taken = 0, handed = 0;
    // Audio output made but not yet handed out (interleaved), from owedRead on.
    std::vector<float> owed;
    size_t owedRead = 0;

    ~McvFx() {
        if (xcorr) VEXO_XcorrProcDestroy(xcorr);
    }
};

// Reads every key over the running settings (the defaults); false with the message of the first
// bad value. Nothing is applied here.
bool mcvRead(const McvFx* fx, const char* params, McvSettings& s) {
    s.window = ZKSTRING_GetIntegerValueFromString(params, "window_size", s.window);
    s.steps = ZKSTRING_GetIntegerValueFromString(params, "step_per_window", s.steps);
    if (s.steps < 1) {
        ZKDEBUG_Error(-1, "Invalid number of steps per window %d", s.steps);
        return false;
    }
    if (s.window <= 0 || s.window % s.steps != 0 || s.window > kMcvMaxWindow) {
        ZKDEBUG_Error(-1, "Invalid window size %d for %d steps per window", s.window, s.steps);
        return false;
    }
    if (fx->analysed > 0 && s.window != fx->set.window) {
        ZKDEBUG_Error(-1,
                      "The window size can be changed only on first configuration. Actual window size %d vs "
                      "required size %d",
                      fx->set.window, s.window);
        return false;
    }
    s.merge = ZKSTRING_GetIntegerValueFromString(params, "number_frames_to_merge", s.merge);
    if (s.merge < 0) {
        ZKDEBUG_Error(-1, "The number of frames to merge can not be negative: %d", s.merge);
        return false;
    }
    s.border = ZKSTRING_GetIntegerValueFromString(params, "number_border_frames", s.border);
    if (s.merge < s.border || s.border < 0) {
        ZKDEBUG_Error(-1, "Number of frames to merge must be greater than number of border frames, %d  %d.", s.merge,
                      s.border);
        return false;
    }
    s.regions = ZKSTRING_GetBooleanValueFromString(params, "output_regions", s.regions);
    s.threshold = ZKSTRING_GetFloatValueFromString(params, "threshold", s.threshold);
    s.threshold = ZKSTRING_GetFloatValueFromString(params, "limiar", s.threshold);
    const int64_t history = s.merge < 1 ? 1 : int64_t(s.merge) + 2;
    if (history > kMcvMaxHistory) {
        ZKDEBUG_Error(-1, "Invalid number of frames to analize: %lld. Maximum allowed: %d", (long long)history,
                      kMcvMaxHistory);
        return false;
    }
    if (int64_t(fx->n) * history * s.window > kMcvMaxHistorySamples) {
        ZKDEBUG_Error(-1,
                      "AUDIOFXJMXCMCVAD_Reconfigure: a history of %lld windows of %d frames for %d channels is "
                      "too large",
                      (long long)history, s.window, fx->n);
        return false;
    }
    s.history = int(history);
    return true;
}

bool mcvApply(McvFx* fx, const McvSettings& s) {
    const int w = s.window;
    const bool newWindow = !fx->configured || w != fx->set.window;
    if (newWindow) {
        _VEXO_XCORRPROC* proc = VEXO_XcorrProcCreate(w, w);
        if (!proc) return false;
        if (fx->xcorr) VEXO_XcorrProcDestroy(fx->xcorr);
        fx->xcorr = proc;
        fx->xout.assign(size_t(VEXO_XcorrVectorLength(proc)), 0.0f);
        fx->analysis.assign(size_t(w), 0.0f);
        VEXO_CreateWindow(VEXO_WINDOW_HANN_PERIODIC, fx->analysis.data(), w);
        for (McvChannel& c : fx->ch) {
            c.input.assign(size_t(w), 0.0f);
            c.accumulator.assign(size_t(w), 0.0f);
            c.work.assign(size_t(w), 0.0f);
            for (McvSlot& slot : c.history)
                slot.samples.assign(size_t(w), 0.0f);
        }
    }
    fx->synthesis.assign(size_t(w), 0.0f);
    VEXO_CreateWindow(s.steps == 1 ? VEXO_WINDOW_RECTANGULAR : VEXO_WINDOW_HANN_PERIODIC, fx->synthesis.data(), w);
    const double mean = VEXO_GetWindowNormFactor(fx->synthesis.data(), w);
    if (mean > 0) FVectorMulScalar(fx->synthesis.data(), float(1.0 / (mean * s.steps)), w);
    for (McvChannel& c : fx->ch) {
        const size_t had = c.history.size();
        c.history.resize(size_t(s.history));
        for (size_t k = had; k < c.history.size(); ++k)
            c.history[k].samples.assign(size_t(w), 0.0f);
        if (c.hangover > s.history) c.hangover = -1;
    }
    const int hop = w / s.steps;
    if (!fx->configured || fx->analysed == 0) fx->fill = (s.steps - 1) * hop;
    fx->fill = std::min(fx->fill, w);
    fx->hop = hop;
    fx->set = s;
    fx->configured = true;
    return true;
}

int mcvConfigure(McvFx* fx, const char* params) {
    McvSettings s = fx->set;
    if (!mcvRead(fx, params ? params : "", s)) return 0;
    try {
        if (!mcvApply(fx, s)) {
            ZKDEBUG_Error(-1, "AUDIOFXJMXCMCVAD_Reconfigure: cannot prepare the analysis");
            return 0;
        }
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOFXJMXCMCVAD_Reconfigure: out of memory");
        return 0;
    }
    return 1;
}

// Analyses the full input windows; answers whether S frames of output are due.
bool mcvAnalyse(McvFx* fx) {
    const int n = fx->n, w = fx->set.window, a = fx->set.history, b = fx->set.border;
    for (McvChannel& c : fx->ch) {
        std::rotate(c.history.rbegin(), c.history.rbegin() + 1, c.history.rend());
        McvSlot& s0 = c.history[0];
        std::memcpy(s0.samples.data(), c.input.data(), size_t(w) * sizeof(float));
        const float* x = s0.samples.data();
        c.work[0] = x[0] - 0.97f * c.emphasis;
        for (int k = 1; k < w; ++k)
            c.work[size_t(k)] = x[k] - 0.97f * x[k - 1];
        c.emphasis = x[w - 1];
        VEXO_ApplyWindow(fx->analysis.data(), c.work.data(), w);
    }
    ++fx->analysed;
    fx->fill -= fx->hop;

    float* m = fx->matrix.data();
    for (int i = 0; i < n; ++i)
        m[i * n + i] = float(FVectorSumOfSquares(fx->ch[size_t(i)].work.data(), w) / w);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            float* r = fx->xout.data();
            VEXO_XcorrProcExecute(fx->xcorr, fx->ch[size_t(i)].work.data(), fx->ch[size_t(j)].work.data(), r);
            m[i * n + j] = FVectorAbsMax(r, w);
            m[j * n + i] = FVectorAbsMax(r + w, int64_t(fx->xout.size()) - w);
        }
    for (int j = 0; j < n; ++j) {
        double score = 0;
        bool othersSilent = true;
        for (int k = 0; k < n; ++k) {
            if (k == j || !(m[k * n + k] > 0)) continue;
            othersSilent = false;
            score += std::log10(double(m[j * n + k]) / double(m[k * n + k]));
        }
        if (m[j * n + j] > 0 && othersSilent) score = double(fx->set.threshold) + 1;
        McvSlot& s0 = fx->ch[size_t(j)].history[0];
        s0.score = score;
        s0.raw = score > double(fx->set.threshold);
        s0.active = s0.raw;
    }
    if (a > 2) {
        for (McvChannel& c : fx->ch) {
            if (c.history[size_t(a - 1)].raw)
                for (int k = std::max(0, a - b); k < a; ++k)
                    c.history[size_t(k)].active = true;
            if (c.history[0].raw) {
                const int h = std::min(std::max(c.hangover, b + 1), a);
                for (int k = 1; k < h; ++k)
                    c.history[size_t(k)].active = true;
                c.hangover = 1;
            } else if (c.hangover > 0) {
                c.hangover = c.hangover >= a ? -1 : c.hangover + 1;
            }
        }
    }
    if (fx->analysed >= a) {
        for (McvChannel& c : fx->ch) {
            const McvSlot& old = c.history[size_t(a - 1)];
            if (!old.active) continue;
            if (fx->set.regions) {
                std::fill(c.accumulator.begin(), c.accumulator.begin() + fx->hop, 1.0f);
            } else {
                const float* x = old.samples.data();
                const float* g = fx->synthesis.data();
                float* acc = c.accumulator.data();
                for (int k = 0; k < w; ++k)
                    acc[k] += x[k] * g[k];
            }
        }
    }
    return fx->analysed >= int64_t(a) + fx->set.steps - 1;
}

void mcvShift(McvFx* fx) {
    const int w = fx->set.window, s = fx->hop;
    for (McvChannel& c : fx->ch) {
        std::memmove(c.input.data(), c.input.data() + s, size_t(w - s) * sizeof(float));
        std::memmove(c.accumulator.data(), c.accumulator.data() + s, size_t(w - s) * sizeof(float));
        std::fill(c.accumulator.begin() + (w - s), c.accumulator.end(), 0.0f);
    }
}

// Where the output of a due window goes: audio frames (kept in the instance until handed out) or
// class records in the caller's room.
struct McvSink {
    bool audio = false;
    int64_t room = 0, written = 0; // windows (classes)
    uint8_t* classes = nullptr;
};

bool mcvHasRoom(const McvFx*, const McvSink& sink) {
    return sink.audio || sink.room - sink.written >= 1;
}

void mcvEmit(McvFx* fx, McvSink& sink, int64_t frames) {
    const int n = fx->n;
    if (sink.audio) {
        const size_t at = fx->owed.size();
        fx->owed.resize(at + size_t(frames * n));
        float* o = fx->owed.data() + at;
        for (int64_t k = 0; k < frames; ++k)
            for (int c = 0; c < n; ++c)
                o[k * n + c] = fx->ch[size_t(c)].accumulator[size_t(k)];
    } else {
        uint8_t* rec = sink.classes + sink.written * n * 8;
        for (int c = 0; c < n; ++c) {
            const McvSlot& old = fx->ch[size_t(c)].history[size_t(fx->set.history - 1)];
            rec[c * 8] = old.active ? 1 : 0;
            rec[c * 8 + 1] = old.raw ? 1 : 0;
        }
        sink.written += 1;
    }
    fx->handed += frames;
}

// Shared intake; answers the frames taken from `samples`.
int64_t mcvIntake(McvFx* fx, const float* samples, int64_t frames, bool last, McvSink& sink) {
    const int n = fx->n, w = fx->set.window;
    int64_t taken = 0;
    while (taken < frames && mcvHasRoom(fx, sink)) {
        const int64_t k = std::min<int64_t>(frames - taken, w - fx->fill);
        for (int c = 0; c < n; ++c) {
            float* dst = fx->ch[size_t(c)].input.data() + fx->fill;
            const float* src = samples + taken * n + c;
            for (int64_t t = 0; t < k; ++t)
                dst[t] = src[t * n];
        }
        fx->fill += int(k);
        taken += k;
        fx->taken += k;
        if (fx->fill == w) {
            if (mcvAnalyse(fx)) mcvEmit(fx, sink, fx->hop);
            mcvShift(fx);
        }
    }
    if (last && taken == frames) {
        while (fx->taken > fx->handed && mcvHasRoom(fx, sink)) {
            for (McvChannel& c : fx->ch)
                std::fill(c.input.begin() + fx->fill, c.input.end(), 0.0f);
            fx->fill = w;
            if (mcvAnalyse(fx)) mcvEmit(fx, sink, std::min<int64_t>(fx->hop, fx->taken - fx->handed));
            mcvShift(fx);
        }
    }
    return taken;
}

void* mcvCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    if (!format) return nullptr;
    const int n = format->numChannels;
    if (n < 1 || n > kMcvMaxChannels) {
        ZKDEBUG_Error(-1, "AUDIOFXJMXCMCVAD_Create: unsupported channel count %d", n);
        return nullptr;
    }
    try {
        auto fx = std::make_unique<McvFx>();
        fx->format = *format;
        fx->n = n;
        fx->ch.resize(size_t(n));
        fx->matrix.assign(size_t(n) * size_t(n), 0.0f);
        if (!mcvConfigure(fx.get(), params)) return nullptr;
        return fx.release();
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOFXJMXCMCVAD_Create: out of memory");
        return nullptr;
    }
}

int mcvReconfigure(void* handle, const char* params) {
    auto* fx = static_cast<McvFx*>(handle);
    if (!fx) return 0;
    std::lock_guard<std::mutex> guard(fx->lock);
    return mcvConfigure(fx, params);
}

int mcvProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool last) {
    auto* fx = static_cast<McvFx*>(handle);
    if (!fx || !inFrames || !outFrames || *inFrames < 0 || *outFrames < 0 || (*inFrames > 0 && !in) ||
        (*outFrames > 0 && !out))
        return 0;
    std::lock_guard<std::mutex> guard(fx->lock);
    if (fx->n < 2) {
        const int64_t k = std::min(*inFrames, *outFrames);
        if (k > 0) std::memcpy(out, in, size_t(k) * size_t(fx->n) * sizeof(float));
        *inFrames = k;
        *outFrames = k;
        return 1;
    }
    try {
        McvSink sink;
        sink.audio = true;
        // Every offered frame is taken; output beyond the caller's room is owed to later calls.
        if (fx->owedRead == fx->owed.size()) fx->owed.clear(), fx->owedRead = 0;
        *inFrames = mcvIntake(fx, in, *inFrames, last, sink);
        const int64_t n = fx->n;
        const int64_t k = std::min(*outFrames, int64_t(fx->owed.size() - fx->owedRead) / n);
        if (k > 0) std::memcpy(out, fx->owed.data() + fx->owedRead, size_t(k * n) * sizeof(float));
        fx->owedRead += size_t(k * n);
        if (fx->owedRead >= fx->owed.size() / 2) {
            fx->owed.erase(fx->owed.begin(), fx->owed.begin() + long(fx->owedRead));
            fx->owedRead = 0;
        }
        *outFrames = k;
        return 1;
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOFXJMXCMCVAD_Process: out of memory");
        return 0;
    }
}

int mcvDestroy(void* handle) {
    if (!handle) return 0;
    delete static_cast<McvFx*>(handle);
    return 1;
}

constexpr _AUDIOEFFECTFILTER mcvDescriptor() {
    _AUDIOEFFECTFILTER d = describeEffect(
        "KepzMultiChannelVad", "JMXCMCVAD",
        "Apply joint maximum crosscorrelation multichannel voice activity dectector", 8192, AUDIOFX_ANY_FORMAT,
        AUDIOFX_FLAG_PROCESS);
    d.Create = mcvCreate;
    d.Reconfigure = mcvReconfigure;
    d.Process = mcvProcess;
    d.Destroy = mcvDestroy;
    return d;
}

McvFx* mcvHandle(void* handle) {
    return static_cast<McvFx*>(handle);
}

} // namespace

extern "C" {

constinit const _AUDIOEFFECTFILTER KepzMultiChannelVad = mcvDescriptor();

int AUDIOFXKEPZMCVAD_GetClass(void* handle, const float* samples, int64_t* frames, uint8_t* classes,
                              int64_t* windows, bool last) {
    McvFx* fx = mcvHandle(handle);
    if (!fx || fx->n < 2 || !frames || !windows || *frames < 0 || *windows < 0 || (*frames > 0 && !samples) ||
        (*windows > 0 && !classes)) {
        ZKDEBUG_Error(-1, "AUDIOFXKEPZMCVAD_GetClass: invalid arguments");
        return 0;
    }
    std::lock_guard<std::mutex> guard(fx->lock);
    try {
        McvSink sink;
        sink.classes = classes;
        sink.room = *windows;
        *frames = mcvIntake(fx, samples, *frames, last, sink);
        *windows = sink.written;
        return 1;
    } catch (...) {
        return 0;
    }
}

int AUDIOFXJMXCMCVAD_GetWindowStepSize(void* handle) {
    McvFx* fx = mcvHandle(handle);
    if (!fx) return -1;
    std::lock_guard<std::mutex> guard(fx->lock);
    return fx->hop;
}

int AUDIOFXJMXCMCVAD_GetNumberStepPerWindow(void* handle) {
    McvFx* fx = mcvHandle(handle);
    if (!fx) return -1;
    std::lock_guard<std::mutex> guard(fx->lock);
    return fx->set.steps;
}

int AUDIOFXJMXCMCVAD_GetMinimumNumberOfFramesToAnalyse(void* handle) {
    McvFx* fx = mcvHandle(handle);
    if (!fx) return -1;
    std::lock_guard<std::mutex> guard(fx->lock);
    return fx->set.history + fx->set.steps - 1;
}

int AUDIOFXJMXCMCVAD_GetNumberFramesToApplySmooth(void* handle) {
    McvFx* fx = mcvHandle(handle);
    if (!fx) return -1;
    std::lock_guard<std::mutex> guard(fx->lock);
    return fx->set.history;
}

} // extern "C"
