/* Copying the drawing settings into an editor state. */
#ifndef ZAVO_ZAVO_CONFIG_APPLY_H
#define ZAVO_ZAVO_CONFIG_APPLY_H

#include "zavo/zavo_base.h"

ZK_BEGIN_DECLS

/* Refreshes the custom tracks' visibility, then, when forced (low byte of force) or when the settings
   changed since the state's last full run, the spectrogram preset, power-graph range, scale kinds and
   custom-track records; a track without colours gets the next generated palette colour. Values out of
   their range keep the state's current value (logged). 0 for a null state, else 1. */
ZAVO_API ReturnStatus ZAVOCONFIG_ApplyStateConfigurationEx(_ZAVOAUDIO* document, _ZAVOSTATE* state,
                                                           int force);

ZK_END_DECLS

#endif
