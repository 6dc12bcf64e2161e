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

struct Channel {
    int c0, c1;
    int s1, s2; // the previous sample and the one before
    int delta;
};

inline int decodeNibble(Channel& ch, int nibble) {
    const int code = nibble - ((nibble & 8) << 1);
    const int64_t pred = (int64_t(ch.s1) * ch.c0 + int64_t(ch.s2) * ch.c1) >> 8;
    const int sample = clampWord(pred + int64_t(code) * ch.delta);
    ch.s2 = ch.s1;
    ch.s1 = sample;
    const int next = (kFactors[nibble] * ch.delta) >> 8;
    ch.delta = next < 16 ? 16 : (next > kMaxDelta ? int(kMaxDelta) : next);
    return sample;
}

// Nibbles high first, channels in turn; Channels 0 means any count.
template <unsigned Channels>
void decodeNibbles(Channel* state, const uint8_t* ip, int16_t* op, size_t nibbles, unsigned channels) {
    const unsigned count = Channels ? Channels : channels;
    unsigned ch = 0;
    size_t k = 0;
    for (; k + 1 < nibbles; k += 2, ++ip) {
        op[k] = int16_t(decodeNibble(state[ch], *ip >> 4));
        if (++ch == count) ch = 0;
        op[k + 1] = int16_t(decodeNibble(state[ch], *ip & 0x0F));
        if (++ch == count) ch = 0;
    }
    if (k < nibbles) op[k] = int16_t(decodeNibble(state[ch], *ip >> 4));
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
    Channel state[kMaxChannels];
    const uint8_t* ip = block;
    for (unsigned c = 0; c < channels; ++c) {
        int b = *ip++;
        if (b >= nCoef) {
            b = 0;
            result = 1;
        }
        state[c].c0 = coef[b][0];
        state[c].c1 = coef[b][1];
    }
    for (unsigned c = 0; c < channels; ++c, ip += 2)
        state[c].delta = readWord(ip);
    const size_t total = size_t(n) * channels;
    for (unsigned c = 0; c < channels; ++c, ip += 2) {
        state[c].s1 = readWord(ip);
        if (channels + c < total) out[channels + c] = int16_t(state[c].s1);
    }
    for (unsigned c = 0; c < channels; ++c, ip += 2) {
        state[c].s2 = readWord(ip);
        out[c] = int16_t(state[c].s2);
    }
    if (total <= 2 * size_t(channels)) return result;
    const size_t nibbles = total - 2 * size_t(channels);
    int16_t* op = out + 2 * size_t(channels);
    if (channels == 1) {
        decodeNibbles<1>(state, ip, op, nibbles, 1);
    } else if (channels == 2) {
        decodeNibbles<2>(state, ip, op, nibbles, 2);
    } else {
        decodeNibbles<0>(state, ip, op, nibbles, channels);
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
