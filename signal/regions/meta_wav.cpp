// Meta filters of WAV and RF64 files: the INFO list, the "bext" and "cart" chunks, where each goes
// when a file is written, and the update of an existing file (in place when the tags end the file,
// else through a rewritten copy).
#include "formats/wav_walk.h"
#include "regions/tag_tail.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"
#include "zavosignal/audio_wav.h"

#include <cstring>
#include <string>
#include <vector>

// The ID3 tag writer lives with the ID3 glue; without it ID3 chunks are kept as they are.
extern "C" __attribute__((weak)) int64_t ID3Tag_WriteV2ToHFile(_AUDIOMETADATA* metadata, _HFile* stream);

using zavo::formats::fourcc;
using zavo::formats::WavChunk;
using zavo::formats::WavWalk;

namespace {

// Tag runs longer than this are not kept in memory: such files take the rewrite path.
constexpr int64_t kMaxKeptTail = 64ll << 20;

bool isInfoList(const WavChunk& c) {
    return c.isList() && c.listType == fourcc("INFO");
}
bool isId3(const WavChunk& c) {
    return c.id == fourcc("id3 ") || c.id == fourcc("ID3 ");
}
bool isBext(const WavChunk& c) {
    return c.id == fourcc("bext") || c.id == fourcc("BEXT");
}
bool isCart(const WavChunk& c) {
    return c.id == fourcc("cart") || c.id == fourcc("CART");
}
bool isFiller(const WavChunk& c) {
    return c.id == fourcc("JUNK") || c.id == fourcc("junk") || c.id == fourcc("NULL");
}
// Chunks an update rewrites. ID3 only when this build can write ID3 tags again.
bool isTagChunk(const WavChunk& c) {
    return isInfoList(c) || isBext(c) || isCart(c) || (isId3(c) && ID3Tag_WriteV2ToHFile);
}

bool writeAll(_HFile* stream, const void* data, int64_t count) {
    return count == 0 || ZKIO_WriteData(stream, data, count) == count;
}

bool padToEven(_HFile* stream) {
    if (!(ZKIO_FilePosition(stream) & 1)) return true;
    const uint8_t zero = 0;
    return writeAll(stream, &zero, 1);
}

// ---- Reading ----

_AUDIOMETADATA* readInfo(_HFile* stream, const char*) {
    if (!stream) return nullptr;
    WavWalk walk(stream, true);
    WavChunk c;
    while (walk.next(c)) {
        if (!isInfoList(c)) continue;
        return walk.seekBody(c) ? AUDIOWAV_ReadWaveInfoTags(stream, c.end()) : nullptr;
    }
    return nullptr;
}

template <bool (*Match)(const WavChunk&), _AUDIOMETADATA* (*Read)(_HFile*, int64_t)>
_AUDIOMETADATA* readChunk(_HFile* stream, const char*) {
    if (!stream) return nullptr;
    WavWalk walk(stream, true);
    WavChunk c;
    while (walk.next(c)) {
        if (!Match(c)) continue;
        return walk.seekBody(c) ? Read(stream, c.size) : nullptr;
    }
    return nullptr;
}

template <_AUDIOMETADATA* (*Read)(_HFile*, const char*)>
_AUDIOMETADATA* readPath(const char* path, const char* parameters) {
    if (!path) return nullptr;
    _HFile* stream = ZKIO_Open(path, "r[suppress_messages=1]");
    if (!stream) return nullptr;
    _AUDIOMETADATA* m = Read(stream, parameters);
    ZKIO_CloseFile(stream);
    return m;
}

// ---- Writing into a written file ----

int writeInfo(_AUDIOMETADATA* metadata, _HFile* stream) {
    if (!metadata || !stream || !AUDIOWAV_CheckFileHeaderEx(stream, 1)) return 0;
    if (!ZKIO_Seek(stream, 0, 2) || !AUDIOWAV_WriteWaveInfoTags(stream, metadata)) return 0;
    return AUDIOWAV_RewriteFileHeader(stream);
}

struct Filler {
    int64_t header = -1;
    int64_t size = 0;
};

// The filler chunk for a chunk of need bytes in front of stopId: the first that takes it without
// moving anything, else the first found.
Filler findFiller(_HFile* stream, uint32_t stopId, int64_t need) {
    Filler first, fitting;
    WavWalk walk(stream, true);
    WavChunk c;
    while (walk.next(c) && c.id != stopId) {
        // A filler said to reach past the end of the file is no room at all.
        if (!isFiller(c) || (walk.fileSize() > 0 && c.end() > walk.fileSize())) continue;
        if (first.header < 0) first = {c.header, c.size};
        if (c.size == need || c.size >= need + 12) {
            fitting = {c.header, c.size};
            break;
        }
    }
    return fitting.header >= 0 ? fitting : first;
}

// The "fmt " chunk in front of "data".
bool findFormat(_HFile* stream, WavChunk& format) {
    WavWalk walk(stream, true);
    WavChunk c;
    while (walk.next(c)) {
        if (c.id == fourcc("data")) return false;
        if (c.id == fourcc("fmt ")) {
            format = c;
            return true;
        }
    }
    return false;
}

// Places a chunk of need body bytes (written by body()) into a filler in front of fillerStop, or
// else into new room next to "fmt " (before it when beforeFormat, after its body otherwise).
int placeChunk(_HFile* stream, const char* id, int64_t need, uint32_t fillerStop, bool beforeFormat,
               bool insertAtFillerBody, int64_t (*body)(_HFile*, _AUDIOMETADATA*), _AUDIOMETADATA* metadata,
               bool alwaysRewriteHeader) {
    if (need <= 0 || need > 0xFFFFFFF0ll) return 0;
    int64_t start = -1, slack = 0;
    bool inserted = false;
    const Filler filler = findFiller(stream, fillerStop, need);
    if (filler.header >= 0) {
        start = filler.header;
        if (filler.size == need || filler.size >= need + 12) {
            slack = filler.size;
        } else {
            const int64_t at = insertAtFillerBody ? filler.header + 8 : filler.header;
            if (!ZKIO_Seek(stream, at, 0) || !ZKIO_InsertData(stream, need + 12 - filler.size)) return 0;
            slack = need + 12;
            inserted = true;
        }
    } else {
        WavChunk format;
        if (!findFormat(stream, format)) return 0;
        start = beforeFormat ? format.header : format.end() + (format.end() & 1);
        if (!ZKIO_Seek(stream, start, 0) || !ZKIO_InsertData(stream, need + 8)) return 0;
        slack = need;
        inserted = true;
    }
    if (!ZKIO_Seek(stream, start, 0) || !writeAll(stream, id, 4) || !ZKIO_PutLEu32(stream, uint32_t(need)))
        return 0;
    const int64_t w = body(stream, metadata);
    if (w <= 0 || w > slack) return 0;
    const int64_t rest = slack - w;
    if (rest > 8) {
        if (!writeAll(stream, "JUNK", 4) || !ZKIO_PutLEu32(stream, uint32_t(rest - 8)) ||
            ZKIO_WriteZeros(stream, rest - 8) != rest - 8)
            return 0;
    } else if (rest > 0) {
        if (ZKIO_WriteZeros(stream, rest) != rest || !ZKIO_Seek(stream, start + 4, 0) ||
            !ZKIO_PutLEu32(stream, uint32_t(w + rest)))
            return 0;
    }
    if (inserted || alwaysRewriteHeader) return AUDIOWAV_RewriteFileHeader(stream);
    return ZKIO_Flush(stream) ? 1 : 0;
}

int writeBext(_AUDIOMETADATA* metadata, _HFile* stream) {
    if (!metadata || !stream) return 0;
    if (!AUDIOMETADATA_BEXT_IsEnabled(metadata)) return 1;
    if (!AUDIOWAV_CheckFileHeaderEx(stream, 1)) return 0;
    return placeChunk(stream, "bext", AUDIOMETADATA_BEXT_EstimatedLentgh(metadata), fourcc("fmt "), true, false,
                      AUDIOWAV_WriteWaveBextChunk, metadata, false);
}

int writeCart(_AUDIOMETADATA* metadata, _HFile* stream) {
    if (!metadata || !stream) return 0;
    if (!AUDIOMETADATA_CART_IsEnabled(metadata)) return 1;
    if (!AUDIOWAV_CheckFileHeaderEx(stream, 1)) return 0;
    return placeChunk(stream, "cart", AUDIOMETADATA_CART_EstimatedLentgh(metadata), fourcc("data"), false, true,
                      AUDIOWAV_WriteWaveCartChunk, metadata, true);
}

template <int (*Write)(_AUDIOMETADATA*, _HFile*)> int writePath(_AUDIOMETADATA* metadata, const char* path) {
    if (!metadata || !path) return 0;
    // An existing file is updated, not truncated: its header must still pass the test.
    _HFile* stream = ZKIO_Open(path, "u[suppress_messages=1]");
    if (!stream) return 0;
    const int r = Write(metadata, stream);
    return ZKIO_CloseFile(stream) && r ? 1 : 0;
}

int64_t estimateBext(_AUDIOMETADATA* metadata) {
    const int64_t n = AUDIOMETADATA_BEXT_EstimatedLentgh(metadata);
    return n > 0 ? n + 8 : 0;
}

int64_t estimateCart(_AUDIOMETADATA* metadata) {
    const int64_t n = AUDIOMETADATA_CART_EstimatedLentgh(metadata);
    return n > 0 ? n + 8 : 0;
}

// ---- Updating an existing file ----

// A body rendered into memory first, then written as one chunk when not empty.
bool appendRendered(_HFile* out, const char* id, _AUDIOMETADATA* metadata,
                    int64_t (*render)(_HFile*, _AUDIOMETADATA*)) {
    _HFile* memory = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
    if (!memory) return false;
    const int64_t n = render(memory, metadata);
    int64_t size = 0;
    const void* bytes = ZKIO_GetMemoryStreamData(memory, &size);
    bool ok = true;
    if (n > 0 && size > 0) {
        ok = size < 0xFFFFFFFFll &&
             AUDIOWAV_WriteChunkHeaderEx2(out, AUDIOWAV_FOURCC(id[0], id[1], id[2], id[3]), uint32_t(size), 0,
                                          nullptr) &&
             writeAll(out, bytes, size) && padToEven(out);
    }
    ZKIO_CloseFile(memory);
    return ok;
}

int64_t renderId3(_HFile* stream, _AUDIOMETADATA* metadata) {
    return ID3Tag_WriteV2ToHFile ? ID3Tag_WriteV2ToHFile(metadata, stream) : 0;
}

// The tag chunks at the end of out: INFO, ID3, bext, cart.
bool appendTags(_HFile* out, _AUDIOMETADATA* metadata) {
    if (!ZKIO_Seek(out, 0, 2) || !padToEven(out)) return false;
    return AUDIOWAV_WriteWaveInfoTags(out, metadata) && padToEven(out) &&
           appendRendered(out, "id3 ", metadata, renderId3) &&
           appendRendered(out, "bext", metadata, AUDIOWAV_WriteWaveBextChunk) &&
           appendRendered(out, "cart", metadata, AUDIOWAV_WriteWaveCartChunk);
}

// A RIFF file must stay below 4 GiB.
bool sizeFits(_HFile* stream, bool rf64) {
    return rf64 || ZKIO_FileSize(stream) - 8 <= 0xFFFFFFFFll;
}

// 2 when the tags at the end of source were replaced in place; 0 when the file must be rewritten.
int updateInPlace(_AUDIOMETADATA* metadata, const char* source) {
    _HFile* stream = ZKIO_Open(source, "u[suppress_messages=1]");
    if (!stream) return 0;
    int result = 0;
    WavWalk walk(stream, true);
    if (walk.ok()) {
        int64_t tail = -1;
        bool seen = false, blocked = false;
        WavChunk c;
        while (walk.next(c)) {
            if (isTagChunk(c) || isFiller(c)) {
                if (!seen) tail = c.header;
                seen = true;
            } else if (seen) {
                blocked = true;
                break;
            } else {
                tail = -1;
            }
        }
        const int64_t end = ZKIO_FileSize(stream);
        if (tail < 0) tail = end;
        const bool rf64 = walk.rf64();
        if (!blocked && end > 0 && tail >= 12 && tail <= end && end - tail <= kMaxKeptTail) {
            auto write = [&] {
                return appendTags(stream, metadata) && ZKIO_Flush(stream) && sizeFits(stream, rf64) &&
                       AUDIOWAV_RewriteFileHeader(stream) && ZKIO_Flush(stream);
            };
            if (zavo::regions::replaceTagTail(stream, tail, end, write, AUDIOWAV_RewriteFileHeader,
                                              "AUDIOWAVMETA_UpdateFile", source))
                result = 2;
        }
    }
    if (!ZKIO_CloseFile(stream) && result == 2) result = 0;
    return result;
}

int rewrite(_AUDIOMETADATA* metadata, const char* source, const char* destination) {
    _HFile* in = ZKIO_Open(source, "r[suppress_messages=1]");
    if (!in) return 0;
    WavWalk walk(in, true);
    if (!walk.ok()) {
        ZKIO_CloseFile(in);
        return 0;
    }
    _HFile* out = ZKIO_Open(destination, "w[suppress_messages=1]");
    if (!out) {
        ZKIO_CloseFile(in);
        return 0;
    }
    bool ok = true;
    uint8_t header[12];
    ok = ZKIO_Seek(in, 0, 0) && ZKIO_ReadData(in, header, 12) == 12 && writeAll(out, header, 12);
    WavChunk c;
    while (ok && walk.next(c)) {
        if (isTagChunk(c)) continue;
        // The chunk as it stands: its header bytes, list type and body.
        const int64_t headerBytes = c.body - c.header;
        ok = padToEven(out) && ZKIO_Seek(in, c.header, 0);
        std::vector<uint8_t> h(static_cast<size_t>(headerBytes), 0);
        ok = ok && ZKIO_ReadData(in, h.data(), headerBytes) == headerBytes && writeAll(out, h.data(), headerBytes);
        ok = ok && ZKIO_CopyDataFromHFileEx(out, in, c.size) == c.size;
    }
    ok = ok && appendTags(out, metadata) && ZKIO_Flush(out) && sizeFits(out, walk.rf64()) &&
         AUDIOWAV_RewriteFileHeader(out);
    ZKIO_CloseFile(in);
    ok = ZKIO_CloseFile(out) && ok;
    if (!ok) {
        ZKIOUTILS_DeleteFile(destination);
        ZKDEBUG_Error(-1, "AUDIOWAVMETA_UpdateFile: rewriting %s failed", source);
    }
    return ok ? 1 : 0;
}

} // namespace

extern "C" {

int AUDIOWAVMETA_UpdateFile(_AUDIOMETADATA* metadata, const char* source, const char* destination) {
    if (!metadata || !source || !destination) return 0;
    try {
        if (updateInPlace(metadata, source) == 2) return 2;
        return rewrite(metadata, source, destination);
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOWAVMETA_UpdateFile: out of memory");
        return 0;
    }
}

#define WAV_FILTER(tag, flags, description, name, readH, writeH, estimate)                                         \
    {tag,                                                                                                         \
     flags,                                                                                                       \
     description,                                                                                                 \
     name,                                                                                                        \
     readPath<readH>,                                                                                             \
     readH,                                                                                                       \
     writePath<writeH>,                                                                                           \
     writeH,                                                                                                      \
     AUDIOWAVMETA_UpdateFile,                                                                                     \
     estimate}

constexpr auto readBext = readChunk<isBext, AUDIOWAV_ReadWaveBextChunk>;
constexpr auto readCart = readChunk<isCart, AUDIOWAV_ReadWaveCartChunk>;

// RF64 keeps INFO and cart like RIFF does (the sizes of "ds64" are refreshed), so a title saved
// as RF64 is not lost.
const _AUDIOMETAFILTER WAVINFOMetaFilter =
    WAV_FILTER(3, 0x7, "WAV INFO metadata filter", "WAVINFO", readInfo, writeInfo, nullptr);
const _AUDIOMETAFILTER WAVBEXTMetaFilter =
    WAV_FILTER(3, 0xF, "WAV BEXT metadata filter", "WAVBEXT", readBext, writeBext, estimateBext);
const _AUDIOMETAFILTER WAVBEXTMetaFilterRF64 =
    WAV_FILTER(12, 0xF, "WAV BEXT metadata filter", "WAVBEXT", readBext, writeBext, estimateBext);
const _AUDIOMETAFILTER WAVCARTMetaFilter =
    WAV_FILTER(3, 0x17, "WAV CART metadata filter", "WAVCART", readCart, writeCart, estimateCart);
const _AUDIOMETAFILTER WAVINFOMetaFilterRF64 =
    WAV_FILTER(12, 0x7, "WAV INFO metadata filter", "WAVINFO", readInfo, writeInfo, nullptr);
const _AUDIOMETAFILTER WAVCARTMetaFilterRF64 =
    WAV_FILTER(12, 0x17, "WAV CART metadata filter", "WAVCART", readCart, writeCart, estimateCart);

} // extern "C"
