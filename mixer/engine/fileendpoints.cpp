#include "qtzavomixer2/fileendpoints.h"

#include <zavosignal/audio_file.h>
#include <zavosignal/audio_format.h>

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace QZavoMixer2 {

// ---- MemorySource ---------------------------------------------------------------------------

struct MemorySource::Data {
    QList<float> samples;
    qint64 position = 0;
};

MemorySource::MemorySource(int channels, int capacity) : Source(channels, capacity), d(new Data) {}

MemorySource::~MemorySource()
{
    finishThread();
    delete d;
}

void MemorySource::setSamples(const QList<float>& samples)
{
    d->samples = samples;
    d->position = 0;
}

int MemorySource::produceBlock(float* destination, int frames)
{
    const qint64 remaining = d->samples.size() - d->position;
    const int ch = std::max(1, channels());
    if (remaining <= 0)
        return -1;
    const qint64 n = std::min<qint64>(remaining, static_cast<qint64>(ch) * std::max(0, frames));
    std::memcpy(destination, d->samples.constData() + d->position, sizeof(float) * static_cast<size_t>(n));
    d->position += n;
    return static_cast<int>(n / ch);
}

// ---- MemorySink -----------------------------------------------------------------------------

struct MemorySink::Data {
    QList<float> samples;
};

MemorySink::MemorySink(int channels, int capacity) : Sink(channels, capacity), d(new Data) {}

MemorySink::~MemorySink()
{
    finishThread();
    delete d;
}

const QList<float>& MemorySink::samples() const { return d->samples; }

void MemorySink::consumeBlock(const float* frames, int count)
{
    const qsizetype n = static_cast<qsizetype>(channels()) * std::max(0, count);
    const qsizetype old = d->samples.size();
    d->samples.resize(old + n);
    std::memcpy(d->samples.data() + old, frames, sizeof(float) * static_cast<size_t>(n));
}

// ---- FileSource -----------------------------------------------------------------------------

struct FileSource::Data {
    _AUDIOFILE* file = nullptr;
};

FileSource::FileSource(int channels, int capacity) : Source(channels, capacity), d(new Data) {}

FileSource::~FileSource()
{
    finishThread();
    close();
    delete d;
}

bool FileSource::open(const QString& path)
{
    close();
    const QByteArray name = path.toUtf8();
    d->file = AUDIO_LoadFileEx2(name.constData(), "AUTO", nullptr, 0);
    _audio_format format{};
    if (d->file && AUDIO_GetAudioFileFormat(d->file, &format) == 1 && format.numChannels == channels()) {
        setState(EndpointState::Starting);
        return true;
    }
    if (d->file)
        qWarning("FileSource::open: %d channels in the file, %d wanted", int(format.numChannels), channels());
    close();
    setState(EndpointState::Failed);
    return false;
}

void FileSource::close()
{
    if (!d->file)
        return;
    AUDIO_CloseFile(d->file);
    d->file = nullptr;
}

int FileSource::produceBlock(float* destination, int frames)
{
    if (!d->file)
        return -1;
    const int64_t n = AUDIO_ReadIEEEFloat(d->file, destination, std::max(0, frames));
    if (n < 1)
        return -1;
    return static_cast<int>(n);
}

// ---- FileSink -------------------------------------------------------------------------------

struct FileSink::Data {
    _AUDIOFILE* file = nullptr;
    int sampleRate = 48000;
    std::atomic<quint64> shortWrites{0};
};

FileSink::FileSink(int channels, int capacity, int sampleRate) : Sink(channels, capacity), d(new Data)
{
    d->sampleRate = sampleRate;
}

FileSink::~FileSink()
{
    finishThread();
    close();
    delete d;
}

bool FileSink::open(const QString& path)
{
    close();
    _audio_format format{};
    format.sampleRate = d->sampleRate;
    format.numChannels = static_cast<int16_t>(channels());
    format.bitsPerSample = 32;
    format.coderTag = 6;
    const QByteArray name = path.toUtf8();
    d->file = AUDIO_CreateFileEx2(name.constData(), "WAVFLT", &format, -1, nullptr, 0);
    d->shortWrites.store(0);
    if (d->file) {
        setState(EndpointState::Starting);
        return true;
    }
    setState(EndpointState::Failed);
    return false;
}

void FileSink::close()
{
    if (!d->file)
        return;
    // The writer buffers ahead of the disk: data it dropped shows up when it finishes.
    const bool finished = AUDIO_WriteFinished(d->file) == 1;
    const bool closed = AUDIO_CloseFile(d->file) == 1;
    d->file = nullptr;
    if (!finished || !closed) {
        d->shortWrites.fetch_add(1);
        setState(EndpointState::Failed);
    }
}

void FileSink::consumeBlock(const float* frames, int count)
{
    if (!d->file || count <= 0)
        return;
    // A short write (a full disk) is counted and marks the sink Failed; the file is still
    // completed at close.
    if (AUDIO_WriteIEEEFloat(d->file, frames, count) < count) {
        d->shortWrites.fetch_add(1);
        setState(EndpointState::Failed);
    }
}

quint64 FileSink::shortWrites() const { return d->shortWrites.load(); }

} // namespace QZavoMixer2
