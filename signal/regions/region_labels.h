// Descriptors of the label and subtitle region files, each defined beside its reader and writer.
// Not a public header.
#ifndef ZAVOSIGNAL_REGIONS_REGION_LABELS_H
#define ZAVOSIGNAL_REGIONS_REGION_LABELS_H

#include <string>

#include "zavosignal/audio_regionfilter.h"

namespace zavo::regions {

extern _AUDIOREGIONFILTER SrtRegionFilter;
extern _AUDIOREGIONFILTER CSVRegionFilter;
extern _AUDIOREGIONFILTER PraatTextGridFilter;
extern _AUDIOREGIONFILTER RttmRegionFilter;
extern _AUDIOREGIONFILTER VrdDocRegionFilter;
extern _AUDIOREGIONFILTER CueSheetRegionFilter;
extern _AUDIOREGIONFILTER ZAVORegionFilter;
extern _AUDIOREGIONFILTER ZAVORECOVERYRegionFilter;

// A descriptor with its names and flags; the slots are filled by the caller.
_AUDIOREGIONFILTER labelDescriptor(const char* name, const char* description, const char* label,
                                   const char* longDescription, const char* dialog, const char* extensions,
                                   int32_t fileType, uint32_t flags, uint32_t selection);

// Copies text into a caller's buffer (cut to size - 1); 1, or 0 for no buffer.
int copyLabelText(char* buffer, int size, const char* text);

} // namespace zavo::regions

#endif
