// Arbitrary bytes as a label or subtitle region file: through the filter's own slots and read into
// a signal through the framework.
#pragma once

#include <cstdint>
#include <string>

#include "zavokit/zk_io.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionfilter.h"
#include "zavosignal/audio_signal.h"

inline void fuzzRegionFile(const uint8_t* data, size_t size, const char* filterName, const char* params) {
    if (size > 262144) return;
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_READ_FILE, filterName);
    if (!f) __builtin_trap();
    _HFile* stream = ZKIO_CreateMemoryStream("fuzz.txt", data, static_cast<int64_t>(size));
    if (f->probe) {
        f->probe(stream);
        ZKIO_Seek(stream, 0, 0);
    }
    if (f->openStream) {
        if (void* r = f->openStream(stream, params)) {
            char buf[256];
            const int tracks = f->countTracks ? f->countTracks(r) : 0;
            for (int t = 0; t < tracks && t < 64; ++t)
                for (int p = 0; p < 3; ++p)
                    f->getTrackProperty(r, t, p, buf, sizeof buf);
            for (int guard = 0; guard < 1000000; ++guard) {
                _AUDIOREGION* region = nullptr;
                if (f->readRegion(r, &region) != 1 || !region) break;
                AUDIOREGION_Dispose(&region);
            }
            f->closeReader(r);
        }
    }
    ZKIO_Seek(stream, 0, 0);
    _audio_format fmt;
    AUDIO_FormatEx(&fmt, 1000, 1, 16);
    if (_AUDIOSIGNAL* s = AUDIOSIGNAL_NewEx(fmt)) {
        const std::string format = std::string(filterName) + (params && *params ? "[" + std::string(params) + "]" : "");
        AUDIOSIGNAL_ReadRegionsFromHFileEx(s, stream, format.c_str(), AUDIOREGION_READ_KEEPCHANGES);
        AUDIOSIGNAL_Destroy(s);
    }
    ZKIO_CloseFile(stream);
}
