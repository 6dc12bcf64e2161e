// FLAC files, native and inside Ogg, through libFLAC's stream decoder and encoder. Integer
// samples become floats on reading and are dithered back to integers on writing.
#include "formats/filter_open.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_dither.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_ogg.h"

#include <FLAC/format.h>
#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zavo::formats::OpenAttempt;

constexpr int kBufferFrames = 65535;
constexpr int kStagingFrames = 4096;
constexpr int kMaxDecoderErrors = 32;
constexpr uint16_t kNativeContainer = 19;
constexpr uint16_t kOggContainer = 16;
constexpr uint16_t kFlacCoder = 97;

bool flacHasKey(const char* params, const char* key) {
    return params && *params && ZKSTRING_HasParam(params, key);
}

double flacNumber(const char* params, const char* key, double def) {
    return flacHasKey(params, key) ? ZKSTRING_GetDoubleValueFromString(params, key, def) : def;
}

std::string flacText(const char* params, const char* key, const char* def) {
    if (!flacHasKey(params, key)) return def;
    char buffer[128] = {0};
    ZKSTRING_GetStringValueFromString(params, key, def, buffer, sizeof buffer);
    return buffer;
}

// ---- Probes ----

bool readExact(_HFile* s, void* to, int64_t n) {
    return ZKIO_ReadData(s, to, n) == n;
}

bool probeFlac(_HFile* stream) {
    if (!stream) return false;
    uint8_t b[10];
    if (!readExact(stream, b, 4)) return false;
    if (std::memcmp(b, "ID3", 3) == 0) {
        if (!readExact(stream, b + 4, 6)) return false;
        // b[3..4] are the version bytes; the size is 28-bit syncsafe.
        uint32_t size = 0;
        for (int i = 6; i < 10; ++i) {
            if (b[i] & 0x80) return false;
            size = size << 7 | b[i];
        }
        if (!ZKIO_Seek(stream, int64_t(size), SEEK_CUR) || !readExact(stream, b, 4)) return false;
    }
    if (std::memcmp(b, "fLaC", 4) != 0) return false;
    const int64_t end = ZKIO_FileSize(stream);
    for (;;) {
        uint8_t h[4];
        if (!readExact(stream, h, 4)) return false;
        const bool last = h[0] & 0x80;
        const int type = h[0] & 0x7f;
        const uint32_t length = uint32_t(h[1]) << 16 | uint32_t(h[2]) << 8 | h[3];
        if (type == 0) return length == 34;
        if (last) return false;
        const int64_t at = ZKIO_FilePosition(stream);
        if (at < 0 || (end > 0 && at + int64_t(length) > end)) return false;
        if (!ZKIO_Seek(stream, int64_t(length), SEEK_CUR)) return false;
    }
}

bool probeOggFlac(_HFile* stream) {
    if (!stream) return false;
    _OGGFILE* ogg = OGGFILE_OpenFromHandle(stream, 0);
    if (!ogg) return false;
    const uint8_t* p = nullptr;
    const int32_t n = OGGFILE_ReadNextPacket(ogg, &p);
    bool ok = false;
    if (n >= 4 && p) {
        auto isFlac = [&](int at) {
            if (n < at + 4) return false;
            for (int i = 0; i < 4; ++i)
                if (std::tolower(p[at + i]) != "flac"[i]) return false;
            return true;
        };
        ok = isFlac(0) || isFlac(1);
    }
    OGGFILE_Close(ogg);
    return ok;
}

// ---- Reading ----

struct FlacReader {
    _HFile* stream = nullptr;
    bool seekable = false;
    bool ogg = false;
    FLAC__StreamDecoder* decoder = nullptr;
    _audio_format format{};
    float scale = 1.0f;
    int64_t total = 0;
    unsigned rate = 0;
    unsigned channels = 0;
    unsigned bits = 0;
    bool gotInfo = false;
    bool badInfo = false;
    std::vector<float> buffer;
    int fill = 0;
    int position = 0;
    int errors = 0;
    int64_t delivered = 0;
    ~FlacReader() {
        if (decoder) {
            FLAC__stream_decoder_finish(decoder);
            FLAC__stream_decoder_delete(decoder);
        }
    }
};

FLAC__StreamDecoderReadStatus decRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data) {
    auto* r = static_cast<FlacReader*>(data);
    if (*bytes == 0) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    const int64_t n = ZKIO_ReadData(r->stream, buffer, int64_t(*bytes));
    if (n < 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    *bytes = size_t(n);
    return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus decSeek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data) {
    auto* r = static_cast<FlacReader*>(data);
    if (!r->seekable) return FLAC__STREAM_DECODER_SEEK_STATUS_UNSUPPORTED;
    return ZKIO_Seek(r->stream, int64_t(offset), SEEK_SET) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                           : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus decTell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data) {
    auto* r = static_cast<FlacReader*>(data);
    const int64_t at = ZKIO_FilePosition(r->stream);
    if (at < 0) return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
    *offset = FLAC__uint64(at);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus decLength(const FLAC__StreamDecoder*, FLAC__uint64* length, void* data) {
    auto* r = static_cast<FlacReader*>(data);
    const int64_t size = ZKIO_FileSize(r->stream);
    if (size <= 0) return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
    *length = FLAC__uint64(size);
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool decEof(const FLAC__StreamDecoder*, void* data) {
    return ZKIO_IsEndOfFile(static_cast<FlacReader*>(data)->stream) ? true : false;
}

FLAC__StreamDecoderWriteStatus decWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                        const FLAC__int32* const samples[], void* data) {
    auto* r = static_cast<FlacReader*>(data);
    const unsigned ch = frame->header.channels;
    const unsigned n = frame->header.blocksize;
    if (!r->gotInfo || ch != r->channels || n > unsigned(kBufferFrames))
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    float* out = r->buffer.data();
    const float scale = r->scale;
    if (ch == 2) {
        const FLAC__int32* a = samples[0];
        const FLAC__int32* b = samples[1];
        for (unsigned i = 0; i < n; ++i) {
            out[2 * i] = float(a[i]) * scale;
            out[2 * i + 1] = float(b[i]) * scale;
        }
    } else {
        for (unsigned c = 0; c < ch; ++c) {
            const FLAC__int32* from = samples[c];
            for (unsigned i = 0; i < n; ++i)
                out[i * ch + c] = float(from[i]) * scale;
        }
    }
    r->fill = int(n);
    r->position = 0;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void decMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* data) {
    auto* r = static_cast<FlacReader*>(data);
    if (block->type != FLAC__METADATA_TYPE_STREAMINFO || r->gotInfo) return;
    const FLAC__StreamMetadata_StreamInfo& si = block->data.stream_info;
    if (si.sample_rate == 0 || si.channels == 0 || si.bits_per_sample < 4 || si.bits_per_sample > 32) {
        r->badInfo = true;
        return;
    }
    r->rate = si.sample_rate;
    r->channels = si.channels;
    r->bits = si.bits_per_sample;
    r->total = int64_t(si.total_samples);
    r->gotInfo = true;
}

void decError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data) {
    auto* r = static_cast<FlacReader*>(data);
    ZKDEBUG_Error(-1, "FLAC Got error: %s", FLAC__StreamDecoderErrorStatusString[status]);
    ++r->errors;
}

void* openFlacRead(const _sAUDIOFormatFilter* filter, _AUDIOFILE* file, _audio_format* format, const char*,
                   int* error) {
    OpenAttempt<FlacReader> attempt(error);
    FlacReader* r = attempt.get();
    if (!r) return nullptr;
    r->ogg = filter && filter->tags && filter->tags[0].containerTag == kOggContainer;
    r->stream = file ? AUDIO_GetFileHandle(file) : nullptr;
    if (!r->stream || !ZKIO_Seek(r->stream, 0, SEEK_SET)) return attempt.fail("openFlacRead: no stream", 16);
    r->seekable = ZKIO_IsSeekable(r->stream);
    r->decoder = FLAC__stream_decoder_new();
    if (!r->decoder) return attempt.fail("openFlacRead: no decoder", AUDIOFILE_ERROR_MEMORY);
    FLAC__stream_decoder_set_metadata_ignore_all(r->decoder);
    FLAC__stream_decoder_set_metadata_respond(r->decoder, FLAC__METADATA_TYPE_STREAMINFO);
    const FLAC__StreamDecoderInitStatus init =
        r->ogg ? FLAC__stream_decoder_init_ogg_stream(r->decoder, decRead, decSeek, decTell, decLength, decEof,
                                                      decWrite, decMetadata, decError, r)
               : FLAC__stream_decoder_init_stream(r->decoder, decRead, decSeek, decTell, decLength, decEof, decWrite,
                                                  decMetadata, decError, r);
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK) return attempt.fail("openFlacRead: decoder refused", 4);
    while (!r->gotInfo && !r->badInfo) {
        if (!FLAC__stream_decoder_process_single(r->decoder)) break;
        const FLAC__StreamDecoderState st = FLAC__stream_decoder_get_state(r->decoder);
        if (st == FLAC__STREAM_DECODER_END_OF_STREAM || st == FLAC__STREAM_DECODER_ABORTED) break;
        if (r->errors >= kMaxDecoderErrors) break;
    }
    if (!r->gotInfo) return attempt.fail("openFlacRead: no usable stream information", 4);
    if (r->channels > AUDIO_MAX_CHANNELS) return attempt.fail("openFlacRead: too many channels", 128);
    r->scale = 1.0f / float(int64_t(1) << (r->bits - 1));
    r->buffer.assign(size_t(kBufferFrames) * r->channels, 0.0f);
    _audio_format f{};
    AUDIO_FormatEx(&f, int(r->rate), int(r->channels), int(r->bits));
    f.containerTag = r->ogg ? kOggContainer : kNativeContainer;
    f.coderTag = kFlacCoder;
    f.mimeType = format ? format->mimeType : nullptr;
    f.formatParams = nullptr;
    r->format = f;
    if (format) *format = f;
    return attempt.release();
}

int closeFlacRead(void* handle) {
    delete static_cast<FlacReader*>(handle);
    return 1;
}

int seekFlacRead(void* handle, int64_t frame) {
    auto* r = static_cast<FlacReader*>(handle);
    if (!r || frame < 0 || frame >= r->total) return 0;
    r->fill = r->position = 0;
    if (FLAC__stream_decoder_seek_absolute(r->decoder, FLAC__uint64(frame))) {
        r->delivered = frame;
        return 1;
    }
    // A failed seek leaves the decoder in an error state until flushed.
    r->fill = r->position = 0;
    FLAC__stream_decoder_flush(r->decoder);
    return 0;
}

int64_t readFlac(void* handle, float* out, int64_t frames) {
    auto* r = static_cast<FlacReader*>(handle);
    if (!r || !out || frames <= 0) return 0;
    int64_t done = 0;
    const unsigned ch = r->channels;
    while (done < frames) {
        const int have = r->fill - r->position;
        if (have > 0) {
            const int take = int(std::min<int64_t>(have, frames - done));
            std::memcpy(out + done * ch, r->buffer.data() + size_t(r->position) * ch, sizeof(float) * take * ch);
            r->position += take;
            done += take;
            continue;
        }
        if (r->errors >= kMaxDecoderErrors) return 0;
        if (FLAC__stream_decoder_get_state(r->decoder) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
        r->fill = r->position = 0;
        if (!FLAC__stream_decoder_process_single(r->decoder)) break;
        if (r->fill == 0 && FLAC__stream_decoder_get_state(r->decoder) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
    }
    r->delivered += done;
    return done;
}

int rewindFlac(void* handle) {
    auto* r = static_cast<FlacReader*>(handle);
    if (!r) return 0;
    r->fill = r->position = 0;
    r->errors = 0;
    r->delivered = 0;
    if (!ZKIO_Seek(r->stream, 0, SEEK_SET)) return 0;
    // Decoding restarts from the stream's first byte.
    return FLAC__stream_decoder_reset(r->decoder) ? 1 : 0;
}

int64_t lengthFlac(void* handle) {
    auto* r = static_cast<FlacReader*>(handle);
    return r ? r->total : -1;
}

// ---- Writing ----

struct FlacWriter {
    _AUDIOFILE* file = nullptr;
    _HFile* stream = nullptr;
    bool seekable = false;
    FLAC__StreamEncoder* encoder = nullptr;
    _audio_format format{};
    _AUDIODITHER* dither = nullptr;
    std::vector<FLAC__int32> buffer;
    std::vector<uint8_t> packed;
    int bytesPerSample = 2;
    FLAC__StreamMetadata* padding = nullptr;
    ~FlacWriter() {
        if (encoder) FLAC__stream_encoder_delete(encoder);
        if (dither) AUDIODITHER_Destroy(dither);
        if (padding) FLAC__metadata_object_delete(padding);
    }
};

FLAC__StreamEncoderWriteStatus encWrite(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                        uint32_t, uint32_t, void* data) {
    auto* w = static_cast<FlacWriter*>(data);
    return AUDIO_WriteDataEx(w->file, buffer, int64_t(bytes), 0) == int64_t(bytes)
               ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
               : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

FLAC__StreamEncoderSeekStatus encSeek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* data) {
    auto* w = static_cast<FlacWriter*>(data);
    if (!w->seekable) return FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED;
    return ZKIO_Seek(w->stream, int64_t(offset), SEEK_SET) ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                                                           : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
}

FLAC__StreamEncoderTellStatus encTell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* data) {
    auto* w = static_cast<FlacWriter*>(data);
    const int64_t at = AUDIO_FilePosition(w->file);
    if (at < 0) return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
    *offset = FLAC__uint64(at);
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

FLAC__StreamEncoderReadStatus encRead(const FLAC__StreamEncoder*, FLAC__byte buffer[], size_t* bytes, void* data) {
    auto* w = static_cast<FlacWriter*>(data);
    const size_t want = *bytes;
    const int64_t n = ZKIO_ReadData(w->stream, buffer, int64_t(want));
    if (n < 0) {
        *bytes = 0;
        return FLAC__STREAM_ENCODER_READ_STATUS_ABORT;
    }
    *bytes = size_t(n);
    return size_t(n) == want ? FLAC__STREAM_ENCODER_READ_STATUS_CONTINUE
                             : FLAC__STREAM_ENCODER_READ_STATUS_END_OF_STREAM;
}

int targetBits(const _sAUDIOFormatTag* tag, int requested, int formatBits) {
    if (tag && std::strcmp(tag->name, "FLAC16") == 0) return 16;
    if (tag && std::strcmp(tag->name, "FLAC24") == 0) return 24;
    const int b = requested > 0 ? requested : formatBits;
    if (b > 20) return 24;
    if (b > 16) return 20;
    if (b > 12) return 16;
    if (b > 8) return 12;
    return 8;
}

void* openFlacWrite(const _sAUDIOFormatFilter* filter, const _sAUDIOFormatTag* tag, _AUDIOFILE* file,
                    _audio_format* format, const char* params, int* error) {
    OpenAttempt<FlacWriter> attempt(error);
    FlacWriter* w = attempt.get();
    if (!w) return nullptr;
    if (!file || !format) return attempt.fail("openFlacWrite: no file or format", 16);
    const bool ogg = filter && filter->tags && filter->tags[0].containerTag == kOggContainer;
    const int channels = format->numChannels;
    if (channels < 1 || channels > 8 || format->sampleRate <= 0)
        return attempt.fail("openFlacWrite: FLAC holds 1 to 8 channels at a positive rate", 128);
    double level = flacNumber(params, "compression_level", 5);
    level = flacNumber(params, "complevel", level);
    const double pad = flacNumber(params, "metadata_size", 0) + flacNumber(params, "padding_length", 0);
    const int bpsWanted = int(flacNumber(params, "flac_bps", -1));
    const int threads = int(flacNumber(params, "num_threads", 1));
    const std::string ditherName = flacText(params, "dither", "default");
    const double estimate = flacNumber(params, "numsamples", 0);

    w->file = file;
    w->stream = AUDIO_GetFileHandle(file);
    w->seekable = w->stream && ZKIO_IsSeekable(w->stream);
    w->encoder = FLAC__stream_encoder_new();
    if (!w->encoder) return attempt.fail("openFlacWrite: no encoder", AUDIOFILE_ERROR_MEMORY);
    const int bits = targetBits(tag, bpsWanted, format->bitsPerSample);
    const unsigned lvl = unsigned(std::clamp(level, 0.0, 8.0));
    if (!FLAC__stream_encoder_set_verify(w->encoder, true) ||
        !FLAC__stream_encoder_set_compression_level(w->encoder, lvl) ||
        !FLAC__stream_encoder_set_channels(w->encoder, unsigned(channels)) ||
        !FLAC__stream_encoder_set_bits_per_sample(w->encoder, unsigned(bits)) ||
        !FLAC__stream_encoder_set_sample_rate(w->encoder, unsigned(format->sampleRate)))
        return attempt.fail("openFlacWrite: encoder settings refused", 128);
    if (threads > 1) {
        // This libFLAC encodes on one thread only.
        ZKDEBUG_Warning(-1, "openFlacWrite: %s",
                        "FLAC__STREAM_ENCODER_SET_NUM_THREADS_NOT_COMPILED_WITH_MULTITHREADING_ENABLED");
    }
    if (pad > 0) {
        w->padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
        if (w->padding) {
            w->padding->length = unsigned(std::min(pad, double((1u << FLAC__STREAM_METADATA_LENGTH_LEN) - 1)));
            FLAC__StreamMetadata* blocks[1] = {w->padding};
            if (!FLAC__stream_encoder_set_metadata(w->encoder, blocks, 1))
                ZKDEBUG_Warning(-1, "Error: Unable to insert padding metadata (%s)",
                                FLAC__stream_encoder_get_resolved_state_string(w->encoder));
        }
    }
    if (estimate > 0) FLAC__stream_encoder_set_total_samples_estimate(w->encoder, FLAC__uint64(estimate));
    const FLAC__StreamEncoderInitStatus init =
        ogg ? FLAC__stream_encoder_init_ogg_stream(w->encoder, encRead, encWrite, encSeek, encTell, nullptr, w)
            : FLAC__stream_encoder_init_stream(w->encoder, encWrite, encSeek, encTell, nullptr, w);
    if (init != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        ZKDEBUG_Error(-1, "openFlacWrite: %s", FLAC__StreamEncoderInitStatusString[init]);
        return attempt.fail(nullptr, 4);
    }
    w->dither = AUDIODITHER_Create(channels, bits, AUDIODITHER_KindFromString(ditherName.c_str()));
    if (!w->dither) return attempt.fail("openFlacWrite: no dither converter", AUDIOFILE_ERROR_MEMORY);
    w->buffer.assign(size_t(kStagingFrames) * channels, 0);
    w->bytesPerSample = AUDIODITHER_BytesPerSample(w->dither);
    w->packed.assign(size_t(kStagingFrames) * channels * size_t(w->bytesPerSample), 0);
    _audio_format f = *format;
    f.bitsPerSample = bits;
    f.containerTag = ogg ? kOggContainer : kNativeContainer;
    f.coderTag = kFlacCoder;
    f.formatParams = nullptr;
    w->format = f;
    *format = f;
    return attempt.release();
}

int64_t writeFlac(void* handle, const float* in, int64_t frames) {
    auto* w = static_cast<FlacWriter*>(handle);
    if (!w || !in || frames < 0) return -1;
    const int ch = w->format.numChannels;
    int64_t done = 0;
    while (done < frames) {
        const int n = int(std::min<int64_t>(kStagingFrames, frames - done));
        const float* from = in + done * ch;
        FLAC__int32* to = w->buffer.data();
        // The converter's buffer form runs its dither loop without a call per sample.
        const size_t count = size_t(n) * size_t(ch);
        if (AUDIODITHER_ConvertBuffer(w->dither, from, w->packed.data(), n) < 0) return -1;
        const uint8_t* b = w->packed.data();
        switch (w->bytesPerSample) {
        case 1:
            for (size_t i = 0; i < count; ++i)
                to[i] = int8_t(b[i]);
            break;
        case 2:
            for (size_t i = 0; i < count; ++i)
                to[i] = int16_t(uint16_t(b[2 * i] | b[2 * i + 1] << 8));
            break;
        default:
            for (size_t i = 0; i < count; ++i)
                to[i] = int32_t(uint32_t(b[3 * i] | b[3 * i + 1] << 8 | b[3 * i + 2] << 16) << 8) >> 8;
            break;
        }
        if (!FLAC__stream_encoder_process_interleaved(w->encoder, to, unsigned(n))) {
            ZKDEBUG_Error(-1, "writeFlac: %s", FLAC__stream_encoder_get_resolved_state_string(w->encoder));
            return -1;
        }
        done += n;
    }
    return done;
}

int closeFlacWrite(void* handle) {
    auto* w = static_cast<FlacWriter*>(handle);
    if (!w) return 0;
    const bool ok = FLAC__stream_encoder_finish(w->encoder);
    if (!ok) ZKDEBUG_Error(-1, "closeFlacWrite: %s", FLAC__stream_encoder_get_resolved_state_string(w->encoder));
    delete w;
    return ok ? 1 : 0;
}

int initializeFlac(void) {
    return 1;
}

const _sAUDIOFormatTag kFlacTags[] = {
    {"FLAC", kNativeContainer, kFlacCoder, "FLAC Decoder", 0x3fffff80, AUDIO_TAG_READ, nullptr, nullptr, nullptr,
     nullptr},
    {"FLAC", kNativeContainer, kFlacCoder, "FLAC Encoder", 0x7fffff80, AUDIO_TAG_WRITE, nullptr, nullptr, nullptr,
     nullptr},
    {"FLAC16", kNativeContainer, kFlacCoder, "-", 0x47ffff80, AUDIO_TAG_WRITE, nullptr, nullptr, nullptr, nullptr},
    {"FLAC24", kNativeContainer, kFlacCoder, "-", 0x78ffff80, AUDIO_TAG_WRITE, nullptr, nullptr, nullptr, nullptr},
};

const _sAUDIOFormatTag kOggFlacTags[] = {
    {"OGGFLAC", kOggContainer, kFlacCoder, "OGG FLAC Decoder", 0x7f3fff80, AUDIO_TAG_READ, nullptr, nullptr,
     nullptr, nullptr},
    {"OGGFLAC", kOggContainer, kFlacCoder, "OGG FLAC Encoder", 0x7f3fff80, AUDIO_TAG_WRITE, nullptr, nullptr,
     nullptr, nullptr},
};

} // namespace

extern "C" {

const _sAUDIOFormatFilter FLACFormatFilter = {"FLAC (Free Lossless Audio Codec)",
                                              "Filtro para leitura e escrita de arquivos no formato flac.",
                                              "FLAC File (*.flac)|*.flac",
                                              "FLAC File (*.flac)",
                                              "|flac|",
                                              "|audio/flac|",
                                              "",
                                              kFlacTags,
                                              4,
                                              0x00010000,
                                              8192,
                                              0x7fffff92,
                                              0x33,
                                              initializeFlac,
                                              nullptr,
                                              probeFlac,
                                              openFlacRead,
                                              closeFlacRead,
                                              seekFlacRead,
                                              readFlac,
                                              nullptr,
                                              rewindFlac,
                                              lengthFlac,
                                              nullptr,
                                              nullptr,
                                              openFlacWrite,
                                              nullptr,
                                              closeFlacWrite,
                                              nullptr,
                                              writeFlac,
                                              nullptr};

const _sAUDIOFormatFilter OGGFLACFormatFilter = {"OGG FLAC (Free Lossless Audio Codec)",
                                                 "Filtro para leitura e escrita de arquivos no formato ogg flac.",
                                                 "Ogg FLAC File (*.flac)|*.flac",
                                                 "OGG FLAC File (*.flac)",
                                                 "|ogg|oga|",
                                                 "|audio/ogg|",
                                                 "",
                                                 kOggFlacTags,
                                                 2,
                                                 0x00010000,
                                                 8192,
                                                 0x3f3fff92,
                                                 0x33,
                                                 initializeFlac,
                                                 nullptr,
                                                 probeOggFlac,
                                                 openFlacRead,
                                                 closeFlacRead,
                                                 seekFlacRead,
                                                 readFlac,
                                                 nullptr,
                                                 rewindFlac,
                                                 lengthFlac,
                                                 nullptr,
                                                 nullptr,
                                                 openFlacWrite,
                                                 nullptr,
                                                 closeFlacWrite,
                                                 nullptr,
                                                 writeFlac,
                                                 nullptr};

} // extern "C"
