// Tags of Wave64 files: the INFO list, summary list, bext and id3 chunks, where they go when a
// file is written, and the update of an existing file (in place when the tags end the file, else
// through a rewritten copy).
#include "formats/w64_walk.h"
#include "regions/tag_tail.h"
#include "zavokit/zk_conv.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"
#include "zavosignal/audio_w64.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The ID3 glue lives apart; without it ID3 chunks are neither read nor rewritten, only kept.
extern "C" __attribute__((weak)) int64_t ID3Tag_WriteV2ToHFile(_AUDIOMETADATA* metadata, _HFile* stream);
extern "C" __attribute__((weak)) _AUDIOMETADATA* ID3Tag_ReadFromHFileChunk(_HFile* stream, int64_t start,
                                                                           int64_t size);

using zavo::formats::W64Chunk;
using zavo::formats::W64Walk;
using zavo::formats::w64SameGuid;

namespace {

// Tag runs longer than this are not kept in memory: such files take the rewrite path.
constexpr int64_t kW64MaxKeptTail = 64ll << 20;

struct SummaryRow {
    char tag[5];
    const char* key;
};

const SummaryRow kSummaryRows[] = {
    {"INAM", "libmirva.metafield.title"},     {"IART", "libmirva.metafield.artist"},
    {"IPRD", "libmirva.metafield.album_name"}, {"ICMT", "libmirva.metafield.comments"},
    {"IGNR", "libmirva.metafield.genre"},     {"ICRD", "libmirva.metafield.releasedate"},
    {"ICOP", "libmirva.metafield.copyright"}, {"ISFT", "libmirva.metafield.software"},
    {"IENG", "libmirva.metafield.engineer"},  {"ISRC", "libmirva.metafield.isrc"},
    {"IPRO", "libmirva.metafield.publisher"},
};

uint32_t tagValue(const char* t) {
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

const char* keyOfTag(uint32_t tag) {
    for (const SummaryRow& r : kSummaryRows)
        if (tagValue(r.tag) == tag) return r.key;
    return nullptr;
}

bool writeAll(_HFile* s, const void* data, int64_t n) {
    return n == 0 || ZKIO_WriteData(s, data, n) == n;
}

// Cuts the stream back to where a failed chunk began.
int64_t cutBack(_HFile* s, int64_t start, int64_t result) {
    ZKIO_Truncate(s, start);
    ZKIO_Seek(s, start, 0);
    return result;
}

bool isInfoList(_HFile* s, const W64Chunk& c) {
    if (c.markerBlock || !w64SameGuid(c.guid, AUDIOW64_LIST_GUID) || c.payload < 4) return false;
    char type[4];
    return ZKIO_Seek(s, c.body(), 0) && ZKIO_ReadData(s, type, 4) == 4 && std::memcmp(type, "INFO", 4) == 0;
}

// Chunks an update replaces (filler included). ID3 only when this build can write it again.
bool isTagChunk(const W64Chunk& c) {
    if (c.markerBlock) return false;
    return w64SameGuid(c.guid, AUDIOW64_LIST_GUID) || w64SameGuid(c.guid, AUDIOW64_SUMM_GUID) ||
           w64SameGuid(c.guid, AUDIOW64_BEXT_GUID) || w64SameGuid(c.guid, AUDIOW64_JUNK_GUID) ||
           (w64SameGuid(c.guid, AUDIOW64_ID3_GUID) && ID3Tag_WriteV2ToHFile);
}

// ---- Summary list entries ----

struct SummaryEntry {
    uint32_t tag;
    std::vector<uint8_t> value;
};

// The entries of the first summary list; false without one.
bool readSummary(_HFile* s, std::vector<SummaryEntry>& out, bool foreignOnly) {
    W64Walk walk(s, false);
    W64Chunk c;
    while (walk.next(c)) {
        if (c.markerBlock || !w64SameGuid(c.guid, AUDIOW64_SUMM_GUID)) continue;
        uint32_t count = 0;
        if (c.payload < 4 || !walk.seekBody(c) || !ZKIO_GetLEu32(s, &count)) return false;
        int64_t left = c.payload - 4;
        for (uint32_t i = 0; i < count && left >= 8; ++i) {
            uint32_t tag = 0, length = 0;
            if (!ZKIO_GetLEu32(s, &tag) || !ZKIO_GetLEu32(s, &length)) break;
            left -= 8;
            if (length == 0 || int64_t(length) > left) break;
            left -= length;
            if (foreignOnly && keyOfTag(tag)) {
                if (!ZKIO_Seek(s, length, 1)) break;
                continue;
            }
            SummaryEntry e{tag, std::vector<uint8_t>(length)};
            if (ZKIO_ReadData(s, e.value.data(), length) != int64_t(length)) break;
            out.push_back(std::move(e));
        }
        return true;
    }
    return false;
}

_AUDIOMETADATA* readSummaryTags(_HFile* s, const char*) {
    std::vector<SummaryEntry> entries;
    if (!s || !readSummary(s, entries, false)) return nullptr;
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    if (!m) return nullptr;
    for (const SummaryEntry& e : entries) {
        const char* key = keyOfTag(e.tag);
        if (!key) continue;
        std::vector<char> text(2 * e.value.size() + 1);
        if (ZKCONV_Utf16LEToUtf8(e.value.data(), int(e.value.size() / 2), text.data(), int(text.size())) > 0)
            AUDIOMETADATA_SetMetaData(m, key, text.data());
    }
    if (AUDIOMETADATA_NumFields(m) > 0) return m;
    AUDIOMETADATA_Destroy(m);
    return nullptr;
}

// ---- Readers ----

_AUDIOMETADATA* readInfo(_HFile* s, const char*) {
    W64Walk walk(s, false);
    W64Chunk c;
    while (walk.next(c))
        if (isInfoList(s, c)) return AUDIOWAV_ReadWaveInfoTags(s, c.body() + c.payload);
    return nullptr;
}

_AUDIOMETADATA* readBext(_HFile* s, const char*) {
    W64Walk walk(s, false);
    W64Chunk c;
    while (walk.next(c))
        if (!c.markerBlock && w64SameGuid(c.guid, AUDIOW64_BEXT_GUID))
            return walk.seekBody(c) ? AUDIOWAV_ReadWaveBextChunk(s, c.payload) : nullptr;
    return nullptr;
}

_AUDIOMETADATA* readId3(_HFile* s, const char*) {
    if (!ID3Tag_ReadFromHFileChunk) return nullptr;
    W64Walk walk(s, false);
    W64Chunk c;
    while (walk.next(c))
        if (!c.markerBlock && w64SameGuid(c.guid, AUDIOW64_ID3_GUID))
            return c.payload > 0 ? ID3Tag_ReadFromHFileChunk(s, c.body(), c.payload) : nullptr;
    return nullptr;
}

template <_AUDIOMETADATA* (*Read)(_HFile*, const char*)>
_AUDIOMETADATA* readPath(const char* path, const char* parameters) {
    if (!path) return nullptr;
    _HFile* s = ZKIO_Open(path, "r[suppress_messages=1]");
    if (!s) return nullptr;
    _AUDIOMETADATA* m = Read(s, parameters);
    ZKIO_CloseFile(s);
    return m;
}

// ---- Chunks rendered in memory first: bext and id3 ----

int64_t writeRendered(_HFile* s, const _AUDIOGUID& guid, _AUDIOMETADATA* metadata,
                      int64_t (*render)(_HFile*, _AUDIOMETADATA*)) {
    const int64_t start = ZKIO_FilePosition(s);
    if (start < 0) return -1;
    _HFile* memory = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
    if (!memory) return -1;
    const int64_t n = render(memory, metadata);
    int64_t size = 0;
    const void* bytes = ZKIO_GetMemoryStreamData(memory, &size);
    int64_t result = 0;
    if (n > 0 && size > 0) {
        result = AUDIOW64_WriteChunkHeader(s, guid, size) && writeAll(s, bytes, size) &&
                         AUDIOW64_WritePadding(s, size)
                     ? ZKIO_FilePosition(s) - start
                     : cutBack(s, start, -1);
    }
    ZKIO_CloseFile(memory);
    return result;
}

int64_t renderBext(_HFile* s, _AUDIOMETADATA* m) {
    return AUDIOWAV_WriteWaveBextChunk(s, m);
}

int64_t renderId3(_HFile* s, _AUDIOMETADATA* m) {
    return ID3Tag_WriteV2ToHFile ? ID3Tag_WriteV2ToHFile(m, s) : 0;
}

// ---- Writing into a written file ----

template <int64_t (*Chunk)(_HFile*, _AUDIOMETADATA*)> int writeHandle(_AUDIOMETADATA* metadata, _HFile* s) {
    if (!metadata || !s || !AUDIOW64_CheckFileHeader(s, nullptr) || !ZKIO_Seek(s, 0, 2)) return 0;
    const int64_t r = Chunk(s, metadata);
    if (r < 0) return 0;
    if (r == 0) return 1;
    return AUDIOW64_RewriteFileHeader(s);
}

int64_t summaryWithoutForeign(_HFile* s, _AUDIOMETADATA* m) {
    return AUDIOW64_WriteSummaryChunk(s, m, nullptr);
}

template <int (*Write)(_AUDIOMETADATA*, _HFile*)> int writePath(_AUDIOMETADATA* metadata, const char* path) {
    if (!metadata || !path) return 0;
    // An existing file is updated, not truncated: its header must still pass the test.
    _HFile* s = ZKIO_Open(path, "u[suppress_messages=1]");
    if (!s) return 0;
    const int r = Write(metadata, s);
    return ZKIO_CloseFile(s) && r ? 1 : 0;
}

// ---- Updating an existing file ----

struct ForeignHolder {
    _AUDIOW64FOREIGNSUMMARY* p = nullptr;
    ~ForeignHolder() { AUDIOW64_FreeForeignSummary(p); }
};

bool padTo8(_HFile* s) {
    const int64_t end = ZKIO_FileSize(s);
    if (end < 0 || !ZKIO_Seek(s, end, 0)) return false;
    const int64_t n = int64_t(AUDIOW64_AlignedSize(uint64_t(end))) - end;
    return n == 0 || ZKIO_WriteZeros(s, n) == n;
}

bool appendTags(_HFile* s, _AUDIOMETADATA* m, const _AUDIOW64FOREIGNSUMMARY* foreign) {
    return padTo8(s) && AUDIOW64_WriteInfoChunk(s, m) >= 0 && AUDIOW64_WriteSummaryChunk(s, m, foreign) >= 0 &&
           AUDIOW64_WriteBextChunk(s, m) >= 0 && AUDIOW64_WriteId3Chunk(s, m) >= 0 &&
           AUDIOW64_RewriteFileHeader(s) && ZKIO_Flush(s);
}

// 2 when the tags at the end of source were replaced in place; 0 when the file must be rewritten.
int updateInPlace(_AUDIOMETADATA* m, const char* source, const _AUDIOW64FOREIGNSUMMARY* foreign) {
    _HFile* s = ZKIO_Open(source, "u[suppress_messages=1]");
    if (!s) return 0;
    int result = 0;
    W64Walk walk(s, false);
    if (walk.ok()) {
        int64_t tail = -1, end = 40;
        bool seen = false, blocked = false;
        W64Chunk c;
        while (walk.next(c)) {
            end = c.next;
            if (isTagChunk(c)) {
                if (!seen) tail = c.header;
                seen = true;
            } else if (seen) {
                blocked = true;
                break;
            }
        }
        const int64_t size = walk.fileSize();
        if (tail < 0) tail = end;
        // Bytes after the last whole chunk (a chunk past the end) are not ours to drop.
        const bool clean = !walk.broken() && (seen || end == size);
        if (!blocked && clean && tail >= 40 && tail <= size && size - tail <= kW64MaxKeptTail) {
            if (zavo::regions::replaceTagTail(
                    s, tail, size, [&] { return appendTags(s, m, foreign); }, AUDIOW64_RewriteFileHeader,
                    "AUDIOW64META_UpdateFile", source))
                result = 2;
        }
    }
    if (!ZKIO_CloseFile(s) && result == 2) result = 0;
    return result;
}

int rewrite(_AUDIOMETADATA* m, const char* source, const char* destination,
            const _AUDIOW64FOREIGNSUMMARY* foreign) {
    _HFile* in = ZKIO_Open(source, "r[suppress_messages=1]");
    if (!in) return 0;
    W64Walk walk(in, false);
    if (!walk.ok()) {
        ZKIO_CloseFile(in);
        return 0;
    }
    _HFile* out = ZKIO_Open(destination, "w[suppress_messages=1]");
    if (!out) {
        ZKIO_CloseFile(in);
        return 0;
    }
    bool ok = ZKIO_CopyHFileChunkToHFile(in, 0, 40, out) == 40;
    W64Chunk c;
    while (ok && walk.next(c)) {
        if (isTagChunk(c)) continue;
        const int64_t bytes = c.body() + c.payload - c.header;
        const int64_t pad = int64_t(AUDIOW64_AlignedSize(uint64_t(bytes))) - bytes;
        ok = ZKIO_Seek(out, 0, 2) && ZKIO_CopyHFileChunkToHFile(in, c.header, bytes, out) == bytes &&
             ZKIO_Seek(out, 0, 2) && (pad == 0 || ZKIO_WriteZeros(out, pad) == pad);
    }
    // A chunk that claims more than the file holds cannot be copied whole.
    ok = ok && !walk.broken() && appendTags(out, m, foreign);
    ZKIO_CloseFile(in);
    ok = ZKIO_CloseFile(out) && ok;
    if (!ok) {
        ZKIOUTILS_DeleteFile(destination);
        ZKDEBUG_Error(-1, "AUDIOW64META_UpdateFile: rewriting %s failed", source);
    }
    return ok ? 1 : 0;
}

} // namespace

extern "C" {

int64_t AUDIOW64_WriteInfoChunk(_HFile* s, _AUDIOMETADATA* metadata) {
    if (!s || !metadata) return -1;
    const int64_t start = ZKIO_FilePosition(s);
    if (start < 0) return -1;
    if (!AUDIOW64_WriteChunkHeader(s, AUDIOW64_LIST_GUID, 0)) return cutBack(s, start, -1);
    const int64_t body = AUDIOWAV_WriteWaveInfoBody(s, metadata);
    if (body == 0) return cutBack(s, start, 0);
    if (body < 0) return cutBack(s, start, -1);
    if (!ZKIO_Seek(s, start, 0) || !AUDIOW64_WriteChunkHeader(s, AUDIOW64_LIST_GUID, body) ||
        !ZKIO_Seek(s, start + 24 + body, 0) || !AUDIOW64_WritePadding(s, body))
        return cutBack(s, start, -1);
    return ZKIO_FilePosition(s) - start;
}

int64_t AUDIOW64_WriteSummaryChunk(_HFile* s, _AUDIOMETADATA* metadata, const _AUDIOW64FOREIGNSUMMARY* foreign) {
    if (!s || !metadata) return -1;
    const int64_t start = ZKIO_FilePosition(s);
    if (start < 0) return -1;
    if (!AUDIOW64_WriteChunkHeader(s, AUDIOW64_SUMM_GUID, 0) || !ZKIO_PutLEu32(s, 0)) return cutBack(s, start, -1);
    uint32_t count = 0;
    int64_t payload = 4;
    for (const SummaryRow& r : kSummaryRows) {
        const char* text = AUDIOMETADATA_GetMetaData(metadata, r.key);
        if (!text || !*text) continue;
        std::vector<char> wide(2 * std::strlen(text) + 2);
        const int n = ZKCONV_Utf8ToUtf16LE(text, wide.data(), int(wide.size()));
        if (n <= 0) continue;
        const uint32_t length = uint32_t(n) + 2;
        if (!writeAll(s, r.tag, 4) || !ZKIO_PutLEu32(s, length) || !writeAll(s, wide.data(), length))
            return cutBack(s, start, -1);
        payload += 8 + length;
        ++count;
    }
    for (const _AUDIOW64FOREIGNENTRY* e = foreign ? foreign->first : nullptr; e; e = e->next) {
        if (!ZKIO_PutLEu32(s, e->tag) || !ZKIO_PutLEu32(s, e->length) || !writeAll(s, e->value, e->length))
            return cutBack(s, start, -1);
        payload += 8 + e->length;
        ++count;
    }
    if (count == 0) return cutBack(s, start, 0);
    if (!ZKIO_Seek(s, start, 0) || !AUDIOW64_WriteChunkHeader(s, AUDIOW64_SUMM_GUID, payload) ||
        !ZKIO_PutLEu32(s, count) || !ZKIO_Seek(s, start + 24 + payload, 0) || !AUDIOW64_WritePadding(s, payload))
        return cutBack(s, start, -1);
    return ZKIO_FilePosition(s) - start;
}

int64_t AUDIOW64_WriteBextChunk(_HFile* s, _AUDIOMETADATA* metadata) {
    if (!s || !metadata) return -1;
    if (!AUDIOMETADATA_BEXT_IsEnabled(metadata)) return 0;
    return writeRendered(s, AUDIOW64_BEXT_GUID, metadata, renderBext);
}

int64_t AUDIOW64_WriteId3Chunk(_HFile* s, _AUDIOMETADATA* metadata) {
    if (!s || !metadata) return -1;
    return writeRendered(s, AUDIOW64_ID3_GUID, metadata, renderId3);
}

_AUDIOW64FOREIGNSUMMARY* AUDIOW64_ReadForeignSummaryEntries(const char* path) {
    if (!path) return nullptr;
    _HFile* s = ZKIO_Open(path, "r[suppress_messages=1]");
    if (!s) return nullptr;
    std::vector<SummaryEntry> entries;
    try {
        readSummary(s, entries, true);
    } catch (...) {
        entries.clear();
    }
    ZKIO_CloseFile(s);
    if (entries.empty()) return nullptr;
    auto* holder = static_cast<_AUDIOW64FOREIGNSUMMARY*>(std::calloc(1, sizeof(_AUDIOW64FOREIGNSUMMARY)));
    if (!holder) return nullptr;
    _AUDIOW64FOREIGNENTRY** link = &holder->first;
    for (const SummaryEntry& e : entries) {
        auto* entry = static_cast<_AUDIOW64FOREIGNENTRY*>(std::calloc(1, sizeof(_AUDIOW64FOREIGNENTRY)));
        auto* value = static_cast<uint8_t*>(std::malloc(e.value.size()));
        if (!entry || !value) {
            std::free(entry);
            std::free(value);
            AUDIOW64_FreeForeignSummary(holder);
            return nullptr;
        }
        std::memcpy(value, e.value.data(), e.value.size());
        entry->tag = e.tag;
        entry->length = uint32_t(e.value.size());
        entry->value = value;
        *link = entry;
        link = &entry->next;
    }
    return holder;
}

void AUDIOW64_FreeForeignSummary(_AUDIOW64FOREIGNSUMMARY* foreign) {
    if (!foreign) return;
    for (_AUDIOW64FOREIGNENTRY* e = foreign->first; e;) {
        _AUDIOW64FOREIGNENTRY* next = e->next;
        std::free(e->value);
        std::free(e);
        e = next;
    }
    std::free(foreign);
}

int AUDIOW64META_UpdateFile(_AUDIOMETADATA* metadata, const char* source, const char* destination) {
    if (!metadata || !source || !destination) return 0;
    try {
        ForeignHolder foreign;
        if (AUDIOMETADATA_NumFields(metadata) > 0) foreign.p = AUDIOW64_ReadForeignSummaryEntries(source);
        if (updateInPlace(metadata, source, foreign.p) == 2) return 2;
        return rewrite(metadata, source, destination, foreign.p);
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOW64META_UpdateFile: out of memory");
        return 0;
    }
}

#define W64_FILTER(flags, description, name, readH, writeH)                                                        \
    {26, flags, description, name, readPath<readH>, readH, writePath<writeH>, writeH, AUDIOW64META_UpdateFile, nullptr}

const _AUDIOMETAFILTER W64INFOMetaFilter = W64_FILTER(0x7, "W64 INFO metadata filter", "W64INFO", readInfo,
                                                      writeHandle<AUDIOW64_WriteInfoChunk>);
const _AUDIOMETAFILTER W64SUMMARYMetaFilter = W64_FILTER(0x7, "W64 summarylist metadata filter", "W64SUMM",
                                                         readSummaryTags, writeHandle<summaryWithoutForeign>);
const _AUDIOMETAFILTER W64BEXTMetaFilter =
    W64_FILTER(0xF, "W64 bext metadata filter", "W64BEXT", readBext, writeHandle<AUDIOW64_WriteBextChunk>);
const _AUDIOMETAFILTER W64ID3MetaFilter =
    W64_FILTER(0x7, "W64 ID3 metadata filter", "W64ID3", readId3, writeHandle<AUDIOW64_WriteId3Chunk>);

} // extern "C"
