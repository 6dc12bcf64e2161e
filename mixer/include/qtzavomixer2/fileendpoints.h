#pragma once
// Sources and sinks over memory lists and audio files.

#include <QList>
#include <QString>

#include "endpoint.h"
#include "qzm_global.h"

namespace QZavoMixer2 {

class QZAVOMIXER2_EXPORT MemorySource : public Source {
public:
    MemorySource(int channels, int capacity);
    ~MemorySource() override;
    void setSamples(const QList<float>& samples);
    int produceBlock(float* destination, int frames) override;

private:
    struct Data;
    Data* d;
};

class QZAVOMIXER2_EXPORT MemorySink : public Sink {
public:
    MemorySink(int channels, int capacity);
    ~MemorySink() override;
    const QList<float>& samples() const;
    void consumeBlock(const float* frames, int count) override;

private:
    struct Data;
    Data* d;
};

class QZAVOMIXER2_EXPORT FileSource : public Source {
public:
    FileSource(int channels, int capacity);
    ~FileSource() override;
    bool open(const QString& path);
    void close();
    int produceBlock(float* destination, int frames) override;

private:
    struct Data;
    Data* d;
};

class QZAVOMIXER2_EXPORT FileSink : public Sink {
public:
    FileSink(int channels, int capacity, int sampleRate);
    ~FileSink() override;
    bool open(const QString& path);
    void close();
    void consumeBlock(const float* frames, int count) override;
    // Blocks the file took only in part since the last open, plus one when the close found that
    // the writer had dropped data.
    quint64 shortWrites() const;

private:
    struct Data;
    Data* d;
};

} // namespace QZavoMixer2
