// Uncompressed WAVE files (integer PCM and IEEE float) in RIFF and RF64 form. Headers go straight
// to the file's stream; sample bytes move through the audio file's I/O buffer and a sample codec.
#include "formats/filter_open.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_safebuffer.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_wav.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

using zavo::formats::OpenAttempt;
using zavo::formats::repaired;
using zavo::formats::report;

constexpr int kChunkSamples = 8192;
constexpr uint32_t kRIFF = AUDIOWAV_FOURCC('R', 'I', 'F', 'F');
constexpr uint32_t kRiff = AUDIOWAV_FOURCC('r', 'i', 'f', 'f');
constexpr uint32_t kRF64 = AUDIOWAV_FOURCC('R', 'F', '6', '4');
constexpr uint32_t kRf64 = AUDIOWAV_FOURCC('r', 'f', '6', '4');
constexpr uint32_t kWAVE = AUDIOWAV_FOURCC('W', 'A', 'V', 'E');
constexpr uint32_t kWave = AUDIOWAV_FOURCC('w', 'a', 'v', 'e');
constexpr uint32_t kFmt = AUDIOWAV_FOURCC('f', 'm', 't', ' ');
constexpr uint32_t kData = AUDIOWAV_FOURCC('d', 'a', 't', 'a');
constexpr uint32_t kDs64 = AUDIOWAV_FOURCC('d', 's', '6', '4');
constexpr uint32_t kJunk = AUDIOWAV_FOURCC('J', 'U', 'N', 'K');
constexpr uint32_t kFact = AUDIOWAV_FOURCC('f', 'a', 'c', 't');
// Payload a RIFF writer reserves so that a file outgrowing 4 GiB can turn into RF64.
constexpr uint32_t kDs64Reserve = 28;

bool isRiff(uint32_t id) {
    return id == kRIFF || id == kRiff;
}
bool isRf64(uint32_t id) {
    return id == kRF64 || id == kRf64;
}
bool isWave(uint32_t id) {
    return id == kWAVE || id == kWave;
}

struct Ds64Entry {
    uint32_t id;
    uint64_t size;
};

struct Reader {
    _HFile* stream = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    _AUDIOCODER* decoder = nullptr;
    _AUDIOWAVFORMAT record{};
    int tag = 0;
    int channels = 0;
    int64_t total = 0;
    int64_t current = 0;
    int64_t dataStart = 0;
    int64_t dataEnd = 0;
    uint64_t riffSize = 0, dataSize = 0, sampleCount = 0;
    std::vector<Ds64Entry> table;

    ~Reader() {
        if (decoder) AUDIODECOD_Destroy(decoder);
    }
};

struct Writer {
    _AUDIOFILE* file = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    _AUDIOWAVFORMAT record{};
    _AUDIOCODER* encoder = nullptr;
    int channels = 0;
    int64_t framesWritten = 0;
    int64_t framesIn = 0;
    bool rf64 = false;

    ~Writer() {
        if (encoder) AUDIOCODER_Destroy(encoder);
    }
};

int subFormatTag(const _AUDIOWAVFORMAT& r) {
    if (uint16_t(r.formatTag) != AUDIOWAV_TAG_EXTENSIBLE) return uint16_t(r.formatTag);
    return r.ext.bytes[4] | r.ext.bytes[5] << 8;
}

// Tag of the fmt chunk the stream is positioned at (payload start).
bool probeFmtTag(_HFile* stream) {
    uint16_t tag = 0;
    if (!ZKIO_GetLEu16(stream, &tag)) return false;
    if (tag == AUDIOWAV_TAG_EXTENSIBLE && (!ZKIO_Seek(stream, 22, 1) || !ZKIO_GetLEu16(stream, &tag)))
        return false;
    return tag == AUDIOWAV_TAG_PCM || tag == AUDIOWAV_TAG_FLOAT;
}

// Chunk header without the data-size repair (RF64 keeps 0xFFFFFFFF as its marker).
bool readRawHeader(_HFile* stream, uint32_t* id, uint32_t* size) {
    if (ZKIO_FilePosition(stream) & 1) {
        uint8_t pad = 0;
        if (ZKIO_ReadData(stream, &pad, 1) != 1) return false;
        if (pad != 0 && !ZKIO_Seek(stream, -1, 1)) return false;
    }
    return ZKIO_GetLEu32(stream, id) && ZKIO_GetLEu32(stream, size);
}

bool linearProbe(_HFile* stream) {
    _AUDIOWAVCHUNK c{};
    uint32_t form = 0;
    if (!AUDIOWAV_ReadChunkHeaderEx(stream, &c, &form) || !isRiff(c.id) || !isWave(form)) return false;
    while (AUDIOWAV_ReadChunkHeaderEx(stream, &c, nullptr)) {
        if (c.id == kFmt) return probeFmtTag(stream);
        if (!ZKIO_Seek(stream, int64_t(c.size), 1)) return false;
    }
    return false;
}

bool rf64Probe(_HFile* stream) {
    uint32_t id = 0, size = 0, form = 0;
    if (!ZKIO_GetLEu32(stream, &id) || !ZKIO_GetLEu32(stream, &size) || !isRf64(id)) return false;
    if (!ZKIO_GetLEu32(stream, &form) || !isWave(form)) return false;
    if (!ZKIO_GetLEu32(stream, &id) || !ZKIO_GetLEu32(stream, &size) || id != kDs64) return false;
    if (!ZKIO_Seek(stream, size, 1)) return false;
    while (readRawHeader(stream, &id, &size)) {
        if (id == kFmt) return probeFmtTag(stream);
        if (id == kData || !ZKIO_Seek(stream, size, 1)) return false;
    }
    return false;
}

// Reads the fmt payload: at most limit bytes kept, the rest skipped.
bool readFormat(_HFile* stream, _AUDIOWAVFORMAT* record, int64_t size, int64_t limit) {
    if (size > limit) {
        repaired("WAVPCM FORMAT SIZE IS BIGGER THAN EXPECTED");
        if (!AUDIOWAV_ReadFormat(stream, record, limit)) return false;
        return ZKIO_Seek(stream, size - limit, 1) != 0;
    }
    return AUDIOWAV_ReadFormat(stream, record, size) != 0;
}

// The data size field of the header just read (the stream at its payload), as declared: the chunk
// layer has already cut it to the file. 0 when the field is a placeholder or cannot be read back.
uint64_t declaredDataSize(_HFile* s) {
    const int64_t payload = ZKIO_FilePosition(s);
    uint32_t raw = 0;
    if (payload < 4 || !ZKIO_Seek(s, payload - 4, 0)) return 0;
    const bool read = ZKIO_GetLEu32(s, &raw);
    if (ZKIO_FilePosition(s) != payload && !ZKIO_Seek(s, payload, 0)) return 0;
    if (!read || raw == 0 || raw == 0xFFFFFFFFu) return 0;
    const int64_t fileSize = ZKIO_FileSize(s);
    // A size that wrapped past 4 GiB is restored as the chunk layer restores it.
    return fileSize > 0 ? uint64_t(AUDIOWAV_CorrectDataSizeOverlfow(raw, fileSize - payload)) : raw;
}

// A file cut short keeps what it holds; the log names what is missing.
void logMissingFrames(uint64_t declared, int64_t held, int blockAlign) {
    const uint64_t declaredFrames = declared / uint64_t(blockAlign);
    const uint64_t heldFrames = uint64_t(held) / uint64_t(blockAlign);
    if (declaredFrames <= heldFrames) return;
    ZKDEBUG_Warning(-1, "Wav 'data' chunk ends early: %llu of %llu frames missing",
                    (unsigned long long)(declaredFrames - heldFrames), (unsigned long long)declaredFrames);
}

void* openReadImpl(_AUDIOFILE* file, _audio_format* format, int* error, bool rf64) {
    OpenAttempt<Reader> attempt(error);
    Reader* r = attempt.get();
    if (!r) return nullptr;
    auto fail = [&](const char* text, int code) { return attempt.fail(text, code); };
    r->stream = AUDIO_GetFileHandle(file);
    r->buffer = AUDIO_GetIOBuffer(file);
    if (!r->stream || !r->buffer) return fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    _HFile* s = r->stream;
    int64_t headerSize = 0;
    int64_t dataSize = 0;
    uint64_t declared = 0; // the data size the header gives, when larger than the file holds
    if (!rf64) {
        _AUDIOWAVCHUNK c{};
        uint32_t form = 0;
        if (!AUDIOWAV_ReadChunkHeaderEx(s, &c, &form))
            return fail("RIFF TAG NOT FOUND", AUDIOFILE_ERROR_LAYOUT);
        if (!isRiff(c.id) || !isWave(form)) return fail("INVALID WAVE FILE", AUDIOFILE_ERROR_LAYOUT);
        headerSize = int64_t(c.size);
        for (;;) {
            if (!AUDIOWAV_ReadChunkHeaderEx(s, &c, nullptr))
                return fail("fmt_ TAG NOT FOUND", AUDIOFILE_ERROR_LAYOUT);
            if (c.id == kFmt) break;
            if (!ZKIO_Seek(s, int64_t(c.size), 1)) return fail("fmt_ TAG NOT FOUND", AUDIOFILE_ERROR_LAYOUT);
        }
        if (!readFormat(s, &r->record, int64_t(c.size), 40))
            return fail("Failed to read format field", AUDIOFILE_ERROR_LAYOUT);
        if (r->record.channels <= 0) return fail("Invalid channel count (0)", AUDIOFILE_ERROR_LAYOUT);
        for (;;) {
            if (!AUDIOWAV_ReadChunkHeaderEx(s, &c, nullptr))
                return fail("data TAG NOT FOUND", AUDIOFILE_ERROR_LAYOUT);
            if (c.id == kData) break;
            if (!ZKIO_Seek(s, int64_t(c.size), 1)) return fail("data TAG NOT FOUND", AUDIOFILE_ERROR_LAYOUT);
        }
        dataSize = int64_t(c.size);
        declared = declaredDataSize(s);
    } else {
        uint32_t id = 0, size32 = 0, form = 0;
        if (!ZKIO_GetLEu32(s, &id) || !ZKIO_GetLEu32(s, &size32) || !isRf64(id))
            return fail("RF64 TAG NOT FOUND", AUDIOFILE_ERROR_LAYOUT);
        headerSize = size32;
        if (!ZKIO_GetLEu32(s, &form) || !isWave(form))
            return fail("WAVE TAG NOT FOUND", AUDIOFILE_ERROR_LAYOUT);
        uint32_t dsSize = 0;
        // The three sizes and the table length must lie inside the chunk.
        if (!ZKIO_GetLEu32(s, &id) || !ZKIO_GetLEu32(s, &dsSize) || id != kDs64 || dsSize < kDs64Reserve)
            return fail("ds64 chunk NOT FOUND", AUDIOFILE_ERROR_LAYOUT);
        const int64_t dsStart = ZKIO_FilePosition(s);
        int64_t a = 0, b = 0, n = 0;
        uint32_t entries = 0;
        if (!ZKIO_GetLE64(s, &a) || !ZKIO_GetLE64(s, &b) || !ZKIO_GetLE64(s, &n) ||
            !ZKIO_GetLEu32(s, &entries))
            return fail("ds64 chunk NOT FOUND", AUDIOFILE_ERROR_LAYOUT);
        r->riffSize = uint64_t(a), r->dataSize = uint64_t(b), r->sampleCount = uint64_t(n);
        // The table must fit inside the chunk: a hostile count must not drive the allocation.
        if (uint64_t(entries) * 12 > uint64_t(dsSize) - kDs64Reserve)
            return fail("ds64 chunk NOT FOUND", AUDIOFILE_ERROR_LAYOUT);
        for (uint32_t i = 0; i < entries; ++i) {
            Ds64Entry e{};
            int64_t v = 0;
            if (!ZKIO_GetLEu32(s, &e.id) || !ZKIO_GetLE64(s, &v))
                return fail("ds64 chunk NOT FOUND", AUDIOFILE_ERROR_LAYOUT);
            e.size = uint64_t(v);
            r->table.push_back(e);
        }
        if (ZKIO_FilePosition(s) != dsStart + dsSize && !ZKIO_Seek(s, dsStart + dsSize, 0))
            return fail("Unexpected end of file", AUDIOFILE_ERROR_LAYOUT);
        uint32_t size = 0;
        for (;;) {
            if (!readRawHeader(s, &id, &size)) return fail("fmt_ TAG NOT FOUND", AUDIOFILE_ERROR_LAYOUT);
            if (id == kFmt) break;
            if (!ZKIO_Seek(s, size, 1)) return fail("Unexpected end of file", AUDIOFILE_ERROR_LAYOUT);
        }
        if (!readFormat(s, &r->record, size, AUDIOWAV_FORMAT_SIZE))
            return fail("Failed to read format field", AUDIOFILE_ERROR_LAYOUT);
        if (r->record.channels <= 0) return fail("Invalid channel count (0)", AUDIOFILE_ERROR_LAYOUT);
        for (;;) {
            if (!readRawHeader(s, &id, &size)) return fail("data TAG NOT FOUND", AUDIOFILE_ERROR_LAYOUT);
            if (id == kData) break;
            if (!ZKIO_Seek(s, size, 1)) return fail("data TAG NOT FOUND", AUDIOFILE_ERROR_LAYOUT);
        }
        // Sizes are unsigned and never reach further than the file.
        const uint64_t size64 = size == 0xFFFFFFFFu ? r->dataSize : size;
        const int64_t fileSize = ZKIO_FileSize(s);
        if (fileSize > 0) {
            const int64_t remaining = std::max<int64_t>(0, fileSize - ZKIO_FilePosition(s));
            dataSize = int64_t(std::min<uint64_t>(size64, uint64_t(remaining)));
            declared = size64;
        } else if (size64 > uint64_t(std::numeric_limits<int64_t>::max())) {
            return fail("Invalid data size", AUDIOFILE_ERROR_LAYOUT);
        } else {
            dataSize = int64_t(size64);
        }
    }
    if (r->record.sampleRate == 0) return fail("Invalid sample rate (0)", AUDIOFILE_ERROR_LAYOUT);

    const _AUDIOWAVFORMAT& rec = r->record;
    r->tag = subFormatTag(rec);
    r->channels = rec.channels;
    _audio_format f = *format;
    f.sampleRate = int32_t(rec.sampleRate);
    f.numChannels = rec.channels;
    f.bitsPerSample = rf64 ? std::clamp<int16_t>(rec.bitsPerSample, 8, 32) : rec.bitsPerSample;
    f.channelMask = 0;
    if (uint16_t(rec.formatTag) == AUDIOWAV_TAG_EXTENSIBLE) {
        f.channelMask = uint64_t(rec.ext.channelMask & 0x3FFFF) << 32;
    }
    f.containerTag = rf64 ? AUDIOWAV_CONTAINER_RF64 : AUDIOWAV_CONTAINER_WAV;
    f.coderTag = r->tag == AUDIOWAV_TAG_PCM ? 1 : 6;
    // Samples sit in whole bytes: 20 bits take 3 bytes, as the decoder reads them.
    const int expectedAlign = (rec.bitsPerSample + 7) / 8 * rec.channels;
    if (r->tag == AUDIOWAV_TAG_PCM && rec.blockAlign != expectedAlign) {
        r->record.blockAlign = int16_t(expectedAlign);
        repaired("WAV HEADER ERROR: BLOCKALIGN DIFFERS FROM CHANNELxBITSPERSAMPLE (BLOCKALIGN VALUE FIXED)");
    }
    if (headerSize == 0) {
        dataSize = AUDIOWAV_CheckAndFixDataChunkSize64(s, dataSize);
        if (dataSize <= 0) return fail("File is Empty", AUDIOFILE_ERROR_EMPTY);
    }
    if (rec.blockAlign <= 0) return fail("Unsuported audio format!", AUDIOFILE_ERROR_GENERAL);
    r->total = dataSize / rec.blockAlign;
    r->current = 0;
    r->dataStart = ZKIO_FilePosition(s);
    r->dataEnd = r->dataStart + dataSize;
    if (rec.bitsPerSample == 64 && r->tag != AUDIOWAV_TAG_FLOAT)
        return fail("Invalid Float Format", AUDIOFILE_ERROR_LAYOUT);
    r->decoder = AUDIOWAV_CreateWaveDecoder(&r->record);
    if (!r->decoder) return fail("Unsuported audio format!", AUDIOFILE_ERROR_GENERAL);
    if (declared > uint64_t(dataSize)) logMissingFrames(declared, dataSize, rec.blockAlign);
    *format = f;
    return attempt.release();
}

void* linearOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*,
                     int* error) {
    return openReadImpl(file, format, error, false);
}

void* rf64OpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*,
                   int* error) {
    return openReadImpl(file, format, error, true);
}

int closeRead(void* handle) {
    if (!handle) return 0;
    delete static_cast<Reader*>(handle);
    return 1;
}

int64_t readFrames(void* handle, float* out, int64_t frames) {
    auto* r = static_cast<Reader*>(handle);
    if (!r) return 0;
    if (!r->buffer) {
        report("INVALID BUFFER HANDLE");
        return 0;
    }
    const int ch = r->channels;
    const int blockAlign = r->record.blockAlign;
    const int minBytes = std::max(1, AUDIOCODEC_GetMinStreamBytes(r->decoder));
    int64_t done = 0;
    while (done < frames && r->current + done < r->total) {
        int64_t want = std::min<int64_t>({kChunkSamples / ch, frames - done, r->total - r->current - done});
        if (want < 1) want = 1;
        int samples = int(want * ch);
        int perFrame = 0;
        const int bytes = AUDIOCODEC_StreamSize(r->decoder, samples, &perFrame);
        if (bytes < minBytes) break;
        int64_t available = 0;
        const auto* data =
            static_cast<const uint8_t*>(SAFEBUFFER_LockBufferRead(r->buffer, bytes, &available));
        if (!data || available < minBytes) break;
        // Whole frames only, so that channels never shift.
        int64_t use = std::min<int64_t>(available, bytes);
        use -= use % blockAlign;
        if (use <= 0) break;
        if (out) {
            int inBytes = int(use);
            int made = samples;
            AUDIODECOD_Decode(r->decoder, data, &inBytes, out + done * ch, &made, 0, false);
            SAFEBUFFER_ReleaseBufferRead(r->buffer, inBytes);
            if (made <= 0) break;
            done += made / ch;
        } else {
            SAFEBUFFER_ReleaseBufferRead(r->buffer, use);
            done += use / blockAlign;
        }
    }
    r->current += done;
    return done;
}

int seekRead(void* handle, int64_t frame) {
    auto* r = static_cast<Reader*>(handle);
    if (!r || frame < 0 || frame >= r->total) return 0;
    if (!ZKIO_Seek(r->stream, r->dataStart + frame * r->record.blockAlign, 0)) return 0;
    r->current = frame;
    return 1;
}

int rewindRead(void* handle) {
    auto* r = static_cast<Reader*>(handle);
    if (!r || !ZKIO_Seek(r->stream, r->dataStart, 0)) return 0;
    r->current = 0;
    return 1;
}

int64_t numSamples(void* handle) {
    auto* r = static_cast<Reader*>(handle);
    return r ? r->total : 0;
}

bool writeBytes(_AUDIOFILE* file, const void* data, int64_t count) {
    return AUDIO_WriteDataEx(file, data, count, 0) == count;
}

// WAVE speaker bits 0 to 17 sit at bits 32 to 49 of the format's channel mask (its low bits only
// number the channels). Without speakers, mono and stereo take their usual ones; other counts stay
// unassigned (0).
uint32_t waveSpeakerMask(const _audio_format& f, int channels) {
    const uint32_t mask = uint32_t(f.channelMask >> 32) & 0x3FFFF;
    if (mask != 0) return mask;
    return channels == 1 ? 0x4 : channels == 2 ? 0x3 : 0;
}

// Other tools take a speaker layout, more than two channels or samples wider than 16 bits only
// from the extensible form of the format chunk: turns the plain record into it. Answers the
// chunk's payload size.
int makeExtensible(_AUDIOWAVFORMAT* r, const _audio_format& f) {
    const int tag = uint16_t(r->formatTag);
    if ((tag != AUDIOWAV_TAG_PCM && tag != AUDIOWAV_TAG_FLOAT) ||
        ((f.channelMask >> 32) == 0 && r->channels <= 2 && r->bitsPerSample <= 16))
        return 16;
    // The sub-format GUID: the plain tag, then 0000-0010-8000-00AA00389B71.
    static constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    r->formatTag = int16_t(uint16_t(AUDIOWAV_TAG_EXTENSIBLE));
    r->extraSize = 22;
    r->samplesPerBlock = uint16_t(r->bitsPerSample); // valid bits: every bit of the word is used
    r->ext.channelMask = waveSpeakerMask(f, r->channels);
    r->ext.bytes[4] = uint8_t(tag);
    r->ext.bytes[5] = uint8_t(tag >> 8);
    std::memcpy(r->ext.bytes + 6, kGuidTail, sizeof kGuidTail);
    return 40;
}

void* openWriteImpl(_AUDIOFILE* file, _audio_format* format, const char* params, int* error, bool rf64) {
    OpenAttempt<Writer> attempt(error);
    Writer* w = attempt.get();
    if (!w) return nullptr;
    auto fail = [&](const char* text, int code) { return attempt.fail(text, code); };
    if (!file || !AUDIO_GetFileHandle(file)) return fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    w->buffer = AUDIO_GetIOBuffer(file);
    if (!w->buffer) return fail("INVALID BUFFER HANDLE", AUDIOFILE_ERROR_READER);
    w->file = file;
    w->rf64 = rf64;
    const char* text = params ? params : "";
    format->containerTag = rf64 ? AUDIOWAV_CONTAINER_RF64 : AUDIOWAV_CONTAINER_WAV;
    const int nbits = ZKSTRING_GetIntegerValueFromString(text, "nbits", format->bitsPerSample);
    const bool useFloat =
        ZKSTRING_GetBooleanValueFromString(text, "float", format->coderTag == 6 || format->coderTag == 7);
    if (useFloat) {
        // The tag's width, not the source's: 64 bits only when the tag or the text asks for them.
        const int asked = ZKSTRING_HasParam(text, "nbits") ? nbits : format->coderTag == 7 ? 64 : 32;
        format->bitsPerSample = int16_t(asked == 64 ? 64 : 32);
        format->coderTag = 6;
    } else {
        format->bitsPerSample = int16_t(std::clamp(nbits, 8, 32));
        format->coderTag = 1;
    }
    format->formatParams = nullptr;
    w->channels = format->numChannels;
    if (w->channels < 1) return fail("INVALID NUM CHANNELS", AUDIOFILE_ERROR_CREATE);
    // The encoder reads the width from the format already settled above.
    char encoderParams[512];
    std::snprintf(encoderParams, sizeof encoderParams, "%s%snbits=%d", text, *text ? "," : "",
                  int(format->bitsPerSample));
    w->encoder = AUDIOWAV_CreateWaveEncoder(format, &w->record, encoderParams);
    if (!w->encoder) return fail(nullptr, AUDIOFILE_ERROR_CREATE);
    // Room for the bext and cart chunks that are placed after the audio: the estimated chunks
    // with their headers, less the header of the filler itself, so both fit without moving audio.
    const int metadataSize = ZKSTRING_GetIntegerValueFromString(text, "metadata_size", 0);
    int junk = metadataSize > 8 ? metadataSize - 8
                                : std::max(0, ZKSTRING_GetIntegerValueFromString(text, "junk_tag_size", 0));
    junk += junk & 1;
    bool ok = true;
    if (rf64) {
        ok = AUDIOWAV_WriteAudioChunkHeaderEx2(file, kRF64, 0xFFFFFFFFu, kWAVE) &&
             AUDIOWAV_WriteAudioChunkHeaderEx2(file, kDs64, 28, 0) && AUDIO_WriteZeros(file, 28) == 28;
    } else {
        // A filler of its own that can become "ds64", apart from the tag room.
        ok = AUDIOWAV_WriteAudioChunkHeaderEx2(file, kRIFF, 0xFFFFFFFFu, kWAVE) &&
             AUDIOWAV_WriteAudioChunkHeaderEx2(file, kJunk, kDs64Reserve, 0) &&
             AUDIO_WriteZeros(file, kDs64Reserve) == kDs64Reserve;
    }
    if (ok && junk > 0)
        ok = AUDIOWAV_WriteAudioChunkHeaderEx2(file, kJunk, uint32_t(junk), 0) &&
             AUDIO_WriteZeros(file, junk) == junk;
    const int plainTag = uint16_t(w->record.formatTag);
    const int fmtSize = makeExtensible(&w->record, *format);
    ok = ok && AUDIOWAV_WriteAudioChunkHeaderEx2(file, kFmt, uint32_t(fmtSize), 0) &&
         writeBytes(file, &w->record, fmtSize);
    // Readers expect the frame count of a coding other than plain PCM in a fact chunk; the close
    // fills it in.
    if (ok && (plainTag == AUDIOWAV_TAG_FLOAT || fmtSize > 16))
        ok = AUDIOWAV_WriteAudioChunkHeaderEx2(file, kFact, 4, 0) && AUDIO_WriteZeros(file, 4) == 4;
    ok = ok && AUDIOWAV_WriteAudioChunkHeaderEx2(file, kData, rf64 ? 0 : 0xFFFFFFFFu, 0);
    if (!ok) return fail(nullptr, AUDIOFILE_ERROR_CREATE);
    return attempt.release();
}

void* pcmOpenWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file,
                   _audio_format* format, const char* params, int* error) {
    return openWriteImpl(file, format, params, error, false);
}

void* rf64OpenWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file,
                    _audio_format* format, const char* params, int* error) {
    return openWriteImpl(file, format, params, error, true);
}

int64_t writeFrames(void* handle, const float* in, int64_t frames) {
    auto* w = static_cast<Writer*>(handle);
    if (!w || !w->buffer) return -1;
    w->framesIn += frames;
    const int ch = w->channels;
    const int64_t total = frames * ch;
    const int64_t step = std::max(1, kChunkSamples / ch) * ch;
    int64_t done = 0;
    while (in && done < total) {
        int samples = int(std::min(step, total - done));
        const int bytes = AUDIOCODEC_StreamSize(w->encoder, samples, nullptr);
        if (bytes <= 0) break;
        auto* out = static_cast<uint8_t*>(SAFEBUFFER_LockBufferWrite(w->buffer, bytes));
        if (!out) break;
        int produced = bytes;
        if (!AUDIOCODER_Encode(w->encoder, in + done, &samples, out, &produced, nullptr) || samples <= 0) {
            SAFEBUFFER_ReleaseBufferWrite(w->buffer, 0);
            break;
        }
        SAFEBUFFER_ReleaseBufferWrite(w->buffer, produced);
        done += samples;
    }
    w->framesWritten += done / ch;
    return done / ch;
}

int closeWrite(void* handle) {
    auto* w = static_cast<Writer*>(handle);
    if (!w) return 0;
    _HFile* stream = AUDIO_GetFileHandle(w->file);
    int ok = 0;
    if (stream && !ZKIO_IsSeekable(stream)) {
        // A pipe keeps the streaming sizes written at open.
        ok = 1;
    } else {
        ok = AUDIOWAV_FinishFileHeader(stream, w->framesWritten * w->record.blockAlign, w->framesWritten);
    }
    delete w;
    return ok;
}

constexpr uint32_t kRW = 0x3BFFFF80;
constexpr uint32_t kRWInt = 0x7BFFFF80;

#define WAV_TAG(name, container, coder, description, caps, flags)                                            \
    _sAUDIOFormatTag {                                                                                       \
        name, container, coder, description, caps, flags, nullptr, nullptr, nullptr, nullptr                 \
    }

const _sAUDIOFormatTag kLinearTags[] = {
    WAV_TAG("WAVPCM", 3, 1, "PCM Linear", kRW, 1),
    WAV_TAG("WAV", 3, 0, "-", kRW, 1),
    WAV_TAG("WAVFLT", 3, 6, "PCM Linear IEEE 32 bits Float", kRW, 1),
};
const _sAUDIOFormatTag kPcmTags[] = {
    WAV_TAG("WAVPCM", 3, 1, "PCM Linear", kRWInt, 2),
    WAV_TAG("WAV", 3, 1, "-", kRWInt, 2),
};
const _sAUDIOFormatTag kFloatTags[] = {
    WAV_TAG("WAVFLT", 3, 6, "PCM Linear IEEE 32 bits Float", kRW, 2),
};
const _sAUDIOFormatTag kRf64Tags[] = {
    WAV_TAG("WAVRF64", 12, 0, "PCM Linear", kRW, 1),
    WAV_TAG("WAVRF64PCM", 12, 1, "PCM Linear", kRWInt, 2),
    WAV_TAG("WAVRF64FLT", 12, 6, "PCM Linear IEEE 32 bits Float", kRW, 2),
};

#undef WAV_TAG

constexpr const char* kWavMimes = "|audio/wav|audio/wave|audio/x-wave|audio/x-wav|";

} // namespace

extern "C" {

const _sAUDIOFormatFilter WaveLinearFormatFilter = {
    "Wav PCM Linear",
    "Filtro para leitura de arquivos Microsoft Windows WAV no formato PCM.",
    "Windows PCM (*.wav)|*.wav",
    "Wav PCM File (*.wav)",
    "|wav|",
    kWavMimes,
    nullptr,
    kLinearTags,
    int32_t(std::size(kLinearTags)),
    0x00010000,
    8192,
    0x3BFFFF91,
    0x11,
    nullptr,
    nullptr,
    linearProbe,
    linearOpenRead,
    closeRead,
    seekRead,
    readFrames,
    nullptr,
    rewindRead,
    numSamples,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};

const _sAUDIOFormatFilter WavePCMFormatFilter = {
    "Wav PCM Linear",
    "Filtro para escrita de arquivos Microsoft Windows WAV no formato PCM.",
    "Windows PCM (*.wav)|*.wav",
    "Wav PCM File (*.wav)",
    "|wav|",
    "|audio/wav|",
    nullptr,
    kPcmTags,
    int32_t(std::size(kPcmTags)),
    0x00010000,
    8192,
    0x7BFFFF91,
    0x2,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    pcmOpenWrite,
    nullptr,
    closeWrite,
    nullptr,
    writeFrames,
    nullptr};

const _sAUDIOFormatFilter WaveIEEEFloatFormatFilter = {
    "Wav IEEE Float",
    "Filtro para escrita de arquivos Microsoft Windows WAV no formato IEEE Float.",
    "Windows IEEE Float (*.wav)|*.wav",
    "Wav IEEE Float File (*.wav)",
    "|wav|",
    "|audio/wav|",
    nullptr,
    kFloatTags,
    int32_t(std::size(kFloatTags)),
    0x00010000,
    8192,
    0x3BFFFF91,
    0x2,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    pcmOpenWrite,
    nullptr,
    closeWrite,
    nullptr,
    writeFrames,
    nullptr};

const _sAUDIOFormatFilter WavePCMFormatFilterRF64 = {
    "Wav 64 PCM Linear (RF64)",
    "Filtro para leitura de arquivos Microsoft Windows WAV no formato PCM maiores do que 4 GB.",
    "RF64 Windows PCM  (*.wav)|*.wav",
    "RF64 Wav PCM File (*.wav)",
    "|wav|rf64|",
    kWavMimes,
    nullptr,
    kRf64Tags,
    int32_t(std::size(kRf64Tags)),
    0x00010000,
    8192,
    0x3BFFFF91,
    0x93,
    nullptr,
    nullptr,
    rf64Probe,
    rf64OpenRead,
    closeRead,
    nullptr,
    readFrames,
    nullptr,
    rewindRead,
    numSamples,
    nullptr,
    nullptr,
    rf64OpenWrite,
    nullptr,
    closeWrite,
    nullptr,
    writeFrames,
    nullptr};

} // extern "C"
