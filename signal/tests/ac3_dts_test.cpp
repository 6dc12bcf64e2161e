// AC-3 and DTS files: tones decoded against ffmpeg, channel order, the probe, our files checked by
// ffprobe and ffmpeg, frame counts, a damaged frame, the header functions and the tables.
#include "support/tool_files.h"
#include "support/tool_commands.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_ac3.h"
#include "zavosignal/audio_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

extern "C" const _sAUDIOFormatFilter AC3FormatFilter;
extern "C" const _sAUDIOFormatFilter DTSFormatFilter;

namespace {

using sigtest::ToolDir;

struct Loaded {
    std::vector<float> samples;
    _audio_format format{};
    bool opened = false;
};

Loaded load(const std::string& name, const char* text = "AC3") {
    Loaded out;
    int error = 0;
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), text, &error);
    if (!file) return out;
    out.opened = true;
    AUDIO_GetAudioDiskFileFormat(file, &out.format);
    const int ch = std::max<int>(1, out.format.numChannels);
    std::vector<float> piece(4096 * size_t(ch));
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, piece.data(), 4096)) > 0;)
        out.samples.insert(out.samples.end(), piece.begin(), piece.begin() + n * ch);
    AUDIO_CloseFile(file);
    return out;
}

std::vector<float> readF32(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    std::vector<float> v;
    if (!f) return v;
    float buf[4096];
    for (size_t n; (n = std::fread(buf, 4, 4096, f)) > 0;) v.insert(v.end(), buf, buf + n);
    std::fclose(f);
    return v;
}

// Channel c carries 200 + 150 c Hz (LFE at index 3 gets 60 Hz).
double toneOf(int c) {
    return c == 3 ? 60 : 200 + 150 * c;
}

std::string toneGraph(int channels, int rate, double seconds) {
    std::string g;
    for (int c = 0; c < channels; ++c)
        g += " -f lavfi -i sine=f=" + std::to_string(int(toneOf(c))) + ":r=" + std::to_string(rate) +
             ":d=" + std::to_string(seconds);
    std::string inputs;
    for (int c = 0; c < channels; ++c) inputs += "[" + std::to_string(c) + ":a]";
    const char* layout = channels == 1 ? "mono" : channels == 2 ? "stereo" : "5.1";
    const char* names[6] = {"FL", "FR", "FC", "LFE", "BL", "BR"};
    std::string map;
    for (int c = 0; c < channels; ++c)
        map += (c ? "|" : "") + std::to_string(c) + ".0-" + (channels == 1 ? "FC" : names[c]);
    return g + " -filter_complex \"" + inputs + "join=inputs=" + std::to_string(channels) + ":channel_layout=" +
           layout + ":map=" + map + "\"";
}

double goertzel(const std::vector<float>& v, int channels, int channel, double freq, int rate) {
    const double k = 2 * std::cos(2 * M_PI * freq / rate);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i * channels + channel < v.size(); ++i) {
        const double s0 = v[i * channels + channel] + k * s1 - s2;
        s2 = s1, s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

TEST(Ac3, TonesReadCloseToFfmpegWithChannelsInPlace) {
    ToolDir dir("ac3");
    for (int channels : {1, 2, 6})
        for (int rate : {32000, 44100, 48000}) {
            SCOPED_TRACE(std::to_string(channels) + " channels at " + std::to_string(rate));
            const std::string ac3 = dir.path("t.ac3");
            ASSERT_TRUE(dir.run("ffmpeg -v error -y" + toneGraph(channels, rate, 1.0) + " -c:a ac3 -b:a 448k " + ac3));
            ASSERT_TRUE(dir.run("ffmpeg -v error -y -i " + ac3 + " -f f32le " + dir.path("ff.raw")));
            const Loaded ours = load(ac3);
            ASSERT_TRUE(ours.opened);
            EXPECT_EQ(ours.format.numChannels, channels);
            EXPECT_EQ(ours.format.sampleRate, rate);
            EXPECT_EQ(ours.format.containerTag, 33);
            EXPECT_EQ(ours.format.coderTag, 160);
            const auto ff = readF32(dir.path("ff.raw"));
            ASSERT_EQ(ours.samples.size(), ff.size());
            double sig = 0, diff = 0;
            for (size_t i = 0; i < ff.size(); ++i)
                sig += double(ff[i]) * ff[i], diff += double(ff[i] - ours.samples[i]) * (ff[i] - ours.samples[i]);
            EXPECT_GT(10 * std::log10(sig / std::max(diff, 1e-30)), 50.0);
            if (channels == 6) {
                EXPECT_EQ(ours.format.channelMask, 0x3full << 32);
                for (int c = 0; c < 6; ++c) { // each channel's own tone dominates there
                    const double own = goertzel(ours.samples, 6, c, toneOf(c), rate);
                    for (int o = 0; o < 6; ++o)
                        if (o != c) {
                EXPECT_GT(own, 100 * goertzel(ours.samples, 6, o, toneOf(c), rate)) << c << " " << o;
                    }
                }
            }
        }
}

std::vector<uint8_t> ffmpegAc3(const ToolDir& dir, int frames) {
    const std::string name = dir.path("f.ac3");
    EXPECT_TRUE(dir.run("ffmpeg -v error -y -f lavfi -i sine=f=440:r=48000 -ac 2 -frames:a " +
                        std::to_string(frames) + " -c:a ac3 -b:a 192k " + name));
    return dir.read("f.ac3");
}

bool probe(const std::vector<uint8_t>& bytes) {
    _HFile* s = ZKIO_CreateMemoryStream("probe.ac3", bytes.data(), int64_t(bytes.size()));
    const bool yes = AC3FormatFilter.probe(s);
    ZKIO_CloseFile(s);
    return yes;
}

TEST(Ac3, ProbeAndHostileStreams) {
    ToolDir dir("ac3p");
    const auto five = ffmpegAc3(dir, 5);
    const size_t frame = 768; // 192 kbit/s at 48 kHz
    ASSERT_EQ(five.size(), 5 * frame);
    const auto many = ffmpegAc3(dir, 12);
    const size_t count = many.size() / frame;
    ASSERT_GE(count, 8u);
    EXPECT_TRUE(probe(five));
    EXPECT_TRUE(probe({five.begin(), five.begin() + long(frame)}));
    EXPECT_TRUE(probe({five.begin(), five.begin() + long(2 * frame)}));
    std::vector<uint8_t> garbage = {'I', 'D', '3', 0, 0, 0, 0, 0, 0, 0};
    garbage.insert(garbage.end(), five.begin(), five.end());
    EXPECT_FALSE(probe(garbage));
    EXPECT_FALSE(probe({five.begin(), five.begin() + 3}));
    std::vector<uint8_t> falseSync = {0x0B, 0x77, 0, 0, 0xFF, 0xFF, 0xFF, 0x0B, 0x77, 1};
    EXPECT_FALSE(probe(falseSync));
    EXPECT_FALSE(probe({five.begin(), five.begin() + long(frame + frame / 2)})); // second frame cut

    dir.write("five.ac3", five);
    EXPECT_EQ(load(dir.path("five.ac3")).samples.size(), 5u * 1536 * 2);
    // Files the reader refuses or ends early on, never hangs.
    // AC-3 behind an ID3 tag is not this filter's; FFmpeg's reader takes it whole.
    dir.write("garbage.ac3", garbage);
    const Loaded tagged = load(dir.path("garbage.ac3"));
    if (tagged.opened) {
        EXPECT_EQ(tagged.samples.size(), 5u * 1536 * 2);
    }
    dir.write("tiny.ac3", {0x0B, 0x77, 0});
    EXPECT_FALSE(load(dir.path("tiny.ac3")).opened);
    dir.write("cut.ac3", {many.begin(), many.begin() + long(4 * frame + 100)});
    EXPECT_EQ(load(dir.path("cut.ac3")).samples.size(), 4u * 1536 * 2);

    // A damaged middle frame is skipped; the frames around it are read.
    std::vector<uint8_t> damaged = many;
    damaged[4 * frame] = 0x42;
    dir.write("damaged.ac3", damaged);
    EXPECT_EQ(load(dir.path("damaged.ac3")).samples.size(), (count - 1) * 1536 * 2);
    // Random bytes between frames are passed over.
    std::vector<uint8_t> gap(many.begin(), many.begin() + long(3 * frame));
    for (int i = 0; i < 3000; ++i) gap.push_back(uint8_t(i * 7 + (i >> 3)));
    gap.insert(gap.end(), many.begin() + long(3 * frame), many.end());
    dir.write("gap.ac3", gap);
    EXPECT_EQ(load(dir.path("gap.ac3")).samples.size(), count * 1536 * 2);
}

// Through the filter's own slots, so that each read asks exactly the frames given.
TEST(Ac3, PiecesContinueAcrossFramesAndRewindRestarts) {
    ToolDir dir("ac3s");
    ASSERT_TRUE(dir.run("ffmpeg -v error -y -f lavfi -i sine=f=440:r=48000 -ac 2 -frames:a 10 -c:a ac3 " +
                        dir.path("s.ac3")));
    const Loaded whole = load(dir.path("s.ac3"));
    ASSERT_GE(whole.samples.size(), 4u * 1536 * 2);
    _AUDIOFILE* file = AUDIO_LoadFileEx(dir.path("s.ac3").c_str(), "AC3", nullptr);
    ASSERT_NE(file, nullptr);
    AUDIO_ReadFinished(file); // the stream is free for the slots
    _audio_format f{};
    int error = 0;
    void* r = AC3FormatFilter.openRead(&AC3FormatFilter, file, &f, nullptr, &error);
    ASSERT_NE(r, nullptr);
    std::vector<float> got, piece(4096 * 2);
    // 100 frames decode one whole frame and keep 1436; the next 1436 come from what was kept.
    for (int want : {100, 1436, 1, 255, 257, 3000}) {
        ASSERT_EQ(AC3FormatFilter.read(r, piece.data(), want), want);
        got.insert(got.end(), piece.begin(), piece.begin() + want * 2);
    }
    EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.samples.begin()));
    ASSERT_EQ(AC3FormatFilter.rewind(r), 1);
    ASSERT_EQ(AC3FormatFilter.read(r, piece.data(), 700), 700);
    EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + 1400, whole.samples.begin()));
    EXPECT_EQ(AC3FormatFilter.numSamples(r), -1);
    EXPECT_EQ(AC3FormatFilter.closeRead(r), 1);
    AUDIO_CloseFile(file);
}

bool write(const std::string& name, const char* text, int rate, int channels, uint64_t mask,
           const std::vector<float>& frames, int* error = nullptr, const char* params = nullptr) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, 16);
    f.channelMask = mask;
    f.formatParams = params;
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), text, &f, 0, error);
    if (!file) return false;
    const int64_t n = int64_t(frames.size()) / channels;
    const bool wrote = AUDIO_WriteIEEEFloat(file, frames.data(), n) == n;
    return AUDIO_CloseFile(file) != 0 && wrote;
}

std::vector<float> tones(int frames, int channels, int rate) {
    std::vector<float> v(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[size_t(i) * channels + c] = 0.3f * float(std::sin(2 * M_PI * toneOf(c) * i / rate));
    return v;
}

TEST(Ac3, OurFilesDecodeInFfmpegAndReopen) {
    ToolDir dir("ac3w");
    const std::string name = dir.path("ours.ac3");
    ASSERT_TRUE(write(name, "AC3", 48000, 6, 0x3full << 32, tones(48000, 6, 48000)));
    const std::string info = captureStdout("ffprobe -v error -show_streams " + name);
    EXPECT_NE(info.find("codec_name=ac3"), std::string::npos) << info;
    EXPECT_NE(info.find("channels=6"), std::string::npos) << info;
    EXPECT_NE(info.find("bit_rate=640000"), std::string::npos) << info;
    // AC-3 has one surround pair; ffmpeg names it the side pair.
    EXPECT_NE(info.find("channel_layout=5.1(side)"), std::string::npos) << info;
    const Loaded back = load(name);
    ASSERT_TRUE(back.opened);
    EXPECT_EQ(back.format.containerTag, 33);
    EXPECT_EQ(back.format.numChannels, 6);
    for (int c = 0; c < 6; ++c) {
        const double own = goertzel(back.samples, 6, c, toneOf(c), 48000);
        for (int o = 0; o < 6; ++o)
            if (o != c) {
                EXPECT_GT(own, 100 * goertzel(back.samples, 6, o, toneOf(c), 48000)) << c << " " << o;
            }
    }
    // 1537 frames make two AC-3 frames (the second mostly silence); nothing is left to flush.
    ASSERT_TRUE(write(name, "AC3", 48000, 2, 0, tones(1537, 2, 48000)));
    EXPECT_EQ(dir.read("ours.ac3").size(), 2u * 768); // 192 kbit/s at 48 kHz
    EXPECT_EQ(load(name).samples.size(), 2u * 1536 * 2);
    int error = 0;
    EXPECT_FALSE(write(name, "AC3", 22050, 2, 0, tones(100, 2, 22050), &error));
}

TEST(Dts, FiveOneAndRefusedArrangements) {
    ToolDir dir("dts");
    const std::string name = dir.path("ours.dts");
    ASSERT_TRUE(write(name, "DTS", 48000, 6, 0x3full << 32, tones(48000, 6, 48000)));
    const std::string info = captureStdout("ffprobe -v error -show_streams " + name);
    EXPECT_NE(info.find("codec_name=dts"), std::string::npos) << info;
    EXPECT_NE(info.find("channel_layout=5.1(side)"), std::string::npos) << info;
    const double frames = std::ceil(48000.0 / 512); // whole frames, and the encoder's last
    const double kbits = double(std::filesystem::file_size(name)) * 8 / 1000;
    EXPECT_NEAR(kbits / ((frames + 1) * 512 / 48000), 1509, 30);
    ASSERT_TRUE(dir.run("ffmpeg -v error -y -i " + name + " -f f32le " + dir.path("d.raw")));
    const auto d = readF32(dir.path("d.raw"));
    for (int c = 0; c < 6; ++c) {
        const double own = goertzel(d, 6, c, toneOf(c), 48000);
        for (int o = 0; o < 6; ++o)
            if (o != c) {
                EXPECT_GT(own, 100 * goertzel(d, 6, o, toneOf(c), 48000)) << c << " " << o;
        }
    }
    constexpr uint64_t FL = 1ull << 32, FR = 1ull << 33, FC = 1ull << 34, LFE = 1ull << 35, BL = 1ull << 36,
                       BR = 1ull << 37, BC = 1ull << 40, SL = 1ull << 41, SR = 1ull << 42;
    struct Case {
        int channels;
        uint64_t mask;
        int error; // 0: written
    } cases[] = {{1, 0, 0},
                 {2, 0, 0},
                 {4, FL | FR | BL | BR, 0},
                 {5, 0, 0},
                 {5, FL | FR | FC | SL | SR, 0},
                 {6, FL | FR | FC | LFE | SL | SR, 0},
                 {3, 0, 0x10000},
                 {3, FL | FR | LFE, 0x10000},
                 {4, FL | FR | FC | BC, 0x10000},
                 {6, 0, 0x10000},
                 {7, 0, 0x10000}};
    for (const Case& c : cases) {
        int error = 0;
        EXPECT_EQ(write(name, "DTS", 48000, c.channels, c.mask, tones(1000, c.channels, 48000), &error), c.error == 0)
            << c.channels << " " << std::hex << c.mask;
        EXPECT_EQ(error, c.error) << c.channels;
    }
    int error = 0;
    EXPECT_FALSE(write(name, "DTS", 48000, 2, 0, tones(1000, 2, 48000), &error, "bitrate=96"));
    EXPECT_EQ(error, 512);
}

// A 7-byte header: 48 kHz, 448 kbit/s, channel mode and LFE as given.
std::vector<uint8_t> header(int acmod, bool lfe, bool dolby = false) {
    static const uint8_t lfeon[8] = {0x10, 0x10, 0x04, 0x04, 0x04, 0x01, 0x04, 0x01};
    uint8_t b6 = uint8_t(acmod << 5);
    if (dolby) b6 |= 0x10;
    if (lfe) b6 |= lfeon[acmod];
    return {0x0B, 0x77, 0, 0, 30, 8 << 3, b6};
}

TEST(Ac3, HeaderFunctionsAndTables) {
    const int plain[8] = {2, 1, 2, 3, 3, 4, 4, 5};
    const uint64_t masks[8] = {0, 4, 3, 7, 0x103, 0x107, 0x33, 0x37};
    for (int mode = 0; mode < 8; ++mode)
        for (bool lfe : {false, true}) {
            const auto h = header(mode, lfe);
            EXPECT_EQ(AUDIOIO_GetAC3NumChannels(h.data()), plain[mode] + lfe) << mode;
            _audio_format f{};
            ASSERT_EQ(AUDIOIO_GetAC3Format(h.data(), &f), 1);
            EXPECT_EQ(f.numChannels, plain[mode] + lfe);
            EXPECT_EQ(f.channelMask, (masks[mode] | (lfe ? 8 : 0)) << 32) << mode;
            EXPECT_EQ(f.sampleRate, 48000);
            EXPECT_EQ(f.coderTag, 160);
            EXPECT_STREQ(f.formatParams, "bitrate=448");
        }
    EXPECT_EQ(AUDIOIO_GetAC3NumChannels(header(2, false, true).data()), 2); // Dolby Surround stereo
    EXPECT_EQ(AUDIOIO_GetAC3NumChannels(nullptr), 0);
    const uint8_t junk[7] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(AUDIOIO_GetAC3NumChannels(junk), 0);

    EXPECT_STREQ(AC3FormatFilter.name, "Dolby Digital (AC3)");
    EXPECT_EQ(AC3FormatFilter.blockSize, 1536);
    EXPECT_EQ(AC3FormatFilter.capabilities, 0x3ff01c12u);
    EXPECT_EQ(AC3FormatFilter.flags, 0x33u);
    ASSERT_EQ(AC3FormatFilter.numTags, 1);
    EXPECT_EQ(AC3FormatFilter.tags[0].containerTag, 33);
    EXPECT_EQ(AC3FormatFilter.tags[0].coderTag, 160);
    EXPECT_EQ(DTSFormatFilter.blockSize, 3072);
    EXPECT_EQ(DTSFormatFilter.flags, 0x2u);
    ASSERT_EQ(DTSFormatFilter.numTags, 1);
    EXPECT_EQ(DTSFormatFilter.tags[0].containerTag, 35);
    EXPECT_EQ(DTSFormatFilter.tags[0].coderTag, 162);
    EXPECT_EQ(DTSFormatFilter.tags[0].flags, uint32_t(AUDIO_TAG_WRITE));

    EXPECT_EQ(AUDIO_AC3_NumBitRates, 11);
    EXPECT_EQ(AUDIO_AC3_BitRates[10], 640);
    EXPECT_EQ(AUDIO_EAC3_NumBitRates, 16);
    EXPECT_EQ(AUDIO_EAC3_MaxChannelBitRates[4], 6);
    EXPECT_EQ(AUDIO_EAC3_MaxChannelBitRates[8], 8);
    EXPECT_EQ(AUDIO_DTS_NumBitRates, 14);
    EXPECT_EQ(AUDIO_DTS_BitRates[13], 1509);
    const int ac3Pref[7] = {0, 96, 192, 224, 384, 448, 640};
    for (int c = 0; c < 7; ++c) EXPECT_EQ(AUDIO_AC3_PreferredBitRates[c], ac3Pref[c]);
    EXPECT_EQ(AUDIO_AC3_PreferredBitRates[32], 640);
    EXPECT_EQ(AUDIO_EAC3_PreferredBitRates[15], 1792);
    EXPECT_EQ(AUDIO_EAC3_PreferredBitRates[32], 2048);
    EXPECT_EQ(AUDIO_DTS_PreferredBitRates[5], 768);
    EXPECT_EQ(AUDIO_DTS_PreferredBitRates[32], 1024);
}

} // namespace
