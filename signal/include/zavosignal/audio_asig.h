/* The signal transport container (".asig"): 32-bit float samples in blocks of at most 8192 frames,
   each optionally Blosc-compressed, the format record, a label, and region tracks and regions.

   Layout, all numbers little-endian: "ASIG", uint32 version 1000, then records to the end of the
   file. A record is a 4-byte tag, a uint32 body size, then the body. The format writer emits one
   "AHDR", "ABLK" records and one "AEND"; region records ("ARTK", "ARGN") follow anywhere after the
   file header. A text record ("ASTR") holds the text, a NUL and zero bytes up to a multiple of 8;
   an absent text is an empty record.

   Readers refuse, rather than trust, what a file states: a block of more than 8192 frames, a pad
   above 7, a body or text longer than the rest of the file, a payload that disagrees with its
   frame count. */
#ifndef ZAVOSIGNAL_AUDIO_ASIG_H
#define ZAVOSIGNAL_AUDIO_ASIG_H

#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_metafilter.h"

ZK_BEGIN_DECLS

/* Four ASCII bytes each (no terminator), except the version and the padding. */
AUDIO_API extern const char AUDIO_ASIG_MAGIC_NUMBER[4];
AUDIO_API extern const uint32_t AUDIO_ASIG_VERSION;
AUDIO_API extern const char AUDIO_ASIG_HEADER_ID[4];
AUDIO_API extern const char AUDIO_ASIG_STRING[4];
AUDIO_API extern const char AUDIO_ASIG_AUDIO_BLOCK[4];
AUDIO_API extern const char AUDIO_ASIG_AUDIO_END[4];
AUDIO_API extern const char AUDIO_ASIG_REGION_TRACK[4];
AUDIO_API extern const char AUDIO_ASIG_REGION[4];
AUDIO_API extern const char AUDIO_ASIG_REGION_TRACK_LABEL[4];
AUDIO_API extern const char AUDIO_ASIG_REGION_TRACK_UNIQID[4];
AUDIO_API extern const char AUDIO_ASIG_REGION_TRACK_LINKED_ID[4];
AUDIO_API extern const char AUDIO_ASIG_REGION_TRACK_USE_AS_LINKDED_DEFAULT[4];
AUDIO_API extern const char AUDIO_ASIG_REGION_TRACK_FONT_SIZE[4];
AUDIO_API extern const char AUDIO_ASIG_REGION_TRACK_NUM_LINES[4];
AUDIO_API extern const char AUDIO_ASIG_REGION_TRACK_IS_MASTER[4];
AUDIO_API extern const uint8_t AUDIO_ASIG_PADDING[8];

/* Largest block the readers accept (the writers never exceed it). */
#define AUDIO_ASIG_MAX_BLOCK_FRAMES 8192

/* Seeks to byte 0 and reads the magic; answers the version after it, 0 when the magic or a read
   fails. The stream is left after what was read. */
AUDIO_API uint32_t AUDIOASIG_CheckSignature(_HFile* stream);
/* Bytes of the text record: 8 for none, else 8 + (length + 1 rounded up to 8). */
AUDIO_API int64_t AUDIOASIG_StringSize(const char* text);
/* Writes the text record; 1 when every part was written. */
AUDIO_API int AUDIOASIG_WriteString(_HFile* stream, const char* text);
AUDIO_API int AUDIOASIG_WriteAudioString(_AUDIOFILE* file, const char* text);
/* Reads a text record at the stream position. 1 with *text (may be null) set to a malloc'ed copy
   (none for an empty record), 0 for another tag, a short read or a text longer than the rest of
   the file. */
AUDIO_API int AUDIOASIG_ReadString(_HFile* stream, char** text);
/* Writes one block of at most 8192 frames (compressed when Blosc is there and the samples
   compress, raw otherwise); answers the frames, 0 on a write failure or a bad count. */
AUDIO_API int AUDIOASIG_WriteAudioBlock(_AUDIOFILE* file, const float* samples, int frames, int channels);
/* Skips to the next block or end record and decodes the block into destination (room for
   channels x 8192 floats). Answers its frames; 0 with *end set at the end record, 0 with *end
   clear at the end of the file or for a bad block. */
AUDIO_API int AUDIOASIG_ReadAudioBlock(_HFile* stream, float* destination, int channels, bool* end);
/* Finds the first record with the tag from the file header on (only in a version 1000 file), or
   the next from the current position; the stream is left after its 8-byte header, which is copied
   to header (may be null). 1 when found. */
AUDIO_API int AUDIOASIG_FindFirstTag(_HFile* stream, const char* tag, uint8_t* header);
AUDIO_API int AUDIOASIG_FindNextTag(_HFile* stream, const char* tag, uint8_t* header);
/* Records with the tag in the whole file, the position restored; 0xffffffff for a file that is not
   version 1000. */
AUDIO_API uint32_t AUDIOASIG_CountTags(_HFile* stream, const char* tag);

/* Descriptors. The meta filter reads and writes the INFO list of a RIFF WAVE stream, so it finds
   nothing in an ASIG file; it is not part of the meta filter list. */
AUDIO_API extern const _AUDIOMETAFILTER ASIGMetaFilter;

ZK_END_DECLS

#endif
