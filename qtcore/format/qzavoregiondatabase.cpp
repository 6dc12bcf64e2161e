#include "qtzavocore/qzavoregiondatabase.h"

#include "zavosignal/audio_regionfilter.h"

#include <cstring>

namespace {

constexpr int kMaxRegionFilters = 32;
constexpr uint32_t kRegionImport = 1u << 0;
constexpr uint32_t kRegionExport = 1u << 3;

int listRegionFilters(_AUDIOREGIONFILTER **out) {
    const int count = AUDIO_GetExternalRegionFilters(out, kMaxRegionFilters);
    return count < 0 ? 0 : (count > kMaxRegionFilters ? kMaxRegionFilters : count);
}

}  // namespace

QStringList QZavoRegionDatabase::importFormatFilters() {
    _AUDIOREGIONFILTER *list[kMaxRegionFilters] = {};
    QStringList out;
    const int count = listRegionFilters(list);
    for (int i = 0; i < count; ++i)
        if (list[i] && (list[i]->flags & kRegionImport) && list[i]->dialogFilter)
            out.append(QString::fromUtf8(list[i]->dialogFilter));
    return out;
}

QStringList QZavoRegionDatabase::formatFilters(unsigned int mask) {
    _AUDIOREGIONFILTER *list[kMaxRegionFilters] = {};
    QStringList out;
    const int count = listRegionFilters(list);
    for (int i = 0; i < count; ++i) {
        const _AUDIOREGIONFILTER *f = list[i];
        if (f && (f->writeSelection & mask) == mask && (f->flags & kRegionExport) && f->dialogFilter)
            out.append(QString::fromUtf8(f->dialogFilter));
    }
    return out;
}

QString QZavoRegionDatabase::tagForFilter(const QString &fileDialogFilter) {
    _AUDIOREGIONFILTER *list[kMaxRegionFilters] = {};
    const int count = listRegionFilters(list);
    for (int i = 0; i < count; ++i) {
        const _AUDIOREGIONFILTER *f = list[i];
        if (f && f->dialogFilter && QString::fromUtf8(f->dialogFilter) == fileDialogFilter)
            return QString::fromUtf8(f->name, int(strnlen(f->name, sizeof f->name)));
    }
    return QString();
}
