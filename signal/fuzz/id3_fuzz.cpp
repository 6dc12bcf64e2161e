// Arbitrary bytes as an ID3 tag (the whole stream and a window inside it), as a DSF or DSDIFF
// file, and as an MPEG file whose chapters are read.
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_id3.h"
#include "zavosignal/audio_metadata.h"

#include <cstdint>

namespace {

void quiet(void*, int, const char*) {}

void silence() {
    static _ZKLOGGER* logger = [] {
        _ZKLOGGER* l = ZKLOG_CreateLogger(quiet, nullptr);
        ZKLOG_SetDefaultLogger(l);
        return l;
    }();
    (void)logger;
}

void drop(_AUDIOMETADATA* m) {
    if (m) AUDIOMETADATA_Destroy(m);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 262144) return 0;
    silence();
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, data, int64_t(size));
    if (!s) return 0;
    drop(ID3Tag_ReadFromHFile(s));
    // A window that starts past a few bytes and ends before the last ones.
    if (size > 16) drop(ID3Tag_ReadFromHFileChunk(s, data[0] % 8, int64_t(size) - 8));
    ZKIO_Seek(s, 0, 0);
    drop(DSDMetaFilter.readFromHandle(s, nullptr));
    ZKIO_Seek(s, 0, 0);
    TAGLIB_MPEG_FreeChapters(TAGLIB_MPEG_ReadChaptersFromHFile(s));
    ZKIO_CloseFile(s);
    return 0;
}
