/* More over FFmpeg: the WMA format filters (exported, not in the built-in registry: add them with
   AUDIO_AddFormatFilter), the ASF and Matroska meta filters, the audio streams of Matroska, MP4
   and QuickTime files, and packet-copy utilities (trim, audio extraction, cover, tags).

   The utilities read and write through kit streams with the FFmpeg reader's confinement (only
   the format table's demuxers, no nested opens); the output muxer, chosen from the output name,
   must write one plain file, and an output that is the input file is refused. */
#ifndef ZAVOSIGNAL_AUDIO_FFEXTRAS_H
#define ZAVOSIGNAL_AUDIO_FFEXTRAS_H

#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_metafilter.h"

ZK_BEGIN_DECLS

/* WMA 1, 2, Pro, Voice and Lossless in ASF files. */
AUDIO_API extern const _sAUDIOFormatFilter WMAFormatFilter;
/* WMA 1 and 2 in RIFF/WAVE files (format tags 0x0160 and 0x0161). */
AUDIO_API extern const _sAUDIOFormatFilter WaveWMAFormatFilter;

/* Container 17 and 30 tags (and Matroska cover pictures); writing only clears the change marks. */
AUDIO_API extern const _AUDIOMETAFILTER ASFMetaFilter;
AUDIO_API extern const _AUDIOMETAFILTER MatroskaMetaFilter;

/* The decodable audio streams (mp2, mp3, aac, ac3, opus) of a Matroska, MP4 or QuickTime file.
   Identifiers are Matroska stream indexes or MP4 track ids, as the FFmpeg reader's "stream"
   parameter takes them. */
typedef struct _sAUDIOStreams _AUDIOSTREAMS;
AUDIO_API _AUDIOSTREAMS* AUDIOSTREAMS_Open(const char* fileName);
/* -1 for a null handle. */
AUDIO_API int AUDIOSTREAMS_NumSupportedStreams(_AUDIOSTREAMS* handle);
/* Writes up to capacity identifiers in stream order; answers how many (-1 for a null handle). */
AUDIO_API int AUDIOSTREAMS_GetSupportedStreamIndex(_AUDIOSTREAMS* handle, int* ids, int capacity);
/* The stream's "title" / "language" tag cut to size - 1 characters; 1 when found. */
AUDIO_API int AUDIOSTREAMS_GetStreamTitle(_AUDIOSTREAMS* handle, int id, char* buffer, int size);
AUDIO_API int AUDIOSTREAMS_GetStreamLanguage(_AUDIOSTREAMS* handle, int id, char* buffer, int size);
AUDIO_API int AUDIOSTREAMS_Close(_AUDIOSTREAMS* handle);

/* Copies the packets between start and end seconds (finite, start < end) of every stream.
   0 on success, 1 on failure (the reverse of the usual convention). */
AUDIO_API int AUDIO_TrimFile(const char* input, const char* output, double startSeconds, double endSeconds);
/* Copies the best audio stream alone; 1 on success, 0 on failure. */
AUDIO_API int AUDIO_ExtractAudioTrack(const char* input, const char* output);
/* Copies every stream and adds the image (PNG, JPEG, BMP or GIF, at most 16 MiB) as an attached
   file typed from its signature; 0 on success, a negative FFmpeg error otherwise. */
AUDIO_API int attach_artwork(const char* input, const char* image, const char* output);
/* Copies every stream and the input's container tags; 0 on success, -1 on failure. */
AUDIO_API int insert_metadata(const char* input, const char* output);

ZK_END_DECLS

#endif
