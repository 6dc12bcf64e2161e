// Arbitrary bytes through the IFF chunk layer, the AIFF and AU tag readers and, as a file, the
// AIFF, AIFC, AU and VOC readers. The file handle runs without read-ahead, on this thread.
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_iff.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string scratchName;

void removeScratch() {
    std::remove(scratchName.c_str());
}

void chunkLayer(const uint8_t* data, size_t size) {
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, data, int64_t(size));
    if (!s) return;
    AUDIOIFF_ScanChunks(s, nullptr, nullptr);
    _AUDIOIFFCOMMON common;
    AUDIOIFF_ReadCommonChunk(s, &common);
    std::free(AUDIOIFF_ReadMarkerChunk(s));
    std::free(AUDIOIFF_ReadCommentsChunk(s));
    for (const _AUDIOMETAFILTER* f : {&AIFFMetaFilter, &AIFCMetaFilter, &AUMetaFilter}) {
        ZKIO_Seek(s, 0, 0);
        if (_AUDIOMETADATA* m = f->readFromHandle(s, nullptr)) AUDIOMETADATA_Destroy(m);
    }
    ZKIO_CloseFile(s);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger([](void*, int, const char*) {}, nullptr));
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    const char* shm = "/dev/shm";
    const std::string folder = access(shm, W_OK) == 0 ? shm : "/tmp";
    scratchName = folder + "/zavo_iffau_fuzz_" + std::to_string(getpid()) + ".bin";
    std::atexit(removeScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    chunkLayer(data, size);
    FILE* f = std::fopen(scratchName.c_str(), "wb");
    if (!f) return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) return 0;
    static std::vector<float> buffer(size_t(1024) * AUDIO_MAX_CHANNELS);
    for (const char* tag : {"AUTO", "AIFF", "AIFC", "SND", "VOC"}) {
        const std::string format = std::string(tag) + "[io-readahead=0,io-params=buffered=0]";
        if (_AUDIOFILE* file = AUDIO_LoadFileEx(scratchName.c_str(), format.c_str(), nullptr)) {
            // The input holds at most 64 KiB; stop anyway should a reader not end.
            for (int i = 0; i < 4096 && AUDIO_ReadIEEEFloat(file, buffer.data(), 1024) > 0; ++i) {
            }
            AUDIO_Seek(file, 170, 0);
            AUDIO_ReadIEEEFloat(file, buffer.data(), 300);
            AUDIO_CloseFile(file);
        }
    }
    return 0;
}
