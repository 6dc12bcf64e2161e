#include "qtzavomixer2/devicemanager.h"
#include "qtzavomixer2/capturesource.h"
#include "qtzavomixer2/devicesink.h"
#include "qtzavomixer2/registry.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QTimer>

#include <chrono>
#include <exception>
#include <future>

namespace QZavoMixer2 {

struct DeviceManager::Data {
    DeviceBackend* backend = nullptr;
    DeviceRegistry* registry = nullptr;
    QString inputActivation = QStringLiteral("null");
    QString outputActivation = QStringLiteral("null");
    bool lastPlayback = false;
    bool lastCapture = false;
    int openRate = 0;
    int openBlockFrames = 0;
    int openRingFrames = 32768;
    DeviceSink* activeSink = nullptr;
    QString activeName;
    QString activeKey;
    int activeChannels = 0;
    bool substitute = false;
    bool suspended = false;
    std::function<int(const DeviceInfo&)> channelProvider;
    std::function<bool(const DeviceInfo&)> admission;
    std::function<bool()> gate;
    QTimer* comebackTimer = nullptr;
    int comebackDelay = 1500;
    bool comebackBypass = false;
    DeviceSink* pendingSink = nullptr;
    std::future<bool> pendingStart;
    QString pendingName;
    QString pendingKey;
    int pendingChannels = 0;
    bool pendingSubstitute = false;
    bool reconcileAgain = false;
    unsigned long long generation = 0;
    CaptureSource* capture = nullptr;
    int captureUsers = 0;
    bool captureIsLoopback = false;
    DeviceInfo loopbackInfo;
};

namespace {
// The swap task's outcome; an exception thrown by the start is logged and counts as not started.
bool takeStartResult(std::future<bool>& f)
{
    try {
        return f.get();
    } catch (const std::exception& e) {
        qWarning("DeviceManager: starting the new output failed: %s", e.what());
    } catch (...) {
        qWarning("DeviceManager: starting the new output failed");
    }
    return false;
}
} // namespace

DeviceManager::DeviceManager(DeviceBackend* backend, QObject* parent) : QObject(parent), d(new Data)
{
    d->backend = backend;
    d->registry = new DeviceRegistry(backend);
    d->comebackTimer = new QTimer(this);
    d->comebackTimer->setSingleShot(true);
    connect(d->comebackTimer, &QTimer::timeout, this, [this] {
        d->comebackBypass = true;
        reconcileSink(-1);
        d->comebackBypass = false;
    });
    connect(d->registry, &DeviceRegistry::deviceListChanged, this, &DeviceManager::onDeviceListChanged,
            Qt::DirectConnection);
}

DeviceManager::~DeviceManager()
{
    joinPendingSwap();
    if (d->activeSink) {
        d->activeSink->stop();
        d->activeSink->close();
    }
    if (d->capture) {
        d->capture->stop();
        d->capture->close();
    }
    delete d->capture;
    delete d->pendingSink;
    delete d->activeSink;
    if (d->captureIsLoopback)
        LoopbackTap::release(d->loopbackInfo);
    delete d->registry;
    delete d;
}

QList<DeviceDescriptor*> DeviceManager::devices() const { return d->registry->devices(); }
DeviceDescriptor* DeviceManager::device(DeviceKind kind, const QString& name) const
{
    return d->registry->device(kind, name);
}
DeviceDescriptor* DeviceManager::defaultDevice(DeviceKind kind) const { return d->registry->defaultDevice(kind); }

QString DeviceManager::activation(DeviceKind kind) const
{
    return kind == DeviceKind::Input ? d->inputActivation : d->outputActivation;
}

void DeviceManager::setActivation(DeviceKind kind, const QString& uniqueName)
{
    const QString value = uniqueName.isEmpty() ? QStringLiteral("null") : uniqueName;
    if (kind == DeviceKind::Output) {
        d->outputActivation = value;
        d->comebackTimer->stop();
        d->comebackBypass = true;
        reconcileSink(-1);
        d->comebackBypass = false;
    } else if (kind == DeviceKind::Input) {
        d->inputActivation = value;
        if (d->capture) {
            DeviceDescriptor* x = activeCaptureDescriptor();
            if (!x || (d->admission && !d->admission(x->info())))
                emit captureDeviceLost();
        }
    }
    notifyCapability();
}

bool DeviceManager::canPlayback() const
{
    if (d->gate && !d->gate())
        return false;
    return d->activeSink ? true : d->suspended;
}

bool DeviceManager::canCapture() const
{
    if (d->inputActivation == QLatin1String("null"))
        return false;
    DeviceDescriptor* x = d->registry->device(DeviceKind::Input, d->inputActivation);
    if (!x || !x->isReady())
        return false;
    return d->admission ? d->admission(x->info()) : true;
}

void DeviceManager::notifyCapability()
{
    const bool p = canPlayback();
    const bool c = canCapture();
    if (p != d->lastPlayback || c != d->lastCapture) {
        d->lastPlayback = p;
        d->lastCapture = c;
        emit capabilityChanged();
    }
}

void DeviceManager::setOpenFormat(int engineRate, int blockFrames, int ringFrames)
{
    d->openRate = engineRate;
    d->openBlockFrames = blockFrames;
    d->openRingFrames = ringFrames;
}

DeviceSink* DeviceManager::activeSink() const { return d->activeSink; }
QString DeviceManager::activeSinkUniqueName() const { return d->activeName; }
int DeviceManager::activeSinkChannels() const { return d->activeChannels; }
bool DeviceManager::sinkIsSubstitute() const { return d->substitute; }

DeviceDescriptor* DeviceManager::activeCaptureDescriptor() const
{
    if (d->inputActivation == QLatin1String("null"))
        return nullptr;
    DeviceDescriptor* x = d->registry->device(DeviceKind::Input, d->inputActivation);
    return x && x->isReady() ? x : nullptr;
}

void DeviceManager::setSinkChannelProvider(std::function<int(const DeviceInfo&)> provider)
{
    d->channelProvider = std::move(provider);
}
void DeviceManager::setDeviceAdmission(std::function<bool(const DeviceInfo&)> admission)
{
    d->admission = std::move(admission);
}
void DeviceManager::setSinkGate(std::function<bool()> gate) { d->gate = std::move(gate); }
void DeviceManager::setComebackDelay(int milliseconds) { d->comebackDelay = milliseconds; }

void DeviceManager::onDeviceListChanged()
{
    if (d->capture) {
        DeviceDescriptor* x = activeCaptureDescriptor();
        if (!x || (d->admission && !d->admission(x->info())))
            emit captureDeviceLost();
    }
    reconcileSink(-1);
    notifyCapability();
    emit deviceListChanged();
}

void DeviceManager::installSink(DeviceSink* sink, const QString& name, const QString& key, int channels,
                                bool substitute)
{
    DeviceSink* old = d->activeSink;
    d->activeSink = sink;
    d->activeName = sink ? name : QString();
    d->activeKey = sink ? key : QString();
    d->activeChannels = sink ? channels : 0;
    if (sink) {
        d->substitute = substitute;
        connect(sink->notifier(), &EndpointNotifier::stateChanged, this, &DeviceManager::onSinkStateChanged,
                Qt::QueuedConnection);
    } else {
        d->substitute = false;
    }
    emit activeSinkChanged(old, sink);
    if (old) {
        old->stop();
        old->close();
    }
    notifyCapability();
    delete old;
}

void DeviceManager::reconcileSink(int mode)
{
    if (d->pendingSink) {
        d->reconcileAgain = true;
        return;
    }
    if (d->suspended)
        return;
    DeviceDescriptor* D = nullptr;
    bool S = false;
    if (d->outputActivation != QLatin1String("null")) {
        D = d->registry->device(DeviceKind::Output, d->outputActivation);
        if (D && D->isReady()) {
            S = !(d->outputActivation == QLatin1String("default") || D->matchScore(d->outputActivation) > 0);
        } else {
            D = d->registry->defaultDevice(DeviceKind::Output);
            if (D && D->isReady())
                S = true;
            else
                D = nullptr;
        }
    }
    if (D && d->admission && !d->admission(D->info())) {
        emit deviceRefused(D->uniqueName());
        D = nullptr;
    }
    if (D && d->gate && !d->gate())
        D = nullptr;
    if (!D) {
        if (!d->activeSink)
            notifyCapability();
        else
            installSink(nullptr, QString(), QString(), 0, false);
        return;
    }
    const DeviceInfo& info = D->info();
    int n;
    if (d->channelProvider)
        n = std::max(1, std::min(d->channelProvider(info), info.outputChannels));
    else
        n = info.outputChannels > 1 ? 2 : 1;
    const QString key = D->identityKey();
    if (mode < 0 && d->activeSink && key == d->activeKey) {
        const bool change = n != d->activeChannels ||
                            (info.preferredSampleRate > 0 && info.preferredSampleRate != d->activeSink->deviceSampleRate());
        if (!change) {
            d->substitute = S;
            notifyCapability();
            return;
        }
    }
    if (mode < 0 && !d->comebackBypass && d->comebackDelay > 0 && d->activeSink && d->substitute && !S &&
        key != d->activeKey && d->activeSink->state() != EndpointState::Failed) {
        d->comebackTimer->start(d->comebackDelay);
        notifyCapability();
        return;
    }
    auto* sink = new DeviceSink(n, d->openRingFrames, d->backend);
    if (!sink->open(D, d->openRate, d->openBlockFrames)) {
        delete sink;
        notifyCapability();
        return;
    }
    const QString name = D->uniqueName();
    if (!d->activeSink || key == d->activeKey) {
        if (!sink->start()) {
            delete sink;
            notifyCapability();
            return;
        }
        installSink(sink, name, key, n, S);
        return;
    }
    // Another device: start it off this thread while the current sink goes on playing.
    delete d->pendingSink;
    d->pendingSink = sink;
    d->pendingName = name;
    d->pendingKey = key;
    d->pendingChannels = n;
    d->pendingSubstitute = S;
    const unsigned long long G = ++d->generation;
    d->pendingStart = std::async(std::launch::async, [sink, G, this]() -> bool {
        bool started = false;
        try {
            started = sink->start();
        } catch (...) {
            QMetaObject::invokeMethod(
                this, [this, G] { finishPendingSwap(G, false); }, Qt::QueuedConnection);
            throw;
        }
        QMetaObject::invokeMethod(
            this, [this, G, started] { finishPendingSwap(G, started); }, Qt::QueuedConnection);
        return started;
    });
}

void DeviceManager::finishPendingSwap(unsigned long long generation, bool started)
{
    if (!d->pendingSink || generation != d->generation)
        return;
    DeviceSink* sink = d->pendingSink;
    const QString name = d->pendingName, key = d->pendingKey;
    const int channels = d->pendingChannels;
    const bool substitute = d->pendingSubstitute;
    d->pendingSink = nullptr;
    d->pendingName.clear();
    d->pendingKey.clear();
    d->pendingChannels = 0;
    d->pendingSubstitute = false;
    if (d->pendingStart.valid()) {
        const bool result = takeStartResult(d->pendingStart);
        started = started && result;
    }
    if (started) {
        installSink(sink, name, key, channels, substitute);
        emit swapSettled();
    } else {
        sink->stop();
        sink->close();
        delete sink;
        notifyCapability();
    }
    if (d->reconcileAgain) {
        d->reconcileAgain = false;
        reconcileSink(-1);
    }
}

bool DeviceManager::waitForPendingSwap(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(milliseconds, Qt::CoarseTimer));
    while (d->pendingSink) {
        if (deadline.hasExpired() || !d->pendingStart.valid())
            return false;
        if (d->pendingStart.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            continue;
        const bool result = takeStartResult(d->pendingStart);
        finishPendingSwap(d->generation, result);
    }
    return true;
}

void DeviceManager::joinPendingSwap()
{
    if (d->pendingStart.valid())
        takeStartResult(d->pendingStart);
    ++d->generation;
    if (d->pendingSink) {
        d->pendingSink->stop();
        d->pendingSink->close();
        delete d->pendingSink;
        d->pendingSink = nullptr;
        d->pendingName.clear();
        d->pendingKey.clear();
        d->pendingChannels = 0;
        d->pendingSubstitute = false;
    }
}

bool DeviceManager::swapInFlight() const { return d->pendingSink != nullptr; }

void DeviceManager::reconcileSinkChannels() { reconcileSink(-1); }

bool DeviceManager::reopenSink()
{
    reconcileSink(0);
    return d->activeSink != nullptr;
}

void DeviceManager::suspendSink()
{
    joinPendingSwap();
    d->suspended = true;
    d->comebackTimer->stop();
    DeviceSink* old = d->activeSink;
    d->activeSink = nullptr;
    d->activeName.clear();
    d->activeKey.clear();
    d->activeChannels = 0;
    if (old) {
        emit activeSinkChanged(old, nullptr);
        old->stop();
        old->close();
        delete old;
    }
}

void DeviceManager::resumeSink()
{
    d->suspended = false;
    reconcileSink(-1);
}

void DeviceManager::refresh()
{
    d->registry->refresh();
    reconcileSink(-1);
    notifyCapability();
}

void DeviceManager::onSinkStateChanged(int state)
{
    if (state == static_cast<int>(EndpointState::Failed) && d->activeSink &&
        d->activeSink->state() == EndpointState::Failed)
        refresh();
}

CaptureSource* DeviceManager::acquireCapture(int channels)
{
    if (d->capture) {
        ++d->captureUsers;
        return d->capture;
    }
    DeviceDescriptor* x = activeCaptureDescriptor();
    if (!x)
        return nullptr;
    if (d->admission && !d->admission(x->info())) {
        emit deviceRefused(x->uniqueName());
        return nullptr;
    }
    const DeviceInfo info = x->info();
    if (info.loopback && !LoopbackTap::acquire(info, info.preferredSampleRate))
        return nullptr;
    d->loopbackInfo = info;
    d->captureIsLoopback = info.loopback;
    auto* source = new CaptureSource(channels, d->openRingFrames, d->backend);
    if (source->open(x, d->openRate, d->openBlockFrames) && source->start()) {
        d->capture = source;
        d->captureUsers = 1;
        return source;
    }
    if (d->captureIsLoopback) {
        LoopbackTap::release(d->loopbackInfo);
        d->captureIsLoopback = false;
    }
    delete source;
    return nullptr;
}

void DeviceManager::releaseCapture()
{
    if (!d->capture)
        return;
    if (--d->captureUsers > 0)
        return;
    d->capture->stop();
    d->capture->close();
    delete d->capture;
    d->capture = nullptr;
    d->captureUsers = 0;
    if (d->captureIsLoopback) {
        LoopbackTap::release(d->loopbackInfo);
        d->captureIsLoopback = false;
    }
}

} // namespace QZavoMixer2
