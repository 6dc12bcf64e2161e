/* Apple Lossless packets to interleaved float frames and back, one packet per call. The caller
   (a container filter) owns the packets, their table and the magic cookie. Coding goes through
   libavcodec: at most 8 channels, and sources above 24 bits are coded as 24-bit (the cookie says
   so). Results: 1 (or a count) for success, 0 or null for failure; the handle stays usable. */
#ifndef ZAVOSIGNAL_AUDIO_ALAC_H
#define ZAVOSIGNAL_AUDIO_ALAC_H

#include "zavosignal/audio_format.h"

ZK_BEGIN_DECLS

typedef struct _ALACDECODER _ALACDECODER;
typedef struct _ALACENCODER _ALACENCODER;

#define ALAC_FRAMES_PER_PACKET 4096
#define ALAC_MAX_CHANNELS 8

AUDIO_API _ALACDECODER* ALACDecoderNew(void);
/* cookie: the 24-byte ALAC configuration, optionally behind "frma" and "alac" atom headers and
   followed by further atoms. Fails for 0 or more than 8 channels, a depth other than 16, 20, 24 or
   32, or a frame length of 0 or above 65536. On success the cookie's depth goes into the format's
   bitsPerSample (no other field is touched). */
AUDIO_API int ALACDecoderInit(_ALACDECODER* decoder, const void* cookie, uint32_t cookieSize,
                              _audio_format* format);
/* Frames decoded per channel (at most `frames`), 0 on failure. channels must be the cookie's. */
AUDIO_API int ALACDecoderDecode(_ALACDECODER* decoder, const void* packet, uint32_t packetLength, float* out,
                                uint32_t frames, uint32_t channels);
AUDIO_API int ALACDecoderDelete(_ALACDECODER* decoder);

AUDIO_API _ALACENCODER* ALACEncoderNew(void);
/* Rate, channels (1 to 8) and bits of the target format; 16 bits or fewer code 16-bit samples,
   more code 24-bit ones. Samples are converted through a dither converter of the default kind. */
AUDIO_API int ALACEncoderInit(_ALACENCODER* encoder, const _audio_format* format);
/* channels x 4096 x ((max(bits, 16) + 10) / 8) + 1 bytes: the out capacity one packet needs. */
AUDIO_API int ALACEncoderMaxPacketSize(int bits, int channels);
/* Codes exactly 4096 interleaved frames; the packet's size in bytes, 0 on failure (also when the
   packet would not fit outCapacity). */
AUDIO_API int ALACEncoderEncode(_ALACENCODER* encoder, const float* in, void* out, int outCapacity);
/* Codes 1 to 4096 frames: a stream's short last packet, which records its own length. */
AUDIO_API int ALACEncoderEncodeFrames(_ALACENCODER* encoder, const float* in, int frames, void* out,
                                      int outCapacity);
/* The 24-byte magic cookie in a malloc block the caller frees; null before a successful Init. */
AUDIO_API void* ALACEncoderGetCookie(_ALACENCODER* encoder, uint32_t* size);
AUDIO_API int ALACEncoderDelete(_ALACENCODER* encoder);

ZK_END_DECLS

#endif
