#pragma once
// Playing and recording on one full-duplex device through one stream and one callback; the
// device's input can be mixed into its output inside the callback (monitoring).

#include <vector>

#include "device.h"
#include "endpoint.h"
#include "qzm_global.h"

namespace QZavoMixer2 {

struct MonitorCell {
    qint32 source = 0;      // device input channel
    qint32 destination = 0; // device output channel
    float gain = 0.0f;      // linear
};

QZAVOMIXER2_EXPORT void applyMonitorCells(float* out, const float* in, int frames, int channels,
                                          const MonitorCell* cells, int count, float gain);
// Copies the cells with a non-zero gain and both channels in [0, channels); returns how many.
QZAVOMIXER2_EXPORT int sanitizeMonitorTable(const MonitorCell* cells, int count, int channels, MonitorCell* out);

class QZAVOMIXER2_EXPORT DuplexEndpoint : public Source, public Sink {
public:
    DuplexEndpoint(int channels, int ringFrames, DeviceBackend* backend);
    ~DuplexEndpoint() override;

    bool open(const DeviceDescriptor* device, int engineRate, int blockFrames);
    bool start();
    void stop();
    void close();
    int sinkLatencySamples() const override;
    int sourceLatencySamples() const override;
    int clockErrorFrames() const override;
    int produceBlock(float* out, int frames) override;
    void consumeBlock(const float* block, int frames) override;

    void setActiveLanes(const std::vector<int>& outputLanes, const std::vector<int>& inputLanes);
    void setActiveLanes(int outputLanes, int inputLanes);
    int activeOutputLanes() const;
    int activeInputLanes() const;
    bool convertersAreIdentity() const;
    void setMonitorTable(const std::vector<MonitorCell>& cells);
    void setMonitorGain(float gain);
    float monitorGain() const;
    quint64 capturedFrames() const;
    quint64 callbackUnderruns() const;
    void rearmPriming();
    // Returns once no callback that may have seen the old probe still runs.
    void setOutputProbe(Sink* probe);
    int deviceSampleRate() const;

    // The data callback, as the stream calls it.
    void processCallback(float* out, const float* in, int frames);

    struct Data;

private:
    Data* d;
};

} // namespace QZavoMixer2
