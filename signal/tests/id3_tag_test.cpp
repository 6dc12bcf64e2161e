// ID3 tags: every written key read back by mutagen and by us, the text, number and genre cases,
// ID3v1 bytes, tags written by mid3v2 and ffmpeg, and hostile tags.
#include "support/tool_files.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_id3.h"
#include "zavosignal/audio_metadata.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using sigtest::ToolDir;

std::string k(const char* name) {
    return std::string(AUDIOMETADATA_FIELD_PREFIX) + name;
}

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << "failed (is the tool installed?): " << command;
    return out;
}

// "ID|encoding|text" per frame as mutagen reads the tag.
std::map<std::string, std::string> mutagenFrames(const std::string& path) {
    const std::string script =
        "import sys\n"
        "from mutagen.id3 import ID3\n"
        "t = ID3(sys.argv[1], translate=False)\n"
        "for key, f in t.items():\n"
        "    enc = getattr(f, 'encoding', '')\n"
        "    if f.FrameID == 'APIC': v = '%s:%d:%d' % (f.mime, f.type, len(f.data))\n"
        "    elif f.FrameID == 'POPM': v = '%s:%d:%d' % (f.email, f.rating, getattr(f, 'count', 0))\n"
        "    elif f.FrameID == 'TCMP': v = str(f.text[0])\n"
        "    elif f.FrameID == 'TCON': v = f.genres[0]\n"
        "    elif f.FrameID == 'USLT': v = '%s:%s:%s' % (f.lang, f.desc, f.text)\n"
        "    elif f.FrameID in ('WCOP', 'WOAR', 'WXXX'): v = f.url\n"
        "    elif f.FrameID == 'TXXX': v = '%s=%s' % (f.desc, f.text[0])\n"
        "    else: v = str(f.text[0]) if hasattr(f, 'text') else ''\n"
        "    sys.stdout.buffer.write(('%s|%s|%s\\n' % (key, int(enc) if enc != '' else '', v)).encode('utf-8'))\n";
    ToolDir d("id3py");
    const std::string py = d.path("m.py");
    FILE* f = std::fopen(py.c_str(), "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    std::map<std::string, std::string> out;
    const std::string text = run("/usr/bin/python3 " + py + " " + path);
    size_t at = 0;
    while (at < text.size()) {
        const size_t nl = text.find('\n', at);
        const std::string line = text.substr(at, nl - at);
        at = nl == std::string::npos ? text.size() : nl + 1;
        const size_t bar = line.find('|');
        if (bar == std::string::npos) continue;
        // Comments are keyed by their language, which the writer leaves to the library.
        const std::string key = line.compare(0, 4, "COMM") == 0 ? "COMM" : line.substr(0, bar);
        out[key] = line.substr(bar + 1);
    }
    return out;
}

struct Written {
    const char* name;
    const char* value;
    const char* frameKey; // mutagen's key
    const char* seen;     // "encoding|text" as mutagen shows it
};

// Every written row; non-Latin values take the UTF-16 path.
const Written kRows[] = {
    {"compilation", "1", "TCMP", "0|1"},
    {"artist", "Аня", "TPE1", "1|Аня"},
    {"title", "Café", "TIT2", "0|Café"},
    {"grouping", "Group", "TIT1", "0|Group"},
    {"bpm", "120", "TBPM", "0|120"},
    {"album_name", "Album", "TALB", "0|Album"},
    {"album_artist", "Band", "TPE2", "0|Band"},
    {"composer", "Composer", "TCOM", "0|Composer"},
    {"comments", "A comment", "COMM", "0|A comment"},
    {"keywords", "k1 k2", "TXXX:KEYWORDS", "0|KEYWORDS=k1 k2"},
    {"releasedate", "2021-03-04", "TDRC", "0|2021-03-04"},
    {"year", "2021", "TYER", "0|2021"},
    {"genre", "Jazz", "TCON", "0|Jazz"},
    {"albumsort", "Albumsort", "TSOA", "0|Albumsort"},
    {"titlesort", "Titlesort", "TSOT", "0|Titlesort"},
    {"work", "Work", "TOAL", "0|Work"},
    {"artistsort", "Артист", "TSOP", "1|Артист"},
    {"composersort", "Composersort", "TSOC", "3|Composersort"},
    {"albumartistsort", "Бэнд", "TSO2", "3|Бэнд"},
    {"originaldate", "1999-01-02", "TDOR", "0|1999-01-02"},
    {"originalyear", "1999", "TORY", "0|1999"},
    {"lyricist", "Lyricist", "TEXT", "0|Lyricist"},
    {"conductor", "Conductor", "TPE3", "0|Conductor"},
    {"remixer", "Remixer", "TPE4", "0|Remixer"},
    {"publisher", "Publisher", "TPUB", "0|Publisher"},
    {"subtitle", "Subtitle", "TIT3", "0|Subtitle"},
    {"discsubtitle", "Disc one", "TSST", "0|Disc one"},
    {"rating", "196", "POPM:", "|:196:0"},
    {"mood", "Calm", "TMOO", "0|Calm"},
    {"media", "CD", "TMED", "0|CD"},
    {"language", "eng", "TLAN", "0|eng"},
    {"copyright", "2021 Someone", "TCOP", "0|2021 Someone"},
    {"license", "http://l.example/", "WCOP", "|http://l.example/"},
    {"owner", "Owner", "TOWN", "0|Owner"},
    {"isrc", "USABC2100001", "TSRC", "0|USABC2100001"},
    {"encodedby", "Encoder", "TENC", "0|Encoder"},
    {"encodersettings", "Settings", "TSSE", "0|Settings"},
    {"website", "http://w.example/", "WOAR:http://w.example/", "|http://w.example/"},
    {"userwebsite", "http://u.example/", "WXXX:", "0|http://u.example/"},
    {"originalartist", "Original", "TOPE", "0|Original"},
    {"initialkey", "Am", "TKEY", "0|Am"},
};

_AUDIOMETADATA* fullMetadata() {
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    for (const Written& w : kRows)
        AUDIOMETADATA_SetMetaData(m, k(w.name).c_str(), w.value);
    AUDIOMETADATA_SetTrackNum(m, 3);
    AUDIOMETADATA_SetTotalAlbumTracks(m, 12);
    AUDIOMETADATA_SetDiscNum(m, 1);
    AUDIOMETADATA_SetMetaData(m, k("lyrics.text").c_str(), "La la");
    AUDIOMETADATA_SetMetaData(m, k("lyrics.language").c_str(), "eng");
    AUDIOMETADATA_SetMetaData(m, k("lyrics.description").c_str(), "verse");
    AUDIOMETADATA_SetExtra(m, "DDP_UPC", "0123456789012");
    AUDIOMETADATA_SetExtra(m, "Примечание", "Текст");
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 1, 2, 3};
    AUDIOMETADATA_SetArtwork(m, png.data(), int64_t(png.size()), AUDIOMETADATA_ARTWORK_PNG);
    return m;
}

std::string field(_AUDIOMETADATA* m, const char* name) {
    const char* v = AUDIOMETADATA_GetMetaData(m, k(name).c_str());
    return v ? v : "";
}

std::vector<uint8_t> tagBytes(_AUDIOMETADATA* m) {
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
    ID3Tag_WriteV2ToHFile(m, s);
    int64_t n = 0;
    const auto* p = static_cast<const uint8_t*>(ZKIO_GetMemoryStreamData(s, &n));
    std::vector<uint8_t> v(p, p + n);
    ZKIO_CloseFile(s);
    return v;
}

_AUDIOMETADATA* readBytes(const std::vector<uint8_t>& bytes) {
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, bytes.data(), int64_t(bytes.size()));
    _AUDIOMETADATA* m = ID3Tag_ReadFromHFile(s);
    ZKIO_CloseFile(s);
    return m;
}

TEST(Id3Tag, EveryWrittenRowReadByMutagenAndBack) {
    ToolDir d("id3rows");
    _AUDIOMETADATA* m = fullMetadata();
    const std::string path = d.path("tag.id3");
    ASSERT_EQ(ID3Tag_SaveToFile(m, path.c_str()), 1);
    const auto frames = mutagenFrames(path);
    for (const Written& w : kRows) {
        auto it = frames.find(w.frameKey);
        ASSERT_NE(it, frames.end()) << w.frameKey;
        EXPECT_EQ(it->second, w.seen) << w.frameKey;
    }
    EXPECT_EQ(frames.at("TRCK"), "0|3/12");
    EXPECT_EQ(frames.at("TPOS"), "0|1");
    EXPECT_EQ(frames.at("USLT:verse:eng"), "0|eng:verse:La la");
    EXPECT_EQ(frames.at("TXXX:DDP_UPC"), "0|DDP_UPC=0123456789012");
    EXPECT_EQ(frames.at("TXXX:Примечание"), "1|Примечание=Текст");
    EXPECT_EQ(frames.at("APIC:"), "0|image/png:3:11");

    _AUDIOMETADATA* back = ID3Tag_LoadFromFile(path.c_str());
    ASSERT_NE(back, nullptr);
    for (const Written& w : kRows) {
        const std::string expect = std::string(w.name) == "genre" ? "Jazz" : w.value;
        EXPECT_EQ(field(back, w.name), expect) << w.name;
    }
    EXPECT_EQ(AUDIOMETADATA_GetTrackNum(back), 3u);
    EXPECT_EQ(AUDIOMETADATA_GetTotalAlbumTracks(back), 12u);
    EXPECT_EQ(field(back, "lyrics.text"), "La la");
    EXPECT_EQ(field(back, "lyrics.language"), "eng");
    EXPECT_EQ(field(back, "lyrics.description"), "verse");
    EXPECT_STREQ(AUDIOMETADATA_GetExtra(back, "DDP_UPC"), "0123456789012");
    EXPECT_STREQ(AUDIOMETADATA_GetExtra(back, "Примечание"), "Текст");
    int64_t len = 0;
    int kind = -1;
    ASSERT_NE(AUDIOMETADATA_GetArtwork(back, &len, &kind), nullptr);
    EXPECT_EQ(len, 11);
    EXPECT_EQ(kind, AUDIOMETADATA_ARTWORK_PNG);
    EXPECT_FALSE(AUDIOMETADATA_HasChanges(back));
    AUDIOMETADATA_Destroy(back);
    AUDIOMETADATA_Destroy(m);
}

TEST(Id3Tag, TextNumberAndGenreCases) {
    struct Case {
        const char* name;
        const char* value;
        const char* frameKey;
        const char* seen;
    };
    const Case cases[] = {
        {"title", "Café", "TIT2", "0|Café"},
        {"title", "Привет", "TIT2", "1|Привет"},
        {"genre", "Jazz", "TCON", "0|Jazz"},
        {"genre", "Not a table genre", "TCON", "0|Not a table genre"},
        {"rating", "good", "POPM:", ""},
    };
    ToolDir d("id3cases");
    for (const Case& c : cases) {
        _AUDIOMETADATA* m = AUDIOMETADATA_Create();
        AUDIOMETADATA_SetMetaData(m, k(c.name).c_str(), c.value);
        AUDIOMETADATA_SetArtist(m, "x");
        const std::string path = d.path("c.id3");
        ASSERT_EQ(ID3Tag_SaveToFile(m, path.c_str()), 1);
        const auto frames = mutagenFrames(path);
        if (*c.seen) {
            EXPECT_EQ(frames.count(c.frameKey) ? frames.at(c.frameKey) : "", c.seen) << c.value;
        } else {
            EXPECT_EQ(frames.count(c.frameKey), 0u) << c.value;
        }
        _AUDIOMETADATA* back = ID3Tag_LoadFromFile(path.c_str());
        ASSERT_NE(back, nullptr);
        if (*c.seen) {
            EXPECT_EQ(field(back, c.name), c.value);
        }
        AUDIOMETADATA_Destroy(back);
        AUDIOMETADATA_Destroy(m);
    }
    // The genre index is what is stored: "(8)".
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetGenre(m, "Jazz");
    const std::vector<uint8_t> bytes = tagBytes(m);
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::begin("(8)"), std::end("(8)") - 1), bytes.end());
    AUDIOMETADATA_Destroy(m);

    struct Track {
        unsigned track, total;
        const char* text;
    };
    for (const Track& t : {Track{3, 0, "0|3"}, Track{3, 12, "0|3/12"}}) {
        _AUDIOMETADATA* tm = AUDIOMETADATA_Create();
        AUDIOMETADATA_SetTrackNum(tm, t.track);
        AUDIOMETADATA_SetTotalAlbumTracks(tm, t.total);
        const std::string path = d.path("t.id3");
        ASSERT_EQ(ID3Tag_SaveToFile(tm, path.c_str()), 1);
        EXPECT_EQ(mutagenFrames(path).at("TRCK"), t.text);
        AUDIOMETADATA_Destroy(tm);
    }
}

// A tag with one v2.3 frame given as its id and body.
std::vector<uint8_t> rawTag(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& frames) {
    std::vector<uint8_t> v = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    for (const auto& [id, body] : frames) {
        v.insert(v.end(), id.begin(), id.end());
        const uint32_t n = uint32_t(body.size());
        v.insert(v.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), 0, 0});
        v.insert(v.end(), body.begin(), body.end());
    }
    const uint32_t s = uint32_t(v.size() - 10);
    v[6] = uint8_t((s >> 21) & 0x7F), v[7] = uint8_t((s >> 14) & 0x7F), v[8] = uint8_t((s >> 7) & 0x7F),
    v[9] = uint8_t(s & 0x7F);
    return v;
}

std::vector<uint8_t> text(uint8_t enc, const std::string& s) {
    std::vector<uint8_t> v{enc};
    v.insert(v.end(), s.begin(), s.end());
    return v;
}

TEST(Id3Tag, ReadingFramesOfOtherWriters) {
    const std::vector<uint8_t> tag = rawTag({
        {"TRCK", text(0, "5")},
        {"TCON", text(0, "(8)")},
        {"TXXX", text(0, std::string("keywords\0a b", 12))},
        {"TXXX", text(0, std::string("DDP_UPC\0" "123", 11))},
        {"TYER", text(0, "2020-05-06")},
        {"TCMP", text(0, "1")},
        {"APIC", text(0, std::string("image/gif\0\3\0GIF89a", 18))},
        {"WXXX", text(3, std::string("\xd0\xaf\0http://x.example/", 20))},
    });
    _AUDIOMETADATA* m = readBytes(tag);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(AUDIOMETADATA_GetTrackNum(m), 5u);
    EXPECT_EQ(AUDIOMETADATA_GetTotalAlbumTracks(m), 0u);
    EXPECT_EQ(field(m, "genre"), "Jazz");
    EXPECT_EQ(field(m, "keywords"), "a b");
    EXPECT_STREQ(AUDIOMETADATA_GetExtra(m, "DDP_UPC"), "123");
    EXPECT_EQ(field(m, "year"), "2020");
    EXPECT_EQ(field(m, "releasedate"), "2020-05-06");
    EXPECT_EQ(field(m, "compilation"), "1");
    EXPECT_EQ(field(m, "userwebsite"), "http://x.example/");
    int64_t len = 0;
    int kind = -1;
    ASSERT_NE(AUDIOMETADATA_GetArtwork(m, &len, &kind), nullptr);
    EXPECT_EQ(kind, AUDIOMETADATA_ARTWORK_JPG); // anything but PNG
    EXPECT_EQ(len, 6);
    AUDIOMETADATA_Destroy(m);

    // GIF artwork is not written.
    _AUDIOMETADATA* gif = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(gif, "t");
    AUDIOMETADATA_SetArtwork(gif, "GIF89a", 6, AUDIOMETADATA_ARTWORK_GIF);
    const std::vector<uint8_t> bytes = tagBytes(gif);
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin("APIC"), std::end("APIC") - 1), bytes.end());
    AUDIOMETADATA_Destroy(gif);
}

TEST(Id3Tag, Version1BytesAndPrecedence) {
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetArtist(m, "Ç€1234567890123456789012345678901234567");
    AUDIOMETADATA_SetComments(m, "123456789012345678901234567890XX");
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
    ASSERT_EQ(ID3Tag_WriteV1ToHFile(m, s), 128);
    int64_t n = 0;
    const auto* t = static_cast<const uint8_t*>(ZKIO_GetMemoryStreamData(s, &n));
    ASSERT_EQ(n, 128);
    EXPECT_EQ(std::memcmp(t, "TAG", 3), 0);
    EXPECT_EQ(t[33], 0xC7);
    EXPECT_EQ(t[34], '?');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t + 35), 28), "1234567890123456789012345678");
    EXPECT_EQ(t[63], 0); // cut at 30 characters
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t + 97), 30), "123456789012345678901234567890");
    EXPECT_EQ(t[127], 255);
    ZKIO_CloseFile(s);
    _AUDIOMETADATA* empty = AUDIOMETADATA_Create();
    _HFile* e = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
    EXPECT_EQ(ID3Tag_WriteV1ToHFile(empty, e), 0);
    EXPECT_EQ(ZKIO_FileSize(e), 0);
    ZKIO_CloseFile(e);

    // v1 "A" and v2 "B": the v2 value wins; v1 alone is read.
    _AUDIOMETADATA* a = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(a, "A");
    AUDIOMETADATA_SetArtist(a, "Only v1");
    _AUDIOMETADATA* b = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(b, "B");
    for (bool withV2 : {true, false}) {
        _HFile* f = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
        if (withV2) ID3Tag_WriteV2ToHFile(b, f);
        ZKIO_WriteData(f, "audio-bytes", 11);
        ID3Tag_WriteV1ToHFile(a, f);
        _AUDIOMETADATA* r = ID3Tag_ReadFromHFile(f);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(AUDIOMETADATA_GetTitle(r), withV2 ? "B" : "A");
        EXPECT_STREQ(AUDIOMETADATA_GetArtist(r), "Only v1");
        AUDIOMETADATA_Destroy(r);
        ZKIO_CloseFile(f);
    }
    AUDIOMETADATA_Destroy(a);
    AUDIOMETADATA_Destroy(b);
    AUDIOMETADATA_Destroy(empty);
    AUDIOMETADATA_Destroy(m);

    const uint8_t header[] = {'I', 'D', '3', 3, 0, 0, 0, 0, 2, 1};
    _HFile* h = ZKIO_CreateMemoryStream(nullptr, header, sizeof header);
    int64_t size = 0;
    EXPECT_EQ(ID3_HasId3V2Tags(h, &size), 1);
    EXPECT_EQ(size, 267);
    ZKIO_CloseFile(h);
}

TEST(Id3Tag, TagsOfOtherToolsReadFieldByField) {
    ToolDir d("id3tools");
    ASSERT_TRUE(d.run("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=1 -ar 8000 -ac 1 -b:a 16k " +
                      d.path("plain.mp3")));
    ASSERT_TRUE(d.run("cp " + d.path("plain.mp3") + " " + d.path("mid.mp3")));
    ASSERT_TRUE(d.run("mid3v2 -a 'Аня' -t 'Café' -T 3/12 -g Jazz " + d.path("mid.mp3")));
    ASSERT_TRUE(d.run("ffmpeg -v error -i " + d.path("plain.mp3") +
                      " -c copy -metadata title=Title -metadata artist='Артист' -metadata album=Album"
                      " -metadata track=4/9 -metadata date=2019 -metadata genre=Rock -id3v2_version 3"
                      " -write_id3v1 1 " +
                      d.path("ff.mp3")));
    _AUDIOMETADATA* mid = ID3Tag_LoadFromFile(d.path("mid.mp3").c_str());
    ASSERT_NE(mid, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetArtist(mid), "Аня");
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(mid), "Café");
    EXPECT_EQ(AUDIOMETADATA_GetTrackNum(mid), 3u);
    EXPECT_EQ(AUDIOMETADATA_GetTotalAlbumTracks(mid), 12u);
    EXPECT_STREQ(AUDIOMETADATA_GetGenre(mid), "Jazz");
    AUDIOMETADATA_Destroy(mid);
    _AUDIOMETADATA* ff = ID3Tag_LoadFromFile(d.path("ff.mp3").c_str());
    ASSERT_NE(ff, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(ff), "Title");
    EXPECT_STREQ(AUDIOMETADATA_GetArtist(ff), "Артист");
    EXPECT_STREQ(AUDIOMETADATA_GetAlbumName(ff), "Album");
    EXPECT_EQ(AUDIOMETADATA_GetTrackNum(ff), 4u);
    EXPECT_EQ(AUDIOMETADATA_GetTotalAlbumTracks(ff), 9u);
    EXPECT_EQ(AUDIOMETADATA_GetYear(ff), 2019u);
    EXPECT_STREQ(AUDIOMETADATA_GetGenre(ff), "Rock");
    AUDIOMETADATA_Destroy(ff);
}

TEST(Id3Tag, HostileTagsGiveNothingOrWhatWasRead) {
    const std::vector<uint8_t> good = rawTag({{"TIT2", text(0, "ok")}});
    auto with = [&](std::vector<uint8_t> extra) {
        std::vector<uint8_t> v = rawTag({{"TIT2", text(0, "ok")}});
        v.insert(v.end(), extra.begin(), extra.end());
        const uint32_t s = uint32_t(v.size() - 10);
        v[6] = uint8_t((s >> 21) & 0x7F), v[7] = uint8_t((s >> 14) & 0x7F), v[8] = uint8_t((s >> 7) & 0x7F),
        v[9] = uint8_t(s & 0x7F);
        return v;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* title; // null: no tag
    };
    std::vector<Case> cases;
    std::vector<uint8_t> b = good;
    b[7] = 0x80;
    cases.push_back({"size byte 0x80", b, nullptr});
    b = good;
    b[9] = 0x7F, b[8] = 0x7F;
    cases.push_back({"size past the end", b, "ok"});
    cases.push_back({"frame larger than the tag", with({'T', 'A', 'L', 'B', 0x7F, 0, 0, 0, 0, 0, 0, 'x'}), "ok"});
    cases.push_back({"broken zlib frame",
                     with({'T', 'A', 'L', 'B', 0, 0, 0, 8, 0, 0x80, 0, 0, 0x10, 0, 0x78, 0x9C, 0xFF, 0xFF}), "ok"});
    cases.push_back({"TXXX without terminator", with({'T', 'X', 'X', 'X', 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c'}), "ok"});
    cases.push_back({"odd UTF-16", with({'T', 'A', 'L', 'B', 0, 0, 0, 4, 0, 0, 1, 0xFF, 0xFE, 'a'}), "ok"});
    cases.push_back({"empty frame", with({'T', 'A', 'L', 'B', 0, 0, 0, 0, 0, 0}), "ok"});
    cases.push_back({"frame header cut", with({'T', 'A', 'L'}), "ok"});
    std::vector<uint8_t> v1(127, 0);
    std::memcpy(v1.data(), "TAG", 3);
    cases.push_back({"TAG in a 127-byte file", v1, nullptr});
    // A rating frame whose fields leave bytes over: id3lib took those for a compressed frame.
    {
        FILE* f = std::fopen(ZAVO_TEST_DATA_DIR "/id3_popm_fields_short.mp3", "rb");
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> v(4096);
        v.resize(std::fread(v.data(), 1, v.size(), f));
        std::fclose(f);
        _AUDIOMETADATA* over = readBytes(v);
        ASSERT_NE(over, nullptr);
        EXPECT_STREQ(AUDIOMETADATA_GetMetaData(over, AUDIOMETADATA_FIELD_PREFIX "rating"), "0");
        AUDIOMETADATA_Destroy(over);
        std::vector<uint8_t> r = with({'P', 'O', 'P', 'M', 0, 0, 0, 9, 0, 0, 0, 200, 0, 0, 0, 0, 0, 1, 2});
        _AUDIOMETADATA* m = readBytes(r);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m, AUDIOMETADATA_FIELD_PREFIX "rating"), "200");
        AUDIOMETADATA_Destroy(m);
    }
    for (const Case& c : cases) {
        _AUDIOMETADATA* m = readBytes(c.bytes);
        if (c.title) {
            ASSERT_NE(m, nullptr) << c.what;
            EXPECT_STREQ(AUDIOMETADATA_GetTitle(m), c.title) << c.what;
        } else {
            EXPECT_EQ(m, nullptr) << c.what;
        }
        if (m) AUDIOMETADATA_Destroy(m);
    }
}

} // namespace
