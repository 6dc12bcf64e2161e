#pragma once
// Problems observed on a device while it was in use, with the facts of the moment, keyed by the
// device's identity key. Not locked: one thread at a time.

#include <QList>
#include <QString>

#include "qzm_global.h"

namespace QZavoMixer2 {

enum class DeviceCondition : quint32 {
    LinkSaturated = 1,
    DuplexOpenFailed = 2,
    DevicesDesynchronized = 4,
};

constexpr DeviceCondition operator|(DeviceCondition a, DeviceCondition b)
{
    return static_cast<DeviceCondition>(static_cast<quint32>(a) | static_cast<quint32>(b));
}

struct QZAVOMIXER2_EXPORT ConditionFacts {
    QString deviceName;
    qint32 deviceSampleRate = 0;
    qint32 engineSampleRate = 0;
    qint32 requestedChannels = 0;
    qint32 inputChannels = 0;
    qint32 outputChannels = 0;
    qint32 bufferFrames = 0;
};

struct QZAVOMIXER2_EXPORT ConditionDeviceState {
    QString key;
    qint32 deviceSampleRate = 0;
};

class QZAVOMIXER2_EXPORT DeviceConditionLog {
public:
    DeviceConditionLog();
    virtual ~DeviceConditionLog();
    DeviceConditionLog(const DeviceConditionLog&) = delete;
    DeviceConditionLog& operator=(const DeviceConditionLog&) = delete;

    bool isEmpty() const;
    DeviceCondition conditions(const QString& key) const;
    bool holds(const QString& key, DeviceCondition condition) const;
    ConditionFacts facts(const QString& key, DeviceCondition condition) const;
    void observe(const QString& key, DeviceCondition condition, const ConditionFacts& facts);
    void clear(const QString& key, DeviceCondition condition);
    void clearAll(DeviceCondition condition);
    void clearAll();
    // Forgets devices that are gone or whose preferred rate changed; true when anything went.
    bool reconcile(const QList<ConditionDeviceState>& states);

    struct Data;

private:
    Data* d;
};

} // namespace QZavoMixer2
