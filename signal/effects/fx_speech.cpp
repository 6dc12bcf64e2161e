// Speech effects: noise suppressor (NOISESUP), cross-channel echo cancelling (MCAEC), gain control
// (AGC) and a conference gate that passes only the loudest channel (CONF).
#include "effects/fx_common.h"

#include "zavosignal/audio_voice.h"

#include "vexo/vexo_noise.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_random.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

using zavo::signal::fx::describeEffect;

constexpr int kSpeechMaxChannels = 32;

// Output frames made but not yet handed out, interleaved.
struct PendingOutput {
    std::vector<float> samples;
    size_t read = 0;
    int channels = 1;

    int64_t frames() const { return int64_t(samples.size() - read) / channels; }
    void append(const float* frame, int64_t count) {
        if (read > 0 && read == samples.size()) samples.clear(), read = 0;
        samples.insert(samples.end(), frame, frame + count * channels);
    }
    // Writes up to room frames at out; answers the frames written.
    int64_t drain(float* out, int64_t room) {
        const int64_t n = std::min(room, frames());
        if (n <= 0) return 0;
        std::memcpy(out, samples.data() + read, size_t(n * channels) * sizeof(float));
        read += size_t(n * channels);
        if (read == samples.size()) samples.clear(), read = 0;
        return n;
    }
};

bool speechArgs(const float* in, const int64_t* inFrames, const float* out, const int64_t* outFrames) {
    return inFrames && outFrames && *inFrames >= 0 && *outFrames >= 0 && (*inFrames == 0 || in) &&
           (*outFrames == 0 || out);
}

// ---- NOISESUP ------------------------------------------------------------------------------------

struct NoiseSupFx {
    int channels = 0;
    int frame = 0;
    std::vector<_VEXO_NOISESUP*> suppressors;
    std::vector<float> buffer;

    ~NoiseSupFx() {
        for (_VEXO_NOISESUP* s : suppressors)
            VEXO_DestroyNoiseSup(s);
    }
};

void* noiseSupCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    if (!format) return nullptr;
    const int rate = format->sampleRate;
    if (rate != 8000 && rate != 16000 && rate != 32000) {
        ZKDEBUG_Error(-1, "(AUDIOFXNOISESUP)_Create: Invalid sample rate!");
        return nullptr;
    }
    if (format->numChannels < 1 || format->numChannels > kSpeechMaxChannels) {
        ZKDEBUG_Error(-1, "(AUDIOFXNOISESUP)_Create: unsupported channel count %d", format->numChannels);
        return nullptr;
    }
    const int intensity = params ? ZKSTRING_GetIntegerValueFromString(params, "intensity", 2) : 2;
    const int mode = intensity == 0 ? 0 : intensity == 1 ? 1 : 2;
    try {
        auto fx = std::make_unique<NoiseSupFx>();
        fx->channels = format->numChannels;
        for (int c = 0; c < fx->channels; ++c) {
            _VEXO_NOISESUP* s = VEXO_CreateNoiseSupEx(rate, mode);
            if (!s) {
                ZKDEBUG_Error(-1, "(AUDIOFXNOISESUP)_Create: cannot create a suppressor");
                return nullptr;
            }
            fx->suppressors.push_back(s);
        }
        fx->frame = VEXO_NoiseSupBufferSize(fx->suppressors[0]);
        if (fx->frame <= 0) return nullptr;
        fx->buffer.resize(size_t(fx->channels) * size_t(fx->frame));
        return fx.release();
    } catch (...) {
        return nullptr;
    }
}

// One frame of every channel through its suppressor; in holds `count` frames, the rest is zero.
bool noiseSupFrame(NoiseSupFx* fx, const float* in, float* out, int count) {
    const int n = fx->channels, f = fx->frame;
    for (int c = 0; c < n; ++c) {
        float* b = fx->buffer.data() + size_t(c) * size_t(f);
        for (int i = 0; i < f; ++i)
            b[i] = i < count ? in[i * n + c] : 0.0f;
        if (!VEXO_DoNoiseSup(fx->suppressors[size_t(c)], b, b)) return false;
        for (int i = 0; i < count; ++i)
            out[i * n + c] = b[i];
    }
    return true;
}

int noiseSupProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool last) {
    auto* fx = static_cast<NoiseSupFx*>(handle);
    if (!fx || !speechArgs(in, inFrames, out, outFrames)) return 0;
    const int64_t total = *inFrames, room = *outFrames, f = fx->frame, n = fx->channels;
    int64_t done = 0;
    while (total - done >= f && room - done >= f) {
        if (!noiseSupFrame(fx, in + done * n, out + done * n, int(f))) return 0;
        done += f;
    }
    const int64_t rest = total - done;
    if (last && rest > 0 && rest < f && room - done >= rest) {
        if (!noiseSupFrame(fx, in + done * n, out + done * n, int(rest))) return 0;
        done += rest;
    }
    *inFrames = done;
    *outFrames = done;
    return 1;
}

int noiseSupDestroy(void* handle) {
    auto* fx = static_cast<NoiseSupFx*>(handle);
    if (!fx) return 0;
    bool ok = true;
    for (_VEXO_NOISESUP*& s : fx->suppressors) {
        ok = VEXO_DestroyNoiseSup(s) && ok;
        s = nullptr;
    }
    delete fx;
    return ok ? 1 : 0;
}

// ---- Frame-based effects over WebRTC (MCAEC, AGC) --------------------------------------------------

struct FramedFx {
    _AUDIOFORMAT format{};
    int channels = 0;
    int frame = 0;
    std::vector<float> input;  // planar: channel c at c * frame
    std::vector<float> output; // interleaved frame
    int fill = 0;
    PendingOutput pending;
};

struct McaecFx : FramedFx {
    std::vector<_AUDIOAEC*> cancellers; // near j, far i at j * n + i
    std::vector<float> sum, estimate, cleaned;

    ~McaecFx() {
        for (_AUDIOAEC*& a : cancellers)
            AUDIOAEC_Destroy(&a);
    }
};

struct AgcFx : FramedFx {
    std::vector<_AUDIOAGC*> controllers;
    std::vector<int> levels;
    int maxGain = 100, refGain = 50;
    bool simulate = false;
    std::vector<int16_t> words;

    ~AgcFx() {
        for (_AUDIOAGC* a : controllers)
            AUDIOAGC_Destroy(a);
    }
};

bool framedInit(FramedFx& fx, const _AUDIOFORMAT& format, int frame) {
    fx.format = format;
    fx.channels = format.numChannels;
    fx.frame = frame;
    fx.input.assign(size_t(fx.channels) * size_t(frame), 0.0f);
    fx.output.assign(size_t(fx.channels) * size_t(frame), 0.0f);
    fx.pending.channels = fx.channels;
    return true;
}

void* mcaecCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char*) {
    if (!format) return nullptr;
    const int n = format->numChannels;
    if (n < 1 || n > kSpeechMaxChannels) {
        ZKDEBUG_Error(-1, "AUDIOFXMCAEC_Create: unsupported channel count %d", n);
        return nullptr;
    }
    try {
        auto fx = std::make_unique<McaecFx>();
        for (int k = 0; k < n * n; ++k) {
            _AUDIOAEC* a = AUDIOAEC_CreateChannelEx(format->sampleRate, 0);
            if (!a) {
                ZKDEBUG_Error(-1, "AUDIOFXMCAEC_Create: cannot create a canceller");
                return nullptr; // the instance's destructor frees the ones made
            }
            fx->cancellers.push_back(a);
        }
        const int frame = AUDIOAEC_FrameSize(fx->cancellers[0]);
        framedInit(*fx, *format, frame);
        fx->sum.assign(size_t(frame), 0.0f);
        fx->estimate.assign(size_t(frame), 0.0f);
        fx->cleaned.assign(size_t(frame), 0.0f);
        return fx.release();
    } catch (...) {
        return nullptr;
    }
}

bool mcaecFrame(McaecFx* fx) {
    const int n = fx->channels, f = fx->frame;
    for (int i = 0; i < n; ++i) {
        const float* xi = fx->input.data() + size_t(i) * size_t(f);
        std::fill(fx->sum.begin(), fx->sum.end(), 0.0f);
        for (int j = 0; j < n; ++j) {
            if (j == i) continue;
            const float* xj = fx->input.data() + size_t(j) * size_t(f);
            if (!AUDIOAEC_ProcessFrame(fx->cancellers[size_t(j * n + i)], xi, xj, fx->estimate.data())) return false;
            for (int k = 0; k < f; ++k)
                fx->sum[size_t(k)] += fx->estimate[size_t(k)];
        }
        if (!AUDIOAEC_ProcessFrame(fx->cancellers[size_t(i * (n + 1))], fx->sum.data(), xi, fx->cleaned.data()))
            return false;
        for (int k = 0; k < f; ++k)
            fx->output[size_t(k * n + i)] = fx->cleaned[size_t(k)];
    }
    return true;
}

// Agc frame: the planar input through each channel's controller into the interleaved output.
bool agcFrame(AgcFx* fx) {
    const int n = fx->channels, f = fx->frame;
    for (int c = 0; c < n; ++c) {
        const float* x = fx->input.data() + size_t(c) * size_t(f);
        const double factor =
            fx->simulate && fx->refGain > 0 ? double(fx->levels[size_t(c)]) / double(fx->refGain) : 1.0;
        for (int k = 0; k < f; ++k) {
            const double v = double(x[k]) * factor * 32768.0;
            fx->words[size_t(k)] = v >= 32767.0 ? int16_t(32767) : v <= -32768.0 ? int16_t(-32768)
                                   : std::isnan(v)                ? int16_t(0)
                                                                  : int16_t(v);
        }
        int level = 0;
        uint8_t saturation = 0;
        const int r = AUDIOAGC_Process16(fx->controllers[size_t(c)], f, fx->words.data(), fx->words.data(),
                                         fx->levels[size_t(c)], &level, &saturation);
        if (r != 0) {
            ZKDEBUG_Error(-1, "AUDIOFXAGC_Process: gain control failed (%d)", r);
            return false;
        }
        fx->levels[size_t(c)] = level;
        for (int k = 0; k < f; ++k)
            fx->output[size_t(k * n + c)] = float(fx->words[size_t(k)]) * (1.0f / 32768.0f);
    }
    return true;
}

// Shared intake of MCAEC and AGC: owed output first, then whole frames as input completes them.
template <class Fx, bool (*Frame)(Fx*)>
int framedProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool last,
                  bool takeOnlyWhenDrained, bool flushPartial) {
    auto* fx = static_cast<Fx*>(handle);
    if (!fx || !speechArgs(in, inFrames, out, outFrames)) return 0;
    const int64_t total = *inFrames, room = *outFrames;
    if (room < total) return 0;
    const int n = fx->channels, f = fx->frame;
    if (n == 1 && std::is_same_v<Fx, McaecFx>) {
        if (total > 0) std::memcpy(out, in, size_t(total) * sizeof(float));
        *outFrames = total;
        return 1;
    }
    try {
        int64_t written = fx->pending.drain(out, room);
        int64_t taken = 0;
        if (!takeOnlyWhenDrained || fx->pending.frames() == 0) {
            while (taken < total) {
                const int64_t k = std::min<int64_t>(f - fx->fill, total - taken);
                for (int64_t t = 0; t < k; ++t)
                    for (int c = 0; c < n; ++c)
                        fx->input[size_t(c) * size_t(f) + size_t(fx->fill + t)] = in[(taken + t) * n + c];
                fx->fill += int(k);
                taken += k;
                if (fx->fill == f) {
                    if (!Frame(fx)) return 0;
                    fx->fill = 0;
                    fx->pending.append(fx->output.data(), f);
                    written += fx->pending.drain(out + written * n, room - written);
                    if (takeOnlyWhenDrained && fx->pending.frames() > 0) break;
                }
            }
        }
        if (flushPartial && last && taken == total && fx->fill > 0) {
            const int real = fx->fill;
            for (int c = 0; c < n; ++c)
                std::fill(fx->input.begin() + long(c) * f + real, fx->input.begin() + long(c + 1) * f, 0.0f);
            if (!Frame(fx)) return 0;
            fx->fill = 0;
            fx->pending.append(fx->output.data(), real);
            written += fx->pending.drain(out + written * n, room - written);
        }
        *inFrames = taken;
        *outFrames = written;
        return 1;
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOFXMCAEC_Process: out of memory");
        return 0;
    }
}

int mcaecProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool last) {
    return framedProcess<McaecFx, mcaecFrame>(handle, in, inFrames, out, outFrames, last, false, true);
}

int anyReconfigure(void* handle, const char*) {
    return handle ? 1 : 0;
}

int mcaecDestroy(void* handle) {
    if (!handle) return 0;
    delete static_cast<McaecFx*>(handle);
    return 1;
}

void* agcCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    if (!format) return nullptr;
    const int rate = format->sampleRate, n = format->numChannels;
    if ((rate != 8000 && rate != 16000) || n < 1 || n > kSpeechMaxChannels) {
        ZKDEBUG_Error(-1, "AUDIOFXAGC_Create: unsupported format (%d Hz, %d channels)", rate, n);
        return nullptr;
    }
    const char* p = params ? params : "";
    const int maxGain = ZKSTRING_GetIntegerValueFromString(p, "max_gain", 100);
    const int refGain = ZKSTRING_GetIntegerValueFromString(p, "ref_gain", 50);
    if (maxGain < 1 || refGain < 0 || refGain > maxGain) {
        ZKDEBUG_Error(-1, "AUDIOFXAGC_Create: levels out of range (max_gain %d, ref_gain %d)", maxGain, refGain);
        return nullptr;
    }
    try {
        auto fx = std::make_unique<AgcFx>();
        fx->maxGain = maxGain;
        fx->refGain = refGain;
        fx->simulate = ZKSTRING_GetBooleanValueFromString(p, "simulate_analog_gain", false);
        for (int c = 0; c < n; ++c) {
            _AUDIOAGC* a = AUDIOAGC_Create(0, maxGain, rate);
            if (!a) {
                ZKDEBUG_Error(-1, "AUDIOFXAGC_Create: cannot create a gain control");
                return nullptr;
            }
            fx->controllers.push_back(a);
        }
        fx->levels.assign(size_t(n), refGain);
        framedInit(*fx, *format, rate == 8000 ? 80 : 160);
        fx->words.assign(size_t(fx->frame), 0);
        return fx.release();
    } catch (...) {
        return nullptr;
    }
}

int agcProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool last) {
    return framedProcess<AgcFx, agcFrame>(handle, in, inFrames, out, outFrames, last, true, false);
}

int agcDestroy(void* handle) {
    auto* fx = static_cast<AgcFx*>(handle);
    if (!fx) return 0;
    bool ok = true;
    for (_AUDIOAGC*& a : fx->controllers) {
        ok = AUDIOAGC_Destroy(a) == 0 && ok;
        a = nullptr;
    }
    delete fx;
    return ok ? 1 : 0;
}

// ---- CONF ------------------------------------------------------------------------------------------

struct ConfChannel {
    int index = 0;
    float energy = 0;
    int hold = 0;
};

struct ConfFx {
    _AUDIOFORMAT format{};
    std::vector<ConfChannel> channels;
    int active = -1;
    int64_t block = 1;
    _ZKRANDOM* random = nullptr;

    ~ConfFx() { ZKRANDOM_Destroy(random); }
};

void* confCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char*) {
    if (!format) return nullptr;
    const int n = format->numChannels;
    if (n < 1 || n > kSpeechMaxChannels || format->sampleRate <= 0) {
        ZKDEBUG_Error(-1, "AUDIOFXCONF_Create: unsupported format (%d channels)", n);
        return nullptr;
    }
    try {
        auto fx = std::make_unique<ConfFx>();
        fx->format = *format;
        fx->channels.resize(size_t(n));
        for (int c = 0; c < n; ++c)
            fx->channels[size_t(c)].index = c;
        fx->block = std::max<int64_t>(1, int64_t(format->sampleRate * 0.001 * 20));
        // Noise of its own, seeded once, so that the process-wide generators stay untouched.
        fx->random = ZKRANDOM_Create(ZKRANDOM_Next64(ZKRANDOM_Global()) ^ uint64_t(std::time(nullptr)));
        if (!fx->random) return nullptr;
        return fx.release();
    } catch (...) {
        return nullptr;
    }
}

int confProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool) {
    auto* fx = static_cast<ConfFx*>(handle);
    if (!fx || !speechArgs(in, inFrames, out, outFrames)) return 0;
    const int64_t total = *inFrames;
    if (*outFrames < total) return 0;
    *outFrames = total;
    const int n = int(fx->channels.size());
    if (n == 1) {
        if (total > 0) std::memcpy(out, in, size_t(total) * sizeof(float));
        return 1;
    }
    for (int64_t at = 0; at < total; at += fx->block) {
        const int64_t b = std::min(fx->block, total - at);
        const float* x = in + at * n;
        float* y = out + at * n;
        int loudest = 0;
        for (int c = 0; c < n; ++c) {
            float e = 0;
            for (int64_t k = 0; k < b; ++k)
                e += x[k * n + c] * x[k * n + c];
            e /= float(b);
            fx->channels[size_t(c)].energy = e;
            if (e > fx->channels[size_t(loudest)].energy) loudest = c;
        }
        if (loudest == fx->active || fx->active < 0 || fx->channels[size_t(fx->active)].hold <= 0) {
            fx->active = loudest;
            fx->channels[size_t(loudest)].hold = 20;
        } else {
            fx->channels[size_t(fx->active)].hold -= 1;
        }
        for (int64_t k = 0; k < b; ++k)
            for (int c = 0; c < n; ++c)
                y[k * n + c] = c == fx->active
                                   ? x[k * n + c]
                                   : float(ZKRANDOM_Next32(fx->random) % 101u) * 0.01f * 0.0003f;
    }
    return 1;
}

int confDestroy(void* handle) {
    if (!handle) return 0;
    delete static_cast<ConfFx*>(handle);
    return 1;
}

constexpr _AUDIOEFFECTFILTER noiseSupDescriptor() {
    _AUDIOEFFECTFILTER d = describeEffect("Noise Suppressor", "NOISESUP", "Noise Suppressor", 320, 0x3bf49000u, 0);
    d.Create = noiseSupCreate;
    d.Process = noiseSupProcess;
    d.Destroy = noiseSupDestroy;
    return d;
}

constexpr _AUDIOEFFECTFILTER mcaecDescriptor() {
    _AUDIOEFFECTFILTER d = describeEffect("MultiChannelAEC", "MCAEC", "Apply multichannel AEC", 8192, 0x3bf48000u,
                                          AUDIOFX_FLAG_PROCESS);
    d.Create = mcaecCreate;
    d.Reconfigure = anyReconfigure;
    d.Process = mcaecProcess;
    d.Destroy = mcaecDestroy;
    return d;
}

constexpr _AUDIOEFFECTFILTER agcDescriptor() {
    _AUDIOEFFECTFILTER d =
        describeEffect("Automatic Gain Control", "AGC", "Apply gain", 160, 0x1f48000u, AUDIOFX_FLAG_PROCESS);
    d.Create = agcCreate;
    d.Process = agcProcess;
    d.Destroy = agcDestroy;
    return d;
}

constexpr _AUDIOEFFECTFILTER confDescriptor() {
    _AUDIOEFFECTFILTER d = describeEffect("Energy Conference", "CONF", "Energy Conference Filter", 8192, 0x3bf48000u,
                                          AUDIOFX_FLAG_PROCESS);
    d.Create = confCreate;
    d.Reconfigure = anyReconfigure;
    d.Process = confProcess;
    d.Destroy = confDestroy;
    return d;
}

} // namespace

extern "C" constinit const _AUDIOEFFECTFILTER NoiseSupEffect = noiseSupDescriptor();
extern "C" constinit const _AUDIOEFFECTFILTER MultiChannelAECEffect = mcaecDescriptor();
extern "C" constinit const _AUDIOEFFECTFILTER AGCEffect = agcDescriptor();
extern "C" constinit const _AUDIOEFFECTFILTER ConferenceEffect = confDescriptor();
