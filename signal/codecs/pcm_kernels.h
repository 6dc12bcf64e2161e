// Sample loops of the PCM and G.711 codecs: coded bytes (any alignment) to floats and back.
#pragma once

#include <cstdint>

namespace zavo::codecs {

// Decoding: n samples, full scale +-1.0.
void decodeS8(const uint8_t* in, float* out, int64_t n);
void decodeU8(const uint8_t* in, float* out, int64_t n);
void decode16(const uint8_t* in, float* out, int64_t n, bool bigEndian);
void decode24(const uint8_t* in, float* out, int64_t n, bool bigEndian);
void decode32(const uint8_t* in, float* out, int64_t n, bool bigEndian);
void decodeFloat32(const uint8_t* in, float* out, int64_t n, bool bigEndian);
void decodeFloat64(const uint8_t* in, float* out, int64_t n, bool bigEndian);

// Undithered encoding to 1 (signed), 2 or 3-byte words: x * 2^(bits-1) rounded to nearest (ties to
// even), clipped to the word's range, NaN as 0; the same values as a dither converter of kind "no".
void encodeRounded(const float* in, uint8_t* out, int64_t n, int bytesPerSample, bool bigEndian);
// Fix-ups after a dither converter packed little-endian words: byte order and offset binary.
void swapWords16(uint8_t* data, int64_t n);
void swapWords24(uint8_t* data, int64_t n);
void flipSignBits8(uint8_t* data, int64_t n);

void encode32(const float* in, uint8_t* out, int64_t n, bool bigEndian);
void encodeFloat32(const float* in, uint8_t* out, int64_t n, bool bigEndian);
void encodeFloat64(const float* in, uint8_t* out, int64_t n, bool bigEndian);

// G.711.
void decodeAlaw(const uint8_t* in, float* out, int64_t n);
void decodeUlaw(const uint8_t* in, float* out, int64_t n);
void encodeAlaw(const float* in, uint8_t* out, int64_t n);
void encodeUlaw(const float* in, uint8_t* out, int64_t n);
// x * 32768 truncated toward zero, x >= 1.0 as 32767, x < -1.0 as -32768, NaN as 0.
int16_t truncateToWord16(float x);

} // namespace zavo::codecs
