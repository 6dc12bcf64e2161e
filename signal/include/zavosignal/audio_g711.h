/* G.711 sample conversions used by the A-law and mu-law codecs, for any part of the system.

   Decoding gives the G.711 reconstruction values on a 16-bit scale (A-law: multiples of 8,
   mu-law: multiples of 4, mu-law 0x00 = -32124); the float forms divide by 32768. Encoding uses the
   foundation library's coders, so one set of tables serves every G.711 user. Floats are coded from
   x * 32768 truncated toward zero; x >= 1.0 gives the largest positive code (A-law 0xAA, mu-law
   0x80) and x < -1.0 the largest negative one (0x2A, 0x00). NaN codes as 0. */
#ifndef ZAVOSIGNAL_AUDIO_G711_H
#define ZAVOSIGNAL_AUDIO_G711_H

#include "zavosignal/audio_base.h"

ZK_BEGIN_DECLS

/* The low 8 bits of code are used. */
AUDIO_API int16_t alaw_to_word16(int code);
AUDIO_API float alaw_to_ieeefloat(int code);
AUDIO_API int16_t ulaw_to_word16(int code);
AUDIO_API float ulaw_to_ieeefloat(int code);

AUDIO_API uint8_t word16_to_alaw(int16_t sample);
AUDIO_API uint8_t ieeefloat_to_alaw(float sample);
AUDIO_API uint8_t word16_to_ulaw(int16_t sample);
AUDIO_API uint8_t ieeefloat_to_ulaw(float sample);
/* mu-law code of a 16-bit sample held in an int (values beyond 16 bits are clamped). */
AUDIO_API uint8_t _mulawfxn(int sample);

ZK_END_DECLS

#endif
