// The kit's settings file reader: any bytes load or are refused, never crash.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "zavokit/zk_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = "/tmp/zavo-settingsfile-fuzz-" + std::to_string(getpid()) + ".conf";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    _ZKSETTINGS *s = ZKSETTINGS_Create();
    if (ZKSETTINGS_LoadFromFileEx(s, path.c_str(), true, nullptr)) {
        ZKSETTINGS_GetStringEx(s, "a");
        ZKSETTINGS_GetIntEx(s, "a=[1]");
    }
    ZKSETTINGS_Destroy(s);
    return 0;
}
