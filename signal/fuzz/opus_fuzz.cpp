// Arbitrary bytes through the Ogg packet reader and as an Opus file: open, read to the end.
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_ogg.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 262144) return 0;
    if (_HFile* s = ZKIO_CreateMemoryStream(nullptr, data, int64_t(size))) {
        if (_OGGFILE* f = OGGFILE_OpenFromHandle(s, 0)) {
            const uint8_t* packet = nullptr;
            for (int i = 0; i < 100000 && OGGFILE_ReadNextPacket(f, &packet) >= 0; ++i) {
                int64_t granule = 0;
                int bos = 0, eos = 0;
                OGGFILE_GetPacketInfo(f, &granule, &bos, &eos);
            }
            OGGFILE_Close(f);
        }
        ZKIO_CloseFile(s);
    }
    _AUDIOOPUSHEADER header;
    AUDIOOPUS_header_parse(data, int(size), &header);
    static const std::string name = "/tmp/zavo_opus_fuzz_" + std::to_string(getpid()) + ".opus";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    for (const char* format : {"OPUS", "OPUS[use_resample=0]"}) {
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
