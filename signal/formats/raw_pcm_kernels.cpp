// Sample conversions of headerless files.
#include "formats/raw_pcm_kernels.h"

#include "zavokit/zk_g711.h"
#include "zavosignal/audio_dither.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>

namespace zavo::signal::rawpcm {

namespace {

struct G711Tables {
    std::array<float, 256> alaw{};
    std::array<float, 256> mulaw{};
    G711Tables() {
        for (int i = 0; i < 256; ++i) {
            alaw[size_t(i)] = float(alaw_table[i]) * 8.0f / 32768.0f;
            mulaw[size_t(i)] = float(mulaw_table[i]) * 4.0f / 32768.0f;
        }
    }
};

const G711Tables& g711() {
    static const G711Tables tables;
    return tables;
}

inline int32_t load24(const uint8_t* p, bool big) {
    const uint32_t v = big ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8)
                           : (uint32_t(p[2]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 8);
    return int32_t(v) >> 8;
}

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline int32_t saturate32(float x) {
    const double v = double(x) * 2147483648.0;
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// Round to nearest (ties to even) and clip to 16 bits, as the converter does without dither; NaN
// gives 0. Written so that the compiler vectorises it.
inline int16_t pcm16Of(float x) {
    float v = x * 32768.0f;
    if (!(v == v)) return 0;
    v = std::min(std::max(v, -32768.0f), 32767.0f);
    return int16_t(std::lrint(v));
}

void floatToPcm16(const float* in, uint8_t* out, int64_t count, bool bigEndian) {
    int64_t i = 0;
#if defined(__SSE2__)
    // Eight samples at a time; conversion rounds to nearest even as the scalar form does.
    const __m128 scale = _mm_set1_ps(32768.0f), lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    for (; i + 8 <= count; i += 8) {
        __m128 a = _mm_mul_ps(_mm_loadu_ps(in + i), scale);
        __m128 b = _mm_mul_ps(_mm_loadu_ps(in + i + 4), scale);
        a = _mm_and_ps(a, _mm_cmpord_ps(a, a)); // NaN -> 0
        b = _mm_and_ps(b, _mm_cmpord_ps(b, b));
        a = _mm_min_ps(_mm_max_ps(a, lo), hi);
        b = _mm_min_ps(_mm_max_ps(b, lo), hi);
        __m128i w = _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b));
        if (bigEndian) w = _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), w);
    }
#endif
    for (; i < count; ++i) {
        const auto w = uint16_t(pcm16Of(in[i]));
        out[2 * i] = uint8_t(bigEndian ? w >> 8 : w);
        out[2 * i + 1] = uint8_t(bigEndian ? w : w >> 8);
    }
}

} // namespace

void decodeSamples(Layout layout, const uint8_t* in, float* out, int64_t count) {
    switch (layout) {
    case Layout::S8:
        for (int64_t i = 0; i < count; ++i)
            out[i] = float(int8_t(in[i])) * (1.0f / 128.0f);
        break;
    case Layout::U8:
        for (int64_t i = 0; i < count; ++i)
            out[i] = float(int(in[i]) - 128) * (1.0f / 128.0f);
        break;
    case Layout::ALaw: {
        const float* t = g711().alaw.data();
        for (int64_t i = 0; i < count; ++i)
            out[i] = t[in[i]];
        break;
    }
    case Layout::MuLaw: {
        const float* t = g711().mulaw.data();
        for (int64_t i = 0; i < count; ++i)
            out[i] = t[in[i]];
        break;
    }
    case Layout::S16LE:
        for (int64_t i = 0; i < count; ++i) {
            int16_t v;
            std::memcpy(&v, in + 2 * i, 2);
            out[i] = float(v) * (1.0f / 32768.0f);
        }
        break;
    case Layout::S16BE:
        for (int64_t i = 0; i < count; ++i) {
            const int16_t v = int16_t(uint16_t(in[2 * i]) << 8 | in[2 * i + 1]);
            out[i] = float(v) * (1.0f / 32768.0f);
        }
        break;
    case Layout::S24LE:
    case Layout::S24BE: {
        const bool big = layout == Layout::S24BE;
        for (int64_t i = 0; i < count; ++i)
            out[i] = float(load24(in + 3 * i, big)) * (1.0f / 8388608.0f);
        break;
    }
    case Layout::S32LE:
        for (int64_t i = 0; i < count; ++i) {
            int32_t v;
            std::memcpy(&v, in + 4 * i, 4);
            out[i] = float(v) * (1.0f / 2147483648.0f);
        }
        break;
    case Layout::F32LE:
        std::memcpy(out, in, size_t(count) * 4);
        break;
    case Layout::S32BE:
        for (int64_t i = 0; i < count; ++i)
            out[i] = float(int32_t(__builtin_bswap32(load32(in + 4 * i)))) * (1.0f / 2147483648.0f);
        break;
    case Layout::F32BE:
        for (int64_t i = 0; i < count; ++i) {
            const uint32_t v = __builtin_bswap32(load32(in + 4 * i));
            std::memcpy(out + i, &v, 4);
        }
        break;
    case Layout::F64LE:
    case Layout::F64BE:
        for (int64_t i = 0; i < count; ++i) {
            uint64_t v;
            std::memcpy(&v, in + 8 * i, 8);
            if (layout == Layout::F64BE) v = __builtin_bswap64(v);
            double d;
            std::memcpy(&d, &v, 8);
            out[i] = float(d);
        }
        break;
    case Layout::None:
        break;
    }
}

void encodeSamples(Layout layout, _AUDIODITHER* dither, const float* in, uint8_t* out, int64_t frames,
                   int channels) {
    const int64_t count = frames * channels;
    switch (layout) {
    case Layout::S16LE:
    case Layout::S16BE:
        if (AUDIODITHER_Kind(dither) == AUDIODITHER_NONE) {
            floatToPcm16(in, out, count, layout == Layout::S16BE);
            break;
        }
        AUDIODITHER_ConvertBuffer(dither, in, out, int(frames));
        if (layout == Layout::S16BE)
            for (int64_t i = 0; i < count; ++i)
                std::swap(out[2 * i], out[2 * i + 1]);
        break;
    case Layout::S8:
    case Layout::S24LE:
        AUDIODITHER_ConvertBuffer(dither, in, out, int(frames));
        break;
    case Layout::U8:
        AUDIODITHER_ConvertBuffer(dither, in, out, int(frames));
        for (int64_t i = 0; i < count; ++i)
            out[i] = uint8_t(out[i] ^ 0x80);
        break;
    case Layout::S24BE:
        AUDIODITHER_ConvertBuffer(dither, in, out, int(frames));
        for (int64_t i = 0; i < count; ++i)
            std::swap(out[3 * i], out[3 * i + 2]);
        break;
    case Layout::ALaw:
    case Layout::MuLaw: {
        // 16-bit samples first, then one code byte each.
        int16_t words[8192];
        for (int64_t at = 0; at < count;) {
            const int64_t n = std::min<int64_t>((8192 / channels) * channels, count - at);
            AUDIODITHER_ConvertBuffer(dither, in + at, words, int(n / channels));
            if (layout == Layout::ALaw)
                for (int64_t i = 0; i < n; ++i)
                    out[at + i] = ZKALAW_alawfxn(words[i]);
            else
                for (int64_t i = 0; i < n; ++i)
                    out[at + i] = mulawfxn(words[i] >> 2);
            at += n;
        }
        break;
    }
    case Layout::S32LE:
        for (int64_t i = 0; i < count; ++i) {
            const int32_t v = saturate32(in[i]);
            std::memcpy(out + 4 * i, &v, 4);
        }
        break;
    case Layout::F32LE:
        std::memcpy(out, in, size_t(count) * 4);
        break;
    case Layout::S32BE:
        for (int64_t i = 0; i < count; ++i) {
            const uint32_t v = __builtin_bswap32(uint32_t(saturate32(in[i])));
            std::memcpy(out + 4 * i, &v, 4);
        }
        break;
    case Layout::F32BE:
        for (int64_t i = 0; i < count; ++i) {
            uint32_t v;
            std::memcpy(&v, in + i, 4);
            v = __builtin_bswap32(v);
            std::memcpy(out + 4 * i, &v, 4);
        }
        break;
    case Layout::F64LE:
    case Layout::F64BE:
        for (int64_t i = 0; i < count; ++i) {
            const double d = in[i];
            uint64_t v;
            std::memcpy(&v, &d, 8);
            if (layout == Layout::F64BE) v = __builtin_bswap64(v);
            std::memcpy(out + 8 * i, &v, 8);
        }
        break;
    case Layout::None:
        break;
    }
}

} // namespace zavo::signal::rawpcm
