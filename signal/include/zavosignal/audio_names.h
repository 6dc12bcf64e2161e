/* Texts for container numbers, sample coding numbers and channel mask bits, and the decoding of
   the rate and channel bits of a capability mask. Pure look-ups of constant texts. */
#ifndef ZAVOSIGNAL_AUDIO_NAMES_H
#define ZAVOSIGNAL_AUDIO_NAMES_H

#include "zavosignal/audio_format.h"

ZK_BEGIN_DECLS

/* Channel mask bits with a position name (bits 0 to 31 are generic channels by position;
   generic channel 30 is bit 31 and channel 31 is bit 30). */
#define AUDIO_CHANNEL_FRONT_LEFT (1ull << 32)
#define AUDIO_CHANNEL_FRONT_RIGHT (1ull << 33)
#define AUDIO_CHANNEL_FRONT_CENTER (1ull << 34)
#define AUDIO_CHANNEL_LOW_FREQUENCY (1ull << 35)
#define AUDIO_CHANNEL_BACK_LEFT (1ull << 36)
#define AUDIO_CHANNEL_BACK_RIGHT (1ull << 37)
#define AUDIO_CHANNEL_BACK_CENTER (1ull << 40)
#define AUDIO_CHANNEL_SIDE_LEFT (1ull << 41)
#define AUDIO_CHANNEL_SIDE_RIGHT (1ull << 42)
#define AUDIO_CHANNEL_TOP_CENTER (1ull << 43)
#define AUDIO_CHANNEL_TOP_FRONT_LEFT (1ull << 44)
#define AUDIO_CHANNEL_TOP_FRONT_CENTER (1ull << 45)
#define AUDIO_CHANNEL_TOP_FRONT_RIGHT (1ull << 46)
#define AUDIO_CHANNEL_TOP_BACK_LEFT (1ull << 47)
#define AUDIO_CHANNEL_TOP_BACK_CENTER (1ull << 48)
#define AUDIO_CHANNEL_TOP_BACK_RIGHT (1ull << 49)

/* Container texts: plain ("WAV"), short ("WAV") and extended ("WAV - Waveform Audio File Format
   (*.wav)"); null for a number without a text. */
AUDIO_API const char* AUDIODEF_ContainerString(int container);
AUDIO_API const char* AUDIODEF_ContainerStringShort(int container);
AUDIO_API const char* AUDIODEF_ContainerStringExtended(int container);
/* Sample coding text ("Linear PCM", "IEEE Float PCM (BE)"); null when unknown. */
AUDIO_API const char* AUDIODEF_AudioFormatString(int coder);
/* Name of one channel bit for a signal of numChannels channels: generic bits always give
   "Channel #k"; other bits give "Center" for mono, "Left"/"Right" (or null) for stereo, and
   the position name otherwise. */
AUDIO_API const char* AUDIODEF_ChannelString(uint64_t bit, int numChannels);
AUDIO_API const char* AUDIODEF_ShortChannelString(uint64_t bit, int numChannels);
/* "container / coding", or the coding alone; false when there is no coding text. */
AUDIO_API bool AUDIODEF_ComposeFormatLabel(const _audio_format* format, char* buffer, int size);
/* Generic channel bits of channels 0 .. numChannels - 1; 0 outside 1 .. 32. */
AUDIO_API uint32_t AUDIODEF_ChannelDefaultLayout(int numChannels);
/* Rate or channel count named by exactly one rate bit (7 .. 19) or channel bit (20 .. 23) of a
   capability mask; 0 otherwise. */
AUDIO_API int AUDIODEF_GetSampleRate(uint32_t mask);
AUDIO_API int AUDIODEF_GetNumChannels(uint32_t mask);

ZK_END_DECLS

#endif
