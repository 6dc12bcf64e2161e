// Typed settings handle: composes the store's texts and converts its answers.
#include "qtzavocore/qzavosetting.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMetaType>
#include <QVarLengthArray>

#include <charconv>
#include <cstring>

#include "zavokit/zk_list.h"
#include "zavokit/zk_settings.h"

class QZavoSetting::Data {
public:
    QAtomicInt ref{1};
    _ZKSETTINGS *store = nullptr;
    bool ownsStore = false;
    QObject *handler = nullptr;

    ~Data() {
        if (ownsStore && store) ZKSETTINGS_Destroy(store);
    }
    // The store a typed read addresses: the own one when it holds the key, else the process-wide one.
    _ZKSETTINGS *settings(const QString &key) const {
        // On the process-wide store both answers address the same store: no test needed.
        if (!store || store == ZKSETTINGS_GlobalSettings()) return nullptr;
        return ZKSETTINGS_ExistsEx(store, "%s", key.toUtf8().constData()) ? store : nullptr;
    }
};

namespace {

// Builds a store text in UTF-8 on the stack (the same text as filling the template with
// QString::arg, without parsing a template or allocating for short ASCII texts).
class Composer {
public:
    Composer &add(QStringView s) {
        for (QChar c : s) {
            if (c.unicode() >= 0x80) {
                const QByteArray u = s.toUtf8();
                buf.append(u.constData(), u.size());
                return *this;
            }
        }
        const qsizetype at = buf.size();
        buf.resize(at + s.size());
        for (qsizetype i = 0; i < s.size(); ++i) buf[at + i] = char(s[i].unicode());
        return *this;
    }
    Composer &add(const char *literal) {
        buf.append(literal, qsizetype(std::strlen(literal)));
        return *this;
    }
    Composer &add(long long v) {
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, v);
        buf.append(digits, r.ptr - digits);
        return *this;
    }
    Composer &add(unsigned long long v) {
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, v);
        buf.append(digits, r.ptr - digits);
        return *this;
    }
    const char *text() {
        buf.append('\0');
        return buf.constData();
    }

private:
    QVarLengthArray<char, 256> buf;
};

// The composed text reaches the store as the one argument of "%s", so a '%' in it stays literal.
QByteArray fill(const QString &tmpl, const QString &a, const QString &b) { return tmpl.arg(a, b).toUtf8(); }

QString listText(const QList<QString> &list) {
    QString text;
    for (const QString &item : list) text += item + QLatin1Char(';');
    return list.isEmpty() ? QStringLiteral(";") : text;
}

QString defaultDouble(double v) { return QStringLiteral("%1").arg(v); }

}  // namespace

QZavoSetting::QZavoSetting() : d(new Data) { d->store = ZKSETTINGS_GlobalSettings(); }

QZavoSetting::QZavoSetting(const QString &fileName, Kind kind) : d(new Data) {
    d->store = ZKSETTINGS_Create();
    d->ownsStore = true;
    if (d->store) ZKSETTINGS_LoadFromFileEx(d->store, fileName.toUtf8().constData(), kind == SettingsFile, nullptr);
}

QZavoSetting::QZavoSetting(const QZavoSetting &other) : d(other.d) { d->ref.ref(); }

QZavoSetting &QZavoSetting::operator=(const QZavoSetting &other) {
    if (d != other.d) {
        other.d->ref.ref();
        if (!d->ref.deref()) delete d;
        d = other.d;
    }
    return *this;
}

QZavoSetting::~QZavoSetting() {
    if (!d->ref.deref()) delete d;
}

bool QZavoSetting::isNull() const { return !d->store; }
bool QZavoSetting::operator==(const QZavoSetting &other) const { return d->store == other.d->store; }

bool QZavoSetting::changeSettingsData(_ZKSETTINGS *store) {
    if (d->store) return false;
    d->store = store;
    d->ownsStore = false;
    return true;
}

void QZavoSetting::setHandler(QObject *handler) { d->handler = handler; }
QObject *QZavoSetting::handler() const { return d->handler; }

void QZavoSetting::setFile(const QString &fileName, Kind kind, const QString &options) {
    ZKSETTINGS_LoadFromFileEx(nullptr, fileName.toUtf8().constData(), kind == SettingsFile,
                              options.toUtf8().constData());
}

void QZavoSetting::loadDefaults(const QString &fileName, Kind kind) {
    ZKSETTINGS_LoadDefaults(fileName.toUtf8().constData(), kind == SettingsFile);
}

// Defaults.
bool QZavoSetting::setDefault(const QString &key, const QString &value) {
    return ZKSETTINGS_SetDefaultEx(d->store, "%s", fill(QStringLiteral("%1=%2"), key, value).constData()) == 1;
}
bool QZavoSetting::setDefault(const QString &key, const char *value) {
    return setDefault(key, value ? QString::fromUtf8(value) : QString());
}
bool QZavoSetting::setDefault(const QString &key, int value) { return setDefault(key, QString::number(value)); }
bool QZavoSetting::setDefault(const QString &key, unsigned int value) {
    return setDefault(key, QString::number(value));
}
bool QZavoSetting::setDefault(const QString &key, bool value) {
    return setDefault(key, QString(value ? QStringLiteral("1") : QStringLiteral("0")));
}
bool QZavoSetting::setDefault(const QString &key, double value) { return setDefault(key, defaultDouble(value)); }
bool QZavoSetting::setDefault(const QString &key, const QDateTime &value) {
    return setDefault(key, value.toString(Qt::ISODate));
}
bool QZavoSetting::setDefault(const QString &key, const QDate &value) {
    return setDefault(key, value.toString(Qt::ISODate));
}
bool QZavoSetting::setDefault(const QString &key, const QList<QString> &value) {
    return setDefault(key, listText(value));
}
bool QZavoSetting::setDefault(const QString &key, const QVariant &value) {
    switch (value.metaType().id()) {
    case QMetaType::Bool: return setDefault(key, value.toBool());
    case QMetaType::Int: return setDefault(key, value.toInt());
    case QMetaType::UInt: return setDefault(key, value.toUInt());
    case QMetaType::Double: return setDefault(key, value.toDouble());
    case QMetaType::QDate: return setDefault(key, value.toDate());
    case QMetaType::QDateTime: return setDefault(key, value.toDateTime());
    default: return setDefault(key, value.toString());
    }
}

// Changes.
bool QZavoSetting::change(const QString &key, const QString &value) {
    Composer c;
    return ZKSETTINGS_ChangeEx(d->store, "%s", c.add(key).add("=").add(value).text()) == 1;
}
bool QZavoSetting::change(const QString &key, const char *value) {
    return change(key, value ? QString::fromUtf8(value) : QString());
}
bool QZavoSetting::change(const QString &key, int value) {
    Composer c;
    return ZKSETTINGS_ChangeEx(d->store, "%s", c.add(key).add("=").add((long long)value).text()) == 1;
}
bool QZavoSetting::change(const QString &key, unsigned int value) {
    Composer c;
    return ZKSETTINGS_ChangeEx(d->store, "%s", c.add(key).add("=").add((unsigned long long)value).text()) == 1;
}
bool QZavoSetting::change(const QString &key, long value) {
    Composer c;
    return ZKSETTINGS_ChangeEx(d->store, "%s", c.add(key).add("=").add((long long)value).text()) == 1;
}
bool QZavoSetting::change(const QString &key, bool value) {
    return change(key, QString(value ? QStringLiteral("1") : QStringLiteral("0")));
}
bool QZavoSetting::change(const QString &key, double value) { return change(key, QString::number(value, 'g', 64)); }
bool QZavoSetting::change(const QString &key, const QDateTime &value) {
    return change(key, value.toString(Qt::ISODateWithMs));
}
bool QZavoSetting::change(const QString &key, const QDate &value) {
    return change(key, value.toString(Qt::ISODateWithMs));
}
bool QZavoSetting::change(const QString &key, const QList<QString> &value) { return change(key, listText(value)); }
bool QZavoSetting::change(const QString &key, const QVariant &value) {
    switch (value.metaType().id()) {
    case QMetaType::Bool: return change(key, value.toBool());
    case QMetaType::Int: return change(key, value.toInt());
    case QMetaType::UInt: return change(key, value.toUInt());
    case QMetaType::Double: return change(key, value.toDouble());
    case QMetaType::QDate: return change(key, value.toDate());
    case QMetaType::QDateTime: return change(key, value.toDateTime());
    default: return change(key, value.toString());
    }
}
bool QZavoSetting::change(const QString &tag, const QString &key, const QString &value) {
    const QByteArray text = QStringLiteral("#%1.%2=%3").arg(tag, key, value).toUtf8();
    return ZKSETTINGS_ChangeEx(d->store, "%s", text.constData()) == 1;
}
bool QZavoSetting::change(const QString &tag, const QString &key, const char *value) {
    return change(tag, key, value ? QString::fromUtf8(value) : QString());
}
bool QZavoSetting::changeSecret(const QString &key, const QString &value) {
    QByteArray text = fill(QStringLiteral("%1=%2"), key, value);
    const bool ok = ZKSETTINGS_ChangeSecretEx(d->store, "%s", text.constData()) == 1;
    text.fill('\0');
    return ok;
}
bool QZavoSetting::changeSecret(const QString &key, const char *value) {
    return changeSecret(key, value ? QString::fromUtf8(value) : QString());
}
bool QZavoSetting::remove(const QString &key) {
    return ZKSETTINGS_DeleteEx(d->store, "%s", key.toUtf8().constData()) == 1;
}
bool QZavoSetting::reset(const QString &key) {
    return ZKSETTINGS_ResetValueEx(d->store, "%s", key.toUtf8().constData()) == 1;
}

// Reads.
QString QZavoSetting::getString(const QString &key, const QString &def) const {
    Composer c;
    c.add(key);
    if (!def.isEmpty()) c.add("=[").add(def).add("]");
    return QString::fromUtf8(ZKSETTINGS_GetStringEx(d->settings(key), "%s", c.text()));
}
const char *QZavoSetting::getCString(const QString &key, const QString &def) const {
    Composer c;
    return ZKSETTINGS_GetStringEx(d->settings(key), "%s", c.add(key).add("=[").add(def).add("]").text());
}
QString QZavoSetting::getSecretString(const QString &key, const QString &def) const {
    Composer c;
    c.add(key);
    if (!def.isEmpty()) c.add("=[").add(def).add("]");
    return QString::fromUtf8(ZKSETTINGS_GetSecretStringEx(d->settings(key), "%s", c.text()));
}
int QZavoSetting::getInt(const QString &key, int def) const { return static_cast<int>(getInt64(key, def)); }
long long QZavoSetting::getInt64(const QString &key, long long def) const {
    Composer c;
    return ZKSETTINGS_GetIntEx(d->settings(key), "%s", c.add(key).add("=[").add(def).add("]").text());
}
unsigned int QZavoSetting::getUInt(const QString &key, unsigned int def) const {
    return static_cast<unsigned int>(getInt64(key, def));
}
bool QZavoSetting::getBool(const QString &key, bool def) const {
    Composer c;
    return ZKSETTINGS_GetBoolEx(d->settings(key), "%s", c.add(key).add(def ? "=[1]" : "=[0]").text());
}
double QZavoSetting::getFloat(const QString &key, double def) const {
    Composer c;
    return ZKSETTINGS_GetFloatEx(d->settings(key), "%s", c.add(key).add("=[").add(defaultDouble(def)).add("]").text());
}
int QZavoSetting::getDefaultInt(const QString &key) const { return static_cast<int>(getDefaultInt64(key)); }
long long QZavoSetting::getDefaultInt64(const QString &key) const {
    Composer c;
    return ZKSETTINGS_GetDefaultIntEx(d->settings(key), "%s", c.add(key).text());
}
double QZavoSetting::getDefaultFloat(const QString &key) const {
    Composer c;
    return ZKSETTINGS_GetDefaultFloatEx(d->settings(key), "%s", c.add(key).text());
}
QDateTime QZavoSetting::getDateTime(const QString &key, const QDateTime &def) const {
    return QDateTime::fromString(getString(key, def.toString(Qt::ISODate)), Qt::ISODate);
}
QDate QZavoSetting::getDate(const QString &key, const QDate &def) const {
    return QDate::fromString(getString(key, def.toString(Qt::ISODate)), Qt::ISODate);
}
QList<QString> QZavoSetting::getStringList(const QString &key, const QList<QString> &def) const {
    if (!exists(key)) return def;
    const QString text = getString(key);
    if (text.isEmpty()) return {};
    QList<QString> parts = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (parts.size() == 1 && text.contains(QLatin1Char('\n')))
        parts = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return parts;
}
bool QZavoSetting::exists(const QString &key) const {
    return ZKSETTINGS_ExistsEx(d->store, "%s", key.toUtf8().constData());
}
bool QZavoSetting::isDefault(const QString &key) const {
    return ZKSETTINGS_IsDefault(d->store, "%s", key.toUtf8().constData());
}
QList<QString> QZavoSetting::query(const QString &pattern) const {
    _ZKLIST *list = pattern.isEmpty() ? ZKSETTINGS_ListSettingsEx(d->store, nullptr)
                                      : ZKSETTINGS_ListSettingsEx(d->store, "%s", pattern.toUtf8().constData());
    QList<QString> keys;
    if (!list) return keys;
    while (ZKLIST_Count(list) > 0) {
        const auto *text = static_cast<const char *>(ZKLIST_Pop(list));
        if (!text) break;
        keys.append(QString::fromUtf8(text));
    }
    ZKLIST_DestroyEx(list);
    return keys;
}

bool QZavoSetting::removeAll(const QString &prefix) {
    bool all = true;
    for (const QString &key : query(QStringLiteral("%1.*").arg(prefix))) all = remove(key) && all;
    return all;
}
bool QZavoSetting::resetAll(const QString &prefix) {
    bool all = true;
    for (const QString &key : query(QStringLiteral("%1.*").arg(prefix))) all = reset(key) && all;
    return all;
}
bool QZavoSetting::hasChanges() const { return ZKSETTINGS_HasChanges(d->store); }

bool QZavoSetting::flush(bool flag) {
    qInfo("Saving Settings...");
    QElapsedTimer clock;
    clock.start();
    if (ZKSETTINGS_FlushEx(d->store, flag)) {
        qInfo() << "Settings saved with success (in" << clock.elapsed() << "ms)!";
        return true;
    }
    qInfo("Failed to save settings!");
    return false;
}

bool QZavoSetting::flushGlobalSettings(bool flag) { return global().flush(flag); }
