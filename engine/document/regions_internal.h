// Helpers shared by the region, track and region-file sources of the document.
#pragma once

#include "document/document_internal.h"

namespace zavo::rgn {

inline bool HasSignal(_ZAVOAUDIO* h) {
    return Alive(h) && h->signal;
}
inline bool HasState(_ZAVOAUDIO* h) {
    return Alive(h) && h->state;
}
inline const _AUDIOFORMAT* Format(_ZAVOAUDIO* h) {
    return AUDIOSIGNAL_GetFormatRef(h->signal);
}
inline _AUDIOREGION* Focus(_ZAVOAUDIO* h) {
    return static_cast<_AUDIOREGION*>(h->state->focusRegion);
}
inline _AUDIOREGION* Current(_ZAVOAUDIO* h) {
    return static_cast<_AUDIOREGION*>(h->state->currentRegion);
}
// Replaces the reference kept in slot (r may be null).
inline void Store(void*& slot, _AUDIOREGION* r) {
    _AUDIOREGION* ref = r ? AUDIOREGION_Reference(r) : nullptr;
    DropRegion(slot);
    slot = ref;
}
// Index of a track id; track 0 ("default") for null.
int TrackIndex(_ZAVOAUDIO* h, const char* id);
// The track's custom-track id is editable (not read-only).
bool TrackEditable(_ZAVOAUDIO* h, int track);
// Draw options of the display record of a track (0 outside the table).
uint32_t TrackDrawOptions(_ZAVOAUDIO* h, int track);
// Moves the view; through the zoom of the view layer when built in, else directly.
ReturnStatus ZoomTo(_ZAVOAUDIO* h, int64_t begin, int64_t end);

} // namespace zavo::rgn
