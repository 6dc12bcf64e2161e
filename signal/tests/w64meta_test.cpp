// Wave64 markers and tags: the marker chunk we write and the forms we read, the INFO, summary list
// and bext chunks, and tag updates in place or through a rewritten copy.
#include "support/signal_fixture.h"
#include "support/tool_files.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionfilter.h"
#include "zavosignal/audio_regionquery.h"
#include "zavosignal/audio_signal.h"
#include "zavosignal/audio_signalio.h"
#include "zavosignal/audio_w64.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using sigtest::ToolDir;

struct MetaDeleter {
    void operator()(_AUDIOMETADATA* m) const { AUDIOMETADATA_Destroy(m); }
};
using MetaPtr = std::unique_ptr<_AUDIOMETADATA, MetaDeleter>;

std::vector<float> tone(size_t frames) {
    std::vector<float> v(frames);
    for (size_t i = 0; i < frames; ++i)
        v[i] = float(0.5 * std::sin(double(i) * 0.03));
    return v;
}

bool save(const std::string& name, int rate, size_t frames) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, 1, 16);
    f.coderTag = 1;
    _AUDIOFILE* file = AUDIO_CreateFileEx3(name.c_str(), "W64PCM16", &f, nullptr, 0, nullptr, 0);
    if (!file) return false;
    const std::vector<float> v = tone(frames);
    const bool wrote = AUDIO_WriteIEEEFloat(file, v.data(), int64_t(frames)) == int64_t(frames);
    return AUDIO_CloseFile(file) != 0 && wrote;
}

std::vector<float> samplesOf(const std::string& name) {
    std::vector<float> out;
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "AUTO", nullptr);
    if (!file) return out;
    std::vector<float> piece(4096);
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, piece.data(), 4096)) > 0;)
        out.insert(out.end(), piece.begin(), piece.begin() + n);
    AUDIO_CloseFile(file);
    return out;
}

uint64_t le(const std::vector<uint8_t>& b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | b[at + size_t(i)];
    return v;
}

std::vector<uint8_t> guidBytes(const _AUDIOGUID& g) {
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
    AUDIOWAV_WriteGUID(s, g);
    int64_t n = 0;
    const auto* p = static_cast<const uint8_t*>(ZKIO_GetMemoryStreamData(s, &n));
    std::vector<uint8_t> out(p, p + n);
    ZKIO_CloseFile(s);
    return out;
}

// Offsets of every chunk with this GUID, walking padded chunks from offset 40.
std::vector<size_t> chunksWith(const std::vector<uint8_t>& b, const _AUDIOGUID& g) {
    const std::vector<uint8_t> want = guidBytes(g);
    std::vector<size_t> out;
    for (size_t at = 40; at + 24 <= b.size();) {
        if (std::equal(want.begin(), want.end(), b.begin() + long(at))) out.push_back(at);
        const uint64_t size = le(b, at + 16, 8);
        if (size < 24) break;
        at += size_t((size + 7) & ~uint64_t(7));
    }
    return out;
}

_AUDIOREGIONFILTER* w64Regions() {
    return AUDIO_FindRegionFilter(AUDIOREGIONFILTER_READ_STREAM, "W64");
}

struct Read {
    double begin, length;
    std::string label;
    bool operator==(const Read&) const = default;
};

std::vector<Read> readAll(const std::string& path) {
    std::vector<Read> out;
    _AUDIOREGIONFILTER* f = w64Regions();
    void* r = f ? f->openFile(path.c_str(), "") : nullptr;
    if (!r) return out;
    _AUDIOREGION* region = nullptr;
    while (f->readRegion(r, &region) && region) {
        out.push_back({AUDIOREGION_Begin(region), AUDIOREGION_Length(region), AUDIOREGION_GetLabel(region)});
        AUDIOREGION_Dispose(&region);
    }
    f->closeReader(r);
    return out;
}

_AUDIOREGION* region(const char* label, double begin, double length) {
    _AUDIOREGION* r = AUDIOREGION_CreateEx2(label, nullptr, nullptr,
                                            length > 0 ? AUDIOREGION_KIND_REGION : AUDIOREGION_KIND_MARKER, length);
    AUDIOREGION_SetBegin(r, begin);
    return r;
}

// Writes the regions through the filter; answers what writeRegion said for each.
std::vector<int> writeRegions(const std::string& path, const char* params, const std::vector<_AUDIOREGION*>& regions) {
    std::vector<int> said;
    _AUDIOREGIONFILTER* f = w64Regions();
    _HFile* s = ZKIO_Open(path.c_str(), "u");
    void* w = f && s ? f->createInStream(s, params) : nullptr;
    EXPECT_NE(w, nullptr);
    if (w) {
        for (_AUDIOREGION* r : regions)
            said.push_back(f->writeRegion(w, 0, r));
        EXPECT_EQ(f->closeWriter(w), 1);
    }
    if (s) ZKIO_CloseFile(s);
    return said;
}

} // namespace

TEST(W64Regions, MarkerChunkLayoutAndReadBack) {
    ToolDir dir("w64-markers");
    const std::string path = dir.path("m.w64");
    ASSERT_TRUE(save(path, 44100, 44100 * 5));
    const size_t audioBytes = dir.read("m.w64").size();
    const std::vector<float> audio = samplesOf(path);
    std::vector<_AUDIOREGION*> regions = {region("abc", 2.25, 1.5), region("", 0.5, 0), region("abcd", 1.0, 0),
                                          region("over", 3.0, 0)};
    _AUDIOREGION* loop = AUDIOREGION_CreateEx2("loop", nullptr, nullptr, AUDIOREGION_KIND_LOOP, 1.0);
    regions.insert(regions.begin() + 1, loop);
    // The loop is refused, and the fourth entry finds the table full.
    EXPECT_EQ(writeRegions(path, "numregions=3", regions), (std::vector<int>{1, 0, 1, 1, 0}));
    for (_AUDIOREGION*& r : regions)
        AUDIOREGION_Dispose(&r);

    const std::vector<uint8_t> b = dir.read("m.w64");
    EXPECT_EQ(b.size() % 8, 0u);
    EXPECT_EQ(le(b, 16, 8), b.size());
    const std::vector<size_t> marks = chunksWith(b, AUDIOW64_MARK_GUID);
    ASSERT_EQ(marks.size(), 1u);
    const size_t m = marks[0];
    EXPECT_EQ(m, audioBytes);
    EXPECT_EQ(le(b, m + 16, 8), 28u + 36 + 34 + 38);
    EXPECT_EQ(le(b, m + 24, 4), 3u);
    size_t e = m + 28;
    const struct {
        uint32_t id;
        int64_t position, length;
        uint32_t nameLength;
    } want[] = {{0, 99225, 66150, 4}, {1, 22050, 0, 2}, {2, 44100, 0, 6}};
    for (const auto& w : want) {
        EXPECT_EQ(le(b, e, 4), w.id);
        EXPECT_EQ(int64_t(le(b, e + 8, 8)), w.position);
        EXPECT_EQ(int64_t(le(b, e + 16, 8)), w.length);
        EXPECT_EQ(le(b, e + 24, 4), w.nameLength);
        EXPECT_EQ(b[e + 32 + w.nameLength - 1], 0);
        e += 32 + w.nameLength;
    }
    EXPECT_EQ(readAll(path), (std::vector<Read>{{2.25, 1.5, "abc"}, {0.5, 0, ""}, {1.0, 0, "abcd"}}));
    // The audio is as it was.
    EXPECT_EQ(samplesOf(path), audio);

    // Writers that put a bare list GUID in front of the chunk read the same.
    std::vector<uint8_t> bare(b.begin(), b.begin() + long(m));
    const std::vector<uint8_t> list = guidBytes(AUDIOW64_LIST_GUID);
    bare.insert(bare.end(), list.begin(), list.end());
    bare.insert(bare.end(), b.begin() + long(m), b.end());
    dir.write("bare.w64", bare);
    EXPECT_EQ(readAll(dir.path("bare.w64")).size(), 3u);

    // No writer without room for a region or without a header; latin-1 labels come back as UTF-8.
    _HFile* s = ZKIO_Open(path.c_str(), "u");
    EXPECT_EQ(w64Regions()->createInStream(s, ""), nullptr);
    ZKIO_CloseFile(s);
    dir.write("junk.w64", std::vector<uint8_t>(100, 7));
    s = ZKIO_Open(dir.path("junk.w64").c_str(), "u");
    EXPECT_EQ(w64Regions()->createInStream(s, "numregions=4"), nullptr);
    EXPECT_EQ(w64Regions()->probe(s), 0);
    ZKIO_CloseFile(s);
    ASSERT_TRUE(save(path, 8000, 8000));
    _AUDIOREGION* cafe = region("Caf\xC3\xA9", 0.25, 0);
    EXPECT_EQ(writeRegions(path, "numregionshint=1", {cafe}), (std::vector<int>{1}));
    AUDIOREGION_Dispose(&cafe);
    EXPECT_EQ(readAll(path), (std::vector<Read>{{0.25, 0, "Caf\xC3\xA9"}}));
}

TEST(W64Regions, UnpaddedChunksAndBadCounts) {
    ToolDir dir("w64-badmarkers");
    // A data chunk of 3 bytes whose padding was left out, the marker chunk right behind it.
    auto build = [&](uint32_t count, uint32_t nameLength, bool pad) {
        _HFile* s = ZKIO_Open(dir.path("u.w64").c_str(), "w");
        AUDIOWAV_WriteGUID(s, AUDIOW64_RIFF_GUID);
        ZKIO_PutLE64(s, 0);
        AUDIOWAV_WriteGUID(s, AUDIOW64_WAVE_GUID);
        AUDIOW64_WriteChunkHeader(s, AUDIOW64_FMT_GUID, 16);
        const uint8_t fmt[16] = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0};
        ZKIO_WriteData(s, fmt, 16);
        AUDIOW64_WriteChunkHeader(s, AUDIOW64_DATA_GUID, 3);
        ZKIO_WriteData(s, "\x80\x80\x80", 3);
        if (pad) AUDIOW64_WritePadding(s, 3);
        AUDIOW64_WriteChunkHeader(s, AUDIOW64_MARK_GUID, 4 + 32 + 4);
        ZKIO_PutLEu32(s, count);
        ZKIO_PutLEu32(s, 7);
        ZKIO_PutLEu32(s, 0);
        ZKIO_PutLE64(s, 4000);
        ZKIO_PutLE64(s, 0);
        ZKIO_PutLEu32(s, nameLength);
        ZKIO_PutLEu32(s, 0);
        ZKIO_WriteData(s, "Hi\0\0", 4);
        AUDIOW64_RewriteFileHeader(s);
        ZKIO_CloseFile(s);
        return readAll(dir.path("u.w64"));
    };
    const std::vector<Read> one = {{0.5, 0, "Hi"}};
    EXPECT_EQ(build(1, 4, false), one);
    EXPECT_EQ(build(1, 4, true), one);
    // A count far past the chunk reads what the chunk holds; a name past it ends the walk.
    EXPECT_EQ(build(0x80000000u, 4, false), one);
    EXPECT_TRUE(build(1, 0x7FFFFFFF, false).empty());
    EXPECT_TRUE(build(0, 4, false).empty());
    // Every cut of the file fails or reads within it.
    const std::vector<uint8_t> whole = dir.read("u.w64");
    for (size_t cut = 0; cut < whole.size(); cut += 5) {
        dir.write("cut.w64", std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        EXPECT_LE(readAll(dir.path("cut.w64")).size(), 1u);
    }
}

TEST(W64Meta, TagChunksWrittenAndRead) {
    ToolDir dir("w64-tags");
    const std::string path = dir.path("t.w64");
    ASSERT_TRUE(save(path, 8000, 1000));
    const size_t audioBytes = dir.read("t.w64").size();
    const std::vector<float> audio = samplesOf(path);

    // Keys outside the INFO table add no list chunk and leave the file as it was.
    MetaPtr none(AUDIOMETADATA_Create());
    AUDIOMETADATA_SetMetaData(none.get(), AUDIOMETADATA_KEY_BEXT_DESCRIPTION, "not enabled");
    EXPECT_EQ(W64INFOMetaFilter.writeToPath(none.get(), path.c_str()), 1);
    EXPECT_EQ(W64SUMMARYMetaFilter.writeToPath(none.get(), path.c_str()), 1);
    EXPECT_EQ(W64BEXTMetaFilter.writeToPath(none.get(), path.c_str()), 1);
    EXPECT_EQ(dir.read("t.w64").size(), audioBytes);

    MetaPtr m(AUDIOMETADATA_Create());
    AUDIOMETADATA_SetTitle(m.get(), "T\xC3\xADtulo \xE2\x82\xAC");
    AUDIOMETADATA_SetArtist(m.get(), "Someone");
    AUDIOMETADATA_SetMetaData(m.get(), "libmirva.metafield.publisher", "Label");
    AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_BEXT_ENABLED, "1");
    AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_BEXT_DESCRIPTION, "Desc");
    ASSERT_TRUE(AUDIOMETADATA_Write(m.get(), path.c_str(), 26));
    const std::vector<uint8_t> b = dir.read("t.w64");
    EXPECT_EQ(b.size() % 8, 0u);
    EXPECT_EQ(le(b, 16, 8), b.size());
    EXPECT_EQ(chunksWith(b, AUDIOW64_LIST_GUID), std::vector<size_t>{audioBytes});
    ASSERT_EQ(chunksWith(b, AUDIOW64_SUMM_GUID).size(), 1u);
    ASSERT_EQ(chunksWith(b, AUDIOW64_BEXT_GUID).size(), 1u);
    // Summary entries in table order, UTF-16LE with a 2-byte zero counted in the length.
    const size_t summ = chunksWith(b, AUDIOW64_SUMM_GUID)[0];
    EXPECT_EQ(le(b, summ + 24, 4), 3u);
    EXPECT_EQ(std::string(b.begin() + long(summ) + 28, b.begin() + long(summ) + 32), "INAM");
    EXPECT_EQ(le(b, summ + 32, 4), 2u * 8 + 2);
    EXPECT_EQ(le(b, summ + 36 + 2 * 7, 2), 0x20ACu);

    MetaPtr back(AUDIOMETADATA_Read(path.c_str(), 26, nullptr));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(back.get()), "T\xC3\xADtulo \xE2\x82\xAC");
    EXPECT_STREQ(AUDIOMETADATA_GetArtist(back.get()), "Someone");
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back.get(), "libmirva.metafield.publisher"), "Label");
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back.get(), AUDIOMETADATA_KEY_BEXT_DESCRIPTION), "Desc");
    MetaPtr summary(W64SUMMARYMetaFilter.readFromPath(path.c_str(), nullptr));
    ASSERT_NE(summary, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetArtist(summary.get()), "Someone");
    EXPECT_EQ(AUDIOW64_ReadForeignSummaryEntries(path.c_str()), nullptr);
    EXPECT_EQ(samplesOf(path), audio);
    // ffmpeg decodes the tagged file to its length and shows the summary title.
    ASSERT_TRUE(dir.run("ffmpeg -y -v error -i " + path + " -f s16le " + dir.path("t.raw")));
    EXPECT_EQ(dir.readS16("t.raw").size(), 1000u);
    ASSERT_TRUE(dir.run("ffprobe -v error -show_entries format_tags -of default=nw=1 -o " + dir.path("tags.txt") +
                        " " + path));
    const std::vector<uint8_t> tags = dir.read("tags.txt");
    EXPECT_NE(std::string(tags.begin(), tags.end()).find("T\xC3\xADtulo \xE2\x82\xAC"), std::string::npos)
        << std::string(tags.begin(), tags.end());
}

TEST(W64Meta, UpdateInPlaceOrThroughTheDestination) {
    ToolDir dir("w64-update");
    const std::string path = dir.path("u.w64"), dest = dir.path("dest.w64");
    ASSERT_TRUE(save(path, 8000, 1000));
    const std::vector<float> audio = samplesOf(path);
    MetaPtr first(AUDIOMETADATA_Create());
    AUDIOMETADATA_SetTitle(first.get(), "First title that is long");
    AUDIOMETADATA_SetComments(first.get(), "Gone after the update");
    ASSERT_TRUE(AUDIOMETADATA_Write(first.get(), path.c_str(), 26));

    // Tags after data: replaced in place, the destination unused.
    MetaPtr second(AUDIOMETADATA_Create());
    AUDIOMETADATA_SetTitle(second.get(), "Second");
    EXPECT_EQ(AUDIOW64META_UpdateFile(second.get(), path.c_str(), dest.c_str()), 2);
    EXPECT_FALSE(std::filesystem::exists(dest));
    MetaPtr back(AUDIOMETADATA_Read(path.c_str(), 26, nullptr));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(back.get()), "Second");
    EXPECT_EQ(AUDIOMETADATA_GetComments(back.get()), nullptr);
    std::vector<uint8_t> b = dir.read("u.w64");
    EXPECT_EQ(le(b, 16, 8), b.size());
    EXPECT_EQ(samplesOf(path), audio);

    // A summary list in front of data, holding an entry of a tag we do not map: the copy goes to
    // the destination with the unknown entry after ours, and the source stays as it was.
    {
        _HFile* s = ZKIO_Open(path.c_str(), "w");
        AUDIOWAV_WriteGUID(s, AUDIOW64_RIFF_GUID);
        ZKIO_PutLE64(s, 0);
        AUDIOWAV_WriteGUID(s, AUDIOW64_WAVE_GUID);
        AUDIOW64_WriteChunkHeader(s, AUDIOW64_FMT_GUID, 16);
        const uint8_t fmt[16] = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0};
        ZKIO_WriteData(s, fmt, 16);
        AUDIOW64_WriteChunkHeader(s, AUDIOW64_SUMM_GUID, 4 + 8 + 4 + 8 + 6);
        ZKIO_PutLEu32(s, 2);
        ZKIO_WriteData(s, "INAM", 4);
        ZKIO_PutLEu32(s, 4);
        ZKIO_WriteData(s, "O\0\0\0", 4);
        ZKIO_WriteData(s, "IXYZ", 4);
        ZKIO_PutLEu32(s, 6);
        ZKIO_WriteData(s, "\1\2\3\4\5\6", 6);
        AUDIOW64_WritePadding(s, 30);
        AUDIOW64_WriteChunkHeader(s, AUDIOW64_DATA_GUID, 200);
        ZKIO_WriteZeros(s, 200);
        AUDIOW64_RewriteFileHeader(s);
        ZKIO_CloseFile(s);
    }
    const std::vector<uint8_t> before = dir.read("u.w64");
    MetaPtr old(AUDIOMETADATA_Read(path.c_str(), 26, nullptr));
    ASSERT_NE(old, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(old.get()), "O");
    EXPECT_EQ(AUDIOW64META_UpdateFile(second.get(), path.c_str(), dest.c_str()), 1);
    EXPECT_EQ(dir.read("u.w64"), before);
    b = dir.read("dest.w64");
    EXPECT_EQ(le(b, 16, 8), b.size());
    EXPECT_EQ(chunksWith(b, AUDIOW64_DATA_GUID), std::vector<size_t>{80});
    const std::vector<size_t> summ = chunksWith(b, AUDIOW64_SUMM_GUID);
    ASSERT_EQ(summ.size(), 1u);
    EXPECT_GT(summ[0], 80u);
    EXPECT_EQ(le(b, summ[0] + 24, 4), 2u);
    const size_t foreign = summ[0] + 28 + 8 + 14;
    EXPECT_EQ(std::string(b.begin() + long(foreign), b.begin() + long(foreign) + 4), "IXYZ");
    EXPECT_EQ(le(b, foreign + 4, 4), 6u);
    EXPECT_EQ(b[foreign + 8 + 5], 6);
    MetaPtr copy(AUDIOMETADATA_Read(dest.c_str(), 26, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(copy.get()), "Second");
    EXPECT_EQ(samplesOf(dest).size(), 100u);

    // A file whose last chunk claims more than the file holds is not updated.
    std::filesystem::remove(dest);
    b = before;
    b.resize(b.size() - 50);
    dir.write("u.w64", b);
    EXPECT_EQ(AUDIOW64META_UpdateFile(second.get(), path.c_str(), dest.c_str()), 0);
    EXPECT_EQ(dir.read("u.w64"), b);
    EXPECT_FALSE(std::filesystem::exists(dest));
}

// Tags go in before the marker chunk: both must come back, also after a tag update.
TEST(W64Meta, ASavedSignalKeepsTagsMarkersAndSamples) {
    ToolDir dir("w64-signal");
    const std::string path = dir.path("s.w64");
    std::vector<float> samples(8000 * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(int(i % 2000) - 1000) / 32768.0f;
    sigtest::SignalPtr s = sigtest::makeSignal(8000, {samples});
    ASSERT_EQ(AUDIOSIGNAL_CreateMetadata(s.get()), 1);
    AUDIOMETADATA_SetTitle(AUDIOSIGNAL_Metadata(s.get()), "Tagged");
    ASSERT_NE(AUDIOSIGNAL_AddRegion(s.get(), "Verse", nullptr, 0.5, 1.5), nullptr);
    ASSERT_NE(AUDIOSIGNAL_AddMarker(s.get(), "Mark", 2.0), nullptr);
    ASSERT_EQ(AUDIOSIGNAL_SaveEx(s.get(), path.c_str(), "W64PCM16", 0, nullptr), 1);

    auto check = [&](const std::string& file, const char* title) {
        sigtest::SignalPtr back(
            AUDIOSIGNAL_OpenEx(file.c_str(), "AUTO", AUDIOSIGNAL_OPEN_READREGIONS | AUDIOSIGNAL_OPEN_READMETA, nullptr, nullptr, nullptr));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(AUDIOSIGNAL_CountValidRegions(back.get(), 0), 2);
        ASSERT_NE(AUDIOSIGNAL_Metadata(back.get()), nullptr);
        EXPECT_STREQ(AUDIOMETADATA_GetTitle(AUDIOSIGNAL_Metadata(back.get())), title);
        std::vector<float> read(samples.size());
        ASSERT_EQ(AUDIOSIGNAL_GetSamplesEx(back.get(), 0, read.data(), int64_t(read.size()), false),
                  int64_t(read.size()));
        EXPECT_EQ(read, samples);
    };
    check(path, "Tagged");
    ASSERT_TRUE(dir.run("ffmpeg -y -v error -i " + path + " -f s16le " + dir.path("s.raw")));
    const std::vector<int16_t> decoded = dir.readS16("s.raw");
    ASSERT_EQ(decoded.size(), samples.size());
    for (size_t i = 0; i < samples.size(); i += 997)
        EXPECT_EQ(decoded[i], int16_t(std::lround(samples[i] * 32768.0f)));

    MetaPtr m(AUDIOMETADATA_Create());
    AUDIOMETADATA_SetTitle(m.get(), "Retagged");
    const std::string dest = dir.path("d.w64");
    const int r = AUDIOW64META_UpdateFile(m.get(), path.c_str(), dest.c_str());
    ASSERT_GT(r, 0);
    check(r == 2 ? path : dest, "Retagged");
}
