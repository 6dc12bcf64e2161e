// "PREEMPHASIS": y[n] = x[n] - alpha * x[n-1] per channel, one frame carried between calls.
#include "effects/fx_common.h"

#include "zavokit/zk_string.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

using namespace zavo::signal::fx;

namespace {

struct PreEmphasis {
    _ZKMEMDESCR* memory;
    _AUDIOFORMAT format;
    float alpha;
    float previous[AUDIO_MAX_CHANNELS]; // last input frame of the previous call
};
static_assert(std::is_trivially_destructible_v<PreEmphasis>);

float readAlpha(const char* params, float current) {
    const float a = ZKSTRING_GetFloatValueFromString(params, "alpha", current);
    return std::isfinite(a) ? std::clamp(a, 0.0f, 1.0f) : current;
}

void* preEmphasisCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    if (!format || !AUDIO_IsValidFormat(format)) return nullptr;
    auto* p = newInstance<PreEmphasis>();
    if (!p) return nullptr;
    p->format = *format;
    p->alpha = readAlpha(params, 0.97f);
    return p;
}

int preEmphasisReconfigure(void* handle, const char* params) {
    auto* p = static_cast<PreEmphasis*>(handle);
    if (!p) return 0;
    p->alpha = readAlpha(params, p->alpha);
    return 1;
}

int preEmphasisProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool) {
    auto* p = static_cast<PreEmphasis*>(handle);
    if (!p || !inFrames || !outFrames || *inFrames < 0) return 0;
    const int64_t frames = *inFrames;
    // An empty call (the path's drain) succeeds with nothing written.
    if (frames == 0) {
        *outFrames = 0;
        return 1;
    }
    if (!in || !out || *outFrames < frames) return 0;
    const int channels = p->format.numChannels;
    const float a = p->alpha;
    for (int c = 0; c < channels; ++c) {
        float prev = p->previous[c];
        for (int64_t f = 0; f < frames; ++f) {
            const int64_t i = f * channels + c;
            const float x = in[i];
            out[i] = x - a * prev;
            prev = x;
        }
        p->previous[c] = prev;
    }
    *outFrames = frames;
    return 1;
}

int preEmphasisDestroy(void* handle) {
    return deleteInstance(static_cast<PreEmphasis*>(handle));
}

constexpr _AUDIOEFFECTFILTER preEmphasisDescriptor() {
    _AUDIOEFFECTFILTER d = describeEffect("Pre-Emphasis", "PREEMPHASIS", "Apply pre-emphasis filter", 8192,
                                          AUDIOFX_ANY_FORMAT, AUDIOFX_FLAG_PROCESS);
    d.Create = preEmphasisCreate;
    d.Reconfigure = preEmphasisReconfigure;
    d.Process = preEmphasisProcess;
    d.Destroy = preEmphasisDestroy;
    return d;
}

} // namespace

extern "C" constinit const _AUDIOEFFECTFILTER PreEmphasisEffect = preEmphasisDescriptor();
