// The Musepack encoder's quality profiles: one quality number sets every tuning parameter.
#include "zavosignal/audio_mpc.h"

#include <cmath>

namespace {

struct MpcProfileRow {
    float shortThreshold;
    int minSnrVariant;
    int earModel;
    float quietOffset;
    float tonalSnr;
    float noisySnr;
    float minSmr;
    float quietMax;
    float bandwidth;
    int temporalMasking;
    int voiceDetection;
    float adaptiveQuiet;
    int msMode;
    int combinationPenalty;
    int noiseShapingOrder;
    float substitution;
    float transient;
};

// Rows 5 to 15; quality q uses rows floor(q) + 5 and floor(q) + 6.
constexpr MpcProfileRow kMpcProfiles[11] = {
    {1e9f, 1, 300, 30, 3, -1, 0, 106, 4820, 1, 1, 1, 3, 24, 6, 1.09f, 200},
    {1e9f, 1, 300, 24, 6, 0.5f, 0, 100, 7570, 1, 1, 1, 3, 20, 6, 0.77f, 180},
    {1e9f, 1, 400, 18, 9, 2, 0, 94, 10300, 1, 1, 1, 4, 18, 6, 0.55f, 160},
    {50, 2, 430, 12, 12, 3.5f, 0, 88, 13090, 1, 1, 1, 5, 15, 6, 0.39f, 140},
    {15, 2, 440, 6, 15, 5, 0, 82, 15800, 1, 1, 1, 6, 10, 6, 0.27f, 120},
    {5, 2, 550, 0, 18, 6.5f, 1, 76, 19980, 1, 2, 1, 11, 9, 6, 0, 100},
    {4, 2, 560, -6, 21, 8, 2, 70, 22000, 1, 2, 1, 12, 7, 6, 0, 80},
    {3, 2, 570, -12, 24, 9.5f, 3, 64, 24000, 1, 2, 2, 13, 5, 6, 0, 60},
    {2.8f, 2, 580, -18, 27, 11, 4, 58, 26000, 1, 2, 4, 13, 4, 6, 0, 40},
    {2.6f, 2, 590, -24, 30, 12.5f, 5, 52, 28000, 1, 2, 8, 13, 4, 6, 0, 20},
    {2.4f, 2, 599, -30, 33, 14, 6, 46, 30000, 1, 2, 16, 15, 2, 6, 0, 10},
};

// The SNR allowances of each M/S mode that the profile test adds to the required SNRs.
constexpr float kMpcTonalByMs[16] = {-6, -18, -15, -18, -12, -9, -6, 0, 0, 0, 1, 1, 1, 1, 0, 1};
constexpr float kMpcNoisyByMs[16] = {-3, -18, -15, -15, -9, -6, -3, 0, 0, 0, 0, 1, 1, 1, 0, 1};

float mpcMix(float a, float b, double f) {
    return float((1.0 - f) * double(a) + f * double(b));
}

} // namespace

extern "C" {

void SetQualityParams(_MPCPSYPARAMS* p, float quality) {
    if (!p) return;
    double q = std::isfinite(quality) ? double(quality) : 5.0;
    q = q < 0 ? 0 : q > 10 ? 10 : q;
    const int i = int(std::floor(q));
    const double f = q - i;
    const MpcProfileRow& a = kMpcProfiles[i];
    const MpcProfileRow& b = kMpcProfiles[i < 10 ? i + 1 : 10];
    p->profile = i + 5;
    p->profileValue = float(q + 5);
    p->shortThresholdFactor = mpcMix(a.shortThreshold, b.shortThreshold, f);
    p->minSnrVariant = a.minSnrVariant;
    p->earModel = a.earModel;
    p->quietOffset = mpcMix(a.quietOffset, b.quietOffset, f);
    p->tonalSnr = mpcMix(a.tonalSnr, b.tonalSnr, f);
    p->noisySnr = mpcMix(a.noisySnr, b.noisySnr, f);
    p->minSmr = a.minSmr;
    p->quietMax = mpcMix(a.quietMax, b.quietMax, f);
    p->bandwidth = mpcMix(a.bandwidth, b.bandwidth, f);
    p->temporalMasking = uint8_t(a.temporalMasking);
    p->voiceDetection = uint8_t(a.voiceDetection);
    p->adaptiveQuiet = mpcMix(a.adaptiveQuiet, b.adaptiveQuiet, f);
    p->msMode = uint8_t(a.msMode);
    p->combinationPenalty = a.combinationPenalty;
    p->noiseShapingOrder = a.noiseShapingOrder;
    p->substitution = mpcMix(a.substitution, b.substitution, f);
    p->transientFactor = mpcMix(a.transient, b.transient, f);
}

int TestProfileParams(_MPCPSYPARAMS* p) {
    if (!p) return 0;
    const int ms = p->msMode & 15;
    int profile = 5;
    for (int row = 0; row < 11; ++row) {
        const MpcProfileRow& r = kMpcProfiles[row];
        const int rms = r.msMode & 15;
        const bool meets = p->shortThresholdFactor <= r.shortThreshold && p->quietOffset <= r.quietOffset &&
                           p->quietMax <= r.quietMax && p->substitution <= r.substitution &&
                           p->minSnrVariant >= r.minSnrVariant && p->earModel >= r.earModel &&
                           p->minSmr >= r.minSmr && p->bandwidth >= r.bandwidth &&
                           p->temporalMasking >= r.temporalMasking && p->voiceDetection >= r.voiceDetection &&
                           p->tonalSnr + kMpcTonalByMs[ms] >= r.tonalSnr + kMpcTonalByMs[rms] &&
                           p->noisySnr + kMpcNoisyByMs[ms] >= r.noisySnr + kMpcNoisyByMs[rms];
        if (meets) profile = row + 5;
    }
    p->profile = profile;
    return profile;
}

} // extern "C"
