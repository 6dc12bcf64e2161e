// Arbitrary bytes as a cue sheet: validation, tracks, disc fields, rendering, and the region filter.
#include <cstring>
#include <string>
#include <vector>

#include "label_fuzz_common.h"
#include "zavosignal/audio_labels.h"
#include "zavosignal/audio_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    AUDIOCUE_IsValid(text.c_str(), static_cast<int>(size));
    const int n = AUDIOCUE_CountTracks(text.c_str());
    std::vector<_AUDIOCUETRACK> tracks(static_cast<size_t>(n > 0 ? n : 1));
    const int got = AUDIOCUE_GetTracks(text.c_str(), tracks.data(), static_cast<int>(tracks.size()));
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOCUE_ExtractMetadata(text.c_str(), m);
    const int room = AUDIOCUE_RenderSize("a.wav", m, tracks.data(), got);
    std::vector<char> out(static_cast<size_t>(room > 0 ? room : 0) + 1);
    const int written = AUDIOCUE_RenderToBuffer("a.wav", m, tracks.data(), got, out.data(), static_cast<int>(out.size()));
    if (written < 0 || written >= static_cast<int>(out.size()) || std::strlen(out.data()) != static_cast<size_t>(written))
        __builtin_trap();
    AUDIOMETADATA_Destroy(m);
    fuzzRegionFile(data, size, "CUESHEET", "prefer_regions=1");
    return 0;
}
