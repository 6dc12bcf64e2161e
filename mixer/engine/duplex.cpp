#include "qtzavomixer2/duplex.h"
#include "qtzavomixer2/devicesink.h"
#include "qtzavomixer2/engine.h"
#include "qtzavomixer2/resampler.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "callback_shared.h"

namespace QZavoMixer2 {

void applyMonitorCells(float* out, const float* in, int frames, int channels, const MonitorCell* cells, int count,
                       float gain)
{
    if (!out || !in || frames <= 0 || channels <= 0 || !cells)
        return;
    const size_t chs = static_cast<size_t>(channels);
    for (int c = 0; c < count; ++c) {
        const MonitorCell& cell = cells[c];
        const float b = cell.gain * gain;
        if (b == 0.0f || cell.source < 0 || cell.source >= channels || cell.destination < 0 ||
            cell.destination >= channels)
            continue;
        for (int i = 0; i < frames; ++i)
            out[static_cast<size_t>(i) * chs + cell.destination] += b * in[static_cast<size_t>(i) * chs + cell.source];
    }
}

int sanitizeMonitorTable(const MonitorCell* cells, int count, int channels, MonitorCell* out)
{
    int n = 0;
    for (int i = 0; cells && i < count; ++i) {
        const MonitorCell& c = cells[i];
        if (c.gain != 0.0f && c.source >= 0 && c.source < channels && c.destination >= 0 &&
            c.destination < channels)
            out[n++] = c;
    }
    return n;
}

namespace {
std::vector<int> cleanLanes(const std::vector<int>& lanes, int channels)
{
    std::vector<int> kept;
    for (int c : lanes)
        if (c >= 0 && c < channels && std::find(kept.begin(), kept.end(), c) == kept.end())
            kept.push_back(c);
    if (kept.empty())
        kept.push_back(0);
    return kept;
}
} // namespace

struct DuplexEndpoint::Data {
    DeviceBackend* backend = nullptr;
    DeviceStream* stream = nullptr;
    Resampler* mainOut = nullptr;
    Resampler* mainIn = nullptr;
    std::atomic<Resampler*> activeOut{nullptr};
    std::atomic<Resampler*> activeIn{nullptr};
    std::vector<Resampler*> laneConverters;
    std::vector<int> outLanes, inLanes;
    int outLaneCount = 0, inLaneCount = 0;
    int largestEngineBlock = 0;
    int deviceBufferFrames = 0;
    Resampler* lastOut = nullptr;
    Resampler* lastIn = nullptr;
    int channels = 1;
    int engineRate = 0;
    int deviceRate = 0;
    std::vector<float> drain, conv, carry;
    size_t carryHead = 0, carryEnd = 0;
    std::vector<float> captureConv;
    int ringFrames = 0;
    std::atomic<float> monitorGain{0.0f};
    std::atomic<quint64> captured{0};
    // Monitor table: staged as atomic elements, applied by the callback.
    std::unique_ptr<std::atomic<qint32>[]> stagedSource, stagedDestination;
    std::unique_ptr<std::atomic<float>[]> stagedGain;
    std::vector<MonitorCell> applied;
    int tableSize = 0;
    std::atomic<int> stagedCount{0};
    int appliedCount = -1;
    std::atomic<int> stagedVersion{0};
    int appliedVersion = 0;
    std::atomic<quint64> underruns{0};
    std::atomic<bool> rearm{false};
    bool primed = false;
    int primingFrames = 0;
    std::atomic<Sink*> probe{nullptr};
    CallbackShared::Sequence seq;

    int carryFrames() const { return static_cast<int>((carryEnd - carryHead) / static_cast<size_t>(channels)); }
    void clearCarry() { carryHead = carryEnd = 0; }

    void refreshMonitor()
    {
        const int v = stagedVersion.load(std::memory_order_acquire);
        if (v == appliedVersion || (v & 1))
            return;
        const int n = stagedCount.load(std::memory_order_acquire);
        if (n < 0 || n > static_cast<int>(applied.size()))
            return;
        for (int i = 0; i < n; ++i) {
            applied[static_cast<size_t>(i)].source = stagedSource[static_cast<size_t>(i)].load(std::memory_order_relaxed);
            applied[static_cast<size_t>(i)].destination =
                stagedDestination[static_cast<size_t>(i)].load(std::memory_order_relaxed);
            applied[static_cast<size_t>(i)].gain = stagedGain[static_cast<size_t>(i)].load(std::memory_order_relaxed);
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        if (stagedVersion.load(std::memory_order_relaxed) == v) {
            appliedCount = n;
            appliedVersion = v;
        }
    }
};

DuplexEndpoint::DuplexEndpoint(int channels, int ringFrames, DeviceBackend* backend)
    : Endpoint(), Source(channels, ringFrames, EndpointKind::Duplex), Sink(channels, ringFrames, EndpointKind::Duplex),
      d(new Data)
{
    d->backend = backend;
    d->channels = std::max(1, channels);
    d->ringFrames = std::max(0, ringFrames);
    d->tableSize = d->channels * d->channels;
    const size_t n = static_cast<size_t>(d->tableSize);
    d->stagedSource.reset(new std::atomic<qint32>[n]);
    d->stagedDestination.reset(new std::atomic<qint32>[n]);
    d->stagedGain.reset(new std::atomic<float>[n]);
    for (size_t i = 0; i < n; ++i) {
        d->stagedSource[i].store(0);
        d->stagedDestination[i].store(0);
        d->stagedGain[i].store(0.0f);
    }
    d->applied.assign(n, MonitorCell{});
}

DuplexEndpoint::~DuplexEndpoint()
{
    close();
    Source::finishThread();
    Sink::finishThread();
    delete d;
}

bool DuplexEndpoint::open(const DeviceDescriptor* device, int engineRate, int blockFrames)
{
    close();
    d->engineRate = engineRate;
    d->clearCarry();
    d->rearm.store(false);
    d->primed = false;
    d->primingFrames = 0;
    noteSinkCallbackFrames(blockFrames);
    noteSourceCallbackFrames(blockFrames);

    const QList<int> rates = device ? OpenPolicy::candidateRates(device->info()) : QList<int>{};
    if (rates.isEmpty() || engineRate <= 0 || !d->backend) {
        qWarning("DuplexEndpoint::open: no sample rate to open the device at");
        setState(EndpointState::Failed);
        return false;
    }
    auto onData = [this](float* out, const float* in, int frames) { processCallback(out, in, frames); };
    auto onError = [this](DeviceStream::Error) { setState(EndpointState::Failed); };
    DeviceStream* opened = nullptr;
    for (int rate : rates) {
        DeviceStream* s = d->backend->createStream();
        if (!s)
            break;
        if (s->open(DeviceStream::Direction::Duplex, device, d->channels, rate, blockFrames, onData, onError)) {
            opened = s;
            break;
        }
        delete s;
    }
    if (!opened || opened->openedSampleRate() <= 0) {
        delete opened;
        qWarning("DuplexEndpoint::open: the device did not open");
        setState(EndpointState::Failed);
        return false;
    }
    d->stream = opened;
    d->deviceRate = opened->openedSampleRate();
    d->mainOut = new Resampler(d->channels, engineRate, d->deviceRate);
    d->mainIn = new Resampler(d->channels, d->deviceRate, engineRate);
    const long long B = std::max(1, opened->openedBufferFrames());
    const long long M = B * engineRate / d->deviceRate + 16;
    const long long Q = d->mainOut->latencySamples() + M * d->deviceRate / engineRate + 32;
    const size_t ch = static_cast<size_t>(d->channels);
    d->drain.assign(static_cast<size_t>(M) * ch, 0.0f);
    d->conv.assign(static_cast<size_t>(Q) * ch, 0.0f);
    d->carry.assign(static_cast<size_t>(Q) * ch, 0.0f);
    d->captureConv.assign(static_cast<size_t>(M) * ch, 0.0f);
    d->mainOut->reserve(static_cast<int>(M));
    d->mainIn->reserve(static_cast<int>(B));
    d->largestEngineBlock = static_cast<int>(M);
    d->deviceBufferFrames = static_cast<int>(B);
    d->outLaneCount = d->inLaneCount = d->channels;
    d->outLanes.resize(ch);
    d->inLanes.resize(ch);
    for (int i = 0; i < d->channels; ++i)
        d->outLanes[static_cast<size_t>(i)] = d->inLanes[static_cast<size_t>(i)] = i;
    d->lastOut = d->lastIn = nullptr;
    d->activeOut.store(d->mainOut, std::memory_order_release);
    d->activeIn.store(d->mainIn, std::memory_order_release);
    setState(EndpointState::Starting);
    return true;
}

bool DuplexEndpoint::start()
{
    if (!d->stream || !d->stream->start())
        return false;
    setState(EndpointState::Active);
    return true;
}

void DuplexEndpoint::stop()
{
    if (!d->stream)
        return;
    d->stream->stop();
    setState(EndpointState::Idle);
}

void DuplexEndpoint::close()
{
    if (d->stream) {
        d->stream->stop();
        d->stream->close();
        delete d->stream;
        d->stream = nullptr;
    }
    d->activeOut.store(nullptr);
    d->activeIn.store(nullptr);
    d->lastOut = d->lastIn = nullptr;
    for (Resampler* r : d->laneConverters)
        delete r;
    d->laneConverters.clear();
    d->outLanes.clear();
    d->inLanes.clear();
    delete d->mainOut;
    delete d->mainIn;
    d->mainOut = d->mainIn = nullptr;
}

int DuplexEndpoint::sinkLatencySamples() const
{
    long long n = Sink::sinkLatencySamples();
    if (d->mainOut)
        n += d->mainOut->latencySamples();
    if (d->stream && d->deviceRate > 0)
        n += static_cast<long long>(d->engineRate) *
             (d->stream->openedBufferFrames() + d->stream->latencyFrames()) / d->deviceRate;
    return static_cast<int>(n);
}

int DuplexEndpoint::sourceLatencySamples() const
{
    long long n = Source::sourceLatencySamples();
    if (d->mainIn)
        n += d->mainIn->latencySamples();
    if (d->stream && d->deviceRate > 0)
        n += static_cast<long long>(d->engineRate) *
             (d->stream->openedBufferFrames() + d->stream->latencyFrames()) / d->deviceRate;
    return static_cast<int>(n);
}

int DuplexEndpoint::clockErrorFrames() const { return Source::clockErrorFrames(); }
int DuplexEndpoint::produceBlock(float*, int) { return 0; }
void DuplexEndpoint::consumeBlock(const float*, int) {}

void DuplexEndpoint::setActiveLanes(const std::vector<int>& outputLanes, const std::vector<int>& inputLanes)
{
    if (!d->mainOut || !d->mainIn || (d->mainOut->isIdentity() && d->mainIn->isIdentity()))
        return;
    const std::vector<int> outs = cleanLanes(outputLanes, d->channels);
    const std::vector<int> ins = cleanLanes(inputLanes, d->channels);
    if (outs != d->outLanes) {
        auto* r = new Resampler(static_cast<int>(outs.size()), d->engineRate, d->deviceRate);
        r->setLaneMap(outs);
        r->reserve(d->largestEngineBlock);
        d->laneConverters.push_back(r);
        d->activeOut.store(r, std::memory_order_release);
        d->outLanes = outs;
        d->outLaneCount = static_cast<int>(outs.size());
    }
    if (ins != d->inLanes) {
        auto* r = new Resampler(static_cast<int>(ins.size()), d->deviceRate, d->engineRate);
        r->setLaneMap(ins);
        r->reserve(d->deviceBufferFrames);
        d->laneConverters.push_back(r);
        d->activeIn.store(r, std::memory_order_release);
        d->inLanes = ins;
        d->inLaneCount = static_cast<int>(ins.size());
    }
}

void DuplexEndpoint::setActiveLanes(int outputLanes, int inputLanes)
{
    auto first = [this](int n) {
        n = std::clamp(n, 1, d->channels);
        std::vector<int> v(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            v[static_cast<size_t>(i)] = i;
        return v;
    };
    setActiveLanes(first(outputLanes), first(inputLanes));
}

int DuplexEndpoint::activeOutputLanes() const
{
    Resampler* r = d->activeOut.load();
    return r ? r->channels() : 0;
}

int DuplexEndpoint::activeInputLanes() const
{
    Resampler* r = d->activeIn.load();
    return r ? r->channels() : 0;
}

bool DuplexEndpoint::convertersAreIdentity() const { return !d->mainOut || d->mainOut->isIdentity(); }

void DuplexEndpoint::setMonitorTable(const std::vector<MonitorCell>& cells)
{
    std::vector<MonitorCell> clean(static_cast<size_t>(d->tableSize));
    const int given = static_cast<int>(std::min<size_t>(cells.size(), static_cast<size_t>(d->tableSize)));
    const int n = sanitizeMonitorTable(cells.data(), given, d->channels, clean.data());
    d->stagedVersion.fetch_add(1, std::memory_order_acq_rel);
    for (int i = 0; i < n; ++i) {
        d->stagedSource[static_cast<size_t>(i)].store(clean[static_cast<size_t>(i)].source, std::memory_order_relaxed);
        d->stagedDestination[static_cast<size_t>(i)].store(clean[static_cast<size_t>(i)].destination,
                                                           std::memory_order_relaxed);
        d->stagedGain[static_cast<size_t>(i)].store(clean[static_cast<size_t>(i)].gain, std::memory_order_relaxed);
    }
    d->stagedCount.store(n, std::memory_order_relaxed);
    d->stagedVersion.fetch_add(1, std::memory_order_release);
}

void DuplexEndpoint::setMonitorGain(float gain) { d->monitorGain.store(gain); }
float DuplexEndpoint::monitorGain() const { return d->monitorGain.load(); }
quint64 DuplexEndpoint::capturedFrames() const { return d->captured.load(); }
quint64 DuplexEndpoint::callbackUnderruns() const { return d->underruns.load(); }
void DuplexEndpoint::rearmPriming() { d->rearm.store(true); }

void DuplexEndpoint::setOutputProbe(Sink* probe)
{
    d->probe.store(probe);
    d->seq.wait("DuplexEndpoint::setOutputProbe");
}

int DuplexEndpoint::deviceSampleRate() const { return d->deviceRate; }

void DuplexEndpoint::processCallback(float* out, const float* in, int frames)
{
    if (!out || frames <= 0)
        return;
    d->seq.enter();
    qzavomixer2_rt_enter();
    const int ch = d->channels;
    const size_t chs = static_cast<size_t>(ch);
    noteSinkCallbackFrames(frames);
    noteSourceCallbackFrames(frames);
    Resampler* O = d->activeOut.load(std::memory_order_acquire);
    Resampler* I = d->activeIn.load(std::memory_order_acquire);
    if (O != d->lastOut) {
        d->lastOut = O;
        std::fill(d->drain.begin(), d->drain.end(), 0.0f);
        std::fill(d->conv.begin(), d->conv.end(), 0.0f);
        d->clearCarry();
    }
    if (I != d->lastIn) {
        d->lastIn = I;
        std::fill(d->captureConv.begin(), d->captureConv.end(), 0.0f);
    }
    if (!O || !I) {
        std::memset(out, 0, sizeof(float) * static_cast<size_t>(frames) * chs);
        qzavomixer2_rt_leave();
        d->seq.leave();
        return;
    }
    if (d->rearm.exchange(false)) {
        d->primed = false;
        d->primingFrames = 0;
        d->clearCarry();
    }
    honorPendingDrop();
    const int L = Sink::sinkLatencySamples();
    bool fillOutput = true;
    if (!d->primed) {
        if (L < 3 * d->ringFrames / 4 && d->primingFrames < 2 * d->ringFrames) {
            d->primingFrames += frames;
            std::memset(out, 0, sizeof(float) * static_cast<size_t>(frames) * chs);
            fillOutput = false;
        } else {
            d->primed = true;
        }
    }
    if (fillOutput) {
        int pos = 0;
        bool fromRing = false;
        const int drainFrames = static_cast<int>(d->drain.size() / chs);
        const int convFrames = static_cast<int>(d->conv.size() / chs);
        while (pos < frames) {
            const int remaining = frames - pos;
            if (d->carryFrames() > 0) {
                const int n = std::min(remaining, d->carryFrames());
                std::memcpy(out + static_cast<size_t>(pos) * chs, d->carry.data() + d->carryHead,
                            sizeof(float) * static_cast<size_t>(n) * chs);
                d->carryHead += static_cast<size_t>(n) * chs;
                if (d->carryHead == d->carryEnd)
                    d->clearCarry();
                pos += n;
                fromRing = true;
                continue;
            }
            long long need = O->isIdentity() ? remaining
                                             : static_cast<long long>(d->engineRate) * remaining / d->deviceRate + 1;
            need = std::min<long long>(need, drainFrames);
            const int got = drainRing(d->drain.data(), static_cast<int>(need));
            if (got <= 0)
                break;
            const long long cap = std::min<long long>(
                O->latencySamples() + static_cast<long long>(d->deviceRate) * got / d->engineRate + 16, convFrames);
            const int produced = O->process(d->drain.data(), got, d->conv.data(), static_cast<int>(cap), ch, ch);
            if (produced <= 0) {
                if (got < need)
                    break;
                continue;
            }
            fromRing = true;
            const int n = std::min(remaining, produced);
            std::memcpy(out + static_cast<size_t>(pos) * chs, d->conv.data(),
                        sizeof(float) * static_cast<size_t>(n) * chs);
            pos += n;
            if (produced > n) {
                const size_t rest = static_cast<size_t>(produced - n) * chs;
                std::memcpy(d->carry.data(), d->conv.data() + static_cast<size_t>(n) * chs, sizeof(float) * rest);
                d->carryHead = 0;
                d->carryEnd = rest;
            }
        }
        if (pos < frames) {
            std::memset(out + static_cast<size_t>(pos) * chs, 0, sizeof(float) * static_cast<size_t>(frames - pos) * chs);
            if (d->primed && !fromRing)
                d->underruns.fetch_add(1);
        }
    }
    if (in) {
        const long long room = static_cast<long long>(d->captureConv.size() / chs);
        int pos = 0;
        while (pos < frames) {
            int n = frames - pos;
            long long cap = static_cast<long long>(d->engineRate) * n / d->deviceRate + 16;
            if (cap > room) {
                n = std::min(frames - pos,
                             static_cast<int>(std::max<long long>(1, (room - 16) * d->deviceRate / d->engineRate)));
                cap = room;
            }
            const int produced =
                I->process(in + static_cast<size_t>(pos) * chs, n, d->captureConv.data(), static_cast<int>(cap), ch, ch);
            pos += n;
            if (produced > 0) {
                fillRing(d->captureConv.data(), produced);
                d->captured.fetch_add(static_cast<quint64>(produced));
            }
        }
        d->refreshMonitor();
        const float g = d->monitorGain.load();
        if (g > 0.0f) {
            if (d->appliedCount >= 0) {
                applyMonitorCells(out, in, frames, ch, d->applied.data(), d->appliedCount, g);
            } else {
                const size_t n = static_cast<size_t>(frames) * chs;
                for (size_t i = 0; i < n; ++i)
                    out[i] += g * in[i];
            }
        }
    }
    if (Sink* probe = d->probe.load())
        probe->writeBlock(out, frames);
    qzavomixer2_rt_leave();
    d->seq.leave();
}

} // namespace QZavoMixer2
