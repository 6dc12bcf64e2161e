// Per-channel block lists: entries that share blocks by reference, the audio pointer that walks them,
// and every list operation. Structural edits move entries and references, never samples.
#include "block_cache.h"
#include "block_math.h"

#include "zavosignal/audio_notify.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_mem.h"
#include "zavokit/zk_notify.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

using namespace zavo::blocks;

namespace {

constexpr int64_t kMaxEntries = AUDIOBLOCKSLIST_MAX_ENTRIES;
constexpr int64_t kMaxSamples2Blocks = int64_t{274877898752};

_AUDIOBLOCKSLISTENTRY emptyEntry(int64_t position) {
    _AUDIOBLOCKSLISTENTRY e{};
    e.position = position;
    e.gain = 1.0f;
    return e;
}

// Index of the entry holding position: entry 0 for position <= 0, the last entry at or after its
// start, otherwise the entry whose start <= position < next start.
int64_t locate(const _AUDIOBLOCKSLIST* list, int64_t position) {
    if (position <= 0) return 0;
    const int64_t last = list->count - 1;
    if (position >= list->entries[last].position) return last;
    position = std::min(position, list->numSamples);
    int64_t lo = 0, hi = last; // entries[lo].position <= position < entries[hi].position
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (list->entries[mid].position <= position)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

void renumber(_AUDIOBLOCKSLIST* list, int64_t from) {
    int64_t pos = from > 0 ? list->entries[from - 1].position + list->entries[from - 1].length : 0;
    for (int64_t i = from; i < list->count; ++i) {
        list->entries[i].position = pos;
        pos += list->entries[i].length;
    }
}

// Raw statistics of an entry's covered range; false when its samples cannot be loaded.
bool entryStats(_AUDIOBLOCKSLISTENTRY& e) {
    if (!e.block || e.length <= 0) {
        e.maxValue = e.minValue = 0.0f;
        e.sum = e.sum2 = 0.0;
        return true;
    }
    return rawStats(e.block, e.offset, e.length, e.minValue, e.maxValue, e.sum, e.sum2);
}

void statsFromSamples(_AUDIOBLOCKSLISTENTRY& e, const float* samples, int64_t n) {
    if (n <= 0) {
        e.maxValue = e.minValue = 0.0f;
        e.sum = e.sum2 = 0.0;
        return;
    }
    rangeMinMax(samples, n, e.minValue, e.maxValue);
    rangeSums(samples, n, e.sum, e.sum2);
}

// Progress notices of writers and readers; every send answers whether the caller goes on.
class Progress {
  public:
    Progress(uint64_t sender, int64_t total)
        : sender_(sender), total_(total), step_(idealNotifyStep(total)) {}
    bool send(int kind, void* p1 = nullptr, void* p2 = nullptr) {
        return !sender_ || ZKNOTIFY_DispatcherSendEvent(nullptr, sender_, kind, p1, p2) == 1;
    }
    bool update(int64_t done) {
        if (!sender_ || done - last_ <= step_) return true;
        last_ = done;
        done_ = done;
        return send(AUDIOBLOCKSLIST_NOTIFY_PROGRESS, &done_, &total_);
    }
    bool end() { return send(AUDIOBLOCKSLIST_NOTIFY_END); }

  private:
    uint64_t sender_;
    int64_t total_;
    int64_t step_;
    int64_t last_ = 0;
    int64_t done_ = 0;
};

// A new block filled with samples; null on failure.
_AUDIOBLOCK* filledBlock(const float* samples, int64_t n) {
    _AUDIOBLOCK* b = AUDIOBLOCKS_NewBlock();
    if (!b) return nullptr;
    if (AUDIOBLOCKS_SetSamples(b, samples, n) != n) {
        AUDIOBLOCKS_Delete(b);
        return nullptr;
    }
    return b;
}

_AUDIOBLOCKSLISTENTRY newEntry(_AUDIOBLOCK* b, int64_t position, const float* samples, int64_t n) {
    _AUDIOBLOCKSLISTENTRY e = emptyEntry(position);
    e.length = n;
    e.block = b;
    statsFromSamples(e, samples, n);
    return e;
}

template <class Fn>
auto guarded(const char* name, Fn&& fn, decltype(fn()) failure) noexcept -> decltype(fn()) {
    try {
        return fn();
    } catch (...) {
        ZKDEBUG_Error(-1, "%s: out of memory", name);
        return failure;
    }
}

// Appends n samples from the pointer (stepping over empty entries) as new entries with the given
// transform composed; no merging. Answers the samples appended.
int64_t appendFromPointer(_AUDIOPOINTER* p, int64_t n, _AUDIOBLOCKSLIST* dst, float a, float b,
                          bool transform) {
    _AUDIOBLOCKSLIST* src = p->list;
    int64_t index = p->index;
    int64_t offset = p->entryOffset;
    const int64_t first = dst->count;
    int64_t appended = 0;
    while (appended < n && index < src->count) {
        const _AUDIOBLOCKSLISTENTRY& se = src->entries[index];
        if (offset >= se.length) {
            offset -= se.length;
            ++index;
            continue;
        }
        if (dst->count >= dst->capacity) {
            ZKDEBUG_Error(-1, "AUDIOBLOCKSLIST_CopyAppend: List capacity overflow");
            break;
        }
        const int64_t len = std::min(se.length - offset, n - appended);
        _AUDIOBLOCKSLISTENTRY e = se;
        e.position = dst->numSamples;
        e.offset = se.offset + offset;
        e.length = len;
        if ((offset != 0 || len != se.length) && !entryStats(e)) break;
        if (transform) {
            e.gain = a * se.gain;
            e.bias = a * se.bias + b;
        }
        dst->entries[dst->count++] = e;
        dst->numSamples += len;
        appended += len;
        offset += len;
    }
    // One locked pass for all new references; entries whose block cannot be shared are dropped.
    const int64_t added = dst->count - first;
    const int64_t done = referenceEntries(dst->entries + first, added);
    for (int64_t i = first + done; i < dst->count; ++i) {
        appended -= dst->entries[i].length;
        dst->numSamples -= dst->entries[i].length;
        dst->entries[i] = _AUDIOBLOCKSLISTENTRY{};
    }
    dst->count = first + done;
    // The destination may be the source list, whose entries moved when it grew.
    p->entry = src->entries + p->index;
    AUDIOBLOCKSLIST_OffsetAudioPointer(p, appended);
    return appended;
}

// Index and offset of a list position.
struct Place {
    int64_t index;
    int64_t offset;
};

Place place(const _AUDIOBLOCKSLIST* list, int64_t position) {
    const int64_t i = locate(list, position);
    return {i, position - list->entries[i].position};
}

// n samples from the pointer on, through the blocks' reader; what no block holds reads as zero.
// Answers the samples the list covered (before the zero tail), or -1 when a listener cancelled.
template <typename T, typename Reader>
int64_t readThroughPointer(_AUDIOPOINTER* pointer, T* buffer, int64_t n, uint64_t sender, Reader read) {
    Progress progress(sender, n);
    if (!progress.send(AUDIOBLOCKSLIST_NOTIFY_READ)) {
        progress.end();
        return -1;
    }
    int64_t done = 0;
    if (pointer->entry && pointer->entryOffset < 0) {
        done = std::min(n, -pointer->entryOffset);
        std::fill(buffer, buffer + done, T{0});
    }
    int64_t produced = done;
    while (AUDIOBLOCKSLIST_OffsetAudioPointer(pointer, produced) && pointer->entry && done < n) {
        const _AUDIOBLOCKSLISTENTRY* e = pointer->entry;
        const int64_t c = std::min(n - done, e->length - pointer->entryOffset);
        const int64_t got =
            read(e->block, buffer + done, e->offset + pointer->entryOffset, c, e->gain, e->bias);
        if (got < c) std::fill(buffer + done + std::max<int64_t>(got, 0), buffer + done + c, T{0});
        done += c;
        produced = c;
        if (!progress.update(done)) {
            progress.end();
            return -1;
        }
    }
    const int64_t covered = done;
    std::fill(buffer + done, buffer + n, T{0});
    return progress.end() ? covered : -1;
}

} // namespace

namespace zavo::blocks {

bool finishEntry(_AUDIOBLOCK* block, const BlockFill& fill, int64_t n, _AUDIOBLOCKSLISTENTRY* entry) {
    if (n < 1 || n > kSamples) {
        abandonFill(block, fill);
        return false;
    }
    _AUDIOBLOCKSLISTENTRY e = emptyEntry(0);
    e.length = n;
    e.block = block;
    // The extremes are taken here, in the order the entry statistics always use; the block's own
    // sums cover exactly these samples when the block is full.
    rangeMinMax(fill.data, n, e.minValue, e.maxValue);
    const bool full = n == kSamples;
    if (!full) rangeSums(fill.data, n, e.sum, e.sum2);
    if (!finishFill(block, fill, n, full ? &e.sum : nullptr, full ? &e.sum2 : nullptr)) {
        AUDIOBLOCKS_Delete(block);
        return false;
    }
    *entry = e;
    return true;
}

bool appendEntry(_AUDIOBLOCKSLIST* list, const _AUDIOBLOCKSLISTENTRY& entry) {
    if (!list || !(list->count < list->capacity || AUDIOBLOCKSLIST_RequestCapacityEx(list, 1, 0))) {
        AUDIOBLOCKS_Delete(entry.block);
        return false;
    }
    _AUDIOBLOCKSLISTENTRY& e = list->entries[list->count++];
    e = entry;
    e.position = list->numSamples;
    list->numSamples += e.length;
    return true;
}

bool appendFilled(_AUDIOBLOCKSLIST* list, _AUDIOBLOCK* block, const BlockFill& fill, int64_t n) {
    if (!list) {
        abandonFill(block, fill);
        return false;
    }
    _AUDIOBLOCKSLISTENTRY e{};
    return finishEntry(block, fill, n, &e) && appendEntry(list, e);
}

} // namespace zavo::blocks

extern "C" {

int64_t AUDIOBLOCKSLIST_Samples2Blocks(int64_t samples) {
    if (samples <= 0 || samples >= kMaxSamples2Blocks) return 1024;
    return samples / AUDIOBLOCK_SAMPLES + 1;
}

_AUDIOBLOCKSLIST* AUDIOBLOCKSLIST_Create(int64_t capacity) {
    _ZKMEMDESCR* memory = ZKMEM_CreateMemDescrEx("AUDIOBLOCKSLIST Memory", 0, 0);
    if (!memory) return nullptr;
    auto* list = static_cast<_AUDIOBLOCKSLIST*>(ZKMEM_NewEx(memory, sizeof(_AUDIOBLOCKSLIST), 0));
    if (!list) {
        ZKMEM_DisposeMemDescr(memory);
        return nullptr;
    }
    list->memory = memory;
    if (capacity >= 1 && capacity <= kMaxEntries) {
        list->entries = static_cast<_AUDIOBLOCKSLISTENTRY*>(
            ZKMEM_NewEx(memory, capacity * int64_t{sizeof(_AUDIOBLOCKSLISTENTRY)}, 64));
        if (list->entries) list->capacity = capacity;
    }
    return list;
}

int AUDIOBLOCKSLIST_Destroy(_AUDIOBLOCKSLIST* list) {
    if (!list) return 0;
    int ok = 1;
    if (list->count > 0 && running()) {
        try {
            releaseEntries(list->entries, list->count);
        } catch (...) {
            ok = 0;
        }
    }
    if (!ZKMEM_DisposeMemDescr(list->memory)) ok = 0;
    return ok;
}

int AUDIOBLOCKSLIST_Desactive(_AUDIOBLOCKSLIST* list) {
    if (!list) return 0;
    return guarded(
        "AUDIOBLOCKSLIST_Desactive",
        [&]() -> int {
            std::vector<_AUDIOBLOCK*> blocks;
            blocks.reserve(static_cast<size_t>(list->count));
            for (int64_t i = 0; i < list->count; ++i)
                if (list->entries[i].block) blocks.push_back(list->entries[i].block);
            if (blocks.empty()) return 1;
            return AUDIOBLOCKS_SetInactiveList(blocks.data(), static_cast<int64_t>(blocks.size()));
        },
        0);
}

int64_t AUDIOBLOCKSLIST_SizeInMemory(_AUDIOBLOCKSLIST* list) {
    return list ? ZKMEM_SizeInMemory(list->memory) : 0;
}

int AUDIOBLOCKSLIST_FreeUnusedMemory(_AUDIOBLOCKSLIST* list) {
    // The descriptor frees every block at once when released, so it holds nothing unused.
    return list ? 1 : 0;
}

int AUDIOBLOCKSLIST_AddCapacityEx(_AUDIOBLOCKSLIST* list, int64_t extra, int trim) {
    (void)trim;
    if (!list) return 0;
    if (extra <= 0) return 1;
    if (extra > kMaxEntries || list->capacity + extra > kMaxEntries) {
        ZKDEBUG_Error(-1, "AUDIOBLOCKSLIST_AddCapacityEx: a list holds at most %lld entries",
                      static_cast<long long>(kMaxEntries));
        return 0;
    }
    // Grow by half at least, but never past the limit when the request itself fits.
    const int64_t capacity =
        std::min(std::max(list->capacity + list->capacity / 2, list->capacity + extra), kMaxEntries);
    auto* entries = static_cast<_AUDIOBLOCKSLISTENTRY*>(
        ZKMEM_NewEx(list->memory, capacity * int64_t{sizeof(_AUDIOBLOCKSLISTENTRY)}, 64));
    if (!entries) return 0;
    if (list->count > 0)
        std::memcpy(entries, list->entries, static_cast<size_t>(list->count) * sizeof(_AUDIOBLOCKSLISTENTRY));
    if (list->entries) ZKMEM_Delete(list->memory, list->entries);
    list->entries = entries;
    list->capacity = capacity;
    return 1;
}

int AUDIOBLOCKSLIST_RequestCapacityEx(_AUDIOBLOCKSLIST* list, int64_t entries, int trim) {
    if (!list) return 0;
    return AUDIOBLOCKSLIST_AddCapacityEx(list, std::max<int64_t>(0, entries + list->count - list->capacity),
                                         trim);
}

_AUDIOPOINTER* AUDIOBLOCKSLIST_InitAudioPointer(_AUDIOBLOCKSLIST* list, _AUDIOPOINTER* pointer,
                                                int64_t position) {
    if (!pointer) return nullptr;
    *pointer = _AUDIOPOINTER{};
    if (!list || list->count <= 0 || list->numSamples <= 0) return nullptr;
    const int64_t i = locate(list, position);
    pointer->index = i;
    pointer->entryPosition = list->entries[i].position;
    pointer->entryOffset = position - pointer->entryPosition;
    pointer->list = list;
    pointer->entry = list->entries + i;
    return pointer;
}

int AUDIOBLOCKSLIST_OffsetAudioPointer(_AUDIOPOINTER* pointer, int64_t delta) {
    if (!pointer || !pointer->entry || !pointer->list) return 0;
    _AUDIOBLOCKSLIST* list = pointer->list;
    pointer->entryOffset += delta;
    if (delta >= 0) {
        while (pointer->entryOffset >= pointer->entry->length) {
            const int64_t length = pointer->entry->length;
            if (pointer->index + 1 >= list->count) {
                pointer->entry = nullptr;
                break;
            }
            pointer->entryPosition += length;
            pointer->entryOffset -= length;
            ++pointer->index;
            pointer->entry = list->entries + pointer->index;
        }
    } else {
        // Landing exactly on the start of the first entry keeps the pointer on the list.
        while (pointer->entryOffset < 0 || (pointer->entryOffset == 0 && pointer->index > 0)) {
            if (pointer->index == 0) {
                pointer->entry = nullptr;
                pointer->entryPosition = 0;
                pointer->entryOffset = 0;
                break;
            }
            --pointer->index;
            pointer->entry = list->entries + pointer->index;
            pointer->entryPosition -= pointer->entry->length;
            pointer->entryOffset += pointer->entry->length;
            if (pointer->entryOffset > 0) break;
        }
    }
    return 1;
}

int64_t AUDIOBLOCKSLIST_NumBlocksInRange(_AUDIOBLOCKSLIST* list, int64_t from, int64_t to) {
    _AUDIOPOINTER a, b;
    if (!AUDIOBLOCKSLIST_InitAudioPointer(list, &a, from) || !AUDIOBLOCKSLIST_InitAudioPointer(list, &b, to))
        return 0;
    return b.index - a.index + 1;
}

int64_t AUDIOBLOCKSLIST_SplitList(_AUDIOBLOCKSLIST* list, int64_t position) {
    if (!list) return -1;
    if (position < 1 || list->count <= 0) return 0;
    if (position >= list->numSamples) return list->count;
    if (!ready()) return -1;
    return guarded(
        "AUDIOBLOCKSLIST_SplitList",
        [&]() -> int64_t {
            const int64_t i = locate(list, position);
            const _AUDIOBLOCKSLISTENTRY& e = list->entries[i];
            if (e.position == position) return i;
            if (e.position + e.length == position) return i + 1;
            if (!AUDIOBLOCKSLIST_AddCapacityEx(list, std::max<int64_t>(0, list->count + 1 - list->capacity),
                                               1))
                return -1;
            _AUDIOBLOCKSLISTENTRY* entries = list->entries;
            _AUDIOBLOCKSLISTENTRY second = entries[i];
            const int64_t cut = position - second.position;
            second.position = position;
            second.offset += cut;
            second.length -= cut;
            if (referenceEntries(&second, 1) != 1) return -1;
            std::memmove(entries + i + 2, entries + i + 1,
                         static_cast<size_t>(list->count - i - 1) * sizeof(_AUDIOBLOCKSLISTENTRY));
            entries[i].length = cut;
            entries[i + 1] = second;
            ++list->count;
            entryStats(entries[i]);
            entryStats(entries[i + 1]);
            return i + 1;
        },
        int64_t{-1});
}

int64_t AUDIOBLOCKSLIST_InsertBlocks(_AUDIOBLOCKSLIST* list, int64_t index, int64_t n) {
    if (!list || n <= 0 || index < 0) return 0;
    if (!AUDIOBLOCKSLIST_RequestCapacityEx(list, n, 0)) return 0;
    index = std::min(index, list->count);
    const int64_t position = index < list->count ? list->entries[index].position : list->numSamples;
    std::memmove(list->entries + index + n, list->entries + index,
                 static_cast<size_t>(list->count - index) * sizeof(_AUDIOBLOCKSLISTENTRY));
    for (int64_t k = 0; k < n; ++k)
        list->entries[index + k] = emptyEntry(position);
    list->count += n;
    return n;
}

int64_t AUDIOBLOCKSLIST_RemoveBlocks(_AUDIOBLOCKSLIST* list, int64_t index, int64_t n) {
    if (!list || n < 1 || index < 0) return 0;
    index = std::min(index, list->count);
    n = std::min(n, list->count - index);
    if (n <= 0) return 0;
    if (running()) {
        try {
            releaseEntries(list->entries + index, n);
        } catch (...) {
            ZKDEBUG_Error(-1, "AUDIOBLOCKSLIST_RemoveBlocks: out of memory");
        }
    }
    std::memmove(list->entries + index, list->entries + index + n,
                 static_cast<size_t>(list->count - index - n) * sizeof(_AUDIOBLOCKSLISTENTRY));
    std::memset(static_cast<void*>(list->entries + list->count - n), 0,
                static_cast<size_t>(n) * sizeof(_AUDIOBLOCKSLISTENTRY));
    list->count -= n;
    return n;
}

_AUDIOPOINTER* AUDIOBLOCKLIST_StartInsertionPointer(_AUDIOBLOCKSLIST* list, _AUDIOPOINTER* pointer,
                                                    int64_t position, int64_t n) {
    if (!list || !pointer || n < 0 || !ready()) return nullptr;
    return guarded(
        "AUDIOBLOCKLIST_StartInsertionPointer",
        [&]() -> _AUDIOPOINTER* {
            if (list->count <= 0) {
                if (!AUDIOBLOCKSLIST_RequestCapacityEx(list, std::max<int64_t>(n, 1), 0)) return nullptr;
                *pointer = _AUDIOPOINTER{0, 0, 0, list, list->entries};
                return pointer;
            }
            if (!AUDIOBLOCKSLIST_RequestCapacityEx(list, n + 1, 0)) return nullptr;
            position = std::clamp<int64_t>(position, 0, list->numSamples);
            const int64_t i = locate(list, position);
            _AUDIOBLOCKSLISTENTRY* entries = list->entries;
            _AUDIOBLOCKSLISTENTRY first = entries[i];
            _AUDIOBLOCKSLISTENTRY second = entries[i];
            const int64_t cut = std::clamp<int64_t>(position - first.position, 0, first.length);
            const int64_t split = first.position + cut;
            first.length = cut;
            second.position = split;
            second.offset += cut;
            second.length -= cut;
            // The original reference stays with the first half when it is not empty, else with the second.
            if (first.length > 0 && second.length > 0) {
                if (referenceEntries(&second, 1) != 1) return nullptr;
            } else if (first.length == 0 && second.length == 0) {
                releaseEntries(&first, 1);
                first.block = second.block = nullptr;
            } else if (first.length == 0) {
                first.block = nullptr;
            } else {
                second.block = nullptr;
            }
            entryStats(first);
            entryStats(second);
            std::memmove(entries + i + n + 2, entries + i + 1,
                         static_cast<size_t>(list->count - i - 1) * sizeof(_AUDIOBLOCKSLISTENTRY));
            entries[i] = first;
            for (int64_t k = 0; k < n; ++k)
                entries[i + 1 + k] = emptyEntry(split);
            entries[i + n + 1] = second;
            list->count += n + 1;
            *pointer = _AUDIOPOINTER{i + 1, split, 0, list, entries + i + 1};
            return pointer;
        },
        nullptr);
}

int64_t AUDIOBLOCKSLIST_CopyAppend(_AUDIOBLOCKSLIST* source, int64_t position, int64_t n,
                                   _AUDIOBLOCKSLIST* destination) {
    if (!source || !destination || position < 0 || position > source->numSamples) return 0;
    n = std::min(n, source->numSamples - position);
    if (n <= 0 || !ready()) return 0;
    return guarded(
        "AUDIOBLOCKSLIST_CopyAppend",
        [&]() -> int64_t {
            const Place start = place(source, position);
            const Place end = place(source, position + n);
            const int64_t touched = end.index - start.index + (end.offset > 0 ? 1 : 0);
            _AUDIOPOINTER p{start.index, source->entries[start.index].position, start.offset, source,
                            source->entries + start.index};
            int64_t merged = 0;
            if (destination->count > 0) {
                _AUDIOBLOCKSLISTENTRY& last = destination->entries[destination->count - 1];
                const _AUDIOBLOCKSLISTENTRY& se = source->entries[start.index];
                if (last.block && last.block == se.block &&
                    last.offset + last.length == se.offset + start.offset && last.gain == se.gain &&
                    last.bias == se.bias && start.offset < se.length) {
                    merged = std::min(n, se.length - start.offset);
                    _AUDIOBLOCKSLISTENTRY grown = last;
                    grown.length += merged;
                    if (entryStats(grown)) {
                        last = grown;
                        destination->numSamples += merged;
                        AUDIOBLOCKSLIST_OffsetAudioPointer(&p, merged);
                    } else {
                        merged = 0;
                    }
                }
            }
            if (merged == n) return n;
            AUDIOBLOCKSLIST_RequestCapacityEx(destination, touched, 0);
            if (!p.entry) return merged;
            p.entry = source->entries + p.index;
            return merged + appendFromPointer(&p, n - merged, destination, 1.0f, 0.0f, false);
        },
        int64_t{0});
}

int64_t AUDIOBLOCKSLIST_CopyAppendFromPointerEx(_AUDIOPOINTER* pointer, int64_t n,
                                                _AUDIOBLOCKSLIST* destination, float gain, float bias) {
    // A pointer before the start of its list has nothing to share there.
    if (!pointer || !pointer->entry || !pointer->list || !destination || pointer->entryOffset < 0 || n <= 0 ||
        !ready())
        return 0;
    return guarded(
        "AUDIOBLOCKSLIST_CopyAppendFromPointerEx",
        [&]() -> int64_t { return appendFromPointer(pointer, n, destination, gain, bias, true); },
        int64_t{0});
}

int64_t AUDIOBLOCKSLIST_CopyAppendWithLinearTransform(_AUDIOBLOCKSLIST* source, int64_t position, int64_t n,
                                                      _AUDIOBLOCKSLIST* destination, float gain, float bias) {
    if (!source || !destination || position < 0 || position > source->numSamples) return 0;
    n = std::min(n, source->numSamples - position);
    if (n <= 0) return 0;
    _AUDIOPOINTER p;
    if (!AUDIOBLOCKSLIST_InitAudioPointer(source, &p, position)) return 0;
    const Place end = place(source, position + n);
    const int64_t touched = end.index - p.index + (end.offset > 0 ? 1 : 0);
    if (!AUDIOBLOCKSLIST_RequestCapacityEx(destination, touched, 0)) return 0;
    return AUDIOBLOCKSLIST_CopyAppendFromPointerEx(&p, n, destination, gain, bias);
}

int64_t AUDIOBLOCKSLIST_ZeroAppend(_AUDIOBLOCKSLIST* list, int64_t n) {
    if (!list || n <= 0) return 0;
    _AUDIOBLOCK* zero = AUDIOBLOCKS_ZeroBlock();
    if (!zero) return 0;
    const int64_t needed = (n + AUDIOBLOCK_SAMPLES - 1) / AUDIOBLOCK_SAMPLES;
    if (needed > kMaxEntries ||
        !AUDIOBLOCKSLIST_RequestCapacityEx(list, std::max(needed, AUDIOBLOCKSLIST_Samples2Blocks(n)), 0))
        return 0;
    for (int64_t left = n; left > 0;) {
        _AUDIOBLOCKSLISTENTRY e = emptyEntry(list->numSamples);
        e.length = std::min<int64_t>(left, AUDIOBLOCK_SAMPLES);
        e.block = zero;
        list->entries[list->count++] = e;
        list->numSamples += e.length;
        left -= e.length;
    }
    return n;
}

int AUDIOBLOCKSLIST_OffsetBlocks(_AUDIOBLOCKSLIST* list, int64_t n) {
    if (!list || n <= 0) return 0;
    if (!AUDIOBLOCKSLIST_RequestCapacityEx(list, n, 0)) return 0;
    std::memmove(list->entries + n, list->entries,
                 static_cast<size_t>(list->count) * sizeof(_AUDIOBLOCKSLISTENTRY));
    for (int64_t k = 0; k < n; ++k)
        list->entries[k] = emptyEntry(0);
    list->count += n;
    return 1;
}

int64_t AUDIOBLOCKSLIST_AppendSamplesEx(_AUDIOBLOCKSLIST* list, const float* samples, int64_t n,
                                        uint64_t sender) {
    if (!list || !samples || n <= 0) return 0;
    if (!ready()) return -1;
    return guarded(
        "AUDIOBLOCKSLIST_AppendSamplesEx",
        [&]() -> int64_t {
            Progress progress(sender, n);
            if (!progress.send(AUDIOBLOCKSLIST_NOTIFY_APPEND)) {
                progress.end();
                return -1;
            }
            const int64_t needed = (n + AUDIOBLOCK_SAMPLES - 1) / AUDIOBLOCK_SAMPLES;
            if (needed > kMaxEntries || !AUDIOBLOCKSLIST_RequestCapacityEx(
                                            list, std::max(needed, AUDIOBLOCKSLIST_Samples2Blocks(n)), 0)) {
                progress.end();
                return -1;
            }
            for (int64_t done = 0; done < n;) {
                const int64_t c = std::min<int64_t>(n - done, AUDIOBLOCK_SAMPLES);
                _AUDIOBLOCK* b = filledBlock(samples + done, c);
                if (!b) {
                    progress.end();
                    return -1;
                }
                list->entries[list->count++] = newEntry(b, list->numSamples, samples + done, c);
                list->numSamples += c;
                done += c;
                if (!progress.update(done)) {
                    progress.end();
                    return -1;
                }
            }
            progress.end();
            return n;
        },
        int64_t{-1});
}

int64_t AUDIOBLOCKSLIST_InsertSamplesEx(_AUDIOBLOCKSLIST* list, const float* samples, int64_t position,
                                        int64_t n, uint64_t sender) {
    if (!list || !samples || n <= 0) return 0;
    if (!ready()) return -1;
    return guarded(
        "AUDIOBLOCKSLIST_InsertSamplesEx",
        [&]() -> int64_t {
            Progress progress(sender, n);
            if (!progress.send(AUDIOBLOCKSLIST_NOTIFY_INSERT)) {
                progress.end();
                return -1;
            }
            position = std::clamp<int64_t>(position, 0, list->numSamples);
            const int64_t at = AUDIOBLOCKSLIST_SplitList(list, position);
            const int64_t needed = (n + AUDIOBLOCK_SAMPLES - 1) / AUDIOBLOCK_SAMPLES;
            if (at < 0 || needed > kMaxEntries ||
                AUDIOBLOCKSLIST_InsertBlocks(list, at, std::max(needed, AUDIOBLOCKSLIST_Samples2Blocks(n))) <=
                    0) {
                progress.end();
                return -1;
            }
            int64_t done = 0;
            bool ok = true;
            for (int64_t i = at; done < n; ++i) {
                const int64_t c = std::min<int64_t>(n - done, AUDIOBLOCK_SAMPLES);
                _AUDIOBLOCK* b = filledBlock(samples + done, c);
                if (!b) {
                    ok = false;
                    break;
                }
                list->entries[i] = newEntry(b, 0, samples + done, c);
                done += c;
                if (!progress.update(done)) {
                    ok = false;
                    break;
                }
            }
            // What was written stays; the list total always matches its entries.
            list->numSamples += done;
            renumber(list, at);
            progress.end();
            return ok ? n : -1;
        },
        int64_t{-1});
}

int64_t AUDIOBLOCKSLIST_ReplaceSamplesEx(_AUDIOBLOCKSLIST* list, const float* samples, int64_t position,
                                         int64_t n, uint64_t sender) {
    if (!list || !samples || position > list->numSamples) return 0;
    if (position < 0) {
        n += position;
        samples -= position;
        position = 0;
    }
    n = std::min(n, list->numSamples - position);
    if (n <= 0) return 0;
    if (!ready()) return -1;
    return guarded(
        "AUDIOBLOCKSLIST_ReplaceSamplesEx",
        [&]() -> int64_t {
            const int64_t first = AUDIOBLOCKSLIST_SplitList(list, position);
            const int64_t last = first >= 0 ? AUDIOBLOCKSLIST_SplitList(list, position + n) : -1;
            if (first < 0 || last < first) return int64_t{-1};
            Progress progress(sender, n);
            if (!progress.send(AUDIOBLOCKSLIST_NOTIFY_REPLACE)) {
                progress.end();
                return int64_t{-1};
            }
            // The new entries are built aside and put in place only when all of them exist, so a
            // failure leaves the range as it was.
            std::vector<_AUDIOBLOCKSLISTENTRY> fresh;
            fresh.reserve(static_cast<size_t>((n + AUDIOBLOCK_SAMPLES - 1) / AUDIOBLOCK_SAMPLES));
            bool ok = true;
            for (int64_t done = 0; done < n;) {
                const int64_t c = std::min<int64_t>(n - done, AUDIOBLOCK_SAMPLES);
                _AUDIOBLOCK* b = filledBlock(samples + done, c);
                if (!b) {
                    ok = false;
                    break;
                }
                fresh.push_back(newEntry(b, position + done, samples + done, c));
                done += c;
                if (!progress.update(done)) {
                    ok = false;
                    break;
                }
            }
            if (!ok) {
                releaseEntries(fresh.data(), static_cast<int64_t>(fresh.size()));
                progress.end();
                return int64_t{-1};
            }
            const int64_t old = last - first;
            const int64_t now = static_cast<int64_t>(fresh.size());
            releaseEntries(list->entries + first, old);
            std::copy(fresh.begin(), fresh.end(), list->entries + first);
            // The range never needs more entries than it had: each old entry held at most 8192 samples.
            if (old > now) {
                for (int64_t i = first + now; i < last; ++i)
                    list->entries[i] = emptyEntry(0);
                AUDIOBLOCKSLIST_RemoveBlocks(list, first + now, old - now);
            }
            renumber(list, first);
            progress.end();
            return n;
        },
        int64_t{-1});
}

int AUDIOBLOCKSLIST_Reverse(_AUDIOBLOCKSLIST* list) {
    if (!list) return 0;
    std::reverse(list->entries, list->entries + list->count);
    renumber(list, 0);
    return 1;
}

int64_t AUDIOBLOCKSLIST_GetSamplesFromPointerEx(_AUDIOPOINTER* pointer, float* buffer, int64_t n,
                                                uint64_t sender) {
    if (!pointer || !buffer || n < 0) return 0;
    if (n > 0 && pointer->entry && !ready()) return 0;
    return readThroughPointer(pointer, buffer, n, sender, AUDIOBLOCKS_GetSamplesEx) < 0 ? -1 : n;
}

int64_t AUDIOBLOCKSLIST_GetSamplesEx(_AUDIOBLOCKSLIST* list, float* buffer, int64_t position, int64_t n,
                                     uint64_t sender) {
    if (!list || !buffer || n < 0) return 0;
    _AUDIOPOINTER p;
    if (!AUDIOBLOCKSLIST_InitAudioPointer(list, &p, position)) {
        // An empty list reads as silence.
        std::fill(buffer, buffer + n, 0.0f);
        return n;
    }
    return AUDIOBLOCKSLIST_GetSamplesFromPointerEx(&p, buffer, n, sender);
}

int64_t AUDIOBLOCKSLIST_GetSamples16FromPointerEx(_AUDIOPOINTER* pointer, int16_t* buffer, int64_t n,
                                                  uint64_t sender) {
    if (!pointer || !buffer || n < 0) return 0;
    if (n > 0 && pointer->entry && !ready()) return 0;
    return readThroughPointer(pointer, buffer, n, sender, AUDIOBLOCKS_GetSamples16Ex);
}

int64_t AUDIOBLOCKSLIST_GetSamples16Ex(_AUDIOBLOCKSLIST* list, int16_t* buffer, int64_t position, int64_t n,
                                       uint64_t sender) {
    if (!list || !buffer || n < 0) return 0;
    _AUDIOPOINTER p;
    if (!AUDIOBLOCKSLIST_InitAudioPointer(list, &p, position)) {
        std::fill(buffer, buffer + n, int16_t{0});
        return 0;
    }
    return AUDIOBLOCKSLIST_GetSamples16FromPointerEx(&p, buffer, n, sender);
}

int AUDIOBLOCKSLIST_Check(_AUDIOBLOCKSLIST* list) {
    if (!list || list->count < 0 || list->count > list->capacity) return 0;
    if (list->count > 0 && !list->entries) return 0;
    return guarded(
        "AUDIOBLOCKSLIST_Check",
        [&]() -> int {
            std::vector<_AUDIOBLOCK*> blocks;
            blocks.reserve(static_cast<size_t>(list->count));
            int64_t pos = 0;
            for (int64_t i = 0; i < list->count; ++i) {
                const _AUDIOBLOCKSLISTENTRY& e = list->entries[i];
                if (e.position != pos || e.length < 0 || e.offset < 0 ||
                    e.offset + e.length > AUDIOBLOCK_SAMPLES)
                    return 0;
                if (e.length > 0 && !e.block) return 0;
                if (e.block) blocks.push_back(e.block);
                pos += e.length;
            }
            if (pos != list->numSamples) return 0;
            if (blocks.empty()) return 1;
            return AUDIOBLOCKS_CheckList(blocks.data(), static_cast<int64_t>(blocks.size()));
        },
        0);
}

int AUDIOBLOCKS_ApplyLinearTransform(_AUDIOBLOCKSLIST* list, float gain, float bias) {
    if (!list) return 0;
    for (int64_t i = 0; i < list->count; ++i) {
        _AUDIOBLOCKSLISTENTRY& e = list->entries[i];
        e.gain *= gain;
        e.bias = e.bias * gain + bias;
    }
    return 1;
}

} // extern "C"
