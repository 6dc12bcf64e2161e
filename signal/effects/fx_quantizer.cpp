// "QUANTIZER": the samples go through a coarser sample format or a speech codec and straight back,
// so the distortion of that coding can be heard.
#include "effects/fx_common.h"

#include "zavosignal/audio_adpcm.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_g711.h"
#include "zavokit/zk_string.h"

#include <gsm.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

// The AMR-NB coder comes with the telephony formats; without it the AMR kind is refused.
extern "C" {
__attribute__((weak)) void* GSM_AMR_InitCoder(int dtx, int mode);
__attribute__((weak)) int GSM_AMR_Coder(void* coder, int16_t* samples, uint8_t* out, int mode);
__attribute__((weak)) void GSM_AMR_CloseCoder(void* coder);
__attribute__((weak)) void* GSM_AMR_InitDecod(void);
__attribute__((weak)) int GSM_AMR_Decod(void* decoder, int16_t* samples, const uint8_t* frame, int badFrame);
__attribute__((weak)) void GSM_AMR_CloseDecod(void* decoder);
}

using namespace zavo::signal::fx;

namespace {

enum Kind {
    kBits8, kBits16, kBits24, kBits32, kBitsX,
    kALaw, kMuLaw, kIma, kMsAdpcm, kGsm, kAmr, kMp3
};

struct Name {
    const char* name;
    Kind kind;
};
constexpr Name kNames[] = {
    {"8BITS", kBits8},   {"16BITS", kBits16}, {"24BITS", kBits24},   {"32BITS", kBits32},
    {"XBITS", kBitsX},   {"ALAW", kALaw},     {"MULAW", kMuLaw},     {"ULAW", kMuLaw},
    {"IMA", kIma},       {"IMAADPCM", kIma},  {"ADPCM", kMsAdpcm},   {"MSADPCM", kMsAdpcm},
    {"GSM", kGsm},       {"GSMFR", kGsm},     {"GSM610", kGsm},      {"GSM0610", kGsm},
    {"GSMAMR", kAmr},    {"AMR", kAmr},       {"MP3", kMp3},
};

// Largest coded block: an IMA block of 256 bytes a channel, an MS ADPCM block of 128 bytes a
// channel times the rate factor (at most 512000 / 11008 = 46), two WAV49 GSM frames, one AMR frame.
constexpr int kMaxChannels = AUDIO_MAX_CHANNELS;

struct Quantizer {
    _ZKMEMDESCR* memory;
    _AUDIOFORMAT input;
    _AUDIOFORMAT output;
    Kind kind;
    int blockFrames;
    int bits;
    int msBlockBytes;
    int amrMode;
    int imaState[kMaxChannels];
    int msState[kMaxChannels];
    gsm gsmEncoder;
    gsm gsmDecoder;
    void* amrCoder;
    void* amrDecoder;
    int16_t* work;    // blockFrames x channels
    int16_t* decoded; // blockFrames x channels
    uint8_t* coded;   // one coded block
};
static_assert(std::is_trivially_destructible_v<Quantizer>);

int16_t toInt16(float x) {
    if (!(x == x)) return 0; // NaN
    const double v = std::trunc(double(x) * 32768.0);
    return int16_t(std::clamp(v, -32768.0, 32767.0));
}

void release(Quantizer* q) {
    if (q->gsmEncoder) gsm_destroy(q->gsmEncoder);
    if (q->gsmDecoder) gsm_destroy(q->gsmDecoder);
    if (q->amrCoder && GSM_AMR_CloseCoder) GSM_AMR_CloseCoder(q->amrCoder);
    if (q->amrDecoder && GSM_AMR_CloseDecod) GSM_AMR_CloseDecod(q->amrDecoder);
    deleteInstance(q);
}

bool allocateBlocks(Quantizer* q, int codedBytes) {
    const int64_t samples = int64_t(q->blockFrames) * q->input.numChannels;
    q->work = static_cast<int16_t*>(ZKMEM_NewEx(q->memory, samples * 2, 8));
    q->decoded = static_cast<int16_t*>(ZKMEM_NewEx(q->memory, samples * 2, 8));
    q->coded = static_cast<uint8_t*>(ZKMEM_NewEx(q->memory, codedBytes, 8));
    return q->work && q->decoded && q->coded;
}

int quantizerInitialize() {
    initImaTable();
    return 1;
}

void* quantizerCreate(const _AUDIOEFFECTFILTER* descriptor, const _AUDIOFORMAT* format, const char* params) {
    const char* cls = descriptor && descriptor->className ? descriptor->className : "QUANTIZER";
    if (!format || !AUDIO_IsValidFormat(format)) return nullptr;
    char typeText[64] = "16BITS";
    ZKSTRING_GetStringValueFromString(params, "type", "16BITS", typeText, int(sizeof typeText));
    std::string type(typeText);
    for (char& ch : type) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    const Name* found = nullptr;
    for (const Name& n : kNames)
        if (type == n.name) {
            found = &n;
            break;
        }
    if (!found) {
        ZKDEBUG_Error(-1, "FX(%s)->Create: Unsupported quantizer type %s", cls, type.c_str());
        return nullptr;
    }
    if (found->kind == kMp3) {
        ZKDEBUG_Error(-1, "FX(%s)->Create: MP3 support not available\n", cls);
        return nullptr;
    }
    const int channels = format->numChannels;
    if ((found->kind == kGsm || found->kind == kAmr) && (channels != 1 || format->sampleRate != 8000)) {
        ZKDEBUG_Error(-1, found->kind == kGsm ? "FX(%s)->Create: Unsupported signal format for quantizer GSM610"
                                              : "FX(%s)->Create: Unsupported signal format for quantizer GSMASM",
                      cls);
        return nullptr;
    }
    if (found->kind == kAmr && !(GSM_AMR_InitCoder && GSM_AMR_Coder && GSM_AMR_InitDecod && GSM_AMR_Decod)) {
        ZKDEBUG_Error(-1, "FX(%s)->Create: AMR-NB coder not available in this build", cls);
        return nullptr;
    }

    auto* q = newInstance<Quantizer>();
    if (!q) return nullptr;
    q->input = *format;
    q->output = *format;
    q->kind = found->kind;
    q->blockFrames = 8000;
    int outBits = 16;
    switch (q->kind) {
    case kBits8: q->bits = outBits = 8; break;
    case kBits16: q->bits = outBits = 16; break;
    case kBits24: q->bits = outBits = 24; break;
    case kBits32: q->bits = outBits = 32; break;
    case kBitsX: {
        int n = (ZKSTRING_GetIntegerValueFromString(params, "nbits", 16));
        n = (ZKSTRING_GetIntegerValueFromString(params, "xbits", n));
        n = (ZKSTRING_GetIntegerValueFromString(params, "n", n));
        q->bits = std::clamp(n, 1, 32);
        outBits = (q->bits + 7) / 8 * 8;
        break;
    }
    default: break;
    }
    q->output.bitsPerSample = int16_t(outBits);

    bool ok = true;
    switch (q->kind) {
    case kIma: {
        const uint16_t align = uint16_t(256 * channels);
        q->blockFrames = int(ImaSamplesIn(align, uint16_t(channels), align, 0));
        ok = allocateBlocks(q, align);
        break;
    }
    case kMsAdpcm: {
        q->msBlockBytes = 128 * channels * std::max(1, format->sampleRate / 11008);
        q->blockFrames = int(ms_adpcm_samples_in(size_t(q->msBlockBytes), size_t(channels),
                                                 size_t(q->msBlockBytes), 0));
        ok = q->blockFrames > 0 && allocateBlocks(q, q->msBlockBytes);
        break;
    }
    case kGsm: {
        q->blockFrames = 320;
        int one = 1;
        q->gsmEncoder = gsm_create();
        q->gsmDecoder = gsm_create();
        if (!q->gsmEncoder || !q->gsmDecoder || gsm_option(q->gsmEncoder, GSM_OPT_WAV49, &one) < 0 ||
            gsm_option(q->gsmDecoder, GSM_OPT_WAV49, &one) < 0) {
            ZKDEBUG_Error(-1, "FORMAT NOT SUPPORTED!");
            ok = false;
            break;
        }
        ok = allocateBlocks(q, 66);
        break;
    }
    case kAmr: {
        q->blockFrames = 160;
        int mode = (ZKSTRING_GetIntegerValueFromString(params, "codecmode", 4));
        mode = (ZKSTRING_GetIntegerValueFromString(params, "mode", mode));
        q->amrMode = std::clamp(mode, 0, 7);
        q->amrCoder = GSM_AMR_InitCoder(0, q->amrMode);
        q->amrDecoder = GSM_AMR_InitDecod();
        ok = q->amrCoder && q->amrDecoder && allocateBlocks(q, 64);
        break;
    }
    default: break;
    }
    if (!ok) {
        release(q);
        return nullptr;
    }
    return q;
}

// Codes and decodes one full work block into q->decoded.
void codeBlock(Quantizer* q) {
    const int channels = q->input.numChannels;
    switch (q->kind) {
    case kIma:
        ImaBlockMashI(channels, q->work, q->blockFrames, q->imaState, q->coded, 9);
        ImaBlockExpandI(channels, q->coded, q->decoded, q->blockFrames);
        break;
    case kMsAdpcm:
        ms_adpcm_block_mash_i(unsigned(channels), q->work, q->blockFrames, q->msState, q->coded, q->msBlockBytes);
        ms_adpcm_block_expand_i(unsigned(channels), 7, ms_adpcm_i_coef, q->coded, q->decoded,
                                unsigned(q->blockFrames));
        break;
    case kGsm:
        // WAV49 packs two frames in 65 bytes: the coder writes 32 then 33, the decoder reads 33 then 32.
        gsm_encode(q->gsmEncoder, q->work, q->coded);
        gsm_encode(q->gsmEncoder, q->work + 160, q->coded + 32);
        gsm_decode(q->gsmDecoder, q->coded, q->decoded);
        gsm_decode(q->gsmDecoder, q->coded + 33, q->decoded + 160);
        break;
    case kAmr:
        GSM_AMR_Coder(q->amrCoder, q->work, q->coded, q->amrMode);
        GSM_AMR_Decod(q->amrDecoder, q->decoded, q->coded, 0);
        break;
    default: break;
    }
}

int quantizerProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool last) {
    auto* q = static_cast<Quantizer*>(handle);
    if (!q || !inFrames || !outFrames || *inFrames < 0) return 0;
    const int64_t n = *inFrames;
    if (*outFrames < n) return 0;
    if (n == 0) {
        *outFrames = 0;
        return 1;
    }
    if (!in || !out) return 0;
    const int channels = q->input.numChannels;
    const int64_t samples = n * channels;

    if (q->kind <= kBitsX) {
        if (q->bits <= 24) {
            quantizeLinear(in, out, samples, q->bits);
        } else {
            const double d = std::ldexp(1.0, q->bits - 1);
            for (int64_t i = 0; i < samples; ++i) {
                const float x = in[i];
                const double t = (x == x) ? std::clamp(std::trunc(double(x) * d), -d, d - 1.0) : 0.0;
                out[i] = float(t / d);
            }
        }
        *outFrames = n;
        return 1;
    }
    if (q->kind == kALaw || q->kind == kMuLaw) {
        for (int64_t i = 0; i < samples; ++i) {
            const int m = toInt16(in[i]);
            out[i] = q->kind == kALaw ? float(alaw_table[ZKALAW_alawfxn(m)] * 8) / 32768.0f
                                      : float(mulaw_table[mulawfxn(m >> 2)] * 4) / 32768.0f;
        }
        *outFrames = n;
        return 1;
    }

    // Block kinds: whole blocks only, except the last call, whose tail is padded with silence.
    const int64_t block = q->blockFrames;
    int64_t done = 0;
    while (done < n) {
        const int64_t take = std::min(block, n - done);
        if (take < block && !last) break;
        for (int64_t i = 0; i < take * channels; ++i) q->work[i] = toInt16(in[done * channels + i]);
        std::fill(q->work + take * channels, q->work + block * channels, int16_t(0));
        codeBlock(q);
        for (int64_t i = 0; i < take * channels; ++i) out[done * channels + i] = float(q->decoded[i]) / 32768.0f;
        done += take;
    }
    *inFrames = done;
    *outFrames = done;
    return 1;
}

int quantizerReconfigure(void*, const char*) {
    return 0;
}

int quantizerDestroy(void* handle) {
    auto* q = static_cast<Quantizer*>(handle);
    if (!q) return 0;
    release(q);
    return 1;
}

_AUDIOFORMAT* quantizerOutputFormat(_AUDIOFORMAT* out, void* handle) {
    auto* q = static_cast<Quantizer*>(handle);
    if (!out || !q) return nullptr;
    *out = q->output;
    return out;
}

int quantizerBlockSize(void* handle) {
    auto* q = static_cast<Quantizer*>(handle);
    return q ? q->blockFrames : 8000;
}

constexpr _AUDIOEFFECTFILTER quantizerDescriptor() {
    _AUDIOEFFECTFILTER d = describeEffect("Sample Quantizer", "QUANTIZER", "Apply quantizer distortions", 8000,
                                          AUDIOFX_ANY_FORMAT, AUDIOFX_FLAG_PROCESS);
    d.Initialize = quantizerInitialize;
    d.Create = quantizerCreate;
    d.Reconfigure = quantizerReconfigure;
    d.Process = quantizerProcess;
    d.Destroy = quantizerDestroy;
    d.GetOutputFormat = quantizerOutputFormat;
    d.BlockSize = quantizerBlockSize;
    return d;
}

} // namespace

extern "C" constinit const _AUDIOEFFECTFILTER QuantizerEffect = quantizerDescriptor();
