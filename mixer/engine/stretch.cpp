#include "qtzavomixer2/stretch.h"

#include <vexo/vexo_stretch.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace QZavoMixer2 {

// ---- StretchProcessorBase -------------------------------------------------------------------

struct StretchProcessorBase::Data {
    int channels = 0;
    double targetFactor = 1.0;
    double currentFactor = 1.0;
    double pitch = 0.0;
    double appliedPitch = 0.0;
};

StretchProcessorBase::StretchProcessorBase(int channels) : d(new Data) { d->channels = channels; }
StretchProcessorBase::~StretchProcessorBase() { delete d; }

void StretchProcessorBase::setSpeed(double s)
{
    // NaN counts as the slowest speed: a clamped, finite factor.
    if (!(s >= 0.02))
        d->targetFactor = 50.0;
    else if (s > 20.0)
        d->targetFactor = 0.05;
    else
        d->targetFactor = 1.0 / s;
}

void StretchProcessorBase::setPitch(double semitones) { d->pitch = semitones; }
double StretchProcessorBase::effectiveRatio() const { return 1.0 / d->currentFactor; }

void StretchProcessorBase::flush()
{
    engineReset();
    d->currentFactor = d->targetFactor;
}

int StretchProcessorBase::process(const float* in, int inFrames, float* out, int outFrames, int channels)
{
    if (!(d->pitch == d->appliedPitch)) {
        engineSetPitchSemitones(d->pitch);
        d->appliedPitch = d->pitch;
    }
    d->currentFactor = d->targetFactor + (d->currentFactor - d->targetFactor) * std::exp(-std::max(outFrames, 0) / 20000.0);
    return engineProcess(in, inFrames, out, outFrames, channels, d->currentFactor);
}

double StretchProcessorBase::currentFactor() const { return d->currentFactor; }
int StretchProcessorBase::channels() const { return d->channels; }

// ---- FractionalResampler --------------------------------------------------------------------

struct FractionalResampler::Data {
    int channels = 0;
    std::vector<float> history;
    double phase = 0.0;
    double targetSpeed = 1.0;
    double currentSpeed = 1.0;
};

FractionalResampler::FractionalResampler(int channels) : d(new Data)
{
    d->channels = std::max(0, channels);
    d->history.assign(static_cast<size_t>(3) * d->channels, 0.0f);
}

FractionalResampler::~FractionalResampler() { delete d; }

void FractionalResampler::setSpeed(double s)
{
    d->targetSpeed = std::isnan(s) ? 1.0 : std::clamp(s, 0.5, 2.0);
}

void FractionalResampler::setPitch(double) {}
double FractionalResampler::effectiveRatio() const { return d->currentSpeed; }
int FractionalResampler::latencySamples() const { return 2; }

void FractionalResampler::flush()
{
    std::fill(d->history.begin(), d->history.end(), 0.0f);
    d->phase = 0.0;
    d->currentSpeed = d->targetSpeed;
}

int FractionalResampler::inputFramesNeeded(int n) const
{
    return static_cast<int>(d->currentSpeed * std::max(n, 0) + d->phase) + 1;
}

int FractionalResampler::process(const float* src, int n, float* dst, int capacity, int channels)
{
    const int ch = d->channels;
    if (n <= 0 || channels != ch || ch <= 0 || !src || !dst)
        return 0;
    d->currentSpeed = d->targetSpeed + (d->currentSpeed - d->targetSpeed) * std::exp(-n / 2048.0);
    const float* hist = d->history.data();
    // x[k] for k in [-3, n).
    auto x = [&](int k, int c) -> float {
        return k < 0 ? hist[static_cast<size_t>(k + 3) * ch + c] : src[static_cast<size_t>(k) * ch + c];
    };
    double e = d->phase + 1.0;
    int i = 0;
    for (; i < capacity; ++i) {
        const int f = static_cast<int>(e);
        if (f > n)
            break;
        const float t = static_cast<float>(e - f);
        float* o = dst + static_cast<size_t>(i) * ch;
        for (int c = 0; c < ch; ++c) {
            const float y0 = x(f - 4, c), y1 = x(f - 3, c), y2 = x(f - 2, c), y3 = x(f - 1, c);
            o[c] = y1 + t * (0.5f * (y2 - y0) + t * ((y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3) +
                                                   t * (1.5f * (y1 - y2) + 0.5f * (y3 - y0))));
        }
        e += d->currentSpeed;
    }
    d->phase = std::max(0.0, e - 1.0 - n);
    if (n >= 3) {
        std::copy(src + static_cast<size_t>(n - 3) * ch, src + static_cast<size_t>(n) * ch, d->history.begin());
    } else {
        std::move(d->history.begin() + static_cast<std::ptrdiff_t>(n) * ch, d->history.end(), d->history.begin());
        std::copy(src, src + static_cast<size_t>(n) * ch, d->history.end() - static_cast<std::ptrdiff_t>(n) * ch);
    }
    return i;
}

// ---- SignalsmithStretchProcessor ------------------------------------------------------------

struct SignalsmithStretchProcessor::Data {
    _VEXO_STRETCH* handle = nullptr;
    int channels = 0;
    int latency = 0;
    double carry = 0.0;
    int primeLeft = 0;
    std::vector<float> inPlanar, outPlanar;
    std::vector<const float*> inPtr;
    std::vector<float*> outPtr;

    // De-interleaves `frames` input frames and points the per-channel arrays at the planar runs.
    void prepare(const float* in, int frames, int outFrames)
    {
        const size_t fi = static_cast<size_t>(std::max(frames, 1));
        const size_t fo = static_cast<size_t>(std::max(outFrames, 1));
        if (inPlanar.size() < fi * channels)
            inPlanar.resize(fi * channels);
        if (outPlanar.size() < fo * channels)
            outPlanar.resize(fo * channels);
        inPtr.resize(static_cast<size_t>(channels));
        outPtr.resize(static_cast<size_t>(channels));
        for (int c = 0; c < channels; ++c) {
            inPtr[static_cast<size_t>(c)] = inPlanar.data() + fi * c;
            outPtr[static_cast<size_t>(c)] = outPlanar.data() + fo * c;
            float* dst = inPlanar.data() + fi * c;
            for (int f = 0; f < frames; ++f)
                dst[f] = in ? in[static_cast<size_t>(f) * channels + c] : 0.0f;
        }
    }
};

SignalsmithStretchProcessor::SignalsmithStretchProcessor(int channels, int sampleRate, bool lowLatency)
    : StretchProcessorBase(channels), d(new Data)
{
    d->channels = std::max(0, channels);
    d->handle = VEXO_StretchCreateDefault(channels, sampleRate, lowLatency);
    if (d->handle)
        d->latency = std::max(0, VEXO_StretchInputLatency(d->handle) + VEXO_StretchOutputLatency(d->handle));
    d->primeLeft = d->latency;
}

SignalsmithStretchProcessor::~SignalsmithStretchProcessor()
{
    if (d->handle)
        VEXO_StretchDestroy(d->handle);
    delete d;
}

int SignalsmithStretchProcessor::latencySamples() const { return d->latency; }

int SignalsmithStretchProcessor::inputFramesNeeded(int n) const
{
    return static_cast<int>(std::max(n, 0) / currentFactor() + d->carry) + d->primeLeft;
}

void SignalsmithStretchProcessor::engineReset()
{
    if (d->handle)
        VEXO_StretchReset(d->handle);
    d->carry = 0.0;
    d->primeLeft = d->latency;
}

void SignalsmithStretchProcessor::engineSetPitchSemitones(double s)
{
    if (d->handle)
        VEXO_StretchSetPitchRatio(d->handle, VEXO_StretchRatioFromSemitones(s));
}

void SignalsmithStretchProcessor::setTonalityLimit(double limit)
{
    if (d->handle)
        VEXO_StretchSetTonalityLimit(d->handle, limit);
}

int SignalsmithStretchProcessor::engineProcess(const float* in, int inFrames, float* out, int outFrames, int channels,
                                               double factor)
{
    if (!d->handle || channels != d->channels || inFrames <= 0 || !in || outFrames < 0)
        return 0;
    while (d->primeLeft > 0) {
        const int p = std::min(d->primeLeft, inFrames);
        const int po = static_cast<int>(std::ceil(p * factor));
        d->prepare(in, p, po);
        VEXO_StretchProcess(d->handle, d->inPtr.data(), p, d->outPtr.data(), po);
        d->primeLeft -= p;
        inFrames -= p;
        in += static_cast<size_t>(p) * channels;
        if (inFrames <= 0)
            return 0;
    }
    const double x = inFrames * factor + d->carry;
    const double c = std::floor(x);
    int m;
    if (c > outFrames) {
        m = outFrames;
        d->carry = 0.0;
    } else {
        m = static_cast<int>(c);
        d->carry = x - c;
    }
    if (m <= 0 || !out)
        return 0;
    d->prepare(in, inFrames, m);
    if (VEXO_StretchProcess(d->handle, d->inPtr.data(), inFrames, d->outPtr.data(), m) != 0)
        return 0;
    for (int c2 = 0; c2 < channels; ++c2) {
        const float* s = d->outPtr[static_cast<size_t>(c2)];
        for (int f = 0; f < m; ++f)
            out[static_cast<size_t>(f) * channels + c2] = s[f];
    }
    return m;
}

// ---- SoundTouchStretchProcessor -------------------------------------------------------------

struct SoundTouchStretchProcessor::Data {
    _VEXO_SOUNDTOUCH* handle = nullptr;
    int channels = 0;
    double appliedTempo = 1.0;
    bool produced = false;
    int latency = 0;
};

SoundTouchStretchProcessor::SoundTouchStretchProcessor(int channels, int sampleRate, bool lowLatency)
    : StretchProcessorBase(channels), d(new Data)
{
    d->channels = channels;
    d->handle = VEXO_SoundTouchCreate(channels, sampleRate);
    if (d->handle && lowLatency) {
        VEXO_SoundTouchSetSetting(d->handle, VEXO_SOUNDTOUCH_SEQUENCE_MS, 40);
        VEXO_SoundTouchSetSetting(d->handle, VEXO_SOUNDTOUCH_SEEKWINDOW_MS, 15);
        VEXO_SoundTouchSetSetting(d->handle, VEXO_SOUNDTOUCH_OVERLAP_MS, 8);
    }
    d->latency = d->handle ? std::max(0, VEXO_SoundTouchInitialLatency(d->handle)) : 0;
}

SoundTouchStretchProcessor::~SoundTouchStretchProcessor()
{
    if (d->handle)
        VEXO_SoundTouchDestroy(d->handle);
    delete d;
}

int SoundTouchStretchProcessor::latencySamples() const { return d->latency; }

int SoundTouchStretchProcessor::inputFramesNeeded(int n) const
{
    const int ready = d->handle ? VEXO_SoundTouchNumSamplesReady(d->handle) : 0;
    long long need = 0;
    if (ready < n)
        need = static_cast<long long>(std::ceil((n - ready) / currentFactor()));
    if (!d->produced)
        need += d->latency;
    return static_cast<int>(std::clamp<long long>(need, 0, 1 << 30));
}

void SoundTouchStretchProcessor::engineReset()
{
    if (d->handle)
        VEXO_SoundTouchClear(d->handle);
    d->produced = false;
}

void SoundTouchStretchProcessor::engineSetPitchSemitones(double s)
{
    if (!d->handle)
        return;
    VEXO_SoundTouchSetPitchSemiTones(d->handle, s);
    d->latency = std::max(0, VEXO_SoundTouchInitialLatency(d->handle));
}

int SoundTouchStretchProcessor::engineProcess(const float* in, int inFrames, float* out, int outFrames, int,
                                              double factor)
{
    if (!d->handle)
        return 0;
    const double tempo = 1.0 / factor;
    if (std::fabs(tempo - d->appliedTempo) > 1e-9) {
        VEXO_SoundTouchSetTempo(d->handle, tempo);
        d->appliedTempo = tempo;
        d->latency = std::max(0, VEXO_SoundTouchInitialLatency(d->handle));
    }
    if (in && inFrames > 0)
        VEXO_SoundTouchPutSamples(d->handle, in, inFrames);
    if (!out || outFrames <= 0)
        return 0;
    const int n = VEXO_SoundTouchReceiveSamples(d->handle, out, outFrames);
    if (n > 0)
        d->produced = true;
    return std::max(n, 0);
}

} // namespace QZavoMixer2
