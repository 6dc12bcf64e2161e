#pragma once
// A back end without sound hardware: its streams call back only when a test pumps them, at the
// rate and sizes the test chooses, and report errors on request.

#include <qtzavomixer2/qtzavomixer2.h>

#include <QList>

#include <vector>

namespace mixertest {

using namespace QZavoMixer2;

class FakeStream : public DeviceStream {
public:
    bool open(Direction, const DeviceDescriptor*, int channels, int sampleRate, int bufferFrames,
              DataCallback onData, ErrorCallback onError) override
    {
        close();
        if (refuseRates.contains(sampleRate) || channels < 1)
            return false;
        m_channels = channels;
        m_rate = sampleRate;
        m_buffer = bufferFrames > 0 ? bufferFrames : 512;
        m_onData = std::move(onData);
        m_onError = std::move(onError);
        m_open = true;
        return true;
    }
    bool start() override { return m_open && (m_running = true); }
    void stop() override { m_running = false; }
    void close() override
    {
        m_running = false;
        m_open = false;
    }
    int latencyFrames() const override { return m_open ? latency : 0; }
    int openedSampleRate() const override { return m_open ? m_rate : 0; }
    int openedBufferFrames() const override { return m_open ? m_buffer : 0; }

    // One device buffer of `frames` frames, as the device thread would ask for it.
    void pump(std::vector<float>& out, int frames)
    {
        out.assign(static_cast<size_t>(frames) * m_channels, -9.0f);
        if (m_onData)
            m_onData(out.data(), nullptr, frames);
    }
    void fail() { m_onError(Error::Failed); }
    // Any buffers, as a capture or duplex device thread would pass them.
    void feed(float* out, const float* in, int frames)
    {
        if (m_onData)
            m_onData(out, in, frames);
    }

    QList<int> refuseRates;
    int latency = 0;

private:
    int m_channels = 0;
    int m_rate = 0;
    int m_buffer = 0;
    bool m_open = false;
    bool m_running = false;
    DataCallback m_onData;
    ErrorCallback m_onError;
};

class FakeBackend : public DeviceBackend {
public:
    QList<DeviceInfo> probe() override { return devices; }
    DeviceStream* createStream() override
    {
        last = new FakeStream;
        last->refuseRates = refuseRates;
        last->latency = latency;
        return last;
    }
    QList<DeviceInfo> devices;
    QList<int> refuseRates;
    int latency = 0;
    FakeStream* last = nullptr; // owned by whoever took it
};

inline DeviceBackend* fakeBackendHook(const QString&) { return new FakeBackend; }

// Installs the fake through the factory hook and hands it back.
inline FakeBackend* makeFakeBackend()
{
    setDeviceBackendFactoryHook(fakeBackendHook);
    auto* b = static_cast<FakeBackend*>(createDeviceBackend(QStringLiteral("Alsa")));
    setDeviceBackendFactoryHook(nullptr);
    return b;
}

inline DeviceInfo outputDevice(QList<int> rates, int preferred = 0, int channels = 2)
{
    DeviceInfo i;
    i.name = QStringLiteral("Fake out");
    i.deviceId = 3;
    i.outputChannels = channels;
    i.sampleRates = rates;
    i.preferredSampleRate = preferred;
    return i;
}

} // namespace mixertest
