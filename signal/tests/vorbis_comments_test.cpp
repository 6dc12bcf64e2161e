// Vorbis comments: the name mapping both ways, pictures and chapters, OpusTags with hostile
// lengths, and the comment rewrite of Ogg Vorbis and Opus files checked with the reference tools
// (the decoded audio stays identical).
#include "support/file_fixtures.h"
#include "support/tool_commands.h"
#include "zavokit/zk_base64.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"
#include "zavosignal/audio_ogg.h"

#include <gtest/gtest.h>

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Meta {
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    ~Meta() { AUDIOMETADATA_Destroy(m); }
};

std::vector<std::pair<std::string, std::string>> emitted(_AUDIOMETADATA* m) {
    std::vector<std::pair<std::string, std::string>> out;
    AUDIOVORBIS_EmitCommonFields(
        m,
        [](void* user, const char* name, const char* value) {
            static_cast<std::vector<std::pair<std::string, std::string>>*>(user)->emplace_back(name, value);
            return 1;
        },
        &out);
    return out;
}

std::vector<uint8_t> be32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

std::string pictureComment(const char* mime, uint32_t width, uint32_t dataLength, size_t actualData) {
    std::vector<uint8_t> b;
    auto add = [&](const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); };
    add(be32(3));
    add(be32(uint32_t(strlen(mime))));
    b.insert(b.end(), mime, mime + strlen(mime));
    add(be32(0));
    add(be32(width));
    add(be32(10));
    add(be32(24));
    add(be32(0));
    add(be32(dataLength));
    b.insert(b.end(), actualData, 0xAB);
    std::vector<char> text(size_t(ZKBASE64_EncodedSize(int64_t(b.size()))));
    ZKBASE64_EncodeVector(b.data(), int64_t(b.size()), text.data(), int64_t(text.size()));
    return text.data();
}

TEST(VorbisComments, ReadingMapsNamesToFields) {
    Meta a;
    AUDIOMETADATA_AddVorbisComment(a.m, "title", "x");
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(a.m), "x");
    AUDIOMETADATA_AddVorbisComment(a.m, "TITLE", "y");
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(a.m), "y");
    AUDIOMETADATA_AddVorbisComment(a.m, "TITLEX", "z");
    EXPECT_STREQ(AUDIOMETADATA_GetExtra(a.m, "TITLEX"), "z");
    AUDIOMETADATA_AddVorbisComment(a.m, "DATE", "2021-05-01");
    EXPECT_EQ(AUDIOMETADATA_GetYear(a.m), 2021u);
    AUDIOMETADATA_AddVorbisComment(a.m, "DATE", "1899");
    EXPECT_EQ(AUDIOMETADATA_GetYear(a.m), 2021u);
    AUDIOMETADATA_AddVorbisComment(a.m, "TRACKNUMBER", "3/12");
    EXPECT_EQ(AUDIOMETADATA_GetTrackNum(a.m), 3u);
    EXPECT_EQ(AUDIOMETADATA_GetTotalAlbumTracks(a.m), 0u);
    AUDIOMETADATA_AddVorbisComment(a.m, "genre", "rock");
    EXPECT_STREQ(AUDIOMETADATA_GetGenre(a.m), "Rock");
    AUDIOMETADATA_AddVorbisComment(a.m, "label", "L");
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(a.m, "libmirva.metafield.publisher"), "L");
    AUDIOMETADATA_AddVorbisComment(a.m, "CHAPTER001NAME", "Intro");
    AUDIOMETADATA_AddVorbisComment(a.m, "CHAPTER001", "00:00:01.500");
    AUDIOMETADATA_AddVorbisComment(a.m, "CHAPTERX", "dropped");
    double at = 0;
    EXPECT_STREQ(AUDIOMETADATA_GetChapter(a.m, 1, &at), "Intro");
    EXPECT_DOUBLE_EQ(at, 1.5);
    EXPECT_EQ(AUDIOMETADATA_GetExtra(a.m, "CHAPTERX"), nullptr);
    EXPECT_EQ(AUDIOMETADATA_AddVorbisComment(nullptr, "A", "b"), 0);

    struct Pic {
        const char* mime;
        uint32_t width, length;
        size_t actual;
        bool kept;
        int kind;
    } pics[] = {{"image/png", 100, 16, 16, true, 0},      {"image/JPG", 100, 16, 16, true, 1},
                {"image/gif", 100, 16, 16, true, -1},     {"image/png", 20000, 16, 16, false, 0},
                {"image/png", 100, 0, 0, false, 0},       {"image/png", 100, 0xFFFFFFFF, 16, false, 0},
                {"image/png", 100, 17, 16, false, 0}};
    for (const Pic& p : pics) {
        Meta m;
        AUDIOMETADATA_AddVorbisComment(m.m, "METADATA_BLOCK_PICTURE",
                                       pictureComment(p.mime, p.width, p.length, p.actual).c_str());
        ASSERT_EQ(AUDIOMETADATA_HasArtwork(m.m), p.kept) << p.mime << " " << p.width << " " << p.length;
        if (!p.kept) continue;
        int64_t length = 0;
        int kind = -2;
        AUDIOMETADATA_GetArtwork(m.m, &length, &kind);
        EXPECT_EQ(length, int64_t(p.length));
        EXPECT_EQ(kind, p.kind);
    }
    Meta cover;
    AUDIOMETADATA_AddVorbisComment(cover.m, "COVERARTMIME", "image/jpeg");
    AUDIOMETADATA_AddVorbisComment(cover.m, "COVERART", "AAECAw==");
    int64_t length = 0;
    int kind = -2;
    AUDIOMETADATA_GetArtwork(cover.m, &length, &kind);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(kind, 1);
}

TEST(VorbisComments, WritingEmitsEveryName) {
    Meta a;
    AUDIOMETADATA_SetTitle(a.m, "T");
    AUDIOMETADATA_SetTotalAlbumTracks(a.m, 12);
    AUDIOMETADATA_SetMetaData(a.m, "libmirva.metafield.publisher", "P");
    AUDIOMETADATA_SetYear(a.m, 2001);
    AUDIOMETADATA_SetExtra(a.m, "MYTAG", "v");
    AUDIOMETADATA_SetChapter(a.m, 2, "Two", 61.5);
    const uint8_t png[4] = {1, 2, 3, 4};
    AUDIOMETADATA_SetArtwork(a.m, png, 4, 0);
    const auto out = emitted(a.m);
    std::vector<std::string> names;
    for (const auto& kv : out)
        names.push_back(kv.first);
    const std::vector<std::string> want = {"TITLE",  "TRACKTOTAL",      "TOTALTRACKS",   "YEAR",
                                           "DATE",   "PUBLISHER",       "LABEL",         "MYTAG",
                                           "CHAPTER002NAME", "CHAPTER002", "METADATA_BLOCK_PICTURE"};
    EXPECT_EQ(names, want);
    EXPECT_EQ(out[1].second, "12");
    EXPECT_EQ(out[9].second, "00:01:01.500");
    // The picture reads back.
    Meta b;
    AUDIOMETADATA_AddVorbisComment(b.m, out.back().first.c_str(), out.back().second.c_str());
    int64_t length = 0;
    int kind = -2;
    const void* art = AUDIOMETADATA_GetArtwork(b.m, &length, &kind);
    ASSERT_EQ(length, 4);
    EXPECT_EQ(std::memcmp(art, png, 4), 0);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(AUDIOVORBIS_EmitCommonFields(nullptr, nullptr, nullptr), 0);
}

// An OpusTags-bearing stream built by hand: head, tags, one page of silence packets.
std::vector<uint8_t> opusStream(const std::vector<uint8_t>& tags) {
    ogg_stream_state os;
    ogg_stream_init(&os, 5);
    std::vector<uint8_t> out;
    auto put = [&](std::vector<uint8_t> data, int64_t granule, bool bos, bool eos, int64_t no) {
        ogg_packet op{};
        op.packet = data.data();
        op.bytes = long(data.size());
        op.b_o_s = bos;
        op.e_o_s = eos;
        op.granulepos = granule;
        op.packetno = no;
        ogg_stream_packetin(&os, &op);
        ogg_page page;
        while (ogg_stream_flush(&os, &page)) {
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        }
    };
    put({'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 1, 0, 0, 0x80, 0xBB, 0, 0, 0, 0, 0}, 0, true, false, 0);
    put(tags, 0, false, false, 1);
    put({0xF8, 0xFF, 0xFE}, 960, false, true, 2); // one 20 ms CELT silence frame
    ogg_stream_clear(&os);
    return out;
}

std::vector<uint8_t> tagsPacket(const std::vector<std::string>& comments, uint32_t countField, int badLengthAt = -1,
                                uint32_t badLength = 0) {
    std::vector<uint8_t> t = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's', 1, 0, 0, 0, 'v'};
    auto le = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            t.push_back(uint8_t(v >> (8 * i)));
    };
    le(countField);
    for (size_t i = 0; i < comments.size(); ++i) {
        le(int(i) == badLengthAt ? badLength : uint32_t(comments[i].size()));
        t.insert(t.end(), comments[i].begin(), comments[i].end());
    }
    return t;
}

TEST(VorbisComments, OpusTagsWithHostileLengths) {
    struct Case {
        uint32_t count;
        int badAt;
        uint32_t badLength;
        const char* title;
        const char* artist;
    } cases[] = {{2, -1, 0, "a", "b"},
                 {2, 1, 0xFFFFFFFF, "a", nullptr},
                 {2, 1, 5000, "a", nullptr},
                 {0xFFFFFFFF, -1, 0, "a", "b"},
                 {2, 0, 0xFFFFFFFF, nullptr, nullptr}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = opusStream(tagsPacket({"TITLE=a", "ARTIST=b"}, c.count, c.badAt, c.badLength));
        _HFile* s = ZKIO_CreateMemoryStream(nullptr, file.data(), int64_t(file.size()));
        _AUDIOMETADATA* m = AUDIOOPUS_ReadCommentPacket(s, nullptr);
        ZKIO_CloseFile(s);
        if (!c.title) {
            EXPECT_EQ(m, nullptr);
            continue;
        }
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(AUDIOMETADATA_GetTitle(m), c.title);
        if (c.artist) EXPECT_STREQ(AUDIOMETADATA_GetArtist(m), c.artist);
        else EXPECT_EQ(AUDIOMETADATA_GetArtist(m), nullptr);
        AUDIOMETADATA_Destroy(m);
    }
    // A vendor length past the packet.
    std::vector<uint8_t> t = tagsPacket({"TITLE=a"}, 1);
    t[8] = 0xFF;
    t[11] = 0x7F;
    const std::vector<uint8_t> file = opusStream(t);
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, file.data(), int64_t(file.size()));
    EXPECT_EQ(AUDIOOPUS_ReadCommentPacket(s, nullptr), nullptr);
    ZKIO_CloseFile(s);
}

// Page granule positions of a file, in order.
std::vector<int64_t> granules(const std::vector<uint8_t>& bytes) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* b = ogg_sync_buffer(&sync, long(bytes.size()));
    std::memcpy(b, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, long(bytes.size()));
    std::vector<int64_t> out;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1)
        out.push_back(ogg_page_granulepos(&page));
    ogg_sync_clear(&sync);
    return out;
}

// The same file with every audio packet's granule position cleared except the last one's.
std::vector<uint8_t> withoutGranules(const std::vector<uint8_t>& bytes, int headers) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* b = ogg_sync_buffer(&sync, long(bytes.size()));
    std::memcpy(b, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, long(bytes.size()));
    ogg_stream_state in, out;
    bool started = false;
    std::vector<uint8_t> result;
    ogg_page page;
    ogg_packet op;
    int number = 0;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        if (!started) {
            ogg_stream_init(&in, ogg_page_serialno(&page));
            ogg_stream_init(&out, ogg_page_serialno(&page));
            started = true;
        }
        ogg_stream_pagein(&in, &page);
        while (ogg_stream_packetout(&in, &op) == 1) {
            if (number++ >= headers && !op.e_o_s) op.granulepos = -1;
            ogg_stream_packetin(&out, &op);
            ogg_page o;
            while (number <= headers ? ogg_stream_flush(&out, &o) : ogg_stream_pageout(&out, &o)) {
                result.insert(result.end(), o.header, o.header + o.header_len);
                result.insert(result.end(), o.body, o.body + o.body_len);
            }
        }
    }
    ogg_page o;
    while (ogg_stream_flush(&out, &o)) {
        result.insert(result.end(), o.header, o.header + o.header_len);
        result.insert(result.end(), o.body, o.body + o.body_len);
    }
    ogg_stream_clear(&in);
    ogg_stream_clear(&out);
    ogg_sync_clear(&sync);
    return result;
}

std::vector<float> decodeAll(const std::string& name) {
    int error = 0;
    _AUDIOFILE* f = AUDIO_LoadFileEx(name.c_str(), "AUTO", &error);
    std::vector<float> out;
    if (!f) return out;
    _audio_format fmt{};
    AUDIO_GetAudioDiskFileFormat(f, &fmt);
    std::vector<float> piece(4096 * size_t(fmt.numChannels));
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(f, piece.data(), 4096)) > 0;)
        out.insert(out.end(), piece.begin(), piece.begin() + n * fmt.numChannels);
    AUDIO_CloseFile(f);
    return out;
}

class CommentFiles : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new ScratchDir;
        run("sox -n -r 44100 -c 2 -b 16 " + p("s.wav") + " synth 3 sine 440 sine 660 gain -3");
        run("sox -n -r 44100 -c 1 -b 16 " + p("m.wav") + " synth 1 sine 440 gain -3");
        run("oggenc --quiet -s 1 -t Old " + p("s.wav") + " -o " + p("s.ogg"));
        run("oggenc --quiet -s 2 -t Second " + p("m.wav") + " -o " + p("m.ogg"));
        run("opusenc --quiet --title Old " + p("s.wav") + " " + p("s.opus"));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static std::string p(const char* n) { return dir->path(n); }
    static ScratchDir* dir;

    static void fill(_AUDIOMETADATA* m) {
        AUDIOMETADATA_SetTitle(m, "New title");
        AUDIOMETADATA_SetArtist(m, "Someone");
        AUDIOMETADATA_SetTotalAlbumTracks(m, 12);
        AUDIOMETADATA_SetChapter(m, 1, "Start", 0.25);
    }
};
ScratchDir* CommentFiles::dir = nullptr;

TEST_F(CommentFiles, VorbisRewriteKeepsAudioAndToolsSeeTags) {
    const std::vector<float> before = decodeAll(p("s.ogg"));
    ASSERT_FALSE(before.empty());
    Meta m;
    fill(m.m);
    // Through the metadata layer: the update writes a new file that replaces the old.
    ASSERT_EQ(AUDIOMETADATA_UpdateFile(m.m, p("s.ogg").c_str(), 14, nullptr), 1);
    const std::string list = capture("vorbiscomment -l " + p("s.ogg"));
    EXPECT_NE(list.find("TITLE=New title"), std::string::npos) << list;
    EXPECT_NE(list.find("TRACKTOTAL=12"), std::string::npos);
    EXPECT_NE(list.find("CHAPTER001NAME=Start"), std::string::npos);
    EXPECT_EQ(list.find("Old"), std::string::npos);
    const std::string info = capture("ogginfo " + p("s.ogg"));
    EXPECT_EQ(info.find("WARNING"), std::string::npos) << info;
    EXPECT_EQ(decodeAll(p("s.ogg")), before);
    _AUDIOMETADATA* back = AUDIOMETADATA_Read(p("s.ogg").c_str(), 14, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetArtist(back), "Someone");
    AUDIOMETADATA_Destroy(back);
    // Written to the named file itself: its audio stays.
    AUDIOMETADATA_SetTitle(m.m, "Third");
    ASSERT_EQ(OggMetaFilter.writeToPath(m.m, p("s.ogg").c_str()), 1);
    EXPECT_NE(capture("vorbiscomment -l " + p("s.ogg")).find("TITLE=Third"), std::string::npos);
    EXPECT_EQ(decodeAll(p("s.ogg")), before);
}

TEST_F(CommentFiles, OpusRewriteKeepsAudioAndToolsSeeTags) {
    const std::vector<float> before = decodeAll(p("s.opus"));
    ASSERT_FALSE(before.empty());
    Meta m;
    fill(m.m);
    ASSERT_EQ(OpusOggMetaFilter.writeToPath(m.m, p("s.opus").c_str()), 1);
    const std::string info = capture("opusinfo " + p("s.opus"));
    EXPECT_NE(info.find("TITLE=New title"), std::string::npos) << info;
    EXPECT_EQ(info.find("WARNING"), std::string::npos) << info;
    EXPECT_EQ(info.find("Old"), std::string::npos);
    EXPECT_EQ(decodeAll(p("s.opus")), before);
    _AUDIOMETADATA* back = AUDIOMETADATA_Read(p("s.opus").c_str(), 15, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetArtist(back), "Someone");
    AUDIOMETADATA_Destroy(back);
}

TEST_F(CommentFiles, MissingGranulesAreFilled) {
    for (const char* name : {"s.ogg", "s.opus"}) {
        const bool vorbis = std::strstr(name, ".ogg") != nullptr;
        const std::vector<uint8_t> original = readFileBytes(p(name));
        const std::vector<uint8_t> stripped = withoutGranules(original, vorbis ? 3 : 2);
        const std::vector<int64_t> want = granules(original);
        Meta m;
        fill(m.m);
        _HFile* in = ZKIO_CreateMemoryStream(nullptr, stripped.data(), int64_t(stripped.size()));
        _HFile* out = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
        ASSERT_EQ(vorbis ? AUDIOVORBIS_ReplaceCommentPacket(m.m, in, out) : AUDIOOPUS_ReplaceCommentPacket(m.m, in, out),
                  1);
        int64_t size = 0;
        const auto* data = static_cast<const uint8_t*>(ZKIO_GetMemoryStreamData(out, &size));
        const std::vector<int64_t> got = granules(std::vector<uint8_t>(data, data + size));
        ZKIO_CloseFile(in);
        ZKIO_CloseFile(out);
        // Audio pages carry positions again, rising to the file's last one.
        ASSERT_GE(got.size(), 4u) << name;
        int64_t previous = 0;
        for (size_t i = 2; i < got.size(); ++i) {
            EXPECT_GE(got[i], previous) << name << " page " << i;
            previous = got[i];
        }
        EXPECT_EQ(got.back(), want.back()) << name;
    }
}

TEST_F(CommentFiles, ChainedFileChangesOnlyTheFirstLink) {
    std::vector<uint8_t> chain = readFileBytes(p("s.ogg"));
    const std::vector<uint8_t> second = readFileBytes(p("m.ogg"));
    chain.insert(chain.end(), second.begin(), second.end());
    writeFileBytes(p("chain.ogg"), chain);
    Meta m;
    AUDIOMETADATA_SetTitle(m.m, "First");
    ASSERT_EQ(OggMetaFilter.writeToPath(m.m, p("chain.ogg").c_str()), 1);
    OggVorbis_File vf;
    ASSERT_EQ(ov_fopen(p("chain.ogg").c_str(), &vf), 0);
    ASSERT_EQ(ov_streams(&vf), 2);
    EXPECT_STREQ(vorbis_comment_query(ov_comment(&vf, 0), "TITLE", 0), "First");
    EXPECT_STREQ(vorbis_comment_query(ov_comment(&vf, 1), "TITLE", 0), "Second");
    ov_clear(&vf);
}

TEST_F(CommentFiles, RewriteRefusesWhatIsNotOgg) {
    Meta m;
    AUDIOMETADATA_SetTitle(m.m, "x");
    const std::vector<uint8_t> junk(10000, 0x41);
    writeFileBytes(p("junk.ogg"), junk);
    EXPECT_EQ(OggMetaFilter.writeToPath(m.m, p("junk.ogg").c_str()), 0);
    EXPECT_EQ(readFileBytes(p("junk.ogg")), junk);
    // A file cut inside its headers is refused and left as it was.
    std::vector<uint8_t> cut = readFileBytes(p("s.ogg"));
    cut.resize(200);
    writeFileBytes(p("cut.ogg"), cut);
    EXPECT_EQ(OggMetaFilter.writeToPath(m.m, p("cut.ogg").c_str()), 0);
    EXPECT_EQ(readFileBytes(p("cut.ogg")), cut);
}

} // namespace

namespace {

// A signal saved as Ogg Vorbis and Opus carries its tags; opening the file gives them back.
TEST(VorbisCommentsSave, SavedSignalKeepsItsTags) {
    ScratchDir dir;
    std::vector<float> tone(24000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * std::sin(float(i) * 0.05f);
    for (const char* kind : {"OGGVORBIS", "OPUS"}) {
        _AUDIOFILE* out = nullptr;
        const std::string name = dir.path(std::string("t.") + (kind[0] == 'O' && kind[1] == 'P' ? "opus" : "ogg"));
        _audio_format f{};
        AUDIO_FormatEx(&f, 48000, 1, 16);
        out = AUDIO_CreateFileEx(name.c_str(), kind, &f, 0, nullptr);
        ASSERT_NE(out, nullptr);
        AUDIO_WriteIEEEFloat(out, tone.data(), int64_t(tone.size()));
        ASSERT_EQ(AUDIO_CloseFile(out), 1);
        Meta m;
        AUDIOMETADATA_SetTitle(m.m, "Saved");
        AUDIOMETADATA_SetChapter(m.m, 1, "One", 0.1);
        const int container = kind[1] == 'P' ? 15 : 14;
        _HFile* s = ZKIO_Open(name.c_str(), "u");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(AUDIOMETADATA_WriteToHandle(m.m, s, container), 1) << kind;
        ZKIO_CloseFile(s);
        _AUDIOMETADATA* back = AUDIOMETADATA_Read(name.c_str(), container, nullptr);
        ASSERT_NE(back, nullptr) << kind;
        EXPECT_STREQ(AUDIOMETADATA_GetTitle(back), "Saved");
        double at = 0;
        EXPECT_STREQ(AUDIOMETADATA_GetChapter(back, 1, &at), "One");
        AUDIOMETADATA_Destroy(back);
        EXPECT_EQ(decodeAll(name).size(), tone.size()) << kind;
    }
}

} // namespace

namespace {

// The bytes after the header pages, found by walking the page headers.
std::vector<uint8_t> afterHeaders(const std::vector<uint8_t>& v, int headerPages) {
    size_t at = 0;
    for (int i = 0; i < headerPages && at + 27 <= v.size(); ++i) {
        const size_t segments = v[at + 26];
        size_t body = 0;
        for (size_t k = 0; k < segments; ++k)
            body += v[at + 27 + k];
        at += 27 + segments + body;
    }
    return std::vector<uint8_t>(v.begin() + long(at), v.end());
}

TEST(VorbisCommentsRewrite, AudioPagesStayByteForByteUnlessTheHeadersGrow) {
    ScratchDir dir;
    run("sox -n -r 44100 -c 2 -b 16 " + dir.path("s.wav") + " synth 2 sine 440 sine 660 gain -3");
    run("oggenc --quiet -s 9 " + dir.path("s.wav") + " -o " + dir.path("s.ogg"));
    const std::vector<uint8_t> original = readFileBytes(dir.path("s.ogg"));
    const int headerPages = 2; // identification, then comment and codebooks
    Meta small;
    AUDIOMETADATA_SetTitle(small.m, "Small");
    ASSERT_EQ(OggMetaFilter.writeToPath(small.m, dir.path("s.ogg").c_str()), 1);
    EXPECT_EQ(afterHeaders(readFileBytes(dir.path("s.ogg")), headerPages), afterHeaders(original, headerPages));
    // A picture larger than a page: the pages are laid out again, the audio decodes the same.
    const std::vector<float> before = decodeAll(dir.path("s.ogg"));
    Meta big;
    std::vector<uint8_t> picture(100000, 0x5A);
    AUDIOMETADATA_SetArtwork(big.m, picture.data(), int64_t(picture.size()), 1);
    ASSERT_EQ(OggMetaFilter.writeToPath(big.m, dir.path("s.ogg").c_str()), 1);
    const std::string info = capture("ogginfo " + dir.path("s.ogg"));
    EXPECT_EQ(info.find("WARNING"), std::string::npos) << info;
    EXPECT_EQ(decodeAll(dir.path("s.ogg")), before);
    _AUDIOMETADATA* back = AUDIOMETADATA_Read(dir.path("s.ogg").c_str(), 14, nullptr);
    ASSERT_NE(back, nullptr);
    int64_t length = 0;
    int kind = -2;
    AUDIOMETADATA_GetArtwork(back, &length, &kind);
    EXPECT_EQ(length, int64_t(picture.size()));
    AUDIOMETADATA_Destroy(back);
}

} // namespace
