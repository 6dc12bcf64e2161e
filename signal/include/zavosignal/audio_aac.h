/* AAC: the bit-rate tables offered by the format option widgets and the translation of FAAD2's
   channel positions. */
#ifndef ZAVOSIGNAL_AUDIO_AAC_H
#define ZAVOSIGNAL_AUDIO_AAC_H

#include "zavosignal/audio_codec.h"

ZK_BEGIN_DECLS

/* "FDKAAC" and "AAC", coder tag 128 + object type. Both encode with libavcodec's AAC encoder
   ("FDKAAC" LC only, "AAC" LC or Main) and decode "FDKAAC" with libavcodec, "AAC" with FAAD2.
   Encoder parameters: "aot"/"profile", "bitrate"/"brate" (kbit/s), "outputformat" ("raw" or
   "adts"), "packetwise" (1: one coded frame per Encode or Flush call), "vbr" and "quality" (FDKAAC), "quality", "usetns", "mpegversion", "bandwidth"/"bw"
   (AAC). Decoder parameter: "remapchannels" (AAC). Encode and Decode count sample values. HE-AAC,
   LD/ELD, LTP, SSR and the ADIF, LATM, LOAS and DRM transports are refused at creation. */
AUDIO_API extern _AUDIOCODEC FDKAACCodec;
AUDIO_API extern _AUDIOCODEC AACCodec;

/* FAAD2's frame information record (neaacdec.h). */
struct NeAACDecFrameInfo;

/* The core's 64-bit channel mask for the decoded channels: front left bit 32, front right 33,
   front centre 34, LFE 35, back left 36, back right 37, back centre 40, side left 41, side right
   42; 0 for null. */
AUDIO_API uint64_t AUDIOAAC_GetChannelLayout(const struct NeAACDecFrameInfo* info);
/* map[0 .. min(count, channels) - 1]: the source channel for each output channel in the order
   front left, front right, front centre, LFE, back left, back right, side left, side right, back
   centre; the identity when two channels share a position. */
AUDIO_API void AUDIOAAC_FillChannelMap(const struct NeAACDecFrameInfo* info, int* map, int count);

/* Bit rates in kbit/s; a rate is offered for a channel count between its minimum and maximum; the
   preferred tables are indexed by channel count 0 to 32. */
AUDIO_API extern const int32_t AUDIO_AAC_LC_NumBitRates;
AUDIO_API extern const int32_t AUDIO_AAC_LC_BitRates[24];
AUDIO_API extern const int32_t AUDIO_AAC_LC_MinChannelBitRates[24];
AUDIO_API extern const int32_t AUDIO_AAC_LC_MaxChannelBitRates[24];
AUDIO_API extern const int32_t AUDIO_AAC_LC_PreferredBitRates[33];
AUDIO_API extern const int32_t AUDIO_AAC_MAIN_NumBitRates;
AUDIO_API extern const int32_t AUDIO_AAC_MAIN_BitRates[20];
AUDIO_API extern const int32_t AUDIO_AAC_MAIN_MinChannelBitRates[20];
AUDIO_API extern const int32_t AUDIO_AAC_MAIN_MaxChannelBitRates[20];
AUDIO_API extern const int32_t AUDIO_AAC_MAIN_PreferredBitRates[33];

ZK_END_DECLS

#endif
