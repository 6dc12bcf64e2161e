// The noise profile record, shared by the profile code and the noise reductor.
#pragma once

#include "core/format/param_text.h"
#include "zavosignal/audio_denoise.h"

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _VEXO_FFTPROC _VEXO_FFTPROC;

struct _AUDIONOISEPROFILE {
    _AUDIOFORMAT format{};
    int channels = 0;
    int windowType = 4;
    int windowSize = 2048;
    int steps = 4;
    int decayTime = 0;
    int32_t counts[AUDIO_MAX_CHANNELS] = {};
    int hop = 512;
    int spectrumSize = 1025;
    int64_t decayCap = 0; // windows; 0 = plain average
    std::vector<std::vector<float>> spectra; // per channel: windowSize / 2 + 4 floats

    // Analysis buffers, made on first use.
    bool ready = false;
    std::vector<float> window;
    std::vector<std::vector<float>> input, pending;
    int32_t pendingCounts[AUDIO_MAX_CHANNELS] = {};
    int fill = 0;
    float powerScale = 1.0f;
    std::vector<float> frame, complex, power;
    _VEXO_FFTPROC* fft = nullptr;

    _AUDIONOISEPROFILE() = default;
    _AUDIONOISEPROFILE(const _AUDIONOISEPROFILE&) = delete;
    _AUDIONOISEPROFILE& operator=(const _AUDIONOISEPROFILE&) = delete;
    ~_AUDIONOISEPROFILE();
};

namespace zavo::signal::fx {

constexpr int kMinWindow = 128;
constexpr int kMaxWindow = 8192;
constexpr int kFormatVersion = 1000;
constexpr int kNameBytes = 40;

int nextPowerOfTwo(int n);
bool isPowerOfTwo(int n);
// Rounded up to a power of two, clamped to 128 .. 8192.
int normaliseWindowSize(int n);
// Rounded up to a power of two, at most window / 2, at least 1.
int normaliseSteps(int steps, int window);
// |X[k]|^2 of a real frame for k < bins; complex receives the spectrum.
void powerSpectrum(_VEXO_FFTPROC* fft, const float* frame, float* complex, float* power, int bins);

} // namespace zavo::signal::fx
