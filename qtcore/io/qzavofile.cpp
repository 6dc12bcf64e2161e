// QZavoFile (a QIODevice over a kit stream), QZavoAudioFile (a QIODevice over an audio file of
// the signal library) and the one-call conversions.
#include "qtzavocore/qzavofile.h"
#include "qtzavocore/qzavo.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "zavokit/zk_string.h"
#include "zavosignal/audio_wholefile.h"

struct QZavoFile::Private {
    QString fileName;
    _HFile *handle = nullptr;
    QIODevice::OpenMode mode;
    bool ownsHandle = true;
    bool open = false;
};

namespace {

// Qt's open mode of a kit stream mode; 0 for a mode with no Qt form.
QIODevice::OpenMode qtModeOfStream(ZKIOOPENMODE mode) {
    switch (mode) {
    case 2: return QIODevice::ReadOnly;
    case 4: return QIODevice::WriteOnly;
    case 6: return QIODevice::ReadWrite;
    // "w" and "a" streams read and write: a device opened in Truncate or Append alone could do
    // neither.
    case 14: return QIODevice::ReadWrite | QIODevice::Truncate;
    case 22: return QIODevice::ReadWrite | QIODevice::Append;
    default: return QIODevice::NotOpen;
    }
}

void peekFirstChar(_HFile *handle) {
    const int c = ZKIO_ReadChar(handle);
    if (c >= 0) ZKIO_UnReadChar(handle, c);
}

}  // namespace

QZavoFile::QZavoFile() : d(new Private) {}

QZavoFile::QZavoFile(const QString &fileName) : d(new Private) {
    d->fileName = fileName;
}

QZavoFile::QZavoFile(const QString &fileName, const QString &) : QZavoFile(fileName) {}

QZavoFile::QZavoFile(_HFile *handle, bool ownsHandle) : d(new Private) {
    const QIODevice::OpenMode mode = handle ? qtModeOfStream(ZKIO_CurrentOpenMode(handle)) : QIODevice::NotOpen;
    if (mode == QIODevice::NotOpen) return;
    d->handle = handle;
    d->mode = mode;
    d->ownsHandle = ownsHandle;
    d->open = true;
    QIODevice::open(mode);
    if (mode == QIODevice::ReadOnly) peekFirstChar(handle);
}

QZavoFile::~QZavoFile() {
    if (d->open && d->ownsHandle && d->handle) ZKIO_CloseFile(d->handle);
    delete d;
}

bool QZavoFile::isSequential() const {
    return d->handle ? !ZKIO_IsSeekable(d->handle) : QIODevice::isSequential();
}

bool QZavoFile::open(QIODeviceBase::OpenMode mode) {
    return open(mode, QString());
}

bool QZavoFile::open(QIODeviceBase::OpenMode mode, const QString &options) {
    if (!d->ownsHandle) {
        if (mode != d->mode || d->open) return false;
        QIODevice::open(mode);
        d->open = true;
        return true;
    }
    if (d->fileName.isEmpty() || d->handle) return false;
    const bool read = mode & QIODevice::ReadOnly, write = mode & QIODevice::WriteOnly;
    const char *letters = read && write ? "rw" : write ? "w" : (mode & QIODevice::Append) ? "a" : "r";
    QByteArray modeText;
    if (options.isEmpty())
        modeText = letters;
    else if (options.size() >= 3 && (options.at(1) == u'[' || options.at(2) == u'['))
        modeText = options.toUtf8();
    else
        modeText = QByteArray(letters) + '[' + options.toUtf8() + ']';
    if (d->open) return false;
    d->handle = ZKIO_Open(d->fileName.toUtf8().constData(), modeText.constData());
    if (!d->handle) return false;
    d->open = true;
    QIODevice::open(mode);
    if (mode == QIODevice::ReadOnly) peekFirstChar(d->handle);
    return true;
}

void QZavoFile::close() {
    if (!d->open) return;
    if (d->ownsHandle) {
        if (d->handle && !ZKIO_CloseFile(d->handle)) {
            d->handle = nullptr;
            d->open = false;
            return;
        }
        d->handle = nullptr;
    }
    d->open = false;
    QIODevice::close();
}

qint64 QZavoFile::size() const {
    return d->handle ? ZKIO_FileSize(d->handle) : 0;
}

bool QZavoFile::seek(qint64 position) {
    if (!d->handle || !d->open || ZKIO_Seek(d->handle, position, 0) != 1) return false;
    QIODevice::seek(position);
    return true;
}

qint64 QZavoFile::readData(char *data, qint64 maxSize) {
    if (maxSize == 0) return 0;
    if (!d->handle || !d->open) return -1;
    return ZKIO_ReadData(d->handle, data, maxSize);
}

qint64 QZavoFile::writeData(const char *data, qint64 size) {
    if (size == 0) return 0;
    if (!d->handle || !d->open) return -1;
    return ZKIO_WriteData(d->handle, data, size);
}

_HFile *QZavoFile::internalFilePointer() const {
    return d->open ? d->handle : nullptr;
}

QString QZavoFile::metaFilename() const {
    char buffer[512] = {};
    if (!d->handle || !ZKIO_ComposeMetaHFileDescr(d->handle, buffer, sizeof buffer)) return QString();
    return QString::fromUtf8(buffer, qstrnlen(buffer, sizeof buffer));
}

qint64 QZavoFile::copyTo(const QString &fileName, qint64 begin, qint64 length) {
    if (!d->handle) return -1;
    _HFile *output = ZKIO_Open(fileName.toUtf8().constData(), "w");
    if (!output) return -1;
    qint64 result = -1;
    if (length == 0)
        result = -1;
    else if (begin > 0 || length > 0)
        result = ZKIO_CopyHFileChunkToHFile(d->handle, begin, length, output);
    else
        result = ZKIO_CopyHFileToHFileEx(d->handle, output, 0, -1);
    ZKIO_CloseFile(output);
    return result;
}

bool QZavoFile::exists(const QString &fileName) {
    return ZKIO_Exists(fileName.toUtf8().constData()) != 0;
}

QString QZavoFile::composeFileName(const QString &directory, const QString &baseName, const QString &extension) {
    const qsizetype size = (directory.size() + baseName.size() + extension.size()) * 2 + 32;
    QByteArray buffer(size, '\0');
    if (!ZKSTRING_ComposeFileName(directory.toUtf8().constData(), baseName.toUtf8().constData(),
                                  extension.toUtf8().constData(), buffer.data(), int(buffer.size())))
        return QString();
    return QString::fromUtf8(buffer.constData());
}

// ---------------------------------------------------------------- audio files

struct QZavoAudioFile::Private {
    QString fileName;
    QString formatString;
    SampleKind kind = Float;
    _AUDIOFILE *file = nullptr;
    _audio_format format{};
    bool open = false;
    std::vector<float> scratch;
};

namespace {

int bytesPerSample(QZavoAudioFile::SampleKind kind) {
    return kind == QZavoAudioFile::Int16 ? 2 : 4;
}

}  // namespace

QZavoAudioFile::QZavoAudioFile(const QString &fileName, const QString &format, const QZavoAudioFormat &writeFormat)
    : d(new Private) {
    d->fileName = fileName;
    d->formatString = format;
    d->kind = Float;
    d->format = writeFormat;
}

QZavoAudioFile::QZavoAudioFile(QIODevice *device, const QString &format, const QZavoAudioFormat &writeFormat)
    : QZavoAudioFile(QZavo::toFileDescr(device), format, writeFormat) {}

QZavoAudioFile::QZavoAudioFile(const QString &fileName, const QString &format, SampleKind kind) : d(new Private) {
    d->fileName = fileName;
    d->formatString = format;
    d->kind = kind;
    AUDIO_NullFormat(&d->format);
}

QZavoAudioFile::QZavoAudioFile(QIODevice *device, const QString &format, SampleKind kind)
    : QZavoAudioFile(QZavo::toFileDescr(device), format, kind) {}

QZavoAudioFile::QZavoAudioFile(QZavoFile *file, const QString &format, SampleKind kind)
    : QZavoAudioFile(file ? file->metaFilename() : QString(), format, kind) {}

QZavoAudioFile::~QZavoAudioFile() {
    close();
    delete d;
}

bool QZavoAudioFile::isSequential() const {
    return true;
}

bool QZavoAudioFile::open(QIODeviceBase::OpenMode mode) {
    if ((mode != QIODevice::ReadOnly && mode != QIODevice::WriteOnly) || d->fileName.isEmpty() || d->open)
        return false;
    const QByteArray name = d->fileName.toUtf8(), format = d->formatString.toUtf8();
    if (mode == QIODevice::ReadOnly) {
        d->file = AUDIO_LoadFileEx2(name.constData(), format.constData(), nullptr, 0);
    } else {
        _audio_format *record = AUDIO_IsValidFormat(&d->format) ? &d->format : nullptr;
        d->file = AUDIO_CreateFileEx2(name.constData(), format.constData(), record, -1, nullptr, 0);
    }
    if (!d->file) return false;
    if (!AUDIO_GetAudioFileFormat(d->file, &d->format)) {
        AUDIO_CloseFile(d->file);
        d->file = nullptr;
        return false;
    }
    d->open = true;
    QIODevice::open(mode);
    return true;
}

void QZavoAudioFile::close() {
    if (!d->open) return;
    AUDIO_CloseFile(d->file);
    d->file = nullptr;
    d->open = false;
    QIODevice::close();
}

qint64 QZavoAudioFile::size() const {
    if (!d->open) return -1;
    const int64_t frames = AUDIO_Length(d->file);
    return frames < 0 ? -1 : frames * frameSize();
}

int QZavoAudioFile::sampleRate() const {
    return d->open ? int(d->format.sampleRate) : 0;
}

int QZavoAudioFile::numChannels() const {
    return d->open ? int(d->format.numChannels) : 0;
}

qint64 QZavoAudioFile::numSamples() const {
    return d->open ? AUDIO_Length(d->file) : -1;
}

double QZavoAudioFile::duration() const {
    return d->open ? AUDIO_Duration(d->file) : 0.0;
}

int QZavoAudioFile::frameSize() const {
    return int(d->format.numChannels) * bytesPerSample(d->kind);
}

QZavoAudioFormat QZavoAudioFile::format() const {
    return QZavoAudioFormat(&d->format);
}

QZavoAudioFile::SampleKind QZavoAudioFile::sampleKind() const {
    return d->kind;
}

qint64 QZavoAudioFile::writeSamples(const QList<float> &samples) {
    return write(reinterpret_cast<const char *>(samples.constData()), samples.size() * qint64(sizeof(float)));
}

qint64 QZavoAudioFile::readData(char *data, qint64 maxSize) {
    if (maxSize == 0) return 0;
    if (!d->open) return -1;
    const int fs = frameSize();
    if (fs <= 0) return -1;
    const int64_t frames = maxSize / fs;
    if (frames == 0) return 0;
    int64_t got = -1;
    switch (d->kind) {
    case Int16: got = AUDIO_Read16(d->file, reinterpret_cast<int16_t *>(data), frames); break;
    case ScaledFloat: got = AUDIO_ReadFloat(d->file, reinterpret_cast<float *>(data), frames); break;
    case Float: got = AUDIO_ReadIEEEFloat(d->file, reinterpret_cast<float *>(data), frames); break;
    }
    return got < 0 ? -1 : got * fs;
}

qint64 QZavoAudioFile::writeData(const char *data, qint64 size) {
    if (size == 0) return 0;
    if (!d->open) return -1;
    const int fs = frameSize();
    if (fs <= 0) return -1;
    const int64_t frames = size / fs;
    if (frames == 0) return 0;
    int64_t put = -1;
    switch (d->kind) {
    case Int16: put = AUDIO_Write16(d->file, reinterpret_cast<const int16_t *>(data), frames); break;
    case ScaledFloat: put = AUDIO_WriteFloat(d->file, reinterpret_cast<const float *>(data), frames); break;
    case Float: put = AUDIO_WriteIEEEFloat(d->file, reinterpret_cast<const float *>(data), frames); break;
    }
    return put < 0 ? -1 : put * fs;
}

double QZavoAudioFile::duration(const QString &fileName, const QString &format) {
    return AUDIO_GetAudioFileDurationEx(fileName.toUtf8().constData(), format.toUtf8().constData());
}

// ---------------------------------------------------------------- conversion

namespace {

bool convertNames(const QString &source, const QString &sourceFormat, const QString &destination,
                  const QString &destinationFormat, QZavoAudioFormat *outputFormat, double *outputDuration) {
    const QByteArray in = source.toUtf8(), inFormat = sourceFormat.toUtf8(), out = destination.toUtf8(),
                     outFormat = destinationFormat.toUtf8();
    _audio_format format{};
    double seconds = 0.0;
    const bool ok = AUDIO_ConvertEx2(nullptr, source.isEmpty() ? nullptr : in.constData(), inFormat.constData(),
                                     out.constData(), outFormat.constData(), &format, &seconds) == 1;
    if (outputFormat) *outputFormat = QZavoAudioFormat(&format);
    if (outputDuration) *outputDuration = seconds;
    return ok;
}

QString nameOf(QIODevice *device) {
    return QZavo::toFileDescr(device);
}

}  // namespace

#define QZAVO_CONVERT_FORMS(SourceType, sourceName, DestinationType, destinationName)                              \
    bool QZavoAudioFile::convert(SourceType source, const QString &sourceFormat, DestinationType destination,      \
                                 const QString &destinationFormat) {                                               \
        return convertNames(sourceName, sourceFormat, destinationName, destinationFormat, nullptr, nullptr);       \
    }                                                                                                              \
    bool QZavoAudioFile::convert(SourceType source, const QString &sourceFormat, DestinationType destination,      \
                                 const QString &destinationFormat, QZavoAudioFormat &outputFormat) {               \
        return convertNames(sourceName, sourceFormat, destinationName, destinationFormat, &outputFormat, nullptr); \
    }                                                                                                              \
    bool QZavoAudioFile::convert(SourceType source, const QString &sourceFormat, DestinationType destination,      \
                                 const QString &destinationFormat, double &outputDuration) {                       \
        return convertNames(sourceName, sourceFormat, destinationName, destinationFormat, nullptr,                 \
                            &outputDuration);                                                                      \
    }                                                                                                              \
    bool QZavoAudioFile::convert(SourceType source, const QString &sourceFormat, DestinationType destination,      \
                                 const QString &destinationFormat, QZavoAudioFormat &outputFormat,                 \
                                 double &outputDuration) {                                                         \
        return convertNames(sourceName, sourceFormat, destinationName, destinationFormat, &outputFormat,           \
                            &outputDuration);                                                                      \
    }

QZAVO_CONVERT_FORMS(const QString &, source, const QString &, destination)
QZAVO_CONVERT_FORMS(QIODevice *, nameOf(source), const QString &, destination)
QZAVO_CONVERT_FORMS(const QString &, source, QIODevice *, nameOf(destination))
QZAVO_CONVERT_FORMS(QIODevice *, nameOf(source), QIODevice *, nameOf(destination))

#undef QZAVO_CONVERT_FORMS
