// Reads a whole audio file through the file handle, for the format filter tests.
#pragma once

#include "zavosignal/audio_file.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace filetest {

struct Loaded {
    std::vector<float> samples;
    _audio_format format{};
    int64_t length = 0;
    int error = 0;
    bool opened = false;
};

// Every frame of the file as the caller sees it; opened false (error set) when it does not open.
inline Loaded load(const std::string& name, const char* formatText = "AUTO") {
    Loaded out;
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), formatText, &out.error);
    if (!file) return out;
    out.opened = true;
    AUDIO_GetAudioFileFormat(file, &out.format);
    out.length = AUDIO_Length(file);
    const int ch = std::max<int>(1, out.format.numChannels);
    std::vector<float> piece(4096 * size_t(ch));
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, piece.data(), 4096)) > 0;)
        out.samples.insert(out.samples.end(), piece.begin(), piece.begin() + n * ch);
    AUDIO_CloseFile(file);
    return out;
}

} // namespace filetest
