/* Common definitions of libzavosignal. */
#ifndef ZAVOSIGNAL_AUDIO_BASE_H
#define ZAVOSIGNAL_AUDIO_BASE_H

#include "zavokit/zk_base.h"

#define AUDIO_API __attribute__((visibility("default")))

ZK_BEGIN_DECLS

/* Handles shared between the parts of the library; each is defined by the module that owns it. */
typedef struct _HFile _HFile;                 /* foundation library stream */
typedef struct _AUDIOFILE _AUDIOFILE;         /* audio file open through a format filter */
typedef struct _AUDIOSIGNAL _AUDIOSIGNAL;     /* audio signal object */
typedef struct _AUDIOMETADATA _AUDIOMETADATA; /* metadata store of a signal */

/* Trace switches: bit 0 format filter selection, bit 2 block cache. 0 at load. */
AUDIO_API extern int AUDIO_DEBUG_LEVEL;
/* Sets AUDIO_DEBUG_LEVEL; answers 1. */
AUDIO_API int AUDIO_SetTraceLevel(int level);

enum { AUDIO_TRACE_FILTER_SELECTION = 0x1, AUDIO_TRACE_BLOCK_CACHE = 0x4 };

ZK_END_DECLS

#endif
