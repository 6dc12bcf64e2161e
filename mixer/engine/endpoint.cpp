#include "qtzavomixer2/endpoint.h"
#include "qtzavomixer2/tickclock.h"
#include "ring.h"

#include <QDebug>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace QZavoMixer2 {

using detail::SampleRing;
using namespace std::chrono_literals;

StretchProcessor::~StretchProcessor() = default;

// ---- Endpoint -------------------------------------------------------------------------------

struct Endpoint::Data {
    bool configured = false;
    EndpointKind kind = EndpointKind::Source;
    int channels = 0;
    std::atomic<int> state{static_cast<int>(EndpointState::Idle)};
    EndpointNotifier* notifier = new EndpointNotifier;
};

Endpoint::Endpoint() : d(new Data) {}

Endpoint::~Endpoint()
{
    delete d->notifier;
    delete d;
}

EndpointKind Endpoint::kind() const { return d->kind; }
int Endpoint::channels() const { return d->channels; }
EndpointState Endpoint::state() const { return static_cast<EndpointState>(d->state.load()); }
EndpointNotifier* Endpoint::notifier() const { return d->notifier; }

void Endpoint::configure(EndpointKind kind, int channels)
{
    if (d->configured)
        return;
    d->configured = true;
    d->kind = kind;
    d->channels = channels;
}

void Endpoint::setState(EndpointState state)
{
    const int old = d->state.exchange(static_cast<int>(state));
    if (old != static_cast<int>(state))
        emit d->notifier->stateChanged(static_cast<int>(state));
}

int Endpoint::clockErrorFrames() const { return 0; }

// ---- What both pumps share --------------------------------------------------------------------

namespace {

struct PumpCore {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    std::mutex wakeMutex;
    std::condition_variable wake;

    void notify() { wake.notify_one(); }

    // Waits at most 2 ms unless ready() holds or a stop is requested.
    template <class F> void idle(F ready)
    {
        std::unique_lock<std::mutex> lock(wakeMutex);
        wake.wait_for(lock, 2ms, [&] { return stop.load() || ready(); });
    }

    // Returns false when the pump was abandoned (still running after 2 s).
    bool stopPump()
    {
        if (!thread.joinable())
            return true;
        stop.store(true);
        {
            std::lock_guard<std::mutex> lock(wakeMutex);
        }
        wake.notify_all();
        const auto t0 = std::chrono::steady_clock::now();
        for (;;) {
            if (!running.load()) {
                thread.join();
                return true;
            }
            if (std::chrono::steady_clock::now() - t0 >= 2s)
                return false;
            std::this_thread::sleep_for(1ms);
        }
    }

    // Waits, however long it takes, for a pump that may still touch the endpoint.
    void finish(const char* who)
    {
        if (!thread.joinable())
            return;
        stop.store(true);
        wake.notify_all();
        auto last = std::chrono::steady_clock::now();
        while (running.load()) {
            std::this_thread::sleep_for(1ms);
            if (std::chrono::steady_clock::now() - last >= 2s) {
                qWarning("%s: waiting for a pump thread that does not end", who);
                last = std::chrono::steady_clock::now();
            }
        }
        thread.join();
    }
};

double smoothingFactor(int frames, int callbackFrames)
{
    return frames < callbackFrames ? static_cast<double>(frames) / callbackFrames : 1.0;
}

} // namespace

// ---- Source ---------------------------------------------------------------------------------

struct Source::Data {
    Data(int ch, int frames) : ring(ch, frames), channels(std::max(1, ch)), ringFrames(std::max(0, frames)),
                               scratch(static_cast<size_t>(256 * std::max(1, ch)), 0.0f) {}
    SampleRing ring;
    int channels;
    int ringFrames;
    std::vector<float> scratch;
    PumpCore pump;
    std::atomic<quint64> underruns{0};
    std::atomic<int> callbackFrames{0};
    std::atomic<double> smoothed{0.0};
    std::atomic<bool> smoothing{false};

    int errorNow() const { return static_cast<int>(ring.buffered() / channels) - ringFrames / 2; }
};

Source::Source(int channels, int ringFrames, EndpointKind kind) : d(new Data(channels, ringFrames))
{
    configure(kind, channels);
}

Source::~Source()
{
    finishThread();
    delete d;
}

void Source::finishThread()
{
    stopThread();
    d->pump.finish("Source::~Source");
}

int Source::readBlock(float* dst, int frames)
{
    const int n = d->ring.read(dst, frames * d->channels);
    d->pump.notify();
    const int e = d->errorNow();
    if (!d->smoothing.load(std::memory_order_relaxed)) {
        d->smoothed.store(e, std::memory_order_relaxed);
        d->smoothing.store(true, std::memory_order_relaxed);
    } else {
        const double s = d->smoothed.load(std::memory_order_relaxed);
        d->smoothed.store(s + (e - s) * smoothingFactor(frames, d->callbackFrames.load(std::memory_order_relaxed)),
                          std::memory_order_relaxed);
    }
    return n / d->channels;
}

int Source::sourceLatencySamples() const { return static_cast<int>(d->ring.buffered() / d->channels); }

int Source::clockErrorFrames() const
{
    if (d->smoothing.load(std::memory_order_relaxed))
        return static_cast<int>(d->smoothed.load(std::memory_order_relaxed));
    return d->errorNow();
}

bool Source::pumpOnce()
{
    const int64_t freeSamples = d->ring.freeSamples();
    const int freeFrames = static_cast<int>(freeSamples / d->channels);
    if (freeFrames <= 0)
        return true;
    const int r = produceBlock(d->scratch.data(), std::min(freeFrames, 256));
    if (r < 0) {
        setState(EndpointState::Idle);
        return false;
    }
    if (r == 0)
        return true;
    setState(EndpointState::Active);
    d->ring.write(d->scratch.data(), std::min(std::min(r, 256) * d->channels, static_cast<int>(freeSamples)));
    return true;
}

void Source::startThread()
{
    if (d->pump.running.load())
        return;
    if (d->pump.thread.joinable())
        d->pump.thread.join();
    d->pump.stop.store(false);
    d->pump.running.store(true);
    setState(EndpointState::Starting);
    d->pump.thread = std::thread([this] {
        promoteCurrentThreadToHighPriority();
        for (;;) {
            if (d->pump.stop.load() || !pumpOnce())
                break;
            if (d->ring.freeSamples() >= d->channels)
                continue;
            d->pump.idle([this] { return d->ring.freeSamples() >= d->channels; });
        }
        d->pump.running.store(false);
    });
}

void Source::stopThread()
{
    if (!d->pump.stopPump())
        setState(EndpointState::Failed);
}

bool Source::threadRunning() const { return d->pump.running.load(); }

int Source::fillRing(const float* src, int frames)
{
    return d->ring.write(src, frames * d->channels) / d->channels;
}

void Source::noteSourceCallbackFrames(int frames)
{
    if (frames > 0)
        d->callbackFrames.store(frames, std::memory_order_relaxed);
}

quint64 Source::underruns() const { return d->underruns.load(std::memory_order_relaxed); }
void Source::incrementUnderrun() { d->underruns.fetch_add(1, std::memory_order_relaxed); }
void Source::flushRing() { d->ring.flush(); }
int Source::ringFrames() const { return d->ringFrames; }

// ---- Sink -----------------------------------------------------------------------------------

struct Sink::Data {
    Data(int ch, int frames) : ring(ch, frames), channels(std::max(1, ch)), ringFrames(std::max(0, frames)),
                               scratch(static_cast<size_t>(256 * std::max(1, ch)), 0.0f) {}
    SampleRing ring;
    int channels;
    int ringFrames;
    std::vector<float> scratch;
    PumpCore pump;
    std::atomic<quint64> overflows{0};
    std::atomic<bool> dropRequest{false};
    StretchProcessor* processor = nullptr;
    double rateClamp = 0.06;
    double filteredRatio = 1.0;
    double integral = 0.0;
    int saturatedBlocks = 0;
    std::vector<float> stretchOut;
    std::atomic<bool> varispeedActive{false};
    bool primed = false;
    std::atomic<double> varispeedRatio{1.0};
    std::atomic<bool> varispeedSaturated{false};
    std::atomic<Sink*> probe{nullptr};
    std::atomic<int> callbackFrames{0};
    std::atomic<double> smoothed{0.0};
    std::atomic<bool> smoothing{false};

    int errorNow() const { return ringFrames / 2 - static_cast<int>(ring.buffered() / channels); }
    void updateSmoothing(int frames)
    {
        const int e = errorNow();
        if (!smoothing.load(std::memory_order_relaxed)) {
            smoothed.store(e, std::memory_order_relaxed);
            smoothing.store(true, std::memory_order_relaxed);
        } else {
            const double s = smoothed.load(std::memory_order_relaxed);
            smoothed.store(s + (e - s) * smoothingFactor(frames, callbackFrames.load(std::memory_order_relaxed)),
                           std::memory_order_relaxed);
        }
    }
};

Sink::Sink(int channels, int ringFrames, EndpointKind kind) : d(new Data(channels, ringFrames))
{
    configure(kind, channels);
}

Sink::~Sink()
{
    finishThread();
    delete d->processor;
    delete d;
}

void Sink::finishThread()
{
    stopThread();
    d->pump.finish("Sink::~Sink");
}

int Sink::writeBlock(const float* src, int frames)
{
    if (Sink* probe = d->probe.load(std::memory_order_acquire))
        probe->writeBlock(src, frames);
    const int ch = d->channels;
    if (d->varispeedActive.load(std::memory_order_relaxed) && d->processor) {
        if (!d->primed) {
            d->processor->flush();
            d->integral = 0.0;
            d->filteredRatio = 1.0;
            d->saturatedBlocks = 0;
            d->primed = true;
        }
        const int e = clockErrorFrames();
        double used = 0.0, prop = 1.0;
        if (e < -4 || e > 4) {
            used = e;
            prop = 1.0 + 4e-5 * e;
        }
        d->integral += used;
        double ratio = prop + 4e-7 * d->integral;
        if (ratio > 1.0 + d->rateClamp || ratio < 1.0 - d->rateClamp) {
            ratio = ratio > 1.0 + d->rateClamp ? 1.0 + d->rateClamp : 1.0 - d->rateClamp;
            d->integral -= used;
            ++d->saturatedBlocks;
        } else {
            d->saturatedBlocks = 0;
        }
        d->filteredRatio = ratio;
        d->processor->setSpeed(1.0 / ratio);
        d->varispeedRatio.store(ratio, std::memory_order_relaxed);
        d->varispeedSaturated.store(d->saturatedBlocks > 200, std::memory_order_relaxed);
        const int room = static_cast<int>(frames / (1.0 - d->rateClamp)) + 8;
        if (d->stretchOut.size() < static_cast<size_t>(room) * ch)
            d->stretchOut.resize(static_cast<size_t>(room) * ch);
        const int p = d->processor->process(src, frames, d->stretchOut.data(), room, ch);
        if (p > 0) {
            const int want = std::min(p, room) * ch;
            if (d->ring.write(d->stretchOut.data(), want) < want)
                incrementOverflow();
            d->pump.notify();
        }
        d->updateSmoothing(frames);
        return frames;
    }
    if (d->primed) {
        d->primed = false;
        d->varispeedRatio.store(1.0, std::memory_order_relaxed);
        d->varispeedSaturated.store(false, std::memory_order_relaxed);
    }
    const int stored = d->ring.write(src, frames * ch);
    d->pump.notify();
    d->updateSmoothing(frames);
    return stored / ch;
}

int Sink::sinkLatencySamples() const
{
    int n = static_cast<int>(d->ring.buffered() / d->channels);
    if (d->varispeedActive.load(std::memory_order_relaxed) && d->processor)
        n += d->processor->latencySamples();
    return n;
}

int Sink::clockErrorFrames() const
{
    if (d->smoothing.load(std::memory_order_relaxed))
        return static_cast<int>(d->smoothed.load(std::memory_order_relaxed));
    return d->errorNow();
}

bool Sink::pumpOnce()
{
    honorPendingDrop();
    const int n = d->ring.read(d->scratch.data(), 256 * d->channels);
    if (n / d->channels >= 1) {
        setState(EndpointState::Active);
        consumeBlock(d->scratch.data(), n / d->channels);
    }
    return true;
}

void Sink::startThread()
{
    if (d->pump.running.load())
        return;
    if (d->pump.thread.joinable())
        d->pump.thread.join();
    d->pump.stop.store(false);
    d->pump.running.store(true);
    setState(EndpointState::Starting);
    d->pump.thread = std::thread([this] {
        for (;;) {
            if (d->pump.stop.load())
                break;
            pumpOnce();
            if (d->ring.buffered() >= d->channels)
                continue;
            d->pump.idle([this] { return d->ring.buffered() >= d->channels; });
        }
        d->pump.running.store(false);
    });
}

void Sink::stopThread()
{
    if (!d->pump.stopPump())
        setState(EndpointState::Failed);
}

bool Sink::threadRunning() const { return d->pump.running.load(); }

int Sink::drainRing(float* dst, int frames)
{
    honorPendingDrop();
    return d->ring.read(dst, frames * d->channels) / d->channels;
}

void Sink::honorPendingDrop()
{
    if (d->dropRequest.exchange(false))
        d->ring.flush();
}

void Sink::dropPendingOutput() { d->dropRequest.store(true); }
void Sink::flushRing() { d->ring.flush(); }

void Sink::noteSinkCallbackFrames(int frames)
{
    if (frames > 0)
        d->callbackFrames.store(frames, std::memory_order_relaxed);
}

int Sink::notedSinkCallbackFrames() const { return d->callbackFrames.load(std::memory_order_relaxed); }
void Sink::setInputProbe(Sink* probe) { d->probe.store(probe, std::memory_order_release); }

void Sink::setVarispeedProcessor(StretchProcessor* processor, double rateClamp)
{
    if (processor != d->processor)
        delete d->processor;
    d->processor = processor;
    d->rateClamp = rateClamp;
    d->filteredRatio = 1.0;
    d->varispeedRatio.store(1.0);
    d->integral = 0.0;
    d->saturatedBlocks = 0;
    d->primed = false;
    d->varispeedSaturated.store(false);
    if (processor)
        d->stretchOut.reserve(static_cast<size_t>(4096) * d->channels);
}

void Sink::setVarispeedActive(bool active) { d->varispeedActive.store(active, std::memory_order_relaxed); }
bool Sink::varispeedActive() const { return d->varispeedActive.load(std::memory_order_relaxed); }
double Sink::varispeedRatio() const { return d->varispeedRatio.load(std::memory_order_relaxed); }
bool Sink::varispeedSaturated() const { return d->varispeedSaturated.load(std::memory_order_relaxed); }
quint64 Sink::overflows() const { return d->overflows.load(std::memory_order_relaxed); }
void Sink::incrementOverflow() { d->overflows.fetch_add(1, std::memory_order_relaxed); }
int Sink::ringFrames() const { return d->ringFrames; }

} // namespace QZavoMixer2
