#include "qtzavomixer2/devicesink.h"
#include "qtzavomixer2/engine.h"
#include "qtzavomixer2/resampler.h"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "callback_shared.h"

namespace QZavoMixer2 {

InsertProcessor::~InsertProcessor() = default;

QList<int> OpenPolicy::candidateRates(const DeviceInfo& info)
{
    if (info.sampleRates.isEmpty())
        return {};
    return {info.preferredSampleRate > 0 ? info.preferredSampleRate : info.sampleRates.first()};
}

namespace {
constexpr int kFade = 256;
constexpr int kMaxCorrection = 32;
// Buffers are sized at open for this many announced device buffers; larger callbacks are chunked.
constexpr int kBufferMultiple = 4;
} // namespace

struct DeviceSink::Data {
    DeviceBackend* backend = nullptr;
    DeviceStream* stream = nullptr;
    Resampler* resampler = nullptr;
    int channels = 1;
    int ringFrames = 0;
    int engineRate = 0;
    int deviceRate = 0;
    std::vector<float> drain;
    std::vector<float> conv;
    std::vector<float> carry;
    size_t carryHead = 0; // first unread sample
    size_t carryEnd = 0;  // one past the last sample
    std::vector<float> dropScratch;
    int drainFrames = 0;  // frames the drain buffer holds
    int convFrames = 0;   // frames the conversion buffer holds
    std::atomic<qint64> drops{0};
    std::atomic<qint64> pads{0};
    std::atomic<qint64> underruns{0};
    std::atomic<int> pendingPad{0};
    std::atomic<int> catchUp{-1};
    std::atomic<bool> rearm{false};
    std::atomic<bool> fadeOutRequest{false};
    std::atomic<bool> declick{true};
    int fadeOutPos = -1;
    int fadeInPos = -1;
    bool fadeInPending = false;
    std::vector<float> lastFrame;
    std::vector<float> holdFrame;
    std::atomic<InsertProcessor*> insert{nullptr};
    std::atomic<bool> bypass{false};
    CallbackShared::ChannelList routed;
    std::vector<float> insertScratch;
    bool routedReady = false;
    std::atomic<Sink*> probe{nullptr};
    bool primed = false;
    int primingFrames = 0;
    // Odd while a callback runs; the setters wait for the callback they may have raced with.
    CallbackShared::Sequence seq;

    int carryFrames() const { return static_cast<int>((carryEnd - carryHead) / channels); }
    void clearCarry() { carryHead = carryEnd = 0; }
};

DeviceSink::DeviceSink(int channels, int ringFrames, DeviceBackend* backend)
    : Endpoint(), Sink(channels, ringFrames), d(new Data)
{
    d->backend = backend;
    d->channels = std::max(1, channels);
    d->ringFrames = std::max(0, ringFrames);
    d->lastFrame.assign(static_cast<size_t>(d->channels), 0.0f);
    d->holdFrame.assign(static_cast<size_t>(d->channels), 0.0f);
    d->routed.init(d->channels);
}

DeviceSink::~DeviceSink()
{
    close();
    finishThread();
    delete d;
}

bool DeviceSink::open(const DeviceDescriptor* device, int engineRate, int blockFrames)
{
    close();
    d->engineRate = engineRate;
    noteSinkCallbackFrames(blockFrames);
    d->primed = false;
    d->primingFrames = 0;
    d->clearCarry();
    d->fadeOutPos = d->fadeInPos = -1;
    d->fadeInPending = false;
    std::fill(d->lastFrame.begin(), d->lastFrame.end(), 0.0f);
    std::fill(d->holdFrame.begin(), d->holdFrame.end(), 0.0f);

    const QList<int> rates = device ? OpenPolicy::candidateRates(device->info()) : QList<int>{};
    if (rates.isEmpty() || engineRate <= 0 || !d->backend) {
        qWarning("DeviceSink::open: no sample rate to open the device at");
        setState(EndpointState::Failed);
        return false;
    }
    auto onData = [this](float* out, const float*, int frames) { processCallback(out, frames); };
    auto onError = [this](DeviceStream::Error) { setState(EndpointState::Failed); };
    DeviceStream* opened = nullptr;
    for (int rate : rates) {
        DeviceStream* s = d->backend->createStream();
        if (!s)
            break;
        if (s->open(DeviceStream::Direction::Output, device, d->channels, rate, blockFrames, onData, onError)) {
            opened = s;
            break;
        }
        delete s;
    }
    if (!opened || opened->openedSampleRate() <= 0) {
        delete opened;
        qWarning("DeviceSink::open: the device did not open");
        setState(EndpointState::Failed);
        return false;
    }
    d->stream = opened;
    d->deviceRate = opened->openedSampleRate();
    d->resampler = new Resampler(d->channels, engineRate, d->deviceRate);
    const long long B = static_cast<long long>(std::max(1, opened->openedBufferFrames())) * kBufferMultiple;
    const long long M = B * engineRate / d->deviceRate + 16;
    const long long Q = d->resampler->latencySamples() + M * d->deviceRate / engineRate + 32;
    const size_t ch = static_cast<size_t>(d->channels);
    d->drainFrames = static_cast<int>(M);
    d->convFrames = static_cast<int>(Q);
    d->drain.assign(static_cast<size_t>(M) * ch, 0.0f);
    d->conv.assign(static_cast<size_t>(Q) * ch, 0.0f);
    d->carry.assign(static_cast<size_t>(Q) * ch, 0.0f);
    d->clearCarry();
    d->dropScratch.assign(ch * static_cast<size_t>(d->ringFrames), 0.0f);
    d->resampler->reserve(static_cast<int>(M));
    d->routed.resetApplied();
    d->insertScratch.assign(static_cast<size_t>(M) * ch, 0.0f);
    d->routedReady = true;
    setState(EndpointState::Starting);
    return true;
}

bool DeviceSink::start()
{
    if (!d->stream || !d->stream->start())
        return false;
    setState(EndpointState::Active);
    return true;
}

void DeviceSink::stop()
{
    if (!d->stream)
        return;
    d->stream->stop();
    setState(EndpointState::Idle);
}

void DeviceSink::close()
{
    if (!d->stream)
        return;
    d->stream->stop();
    d->stream->close();
    delete d->stream;
    d->stream = nullptr;
    delete d->resampler;
    d->resampler = nullptr;
}

int DeviceSink::deviceSampleRate() const { return d->deviceRate; }
int DeviceSink::deviceBufferFrames() const { return d->stream ? d->stream->openedBufferFrames() : 0; }

int DeviceSink::sinkLatencySamples() const
{
    long long n = Sink::sinkLatencySamples();
    if (d->resampler)
        n += d->resampler->latencySamples();
    if (d->stream && d->deviceRate > 0)
        n += static_cast<long long>(d->engineRate) *
             (d->stream->openedBufferFrames() + d->stream->latencyFrames()) / d->deviceRate;
    return static_cast<int>(n);
}

void DeviceSink::consumeBlock(const float*, int) {}

qint64 DeviceSink::driftDrops() const { return d->drops.load(); }
qint64 DeviceSink::driftPads() const { return d->pads.load(); }
qint64 DeviceSink::callbackUnderruns() const { return d->underruns.load(); }

void DeviceSink::catchUp(int frames)
{
    if (frames < 0)
        frames = varispeedActive() ? ringFrames() / 2 : ringFrames() / 4 + notedSinkCallbackFrames() / 2;
    d->catchUp.store(frames, std::memory_order_seq_cst);
}

void DeviceSink::rearmPriming() { d->rearm.store(true); }
void DeviceSink::fadeOutAndFlush() { d->fadeOutRequest.store(true); }
void DeviceSink::setTransitionDeclick(bool on) { d->declick.store(on); }

void DeviceSink::setOutputProbe(Sink* probe)
{
    d->probe.store(probe);
    d->seq.wait("DeviceSink::setOutputProbe");
}

void DeviceSink::setInsertProcessor(InsertProcessor* processor)
{
    d->insert.store(processor);
    d->seq.wait("DeviceSink::setInsertProcessor");
}

void DeviceSink::setInsertBypass(bool bypass) { d->bypass.store(bypass); }

void DeviceSink::setRoutedChannels(const std::vector<int>& list)
{
    if (!d->routedReady)
        return;
    d->routed.stage(list);
}

void DeviceSink::processCallback(float* out, int frames)
{
    if (!out || frames <= 0)
        return;
    d->seq.enter();
    qzavomixer2_rt_enter();
    const int ch = d->channels;
    const size_t chs = static_cast<size_t>(ch);
    noteSinkCallbackFrames(frames);
    if (d->rearm.exchange(false)) {
        d->primed = false;
        d->primingFrames = 0;
        d->clearCarry();
    }
    honorPendingDrop();
    const bool declick = d->declick.load();
    if (d->fadeOutRequest.exchange(false) && declick && d->fadeOutPos < 0)
        d->fadeOutPos = 0;
    Sink* probe = d->probe.load();
    auto finish = [&] {
        if (probe)
            probe->writeBlock(out, frames);
        qzavomixer2_rt_leave();
        d->seq.leave();
    };

    int L = Sink::sinkLatencySamples();
    const int ringFrames = d->ringFrames;
    if (!d->primed) {
        if (L < ringFrames / 2 && d->primingFrames < 2 * ringFrames) {
            d->primingFrames += frames;
            std::memset(out, 0, sizeof(float) * static_cast<size_t>(frames) * chs);
            finish();
            return;
        }
        d->primed = true;
    }
    if (!d->stream || !d->resampler) {
        std::memset(out, 0, sizeof(float) * static_cast<size_t>(frames) * chs);
        finish();
        return;
    }

    if (d->fadeOutPos < 0) {
        const int request = d->catchUp.exchange(-1);
        if (request >= 0 && L > request) {
            const int want = std::min(L - request, ringFrames);
            const int drained = drainRing(d->dropScratch.data(), want);
            L -= drained;
            d->clearCarry();
            d->pendingPad.store(0);
            if (drained >= 1 && declick) {
                d->fadeInPending = true;
                d->holdFrame = d->lastFrame;
            }
        }
        if (L > 0) {
            const int half = ringFrames / 2, quarter = ringFrames / 4;
            const int level = std::max(L - frames / 2, 1);
            if (L >= ringFrames || level > half + quarter) {
                const int n = level > half ? std::min(level - half, kMaxCorrection) : 1;
                d->drops.fetch_add(drainRing(d->dropScratch.data(), std::min(n, ringFrames)));
            } else if (level < half - quarter) {
                const int pad = std::min(half - level, kMaxCorrection);
                d->pendingPad.store(static_cast<int>(static_cast<long long>(pad) * d->deviceRate / d->engineRate));
                d->pads.fetch_add(pad);
            }
        }
    }

    int pos = 0;
    const int pad = d->pendingPad.exchange(0);
    if (pad > 0) {
        const int n = std::min(pad, frames);
        std::memset(out, 0, sizeof(float) * static_cast<size_t>(n) * chs);
        if (pad > n)
            d->pendingPad.store(pad - n);
        pos = n;
    }
    const int afterPad = pos;
    bool fromRing = false;
    InsertProcessor* insert = d->bypass.load() ? nullptr : d->insert.load();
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
        long long need = d->resampler->isIdentity()
                             ? remaining
                             : static_cast<long long>(d->engineRate) * remaining / d->deviceRate + 1;
        need = std::min<long long>(need, d->drainFrames);
        const int got = drainRing(d->drain.data(), static_cast<int>(need));
        if (got <= 0)
            break;
        if (insert) {
            CallbackShared::runInsert(insert, d->drain.data(), got, ch, d->routed, d->insertScratch.data());
        }
        const long long cap = std::min<long long>(
            d->resampler->latencySamples() + static_cast<long long>(d->deviceRate) * got / d->engineRate + 16,
            d->convFrames);
        const int produced = d->resampler->process(d->drain.data(), got, d->conv.data(), static_cast<int>(cap));
        if (produced <= 0) {
            if (got < need)
                break;
            continue;
        }
        fromRing = true;
        const int n = std::min(remaining, produced);
        std::memcpy(out + static_cast<size_t>(pos) * chs, d->conv.data(), sizeof(float) * static_cast<size_t>(n) * chs);
        pos += n;
        if (produced > n) {
            // The carry-over is empty here, and holds a whole conversion buffer.
            const size_t rest = static_cast<size_t>(produced - n) * chs;
            std::memcpy(d->carry.data(), d->conv.data() + static_cast<size_t>(n) * chs, sizeof(float) * rest);
            d->carryHead = 0;
            d->carryEnd = rest;
        }
    }
    if (pos < frames) {
        std::memset(out + static_cast<size_t>(pos) * chs, 0, sizeof(float) * static_cast<size_t>(frames - pos) * chs);
        if (pad <= 0 && !fromRing)
            d->underruns.fetch_add(1);
    }

    bool fadedOut = false;
    if (d->fadeOutPos >= 0) {
        fadedOut = true;
        const int p = d->fadeOutPos;
        for (int i = 0; i < frames; ++i) {
            const float g = std::max(0.0f, 1.0f - static_cast<float>(p + i) / kFade);
            for (size_t c = 0; c < chs; ++c)
                out[static_cast<size_t>(i) * chs + c] *= g;
        }
        d->fadeOutPos += frames;
        if (d->fadeOutPos > kFade - 1) {
            flushRing();
            d->clearCarry();
            d->pendingPad.store(0);
            d->catchUp.store(-1);
            d->primed = false;
            d->primingFrames = 0;
            d->fadeOutPos = -1;
            d->fadeInPending = true;
            std::fill(d->holdFrame.begin(), d->holdFrame.end(), 0.0f);
        }
    }
    if (!fadedOut) {
        int start = -1;
        if (d->fadeInPending && fromRing) {
            d->fadeInPending = false;
            d->fadeInPos = 0;
            start = afterPad;
        } else if (d->fadeInPos >= 0) {
            start = 0;
        }
        if (start >= 0) {
            for (int i = start; i < frames && d->fadeInPos >= 0; ++i) {
                const float g = static_cast<float>(d->fadeInPos) / kFade;
                if (g >= 1.0f) {
                    d->fadeInPos = -1;
                    break;
                }
                for (size_t c = 0; c < chs; ++c) {
                    float& s = out[static_cast<size_t>(i) * chs + c];
                    s = d->holdFrame[c] + g * (s - d->holdFrame[c]);
                }
                if (++d->fadeInPos > kFade - 1)
                    d->fadeInPos = -1;
            }
        }
    }
    std::memcpy(d->lastFrame.data(), out + static_cast<size_t>(frames - 1) * chs, sizeof(float) * chs);
    finish();
}

} // namespace QZavoMixer2
