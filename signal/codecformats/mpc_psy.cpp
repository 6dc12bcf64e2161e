// The Musepack encoder's psychoacoustic tables (threshold in quiet, minimum SNR, ear weighting,
// spreading) and the band decisions made from the signal-to-mask ratios.
#include "mpc_psy.h"

#include <algorithm>
#include <cmath>

namespace zavo::mpc {


namespace {

// Threshold in quiet in hundredths of a dB, 40 steps per decade from 10 Hz.
const short kMpcQuietTable[140] = {
    9669, 9669, 9626, 9512, 9353, 9113, 8882, 8676, 8469, 8243, 7997, 7748, 7492, 7239, 7000, 6762, 6529, 6302,
    6084, 5900, 5717, 5534, 5351, 5167, 5004, 4812, 4638, 4466, 4310, 4173, 4050, 3922, 3723, 3577, 3451, 3281,
    3132, 3036, 2902, 2760, 2658, 2591, 2441, 2301, 2212, 2125, 2018, 1900, 1770, 1682, 1594, 1512, 1430, 1341,
    1260, 1198, 1136, 1057, 998,  943,  887,  846,  744,  712,  693,  668,  637,  606,  580,  555,  529,  502,
    475,  448,  422,  398,  375,  351,  327,  322,  312,  301,  291,  268,  246,  215,  182,  146,  107,  61,
    13,   -35,  -96,  -156, -179, -235, -295, -350, -401, -421, -446, -499, -532, -535, -513, -476, -431, -313,
    -179, 8,    203,  403,  580,  736,  881,  1022, 1154, 1251, 1348, 1421, 1479, 1399, 1285, 1193, 1287, 1519,
    1914, 2369, 3352, 4352, 5352, 6352, 7352, 8352, 9352, 9999, 9999, 9999, 9999, 9999};

double mpcQuietTable(double f) {
    const double h = std::clamp(0.1 * f, 1.0, 2985.3);
    const double x = 40.0 * std::log10(h);
    const int i = std::clamp(int(x), 0, 138);
    const double frac = std::clamp(x - i, 0.0, 1.0);
    return ((1 - frac) * kMpcQuietTable[i] + frac * kMpcQuietTable[i + 1]) / 100.0;
}

double mpcOtherCurve(double F) {
    return 3 * std::pow(F, -0.8) - 5 * std::exp(-0.1 * (F - 3) * (F - 3)) + 1.5022693846297e-6 * std::pow(F, 6) +
           10 * std::exp(-(F - 0.1) * (F - 0.1));
}

double mpcQuietDb(double f, const _MPCPSYPARAMS& p) {
    const double F = f / 1000.0;
    double v;
    switch (p.earModel / 100) {
    case 0:
        v = 3.64 * std::pow(F, -0.8) - 6.5 * std::exp(-0.6 * (F - 3.3) * (F - 3.3)) + 0.001 * std::pow(F, 4);
        break;
    case 2:
        v = std::min(9 * std::pow(F, -0.5) - 15 * std::exp(-0.1 * (F - 4) * (F - 4)) +
                         0.0341796875 * std::pow(F, 2.5) + 15 * std::exp(-(F - 0.1) * (F - 0.1)) - 18,
                     double(p.quietMax) - 18);
        break;
    case 3:
        v = mpcQuietTable(f);
        break;
    case 4:
        v = F <= 4.8 ? mpcQuietTable(f) : (mpcOtherCurve(F) + mpcQuietTable(f)) / 2;
        break;
    case 5:
        v = F <= 4.8 ? mpcQuietTable(f) : mpcOtherCurve(F);
        break;
    default:
        v = mpcOtherCurve(F);
        break;
    }
    v -= double(p.earModel % 100 - 50) * F * F * 0.0015;
    v = std::min(v, double(p.quietMax));
    return v + double(p.quietOffset) - 23;
}

double mpcBark(double f) {
    return 9.97074 * std::asinh(0.0011268 * f) - 6.25817 * std::asinh(0.000197193 * f);
}

} // namespace

void Init_Psychoakustiktabellen(PsyTables* t, _MPCPSYPARAMS* params) {
    const _MPCPSYPARAMS& p = *params;
    const double rate = p.sampleRate > 0 ? double(p.sampleRate) : 44100.0;
    t->maxBand = std::clamp(int(std::floor(double(p.bandwidth) * 64.0 / rate)), 1, 31);
    params->maxBand = t->maxBand;
    for (int k = 0; k < 512; ++k)
        t->quietLine[k] = float(std::pow(10.0, mpcQuietDb((k + 1) * rate / 1024.0, p) / 10.0));
    for (int i = 0; i < kPartitions; ++i) {
        float m = 1e20f;
        for (int k = wl[i]; k <= wh[i]; ++k)
            m = std::min(m, t->quietLine[k]);
        t->quietPartition[i] = m;
        t->invQuietPartition[i] = 1.0f / m;
    }
    static const double v[11] = {120, 100, 80, 60, 50, 40, 30, 20, 15, 10, 5};
    const double tonal = p.tonalSnr, noisy = p.noisySnr;
    const double e = p.minSnrVariant == 1 ? 0.0 : p.minSnrVariant == 2 ? std::min(noisy * 0.0125, 0.1) : noisy * 0.0125;
    double centre[kPartitions];
    for (int i = 0; i < kPartitions; ++i) {
        centre[i] = (wl[i] + wh[i]) / 2.0 * rate / 1024.0;
        const long m = std::lround(centre[i] * 1024.0 / 44100.0);
        double s;
        if (m <= 10)
            s = tonal + v[std::max(0L, m)] * e;
        else if (m <= 18)
            s = tonal;
        else if (m <= 22)
            s = 0.75 * tonal + 0.25 * noisy;
        else if (m <= 24)
            s = 0.5 * (tonal + noisy);
        else if (m <= 26)
            s = 0.25 * tonal + 0.75 * noisy;
        else
            s = noisy;
        t->minSnr[i] = float(std::pow(10.0, -s / 10.0));
        const double c = (wl[i] + wh[i] + 3) * rate / 2048.0;
        const double u = std::log10(c) - 3.5;
        t->earWeight[i] = float(std::pow(10.0, (-10 * u * u + 3 - c / 3000.0) / 10.0));
    }
    centre[0] = rate / 2048.0;
    for (int target = 0; target < kPartitions; ++target) {
        double sum = 0;
        double column[kPartitions];
        for (int source = 0; source < kPartitions; ++source) {
            const double M = mpcBark(centre[target]) - mpcBark(centre[source]);
            double db = 0;
            if (M < 0) {
                db = -32 * -M;
            } else if (M > 0) {
                db = -(22 + 0.23 / (centre[source] / 1000.0)) * M;
                const double extra = 8 * ((M - 0.5) * (M - 0.5) - 2 * (M - 0.5));
                if (extra < 0) db += extra;
            }
            column[source] = std::pow(10.0, db / 10.0);
            sum += column[source];
        }
        for (int source = 0; source < kPartitions; ++source)
            t->spread[source][target] = float(column[source] / sum);
    }
    t->tonalFactor = float(std::pow(10.0, -tonal / 10.0));
    t->noisyFactor = float(std::pow(10.0, -noisy / 10.0));
    t->middleFactor = float(std::pow(10.0, -(noisy - 0.229 * (tonal - noisy)) / 10.0));
    t->exponent = float((tonal - noisy) * 0.099011159);
}

void RaiseSMR(float minSmrDb, int maxBand, float smr[4][kBands]) {
    const float a = float(std::pow(10.0, double(minSmrDb) / 10.0));
    maxBand = std::clamp(maxBand, 0, kBands - 1);
    for (int row = 0; row < 4; ++row) {
        const float cap = row == 3 ? a / 2 : a;
        float m = 0;
        for (int band = maxBand; band >= 0; --band) {
            m = std::min(cap, std::max(m, smr[row][band]));
            if (smr[row][band] < m) smr[row][band] = m;
        }
    }
}

void MS_LR_Entscheidung(int maxBand, unsigned char msFlags[kBands], float smr[4][kBands], SubbandFrame* bands) {
    maxBand = std::clamp(maxBand, 0, kBands - 1);
    for (int b = 0; b <= maxBand; ++b) {
        const float lr = smr[1][b] > 1 ? std::max(smr[0][b], 1.0f) * std::max(smr[1][b], 1.0f) : std::max(smr[0][b], 1.0f);
        const float ms = smr[3][b] > 1 ? std::max(smr[2][b], 1.0f) * smr[3][b] : std::max(smr[2][b], 1.0f);
        if (ms < lr) {
            msFlags[b] = 1;
            for (int t = 0; t < kBandSamples; ++t) {
                const float l = bands[b].left[t], r = bands[b].right[t];
                bands[b].left[t] = (l + r) / 2;
                bands[b].right[t] = (l - r) / 2;
            }
            smr[0][b] = smr[2][b];
            smr[1][b] = smr[3][b];
        } else {
            msFlags[b] = 0;
        }
    }
}

void TransientenCalc(unsigned char bandFlags[kBands], const unsigned char left[kShortPartitions],
                     const unsigned char right[kShortPartitions]) {
    std::fill_n(bandFlags, kBands, 0);
    for (int s = 0; s < kShortPartitions; ++s)
        if (left[s] || right[s])
            for (int b = wl_short[s] / 4; b <= wh_short[s] / 4 && b < kBands; ++b)
                bandFlags[b] = 1;
}

} // namespace zavo::mpc
