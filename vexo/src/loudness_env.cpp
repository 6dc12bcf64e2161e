// Momentary-loudness envelope for meters.
#include "vexo/vexo_statistics.h"

#include <ebur128.h>

#include <algorithm>
#include <new>

struct _VEXO_MOMENTARY_LOUDNESS_ENV {
    ebur128_state* meter;
};

namespace {
constexpr double kFloor = -120.0;
}

extern "C" {

_VEXO_MOMENTARY_LOUDNESS_ENV* VEXO_MomentaryLoudnessEnvCreate(int channels, int sampleRate) {
    if (channels <= 0 || sampleRate <= 0) return nullptr;
    ebur128_state* meter =
        ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate), EBUR128_MODE_M);
    if (!meter) return nullptr;
    auto* env = new (std::nothrow) _VEXO_MOMENTARY_LOUDNESS_ENV{meter};
    if (!env) ebur128_destroy(&meter);
    return env;
}

ReturnStatus VEXO_MomentaryLoudnessEnvAddFrames(_VEXO_MOMENTARY_LOUDNESS_ENV* env, const float* interleaved,
                                                int frames) {
    if (!env || !interleaved || frames <= 0) return 0;
    return ebur128_add_frames_float(env->meter, interleaved, static_cast<size_t>(frames)) == EBUR128_SUCCESS;
}

ReturnStatus VEXO_MomentaryLoudnessEnvGet(_VEXO_MOMENTARY_LOUDNESS_ENV* env, double* lufs) {
    if (!env || !lufs) return 0;
    double v;
    if (ebur128_loudness_momentary(env->meter, &v) != EBUR128_SUCCESS) {
        *lufs = kFloor;
        return 0;
    }
    *lufs = std::max(v, kFloor);
    return 1;
}

void VEXO_MomentaryLoudnessEnvDestroy(_VEXO_MOMENTARY_LOUDNESS_ENV** env) {
    if (!env || !*env) return;
    ebur128_destroy(&(*env)->meter);
    delete *env;
    *env = nullptr;
}

} // extern "C"
