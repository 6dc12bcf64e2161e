// Option words, font weight and stretch names, text alignment options, the accelerator-key hook
// and the application state word.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "zavo/zavo_defines.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_string.h"

namespace {

// "|" + text without spaces and underscores + "|", upper case: words are then found with a bar on
// each side.
std::string optionWordString(const char* text) {
    std::string words = "|";
    for (const char* p = text; *p; ++p)
        if (*p != ' ' && *p != '_') words += *p;
    words += '|';
    ZKSTRING_Strupr(words.data());
    return words;
}

bool hasOptionWord(const std::string& words, const char* word) {
    return words.find(std::string("|") + word + "|") != std::string::npos;
}

struct TrackWord {
    int32_t bit;
    const char* word;
};

// In encoding order; the centre alignments are the absence of both side bits.
constexpr TrackWord kTrackWords[] = {
    {0x1, "NOHORZGRID"},
    {0x10, "NOSHOWAUDIOSELECTION"},
    {0x20, "RGNSQUARECORNER"},
    {0x80, "SHOWRGNLABEL"},
    {0x100, "SHOWRGNCOMMENT"},
    {0x200, "NOOFFSETONRGNMOVE"},
    {0x400, "NOOFFSETONRGNSELECTION"},
    {0x800, "ALIGNLABELLEFT"},
    {0x1000, "ALIGNLABELRIGHT"},
    {0x2000, "ALIGNCOMMENTLEFT"},
    {0x4000, "ALIGNCOMMENTRIGHT"},
    {0x8000, "ALLOWPARTIALTEXT"},
    {0x10000, "USEPHONETICFONT"},
};

const char* const kWeights[] = {"normal", "thin",     "extralight", "light", "medium",
                                "demibold", "bold",   "extrabold",  "black"};
const char* const kStretches[] = {"unstretched",  "ultracondensed", "extracondensed",
                                  "condensed",    "semicondensed",  "semiexpanded",
                                  "expanded",     "extraexpanded",  "ultraexpanded"};
// The order in which weight names are tried.
constexpr uint32_t kWeightOrder[] = {0, 5, 1, 2, 3, 4, 6, 7, 8};

// Equal in full, ignoring case.
bool fontNameMatches(const char* name, const char* word) {
    const size_t n = std::max(std::strlen(name), std::strlen(word));
    if (n > size_t(INT32_MAX)) return false;
    return ZKSTRING_CompareInsensitiveN(name, word, int(n)) == 0;
}

// Plain word, shared by every thread: kept atomic so that concurrent callers never race.
std::atomic<uint32_t> g_applicationState{0};

} // namespace

extern "C" {

ZAVO_API int32_t ZAVODEFINES_DecodeZavoOptions(int32_t flags, const char* text) {
    if (!text) return flags;
    try {
        const std::string words = optionWordString(text);
        if (hasOptionWord(words, "EDITABLE")) flags |= 0x1;
        if (hasOptionWord(words, "NOEDITABLE")) flags &= ~0x1;
    } catch (...) {
        ZKDEBUG_Error(-1, "ZAVODEFINES_DecodeZavoOptions: out of memory");
    }
    return flags;
}

ZAVO_API int32_t ZAVODEFINES_DecodeCustomTrackDrawOption(const char* text) {
    if (!text) return 0;
    const long long number = std::strtoll(text, nullptr, 10);
    // A number past the 32-bit range keeps its low 32 bits, as a bit set written unsigned would.
    if (number != 0) return int32_t(uint32_t(static_cast<unsigned long long>(number)));
    int32_t flags = 0;
    try {
        const std::string words = optionWordString(text);
        for (const TrackWord& w : kTrackWords)
            if (hasOptionWord(words, w.word)) flags |= w.bit;
    } catch (...) {
        ZKDEBUG_Error(-1, "ZAVODEFINES_DecodeCustomTrackDrawOption: out of memory");
        return 0;
    }
    return flags;
}

ZAVO_API int ZAVODEFINES_EncodeCustomTrackDrawOption(int32_t flags, char* buffer, int size) {
    if (!buffer) return 0;
    if (size < 1) {
        ZKDEBUG_Log(1, "ZAVODEFINES_EncodeCustomTrackDrawOption: no room for the text (size %d)", size);
        return 0;
    }
    const size_t room = size_t(size) - 1;
    size_t used = 0;
    auto append = [&](const char* text) {
        const size_t n = std::min(std::strlen(text), room - used);
        std::memcpy(buffer + used, text, n);
        used += n;
    };
    for (const TrackWord& w : kTrackWords) {
        if (!(flags & w.bit)) continue;
        append("|");
        append(w.word);
        append("|");
    }
    buffer[used] = '\0';
    return 1;
}

ZAVO_API uint32_t ZAVODEFINES_toFontWeight(const char* name) {
    if (!name) return 0;
    for (uint32_t weight : kWeightOrder)
        if (fontNameMatches(name, kWeights[weight])) return weight;
    return 0;
}

ZAVO_API const char* ZAVODEFINES_fromFontWeight(uint32_t weight) {
    return weight < std::size(kWeights) ? kWeights[weight] : kWeights[0];
}

ZAVO_API uint32_t ZAVODEFINES_toFontStretch(const char* name) {
    if (!name) return 0;
    for (uint32_t stretch = 0; stretch < std::size(kStretches); ++stretch)
        if (fontNameMatches(name, kStretches[stretch])) return stretch;
    return 0;
}

ZAVO_API const char* ZAVODEFINES_fromFontStretch(uint32_t stretch) {
    return stretch < std::size(kStretches) ? kStretches[stretch] : kStretches[0];
}

ZAVO_API int32_t ZAVODEFINES_FillTextOptionsfromTextAlignment(int32_t alignment) {
    if (alignment & 0x1) return 1;
    if (alignment & 0x2) return 2;
    return 0;
}

ZAVO_API void* ZAVODEFINES_TranslateAccKeys(void*, void*, void*, void*, void*, void*) {
    ZKDEBUG_Warning(-1, "ZKTranslateAccKeys: SO not supported");
    return nullptr;
}

ZAVO_API uint32_t ZAVOAPP_ApplicationState(void) { return g_applicationState.load(std::memory_order_relaxed); }
ZAVO_API void ZAVOAPP_SetState(uint32_t bits) { g_applicationState.fetch_or(bits, std::memory_order_relaxed); }
ZAVO_API void ZAVOAPP_ClrState(uint32_t bits) { g_applicationState.fetch_and(~bits, std::memory_order_relaxed); }

} // extern "C"
