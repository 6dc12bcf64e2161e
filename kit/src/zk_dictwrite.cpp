// Building and saving JSON dictionaries. Handles are the JSON nodes themselves, as in the reader;
// new top-level objects are made through the reader's parser so that ZKDICT_Destroy owns them.
#include "zavokit/zk_dictwrite.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "zavokit/zk_debug.h"

namespace {

using Json = nlohmann::ordered_json;

Json* node(_ZKDICT* d) {
    return reinterpret_cast<Json*>(d);
}
Json* node(_ZKARRAY* a) {
    return reinterpret_cast<Json*>(a);
}

// Detached arrays made by ZKARRAY_Create.
struct Detached {
    std::mutex mutex;
    std::unordered_set<const void*> live;
};
Detached& detached() {
    static auto* d = new Detached;
    return *d;
}

// Runs f on the object's member slot; false for a null handle or key, a node that is not an
// object, or a failed allocation.
template <typename F> bool setMember(_ZKDICT* dict, const char* key, F&& f) {
    if (!dict || !key) return false;
    Json* j = node(dict);
    if (!j->is_object()) return false;
    try {
        f((*j)[key]);
        return true;
    } catch (...) {
        return false;
    }
}

std::string render(Json* j, int format) {
    // Invalid UTF-8 in a text is replaced rather than failing the whole document.
    return format == ZKDICT_FORMAT_COMPACT ? j->dump(-1, ' ', false, Json::error_handler_t::replace)
                                           : j->dump(2, ' ', false, Json::error_handler_t::replace);
}

} // namespace

extern "C" {

ZK_API _ZKDICT* ZKDICT_Create(void) {
    return ZKDICT_Parse("{}");
}

ZK_API bool ZKDICT_SetString(_ZKDICT* dict, const char* key, const char* value) {
    return setMember(dict, key, [&](Json& m) { m = value ? Json(value) : Json(nullptr); });
}

ZK_API bool ZKDICT_SetInteger(_ZKDICT* dict, const char* key, int64_t value) {
    return setMember(dict, key, [&](Json& m) { m = value; });
}

ZK_API bool ZKDICT_SetReal(_ZKDICT* dict, const char* key, double value) {
    return setMember(dict, key, [&](Json& m) { m = std::isfinite(value) ? Json(value) : Json(nullptr); });
}

ZK_API bool ZKDICT_SetBoolean(_ZKDICT* dict, const char* key, bool value) {
    return setMember(dict, key, [&](Json& m) { m = value; });
}

ZK_API bool ZKDICT_SetNull(_ZKDICT* dict, const char* key) {
    return setMember(dict, key, [&](Json& m) { m = nullptr; });
}

ZK_API _ZKDICT* ZKDICT_SetNewDict(_ZKDICT* dict, const char* key) {
    Json* out = nullptr;
    if (!setMember(dict, key, [&](Json& m) {
            m = Json::object();
            out = &m;
        }))
        return nullptr;
    return reinterpret_cast<_ZKDICT*>(out);
}

ZK_API _ZKARRAY* ZKDICT_SetNewArray(_ZKDICT* dict, const char* key) {
    Json* out = nullptr;
    if (!setMember(dict, key, [&](Json& m) {
            m = Json::array();
            out = &m;
        }))
        return nullptr;
    return reinterpret_cast<_ZKARRAY*>(out);
}

ZK_API bool ZKDICT_SetArrayCopy(_ZKDICT* dict, const char* key, _ZKARRAY* source) {
    if (!source || !node(source)->is_array()) return false;
    return setMember(dict, key, [&](Json& m) { m = *node(source); });
}

ZK_API bool ZKDICT_Remove(_ZKDICT* dict, const char* key) {
    if (!dict || !key || !node(dict)->is_object()) return false;
    return node(dict)->erase(key) > 0;
}

ZK_API bool ZKARRAY_Reserve(_ZKARRAY* array, int count) {
    if (!array || count < 0 || !node(array)->is_array()) return false;
    try {
        node(array)->get_ref<Json::array_t&>().reserve(static_cast<size_t>(count));
        return true;
    } catch (...) {
        return false;
    }
}

ZK_API _ZKDICT* ZKARRAY_AppendNewDict(_ZKARRAY* array) {
    if (!array || !node(array)->is_array()) return nullptr;
    try {
        Json& j = *node(array);
        j.push_back(Json::object());
        return reinterpret_cast<_ZKDICT*>(&j.back());
    } catch (...) {
        return nullptr;
    }
}

ZK_API _ZKARRAY* ZKARRAY_Create(void) {
    try {
        auto* j = new Json(Json::array());
        std::lock_guard lock(detached().mutex);
        detached().live.insert(j);
        return reinterpret_cast<_ZKARRAY*>(j);
    } catch (...) {
        return nullptr;
    }
}

ZK_API void ZKARRAY_Destroy(_ZKARRAY* array) {
    if (!array) return;
    {
        std::lock_guard lock(detached().mutex);
        if (detached().live.erase(array) == 0) {
            ZKDEBUG_Error(-1, "ZKARRAY_Destroy: not an array made by ZKARRAY_Create");
            return;
        }
    }
    delete node(array);
}

ZK_API int64_t ZKDICT_EstimateSize(_ZKDICT* dict, int format) {
    if (!dict) return -1;
    try {
        return static_cast<int64_t>(render(node(dict), format).size());
    } catch (...) {
        return -1;
    }
}

ZK_API int ZKDICT_SaveToHFile(_ZKDICT* dict, _HFile* stream, int format) {
    if (!dict || !stream) return 0;
    try {
        const std::string text = render(node(dict), format);
        const auto n = static_cast<int64_t>(text.size());
        return ZKIO_WriteData(stream, text.data(), n) == n ? 1 : 0;
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKDICT_SaveToHFile: out of memory");
        return 0;
    }
}

ZK_API int ZKDICT_SaveToJSON_Ex(_ZKDICT* dict, const char* name, int flags) {
    (void)flags;
    if (!dict || !name) return 0;
    _HFile* stream = ZKIO_Open(name, "w");
    if (!stream) {
        ZKDEBUG_Error(-1, "ZKDICT_SaveToJSON_Ex: cannot create '%s'", name);
        return 0;
    }
    int ok = ZKDICT_SaveToHFile(dict, stream, ZKDICT_FORMAT_INDENTED);
    if (ZKIO_CloseFile(stream) == 0) ok = 0;
    if (!ok) ZKDEBUG_Error(-1, "ZKDICT_SaveToJSON_Ex: cannot write '%s'", name);
    return ok;
}

ZK_API bool ZKIO_ShouldProbeSidecars(const char* audioFile) {
    if (!audioFile || !*audioFile) return false;
    const char* scheme = std::strstr(audioFile, "://");
    if (!scheme) return true;
    const std::string s(audioFile, static_cast<size_t>(scheme - audioFile));
    return s == "file" || s == "http" || s == "https";
}

} // extern "C"
