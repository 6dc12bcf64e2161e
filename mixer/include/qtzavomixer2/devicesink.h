#pragma once
// The sink through which the engine's mix reaches an output device: the device callback drains
// the ring, converts to the device rate, keeps the ring near its middle, primes and declicks.

#include <QList>

#include <vector>

#include "device.h"
#include "endpoint.h"
#include "qzm_global.h"

namespace QZavoMixer2 {

class QZAVOMIXER2_EXPORT InsertProcessor {
public:
    virtual ~InsertProcessor();
    // In place, interleaved, on the device callback thread.
    virtual void process(float* block, int frames, int channels) = 0;
};

namespace OpenPolicy {
QZAVOMIXER2_EXPORT QList<int> candidateRates(const DeviceInfo& info);
} // namespace OpenPolicy

class QZAVOMIXER2_EXPORT DeviceSink : public Sink {
public:
    DeviceSink(int channels, int ringFrames, DeviceBackend* backend);
    ~DeviceSink() override;

    bool open(const DeviceDescriptor* device, int engineRate, int blockFrames);
    bool start();
    void stop();
    void close();
    int deviceSampleRate() const;
    int deviceBufferFrames() const;
    int sinkLatencySamples() const override;
    void consumeBlock(const float* block, int frames) override;

    qint64 driftDrops() const;
    qint64 driftPads() const;
    qint64 callbackUnderruns() const;
    void catchUp(int frames);
    void rearmPriming();
    void fadeOutAndFlush();
    void setTransitionDeclick(bool on);
    // Both return once no callback that may have seen the old object still runs.
    void setOutputProbe(Sink* probe);
    void setInsertProcessor(InsertProcessor* processor);
    void setInsertBypass(bool bypass);
    void setRoutedChannels(const std::vector<int>& channels);

    // The data callback, as the stream calls it.
    void processCallback(float* out, int frames);

    struct Data;

private:
    Data* d;
};

} // namespace QZavoMixer2
