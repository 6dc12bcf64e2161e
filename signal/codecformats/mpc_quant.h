// The Musepack encoder's scale factors, noise estimates and quantisers.
#ifndef ZAVOSIGNAL_CODECFORMATS_MPC_QUANT_H
#define ZAVOSIGNAL_CODECFORMATS_MPC_QUANT_H

#include <cstdint>

namespace zavo::mpc {

constexpr int kMinScale = -6;
constexpr int kMaxScale = 121;
constexpr int kMaxResolution = 17;

struct ScaleTables {
    float down[134]; // 10^(-i/12.6) for i = -7 to 126, at i + 7
    float up[134];   // 10^(i/12.6)
};

void Init_Skalenfaktoren(ScaleTables* t);

// Half range D, quantiser scale (2D + 1) / 65536, step 65536 / (2D + 1) and input compensation
// of resolutions 0 to 17.
int halfRange(int r);
float quantScale(int r);
float quantStep(int r);
float inputCompensation(int r);

// Use of a smaller index for a sub-block whose own index is larger by d.
int combinationPenalty(int d);
// Applies the first combination rule that the penalty budget allows, in place.
void combineScaleFactors(int s[3], int budget);

struct BandScale {
    int index[3];
    float energy[3];
    float compensation;
    bool clipped;
};

// Extracts, combines and applies the three scale factors of one band and channel: the 36
// samples are normalised in place. previous: the indices the band ended the last frame with
// (used for silent sub-blocks), updated.
BandScale extractScaleFactors(float* samples, int previous[3], int budget, const ScaleTables& t);

float ISNR_Schaetzer(const float* samples, int r, float compensation);
float ISNR_Schaetzer_Trans(const float* samples, int r, float compensation);
// Values stored as q + D, 0 to 2D.
void QuantizeSubband(uint16_t* out, const float* samples, int r);
// error: 6 + 36 values, the first six the (zero) history; coefficients a1 to a6.
void QuantizeSubbandWithNoiseShaping(uint16_t* out, const float* samples, int r, float* error,
                                     const float* coefficients);

} // namespace zavo::mpc

#endif
