// APEv2 tags: every mapped field round-trips, mutagen reads ours and we read mutagen's, the cover
// names, skipped values, updates that keep unknown items and ID3v1 or fail midway, damaged tags.
#include "support/file_fixtures.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"
#include "zavosignal/audio_tta.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

#define F(name) AUDIOMETADATA_FIELD_PREFIX name

std::string capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        const int status = pclose(p);
        EXPECT_EQ(status, 0) << "python3 with mutagen must run: " << out;
    }
    return out;
}

const std::vector<uint8_t> kAudio(3000, 0x5a);
const std::vector<uint8_t> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3, 4};
const std::vector<uint8_t> kGif = {'G', 'I', 'F', '8', '9', 'a', 7, 7};

std::vector<uint8_t> id3v1() {
    std::vector<uint8_t> t(128, 0);
    std::memcpy(t.data(), "TAGsome title", 13);
    return t;
}

// A tag built by hand: items of (key, flags, value).
struct RawItem {
    std::string key;
    uint32_t flags;
    std::string value;
};
std::vector<uint8_t> rawTag(const std::vector<RawItem>& items, int64_t sizeDelta = 0, int64_t countDelta = 0) {
    auto put32 = [](std::vector<uint8_t>& b, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    std::vector<uint8_t> body;
    for (const RawItem& i : items) {
        put32(body, uint32_t(i.value.size()));
        put32(body, i.flags);
        body.insert(body.end(), i.key.begin(), i.key.end());
        body.push_back(0);
        body.insert(body.end(), i.value.begin(), i.value.end());
    }
    std::vector<uint8_t> out(body);
    const char* magic = "APETAGEX";
    out.insert(out.end(), magic, magic + 8);
    put32(out, 2000);
    put32(out, uint32_t(int64_t(body.size()) + 32 + sizeDelta));
    put32(out, uint32_t(int64_t(items.size()) + countDelta));
    put32(out, 0);
    out.resize(out.size() + 8, 0);
    return out;
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

_AUDIOMETADATA* readPath(const std::string& name) {
    return APEMetaFilter.readFromPath(name.c_str(), nullptr);
}

// "apefail://": a memory stream whose first write crossing `budget` stores only part of it.
std::vector<uint8_t> gFailData;
int64_t gFailBudget = INT64_MAX;
struct FailStream {
    int64_t pos = 0;
};
const _ZKIOHANDLER kFailScheme = [] {
    _ZKIOHANDLER h{};
    h.scheme = "apefail";
    h.open = [](const _ZKIOHANDLER*, const char*, ZKIOOPENMODE, const char*) -> void* { return new FailStream; };
    h.close = [](void* s) {
        delete static_cast<FailStream*>(s);
        return 1;
    };
    h.read = [](void* s, void* buffer, int64_t count) -> int64_t {
        auto* f = static_cast<FailStream*>(s);
        const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, int64_t(gFailData.size()) - f->pos));
        std::memcpy(buffer, gFailData.data() + f->pos, size_t(n));
        f->pos += n;
        return n;
    };
    h.write = [](void* s, const void* buffer, int64_t count) -> int64_t {
        auto* f = static_cast<FailStream*>(s);
        int64_t n = count;
        if (n > gFailBudget) {
            n = gFailBudget;
            gFailBudget = INT64_MAX;
        } else if (gFailBudget != INT64_MAX) {
            gFailBudget -= n;
        }
        if (gFailData.size() < size_t(f->pos + n)) gFailData.resize(size_t(f->pos + n));
        std::memcpy(gFailData.data() + f->pos, buffer, size_t(n));
        f->pos += n;
        return n == count ? n : (n > 0 ? n : -1);
    };
    h.seek = [](void* s, int64_t offset, int origin) {
        auto* f = static_cast<FailStream*>(s);
        const int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? f->pos : int64_t(gFailData.size());
        if (base + offset < 0) return 0;
        f->pos = base + offset;
        return 1;
    };
    h.size = [](void*) { return int64_t(gFailData.size()); };
    h.position = [](void* s) { return static_cast<FailStream*>(s)->pos; };
    h.truncate = [](void*, int64_t length) {
        gFailData.resize(size_t(length));
        return 1;
    };
    return h;
}();

struct Row {
    const char* field; // null: a special setter below
    const char* keys[2];
};

TEST(ApeTags, EveryMappingRoundTripsAndMutagenAgrees) {
    ScratchDir dir;
    const std::string name = dir.path("a.ape");
    writeFileBytes(name, kAudio);
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    const Row rows[] = {
        {AUDIOMETADATA_KEY_ALBUM_NAME, {"Album"}}, {F("albumsort"), {"ALBUMSORT"}},
        {AUDIOMETADATA_KEY_TITLE, {"Title"}}, {F("titlesort"), {"TITLESORT"}}, {F("work"), {"WORK"}},
        {AUDIOMETADATA_KEY_ARTIST, {"Artist"}}, {F("artistsort"), {"ARTISTSORT"}},
        {AUDIOMETADATA_KEY_ALBUM_ARTIST, {"Album Artist"}}, {F("albumartistsort"), {"ALBUMARTISTSORT"}},
        {F("originalyear"), {"ORIGINALYEAR"}}, {AUDIOMETADATA_KEY_COMPOSER, {"Composer"}},
        {F("composersort"), {"COMPOSERSORT"}}, {F("lyricist"), {"Lyricist"}}, {F("writer"), {"Writer"}},
        {F("conductor"), {"Conductor"}}, {F("remixer"), {"MixArtist"}}, {F("arranger"), {"Arranger"}},
        {F("engineer"), {"Engineer"}}, {F("producer"), {"Producer"}}, {F("djmixer"), {"DJMixer"}},
        {F("mixer"), {"Mixer"}}, {F("publisher"), {"Label"}}, {AUDIOMETADATA_KEY_GROUPING, {"Grouping"}},
        {F("subtitle"), {"Subtitle"}}, {F("discsubtitle"), {"DiscSubtitle"}}, {F("compilation"), {"Compilation"}},
        {AUDIOMETADATA_KEY_COMMENTS, {"Comment"}}, {AUDIOMETADATA_KEY_GENRE, {"Genre"}}, {F("mood"), {"Mood"}},
        {F("media"), {"Media"}}, {F("catalognumber"), {"CatalogNumber"}}, {F("language"), {"Language"}},
        {F("copyright"), {"Copyright"}}, {F("license"), {"LICENSE"}},
        {F("encodedby"), {"Tool Name", "EncodedBy"}},
        {F("encodersettings"), {"Tool Settings", "EncoderSettings"}}, {F("isrc"), {"ISRC"}},
        {F("website"), {"Weblink", "Artist URL"}}, {F("replaygain_gain"), {"REPLAYGAIN_TRACK_GAIN"}},
        {F("replaygain_peak"), {"REPLAYGAIN_TRACK_PEAK"}},
    };
    for (const Row& r : rows)
        AUDIOMETADATA_SetMetaData(m, r.field, (std::string("v ") + r.keys[0] + " \xc3\xa9").c_str());
    AUDIOMETADATA_SetYearStr(m, "1999");
    AUDIOMETADATA_SetTrackString(m, "3/12");
    AUDIOMETADATA_SetDiscString(m, "1/2");
    AUDIOMETADATA_SetBeatsPerMinuteStr(m, "120");
    AUDIOMETADATA_SetMetaData(m, F("description"), "notes text");
    AUDIOMETADATA_SetArtwork(m, kGif.data(), int64_t(kGif.size()), 3);
    ASSERT_EQ(APEMetaFilter.writeToPath(m, name.c_str()), 1);

    _AUDIOMETADATA* back = readPath(name);
    ASSERT_NE(back, nullptr);
    for (const Row& r : rows) {
        const char* v = AUDIOMETADATA_GetMetaData(back, r.field);
        EXPECT_STREQ(v ? v : "", (std::string("v ") + r.keys[0] + " \xc3\xa9").c_str()) << r.keys[0];
    }
    EXPECT_STREQ(AUDIOMETADATA_GetYearStr(back), "1999");
    // Both containers find the tag through the meta filter list.
    for (int container : {27, 21}) {
        _AUDIOMETADATA* listed = AUDIOMETADATA_Read(name.c_str(), container, nullptr);
        ASSERT_NE(listed, nullptr) << container;
        EXPECT_STREQ(AUDIOMETADATA_GetYearStr(listed), "1999");
        AUDIOMETADATA_Destroy(listed);
    }
    char text[64];
    ASSERT_TRUE(AUDIOMETADATA_GetTrackString(back, text, sizeof text));
    EXPECT_STREQ(text, "3/12");
    ASSERT_TRUE(AUDIOMETADATA_GetDiscString(back, text, sizeof text));
    EXPECT_STREQ(text, "1/2");
    EXPECT_STREQ(AUDIOMETADATA_GetBeatsPerMinuteStr(back), "120");
    EXPECT_EQ(AUDIOMETADATA_GetMetaData(back, F("description")), nullptr); // "Notes" is written only
    int64_t length = 0;
    int kind = -5;
    const void* art = AUDIOMETADATA_GetArtwork(back, &length, &kind);
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(art), static_cast<const uint8_t*>(art) + length),
              kGif);
    AUDIOMETADATA_Destroy(back);
    AUDIOMETADATA_Destroy(m);

    // mutagen reads every key, both keys of the shared fields and the cover.
    const std::string dump = capture("/usr/bin/python3 -c \"import mutagen.apev2 as a\nt=a.APEv2('" + name +
                                     "')\nfor k in t.keys():\n v=t[k]\n print(k+'='+(str(v) if v.kind==0 else "
                                     "'<%d bytes>'%len(v.value)))\"");
    for (const Row& r : rows)
        for (const char* key : r.keys) {
            if (!key) continue;
            EXPECT_NE(dump.find(std::string(key) + "=v " + r.keys[0]), std::string::npos) << key;
        }
    EXPECT_NE(dump.find("Notes=notes text"), std::string::npos);
    EXPECT_NE(dump.find("Cover Art (front)=<" + std::to_string(22 + kGif.size()) + " bytes>"), std::string::npos)
        << dump;
}

TEST(ApeTags, MutagenTagsCoverNamesAndSkippedValues) {
    ScratchDir dir;
    const std::string name = dir.path("m.ape");
    writeFileBytes(name, kAudio);
    capture("/usr/bin/python3 -c \"import mutagen.apev2 as a\nt=a.APEv2()\nt['Title']='Song'\nt['Artist']='Band'\n"
            "t['Track']='2/9'\nt['Weblink']='http://a'\nt['Artist URL']='http://b'\nt['Cover Art (Front)']="
            "a.APEValue(b'front.png\\x00\\x89PNG\\r\\n\\x1a\\n\\x01\\x02\\x03\\x04', a.BINARY)\nt.save('" +
            name + "')\"");
    _AUDIOMETADATA* m = readPath(name);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m, AUDIOMETADATA_KEY_TITLE), "Song");
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m, AUDIOMETADATA_KEY_ARTIST), "Band");
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m, F("website")), "http://b"); // "Artist URL" is applied last
    int64_t length = 0;
    int kind = -5;
    const void* art = AUDIOMETADATA_GetArtwork(m, &length, &kind);
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(kind, 0); // another name: the kind comes from the image's signature
    EXPECT_EQ(length, int64_t(kPng.size()));
    AUDIOMETADATA_Destroy(m);

    // Hand-made tags: a binary Title is ignored, a 0xFF genre skipped, "....jpg" names JPEG.
    const std::string raw = dir.path("raw.ape");
    const std::string jpgValue = std::string("Cover Art (front).JPG") + '\0' + "\x01\x02";
    writeFileBytes(raw, concat(kAudio, rawTag({{"Title", 2, "bin"}, {"Genre", 0, "\xff\x01"},
                                               {"Album", 1, "read-only text"},
                                               {"Cover Art (front)", 2, jpgValue}})));
    m = readPath(raw);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(AUDIOMETADATA_GetMetaData(m, AUDIOMETADATA_KEY_TITLE), nullptr);
    EXPECT_EQ(AUDIOMETADATA_GetMetaData(m, AUDIOMETADATA_KEY_GENRE), nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m, AUDIOMETADATA_KEY_ALBUM_NAME), "read-only text");
    art = AUDIOMETADATA_GetArtwork(m, &length, &kind);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(length, 2);
    AUDIOMETADATA_Destroy(m);

    // An empty cover value gives no artwork.
    writeFileBytes(raw, concat(kAudio, rawTag({{"Title", 0, "t"}, {"Cover Art (front)", 2, ""}})));
    m = readPath(raw);
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(AUDIOMETADATA_HasArtwork(m));
    AUDIOMETADATA_Destroy(m);

    // Only an ID3v1 tag: no metadata.
    writeFileBytes(raw, concat(kAudio, id3v1()));
    EXPECT_EQ(readPath(raw), nullptr);
}

TEST(ApeTags, UpdatesKeepUnknownItemsAndId3v1) {
    ScratchDir dir;
    const std::string name = dir.path("u.ape");
    const std::vector<uint8_t> old = concat(concat(kAudio, rawTag({{"Title", 0, "Old"}, {"MyKey", 0, "mine"}})), id3v1());
    writeFileBytes(name, old);
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_ARTIST, "New Artist");
    EXPECT_EQ(AUDIOAPEMETA_UpdateFile(m, name.c_str(), nullptr), 2);
    std::vector<uint8_t> now = readFileBytes(name);
    EXPECT_TRUE(std::equal(kAudio.begin(), kAudio.end(), now.begin()));
    EXPECT_TRUE(std::equal(now.end() - 128, now.end(), id3v1().begin()));
    _AUDIOMETADATA* back = readPath(name);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back, AUDIOMETADATA_KEY_ARTIST), "New Artist");
    EXPECT_EQ(AUDIOMETADATA_GetMetaData(back, AUDIOMETADATA_KEY_TITLE), nullptr); // mapped, not in the metadata
    AUDIOMETADATA_Destroy(back);
    const std::string dump = capture("/usr/bin/python3 -c \"import mutagen.apev2 as a\nprint(dict(a.APEv2('" + name +
                                     "')))\"");
    EXPECT_NE(dump.find("mine"), std::string::npos) << dump;

    // Empty metadata: only the unknown item stays; without it the tag goes and nothing else changes.
    _AUDIOMETADATA* empty = AUDIOMETADATA_Create();
    writeFileBytes(name, concat(concat(kAudio, rawTag({{"Title", 0, "Old"}})), id3v1()));
    EXPECT_EQ(AUDIOAPEMETA_UpdateFile(empty, name.c_str(), nullptr), 2);
    EXPECT_EQ(readFileBytes(name), concat(kAudio, id3v1()));
    EXPECT_EQ(APERemoveMetadata(nullptr), 0);

    // A write that fails midway puts the old tag back.
    ASSERT_EQ(ZKIO_AddIOHandler(&kFailScheme), 1);
    gFailData = old;
    gFailBudget = 40;
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_COMMENTS, std::string(500, 'c').c_str());
    _HFile* s = ZKIO_Open("apefail://x", "u");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(APEWriteMetadata(m, s), 0);
    EXPECT_EQ(gFailData, old);
    EXPECT_EQ(APEWriteMetadata(m, s), 1); // the budget is spent: the next write goes through
    ZKIO_CloseFile(s);
    ZKIO_DelIOHandler(&kFailScheme);
    AUDIOMETADATA_Destroy(empty);
    AUDIOMETADATA_Destroy(m);
}

TEST(ApeTags, DamagedTagsAreRefusedUntouched) {
    ScratchDir dir;
    const std::string name = dir.path("d.ape");
    std::vector<uint8_t> noTerminator = rawTag({{"Title", 0, "x"}});
    noTerminator[8 + 5] = 'Z'; // the key's terminator
    const std::vector<std::vector<uint8_t>> cases = {
        rawTag({{"Title", 0, "x"}}, 100000),          // size past the file
        rawTag({{"Title", 0, "x"}}, 0, 50),           // more items than the tag holds
        rawTag({{"Ti\x01tle", 0, "x"}}),              // control byte in a key
        noTerminator,                                 // key without terminator
        rawTag({{"Title", 0, std::string(20, 'x')}}, -10), // value past the tag
    };
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_TITLE, "T");
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::vector<uint8_t> bytes = concat(kAudio, cases[i]);
        writeFileBytes(name, bytes);
        EXPECT_EQ(readPath(name), nullptr) << i;
        EXPECT_EQ(AUDIOAPEMETA_UpdateFile(m, name.c_str(), nullptr), 0) << i;
        EXPECT_EQ(readFileBytes(name), bytes) << i;
    }
    AUDIOMETADATA_Destroy(m);
}

} // namespace
