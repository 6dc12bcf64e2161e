#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/region_io_fixture.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_regionfilter.h"

using namespace regioniotest;

namespace {

_AUDIOREGIONFILTER* externalByName(const char* name) {
    _AUDIOREGIONFILTER* all[64];
    const int n = AUDIO_GetExternalRegionFilters(all, 64);
    for (int i = 0; i < n; ++i)
        if (std::strcmp(all[i]->name, name) == 0) return all[i];
    return nullptr;
}

void* openNothing(_HFile*, const char*) {
    return nullptr;
}
int readNothing(void*, _AUDIOREGION** r) {
    *r = nullptr;
    return 1;
}
int closeOk(void*) {
    return 1;
}
int acceptAll(_HFile*) {
    return 1;
}

_AUDIOREGIONFILTER streamFilter(const char* name, uint32_t flags) {
    _AUDIOREGIONFILTER f{};
    std::strncpy(f.name, name, sizeof f.name - 1);
    f.flags = flags;
    f.openStream = openNothing;
    f.probe = acceptAll;
    f.readRegion = readNothing;
    f.closeReader = closeOk;
    return f;
}

struct StreamCloser {
    void operator()(_HFile* s) const { ZKIO_CloseFile(s); }
};
using StreamPtr = std::unique_ptr<_HFile, StreamCloser>;

StreamPtr memoryStream(const std::string& text) {
    return StreamPtr(ZKIO_CreateMemoryStream("test", text.data(), static_cast<int64_t>(text.size())));
}

} // namespace

TEST(RegionFilter, AddRefusesDuplicatesAndTheHundredTwentyNinth) {
    _AUDIOREGIONFILTER wav = streamFilter("WAV", 0x02);
    EXPECT_EQ(AUDIO_AddRegionFilter(&wav), 0);
    EXPECT_EQ(AUDIO_AddRegionFilter(nullptr), 0);

    std::vector<_AUDIOREGIONFILTER> added(AUDIOREGIONFILTER_MAX_ADDED + 1);
    for (size_t i = 0; i < added.size(); ++i)
        added[i] = streamFilter(("T" + std::to_string(i)).c_str(), 0x02);
    for (int i = 0; i < AUDIOREGIONFILTER_MAX_ADDED; ++i)
        ASSERT_EQ(AUDIO_AddRegionFilter(&added[i]), 1) << i;
    EXPECT_EQ(AUDIO_AddRegionFilter(&added.back()), 0);
    _AUDIOREGIONFILTER again = streamFilter("T5", 0x02);
    EXPECT_EQ(AUDIO_DelRegionFilter(&added[0]), 1);
    EXPECT_EQ(AUDIO_AddRegionFilter(&again), 0); // the name is still taken
    EXPECT_EQ(AUDIO_DelRegionFilter(&added[0]), 0);
    EXPECT_EQ(AUDIO_DelRegionFilter(&JSonRegionFilter), 0); // built-in descriptors stay
    for (int i = 1; i < AUDIOREGIONFILTER_MAX_ADDED; ++i)
        EXPECT_EQ(AUDIO_DelRegionFilter(&added[i]), 1);
}

TEST(RegionFilter, LookupsByNameTagAndType) {
    EXPECT_EQ(AUDIO_FindRegionFilter(AUDIOREGIONFILTER_READ_FILE, "JSON"), &JSonRegionFilter);
    EXPECT_EQ(AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_STREAM, "JSON"), nullptr);
    _AUDIOREGIONFILTER* flac = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_READ_CHAPTERS, "FLAC");
    ASSERT_NE(flac, nullptr);
    EXPECT_EQ(flac->containerTag, 19);
    _AUDIOREGIONFILTER* oggFlac = AUDIO_FindRegionFilterContainer(AUDIOREGIONFILTER_READ_CHAPTERS, 16);
    ASSERT_NE(oggFlac, nullptr);
    EXPECT_STREQ(oggFlac->description, "Ogg Flac Chapters");
    EXPECT_EQ(AUDIO_ContainerSupportRegions(3), 1);
    EXPECT_EQ(AUDIO_ContainerSupportRegions(4242), 0);
    EXPECT_STREQ(AUDIO_GetRegionTrackFileTypeLabel(1), "Default");
    EXPECT_STREQ(AUDIO_GetRegionTrackFileTypeLabel(3), "SRT");
    EXPECT_EQ(AUDIO_GetRegionTrackFileTypeLabel(99), nullptr);
    EXPECT_EQ(AUDIO_GetExternalRegionFilters(nullptr, 4), 0);
    _AUDIOREGIONFILTER* two[2];
    EXPECT_EQ(AUDIO_GetExternalRegionFilters(two, 2), 2);
}

TEST(RegionFilter, AutoSelectionProbesTheStream) {
    StreamPtr binary = memoryStream(std::string("FORM\0\0\0\0AIFF", 12));
    StreamPtr json = memoryStream("  {\"annotations\": {}}");
    StreamPtr wave = memoryStream(std::string("RIFF\0\0\0\0WAVE", 12));
    _AUDIOREGIONFILTER* waveFilter = AUDIO_SelectRegionFilter(AUDIOREGIONFILTER_READ_STREAM, wave.get(), "AUTO");
    ASSERT_NE(waveFilter, nullptr);
    EXPECT_STREQ(waveFilter->name, "WAV");
    _AUDIOREGIONFILTER* aiffFilter = AUDIO_SelectRegionFilter(AUDIOREGIONFILTER_READ_STREAM, binary.get(), "AUTO");
    ASSERT_NE(aiffFilter, nullptr);
    EXPECT_STREQ(aiffFilter->name, "AIFF");
    StreamPtr unknown = memoryStream(std::string("XXXX\0\0\0\0YYYY", 12));
    // No probe accepts it: the first stream reader without a probe bit (MP3 chapters) takes it, and
    // its reader then refuses the stream.
    _AUDIOREGIONFILTER* unprobed = AUDIO_SelectRegionFilter(AUDIOREGIONFILTER_READ_STREAM, unknown.get(), "AUTO");
    ASSERT_NE(unprobed, nullptr);
    EXPECT_STREQ(unprobed->name, "MP3");
    EXPECT_EQ(unprobed->openStream(unknown.get(), nullptr), nullptr);
    EXPECT_EQ(AUDIO_SelectRegionFilter(AUDIOREGIONFILTER_READ_STREAM, json.get(), "AUTO"), &JSonRegionFilter);
    EXPECT_EQ(AUDIO_SelectRegionFilter(AUDIOREGIONFILTER_READ_STREAM, binary.get(), "JSON"), nullptr);

    // A catch-all reader takes what no probe accepts.
    _AUDIOREGIONFILTER catchAll = streamFilter("CATCHALL", 0x82);
    ASSERT_EQ(AUDIO_AddRegionFilter(&catchAll), 1);
    EXPECT_EQ(AUDIO_SelectRegionFilter(AUDIOREGIONFILTER_READ_STREAM, binary.get(), "AUTO"), &catchAll);
    // Without the probe bit a named filter is taken unprobed.
    _AUDIOREGIONFILTER plain = streamFilter("PLAIN", 0x02);
    plain.probe = nullptr;
    ASSERT_EQ(AUDIO_AddRegionFilter(&plain), 1);
    EXPECT_EQ(AUDIO_SelectRegionFilter(AUDIOREGIONFILTER_READ_STREAM, nullptr, "PLAIN"), &plain);
    EXPECT_EQ(AUDIO_DelRegionFilter(&catchAll), 1);
    EXPECT_EQ(AUDIO_DelRegionFilter(&plain), 1);
}

TEST(RegionFilter, ExternalFileSearchOrder) {
    TempDir dir;
    const std::string audio = dir.file("song.wav");
    writeText(audio, "audio");
    _AUDIOREGIONFILTER* tgrid = externalByName("TGRID");
    ASSERT_NE(tgrid, nullptr);
    char out[1024];
    EXPECT_EQ(AUDIO_DefaultExternalRegionFile(tgrid, audio.c_str(), out, sizeof out), 0);
    // Each later name is found only while the earlier ones are missing.
    const char* order[] = {"song.tgrid", "song.textgrid", "song.TextGrid"};
    for (const char* name : order) {
        SCOPED_TRACE(name);
        writeText(dir.file(name), "x");
        ASSERT_EQ(AUDIO_DefaultExternalRegionFile(tgrid, audio.c_str(), out, sizeof out), 1);
        EXPECT_EQ(std::string(out), dir.file(name));
    }
    EXPECT_EQ(AUDIO_DefaultExternalRegionFile(tgrid, "stream://song.wav", out, sizeof out), 0);
    EXPECT_EQ(AUDIO_DefaultExternalRegionFile(tgrid, "ddp://song.wav", out, sizeof out), 0);
    EXPECT_EQ(AUDIO_DefaultExternalRegionFile(tgrid, audio.c_str(), out, 4), 0); // no room
}

TEST(RegionFilter, RegionFileBesideAnAudioFile) {
    TempDir dir;
    const std::string audio = dir.file("take.flac");
    writeText(audio, "audio");
    char file[1024], name[48];
    ASSERT_EQ(AUDIO_GetRegionFileDescription(audio.c_str(), 1, file, sizeof file, name, sizeof name), 1);
    EXPECT_EQ(std::string(file), dir.file("take.json"));
    EXPECT_STREQ(name, "JSON");
    EXPECT_EQ(AUDIO_GetRegionFileDescription("http://example.org/take.flac", 1, file, sizeof file, name,
                                             sizeof name),
              0);
    EXPECT_EQ(AUDIO_GetRegionFileDescription(audio.c_str(), 0, file, sizeof file, name, sizeof name), 0);

    EXPECT_EQ(AUDIO_HasExternalRegionFile(audio.c_str(), 1, file, sizeof file, name, sizeof name), 0);
    writeText(dir.file("take.json"), "not regions");
    EXPECT_EQ(AUDIO_HasExternalRegionFile(audio.c_str(), 1, file, sizeof file, name, sizeof name), 0);
    writeText(dir.file("take.json"), R"({"annotations": {"regions": []}})");
    std::memset(file, 0, sizeof file);
    ASSERT_EQ(AUDIO_HasExternalRegionFile(audio.c_str(), 1, file, sizeof file, name, sizeof name), 1);
    EXPECT_EQ(std::string(file), dir.file("take.json"));
    EXPECT_STREQ(name, "JSON");
}
