// Tempo of a mono signal over the tempo detector of libvexo.
#include "zavosignal/audio_stretch.h"

#include "vexo/vexo_stretch.h"

#include <algorithm>
#include <new>

struct _AUDIOBPMDETECT {
    int rate = 0;
    _VEXO_SOUNDTOUCHBPM* detector = nullptr;
    int64_t total = 0;
};

extern "C" {

_AUDIOBPMDETECT* AUDIOBPMDETECT_Create(int rate) {
    auto* h = new (std::nothrow) _AUDIOBPMDETECT;
    if (!h) return nullptr;
    h->rate = rate;
    // Without a detector the handle answers 0 to every query.
    h->detector = VEXO_SoundTouchBpmCreate(1, rate);
    return h;
}

int64_t AUDIOBPMDETECT_PutSamples(_AUDIOBPMDETECT* h, const float* samples, int count) {
    if (!h || !h->detector || !samples || count <= 0) return 0;
    VEXO_SoundTouchBpmInputSamples(h->detector, samples, count);
    h->total += count;
    return h->total;
}

float AUDIOBPMDETECT_GetBpm(_AUDIOBPMDETECT* h) {
    return h && h->detector ? float(VEXO_SoundTouchBpmGetBpm(h->detector)) : 0.0f;
}

int AUDIOBPMDETECT_GetNumBeats(_AUDIOBPMDETECT* h) {
    return h && h->detector ? std::max(0, VEXO_SoundTouchBpmGetBeats(h->detector, nullptr, nullptr, 0)) : 0;
}

int AUDIOBPMDETECT_GetBeats(_AUDIOBPMDETECT* h, float* positions, float* strengths, int max) {
    if (!h || !h->detector || !positions || !strengths || max <= 0) return 0;
    // The detector answers the whole count even when it copied fewer.
    const int found = VEXO_SoundTouchBpmGetBeats(h->detector, positions, strengths, max);
    return std::clamp(found, 0, max);
}

int AUDIOBPMDETECT_Destroy(_AUDIOBPMDETECT** h) {
    if (!h || !*h) return 0;
    VEXO_SoundTouchBpmDestroy((*h)->detector);
    delete *h;
    *h = nullptr;
    return 1;
}

} // extern "C"
