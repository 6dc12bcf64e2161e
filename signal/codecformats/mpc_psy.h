// The Musepack encoder's psychoacoustic tables and the per-band decisions built on the SMRs.
#ifndef ZAVOSIGNAL_CODECFORMATS_MPC_PSY_H
#define ZAVOSIGNAL_CODECFORMATS_MPC_PSY_H

#include "mpc_analysis.h"
#include "zavosignal/audio_mpc.h"

namespace zavo::mpc {

constexpr int kPartitions = 57;
constexpr int kShortPartitions = 19;

inline constexpr int wl[kPartitions] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   9,   10,  11,  13,  15,  17,  19,  21,  23,  25,
                             27, 29, 31, 33, 35, 38, 41, 44, 47,  50,  54,  58,  62,  67,  72,  78,  84,  91,  98,
                             106, 115, 124, 134, 145, 157, 170, 184, 199, 216, 234, 254, 276, 301, 329, 360, 396, 437, 485};
inline constexpr int wh[kPartitions] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   9,   10,  12,  14,  16,  18,  20,  22,  24,  26,
                             28, 30, 32, 34, 37, 40, 43, 46, 49,  53,  57,  61,  66,  71,  77,  83,  90,  97,  105,
                             114, 123, 133, 144, 156, 169, 183, 198, 215, 233, 253, 275, 300, 328, 359, 395, 436, 484, 511};
inline constexpr int wl_short[kShortPartitions] = {0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 18, 23, 29, 36, 46, 59, 75, 99};
inline constexpr int wh_short[kShortPartitions] = {0, 1, 2, 3, 5, 6, 7, 9, 12, 14, 18, 23, 29, 36, 46, 58, 75, 99, 127};

template <int N> struct InverseWidths {
    float v[N];
};
template <int N> constexpr InverseWidths<N> inverseWidths(const int (&lo)[N], const int (&hi)[N]) {
    InverseWidths<N> t{};
    for (int i = 0; i < N; ++i)
        t.v[i] = 1.0f / float(hi[i] - lo[i] + 1);
    return t;
}
inline constexpr InverseWidths<kPartitions> iw = inverseWidths(wl, wh);
inline constexpr InverseWidths<kShortPartitions> iw_short = inverseWidths(wl_short, wh_short);
// Leakage weights by distance 0 to 6 from a subband edge, and their reciprocals.
inline constexpr float Butfly[7] = {0.5f, 0.2776f, 0.1176f, 0.0361f, 0.0075f, 0.000948f, 0.0000598f};
inline constexpr float InvButfly[7] = {1 / 0.5f,    1 / 0.2776f,   1 / 0.1176f,   1 / 0.0361f,
                                       1 / 0.0075f, 1 / 0.000948f, 1 / 0.0000598f};

struct PsyTables {
    int maxBand = 1;
    float quietLine[512];
    float quietPartition[kPartitions];
    float invQuietPartition[kPartitions];
    float minSnr[kPartitions];
    float earWeight[kPartitions];
    float spread[kPartitions][kPartitions]; // [source][target]; each target's column sums to 1
    float tonalFactor, noisyFactor, middleFactor, exponent;
};

// Builds the tables from the rate and the profile; sets params->maxBand.
void Init_Psychoakustiktabellen(PsyTables* t, _MPCPSYPARAMS* params);
// SMR rows: left, right, mid, side.
void RaiseSMR(float minSmrDb, int maxBand, float smr[4][kBands]);
void MS_LR_Entscheidung(int maxBand, unsigned char msFlags[kBands], float smr[4][kBands], SubbandFrame* bands);
void TransientenCalc(unsigned char bandFlags[kBands], const unsigned char left[kShortPartitions],
                     const unsigned char right[kShortPartitions]);

} // namespace zavo::mpc

#endif
