// G.726 ADPCM (G.721 and G.723 with the 16 kbit/s rate) in the integer formats of the recommendation,
// as the public-domain reference coder computes them, and the block packing of 120 codes.
#include "zavosignal/audio_g72x.h"

#include <cstdlib>
#include <new>

struct g72x_block_state {
    int64_t yl;
    int16_t yu, dms, dml, ap;
    int16_t a[2], b[6], pk[2], dq[6], sr[2];
    int td;
    int (*encoder)(g72x_block_state*, int);
    int (*decoder)(g72x_block_state*, int);
    int32_t bits;
    int32_t bytesPerBlock;
    int32_t samplesPerBlock;
};

namespace {

constexpr int kCodesPerBlock = 120;


// Tables of each rate: quantiser thresholds, log of the reconstructed magnitude, scale-factor
// multiplier (already scaled by 32) and speed-control weight of each code.
struct Rate {
    const int16_t* thresholds;
    int thresholdCount;
    const int16_t* dqln;
    const int* wi;
    const int16_t* fi;
    bool zeroIsComplemented; // a positive zero difference takes the all-ones code
};

constexpr int16_t kQ16[1] = {261};
constexpr int16_t kDqln16[4] = {116, 365, 365, 116};
constexpr int kWi16[4] = {-704, 14048, 14048, -704};
constexpr int16_t kFi16[4] = {0, 0xE00, 0xE00, 0};

constexpr int16_t kQ24[3] = {8, 218, 331};
constexpr int16_t kDqln24[8] = {-2048, 135, 273, 373, 373, 273, 135, -2048};
constexpr int kWi24[8] = {-128, 960, 4384, 18624, 18624, 4384, 960, -128};
constexpr int16_t kFi24[8] = {0, 0x200, 0x400, 0xE00, 0xE00, 0x400, 0x200, 0};

constexpr int16_t kQ32[7] = {-124, 80, 178, 246, 300, 349, 400};
constexpr int16_t kDqln32[16] = {-2048, 4, 135, 213, 273, 323, 373, 425, 425, 373, 323, 273, 213, 135, 4, -2048};
constexpr int kWi32[16] = {-384, 576, 1312, 2048, 3584, 6336, 11360, 35904,
                           35904, 11360, 6336, 3584, 2048, 1312, 576, -384};
constexpr int16_t kFi32[16] = {0, 0, 0, 0x200, 0x200, 0x200, 0x600, 0xE00, 0xE00, 0x600, 0x200, 0x200, 0x200, 0, 0, 0};

constexpr int16_t kQ40[15] = {-122, -16, 68, 139, 198, 250, 298, 339, 378, 413, 445, 475, 502, 528, 553};
constexpr int16_t kDqln40[32] = {-2048, -66, 28,  104, 169, 224, 274, 318, 358, 395, 429,
                                 459,   488, 514, 539, 566, 566, 539, 514, 488, 459, 429,
                                 395,   358, 318, 274, 224, 169, 104, 28,  -66, -2048};
constexpr int kWi40[32] = {448,   448,   768,   1248,  1280,  1312,  1856,  3200,  4512,  5728, 7008,
                           8960,  11456, 14080, 16928, 22272, 22272, 16928, 14080, 11456, 8960, 7008,
                           5728,  4512,  3200,  1856,  1312,  1280,  1248,  768,   448,   448};
constexpr int16_t kFi40[32] = {0,     0,     0,     0,     0,     0x200, 0x200, 0x200, 0x200, 0x200, 0x400,
                               0x600, 0x800, 0xA00, 0xC00, 0xC00, 0xC00, 0xC00, 0xA00, 0x800, 0x600, 0x400,
                               0x200, 0x200, 0x200, 0x200, 0x200, 0,     0,     0,     0,     0};

constexpr Rate kRates[4] = {
    {kQ16, 1, kDqln16, kWi16, kFi16, false},
    {kQ24, 3, kDqln24, kWi24, kFi24, true},
    {kQ32, 7, kDqln32, kWi32, kFi32, true},
    {kQ40, 15, kDqln40, kWi40, kFi40, true},
};

// floor(log2(v)) + 1 for 0 < v, at most 15: the reference's search of the powers of two.
inline int bitLength(int v) {
    const int n = 32 - __builtin_clz(unsigned(v));
    return n > 15 ? 15 : n;
}

// The exponent of a magnitude as sox computes it: 1 (not 0) for v = 0. The difference reaches the
// output through the predictor's zero terms and the encoder's quantiser.
inline int exponentOf(int v) {
    return v <= 0 ? 1 : bitLength(v);
}

int quan(int val, const int16_t* table, int size) {
    int i = 0;
    while (i < size && val >= table[i])
        ++i;
    return i;
}

// Product of a predictor coefficient and a value in the 4-bit exponent, 6-bit mantissa format.
inline int fmult(int an, int srn) {
    const int16_t anmag = int16_t(an > 0 ? an : ((-an) & 0x1FFF));
    const int16_t anexp = int16_t(exponentOf(anmag) - 6);
    const int16_t anmant = int16_t(anmag == 0 ? 32 : (anexp >= 0 ? anmag >> anexp : anmag << -anexp));
    const int16_t wanexp = int16_t(anexp + ((srn >> 6) & 0xF) - 13);
    const int16_t wanmant = int16_t((anmant * (srn & 077) + 0x30) >> 4);
    const int16_t retval = int16_t(wanexp >= 0 ? ((wanmant << wanexp) & 0x7FFF) : (wanmant >> -wanexp));
    return ((an ^ srn) < 0) ? -retval : retval;
}

int predictorZero(const g72x_block_state* s) {
    int sezi = 0;
    for (int i = 0; i < 6; ++i)
        sezi += fmult(s->b[i] >> 2, s->dq[i]);
    return sezi;
}

int predictorPole(const g72x_block_state* s) {
    return fmult(s->a[1] >> 2, s->sr[1]) + fmult(s->a[0] >> 2, s->sr[0]);
}

int stepSize(const g72x_block_state* s) {
    if (s->ap >= 256) return s->yu;
    int y = int(s->yl >> 6);
    const int dif = s->yu - y;
    const int al = s->ap >> 2;
    if (dif > 0)
        y += (dif * al) >> 6;
    else if (dif < 0)
        y += (dif * al + 0x3F) >> 6;
    return y;
}

int quantize(int d, int y, const Rate& r) {
    const int16_t dqm = int16_t(std::abs(d));
    const int16_t exp = int16_t(exponentOf(dqm >> 1));
    const int16_t mant = int16_t(((dqm << 7) >> exp) & 0x7F);
    const int16_t dl = int16_t((exp << 7) + mant);
    const int16_t dln = int16_t(dl - (y >> 2));
    const int i = quan(dln, r.thresholds, r.thresholdCount);
    const int size = r.thresholdCount;
    if (d < 0) return (size << 1) + 1 - i;
    if (i == 0 && r.zeroIsComplemented) return (size << 1) + 1;
    return i;
}

int reconstruct(bool sign, int dqln, int y) {
    const int16_t dql = int16_t(dqln + (y >> 2));
    if (dql < 0) return sign ? -0x8000 : 0;
    const int16_t dex = int16_t((dql >> 7) & 15);
    const int16_t dqt = int16_t(128 + (dql & 127));
    const int16_t dq = int16_t((dqt << 7) >> (14 - dex));
    return sign ? dq - 0x8000 : dq;
}

// mag > 0.
inline int16_t floatOf(int mag, bool negative) {
    const int exp = bitLength(mag);
    return int16_t((exp << 6) + ((mag << 6) >> exp) - (negative ? 0x400 : 0));
}

void update(g72x_block_state* s, int y, int wi, int fi, int dq, int sr, int dqsez) {
    const int16_t pk0 = dqsez < 0 ? 1 : 0;
    const int16_t mag = int16_t(dq & 0x7FFF);
    // Transition detector.
    const int16_t ylint = int16_t(s->yl >> 15);
    const int16_t ylfrac = int16_t((s->yl >> 10) & 0x1F);
    const int16_t thr1 = int16_t((32 + ylfrac) << ylint);
    const int16_t thr2 = int16_t(ylint > 9 ? 31 << 10 : thr1);
    const int16_t dqthr = int16_t((thr2 + (thr2 >> 1)) >> 1);
    const bool tr = s->td != 0 && mag > dqthr;

    // Quantiser scale factor adaptation.
    s->yu = int16_t(y + ((wi - y) >> 5));
    if (s->yu < 544)
        s->yu = 544;
    else if (s->yu > 5120)
        s->yu = 5120;
    s->yl += s->yu + ((-s->yl) >> 6);

    int16_t a2p = 0;
    if (tr) {
        s->a[0] = s->a[1] = 0;
        for (int16_t& b : s->b)
            b = 0;
    } else {
        const int16_t pks1 = int16_t(pk0 ^ s->pk[0]);
        a2p = int16_t(s->a[1] - (s->a[1] >> 7));
        if (dqsez != 0) {
            const int16_t fa1 = int16_t(pks1 ? s->a[0] : -s->a[0]);
            if (fa1 < -8191)
                a2p = int16_t(a2p - 0x100);
            else if (fa1 > 8191)
                a2p = int16_t(a2p + 0xFF);
            else
                a2p = int16_t(a2p + (fa1 >> 5));
            if (pk0 ^ s->pk[1]) {
                if (a2p <= -12160)
                    a2p = -12288;
                else if (a2p >= 12416)
                    a2p = 12288;
                else
                    a2p = int16_t(a2p - 0x80);
            } else if (a2p <= -12416) {
                a2p = -12288;
            } else if (a2p >= 12160) {
                a2p = 12288;
            } else {
                a2p = int16_t(a2p + 0x80);
            }
        }
        s->a[1] = a2p;
        s->a[0] = int16_t(s->a[0] - (s->a[0] >> 8));
        if (dqsez != 0) s->a[0] = int16_t(pks1 == 0 ? s->a[0] + 192 : s->a[0] - 192);
        const int16_t a1ul = int16_t(15360 - a2p);
        if (s->a[0] < -a1ul)
            s->a[0] = int16_t(-a1ul);
        else if (s->a[0] > a1ul)
            s->a[0] = a1ul;
        const int leak = s->bits == 5 ? 9 : 8;
        for (int i = 0; i < 6; ++i) {
            s->b[i] = int16_t(s->b[i] - (s->b[i] >> leak));
            if (dq & 0x7FFF) s->b[i] = int16_t((dq ^ s->dq[i]) >= 0 ? s->b[i] + 128 : s->b[i] - 128);
        }
    }

    for (int i = 5; i > 0; --i)
        s->dq[i] = s->dq[i - 1];
    if (mag == 0)
        s->dq[0] = int16_t(dq >= 0 ? 0x20 : 0xFC20);
    else
        s->dq[0] = floatOf(mag, dq < 0);

    s->sr[1] = s->sr[0];
    if (sr == 0)
        s->sr[0] = 0x20;
    else if (sr > 0)
        s->sr[0] = floatOf(sr, false);
    else if (sr > -32768)
        s->sr[0] = floatOf(-sr, true);
    else
        s->sr[0] = int16_t(0xFC20);

    s->pk[1] = s->pk[0];
    s->pk[0] = pk0;

    // Tone detector.
    if (tr)
        s->td = 0;
    else
        s->td = a2p < -11776 ? 1 : 0;

    // Adaptation speed control.
    s->dms = int16_t(s->dms + ((fi - s->dms) >> 5));
    s->dml = int16_t(s->dml + (((fi << 2) - s->dml) >> 7));
    if (tr)
        s->ap = 256;
    else if (y < 1536 || s->td == 1 || std::abs((s->dms << 2) - s->dml) >= (s->dml >> 3))
        s->ap = int16_t(s->ap + ((0x200 - s->ap) >> 4));
    else
        s->ap = int16_t(s->ap + ((-s->ap) >> 4));
}

// The magnitude of a negative reconstructed difference: the 40 kbit/s reference coder keeps one bit more.
constexpr int magnitudeMask(int bits) {
    return bits == 5 ? 0x7FFF : 0x3FFF;
}

// The reference coder keeps its intermediate values in 16-bit variables; their wrapping is part of
// the coded result, so it is kept here.
template <int Bits> int encodeSample(g72x_block_state* s, int sample) {
    const Rate& r = kRates[Bits - 2];
    const int sl = sample >> 2; // 14-bit uniform PCM
    const int16_t sezi = int16_t(predictorZero(s));
    const int16_t sez = int16_t(sezi >> 1);
    // The 32 kbit/s coder halves the full sum; the others halve the 16-bit sum.
    const int16_t se = Bits == 4 ? int16_t((sezi + predictorPole(s)) >> 1)
                                 : int16_t(int16_t(sezi + predictorPole(s)) >> 1);
    const int16_t d = int16_t(sl - se);
    const int16_t y = int16_t(stepSize(s));
    const int i = quantize(d, y, r);
    const int16_t dq = int16_t(reconstruct(i & (1 << (Bits - 1)), r.dqln[i], y));
    const int16_t sr = int16_t(dq < 0 ? se - (dq & magnitudeMask(Bits)) : se + dq);
    const int16_t dqsez = int16_t(sr + sez - se);
    update(s, y, r.wi[i], r.fi[i], dq, sr, dqsez);
    return i;
}

template <int Bits> int decodeSample(g72x_block_state* s, int code) {
    const Rate& r = kRates[Bits - 2];
    const int i = code & ((1 << Bits) - 1);
    const int16_t sezi = int16_t(predictorZero(s));
    const int16_t sez = int16_t(sezi >> 1);
    const int16_t sei = int16_t(sezi + predictorPole(s));
    const int16_t se = int16_t(sei >> 1);
    const int16_t y = int16_t(stepSize(s));
    const int16_t dq = int16_t(reconstruct(i & (1 << (Bits - 1)), r.dqln[i], y));
    const int16_t sr = int16_t(dq < 0 ? se - (dq & magnitudeMask(Bits)) : se + dq);
    const int16_t dqsez = int16_t(sr - se + sez);
    update(s, y, r.wi[i], r.fi[i], dq, sr, dqsez);
    if (Bits == 4) {
        const int limited = sr < -8192 ? -8192 : (sr > 8191 ? 8191 : sr);
        return limited * 4;
    }
    // The other rates are limited to 16 bits as well: a wrapped sample would be a full-scale click.
    const int out = sr * 4;
    return out < -32768 ? -32768 : (out > 32767 ? 32767 : out);
}

template <int Bits> void decodeCodes(g72x_block_state* s, const int16_t* codes, int16_t* samples, int count) {
    for (int i = 0; i < count; ++i)
        samples[i] = int16_t(decodeSample<Bits>(s, codes[i]));
}

template <int Bits> void encodeSamples(g72x_block_state* s, int16_t* samples, int count) {
    for (int i = 0; i < count; ++i)
        samples[i] = int16_t(encodeSample<Bits>(s, samples[i]));
}

g72x_block_state* makeState(int bits, int* blockBytes, int* samplesPerBlock, bool encoder) {
    if (bits < 2 || bits > 5) return nullptr;
    auto* s = new (std::nothrow) g72x_block_state{};
    if (!s) return nullptr;
    s->yl = 34816;
    s->yu = 544;
    for (int16_t& v : s->dq)
        v = 32;
    s->sr[0] = s->sr[1] = 32;
    s->bits = bits;
    s->bytesPerBlock = bits * 15;
    s->samplesPerBlock = kCodesPerBlock;
    switch (bits) {
    case 2:
        (encoder ? s->encoder : s->decoder) = encoder ? encodeSample<2> : decodeSample<2>;
        break;
    case 3:
        (encoder ? s->encoder : s->decoder) = encoder ? encodeSample<3> : decodeSample<3>;
        break;
    case 4:
        (encoder ? s->encoder : s->decoder) = encoder ? encodeSample<4> : decodeSample<4>;
        break;
    default:
        (encoder ? s->encoder : s->decoder) = encoder ? encodeSample<5> : decodeSample<5>;
        break;
    }
    if (blockBytes) *blockBytes = s->bytesPerBlock;
    if (samplesPerBlock) *samplesPerBlock = s->samplesPerBlock;
    return s;
}

} // namespace

extern "C" {

g72x_block_state* g72x_reader_init(int bits, int* blockBytes, int* samplesPerBlock) {
    return makeState(bits, blockBytes, samplesPerBlock, false);
}

g72x_block_state* g72x_writer_init(int bits, int* blockBytes, int* samplesPerBlock) {
    return makeState(bits, blockBytes, samplesPerBlock, true);
}

int g72x_decode_block(g72x_block_state* s, const uint8_t* block, int16_t* samples) {
    if (!s || !s->decoder || !block || !samples) return 0;
    int16_t codes[kCodesPerBlock] = {};
    const int count = g72x_unpack_block(s->bits, block, codes);
    switch (s->bits) {
    case 2:
        decodeCodes<2>(s, codes, samples, count);
        break;
    case 3:
        decodeCodes<3>(s, codes, samples, count);
        break;
    case 4:
        decodeCodes<4>(s, codes, samples, count);
        break;
    default:
        decodeCodes<5>(s, codes, samples, count);
        break;
    }
    return 0;
}

int g72x_encode_block(g72x_block_state* s, int16_t* samples, uint8_t* block) {
    if (!s || !s->encoder || !samples || !block) return 0;
    switch (s->bits) {
    case 2:
        encodeSamples<2>(s, samples, s->samplesPerBlock);
        break;
    case 3:
        encodeSamples<3>(s, samples, s->samplesPerBlock);
        break;
    case 4:
        encodeSamples<4>(s, samples, s->samplesPerBlock);
        break;
    default:
        encodeSamples<5>(s, samples, s->samplesPerBlock);
        break;
    }
    return g72x_pack_block(s->bits, samples, block);
}

void g72x_destroy(g72x_block_state* s) {
    delete s;
}

int g72x_unpack_block(int bits, const uint8_t* block, int16_t* codes) {
    if (bits < 1 || bits > 8 || !block || !codes) return 0;
    const int bytes = bits * 15;
    const uint32_t mask = (1u << bits) - 1;
    uint32_t buffer = 0;
    int buffered = 0, at = 0, count = 0;
    while (count < kCodesPerBlock) {
        if (buffered < bits) {
            if (at >= bytes) break;
            buffer |= uint32_t(block[at++]) << buffered;
            buffered += 8;
        }
        codes[count++] = int16_t(buffer & mask);
        buffer >>= bits;
        buffered -= bits;
    }
    return count;
}

int g72x_pack_block(int bits, const int16_t* codes, uint8_t* block) {
    if (bits < 1 || bits > 8 || !codes || !block) return 0;
    const uint32_t mask = (1u << bits) - 1;
    uint32_t buffer = 0;
    int buffered = 0, at = 0;
    for (int i = 0; i < kCodesPerBlock; ++i) {
        buffer |= (uint32_t(codes[i]) & mask) << buffered;
        buffered += bits;
        while (buffered >= 8) {
            block[at++] = uint8_t(buffer & 0xFF);
            buffer >>= 8;
            buffered -= 8;
        }
    }
    return at;
}

int g72x_decode_one(g72x_block_state* s, int code) {
    return s && s->decoder ? s->decoder(s, code) : 0;
}

int g72x_encode_one(g72x_block_state* s, int sample) {
    return s && s->encoder ? s->encoder(s, sample) : 0;
}

} // extern "C"
