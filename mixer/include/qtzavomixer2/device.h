#pragma once
// Sound devices as the mixer sees them: device records, long-lived descriptors, and the back-end
// and stream interfaces through which the mixer reaches sound hardware.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "qzm_global.h"

namespace QZavoMixer2 {

enum class LinkRisk : qint32 { None = 0, Saturated = 2 };
enum class DeviceKind : qint32 { Input = 0, Output = 1 };

struct QZAVOMIXER2_EXPORT DeviceInfo {
    QString name;
    QString variantLabel;
    qint32 deviceId = -1;
    qint32 inputChannels = 0;
    qint32 outputChannels = 0;
    bool defaultInput = false;
    bool defaultOutput = false;
    bool defaultAlias = false;
    bool loopback = false;
    QString loopbackTarget;
    bool viaTap = false;
    QString uid;
    QList<qint32> sampleRates;
    qint32 preferredSampleRate = 0;
    qint32 minBufferFrames = 32;
    qint32 maxBufferFrames = 16384;
    qint32 preferredBufferFrames = 1024;
    LinkRisk linkRisk = LinkRisk::None;
};

enum class Backend : qint32;

// Capture sources that record what the system plays, synthesized from the probed device list.
class QZAVOMIXER2_EXPORT Loopback {
public:
    Loopback() = delete;

    struct StreamCandidate {
        quint32 id = 0;
        QString name;
        qint32 inputChannels = 0;
        qint32 outputChannels = 0;
        QString uid;
    };
    struct StreamSpec {
        qint32 index = 0;
        qint32 channels = 0;
    };

    static QString uniquePrefix();
    static QString tapAggregateName();
    static QString systemAudioSourceName();
    static QString monitorUidSuffix();
    static bool followsSystemDefault(const DeviceInfo& info);
    static bool matchStringIsLoopback(const QString& text);
    // The playback record in `devices` that `source` monitors, or null.
    static const DeviceInfo* monitorSink(const DeviceInfo& source, const QList<DeviceInfo>& devices);
    static bool isMonitorSource(const DeviceInfo& source, const QList<DeviceInfo>& devices);
    static QList<DeviceInfo> synthesizeSources(const QList<DeviceInfo>& devices, Backend backend, bool tapsAvailable);
    static QString streamTargetName(const DeviceInfo& info, Backend backend);
    // 0 when no candidate fits.
    static quint32 pickStreamDevice(const QList<StreamCandidate>& candidates, const QString& target);
    static QList<StreamSpec> tapStreams(const QList<int>& channelCounts);
};

class QZAVOMIXER2_EXPORT DeviceDescriptor {
public:
    explicit DeviceDescriptor(const DeviceInfo& info);
    ~DeviceDescriptor();
    DeviceDescriptor(const DeviceDescriptor&) = delete;
    DeviceDescriptor& operator=(const DeviceDescriptor&) = delete;

    const DeviceInfo& info() const;
    void updateInfo(const DeviceInfo& info);
    bool supports(DeviceKind kind) const;
    bool isDefault(DeviceKind kind) const;
    bool isFullDuplex() const;
    bool isReady() const;
    static QString identityKey(const DeviceInfo& info);
    QString identityKey() const;
    QString uniqueName() const;
    // 0, 8, 32, 64 or 128.
    int matchScore(const QString& text) const;

private:
    DeviceInfo* m_info;
};

class QZAVOMIXER2_EXPORT DeviceStream {
public:
    enum class Direction : qint32 { Output = 0, Input = 1, Duplex = 2 };
    enum class Error : qint32 { Disconnected = 0, Failed = 1 };
    using DataCallback = std::function<void(float* output, const float* input, int frames)>;
    using ErrorCallback = std::function<void(Error)>;

    virtual ~DeviceStream();
    virtual bool open(Direction direction, const DeviceDescriptor* device, int channels, int sampleRate,
                      int bufferFrames, DataCallback onData, ErrorCallback onError) = 0;
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual void close() = 0;
    virtual int latencyFrames() const = 0;
    virtual int openedSampleRate() const = 0;
    virtual int openedBufferFrames() const = 0;
};

class QZAVOMIXER2_EXPORT DeviceBackend {
public:
    virtual ~DeviceBackend();
    virtual QList<DeviceInfo> probe() = 0;
    virtual bool lastProbeFailed() const;
    // A new, closed stream owned by the caller, or null.
    virtual DeviceStream* createStream() = 0;
};

class QZAVOMIXER2_EXPORT NullBackend : public DeviceBackend {
public:
    QList<DeviceInfo> probe() override;
    DeviceStream* createStream() override;
};

using DeviceBackendFactoryHook = DeviceBackend* (*)(const QString& name);

// Owned by the caller.
QZAVOMIXER2_EXPORT DeviceBackend* createDeviceBackend(const QString& name);
QZAVOMIXER2_EXPORT void setDeviceBackendFactoryHook(DeviceBackendFactoryHook hook);
QZAVOMIXER2_EXPORT QStringList availableDeviceBackends();
QZAVOMIXER2_EXPORT bool pipeWireOwnsAudio();
QZAVOMIXER2_EXPORT bool openAsioControlPanel();

namespace LoopbackTap {
QZAVOMIXER2_EXPORT bool available();
QZAVOMIXER2_EXPORT bool acquire(const DeviceInfo& device, int sampleRate);
QZAVOMIXER2_EXPORT void release(const DeviceInfo& device);
} // namespace LoopbackTap

} // namespace QZavoMixer2
