// Typed handle on a settings store of the foundation library.
#pragma once

#include "qtzavocore/qzavocore_global.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

typedef struct _ZKSETTINGS _ZKSETTINGS;
class QObject;

class QZAVOCORE_EXPORT QZavoSetting {
public:
    enum Kind { ConfigFile = 0, SettingsFile = 1 };

    QZavoSetting();
    QZavoSetting(const QString &fileName, Kind kind);
    QZavoSetting(const QZavoSetting &other);
    QZavoSetting &operator=(const QZavoSetting &other);
    ~QZavoSetting();

    static QZavoSetting &global();

    bool isNull() const;
    bool operator==(const QZavoSetting &other) const;
    bool operator!=(const QZavoSetting &other) const { return !(*this == other); }
    bool changeSettingsData(_ZKSETTINGS *store);
    void setHandler(QObject *handler);
    QObject *handler() const;
    void setFile(const QString &fileName, Kind kind, const QString &options);
    void loadDefaults(const QString &fileName, Kind kind);

    bool setDefault(const QString &key, const char *value);
    bool setDefault(const QString &key, const QString &value);
    bool setDefault(const QString &key, int value);
    bool setDefault(const QString &key, unsigned int value);
    bool setDefault(const QString &key, bool value);
    bool setDefault(const QString &key, double value);
    bool setDefault(const QString &key, const QDateTime &value);
    bool setDefault(const QString &key, const QDate &value);
    bool setDefault(const QString &key, const QList<QString> &value);
    bool setDefault(const QString &key, const QVariant &value);

    bool change(const QString &key, const char *value);
    bool change(const QString &key, const QString &value);
    bool change(const QString &key, int value);
    bool change(const QString &key, unsigned int value);
    bool change(const QString &key, long value);
    bool change(const QString &key, bool value);
    bool change(const QString &key, double value);
    bool change(const QString &key, const QDateTime &value);
    bool change(const QString &key, const QDate &value);
    bool change(const QString &key, const QList<QString> &value);
    bool change(const QString &key, const QVariant &value);
    bool change(const QString &tag, const QString &key, const char *value);
    bool change(const QString &tag, const QString &key, const QString &value);
    bool changeSecret(const QString &key, const char *value);
    bool changeSecret(const QString &key, const QString &value);
    bool remove(const QString &key);
    bool reset(const QString &key);

    QString getString(const QString &key, const QString &def = QString()) const;
    const char *getCString(const QString &key, const QString &def = QString()) const;
    QString getSecretString(const QString &key, const QString &def = QString()) const;
    int getInt(const QString &key, int def = 0) const;
    long long getInt64(const QString &key, long long def = 0) const;
    unsigned int getUInt(const QString &key, unsigned int def = 0) const;
    bool getBool(const QString &key, bool def = false) const;
    double getFloat(const QString &key, double def = 0.0) const;
    int getDefaultInt(const QString &key) const;
    long long getDefaultInt64(const QString &key) const;
    double getDefaultFloat(const QString &key) const;
    QDateTime getDateTime(const QString &key, const QDateTime &def = QDateTime()) const;
    QDate getDate(const QString &key, const QDate &def = QDate()) const;
    QList<QString> getStringList(const QString &key, const QList<QString> &def = QList<QString>()) const;
    bool exists(const QString &key) const;
    bool isDefault(const QString &key) const;
    QList<QString> query(const QString &pattern = QString()) const;

    bool removeAll(const QString &prefix);
    bool resetAll(const QString &prefix);
    bool hasChanges() const;
    bool flush(bool flag = false);
    static bool flushGlobalSettings(bool flag = false);

    class Data;

private:
    Data *d;
};
