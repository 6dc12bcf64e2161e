/* Region timeline edits: the signal's timeline edits call these so that its regions follow the
   audio. Positions are frames of the signal named (a second signal's frames use its own format).
   Regions are only marked deleted; locked and read-only regions keep their times. Afterwards the
   list is in time order again. Edits that change regions end with the region-changed notice
   (AUDIOSIGNAL_NOTIFY_REGIONS_CHANGED), sent after the access was released. A range whose first
   frame lies after its last is refused (0). */
#ifndef ZAVOSIGNAL_AUDIO_REGIONTIMELINE_H
#define ZAVOSIGNAL_AUDIO_REGIONTIMELINE_H

#include "zavosignal/audio_base.h"

ZK_BEGIN_DECLS

/* Flag of AUDIOSIGNAL_CopyRegionsEx2: leave out regions reaching across both ends of the range. */
#define AUDIOSIGNAL_COPYREGIONS_INSIDE_ONLY 0x1

/* Regions at or after position move by frames; regions across it grow. 0 for a position outside
   [0, frame count]. */
AUDIO_API ReturnStatus AUDIOSIGNAL_OffsetAllRegions(_AUDIOSIGNAL* signal, int64_t position, int64_t frames);
/* Takes [first, last) out of the region timeline: regions inside are deleted, regions across an
   edge shortened, later ones move left. */
AUDIO_API ReturnStatus AUDIOSIGNAL_ClearRegions(_AUDIOSIGNAL* signal, int64_t first, int64_t last);
/* Copies the parts inside [first, last) into destination (with the source's tracks), then clears
   the range in source. */
AUDIO_API ReturnStatus AUDIOSIGNAL_CutRegions(_AUDIOSIGNAL* source, _AUDIOSIGNAL* destination, int64_t first,
                                              int64_t last);
/* Copies the parts of the top-level regions inside [first, last], times relative to first and
   multiplied by scale, into destination at offset (destination frames). No notice. */
AUDIO_API ReturnStatus AUDIOSIGNAL_CopyRegionsEx2(_AUDIOSIGNAL* source, _AUDIOSIGNAL* destination,
                                                  unsigned flags, int64_t first, int64_t last, int64_t offset,
                                                  double scale);
/* Makes room for source's duration at position and inserts copies of source's regions there.
   0 for a position outside [0, frame count]. No lock. */
AUDIO_API ReturnStatus AUDIOSIGNAL_PasteRegions(_AUDIOSIGNAL* destination, _AUDIOSIGNAL* source,
                                                int64_t position);
/* Splits every editable top-level region that position lies strictly inside. */
AUDIO_API ReturnStatus AUDIOSIGNAL_SplitRegions(_AUDIOSIGNAL* signal, int64_t position);
/* Splits at both ends and deletes the top-level pieces inside [first, last]. */
AUDIO_API ReturnStatus AUDIOSIGNAL_SilenceRegions(_AUDIOSIGNAL* signal, int64_t first, int64_t last);
/* Mirrors the top-level regions in time and reverses their children. No lock. */
AUDIO_API ReturnStatus AUDIOSIGNAL_ReverseRegions(_AUDIOSIGNAL* signal);
/* Begin and length of every top-level region times oldRate / newRate: regions keep their frames
   when the rate is relabelled. 1 for equal rates or no regions; 0 for a rate <= 0. No lock. */
AUDIO_API ReturnStatus AUDIOSIGNAL_AdjustRegionSampleRate(_AUDIOSIGNAL* signal, int oldRate, int newRate);

ZK_END_DECLS

#endif
