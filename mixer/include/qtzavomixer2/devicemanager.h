#pragma once
// Chooses the output device the mixer plays through and owns the endpoints of the chosen devices:
// the active output sink (swapped in after starting on a worker thread) and the shared capture
// source. A missing choice plays on the default output as a substitute until it comes back.

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

#include "device.h"
#include "qzm_global.h"

namespace QZavoMixer2 {

class CaptureSource;
class DeviceSink;

class QZAVOMIXER2_EXPORT DeviceManager : public QObject {
    Q_OBJECT
public:
    // The back end is not owned.
    explicit DeviceManager(DeviceBackend* backend, QObject* parent = nullptr);
    ~DeviceManager() override;

    QList<DeviceDescriptor*> devices() const;
    DeviceDescriptor* device(DeviceKind kind, const QString& name) const;
    DeviceDescriptor* defaultDevice(DeviceKind kind) const;

    QString activation(DeviceKind kind) const;
    void setActivation(DeviceKind kind, const QString& uniqueName);

    bool canPlayback() const;
    bool canCapture() const;
    void notifyCapability();
    void setOpenFormat(int engineRate, int blockFrames, int ringFrames);

    DeviceSink* activeSink() const;
    QString activeSinkUniqueName() const;
    int activeSinkChannels() const;
    bool sinkIsSubstitute() const;
    DeviceDescriptor* activeCaptureDescriptor() const;

    void setSinkChannelProvider(std::function<int(const DeviceInfo&)> provider);
    void setDeviceAdmission(std::function<bool(const DeviceInfo&)> admission);
    void setSinkGate(std::function<bool()> gate);
    void setComebackDelay(int milliseconds);

    CaptureSource* acquireCapture(int channels);
    void releaseCapture();

    void reconcileSink(int mode);
    void reconcileSinkChannels();
    bool reopenSink();
    void suspendSink();
    void resumeSink();
    void refresh();

    bool swapInFlight() const;
    Q_INVOKABLE void finishPendingSwap(unsigned long long generation, bool started);
    bool waitForPendingSwap(int milliseconds);
    void joinPendingSwap();

signals:
    void deviceListChanged();
    void capabilityChanged();
    void captureDeviceLost();
    void activeSinkChanged(QZavoMixer2::DeviceSink* previous, QZavoMixer2::DeviceSink* current);
    void swapSettled();
    void deviceRefused(const QString& uniqueName);

public slots:
    void onSinkStateChanged(int state);

private:
    void onDeviceListChanged();
    void installSink(DeviceSink* sink, const QString& name, const QString& key, int channels, bool substitute);

    struct Data;
    Data* d;
};

} // namespace QZavoMixer2
