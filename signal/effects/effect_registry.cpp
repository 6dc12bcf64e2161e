// The process-wide table of effect descriptors and the look-ups over it.
#include "core/format/param_text.h"
#include "effects/effect_internal.h"

#include "zavosignal/audio_catalog.h"
#include "zavosignal/audio_param.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_string.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Each built-in descriptor is defined by its effect's module. The references are weak so that an
// effect that is not part of this build simply has no entry.
#define AUDIO_WEAK_BUILTIN_EFFECT(descriptor)                                                                \
    extern "C" __attribute__((weak)) const _AUDIOEFFECTFILTER descriptor;
AUDIO_BUILTIN_EFFECT_FILTERS(AUDIO_WEAK_BUILTIN_EFFECT)
#undef AUDIO_WEAK_BUILTIN_EFFECT

namespace zavo::signal::fx {

namespace {

#define AUDIO_BUILTIN_EFFECT_ADDRESS(descriptor) &descriptor,
const _AUDIOEFFECTFILTER* const kBuiltinSlots[] = {
    AUDIO_BUILTIN_EFFECT_FILTERS(AUDIO_BUILTIN_EFFECT_ADDRESS)};
#undef AUDIO_BUILTIN_EFFECT_ADDRESS

static_assert(std::size(kBuiltinSlots) == AUDIO_BUILTIN_EFFECT_FILTER_COUNT);

// Readers walk the table without a lock; changes are serialised. A removal moves the last entry
// into the freed place, so a concurrent reader may see one entry twice or miss it once, which is
// the documented price of lock-free look-ups while libraries start and end.
struct Table {
    std::mutex changes;
    std::array<std::atomic<const _AUDIOEFFECTFILTER*>, AUDIOFX_MAX_EFFECT_FILTERS> entries{};
    std::atomic<int> count{0};
};

Table& table() {
    static Table* const t = new Table; // never destroyed: libraries may look up while unloading
    return *t;
}

bool malformed(const _AUDIOEFFECTFILTER* d) {
    if (!d->className || !d->Create || !d->Destroy) return true;
    if ((d->flags & AUDIOFX_FLAG_PROCESS) && !d->Process) return true;
    if ((d->flags & AUDIOFX_FLAG_OWN_LOOP) && (!d->ProcessLoop || !d->SetInputBuffer || !d->SetOutputBuffer))
        return true;
    return false;
}

} // namespace

bool sameClassName(const char* a, const char* b) {
    if (!a || !b) return false;
    const size_t n = std::strlen(a);
    return n == std::strlen(b) && ZKSTRING_CompareInsensitiveN(a, b, int(n)) == 0;
}

const _AUDIOEFFECTFILTER* findEffect(const char* name) {
    if (!name) return nullptr;
    Table& t = table();
    const int count = t.count.load();
    for (int i = 0; i < count; ++i) {
        const _AUDIOEFFECTFILTER* d = t.entries[size_t(i)].load();
        if (d && sameClassName(d->className, name)) return d;
    }
    return nullptr;
}

bool acceptsFormat(const _AUDIOEFFECTFILTER* d, const _AUDIOFORMAT* format, const char* params) {
    const uint32_t bits = AUDIO_FormatFilterMaskFromAudioFormat(format) & AUDIOFX_RATE_CHANNEL_BITS;
    if ((bits & d->formatMask) != bits) return false;
    return !d->SupportsFormat || d->SupportsFormat(d, format, params);
}

bool bracketsBalanced(const std::string& chain) {
    long depth = 0;
    for (char c : chain) {
        if (c == '[') ++depth;
        if (c == ']' && --depth < 0) return false;
    }
    return depth == 0;
}

} // namespace zavo::signal::fx

using namespace zavo::signal::fx;

extern "C" {

int AUDIO_AddEffectFilter(const _AUDIOEFFECTFILTER* d) {
    if (!d) return 0;
    Table& t = table();
    // Full table or a name taken: refused without a message.
    auto refused = [&] {
        const int count = t.count.load();
        if (count >= AUDIOFX_MAX_EFFECT_FILTERS) return true;
        if (d->className)
            for (int i = 0; i < count; ++i) {
                const _AUDIOEFFECTFILTER* e = t.entries[size_t(i)].load();
                if (e && e->className && std::strcmp(e->className, d->className) == 0) return true;
            }
        return false;
    };
    {
        std::lock_guard lock(t.changes);
        if (refused()) return 0;
    }
    // Initialize runs outside the lock: it may register descriptors of its own.
    if (malformed(d) || (d->Initialize && !d->Initialize())) {
        ZKDEBUG_Error(-1, "AUDIO_AddEffectFilter: Invalid or malformed effect filter %s!",
                      d->className ? d->className : "(null)");
        return 0;
    }
    std::lock_guard lock(t.changes);
    if (refused()) return 0;
    const int count = t.count.load();
    t.entries[size_t(count)].store(d);
    t.count.store(count + 1);
    return 1;
}

int AUDIO_DelEffectFilter(const _AUDIOEFFECTFILTER* d) {
    if (!d) return 0;
    Table& t = table();
    {
        std::lock_guard lock(t.changes);
        const int count = t.count.load();
        int found = -1;
        for (int i = 0; i < count && found < 0; ++i)
            if (t.entries[size_t(i)].load() == d) found = i;
        if (found < 0) return 0;
        t.entries[size_t(found)].store(t.entries[size_t(count - 1)].load());
        t.entries[size_t(count - 1)].store(nullptr);
        t.count.store(count - 1);
    }
    return d->Finalize ? d->Finalize(d) : 1;
}

int AUDIO_InitializeEffectFilters(void) {
    int result = 0;
    for (const _AUDIOEFFECTFILTER* d : kBuiltinSlots)
        if (d) result = AUDIO_AddEffectFilter(d);
    return result;
}

void AUDIO_FinalizeEffectFilters(void) {
    Table& t = table();
    // A Finalize that answers 0 still leaves its descriptor removed.
    while (t.count.load() > 0) {
        const _AUDIOEFFECTFILTER* first = t.entries[0].load();
        if (!first) break;
        AUDIO_DelEffectFilter(first);
    }
}

const _AUDIOEFFECTFILTER* AUDIO_GetEffectFilterByShortName(const char* name) {
    return findEffect(name);
}

int AUDIO_CountEffectFilters(void) {
    return table().count.load();
}

const _AUDIOEFFECTFILTER* AUDIO_GetEffectFilter(int index) {
    Table& t = table();
    if (index < 0 || index >= t.count.load()) return nullptr;
    return t.entries[size_t(index)].load();
}

int AUDIO_SupportEffectFilters(const _AUDIOFORMAT* format, const char* chainFormat, ...) {
    if (!chainFormat) return 0;
    va_list args;
    va_start(args, chainFormat);
    std::string chain;
    try {
        chain = zavo::signal::formatText(chainFormat, args);
    } catch (...) {
        va_end(args);
        return 0;
    }
    va_end(args);
    if (chain.empty() || !bracketsBalanced(chain)) return 0;
    try {
        std::vector<char> params(chain.size() + 1);
        char name[AUDIO_PARAM_NAME_SIZE];
        const char* next = chain.c_str();
        int elements = 0;
        while (next && *next && elements < AUDIOFX_MAX_STAGES) {
            next = AUDIO_DecodeParameter(next, name, params.data(), int(params.size()));
            ++elements;
            const _AUDIOEFFECTFILTER* d = findEffect(name);
            if (!d) return 0;
            if (format && !acceptsFormat(d, format, params.data())) return 0;
        }
        return elements > 0 ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

} // extern "C"
