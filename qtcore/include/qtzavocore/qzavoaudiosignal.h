// The Qt value handle on a signal of the signal library, its slices and slice iterators, and the
// pipe through which recordings write into it.
#pragma once

#include "qtzavocore/qzavocore_global.h"
#include "qtzavocore/qzavoaudioformat.h"
#include "qtzavocore/qzavoaudioselection.h"

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <QString>
#include <QThread>

#include <utility>

#include "zavosignal/audio_coder.h"
#include "zavosignal/audio_pipe.h"
#include "zavosignal/audio_signal.h"

class QIODevice;

class QZAVOCORE_EXPORT QZavoAudioSignal {
public:
    struct Data;
    class Slice;
    class SliceIterator;
    class Decoder;
    class Pipe;
    using Interval = std::pair<long long, long long>;
    using IntervalList = QList<Interval>;

    QZavoAudioSignal();
    explicit QZavoAudioSignal(const QZavoAudioFormat &format);
    QZavoAudioSignal(_AUDIOSIGNAL *signal);
    QZavoAudioSignal(const QString &fileName, const QString &format = QString());
    QZavoAudioSignal(QIODevice *device, const QString &format = QString());
    QZavoAudioSignal(const QZavoAudioSignal &other);
    QZavoAudioSignal &operator=(const QZavoAudioSignal &other);
    ~QZavoAudioSignal();

    bool operator==(const QZavoAudioSignal &other) const { return d == other.d; }
    bool operator!=(const QZavoAudioSignal &other) const { return d != other.d; }
    bool operator==(const void *handle) const;
    operator _AUDIOSIGNAL *() const;
    QZavoAudioSignal duplicate() const;

    bool isValid() const;
    int sampleRate() const;
    int numChannels() const;
    int bitsPerSample() const;
    long long numSamples() const;
    double duration() const;
    long long toSamples(double seconds) const;
    double toSeconds(long long frames) const;
    const QZavoAudioFormat &audioFormat() const;
    bool isMono() const;
    bool isStereo() const;
    bool isEmpty() const;
    bool channelIsActive(int channel) const;
    int numActiveChannels() const;
    bool beatsNeedUpdate() const;

    float getSample(int channel, long long position) const;
    long long getSamples(float *buffer, long long begin, long long count, int step = 1) const;
    long long getSamples16(short *buffer, long long begin, long long count) const;
    long long getActiveSamples(float *buffer, long long begin, long long count) const;
    long long getActiveSamples16(short *buffer, long long begin, long long count) const;
    long long getChannelSamples(float *buffer, int channel, long long begin, long long count) const;
    long long getChannelSamples(short *buffer, int channel, long long begin, long long count) const;

    QList<float> samples(long long begin, long long count) const;
    QList<short> samples16(long long begin, long long count) const;
    QList<float> activeSamples(long long begin, long long count) const;
    QList<short> activeSamples16(long long begin, long long count) const;
    QList<float> channelSamples(int channel, long long begin, long long count) const;
    QList<short> channelSamples16(int channel, long long begin, long long count) const;

    bool appendSamples(float *buffer, long long frames);
    bool appendSamples(short *buffer, long long frames);
    bool insertSamples(float *buffer, long long position, long long frames);
    bool insertSamples(short *buffer, long long position, long long frames);
    bool appendSamples(QList<float> samples);
    bool appendSamples(QList<short> samples);
    bool insertSamples(QList<float> samples, long long position);
    bool insertSamples(QList<short> samples, long long position);

    double rms(int channel) const;
    double rms(const QString &transform, int channel) const;
    double detectBpm(bool force) const;
    bool updateBeats(bool force);
    bool normalize(double level);
    static bool supportsEffect(const QString &effect, const QZavoAudioFormat &format = QZavoAudioFormat());

    bool save(const QString &fileName, const QString &format);
    bool saveAs(const QString &fileName, const QString &format) const;
    bool save(QIODevice *device, const QString &format);

    std::pair<SliceIterator, SliceIterator> selectionsIterator(const QZavoAudioSelectionList &selections, int channel,
                                                               long long size, long long hop, long long start,
                                                               long long tail) const;

private:
    Data *d;
};

class QZAVOCORE_EXPORT QZavoAudioSignal::Slice {
public:
    struct Data;
    Slice();
    Slice(const QZavoAudioSignal &signal, const IntervalList &intervals, int channel, long long leadingZeros,
          long long trailingZeros);
    Slice(const QZavoAudioSignal &signal, long long begin, long long length, int channel, long long lowest,
          long long highest);
    Slice(const QZavoAudioSignal &signal, long long begin, long long length, int channel);
    Slice(const Slice &other);
    Slice &operator=(const Slice &other);
    ~Slice();

    bool isValid() const;
    long long size() const;
    int channel() const;
    long long beginSample() const;
    long long endSample() const;
    QZavoAudioSignal signal() const;
    long long leadingZeros() const;
    long long trailingZeros() const;
    IntervalList intervals() const;
    bool operator==(const Slice &other) const;
    operator QList<float>() const;
    operator QList<short>() const;
    operator QString() const;

private:
    Data *d;
};

QZAVOCORE_EXPORT QDebug operator<<(QDebug debug, const QZavoAudioSignal::Slice &slice);

class QZAVOCORE_EXPORT QZavoAudioSignal::SliceIterator {
public:
    struct Data;
    using iterator_category = std::random_access_iterator_tag;
    using difference_type = long;
    using value_type = Slice;
    using pointer = Slice *;
    using reference = Slice &;

    SliceIterator();
    SliceIterator(const QZavoAudioSignal &signal, const IntervalList &intervals, int channel, long long size,
                  long long hop, long long start, long long tail);
    static SliceIterator begin(const QZavoAudioSignal &signal, const IntervalList &intervals, int channel,
                               long long size, long long hop, long long start, long long tail);
    static SliceIterator end(const QZavoAudioSignal &signal, const IntervalList &intervals, int channel,
                             long long size, long long hop, long long start, long long tail);
    SliceIterator(const SliceIterator &other);
    SliceIterator &operator=(const SliceIterator &other);
    ~SliceIterator();

    const Slice &operator*() const;
    Slice &operator*();
    Slice *operator->();
    SliceIterator &operator++();
    SliceIterator &operator--();
    SliceIterator operator++(int);
    SliceIterator operator--(int);
    SliceIterator &operator+=(long n);
    SliceIterator &operator-=(long n);
    SliceIterator operator+(long n) const;
    SliceIterator operator-(long n) const;
    long operator-(const SliceIterator &other);
    bool operator==(const SliceIterator &other) const;
    bool operator!=(const SliceIterator &other) const { return !(*this == other); }
    long long position() const;

    static bool selfTest(bool verbose = false);

private:
    void detach();
    void move(long hops);
    Data *d;
};

class QZAVOCORE_EXPORT QZavoAudioSignal::Decoder {
public:
    Decoder(const QString &codec, const QByteArray &config);
    virtual ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    bool isValid() const;
    QZavoAudioFormat format() const;
    int maxStreamLength() const;
    int minStreamLength() const;
    int maxSamplesPerFrame() const;
    int minSamplesPerFrame() const;
    _AUDIOCODER *internalPointer() const;
    static QString configFromMimeType(const QString &mime);

private:
    struct Private;
    Private *d;
};

class QZAVOCORE_EXPORT QZavoAudioSignal::Pipe {
public:
    class Disposer;
    Pipe(const QZavoAudioSignal &signal, long long position, Decoder *decoder = nullptr);
    virtual ~Pipe();
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;

    bool isValid() const;
    long long position() const;
    long long startPosition() const;
    long long duration() const;
    long long appendSamples(float *samples, long long frames);
    long long overlapSamples(float *samples, long long frames);
    long long appendBitStream(const QByteArray &data);
    long long overlapBitStream(const QByteArray &data);
    void close();

    // Pipes handed to a closing thread and not yet closed.
    static int pendingDisposals();
    // Waits until every such pipe is closed; false when timeoutMs (>= 0) ran out first.
    static bool waitForDisposals(int timeoutMs = -1);

private:
    struct Private;
    Private *d;
};

class QZAVOCORE_EXPORT QZavoAudioSignal::Pipe::Disposer : public QThread {
public:
    explicit Disposer(_AUDIOPIPE *pipe);

protected:
    void run() override;

private:
    _AUDIOPIPE *m_pipe;
};
