// Meta filters of the containers that carry ID3 tags: MP3 (an ID3v2 tag in front of the audio and
// an ID3v1 tag behind it), WAV and RF64 ("id3 " chunks), AIFF ("ID3 " chunks), and DSD files (DSF
// with an ID3v2 tag at its metadata offset; DSDIFF title and artist chunks).
#include "formats/wav_walk.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_id3.h"
#include "zavosignal/audio_iff.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"
#include "zavosignal/audio_wav.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

using zavo::formats::fourcc;
using zavo::formats::WavChunk;
using zavo::formats::WavWalk;

namespace {

// A DSDIFF text longer than this is not a tag.
constexpr int64_t kDsdMaxText = 16777216;

template <_AUDIOMETADATA* (*Read)(_HFile*, const char*)>
_AUDIOMETADATA* id3ReadPath(const char* path, const char* parameters) {
    if (!path) return nullptr;
    _HFile* s = ZKIO_Open(path, "r[suppress_messages=1]");
    if (!s) return nullptr;
    _AUDIOMETADATA* m = Read(s, parameters);
    ZKIO_CloseFile(s);
    return m;
}

template <int (*Write)(_AUDIOMETADATA*, _HFile*)> int id3WritePath(_AUDIOMETADATA* metadata, const char* path) {
    if (!metadata || !path) return 0;
    // The file holds the audio already: it is updated, not truncated.
    _HFile* s = ZKIO_Open(path, "u[suppress_messages=1]");
    if (!s) return 0;
    const int r = Write(metadata, s);
    return ZKIO_CloseFile(s) && r ? 1 : 0;
}

// The ID3v2 tag rendered into memory (empty when there is nothing to write).
std::vector<uint8_t> renderV2(_AUDIOMETADATA* metadata) {
    std::vector<uint8_t> out;
    _HFile* memory = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
    if (!memory) return out;
    if (ID3Tag_WriteV2ToHFile(metadata, memory) > 0) {
        int64_t size = 0;
        const auto* bytes = static_cast<const uint8_t*>(ZKIO_GetMemoryStreamData(memory, &size));
        if (bytes && size > 0) out.assign(bytes, bytes + size);
    }
    ZKIO_CloseFile(memory);
    return out;
}

bool writeAll(_HFile* s, const void* data, int64_t n) {
    return n == 0 || ZKIO_WriteData(s, data, n) == n;
}

// ---- MP3 ----

_AUDIOMETADATA* mp3Read(_HFile* stream, const char*) {
    if (!stream || !ZKIO_Seek(stream, 0, 0)) return nullptr;
    return ID3Tag_ReadFromHFile(stream);
}

int mp3Write(_AUDIOMETADATA* metadata, _HFile* stream) {
    if (!metadata || !stream) return 0;
    const std::vector<uint8_t> tag = renderV2(metadata);
    if (!tag.empty()) {
        if (!ZKIO_PrependData(stream, int64_t(tag.size())) || !ZKIO_Seek(stream, 0, 0) ||
            !writeAll(stream, tag.data(), int64_t(tag.size())))
            return 0;
    }
    if (!ZKIO_Seek(stream, 0, 2)) return 0;
    ID3Tag_WriteV1ToHFile(metadata, stream);
    return 1;
}

// Copies count bytes from offset of in to the end of out in the kernel when it can.
bool copyRange(int in, int64_t offset, int out, int64_t count) {
    off_t from = off_t(offset);
    off_t to = lseek(out, 0, SEEK_END);
    if (to < 0) return false;
    bool kernel = true;
    std::vector<uint8_t> buffer;
    while (count > 0) {
        const size_t step = size_t(std::min<int64_t>(count, 1ll << 30));
        if (kernel) {
            const ssize_t n = copy_file_range(in, &from, out, &to, step, 0);
            if (n > 0) {
                count -= n;
                continue;
            }
            if (n == 0) return false; // the source ended early
            if (errno == EINTR) continue;
            if (errno != ENOSYS && errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP) return false;
            kernel = false;
        }
        if (buffer.empty()) buffer.resize(1 << 20);
        const ssize_t r = pread(in, buffer.data(), std::min(step, buffer.size()), from);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        for (ssize_t done = 0; done < r;) {
            const ssize_t w = pwrite(out, buffer.data() + done, size_t(r - done), to);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
            to += w;
        }
        from += r;
        count -= r;
    }
    return true;
}

int mp3Update(_AUDIOMETADATA* metadata, const char* source, const char* destination) {
    if (!metadata || !source || !destination) return 0;
    _HFile* in = ZKIO_Open(source, "r[suppress_messages=1]");
    if (!in) return 0;
    int64_t size = ZKIO_FileSize(in), v2 = 0, v1 = 0;
    if (!ID3_HasId3V2Tags(in, &v2)) v2 = 0;
    if (!ID3_HasId3V1Tags(in, &v1)) v1 = 0;
    ZKIO_CloseFile(in);
    v2 = std::min(v2, size);
    const int64_t audio = std::max<int64_t>(size - v2 - v1, 0);
    _HFile* out = ZKIO_Open(destination, "w[suppress_messages=1]");
    if (!out) return 0;
    ID3Tag_WriteV2ToHFile(metadata, out);
    bool ok = ZKIO_CloseFile(out) != 0;
    // The audio goes straight from file to file: a rewrite costs about a copy.
    const int src = ok ? open(source, O_RDONLY | O_CLOEXEC) : -1;
    const int dst = src >= 0 ? open(destination, O_WRONLY | O_CLOEXEC) : -1;
    ok = dst >= 0 && copyRange(src, v2, dst, audio);
    if (src >= 0) close(src);
    if (dst >= 0 && close(dst) != 0) ok = false;
    if (ok) {
        out = ZKIO_Open(destination, "u[suppress_messages=1]");
        ok = out && ZKIO_Seek(out, 0, 2);
        if (ok) ID3Tag_WriteV1ToHFile(metadata, out);
        if (out && !ZKIO_CloseFile(out)) ok = false;
    }
    if (!ok) {
        ZKIOUTILS_DeleteFile(destination);
        ZKDEBUG_Log(-1, "MP3MetaFilter: copying the audio of %s failed", source);
        return 0;
    }
    return AUDIOMETAFILTER_UPDATE_WRITTEN;
}

// ---- WAV ----

bool isId3Chunk(const WavChunk& c) {
    return c.id == fourcc("id3 ") || c.id == fourcc("ID3 ");
}

_AUDIOMETADATA* wavRead(_HFile* stream, const char*) {
    if (!stream || !AUDIOWAV_CheckFileHeaderEx(stream, 1)) return nullptr;
    WavWalk walk(stream, true);
    WavChunk c;
    while (walk.next(c)) {
        if (!isId3Chunk(c)) continue;
        int64_t size = c.size;
        if (walk.fileSize() > 0) size = std::min(size, walk.fileSize() - c.body);
        return size > 0 ? ID3Tag_ReadFromHFileChunk(stream, c.body, size) : nullptr;
    }
    return nullptr;
}

int wavWrite(_AUDIOMETADATA* metadata, _HFile* stream) {
    if (!metadata || !stream || !AUDIOWAV_CheckFileHeaderEx(stream, 0)) return 0;
    const std::vector<uint8_t> tag = renderV2(metadata);
    const int64_t c = int64_t(tag.size());
    if (c == 0) return 1;
    if (c > 0xFFFFFFF0ll) return 0;
    WavWalk walk(stream, false);
    WavChunk chunk, found;
    bool dataPassed = false, haveChunk = false, chunkAfterData = false;
    while (walk.next(chunk)) {
        if (chunk.id == fourcc("data")) dataPassed = true;
        if (isId3Chunk(chunk) && !haveChunk) {
            found = chunk;
            haveChunk = true;
            chunkAfterData = dataPassed;
        }
    }
    const int64_t fileSize = ZKIO_FileSize(stream);
    if (haveChunk && fileSize > 0 && found.end() > fileSize) haveChunk = false; // a cut chunk is no room
    int64_t body = -1;
    int64_t room = 0;
    if (haveChunk && (chunkAfterData || c <= found.size)) {
        body = found.body;
        room = found.size;
        if (c > found.size) {
            // Grow the chunk where it stands, keeping its pad byte right.
            const int64_t grow = (c + (c & 1)) - (found.size + (found.size & 1));
            if (!ZKIO_Seek(stream, found.body, 0) || !ZKIO_InsertData(stream, grow)) return 0;
            if (!ZKIO_Seek(stream, found.header + 4, 0) || !ZKIO_PutLEu32(stream, uint32_t(c))) return 0;
            room = c;
        }
    } else {
        if (!dataPassed) return 1;
        if (haveChunk) {
            // Readers take the first tag chunk: the old one in front of "data" must not stay one.
            if (!ZKIO_Seek(stream, found.header, 0) || !writeAll(stream, "JUNK", 4)) return 0;
        }
        if (!ZKIO_Seek(stream, 0, 2)) return 0;
        if (ZKIO_FilePosition(stream) & 1) {
            if (!ZKIO_PutByte(stream, 0)) return 0;
        }
        if (!writeAll(stream, "id3 ", 4) || !ZKIO_PutLEu32(stream, uint32_t(c))) return 0;
        body = ZKIO_FilePosition(stream);
        room = c;
    }
    if (!ZKIO_Seek(stream, body, 0) || !writeAll(stream, tag.data(), c)) return 0;
    if (room > c && ZKIO_WriteZeros(stream, room - c) != room - c) return 0;
    if ((room & 1) && body + room == ZKIO_FileSize(stream) && !ZKIO_PutByte(stream, 0)) return 0;
    return AUDIOWAV_RewriteFileHeader(stream);
}

// ---- AIFF ----

bool isAiffId3(uint32_t id) {
    return id == AUDIOIFF_ID("ID3 ") || id == AUDIOIFF_ID("id3 ");
}

_AUDIOMETADATA* aiffRead(_HFile* stream, const char*) {
    if (!stream || !AUDIOIFF_CheckFileHeader(stream, nullptr) || !ZKIO_Seek(stream, 12, 0)) return nullptr;
    const int64_t fileSize = ZKIO_FileSize(stream);
    _AUDIOIFFCHUNK c{};
    while (AUDIOIFF_ReadChunkHeader(stream, &c)) {
        const int64_t body = ZKIO_FilePosition(stream);
        if (body < 0) break;
        if (isAiffId3(c.ckID)) {
            int64_t size = c.ckSize;
            const int64_t left = fileSize - body;
            if (left > 0 && left < size) size = left;
            return size > 0 ? ID3Tag_ReadFromHFileChunk(stream, body, size) : nullptr;
        }
        const int64_t next = body + int64_t(c.ckSize) + (c.ckSize & 1);
        if ((fileSize > 0 && next >= fileSize) || !ZKIO_Seek(stream, next, 0)) break;
    }
    return nullptr;
}

int aiffWrite(_AUDIOMETADATA* metadata, _HFile* stream) {
    uint8_t aifc = 0;
    if (!metadata || !stream || !AUDIOIFF_CheckFileHeader(stream, &aifc)) return 0;
    const std::vector<uint8_t> tag = renderV2(metadata);
    const int64_t a = int64_t(tag.size());
    if (a == 0) return 1;
    if (a > 0xFFFFFFF0ll) return 0;
    const _AUDIOIFFCHUNK c{AUDIOIFF_ID("ID3 "), uint32_t((a + 1) & ~int64_t(1))};
    if (!ZKIO_Seek(stream, 0, 2) || !AUDIOIFF_WriteChunkHeader(stream, &c) || !writeAll(stream, tag.data(), a))
        return 0;
    if ((a & 1) && !ZKIO_PutByte(stream, 0)) return 0;
    return AUDIOIFF_WriteFileHeader(stream, aifc) ? 1 : 0;
}

// ---- DSD ----

uint64_t be64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

// A DSDIFF text sub-chunk of size a at the stream's position.
void dsdText(_HFile* stream, int64_t a, _AUDIOMETADATA* m, bool title) {
    if (a < 4) return;
    uint32_t count = 0;
    if (!ZKIO_GetBEu32(stream, &count)) return;
    const int64_t len = std::min<int64_t>(a - 4, count);
    if (len <= 0 || len > kDsdMaxText) return;
    std::vector<char> text(size_t(len) + 1, 0);
    const int64_t got = ZKIO_ReadData(stream, text.data(), len);
    if (got <= 0) return;
    text[size_t(got)] = 0;
    if (!text[0]) return;
    if (title) AUDIOMETADATA_SetTitle(m, text.data());
    else AUDIOMETADATA_SetArtist(m, text.data());
}

_AUDIOMETADATA* dsdRead(_HFile* stream, const char*) {
    if (!stream || !ZKIO_Seek(stream, 0, 0)) return nullptr;
    uint8_t magic[4];
    if (ZKIO_ReadData(stream, magic, 4) != 4) return nullptr;
    const int64_t fileSize = ZKIO_FileSize(stream);
    if (std::memcmp(magic, "DSD ", 4) == 0) {
        int64_t pointer = 0;
        if (!ZKIO_Seek(stream, 20, 0) || !ZKIO_GetLE64(stream, &pointer)) return nullptr;
        if (pointer <= 0 || pointer >= fileSize || !ZKIO_Seek(stream, pointer, 0)) return nullptr;
        return ID3Tag_ReadFromHFileChunk(stream, pointer, fileSize - pointer);
    }
    if (std::memcmp(magic, "FRM8", 4) != 0) return nullptr;
    uint8_t h[16];
    if (!ZKIO_Seek(stream, 0, 0) || ZKIO_ReadData(stream, h, 16) != 16 || std::memcmp(h + 12, "DSD ", 4) != 0)
        return nullptr;
    const uint64_t formSize = be64(h + 4);
    int64_t formEnd = formSize > uint64_t(INT64_MAX - 12) ? INT64_MAX : int64_t(12 + formSize);
    if (fileSize > 0) formEnd = std::min(formEnd, fileSize);
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    if (!m) return nullptr;
    // Walks chunks from at to end; calls visit(id, body, size) for each.
    auto walk = [&](int64_t at, int64_t end, auto&& visit) {
        while (end - at >= 12) {
            uint8_t ch[12];
            if (!ZKIO_Seek(stream, at, 0) || ZKIO_ReadData(stream, ch, 12) != 12) break;
            const uint64_t size = be64(ch + 4);
            const int64_t body = at + 12;
            if (size > uint64_t(INT64_MAX / 2)) break;
            const int64_t next = body + int64_t(size) + int64_t(size & 1);
            visit(ch, body, int64_t(size), end);
            if (next <= body) break; // a chunk of size 0 ends the walk
            at = next;
        }
    };
    walk(16, formEnd, [&](const uint8_t* id, int64_t body, int64_t size, int64_t end) {
        if (std::memcmp(id, "DIIN", 4) != 0) return;
        const int64_t diinEnd = std::min(end, body + size);
        walk(body, diinEnd, [&](const uint8_t* sid, int64_t sbody, int64_t ssize, int64_t) {
            const bool title = std::memcmp(sid, "DITI", 4) == 0;
            if (!title && std::memcmp(sid, "DIAR", 4) != 0) return;
            if (!ZKIO_Seek(stream, sbody, 0)) return;
            dsdText(stream, std::min(ssize, diinEnd - sbody), m, title);
        });
    });
    if (AUDIOMETADATA_GetTitle(m) || AUDIOMETADATA_GetArtist(m)) {
        AUDIOMETADATA_ResetChanges(m);
        return m;
    }
    AUDIOMETADATA_Destroy(m);
    return nullptr;
}

} // namespace

extern "C" {

const _AUDIOMETAFILTER MP3MetaFilter = {13,
                                        0x7,
                                        "MPEG ID3 metadata filter",
                                        "MP3",
                                        id3ReadPath<mp3Read>,
                                        mp3Read,
                                        id3WritePath<mp3Write>,
                                        mp3Write,
                                        mp3Update,
                                        nullptr};
const _AUDIOMETAFILTER WAVID3MetaFilter = {3,
                                           0x7,
                                           "WAV ID3 metadata filter",
                                           "WAVID3",
                                           id3ReadPath<wavRead>,
                                           wavRead,
                                           id3WritePath<wavWrite>,
                                           wavWrite,
                                           AUDIOWAVMETA_UpdateFile,
                                           nullptr};
const _AUDIOMETAFILTER WAVID3MetaFilterRF64 = {12,
                                               0x5,
                                               "WAV ID3 metadata filter",
                                               "WAVID3",
                                               id3ReadPath<wavRead>,
                                               wavRead,
                                               id3WritePath<wavWrite>,
                                               wavWrite,
                                               AUDIOWAVMETA_UpdateFile,
                                               nullptr};
const _AUDIOMETAFILTER AIFFID3MetaFilter = {9,
                                            0x7,
                                            "AIFF ID3 metadata filter",
                                            "AIFFID3",
                                            id3ReadPath<aiffRead>,
                                            aiffRead,
                                            id3WritePath<aiffWrite>,
                                            aiffWrite,
                                            AUDIOIFFMETA_UpdateFile,
                                            nullptr};
const _AUDIOMETAFILTER DSDMetaFilter = {60, 0x1, "DSD metadata filter", "DSD", nullptr, dsdRead, nullptr,
                                        nullptr, nullptr, nullptr};

} // extern "C"
