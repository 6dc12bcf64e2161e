// Speech-codec files: AMR-NB storage files (".amr"), bare G.722 streams (".g722") and Creative
// 4-bit ADPCM, headerless or in a WAVE file (read only). Magic numbers, headers and a last partial
// frame go straight to the stream; coded bytes move through the audio file's I/O buffer.
#include "formats/filter_open.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_safebuffer.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_adpcm.h"
#include "zavosignal/audio_amr.h"
#include "zavosignal/audio_coder.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_format.h"
#include "zavosignal/audio_wav.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace zavo::formats::speech {

constexpr char kAmrMagic[] = "#!AMR\n";
constexpr int kAmrMagicBytes = 6;
constexpr int kAmrFrame = 160;
constexpr int kAmrMaxFrameBytes = 32;

void speechFormat(_audio_format* format, int rate, int channels, int container, int coder) {
    _audio_format f = *format;
    f.sampleRate = rate;
    f.numChannels = int16_t(channels);
    f.bitsPerSample = 16;
    f.channelMask = 0;
    f.containerTag = uint16_t(container);
    f.coderTag = uint16_t(coder);
    f.formatParams = nullptr;
    *format = f;
}

// ---- AMR ----

struct AmrReader {
    _HFile* stream = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    void* decoder = nullptr;
    int64_t dataStart = kAmrMagicBytes;
    int64_t fileSize = 0;
    int64_t consumed = 0; // bytes after the magic
    float pending[kAmrFrame] = {};
    int pendingAt = 0, pendingCount = 0;

    ~AmrReader() { GSM_AMR_CloseDecod(decoder); }

    void decode(const uint8_t* frame) {
        int16_t pcm[kAmrFrame];
        GSM_AMR_Decod(decoder, pcm, frame, 0);
        for (int i = 0; i < kAmrFrame; ++i)
            pending[i] = float(pcm[i]) * (1.0f / 32768.0f);
        pendingAt = 0, pendingCount = kAmrFrame;
    }

    int64_t takePending(float* out, int64_t frames) {
        const int64_t n = std::min<int64_t>(frames, pendingCount - pendingAt);
        if (n <= 0) return 0;
        std::copy_n(pending + pendingAt, n, out);
        pendingAt += int(n);
        return n;
    }

    int64_t read(float* out, int64_t frames) {
        int64_t done = takePending(out, frames);
        const int64_t maxLock = std::max<int64_t>(kAmrMaxFrameBytes, SAFEBUFFER_MaxRdWrSize(buffer));
        bool end = false;
        while (done < frames && !end) {
            // Enough bytes for the frames still wanted at the largest frame size.
            const int64_t wanted =
                std::min<int64_t>(maxLock, ((frames - done + kAmrFrame - 1) / kAmrFrame) * kAmrMaxFrameBytes);
            int64_t available = 0;
            const auto* data =
                static_cast<const uint8_t*>(SAFEBUFFER_LockBufferRead(buffer, wanted, &available));
            if (!data) break;
            int64_t used = 0;
            while (done < frames) {
                if (used >= available) break;
                const int64_t need = 1 + GSM_AMR_GetStreamSize(data[used]);
                if (available - used < need) {
                    if (available < wanted) {
                        // The end of the file cuts this frame: its bytes are dropped.
                        used = available;
                        end = true;
                    }
                    break;
                }
                decode(data + used);
                used += need;
                done += takePending(out + done, frames - done);
            }
            SAFEBUFFER_ReleaseBufferRead(buffer, used);
            consumed += used;
            if (used == 0) break;
        }
        return done;
    }

    bool seek(int64_t frame) {
        if (frame < 0 || !ZKIO_Seek(stream, dataStart, 0)) return false;
        pendingAt = pendingCount = 0;
        int64_t at = 0; // first sample of the frame under the stream
        uint8_t f[kAmrMaxFrameBytes];
        for (;;) {
            if (ZKIO_ReadData(stream, f, 1) != 1) return false;
            const int size = GSM_AMR_GetStreamSize(f[0]);
            if (at + kAmrFrame > frame) {
                if (ZKIO_ReadData(stream, f + 1, size) != size) return false;
                decode(f);
                pendingAt = int(frame - at);
                break;
            }
            if (!ZKIO_Seek(stream, size, 1) || ZKIO_FilePosition(stream) > fileSize) return false;
            at += kAmrFrame;
        }
        consumed = ZKIO_FilePosition(stream) - dataStart;
        return true;
    }
};

bool amrProbe(_HFile* s) {
    char m[kAmrMagicBytes];
    return s && ZKIO_ReadData(s, m, kAmrMagicBytes) == kAmrMagicBytes &&
           std::memcmp(m, kAmrMagic, kAmrMagicBytes) == 0;
}

void* amrOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*,
                  int* error) {
    OpenAttempt<AmrReader> attempt(error);
    AmrReader* r = attempt.get();
    if (!r) return nullptr;
    if (!format) return attempt.fail("NO FORMAT GIVEN", 0);
    r->stream = AUDIO_GetFileHandle(file);
    if (!r->stream) return attempt.fail("INVALID FILE HANDLE", 0);
    r->buffer = AUDIO_GetIOBuffer(file);
    if (!r->buffer) return attempt.fail("INVALID BUFFER HANDLE", 0);
    r->fileSize = ZKIO_FileSize(r->stream);
    if (r->fileSize <= 0) return attempt.fail("File is Empty", 0);
    if (!ZKIO_Seek(r->stream, 0, 0) || !amrProbe(r->stream)) return attempt.fail("INVALID AMR FILE", 0);
    r->decoder = GSM_AMR_InitDecod();
    if (!r->decoder) return attempt.fail("INTERNAL ERROR", 0);
    speechFormat(format, 8000, 1, 36, 34);
    return attempt.release();
}

int amrCloseRead(void* h) {
    delete static_cast<AmrReader*>(h);
    return h ? 1 : 0;
}
int64_t amrRead(void* h, float* out, int64_t frames) {
    auto* r = static_cast<AmrReader*>(h);
    return r && out && frames > 0 ? r->read(out, frames) : 0;
}
int amrSeekRead(void* h, int64_t frame) {
    auto* r = static_cast<AmrReader*>(h);
    return r && r->seek(frame) ? 1 : 0;
}
double amrReadProgress(void* h) {
    auto* r = static_cast<AmrReader*>(h);
    return r && r->fileSize > 0 ? double(r->consumed) * 100.0 / double(r->fileSize) : 0.0;
}
int amrRewind(void* h) {
    auto* r = static_cast<AmrReader*>(h);
    if (!r) return 0;
    r->consumed = 0;
    r->pendingAt = r->pendingCount = 0;
    return ZKIO_Seek(r->stream, r->dataStart, 0) ? 1 : 0;
}
int64_t unknownLength(void*) {
    return -1;
}

struct AmrWriter {
    _AUDIOFILE* file = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    void* coder = nullptr;
    int mode = 4;
    int16_t frame[kAmrFrame] = {};
    int filled = 0;

    ~AmrWriter() { GSM_AMR_CloseCoder(coder); }
};

void* amrOpenWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file,
                   _audio_format* format, const char* params, int* error) {
    OpenAttempt<AmrWriter> attempt(error);
    AmrWriter* w = attempt.get();
    if (!w) return nullptr;
    if (!format || format->sampleRate != 8000 || format->numChannels != 1)
        return attempt.fail(nullptr, AUDIOFILE_ERROR_CHANNELS);
    const char* text = params ? params : "";
    const int vad = ZKSTRING_GetIntegerValueFromString(text, "vad", 0);
    const int usevad = ZKSTRING_GetIntegerValueFromString(text, "usevad", vad);
    const int dtx = ZKSTRING_GetIntegerValueFromString(text, "dtx", usevad);
    const int codecmode = ZKSTRING_GetIntegerValueFromString(text, "codecmode", 4);
    w->mode = std::clamp(ZKSTRING_GetIntegerValueFromString(text, "mode", codecmode), 0, 7);
    if (!file) return attempt.fail("INVALID AUDIO FILE HANDLE", 0);
    w->buffer = AUDIO_GetIOBuffer(file);
    if (!w->buffer) return attempt.fail("INVALID BUFFER HANDLE", 0);
    w->file = file;
    w->coder = GSM_AMR_InitCoder(dtx, w->mode);
    if (!w->coder) return attempt.fail("INTERNAL ERROR", AUDIOFILE_ERROR_MEMORY);
    speechFormat(format, 8000, 1, 36, 34);
    if (AUDIO_WriteDataEx(file, kAmrMagic, kAmrMagicBytes, 0) != kAmrMagicBytes)
        return attempt.fail("CANNOT WRITE HEADER", AUDIOFILE_ERROR_CREATE);
    return attempt.release();
}

int64_t amrWrite(void* h, const float* in, int64_t frames) {
    auto* w = static_cast<AmrWriter*>(h);
    if (!w || !w->buffer) return -1;
    if (!in || frames <= 0) return 0;
    int64_t taken = 0;
    const int64_t perLock = std::max<int64_t>(1, SAFEBUFFER_MaxRdWrSize(w->buffer) / kAmrMaxFrameBytes);
    while (taken < frames) {
        // Whole frames this call completes, coded into one lock.
        const int64_t complete = (w->filled + frames - taken) / kAmrFrame;
        if (complete == 0) {
            for (; taken < frames; ++taken) {
                const double v = double(in[taken]) * 32768.0;
                w->frame[w->filled++] = v != v ? int16_t(0) : int16_t(std::clamp(v, -32768.0, 32767.0));
            }
            break;
        }
        const int64_t n = std::min(complete, perLock);
        auto* out = static_cast<uint8_t*>(SAFEBUFFER_LockBufferWrite(w->buffer, n * kAmrMaxFrameBytes));
        if (!out) break;
        int64_t bytes = 0;
        for (int64_t f = 0; f < n; ++f) {
            while (w->filled < kAmrFrame) {
                const double v = double(in[taken++]) * 32768.0;
                w->frame[w->filled++] = v != v ? int16_t(0) : int16_t(std::clamp(v, -32768.0, 32767.0));
            }
            bytes += GSM_AMR_Coder(w->coder, w->frame, out + bytes, w->mode);
            w->filled = 0;
        }
        SAFEBUFFER_ReleaseBufferWrite(w->buffer, bytes);
    }
    return taken;
}

int amrCloseWrite(void* h) {
    auto* w = static_cast<AmrWriter*>(h);
    if (!w) return 0;
    bool ok = true;
    if (w->filled > 0) {
        std::fill(w->frame + w->filled, w->frame + kAmrFrame, int16_t(0));
        uint8_t out[kAmrMaxFrameBytes];
        const int n = GSM_AMR_Coder(w->coder, w->frame, out, w->mode);
        _HFile* s = AUDIO_GetFileHandle(w->file);
        ok = s && ZKIO_Seek(s, 0, 2) && AUDIO_WriteDataEx(w->file, out, n, 0) == n;
    }
    delete w;
    return ok ? 1 : 0;
}

// ---- G.722 ----

struct G722Reader {
    _HFile* stream = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    _AUDIOCODER* decoder = nullptr;
    int frameBytes = 0, frameSamples = 0;
    int64_t fileSize = 0, consumed = 0;
    std::vector<float> pending;
    int64_t pendingAt = 0, pendingCount = 0;

    ~G722Reader() {
        if (decoder) AUDIODECOD_Destroy(decoder);
    }

    int64_t takePending(float* out, int64_t n) {
        n = std::min(n, pendingCount - pendingAt);
        if (n <= 0) return 0;
        std::copy_n(pending.data() + pendingAt, n, out);
        pendingAt += n;
        return n;
    }

    bool decode(const uint8_t* in, float* out) {
        int bytes = frameBytes, samples = frameSamples;
        return AUDIODECOD_Decode(decoder, in, &bytes, out, &samples, 0, false) && samples == frameSamples;
    }

    int64_t read(float* out, int64_t frames) {
        int64_t done = takePending(out, frames);
        const int64_t maxFrames = std::max<int64_t>(1, SAFEBUFFER_MaxRdWrSize(buffer) / frameBytes);
        while (done < frames) {
            const int64_t wantFrames = std::min(maxFrames, (frames - done + frameSamples - 1) / frameSamples);
            int64_t available = 0;
            const auto* data = static_cast<const uint8_t*>(
                SAFEBUFFER_LockBufferRead(buffer, wantFrames * frameBytes, &available));
            if (!data) break;
            const int64_t whole = std::min(wantFrames, available / frameBytes);
            int64_t used = 0;
            bool failed = false;
            for (int64_t f = 0; f < whole && done < frames; ++f, used += frameBytes) {
                if (frames - done >= frameSamples) {
                    if (!decode(data + used, out + done)) failed = true;
                    done += frameSamples;
                } else {
                    if (!decode(data + used, pending.data())) failed = true;
                    pendingAt = 0, pendingCount = frameSamples;
                    done += takePending(out + done, frames - done);
                }
            }
            // A remainder shorter than a frame at the end is dropped.
            if (whole == 0) used = available;
            SAFEBUFFER_ReleaseBufferRead(buffer, used);
            consumed += used;
            if (failed) {
                report("G722 DECODER ERROR");
                break;
            }
            if (whole == 0) break;
        }
        return done;
    }
};

void* g722OpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*,
                   int* error) {
    OpenAttempt<G722Reader> attempt(error);
    G722Reader* r = attempt.get();
    if (!r) return nullptr;
    if (!format) return attempt.fail("NO FORMAT GIVEN", 0);
    r->stream = AUDIO_GetFileHandle(file);
    if (!r->stream) return attempt.fail("INVALID FILE HANDLE", 0);
    r->buffer = AUDIO_GetIOBuffer(file);
    if (!r->buffer) return attempt.fail("INVALID BUFFER HANDLE", 0);
    r->fileSize = ZKIO_FileSize(r->stream);
    if (r->fileSize <= 0) return attempt.fail("EMPTY FILE", 0);
    _audio_format f = *format;
    r->decoder = AUDIODECOD_Create(nullptr, "G722");
    if (!r->decoder || !AUDIODECOD_GetAudioFormat(r->decoder, &f)) return attempt.fail("INTERNAL ERROR", 0);
    r->frameBytes = AUDIOCODEC_GetMaxStreamBytes(r->decoder);
    r->frameSamples = AUDIOCODEC_GetMaxSamplesPerFrame(r->decoder);
    if (r->frameBytes <= 0 || r->frameSamples <= 0 || !ZKIO_Seek(r->stream, 0, 0))
        return attempt.fail("INTERNAL ERROR", 0);
    r->pending.assign(size_t(r->frameSamples), 0.0f);
    speechFormat(format, 16000, 1, 2, f.coderTag);
    return attempt.release();
}

int g722CloseRead(void* h) {
    delete static_cast<G722Reader*>(h);
    return h ? 1 : 0;
}
int64_t g722Read(void* h, float* out, int64_t frames) {
    auto* r = static_cast<G722Reader*>(h);
    return r && out && frames > 0 ? r->read(out, frames) : 0;
}
double g722ReadProgress(void* h) {
    auto* r = static_cast<G722Reader*>(h);
    return r && r->fileSize > 0 ? double(r->consumed) * 100.0 / double(r->fileSize) : 0.0;
}
int g722Rewind(void* h) {
    auto* r = static_cast<G722Reader*>(h);
    if (!r) return 0;
    r->consumed = 0;
    r->pendingAt = r->pendingCount = 0;
    return ZKIO_Seek(r->stream, 0, 0) ? 1 : 0;
}

struct G722Writer {
    _AUDIOFILE* file = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    _AUDIOCODER* coder = nullptr;
    int frameBytes = 0, frameSamples = 0;
    std::vector<float> frame;
    int filled = 0;

    ~G722Writer() {
        if (coder) AUDIOCODER_Destroy(coder);
    }

    bool encode(uint8_t* out, int* bytes) {
        int samples = frameSamples;
        *bytes = frameBytes;
        return AUDIOCODER_Encode(coder, frame.data(), &samples, out, bytes, nullptr) != 0;
    }
};

void* g722OpenWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file,
                    _audio_format* format, const char*, int* error) {
    OpenAttempt<G722Writer> attempt(error);
    G722Writer* w = attempt.get();
    if (!w) return nullptr;
    if (!format || format->sampleRate != 16000 || format->numChannels != 1)
        return attempt.fail(nullptr, AUDIOFILE_ERROR_CHANNELS);
    if (!file) return attempt.fail("INVALID AUDIO FILE HANDLE", 0);
    w->buffer = AUDIO_GetIOBuffer(file);
    if (!w->buffer) return attempt.fail("INVALID BUFFER HANDLE", 0);
    w->file = file;
    _audio_format f = *format;
    w->coder = AUDIOCODER_Create(&f, "G722");
    if (!w->coder) return attempt.fail("INTERNAL ERROR", 0);
    w->frameBytes = AUDIOCODEC_GetMaxStreamBytes(w->coder);
    w->frameSamples = AUDIOCODEC_GetMaxSamplesPerFrame(w->coder);
    if (w->frameBytes <= 0 || w->frameSamples <= 0) return attempt.fail("INTERNAL ERROR", 0);
    w->frame.assign(size_t(w->frameSamples), 0.0f);
    speechFormat(format, 16000, 1, 2, AUDIOCODER_GetFormatId(w->coder));
    return attempt.release();
}

int64_t g722Write(void* h, const float* in, int64_t frames) {
    auto* w = static_cast<G722Writer*>(h);
    if (!w || !w->buffer) return -1;
    if (!in || frames <= 0) return 0;
    int64_t taken = 0;
    while (taken < frames) {
        const int64_t n = std::min<int64_t>(w->frameSamples - w->filled, frames - taken);
        if (w->filled + n < w->frameSamples) {
            std::copy_n(in + taken, n, w->frame.data() + w->filled);
            w->filled += int(n), taken += n;
            break;
        }
        auto* out = static_cast<uint8_t*>(SAFEBUFFER_LockBufferWrite(w->buffer, w->frameBytes));
        if (!out) break;
        std::copy_n(in + taken, n, w->frame.data() + w->filled);
        int bytes = 0;
        const bool ok = w->encode(out, &bytes);
        SAFEBUFFER_ReleaseBufferWrite(w->buffer, ok ? bytes : 0);
        if (!ok) {
            report("G722 ENCODER ERROR");
            break;
        }
        w->filled = 0, taken += n;
    }
    return taken;
}

int g722CloseWrite(void* h) {
    auto* w = static_cast<G722Writer*>(h);
    if (!w) return 0;
    bool ok = true;
    if (w->filled > 0) {
        std::fill(w->frame.begin() + w->filled, w->frame.end(), 0.0f);
        std::vector<uint8_t> out(size_t(w->frameBytes));
        int bytes = 0;
        _HFile* s = AUDIO_GetFileHandle(w->file);
        ok = w->encode(out.data(), &bytes) && s && ZKIO_Seek(s, 0, 2) &&
             AUDIO_WriteDataEx(w->file, out.data(), bytes, 0) == bytes;
    }
    delete w;
    return ok ? 1 : 0;
}

// ---- Creative ADPCM ----

struct CtReader {
    _HFile* stream = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    _AUDIOCTADPCMSTATE state{};
    int channels = 1;
    int64_t total = 0; // frames
    int64_t delivered = 0;
    int64_t dataStart = 0;
    float pending = 0.0f; // the second sample of a byte whose first ended a read (mono)
    bool hasPending = false;

    int64_t read(float* out, int64_t frames) {
        const int64_t want = std::min(frames, total - delivered) * channels;
        if (want <= 0) return 0;
        int64_t done = 0;
        if (hasPending) out[done++] = pending, hasPending = false;
        const int64_t maxBytes = std::max<int64_t>(1, SAFEBUFFER_MaxRdWrSize(buffer));
        while (done < want) {
            const int64_t bytes = std::max<int64_t>(1, std::min(maxBytes, (want - done) / 2));
            int64_t available = 0;
            const auto* data =
                static_cast<const uint8_t*>(SAFEBUFFER_LockBufferRead(buffer, bytes, &available));
            if (!data) break;
            const int64_t n = std::min(bytes, available);
            if (n <= 0) {
                SAFEBUFFER_ReleaseBufferRead(buffer, 0);
                break;
            }
            if (want - done >= 2 * n) {
                done += AUDIOCTADPCM_decode_block(&state, out + done, data, n);
            } else {
                float two[2];
                AUDIOCTADPCM_decode_block(&state, two, data, 1);
                out[done++] = two[0];
                pending = two[1], hasPending = true;
            }
            SAFEBUFFER_ReleaseBufferRead(buffer, n);
        }
        delivered += done / channels;
        return done / channels;
    }
};

CtReader* ctBegin(OpenAttempt<CtReader>& attempt, _AUDIOFILE* file) {
    CtReader* r = attempt.get();
    if (!r) return nullptr;
    r->stream = AUDIO_GetFileHandle(file);
    if (!r->stream) return static_cast<CtReader*>(attempt.fail("INVALID FILE HANDLE", 2));
    r->buffer = AUDIO_GetIOBuffer(file);
    if (!r->buffer) return static_cast<CtReader*>(attempt.fail("INVALID BUFFER HANDLE", 16));
    return r;
}

void* ctRawOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char* params,
                    int* error) {
    OpenAttempt<CtReader> attempt(error);
    if (!format) return attempt.fail("NO FORMAT GIVEN", 1024);
    CtReader* r = ctBegin(attempt, file);
    if (!r) return nullptr;
    _audio_format parsed{};
    AUDIO_GetFormatFromString(&parsed, params ? params : "", format);
    // The coder keeps the state of at most two channels.
    if (parsed.numChannels < 1 || parsed.numChannels > 2) return attempt.fail("INVALID NUM CHANNELS", 4);
    if (parsed.sampleRate < AUDIO_MIN_SAMPLE_RATE || parsed.sampleRate > AUDIO_MAX_SAMPLE_RATE)
        return attempt.fail("INVALID SAMPLE RATE", 4);
    r->channels = parsed.numChannels;
    const int64_t size = ZKIO_FileSize(r->stream);
    if (size <= 0 || !ZKIO_Seek(r->stream, 0, 0)) return attempt.fail("File is Empty", 64);
    r->total = size * 2 / r->channels;
    AUDIOCTADPCM_codec_init(&r->state, r->channels);
    speechFormat(format, parsed.sampleRate, r->channels, 2, 20);
    return attempt.release();
}

uint16_t ctRd16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t ctRd32(const uint8_t* p) {
    return uint32_t(ctRd16(p)) | uint32_t(ctRd16(p + 2)) << 16;
}

// The next chunk header; an odd position skips a zero pad byte first.
bool ctChunk(_HFile* s, uint32_t* id, uint32_t* size) {
    if (ZKIO_FilePosition(s) & 1) {
        uint8_t pad = 0;
        if (ZKIO_ReadData(s, &pad, 1) != 1) return false;
        if (pad != 0 && !ZKIO_Seek(s, -1, 1)) return false;
    }
    uint8_t h[8];
    if (ZKIO_ReadData(s, h, 8) != 8) return false;
    *id = ctRd32(h), *size = ctRd32(h + 4);
    return true;
}

bool ctSkip(_HFile* s, uint32_t size, int64_t fileSize) {
    const int64_t to = ZKIO_FilePosition(s) + int64_t(size);
    return to <= fileSize && ZKIO_Seek(s, to, 0);
}

constexpr int kCtWaveTag = 0x200;

bool ctWaveProbe(_HFile* s) {
    uint8_t top[12];
    if (!s || ZKIO_ReadData(s, top, 12) != 12 || ctRd32(top) != AUDIOWAV_FOURCC('R', 'I', 'F', 'F') ||
        ctRd32(top + 8) != AUDIOWAV_FOURCC('W', 'A', 'V', 'E'))
        return false;
    uint32_t id = 0, size = 0;
    while (ctChunk(s, &id, &size)) {
        if (id == AUDIOWAV_FOURCC('f', 'm', 't', ' ')) {
            uint8_t t[2];
            return size >= 2 && ZKIO_ReadData(s, t, 2) == 2 && ctRd16(t) == kCtWaveTag;
        }
        if (!ZKIO_Seek(s, size, 1)) return false;
    }
    return false;
}

void* ctWaveOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*,
                     int* error) {
    OpenAttempt<CtReader> attempt(error);
    if (!format) return attempt.fail("NO FORMAT GIVEN", 1024);
    CtReader* r = ctBegin(attempt, file);
    if (!r) return nullptr;
    _HFile* s = r->stream;
    auto fail = [&](const char* text, int code = 4) { return attempt.fail(text, code); };
    const int64_t fileSize = ZKIO_FileSize(s);
    uint8_t top[12];
    if (!ZKIO_Seek(s, 0, 0) || ZKIO_ReadData(s, top, 8) != 8 ||
        ctRd32(top) != AUDIOWAV_FOURCC('R', 'I', 'F', 'F'))
        return fail("RIFF TAG NOT FOUND");
    const uint32_t riffSize = ctRd32(top + 4);
    if (ZKIO_ReadData(s, top + 8, 4) != 4 || ctRd32(top + 8) != AUDIOWAV_FOURCC('W', 'A', 'V', 'E'))
        return fail("WAVE TAG NOT FOUND");
    uint32_t id = 0, size = 0;
    for (;;) {
        if (!ctChunk(s, &id, &size)) return fail("fmt_ TAG NOT FOUND");
        if (id == AUDIOWAV_FOURCC('f', 'm', 't', ' ')) break;
        if (!ctSkip(s, size, fileSize)) return fail("fmt_ TAG NOT FOUND");
    }
    if (size > 20) ZKDEBUG_Warning(-1, "CTADPCMWAVEFORMAT FORMAT SIZE IS BIGGER THAN EXPECTED");
    if (size < 16) return fail("HEADER TOO SMALL");
    uint8_t rec[20] = {};
    const uint32_t keep = std::min<uint32_t>(size, 20);
    if (ZKIO_ReadData(s, rec, keep) != keep || !ctSkip(s, size - keep, fileSize))
        return fail("HEADER TOO SMALL");
    if (ctRd16(rec) != kCtWaveTag) return fail("INVALID FORMAT TAG FOR CREATIVE ADPCM WAVE");
    r->channels = ctRd16(rec + 2);
    const int64_t rate = ctRd32(rec + 4);
    if (r->channels < 1 || r->channels > 2) return fail("INVALID NUM CHANNELS");
    if (rate < AUDIO_MIN_SAMPLE_RATE || rate > AUDIO_MAX_SAMPLE_RATE) return fail("INVALID SAMPLE RATE");
    bool hasFact = false;
    uint32_t fact = 0;
    for (;;) {
        if (!ctChunk(s, &id, &size)) return fail("data TAG NOT FOUND");
        if (id == AUDIOWAV_FOURCC('d', 'a', 't', 'a')) break;
        if (id == AUDIOWAV_FOURCC('f', 'a', 'c', 't') && size == 4) {
            uint8_t v[4];
            if (ZKIO_ReadData(s, v, 4) != 4) return fail("data TAG NOT FOUND");
            hasFact = true, fact = ctRd32(v);
            continue;
        }
        if (!ctSkip(s, size, fileSize)) return fail("data TAG NOT FOUND");
    }
    r->dataStart = ZKIO_FilePosition(s);
    int64_t dataSize = size;
    if (riffSize == 0) dataSize = AUDIOWAV_CheckAndFixDataChunkSize(s, size);
    dataSize = std::clamp<int64_t>(dataSize, 0, std::max<int64_t>(0, fileSize - r->dataStart));
    if (dataSize == 0) return fail("File is Empty", 64);
    if (!ZKIO_Seek(s, r->dataStart, 0)) return fail("data TAG NOT FOUND");
    const int64_t dataFrames = dataSize * 2 / r->channels;
    r->total = hasFact && dataFrames >= int64_t(fact) && dataFrames - int64_t(fact) <= 8 ? int64_t(fact)
                                                                                         : dataFrames;
    AUDIOCTADPCM_codec_init(&r->state, r->channels);
    speechFormat(format, int(rate), r->channels, 3, 20);
    return attempt.release();
}

int ctCloseRead(void* h) {
    delete static_cast<CtReader*>(h);
    return h ? 1 : 0;
}
int ctSeekRead(void*, int64_t) {
    return 0;
}
int64_t ctRead(void* h, float* out, int64_t frames) {
    auto* r = static_cast<CtReader*>(h);
    return r && out && frames > 0 ? r->read(out, frames) : 0;
}
int ctRewind(void* h) {
    auto* r = static_cast<CtReader*>(h);
    if (!r) return 0;
    r->delivered = 0, r->hasPending = false;
    AUDIOCTADPCM_codec_init(&r->state, r->channels);
    return ZKIO_Seek(r->stream, r->dataStart, 0) ? 1 : 0;
}
int64_t ctNumSamples(void* h) {
    auto* r = static_cast<CtReader*>(h);
    return r ? r->total : 0;
}

#define SPEECH_TAG(name, container, coder, description, caps, flags)                                         \
    _sAUDIOFormatTag {                                                                                       \
        name, container, coder, description, caps, flags, nullptr, nullptr, nullptr, nullptr                 \
    }
const _sAUDIOFormatTag kAmrTags[] = {
    SPEECH_TAG("AMR", 36, 34, "Decoder output is 16 bits signed", 0x01240000, 1),
    SPEECH_TAG("AMR", 36, 34, "16 bits signed", 0x01240000, 2),
    SPEECH_TAG("GSMAMR", 36, 34, "-", 0x01240000, 3),
};
const _sAUDIOFormatTag kG722Tags[] = {
    SPEECH_TAG("G722", 2, 28, "64 kbps", 0x3F208000, 3),
};
const _sAUDIOFormatTag kRawCtTags[] = {
    SPEECH_TAG("CTADPCM", 2, 20, "Decoder output is 16 bits signed", 0x01FFFF80, 1),
    SPEECH_TAG("CTADPCM", 2, 20, "16 bits signed", 0x01FFFF80, 2),
};
const _sAUDIOFormatTag kWaveCtTags[] = {
    SPEECH_TAG("WAVCTADPCM", 3, 20, "Creative Labs ADPCM", 0x01FFFF80, 1),
};
#undef SPEECH_TAG

} // namespace zavo::formats::speech

#define SPEECH_FILTER(var, name, description, dialog, label, exts, mimes, tags, block, caps, flags, probe,   \
                      openRead, closeRead, seekRead, read, progress, rewind, numSamples, openWrite,          \
                      closeWrite, write)                                                                     \
    const _sAUDIOFormatFilter var = {name,       description, dialog,                                        \
                                     label,      exts,        mimes,                                         \
                                     nullptr,    tags,        int32_t(std::size(tags)),                      \
                                     0x00010000, block,       caps,                                          \
                                     flags,      nullptr,     nullptr,                                       \
                                     probe,      openRead,    closeRead,                                     \
                                     seekRead,   read,        progress,                                      \
                                     rewind,     numSamples,  nullptr,                                       \
                                     nullptr,    openWrite,   nullptr,                                       \
                                     closeWrite, nullptr,     write,                                         \
                                     nullptr};

extern "C" {

SPEECH_FILTER(
    GSMAMRFormatFilter, "AMR (GSM-AMR)",
    "Filtro para leitura e escrita de arquivos amr (gsm-amr). Este formato suporta apenas arquivos com taxa "
    "de amostragem de 8kHz, resolu\xC3\xA7\xC3\xA3o de 16bits e Mono.",
    "AMR File (*.amr)|*.amr", "AMR (GSM-AMR) File (*.amr)", "|amr|", nullptr, zavo::formats::speech::kAmrTags,
    8192, 0x01240011, 0x13, zavo::formats::speech::amrProbe, zavo::formats::speech::amrOpenRead,
    zavo::formats::speech::amrCloseRead, zavo::formats::speech::amrSeekRead, zavo::formats::speech::amrRead,
    zavo::formats::speech::amrReadProgress, zavo::formats::speech::amrRewind,
    zavo::formats::speech::unknownLength, zavo::formats::speech::amrOpenWrite,
    zavo::formats::speech::amrCloseWrite, zavo::formats::speech::amrWrite)
SPEECH_FILTER(
    RawG722FormatFilter, "ITU-T G.722",
    "Filtro para leitura e escrita de arquivos padrao ITU-T G.722. Este formato suporta apenas arquivos com "
    "taxa de amostragem de 16kHz, resolu\xC3\xA7\xC3\xA3o de 16bits e Mono.",
    "G.722 File (*.g722)|*.g722", "G.722 File (*.g722)", "|g722|", nullptr, zavo::formats::speech::kG722Tags,
    8192, 0x3F208021, 0x3, nullptr, zavo::formats::speech::g722OpenRead, zavo::formats::speech::g722CloseRead,
    nullptr, zavo::formats::speech::g722Read, zavo::formats::speech::g722ReadProgress,
    zavo::formats::speech::g722Rewind, zavo::formats::speech::unknownLength,
    zavo::formats::speech::g722OpenWrite, zavo::formats::speech::g722CloseWrite,
    zavo::formats::speech::g722Write)
SPEECH_FILTER(RawCTADPCMFormatFilter, "Creative Labs ADPCM",
              "Filtro para leitura de arquivos RAW no formato Creative Labs ADPCM.",
              "Creative ADPCM (*.ctadpcm)|*.ctadpcm", "Creative ADPCM (*.ctadpcm)", "|ctadpcm|", nullptr,
              zavo::formats::speech::kRawCtTags, 4040, 0x01FFFFA1, 0x1, nullptr,
              zavo::formats::speech::ctRawOpenRead, zavo::formats::speech::ctCloseRead,
              zavo::formats::speech::ctSeekRead, zavo::formats::speech::ctRead, nullptr,
              zavo::formats::speech::ctRewind, zavo::formats::speech::ctNumSamples, nullptr, nullptr, nullptr)
SPEECH_FILTER(WaveCTADPCMFormatFilter, "Wav Creative Labs ADPCM",
              "Filtro para leitura de arquivos WAVE no formato ADPCM da Creative Labs.",
              "Creative ADPCM (*.wav)|*.wav", "Creative ADPCM File (*.wav)", "|wav|",
              "|audio/wav|audio/wave|audio/x-wave|audio/x-wav|", zavo::formats::speech::kWaveCtTags, 2,
              0x01FFFF91, 0x11, zavo::formats::speech::ctWaveProbe, zavo::formats::speech::ctWaveOpenRead,
              zavo::formats::speech::ctCloseRead, zavo::formats::speech::ctSeekRead,
              zavo::formats::speech::ctRead, nullptr, zavo::formats::speech::ctRewind,
              zavo::formats::speech::ctNumSamples, nullptr, nullptr, nullptr)

} // extern "C"

#undef SPEECH_FILTER
