// The DTMF encoder: queued keypad symbols rendered as dual tones (ITU-T Q.23 frequencies), each
// followed by a silent break; "_" is a silent pause. Samples are pulled in blocks of any size.
#include "zavosignal/audio_generators.h"

#include "zavokit/zk_debug.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

namespace {

struct Key {
    char symbol;
    float row;
    float column;
};

constexpr Key kKeys[16] = {
    {'1', 697, 1209}, {'2', 697, 1336}, {'3', 697, 1477}, {'A', 697, 1633}, {'4', 770, 1209}, {'5', 770, 1336},
    {'6', 770, 1477}, {'B', 770, 1633}, {'7', 852, 1209}, {'8', 852, 1336}, {'9', 852, 1477}, {'C', 852, 1633},
    {'*', 941, 1209}, {'0', 941, 1336}, {'#', 941, 1477}, {'D', 941, 1633},
};
constexpr uint8_t kPause = 16;

enum State { kTakeNext = 0, kTone = 1, kBreak = 2 };

// rate x seconds in single precision, truncated; -1 when negative, not finite or beyond int32.
int64_t framesOf(int rate, float seconds) {
    const float product = float(rate) * seconds;
    if (!(product >= 0.0f) || !(product < 2147483648.0f)) return -1;
    return int64_t(product);
}

} // namespace

struct _DTMF_ENCODER {
    int32_t capacity = 0;
    int32_t writeIndex = 0;
    int32_t readIndex = 0;
    int32_t queued = 0;
    float rate = 0;
    int32_t channels = 0;
    int32_t toneFrames = 0;
    int32_t breakFrames = 0;
    int32_t pauseFrames = 0;
    int32_t fadeFrames = 0;
    float peak = 0;
    float amplitude = 0;
    float step = 0;
    int32_t state = kBreak;
    int32_t framesLeft = 0;
    float osc1[2] = {0, 1}; // sine, cosine
    float osc2[2] = {0, 1};
    float rot1[2] = {0, 0}; // cosine, sine
    float rot2[2] = {0, 0};
    std::vector<uint8_t> queue;
};

extern "C" {

_DTMF_ENCODER* DTMF_ENCODER_Init(int rate, int channels, bool fades, int capacity, float gainDb, float toneSeconds,
                                 float breakSeconds, float pauseSeconds) {
    if (rate < 1 || channels < 1 || channels > AUDIO_MAX_CHANNELS || capacity < 1) {
        ZKDEBUG_Error(-1, "DTMF_ENCODER_Init: invalid rate %d, channels %d or capacity %d", rate, channels, capacity);
        return nullptr;
    }
    const int64_t tone = framesOf(rate, toneSeconds);
    const int64_t gap = framesOf(rate, breakSeconds);
    const int64_t pause = framesOf(rate, pauseSeconds);
    const int64_t fade = fades ? framesOf(rate, float(toneSeconds * 0.1f)) : 0;
    if (tone < 0 || gap < 0 || pause < 0 || fade < 0 || !std::isfinite(gainDb)) {
        ZKDEBUG_Error(-1, "DTMF_ENCODER_Init: invalid gain or lengths");
        return nullptr;
    }
    auto* e = new (std::nothrow) _DTMF_ENCODER;
    if (!e) {
        ZKDEBUG_Error(-1, "DTMF_ENCODER_Init: out of memory");
        return nullptr;
    }
    try {
        e->queue.resize(size_t(capacity));
    } catch (...) {
        delete e;
        ZKDEBUG_Error(-1, "DTMF_ENCODER_Init: out of memory");
        return nullptr;
    }
    e->capacity = capacity;
    e->rate = float(rate);
    e->channels = channels;
    e->toneFrames = int32_t(tone);
    e->breakFrames = int32_t(gap);
    e->pauseFrames = int32_t(pause);
    e->fadeFrames = int32_t(fade);
    e->peak = std::pow(10.0f, gainDb / 20.0f);
    e->state = kBreak;
    e->framesLeft = e->breakFrames;
    return e;
}

int DTMF_ENCODER_NewCifra(_DTMF_ENCODER* encoder, int character) {
    if (!encoder || encoder->queued >= encoder->capacity) return 0;
    int code = -1;
    if (character == '_') code = kPause;
    for (int i = 0; i < 16 && code < 0; ++i)
        if (kKeys[i].symbol == character) code = i;
    if (code < 0) return 0;
    encoder->queue[size_t(encoder->writeIndex)] = uint8_t(code);
    encoder->writeIndex = (encoder->writeIndex + 1) % encoder->capacity;
    ++encoder->queued;
    return 1;
}

int64_t DTMF_ENCODER_Generate(_DTMF_ENCODER* e, float* output, int64_t frames) {
    if (!e || frames <= 0) return 0;
    const int channels = e->channels;
    int64_t produced = 0;
    while (produced < frames) {
        if (e->state == kTakeNext) {
            if (e->queued == 0) {
                if (output)
                    std::fill(output + produced * channels, output + frames * channels, 0.0f);
                e->writeIndex = e->readIndex = 0;
                return produced;
            }
            const uint8_t code = e->queue[size_t(e->readIndex)];
            e->readIndex = (e->readIndex + 1) % e->capacity;
            --e->queued;
            if (code == kPause) {
                e->framesLeft = e->pauseFrames;
                e->rot1[0] = e->rot1[1] = e->rot2[0] = e->rot2[1] = 0.0f;
            } else {
                const double w1 = 2.0 * std::numbers::pi * kKeys[code].row / e->rate;
                const double w2 = 2.0 * std::numbers::pi * kKeys[code].column / e->rate;
                e->rot1[0] = float(std::cos(w1)), e->rot1[1] = float(std::sin(w1));
                e->rot2[0] = float(std::cos(w2)), e->rot2[1] = float(std::sin(w2));
                e->framesLeft = e->toneFrames;
            }
            e->osc1[0] = e->osc2[0] = 0.0f;
            e->osc1[1] = e->osc2[1] = 1.0f;
            e->amplitude = 0.0f;
            e->step = e->fadeFrames > 0 ? e->peak / float(e->fadeFrames) : e->peak;
            e->state = kTone;
            if (e->framesLeft == 0) {
                e->state = kBreak;
                e->framesLeft = e->breakFrames;
            }
        } else if (e->state == kTone) {
            int64_t pass = std::min<int64_t>(e->framesLeft, frames - produced);
            if (e->step > 0) {
                // A pause may be shorter than the fade: the fall then starts at once.
                if (e->framesLeft <= e->fadeFrames)
                    e->step = -e->step;
                else
                    pass = std::min<int64_t>(pass, e->framesLeft - e->fadeFrames);
            }
            float* out = output ? output + produced * channels : nullptr;
            for (int64_t i = 0; i < pass; ++i) {
                const float s1 = e->osc1[0] * e->rot1[0] + e->osc1[1] * e->rot1[1];
                const float c1 = e->osc1[1] * e->rot1[0] - e->osc1[0] * e->rot1[1];
                const float s2 = e->osc2[0] * e->rot2[0] + e->osc2[1] * e->rot2[1];
                const float c2 = e->osc2[1] * e->rot2[0] - e->osc2[0] * e->rot2[1];
                e->osc1[0] = s1, e->osc1[1] = c1;
                e->osc2[0] = s2, e->osc2[1] = c2;
                if (out) {
                    const float value = (s1 + s2) * e->amplitude * 0.5f;
                    for (int c = 0; c < channels; ++c)
                        *out++ = value;
                }
                e->amplitude = std::clamp(e->amplitude + e->step, 0.0f, e->peak);
            }
            e->framesLeft -= int32_t(pass);
            produced += pass;
            if (e->framesLeft == 0) {
                e->state = kBreak;
                e->framesLeft = e->breakFrames;
            }
        } else {
            const int64_t n = std::min<int64_t>(e->framesLeft, frames - produced);
            if (output) std::fill(output + produced * channels, output + (produced + n) * channels, 0.0f);
            e->framesLeft -= int32_t(n);
            produced += n;
            if (e->framesLeft == 0) e->state = kTakeNext;
        }
    }
    return produced;
}

int64_t DTMF_ENCODER_Length(const _DTMF_ENCODER* encoder) {
    if (!encoder) return 0;
    int64_t total = encoder->breakFrames;
    for (int32_t i = 0; i < encoder->queued; ++i) {
        const uint8_t code = encoder->queue[size_t((encoder->readIndex + i) % encoder->capacity)];
        total += (code == kPause ? encoder->pauseFrames : encoder->toneFrames) + int64_t(encoder->breakFrames);
    }
    return total;
}

void DTMF_ENCODER_Destroy(_DTMF_ENCODER* encoder) {
    delete encoder;
}

} // extern "C"
