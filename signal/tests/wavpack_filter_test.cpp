// WavPack files: wavpack's files read sample-exact against wvunpack, ours verify with wvunpack
// and decode to the source bits, the probe's window and hostile files.
#include "support/file_fixtures.h"
#include "support/loaded_audio.h"
#include "support/tool_commands.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_flac.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionfilter.h"
#include "zavosignal/audio_regionquery.h"
#include "zavosignal/audio_signal.h"
#include "zavosignal/audio_signalio.h"
#include "zavosignal/audio_signaltools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

bool save(const std::string& name, const char* formatText, int rate, int channels, const std::vector<float>& frames) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, 16);
    f.coderTag = 1;
    int err = 0;
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), formatText, &f, 0, &err);
    if (!file) return false;
    const int64_t n = int64_t(frames.size()) / channels;
    const bool wrote = AUDIO_WriteIEEEFloat(file, frames.data(), n) == n;
    return AUDIO_CloseFile(file) != 0 && wrote;
}

std::vector<float> noisyTone(int frames, int channels) {
    std::vector<float> v(size_t(frames) * size_t(channels));
    uint32_t x = 99;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            x = x * 1664525u + 1013904223u;
            v[size_t(i) * channels + c] = 0.5f * std::sin(0.01f * float(i) * float(c + 1)) + float(x >> 8) * 1e-9f;
        }
    return v;
}

bool probeFile(const std::string& name) {
    _HFile* s = ZKIO_Open(name.c_str(), "r");
    if (!s) return false;
    const bool ok = WAVPACKFormatFilter.probe(s);
    ZKIO_CloseFile(s);
    return ok;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

class WavpackFiles : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new ScratchDir;
        run("sox -n -r 44100 -c 2 -b 16 " + p("s16.wav") + " synth 1.1 sine 440 sine 660 gain -3");
        run("sox -n -r 48000 -c 1 -b 24 " + p("m24.wav") + " synth 0.7 sine 300 gain -2");
        run("sox -n -r 44100 -c 2 -e floating-point -b 32 " + p("f32.wav") + " synth 0.6 sine 500 sine 700 gain -4");
        run("wavpack -q -y -f " + p("s16.wav") + " -o " + p("fast.wv"));
        run("wavpack -q -y -hh " + p("s16.wav") + " -o " + p("high.wv"));
        run("wavpack -q -y -x " + p("s16.wav") + " -o " + p("extra.wv"));
        run("wavpack -q -y " + p("m24.wav") + " -o " + p("m24.wv"));
        run("wavpack -q -y " + p("f32.wav") + " -o " + p("f32.wv"));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static std::string p(const std::string& n) { return dir->path(n.c_str()); }
    static ScratchDir* dir;
};

ScratchDir* WavpackFiles::dir = nullptr;

TEST_F(WavpackFiles, WavpackFilesReadSampleExactAgainstTheDecoder) {
    const struct {
        const char* file;
        int bits;
        int channels;
    } cases[] = {{"fast.wv", 16, 2}, {"high.wv", 16, 2}, {"extra.wv", 16, 2}, {"m24.wv", 24, 1}, {"f32.wv", 32, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string decoded = p(std::string(c.file) + ".wav");
        run("wvunpack -q -y " + p(c.file) + " -o " + decoded);
        const LoadedAudio ours = load(p(c.file));
        const LoadedAudio ref = load(decoded);
        ASSERT_TRUE(ours.opened);
        ASSERT_TRUE(ref.opened);
        EXPECT_EQ(ours.format.bitsPerSample, c.bits);
        EXPECT_EQ(ours.format.numChannels, c.channels);
        EXPECT_EQ(ours.format.containerTag, 20);
        EXPECT_EQ(ours.format.coderTag, 98);
        EXPECT_EQ(ours.length * c.channels, int64_t(ours.samples.size()));
        EXPECT_TRUE(ours.samples == ref.samples);
    }
}

TEST_F(WavpackFiles, OursVerifyAndDecodeToTheSourceBits) {
    const struct {
        const char* format;
        const char* name;
        int channels;
    } cases[] = {{"WVPACK", "o2.wv", 2}, {"WAVPACK", "o1.wv", 1}, {"WVPACK[numsamples=7]", "hint.wv", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> source = noisyTone(70000, c.channels);
        ASSERT_TRUE(save(p(c.name), c.format, 44100, c.channels, source));
        run("wvunpack -q -v " + p(c.name));
        const std::string info = capture("wvunpack -s " + p(c.name));
        EXPECT_NE(info.find("32-bit floats"), std::string::npos) << info;
        // The first block's count is the true one, whatever the hint.
        const std::vector<uint8_t> bytes = readFileBytes(p(c.name));
        ASSERT_GT(bytes.size(), 32u);
        EXPECT_EQ(le32(bytes, 12), 70000u);
        const std::string decoded = p(std::string(c.name) + ".wav");
        run("wvunpack -q -y " + p(c.name) + " -o " + decoded);
        EXPECT_TRUE(load(decoded).samples == source);
        const LoadedAudio ours = load(p(c.name));
        EXPECT_EQ(ours.length, 70000);
        EXPECT_TRUE(ours.samples == source);
    }
}

TEST_F(WavpackFiles, ProbeSearchesTheFirstMebibyte) {
    const std::vector<uint8_t> body = readFileBytes(p("fast.wv"));
    EXPECT_TRUE(probeFile(p("fast.wv")));
    for (const size_t lead : {size_t(100), size_t(900000), size_t(1100000)}) {
        std::vector<uint8_t> v(lead, 0x20);
        v.insert(v.end(), body.begin(), body.end());
        const std::string name = p("lead" + std::to_string(lead) + ".wv");
        writeFileBytes(name, v);
        EXPECT_EQ(probeFile(name), lead < 1000000) << lead;
    }
    EXPECT_FALSE(probeFile(p("s16.wav")));
}

TEST_F(WavpackFiles, HostileFilesFailCleanly) {
    const std::vector<uint8_t> good = readFileBytes(p("high.wv"));
    // Every block of a version out of range.
    std::vector<uint8_t> version = good;
    for (size_t i = 0; i + 10 <= version.size(); ++i)
        if (!std::memcmp(&version[i], "wvpk", 4)) version[i + 8] = 0x20, version[i + 9] = 0x04;
    writeFileBytes(p("version.wv"), version);
    EXPECT_FALSE(probeFile(p("version.wv")));
    EXPECT_FALSE(load(p("version.wv"), "WVPACK").opened);
    // A block size past the end of the file.
    std::vector<uint8_t> size = good;
    size[4] = size[5] = size[6] = 0xff;
    size[7] = 0x00;
    writeFileBytes(p("size.wv"), size);
    const LoadedAudio big = load(p("size.wv"), "WVPACK");
    EXPECT_LE(big.samples.size(), size_t(1.1 * 44100 * 2) + 1);
    // A truncated last block: reading ends early without a hang.
    writeFileBytes(p("cut.wv"), std::vector<uint8_t>(good.begin(), good.begin() + good.size() * 2 / 3));
    const LoadedAudio cut = load(p("cut.wv"), "WVPACK");
    EXPECT_LT(cut.samples.size(), size_t(1.1 * 44100 * 2));
}

} // namespace

namespace {

class WavpackTags : public WavpackFiles {
  protected:
    std::string tagged(const char* name, const std::string& items) {
        const std::string out = p(name);
        writeFileBytes(out, readFileBytes(p("fast.wv")));
        run("wvtag -q -y " + items + " " + out);
        return out;
    }
};

TEST_F(WavpackTags, ItemsMapToFields) {
    const std::string name = tagged("t.wv", "-w ARTIST=Someone -w Notes=n -w Keywords=k -w LICENSE=l -w Track=3/9 "
                                            "-w Year=2001 -w Cuesheet='PERFORMER \"Band\"\nTITLE \"Record\"\nFILE \"t.wav\" WAVE\n"
                                            "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n'");
    _AUDIOMETADATA* m = WVPACKMetaFilter.readFromPath(name.c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetArtist(m), "Someone");
    EXPECT_STREQ(AUDIOMETADATA_GetKeywords(m), "k");
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m, "libmirva.metafield.license"), "l");
    EXPECT_EQ(AUDIOMETADATA_GetMetaData(m, "libmirva.metafield.description"), nullptr);
    EXPECT_EQ(AUDIOMETADATA_GetTrackNum(m), 3u);
    EXPECT_EQ(AUDIOMETADATA_GetTotalAlbumTracks(m), 9u);
    EXPECT_EQ(AUDIOMETADATA_GetYear(m), 2001u);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(m), "Record");
    AUDIOMETADATA_Destroy(m);
    EXPECT_EQ(WVPACKMetaFilter.readFromPath(p("fast.wv").c_str(), nullptr), nullptr);
}

TEST_F(WavpackTags, WritingAndUpdatingKeepTheCueSheet) {
    const std::string name = p("w.wv");
    ASSERT_TRUE(save(name, "WVPACK", 44100, 2, noisyTone(20000, 2)));
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetArtist(m, "Writer");
    AUDIOMETADATA_SetKeywords(m, "never");
    AUDIOMETADATA_SetMetaData(m, "libmirva.metafield.description", "About");
    std::vector<uint8_t> gif(300, 5);
    std::memcpy(gif.data(), "GIF89a", 6);
    AUDIOMETADATA_SetArtwork(m, gif.data(), int64_t(gif.size()), 3);
    EXPECT_EQ(WVPACKMetaFilter.writeToPath(m, name.c_str()), 1);
    AUDIOMETADATA_Destroy(m);
    const std::string list = capture("wvtag -l " + name);
    EXPECT_NE(list.find("Artist"), std::string::npos) << list;
    EXPECT_NE(list.find("Notes"), std::string::npos) << list;
    EXPECT_EQ(list.find("Keywords"), std::string::npos) << list;
    run("wvunpack -q -v " + name);
    // Another tool extracts the cover without our name prefix.
    run("cd " + p("") + " && wvtag -q -y -xx 'Cover Art (Front)=cover_out.gif' " + name);
    EXPECT_EQ(readFileBytes(p("cover_out.gif")), gif);
    m = WVPACKMetaFilter.readFromPath(name.c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    int64_t length = 0;
    int kind = 0;
    const auto* art = static_cast<const uint8_t*>(AUDIOMETADATA_GetArtwork(m, &length, &kind));
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(art, art + length), gif);
    EXPECT_EQ(kind, -1);
    AUDIOMETADATA_Destroy(m);

    // A cover written by the tool reads back byte-exact.
    writeFileBytes(p("in.jpg"), std::vector<uint8_t>{0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 4});
    run("wvtag -q -y -w CueSheet='TITLE \"Kept\"\nFILE \"w.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' --write-binary-tag 'Cover Art (Front)=@" + p("in.jpg") + "' " +
        name);
    m = WVPACKMetaFilter.readFromPath(name.c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    art = static_cast<const uint8_t*>(AUDIOMETADATA_GetArtwork(m, &length, &kind));
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(art, art + length), readFileBytes(p("in.jpg")));
    AUDIOMETADATA_Destroy(m);

    _AUDIOMETADATA* u = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(u, "Updated");
    EXPECT_EQ(AUDIOWVPACKMETA_UpdateFile(u, name.c_str(), p("unused.wv").c_str()), 2);
    AUDIOMETADATA_Destroy(u);
    const std::string after = capture("wvtag -l " + name);
    EXPECT_NE(after.find("Title"), std::string::npos) << after;
    EXPECT_NE(after.find("CueSheet"), std::string::npos) << after;
    EXPECT_EQ(after.find("Artist"), std::string::npos) << after;
    EXPECT_EQ(after.find("Cover Art"), std::string::npos) << after;
    run("wvunpack -q -v " + name);
}

} // namespace

namespace {

_AUDIOREGIONFILTER* cueFilter() {
    return AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_STREAM, "WVPACK");
}

struct Cue {
    double begin;
    bool range;
    std::string label;
    bool operator==(const Cue&) const = default;
};

std::vector<Cue> readCues(const std::string& name) {
    std::vector<Cue> out;
    _AUDIOREGIONFILTER* f = cueFilter();
    void* r = f ? f->openFile(name.c_str(), "") : nullptr;
    if (!r) return out;
    _AUDIOREGION* region = nullptr;
    while (f->readRegion(r, &region) && region) {
        out.push_back({AUDIOREGION_Begin(region), AUDIOREGION_Length(region) > 0, AUDIOREGION_GetLabel(region)});
        AUDIOREGION_Dispose(&region);
    }
    f->closeReader(r);
    return out;
}

// Each entry: label, begin, length (0 for a marker).
void writeCues(const std::string& name, const std::vector<std::tuple<std::string, double, double>>& regions,
               _AUDIOMETADATA* metadata = nullptr) {
    _AUDIOREGIONFILTER* f = cueFilter();
    ASSERT_NE(f, nullptr);
    _HFile* s = ZKIO_Open(name.c_str(), "u");
    ASSERT_NE(s, nullptr);
    void* w = f->createInStream(s, "");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(f->addTrack(w, "default"), 0);
    EXPECT_EQ(f->addTrack(w, "other"), -1);
    if (metadata) f->setMetadata(w, metadata);
    for (const auto& [label, begin, length] : regions) {
        _AUDIOREGION* r = AUDIOREGION_CreateEx2(label.c_str(), nullptr, nullptr,
                                                length > 0 ? AUDIOREGION_KIND_REGION : AUDIOREGION_KIND_MARKER, length);
        AUDIOREGION_SetBegin(r, begin);
        EXPECT_EQ(f->writeRegion(w, 0, r), 1);
        AUDIOREGION_Dispose(&r);
    }
    _AUDIOREGION* loop = AUDIOREGION_CreateEx2("loop", nullptr, nullptr, AUDIOREGION_KIND_LOOP, 1.0);
    EXPECT_EQ(f->writeRegion(w, 0, loop), 0);
    AUDIOREGION_Dispose(&loop);
    EXPECT_EQ(f->closeWriter(w), 1);
    ZKIO_CloseFile(s);
}

class WavpackCues : public WavpackFiles {};

TEST_F(WavpackCues, CueRulesRoundTrip) {
    const struct {
        const char* what;
        std::vector<std::tuple<std::string, double, double>> written;
        std::vector<Cue> read;
    } cases[] = {
        // Ranges that start where the previous track ends have no pregap: they come back as markers.
        {"range after range, no gap", {{"A", 0, 2}, {"B", 2, 1}}, {{0, false, "A"}, {2, false, "B"}}},
        {"range after range, gap", {{"A", 1, 2}, {"B", 4, 1}}, {{1, true, "A"}, {4, true, "B"}}},
        // The marker's length is still open: the range's pregap starts a second before the marker.
        {"range after marker", {{"M", 2, 0}, {"R", 3, 1}}, {{2, false, "M"}, {3, true, "R"}}},
        {"marker after marker", {{"M1", 1, 0}, {"M2", 2.6, 0}}, {{1, false, "M1"}, {2.6, false, "M2"}}},
        // A pregap never starts before the audio nor after its own track.
        {"range soon after a marker", {{"M", 0.4, 0}, {"R", 0.6, 1}}, {{0.4, false, "M"}, {0.6, true, "R"}}},
        {"overlapping ranges", {{"A", 1, 10}, {"B", 5, 2}}, {{1, true, "A"}, {5, false, "B"}}},
    };
    for (const auto& c : cases) {
        const std::string name = p("cue.wv");
        writeFileBytes(name, readFileBytes(p("fast.wv")));
        writeCues(name, c.written);
        EXPECT_EQ(readCues(name), c.read) << c.what;
        const std::string sheet = capture("wvtag -l " + name);
        EXPECT_NE(sheet.find("CueSheet"), std::string::npos) << sheet;
        run("wvunpack -q -v " + name);
        _AUDIOMETADATA* m = WVPACKMetaFilter.readFromPath(name.c_str(), nullptr);
        if (m) AUDIOMETADATA_Destroy(m);
    }
}

TEST_F(WavpackCues, TitlesSheetMetadataAndBadSheets) {
    const std::string name = p("titles.wv");
    writeFileBytes(name, readFileBytes(p("fast.wv")));
    // 78 ASCII bytes, then a two-byte character that would pass the 79-byte limit; a line break.
    const std::string longLabel = std::string(78, 'x') + "\xC3\xA9" + "tail";
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "The Album");
    writeCues(name, {{longLabel, 0.4, 0}, {"two\nlines", 1.0, 0}}, m);
    AUDIOMETADATA_Destroy(m);
    EXPECT_EQ(readCues(name), (std::vector<Cue>{{0.4, false, std::string(78, 'x')}, {1.0, false, "two lines"}}));
    m = WVPACKMetaFilter.readFromPath(name.c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(m), "The Album");
    AUDIOMETADATA_Destroy(m);
    // A tag update keeps the sheet and its regions.
    _AUDIOMETADATA* u = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetArtist(u, "Later");
    EXPECT_EQ(AUDIOWVPACKMETA_UpdateFile(u, name.c_str(), p("unused.wv").c_str()), 2);
    AUDIOMETADATA_Destroy(u);
    EXPECT_EQ(readCues(name).size(), 2u);

    // Sheets of other tools: backward times, many tracks, no tracks. wvtag checks the sheets it
    // writes, so these go in as an APEv2 tag of our own making (items, then the footer).
    auto sheet = [&](const std::string& text) {
        std::vector<uint8_t> bytes = readFileBytes(p("fast.wv"));
        std::vector<uint8_t> tag;
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                tag.push_back(uint8_t(v >> (8 * i)));
        };
        put32(uint32_t(text.size()));
        put32(0);
        const std::string key = "Cuesheet";
        tag.insert(tag.end(), key.begin(), key.end());
        tag.push_back(0);
        tag.insert(tag.end(), text.begin(), text.end());
        const uint32_t items = uint32_t(tag.size());
        const std::string magic = "APETAGEX";
        tag.insert(tag.end(), magic.begin(), magic.end());
        put32(2000);
        put32(items + 32);
        put32(1);
        put32(0);
        tag.resize(tag.size() + 8, 0);
        bytes.insert(bytes.end(), tag.begin(), tag.end());
        writeFileBytes(name, bytes);
        return readCues(name);
    };
    EXPECT_EQ(sheet("FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:05:00\n  TRACK 02 AUDIO\n"
                    "    INDEX 01 00:01:00\n")
                  .size(),
              2u);
    std::string many = "FILE \"a.wav\" WAVE\n";
    for (int i = 0; i < 200000; ++i)
        many += "TRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    EXPECT_EQ(sheet(many).size(), 99u); // the cue parser stops at the CD limit
    EXPECT_TRUE(sheet("just text").empty());
    EXPECT_TRUE(readCues(p("s16.wav")).empty());
}

TEST_F(WavpackCues, ASavedSignalKeepsItsRegions) {
    const std::string name = p("signal.wv");
    std::vector<float> samples(44100 * 4);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.25f * std::sin(float(i) * 0.01f);
    _audio_format f{};
    AUDIO_FormatEx(&f, 44100, 1, 16);
    _AUDIOSIGNAL* s = AUDIOSIGNAL_NewEx(f);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(AUDIOSIGNAL_AppendSamples(s, samples.data(), int64_t(samples.size())), int64_t(samples.size()));
    ASSERT_NE(AUDIOSIGNAL_AddRegion(s, "Verse", nullptr, 1.0, 1.5), nullptr);
    ASSERT_NE(AUDIOSIGNAL_AddMarker(s, "Mark", 3.0), nullptr);
    ASSERT_EQ(AUDIOSIGNAL_SaveEx(s, name.c_str(), "WVPACK", 0, nullptr), 1);
    AUDIOSIGNAL_Destroy(s);
    EXPECT_EQ(readCues(name), (std::vector<Cue>{{1.0, true, "Verse"}, {3.0, false, "Mark"}}));
    s = AUDIOSIGNAL_OpenEx(name.c_str(), "AUTO", AUDIOSIGNAL_OPEN_READREGIONS, nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(AUDIOSIGNAL_CountValidRegions(s, 0), 2);
    AUDIOSIGNAL_Destroy(s);
}

} // namespace
