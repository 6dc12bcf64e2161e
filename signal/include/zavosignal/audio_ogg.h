/* Ogg files: the packet reader, the Vorbis and Opus format filters, Vorbis comments and the Ogg
   meta filters.

   Files: "OGGVORBIS"/"VORBIS" (VORBISFormatFilter, libvorbisfile reading, vorbisenc writing),
   "WAVVORBIS" (WaveVorbisFormatFilter, an Ogg Vorbis stream inside RIFF/WAVE, format tag 0x674F),
   "MKVVORBIS" (MKVVorbisFormatFilter, Vorbis in Matroska through libavformat, write only) and
   "OPUS"/"OGGOPUS" (OPUSFormatFilter, libopus). Writers read "bitrate", "max_bitrate",
   "min_bitrate" (kbit/s), "quality" (-0.1 .. 1) and "vbr_mode" ("vbr", "abr", "cbr",
   "vbrapprox") for Vorbis; "opus_bitrate" (bit/s), "opus_cbr_mode" and "complexity" for Opus.
   Tags are Vorbis comments, rewritten after the audio by OggMetaFilter and OpusOggMetaFilter. */
#ifndef ZAVOSIGNAL_AUDIO_OGG_H
#define ZAVOSIGNAL_AUDIO_OGG_H

#include "zavokit/zk_io.h"
#include "zavosignal/audio_base.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"

ZK_BEGIN_DECLS

/* ---- Packet reader ---- */

typedef struct _OGGFILE _OGGFILE;

/* Reads from the stream's position; flags must be 0. Null when the first page does not end
   within the first 4096 bytes. */
AUDIO_API _OGGFILE* OGGFILE_OpenFromHandle(_HFile* stream, int flags);
/* Opens name for reading; the stream is closed with the reader. */
AUDIO_API _OGGFILE* OGGFILE_Open(const char* name, int flags);
/* The next packet's length (0 is an empty packet) and bytes (valid until the next call); -1 at
   the end of the input (or when a packet grows past 64 MiB), 0 for a null reader. A change of
   serial number goes on with the new logical stream. */
AUDIO_API int32_t OGGFILE_ReadNextPacket(_OGGFILE* file, const uint8_t** data);
/* Of the last packet handed out: its granule position (-1 when its page gave none to it), and
   whether it begins (bos) or ends (eos) its logical stream. 0 for a null reader. */
AUDIO_API int OGGFILE_GetPacketInfo(_OGGFILE* file, int64_t* granule, int* bos, int* eos);
AUDIO_API int OGGFILE_Close(_OGGFILE* file);

/* ---- Opus headers ---- */

typedef struct _AUDIOOPUSHEADER {
    int32_t version;
    int32_t channels;
    int32_t preskip; /* 48 kHz samples */
    uint32_t inputSampleRate;
    int32_t gain; /* Q7.8 dB */
    int32_t channelMapping;
    int32_t nbStreams;
    int32_t nbCoupled;
    uint8_t streamMap[255];
} _AUDIOOPUSHEADER;

/* 1 when packet holds a valid identification header. */
AUDIO_API int AUDIOOPUS_header_parse(const uint8_t* packet, int length, _AUDIOOPUSHEADER* header);
/* The packet's length, 0 when the buffer is too small. */
AUDIO_API int AUDIOOPUS_header_to_packet(const _AUDIOOPUSHEADER* header, uint8_t* buffer, int size);
/* An OpusTags packet in a growing buffer (free() it). Each answers 1, or 0 when memory fails
   (the buffer is then freed and cleared). A null tag adds value alone. */
AUDIO_API int AUDIOOPUS_comment_init(char** comments, int* length, const char* vendor);
AUDIO_API int AUDIOOPUS_comment_add(char** comments, int* length, const char* tag, const char* value);
AUDIO_API int AUDIOOPUS_comment_pad(char** comments, int* length, int amount);

/* ---- Vorbis comments ---- */

/* Stores one comment in the metadata's field of that name (any case), as an extra field when
   the name is not known; 0 only for a null metadata. */
AUDIO_API int AUDIOMETADATA_AddVorbisComment(_AUDIOMETADATA* metadata, const char* name, const char* value);
typedef int (*AUDIOVORBIS_EmitFn)(void* user, const char* name, const char* value);
/* Calls emit for every comment the metadata gives (fields, extras, chapters, then the picture);
   1 when every call answered nonzero. */
AUDIO_API int AUDIOVORBIS_EmitCommonFields(_AUDIOMETADATA* metadata, AUDIOVORBIS_EmitFn emit, void* user);
/* Copies source to destination from byte 0 with the first logical stream's comment packet
   replaced; the audio packets are copied unchanged. A null source rewrites destination itself
   (through a temporary; destination changes only on success and is cut to the new length). */
AUDIO_API int AUDIOVORBIS_ReplaceCommentPacket(_AUDIOMETADATA* metadata, _HFile* source, _HFile* destination);
AUDIO_API int AUDIOOPUS_ReplaceCommentPacket(_AUDIOMETADATA* metadata, _HFile* source, _HFile* destination);
/* The OpusTags comments of the stream's first logical stream, or null when there are none. */
AUDIO_API _AUDIOMETADATA* AUDIOOPUS_ReadCommentPacket(_HFile* stream, const char* parameters);

AUDIO_API extern const _AUDIOMETAFILTER OggMetaFilter;
AUDIO_API extern const _AUDIOMETAFILTER OpusOggMetaFilter;

/* ---- Bit-rate tables of the format option widgets (kbit/s, Hz) ---- */

AUDIO_API extern const int32_t AUDIO_VORBIS_NumBitRates;
AUDIO_API extern const int32_t AUDIO_VORBIS_BitRates[21];
AUDIO_API extern const int32_t AUDIO_VORBIS_MinChannelBitRates[21];
AUDIO_API extern const int32_t AUDIO_VORBIS_MaxChannelBitRates[21];
AUDIO_API extern const int32_t AUDIO_VORBIS_MinSampleRateBitRates[21];
AUDIO_API extern const int32_t AUDIO_VORBIS_MaxSampleRateBitRates[21];
AUDIO_API extern const int32_t AUDIO_VORBIS_PreferredBitRates[33];
AUDIO_API extern const int32_t AUDIO_OPUS_NumBitRates;
AUDIO_API extern const int32_t AUDIO_OPUS_BitRates[22];
AUDIO_API extern const int32_t AUDIO_OPUS_MinChannelBitRates[22];
AUDIO_API extern const int32_t AUDIO_OPUS_MaxChannelBitRates[22];
AUDIO_API extern const int32_t AUDIO_OPUS_MinSampleRateBitRates[22];
AUDIO_API extern const int32_t AUDIO_OPUS_MaxSampleRateBitRates[22];
AUDIO_API extern const int32_t AUDIO_OPUS_PreferredBitRates[33];

ZK_END_DECLS

#endif
