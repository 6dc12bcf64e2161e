// Arbitrary bytes as a WavPack file: probe, the APEv2 items, the cue-sheet regions, open, read.
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_flac.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionfilter.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 262144) return 0;
    if (_HFile* s = ZKIO_CreateMemoryStream(nullptr, data, int64_t(size))) {
        WAVPACKFormatFilter.probe(s);
        if (_AUDIOMETADATA* m = WVPACKMetaFilter.readFromHandle(s, nullptr)) AUDIOMETADATA_Destroy(m);
        static _AUDIOREGIONFILTER* cues = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_READ_STREAM, "WVPACK");
        if (void* r = cues ? cues->openStream(s, nullptr) : nullptr) {
            _AUDIOREGION* region = nullptr;
            while (cues->readRegion(r, &region) && region)
                AUDIOREGION_Dispose(&region);
            cues->closeReader(r);
        }
        ZKIO_CloseFile(s);
    }
    static const std::string name = "/tmp/zavo_wavpack_fuzz_" + std::to_string(getpid()) + ".wv";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (_AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "WVPACK[io-readahead=0]", nullptr)) {
        std::vector<float> buffer(4096 * 32);
        for (int i = 0; i < 64 && AUDIO_ReadIEEEFloat(file, buffer.data(), 4096) > 0; ++i) {
        }
        AUDIO_CloseFile(file);
    }
    std::remove(name.c_str());
    return 0;
}
