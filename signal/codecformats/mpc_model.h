// The Musepack encoder's per-frame psychoacoustic model and the noise-shaping design.
#ifndef ZAVOSIGNAL_CODECFORMATS_MPC_MODEL_H
#define ZAVOSIGNAL_CODECFORMATS_MPC_MODEL_H

#include "mpc_analysis.h"
#include "mpc_psy.h"

namespace zavo::mpc {

struct AnsTables {
    float cosines[16][7];   // cos(j l pi / 16)
    float hCos[16][7];      // cos and sin of (2j + 1) pi k / 32
    float hSin[16][7];
};

struct PsyState {
    _MPCPSYPARAMS params;
    PsyTables tables;
    SpectralState spectra;
    AnsTables ans;
    float magnitude[2][2][512]; // [channel][0 newest, 1 older]
    float phasorCos[2][2][512]; // unit phasors of the same spectra
    float phasorSin[2][2][512];
    float previousThreshold[2][kPartitions];
    float maskedPrevious[2][kPartitions];
    float fastAverage[2][kPartitions];
    float slowAverage[2][kPartitions];
    float decay[2][kPartitions];
    float shortEnergy[2][kShortPartitions][2]; // previous window, the one before
    float loudness;
    float lineThreshold[4][512]; // kept for the noise-shaping design
};

// Clears the state and builds every table with default parameters.
void Init_Psychoakustik(PsyState* s);
// smr: left, right, mid, side; transients: 19 flags per channel. buffers: 1600 samples each of
// left, right, mid, side.
void Psychoakustisches_Modell(float smr[4][kBands], PsyState* s, int maxBand, const float* const buffers[4],
                              unsigned char transientLeft[kShortPartitions],
                              unsigned char transientRight[kShortPartitions]);

void Init_ANS(AnsTables* t);
// Per channel and band: order (0 to 6) and coefficients a1..a6 of the noise-shaping filter; the
// compensation factors grow by the gain of the chosen filter.
struct NoiseShaping {
    int order[2][kBands];
    float coefficients[2][kBands][6];
};
void NS_Analyse(NoiseShaping* ns, const PsyState* s, int maxBand, const unsigned char msFlags[kBands],
                const unsigned char transient[kBands], const int scf[2][kBands][3], float compensation[2][kBands],
                const float smr[4][kBands]);

} // namespace zavo::mpc

#endif
