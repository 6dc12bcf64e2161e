/* Registry descriptors of the block codecs (G.722, G.721, G.723, IMA ADPCM, MS ADPCM, GSM 06.10 and
   IMA4); one encode or decode call codes one block (GSM 06.10: every whole frame that fits).

   Parameters: G.723 "bits" (else "bps", else "bitsPerSample"): 2, 3 or 5, default 2; G.721 the same
   keys: 4 or 5, default 4; MS-ADPCM "blockalign" (default 32 x channels x max(1, rate / 11008) above
   22015 Hz); GSM610 "is_wave" (the WAV49 layout: two frames in 65 bytes). */
#ifndef ZAVOSIGNAL_AUDIO_BLOCKCODECS_H
#define ZAVOSIGNAL_AUDIO_BLOCKCODECS_H

#include "zavosignal/audio_codec.h"

ZK_BEGIN_DECLS

AUDIO_API extern _AUDIOCODEC G722AudioCodec;     /* "G722", format id 28 */
AUDIO_API extern _AUDIOCODEC IMAADPCMAudioCodec; /* "IMA-ADPCM" / "IMAADPCM", 17 */
AUDIO_API extern _AUDIOCODEC MSADPCMAudioCodec;  /* "MS-ADPCM" / "MSADPCM", 18 */
AUDIO_API extern _AUDIOCODEC GSM610AudioCodec;   /* "GSM610", 33 */
AUDIO_API extern _AUDIOCODEC IMA4AudioCodec;     /* "IMA4", 30 */

/* The G.723 and G.721 encoder create hooks. */
AUDIO_API void* AUDIOCODEC_CreateCoderG723(const _AUDIOCODEC* codec, _audio_format* format, const char* params);
AUDIO_API void* AUDIOCODEC_CreateCoderG721(const _AUDIOCODEC* codec, _audio_format* format, const char* params);

ZK_END_DECLS

#endif
