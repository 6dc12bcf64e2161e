// The format filter registry inside the library: built-in filters and run-time additions.
#pragma once

#include "zavosignal/audio_filter.h"

#include <span>

namespace zavo::signal {

// Positions of the built-in filters in their fixed order.
enum class Builtin {
#define AUDIO_BUILTIN_POSITION(descriptor) descriptor,
    AUDIO_BUILTIN_FORMAT_FILTERS(AUDIO_BUILTIN_POSITION)
#undef AUDIO_BUILTIN_POSITION
};

// The built-in filters that are part of this build, in their fixed order.
std::span<const _sAUDIOFormatFilter* const> builtinFilters();
// The built-in filter at a position, or null when it is not part of this build.
const _sAUDIOFormatFilter* builtinFilter(Builtin position);

int runtimeFilterCount();
// Null once the entry has been removed meanwhile.
const _sAUDIOFormatFilter* runtimeFilter(int index);

// Visits the run-time filters then the built-in ones (or the other way round) until fn answers true;
// answers the filter it stopped at.
template <class Fn> const _sAUDIOFormatFilter* findFilter(bool runtimeFirst, Fn&& fn) {
    auto runtime = [&]() -> const _sAUDIOFormatFilter* {
        const int count = runtimeFilterCount();
        for (int i = 0; i < count; ++i)
            if (const _sAUDIOFormatFilter* f = runtimeFilter(i); f && fn(f)) return f;
        return nullptr;
    };
    auto builtin = [&]() -> const _sAUDIOFormatFilter* {
        for (const _sAUDIOFormatFilter* f : builtinFilters())
            if (fn(f)) return f;
        return nullptr;
    };
    if (runtimeFirst) {
        if (auto* f = runtime()) return f;
        return builtin();
    }
    if (auto* f = builtin()) return f;
    return runtime();
}

bool isRuntimeFilter(const _sAUDIOFormatFilter* filter);

} // namespace zavo::signal
