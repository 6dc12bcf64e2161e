// Built-in filters in their fixed order and the list of filters added at run time.
#include "core/format/format_registry.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

// Each built-in descriptor is defined by its format's module. The references are weak so that a
// format that is not part of this build simply has no entry.
#define AUDIO_WEAK_BUILTIN(descriptor) extern "C" __attribute__((weak)) const _sAUDIOFormatFilter descriptor;
AUDIO_BUILTIN_FORMAT_FILTERS(AUDIO_WEAK_BUILTIN)
#undef AUDIO_WEAK_BUILTIN

namespace zavo::signal {

namespace {

#define AUDIO_BUILTIN_ADDRESS(descriptor) &descriptor,
const _sAUDIOFormatFilter* const kBuiltinSlots[] = {AUDIO_BUILTIN_FORMAT_FILTERS(AUDIO_BUILTIN_ADDRESS)};
#undef AUDIO_BUILTIN_ADDRESS

static_assert(std::size(kBuiltinSlots) == AUDIO_BUILTIN_FORMAT_FILTER_COUNT);

struct PresentBuiltins {
    std::array<const _sAUDIOFormatFilter*, AUDIO_BUILTIN_FORMAT_FILTER_COUNT> list{};
    size_t count = 0;
};

std::span<const _sAUDIOFormatFilter* const> presentBuiltins() {
    static const PresentBuiltins present = [] {
        PresentBuiltins p;
        for (const _sAUDIOFormatFilter* f : kBuiltinSlots)
            if (f) p.list[p.count++] = f;
        return p;
    }();
    return {present.list.data(), present.count};
}

// Readers walk the list without a lock; changes are serialised and meant for start-up.
struct RuntimeList {
    std::mutex changes;
    std::array<std::atomic<const _sAUDIOFormatFilter*>, AUDIO_MAX_RUNTIME_FORMAT_FILTERS> entries{};
    std::atomic<int> count{0};
};

RuntimeList g_runtime;

bool sameName(const char* a, const char* b) {
    if (!a || !b) return a == b;
    return std::strcmp(a, b) == 0;
}

bool nameTaken(const char* name) {
    for (const _sAUDIOFormatFilter* f : presentBuiltins())
        if (sameName(f->name, name)) return true;
    const int count = g_runtime.count.load();
    for (int i = 0; i < count; ++i)
        if (const _sAUDIOFormatFilter* f = g_runtime.entries[size_t(i)].load(); f && sameName(f->name, name))
            return true;
    return false;
}

} // namespace

std::span<const _sAUDIOFormatFilter* const> builtinFilters() {
    return presentBuiltins();
}

const _sAUDIOFormatFilter* builtinFilter(Builtin position) {
    return kBuiltinSlots[size_t(position)];
}

int runtimeFilterCount() {
    return g_runtime.count.load();
}

const _sAUDIOFormatFilter* runtimeFilter(int index) {
    if (index < 0 || index >= AUDIO_MAX_RUNTIME_FORMAT_FILTERS) return nullptr;
    return g_runtime.entries[size_t(index)].load();
}

bool isRuntimeFilter(const _sAUDIOFormatFilter* filter) {
    const int count = g_runtime.count.load();
    for (int i = 0; i < count; ++i)
        if (g_runtime.entries[size_t(i)].load() == filter) return true;
    return false;
}

} // namespace zavo::signal

using namespace zavo::signal;

extern "C" {

int AUDIO_AddFormatFilter(const _sAUDIOFormatFilter* filter) {
    if (!filter) return 0;
    {
        std::lock_guard lock(g_runtime.changes);
        const int count = g_runtime.count.load();
        if (count >= AUDIO_MAX_RUNTIME_FORMAT_FILTERS) return 0;
        if (nameTaken(filter->name)) return 0;
        g_runtime.entries[size_t(count)].store(filter);
        g_runtime.count.store(count + 1);
    }
    return filter->initialize ? filter->initialize() : 1;
}

int AUDIO_DelFormatFilter(const _sAUDIOFormatFilter* filter) {
    if (!filter) return 0;
    {
        std::lock_guard lock(g_runtime.changes);
        const int count = g_runtime.count.load();
        int found = -1;
        for (int i = 0; i < count && found < 0; ++i)
            if (g_runtime.entries[size_t(i)].load() == filter) found = i;
        if (found < 0) return 0;
        g_runtime.entries[size_t(found)].store(g_runtime.entries[size_t(count - 1)].load());
        g_runtime.entries[size_t(count - 1)].store(nullptr);
        g_runtime.count.store(count - 1);
    }
    return filter->finalize ? filter->finalize() : 1;
}

int AUDIO_LoadFormatFiltres(void) {
    return 1;
}

int AUDIO_InitializeFormatFilters(void) {
    findFilter(true, [](const _sAUDIOFormatFilter* f) {
        if (f->initialize) f->initialize();
        return false;
    });
    return 1;
}

int AUDIO_FinalizeFormatFilters(void) {
    findFilter(true, [](const _sAUDIOFormatFilter* f) {
        if (f->finalize) f->finalize();
        return false;
    });
    return 1;
}

int AUDIO_CountFormatFilters(void) {
    return int(presentBuiltins().size()) + runtimeFilterCount();
}

const _sAUDIOFormatFilter* AUDIO_GetFormatFilter(int index) {
    const int builtins = int(presentBuiltins().size());
    if (index < 0) return nullptr;
    if (index < builtins) return presentBuiltins()[size_t(index)];
    if (index - builtins >= runtimeFilterCount()) return nullptr;
    return runtimeFilter(index - builtins);
}

int AUDIO_GetFormatFiltersEx(uint32_t capabilities, uint32_t flags, const _sAUDIOFormatFilter** out,
                             int capacity) {
    int matches = 0;
    findFilter(false, [&](const _sAUDIOFormatFilter* f) {
        if ((f->capabilities & capabilities) == capabilities && (f->flags & flags) == flags) {
            if (out && matches < capacity) out[matches] = f;
            ++matches;
        }
        return false;
    });
    return matches;
}

int AUDIO_CountFormatFiltersEx(uint32_t capabilities, uint32_t flags) {
    return AUDIO_GetFormatFiltersEx(capabilities, flags, nullptr, 0);
}

} // extern "C"
