// "TONESUPPRESS": removes the strongest steady tone of a low band (mains hum). Every 25 ms frame is
// transformed, the strongest peak between fmin and fmax is tapered out of the spectrum, and the
// frames are transformed back and overlap-added at half a frame.
#include "effects/fx_common.h"

#include "vexo/vexo_fft.h"
#include "vexo/vexo_window.h"

#include "zavokit/zk_string.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace zavo::signal::fx;

namespace {

struct ToneSuppress {
    _AUDIOFORMAT format{};
    int frame = 0; // L: a 25 ms frame
    int hop = 0;   // L / 2
    int fftSize = 0;
    int bins = 0; // fftSize / 2 + 1
    int binMin = 0, binMax = 0;
    std::vector<float> window;
    std::vector<float> overlap; // hop frames, interleaved
    _VEXO_FFTPROC* forward = nullptr;
    _VEXO_FFTPROC* inverse = nullptr;
    // Scratch of one frame, kept so that processing allocates nothing.
    std::vector<float> time, spectrum, power, taper;
    // Zero-padded input and output of the stream's end.
    std::vector<float> tailIn, tailOut;

    ~ToneSuppress() {
        if (forward) VEXO_FFTProcDestroy(forward);
        if (inverse) VEXO_FFTProcDestroy(inverse);
    }
};

int frequencyBin(const ToneSuppress& t, double hz) {
    const int nyquist = t.format.sampleRate / 2;
    if (!std::isfinite(hz)) hz = 0;
    const double bin = std::round(double(t.bins) * hz / double(nyquist));
    return int(std::clamp(bin, 0.0, double(t.bins - 1)));
}

void configure(ToneSuppress& t, const char* params) {
    double fmin = ZKSTRING_GetDoubleValueFromString(params, "fmin", 10.0);
    double fmax = ZKSTRING_GetDoubleValueFromString(params, "fmax", 350.0);
    if (fmin > fmax) std::swap(fmin, fmax);
    t.binMin = frequencyBin(t, fmin);
    t.binMax = frequencyBin(t, fmax);
}

void* toneCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    if (!format || !AUDIO_IsValidFormat(format)) return nullptr;
    auto t = std::make_unique<ToneSuppress>();
    t->format = *format;
    t->frame = std::max(2, format->sampleRate / 40);
    t->hop = t->frame / 2;
    // Above 163840 Hz a frame no longer fits 4096 points: the transform grows with it.
    t->fftSize = 4096;
    while (t->fftSize < t->frame) t->fftSize *= 2;
    t->bins = t->fftSize / 2 + 1;
    t->window.resize(size_t(t->frame));
    VEXO_CreateWindow(VEXO_WINDOW_TRIANGULAR, t->window.data(), t->frame);
    t->overlap.assign(size_t(t->hop) * size_t(format->numChannels), 0.0f);
    t->forward = VEXO_FFTProcCreate(t->fftSize);
    t->inverse = VEXO_IFFTProcCreate(t->fftSize);
    if (!t->forward || !t->inverse) return nullptr;
    t->time.resize(size_t(t->fftSize));
    t->spectrum.resize(size_t(t->bins) * 2);
    t->power.resize(size_t(t->bins));
    t->taper.resize(size_t(2 * t->bins + 2));
    configure(*t, params ? params : "");
    return t.release();
}

int toneReconfigure(void* handle, const char* params) {
    auto* t = static_cast<ToneSuppress*>(handle);
    if (!t || !params) return 0;
    configure(*t, params);
    return 1;
}

// Cuts the peak around the strongest bin of the band out of t.spectrum.
void suppressPeak(ToneSuppress& t) {
    float* x = t.spectrum.data();
    float* p = t.power.data();
    const int last = t.bins - 1;
    for (int k = 0; k <= last; ++k) p[k] = x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1];
    int g = t.binMin;
    for (int k = t.binMin; k <= t.binMax; ++k)
        if (p[k] > p[g]) g = k;
    const float threshold = p[g] / 100.0f;
    // A bin belongs to the peak while it falls away from it and stays above the threshold; the
    // first bin that does not is the boundary, or the spectrum's end.
    int left = g - 1;
    while (left > 0 && p[left] < p[left + 1] && p[left] > threshold) --left;
    left = std::max(left, 0);
    int right = g + 1;
    while (right < last && p[right] < p[right - 1] && p[right] > threshold) ++right;
    right = std::min(right, last);

    // Falling half of a Hann window from the left boundary's value down to the peak.
    const int wl = g - left;
    const float leftRe = x[2 * left], leftIm = x[2 * left + 1];
    VEXO_CreateWindow(VEXO_WINDOW_HANN, t.taper.data(), 2 * (wl + 1));
    for (int j = 0; j <= wl; ++j) {
        x[2 * (left + j)] = leftRe * t.taper[size_t(wl + 1 + j)];
        x[2 * (left + j) + 1] = leftIm * t.taper[size_t(wl + 1 + j)];
    }
    // Rising half from the peak up to the right boundary's value.
    const int wr = right - g;
    const float rightRe = x[2 * right], rightIm = x[2 * right + 1];
    VEXO_CreateWindow(VEXO_WINDOW_HANN, t.taper.data(), 2 * (wr + 1));
    for (int j = 0; j <= wr; ++j) {
        x[2 * (g + j)] = rightRe * t.taper[size_t(j)];
        x[2 * (g + j) + 1] = rightIm * t.taper[size_t(j)];
    }
}

// Processes the frames starting at 0, hop, 2 hop ... while the start is below `limit`, adding
// them into out; answers the first start not processed. in must hold start + frame frames.
int64_t processFrames(ToneSuppress& t, const float* in, float* out, int64_t limit) {
    const int channels = t.format.numChannels, frame = t.frame;
    const float scale = 1.0f / float(t.fftSize);
    int64_t m = 0;
    for (; m < limit; m += t.hop) {
        for (int c = 0; c < channels; ++c) {
            std::fill(t.time.begin(), t.time.end(), 0.0f);
            for (int i = 0; i < frame; ++i) t.time[size_t(i)] = in[(m + i) * channels + c] * t.window[size_t(i)];
            VEXO_FFTProcExecute(t.forward, t.time.data(), t.spectrum.data());
            suppressPeak(t);
            VEXO_IFFTProcExecuteEx(t.inverse, t.spectrum.data(), t.time.data(), false);
            for (int i = 0; i < frame; ++i) out[(m + i) * channels + c] += t.time[size_t(i)] * scale;
        }
    }
    return m;
}

int toneProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool last) {
    auto* t = static_cast<ToneSuppress*>(handle);
    if (!t || !inFrames || !outFrames || *inFrames < 0) return 0;
    const int64_t n = *inFrames;
    if (n == 0) {
        *outFrames = 0;
        return 1;
    }
    if (!in || !out || *outFrames < n) return 0;
    const int channels = t->format.numChannels;
    const int64_t hop = t->hop;

    if (!last) {
        std::fill(out, out + *outFrames * channels, 0.0f);
        std::copy(t->overlap.begin(), t->overlap.begin() + std::min(hop, n) * channels, out);
        const int64_t end = processFrames(*t, in, out, n - t->frame);
        // Nothing processed (the input is shorter than a frame): the stored overlap still waits.
        if (end == 0) {
            *inFrames = *outFrames = 0;
            return 1;
        }
        std::copy(out + end * channels, out + (end + hop) * channels, t->overlap.begin());
        *inFrames = *outFrames = end;
        return 1;
    }
    // The stream's end: the input goes on as silence, so every input frame is covered twice.
    const size_t padded = size_t(n + t->frame + hop) * size_t(channels);
    t->tailIn.assign(padded, 0.0f);
    t->tailOut.assign(padded, 0.0f);
    std::copy(in, in + n * channels, t->tailIn.begin());
    std::copy(t->overlap.begin(), t->overlap.end(), t->tailOut.begin());
    processFrames(*t, t->tailIn.data(), t->tailOut.data(), n);
    std::copy(t->tailOut.begin(), t->tailOut.begin() + n * channels, out);
    std::fill(t->overlap.begin(), t->overlap.end(), 0.0f);
    *outFrames = n;
    return 1;
}

int toneDestroy(void* handle) {
    auto* t = static_cast<ToneSuppress*>(handle);
    if (!t) return 0;
    delete t;
    return 1;
}

constexpr _AUDIOEFFECTFILTER toneDescriptor() {
    _AUDIOEFFECTFILTER d = describeEffect("Tone suppress", "TONESUPPRESS", "Tone Suppress", 8192,
                                          AUDIOFX_ANY_FORMAT, AUDIOFX_FLAG_PROCESS);
    d.Create = toneCreate;
    d.Reconfigure = toneReconfigure;
    d.Process = toneProcess;
    d.Destroy = toneDestroy;
    return d;
}

} // namespace

extern "C" constinit const _AUDIOEFFECTFILTER ToneSuppressEffect = toneDescriptor();
