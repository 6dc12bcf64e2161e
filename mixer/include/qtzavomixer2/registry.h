#pragma once
// The devices of one back end as long-lived descriptors: a refresh keeps the descriptor of every
// device reported again, and one signal tells that anything changed.

#include <QList>
#include <QObject>
#include <QString>

#include "device.h"
#include "qzm_global.h"

namespace QZavoMixer2 {

class QZAVOMIXER2_EXPORT DeviceRegistry : public QObject {
    Q_OBJECT
public:
    // The back end is not owned.
    explicit DeviceRegistry(DeviceBackend* backend, QObject* parent = nullptr);
    ~DeviceRegistry() override;

    QList<DeviceDescriptor*> devices() const;
    DeviceDescriptor* defaultDevice(DeviceKind kind) const;
    // "null" gives null, "default" the default device; otherwise the best match, else the default.
    DeviceDescriptor* device(DeviceKind kind, const QString& name) const;
    void refresh();

signals:
    void deviceListChanged();

private:
    struct Data;
    Data* d;
};

} // namespace QZavoMixer2
