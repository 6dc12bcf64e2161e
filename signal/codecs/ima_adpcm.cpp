// IMA ADPCM in the WAVE block layout: decoding, the encoder with its start-index search, sizes.
#include "codecs/ima_tables.h"
#include "zavosignal/audio_adpcm.h"

#include <cmath>
#include <cstdlib>

namespace {

using namespace zavo::codecs;

struct TransitionTable {
    uint8_t next[89][8];
};

constexpr TransitionTable buildTable() {
    TransitionTable t{};
    for (int i = 0; i < 89; ++i)
        for (int m = 0; m < 8; ++m)
            t.next[i][m] = uint8_t(clampIndex(i + kImaIndexChange[m]));
    return t;
}

// Built at compile time: no reader can see it half-built, so building it again is harmless.
constexpr TransitionTable kTable = buildTable();

// One channel of a block. Writes codes only when block is given; answers the rms error of the trial
// and leaves the index reached after the last sample in *index.
int mashChannel(int c, int channels, const int16_t* in, int n, int* index, uint8_t* block) {
    int value = in[c];
    int state = *index;
    double sum = 0.0;
    uint8_t* data = nullptr;
    if (block) {
        uint8_t* header = block + 4 * c;
        header[0] = uint8_t(value & 0xFF);
        header[1] = uint8_t((value >> 8) & 0xFF);
        header[2] = uint8_t(state);
        header[3] = 0;
        data = block + 4 * channels + 4 * c;
    }
    const int skip = 4 * (channels - 1);
    for (int i = 1; i < n; ++i) {
        const int x = in[i * channels + c];
        const int step = kImaStepTable[state];
        const int d = x - value;
        int m = (std::abs(d) * 4) / step;
        if (m > 7) m = 7;
        const int delta = imaDelta(step, m);
        value = clampWord(d < 0 ? value - delta : value + delta);
        state = kTable.next[state][m];
        const double e = double(x - value);
        sum += e * e;
        if (data) {
            const int code = m | (d < 0 ? 8 : 0);
            if (i & 1) {
                *data = uint8_t(code);
            } else {
                *data = uint8_t(*data | (code << 4));
                ++data;
                if ((i & 7) == 0) data += skip;
            }
        }
    }
    *index = state;
    return int(std::sqrt(sum / n));
}

void mashWithSearch(int c, int channels, const int16_t* in, int n, int* st, uint8_t* block, int search) {
    *st = clampIndex(*st);
    if (search > 0) {
        int s0 = *st;
        int scratch = s0;
        int e0 = mashChannel(c, channels, in, n, &scratch, nullptr);
        int low = s0, high = s0;
        int lowLimit = std::max(0, s0 - search), highLimit = std::min(88, s0 + search);
        bool up = false;
        while (low > lowLimit || high < highLimit) {
            if (!up && low > lowLimit) {
                scratch = --low;
                const int e = mashChannel(c, channels, in, n, &scratch, nullptr);
                if (e < e0) {
                    e0 = e;
                    s0 = low;
                    lowLimit = std::max(0, low - search);
                    highLimit = std::min(88, low + search);
                }
            }
            if (up && high < highLimit) {
                scratch = ++high;
                const int e = mashChannel(c, channels, in, n, &scratch, nullptr);
                if (e < e0) {
                    e0 = e;
                    s0 = high;
                    lowLimit = std::max(0, high - search);
                    highLimit = std::min(88, high + search);
                }
            }
            up = !up;
        }
        *st = s0;
    }
    mashChannel(c, channels, in, n, st, block);
}

inline void expandChannel(int c, int channels, const uint8_t* block, int16_t* out, int stride, int n) {
    const uint8_t* header = block + 4 * c;
    int value = int16_t(uint16_t(header[0] | (header[1] << 8)));
    int index = header[2] > 88 ? 0 : header[2];
    out[0] = int16_t(value);
    const uint8_t* ip = block + 4 * channels + 4 * c;
    const int skip = 4 * (channels - 1);
    for (int i = 1; i < n; ++i) {
        int code;
        if (i & 1) {
            code = *ip & 0x0F;
        } else {
            code = (*ip++ >> 4) & 0x0F;
            if ((i & 7) == 0) ip += skip;
        }
        const int m = code & 7;
        const int delta = imaDelta(kImaStepTable[index], m);
        value = clampWord((code & 8) ? value - delta : value + delta);
        index = kTable.next[index][m];
        out[i * stride] = int16_t(value);
    }
}

} // namespace

extern "C" {

void initImaTable(void) {}

void ImaBlockExpandI(int channels, const uint8_t* block, int16_t* out, int n) {
    if (channels <= 0 || !block || !out || n <= 0) return;
    for (int c = 0; c < channels; ++c)
        expandChannel(c, channels, block, out + c, channels, n);
}

void ImaBlockExpandM(int channels, const uint8_t* block, int16_t** outs, int n) {
    if (channels <= 0 || !block || !outs || n <= 0) return;
    for (int c = 0; c < channels; ++c)
        if (outs[c]) expandChannel(c, channels, block, outs[c], 1, n);
}

void ImaBlockMashI(int channels, const int16_t* in, int n, int* state, uint8_t* block, int search) {
    if (channels <= 0 || !in || !state || !block || n <= 0) return;
    for (int c = 0; c < channels; ++c)
        mashWithSearch(c, channels, in, n, state + c, block, search);
}

size_t ImaSamplesIn(size_t dataLen, uint16_t channels, uint16_t blockAlign, uint16_t samplesPerBlock) {
    size_t count = 0, rest = blockAlign;
    if (samplesPerBlock) {
        if (blockAlign == 0) return 0;
        count = (dataLen / blockAlign) * samplesPerBlock;
        rest = dataLen % blockAlign;
    }
    const size_t head = 4u * channels;
    if (channels && rest >= head) {
        size_t extra = 8 * ((rest - head) / head) + 1;
        if (samplesPerBlock && extra > samplesPerBlock) extra = samplesPerBlock;
        count += extra;
    }
    return count;
}

size_t ImaBytesPerBlock(uint16_t channels, uint16_t samplesPerBlock) {
    return size_t((samplesPerBlock + 14) / 8) * 4 * channels;
}

} // extern "C"
