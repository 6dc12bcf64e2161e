// MPEG audio files: decoding checked sample for sample against mpg123 and ffmpeg, gapless
// trimming, offsets and lengths, the Xing/Info classification, the MP3, layer II and WAVE writers,
// and hostile files.
#include "support/file_fixtures.h"
#include "support/le_bytes.h"
#include "support/tool_commands.h"
#include "zavokit/zk_settings.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_mpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using sigtest::put32;
using sigtest::putId;

std::vector<int16_t> raw16(const std::string& name) {
    const std::vector<uint8_t> bytes = readFileBytes(name);
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

struct Loaded {
    std::vector<float> samples;
    _audio_format format{};
    std::string params;
    std::string extra;
    int64_t length = 0;
    int error = 0;
    bool opened = false;
};

Loaded load(const std::string& name, const char* formatText = "AUTO") {
    Loaded out;
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), formatText, &out.error);
    if (!file) return out;
    out.opened = true;
    AUDIO_GetAudioDiskFileFormat(file, &out.format);
    if (out.format.formatParams) out.params = out.format.formatParams;
    out.length = AUDIO_Length(file);
    const int ch = std::max<int>(1, out.format.numChannels);
    std::vector<float> piece(4096 * size_t(ch));
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, piece.data(), 4096)) > 0;)
        out.samples.insert(out.samples.end(), piece.begin(), piece.begin() + n * ch);
    AUDIO_ReadFinished(file);
    if (const char* e = AUDIO_GetExtraFormatInfo(file)) out.extra = e;
    AUDIO_CloseFile(file);
    return out;
}

std::vector<int16_t> as16(const std::vector<float>& v) {
    std::vector<int16_t> out(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        out[i] = int16_t(std::lrint(v[i] * 32768.0f));
    return out;
}

bool write(const std::string& name, const char* formatText, int rate, int channels, const std::vector<float>& frames,
           std::string* paramsOut = nullptr, const char* formatParams = nullptr) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, 16);
    f.coderTag = 1;
    f.formatParams = formatParams;
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), formatText, &f, 0, nullptr);
    if (!file) return false;
    const int64_t n = int64_t(frames.size()) / channels;
    const bool wrote = AUDIO_WriteIEEEFloat(file, frames.data(), n) == n;
    if (paramsOut && f.formatParams) *paramsOut = f.formatParams;
    return AUDIO_CloseFile(file) != 0 && wrote;
}

// A click every 4410 frames on every channel, silence between.
std::vector<float> clickTrain(int frames, int channels) {
    std::vector<float> v(size_t(frames) * size_t(channels), 0.0f);
    for (int i = 1000; i < frames; i += 4410)
        for (int c = 0; c < channels; ++c)
            v[size_t(i) * size_t(channels) + size_t(c)] = 0.9f;
    return v;
}

// The first frame whose absolute value passes the threshold, or -1.
int64_t firstPeak(const std::vector<int16_t>& v, int channels, int threshold) {
    for (size_t i = 0; i < v.size(); ++i)
        if (std::abs(int(v[i])) > threshold) return int64_t(i) / channels;
    return -1;
}

std::vector<uint8_t> id3Prefixed(const std::vector<uint8_t>& mp3, uint32_t payload) {
    std::vector<uint8_t> v = {'I', 'D', '3', 3, 0, 0};
    v.push_back(uint8_t((payload >> 21) & 0x7f));
    v.push_back(uint8_t((payload >> 14) & 0x7f));
    v.push_back(uint8_t((payload >> 7) & 0x7f));
    v.push_back(uint8_t(payload & 0x7f));
    v.insert(v.end(), payload, 0);
    v.insert(v.end(), mp3.begin(), mp3.end());
    return v;
}

class MpegFiles : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new ScratchDir;
        auto p = [](const char* n) { return dir->path(n); };
        run("sox -n -r 44100 -c 2 " + p("s44.wav") + " synth 2.5 sine 440 sine 660 gain -3");
        run("sox -n -r 44100 -c 1 " + p("m44.wav") + " synth 2.1 sine 523 gain -3");
        run("sox -n -r 22050 -c 2 " + p("s22.wav") + " synth 1.7 sine 300 sine 500 gain -3");
        run("sox -n -r 8000 -c 1 " + p("m8.wav") + " synth 1.3 sine 700 gain -3");
        run("lame --quiet -V2 " + p("s44.wav") + " " + p("vbr.mp3"));
        run("lame --quiet -b 128 --cbr -m m " + p("m44.wav") + " " + p("cbr.mp3"));
        run("lame --quiet " + p("s22.wav") + " " + p("r22.mp3"));
        run("lame --quiet " + p("m8.wav") + " " + p("r8.mp3"));
        run("lame --quiet -V2 -b 128 -B 128 -F " + p("s44.wav") + " " + p("onerate.mp3"));
        run("twolame --quiet " + p("s44.wav") + " " + p("tl.mp2"));
        writeFileBytes(p("id3.mp3"), id3Prefixed(readFileBytes(p("cbr.mp3")), 300));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static std::string path(const std::string& name) { return dir->path(name); }
    static ScratchDir* dir;
};

ScratchDir* MpegFiles::dir = nullptr;

TEST_F(MpegFiles, DecodesLikeMpg123AndFfmpeg) {
    struct Case {
        const char* name;
        int rate;
        int channels;
        int coder;
    } cases[] = {
        {"vbr.mp3", 44100, 2, 67}, {"cbr.mp3", 44100, 1, 67}, {"r22.mp3", 22050, 2, 67},
        {"r8.mp3", 8000, 1, 67},   {"tl.mp2", 44100, 2, 66},  {"id3.mp3", 44100, 1, 67},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        run("sh -c 'mpg123 -q -s " + file + " > " + file + ".mpg123'");
        run("ffmpeg -v error -y -i " + file + " -f s16le -acodec pcm_s16le " + file + ".ff");
        const std::vector<int16_t> reference = raw16(file + ".mpg123");
        const std::vector<int16_t> ffmpeg = raw16(file + ".ff");
        const Loaded got = load(file);
        ASSERT_TRUE(got.opened) << got.error;
        EXPECT_EQ(got.format.sampleRate, c.rate);
        EXPECT_EQ(got.format.numChannels, c.channels);
        EXPECT_EQ(got.format.coderTag, c.coder);
        EXPECT_EQ(got.format.containerTag, 13);
        EXPECT_EQ(got.length, -1) << "no length without eval_duration";
        const std::vector<int16_t> ours = as16(got.samples);
        ASSERT_EQ(ours.size(), reference.size());
        EXPECT_TRUE(ours == reference);
        ASSERT_EQ(ours.size(), ffmpeg.size());
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::abs(int(ours[i]) - int(ffmpeg[i])));
        EXPECT_LE(worst, 2);

        const Loaded counted = load(file, "AUTO[eval_duration=1]");
        EXPECT_EQ(counted.length, int64_t(reference.size()) / c.channels);
    }
}

TEST_F(MpegFiles, GaplessCountIsTheEncodedCount) {
    // The sources hold 2.5 s and 2.1 s: the LAME tag trims delay and padding exactly.
    EXPECT_EQ(load(path("vbr.mp3")).samples.size(), size_t(110250) * 2);
    EXPECT_EQ(load(path("cbr.mp3")).samples.size(), size_t(92610));
}

TEST_F(MpegFiles, OpeningAtAnOffsetGivesTheStraightDecode) {
    for (const char* name : {"vbr.mp3", "tl.mp2", "id3.mp3", "r8.mp3", "r22.mp3"}) {
        SCOPED_TRACE(name);
        const Loaded whole = load(path(name));
        const int ch = whole.format.numChannels;
        for (int64_t offset : {1, 1151, 1152, 7777, 9216}) {
            const std::string spec = "AUTO[audio-samples-offset=" + std::to_string(offset) + "]";
            const Loaded part = load(path(name), spec.c_str());
            ASSERT_TRUE(part.opened);
            ASSERT_EQ(part.samples.size(), whole.samples.size() - size_t(offset * ch));
            const auto diff = std::mismatch(part.samples.begin(), part.samples.end(), whole.samples.begin() + offset * ch);
            EXPECT_TRUE(diff.first == part.samples.end())
                << "offset " << offset << " first difference at " << (diff.first - part.samples.begin());
        }
    }
}

TEST_F(MpegFiles, SeekPastAKnownLengthIsRefused) {
    const Loaded whole = load(path("cbr.mp3"));
    const std::string spec = "AUTO[eval_duration=1,audio-samples-offset=" + std::to_string(whole.samples.size()) + "]";
    int error = 0;
    _AUDIOFILE* f = AUDIO_LoadFileEx(path("cbr.mp3").c_str(), spec.c_str(), &error);
    EXPECT_EQ(f, nullptr);
    if (f) AUDIO_CloseFile(f);
}

TEST_F(MpegFiles, XingAndInfoFramesClassifyTheFile) {
    const Loaded vbr = load(path("vbr.mp3"));
    EXPECT_NE(vbr.params.find("use_vbr=1"), std::string::npos) << vbr.params;
    EXPECT_NE(vbr.params.find("vbr_mode=vbr"), std::string::npos) << vbr.params;
    EXPECT_NE(vbr.extra.find("use_vbr=1"), std::string::npos) << vbr.extra;

    const Loaded info = load(path("id3.mp3"));
    EXPECT_NE(info.params.find("use_vbr=0"), std::string::npos) << info.params;
    EXPECT_NE(info.params.find("bitrate=128"), std::string::npos) << info.params;
    EXPECT_NE(info.params.find("mpg_mode=mono"), std::string::npos) << info.params;

    // A "Xing" file whose frames all have one rate reads as constant once frames were read.
    const Loaded one = load(path("onerate.mp3"));
    EXPECT_NE(one.params.find("use_vbr=1"), std::string::npos) << one.params;
    EXPECT_NE(one.extra.find("vbr_mode=cbr"), std::string::npos) << one.extra;
    EXPECT_NE(one.extra.find("use_vbr=0"), std::string::npos) << one.extra;

    const Loaded mp2 = load(path("tl.mp2"));
    EXPECT_NE(mp2.params.find("use_vbr=0"), std::string::npos) << mp2.params;
}

TEST_F(MpegFiles, WrittenMp3IsCleanGaplessAndKeepsItsSettings) {
    const int frames = 44100 * 2 + 123;
    const std::vector<float> clicks = clickTrain(frames, 2);
    const std::string out = path("w.mp3");
    std::string params;
    ASSERT_TRUE(write(out, "MP3", 44100, 2, clicks, &params));
    EXPECT_EQ(params, "vbr_mode=cbr,mpg_mode=not_set,bitrate=160,avg_bitrate=0,use_vbr=0");

    const std::string test = captureStdout("mpg123 -t " + out + " 2>&1");
    EXPECT_EQ(test.find("rror"), std::string::npos) << test;
    EXPECT_EQ(std::system(("mpg123 -q -t " + out + " >/dev/null 2>&1").c_str()), 0);
    run("ffmpeg -v error -y -i " + out + " -f s16le -acodec pcm_s16le " + out + ".ff");
    const std::vector<int16_t> ff = raw16(out + ".ff");
    EXPECT_EQ(ff.size(), clicks.size());
    EXPECT_EQ(firstPeak(ff, 2, 8000), 1000);
    const std::string probe =
        captureStdout("ffprobe -v error -show_entries stream=bit_rate,codec_name -of default=nw=1 " + out);
    EXPECT_NE(probe.find("bit_rate=160000"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=mp3"), std::string::npos) << probe;

    const Loaded back = load(out);
    ASSERT_TRUE(back.opened);
    EXPECT_EQ(back.samples.size(), clicks.size());
    EXPECT_EQ(firstPeak(as16(back.samples), 2, 8000), 1000);

    // A re-save with the file's own text keeps its encoding.
    const std::string again = path("again.mp3");
    std::string params2;
    ASSERT_TRUE(write(again, "MP3", 44100, 2, back.samples, &params2, back.params.c_str()));
    EXPECT_EQ(params2, "vbr_mode=cbr,mpg_mode=joint_stereo,bitrate=160,avg_bitrate=0,use_vbr=0");
    EXPECT_EQ(load(again).params, back.params);
    const std::string probe2 = captureStdout("ffprobe -v error -show_entries stream=bit_rate -of default=nw=1 " + again);
    EXPECT_NE(probe2.find("bit_rate=160000"), std::string::npos) << probe2;
}

TEST_F(MpegFiles, WriterSettingsFromParameters) {
    const std::vector<float> clicks = clickTrain(44100, 1);
    struct Case {
        const char* format;
        const char* params;
    } cases[] = {
        {"MP3[bitrate=96]", "vbr_mode=cbr,mpg_mode=not_set,bitrate=96,avg_bitrate=0,use_vbr=0"},
        {"MP3[vbr_mode=vbr,min_bitrate=64]", "vbr_mode=vbr,mpg_mode=not_set,bitrate=64,avg_bitrate=0,use_vbr=1"},
        {"MP3[vbr_mode=ABR,avg_brate=112,mode=mono]",
         "vbr_mode=abr,mpg_mode=mono,bitrate=160,avg_bitrate=112,use_vbr=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::string params;
        ASSERT_TRUE(write(path("p.mp3"), c.format, 44100, 1, clicks, &params));
        EXPECT_EQ(params, c.params);
        EXPECT_EQ(load(path("p.mp3")).samples.size(), clicks.size());
    }
}

TEST_F(MpegFiles, DefaultBitRateFollowsTheSettings) {
    EXPECT_EQ(AUDIOMP3_SampleRateToBitRate(8000), 16);
    EXPECT_EQ(AUDIOMP3_SampleRateToBitRate(11025), 24);
    EXPECT_EQ(AUDIOMP3_SampleRateToBitRate(16000), 32);
    EXPECT_EQ(AUDIOMP3_SampleRateToBitRate(22050), 80);
    EXPECT_EQ(AUDIOMP3_SampleRateToBitRate(32000), 112);
    EXPECT_EQ(AUDIOMP3_SampleRateToBitRate(44100), 160);
    EXPECT_EQ(AUDIOMP3_SampleRateToBitRate(48000), 256);
    EXPECT_EQ(AUDIOMP3_SampleRateToBitRate(96000), 128);
    ZKSETTINGS_ChangeEx(nullptr, "libmirva.audioformat.mp3.bit_rate_44100Hz=192");
    EXPECT_EQ(AUDIOMP3_SampleRateToBitRate(44100), 192);
    ZKSETTINGS_DeleteEx(nullptr, "libmirva.audioformat.mp3.bit_rate_44100Hz");
}

TEST(MpegModes, TranslateAndCompose) {
    struct Case {
        const char* text;
        int mode;
    } modes[] = {{"Stereo", 0}, {"JSTEREO", 1}, {"joint_stereo", 1}, {"mono", 3}, {"dual", 4}, {"", 4}};
    for (const Case& c : modes) {
        std::string t = c.text;
        EXPECT_EQ(AUDIOMP3_Translate_MPEG_mode(t.data()), c.mode) << c.text;
    }
    std::string upper = "MoNo";
    AUDIOMP3_Translate_MPEG_mode(upper.data());
    EXPECT_EQ(upper, "mono");
    EXPECT_STREQ(AUDIOMP3_Compose_MPEG_mode(1), "joint_stereo");
    EXPECT_STREQ(AUDIOMP3_Compose_MPEG_mode(3), "mono");
    EXPECT_STREQ(AUDIOMP3_Compose_MPEG_mode(2), "stereo");
    Case vbr[] = {{"CBR", 0}, {"abr", 3}, {"Vbr", 4}, {"other", 0}};
    for (const Case& c : vbr) {
        std::string t = c.text;
        EXPECT_EQ(AUDIOMP3_Translate_VBR_mode(t.data()), c.mode) << c.text;
    }
    EXPECT_STREQ(AUDIOMP3_Compose_VBR_mode(1), "vbr");
    EXPECT_STREQ(AUDIOMP3_Compose_VBR_mode(2), "abr");
    EXPECT_STREQ(AUDIOMP3_Compose_VBR_mode(0), "cbr");
    EXPECT_STREQ(AUDIOMP3_Compose_VBR_mode(7), "cbr");
}

TEST_F(MpegFiles, LayerTwoWriter) {
    const std::vector<float> clicks = clickTrain(44100, 2);
    std::string params;
    ASSERT_TRUE(write(path("w.mp2"), "MP2[mode=mono]", 44100, 2, clicks, &params));
    EXPECT_EQ(params, "mpg_mode=mono,bitrate=128,max_bitrate=0");
    const std::string probe =
        captureStdout("ffprobe -v error -show_entries stream=channels,codec_name,bit_rate -of default=nw=1 " + path("w.mp2"));
    EXPECT_NE(probe.find("codec_name=mp2"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
    const Loaded back = load(path("w.mp2"));
    ASSERT_TRUE(back.opened);
    EXPECT_EQ(back.format.coderTag, 66);
    EXPECT_GE(back.samples.size(), clicks.size());
    // "stereo" for one channel also falls back to the automatic mode.
    ASSERT_TRUE(write(path("m.mp2"), "MP2[mode=stereo,bitrate=64]", 32000, 1, clickTrain(32000, 1), &params));
    EXPECT_EQ(params, "mpg_mode=stereo,bitrate=64,max_bitrate=0");
    EXPECT_EQ(load(path("m.mp2")).format.numChannels, 1);
}

struct WavLayout {
    std::vector<std::pair<std::string, uint32_t>> chunks; // id, size
    std::vector<size_t> at;                                // payload offsets
};

WavLayout chunksOf(const std::vector<uint8_t>& v) {
    WavLayout out;
    size_t at = 12;
    while (at + 8 <= v.size()) {
        uint32_t size = 0;
        std::memcpy(&size, v.data() + at + 4, 4);
        out.chunks.emplace_back(std::string(v.begin() + long(at), v.begin() + long(at) + 4), size);
        out.at.push_back(at + 8);
        at += 8 + size + (size & 1);
    }
    return out;
}

TEST_F(MpegFiles, WavMp3WriterAndReader) {
    const int frames = 44100 + 77;
    const std::vector<float> clicks = clickTrain(frames, 2);
    const std::string out = path("w.wav");
    ASSERT_TRUE(write(out, "WAVMP3[junk_tag_size=5]", 44100, 2, clicks));
    const std::vector<uint8_t> bytes = readFileBytes(out);
    const WavLayout l = chunksOf(bytes);
    ASSERT_EQ(l.chunks.size(), 4u);
    EXPECT_EQ(l.chunks[0].first, "junk");
    EXPECT_EQ(l.chunks[0].second, 6u);
    EXPECT_TRUE(std::all_of(bytes.begin() + long(l.at[0]), bytes.begin() + long(l.at[0]) + 6,
                            [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(l.chunks[1].first, "fmt ");
    EXPECT_EQ(l.chunks[1].second, 32u);
    const uint8_t* fmt = bytes.data() + l.at[1];
    EXPECT_EQ(fmt[0] | fmt[1] << 8, 0x55);
    EXPECT_EQ(fmt[24] | fmt[25] << 8, 522) << "the MPEG-1 frame length at 160 kbit/s";
    EXPECT_EQ(l.chunks[2].first, "fact");
    uint32_t fact = 0;
    std::memcpy(&fact, bytes.data() + l.at[2], 4);
    EXPECT_EQ(fact, uint32_t(frames));
    EXPECT_EQ(l.chunks[3].first, "data");
    const uint32_t dataSize = l.chunks[3].second;
    EXPECT_EQ(bytes.size(), l.at[3] + dataSize + (dataSize & 1)) << "an odd data chunk gets an uncounted pad";
    uint32_t riff = 0;
    std::memcpy(&riff, bytes.data() + 4, 4);
    EXPECT_EQ(riff, bytes.size() - 8);

    const std::string probe = captureStdout("ffprobe -v error -show_entries stream=codec_name,codec_tag -of default=nw=1 " + out);
    EXPECT_NE(probe.find("codec_name=mp3"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_tag=0x0055"), std::string::npos) << probe;

    const Loaded back = load(out);
    ASSERT_TRUE(back.opened) << back.error;
    EXPECT_EQ(back.format.containerTag, 3);
    EXPECT_EQ(back.format.coderTag, 67);
    EXPECT_EQ(back.samples.size(), clicks.size());
    EXPECT_EQ(firstPeak(as16(back.samples), 2, 8000), 1000);

    // A LIST chunk after "data" adds no frames.
    std::vector<uint8_t> listed = bytes;
    putId(listed, "LIST");
    put32(listed, 12);
    putId(listed, "INFO");
    putId(listed, "ISFT");
    put32(listed, 0);
    const uint32_t newRiff = uint32_t(listed.size() - 8);
    std::memcpy(listed.data() + 4, &newRiff, 4);
    writeFileBytes(path("listed.wav"), listed);
    const Loaded withList = load(path("listed.wav"));
    ASSERT_TRUE(withList.opened);
    EXPECT_TRUE(withList.samples == back.samples);
}

TEST_F(MpegFiles, WavMp3OddDataGetsAnUncountedPad) {
    int odd = 0;
    for (int frames = 1152; frames < 1152 * 40 && odd < 2; frames += 1152 * 3 + 17) {
        const std::string out = path("odd.wav");
        ASSERT_TRUE(write(out, "WAVMP3[bitrate=128]", 44100, 1, clickTrain(frames, 1)));
        const std::vector<uint8_t> bytes = readFileBytes(out);
        const WavLayout l = chunksOf(bytes);
        ASSERT_EQ(l.chunks.back().first, "data");
        const uint32_t size = l.chunks.back().second;
        if (!(size & 1)) continue;
        ++odd;
        EXPECT_EQ(bytes.size(), l.at.back() + size + 1);
        EXPECT_EQ(bytes.back(), 0);
        EXPECT_EQ(load(out).samples.size(), size_t(frames));
    }
    EXPECT_GE(odd, 1) << "no length gave an odd data chunk";
}

TEST_F(MpegFiles, WavChunkWalkHonoursThePadByte) {
    const std::vector<uint8_t> mp3 = readFileBytes(path("cbr.mp3"));
    auto build = [&](bool pad) {
        std::vector<uint8_t> v;
        putId(v, "RIFF");
        put32(v, 0);
        putId(v, "WAVE");
        putId(v, "fmt ");
        put32(v, 30);
        for (uint16_t x : {0x55, 1}) sigtest::put16(v, x);
        put32(v, 44100);
        put32(v, 16000);
        for (uint16_t x : {1, 0, 12, 1}) sigtest::put16(v, x);
        put32(v, 2);
        for (uint16_t x : {417, 1, 0}) sigtest::put16(v, x);
        putId(v, "odd ");
        put32(v, 3);
        v.insert(v.end(), {'a', 'b', 'c'});
        if (pad) v.push_back(0);
        putId(v, "data");
        put32(v, uint32_t(mp3.size()));
        v.insert(v.end(), mp3.begin(), mp3.end());
        const uint32_t riff = uint32_t(v.size() - 8);
        std::memcpy(v.data() + 4, &riff, 4);
        return v;
    };
    const Loaded plain = load(path("cbr.mp3"));
    for (bool pad : {true, false}) {
        SCOPED_TRACE(pad);
        writeFileBytes(path("pad.wav"), build(pad));
        const Loaded got = load(path("pad.wav"));
        ASSERT_TRUE(got.opened) << got.error;
        EXPECT_TRUE(got.samples == plain.samples);
    }
}

TEST_F(MpegFiles, HostileFilesFailOrReadShort) {
    const std::vector<uint8_t> mp3 = readFileBytes(path("cbr.mp3"));
    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    cases.push_back({"empty.mp3", {}});
    {
        std::vector<uint8_t> v = {'I', 'D', '3', 3, 0, 0, 0x7f, 0x7f, 0x7f, 0x7f};
        v.insert(v.end(), mp3.begin(), mp3.begin() + 2000);
        cases.push_back({"id3past.mp3", v});
    }
    cases.push_back({"truncxing.mp3", std::vector<uint8_t>(mp3.begin(), mp3.begin() + 30)});
    cases.push_back({"trunc.mp3", std::vector<uint8_t>(mp3.begin(), mp3.begin() + 3000)});
    {
        std::vector<uint8_t> v;
        for (int i = 0; i < 20000; ++i) {
            v.push_back(0xFF);
            v.push_back(uint8_t(0xE0 | (i * 7 % 32)));
            v.push_back(uint8_t(i * 13));
            v.push_back(uint8_t(i * 29));
        }
        cases.push_back({"syncs.mp3", v});
    }
    {
        std::vector<uint8_t> v = mp3;
        for (size_t i = 500; i + 4 < v.size(); i += 417) {
            v[i] = 0xFF;
            v[i + 1] = 0xF9;  // reserved layer bits
            v[i + 2] = 0xFC;  // bad rate bits
        }
        cases.push_back({"bogus.mp3", v});
    }
    auto wav = [&](uint32_t fmtSize, uint32_t dataSize, bool wrap) {
        std::vector<uint8_t> v;
        putId(v, "RIFF");
        put32(v, 0xFFFFFFF0u);
        putId(v, "WAVE");
        if (wrap) {
            putId(v, "junk");
            put32(v, 0xFFFFFFF8u);
        }
        putId(v, "fmt ");
        put32(v, fmtSize);
        sigtest::put16(v, 0x55);
        if (fmtSize > 2) v.insert(v.end(), fmtSize - 2, 0);
        putId(v, "data");
        put32(v, dataSize);
        v.insert(v.end(), mp3.begin(), mp3.begin() + 4000);
        return v;
    };
    cases.push_back({"datapast.wav", wav(30, 0x7FFFFFF0u, false)});
    cases.push_back({"fmt2.wav", wav(2, 4000, false)});
    cases.push_back({"wrap.wav", wav(30, 4000, true)});
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        writeFileBytes(path(name), bytes);
        const Loaded got = load(path(name));
        if (got.opened) {
            EXPECT_LT(got.samples.size(), size_t(200000));
        }
        const Loaded tagged = load(path(name), name.find(".wav") != std::string::npos ? "WAVMP3" : "MP3");
        if (tagged.opened) {
            EXPECT_LT(tagged.samples.size(), size_t(200000));
        }
    }
}

} // namespace
