// Arbitrary bytes as an MPEG audio file and as MP3 inside WAVE: probe, open, read, and open at an
// offset.
#include "zavosignal/audio_file.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    static const std::string base = "/tmp/zavo_mpeg_fuzz_" + std::to_string(getpid());
    for (const char* ext : {".mp3", ".wav"}) {
        const std::string name = base + ext;
        FILE* f = std::fopen(name.c_str(), "wb");
        if (!f) continue;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        for (const char* spec : {"AUTO", "MP3", "WAVMP3", "MP3[eval_duration=1,audio-samples-offset=3000]"}) {
            if (_AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), spec, nullptr)) {
                std::vector<float> buffer(4096 * 2);
                for (int i = 0; i < 64 && AUDIO_ReadIEEEFloat(file, buffer.data(), 4096) > 0; ++i) {
                }
                AUDIO_CloseFile(file);
            }
        }
        std::remove(name.c_str());
    }
    return 0;
}
