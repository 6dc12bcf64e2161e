// Arbitrary text through the parameter-string decoder and the format-string parser and composer.
#include "zavokit/zk_debug.h"
#include "zavosignal/audio_format.h"
#include "zavosignal/audio_param.h"

#include <cstdint>
#include <string>
#include <vector>

// Failures are expected here; keep their log lines out of the fuzzer's output.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger([](void*, int, const char*) {}, nullptr));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int paramsSize = size > 0 ? int(data[0] % 64) : 0;

    // Walk the whole chain with a buffer that may be too small.
    std::vector<char> params(size_t(paramsSize) + 1);
    char name[AUDIO_PARAM_NAME_SIZE];
    int elements = 0;
    for (const char* p = text.c_str(); p && elements < 4096; ++elements)
        p = AUDIO_DecodeParameter(p, name, params.data(), paramsSize);

    // And with a buffer large enough, then the format parser on the parameter text.
    std::vector<char> whole(text.size() + 8);
    AUDIO_DecodeParameter(text.c_str(), name, whole.data(), int(whole.size()));
    _audio_format format;
    AUDIO_GetFormatFromString(&format, whole.data(), nullptr);
    AUDIO_GetFormatFromString(&format, text.c_str(), nullptr);

    char out[128];
    AUDIO_ComposeFormatString(text.c_str(), 44100, 2, 16, out, int(sizeof out));
    AUDIO_ComposeFormatString(text.c_str(), 0, 0, 0, out, int(sizeof out));
    return 0;
}
