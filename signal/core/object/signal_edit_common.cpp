// Helpers shared by the sample edits.
#include <cmath>
#include <numbers>
#include <vector>

#include "signal_edit_internal.h"
#include "zavokit/zk_debug.h"
#include "zavosignal/audio_metadata.h"

namespace zavo::signal::edit {

bool flagsValid(const char* function, int flags) {
    if ((static_cast<uint32_t>(flags) & ~static_cast<uint32_t>(AUDIOEDIT_ALLFLAGS)) == 0) return true;
    ZKDEBUG_Error(-1, "%s: undefined edit flags 0x%x", function, static_cast<unsigned>(flags));
    return false;
}

Range normalize(const _AUDIOSIGNAL* s, int64_t from, int64_t to) {
    const int64_t n = std::max<int64_t>(s->numFrames, 0);
    Range r{};
    r.rawLo = std::min(from, to);
    r.lo = std::clamp<int64_t>(r.rawLo, 0, n);
    r.hi = std::clamp<int64_t>(std::max(from, to), r.lo, n);
    return r;
}

ChannelOverride::ChannelOverride(_AUDIOSIGNAL* s, int flags) : s_(s) {
    if (!(flags & (AUDIOEDIT_ALLCHANNELS | AUDIOEDIT_USECHANNELMASK))) return;
    std::lock_guard lock(s_->mutex);
    saved_ = s_->disabledChannels;
    const uint64_t high = saved_ & ~0xFFFFFFFFull;
    if (flags & AUDIOEDIT_ALLCHANNELS)
        s_->disabledChannels = high;
    else
        s_->disabledChannels = high | (static_cast<uint32_t>(flags) & AUDIOEDIT_CHANNELMASK);
    changed_ = true;
}

ChannelOverride::~ChannelOverride() {
    if (!changed_) return;
    std::lock_guard lock(s_->mutex);
    s_->disabledChannels = saved_;
}

static int64_t pieceEntries(const Piece& p) {
    if (p.n <= 0) return 0;
    if (!p.list) return AUDIOBLOCKSLIST_Samples2Blocks(p.n);
    return AUDIOBLOCKSLIST_NumBlocksInRange(p.list, p.position, p.position + p.n);
}

bool appendPieces(_AUDIOBLOCKSLIST* list, std::initializer_list<Piece> pieces) {
    for (const Piece& p : pieces) {
        if (p.n <= 0) continue;
        if (!p.list) {
            if (AUDIOBLOCKSLIST_ZeroAppend(list, p.n) != p.n) return false;
        } else {
            const int64_t n = std::min(p.n, p.list->numSamples - p.position);
            if (n > 0 && AUDIOBLOCKSLIST_CopyAppend(p.list, p.position, n, list) != n) return false;
        }
    }
    return true;
}

_AUDIOBLOCKSLIST* buildList(std::initializer_list<Piece> pieces) {
    int64_t capacity = 1;
    for (const Piece& p : pieces)
        capacity += pieceEntries(p);
    _AUDIOBLOCKSLIST* list = AUDIOBLOCKSLIST_Create(capacity);
    if (!list) return nullptr;
    if (!appendPieces(list, pieces)) {
        AUDIOBLOCKSLIST_Destroy(list);
        return nullptr;
    }
    return list;
}

void ListSet::destroy() {
    for (auto*& l : lists) {
        if (l) AUDIOBLOCKSLIST_Destroy(l);
        l = nullptr;
    }
}

void installLists(_AUDIOSIGNAL* s, ListSet& set, _AUDIOSIGNALSTATE* old) {
    AUDIOSIGNAL_SaveState(s, old);
    for (int c = 0; c < channelCount(s); ++c)
        s->channelBlocks[c] = set.release(c);
    set.destroy(); // lists past the channel count are never installed
    updateNumFrames(s);
}

void destroyStateLists(_AUDIOSIGNALSTATE* state) {
    for (auto*& l : state->blockLists) {
        if (l) AUDIOBLOCKSLIST_Destroy(l);
        l = nullptr;
    }
}

bool smoothBoundary(_AUDIOBLOCKSLIST* list, int64_t centre, int64_t count, uint64_t sender) {
    if (!list) return false;
    const int64_t n = std::min({count, centre, list->numSamples - centre});
    if (n <= 1) return false;
    const int64_t half = n < 64 ? n / 4 : 15;
    const int64_t width = 2 * half + 1;
    std::vector<float> scratch;
    std::vector<float> out;
    try {
        scratch.resize(static_cast<size_t>(n + width));
        out.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int64_t start = centre - half - n / 2;
    if (AUDIOBLOCKSLIST_GetSamplesEx(list, scratch.data(), start, n + width, sender) <= 0) return false;
    // Running sum over the window that starts at scratch index i.
    double sum = 0.0;
    for (int64_t j = 0; j < width; ++j)
        sum += scratch[j];
    for (int64_t i = 0; i < n; ++i) {
        if (i > 0) sum += static_cast<double>(scratch[i + width - 1]) - scratch[i - 1];
        const double average = sum / static_cast<double>(width);
        const double w =
            (1.0 + std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1))) /
            2.0;
        out[i] = static_cast<float>(average * (1.0 - w) + scratch[half + i] * w);
    }
    return AUDIOBLOCKSLIST_ReplaceSamplesEx(list, out.data(), centre - n / 2, n, sender) == n;
}

void finishResult(_AUDIOSIGNAL* source, _AUDIOSIGNAL* result, int flags, bool copyMetadata) {
    if (copyMetadata && !result->metadata && source->metadata)
        result->metadata =
            AUDIOMETADATA_DuplicateEx(source->metadata, (flags & AUDIOEDIT_KEEPCHANGETIME) != 0);
    if (flags & AUDIOEDIT_KEEPCHANGETIME) {
        result->times[AUDIOSIGNAL_CHANGE_TIME] = source->times[AUDIOSIGNAL_CHANGE_TIME];
        result->times[AUDIOSIGNAL_SAVED_CHANGE_TIME] = source->times[AUDIOSIGNAL_CHANGE_TIME];
        result->times[AUDIOSIGNAL_FILE_TIME] = _ZKtime{};
    }
    if (flags & AUDIOEDIT_KEEPPARENT) {
        result->parent = source->parent;
        result->parentCallback = source->parentCallback;
    }
}

} // namespace zavo::signal::edit
