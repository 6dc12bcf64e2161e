#include "qtzavomixer2/bussource.h"
#include "qtzavomixer2/resampler.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace QZavoMixer2 {

BusInput::~BusInput() = default;
int BusInput::nativeSampleRate() const { return 0; }
BusInputProcessor::~BusInputProcessor() = default;

// ---- AmplitudeProcessor ---------------------------------------------------------------------

void AmplitudeProcessor::clearSegments() { m_segments.clear(); }

void AmplitudeProcessor::addSegment(double start, double end, float gainStart, float gainEnd)
{
    if (start < end)
        m_segments.push_back({start, end, gainStart, gainEnd});
}

float AmplitudeProcessor::gainAt(double t) const
{
    float g = 1.0f;
    for (const AmplitudeSegment& s : m_segments) {
        if (s.start <= t && t < s.end) {
            const float x = static_cast<float>((t - s.start) / (s.end - s.start));
            g *= s.gainStart + (s.gainEnd - s.gainStart) * x;
        }
    }
    return g;
}

void AmplitudeProcessor::process(float* buffer, int frames, int channels, double time, int sampleRate)
{
    if (!buffer || frames <= 0 || channels <= 0 || sampleRate <= 0)
        return;
    for (int i = 0; i < frames; ++i) {
        const float g = gainAt(time + i * (1.0 / sampleRate));
        for (int c = 0; c < channels; ++c)
            buffer[static_cast<size_t>(i) * channels + c] *= g;
    }
}

// ---- AudioBusSource -------------------------------------------------------------------------

namespace {

constexpr int kMaxInputs = 64;
// Frames asked of a processor per block are bounded, whatever it answers.
constexpr int kMaxNeed = 1 << 18;

struct BusInputSlot {
    BusInput* input = nullptr;
    BusInputProcessor* processor = nullptr;
    float gain = 1.0f;
    std::shared_ptr<Resampler> resampler;
    int nativeRate = 0;
    long long readPosition = -1;
    double expectedTime = -1.0;
    std::vector<float> pending;
    bool active = true;
    unsigned long long mask = ~0ULL;
    float level = 1.0f;
    float step = 0.0f;
    bool fadingOut = false;
};

} // namespace

struct AudioBusSource::Data {
    struct PendingInputCmd {
        int kind = 0;
        BusInput* input = nullptr;
        double start = 0.0;
        double duration = 0.0;
        float gain = 1.0f;
        unsigned long long mask = ~0ULL;
        int index = -1;
        int fadeFrames = 0;
        std::shared_ptr<Resampler> resampler;
        int nativeRate = 0;
    };

    int channels = 1;
    int rate = 48000;
    Timeline timeline;
    std::vector<BusInputSlot> slotList;
    StretchProcessor* stretch = nullptr;
    double playPosition = 0.0;
    std::atomic<double> consumed{0.0};
    std::atomic<double> speed{1.0};
    std::atomic<float> busGain{1.0f};
    std::atomic<double> seekTarget{-1.0};
    double appliedSpeed = 1.0;
    std::vector<float> mix, inbuf, native;
    int tailLeft = -1;
    std::mutex cmdMutex;
    std::vector<PendingInputCmd> cmds;
    std::vector<PendingInputCmd> draining;
    int nextIndex = 0;
    std::atomic<unsigned long long> activeMask{0};
    std::atomic<int> resamplerLatency{0};

    void recomputeLatency()
    {
        int l = 0;
        for (const BusInputSlot& s : slotList)
            if (s.active && s.resampler)
                l = std::max(l, s.resampler->latencySamples());
        resamplerLatency.store(l);
    }

    void completeRemoval(int i)
    {
        BusInputSlot& s = slotList[static_cast<size_t>(i)];
        s.active = false;
        s.fadingOut = false;
        timeline.removeInput(i);
        if (i < kMaxInputs)
            activeMask.fetch_and(~(1ULL << i));
        recomputeLatency();
    }

    void appendSlot(BusInput* input, float gain, std::shared_ptr<Resampler> r, int nativeRate, int fadeFrames)
    {
        BusInputSlot s;
        s.input = input;
        s.gain = gain;
        s.resampler = std::move(r);
        s.nativeRate = nativeRate;
        if (fadeFrames > 0) {
            s.level = 0.0f;
            s.step = 1.0f / fadeFrames;
        }
        slotList.push_back(std::move(s));
    }

    void drainPendingCmds()
    {
        {
            std::lock_guard<std::mutex> lock(cmdMutex);
            if (cmds.empty())
                return;
            cmds.swap(draining);
        }
        for (PendingInputCmd& c : draining) {
            const int n = static_cast<int>(slotList.size());
            switch (c.kind) {
            case 0: {
                const int index = timeline.placeInput(c.start, c.duration);
                appendSlot(c.input, c.gain, std::move(c.resampler), c.nativeRate, c.fadeFrames);
                if (index >= 0 && index < kMaxInputs)
                    activeMask.fetch_or(1ULL << index);
                recomputeLatency();
                break;
            }
            case 1:
                if (c.index < 0 || c.index >= n || !slotList[static_cast<size_t>(c.index)].active)
                    break;
                if (c.fadeFrames > 0 && slotList[static_cast<size_t>(c.index)].level > 0.0f) {
                    slotList[static_cast<size_t>(c.index)].step = -1.0f / c.fadeFrames;
                    slotList[static_cast<size_t>(c.index)].fadingOut = true;
                } else {
                    completeRemoval(c.index);
                }
                break;
            case 2:
                if (c.index >= 0 && c.index < n)
                    slotList[static_cast<size_t>(c.index)].gain = c.gain;
                break;
            case 3:
                if (c.index >= 0 && c.index < n)
                    slotList[static_cast<size_t>(c.index)].mask = c.mask;
                break;
            default:
                break;
            }
        }
        draining.clear();
    }

    // Creates the lane resampler of an input of another rate on the caller's thread.
    bool prepareInput(BusInput* input, std::shared_ptr<Resampler>* r, int* nativeRate) const
    {
        if (!input || input->channels() != channels)
            return false;
        const int nr = input->nativeSampleRate();
        *nativeRate = 0;
        if (nr > 0 && nr != rate) {
            *r = std::make_shared<Resampler>(channels, nr, rate);
            (*r)->reserve(4096);
            *nativeRate = nr;
        }
        return true;
    }

    static void grow(std::vector<float>& v, size_t n)
    {
        if (v.size() < n)
            v.resize(n);
    }

    // Reads H frames of a resampled slot into inbuf; returns the frames delivered.
    int readResampled(BusInputSlot& s, const Timeline::Window& iw, int H)
    {
        const int S = s.nativeRate;
        const int NC = channels;
        if (s.readPosition < 0 || s.expectedTime < 0 || std::fabs(iw.start - s.expectedTime) * S >= 0.5) {
            s.pending.clear();
            s.resampler->reset();
            s.readPosition = std::llround(S * iw.start);
        }
        s.expectedTime = iw.start + iw.length;
        bool dry = false;
        for (int guard = 0; guard < 64; ++guard) {
            const int U = static_cast<int>(s.pending.size() / NC);
            if (U >= H || dry)
                break;
            const long long w = static_cast<long long>(S) * (H - U) / rate + 8;
            grow(native, static_cast<size_t>(w) * NC);
            int v = s.input->read(native.data(), static_cast<int>(w), static_cast<double>(s.readPosition) / S, S);
            v = std::min<long long>(v, w);
            if (v <= 0) {
                dry = true;
                break;
            }
            s.readPosition += v;
            const int D = s.resampler->latencySamples() + static_cast<int>(static_cast<long long>(rate) * v / S) + 16;
            const size_t old = s.pending.size();
            s.pending.resize(old + static_cast<size_t>(D) * NC);
            const int got = s.resampler->process(native.data(), v, s.pending.data() + old, D);
            s.pending.resize(old + static_cast<size_t>(std::max(got, 0)) * NC);
        }
        const int U = static_cast<int>(s.pending.size() / NC);
        const int L = std::min(H, U);
        if (L > 0) {
            std::memcpy(inbuf.data(), s.pending.data(), sizeof(float) * static_cast<size_t>(L) * NC);
            s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(L) * NC);
        }
        return L;
    }
};

AudioBusSource::AudioBusSource(int channels, int ringFrames, int sampleRate)
    : Endpoint(), Source(channels, ringFrames), d(new Data)
{
    d->channels = std::max(1, channels);
    d->rate = sampleRate > 0 ? sampleRate : 48000;
    d->slotList.reserve(kMaxInputs);
    d->cmds.reserve(16);
    d->draining.reserve(16);
}

AudioBusSource::~AudioBusSource()
{
    finishThread();
    delete d;
}

Timeline* AudioBusSource::timeline() { return &d->timeline; }

int AudioBusSource::addInput(BusInput* input, double start, double duration, float gain)
{
    std::shared_ptr<Resampler> r;
    int nativeRate = 0;
    if (!d->prepareInput(input, &r, &nativeRate))
        return -1;
    // Direct adds renumber the inputs: only before the pump runs and with no add queued.
    {
        std::lock_guard<std::mutex> lock(d->cmdMutex);
        if (threadRunning() || d->nextIndex != static_cast<int>(d->slotList.size())) {
            qWarning("AudioBusSource::addInput: refused while the pump runs or adds are queued");
            return -1;
        }
    }
    const int index = d->timeline.placeInput(start, duration);
    d->appendSlot(input, gain, std::move(r), nativeRate, 0);
    {
        std::lock_guard<std::mutex> lock(d->cmdMutex);
        d->nextIndex = static_cast<int>(d->slotList.size());
    }
    if (index >= 0 && index < kMaxInputs)
        d->activeMask.fetch_or(1ULL << index);
    d->recomputeLatency();
    return index;
}

int AudioBusSource::queueAddInput(BusInput* input, double start, double duration, float gain, int fadeFrames)
{
    std::shared_ptr<Resampler> r;
    int nativeRate = 0;
    if (!d->prepareInput(input, &r, &nativeRate))
        return -1;
    std::lock_guard<std::mutex> lock(d->cmdMutex);
    if (d->nextIndex >= kMaxInputs)
        return -1;
    Data::PendingInputCmd c;
    c.kind = 0;
    c.input = input;
    c.start = start;
    c.duration = duration;
    c.gain = gain;
    c.index = d->nextIndex++;
    c.fadeFrames = std::max(0, fadeFrames);
    c.resampler = std::move(r);
    c.nativeRate = nativeRate;
    d->cmds.push_back(std::move(c));
    return d->cmds.back().index;
}

void AudioBusSource::queueRemoveInput(int index, int fadeFrames)
{
    Data::PendingInputCmd c;
    c.kind = 1;
    c.index = index;
    c.fadeFrames = std::max(0, fadeFrames);
    std::lock_guard<std::mutex> lock(d->cmdMutex);
    d->cmds.push_back(std::move(c));
}

void AudioBusSource::setInputGain(int index, float gain)
{
    Data::PendingInputCmd c;
    c.kind = 2;
    c.index = index;
    c.gain = gain;
    std::lock_guard<std::mutex> lock(d->cmdMutex);
    d->cmds.push_back(std::move(c));
}

void AudioBusSource::setInputMask(int index, unsigned long long mask)
{
    Data::PendingInputCmd c;
    c.kind = 3;
    c.index = index;
    c.mask = mask;
    std::lock_guard<std::mutex> lock(d->cmdMutex);
    d->cmds.push_back(std::move(c));
}

void AudioBusSource::setInputProcessor(int index, BusInputProcessor* processor)
{
    if (index >= 0 && index < static_cast<int>(d->slotList.size()))
        d->slotList[static_cast<size_t>(index)].processor = processor;
}

bool AudioBusSource::inputActive(int index) const
{
    if (index < 0 || index >= kMaxInputs)
        return false;
    return (d->activeMask.load() >> index) & 1ULL;
}

void AudioBusSource::setStretchProcessor(StretchProcessor* processor) { d->stretch = processor; }
void AudioBusSource::setSpeed(double speed) { d->speed.store(speed); }
void AudioBusSource::setBusGain(float gain) { d->busGain.store(gain); }
void AudioBusSource::seek(double seconds) { d->seekTarget.store(seconds); }
bool AudioBusSource::seekPending() const { return d->seekTarget.load() >= 0.0; }
double AudioBusSource::consumedPosition() const { return d->consumed.load(); }

int AudioBusSource::busLatencySamples() const
{
    const int s = d->stretch ? d->stretch->latencySamples() : 0;
    return s + d->resamplerLatency.load() + sourceLatencySamples();
}

int AudioBusSource::produceBlock(float* out, int frames)
{
    if (!out || frames <= 0)
        return 0;
    d->drainPendingCmds();
    const int NC = d->channels;
    const int R = d->rate;
    StretchProcessor* sp = d->stretch;

    double target = d->seekTarget.load();
    if (target >= 0.0) {
        d->playPosition = target;
        d->consumed.store(target);
        if (sp)
            sp->flush();
        d->tailLeft = -1;
        for (BusInputSlot& s : d->slotList) {
            s.readPosition = -1;
            s.expectedTime = -1.0;
            s.pending.clear();
            if (s.resampler)
                s.resampler->reset();
        }
        flushRing();
        d->seekTarget.compare_exchange_strong(target, -1.0);
    }

    int N = frames;
    if (sp) {
        const double speed = d->speed.load();
        if (!(speed == d->appliedSpeed)) {
            sp->setSpeed(speed);
            d->appliedSpeed = speed;
        }
        N = sp->inputFramesNeeded(frames);
    }
    N = std::clamp(N, 1, kMaxNeed);

    const Timeline::Window W = d->timeline.nextWindow(d->playPosition, static_cast<double>(N) / R);
    const float busGain = d->busGain.load();
    auto applyGain = [&](int n) {
        if (busGain != 1.0f)
            for (size_t i = 0; i < static_cast<size_t>(n) * NC; ++i)
                out[i] *= busGain;
    };

    if (!(W.length > 0.0)) {
        if (!sp)
            return -1;
        if (d->tailLeft < 0)
            d->tailLeft = std::max(0, sp->latencySamples());
        if (d->tailLeft <= 0)
            return -1;
        const int n = std::min(frames, d->tailLeft);
        const int k = std::clamp(sp->inputFramesNeeded(n), 1, kMaxNeed);
        Data::grow(d->mix, static_cast<size_t>(k) * NC);
        std::fill(d->mix.begin(), d->mix.begin() + static_cast<std::ptrdiff_t>(k) * NC, 0.0f);
        const int r = sp->process(d->mix.data(), k, out, n, NC);
        if (r <= 0)
            return -1;
        d->tailLeft = std::max(0, d->tailLeft - r);
        applyGain(std::min(r, n));
        return std::min(r, n);
    }

    const long F = std::lround(R * W.length);
    if (F < 1) {
        d->playPosition = W.start + W.length;
        return 0;
    }
    Data::grow(d->mix, static_cast<size_t>(F) * NC);
    Data::grow(d->inbuf, static_cast<size_t>(F + 1) * NC);
    std::fill(d->mix.begin(), d->mix.begin() + F * NC, 0.0f);

    for (int i = 0; i < static_cast<int>(d->slotList.size()); ++i) {
        BusInputSlot& s = d->slotList[static_cast<size_t>(i)];
        if (!s.active)
            continue;
        Timeline::Window iw;
        double offset = 0.0;
        if (!d->timeline.mapToInput(i, W, &iw, &offset)) {
            if (s.fadingOut)
                d->completeRemoval(i);
            continue;
        }
        const int H = static_cast<int>(std::min<long>(std::lround(R * iw.length), F + 1));
        const long M = std::lround(R * offset);
        if (H < 1)
            continue;
        int L;
        if (s.resampler) {
            L = d->readResampled(s, iw, H);
        } else {
            L = s.input->read(d->inbuf.data(), H, iw.start, R);
            L = std::min(L, H);
        }
        if (L <= 0) {
            if (s.fadingOut)
                d->completeRemoval(i);
            continue;
        }
        if (s.processor)
            s.processor->process(d->inbuf.data(), L, NC, W.start + offset, R);
        for (long j = 0; M + j < F && j < L; ++j) {
            if (s.step != 0.0f) {
                s.level += s.step;
                if (s.level >= 1.0f) {
                    s.level = 1.0f;
                    s.step = 0.0f;
                } else if (s.level <= 0.0f) {
                    s.level = 0.0f;
                    s.step = 0.0f;
                }
            }
            const float g = s.level * s.gain;
            const float* src = d->inbuf.data() + j * NC;
            float* dst = d->mix.data() + (M + j) * NC;
            for (int k = 0; k < NC; ++k)
                if (k >= 64 || ((s.mask >> k) & 1ULL))
                    dst[k] += src[k] * g;
        }
        if (s.fadingOut && s.level <= 0.0f && s.step == 0.0f)
            d->completeRemoval(i);
    }

    int result;
    if (sp) {
        result = std::clamp(sp->process(d->mix.data(), static_cast<int>(F), out, frames, NC), 0, frames);
    } else {
        result = static_cast<int>(std::min<long>(frames, F));
        std::memcpy(out, d->mix.data(), sizeof(float) * static_cast<size_t>(result) * NC);
    }
    applyGain(result);
    d->playPosition = W.start + W.length;
    d->consumed.store(d->playPosition);
    return result;
}

} // namespace QZavoMixer2
