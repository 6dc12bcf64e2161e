#include "qtzavomixer2/registry.h"

namespace QZavoMixer2 {

struct DeviceRegistry::Data {
    DeviceBackend* backend = nullptr;
    QList<DeviceDescriptor*> descriptors;
};

DeviceRegistry::DeviceRegistry(DeviceBackend* backend, QObject* parent) : QObject(parent), d(new Data)
{
    d->backend = backend;
}

DeviceRegistry::~DeviceRegistry()
{
    qDeleteAll(d->descriptors);
    delete d;
}

QList<DeviceDescriptor*> DeviceRegistry::devices() const { return d->descriptors; }

DeviceDescriptor* DeviceRegistry::defaultDevice(DeviceKind kind) const
{
    for (DeviceDescriptor* x : d->descriptors)
        if (x->supports(kind) && x->isDefault(kind))
            return x;
    for (DeviceDescriptor* x : d->descriptors)
        if (x->supports(kind))
            return x;
    return nullptr;
}

DeviceDescriptor* DeviceRegistry::device(DeviceKind kind, const QString& name) const
{
    if (name == QLatin1String("null"))
        return nullptr;
    if (name == QLatin1String("default"))
        return defaultDevice(kind);
    DeviceDescriptor* best = nullptr;
    int bestScore = 0;
    for (DeviceDescriptor* x : d->descriptors) {
        if (!x->supports(kind))
            continue;
        const int score = x->matchScore(name);
        if (score > bestScore) {
            bestScore = score;
            best = x;
        }
    }
    return best ? best : defaultDevice(kind);
}

namespace {
bool listedFieldsDiffer(const DeviceInfo& a, const DeviceInfo& b)
{
    return a.defaultInput != b.defaultInput || a.defaultOutput != b.defaultOutput || a.name != b.name ||
           a.variantLabel != b.variantLabel || a.inputChannels != b.inputChannels ||
           a.outputChannels != b.outputChannels || a.preferredSampleRate != b.preferredSampleRate ||
           a.linkRisk != b.linkRisk;
}
} // namespace

void DeviceRegistry::refresh()
{
    const QList<DeviceInfo> probed = d->backend ? d->backend->probe() : QList<DeviceInfo>{};
    QList<DeviceDescriptor*> held = d->descriptors;
    QList<DeviceDescriptor*> fresh;
    bool changed = false;
    for (const DeviceInfo& info : probed) {
        if (info.inputChannels <= 0 && info.outputChannels <= 0)
            continue;
        const QString key = DeviceDescriptor::identityKey(info);
        qsizetype found = -1;
        for (qsizetype i = 0; i < held.size(); ++i)
            if (held[i]->identityKey() == key) {
                found = i;
                break;
            }
        if (found >= 0) {
            DeviceDescriptor* x = held.takeAt(found);
            if (listedFieldsDiffer(x->info(), info))
                changed = true;
            x->updateInfo(info);
            fresh.append(x);
        } else {
            fresh.append(new DeviceDescriptor(info));
            changed = true;
        }
    }
    if (!held.isEmpty())
        changed = true;
    // The list is replaced before the stale descriptors go, so no lookup sees a freed one.
    d->descriptors = fresh;
    qDeleteAll(held);
    if (changed)
        emit deviceListChanged();
}

} // namespace QZavoMixer2
