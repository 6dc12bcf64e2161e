// Arbitrary bytes as a Musepack file: probe, open and read to the end.
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 262144) return 0;
    if (_HFile* s = ZKIO_CreateMemoryStream(nullptr, data, int64_t(size))) {
        MPCFormatFilter.probe(s);
        ZKIO_CloseFile(s);
    }
    static const std::string name = "/tmp/zavo_mpc_fuzz_" + std::to_string(getpid()) + ".mpc";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (_AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "MPC[io-readahead=0]", nullptr)) {
        std::vector<float> buffer(4096 * 2);
        for (int i = 0; i < 256 && AUDIO_ReadIEEEFloat(file, buffer.data(), 4096) > 0; ++i) {
        }
        AUDIO_CloseFile(file);
    }
    std::remove(name.c_str());
    return 0;
}
