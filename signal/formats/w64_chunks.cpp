// Wave64 chunk services: the header test, 64-bit chunk headers padded to 8 bytes, the file size
// field, and the chunk walk the tag and region code share.
#include "formats/w64_walk.h"
#include "zavokit/zk_debug.h"
#include "zavosignal/audio_w64.h"

#include <cstdint>

namespace zavo::formats {

bool w64SameGuid(const _AUDIOGUID& a, const _AUDIOGUID& b) {
    return AUDIOWAV_CompareGUID(a, b);
}

bool w64IsKnownChunk(const _AUDIOGUID& g) {
    for (const _AUDIOGUID* k : {&AUDIOW64_LIST_GUID, &AUDIOW64_WAVE_GUID, &AUDIOW64_FMT_GUID, &AUDIOW64_FACT_GUID,
                                &AUDIOW64_DATA_GUID, &AUDIOW64_LEVL_GUID, &AUDIOW64_JUNK_GUID, &AUDIOW64_BEXT_GUID,
                                &AUDIOW64_MARK_GUID, &AUDIOW64_SUMM_GUID})
        if (w64SameGuid(g, *k)) return true;
    return false;
}

bool w64AlignTolerant(_HFile* s) {
    const int64_t p = ZKIO_FilePosition(s);
    if (p < 0) return false;
    if (p % 8 == 0) return true;
    const int64_t q = (p + 7) / 8 * 8;
    _AUDIOGUID here{}, there{};
    const bool hereKnown = AUDIOWAV_ReadGUID(s, &here) && w64IsKnownChunk(here);
    const bool thereKnown = ZKIO_Seek(s, q, 0) && AUDIOWAV_ReadGUID(s, &there) && w64IsKnownChunk(there);
    return ZKIO_Seek(s, hereKnown && !thereKnown ? p : q, 0) != 0;
}

W64Walk::W64Walk(_HFile* stream, bool tolerant) : s_(stream), tolerant_(tolerant) {
    ok_ = stream && AUDIOW64_CheckFileHeader(stream, nullptr);
    if (ok_) fileSize_ = ZKIO_FileSize(stream);
    ok_ = ok_ && fileSize_ >= 40;
}

bool W64Walk::next(W64Chunk& c) {
    if (!ok_ || broken_ || at_ + 24 > fileSize_ || !ZKIO_Seek(s_, at_, 0)) return false;
    c = W64Chunk{};
    c.header = at_;
    int64_t size = 0;
    if (!AUDIOWAV_ReadGUID(s_, &c.guid) || !ZKIO_GetLE64(s_, &size)) return false;
    if (w64SameGuid(c.guid, AUDIOW64_LIST_GUID) && at_ + 40 <= fileSize_) {
        // The marker block writes the list GUID alone, then a whole marker chunk.
        _AUDIOGUID inner{};
        int64_t markSize = 0;
        if (ZKIO_Seek(s_, at_ + 16, 0) && AUDIOWAV_ReadGUID(s_, &inner) && w64SameGuid(inner, AUDIOW64_MARK_GUID) &&
            ZKIO_GetLE64(s_, &markSize)) {
            c.guid = inner;
            c.markerBlock = true;
            size = markSize;
        }
    }
    const int64_t lead = c.markerBlock ? 16 : 0;
    if (size < 24 || size > fileSize_ - at_ - lead) {
        broken_ = true;
        return false;
    }
    c.payload = size - 24;
    const int64_t end = at_ + lead + size;
    if (end == fileSize_) {
        c.next = end;
    } else if (tolerant_) {
        if (!ZKIO_Seek(s_, end, 0) || !w64AlignTolerant(s_)) return false;
        c.next = ZKIO_FilePosition(s_);
    } else {
        c.next = int64_t(AUDIOW64_AlignedSize(uint64_t(end)));
    }
    if (c.next > fileSize_) c.next = fileSize_;
    at_ = c.next;
    return true;
}

bool W64Walk::seekBody(const W64Chunk& c) const {
    return ZKIO_Seek(s_, c.body(), 0) != 0;
}

} // namespace zavo::formats

extern "C" {

uint64_t AUDIOW64_AlignedSize(uint64_t n) {
    return (n + 7) & ~uint64_t(7);
}

int AUDIOW64_CheckFileHeader(_HFile* stream, void*) {
    if (!stream || !ZKIO_Seek(stream, 0, 0)) return 0;
    _AUDIOGUID g{};
    int64_t size = 0;
    return AUDIOWAV_ReadGUID(stream, &g) && AUDIOWAV_CompareGUID(g, AUDIOW64_RIFF_GUID) &&
                   ZKIO_GetLE64(stream, &size) && AUDIOWAV_ReadGUID(stream, &g) &&
                   AUDIOWAV_CompareGUID(g, AUDIOW64_WAVE_GUID)
               ? 1
               : 0;
}

int AUDIOW64_ReadChunkHeader(_HFile* stream, _AUDIOGUID* guid, int64_t* payload) {
    if (!stream || !guid || !payload) return 0;
    int64_t size = 0;
    if (!AUDIOWAV_ReadGUID(stream, guid) || !ZKIO_GetLE64(stream, &size) || size < 24) return 0;
    *payload = size - 24;
    return 1;
}

int AUDIOW64_SkipChunkPayload(_HFile* stream, int64_t payload) {
    if (!stream || payload < 0 || payload > INT64_MAX - 32) return 0;
    return ZKIO_Seek(stream, int64_t(AUDIOW64_AlignedSize(uint64_t(payload + 24))) - 24, 1) ? 1 : 0;
}

int AUDIOW64_WriteChunkHeader(_HFile* stream, _AUDIOGUID guid, int64_t payload) {
    if (!stream || payload < 0) return 0;
    return AUDIOWAV_WriteGUID(stream, guid) && ZKIO_PutLE64(stream, payload + 24) ? 1 : 0;
}

int AUDIOW64_WritePadding(_HFile* stream, int64_t payload) {
    if (!stream || payload < 0) return 0;
    const int64_t n = int64_t(AUDIOW64_AlignedSize(uint64_t(payload + 24))) - (payload + 24);
    return n == 0 || ZKIO_WriteZeros(stream, n) == n ? 1 : 0;
}

int AUDIOW64_RewriteFileHeader(_HFile* stream) {
    if (!stream) return 0;
    const int64_t size = ZKIO_FileSize(stream);
    if (size <= 39) return 0;
    const int64_t back = ZKIO_FilePosition(stream);
    const bool ok = ZKIO_Seek(stream, 16, 0) && ZKIO_PutLE64(stream, size);
    if (back >= 0) ZKIO_Seek(stream, back, 0);
    return ok ? 1 : 0;
}

} // extern "C"
