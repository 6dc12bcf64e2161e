// Arbitrary bytes through the WAV region reader (cues, associated data, sampler loops), into a list
// and into a signal, then the regions read are written back into a copy of the bytes.
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_list.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionfilter.h"
#include "zavosignal/audio_signal.h"

#include <cstdint>

namespace {

void quiet(void*, int, const char*) {}

_ZKLOGGER* silenced() {
    static _ZKLOGGER* logger = [] {
        _ZKLOGGER* l = ZKLOG_CreateLogger(quiet, nullptr);
        ZKLOG_SetDefaultLogger(l);
        return l;
    }();
    return logger;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    silenced();
    _HFile* stream = ZKIO_CreateMemoryStream("fuzz.wav", data, int64_t(size));
    if (!stream) return 0;
    _ZKLIST* list = AUDIO_ReadRegionsFromHFileEx(nullptr, stream, "WAV", 0);
    if (list) {
        _HFile* copy = ZKIO_CreateMemoryStream("copy.wav", data, int64_t(size));
        AUDIO_WriteRegionsToHFile(list, copy, 3, nullptr, 0);
        ZKIO_CloseFile(copy);
        AUDIO_DeleteRegionsList(list);
    }
    _audio_format f;
    AUDIO_FormatEx(&f, 44100, 1, 16);
    if (_AUDIOSIGNAL* s = AUDIOSIGNAL_NewEx(f)) {
        AUDIOSIGNAL_ReadRegionsFromHFileEx(s, stream, "WAV", AUDIOREGION_READ_KEEPCHANGES);
        AUDIOSIGNAL_Destroy(s);
    }
    ZKIO_CloseFile(stream);
    return 0;
}
