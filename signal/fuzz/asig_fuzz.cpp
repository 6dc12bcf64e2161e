// Arbitrary bytes as a transport container file, read through the format filter to the end.
#include "zavosignal/audio_file.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    static const std::string name = "/tmp/zavo_asig_fuzz_" + std::to_string(getpid()) + ".asig";
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    if (_AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "ASIG", nullptr)) {
        _audio_format format{};
        AUDIO_GetAudioFileFormat(file, &format);
        std::vector<float> piece(size_t(32) * 8192);
        int64_t total = 0;
        for (int64_t n; total < (1 << 20) && (n = AUDIO_ReadIEEEFloat(file, piece.data(), 8192)) > 0;)
            total += n;
        AUDIO_CloseFile(file);
    }
    return 0;
}
