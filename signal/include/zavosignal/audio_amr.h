/* AMR-NB speech codec (8000 Hz mono, 160-sample frames) over the 3GPP reference coder of
   libopencore-amrnb. A frame is one header byte ((FT << 3) | 4) and its payload, as in ".amr"
   storage files without the "#!AMR\n" magic. Handles are opaque; one per stream and thread. */
#ifndef ZAVOSIGNAL_AUDIO_AMR_H
#define ZAVOSIGNAL_AUDIO_AMR_H

#include "zavosignal/audio_base.h"

ZK_BEGIN_DECLS

/* Payload bytes after the header byte, indexed by frame type 0..15. */
AUDIO_API extern const int16_t gsm_amr_block_size[16];

/* dtx nonzero: voice activity detection with discontinuous transmission; mode 0..7 the default
   mode (above 7 gives 7). Null when out of memory. */
AUDIO_API void* GSM_AMR_InitCoder(int dtx, int mode);
/* Codes 160 samples (their three lowest bits are cleared in place) into out (32 bytes or more);
   mode below 0 uses the default. Answers the frame's bytes (1 for no data), 0 for a null handle. */
AUDIO_API int GSM_AMR_Coder(void* coder, int16_t* samples, uint8_t* out, int mode);
/* The same for floats (1.0 = 32768, clipped, truncated toward zero); the input is left alone. */
AUDIO_API int GSM_AMR_CoderFloat(void* coder, const float* samples, uint8_t* out, int mode);
AUDIO_API void GSM_AMR_CloseCoder(void* coder);

AUDIO_API void* GSM_AMR_InitDecod(void);
/* Payload bytes that follow the header byte. */
AUDIO_API int GSM_AMR_GetStreamSize(uint8_t header);
/* Decodes one frame of 1 + GSM_AMR_GetStreamSize(frame[0]) bytes into 160 samples; badFrame 1
   marks it bad, 0 lets the quality bit decide. Answers 160, 0 for a null handle or frame. */
AUDIO_API int GSM_AMR_Decod(void* decoder, int16_t* samples, const uint8_t* frame, int badFrame);
/* The same, each sample times 2^-15. */
AUDIO_API int GSM_AMR_DecodFloat(void* decoder, float* samples, const uint8_t* frame, int badFrame);
AUDIO_API void GSM_AMR_CloseDecod(void* decoder);

ZK_END_DECLS

#endif
