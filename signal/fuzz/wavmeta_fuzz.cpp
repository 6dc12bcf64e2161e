// Arbitrary bytes through the WAV meta readers: the whole file through every WAV and RF64 filter,
// and the INFO, bext and cart bodies on their own. Then the tags found are written back into a
// copy, so the placement code walks the same chunks.
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"

#include <cstdint>
#include <initializer_list>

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
    for (int tag : {3, 12}) {
        _HFile* s = ZKIO_CreateMemoryStream(nullptr, data, int64_t(size));
        if (!s) return 0;
        _AUDIOMETADATA* m = AUDIOMETADATA_ReadFromHandle(s, tag, "");
        if (m) {
            AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_BEXT_ENABLED, "1");
            AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_CART_ENABLED, "1");
            AUDIOMETADATA_WriteToHandle(m, s, tag);
            AUDIOMETADATA_Destroy(m);
        }
        ZKIO_CloseFile(s);
    }
    _HFile* body = ZKIO_CreateMemoryStream(nullptr, data, int64_t(size));
    if (!body) return 0;
    if (_AUDIOMETADATA* m = AUDIOWAV_ReadWaveInfoTags(body, int64_t(size))) AUDIOMETADATA_Destroy(m);
    ZKIO_Seek(body, 0, 0);
    if (_AUDIOMETADATA* m = AUDIOWAV_ReadWaveBextChunk(body, int64_t(size))) AUDIOMETADATA_Destroy(m);
    ZKIO_Seek(body, 0, 0);
    if (_AUDIOMETADATA* m = AUDIOWAV_ReadWaveCartChunk(body, int64_t(size))) AUDIOMETADATA_Destroy(m);
    ZKIO_Seek(body, 0, 0);
    // The size field claims far more than the bytes hold.
    if (_AUDIOMETADATA* m = AUDIOWAV_ReadWaveBextChunk(body, 0xFFFFFFFFll)) AUDIOMETADATA_Destroy(m);
    ZKIO_CloseFile(body);
    return 0;
}
