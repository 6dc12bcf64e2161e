// The MPEG audio reader slots, shared by the plain, layer II and WAVE filters.
#pragma once

#include "zavosignal/audio_file.h"

namespace zavo::mpeg {

bool probeMpeg(_HFile* stream);
bool probeWavMpeg(_HFile* stream);
void* openMpeg(const _sAUDIOFormatFilter* filter, _AUDIOFILE* file, _audio_format* format, const char* params,
               int* error);
void* openWavMpeg(const _sAUDIOFormatFilter* filter, _AUDIOFILE* file, _audio_format* format, const char* params,
                  int* error);
int closeMpeg(void* handle);
int64_t readMpeg(void* handle, float* buffer, int64_t frames);
int seekMpeg(void* handle, int64_t frame);
int rewindMpeg(void* handle);
int64_t lengthMpeg(void* handle);
const char* extraMpeg(void* handle);

} // namespace zavo::mpeg
