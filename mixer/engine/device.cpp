#include "qtzavomixer2/device.h"
#include "qtzavomixer2/names.h"
#include "qtzavomixer2/rtaudiobackend.h"

#include <atomic>

namespace QZavoMixer2 {

QString Loopback::uniquePrefix() { return QStringLiteral("loopback: "); }
QString Loopback::tapAggregateName() { return QStringLiteral("dev.zavoaudio.loopback.tap-agg"); }
QString Loopback::systemAudioSourceName() { return QStringLiteral("System audio"); }
QString Loopback::monitorUidSuffix() { return QStringLiteral(".monitor"); }

bool Loopback::followsSystemDefault(const DeviceInfo& info) { return info.loopback && info.loopbackTarget.isEmpty(); }

bool Loopback::matchStringIsLoopback(const QString& text) { return text.startsWith(uniquePrefix()); }

const DeviceInfo* Loopback::monitorSink(const DeviceInfo& source, const QList<DeviceInfo>& devices)
{
    const QString suffix = monitorUidSuffix();
    if (source.inputChannels <= 0 || source.outputChannels > 0 || source.uid.isEmpty() || !source.uid.endsWith(suffix))
        return nullptr;
    const QString base = source.uid.left(source.uid.size() - suffix.size());
    if (base.isEmpty())
        return nullptr;
    for (const DeviceInfo& d : devices)
        if (d.outputChannels > 0 && d.uid == base)
            return &d;
    return nullptr;
}

bool Loopback::isMonitorSource(const DeviceInfo& source, const QList<DeviceInfo>& devices)
{
    return monitorSink(source, devices) != nullptr;
}

namespace {
DeviceInfo loopbackRecord(const DeviceInfo& from)
{
    DeviceInfo r;
    r.variantLabel = QStringLiteral("Loopback");
    r.outputChannels = 0;
    r.loopback = true;
    r.sampleRates = from.sampleRates;
    r.preferredSampleRate = from.preferredSampleRate;
    return r;
}
} // namespace

QList<DeviceInfo> Loopback::synthesizeSources(const QList<DeviceInfo>& devices, Backend backend, bool tapsAvailable)
{
    QList<DeviceInfo> out;
    switch (backend) {
    case Backend::WASAPI:
        for (const DeviceInfo& d : devices) {
            if (d.outputChannels <= 0 || d.defaultAlias || d.loopback)
                continue;
            DeviceInfo r = loopbackRecord(d);
            r.name = d.name;
            r.deviceId = d.deviceId;
            r.inputChannels = d.outputChannels;
            r.loopbackTarget = d.name;
            out.append(r);
        }
        break;
    case Backend::Pulse:
    case Backend::PipeWire:
        for (const DeviceInfo& d : devices) {
            const DeviceInfo* sink = monitorSink(d, devices);
            if (!sink)
                continue;
            DeviceInfo r = loopbackRecord(d);
            r.name = sink->name;
            r.deviceId = d.deviceId;
            r.inputChannels = d.inputChannels;
            r.loopbackTarget = d.uid;
            out.append(r);
        }
        break;
    case Backend::CoreAudio: {
        if (!tapsAvailable || devices.isEmpty())
            break;
        const DeviceInfo* def = nullptr;
        for (const DeviceInfo& d : devices)
            if (d.defaultOutput && d.outputChannels > 0 && !d.loopback && !d.defaultAlias)
                def = &d;
        if (def) {
            DeviceInfo r = loopbackRecord(*def);
            r.name = systemAudioSourceName();
            r.deviceId = -1;
            r.inputChannels = def->outputChannels;
            r.viaTap = true;
            out.append(r);
        }
        for (const DeviceInfo& d : devices) {
            if (d.outputChannels <= 0 || d.defaultAlias || d.loopback || d.name == tapAggregateName())
                continue;
            DeviceInfo r = loopbackRecord(d);
            r.name = d.name;
            r.deviceId = d.deviceId;
            r.inputChannels = d.outputChannels;
            r.loopbackTarget = d.uid;
            r.viaTap = true;
            out.append(r);
        }
        break;
    }
    default:
        break;
    }
    return out;
}

QString Loopback::streamTargetName(const DeviceInfo& info, Backend backend)
{
    return backend == Backend::CoreAudio ? tapAggregateName() : info.loopbackTarget;
}

quint32 Loopback::pickStreamDevice(const QList<StreamCandidate>& candidates, const QString& target)
{
    if (candidates.isEmpty())
        return 0;
    if (!target.isEmpty())
        for (const StreamCandidate& c : candidates)
            if (!c.uid.isEmpty() && c.uid == target)
                return c.id;
    quint32 remembered = 0;
    for (const StreamCandidate& c : candidates) {
        if (c.name != target)
            continue;
        if (c.outputChannels > 0)
            return c.id;
        if (c.inputChannels > 0 && remembered == 0)
            remembered = c.id;
    }
    return remembered;
}

QList<Loopback::StreamSpec> Loopback::tapStreams(const QList<int>& channelCounts)
{
    QList<StreamSpec> out;
    for (int i = 0; i < channelCounts.size(); ++i)
        if (channelCounts[i] >= 1)
            out.append(StreamSpec{i, channelCounts[i]});
    return out;
}

DeviceDescriptor::DeviceDescriptor(const DeviceInfo& info) : m_info(new DeviceInfo(info)) {}
DeviceDescriptor::~DeviceDescriptor() { delete m_info; }

const DeviceInfo& DeviceDescriptor::info() const { return *m_info; }
void DeviceDescriptor::updateInfo(const DeviceInfo& info) { *m_info = info; }

bool DeviceDescriptor::supports(DeviceKind kind) const
{
    return kind == DeviceKind::Input ? m_info->inputChannels > 0 : m_info->outputChannels > 0;
}

bool DeviceDescriptor::isDefault(DeviceKind kind) const
{
    return kind == DeviceKind::Input ? m_info->defaultInput : m_info->defaultOutput;
}

bool DeviceDescriptor::isFullDuplex() const { return m_info->inputChannels > 0 && m_info->outputChannels > 0; }
bool DeviceDescriptor::isReady() const { return m_info->inputChannels > 0 || m_info->outputChannels > 0; }

QString DeviceDescriptor::identityKey(const DeviceInfo& info)
{
    QString key = QStringLiteral("%1|%2|%3").arg(info.name).arg(info.inputChannels).arg(info.outputChannels);
    if (info.loopback)
        key += QStringLiteral("|loopback|") + info.loopbackTarget;
    return key;
}

QString DeviceDescriptor::identityKey() const { return identityKey(*m_info); }

namespace {
QString channelText(const DeviceInfo& i)
{
    return QStringLiteral("[ %1 input / %2 output ]").arg(i.inputChannels).arg(i.outputChannels);
}
} // namespace

QString DeviceDescriptor::uniqueName() const
{
    const DeviceInfo& i = *m_info;
    // Substituted one after the other, so a name holding "%2" is not expanded again: build by parts.
    QString s = i.name + QLatin1Char(' ') + channelText(i) + QStringLiteral(" deviceId = ") +
                QString::number(static_cast<quint32>(i.deviceId)) + QStringLiteral(" defaultInput = ") +
                QString::number(i.defaultInput ? 1 : 0) + QStringLiteral(" defaultOutput = ") +
                QString::number(i.defaultOutput ? 1 : 0);
    if (i.loopback)
        s.prepend(Loopback::uniquePrefix());
    return s;
}

int DeviceDescriptor::matchScore(const QString& text) const
{
    const DeviceInfo& i = *m_info;
    if (Loopback::matchStringIsLoopback(text) != i.loopback)
        return 0;
    if (text == uniqueName())
        return 128;
    if (text.contains(i.name))
        return text.contains(channelText(i)) ? 64 : 32;
    if (!i.variantLabel.isEmpty() && text.contains(i.variantLabel))
        return 8;
    return 0;
}

DeviceStream::~DeviceStream() = default;
DeviceBackend::~DeviceBackend() = default;
bool DeviceBackend::lastProbeFailed() const { return false; }

QList<DeviceInfo> NullBackend::probe() { return {}; }
DeviceStream* NullBackend::createStream() { return nullptr; }

namespace {
std::atomic<DeviceBackendFactoryHook> g_hook{nullptr};
}

DeviceBackend* createDeviceBackend(const QString& name)
{
    if (DeviceBackendFactoryHook hook = g_hook.load())
        return hook(name);
    if (name.isEmpty() || name.compare(QLatin1String("Disabled"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return new NullBackend;
    return new RtAudioBackend(name);
}

void setDeviceBackendFactoryHook(DeviceBackendFactoryHook hook) { g_hook.store(hook); }
QStringList availableDeviceBackends() { return RtAudioBackend::availableBackends(); }
bool pipeWireOwnsAudio() { return RtAudioBackend::pipeWireHasAudioEndpoints(); }
bool openAsioControlPanel() { return false; }

bool LoopbackTap::available() { return false; }
bool LoopbackTap::acquire(const DeviceInfo&, int) { return true; }
void LoopbackTap::release(const DeviceInfo&) {}

} // namespace QZavoMixer2
