// Arbitrary text as the parameters of the tone, noise and DTMF generators; at most 65,536 frames
// are read from each.
#include "zavosignal/audio_file.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string params(reinterpret_cast<const char*>(data), size);
    if (params.find('\0') != std::string::npos) return 0;
    for (const char* name : {"TONE", "NOISE", "DTMF"}) {
        const std::string format = std::string(name) + "[" + params + "]";
        if (_AUDIOFILE* file = AUDIO_LoadFileEx(nullptr, format.c_str(), nullptr)) {
            _audio_format f{};
            AUDIO_GetAudioFileFormat(file, &f);
            std::vector<float> piece(size_t(8192) * size_t(f.numChannels > 0 ? f.numChannels : 1));
            int64_t total = 0;
            for (int64_t n; total < 65536 && (n = AUDIO_ReadIEEEFloat(file, piece.data(), 8192)) > 0;)
                total += n;
            AUDIO_CloseFile(file);
        }
    }
    return 0;
}
