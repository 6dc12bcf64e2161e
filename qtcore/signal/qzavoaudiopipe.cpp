// Stream decoders and pipes into a signal. A pipe destroyed while open is closed on a thread of
// its own; those closes are counted so that the library's finalisation waits for them and no
// captured block is lost before unload.
#include "qtzavocore/qzavoaudiosignal.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "zavokit/zk_debug.h"

namespace {

struct Disposals {
    std::mutex mutex;
    std::condition_variable done;
    int pending = 0;
};

Disposals &disposals() {
    static auto *d = new Disposals;
    return *d;
}

}  // namespace

// ---------------------------------------------------------------- decoder

struct QZavoAudioSignal::Decoder::Private {
    _AUDIOCODER *handle = nullptr;
    QZavoAudioFormat format;
};

QZavoAudioSignal::Decoder::Decoder(const QString &codec, const QByteArray &config) : d(new Private) {
    const QByteArray name = codec.toLatin1();
    d->handle = AUDIODECOD_Create(nullptr, "%s", name.constData());
    if (!d->handle) return;
    int bytes = int(std::min<qsizetype>(config.size(), INT_MAX));
    _audio_format format{};
    if (AUDIODECOD_ProbeStream(d->handle, reinterpret_cast<const uint8_t *>(config.constData()), &bytes) &&
        AUDIODECOD_GetAudioFormat(d->handle, &format)) {
        d->format = QZavoAudioFormat(format.sampleRate, format.numChannels, -1, QString(),
                                     QStringLiteral("application/octed-stream"));
        return;
    }
    AUDIODECOD_Destroy(d->handle);
    d->handle = nullptr;
}

QZavoAudioSignal::Decoder::~Decoder() {
    if (d->handle) AUDIODECOD_Destroy(d->handle);
    delete d;
}

bool QZavoAudioSignal::Decoder::isValid() const { return d->handle != nullptr; }
QZavoAudioFormat QZavoAudioSignal::Decoder::format() const { return d->handle ? d->format : QZavoAudioFormat(); }
int QZavoAudioSignal::Decoder::maxStreamLength() const { return d->handle ? AUDIOCODEC_GetMaxStreamBytes(d->handle) : 0; }
int QZavoAudioSignal::Decoder::minStreamLength() const { return d->handle ? AUDIOCODEC_GetMinStreamBytes(d->handle) : 0; }
int QZavoAudioSignal::Decoder::maxSamplesPerFrame() const {
    return d->handle ? AUDIOCODEC_GetMaxSamplesPerFrame(d->handle) : 0;
}
int QZavoAudioSignal::Decoder::minSamplesPerFrame() const {
    return d->handle ? AUDIOCODEC_GetMinSamplesPerFrame(d->handle) : 0;
}
_AUDIOCODER *QZavoAudioSignal::Decoder::internalPointer() const { return d->handle; }

QString QZavoAudioSignal::Decoder::configFromMimeType(const QString &mime) {
    return mime == QLatin1String("audio/aac") ? QStringLiteral("AAC") : QString();
}

// ---------------------------------------------------------------- pipe

struct QZavoAudioSignal::Pipe::Private {
    _AUDIOPIPE *handle = nullptr;
    Decoder *decoder = nullptr;
};

QZavoAudioSignal::Pipe::Pipe(const QZavoAudioSignal &signal, long long position, Decoder *decoder) : d(new Private) {
    d->decoder = decoder;
    _AUDIOSIGNAL *handle = signal;
    if (handle) d->handle = AUDIOSIGNAL_CreatePipeEx(handle, position, decoder ? decoder->internalPointer() : nullptr);
}

QZavoAudioSignal::Pipe::~Pipe() {
    if (d->handle) {
        auto *disposer = new Disposer(d->handle);
        disposer->setObjectName(QStringLiteral("QZavoAudioSignal::Pipe::Disposer"));
        QObject::connect(disposer, &QThread::finished, disposer, &QObject::deleteLater, Qt::QueuedConnection);
        {
            Disposals &all = disposals();
            std::lock_guard lock(all.mutex);
            ++all.pending;
        }
        disposer->start(QThread::InheritPriority);
    }
    delete d->decoder;
    delete d;
}

bool QZavoAudioSignal::Pipe::isValid() const { return d->handle != nullptr; }
long long QZavoAudioSignal::Pipe::position() const { return d->handle ? AUDIOSIGNAL_PipePosition(d->handle) : -1; }
long long QZavoAudioSignal::Pipe::startPosition() const {
    return d->handle ? AUDIOSIGNAL_PipeStartPosition(d->handle) : -1;
}
long long QZavoAudioSignal::Pipe::duration() const { return d->handle ? AUDIOSIGNAL_PipeDuration(d->handle) : 0; }

long long QZavoAudioSignal::Pipe::appendSamples(float *samples, long long frames) {
    if (!d->handle || !samples || frames <= 0) return 0;
    return AUDIOSIGNAL_AppendToPipe(d->handle, samples, frames);
}

long long QZavoAudioSignal::Pipe::overlapSamples(float *samples, long long frames) {
    if (!d->handle || !samples || frames <= 0) return 0;
    return AUDIOSIGNAL_OverlapToPipe(d->handle, samples, frames);
}

long long QZavoAudioSignal::Pipe::appendBitStream(const QByteArray &data) {
    if (!d->handle || data.isEmpty()) return 0;
    return AUDIOSIGNAL_AppendBitStreamToPipe(d->handle, reinterpret_cast<const uint8_t *>(data.constData()),
                                             data.size());
}

long long QZavoAudioSignal::Pipe::overlapBitStream(const QByteArray &data) {
    if (!d->handle || data.isEmpty()) return 0;
    return AUDIOSIGNAL_OverlapBitStreamToPipe(d->handle, reinterpret_cast<const uint8_t *>(data.constData()),
                                              data.size());
}

void QZavoAudioSignal::Pipe::close() {
    if (d->handle) {
        AUDIOSIGNAL_ClosePipe(d->handle);
        d->handle = nullptr;
    }
    delete d->decoder;
    d->decoder = nullptr;
}

int QZavoAudioSignal::Pipe::pendingDisposals() {
    Disposals &all = disposals();
    std::lock_guard lock(all.mutex);
    return all.pending;
}

bool QZavoAudioSignal::Pipe::waitForDisposals(int timeoutMs) {
    Disposals &all = disposals();
    std::unique_lock lock(all.mutex);
    if (timeoutMs < 0) {
        all.done.wait(lock, [&] { return all.pending == 0; });
        return true;
    }
    return all.done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return all.pending == 0; });
}

QZavoAudioSignal::Pipe::Disposer::Disposer(_AUDIOPIPE *pipe) : m_pipe(pipe) {}

void QZavoAudioSignal::Pipe::Disposer::run() {
    if (m_pipe) AUDIOSIGNAL_ClosePipe(m_pipe);
    m_pipe = nullptr;
    Disposals &all = disposals();
    std::lock_guard lock(all.mutex);
    --all.pending;
    all.done.notify_all();
}
