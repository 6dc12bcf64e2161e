#include "support/file_fixtures.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_caf.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionfilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint64_t be(const std::vector<uint8_t>& b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | b[at + size_t(i)];
    return v;
}

// Type and offset of every chunk.
std::vector<std::pair<std::string, int64_t>> chunks(const std::vector<uint8_t>& b) {
    std::vector<std::pair<std::string, int64_t>> out;
    size_t at = 8;
    while (at + 12 <= b.size()) {
        out.emplace_back(std::string(reinterpret_cast<const char*>(b.data() + at), 4), int64_t(at));
        const int64_t size = int64_t(be(b, at + 4, 8));
        if (size < 0) break;
        at += 12 + size_t(size);
    }
    return out;
}

int64_t chunkAt(const std::vector<uint8_t>& b, const std::string& type) {
    for (const auto& c : chunks(b))
        if (c.first == type) return c.second;
    return -1;
}

// A CAF file of 1000 stereo frames with params for the writer.
void writeCaf(const std::string& path, const char* params = "") {
    _audio_format f{};
    AUDIO_FormatEx(&f, 44100, 2, 16);
    f.coderTag = 1;
    const std::string format = std::string("CAFPCM[dither=no") + (*params ? "," : "") + params + "]";
    _AUDIOFILE* file = AUDIO_CreateFileEx(path.c_str(), format.c_str(), &f, 0, nullptr);
    ASSERT_NE(file, nullptr);
    std::vector<float> v(2000);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(0.5 * std::sin(double(i) * 0.01));
    ASSERT_EQ(AUDIO_WriteIEEEFloat(file, v.data(), 1000), 1000);
    ASSERT_TRUE(AUDIO_CloseFile(file));
}

std::vector<float> audioOf(const std::string& path) {
    std::vector<float> out(4000);
    _AUDIOFILE* file = AUDIO_LoadFileEx(path.c_str(), "AUTO", nullptr);
    if (!file) return {};
    out.resize(size_t(AUDIO_ReadIEEEFloat(file, out.data(), 2000)) * 2);
    AUDIO_CloseFile(file);
    return out;
}

class CafMeta : public testing::Test {
  protected:
    ScratchDir dir;
};

TEST_F(CafMeta, InfoPairsInTableOrder) {
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetMetaData(m, "libmirva.metafield.year", "2024");
    AUDIOMETADATA_SetMetaData(m, "libmirva.metafield.title", "T");
    AUDIOMETADATA_SetMetaData(m, "libmirva.metafield.encodedby", "enc");
    AUDIOMETADATA_SetMetaData(m, "libmirva.metafield.tvdb", "42");
    const std::string path = dir.path("a.caf");
    writeCaf(path);
    ASSERT_TRUE(CAFMetaFilter.writeToPath(m, path.c_str()));
    const std::vector<uint8_t> b = readFileBytes(path);
    const int64_t at = chunkAt(b, "info");
    ASSERT_GT(at, 0);
    EXPECT_EQ(be(b, size_t(at) + 12, 4), 5u);
    const char* p = reinterpret_cast<const char*>(b.data() + at + 16);
    std::vector<std::string> texts;
    for (int i = 0; i < 10; ++i, p += std::strlen(p) + 1)
        texts.push_back(p);
    const std::vector<std::string> expected = {"title", "T", "year", "2024", "encoder", "enc",
                                               "encoding application", "enc", "TVDB", "42"};
    EXPECT_EQ(texts, expected);
    // The audio stays where it was and the info chunk plus a free chunk fill the old room.
    EXPECT_EQ(chunkAt(b, "data"), 4096 - 16);
    EXPECT_GT(chunkAt(b, "free"), at);

    _AUDIOMETADATA* back = CAFMetaFilter.readFromPath(path.c_str(), nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back, "libmirva.metafield.title"), "T");
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back, "libmirva.metafield.tvdb"), "42");
    AUDIOMETADATA_Destroy(back);
    EXPECT_EQ(CAFMetaFilter.estimateLength(m), 12 + 4 + (6 + 2) + (5 + 5) + (8 + 4) + (21 + 4) + (5 + 3));
    AUDIOMETADATA_Destroy(m);
    const std::string probe = "ffprobe -v error -show_entries format_tags=title,year " + path + " > " + path + ".txt";
    ASSERT_EQ(std::system(probe.c_str()), 0) << "ffprobe must run";
    const std::vector<uint8_t> listed = readFileBytes(path + ".txt");
    const std::string text(listed.begin(), listed.end());
    EXPECT_NE(text.find("title=T"), std::string::npos) << text;
    EXPECT_NE(text.find("year=2024"), std::string::npos) << text;
}

// A file of header, desc, free of the given body size and an empty data chunk.
std::vector<uint8_t> withFree(int64_t freeBody) {
    std::vector<uint8_t> v = {'c', 'a', 'f', 'f', 0, 1, 0, 0, 'd', 'e', 's', 'c', 0, 0, 0, 0, 0, 0, 0, 32};
    v.resize(v.size() + 32, 0);
    auto hdr = [&](const char* t, int64_t n) {
        v.insert(v.end(), t, t + 4);
        for (int i = 7; i >= 0; --i)
            v.push_back(uint8_t(uint64_t(n) >> (8 * i)));
    };
    if (freeBody >= 0) {
        hdr("free", freeBody);
        v.resize(v.size() + size_t(freeBody), 0);
    }
    hdr("data", 4);
    v.resize(v.size() + 4, 0);
    return v;
}

TEST_F(CafMeta, RoomRulesAndKeys) {
    // A title of n letters makes an info body of 4 + 6 + n + 1.
    struct Case {
        int64_t freeBody;
        size_t title;
        bool ok;
        int64_t freeAfter; // -1 none
    } cases[] = {{100, 84, false, 0}, {100, 89, true, -1}, {100, 69, true, 8}, {100, 80, false, 0}, {-1, 1, false, 0}};
    for (const Case& c : cases) {
        const std::string path = dir.path("r.caf");
        const std::vector<uint8_t> before = withFree(c.freeBody);
        writeFileBytes(path, before);
        _AUDIOMETADATA* m = AUDIOMETADATA_Create();
        AUDIOMETADATA_SetMetaData(m, "libmirva.metafield.title", std::string(c.title, 'x').c_str());
        EXPECT_EQ(bool(CAFMetaFilter.writeToPath(m, path.c_str())), c.ok) << c.title;
        AUDIOMETADATA_Destroy(m);
        const std::vector<uint8_t> after = readFileBytes(path);
        ASSERT_EQ(after.size(), before.size());
        if (!c.ok) {
            EXPECT_EQ(after, before) << c.title;
            continue;
        }
        const int64_t f = chunkAt(after, "free");
        EXPECT_EQ(f < 0 ? -1 : int64_t(be(after, size_t(f) + 4, 8)), c.freeAfter) << c.title;
    }
    // Empty metadata fits any file.
    const std::string path = dir.path("n.caf");
    writeFileBytes(path, withFree(-1));
    _AUDIOMETADATA* empty = AUDIOMETADATA_Create();
    EXPECT_TRUE(CAFMetaFilter.writeToPath(empty, path.c_str()));
    AUDIOMETADATA_Destroy(empty);

    // Keys match without case; others keep their own name.
    std::vector<uint8_t> img = withFree(200);
    writeFileBytes(path, img);
    _HFile* s = ZKIO_Open(path.c_str(), "u");
    ASSERT_TRUE(ZKIO_Seek(s, 52, 0));
    _AUDIOCAFINFO* info = AUDIOCAF_CreateInfoString(2);
    info->entries[0] = {"Title", "x"};
    info->entries[1] = {"TITLE ", "y"};
    info->count = 2;
    info->bodySize = AUDIOCAF_InfoStringsSize(info);
    ASSERT_TRUE(AUDIOCAF_WriteInfoStrings(s, info));
    ASSERT_TRUE(AUDIOCAF_WriteFreeChunk(s, 200 - info->bodySize - 12));
    std::free(info);
    ZKIO_CloseFile(s);
    _AUDIOMETADATA* m = CAFMetaFilter.readFromPath(path.c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m, "libmirva.metafield.title"), "x");
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m, "libmirva.metafield.unsuported.TITLE "), "y");
    AUDIOMETADATA_Destroy(m);
}

TEST_F(CafMeta, UpdateMovesTheAudioToANewGap) {
    const std::string path = dir.path("u.caf");
    writeCaf(path);
    const std::vector<float> audio = audioOf(path);
    // Header 8 + desc 44 + info 12 + 4 + "title" 6 + n + 1: the audio at 4096 up to 4068 bytes.
    struct Case {
        size_t title;
        int64_t audioAt;
    } cases[] = {{4068 - 75, 4096}, {4069 - 75, 8192}};
    for (const Case& c : cases) {
        _AUDIOMETADATA* m = AUDIOMETADATA_Create();
        AUDIOMETADATA_SetMetaData(m, "libmirva.metafield.title", std::string(c.title, 'x').c_str());
        const std::string out = dir.path("v.caf");
        ASSERT_TRUE(CAFMetaFilter.updateFile(m, path.c_str(), out.c_str()));
        AUDIOMETADATA_Destroy(m);
        const std::vector<uint8_t> b = readFileBytes(out);
        EXPECT_EQ(chunkAt(b, "data") + 16, c.audioAt) << c.title;
        EXPECT_EQ(audioOf(out), audio);
    }
}

_AUDIOREGIONFILTER* cafRegions() {
    return AUDIO_FindRegionFilter(AUDIOREGIONFILTER_READ_FILE, "CAF");
}

TEST_F(CafMeta, RegionsWriteIntoTheRoomAndReadBack) {
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilterContainer(AUDIOREGIONFILTER_WRITE_STREAM, 23);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, "CAF");
    ASSERT_NE(f->regionSize, nullptr);
    const std::string path = dir.path("g.caf");
    writeCaf(path, "regions_size=300");
    std::vector<float> audio = audioOf(path);
    _HFile* s = ZKIO_Open(path.c_str(), "u");
    void* w = f->createInStream(s, "");
    ASSERT_NE(w, nullptr);
    _AUDIOREGION* marker = AUDIOREGION_CreateEx2("Intro", "x", nullptr, AUDIOREGION_KIND_MARKER, 0);
    AUDIOREGION_SetBegin(marker, 0.5);
    _AUDIOREGION* region = AUDIOREGION_CreateEx2("Verse", nullptr, nullptr, AUDIOREGION_KIND_REGION, 1.0);
    AUDIOREGION_SetBegin(region, 1.0);
    _AUDIOREGION* loop = AUDIOREGION_CreateEx2("", nullptr, nullptr, AUDIOREGION_KIND_REGION, 0.5);
    AUDIOREGION_SetBegin(loop, 2.0);
    AUDIOREGION_SetLoopFlag(loop, true);
    AUDIOREGION_SetLoopKind(loop, 2);
    EXPECT_EQ(f->regionSize(marker), 5 + 1 + 52);
    EXPECT_EQ(f->regionSize(region), 5 + 81);
    for (_AUDIOREGION* r : {marker, region, loop})
        EXPECT_TRUE(f->writeRegion(w, 0, r));
    EXPECT_TRUE(f->closeWriter(w));
    ZKIO_CloseFile(s);
    const std::vector<uint8_t> b = readFileBytes(path);
    EXPECT_EQ(chunkAt(b, "data"), 4096 - 16);
    const int64_t regn = chunkAt(b, "regn");
    ASSERT_GT(regn, 0);
    // The loop's flags: backward (the region model keeps forward or backward only).
    const size_t loopAt = size_t(regn) + 20 + 12 + 56;
    EXPECT_EQ(be(b, loopAt + 4, 4), 4u);
    EXPECT_EQ(audioOf(path), audio);

    void* r = f->openFile(path.c_str(), "");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(f->countRegions(r), 3);
    struct Want {
        const char* label;
        const char* comment;
        double begin, length;
        bool loop;
    } wants[] = {{"Intro", "x", 0.5, 0, false}, {"Verse", nullptr, 1.0, 1.0, false}, {"", nullptr, 2.0, 0.5, true}};
    for (const Want& want : wants) {
        _AUDIOREGION* got = nullptr;
        ASSERT_TRUE(f->readRegion(r, &got));
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(AUDIOREGION_GetLabel(got), want.label);
        if (want.comment) {
            EXPECT_STREQ(AUDIOREGION_GetComment(got), want.comment);
        }
        EXPECT_DOUBLE_EQ(AUDIOREGION_Begin(got), want.begin);
        EXPECT_DOUBLE_EQ(AUDIOREGION_Length(got), want.length);
        EXPECT_EQ(AUDIOREGION_IsLoop(got), want.loop);
        if (want.loop) {
            EXPECT_EQ(AUDIOREGION_LoopKind(got), 2);
        }
        AUDIOREGION_Dispose(&got);
    }
    _AUDIOREGION* none = marker;
    EXPECT_TRUE(f->readRegion(r, &none));
    EXPECT_EQ(none, nullptr);
    f->closeReader(r);

    // Without reserved room the writer inserts what is missing, in steps of 8 bytes.
    writeCaf(path);
    s = ZKIO_Open(path.c_str(), "u");
    w = f->createInStream(s, "");
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(f->writeRegion(w, 0, region));
    EXPECT_TRUE(f->closeWriter(w));
    ZKIO_CloseFile(s);
    // Written again, the new regions replace the old ones.
    s = ZKIO_Open(path.c_str(), "u");
    w = f->createInStream(s, "");
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(f->writeRegion(w, 0, marker));
    EXPECT_TRUE(f->closeWriter(w));
    ZKIO_CloseFile(s);
    r = f->openFile(path.c_str(), "");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(f->countRegions(r), 200);
    _AUDIOREGION* first = nullptr;
    ASSERT_TRUE(f->readRegion(r, &first));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(AUDIOREGION_IsMarker(first));
    AUDIOREGION_Dispose(&first);
    f->closeReader(r);
    EXPECT_EQ(audioOf(path), audio);
    EXPECT_EQ((chunkAt(readFileBytes(path), "data") - (4096 - 16)) % 8, 0);
    r = f->openFile(path.c_str(), "");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(f->countRegions(r), 200);
    f->closeReader(r);
    for (_AUDIOREGION* x : {marker, region, loop}) {
        _AUDIOREGION* p = x;
        AUDIOREGION_Dispose(&p);
    }
    EXPECT_EQ(cafRegions(), f);
}

// Regions from markers of a hand-made regn chunk: one with only a begin is skipped.
TEST_F(CafMeta, RegionWithoutEndIsSkipped) {
    std::vector<uint8_t> v = withFree(-1);
    v.resize(v.size() - 16); // drop data
    uint64_t rate;
    const double r44 = 44100;
    std::memcpy(&rate, &r44, 8);
    for (int i = 0; i < 8; ++i)
        v[20 + size_t(i)] = uint8_t(rate >> (56 - 8 * i));
    std::memcpy(v.data() + 28, "lpcm", 4);
    auto put = [&](uint64_t x, int n) {
        for (int i = n - 1; i >= 0; --i)
            v.push_back(uint8_t(x >> (8 * i)));
    };
    auto marker = [&](const char* type, double frame) {
        v.insert(v.end(), type, type + 4);
        uint64_t bits;
        std::memcpy(&bits, &frame, 8);
        put(bits, 8), put(0, 4), put(0xFFFFFFFF, 4), put(0xFFFFFFFF, 4), put(0, 4);
    };
    v.insert(v.end(), {'r', 'e', 'g', 'n'});
    put(8 + (12 + 28) + 2 * (12 + 56), 8);
    put(0, 4), put(3, 4);
    put(1, 4), put(0, 4), put(1, 4), marker("rbeg", 100);
    put(2, 4), put(0, 4), put(2, 4), marker("rbeg", 44100), marker("rend", 88200);
    put(3, 4), put(0, 4), put(2, 4), marker("rbeg", 0), marker("rend", 500);
    const std::string path = dir.path("h.caf");
    writeFileBytes(path, v);
    _AUDIOREGIONFILTER* f = cafRegions();
    void* r = f->openFile(path.c_str(), "");
    ASSERT_NE(r, nullptr);
    std::vector<std::pair<double, double>> got;
    _AUDIOREGION* g = nullptr;
    while (f->readRegion(r, &g) && g) {
        got.emplace_back(AUDIOREGION_Begin(g), AUDIOREGION_Length(g));
        EXPECT_STREQ(AUDIOREGION_GetLabel(g), got.size() == 1 ? "region 2" : "region 3");
        AUDIOREGION_Dispose(&g);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::make_pair(1.0, 1.0));
    f->closeReader(r);
}

} // namespace

#include <sndfile.h>

namespace {

// A 10000-frame AIFF of libsndfile with the given cue points.
void sndfileAiff(const std::string& path, const std::vector<std::pair<std::string, uint32_t>>& cues) {
    SF_INFO info{};
    info.samplerate = 10000, info.channels = 1, info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    SF_CUES list{};
    list.cue_count = uint32_t(cues.size());
    for (size_t i = 0; i < cues.size(); ++i) {
        list.cue_points[i].indx = int32_t(i + 1);
        list.cue_points[i].position = cues[i].second;
        list.cue_points[i].sample_offset = cues[i].second;
        std::snprintf(list.cue_points[i].name, sizeof list.cue_points[i].name, "%s", cues[i].first.c_str());
    }
    if (!cues.empty()) {
        ASSERT_EQ(sf_command(f, SFC_SET_CUE, &list, sizeof list), SF_TRUE);
    }
    std::vector<short> zeros(10000);
    sf_writef_short(f, zeros.data(), 10000);
    sf_close(f);
}

_AUDIOREGIONFILTER* aiffRegions() {
    return AUDIO_FindRegionFilter(AUDIOREGIONFILTER_READ_FILE, "AIFF");
}

std::vector<std::pair<double, double>> readAll(_AUDIOREGIONFILTER* f, const std::string& path,
                                               std::vector<std::string>* labels = nullptr) {
    std::vector<std::pair<double, double>> out;
    void* r = f->openFile(path.c_str(), "");
    if (!r) return out;
    _AUDIOREGION* g = nullptr;
    while (f->readRegion(r, &g) && g) {
        out.emplace_back(AUDIOREGION_Begin(g), AUDIOREGION_Length(g));
        if (labels) labels->push_back(AUDIOREGION_GetLabel(g));
        AUDIOREGION_Dispose(&g);
    }
    EXPECT_EQ(f->countRegions(r), int64_t(out.size()));
    f->closeReader(r);
    return out;
}

} // namespace

TEST_F(CafMeta, AiffMarkersOfLibsndfileAndOurs) {
    _AUDIOREGIONFILTER* f = aiffRegions();
    ASSERT_NE(f, nullptr);
    const std::string path = dir.path("m.aiff");
    sndfileAiff(path, {{"Verse", 1000}, {"Chorus", 5000}});
    std::vector<std::string> labels;
    EXPECT_EQ(readAll(f, path, &labels), (std::vector<std::pair<double, double>>{{0.1, 0}, {0.5, 0}}));
    EXPECT_EQ(labels, (std::vector<std::string>{"Verse", "Chorus"}));
    sndfileAiff(path, {{"Verse", 1000}, {"Verse", 5000}});
    EXPECT_EQ(readAll(f, path), (std::vector<std::pair<double, double>>{{0.1, 0.4}}));

    // Ours: a region (two markers of its name, cut to 255 characters) and a commented marker.
    sndfileAiff(path, {});
    _HFile* s = ZKIO_Open(path.c_str(), "u");
    void* w = f->createInStream(s, "");
    ASSERT_NE(w, nullptr);
    const std::string longName(300, 'n');
    _AUDIOREGION* region = AUDIOREGION_CreateEx2(longName.c_str(), nullptr, nullptr, AUDIOREGION_KIND_REGION, 0.2);
    AUDIOREGION_SetBegin(region, 0.3);
    _AUDIOREGION* marker = AUDIOREGION_CreateEx2("Caf\xC3\xA9", "note", nullptr, AUDIOREGION_KIND_MARKER, 0);
    AUDIOREGION_SetBegin(marker, 0.7);
    EXPECT_TRUE(f->writeRegion(w, 0, region));
    EXPECT_TRUE(f->writeRegion(w, 0, marker));
    EXPECT_TRUE(f->closeWriter(w));
    ZKIO_CloseFile(s);
    labels.clear();
    EXPECT_EQ(readAll(f, path, &labels), (std::vector<std::pair<double, double>>{{0.3, 0.2}, {0.7, 0}}));
    EXPECT_EQ(labels, (std::vector<std::string>{longName.substr(0, 255), "Caf\xC3\xA9"}));
    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr);
    EXPECT_EQ(info.frames, 10000);
    SF_CUES cues{};
    ASSERT_EQ(sf_command(sf, SFC_GET_CUE, &cues, sizeof cues), SF_TRUE);
    ASSERT_EQ(cues.cue_count, 3u);
    EXPECT_EQ(cues.cue_points[0].sample_offset, 3000u);
    EXPECT_EQ(cues.cue_points[1].sample_offset, 5000u);
    EXPECT_STREQ(cues.cue_points[2].name, "Caf\xE9");
    sf_close(sf);

    // A full marker table refuses the region.
    sndfileAiff(path, {});
    s = ZKIO_Open(path.c_str(), "u");
    w = f->createInStream(s, "numregions=2");
    EXPECT_TRUE(f->writeRegion(w, 0, region));
    EXPECT_TRUE(f->writeRegion(w, 0, region));
    EXPECT_FALSE(f->writeRegion(w, 0, region));
    EXPECT_TRUE(f->closeWriter(w));
    ZKIO_CloseFile(s);
    EXPECT_EQ(readAll(f, path).size(), 2u);
    AUDIOREGION_Dispose(&region);
    AUDIOREGION_Dispose(&marker);
}

// Writing again replaces the tags written before, in the same room; no tags free it.
TEST_F(CafMeta, RewritingTagsReplacesThem) {
    const std::string path = dir.path("again.caf");
    writeCaf(path);
    const std::vector<uint8_t> fresh = readFileBytes(path);
    for (const char* title : {"first", "second title", "x"}) {
        _AUDIOMETADATA* m = AUDIOMETADATA_Create();
        AUDIOMETADATA_SetMetaData(m, "libmirva.metafield.title", title);
        ASSERT_TRUE(CAFMetaFilter.writeToPath(m, path.c_str()));
        AUDIOMETADATA_Destroy(m);
        _AUDIOMETADATA* back = CAFMetaFilter.readFromPath(path.c_str(), nullptr);
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back, "libmirva.metafield.title"), title);
        AUDIOMETADATA_Destroy(back);
    }
    _AUDIOMETADATA* none = AUDIOMETADATA_Create();
    ASSERT_TRUE(CAFMetaFilter.writeToPath(none, path.c_str()));
    AUDIOMETADATA_Destroy(none);
    EXPECT_EQ(CAFMetaFilter.readFromPath(path.c_str(), nullptr), nullptr);
    EXPECT_EQ(readFileBytes(path), fresh);
}
