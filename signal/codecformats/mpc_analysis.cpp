// The Musepack encoder's analysis: polyphase filter bank, windowed spectra, cepstrum and the
// detection of voiced harmonics.
#include "mpc_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace zavo::mpc {

namespace {

#include "mpc_window.inc"

// One step: 32 new samples (oldest first) into the history, then windowing, folding and the
// cosine matrixing of bands 0 to maxBand.
void mpcAnalyseStep(AnalysisFilter* f, float* history, const float* in, float* out[], int maxBand) {
    std::memmove(history + 32, history, sizeof(float) * 480);
    for (int i = 0; i < 32; ++i)
        history[i] = in[31 - i];
    float y[64];
    for (int i = 0; i < 64; ++i) {
        float s = 0;
        for (int j = 0; j < 8; ++j)
            s += f->window[i + 64 * j] * history[i + 64 * j];
        y[i] = s;
    }
    // The matrix cos((2k + 1)(i - 16) pi / 64) folded onto n = i - 16 in 0 to 31.
    float a[32];
    a[0] = y[16];
    for (int n = 1; n <= 16; ++n)
        a[n] = y[16 + n] + y[16 - n];
    for (int n = 17; n < 32; ++n)
        a[n] = y[16 + n] - y[80 - n];
    for (int k = 0; k <= maxBand; ++k) {
        const float* c = f->cosines[k];
        float s = 0;
        for (int n = 0; n < 32; ++n)
            s += c[n] * a[n];
        *out[k] = s;
    }
}

double mpcBesselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 60; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

void mpcPowers(const float* data, int n, float* out) {
    out[0] = data[0] * data[0];
    for (int k = 1; k < n / 2; ++k)
        out[k] = data[2 * k] * data[2 * k] + data[2 * k + 1] * data[2 * k + 1];
}

} // namespace

void Init_AnalyseMatrix(AnalysisFilter* f) {
    std::memcpy(f->window, kMpcAnalysisWindow, sizeof f->window);
    for (int k = 0; k < kBands; ++k)
        for (int n = 0; n < kBands; ++n)
            f->cosines[k][n] = float(std::cos(double(((2 * k + 1) * n) % 128) * M_PI / 64.0));
    std::memset(f->history, 0, sizeof f->history);
}

void Analyse_Init(AnalysisFilter* f, SubbandFrame*, int, float left, float right) {
    // 36 steps of a constant leave every history sample at that constant.
    std::fill_n(f->history[0], 512, left);
    std::fill_n(f->history[1], 512, right);
}

void Analyse_Filter(AnalysisFilter* f, const float* left, const float* right, SubbandFrame* out, int maxBand) {
    maxBand = std::clamp(maxBand, 0, kBands - 1);
    float* dest[kBands];
    for (int step = 0; step < kBandSamples; ++step) {
        for (int k = 0; k <= maxBand; ++k)
            dest[k] = &out[k].left[step];
        mpcAnalyseStep(f, f->history[0], left + kBufferLead + 32 * step, dest, maxBand);
        for (int k = 0; k <= maxBand; ++k)
            dest[k] = &out[k].right[step];
        mpcAnalyseStep(f, f->history[1], right + kBufferLead + 32 * step, dest, maxBand);
    }
}

void Init_FFT(SpectralState* s) {
    std::memset(s, 0, sizeof *s);
    for (int i = 0; i < 2048; ++i) {
        int r = 0;
        for (int b = 0; b < 11; ++b)
            r |= ((i >> b) & 1) << (10 - b);
        s->bitReverse[i] = r;
    }
    for (int k = 0; k < 1024; ++k) {
        s->twiddle[2 * k] = float(std::cos(2 * M_PI * k / 2048));
        s->twiddle[2 * k + 1] = float(-std::sin(2 * M_PI * k / 2048));
    }
    for (int half = 1; half <= 512; half <<= 1)
        for (int j = 0; j < half; ++j) {
            s->stageCos[half - 1 + j] = s->twiddle[2 * j * (1024 / half)];
            s->stageSin[half - 1 + j] = s->twiddle[2 * j * (1024 / half) + 1];
        }
    // Cumulative Kaiser window of 256 points, beta 2 pi.
    const double beta = 2 * M_PI;
    double k[128], total = 0;
    for (int m = 0; m < 128; ++m) {
        const double t = 4.0 * m / 256 - 1;
        k[m] = mpcBesselI0(beta * std::sqrt(std::max(0.0, 1 - t * t)));
    }
    double sum = 0;
    for (int m = 0; m < 128; ++m)
        total += k[m];
    for (int j = 1; j <= 128; ++j) {
        sum += k[j - 1];
        const float w = float(sum / ((total + mpcBesselI0(beta)) * 64));
        s->window256[j - 1] = w;
        s->window256[256 - j] = w;
    }
    for (int i = 0; i < 1024; ++i) {
        const double v = std::sin((i + 0.5) * M_PI / 1024);
        s->window1024[i] = float(v * v / 128);
    }
    for (int i = 0; i < 1600; ++i) {
        const double v = std::sin((i + 0.5) * M_PI / 1600);
        s->window1600[i] = float(v * v * std::sqrt(2.0) / 256);
    }
}

void rdft(int n, float* data, const SpectralState* s) {
    if (n != 256 && n != 1024 && n != 2048) return;
    // The even and odd samples as one complex sequence of n / 2 points, transformed, then split
    // into the spectrum of the real input.
    const int m = n / 2;
    const int shift = n == 2048 ? 1 : n == 1024 ? 2 : 4;
    float re[1024], im[1024];
    for (int i = 0; i < m; ++i) {
        const int r = s->bitReverse[i] >> shift;
        re[r] = data[2 * i];
        im[r] = data[2 * i + 1];
    }
    // The first two stages need no multiplications.
    for (int a = 0; a < m; a += 4) {
        const float r0 = re[a] + re[a + 1], i0 = im[a] + im[a + 1];
        const float r1 = re[a] - re[a + 1], i1 = im[a] - im[a + 1];
        const float r2 = re[a + 2] + re[a + 3], i2 = im[a + 2] + im[a + 3];
        const float r3 = re[a + 2] - re[a + 3], i3 = im[a + 2] - im[a + 3];
        re[a] = r0 + r2;
        im[a] = i0 + i2;
        re[a + 2] = r0 - r2;
        im[a + 2] = i0 - i2;
        // times -i
        re[a + 1] = r1 + i3;
        im[a + 1] = i1 - r3;
        re[a + 3] = r1 - i3;
        im[a + 3] = i1 + r3;
    }
    for (int len = 8; len <= m; len <<= 1) {
        const int half = len >> 1;
        const float* wc = s->stageCos + half - 1;
        const float* ws = s->stageSin + half - 1;
        for (int start = 0; start < m; start += len) {
            float* ra = re + start;
            float* ia = im + start;
            float* rb = ra + half;
            float* ib = ia + half;
            for (int j = 0; j < half; ++j) {
                const float tr = rb[j] * wc[j] - ib[j] * ws[j];
                const float ti = rb[j] * ws[j] + ib[j] * wc[j];
                rb[j] = ra[j] - tr;
                ib[j] = ia[j] - ti;
                ra[j] += tr;
                ia[j] += ti;
            }
        }
    }
    data[0] = re[0] + im[0];
    data[1] = re[0] - im[0];
    const int step = 2048 / n;
    for (int k = 1; k < m; ++k) {
        const float zr = re[k], zi = im[k], cr = re[m - k], ci = -im[m - k];
        const float er = 0.5f * (zr + cr), ei = 0.5f * (zi + ci);
        // (Z - conj Z') / 2i
        const float orr = 0.5f * (zi - ci), oi = -0.5f * (zr - cr);
        const float wr = s->twiddle[2 * k * step], wi = s->twiddle[2 * k * step + 1];
        data[2 * k] = er + wr * orr - wi * oi;
        data[2 * k + 1] = ei + wr * oi + wi * orr;
    }
}

void PowSpec256(SpectralState* s, const float* samples, float* out) {
    for (int i = 0; i < 256; ++i)
        s->work[i] = samples[i] * s->window256[i];
    rdft(256, s->work, s);
    mpcPowers(s->work, 256, out);
}

void PowSpec1024(SpectralState* s, const float* samples, float* out) {
    for (int i = 0; i < 1024; ++i)
        s->work[i] = samples[i] * s->window1024[i];
    rdft(1024, s->work, s);
    mpcPowers(s->work, 1024, out);
}

void PowSpec2048(SpectralState* s, const float* samples, float* out) {
    std::fill_n(s->work, 2048, 0.0f);
    for (int i = 0; i < 1600; ++i)
        s->work[224 + i] = samples[i] * s->window1600[i];
    rdft(2048, s->work, s);
    mpcPowers(s->work, 2048, out);
}

void PolarSpec1024(SpectralState* s, const float* samples, float* power, float* phase) {
    PowSpec1024(s, samples, power);
    phase[0] = std::atan2(0.0f, s->work[0]);
    for (int k = 1; k < 512; ++k)
        phase[k] = std::atan2(s->work[2 * k + 1], s->work[2 * k]);
}

void Cepstrum2048(SpectralState* s, float* buffer, int n) {
    n = std::clamp(n, 0, 1023);
    for (int k = 1; k < 1024; ++k)
        buffer[2048 - k] = buffer[k];
    rdft(2048, buffer, s);
    std::fill_n(s->cepstrum, 2048, 0.0f);
    s->cepstrum[0] = buffer[0] * 0.0004828125f;
    for (int k = 1; k <= n; ++k)
        s->cepstrum[k] = buffer[2 * k] * 0.0004828125f;
}

namespace {

constexpr float kMpcPeakShape[9] = {-0.10670809f, -0.061989877f, 0.18006206f, 0.49549553f, 0.64201254f,
                                    0.49549553f,  0.18006206f,   -0.061989877f, -0.10670809f};

// The best local maximum of q * c^2 from hi down to lo with q above the limit; fallback when none.
int mpcBestPeak(const float* q, const float* c, int hi, int lo, float limit, int fallback) {
    int best = fallback;
    float bestValue = 0;
    bool found = false;
    for (int n = hi; n >= lo; --n) {
        if (!(q[n] > limit && c[n] > 0)) continue;
        if (!(q[n - 2] <= q[n - 1] && q[n - 1] <= q[n] && q[n] >= q[n + 1] && q[n + 1] >= q[n + 2])) continue;
        const float v = q[n] * c[n] * c[n];
        if (!found || v > bestValue) {
            best = n;
            bestValue = v;
            found = true;
        }
    }
    return best;
}

float mpcStrength(const float* q, const float* c, int a) {
    return q[a - 1] * c[a - 1] * c[a - 1] + q[a] * c[a] * c[a] + q[a + 1] * c[a + 1] * c[a + 1];
}

float mpcRefined(const float* c, int a) {
    float sum = 1e-30f;
    for (int t = -3; t <= 3; ++t)
        sum += c[a + t];
    return (float(a) * sum + 3 * (c[a + 3] - c[a - 3]) + 2 * (c[a + 2] - c[a - 2]) + (c[a + 1] - c[a - 1]) + 1e-30f) /
           sum;
}

void mpcFlagHarmonics(unsigned char* flags, float period, unsigned char value) {
    if (!(period > 0) || !std::isfinite(period)) return;
    const int count = int(std::floor(period * 300.0f / 1024.0f));
    for (int j = 1; j <= count; ++j) {
        const int line = int(std::floor(float(j) * 1024.0f / period));
        if (line >= 0 && line + 1 < 1024) flags[line] = flags[line + 1] = value;
    }
}

} // namespace

int CVD2048(SpectralState* s, const float* power, unsigned char* flags, int level) {
    std::fill_n(flags, 1024, 0);
    if (level <= 0) return 0;
    float* buffer = s->work;
    for (int k = 0; k < 1024; ++k) {
        const float p = std::max(power[k], 1e-30f);
        if (k < 256) {
            buffer[k] = std::log(p);
        } else if (k < 512) {
            const float w = float(std::cos((k - 256) * M_PI / 512));
            buffer[k] = std::log(p) * w * w;
        } else {
            buffer[k] = 0;
        }
    }
    buffer[1024] = 0; // not mirrored: left over from the transform otherwise
    Cepstrum2048(s, buffer, 900);
    const float* c = s->cepstrum;
    // Octave folding below may add into indexes up to 103.
    static thread_local float q[1024], cf[1024];
    std::fill_n(q, 1024, 0.0f);
    std::copy_n(c, 1024, cf);
    for (int n = 10; n <= 902; ++n) {
        if (!(c[n] > 0)) continue;
        float num = 0, den = 0;
        for (int t = -4; t <= 4; ++t) {
            num += kMpcPeakShape[t + 4] * c[n + t];
            den += c[n + t] * c[n + t];
        }
        q[n] = den > 0 ? num * num / den : 0;
    }
    int found = 0;
    const int a = mpcBestPeak(q, cf, 900, 50, 0.4f, 50);
    if (mpcStrength(q, cf, a) > 0.015f) {
        mpcFlagHarmonics(flags, mpcRefined(cf, a), 100);
        found = 1;
    }
    if (level >= 2) {
        for (int n = 51; n >= 11; --n) {
            q[2 * n] += q[n] / 2;
            q[2 * n + 1] += (q[n] + q[n + 1]) / 2;
            cf[2 * n] += cf[n] / 2;
            cf[2 * n + 1] += (cf[n] + cf[n + 1]) / 2;
        }
        const int b = mpcBestPeak(q, cf, 100, 24, 0.85f, 12);
        if (mpcStrength(q, cf, b) >= 0.1f) {
            mpcFlagHarmonics(flags, mpcRefined(cf, b) / 2, 20);
            found = 1;
        }
    }
    return found;
}

} // namespace zavo::mpc
