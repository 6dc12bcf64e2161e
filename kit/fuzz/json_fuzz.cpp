// JSON reader on arbitrary bytes, walking whatever tree it accepts.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "zavokit/zk_debug.h"
#include "zavokit/zk_dict.h"
#include "zavokit/zk_io.h"

namespace {

void walkArray(_ZKARRAY* a, int depth);

void walkDict(_ZKDICT* d, int depth) {
    if (!d || depth > 600) return;
    for (const char* key : {"format", "blocks_by_channel", "audio_uuid", "a", ""}) {
        ZKDICT_GetString(d, key);
        ZKDICT_GetInteger(d, key, 0);
        ZKDICT_GetReal(d, key, 0);
        ZKDICT_KeyType(d, key);
        walkDict(ZKDICT_GetDict(d, key), depth + 1);
        walkArray(ZKDICT_GetArray(d, key), depth + 1);
    }
}

void walkArray(_ZKARRAY* a, int depth) {
    if (!a || depth > 600) return;
    for (int i = 0; i < ZKARRAY_Count(a) && i < 64; ++i) {
        ZKARRAY_GetString(a, i);
        ZKARRAY_GetInteger(a, i);
        walkDict(ZKARRAY_GetDict(a, i), depth + 1);
        walkArray(ZKARRAY_GetArray(a, i), depth + 1);
    }
}

} // namespace

// Failures are expected here; keep their log lines out of the fuzzer's output.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger([](void*, int, const char*) {}, nullptr));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    _HFile* stream = ZKIO_CreateMemoryStream("fuzz.json", data, static_cast<int64_t>(size));
    _ZKDICT* d = ZKDICT_ReadFromHFile(stream);
    walkDict(d, 0);
    ZKDICT_Destroy(d);
    ZKIO_CloseFile(stream);
    return 0;
}
