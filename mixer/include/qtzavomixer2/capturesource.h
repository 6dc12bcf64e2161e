#pragma once
// The source through which an input device's samples enter the engine: the device callback keeps
// the ring near half full, measures digital silence, converts to the engine rate (optionally only
// some lanes) and fills the ring; the engine reads nothing until the ring has filled once.

#include <vector>

#include "device.h"
#include "devicesink.h"
#include "endpoint.h"
#include "qzm_global.h"

namespace QZavoMixer2 {

class QZAVOMIXER2_EXPORT CaptureSource : public Source {
public:
    CaptureSource(int channels, int ringFrames, DeviceBackend* backend);
    ~CaptureSource() override;

    bool open(const DeviceDescriptor* device, int engineRate, int blockFrames);
    bool start();
    void stop();
    void close();
    int readBlock(float* out, int frames) override;
    int sourceLatencySamples() const override;
    int produceBlock(float* out, int frames) override;

    int activeLanes() const;
    void setActiveLanes(const std::vector<int>& lanes);
    void setActiveLanes(int count);
    void setRoutedChannels(const std::vector<int>& channels);
    bool converterIsIdentity() const;
    int deviceSampleRate() const;
    qint64 driftDrops() const;
    qint64 driftPads() const;
    qint64 callbackOverflows() const;
    qint64 primeHoldBlocks() const;
    double digitalSilenceSeconds() const;
    bool engineGateOpen() const;
    // Returns once no callback that may have seen the old processor still runs.
    void setInsertProcessor(InsertProcessor* processor);
    void setInsertBypass(bool bypass);

    // The data callback, as the stream calls it.
    void processCallback(const float* in, int frames);

    struct Data;

private:
    Data* d;
};

} // namespace QZavoMixer2
