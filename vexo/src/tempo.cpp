// Tempo (BPM) detection over SoundTouch's detector, with our own estimate as a fallback.
#include "vexo/vexo_stretch.h"

#include "tempo_estimate.h"

#include "zavokit/zk_debug.h"

#include <BPMDetect.h>

namespace {

// Exposes the detector's state after analysis to the fallback estimate.
class ZavoBpmDetect : public soundtouch::BPMDetect {
  public:
    using soundtouch::BPMDetect::BPMDetect;
    ~ZavoBpmDetect() override;

    double fallbackBpm() const {
        return vexo::estimateBpm(xcorr, windowStart, windowLen, sampleRate, decimateBy);
    }
};

ZavoBpmDetect::~ZavoBpmDetect() = default;

ZavoBpmDetect* detectorOf(_VEXO_SOUNDTOUCHBPM* d) {
    return reinterpret_cast<ZavoBpmDetect*>(d);
}

} // namespace

extern "C" {

_VEXO_SOUNDTOUCHBPM* VEXO_SoundTouchBpmCreate(int channels, int sampleRate) {
    if (channels <= 0 || sampleRate <= 0) return nullptr;
    try {
        return reinterpret_cast<_VEXO_SOUNDTOUCHBPM*>(new ZavoBpmDetect(channels, sampleRate));
    } catch (...) {
        ZKDEBUG_Error(-1, "VEXO_SoundTouchBpmCreate: cannot make a detector for %d channels at %d Hz",
                      channels, sampleRate);
        return nullptr;
    }
}

void VEXO_SoundTouchBpmDestroy(_VEXO_SOUNDTOUCHBPM* d) {
    delete detectorOf(d);
}

void VEXO_SoundTouchBpmInputSamples(_VEXO_SOUNDTOUCHBPM* d, const float* interleaved, int frames) {
    if (!d || !interleaved || frames <= 0) return;
    try {
        detectorOf(d)->inputSamples(interleaved, frames);
    } catch (...) {
    }
}

double VEXO_SoundTouchBpmGetBpm(_VEXO_SOUNDTOUCHBPM* d) {
    if (!d) return 0.0;
    try {
        const double bpm = detectorOf(d)->getBpm();
        if (bpm > 0.0) return bpm;
        return detectorOf(d)->fallbackBpm();
    } catch (...) {
        return 0.0;
    }
}

int VEXO_SoundTouchBpmGetBeats(_VEXO_SOUNDTOUCHBPM* d, float* positions, float* strengths, int max) {
    if (!d) return 0;
    try {
        return detectorOf(d)->getBeats(positions, strengths, max);
    } catch (...) {
        return 0;
    }
}

} // extern "C"
