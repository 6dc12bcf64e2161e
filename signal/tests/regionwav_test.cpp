// Cues, labels, region lengths and loops of WAV files.
#include "support/file_fixtures.h"
#include "support/le_bytes.h"
#include "support/log_capture.h"
#include "support/signal_fixture.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_list.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionfilter.h"
#include "zavosignal/audio_regionquery.h"
#include "zavosignal/audio_signalio.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using sigtest::put16;
using sigtest::put32;
using sigtest::putId;

namespace {

struct StreamCloser {
    void operator()(_HFile* s) const { ZKIO_CloseFile(s); }
};
using StreamPtr = std::unique_ptr<_HFile, StreamCloser>;

StreamPtr memory(const std::vector<uint8_t>& bytes) {
    return StreamPtr(ZKIO_CreateMemoryStream(nullptr, bytes.data(), int64_t(bytes.size())));
}

std::vector<uint8_t> contents(_HFile* s) {
    int64_t size = 0;
    const auto* p = static_cast<const uint8_t*>(ZKIO_GetMemoryStreamData(s, &size));
    return std::vector<uint8_t>(p, p + size);
}

uint32_t le32(const std::vector<uint8_t>& v, size_t at) {
    uint32_t x = 0;
    std::memcpy(&x, v.data() + at, 4);
    return x;
}

// A mono 16-bit WAVE file of frames frames at rate, then extra chunks.
std::vector<uint8_t> wave(uint32_t rate, uint32_t frames, const std::vector<uint8_t>& after = {}) {
    std::vector<uint8_t> v;
    putId(v, "RIFF");
    put32(v, 0);
    putId(v, "WAVE");
    putId(v, "fmt ");
    put32(v, 16);
    put16(v, 1);
    put16(v, 1);
    put32(v, rate);
    put32(v, rate * 2);
    put16(v, 2);
    put16(v, 16);
    putId(v, "data");
    put32(v, frames * 2);
    v.resize(v.size() + frames * 2, 0);
    v.insert(v.end(), after.begin(), after.end());
    const uint32_t riff = uint32_t(v.size() - 8);
    std::memcpy(v.data() + 4, &riff, 4);
    return v;
}

std::vector<uint8_t> cueChunk(uint32_t declared, const std::vector<std::array<uint32_t, 3>>& points) {
    // Each point: identifier, position, sample offset.
    std::vector<uint8_t> v;
    putId(v, "cue ");
    put32(v, uint32_t(4 + 24 * points.size()));
    put32(v, declared);
    for (const auto& p : points) {
        put32(v, p[0]);
        put32(v, p[1]);
        putId(v, "data");
        put32(v, 0);
        put32(v, 0);
        put32(v, p[2]);
    }
    return v;
}

struct ListDeleter {
    void operator()(_ZKLIST* l) const { AUDIO_DeleteRegionsList(l); }
};
using ListPtr = std::unique_ptr<_ZKLIST, ListDeleter>;

ListPtr readRegions(_HFile* stream) {
    return ListPtr(AUDIO_ReadRegionsFromHFileEx(nullptr, stream, "WAV", 0));
}

_AUDIOREGION* at(const ListPtr& list, int64_t i) {
    return static_cast<_AUDIOREGION*>(ZKLIST_GetAt(list.get(), i));
}

// Offset of the first sub-chunk id inside v at or after from; npos when absent.
size_t find(const std::vector<uint8_t>& v, const char* id, size_t from = 12) {
    for (size_t i = from; i + 4 <= v.size(); ++i)
        if (std::memcmp(v.data() + i, id, 4) == 0) return i;
    return std::string::npos;
}

_AUDIOREGION* makeRegion(const char* label, double begin, double length, bool loop = false) {
    _AUDIOREGION* r = AUDIOREGION_CreateEx2(label, nullptr, nullptr, AUDIOREGION_KIND_REGION, length);
    AUDIOREGION_SetBegin(r, begin);
    if (loop) AUDIOREGION_SetLoopFlag(r, true);
    return r;
}

std::vector<uint8_t> writeList(std::vector<uint8_t> file, const std::vector<_AUDIOREGION*>& regions) {
    _ZKLIST* list = ZKLIST_Create();
    for (_AUDIOREGION* r : regions)
        ZKLIST_Append(list, r);
    StreamPtr s = memory(file);
    EXPECT_EQ(AUDIO_WriteRegionsToHFile(list, s.get(), 3, nullptr, 0), 1);
    AUDIO_DeleteRegionsList(list);
    return contents(s.get());
}

} // namespace

TEST(WavRegions, CuePositionsAndOffsets) {
    struct Case {
        uint32_t position, offset;
        double begin;
    } cases[] = {{44100, 0, 1.0}, {100000, 0, 0.0}, {0, 22050, 0.5}, {44100, 22050, 0.5}};
    for (const Case& c : cases) {
        StreamPtr s = memory(wave(44100, 88200, cueChunk(1, {{1, c.position, c.offset}})));
        ListPtr list = readRegions(s.get());
        ASSERT_NE(list, nullptr) << c.position;
        ASSERT_EQ(ZKLIST_Count(list.get()), 1);
        EXPECT_DOUBLE_EQ(AUDIOREGION_Begin(at(list, 0)), c.begin) << c.position << "/" << c.offset;
        EXPECT_TRUE(AUDIOREGION_IsMarker(at(list, 0)));
    }
    StreamPtr none = memory(wave(44100, 100));
    EXPECT_EQ(readRegions(none.get()), nullptr);
}

TEST(WavRegions, RegionsMarkersAndLoopsRoundTrip) {
    _AUDIOREGION* region = makeRegion("Intro", 1.0, 2.0);
    AUDIOREGION_SetComment(region, "a note");
    const std::vector<uint8_t> v =
        writeList(wave(48000, 4 * 48000), {region, makeRegion("Hit", 3.5, 0.0), makeRegion("Loop", 1.0, 1.0, true)});
    EXPECT_EQ(le32(v, 4), v.size() - 8);
    // The loop: start 48000, end 95999; identifiers: loops first.
    const size_t smpl = find(v, "smpl");
    ASSERT_NE(smpl, std::string::npos);
    EXPECT_EQ(le32(v, smpl + 4), 36u + 24);
    EXPECT_EQ(le32(v, smpl + 8 + 8), 1000000000u / 48000);
    EXPECT_EQ(le32(v, smpl + 8 + 28), 1u);
    EXPECT_EQ(le32(v, smpl + 8 + 36), 1u);     // identifier
    EXPECT_EQ(le32(v, smpl + 8 + 36 + 8), 48000u);
    EXPECT_EQ(le32(v, smpl + 8 + 36 + 12), 95999u);
    const size_t cue = find(v, "cue ");
    ASSERT_NE(cue, std::string::npos);
    EXPECT_EQ(le32(v, cue + 8), 2u);
    EXPECT_EQ(le32(v, cue + 12), 2u);          // first cue identifier
    EXPECT_EQ(le32(v, cue + 16), 48000u);      // position
    EXPECT_EQ(le32(v, cue + 12 + 20), 48000u); // sample offset
    const size_t ltxt = find(v, "ltxt");
    ASSERT_NE(ltxt, std::string::npos);
    EXPECT_EQ(le32(v, ltxt + 8), 2u);
    EXPECT_EQ(le32(v, ltxt + 12), 96000u);
    EXPECT_EQ(find(v, "ltxt", ltxt + 4), std::string::npos); // the marker has none

    StreamPtr s = memory(v);
    ListPtr list = readRegions(s.get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(ZKLIST_Count(list.get()), 3);
    EXPECT_STREQ(AUDIOREGION_GetLabel(at(list, 0)), "Intro");
    EXPECT_STREQ(AUDIOREGION_GetComment(at(list, 0)), "a note");
    EXPECT_DOUBLE_EQ(AUDIOREGION_Begin(at(list, 0)), 1.0);
    EXPECT_DOUBLE_EQ(AUDIOREGION_Length(at(list, 0)), 2.0);
    EXPECT_TRUE(AUDIOREGION_IsMarker(at(list, 1)));
    EXPECT_DOUBLE_EQ(AUDIOREGION_Begin(at(list, 1)), 3.5);
    EXPECT_TRUE(AUDIOREGION_IsLoop(at(list, 2)));
    EXPECT_STREQ(AUDIOREGION_GetLabel(at(list, 2)), "Loop");
    EXPECT_DOUBLE_EQ(AUDIOREGION_Begin(at(list, 2)), 1.0);
    EXPECT_DOUBLE_EQ(AUDIOREGION_Length(at(list, 2)), 1.0);
}

TEST(WavRegions, LabelSizesArePadded) {
    const char* labels[] = {"ab", "abc", "abcd"};
    const uint32_t cueSizes[] = {8, 8, 10}, loopSizes[] = {8, 8, 12};
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> v = writeList(wave(1000, 10000), {makeRegion(labels[i], 1.0, 0.0)});
        size_t labl = find(v, "labl");
        ASSERT_NE(labl, std::string::npos);
        EXPECT_EQ(le32(v, labl + 4), cueSizes[i]) << labels[i];
        v = writeList(wave(1000, 10000), {makeRegion(labels[i], 1.0, 1.0, true)});
        labl = find(v, "labl");
        ASSERT_NE(labl, std::string::npos);
        EXPECT_EQ(le32(v, labl + 4), loopSizes[i]) << labels[i];
        StreamPtr s = memory(v);
        ListPtr list = readRegions(s.get());
        ASSERT_NE(list, nullptr);
        EXPECT_STREQ(AUDIOREGION_GetLabel(at(list, 0)), labels[i]);
    }
}

TEST(WavRegions, HostileChunksAreBounded) {
    LogCapture log;
    // Five loops declared in a 60-byte smpl chunk: one is read.
    std::vector<uint8_t> smpl;
    putId(smpl, "smpl");
    put32(smpl, 60);
    for (int i = 0; i < 7; ++i)
        put32(smpl, 0);
    put32(smpl, 5);
    put32(smpl, 0);
    put32(smpl, 7);
    put32(smpl, 0);
    put32(smpl, 100);
    put32(smpl, 199);
    put32(smpl, 0);
    put32(smpl, 0);
    StreamPtr s = memory(wave(1000, 1000, smpl));
    ListPtr list = readRegions(s.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ZKLIST_Count(list.get()), 1);
    EXPECT_TRUE(logHas(log.lines(), "AUDIORGNWAV: clamping smpl loops from 5 to 1 due to chunk size"));

    // A cue count of 0xFFFFFFFF over two points; a short ltxt; a labl of 2 bytes; a chunk past the end.
    std::vector<uint8_t> tail = cueChunk(0xFFFFFFFFu, {{1, 10, 10}, {2, 20, 20}});
    putId(tail, "LIST");
    put32(tail, 4 + 8 + 8 + 8 + 2);
    putId(tail, "adtl");
    putId(tail, "labl");
    put32(tail, 8);
    put32(tail, 1);
    putId(tail, "One\0");
    putId(tail, "ltxt");
    put32(tail, 8);
    put32(tail, 2);
    put32(tail, 5);
    putId(tail, "labl");
    put32(tail, 2);
    put16(tail, 0);
    putId(tail, "note");
    put32(tail, 0x7FFFFFF0);
    put32(tail, 2);
    putId(tail, "xyz\0");
    StreamPtr h = memory(wave(1000, 1000, tail));
    list = readRegions(h.get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(ZKLIST_Count(list.get()), 2);
    EXPECT_STREQ(AUDIOREGION_GetLabel(at(list, 0)), "One");
    EXPECT_DOUBLE_EQ(AUDIOREGION_Length(at(list, 1)), 0.0);

    // A truncated smpl chunk is skipped with its line.
    std::vector<uint8_t> tiny;
    putId(tiny, "smpl");
    put32(tiny, 20);
    tiny.resize(tiny.size() + 20, 0);
    StreamPtr t = memory(wave(1000, 1000, tiny));
    EXPECT_EQ(readRegions(t.get()), nullptr);
    EXPECT_TRUE(logHas(log.lines(), "AUDIORGNWAV: ignoring truncated smpl chunk (size=20, min=36)"));
}

TEST(WavRegions, TheWriterRefusesToPass4GiB) {
    ScratchDir dir;
    const std::string path = dir.path("near4g.wav");
    const uint32_t frames = 0x7FFFFF00u; // 16-bit mono: 4 GiB - 512 bytes of samples
    std::vector<uint8_t> head = wave(48000, 0);
    std::memcpy(head.data() + 40, "\0\xFE\xFF\xFF", 4);
    const uint32_t dataBytes = frames * 2;
    std::memcpy(head.data() + 40, &dataBytes, 4);
    writeFileBytes(path, head);
    ASSERT_EQ(::truncate(path.c_str(), off_t(head.size()) + off_t(dataBytes)), 0);
    const uint32_t riff = uint32_t(head.size() + dataBytes - 8);
    {
        StreamPtr s(ZKIO_Open(path.c_str(), "u"));
        ASSERT_NE(s, nullptr);
        ZKIO_Seek(s.get(), 4, 0);
        ZKIO_PutLEu32(s.get(), riff);
        _ZKLIST* list = ZKLIST_Create();
        for (int i = 0; i < 40; ++i)
            ZKLIST_Append(list, makeRegion("a fairly long label for the cue", i * 0.5, 0.25));
        EXPECT_EQ(AUDIO_WriteRegionsToHFile(list, s.get(), 3, nullptr, 0), 0);
        AUDIO_DeleteRegionsList(list);
    }
    EXPECT_EQ(ZKIO_FileSizeOnDiskEx(path.c_str(), 2), int64_t(head.size()) + dataBytes);
}

TEST(WavRegions, ASavedSignalKeepsItsRegionsAndSamples) {
    ScratchDir dir;
    const std::string path = dir.path("r.wav");
    std::vector<float> samples(48000 * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(int(i % 2000) - 1000) / 32768.0f;
    sigtest::SignalPtr s = sigtest::makeSignal(48000, {samples});
    ASSERT_NE(AUDIOSIGNAL_AddRegion(s.get(), "Verse", "words", 0.5, 1.5), nullptr);
    ASSERT_NE(AUDIOSIGNAL_AddMarker(s.get(), "Mark", 2.0), nullptr);
    ASSERT_NE(AUDIOSIGNAL_AddLoop(s.get(), "Round", 1.0, 2.0), nullptr);
    ASSERT_EQ(AUDIOSIGNAL_SaveEx(s.get(), path.c_str(), "WAV[nbits=16]", 0, nullptr), 1);
    sigtest::SignalPtr back(
        AUDIOSIGNAL_OpenEx(path.c_str(), "AUTO", AUDIOSIGNAL_OPEN_READREGIONS, nullptr, nullptr, nullptr));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(AUDIOSIGNAL_CountValidRegions(back.get(), 0), 3);
    EXPECT_EQ(AUDIOSIGNAL_CountAudioMarkers(back.get()), 1);
    EXPECT_EQ(AUDIOSIGNAL_CountTotalRegions(back.get()), 1);
    std::vector<float> read(samples.size());
    ASSERT_EQ(AUDIOSIGNAL_GetSamplesEx(back.get(), 0, read.data(), int64_t(read.size()), false),
              int64_t(read.size()));
    EXPECT_EQ(read, samples);
}

TEST(WavRegions, LabelsAreStoredInLatin1AndReadBackAsUtf8) {
    const std::vector<uint8_t> v = writeList(wave(1000, 10000), {makeRegion("Caf\xC3\xA9", 1.0, 0.0)});
    const size_t labl = find(v, "labl");
    ASSERT_NE(labl, std::string::npos);
    EXPECT_EQ(le32(v, labl + 4), 10u);
    EXPECT_EQ(v[labl + 12 + 3], 0xE9);
    StreamPtr s = memory(v);
    ListPtr list = readRegions(s.get());
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(AUDIOREGION_GetLabel(at(list, 0)), "Caf\xC3\xA9");
}
