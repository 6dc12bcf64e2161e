// A walk over the chunks of a RIFF/RF64 WAVE stream for the metadata and region code: raw header
// offsets and sizes, "LIST" chunks with their list type, the RF64 "data" size from "ds64", and
// sizes of "data" bounded by the file. Not a public header.
#ifndef ZAVOSIGNAL_FORMATS_WAV_WALK_H
#define ZAVOSIGNAL_FORMATS_WAV_WALK_H

#include "zavokit/zk_io.h"
#include "zavosignal/audio_wav.h"

#include <algorithm>
#include <cstdint>

namespace zavo::formats {

struct WavChunk {
    uint32_t id = 0;        // chunk identifier as read ("LIST" stays "LIST")
    uint32_t listType = 0;  // list type of a "LIST"/"list" chunk, else 0
    uint32_t rawSize = 0;   // the 32-bit size field
    int64_t header = 0;     // offset of the header
    int64_t body = 0;       // offset of the body (after the list type for a list)
    int64_t size = 0;       // body bytes (without the list type)
    bool isList() const { return listType != 0; }
    int64_t end() const { return body + size; }
};

constexpr uint32_t fourcc(const char (&s)[5]) {
    return AUDIOWAV_FOURCC(s[0], s[1], s[2], s[3]);
}

class WavWalk {
  public:
    // Checks the file header (RIFF, or RF64 when allowed); ok() tells the result.
    WavWalk(_HFile* stream, bool allowRF64) : stream_(stream) {
        ok_ = AUDIOWAV_CheckFileHeaderEx(stream, allowRF64 ? 1 : 0) != 0;
        if (!ok_) return;
        uint8_t h[4];
        if (!ZKIO_Seek(stream, 0, 0) || ZKIO_ReadData(stream, h, 4) != 4) {
            ok_ = false;
            return;
        }
        rf64_ = h[0] == 'R' || h[0] == 'r' ? (h[1] == 'F' || h[1] == 'f') : false;
        fileSize_ = ZKIO_FileSize(stream);
        next_ = 12;
        ok_ = ZKIO_Seek(stream, 12, 0) != 0;
    }
    bool ok() const { return ok_; }
    bool rf64() const { return rf64_; }
    int64_t fileSize() const { return fileSize_; }

    // The next chunk at or after the current next offset; the stream is left at its body.
    bool next(WavChunk& c) {
        if (!ok_) return false;
        int64_t at = next_;
        if (at & 1) {
            uint8_t pad = 0;
            if (!ZKIO_Seek(stream_, at, 0) || ZKIO_ReadData(stream_, &pad, 1) != 1) return false;
            if (pad == 0) ++at; // some writers leave the pad byte out
        }
        uint8_t h[8];
        if (!ZKIO_Seek(stream_, at, 0) || ZKIO_ReadData(stream_, h, 8) != 8) return false;
        c = WavChunk{};
        c.header = at;
        c.id = le32(h);
        c.rawSize = le32(h + 4);
        c.body = at + 8;
        c.size = c.rawSize;
        if (c.id == fourcc("ds64") && c.rawSize >= 16) {
            uint8_t d[16];
            if (ZKIO_ReadData(stream_, d, 16) == 16) ds64Data_ = int64_t(le64(d + 8));
            ZKIO_Seek(stream_, c.body, 0);
        }
        if (c.id == fourcc("data")) {
            if (rf64_ && c.rawSize == 0xFFFFFFFFu && ds64Data_ >= 0) c.size = ds64Data_;
            if (fileSize_ > 0 && (c.size == 0 || c.size == 0xFFFFFFFFll || c.body + c.size > fileSize_))
                c.size = std::max<int64_t>(fileSize_ - c.body, 0);
        }
        if ((c.id == fourcc("LIST") || c.id == fourcc("list")) && c.rawSize >= 4) {
            uint8_t t[4];
            if (ZKIO_ReadData(stream_, t, 4) != 4) return false;
            c.listType = le32(t);
            c.body += 4;
            c.size -= 4;
        }
        next_ = c.end();
        return true;
    }
    // Walks into the body of a list instead of past it.
    void enter(const WavChunk& c) { next_ = c.body; }
    // Seeks the stream to the chunk body.
    bool seekBody(const WavChunk& c) { return ZKIO_Seek(stream_, c.body, 0) != 0; }
    int64_t nextOffset() const { return next_; }

    static uint32_t le32(const uint8_t* p) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    static uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

  private:
    _HFile* stream_;
    bool ok_ = false;
    bool rf64_ = false;
    int64_t fileSize_ = 0;
    int64_t next_ = 12;
    int64_t ds64Data_ = -1;
};

} // namespace zavo::formats

#endif
