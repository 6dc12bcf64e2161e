#pragma once
// The device back end over the device API (rtaudio.h): device lists with loopback sources folded
// in, and streams that each open their device in a private API instance of their own.

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <vector>

#include "device.h"
#include "names.h"
#include "qzm_global.h"
#include "rtaudio.h"

namespace QZavoMixer2 {

class QZAVOMIXER2_EXPORT RtAudioBackend : public DeviceBackend {
public:
    explicit RtAudioBackend(const QString& name);
    ~RtAudioBackend() override;
    QList<DeviceInfo> probe() override;
    bool lastProbeFailed() const override;
    DeviceStream* createStream() override;

    static RtAudio::Api apiForBackendName(const QString& name);
    static Backend backendForApi(RtAudio::Api api);
    static QString mappedApiName(const QString& name);
    static QStringList availableBackends();
    static bool pipeWireHasAudioEndpoints();

    struct Data;

private:
    Data* d;
};

class QZAVOMIXER2_EXPORT RtAudioStream : public DeviceStream {
public:
    explicit RtAudioStream(RtAudio::Api api);
    ~RtAudioStream() override;
    bool open(Direction direction, const DeviceDescriptor* device, int channels, int sampleRate, int bufferFrames,
              DataCallback onData, ErrorCallback onError) override;
    bool start() override;
    void stop() override;
    void close() override;
    int latencyFrames() const override;
    int openedSampleRate() const override;
    int openedBufferFrames() const override;
    // The device's identifier in this stream's own API instance, 0 when it is not found.
    unsigned int resolveLocalDeviceId(const DeviceInfo& device);
    static int rtCallback(void* output, void* input, unsigned int frames, double streamTime, unsigned int status,
                          void* user);

private:
    // Tests deliver device API errors through the handler.
    friend struct RtAudioStreamTestAccess;
    void handleError(RtAudioErrorType type, const std::string& text);
    void setInstance(RtAudio* audio);
    RtAudio* takeInstance();
    void stopReporting();
    void waitForCallbacks();
    void retire();
    bool apiClosing() const;
    bool apiOrphaned() const;

    RtAudio::Api m_api;
    // Changed on the control thread under m_errorMutex; the error handler reads it under the mutex.
    RtAudio* m_audio = nullptr;
    std::mutex m_errorMutex;
    // Set by start, cleared when stop or close begins (under m_errorMutex): failures other than
    // disconnects are looked at only while it is set, so the handler never reads the instance
    // while the control thread tears it down.
    bool m_reporting = false;
    DataCallback m_onData;
    ErrorCallback m_onError;
    std::atomic<int> m_inFlight{0};
    std::atomic<int> m_closing{0};
    std::atomic<bool> m_failureReported{false};
    int m_openedRate = 0;
    int m_openedFrames = 0;
    int m_channels = 0;
    int m_deviceOutputChannels = 0;
    int m_deviceInputChannels = 0;
    std::vector<float> m_outputScratch;
    std::vector<float> m_inputScratch;
    bool m_loopback = false;
};

} // namespace QZavoMixer2
