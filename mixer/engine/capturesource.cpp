#include "qtzavomixer2/capturesource.h"
#include "qtzavomixer2/engine.h"
#include "qtzavomixer2/resampler.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "callback_shared.h"

namespace QZavoMixer2 {

namespace {
constexpr int kCaptureMaxCorrection = 32;
} // namespace

struct CaptureSource::Data {
    DeviceBackend* backend = nullptr;
    DeviceStream* stream = nullptr;
    Resampler* mainConverter = nullptr;
    int channels = 1;
    int ringFrames = 0;
    int engineRate = 0;
    int deviceRate = 0;
    std::vector<float> conv;
    std::vector<float> padSilence;
    std::atomic<qint64> drops{0};
    std::atomic<qint64> pads{0};
    std::atomic<qint64> overflows{0};
    std::atomic<InsertProcessor*> insert{nullptr};
    std::atomic<bool> bypass{false};
    std::atomic<Resampler*> active{nullptr};
    std::vector<Resampler*> laneConverters;
    std::vector<int> activeLanes;
    int laneCount = 0;
    int deviceBufferFrames = 0;
    Resampler* lastSeen = nullptr;
    bool driftArmed = false;
    CallbackShared::ChannelList routed;
    std::vector<float> insertScratch;
    bool gateOpen = false;
    std::atomic<quint64> delivered{0};
    std::atomic<quint64> silentFrames{0};
    std::atomic<quint64> primeHolds{0};
    CallbackShared::Sequence seq;
};

CaptureSource::CaptureSource(int channels, int ringFrames, DeviceBackend* backend)
    : Endpoint(), Source(channels, ringFrames, EndpointKind::Source), d(new Data)
{
    d->backend = backend;
    d->channels = std::max(1, channels);
    d->ringFrames = std::max(0, ringFrames);
    d->routed.init(d->channels);
}

CaptureSource::~CaptureSource()
{
    close();
    finishThread();
    delete d;
}

bool CaptureSource::open(const DeviceDescriptor* device, int engineRate, int blockFrames)
{
    close();
    d->engineRate = engineRate;
    noteSourceCallbackFrames(blockFrames);
    d->gateOpen = false;
    d->delivered.store(0);
    d->silentFrames.store(0);

    const QList<int> rates = device ? OpenPolicy::candidateRates(device->info()) : QList<int>{};
    if (rates.isEmpty() || engineRate <= 0 || !d->backend) {
        qWarning("CaptureSource::open: no sample rate to open the device at");
        setState(EndpointState::Failed);
        return false;
    }
    auto onData = [this](float*, const float* in, int frames) { processCallback(in, frames); };
    auto onError = [this](DeviceStream::Error) { setState(EndpointState::Failed); };
    DeviceStream* opened = nullptr;
    for (int rate : rates) {
        DeviceStream* s = d->backend->createStream();
        if (!s)
            break;
        if (s->open(DeviceStream::Direction::Input, device, d->channels, rate, blockFrames, onData, onError)) {
            opened = s;
            break;
        }
        delete s;
    }
    if (!opened || opened->openedSampleRate() <= 0) {
        delete opened;
        qWarning("CaptureSource::open: the device did not open");
        setState(EndpointState::Failed);
        return false;
    }
    d->stream = opened;
    d->deviceRate = opened->openedSampleRate();
    d->mainConverter = new Resampler(d->channels, d->deviceRate, engineRate);
    const long long B = std::max(1, opened->openedBufferFrames());
    const long long M = B * engineRate / d->deviceRate + 16;
    const size_t ch = static_cast<size_t>(d->channels);
    d->conv.assign(ch * static_cast<size_t>(M), 0.0f);
    d->padSilence.assign(static_cast<size_t>(d->ringFrames) * ch, 0.0f);
    d->mainConverter->reserve(static_cast<int>(B));
    d->routed.resetApplied();
    d->insertScratch.assign(static_cast<size_t>(M) * ch, 0.0f);
    d->deviceBufferFrames = static_cast<int>(B);
    d->laneCount = d->channels;
    d->activeLanes.resize(ch);
    for (int i = 0; i < d->channels; ++i)
        d->activeLanes[static_cast<size_t>(i)] = i;
    d->lastSeen = nullptr;
    d->active.store(d->mainConverter, std::memory_order_release);
    setState(EndpointState::Starting);
    return true;
}

bool CaptureSource::start()
{
    if (!d->stream || !d->stream->start())
        return false;
    setState(EndpointState::Active);
    return true;
}

void CaptureSource::stop()
{
    if (!d->stream)
        return;
    d->stream->stop();
    setState(EndpointState::Idle);
}

void CaptureSource::close()
{
    if (d->stream) {
        d->stream->stop();
        d->stream->close();
        delete d->stream;
        d->stream = nullptr;
    }
    d->active.store(nullptr);
    d->lastSeen = nullptr;
    for (Resampler* r : d->laneConverters)
        delete r;
    d->laneConverters.clear();
    d->activeLanes.clear();
    delete d->mainConverter;
    d->mainConverter = nullptr;
}

int CaptureSource::readBlock(float* out, int frames)
{
    if (!d->gateOpen) {
        if (Source::sourceLatencySamples() < d->ringFrames / 2 &&
            d->delivered.load() < static_cast<quint64>(d->ringFrames)) {
            d->primeHolds.fetch_add(1);
            return 0;
        }
        d->gateOpen = true;
    }
    return Source::readBlock(out, frames);
}

int CaptureSource::sourceLatencySamples() const
{
    long long n = Source::sourceLatencySamples();
    if (d->mainConverter)
        n += d->mainConverter->latencySamples();
    if (d->stream && d->deviceRate > 0)
        n += static_cast<long long>(d->engineRate) *
             (d->stream->openedBufferFrames() + d->stream->latencyFrames()) / d->deviceRate;
    return static_cast<int>(n);
}

int CaptureSource::produceBlock(float*, int) { return 0; }

int CaptureSource::activeLanes() const
{
    Resampler* r = d->active.load();
    return r ? r->channels() : 0;
}

void CaptureSource::setActiveLanes(const std::vector<int>& lanes)
{
    if (!d->mainConverter || d->mainConverter->isIdentity())
        return;
    std::vector<int> kept;
    for (int c : lanes)
        if (c >= 0 && c < d->channels && std::find(kept.begin(), kept.end(), c) == kept.end())
            kept.push_back(c);
    if (kept.empty())
        kept.push_back(0);
    if (kept == d->activeLanes)
        return;
    auto* r = new Resampler(static_cast<int>(kept.size()), d->deviceRate, d->engineRate);
    r->setLaneMap(kept);
    r->reserve(d->deviceBufferFrames);
    d->laneConverters.push_back(r);
    d->active.store(r, std::memory_order_release);
    d->activeLanes = kept;
    d->laneCount = static_cast<int>(kept.size());
}

void CaptureSource::setActiveLanes(int count)
{
    count = std::clamp(count, 1, d->channels);
    std::vector<int> lanes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        lanes[static_cast<size_t>(i)] = i;
    setActiveLanes(lanes);
}

void CaptureSource::setRoutedChannels(const std::vector<int>& channels)
{
    if (d->routed.applied.empty())
        return;
    d->routed.stage(channels);
}

bool CaptureSource::converterIsIdentity() const { return !d->mainConverter || d->mainConverter->isIdentity(); }
int CaptureSource::deviceSampleRate() const { return d->deviceRate; }
qint64 CaptureSource::driftDrops() const { return d->drops.load(); }
qint64 CaptureSource::driftPads() const { return d->pads.load(); }
qint64 CaptureSource::callbackOverflows() const { return d->overflows.load(); }
qint64 CaptureSource::primeHoldBlocks() const { return static_cast<qint64>(d->primeHolds.load()); }

double CaptureSource::digitalSilenceSeconds() const
{
    if (d->deviceRate <= 0)
        return 0.0;
    return static_cast<double>(d->silentFrames.load()) / d->deviceRate;
}

bool CaptureSource::engineGateOpen() const { return d->gateOpen; }

void CaptureSource::setInsertProcessor(InsertProcessor* processor)
{
    d->insert.store(processor);
    d->seq.wait("CaptureSource::setInsertProcessor");
}

void CaptureSource::setInsertBypass(bool bypass) { d->bypass.store(bypass); }

void CaptureSource::processCallback(const float* in, int frames)
{
    if (!in || frames <= 0)
        return;
    d->seq.enter();
    qzavomixer2_rt_enter();
    const size_t chs = static_cast<size_t>(d->channels);
    noteSourceCallbackFrames(frames);
    const int L = Source::sourceLatencySamples();
    const int ringFrames = d->ringFrames;
    int used = frames;
    bool done = false;
    if (!d->driftArmed && L >= ringFrames / 2)
        d->driftArmed = true;
    if (d->driftArmed && L > 0 && d->engineRate > 0) {
        const int half = ringFrames / 2, quarter = ringFrames / 4;
        const int level = std::max(L + frames / 2, 1);
        if (L >= ringFrames || level > half + quarter) {
            const int g = level > half ? std::min(level - half, kCaptureMaxCorrection) : 1;
            const long long o = static_cast<long long>(d->deviceRate) * g / d->engineRate;
            d->drops.fetch_add(g);
            if (o >= frames)
                done = true;
            else
                used = frames - static_cast<int>(o);
        } else if (level < half - quarter) {
            const int p = std::min(half - level, kCaptureMaxCorrection);
            fillRing(d->padSilence.data(), p);
            d->pads.fetch_add(p);
        }
    }
    if (!done && used > 0) {
        const size_t samples = static_cast<size_t>(used) * chs;
        bool silent = true;
        for (size_t i = 0; i < samples; ++i)
            if (in[i] != 0.0f) { // NaN compares unequal too
                silent = false;
                break;
            }
        if (silent)
            d->silentFrames.fetch_add(static_cast<quint64>(used));
        else
            d->silentFrames.store(0);

        Resampler* conv = d->active.load(std::memory_order_acquire);
        if (conv != d->lastSeen) {
            d->lastSeen = conv;
            std::fill(d->conv.begin(), d->conv.end(), 0.0f);
        }
        if (conv) {
            const long long capWanted = static_cast<long long>(d->engineRate) * used / d->deviceRate + 16;
            // Buffers are sized at open; a longer buffer than announced is converted in the room there is.
            const long long room = static_cast<long long>(d->conv.size() / chs);
            int pos = 0;
            while (pos < used) {
                int n = used - pos;
                long long cap = capWanted;
                if (cap > room) {
                    n = static_cast<int>(std::max<long long>(1, (room - 16) * d->deviceRate / d->engineRate));
                    n = std::min(n, used - pos);
                    cap = room;
                }
                const int produced = conv->process(in + static_cast<size_t>(pos) * chs, n, d->conv.data(),
                                                   static_cast<int>(cap), d->channels, d->channels);
                pos += n;
                if (produced <= 0)
                    continue;
                InsertProcessor* insert = d->bypass.load() ? nullptr : d->insert.load();
                if (insert)
                    CallbackShared::runInsert(insert, d->conv.data(), produced, d->channels, d->routed,
                                              d->insertScratch.data());
                const int written = fillRing(d->conv.data(), produced);
                if (written < produced)
                    d->overflows.fetch_add(1);
                d->delivered.fetch_add(static_cast<quint64>(produced));
            }
        }
    }
    qzavomixer2_rt_leave();
    d->seq.leave();
}

} // namespace QZavoMixer2
