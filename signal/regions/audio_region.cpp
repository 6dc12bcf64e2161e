// Region handles over shared, copy-on-write region data.
#include <pthread.h>
#include <sys/random.h>
#include <uuid/uuid.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <thread>
#include <type_traits>

#include "regions/region_internal.h"
#include "zavokit/zk_conv.h"
#include "zavokit/zk_debug.h"

namespace {

using zavo::regions::flagsOf;

constexpr uint32_t kViewFlags = AUDIOREGION_VIEW_FLAGS;

// Guards the handles' reference counts. Never destroyed: regions may be released by code that
// runs while the process ends.
std::mutex& regionMutex() {
    static auto* m = new std::mutex;
    return *m;
}

char* dup(const char* text) {
    return ZKSTRING_DuplicateString(nullptr, text);
}

// Random UUIDs come from a generator per thread, seeded once from the system: a system call per
// region made creating many regions slow. A fork copies every generator into the child, so each
// fork starts a new generation and the child's threads draw new seeds.
std::atomic<uint64_t> g_uuidGeneration{0};

void seedFromSystem(std::mt19937_64& engine) {
    uint32_t words[8] = {};
    size_t got = 0;
    while (got < sizeof words) {
        const ssize_t n = getrandom(reinterpret_cast<char*>(words) + got, sizeof words - got, 0);
        if (n <= 0) break;
        got += size_t(n);
    }
    if (got < sizeof words) {
        try {
            std::random_device device;
            for (uint32_t& w : words)
                w = device();
        } catch (...) {
            // No entropy source at all: the clock and this thread still separate the sequences.
            const auto now = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
            words[0] ^= uint32_t(now);
            words[1] ^= uint32_t(now >> 32);
            words[2] ^= uint32_t(std::hash<std::thread::id>()(std::this_thread::get_id()));
            words[3] ^= uint32_t(uintptr_t(&engine));
        }
    }
    std::seed_seq seed(std::begin(words), std::end(words));
    engine.seed(seed);
}

void randomUuid(char out[37]) {
    static const bool forkWatched = [] {
        pthread_atfork(nullptr, nullptr, [] { g_uuidGeneration.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    static_cast<void>(forkWatched);
    struct Source {
        std::mt19937_64 engine;
        uint64_t generation = ~uint64_t(0);
    };
    thread_local Source source;
    const uint64_t generation = g_uuidGeneration.load(std::memory_order_relaxed);
    if (source.generation != generation) {
        seedFromSystem(source.engine);
        source.generation = generation;
    }
    uuid_t id;
    for (int half = 0; half < 2; ++half) {
        const uint64_t bits = source.engine();
        for (int i = 0; i < 8; ++i)
            id[half * 8 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    }
    id[6] = static_cast<unsigned char>((id[6] & 0x0F) | 0x40); // version 4: random
    id[8] = static_cast<unsigned char>((id[8] & 0x3F) | 0x80); // variant 10xx
    uuid_unparse_lower(id, out);
}

// The first 32 hexadecimal digits of text, lower-cased and grouped; false with fewer.
bool uuidFromText(const char* text, char out[37]) {
    if (!text) return false;
    char digits[33];
    int n = 0;
    for (const char* p = text; *p && n < 32; ++p)
        if (std::isxdigit(static_cast<unsigned char>(*p)))
            digits[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    if (n != 32) return false;
    digits[32] = '\0';
    std::snprintf(out, 37, "%.8s-%.4s-%.4s-%.4s-%.12s", digits, digits + 8, digits + 12, digits + 16,
                  digits + 20);
    return true;
}

void freeCore(_AUDIOREGIONCORE* core) {
    std::free(core->label);
    std::free(core->comment);
    delete core;
}

// Drops one handle's use of the data; the last user frees it.
void releaseCore(_AUDIOREGIONCORE* core) {
    if (core && core->shareCount.fetch_sub(1, std::memory_order_acq_rel) == 0) freeCore(core);
}

void shareCore(_AUDIOREGIONCORE* core) {
    core->shareCount.fetch_add(1, std::memory_order_relaxed);
}

_AUDIOREGION* newHandle(_AUDIOREGIONCORE* core) {
    auto* handle = new (std::nothrow) _AUDIOREGION{};
    if (handle) handle->core = core;
    return handle;
}

bool hasOwnFlag(const _AUDIOREGION* r, uint32_t bit) {
    return r && r->core && (flagsOf(r->core) & bit) != 0;
}

bool flagOnChain(const _AUDIOREGION* r, uint32_t bit) {
    for (; r; r = r->parent)
        if (hasOwnFlag(r, bit)) return true;
    return false;
}

bool isDeleted(const _AUDIOREGION* r) {
    return flagOnChain(r, AUDIOREGION_FLAG_DELETED);
}

bool isEditable(const _AUDIOREGION* r) {
    if (!r) return false;
    if (!r->core) return true;
    return !isDeleted(r) && (flagsOf(r->core) & (AUDIOREGION_FLAG_READONLY | AUDIOREGION_FLAG_LOCKED)) == 0;
}

// A value setter may write only through a handle with data that is editable.
bool canSetValue(const _AUDIOREGION* r) {
    return r && r->core && isEditable(r);
}

double beginOf(const _AUDIOREGION* r);
double lengthOf(const _AUDIOREGION* r) {
    if (!r || !r->core) return 0.0;
    if (!r->parent) return r->core->length;
    return lengthOf(r->parent) * r->lengthShare;
}
double beginOf(const _AUDIOREGION* r) {
    if (!r || !r->core) return 0.0;
    if (!r->parent) return r->core->begin;
    return beginOf(r->parent) + lengthOf(r->parent) * r->beginShare;
}
double endOf(const _AUDIOREGION* r) {
    return beginOf(r) + lengthOf(r);
}

bool detach(_AUDIOREGION* r) {
    if (!r || !r->core) return false;
    _AUDIOREGIONCORE* old = r->core;
    if (old->shareCount.load(std::memory_order_acquire) == 0) return true;
    auto* core = new (std::nothrow) _AUDIOREGIONCORE{};
    if (!core) return false;
    core->trackIndex = old->trackIndex;
    core->kind = old->kind;
    core->label = dup(old->label);
    core->comment = dup(old->comment);
    if ((old->label && !core->label) || (old->comment && !core->comment)) {
        freeCore(core);
        return false;
    }
    core->begin = old->begin;
    core->length = old->length;
    core->loopCount = old->loopCount;
    core->channel = old->channel;
    core->flags.store(flagsOf(old) & ~kViewFlags, std::memory_order_relaxed);
    randomUuid(core->uuid);
    r->core = core;
    releaseCore(old);
    return true;
}

// Flag setter rule: nothing to do when the bit already has the value, else private data first.
ReturnStatus setFlag(_AUDIOREGION* r, uint32_t bit, bool on) {
    if (!r || !r->core) return 0;
    if (((flagsOf(r->core) & bit) != 0) == on) return 1;
    if (!detach(r)) return 0;
    if (on)
        r->core->flags.fetch_or(bit, std::memory_order_relaxed);
    else
        r->core->flags.fetch_and(~bit, std::memory_order_relaxed);
    zavo::regions::touch();
    return 1;
}

void markChanged(_AUDIOREGION* r) {
    zavo::regions::touch();
    setFlag(r, AUDIOREGION_FLAG_CHANGED, true);
}

void clearViewFlags(_AUDIOREGIONCORE* core) {
    core->flags.fetch_and(~kViewFlags, std::memory_order_relaxed);
}

void appendChild(_AUDIOREGION* parent, _AUDIOREGION*& last, _AUDIOREGION* child) {
    child->parent = parent;
    child->brother = last;
    child->sister = nullptr;
    if (last)
        last->sister = child;
    else
        parent->firstChild = child;
    last = child;
}

// New handle on r's data with copies of all children below it; parent pointer as given.
_AUDIOREGION* copyTree(_AUDIOREGION* r, _AUDIOREGION* parent) {
    _AUDIOREGION* copy = newHandle(r->core);
    if (!copy) return nullptr;
    shareCore(r->core);
    copy->parent = parent;
    copy->beginShare = r->beginShare;
    copy->lengthShare = r->lengthShare;
    _AUDIOREGION* last = nullptr;
    for (_AUDIOREGION* c = r->firstChild; c; c = c->sister) {
        if (!c->core) continue;
        _AUDIOREGION* cc = copyTree(c, copy);
        if (!cc) {
            AUDIOREGION_Dispose(&copy);
            return nullptr;
        }
        appendChild(copy, last, cc);
    }
    return copy;
}

_AUDIOREGION* copyWindow(_AUDIOREGION* r, _AUDIOREGION* parent, double from, double to, double scale) {
    double offset = beginOf(r) - from;
    double length = lengthOf(r);
    if (offset < 0) {
        length += offset;
        offset = 0;
    }
    if (offset + length > to - from) length = (to - from) - offset;

    _AUDIOREGION* copy = newHandle(r->core);
    if (!copy) return nullptr;
    shareCore(r->core);
    copy->parent = parent;
    copy->beginShare = r->beginShare;
    copy->lengthShare = r->lengthShare;
    _AUDIOREGION* last = nullptr;
    for (_AUDIOREGION* c = r->firstChild; c; c = c->sister) {
        if (!c->core || endOf(c) < from || beginOf(c) > to) continue;
        _AUDIOREGION* cc = copyWindow(c, copy, from, to, scale);
        if (!cc) {
            AUDIOREGION_Dispose(&copy);
            return nullptr;
        }
        appendChild(copy, last, cc);
    }
    // A region that is not editable refuses these, so its copy keeps the source's times.
    AUDIOREGION_SetBegin(copy, offset * scale);
    AUDIOREGION_SetLength(copy, length * scale);
    if (copy->firstChild) zavo::regions::adjustChildShares(copy);
    return copy;
}

void disposeChildren(_AUDIOREGION* r) {
    for (_AUDIOREGION* c = r->firstChild; c;) {
        _AUDIOREGION* next = c->sister;
        AUDIOREGION_Dispose(&c);
        c = next;
    }
    r->firstChild = nullptr;
}

void clearViewFlagsOfTree(_AUDIOREGION* r) {
    for (_AUDIOREGION* c = r->firstChild; c; c = c->sister) {
        if (c->core) clearViewFlags(c->core);
        clearViewFlagsOfTree(c);
    }
}

bool overlaps(_AUDIOREGION* r, double begin, double end) {
    return beginOf(r) <= end && endOf(r) >= begin;
}

// rate x seconds + 0.5, truncated toward zero, kept inside the int64 range.
int64_t toFrame(const _AUDIOFORMAT* format, double seconds) {
    double frames = static_cast<double>(format->sampleRate) * seconds + 0.5;
    if (std::isnan(frames)) return 0;
    if (frames >= 9.2e18) return INT64_MAX;
    if (frames <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(frames);
}

ReturnStatus setText(_AUDIOREGION* region, char* _AUDIOREGIONCORE::*field, const char* text) {
    if (!canSetValue(region)) return 0;
    const char* current = region->core->*field;
    if (current == text || (current && text && std::strcmp(current, text) == 0)) return 1;
    char* copy = dup(text);
    if (text && !copy) return 0;
    if (!detach(region)) {
        std::free(copy);
        return 0;
    }
    std::free(region->core->*field);
    region->core->*field = copy;
    markChanged(region);
    return 1;
}

template <typename T> ReturnStatus setValue(_AUDIOREGION* region, T _AUDIOREGIONCORE::*field, T value) {
    if (!canSetValue(region)) return 0;
    if (region->core->*field == value) return 1;
    if (!detach(region)) return 0;
    region->core->*field = value;
    // The double fields are the times.
    if constexpr (std::is_same_v<T, double>)
        if (region->placed) zavo::regions::touchPlacedTimes();
    markChanged(region);
    return 1;
}

// Markers, loops and pregaps live on the main track only.
bool isMainTrackKind(const _AUDIOREGION* r, uint32_t mask, uint32_t kind) {
    return r && r->core && (r->core->kind & mask) == kind && r->core->trackIndex == 0 && !isDeleted(r);
}

} // namespace

namespace zavo::regions {

void adjustChildShares(_AUDIOREGION* region) {
    if (!region) return;
    double sum = 0;
    int count = 0;
    for (_AUDIOREGION* c = region->firstChild; c; c = c->sister)
        if (c->core && !hasOwnFlag(c, AUDIOREGION_FLAG_DELETED)) {
            sum += c->core->length;
            ++count;
        }
    double running = 0;
    for (_AUDIOREGION* c = region->firstChild; c; c = c->sister) {
        if (!c->core || hasOwnFlag(c, AUDIOREGION_FLAG_DELETED)) continue;
        c->beginShare = running;
        c->lengthShare = sum > 0 ? c->core->length / sum : 1.0 / count;
        running += c->lengthShare;
    }
}

} // namespace zavo::regions

extern "C" {

ReturnStatus AUDIOREGION_Initialize(void) {
    regionMutex();
    return 1;
}

ReturnStatus AUDIOREGION_Finalize(void) {
    return 1;
}

_AUDIOREGION* AUDIOREGION_CreateEx2(const char* label, const char* comment, const char* idText, int kind,
                                    double length) {
    auto* core = new (std::nothrow) _AUDIOREGIONCORE{};
    if (!core) return nullptr;
    uint32_t k = static_cast<uint32_t>(kind);
    if (length == 0.0 && (k & 3) != AUDIOREGION_KIND_MARKER) k = AUDIOREGION_KIND_MARKER;
    core->kind = k;
    core->label = dup(label ? label : "");
    core->comment = dup(comment);
    if (!core->label || (comment && !core->comment)) {
        freeCore(core);
        return nullptr;
    }
    core->length = length;
    core->channel = -1;
    if (!uuidFromText(idText, core->uuid)) randomUuid(core->uuid);
    core->flags.store(AUDIOREGION_FLAG_CHANGED, std::memory_order_relaxed);
    _AUDIOREGION* r = newHandle(core);
    if (!r) freeCore(core);
    return r;
}

_AUDIOREGION* AUDIOREGION_Reference(_AUDIOREGION* region) {
    if (!region || !region->core) return nullptr;
    std::lock_guard lock(regionMutex());
    ++region->referenceCount;
    return region;
}

int64_t AUDIOREGION_GetReferenceCount(_AUDIOREGION* region) {
    if (!region) return 0;
    std::lock_guard lock(regionMutex());
    return region->referenceCount;
}

_AUDIOREGION* AUDIOREGION_Pointer(_AUDIOREGION* region) {
    return region;
}

ReturnStatus AUDIOREGION_Dispose(_AUDIOREGION** region) {
    if (!region || !*region || !(*region)->core) return 0;
    _AUDIOREGION* r = *region;
    *region = nullptr;
    {
        std::lock_guard lock(regionMutex());
        if (r->referenceCount >= 1) {
            --r->referenceCount;
            return 1;
        }
    }
    // Last owner: nobody else can reach the handle any more, so the rest needs no lock.
    releaseCore(r->core);
    r->core = nullptr;
    disposeChildren(r);
    std::free(r->userData);
    delete r;
    return 1;
}

ReturnStatus AUDIOREGION_Detach(_AUDIOREGION* region) {
    return detach(region) ? 1 : 0;
}

bool AUDIOREGION_Compare(_AUDIOREGION* a, _AUDIOREGION* b) {
    if (!a || !b) return false;
    return a == b || (a->core && a->core == b->core);
}

_AUDIOREGION* AUDIOREGION_Copy(_AUDIOREGION* region) {
    if (!region || !region->core) return nullptr;
    return copyTree(region, region->parent);
}

_AUDIOREGION* AUDIOREGION_CopyEx2(_AUDIOREGION* region, double from, double to, double scale) {
    if (!region || !region->core) return nullptr;
    return copyWindow(region, region->parent, from, to, scale);
}

_AUDIOREGION* AUDIOREGION_CopyEx(_AUDIOREGION* region, double from, double to) {
    return AUDIOREGION_CopyEx2(region, from, to, 1.0);
}

_AUDIOREGION* AUDIOREGION_Split(_AUDIOREGION* region, double time) {
    if (!region || !region->core || region->parent) return nullptr;
    if (time < beginOf(region) || time > endOf(region)) return nullptr;
    _AUDIOREGION* left = AUDIOREGION_CopyEx(region, 0.0, time);
    if (!left) return nullptr;
    _AUDIOREGION* right = AUDIOREGION_CopyEx(region, time, AUDIOREGION_MAX_TIME);
    if (!right) {
        AUDIOREGION_Dispose(&left);
        return nullptr;
    }
    AUDIOREGION_Replace(left, region);
    AUDIOREGION_Dispose(&left);
    AUDIOREGION_SetBegin(right, time);
    return right;
}

ReturnStatus AUDIOREGION_ReplaceEx(_AUDIOREGION* source, _AUDIOREGION* target, bool withChildren) {
    if (!source || !target || source == target || !source->core) return 0;
    if (source->parent || target->parent) {
        ZKDEBUG_Error(-1, "AUDIOREGION_Replace: Replace of child regions are not allowed!");
        return 0;
    }
    shareCore(source->core);
    releaseCore(target->core);
    target->core = source->core;
    if (target->placed) zavo::regions::touchPlacedTimes();
    if (withChildren) {
        disposeChildren(target);
        _AUDIOREGION* last = nullptr;
        for (_AUDIOREGION* c = source->firstChild; c; c = c->sister) {
            if (!c->core) continue;
            _AUDIOREGION* cc = copyTree(c, target);
            if (!cc) return 0;
            clearViewFlags(cc->core);
            clearViewFlagsOfTree(cc);
            appendChild(target, last, cc);
        }
    }
    AUDIOREGION_SetChanged(target, true);
    clearViewFlags(target->core);
    zavo::regions::touch();
    return 1;
}

ReturnStatus AUDIOREGION_Replace(_AUDIOREGION* source, _AUDIOREGION* target) {
    return AUDIOREGION_ReplaceEx(source, target, true);
}

// Readers.

const char* AUDIOREGION_GetLabel(_AUDIOREGION* region) {
    return region && region->core ? region->core->label : nullptr;
}

bool AUDIOREGION_HasLabel(_AUDIOREGION* region) {
    const char* label = AUDIOREGION_GetLabel(region);
    return label && *label;
}

const char* AUDIOREGION_GetComment(_AUDIOREGION* region) {
    return region && region->core ? region->core->comment : nullptr;
}

bool AUDIOREGION_HasComment(_AUDIOREGION* region) {
    const char* comment = AUDIOREGION_GetComment(region);
    return comment && *comment;
}

const char* AUDIOREGION_GetUUID(_AUDIOREGION* region) {
    return region && region->core ? region->core->uuid : nullptr;
}

int AUDIOREGION_GetTrackIndex(_AUDIOREGION* region) {
    return region && region->core ? region->core->trackIndex : -1;
}

int AUDIOREGION_GetChannel(_AUDIOREGION* region) {
    return region && region->core ? region->core->channel : -1;
}

unsigned AUDIOREGION_Kind(_AUDIOREGION* region) {
    return region && region->core ? region->core->kind : 0;
}

int AUDIOREGION_LoopKind(_AUDIOREGION* region) {
    if (!AUDIOREGION_IsLoop(region)) return 0;
    return (region->core->kind & 0xA) == 0xA ? 2 : 1;
}

int AUDIOREGION_LoopCount(_AUDIOREGION* region) {
    return region && region->core ? region->core->loopCount : -1;
}

double AUDIOREGION_Begin(_AUDIOREGION* region) {
    return beginOf(region);
}

double AUDIOREGION_Length(_AUDIOREGION* region) {
    return lengthOf(region);
}

double AUDIOREGION_End(_AUDIOREGION* region) {
    return endOf(region);
}

int64_t AUDIOREGION_BeginSample(_AUDIOREGION* region, const _AUDIOFORMAT* format) {
    if (!region || !format) return 0;
    return toFrame(format, beginOf(region));
}

int64_t AUDIOREGION_NumSamples(_AUDIOREGION* region, const _AUDIOFORMAT* format) {
    if (!region || !format) return 0;
    return toFrame(format, lengthOf(region));
}

int64_t AUDIOREGION_EndSample(_AUDIOREGION* region, const _AUDIOFORMAT* format) {
    if (!region || !format) return 0;
    return toFrame(format, endOf(region));
}

bool AUDIOREGION_IsSelected(_AUDIOREGION* region) {
    return hasOwnFlag(region, AUDIOREGION_FLAG_SELECTED);
}
bool AUDIOREGION_IsLocked(_AUDIOREGION* region) {
    return hasOwnFlag(region, AUDIOREGION_FLAG_LOCKED);
}
bool AUDIOREGION_IsReadOnly(_AUDIOREGION* region) {
    return hasOwnFlag(region, AUDIOREGION_FLAG_READONLY);
}
bool AUDIOREGION_IsTemporary(_AUDIOREGION* region) {
    return hasOwnFlag(region, AUDIOREGION_FLAG_TEMPORARY);
}
bool AUDIOREGION_IsSaved(_AUDIOREGION* region) {
    return hasOwnFlag(region, AUDIOREGION_FLAG_SAVED);
}
bool AUDIOREGION_IsEditing(_AUDIOREGION* region) {
    return hasOwnFlag(region, AUDIOREGION_FLAG_EDITING);
}
bool AUDIOREGION_HideText(_AUDIOREGION* region) {
    return hasOwnFlag(region, AUDIOREGION_FLAG_HIDETEXT);
}
bool AUDIOREGION_HideLabel(_AUDIOREGION* region) {
    return hasOwnFlag(region, AUDIOREGION_FLAG_HIDELABEL);
}

bool AUDIOREGION_IsHighlighted(_AUDIOREGION* region) {
    return hasOwnFlag(region, AUDIOREGION_FLAG_HIGHLIGHTED) && !isDeleted(region);
}

bool AUDIOREGION_IsDeleted(_AUDIOREGION* region) {
    return isDeleted(region);
}

bool AUDIOREGION_HasChanges(_AUDIOREGION* region) {
    return flagOnChain(region, AUDIOREGION_FLAG_CHANGED);
}

bool AUDIOREGION_IsHidden(_AUDIOREGION* region) {
    return !isDeleted(region) && flagOnChain(region, AUDIOREGION_FLAG_HIDDEN);
}

bool AUDIOREGION_IsEditable(_AUDIOREGION* region) {
    return isEditable(region);
}

bool AUDIOREGION_CanOffset(_AUDIOREGION* region) {
    return region && !region->parent;
}

bool AUDIOREGION_IsMarker(_AUDIOREGION* region) {
    return isMainTrackKind(region, 3, AUDIOREGION_KIND_MARKER);
}

bool AUDIOREGION_IsLoop(_AUDIOREGION* region) {
    return isMainTrackKind(region, 3, AUDIOREGION_KIND_LOOP);
}

bool AUDIOREGION_IsPregap(_AUDIOREGION* region) {
    return isMainTrackKind(region, 0x11, AUDIOREGION_KIND_PREGAP);
}

bool AUDIOREGION_IsRegion(_AUDIOREGION* region) {
    return region && region->core && region->core->kind == 0 && !isDeleted(region);
}

void* AUDIOREGION_UserDataEx(_AUDIOREGION* region, int32_t* size) {
    if (size) *size = 0;
    if (!region || !region->userData) return nullptr;
    if (size) *size = region->userDataSize;
    return region->userData;
}

// Flag setters.

ReturnStatus AUDIOREGION_Select(_AUDIOREGION* region) {
    return setFlag(region, AUDIOREGION_FLAG_SELECTED, true);
}
ReturnStatus AUDIOREGION_Unselect(_AUDIOREGION* region) {
    return setFlag(region, AUDIOREGION_FLAG_SELECTED, false);
}
ReturnStatus AUDIOREGION_Highligh(_AUDIOREGION* region) {
    return setFlag(region, AUDIOREGION_FLAG_HIGHLIGHTED, true);
}
ReturnStatus AUDIOREGION_UnHighlight(_AUDIOREGION* region) {
    return setFlag(region, AUDIOREGION_FLAG_HIGHLIGHTED, false);
}
ReturnStatus AUDIOREGION_Lock(_AUDIOREGION* region) {
    return setFlag(region, AUDIOREGION_FLAG_LOCKED, true);
}
ReturnStatus AUDIOREGION_Unlock(_AUDIOREGION* region) {
    return setFlag(region, AUDIOREGION_FLAG_LOCKED, false);
}
ReturnStatus AUDIOREGION_Hide(_AUDIOREGION* region) {
    return setFlag(region, AUDIOREGION_FLAG_HIDDEN, true);
}
ReturnStatus AUDIOREGION_Unhide(_AUDIOREGION* region) {
    return setFlag(region, AUDIOREGION_FLAG_HIDDEN, false);
}
ReturnStatus AUDIOREGION_SetTemporary(_AUDIOREGION* region, bool on) {
    return setFlag(region, AUDIOREGION_FLAG_TEMPORARY, on);
}
ReturnStatus AUDIOREGION_SetHasParent(_AUDIOREGION* region, bool on) {
    return setFlag(region, AUDIOREGION_FLAG_HASPARENT, on);
}
ReturnStatus AUDIOREGION_SetHideText(_AUDIOREGION* region, bool on) {
    return setFlag(region, AUDIOREGION_FLAG_HIDETEXT, on);
}
ReturnStatus AUDIOREGION_SetHideLabel(_AUDIOREGION* region, bool on) {
    return setFlag(region, AUDIOREGION_FLAG_HIDELABEL, on);
}
ReturnStatus AUDIOREGION_SetReadOnly(_AUDIOREGION* region, bool on) {
    return setFlag(region, AUDIOREGION_FLAG_READONLY, on);
}
ReturnStatus AUDIOREGION_SetEditMode(_AUDIOREGION* region, bool on) {
    return setFlag(region, AUDIOREGION_FLAG_EDITING, on);
}
ReturnStatus AUDIOREGION_SetSaved(_AUDIOREGION* region, bool on) {
    return setFlag(region, AUDIOREGION_FLAG_SAVED, on);
}

ReturnStatus AUDIOREGION_SetChanged(_AUDIOREGION* region, bool on) {
    if (!region) return 0;
    setFlag(region, AUDIOREGION_FLAG_CHANGED, on);
    return 1;
}

// Value setters.

ReturnStatus AUDIOREGION_SetLabel(_AUDIOREGION* region, const char* label) {
    return setText(region, &_AUDIOREGIONCORE::label, label);
}

ReturnStatus AUDIOREGION_SetComment(_AUDIOREGION* region, const char* comment) {
    return setText(region, &_AUDIOREGIONCORE::comment, comment);
}

ReturnStatus AUDIOREGION_SetChannel(_AUDIOREGION* region, int channel) {
    if (!canSetValue(region) || region->core->channel == channel || !detach(region)) return 0;
    region->core->channel = channel;
    markChanged(region);
    return 1;
}

ReturnStatus AUDIOREGION_SetTrackIndex(_AUDIOREGION* region, int track) {
    // Tracks are numbered 0..23; anything else would address a slot the signal does not have.
    if (!canSetValue(region) || static_cast<unsigned>(track) >= AUDIOREGION_MAX_TRACKS) return 0;
    return setValue(region, &_AUDIOREGIONCORE::trackIndex, track);
}

ReturnStatus AUDIOREGION_SetBegin(_AUDIOREGION* region, double seconds) {
    return setValue(region, &_AUDIOREGIONCORE::begin, seconds);
}

ReturnStatus AUDIOREGION_SetLength(_AUDIOREGION* region, double seconds) {
    return setValue(region, &_AUDIOREGIONCORE::length, seconds);
}

ReturnStatus AUDIOREGION_SetEnd(_AUDIOREGION* region, double seconds) {
    if (!canSetValue(region)) return 0;
    if (endOf(region) == seconds) return 1;
    return setValue(region, &_AUDIOREGIONCORE::length, seconds - beginOf(region));
}

ReturnStatus AUDIOREGION_SetLoopCount(_AUDIOREGION* region, int count) {
    if (!canSetValue(region) || region->core->trackIndex != 0) return 0;
    return setValue(region, &_AUDIOREGIONCORE::loopCount, count);
}

ReturnStatus AUDIOREGION_SetLoopKind(_AUDIOREGION* region, int loopKind) {
    if (!canSetValue(region) || !AUDIOREGION_IsLoop(region) || (loopKind != 1 && loopKind != 2)) return 0;
    uint32_t kind = (region->core->kind & ~0xEu) + (loopKind == 1 ? 6u : 10u);
    if (region->core->kind == kind) return 1;
    if (!detach(region)) return 0;
    region->core->kind = kind;
    zavo::regions::touch();
    return 1;
}

ReturnStatus AUDIOREGION_SetLoopFlag(_AUDIOREGION* region, bool on) {
    if (!canSetValue(region) || region->core->trackIndex != 0) return 0;
    const uint32_t kind = region->core->kind;
    if ((kind & 3) == AUDIOREGION_KIND_MARKER) return 0;
    uint32_t wanted = kind;
    if (on && (kind & 3) != AUDIOREGION_KIND_LOOP)
        wanted = AUDIOREGION_KIND_LOOP;
    else if (!on && (kind & 3) == AUDIOREGION_KIND_LOOP)
        wanted = lengthOf(region) == 0.0 ? AUDIOREGION_KIND_MARKER : AUDIOREGION_KIND_REGION;
    if (wanted == kind) return 1;
    if (!detach(region)) return 0;
    region->core->kind = wanted;
    markChanged(region);
    return 1;
}

ReturnStatus AUDIOREGION_DeleteEx(_AUDIOREGION* region, unsigned flags) {
    if (!region || !region->core) return 0;
    if (!(flags & AUDIOREGION_DELETE_FORCE) && !isEditable(region)) return 0;
    if (hasOwnFlag(region, AUDIOREGION_FLAG_DELETED)) return 1;
    if (!setFlag(region, AUDIOREGION_FLAG_DELETED, true)) return 0;
    markChanged(region);
    return 1;
}

ReturnStatus AUDIOREGION_UndeleteEx(_AUDIOREGION* region, unsigned flags) {
    if (!region || !region->core) return 0;
    if (!(flags & AUDIOREGION_DELETE_FORCE) && !isEditable(region)) return 0;
    return setFlag(region, AUDIOREGION_FLAG_DELETED, false);
}

void* AUDIOREGION_CreateUserData(_AUDIOREGION* region, int32_t size) {
    if (!region || !region->core || size < 0) return nullptr;
    if (!region->userData || region->userDataCapacity < size) {
        std::free(region->userData);
        region->userData = std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
        region->userDataCapacity = region->userData ? size : 0;
        if (!region->userData) {
            region->userDataSize = 0;
            return nullptr;
        }
    }
    region->userDataSize = size;
    return region->userData;
}

ReturnStatus AUDIOREGION_ClearUserData(_AUDIOREGION* region) {
    if (!region || !region->core) return 0;
    std::free(region->userData);
    region->userData = nullptr;
    region->userDataSize = 0;
    region->userDataCapacity = 0;
    return 1;
}

// Selectors.

bool AUDIOREGION_IsValid_Selector(_AUDIOREGION* region, uint64_t, double, double) {
    return region && region->core && !isDeleted(region);
}

bool AUDIOREGION_IsRegionOfKind_Selector(_AUDIOREGION* region, uint64_t parameter, double, double) {
    if (!region || !region->core || isDeleted(region)) return false;
    return (parameter & 3) == 3 || (region->core->kind & 3) == (parameter & 3);
}

bool AUDIOREGION_IsRegionSelected_Selector(_AUDIOREGION* region, uint64_t parameter, double, double) {
    if (!region || !region->core || isDeleted(region)) return false;
    return hasOwnFlag(region, AUDIOREGION_FLAG_SELECTED) == (parameter != 0);
}

bool AUDIOREGION_IsMarker_Selector(_AUDIOREGION* region, uint64_t, double, double) {
    return AUDIOREGION_IsMarker(region);
}

bool AUDIOREGION_IsLoop_Selector(_AUDIOREGION* region, uint64_t, double, double) {
    return AUDIOREGION_IsLoop(region);
}

bool AUDIOREGION_IsRegion_Selector(_AUDIOREGION* region, uint64_t, double, double) {
    return AUDIOREGION_IsRegion(region);
}

bool AUDIOREGION_IsBetween_Selector(_AUDIOREGION* region, uint64_t, double begin, double end) {
    return region && region->core && !isDeleted(region) && overlaps(region, begin, end);
}

bool AUDIOREGION_IsVisible_Selector(_AUDIOREGION* region, uint64_t parameter, double begin, double end) {
    return AUDIOREGION_IsBetween_Selector(region, parameter, begin, end);
}

bool AUDIOREGION_IsFullVisible_Selector(_AUDIOREGION* region, uint64_t, double begin, double end) {
    return region && region->core && !isDeleted(region) && begin < beginOf(region) && endOf(region) < end;
}

bool AUDIOREGION_IsRegionVisible_Selector(_AUDIOREGION* region, uint64_t parameter, double begin,
                                          double end) {
    return !AUDIOREGION_IsMarker(region) && AUDIOREGION_IsVisible_Selector(region, parameter, begin, end);
}

bool AUDIOREGION_IsVisibleAndHighlight_Selector(_AUDIOREGION* region, uint64_t parameter, double begin,
                                                double end) {
    return AUDIOREGION_IsHighlighted(region) && AUDIOREGION_IsVisible_Selector(region, parameter, begin, end);
}

} // extern "C"
