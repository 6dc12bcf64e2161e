// A codec of fixed frames for tests: each frame is `samples` values coded as 16-bit little-endian
// words (x * 32768 rounded and clipped), so that a frame of n samples takes 2n bytes.
#pragma once

#include "zavosignal/audio_codec.h"

// Encoder and decoder; whole frames only. The descriptor must outlive its registration.
_AUDIOCODEC makeFrameCodec(const char* name, const char* tag, int samples, int32_t formatId);
