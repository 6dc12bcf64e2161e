// What the region filter registry, the read and write frameworks and the embedded annotations
// share. Not a public header.
#ifndef ZAVOSIGNAL_REGIONS_REGION_FILTER_INTERNAL_H
#define ZAVOSIGNAL_REGIONS_REGION_FILTER_INTERNAL_H

#include <string>
#include <vector>

#include "zavokit/zk_dict.h"
#include "zavosignal/audio_regionfilter.h"

// Descriptors defined beside their readers and writers.
extern _AUDIOREGIONFILTER WaveRegionFilter;
extern _AUDIOREGIONFILTER ASIGRegionFilter;
extern _AUDIOREGIONFILTER DDPRegionFilter;
extern _AUDIOREGIONFILTER CafRegionFilter;
extern _AUDIOREGIONFILTER AIFFRegionFilter;
extern _AUDIOREGIONFILTER W64RegionFilter;
extern _AUDIOREGIONFILTER WVPACKRegionFilter;
extern _AUDIOREGIONFILTER MP3RegionFilter;
extern _AUDIOREGIONFILTER MP4RegionFilter;

namespace zavo::regions {

// Whether a descriptor offers an access kind (the access bit with the slots it needs, or a chapter
// capability bit).
bool filterSupports(const _AUDIOREGIONFILTER* filter, uint32_t kind);

// Every descriptor in search order: added ones, then the built-in ones.
std::vector<_AUDIOREGIONFILTER*> filtersInOrder();

// The name and parameter text of a region format string; false for a malformed string. A null
// or empty format gives an empty name.
bool decodeFormat(const char* format, std::string& name, std::string& params);

// The audio file name with its extension replaced by ext (appended when it has none).
std::string replaceExtension(const std::string& name, const std::string& ext);

// The track dictionary of one read: embedded tracks by uniq id.
struct EmbeddedReadState {
    _ZKDICT* tracks = nullptr;
    ~EmbeddedReadState() { ZKDICT_Destroy(tracks); }
};

// Expands a carrier region of embedded annotations into the signal; true when it was one.
inline bool extractEmbedded(_AUDIOSIGNAL* signal, _AUDIOREGION* region, EmbeddedReadState& state,
                            int32_t flags) {
    return AUDIOSIGNAL_ExtractEmbeddedRegions(signal, region, &state.tracks, flags) != 0;
}

} // namespace zavo::regions

#endif
