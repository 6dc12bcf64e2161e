// QIODevices over the kit's streams (QZavoFile) and over the signal library's audio files
// (QZavoAudioFile), and one-call audio file conversion.
#pragma once

#include "qtzavocore/qzavocore_global.h"
#include "qtzavocore/qzavoaudioformat.h"

#include <QIODevice>
#include <QList>
#include <QString>

#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"

class QZAVOCORE_EXPORT QZavoFile : public QIODevice {
    Q_OBJECT
public:
    QZavoFile();
    explicit QZavoFile(const QString &fileName);
    QZavoFile(const QString &fileName, const QString &other);
    QZavoFile(_HFile *handle, bool ownsHandle);
    ~QZavoFile() override;

    bool isSequential() const override;
    bool open(QIODeviceBase::OpenMode mode) override;
    bool open(QIODeviceBase::OpenMode mode, const QString &options);
    void close() override;
    qint64 size() const override;
    bool seek(qint64 position) override;

    _HFile *internalFilePointer() const;
    operator _HFile *() const { return internalFilePointer(); }
    QString metaFilename() const;
    qint64 copyTo(const QString &fileName, qint64 begin, qint64 length);

    static bool exists(const QString &fileName);
    static QString composeFileName(const QString &directory, const QString &baseName, const QString &extension);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    struct Private;
    Private *d;
};

class QZAVOCORE_EXPORT QZavoAudioFile : public QIODevice {
public:
    enum SampleKind { Int16 = 0, ScaledFloat = 1, Float = 2 };

    QZavoAudioFile(const QString &fileName, const QString &format, const QZavoAudioFormat &writeFormat);
    QZavoAudioFile(QIODevice *device, const QString &format, const QZavoAudioFormat &writeFormat);
    QZavoAudioFile(const QString &fileName, const QString &format, SampleKind kind = Float);
    QZavoAudioFile(QIODevice *device, const QString &format, SampleKind kind = Float);
    QZavoAudioFile(QZavoFile *file, const QString &format, SampleKind kind = Float);
    ~QZavoAudioFile() override;

    bool isSequential() const override;
    bool open(QIODeviceBase::OpenMode mode) override;
    void close() override;
    qint64 size() const override;

    int sampleRate() const;
    int numChannels() const;
    qint64 numSamples() const;
    double duration() const;
    int frameSize() const;
    QZavoAudioFormat format() const;
    SampleKind sampleKind() const;
    qint64 writeSamples(const QList<float> &samples);

    static double duration(const QString &fileName, const QString &format);

    static bool convert(const QString &source, const QString &sourceFormat, const QString &destination,
                        const QString &destinationFormat);
    static bool convert(const QString &source, const QString &sourceFormat, const QString &destination,
                        const QString &destinationFormat, QZavoAudioFormat &outputFormat);
    static bool convert(const QString &source, const QString &sourceFormat, const QString &destination,
                        const QString &destinationFormat, double &outputDuration);
    static bool convert(const QString &source, const QString &sourceFormat, const QString &destination,
                        const QString &destinationFormat, QZavoAudioFormat &outputFormat, double &outputDuration);
    static bool convert(QIODevice *source, const QString &sourceFormat, const QString &destination,
                        const QString &destinationFormat);
    static bool convert(QIODevice *source, const QString &sourceFormat, const QString &destination,
                        const QString &destinationFormat, QZavoAudioFormat &outputFormat);
    static bool convert(QIODevice *source, const QString &sourceFormat, const QString &destination,
                        const QString &destinationFormat, double &outputDuration);
    static bool convert(QIODevice *source, const QString &sourceFormat, const QString &destination,
                        const QString &destinationFormat, QZavoAudioFormat &outputFormat, double &outputDuration);
    static bool convert(const QString &source, const QString &sourceFormat, QIODevice *destination,
                        const QString &destinationFormat);
    static bool convert(const QString &source, const QString &sourceFormat, QIODevice *destination,
                        const QString &destinationFormat, QZavoAudioFormat &outputFormat);
    static bool convert(const QString &source, const QString &sourceFormat, QIODevice *destination,
                        const QString &destinationFormat, double &outputDuration);
    static bool convert(const QString &source, const QString &sourceFormat, QIODevice *destination,
                        const QString &destinationFormat, QZavoAudioFormat &outputFormat, double &outputDuration);
    static bool convert(QIODevice *source, const QString &sourceFormat, QIODevice *destination,
                        const QString &destinationFormat);
    static bool convert(QIODevice *source, const QString &sourceFormat, QIODevice *destination,
                        const QString &destinationFormat, QZavoAudioFormat &outputFormat);
    static bool convert(QIODevice *source, const QString &sourceFormat, QIODevice *destination,
                        const QString &destinationFormat, double &outputDuration);
    static bool convert(QIODevice *source, const QString &sourceFormat, QIODevice *destination,
                        const QString &destinationFormat, QZavoAudioFormat &outputFormat, double &outputDuration);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    struct Private;
    Private *d;
};
