// Slices of one channel assembled from pieces of a signal, and the iterator that walks a list of
// intervals window by window.
#include "qtzavocore/qzavoaudiosignal.h"

#include <QAtomicInt>

#include <algorithm>

using Interval = QZavoAudioSignal::Interval;
using IntervalList = QZavoAudioSignal::IntervalList;

struct QZavoAudioSignal::Slice::Data {
    QAtomicInt ref{1};
    QZavoAudioSignal signal;
    int channel = 0;
    long long leadingZeros = 0;
    long long trailingZeros = 0;
    IntervalList intervals;
    long long size = 0;
    long long beginSample = 0;
    long long endSample = 0;
};

namespace {

using SliceData = QZavoAudioSignal::Slice::Data;

void fillSliceBounds(SliceData *d) {
    long long sum = 0;
    for (const Interval &i : d->intervals) sum += i.second;
    d->size = d->leadingZeros + d->trailingZeros + sum;
    if (d->intervals.isEmpty()) {
        d->beginSample = d->endSample = -1;
    } else {
        d->beginSample = d->intervals.first().first - d->leadingZeros;
        d->endSample = d->intervals.last().first + d->intervals.last().second + d->trailingZeros;
    }
}

}  // namespace

QZavoAudioSignal::Slice::Slice() : d(new Data) {
    d->intervals.append({0, 0});
}

QZavoAudioSignal::Slice::Slice(const QZavoAudioSignal &signal, const IntervalList &intervals, int channel,
                               long long leadingZeros, long long trailingZeros)
    : d(new Data) {
    d->signal = signal;
    d->channel = channel;
    d->leadingZeros = leadingZeros;
    d->trailingZeros = trailingZeros;
    d->intervals = intervals;
    fillSliceBounds(d);
}

QZavoAudioSignal::Slice::Slice(const QZavoAudioSignal &signal, long long begin, long long length, int channel,
                               long long lowest, long long highest)
    : d(new Data) {
    d->signal = signal;
    const int channels = signal.numChannels();
    d->channel = channels >= 2 ? std::clamp(channel, 0, channels - 1) : 0;
    length = std::max(0LL, length);
    d->leadingZeros = std::clamp(std::max(lowest, 0LL) - begin, 0LL, length);
    d->trailingZeros = std::clamp(begin + length - std::min(highest, signal.numSamples()), 0LL, length);
    d->intervals.append(
        {begin + d->leadingZeros, std::max(0LL, length - d->leadingZeros - d->trailingZeros)});
    d->size = length;
    d->beginSample = begin;
    d->endSample = begin + length;
}

QZavoAudioSignal::Slice::Slice(const QZavoAudioSignal &signal, long long begin, long long length, int channel)
    : Slice(signal, begin, length, channel, 0, signal.numSamples()) {}

QZavoAudioSignal::Slice::Slice(const Slice &other) : d(other.d) {
    d->ref.ref();
}

QZavoAudioSignal::Slice &QZavoAudioSignal::Slice::operator=(const Slice &other) {
    if (d != other.d) {
        other.d->ref.ref();
        if (!d->ref.deref()) delete d;
        d = other.d;
    }
    return *this;
}

QZavoAudioSignal::Slice::~Slice() {
    if (!d->ref.deref()) delete d;
}

bool QZavoAudioSignal::Slice::isValid() const { return d->signal.isValid(); }
long long QZavoAudioSignal::Slice::size() const { return d->size; }
int QZavoAudioSignal::Slice::channel() const { return d->channel; }
long long QZavoAudioSignal::Slice::beginSample() const { return d->beginSample; }
long long QZavoAudioSignal::Slice::endSample() const { return d->endSample; }
QZavoAudioSignal QZavoAudioSignal::Slice::signal() const { return d->signal; }
long long QZavoAudioSignal::Slice::leadingZeros() const { return d->leadingZeros; }
long long QZavoAudioSignal::Slice::trailingZeros() const { return d->trailingZeros; }
IntervalList QZavoAudioSignal::Slice::intervals() const { return d->intervals; }

bool QZavoAudioSignal::Slice::operator==(const Slice &other) const {
    return static_cast<_AUDIOSIGNAL *>(d->signal) == static_cast<_AUDIOSIGNAL *>(other.d->signal) &&
           d->beginSample == other.d->beginSample;
}

namespace {

template <typename T> QList<T> sliceSamples(const SliceData *d) {
    if (d->size <= 0) return {};
    QList<T> list(qsizetype(d->size), T(0));
    long long offset = d->leadingZeros;
    for (const Interval &i : d->intervals) {
        const long long room = d->size - offset;
        if (room <= 0) break;
        const long long n = std::min(i.second, room);
        if (n > 0) offset += std::max(0LL, d->signal.getChannelSamples(list.data() + offset, d->channel, i.first, n));
    }
    return list;
}

}  // namespace

QZavoAudioSignal::Slice::operator QList<float>() const { return sliceSamples<float>(d); }
QZavoAudioSignal::Slice::operator QList<short>() const { return sliceSamples<short>(d); }

QZavoAudioSignal::Slice::operator QString() const {
    QString text = QStringLiteral("Slice: %1").arg(d->leadingZeros);
    for (const Interval &i : d->intervals) text += QStringLiteral(", [%1,%2]").arg(i.first).arg(i.second);
    return text + QStringLiteral(", %1").arg(d->trailingZeros);
}

QDebug operator<<(QDebug debug, const QZavoAudioSignal::Slice &slice) {
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << QString(slice);
    return debug;
}

// ---------------------------------------------------------------- iterator

struct QZavoAudioSignal::SliceIterator::Data {
    QAtomicInt ref{1};
    QZavoAudioSignal signal;
    IntervalList intervals;
    int channel = -1;
    long long size = 0;
    long long hop = 0;
    long long start = 0;
    long long limit = -1;
    long long position = 0;
    Slice slice;
};

namespace {

using IteratorData = QZavoAudioSignal::SliceIterator::Data;

// An iterator whose windows cannot advance (size or hop below 1) has no positions: it stands at
// its end, so a walk over it ends at once.
bool atEnd(const IteratorData *d, long long position) {
    return d->size < 1 || d->hop < 1 || position > d->limit - d->size;
}

QZavoAudioSignal::Slice sliceAt(const IteratorData *d) {
    const long long p = d->position;
    if (p < d->start || atEnd(d, p)) return QZavoAudioSignal::Slice();
    const long long leading = p < 0 ? -p : 0;
    if (leading >= d->size) return QZavoAudioSignal::Slice(d->signal, IntervalList(), d->channel, d->size, 0);
    long long walk = std::max(p, 0LL);
    qsizetype index = 0;
    while (index < d->intervals.size() && walk >= d->intervals[index].second) {
        walk -= std::max(0LL, d->intervals[index].second);
        ++index;
    }
    IntervalList pieces;
    long long collected = leading, trailing = 0, offset = walk;
    while (collected < d->size) {
        if (index >= d->intervals.size()) {
            trailing = d->size - collected;
            break;
        }
        const Interval &i = d->intervals[index];
        const long long n = std::min(d->size - collected, i.second - offset);
        if (n > 0) {
            pieces.append({i.first + offset, n});
            collected += n;
            offset += n;
        }
        if (n <= 0 || offset >= i.second) {
            ++index;
            offset = 0;
        }
    }
    return QZavoAudioSignal::Slice(d->signal, pieces, d->channel, leading, trailing);
}

}  // namespace

QZavoAudioSignal::SliceIterator::SliceIterator() : d(new Data) {}

QZavoAudioSignal::SliceIterator::SliceIterator(const QZavoAudioSignal &signal, const IntervalList &intervals,
                                               int channel, long long size, long long hop, long long start,
                                               long long tail)
    : d(new Data) {
    d->signal = signal;
    d->intervals = intervals;
    d->channel = channel;
    d->size = size;
    d->hop = hop;
    d->start = start;
    long long sum = 0;
    for (const Interval &i : intervals) sum += std::max(0LL, i.second);
    d->limit = sum + tail;
    d->position = start;
    d->slice = sliceAt(d);
}

QZavoAudioSignal::SliceIterator QZavoAudioSignal::SliceIterator::begin(const QZavoAudioSignal &signal,
                                                                       const IntervalList &intervals, int channel,
                                                                       long long size, long long hop,
                                                                       long long start, long long tail) {
    return SliceIterator(signal, intervals, channel, size, hop, start, tail);
}

QZavoAudioSignal::SliceIterator QZavoAudioSignal::SliceIterator::end(const QZavoAudioSignal &signal,
                                                                     const IntervalList &intervals, int channel,
                                                                     long long size, long long hop,
                                                                     long long start, long long tail) {
    SliceIterator it(signal, intervals, channel, size, hop, start, tail);
    it.d->position = it.d->limit + hop - size;
    return it;
}

QZavoAudioSignal::SliceIterator::SliceIterator(const SliceIterator &other) : d(other.d) {
    d->ref.ref();
}

QZavoAudioSignal::SliceIterator &QZavoAudioSignal::SliceIterator::operator=(const SliceIterator &other) {
    if (d != other.d) {
        other.d->ref.ref();
        if (!d->ref.deref()) delete d;
        d = other.d;
    }
    return *this;
}

QZavoAudioSignal::SliceIterator::~SliceIterator() {
    if (!d->ref.deref()) delete d;
}

void QZavoAudioSignal::SliceIterator::detach() {
    if (d->ref.loadAcquire() <= 1) return;
    Data *copy = new Data;
    copy->signal = d->signal;
    copy->intervals = d->intervals;
    copy->channel = d->channel;
    copy->size = d->size;
    copy->hop = d->hop;
    copy->start = d->start;
    copy->limit = d->limit;
    copy->position = d->position;
    copy->slice = d->slice;
    if (!d->ref.deref()) delete d;
    d = copy;
}

void QZavoAudioSignal::SliceIterator::move(long hops) {
    detach();
    d->position += static_cast<long long>(hops) * d->hop;
    d->slice = sliceAt(d);
}

const QZavoAudioSignal::Slice &QZavoAudioSignal::SliceIterator::operator*() const { return d->slice; }

QZavoAudioSignal::Slice &QZavoAudioSignal::SliceIterator::operator*() {
    detach();
    return d->slice;
}

QZavoAudioSignal::Slice *QZavoAudioSignal::SliceIterator::operator->() {
    detach();
    return &d->slice;
}

QZavoAudioSignal::SliceIterator &QZavoAudioSignal::SliceIterator::operator++() {
    move(1);
    return *this;
}

QZavoAudioSignal::SliceIterator &QZavoAudioSignal::SliceIterator::operator--() {
    move(-1);
    return *this;
}

QZavoAudioSignal::SliceIterator QZavoAudioSignal::SliceIterator::operator++(int) {
    SliceIterator old(*this);
    move(1);
    return old;
}

QZavoAudioSignal::SliceIterator QZavoAudioSignal::SliceIterator::operator--(int) {
    SliceIterator old(*this);
    move(-1);
    return old;
}

QZavoAudioSignal::SliceIterator &QZavoAudioSignal::SliceIterator::operator+=(long n) {
    move(n);
    return *this;
}

QZavoAudioSignal::SliceIterator &QZavoAudioSignal::SliceIterator::operator-=(long n) {
    move(-n);
    return *this;
}

QZavoAudioSignal::SliceIterator QZavoAudioSignal::SliceIterator::operator+(long n) const {
    SliceIterator copy(*this);
    copy.move(n);
    return copy;
}

QZavoAudioSignal::SliceIterator QZavoAudioSignal::SliceIterator::operator-(long n) const {
    SliceIterator copy(*this);
    copy.move(-n);
    return copy;
}

long QZavoAudioSignal::SliceIterator::operator-(const SliceIterator &other) {
    detach();
    if (d->hop == 0) return 0;
    return long((d->position - other.d->position) / d->hop);
}

bool QZavoAudioSignal::SliceIterator::operator==(const SliceIterator &other) const {
    const Data *a = d, *b = other.d;
    if (static_cast<_AUDIOSIGNAL *>(a->signal) != static_cast<_AUDIOSIGNAL *>(b->signal) || a->size != b->size ||
        a->hop != b->hop || a->start != b->start || a->limit != b->limit)
        return false;
    return a->position == b->position || (atEnd(a, a->position) && atEnd(b, b->position));
}

long long QZavoAudioSignal::SliceIterator::position() const { return d->position; }

bool QZavoAudioSignal::SliceIterator::selfTest(bool) {
    const QZavoAudioSignal signal;
    const IntervalList intervals = {{100, 100}, {400, 100}, {600, 50}};
    const QStringList expected = {QStringLiteral("Slice: 0, [150,50], [400,50], 0"),
                                  QStringLiteral("Slice: 0, [400,100], 0"),
                                  QStringLiteral("Slice: 0, [450,50], [600,50], 0"),
                                  QStringLiteral("Slice: 0, [600,50], 50")};
    SliceIterator it = begin(signal, intervals, 0, 100, 50, -50, 50) + 4 - 2;
    bool ok = true;
    for (const QString &text : expected) ok = QString(*(it++)) == text && ok;
    return ok && it == end(signal, intervals, 0, 100, 50, -50, 50);
}

std::pair<QZavoAudioSignal::SliceIterator, QZavoAudioSignal::SliceIterator> QZavoAudioSignal::selectionsIterator(
    const QZavoAudioSelectionList &selections, int channel, long long size, long long hop, long long start,
    long long tail) const {
    if (selections.isEmpty()) return {SliceIterator(), SliceIterator()};
    IntervalList intervals;
    const double length = duration();
    for (const QZavoAudioSelection &s : selections) {
        const long long b = toSamples(std::max(s.begin(), 0.0));
        const long long e = toSamples(std::min(length, s.end()));
        intervals.append({b, e - b});
    }
    return {SliceIterator::begin(*this, intervals, channel, size, hop, start, tail),
            SliceIterator::end(*this, intervals, channel, size, hop, start, tail)};
}
