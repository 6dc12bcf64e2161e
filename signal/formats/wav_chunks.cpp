// RIFF/WAVE/RF64 chunk headers, size repair and GUIDs.
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_wav.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kRIFF = AUDIOWAV_FOURCC('R', 'I', 'F', 'F');
constexpr uint32_t kRiff = AUDIOWAV_FOURCC('r', 'i', 'f', 'f');
constexpr uint32_t kRF64 = AUDIOWAV_FOURCC('R', 'F', '6', '4');
constexpr uint32_t kRf64 = AUDIOWAV_FOURCC('r', 'f', '6', '4');
constexpr uint32_t kWAVE = AUDIOWAV_FOURCC('W', 'A', 'V', 'E');
constexpr uint32_t kWave = AUDIOWAV_FOURCC('w', 'a', 'v', 'e');
constexpr uint32_t kLIST = AUDIOWAV_FOURCC('L', 'I', 'S', 'T');
constexpr uint32_t kList = AUDIOWAV_FOURCC('l', 'i', 's', 't');
constexpr uint32_t kData = AUDIOWAV_FOURCC('d', 'a', 't', 'a');
constexpr uint32_t kDs64 = AUDIOWAV_FOURCC('d', 's', '6', '4');
constexpr uint32_t kJunk = AUDIOWAV_FOURCC('J', 'U', 'N', 'K');
constexpr uint32_t kFact = AUDIOWAV_FOURCC('f', 'a', 'c', 't');
constexpr int64_t k4G = int64_t(1) << 32;
constexpr uint32_t kDs64Size = 28;

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

bool isWritable(_HFile* stream) {
    return (ZKIO_CurrentOpenMode(stream) & ZKIO_MODE_WRITE) != 0;
}

bool writeAll(_HFile* stream, const void* data, int64_t count) {
    return ZKIO_WriteData(stream, data, count) == count;
}

// Header bytes: id, size, optional form type.
int buildHeader(uint8_t* out, uint32_t id, uint32_t size, uint32_t formType) {
    put32(out, id);
    put32(out + 4, size);
    if (formType == 0) return 8;
    put32(out + 8, formType);
    return 12;
}

void guidBytes(const _AUDIOGUID& g, uint8_t* out) {
    put32(out, g.data1);
    out[4] = uint8_t(g.data2), out[5] = uint8_t(g.data2 >> 8);
    out[6] = uint8_t(g.data3), out[7] = uint8_t(g.data3 >> 8);
    for (int i = 0; i < 8; ++i)
        out[8 + i] = uint8_t(g.data4 >> (56 - 8 * i));
}

} // namespace

extern "C" {

int AUDIOWAV_CheckFileHeaderEx(_HFile* stream, int allowRF64) {
    if (!stream || !ZKIO_Seek(stream, 0, 0)) return 0;
    uint8_t h[12];
    if (ZKIO_ReadData(stream, h, 12) != 12) return 0;
    const uint32_t id = le32(h), form = le32(h + 8);
    const bool riff = id == kRIFF || id == kRiff;
    const bool rf64 = (allowRF64 & 0xFF) && (id == kRF64 || id == kRf64);
    return (riff || rf64) && (form == kWAVE || form == kWave) ? 1 : 0;
}

int64_t AUDIOWAV_CorrectDataSizeOverlfow(int64_t size, int64_t remaining) {
    if (remaining > 0 && size >= 0)
        while (remaining - size > k4G)
            size += k4G;
    return size;
}

uint32_t AUDIOWAV_CheckAndFixDataChunkSize(_HFile* stream, uint32_t size) {
    if (!stream || (size != 0 && size != 0xFFFFFFFFu)) return size;
    const int64_t fileSize = ZKIO_FileSize(stream);
    if (fileSize <= 0) return size;
    return uint32_t(fileSize - ZKIO_FilePosition(stream));
}

int64_t AUDIOWAV_CheckAndFixDataChunkSize64(_HFile* stream, int64_t size) {
    if (!stream || size > 0) return size;
    const int64_t fileSize = ZKIO_FileSize(stream);
    if (fileSize <= 0) return size;
    return fileSize - ZKIO_FilePosition(stream);
}

int AUDIOWAV_ReadChunkHeaderEx(_HFile* stream, _AUDIOWAVCHUNK* chunk, uint32_t* formType) {
    if (!stream || !chunk) return 0;
    if (ZKIO_FilePosition(stream) & 1) {
        uint8_t pad = 0;
        if (ZKIO_ReadData(stream, &pad, 1) != 1) return 0;
        // Some writers leave the pad byte out: a non-zero byte is the next identifier.
        if (pad != 0 && !ZKIO_Seek(stream, -1, 1)) return 0;
    }
    if (formType) *formType = 0;
    uint8_t h[8];
    if (ZKIO_ReadData(stream, h, 8) != 8) return 0;
    chunk->id = le32(h);
    const uint32_t raw = le32(h + 4);
    chunk->size = raw;
    if (chunk->id == kData) {
        const int64_t fileSize = ZKIO_FileSize(stream);
        const int64_t remaining = std::max<int64_t>(fileSize - ZKIO_FilePosition(stream), 0);
        if (fileSize > 0) {
            const int64_t fixed = std::min(AUDIOWAV_CorrectDataSizeOverlfow(raw, remaining), remaining);
            if (fixed != int64_t(raw) && !isWritable(stream))
                ZKDEBUG_Log(-1, "Wav 'data' chunk size was corrected (%u to %lu)!", raw,
                            (unsigned long)fixed);
            chunk->size = uint64_t(fixed);
        }
        return 1;
    }
    if (chunk->id == kLIST || chunk->id == kList || chunk->id == kRIFF || chunk->id == kRiff) {
        if (raw >= 1 && raw <= 3) {
            ZKDEBUG_Log(-1, "Wav file has a malformed LIST or RIFF chunk!");
            return 0;
        }
        uint8_t f[4];
        if (ZKIO_ReadData(stream, f, 4) != 4) {
            ZKDEBUG_Log(-1, "Wav file has a malformed LIST or RIFF chunk!");
            return 0;
        }
        if (formType)
            *formType = le32(f);
        else
            chunk->id = le32(f);
        chunk->size = raw == 0 ? 0 : raw - 4;
    }
    return 1;
}

int64_t AUDIOWAV_SearchChunkPositionEx(_HFile* stream, uint32_t wantedId, uint32_t stopId, int32_t* size) {
    if (size) *size = 0;
    if (!AUDIOWAV_CheckFileHeaderEx(stream, 1)) return -1;
    int64_t position = ZKIO_FilePosition(stream);
    _AUDIOWAVCHUNK chunk{};
    while (AUDIOWAV_ReadChunkHeaderEx(stream, &chunk, nullptr)) {
        if (stopId != 0 && chunk.id == stopId) return -1;
        if (chunk.id == wantedId) {
            if (size) *size = int32_t(uint32_t(chunk.size));
            return position;
        }
        if (!ZKIO_Seek(stream, int64_t(chunk.size), 1)) return -1;
        position = ZKIO_FilePosition(stream);
    }
    return -1;
}

int AUDIOWAV_WriteChunkHeaderEx2(_HFile* stream, uint32_t id, uint32_t size, uint32_t formType,
                                 int64_t* position) {
    if (!stream) return 0;
    if (ZKIO_FilePosition(stream) & 1) {
        const uint8_t zero = 0;
        if (ZKIO_WriteData(stream, &zero, 1) != 1) return 0;
    }
    if (position) *position = ZKIO_FilePosition(stream);
    uint8_t h[12];
    const int n = buildHeader(h, id, size, formType);
    return writeAll(stream, h, n) ? 1 : 0;
}

int AUDIOWAV_WriteChunkHeaderEx(_HFile* stream, _AUDIOWAVCHUNKHEADER header, uint32_t formType,
                                int64_t* position) {
    return AUDIOWAV_WriteChunkHeaderEx2(stream, header.id, header.size, formType, position);
}

int AUDIOWAV_WriteAudioChunkHeaderEx2(_AUDIOFILE* file, uint32_t id, uint32_t size, uint32_t formType) {
    if (!file) return 0;
    if (AUDIO_FilePosition(file) & 1) {
        const uint8_t zero = 0;
        if (AUDIO_WriteDataEx(file, &zero, 1, 0) != 1) return 0;
    }
    uint8_t h[12];
    const int n = buildHeader(h, id, size, formType);
    return AUDIO_WriteDataEx(file, h, n, 0) == n ? 1 : 0;
}

int AUDIOWAV_WriteAudioChunkHeaderEx(_AUDIOFILE* file, _AUDIOWAVCHUNKHEADER header, uint32_t formType) {
    return AUDIOWAV_WriteAudioChunkHeaderEx2(file, header.id, header.size, formType);
}

int AUDIOWAV_RewriteFileHeader(_HFile* stream) {
    if (!stream || !isWritable(stream)) return 0;
    const int64_t saved = ZKIO_FilePosition(stream);
    if (!ZKIO_Seek(stream, 0, 2)) return 0;
    const int64_t newSize = ZKIO_FilePosition(stream) - 8;
    uint8_t h[12];
    if (!ZKIO_Seek(stream, 0, 0) || ZKIO_ReadData(stream, h, 12) != 12) return 0;
    const uint32_t id = le32(h);
    if (id == kRIFF || id == kRiff) {
        put32(h + 4, uint32_t(newSize));
        if (!ZKIO_Seek(stream, 0, 0) || !writeAll(stream, h, 12)) return 0;
        return ZKIO_Seek(stream, saved, 0) ? 1 : 0;
    }
    if (id != kRF64 && id != kRf64) return 0;
    const uint32_t stored = uint32_t(std::min<int64_t>(newSize, 0xFFFFFFFFll));
    if (le32(h + 4) != stored || newSize > 0xFFFFFFFFll) {
        put32(h + 4, stored);
        if (!ZKIO_Seek(stream, 0, 0) || !writeAll(stream, h, 12)) return 0;
    }
    if (!ZKIO_Seek(stream, 12, 0)) return 0;
    _AUDIOWAVCHUNK chunk{};
    uint32_t last = 0;
    while (AUDIOWAV_ReadChunkHeaderEx(stream, &chunk, nullptr)) {
        last = chunk.id;
        if (chunk.id == kDs64) break;
        if (chunk.id == kData) return 0;
        if (!ZKIO_Seek(stream, int64_t(chunk.size), 1)) return 0;
    }
    if (last != kDs64) return 0;
    uint8_t v[8];
    put64(v, uint64_t(newSize));
    return writeAll(stream, v, 8) ? 1 : 0;
}

int AUDIOWAV_FinishFileHeader(_HFile* stream, int64_t dataBytes, int64_t frames) {
    if (!stream || dataBytes < 0 || frames < 0 || !ZKIO_Flush(stream) || !ZKIO_Seek(stream, 0, 2)) return 0;
    if (ZKIO_FilePosition(stream) & 1) {
        const uint8_t zero = 0;
        if (!writeAll(stream, &zero, 1)) return 0;
    }
    const int64_t riffSize = ZKIO_FilePosition(stream) - 8;
    uint8_t h[12];
    if (!ZKIO_Seek(stream, 0, 0) || ZKIO_ReadData(stream, h, 12) != 12) return 0;
    const uint32_t id = le32(h);
    const bool large = riffSize > 0xFFFFFFFFll || dataBytes > 0xFFFFFFFFll;
    int32_t factSize = 0;
    const int64_t factAt = AUDIOWAV_SearchChunkPositionEx(stream, kFact, kData, &factSize);
    if (factAt >= 0 && factSize >= 4) {
        const uint32_t count = uint32_t(std::min<int64_t>(frames, 0xFFFFFFFFll));
        if (!ZKIO_Seek(stream, factAt + (factAt & 1) + 8, 0) || !ZKIO_PutLEu32(stream, count)) return 0;
    }
    if ((id == kRIFF || id == kRiff) && !large) {
        int32_t ignored = 0;
        if (!ZKIO_Seek(stream, 0, 0) ||
            !AUDIOWAV_WriteChunkHeaderEx2(stream, kRIFF, uint32_t(riffSize), kWAVE, nullptr))
            return 0;
        const int64_t dataAt = AUDIOWAV_SearchChunkPositionEx(stream, kData, 0, &ignored);
        if (dataAt < 0) return 1;
        return ZKIO_Seek(stream, dataAt, 0) &&
                       AUDIOWAV_WriteChunkHeaderEx2(stream, kData, uint32_t(dataBytes), 0, nullptr)
                   ? 1
                   : 0;
    }
    int32_t reserved = 0;
    int64_t ds64At = -1;
    if (id == kRF64 || id == kRf64) {
        ds64At = AUDIOWAV_SearchChunkPositionEx(stream, kDs64, kData, &reserved);
    } else if (id == kRIFF || id == kRiff) {
        // Other tools do the same: a reserved JUNK chunk becomes the ds64 chunk.
        ds64At = AUDIOWAV_SearchChunkPositionEx(stream, kJunk, kData, &reserved);
        if (ds64At >= 0 && uint32_t(reserved) < kDs64Size) ds64At = -1;
    }
    if (ds64At < 0) {
        ZKDEBUG_Error(0,
                      "AUDIOWAV_FinishFileHeader: no room for a ds64 chunk, sizes above 4 GiB not written");
        return 0;
    }
    put32(h, kRF64);
    put32(h + 4, large ? 0xFFFFFFFFu : uint32_t(riffSize));
    if (!ZKIO_Seek(stream, 0, 0) || !writeAll(stream, h, 12)) return 0;
    uint8_t ds[8 + kDs64Size];
    put32(ds, kDs64);
    put32(ds + 4, uint32_t(reserved)); // a larger reservation keeps its size; the rest reads as zeros
    put64(ds + 8, uint64_t(riffSize));
    put64(ds + 16, uint64_t(dataBytes));
    put64(ds + 24, uint64_t(frames));
    put32(ds + 32, 0);
    if (!ZKIO_Seek(stream, ds64At, 0) ||
        !AUDIOWAV_WriteChunkHeaderEx2(stream, kDs64, uint32_t(reserved), 0, nullptr) ||
        !writeAll(stream, ds + 8, kDs64Size))
        return 0;
    int32_t ignored = 0;
    const int64_t dataAt = AUDIOWAV_SearchChunkPositionEx(stream, kData, 0, &ignored);
    if (dataAt < 0) return 0;
    const uint32_t dataField = dataBytes > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(dataBytes);
    return ZKIO_Seek(stream, dataAt, 0) && AUDIOWAV_WriteChunkHeaderEx2(stream, kData, dataField, 0, nullptr)
               ? 1
               : 0;
}

int AUDIOWAV_ReadGUID(_HFile* stream, _AUDIOGUID* guid) {
    if (!stream || !guid) return 0;
    uint32_t d1 = 0;
    uint16_t d2 = 0, d3 = 0;
    int64_t d4 = 0;
    ZKIO_GetLEu32(stream, &d1);
    ZKIO_GetLEu16(stream, &d2);
    ZKIO_GetLEu16(stream, &d3);
    ZKIO_GetBE64(stream, &d4);
    *guid = _AUDIOGUID{d1, d2, d3, uint64_t(d4)};
    return 1;
}

int AUDIOWAV_WriteGUID(_HFile* stream, _AUDIOGUID guid) {
    if (!stream) return 0;
    uint8_t b[16];
    guidBytes(guid, b);
    int ok = 1;
    // Every group is written even after one failed.
    ok &= writeAll(stream, b, 4);
    ok &= writeAll(stream, b + 4, 2);
    ok &= writeAll(stream, b + 6, 2);
    ok &= writeAll(stream, b + 8, 8);
    return ok;
}

int AUDIOWAV_WriteAudioGUID(_AUDIOFILE* file, _AUDIOGUID guid) {
    if (!file) return 0;
    uint8_t b[16];
    guidBytes(guid, b);
    int ok = 1;
    ok &= AUDIO_WriteDataEx(file, b, 4, 0) == 4;
    ok &= AUDIO_WriteDataEx(file, b + 4, 2, 0) == 2;
    ok &= AUDIO_WriteDataEx(file, b + 6, 2, 0) == 2;
    ok &= AUDIO_WriteDataEx(file, b + 8, 8, 0) == 8;
    return ok;
}

bool AUDIOWAV_CompareGUID(_AUDIOGUID a, _AUDIOGUID b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 && a.data4 == b.data4;
}

} // extern "C"
