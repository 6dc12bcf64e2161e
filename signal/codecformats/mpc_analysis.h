// Building blocks of the Musepack encoder: the 32-band analysis filter bank and the spectra,
// cepstrum and voiced-harmonics detection of the psychoacoustic model.
#ifndef ZAVOSIGNAL_CODECFORMATS_MPC_ANALYSIS_H
#define ZAVOSIGNAL_CODECFORMATS_MPC_ANALYSIS_H

namespace zavo::mpc {

constexpr int kBands = 32;
constexpr int kBandSamples = 36;
constexpr int kFrameSamples = kBands * kBandSamples; // 1152
// Channel buffers hold the 448 samples before the frame, then the frame.
constexpr int kBufferLead = 448;
constexpr int kBufferSamples = kBufferLead + kFrameSamples; // 1600

struct SubbandFrame {
    float left[kBandSamples];
    float right[kBandSamples];
};

struct AnalysisFilter {
    float window[512];
    float cosines[kBands][kBands]; // cos(((2 band + 1) n mod 128) pi / 64)
    float history[2][512];          // newest sample first
};

void Init_AnalyseMatrix(AnalysisFilter* f);
// Primes both histories as if 1152 samples of the constants had been analysed.
void Analyse_Init(AnalysisFilter* f, SubbandFrame* out, int maxBand, float left, float right);
// Analyses buffer positions 448 to 1599 of both channels into bands 0 to maxBand.
void Analyse_Filter(AnalysisFilter* f, const float* left, const float* right, SubbandFrame* out, int maxBand);

struct SpectralState {
    int bitReverse[2048];
    float twiddle[2048]; // cos and sin pairs of k 2 pi / 2048, k < 1024
    // The same per butterfly stage of len points, j < len / 2, at len / 2 - 1 + j.
    float stageCos[1024];
    float stageSin[1024];
    float window256[256];
    float window1024[1024];
    float window1600[1600];
    float work[2048];
    float cepstrum[2048];
    unsigned char harmonics[2][1024]; // 0, 20 or 100 on lines 0 to 299
};

void Init_FFT(SpectralState* s);
// In-place real DFT of n = 256, 1024 or 2048 points: data[0] = re(0), data[1] = re(n/2),
// data[2k], data[2k+1] = re and im of bin k; not normalised.
void rdft(int n, float* data, const SpectralState* s);
void PowSpec256(SpectralState* s, const float* samples, float* out);
void PowSpec1024(SpectralState* s, const float* samples, float* out);
void PowSpec2048(SpectralState* s, const float* samples, float* out);
void PolarSpec1024(SpectralState* s, const float* samples, float* power, float* phase);
// buffer: 2048 values, the first 1024 a log spectrum; cepstrum values 0 to n land in s->cepstrum.
void Cepstrum2048(SpectralState* s, float* buffer, int n);
// 1 when a voiced fundamental was found; flags: 1024 lines, 0 to 299 set to 0, 20 or 100.
int CVD2048(SpectralState* s, const float* power, unsigned char* flags, int level);

} // namespace zavo::mpc

#endif
