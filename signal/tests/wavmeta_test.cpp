// WAVE INFO, bext and cart bodies, the WAV meta filters (placement, update) and the metadata file
// I/O that drives them.
#include "support/file_fixtures.h"
#include "support/le_bytes.h"
#include "support/log_capture.h"
#include "support/signal_fixture.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"
#include "zavosignal/audio_signalio.h"
#include "zavosignal/audio_wav.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using sigtest::put16;
using sigtest::put32;
using sigtest::putId;

struct StreamCloser {
    void operator()(_HFile* s) const { ZKIO_CloseFile(s); }
};
using StreamPtr = std::unique_ptr<_HFile, StreamCloser>;
struct MetaCloser {
    void operator()(_AUDIOMETADATA* m) const { AUDIOMETADATA_Destroy(m); }
};
using MetaPtr = std::unique_ptr<_AUDIOMETADATA, MetaCloser>;

StreamPtr memory(const std::vector<uint8_t>& bytes = {}) {
    return StreamPtr(ZKIO_CreateMemoryStream(nullptr, bytes.empty() ? nullptr : bytes.data(), int64_t(bytes.size())));
}

std::vector<uint8_t> contents(_HFile* s) {
    int64_t size = 0;
    const void* data = ZKIO_GetMemoryStreamData(s, &size);
    const auto* p = static_cast<const uint8_t*>(data);
    return p ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>();
}

uint32_t le32(const std::vector<uint8_t>& v, size_t at) {
    uint32_t x = 0;
    std::memcpy(&x, v.data() + at, 4);
    return x;
}

std::string idAt(const std::vector<uint8_t>& v, size_t at) {
    return std::string(reinterpret_cast<const char*>(v.data() + at), 4);
}

void putText(std::vector<uint8_t>& v, const char* id, const std::string& text, bool pad = true) {
    putId(v, id);
    put32(v, uint32_t(text.size() + 1));
    v.insert(v.end(), text.begin(), text.end());
    v.push_back(0);
    if (pad && ((text.size() + 1) & 1)) v.push_back(0);
}

// An INFO list body (without "LIST" and size): "INFO" then the given entries.
std::vector<uint8_t> infoBody(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<uint8_t> v;
    putId(v, "INFO");
    for (const auto& [id, text] : entries)
        putText(v, id.c_str(), text);
    return v;
}

MetaPtr readInfoBody(const std::vector<uint8_t>& body) {
    StreamPtr s = memory(body);
    ZKIO_Seek(s.get(), 4, 0);
    return MetaPtr(AUDIOWAV_ReadWaveInfoTags(s.get(), int64_t(body.size())));
}

std::vector<uint8_t> wave(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, size_t frames = 8) {
    return sigtest::smallWave(before, after, frames);
}

std::vector<uint8_t> junk(uint32_t size, const char* id = "JUNK") {
    std::vector<uint8_t> v;
    putId(v, id);
    put32(v, size);
    v.insert(v.end(), size, 0);
    return v;
}

[[maybe_unused]] std::vector<uint8_t> list(const std::vector<uint8_t>& body) {
    std::vector<uint8_t> v;
    putId(v, "LIST");
    put32(v, uint32_t(body.size()));
    v.insert(v.end(), body.begin(), body.end());
    return v;
}

// Offsets of the top-level chunks by identifier (the list type for lists).
std::vector<std::pair<std::string, size_t>> chunksOf(const std::vector<uint8_t>& v) {
    std::vector<std::pair<std::string, size_t>> out;
    size_t at = 12;
    while (at + 8 <= v.size()) {
        std::string id = idAt(v, at);
        const uint32_t size = le32(v, at + 4);
        if (id == "LIST" && at + 12 <= v.size()) id = idAt(v, at + 8);
        out.emplace_back(id, at);
        at += 8 + size + (size & 1);
    }
    return out;
}

size_t offsetOf(const std::vector<uint8_t>& v, const std::string& id) {
    for (const auto& [name, at] : chunksOf(v))
        if (name == id) return at;
    return size_t(-1);
}

MetaPtr bextMeta(const char* history = nullptr) {
    MetaPtr m(AUDIOMETADATA_Create());
    AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_BEXT_ENABLED, "1");
    AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_BEXT_DESCRIPTION, "D");
    if (history) AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_BEXT_CODING_HISTORY, history);
    return m;
}

} // namespace

// ---- INFO ----

TEST(WavInfo, EntriesMapToFields) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> entries;
        const char* key;
        const char* value; // null: the reader answers no metadata
    } cases[] = {
        {{{"INAM", "Song"}}, AUDIOMETADATA_KEY_TITLE, "Song"},
        {{{"TITL", "  padded  "}}, AUDIOMETADATA_KEY_TITLE, "padded"},
        {{{"TRCK", "3/12"}}, AUDIOMETADATA_KEY_TRACK_NUM, "3"},
        {{{"TRCK", "A3"}}, AUDIOMETADATA_KEY_TRACK_NUM, nullptr},
        {{{"ISBJ", "subject"}}, AUDIOMETADATA_KEY_TITLE, nullptr},
        {{{"ISBJ", "x"}, {"IART", "Me"}}, AUDIOMETADATA_KEY_ARTIST, "Me"},
        {{{"INAM", "Caf\xE9"}}, AUDIOMETADATA_KEY_TITLE, "Caf\xC3\xA9"},
        {{{"CODE", "enc"}}, "libmirva.metafield.encodedby", "enc"},
        {{{"YEAR", "1999"}}, AUDIOMETADATA_KEY_YEAR, "1999"},
    };
    for (const Case& c : cases) {
        MetaPtr m = readInfoBody(infoBody(c.entries));
        if (!c.value) {
            if (m) {
                EXPECT_FALSE(AUDIOMETADATA_ContainsField(m.get(), c.key)) << c.entries[0].first;
            }
            if (c.entries.size() == 1) {
                EXPECT_EQ(m, nullptr) << c.entries[0].first;
            }
            continue;
        }
        ASSERT_NE(m, nullptr) << c.entries[0].first;
        ASSERT_NE(AUDIOMETADATA_GetMetaData(m.get(), c.key), nullptr) << c.entries[0].first;
        EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m.get(), c.key), c.value);
    }
}

TEST(WavInfo, AFourLetterTitleWritesFortyBytesAndNothingWritesNothing) {
    MetaPtr m(AUDIOMETADATA_Create());
    AUDIOMETADATA_SetTitle(m.get(), "Song");
    StreamPtr s = memory();
    ASSERT_EQ(AUDIOWAV_WriteWaveInfoTags(s.get(), m.get()), 1);
    const std::vector<uint8_t> v = contents(s.get());
    ASSERT_EQ(v.size(), 40u);
    EXPECT_EQ(idAt(v, 0), "LIST");
    EXPECT_EQ(le32(v, 4), 32u);
    EXPECT_EQ(idAt(v, 8), "INFO");
    EXPECT_EQ(idAt(v, 12), "INAM");
    EXPECT_EQ(le32(v, 16), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.data() + 20), 6), std::string("Song\0\0", 6));
    EXPECT_EQ(idAt(v, 26), "TITL");

    MetaPtr empty(AUDIOMETADATA_Create());
    StreamPtr e = memory();
    EXPECT_EQ(AUDIOWAV_WriteWaveInfoTags(e.get(), empty.get()), 1);
    EXPECT_TRUE(contents(e.get()).empty());
}

TEST(WavInfo, MalformedListsStopCleanly) {
    // An entry longer than its list, an entry without its pad byte, an empty list.
    std::vector<uint8_t> overlong;
    putId(overlong, "INFO");
    putText(overlong, "INAM", "ok");
    putId(overlong, "IART");
    put32(overlong, 1000);
    overlong.insert(overlong.end(), {'a', 'b', 0, 0});
    MetaPtr m = readInfoBody(overlong);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(m.get()), "ok");
    EXPECT_EQ(AUDIOMETADATA_GetArtist(m.get()), nullptr);

    std::vector<uint8_t> unpadded;
    putId(unpadded, "INFO");
    putText(unpadded, "INAM", "Abc", false); // size 4, even: no pad anyway
    putText(unpadded, "IART", "Ab", false);  // size 3, pad byte left out
    putText(unpadded, "IGNR", "Pop");
    m = readInfoBody(unpadded);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetArtist(m.get()), "Ab");
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m.get(), AUDIOMETADATA_KEY_GENRE), "Pop");

    std::vector<uint8_t> empty;
    putId(empty, "INFO");
    EXPECT_EQ(readInfoBody(empty), nullptr);

    // A whole file whose LIST claims more than the file holds.
    std::vector<uint8_t> file = wave({}, {});
    putId(file, "LIST");
    put32(file, 0x7FFFFFF0);
    putId(file, "INFO");
    putText(file, "INAM", "t");
    StreamPtr s = memory(file);
    MetaPtr all(AUDIOMETADATA_ReadFromHandle(s.get(), 3, ""));
    ASSERT_NE(all, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(all.get()), "t");
}

// ---- bext ----

TEST(WavBext, FieldsRoundTrip) {
    const std::string umid32 = "0x" + std::string("0123456789ABCDEF") + "1111111111111111" + "2222222222222222" +
                               "3333333333333333";
    const std::string umid64 = umid32 + "4444444444444444" + "0000000000000000" + "0000000000000000" +
                               "00000000000000FF";
    for (const std::string& umid : {umid32, umid64}) {
        MetaPtr m = bextMeta("A=PCM");
        AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_BEXT_ORIGINATOR, "Zavo \xC3\xA9");
        AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_BEXT_TIME_REFERENCE, "480000");
        AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_BEXT_UMID, umid.c_str());
        StreamPtr s = memory();
        ASSERT_EQ(AUDIOWAV_WriteWaveBextChunk(s.get(), m.get()), 602 + 6);
        const std::vector<uint8_t> v = contents(s.get());
        EXPECT_EQ(v[256 + 5], 0xE9); // Latin-1 in the fixed field
        EXPECT_EQ(v[346], 1);        // version
        if (umid == umid32) {
            EXPECT_EQ(v[348 + 32], 0);
        }
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.data() + 602), 6), std::string("A=PCM\0", 6));
        ZKIO_Seek(s.get(), 0, 0);
        MetaPtr back(AUDIOWAV_ReadWaveBextChunk(s.get(), int64_t(v.size())));
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back.get(), AUDIOMETADATA_KEY_BEXT_UMID), umid.c_str());
        EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back.get(), AUDIOMETADATA_KEY_BEXT_ORIGINATOR), "Zavo \xC3\xA9");
        EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back.get(), AUDIOMETADATA_KEY_BEXT_TIME_REFERENCE), "480000");
        EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back.get(), AUDIOMETADATA_KEY_BEXT_CODING_HISTORY), "A=PCM");
        EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back.get(), AUDIOMETADATA_KEY_BEXT_ENABLED), "1");
    }
    // A history of 2 bytes is written as 2 bytes; disabled bext writes nothing.
    MetaPtr two = bextMeta("AB");
    StreamPtr s = memory();
    EXPECT_EQ(AUDIOWAV_WriteWaveBextChunk(s.get(), two.get()), 604);
    AUDIOMETADATA_SetMetaData(two.get(), AUDIOMETADATA_KEY_BEXT_ENABLED, "0");
    EXPECT_EQ(AUDIOWAV_WriteWaveBextChunk(s.get(), two.get()), 0);
}

TEST(WavBext, ShortAndVersionZeroChunks) {
    std::vector<uint8_t> body(602, 0);
    std::memcpy(body.data(), "Desc", 4);
    body[338] = 0x10; // time reference 16
    std::memset(body.data() + 348, 0xAB, 64);    // a UMID that version 0 ignores
    struct Case {
        size_t size;
        bool made;
        bool reference;
    } cases[] = {{602, true, true}, {347, true, true}, {340, true, false}, {337, false, false}, {0, false, false}};
    for (const Case& c : cases) {
        std::vector<uint8_t> chunk(body.begin(), body.begin() + long(c.size));
        chunk.insert(chunk.end(), 64, 0x55); // bytes of a following chunk must not be read
        StreamPtr s = memory(chunk);
        MetaPtr m(AUDIOWAV_ReadWaveBextChunk(s.get(), int64_t(c.size)));
        EXPECT_EQ(m != nullptr, c.made) << c.size;
        if (!m) continue;
        EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m.get(), AUDIOMETADATA_KEY_BEXT_DESCRIPTION), "Desc");
        EXPECT_EQ(AUDIOMETADATA_ContainsField(m.get(), AUDIOMETADATA_KEY_BEXT_TIME_REFERENCE), c.reference);
        EXPECT_FALSE(AUDIOMETADATA_ContainsField(m.get(), AUDIOMETADATA_KEY_BEXT_UMID));
        EXPECT_FALSE(AUDIOMETADATA_ContainsField(m.get(), AUDIOMETADATA_KEY_BEXT_ORIGINATOR));
    }
    // A history said to be far longer than the file: what is there is kept, nothing huge allocated.
    std::vector<uint8_t> huge = body;
    huge.insert(huge.end(), {'H', 'i'});
    StreamPtr s = memory(huge);
    MetaPtr m(AUDIOWAV_ReadWaveBextChunk(s.get(), 0xFFFFFFF0ll));
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m.get(), AUDIOMETADATA_KEY_BEXT_CODING_HISTORY), "Hi");
}

// ---- cart ----

TEST(WavCart, RoundTripAndShortChunks) {
    MetaPtr m(AUDIOMETADATA_Create());
    AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_CART_ENABLED, "1");
    AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_CART_VERSION, "0101");
    AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_CART_TITLE, "Spot");
    AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_CART_USER_DEF, "u");
    StreamPtr s = memory();
    ASSERT_EQ(AUDIOWAV_WriteWaveCartChunk(s.get(), m.get()), 2048);
    std::vector<uint8_t> v = contents(s.get());
    ZKIO_Seek(s.get(), 0, 0);
    MetaPtr back(AUDIOWAV_ReadWaveCartChunk(s.get(), 2048));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back.get(), AUDIOMETADATA_KEY_CART_TITLE), "Spot");
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back.get(), AUDIOMETADATA_KEY_CART_USER_DEF), "u");
    EXPECT_FALSE(AUDIOMETADATA_ContainsField(back.get(), AUDIOMETADATA_KEY_CART_TAG_TEXT));

    AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_CART_TAG_TEXT, "<tag/>");
    StreamPtr t = memory();
    ASSERT_EQ(AUDIOWAV_WriteWaveCartChunk(t.get(), m.get()), 2048 + 6);
    ZKIO_Seek(t.get(), 0, 0);
    back.reset(AUDIOWAV_ReadWaveCartChunk(t.get(), 2054));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back.get(), AUDIOMETADATA_KEY_CART_TAG_TEXT), "<tag/>");
    // A body without the URL field: the tag text follows byte 1024.
    std::vector<uint8_t> shortBody(v.begin(), v.begin() + 1024);
    shortBody.insert(shortBody.end(), {'o', 'l', 'd', 0});
    StreamPtr o = memory(shortBody);
    back.reset(AUDIOWAV_ReadWaveCartChunk(o.get(), 1028));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back.get(), AUDIOMETADATA_KEY_CART_TAG_TEXT), "old");

    for (size_t size : {679u, 100u, 3u}) {
        std::vector<uint8_t> part(v.begin(), v.begin() + long(size));
        part.insert(part.end(), 1000, 'x');
        StreamPtr p = memory(part);
        EXPECT_EQ(AUDIOWAV_ReadWaveCartChunk(p.get(), int64_t(size)), nullptr) << size;
    }
}

// ---- Placement of bext and cart into a written file ----

TEST(WavMetaPlacement, BextTakesTheFillerInFrontOfFmt) {
    struct Case {
        uint32_t junk;
        size_t growth;       // bytes the file grows by
        uint32_t remainder;  // JUNK left behind (0: none)
    } cases[] = {{602, 0, 0}, {700, 0, 90}, {608, 6, 4}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = wave(junk(c.junk), {});
        StreamPtr s = memory(file);
        MetaPtr m = bextMeta();
        ASSERT_EQ(AUDIOMETADATA_WriteToHandle(m.get(), s.get(), 3), 1) << c.junk;
        const std::vector<uint8_t> v = contents(s.get());
        EXPECT_EQ(v.size(), file.size() + c.growth) << c.junk;
        EXPECT_EQ(idAt(v, 12), "bext");
        EXPECT_EQ(le32(v, 16), 602u);
        EXPECT_EQ(le32(v, 4), v.size() - 8);
        if (c.remainder) {
            EXPECT_EQ(idAt(v, 12 + 610), "JUNK") << c.junk;
            EXPECT_EQ(le32(v, 12 + 614), c.remainder) << c.junk;
        } else {
            EXPECT_EQ(idAt(v, 12 + 610), "fmt ");
        }
        EXPECT_FALSE(AUDIOMETADATA_HasChanges(m.get()));
        MetaPtr back(AUDIOMETADATA_ReadFromHandle(s.get(), 3, ""));
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back.get(), AUDIOMETADATA_KEY_BEXT_DESCRIPTION), "D");
    }
}

TEST(WavMetaPlacement, WithoutFillerBextGoesBeforeFmtAndCartAfterIt) {
    const std::vector<uint8_t> file = wave({}, {});
    StreamPtr s = memory(file);
    MetaPtr m = bextMeta();
    AUDIOMETADATA_SetTitle(m.get(), "T");
    AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_CART_ENABLED, "1");
    AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_CART_TITLE, "C");
    ASSERT_EQ(AUDIOMETADATA_WriteToHandle(m.get(), s.get(), 3), 1);
    const std::vector<uint8_t> v = contents(s.get());
    std::vector<std::string> order;
    for (const auto& [id, at] : chunksOf(v))
        order.push_back(id);
    // The title also goes into an ID3 chunk behind the audio.
    EXPECT_EQ(order, (std::vector<std::string>{"bext", "fmt ", "cart", "data", "INFO", "id3 "}));
    EXPECT_EQ(le32(v, 4), v.size() - 8);
    // The samples are unchanged.
    const size_t data = offsetOf(v, "data");
    EXPECT_TRUE(std::equal(v.begin() + long(data), v.begin() + long(data) + 24, file.begin() + 36));
    MetaPtr back(AUDIOMETADATA_ReadFromHandle(s.get(), 3, ""));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(back.get()), "T");
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back.get(), AUDIOMETADATA_KEY_CART_TITLE), "C");
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back.get(), AUDIOMETADATA_KEY_BEXT_DESCRIPTION), "D");
    EXPECT_FALSE(AUDIOMETADATA_HasChanges(back.get()));
}

TEST(WavMetaPlacement, EmptyMetadataAndForeignFiles) {
    MetaPtr empty(AUDIOMETADATA_Create());
    AUDIOMETADATA_SetTitle(empty.get(), "x");
    AUDIOMETADATA_DeleteMetaDataEx(empty.get(), AUDIOMETADATA_KEY_TITLE, true);
    StreamPtr s = memory(wave({}, {}));
    EXPECT_EQ(AUDIOMETADATA_WriteToHandle(empty.get(), s.get(), 3), 1);
    EXPECT_FALSE(AUDIOMETADATA_HasChanges(empty.get()));
    MetaPtr m = bextMeta();
    StreamPtr aiff = memory(std::vector<uint8_t>(64, 'A'));
    AUDIOMETADATA_WriteToHandle(m.get(), aiff.get(), 3);
    EXPECT_EQ(contents(aiff.get()), std::vector<uint8_t>(64, 'A'));
    EXPECT_EQ(AUDIOMETADATA_WriteToHandle(m.get(), s.get(), 4242), 0);
    EXPECT_EQ(AUDIOMETADATA_EstimateLength(m.get(), 3), 610);
    EXPECT_EQ(AUDIOMETADATA_EstimateLength(m.get(), 12), 610);
    EXPECT_EQ(AUDIOMETADATA_EstimateLength(empty.get(), 3), 0);
    EXPECT_EQ(AUDIOMETADATA_SupportsContainer(3, 2), 1);
    EXPECT_EQ(AUDIOMETADATA_SupportsContainer(12, 2), 1);
    EXPECT_EQ(AUDIOMETADATA_SupportsContainer(3, 4), 1);
    EXPECT_EQ(AUDIOMETADATA_SupportsContainer(4242, 1), 0);
}

// ---- Extra parameters ----

TEST(MetaExtraParams, TitleAndTrackAndGenre) {
    MetaPtr m(AUDIOMETADATA_GetFromExtraParam("title=Intro,track=3", nullptr));
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(m.get()), "Intro");
    EXPECT_EQ(AUDIOMETADATA_GetTrackNum(m.get()), 3u);
    EXPECT_FALSE(AUDIOMETADATA_HasChanges(m.get()));

    MetaPtr g(AUDIOMETADATA_GetFromExtraParam("genre=Pop", nullptr));
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetGenre(g.get()), "Pop");

    EXPECT_EQ(AUDIOMETADATA_GetFromExtraParam("other=1", nullptr), nullptr);
    EXPECT_EQ(AUDIOMETADATA_GetFromExtraParam(nullptr, nullptr), nullptr);

    // Escaped values, and broken escapes kept as they stand.
    MetaPtr e(AUDIOMETADATA_GetFromExtraParam("title=A%2CB%3DC,artist=50%,total_tracks=12", nullptr));
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(e.get()), "A,B=C");
    EXPECT_STREQ(AUDIOMETADATA_GetArtist(e.get()), "50%");
    EXPECT_EQ(AUDIOMETADATA_GetTotalAlbumTracks(e.get()), 12u);

    // Into existing metadata.
    _AUDIOMETADATA* own = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(own, "Old");
    EXPECT_EQ(AUDIOMETADATA_GetFromExtraParam("track=7", own), own);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(own), "Old");
    EXPECT_EQ(AUDIOMETADATA_GetTrackNum(own), 7u);
    EXPECT_FALSE(AUDIOMETADATA_HasChanges(own));
    AUDIOMETADATA_Destroy(own);
}

TEST(MetaExtraParams, AStreamNameCarriesTags) {
    ScratchDir dir;
    const std::string path = dir.path("p.wav");
    writeFileBytes(path, wave({}, {}));
    const std::string name = "stream://" + path + "|title=Intro,track=3";
    StreamPtr s(ZKIO_Open(name.c_str(), "r"));
    ASSERT_NE(s, nullptr);
    MetaPtr m(AUDIOMETADATA_ReadFromHandle(s.get(), 3, ""));
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(m.get()), "Intro");
    EXPECT_EQ(AUDIOMETADATA_GetTrackNum(m.get()), 3u);
    EXPECT_FALSE(AUDIOMETADATA_HasChanges(m.get()));
}

TEST(WavInfo, UnknownEntriesAreLoggedAndSkipped) {
    LogCapture log;
    MetaPtr m = readInfoBody(infoBody({{"ISBJ", "subject"}, {"INAM", "Kept"}}));
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(m.get()), "Kept");
    EXPECT_TRUE(logHas(log.lines(), "Skipped Tag: ISBJ: \"subject\""));
}

TEST(WavMetaPlacement, WritingToAPathUpdatesTheFileThere) {
    ScratchDir dir;
    const std::string path = dir.path("w.wav");
    writeFileBytes(path, wave(junk(602), {}));
    MetaPtr m = bextMeta();
    AUDIOMETADATA_SetTitle(m.get(), "By name");
    EXPECT_EQ(AUDIOMETADATA_Write(m.get(), path.c_str(), 3), 1);
    EXPECT_FALSE(AUDIOMETADATA_HasChanges(m.get()));
    MetaPtr back(AUDIOMETADATA_Read(path.c_str(), 3, ""));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(back.get()), "By name");
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back.get(), AUDIOMETADATA_KEY_BEXT_DESCRIPTION), "D");
    EXPECT_EQ(AUDIOMETADATA_Read(dir.path("").c_str(), 3, ""), nullptr); // a folder
    EXPECT_EQ(AUDIOMETADATA_Write(m.get(), dir.path("missing.wav").c_str(), 3), 0);
}

TEST(WavMetaPlacement, AFillerPastTheEndIsNoRoom) {
    std::vector<uint8_t> file = wave({}, {});
    // A JUNK chunk in front of "fmt " that claims 900 MB.
    std::vector<uint8_t> head(file.begin(), file.begin() + 12);
    putId(head, "JUNK");
    put32(head, 900u << 20);
    head.insert(head.end(), file.begin() + 12, file.end());
    StreamPtr s = memory(head);
    MetaPtr m = bextMeta();
    AUDIOMETADATA_WriteToHandle(m.get(), s.get(), 3);
    EXPECT_LT(contents(s.get()).size(), head.size() + 4096);
}

TEST(WavMetaPlacement, TagZeroConsultsEveryReader) {
    std::vector<uint8_t> after;
    putId(after, "LIST");
    const std::vector<uint8_t> body = infoBody({{"INAM", "Any"}});
    put32(after, uint32_t(body.size()));
    after.insert(after.end(), body.begin(), body.end());
    StreamPtr s = memory(wave({}, after));
    MetaPtr any(AUDIOMETADATA_ReadFromHandle(s.get(), 0, ""));
    ASSERT_NE(any, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(any.get()), "Any");
    EXPECT_EQ(AUDIOMETADATA_ReadFromHandle(s.get(), 4242, ""), nullptr);
    EXPECT_EQ(AUDIOMETADATA_ReadFromHandle(nullptr, 3, ""), nullptr);
}
