// Dictionaries read from JSON (nlohmann-json). Handles are the JSON nodes themselves; the root
// node lives inside a record that owns the tree.
#include "zavokit/zk_dict.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>
#include <plist/plist.h>

#include <cstdio>
#include <ctime>

#include "zavokit/zk_debug.h"
#include "zk_readall.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr int64_t kMaxJsonBytes = 64 << 20;
constexpr int kMaxDepth = 512;

struct Root {
    Json value;
};

// Roots made by the readers: only they may be destroyed.
struct Roots {
    std::mutex mutex;
    std::unordered_set<const void*> live;
};
Roots& roots() {
    static auto* r = new Roots;
    return *r;
}

Json* node(_ZKDICT* d) {
    return reinterpret_cast<Json*>(d);
}
Json* node(_ZKARRAY* a) {
    return reinterpret_cast<Json*>(a);
}

// Nesting depth outside strings; the parser itself has no limit.
bool tooDeep(const std::string& text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

_ZKDICT* parseText(const std::string& text, const char* function, const char* source) {
    if (tooDeep(text)) {
        ZKDEBUG_Error(-1, "%s: nested too deeply ('%s')", function, source);
        return nullptr;
    }
    try {
        auto root = std::make_unique<Root>();
        root->value = Json::parse(text, nullptr, true, false);
        if (!root->value.is_object()) {
            ZKDEBUG_Error(-1, "%s: the top level is not an object ('%s')", function, source);
            return nullptr;
        }
        Json* top = &root->value;
        {
            std::lock_guard lock(roots().mutex);
            roots().live.insert(top);
        }
        root.release();
        return reinterpret_cast<_ZKDICT*>(top);
    } catch (const Json::parse_error& e) {
        ZKDEBUG_Error(-1, "%s: syntax error at byte %zu ('%s')", function, e.byte, source);
    } catch (...) {
        ZKDEBUG_Error(-1, "%s: cannot read '%s'", function, source);
    }
    return nullptr;
}

// Property-list nodes as JSON: dates become "YYYY-MM-DDTHH:MM:SSZ" texts, data blocks null.
bool plistToJson(plist_t p, Json& out, int depth) {
    if (depth > kMaxDepth) return false;
    switch (plist_get_node_type(p)) {
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(p, &v);
        out = v != 0;
        return true;
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(p, &v);
        out = v;
        return true;
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(p, &v);
        out = v;
        return true;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char* v = nullptr;
        plist_get_string_val(p, &v);
        out = v ? std::string(v) : std::string();
        std::free(v);
        return true;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(p, &sec, &usec);
        // Seconds since 2001-01-01.
        const time_t t = time_t(sec) + 978307200;
        struct tm tm {};
        gmtime_r(&t, &tm);
        char text[80];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        out = std::string(text);
        return true;
    }
    case PLIST_ARRAY: {
        out = Json::array();
        const uint32_t n = plist_array_get_size(p);
        for (uint32_t i = 0; i < n; ++i) {
            Json v;
            if (!plistToJson(plist_array_get_item(p, i), v, depth + 1)) return false;
            out.push_back(std::move(v));
        }
        return true;
    }
    case PLIST_DICT: {
        out = Json::object();
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(p, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(p, it, &key, &value);
            if (!key) break;
            Json v;
            const bool ok = plistToJson(value, v, depth + 1);
            if (ok) out[std::string(key)] = std::move(v);
            std::free(key);
            if (!ok) {
                std::free(it);
                return false;
            }
        }
        std::free(it);
        return true;
    }
    default:
        out = nullptr;
        return true;
    }
}

const Json* member(_ZKDICT* d, const char* key) {
    if (!d || !key) return nullptr;
    const Json* j = node(d);
    if (!j->is_object()) return nullptr;
    auto it = j->find(key);
    return it == j->end() ? nullptr : &*it;
}

const Json* item(_ZKARRAY* a, int index) {
    if (!a || index < 0) return nullptr;
    const Json* j = node(a);
    if (!j->is_array() || static_cast<size_t>(index) >= j->size()) return nullptr;
    return &(*j)[static_cast<size_t>(index)];
}

int kindOf(const Json* j) {
    if (!j) return ZKDICT_KIND_NONE;
    switch (j->type()) {
    case Json::value_t::null:
        return ZKDICT_KIND_NULL;
    case Json::value_t::boolean:
        return ZKDICT_KIND_BOOLEAN;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return ZKDICT_KIND_INTEGER;
    case Json::value_t::number_float:
        return ZKDICT_KIND_REAL;
    case Json::value_t::string:
        return ZKDICT_KIND_STRING;
    case Json::value_t::array:
        return ZKDICT_KIND_ARRAY;
    case Json::value_t::object:
        return ZKDICT_KIND_DICTIONARY;
    default:
        return ZKDICT_KIND_NONE;
    }
}

bool integerOf(const Json* j, int64_t& out) {
    if (!j) return false;
    if (j->is_number_integer() && !j->is_number_unsigned()) {
        out = j->get<int64_t>();
        return true;
    }
    if (j->is_number_unsigned()) {
        const uint64_t u = j->get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
        out = static_cast<int64_t>(u);
        return true;
    }
    if (j->is_number_float()) {
        const double d = std::trunc(j->get<double>());
        if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)) return false;
        out = static_cast<int64_t>(d);
        return true;
    }
    return false;
}

} // namespace

extern "C" {

ZK_API _ZKDICT* ZKDICT_ReadFromHFile(_HFile* stream) {
    if (!stream) return nullptr;
    const char* name = ZKIO_GetFileName(stream);
    try {
        std::string text;
        const zk::ReadAll r = zk::readAll(stream, text, kMaxJsonBytes);
        if (r != zk::ReadAll::Ok) {
            ZKDEBUG_Error(-1, "ZKDICT_ReadFromHFile: %s ('%s')",
                          r == zk::ReadAll::TooLarge ? "too large" : "read error", name ? name : "stream");
            return nullptr;
        }
        return parseText(text, "ZKDICT_ReadFromHFile", name ? name : "stream");
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKDICT_ReadFromHFile: out of memory");
        return nullptr;
    }
}

ZK_API _ZKDICT* ZKDICT_ReadFromJSON(const char* name) {
    _HFile* stream = ZKIO_Open(name, "r");
    if (!stream) return nullptr;
    _ZKDICT* d = ZKDICT_ReadFromHFile(stream);
    ZKIO_CloseFile(stream);
    return d;
}

ZK_API _ZKDICT* ZKDICT_Parse(const char* text) {
    if (!text) return nullptr;
    try {
        return parseText(std::string(text), "ZKDICT_Parse", "text");
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKDICT_Parse: out of memory");
        return nullptr;
    }
}

ZK_API void ZKDICT_Destroy(_ZKDICT* dict) {
    if (!dict) return;
    {
        std::lock_guard lock(roots().mutex);
        if (roots().live.erase(dict) == 0) {
            ZKDEBUG_Error(-1, "ZKDICT_Destroy: not a dictionary made by a reader");
            return;
        }
    }
    // value is the first member of Root.
    delete reinterpret_cast<Root*>(dict);
}

ZK_API int ZKDICT_Count(_ZKDICT* dict) {
    return dict && node(dict)->is_object() ? static_cast<int>(node(dict)->size()) : 0;
}

ZK_API bool ZKDICT_HasKey(_ZKDICT* dict, const char* key) {
    return member(dict, key) != nullptr;
}

ZK_API int ZKDICT_KeyType(_ZKDICT* dict, const char* key) {
    return kindOf(member(dict, key));
}

ZK_API const char* ZKDICT_GetString(_ZKDICT* dict, const char* key) {
    const Json* j = member(dict, key);
    return j && j->is_string() ? j->get_ref<const std::string&>().c_str() : nullptr;
}

ZK_API int64_t ZKDICT_GetInteger(_ZKDICT* dict, const char* key, int64_t def) {
    int64_t v;
    return integerOf(member(dict, key), v) ? v : def;
}

ZK_API double ZKDICT_GetReal(_ZKDICT* dict, const char* key, double def) {
    const Json* j = member(dict, key);
    return j && j->is_number() ? j->get<double>() : def;
}

ZK_API bool ZKDICT_GetBoolean(_ZKDICT* dict, const char* key, bool def) {
    const Json* j = member(dict, key);
    return j && j->is_boolean() ? j->get<bool>() : def;
}

ZK_API _ZKDICT* ZKDICT_GetDict(_ZKDICT* dict, const char* key) {
    const Json* j = member(dict, key);
    return j && j->is_object() ? reinterpret_cast<_ZKDICT*>(const_cast<Json*>(j)) : nullptr;
}

ZK_API _ZKARRAY* ZKDICT_GetArray(_ZKDICT* dict, const char* key) {
    const Json* j = member(dict, key);
    return j && j->is_array() ? reinterpret_cast<_ZKARRAY*>(const_cast<Json*>(j)) : nullptr;
}

ZK_API int ZKARRAY_Count(_ZKARRAY* array) {
    return array && node(array)->is_array() ? static_cast<int>(node(array)->size()) : 0;
}

ZK_API int ZKARRAY_ItemType(_ZKARRAY* array, int index) {
    return kindOf(item(array, index));
}

ZK_API const char* ZKARRAY_GetString(_ZKARRAY* array, int index) {
    const Json* j = item(array, index);
    return j && j->is_string() ? j->get_ref<const std::string&>().c_str() : nullptr;
}

ZK_API int64_t ZKARRAY_GetInteger(_ZKARRAY* array, int index) {
    int64_t v;
    return integerOf(item(array, index), v) ? v : 0;
}

ZK_API double ZKARRAY_GetReal(_ZKARRAY* array, int index) {
    const Json* j = item(array, index);
    return j && j->is_number() ? j->get<double>() : 0;
}

ZK_API _ZKDICT* ZKARRAY_GetDict(_ZKARRAY* array, int index) {
    const Json* j = item(array, index);
    return j && j->is_object() ? reinterpret_cast<_ZKDICT*>(const_cast<Json*>(j)) : nullptr;
}

ZK_API _ZKARRAY* ZKARRAY_GetArray(_ZKARRAY* array, int index) {
    const Json* j = item(array, index);
    return j && j->is_array() ? reinterpret_cast<_ZKARRAY*>(const_cast<Json*>(j)) : nullptr;
}

ZK_API _ZKDICT* ZKDICT_ReadFromPList(const char* name) {
    _HFile* stream = name ? ZKIO_Open(name, "r[suppress_messages=1]") : nullptr;
    if (!stream) return nullptr;
    plist_t p = nullptr;
    try {
        std::string bytes;
        // Property lists above 16 MiB are refused.
        const zk::ReadAll r = zk::readAll(stream, bytes, 16 << 20);
        ZKIO_CloseFile(stream);
        if (r != zk::ReadAll::Ok || bytes.empty()) {
            ZKDEBUG_Error(-1, "ZKDICT_ReadFromPList: %s ('%s')", r == zk::ReadAll::TooLarge ? "too large" : "cannot read",
                          name);
            return nullptr;
        }
        plist_from_memory(bytes.data(), uint32_t(bytes.size()), &p);
        if (!p || plist_get_node_type(p) != PLIST_DICT) {
            if (p) plist_free(p);
            ZKDEBUG_Error(-1, "ZKDICT_ReadFromPList: not a property list of a dictionary ('%s')", name);
            return nullptr;
        }
        auto root = std::make_unique<Root>();
        const bool ok = plistToJson(p, root->value, 0);
        plist_free(p);
        p = nullptr;
        if (!ok) {
            ZKDEBUG_Error(-1, "ZKDICT_ReadFromPList: nested too deeply ('%s')", name);
            return nullptr;
        }
        Json* top = &root->value;
        {
            std::lock_guard lock(roots().mutex);
            roots().live.insert(top);
        }
        root.release();
        return reinterpret_cast<_ZKDICT*>(top);
    } catch (...) {
        if (p) plist_free(p);
        ZKDEBUG_Error(-1, "ZKDICT_ReadFromPList: out of memory");
        return nullptr;
    }
}

ZK_API int ZKDICT_GetDate(_ZKDICT* dict, const char* key, int* year, int* month, int* day) {
    const Json* j = member(dict, key);
    if (!j || !j->is_string()) return 0;
    int y = 0, m = 0, d = 0;
    if (std::sscanf(j->get_ref<const std::string&>().c_str(), "%d-%d-%d", &y, &m, &d) != 3 || m < 1 || m > 12 ||
        d < 1 || d > 31)
        return 0;
    if (year) *year = y;
    if (month) *month = m;
    if (day) *day = d;
    return 1;
}

} // extern "C"

struct _ZKDICTITERATOR {
    Json::const_iterator at, end;
};

ZK_API _ZKDICTITERATOR* ZKDICTITERATOR_Create(_ZKDICT* dict) {
    if (!dict || !node(dict)->is_object()) return nullptr;
    const Json& j = *node(dict);
    return new (std::nothrow) _ZKDICTITERATOR{j.cbegin(), j.cend()};
}

ZK_API const char* ZKDICTITERATOR_NextKey(_ZKDICTITERATOR* it) {
    if (!it || it->at == it->end) return nullptr;
    const char* key = it->at.key().c_str();
    ++it->at;
    return key;
}

ZK_API void ZKDICTITERATOR_Destroy(_ZKDICTITERATOR* it) {
    delete it;
}
