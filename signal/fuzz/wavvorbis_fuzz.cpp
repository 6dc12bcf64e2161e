// Arbitrary bytes as a WAVE-Vorbis file: probe, open, read, open at an offset.
#include "zavosignal/audio_file.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 262144) return 0;
    static const std::string name = "/tmp/zavo_wavvorbis_fuzz_" + std::to_string(getpid()) + ".wav";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    for (const char* format : {"AUTO", "WAVVORBIS", "WAVVORBIS[audio-samples-offset=3000]"}) {
        if (_AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), format, nullptr)) {
            std::vector<float> buffer(4096 * 32);
            for (int i = 0; i < 256 && AUDIO_ReadIEEEFloat(file, buffer.data(), 4096) > 0; ++i) {
            }
            AUDIO_CloseFile(file);
        }
    }
    std::remove(name.c_str());
    return 0;
}
