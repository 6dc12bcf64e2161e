// Arbitrary bytes through the libsndfile filters: probe, open as any of their containers, and as
// headerless DWVW with rates and channel counts from the data.
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" const _sAUDIOFormatFilter LibSndFileFormatFilter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 100000) return 0;
    if (_HFile* s = ZKIO_CreateMemoryStream("fuzz.bin", data, int64_t(size))) {
        LibSndFileFormatFilter.probe(s);
        ZKIO_CloseFile(s);
    }
    static const std::string name = "/tmp/zavo_sndfile_fuzz_" + std::to_string(getpid()) + ".bin";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const int rate = size > 2 ? (data[0] << 8 | data[1]) * 8 : 8000;
    const int channels = size > 3 ? data[2] : 1;
    const std::string raw = "RAW_DWVW16[sr=" + std::to_string(rate) + ",nc=" + std::to_string(channels) + "]";
    for (const std::string& spec : {std::string("AUTO"), std::string("NIST_PCM"), std::string("PAF_PCM"),
                                    std::string("SF_AIFF_DWVW16"), raw}) {
        if (_AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), spec.c_str(), nullptr)) {
            std::vector<float> buffer(4096 * 32);
            for (int i = 0; i < 64 && AUDIO_ReadIEEEFloat(file, buffer.data(), 4096) > 0; ++i) {
            }
            AUDIO_CloseFile(file);
        }
    }
    std::remove(name.c_str());
    return 0;
}
