// The signal value: guarded reads and writes forwarded to the signal library, list conversions,
// analysis, saving.
#include "qtzavocore/qzavoaudiosignal.h"
#include "qtzavocore/qzavo.h"

#include <QAtomicInt>
#include <QIODevice>

#include <cmath>
#include <limits>

#include "zavosignal/audio_effect.h"
#include "zavosignal/audio_signaledit.h"
#include "zavosignal/audio_signalio.h"
#include "zavosignal/audio_signaltools.h"

struct QZavoAudioSignal::Data {
    QAtomicInt ref{1};
    _AUDIOSIGNAL *handle;
    QZavoAudioFormat format;

    explicit Data(_AUDIOSIGNAL *signal)
        : handle(signal), format(signal ? AUDIOSIGNAL_GetFormatRef(signal) : static_cast<const _audio_format *>(nullptr)) {}
    ~Data() {
        if (handle) AUDIOSIGNAL_Destroy(handle);
    }
};

namespace {

QZavoAudioSignal::Data *dataOf(_AUDIOSIGNAL *signal) {
    return new QZavoAudioSignal::Data(signal);
}

}  // namespace

QZavoAudioSignal::QZavoAudioSignal() : d(dataOf(nullptr)) {}

QZavoAudioSignal::QZavoAudioSignal(const QZavoAudioFormat &format) : d(nullptr) {
    const _audio_format record = format;
    _AUDIOSIGNAL *signal = AUDIOSIGNAL_SupportFormat(&record) ? AUDIOSIGNAL_NewEx(record) : nullptr;
    d = dataOf(signal);
}

QZavoAudioSignal::QZavoAudioSignal(_AUDIOSIGNAL *signal) : d(dataOf(signal)) {}

QZavoAudioSignal::QZavoAudioSignal(const QString &fileName, const QString &format) : d(nullptr) {
    const QByteArray name = fileName.toUtf8(), text = format.toUtf8();
    d = dataOf(AUDIOSIGNAL_OpenEx(name.constData(), text.constData(), 0, nullptr, nullptr, nullptr));
}

QZavoAudioSignal::QZavoAudioSignal(QIODevice *device, const QString &format)
    : QZavoAudioSignal(QZavo::toFileDescr(device), format) {}

QZavoAudioSignal::QZavoAudioSignal(const QZavoAudioSignal &other) : d(other.d) {
    d->ref.ref();
}

QZavoAudioSignal &QZavoAudioSignal::operator=(const QZavoAudioSignal &other) {
    if (d != other.d) {
        other.d->ref.ref();
        if (!d->ref.deref()) delete d;
        d = other.d;
    }
    return *this;
}

QZavoAudioSignal::~QZavoAudioSignal() {
    if (!d->ref.deref()) delete d;
}

bool QZavoAudioSignal::operator==(const void *handle) const { return d->handle == handle; }
QZavoAudioSignal::operator _AUDIOSIGNAL *() const { return d->handle; }

QZavoAudioSignal QZavoAudioSignal::duplicate() const {
    return QZavoAudioSignal(d->handle ? AUDIOSIGNAL_DuplicateEx(d->handle, 0x1A0000) : nullptr);
}

bool QZavoAudioSignal::isValid() const { return d->handle != nullptr; }
int QZavoAudioSignal::sampleRate() const { return d->handle ? AUDIOSIGNAL_SampleRate(d->handle) : 0; }
int QZavoAudioSignal::numChannels() const { return d->handle ? AUDIOSIGNAL_NumChannels(d->handle) : 0; }
int QZavoAudioSignal::bitsPerSample() const { return d->handle ? AUDIOSIGNAL_BitsPerSample(d->handle) : 0; }
long long QZavoAudioSignal::numSamples() const { return d->handle ? AUDIOSIGNAL_NumFrames(d->handle) : 0; }
double QZavoAudioSignal::duration() const { return d->handle ? AUDIOSIGNAL_Length(d->handle) : 0.0; }

long long QZavoAudioSignal::toSamples(double seconds) const {
    return d->handle ? AUDIO_Time2Sample(AUDIOSIGNAL_GetFormatRef(d->handle), seconds) : -1;
}

double QZavoAudioSignal::toSeconds(long long frames) const {
    return d->handle ? AUDIO_Sample2Time(AUDIOSIGNAL_GetFormatRef(d->handle), frames) : -1.0;
}

const QZavoAudioFormat &QZavoAudioSignal::audioFormat() const { return d->format; }
bool QZavoAudioSignal::isMono() const { return numChannels() == 1; }
bool QZavoAudioSignal::isStereo() const { return numChannels() == 2; }
bool QZavoAudioSignal::isEmpty() const { return numSamples() <= 0; }

bool QZavoAudioSignal::channelIsActive(int channel) const {
    return d->handle && AUDIOSIGNAL_ChannelIsActive(d->handle, channel);
}

int QZavoAudioSignal::numActiveChannels() const {
    return d->handle ? AUDIOSIGNAL_NumActiveChannels(d->handle) : 0;
}

bool QZavoAudioSignal::beatsNeedUpdate() const { return d->handle && AUDIOSIGNAL_BeatsNeedUpdate(d->handle); }

// ---------------------------------------------------------------- reads

float QZavoAudioSignal::getSample(int channel, long long position) const {
    if (!d->handle || channel < 0 || channel >= numChannels() || position < 0 || position >= numSamples())
        return 0.0f;
    return float(AUDIOSIGNAL_GetSampleEx(d->handle, channel, position, true));
}

namespace {

// The common refusals of the buffer reads (the step, buffer and channel tests come first).
bool refuseRange(const QZavoAudioSignal &s, long long begin, long long count) {
    return !s.isValid() || count == 0 || s.numSamples() < begin || begin < -count;
}

}  // namespace

long long QZavoAudioSignal::getSamples(float *buffer, long long begin, long long count, int step) const {
    if (step == 0 || !buffer || refuseRange(*this, begin, count) || count < 0) return 0;
    if (step == 1) return AUDIOSIGNAL_GetSamplesEx(d->handle, begin, buffer, count, true);
    return AUDIOSIGNAL_GetSamplesWithStepEx(d->handle, begin, buffer, count, step, true);
}

long long QZavoAudioSignal::getSamples16(short *buffer, long long begin, long long count) const {
    if (!buffer || refuseRange(*this, begin, count) || count < 0) return 0;
    return AUDIOSIGNAL_GetSamples16Ex(d->handle, begin, buffer, count, true);
}

long long QZavoAudioSignal::getActiveSamples(float *buffer, long long begin, long long count) const {
    if (!buffer || refuseRange(*this, begin, count) || count < 0) return 0;
    return AUDIOSIGNAL_GetActiveSamplesEx(d->handle, begin, buffer, count, true);
}

long long QZavoAudioSignal::getActiveSamples16(short *buffer, long long begin, long long count) const {
    if (!buffer || refuseRange(*this, begin, count) || count < 0) return 0;
    return AUDIOSIGNAL_GetActiveSamples16Ex(d->handle, begin, buffer, count, true);
}

long long QZavoAudioSignal::getChannelSamples(float *buffer, int channel, long long begin, long long count) const {
    if (!buffer || channel < 0 || !isValid() || count <= 0 || channel >= numChannels() || numSamples() < begin ||
        begin < -count)
        return 0;
    return AUDIOSIGNAL_GetChannelSamplesEx(d->handle, channel, begin, buffer, count, true);
}

long long QZavoAudioSignal::getChannelSamples(short *buffer, int channel, long long begin, long long count) const {
    if (!buffer || channel < 0 || !isValid() || count <= 0 || channel >= numChannels() || numSamples() < begin ||
        begin < -count)
        return 0;
    return AUDIOSIGNAL_GetChannelSamples16Ex(d->handle, channel, begin, buffer, count, true);
}

namespace {

// Steps of the list reads: a list of zeros sized for count frames of `width` samples, filled by
// `read` and cut to the frames it answered.
template <typename T, typename Read>
QList<T> readList(const QZavoAudioSignal &s, long long begin, long long count, int width, Read read) {
    if (!s.isValid() || count <= 0 || width <= 0 || s.numSamples() < begin || begin < -count) return {};
    QList<T> list(qsizetype(count) * width, T(0));
    const long long frames = read(list.data());
    list.resize(qsizetype(std::max(0LL, std::min(frames, count))) * width);
    return list;
}

}  // namespace

QList<float> QZavoAudioSignal::samples(long long begin, long long count) const {
    return readList<float>(*this, begin, count, numChannels(),
                           [&](float *p) { return getSamples(p, begin, count, 1); });
}

QList<short> QZavoAudioSignal::samples16(long long begin, long long count) const {
    return readList<short>(*this, begin, count, numChannels(), [&](short *p) { return getSamples16(p, begin, count); });
}

QList<float> QZavoAudioSignal::activeSamples(long long begin, long long count) const {
    return readList<float>(*this, begin, count, numActiveChannels(),
                           [&](float *p) { return getActiveSamples(p, begin, count); });
}

QList<short> QZavoAudioSignal::activeSamples16(long long begin, long long count) const {
    return readList<short>(*this, begin, count, numActiveChannels(),
                           [&](short *p) { return getActiveSamples16(p, begin, count); });
}

QList<float> QZavoAudioSignal::channelSamples(int channel, long long begin, long long count) const {
    return readList<float>(*this, begin, count, 1,
                           [&](float *p) { return getChannelSamples(p, channel, begin, count); });
}

QList<short> QZavoAudioSignal::channelSamples16(int channel, long long begin, long long count) const {
    return readList<short>(*this, begin, count, 1,
                           [&](short *p) { return getChannelSamples(p, channel, begin, count); });
}

// ---------------------------------------------------------------- writes

bool QZavoAudioSignal::appendSamples(float *buffer, long long frames) {
    if (!isValid()) return false;
    if (!buffer || frames <= 0) return true;
    return AUDIOSIGNAL_AppendSamples(d->handle, buffer, frames) > 0;
}

bool QZavoAudioSignal::appendSamples(short *buffer, long long frames) {
    if (!isValid()) return false;
    if (!buffer || frames <= 0) return true;
    return AUDIOSIGNAL_AppendSamples16(d->handle, reinterpret_cast<int16_t *>(buffer), frames) > 0;
}

bool QZavoAudioSignal::insertSamples(float *buffer, long long position, long long frames) {
    if (!isValid()) return false;
    if (!buffer || frames <= 0) return true;
    return AUDIOSIGNAL_InsertSamples(d->handle, buffer, position, frames) > 0;
}

bool QZavoAudioSignal::insertSamples(short *buffer, long long position, long long frames) {
    if (!isValid()) return false;
    if (!buffer || frames <= 0) return true;
    return AUDIOSIGNAL_InsertSamples16(d->handle, reinterpret_cast<int16_t *>(buffer), position, frames) > 0;
}

bool QZavoAudioSignal::appendSamples(QList<float> list) {
    const int channels = numChannels();
    return appendSamples(list.data(), channels > 0 ? list.size() / channels : 0);
}

bool QZavoAudioSignal::appendSamples(QList<short> list) {
    const int channels = numChannels();
    return appendSamples(list.data(), channels > 0 ? list.size() / channels : 0);
}

bool QZavoAudioSignal::insertSamples(QList<float> list, long long position) {
    const int channels = numChannels();
    return insertSamples(list.data(), position, channels > 0 ? list.size() / channels : 0);
}

bool QZavoAudioSignal::insertSamples(QList<short> list, long long position) {
    const int channels = numChannels();
    return insertSamples(list.data(), position, channels > 0 ? list.size() / channels : 0);
}

// ---------------------------------------------------------------- analysis and saving

double QZavoAudioSignal::rms(int channel) const {
    return d->handle ? AUDIOSIGNAL_GetChannelTotalRMS(d->handle, channel, 0, numSamples(), true) : 0.0;
}

double QZavoAudioSignal::rms(const QString &transform, int channel) const {
    if (!d->handle) return -std::numeric_limits<double>::infinity();
    return AUDIOSIGNAL_EvalTransformRMS(d->handle, transform.toUtf8().constData(), channel);
}

double QZavoAudioSignal::detectBpm(bool force) const {
    return d->handle ? AUDIOSIGNAL_DetectBPMEx(d->handle, force ? 1 : 0) : 0.0;
}

bool QZavoAudioSignal::updateBeats(bool force) {
    return d->handle && AUDIOSIGNAL_UpdateBeats(d->handle, force ? 1 : 0) == 1;
}

bool QZavoAudioSignal::normalize(double level) {
    return d->handle && AUDIOSIGNAL_NormalizeInPlace(d->handle, level) != 0;
}

bool QZavoAudioSignal::supportsEffect(const QString &effect, const QZavoAudioFormat &format) {
    const QByteArray text = effect.toUtf8();
    const _audio_format *record = format.isValid() ? static_cast<const _audio_format *>(format) : nullptr;
    return AUDIO_SupportEffectFilters(record, "%s", text.constData()) != 0;
}

bool QZavoAudioSignal::save(const QString &fileName, const QString &format) {
    if (!d->handle) return false;
    return AUDIOSIGNAL_SaveEx(d->handle, fileName.toUtf8().constData(), format.toUtf8().constData(), 0, nullptr) == 1;
}

bool QZavoAudioSignal::saveAs(const QString &fileName, const QString &format) const {
    if (!d->handle) return false;
    return AUDIOSIGNAL_SaveEx(d->handle, fileName.toUtf8().constData(), format.toUtf8().constData(),
                              AUDIOSIGNAL_SAVE_KEEPFORMAT, nullptr) == 1;
}

bool QZavoAudioSignal::save(QIODevice *device, const QString &format) {
    if (!d->handle) return false;
    return AUDIOSIGNAL_SaveEx(d->handle, QZavo::toFileDescr(device).toUtf8().constData(), format.toUtf8().constData(),
                              AUDIOSIGNAL_SAVE_INPLACE, nullptr) == 1;
}
