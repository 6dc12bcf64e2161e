// Arbitrary bytes as a text sample file, read through each notation and through detection.
#include "zavosignal/audio_file.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    static const std::string name = "/tmp/zavo_text_fuzz_" + std::to_string(getpid()) + ".txt";
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    // The first byte picks the tag and the channel count.
    static const char* const kTags[] = {"TXT", "TXT32", "HEX8", "HEX8U", "HEX16", "HEXALAW", "HEXULAW",
                                        "HEX32", "DEC8", "DEC16", "DEC32", "OCT8U", "OCT16", "OCTULAW",
                                        "FLT", "TXT[type=flt]"};
    const uint8_t pick = size > 0 ? data[0] : 0;
    std::string format = kTags[pick % 16];
    format += format.find('[') == std::string::npos ? "[nc=" : ",nc=";
    format += std::to_string(1 + (pick >> 4) % 3) + "]";
    if (_AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), format.c_str(), nullptr)) {
        std::vector<float> piece(3 * 65536);
        int64_t total = 0;
        for (int64_t n; total < 65536 && (n = AUDIO_ReadIEEEFloat(file, piece.data(), 4096)) > 0;)
            total += n;
        AUDIO_ReadProgress(file);
        AUDIO_CloseFile(file);
    }
    return 0;
}
