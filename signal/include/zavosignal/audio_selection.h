/* A time selection on a signal, copied by value. */
#ifndef ZAVOSIGNAL_AUDIO_SELECTION_H
#define ZAVOSIGNAL_AUDIO_SELECTION_H

#include "zavosignal/audio_base.h"

ZK_BEGIN_DECLS

typedef struct _audio_selection {
    double begin; /* seconds */
    double end;
    uint8_t flag;
    int32_t trackIndex;
    struct _audio_selection* next; /* next record of a chain, or null */
    uint64_t disabledChannelMask; /* bit per channel left out of the selection */
} _audio_selection;

/* All fields 0 and the 32 lowest mask bits set; also stored into *selection when given. */
AUDIO_API _audio_selection AUDIOSELECTION_Null(_audio_selection* selection);
/* begin, end and the mask; the other fields 0. */
AUDIO_API _audio_selection AUDIOSELECTION_Define(_audio_selection* selection, uint64_t disabledChannelMask,
                                                 double begin, double end);
/* end - begin; -1 for a null selection. */
AUDIO_API double AUDIOSELECTION_Duration(const _audio_selection* selection);

ZK_END_DECLS

#endif
