// Arbitrary bytes as a file through the block-coded WAVE readers (by selection and forced by tag),
// the headerless block readers and the Wave64 reader. The file handle is opened without read-ahead: the readers run on this thread from a small
// buffer, so an input costs a few opens instead of threads and megabytes of buffers.
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_wav.h"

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger([](void*, int, const char*) {}, nullptr));
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    const char* shm = "/dev/shm";
    const std::string folder = access(shm, W_OK) == 0 ? shm : "/tmp";
    scratchName = folder + "/zavo_wavcoded_fuzz_" + std::to_string(getpid()) + ".wav";
    std::atexit(removeScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536 || size < 1) return 0;
    FILE* f = std::fopen(scratchName.c_str(), "wb");
    if (!f) return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) return 0;
    static std::vector<float> buffer(size_t(1024) * AUDIO_MAX_CHANNELS);
    // The first byte picks the forced reader, so one input meets one of them besides the selection.
    static const char* const kForced[] = {"WAVIMA",  "WAVADPCM", "WAVGSM610",          "WAVG721",
                                          "WAVALAW", "WAVULAW",  "RAWIMA3[sr=8000,nc=2]", "RAWADPCM[sr=44100,nc=2]",
                                          "GSM",     "G721",     "W64"};
    const char* forced = kForced[data[0] % (sizeof kForced / sizeof kForced[0])];
    for (const std::string& tag : {std::string("AUTO"), std::string(forced)}) {
        std::string format = tag;
        const std::string io = "io-readahead=0,io-params=buffered=0";
        format = format.back() == ']' ? format.substr(0, format.size() - 1) + "," + io + "]" : format + "[" + io + "]";
        if (_AUDIOFILE* file = AUDIO_LoadFileEx(scratchName.c_str(), format.c_str(), nullptr)) {
            for (int i = 0; i < 1024 && AUDIO_ReadIEEEFloat(file, buffer.data(), 1024) > 0; ++i) {
            }
            AUDIO_CloseFile(file);
        }
    }
    return 0;
}
