// Noise profiles: per-channel averaged power spectral densities, and their RIFF "NRPF" files.
#include "effects/noise_profile_internal.h"

#include "zavosignal/audio_denoise.h"
#include "zavosignal/audio_signal.h"

#include "vexo/vexo_fft.h"
#include "vexo/vexo_window.h"

#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace zavo::signal::fx {

int nextPowerOfTwo(int n) {
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

bool isPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

int normaliseWindowSize(int n) {
    return std::clamp(nextPowerOfTwo(n), kMinWindow, kMaxWindow);
}

int normaliseSteps(int steps, int window) {
    int s = std::min(nextPowerOfTwo(std::max(steps, 0)), window / 2);
    return s < 1 ? 1 : s;
}

} // namespace zavo::signal::fx

using namespace zavo::signal::fx;

namespace {

_AUDIONOISEPROFILE* construct(const _AUDIOFORMAT& format, int windowSize, int steps, int windowType,
                              int decayTime) {
    auto* p = new (std::nothrow) _AUDIONOISEPROFILE;
    if (!p) return nullptr;
    p->format = format;
    p->channels = format.numChannels;
    p->windowType = windowType;
    p->windowSize = windowSize;
    p->steps = steps;
    p->decayTime = std::max(decayTime, 0);
    p->hop = std::max(2, windowSize / steps);
    p->spectrumSize = windowSize / 2 + 1;
    p->decayCap = int64_t(p->decayTime) * int64_t(format.sampleRate) / int64_t(p->hop);
    try {
        p->spectra.assign(size_t(p->channels), std::vector<float>(size_t(windowSize / 2 + 4), 0.0f));
    } catch (...) {
        delete p;
        return nullptr;
    }
    return p;
}

// The buffers of analysis, made on first use for a loaded profile.
bool setUp(_AUDIONOISEPROFILE* p) {
    if (p->ready) return true;
    try {
        p->window.assign(size_t(p->windowSize), 0.0f);
        if (!VEXO_CreateWindow(p->windowType, p->window.data(), p->windowSize)) return false;
        const double m = VEXO_GetTwoWindowNormFactor(p->window.data(), p->window.data(), p->windowSize);
        p->powerScale = m > 0.0 ? float(1.0 / (double(p->format.sampleRate) * p->windowSize * m)) : 1.0f;
        p->input.assign(size_t(p->channels), std::vector<float>(size_t(p->windowSize), 0.0f));
        p->pending.assign(size_t(p->channels), std::vector<float>(size_t(p->spectrumSize + 3), 0.0f));
        p->frame.assign(size_t(p->windowSize), 0.0f);
        p->complex.assign(size_t(2 * (p->spectrumSize + 3)), 0.0f);
        p->power.assign(size_t(p->spectrumSize + 3), 0.0f);
    } catch (...) {
        return false;
    }
    p->fft = VEXO_FFTProcCreate(p->windowSize);
    if (!p->fft) return false;
    p->fill = 0;
    std::fill(std::begin(p->pendingCounts), std::end(p->pendingCounts), 0);
    p->ready = true;
    return true;
}

// One window of every channel: power spectrum into the pending sum, then a hop forward.
void analyseWindow(_AUDIONOISEPROFILE* p) {
    const int w = p->windowSize;
    for (int c = 0; c < p->channels; ++c) {
        float* in = p->input[size_t(c)].data();
        for (int i = 0; i < w; ++i)
            p->frame[size_t(i)] = in[i] * p->window[size_t(i)];
        powerSpectrum(p->fft, p->frame.data(), p->complex.data(), p->power.data(), p->spectrumSize);
        float* sum = p->pending[size_t(c)].data();
        for (int k = 0; k < p->spectrumSize; ++k)
            sum[k] += p->power[size_t(k)];
        std::memmove(in, in + p->hop, size_t(w - p->hop) * sizeof(float));
        ++p->pendingCounts[c];
    }
}

} // namespace

namespace zavo::signal::fx {

void powerSpectrum(_VEXO_FFTPROC* fft, const float* frame, float* complex, float* power, int bins) {
    VEXO_FFTProcExecute(fft, frame, complex);
    for (int k = 0; k < bins; ++k) {
        const float re = complex[2 * k], im = complex[2 * k + 1];
        power[k] = re * re + im * im;
    }
}

} // namespace zavo::signal::fx

_AUDIONOISEPROFILE::~_AUDIONOISEPROFILE() {
    if (fft) VEXO_FFTProcDestroy(fft);
}

extern "C" {

_AUDIONOISEPROFILE* AUDIONOISEPROFILE_Create(_AUDIOFORMAT format, const char* paramsFormat, ...) {
    if (!AUDIO_IsValidFormat(&format)) return nullptr;
    va_list args;
    va_start(args, paramsFormat);
    const std::string params = zavo::signal::formatText(paramsFormat, args);
    va_end(args);
    const char* text = params.c_str();
    const int window = normaliseWindowSize(ZKSTRING_GetIntegerValueFromString(text, "window_size", 2048));
    const int steps = normaliseSteps(ZKSTRING_GetIntegerValueFromString(text, "step_per_window", 4), window);
    int type = VEXO_GetWindowTypeFromStringConfig(text, "window_type", VEXO_WINDOW_HANN_PERIODIC);
    type = VEXO_GetWindowTypeFromStringConfig(text, "analysis_window_type", type);
    const int decay = ZKSTRING_GetIntegerValueFromString(text, "decay_time", 0);
    _AUDIONOISEPROFILE* p = construct(format, window, steps, type, decay);
    if (!p) return nullptr;
    if (!setUp(p)) {
        delete p;
        return nullptr;
    }
    return p;
}

int AUDIONOISEPROFILE_Destroy(_AUDIONOISEPROFILE** profile) {
    if (!profile || !*profile) return 0;
    delete *profile;
    *profile = nullptr;
    return 1;
}

int AUDIONOISEPROFILE_ExtractStatistics(_AUDIONOISEPROFILE* p, const float* samples, int64_t frames, bool flush) {
    if (!p || frames < 0 || (frames > 0 && !samples)) return 0;
    if (!setUp(p)) return 0;
    const int w = p->windowSize, channels = p->channels;
    int64_t done = 0;
    while (done < frames) {
        const int64_t n = std::min<int64_t>(frames - done, w - p->fill);
        const float* src = samples + done * channels;
        for (int c = 0; c < channels; ++c) {
            float* dst = p->input[size_t(c)].data() + p->fill;
            for (int64_t i = 0; i < n; ++i)
                dst[i] = src[i * channels + c];
        }
        p->fill += int(n);
        done += n;
        if (p->fill == w) {
            analyseWindow(p);
            p->fill -= p->hop;
        }
    }
    if (flush) {
        while (p->fill > 0) {
            for (int c = 0; c < channels; ++c)
                std::fill(p->input[size_t(c)].begin() + p->fill, p->input[size_t(c)].end(), 0.0f);
            analyseWindow(p);
            p->fill -= p->hop;
        }
        p->fill = 0;
        AUDIONOISEPROFILE_UpdateStatistics(p);
    }
    return 1;
}

int AUDIONOISEPROFILE_UpdateStatistics(_AUDIONOISEPROFILE* p) {
    if (!p) return 0;
    if (!p->ready) return 1;
    for (int c = 0; c < p->channels; ++c) {
        if (p->pendingCounts[c] <= 0) continue;
        AUDIONOISEPROFILE_UpdatePsd(p, p->pending[size_t(c)].data(), c, p->pendingCounts[c]);
        std::fill(p->pending[size_t(c)].begin(), p->pending[size_t(c)].end(), 0.0f);
        p->pendingCounts[c] = 0;
    }
    return 1;
}

int AUDIONOISEPROFILE_UpdatePsd(_AUDIONOISEPROFILE* p, float* psd, int channel, int windows) {
    if (!p || !psd || windows < 0 || channel < 0 || channel >= AUDIO_MAX_CHANNELS || channel >= p->channels)
        return 0;
    if (windows == 0) return 1; // nothing to fold (and no count to divide by)
    if (!p->ready && !setUp(p)) return 0;
    const int n = p->spectrumSize;
    const float scale = p->powerScale;
    psd[0] *= scale;
    for (int k = 1; k < n - 1; ++k)
        psd[k] *= 2.0f * scale;
    psd[n - 1] *= scale;
    const int64_t k0 = p->counts[channel];
    const int64_t d = p->decayCap;
    int64_t weight = k0;
    if (k0 > 0 && d > 0) {
        if (windows > d)
            weight = 0;
        else if (k0 + windows > d)
            weight = d - windows;
    }
    int64_t count = k0 + windows;
    if (d > 0) count = std::min(count, d);
    if (count <= 0) count = 1;
    float* spectrum = p->spectra[size_t(channel)].data();
    const double w = double(weight), inv = 1.0 / double(count);
    for (int k = 0; k < n; ++k)
        spectrum[k] = float((double(spectrum[k]) * w + double(psd[k])) * inv);
    p->counts[channel] = int32_t(std::min<int64_t>(count, INT32_MAX));
    return 1;
}

int AUDIONOISEPROFILE_ProcessAudioSignal(_AUDIONOISEPROFILE* p, _AUDIOSIGNAL* signal, int64_t begin, int64_t end) {
    if (!p || !signal || begin >= end) return 0;
    if (AUDIOSIGNAL_NumChannels(signal) != p->channels) return 0;
    begin = std::max<int64_t>(begin, 0);
    end = std::min(end, AUDIOSIGNAL_NumFrames(signal)); // the open end would never be reached
    if (begin >= end) return 0;
    constexpr int64_t kBlock = 8192;
    std::vector<float> buffer;
    try {
        buffer.resize(size_t(kBlock * p->channels));
    } catch (...) {
        return 0;
    }
    for (int64_t pos = begin; pos < end;) {
        const int64_t n = std::min(kBlock, end - pos);
        if (!AUDIOSIGNAL_GetReadAccess(signal)) return 0;
        const int64_t got = AUDIOSIGNAL_GetSamplesEx(signal, pos, buffer.data(), n, false);
        AUDIOSIGNAL_ReleaseReadAccess(signal);
        if (got <= 0) return 0;
        pos += std::min(got, n);
        if (!AUDIONOISEPROFILE_ExtractStatistics(p, buffer.data(), std::min(got, n), pos >= end)) return 0;
    }
    return 1;
}

const float* AUDIONOISEPROFILE_GetChannelProfile(_AUDIONOISEPROFILE* p, int channel) {
    if (!p || channel < 0 || channel >= AUDIO_MAX_CHANNELS || p->channels < 1) return nullptr;
    if (p->channels == 1) return p->spectra[0].data();
    if (channel >= p->channels) return nullptr;
    return p->spectra[size_t(channel)].data();
}

int AUDIONOISEPROFILE_CopyChannelProfile(_AUDIONOISEPROFILE* p, int channel, float* out, int count) {
    if (!p || !out || count != p->spectrumSize) return 0;
    const float* s = AUDIONOISEPROFILE_GetChannelProfile(p, channel);
    if (!s) return 0;
    std::memcpy(out, s, size_t(count) * sizeof(float));
    return 1;
}

int AUDIONOISEPROFILE_GetWindowCount(_AUDIONOISEPROFILE* p, int channel) {
    if (!p || channel < 0 || channel >= p->channels) return -1;
    return p->counts[channel];
}

int AUDIONOISEPROFILE_GetWindowSize(_AUDIONOISEPROFILE* p) {
    return p ? p->windowSize : 0;
}
int AUDIONOISEPROFILE_GetWindowType(_AUDIONOISEPROFILE* p) {
    return p ? p->windowType : 0;
}
int AUDIONOISEPROFILE_GetSpectrumSize(_AUDIONOISEPROFILE* p) {
    return p ? p->spectrumSize : 0;
}
int AUDIONOISEPROFILE_GetSampleRate(_AUDIONOISEPROFILE* p) {
    return p ? p->format.sampleRate : 0;
}
int AUDIONOISEPROFILE_GetNumberOfChannels(_AUDIONOISEPROFILE* p) {
    return p ? p->channels : 0;
}
int AUDIONOISEPROFILE_GetStepSizePerWindow(_AUDIONOISEPROFILE* p) {
    return p ? p->steps : 0;
}
int AUDIONOISEPROFILE_GetMininumWindowSize(void) {
    return kMinWindow;
}

int AUDIONOISEPROFILE_Save(_AUDIONOISEPROFILE* p, const char* path) {
    if (!p || !path || !*path) return 0;
    bool any = false;
    for (int c = 0; c < p->channels; ++c)
        any = any || p->counts[c] > 0;
    if (!any) return 0;
    static std::atomic<unsigned> serial{0};
    const std::string temporary =
        std::string(path) + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    _HFile* f = ZKIO_Open(temporary.c_str(), "w");
    if (!f) return 0;
    const uint32_t bins = uint32_t(p->spectrumSize);
    bool ok = true;
    auto id = [&](const char* s) { ok = ok && ZKIO_WriteData(f, s, 4) == 4; };
    auto u32 = [&](uint32_t v) { ok = ok && ZKIO_PutLEu32(f, v); };
    id("RIFF");
    u32(76u + uint32_t(p->channels) * (20u + 4u * bins));
    id("NRPF");
    id("HDR_");
    u32(64);
    u32(uint32_t(kFormatVersion));
    u32(uint32_t(p->channels));
    u32(uint32_t(p->format.sampleRate));
    u32(uint32_t(p->windowSize));
    u32(uint32_t(p->steps));
    u32(uint32_t(p->decayTime));
    char name[kNameBytes] = {};
    if (const char* n = VEXO_GetWindowName(p->windowType)) std::strncpy(name, n, kNameBytes - 1);
    ok = ok && ZKIO_WriteData(f, name, kNameBytes) == kNameBytes;
    for (int c = 0; c < p->channels && ok; ++c) {
        id("PWRS");
        u32(4u * bins);
        const float* s = p->spectra[size_t(c)].data();
        for (uint32_t k = 0; k < bins && ok; ++k)
            ok = ZKIO_PutLEf32(f, s[k]) != 0;
        id("NUMF");
        u32(4);
        u32(uint32_t(p->counts[c]));
    }
    ok = ZKIO_CloseFile(f) != 0 && ok;
    if (!ok || !ZKIOUTILS_MoveFile(temporary.c_str(), path, 1)) {
        ZKIOUTILS_DeleteFile(temporary.c_str());
        return 0;
    }
    return 1;
}

_AUDIONOISEPROFILE* AUDIONOISEPROFILE_LoadStream(_HFile* f) {
    if (!f) return nullptr;
    char tag[4];
    uint32_t size = 0;
    auto readId = [&](const char* want) { return ZKIO_ReadData(f, tag, 4) == 4 && std::memcmp(tag, want, 4) == 0; };
    if (!readId("RIFF") || !ZKIO_GetLEu32(f, &size) || size == 0 || !readId("NRPF") || !readId("HDR_") ||
        !ZKIO_GetLEu32(f, &size))
        return nullptr;
    uint8_t header[64];
    if (ZKIO_ReadData(f, header, 64) != 64) return nullptr;
    auto field = [&](int i) {
        int32_t v;
        std::memcpy(&v, header + 4 * i, 4);
        return v; // the file is little-endian, like every machine this builds for
    };
    const int32_t version = field(0), channels = field(1), rate = field(2), window = field(3), steps = field(4),
                  decay = field(5);
    const char* name = reinterpret_cast<const char*>(header + 24);
    if (version != kFormatVersion || channels < 1 || channels > AUDIO_MAX_CHANNELS || rate < AUDIO_MIN_SAMPLE_RATE ||
        rate > AUDIO_MAX_SAMPLE_RATE || !isPowerOfTwo(window) || window < kMinWindow || window > kMaxWindow ||
        !isPowerOfTwo(steps) || steps > window / 2 || decay < 0 || !std::memchr(name, 0, kNameBytes))
        return nullptr;
    _AUDIOFORMAT format{};
    AUDIO_FormatEx(&format, rate, channels, 16);
    if (!AUDIO_IsValidFormat(&format)) return nullptr;
    _AUDIONOISEPROFILE* p = construct(format, window, steps, VEXO_GetWindowType(name), decay);
    if (!p) return nullptr;
    const uint32_t bins = uint32_t(p->spectrumSize);
    for (int c = 0; c < channels; ++c) {
        float* s = p->spectra[size_t(c)].data();
        uint32_t count = 0;
        bool ok = readId("PWRS") && ZKIO_GetLEu32(f, &size) && size == 4u * bins;
        for (uint32_t k = 0; ok && k < bins; ++k)
            ok = ZKIO_GetLEf32(f, &s[k]) != 0;
        ok = ok && readId("NUMF") && ZKIO_GetLEu32(f, &size) && size == 4 && ZKIO_GetLEu32(f, &count) &&
             count <= uint32_t(INT32_MAX);
        if (!ok) {
            delete p;
            return nullptr;
        }
        p->counts[c] = int32_t(count);
    }
    return p;
}

_AUDIONOISEPROFILE* AUDIONOISEPROFILE_Load(const char* path) {
    if (!path) return nullptr;
    _HFile* f = ZKIO_Open(path, "r");
    if (!f) return nullptr;
    _AUDIONOISEPROFILE* p = AUDIONOISEPROFILE_LoadStream(f);
    ZKIO_CloseFile(f);
    return p;
}

} // extern "C"
