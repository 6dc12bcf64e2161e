// Echo cancelling for one microphone per talker: the multichannel activity detector classifies
// each channel per window, then NLMS cancellers (one per ordered channel pair) remove the leakage
// of the talking channels sample by sample; optionally each channel is gated by its activity, with
// half-window fades and faint Gaussian noise where it is muted.
#include "effects/fx_common.h"

#include "zavosignal/audio_voice.h"

#include "vexo/vexo_window.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_random.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using zavo::signal::fx::describeEffect;

constexpr int kMaMaxChannels = 32;

enum MaGain : uint8_t { kMaOnes, kMaZeros, kMaRise, kMaFall };

struct MaFx {
    std::mutex lock;
    _AUDIOFORMAT format{};
    int n = 0;
    bool vadOutput = true;
    float dither = 1.0f / 1024.0f;
    void* inner = nullptr;
    bool configured = false;
    int hop = 0, windows = 0; // S and F
    int steps = 0;
    // Input not yet output, interleaved, from sampleRead on.
    std::vector<float> samples;
    size_t sampleRead = 0;
    int64_t sampleCapacity = 0; // frames
    // Class records not yet used: n * 8 bytes per window, from classRead on.
    std::vector<uint8_t> classes;
    size_t classRead = 0;
    int64_t classCapacity = 0; // windows
    int position = 0;
    std::vector<_AUDIOAECG165*> cancellers; // reference j, near i at i * n + j
    std::vector<float> rise, fall, ones, zeros;
    std::vector<uint8_t> previous;
    // The current window's choices, kept across calls that end inside it.
    std::vector<uint8_t> gains;
    std::vector<uint8_t> raw;
    int talking = 0;
    bool windowReady = false;
    _ZKRANDOM* random = nullptr;

    ~MaFx() {
        if (inner) KepzMultiChannelVad.Destroy(inner);
        for (_AUDIOAECG165*& a : cancellers)
            AUDIOAECG165_Destroy(&a);
        ZKRANDOM_Destroy(random);
    }

    int64_t samplesWaiting() const { return int64_t(samples.size() - sampleRead) / n; }
    int64_t classesWaiting() const { return int64_t(classes.size() - classRead) / (int64_t(n) * 8); }
};

std::string maValue(const char* params, const char* key, size_t room) {
    std::vector<char> buffer(room + 1, '\0');
    ZKSTRING_GetStringValueFromString(params, key, "", buffer.data(), int(buffer.size()));
    return buffer.data();
}

int maConfigure(MaFx* fx, const char* params) {
    const char* p = params ? params : "";
    const bool vadOutput = ZKSTRING_GetBooleanValueFromString(p, "vad_output", fx->vadOutput);
    const float dither = ZKSTRING_GetFloatValueFromString(p, "dither", fx->dither * 32768.0f) / 32768.0f;
    if (!std::isfinite(dither) || dither < 0) {
        ZKDEBUG_Error(-1, "AUDIOFXJMXCAEC_Reconfigure: invalid dither");
        return 0;
    }
    const size_t room = std::strlen(p) + 256;
    std::string inner = maValue(p, "JMXCMCVAD", room);
    inner.resize(room, '\0');
    if (!ZKSTRING_HasParam(inner.c_str(), "number_frames_to_merge"))
        ZKSTRING_AddIntegerValueToString(inner.data(), int(room), "number_frames_to_merge", 32);
    if (!ZKSTRING_HasParam(inner.c_str(), "output_regions"))
        ZKSTRING_AddBooleanValueToString(inner.data(), int(room), "output_regions", true);
    const char* innerText = inner.c_str();
    if (fx->configured) {
        // The buffers and cancellers are sized for the first window and hop.
        const int window = fx->hop * fx->steps;
        const int w = ZKSTRING_GetIntegerValueFromString(innerText, "window_size", window);
        const int s = ZKSTRING_GetIntegerValueFromString(innerText, "step_per_window", fx->steps);
        if (w != window || s != fx->steps) {
            ZKDEBUG_Error(-1,
                          "AUDIOFXJMXCAEC_Reconfigure: the window size and steps stay %d and %d after the first "
                          "configuration (asked %d and %d)",
                          window, fx->steps, w, s);
            return 0;
        }
    }
    if (fx->inner) {
        if (!KepzMultiChannelVad.Reconfigure(fx->inner, innerText)) return 0;
    } else {
        fx->inner = KepzMultiChannelVad.Create(&KepzMultiChannelVad, &fx->format, innerText);
        if (!fx->inner) return 0;
    }
    fx->vadOutput = vadOutput;
    fx->dither = dither;
    if (fx->configured) return 1;

    const int s = AUDIOFXJMXCMCVAD_GetWindowStepSize(fx->inner);
    const int f = AUDIOFXJMXCMCVAD_GetMinimumNumberOfFramesToAnalyse(fx->inner);
    const int steps = AUDIOFXJMXCMCVAD_GetNumberStepPerWindow(fx->inner);
    if (s <= 0 || f <= 0 || steps <= 0) return 0;
    fx->hop = s;
    fx->windows = f;
    fx->steps = steps;
    fx->sampleCapacity = int64_t(f) * s + 16384;
    fx->classCapacity = 2 * int64_t(f);
    fx->samples.reserve(size_t(fx->sampleCapacity * fx->n));
    fx->classes.reserve(size_t(fx->classCapacity * fx->n * 8));
    fx->rise.assign(size_t(s), 1.0f);
    fx->fall.assign(size_t(s), 1.0f);
    fx->ones.assign(size_t(s), 1.0f);
    fx->zeros.assign(size_t(s), 0.0f);
    std::vector<float> hann(static_cast<size_t>(s));
    if (!VEXO_CreateWindow(VEXO_WINDOW_HANN, hann.data(), s)) return 0;
    const int half = s / 2;
    for (int k = 0; k < half; ++k) {
        fx->rise[size_t(k)] = hann[size_t(k)];
        fx->fall[size_t(s - 1 - k)] = hann[size_t(k)];
    }
    fx->previous.assign(size_t(fx->n), 0);
    fx->gains.assign(size_t(fx->n), kMaOnes);
    fx->raw.assign(size_t(fx->n), 0);
    const std::string aec = maValue(p, "AEC", std::strlen(p) + 64);
    for (int k = 0; k < fx->n * fx->n; ++k) {
        _AUDIOAECG165* a = AUDIOAECG165_Create(fx->format, "%s", aec.c_str());
        if (!a) return 0;
        fx->cancellers.push_back(a);
    }
    fx->configured = true;
    return 1;
}

void* maCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    if (!format) return nullptr;
    const int n = format->numChannels;
    if (n < 1 || n > kMaMaxChannels) {
        ZKDEBUG_Error(-1, "AUDIOFXJMXCAEC_Create: unsupported channel count %d", n);
        return nullptr;
    }
    try {
        auto fx = std::make_unique<MaFx>();
        fx->format = *format;
        fx->n = n;
        fx->random = ZKRANDOM_Create(ZKRANDOM_Next64(ZKRANDOM_Global()) ^ uint64_t(std::time(nullptr)));
        if (!fx->random || !maConfigure(fx.get(), params)) return nullptr;
        return fx.release();
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOFXJMXCAEC_Create: out of memory");
        return nullptr;
    }
}

int maReconfigure(void* handle, const char* params) {
    auto* fx = static_cast<MaFx*>(handle);
    if (!fx) return 0;
    std::lock_guard<std::mutex> guard(fx->lock);
    try {
        return maConfigure(fx, params);
    } catch (...) {
        return 0;
    }
}

// Gaussian noise of the dither's deviation (Box-Muller over the instance's generator).
float maNoise(MaFx* fx) {
    const auto uniform = [&] { return (double(ZKRANDOM_Next32(fx->random) >> 1) + 1.0) / 2147483650.0; };
    const double u1 = uniform(), u2 = uniform();
    return float(double(fx->dither) * std::cos(2.0 * M_PI * u2) * std::sqrt(-2.0 * std::log(u1)));
}

// Choices of the window at the front of the class ring; `next` is the following window's records
// (null: inactive).
void maEnterWindow(MaFx* fx, const uint8_t* current, const uint8_t* next) {
    fx->talking = 0;
    for (int i = 0; i < fx->n; ++i) {
        const bool a = current[i * 8] != 0, p = fx->previous[size_t(i)] != 0, x = next && next[i * 8] != 0;
        uint8_t g = kMaOnes;
        if (fx->vadOutput) g = !a ? kMaZeros : !p ? (x ? kMaRise : kMaOnes) : (x ? kMaOnes : kMaFall);
        fx->gains[size_t(i)] = g;
        fx->previous[size_t(i)] = a ? 1 : 0;
        fx->raw[size_t(i)] = current[i * 8 + 1] != 0 ? 1 : 0;
        fx->talking += fx->raw[size_t(i)];
    }
    fx->windowReady = true;
}

const float* maGainVector(const MaFx* fx, uint8_t g) {
    switch (g) {
    case kMaZeros: return fx->zeros.data();
    case kMaRise: return fx->rise.data();
    case kMaFall: return fx->fall.data();
    default: return fx->ones.data();
    }
}

void maFrame(MaFx* fx, const float* x, float* y) {
    const int n = fx->n;
    for (int i = 0; i < n; ++i) {
        const float v = x[i];
        double total = 0;
        for (int j = 0; j < n; ++j) {
            if (j == i) continue;
            _AUDIOAECG165* a = fx->cancellers[size_t(i * n + j)];
            AUDIOAECG165_UpdateMemory(a, x[j], v);
            if (!fx->raw[size_t(j)]) continue;
            const float e = AUDIOAECG165_Process(a);
            total += double(e);
            if (fx->talking == 1) AUDIOAECG165_UpdateFilter(a, v - e);
        }
        const uint8_t g = fx->gains[size_t(i)];
        float out = (v - float(total)) * maGainVector(fx, g)[fx->position];
        if (g == kMaZeros && fx->dither != 0) out += maNoise(fx);
        y[i] = out;
    }
}

int64_t maOutput(MaFx* fx, float* out, int64_t room, bool last) {
    const int n = fx->n;
    const int64_t waiting = fx->classesWaiting();
    int64_t usable = waiting - 1;
    bool closing = false;
    if (last && fx->classCapacity - waiting > 1) usable = waiting, closing = true;
    if (usable <= 0) return 0;
    const int64_t total = std::min({usable * fx->hop - fx->position, room, fx->samplesWaiting()});
    if (total <= 0) return 0;
    const size_t recordBytes = size_t(n) * 8;
    int64_t done = 0, completed = 0;
    while (done < total) {
        const uint8_t* current = fx->classes.data() + fx->classRead + size_t(completed) * recordBytes;
        if (!fx->windowReady) {
            const bool hasNext = completed + 1 < waiting;
            if (!hasNext && !closing) break;
            maEnterWindow(fx, current, hasNext ? current + recordBytes : nullptr);
        }
        const int64_t k = std::min<int64_t>(fx->hop - fx->position, total - done);
        const float* x = fx->samples.data() + fx->sampleRead + size_t(done * n);
        for (int64_t t = 0; t < k; ++t) {
            maFrame(fx, x + t * n, out + (done + t) * n);
            ++fx->position;
        }
        done += k;
        if (fx->position == fx->hop) {
            fx->position = 0;
            fx->windowReady = false;
            ++completed;
        }
    }
    fx->classRead += size_t(completed) * recordBytes;
    fx->sampleRead += size_t(done * n);
    return done;
}

// Drops the used front of a buffer once it is large, so appends stay amortised.
template <class T> void maCompact(std::vector<T>& v, size_t& read) {
    if (read == 0) return;
    if (read == v.size()) {
        v.clear();
        read = 0;
    } else if (read >= v.size() / 2) {
        v.erase(v.begin(), v.begin() + long(read));
        read = 0;
    }
}

int maProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool last) {
    auto* fx = static_cast<MaFx*>(handle);
    if (!fx || !inFrames || !outFrames || *inFrames < 0 || *outFrames < 0 || (*inFrames > 0 && !in) ||
        (*outFrames > 0 && !out))
        return 0;
    std::lock_guard<std::mutex> guard(fx->lock);
    const int n = fx->n;
    if (n < 2) {
        const int64_t k = std::min(*inFrames, *outFrames);
        if (k > 0) std::memcpy(out, in, size_t(k) * sizeof(float));
        *inFrames = k;
        *outFrames = k;
        return 1;
    }
    try {
        maCompact(fx->samples, fx->sampleRead);
        maCompact(fx->classes, fx->classRead);
        const int64_t offered = std::min(*inFrames, fx->sampleCapacity - fx->samplesWaiting());
        int64_t frames = std::max<int64_t>(0, offered);
        const int64_t waiting = fx->classesWaiting();
        int64_t windows = fx->classCapacity - waiting;
        const size_t recordBytes = size_t(n) * 8;
        const size_t at = fx->classes.size();
        fx->classes.resize(at + size_t(windows) * recordBytes, 0);
        const bool lastCall = last && frames == *inFrames;
        const int r = AUDIOFXKEPZMCVAD_GetClass(fx->inner, in, &frames, fx->classes.data() + at, &windows, lastCall);
        fx->classes.resize(at + size_t(std::max<int64_t>(0, windows)) * recordBytes);
        if (!r) return 0;
        if (frames > 0) fx->samples.insert(fx->samples.end(), in, in + frames * n);
        *inFrames = frames;
        *outFrames = maOutput(fx, out, *outFrames, lastCall && frames == offered);
        return 1;
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOFXJMXCAEC_Process: out of memory");
        return 0;
    }
}

int maInitialDelay(void* handle) {
    auto* fx = static_cast<MaFx*>(handle);
    if (!fx) return 0;
    std::lock_guard<std::mutex> guard(fx->lock);
    return fx->hop * fx->windows;
}

int maDestroy(void* handle) {
    if (!handle) return 0;
    delete static_cast<MaFx*>(handle);
    return 1;
}

constexpr _AUDIOEFFECTFILTER maDescriptor() {
    _AUDIOEFFECTFILTER d = describeEffect("KepzEchoCancelator", "JMXCAEC", "Apply ZORU acoustic echo cancelator",
                                          8192, AUDIOFX_ANY_FORMAT, AUDIOFX_FLAG_PROCESS);
    d.Create = maCreate;
    d.Reconfigure = maReconfigure;
    d.Process = maProcess;
    d.Destroy = maDestroy;
    d.InitialDelay = maInitialDelay;
    return d;
}

} // namespace

extern "C" constinit const _AUDIOEFFECTFILTER KepzEchoCancelator = maDescriptor();
