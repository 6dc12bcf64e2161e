// The settings store: stored values over registered defaults over inline defaults.
#include "zavokit/zk_settings.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fnmatch.h>
#include <filesystem>

#include "zavokit/zk_core.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_notify.h"
#include "zavokit/zk_list.h"
#include "zk_atomicfile.h"
#include "zk_format.h"
#include "zk_secret.h"

namespace {

// Eight bytes at a time, with ASCII letters folded to lower case (other bytes unchanged):
// key lookups run on every settings read.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

uint64_t foldWord(uint64_t x) {
    const uint64_t low7 = x & ~kHighBits;
    const uint64_t atLeastA = low7 + (0x80 - 'A') * kOnes;
    const uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kOnes;
    const uint64_t upper = (atLeastA ^ aboveZ) & ~x & kHighBits;
    return x | (upper >> 2);
}

uint64_t loadWord(const char* p, size_t n) {
    uint64_t w = 0;
    std::memcpy(&w, p, n < 8 ? n : 8);
    return w;
}

bool equalsInsensitive(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i += 8) {
        const size_t n = a.size() - i;
        if (foldWord(loadWord(a.data() + i, n)) != foldWord(loadWord(b.data() + i, n))) return false;
    }
    return true;
}

struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const {
        uint64_t h = s.size() * 0x9E3779B97F4A7C15ull;
        for (size_t i = 0; i < s.size(); i += 8) {
            h = (h ^ foldWord(loadWord(s.data() + i, s.size() - i))) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 29;
        }
        return static_cast<size_t>(h ^ (h >> 32));
    }
};

struct KeyEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return equalsInsensitive(a, b); }
};

struct Value {
    bool present = false;
    int file = -1; // the bound file the value is saved to; -1: none
    std::string text;
    // Interned copy of text, made by the first string read.
    mutable std::atomic<const char*> interned{nullptr};

    void set(std::string_view v) {
        text.assign(v.data(), v.size());
        present = true;
        interned.store(nullptr);
    }
    void clear() {
        present = false;
        file = -1;
        text.clear();
        interned.store(nullptr);
    }
    const char* internedText() const {
        const char* p = interned.load(std::memory_order_acquire);
        if (!p) {
            p = GetBString(text.c_str(), 1);
            interned.store(p, std::memory_order_release);
        }
        return p;
    }
};

struct Entry {
    Value stored;
    Value def;
};

bool isValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        if (end - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            if (!(w & kHighBits)) {
                p += 8;
                continue;
            }
        }
        unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        unsigned min;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, c &= 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, c &= 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, c &= 0x07;
        } else {
            return false;
        }
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            c = (c << 6) | (p[i] & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        p += extra + 1;
    }
    return true;
}

bool isValidKey(std::string_view key) {
    // "#" starts a tag (changes only) and a comment line in the files.
    if (key.empty() || key.front() == '#') return false;
    for (char c : key)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return isValidUtf8(key);
}

std::string_view trim(std::string_view s) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

bool startsWithInsensitive(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalsInsensitive(s.substr(0, prefix.size()), prefix);
}

// Decimal with optional sign, or "0x" hexadecimal (up to 64 bits, taken as the bit pattern).
bool parsePlainInteger(std::string_view s, int64_t& out) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        uint64_t u = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), u, 16);
        if (ec != std::errc() || end != s.data() + s.size()) return false;
        out = static_cast<int64_t>(negative ? 0 - u : u);
        return true;
    }
    if (s.front() < '0' || s.front() > '9') return false;
    uint64_t u = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), u, 10);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    if (negative) {
        if (u > uint64_t{1} << 63) return false;
        out = static_cast<int64_t>(0 - u);
    } else {
        if (u > static_cast<uint64_t>(INT64_MAX)) return false;
        out = static_cast<int64_t>(u);
    }
    return true;
}

// "rgba(r,g,b,a)" with components 0..255, decimal or 0x.
bool parseColour(std::string_view s, int64_t& out) {
    if (!startsWithInsensitive(s, "rgba(") || s.back() != ')') return false;
    s = s.substr(5, s.size() - 6);
    uint64_t word = 0;
    for (int i = 0; i < 4; ++i) {
        size_t comma = s.find(',');
        if ((comma == std::string_view::npos) != (i == 3)) return false;
        int64_t component;
        if (!parsePlainInteger(trim(s.substr(0, comma)), component) || component < 0 || component > 255)
            return false;
        word |= static_cast<uint64_t>(component) << (8 * i);
        if (i < 3) s.remove_prefix(comma + 1);
    }
    out = static_cast<int64_t>(word);
    return true;
}

bool parseBoolWord(std::string_view s, bool& out) {
    static constexpr std::string_view yes[] = {"true", "yes", "on"};
    static constexpr std::string_view no[] = {"false", "no", "off"};
    for (auto w : yes)
        if (equalsInsensitive(s, w)) {
            out = true;
            return true;
        }
    for (auto w : no)
        if (equalsInsensitive(s, w)) {
            out = false;
            return true;
        }
    return false;
}

bool parsePlainDouble(std::string_view s, double& out) {
    const bool plus = !s.empty() && s.front() == '+';
    if (plus) s.remove_prefix(1);
    if (s.empty() || (plus && s.front() == '-')) return false;
    double d = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d)) return false;
    out = d;
    return true;
}

bool parseInt(std::string_view s, int64_t& out) {
    s = trim(s);
    if (s.empty()) return false;
    if (parsePlainInteger(s, out) || parseColour(s, out)) return true;
    bool b;
    if (parseBoolWord(s, b)) {
        out = b ? 1 : 0;
        return true;
    }
    double d;
    if (parsePlainDouble(s, d) && d > -9.2e18 && d < 9.2e18) {
        out = static_cast<int64_t>(d);
        return true;
    }
    return false;
}

bool parseBool(std::string_view s, bool& out) {
    s = trim(s);
    if (s.empty()) return false;
    if (parseBoolWord(s, out)) return true;
    int64_t i;
    if (parsePlainInteger(s, i)) {
        out = i != 0;
        return true;
    }
    double d;
    if (parsePlainDouble(s, d)) {
        out = d != 0;
        return true;
    }
    return false;
}

bool parseDouble(std::string_view s, double& out) {
    s = trim(s);
    if (s.empty()) return false;
    if (parsePlainDouble(s, out)) return true;
    int64_t i;
    if (parseInt(s, i)) {
        out = static_cast<double>(i);
        return true;
    }
    return false;
}

enum class Problem { None, Format, Key, Brackets, Encoding, MissingValue };

// The formatted text split into its parts; the views point into the caller's buffer.
struct KeyText {
    std::string_view tag; // "#tag.key": the bound file's tag
    std::string_view key;
    char* keyEnd = nullptr;
    bool keyValid = false;
    bool hasValue = false;
    std::string_view value; // everything after the first "="
    bool hasInline = false;
    char* inlineStart = nullptr;
    size_t inlineLength = 0;
    Problem problem = Problem::None; // the first one found

    void note(Problem p) {
        if (problem == Problem::None) problem = p;
    }
    // Ends the key with a zero (over the "=") so it can travel as a C text.
    const char* keyText() {
        *keyEnd = '\0';
        return key.data();
    }
};

KeyText split(zk::FormattedText& text, bool wantInline, bool allowTag) {
    KeyText k;
    char* s = text.data();
    size_t n = text.length();
    if (std::memchr(s, '\0', n)) n = std::strlen(s);
    auto* eq = static_cast<char*>(std::memchr(s, '=', n));
    char* keyStart = s;
    k.keyEnd = eq ? eq : s + n;
    // "#tag.key": the tag names a bound file; the key is what follows the first ".".
    if (allowTag && keyStart < k.keyEnd && *keyStart == '#') {
        auto* dot = static_cast<char*>(std::memchr(keyStart, '.', static_cast<size_t>(k.keyEnd - keyStart)));
        k.tag = std::string_view(keyStart + 1, static_cast<size_t>((dot ? dot : k.keyEnd) - keyStart - 1));
        keyStart = dot ? dot + 1 : k.keyEnd;
    }
    k.key = std::string_view(keyStart, static_cast<size_t>(k.keyEnd - keyStart));
    k.keyValid = isValidKey(k.key);
    if (!k.keyValid) k.note(Problem::Key);
    if (!eq) return k;
    k.hasValue = true;
    k.value = std::string_view(eq + 1, static_cast<size_t>(s + n - eq - 1));
    if (!isValidUtf8(k.value)) {
        k.note(Problem::Encoding);
        return k;
    }
    if (!wantInline) return k;
    char* start = eq + 1;
    size_t length = k.value.size();
    if (length > 0 && *start == '[') {
        // The inline default ends at the last "]", so it may itself hold brackets.
        const char* close = nullptr;
        for (const char* p = start + length; p > start + 1;)
            if (*--p == ']') {
                close = p;
                break;
            }
        if (!close) {
            k.note(Problem::Brackets);
            return k;
        }
        ++start;
        length = static_cast<size_t>(close - start);
    }
    k.hasInline = true;
    k.inlineStart = start;
    k.inlineLength = length;
    return k;
}

} // namespace

namespace {

// A file bound to a store: its values are loaded from it and saved back by a flush.
struct BoundFile {
    std::string path; // absolute
    std::string tag;
    bool settingsFile = false; // written with mode 0600
    uint64_t generation = 0;   // grows with each change of a value saved to this file
    uint64_t saved = 0;        // the generation last written
};

} // namespace

struct _ZKSETTINGS {
    mutable std::shared_mutex mutex;
    std::unordered_map<std::string, Entry, KeyHash, KeyEqual> entries;
    std::atomic<uint64_t> stamp{1};
    std::vector<BoundFile> files;
    int defaultFile = -1; // where untagged changes are saved
    std::mutex flushMutex;

    void touchFile(int index) {
        if (index >= 0 && index < static_cast<int>(files.size())) ++files[static_cast<size_t>(index)].generation;
    }
};

namespace {

_ZKSETTINGS* resolve(_ZKSETTINGS* store) {
    return store ? store : ZKSETTINGS_GlobalSettings();
}

void reportProblem(const char* function, Problem problem, const zk::FormattedText& text) {
    switch (problem) {
    case Problem::None:
        return;
    case Problem::Format:
        ZKDEBUG_Warning(-1, "%s: the key text cannot be formatted", function);
        return;
    case Problem::Key:
        ZKDEBUG_Warning(-1, "%s: invalid key in \"%.200s\"", function, text.data());
        return;
    case Problem::Brackets:
        ZKDEBUG_Warning(-1, "%s: unbalanced \"[\" in \"%.200s\"", function, text.data());
        return;
    case Problem::Encoding:
        ZKDEBUG_Warning(-1, "%s: the value of \"%.200s\" is not UTF-8", function, text.data());
        return;
    case Problem::MissingValue:
        ZKDEBUG_Warning(-1, "%s: \"%.200s\" has no \"=value\"", function, text.data());
        return;
    }
}

void reportUnreadable(const char* function, const char* kind, std::string_view key,
                      const std::string& value) {
    ZKDEBUG_Warning(-1, "%s: the value \"%.200s\" of \"%.*s\" is not %s", function, value.c_str(),
                    static_cast<int>(std::min<size_t>(key.size(), 200)), key.data(), kind);
}

// What a call needs from its key text: a read takes an inline default, a write needs "key=value",
// a name needs only the key.
enum class KeyUse { Read, Write, Name };

// Formats and splits the key text. False, after one warning, when the call cannot go on; a read
// goes on past a bad key (to its inline default or fallback) once the problem is reported.
bool formatKey(const char* function, KeyUse use, zk::FormattedText& text, const char* format, va_list args,
               KeyText& k, bool allowTag = false) {
    if (!text.format(format, args)) {
        reportProblem(function, Problem::Format, text);
        return false;
    }
    k = split(text, use == KeyUse::Read, allowTag);
    switch (use) {
    case KeyUse::Read:
        reportProblem(function, k.problem, text);
        return true;
    case KeyUse::Write:
        if (k.problem == Problem::None && !k.hasValue) k.problem = Problem::MissingValue;
        if (k.problem == Problem::None) return true;
        break;
    case KeyUse::Name:
        if (k.keyValid) return true;
        break;
    }
    reportProblem(function, k.problem, text);
    return false;
}

// The entry for key, made when missing. The caller holds the store's lock for writing.
Entry& entryFor(_ZKSETTINGS* s, std::string_view key) {
    auto it = s->entries.find(key);
    if (it == s->entries.end()) it = s->entries.try_emplace(std::string(key)).first;
    return it->second;
}

// Typed read: stored value, else registered default, else inline default, else fallback.
template <typename T, typename Parse>
T readTyped(const char* function, const char* kind, _ZKSETTINGS* store, const char* format, va_list args,
            Parse parse, T fallback) {
    zk::FormattedText text;
    KeyText k;
    if (!formatKey(function, KeyUse::Read, text, format, args, k)) return fallback;
    T result = fallback;
    bool found = false;
    std::string unreadable;
    if (k.keyValid) {
        _ZKSETTINGS* s = resolve(store);
        std::shared_lock lock(s->mutex);
        auto it = s->entries.find(k.key);
        if (it != s->entries.end()) {
            for (const Value* v : {&it->second.stored, &it->second.def}) {
                if (!v->present) continue;
                if (parse(v->text, result)) {
                    found = true;
                    break;
                }
                if (unreadable.empty()) {
                    try {
                        unreadable = v->text.empty() ? std::string("(empty)") : v->text;
                    } catch (...) {
                    }
                }
            }
        }
    }
    if (!unreadable.empty()) reportUnreadable(function, kind, k.key, unreadable);
    if (found) return result;
    if (k.hasInline && k.inlineLength > 0) {
        std::string_view inl(k.inlineStart, k.inlineLength);
        if (parse(inl, result)) return result;
        try {
            reportUnreadable(function, kind, k.key, std::string(inl));
        } catch (...) {
        }
    }
    return fallback;
}

void notifyChange(_ZKSETTINGS* store, const char* key, const char* value) {
    ZKNOTIFY_SendEvent(store, 0, ZKNOTIFY_SETTINGCHANGED, const_cast<char*>(key), const_cast<char*>(value));
}

} // namespace

extern "C" {

_ZKSETTINGS* ZKSETTINGS_GlobalSettings(void) {
    static auto* global = new _ZKSETTINGS;
    return global;
}

ReturnStatus ZKSETTINGS_SetDefaultEx(_ZKSETTINGS* store, const char* format, ...) {
    zk::FormattedText text;
    KeyText k;
    va_list args;
    va_start(args, format);
    bool ok = formatKey("ZKSETTINGS_SetDefaultEx", KeyUse::Write, text, format, args, k);
    va_end(args);
    if (!ok) return 0;
    _ZKSETTINGS* s = resolve(store);
    try {
        std::unique_lock lock(s->mutex);
        entryFor(s, k.key).def.set(k.value);
        s->stamp.fetch_add(1);
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKSETTINGS_SetDefaultEx: out of memory");
        return 0;
    }
    return 1;
}

int64_t ZKSETTINGS_GetIntEx(_ZKSETTINGS* store, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int64_t v = readTyped<int64_t>(
        "ZKSETTINGS_GetIntEx", "an integer", store, format, args,
        [](std::string_view s, int64_t& out) { return parseInt(s, out); }, 0);
    va_end(args);
    return v;
}

bool ZKSETTINGS_GetBoolEx(_ZKSETTINGS* store, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool v = readTyped<bool>(
        "ZKSETTINGS_GetBoolEx", "a boolean", store, format, args,
        [](std::string_view s, bool& out) { return parseBool(s, out); }, false);
    va_end(args);
    return v;
}

double ZKSETTINGS_GetFloatEx(_ZKSETTINGS* store, const char* format, ...) {
    va_list args;
    va_start(args, format);
    double v = readTyped<double>(
        "ZKSETTINGS_GetFloatEx", "a number", store, format, args,
        [](std::string_view s, double& out) { return parseDouble(s, out); }, 0.0);
    va_end(args);
    return v;
}

const char* ZKSETTINGS_GetStringEx(_ZKSETTINGS* store, const char* format, ...) {
    zk::FormattedText text;
    KeyText k;
    va_list args;
    va_start(args, format);
    bool ok = formatKey("ZKSETTINGS_GetStringEx", KeyUse::Read, text, format, args, k);
    va_end(args);
    if (!ok) return nullptr;
    if (k.keyValid) {
        _ZKSETTINGS* s = resolve(store);
        std::shared_lock lock(s->mutex);
        auto it = s->entries.find(k.key);
        if (it != s->entries.end()) {
            if (it->second.stored.present) return it->second.stored.internedText();
            if (it->second.def.present) return it->second.def.internedText();
        }
    }
    if (!k.hasInline) return nullptr;
    k.inlineStart[k.inlineLength] = '\0';
    return GetBString(k.inlineStart, 1);
}

ReturnStatus ZKSETTINGS_ChangeEx(_ZKSETTINGS* store, const char* format, ...) {
    zk::FormattedText text;
    KeyText k;
    va_list args;
    va_start(args, format);
    bool ok = formatKey("ZKSETTINGS_ChangeEx", KeyUse::Write, text, format, args, k, true);
    va_end(args);
    if (!ok) return 0;
    _ZKSETTINGS* s = resolve(store);
    bool changed = false;
    try {
        std::unique_lock lock(s->mutex);
        int file = s->defaultFile;
        if (k.key.data() != text.data()) { // "#tag.key=value"
            file = -1;
            for (size_t i = 0; i < s->files.size(); ++i)
                if (equalsInsensitive(s->files[i].tag, k.tag)) file = static_cast<int>(i);
            if (file < 0 || k.tag.empty()) {
                lock.unlock();
                ZKDEBUG_Warning(-1, "ZKSETTINGS_ChangeEx: no file is bound under the tag \"%.*s\"",
                                static_cast<int>(std::min<size_t>(k.tag.size(), 100)), k.tag.data());
                return 0;
            }
        }
        Value& v = entryFor(s, k.key).stored;
        // Writing the value a key already holds is no change: no notice, so a handler that
        // saves what it was told about cannot loop.
        if (!v.present || v.text != k.value || v.file != file) {
            if (v.present && v.file != file) s->touchFile(v.file); // leaves its old file
            v.set(k.value);
            v.file = file;
            s->touchFile(file);
            s->stamp.fetch_add(1);
            changed = true;
        }
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKSETTINGS_ChangeEx: out of memory");
        return 0;
    }
    if (changed) notifyChange(s, k.keyText(), k.value.data());
    return 1;
}

bool ZKSETTINGS_ExistsEx(_ZKSETTINGS* store, const char* format, ...) {
    zk::FormattedText text;
    KeyText k;
    va_list args;
    va_start(args, format);
    bool ok = formatKey("ZKSETTINGS_ExistsEx", KeyUse::Name, text, format, args, k);
    va_end(args);
    if (!ok) return false;
    _ZKSETTINGS* s = resolve(store);
    std::shared_lock lock(s->mutex);
    auto it = s->entries.find(k.key);
    return it != s->entries.end() && (it->second.stored.present || it->second.def.present);
}

ReturnStatus ZKSETTINGS_DeleteEx(_ZKSETTINGS* store, const char* format, ...) {
    zk::FormattedText text;
    KeyText k;
    va_list args;
    va_start(args, format);
    bool ok = formatKey("ZKSETTINGS_DeleteEx", KeyUse::Name, text, format, args, k);
    va_end(args);
    if (!ok) return 0;
    _ZKSETTINGS* s = resolve(store);
    bool deleted = false;
    {
        std::unique_lock lock(s->mutex);
        auto it = s->entries.find(k.key);
        if (it != s->entries.end() && it->second.stored.present) {
            deleted = true;
            s->stamp.fetch_add(1);
            s->touchFile(it->second.stored.file);
            if (it->second.def.present)
                it->second.stored.clear();
            else
                s->entries.erase(it);
        }
    }
    if (deleted) notifyChange(s, k.keyText(), nullptr);
    return 1;
}

void ZKSETTINGS_TouchSettingsEx(_ZKSETTINGS* store) {
    resolve(store)->stamp.fetch_add(1);
}

uint64_t ZKSETTINGS_GetTimeStampEx(_ZKSETTINGS* store) {
    return resolve(store)->stamp.load();
}

} // extern "C"

namespace {

constexpr size_t kMaxSettingsBytes = size_t{16} << 20;
constexpr size_t kMaxLineBytes = size_t{256} << 10;
constexpr const char* kFileHeader = "# zavoaudio settings\n";

// Reads "key=value" lines; calls put(key, value) for each good one. False (after one log line) for
// a file that cannot be taken at all.
template <typename Put>
bool readSettingsFile(const char* function, const std::string& path, bool& missing, Put put) {
    missing = false;
    std::string text;
    switch (zk::atomicfile::readWhole(path, text, kMaxSettingsBytes)) {
    case zk::atomicfile::Read::Ok:
        break;
    case zk::atomicfile::Read::Missing:
        missing = true;
        return true;
    case zk::atomicfile::Read::Symlink:
        ZKDEBUG_Warning(-1, "%s: '%s' is a symbolic link", function, path.c_str());
        return false;
    case zk::atomicfile::Read::TooLarge:
        ZKDEBUG_Warning(-1, "%s: '%s' is larger than 16 MiB", function, path.c_str());
        return false;
    case zk::atomicfile::Read::Failed:
        ZKDEBUG_Warning(-1, "%s: '%s' cannot be read", function, path.c_str());
        return false;
    }
    if (text.find('\0') != std::string::npos) {
        ZKDEBUG_Warning(-1, "%s: '%s' is not a settings file", function, path.c_str());
        return false;
    }
    std::string_view rest(text);
    int skipped = 0;
    while (!rest.empty()) {
        const size_t eol = rest.find('\n');
        std::string_view line = rest.substr(0, eol);
        rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const size_t eq = line.find('=');
        if (line.size() > kMaxLineBytes || eq == std::string_view::npos || !isValidKey(line.substr(0, eq))) {
            ++skipped;
            continue;
        }
        std::string value = zk::atomicfile::unescapeValue(line.substr(eq + 1));
        if (!isValidUtf8(value)) {
            ++skipped;
            continue;
        }
        put(line.substr(0, eq), value);
    }
    if (skipped) ZKDEBUG_Warning(-1, "%s: %d unreadable lines skipped in '%s'", function, skipped, path.c_str());
    return true;
}

std::string absolutePath(const char* name) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(name, ec);
    if (ec) return {};
    return p.lexically_normal().string();
}

bool validTag(std::string_view tag) {
    if (tag.empty() || tag.size() > 64) return false;
    for (char c : tag)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

// Reports a problem of a secret's text naming the key only: the value never reaches a log line.
bool formatSecretKey(const char* function, KeyUse use, zk::FormattedText& text, const char* format, va_list args,
                     KeyText& k) {
    if (!text.format(format, args)) {
        ZKDEBUG_Warning(-1, "%s: the key text cannot be formatted", function);
        return false;
    }
    k = split(text, use == KeyUse::Read, false);
    if (k.keyValid && (use != KeyUse::Write || (k.hasValue && k.problem == Problem::None))) return true;
    ZKDEBUG_Warning(-1, "%s: invalid secret \"%.*s\"", function, static_cast<int>(std::min<size_t>(k.key.size(), 200)),
                    k.key.data());
    return false;
}

} // namespace

extern "C" {

_ZKSETTINGS* ZKSETTINGS_Create(void) {
    try {
        return new _ZKSETTINGS;
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKSETTINGS_Create: out of memory");
        return nullptr;
    }
}

void ZKSETTINGS_Destroy(_ZKSETTINGS* store) {
    if (store && store != ZKSETTINGS_GlobalSettings()) delete store;
}

ReturnStatus ZKSETTINGS_LoadFromFileEx(_ZKSETTINGS* store, const char* fileName, bool settingsFile,
                                       const char* options) {
    if (!fileName || !*fileName) {
        ZKDEBUG_Warning(-1, "ZKSETTINGS_LoadFromFileEx: no file name");
        return 0;
    }
    // Options: "default=0|1" (untagged changes are saved here) and "tag=NAME"; nothing else.
    int isDefault = -1;
    std::string tag;
    for (std::string_view rest = options ? options : ""; !rest.empty();) {
        const size_t comma = rest.find(',');
        const std::string_view item = trim(rest.substr(0, comma));
        rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        const std::string_view name = trim(item.substr(0, eq));
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : trim(item.substr(eq + 1));
        if (name == "default" && (value == "0" || value == "1")) {
            isDefault = value == "1";
        } else if (name == "tag" && validTag(value)) {
            tag.assign(value);
        } else {
            ZKDEBUG_Warning(-1, "ZKSETTINGS_LoadFromFileEx: refused option \"%.*s\"",
                            static_cast<int>(std::min<size_t>(item.size(), 100)), item.data());
            return 0;
        }
    }
    const std::string path = absolutePath(fileName);
    if (path.empty()) {
        ZKDEBUG_Warning(-1, "ZKSETTINGS_LoadFromFileEx: '%s' has no absolute name", fileName);
        return 0;
    }
    _ZKSETTINGS* s = resolve(store);
    try {
        std::vector<std::pair<std::string, std::string>> values;
        bool missing = false;
        if (!readSettingsFile("ZKSETTINGS_LoadFromFileEx", path, missing, [&](std::string_view k, std::string& v) {
                values.emplace_back(std::string(k), std::move(v));
            }))
            return 0;
        std::unique_lock lock(s->mutex);
        for (const BoundFile& f : s->files) {
            if (f.path == path || (!tag.empty() && equalsInsensitive(f.tag, tag))) {
                lock.unlock();
                ZKDEBUG_Warning(-1, "ZKSETTINGS_LoadFromFileEx: '%s' or its tag is already bound", path.c_str());
                return 0;
            }
        }
        if (isDefault < 0) isDefault = s->defaultFile < 0;
        const int index = static_cast<int>(s->files.size());
        s->files.push_back(BoundFile{path, tag, settingsFile, 0, 0});
        if (isDefault) s->defaultFile = index;
        for (auto& [key, value] : values) {
            Value& v = entryFor(s, key).stored;
            // The user's own settings win over a configuration file loaded after them.
            if (v.present && v.file >= 0 && v.file == s->defaultFile && !isDefault) continue;
            v.set(value);
            v.file = index;
        }
        s->stamp.fetch_add(1);
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKSETTINGS_LoadFromFileEx: out of memory");
        return 0;
    }
    return 1;
}

ReturnStatus ZKSETTINGS_LoadDefaults(const char* fileName, bool settingsFile) {
    (void)settingsFile;
    if (!fileName || !*fileName) return 0;
    _ZKSETTINGS* s = ZKSETTINGS_GlobalSettings();
    try {
        std::vector<std::pair<std::string, std::string>> values;
        bool missing = false;
        if (!readSettingsFile("ZKSETTINGS_LoadDefaults", fileName, missing, [&](std::string_view k, std::string& v) {
                values.emplace_back(std::string(k), std::move(v));
            }))
            return 0;
        if (missing) {
            ZKDEBUG_Warning(-1, "ZKSETTINGS_LoadDefaults: '%s' does not exist", fileName);
            return 0;
        }
        std::unique_lock lock(s->mutex);
        for (auto& [key, value] : values)
            entryFor(s, key).def.set(value);
        s->stamp.fetch_add(1);
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKSETTINGS_LoadDefaults: out of memory");
        return 0;
    }
    return 1;
}

ReturnStatus ZKSETTINGS_ChangeSecretEx(_ZKSETTINGS* store, const char* format, ...) {
    zk::FormattedText text;
    KeyText k;
    va_list args;
    va_start(args, format);
    bool ok = formatSecretKey("ZKSETTINGS_ChangeSecretEx", KeyUse::Write, text, format, args, k);
    va_end(args);
    (void)store; // secrets are kept for the whole process
    if (!ok) return 0;
    ok = zk::secret::put(k.key, k.value, false);
    // Wipe the value out of the formatted text; the key stays for the notice.
    volatile char* p = const_cast<char*>(k.value.data());
    for (size_t i = 0; i < k.value.size(); ++i)
        p[i] = 0;
    if (!ok) return 0;
    // The notice names the key only.
    notifyChange(resolve(store), k.keyText(), nullptr);
    return 1;
}

const char* ZKSETTINGS_GetSecretStringEx(_ZKSETTINGS* store, const char* format, ...) {
    (void)store;
    zk::FormattedText text;
    KeyText k;
    va_list args;
    va_start(args, format);
    bool ok = formatSecretKey("ZKSETTINGS_GetSecretStringEx", KeyUse::Read, text, format, args, k);
    va_end(args);
    if (!ok) return nullptr;
    // One buffer per thread: the text stays valid until this thread's next call.
    thread_local std::string answer;
    zk::secret::wipe(answer);
    try {
        if (zk::secret::get(k.key, answer)) return answer.c_str();
        if (!k.hasInline) return nullptr;
        answer.assign(k.inlineStart, k.inlineLength);
        return answer.c_str();
    } catch (...) {
        return nullptr;
    }
}

_ZKLIST* ZKSETTINGS_ListSettingsEx(_ZKSETTINGS* store, const char* format, ...) {
    zk::FormattedText text;
    const char* pattern = nullptr;
    if (format) {
        va_list args;
        va_start(args, format);
        bool ok = text.format(format, args);
        va_end(args);
        if (!ok) {
            ZKDEBUG_Warning(-1, "ZKSETTINGS_ListSettingsEx: the pattern cannot be formatted");
            return nullptr;
        }
        pattern = text.data();
    }
    _ZKSETTINGS* s = resolve(store);
    std::vector<std::string> keys;
    try {
        std::shared_lock lock(s->mutex);
        for (const auto& [key, entry] : s->entries)
            if ((entry.stored.present || entry.def.present) &&
                (!pattern || fnmatch(pattern, key.c_str(), FNM_CASEFOLD) == 0))
                keys.push_back(key);
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKSETTINGS_ListSettingsEx: out of memory");
        return nullptr;
    }
    std::sort(keys.begin(), keys.end());
    _ZKLIST* list = ZKLIST_Create();
    if (!list) return nullptr;
    for (const std::string& key : keys)
        ZKLIST_Append(list, const_cast<char*>(GetBString(key.c_str(), 1)));
    return list;
}

ReturnStatus ZKSETTINGS_ResetValueEx(_ZKSETTINGS* store, const char* format, ...) {
    zk::FormattedText text;
    KeyText k;
    va_list args;
    va_start(args, format);
    bool ok = formatKey("ZKSETTINGS_ResetValueEx", KeyUse::Name, text, format, args, k);
    va_end(args);
    if (!ok) return 0;
    return ZKSETTINGS_DeleteEx(store, "%s", k.keyText());
}

bool ZKSETTINGS_IsDefault(_ZKSETTINGS* store, const char* format, ...) {
    zk::FormattedText text;
    KeyText k;
    va_list args;
    va_start(args, format);
    bool ok = formatKey("ZKSETTINGS_IsDefault", KeyUse::Name, text, format, args, k);
    va_end(args);
    if (!ok) return false;
    _ZKSETTINGS* s = resolve(store);
    std::shared_lock lock(s->mutex);
    auto it = s->entries.find(k.key);
    if (it == s->entries.end() || !it->second.stored.present) return true;
    return it->second.def.present && it->second.def.text == it->second.stored.text;
}

int64_t ZKSETTINGS_GetDefaultIntEx(_ZKSETTINGS* store, const char* format, ...) {
    zk::FormattedText text;
    KeyText k;
    va_list args;
    va_start(args, format);
    bool ok = formatKey("ZKSETTINGS_GetDefaultIntEx", KeyUse::Read, text, format, args, k);
    va_end(args);
    int64_t out = 0;
    if (!ok) return 0;
    if (k.keyValid) {
        _ZKSETTINGS* s = resolve(store);
        std::shared_lock lock(s->mutex);
        auto it = s->entries.find(k.key);
        if (it != s->entries.end() && it->second.def.present && parseInt(it->second.def.text, out)) return out;
    }
    if (k.hasInline && parseInt(std::string_view(k.inlineStart, k.inlineLength), out)) return out;
    return 0;
}

double ZKSETTINGS_GetDefaultFloatEx(_ZKSETTINGS* store, const char* format, ...) {
    zk::FormattedText text;
    KeyText k;
    va_list args;
    va_start(args, format);
    bool ok = formatKey("ZKSETTINGS_GetDefaultFloatEx", KeyUse::Read, text, format, args, k);
    va_end(args);
    double out = 0;
    if (!ok) return 0;
    if (k.keyValid) {
        _ZKSETTINGS* s = resolve(store);
        std::shared_lock lock(s->mutex);
        auto it = s->entries.find(k.key);
        if (it != s->entries.end() && it->second.def.present && parseDouble(it->second.def.text, out)) return out;
    }
    if (k.hasInline && parseDouble(std::string_view(k.inlineStart, k.inlineLength), out)) return out;
    return 0;
}

bool ZKSETTINGS_HasChanges(_ZKSETTINGS* store) {
    _ZKSETTINGS* s = resolve(store);
    std::shared_lock lock(s->mutex);
    for (const BoundFile& f : s->files)
        if (f.generation != f.saved) return true;
    return false;
}

ReturnStatus ZKSETTINGS_FlushEx(_ZKSETTINGS* store, bool force) {
    _ZKSETTINGS* s = resolve(store);
    std::lock_guard flushing(s->flushMutex);
    struct Job {
        size_t index;
        std::string path, text;
        bool settingsFile;
        uint64_t generation;
    };
    std::vector<Job> jobs;
    try {
        std::shared_lock lock(s->mutex);
        for (size_t i = 0; i < s->files.size(); ++i) {
            const BoundFile& f = s->files[i];
            const bool dirty = f.generation != f.saved;
            if (!dirty && !(force && static_cast<int>(i) == s->defaultFile)) continue;
            jobs.push_back(Job{i, f.path, {}, f.settingsFile, f.generation});
        }
        if (jobs.empty()) return 1;
        std::vector<const std::pair<const std::string, Entry>*> sorted;
        for (const auto& e : s->entries)
            if (e.second.stored.present && e.second.stored.file >= 0) sorted.push_back(&e);
        std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
        for (Job& job : jobs) {
            job.text = kFileHeader;
            for (const auto* e : sorted) {
                if (e->second.stored.file != static_cast<int>(job.index)) continue;
                job.text += e->first;
                job.text += '=';
                job.text += zk::atomicfile::escapeValue(e->second.stored.text);
                job.text += '\n';
            }
        }
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKSETTINGS_FlushEx: out of memory");
        return 0;
    }
    bool all = true;
    for (const Job& job : jobs) {
        std::string error;
        if (!zk::atomicfile::replace(job.path, job.text, job.settingsFile ? 0600 : 0644, error)) {
            ZKDEBUG_Warning(-1, "ZKSETTINGS_FlushEx: '%s' cannot be written: %s", job.path.c_str(), error.c_str());
            all = false;
            continue;
        }
        std::unique_lock lock(s->mutex);
        s->files[job.index].saved = job.generation;
    }
    return all ? 1 : 0;
}

} // extern "C"
