// The IMA/DVI step sizes and index changes shared by the IMA, IMA4 and look-ahead ADPCM codecs.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace zavo::codecs {

inline constexpr int16_t kImaStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Index change by the magnitude of a 4-bit code (bits 0-2).
inline constexpr int8_t kImaIndexChange[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

inline constexpr int clampIndex(int index) {
    return index < 0 ? 0 : (index > 88 ? 88 : index);
}

inline constexpr int clampWord(int value) {
    return value < -32768 ? -32768 : (value > 32767 ? 32767 : value);
}

// The reconstruction delta of a 4-bit magnitude: the bit-by-bit sum, not (2m + 1) * step / 8.
inline constexpr int imaDelta(int step, int magnitude) {
    int delta = step >> 3;
    if (magnitude & 4) delta += step;
    if (magnitude & 2) delta += step >> 1;
    if (magnitude & 1) delta += step >> 2;
    return delta;
}

} // namespace zavo::codecs
