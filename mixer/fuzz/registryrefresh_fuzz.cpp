// Registry refreshes over fuzzed probe lists: a descriptor is kept exactly when its identity key is
// probed again, and a refresh signals once when anything changed, never otherwise.
#include <qtzavomixer2/qtzavomixer2.h>

#include <cstddef>
#include <cstdint>
#include <map>

namespace {

class ListBackend : public QZavoMixer2::DeviceBackend {
public:
    QList<QZavoMixer2::DeviceInfo> probe() override { return devices; }
    QZavoMixer2::DeviceStream* createStream() override { return nullptr; }
    QList<QZavoMixer2::DeviceInfo> devices;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QZavoMixer2;
    ListBackend backend;
    DeviceRegistry registry(&backend);
    int changes = 0;
    QObject::connect(&registry, &DeviceRegistry::deviceListChanged, [&] { ++changes; });
    size_t pos = 0;
    auto next = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };
    while (pos < size) {
        // One refresh: a count, then per device a name, channel counts, flags and a rate.
        const int count = next() % 12;
        backend.devices.clear();
        for (int i = 0; i < count; ++i) {
            DeviceInfo d;
            const uint8_t b = next();
            d.name = QString(QChar('A' + (b % 4)));
            d.inputChannels = (next() % 4) - 1;
            d.outputChannels = (next() % 4) - 1;
            const uint8_t f = next();
            d.defaultInput = f & 1;
            d.defaultOutput = f & 2;
            d.loopback = f & 4;
            d.loopbackTarget = (f & 8) ? QStringLiteral("t") : QString();
            d.deviceId = next();
            d.preferredSampleRate = (f & 16) ? 48000 : 44100;
            backend.devices.append(d);
        }
        const QList<DeviceDescriptor*> before = registry.devices();
        std::map<DeviceDescriptor*, DeviceInfo> old;
        for (DeviceDescriptor* x : before)
            old[x] = x->info();
        const int signalsBefore = changes;
        registry.refresh();
        if (changes - signalsBefore > 1)
            __builtin_trap();
        // Every listed record that has channels appears in order; kept descriptors carry the new record.
        QList<DeviceInfo> listed;
        for (const DeviceInfo& d : backend.devices)
            if (d.inputChannels > 0 || d.outputChannels > 0)
                listed.append(d);
        const QList<DeviceDescriptor*> after = registry.devices();
        if (after.size() != listed.size())
            __builtin_trap();
        bool changed = false;
        int kept = 0;
        for (qsizetype i = 0; i < after.size(); ++i) {
            if (after[i]->info().deviceId != listed[i].deviceId ||
                after[i]->identityKey() != DeviceDescriptor::identityKey(listed[i]))
                __builtin_trap();
            auto it = old.find(after[i]);
            if (it == old.end()) {
                changed = true;
                continue;
            }
            ++kept;
            if (DeviceDescriptor::identityKey(it->second) != after[i]->identityKey())
                __builtin_trap();
            const DeviceInfo& o = it->second;
            const DeviceInfo& n = listed[i];
            if (o.defaultInput != n.defaultInput || o.defaultOutput != n.defaultOutput ||
                o.preferredSampleRate != n.preferredSampleRate)
                changed = true;
        }
        if (kept != before.size())
            changed = true;
        if ((changes - signalsBefore == 1) != changed)
            __builtin_trap();
    }
    return 0;
}
