// Arbitrary bytes as a regions JSON file read into a signal and into a list, and as a comment
// carrying embedded annotations. The signal has no samples, so regions are refused after parsing.
#include <cstdint>
#include <string>

#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionfilter.h"
#include "zavosignal/audio_signal.h"

// Failures are expected here; keep their log lines out of the fuzzer's output.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger([](void*, int, const char*) {}, nullptr));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    _audio_format f;
    AUDIO_FormatEx(&f, 1000, 1, 16);
    _AUDIOSIGNAL* s = AUDIOSIGNAL_NewEx(f);
    if (!s) return 0;

    _HFile* stream = ZKIO_CreateMemoryStream("fuzz.json", data, static_cast<int64_t>(size));
    AUDIOSIGNAL_ReadRegionsFromHFileEx(s, stream, "JSON", AUDIOREGION_READ_KEEPCHANGES);
    _ZKLIST* list = AUDIO_ReadRegionsFromHFileEx(nullptr, stream, "JSON", 0);
    if (list) AUDIO_DeleteRegionsList(list);
    ZKIO_CloseFile(stream);

    const std::string comment = "--- ZAVOAUDIO EMBEDDED ANNOTATIONS V1 ---\n" +
                                std::string(reinterpret_cast<const char*>(data), size);
    _AUDIOREGION* carrier = AUDIOREGION_CreateEx2("carrier", comment.c_str(), nullptr, 0, 5.0);
    AUDIOREGION_SetBegin(carrier, 1.0);
    _ZKDICT* dict = nullptr;
    AUDIOSIGNAL_ExtractEmbeddedRegions(s, carrier, &dict, 0);
    ZKDICT_Destroy(dict);
    AUDIOREGION_Dispose(&carrier);
    AUDIOSIGNAL_Destroy(s);
    return 0;
}
