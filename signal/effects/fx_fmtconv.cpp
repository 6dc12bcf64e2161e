// "FMTCONV": sample rate and channel count conversion, with a loop of its own in running paths.
#include "effects/fx_common.h"

#include "vexo/vexo_resample.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_safebuffer.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

using namespace zavo::signal::fx;

namespace {

constexpr int kChannels = AUDIO_MAX_CHANNELS;
// Work vectors are bounded so that extreme rate increases do not allocate without limit: the
// block of input frames shrinks instead.
constexpr int64_t kMaxWorkFrames = 1 << 18;

struct FormatConv {
    _ZKMEMDESCR* memory;
    _AUDIOFORMAT input;
    _AUDIOFORMAT output;
    _VEXO_ResampleData* resamplers[kChannels];
    _SAFEBUFFER* inBuffer;
    _SAFEBUFFER* outBuffer;
    int32_t workLength;
    int32_t block;
    int32_t resamplerCount;
    double ratio;
    float matrix[kChannels][kChannels]; // [input channel][output channel]
    float* work[kChannels];             // one per output channel (and per resampled input channel)
    float* scratch;                     // one channel of input on its way to a resampler
};
static_assert(std::is_trivially_destructible_v<FormatConv>);

const char* className(const _AUDIOEFFECTFILTER* d) {
    return d && d->className ? d->className : "FMTCONV";
}

void defaultMatrix(FormatConv* f) {
    const int in = f->input.numChannels, out = f->output.numChannels;
    auto rows = [&](std::initializer_list<std::initializer_list<float>> table) {
        int r = 0;
        for (const auto& row : table) {
            int c = 0;
            for (float v : row)
                f->matrix[r][c++] = v;
            ++r;
        }
    };
    if (in == 6 && out == 2) {
        rows({{1, 0}, {0, 1}, {0.707f, 0.707f}, {0.707f, 0.707f}, {-0.894f, -0.447f}, {0.447f, 0.894f}});
    } else if (in == 4 && out == 2) {
        rows({{1, 0}, {0, 1}, {1, 0}, {0, 1}});
    } else if (in == 6 && out == 4) {
        rows({{1, 0, 0, 0},
              {0, 1, 0, 0},
              {0.5f, 0.5f, 0, 0},
              {0.25f, 0.25f, 0.25f, 0.25f},
              {0, 0, 1, 0},
              {0, 0, 0, 1}});
    } else {
        // Common channels pass; an extra output gets the average of the inputs; an extra input is
        // spread evenly over all outputs.
        const int common = std::min(in, out);
        for (int j = 0; j < common; ++j)
            f->matrix[j][j] = 1.0f;
        for (int i = in; i < out; ++i)
            for (int j = 0; j < common; ++j)
                f->matrix[j][i] = 1.0f / float(in);
        for (int j = out; j < in; ++j)
            for (int i = 0; i < out; ++i)
                f->matrix[j][i] = 1.0f / float(out);
    }
    for (int i = 0; i < out; ++i) {
        float sum = 0.0f;
        for (int j = 0; j < in; ++j)
            sum += f->matrix[j][i];
        if (sum > 1.0f)
            for (int j = 0; j < in; ++j)
                f->matrix[j][i] /= sum;
    }
}

void readMatrix(FormatConv* f, const char* params) {
    if (const int n = vectorCount(params, "channels", kChannels)) {
        uint32_t map[kChannels];
        ZKSTRING_GetWord32VectorValuesFromString(params, "channels", map, n);
        for (int i = 0; i < n && i < f->output.numChannels; ++i) {
            const int r = int(int32_t(map[i]));
            if (r >= 0 && r < f->input.numChannels) f->matrix[r][i] = 1.0f;
        }
        return;
    }
    defaultMatrix(f);
    for (const char* key : {"mg", "mgains", "mixergains"})
        if (ZKSTRING_HasParam(params, key))
            ZKSTRING_GetFloatMatrixValuesFromString(params, key, &f->matrix[0][0], kChannels, kChannels);
}

int fmtDestroy(void* handle) {
    auto* f = static_cast<FormatConv*>(handle);
    if (!f) return 0;
    int ok = 1;
    for (int i = 0; i < f->resamplerCount; ++i)
        if (f->resamplers[i] && !VEXO_ResampleDestroy(f->resamplers[i])) ok = 0;
    if (!deleteInstance(f)) ok = 0;
    return ok;
}

void* fmtCreate(const _AUDIOEFFECTFILTER* descriptor, const _AUDIOFORMAT* format, const char* params) {
    if (!format) return nullptr;
    _AUDIOFORMAT output{};
    AUDIO_GetFormatFromString(&output, params, format);
    if (!AUDIO_IsValidFormat(&output) || output.sampleRate < AUDIO_MIN_SAMPLE_RATE ||
        output.sampleRate > AUDIO_MAX_SAMPLE_RATE) {
        ZKDEBUG_Error(-1, "FX(%s)->Create: invalid output format (%d Hz, %d channels)", className(descriptor),
                      output.sampleRate, output.numChannels);
        return nullptr;
    }
    FormatConv* f = newInstance<FormatConv>();
    if (!f) return nullptr;
    f->input = *format;
    f->output = output;
    f->ratio = 1.0;
    const int in = f->input.numChannels, out = f->output.numChannels;
    if (f->input.sampleRate != f->output.sampleRate) {
        f->ratio = double(f->output.sampleRate) / double(f->input.sampleRate);
        const int count = std::min(in, out);
        for (int i = 0; i < count; ++i) {
            f->resamplers[i] = VEXO_ResampleInit(f->input.sampleRate, f->output.sampleRate, params);
            f->resamplerCount = i + 1;
            if (!f->resamplers[i]) {
                ZKDEBUG_Error(-1, "FX(%s)->Create: the resampler cannot be set up", className(descriptor));
                fmtDestroy(f);
                return nullptr;
            }
        }
    }
    int64_t block = std::max<int64_t>(descriptor && descriptor->blockSize > 0 ? descriptor->blockSize : 8192,
                                      int64_t(5.0 / (1.2 * f->ratio)));
    block = std::clamp<int64_t>(block, 1, std::max<int64_t>(1, int64_t(kMaxWorkFrames / (1.0 + f->ratio))));
    f->block = int32_t(block);
    f->workLength = int32_t(std::max<int64_t>(int64_t((1.0 + f->ratio) * double(block)), 8192));
    for (int i = 0; i < std::max(in, out); ++i) {
        f->work[i] = ZKMEM_NewFloatVector(f->memory, f->workLength);
        if (!f->work[i]) {
            fmtDestroy(f);
            return nullptr;
        }
    }
    f->scratch = ZKMEM_NewFloatVector(f->memory, f->workLength);
    if (!f->scratch) {
        fmtDestroy(f);
        return nullptr;
    }
    readMatrix(f, params);
    return f;
}

void interleaveChannel(const float* w, float* out, int channel, int channels, int64_t n) {
    out += channel;
    for (int64_t i = 0; i < n; ++i)
        out[i * channels] = w[i];
}

// The input channel that output channel k copies with unit gain and nothing else, or -1.
int soleSource(const FormatConv* f, int k) {
    int source = -1;
    for (int r = 0; r < f->input.numChannels; ++r) {
        const float m = f->matrix[r][k];
        if (m == 0.0f) continue;
        if (m != 1.0f || source >= 0) return -1;
        source = r;
    }
    return source;
}

// out frames [0, n) of outChannels = mix of the channel vectors src (one per input channel).
void mixInterleaved(const FormatConv* f, float* const* src, float* out, int64_t n) {
    const int in = f->input.numChannels, channels = f->output.numChannels;
    // Channels that are only routed (the usual case) are interleaved without the mixing passes.
    int sources[kChannels];
    bool routed = true;
    for (int k = 0; k < channels && routed; ++k)
        routed = (sources[k] = soleSource(f, k)) >= 0;
    if (routed && channels == 2) {
        const float* a = src[sources[0]];
        const float* b = src[sources[1]];
        for (int64_t i = 0; i < n; ++i) {
            out[2 * i] = a[i];
            out[2 * i + 1] = b[i];
        }
        return;
    }
    if (routed) {
        for (int k = 0; k < channels; ++k)
            interleaveChannel(src[sources[k]], out, k, channels, n);
        return;
    }
    std::memset(out, 0, size_t(n) * size_t(channels) * sizeof(float));
    for (int r = 0; r < in; ++r) {
        const float* s = src[r];
        for (int k = 0; k < channels; ++k) {
            const float m = f->matrix[r][k];
            if (m == 0.0f) continue;
            float* o = out + k;
            for (int64_t i = 0; i < n; ++i)
                o[i * channels] += s[i] * m;
        }
    }
}

// work[k][0, n) = mix of the interleaved input frames, for every output channel k.
void mixToWork(FormatConv* f, const float* in, int64_t n) {
    const int channels = f->input.numChannels;
    for (int k = 0; k < f->output.numChannels; ++k) {
        float* w = f->work[k];
        std::memset(w, 0, size_t(n) * sizeof(float));
        for (int r = 0; r < channels; ++r) {
            const float m = f->matrix[r][k];
            if (m == 0.0f) continue;
            const float* s = in + r;
            for (int64_t i = 0; i < n; ++i)
                w[i] += s[i * channels] * m;
        }
    }
}

// One step over the interleaved input; answers false on failure.
bool step(FormatConv* f, const float* in, int64_t& inFrames, float* out, int64_t& outFrames, bool last) {
    const int64_t given = inFrames, room = outFrames;
    if (given < 0 || room < 0) return false;
    if (in && in == out && given > f->block) return false; // in place: one block at most
    int64_t take = given;
    const double absorb = 0.9 * double(room) / f->ratio;
    if (!((given == room && f->ratio == 1.0) || double(given) < absorb)) take = int64_t(absorb);
    if (take > 0 && (!in || !out)) return false;
    const int inCh = f->input.numChannels, outCh = f->output.numChannels;
    const bool resampleFirst = f->resamplerCount > 0 && f->resamplerCount == inCh;
    int64_t d = 0;
    for (int64_t pos = 0; pos < take;) {
        const int64_t n = std::min<int64_t>(f->block, take - pos);
        const float* src = in + pos * inCh;
        int64_t c = 0;
        if (f->resamplerCount == 0) {
            mixToWork(f, src, n);
            if (d + n > room) return false;
            for (int k = 0; k < outCh; ++k)
                interleaveChannel(f->work[k], out + d * outCh, k, outCh, n);
            c = n;
        } else if (resampleFirst) {
            c = -1;
            for (int r = 0; r < inCh; ++r) {
                for (int64_t i = 0; i < n; ++i)
                    f->scratch[i] = src[i * inCh + r];
                const int got = VEXO_Resample(f->resamplers[r], f->scratch, f->work[r], int(n));
                if (got < 0) return false;
                c = c < 0 ? got : std::min<int64_t>(c, got);
            }
            if (d + c > room) return false;
            mixInterleaved(f, f->work, out + d * outCh, c);
        } else {
            mixToWork(f, src, n);
            c = -1;
            for (int k = 0; k < outCh; ++k) {
                const int got = VEXO_Resample(f->resamplers[k], f->work[k], f->scratch, int(n));
                if (got < 0 || d + got > room) return false;
                interleaveChannel(f->scratch, out + d * outCh, k, outCh, got);
                c = c < 0 ? got : std::min<int64_t>(c, got);
            }
        }
        d += c;
        pos += n;
    }
    if (last && f->resamplerCount > 0 && out) {
        // What the resamplers still hold.
        int64_t held = VEXO_ResampleFlushBufferSize(f->resamplers[0]);
        while (held > 0 && d < room) {
            const int want = int(std::min<int64_t>({room - d, held, f->workLength}));
            int64_t got = -1;
            if (resampleFirst) {
                for (int r = 0; r < inCh; ++r) {
                    const int n = VEXO_ResampleFlushBuffersEx(f->resamplers[r], f->work[r], want);
                    got = got < 0 ? n : std::min<int64_t>(got, n);
                }
                if (got > 0) mixInterleaved(f, f->work, out + d * outCh, got);
            } else {
                for (int k = 0; k < outCh; ++k) {
                    const int n = VEXO_ResampleFlushBuffersEx(f->resamplers[k], f->scratch, want);
                    if (n > 0) interleaveChannel(f->scratch, out + d * outCh, k, outCh, n);
                    got = got < 0 ? n : std::min<int64_t>(got, n);
                }
            }
            if (got <= 0) break;
            d += got;
            held -= got;
        }
    }
    inFrames = take;
    outFrames = d;
    return true;
}

int fmtProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool last) {
    auto* f = static_cast<FormatConv*>(handle);
    if (!f || !inFrames || !outFrames) return 0;
    return step(f, in, *inFrames, out, *outFrames, last) ? 1 : 0;
}

// The loop of a running path: reads the input buffer to its end, converts, and writes the output
// so that it lasts as long as the input.
int fxProcessLoop(void* handle) {
    auto* f = static_cast<FormatConv*>(handle);
    if (!f || !f->inBuffer || !f->outBuffer) return 0;
    _SAFEBUFFER* in = f->inBuffer;
    _SAFEBUFFER* out = f->outBuffer;
    const int64_t inBytes = int64_t(f->input.numChannels) * 4, outBytes = int64_t(f->output.numChannels) * 4;
    const int64_t outCh = f->output.numChannels;
    const double growth = 1.2 * f->ratio;

    int64_t block = std::min<int64_t>(f->block, SAFEBUFFER_MaxRdWrSize(in) / inBytes);
    const int64_t maxOut = SAFEBUFFER_MaxRdWrSize(out) / outBytes;
    const double expected = block > 1 ? growth * double(block) : growth;
    if (double(maxOut) < expected) block = int64_t(double(maxOut) / growth) - 1;
    if (block < 1) {
        ZKDEBUG_Error(-1, "AUDIO_fxProcessLoop: Imcompatible Input/Output rate (buffers to small)!");
        SAFEBUFFER_FinishBufferWrite(out);
        return 0;
    }

    // When the writer is ahead, up to four blocks are taken at once: fewer hand-overs between the
    // threads. The wait is still for one block only.
    const int64_t most =
        std::max<int64_t>(block, std::min<int64_t>({4 * block, SAFEBUFFER_MaxRdWrSize(in) / inBytes,
                                                    int64_t(double(maxOut) / growth) - 1}));

    int64_t taken = 0, produced = 0;
    bool ok = true;
    for (;;) {
        int64_t available = 0;
        const int64_t ready = SAFEBUFFER_BytesAvailable(in) / inBytes;
        const int64_t want = std::clamp<int64_t>(ready, block, most);
        const auto* ip = static_cast<const float*>(SAFEBUFFER_LockBufferRead(in, want * inBytes, &available));
        if (!ip) break;
        const int64_t n = available / inBytes;
        if (n == 0) {
            SAFEBUFFER_ReleaseBufferRead(in, available);
            break;
        }
        const int64_t basis = n > 2 * outCh ? n : 2 * outCh;
        const int64_t room = std::min<int64_t>(int64_t(std::ceil(growth * double(basis))) + 1, maxOut);
        auto* op = static_cast<float*>(SAFEBUFFER_LockBufferWrite(out, room * outBytes));
        if (!op) break;
        int64_t c = n, o = room;
        if (!step(f, ip, c, op, o, false)) {
            ZKDEBUG_Error(-1, "AUDIO_fxProcessLoop: conversion failed");
            ok = false;
            break;
        }
        SAFEBUFFER_ReleaseBufferWrite(out, o * outBytes);
        SAFEBUFFER_ReleaseBufferRead(in, c * inBytes);
        taken += c;
        produced += o;
    }

    // The end: what the resamplers hold, cut or padded to the duration of the input.
    const double seconds =
        double(taken) / double(f->input.sampleRate) - double(produced) / double(f->output.sampleRate);
    const int64_t missing = AUDIO_Time2Sample(&f->output, seconds);
    if (missing > 0) {
        const int64_t lockFrames = maxOut;
        if (auto* op = static_cast<float*>(SAFEBUFFER_LockBufferWrite(out, lockFrames * outBytes))) {
            int64_t none = 0, o = lockFrames;
            if (!step(f, nullptr, none, op, o, true)) o = 0;
            const int64_t give = std::min(missing, lockFrames);
            if (o < give) std::memset(op + o * outCh, 0, size_t(give - o) * size_t(outBytes));
            SAFEBUFFER_ReleaseBufferWrite(out, give * outBytes);
        }
    }
    SAFEBUFFER_FinishBufferWrite(out);
    return ok ? 1 : 0;
}

bool fmtStart(void* handle) {
    return handle != nullptr;
}

_AUDIOFORMAT* fmtOutputFormat(_AUDIOFORMAT* out, void* handle) {
    if (!out) return nullptr;
    if (handle)
        *out = static_cast<FormatConv*>(handle)->output;
    else
        AUDIO_NullFormat(out);
    return out;
}

// position x ratio, truncated; in integers, so that whole seconds map exactly.
int64_t scalePosition(int64_t position, int64_t numerator, int64_t denominator) {
    const __int128 scaled = __int128(position) * numerator / denominator;
    return scaled > INT64_MAX ? INT64_MAX : scaled < INT64_MIN ? INT64_MIN : int64_t(scaled);
}

int64_t fmtInputToOutput(void* handle, int64_t position) {
    auto* f = static_cast<FormatConv*>(handle);
    return f ? scalePosition(position, f->output.sampleRate, f->input.sampleRate) : position;
}

int64_t fmtOutputToInput(void* handle, int64_t position) {
    auto* f = static_cast<FormatConv*>(handle);
    return f ? scalePosition(position, f->input.sampleRate, f->output.sampleRate) : position;
}

bool fmtSetInput(void* handle, _SAFEBUFFER* buffer, int reserved) {
    if (!handle || reserved != 0) return false;
    static_cast<FormatConv*>(handle)->inBuffer = buffer;
    return true;
}

bool fmtSetOutput(void* handle, _SAFEBUFFER* buffer, int reserved) {
    if (!handle || reserved != 0) return false;
    static_cast<FormatConv*>(handle)->outBuffer = buffer;
    return true;
}

int fmtBlockSize(void* handle) {
    return handle ? static_cast<FormatConv*>(handle)->block : -1;
}

constexpr _AUDIOEFFECTFILTER formatConversorEffectDescriptor() {
    _AUDIOEFFECTFILTER d = describeEffect(
        "Format Conversor", "FMTCONV", "Convert Signal format (sample rate and number of channels)", 8192,
        AUDIOFX_ANY_FORMAT, AUDIOFX_FLAG_PROCESS | AUDIOFX_FLAG_OWN_LOOP | AUDIOFX_FLAG_FORMAT_CONV);
    d.Create = fmtCreate;
    d.Process = fmtProcess;
    d.Destroy = fmtDestroy;
    d.Start = fmtStart;
    d.GetOutputFormat = fmtOutputFormat;
    d.MapInputToOutput = fmtInputToOutput;
    d.MapOutputToInput = fmtOutputToInput;
    d.ProcessLoop = fxProcessLoop;
    d.SetInputBuffer = fmtSetInput;
    d.SetOutputBuffer = fmtSetOutput;
    d.BlockSize = fmtBlockSize;
    return d;
}

} // namespace

extern "C" constinit const _AUDIOEFFECTFILTER FormatConversorEffect = formatConversorEffectDescriptor();
