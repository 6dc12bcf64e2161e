// Arbitrary link files: opened and read as audio, as regions and as metadata, beside a small
// WAVE file and a region file they may name.
#include "zavokit/zk_debug.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"
#include "zavosignal/audio_regionfilter.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {
std::string folder;

void writeFile(const std::string& path, const void* data, size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger([](void*, int, const char*) {}, nullptr));
    folder = "/tmp/zavo-linkfuzz-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    const unsigned char wav[] = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                 1,   0,   1,   0,   0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0, 2, 0, 16, 0,
                                 'd', 'a', 't', 'a', 8, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0};
    writeFile(folder + "/in.wav", wav, sizeof wav);
    const char srt[] = "1\n00:00:00,000 --> 00:00:01,000\nhello\n";
    writeFile(folder + "/in.srt", srt, sizeof srt - 1);
    std::atexit([] { std::filesystem::remove_all(folder); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    const std::string link = folder + "/a.zavo";
    writeFile(link, data, size);
    if (_AUDIOFILE* f = AUDIO_LoadFileEx(link.c_str(), "ZAVO[io-readahead=0]", nullptr)) {
        float buffer[64];
        for (int i = 0; i < 16 && AUDIO_ReadIEEEFloat(f, buffer, 16) > 0; ++i) {
        }
        AUDIO_CloseFile(f);
    }
    if (_ZKLIST* regions = AUDIO_ReadRegionsEx(nullptr, link.c_str(), "ZAVO", 0)) AUDIO_DeleteRegionsList(regions);
    if (_AUDIOMETADATA* m = AUDIOMETADATA_Read(link.c_str(), 18, "")) AUDIOMETADATA_Destroy(m);
    return 0;
}
