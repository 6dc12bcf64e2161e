// What the raw codec streams use of an audio file handle: its stream, the byte buffer its
// read-ahead or write-behind thread moves, and direct writes. The references are weak so that the
// codecs stand on their own in a build without the audio file module (a stream then has no file
// handle and is refused).
#pragma once

#include "zavosignal/audio_file.h"

extern "C" {
__attribute__((weak)) _HFile* AUDIO_GetFileHandle(_AUDIOFILE* file);
__attribute__((weak)) _SAFEBUFFER* AUDIO_GetIOBuffer(_AUDIOFILE* file);
__attribute__((weak)) int64_t AUDIO_WriteDataEx(_AUDIOFILE* file, const void* data, int64_t count, int flag);
}

namespace zavo::codecs {

inline _HFile* fileStream(_AUDIOFILE* file) {
    return file && AUDIO_GetFileHandle ? AUDIO_GetFileHandle(file) : nullptr;
}
inline _SAFEBUFFER* fileBuffer(_AUDIOFILE* file) {
    return file && AUDIO_GetIOBuffer ? AUDIO_GetIOBuffer(file) : nullptr;
}
// The file module reports a failed write itself.
inline void writeFile(_AUDIOFILE* file, const void* data, int64_t bytes) {
    if (file && AUDIO_WriteDataEx) AUDIO_WriteDataEx(file, data, bytes, 0);
}

} // namespace zavo::codecs
