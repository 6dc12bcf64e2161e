#pragma once
// The source through which documents are played: inputs placed on a timeline, each read at its
// own rate, mixed with gain, fades and channel masks, then through an optional speed processor.

#include <vector>

#include "endpoint.h"
#include "qzm_global.h"
#include "timeline.h"

namespace QZavoMixer2 {

class QZAVOMIXER2_EXPORT BusInput {
public:
    virtual ~BusInput();
    virtual int channels() const = 0;
    // 0 means the bus rate.
    virtual int nativeSampleRate() const;
    // Up to `frames` frames from `position` seconds; 0 or less when nothing is left.
    virtual int read(float* buffer, int frames, double position, int sampleRate) = 0;
};

class QZAVOMIXER2_EXPORT BusInputProcessor {
public:
    virtual ~BusInputProcessor();
    virtual void process(float* buffer, int frames, int channels, double time, int sampleRate) = 0;
};

struct AmplitudeSegment {
    double start = 0.0;
    double end = 0.0;
    float gainStart = 1.0f;
    float gainEnd = 1.0f;
};

class QZAVOMIXER2_EXPORT AmplitudeProcessor : public BusInputProcessor {
public:
    void clearSegments();
    void addSegment(double start, double end, float gainStart, float gainEnd);
    float gainAt(double time) const;
    void process(float* buffer, int frames, int channels, double time, int sampleRate) override;

private:
    std::vector<AmplitudeSegment> m_segments;
};

class QZAVOMIXER2_EXPORT AudioBusSource : public Source {
public:
    AudioBusSource(int channels, int ringFrames, int sampleRate);
    ~AudioBusSource() override;

    Timeline* timeline();
    // Before the pump runs; −1 when refused.
    int addInput(BusInput* input, double start, double duration, float gain);
    int queueAddInput(BusInput* input, double start, double duration, float gain, int fadeFrames);
    void queueRemoveInput(int index, int fadeFrames);
    void setInputGain(int index, float gain);
    void setInputMask(int index, unsigned long long mask);
    void setInputProcessor(int index, BusInputProcessor* processor);
    bool inputActive(int index) const;
    void setStretchProcessor(StretchProcessor* processor);
    void setSpeed(double speed);
    void setBusGain(float gain);
    void seek(double seconds);
    bool seekPending() const;
    double consumedPosition() const;
    int busLatencySamples() const;
    int produceBlock(float* out, int frames) override;

    struct Data;

private:
    Data* d;
};

} // namespace QZavoMixer2
