// Arbitrary bytes as a Wave64 file through the marker reader (into a list, then written back into
// a copy), the four tag readers, and a tag update of a scratch copy.
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_list.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_regionfilter.h"
#include "zavosignal/audio_w64.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string sourceName, destinationName;

void removeScratch() {
    std::remove(sourceName.c_str());
    std::remove(destinationName.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger([](void*, int, const char*) {}, nullptr));
    const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const std::string stem = folder + "/zavo_w64meta_fuzz_" + std::to_string(getpid());
    sourceName = stem + ".w64";
    destinationName = stem + "_out.w64";
    std::atexit(removeScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    _HFile* stream = ZKIO_CreateMemoryStream("fuzz.w64", data, int64_t(size));
    if (!stream) return 0;
    if (_ZKLIST* list = AUDIO_ReadRegionsFromHFileEx(nullptr, stream, "W64", 0)) {
        _HFile* copy = ZKIO_CreateMemoryStream("copy.w64", data, int64_t(size));
        AUDIO_WriteRegionsToHFile(list, copy, 26, nullptr, 0);
        ZKIO_CloseFile(copy);
        AUDIO_DeleteRegionsList(list);
    }
    for (const _AUDIOMETAFILTER* f : {&W64INFOMetaFilter, &W64SUMMARYMetaFilter, &W64BEXTMetaFilter, &W64ID3MetaFilter})
        if (_AUDIOMETADATA* m = f->readFromHandle(stream, nullptr)) AUDIOMETADATA_Destroy(m);
    ZKIO_CloseFile(stream);

    FILE* out = std::fopen(sourceName.c_str(), "wb");
    if (!out) return 0;
    const bool written = std::fwrite(data, 1, size, out) == size;
    if (std::fclose(out) != 0 || !written) return 0;
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "Fuzz");
    AUDIOW64META_UpdateFile(m, sourceName.c_str(), destinationName.c_str());
    AUDIOMETADATA_Destroy(m);
    std::remove(destinationName.c_str());
    return 0;
}
