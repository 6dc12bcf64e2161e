// What the region code may use of a signal: the region track table, the list of top-level regions
// that the signal keeps for it, its format, memory and notice target, and its access locks. The
// region code includes this header, never signal_internal.h. Not a public header.
#ifndef ZAVOSIGNAL_CORE_SIGNAL_REGIONS_ACCESS_H
#define ZAVOSIGNAL_CORE_SIGNAL_REGIONS_ACCESS_H

#include <cstdint>

// The layout is seen here only so that the accessors inline.
#include "core/object/signal_internal.h"

namespace zavo::signal::regions_access {

// Read or write access for a scope.
using zavo::signal::ReadAccess;
using zavo::signal::WriteAccess;

// The track table: trackCount() records from tracks(), removed ones included.
inline _AUDIOREGIONTRACK* tracks(_AUDIOSIGNAL* s) {
    return s->tracks;
}
inline const _AUDIOREGIONTRACK* tracks(const _AUDIOSIGNAL* s) {
    return s->tracks;
}
inline int trackCount(const _AUDIOSIGNAL* s) {
    return s->numTracks;
}
// The table grows by one record at a time, up to AUDIOREGION_MAX_TRACKS.
inline void setTrackCount(_AUDIOSIGNAL* s, int count) {
    s->numTracks = count;
}
// Unique-id index of the master track, -1 when none was chosen.
inline int32_t masterTrack(const _AUDIOSIGNAL* s) {
    return s->masterTrack;
}
inline void setMasterTrack(_AUDIOSIGNAL* s, int32_t uniqIdIndex) {
    s->masterTrack = uniqIdIndex;
}

// The region code's list holder; null until the first insert. It lives in signalMemory().
inline _AUDIOREGIONLIST* regionsOf(const _AUDIOSIGNAL* s) {
    return s->regions;
}
inline void setRegions(_AUDIOSIGNAL* s, _AUDIOREGIONLIST* regions) {
    s->regions = regions;
}

// The memory descriptor that track labels and the list holder are allocated from.
inline _ZKMEMDESCR* signalMemory(_AUDIOSIGNAL* s) {
    return s->memory;
}

inline const _audio_format& signalFormat(const _AUDIOSIGNAL* s) {
    return s->format;
}

// Sends a notice as the signal's own operations do; the answer of the handlers.
inline int sendNotice(_AUDIOSIGNAL* s, uint64_t id, int kind, void* payload1 = nullptr,
                      void* payload2 = nullptr) {
    return ZKNOTIFY_DispatcherSendEvent(s ? s->dispatcher : nullptr, id, kind, payload1, payload2);
}
// The payload of START notices.
inline void* noticeParent(const _AUDIOSIGNAL* s) {
    return s->parent;
}

} // namespace zavo::signal::regions_access

#endif
