// Selections, intervals and selection lists.
#include "qtzavocore/qzavoaudioselection.h"
#include "qtzavocore/qzavoaudiosignal.h"

#include <QAtomicInt>

#include <algorithm>
#include <cstdlib>

struct QZavoAudioSelection::Data {
    QAtomicInt ref{1};
    _audio_selection record{};
};

namespace {

QZavoAudioSelection::Data *newSelectionData(const _audio_selection &record) {
    auto *d = new QZavoAudioSelection::Data;
    d->record = record;
    d->record.next = nullptr;
    return d;
}

const int selectionMetaTypes = [] {
    qRegisterMetaType<QZavoAudioSelection>("QZavoAudioSelection");
    qRegisterMetaType<QList<QZavoAudioSelection>>("QList<QZavoAudioSelection>");
    return 0;
}();

}  // namespace

QZavoAudioSelection::QZavoAudioSelection() : d(newSelectionData(AUDIOSELECTION_Null(nullptr))) {}

QZavoAudioSelection::QZavoAudioSelection(const _audio_selection &record) : d(newSelectionData(record)) {}

QZavoAudioSelection::QZavoAudioSelection(const _audio_selection *record)
    : d(newSelectionData(record ? *record : AUDIOSELECTION_Null(nullptr))) {}

QZavoAudioSelection::QZavoAudioSelection(double begin, double end, unsigned long long mask)
    : d(newSelectionData(AUDIOSELECTION_Define(nullptr, mask, begin, end))) {}

QZavoAudioSelection::QZavoAudioSelection(const QZavoAudioInterval &interval, unsigned long long mask)
    : QZavoAudioSelection(interval.begin(), interval.end(), mask) {}

QZavoAudioSelection::QZavoAudioSelection(const QZavoAudioSelection &other) : d(other.d) {
    d->ref.ref();
}

QZavoAudioSelection &QZavoAudioSelection::operator=(const QZavoAudioSelection &other) {
    if (d != other.d) {
        other.d->ref.ref();
        if (!d->ref.deref()) delete d;
        d = other.d;
    }
    return *this;
}

QZavoAudioSelection::~QZavoAudioSelection() {
    if (!d->ref.deref()) delete d;
}

void QZavoAudioSelection::detach() {
    if (d->ref.loadAcquire() <= 1) return;
    Data *copy = newSelectionData(d->record);
    if (!d->ref.deref()) delete d;
    d = copy;
}

QZavoAudioSelection::operator const _audio_selection *() const { return &d->record; }
QZavoAudioSelection::operator QZavoAudioInterval() const { return QZavoAudioInterval(*this); }
QZavoAudioInterval QZavoAudioSelection::toRange() const { return QZavoAudioInterval(*this); }
double QZavoAudioSelection::begin() const { return d->record.begin; }
double QZavoAudioSelection::end() const { return d->record.end; }
double QZavoAudioSelection::duration() const { return d->record.end - d->record.begin; }
double QZavoAudioSelection::center() const { return begin() + duration() / 2.0; }
int QZavoAudioSelection::trackIndex() const { return d->record.trackIndex; }
unsigned long long QZavoAudioSelection::disabledChannelMask() const { return d->record.disabledChannelMask; }

void QZavoAudioSelection::setDisabledChannelMask(unsigned long long mask) {
    detach();
    d->record.disabledChannelMask = mask;
}

void QZavoAudioSelection::setBegin(double t) {
    detach();
    d->record.begin = t;
    if (!(d->record.end > t)) d->record.end = t;
}

void QZavoAudioSelection::setEnd(double t) {
    detach();
    d->record.end = t;
    if (d->record.begin > t) d->record.begin = t;
}

void QZavoAudioSelection::setDuration(double duration) {
    detach();
    d->record.end = d->record.begin + duration;
}

QZavoAudioSelection &QZavoAudioSelection::operator+=(const QZavoAudioSelection &other) {
    const double b = std::min(begin(), other.begin()), e = std::max(end(), other.end());
    detach();
    d->record.begin = b;
    d->record.end = e;
    return *this;
}

bool QZavoAudioSelection::operator==(const QZavoAudioSelection &other) const {
    return begin() == other.begin() && end() == other.end() && disabledChannelMask() == other.disabledChannelMask();
}

bool QZavoAudioSelection::isValid() const {
    return duration() > 0.0;
}

bool QZavoAudioSelection::isValid(const QZavoAudioSignal &signal) const {
    if (!isValid() || !signal.isValid()) return false;
    const double length = signal.duration();
    return !(begin() > length) && !(end() > length);
}

bool QZavoAudioSelection::contains(double t) const {
    return isValid() && begin() <= t && t <= end();
}

// ---------------------------------------------------------------- intervals

QZavoAudioInterval::QZavoAudioInterval() : m_type(Invalid), m_begin(-1.0), m_end(-1.0) {}

QZavoAudioInterval::QZavoAudioInterval(const _audio_interval &record)
    : m_type(Type(record.kind)), m_begin(record.begin), m_end(record.end) {}

QZavoAudioInterval::QZavoAudioInterval(const _audio_selection *record) : QZavoAudioInterval() {
    if (!record) return;
    m_type = Selection;
    m_begin = record->begin;
    m_end = record->end;
}

QZavoAudioInterval::QZavoAudioInterval(double a, double b, Type type)
    : m_type(type), m_begin(b > a ? a : b), m_end(b > a ? b : a) {}

QZavoAudioInterval::QZavoAudioInterval(const QZavoAudioSelection &selection)
    : m_type(Selection), m_begin(selection.begin()), m_end(selection.end()) {}

QZavoAudioInterval::QZavoAudioInterval(const QZavoAudioInterval &other)
    : m_type(other.m_type), m_begin(other.begin()), m_end(other.end()) {}

QZavoAudioInterval &QZavoAudioInterval::operator=(const QZavoAudioInterval &other) {
    const double b = other.begin(), e = other.end();
    m_type = other.m_type;
    m_begin = b;
    m_end = e;
    return *this;
}

QZavoAudioInterval::~QZavoAudioInterval() = default;

bool QZavoAudioInterval::isValid() const {
    if (m_type == Invalid) return false;
    return end() >= begin() && end() >= 0.0;
}

QZavoAudioInterval &QZavoAudioInterval::operator+=(const QZavoAudioInterval &other) {
    const double b = std::min(begin(), other.begin()), e = std::max(end(), other.end());
    m_type = Custom;
    m_begin = b;
    m_end = e;
    return *this;
}

QZavoAudioInterval &QZavoAudioInterval::operator-=(const QZavoAudioInterval &other) {
    double b = std::max(begin(), other.begin()), e = std::min(end(), other.end());
    if (!(b < e)) b = e = -1.0;
    m_type = Custom;
    m_begin = b;
    m_end = e;
    return *this;
}

QZavoAudioInterval::operator QZavoAudioSelection() const { return QZavoAudioSelection(begin(), end(), 0); }

// ---------------------------------------------------------------- lists

QZavoAudioSelectionList::operator _audio_selection *() const {
    if (isEmpty()) return nullptr;
    auto *records = static_cast<_audio_selection *>(std::calloc(size_t(size()), sizeof(_audio_selection)));
    if (!records) return nullptr;
    for (qsizetype i = 0; i < size(); ++i) {
        records[i] = *static_cast<const _audio_selection *>(at(i));
        records[i].next = i + 1 < size() ? &records[i + 1] : nullptr;
    }
    return records;
}
