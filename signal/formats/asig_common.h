// Byte helpers shared by the signal transport container's records and filters. Not a public
// header.
#ifndef ZAVOSIGNAL_FORMATS_ASIG_COMMON_H
#define ZAVOSIGNAL_FORMATS_ASIG_COMMON_H

#include "zavosignal/audio_asig.h"

#include <cstdint>
#include <vector>

namespace zavo::formats::asig {

uint32_t rdLe32(const uint8_t* p);
uint16_t rdLe16(const uint8_t* p);
uint64_t rdLe64(const uint8_t* p);
void wrLe32(uint8_t* p, uint32_t v);
void wrLe16(uint8_t* p, uint16_t v);
void wrLe64(uint8_t* p, uint64_t v);

// Bytes from the position to the end, -1 when the stream cannot tell.
int64_t restOfFile(_HFile* stream);
// An 8-byte record header.
bool readHeader(_HFile* stream, uint8_t* header);
// Skips a record body; false when it runs past the end of the file.
bool skipBody(_HFile* stream, uint32_t size);

// One audio block as read from the file, before its samples are decoded.
struct BlockPayload {
    int frames = 0;
    uint16_t encoding = 0;
    int64_t length = 0; // payload bytes
};

// Finds the next block (skipping other records) and reads its payload: a raw payload straight into
// destination, a compressed one into scratch. Answers its frames; 0 at the end record (*end set),
// at the end of the file or for a bad block.
int readBlockPayload(_HFile* stream, int channels, float* destination, std::vector<uint8_t>& scratch,
                     BlockPayload& block, bool* end);
// Decodes what readBlockPayload left in scratch; true for a raw block.
bool decodeBlockPayload(const std::vector<uint8_t>& scratch, const BlockPayload& block, float* destination,
                        int channels);

} // namespace zavo::formats::asig

#endif
