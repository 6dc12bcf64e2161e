// The Musepack encoder: input buffering, the frame loop (filter bank, model, scale factors,
// allocation, quantisation) and the stream's header and trailer packets.
#include "mpc_model.h"
#include "mpc_quant.h"
#include "mpc_stream.h"

#include "zavokit/zk_debug.h"
#include "zavosignal/audio_mpc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace zm = zavo::mpc;

struct _MPCENCODER {
    int rate = 0;
    int channels = 0;
    float quality = 0;
    zm::PsyState psy;
    zm::StreamWriter writer;
    zm::FrameData frame;
    _MPCENC_OUTPUT output{};
    size_t headerSize = 0;
    bool usable = false;
    float buffers[4][zm::kBufferSamples];
    int filled = 0;
    uint64_t total = 0;
    uint64_t framesCoded = 0;
    bool first = true;
    zm::AnalysisFilter filter;
    zm::ScaleTables scales;
    zm::SubbandFrame sub[zm::kBands];
    int previousScf[2][zm::kBands][3];
    float energy[2][zm::kBands][3];
    float compensation[2][zm::kBands];
    zm::NoiseShaping shaping;
    float errors[6 + zm::kBandSamples];
    bool gainOn = false;
    _GAINANALYSIS* gain = nullptr;
    float peak = 0;
    double gainLeft[1024];
    double gainRight[1024];
};

namespace zavo::mpc {
namespace {

// Input beyond this many times full scale is clamped: larger values only overflow the analysis.
constexpr float kMpcInputLimit = 1e4f;
constexpr uint64_t kMpcSynthesisDelay = 481;

float mpcSanitize(float v) {
    if (std::isnan(v)) return 0.0f;
    return std::clamp(v, -kMpcInputLimit, kMpcInputLimit);
}

bool mpcRateAccepted(int rate) {
    return rate == 32000 || rate == 37800 || rate == 44100 || rate == 48000;
}

void mpcNoiseSubstitution(_MPCENCODER* e, int ch, int band) {
    float* E = e->energy[ch][band];
    if (E[0] >= 0.8f * E[1]) {
        if (E[0] >= 0.8f * E[2] && E[1] > 0.8f * E[2]) {
            const float m = (E[0] + E[1] + E[2]) / 3;
            E[0] = E[1] = E[2] = m;
        } else {
            const float m = (E[0] + E[1]) / 2;
            E[0] = E[1] = m;
        }
    } else if (E[1] >= 0.8f * E[2]) {
        const float m = (E[1] + E[2]) / 2;
        E[1] = E[2] = m;
    }
    for (int k = 0; k < 3; ++k) {
        const double root = std::sqrt(double(E[k]) / 12 * 4 / 1.2005080577484075);
        int s = 63;
        if (root > 0 && std::isfinite(root)) s = int(std::floor(-12.6 * std::log10(root) + 57.8945));
        e->frame.scf[ch][band][k] = std::clamp(s, 0, 63);
    }
    e->frame.res[ch][band] = -1;
}

float mpcEstimate(const float* x, int r, float k, bool transient) {
    return transient ? ISNR_Schaetzer_Trans(x, r, k) : ISNR_Schaetzer(x, r, k);
}

void mpcAllocate(_MPCENCODER* e, int ch, const float smr[4][kBands], const unsigned char transient[kBands]) {
    const _MPCPSYPARAMS& p = e->psy.params;
    const int maxBand = p.maxBand;
    for (int band = 0; band <= maxBand; ++band) {
        int& res = e->frame.res[ch][band];
        res = 0;
        float* x = ch == 0 ? e->sub[band].left : e->sub[band].right;
        const float k = e->compensation[ch][band];
        const float* E = e->energy[ch][band];
        const float s = smr[ch][band];
        float a = s;
        const bool tr = transient[band] != 0;
        if (band > 0 && p.substitution > 0 && e->frame.res[ch][band - 1] <= 2 && a >= 1 &&
            a < float(band) * p.substitution && E[0] >= E[1] / 2 && E[1] >= E[2] / 2 && E[0] >= E[2] / 2 &&
            E[1] >= E[0] / 4 && E[2] >= E[1] / 4 && E[2] >= E[0] / 4) {
            mpcNoiseSubstitution(e, ch, band);
            continue;
        }
        while (a > 1) {
            if (res >= 15) break;
            ++res;
            a = s * mpcEstimate(x, res, k, tr);
        }
        if (res >= 1 && res <= 7 && a > 0 && a < 1 && !tr) {
            int* sc = e->frame.scf[ch][band];
            while (sc[0] >= 1 && sc[1] >= 1 && sc[2] >= 1) {
                float saved[kBandSamples];
                std::memcpy(saved, x, sizeof saved);
                for (int i = 0; i < 3; ++i)
                    --sc[i];
                for (int n = 0; n < kBandSamples; ++n)
                    x[n] *= 0.8329807f;
                a = s * mpcEstimate(x, res, k, false);
                if (a > 1) {
                    for (int i = 0; i < 3; ++i)
                        ++sc[i];
                    std::memcpy(x, saved, sizeof saved);
                    break;
                }
            }
        }
    }
}

void mpcEncodeFrame(_MPCENCODER* e, bool flush) {
    if (e->filled < kFrameSamples) {
        if (!flush || e->filled == 0) return;
    }
    const int maxBand = e->psy.params.maxBand;
    if (e->first) {
        for (int c = 0; c < 4; ++c)
            std::fill_n(e->buffers[c], kBufferLead, e->buffers[c][kBufferLead]);
        Analyse_Init(&e->filter, e->sub, maxBand, e->buffers[0][kBufferLead], e->buffers[1][kBufferLead]);
        e->first = false;
    }
    if (e->filled < kFrameSamples)
        for (int c = 0; c < 4; ++c)
            std::fill(e->buffers[c] + kBufferLead + e->filled, e->buffers[c] + kBufferSamples,
                      e->buffers[c][kBufferLead + e->filled - 1]);

    FrameData& f = e->frame;
    std::memset(f.res, 0, sizeof f.res);
    std::memset(f.ms, 0, sizeof f.ms);
    Analyse_Filter(&e->filter, e->buffers[0], e->buffers[1], e->sub, maxBand);

    float smr[4][kBands];
    unsigned char trL[kShortPartitions], trR[kShortPartitions];
    const float* const bufs[4] = {e->buffers[0], e->buffers[1], e->buffers[2], e->buffers[3]};
    Psychoakustisches_Modell(smr, &e->psy, 31, bufs, trL, trR);
    const _MPCPSYPARAMS& p = e->psy.params;
    if (p.minSmr > 0) RaiseSMR(p.minSmr, maxBand, smr);
    if (p.msMode) MS_LR_Entscheidung(maxBand, f.ms, smr, e->sub);

    for (int band = 0; band <= maxBand; ++band)
        for (int ch = 0; ch < 2; ++ch) {
            float* x = ch == 0 ? e->sub[band].left : e->sub[band].right;
            const BandScale b = extractScaleFactors(x, e->previousScf[ch][band], p.combinationPenalty, e->scales);
            for (int k = 0; k < 3; ++k) {
                f.scf[ch][band][k] = b.index[k];
                e->energy[ch][band][k] = b.energy[k];
            }
            e->compensation[ch][band] = b.compensation;
        }

    unsigned char transient[kBands];
    TransientenCalc(transient, trL, trR);
    const bool shaping = p.noiseShapingOrder != 0;
    if (shaping)
        NS_Analyse(&e->shaping, &e->psy, maxBand, f.ms, transient, f.scf, e->compensation, smr);
    mpcAllocate(e, 0, smr, transient);
    mpcAllocate(e, 1, smr, transient);

    for (int band = 0; band <= maxBand; ++band)
        for (int ch = 0; ch < 2; ++ch) {
            const int r = f.res[ch][band];
            if (r < 1) continue;
            const float* x = ch == 0 ? e->sub[band].left : e->sub[band].right;
            if (shaping && e->shaping.order[ch][band] > 0)
                QuantizeSubbandWithNoiseShaping(f.q[ch][band], x, r, e->errors, e->shaping.coefficients[ch][band]);
            else
                QuantizeSubband(f.q[ch][band], x, r);
        }

    // A frame longer than the decoders read (loud, wide-band input at high qualities) gives up
    // resolution where it is highest until it fits.
    if (frameBitsBound(maxBand, f) > kMaxFrameBits) {
        while (measureFrame(e->writer, maxBand, f) > kMaxFrameBits) {
            int top = 0;
            for (int band = 0; band <= maxBand; ++band)
                top = std::max({top, f.res[0][band], f.res[1][band]});
            if (top < 1) break;
            for (int band = 0; band <= maxBand; ++band)
                for (int ch = 0; ch < 2; ++ch)
                    if (f.res[ch][band] == top) {
                        f.res[ch][band] = top - 1;
                        if (top > 1)
                            QuantizeSubband(f.q[ch][band], ch == 0 ? e->sub[band].left : e->sub[band].right, top - 1);
                    }
        }
    }
    // The buffer may have grown in the middle of a frame only before it is coded.
    if (e->writer.bits.buffer.capacity() - e->writer.bits.buffer.size() < kMaxFrameBytes)
        e->writer.bits.buffer.reserve(e->writer.bits.buffer.size() + (kMaxFrameBytes << e->writer.blockPower));
    writeBitstream_SV8(&e->writer, maxBand, f);
    ++e->framesCoded;

    for (int c = 0; c < 4; ++c)
        std::memmove(e->buffers[c], e->buffers[c] + kFrameSamples, sizeof(float) * kBufferLead);
    e->filled = 0;
}

void mpcFeedGain(_MPCENCODER* e, const float* samples, int64_t frames) {
    const int ch = e->channels;
    while (frames > 0) {
        const int n = int(std::min<int64_t>(frames, 1024));
        for (int i = 0; i < n; ++i) {
            const float l = mpcSanitize(samples[size_t(i) * ch]);
            const float r = ch == 2 ? mpcSanitize(samples[size_t(i) * ch + 1]) : l;
            e->peak = std::max({e->peak, std::fabs(l), std::fabs(r)});
            e->gainLeft[i] = double(l) * 32768.0;
            e->gainRight[i] = double(r) * 32768.0;
        }
        gain_analyze_samples(e->gain, e->gainLeft, e->gainRight, size_t(n), ch);
        samples += size_t(n) * ch;
        frames -= n;
    }
}

} // namespace
} // namespace zavo::mpc

extern "C" {

_MPCENCODER* MPCENC_Create(int rate, int channels, int replaygain, const _MPCENC_OUTPUT* output, float quality) {
    using namespace zavo::mpc;
    if (!output || !output->write || !output->tell || !output->seek) {
        ZKDEBUG_Error(-1, "MPCENC_Create: output callbacks missing");
        return nullptr;
    }
    if (!mpcRateAccepted(rate) || channels < 1 || channels > 2) {
        ZKDEBUG_Error(-1, "MPCENC_Create: %d Hz with %d channels is not supported", rate, channels);
        return nullptr;
    }
    if (std::isnan(quality)) quality = 5;
    quality = std::clamp(quality, 0.0f, 10.0f);
    auto* e = new (std::nothrow) _MPCENCODER();
    if (!e) {
        ZKDEBUG_Error(-1, "MPCENC_Create: no memory");
        return nullptr;
    }
    e->rate = rate;
    e->channels = channels;
    e->quality = quality;
    e->output = *output;
    e->first = true;
    if (replaygain) {
        e->gain = gain_create_analysis();
        if (e->gain && gain_init_analysis(e->gain, rate)) e->gainOn = true;
    }
    Init_Psychoakustik(&e->psy);
    e->psy.params.sampleRate = float(rate);
    SetQualityParams(&e->psy.params, quality);
    e->writer.out = &e->output;
    mpc_encoder_init(&e->writer, 0, 6, 1);
    Init_Skalenfaktoren(&e->scales);
    Init_AnalyseMatrix(&e->filter);
    Init_Psychoakustiktabellen(&e->psy.tables, &e->psy.params);
    e->writer.ms = e->psy.params.msMode != 0;

    StreamWriter* w = &e->writer;
    const int64_t start = mpcOutTell(w);
    w->streamStart = start > 0 ? uint64_t(start) : 0;
    writeMagic(w);
    writeStreamInfo(w, 4294967295u, rate, e->psy.params.maxBand, channels);
    e->headerSize = writeBlock(w, "SH", true, 0);
    writeGainInfo(w);
    writeBlock(w, "RG", false, 0);
    writeEncoderInfo(w, e->psy.params.profileValue, e->psy.params.substitution > 0);
    writeBlock(w, "EI", false, 0);
    const int64_t so = mpcOutTell(w);
    w->seekOffsetPos = so > 0 ? uint64_t(so) : 0;
    w->bits.put(0, 32);
    w->bits.put(0, 8);
    writeBlock(w, "SO", false, 0);
    if (w->failed || start < 0 || so < 0) {
        ZKDEBUG_Error(-1, "MPCENC_Create: the output refused the stream header");
        MPCENC_Destroy(e);
        return nullptr;
    }
    e->usable = true;
    return e;
}

int64_t MPCENC_EncodeInterleaved(_MPCENCODER* e, const float* samples, int64_t frames) {
    using namespace zavo::mpc;
    if (!e) return 0;
    if (!samples || frames <= 0) return frames > 0 ? frames : 0;
    if (!e->usable || e->writer.failed) return 0;
    if (e->gainOn) mpcFeedGain(e, samples, frames);
    const int ch = e->channels;
    int64_t left = frames;
    const float* in = samples;
    while (left > 0) {
        const int n = int(std::min<int64_t>(left, kFrameSamples - e->filled));
        float* L = e->buffers[0] + kBufferLead + e->filled;
        float* R = e->buffers[1] + kBufferLead + e->filled;
        float* M = e->buffers[2] + kBufferLead + e->filled;
        float* S = e->buffers[3] + kBufferLead + e->filled;
        for (int i = 0; i < n; ++i) {
            const float a = mpcSanitize(in[size_t(i) * ch]) * 32768.0f;
            const float b = ch == 2 ? mpcSanitize(in[size_t(i) * ch + 1]) * 32768.0f : a;
            const float l = a + 1.0f / 512, r = b + 1.0f / 1024;
            L[i] = l;
            R[i] = r;
            M[i] = (l + r) / 2;
            S[i] = (l - r) / 2;
        }
        in += size_t(n) * ch;
        left -= n;
        e->filled += n;
        e->total += uint64_t(n);
        if (e->filled == kFrameSamples) mpcEncodeFrame(e, false);
        if (e->writer.failed) return 0;
    }
    return frames;
}

int MPCENC_Finish(_MPCENCODER* e) {
    using namespace zavo::mpc;
    if (!e || !e->usable) return 1;
    e->usable = false;
    StreamWriter* w = &e->writer;
    if (e->filled > 0) mpcEncodeFrame(e, true);
    // The decoders' synthesis lags 481 samples behind: frames padded with the last sample follow
    // until they cover it, or the stream's end would be cut off (an empty stream gets one silent
    // frame, without which libmpcdec does not open it).
    while (e->framesCoded * kFrameSamples < e->total + kMpcSynthesisDelay && !w->failed) {
        for (int c = 0; c < 4; ++c)
            e->buffers[c][kBufferLead] = e->buffers[c][kBufferLead - 1];
        e->filled = 1;
        mpcEncodeFrame(e, true);
    }
    closeAudioBlock(w);
    writeSeekTable(w);
    writeBlock(w, "ST", false, 0);
    writeBlock(w, "SE", false, 0);
    if (mpcOutSeek(w, int64_t(w->streamStart) + 4, 0)) {
        // The header keeps its size: a count too long for it (beyond 2^35 samples) is capped.
        const uint64_t count = std::min<uint64_t>(e->total, (uint64_t(1) << 35) - 1);
        writeStreamInfo(w, count, e->rate, e->psy.params.maxBand, e->channels);
        writeBlock(w, "SH", true, e->headerSize);
        mpcOutSeek(w, 0, 2);
    }
    if (w->failed) {
        ZKDEBUG_Error(-1, "MPCENC_Finish: the output refused a write; the stream is incomplete");
        return 1;
    }
    return 0;
}

int MPCENC_GetReplayGain(_MPCENCODER* e, float* title, float* peak) {
    if (!e || !e->gainOn) return 0;
    if (title) *title = float(gain_get_title(e->gain));
    if (peak) *peak = e->peak;
    return 1;
}

void MPCENC_Destroy(_MPCENCODER* e) {
    if (!e) return;
    mpc_encoder_exit(&e->writer);
    if (e->gain) gain_destroy_analysis(e->gain);
    delete e;
}

} // extern "C"
