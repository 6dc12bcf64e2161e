// The Musepack encoder's per-frame psychoacoustic model and noise-shaping design.
#include "mpc_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zavo::mpc {

namespace {

constexpr float kMpcStartThreshold = 0.0050118723f; // 10^-2.3
constexpr float kMpcDropped = 1e18f;
constexpr int kMpcHalfOffset = 576;
constexpr int kMpcShortOffsets[2][4] = {{168, 312, 456, 600}, {744, 888, 1032, 1176}};

// Energy of the 32 subbands from a 512-line power spectrum, with the leakage across band edges.
void mpcSubbandEnergies(const float* p, float* out) {
    for (int k = 0; k < kBands; ++k) {
        float e = 0;
        for (int j = 0; j < 16; ++j) {
            const int line = 16 * k + j;
            float v = p[line];
            if (j <= 6 && k > 0) v += Butfly[j] * (p[16 * k - 1 - j] - p[line]);
            if (15 - j <= 6 && k < kBands - 1) v += Butfly[15 - j] * (p[16 * k + 31 - j] - p[line]);
            e += v;
        }
        out[k] = e;
    }
}

// Partition sums; the middle partitions sum square roots.
void mpcPartitionEnergies(const float* p, float* out) {
    for (int i = 0; i < kPartitions; ++i) {
        float e = 0;
        if (i >= 23 && i <= 47) {
            for (int k = wl[i]; k <= wh[i]; ++k)
                e += std::sqrt(p[k]);
            e = e * e * iw.v[i];
        } else {
            for (int k = wl[i]; k <= wh[i]; ++k)
                e += p[k];
        }
        out[i] = e;
    }
}

void mpcSpread(const PsyTables& t, const float* in, float* out) {
    std::fill_n(out, kPartitions, 0.0f);
    for (int i = 0; i < kPartitions; ++i) {
        const int lo = std::max(0, i - 5), hi = std::min(kPartitions - 1, i + 7);
        for (int j = lo; j <= hi; ++j)
            out[j] += t.spread[i][j] * in[i];
    }
}

void mpcLineThresholds(const PsyTables& t, const float* partition, float quietFactor, float* lines) {
    for (int i = 0; i < kPartitions; ++i) {
        const float a = std::sqrt(std::max(partition[i], 0.0f));
        for (int k = wl[i]; k <= wh[i]; ++k) {
            const float v = a + std::sqrt(t.quietLine[k] * quietFactor * 0.25f);
            lines[k] = v * v;
        }
    }
}

void mpcAliasLimit(float* lines) {
    float in[512];
    std::memcpy(in, lines, sizeof in);
    for (int k = 0; k < kBands; ++k)
        for (int d = 0; d <= 6; ++d) {
            const int lo = 16 * k + d;
            if (k > 0 && lo >= 13) lines[lo] = std::min(lines[lo], InvButfly[d] * in[16 * k - 1 - d]);
            const int hi = 16 * k + 15 - d;
            if (k < kBands - 1 && hi <= 498) lines[hi] = std::min(lines[hi], InvButfly[d] * in[16 * k + 16 + d]);
        }
}

void mpcSmr(const float* energies, const float* lines, float* smr) {
    for (int k = 0; k < kBands; ++k) {
        float m = lines[16 * k];
        for (int j = 1; j < 16; ++j)
            m = std::min(m, lines[16 * k + j]);
        smr[k] = energies[k] / 16.0f / std::max(m, 1e-30f);
    }
}

} // namespace

void Init_ANS(AnsTables* t) {
    for (int j = 0; j < 16; ++j)
        for (int k = 0; k < 7; ++k) {
            t->cosines[j][k] = float(std::cos(j * k * M_PI / 16));
            const double w = (2 * j + 1) * M_PI / 32 * k;
            t->hCos[j][k] = float(std::cos(w));
            t->hSin[j][k] = float(std::sin(w));
        }
}

void Init_Psychoakustik(PsyState* s) {
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    Init_FFT(&s->spectra);
    Init_ANS(&s->ans);
    Init_Psychoakustiktabellen(&s->tables, &s->params);
    for (int ch = 0; ch < 2; ++ch) {
        for (int age = 0; age < 2; ++age)
            std::fill_n(s->phasorCos[ch][age], 512, 1.0f); // phase 0
        std::fill_n(s->previousThreshold[ch], kPartitions, kMpcStartThreshold);
        std::fill_n(s->maskedPrevious[ch], kPartitions, kMpcStartThreshold);
        for (int p = 0; p < kShortPartitions; ++p)
            s->shortEnergy[ch][p][0] = s->shortEnergy[ch][p][1] = kMpcStartThreshold;
    }
}

void Psychoakustisches_Modell(float smr[4][kBands], PsyState* s, int maxBand, const float* const buffers[4],
                              unsigned char transientLeft[kShortPartitions],
                              unsigned char transientRight[kShortPartitions]) {
    (void)maxBand;
    const _MPCPSYPARAMS& par = s->params;
    const PsyTables& t = s->tables;
    SpectralState* sp = &s->spectra;
    unsigned char* flagsOut[2] = {transientLeft, transientRight};

    // Voiced harmonics of the whole buffer.
    bool voiced[2] = {false, false};
    if (par.voiceDetection >= 1) {
        float power[1024];
        for (int ch = 0; ch < 2; ++ch) {
            PowSpec2048(sp, buffers[ch], power);
            voiced[ch] = CVD2048(sp, power, sp->harmonics[ch], par.voiceDetection) != 0;
        }
    }

    for (int row = 0; row < 4; ++row)
        std::fill_n(smr[row], kBands, 0.0f);

    for (int half = 0; half < 2; ++half) {
        const int offset = half * kMpcHalfOffset;
        float energy[4][kBands];
        float partE[4][kPartitions];
        float thr[2][kPartitions];
        for (int ch = 0; ch < 2; ++ch) {
            // Unit phasors instead of phase angles: the predicted phase 2 p1 - p2 is u1^2 conj(u2).
            float power[512], c[512];
            PowSpec1024(sp, buffers[ch] + offset, power);
            mpcSubbandEnergies(power, energy[ch]);
            const float* spec = sp->work;
            float* r1 = s->magnitude[ch][0];
            float* r2 = s->magnitude[ch][1];
            float* c1 = s->phasorCos[ch][0];
            float* s1 = s->phasorSin[ch][0];
            float* c2 = s->phasorCos[ch][1];
            float* s2 = s->phasorSin[ch][1];
            for (int k = 0; k < 512; ++k) {
                const float re = spec[2 * k], im = k ? spec[2 * k + 1] : 0.0f;
                const float r = std::sqrt(power[k]);
                float uc = 1, us = 0;
                if (r > 0) {
                    uc = re / r;
                    us = im / r;
                } else if (k == 0 && re < 0) {
                    uc = -1;
                }
                // prediction phasor: (c1 + i s1)^2 (c2 - i s2)
                const float pc0 = c1[k] * c1[k] - s1[k] * s1[k], ps0 = 2 * c1[k] * s1[k];
                const float pc = pc0 * c2[k] + ps0 * s2[k], ps = ps0 * c2[k] - pc0 * s2[k];
                const float cosDiff = uc * pc + us * ps;
                const float rp = 2 * r1[k] - r2[k];
                const float num = r * r + rp * rp - 2 * r * rp * cosDiff;
                float u = std::sqrt(std::max(num, 0.0f)) / (r + std::fabs(rp) + 1e-30f);
                if (k < 300 && voiced[ch] && sp->harmonics[ch][k]) u = std::min(u, sp->harmonics[ch][k] * 0.0004f);
                c[k] = u;
                r2[k] = r1[k];
                r1[k] = r;
                c2[k] = c1[k];
                s2[k] = s1[k];
                c1[k] = uc;
                s1[k] = us;
            }
            float weighted[512];
            for (int k = 0; k < 512; ++k)
                weighted[k] = power[k] * c[k];
            float partW[kPartitions], spreadE[kPartitions], spreadW[kPartitions];
            mpcPartitionEnergies(power, partE[ch]);
            mpcPartitionEnergies(weighted, partW);
            mpcSpread(t, partE[ch], spreadE);
            mpcSpread(t, partW, spreadW);
            for (int i = 0; i < kPartitions; ++i) {
                const float x = spreadW[i] / std::max(spreadE[i], 1e-30f);
                float f;
                if (x <= 0.057375405f)
                    f = t.tonalFactor;
                else if (x >= 0.58710116f)
                    f = t.noisyFactor;
                else
                    f = t.middleFactor * std::pow(x, t.exponent);
                thr[ch][i] = std::min(f, t.minSnr[i]) * iw.v[i] * spreadE[i];
            }

            // Short windows: transients and their thresholds.
            unsigned char* flags = flagsOut[ch];
            std::fill_n(flags, kShortPartitions, 0);
            float shortMin[kShortPartitions];
            float windows[4][128];
            for (int w = 0; w < 4; ++w)
                PowSpec256(sp, buffers[ch] + kMpcShortOffsets[half][w], windows[w]);
            for (int p = 0; p < kShortPartitions; ++p) {
                float* prev = s->shortEnergy[ch][p];
                float m = prev[0];
                for (int w = 0; w < 4; ++w) {
                    float e = 0;
                    for (int k = wl_short[p]; k <= wh_short[p]; ++k)
                        e += windows[w][k];
                    if (e <= prev[0])
                        m = std::min(m, e);
                    else if (e > par.transientFactor * prev[0] || e > 2 * par.transientFactor * prev[1])
                        flags[p] = 1;
                    prev[1] = prev[0];
                    prev[0] = e;
                }
                shortMin[p] = m * par.shortThresholdFactor * iw_short.v[p];
            }

            // Temporal masking, on thresholds relative to the threshold in quiet.
            if (par.temporalMasking) {
                for (int i = 0; i < kPartitions; ++i) {
                    const float q = t.quietPartition[i];
                    const float v = thr[ch][i] * t.invQuietPartition[i];
                    float& fast = s->fastAverage[ch][i];
                    float& slow = s->slowAverage[ch][i];
                    fast += 0.5f * (v - fast);
                    slow += 0.15f * (v - slow);
                    const float p = s->maskedPrevious[ch][i] * t.invQuietPartition[i];
                    const float decayed = p > 1 ? std::pow(p, s->decay[ch][i]) : 1.0f;
                    float result;
                    if (v > decayed) {
                        s->decay[ch][i] = slow >= fast ? 0.8f : 0.2f + 0.6f * slow / std::max(fast, 1e-30f);
                        result = v;
                    } else {
                        result = decayed;
                    }
                    thr[ch][i] = result * q;
                    s->maskedPrevious[ch][i] = thr[ch][i];
                }
            }
            for (int p = 0; p < kShortPartitions; ++p)
                if (flags[p])
                    for (int i = 3 * p; i < 3 * p + 3; ++i)
                        thr[ch][i] = std::min(thr[ch][i], shortMin[p]);
            for (int i = 0; i < kPartitions; ++i) {
                const float unlimited = thr[ch][i];
                thr[ch][i] = std::min(unlimited, 10 * s->previousThreshold[ch][i]);
                s->previousThreshold[ch][i] = unlimited;
            }
        }

        float quietFactor = 1;
        if (par.adaptiveQuiet > 0) {
            float sum = 0;
            for (int i = 0; i < kPartitions; ++i)
                sum += (partE[0][i] + partE[1][i]) * t.earWeight[i];
            s->loudness = 0.98f * s->loudness + 0.02f * sum / 2;
            quietFactor = 1 + par.adaptiveQuiet * s->loudness * 5.023772e-8f;
        }

        float lines[4][512];
        const bool withMs = par.msMode != 0;
        float thrMs[2][kPartitions];
        if (withMs) {
            for (int ch = 2; ch < 4; ++ch) {
                float power[512];
                PowSpec1024(sp, buffers[ch] + offset, power);
                mpcSubbandEnergies(power, energy[ch]);
                mpcPartitionEnergies(power, partE[ch]);
            }
            const float g[4] = {0.63095737f, 0.56234133f, 0.5011872f, 0.5011872f};
            const float a[4] = {0.75f, 0.875f, 0.9375f, 1.0f};
            for (int i = 0; i < kPartitions; ++i) {
                const float eL = partE[0][i], eR = partE[1][i], eM = partE[2][i], eS = partE[3][i];
                float& tL = thr[0][i];
                float& tR = thr[1][i];
                float& tM = thrMs[0][i];
                float& tS = thrMs[1][i];
                tM = tS = std::min(tL, tR) * std::max(eM, eS) / std::max(std::max(eL, eR), 1e-30f);
                const float rMs = std::min(eM, eS) / std::max(std::max(eM, eS), 1e-30f);
                const float rLr = std::min(eL, eR) / std::max(std::max(eL, eR), 1e-30f);
                switch (par.msMode) {
                case 3:
                    if (i == 0) break;
                    if (rMs >= rLr) {
                        tM = tS = kMpcDropped;
                        (eL <= eR ? tL : tR) = kMpcDropped;
                    } else {
                        tL = tR = kMpcDropped;
                        (eM <= eS ? tM : tS) = kMpcDropped;
                    }
                    break;
                case 4:
                    if (i == 0) break;
                    if (rLr > rMs)
                        (eM <= eS ? tM : tS) = kMpcDropped;
                    else
                        (eL <= eR ? tL : tR) = kMpcDropped;
                    break;
                case 5:
                    tS *= 2;
                    break;
                case 11:
                case 12:
                case 13:
                case 15: {
                    if (eL > 4 * eR || eR > 4 * eL || eM == eS) break;
                    const int m = par.msMode == 15 ? 3 : par.msMode - 11;
                    const bool midWeaker = eM < eS;
                    float& tw = midWeaker ? tM : tS;
                    const float b = g[m] * iw.v[i] * (midWeaker ? eM : eS);
                    if (tw > b) tw = a[m] * b + (1 - a[m]) * tw;
                    break;
                }
                default:
                    break;
                }
            }
        }

        for (int ch = 0; ch < 2; ++ch) {
            mpcLineThresholds(t, thr[ch], quietFactor, lines[ch]);
            mpcAliasLimit(lines[ch]);
        }
        if (withMs)
            for (int ch = 2; ch < 4; ++ch) {
                mpcLineThresholds(t, thrMs[ch - 2], quietFactor / 8, lines[ch]);
                mpcAliasLimit(lines[ch]);
            }
        const int rows = withMs ? 4 : 2;
        for (int row = 0; row < rows; ++row) {
            float v[kBands];
            mpcSmr(energy[row], lines[row], v);
            for (int k = 0; k < kBands; ++k)
                smr[row][k] = std::max(smr[row][k], v[k]);
            if (par.noiseShapingOrder) {
                if (half == 0)
                    std::memcpy(s->lineThreshold[row], lines[row], sizeof lines[row]);
                else
                    for (int k = 0; k < 512; ++k)
                        s->lineThreshold[row][k] = std::min(s->lineThreshold[row][k], lines[row][k]);
            }
        }
    }
}

void NS_Analyse(NoiseShaping* ns, const PsyState* s, int maxBand, const unsigned char msFlags[kBands],
                const unsigned char transient[kBands], const int scf[2][kBands][3], float compensation[2][kBands],
                const float smr[4][kBands]) {
    static const int kLimit[kBands] = {6, 5, 4, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1};
    const AnsTables& a = s->ans;
    for (int ch = 0; ch < 2; ++ch) {
        std::fill_n(ns->order[ch], kBands, 0);
        std::fill_n(&ns->coefficients[ch][0][0], kBands * 6, 0.0f);
        for (int band = 0; band <= maxBand && kLimit[band] > 0; ++band) {
            const int limit = kLimit[band];
            const int* sc = scf[ch][band];
            if (sc[0] != sc[1] || sc[1] != sc[2] || transient[band] || smr[ch][band] < 1) continue;
            const float* src = s->lineThreshold[ch + (msFlags[band] ? 2 : 0)] + 16 * band;
            double T[16], sum = 0;
            for (int j = 0; j < 16; ++j) {
                T[j] = src[(band & 1) ? 15 - j : j];
                sum += T[j];
            }
            double m = 1e12;
            for (int j = 0; j < 16; ++j) {
                T[j] = T[j] * 16 / (sum + 1e-30);
                m = std::min(m, T[j]);
            }
            double R[7];
            for (int l = 0; l <= limit; ++l) {
                double r = 0;
                for (int j = 0; j < 16; ++j)
                    r += a.cosines[j][l] / std::max(T[j], 1e-30);
                R[l] = r / 16;
            }
            double coef[7] = {}, err = R[0];
            double best = 1;
            for (int n = 1; n <= limit && err > 0; ++n) {
                double acc = R[n];
                for (int k = 1; k < n; ++k)
                    acc -= coef[k] * R[n - k];
                const double refl = acc / err;
                double next[7];
                std::copy(coef, coef + 7, next);
                next[n] = refl;
                for (int k = 1; k < n; ++k)
                    next[k] = coef[k] - refl * coef[n - k];
                std::copy(next, next + 7, coef);
                err *= 1 - refl * refl;
                double d = 1e12, S = 1e-30;
                for (int j = 0; j < 16; ++j) {
                    double re = 1, im = 0;
                    for (int k = 1; k <= n; ++k) {
                        re -= coef[k] * a.hCos[j][k];
                        im += coef[k] * a.hSin[j][k];
                    }
                    const double h = re * re + im * im;
                    d = std::min(d, T[j] / std::max(h, 1e-30));
                    S += h;
                }
                const double gain = 16 * d / (S * m);
                if (gain > best && S < smr[ch][band]) {
                    best = gain;
                    ns->order[ch][band] = n;
                    for (int k = 0; k < 6; ++k)
                        ns->coefficients[ch][band][k] = k < n ? float(coef[k + 1]) : 0.0f;
                }
            }
            if (best > 1) compensation[ch][band] *= float(best);
        }
    }
}

} // namespace zavo::mpc
