// Region files beside the audio: the question at open, retiring files to backups, SRT groups, a
// write that fails under a file size limit, and SRT files read by ffmpeg.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "document/document_internal.h"
#include "support/engine_support.h"

using namespace enginetest;

extern "C" {
ZAVO_API bool _ZAVOAUDIO_RefreshExternalRegionFiles(_ZAVOAUDIO* h);
}

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

struct Logs {
    static void receive(void* context, int, const char* text) {
        auto* self = static_cast<Logs*>(context);
        std::lock_guard<std::mutex> guard(self->mutex);
        self->lines.emplace_back(text);
    }
    Logs() {
        logger = ZKLOG_CreateLogger(&Logs::receive, this);
        previous = ZKLOG_SetDefaultLogger(logger);
    }
    ~Logs() {
        ZKLOG_SetDefaultLogger(previous);
        ZKLOG_CloseLogger(logger);
    }
    bool contains(const std::string& part) {
        std::lock_guard<std::mutex> guard(mutex);
        for (auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
    _ZKLOGGER* logger = nullptr;
    _ZKLOGGER* previous = nullptr;
};

// A document over a sox-made WAV with one annotation track of the given file type and regions.
_ZAVOAUDIO* annotated(const std::string& wav, const char* id, const char* label, int type, int regions) {
    _ZAVOAUDIO* h = ZAVOAUDIO_OpenEx(wav.c_str(), "AUTO", 0);
    if (!h) return nullptr;
    ZAVOAUDIO_AddCustomTrackEx(h, id, label, nullptr);
    ZAVOAUDIO_SetCustomTrackFileType(h, id, type, nullptr);
    for (int i = 0; i < regions; ++i) {
        const int64_t b = 100 + 400 * static_cast<int64_t>(i);
        std::string text = std::string(label) + " " + std::to_string(i);
        ZAVOAUDIO_CreateRegionEx2(h, id, b, b + 300, text.c_str(), nullptr, nullptr, 0, nullptr);
    }
    return h;
}

} // namespace

TEST(RegionFiles, AJsonFileBesideTheAudioIsAskedAboutOnce) {
    TempDir dir;
    const std::string wav = MakeWav(dir, "take.wav", 1.0, 8000, 1);
    {
        _ZAVOAUDIO* h = annotated(wav, "rf_json_words", "Words", AUDIOCUSTOMTRACK_FILETYPE_JSON, 3);
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(_ZAVOAUDIO_RefreshExternalRegionFiles(h));
        ASSERT_TRUE(ZAVOAUDIO_SaveExternalRegions(h));
        ZAVOAUDIO_CloseEx(h, 0);
    }
    ASSERT_TRUE(exists(dir.path("take.json")));
    {
        Recorder ask(nullptr);
        ask.answer(ZAVOEVENT_LOAD_EXTERNAL_REGION_FILE, 0);
        _ZAVOAUDIO* h = ZAVOAUDIO_OpenEx(wav.c_str(), "AUTO", 0);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(ask.count(ZAVOEVENT_LOAD_EXTERNAL_REGION_FILE), 1);
        EXPECT_LT(ZAVOAUDIO_FindCustomTrackIndex(h, "rf_json_words"), 0);
        ZAVOAUDIO_ReadExternalRegions(h);
        EXPECT_EQ(ask.count(ZAVOEVENT_LOAD_EXTERNAL_REGION_FILE), 1);
        ZAVOAUDIO_CloseEx(h, 0);
    }
    {
        Recorder ask(nullptr);
        _ZAVOAUDIO* h = ZAVOAUDIO_OpenEx(wav.c_str(), "AUTO", 0);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(ask.count(ZAVOEVENT_LOAD_EXTERNAL_REGION_FILE), 1);
        const int t = ZAVOAUDIO_FindCustomTrackIndex(h, "rf_json_words");
        ASSERT_GE(t, 0);
        EXPECT_EQ(ZAVOAUDIO_CountRegionsOfTrack(h, t, 0), 3);
        EXPECT_TRUE(h->state->flags & ZAVOAUDIO_STATUS_EXTERNALREGIONS);
        ZAVOAUDIO_CloseEx(h, 0);
    }
}

TEST(RegionFiles, RetiringKeepsOlderBackupsAndFailedWritesKeepTheOldFile) {
    TempDir dir;
    const std::string wav = MakeWav(dir, "talk.wav", 2.0, 8000, 1);
    _ZAVOAUDIO* h = annotated(wav, "rf_json_retire", "Notes", AUDIOCUSTOMTRACK_FILETYPE_JSON, 2);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(_ZAVOAUDIO_RefreshExternalRegionFiles(h));
    ASSERT_TRUE(ZAVOAUDIO_SaveExternalRegions(h));
    const std::string json = dir.path("talk.json");
    const std::string before = readAll(json);
    ASSERT_FALSE(before.empty());

    // A write that fails under a file size limit leaves the old file byte-identical.
    const int t = ZAVOAUDIO_FindCustomTrackIndex(h, "rf_json_retire");
    for (int i = 0; i < 2000; ++i)
        ZAVOAUDIO_CreateRegionEx2(h, "rf_json_retire", 5 * i, 5 * i + 3, "a fairly long label for a region",
                                  nullptr, nullptr, ZAVOREGION_CREATE_NOUNDO, nullptr);
    ASSERT_GT(ZAVOAUDIO_CountRegionsOfTrack(h, t, 0), 1000);
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = before.size() + 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int written = ZAVOAUDIO_SaveExternalRegions(h);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(readAll(json), before);

    // Removing the last JSON track retires the file to the first free backup name.
    WriteFile(json + ".bkp", "older backup");
    ASSERT_TRUE(ZAVOAUDIO_RemoveCustomTrackEx(h, "rf_json_retire", nullptr));
    EXPECT_FALSE(_ZAVOAUDIO_RefreshExternalRegionFiles(h));
    EXPECT_FALSE(exists(json));
    EXPECT_EQ(readAll(json + ".bkp"), "older backup");
    EXPECT_EQ(readAll(json + ".1.bkp"), before);
    ZAVOAUDIO_CloseEx(h, 0);
}

TEST(RegionFiles, SrtGroupsAreNamedAndAFailedGroupMovesNothing) {
    TempDir dir;
    const std::string wav = MakeWav(dir, "film.wav", 2.0, 8000, 1);
    _ZAVOAUDIO* h = annotated(wav, "rf_srt_english", "English", AUDIOCUSTOMTRACK_FILETYPE_SRT, 2);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(ZAVOAUDIO_AddCustomTrackEx(h, "rf_srt_french", "French", nullptr));
    ASSERT_TRUE(ZAVOAUDIO_SetCustomTrackFileType(h, "rf_srt_french", AUDIOCUSTOMTRACK_FILETYPE_SRT, nullptr));
    ASSERT_NE(
        ZAVOAUDIO_CreateRegionEx2(h, "rf_srt_french", 8000, 12000, "Bonjour", nullptr, nullptr, 0, nullptr),
        nullptr);
    ASSERT_TRUE(_ZAVOAUDIO_RefreshExternalRegionFiles(h));
    ASSERT_TRUE(ZAVOAUDIO_SaveExternalRegions(h));
    char english[2048], french[2048];
    const char* e[] = {"English"};
    const char* f[] = {"French"};
    ASSERT_TRUE(AUDIOSRT_BuildSidecarName(wav.c_str(), e, 1, english, sizeof english));
    ASSERT_TRUE(AUDIOSRT_BuildSidecarName(wav.c_str(), f, 1, french, sizeof french));
    ASSERT_TRUE(exists(english)) << english;
    ASSERT_TRUE(exists(french)) << french;

    // ffmpeg reads the cue times written here.
    const std::string out = dir.path("french_out.srt");
    enginetest::Run("ffmpeg -v error -y -i '" + std::string(french) + "' -f srt '" + out + "'");
    EXPECT_NE(readAll(out).find("00:00:01,000 --> 00:00:01,500"), std::string::npos) << readAll(out);
    EXPECT_NE(readAll(out).find("Bonjour"), std::string::npos);

    // The French target becomes a folder: the write fails, the line is logged, nothing is moved.
    std::remove(french);
    ASSERT_EQ(::mkdir(french, 0700), 0);
    ASSERT_NE(
        ZAVOAUDIO_CreateRegionEx2(h, "rf_srt_french", 13000, 14000, "Encore", nullptr, nullptr, 0, nullptr),
        nullptr);
    ASSERT_TRUE(
        ZAVOAUDIO_SetCustomTrackFileType(h, "rf_srt_english", AUDIOCUSTOMTRACK_FILETYPE_JSON, nullptr));
    const std::string englishBefore = readAll(english);
    Logs logs;
    EXPECT_FALSE(ZAVOAUDIO_SaveExternalRegions(h));
    EXPECT_TRUE(
        logs.contains("_SaveSrtSidecarGroups: at least one SRT sidecar failed to write; skipping retirement "
                      "of stale sidecars this round"));
    EXPECT_EQ(readAll(english), englishBefore);
    EXPECT_FALSE(exists(std::string(english) + ".bkp"));
    ZAVOAUDIO_CloseEx(h, 0);
}

TEST(RegionFiles, SavingTheDocumentWritesItsRegionFilesBesideTheNewName) {
    TempDir dir;
    const std::string wav = MakeWav(dir, "source.wav", 1.0, 8000, 1);
    const std::string named = dir.path("named.json");
    _ZAVOAUDIO* h = annotated(wav, "rf_json_saved", "Saved", AUDIOCUSTOMTRACK_FILETYPE_JSON, 2);
    ASSERT_NE(h, nullptr);
    // A file the user named for reading is never moved aside by a save.
    ASSERT_TRUE(ZAVOAUDIO_SaveRegionsAs(h, 255, named.c_str(), "JSON", 0));
    ASSERT_TRUE(ZAVOAUDIO_ReadRegions(h, named.c_str(), "JSON"));
    const std::string copy = dir.path("copy.wav");
    ASSERT_EQ(ZAVOAUDIO_SaveAsEx(h, copy.c_str(), "WAV[nbits=16]", 0), 1);
    EXPECT_TRUE(exists(dir.path("copy.json")));
    EXPECT_TRUE(exists(named));
    EXPECT_FALSE(exists(dir.path("source.json")));
    ZAVOAUDIO_CloseEx(h, 0);
}

TEST(RegionFiles, EmptyTruncatedOrBinaryFilesBesideTheAudioChangeNothing) {
    TempDir dir;
    const std::string wav = MakeWav(dir, "bad.wav", 1.0, 8000, 1);
    std::string valid;
    {
        _ZAVOAUDIO* h = annotated(wav, "rf_json_bad", "Bad", AUDIOCUSTOMTRACK_FILETYPE_JSON, 3);
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(_ZAVOAUDIO_RefreshExternalRegionFiles(h));
        ASSERT_TRUE(ZAVOAUDIO_SaveExternalRegions(h));
        ZAVOAUDIO_CloseEx(h, 0);
        valid = readAll(dir.path("bad.json"));
        ASSERT_GT(valid.size(), 20u);
    }
    const std::vector<std::string> contents = {"", valid.substr(0, valid.size() / 2), std::string("\x00\xff\x13\x37", 4),
                                               std::string(4096, '\x80')};
    for (const std::string& bytes : contents) {
        WriteFile(dir.path("bad.json"), bytes);
        Recorder ask(nullptr);
        _ZAVOAUDIO* h = ZAVOAUDIO_OpenEx(wav.c_str(), "AUTO", 0);
        ASSERT_NE(h, nullptr);
        // The signal library does not take such a file for a region file, or fails to read it.
        EXPECT_LE(ask.count(ZAVOEVENT_LOAD_EXTERNAL_REGION_FILE), 1);
        EXPECT_EQ(ZAVOAUDIO_CountRegions(h, 3), 0) << bytes.size();
        EXPECT_LT(ZAVOAUDIO_FindCustomTrackIndex(h, "rf_json_bad"), 0);
        EXPECT_EQ(readAll(dir.path("bad.json")), bytes);
        EXPECT_TRUE(ZAVOAUDIO_ReadExternalRegions(h));
        EXPECT_EQ(ZAVOAUDIO_CountRegions(h, 3), 0);
        ZAVOAUDIO_CloseEx(h, 0);
    }
}

TEST(RegionFiles, AFormatCanLeaveTheRegionFilesUnwritten) {
    TempDir dir;
    const std::string wav = MakeWav(dir, "quiet.wav", 1.0, 8000, 1);
    _ZAVOAUDIO* h = annotated(wav, "rf_json_quiet", "Quiet", AUDIOCUSTOMTRACK_FILETYPE_JSON, 1);
    ASSERT_NE(h, nullptr);
    const std::string copy = dir.path("plain.wav");
    ASSERT_EQ(ZAVOAUDIO_SaveAsEx(h, copy.c_str(), "WAV[nbits=16,dont_save_external_regions=1]", 0), 1);
    EXPECT_FALSE(exists(dir.path("plain.json")));
    ZAVOAUDIO_CloseEx(h, 0);
}
