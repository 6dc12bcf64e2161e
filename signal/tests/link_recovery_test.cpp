// Link files and crash-recovery bundles: their audio, regions and metadata, and a picture beside
// an audio file as artwork.
#include "support/block_fixture.h"
#include "support/label_fixture.h"
#include "support/log_capture.h"
#include "support/tool_files.h"

#include "zavosignal/audio_file.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"
#include "zavosignal/audio_recovery.h"

#include "zavokit/zk_base64.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using labeltest::drain;

void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// All frames of a file, or nothing when it does not open; error receives the open's error.
std::vector<float> readAll(const std::string& name, const std::string& format, int* error = nullptr,
                           int64_t* length = nullptr) {
    _AUDIOFILE* f = AUDIO_LoadFileEx(name.c_str(), format.c_str(), error);
    if (!f) return {};
    _audio_format fmt{};
    AUDIO_GetAudioFileFormat(f, &fmt);
    if (length) *length = AUDIO_Length(f);
    std::vector<float> out;
    std::vector<float> chunk(4096 * size_t(fmt.numChannels));
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(f, chunk.data(), 4096)) > 0;)
        out.insert(out.end(), chunk.begin(), chunk.begin() + n * fmt.numChannels);
    AUDIO_CloseFile(f);
    return out;
}

std::vector<int16_t> ramp(size_t n) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = int16_t((i * 37) % 30000 - 15000);
    return v;
}

// ---- link files ----

class Links : public ::testing::Test {
  protected:
    sigtest::ToolDir dir{"links"};
    std::vector<int16_t> samples = ramp(3000);
    void SetUp() override { dir.write("in.wav", sigtest::pcmWav(samples, 1, 8000)); }
    std::string link(const std::string& text) {
        const std::string path = dir.path("a.zavo");
        write(path, text);
        return path;
    }
};

TEST_F(Links, OpenTheLinkedFileUnderTheLinksName) {
    const std::string path = link("[ZAVO]\nversion=1\n[zavo.link]\naudiofile=in.wav\n");
    int64_t length = 0;
    const std::vector<float> got = readAll(path, "AUTO", nullptr, &length);
    ASSERT_EQ(got.size(), samples.size());
    EXPECT_EQ(length, int64_t(samples.size()));
    for (size_t i = 0; i < got.size(); ++i) ASSERT_FLOAT_EQ(got[i], float(samples[i]) / 32768.0f) << i;
    _AUDIOFILE* f = AUDIO_LoadFileEx(path.c_str(), "ZAVO", nullptr);
    ASSERT_NE(f, nullptr);
    _audio_format fmt{};
    AUDIO_GetAudioDiskFileFormat(f, &fmt);
    EXPECT_EQ(fmt.containerTag, 18);
    EXPECT_EQ(fmt.sampleRate, 8000);
    AUDIO_CloseFile(f);
}

TEST_F(Links, RefusedLinks) {
    struct Case {
        const char* what;
        const char* text;
    };
    const Case cases[] = {
        {"section header other than [zavo] first", "[zavo.link]\naudiofile=in.wav\n[zavo]\nversion=1\n"},
        {"version 0", "[zavo]\nversion=0\n[zavo.link]\naudiofile=in.wav\n"},
        {"no audio file", "[zavo]\nversion=1\n"},
        {"an effect chain in the format", "[zavo]\nversion=1\n[zavo.link]\naudiofile=in.wav\naudioformat=WAV:GAIN[gain=6]\n"},
        {"an outside program", "[zavo]\nversion=1\n[zavo.link]\naudiofile=in.wav\naudioformat=AUTO:EXT[cmd=touch x]\n"},
        {"brackets in the tag", "[zavo]\nversion=1\n[zavo.link]\naudiofile=in.wav\naudiotag=WAV]:EXT[cmd=x\n"},
        {"brackets in the parameters",
         "[zavo]\nversion=1\n[zavo.link]\naudiofile=in.wav\naudioparam=a=1]:EXT[cmd=x\n"},
        {"a program scheme", "[zavo]\nversion=1\n[zavo.link]\naudiofile=popen://touch x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = link(c.text);
        EXPECT_TRUE(readAll(path, "ZAVO").empty());
    }
    // The probe needs the header and a version; a missing audio file only fails the open.
    const _sAUDIOFormatFilter* filter = nullptr;
    for (int i = 0; i < AUDIO_CountFormatFilters(); ++i)
        if (std::strcmp(AUDIO_GetFormatFilter(i)->name, "ZAVO Link") == 0) filter = AUDIO_GetFormatFilter(i);
    ASSERT_NE(filter, nullptr);
    for (const auto& [text, accepted] : {std::pair{"[zavo]\nversion=1\n", true}, {"[ZaVo]\nversion=2\n", true},
                                         {"[zavo]\nversion=0\n", false}, {"[zavo.link]\n[zavo]\nversion=1\n", false}}) {
        _HFile* s = ZKIO_Open(link(text).c_str(), "r");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(filter->probe(s), accepted) << text;
        ZKIO_CloseFile(s);
    }
}

TEST_F(Links, ReadingFollowsTheInnerFileAndSeekingFails) {
    const std::string path =
        link("[zavo]\nversion=1\n[zavo.link]\naudiofile=" + dir.path("in.wav") + "\naudiotag=WAV\n");
    _AUDIOFILE* f = AUDIO_LoadFileEx(path.c_str(), "ZAVO[io-readahead=0]", nullptr);
    ASSERT_NE(f, nullptr);
    std::vector<float> buffer(1000);
    EXPECT_EQ(AUDIO_ReadIEEEFloat(f, buffer.data(), 1000), 1000);
    EXPECT_FALSE(AUDIO_Seek(f, 0, 0));
    AUDIO_CloseFile(f);
}

TEST_F(Links, RegionsComeFromTheNamedRegionFile) {
    write(dir.path("words.TextGrid"),
          "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n\nxmin = 0 \nxmax = 2 \ntiers? <exists> \n"
          "size = 1 \nitem []: \n    item [1]:\n        class = \"IntervalTier\" \n        name = \"words\" \n"
          "        xmin = 0 \n        xmax = 2 \n        intervals: size = 1 \n        intervals [1]:\n"
          "            xmin = 0.5 \n            xmax = 1.5 \n            text = \"hello\" \n");
    _AUDIOREGIONFILTER* f = labeltest::filter("ZAVO");
    ASSERT_NE(f, nullptr);
    const std::string path = link("[zavo]\nversion=1\n[zavo.link]\naudiofile=in.wav\nregionfile=words.TextGrid\n");
    void* r = f->openFile(path.c_str(), "");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(f->countTracks(r), 1);
    const auto got = drain(f, r);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].comment, "hello");
    EXPECT_NEAR(got[0].begin, 0.5, 1e-9);
    // No region file named: no reader.
    EXPECT_EQ(f->openFile(link("[ZAVO]\nversion=1\n").c_str(), ""), nullptr);
    // A region file outside the allowed schemes is never opened.
    EXPECT_EQ(f->openFile(link("[zavo]\nversion=1\n[zavo.link]\nregionfile=popen://echo\n").c_str(), ""), nullptr);
}

TEST_F(Links, MetadataOfTheLink) {
    const std::string path = link("[zavo]\nversion=1\n[zavo.link]\naudiofile=in.wav\n[zavo.metadata]\n"
                                  "title=Song\ntrack_num=7\nbpm=120\nlibmirva.metafield.bpm=121\n");
    _AUDIOMETADATA* m = AUDIOMETADATA_Read(path.c_str(), 18, "");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(m), "Song");
    EXPECT_EQ(AUDIOMETADATA_GetTrackNum(m), 7u);
    EXPECT_TRUE(AUDIOMETADATA_ContainsField(m, "libmirva.metafield.unsuported.bpm"));
    EXPECT_TRUE(AUDIOMETADATA_ContainsField(m, "libmirva.metafield.bpm"));
    EXPECT_TRUE(AUDIOMETADATA_ContainsField(m, "libmirva.metafield.unsuported.zavo.link.audiofile"));
    AUDIOMETADATA_Destroy(m);
    // Without the metadata section there is no metadata, not even the link keys.
    EXPECT_EQ(AUDIOMETADATA_Read(link("[zavo]\nversion=1\n[zavo.link]\naudiofile=in.wav\n").c_str(), 18, ""),
              nullptr);
}

// ---- recovery bundles ----

const std::string kUuid = "5c9f2a10-0b7e-4b8e-9d41-7f0c3a2b1e55";

struct Entry {
    int64_t slot, offset, length, position;
    float gain, bias;
};

std::vector<uint8_t> blockList(const std::vector<Entry>& entries) {
    std::vector<uint8_t> b = {'Z', 'V', 'B', 'L', 'K', 'L', '1', 0, 1, 0, 0, 0, 0, 0, 0, 0};
    auto put = [&](const void* p, size_t n) { b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
    const uint64_t count = entries.size();
    put(&count, 8);
    for (const Entry& e : entries) {
        put(&e.slot, 8), put(&e.offset, 8), put(&e.length, 8), put(&e.position, 8), put(&e.gain, 4), put(&e.bias, 4);
    }
    return b;
}

class Recovery : public blocktest::BlockTest {
  protected:
    std::string session, bundle;
    void SetUp() override {
        BlockTest::SetUp();
        session = dir() + "/session";
        bundle = session + "/manifests/audio_doc1.42";
        fs::create_directories(session + "/blocks");
        fs::create_directories(bundle);
        env().set("AUDIO_SESSION_BLOCKS_DIR", session + "/blocks");
        env().set("AUDIO_SESSION_UUID", kUuid);
    }
    std::string manifest(const std::string& extra = "", int channels = 1, int64_t samples = 0,
                         const std::string& session_uuid = kUuid) {
        std::string lists;
        for (int c = 0; c < channels; ++c) lists += std::string(c ? "," : "") + "\"channel" + std::to_string(c) + ".blklist\"";
        const std::string path = bundle + "/manifest.json";
        write(path, "{\"session_uuid\":\"" + session_uuid + "\",\"audio_uuid\":\"doc1\",\"format\":{\"sample_rate\":"
                        "48000,\"bits_per_sample\":24,\"num_channels\":" + std::to_string(channels) +
                        ",\"num_samples\":" + std::to_string(samples) + "},\"blocks_by_channel\":[" + lists + "]" +
                        extra + "}");
        return path;
    }
    std::string format() const { return "ZAVORECOVERY[cache_dir=" + session + ",uuid=" + kUuid + "]"; }
};

TEST_F(Recovery, SamplesComeStraightFromTheSessionStore) {
    ASSERT_EQ(AUDIOBLOCKSTORE_Open(), 1);
    std::vector<std::vector<float>> data;
    std::vector<Entry> entries;
    for (int i = 0; i < 10; ++i) {
        data.push_back(blocktest::samples(8192, 300u + unsigned(i)));
        const int64_t id = AUDIOBLOCKSTORE_AllocSlot();
        ASSERT_GE(id, 0);
        ASSERT_EQ(AUDIOBLOCKSTORE_WriteDataRecord(id, data.back().data()), 1);
        entries.push_back({id, 0, 8192, i * 8192, 1.0f, 0.0f});
    }
    // A slot's samples lie at 128 + index x 32768 of its data file, its info record at
    // 128 + index x 280 of its info file, once flushed and closed.
    const int64_t first = entries[0].slot;
    _AUDIOBLOCKINFO info{};
    info.sum = 12.5;
    info.chunkMax[3] = 0.75f;
    ASSERT_EQ(AUDIOBLOCKSTORE_WriteInfoRecord(first, &info), 1);
    AUDIOBLOCKSTORE_FlushAsync();
    AUDIOBLOCKSTORE_Close();
    {
        const std::string file = std::to_string(AUDIOBLOCKSTORE_SlotFile(first)) + ".bin";
        const int64_t index = AUDIOBLOCKSTORE_SlotIndex(first);
        std::ifstream in(session + "/blocks/data-" + file, std::ios::binary);
        in.seekg(128 + index * 32768);
        std::vector<float> back(8192);
        in.read(reinterpret_cast<char*>(back.data()), 32768);
        EXPECT_EQ(back, data[0]);
        std::ifstream infoFile(session + "/blocks/info-" + file, std::ios::binary);
        infoFile.seekg(128 + index * 280);
        _AUDIOBLOCKINFO stored{};
        infoFile.read(reinterpret_cast<char*>(&stored), sizeof stored);
        EXPECT_EQ(stored.sum, 12.5);
        EXPECT_EQ(stored.chunkMax[3], 0.75f);
    }
    EXPECT_EQ(128 + AUDIOBLOCKSTORE_SlotIndex(157) * 32768, 426112); // slot 157: file 3, index 13
    EXPECT_EQ(128 + AUDIOBLOCKSTORE_SlotIndex(157) * 280, 3768);
    EXPECT_EQ(AUDIOBLOCKSTORE_SlotFile(157), 3);
    writeBytes(bundle + "/channel0.blklist", blockList(entries));
    int64_t length = 0;
    const std::vector<float> got = readAll(manifest(), format(), nullptr, &length);
    EXPECT_EQ(length, 81920);
    ASSERT_EQ(got.size(), 81920u);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], data[i / 8192][i % 8192]) << i;
}

TEST_F(Recovery, SilenceBiasAndRefusals) {
    // No slot reads as zeros times the gain plus the bias; an offset past the block gives 0.
    writeBytes(bundle + "/channel0.blklist",
               blockList({{-1, 0, 100, 0, 2.0f, 0.25f}, {-1, 8190, 4, 100, 1.0f, 0.5f}}));
    std::vector<float> got = readAll(manifest(), format());
    ASSERT_EQ(got.size(), 104u);
    EXPECT_EQ(got[0], 0.25f);
    EXPECT_EQ(got[101], 0.5f);
    EXPECT_EQ(got[102], 0.0f);

    // No entries: silence of length 0.
    writeBytes(bundle + "/channel0.blklist", blockList({}));
    int64_t length = -1;
    got = readAll(manifest(), format(), nullptr, &length);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(got.empty());

    struct Case {
        const char* what;
        std::string manifestPath;
        std::string format;
        int error;
    };
    writeBytes(bundle + "/channel0.blklist", blockList({{-1, 0, 10, 0, 1.0f, 0.0f}}));
    int error = 0;
    EXPECT_TRUE(readAll(manifest("", 1, 0, "other"), format(), &error).empty());
    EXPECT_EQ(error, 4);
    const Case cases[] = {
        {"no uuid", manifest(), "ZAVORECOVERY[cache_dir=" + session + "]", 4},
        {"no cache_dir", manifest(), "ZAVORECOVERY[uuid=" + kUuid + "]", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int error = 0;
        EXPECT_TRUE(readAll(c.manifestPath, c.format, &error).empty());
        EXPECT_EQ(error & 4, 4);
    }
    // Names that leave the bundle folder and lists whose count disagrees with their size.
    write(bundle + "/manifest.json",
          "{\"audio_uuid\":\"doc1\",\"format\":{\"sample_rate\":48000,\"num_channels\":1},"
          "\"blocks_by_channel\":[\"../../x.blklist\"]}");
    EXPECT_TRUE(readAll(bundle + "/manifest.json", format()).empty());
    std::vector<uint8_t> list = blockList({{-1, 0, 10, 0, 1.0f, 0.0f}});
    list[16] = 2; // claims two entries
    writeBytes(bundle + "/channel0.blklist", list);
    EXPECT_TRUE(readAll(manifest(), format()).empty());
    list.resize(30);
    writeBytes(bundle + "/channel0.blklist", list);
    EXPECT_TRUE(readAll(manifest(), format()).empty());
    // An entry longer than a block would play silence without end.
    writeBytes(bundle + "/channel0.blklist", blockList({{-1, 0, int64_t(1) << 40, 0, 1.0f, 0.0f}}));
    EXPECT_TRUE(readAll(manifest(), format()).empty());
}

TEST_F(Recovery, DataFilesOfAnotherSessionReadAsSilence) {
    // A data file whose header carries another session's tag.
    _AUDIOBLOCKSTOREHEADER h{};
    std::memcpy(h.magic, AUDIOBLOCKSTORE_MAGIC, 8);
    h.version = 1;
    h.fileIndex = 3;
    h.samplesPerBlock = 8192;
    h.infoRecordSize = 280;
    std::strcpy(h.sessionTag, "another-session");
    std::vector<uint8_t> file(128 + 14 * 32768, 0);
    ASSERT_EQ(AUDIOBLOCKSTORE_SerializeHeader(&h, file.data(), 128), 1);
    const float one = 1.0f;
    for (size_t i = 0; i < 14 * 8192; ++i) std::memcpy(file.data() + 128 + 4 * i, &one, 4);
    writeBytes(session + "/blocks/data-3.bin", file);
    writeBytes(bundle + "/channel0.blklist", blockList({{AUDIOBLOCKSTORE_SlotId(3, 13), 0, 50, 0, 1.0f, 0.0f}}));
    LogCapture log;
    const std::vector<float> got = readAll(manifest(), format());
    ASSERT_EQ(got.size(), 50u);
    EXPECT_EQ(got[0], 0.0f);
    bool warned = false;
    for (const std::string& line : log.lines()) warned |= line.find("1 block(s)") != std::string::npos;
    EXPECT_TRUE(warned);
    // The same file with this session's tag is read.
    std::memset(h.sessionTag, 0, sizeof h.sessionTag);
    std::memcpy(h.sessionTag, kUuid.data(), 35);
    ASSERT_EQ(AUDIOBLOCKSTORE_SerializeHeader(&h, file.data(), 128), 1);
    writeBytes(session + "/blocks/data-3.bin", file);
    EXPECT_EQ(readAll(manifest(), format())[0], 1.0f);
}

TEST_F(Recovery, RegionsAndTracks) {
    write(bundle + "/regions.json",
          "{\"schema\":1,\"regions\":[{\"label\":\"a\",\"kind\":\"region\",\"sample_begin\":48000,"
          "\"sample_end\":96000,\"channel\":1,\"locked\":true,\"track_uniq_id\":\"t2\"},"
          "{\"label\":\"b\",\"sample_begin\":96000,\"sample_end\":48000,\"comment\":\"c\"}]}");
    const std::string tracks = ",\"tracks\":[{\"uniq_id\":\"t1\",\"label_hint\":\"One\"},"
                               "{\"uniq_id\":\"t2\",\"master\":\"1\",\"filetype\":\"JSON\"}]";
    _AUDIOREGIONFILTER* f = labeltest::filter("ZAVORECOVERY");
    ASSERT_NE(f, nullptr);
    void* r = f->openFile(manifest(",\"auxiliary_files\":{\"regions\":\"regions.json\"}" + tracks).c_str(), "");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(f->countTracks(r), 2);
    char text[64];
    ASSERT_EQ(f->getTrackProperty(r, 0, AUDIOREGIONFILTER_PROP_LABEL, text, sizeof text), 1);
    EXPECT_STREQ(text, "One");
    ASSERT_EQ(f->getTrackProperty(r, 1, AUDIOREGIONFILTER_PROP_MASTER, text, sizeof text), 1);
    EXPECT_STREQ(text, "1");
    EXPECT_EQ(f->getTrackProperty(r, 0, AUDIOREGIONFILTER_PROP_MASTER, text, sizeof text), 0);
    const auto got = drain(f, r);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_DOUBLE_EQ(got[0].begin, 1.0);
    EXPECT_DOUBLE_EQ(got[0].length, 1.0);
    EXPECT_EQ(got[0].track, 1);
    EXPECT_EQ(got[0].channel, 1);
    EXPECT_EQ(got[1].length, 0.0); // swapped ends make a marker
    EXPECT_EQ(got[1].comment, "c");

    // An automatic selection takes the bundle's manifest, and nothing else.
    _HFile* stream = ZKIO_Open(manifest(tracks).c_str(), "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(f->probe(stream), 1);
    ZKIO_CloseFile(stream);
    write(dir() + "/other.json", "{}");
    stream = ZKIO_Open((dir() + "/other.json").c_str(), "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(f->probe(stream), 0);
    ZKIO_CloseFile(stream);

    // Without auxiliary files: the tracks and no regions.
    r = f->openFile(manifest(tracks).c_str(), "");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(f->countRegions(r), 0);
    EXPECT_EQ(f->countTracks(r), 2);
    f->closeReader(r);
    // A regions file of another schema, or one outside the bundle, is refused.
    write(bundle + "/regions.json", "{\"schema\":2,\"regions\":[]}");
    EXPECT_EQ(f->openFile(manifest(",\"auxiliary_files\":{\"regions\":\"regions.json\"}").c_str(), ""), nullptr);
    EXPECT_EQ(f->openFile(manifest(",\"auxiliary_files\":{\"regions\":\"../regions.json\"}").c_str(), ""), nullptr);
}

TEST_F(Recovery, MetadataAndArtwork) {
    const std::string png = "\x89PNG fake", jpg = "JFIF fake";
    write(bundle + "/a.jpg", jpg);
    write(bundle + "/b.png", png);
    write(bundle + "/huge.png", "");
    fs::resize_file(bundle + "/huge.png", (64 << 20) + 1);
    char b64[64];
    const int64_t n = ZKBASE64_EncodeVector("\x01\x02\x03", 3, b64, sizeof b64);
    b64[n] = 0;
    write(bundle + "/meta.json", std::string("{\"schema\":2,\"string_fields\":{\"libmirva.metafield.title\":\"T\"},"
                                             "\"binary_fields\":{\"custom.blob\":\"") +
                                     b64 + "\",\"custom.empty\":\"\"},\"mixed_fields\":[\"libmirva.metafield.artist\"]}");
    const std::string artworks = "\"artworks\":[{\"file\":\"a.jpg\",\"mime\":\"image/jpeg\"},"
                                 "{\"file\":\"b.png\",\"mime\":\"x-my-png\"},{\"file\":\"huge.png\"},"
                                 "{\"file\":\"../../etc/passwd\"}]";
    const std::string path = manifest(",\"auxiliary_files\":{\"metadata\":\"meta.json\"," + artworks + "}");
    _HFile* s = ZKIO_Open(path.c_str(), "r");
    ASSERT_NE(s, nullptr);
    _AUDIOMETADATA* m = AUDIOMETADATA_ReadFromHandle(s, 51, format().c_str());
    ZKIO_CloseFile(s);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(m), "T");
    EXPECT_TRUE(AUDIOMETADATA_IsMixedDataField(m, "libmirva.metafield.artist"));
    EXPECT_TRUE(AUDIOMETADATA_ContainsField(m, "libmirva.metafield.unsuported.custom.blob"));
    EXPECT_FALSE(AUDIOMETADATA_ContainsField(m, "libmirva.metafield.unsuported.custom.empty"));
    int64_t size = 0;
    int kind = -1;
    const void* art = AUDIOMETADATA_GetArtwork(m, &size, &kind);
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(art), size_t(size)), png); // the later one, not the huge one
    EXPECT_EQ(kind, AUDIOMETADATA_ARTWORK_PNG);
    AUDIOMETADATA_Destroy(m);
}

TEST(ImageBeside, PngBeatsJpg) {
    sigtest::ToolDir dir("image");
    dir.write("song.wav", sigtest::pcmWav(ramp(100), 1, 8000));
    write(dir.path("song.jpg"), "JPEG");
    const _AUDIOMETAFILTER* f = nullptr;
    for (int i = 0; i < AUDIOMETAFILTER_LIST_SIZE; ++i)
        if (AUDIOMETADATA_GetFilter(i) && std::strcmp(AUDIOMETADATA_GetFilter(i)->name, "IMAGE") == 0)
            f = AUDIOMETADATA_GetFilter(i);
    ASSERT_NE(f, nullptr);
    for (const auto& [file, expected] : {std::pair{"song.jpg", "JPEG"}, std::pair{"song.png", "PNG"}}) {
        write(dir.path(file), expected);
        _AUDIOMETADATA* m = f->readFromPath(dir.path("song.wav").c_str(), "");
        ASSERT_NE(m, nullptr);
        int64_t size = 0;
        int kind = -1;
        const void* art = AUDIOMETADATA_GetArtwork(m, &size, &kind);
        ASSERT_NE(art, nullptr);
        EXPECT_EQ(std::string(static_cast<const char*>(art), size_t(size)), expected);
        AUDIOMETADATA_Destroy(m);
    }
    EXPECT_EQ(f->readFromPath("ddp:///somewhere/DDPID", ""), nullptr);
    EXPECT_EQ(f->readFromPath(dir.path("nothing.wav").c_str(), ""), nullptr);
}

} // namespace
