// Arbitrary bytes as a FLAC and an Ogg FLAC file: probe, open, read, seek, and the tag blocks.
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_flac.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 262144) return 0;
    if (_HFile* s = ZKIO_CreateMemoryStream(nullptr, data, int64_t(size))) {
        FLACFormatFilter.probe(s);
        ZKIO_Seek(s, 0, SEEK_SET);
        OGGFLACFormatFilter.probe(s);
        if (_AUDIOMETADATA* m = FLACMetaFilter.readFromHandle(s, nullptr)) AUDIOMETADATA_Destroy(m);
        if (_AUDIOMETADATA* m = FLACOGGMetaFilter.readFromHandle(s, nullptr)) AUDIOMETADATA_Destroy(m);
        ZKIO_CloseFile(s);
    }
    static const std::string name = "/tmp/zavo_flac_fuzz_" + std::to_string(getpid()) + ".flac";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    for (const char* format : {"FLAC[io-readahead=0]", "OGGFLAC[io-readahead=0]"}) {
        if (_AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), format, nullptr)) {
            std::vector<float> buffer(4096 * 8);
            for (int i = 0; i < 64 && AUDIO_ReadIEEEFloat(file, buffer.data(), 4096) > 0; ++i) {
            }
            AUDIO_CloseFile(file);
        }
    }
    std::remove(name.c_str());
    return 0;
}
