// A walk over the chunks of a Wave64 stream for the tag and region code. Not a public header.
#ifndef ZAVOSIGNAL_FORMATS_W64_WALK_H
#define ZAVOSIGNAL_FORMATS_W64_WALK_H

#include "zavokit/zk_io.h"
#include "zavosignal/audio_wav.h"

#include <cstdint>

namespace zavo::formats {

bool w64SameGuid(const _AUDIOGUID& a, const _AUDIOGUID& b);
// The chunk names Wave64 writers use (marker and summary list included, id3 not).
bool w64IsKnownChunk(const _AUDIOGUID& g);
// After a payload: stay at an unaligned position only when a known chunk starts there and none
// at the next multiple of 8 (writers that leave the padding out).
bool w64AlignTolerant(_HFile* s);

struct W64Chunk {
    _AUDIOGUID guid{};
    int64_t header = 0;  // offset of the GUID
    int64_t payload = 0; // bytes after the 24-byte header
    int64_t next = 0;    // where the next chunk begins
    // The marker block: a bare list GUID in front of a marker chunk. guid is then the marker GUID
    // and payload counts from the marker chunk's count on.
    bool markerBlock = false;
    int64_t body() const { return header + (markerBlock ? 40 : 24); }
};

// Chunks from offset 40 on. next() answers false at the end of the chunks; broken() then tells
// whether a chunk claimed more bytes than the file holds.
class W64Walk {
  public:
    // tolerant: accept writers that leave the padding out (the region reader).
    W64Walk(_HFile* stream, bool tolerant);
    bool ok() const { return ok_; }
    bool next(W64Chunk& chunk);
    bool broken() const { return broken_; }
    int64_t fileSize() const { return fileSize_; }
    // Positions the stream at the chunk's payload.
    bool seekBody(const W64Chunk& chunk) const;

  private:
    _HFile* s_;
    bool tolerant_;
    bool ok_ = false;
    bool broken_ = false;
    int64_t fileSize_ = -1;
    int64_t at_ = 40;
};

} // namespace zavo::formats

#endif
