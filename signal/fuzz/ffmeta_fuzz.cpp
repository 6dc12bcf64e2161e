// Arbitrary bytes as a file through the ASF and Matroska tag readers and the audio stream list
// (count, identifiers, titles and languages into small buffers).
#include "zavokit/zk_debug.h"
#include "zavosignal/audio_ffextras.h"
#include "zavosignal/audio_init.h"
#include "zavosignal/audio_metadata.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string scratchName;

void removeScratch() {
    std::remove(scratchName.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger([](void*, int, const char*) {}, nullptr));
    AUDIO_Initialize();
    const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    scratchName = folder + "/zavo_ffmeta_fuzz_" + std::to_string(getpid()) + ".mkv";
    std::atexit(removeScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 131072 || size < 1) return 0;
    FILE* f = std::fopen(scratchName.c_str(), "wb");
    if (!f) return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) return 0;
    for (const _AUDIOMETAFILTER* filter : {&ASFMetaFilter, &MatroskaMetaFilter}) {
        if (_AUDIOMETADATA* m = filter->readFromPath(scratchName.c_str(), nullptr)) {
            int64_t length = 0;
            AUDIOMETADATA_GetArtwork(m, &length, nullptr);
            AUDIOMETADATA_Destroy(m);
        }
    }
    if (_AUDIOSTREAMS* h = AUDIOSTREAMS_Open(scratchName.c_str())) {
        int ids[4] = {};
        const int n = AUDIOSTREAMS_GetSupportedStreamIndex(h, ids, 4);
        AUDIOSTREAMS_NumSupportedStreams(h);
        char text[8];
        for (int i = 0; i < n; ++i) {
            AUDIOSTREAMS_GetStreamTitle(h, ids[i], text, sizeof text);
            AUDIOSTREAMS_GetStreamLanguage(h, ids[i], text, 1);
        }
        AUDIOSTREAMS_Close(h);
    }
    return 0;
}
