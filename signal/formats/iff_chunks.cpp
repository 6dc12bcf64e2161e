// IFF chunks of AIFF and AIFC files. Every count and size read from a chunk is bounded by that
// chunk (and the chunk by the file) before it is used or allocated.
#include "zavosignal/audio_iff.h"

#include "zavokit/zk_debug.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const uint32_t kIffCOMM = AUDIOIFF_ID("COMM");

bool iffReadAll(_HFile* s, void* data, int64_t n) {
    return n == 0 || ZKIO_ReadData(s, data, n) == n;
}
bool iffWriteAll(_HFile* s, const void* data, int64_t n) {
    return n == 0 || ZKIO_WriteData(s, data, n) == n;
}

// Bytes between the position and the end of the file; unknown sizes do not bound.
int64_t iffBytesLeft(_HFile* s) {
    const int64_t size = ZKIO_FileSize(s);
    const int64_t pos = ZKIO_FilePosition(s);
    if (size < 0 || pos < 0) return INT64_MAX;
    return size > pos ? size - pos : 0;
}

} // namespace

extern "C" {

void AUDIOIFF_DoubleToExtended(double value, uint8_t bytes[10]) {
    std::memset(bytes, 0, 10);
    if (value == 0 || std::isnan(value)) return;
    int sign = 0;
    if (value < 0) {
        sign = 0x8000;
        value = -value;
    }
    int expon = 0;
    double fMant = std::frexp(value, &expon);
    uint32_t hiMant = 0, loMant = 0;
    if (expon > 16384 || !(fMant < 1)) {
        expon = sign | 0x7FFF;
    } else {
        expon += 16382;
        if (expon < 0) {
            fMant = std::ldexp(fMant, expon);
            expon = 0;
        }
        expon |= sign;
        fMant = std::ldexp(fMant, 32);
        const double fsMant = std::floor(fMant);
        hiMant = uint32_t(fsMant);
        fMant = std::ldexp(fMant - fsMant, 32);
        loMant = uint32_t(std::floor(fMant));
    }
    bytes[0] = uint8_t(expon >> 8);
    bytes[1] = uint8_t(expon);
    for (int i = 0; i < 4; ++i) {
        bytes[2 + i] = uint8_t(hiMant >> (24 - 8 * i));
        bytes[6 + i] = uint8_t(loMant >> (24 - 8 * i));
    }
}

double AUDIOIFF_ExtendedToDouble(const uint8_t bytes[10]) {
    const int expon = ((bytes[0] & 0x7F) << 8) | bytes[1];
    uint32_t hi = 0, lo = 0;
    for (int i = 0; i < 4; ++i) {
        hi = hi << 8 | bytes[2 + i];
        lo = lo << 8 | bytes[6 + i];
    }
    double f;
    if (expon == 0 && hi == 0 && lo == 0) {
        f = 0;
    } else if (expon == 0x7FFF) {
        f = HUGE_VAL;
    } else {
        f = std::ldexp(double(hi), expon - 16383 - 31) + std::ldexp(double(lo), expon - 16383 - 63);
    }
    return (bytes[0] & 0x80) ? -f : f;
}

ReturnStatus AUDIOIFF_CheckFileHeader(_HFile* stream, uint8_t* isAifc) {
    if (isAifc) *isAifc = 0;
    if (!stream || !ZKIO_Seek(stream, 0, 0)) return 0;
    uint8_t h[12];
    if (ZKIO_ReadData(stream, h, 12) != 12) return 0;
    if (std::memcmp(h, "FORM", 4) != 0) return 0;
    if (std::memcmp(h + 8, "AIFC", 4) == 0) {
        if (isAifc) *isAifc = 1;
        return 1;
    }
    return std::memcmp(h + 8, "AIFF", 4) == 0;
}

ReturnStatus AUDIOIFF_ReadChunkHeader(_HFile* stream, _AUDIOIFFCHUNK* chunk) {
    if (!stream || !chunk) return 0;
    uint32_t id = 0, size = 0;
    if (ZKIO_ReadData(stream, &id, 4) != 4 || !ZKIO_GetBEu32(stream, &size)) return 0;
    chunk->ckID = id;
    // A size that cannot be rounded up stays odd (it reaches past any real file anyway).
    chunk->ckSize = (size & 1) && size != 0xFFFFFFFFu ? size + 1 : size;
    return 1;
}

ReturnStatus AUDIOIFF_ScanChunks(_HFile* stream, AUDIOIFF_ChunkCallback callback, void* userValue) {
    if (!AUDIOIFF_CheckFileHeader(stream, nullptr)) return 0;
    if (!ZKIO_Seek(stream, 12, 0)) return 1;
    _AUDIOIFFCHUNK c{};
    while (AUDIOIFF_ReadChunkHeader(stream, &c)) {
        const int64_t body = ZKIO_FilePosition(stream);
        if (callback && !callback(stream, userValue, &c)) break;
        if (!ZKIO_Seek(stream, body + int64_t(c.ckSize), 0)) break;
    }
    return 1;
}

static bool iffPrintChunk(_HFile*, void*, const _AUDIOIFFCHUNK* c) {
    char id[4];
    std::memcpy(id, &c->ckID, 4);
    ZKDEBUG_Log(-1, "Chunk Found: %c%c%c%c (size = %d)", id[0], id[1], id[2], id[3], int(c->ckSize));
    return true;
}

ReturnStatus AUDIOIFF_PrintChunks(_HFile* stream) {
    return AUDIOIFF_ScanChunks(stream, iffPrintChunk, nullptr);
}

ReturnStatus AUDIOIFF_FindChunk(_HFile* stream, uint32_t ckID, _AUDIOIFFCHUNK* out) {
    if (!stream || !ZKIO_Seek(stream, 12, 0)) return 0;
    _AUDIOIFFCHUNK c{};
    while (AUDIOIFF_ReadChunkHeader(stream, &c)) {
        if (c.ckID == ckID) {
            if (out) *out = c;
            return 1;
        }
        // Past the end of the file the next header read fails and ends the search.
        if (!ZKIO_Seek(stream, int64_t(c.ckSize), 1)) return 0;
    }
    return 0;
}

ReturnStatus AUDIOIFF_ReadCommonChunk(_HFile* stream, _AUDIOIFFCOMMON* out) {
    if (!stream || !out) return 0;
    std::memset(out, 0, sizeof *out);
    _AUDIOIFFCHUNK c{};
    if (!AUDIOIFF_FindChunk(stream, kIffCOMM, &c) || c.ckSize < 18) return 0;
    uint16_t channels = 0, bits = 0;
    uint32_t frames = 0;
    uint8_t rate[10];
    if (!ZKIO_GetBEu16(stream, &channels) || !ZKIO_GetBEu32(stream, &frames) || !ZKIO_GetBEu16(stream, &bits))
        return 0;
    out->numChannels = int16_t(channels);
    out->numSampleFrames = frames;
    out->sampleSize = int16_t(bits);
    if (ZKIO_ReadData(stream, rate, 10) == 10) out->sampleRate = AUDIOIFF_ExtendedToDouble(rate);
    int64_t remaining = int64_t(c.ckSize) - 18;
    if (remaining == 0) return 1;
    if (remaining > 4) {
        if (!iffReadAll(stream, &out->compressionType, 4)) return 1;
        remaining -= 4;
    }
    if (remaining <= 0) return 1;
    uint8_t count = 0;
    if (!ZKIO_GetByte(stream, &count)) return 1;
    // The name never runs past its chunk.
    const int64_t n = count < remaining - 1 ? count : remaining - 1;
    if (n > 0 && ZKIO_ReadData(stream, out->compressionName, n) != n) out->compressionName[0] = 0;
    remaining -= 1 + n;
    if (remaining > 0) ZKIO_Seek(stream, remaining, 1);
    return 1;
}

_AUDIOIFFMARKERS* AUDIOIFF_ReadMarkerChunk(_HFile* stream) {
    if (!stream) return nullptr;
    _AUDIOIFFCHUNK c{};
    uint16_t count = 0;
    if (!AUDIOIFF_FindChunk(stream, AUDIOIFF_ID("MARK"), &c) || c.ckSize < 2 || !ZKIO_GetBEu16(stream, &count) ||
        count == 0)
        return nullptr;
    int64_t remaining = int64_t(c.ckSize) - 2;
    // Each entry takes at least 8 bytes of the chunk: a larger count cannot be met.
    if (int64_t(count) * 8 > remaining || remaining > iffBytesLeft(stream) + 1) return nullptr;
    auto* table = static_cast<_AUDIOIFFMARKERS*>(std::calloc(1, AUDIOIFF_MARKERS_SIZE(count)));
    if (!table) return nullptr;
    table->numMarkers = count;
    int read = 0;
    while (remaining >= 8 && read < count) {
        _AUDIOIFFMARKER& m = table->markers[read];
        uint16_t id = 0;
        uint32_t pos = 0;
        uint8_t n = 0;
        if (!ZKIO_GetBEu16(stream, &id) || !ZKIO_GetBEu32(stream, &pos) || !ZKIO_GetByte(stream, &n)) break;
        remaining -= 7;
        if (n > remaining) break;
        if (!iffReadAll(stream, m.markerName, n)) break;
        remaining -= n;
        m.id = int16_t(id);
        m.position = pos;
        if (remaining & 1) {
            if (!ZKIO_Seek(stream, 1, 1)) break;
            remaining -= 1;
        }
        ++read;
    }
    if (read == count) return table;
    std::free(table);
    return nullptr;
}

// One comment entry; remaining counts down the chunk.
static bool iffReadComment(_HFile* stream, _AUDIOIFFCOMMENT* e, int64_t* remaining) {
    if (*remaining < 8) return false;
    uint32_t stamp = 0;
    uint16_t marker = 0, count = 0;
    if (!ZKIO_GetBEu32(stream, &stamp) || !ZKIO_GetBEu16(stream, &marker) || !ZKIO_GetBEu16(stream, &count))
        return false;
    *remaining -= 8;
    if (*remaining < count || !iffReadAll(stream, e->text, count)) return false;
    *remaining -= count;
    if (*remaining & 1) {
        if (!ZKIO_Seek(stream, 1, 1)) return false;
        *remaining -= 1;
    }
    e->timeStamp = stamp;
    e->marker = int16_t(marker);
    e->count = count;
    e->text[count] = 0;
    return true;
}

_AUDIOIFFCOMMENTS* AUDIOIFF_ReadCommentsChunk(_HFile* stream) {
    if (!stream) return nullptr;
    _AUDIOIFFCHUNK c{};
    uint16_t count = 0;
    if (!AUDIOIFF_FindChunk(stream, AUDIOIFF_ID("COMT"), &c) || c.ckSize < 2 || !ZKIO_GetBEu16(stream, &count) ||
        count == 0)
        return nullptr;
    int64_t remaining = int64_t(c.ckSize) - 2;
    if (int64_t(count) * 8 > remaining || remaining > iffBytesLeft(stream) + 1) return nullptr;
    const size_t head = AUDIOIFF_COMMENTS_SIZE(count);
    auto* table = static_cast<_AUDIOIFFCOMMENTS*>(std::calloc(1, head + size_t(c.ckSize) + 1));
    if (!table) return nullptr;
    table->numComments = count;
    char* text = reinterpret_cast<char*>(table) + head;
    for (int i = 0; i < count; ++i) {
        table->comments[i].text = text;
        if (!iffReadComment(stream, &table->comments[i], &remaining)) {
            std::free(table);
            return nullptr;
        }
        text += table->comments[i].count + 1;
    }
    return table;
}

ReturnStatus AUDIOIFF_WriteFileHeader(_HFile* stream, bool isAifc) {
    if (!stream || !ZKIO_Seek(stream, 0, 2)) return 0;
    const int64_t end = ZKIO_FilePosition(stream);
    const int64_t form = end - 8;
    uint8_t h[12] = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F'};
    const uint32_t size = form < 0 ? 0 : form > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(form);
    for (int i = 0; i < 4; ++i)
        h[4 + i] = uint8_t(size >> (24 - 8 * i));
    if (isAifc) h[11] = 'C';
    return ZKIO_Seek(stream, 0, 0) && ZKIO_WriteData(stream, h, 12) == 12;
}

ReturnStatus AUDIOIFF_WriteChunkHeader(_HFile* stream, const _AUDIOIFFCHUNK* chunk) {
    if (!stream || !chunk) return 0;
    return iffWriteAll(stream, &chunk->ckID, 4) && ZKIO_PutBEu32(stream, chunk->ckSize);
}

ReturnStatus AUDIOIFF_WriteVersionChunk(_HFile* stream) {
    if (!stream) return 0;
    const _AUDIOIFFCHUNK c{AUDIOIFF_ID("FVER"), 4};
    return AUDIOIFF_WriteChunkHeader(stream, &c) && ZKIO_PutBEu32(stream, AUDIOIFF_AIFC_VERSION1);
}

ReturnStatus AUDIOIFF_WriteCommonChunk(_HFile* stream, const _AUDIOIFFCOMMON* common, bool isAifc) {
    if (!stream || !common) return 0;
    const size_t nameLength = isAifc ? strnlen(common->compressionName, 255) : 0;
    const uint32_t size = isAifc ? uint32_t(23 + nameLength + ((nameLength & 1) ? 0 : 1)) : 18;
    _AUDIOIFFCHUNK c{};
    uint32_t chunkSize = size;
    if (AUDIOIFF_FindChunk(stream, kIffCOMM, &c)) {
        if (c.ckSize < size) return 0;
        chunkSize = c.ckSize;
    } else {
        c = {kIffCOMM, size};
        if (!ZKIO_Seek(stream, 0, 2) || !AUDIOIFF_WriteChunkHeader(stream, &c)) return 0;
    }
    uint8_t rate[10];
    AUDIOIFF_DoubleToExtended(common->sampleRate, rate);
    if (!ZKIO_PutBEu16(stream, uint16_t(common->numChannels)) || !ZKIO_PutBEu32(stream, common->numSampleFrames) ||
        !ZKIO_PutBEu16(stream, uint16_t(common->sampleSize)) || !iffWriteAll(stream, rate, 10))
        return 0;
    if (!isAifc) return 1;
    if (!iffWriteAll(stream, &common->compressionType, 4) || !ZKIO_PutByte(stream, uint8_t(nameLength)) ||
        !iffWriteAll(stream, common->compressionName, int64_t(nameLength)))
        return 0;
    const int64_t zeros = int64_t(chunkSize) - 23 - int64_t(nameLength);
    return zeros <= 0 || ZKIO_WriteZeros(stream, zeros) == zeros;
}

ReturnStatus AUDIOIFF_WriteTagString(_HFile* stream, uint32_t ckID, const char* text) {
    if (!stream || !text || !*text) return 0;
    const size_t n = std::strlen(text);
    if (n > 0xFFFFFFF0u) return 0;
    const uint32_t size = uint32_t((n + 2) & ~size_t(1));
    const _AUDIOIFFCHUNK c{ckID, size};
    if (!AUDIOIFF_WriteChunkHeader(stream, &c)) return 0;
    return iffWriteAll(stream, text, int64_t(n)) && ZKIO_WriteZeros(stream, size - n) == int64_t(size - n);
}

ReturnStatus AUDIOIFF_WriteMarkerChunk(_HFile* stream, const _AUDIOIFFMARKERS* markers) {
    if (!stream || !markers) return 0;
    if (markers->numMarkers == 0) return 1;
    uint32_t size = 2;
    for (int i = 0; i < markers->numMarkers; ++i)
        size += uint32_t((strnlen(markers->markers[i].markerName, 255) + 8) & ~size_t(1));
    const _AUDIOIFFCHUNK c{AUDIOIFF_ID("MARK"), size};
    bool ok = AUDIOIFF_WriteChunkHeader(stream, &c) && ZKIO_PutBEu16(stream, markers->numMarkers);
    for (int i = 0; ok && i < markers->numMarkers; ++i) {
        const _AUDIOIFFMARKER& m = markers->markers[i];
        const size_t n = strnlen(m.markerName, 255);
        ok = ZKIO_PutBEu16(stream, uint16_t(m.id)) && ZKIO_PutBEu32(stream, m.position) &&
             ZKIO_PutByte(stream, uint8_t(n)) && iffWriteAll(stream, m.markerName, int64_t(n)) &&
             ((n & 1) || ZKIO_PutByte(stream, 0));
    }
    return ok;
}

ReturnStatus AUDIOIFF_WriteCommentsChunk(_HFile* stream, const _AUDIOIFFCOMMENTS* comments) {
    if (!stream || !comments) return 0;
    if (comments->numComments == 0) return 1;
    uint32_t size = 2;
    for (int i = 0; i < comments->numComments; ++i)
        size += uint32_t((comments->comments[i].count + 9) & ~1u);
    const _AUDIOIFFCHUNK c{AUDIOIFF_ID("COMT"), size};
    bool ok = AUDIOIFF_WriteChunkHeader(stream, &c) && ZKIO_PutBEu16(stream, comments->numComments);
    for (int i = 0; ok && i < comments->numComments; ++i) {
        const _AUDIOIFFCOMMENT& e = comments->comments[i];
        ok = ZKIO_PutBEu32(stream, e.timeStamp) && ZKIO_PutBEu16(stream, uint16_t(e.marker)) &&
             ZKIO_PutBEu16(stream, e.count) &&
             (e.text ? iffWriteAll(stream, e.text, e.count) : ZKIO_WriteZeros(stream, e.count) == e.count) &&
             (!(e.count & 1) || ZKIO_PutByte(stream, 0));
    }
    return ok;
}

} // extern "C"
