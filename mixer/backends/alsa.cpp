// The device API over ALSA: card and plug-in enumeration, device probing, and blocking PCM streams
// with one callback thread each.

#include "qtzavomixer2/rtaudio.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <unistd.h>

namespace {

struct AlsaHandle {
    snd_pcm_t* pcm[2] = {nullptr, nullptr};
    bool linked = false;
    bool xrunPending[2] = {false, false};
    pthread_cond_t wakeCondition;
    bool wakeAllowed = false;
    // Cycles until the latencies are asked again: a delay query costs as much as a transfer
    // through some plug-ins, so it runs about ten times a second.
    unsigned latencyCountdown = 0;
};

const char* alsaText(int r)
{
    const char* t = snd_strerror(r);
    return t ? t : "";
}

long long alsaNowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Channel cap of plug-in devices: the leading digits of the variable, 8 by default, 0 for none.
unsigned int alsaPluginCap()
{
    const char* v = std::getenv("ZAVO_ALSA_PLUGIN_MAX_CHANNELS");
    if (!v || *v < '0' || *v > '9')
        return 8;
    unsigned long long cap = 0;
    for (; *v >= '0' && *v <= '9'; ++v) {
        cap = cap * 10 + (unsigned)(*v - '0');
        if (cap > UINT_MAX) // a huge value is no cap in practice
            return UINT_MAX;
    }
    return (unsigned int)cap;
}

unsigned int alsaCapChannels(const std::string& name, unsigned int channels)
{
    if (name.rfind("hw:", 0) == 0 || name.rfind("plughw:", 0) == 0)
        return channels;
    const unsigned int cap = alsaPluginCap();
    if (cap == 0)
        return channels;
    return std::min(channels, cap);
}

snd_pcm_format_t alsaFormatOf(RtAudioFormat f)
{
    switch (f) {
    case RTAUDIO_SINT8: return SND_PCM_FORMAT_S8;
    case RTAUDIO_SINT16: return SND_PCM_FORMAT_S16;
    case RTAUDIO_SINT24: return SND_PCM_FORMAT_S24_3LE; // packed, as the buffers are sized
    case RTAUDIO_SINT32: return SND_PCM_FORMAT_S32;
    case RTAUDIO_FLOAT32: return SND_PCM_FORMAT_FLOAT;
    case RTAUDIO_FLOAT64: return SND_PCM_FORMAT_FLOAT64;
    default: return SND_PCM_FORMAT_UNKNOWN;
    }
}

void* alsaCallbackThread(void* ptr)
{
    RtApi::CallbackInfo* info = (RtApi::CallbackInfo*)ptr;
    RtApiAlsa* object = (RtApiAlsa*)info->object;
    if (info->doRealtime)
        std::cerr << "RtAudio alsa: " << (sched_getscheduler(0) != SCHED_RR ? "_NOT_ " : "")
                  << "running realtime scheduling" << std::endl;
    while (info->isRunning) {
        pthread_testcancel();
        object->callbackEvent();
    }
    pthread_exit(nullptr);
}

} // namespace

RtApiAlsa::RtApiAlsa() = default;

RtApiAlsa::~RtApiAlsa()
{
    if (stream_.state != STREAM_CLOSED)
        closeStream();
}

void RtApiAlsa::probeDevices()
{
    std::vector<std::pair<std::string, std::string>> found;
    std::string defaultName;
    snd_ctl_t* handle = nullptr;
    snd_ctl_card_info_t* ctlinfo;
    snd_pcm_info_t* pcminfo;
    snd_ctl_card_info_alloca(&ctlinfo);
    snd_pcm_info_alloca(&pcminfo);
    char name[128];

    if (snd_ctl_open(&handle, "default", 0) >= 0) {
        found.emplace_back("default", "Default ALSA Device");
        defaultName = "Default ALSA Device";
        snd_ctl_close(handle);
    }
    if (snd_ctl_open(&handle, "pulse", 0) >= 0) {
        found.emplace_back("pulse", "PulseAudio Sound Server");
        snd_ctl_close(handle);
    }

    int card = -1;
    while (snd_card_next(&card) >= 0 && card >= 0) {
        snprintf(name, sizeof(name), "hw:%d", card);
        int result = snd_ctl_open(&handle, name, 0);
        if (result < 0) {
            errorStream_ << "RtApiAlsa::probeDevices: control open, card = " << card << ", " << alsaText(result)
                         << ".";
            errorText_ = errorStream_.str();
            error(RTAUDIO_WARNING);
            continue;
        }
        result = snd_ctl_card_info(handle, ctlinfo);
        if (result < 0) {
            errorStream_ << "RtApiAlsa::probeDevices: control info, card = " << card << ", " << alsaText(result)
                         << ".";
            errorText_ = errorStream_.str();
            error(RTAUDIO_WARNING);
            snd_ctl_close(handle);
            continue;
        }
        int device = -1;
        while (true) {
            result = snd_ctl_pcm_next_device(handle, &device);
            if (result < 0) {
                errorStream_ << "RtApiAlsa::probeDevices: control next device, card = " << card << ", "
                             << alsaText(result) << ".";
                errorText_ = errorStream_.str();
                error(RTAUDIO_WARNING);
                break;
            }
            if (device < 0)
                break;
            snd_pcm_info_set_device(pcminfo, device);
            snd_pcm_info_set_subdevice(pcminfo, 0);
            snd_pcm_info_set_stream(pcminfo, SND_PCM_STREAM_PLAYBACK);
            result = snd_ctl_pcm_info(handle, pcminfo);
            if (result == -ENOENT) {
                snd_pcm_info_set_stream(pcminfo, SND_PCM_STREAM_CAPTURE);
                result = snd_ctl_pcm_info(handle, pcminfo);
                if (result < 0) {
                    errorStream_ << "RtApiAlsa::probeDevices: control pcm info, card = " << card
                                 << ", device = " << device << ", " << alsaText(result) << ".";
                    errorText_ = errorStream_.str();
                    error(RTAUDIO_WARNING);
                    continue;
                }
            } else if (result < 0) {
                continue;
            }
            snprintf(name, sizeof(name), "hw:%s,%d", snd_ctl_card_info_get_id(ctlinfo), device);
            std::string pcmName = name;
            snprintf(name, sizeof(name), "%s (%s)", snd_ctl_card_info_get_name(ctlinfo), snd_pcm_info_get_id(pcminfo));
            std::string pretty = name;
            found.emplace_back(pcmName, pretty);
            if (card == 0 && device == 0 && defaultName.empty())
                defaultName = pretty;
        }
        snd_ctl_close(handle);
    }

    if (found.empty()) {
        deviceList_.clear();
        deviceKeys.clear();
        return;
    }
    auto collected = [&found](const std::string& pcm) {
        for (const auto& f : found)
            if (f.first == pcm)
                return true;
        return false;
    };
    deviceKeys.erase(std::remove_if(deviceKeys.begin(), deviceKeys.end(),
                                    [&](const std::pair<std::string, unsigned>& k) { return !collected(k.first); }),
                     deviceKeys.end());
    for (const auto& f : found) {
        bool known = false;
        for (const auto& k : deviceKeys)
            if (k.first == f.first)
                known = true;
        if (known)
            continue;
        RtAudio::DeviceInfo info;
        info.name = f.second;
        if (!probeDeviceInfo(info, f.first))
            continue;
        info.ID = currentDeviceId_++;
        if (info.name == defaultName) {
            if (info.outputChannels > 0)
                info.isDefaultOutput = true;
            if (info.inputChannels > 0)
                info.isDefaultInput = true;
        }
        deviceList_.push_back(info);
        deviceKeys.emplace_back(f.first, info.ID);
    }
    deviceList_.erase(std::remove_if(deviceList_.begin(), deviceList_.end(),
                                     [this](const RtAudio::DeviceInfo& d) {
                                         for (const auto& k : deviceKeys)
                                             if (k.second == d.ID)
                                                 return false;
                                         return true;
                                     }),
                      deviceList_.end());
}

bool RtApiAlsa::probeDeviceInfo(RtAudio::DeviceInfo& info, std::string name)
{
    snd_pcm_hw_params_t* params;
    snd_pcm_hw_params_alloca(&params);
    snd_pcm_t* phandle = nullptr;
    const int openMode = SND_PCM_ASYNC | SND_PCM_NONBLOCK;
    unsigned int value = 0;

    int result = snd_pcm_open(&phandle, name.c_str(), SND_PCM_STREAM_PLAYBACK, openMode);
    if (result == -EBUSY)
        return false;
    if (result < 0) {
        if (result != -ENOENT) {
            errorStream_ << "RtApiAlsa::probeDeviceInfo: snd_pcm_open (playback) error for device (" << name
                         << "), " << alsaText(result) << ".";
            errorText_ = errorStream_.str();
            error(RTAUDIO_WARNING);
        }
    } else {
        result = snd_pcm_hw_params_any(phandle, params);
        if (result < 0) {
            snd_pcm_close(phandle);
            errorStream_ << "RtApiAlsa::probeDeviceInfo: snd_pcm_hw_params error for device (" << name << "), "
                         << alsaText(result) << ".";
            errorText_ = errorStream_.str();
            error(RTAUDIO_WARNING);
        } else {
            result = snd_pcm_hw_params_get_channels_max(params, &value);
            if (result < 0) {
                snd_pcm_close(phandle);
                errorStream_ << "RtApiAlsa::probeDeviceInfo: error getting device (" << name << ") output channels, "
                             << alsaText(result) << ".";
                errorText_ = errorStream_.str();
                error(RTAUDIO_WARNING);
            } else {
                info.outputChannels = alsaCapChannels(name, value);
                snd_pcm_close(phandle);
            }
        }
    }

    bool captureOk = false;
    result = snd_pcm_open(&phandle, name.c_str(), SND_PCM_STREAM_CAPTURE, openMode);
    if (result < 0) {
        if (result != -ENOENT && result != -EBUSY) {
            errorStream_ << "RtApiAlsa::probeDeviceInfo: snd_pcm_open (capture) error for device (" << name
                         << "), " << alsaText(result) << ".";
            errorText_ = errorStream_.str();
            error(RTAUDIO_WARNING);
        }
    } else {
        result = snd_pcm_hw_params_any(phandle, params);
        if (result < 0) {
            snd_pcm_close(phandle);
            errorStream_ << "RtApiAlsa::probeDeviceInfo: snd_pcm_hw_params error for device (" << name << "), "
                         << alsaText(result) << ".";
            errorText_ = errorStream_.str();
            error(RTAUDIO_WARNING);
        } else {
            result = snd_pcm_hw_params_get_channels_max(params, &value);
            if (result < 0) {
                snd_pcm_close(phandle);
                errorStream_ << "RtApiAlsa::probeDeviceInfo: error getting device (" << name << ") input channels, "
                             << alsaText(result) << ".";
                errorText_ = errorStream_.str();
                error(RTAUDIO_WARNING);
            } else {
                info.inputChannels = alsaCapChannels(name, value);
                snd_pcm_close(phandle);
                captureOk = true;
                if (info.outputChannels > 0 && info.inputChannels > 0)
                    info.duplexChannels = std::min(info.outputChannels, info.inputChannels);
            }
        }
    }
    if (!captureOk && info.outputChannels == 0)
        return false;

    const snd_pcm_stream_t stream =
        info.inputChannels > info.outputChannels ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
    result = snd_pcm_open(&phandle, name.c_str(), stream, openMode);
    if (result < 0) {
        errorStream_ << "RtApiAlsa::probeDeviceInfo: snd_pcm_open error for device (" << name << "), "
                     << alsaText(result) << ".";
        errorText_ = errorStream_.str();
        error(RTAUDIO_WARNING);
        return false;
    }
    result = snd_pcm_hw_params_any(phandle, params);
    if (result < 0) {
        snd_pcm_close(phandle);
        errorStream_ << "RtApiAlsa::probeDeviceInfo: snd_pcm_hw_params error for device (" << name << "), "
                     << alsaText(result) << ".";
        errorText_ = errorStream_.str();
        error(RTAUDIO_WARNING);
        return false;
    }

    info.sampleRates.clear();
    for (unsigned int i = 0; i < MAX_SAMPLE_RATES; ++i) {
        if (snd_pcm_hw_params_test_rate(phandle, params, SAMPLE_RATES[i], 0) == 0) {
            info.sampleRates.push_back(SAMPLE_RATES[i]);
            if (!info.preferredSampleRate
                || (SAMPLE_RATES[i] <= 48000 && SAMPLE_RATES[i] > info.preferredSampleRate))
                info.preferredSampleRate = SAMPLE_RATES[i];
        }
    }
    if (info.sampleRates.empty()) {
        snd_pcm_close(phandle);
        errorStream_ << "RtApiAlsa::probeDeviceInfo: no supported sample rates found for device (" << name << ").";
        errorText_ = errorStream_.str();
        error(RTAUDIO_WARNING);
        return false;
    }

    info.nativeFormats = 0;
    const RtAudioFormat formats[] = {RTAUDIO_SINT8,  RTAUDIO_SINT16,  RTAUDIO_SINT24,
                                     RTAUDIO_SINT32, RTAUDIO_FLOAT32, RTAUDIO_FLOAT64};
    for (RtAudioFormat f : formats)
        if (snd_pcm_hw_params_test_format(phandle, params, alsaFormatOf(f)) == 0)
            info.nativeFormats |= f;
    if (info.nativeFormats == 0) {
        snd_pcm_close(phandle);
        errorStream_ << "RtApiAlsa::probeDeviceInfo: pcm device (" << name << ") data format not supported by RtAudio.";
        errorText_ = errorStream_.str();
        error(RTAUDIO_WARNING);
        return false;
    }
    snd_pcm_close(phandle);
    return true;
}

bool RtApiAlsa::probeDeviceOpen(unsigned int deviceId, StreamMode mode, unsigned int channels,
                                unsigned int firstChannel, unsigned int sampleRate, RtAudioFormat format,
                                unsigned int* bufferSize, RtAudio::StreamOptions* options)
{
    std::string name;
    for (const auto& k : deviceKeys)
        if (k.second == deviceId) {
            name = k.first;
            break;
        }
    if (mode != OUTPUT && mode != INPUT)
        return false;

    snd_pcm_t* phandle = nullptr;
    const snd_pcm_stream_t stream = mode == OUTPUT ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE;
    int result = snd_pcm_open(&phandle, name.c_str(), stream, SND_PCM_ASYNC);
    if (result < 0) {
        errorStream_ << "RtApiAlsa::probeDeviceOpen: pcm device (" << name << ") won't open for "
                     << (mode == OUTPUT ? "output." : "input.");
        errorText_ = errorStream_.str();
        return false;
    }
    auto fail = [&](const std::string& text) {
        snd_pcm_close(phandle);
        errorStream_.str("");
        errorText_ = text;
        return false;
    };
    auto withErr = [&](const char* head, const char* tail, int r) {
        std::ostringstream s;
        s << head << name << tail << alsaText(r) << ".";
        return s.str();
    };

    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    result = snd_pcm_hw_params_any(phandle, hw);
    if (result < 0)
        return fail(withErr("RtApiAlsa::probeDeviceOpen: error getting pcm device (", ") parameters, ", result));

    // Access type and layouts.
    const bool wantNonInterleaved = options && (options->flags & RTAUDIO_NONINTERLEAVED);
    stream_.userInterleaved = !wantNonInterleaved;
    snd_pcm_access_t first = wantNonInterleaved ? SND_PCM_ACCESS_RW_NONINTERLEAVED : SND_PCM_ACCESS_RW_INTERLEAVED;
    snd_pcm_access_t second = wantNonInterleaved ? SND_PCM_ACCESS_RW_INTERLEAVED : SND_PCM_ACCESS_RW_NONINTERLEAVED;
    result = snd_pcm_hw_params_set_access(phandle, hw, first);
    snd_pcm_access_t accepted = first;
    if (result < 0) {
        result = snd_pcm_hw_params_set_access(phandle, hw, second);
        accepted = second;
    }
    if (result < 0)
        return fail(withErr("RtApiAlsa::probeDeviceOpen: error setting pcm device (", ") access, ", result));
    stream_.deviceInterleaved[mode] = accepted == SND_PCM_ACCESS_RW_INTERLEAVED;

    // Sample format.
    stream_.userFormat = format;
    snd_pcm_format_t devFormat = alsaFormatOf(format);
    if (devFormat != SND_PCM_FORMAT_UNKNOWN && snd_pcm_hw_params_test_format(phandle, hw, devFormat) == 0) {
        stream_.deviceFormat[mode] = format;
    } else {
        const RtAudioFormat order[] = {RTAUDIO_FLOAT64, RTAUDIO_FLOAT32, RTAUDIO_SINT32,
                                       RTAUDIO_SINT24,  RTAUDIO_SINT16,  RTAUDIO_SINT8};
        devFormat = SND_PCM_FORMAT_UNKNOWN;
        for (RtAudioFormat f : order)
            if (snd_pcm_hw_params_test_format(phandle, hw, alsaFormatOf(f)) == 0) {
                devFormat = alsaFormatOf(f);
                stream_.deviceFormat[mode] = f;
                break;
            }
        if (devFormat == SND_PCM_FORMAT_UNKNOWN)
            return fail("RtApiAlsa::probeDeviceOpen: pcm device (" + name + ") data format not supported by RtAudio.");
    }
    result = snd_pcm_hw_params_set_format(phandle, hw, devFormat);
    if (result < 0)
        return fail(withErr("RtApiAlsa::probeDeviceOpen: error setting pcm device (", ") data format, ", result));

    stream_.doByteSwap[mode] = false;
    if (devFormat != SND_PCM_FORMAT_S8) {
        result = snd_pcm_format_cpu_endian(devFormat);
        if (result == 0)
            stream_.doByteSwap[mode] = true;
        else if (result < 0)
            return fail(withErr("RtApiAlsa::probeDeviceOpen: error getting pcm device (", ") endian-ness, ", result));
    }

    unsigned int rate = sampleRate;
    result = snd_pcm_hw_params_set_rate_near(phandle, hw, &rate, 0);
    if (result < 0)
        return fail(withErr("RtApiAlsa::probeDeviceOpen: error setting sample rate on device (", "), ", result));

    stream_.nUserChannels[mode] = channels;
    unsigned int value = 0;
    result = snd_pcm_hw_params_get_channels_max(hw, &value);
    if (result < 0 || (unsigned long long)value < (unsigned long long)channels + firstChannel)
        return fail(withErr("RtApiAlsa::probeDeviceOpen: requested channel parameters not supported by device (",
                            "), ", result));
    result = snd_pcm_hw_params_get_channels_min(hw, &value);
    if (result < 0)
        return fail(
            withErr("RtApiAlsa::probeDeviceOpen: error getting minimum channels for device (", "), ", result));
    const unsigned int deviceChannels = std::max(value, channels + firstChannel);
    stream_.nDeviceChannels[mode] = deviceChannels;
    result = snd_pcm_hw_params_set_channels(phandle, hw, deviceChannels);
    if (result < 0)
        return fail(withErr("RtApiAlsa::probeDeviceOpen: error setting channels for device (", "), ", result));

    snd_pcm_uframes_t periodSize = *bufferSize;
    int dir = 0;
    result = snd_pcm_hw_params_set_period_size_near(phandle, hw, &periodSize, &dir);
    if (result < 0)
        return fail(withErr("RtApiAlsa::probeDeviceOpen: error setting period size for device (", "), ", result));
    *bufferSize = (unsigned int)periodSize;

    unsigned int periods = 4;
    if (options && (options->flags & RTAUDIO_MINIMIZE_LATENCY))
        periods = 2;
    if (options && options->numberOfBuffers > 0)
        periods = options->numberOfBuffers;
    if (periods < 2)
        periods = 4;
    result = snd_pcm_hw_params_set_periods_near(phandle, hw, &periods, &dir);
    if (result < 0)
        return fail(withErr("RtApiAlsa::probeDeviceOpen: error setting periods for device (", "), ", result));

    if (stream_.mode == OUTPUT && mode == INPUT && *bufferSize != stream_.bufferSize)
        return fail("RtApiAlsa::probeDeviceOpen: system error setting buffer size for duplex stream on device (" + name
                    + ").");

    stream_.bufferSize = *bufferSize;
    result = snd_pcm_hw_params(phandle, hw);
    if (result < 0)
        return fail(withErr("RtApiAlsa::probeDeviceOpen: error installing hardware configuration on device (", "), ",
                            result));

    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(phandle, sw);
    snd_pcm_sw_params_set_start_threshold(phandle, sw, *bufferSize);
    snd_pcm_sw_params_set_stop_threshold(phandle, sw, ULONG_MAX);
    snd_pcm_sw_params_set_silence_threshold(phandle, sw, 0);
    snd_pcm_uframes_t boundary = 0;
    snd_pcm_sw_params_get_boundary(sw, &boundary);
    snd_pcm_sw_params_set_silence_size(phandle, sw, boundary);
    result = snd_pcm_sw_params(phandle, sw);
    if (result < 0)
        return fail(withErr("RtApiAlsa::probeDeviceOpen: error installing software configuration on device (", "), ",
                            result));

    stream_.doConvertBuffer[mode] = false;
    if (stream_.userFormat != stream_.deviceFormat[mode])
        stream_.doConvertBuffer[mode] = true;
    if (stream_.nUserChannels[mode] < stream_.nDeviceChannels[mode])
        stream_.doConvertBuffer[mode] = true;
    if (stream_.userInterleaved != stream_.deviceInterleaved[mode] && stream_.nUserChannels[mode] > 1)
        stream_.doConvertBuffer[mode] = true;

    // From here on failures release the whole stream.
    AlsaHandle* apiInfo = (AlsaHandle*)stream_.apiHandle;
    auto errorPath = [&](const char* text) {
        errorText_ = text;
        if (apiInfo) {
            if (stream_.callbackInfo.isRunning) {
                stream_.callbackInfo.isRunning = false;
                pthread_mutex_lock(&stream_.mutex);
                apiInfo->wakeAllowed = true;
                pthread_cond_signal(&apiInfo->wakeCondition);
                pthread_mutex_unlock(&stream_.mutex);
                pthread_join(stream_.callbackInfo.thread, nullptr);
            }
            pthread_cond_destroy(&apiInfo->wakeCondition);
            for (int i = 0; i < 2; ++i)
                if (apiInfo->pcm[i]) {
                    if (apiInfo->pcm[i] == phandle)
                        phandle = nullptr;
                    snd_pcm_close(apiInfo->pcm[i]);
                }
            delete apiInfo;
            stream_.apiHandle = nullptr;
        }
        if (phandle)
            snd_pcm_close(phandle);
        for (int i = 0; i < 2; ++i) {
            free(stream_.userBuffer[i]);
            stream_.userBuffer[i] = nullptr;
        }
        free(stream_.deviceBuffer);
        stream_.deviceBuffer = nullptr;
        stream_.state = STREAM_CLOSED;
        return false;
    };

    if (!apiInfo) {
        apiInfo = new (std::nothrow) AlsaHandle;
        if (!apiInfo)
            return errorPath("RtApiAlsa::probeDeviceOpen: error allocating AlsaHandle memory.");
        if (pthread_cond_init(&apiInfo->wakeCondition, nullptr)) {
            delete apiInfo;
            apiInfo = nullptr;
            return errorPath("RtApiAlsa::probeDeviceOpen: error initializing pthread condition variable.");
        }
        stream_.apiHandle = apiInfo;
    }
    apiInfo->pcm[mode] = phandle;

    const size_t userBytes = (size_t)channels * *bufferSize * formatBytes(stream_.userFormat);
    stream_.userBuffer[mode] = (char*)calloc(userBytes ? userBytes : 1, 1);
    if (!stream_.userBuffer[mode])
        return errorPath("RtApiAlsa::probeDeviceOpen: error allocating user buffer memory.");

    if (stream_.doConvertBuffer[mode]) {
        bool makeBuffer = true;
        size_t bytesOut = (size_t)stream_.nDeviceChannels[0] * formatBytes(stream_.deviceFormat[0]);
        size_t frameBytes = (size_t)stream_.nDeviceChannels[mode] * formatBytes(stream_.deviceFormat[mode]);
        if (mode == INPUT && stream_.mode == OUTPUT && stream_.deviceBuffer && bytesOut >= frameBytes)
            makeBuffer = false;
        if (makeBuffer) {
            free(stream_.deviceBuffer);
            stream_.deviceBuffer = (char*)calloc(std::max<size_t>(frameBytes * *bufferSize, 1), 1);
            if (!stream_.deviceBuffer)
                return errorPath("RtApiAlsa::probeDeviceOpen: error allocating device buffer memory.");
        }
    }

    stream_.sampleRate = rate;
    stream_.nBuffers = periods;
    stream_.deviceId[mode] = deviceId;
    stream_.state = STREAM_STOPPED;
    stream_.channelOffset[mode] = firstChannel;
    if (stream_.doConvertBuffer[mode])
        setConvertInfo(mode, firstChannel);

    if (stream_.mode == OUTPUT && mode == INPUT) {
        stream_.mode = DUPLEX;
        if (snd_pcm_link(apiInfo->pcm[0], apiInfo->pcm[1]) == 0) {
            apiInfo->linked = true;
        } else {
            apiInfo->linked = false;
            errorText_ = "RtApiAlsa::probeDeviceOpen: unable to synchronize input and output devices.";
            error(RTAUDIO_WARNING);
        }
        return true;
    }

    stream_.mode = mode;
    stream_.callbackInfo.object = this;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
    if (options && (options->flags & RTAUDIO_SCHEDULE_REALTIME)) {
        stream_.callbackInfo.doRealtime = true;
        sched_param param;
        int priority = options->priority;
        const int lo = sched_get_priority_min(SCHED_RR), hi = sched_get_priority_max(SCHED_RR);
        priority = std::clamp(priority, lo, hi);
        param.sched_priority = priority;
        pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
        pthread_attr_setschedpolicy(&attr, SCHED_RR);
        pthread_attr_setschedparam(&attr, &param);
    } else {
        pthread_attr_setschedpolicy(&attr, SCHED_OTHER);
    }
    stream_.callbackInfo.isRunning = true;
    result = pthread_create(&stream_.callbackInfo.thread, &attr, alsaCallbackThread, &stream_.callbackInfo);
    pthread_attr_destroy(&attr);
    if (result) {
        result = pthread_create(&stream_.callbackInfo.thread, nullptr, alsaCallbackThread, &stream_.callbackInfo);
        if (result) {
            stream_.callbackInfo.isRunning = false;
            return errorPath("RtApiAlsa::error creating callback thread!");
        }
    }
    return true;
}

void RtApiAlsa::closeStream()
{
    if (stream_.state == STREAM_CLOSED) {
        errorText_ = "RtApiAlsa::closeStream(): no open stream to close!";
        error(RTAUDIO_WARNING);
        return;
    }
    AlsaHandle* apiInfo = (AlsaHandle*)stream_.apiHandle;
    stream_.callbackInfo.isRunning = false;
    pthread_mutex_lock(&stream_.mutex);
    if (stream_.state == STREAM_STOPPED && apiInfo) {
        apiInfo->wakeAllowed = true;
        pthread_cond_signal(&apiInfo->wakeCondition);
    }
    pthread_mutex_unlock(&stream_.mutex);
    if (apiInfo) // a thread exists exactly while a handle does
        pthread_join(stream_.callbackInfo.thread, nullptr);

    if (stream_.state == STREAM_RUNNING) {
        stream_.state = STREAM_STOPPED;
        if (apiInfo) {
            if (stream_.mode == OUTPUT || stream_.mode == DUPLEX)
                snd_pcm_drop(apiInfo->pcm[0]);
            if (stream_.mode == INPUT || stream_.mode == DUPLEX)
                snd_pcm_drop(apiInfo->pcm[1]);
        }
    }
    if (apiInfo) {
        pthread_cond_destroy(&apiInfo->wakeCondition);
        for (int i = 0; i < 2; ++i)
            if (apiInfo->pcm[i])
                snd_pcm_close(apiInfo->pcm[i]);
        delete apiInfo;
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

RtAudioErrorType RtApiAlsa::startStream()
{
    if (stream_.state != STREAM_STOPPED) {
        errorText_ = stream_.state == STREAM_RUNNING ? "RtApiAlsa::startStream(): the stream is already running!"
                                                     : "RtApiAlsa::startStream(): the stream is stopping or closed!";
        return error(RTAUDIO_WARNING);
    }
    AlsaHandle* apiInfo = (AlsaHandle*)stream_.apiHandle;
    pthread_mutex_lock(&stream_.mutex);
    int result = 0;
    bool failed = false;
    if (stream_.mode == OUTPUT || stream_.mode == DUPLEX) {
        snd_pcm_t* h = apiInfo->pcm[0];
        if (snd_pcm_state(h) != SND_PCM_STATE_PREPARED) {
            result = snd_pcm_prepare(h);
            if (result < 0) {
                errorStream_ << "RtApiAlsa::startStream: error preparing output pcm device, " << alsaText(result) << ".";
                errorText_ = errorStream_.str();
                failed = true;
            }
        }
    }
    if (!failed && (stream_.mode == INPUT || stream_.mode == DUPLEX) && !apiInfo->linked) {
        snd_pcm_t* h = apiInfo->pcm[1];
        snd_pcm_drop(h);
        if (snd_pcm_state(h) != SND_PCM_STATE_PREPARED) {
            result = snd_pcm_prepare(h);
            if (result < 0) {
                errorStream_ << "RtApiAlsa::startStream: error preparing input pcm device, " << alsaText(result) << ".";
                errorText_ = errorStream_.str();
                failed = true;
            }
        }
    }
    // Output-only streams run too (the input step alone would leave them stopped).
    if (!failed)
        stream_.state = STREAM_RUNNING;
    if (stream_.state == STREAM_RUNNING) {
        apiInfo->wakeAllowed = true;
        pthread_cond_signal(&apiInfo->wakeCondition);
    }
    pthread_mutex_unlock(&stream_.mutex);
    if (failed)
        return error(RTAUDIO_SYSTEM_ERROR);
    return RTAUDIO_NO_ERROR;
}

// Lets the queue play out for at most about 2 s, then drops what is left. The queue is first
// watched through the free space, because some plug-ins (pulse) block in snd_pcm_drain even in
// non-blocking mode and a device that stopped taking data would hold the caller forever; once it
// has played out, the non-blocking drain lets plug-ins (file) finish their own work.
static int alsaBoundedDrain(snd_pcm_t* handle)
{
    snd_pcm_uframes_t bufferFrames = 0, periodFrames = 0;
    snd_pcm_get_params(handle, &bufferFrames, &periodFrames);
    const long long start = alsaNowMs();
    while (snd_pcm_state(handle) == SND_PCM_STATE_RUNNING) {
        const snd_pcm_sframes_t avail = snd_pcm_avail(handle);
        if (avail < 0 || (snd_pcm_uframes_t)avail >= bufferFrames)
            break;
        if (alsaNowMs() - start > 2000)
            return snd_pcm_drop(handle);
        usleep(10000);
    }
    snd_pcm_nonblock(handle, 1);
    int result;
    while ((result = snd_pcm_drain(handle)) == -EAGAIN) {
        if (alsaNowMs() - start > 2000) {
            result = snd_pcm_drop(handle);
            break;
        }
        usleep(10000);
    }
    snd_pcm_nonblock(handle, 0);
    return result;
}

RtAudioErrorType RtApiAlsa::stopStream()
{
    if (stream_.state == STREAM_STOPPED || stream_.state == STREAM_CLOSED) {
        errorText_ = stream_.state == STREAM_STOPPED ? "RtApiAlsa::stopStream(): the stream is already stopped!"
                                                     : "RtApiAlsa::stopStream(): the stream is closed!";
        return error(RTAUDIO_WARNING);
    }
    stream_.state = STREAM_STOPPED;
    pthread_mutex_lock(&stream_.mutex);
    AlsaHandle* apiInfo = (AlsaHandle*)stream_.apiHandle;
    bool failed = false;
    if (stream_.mode == OUTPUT || stream_.mode == DUPLEX) {
        int result = apiInfo->linked ? snd_pcm_drop(apiInfo->pcm[0]) : alsaBoundedDrain(apiInfo->pcm[0]);
        if (result < 0) {
            errorStream_ << "RtApiAlsa::stopStream: error draining output pcm device, " << alsaText(result) << ".";
            errorText_ = errorStream_.str();
            failed = true;
        }
    }
    if (!failed && (stream_.mode == INPUT || stream_.mode == DUPLEX) && !apiInfo->linked) {
        int result = snd_pcm_drop(apiInfo->pcm[1]);
        if (result < 0) {
            errorStream_ << "RtApiAlsa::stopStream: error stopping input pcm device, " << alsaText(result) << ".";
            errorText_ = errorStream_.str();
            failed = true;
        }
    }
    apiInfo->wakeAllowed = false;
    pthread_mutex_unlock(&stream_.mutex);
    if (failed)
        return error(RTAUDIO_SYSTEM_ERROR);
    return RTAUDIO_NO_ERROR;
}

RtAudioErrorType RtApiAlsa::abortStream()
{
    if (stream_.state != STREAM_RUNNING) {
        errorText_ = stream_.state == STREAM_STOPPED ? "RtApiAlsa::abortStream(): the stream is already stopped!"
                                                     : "RtApiAlsa::abortStream(): the stream is stopping or closed!";
        return error(RTAUDIO_WARNING);
    }
    stream_.state = STREAM_STOPPED;
    pthread_mutex_lock(&stream_.mutex);
    AlsaHandle* apiInfo = (AlsaHandle*)stream_.apiHandle;
    bool failed = false;
    if (stream_.mode == OUTPUT || stream_.mode == DUPLEX) {
        int result = snd_pcm_drop(apiInfo->pcm[0]);
        if (result < 0) {
            errorStream_ << "RtApiAlsa::abortStream: error aborting output pcm device, " << alsaText(result) << ".";
            errorText_ = errorStream_.str();
            failed = true;
        }
    }
    if (!failed && (stream_.mode == INPUT || stream_.mode == DUPLEX) && !apiInfo->linked) {
        int result = snd_pcm_drop(apiInfo->pcm[1]);
        if (result < 0) {
            errorStream_ << "RtApiAlsa::abortStream: error aborting input pcm device, " << alsaText(result) << ".";
            errorText_ = errorStream_.str();
            failed = true;
        }
    }
    apiInfo->wakeAllowed = false;
    pthread_mutex_unlock(&stream_.mutex);
    if (failed)
        return error(RTAUDIO_SYSTEM_ERROR);
    return RTAUDIO_NO_ERROR;
}

void RtApiAlsa::callbackEvent()
{
    AlsaHandle* apiInfo = (AlsaHandle*)stream_.apiHandle;
    if (stream_.state == STREAM_STOPPED) {
        pthread_mutex_lock(&stream_.mutex);
        while (!apiInfo->wakeAllowed)
            pthread_cond_wait(&apiInfo->wakeCondition, &stream_.mutex);
        if (stream_.state != STREAM_RUNNING) {
            pthread_mutex_unlock(&stream_.mutex);
            return;
        }
        pthread_mutex_unlock(&stream_.mutex);
    }
    if (stream_.state == STREAM_CLOSED) {
        errorText_ = "RtApiAlsa::callbackEvent(): the stream is closed ... this shouldn't happen!";
        error(RTAUDIO_WARNING);
        return;
    }

    const double streamTime = getStreamTime();
    RtAudioStreamStatus status = 0;
    if (stream_.mode != INPUT && apiInfo->xrunPending[0]) {
        status |= RTAUDIO_OUTPUT_UNDERFLOW;
        apiInfo->xrunPending[0] = false;
    }
    if (stream_.mode != OUTPUT && apiInfo->xrunPending[1]) {
        status |= RTAUDIO_INPUT_OVERFLOW;
        apiInfo->xrunPending[1] = false;
    }
    // Wait for data or room without the stream mutex, in short slices: a device that stops taking
    // data (a suspended server sink) must not hold stop, abort and close forever. Waiting before
    // the callback lets it fill the buffer just before the write, a period later than otherwise.
    for (int d = 1; d >= 0; --d) {
        if ((d == 1 && stream_.mode == OUTPUT) || (d == 0 && stream_.mode == INPUT))
            continue;
        snd_pcm_t* h = apiInfo->pcm[d];
        // A capture PCM that has not started would never become ready; playback answers at once.
        if (d == 1 && snd_pcm_state(h) != SND_PCM_STATE_RUNNING)
            continue;
        while (stream_.state == STREAM_RUNNING && snd_pcm_wait(h, 50) == 0) {
        }
    }

    RtAudioCallback callback = (RtAudioCallback)stream_.callbackInfo.callback;
    const int doStopStream = callback(stream_.userBuffer[0], stream_.userBuffer[1], stream_.bufferSize, streamTime,
                                      status, stream_.callbackInfo.userData);
    if (doStopStream == 2) {
        abortStream();
        return;
    }

    pthread_mutex_lock(&stream_.mutex);
    // A lost device: report with the mutex released, then park the thread.
    auto lost = [&](bool input, int r) {
        stream_.callbackInfo.deviceDisconnected = true;
        errorStream_ << "RtApiAlsa::callbackEvent: " << (input ? "input" : "output") << " device gone, "
                     << alsaText(r) << ".";
        errorText_ = errorStream_.str();
        pthread_mutex_unlock(&stream_.mutex);
        error(RTAUDIO_SYSTEM_ERROR);
        pthread_mutex_lock(&stream_.mutex);
        stream_.state = STREAM_STOPPED;
        apiInfo->wakeAllowed = false;
        pthread_mutex_unlock(&stream_.mutex);
    };
    // Resume after a suspension: true when the PCM is usable again.
    auto resume = [](snd_pcm_t* h) {
        const long long start = alsaNowMs();
        int r;
        bool timedOut = false;
        while ((r = snd_pcm_resume(h)) == -EAGAIN) {
            if (alsaNowMs() - start > 2000) {
                timedOut = true;
                break;
            }
            usleep(10000);
        }
        if (r < 0 || timedOut)
            return snd_pcm_prepare(h) >= 0;
        return true;
    };

    if (stream_.state == STREAM_STOPPED)
        goto unlock;

    if (stream_.mode == INPUT || stream_.mode == DUPLEX) {
        char* buffer;
        unsigned int channels;
        RtAudioFormat format;
        if (stream_.doConvertBuffer[1]) {
            buffer = stream_.deviceBuffer;
            channels = stream_.nDeviceChannels[1];
            format = stream_.deviceFormat[1];
        } else {
            buffer = stream_.userBuffer[1];
            channels = stream_.nUserChannels[1];
            format = stream_.userFormat;
        }
        snd_pcm_t* h = apiInfo->pcm[1];
        snd_pcm_sframes_t r;
        if (stream_.deviceInterleaved[1]) {
            r = snd_pcm_readi(h, buffer, stream_.bufferSize);
        } else {
            void** bufs = (void**)alloca(channels * sizeof(void*));
            const size_t step = (size_t)stream_.bufferSize * formatBytes(format);
            for (unsigned i = 0; i < channels; ++i)
                bufs[i] = buffer + i * step;
            r = snd_pcm_readn(h, bufs, stream_.bufferSize);
        }
        if (r < (snd_pcm_sframes_t)stream_.bufferSize) {
            const snd_pcm_state_t state = snd_pcm_state(h);
            if (r == -EPIPE && state == SND_PCM_STATE_XRUN) {
                apiInfo->xrunPending[1] = true;
                int p = snd_pcm_prepare(h);
                if (p < 0) {
                    // A device that cannot be prepared again would fail every cycle at once.
                    lost(true, p);
                    return;
                }
                error(RTAUDIO_WARNING);
            } else if (r == -ESTRPIPE) {
                if (!resume(h)) {
                    lost(true, (int)r);
                    return;
                }
                errorStream_ << "RtApiAlsa::callbackEvent: audio read error, " << alsaText((int)r) << ".";
                errorText_ = errorStream_.str();
                error(RTAUDIO_WARNING);
            } else if (r == -ENODEV || r == -EBADFD) {
                lost(true, (int)r);
                return;
            } else {
                errorStream_ << "RtApiAlsa::callbackEvent: audio read error, " << alsaText((int)r) << ".";
                errorText_ = errorStream_.str();
                error(RTAUDIO_WARNING);
            }
        } else {
            if (stream_.doByteSwap[1])
                byteSwapBuffer(buffer, stream_.bufferSize * channels, format);
            if (stream_.doConvertBuffer[1])
                convertBuffer(stream_.userBuffer[1], stream_.deviceBuffer, stream_.convertInfo[1]);
            snd_pcm_sframes_t frames;
            if (apiInfo->latencyCountdown == 0 && snd_pcm_delay(h, &frames) == 0 && frames > 0)
                stream_.latency[1] = (unsigned long long)frames;
        }
    }

    if (stream_.mode == OUTPUT || stream_.mode == DUPLEX) {
        char* buffer;
        unsigned int channels;
        RtAudioFormat format;
        if (stream_.doConvertBuffer[0]) {
            buffer = stream_.deviceBuffer;
            convertBuffer(buffer, stream_.userBuffer[0], stream_.convertInfo[0]);
            channels = stream_.nDeviceChannels[0];
            format = stream_.deviceFormat[0];
        } else {
            buffer = stream_.userBuffer[0];
            channels = stream_.nUserChannels[0];
            format = stream_.userFormat;
        }
        if (stream_.doByteSwap[0])
            byteSwapBuffer(buffer, stream_.bufferSize * channels, format);
        snd_pcm_t* h = apiInfo->pcm[0];
        snd_pcm_sframes_t r;
        if (stream_.deviceInterleaved[0]) {
            r = snd_pcm_writei(h, buffer, stream_.bufferSize);
        } else {
            void** bufs = (void**)alloca(channels * sizeof(void*));
            const size_t step = (size_t)stream_.bufferSize * formatBytes(format);
            for (unsigned i = 0; i < channels; ++i)
                bufs[i] = buffer + i * step;
            r = snd_pcm_writen(h, bufs, stream_.bufferSize);
        }
        if (r < (snd_pcm_sframes_t)stream_.bufferSize) {
            const snd_pcm_state_t state = snd_pcm_state(h);
            if (r == -EPIPE && state == SND_PCM_STATE_XRUN) {
                apiInfo->xrunPending[0] = true;
                int p = snd_pcm_prepare(h);
                if (p < 0) {
                    // A device that cannot be prepared again would fail every cycle at once.
                    lost(false, p);
                    return;
                }
                errorStream_ << "RtApiAlsa::callbackEvent: audio write error, underrun.";
                errorText_ = errorStream_.str();
                error(RTAUDIO_WARNING);
            } else if (r == -ESTRPIPE) {
                if (!resume(h)) {
                    lost(false, (int)r);
                    return;
                }
                errorStream_ << "RtApiAlsa::callbackEvent: audio write error, " << alsaText((int)r) << ".";
                errorText_ = errorStream_.str();
                error(RTAUDIO_WARNING);
            } else if (r == -ENODEV || r == -EBADFD) {
                lost(false, (int)r);
                return;
            } else {
                errorStream_ << "RtApiAlsa::callbackEvent: audio write error, " << alsaText((int)r) << ".";
                errorText_ = errorStream_.str();
                error(RTAUDIO_WARNING);
            }
        } else {
            snd_pcm_sframes_t frames;
            if (apiInfo->latencyCountdown == 0 && snd_pcm_delay(h, &frames) == 0 && frames > 0)
                stream_.latency[0] = (unsigned long long)frames;
        }
    }
    if (apiInfo->latencyCountdown == 0)
        apiInfo->latencyCountdown = std::max(1u, stream_.sampleRate / (10u * std::max(1u, stream_.bufferSize)));
    --apiInfo->latencyCountdown;

unlock:
    pthread_mutex_unlock(&stream_.mutex);
    tickStreamTime();
    if (doStopStream == 1)
        stopStream();
}
