// Spectral noise reduction ("NOISEREDUCTION" and its exported engine): short-time Fourier analysis,
// per-bin noise decisions against a noise profile, attack/release smoothing, overlap-add synthesis.
#include "effects/fx_common.h"
#include "effects/noise_profile_internal.h"

#include "zavosignal/audio_denoise.h"

#include "vexo/vexo_fft.h"
#include "vexo/vexo_window.h"

#include "zavokit/zk_string.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace zavo::signal::fx;

namespace {

constexpr int kQueue = 128;
constexpr double kLn10 = 2.302585092994046;

struct Record {
    std::vector<float> complex, power, gain;
};

struct FftDeleter {
    void operator()(_VEXO_FFTPROC* p) const {
        if (p) VEXO_FFTProcDestroy(p);
    }
};
using FftPtr = std::unique_ptr<_VEXO_FFTPROC, FftDeleter>;

// Times that are negative or not finite count as 0.
double safeTime(double t) {
    return std::isfinite(t) && t > 0.0 ? t : 0.0;
}

// "noise_profile" names a plain path or a file:// name; other schemes are not opened.
bool plainPath(std::string& path) {
    if (path.rfind("file://", 0) == 0) {
        path.erase(0, 7);
        return !path.empty();
    }
    return path.find("://") == std::string::npos && path.find('|') == std::string::npos;
}

} // namespace

struct _AUDIOFXNOISEREDUCTOR {
    _AUDIOFORMAT format{};
    _AUDIONOISEPROFILE* profile = nullptr;
    const float* channelProfile[AUDIO_MAX_CHANNELS] = {};
    int analysisType = VEXO_WINDOW_HANN_PERIODIC, synthesisType = VEXO_WINDOW_HANN_PERIODIC;
    std::vector<float> analysisWindow, synthesisWindow;
    FftPtr fft, ifft;
    std::vector<std::vector<Record>> queue; // per channel, history records (record 0 newest)
    std::vector<float> scratch, frame;
    std::vector<double> logSums;
    std::vector<int> zeroCounts, plainCounts, attCounts;
    std::vector<float> attPowers; // attenuation^(j / (2B + 1))
    std::vector<std::vector<float>> input, accumulator;
    std::vector<float> fifo; // interleaved output waiting for room: [fifoHead, fifoEnd)
    size_t fifoHead = 0, fifoEnd = 0;

    float noiseGainDb = -12.0f, noiseGain = 0.0f, sensitivity = 6.0f, sensitivityFactor = 0.0f;
    float attackTime = 0.02f, releaseTime = 0.1f;
    int smoothing = 3, startFrequency = 0, endFrequency = -1;
    bool keepOnlyNoise = false, outputResidue = false;

    int windowSize = 0, hop = 0, steps = 0, examined = 0, history = 0, centre = 0, fill = 0, spectrumSize = 0;
    int startBin = 0, endBin = 0, attackWindows = 0, releaseWindows = 0;
    float attenuation = 0.0f, attackFactor = 0.0f, releaseFactor = 0.0f, powerScale = 1.0f;
    int64_t processed = 0, taken = 0, outputPosition = 0;
};

namespace {

using Reductor = _AUDIOFXNOISEREDUCTOR;

// Runs the configuration; the instance changes only when every step succeeds.
bool configure(Reductor* r, const char* params, bool initial) {
    const int rate = r->format.sampleRate;
    _AUDIONOISEPROFILE* candidate = nullptr;
    char pathText[4096];
    if (ZKSTRING_GetStringValueFromString(params, "noise_profile", "", pathText, int(sizeof pathText)) == 1 &&
        pathText[0]) {
        std::string path = pathText;
        if (plainPath(path)) {
            candidate = AUDIONOISEPROFILE_Load(path.c_str());
            if (candidate && candidate->format.sampleRate != rate) AUDIONOISEPROFILE_Destroy(&candidate);
        }
    }
    if (!candidate && !r->profile) {
        candidate = AUDIONOISEPROFILE_Create(r->format, "%s", params ? params : "");
        if (!candidate) return false;
    }
    auto fail = [&] {
        if (candidate) AUDIONOISEPROFILE_Destroy(&candidate);
        return false;
    };
    _AUDIONOISEPROFILE* profile = candidate ? candidate : r->profile;
    if (profile->format.sampleRate != rate) return fail();

    float gainDb = ZKSTRING_GetFloatValueFromString(params, "noise_gain_in_db", r->noiseGainDb);
    float gain = float(std::pow(10.0, double(gainDb) / 20.0));
    if (ZKSTRING_HasParam(params, "noise_gain")) {
        const float linear = ZKSTRING_GetFloatValueFromString(params, "noise_gain", gain);
        if (linear != gain) {
            gain = std::max(linear, 0.0f);
            gainDb = gain > 0.0f ? float(20.0 * std::log10(double(gain))) : -INFINITY;
        }
    }
    const float sensitivity = ZKSTRING_GetFloatValueFromString(params, "sensitivity", r->sensitivity);
    const float attack = float(safeTime(ZKSTRING_GetDoubleValueFromString(params, "attack_time", r->attackTime)));
    const float release =
        float(safeTime(ZKSTRING_GetDoubleValueFromString(params, "release_time", r->releaseTime)));
    const int smoothing = std::max(0, ZKSTRING_GetIntegerValueFromString(params, "frequency_smothing_band", r->smoothing));

    const int w = normaliseWindowSize(ZKSTRING_GetIntegerValueFromString(
        params, "window_size", initial ? profile->windowSize : r->windowSize));
    if (w != profile->windowSize) return fail();
    int anaType = VEXO_GetWindowTypeFromStringConfig(params, "window_type", initial ? profile->windowType : r->analysisType);
    anaType = VEXO_GetWindowTypeFromStringConfig(params, "analysis_window_type", anaType);
    const int synType = VEXO_GetWindowTypeFromStringConfig(params, "synthesis_window_type",
                                                           initial ? VEXO_WINDOW_HANN_PERIODIC : r->synthesisType);
    const int steps = normaliseSteps(ZKSTRING_GetIntegerValueFromString(params, "step_per_window", initial ? 4 : r->steps), w);
    const int hop = w / steps;
    const int examined = steps + 1;
    const int centre = examined / 2;
    const double attackExact = double(rate) * double(attack) / double(hop) + 1.0;
    const int attackWindows = int(std::min(attackExact, double(kQueue)));
    int history = centre + attackWindows;
    if (examined >= history) history = examined;
    history = std::min(history, kQueue);

    // New buffers and processors are made before anything is replaced.
    const bool sizeChanged = w != r->windowSize || r->input.empty();
    FftPtr fft, ifft;
    if (sizeChanged) {
        fft.reset(VEXO_FFTProcCreate(w));
        ifft.reset(VEXO_IFFTProcCreate(w));
        if (!fft || !ifft) return fail();
    }
    const int bins = w / 2 + 1;
    try {
        if (sizeChanged) {
            r->analysisWindow.assign(size_t(w), 0.0f);
            r->synthesisWindow.assign(size_t(w), 0.0f);
            r->input.assign(size_t(r->format.numChannels), std::vector<float>(size_t(w), 0.0f));
            r->accumulator.assign(size_t(r->format.numChannels), std::vector<float>(size_t(w), 0.0f));
            r->scratch.assign(size_t(w), 0.0f);
            r->frame.assign(size_t(w), 0.0f);
            r->logSums.assign(size_t(bins + 1), 0.0);
            r->zeroCounts.assign(size_t(bins + 1), 0);
            r->plainCounts.assign(size_t(bins + 1), 0);
            r->attCounts.assign(size_t(bins + 1), 0);
            r->queue.assign(size_t(r->format.numChannels), {});
            r->fft = std::move(fft);
            r->ifft = std::move(ifft);
        }
        for (auto& records : r->queue)
            while (int(records.size()) < history)
                records.push_back(Record{std::vector<float>(size_t(2 * (bins + 3)), 0.0f),
                                         std::vector<float>(size_t(bins + 3), 0.0f),
                                         std::vector<float>(size_t(bins + 3), 1.0f)});
    } catch (...) {
        return fail();
    }
    if (sizeChanged || anaType != r->analysisType || synType != r->synthesisType || steps != r->steps) {
        VEXO_CreateWindow(anaType, r->analysisWindow.data(), w);
        const double m = VEXO_GetTwoWindowNormFactor(r->analysisWindow.data(), r->analysisWindow.data(), w);
        r->powerScale = m > 0.0 ? float(1.0 / (double(rate) * w * m)) : 1.0f;
        VEXO_CreateWindow(synType, r->synthesisWindow.data(), w);
        const double cross = VEXO_GetTwoWindowNormFactor(r->analysisWindow.data(), r->synthesisWindow.data(), w);
        const float k = cross > 0.0 ? float(1.0 / (double(steps) * cross)) : 1.0f;
        for (float& v : r->synthesisWindow)
            v *= k;
    }

    // Committed from here on.
    if (candidate) {
        if (r->profile) AUDIONOISEPROFILE_Destroy(&r->profile);
        r->profile = candidate;
    }
    for (int c = 0; c < r->format.numChannels; ++c)
        r->channelProfile[c] = AUDIONOISEPROFILE_GetChannelProfile(r->profile, c);
    r->noiseGainDb = gainDb;
    r->noiseGain = gain;
    r->sensitivity = sensitivity;
    r->sensitivityFactor = float(double(sensitivity) * kLn10);
    r->attackTime = attack;
    r->releaseTime = release;
    r->smoothing = smoothing;
    r->windowSize = w;
    r->analysisType = anaType;
    r->synthesisType = synType;
    r->steps = steps;
    r->hop = hop;
    r->examined = examined;
    r->centre = centre;
    r->history = history;
    r->attackWindows = attackWindows;
    r->spectrumSize = bins;
    r->keepOnlyNoise = ZKSTRING_GetBooleanValueFromString(params, "keep_only_noise", initial ? false : r->keepOnlyNoise);
    r->outputResidue = ZKSTRING_GetBooleanValueFromString(params, "output_residue", initial ? false : r->outputResidue);
    const int nyquist = rate / 2;
    int start = std::clamp(ZKSTRING_GetIntegerValueFromString(params, "start_frequency", initial ? 0 : r->startFrequency), 0, nyquist);
    int end = std::clamp(ZKSTRING_GetIntegerValueFromString(params, "end_frequency", initial ? nyquist : r->endFrequency), 0, nyquist);
    if (start > end) std::swap(start, end);
    r->startFrequency = start;
    r->endFrequency = end;
    const double perHz = nyquist > 0 ? double(w / 2 + 1) / double(nyquist) : 0.0;
    r->startBin = std::min(int(double(start) * perHz), bins);
    r->endBin = std::min(int(double(end) * perHz), bins);
    r->attenuation = gain;
    r->attackFactor = float(std::pow(10.0, double(gainDb) / attackWindows / 20.0));
    r->releaseWindows = int(double(rate) * double(release) / double(hop) + 1.0);
    r->releaseFactor = float(std::pow(10.0, double(gainDb) / r->releaseWindows / 20.0));
    r->attPowers.clear();
    if (smoothing > 0 && smoothing <= 256 && gain > 0.0f) {
        const int full = 2 * smoothing + 1;
        for (int j = 0; j <= full; ++j)
            r->attPowers.push_back(float(std::exp(std::log(double(gain)) * double(j) / double(full))));
    }

    // The stream restarts.
    r->processed = 0;
    r->taken = 0;
    r->fill = w - hop;
    for (auto& v : r->input)
        std::fill(v.begin(), v.end(), 0.0f);
    for (auto& v : r->accumulator)
        std::fill(v.begin(), v.end(), 0.0f);
    r->outputPosition = -(w - hop);
    r->fifoHead = r->fifoEnd = 0;
    return true;
}

// Gains of the oldest record: geometric mean over k - B .. k + B. Most gains are 1 or the
// attenuation, whose logarithms are known; windows made of those two alone take a power from a table.
void smoothGains(Reductor* r, float* gain) {
    const int b = r->smoothing, n = r->spectrumSize;
    if (b <= 0) return;
    std::vector<double>& sum = r->logSums;
    std::vector<int>& zeros = r->zeroCounts;
    std::vector<int>& plain = r->plainCounts; // gains equal to 1 or to the attenuation
    std::vector<int>& atts = r->attCounts;
    const float att = r->attenuation;
    const double logAtt = att > 0.0f ? std::log(double(att)) : 0.0;
    for (int k = 0; k < n; ++k) {
        const float g = gain[k];
        const bool zero = !(g > 0.0f);
        const bool one = g == 1.0f, isAtt = g == att && !zero;
        sum[size_t(k + 1)] = sum[size_t(k)] + (zero || one ? 0.0 : isAtt ? logAtt : std::log(double(g)));
        zeros[size_t(k + 1)] = zeros[size_t(k)] + (zero ? 1 : 0);
        plain[size_t(k + 1)] = plain[size_t(k)] + (one || isAtt ? 1 : 0);
        atts[size_t(k + 1)] = atts[size_t(k)] + (isAtt && !one ? 1 : 0);
    }
    const int full = 2 * b + 1;
    const bool table = int(r->attPowers.size()) == full + 1;
    for (int k = 0; k < n; ++k) {
        const int lo = std::max(0, k - b), hi = std::min(n - 1, k + b);
        if (zeros[size_t(hi + 1)] - zeros[size_t(lo)] > 0) {
            gain[k] = 0.0f;
            continue;
        }
        const int size = hi - lo + 1;
        if (table && size == full && plain[size_t(hi + 1)] - plain[size_t(lo)] == size) {
            gain[k] = r->attPowers[size_t(atts[size_t(hi + 1)] - atts[size_t(lo)])];
            continue;
        }
        gain[k] = float(std::exp((sum[size_t(hi + 1)] - sum[size_t(lo)]) / double(size)));
    }
}

// One window of one channel; true when it yields output in the accumulator.
bool processWindow(Reductor* r, int c) {
    const int w = r->windowSize, n = r->spectrumSize, centre = r->centre, history = r->history;
    if (!r->channelProfile[c]) {
        std::fill(r->accumulator[size_t(c)].begin(), r->accumulator[size_t(c)].end(), 0.0f);
        return true;
    }
    std::vector<Record>& q = r->queue[size_t(c)];
    std::rotate(q.begin(), q.begin() + (history - 1), q.begin() + history);
    Record& now = q[0];
    const float* in = r->input[size_t(c)].data();
    for (int i = 0; i < w; ++i)
        r->frame[size_t(i)] = in[i] * r->analysisWindow[size_t(i)];
    powerSpectrum(r->fft.get(), r->frame.data(), now.complex.data(), now.power.data(), n);
    float* power = now.power.data();
    power[0] *= r->powerScale;
    for (int k = 1; k < n - 1; ++k)
        power[k] *= 2.0f * r->powerScale;
    power[n - 1] *= r->powerScale;

    const float* profile = r->channelProfile[c];
    const int lo = r->startBin, hi = r->endBin;
    const int examined = std::min(r->examined, history);
    float* centreGain = q[size_t(centre)].gain.data();
    if (r->keepOnlyNoise) {
        std::fill(centreGain, centreGain + n, 0.0f);
    } else {
        float* g0 = now.gain.data();
        for (int k = 0; k < n; ++k)
            g0[k] = (k < lo || k >= hi) ? 1.0f : r->attenuation;
    }
    for (int k = lo; k < hi; ++k) {
        float first = -1.0f, second = -1.0f;
        for (int j = 0; j < examined; ++j) {
            const float v = q[size_t(j)].power[size_t(k)];
            if (v > first) {
                second = first;
                first = v;
            } else if (v > second) {
                second = v;
            }
        }
        const bool noise = second <= r->sensitivityFactor * profile[k];
        if (r->keepOnlyNoise)
            centreGain[k] = noise ? 1.0f : 0.0f;
        else if (!noise)
            centreGain[k] = 1.0f;
    }
    if (!r->keepOnlyNoise) {
        for (int k = lo; k < hi; ++k) {
            for (int j = centre + 1; j < history; ++j) {
                const float m = std::max(r->attenuation, q[size_t(j - 1)].gain[size_t(k)] * r->attackFactor);
                if (m > q[size_t(j)].gain[size_t(k)])
                    q[size_t(j)].gain[size_t(k)] = m;
                else
                    break;
            }
            if (centre >= 1) {
                float& g = q[size_t(centre - 1)].gain[size_t(k)];
                g = std::max({g, r->attenuation, centreGain[k] * r->releaseFactor});
            }
        }
    }
    if (r->processed < history - 1) return false;
    Record& oldest = q[size_t(history - 1)];
    if (!r->keepOnlyNoise) smoothGains(r, oldest.gain.data());
    float* spectrum = oldest.complex.data();
    const float* gain = oldest.gain.data();
    for (int k = 0; k <= w / 2; ++k) {
        const float g = r->outputResidue ? gain[k] - 1.0f : gain[k];
        spectrum[2 * k] *= g;
        spectrum[2 * k + 1] *= g;
    }
    VEXO_IFFTProcExecuteEx(r->ifft.get(), spectrum, r->scratch.data(), true);
    float* acc = r->accumulator[size_t(c)].data();
    for (int i = 0; i < w; ++i)
        acc[i] += r->scratch[size_t(i)] * r->synthesisWindow[size_t(i)];
    return true;
}

// Every channel's window, and the hop of output it releases (count frames of it kept).
void processAll(Reductor* r, int64_t keep) {
    const int channels = r->format.numChannels, h = r->hop, w = r->windowSize;
    bool produced = false;
    for (int c = 0; c < channels; ++c)
        produced = processWindow(r, c) || produced;
    if (produced) {
        if (r->outputPosition >= 0) {
            const size_t at = r->fifoEnd;
            r->fifoEnd += size_t(keep * channels);
            if (r->fifoEnd > r->fifo.size()) r->fifo.resize(std::max(r->fifoEnd, 2 * r->fifo.size()));
            for (int c = 0; c < channels; ++c) {
                const float* acc = r->accumulator[size_t(c)].data();
                for (int64_t i = 0; i < keep; ++i)
                    r->fifo[at + size_t(i * channels + c)] = acc[i];
            }
        }
        for (auto& acc : r->accumulator) {
            std::memmove(acc.data(), acc.data() + h, size_t(w - h) * sizeof(float));
            std::fill(acc.begin() + (w - h), acc.end(), 0.0f);
        }
        r->outputPosition += keep;
    }
    for (auto& in : r->input)
        std::memmove(in.data(), in.data() + h, size_t(w - h) * sizeof(float));
    r->fill -= h;
    ++r->processed;
}

void completeWithZeros(Reductor* r) {
    for (auto& in : r->input)
        std::fill(in.begin() + r->fill, in.end(), 0.0f);
    r->fill = r->windowSize;
}

} // namespace

extern "C" {

_AUDIOFXNOISEREDUCTOR* AUDIOFXNOISEREDUCTOR_Create(const _AUDIOFORMAT* format, const char* paramsFormat, ...) {
    if (!format || !AUDIO_IsValidFormat(format)) return nullptr;
    va_list args;
    va_start(args, paramsFormat);
    const std::string params = zavo::signal::formatText(paramsFormat, args);
    va_end(args);
    auto* r = new (std::nothrow) _AUDIOFXNOISEREDUCTOR;
    if (!r) return nullptr;
    r->format = *format;
    bool ok = false;
    try {
        ok = configure(r, params.c_str(), true);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        AUDIOFXNOISEREDUCTOR_Destroy(r);
        return nullptr;
    }
    return r;
}

int AUDIOFXNOISEREDUCTOR_Reconfigure(_AUDIOFXNOISEREDUCTOR* r, const char* params) {
    if (!r) return 0;
    try {
        return configure(r, params ? params : "", false) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int AUDIOFXNOISEREDUCTOR_ProcessSamples(_AUDIOFXNOISEREDUCTOR* r, const float* in, int64_t* inFrames, float* out,
                                        int64_t* outFrames, bool last) {
    if (!r || !inFrames || !outFrames || *inFrames < 0 || *outFrames < 0) return 0;
    if (*inFrames > 0 && !in) return 0;
    const int channels = r->format.numChannels, w = r->windowSize, h = r->hop;
    const int64_t frames = *inFrames;
    try {
        int64_t done = 0;
        while (done < frames) {
            const int64_t n = std::min<int64_t>(frames - done, w - r->fill);
            const float* src = in + done * channels;
            for (int c = 0; c < channels; ++c) {
                float* dst = r->input[size_t(c)].data() + r->fill;
                for (int64_t i = 0; i < n; ++i)
                    dst[i] = src[i * channels + c];
            }
            r->fill += int(n);
            done += n;
            r->taken += n;
            if (r->fill == w) processAll(r, h);
        }
        if (last) {
            while (r->outputPosition < r->taken) {
                const int64_t n = std::min<int64_t>(h, r->taken - r->outputPosition);
                completeWithZeros(r);
                processAll(r, r->outputPosition < 0 ? h : n);
            }
        }
    } catch (...) {
        return 0;
    }
    const int64_t ready = int64_t(r->fifoEnd - r->fifoHead) / channels;
    const int64_t n = std::min(ready, *outFrames);
    if (n > 0) {
        if (!out) return 0;
        std::memcpy(out, r->fifo.data() + r->fifoHead, size_t(n * channels) * sizeof(float));
        r->fifoHead += size_t(n * channels);
    }
    if (r->fifoHead == r->fifoEnd) {
        r->fifoHead = r->fifoEnd = 0;
    } else if (r->fifoHead > (size_t(1) << 20)) {
        std::memmove(r->fifo.data(), r->fifo.data() + r->fifoHead, (r->fifoEnd - r->fifoHead) * sizeof(float));
        r->fifoEnd -= r->fifoHead;
        r->fifoHead = 0;
    }
    *inFrames = frames;
    *outFrames = n;
    return 1;
}

_AUDIONOISEPROFILE* AUDIOFXNOISEREDUCTOR_GetNoiseProfile(_AUDIOFXNOISEREDUCTOR* r) {
    return r ? r->profile : nullptr;
}

int AUDIOFXNOISEREDUCTOR_GetInfo(_AUDIOFXNOISEREDUCTOR* r, _AUDIOFXNOISEREDUCTORINFO* info) {
    if (!r || !info) return 0;
    *info = _AUDIOFXNOISEREDUCTORINFO{r->windowSize,     r->hop,          r->steps,      r->examined,
                                      r->history,        r->centre,       r->attackWindows, r->releaseWindows,
                                      r->startBin,       r->endBin,       r->spectrumSize,  r->attenuation,
                                      r->attackFactor,   r->releaseFactor, r->noiseGainDb,  r->sensitivityFactor};
    return 1;
}

int AUDIOFXNOISEREDUCTOR_Destroy(_AUDIOFXNOISEREDUCTOR* r) {
    if (!r) return 0;
    if (r->profile) AUDIONOISEPROFILE_Destroy(&r->profile);
    delete r;
    return 1;
}

} // extern "C"

namespace {

void* noiseReductionCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    return AUDIOFXNOISEREDUCTOR_Create(format, "%s", params ? params : "");
}

int noiseReductionReconfigure(void* handle, const char* params) {
    return AUDIOFXNOISEREDUCTOR_Reconfigure(static_cast<_AUDIOFXNOISEREDUCTOR*>(handle), params);
}

int noiseReductionProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames,
                          bool last) {
    // The path's drain (no input) only collects what is ready: the frames held at the end were
    // already pushed out by the silence the path feeds, so flushing again would add length.
    if (!in && inFrames && *inFrames == 0) last = false;
    return AUDIOFXNOISEREDUCTOR_ProcessSamples(static_cast<_AUDIOFXNOISEREDUCTOR*>(handle), in, inFrames, out,
                                               outFrames, last);
}

int noiseReductionDestroy(void* handle) {
    return AUDIOFXNOISEREDUCTOR_Destroy(static_cast<_AUDIOFXNOISEREDUCTOR*>(handle));
}

constexpr _AUDIOEFFECTFILTER noiseReductionDescriptor() {
    _AUDIOEFFECTFILTER d = describeEffect("Noise Reduction", "NOISEREDUCTION", "Apply noise reduction", 8192,
                                          AUDIOFX_ANY_FORMAT, AUDIOFX_FLAG_PROCESS);
    d.Create = noiseReductionCreate;
    d.Reconfigure = noiseReductionReconfigure;
    d.Process = noiseReductionProcess;
    d.Destroy = noiseReductionDestroy;
    return d;
}

} // namespace

extern "C" constinit const _AUDIOEFFECTFILTER NoiseReductionEffect = noiseReductionDescriptor();
