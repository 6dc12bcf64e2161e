/* ADPCM block codecs on 16-bit samples: IMA ADPCM and Microsoft ADPCM in their WAVE block layouts,
   Apple IMA4 packets, the Creative 4-bit ADPCM stream decoder, the look-ahead (XQ) IMA encoder with
   its 2-, 3- and 5-bit variants, and the dynamic noise-shaping weights it uses.

   The block functions work on caller buffers and check no sizes unless a comment says otherwise:
   the caller passes a block of its full size and the frames it names. Samples are interleaved. */
#ifndef ZAVOSIGNAL_AUDIO_ADPCM_H
#define ZAVOSIGNAL_AUDIO_ADPCM_H

#include "zavosignal/audio_base.h"

#include <stddef.h>

ZK_BEGIN_DECLS

/* ---- IMA ADPCM (WAVE format 0x11) ----
   Block of C channels and N = 8k + 1 frames: per channel a 4-byte header (first sample int16 LE,
   step index 0..88, reserved 0), then 4-byte groups of 8 codes per channel in turn, the earlier
   code in the low nibble. */

/* Builds the step-index transition table; the table is also ready without this call. */
AUDIO_API void initImaTable(void);
/* Decodes n frames into out (sample i of channel c at i * channels + c); nothing for channels <= 0.
   A header index above 88 decodes as 0. */
AUDIO_API void ImaBlockExpandI(int channels, const uint8_t* block, int16_t* out, int n);
/* As ImaBlockExpandI with channel c's samples in outs[c]. */
AUDIO_API void ImaBlockExpandM(int channels, const uint8_t* block, int16_t** outs, int n);
/* Encodes n frames (8k + 1) into one block; state[c] is channel c's step index, carried from block to
   block (0 for a new stream); search is the width of the start-index search (0: none). */
AUDIO_API void ImaBlockMashI(int channels, const int16_t* in, int n, int* state, uint8_t* block, int search);
/* Samples per channel held in dataLen bytes of blocks of blockAlign bytes with samplesPerBlock each;
   samplesPerBlock 0 gives the count of one block of blockAlign bytes. */
AUDIO_API size_t ImaSamplesIn(size_t dataLen, uint16_t channels, uint16_t blockAlign, uint16_t samplesPerBlock);
/* ((samplesPerBlock + 14) / 8) * 4 * channels. */
AUDIO_API size_t ImaBytesPerBlock(uint16_t channels, uint16_t samplesPerBlock);

/* ---- Microsoft ADPCM (WAVE format 2) ----
   Block: predictor index per channel, initial delta per channel (int16 LE), sample 1 per channel,
   sample 0 per channel, then the nibbles of frames 2 .. N-1, high nibble first, channels in turn. */

/* The standard seven coefficient pairs. */
AUDIO_API extern const int16_t ms_adpcm_i_coef[7][2];
/* Decodes n frames. Answers 1 when some predictor index was nCoef or more (pair 0 was used), 0
   otherwise, and -1 (all n frames zero) for more than 32 channels, no channel, no coefficient or a
   null pointer. The delta is limited to INT_MAX / 768 so a hostile block cannot overflow. */
AUDIO_API int ms_adpcm_block_expand_i(unsigned channels, int nCoef, const int16_t (*coef)[2], const uint8_t* block,
                                      int16_t* out, unsigned n);
/* Encodes n frames into one block of blockAlign bytes (every byte written); state[c] is channel c's
   delta, raised to 16 when below. */
AUDIO_API void ms_adpcm_block_mash_i(unsigned channels, const int16_t* in, int n, int* state, uint8_t* block,
                                     int blockAlign);
AUDIO_API size_t ms_adpcm_samples_in(size_t dataLen, size_t channels, size_t blockAlign, size_t samplesPerBlock);
AUDIO_API size_t ms_adpcm_bytes_per_block(size_t channels, size_t samplesPerBlock);

/* ---- IMA4 (AIFF-C / CAF "ima4") ----
   Packet: 34 bytes, 64 samples of one channel; several channels put the packets of one time slice
   side by side. */
typedef struct _AUDIOIMA4STATE {
    int32_t predictor;
    int32_t index;
} _AUDIOIMA4STATE;

AUDIO_API void AUDIOIMA4_decode_block(int16_t* out, const uint8_t* packet);
AUDIO_API void AUDIOIMA4_encode_init(_AUDIOIMA4STATE* state);
AUDIO_API void AUDIOIMA4_encode_block(_AUDIOIMA4STATE* state, uint8_t* packet, const int16_t* in);
/* channels * (samples / 64) * 34: a trailing partial packet is not counted. */
AUDIO_API int64_t AUDIOIMA4_samples_to_bytes(int64_t samples, int channels);

/* ---- Creative 4-bit ADPCM (decoder only) ---- */
typedef struct _AUDIOCTADPCMSTATE {
    int32_t channels; /* 1 or 2 */
    struct {
        int32_t step;
        int32_t predictor;
    } ch[2];
} _AUDIOCTADPCMSTATE;

AUDIO_API void AUDIOCTADPCM_codec_init(_AUDIOCTADPCMSTATE* state, int channels);
/* Decodes bytes bytes into 2 * bytes floats (interleaved for stereo); answers that count, 0 for
   bytes <= 0 or a null argument. */
AUDIO_API int64_t AUDIOCTADPCM_decode_block(_AUDIOCTADPCMSTATE* state, float* out, const uint8_t* data,
                                            int64_t bytes);
/* No encoder: answers 0. */
AUDIO_API int64_t AUDIOCTADPCM_encode_block(void);

/* ---- Look-ahead (XQ) IMA ADPCM encoder and the 2/3/4/5-bit block decoders ---- */
typedef struct adpcm_xq_context adpcm_xq_context;

enum {
    ADPCM_XQ_DEPTH_MASK = 0xFF,
    ADPCM_XQ_STATIC_SHAPING = 0x100,
    ADPCM_XQ_DYNAMIC_SHAPING = 0x200,
    ADPCM_XQ_FIRST_GUESS_ONLY = 0x400,
    ADPCM_XQ_EXHAUSTIVE = 0x800
};

/* One or two channels; lookahead and noiseShaping are or-ed into the flags. */
AUDIO_API adpcm_xq_context* adpcm_create_context(int channels, int sampleRate, int lookahead, int noiseShaping);
/* Static weight = floor(weight * 1024 + 0.5) limited to -1023 .. 1024. */
AUDIO_API void adpcm_set_shaping_weight(adpcm_xq_context* context, double weight);
AUDIO_API void adpcm_free_context(adpcm_xq_context* context);
/* Encodes n frames into one block; *outSize = bytes written. 0 for bits outside 2..5 or a null
   argument; 1 otherwise (nothing written for n = 0). */
AUDIO_API int adpcm_encode_block_ex(adpcm_xq_context* context, uint8_t* out, size_t* outSize, const int16_t* in,
                                    int n, int bits);
AUDIO_API int adpcm_encode_block(adpcm_xq_context* context, uint8_t* out, size_t* outSize, const int16_t* in,
                                 int n);
/* Decode a block of size bytes for 1 or 2 channels: samples per channel, or 0 for a bad block (header
   index above 88, nonzero reserved byte, too short, other channel counts). */
AUDIO_API int adpcm_decode_block(int16_t* out, const uint8_t* in, size_t size, int channels);
AUDIO_API int adpcm_decode_block_ex(int16_t* out, const uint8_t* in, size_t size, int channels, int bits);
AUDIO_API int adpcm_sample_count_to_block_size(int n, int channels, int bits);
AUDIO_API int adpcm_block_size_to_sample_count(int size, int channels, int bits);
AUDIO_API int adpcm_align_block_size(int size, int channels, int bits, int roundUp);

typedef struct _IMAXQENCODER _IMAXQENCODER;
/* noiseKind 1 none, 2 static (weight limited to -1 .. 1), anything else dynamic; lookahead limited
   to 0..16; bits outside 2..5 become 4. Null for channels other than 1 or 2. */
AUDIO_API _IMAXQENCODER* IMAXQ_OpenEncoder(int channels, int sampleRate, int bits, int lookahead, int noiseKind,
                                           double weight);
/* Bytes written, or -1 (null arguments, block larger than capacity, encoder failure). The block is
   zero-filled first, so no byte stays undefined. */
AUDIO_API int IMAXQ_EncodeBlock(_IMAXQENCODER* encoder, const int16_t* in, int n, uint8_t* out, int capacity);
AUDIO_API void IMAXQ_CloseEncoder(_IMAXQENCODER* encoder);
AUDIO_API int IMAXQ_DecodeBlock(int16_t* out, const uint8_t* block, int size, int channels, int bits);
AUDIO_API int IMAXQ_BlockSizeToSamples(int size, int channels, int bits);
AUDIO_API int IMAXQ_AlignBlockSize(int size, int channels, int bits, int roundUp);

/* Dynamic noise-shaping weights (units of 1/1024) for n frames of 1 or 2 channels. */
AUDIO_API void generate_dns_values(const int16_t* in, int n, int channels, int sampleRate, int16_t* weights,
                                   int minWeight, int lastWeight);

ZK_END_DECLS

#endif
