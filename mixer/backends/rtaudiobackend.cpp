#include "qtzavomixer2/rtaudiobackend.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <vector>

#include "qtzavomixer2/engine.h"

namespace QZavoMixer2 {

namespace {

void sleepOneMillisecond()
{
    timespec t{0, 1000000};
    while (nanosleep(&t, &t) != 0) {
    }
}

QString normalizedBackendName(const QString& name)
{
    QString out;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 128) {
            if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
                out.append(c);
            else if (u >= 'A' && u <= 'Z')
                out.append(QChar(u - 'A' + 'a'));
        } else if (c.isLetterOrNumber()) {
            out.append(c.toLower());
        }
    }
    return out;
}

} // namespace

struct RtAudioBackend::Data {
    RtAudio::Api api = RtAudio::UNSPECIFIED;
    RtAudio* audio = nullptr;
    bool probeFailed = false;
};

RtAudio::Api RtAudioBackend::apiForBackendName(const QString& name)
{
    static const struct {
        const char* text;
        RtAudio::Api api;
    } table[] = {{"coreaudio", RtAudio::MACOSX_CORE}, {"wasapi", RtAudio::WINDOWS_WASAPI},
                 {"asio", RtAudio::WINDOWS_ASIO},     {"directsound", RtAudio::WINDOWS_DS},
                 {"alsa", RtAudio::LINUX_ALSA},       {"pulse", RtAudio::LINUX_PULSE},
                 {"oss", RtAudio::LINUX_OSS},         {"jack", RtAudio::UNIX_JACK},
                 {"pipewire", RtAudio::LINUX_PIPEWIRE}};
    const QString n = normalizedBackendName(name);
    for (const auto& e : table)
        if (n == QLatin1String(e.text))
            return e.api;
    return RtAudio::UNSPECIFIED;
}

Backend RtAudioBackend::backendForApi(RtAudio::Api api)
{
    static const Backend table[] = {Backend::CoreAudio, Backend::Alsa,   Backend::Jack,        Backend::Pulse,
                                    Backend::None,      Backend::ASIO,   Backend::WASAPI,      Backend::DirectSound,
                                    Backend::None,      Backend::PipeWire};
    const int i = static_cast<int>(api);
    return i >= 1 && i <= 10 ? table[i - 1] : Backend::None;
}

QString RtAudioBackend::mappedApiName(const QString& name)
{
    return QString::fromStdString(RtAudio::getApiName(apiForBackendName(name)));
}

QStringList RtAudioBackend::availableBackends()
{
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    QStringList out;
    for (RtAudio::Api a : apis) {
        const Backend b = backendForApi(a);
        if (b != Backend::None)
            out.append(convertBackendToString(b));
    }
    return out;
}

bool RtAudioBackend::pipeWireHasAudioEndpoints()
{
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    if (std::find(apis.begin(), apis.end(), RtAudio::LINUX_PIPEWIRE) == apis.end())
        return false;
    try {
        RtAudio audio(RtAudio::LINUX_PIPEWIRE);
        if (audio.getCurrentApi() != RtAudio::LINUX_PIPEWIRE)
            return false;
        return !audio.getDeviceIds().empty();
    } catch (...) {
        return false;
    }
}

RtAudioBackend::RtAudioBackend(const QString& name) : d(new Data)
{
    d->api = apiForBackendName(name);
    d->audio = new RtAudio(d->api);
}

RtAudioBackend::~RtAudioBackend()
{
    delete d->audio;
    delete d;
}

bool RtAudioBackend::lastProbeFailed() const { return d->probeFailed; }

DeviceStream* RtAudioBackend::createStream() { return new RtAudioStream(d->api); }

QList<DeviceInfo> RtAudioBackend::probe()
{
    d->probeFailed = false;
    QList<DeviceInfo> result;
    try {
        const std::vector<unsigned int> ids = d->audio->getDeviceIds();
        for (unsigned int id : ids) {
            const RtAudio::DeviceInfo ri = d->audio->getDeviceInfo(id);
            DeviceInfo info;
            info.name = QString::fromStdString(ri.name);
            info.deviceId = static_cast<qint32>(ri.ID);
            info.inputChannels = static_cast<qint32>(std::min<unsigned>(ri.inputChannels, 1u << 20));
            info.outputChannels = static_cast<qint32>(std::min<unsigned>(ri.outputChannels, 1u << 20));
            info.defaultInput = ri.isDefaultInput;
            info.defaultOutput = ri.isDefaultOutput;
            info.defaultAlias = d->api == RtAudio::WINDOWS_DS && (ri.isDefaultInput || ri.isDefaultOutput);
            info.uid = QString::fromStdString(ri.uid);
            for (unsigned r : ri.sampleRates)
                info.sampleRates.append(static_cast<qint32>(r));
            info.preferredSampleRate = static_cast<qint32>(ri.preferredSampleRate);
            if (info.inputChannels > 0 || info.outputChannels > 0)
                result.append(info);
        }
    } catch (const std::exception&) {
        qWarning("RtAudioBackend::probe: enumeration failed");
        d->probeFailed = true;
    }
    const QString agg = Loopback::tapAggregateName();
    for (qsizetype i = result.size(); i-- > 0;)
        if (result[i].name == agg)
            result.removeAt(i);
    const QList<DeviceInfo> synth =
        Loopback::synthesizeSources(result, backendForApi(d->api), LoopbackTap::available());
    const QList<DeviceInfo> snapshot = result;
    for (qsizetype i = result.size(); i-- > 0;)
        if (Loopback::isMonitorSource(result[i], snapshot))
            result.removeAt(i);
    result.append(synth);
    // Link and buffer-range analyses leave the list unchanged on this platform.
    return result;
}

RtAudioStream::RtAudioStream(RtAudio::Api api) : m_api(api) {}

RtAudioStream::~RtAudioStream() { close(); }

unsigned int RtAudioStream::resolveLocalDeviceId(const DeviceInfo& device)
{
    if (!m_audio)
        return 0;
    const std::vector<unsigned int> ids = m_audio->getDeviceIds();
    if (device.loopback) {
        QList<Loopback::StreamCandidate> candidates;
        for (unsigned int id : ids) {
            const RtAudio::DeviceInfo ri = m_audio->getDeviceInfo(id);
            Loopback::StreamCandidate c;
            c.id = id;
            c.name = QString::fromStdString(ri.name);
            c.inputChannels = static_cast<qint32>(ri.inputChannels);
            c.outputChannels = static_cast<qint32>(ri.outputChannels);
            c.uid = QString::fromStdString(ri.uid);
            candidates.append(c);
        }
        return Loopback::pickStreamDevice(candidates,
                                          Loopback::streamTargetName(device, RtAudioBackend::backendForApi(m_api)));
    }
    unsigned int remembered = 0;
    const std::string name = device.name.toStdString();
    for (unsigned int id : ids) {
        const RtAudio::DeviceInfo ri = m_audio->getDeviceInfo(id);
        if (ri.name != name)
            continue;
        if (static_cast<qint64>(ri.inputChannels) == device.inputChannels &&
            static_cast<qint64>(ri.outputChannels) == device.outputChannels)
            return id;
        if (remembered == 0)
            remembered = id;
    }
    return remembered;
}

bool RtAudioStream::open(Direction direction, const DeviceDescriptor* device, int channels, int sampleRate,
                         int bufferFrames, DataCallback onData, ErrorCallback onError)
{
    close();
    m_onData = std::move(onData);
    m_onError = std::move(onError);
    m_loopback = device && device->info().loopback;
    if (!device || channels < 1 || sampleRate <= 0)
        return false;
    delete takeInstance();
    auto* audio = new RtAudio(m_api);
    audio->setErrorCallback([this](RtAudioErrorType type, const std::string& text) { handleError(type, text); });
    setInstance(audio);
    const DeviceInfo& info = device->info();
    const unsigned int id = resolveLocalDeviceId(info);
    if (id == 0) {
        delete takeInstance();
        return false;
    }
    const bool wantOut = direction != Direction::Input;
    const bool wantIn = direction != Direction::Output;
    int outCount = channels, inCount = channels;
    if (direction == Direction::Duplex) {
        if (info.outputChannels >= 1 && info.outputChannels <= channels - 1)
            outCount = info.outputChannels;
        if (info.inputChannels >= 1 && info.inputChannels <= channels - 1)
            inCount = info.inputChannels;
    }
    RtAudio::StreamParameters outParams, inParams;
    outParams.deviceId = inParams.deviceId = id;
    outParams.nChannels = static_cast<unsigned>(outCount);
    inParams.nChannels = static_cast<unsigned>(inCount);
    unsigned int frames = bufferFrames > 0 ? static_cast<unsigned>(bufferFrames) : 512u;
    RtAudio::StreamOptions options;
    const RtAudioErrorType r =
        m_audio->openStream(wantOut ? &outParams : nullptr, wantIn ? &inParams : nullptr, RTAUDIO_FLOAT32,
                            static_cast<unsigned>(sampleRate), &frames, &RtAudioStream::rtCallback, this, &options);
    if (r != RTAUDIO_NO_ERROR) {
        delete takeInstance();
        return false;
    }
    m_channels = channels;
    m_deviceOutputChannels = wantOut ? outCount : 0;
    m_deviceInputChannels = wantIn ? inCount : 0;
    if (direction != Direction::Duplex)
        m_deviceOutputChannels = m_deviceInputChannels = channels;
    m_openedRate = sampleRate;
    m_openedFrames = static_cast<int>(frames);
    m_outputScratch.clear();
    m_inputScratch.clear();
    const size_t scratch = 4 * static_cast<size_t>(channels) * std::max<size_t>(1, frames);
    if (m_deviceOutputChannels != channels)
        m_outputScratch.assign(scratch, 0.0f);
    if (m_deviceInputChannels != channels)
        m_inputScratch.assign(scratch, 0.0f);
    return true;
}

bool RtAudioStream::start()
{
    if (!m_audio || !m_audio->isStreamOpen())
        return false;
    m_failureReported.store(false);
    {
        std::lock_guard<std::mutex> lock(m_errorMutex);
        m_reporting = true;
    }
    if (m_audio->startStream() == RTAUDIO_NO_ERROR)
        return true;
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_reporting = false;
    return false;
}

void RtAudioStream::setInstance(RtAudio* audio)
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_audio = audio;
}

RtAudio* RtAudioStream::takeInstance()
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_reporting = false;
    RtAudio* audio = m_audio;
    m_audio = nullptr;
    return audio;
}

bool RtAudioStream::apiClosing() const
{
    RtApi* a = m_audio ? m_audio->api() : nullptr;
    return a && a->closingInProgress();
}

bool RtAudioStream::apiOrphaned() const
{
    RtApi* a = m_audio ? m_audio->api() : nullptr;
    return a && a->teardownOrphaned();
}

void RtAudioStream::stopReporting()
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_reporting = false;
}

void RtAudioStream::waitForCallbacks()
{
    for (int i = 0; i < 100 && m_inFlight.load() != 0; ++i)
        sleepOneMillisecond();
}

namespace {
// Retired instances stay reachable for the life of the process: the server's threads may still
// touch them, so they are never deleted, but they are not lost either.
void keepRetired(RtAudio* audio)
{
    static std::mutex mutex;
    static auto* retired = new std::vector<RtAudio*>;
    std::lock_guard<std::mutex> lock(mutex);
    retired->push_back(audio);
}
} // namespace

void RtAudioStream::retire()
{
    qWarning("RtAudioStream: teardown orphaned -- retiring the RtAudio instance (deliberate leak)");
    RtAudio* audio = takeInstance();
    if (!audio)
        return;
    audio->setErrorCallback(RtAudioErrorCallback());
    keepRetired(audio);
}

void RtAudioStream::stop()
{
    if (!m_audio || !m_audio->isStreamOpen())
        return;
    stopReporting();
    m_closing.store(1);
    try {
        m_audio->abortStream();
    } catch (...) {
    }
    waitForCallbacks();
    if (apiOrphaned() || apiClosing())
        retire();
    m_closing.store(0);
}

void RtAudioStream::close()
{
    if (!m_audio)
        return;
    stopReporting();
    m_closing.store(1);
    bool skip = false;
    if (m_audio->isStreamRunning()) {
        try {
            m_audio->abortStream();
        } catch (...) {
            skip = true;
        }
    }
    if (!skip) {
        waitForCallbacks();
        if (m_audio->isStreamOpen()) {
            try {
                m_audio->closeStream();
            } catch (...) {
            }
        }
    }
    for (int i = 0; i < 2000 && apiClosing(); ++i)
        sleepOneMillisecond();
    if (apiOrphaned() || apiClosing()) {
        retire();
    } else {
        // Taken out under the mutex first: an error reported during the deletion finds no instance.
        delete takeInstance();
    }
    m_closing.store(0);
}

int RtAudioStream::latencyFrames() const
{
    if (!m_audio || !m_audio->isStreamOpen())
        return 0;
    return static_cast<int>(m_audio->getStreamLatency());
}

int RtAudioStream::openedSampleRate() const { return m_openedRate; }
int RtAudioStream::openedBufferFrames() const { return m_openedFrames; }

void RtAudioStream::handleError(RtAudioErrorType type, const std::string& text)
{
    if (type != RTAUDIO_DEVICE_DISCONNECT) {
        if (type != RTAUDIO_DRIVER_ERROR && type != RTAUDIO_SYSTEM_ERROR && type != RTAUDIO_THREAD_ERROR)
            return;
        // The instance is read under the mutex, and only until stop or close begins.
        std::lock_guard<std::mutex> lock(m_errorMutex);
        if (!m_reporting || !m_audio || !m_audio->isStreamRunning())
            return;
    }
    bool expected = false;
    if (!m_failureReported.compare_exchange_strong(expected, true))
        return;
    qWarning("RtAudioStream device failure: %s", text.c_str());
    if (m_onError)
        m_onError(type == RTAUDIO_DEVICE_DISCONNECT ? Error::Disconnected : Error::Failed);
}

int RtAudioStream::rtCallback(void* output, void* input, unsigned int frames, double, unsigned int, void* user)
{
    auto* s = static_cast<RtAudioStream*>(user);
    s->m_inFlight.fetch_add(1);
    qzavomixer2_rt_enter();
    int rc = 0;
    float* out = static_cast<float*>(output);
    const float* in = static_cast<const float*>(input);
    const size_t ch = static_cast<size_t>(s->m_channels);
    const size_t devOut = static_cast<size_t>(s->m_deviceOutputChannels);
    const size_t devIn = static_cast<size_t>(s->m_deviceInputChannels);
    if (s->m_closing.load()) {
        if (out)
            std::memset(out, 0, sizeof(float) * frames * devOut);
        rc = 2;
    } else if (s->m_onData) {
        const bool loop = s->m_loopback && out;
        if (loop) {
            std::memset(out, 0, sizeof(float) * frames * devOut);
            out = nullptr;
        }
        const bool adaptIn = in && devIn != ch && !s->m_inputScratch.empty();
        const bool adaptOut = out && devOut != ch && !s->m_outputScratch.empty();
        if (!adaptIn && !adaptOut) {
            s->m_onData(out, in, static_cast<int>(frames));
        } else {
            // Longer callbacks than the scratch holds are worked through in chunks of it.
            const unsigned chunk = static_cast<unsigned>(
                (adaptIn ? s->m_inputScratch.size() : s->m_outputScratch.size()) / std::max<size_t>(1, ch));
            for (unsigned pos = 0; pos < frames;) {
                const unsigned n = std::min(chunk, frames - pos);
                const float* cin = in ? in + pos * devIn : nullptr;
                float* cout = out ? out + pos * devOut : nullptr;
                if (adaptIn) {
                    float* dst = s->m_inputScratch.data();
                    for (unsigned f = 0; f < n; ++f) {
                        std::memcpy(dst + f * ch, cin + f * devIn, sizeof(float) * std::min(devIn, ch));
                        if (devIn < ch)
                            std::memset(dst + f * ch + devIn, 0, sizeof(float) * (ch - devIn));
                    }
                    cin = dst;
                }
                float* target = adaptOut ? s->m_outputScratch.data() : cout;
                s->m_onData(target, cin, static_cast<int>(n));
                if (adaptOut)
                    for (unsigned f = 0; f < n; ++f) {
                        const size_t k = std::min(devOut, ch);
                        std::memcpy(cout + f * devOut, target + f * ch, sizeof(float) * k);
                        if (devOut > ch)
                            std::memset(cout + f * devOut + ch, 0, sizeof(float) * (devOut - ch));
                    }
                pos += n;
            }
        }
    }
    qzavomixer2_rt_leave();
    s->m_inFlight.fetch_sub(1);
    return rc;
}

} // namespace QZavoMixer2
