// Sample conversions, interleaving, per-channel gains, the progress step of long operations and
// time selections.
#include "zavosignal/audio_convert.h"
#include "zavosignal/audio_selection.h"

#include <cmath>
#include <cstdint>

namespace {

int16_t truncClip16(double x) {
    if (!(x == x)) return 0;
    if (x >= 32767.0) return 32767;
    if (x <= -32768.0) return -32768;
    return static_cast<int16_t>(x);
}

} // namespace

extern "C" {

ReturnStatus AUDIO_IEEEFloatToWord16(const float* source, int16_t* destination, int64_t count) {
    if (!source || !destination) return 0;
    for (int64_t i = 0; i < count; ++i)
        destination[i] = truncClip16(static_cast<double>(source[i]) * 32768.0);
    return 1;
}

ReturnStatus AUDIO_Word16ToFloatIEEE(const int16_t* source, float* destination, int64_t count) {
    if (!source || !destination) return 0;
    for (int64_t i = 0; i < count; ++i)
        destination[i] = static_cast<float>(source[i]) * 0.000030517578125f;
    return 1;
}

ReturnStatus AUDIO_FloatToWord16(const float* source, int16_t* destination, int64_t count) {
    if (!source || !destination) return 0;
    for (int64_t i = 0; i < count; ++i)
        destination[i] = truncClip16(source[i]);
    return 1;
}

ReturnStatus AUDIO_Word16ToFloat(const int16_t* source, float* destination, int64_t count) {
    if (!source || !destination) return 0;
    for (int64_t i = 0; i < count; ++i)
        destination[i] = static_cast<float>(source[i]);
    return 1;
}

float* AUDIO_DeInterleaveBuffer(const float* source, float* destination, int64_t frames, int channel,
                                int stride) {
    if (!source || !destination) return nullptr;
    for (int64_t i = 0; i < frames; ++i)
        destination[i] = source[channel + i * stride];
    return destination;
}

float* AUDIO_InterleaveBuffer(const float* source, float* destination, int64_t frames, int channel,
                              int stride) {
    if (!source || !destination) return nullptr;
    for (int64_t i = 0; i < frames; ++i)
        destination[channel + i * stride] = source[i];
    return destination;
}

ReturnStatus AUDIO_ChangeGains(float* samples, int64_t frames, const double* gains, int numChannels) {
    if (!samples || !gains) return 0;
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < numChannels; ++c)
            samples[f * numChannels + c] = static_cast<float>(samples[f * numChannels + c] * gains[c]);
    return 1;
}

ReturnStatus AUDIO_ChangeGainsWidthFade(float* samples, int64_t frames, const double* targetGains,
                                        double* currentGains, int numChannels) {
    if (!samples || !currentGains || !targetGains) return 0;
    for (int c = 0; c < numChannels; ++c) {
        double g = currentGains[c];
        const double target = targetGains[c];
        for (int64_t f = 0; f < frames; ++f) {
            float& x = samples[f * numChannels + c];
            x = static_cast<float>(x * g);
            g = g * 0.99 + target * 0.01;
        }
        currentGains[c] = g;
    }
    return 1;
}

int64_t AUDIO_EvalIdealNotifyStep(int64_t total) {
    return total > 100000999 ? 100000 : total / 1000;
}

_audio_selection AUDIOSELECTION_Null(_audio_selection* selection) {
    _audio_selection s{};
    s.disabledChannelMask = 0xffffffffull;
    if (selection) *selection = s;
    return s;
}

_audio_selection AUDIOSELECTION_Define(_audio_selection* selection, uint64_t disabledChannelMask,
                                       double begin, double end) {
    _audio_selection s{};
    s.begin = begin;
    s.end = end;
    s.disabledChannelMask = disabledChannelMask;
    if (selection) *selection = s;
    return s;
}

double AUDIOSELECTION_Duration(const _audio_selection* selection) {
    return selection ? selection->end - selection->begin : -1.0;
}

} // extern "C"
