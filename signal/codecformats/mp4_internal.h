// Inside the MP4 filters: the parsed file (tracks, their sample tables and chapters over
// libavformat's mov demuxer), the box walk for edit lists and free-form items.
#pragma once

#include "zavosignal/audio_mp4.h"

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVIOContext;

namespace zavo::mp4 {

struct Sample {
    int64_t pos = 0;
    int32_t size = 0;
    int64_t time = 0;     // in the track's time scale
    int64_t duration = 0; // in the track's time scale
};

struct Track {
    int id = 0;            // the track id
    int index = 0;         // the demuxer's stream index
    char kind[5] = {};     // sample entry: "mp4a", "alac", "samr", ...
    bool sound = false;
    int codec = 0;         // AVCodecID
    int sampleRate = 0;
    int channels = 0;
    int64_t bitRate = 0;
    int64_t timeScale = 0;
    int64_t duration = 0;  // in the time scale
    std::vector<uint8_t> config; // decoder configuration (ASC, ALAC cookie)
    std::vector<Sample> samples;
    // First edit with media: its start in the media time scale and length in the movie's.
    bool hasEdit = false;
    int64_t editMediaTime = 0;
    int64_t editDuration = 0;
};

struct Chapter {
    double start = 0; // seconds
    double duration = 0;
    std::string title;
};

struct FreeItem {
    std::string mean, name;
    int type = 0;
    std::string data;
};

} // namespace zavo::mp4

struct _AUDIOMP4FILE {
    _HFile* stream = nullptr;
    _AUDIOFILE* audioFile = nullptr;
    int mode = 0;
    int64_t fileSize = 0;
    std::string majorBrand;
    int64_t movieTimeScale = 0;
    std::vector<zavo::mp4::Track> tracks;
    std::vector<zavo::mp4::Chapter> chapters;
    std::vector<zavo::mp4::FreeItem> freeItems;
};

namespace zavo::mp4 {

// The major brand at bytes 8..11 behind "ftyp" at 4..7; empty when there is none.
std::string readBrand(_HFile* stream);
// Reads one sample's bytes into out; false when it lies outside the file or the read fails.
bool readSample(_AUDIOMP4FILE* file, const Sample& sample, std::vector<uint8_t>& out);
// The index of the sample holding time (track time scale), or -1.
int64_t sampleAtTime(const Track& track, int64_t time);

} // namespace zavo::mp4
