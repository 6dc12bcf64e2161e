#pragma once
// Speed processors: a cubic varispeed (pitch follows speed) and two time stretchers (pitch kept).

#include "endpoint.h"
#include "qzm_global.h"

namespace QZavoMixer2 {

// Smooths speed changes and applies pitch changes before handing each block to an engine.
class QZAVOMIXER2_EXPORT StretchProcessorBase : public StretchProcessor {
public:
    explicit StretchProcessorBase(int channels);
    ~StretchProcessorBase() override;

    void setSpeed(double speed) override;
    void setPitch(double semitones) override;
    double effectiveRatio() const override;
    void flush() override;
    int process(const float* in, int inFrames, float* out, int outFrames, int channels) override;

    virtual int engineProcess(const float* in, int inFrames, float* out, int outFrames, int channels,
                              double factor) = 0;
    virtual void engineSetPitchSemitones(double semitones) = 0;
    virtual void engineReset() = 0;

    // Output duration / input duration.
    double currentFactor() const;
    int channels() const;

private:
    struct Data;
    Data* d;
};

class QZAVOMIXER2_EXPORT FractionalResampler : public StretchProcessor {
public:
    explicit FractionalResampler(int channels);
    ~FractionalResampler() override;

    void setSpeed(double speed) override;
    void setPitch(double semitones) override;
    double effectiveRatio() const override;
    int latencySamples() const override;
    void flush() override;
    int inputFramesNeeded(int outputFrames) const override;
    int process(const float* in, int inFrames, float* out, int outFrames, int channels) override;

private:
    struct Data;
    Data* d;
};

class QZAVOMIXER2_EXPORT SignalsmithStretchProcessor : public StretchProcessorBase {
public:
    SignalsmithStretchProcessor(int channels, int sampleRate, bool lowLatency);
    ~SignalsmithStretchProcessor() override;

    int latencySamples() const override;
    int inputFramesNeeded(int outputFrames) const override;
    int engineProcess(const float* in, int inFrames, float* out, int outFrames, int channels, double factor) override;
    void engineSetPitchSemitones(double semitones) override;
    void engineReset() override;
    void setTonalityLimit(double limit);

private:
    struct Data;
    Data* d;
};

class QZAVOMIXER2_EXPORT SoundTouchStretchProcessor : public StretchProcessorBase {
public:
    SoundTouchStretchProcessor(int channels, int sampleRate, bool lowLatency);
    ~SoundTouchStretchProcessor() override;

    int latencySamples() const override;
    int inputFramesNeeded(int outputFrames) const override;
    int engineProcess(const float* in, int inFrames, float* out, int outFrames, int channels, double factor) override;
    void engineSetPitchSemitones(double semitones) override;
    void engineReset() override;

private:
    struct Data;
    Data* d;
};

} // namespace QZavoMixer2
