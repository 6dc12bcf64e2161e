/* MPEG audio: the helpers that the MPEG format filters and the MP3 codec share, and the bit-rate
   tables of layers II and III offered by the format option widgets.

   Files: "MP3" (MP3FormatFilter) reads layers I, II and III and writes MP3 through LAME; "MP2"
   (MP2ReadFormatFilter reads, MP2FormatFilter writes layer II through TwoLAME); "WAVMP3"
   (WAVMP3FormatFilter) reads and writes MP3 inside RIFF/WAVE, format tag 0x55. Decoding runs
   through libmpg123, which removes the encoder delay and padding a LAME tag records.

   Reader parameter: "eval_duration" (boolean) counts the frames at open; otherwise the length is
   unknown. Writer parameters: "bitrate"/"brate", "min_bitrate"/"min_brate",
   "max_bitrate"/"max_brate", "avg_brate"/"avg_bitrate" (kbit/s), "vbr_mode" ("cbr", "abr",
   "vbr"), "mpg_mode"/"mode" ("stereo", "jstereo", "joint_stereo", "mono", "dual_channel" for
   layer II), "quality" (0-99), "speed" (0-9), "junk_tag_size" (WAVMP3: bytes of a "junk" chunk
   before "fmt "). An opened file carries its settings in the format's parameter text, which the
   writers read as their defaults. */
#ifndef ZAVOSIGNAL_AUDIO_MPEG_H
#define ZAVOSIGNAL_AUDIO_MPEG_H

#include "zavosignal/audio_codec.h"

ZK_BEGIN_DECLS

/* Starts the decoder library once per process; always 1. */
AUDIO_API int AUDIOMP3_Initialize(void);
/* Lower-cases text in place. "stereo" 0, "jstereo"/"joint_stereo" 1, "mono" 3, else 4 (not set). */
AUDIO_API int AUDIOMP3_Translate_MPEG_mode(char* text);
/* 1 "joint_stereo", 3 "mono", anything else "stereo". */
AUDIO_API const char* AUDIOMP3_Compose_MPEG_mode(int mode);
/* Lower-cases text in place. "cbr" 0, "abr" 3, "vbr" 4, else 0. */
AUDIO_API int AUDIOMP3_Translate_VBR_mode(char* text);
/* Frame kinds: 1 "vbr", 2 "abr", anything else "cbr". */
AUDIO_API const char* AUDIOMP3_Compose_VBR_mode(int kind);
/* Default MP3 bit rate (kbit/s) for a sample rate, from the settings
   "libmirva.audioformat.mp3.bit_rate_<rate>Hz" and "libmirva.audioformat.mp3.default_bit_rate". */
AUDIO_API int AUDIOMP3_SampleRateToBitRate(int sampleRate);

/* "MP3": LAME encoding and libmpg123 decoding of bare MPEG frames, coder tag 67. Encoder
   parameters: "quality" (0-100), "bitrate"/"brate", "avg_brate"/"avg_bitrate",
   "min_bitrate"/"min_brate", "max_bitrate"/"max_brate", "vbr_quality" (0-9), "vbr_mode",
   "mpg_mode"/"mode". Flush hands out the frames the encoder still holds. */
AUDIO_API extern _AUDIOCODEC MP3AudioCodec;

/* Bit rates in kbit/s; entry i of the channel tables bounds the channel counts for which rate i is
   offered; the preferred tables are indexed by channel count 0 to 32 (0: none). */
AUDIO_API extern const int32_t AUDIO_MP3_NumBitRates;
AUDIO_API extern const int32_t AUDIO_MP3_BitRates[14];
AUDIO_API extern const int32_t AUDIO_MP3_MinChannelBitRates[14];
AUDIO_API extern const int32_t AUDIO_MP3_MaxChannelBitRates[14];
AUDIO_API extern const int32_t AUDIO_MP3_PreferredBitRates[33];
AUDIO_API extern const int32_t AUDIO_MP2_NumBitRates;
AUDIO_API extern const int32_t AUDIO_MP2_BitRates[14];
AUDIO_API extern const int32_t AUDIO_MP2_MinChannelBitRates[14];
AUDIO_API extern const int32_t AUDIO_MP2_MaxChannelBitRates[14];
AUDIO_API extern const int32_t AUDIO_MP2_PreferredBitRates[33];

ZK_END_DECLS

#endif
