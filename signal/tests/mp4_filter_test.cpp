// MP4, QuickTime and raw AAC files: ffmpeg's files read against ffmpeg's decoding, ours decode in
// ffmpeg and faad, gapless data, iTunes items against mutagen, chapters against ffprobe, and
// hostile files.
#include "support/file_load.h"
#include "support/tool_files.h"
#include "support/tool_commands.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_settings.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_mp4.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionfilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" __attribute__((weak)) void* GSM_AMR_InitCoder(int dtx, int mode);

namespace {

using filetest::load;
using sigtest::ToolDir;

// ffmpeg's decoding of a file as interleaved floats.
std::vector<float> ffDecode(const ToolDir& dir, const std::string& file) {
    const std::string raw = dir.path("dec.f32");
    dir.run("ffmpeg -v error -y -i " + file + " -f f32le -c:a pcm_f32le " + raw);
    const std::vector<uint8_t> bytes = dir.read("dec.f32");
    std::vector<float> v(bytes.size() / 4);
    std::memcpy(v.data(), bytes.data(), v.size() * 4);
    return v;
}

std::vector<float> tone(int frames, int channels, int rate, double amplitude = 0.5) {
    std::vector<float> v(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[size_t(i) * size_t(channels) + size_t(c)] = float(amplitude * std::sin(2 * M_PI * (440.0 + 110 * c) * i / rate));
    return v;
}

bool save(const std::string& name, const char* formatText, const std::vector<float>& samples, int channels, int rate,
          int bits = 16) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, bits);
    int error = 0;
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), formatText, &f, -1, &error);
    if (!file) {
        ADD_FAILURE() << "create " << formatText << " error " << error;
        return false;
    }
    const int64_t frames = int64_t(samples.size()) / channels;
    const bool ok = AUDIO_WriteIEEEFloat(file, samples.data(), frames) == frames;
    return AUDIO_CloseFile(file) != 0 && ok;
}

double peakDiffDb(const std::vector<float>& a, const std::vector<float>& b, size_t n) {
    double peak = 0;
    for (size_t i = 0; i < n && i < a.size() && i < b.size(); ++i)
        peak = std::max(peak, double(std::fabs(a[i] - b[i])));
    return peak > 0 ? 20 * std::log10(peak) : -400;
}

class Mp4Test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ZKSETTINGS_ChangeEx(nullptr, "libmirva.dither.default=no"); }
    void TearDown() override { ZKSETTINGS_DeleteEx(nullptr, "libmirva.use_legacy_mp4_decoder"); }
    static void legacy(bool on) { ZKSETTINGS_ChangeEx(nullptr, "libmirva.use_legacy_mp4_decoder=%d", on ? 1 : 0); }
    ToolDir dir{"mp4"};
};

// ---- ALAC ----

TEST_F(Mp4Test, FfmpegAlacFilesReadSampleExact) {
    struct Case {
        const char* input;
        const char* fmt;
        int channels;
    } cases[] = {{"sine=f=440:d=1.2345:r=44100", "s16p", 2},
                 {"sine=f=300:d=0.7:r=48000", "s32p", 1},
                 {"sine=f=500:d=0.5:r=48000", "s16p", 6}};
    for (const Case& c : cases) {
        const std::string file = dir.path("a.m4a");
        dir.run(std::string("ffmpeg -v error -y -f lavfi -i ") + c.input + " -ac " + std::to_string(c.channels) +
                " -c:a alac -sample_fmt " + c.fmt + " " + file);
        const std::vector<float> ref = ffDecode(dir, file);
        const auto got = load(file);
        ASSERT_TRUE(got.opened) << c.input;
        EXPECT_EQ(got.format.coderTag, 99);
        EXPECT_EQ(got.format.numChannels, c.channels);
        ASSERT_EQ(got.samples.size(), ref.size()) << c.input;
        EXPECT_LT(peakDiffDb(got.samples, ref, ref.size()), -140) << c.input;
    }
}

TEST_F(Mp4Test, OurAlacDecodesExactlyInFfmpeg) {
    for (int frames : {100, 4096 * 3 + 17}) {
        const std::string file = dir.path("ours.m4a");
        const std::vector<float> src = tone(frames, 2, 44100);
        ASSERT_TRUE(save(file, "MP4_ALAC", src, 2, 44100));
        const std::vector<float> ref = ffDecode(dir, file);
        ASSERT_EQ(ref.size(), src.size()) << frames;
        EXPECT_LT(peakDiffDb(ref, src, src.size()), 20 * std::log10(1.0 / 32768)) << frames;
        if (frames == 100) {
            const std::string probe = capture("ffprobe -v error -select_streams a -count_packets -show_entries "
                                              "stream=nb_read_packets,codec_name -of csv=p=0 " + file);
            EXPECT_NE(probe.find("alac,1"), std::string::npos) << probe;
        }
        const auto got = load(file);
        ASSERT_TRUE(got.opened);
        EXPECT_EQ(got.length, frames);
        ASSERT_EQ(got.samples.size(), ref.size());
        EXPECT_LT(peakDiffDb(got.samples, ref, ref.size()), -140);
        // Opening at an offset lands on the exact frame.
        const int64_t offset = frames / 2 + 3;
        _AUDIOFILE* h = AUDIO_LoadFileEx(file.c_str(), "AUTO", nullptr);
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(AUDIO_Seek(h, offset, 0));
        std::vector<float> piece(8);
        ASSERT_EQ(AUDIO_ReadIEEEFloat(h, piece.data(), 4), 4);
        for (int i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ(piece[size_t(i)], got.samples[size_t(offset * 2 + i)]);
        AUDIO_CloseFile(h);
    }
}

// ---- Probe and track choice ----

TEST_F(Mp4Test, BrandsTracksAndTheLegacySetting) {
    const std::string aac = dir.path("aac.m4a"), mov = dir.path("a.mov"), two = dir.path("two.m4a");
    dir.run("ffmpeg -v error -y -f lavfi -i sine=d=0.5 -c:a aac " + aac);
    dir.run("ffmpeg -v error -y -f lavfi -i sine=d=0.5 -c:a alac " + mov);
    dir.run("ffmpeg -v error -y -f lavfi -i sine=d=0.5 -f lavfi -i sine=f=880:d=0.5 -map 0 -map 1 -c:a:0 aac "
            "-c:a:1 alac " + two);
    _HFile* s = ZKIO_Open(mov.c_str(), "r");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(QTFormatFilter.probe(s));
    ASSERT_TRUE(ZKIO_Seek(s, 0, 0));
    EXPECT_FALSE(MP4FormatFilter.probe(s));
    ZKIO_CloseFile(s);
    auto qt = load(mov, "MOV");
    ASSERT_TRUE(qt.opened);
    EXPECT_EQ(qt.format.containerTag, 29);

    legacy(false);
    s = ZKIO_Open(aac.c_str(), "r");
    EXPECT_FALSE(MP4FormatFilter.probe(s));
    legacy(true);
    ASSERT_TRUE(ZKIO_Seek(s, 0, 0));
    EXPECT_TRUE(MP4FormatFilter.probe(s));
    ZKIO_CloseFile(s);

    // Track 2 is the ALAC one; track 3 does not exist.
    legacy(false);
    auto second = load(two, "MP4[stream=2]");
    ASSERT_TRUE(second.opened);
    EXPECT_EQ(second.format.coderTag, 99);
    auto missing = load(two, "MP4[stream=3]");
    EXPECT_FALSE(missing.opened);
}

// ---- AAC gapless ----

TEST_F(Mp4Test, FfmpegAacEditListGivesTheSourceCount) {
    legacy(true);
    const std::string file = dir.path("ff.m4a");
    dir.run("ffmpeg -v error -y -f lavfi -i sine=f=440:d=1:r=44100 -ac 2 -c:a aac -b:a 128k " + file);
    const auto got = load(file, "MP4");
    ASSERT_TRUE(got.opened);
    EXPECT_EQ(got.length, 44100);
    EXPECT_EQ(got.samples.size(), size_t(44100 * 2));
    const std::vector<float> ref = ffDecode(dir, file);
    EXPECT_LT(peakDiffDb(got.samples, ref, std::min(ref.size(), got.samples.size())), -90);
}

TEST_F(Mp4Test, OurAacCarriesGaplessData) {
    legacy(true);
    const std::string file = dir.path("ours.m4a");
    const std::vector<float> src = tone(1000, 2, 44100);
    ASSERT_TRUE(save(file, "MP4_AAC", src, 2, 44100));
    const std::string info = capture("mutagen-inspect " + file);
    const size_t at = info.find("iTunSMPB=");
    ASSERT_NE(at, std::string::npos) << info;
    _AUDIOMP4GAPLESS g{};
    const size_t open = info.find("b'", at) + 2;
    const std::string text = info.substr(open, info.find('\'', open) - open);
    ASSERT_TRUE(AUDIOMP4_ParseGapLessText(text.c_str(), int(text.size()), &g)) << text;
    EXPECT_EQ(g.length, 1000u);
    EXPECT_EQ((g.delay + g.padding + g.length) % 1024, 0u);
    const auto got = load(file, "MP4");
    ASSERT_TRUE(got.opened);
    EXPECT_EQ(got.samples.size(), src.size());
    // ffmpeg trims the same priming: its output lines up with ours at lag 0.
    const std::vector<float> ref = ffDecode(dir, file);
    EXPECT_LT(peakDiffDb(got.samples, ref, 1000), -90);
}

TEST_F(Mp4Test, GaplessTexts) {
    _AUDIOMP4GAPLESS g{};
    char text[160];
    ASSERT_GT(AUDIOMP4_FormatGapLessText(2112, 300, 0x100000001ull, text, sizeof text), 48);
    ASSERT_TRUE(AUDIOMP4_ParseGapLessText(text, int(std::strlen(text)), &g));
    EXPECT_EQ(g.delay, 2112u);
    EXPECT_EQ(g.padding, 300u);
    EXPECT_EQ(g.length, 0x100000001ull);
    EXPECT_EQ(g.total, 2112u + 300u + 0x100000001ull);
    for (const char* bad : {" 00000000 0000084G 00000000 0000000000000400 00000000",
                            " 00000000 00000840 0000000", ""})
        EXPECT_FALSE(AUDIOMP4_ParseGapLessText(bad, int(std::strlen(bad)), &g)) << bad;
}

// ---- Raw AAC ----

TEST_F(Mp4Test, RawAacWritesAdtsThatOthersDecode) {
    const std::string file = dir.path("x.aac");
    const std::vector<float> src = tone(44100, 2, 44100);
    ASSERT_TRUE(save(file, "AAC", src, 2, 44100));
    const std::vector<uint8_t> bytes = dir.read("x.aac");
    ASSERT_GT(bytes.size(), 7u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1] & 0xF6, 0xF0);
    dir.run("faad -q -o " + dir.path("faad.wav") + " " + file);
    EXPECT_GE(ffDecode(dir, file).size(), src.size());
    const auto got = load(file);
    ASSERT_TRUE(got.opened);
    EXPECT_EQ(got.length, -1);
    EXPECT_GE(got.samples.size(), src.size());
    // The Main profile goes through the other encoder.
    ASSERT_TRUE(save(file, "AAC_MAIN", src, 2, 44100));
    EXPECT_NE(capture("ffprobe -v error -show_entries stream=profile -of csv=p=0 " + file).find("Main"),
              std::string::npos);
}

TEST_F(Mp4Test, RawAacBehindId3) {
    const std::string plain = dir.path("p.aac");
    ASSERT_TRUE(save(plain, "AAC", tone(8192, 1, 22050), 1, 22050));
    const std::vector<uint8_t> body = dir.read("p.aac");
    struct Case {
        uint32_t tagSize; // synchsafe body size
        bool opens;
    } cases[] = {{100, true}, {70000, true}, {0x0FFFFFFF, false}};
    for (const Case& c : cases) {
        std::vector<uint8_t> v = {'I', 'D', '3', 3, 0, 0, uint8_t(c.tagSize >> 21 & 0x7F), uint8_t(c.tagSize >> 14 & 0x7F),
                                  uint8_t(c.tagSize >> 7 & 0x7F), uint8_t(c.tagSize & 0x7F)};
        if (c.opens) v.resize(10 + c.tagSize, 0);
        v.insert(v.end(), body.begin(), body.end());
        dir.write("t.aac", v);
        const auto got = load(dir.path("t.aac"), "AAC");
        EXPECT_EQ(got.opened, c.opens) << c.tagSize;
        if (c.opens) {
            EXPECT_GE(got.samples.size(), 8192u);
        }
    }
}

// ---- Tags ----

_AUDIOMETADATA* readTags(const std::string& file) {
    return MP4MetaFilter.readFromPath(file.c_str(), nullptr);
}

TEST_F(Mp4Test, MutagenItemsReadAsMapped) {
    const std::string file = dir.path("t.m4a");
    dir.run("ffmpeg -v error -y -f lavfi -i sine=d=0.2 -c:a alac " + file);
    dir.run("/usr/bin/python3 -c \"from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm; f=MP4('" + file +
            "'); f['\\xa9nam']='T'; f['\\xa9ART']='A'; f['desc']='short'; f['ldes']='long'; f['trkn']=[(3,9)];"
            " f['tmpo']=[8]; f['\\xa9day']='1999-05-07'; f['covr']=[MP4Cover(b'\\x89PNG\\r\\n\\x1a\\n1234',"
            " MP4Cover.FORMAT_PNG)]; f['----:com.apple.iTunes:X']=[MP4FreeForm(b'v')]; f.save()\"");
    // A genre number: mutagen writes none, so its tempo item (the same layout) is renamed.
    std::vector<uint8_t> bytes = dir.read("t.m4a");
    for (size_t i = 0; i + 4 < bytes.size(); ++i)
        if (!std::memcmp(&bytes[i], "tmpo", 4)) std::memcpy(&bytes[i], "gnre", 4);
    dir.write("t.m4a", bytes);
    _AUDIOMETADATA* m = readTags(file);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(m), "T");
    EXPECT_STREQ(AUDIOMETADATA_GetArtist(m), "A");
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(m, AUDIOMETADATA_FIELD_PREFIX "description"), "long");
    EXPECT_EQ(AUDIOMETADATA_GetTrackNum(m), 3u);
    EXPECT_EQ(AUDIOMETADATA_GetTotalAlbumTracks(m), 9u);
    EXPECT_EQ(AUDIOMETADATA_GetYear(m), 1999u);
    EXPECT_STREQ(AUDIOMETADATA_GetGenre(m), AUDIO_META_GENRES_TABLE[7]);
    int64_t length = 0;
    int kind = -1;
    ASSERT_NE(AUDIOMETADATA_GetArtwork(m, &length, &kind), nullptr);
    EXPECT_EQ(length, 12);
    EXPECT_EQ(kind, AUDIOMETADATA_ARTWORK_PNG);
    AUDIOMETADATA_Destroy(m);
}

TEST_F(Mp4Test, WrittenItemsShowInMutagen) {
    const std::string file = dir.path("w.m4a");
    dir.run("ffmpeg -v error -y -f lavfi -i sine=d=0.2 -c:a alac " + file);
    dir.run("/usr/bin/python3 -c \"from mutagen.mp4 import MP4, MP4Cover; f=MP4('" + file +
            "'); f['covr']=[MP4Cover(b'\\xff\\xd8\\xff0000', MP4Cover.FORMAT_JPEG)]; f.save()\"");
    struct Case {
        unsigned year;
        const char* date;
        const char* stored;
    } cases[] = {{2021, "1999-05-07", "2021-05-07"}, {2021, nullptr, "2021-01-02T00:00:00Z"}};
    for (const Case& c : cases) {
        _AUDIOMETADATA* m = AUDIOMETADATA_Create();
        AUDIOMETADATA_SetTitle(m, "Title");
        AUDIOMETADATA_SetGenre(m, "Rock");
        AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_FIELD_PREFIX "description", "about");
        AUDIOMETADATA_SetExtra(m, "MOOD", "calm");
        if (c.date) AUDIOMETADATA_SetReleaseDate(m, c.date);
        AUDIOMETADATA_SetYear(m, c.year);
        ASSERT_EQ(MP4MetaFilter.writeToPath(m, file.c_str()), 1);
        AUDIOMETADATA_Destroy(m);
        const std::string info = capture("mutagen-inspect " + file);
        EXPECT_NE(info.find(std::string("\xc2\xa9" "day=") + c.stored), std::string::npos) << info;
        EXPECT_NE(info.find("\xc2\xa9" "nam=Title"), std::string::npos) << info;
        EXPECT_NE(info.find("desc=about"), std::string::npos) << info;
        EXPECT_NE(info.find("ldes=about"), std::string::npos) << info;
        EXPECT_NE(info.find("MOOD=MP4FreeForm(b'calm'"), std::string::npos) << info;
        // Keep mode still drops a cover the metadata does not have.
        EXPECT_EQ(info.find("covr="), std::string::npos) << info;
    }
    const auto audio = load(file);
    EXPECT_TRUE(audio.opened);
}

TEST_F(Mp4Test, UpdateKeepsGaplessDataAndTheSource) {
    legacy(true);
    const std::string src = dir.path("s.m4a"), dst = dir.path("d.m4a");
    ASSERT_TRUE(save(src, "MP4_AAC", tone(3000, 1, 48000), 1, 48000));
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "New");
    ASSERT_EQ(MP4MetaFilter.updateFile(m, src.c_str(), dst.c_str()), 1);
    AUDIOMETADATA_Destroy(m);
    EXPECT_EQ(capture("mutagen-inspect " + src).find("New"), std::string::npos);
    const std::string info = capture("mutagen-inspect " + dst);
    EXPECT_NE(info.find("iTunSMPB"), std::string::npos) << info;
    EXPECT_NE(info.find("New"), std::string::npos) << info;
    EXPECT_EQ(load(dst, "MP4").samples.size(), 3000u);
}

// ---- Chapters ----

std::vector<std::pair<double, std::string>> readChapters(const std::string& name) {
    std::vector<std::pair<double, std::string>> out;
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_READ_FILE, "MP4");
    void* r = f ? f->openFile(name.c_str(), nullptr) : nullptr;
    if (!r) return out;
    _AUDIOREGION* region = nullptr;
    while (f->readRegion(r, &region) == 1 && region) {
        out.emplace_back(AUDIOREGION_Begin(region), AUDIOREGION_GetLabel(region));
        AUDIOREGION_Dispose(&region);
    }
    f->closeReader(r);
    return out;
}

TEST_F(Mp4Test, ChaptersReadAsMarkersInTheirWindow) {
    const std::string file = dir.path("c.m4a");
    dir.write("meta.txt", std::vector<uint8_t>());
    {
        std::string text = ";FFMETADATA1\n";
        for (int i = 0; i < 3; ++i)
            text += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(i * 60000) + "\nEND=" +
                    std::to_string((i + 1) * 60000) + "\ntitle=C" + std::to_string(i) + "\n";
        dir.write("meta.txt", std::vector<uint8_t>(text.begin(), text.end()));
    }
    dir.run("ffmpeg -v error -y -f lavfi -t 180 -i anullsrc=r=8000:cl=mono -i " + dir.path("meta.txt") +
            " -map_metadata 1 -map_chapters 1 -c:a alac " + file);
    auto all = readChapters(file);
    ASSERT_EQ(all.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(all[size_t(i)].first, i * 60.0, 0.01);
        EXPECT_EQ(all[size_t(i)].second, "C" + std::to_string(i));
    }
    auto window = readChapters("stream://" + file + "|audio-offset=60,audio-duration=30");
    ASSERT_EQ(window.size(), 1u);
    EXPECT_NEAR(window[0].first, 0.0, 0.01);
}

TEST_F(Mp4Test, MarkersBecomeChapters) {
    legacy(true);
    const std::string file = dir.path("m.m4a");
    ASSERT_TRUE(save(file, "MP4_AAC", std::vector<float>(size_t(8000) * 100, 0.0f), 1, 8000));
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "Kept");
    ASSERT_EQ(MP4MetaFilter.writeToPath(m, file.c_str()), 1);
    AUDIOMETADATA_Destroy(m);
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_FILE, "MP4");
    ASSERT_NE(f, nullptr);
    void* w = f->createFile(file.c_str(), "sampleratehint=8000,numsampleshint=800000");
    ASSERT_NE(w, nullptr);
    for (auto [at, label] : {std::pair<double, const char*>{10, "first"}, {70, "second"}}) {
        _AUDIOREGION* r = AUDIOREGION_CreateEx2(label, nullptr, nullptr, AUDIOREGION_KIND_MARKER, 0);
        AUDIOREGION_SetBegin(r, at);
        EXPECT_EQ(f->writeRegion(w, 0, r), 1);
        AUDIOREGION_Dispose(&r);
    }
    ASSERT_EQ(f->closeWriter(w), 1);
    const std::string chapters =
        capture("ffprobe -v error -show_chapters -of csv=p=0 " + file);
    EXPECT_NE(chapters.find("0.000000,10000,10.000000,Chapter 0"), std::string::npos) << chapters;
    EXPECT_NE(chapters.find("10.000000,70000,70.000000,first"), std::string::npos) << chapters;
    EXPECT_NE(chapters.find("70.000000,100000,100.000000,second"), std::string::npos) << chapters;
    _AUDIOMETADATA* back = readTags(file);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(back), "Kept");
    AUDIOMETADATA_Destroy(back);
    EXPECT_EQ(load(file, "MP4").samples.size(), size_t(800000));
}

// ---- AMR (with its coder) ----

TEST_F(Mp4Test, AmrWriterTakesOnly8kMono) {
    if (!GSM_AMR_InitCoder) {
        // Until the coder is built in, AMR tracks are refused cleanly.
        _audio_format f{};
        AUDIO_FormatEx(&f, 8000, 1, 16);
        int error = 0;
        EXPECT_EQ(AUDIO_CreateFileEx(dir.path("a.3gp").c_str(), "MP4_AMR", &f, -1, &error), nullptr);
        EXPECT_EQ(error, 256);
        return;
    }
    // The format check refuses them before the writer opens (no error code from that path).
    for (auto [rate, channels] : {std::pair{16000, 1}, {8000, 2}}) {
        _audio_format f{};
        AUDIO_FormatEx(&f, rate, channels, 16);
        int error = 0;
        EXPECT_EQ(AUDIO_CreateFileEx(dir.path("a.3gp").c_str(), "MP4_AMR", &f, -1, &error), nullptr);
    }
    const std::string file = dir.path("a.3gp");
    ASSERT_TRUE(save(file, "MP4_AMR", tone(8000, 1, 8000), 1, 8000));
    EXPECT_NE(capture("ffprobe -v error -show_entries stream=codec_tag_string -of csv=p=0 " + file).find("samr"),
              std::string::npos);
    EXPECT_EQ(load(file).samples.size(), 8000u);
}

// ---- Hostile files ----

// Bytes after the n-th occurrence of a four-character code.
size_t after(const std::vector<uint8_t>& v, const char* code, int n) {
    for (size_t i = 0; i + 4 <= v.size(); ++i)
        if (!std::memcmp(&v[i], code, 4) && n-- == 0) return i + 4;
    return std::string::npos;
}

TEST_F(Mp4Test, BadDecoderConfigurationsAreRefused) {
    legacy(true);
    dir.run("ffmpeg -v error -y -f lavfi -i sine=d=0.3 -c:a alac " + dir.path("a.m4a"));
    dir.run("ffmpeg -v error -y -f lavfi -i sine=d=0.3 -c:a aac " + dir.path("c.m4a"));
    struct Case {
        const char* file;
        const char* code;
        int occurrence;
        int offset; // from the end of the code
        std::vector<uint8_t> bytes;
    } cases[] = {
        // The ALAC cookie (behind the inner "alac" box and its version): 0 channels, a huge frame length.
        {"a.m4a", "alac", 1, 4 + 9, {0}},
        {"a.m4a", "alac", 1, 4, {0x7F, 0xFF, 0xFF, 0xFF}},
        // The AAC configuration: an object type and rate index that do not exist.
        {"c.m4a", "esds", 0, 4 + 5 + 3 + 5 + 13 + 5, {0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> v = dir.read(c.file);
        const size_t at = after(v, c.code, c.occurrence);
        ASSERT_NE(at, std::string::npos) << c.code;
        ASSERT_LT(at + size_t(c.offset) + c.bytes.size(), v.size());
        std::copy(c.bytes.begin(), c.bytes.end(), v.begin() + long(at) + c.offset);
        dir.write("bad.m4a", v);
        const auto got = load(dir.path("bad.m4a"), "MP4");
        EXPECT_FALSE(got.opened) << c.file << " " << c.offset;
    }
}

TEST_F(Mp4Test, HostileFilesFailCleanly) {
    const std::string good = dir.path("g.m4a");
    dir.run("ffmpeg -v error -y -f lavfi -i sine=d=0.3 -c:a alac " + good);
    const std::vector<uint8_t> bytes = dir.read("g.m4a");
    std::vector<std::vector<uint8_t>> cases;
    for (size_t cut : {size_t(12), bytes.size() / 2, bytes.size() - 40})
        cases.emplace_back(bytes.begin(), bytes.begin() + long(cut));
    // Every 4-byte word set to a large value in turn, in the header region.
    for (size_t at = 0; at + 4 < bytes.size() && cases.size() < 400; at += 7) {
        std::vector<uint8_t> v = bytes;
        v[at] = 0x7F, v[at + 1] = 0xFF, v[at + 2] = 0xFF, v[at + 3] = 0xF0;
        cases.push_back(std::move(v));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        dir.write("h.m4a", cases[i]);
        const auto got = load(dir.path("h.m4a"), "MP4");
        if (got.opened) {
            EXPECT_LE(got.samples.size(), size_t(1) << 26) << i;
        }
        if (_AUDIOMETADATA* m = readTags(dir.path("h.m4a"))) AUDIOMETADATA_Destroy(m);
        (void)readChapters(dir.path("h.m4a"));
    }
}

} // namespace
