/* Start-up and stop of the signal library, its settings defaults and its version. */
#ifndef ZAVOSIGNAL_AUDIO_INIT_H
#define ZAVOSIGNAL_AUDIO_INIT_H

#include "zavosignal/audio_base.h"

ZK_BEGIN_DECLS

/* Reference counted start: the first call (or the first after the count fell to 0 or below) pins
   LC_NUMERIC to "C", registers the version, starts the libraries below, registers the settings
   defaults and fills the registries; it answers the last registry's start result. Later calls
   only count and answer the new count. Runs as a load-time constructor. */
AUDIO_API int AUDIO_Initialize(void);
/* Matching stop: the registries are emptied when the count reaches exactly 0. A stop without a
   start only counts (below 0). Runs as an unload-time destructor. */
AUDIO_API void AUDIO_Finalize(void);
/* Registers the library's settings defaults in the process-wide store. */
AUDIO_API void AUDIO_SetDefaults(void);

/* "libmirva version 3.21.0.1 (built in <date>)" in one static buffer, rewritten by every call. */
AUDIO_API const char* AUDIOVERSION_String(void);
/* Stores the four version numbers through the pointers that are not null. */
AUDIO_API void AUDIOVERSION_Number(int* major, int* minor, int* release, int* build);

ZK_END_DECLS

#endif
