// AAC bit-rate tables and the translation of FAAD2's channel positions into the core's channel
// mask and into a channel order for remapping.
#include "zavosignal/audio_aac.h"

#include <algorithm>
#include <neaacdec.h>

namespace {

// FAAD2 position -> mask bit; 0 for positions that add nothing.
int bitOf(unsigned char position) {
    switch (position) {
    case FRONT_CHANNEL_CENTER: return 34;
    case FRONT_CHANNEL_LEFT: return 32;
    case FRONT_CHANNEL_RIGHT: return 33;
    case SIDE_CHANNEL_LEFT: return 41;
    case SIDE_CHANNEL_RIGHT: return 42;
    case BACK_CHANNEL_LEFT: return 36;
    case BACK_CHANNEL_RIGHT: return 37;
    case BACK_CHANNEL_CENTER: return 40;
    case LFE_CHANNEL: return 35;
    default: return 0;
    }
}

} // namespace

extern "C" {

uint64_t AUDIOAAC_GetChannelLayout(const struct NeAACDecFrameInfo* info) {
    if (!info) return 0;
    uint64_t mask = 0;
    for (int i = 0; i < info->channels && i < 64; ++i)
        if (const int bit = bitOf(info->channel_position[i])) mask |= uint64_t(1) << bit;
    return mask;
}

void AUDIOAAC_FillChannelMap(const struct NeAACDecFrameInfo* info, int* map, int count) {
    if (!info || !map || count <= 0) return;
    const int n = std::min<int>(count, std::min<int>(info->channels, 64));
    for (int i = 0; i < n; ++i)
        map[i] = i;
    bool seen[16] = {};
    int distinct = 0;
    for (int i = 0; i < info->channels && i < 64; ++i) {
        const unsigned char p = info->channel_position[i];
        if (p < 16 && !seen[p]) {
            seen[p] = true;
            ++distinct;
        }
    }
    if (distinct != info->channels) return;
    static const unsigned char order[] = {FRONT_CHANNEL_LEFT, FRONT_CHANNEL_RIGHT, FRONT_CHANNEL_CENTER,
                                          LFE_CHANNEL,        BACK_CHANNEL_LEFT,   BACK_CHANNEL_RIGHT,
                                          SIDE_CHANNEL_LEFT,  SIDE_CHANNEL_RIGHT,  BACK_CHANNEL_CENTER};
    int next = 0;
    for (unsigned char want : order)
        for (int i = 0; i < info->channels && i < 64 && next < n; ++i)
            if (info->channel_position[i] == want) map[next++] = i;
}

const int32_t AUDIO_AAC_LC_NumBitRates = 24;
const int32_t AUDIO_AAC_LC_BitRates[24] = {32,  40,  48,  56,  64,  80,  96,  112, 128,  144,  160,  192,
                                           224, 256, 288, 320, 384, 448, 512, 576, 640, 1024, 1280, 1536};
const int32_t AUDIO_AAC_LC_MinChannelBitRates[24] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                     2, 2, 2, 2, 6, 6, 6, 6, 8, 8, 8, 8};
const int32_t AUDIO_AAC_LC_MaxChannelBitRates[24] = {2, 2, 2, 2, 2, 2, 2, 2, 6,  6,  6,  8,
                                                     8, 8, 8, 8, 8, 8, 32, 32, 32, 32, 32, 32};
const int32_t AUDIO_AAC_LC_PreferredBitRates[33] = {
    0,    64,   128,  144,  192,  256,  320,  384,  448,  512,  576,  576,  576,  1024, 1280, 1280, 1536,
    1536, 1536, 1536, 1536, 1536, 1536, 1536, 1536, 1536, 1536, 1536, 1536, 1536, 1536, 1536, 1536};
const int32_t AUDIO_AAC_MAIN_NumBitRates = 20;
const int32_t AUDIO_AAC_MAIN_BitRates[20] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 144,
                                             160, 192, 224, 256, 288, 320, 384, 448, 512, 576};
const int32_t AUDIO_AAC_MAIN_MinChannelBitRates[20] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 2,
                                                       2, 2, 2, 2, 6, 6, 6, 6, 6, 8};
const int32_t AUDIO_AAC_MAIN_MaxChannelBitRates[20] = {2, 2, 2, 2, 2, 2, 2, 2, 6, 6,
                                                       6, 8, 8, 8, 8, 8, 8, 8, 8, 8};
const int32_t AUDIO_AAC_MAIN_PreferredBitRates[33] = {0,   64,  128, 144, 192, 256, 320, 384, 448, 512, 576,
                                                      576, 576, 576, 576, 576, 576, 576, 576, 576, 576, 576,
                                                      576, 576, 576, 576, 576, 576, 576, 576, 576, 576, 576};

} // extern "C"
