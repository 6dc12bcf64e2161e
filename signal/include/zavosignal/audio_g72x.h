/* G.726 ADPCM at 16, 24, 32 and 40 kbit/s (2-, 3-, 4- and 5-bit codes: G.721 and G.723) in blocks of
   120 codes packed least significant bit first, and the G.722 wide-band codec in blocks of 240
   samples. 16-bit samples; one state per channel and direction. */
#ifndef ZAVOSIGNAL_AUDIO_G72X_H
#define ZAVOSIGNAL_AUDIO_G72X_H

#include "zavosignal/audio_base.h"

ZK_BEGIN_DECLS

typedef struct g72x_block_state g72x_block_state;

/* New reset state for 2, 3, 4 or 5 bits (null otherwise); stores bits * 15 and 120. */
AUDIO_API g72x_block_state* g72x_reader_init(int bits, int* blockBytes, int* samplesPerBlock);
AUDIO_API g72x_block_state* g72x_writer_init(int bits, int* blockBytes, int* samplesPerBlock);
/* Decodes one block of bits * 15 bytes into 120 samples; 0. */
AUDIO_API int g72x_decode_block(g72x_block_state* state, const uint8_t* block, int16_t* samples);
/* Encodes 120 samples (each replaced by its code) into one block; answers the bytes written. */
AUDIO_API int g72x_encode_block(g72x_block_state* state, int16_t* samples, uint8_t* block);
AUDIO_API void g72x_destroy(g72x_block_state* state);
/* Up to 120 codes from a block of bits * 15 bytes; the number unpacked (0 for bits outside 1..8). */
AUDIO_API int g72x_unpack_block(int bits, const uint8_t* block, int16_t* codes);
/* Packs 120 codes; answers bits * 15 (0 for bits outside 1..8). */
AUDIO_API int g72x_pack_block(int bits, const int16_t* codes, uint8_t* block);
/* One sample or code through the state's own direction (the other direction answers 0). */
AUDIO_API int g72x_decode_one(g72x_block_state* state, int code);
AUDIO_API int g72x_encode_one(g72x_block_state* state, int sample);

/* G.722 at 64 kbit/s: byte = (high-band code << 6) | low-band code; byte i codes samples 2i, 2i+1. */
typedef struct _G722CODER _G722CODER;
typedef struct _G722DECOD _G722DECOD;

AUDIO_API _G722CODER* G722_InitCoder(void);
AUDIO_API _G722DECOD* G722_InitDecod(void);
/* 240 samples into 120 bytes; answers 120 (0 for null arguments). */
AUDIO_API int G722_Coder(_G722CODER* state, const int16_t* in, uint8_t* out);
/* 120 bytes into 240 samples; answers 240 (0 for null arguments). */
AUDIO_API int G722_Decod(_G722DECOD* state, int16_t* out, const uint8_t* in);
AUDIO_API void G722_CloseCoder(_G722CODER* state);
AUDIO_API void G722_CloseDecod(_G722DECOD* state);

ZK_END_DECLS

#endif
