// Sample layouts of headerless files and their conversions to and from float samples.
#pragma once

#include "zavosignal/audio_base.h"

typedef struct _AUDIODITHER _AUDIODITHER;

namespace zavo::signal::rawpcm {

enum class Layout { None, S8, U8, ALaw, MuLaw, S16LE, S16BE, S24LE, S24BE, S32LE, F32LE, S32BE, F32BE, F64LE, F64BE };

// Bytes per sample of a layout (0 for None).
int bytesOf(Layout layout);
// The layout of a resolution and a coding (bit 15 = big-endian), None when there is none.
Layout readLayout(int bits, int coder);
int defaultBits(int coding);

// count samples of bytes to floats of full scale +-1.0.
void decodeSamples(Layout layout, const uint8_t* in, float* out, int64_t count);
// frames x channels floats to bytes; integer layouts go through the dither converter.
void encodeSamples(Layout layout, _AUDIODITHER* dither, const float* in, uint8_t* out, int64_t frames,
                   int channels);

} // namespace zavo::signal::rawpcm
