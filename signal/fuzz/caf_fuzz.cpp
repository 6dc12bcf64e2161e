// Arbitrary bytes through the CAF chunk layer, the CAF tag and region readers and, as a file, the
// CAF reader of every coding. The file handle runs without read-ahead, on this thread.
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_caf.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionfilter.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
    const int64_t n = int64_t(size);
    AUDIOCAF_FreePacketTable(AUDIOCAF_ReadPacketTable(s, n));
    ZKIO_Seek(s, 0, 0);
    std::free(AUDIOCAF_ReadInfoStrings(s, n));
    ZKIO_Seek(s, 0, 0);
    std::free(AUDIOCAF_ReadStrings(s, n));
    ZKIO_Seek(s, 0, 0);
    std::free(AUDIOCAF_ReadMarkerChunk(s, n));
    ZKIO_Seek(s, 0, 0);
    AUDIOCAF_FreeRegionChunk(AUDIOCAF_ReadRegionChunk(s, n));
    ZKIO_Seek(s, 0, 0);
    std::free(AUDIOCAF_ReadChannelLayoutChunk(s, n));
    ZKIO_Seek(s, 0, 0);
    if (_AUDIOMETADATA* m = CAFMetaFilter.readFromHandle(s, nullptr)) AUDIOMETADATA_Destroy(m);
    if (_AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_READ_STREAM, "CAF")) {
        if (void* r = f->openStream(s, "")) {
            _AUDIOREGION* region = nullptr;
            while (f->readRegion(r, &region) && region)
                AUDIOREGION_Dispose(&region);
            f->closeReader(r);
        }
    }
    ZKIO_CloseFile(s);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger([](void*, int, const char*) {}, nullptr));
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    const char* shm = "/dev/shm";
    const std::string folder = access(shm, W_OK) == 0 ? shm : "/tmp";
    scratchName = folder + "/zavo_caf_fuzz_" + std::to_string(getpid()) + ".bin";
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
    if (_AUDIOFILE* file = AUDIO_LoadFileEx(scratchName.c_str(), "CAF[io-readahead=0,io-params=buffered=0]", nullptr)) {
        // The input holds at most 64 KiB; stop anyway should a reader not end.
        for (int i = 0; i < 4096 && AUDIO_ReadIEEEFloat(file, buffer.data(), 1024) > 0; ++i) {
        }
        AUDIO_CloseFile(file);
    }
    return 0;
}
