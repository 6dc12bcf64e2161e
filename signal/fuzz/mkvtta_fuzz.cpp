// Arbitrary bytes as a Matroska file with a TTA track: probe, then open and read what it takes.
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_tta.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 262144) return 0;
    bool taken = false;
    if (_HFile* s = ZKIO_CreateMemoryStream(nullptr, data, int64_t(size))) {
        taken = MKVTTAFormatFilter.probe(s);
        ZKIO_CloseFile(s);
    }
    // Only what the probe takes is opened, so the other filters' fallbacks stay out of the way.
    if (!taken) return 0;
    static const std::string name = "/tmp/zavo_mkvtta_fuzz_" + std::to_string(getpid()) + ".mka";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (_AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "MKVTTA[io-readahead=0]", nullptr)) {
        std::vector<float> buffer(4096 * 32);
        for (int i = 0; i < 64 && AUDIO_ReadIEEEFloat(file, buffer.data(), 4096) > 0; ++i) {
        }
        AUDIO_CloseFile(file);
    }
    std::remove(name.c_str());
    return 0;
}
