// The look-ahead (XQ) IMA ADPCM encoder with 2-, 3-, 4- and 5-bit codes, its block decoders and the
// wrapper the WAVE IMA ADPCM reader and writer use.
#include "codecs/ima_tables.h"
#include "zavosignal/audio_adpcm.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

struct adpcm_xq_channel {
    int32_t pcm;
    int32_t shapingWeight;
    int32_t shapingError;
    int8_t index;
};

struct adpcm_xq_context {
    adpcm_xq_channel channel[2];
    int32_t channels;
    int32_t sampleRate;
    int32_t flags;
    int16_t* dynamicWeights;
    int16_t lastDynamicWeight;
    int32_t staticWeight;
};

struct _IMAXQENCODER {
    adpcm_xq_context* context;
    int32_t channels;
    int32_t bits;
};

namespace {

using namespace zavo::codecs;

constexpr uint64_t kNoBound = std::numeric_limits<uint64_t>::max();
constexpr int kShaping = ADPCM_XQ_STATIC_SHAPING | ADPCM_XQ_DYNAMIC_SHAPING;

constexpr int8_t kIndexChange2[2] = {-1, 2};
constexpr int8_t kIndexChange3[4] = {-1, -1, 1, 2};
constexpr int8_t kIndexChange5[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
constexpr int kBias5[16] = {0, 0, 0, 5, 0, 6, 4, 10, 0, 7, 6, 10, 4, 11, 11, 13};

inline int indexChange(int bits, int magnitude) {
    switch (bits) {
    case 2:
        return kIndexChange2[magnitude];
    case 3:
        return kIndexChange3[magnitude];
    case 4:
        return kImaIndexChange[magnitude];
    default:
        return kIndexChange5[magnitude];
    }
}

inline int delta(int bits, int step, int m) {
    switch (bits) {
    case 2:
        return (step >> 1) + ((m & 1) ? step : 0);
    case 3:
        return (step >> 2) + ((m & 1) ? step >> 1 : 0) + ((m & 2) ? step : 0);
    case 4:
        return imaDelta(step, m);
    default:
        return (step >> 4) + ((m & 1) ? step >> 3 : 0) + ((m & 2) ? step >> 2 : 0) + ((m & 4) ? step >> 1 : 0) +
               ((m & 8) ? step : 0);
    }
}

// pcm after code from the given pcm and index.
inline int applyCode(int bits, int pcm, int index, int code) {
    const int sign = 1 << (bits - 1);
    const int d = delta(bits, kImaStepTable[index], code & (sign - 1));
    return clampWord((code & sign) ? pcm - d : pcm + d);
}

inline int nextIndex(int bits, int index, int code) {
    return clampIndex(index + indexChange(bits, code & ((1 << (bits - 1)) - 1)));
}

// The noise-shaping step before a sample is coded: answers the shaped target and updates error.
inline int shape(int x, int weight, int32_t& error) {
    int u = int((int64_t(weight) * error + 512) >> 10);
    if (weight < 0 && u != 0) {
        if (error + u == 0) u += u > 0 ? -1 : 1;
        error = -x;
        return x - u;
    }
    x -= u;
    error = -x;
    return x;
}

inline int signedLevel(int bits, int code) {
    const int sign = 1 << (bits - 1);
    const int m = code & (sign - 1);
    return (code & sign) ? -(m + 1) : m + 1;
}

struct Searcher {
    int bits;
    int stride; // channels

    bool alwaysTried(int code, int guess) const {
        const int sign = 1 << (bits - 1);
        switch (bits) {
        case 4:
            return (code & 7) == 7;
        case 3:
            return (code & 3) == 3;
        case 5:
            return (code & 15) >= 12 && (code & sign) == (guess & sign);
        default:
            return true;
        }
    }

    bool close(int code, int guess) const {
        if (bits == 2) return true;
        const int limit = bits == 3 ? 2 : 3;
        return std::abs(signedLevel(bits, code) - signedLevel(bits, guess)) <= limit;
    }

    int firstGuess(int e, int step) const {
        const int a = std::abs(e);
        int m;
        switch (bits) {
        case 2:
            m = a >= step ? 1 : 0;
            break;
        case 3:
            m = std::min((2 * a + (step & 1)) / step, 3);
            break;
        case 4:
            m = std::min((4 * a + (step & 3) + 2 * (step & 1)) / step, 7);
            break;
        default:
            m = std::min((8 * a + kBias5[step & 15]) / step, 15);
            break;
        }
        return m | (e < 0 ? 1 << (bits - 1) : 0);
    }

    // The state after coding p at this sample, with the next sample's target.
    uint64_t rest(const adpcm_xq_channel& s, int code, int p, const int16_t* sample, int flags, uint64_t bound) const {
        adpcm_xq_channel next = s;
        next.pcm = p;
        next.index = int8_t(nextIndex(bits, s.index, code));
        int y = sample[stride];
        if (flags & kShaping) {
            next.shapingError = s.shapingError + p;
            y = shape(y, next.shapingWeight, next.shapingError);
        }
        return search(next, y, sample + stride, flags - 1, bound, nullptr);
    }

    uint64_t search(const adpcm_xq_channel& s, int x, const int16_t* sample, int flags, uint64_t bound,
                    int* best) const {
        const int step = kImaStepTable[s.index];
        const int guess = firstGuess(x - s.pcm, step);
        const int p = applyCode(bits, s.pcm, s.index, guess);
        uint64_t total = uint64_t(int64_t(p - x) * (p - x));
        if (best) *best = guess;
        if ((flags & ADPCM_XQ_DEPTH_MASK) == 0 || total >= bound) return total;
        total += rest(s, guess, p, sample, flags, bound - total);
        if (flags & ADPCM_XQ_FIRST_GUESS_ONLY) return total;
        const int codes = 1 << bits;
        for (int i = 0; i < codes; ++i) {
            if (i == guess) continue;
            if (!(flags & ADPCM_XQ_EXHAUSTIVE) && !alwaysTried(i, guess) && !close(i, guess)) continue;
            const int pi = applyCode(bits, s.pcm, s.index, i);
            const uint64_t ei = uint64_t(int64_t(pi - x) * (pi - x));
            const uint64_t limit = std::min(total, bound);
            if (ei >= limit) continue;
            const uint64_t sum = ei + rest(s, i, pi, sample, flags, limit - ei);
            if (sum < total) {
                total = sum;
                if (best) *best = i;
            }
        }
        return total;
    }
};

void chooseStartIndex(adpcm_xq_context* ctx, const int16_t* in, int n, int bits) {
    const int channels = ctx->channels;
    const Searcher searcher{bits, channels};
    const int depth = std::min(n - 2, 16);
    for (int c = 0; c < channels; ++c) {
        uint64_t err[89];
        for (int i = 0; i < 89; ++i) {
            adpcm_xq_channel trial = ctx->channel[c];
            trial.index = int8_t(i);
            trial.shapingWeight = 0;
            err[i] = searcher.search(trial, in[channels + c], in + channels + c, depth | ADPCM_XQ_FIRST_GUESS_ONLY,
                                     kNoBound, nullptr);
        }
        int bestIndex = 0;
        uint64_t bestScore = err[0];
        for (int i = 1; i < 88; ++i) {
            const uint64_t score = (err[i - 1] + err[i] + err[i + 1]) / 3;
            if (score < bestScore) {
                bestScore = score;
                bestIndex = i;
            }
        }
        ctx->channel[c].index = int8_t(bestIndex);
    }
}

// Byte t of channel c's code stream inside a block of C channels.
inline size_t streamByte(int channels, int c, size_t t) {
    return size_t(4 * channels + 4 * c) + size_t(channels) * (t - t % 4) + t % 4;
}

bool readHeaders(int16_t* out, const uint8_t* in, int channels, int* pcm, int* index) {
    for (int c = 0; c < channels; ++c) {
        const uint8_t* h = in + 4 * c;
        pcm[c] = int16_t(uint16_t(h[0] | (h[1] << 8)));
        out[c] = int16_t(pcm[c]);
        if (h[2] > 88 || h[3] != 0) return false;
        index[c] = h[2];
    }
    return true;
}

} // namespace

extern "C" {

adpcm_xq_context* adpcm_create_context(int channels, int sampleRate, int lookahead, int noiseShaping) {
    auto* ctx = new (std::nothrow) adpcm_xq_context{};
    if (!ctx) return nullptr;
    ctx->channels = channels;
    ctx->sampleRate = sampleRate;
    ctx->flags = lookahead | noiseShaping;
    ctx->staticWeight = 1024;
    for (int c = 0; c < std::min(channels, 2); ++c)
        ctx->channel[c].index = -1;
    return ctx;
}

void adpcm_set_shaping_weight(adpcm_xq_context* ctx, double weight) {
    if (!ctx) return;
    const double w = std::floor(weight * 1024.0 + 0.5);
    ctx->staticWeight = int32_t(w < -1023.0 ? -1023.0 : (w > 1024.0 ? 1024.0 : w));
}

void adpcm_free_context(adpcm_xq_context* ctx) {
    if (!ctx) return;
    delete[] ctx->dynamicWeights;
    delete ctx;
}

int adpcm_encode_block_ex(adpcm_xq_context* ctx, uint8_t* out, size_t* outSize, const int16_t* in, int n, int bits) {
    if (outSize) *outSize = 0;
    if (!ctx || !outSize || bits < 2 || bits > 5 || n < 0 || ctx->channels < 1 || ctx->channels > 2) return 0;
    if (n == 0) return 1;
    if (!out || !in) return 0;
    const int channels = ctx->channels;
    for (int c = 0; c < channels; ++c)
        ctx->channel[c].pcm = in[c];
    const int depthSetting = ctx->flags & ADPCM_XQ_DEPTH_MASK;
    if (n > 1 && (ctx->channel[0].index < 0 || depthSetting > 2)) chooseStartIndex(ctx, in, n, bits);
    for (int c = 0; c < channels; ++c) {
        // A single-frame first block has no index chosen yet: the header still carries a valid one.
        if (ctx->channel[c].index < 0) ctx->channel[c].index = 0;
        uint8_t* h = out + 4 * c;
        h[0] = uint8_t(ctx->channel[c].pcm & 0xFF);
        h[1] = uint8_t((ctx->channel[c].pcm >> 8) & 0xFF);
        h[2] = uint8_t(ctx->channel[c].index);
        h[3] = 0;
    }
    *outSize = size_t(4 * channels);

    const bool dynamic = ctx->flags & ADPCM_XQ_DYNAMIC_SHAPING;
    const bool isStatic = ctx->flags & ADPCM_XQ_STATIC_SHAPING;
    std::vector<int16_t> weights;
    if (dynamic && n > 1) {
        weights.resize(size_t(n - 1));
        generate_dns_values(in + channels, n - 1, channels, ctx->sampleRate, weights.data(), -512,
                            ctx->lastDynamicWeight);
        ctx->lastDynamicWeight = weights.back();
    }
    const Searcher searcher{bits, channels};
    const int searchFlags = ctx->flags & ~ADPCM_XQ_DEPTH_MASK;
    for (int c = 0; c < channels; ++c) {
        adpcm_xq_channel& ch = ctx->channel[c];
        if (isStatic) ch.shapingWeight = ctx->staticWeight;
        uint32_t buffer = 0;
        int buffered = 0;
        size_t t = 0;
        for (int k = 1; k < n; ++k) {
            const int remaining = n - k;
            if (dynamic) ch.shapingWeight = weights[size_t(k - 1)];
            const int16_t* sample = in + size_t(k) * channels + c;
            int x = *sample;
            if (searchFlags & kShaping) x = shape(x, ch.shapingWeight, ch.shapingError);
            const int depth = std::min(depthSetting, remaining - 1);
            int code = 0;
            searcher.search(ch, x, sample, searchFlags | depth, kNoBound, &code);
            ch.pcm = applyCode(bits, ch.pcm, ch.index, code);
            ch.index = int8_t(nextIndex(bits, ch.index, code));
            if (searchFlags & kShaping) ch.shapingError += ch.pcm;
            buffer |= uint32_t(code) << buffered;
            buffered += bits;
            while (buffered >= 8) {
                out[streamByte(channels, c, t++)] = uint8_t(buffer & 0xFF);
                buffer >>= 8;
                buffered -= 8;
            }
        }
        if (buffered > 0) out[streamByte(channels, c, t)] = uint8_t(buffer & 0xFF);
    }
    *outSize += size_t(channels) * size_t((bits * (n - 1) + 31) / 32) * 4;
    return 1;
}

int adpcm_encode_block(adpcm_xq_context* ctx, uint8_t* out, size_t* outSize, const int16_t* in, int n) {
    return adpcm_encode_block_ex(ctx, out, outSize, in, n, 4);
}

int adpcm_decode_block(int16_t* out, const uint8_t* in, size_t size, int channels) {
    if (!out || !in || channels < 1 || channels > 2 || size < size_t(4 * channels)) return 0;
    int pcm[2], index[2];
    if (!readHeaders(out, in, channels, pcm, index)) return 0;
    const size_t groups = (size - size_t(4 * channels)) / size_t(4 * channels);
    const uint8_t* data = in + 4 * channels;
    for (int c = 0; c < channels; ++c) {
        int value = pcm[c], idx = index[c];
        size_t k = 1;
        for (size_t g = 0; g < groups; ++g) {
            const uint8_t* group = data + g * size_t(4 * channels) + size_t(4 * c);
            for (int b = 0; b < 8; ++b, ++k) {
                const int code = (b & 1) ? (group[b / 2] >> 4) : (group[b / 2] & 0x0F);
                const int d = imaDelta(kImaStepTable[idx], code & 7);
                value = clampWord((code & 8) ? value - d : value + d);
                idx = clampIndex(idx + kImaIndexChange[code & 7]);
                out[k * size_t(channels) + size_t(c)] = int16_t(value);
            }
        }
    }
    return int(8 * groups + 1);
}

int adpcm_decode_block_ex(int16_t* out, const uint8_t* in, size_t size, int channels, int bits) {
    if (bits == 4) return adpcm_decode_block(out, in, size, channels);
    if (!out || !in || bits < 2 || bits > 5 || channels < 1 || channels > 2 || size < size_t(4 * channels)) return 0;
    int pcm[2], index[2];
    if (!readHeaders(out, in, channels, pcm, index)) return 0;
    const size_t restBytes = size - size_t(4 * channels);
    if (restBytes == 0 || restBytes % size_t(4 * channels) != 0) return 1;
    const size_t codes = (restBytes / size_t(channels)) * 8 / size_t(bits);
    const uint32_t mask = (1u << bits) - 1;
    for (int c = 0; c < channels; ++c) {
        int value = pcm[c], idx = index[c];
        uint32_t buffer = 0;
        int buffered = 0;
        size_t t = 0;
        for (size_t k = 1; k <= codes; ++k) {
            if (buffered < bits) {
                buffer |= uint32_t(in[streamByte(channels, c, t++)]) << buffered;
                buffered += 8;
            }
            const int code = int(buffer & mask);
            buffer >>= bits;
            buffered -= bits;
            value = applyCode(bits, value, idx, code);
            idx = nextIndex(bits, idx, code);
            out[k * size_t(channels) + size_t(c)] = int16_t(value);
        }
    }
    return int(codes + 1);
}

int adpcm_sample_count_to_block_size(int n, int channels, int bits) {
    return channels * ((bits * (n - 1) + 31) / 32 + 1) * 4;
}

int adpcm_block_size_to_sample_count(int size, int channels, int bits) {
    if (channels <= 0 || bits <= 0) return 0;
    return (size - 4 * channels) / channels * 8 / bits + 1;
}

int adpcm_align_block_size(int size, int channels, int bits, int roundUp) {
    if (channels <= 0 || bits < 2 || bits > 5) return 0;
    const int align = (bits & 1) ? 32 : 32 / bits;
    const int n = adpcm_block_size_to_sample_count(size, channels, bits);
    const int aligned = ((n - 1 + roundUp * (align - 1)) / align) * align + 1;
    return adpcm_sample_count_to_block_size(aligned, channels, bits);
}

_IMAXQENCODER* IMAXQ_OpenEncoder(int channels, int sampleRate, int bits, int lookahead, int noiseKind,
                                 double weight) {
    if (channels < 1 || channels > 2) return nullptr;
    lookahead = lookahead < 0 ? 0 : (lookahead > 16 ? 16 : lookahead);
    if (bits < 2 || bits > 5) bits = 4;
    const int shaping = noiseKind == 1 ? 0 : (noiseKind == 2 ? ADPCM_XQ_STATIC_SHAPING : ADPCM_XQ_DYNAMIC_SHAPING);
    auto* enc = new (std::nothrow) _IMAXQENCODER{};
    if (!enc) return nullptr;
    enc->context = adpcm_create_context(channels, sampleRate, lookahead, shaping);
    if (!enc->context) {
        delete enc;
        return nullptr;
    }
    if (shaping == ADPCM_XQ_STATIC_SHAPING) adpcm_set_shaping_weight(enc->context, std::clamp(weight, -1.0, 1.0));
    enc->channels = channels;
    enc->bits = bits;
    return enc;
}

int IMAXQ_EncodeBlock(_IMAXQENCODER* enc, const int16_t* in, int n, uint8_t* out, int capacity) {
    if (!enc || !enc->context || !in || !out || n < 0) return -1;
    const int size = adpcm_sample_count_to_block_size(n, enc->channels, enc->bits);
    if (size < 0 || size > capacity) return -1;
    std::memset(out, 0, size_t(size));
    size_t written = 0;
    if (!adpcm_encode_block_ex(enc->context, out, &written, in, n, enc->bits)) return -1;
    return int(written);
}

void IMAXQ_CloseEncoder(_IMAXQENCODER* enc) {
    if (!enc) return;
    adpcm_free_context(enc->context);
    delete enc;
}

int IMAXQ_DecodeBlock(int16_t* out, const uint8_t* block, int size, int channels, int bits) {
    if (!out || !block || size <= 0) return -1;
    return adpcm_decode_block_ex(out, block, size_t(size), channels, bits);
}

int IMAXQ_BlockSizeToSamples(int size, int channels, int bits) {
    return adpcm_block_size_to_sample_count(size, channels, bits);
}

int IMAXQ_AlignBlockSize(int size, int channels, int bits, int roundUp) {
    return adpcm_align_block_size(size, channels, bits, roundUp);
}

} // extern "C"
