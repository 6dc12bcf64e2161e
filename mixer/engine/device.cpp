#include "qtzavomixer2/device.h"

#include <atomic>

namespace QZavoMixer2 {

const QString Loopback::uniquePrefix = QStringLiteral("loopback: ");

bool Loopback::matchStringIsLoopback(const QString& text) { return text.startsWith(uniquePrefix); }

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
        s.prepend(Loopback::uniquePrefix);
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
    // No device interface is built in yet: every name stands for no sound devices.
    return new NullBackend;
}

void setDeviceBackendFactoryHook(DeviceBackendFactoryHook hook) { g_hook.store(hook); }
QStringList availableDeviceBackends() { return {}; }
bool pipeWireOwnsAudio() { return false; }
bool openAsioControlPanel() { return false; }

bool LoopbackTap::available() { return false; }
bool LoopbackTap::acquire(const DeviceInfo&, int) { return true; }
void LoopbackTap::release(const DeviceInfo&) {}

} // namespace QZavoMixer2
