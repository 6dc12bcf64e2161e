// Sample loops of the PCM and G.711 codecs. Coded bytes may sit at any address, so words are
// loaded and stored through memcpy; the hot 8, 16 and 24-bit paths use SSE2 where available.
#include "codecs/pcm_kernels.h"

#include "zavokit/zk_dsp.h"
#include "zavokit/zk_g711.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#define ZAVO_CODEC_SSSE3 1
#endif

namespace zavo::codecs {

namespace {

static_assert(std::endian::native == std::endian::little, "the sample loops assume a little-endian host");

template <class T> inline T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T> inline void store(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

inline uint16_t byteswap(uint16_t v) {
    return __builtin_bswap16(v);
}
inline uint32_t byteswap(uint32_t v) {
    return __builtin_bswap32(v);
}
inline uint64_t byteswap(uint64_t v) {
    return __builtin_bswap64(v);
}

constexpr float k16 = 1.0f / 32768.0f;
constexpr float k24 = 1.0f / 8388608.0f;

// One word of the undithered encoders, as the dither converter of kind "no" rounds it.
inline int32_t roundWord(float x, float scale, float lo, float hi) {
    const float v = x * scale;
    if (!(v == v)) return 0;
    if (v >= hi) return int32_t(hi);
    if (v <= lo) return int32_t(lo);
    return int32_t(std::lrint(v));
}

#if defined(__SSE2__)
// Four words rounded to nearest (the MXCSR default) after clipping; NaN becomes 0.
inline __m128i roundWords(const float* in, __m128 scale, __m128 lo, __m128 hi) {
    __m128 v = _mm_mul_ps(_mm_loadu_ps(in), scale);
    v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
    v = _mm_max_ps(_mm_min_ps(v, hi), lo);
    return _mm_cvtps_epi32(v);
}
#endif

void encode8(const float* in, uint8_t* out, int64_t n) {
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(128.0f), lo = _mm_set1_ps(-128.0f), hi = _mm_set1_ps(127.0f);
    for (; i + 16 <= n; i += 16) {
        const __m128i a =
            _mm_packs_epi32(roundWords(in + i, scale, lo, hi), roundWords(in + i + 4, scale, lo, hi));
        const __m128i b =
            _mm_packs_epi32(roundWords(in + i + 8, scale, lo, hi), roundWords(in + i + 12, scale, lo, hi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi16(a, b));
    }
#endif
    for (; i < n; ++i)
        out[i] = uint8_t(roundWord(in[i], 128.0f, -128.0f, 127.0f));
}

void encode16(const float* in, uint8_t* out, int64_t n, bool bigEndian) {
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(32768.0f), lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    if (bigEndian) {
        for (; i + 8 <= n; i += 8) {
            __m128i w =
                _mm_packs_epi32(roundWords(in + i, scale, lo, hi), roundWords(in + i + 4, scale, lo, hi));
            w = _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), w);
        }
    } else {
        for (; i + 8 <= n; i += 8) {
            const __m128i w =
                _mm_packs_epi32(roundWords(in + i, scale, lo, hi), roundWords(in + i + 4, scale, lo, hi));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), w);
        }
    }
#endif
    for (; i < n; ++i) {
        uint16_t w = uint16_t(roundWord(in[i], 32768.0f, -32768.0f, 32767.0f));
        if (bigEndian) w = uint16_t((w << 8) | (w >> 8));
        store(out + 2 * i, w);
    }
}

#if defined(ZAVO_CODEC_SSSE3)
bool hasSsse3() {
    static const bool present = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return present;
}

// Byte shuffles between four 32-bit lanes and twelve packed bytes, in either byte order.
template <bool bigEndian> __attribute__((target("ssse3"))) inline __m128i packMask24() {
    return bigEndian ? _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)
                     : _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
}
// Each word to the top three bytes of its lane, so that an arithmetic shift extends its sign.
template <bool bigEndian> __attribute__((target("ssse3"))) inline __m128i unpackMask24() {
    return bigEndian ? _mm_setr_epi8(-1, 2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9)
                     : _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
}

template <bool bigEndian>
__attribute__((target("ssse3"))) int64_t encode24Ssse3(const float* in, uint8_t* out, int64_t n) {
    const __m128 scale = _mm_set1_ps(8388608.0f), lo = _mm_set1_ps(-8388608.0f), hi = _mm_set1_ps(8388607.0f);
    const __m128i mask = packMask24<bigEndian>();
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i a = _mm_shuffle_epi8(roundWords(in + i, scale, lo, hi), mask);
        const __m128i b = _mm_shuffle_epi8(roundWords(in + i + 4, scale, lo, hi), mask);
        uint8_t* o = out + 3 * i;
        // 24 bytes: the first store's last four bytes are overwritten by the second group.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), a);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 12), b);
        store<int32_t>(o + 20, _mm_cvtsi128_si32(_mm_bsrli_si128(b, 8)));
    }
    return i;
}

template <bool bigEndian>
__attribute__((target("ssse3"))) int64_t decode24Ssse3(const uint8_t* in, float* out, int64_t n) {
    const __m128 scale = _mm_set1_ps(k24);
    const __m128i mask = unpackMask24<bigEndian>();
    int64_t i = 0;
    // Sixteen-byte loads of twelve-byte groups: two more words must follow each group.
    for (; i + 6 <= n; i += 4) {
        const __m128i w =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * i)), mask);
        _mm_storeu_ps(out + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(w, 8)), scale));
    }
    return i;
}
#endif

// Three bytes of a word: little-endian low byte first, big-endian high byte first.
inline uint32_t bytes24(int32_t w, bool bigEndian) {
    const uint32_t u = uint32_t(w) & 0xFFFFFFu;
    return bigEndian ? (byteswap(u) >> 8) : u;
}

template <bool bigEndian> void encode24(const float* in, uint8_t* out, int64_t n) {
    int64_t i = 0;
#if defined(ZAVO_CODEC_SSSE3)
    if (hasSsse3()) i = encode24Ssse3<bigEndian>(in, out, n);
#endif
    for (; i < n; ++i) {
        const uint32_t u = bytes24(roundWord(in[i], 8388608.0f, -8388608.0f, 8388607.0f), bigEndian);
        out[3 * i] = uint8_t(u);
        out[3 * i + 1] = uint8_t(u >> 8);
        out[3 * i + 2] = uint8_t(u >> 16);
    }
}

// Decoded G.711 values as floats, from the foundation library's tables.
struct G711Floats {
    float alaw[256];
    float ulaw[256];
    G711Floats() {
        for (int c = 0; c < 256; ++c) {
            alaw[c] = float(alaw_table[c] * 8) * k16;
            ulaw[c] = float(mulaw_table[c] * 4) * k16;
        }
    }
};

const G711Floats& g711Floats() {
    static const G711Floats tables;
    return tables;
}

// Floats to 16-bit words in blocks, then the foundation library's G.711 coder.
template <class Coder> void encodeG711(const float* in, uint8_t* out, int64_t n, Coder coder) {
    constexpr int64_t kBlock = 1024;
    alignas(16) int16_t words[kBlock];
    for (int64_t done = 0; done < n;) {
        const int64_t count = std::min(kBlock, n - done);
        const float* src = in + done;
        int64_t i = 0;
#if defined(__SSE2__)
        const __m128 scale = _mm_set1_ps(32768.0f), lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
        for (; i + 8 <= count; i += 8) {
            __m128 a = _mm_mul_ps(_mm_loadu_ps(src + i), scale);
            __m128 b = _mm_mul_ps(_mm_loadu_ps(src + i + 4), scale);
            a = _mm_max_ps(_mm_min_ps(_mm_and_ps(a, _mm_cmpord_ps(a, a)), hi), lo);
            b = _mm_max_ps(_mm_min_ps(_mm_and_ps(b, _mm_cmpord_ps(b, b)), hi), lo);
            _mm_store_si128(reinterpret_cast<__m128i*>(words + i),
                            _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b)));
        }
#endif
        for (; i < count; ++i)
            words[i] = truncateToWord16(src[i]);
        coder(words, out + done, count);
        done += count;
    }
}

} // namespace

int16_t truncateToWord16(float x) {
    const float v = x * 32768.0f;
    if (!(v == v)) return 0;
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    return int16_t(v);
}

void decodeS8(const uint8_t* in, float* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        out[i] = float(int8_t(in[i])) * (1.0f / 128.0f);
}

void decodeU8(const uint8_t* in, float* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        out[i] = float(int(in[i]) - 128) * (1.0f / 128.0f);
}

void decode16(const uint8_t* in, float* out, int64_t n, bool bigEndian) {
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(k16);
    for (; i + 8 <= n; i += 8) {
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
        if (bigEndian) w = _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8));
        const __m128i a = _mm_srai_epi32(_mm_unpacklo_epi16(w, w), 16);
        const __m128i b = _mm_srai_epi32(_mm_unpackhi_epi16(w, w), 16);
        _mm_storeu_ps(out + i, _mm_mul_ps(_mm_cvtepi32_ps(a), scale));
        _mm_storeu_ps(out + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(b), scale));
    }
#endif
    for (; i < n; ++i) {
        uint16_t w = load<uint16_t>(in + 2 * i);
        if (bigEndian) w = byteswap(w);
        out[i] = float(int16_t(w)) * k16;
    }
}

void decode24(const uint8_t* in, float* out, int64_t n, bool bigEndian) {
    if (n <= 0) return;
#if defined(ZAVO_CODEC_SSSE3)
    if (hasSsse3()) {
        const int64_t done = bigEndian ? decode24Ssse3<true>(in, out, n) : decode24Ssse3<false>(in, out, n);
        in += 3 * done;
        out += done;
        n -= done;
    }
#endif
    // Four-byte loads reach one byte past a word, so the last word is read byte by byte.
    const int64_t wide = n - 1;
    if (bigEndian) {
        for (int64_t i = 0; i < wide; ++i)
            out[i] = float(int32_t(byteswap(load<uint32_t>(in + 3 * i))) >> 8) * k24;
    } else {
        for (int64_t i = 0; i < wide; ++i)
            out[i] = float(int32_t(load<uint32_t>(in + 3 * i) << 8) >> 8) * k24;
    }
    const uint8_t* p = in + 3 * wide;
    const uint32_t u = bigEndian ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8)
                                 : (uint32_t(p[2]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[0]) << 8);
    out[wide] = float(int32_t(u) >> 8) * k24;
}

void decode32(const uint8_t* in, float* out, int64_t n, bool bigEndian) {
    // Through double, as the foundation library converts 32-bit words: large words round once.
    for (int64_t i = 0; i < n; ++i) {
        uint32_t w = load<uint32_t>(in + 4 * i);
        if (bigEndian) w = byteswap(w);
        out[i] = float(double(int32_t(w)) * (1.0 / 2147483648.0));
    }
}

void decodeFloat32(const uint8_t* in, float* out, int64_t n, bool bigEndian) {
    if (!bigEndian) {
        std::memmove(out, in, size_t(n) * 4);
        return;
    }
    for (int64_t i = 0; i < n; ++i)
        out[i] = std::bit_cast<float>(byteswap(load<uint32_t>(in + 4 * i)));
}

void decodeFloat64(const uint8_t* in, float* out, int64_t n, bool bigEndian) {
    for (int64_t i = 0; i < n; ++i) {
        uint64_t w = load<uint64_t>(in + 8 * i);
        if (bigEndian) w = byteswap(w);
        out[i] = float(std::bit_cast<double>(w));
    }
}

void encodeRounded(const float* in, uint8_t* out, int64_t n, int bytesPerSample, bool bigEndian) {
    switch (bytesPerSample) {
    case 1:
        encode8(in, out, n);
        break;
    case 2:
        encode16(in, out, n, bigEndian);
        break;
    default:
        if (bigEndian)
            encode24<true>(in, out, n);
        else
            encode24<false>(in, out, n);
        break;
    }
}

void swapWords16(uint8_t* data, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        std::swap(data[2 * i], data[2 * i + 1]);
}

void swapWords24(uint8_t* data, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        std::swap(data[3 * i], data[3 * i + 2]);
}

void flipSignBits8(uint8_t* data, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        data[i] ^= 0x80;
}

void encode32(const float* in, uint8_t* out, int64_t n, bool bigEndian) {
    constexpr int64_t kBlock = 1024;
    int32_t words[kBlock];
    for (int64_t done = 0; done < n;) {
        const int64_t count = std::min(kBlock, n - done);
        ZKUTILS_ConvertIEEEFloatToWord32(in + done, words, count);
        uint8_t* o = out + 4 * done;
        for (int64_t i = 0; i < count; ++i) {
            uint32_t w = uint32_t(words[i]);
            if (bigEndian) w = byteswap(w);
            store(o + 4 * i, w);
        }
        done += count;
    }
}

void encodeFloat32(const float* in, uint8_t* out, int64_t n, bool bigEndian) {
    if (!bigEndian) {
        std::memmove(out, in, size_t(n) * 4);
        return;
    }
    for (int64_t i = 0; i < n; ++i)
        store(out + 4 * i, byteswap(std::bit_cast<uint32_t>(in[i])));
}

void encodeFloat64(const float* in, uint8_t* out, int64_t n, bool bigEndian) {
    for (int64_t i = 0; i < n; ++i) {
        uint64_t w = std::bit_cast<uint64_t>(double(in[i]));
        if (bigEndian) w = byteswap(w);
        store(out + 8 * i, w);
    }
}

void decodeAlaw(const uint8_t* in, float* out, int64_t n) {
    const float* table = g711Floats().alaw;
    for (int64_t i = 0; i < n; ++i)
        out[i] = table[in[i]];
}

void decodeUlaw(const uint8_t* in, float* out, int64_t n) {
    const float* table = g711Floats().ulaw;
    for (int64_t i = 0; i < n; ++i)
        out[i] = table[in[i]];
}

void encodeAlaw(const float* in, uint8_t* out, int64_t n) {
    encodeG711(in, out, n, ZKALAW_EncodeVector);
}

void encodeUlaw(const float* in, uint8_t* out, int64_t n) {
    encodeG711(in, out, n, ZKMULAW_EncodeVector);
}

} // namespace zavo::codecs
