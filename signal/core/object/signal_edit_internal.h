// Shared pieces of the sample edits (copy, cut, paste, transforms): flag and range checks, the
// per-call channel override, list building from shared pieces and the seam smoother.
#ifndef ZAVOSIGNAL_CORE_SIGNAL_EDIT_INTERNAL_H
#define ZAVOSIGNAL_CORE_SIGNAL_EDIT_INTERNAL_H

#include <cstdint>
#include <initializer_list>

#include "signal_internal.h"
#include "zavosignal/audio_signaledit.h"

namespace zavo::signal::edit {

inline bool pipeActive(const _AUDIOSIGNAL* s) {
    return s->pipe != nullptr;
}

// Undefined bits are refused (logged under the caller's name).
bool flagsValid(const char* function, int flags);

inline int channelCount(const _AUDIOSIGNAL* s) {
    return std::min<int>(s->format.numChannels, AUDIOSIGNAL_MAX_CHANNELS);
}
inline bool channelDisabled(const _AUDIOSIGNAL* s, int c) {
    return (s->disabledChannels >> c) & 1;
}
inline bool allActive(_AUDIOSIGNAL* s) {
    return AUDIOSIGNAL_NumActiveChannels(s) == s->format.numChannels;
}

// Bounds in either order clipped to [0, numFrames]; fromStart: the raw smaller bound is below 1.
struct Range {
    int64_t lo;
    int64_t hi;
    int64_t rawLo;
    bool fromStart() const { return rawLo < 1; }
};
Range normalize(const _AUDIOSIGNAL* s, int64_t from, int64_t to);

// For the length of a copy or cut: AUDIOEDIT_ALLCHANNELS enables every channel, otherwise
// AUDIOEDIT_USECHANNELMASK takes the disabled channels from the flags' channel bits (bits 0-15
// only). The word is changed and put back under the signal's mutex.
class ChannelOverride {
  public:
    ChannelOverride(_AUDIOSIGNAL* s, int flags);
    ~ChannelOverride();
    ChannelOverride(const ChannelOverride&) = delete;
    ChannelOverride& operator=(const ChannelOverride&) = delete;

  private:
    _AUDIOSIGNAL* s_;
    bool changed_ = false;
    uint64_t saved_ = 0;
};

// One piece of a new list: n frames of list from position, or n frames of silence (list null).
struct Piece {
    _AUDIOBLOCKSLIST* list;
    int64_t position;
    int64_t n;
};
inline Piece silence(int64_t n) {
    return Piece{nullptr, 0, n};
}
inline Piece whole(_AUDIOBLOCKSLIST* l) {
    return Piece{l, 0, l ? l->numSamples : 0};
}
// Appends shared references (silence as the shared silent block); false on failure.
bool appendPieces(_AUDIOBLOCKSLIST* list, std::initializer_list<Piece> pieces);
// A new list of the pieces, created with the capacity they need; null on failure.
_AUDIOBLOCKSLIST* buildList(std::initializer_list<Piece> pieces);

// New lists for every channel (index = channel); null entries are allowed.
struct ListSet {
    _AUDIOBLOCKSLIST* lists[AUDIOSIGNAL_MAX_CHANNELS] = {};
    ListSet() = default;
    ListSet(const ListSet&) = delete;
    ListSet& operator=(const ListSet&) = delete;
    ~ListSet() { destroy(); }
    void destroy();
    _AUDIOBLOCKSLIST* release(int c) {
        _AUDIOBLOCKSLIST* l = lists[c];
        lists[c] = nullptr;
        return l;
    }
};

// Under write access: saves the state into old, installs the lists of set (taking them over),
// recomputes numFrames.
void installLists(_AUDIOSIGNAL* s, ListSet& set, _AUDIOSIGNALSTATE* old);
// Destroys the lists a saved state names.
void destroyStateLists(_AUDIOSIGNALSTATE* state);

// Replaces up to count samples around centre by a moving average blended in with a raised
// cosine; the ends of the span keep their values. False when there is no room (fewer than 2).
bool smoothBoundary(_AUDIOBLOCKSLIST* list, int64_t centre, int64_t count, uint64_t sender);

// Metadata, change time and parent of a new result as the flags ask.
void finishResult(_AUDIOSIGNAL* source, _AUDIOSIGNAL* result, int flags, bool copyMetadata);

} // namespace zavo::signal::edit

#endif
