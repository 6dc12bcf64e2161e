// INI reader on arbitrary bytes: it must fail or succeed cleanly, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "zavokit/zk_debug.h"
#include "zavokit/zk_inifile.h"
#include "zavokit/zk_io.h"

// Failures are expected here; keep their log lines out of the fuzzer's output.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger([](void*, int, const char*) {}, nullptr));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    _HFile* stream = ZKIO_CreateMemoryStream("fuzz.ini", data, static_cast<int64_t>(size));
    _ZKINIFILE* ini = ZKINIFILE_OpenFromHandle(stream);
    if (ini) {
        for (int s = 0; s < ZKINIFILE_SectionCount(ini); ++s) {
            const char* section = ZKINIFILE_SectionName(ini, s);
            for (int k = 0; k < ZKINIFILE_KeyCount(ini, section); ++k) {
                const char* key = ZKINIFILE_KeyName(ini, section, k);
                ZKINIFILE_ReadIntegerValue(ini, section, key, 0);
                ZKINIFILE_ReadFloatValue(ini, section, key, 0);
                ZKINIFILE_ReadCStringValue(ini, section, key, nullptr);
            }
        }
        ZKINIFILE_Close(ini);
    }
    ZKIO_CloseFile(stream);
    return 0;
}
