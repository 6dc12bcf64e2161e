#pragma once
// Meter sinks: levels, held peaks, true peaks and loudness of what the engine writes to them.

#include <QList>

#include <utility>

#include "endpoint.h"
#include "qzm_global.h"

namespace QZavoMixer2 {

class QZAVOMIXER2_EXPORT MeterValues {
public:
    static constexpr int MaxChannels = 128;

    explicit MeterValues(int numChannels = 0);
    bool isValid() const;
    int numChannels() const;
    int realChannelNumber(int index) const;
    double momentaryLoudness() const;
    double shortTermLoudness() const;
    // Decibels, limited to -120 .. 0.
    double level(int index) const;
    double hold_level(int index) const;
    double true_peak_level(int index) const;
    double true_peak_hold_level(int index) const;

    static double toDecibels(double linear);

    qint32 channelCount = 0;
    double momentary = 0.0;
    double shortTerm = 0.0;
    qint32 realChannels[MaxChannels] = {};
    float levels[MaxChannels] = {};
    float holds[MaxChannels] = {};
    float truePeaks[MaxChannels] = {};
    float truePeakHolds[MaxChannels] = {};

private:
    double channelValue(const float* values, int index) const;
};

class QZAVOMIXER2_EXPORT MeterSink : public Sink {
public:
    struct Snapshot {
        QList<float> level;
        QList<float> hold;
        QList<float> truePeakLevel;
        QList<float> truePeakHold;
        float momentaryLoudness = 0.0f;
        float shortTermLoudness = 0.0f;
    };

    MeterSink(int channels, int capacity);
    ~MeterSink() override;

    void consumeBlock(const float* frames, int count) override;
    void getSnapshot(Snapshot& snapshot) const;
    // Sample peak since the last reset, RMS of the last block.
    std::pair<float, float> levels(int channel) const;
    void resetPeaks();
    void setSampleRate(int rate);
    void setTruePeakEnabled(bool on);
    void setChannelEnabled(int channel, bool on);
    void setLoudnessEnabled(bool on, const QList<int>& roles);

    struct Data;

private:
    Data* d;
};

} // namespace QZavoMixer2
