// Arbitrary bytes as an MP4, M4A or QuickTime file: probe, open, read and seek of every track kind,
// the iTunes items, the chapters and the gapless text.
#include "zavokit/zk_io.h"
#include "zavokit/zk_settings.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_mp4.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionfilter.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 262144) return 0;
    static const bool legacy = ZKSETTINGS_ChangeEx(nullptr, "libmirva.use_legacy_mp4_decoder=1");
    (void)legacy;
    _AUDIOMP4GAPLESS g{};
    AUDIOMP4_ParseGapLessText(reinterpret_cast<const char*>(data), int(size), &g);
    if (_HFile* s = ZKIO_CreateMemoryStream(nullptr, data, int64_t(size))) {
        MP4FormatFilter.probe(s);
        ZKIO_Seek(s, 0, SEEK_SET);
        QTFormatFilter.probe(s);
        if (_AUDIOMETADATA* m = MP4MetaFilter.readFromHandle(s, nullptr)) AUDIOMETADATA_Destroy(m);
        if (_AUDIOMP4FILE* f = AUDIOMP4_LinkHFile(s, 0)) {
            AUDIOMP4_ReadGapLessInfo(f, &g);
            AUDIOMP4_Close(f);
        }
        if (_AUDIOREGIONFILTER* rf = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_READ_STREAM, "MP4")) {
            if (void* r = rf->openStream(s, nullptr)) {
                _AUDIOREGION* region = nullptr;
                for (int i = 0; i < 4096 && rf->readRegion(r, &region) == 1 && region; ++i)
                    AUDIOREGION_Dispose(&region);
                rf->closeReader(r);
            }
        }
        ZKIO_CloseFile(s);
    }
    static const std::string name = "/tmp/zavo_mp4_fuzz_" + std::to_string(getpid()) + ".m4a";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    for (const char* format : {"MP4[io-readahead=0]", "MOV[io-readahead=0]", "MP4[io-readahead=0,stream=2]"}) {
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
