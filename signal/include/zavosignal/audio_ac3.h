/* AC-3 and DTS: the frame header functions, the bit-rate tables offered by the format option
   widgets, and the filters (AC-3 read through liba52 and written through libavcodec; DTS written
   through libavcodec). */
#ifndef ZAVOSIGNAL_AUDIO_AC3_H
#define ZAVOSIGNAL_AUDIO_AC3_H

#include "zavosignal/audio_filter.h"

ZK_BEGIN_DECLS

/* Channels of the AC-3 frame header at the 7 bytes given (LFE counted; two independent mono
   channels count 2); 0 for null or no valid header. */
AUDIO_API int AUDIOIO_GetAC3NumChannels(const void* header);
/* 1 when the 7 bytes are a valid AC-3 header: rate, 16 bits, coding 160, channels and mask,
   and "bitrate=%d" (kbit/s) as the format's parameters. 0 otherwise. */
AUDIO_API int AUDIOIO_GetAC3Format(const void* header, _audio_format* format);

/* Bit rates in kbit/s; a rate is offered for a channel count between its minimum and maximum; the
   preferred tables are indexed by channel count 0 to 32. */
AUDIO_API extern const int32_t AUDIO_AC3_NumBitRates;
AUDIO_API extern const int32_t AUDIO_AC3_BitRates[11];
AUDIO_API extern const int32_t AUDIO_AC3_MinChannelBitRates[11];
AUDIO_API extern const int32_t AUDIO_AC3_MaxChannelBitRates[11];
AUDIO_API extern const int32_t AUDIO_AC3_PreferredBitRates[33];
AUDIO_API extern const int32_t AUDIO_EAC3_NumBitRates;
AUDIO_API extern const int32_t AUDIO_EAC3_BitRates[16];
AUDIO_API extern const int32_t AUDIO_EAC3_MinChannelBitRates[16];
AUDIO_API extern const int32_t AUDIO_EAC3_MaxChannelBitRates[16];
AUDIO_API extern const int32_t AUDIO_EAC3_PreferredBitRates[33];
AUDIO_API extern const int32_t AUDIO_DTS_NumBitRates;
AUDIO_API extern const int32_t AUDIO_DTS_BitRates[14];
AUDIO_API extern const int32_t AUDIO_DTS_MinChannelBitRates[14];
AUDIO_API extern const int32_t AUDIO_DTS_MaxChannelBitRates[14];
AUDIO_API extern const int32_t AUDIO_DTS_PreferredBitRates[33];


ZK_END_DECLS

#endif
