// The "key=[default]" texts of the typed reads.
#include <cstdint>
#include <string>

#include "zavokit/zk_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    _ZKSETTINGS *s = ZKSETTINGS_Create();
    ZKSETTINGS_SetDefaultEx(s, "%s", text.c_str());
    ZKSETTINGS_GetIntEx(s, "%s", text.c_str());
    ZKSETTINGS_GetFloatEx(s, "%s", text.c_str());
    ZKSETTINGS_GetBoolEx(s, "%s", text.c_str());
    ZKSETTINGS_GetStringEx(s, "%s", text.c_str());
    ZKSETTINGS_GetDefaultIntEx(s, "%s", text.c_str());
    ZKSETTINGS_ChangeEx(s, "%s", text.c_str());
    ZKSETTINGS_Destroy(s);
    return 0;
}
