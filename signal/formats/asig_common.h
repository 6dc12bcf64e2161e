// Byte helpers shared by the signal transport container's records and filters. Not a public
// header.
#ifndef ZAVOSIGNAL_FORMATS_ASIG_COMMON_H
#define ZAVOSIGNAL_FORMATS_ASIG_COMMON_H

#include "zavosignal/audio_asig.h"

#include <cstdint>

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

} // namespace zavo::formats::asig

#endif
