// Plain-function access to the time-stretch kit.
#include "vexo/vexo_stretch.h"

#include "stretch_engine.h"

#include <cmath>

namespace kit = vexo::stretchkit;

namespace {
kit::Engine* engineOf(_VEXO_STRETCH* h) {
    return reinterpret_cast<kit::Engine*>(h);
}
_VEXO_STRETCH* handleOf(kit::Engine* e) {
    return reinterpret_cast<_VEXO_STRETCH*>(e);
}
} // namespace

extern "C" {

_VEXO_STRETCH* VEXO_StretchCreate(int channels, int sampleRate, int blockSamples, int intervalSamples) {
    if (channels <= 0 || sampleRate <= 0 || blockSamples <= 0 || intervalSamples <= 0) return nullptr;
    return handleOf(kit::create(channels, sampleRate, blockSamples, intervalSamples));
}

_VEXO_STRETCH* VEXO_StretchCreateDefault(int channels, int sampleRate, bool shortBlocks) {
    if (shortBlocks)
        return VEXO_StretchCreate(channels, sampleRate, static_cast<int>(0.04 * sampleRate),
                                  static_cast<int>(0.015 * sampleRate));
    return handleOf(kit::createDefault(channels, sampleRate));
}

void VEXO_StretchDestroy(_VEXO_STRETCH* h) {
    kit::destroy(engineOf(h));
}

void VEXO_StretchReset(_VEXO_STRETCH* h) {
    kit::reset(engineOf(h));
}

void VEXO_StretchSetPitchRatio(_VEXO_STRETCH* h, double ratio) {
    if (ratio <= 0.0) return;
    kit::setPitchRatio(engineOf(h), ratio);
}

void VEXO_StretchSetTonalityLimit(_VEXO_STRETCH* h, double limit) {
    kit::setTonalityLimit(engineOf(h), limit < 0.0 ? 0.0 : limit);
}

int VEXO_StretchProcess(_VEXO_STRETCH* h, const float* const* inputs, int inputFrames, float* const* outputs,
                        int outputFrames) {
    if (!h || !inputs || !outputs) return -1;
    if (inputFrames < 0 || outputFrames < 0) return -2;
    const int channels = kit::channelCount(engineOf(h));
    for (int c = 0; c < channels; ++c)
        if ((inputFrames > 0 && !inputs[c]) || (outputFrames > 0 && !outputs[c])) return -1;
    return kit::process(engineOf(h), inputs, inputFrames, outputs, outputFrames) ? 0 : -3;
}

int VEXO_StretchInputLatency(_VEXO_STRETCH* h) {
    return kit::inputLatency(engineOf(h));
}

int VEXO_StretchOutputLatency(_VEXO_STRETCH* h) {
    return kit::outputLatency(engineOf(h));
}

double VEXO_StretchRatioFromSemitones(double semitones) {
    return std::pow(2.0, semitones / 12.0);
}

} // extern "C"
