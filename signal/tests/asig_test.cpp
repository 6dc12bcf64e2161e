// The signal transport container: record layout, the format, region and meta filters, hostile
// files, and a saved signal read back.
#include "support/signal_fixture.h"
#include "support/tool_files.h"

#include "regions/region_filter_internal.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_asig.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionquery.h"
#include "zavosignal/audio_regiontrack.h"
#include "zavosignal/audio_signalio.h"
#include "zavosignal/audio_wholefile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct StreamCloser {
    void operator()(_HFile* s) const { ZKIO_CloseFile(s); }
};
using StreamPtr = std::unique_ptr<_HFile, StreamCloser>;

StreamPtr memory(const Bytes& b) {
    return StreamPtr(ZKIO_CreateMemoryStream("mem.asig", b.data(), int64_t(b.size())));
}

void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}
void put64(Bytes& b, uint64_t v) {
    put32(b, uint32_t(v)), put32(b, uint32_t(v >> 32));
}
void tag(Bytes& b, const char* t) {
    b.insert(b.end(), t, t + 4);
}
uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const Bytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

Bytes astr(const char* text) {
    Bytes b;
    tag(b, "ASTR");
    if (!text) {
        put32(b, 0);
        return b;
    }
    const size_t body = (std::strlen(text) + 1 + 7) / 8 * 8;
    put32(b, uint32_t(body));
    b.insert(b.end(), text, text + std::strlen(text));
    b.resize(b.size() + body - std::strlen(text), 0);
    return b;
}

// "ASIG", the version and a header record for a mono or stereo stream.
Bytes fileHead(int channels, uint32_t version = 1000, int rate = 8000, const char* label = nullptr) {
    Bytes b;
    tag(b, "ASIG");
    put32(b, version);
    const Bytes params = astr(nullptr), lab = astr(label);
    tag(b, "AHDR");
    put32(b, uint32_t(24 + params.size() + lab.size()));
    put64(b, 0);
    put32(b, uint32_t(rate));
    put16(b, uint16_t(channels));
    put16(b, 32);
    put64(b, 0);
    b.insert(b.end(), params.begin(), params.end());
    b.insert(b.end(), lab.begin(), lab.end());
    return b;
}

void rawBlock(Bytes& b, const std::vector<float>& samples, int frames, uint16_t encoding = 0, uint16_t pad = 0,
              int dropBytes = 0) {
    const size_t payload = samples.size() * 4 - size_t(dropBytes);
    tag(b, "ABLK");
    put32(b, uint32_t(8 + payload + pad));
    put16(b, encoding), put16(b, uint16_t(frames)), put16(b, pad), put16(b, 0);
    const auto* p = reinterpret_cast<const uint8_t*>(samples.data());
    b.insert(b.end(), p, p + payload);
    b.resize(b.size() + pad, 0);
}

void endRecord(Bytes& b) {
    tag(b, "AEND");
    put32(b, 0);
}

// Every frame the format filter delivers, read through a file handle.
std::vector<float> readAll(const std::string& path, int64_t* frames = nullptr) {
    std::vector<float> out;
    _AUDIOFILE* f = AUDIO_LoadFileEx2(path.c_str(), "ASIG", nullptr, 0);
    if (!f) return out;
    _audio_format fmt{};
    AUDIO_GetAudioFileFormat(f, &fmt);
    std::vector<float> buf(size_t(4096) * size_t(std::max<int>(fmt.numChannels, 1)));
    int64_t n = 0, total = 0;
    while ((n = AUDIO_ReadIEEEFloat(f, buf.data(), 4096)) > 0) {
        out.insert(out.end(), buf.begin(), buf.begin() + n * fmt.numChannels);
        total += n;
    }
    AUDIO_CloseFile(f);
    if (frames) *frames = total;
    return out;
}

// Random bit patterns (finite floats): nothing for a compressor to find.
std::vector<float> noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<float> v(n);
    for (float& x : v) {
        uint32_t bits = rng();
        if (((bits >> 23) & 0xFF) == 0xFF) bits &= ~(1u << 30);
        std::memcpy(&x, &bits, 4);
    }
    return v;
}

std::vector<float> tone(size_t frames, int channels) {
    std::vector<float> v(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[i * size_t(channels) + size_t(c)] = float(std::lround(8000.0 * std::sin(0.01 * double(i) * (c + 1)))) / 32768.0f;
    return v;
}

// Offsets of the records after the file header: tag and the size field.
std::vector<std::pair<std::string, uint32_t>> records(const Bytes& b, std::vector<size_t>* offsets = nullptr) {
    std::vector<std::pair<std::string, uint32_t>> out;
    for (size_t at = 8; at + 8 <= b.size();) {
        out.emplace_back(std::string(b.begin() + long(at), b.begin() + long(at) + 4), le32(b, at + 4));
        if (offsets) offsets->push_back(at);
        at += 8 + le32(b, at + 4);
    }
    return out;
}

_AUDIOREGIONFILTER* regionFilter() {
    return AUDIO_FindRegionFilter(AUDIOREGIONFILTER_READ_STREAM, "ASIG");
}

} // namespace

TEST(AsigRecords, TextRecordSizes) {
    const std::pair<const char*, int64_t> cases[] = {{nullptr, 8}, {"", 16}, {"abcdefg", 16}, {"abcdefgh", 24}};
    for (const auto& [text, size] : cases)
        EXPECT_EQ(AUDIOASIG_StringSize(text), size) << (text ? text : "(none)");
    StreamPtr s(ZKIO_CreateMemoryStream("t", nullptr, 0));
    ASSERT_EQ(AUDIOASIG_WriteString(s.get(), "abc"), 1);
    int64_t size = 0;
    const auto* data = static_cast<const uint8_t*>(ZKIO_GetMemoryStreamData(s.get(), &size));
    ASSERT_EQ(size, 16);
    EXPECT_EQ(std::memcmp(data, "ASTR", 4), 0);
    EXPECT_EQ(data[4], 8);
    ZKIO_Seek(s.get(), 0, 0);
    char* text = nullptr;
    ASSERT_EQ(AUDIOASIG_ReadString(s.get(), &text), 1);
    EXPECT_STREQ(text, "abc");
    std::free(text);
}

TEST(AsigRecords, AnotherVersionIsNotWalked) {
    Bytes b = fileHead(1, 999);
    endRecord(b);
    StreamPtr s = memory(b);
    EXPECT_EQ(AUDIOASIG_CheckSignature(s.get()), 999u);
    EXPECT_EQ(AUDIOASIG_FindFirstTag(s.get(), AUDIO_ASIG_AUDIO_END, nullptr), 0);
    EXPECT_EQ(AUDIOASIG_CountTags(s.get(), AUDIO_ASIG_AUDIO_END), 0xffffffffu);
}

TEST(AsigRecords, BlockReaderSkipsOtherRecordsAndStopsAtTheEnd) {
    Bytes b = fileHead(2);
    Bytes track;
    tag(b, "ARTK");
    put32(b, 8 + 16);
    tag(b, "LABL");
    put32(b, 0);
    const Bytes text = astr("abc");
    b.insert(b.end(), text.begin(), text.end());
    const std::vector<float> samples = {0.5f, -0.5f, 0.25f, -0.25f};
    rawBlock(b, samples, 2);
    Bytes shortBlock = b;
    endRecord(b);
    rawBlock(shortBlock, samples, 2, 0, 0, 4);

    StreamPtr s = memory(b);
    uint8_t header[8];
    ASSERT_EQ(AUDIOASIG_FindFirstTag(s.get(), AUDIO_ASIG_REGION_TRACK, header), 1);
    EXPECT_EQ(std::memcmp(header, "ARTK", 4), 0);
    EXPECT_EQ(AUDIOASIG_CountTags(s.get(), AUDIO_ASIG_AUDIO_BLOCK), 1u);
    std::vector<float> out(2 * 8192);
    bool end = true;
    ASSERT_TRUE(ZKIO_Seek(s.get(), int64_t(fileHead(2).size()), 0));
    EXPECT_EQ(AUDIOASIG_ReadAudioBlock(s.get(), out.data(), 2, &end), 2);
    EXPECT_FALSE(end);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4), samples);
    EXPECT_EQ(AUDIOASIG_ReadAudioBlock(s.get(), out.data(), 2, &end), 0);
    EXPECT_TRUE(end);

    // No end record: 0 with the flag clear. A payload 4 bytes short decodes nothing.
    b.resize(b.size() - 8);
    s = memory(b);
    ZKIO_Seek(s.get(), int64_t(fileHead(2).size()), 0);
    EXPECT_EQ(AUDIOASIG_ReadAudioBlock(s.get(), out.data(), 2, &end), 2);
    EXPECT_EQ(AUDIOASIG_ReadAudioBlock(s.get(), out.data(), 2, &end), 0);
    EXPECT_FALSE(end);
    s = memory(shortBlock);
    ZKIO_Seek(s.get(), int64_t(b.size()), 0);
    EXPECT_EQ(AUDIOASIG_ReadAudioBlock(s.get(), out.data(), 2, &end), 0);
}

TEST(AsigFormat, NoiseIsWrittenRawAndToneCompressedBothExact) {
    sigtest::ToolDir dir("asig");
    const std::string raw = dir.path("noise.asig"), packed = dir.path("tone.asig");
    const std::vector<float> white = noise(2 * 8192, 7);
    ASSERT_TRUE(AUDIO_SaveBufferIEEEFloat(raw.c_str(), "ASIG[sr=48000,nc=2]", white.data(), 8192));
    Bytes b = dir.read("noise.asig");
    auto recs = records(b);
    ASSERT_GE(recs.size(), 3u);
    EXPECT_EQ(recs[0].first, "AHDR");
    EXPECT_EQ(recs[1].first, "ABLK");
    EXPECT_EQ(recs[1].second, 65544u);
    EXPECT_EQ(le16(b, 8 + 8 + recs[0].second + 8), 0); // encoding: raw
    const std::vector<float> back = readAll(raw);
    ASSERT_EQ(back.size(), white.size());
    EXPECT_EQ(std::memcmp(back.data(), white.data(), white.size() * 4), 0);

    const std::vector<float> t = tone(20000, 2);
    ASSERT_TRUE(AUDIO_SaveBufferIEEEFloat(packed.c_str(), "ASIG[sr=48000,nc=2]", t.data(), 20000));
    b = dir.read("tone.asig");
    std::vector<size_t> at;
    recs = records(b, &at);
    ASSERT_EQ(recs.size(), 5u);
    const int expected[] = {8192, 8192, 3616};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(recs[size_t(i) + 1].first, "ABLK");
        EXPECT_EQ(le16(b, at[size_t(i) + 1] + 10), expected[i]);
        EXPECT_EQ(le16(b, at[size_t(i) + 1] + 8), 1); // encoding: compressed
    }
    EXPECT_EQ(recs[4].first, "AEND");
    EXPECT_EQ(readAll(packed), t);
}

TEST(AsigFormat, ACompressedPayloadDecodesInPythonBlosc) {
    sigtest::ToolDir dir("asigpy");
    const std::vector<float> t = tone(4096, 1);
    const std::string path = dir.path("t.asig");
    ASSERT_TRUE(AUDIO_SaveBufferIEEEFloat(path.c_str(), "ASIG[sr=8000,nc=1]", t.data(), 4096));
    const Bytes b = dir.read("t.asig");
    std::vector<size_t> at;
    const auto recs = records(b, &at);
    ASSERT_GE(recs.size(), 2u);
    ASSERT_EQ(recs[1].first, "ABLK");
    ASSERT_EQ(le16(b, at[1] + 8), 1);
    const size_t pad = le16(b, at[1] + 12);
    const size_t payload = recs[1].second - 8 - pad;
    dir.write("payload.bin", Bytes(b.begin() + long(at[1] + 16), b.begin() + long(at[1] + 16 + payload)));
    dir.write("expect.bin", Bytes(reinterpret_cast<const uint8_t*>(t.data()),
                                  reinterpret_cast<const uint8_t*>(t.data()) + t.size() * 4));
    const std::string script = "import blosc,sys; p=open(sys.argv[1],'rb').read(); e=open(sys.argv[2],'rb').read(); "
                               "sys.exit(0 if blosc.decompress(p)==e else 1)";
    EXPECT_TRUE(dir.run("/usr/bin/python3 -c \"" + script + "\" " + dir.path("payload.bin") + " " + dir.path("expect.bin")));
}

TEST(AsigFormat, SmallReadsContinueInsideABlock) {
    sigtest::ToolDir dir("asigsmall");
    const std::string path = dir.path("r.asig");
    const std::vector<float> t = tone(8192, 1);
    ASSERT_TRUE(AUDIO_SaveBufferIEEEFloat(path.c_str(), "ASIG[sr=8000,nc=1]", t.data(), 8192));
    _AUDIOFILE* f = AUDIO_LoadFileEx2(path.c_str(), "ASIG[io-readahead=0]", nullptr, 0);
    ASSERT_NE(f, nullptr);
    std::vector<float> a(100), b(100);
    ASSERT_EQ(AUDIO_ReadIEEEFloat(f, a.data(), 100), 100);
    ASSERT_EQ(AUDIO_ReadIEEEFloat(f, b.data(), 100), 100);
    AUDIO_CloseFile(f);
    EXPECT_EQ(a, std::vector<float>(t.begin(), t.begin() + 100));
    EXPECT_EQ(b, std::vector<float>(t.begin() + 100, t.begin() + 200));
}

TEST(AsigFormat, HostileFilesReadWhatIsSoundAndNoMore) {
    sigtest::ToolDir dir("asigbad");
    const std::vector<float> one = {0.1f, 0.2f, 0.3f};
    struct Case {
        const char* name;
        Bytes bytes;
        int64_t frames; // frames a reader may deliver at most
    };
    std::vector<Case> cases;
    auto good = [&]() {
        Bytes b = fileHead(1);
        rawBlock(b, one, 3);
        return b;
    };
    {
        Bytes b = good();
        rawBlock(b, {1, 2, 3}, 3, 0, 0, 4); // bad middle block
        rawBlock(b, one, 3);
        endRecord(b);
        cases.push_back({"bad middle block", b, 3});
    }
    {
        Bytes b = good();
        cases.push_back({"no end record", b, 3});
    }
    {
        Bytes b = good();
        rawBlock(b, std::vector<float>(4, 0.0f), 65535);
        cases.push_back({"65535 frames", b, 3});
    }
    {
        Bytes b = good();
        rawBlock(b, one, 3, 0, 9);
        cases.push_back({"pad 9", b, 3});
    }
    {
        Bytes b = good();
        rawBlock(b, one, 3, 2);
        cases.push_back({"encoding 2", b, 3});
    }
    {
        Bytes b = good();
        rawBlock(b, std::vector<float>(2, 1.0f), 3, 1); // a payload that is no Blosc frame
        cases.push_back({"corrupt payload", b, 3});
    }
    {
        Bytes b = fileHead(1);
        b.resize(b.size() - 8); // the label record replaced by a huge text
        tag(b, "ASTR");
        put32(b, 0xFFFFFFF8u);
        cases.push_back({"huge text", b, 0});
    }
    {
        Bytes b = good();
        tag(b, "ABLK");
        put32(b, 0xFFFFFFF0u);
        cases.push_back({"huge block", b, 3});
    }
    cases.push_back({"version 999", fileHead(1, 999), 0});
    cases.push_back({"zero channels", fileHead(0), 0});
    cases.push_back({"33 channels", fileHead(33), 0});
    cases.push_back({"rate 0", fileHead(1, 1000, 0), 0});
    for (const Case& c : cases) {
        dir.write("bad.asig", c.bytes);
        int64_t frames = 0;
        const std::vector<float> got = readAll(dir.path("bad.asig"), &frames);
        EXPECT_LE(frames, c.frames) << c.name;
        if (frames == 3) {
            EXPECT_EQ(got, one) << c.name;
        }
    }
    // Truncation anywhere: never more than the complete blocks before the cut.
    Bytes whole = good();
    rawBlock(whole, one, 3);
    endRecord(whole);
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        dir.write("cut.asig", Bytes(whole.begin(), whole.begin() + long(cut)));
        int64_t frames = 0;
        readAll(dir.path("cut.asig"), &frames);
        EXPECT_LE(frames, 6) << cut;
    }
}

TEST(AsigRegions, TrackPropertiesAndRegionsAsWritten) {
    Bytes b = fileHead(1);
    endRecord(b);
    StreamPtr s(ZKIO_CreateMemoryStream("r.asig", b.data(), int64_t(b.size())));
    _AUDIOREGIONFILTER* f = regionFilter();
    ASSERT_NE(f, nullptr);
    void* w = f->createInStream(s.get(), "");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(f->setTrackProperty(w, 0, AUDIOREGIONFILTER_PROP_LABEL, "words"), 1);
    EXPECT_EQ(f->setTrackProperty(w, 5, AUDIOREGIONFILTER_PROP_FONTSIZE, "12"), 1);
    EXPECT_EQ(f->setTrackProperty(w, 5, AUDIOREGIONFILTER_PROP_MASTER, "1"), 1);
    EXPECT_EQ(f->setTrackProperty(w, 30, AUDIOREGIONFILTER_PROP_LABEL, "far"), 1);
    EXPECT_EQ(f->setTrackProperty(w, 0, AUDIOREGIONFILTER_PROP_MASTER, "0"), 1);
    const int64_t before = ZKIO_FileSize(s.get());
    EXPECT_EQ(f->setTrackProperty(w, 0, 7, "x"), 1);
    EXPECT_EQ(ZKIO_FileSize(s.get()), before);
    _AUDIOREGION* r = AUDIOREGION_CreateEx2("Verse", "c", nullptr, AUDIOREGION_KIND_LOOP, 1.5);
    AUDIOREGION_SetBegin(r, 0.25);
    AUDIOREGION_SetLoopCount(r, 3);
    _AUDIOREGION* broken = AUDIOREGION_CreateEx2("NaN", nullptr, nullptr, AUDIOREGION_KIND_REGION, 1.0);
    AUDIOREGION_SetBegin(broken, std::nan(""));
    EXPECT_EQ(f->writeRegion(w, 1, broken), 1); // a time that is not a number is passed over
    AUDIOREGION_Dispose(&broken);
    EXPECT_EQ(f->writeRegion(w, 40, r), 1);
    AUDIOREGION_Dispose(&r);
    f->closeWriter(w);

    void* rd = f->openStream(s.get(), "");
    ASSERT_NE(rd, nullptr);
    EXPECT_EQ(f->countTracks(rd), 6);
    EXPECT_EQ(f->countRegions(rd), 2);
    char buf[AUDIOREGIONFILTER_PROP_SIZE];
    EXPECT_EQ(f->getTrackProperty(rd, 0, AUDIOREGIONFILTER_PROP_LABEL, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "words");
    EXPECT_EQ(f->getTrackProperty(rd, 0, AUDIOREGIONFILTER_PROP_MASTER, buf, sizeof buf), 0);
    EXPECT_EQ(f->getTrackProperty(rd, 5, AUDIOREGIONFILTER_PROP_MASTER, buf, sizeof buf), 1);
    EXPECT_EQ(f->getTrackProperty(rd, 5, AUDIOREGIONFILTER_PROP_FONTSIZE, buf, 2), 1);
    EXPECT_STREQ(buf, "1");
    _AUDIOREGION* got = nullptr;
    ASSERT_EQ(f->readRegion(rd, &got), 1);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(AUDIOREGION_GetTrackIndex(got), 0);
    EXPECT_EQ(AUDIOREGION_LoopCount(got), 3);
    EXPECT_DOUBLE_EQ(AUDIOREGION_Begin(got), 0.25);
    EXPECT_DOUBLE_EQ(AUDIOREGION_Length(got), 1.5);
    EXPECT_STREQ(AUDIOREGION_GetLabel(got), "Verse");
    AUDIOREGION_Dispose(&got);
    got = reinterpret_cast<_AUDIOREGION*>(1);
    EXPECT_EQ(f->readRegion(rd, &got), 1);
    EXPECT_EQ(got, nullptr);
    f->closeReader(rd);
}

TEST(AsigSignal, LabelTracksAndRegionsSurviveSaveAndOpen) {
    sigtest::ToolDir dir("asigsig");
    const std::string path = dir.path("s.asig");
    std::vector<float> samples(48000 * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(int(i % 2000) - 1000) / 32768.0f;
    sigtest::SignalPtr s = sigtest::makeSignal(48000, {samples});
    AUDIOSIGNAL_SetSignalLabel(s.get(), "take one");
    const int words = AUDIOSIGNAL_AddRegionTrackEx(s.get(), "words", "Words", 0, 0);
    const int notes = AUDIOSIGNAL_AddRegionTrackEx(s.get(), "notes", "Notes", 0, 0);
    ASSERT_GT(words, 0);
    ASSERT_GT(notes, 0);
    AUDIOSIGNAL_SetRegionTrackFontSize(s.get(), AUDIOSIGNAL_GetRegionTrack(s.get(), words), 14.0f);
    ASSERT_NE(AUDIOSIGNAL_AddRegion(s.get(), "Verse", "words", 0.5, 1.5), nullptr);
    ASSERT_NE(AUDIOSIGNAL_AddLoop(s.get(), "Round", 1.0, 2.0), nullptr);
    ASSERT_NE(AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), 0, "hello", nullptr, nullptr, words, 0.1, 0.4), nullptr);
    ASSERT_NE(AUDIOSIGNAL_AddRegionToTrackEx2(s.get(), 0, "note", nullptr, nullptr, notes, 2.0, 2.5), nullptr);
    const int total = AUDIOSIGNAL_CountTotalRegions(s.get());
    const int loops = AUDIOSIGNAL_CountAudioLoops(s.get());
    ASSERT_EQ(loops, 1);
    ASSERT_EQ(AUDIOSIGNAL_SaveEx(s.get(), path.c_str(), "ASIG", 0, nullptr), 1);

    const Bytes b = dir.read("s.asig");
    const std::string text(b.begin(), b.end());
    EXPECT_NE(text.find("take one"), std::string::npos);
    EXPECT_NE(text.find("ARGN"), std::string::npos);
    EXPECT_NE(text.find("ARTK"), std::string::npos);

    sigtest::SignalPtr back(
        AUDIOSIGNAL_OpenEx(path.c_str(), "AUTO", AUDIOSIGNAL_OPEN_READREGIONS, nullptr, nullptr, nullptr));
    ASSERT_NE(back, nullptr);
    std::vector<float> read(samples.size());
    ASSERT_EQ(AUDIOSIGNAL_GetSamplesEx(back.get(), 0, read.data(), int64_t(read.size()), false),
              int64_t(read.size()));
    EXPECT_EQ(read, samples);
    EXPECT_EQ(AUDIOSIGNAL_CountTotalRegions(back.get()), total);
    EXPECT_EQ(AUDIOSIGNAL_CountAudioLoops(back.get()), loops);
    const int w2 = AUDIOSIGNAL_FindRegionTrackIndex(back.get(), "words");
    const int n2 = AUDIOSIGNAL_FindRegionTrackIndex(back.get(), "notes");
    ASSERT_GT(w2, 0);
    ASSERT_GT(n2, 0);
    EXPECT_EQ(AUDIOSIGNAL_CountTotalRegionsOfTrack(back.get(), w2), 1);
    EXPECT_EQ(AUDIOSIGNAL_CountTotalRegionsOfTrack(back.get(), n2), 1);
    EXPECT_FLOAT_EQ(AUDIOSIGNAL_GetRegionTrackFontSize(back.get(), AUDIOSIGNAL_GetRegionTrack(back.get(), w2)),
                    14.0f);
}

TEST(AsigSignal, MetadataIsNotKeptAndSaysSo) {
    sigtest::ToolDir dir("asigmeta");
    const std::string path = dir.path("m.asig");
    sigtest::SignalPtr s = sigtest::makeSignal(8000, {sigtest::ramp(1000, 0.0f)});
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "A title");
    AUDIOSIGNAL_ReplaceMetadata(s.get(), m);
    AUDIOMETADATA_Destroy(m);
    {
        sigtest::NoticeLog log;
        EXPECT_EQ(AUDIOSIGNAL_SaveEx(s.get(), path.c_str(), "ASIG", 0, nullptr), 0);
        const auto kinds = log.kinds();
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), AUDIOSIGNAL_METADATA_NOTSAVED), kinds.end());
        EXPECT_FALSE(ZKIO_FileExists(path.c_str()));
    }
    {
        sigtest::NoticeLog log;
        EXPECT_EQ(AUDIOSIGNAL_SaveEx(s.get(), path.c_str(), "ASIG", 0x8, nullptr), 1);
        const auto kinds = log.kinds();
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), AUDIOSIGNAL_METADATA_EXPORT_INCOMPLETE), kinds.end());
    }
    // The meta filter reads RIFF only: nothing from this file, and writing leaves it as it was.
    const Bytes before = dir.read("m.asig");
    EXPECT_EQ(ASIGMetaFilter.readFromPath(path.c_str(), ""), nullptr);
    _AUDIOMETADATA* t = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(t, "x");
    EXPECT_EQ(ASIGMetaFilter.writeToPath(t, path.c_str()), 0);
    AUDIOMETADATA_Destroy(t);
    EXPECT_EQ(dir.read("m.asig"), before);
}
