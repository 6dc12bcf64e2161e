#include "qtzavomixer2/conditionlog.h"

#include <QHash>
#include <QMap>

namespace QZavoMixer2 {

struct DeviceConditionLog::Data {
    struct Record {
        DeviceCondition condition;
        ConditionFacts facts;
    };
    QMap<QString, QList<Record>> records;
};

DeviceConditionLog::DeviceConditionLog() : d(new Data) {}
DeviceConditionLog::~DeviceConditionLog() { delete d; }

bool DeviceConditionLog::isEmpty() const { return d->records.isEmpty(); }

DeviceCondition DeviceConditionLog::conditions(const QString& key) const
{
    quint32 mask = 0;
    const auto it = d->records.constFind(key);
    if (it != d->records.constEnd())
        for (const Data::Record& r : *it)
            mask |= static_cast<quint32>(r.condition);
    return static_cast<DeviceCondition>(mask);
}

bool DeviceConditionLog::holds(const QString& key, DeviceCondition condition) const
{
    const quint32 want = static_cast<quint32>(condition);
    const quint32 have = static_cast<quint32>(conditions(key));
    return want == 0 ? have == 0 : (have & want) == want;
}

ConditionFacts DeviceConditionLog::facts(const QString& key, DeviceCondition condition) const
{
    const auto it = d->records.constFind(key);
    if (it != d->records.constEnd())
        for (const Data::Record& r : *it)
            if (r.condition == condition)
                return r.facts;
    return {};
}

void DeviceConditionLog::observe(const QString& key, DeviceCondition condition, const ConditionFacts& facts)
{
    if (key.isEmpty() || static_cast<quint32>(condition) == 0)
        return;
    QList<Data::Record>& list = d->records[key];
    for (Data::Record& r : list)
        if (r.condition == condition) {
            r.facts = facts;
            return;
        }
    list.append(Data::Record{condition, facts});
}

void DeviceConditionLog::clear(const QString& key, DeviceCondition condition)
{
    const auto it = d->records.find(key);
    if (it == d->records.end())
        return;
    it->removeIf([condition](const Data::Record& r) { return r.condition == condition; });
    if (it->isEmpty())
        d->records.erase(it);
}

void DeviceConditionLog::clearAll(DeviceCondition condition)
{
    const QList<QString> keys = d->records.keys();
    for (const QString& k : keys)
        clear(k, condition);
}

void DeviceConditionLog::clearAll() { d->records.clear(); }

bool DeviceConditionLog::reconcile(const QList<ConditionDeviceState>& states)
{
    QHash<QString, qint32> rates;
    for (const ConditionDeviceState& s : states)
        rates.insert(s.key, s.deviceSampleRate);
    QList<QString> gone;
    for (auto it = d->records.constBegin(); it != d->records.constEnd(); ++it) {
        const auto rate = rates.constFind(it.key());
        bool keep = rate != rates.constEnd();
        if (keep)
            for (const Data::Record& r : it.value())
                if (r.facts.deviceSampleRate != *rate)
                    keep = false;
        if (!keep)
            gone.append(it.key());
    }
    for (const QString& k : gone)
        d->records.remove(k);
    return !gone.isEmpty();
}

} // namespace QZavoMixer2
