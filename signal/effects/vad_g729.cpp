// The G.729 Annex B voice activity detector (floating-point form, no look-ahead) with a start gate
// and an energy gate, and the detector for any rate that resamples to 8000 Hz and gathers frames.
#include "zavosignal/audio_denoise.h"

#include "vexo/vexo_resample.h"

#include "zavokit/zk_string.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int kFrame = 80;
constexpr int kWindow = 240;
constexpr int kOrder = 10;     // LP order
constexpr int kCorr = 12;      // autocorrelation order of the detector
constexpr int kGrid = 60;      // intervals of the LSP search grid
constexpr int kInitFrames = 32;
constexpr int kInitCount = 20;
constexpr float kEpsilon = 1e-38f;

// Tables of ITU-T G.729 Annex B, floating-point reference (G.729 Annex C+ software package, files
// TAB_LD8K.C and TAB_DTX.C), to 8 decimal places. Closed forms:
//   window:     0.54 - 0.46 cos(2 pi n / 399), n < 200;  cos(2 pi (n - 200) / 159), n >= 200
//   lag window: exp(-(2 pi 60 k / 8000)^2 / 2) / 1.0001, k = 1 .. 12 (white-noise correction folded in)
//   grid:       cos(pi i / 60), with the ends held at +-0.9997559
constexpr float kLpWindow[kWindow] = {
    0.08000000f, 0.08005703f, 0.08022812f, 0.08051322f, 0.08091226f, 0.08142514f,
    0.08205173f, 0.08279189f, 0.08364542f, 0.08461211f, 0.08569173f, 0.08688400f,
    0.08818864f, 0.08960531f, 0.09113366f, 0.09277333f, 0.09452389f, 0.09638492f,
    0.09835596f, 0.10043651f, 0.10262606f, 0.10492407f, 0.10732996f, 0.10984315f,
    0.11246300f, 0.11518888f, 0.11802009f, 0.12095594f, 0.12399571f, 0.12713863f,
    0.13038393f, 0.13373081f, 0.13717842f, 0.14072593f, 0.14437245f, 0.14811707f,
    0.15195887f, 0.15589689f, 0.15993016f, 0.16405768f, 0.16827842f, 0.17259134f,
    0.17699537f, 0.18148941f, 0.18607235f, 0.19074306f, 0.19550037f, 0.20034311f,
    0.20527007f, 0.21028004f, 0.21537178f, 0.22054401f, 0.22579545f, 0.23112481f,
    0.23653077f, 0.24201198f, 0.24756708f, 0.25319469f, 0.25889343f, 0.26466187f,
    0.27049859f, 0.27640214f, 0.28237105f, 0.28840385f, 0.29449903f, 0.30065510f,
    0.30687052f, 0.31314374f, 0.31947322f, 0.32585739f, 0.33229466f, 0.33878343f,
    0.34532210f, 0.35190904f, 0.35854262f, 0.36522121f, 0.37194313f, 0.37870672f,
    0.38551032f, 0.39235222f, 0.39923073f, 0.40614415f, 0.41309077f, 0.42006885f,
    0.42707668f, 0.43411250f, 0.44117458f, 0.44826117f, 0.45537051f, 0.46250084f,
    0.46965038f, 0.47681736f, 0.48400002f, 0.49119656f, 0.49840520f, 0.50562416f,
    0.51285164f, 0.52008585f, 0.52732500f, 0.53456730f, 0.54181094f, 0.54905413f,
    0.55629508f, 0.56353198f, 0.57076306f, 0.57798650f, 0.58520052f, 0.59240334f,
    0.59959316f, 0.60676820f, 0.61392669f, 0.62106684f, 0.62818689f, 0.63528507f,
    0.64235963f, 0.64940880f, 0.65643085f, 0.66342402f, 0.67038658f, 0.67731681f,
    0.68421299f, 0.69107342f, 0.69789637f, 0.70468018f, 0.71142315f, 0.71812361f,
    0.72477990f, 0.73139036f, 0.73795337f, 0.74446730f, 0.75093052f, 0.75734143f,
    0.76369845f, 0.77000000f, 0.77624451f, 0.78243045f, 0.78855626f, 0.79462044f,
    0.80062149f, 0.80655790f, 0.81242822f, 0.81823098f, 0.82396474f, 0.82962809f,
    0.83521963f, 0.84073795f, 0.84618170f, 0.85154952f, 0.85684009f, 0.86205209f,
    0.86718423f, 0.87223524f, 0.87720386f, 0.88208887f, 0.88688904f, 0.89160320f,
    0.89623016f, 0.90076880f, 0.90521797f, 0.90957657f, 0.91384354f, 0.91801780f,
    0.92209832f, 0.92608409f, 0.92997412f, 0.93376744f, 0.93746313f, 0.94106025f,
    0.94455793f, 0.94795528f, 0.95125147f, 0.95444568f, 0.95753712f, 0.96052502f,
    0.96340864f, 0.96618727f, 0.96886022f, 0.97142682f, 0.97388643f, 0.97623846f,
    0.97848231f, 0.98061742f, 0.98264328f, 0.98455937f, 0.98636523f, 0.98806039f,
    0.98964445f, 0.99111701f, 0.99247771f, 0.99372620f, 0.99486218f, 0.99588537f,
    0.99679551f, 0.99759237f, 0.99827577f, 0.99884552f, 0.99930150f, 0.99964358f,
    0.99987168f, 0.99998574f, 1.00000000f, 0.99921931f, 0.99687846f, 0.99298110f,
    0.98753331f, 0.98054362f, 0.97202291f, 0.96198451f, 0.95044409f, 0.93741966f,
    0.92293156f, 0.90700241f, 0.88965709f, 0.87092267f, 0.85082841f, 0.82940569f,
    0.80668794f, 0.78271065f, 0.75751124f, 0.73112907f, 0.70360534f, 0.67498300f,
    0.64530676f, 0.61462295f, 0.58297948f, 0.55042575f, 0.51701261f, 0.48279220f,
    0.44781798f, 0.41214454f, 0.37582758f, 0.33892382f, 0.30149086f, 0.26358717f,
    0.22527191f, 0.18660492f, 0.14764656f, 0.10845768f, 0.06909945f, 0.02963333f,
};
constexpr float kLagWindow[kCorr] = {
    0.99879041f, 0.99546898f, 0.98995779f, 0.98229336f, 0.97252621f, 0.96072037f,
    0.94695265f, 0.93131180f, 0.91389759f, 0.89481969f, 0.87419660f, 0.85215437f,
};
constexpr float kGridPoints[kGrid + 1] = {
    0.99975590f, 0.99862953f, 0.99452190f, 0.98768834f, 0.97814760f, 0.96592583f,
    0.95105652f, 0.93358043f, 0.91354546f, 0.89100652f, 0.86602540f, 0.83867057f,
    0.80901699f, 0.77714596f, 0.74314483f, 0.70710678f, 0.66913061f, 0.62932039f,
    0.58778525f, 0.54463904f, 0.50000000f, 0.45399050f, 0.40673664f, 0.35836795f,
    0.30901699f, 0.25881905f, 0.20791169f, 0.15643447f, 0.10452846f, 0.05233596f,
    0.00000000f, -0.05233596f, -0.10452846f, -0.15643447f, -0.20791169f, -0.25881905f,
    -0.30901699f, -0.35836795f, -0.40673664f, -0.45399050f, -0.50000000f, -0.54463904f,
    -0.58778525f, -0.62932039f, -0.66913061f, -0.70710678f, -0.74314483f, -0.77714596f,
    -0.80901699f, -0.83867057f, -0.86602540f, -0.89100652f, -0.91354546f, -0.93358043f,
    -0.95105652f, -0.96592583f, -0.97814760f, -0.98768834f, -0.99452190f, -0.99862953f,
    -0.99975590f,
};
// Correlations of the low-band filter (about 2 kHz), TAB_DTX.C.
constexpr float kLowBand[kCorr + 1] = {
    0.24017939691329f,  0.21398822343783f,  0.14767692339633f,  0.07018811903116f, 0.00980856433051f,
    -0.02015934721195f, -0.02388269958005f, -0.01480076155002f, -0.00503292155509f, 0.00012141366508f,
    0.00119354245231f,  0.00065908718613f,  0.00015015782285f};
// Initial LSPs (the coder's reset values).
constexpr float kInitialLsp[kOrder] = {0.9595f,  0.8413f,  0.6549f,  0.4154f,  0.1423f,
                                       -0.1423f, -0.4154f, -0.6549f, -0.8413f, -0.9595f};
// The 14 linear decision boundaries (VAD.C, MakeDec): slopes and offsets.
constexpr float kSlope[14] = {1.750000e-03f, -4.545455e-03f, -2.500000e+01f, 2.000000e+01f, 0.0f,
                              8.800000e+03f, 0.0f,           2.5e+01f,       -2.909091e+01f, 0.0f,
                              1.400000e+04f, 0.928571f,      -1.500000e+00f, 0.714285f};
constexpr float kOffset[14] = {0.00085f, 0.001159091f, -5.0f,  -6.0f,     -4.7f,    -12.2f, 0.0009f,
                               -7.0f,    -4.8182f,     -5.3f,  -15.5f,    1.14285f, -9.0f,  -2.1428571f};
constexpr float kSdUpdate = 0.002532959f;

enum { kNoise = 0, kVoice = 1 };

// Decision over the differential features (the reference compares dSE where the comments name dSLE
// in the third group; kept as the reference does).
int makeDecision(float dSLE, float dSE, float sd, float dSZC) {
    if (sd > kSlope[0] * dSZC + kOffset[0]) return kVoice;
    if (sd > kSlope[1] * dSZC + kOffset[1]) return kVoice;
    if (dSE < kSlope[2] * dSZC + kOffset[2]) return kVoice;
    if (dSE < kSlope[3] * dSZC + kOffset[3]) return kVoice;
    if (dSE < kOffset[4]) return kVoice;
    if (dSE < kSlope[5] * sd + kOffset[5]) return kVoice;
    if (sd > kOffset[6]) return kVoice;
    if (dSE < kSlope[7] * dSZC + kOffset[7]) return kVoice;
    if (dSE < kSlope[8] * dSZC + kOffset[8]) return kVoice;
    if (dSE < kOffset[9]) return kVoice;
    if (dSLE < kSlope[10] * sd + kOffset[10]) return kVoice;
    if (dSLE > kSlope[11] * dSE + kOffset[11]) return kVoice;
    if (dSLE < kSlope[12] * dSE + kOffset[12]) return kVoice;
    if (dSLE < kSlope[13] * dSE + kOffset[13]) return kVoice;
    return kNoise;
}

float chebyshev(float x, const float* f, int n) {
    float b2 = 1.0f, b1 = 2.0f * x + f[1], b0;
    for (int i = 2; i < n; ++i) {
        b0 = 2.0f * x * b1 - b2 + f[i];
        b2 = b1;
        b1 = b0;
    }
    return x * b1 - b2 + 0.5f * f[n];
}

} // namespace

struct _G729VAD {
    // High-pass filter memory.
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    float window[kWindow] = {};
    int frameCount = 0;
    float threshold = 45.0f;
    // LP analysis memory.
    float oldA[kOrder + 1] = {1.0f};
    float oldRc[2] = {};
    float oldLsp[kOrder] = {};
    // Detector state of the reference.
    float meanLsf[kOrder] = {};
    float minBuffer[16] = {};
    float prevMin = FLT_MAX, nextMin = FLT_MAX, minimum = FLT_MAX;
    float meanE = 0, meanSE = 0, meanSLE = 0, meanSZC = 0, prevEnergy = 0;
    int countSil = 0, countUpdate = 0, countExt = 0, lessCount = 0;
    int flag = 1;
    int prevMarker = kVoice, pprevMarker = kVoice;
};

namespace {

// Levinson-Durbin of order 10; keeps the previous filter when a coefficient is unstable.
void levinson(_G729VAD* v, const float* r, float* a, float* rc) {
    a[0] = 1.0f;
    rc[0] = -r[1] / r[0];
    a[1] = rc[0];
    float err = r[0] + r[1] * rc[0];
    for (int i = 2; i <= kOrder; ++i) {
        float s = 0.0f;
        for (int j = 0; j < i; ++j)
            s += r[i - j] * a[j];
        rc[i - 1] = -s / err;
        if (std::fabs(rc[i - 1]) > 0.999451f) {
            std::memcpy(a, v->oldA, sizeof v->oldA);
            rc[0] = v->oldRc[0];
            rc[1] = v->oldRc[1];
            return;
        }
        for (int j = 1; j <= i / 2; ++j) {
            const int l = i - j;
            const float at = a[j] + rc[i - 1] * a[l];
            a[l] += rc[i - 1] * a[j];
            a[j] = at;
        }
        a[i] = rc[i - 1];
        err += rc[i - 1] * s;
        if (err <= 0.0f) err = 0.001f;
    }
    std::memcpy(v->oldA, a, sizeof v->oldA);
    v->oldRc[0] = rc[0];
    v->oldRc[1] = rc[1];
}

// LPC to LSP by sign changes of the sum and difference polynomials on the grid.
void lpcToLsp(_G729VAD* v, const float* a, float* lsp) {
    constexpr int nc = kOrder / 2;
    float f1[nc + 1], f2[nc + 1];
    f1[0] = f2[0] = 1.0f;
    for (int i = 0; i < nc; ++i) {
        f1[i + 1] = a[i + 1] + a[kOrder - i] - f1[i];
        f2[i + 1] = a[i + 1] - a[kOrder - i] + f2[i];
    }
    int found = 0, ip = 0, j = 0;
    const float* coef = f1;
    float xlow = kGridPoints[0], ylow = chebyshev(xlow, coef, nc);
    while (found < kOrder && j < kGrid) {
        ++j;
        float xhigh = xlow, yhigh = ylow;
        xlow = kGridPoints[j];
        ylow = chebyshev(xlow, coef, nc);
        if (ylow * yhigh <= 0.0f) {
            --j;
            for (int i = 0; i < 4; ++i) {
                const float xmid = 0.5f * (xlow + xhigh);
                const float ymid = chebyshev(xmid, coef, nc);
                if (ylow * ymid <= 0.0f) {
                    yhigh = ymid;
                    xhigh = xmid;
                } else {
                    ylow = ymid;
                    xlow = xmid;
                }
            }
            const float xint = yhigh != ylow ? xlow - ylow * (xhigh - xlow) / (yhigh - ylow) : xlow;
            lsp[found++] = xint;
            xlow = xint;
            ip = 1 - ip;
            coef = ip ? f2 : f1;
            ylow = chebyshev(xlow, coef, nc);
        }
    }
    if (found < kOrder) std::memcpy(lsp, v->oldLsp, sizeof v->oldLsp);
    else std::memcpy(v->oldLsp, lsp, sizeof v->oldLsp);
}

// The reference decision for one frame (frame count already advanced).
int decide(_G729VAD* v, float rc, float* lsf, const float* r, float energy, float lowEnergy) {
    const int frame = v->frameCount;
    float sd = 0.0f;
    for (int i = 0; i < kOrder; ++i) {
        const float d = lsf[i] - v->meanLsf[i];
        sd += d * d;
    }
    (void)r;
    float zc = 0.0f;
    for (int i = 121; i <= 200; ++i)
        if (v->window[i - 1] * v->window[i] < 0.0f) zc += 1.0f;
    zc /= 80.0f;

    if (frame < 129) {
        if (energy < v->minimum) {
            v->minimum = energy;
            v->prevMin = energy;
        }
        if (frame % 8 == 0) {
            v->minBuffer[frame / 8 - 1] = v->minimum;
            v->minimum = FLT_MAX;
        }
    }
    if (frame % 8 == 0) {
        v->prevMin = v->minBuffer[0];
        for (int i = 1; i < 15; ++i)
            v->prevMin = std::min(v->prevMin, v->minBuffer[i]);
    }
    if (frame >= 129) {
        if (frame % 8 == 1) {
            v->minimum = v->prevMin;
            v->nextMin = FLT_MAX;
        }
        v->minimum = std::min(v->minimum, energy);
        v->nextMin = std::min(v->nextMin, energy);
        if (frame % 8 == 0) {
            std::memmove(v->minBuffer, v->minBuffer + 1, 15 * sizeof(float));
            v->minBuffer[15] = v->nextMin;
            v->prevMin = v->minBuffer[0];
            for (int i = 1; i < 16; ++i)
                v->prevMin = std::min(v->prevMin, v->minBuffer[i]);
        }
    }

    int marker = kNoise;
    if (frame <= kInitFrames) {
        if (energy < 21.0f) {
            ++v->lessCount;
            marker = kNoise;
        } else {
            marker = kVoice;
            const float n = float(frame - v->lessCount);
            v->meanE = (v->meanE * (n - 1.0f) + energy) / n;
            v->meanSZC = (v->meanSZC * (n - 1.0f) + zc) / n;
            for (int i = 0; i < kOrder; ++i)
                v->meanLsf[i] = (v->meanLsf[i] * (n - 1.0f) + lsf[i]) / n;
        }
    }
    if (frame >= kInitFrames) {
        if (frame == kInitFrames) {
            v->meanSE = v->meanE - 10.0f;
            v->meanSLE = v->meanE - 12.0f;
        }
        const float dSE = v->meanSE - energy, dSLE = v->meanSLE - lowEnergy, dSZC = v->meanSZC - zc;
        marker = energy < 21.0f ? kNoise : makeDecision(dSLE, dSE, sd, dSZC);
        bool vflag = false;
        if (v->prevMarker == kVoice && marker == kNoise && energy > v->meanSE + 2.0f && energy > 21.0f) {
            marker = kVoice;
            vflag = true;
        }
        if (v->flag == 1) {
            if (v->pprevMarker == kVoice && v->prevMarker == kVoice && marker == kNoise &&
                std::fabs(v->prevEnergy - energy) <= 3.0f) {
                ++v->countExt;
                marker = kVoice;
                vflag = true;
                if (v->countExt <= 4) {
                    v->flag = 1;
                } else {
                    v->flag = 0;
                    v->countExt = 0;
                }
            }
        } else {
            v->flag = 1;
        }
        if (marker == kNoise) ++v->countSil;
        if (marker == kVoice && v->countSil > 10 && energy - v->prevEnergy <= 3.0f) {
            marker = kNoise;
            v->countSil = 0;
        }
        if (marker == kVoice) v->countSil = 0;
        if (energy < v->meanSE + 3.0f && frame > 128 && !vflag && rc < 0.6f) marker = kNoise;
        if (energy < v->meanSE + 3.0f && rc < 0.75f && sd < kSdUpdate) {
            ++v->countUpdate;
            float coef, coefZc, coefSd;
            if (v->countUpdate < kInitCount) {
                coef = 0.75f, coefZc = 0.8f, coefSd = 0.6f;
            } else if (v->countUpdate < kInitCount + 10) {
                coef = 0.95f, coefZc = 0.92f, coefSd = 0.65f;
            } else if (v->countUpdate < kInitCount + 20) {
                coef = 0.97f, coefZc = 0.94f, coefSd = 0.70f;
            } else if (v->countUpdate < kInitCount + 30) {
                coef = 0.99f, coefZc = 0.96f, coefSd = 0.75f;
            } else if (v->countUpdate < kInitCount + 40) {
                coef = 0.995f, coefZc = 0.99f, coefSd = 0.75f;
            } else {
                coef = 0.995f, coefZc = 0.998f, coefSd = 0.75f;
            }
            for (int i = 0; i < kOrder; ++i)
                v->meanLsf[i] = coefSd * v->meanLsf[i] + (1.0f - coefSd) * lsf[i];
            v->meanSE = coef * v->meanSE + (1.0f - coef) * energy;
            v->meanSLE = coef * v->meanSLE + (1.0f - coef) * lowEnergy;
            v->meanSZC = coefZc * v->meanSZC + (1.0f - coefZc) * zc;
        }
        if ((frame > 128 && v->meanSE < v->minimum && sd < kSdUpdate) || v->meanSE > v->minimum + 10.0f) {
            v->meanSE = v->minimum;
            v->countUpdate = 0;
        }
    }
    v->prevEnergy = energy;
    return marker;
}

} // namespace

extern "C" {

_G729VAD* G729VAD_Init(float threshold) {
    auto* v = new (std::nothrow) _G729VAD;
    if (!v) return nullptr;
    v->threshold = threshold;
    std::memcpy(v->oldLsp, kInitialLsp, sizeof kInitialLsp);
    return v;
}

void G729VAD_Destroy(_G729VAD** vad) {
    if (!vad || !*vad) return;
    delete *vad;
    *vad = nullptr;
}

int G729VAD_FrameCount(const _G729VAD* v) {
    return v ? v->frameCount : -1;
}

int G729VAD_ProcessF(_G729VAD* v, const float* in, float* energyOut) {
    if (!v || !in) return -1;
    // High-pass pre-processing (140 Hz) into the last 80 places of the window.
    float* cur = v->window + (kWindow - kFrame);
    float filtered[kFrame];
    double e0 = 0.0;
    for (int i = 0; i < kFrame; ++i) {
        const float x = in[i];
        const float y = 1.9059465f * v->y1 - 0.9114024f * v->y2 + 0.92727435f * x - 1.8544941f * v->x1 +
                        0.92727435f * v->x2;
        v->x2 = v->x1;
        v->x1 = x;
        v->y2 = v->y1;
        v->y1 = y;
        filtered[i] = y;
        e0 += double(y) * y;
    }
    if (v->frameCount == 0) {
        // Start gate: nothing but the filter memory moves until a frame louder than 30 dB.
        const double mean = e0 / kFrame;
        const float db = mean > 0.0 ? float(10.0 * std::log10(mean)) : -1.0f;
        if (db <= 30.0f) {
            if (energyOut) *energyOut = db < 0.0f ? 0.0f : db;
            return 0;
        }
        v->frameCount = 1;
    } else {
        v->frameCount = v->frameCount >= 32767 ? 256 : v->frameCount + 1;
    }
    std::memcpy(cur, filtered, sizeof filtered);

    // LP analysis over the window.
    float xw[kWindow];
    for (int i = 0; i < kWindow; ++i)
        xw[i] = v->window[i] * kLpWindow[i];
    float r[kCorr + 1];
    for (int k = 0; k <= kCorr; ++k) {
        float s = 0.0f;
        for (int i = k; i < kWindow; ++i)
            s += xw[i] * xw[i - k];
        r[k] = s;
    }
    if (r[0] < 1.0f) r[0] = 1.0f;
    for (int k = 1; k <= kCorr; ++k)
        r[k] *= kLagWindow[k - 1];
    float a[kOrder + 1], rc[kOrder];
    levinson(v, r, a, rc);
    float lsp[kOrder], lsf[kOrder];
    lpcToLsp(v, a, lsp);
    for (int i = 0; i < kOrder; ++i)
        lsf[i] = std::acos(std::clamp(lsp[i], -1.0f, 1.0f)) / (2.0f * float(M_PI));

    const float energy = 10.0f * std::log10(r[0] / float(kWindow) + kEpsilon);
    float low = r[0] * kLowBand[0];
    float lowSum = 0.0f;
    for (int i = 1; i <= kCorr; ++i)
        lowSum += r[i] * kLowBand[i];
    low += 2.0f * lowSum;
    if (low < 0.0f) low = 0.0f;
    const float lowEnergy = 10.0f * std::log10(low / float(kWindow) + kEpsilon);

    int marker = decide(v, rc[1], lsf, r, energy, lowEnergy);
    // Energy gate.
    if (marker == kVoice && !(energy >= v->threshold || (v->prevMarker == kVoice && v->frameCount > 63)))
        marker = kNoise;
    v->pprevMarker = v->prevMarker;
    v->prevMarker = marker;
    std::memmove(v->window, v->window + kFrame, (kWindow - kFrame) * sizeof(float));
    if (energyOut) *energyOut = energy;
    return marker;
}

int G729VAD_Process(_G729VAD* v, const int16_t* frame, float* energy) {
    if (!v || !frame) return -1;
    float f[kFrame];
    for (int i = 0; i < kFrame; ++i)
        f[i] = float(frame[i]);
    return G729VAD_ProcessF(v, f, energy);
}

const float* G729VAD_Table(int which, int* count) {
    switch (which) {
    case 0:
        if (count) *count = kWindow;
        return kLpWindow;
    case 1:
        if (count) *count = kCorr;
        return kLagWindow;
    case 2:
        if (count) *count = kGrid + 1;
        return kGridPoints;
    default:
        if (count) *count = 0;
        return nullptr;
    }
}

} // extern "C"

// ---- The detector for any rate ------------------------------------------------------------------------

struct _AUDIOVAD {
    _G729VAD* detector = nullptr;
    _VEXO_ResampleData* resampler = nullptr;
    int rate = 8000;
    int fill = 0;
    float frame[160] = {};
    float scratch[1920] = {};
    float converted[1024] = {}; // resampler output of one call (801 at most, at 10 Hz)
    int queued = 0; // resampler output waiting beyond the frame's room
    float queue[1024] = {};
};

extern "C" {

_AUDIOVAD* AUDIO_VAD_Init(int rate, const char* params) {
    if (rate < AUDIO_MIN_SAMPLE_RATE || rate > AUDIO_MAX_SAMPLE_RATE) return nullptr;
    auto* v = new (std::nothrow) _AUDIOVAD;
    if (!v) return nullptr;
    v->rate = rate;
    v->detector = G729VAD_Init(ZKSTRING_GetFloatValueFromString(params, "energy_threshold", 45.0f));
    if (rate != 8000) v->resampler = VEXO_ResampleInit(rate, 8000, nullptr);
    if (!v->detector || (rate != 8000 && !v->resampler)) {
        AUDIO_VAD_Destroy(&v);
        return nullptr;
    }
    return v;
}

void AUDIO_VAD_Destroy(_AUDIOVAD** vad) {
    if (!vad || !*vad) return;
    G729VAD_Destroy(&(*vad)->detector);
    if ((*vad)->resampler) VEXO_ResampleDestroy((*vad)->resampler);
    delete *vad;
    *vad = nullptr;
}

double AUDIO_VAD_FrameDuration(void) {
    return 0.01;
}

int AUDIO_VAD_FrameNumSamples(const _AUDIOVAD* v) {
    return v ? int(double(v->rate) * 0.01) : -1;
}

int AUDIO_VAD_ProcessFloat(_AUDIOVAD* v, int* count, const float* samples, float* energy) {
    if (!v) return -1;
    if (!count) return -1;
    if (*count <= 0 || !samples) {
        *count = 0;
        return 2;
    }
    // Samples the resampler delivered beyond an earlier frame come first.
    if (v->queued > 0) {
        const int n = std::min(v->queued, 160 - v->fill);
        std::memcpy(v->frame + v->fill, v->queue, size_t(n) * sizeof(float));
        std::memmove(v->queue, v->queue + n, size_t(v->queued - n) * sizeof(float));
        v->queued -= n;
        v->fill += n;
    }
    const int need = std::max(0, kFrame - v->fill);
    int take = 0;
    if (need > 0) {
        if (!v->resampler) {
            take = std::min(need, *count);
            std::memcpy(v->frame + v->fill, samples, size_t(take) * sizeof(float));
            v->fill += take;
        } else {
            take = int(float(v->rate) / 8000.0f * float(need));
            take = std::clamp(take, 1, std::min(*count, 1920));
            const int made = VEXO_Resample(v->resampler, samples, v->converted, take);
            if (made > 0) {
                const int room = 160 - v->fill;
                const int direct = std::min(made, room);
                std::memcpy(v->frame + v->fill, v->converted, size_t(direct) * sizeof(float));
                v->fill += direct;
                const int rest = std::min(made - direct, int(sizeof v->queue / sizeof(float)) - v->queued);
                if (rest > 0) {
                    std::memcpy(v->queue + v->queued, v->converted + direct, size_t(rest) * sizeof(float));
                    v->queued += rest;
                }
            }
        }
    }
    *count = take;
    if (v->fill < kFrame) return 2;
    const int decision = G729VAD_ProcessF(v->detector, v->frame, energy);
    std::memmove(v->frame, v->frame + kFrame, size_t(v->fill - kFrame) * sizeof(float));
    v->fill -= kFrame;
    return decision == 1 ? 1 : 0;
}

int AUDIO_VAD_ProcessIEEEFloat(_AUDIOVAD* v, int* count, const float* samples, float* energy) {
    if (!v) return -1;
    if (!count) return -1;
    const int n = std::min({*count, int(double(v->rate) * 0.01), 1920});
    if (n <= 0 || !samples) {
        *count = 0;
        return 2;
    }
    for (int i = 0; i < n; ++i)
        v->scratch[i] = samples[i] * 32768.0f;
    int taken = n;
    const int r = AUDIO_VAD_ProcessFloat(v, &taken, v->scratch, energy);
    *count = taken;
    return r;
}

int AUDIO_VAD_Process16(_AUDIOVAD* v, int* count, const int16_t* samples, float* energy) {
    if (!v) return -1;
    if (!count) return -1;
    const int n = std::min({*count, int(double(v->rate) * 0.01), 1920});
    if (n <= 0 || !samples) {
        *count = 0;
        return 2;
    }
    for (int i = 0; i < n; ++i)
        v->scratch[i] = float(samples[i]);
    int taken = n;
    const int r = AUDIO_VAD_ProcessFloat(v, &taken, v->scratch, energy);
    *count = taken;
    return r;
}

} // extern "C"
