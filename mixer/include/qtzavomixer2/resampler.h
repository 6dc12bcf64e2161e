#pragma once
// Interleaved sample-rate conversion, one single-channel converter per lane; a lane map lets the
// lanes work on some channels of a wider buffer. Frames that do not fit the caller's output are
// kept and delivered first by the next call.

#include <vector>

#include "qzm_global.h"

namespace QZavoMixer2 {

class QZAVOMIXER2_EXPORT Resampler {
public:
    Resampler(int lanes, int inputRate, int outputRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // A map with one entry per lane is used; any other size clears it (lane i uses channel i).
    void setLaneMap(const std::vector<int>& map);
    void reserve(int maxInputFrames);
    void reset();
    // Strides below 1 mean the lane count. Returns the frames written.
    int process(const float* input, int inputFrames, float* output, int outputFrames, int inputStride = 0,
                int outputStride = 0);
    int latencySamples() const;
    bool isIdentity() const;
    int channels() const;

private:
    struct Data;
    Data* d;
};

} // namespace QZavoMixer2
