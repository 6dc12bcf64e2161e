// Opening, linking, renaming, resetting and closing documents.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "document/document_internal.h"
#include "support/engine_support.h"

using namespace enginetest;
namespace fs = std::filesystem;

TEST(DocumentOpen, AutoOnASoxWavSettlesToTheWavTag) {
    TempDir dir;
    std::string path = MakeWav(dir, "tone.wav", 0.25, 48000, 2, 24);
    _ZAVOAUDIO* h = ZAVOAUDIO_OpenEx(path.c_str(), "AUTO", 0);
    ASSERT_NE(h, nullptr);
    char tag[64] = {0};
    ASSERT_TRUE(AUDIO_GetTagFromFormat(ZAVOAUDIO_GetSignalFormatRef(h), tag));
    std::string format = ZAVOAUDIO_GetFileFormatString(h);
    EXPECT_EQ(format.rfind(tag, 0), 0u) << format;
    EXPECT_EQ(format.find("AUTO"), std::string::npos);
    if (format.size() > std::strlen(tag)) {
        EXPECT_EQ(format[std::strlen(tag)], '[');
        EXPECT_EQ(format.back(), ']');
    }
    EXPECT_EQ(ZAVOAUDIO_NumSamples(h), 12000);
    EXPECT_EQ(ZAVOAUDIO_NumChannels(h), 2);
    EXPECT_TRUE(ZAVOAUDIO_HasFileName(h));
    EXPECT_TRUE(ZAVOAUDIO_IsOpen(h));
    EXPECT_FALSE(ZAVOAUDIO_IsLink(h));
    EXPECT_FALSE(ZAVOAUDIO_HasChangesEx(h, 7));
    EXPECT_TRUE(ZAVOAUDIO_HasLocalPath(h));
    EXPECT_STREQ(ZAVOAUDIO_GetFileName(h), path.c_str());
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(DocumentOpen, FormatParametersThatWouldChainAnEffectAreNotKept) {
    TempDir dir;
    std::string path = MakeWav(dir, "tone.wav", 0.1);
    _ZAVOAUDIO* h = ZAVOAUDIO_OpenEx(path.c_str(), "AUTO", 0);
    ASSERT_NE(h, nullptr);
    _audio_format* f = ZAVOAUDIO_GetSignalFormatRef(h);
    const char* own = f->formatParams;
    char tag[64] = {0};
    ASSERT_TRUE(AUDIO_GetTagFromFormat(f, tag));
    struct {
        const char* params;
        std::string expected;
    } cases[] = {
        {"bitrate=128", std::string(tag) + "[bitrate=128]"},
        {"", tag},
        {"a=1]:GAIN[gain=9", tag},
        {"a=[1]", tag},
        {"x=1:y", tag},
    };
    for (auto& c : cases) {
        f->formatParams = c.params;
        ASSERT_EQ(ZAVOAUDIO_SetFileFormat(h, "AUTO"), 1);
        _ZAVOTEST_SettleFormatString(h);
        EXPECT_EQ(std::string(ZAVOAUDIO_GetFileFormatString(h)), c.expected) << c.params;
    }
    // Another format text keeps its own options; only "AUTO" inside it becomes the tag.
    f->formatParams = nullptr;
    ASSERT_EQ(ZAVOAUDIO_SetFileFormat(h, "AUTO[x=1]"), 1);
    _ZAVOTEST_SettleFormatString(h);
    EXPECT_EQ(std::string(ZAVOAUDIO_GetFileFormatString(h)), std::string(tag) + "[x=1]");
    f->formatParams = own;
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(DocumentOpen, OpenSendsItsNoticesAndHidesFromRecentOnRequest) {
    TempDir dir;
    std::string path = MakeWav(dir, "tone.wav", 0.1);
    Recorder all;
    _ZAVOAUDIO* h = ZAVOAUDIO_OpenEx(path.c_str(), "AUTO", ZAVOAUDIO_OPEN_NORECENT);
    ASSERT_NE(h, nullptr);
    // The open itself, and its signal read and region read routed through the registry.
    EXPECT_EQ(all.count(ZAVOEVENT_PROCESS_FINISHED), 3);
    EXPECT_EQ(all.count(ZAVODATABASE_UPDATE_AUDIO), 1);
    EXPECT_EQ(all.count(ZAVODATABASE_UPDATE_RECENT_FILENAME), 0);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
    all.clear();
    h = ZAVOAUDIO_OpenEx(path.c_str(), "AUTO", 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(all.count(ZAVODATABASE_UPDATE_RECENT_FILENAME), 1);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(DocumentOpen, MissingFileGivesNullAndTheLinkStaysALink) {
    TempDir dir;
    std::string path = dir.path("missing.wav");
    int before = _ZAVOTEST_LiveDocuments();
    EXPECT_EQ(ZAVOAUDIO_OpenEx(path.c_str(), "AUTO", 0), nullptr);
    EXPECT_EQ(_ZAVOTEST_LiveDocuments(), before);
    Recorder all;
    _ZAVOAUDIO* link = ZAVOAUDIO_CreateLink(path.c_str(), "AUTO");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(ZAVOAUDIO_IsLink(link));
    EXPECT_EQ(ZAVOAUDIO_OpenLinkEx(link, nullptr, 0), 0);
    EXPECT_TRUE(ZAVOAUDIO_IsLink(link));
    EXPECT_TRUE(ZAVOAUDIO_HasFileName(link));
    EXPECT_FALSE(ZAVOAUDIO_HasAudioSignal(link));
    EXPECT_NE(ZAVOAUDIO_GetLastError(link, false), 0);
    EXPECT_EQ(all.count(ZAVOEVENT_PROCESS_CANCELED), 1);
    EXPECT_EQ(ZAVOAUDIO_Close(link), 1);
    EXPECT_EQ(_ZAVOTEST_LiveDocuments(), before);
}

TEST(DocumentOpen, BadInputsGiveNullWithoutLeaks) {
    TempDir dir;
    std::string wav = MakeWav(dir, "ok.wav", 0.1);
    std::string bytes;
    {
        std::ifstream in(wav, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    WriteFile(dir.path("empty.wav"), "");
    WriteFile(dir.path("truncated.wav"), bytes.substr(0, 30));
    WriteFile(dir.path("text.wav"), "this is not audio at all, only some words\n");
    fs::create_directory(dir.path("folder.wav"));
    std::string longName = dir.path(std::string(2100, 'n') + ".wav");
    int before = _ZAVOTEST_LiveDocuments();
    for (const std::string& p : {dir.path("empty.wav"), dir.path("truncated.wav"), dir.path("text.wav"),
                                 dir.path("folder.wav"), longName}) {
        EXPECT_EQ(ZAVOAUDIO_OpenEx(p.c_str(), "AUTO", 0), nullptr) << p.substr(0, 80);
        EXPECT_EQ(_ZAVOTEST_LiveDocuments(), before);
    }
    std::string longFormat(5000, 'W');
    EXPECT_EQ(ZAVOAUDIO_OpenEx(wav.c_str(), longFormat.c_str(), 0), nullptr);
    _ZAVOAUDIO* link = ZAVOAUDIO_CreateLink(longName.c_str(), "AUTO");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(ZAVOAUDIO_IsUnresolvedLink(link));
    EXPECT_EQ(ZAVOAUDIO_GetLastError(link, false), 15);
    EXPECT_EQ(ZAVOAUDIO_Close(link), 1);
    EXPECT_EQ(ZAVOAUDIO_OpenEx(nullptr, "AUTO", 0), nullptr);
    EXPECT_EQ(ZAVOAUDIO_OpenEx(wav.c_str(), nullptr, 0), nullptr);
    EXPECT_EQ(_ZAVOTEST_LiveDocuments(), before);
}

TEST(DocumentOpen, ResetDuringAnOpenEndsUnboundWithoutDatabaseNotices) {
    TempDir dir;
    std::string path = MakeWav(dir, "tone.wav", 0.1);
    _ZAVOAUDIO* link = ZAVOAUDIO_CreateLink(path.c_str(), "AUTO");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(ZAVOAUDIO_Reset(link), 1);
    Recorder all;
    ASSERT_EQ(ZAVOAUDIO_OpenLinkEx(link, nullptr, 0), 1);
    EXPECT_FALSE(ZAVOAUDIO_HasFileName(link));
    EXPECT_TRUE(ZAVOAUDIO_HasChangesEx(link, 7));
    EXPECT_EQ(all.count(ZAVODATABASE_UPDATE_AUDIO), 0);
    EXPECT_EQ(all.count(ZAVODATABASE_UPDATE_RECENT_FILENAME), 0);
    EXPECT_EQ(all.count(ZAVOEVENT_PROCESS_FINISHED), 3);
    // Closing a changed document asks; nobody vetoes here.
    EXPECT_EQ(ZAVOAUDIO_Close(link), 1);
}

TEST(DocumentClose, VetoKeepsTheDocumentAndUnloadNeedsAnUnchangedFile) {
    TempDir dir;
    std::string path = MakeWav(dir, "tone.wav", 0.1);
    _ZAVOAUDIO* h = ZAVOAUDIO_OpenEx(path.c_str(), "AUTO", 0);
    ASSERT_NE(h, nullptr);
    // Unchanged: unloads into a link and loads again.
    ASSERT_EQ(ZAVOAUDIO_CloseEx(h, 1), 1);
    EXPECT_TRUE(ZAVOAUDIO_IsLink(h));
    EXPECT_FALSE(ZAVOAUDIO_HasAudioSignal(h));
    ASSERT_EQ(ZAVOAUDIO_OpenLinkEx(h, nullptr, 0), 1);
    EXPECT_EQ(ZAVOAUDIO_NumSamples(h), 4410);
    // Changed: no unload, and a veto keeps it open.
    ZAVOSTATE_SetChanged(h);
    EXPECT_EQ(ZAVOAUDIO_CloseEx(h, 1), 0);
    EXPECT_TRUE(ZAVOAUDIO_HasAudioSignal(h));
    EXPECT_EQ(ZAVOAUDIO_CloseEx(h, 7), 0);
    {
        Recorder rec(h);
        rec.answer(ZAVOAUDIO_CLOSE_CHANGED_FILE, 0);
        EXPECT_EQ(ZAVOAUDIO_Close(h), 0);
        EXPECT_EQ(rec.count(ZAVOAUDIO_CLOSE_CHANGED_FILE), 1);
    }
    EXPECT_TRUE(ZAVOAUDIO_IsValid(h));
    EXPECT_EQ(ZAVOAUDIO_NumSamples(h), 4410);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(DocumentClose, RevertReloadsTheFileAndDropsTheHistory) {
    TempDir dir;
    std::string path = MakeWav(dir, "tone.wav", 0.1);
    _ZAVOAUDIO* h = ZAVOAUDIO_OpenEx(path.c_str(), "AUTO", 0);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(ZAVOAUDIO_CreateSignalUndo(h, "edit"), 1);
    ASSERT_EQ(AUDIOSIGNAL_SilenceEx(ZAVOAUDIO_GetAudioSignal(h), 0, 0, 100), 1);
    ZAVOSTATE_NotifyChanges(h, false, 0x80001C18);
    EXPECT_TRUE(ZAVOAUDIO_HasChangesEx(h, 7));
    ASSERT_EQ(ZAVOAUDIO_RevertToSaved(h), 1);
    EXPECT_FALSE(ZAVOAUDIO_HasChangesEx(h, 7));
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), 0);
    float v[2] = {0, 0};
    ASSERT_EQ(ZAVOAUDIO_GetSamples(h, 50, v, 1), 1);
    EXPECT_NE(v[0], 0.0f);
    fs::remove(path);
    EXPECT_EQ(ZAVOAUDIO_RevertToSaved(h), 0);
    EXPECT_NE(ZAVOAUDIO_GetLastError(h, false), 0);
    EXPECT_EQ(ZAVOAUDIO_NumSamples(h), 4410);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

namespace {
int g_renameCalls = 0;
int g_failCall = 0;    // this call fails (1-based; 0 never)
int g_failBackCall = 0; // a move back that fails
int renameCounting(const char* from, const char* to) {
    ++g_renameCalls;
    if (g_renameCalls == g_failCall || g_renameCalls == g_failBackCall) return -1;
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec ? -1 : 0;
}
} // namespace

TEST(DocumentRename, RenamesTheFileBesideItAndRefusesAnExistingTarget) {
    TempDir dir;
    std::string path = MakeWav(dir, "song.wav", 0.1);
    _ZAVOAUDIO* h = ZAVOAUDIO_OpenEx(path.c_str(), "AUTO", 0);
    ASSERT_NE(h, nullptr);
    WriteFile(dir.path("take2.wav"), "x");
    int error = -1;
    g_renameCalls = g_failCall = g_failBackCall = 0;
    EXPECT_EQ(ZAVOAUDIO_RenameEx(h, "take2", renameCounting, &error), 0);
    EXPECT_EQ(error, 19);
    EXPECT_EQ(g_renameCalls, 0);
    EXPECT_TRUE(fs::exists(path));
    fs::remove(dir.path("take2.wav"));
    Recorder rec(h);
    ASSERT_EQ(ZAVOAUDIO_RenameEx(h, "take2", renameCounting, &error), 1);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(fs::exists(dir.path("take2.wav")));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(std::string(ZAVOAUDIO_GetFileName(h)), dir.path("take2.wav"));
    EXPECT_STREQ(ZAVOAUDIO_GetDisplayName(h), "take2");
    EXPECT_EQ(rec.count(ZAVOAUDIO_FILENAME_CHANGED), 1);
    EXPECT_EQ(ZAVOAUDIO_RenameEx(nullptr, "x", renameCounting, &error), 0);
    EXPECT_EQ(error, 13);
    EXPECT_EQ(ZAVOAUDIO_RenameEx(h, nullptr, renameCounting, &error), 0);
    EXPECT_EQ(error, 15);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(DocumentRename, AFailingSecondRenameLeavesDiskAndDocumentAgreeing) {
    TempDir dir;
    std::string path = MakeWav(dir, "song.wav", 0.1);
    WriteFile(dir.path("song.txt"), "0\t1\tlabel\n");
    struct Case {
        int failCall, failBackCall;
        bool audioMoved;
    };
    for (Case c : {Case{2, 0, false}, Case{2, 3, true}}) {
        _ZAVOAUDIO* h = ZAVOAUDIO_OpenEx(fs::exists(path) ? path.c_str() : dir.path("take2.wav").c_str(), "AUTO", 0);
        ASSERT_NE(h, nullptr);
        std::string start = ZAVOAUDIO_GetFileName(h);
        h->externalFiles[1].present = true;
        h->externalFiles[1].path = dir.path("song.txt");
        h->externalFiles[1].format = "TXT";
        g_renameCalls = 0;
        g_failCall = c.failCall;
        g_failBackCall = c.failBackCall;
        int error = 0;
        EXPECT_EQ(ZAVOAUDIO_RenameEx(h, "take2", renameCounting, &error), 0);
        EXPECT_EQ(error, 12);
        std::string now = ZAVOAUDIO_GetFileName(h);
        EXPECT_TRUE(fs::exists(now)) << now;
        EXPECT_EQ(now, c.audioMoved ? dir.path("take2.wav") : start);
        EXPECT_TRUE(fs::exists(h->externalFiles[1].path));
        EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
    }
    g_failCall = g_failBackCall = 0;
}

TEST(DocumentRename, WithoutALocalFileOnlyTheNameChanges) {
    _ZAVOAUDIO* h = ZAVOAUDIO_New("sr=8000,nc=1");
    ASSERT_NE(h, nullptr);
    int error = -1;
    ASSERT_EQ(ZAVOAUDIO_RenameEx(h, "draft", nullptr, &error), 1);
    EXPECT_STREQ(ZAVOAUDIO_GetFileName(h), "draft");
    EXPECT_TRUE(ZAVOAUDIO_HasChangesEx(h, 7));
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(DocumentRename, SubtitleSidecarsFollowTheAudioFile) {
    TempDir dir;
    std::string path = MakeWav(dir, "song.wav", 0.1);
    _ZAVOAUDIO* h = ZAVOAUDIO_OpenEx(path.c_str(), "AUTO", 0);
    ASSERT_NE(h, nullptr);
    // One sidecar per label group, and a file that is no sidecar of this audio file.
    const char* english[] = {"English Subtitles"};
    const char* plain[] = {"Subtitles"};
    char a[2048], b[2048];
    ASSERT_EQ(AUDIOSRT_BuildSidecarName(path.c_str(), english, 1, a, sizeof a), 1);
    ASSERT_EQ(AUDIOSRT_BuildSidecarName(path.c_str(), plain, 1, b, sizeof b), 1);
    WriteFile(a, "1\n00:00:00,000 --> 00:00:00,050\nhi\n");
    WriteFile(b, "1\n00:00:00,000 --> 00:00:00,050\nho\n");
    WriteFile(dir.path("other.srt"), "x");
    h->sidecarFiles = {a, b, dir.path("other.srt")};
    h->externalFiles[3] = {true, a, "SRT"};
    int error = -1;
    g_renameCalls = g_failCall = g_failBackCall = 0;
    ASSERT_EQ(ZAVOAUDIO_RenameEx(h, "take2", renameCounting, &error), 1);
    std::string newAudio = dir.path("take2.wav");
    char a2[2048], b2[2048];
    ASSERT_EQ(AUDIOSRT_BuildSidecarName(newAudio.c_str(), english, 1, a2, sizeof a2), 1);
    ASSERT_EQ(AUDIOSRT_BuildSidecarName(newAudio.c_str(), plain, 1, b2, sizeof b2), 1);
    ASSERT_EQ(h->sidecarFiles.size(), 3u);
    EXPECT_EQ(h->sidecarFiles[0], a2);
    EXPECT_EQ(h->sidecarFiles[1], b2);
    EXPECT_EQ(h->sidecarFiles[2], dir.path("other.srt"));
    EXPECT_EQ(h->externalFiles[3].path, a2);
    EXPECT_TRUE(fs::exists(a2) && fs::exists(b2) && !fs::exists(a) && !fs::exists(b));
    // A sidecar that cannot move: everything goes back and the document keeps its names.
    g_renameCalls = 0;
    g_failCall = 3; // audio, first sidecar, then this one
    EXPECT_EQ(ZAVOAUDIO_RenameEx(h, "take3", renameCounting, &error), 0);
    EXPECT_EQ(error, 12);
    EXPECT_EQ(std::string(ZAVOAUDIO_GetFileName(h)), newAudio);
    EXPECT_EQ(h->sidecarFiles[0], a2);
    EXPECT_EQ(h->sidecarFiles[1], b2);
    EXPECT_TRUE(fs::exists(newAudio) && fs::exists(a2) && fs::exists(b2));
    g_failCall = 0;
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(DocumentLink, PathsAreMadeAbsoluteAndClean) {
    TempDir dir;
    std::string path = MakeWav(dir, "song.wav", 0.05);
    std::string messy = dir.dir() + "/./sub/../song.wav";
    _ZAVOAUDIO* h = ZAVOAUDIO_CreateLink(messy.c_str(), "AUTO");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(ZAVOAUDIO_GetFileName(h)), path);
    ASSERT_EQ(ZAVOAUDIO_OpenLinkEx(h, nullptr, 0), 1);
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
    // A relative name is taken from the working folder; a scheme is kept as it is.
    h = ZAVOAUDIO_CreateLink("rel.wav", "AUTO");
    EXPECT_EQ(std::string(ZAVOAUDIO_GetFileName(h)), fs::current_path().string() + "/rel.wav");
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
    h = ZAVOAUDIO_CreateLink("stream://x/../y", "AUTO");
    EXPECT_STREQ(ZAVOAUDIO_GetFileName(h), "stream://x/../y");
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(DocumentLink, LinkFileOptionsSetTheEditableFlag) {
    TempDir dir;
    std::string path = MakeWav(dir, "song.wav", 0.05);
    _ZAVOAUDIO* h = ZAVOAUDIO_OpenEx(path.c_str(), "AUTO", 0);
    ASSERT_NE(h, nullptr);
    struct Case {
        const char* body;
        bool start, editable;
    } cases[] = {{"[zavo.link]\noptions=no editable\n", true, false},
                 {"[zavo.link]\noptions=EDITABLE\n", false, true},
                 {"[zavo.link]\nzavooptions=Editable|No_Editable\n", true, false},
                 {"[zavo.link]\noptions=noneditable\n", true, true},
                 {"[other]\noptions=NOEDITABLE\n", true, true}};
    for (const auto& c : cases) {
        ZAVOAUDIO_SetEditable(h, c.start);
        WriteFile(dir.path("link.zavo"), c.body);
        _ZAVOTEST_ApplyLinkOptions(h, dir.path("link.zavo").c_str());
        EXPECT_EQ(ZAVOAUDIO_IsEditable(h), c.editable) << c.body;
    }
    EXPECT_EQ(ZAVOAUDIO_Close(h), 1);
}

TEST(DocumentFiles, DescriptionsCopyTheirTextsIntoTheGivenMemory) {
    _ZKMEMDESCR* mem = ZKMEM_CreateMemDescrEx("descriptions", 1024, 0);
    ASSERT_NE(mem, nullptr);
    ZAVOFILEDESCRIPTION* d = ZAVOAUDIO_CreateFileDescription(mem, "/a/song.txt", "TXT");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->path, "/a/song.txt");
    EXPECT_STREQ(d->format, "TXT");
    EXPECT_EQ(ZAVOAUDIO_CreateFileDescription(mem, nullptr, "TXT"), nullptr);
    EXPECT_EQ(ZAVOAUDIO_CreateFileDescription(nullptr, "/a", "TXT"), nullptr);
    // By type: the file the signal library names for each type beside an existing audio file.
    TempDir dir;
    const std::string audio = dir.path("song.wav");
    WriteFile(audio, "x");
    int found = 0;
    for (int type = 0; type < 7; ++type) {
        char want[2048] = {0}, format[256] = {0};
        bool has = AUDIO_GetRegionFileDescription(audio.c_str(), type, want, sizeof want, format, sizeof format) && want[0];
        ZAVOFILEDESCRIPTION* t = ZAVOAUDIO_CreateFileDescriptionFromType(mem, audio.c_str(), type);
        ASSERT_EQ(t != nullptr, has) << type;
        if (!t) continue;
        ++found;
        EXPECT_STREQ(t->path, want);
        EXPECT_STREQ(t->format, format);
    }
    EXPECT_GT(found, 0);
    EXPECT_EQ(ZAVOAUDIO_CreateFileDescriptionFromType(mem, audio.c_str(), 99), nullptr);
    EXPECT_EQ(ZAVOAUDIO_CreateFileDescriptionFromType(mem, nullptr, 1), nullptr);
    ZKMEM_DisposeMemDescr(mem);
}
