// Arbitrary bytes as an AC-3 file: probe, open, read in odd-sized pieces, rewind.
#include "zavokit/zk_io.h"
#include "zavosignal/audio_ac3.h"
#include "zavosignal/audio_file.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" const _sAUDIOFormatFilter AC3FormatFilter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return 0;
    if (size >= 7) {
        AUDIOIO_GetAC3NumChannels(data);
        _audio_format f{};
        AUDIOIO_GetAC3Format(data, &f);
    }
    if (_HFile* s = ZKIO_CreateMemoryStream("fuzz.ac3", data, int64_t(size))) {
        AC3FormatFilter.probe(s);
        ZKIO_CloseFile(s);
    }
    static const std::string name = "/tmp/zavo_ac3_fuzz_" + std::to_string(getpid()) + ".ac3";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (_AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "AC3", nullptr)) {
        std::vector<float> buffer(4096 * 8);
        for (int64_t want : {100, 1436, 4096, 1, 3000})
            if (AUDIO_ReadIEEEFloat(file, buffer.data(), want) <= 0) break;
        for (int i = 0; i < 200 && AUDIO_ReadIEEEFloat(file, buffer.data(), 4096) > 0; ++i) {
        }
        AUDIO_CloseFile(file);
    }
    std::remove(name.c_str());
    return 0;
}
