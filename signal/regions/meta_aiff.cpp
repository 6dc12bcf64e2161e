// Tags of AIFF and AIFC files (text chunks, and the ID3 chunk through the ID3 glue when present),
// the annotation of AU files, and the WSIG filter that neither yields nor takes tags.
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_text.h"
#include "zavosignal/audio_iff.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"

#include <cstring>
#include <string>
#include <vector>

// The ID3 tag writer lives with the ID3 glue; without it ID3 chunks are kept as they are.
extern "C" __attribute__((weak)) int64_t ID3Tag_WriteV2ToHFile(_AUDIOMETADATA* metadata, _HFile* stream);

namespace {

// Old tags longer than this are not kept in memory: such files take the rewrite path.
constexpr int64_t kAiffMaxKeptTail = 64ll << 20;
// A text chunk longer than this is not a tag.
constexpr uint32_t kAiffMaxText = 16u << 20;

struct AiffTextKey {
    const char* id;
    const char* key;
};
// In the order the writers append them.
constexpr AiffTextKey kAiffTexts[] = {{"ANNO", AUDIOMETADATA_KEY_COMMENTS},
                                      {"AUTH", AUDIOMETADATA_KEY_ARTIST},
                                      {"NAME", AUDIOMETADATA_KEY_TITLE},
                                      {"(c) ", "libmirva.metafield.copyright"}};

const char* aiffKeyOf(uint32_t id) {
    for (const AiffTextKey& t : kAiffTexts)
        if (id == AUDIOIFF_ID(t.id)) return t.key;
    return nullptr;
}

bool aiffIsId3(uint32_t id) {
    return id == AUDIOIFF_ID("ID3 ") || id == AUDIOIFF_ID("id3 ");
}

// Chunks an update rewrites; ID3 only when this build can write it again.
bool aiffIsTagChunk(uint32_t id) {
    return aiffKeyOf(id) != nullptr || (aiffIsId3(id) && ID3Tag_WriteV2ToHFile);
}

bool aiffWriteAll(_HFile* s, const void* data, int64_t n) {
    return n == 0 || ZKIO_WriteData(s, data, n) == n;
}

// Whether the form of the stream is the one a filter serves (1 AIFC, 0 AIFF, -1 either).
bool aiffFormMatches(_HFile* stream, int wantAifc, uint8_t* isAifc) {
    uint8_t aifc = 0;
    if (!AUDIOIFF_CheckFileHeader(stream, &aifc)) return false;
    if (isAifc) *isAifc = aifc;
    return wantAifc < 0 || bool(aifc) == bool(wantAifc);
}

template <int Form> _AUDIOMETADATA* aiffReadHandle(_HFile* stream, const char*) {
    if (!stream || !aiffFormMatches(stream, Form, nullptr) || !ZKIO_Seek(stream, 12, 0)) return nullptr;
    _AUDIOMETADATA* m = nullptr;
    const int64_t fileSize = ZKIO_FileSize(stream);
    _AUDIOIFFCHUNK c{};
    while (AUDIOIFF_ReadChunkHeader(stream, &c)) {
        const int64_t body = ZKIO_FilePosition(stream);
        const char* key = aiffKeyOf(c.ckID);
        // A text is bounded by its chunk, the file and a sane length.
        if (key && c.ckSize <= kAiffMaxText && (fileSize < 0 || body + int64_t(c.ckSize) <= fileSize + 1)) {
            std::vector<char> text(size_t(c.ckSize) + 1, 0);
            const int64_t got = ZKIO_ReadData(stream, text.data(), c.ckSize);
            if (got > 0) {
                text[size_t(got)] = 0;
                StripString(text.data());
                if (!m) m = AUDIOMETADATA_Create();
                if (m) AUDIOMETADATA_SetMetaData(m, key, text.data());
            }
        }
        if (!ZKIO_Seek(stream, body + int64_t(c.ckSize), 0)) break;
    }
    return m;
}

template <_AUDIOMETADATA* (*Read)(_HFile*, const char*)> _AUDIOMETADATA* readPathWith(const char* path,
                                                                                      const char* parameters) {
    if (!path) return nullptr;
    _HFile* stream = ZKIO_Open(path, "r[suppress_messages=1]");
    if (!stream) return nullptr;
    _AUDIOMETADATA* m = Read(stream, parameters);
    ZKIO_CloseFile(stream);
    return m;
}

// The text chunks, then the ID3 chunk, at the stream's position.
bool aiffAppendTags(_HFile* out, _AUDIOMETADATA* metadata) {
    for (const AiffTextKey& t : kAiffTexts) {
        const char* text = AUDIOMETADATA_GetMetaData(metadata, t.key);
        if (text && *text && !AUDIOIFF_WriteTagString(out, AUDIOIFF_ID(t.id), text)) return false;
    }
    if (!ID3Tag_WriteV2ToHFile) return true;
    _HFile* memory = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
    if (!memory) return false;
    const int64_t n = ID3Tag_WriteV2ToHFile(metadata, memory);
    int64_t size = 0;
    const void* bytes = ZKIO_GetMemoryStreamData(memory, &size);
    bool ok = true;
    if (n > 0 && size > 0) {
        const _AUDIOIFFCHUNK c{AUDIOIFF_ID("ID3 "), uint32_t((size + 1) & ~int64_t(1))};
        ok = size < 0xFFFFFFF0ll && AUDIOIFF_WriteChunkHeader(out, &c) && aiffWriteAll(out, bytes, size) &&
             ((size & 1) == 0 || ZKIO_PutByte(out, 0));
    }
    ZKIO_CloseFile(memory);
    return ok;
}

// Appends the text chunks to a file just written, and fixes the FORM size.
template <int Form> int aiffWriteHandle(_AUDIOMETADATA* metadata, _HFile* stream) {
    uint8_t aifc = 0;
    if (!metadata || !stream || !aiffFormMatches(stream, Form, &aifc) || !ZKIO_Seek(stream, 0, 2)) return 0;
    for (const AiffTextKey& t : kAiffTexts) {
        const char* text = AUDIOMETADATA_GetMetaData(metadata, t.key);
        if (text && *text && !AUDIOIFF_WriteTagString(stream, AUDIOIFF_ID(t.id), text)) return 0;
    }
    return ZKIO_FileSize(stream) - 8 <= 0xFFFFFFFFll && AUDIOIFF_WriteFileHeader(stream, aifc) ? 1 : 0;
}

template <int Form> int aiffWritePath(_AUDIOMETADATA* metadata, const char* path) {
    if (!metadata || !path) return 0;
    // An existing file is updated, not truncated: its header must still pass the test.
    _HFile* stream = ZKIO_Open(path, "u[suppress_messages=1]");
    if (!stream) return 0;
    const int r = aiffWriteHandle<Form>(metadata, stream);
    return ZKIO_CloseFile(stream) && r ? 1 : 0;
}

struct AiffChunkAt {
    uint32_t id;
    int64_t header;
    int64_t size;
};

// The chunks after the FORM header; false when the header fails.
bool aiffWalk(_HFile* s, std::vector<AiffChunkAt>& chunks, uint8_t* aifc) {
    if (!AUDIOIFF_CheckFileHeader(s, aifc) || !ZKIO_Seek(s, 12, 0)) return false;
    const int64_t fileSize = ZKIO_FileSize(s);
    _AUDIOIFFCHUNK c{};
    for (;;) {
        const int64_t at = ZKIO_FilePosition(s);
        if (fileSize >= 0 && at + 8 > fileSize) break;
        if (!AUDIOIFF_ReadChunkHeader(s, &c)) break;
        // The last chunk may lack its pad byte.
        int64_t size = c.ckSize;
        if (fileSize >= 0 && at + 8 + size > fileSize) size = fileSize - at - 8;
        chunks.push_back({c.ckID, at, size});
        if (!ZKIO_Seek(s, at + 8 + size, 0)) break;
    }
    return true;
}

int aiffUpdateInPlace(_AUDIOMETADATA* metadata, const char* source) {
    _HFile* s = ZKIO_Open(source, "u[suppress_messages=1]");
    if (!s) return 0;
    int result = 0;
    std::vector<AiffChunkAt> chunks;
    uint8_t aifc = 0;
    if (aiffWalk(s, chunks, &aifc)) {
        int64_t tail = -1;
        bool seen = false, blocked = false;
        for (const AiffChunkAt& c : chunks) {
            if (aiffIsTagChunk(c.id)) {
                if (!seen) tail = c.header;
                seen = true;
            } else if (seen) {
                blocked = true;
                break;
            } else {
                tail = -1;
            }
        }
        const int64_t end = ZKIO_FileSize(s);
        if (tail < 0) tail = end;
        if (!blocked && end > 0 && tail >= 12 && tail <= end && end - tail <= kAiffMaxKeptTail) {
            // The old tags stay in memory until the new ones are written.
            std::vector<uint8_t> kept(size_t(end - tail));
            if (ZKIO_Seek(s, tail, 0) &&
                (kept.empty() || ZKIO_ReadData(s, kept.data(), int64_t(kept.size())) == int64_t(kept.size())) &&
                ZKIO_Truncate(s, tail)) {
                if (ZKIO_Seek(s, 0, 2) && aiffAppendTags(s, metadata) && ZKIO_Flush(s) &&
                    ZKIO_FileSize(s) - 8 <= 0xFFFFFFFFll && AUDIOIFF_WriteFileHeader(s, aifc) && ZKIO_Flush(s)) {
                    result = 2;
                } else {
                    const bool restored = ZKIO_Truncate(s, tail) && ZKIO_Seek(s, tail, 0) &&
                                          aiffWriteAll(s, kept.data(), int64_t(kept.size())) &&
                                          AUDIOIFF_WriteFileHeader(s, aifc) && ZKIO_Flush(s);
                    if (!restored)
                        ZKDEBUG_Error(-1, "AUDIOIFFMETA_UpdateFile: the old tags of %s could not be written back",
                                      source);
                }
            }
        }
    }
    if (!ZKIO_CloseFile(s) && result == 2) result = 0;
    return result;
}

int aiffRewrite(_AUDIOMETADATA* metadata, const char* source, const char* destination) {
    _HFile* in = ZKIO_Open(source, "r[suppress_messages=1]");
    if (!in) return 0;
    std::vector<AiffChunkAt> chunks;
    uint8_t aifc = 0;
    if (!aiffWalk(in, chunks, &aifc)) {
        ZKIO_CloseFile(in);
        return 0;
    }
    _HFile* out = ZKIO_Open(destination, "w[suppress_messages=1]");
    if (!out) {
        ZKIO_CloseFile(in);
        return 0;
    }
    uint8_t header[12];
    bool ok = ZKIO_Seek(in, 0, 0) && ZKIO_ReadData(in, header, 12) == 12 && aiffWriteAll(out, header, 12);
    for (const AiffChunkAt& c : chunks) {
        if (!ok) break;
        if (aiffIsTagChunk(c.id)) continue;
        uint8_t h[8];
        ok = ZKIO_Seek(in, c.header, 0) && ZKIO_ReadData(in, h, 8) == 8 && aiffWriteAll(out, h, 8) &&
             (c.size == 0 || ZKIO_CopyDataFromHFileEx(out, in, c.size) == c.size);
        if (ok && (c.size & 1)) ok = ZKIO_PutByte(out, 0);
    }
    ok = ok && aiffAppendTags(out, metadata) && ZKIO_Flush(out) && ZKIO_FileSize(out) - 8 <= 0xFFFFFFFFll &&
         AUDIOIFF_WriteFileHeader(out, aifc);
    ZKIO_CloseFile(in);
    ok = ZKIO_CloseFile(out) && ok;
    if (!ok) {
        ZKIOUTILS_DeleteFile(destination);
        ZKDEBUG_Error(-1, "AUDIOIFFMETA_UpdateFile: rewriting %s failed", source);
    }
    return ok ? 1 : 0;
}

// ---- AU ----

_AUDIOMETADATA* auReadHandle(_HFile* stream, const char*) {
    if (!stream || !ZKIO_Seek(stream, 0, 0)) return nullptr;
    uint8_t h[24];
    if (ZKIO_ReadData(stream, h, 24) != 24) return nullptr;
    uint32_t offset;
    if (std::memcmp(h, ".snd", 4) == 0)
        offset = uint32_t(h[4]) << 24 | uint32_t(h[5]) << 16 | uint32_t(h[6]) << 8 | h[7];
    else if (std::memcmp(h, "dns.", 4) == 0)
        offset = uint32_t(h[7]) << 24 | uint32_t(h[6]) << 16 | uint32_t(h[5]) << 8 | h[4];
    else
        return nullptr;
    if (offset < 25 || offset > 1048600) return nullptr;
    std::vector<char> text(offset - 24 + 1, 0);
    if (ZKIO_ReadData(stream, text.data(), offset - 24) != int64_t(offset - 24)) return nullptr;
    // The text ends at its first zero byte.
    if (std::strlen(text.data()) == 0) return nullptr;
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    if (m) AUDIOMETADATA_SetComments(m, text.data());
    return m;
}

// ---- WSIG: no tags either way ----

_AUDIOMETADATA* wsigReadHandle(_HFile* stream, const char*) {
    uint8_t h[12];
    if (stream && ZKIO_Seek(stream, 0, 0)) ZKIO_ReadData(stream, h, 12);
    return nullptr;
}

_AUDIOMETADATA* wsigReadPath(const char* path, const char* parameters) {
    return readPathWith<wsigReadHandle>(path, parameters);
}

int wsigWriteHandle(_AUDIOMETADATA*, _HFile* stream) {
    uint8_t h[12];
    if (stream && ZKIO_Seek(stream, 0, 0)) ZKIO_ReadData(stream, h, 12);
    return 0;
}

int wsigWritePath(_AUDIOMETADATA* metadata, const char* path) {
    if (!path) return 0;
    _HFile* stream = ZKIO_Open(path, "u[suppress_messages=1]");
    if (!stream) return 0;
    wsigWriteHandle(metadata, stream);
    ZKIO_CloseFile(stream);
    return 0;
}

} // namespace

extern "C" {

int AUDIOIFFMETA_UpdateFile(_AUDIOMETADATA* metadata, const char* source, const char* destination) {
    if (!metadata || !source || !destination) return 0;
    try {
        if (aiffUpdateInPlace(metadata, source) == 2) return 2;
        return aiffRewrite(metadata, source, destination);
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOIFFMETA_UpdateFile: out of memory");
        return 0;
    }
}

// Each filter serves its own form, so a file's tags are written once.
const _AUDIOMETAFILTER AIFFMetaFilter = {9,
                                         0x7,
                                         "AIFF metadata filter",
                                         "AIFF",
                                         readPathWith<aiffReadHandle<0>>,
                                         aiffReadHandle<0>,
                                         aiffWritePath<0>,
                                         aiffWriteHandle<0>,
                                         AUDIOIFFMETA_UpdateFile,
                                         nullptr};

const _AUDIOMETAFILTER AIFCMetaFilter = {9,
                                         0x7,
                                         "AIFC metadata filter",
                                         "AIFC",
                                         readPathWith<aiffReadHandle<1>>,
                                         aiffReadHandle<1>,
                                         aiffWritePath<1>,
                                         aiffWriteHandle<1>,
                                         AUDIOIFFMETA_UpdateFile,
                                         nullptr};

const _AUDIOMETAFILTER AUMetaFilter = {7,       0x1,     "AU metadata filter", "AU", readPathWith<auReadHandle>,
                                       auReadHandle, nullptr, nullptr, nullptr, nullptr};

const _AUDIOMETAFILTER WSIGINFOMetaFilter = {24,           0x3,           "WSIG metadata filter",
                                             "WSIGINFO",   wsigReadPath,  wsigReadHandle,
                                             wsigWritePath, wsigWriteHandle, nullptr,
                                             nullptr};

} // extern "C"
