// Inside the FFmpeg format filter: the confined demuxer open, FFmpeg error texts and the slots
// that the descriptor in the writer's source lists.
#pragma once

#include "zavosignal/audio_ffmpeg.h"
#include "zavosignal/audio_file.h"

#include <array>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace zavo::ff {

// The tags of the named table rows, made at compile time.
extern const std::array<_sAUDIOFormatTag, 79> kFormatTags;

std::string errorText(int code);
// A demuxer context over pb that may only use the table's demuxers and decoders and opens no
// other file or address; null when it does not open (pb stays the caller's).
AVFormatContext* openConfined(AVIOContext* pb, const AVInputFormat* format, AVDictionary** options = nullptr);
// Closes a demuxer from openConfined.
void closeConfined(AVFormatContext** context);
// The first row whose tag name equals name, or null.
const _sFFmpegFormatEntry* rowByTag(const char* name);
// The metadata field (without prefix) of the first Matroska tag named key, ignoring case; null
// when none.
const char* mkvFieldForTag(const char* key);

bool probe(_HFile* stream);
void* openRead(const _sAUDIOFormatFilter* filter, _AUDIOFILE* file, _audio_format* format, const char* params,
               int* error);
int closeRead(void* handle);
int seekRead(void* handle, int64_t frame);
int64_t read(void* handle, float* buffer, int64_t frames);
int rewind(void* handle);
int64_t length(void* handle);
const char* extraInfo(void* handle);
uint64_t channelLayout(void* handle);

} // namespace zavo::ff
