#pragma once
// The device API below the mixer: one front (RtAudio) that owns one back end (RtApi) over a sound
// system, device lists, stream records, format and layout conversion. Knows nothing of the mixer.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "qzm_global.h"

typedef unsigned long long RtAudioFormat;
static const RtAudioFormat RTAUDIO_SINT8 = 0x1;
static const RtAudioFormat RTAUDIO_SINT16 = 0x2;
static const RtAudioFormat RTAUDIO_SINT24 = 0x4; // packed 3 bytes, little-endian
static const RtAudioFormat RTAUDIO_SINT32 = 0x8;
static const RtAudioFormat RTAUDIO_FLOAT32 = 0x10;
static const RtAudioFormat RTAUDIO_FLOAT64 = 0x20;

typedef unsigned int RtAudioStreamFlags;
static const RtAudioStreamFlags RTAUDIO_NONINTERLEAVED = 0x1;
static const RtAudioStreamFlags RTAUDIO_MINIMIZE_LATENCY = 0x2;
static const RtAudioStreamFlags RTAUDIO_SCHEDULE_REALTIME = 0x8;
static const RtAudioStreamFlags RTAUDIO_JACK_DONT_CONNECT = 0x20;

typedef unsigned int RtAudioStreamStatus;
static const RtAudioStreamStatus RTAUDIO_INPUT_OVERFLOW = 0x1;
static const RtAudioStreamStatus RTAUDIO_OUTPUT_UNDERFLOW = 0x2;

typedef int (*RtAudioCallback)(void* outputBuffer, void* inputBuffer, unsigned int nFrames, double streamTime,
                               RtAudioStreamStatus status, void* userData);

enum RtAudioErrorType : int32_t {
    RTAUDIO_NO_ERROR = 0,
    RTAUDIO_WARNING = 1,
    RTAUDIO_DEVICE_DISCONNECT = 5,
    RTAUDIO_INVALID_PARAMETER = 7,
    RTAUDIO_INVALID_USE = 8,
    RTAUDIO_DRIVER_ERROR = 9,
    RTAUDIO_SYSTEM_ERROR = 10,
    RTAUDIO_THREAD_ERROR = 11
};

typedef std::function<void(RtAudioErrorType type, const std::string& errorText)> RtAudioErrorCallback;

class RtApi;

class QZAVOMIXER2_EXPORT RtAudio {
public:
    enum Api : int32_t {
        UNSPECIFIED = 0,
        MACOSX_CORE,
        LINUX_ALSA,
        UNIX_JACK,
        LINUX_PULSE,
        LINUX_OSS,
        WINDOWS_ASIO,
        WINDOWS_WASAPI,
        WINDOWS_DS,
        RTAUDIO_DUMMY,
        LINUX_PIPEWIRE,
        NUM_APIS
    };

    struct DeviceInfo {
        unsigned int ID = 0;
        std::string name;
        unsigned int outputChannels = 0;
        unsigned int inputChannels = 0;
        unsigned int duplexChannels = 0;
        bool isDefaultOutput = false;
        bool isDefaultInput = false;
        std::vector<unsigned int> sampleRates;
        unsigned int currentSampleRate = 0;
        unsigned int preferredSampleRate = 0;
        RtAudioFormat nativeFormats = 0;
        std::string uid;
    };

    struct StreamParameters {
        unsigned int deviceId = 0;
        unsigned int nChannels = 0;
        unsigned int firstChannel = 0;
    };

    struct StreamOptions {
        RtAudioStreamFlags flags = 0;
        unsigned int numberOfBuffers = 0;
        std::string streamName;
        int priority = 0;
    };

    static std::string getVersion();
    static void getCompiledApi(std::vector<RtAudio::Api>& apis);
    static std::string getApiName(RtAudio::Api api);
    static std::string getApiDisplayName(RtAudio::Api api);
    static RtAudio::Api getCompiledApiByName(const std::string& name);
    static RtAudio::Api getCompiledApiByDisplayName(const std::string& name);

    explicit RtAudio(RtAudio::Api api = UNSPECIFIED, RtAudioErrorCallback&& errorCallback = RtAudioErrorCallback());
    ~RtAudio();
    RtAudio(const RtAudio&) = delete;
    RtAudio& operator=(const RtAudio&) = delete;

    RtAudio::Api getCurrentApi();
    unsigned int getDeviceCount();
    std::vector<unsigned int> getDeviceIds();
    std::vector<std::string> getDeviceNames();
    RtAudio::DeviceInfo getDeviceInfo(unsigned int deviceId);
    unsigned int getDefaultOutputDevice();
    unsigned int getDefaultInputDevice();
    RtAudioErrorType openStream(RtAudio::StreamParameters* outputParameters, RtAudio::StreamParameters* inputParameters,
                                RtAudioFormat format, unsigned int sampleRate, unsigned int* bufferFrames,
                                RtAudioCallback callback, void* userData = nullptr,
                                RtAudio::StreamOptions* options = nullptr);
    void closeStream();
    RtAudioErrorType startStream();
    RtAudioErrorType stopStream();
    RtAudioErrorType abortStream();
    bool isStreamOpen();
    bool isStreamRunning();
    double getStreamTime();
    void setStreamTime(double time);
    long getStreamLatency();
    unsigned int getStreamSampleRate();
    void setErrorCallback(RtAudioErrorCallback errorCallback);
    void showWarnings(bool value = true);
    // The back end itself, or null when none could be made.
    RtApi* api() { return rtapi_; }

protected:
    void openRtApi(RtAudio::Api api);
    RtApi* rtapi_ = nullptr;
};

extern "C" {
QZAVOMIXER2_EXPORT extern const RtAudio::Api rtaudio_compiled_apis[];
QZAVOMIXER2_EXPORT extern const unsigned int rtaudio_num_compiled_apis;
QZAVOMIXER2_EXPORT extern const char* rtaudio_api_names[][2];
}

class QZAVOMIXER2_EXPORT RtApi {
public:
    enum StreamState : int32_t { STREAM_STOPPED = 0, STREAM_STOPPING = 1, STREAM_RUNNING = 2, STREAM_CLOSED = -50 };
    enum StreamMode : int32_t { OUTPUT = 0, INPUT = 1, DUPLEX = 2, UNINITIALIZED = -75 };

    static const unsigned int MAX_SAMPLE_RATES;
    static const unsigned int SAMPLE_RATES[];

    struct ConvertInfo {
        int channels = 0;
        int inJump = 0;
        int outJump = 0;
        RtAudioFormat inFormat = 0;
        RtAudioFormat outFormat = 0;
        std::vector<int> inOffset;
        std::vector<int> outOffset;
    };

    struct CallbackInfo {
        void* object = nullptr;
        pthread_t thread{};
        void* callback = nullptr;
        void* userData = nullptr;
        void* apiInfo = nullptr;
        std::atomic<bool> isRunning{false};
        bool doRealtime = false;
        int priority = 0;
        bool deviceDisconnected = false;
    };

    struct RtApiStream {
        unsigned int deviceId[2];
        void* apiHandle;
        StreamMode mode;
        std::atomic<StreamState> state;
        char* userBuffer[2];
        char* deviceBuffer;
        bool doConvertBuffer[2];
        bool userInterleaved;
        bool deviceInterleaved[2];
        bool doByteSwap[2];
        unsigned int sampleRate;
        unsigned int bufferSize;
        unsigned int nBuffers;
        unsigned int nUserChannels[2];
        unsigned int nDeviceChannels[2];
        unsigned int channelOffset[2];
        unsigned long long latency[2];
        RtAudioFormat userFormat;
        RtAudioFormat deviceFormat[2];
        pthread_mutex_t mutex;
        CallbackInfo callbackInfo;
        ConvertInfo convertInfo[2];
        double streamTime;
    };

    RtApi();
    virtual ~RtApi();
    RtApi(const RtApi&) = delete;
    RtApi& operator=(const RtApi&) = delete;

    virtual RtAudio::Api getCurrentApi() = 0;
    virtual unsigned int getDefaultInputDevice();
    virtual unsigned int getDefaultOutputDevice();
    virtual void closeStream();
    virtual RtAudioErrorType startStream() = 0;
    virtual RtAudioErrorType stopStream() = 0;
    virtual RtAudioErrorType abortStream() = 0;
    virtual double getStreamTime() const;
    virtual void setStreamTime(double time);
    virtual bool teardownOrphaned() const;
    virtual bool closingInProgress() const;

    std::vector<unsigned int> getDeviceIds();
    std::vector<std::string> getDeviceNames();
    unsigned int getDeviceCount();
    RtAudio::DeviceInfo getDeviceInfo(unsigned int deviceId);
    RtAudioErrorType openStream(RtAudio::StreamParameters* outputParameters, RtAudio::StreamParameters* inputParameters,
                                RtAudioFormat format, unsigned int sampleRate, unsigned int* bufferFrames,
                                RtAudioCallback callback, void* userData, RtAudio::StreamOptions* options);
    long getStreamLatency();
    unsigned int getStreamSampleRate();
    bool isStreamOpen() const { return stream_.state != STREAM_CLOSED; }
    bool isStreamRunning() const { return stream_.state == STREAM_RUNNING; }
    void setErrorCallback(RtAudioErrorCallback errorCallback) { errorCallback_ = errorCallback; }
    void showWarnings(bool value) { showWarnings_ = value; }

protected:
    virtual void probeDevices();
    virtual bool probeDeviceOpen(unsigned int deviceId, StreamMode mode, unsigned int channels,
                                 unsigned int firstChannel, unsigned int sampleRate, RtAudioFormat format,
                                 unsigned int* bufferSize, RtAudio::StreamOptions* options);

    RtAudioErrorType error(RtAudioErrorType type);
    void clearStreamInfo();
    void tickStreamTime();
    unsigned int formatBytes(RtAudioFormat format);
    void setConvertInfo(StreamMode mode, unsigned int firstChannel);
    void convertBuffer(char* outBuffer, char* inBuffer, ConvertInfo& info);
    void byteSwapBuffer(char* buffer, unsigned int samples, RtAudioFormat format);

    std::ostringstream errorStream_;
    std::string errorText_;
    RtAudioErrorCallback errorCallback_;
    bool showWarnings_ = true;
    std::vector<RtAudio::DeviceInfo> deviceList_;
    unsigned int currentDeviceId_ = 129;
    RtApiStream stream_;
};

class QZAVOMIXER2_EXPORT RtApiDummy : public RtApi {
public:
    RtApiDummy() = default;
    RtAudio::Api getCurrentApi() override { return RtAudio::RTAUDIO_DUMMY; }
    void closeStream() override {}
    RtAudioErrorType startStream() override { return RTAUDIO_NO_ERROR; }
    RtAudioErrorType stopStream() override { return RTAUDIO_NO_ERROR; }
    RtAudioErrorType abortStream() override { return RTAUDIO_NO_ERROR; }

protected:
    bool probeDeviceOpen(unsigned int, StreamMode, unsigned int, unsigned int, unsigned int, RtAudioFormat,
                         unsigned int*, RtAudio::StreamOptions*) override
    {
        return false;
    }
};

class QZAVOMIXER2_EXPORT RtApiAlsa : public RtApi {
public:
    RtApiAlsa();
    ~RtApiAlsa() override;
    RtAudio::Api getCurrentApi() override { return RtAudio::LINUX_ALSA; }
    void closeStream() override;
    RtAudioErrorType startStream() override;
    RtAudioErrorType stopStream() override;
    RtAudioErrorType abortStream() override;
    void callbackEvent();

protected:
    void probeDevices() override;
    bool probeDeviceInfo(RtAudio::DeviceInfo& info, std::string name);
    bool probeDeviceOpen(unsigned int deviceId, StreamMode mode, unsigned int channels, unsigned int firstChannel,
                         unsigned int sampleRate, RtAudioFormat format, unsigned int* bufferSize,
                         RtAudio::StreamOptions* options) override;

    std::vector<std::pair<std::string, unsigned int>> deviceKeys;
};

class QZAVOMIXER2_EXPORT RtApiPulse : public RtApi {
public:
    struct PaDeviceInfo {
        std::string sink;
        std::string source;
    };

    RtApiPulse();
    ~RtApiPulse() override;
    RtAudio::Api getCurrentApi() override { return RtAudio::LINUX_PULSE; }
    void closeStream() override;
    RtAudioErrorType startStream() override;
    RtAudioErrorType stopStream() override;
    RtAudioErrorType abortStream() override;
    void callbackEvent();

protected:
    void probeDevices() override;
    bool probeDeviceOpen(unsigned int deviceId, StreamMode mode, unsigned int channels, unsigned int firstChannel,
                         unsigned int sampleRate, RtAudioFormat format, unsigned int* bufferSize,
                         RtAudio::StreamOptions* options) override;

    std::vector<PaDeviceInfo> paDevices;
};

struct _jack_client;

// A backslash before every character a JACK port pattern (a regular expression) treats specially.
QZAVOMIXER2_EXPORT std::string escapeJackPortRegex(std::string& name);

class QZAVOMIXER2_EXPORT RtApiJack : public RtApi {
public:
    RtApiJack();
    ~RtApiJack() override;
    RtAudio::Api getCurrentApi() override { return RtAudio::UNIX_JACK; }
    void closeStream() override;
    RtAudioErrorType startStream() override;
    RtAudioErrorType stopStream() override;
    RtAudioErrorType abortStream() override;
    // The server dropped the client: the stream is (being) closed by a thread of this object.
    bool teardownOrphaned() const override;
    // A stop or close thread started from a server callback still runs.
    bool closingInProgress() const override;
    bool callbackEvent(unsigned long nframes);

    // Helper threads started from the server's callbacks (counted, so nothing is freed under them).
    struct Threads;

protected:
    void probeDevices() override;
    bool probeDeviceInfo(RtAudio::DeviceInfo& info, _jack_client* client);
    bool probeDeviceOpen(unsigned int deviceId, StreamMode mode, unsigned int channels, unsigned int firstChannel,
                         unsigned int sampleRate, RtAudioFormat format, unsigned int* bufferSize,
                         RtAudio::StreamOptions* options) override;

    bool autoConnect = true;

private:
    friend struct RtApiJackAccess;
    Threads* threads_ = nullptr;
};

struct RtPwState;
struct spa_io_position;

namespace Rt {
// Pure planning of the links between a filter node and a device node.
struct QZAVOMIXER2_EXPORT PipeWireLinkPlan {
    struct Port {
        uint32_t id = 0;
        uint32_t node = 0;
        uint32_t portId = 0;
        bool isInput = false;
        bool isMonitor = false;
    };
    struct Link {
        uint32_t outputNode = 0;
        uint32_t outputPort = 0;
        uint32_t inputNode = 0;
        uint32_t inputPort = 0;
    };
    static bool buildLinks(const std::vector<Port>& ports, unsigned int filterNode, unsigned int deviceNode,
                           bool playback, unsigned int count, std::vector<Link>& links);
};
} // namespace Rt

// The node name a default-node metadata value carries (a JSON object with "name", or a bare name).
QZAVOMIXER2_EXPORT std::string extractMetadataName(const char* value);

class QZAVOMIXER2_EXPORT RtApiPipeWire : public RtApi {
public:
    RtApiPipeWire();
    ~RtApiPipeWire() override;
    RtAudio::Api getCurrentApi() override { return RtAudio::LINUX_PIPEWIRE; }
    void closeStream() override;
    RtAudioErrorType startStream() override;
    RtAudioErrorType stopStream() override;
    RtAudioErrorType abortStream() override;

    bool connectGraph();
    void disconnectGraph();
    // Process handlers, called on the connection's loop thread.
    void runCallback();
    void playbackEvent();
    void captureEvent();
    void duplexEvent(spa_io_position* position);

protected:
    void probeDevices() override;
    bool probeDeviceOpen(unsigned int deviceId, StreamMode mode, unsigned int channels, unsigned int firstChannel,
                         unsigned int sampleRate, RtAudioFormat format, unsigned int* bufferSize,
                         RtAudio::StreamOptions* options) override;
    bool syncRoundtrip();
    bool waitStreamReady(void* stream);
    bool waitFilterReady();
    bool openDuplexFilter(unsigned int sampleRate, unsigned int bufferSize, const std::string& playbackTarget,
                          const std::string& captureTarget, unsigned int outputChannelCount,
                          unsigned int inputChannelCount, RtAudio::StreamOptions* options);
    bool linkDuplexFilter(const std::string& playbackTarget, const std::string& captureTarget,
                          unsigned int outputChannelCount, unsigned int inputChannelCount);
    void destroyDuplexFilter();

private:
    friend struct RtApiPipeWireAccess;
    RtPwState* pw_ = nullptr;
};
