// Arbitrary bytes as a transport container's region records: tracks, properties and regions read.
#include "zavokit/zk_io.h"
#include "zavosignal/audio_regionfilter.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    _AUDIOREGIONFILTER* filter = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_READ_STREAM, "ASIG");
    if (!filter) return 0;
    _HFile* stream = ZKIO_CreateMemoryStream("fuzz.asig", data, int64_t(size));
    if (!stream) return 0;
    if (void* reader = filter->openStream(stream, "")) {
        char text[AUDIOREGIONFILTER_PROP_SIZE];
        const int tracks = filter->countTracks(reader);
        for (int t = 0; t < tracks; ++t)
            for (int k = 0; k < 8; ++k)
                filter->getTrackProperty(reader, t, k, text, sizeof text);
        filter->countRegions(reader);
        for (int i = 0; i < 4096; ++i) {
            _AUDIOREGION* region = nullptr;
            if (filter->readRegion(reader, &region) != 1 || !region) break;
            AUDIOREGION_Dispose(&region);
        }
        filter->closeReader(reader);
    }
    ZKIO_CloseFile(stream);
    return 0;
}
