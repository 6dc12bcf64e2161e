// Float to integer conversion with dither noise.
#include "zavosignal/audio_dither.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_random.h"
#include "zavokit/zk_settings.h"
#include "zavokit/zk_string.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kRing = 8;
// Noise-shaping filter over the last five values of a channel's ring.
constexpr double kShape[5] = {2.033, -2.165, 1.959, -1.59, 0.6149};

// Uniform noise in [-0.5, 0.5] of one integer step, drawn from 31-bit values like the C library's
// rand(). Each converter has its own generator (four interleaved xorshift128+ lanes, seeded from
// the kit's process-wide generator), so that writers on several threads do not contend for one
// locked generator; draws are made a pool at a time, which keeps the generator off the critical
// path of the sample loop.
struct Noise {
    static constexpr int kLanes = 4;
    static constexpr int kPool = 256;
    uint64_t s0[kLanes] = {}, s1[kLanes] = {};
    double pool[kPool] = {};
    int used = kPool;

    void seed(_ZKRANDOM* source) {
        for (int l = 0; l < kLanes; ++l) {
            s0[l] = ZKRANDOM_Next64(source) | 1u; // a lane must not be all zero
            s1[l] = ZKRANDOM_Next64(source);
        }
    }
    void refill() {
        for (int i = 0; i < kPool; i += kLanes)
            for (int l = 0; l < kLanes; ++l) {
                uint64_t x = s0[l];
                const uint64_t y = s1[l];
                s0[l] = y;
                x ^= x << 23;
                s1[l] = x ^ y ^ (x >> 17) ^ (y >> 26);
                const int32_t r31 = int32_t((s1[l] + y) >> 33);
                pool[i + l] = double(r31) * (1.0 / 2147483647.0) - 0.5;
            }
        used = 0;
    }
    inline double draw() {
        if (used == kPool) refill();
        return pool[used++];
    }
};

} // namespace

struct _AUDIODITHER {
    int kind; // resolved: never AUDIODITHER_DEFAULT
    double scale;
    int32_t bytesPerSample;
    int32_t channels;
    int32_t maximum;
    int32_t minimum;
    double history[AUDIODITHER_MAX_CHANNELS * kRing]; // a ring of eight per channel
    int32_t position[AUDIODITHER_MAX_CHANNELS];
    Noise noise;
};

namespace {

// Round to nearest, ties to even (the default rounding mode), inline.
inline int32_t roundToInt(double y) {
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(y));
#else
    return int32_t(std::lrint(y));
#endif
}

inline double roundToDouble(double y) {
#if defined(__SSE2__)
    return double(_mm_cvtsd_si64(_mm_set_sd(y)));
#else
    return double(std::llrint(y));
#endif
}

// Rounds a dithered value to the output range: clipping first keeps infinities and huge values
// out of the integer conversion; NaN becomes 0.
inline int32_t roundClip(const _AUDIODITHER* d, double y) {
    if (!(y == y)) return 0;
    if (y > double(d->maximum)) return d->maximum;
    if (y < double(d->minimum)) return d->minimum;
    return roundToInt(y);
}

// The rounded value as a double for error feedback; values far outside any integer width stay as
// they are (their rounding error is nil at that magnitude).
inline double roundedForFeedback(double y) {
    return std::fabs(y) < 4.0e15 ? roundToDouble(y) : y;
}

inline double shapedSum(const double* ring, int p) {
    return kShape[0] * ring[p & 7] + kShape[1] * ring[(p - 1) & 7] + kShape[2] * ring[(p - 2) & 7] +
           kShape[3] * ring[(p - 3) & 7] + kShape[4] * ring[(p - 4) & 7];
}

// The dithered value of one sample v (already scaled) of channel c, updating its history.
template <int Kind> inline double dither(_AUDIODITHER* d, int c, double v) {
    if constexpr (Kind == AUDIODITHER_RECTANGULAR) {
        return v + d->noise.draw();
    } else if constexpr (Kind == AUDIODITHER_TRIANGULAR) {
        const double r = d->noise.draw();
        double& h = d->history[c]; // this kind keeps one value per channel
        const double y = v + r - h;
        h = r;
        return y;
    } else if constexpr (Kind == AUDIODITHER_SHAPED) {
        double* ring = d->history + c * kRing;
        const int p = d->position[c];
        ring[p] = 0.5 * d->noise.draw();
        const double y = v + shapedSum(ring, p);
        d->position[c] = (p + 1) & 7;
        return y;
    } else if constexpr (Kind == AUDIODITHER_TRIANGULAR_SHAPED) {
        double* ring = d->history + c * kRing;
        int p = d->position[c];
        const double xe = v + shapedSum(ring, p);
        const double r1 = d->noise.draw();
        const double r2 = d->noise.draw();
        const double y = xe + r1 + r2;
        p = (p + 1) & 7;
        ring[p] = xe - roundedForFeedback(y);
        d->position[c] = p;
        return y;
    } else {
        (void)d;
        (void)c;
        return v;
    }
}

template <int Bytes> inline unsigned char* pack(unsigned char* out, int32_t value) {
    const uint32_t u = uint32_t(value);
    if constexpr (Bytes == 1) {
        out[0] = uint8_t(u);
    } else if constexpr (Bytes == 2) {
        const uint16_t w = uint16_t(u);
        std::memcpy(out, &w, 2); // little-endian host
    } else if constexpr (Bytes == 3) {
        out[0] = uint8_t(u);
        out[1] = uint8_t(u >> 8);
        out[2] = uint8_t(u >> 16);
    } else {
        std::memcpy(out, &u, 4);
    }
    return out + Bytes;
}

template <int Kind, int Bytes>
void convertRun(_AUDIODITHER* d, const float* in, unsigned char* out, int64_t frames) {
    const int channels = d->channels;
    const double scale = d->scale;
    if constexpr (Kind == AUDIODITHER_NONE || Kind == AUDIODITHER_RECTANGULAR) {
        // No per-channel state: one flat run over the interleaved samples.
        const int64_t count = frames * channels;
        for (int64_t i = 0; i < count; ++i)
            out = pack<Bytes>(out, roundClip(d, dither<Kind>(d, 0, double(in[i]) * scale)));
    } else {
        for (int64_t f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                out = pack<Bytes>(out, roundClip(d, dither<Kind>(d, c, double(*in++) * scale)));
    }
}

template <int Kind> void convertKind(_AUDIODITHER* d, const float* in, unsigned char* out, int64_t frames) {
    switch (d->bytesPerSample) {
    case 1:
        convertRun<Kind, 1>(d, in, out, frames);
        break;
    case 2:
        convertRun<Kind, 2>(d, in, out, frames);
        break;
    case 3:
        convertRun<Kind, 3>(d, in, out, frames);
        break;
    default:
        convertRun<Kind, 4>(d, in, out, frames);
        break;
    }
}

double ditherOne(_AUDIODITHER* d, int c, double v) {
    switch (d->kind) {
    case AUDIODITHER_RECTANGULAR:
        return dither<AUDIODITHER_RECTANGULAR>(d, c, v);
    case AUDIODITHER_TRIANGULAR:
        return dither<AUDIODITHER_TRIANGULAR>(d, c, v);
    case AUDIODITHER_SHAPED:
        return dither<AUDIODITHER_SHAPED>(d, c, v);
    case AUDIODITHER_TRIANGULAR_SHAPED:
        return dither<AUDIODITHER_TRIANGULAR_SHAPED>(d, c, v);
    default:
        return v;
    }
}

constexpr const char* kKindNames[] = {"no",         "default", "rectangular",
                                      "triangular", "shaped",  "triangular_shaped"};

bool sameWord(const char* a, const char* b) {
    const size_t n = std::strlen(a);
    return n == std::strlen(b) && ZKSTRING_CompareInsensitiveN(a, b, int(n)) == 0;
}

} // namespace

extern "C" {

int AUDIODITHER_KindFromString(const char* text) {
    if (!text) return AUDIODITHER_NONE;
    if (sameWord(text, "retangular")) return AUDIODITHER_RECTANGULAR;
    for (int k = AUDIODITHER_DEFAULT; k <= AUDIODITHER_TRIANGULAR_SHAPED; ++k)
        if (sameWord(text, kKindNames[k])) return k;
    return AUDIODITHER_NONE;
}

const char* AUDIODITHER_KindToString(int kind) {
    if (kind < 0) return kKindNames[0];
    if (kind > AUDIODITHER_TRIANGULAR_SHAPED) return kKindNames[AUDIODITHER_DEFAULT];
    return kKindNames[kind];
}

int AUDIODITHER_DefaultKind(void) {
    const char* text = ZKSETTINGS_GetStringEx(nullptr, "libmirva.dither.default=%s", "rectangular");
    return AUDIODITHER_KindFromString(text ? text : "rectangular");
}

_AUDIODITHER* AUDIODITHER_Create(int channels, int bits, int kind) {
    if (channels < 1 || channels > AUDIODITHER_MAX_CHANNELS || bits < 1 || bits > 32) {
        ZKDEBUG_Error(-1, "AUDIODITHER_Create: unsupported format (%d channels, %d bits)", channels, bits);
        return nullptr;
    }
    auto* d = new (std::nothrow) _AUDIODITHER{};
    if (!d) return nullptr;
    if (kind == AUDIODITHER_DEFAULT) kind = AUDIODITHER_DefaultKind();
    switch (kind) {
    case AUDIODITHER_DEFAULT: // the setting named "default" again
    case AUDIODITHER_RECTANGULAR:
        d->kind = AUDIODITHER_RECTANGULAR;
        break;
    case AUDIODITHER_TRIANGULAR:
    case AUDIODITHER_SHAPED:
    case AUDIODITHER_TRIANGULAR_SHAPED:
        d->kind = kind;
        break;
    default:
        d->kind = AUDIODITHER_NONE;
        break;
    }
    d->scale = std::ldexp(1.0, bits - 1);
    d->bytesPerSample = (bits + 7) / 8;
    d->channels = channels;
    d->maximum = int32_t((int64_t(1) << (bits - 1)) - 1);
    d->minimum = int32_t(-(int64_t(1) << (bits - 1)));
    d->noise.seed(ZKRANDOM_Global());
    return d;
}

int AUDIODITHER_Destroy(_AUDIODITHER* converter) {
    if (!converter) return 0;
    delete converter;
    return 1;
}

int AUDIODITHER_ConvertSample(_AUDIODITHER* d, int channel, float x) {
    if (!d) return 0;
    int c = channel % d->channels;
    if (c < 0) c += d->channels;
    return roundClip(d, ditherOne(d, c, double(x) * d->scale));
}

int AUDIODITHER_ConvertBuffer(_AUDIODITHER* d, const float* in, void* out, int frames) {
    if (!d || !in || !out || frames < 0) return -1;
    if (int64_t(frames) * d->channels * d->bytesPerSample > INT32_MAX) {
        ZKDEBUG_Error(-1, "AUDIODITHER_ConvertBuffer: %d frames do not fit one call", frames);
        return -1;
    }
    auto* bytes = static_cast<unsigned char*>(out);
    switch (d->kind) {
    case AUDIODITHER_RECTANGULAR:
        convertKind<AUDIODITHER_RECTANGULAR>(d, in, bytes, frames);
        break;
    case AUDIODITHER_TRIANGULAR:
        convertKind<AUDIODITHER_TRIANGULAR>(d, in, bytes, frames);
        break;
    case AUDIODITHER_SHAPED:
        convertKind<AUDIODITHER_SHAPED>(d, in, bytes, frames);
        break;
    case AUDIODITHER_TRIANGULAR_SHAPED:
        convertKind<AUDIODITHER_TRIANGULAR_SHAPED>(d, in, bytes, frames);
        break;
    default:
        convertKind<AUDIODITHER_NONE>(d, in, bytes, frames);
        break;
    }
    return frames * d->channels * d->bytesPerSample;
}

int AUDIODITHER_BytesPerSample(const _AUDIODITHER* d) {
    return d ? d->bytesPerSample : 0;
}

int AUDIODITHER_Kind(const _AUDIODITHER* d) {
    return d ? d->kind : -1;
}

} // extern "C"
