// The device API over a PulseAudio server: a one-shot introspection probe and blocking
// simple-API connections served by one callback thread per stream.

#include "qtzavomixer2/rtaudio.h"

#include <pulse/error.h>
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

namespace {

const unsigned int pulseRates[] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};

struct PulseFormatMap {
    RtAudioFormat rtaudio;
    pa_sample_format_t pa;
};
const PulseFormatMap pulseFormats[] = {{RTAUDIO_SINT16, PA_SAMPLE_S16LE},
                                       {RTAUDIO_SINT24, PA_SAMPLE_S24LE},
                                       {RTAUDIO_SINT32, PA_SAMPLE_S32LE},
                                       {RTAUDIO_FLOAT32, PA_SAMPLE_FLOAT32LE}};

struct PulseHandle {
    pa_simple* playbackConnection = nullptr;
    pa_simple* recordConnection = nullptr;
    pthread_t callbackThread{};
    pthread_cond_t wakeCondition;
    bool wakeAllowed = false;
    bool ioFailed = false;
};

struct PaProbeContext {
    pa_mainloop_api* mainloopApi = nullptr;
    std::string defaultSink, defaultSource;
    unsigned int* nextId = nullptr;
    std::vector<std::string> seenNames;
    std::vector<RtApiPulse::PaDeviceInfo>* paDevices = nullptr;
    std::vector<RtAudio::DeviceInfo>* devices = nullptr;
};

RtAudio::DeviceInfo pulseNewDevice(const std::string& name, const char* serverName, const pa_sample_spec& spec)
{
    RtAudio::DeviceInfo info;
    info.name = name;
    info.uid = serverName ? serverName : "";
    info.preferredSampleRate = spec.rate;
    info.sampleRates.assign(std::begin(pulseRates), std::end(pulseRates));
    for (const auto& f : pulseFormats)
        info.nativeFormats |= f.rtaudio;
    return info;
}

int pulseFind(const PaProbeContext* ctx, const std::string& name)
{
    for (size_t i = 0; i < ctx->devices->size(); ++i)
        if ((*ctx->devices)[i].name == name)
            return (int)i;
    return -1;
}

void paServerInfoCallback(pa_context*, const pa_server_info* info, void* data)
{
    PaProbeContext* ctx = (PaProbeContext*)data;
    if (!info) {
        ctx->mainloopApi->quit(ctx->mainloopApi, 1);
        return;
    }
    ctx->defaultSink = info->default_sink_name ? info->default_sink_name : "";
    ctx->defaultSource = info->default_source_name ? info->default_source_name : "";
}

void paSinkInfoCallback(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    PaProbeContext* ctx = (PaProbeContext*)data;
    if (eol || !info)
        return;
    const char* desc = pa_proplist_gets(info->proplist, "device.description");
    const std::string name = desc ? desc : (info->name ? info->name : "");
    ctx->seenNames.push_back(name);
    if (pulseFind(ctx, name) >= 0)
        return;
    RtAudio::DeviceInfo dev = pulseNewDevice(name, info->name, info->sample_spec);
    dev.outputChannels = info->sample_spec.channels;
    dev.isDefaultOutput = info->name && ctx->defaultSink == info->name;
    dev.ID = (*ctx->nextId)++;
    ctx->devices->push_back(dev);
    ctx->paDevices->push_back({info->name ? info->name : "", ""});
}

void paSourceInfoCallback(pa_context*, const pa_source_info* info, int eol, void* data)
{
    PaProbeContext* ctx = (PaProbeContext*)data;
    if (eol) {
        ctx->mainloopApi->quit(ctx->mainloopApi, 0);
        return;
    }
    if (!info)
        return;
    const char* desc = pa_proplist_gets(info->proplist, "device.description");
    const std::string serverName = info->name ? info->name : "";
    const std::string name = (info->monitor_of_sink == PA_INVALID_INDEX && desc) ? std::string(desc) : serverName;
    ctx->seenNames.push_back(name);
    const int i = pulseFind(ctx, name);
    if (i >= 0) {
        RtApiPulse::PaDeviceInfo& pa = (*ctx->paDevices)[i];
        if (!pa.sink.empty()) {
            RtAudio::DeviceInfo& dev = (*ctx->devices)[i];
            pa.source = serverName;
            dev.inputChannels = info->sample_spec.channels;
            dev.isDefaultInput = ctx->defaultSource == serverName;
            dev.duplexChannels = std::min(dev.outputChannels, dev.inputChannels);
        }
        return;
    }
    RtAudio::DeviceInfo dev = pulseNewDevice(name, info->name, info->sample_spec);
    dev.inputChannels = info->sample_spec.channels;
    dev.isDefaultInput = ctx->defaultSource == serverName;
    dev.ID = (*ctx->nextId)++;
    ctx->devices->push_back(dev);
    ctx->paDevices->push_back({"", serverName});
}

void paContextStateCallback(pa_context* c, void* data)
{
    PaProbeContext* ctx = (PaProbeContext*)data;
    switch (pa_context_get_state(c)) {
    case PA_CONTEXT_CONNECTING:
    case PA_CONTEXT_AUTHORIZING:
    case PA_CONTEXT_SETTING_NAME: break;
    case PA_CONTEXT_READY:
        pa_operation_unref(pa_context_get_server_info(c, paServerInfoCallback, data));
        pa_operation_unref(pa_context_get_sink_info_list(c, paSinkInfoCallback, data));
        pa_operation_unref(pa_context_get_source_info_list(c, paSourceInfoCallback, data));
        break;
    case PA_CONTEXT_TERMINATED: ctx->mainloopApi->quit(ctx->mainloopApi, 0); break;
    default: ctx->mainloopApi->quit(ctx->mainloopApi, 1); break;
    }
}

void* pulseCallbackThread(void* ptr)
{
    RtApi::CallbackInfo* info = (RtApi::CallbackInfo*)ptr;
    RtApiPulse* object = (RtApiPulse*)info->object;
    if (info->doRealtime) {
        std::cerr << "RtAudio pulse: " << (sched_getscheduler(0) != SCHED_RR ? "_NOT_ " : "")
                  << "running realtime scheduling" << std::endl;
    }
    while (info->isRunning) {
        pthread_testcancel();
        object->callbackEvent();
    }
    pthread_exit(nullptr);
}

} // namespace

namespace {

long long pulseNowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Waits for the server to play what it holds, at most its reported latency plus 2 s, then
// discards the rest: a suspended sink must not hang the caller.
int pulseBoundedDrain(pa_simple* s, int* error)
{
    int e = 0;
    pa_usec_t latency = pa_simple_get_latency(s, &e);
    if (latency == (pa_usec_t)-1)
        latency = 0;
    const long long deadline = pulseNowMs() + (long long)(latency / 1000) + 2000;
    while (true) {
        e = 0;
        pa_usec_t left = pa_simple_get_latency(s, &e);
        if (left == (pa_usec_t)-1) {
            *error = e;
            return -1;
        }
        if (left == 0)
            return 0;
        if (pulseNowMs() >= deadline)
            return pa_simple_flush(s, error);
        const long long sleepMs = std::min<long long>(std::max<long long>((long long)(left / 1000), 1), 10);
        timespec ts{0, (long)sleepMs * 1000000L};
        nanosleep(&ts, nullptr);
    }
}

// Takes the stream mutex, which the callback thread holds while a blocking write waits for room.
// A sink that stopped taking data (suspended) never makes room; a flush makes the server ask for
// data again, so the write returns and the mutex frees.
void pulseLockStream(pthread_mutex_t* mutex, PulseHandle* pah, unsigned bufferSize, unsigned sampleRate)
{
    const long long patience =
        std::max<long long>(250, sampleRate ? 2000LL * bufferSize / sampleRate : 250);
    long long start = pulseNowMs();
    while (pthread_mutex_trylock(mutex) != 0) {
        if (pah && pah->playbackConnection && !pah->ioFailed && pulseNowMs() - start > patience) {
            pa_simple_flush(pah->playbackConnection, nullptr);
            start = pulseNowMs();
        }
        timespec ts{0, 2000000L};
        nanosleep(&ts, nullptr);
    }
}

} // namespace

RtApiPulse::RtApiPulse() = default;

RtApiPulse::~RtApiPulse()
{
    if (stream_.state != STREAM_CLOSED)
        closeStream();
}

void RtApiPulse::probeDevices()
{
    PaProbeContext ctx;
    int ret = 1;
    pa_mainloop* ml = pa_mainloop_new();
    if (!ml) {
        errorText_ = "RtApiPulse::probeDevices: pa_mainloop_new() failed.";
        error(RTAUDIO_WARNING);
        return;
    }
    ctx.mainloopApi = pa_mainloop_get_api(ml);
    ctx.nextId = &currentDeviceId_;
    ctx.paDevices = &paDevices;
    ctx.devices = &deviceList_;
    pa_context* context = pa_context_new_with_proplist(ctx.mainloopApi, nullptr, nullptr);
    if (!context) {
        errorText_ = "RtApiPulse::probeDevices: pa_context_new() failed.";
        error(RTAUDIO_WARNING);
        pa_mainloop_free(ml);
        return;
    }
    pa_context_set_state_callback(context, paContextStateCallback, &ctx);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        errorStream_ << "RtApiPulse::probeDevices: pa_context_connect() failed: "
                     << pa_strerror(pa_context_errno(context));
        errorText_ = errorStream_.str();
        error(RTAUDIO_WARNING);
    } else if (pa_mainloop_run(ml, &ret) < 0) {
        errorText_ = "RtApiPulse::probeDevices: pa_mainloop_run() failed.";
        error(RTAUDIO_WARNING);
    } else if (ret != 0) {
        errorText_ = "RtApiPulse::probeDevices: could not get server info.";
        error(RTAUDIO_WARNING);
    } else {
        for (size_t i = deviceList_.size(); i-- > 0;) {
            if (std::find(ctx.seenNames.begin(), ctx.seenNames.end(), deviceList_[i].name) == ctx.seenNames.end()) {
                deviceList_.erase(deviceList_.begin() + (long)i);
                if (i < paDevices.size())
                    paDevices.erase(paDevices.begin() + (long)i);
            }
        }
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(ml);
}

bool RtApiPulse::probeDeviceOpen(unsigned int deviceId, StreamMode mode, unsigned int channels,
                                 unsigned int firstChannel, unsigned int sampleRate, RtAudioFormat format,
                                 unsigned int* bufferSize, RtAudio::StreamOptions* options)
{
    int i = -1;
    for (size_t k = 0; k < deviceList_.size(); ++k)
        if (deviceList_[k].ID == deviceId) {
            i = (int)k;
            break;
        }
    if (i < 0 || (size_t)i >= paDevices.size())
        return false;
    if (firstChannel != 0) {
        errorText_ = "PulseAudio does not support channel offset mapping.";
        return false;
    }
    if (mode != INPUT && mode != OUTPUT && mode != DUPLEX)
        return false;
    const std::string& serverName = mode == INPUT ? paDevices[i].source : paDevices[i].sink;
    const char* dev = serverName.empty() ? nullptr : serverName.c_str();
    if (mode == INPUT && deviceList_[i].inputChannels < channels) {
        errorText_ = "PulseAudio device does not support requested input channel count.";
        return false;
    }
    if (mode == OUTPUT && deviceList_[i].outputChannels < channels) {
        errorText_ = "PulseAudio device does not support requested output channel count.";
        return false;
    }
    const int dir = mode == INPUT ? 1 : 0;

    pa_sample_spec ss;
    ss.channels = (uint8_t)channels;
    ss.rate = sampleRate;
    stream_.sampleRate = sampleRate;
    bool known = false;
    for (const auto& f : pulseFormats)
        if (f.rtaudio == format) {
            stream_.userFormat = format;
            stream_.deviceFormat[dir] = format;
            ss.format = f.pa;
            known = true;
        }
    if (!known) {
        stream_.userFormat = format;
        stream_.deviceFormat[dir] = RTAUDIO_FLOAT32;
        ss.format = PA_SAMPLE_FLOAT32LE;
    }

    stream_.userInterleaved = !(options && (options->flags & RTAUDIO_NONINTERLEAVED));
    stream_.deviceInterleaved[dir] = true;
    stream_.nBuffers = options ? options->numberOfBuffers : 1;
    stream_.doByteSwap[dir] = false;
    stream_.nUserChannels[dir] = channels;
    stream_.nDeviceChannels[dir] = channels;
    stream_.channelOffset[dir] = 0;
    std::string streamName = "RtAudio";
    if (options && !options->streamName.empty())
        streamName = options->streamName;

    stream_.doConvertBuffer[dir] = stream_.userFormat != stream_.deviceFormat[dir] || !stream_.userInterleaved;

    auto releaseBuffers = [this]() {
        for (int d = 0; d < 2; ++d) {
            free(stream_.userBuffer[d]);
            stream_.userBuffer[d] = nullptr;
        }
        free(stream_.deviceBuffer);
        stream_.deviceBuffer = nullptr;
        stream_.state = STREAM_CLOSED;
        return false;
    };

    const size_t userBytes = (size_t)channels * *bufferSize * formatBytes(stream_.userFormat);
    stream_.userBuffer[dir] = (char*)calloc(userBytes ? userBytes : 1, 1);
    if (!stream_.userBuffer[dir]) {
        errorText_ = "RtApiPulse::probeDeviceOpen: error allocating user buffer memory.";
        return releaseBuffers();
    }
    stream_.bufferSize = *bufferSize;
    size_t bufferBytes = userBytes;
    if (stream_.doConvertBuffer[dir]) {
        const size_t frameBytes = (size_t)stream_.nDeviceChannels[dir] * formatBytes(stream_.deviceFormat[dir]);
        bool makeBuffer = true;
        if (mode == INPUT && stream_.mode == OUTPUT && stream_.deviceBuffer) {
            const size_t outBytes = (size_t)stream_.nDeviceChannels[0] * formatBytes(stream_.deviceFormat[0]);
            if (outBytes >= frameBytes)
                makeBuffer = false;
        }
        if (makeBuffer) {
            free(stream_.deviceBuffer);
            stream_.deviceBuffer = (char*)calloc(std::max<size_t>(frameBytes * *bufferSize, 1), 1);
            if (!stream_.deviceBuffer) {
                errorText_ = "RtApiPulse::probeDeviceOpen: error allocating device buffer memory.";
                return releaseBuffers();
            }
        }
        bufferBytes = frameBytes * *bufferSize;
    }
    stream_.deviceId[dir] = (unsigned int)i;
    if (stream_.doConvertBuffer[dir])
        setConvertInfo(mode, 0);

    PulseHandle* pah = (PulseHandle*)stream_.apiHandle;
    if (!pah) {
        pah = new (std::nothrow) PulseHandle;
        if (!pah || pthread_cond_init(&pah->wakeCondition, nullptr)) {
            delete pah;
            errorText_ = "RtApiPulse::probeDeviceOpen: error creating condition variable.";
            return releaseBuffers();
        }
        stream_.apiHandle = pah;
    }

    auto errorPath = [&]() {
        if (stream_.callbackInfo.isRunning) {
            stream_.callbackInfo.isRunning = false;
            pthread_mutex_lock(&stream_.mutex);
            pah->wakeAllowed = true;
            pthread_cond_signal(&pah->wakeCondition);
            pthread_mutex_unlock(&stream_.mutex);
            pthread_join(pah->callbackThread, nullptr);
        }
        if (pah->playbackConnection)
            pa_simple_free(pah->playbackConnection);
        if (pah->recordConnection)
            pa_simple_free(pah->recordConnection);
        pthread_cond_destroy(&pah->wakeCondition);
        delete pah;
        stream_.apiHandle = nullptr;
        return releaseBuffers();
    };

    int error = 0;
    if (mode == INPUT) {
        if (pah->recordConnection) // this direction is open already
            return errorPath();
        pa_buffer_attr attr;
        attr.fragsize = (uint32_t)bufferBytes;
        attr.maxlength = (uint32_t)(options && options->numberOfBuffers > 0
                                        ? bufferBytes * (options->numberOfBuffers + 1)
                                        : bufferBytes * 4);
        attr.minreq = attr.prebuf = attr.tlength = (uint32_t)-1;
        pah->recordConnection = pa_simple_new(nullptr, streamName.c_str(), PA_STREAM_RECORD, dev, "Record", &ss,
                                              nullptr, &attr, &error);
        if (!pah->recordConnection) {
            errorText_ = "RtApiPulse::probeDeviceOpen: error connecting input to PulseAudio server.";
            return errorPath();
        }
    } else if (mode == OUTPUT) {
        if (pah->playbackConnection)
            return errorPath();
        pa_buffer_attr attr;
        pa_buffer_attr* attrp = nullptr;
        if (options && options->numberOfBuffers > 0) {
            attr.maxlength = (uint32_t)(bufferBytes * options->numberOfBuffers);
            attr.tlength = attr.prebuf = attr.minreq = attr.fragsize = (uint32_t)-1;
            attrp = &attr;
        }
        pah->playbackConnection = pa_simple_new(nullptr, streamName.c_str(), PA_STREAM_PLAYBACK, dev, "Playback", &ss,
                                                nullptr, attrp, &error);
        if (!pah->playbackConnection) {
            errorText_ = "RtApiPulse::probeDeviceOpen: error connecting output to PulseAudio server.";
            return errorPath();
        }
    } else {
        errorText_ = "RtApiPulse::probeDeviceOpen: duplex not supported for PulseAudio.";
        return errorPath();
    }

    if (stream_.mode == UNINITIALIZED)
        stream_.mode = mode;
    else if (stream_.mode == mode)
        return errorPath();
    else
        stream_.mode = DUPLEX;

    if (!stream_.callbackInfo.isRunning) {
        stream_.callbackInfo.object = this;
        stream_.state = STREAM_STOPPED;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
        if (options && (options->flags & RTAUDIO_SCHEDULE_REALTIME)) {
            stream_.callbackInfo.doRealtime = true;
            sched_param param;
            param.sched_priority =
                std::clamp(options->priority, sched_get_priority_min(SCHED_RR), sched_get_priority_max(SCHED_RR));
            pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
            pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
            pthread_attr_setschedpolicy(&attr, SCHED_RR);
            pthread_attr_setschedparam(&attr, &param);
        } else {
            pthread_attr_setschedpolicy(&attr, SCHED_OTHER);
        }
        stream_.callbackInfo.isRunning = true;
        int result = pthread_create(&pah->callbackThread, &attr, pulseCallbackThread, &stream_.callbackInfo);
        pthread_attr_destroy(&attr);
        if (result != 0) {
            result = pthread_create(&pah->callbackThread, nullptr, pulseCallbackThread, &stream_.callbackInfo);
            if (result != 0) {
                stream_.callbackInfo.isRunning = false;
                errorText_ = "RtApiPulse::probeDeviceOpen: error creating thread.";
                return errorPath();
            }
        }
    }
    return true;
}

void RtApiPulse::closeStream()
{
    PulseHandle* pah = (PulseHandle*)stream_.apiHandle;
    stream_.callbackInfo.isRunning = false;
    if (pah) {
        pulseLockStream(&stream_.mutex, pah, stream_.bufferSize, stream_.sampleRate);
        if (stream_.state == STREAM_STOPPED) {
            pah->wakeAllowed = true;
            pthread_cond_signal(&pah->wakeCondition);
        }
        pthread_mutex_unlock(&stream_.mutex);
        pthread_join(pah->callbackThread, nullptr);
        if (pah->playbackConnection) {
            if (!pah->ioFailed)
                pa_simple_flush(pah->playbackConnection, nullptr);
            pa_simple_free(pah->playbackConnection);
        }
        if (pah->recordConnection)
            pa_simple_free(pah->recordConnection);
        pthread_cond_destroy(&pah->wakeCondition);
        delete pah;
        stream_.apiHandle = nullptr;
    }
    for (int i = 0; i < 2; ++i) {
        free(stream_.userBuffer[i]);
        stream_.userBuffer[i] = nullptr;
    }
    free(stream_.deviceBuffer);
    stream_.deviceBuffer = nullptr;
    clearStreamInfo();
}

void RtApiPulse::callbackEvent()
{
    PulseHandle* pah = (PulseHandle*)stream_.apiHandle;
    if (stream_.state == STREAM_STOPPED) {
        pthread_mutex_lock(&stream_.mutex);
        while (!pah->wakeAllowed)
            pthread_cond_wait(&pah->wakeCondition, &stream_.mutex);
        if (stream_.state != STREAM_RUNNING) {
            pthread_mutex_unlock(&stream_.mutex);
            return;
        }
        pthread_mutex_unlock(&stream_.mutex);
    }
    if (stream_.state == STREAM_CLOSED) {
        errorText_ = "RtApiPulse::callbackEvent(): the stream is closed ... this shouldn't happen!";
        error(RTAUDIO_WARNING);
        return;
    }

    RtAudioCallback callback = (RtAudioCallback)stream_.callbackInfo.callback;
    const int doStopStream = callback(stream_.userBuffer[0], stream_.userBuffer[1], stream_.bufferSize,
                                      getStreamTime(), 0, stream_.callbackInfo.userData);
    if (doStopStream == 2) {
        abortStream();
        return;
    }

    pthread_mutex_lock(&stream_.mutex);
    if (stream_.state == STREAM_RUNNING) {
        int pa_error = 0;
        bool failed = false;
        bool input = false;
        if (stream_.mode == OUTPUT || stream_.mode == DUPLEX) {
            void* buffer;
            size_t bytes;
            if (stream_.doConvertBuffer[0]) {
                convertBuffer(stream_.deviceBuffer, stream_.userBuffer[0], stream_.convertInfo[0]);
                buffer = stream_.deviceBuffer;
                bytes = (size_t)stream_.nDeviceChannels[0] * stream_.bufferSize * formatBytes(stream_.deviceFormat[0]);
            } else {
                buffer = stream_.userBuffer[0];
                bytes = (size_t)stream_.nUserChannels[0] * stream_.bufferSize * formatBytes(stream_.userFormat);
            }
            if (pa_simple_write(pah->playbackConnection, buffer, bytes, &pa_error) < 0)
                failed = true;
        }
        if (!failed && (stream_.mode == INPUT || stream_.mode == DUPLEX)) {
            void* buffer;
            size_t bytes;
            if (stream_.doConvertBuffer[1]) {
                buffer = stream_.deviceBuffer;
                bytes = (size_t)stream_.nDeviceChannels[1] * stream_.bufferSize * formatBytes(stream_.deviceFormat[1]);
            } else {
                buffer = stream_.userBuffer[1];
                bytes = (size_t)stream_.nUserChannels[1] * stream_.bufferSize * formatBytes(stream_.userFormat);
            }
            if (pa_simple_read(pah->recordConnection, buffer, bytes, &pa_error) < 0) {
                failed = true;
                input = true;
            } else if (stream_.doConvertBuffer[1]) {
                convertBuffer(stream_.userBuffer[1], stream_.deviceBuffer, stream_.convertInfo[1]);
            }
        }
        if (failed) {
            pah->ioFailed = true;
            errorStream_ << (input ? "RtApiPulse::callbackEvent: audio read error, "
                                   : "RtApiPulse::callbackEvent: audio write error, ")
                         << pa_strerror(pa_error) << ".";
            errorText_ = errorStream_.str();
            pthread_mutex_unlock(&stream_.mutex);
            error(RTAUDIO_SYSTEM_ERROR);
            pthread_mutex_lock(&stream_.mutex);
            stream_.state = STREAM_STOPPED;
            pah->wakeAllowed = false;
            pthread_mutex_unlock(&stream_.mutex);
            return;
        }
    }
    pthread_mutex_unlock(&stream_.mutex);
    tickStreamTime();
    if (doStopStream == 1)
        stopStream();
}

RtAudioErrorType RtApiPulse::startStream()
{
    if (stream_.state != STREAM_STOPPED) {
        errorText_ = stream_.state == STREAM_RUNNING ? "RtApiPulse::startStream(): the stream is already running!"
                                                     : "RtApiPulse::startStream(): the stream is stopping or closed!";
        return error(RTAUDIO_WARNING);
    }
    PulseHandle* pah = (PulseHandle*)stream_.apiHandle;
    pthread_mutex_lock(&stream_.mutex);
    stream_.state = STREAM_RUNNING;
    pah->wakeAllowed = true;
    pthread_cond_signal(&pah->wakeCondition);
    pthread_mutex_unlock(&stream_.mutex);
    return RTAUDIO_NO_ERROR;
}

RtAudioErrorType RtApiPulse::stopStream()
{
    if (stream_.state == STREAM_STOPPED || stream_.state == STREAM_CLOSED) {
        errorText_ = stream_.state == STREAM_STOPPED ? "RtApiPulse::stopStream(): the stream is already stopped!"
                                                     : "RtApiPulse::stopStream(): the stream is closed!";
        return error(RTAUDIO_WARNING);
    }
    PulseHandle* pah = (PulseHandle*)stream_.apiHandle;
    stream_.state = STREAM_STOPPED;
    pulseLockStream(&stream_.mutex, pah, stream_.bufferSize, stream_.sampleRate);
    if (pah) {
        pah->wakeAllowed = false;
        if (pah->playbackConnection && !pah->ioFailed) {
            int pa_error = 0;
            if (pulseBoundedDrain(pah->playbackConnection, &pa_error) < 0) {
                errorStream_ << "RtApiPulse::stopStream: error draining output device, " << pa_strerror(pa_error)
                             << ".";
                errorText_ = errorStream_.str();
                pthread_mutex_unlock(&stream_.mutex);
                return error(RTAUDIO_SYSTEM_ERROR);
            }
        }
    }
    stream_.state = STREAM_STOPPED;
    pthread_mutex_unlock(&stream_.mutex);
    return RTAUDIO_NO_ERROR;
}

RtAudioErrorType RtApiPulse::abortStream()
{
    if (stream_.state != STREAM_RUNNING) {
        errorText_ = stream_.state == STREAM_STOPPED ? "RtApiPulse::abortStream(): the stream is already stopped!"
                                                     : "RtApiPulse::abortStream(): the stream is stopping or closed!";
        return error(RTAUDIO_WARNING);
    }
    PulseHandle* pah = (PulseHandle*)stream_.apiHandle;
    stream_.state = STREAM_STOPPED;
    pulseLockStream(&stream_.mutex, pah, stream_.bufferSize, stream_.sampleRate);
    if (pah) {
        pah->wakeAllowed = false;
        if (pah->playbackConnection && !pah->ioFailed) {
            int pa_error = 0;
            if (pa_simple_flush(pah->playbackConnection, &pa_error) < 0) {
                errorStream_ << "RtApiPulse::abortStream: error flushing output device, " << pa_strerror(pa_error)
                             << ".";
                errorText_ = errorStream_.str();
                pthread_mutex_unlock(&stream_.mutex);
                return error(RTAUDIO_SYSTEM_ERROR);
            }
        }
    }
    pthread_mutex_unlock(&stream_.mutex);
    return RTAUDIO_NO_ERROR;
}
