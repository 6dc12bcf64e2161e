// Reading and writing through a region filter's slots, for the label and subtitle file tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/region_fixture.h"
#include "support/region_io_fixture.h"
#include "zavosignal/audio_labels.h"
#include "zavosignal/audio_regionfilter.h"

namespace labeltest {

// One region as a filter delivered it.
struct Got {
    std::string label;
    std::string comment;
    double begin;
    double length;
    int track;
    bool hasParent;
    std::string uuid;
    int channel;
};

inline _AUDIOREGIONFILTER* filter(const char* name) {
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_READ_FILE, name);
    EXPECT_NE(f, nullptr) << name;
    return f;
}

// Every region the reader hands out, which it then closes.
inline std::vector<Got> drain(_AUDIOREGIONFILTER* f, void* reader) {
    std::vector<Got> out;
    if (!reader) return out;
    for (int guard = 0; guard < 10000000; ++guard) {
        _AUDIOREGION* r = nullptr;
        if (f->readRegion(reader, &r) != 1 || !r) break;
        const char* c = AUDIOREGION_GetComment(r);
        out.push_back({AUDIOREGION_GetLabel(r), c ? c : "", AUDIOREGION_Begin(r), AUDIOREGION_Length(r),
                       AUDIOREGION_GetTrackIndex(r), AUDIOREGION_HasParent(r), AUDIOREGION_GetUUID(r),
                       AUDIOREGION_GetChannel(r)});
        AUDIOREGION_Dispose(&r);
    }
    f->closeReader(reader);
    return out;
}

inline std::vector<Got> readFile(const char* name, const std::string& path, const char* params = "") {
    _AUDIOREGIONFILTER* f = filter(name);
    if (!f) return {};
    void* reader = f->openFile(path.c_str(), params);
    EXPECT_NE(reader, nullptr) << path;
    return drain(f, reader);
}

inline std::vector<Got> readText(const char* name, const std::string& text, const char* params = "") {
    regioniotest::TempDir dir;
    const std::string path = dir.file("in.txt");
    regioniotest::writeText(path, text);
    return readFile(name, path, params);
}

// Output of a shell command (stdout), "" when it could not run.
inline std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

} // namespace labeltest
