// Microsoft ADPCM in the WAVE block layout: decoding, the encoder's choice of coefficient pair and
// starting delta, sizes.
#include "zavosignal/audio_adpcm.h"

#include "zavokit/zk_debug.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr int kFactors[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
constexpr int kMaxChannels = 32;
// A larger delta would overflow the next adaptation; hostile blocks reach it, real ones never do.
constexpr int64_t kMaxDelta = INT_MAX / 768;

inline int clampWord(int64_t v) {
    return int(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

inline int16_t readWord(const uint8_t* p) {
    return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

inline void writeWord(uint8_t* p, int v) {
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}

// One channel coded with pair (c0, c1) and starting delta over the first frames frames. Writes the
// header and codes when block is given. Answers the rms error and leaves the final delta in *delta.
int mashChannel(unsigned ch, unsigned channels, const int16_t* in, int frames, int c0, int c1, int* delta,
                uint8_t* block) {
    int b = in[ch];            // older
    int a = in[channels + ch]; // newer
    int step = *delta;
    if (block) {
        writeWord(block + channels + 2 * ch, step);
        writeWord(block + 3 * channels + 2 * ch, a);
        writeWord(block + 5 * channels + 2 * ch, b);
    }
    double sum = 0.0;
    uint8_t* data = block ? block + 7 * channels : nullptr;
    size_t j = ch;
    for (int f = 2; f < frames; ++f, j += channels) {
        const int x = in[size_t(f) * channels + ch];
        const int pred = (a * c0 + b * c1) >> 8;
        const int t = x - pred + (step << 3) + (step >> 1);
        int code = -8;
        if (t > 0) code = std::min(t / step, 15) - 8;
        b = a;
        a = clampWord(int64_t(pred) + int64_t(code) * step);
        const double e = double(x - a);
        sum += e * e;
        if (data) data[j / 2] = uint8_t(data[j / 2] | ((j & 1) ? (code & 15) : ((code & 15) << 4)));
        step = std::max(16, (kFactors[code & 15] * step) >> 8);
    }
    *delta = step;
    return int(std::sqrt(sum / frames));
}

void mashChannelBest(unsigned ch, unsigned channels, const int16_t* in, int n, int* st, uint8_t* block) {
    if (*st < 16) *st = 16;
    const int half = std::min(n / 2, 32);
    int bestError = 0, bestPair = 0, bestDelta = 0;
    for (int k = 0; k < 7; ++k) {
        const int c0 = ms_adpcm_i_coef[k][0], c1 = ms_adpcm_i_coef[k][1];
        const int s0 = *st;
        int scratch = s0;
        const int d0 = mashChannel(ch, channels, in, n, c0, c1, &scratch, nullptr);
        int early = s0;
        mashChannel(ch, channels, in, half, c0, c1, &early, nullptr);
        const int s1 = (3 * s0 + early) / 4;
        scratch = s1;
        const int d1 = mashChannel(ch, channels, in, n, c0, c1, &scratch, nullptr);
        if (k == 0 || d0 < bestError || d1 < bestError) {
            bestPair = k;
            if (d0 <= d1) {
                bestError = d0;
                bestDelta = s0;
            } else {
                bestError = d1;
                bestDelta = s1;
            }
        }
    }
    *st = bestDelta;
    block[ch] = uint8_t(bestPair);
    mashChannel(ch, channels, in, n, ms_adpcm_i_coef[bestPair][0], ms_adpcm_i_coef[bestPair][1], st, block);
}

} // namespace

extern "C" {

const int16_t ms_adpcm_i_coef[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};

int ms_adpcm_block_expand_i(unsigned channels, int nCoef, const int16_t (*coef)[2], const uint8_t* block,
                            int16_t* out, unsigned n) {
    if (!out) return -1;
    if (channels == 0 || channels > unsigned(kMaxChannels) || nCoef <= 0 || !coef || !block) {
        std::fill(out, out + size_t(n) * channels, int16_t(0));
        ZKDEBUG_Error(-1, "ms_adpcm_block_expand_i: Unsupported block (%u channels, %d coefficient pairs)!",
                      channels, nCoef);
        return -1;
    }
    if (n == 0) return 0;
    int result = 0;
    int c0[kMaxChannels], c1[kMaxChannels];
    int64_t delta[kMaxChannels];
    const uint8_t* ip = block;
    for (unsigned c = 0; c < channels; ++c) {
        int b = *ip++;
        if (b >= nCoef) {
            b = 0;
            result = 1;
        }
        c0[c] = coef[b][0];
        c1[c] = coef[b][1];
    }
    for (unsigned c = 0; c < channels; ++c, ip += 2)
        delta[c] = readWord(ip);
    const size_t total = size_t(n) * channels;
    for (unsigned c = 0; c < channels; ++c, ip += 2)
        if (channels + c < total) out[channels + c] = readWord(ip);
    for (unsigned c = 0; c < channels; ++c, ip += 2)
        out[c] = readWord(ip);
    unsigned ch = 0;
    for (size_t at = 2 * size_t(channels); at < total; ++ip) {
        for (int half = 0; half < 2 && at < total; ++half, ++at) {
            const int nibble = half ? (*ip & 0x0F) : (*ip >> 4);
            const int code = nibble - ((nibble & 8) << 1);
            const int64_t pred = (int64_t(out[at - channels]) * c0[ch] + int64_t(out[at - 2 * channels]) * c1[ch]) >> 8;
            out[at] = int16_t(clampWord(pred + code * delta[ch]));
            delta[ch] = std::clamp<int64_t>((kFactors[nibble] * delta[ch]) >> 8, 16, kMaxDelta);
            if (++ch == channels) ch = 0;
        }
    }
    return result;
}

void ms_adpcm_block_mash_i(unsigned channels, const int16_t* in, int n, int* state, uint8_t* block, int blockAlign) {
    if (channels == 0 || !in || !state || !block || n < 2) return;
    if (blockAlign > int(7 * channels)) std::memset(block + 7 * channels, 0, size_t(blockAlign) - 7 * channels);
    for (unsigned c = 0; c < channels; ++c)
        mashChannelBest(c, channels, in, n, state + c, block);
}

size_t ms_adpcm_samples_in(size_t dataLen, size_t channels, size_t blockAlign, size_t samplesPerBlock) {
    size_t count = 0, rest = blockAlign;
    if (samplesPerBlock) {
        if (blockAlign == 0) return 0;
        count = (dataLen / blockAlign) * samplesPerBlock;
        rest = dataLen % blockAlign;
    }
    if (channels && rest >= 7 * channels) {
        size_t extra = 2 * (rest - 7 * channels) / channels + 2;
        if (samplesPerBlock && extra > samplesPerBlock) extra = samplesPerBlock;
        count += extra;
    }
    return count;
}

size_t ms_adpcm_bytes_per_block(size_t channels, size_t samplesPerBlock) {
    size_t bytes = 7 * channels;
    if (samplesPerBlock > 2) bytes += ((samplesPerBlock - 2) * channels + 1) / 2;
    return bytes;
}

} // extern "C"
