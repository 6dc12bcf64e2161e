// The device API front and the common base of its back ends.

#include "qtzavomixer2/rtaudio.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

extern "C" {
const RtAudio::Api rtaudio_compiled_apis[] = {RtAudio::LINUX_ALSA,     RtAudio::UNIX_JACK,     RtAudio::LINUX_PULSE,
                                              RtAudio::LINUX_PIPEWIRE, RtAudio::RTAUDIO_DUMMY, RtAudio::UNSPECIFIED};
const unsigned int rtaudio_num_compiled_apis = 5;
const char* rtaudio_api_names[][2] = {
    {"unspecified", "Unknown"}, {"core", "CoreAudio"},   {"alsa", "ALSA"},     {"jack", "Jack"},
    {"pulse", "Pulse"},         {"oss", "OpenSoundSystem"}, {"asio", "ASIO"},  {"wasapi", "WASAPI"},
    {"ds", "DirectSound"},      {"dummy", "Dummy"},      {"pipewire", "PipeWire"}};
}

const unsigned int RtApi::MAX_SAMPLE_RATES = 14;
const unsigned int RtApi::SAMPLE_RATES[] = {4000,  5512,  8000,  9600,  11025, 16000,  22050,
                                            32000, 44100, 48000, 88200, 96000, 176400, 192000};

// ---- RtAudio -------------------------------------------------------------------------------

std::string RtAudio::getVersion() { return "6.0.1"; }

void RtAudio::getCompiledApi(std::vector<RtAudio::Api>& apis)
{
    apis.assign(rtaudio_compiled_apis, rtaudio_compiled_apis + rtaudio_num_compiled_apis);
}

std::string RtAudio::getApiName(RtAudio::Api api)
{
    if (api < 0 || api >= RtAudio::NUM_APIS)
        return "";
    return rtaudio_api_names[api][0];
}

std::string RtAudio::getApiDisplayName(RtAudio::Api api)
{
    if (api < 0 || api >= RtAudio::NUM_APIS)
        return "Unknown";
    return rtaudio_api_names[api][1];
}

RtAudio::Api RtAudio::getCompiledApiByName(const std::string& name)
{
    for (unsigned i = 0; i < rtaudio_num_compiled_apis; ++i)
        if (name == rtaudio_api_names[rtaudio_compiled_apis[i]][0])
            return rtaudio_compiled_apis[i];
    return RtAudio::UNSPECIFIED;
}

RtAudio::Api RtAudio::getCompiledApiByDisplayName(const std::string& name)
{
    for (unsigned i = 0; i < rtaudio_num_compiled_apis; ++i)
        if (name == rtaudio_api_names[rtaudio_compiled_apis[i]][1])
            return rtaudio_compiled_apis[i];
    return RtAudio::UNSPECIFIED;
}

void RtAudio::openRtApi(RtAudio::Api api)
{
    delete rtapi_;
    rtapi_ = nullptr;
    switch (api) {
    case LINUX_ALSA: rtapi_ = new RtApiAlsa(); break;
    case LINUX_PULSE: rtapi_ = new RtApiPulse(); break;
    case UNIX_JACK: rtapi_ = new RtApiJack(); break;
    case LINUX_PIPEWIRE: rtapi_ = new RtApiPipeWire(); break;
    case RTAUDIO_DUMMY: rtapi_ = new RtApiDummy(); break;
    default: break; // not built into this library
    }
}

static void rtaudioReport(const RtAudioErrorCallback& cb, RtAudioErrorType type, const std::string& text)
{
    if (cb)
        cb(type, text);
    else
        std::cerr << '\n' << text << "\n" << std::endl;
}

RtAudio::RtAudio(RtAudio::Api api, RtAudioErrorCallback&& errorCallback)
{
    if (api != UNSPECIFIED) {
        openRtApi(api);
        if (rtapi_) {
            if (errorCallback)
                rtapi_->setErrorCallback(errorCallback);
            return;
        }
        rtaudioReport(errorCallback, RTAUDIO_INVALID_USE, "RtAudio: no compiled support for specified API argument!");
    }
    for (unsigned i = 0; i < rtaudio_num_compiled_apis; ++i) {
        openRtApi(rtaudio_compiled_apis[i]);
        if (rtapi_ && !rtapi_->getDeviceNames().empty())
            break;
    }
    if (!rtapi_ && rtaudio_num_compiled_apis > 0) {
        // The last API that made an object stays, even without devices.
        for (unsigned i = rtaudio_num_compiled_apis; i-- > 0 && !rtapi_;)
            openRtApi(rtaudio_compiled_apis[i]);
    }
    if (rtapi_) {
        if (errorCallback)
            rtapi_->setErrorCallback(errorCallback);
        return;
    }
    // The process goes on: every later call answers failure.
    rtaudioReport(errorCallback, RTAUDIO_INVALID_USE, "RtAudio: no compiled API support found ... critical error!");
}

RtAudio::~RtAudio() { delete rtapi_; }

RtAudio::Api RtAudio::getCurrentApi() { return rtapi_ ? rtapi_->getCurrentApi() : UNSPECIFIED; }
unsigned int RtAudio::getDeviceCount() { return rtapi_ ? rtapi_->getDeviceCount() : 0; }
std::vector<unsigned int> RtAudio::getDeviceIds() { return rtapi_ ? rtapi_->getDeviceIds() : std::vector<unsigned>(); }
std::vector<std::string> RtAudio::getDeviceNames()
{
    return rtapi_ ? rtapi_->getDeviceNames() : std::vector<std::string>();
}
RtAudio::DeviceInfo RtAudio::getDeviceInfo(unsigned int deviceId)
{
    return rtapi_ ? rtapi_->getDeviceInfo(deviceId) : RtAudio::DeviceInfo();
}
unsigned int RtAudio::getDefaultOutputDevice() { return rtapi_ ? rtapi_->getDefaultOutputDevice() : 0; }
unsigned int RtAudio::getDefaultInputDevice() { return rtapi_ ? rtapi_->getDefaultInputDevice() : 0; }
RtAudioErrorType RtAudio::openStream(RtAudio::StreamParameters* outputParameters,
                                     RtAudio::StreamParameters* inputParameters, RtAudioFormat format,
                                     unsigned int sampleRate, unsigned int* bufferFrames, RtAudioCallback callback,
                                     void* userData, RtAudio::StreamOptions* options)
{
    if (!rtapi_)
        return RTAUDIO_INVALID_USE;
    return rtapi_->openStream(outputParameters, inputParameters, format, sampleRate, bufferFrames, callback,
                              userData, options);
}
void RtAudio::closeStream()
{
    if (rtapi_)
        rtapi_->closeStream();
}
RtAudioErrorType RtAudio::startStream() { return rtapi_ ? rtapi_->startStream() : RTAUDIO_INVALID_USE; }
RtAudioErrorType RtAudio::stopStream() { return rtapi_ ? rtapi_->stopStream() : RTAUDIO_INVALID_USE; }
RtAudioErrorType RtAudio::abortStream() { return rtapi_ ? rtapi_->abortStream() : RTAUDIO_INVALID_USE; }
bool RtAudio::isStreamOpen() { return rtapi_ && rtapi_->isStreamOpen(); }
bool RtAudio::isStreamRunning() { return rtapi_ && rtapi_->isStreamRunning(); }
double RtAudio::getStreamTime() { return rtapi_ ? rtapi_->getStreamTime() : 0.0; }
void RtAudio::setStreamTime(double time)
{
    if (rtapi_)
        rtapi_->setStreamTime(time);
}
long RtAudio::getStreamLatency() { return rtapi_ ? rtapi_->getStreamLatency() : 0; }
unsigned int RtAudio::getStreamSampleRate() { return rtapi_ ? rtapi_->getStreamSampleRate() : 0; }
void RtAudio::setErrorCallback(RtAudioErrorCallback errorCallback)
{
    if (rtapi_)
        rtapi_->setErrorCallback(errorCallback);
}
void RtAudio::showWarnings(bool value)
{
    if (rtapi_)
        rtapi_->showWarnings(value);
}

// ---- RtApi ---------------------------------------------------------------------------------

RtApi::RtApi()
{
    stream_.state = STREAM_CLOSED;
    clearStreamInfo();
    pthread_mutex_init(&stream_.mutex, nullptr);
}

RtApi::~RtApi() { pthread_mutex_destroy(&stream_.mutex); }

void RtApi::closeStream() {}
double RtApi::getStreamTime() const { return stream_.streamTime; }
void RtApi::setStreamTime(double time)
{
    if (time >= 0.0) // also refuses NaN
        stream_.streamTime = time;
}
bool RtApi::teardownOrphaned() const { return false; }
bool RtApi::closingInProgress() const { return false; }
void RtApi::probeDevices() {}
bool RtApi::probeDeviceOpen(unsigned int, StreamMode, unsigned int, unsigned int, unsigned int, RtAudioFormat,
                            unsigned int*, RtAudio::StreamOptions*)
{
    return false;
}

std::vector<unsigned int> RtApi::getDeviceIds()
{
    probeDevices();
    std::vector<unsigned int> ids;
    for (const auto& d : deviceList_)
        ids.push_back(d.ID);
    return ids;
}

std::vector<std::string> RtApi::getDeviceNames()
{
    probeDevices();
    std::vector<std::string> names;
    for (const auto& d : deviceList_)
        names.push_back(d.name);
    return names;
}

unsigned int RtApi::getDeviceCount()
{
    probeDevices();
    return (unsigned int)deviceList_.size();
}

RtAudio::DeviceInfo RtApi::getDeviceInfo(unsigned int deviceId)
{
    if (deviceList_.empty())
        probeDevices();
    for (const auto& d : deviceList_)
        if (d.ID == deviceId)
            return d;
    errorText_ = "RtApi::getDeviceInfo: deviceId argument not found.";
    error(RTAUDIO_INVALID_PARAMETER);
    return RtAudio::DeviceInfo();
}

unsigned int RtApi::getDefaultOutputDevice()
{
    if (deviceList_.empty())
        probeDevices();
    for (const auto& d : deviceList_)
        if (d.isDefaultOutput)
            return d.ID;
    for (auto& d : deviceList_)
        if (d.outputChannels > 0) {
            d.isDefaultOutput = true;
            return d.ID;
        }
    return 0;
}

unsigned int RtApi::getDefaultInputDevice()
{
    if (deviceList_.empty())
        probeDevices();
    for (const auto& d : deviceList_)
        if (d.isDefaultInput)
            return d.ID;
    for (auto& d : deviceList_)
        if (d.inputChannels > 0) {
            d.isDefaultInput = true;
            return d.ID;
        }
    return 0;
}

RtAudioErrorType RtApi::openStream(RtAudio::StreamParameters* oParams, RtAudio::StreamParameters* iParams,
                                   RtAudioFormat format, unsigned int sampleRate, unsigned int* bufferFrames,
                                   RtAudioCallback callback, void* userData, RtAudio::StreamOptions* options)
{
    if (stream_.state != STREAM_CLOSED) {
        errorText_ = "RtApi::openStream: a stream is already open!";
        return error(RTAUDIO_INVALID_USE);
    }
    clearStreamInfo();
    if (oParams && oParams->nChannels < 1) {
        errorText_ = "RtApi::openStream: a non-NULL output StreamParameters structure cannot have an nChannels value "
                     "less than one.";
        return error(RTAUDIO_INVALID_PARAMETER);
    }
    if (iParams && iParams->nChannels < 1) {
        errorText_ = "RtApi::openStream: a non-NULL input StreamParameters structure cannot have an nChannels value "
                     "less than one.";
        return error(RTAUDIO_INVALID_PARAMETER);
    }
    if (!oParams && !iParams) {
        errorText_ = "RtApi::openStream: input and output StreamParameters structures are both NULL!";
        return error(RTAUDIO_INVALID_PARAMETER);
    }
    const unsigned int bytes = formatBytes(format);
    if (bytes == 0) {
        errorText_ = "RtApi::openStream: 'format' parameter value is undefined.";
        return error(RTAUDIO_INVALID_PARAMETER);
    }
    if (!callback) {
        errorText_ = "RtApi::openStream: 'callback' parameter is NULL.";
        return error(RTAUDIO_INVALID_PARAMETER);
    }
    if (!bufferFrames || *bufferFrames > 2147483647u / (bytes * 64u)) {
        errorText_ = "RtApi::openStream: 'bufferFrames' parameter is NULL or absurdly large.";
        return error(RTAUDIO_INVALID_PARAMETER);
    }
    if (deviceList_.empty())
        probeDevices();
    auto known = [this](unsigned int id) {
        for (const auto& d : deviceList_)
            if (d.ID == id)
                return true;
        return false;
    };
    if (oParams && !known(oParams->deviceId)) {
        errorText_ = "RtApi::openStream: output device ID is invalid.";
        return error(RTAUDIO_INVALID_PARAMETER);
    }
    if (iParams && !known(iParams->deviceId)) {
        errorText_ = "RtApi::openStream: input device ID is invalid.";
        return error(RTAUDIO_INVALID_PARAMETER);
    }
    if (oParams && oParams->nChannels > 0) {
        if (!probeDeviceOpen(oParams->deviceId, OUTPUT, oParams->nChannels, oParams->firstChannel, sampleRate, format,
                             bufferFrames, options))
            return error(RTAUDIO_SYSTEM_ERROR);
    }
    if (iParams && iParams->nChannels > 0) {
        if (!probeDeviceOpen(iParams->deviceId, INPUT, iParams->nChannels, iParams->firstChannel, sampleRate, format,
                             bufferFrames, options)) {
            // The output side may still be open (a back end releases it only on some failures):
            // a failed open leaves nothing behind.
            if (stream_.state != STREAM_CLOSED) {
                const std::string text = errorText_;
                closeStream();
                errorText_ = text;
            }
            return error(RTAUDIO_SYSTEM_ERROR);
        }
    }
    stream_.callbackInfo.callback = (void*)callback;
    stream_.callbackInfo.userData = userData;
    if (options)
        options->numberOfBuffers = stream_.nBuffers;
    stream_.state = STREAM_STOPPED;
    return RTAUDIO_NO_ERROR;
}

long RtApi::getStreamLatency()
{
    long total = 0;
    if (stream_.mode == OUTPUT || stream_.mode == DUPLEX)
        total += (long)stream_.latency[0];
    if (stream_.mode == INPUT || stream_.mode == DUPLEX)
        total += (long)stream_.latency[1];
    return total;
}

unsigned int RtApi::getStreamSampleRate()
{
    if (stream_.state == STREAM_CLOSED)
        return 0;
    return stream_.sampleRate;
}

RtAudioErrorType RtApi::error(RtAudioErrorType type)
{
    errorStream_.str("");
    errorStream_.clear();
    if (type == RTAUDIO_WARNING && !showWarnings_)
        return type;
    if (errorCallback_)
        errorCallback_(type, errorText_);
    else
        std::cerr << '\n' << errorText_ << "\n\n";
    return type;
}

void RtApi::clearStreamInfo()
{
    stream_.mode = UNINITIALIZED;
    stream_.state = STREAM_CLOSED;
    stream_.sampleRate = 0;
    stream_.bufferSize = 0;
    stream_.nBuffers = 0;
    stream_.userFormat = 0;
    stream_.userInterleaved = true;
    stream_.streamTime = 0.0;
    stream_.apiHandle = nullptr;
    stream_.deviceBuffer = nullptr;
    stream_.callbackInfo.callback = nullptr;
    stream_.callbackInfo.userData = nullptr;
    stream_.callbackInfo.isRunning = false;
    stream_.callbackInfo.deviceDisconnected = false;
    for (int i = 0; i < 2; ++i) {
        stream_.deviceId[i] = 11111;
        stream_.doConvertBuffer[i] = false;
        stream_.deviceInterleaved[i] = true;
        stream_.doByteSwap[i] = false;
        stream_.nUserChannels[i] = 0;
        stream_.nDeviceChannels[i] = 0;
        stream_.channelOffset[i] = 0;
        stream_.deviceFormat[i] = 0;
        stream_.latency[i] = 0;
        stream_.userBuffer[i] = nullptr;
        stream_.convertInfo[i].channels = 0;
        stream_.convertInfo[i].inJump = 0;
        stream_.convertInfo[i].outJump = 0;
        stream_.convertInfo[i].inFormat = 0;
        stream_.convertInfo[i].outFormat = 0;
        stream_.convertInfo[i].inOffset.clear();
        stream_.convertInfo[i].outOffset.clear();
    }
}

void RtApi::tickStreamTime() { stream_.streamTime += (double)stream_.bufferSize / (double)stream_.sampleRate; }
