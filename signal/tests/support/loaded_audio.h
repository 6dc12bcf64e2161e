// Reading a whole file through the audio file handle, as the codec tests compare it.
#pragma once

#include "zavosignal/audio_file.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Every frame as float, with the file's disk format and length; opened is false when it failed.
struct LoadedAudio {
    std::vector<float> samples;
    _audio_format format{};
    int64_t length = 0;
    bool opened = false;
};

inline LoadedAudio load(const std::string& name, const char* formatText = "AUTO") {
    LoadedAudio out;
    int error = 0;
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), formatText, &error);
    if (!file) return out;
    out.opened = true;
    AUDIO_GetAudioDiskFileFormat(file, &out.format);
    out.length = AUDIO_Length(file);
    const int ch = std::max<int>(1, out.format.numChannels);
    std::vector<float> piece(4096 * size_t(ch));
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, piece.data(), 4096)) > 0;)
        out.samples.insert(out.samples.end(), piece.begin(), piece.begin() + n * ch);
    AUDIO_ReadFinished(file);
    AUDIO_CloseFile(file);
    return out;
}
