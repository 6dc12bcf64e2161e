// INI files read through ZKIO.
#include "zavokit/zk_inifile.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "zavokit/zk_core.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_text.h"
#include "zk_readall.h"

namespace {

constexpr int64_t kMaxIniBytes = 16 << 20;

struct Entry {
    std::string key, value;
};
struct Section {
    std::string name;
    std::vector<Entry> entries;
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

} // namespace

struct _ZKINIFILE {
    std::vector<Section> sections;

    const Section* section(const char* name) const {
        if (!name) return nullptr;
        for (const Section& s : sections)
            if (equalNoCase(s.name, name)) return &s;
        return nullptr;
    }
    const std::string* value(const char* sectionName, const char* key) const {
        const Section* s = section(sectionName);
        if (!s || !key) return nullptr;
        for (const Entry& e : s->entries)
            if (equalNoCase(e.key, key)) return &e.value;
        return nullptr;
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
                current = nullptr;
                for (Section& s : sections)
                    if (equalNoCase(s.name, name)) current = &s;
                if (!current) current = &sections.emplace_back(Section{std::string(name), {}});
                continue;
            }
            const size_t eq = line.find('=');
            if (eq == std::string_view::npos || eq == 0) {
                badLine = number;
                return false;
            }
            if (!current) current = &sections.emplace_back(Section{std::string(), {}});
            const std::string_view key = trim(line.substr(0, eq));
            std::string_view value = trim(line.substr(eq + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            bool seen = false;
            for (const Entry& e : current->entries)
                seen = seen || equalNoCase(e.key, key);
            if (!seen) current->entries.push_back(Entry{std::string(key), std::string(value)});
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

} // extern "C"
