#include "qtzavocore/qzavotextgridfile.h"

#include "qtzavocore/qzavo.h"

#include "zavokit/zk_io.h"
#include "zavokit/zk_tgrid.h"

#include <cstring>
#include <memory>

namespace {

// Names and labels of the kit's records are read up to their first zero byte, at most 2048 bytes.
constexpr size_t kMaxTextGridText = 2048;

QString tgridText(const char *text) {
    return text ? QString::fromUtf8(text, qsizetype(strnlen(text, kMaxTextGridText))) : QString();
}

}  // namespace

class QZavoTextGridFile::Data {
public:
    QString source;
    bool valid = false;
    const QList<Interval> noIntervals{};
    QMap<QString, QList<Interval>> items;

    void load(const QString &name);
    bool importTextGrid(_ZKTGRID *grid);
    _ZKTGRID *exportTextGrid() const;
};

void QZavoTextGridFile::Data::load(const QString &name) {
    source = name;
    const QByteArray encoded = name.toUtf8();
    if (name.isEmpty() || !ZKIO_FileExists(encoded.constData())) return;
    _HFile *stream = ZKIO_Open(encoded.constData(), "r");
    if (!stream) return;
    _ZKTGRID *grid = ZKTGRID_Create();
    const bool read = grid && ZKTGRID_ReadFromHFile(grid, stream) == 1;
    ZKIO_CloseFile(stream);
    valid = read && importTextGrid(grid);
    if (!read) items.clear();
    ZKTGRID_Destroy(grid);
}

bool QZavoTextGridFile::Data::importTextGrid(_ZKTGRID *grid) {
    if (!grid) return false;
    const int count = ZKTGRID_CountItems(grid);
    for (int i = 0; i < count; ++i) {
        _ZKTGRIDITEM *item = ZKTGRID_GetItemAtIndex(grid, i);
        if (!item) continue;
        QList<Interval> list;
        const int n = ZKTGRIDITEM_CountIntervals(item);
        for (int k = 0; k < n; ++k) {
            Interval interval;
            const char *text = nullptr;
            if (ZKTGRIDITEM_GetInterval(item, k, &interval.begin, &interval.end, &text) != 1) continue;
            interval.label = tgridText(text);
            list.append(interval);
        }
        items.insert(tgridText(ZKTGRIDITEM_GetName(item)), list);
    }
    return true;
}

_ZKTGRID *QZavoTextGridFile::Data::exportTextGrid() const {
    _ZKTGRID *grid = ZKTGRID_Create();
    if (!grid) return nullptr;
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        _ZKTGRIDITEM *item = ZKTGRID_AddItem(grid, it.key().toUtf8().constData());
        if (!item) continue;
        const int index = ZKTGRIDITEM_GetIndex(item);
        // The kit refuses reversed or non-finite times (with a log line); the others go out in order.
        for (const Interval &interval : it.value())
            ZKTGRID_AddInterval(grid, index, interval.begin, interval.end, interval.label.toUtf8().constData());
    }
    return grid;
}

QZavoTextGridFile::QZavoTextGridFile() : d(new Data) {}

QZavoTextGridFile::QZavoTextGridFile(const QString &path) : d(new Data) { d->load(path); }

QZavoTextGridFile::QZavoTextGridFile(QIODevice *device) : d(new Data) {
    if (device) d->load(QZavo::toFileDescr(device));
}

QZavoTextGridFile::~QZavoTextGridFile() { delete d; }

bool QZavoTextGridFile::isValid() const { return d->valid; }

const QMap<QString, QList<QZavoTextGridFile::Interval>> &QZavoTextGridFile::items() const { return d->items; }

bool QZavoTextGridFile::contains(const QString &name) const { return d->items.contains(name); }

const QList<QZavoTextGridFile::Interval> &QZavoTextGridFile::intervals(const QString &name) const {
    const auto it = d->items.constFind(name);
    return it == d->items.cend() ? d->noIntervals : it.value();
}

bool QZavoTextGridFile::addItem(const QString &name) {
    if (d->items.contains(name)) return false;
    d->items.insert(name, {});
    return true;
}

bool QZavoTextGridFile::removeItem(const QString &name) { return d->items.remove(name) > 0; }

bool QZavoTextGridFile::addInterval(const QString &name, const Interval &interval) {
    const auto it = d->items.find(name);
    if (it == d->items.end()) return false;
    it.value().append(interval);
    return true;
}

bool QZavoTextGridFile::save(const QString &path) const {
    _ZKTGRID *grid = d->exportTextGrid();
    if (!grid) return false;
    const bool ok = ZKTGRID_Write(grid, path.toUtf8().constData(), ZKTGRID_KIND_LONG) == 1;
    ZKTGRID_Destroy(grid);
    return ok;
}
