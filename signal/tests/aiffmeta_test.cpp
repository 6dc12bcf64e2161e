#include "support/file_fixtures.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_iff.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<float> tone(size_t frames) {
    std::vector<float> v(frames);
    for (size_t i = 0; i < frames; ++i)
        v[i] = float(0.5 * std::sin(double(i) * 0.05));
    return v;
}

bool save(const std::string& name, const char* formatText, _AUDIOMETADATA* metadata) {
    _audio_format f{};
    AUDIO_FormatEx(&f, 8000, 1, 16);
    f.coderTag = 1;
    _AUDIOFILE* file = AUDIO_CreateFileEx3(name.c_str(), formatText, &f, metadata, 0, nullptr, 0);
    if (!file) return false;
    const std::vector<float> frames = tone(1001);
    const bool wrote = AUDIO_WriteIEEEFloat(file, frames.data(), 1001) == 1001;
    return AUDIO_CloseFile(file) != 0 && wrote;
}

std::string output(const std::string& command) {
    std::string text;
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    EXPECT_NE(p, nullptr) << command;
    if (!p) return text;
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), int(buffer.size()), p))
        text += buffer.data();
    EXPECT_EQ(pclose(p), 0) << "a test dependency (ffprobe, sndfile-metadata-get) must run: " << command;
    return text;
}

// The chunk identifiers after the FORM header, in file order, with their sizes.
std::vector<std::pair<std::string, uint32_t>> chunksOf(const std::vector<uint8_t>& f) {
    std::vector<std::pair<std::string, uint32_t>> out;
    size_t at = 12;
    while (at + 8 <= f.size()) {
        const uint32_t size = uint32_t(f[at + 4]) << 24 | uint32_t(f[at + 5]) << 16 | uint32_t(f[at + 6]) << 8 | f[at + 7];
        out.emplace_back(std::string(f.begin() + long(at), f.begin() + long(at) + 4), size);
        at += 8 + size + (size & 1);
    }
    return out;
}

class AiffMeta : public testing::Test {
  protected:
    ScratchDir dir;
};

TEST_F(AiffMeta, TextChunksWrittenAndReadByOthers) {
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "Title");
    AUDIOMETADATA_SetArtist(m, "Someone");
    AUDIOMETADATA_SetComments(m, "A comment");
    AUDIOMETADATA_SetMetaData(m, "libmirva.metafield.copyright", "(c) 2026");
    for (const char* tag : {"AIFF16", "AIFC-PCM16"}) {
        const std::string path = dir.path(std::string(tag) + ".aif");
        ASSERT_TRUE(save(path, tag, nullptr)) << tag;
        ASSERT_TRUE(AUDIOMETADATA_Write(m, path.c_str(), 9)) << tag;
        const auto chunks = chunksOf(readFileBytes(path));
        std::vector<std::string> ids;
        for (const auto& c : chunks)
            ids.push_back(c.first);
        // Each text once, comments before the title; a 5-character title takes 6 bytes.
        EXPECT_EQ(std::count(ids.begin(), ids.end(), "NAME"), 1) << tag;
        const auto anno = std::find(ids.begin(), ids.end(), "ANNO"), name = std::find(ids.begin(), ids.end(), "NAME");
        EXPECT_LT(anno, name) << tag;
        EXPECT_EQ(chunks[size_t(name - ids.begin())].second, 6u) << tag;

        _AUDIOMETADATA* back = AUDIOMETADATA_Read(path.c_str(), 9, nullptr);
        ASSERT_NE(back, nullptr) << tag;
        EXPECT_STREQ(AUDIOMETADATA_GetTitle(back), "Title");
        EXPECT_STREQ(AUDIOMETADATA_GetArtist(back), "Someone");
        EXPECT_STREQ(AUDIOMETADATA_GetComments(back), "A comment");
        AUDIOMETADATA_Destroy(back);

        const std::string probe = output("ffprobe -v error -show_entries format_tags -of default=nw=1 " + path);
        EXPECT_NE(probe.find("Title"), std::string::npos) << probe;
        EXPECT_NE(probe.find("Someone"), std::string::npos) << probe;
        EXPECT_NE(probe.find("A comment"), std::string::npos) << probe;
        EXPECT_EQ(output("sndfile-metadata-get --str-title " + path).find("Title") != std::string::npos, true);
        EXPECT_NE(output("sndfile-metadata-get --str-artist " + path).find("Someone"), std::string::npos);
        EXPECT_NE(output("sndfile-metadata-get --str-copyright " + path).find("(c) 2026"), std::string::npos);
    }
    AUDIOMETADATA_Destroy(m);
}

TEST_F(AiffMeta, LaterChunkWinsAndUpdatesKeepTheAudio) {
    const std::string path = dir.path("u.aiff");
    ASSERT_TRUE(save(path, "AIFF16", nullptr));
    const std::vector<uint8_t> plain = readFileBytes(path);
    _HFile* s = ZKIO_Open(path.c_str(), "u");
    ASSERT_TRUE(ZKIO_Seek(s, 0, 2));
    ASSERT_TRUE(AUDIOIFF_WriteTagString(s, AUDIOIFF_ID("ANNO"), "first"));
    ASSERT_TRUE(AUDIOIFF_WriteTagString(s, AUDIOIFF_ID("ANNO"), "second"));
    ASSERT_TRUE(AUDIOIFF_WriteFileHeader(s, false));
    ZKIO_CloseFile(s);
    _AUDIOMETADATA* m = AUDIOMETADATA_Read(path.c_str(), 9, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetComments(m), "second");

    // In place: the tags at the end are replaced, the rest of the file stays.
    AUDIOMETADATA_SetTitle(m, "New");
    ASSERT_TRUE(AUDIOMETADATA_UpdateFile(m, path.c_str(), 9, nullptr));
    std::vector<uint8_t> after = readFileBytes(path);
    EXPECT_TRUE(std::equal(plain.begin() + 12, plain.end(), after.begin() + 12));
    _AUDIOMETADATA* back = AUDIOMETADATA_Read(path.c_str(), 9, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(back), "New");
    EXPECT_STREQ(AUDIOMETADATA_GetComments(back), "second");
    const auto chunks = chunksOf(after);
    EXPECT_EQ(std::count_if(chunks.begin(), chunks.end(), [](auto& c) { return c.first == "ANNO"; }), 1);
    AUDIOMETADATA_Destroy(back);

    // A chunk behind the tags forces a rewrite; the audio chunk is copied as it was.
    s = ZKIO_Open(path.c_str(), "u");
    ASSERT_TRUE(ZKIO_Seek(s, 0, 2));
    const _AUDIOIFFCHUNK other{AUDIOIFF_ID("APPL"), 3};
    ASSERT_TRUE(AUDIOIFF_WriteChunkHeader(s, &other) && ZKIO_WriteData(s, "xyz\0", 4) == 4);
    ASSERT_TRUE(AUDIOIFF_WriteFileHeader(s, false));
    ZKIO_CloseFile(s);
    AUDIOMETADATA_SetTitle(m, "Newer");
    ASSERT_TRUE(AUDIOMETADATA_UpdateFile(m, path.c_str(), 9, nullptr));
    back = AUDIOMETADATA_Read(path.c_str(), 9, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(back), "Newer");
    const auto rewritten = chunksOf(readFileBytes(path));
    // The text chunks, then the ID3 chunk, end the file.
    ASSERT_GE(rewritten.size(), 2u);
    EXPECT_EQ(rewritten[rewritten.size() - 2].first, "NAME");
    EXPECT_EQ(rewritten.back().first, "ID3 ");
    EXPECT_EQ(std::count_if(rewritten.begin(), rewritten.end(), [](auto& c) { return c.first == "APPL"; }), 1);
    _AUDIOFILE* file = AUDIO_LoadFileEx(path.c_str(), "AUTO", nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(AUDIO_Length(file), 1001);
    AUDIO_CloseFile(file);
    AUDIOMETADATA_Destroy(back);
    AUDIOMETADATA_Destroy(m);
}

TEST_F(AiffMeta, AuAnnotation) {
    struct Case {
        const char* magic;
        std::vector<uint8_t> note;
        const char* comments;
    } cases[] = {
        {".snd", {'a', 'b', 'c', 0, 0, 0, 0, 0}, "abc"},
        {"dns.", {'a', 'b', 'c', 0, 0, 0, 0, 0}, "abc"},
        {".snd", {0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> v(c.magic, c.magic + 4);
        const bool big = c.magic[0] == '.';
        for (uint32_t w : {32u, 2u, 3u, 8000u, 1u})
            for (int k = 0; k < 4; ++k)
                v.push_back(uint8_t(w >> (big ? 24 - 8 * k : 8 * k)));
        v.insert(v.end(), c.note.begin(), c.note.end());
        v.push_back(0), v.push_back(0);
        writeFileBytes(dir.path("n.au"), v);
        _AUDIOMETADATA* m = AUDIOMETADATA_Read(dir.path("n.au").c_str(), 7, nullptr);
        if (!c.comments) {
            EXPECT_TRUE(m == nullptr || !AUDIOMETADATA_GetComments(m));
        } else {
            ASSERT_NE(m, nullptr);
            EXPECT_STREQ(AUDIOMETADATA_GetComments(m), c.comments);
        }
        if (m) AUDIOMETADATA_Destroy(m);
    }
    // The AU writer puts the comments into the annotation.
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetComments(m, "written here");
    ASSERT_TRUE(save(dir.path("w.au"), "SND_PCM", m));
    _AUDIOMETADATA* back = AUDIOMETADATA_Read(dir.path("w.au").c_str(), 7, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetComments(back), "written here");
    AUDIOMETADATA_Destroy(back);
    AUDIOMETADATA_Destroy(m);
}

TEST_F(AiffMeta, AppPackages) {
    const std::string ipa = dir.path("app.ipa"), art = dir.path("art.ipa");
    const std::string script = dir.path("make.py");
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("import zipfile, plistlib, datetime, sys\n"
               "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
               "z.writestr('iTunesArtwork', b'\\x89PNG picture')\n"
               "z.writestr('iTunesMetadata.plist', plistlib.dumps({'itemName': 'An App', 'artistName': 'Maker',"
               " 'genre': 'Games', 'releaseDate': datetime.datetime(2012, 3, 4), 'copyright': 'C'}))\n"
               "z.close()\n"
               "z = zipfile.ZipFile(sys.argv[2], 'w')\n"
               "z.writestr('iTunesArtwork', b'GIF89a')\n"
               "z.close()\n",
               f);
    std::fclose(f);
    ASSERT_EQ(std::system(("python3 " + script + " " + ipa + " " + art).c_str()), 0) << "python3 must run";

    _AUDIOMETADATA* m = iTunesAppMetaFilter.readFromPath(ipa.c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(m), "An App");
    EXPECT_STREQ(AUDIOMETADATA_GetArtist(m), "Maker");
    EXPECT_EQ(AUDIOMETADATA_GetYear(m), 2012u);
    int64_t length = 0;
    EXPECT_NE(AUDIOMETADATA_GetArtwork(m, &length, nullptr), nullptr);
    EXPECT_EQ(length, 12);
    AUDIOMETADATA_Destroy(m);

    // A member's name reads its package; only artwork gives artwork alone, taken as JPEG.
    m = iTunesAppMetaFilter.readFromPath(("archive://" + ipa + "|Payload/x").c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(m), "An App");
    AUDIOMETADATA_Destroy(m);
    m = iTunesAppMetaFilter.readFromPath(art.c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    int kind = -1;
    int64_t size = 0;
    EXPECT_NE(AUDIOMETADATA_GetArtwork(m, &size, &kind), nullptr);
    EXPECT_EQ(kind, AUDIOMETADATA_ARTWORK_JPG);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(AUDIOMETADATA_GetTitle(m), nullptr);
    AUDIOMETADATA_Destroy(m);
    // Other names, and the upper-case extension, give nothing.
    std::filesystem::copy_file(ipa, dir.path("app.IPA"));
    EXPECT_EQ(iTunesAppMetaFilter.readFromPath(dir.path("app.IPA").c_str(), nullptr), nullptr);
    EXPECT_EQ(iTunesAppMetaFilter.readFromPath(dir.path("u.aiff").c_str(), nullptr), nullptr);
}

} // namespace
