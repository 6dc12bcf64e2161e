/* G.711 A-law and mu-law tables and coders (ITU-T G.711).
   alaw_table holds the 13-bit decoded values (a code's value x 8 / 32768 spans +-1.0);
   mulaw_table holds the 14-bit decoded values (x 4 / 32768 spans +-1.0). */
#ifndef ZAVOKIT_ZK_G711_H
#define ZAVOKIT_ZK_G711_H

#include "zk_base.h"

ZK_BEGIN_DECLS

ZK_API extern const int16_t alaw_table[256];
ZK_API extern const int16_t mulaw_table[256];

/* A-law code of a 16-bit sample (values outside 16 bits are clamped). */
ZK_API unsigned char ZKALAW_alawfxn(int sample);
/* mu-law code of a 14-bit sample (a 16-bit sample shifted right by 2; clamped to 14 bits). */
ZK_API unsigned char mulawfxn(int sample);

/* Block coders over 16-bit samples (the mu-law ones do the shift by 2 themselves). */
ZK_API void ZKALAW_EncodeVector(const int16_t* in, uint8_t* out, int64_t count);
ZK_API void ZKALAW_DecodeVector(const uint8_t* in, int16_t* out, int64_t count); /* 16-bit output */
ZK_API void ZKMULAW_EncodeVector(const int16_t* in, uint8_t* out, int64_t count);
ZK_API void ZKMULAW_DecodeVector(const uint8_t* in, int16_t* out, int64_t count); /* 16-bit output */

ZK_END_DECLS

#endif
