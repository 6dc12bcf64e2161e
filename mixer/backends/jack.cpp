// The device API over a JACK server, with the client library loaded at run time: devices are
// clients that own audio ports, and a stream is a client of its own with one port per channel.

#include "qtzavomixer2/rtaudio.h"

#include <jack/jack.h>

#include <dlfcn.h>
#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>

namespace Rt {

struct JackLoader {
    struct Api {
        decltype(&::jack_client_open) jack_client_open;
        decltype(&::jack_client_close) jack_client_close;
        decltype(&::jack_activate) jack_activate;
        decltype(&::jack_deactivate) jack_deactivate;
        decltype(&::jack_connect) jack_connect;
        decltype(&::jack_get_ports) jack_get_ports;
        decltype(&::jack_get_sample_rate) jack_get_sample_rate;
        decltype(&::jack_get_buffer_size) jack_get_buffer_size;
        decltype(&::jack_on_shutdown) jack_on_shutdown;
        decltype(&::jack_port_by_name) jack_port_by_name;
        decltype(&::jack_port_get_buffer) jack_port_get_buffer;
        decltype(&::jack_port_get_latency_range) jack_port_get_latency_range;
        decltype(&::jack_port_name) jack_port_name;
        decltype(&::jack_port_register) jack_port_register;
        decltype(&::jack_port_unregister) jack_port_unregister;
        decltype(&::jack_set_process_callback) jack_set_process_callback;
        decltype(&::jack_set_xrun_callback) jack_set_xrun_callback;
        decltype(&::jack_set_error_function) jack_set_error_function;
    };

    static bool loadInto(Api& api)
    {
        static const char* const defaults[] = {"libjack.so.0", "libjack.so",
                                               "/usr/lib/x86_64-linux-gnu/pipewire-0.3/jack/libjack.so.0",
                                               "/usr/lib64/pipewire-0.3/jack/libjack.so.0",
                                               "/usr/lib/pipewire-0.3/jack/libjack.so.0"};
        std::vector<std::string> candidates;
        const char* env = getenv("RTAUDIO_JACK_LIBRARY");
        if (env && *env)
            candidates.emplace_back(env);
        else
            candidates.assign(std::begin(defaults), std::end(defaults));
        for (const auto& path : candidates) {
            void* lib = dlopen(path.c_str(), RTLD_LAZY);
            if (!lib)
                continue;
            bool ok = true;
            auto resolve = [&](auto& slot, const char* symbol) {
                if (!ok)
                    return;
                void* p = dlsym(lib, symbol);
                if (!p)
                    ok = false;
                else
                    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(p);
            };
#define RT_JACK_RESOLVE(name) resolve(api.name, #name)
            RT_JACK_RESOLVE(jack_client_open);
            RT_JACK_RESOLVE(jack_client_close);
            RT_JACK_RESOLVE(jack_activate);
            RT_JACK_RESOLVE(jack_deactivate);
            RT_JACK_RESOLVE(jack_connect);
            RT_JACK_RESOLVE(jack_get_ports);
            RT_JACK_RESOLVE(jack_get_sample_rate);
            RT_JACK_RESOLVE(jack_get_buffer_size);
            RT_JACK_RESOLVE(jack_on_shutdown);
            RT_JACK_RESOLVE(jack_port_by_name);
            RT_JACK_RESOLVE(jack_port_get_buffer);
            RT_JACK_RESOLVE(jack_port_get_latency_range);
            RT_JACK_RESOLVE(jack_port_name);
            RT_JACK_RESOLVE(jack_port_register);
            RT_JACK_RESOLVE(jack_port_unregister);
            RT_JACK_RESOLVE(jack_set_process_callback);
            RT_JACK_RESOLVE(jack_set_xrun_callback);
            RT_JACK_RESOLVE(jack_set_error_function);
#undef RT_JACK_RESOLVE
            if (ok)
                return true;
            dlclose(lib);
        }
        return false;
    }

    static Api* instance()
    {
        static Api api{};
        static const bool loaded = loadInto(api);
        return loaded ? &api : nullptr;
    }
};

} // namespace Rt

// The helper threads of one API object: counted, so that close and destruction wait for them.
struct RtApiJack::Threads {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    std::atomic<bool> orphaned{false};
    std::recursive_mutex control; // serialises start, stop, abort and close across threads
};

namespace {

const char* const jackAudioType = JACK_DEFAULT_AUDIO_TYPE;

// Set on the helper threads: a close or destructor running there must not wait for itself.
thread_local bool jackOnHelperThread = false;

struct JackHandle {
    jack_client_t* client = nullptr;
    jack_port_t** portHandles[2] = {nullptr, nullptr};
    std::string deviceNames[2];
    bool xrunPending[2] = {false, false};
    pthread_cond_t drainCondition;
    int drainCycles = 0;
    bool drainFromCallback = false;
};

struct JackThreadStart {
    RtApi::CallbackInfo* info;
    RtApiJack::Threads* threads;
    bool close;
};

void jackErrorSink(const char*) {}

int jackProcessCallback(jack_nframes_t nframes, void* infoPointer)
{
    RtApi::CallbackInfo* info = (RtApi::CallbackInfo*)infoPointer;
    RtApiJack* object = (RtApiJack*)info->object;
    return object->callbackEvent((unsigned long)nframes) ? 0 : 1;
}

int jackXrunCallback(void* handlePointer)
{
    JackHandle* handle = *(JackHandle**)handlePointer;
    if (!handle)
        return 0;
    if (handle->portHandles[0])
        handle->xrunPending[0] = true;
    if (handle->portHandles[1])
        handle->xrunPending[1] = true;
    return 0;
}

size_t jackCount(const char** ports)
{
    size_t n = 0;
    if (ports)
        while (ports[n])
            ++n;
    return n;
}

} // namespace

// Friend access for the thread bodies.
struct RtApiJackAccess {
    static RtApiJack::Threads* threads(RtApiJack* api) { return api->threads_; }
    static void* helperThread(void* arg)
    {
        JackThreadStart start = *(JackThreadStart*)arg;
        delete (JackThreadStart*)arg;
        jackOnHelperThread = true;
        RtApiJack* object = (RtApiJack*)start.info->object;
        if (start.close) {
            start.info->deviceDisconnected = true;
            object->closeStream();
        } else {
            object->stopStream();
        }
        // The object may be gone from here on (its owner may delete it once the count is 0).
        RtApiJack::Threads* threads = start.threads;
        std::lock_guard<std::mutex> lock(threads->mutex);
        --threads->running;
        threads->idle.notify_all();
        return nullptr;
    }
    static bool launch(RtApi::CallbackInfo* info, bool close)
    {
        RtApiJack* object = (RtApiJack*)info->object;
        RtApiJack::Threads* threads = object->threads_;
        JackThreadStart* start = new (std::nothrow) JackThreadStart{info, threads, close};
        if (!start)
            return false;
        {
            std::lock_guard<std::mutex> lock(threads->mutex);
            ++threads->running;
        }
        pthread_t thread;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        const int rc = pthread_create(&thread, &attr, helperThread, start);
        pthread_attr_destroy(&attr);
        if (rc != 0) {
            delete start;
            std::lock_guard<std::mutex> lock(threads->mutex);
            --threads->running;
            threads->idle.notify_all();
            return false;
        }
        return true;
    }
    static void waitIdle(RtApiJack::Threads* threads)
    {
        if (jackOnHelperThread)
            return;
        std::unique_lock<std::mutex> lock(threads->mutex);
        threads->idle.wait(lock, [threads] { return threads->running == 0; });
    }
};

namespace {

void jackShutdownCallback(void* infoPointer)
{
    RtApi::CallbackInfo* info = (RtApi::CallbackInfo*)infoPointer;
    RtApiJack* object = (RtApiJack*)info->object;
    if (!object)
        return;
    // A deactivation during a stop also lands here: only a running stream is closed.
    if (!object->isStreamRunning())
        return;
    RtApiJackAccess::threads(object)->orphaned = true;
    RtApiJackAccess::launch(info, true);
}

} // namespace

std::string escapeJackPortRegex(std::string& name)
{
    static const char special[] = "()[]{}*+?$^.|\\";
    std::string out;
    out.reserve(name.size() * 2);
    for (char c : name) {
        if (std::strchr(special, c) && c != '\0')
            out += '\\';
        out += c;
    }
    return out;
}

RtApiJack::RtApiJack() : threads_(new Threads)
{
    if (Rt::JackLoader::Api* api = Rt::JackLoader::instance())
        api->jack_set_error_function(jackErrorSink);
}

RtApiJack::~RtApiJack()
{
    RtApiJackAccess::waitIdle(threads_);
    if (stream_.state != STREAM_CLOSED)
        closeStream();
    delete threads_;
}

bool RtApiJack::teardownOrphaned() const { return threads_->orphaned; }

bool RtApiJack::closingInProgress() const
{
    std::lock_guard<std::mutex> lock(threads_->mutex);
    return threads_->running > 0;
}

void RtApiJack::probeDevices()
{
    Rt::JackLoader::Api* jack = Rt::JackLoader::instance();
    if (!jack) {
        deviceList_.clear();
        return;
    }
    jack_client_t* client = jack->jack_client_open("RtApiJackProbe", JackNoStartServer, nullptr);
    if (!client) {
        deviceList_.clear();
        errorText_ = "RtApiJack::probeDevices: Jack server not found or connection error!";
        error(RTAUDIO_WARNING);
        return;
    }
    std::vector<std::string> names;
    if (const char** ports = jack->jack_get_ports(client, nullptr, jackAudioType, 0)) {
        std::string previous;
        for (size_t i = 0; ports[i]; ++i) {
            const std::string port = ports[i];
            const size_t colon = port.find(':');
            if (colon == std::string::npos)
                continue;
            const std::string device = port.substr(0, colon);
            if (device != previous) {
                // A client whose ports are not listed together still makes one device.
                bool known = false;
                for (const auto& n : names)
                    known = known || n == device;
                if (!known)
                    names.push_back(device);
                previous = device;
            }
        }
        free(ports);
    }
    for (const auto& name : names) {
        bool listed = false;
        for (const auto& d : deviceList_)
            listed = listed || d.name == name;
        if (listed)
            continue;
        RtAudio::DeviceInfo info;
        info.name = name;
        if (probeDeviceInfo(info, client)) {
            info.ID = currentDeviceId_++;
            deviceList_.push_back(info);
        }
    }
    for (size_t i = deviceList_.size(); i-- > 0;) {
        bool present = false;
        for (const auto& n : names)
            present = present || n == deviceList_[i].name;
        if (!present)
            deviceList_.erase(deviceList_.begin() + (long)i);
    }
    jack->jack_client_close(client);
    if (names.empty()) {
        deviceList_.clear();
        return;
    }
    getDefaultInputDevice();
    getDefaultOutputDevice();
}

bool RtApiJack::probeDeviceInfo(RtAudio::DeviceInfo& info, jack_client_t* client)
{
    Rt::JackLoader::Api* jack = Rt::JackLoader::instance();
    info.sampleRates.clear();
    info.preferredSampleRate = jack->jack_get_sample_rate(client);
    info.sampleRates.push_back(info.preferredSampleRate);
    const std::string pattern = escapeJackPortRegex(info.name);
    const char** ports = jack->jack_get_ports(client, pattern.c_str(), jackAudioType, JackPortIsInput);
    info.outputChannels = (unsigned)jackCount(ports);
    free(ports);
    ports = jack->jack_get_ports(client, pattern.c_str(), jackAudioType, JackPortIsOutput);
    info.inputChannels = (unsigned)jackCount(ports);
    free(ports);
    if (info.outputChannels == 0 && info.inputChannels == 0) {
        errorText_ = "RtApiJack::getDeviceInfo: error determining Jack input/output channels!";
        error(RTAUDIO_WARNING);
        return false;
    }
    if (info.outputChannels > 0 && info.inputChannels > 0)
        info.duplexChannels = std::min(info.outputChannels, info.inputChannels);
    info.nativeFormats = RTAUDIO_FLOAT32;
    return true;
}

bool RtApiJack::probeDeviceOpen(unsigned int deviceId, StreamMode mode, unsigned int channels,
                                unsigned int firstChannel, unsigned int sampleRate, RtAudioFormat format,
                                unsigned int* bufferSize, RtAudio::StreamOptions* options)
{
    Rt::JackLoader::Api* jack = Rt::JackLoader::instance();
    if (!jack) {
        errorText_ = "RtApiJack::probeDeviceOpen: no JACK client library available on this system!";
        error(RTAUDIO_WARNING);
        return false;
    }
    if (mode != OUTPUT && mode != INPUT)
        return false;
    JackHandle* handle = (JackHandle*)stream_.apiHandle;
    jack_client_t* client = nullptr;
    bool ownClient = false;
    if (mode == OUTPUT || (mode == INPUT && stream_.mode != OUTPUT)) {
        const std::string clientName =
            options && !options->streamName.empty() ? options->streamName : std::string("RtApiJack");
        client = jack->jack_client_open(clientName.c_str(), JackNoStartServer, nullptr);
        if (!client) {
            errorText_ = "RtApiJack::probeDeviceOpen: Jack server not found or connection error!";
            error(RTAUDIO_WARNING);
            return false;
        }
        ownClient = true;
    } else {
        if (!handle)
            return false;
        client = handle->client;
    }
    auto failEarly = [&]() {
        if (ownClient)
            jack->jack_client_close(client);
        return false;
    };

    std::string deviceName;
    for (const auto& d : deviceList_)
        if (d.ID == deviceId)
            deviceName = d.name;
    if (deviceName.empty()) {
        errorText_ = "RtApiJack::probeDeviceOpen: device ID is invalid!";
        return failEarly();
    }
    const unsigned long flag = mode == OUTPUT ? JackPortIsInput : JackPortIsOutput;
    const std::string pattern = escapeJackPortRegex(deviceName);
    const bool dontConnect = options && (options->flags & RTAUDIO_JACK_DONT_CONNECT);
    if (!dontConnect) {
        const char** ports = jack->jack_get_ports(client, pattern.c_str(), jackAudioType, flag);
        const size_t n = jackCount(ports);
        free(ports);
        if (n < (size_t)channels + firstChannel) {
            errorStream_ << "RtApiJack::probeDeviceOpen: requested number of channels (" << channels
                         << ") + offset (" << firstChannel << ") not found for specified device (" << deviceName
                         << ").";
            errorText_ = errorStream_.str();
            errorStream_.str("");
            return failEarly();
        }
    }
    const unsigned int serverRate = jack->jack_get_sample_rate(client);
    if (sampleRate != serverRate) {
        errorStream_ << "RtApiJack::probeDeviceOpen: the requested sample rate (" << sampleRate
                     << ") is different than the JACK server rate (" << serverRate << ").";
        errorText_ = errorStream_.str();
        errorStream_.str("");
        return failEarly();
    }
    stream_.sampleRate = serverRate;
    if (const char** ports = jack->jack_get_ports(client, pattern.c_str(), jackAudioType, flag)) {
        if (firstChannel < jackCount(ports)) {
            if (jack_port_t* port = jack->jack_port_by_name(client, ports[firstChannel])) {
                jack_latency_range_t range{0, 0};
                jack->jack_port_get_latency_range(port, mode == OUTPUT ? JackPlaybackLatency : JackCaptureLatency,
                                                  &range);
                stream_.latency[mode] = range.min;
            }
        }
        free(ports);
    }
    stream_.deviceFormat[mode] = RTAUDIO_FLOAT32;
    stream_.userFormat = format;
    stream_.userInterleaved = !(options && (options->flags & RTAUDIO_NONINTERLEAVED));
    stream_.deviceInterleaved[mode] = false;
    stream_.doByteSwap[mode] = false;
    *bufferSize = jack->jack_get_buffer_size(client);
    stream_.bufferSize = *bufferSize;
    stream_.nUserChannels[mode] = channels;
    stream_.nDeviceChannels[mode] = channels;
    stream_.doConvertBuffer[mode] = format != RTAUDIO_FLOAT32 || (stream_.userInterleaved && channels > 1);

    auto failLate = [&]() {
        if (handle) {
            pthread_cond_destroy(&handle->drainCondition);
            jack->jack_client_close(handle->client);
            free(handle->portHandles[0]);
            free(handle->portHandles[1]);
            delete handle;
            stream_.apiHandle = nullptr;
        } else if (ownClient) {
            jack->jack_client_close(client);
        }
        for (int i = 0; i < 2; ++i) {
            free(stream_.userBuffer[i]);
            stream_.userBuffer[i] = nullptr;
        }
        free(stream_.deviceBuffer);
        stream_.deviceBuffer = nullptr;
        stream_.state = STREAM_CLOSED;
        return false;
    };

    if (!handle) {
        handle = new (std::nothrow) JackHandle;
        if (!handle) {
            errorText_ = "RtApiJack::probeDeviceOpen: error allocating JackHandle memory.";
            return failLate();
        }
        if (pthread_cond_init(&handle->drainCondition, nullptr)) {
            delete handle;
            handle = nullptr;
            errorText_ = "RtApiJack::probeDeviceOpen: error initializing pthread condition variable.";
            return failLate();
        }
        stream_.apiHandle = handle;
        handle->client = client;
    }
    handle->deviceNames[mode] = deviceName;

    const size_t userBytes = (size_t)channels * *bufferSize * formatBytes(format);
    free(stream_.userBuffer[mode]);
    stream_.userBuffer[mode] = (char*)calloc(userBytes ? userBytes : 1, 1);
    if (!stream_.userBuffer[mode]) {
        errorText_ = "RtApiJack::probeDeviceOpen: error allocating user buffer memory.";
        return failLate();
    }
    if (stream_.doConvertBuffer[mode]) {
        const size_t frameBytes = (size_t)stream_.nDeviceChannels[mode] * 4;
        bool makeBuffer = true;
        if (mode == INPUT && stream_.mode == OUTPUT && stream_.deviceBuffer) {
            const size_t outBytes = (size_t)stream_.nDeviceChannels[0] * 4;
            if (frameBytes < outBytes)
                makeBuffer = false;
        }
        if (makeBuffer) {
            free(stream_.deviceBuffer);
            stream_.deviceBuffer = (char*)calloc(std::max<size_t>(frameBytes * *bufferSize, 1), 1);
            if (!stream_.deviceBuffer) {
                errorText_ = "RtApiJack::probeDeviceOpen: error allocating device buffer memory.";
                return failLate();
            }
        }
    }
    handle->portHandles[mode] = (jack_port_t**)calloc(channels, sizeof(jack_port_t*));
    if (!handle->portHandles[mode]) {
        errorText_ = "RtApiJack::probeDeviceOpen: error allocating port memory.";
        return failLate();
    }
    stream_.channelOffset[mode] = firstChannel;
    stream_.state = STREAM_STOPPED;
    stream_.callbackInfo.object = this;

    if (mode == INPUT && stream_.mode == OUTPUT) {
        stream_.mode = DUPLEX;
    } else {
        stream_.mode = mode;
        jack->jack_set_process_callback(handle->client, jackProcessCallback, &stream_.callbackInfo);
        jack->jack_set_xrun_callback(handle->client, jackXrunCallback, &stream_.apiHandle);
        jack->jack_on_shutdown(handle->client, jackShutdownCallback, &stream_.callbackInfo);
    }
    char label[64];
    for (unsigned int i = 0; i < channels; ++i) {
        snprintf(label, sizeof(label), mode == OUTPUT ? "outport %d" : "inport %d", (int)i);
        handle->portHandles[mode][i] = jack->jack_port_register(handle->client, label, jackAudioType,
                                                                mode == OUTPUT ? JackPortIsOutput : JackPortIsInput, 0);
        if (!handle->portHandles[mode][i]) {
            errorText_ = mode == OUTPUT ? "RtApiJack::probeDeviceOpen: error registering output port!"
                                        : "RtApiJack::probeDeviceOpen: error registering input port!";
            return failLate();
        }
    }
    if (stream_.doConvertBuffer[mode])
        setConvertInfo(mode, 0);
    if (dontConnect)
        autoConnect = false;
    return true;
}

void RtApiJack::closeStream()
{
    RtApiJackAccess::waitIdle(threads_);
    std::unique_lock<std::recursive_mutex> control(threads_->control);
    if (stream_.state == STREAM_CLOSED) {
        errorText_ = "RtApiJack::closeStream(): no open stream to close!";
        error(RTAUDIO_WARNING);
        return;
    }
    Rt::JackLoader::Api* jack = Rt::JackLoader::instance();
    JackHandle* handle = (JackHandle*)stream_.apiHandle;
    if (handle && jack) {
        if (stream_.state == STREAM_RUNNING)
            jack->jack_deactivate(handle->client);
        if (handle->portHandles[0] && (stream_.mode == OUTPUT || stream_.mode == DUPLEX))
            for (unsigned i = 0; i < stream_.nUserChannels[0]; ++i)
                if (handle->portHandles[0][i])
                    jack->jack_port_unregister(handle->client, handle->portHandles[0][i]);
        if (handle->portHandles[1] && (stream_.mode == INPUT || stream_.mode == DUPLEX))
            for (unsigned i = 0; i < stream_.nUserChannels[1]; ++i)
                if (handle->portHandles[1][i])
                    jack->jack_port_unregister(handle->client, handle->portHandles[1][i]);
        jack->jack_client_close(handle->client);
        free(handle->portHandles[0]);
        free(handle->portHandles[1]);
        pthread_cond_destroy(&handle->drainCondition);
        delete handle;
        stream_.apiHandle = nullptr;
    }
    const bool disconnected = stream_.callbackInfo.deviceDisconnected;
    for (int i = 0; i < 2; ++i) {
        free(stream_.userBuffer[i]);
        stream_.userBuffer[i] = nullptr;
    }
    free(stream_.deviceBuffer);
    stream_.deviceBuffer = nullptr;
    clearStreamInfo();
    if (!disconnected)
        return;
    // The report comes last, from copies: its receiver may delete this object.
    RtAudioErrorCallback callback = errorCallback_;
    const std::string text = "RtApiJack: the Jack server is shutting down this client ... stream stopped and closed!";
    errorText_ = text;
    control.unlock();
    if (callback)
        callback(RTAUDIO_DEVICE_DISCONNECT, text);
    else
        std::cerr << '\n' << text << "\n\n";
}

bool RtApiJack::callbackEvent(unsigned long nframes)
{
    const StreamState state = stream_.state;
    if (state == STREAM_STOPPED || state == STREAM_STOPPING)
        return true;
    if (state == STREAM_CLOSED) {
        errorText_ = "RtApiJack::callbackEvent(): the stream is closed ... this shouldn't happen!";
        error(RTAUDIO_WARNING);
        return false;
    }
    if (nframes != stream_.bufferSize) {
        errorText_ = "RtApiJack::callbackEvent(): the JACK buffer size has changed ... cannot process!";
        error(RTAUDIO_WARNING);
        return false;
    }
    Rt::JackLoader::Api* jack = Rt::JackLoader::instance();
    JackHandle* handle = (JackHandle*)stream_.apiHandle;
    CallbackInfo* info = &stream_.callbackInfo;
    if (handle->drainCycles > 3) {
        stream_.state = STREAM_STOPPING;
        if (handle->drainFromCallback)
            RtApiJackAccess::launch(info, false);
        else
            pthread_cond_signal(&handle->drainCondition);
        return true;
    }
    if (handle->drainCycles == 0) {
        RtAudioCallback callback = (RtAudioCallback)info->callback;
        RtAudioStreamStatus status = 0;
        if (stream_.mode != INPUT && handle->xrunPending[0]) {
            status |= RTAUDIO_OUTPUT_UNDERFLOW;
            handle->xrunPending[0] = false;
        }
        if (stream_.mode != OUTPUT && handle->xrunPending[1]) {
            status |= RTAUDIO_INPUT_OVERFLOW;
            handle->xrunPending[1] = false;
        }
        const int result = callback(stream_.userBuffer[0], stream_.userBuffer[1], stream_.bufferSize,
                                    getStreamTime(), status, info->userData);
        if (result == 2) {
            stream_.state = STREAM_STOPPING;
            handle->drainCycles = 2;
            RtApiJackAccess::launch(info, false);
            return true;
        }
        if (result == 1) {
            handle->drainCycles = 1;
            handle->drainFromCallback = true;
        }
    }
    const size_t bytes = sizeof(jack_default_audio_sample_t) * nframes;
    if (stream_.mode == OUTPUT || stream_.mode == DUPLEX) {
        jack_port_t** ports = handle->portHandles[0];
        if (handle->drainCycles > 1) {
            for (unsigned i = 0; i < stream_.nDeviceChannels[0]; ++i)
                if (ports[i])
                    memset(jack->jack_port_get_buffer(ports[i], (jack_nframes_t)nframes), 0, bytes);
        } else if (stream_.doConvertBuffer[0]) {
            convertBuffer(stream_.deviceBuffer, stream_.userBuffer[0], stream_.convertInfo[0]);
            for (unsigned i = 0; i < stream_.nDeviceChannels[0]; ++i)
                if (ports[i])
                    memcpy(jack->jack_port_get_buffer(ports[i], (jack_nframes_t)nframes),
                           stream_.deviceBuffer + i * bytes, bytes);
        } else {
            for (unsigned i = 0; i < stream_.nUserChannels[0]; ++i)
                if (ports[i])
                    memcpy(jack->jack_port_get_buffer(ports[i], (jack_nframes_t)nframes),
                           stream_.userBuffer[0] + i * bytes, bytes);
        }
    }
    if (handle->drainCycles != 0) {
        handle->drainCycles++;
        tickStreamTime();
        return true;
    }
    if (stream_.mode == INPUT || stream_.mode == DUPLEX) {
        jack_port_t** ports = handle->portHandles[1];
        if (stream_.doConvertBuffer[1]) {
            for (unsigned i = 0; i < stream_.nDeviceChannels[1]; ++i)
                if (ports[i])
                    memcpy(stream_.deviceBuffer + i * bytes,
                           jack->jack_port_get_buffer(ports[i], (jack_nframes_t)nframes), bytes);
            convertBuffer(stream_.userBuffer[1], stream_.deviceBuffer, stream_.convertInfo[1]);
        } else {
            for (unsigned i = 0; i < stream_.nUserChannels[1]; ++i)
                if (ports[i])
                    memcpy(stream_.userBuffer[1] + i * bytes,
                           jack->jack_port_get_buffer(ports[i], (jack_nframes_t)nframes), bytes);
        }
    }
    tickStreamTime();
    return true;
}

RtAudioErrorType RtApiJack::startStream()
{
    std::lock_guard<std::recursive_mutex> control(threads_->control);
    if (stream_.state != STREAM_STOPPED) {
        errorText_ = stream_.state == STREAM_RUNNING ? "RtApiJack::startStream(): the stream is already running!"
                                                     : "RtApiJack::startStream(): the stream is stopping or closed!";
        return error(RTAUDIO_WARNING);
    }
    Rt::JackLoader::Api* jack = Rt::JackLoader::instance();
    JackHandle* handle = (JackHandle*)stream_.apiHandle;
    if (!jack || !handle || jack->jack_activate(handle->client)) {
        errorText_ = "RtApiJack::startStream(): unable to activate JACK client!";
        return error(RTAUDIO_SYSTEM_ERROR);
    }
    if (autoConnect && (stream_.mode == OUTPUT || stream_.mode == DUPLEX)) {
        const std::string pattern = escapeJackPortRegex(handle->deviceNames[0]);
        const char** ports = jack->jack_get_ports(handle->client, pattern.c_str(), jackAudioType, JackPortIsInput);
        if (!ports) {
            errorText_ = "RtApiJack::startStream(): error determining available JACK input ports!";
            return error(RTAUDIO_SYSTEM_ERROR);
        }
        const size_t n = jackCount(ports);
        for (unsigned i = 0; i < stream_.nUserChannels[0]; ++i) {
            const size_t k = (size_t)stream_.channelOffset[0] + i;
            if (k >= n || jack->jack_connect(handle->client, jack->jack_port_name(handle->portHandles[0][i]),
                                             ports[k])) {
                free(ports);
                errorText_ = "RtApiJack::startStream(): error connecting output ports!";
                return error(RTAUDIO_SYSTEM_ERROR);
            }
        }
        free(ports);
    }
    if (autoConnect && (stream_.mode == INPUT || stream_.mode == DUPLEX)) {
        const std::string pattern = escapeJackPortRegex(handle->deviceNames[1]);
        const char** ports = jack->jack_get_ports(handle->client, pattern.c_str(), jackAudioType, JackPortIsOutput);
        if (!ports) {
            errorText_ = "RtApiJack::startStream(): error determining available JACK output ports!";
            return error(RTAUDIO_SYSTEM_ERROR);
        }
        const size_t n = jackCount(ports);
        for (unsigned i = 0; i < stream_.nUserChannels[1]; ++i) {
            const size_t k = (size_t)stream_.channelOffset[1] + i;
            if (k >= n || jack->jack_connect(handle->client, ports[k],
                                             jack->jack_port_name(handle->portHandles[1][i]))) {
                free(ports);
                errorText_ = "RtApiJack::startStream(): error connecting input ports!";
                return error(RTAUDIO_SYSTEM_ERROR);
            }
        }
        free(ports);
    }
    handle->drainCycles = 0;
    handle->drainFromCallback = false;
    stream_.state = STREAM_RUNNING;
    return RTAUDIO_NO_ERROR;
}

RtAudioErrorType RtApiJack::stopStream()
{
    std::lock_guard<std::recursive_mutex> control(threads_->control);
    if (stream_.state != STREAM_RUNNING && stream_.state != STREAM_STOPPING) {
        errorText_ = stream_.state == STREAM_STOPPED ? "RtApiJack::stopStream(): the stream is already stopped!"
                                                     : "RtApiJack::stopStream(): the stream is closed!";
        return error(RTAUDIO_WARNING);
    }
    Rt::JackLoader::Api* jack = Rt::JackLoader::instance();
    JackHandle* handle = (JackHandle*)stream_.apiHandle;
    if ((stream_.mode == OUTPUT || stream_.mode == DUPLEX) && handle->drainCycles == 0) {
        pthread_mutex_lock(&stream_.mutex);
        handle->drainCycles = 2;
        timespec deadline;
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += 2;
        int rc = 0;
        while (handle->drainCycles <= 3 && rc != ETIMEDOUT && stream_.state == STREAM_RUNNING)
            rc = pthread_cond_timedwait(&handle->drainCondition, &stream_.mutex, &deadline);
        pthread_mutex_unlock(&stream_.mutex);
    }
    jack->jack_deactivate(handle->client);
    stream_.state = STREAM_STOPPED;
    return RTAUDIO_NO_ERROR;
}

RtAudioErrorType RtApiJack::abortStream()
{
    std::lock_guard<std::recursive_mutex> control(threads_->control);
    if (stream_.state != STREAM_RUNNING) {
        errorText_ = stream_.state == STREAM_STOPPED ? "RtApiJack::abortStream(): the stream is already stopped!"
                                                     : "RtApiJack::abortStream(): the stream is stopping or closed!";
        return error(RTAUDIO_WARNING);
    }
    JackHandle* handle = (JackHandle*)stream_.apiHandle;
    handle->drainCycles = 2;
    return stopStream();
}
