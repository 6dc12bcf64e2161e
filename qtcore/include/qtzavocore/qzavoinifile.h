// Qt-typed handle on one INI document of the foundation library.
#pragma once

#include "qtzavocore/qzavocore_global.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class QZAVOCORE_EXPORT QZavoIniFile {
public:
    QZavoIniFile();
    explicit QZavoIniFile(const QString &fileName);
    ~QZavoIniFile();
    QZavoIniFile(const QZavoIniFile &) = delete;
    QZavoIniFile &operator=(const QZavoIniFile &) = delete;

    bool isValid() const;
    const QString &fileName() const;
    bool hasChanges() const;
    void clear();
    bool contains(const QString &section) const;
    bool contains(const QString &section, const QString &key) const;
    QVariant value(const QString &section, const QString &key, const QVariant &defaultValue = QVariant()) const;
    void setValue(const QString &section, const QString &key, const QVariant &value);
    QStringList keys(const QString &section) const;
    QStringList sections() const;
    bool save(const QString &fileName);
    bool save();

private:
    struct Data;
    Data *d;
};
