// Arbitrary bytes as a file through the telephony and speech-lab readers (by selection and forced by
// tag): OKI/Dialogic and 4-bit ADPCM, AMR, Creative ADPCM, NSP, WSIG and DAT, read to the end and
// once more from an offset. The file handle is opened without read-ahead.
#include "zavokit/zk_debug.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_format.h"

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger([](void*, int, const char*) {}, nullptr));
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    const char* shm = "/dev/shm";
    const std::string folder = access(shm, W_OK) == 0 ? shm : "/tmp";
    scratchName = folder + "/zavo_telephony_fuzz_" + std::to_string(getpid()) + ".bin";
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
    static const char* const kForced[] = {"WAVDIALOGICOKI",
                                          "VOX[sr=8000,nc=1]",
                                          "AD4",
                                          "ADPCM4[sr=8000,nc=1]",
                                          "AMR",
                                          "WAVCTADPCM",
                                          "CTADPCM[sr=8000,nc=2]",
                                          "NSP",
                                          "WSIG",
                                          "DAT"};
    const char* forced = kForced[data[0] % (sizeof kForced / sizeof kForced[0])];
    const std::string offset = std::to_string(size > 1 ? data[1] * 7 : 0);
    for (const std::string& tag : {std::string("AUTO"), std::string(forced)}) {
        for (const std::string& extra : {std::string(), ",audio-samples-offset=" + offset}) {
            std::string format = tag;
            const std::string io = "io-readahead=0,io-params=buffered=0" + extra;
            format = format.back() == ']' ? format.substr(0, format.size() - 1) + "," + io + "]"
                                          : format + "[" + io + "]";
            if (_AUDIOFILE* file = AUDIO_LoadFileEx(scratchName.c_str(), format.c_str(), nullptr)) {
                for (int i = 0; i < 1024 && AUDIO_ReadIEEEFloat(file, buffer.data(), 997) > 0; ++i) {
                }
                AUDIO_CloseFile(file);
            }
        }
    }
    return 0;
}
