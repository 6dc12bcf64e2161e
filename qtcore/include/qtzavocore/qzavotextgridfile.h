// The tiers of a TextGrid file as a map from tier names to labelled intervals.
#pragma once

#include "qtzavocore/qzavocore_global.h"

#include <QList>
#include <QMap>
#include <QString>

class QIODevice;
struct _ZKTGRID;

class QZAVOCORE_EXPORT QZavoTextGridFile {
public:
    struct Interval {
        double begin = 0.0;
        double end = 0.0;
        QString label;
    };

    QZavoTextGridFile();
    explicit QZavoTextGridFile(const QString &path);
    // Reads from an open, readable device.
    explicit QZavoTextGridFile(QIODevice *device);
    ~QZavoTextGridFile();
    QZavoTextGridFile(const QZavoTextGridFile &) = delete;
    QZavoTextGridFile &operator=(const QZavoTextGridFile &) = delete;

    bool isValid() const;
    const QMap<QString, QList<Interval>> &items() const;
    bool contains(const QString &name) const;
    const QList<Interval> &intervals(const QString &name) const;
    bool addItem(const QString &name);
    bool removeItem(const QString &name);
    bool addInterval(const QString &name, const Interval &interval);
    bool save(const QString &path) const;

    class Data;

private:
    Data *d;
};
