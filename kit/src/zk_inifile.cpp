// INI files read through ZKIO.
#include "zavokit/zk_inifile.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zavokit/zk_core.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_text.h"
#include "zavokit/zk_list.h"
#include "zk_atomicfile.h"
#include "zk_readall.h"

namespace {

constexpr int64_t kMaxIniBytes = 16 << 20;

// ASCII lower case: names compare without regard to ASCII case.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

struct Entry {
    std::string key, value;
    bool quoted = false;
};
struct Section {
    std::string name;
    std::vector<Entry> entries;
    std::unordered_map<std::string, size_t> index; // lower-cased key -> entry

    Entry* find(std::string_view key) {
        auto it = index.find(lower(key));
        return it == index.end() ? nullptr : &entries[it->second];
    }
    Entry& add(std::string_view key, std::string_view value, bool quoted) {
        index.emplace(lower(key), entries.size());
        return entries.emplace_back(Entry{std::string(key), std::string(value), quoted});
    }
};

std::string_view trim(std::string_view s) {
    const char* blanks = " \t\r\n\v\f";
    const size_t a = s.find_first_not_of(blanks);
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(blanks) - a + 1);
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool singleLine(std::string_view s) {
    for (char c : s)
        if (c == '\n' || c == '\r' || c == '\0') return false;
    return true;
}

bool validName(const char* name, bool section) {
    if (!name) return false;
    const std::string_view n(name);
    if (n.empty() || trim(n).size() != n.size() || !singleLine(n)) return false;
    if (section) return n.find(']') == std::string_view::npos;
    return n.find('=') == std::string_view::npos && n[0] != '[' && n[0] != ';' && n[0] != '#';
}

bool isInteger(std::string_view t, int64_t& out) {
    t = trim(t);
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty()) return false;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    return ec == std::errc() && end == t.data() + t.size();
}

} // namespace

struct _ZKINIFILE {
    std::vector<Section> sections;
    std::unordered_map<std::string, size_t> sectionIndex; // lower-cased name -> section

    Section* findSection(std::string_view name) {
        auto it = sectionIndex.find(lower(name));
        return it == sectionIndex.end() ? nullptr : &sections[it->second];
    }
    Section& addSection(std::string_view name) {
        sectionIndex.emplace(lower(name), sections.size());
        return sections.emplace_back(Section{std::string(name), {}, {}});
    }
    const Section* section(const char* name) {
        return name ? findSection(name) : nullptr;
    }
    const std::string* value(const char* sectionName, const char* key) {
        Section* s = sectionName ? findSection(sectionName) : nullptr;
        Entry* e = s && key ? s->find(key) : nullptr;
        return e ? &e->value : nullptr;
    }
    Entry* entry(const char* sectionName, const char* key, bool create) {
        if (!sectionName || !key) return nullptr;
        Section* s = findSection(sectionName);
        if (!s) {
            if (!create) return nullptr;
            s = &addSection(sectionName);
        }
        if (Entry* e = s->find(key)) return e;
        return create ? &s->add(key, {}, false) : nullptr;
    }

    bool write(const char* function, const char* sectionName, const char* key, std::string value) {
        if (!validName(sectionName, true) || !validName(key, false) || !singleLine(value)) {
            ZKDEBUG_Warning(-1, "%s: invalid section, key or value", function);
            return false;
        }
        try {
            Entry* e = entry(sectionName, key, true);
            // Quotes keep blanks at the ends and a quoted look of the value itself.
            e->quoted = !value.empty() && (trim(value).size() != value.size() ||
                                           (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
            e->value = std::move(value);
        } catch (...) {
            ZKDEBUG_Error(-1, "%s: out of memory", function);
            return false;
        }
        return true;
    }

    std::string serialise() const {
        std::string out;
        // Keys before any section header come first, without one.
        for (const Section& s : sections) {
            if (!s.name.empty()) continue;
            for (const Entry& e : s.entries)
                out += e.key + "=" + (e.quoted ? "\"" + e.value + "\"" : e.value) + "\n";
        }
        for (const Section& s : sections) {
            if (s.name.empty()) continue;
            if (!out.empty()) out += "\n";
            out += "[" + s.name + "]\n";
            for (const Entry& e : s.entries)
                out += e.key + "=" + (e.quoted ? "\"" + e.value + "\"" : e.value) + "\n";
        }
        return out;
    }

    // Fails at the first broken line, telling its number.
    bool parse(std::string_view text, int& badLine) {
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        if (text.find('\0') != std::string_view::npos) {
            badLine = 0;
            return false;
        }
        Section* current = nullptr;
        int number = 0;
        while (!text.empty()) {
            ++number;
            const size_t eol = text.find('\n');
            std::string_view line = trim(text.substr(0, eol));
            text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
            if (line.empty() || line[0] == ';' || line[0] == '#') continue;
            if (line[0] == '[') {
                if (line.back() != ']') {
                    badLine = number;
                    return false;
                }
                const std::string_view name = trim(line.substr(1, line.size() - 2));
                current = findSection(name);
                if (!current) current = &addSection(name);
                continue;
            }
            const size_t eq = line.find('=');
            if (eq == std::string_view::npos || eq == 0) {
                badLine = number;
                return false;
            }
            if (!current) {
                current = findSection("");
                if (!current) current = &addSection("");
            }
            const std::string_view key = trim(line.substr(0, eq));
            std::string_view value = trim(line.substr(eq + 1));
            const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
            if (quoted) value = value.substr(1, value.size() - 2);
            if (!current->find(key)) current->add(key, value, quoted);
        }
        return true;
    }
};

extern "C" {

ZK_API _ZKINIFILE* ZKINIFILE_OpenFromHandle(_HFile* stream) {
    if (!stream) return nullptr;
    try {
        const int64_t start = ZKIO_FilePosition(stream);
        const bool rewind = ZKIO_IsSeekable(stream) && start >= 0;
        if (rewind && !ZKIO_Seek(stream, 0, 0)) return nullptr;
        std::string text;
        const zk::ReadAll r = zk::readAll(stream, text, kMaxIniBytes);
        if (rewind) ZKIO_Seek(stream, start, 0);
        const char* name = ZKIO_GetFileName(stream);
        if (r != zk::ReadAll::Ok) {
            ZKDEBUG_Error(-1, "ZKINIFILE_OpenFromHandle: %s ('%s')",
                          r == zk::ReadAll::TooLarge ? "file too large" : "read error",
                          name ? name : "stream");
            return nullptr;
        }
        auto* ini = new _ZKINIFILE;
        int badLine = 0;
        if (!ini->parse(text, badLine)) {
            delete ini;
            ZKDEBUG_Error(-1, "ZKINIFILE_OpenFromHandle: broken line %d ('%s')", badLine,
                          name ? name : "stream");
            return nullptr;
        }
        return ini;
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKINIFILE_OpenFromHandle: out of memory");
        return nullptr;
    }
}

ZK_API _ZKINIFILE* ZKINIFILE_Open(const char* name) {
    _HFile* stream = ZKIO_Open(name, "r");
    if (!stream) return nullptr;
    _ZKINIFILE* ini = ZKINIFILE_OpenFromHandle(stream);
    ZKIO_CloseFile(stream);
    return ini;
}

ZK_API void ZKINIFILE_Close(_ZKINIFILE* ini) {
    delete ini;
}

ZK_API bool ZKINIFILE_ExistSection(_ZKINIFILE* ini, const char* section) {
    return ini && ini->section(section);
}

ZK_API bool ZKINIFILE_ExistSectionKey(_ZKINIFILE* ini, const char* section, const char* key) {
    return ini && ini->value(section, key);
}

ZK_API int ZKINIFILE_ReadIntegerValue(_ZKINIFILE* ini, const char* section, const char* key, int def) {
    const std::string* v = ini ? ini->value(section, key) : nullptr;
    if (!v) return def;
    // Only a whole number counts; "12abc" or "" give the default.
    std::string_view t = trim(*v);
    size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    if (t.size() > i + 2 && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        for (size_t k = i + 2; k < t.size(); ++k)
            if (!std::isxdigit(static_cast<unsigned char>(t[k]))) return def;
    } else {
        if (i >= t.size()) return def;
        for (size_t k = i; k < t.size(); ++k)
            if (!std::isdigit(static_cast<unsigned char>(t[k]))) return def;
    }
    return ZKSTRING_toInteger(v->c_str());
}

ZK_API double ZKINIFILE_ReadFloatValue(_ZKINIFILE* ini, const char* section, const char* key, double def) {
    const std::string* v = ini ? ini->value(section, key) : nullptr;
    if (!v) return def;
    std::string_view t = trim(*v);
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    return t.empty() || ec != std::errc() || end != t.data() + t.size() ? def : value;
}

ZK_API const char* ZKINIFILE_ReadCStringValue(_ZKINIFILE* ini, const char* section, const char* key,
                                              const char* def) {
    const std::string* v = ini ? ini->value(section, key) : nullptr;
    return v ? v->c_str() : def;
}

ZK_API const char* ZKINIFILE_ReadBStringValue(_ZKINIFILE* ini, const char* section, const char* key,
                                              const char* def) {
    return GetBString(ZKINIFILE_ReadCStringValue(ini, section, key, def), 1);
}

ZK_API int ZKINIFILE_SectionCount(_ZKINIFILE* ini) {
    return ini ? static_cast<int>(ini->sections.size()) : 0;
}

ZK_API const char* ZKINIFILE_SectionName(_ZKINIFILE* ini, int index) {
    if (!ini || index < 0 || index >= static_cast<int>(ini->sections.size())) return nullptr;
    return ini->sections[static_cast<size_t>(index)].name.c_str();
}

ZK_API int ZKINIFILE_KeyCount(_ZKINIFILE* ini, const char* section) {
    const Section* s = ini ? ini->section(section) : nullptr;
    return s ? static_cast<int>(s->entries.size()) : 0;
}

ZK_API const char* ZKINIFILE_KeyName(_ZKINIFILE* ini, const char* section, int index) {
    const Section* s = ini ? ini->section(section) : nullptr;
    if (!s || index < 0 || index >= static_cast<int>(s->entries.size())) return nullptr;
    return s->entries[static_cast<size_t>(index)].key.c_str();
}

ZK_API int ZKINIFILE_ReadIntegerValueFromHandle(_HFile* stream, const char* section, const char* key,
                                                int def) {
    _ZKINIFILE* ini = ZKINIFILE_OpenFromHandle(stream);
    if (!ini) return def;
    const int v = ZKINIFILE_ReadIntegerValue(ini, section, key, def);
    ZKINIFILE_Close(ini);
    return v;
}

ZK_API _ZKINIFILE* ZKINIFILE_Create(const char* name) {
    (void)name;
    try {
        return new _ZKINIFILE;
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKINIFILE_Create: out of memory");
        return nullptr;
    }
}

ZK_API ReturnStatus ZKINIFILE_WriteCStringValue(_ZKINIFILE* ini, const char* section, const char* key,
                                                const char* value) {
    if (!ini || !value) return 0;
    return ini->write("ZKINIFILE_WriteCStringValue", section, key, value) ? 1 : 0;
}

ZK_API ReturnStatus ZKINIFILE_WriteIntegerValue(_ZKINIFILE* ini, const char* section, const char* key,
                                                int64_t value) {
    if (!ini) return 0;
    return ini->write("ZKINIFILE_WriteIntegerValue", section, key, std::to_string(value)) ? 1 : 0;
}

ZK_API ReturnStatus ZKINIFILE_WriteBooleanValue(_ZKINIFILE* ini, const char* section, const char* key,
                                                bool value) {
    if (!ini) return 0;
    return ini->write("ZKINIFILE_WriteBooleanValue", section, key, value ? "true" : "false") ? 1 : 0;
}

ZK_API ReturnStatus ZKINIFILE_WriteFloatValue(_ZKINIFILE* ini, const char* section, const char* key,
                                              double value) {
    if (!ini || !std::isfinite(value)) return 0;
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return 0;
    std::string text(buffer, end);
    // Keep a decimal look so the value reads back as a number, not an integer.
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return ini->write("ZKINIFILE_WriteFloatValue", section, key, text) ? 1 : 0;
}

ZK_API ReturnStatus ZKINIFILE_SaveEx(_ZKINIFILE* ini, const char* fileName, int flags) {
    (void)flags;
    if (!ini || !fileName || !*fileName) return 0;
    try {
        std::string error;
        if (!zk::atomicfile::replace(fileName, ini->serialise(), 0644, error)) {
            ZKDEBUG_Warning(-1, "ZKINIFILE_SaveEx: '%s' cannot be written: %s", fileName, error.c_str());
            return 0;
        }
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKINIFILE_SaveEx: out of memory");
        return 0;
    }
    return 1;
}

ZK_API int ZKINIFILE_KeyType(_ZKINIFILE* ini, const char* section, const char* key) {
    Entry* e = ini ? ini->entry(section, key, false) : nullptr;
    if (!e) return -1;
    if (e->quoted) return 10;
    const std::string_view t = trim(e->value);
    if (t.empty()) return 0;
    for (const char* w : {"true", "false", "yes", "no", "on", "off"})
        if (equalNoCase(t, w)) return 1;
    int64_t i = 0;
    if (isInteger(t, i)) return (i >= INT32_MIN && i <= INT32_MAX) ? 3 : 12;
    double d = 0;
    std::string_view f = t;
    if (f[0] == '+') f.remove_prefix(1);
    const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), d);
    if (!f.empty() && ec == std::errc() && end == f.data() + f.size()) return 4;
    return 2;
}

ZK_API int64_t ZKINIFILE_ReadInteger64Value(_ZKINIFILE* ini, const char* section, const char* key, int64_t def) {
    const std::string* v = ini ? ini->value(section, key) : nullptr;
    int64_t out = 0;
    return v && isInteger(*v, out) ? out : def;
}

namespace {
char** toStringList(const std::vector<const char*>& names, _ZKMEMDESCR* memory) {
    return ZKSTRING_CreateStringList(memory, names.data(), static_cast<int>(names.size()));
}
} // namespace

ZK_API char** ZKINIFILE_ReadSectionKeysEx(_ZKINIFILE* ini, const char* section, _ZKMEMDESCR* memory) {
    const Section* s = ini ? ini->section(section) : nullptr;
    if (!s || !memory) return nullptr;
    try {
        std::vector<const char*> names;
        for (const Entry& e : s->entries)
            names.push_back(e.key.c_str());
        return toStringList(names, memory);
    } catch (...) {
        return nullptr;
    }
}

ZK_API char** ZKINIFILE_ReadSectionsEx(_ZKINIFILE* ini, _ZKMEMDESCR* memory) {
    if (!ini || !memory) return nullptr;
    try {
        std::vector<const char*> names;
        for (const Section& s : ini->sections)
            names.push_back(s.name.c_str());
        return toStringList(names, memory);
    } catch (...) {
        return nullptr;
    }
}

} // extern "C"
