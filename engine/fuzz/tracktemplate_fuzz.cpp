// Arbitrary bytes as a track template file: checked, summarised and applied to a fresh document.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "zavo/zavo.h"
#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"

namespace {

_ZAVOAUDIO* document() {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=8000,nc=2");
    std::vector<float> zeros(1600, 0.0f);
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, zeros.data(), 800);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return ZAVOAUDIO_NewFromSignalEx(s, false, 0);
}

const std::string& path() {
    static const std::string p = "/tmp/zavo_tracktemplate_fuzz_" + std::to_string(::getpid()) + ".json";
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path().c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    char error[256], name[64];
    _ZAVOTRACKTEMPLATEINFO info;
    ZAVOAUDIO_ValidateTrackTemplateJSON(path().c_str(), error, sizeof error);
    ZAVOAUDIO_GetTrackTemplateNameJSON(path().c_str(), name, sizeof name, error, sizeof error);
    ZAVOAUDIO_GetTrackTemplateInfoJSON(path().c_str(), &info, error, 8);
    _ZAVOAUDIO* h = document();
    const int tracks = ZAVOAUDIO_NumCustomTracks(h);
    if (!ZAVOAUDIO_ApplyTrackTemplateJSON(h, path().c_str(), 0, error, sizeof error)) {
        // A refused template leaves no live track behind.
        for (int t = tracks; t < ZAVOAUDIO_NumCustomTracks(h); ++t)
            if (!ZAVOAUDIO_CustomTrackIsDeleted(h, t)) __builtin_trap();
    } else if (ZAVOUNDO_UndoCount(h) != 1) {
        __builtin_trap();
    }
    ZAVOAUDIO_Close(h);
    return 0;
}
