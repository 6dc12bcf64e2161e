// The "FDKAAC" and "AAC" codecs: profiles and transports, ADTS output checked by ffmpeg and faad,
// channels in place for 5.1 and 6.1, the FAAD2 decoder's probing, format checks and remapping,
// encoder delays, and hostile input.
#include "support/file_fixtures.h"
#include "support/log_capture.h"
#include "support/tool_commands.h"
#include "zavosignal/audio_aac.h"
#include "zavosignal/audio_codec.h"
#include "zavosignal/audio_coder.h"
#include "zavosignal/audio_init.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979;

// Channel c carries a tone of 300 + 200 c Hz; channel 3, the LFE of the WAV layouts, 80 Hz.
double toneOf(int c) {
    return c == 3 ? 80 : 300 + 200 * c;
}

std::vector<float> tones(int frames, int channels, int rate) {
    std::vector<float> v(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[size_t(i) * size_t(channels) + size_t(c)] = 0.3f * float(std::sin(2 * kPi * toneOf(c) * i / rate));
    return v;
}

// Energy of one channel at a frequency (Goertzel).
double power(const std::vector<float>& v, int channels, int channel, double freq, int rate, size_t skip) {
    const double k = 2 * std::cos(2 * kPi * freq / rate);
    double s1 = 0, s2 = 0;
    size_t n = 0;
    for (size_t i = skip; i * channels + size_t(channel) < v.size(); ++i, ++n) {
        const double s0 = v[i * channels + size_t(channel)] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return n ? (s1 * s1 + s2 * s2 - k * s1 * s2) / double(n * n) : 0;
}

// Each channel's loudest tone of the set is its own.
void expectTonesInPlace(const std::vector<float>& v, int channels, int rate) {
    for (int c = 0; c < channels; ++c) {
        int best = -1;
        double bestPower = 0;
        for (int t = 0; t < channels; ++t) {
            const double p = power(v, channels, c, toneOf(t), rate, 4096);
            if (p > bestPower) bestPower = p, best = t;
        }
        EXPECT_EQ(best, c) << "channel " << c;
    }
}

struct Encoded {
    std::vector<std::vector<uint8_t>> packets;
    std::vector<uint8_t> asc;
    _audio_format format{};
    int delay = -1;
    bool created = false;
};

Encoded encodeAll(const char* codec, int rate, int channels, const std::vector<float>& pcm, uint64_t mask = 0) {
    Encoded out;
    AUDIO_FormatEx(&out.format, rate, channels, 16);
    out.format.channelMask = mask;
    _AUDIOCODER* enc = AUDIOCODER_Create(&out.format, "%s", codec);
    if (!enc) return out;
    out.created = true;
    out.delay = AUDIOCODEC_GetEncoderDelay(enc);
    const void* asc = nullptr;
    int ascSize = 0;
    if (AUDIOCODER_GetSpecificInfo(enc, &asc, &ascSize) && asc && ascSize > 0)
        out.asc.assign(static_cast<const uint8_t*>(asc), static_cast<const uint8_t*>(asc) + ascSize);
    std::vector<uint8_t> buf(17440 * 8);
    size_t at = 0;
    while (at < pcm.size()) {
        int values = int(pcm.size() - at);
        int bytes = int(buf.size());
        EXPECT_EQ(AUDIOCODER_Encode(enc, pcm.data() + at, &values, buf.data(), &bytes, nullptr), 1);
        if (values <= 0) break;
        at += size_t(values);
        if (bytes > 0) out.packets.emplace_back(buf.begin(), buf.begin() + bytes);
    }
    for (int guard = 0; guard < 64; ++guard) {
        int bytes = int(buf.size());
        EXPECT_EQ(AUDIOCODER_Flush(enc, buf.data(), &bytes, nullptr), 1);
        if (bytes <= 0) break;
        out.packets.emplace_back(buf.begin(), buf.begin() + bytes);
    }
    AUDIOCODER_Destroy(enc);
    return out;
}

std::vector<uint8_t> joined(const Encoded& e) {
    std::vector<uint8_t> v;
    for (const auto& p : e.packets)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

std::vector<float> rawF32(const std::string& name) {
    const std::vector<uint8_t> b = readFileBytes(name);
    std::vector<float> v(b.size() / 4);
    std::memcpy(v.data(), b.data(), v.size() * 4);
    return v;
}

class AacCodecs : public testing::Test {
  protected:
    void SetUp() override { AUDIO_Initialize(); }
    ScratchDir dir;
};

TEST_F(AacCodecs, RecordsAndDelays) {
    ASSERT_EQ(AUDIOCODEC_FindCodec("FDKAAC", 3), &FDKAACCodec);
    ASSERT_EQ(AUDIOCODEC_FindCodec("aac", 3), &AACCodec);
    EXPECT_STREQ(FDKAACCodec.description, "Advanced Audo Coding (FDK)");
    EXPECT_STREQ(AACCodec.description, "Advanced Audo Coding");
    const std::vector<float> pcm = tones(4096, 2, 44100);
    for (const char* codec : {"FDKAAC", "AAC[bitrate=128]"}) {
        const Encoded e = encodeAll(codec, 44100, 2, pcm);
        ASSERT_TRUE(e.created) << codec;
        EXPECT_EQ(e.delay, 1024) << codec;
        EXPECT_EQ(e.format.coderTag, 130) << codec;
        EXPECT_FALSE(e.asc.empty()) << codec;
    }
}

TEST_F(AacCodecs, ProfilesAndTransportsLeftOutAreRefused) {
    _audio_format f{};
    struct Case {
        const char* codec;
        const char* line;
    } cases[] = {
        {"FDKAAC[aot=main]", "Unsuported AAC_MAIN in AOT of FDK_AAC Encoder!!"},
        {"FDKAAC[profile=aac_main]", "Unsuported AAC_MAIN in AOT of FDK_AAC Encoder!!"},
        {"FDKAAC[aot=ltp]", "FDKAAC: audio object type 4 is not available"},
        {"FDKAAC[aot=ssr]", "FDKAAC: audio object type 3 is not available"},
        {"FDKAAC[aot=aac_he]", "FDKAAC: audio object type 5 is not available"},
        {"FDKAAC[outputformat=loas]", "FDKAAC: the loas transport is not available"},
        {"AAC[outputformat=latm_mcp1]", "AAC: the latm_mcp1 transport is not available"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        AUDIO_FormatEx(&f, 44100, 2, 16);
        EXPECT_EQ(AUDIOCODER_Create(&f, "%s", c.codec), nullptr) << c.codec;
        EXPECT_TRUE(log.contains(c.line)) << c.codec;
    }
}

TEST_F(AacCodecs, FdkVbrQualityAndBitRate) {
    {
        LogCapture log;
        const Encoded e = encodeAll("FDKAAC[vbr=1,quality=50]", 44100, 2, tones(8192, 2, 44100));
        EXPECT_TRUE(e.created);
        EXPECT_TRUE(log.contains("FDKAAC: VBR mode 3"));
    }
    const Encoded e = encodeAll("FDKAAC[bitrate=96,outputformat=adts]", 44100, 2, tones(44100 * 4, 2, 44100));
    ASSERT_TRUE(e.created);
    const std::string file = dir.path("b96.aac");
    writeFileBytes(file, joined(e));
    const double seconds = 4.0;
    const double rate = double(joined(e).size()) * 8 / seconds;
    EXPECT_NEAR(rate, 96000, 96000 * 0.12);
    const std::string probe = captureStdout("ffprobe -v error -show_entries stream=codec_name,profile -of default=nw=1 " + file);
    EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
    EXPECT_NE(probe.find("profile=LC"), std::string::npos) << probe;
}

TEST_F(AacCodecs, MainProfileThroughAac) {
    const Encoded e = encodeAll("AAC[aot=main,outputformat=adts,bitrate=128]", 44100, 2, tones(44100, 2, 44100));
    ASSERT_TRUE(e.created);
    EXPECT_EQ(e.format.coderTag, 129);
    const std::string file = dir.path("main.aac");
    writeFileBytes(file, joined(e));
    const std::string probe = captureStdout("ffprobe -v error -show_entries stream=profile -of default=nw=1 " + file);
    EXPECT_NE(probe.find("profile=Main"), std::string::npos) << probe;
}

TEST_F(AacCodecs, AdtsDecodesInFfmpegAndFaad) {
    const int frames = 44100 * 2;
    for (const char* codec : {"FDKAAC[outputformat=adts]", "AAC[outputformat=adts,bitrate=128]"}) {
        SCOPED_TRACE(codec);
        const Encoded e = encodeAll(codec, 44100, 2, tones(frames, 2, 44100));
        ASSERT_TRUE(e.created);
        const std::string file = dir.path("t.aac");
        writeFileBytes(file, joined(e));
        run("ffmpeg -v error -y -i " + file + " -f f32le -acodec pcm_f32le " + file + ".ff");
        const std::vector<float> ff = rawF32(file + ".ff");
        EXPECT_GE(ff.size(), size_t(frames) * 2);
        expectTonesInPlace(ff, 2, 44100);
        run("faad -q -o " + file + ".wav " + file);
        const std::string info = captureStdout("soxi -s " + file + ".wav");
        EXPECT_GE(std::atol(info.c_str()), frames);
    }
}

TEST_F(AacCodecs, SurroundChannelsComeBackInPlace) {
    // 5.1 through ADTS and the ffmpeg program.
    const uint64_t mask51 = 0x3Full << 32;
    const Encoded e51 = encodeAll("FDKAAC[outputformat=adts,bitrate=384]", 48000, 6, tones(48000, 6, 48000), mask51);
    ASSERT_TRUE(e51.created);
    const std::string file = dir.path("s51.aac");
    writeFileBytes(file, joined(e51));
    run("ffmpeg -v error -y -i " + file + " -f f32le -acodec pcm_f32le " + file + ".ff");
    expectTonesInPlace(rawF32(file + ".ff"), 6, 48000);

    // 6.1 (a PCE in the configuration) through libavcodec's decoder with the raw frames.
    for (const char* codec : {"FDKAAC[bitrate=448]", "AAC[bitrate=448]"}) {
        SCOPED_TRACE(codec);
        const Encoded e61 = encodeAll(codec, 48000, 7, tones(48000, 7, 48000));
        ASSERT_TRUE(e61.created);
        _audio_format f{};
        _AUDIOCODER* dec = AUDIODECOD_Create(&f, "FDKAAC");
        ASSERT_NE(dec, nullptr);
        ASSERT_EQ(AUDIODECOD_SetSpecificInfo(dec, e61.asc.data(), int(e61.asc.size())), 1);
        ASSERT_EQ(AUDIODECOD_GetAudioFormat(dec, &f), 1);
        EXPECT_EQ(f.numChannels, 7);
        std::vector<float> all, out(7 * 4096);
        for (const auto& p : e61.packets) {
            int bytes = int(p.size());
            int values = int(out.size());
            ASSERT_EQ(AUDIODECOD_Decode(dec, p.data(), &bytes, out.data(), &values, 0, false), 1);
            all.insert(all.end(), out.begin(), out.begin() + values);
        }
        AUDIODECOD_Destroy(dec);
        EXPECT_GE(all.size(), size_t(48000) * 7);
        expectTonesInPlace(all, 7, 48000);
    }
}

TEST_F(AacCodecs, FaadProbesDecodesAndRemaps) {
    const Encoded e = encodeAll("AAC[outputformat=adts,bitrate=384]", 44100, 6, tones(44100, 6, 44100), 0x3Full << 32);
    ASSERT_TRUE(e.created);
    const std::vector<uint8_t> stream = joined(e);
    for (bool remap : {false, true}) {
        _audio_format f{};
        _AUDIOCODER* dec = AUDIODECOD_Create(&f, remap ? "AAC[remapchannels=1]" : "AAC");
        ASSERT_NE(dec, nullptr);
        int bytes = int(stream.size());
        ASSERT_NE(AUDIODECOD_ProbeStream(dec, stream.data(), &bytes), 0);
        ASSERT_GT(bytes, 7);
        ASSERT_EQ(AUDIODECOD_GetAudioFormat(dec, &f), 1);
        EXPECT_EQ(f.sampleRate, 44100);
        EXPECT_EQ(f.numChannels, 6);
        EXPECT_EQ(f.coderTag, 130);
        // The probed frame comes out first, with no input.
        std::vector<float> all, out(6 * 2048);
        int none = 0;
        int values = int(out.size());
        ASSERT_EQ(AUDIODECOD_Decode(dec, stream.data(), &none, out.data(), &values, 0, false), 1);
        EXPECT_EQ(values, 6 * 1024);
        all.insert(all.end(), out.begin(), out.begin() + values);
        size_t at = size_t(bytes);
        while (at < stream.size()) {
            int n = int(stream.size() - at);
            values = int(out.size());
            if (AUDIODECOD_Decode(dec, stream.data() + at, &n, out.data(), &values, 0, false) != 1 || n <= 0) break;
            at += size_t(n);
            all.insert(all.end(), out.begin(), out.begin() + values);
        }
        AUDIODECOD_Destroy(dec);
        EXPECT_GE(all.size(), size_t(44100) * 6);
        if (remap) {
            expectTonesInPlace(all, 6, 44100);
        } else {
            // FAAD2's own order: C, L, R, BL, BR, LFE.
            EXPECT_GT(power(all, 6, 0, 700, 44100, 4096), power(all, 6, 0, 300, 44100, 4096));
        }
    }
}

TEST_F(AacCodecs, FaadRefusesAFrameOfAnotherRate) {
    const std::vector<uint8_t> s44 = joined(encodeAll("AAC[outputformat=adts,bitrate=96]", 44100, 2, tones(8192, 2, 44100)));
    const std::vector<uint8_t> s48 = joined(encodeAll("AAC[outputformat=adts,bitrate=96]", 48000, 2, tones(8192, 2, 48000)));
    ASSERT_FALSE(s44.empty());
    ASSERT_FALSE(s48.empty());
    _audio_format f{};
    _AUDIOCODER* dec = AUDIODECOD_Create(&f, "AAC");
    ASSERT_NE(dec, nullptr);
    int bytes = int(s44.size());
    ASSERT_NE(AUDIODECOD_ProbeStream(dec, s44.data(), &bytes), 0);
    std::vector<float> out(2 * 4096);
    int values = int(out.size());
    int n = 0;
    ASSERT_EQ(AUDIODECOD_Decode(dec, s44.data(), &n, out.data(), &values, 0, false), 1); // the probed frame
    values = int(out.size());
    n = int(s48.size());
    EXPECT_EQ(AUDIODECOD_Decode(dec, s48.data() + 0, &n, out.data(), &values, 0, false), 0);
    EXPECT_EQ(values, 0);
    AUDIODECOD_Destroy(dec);
}

TEST_F(AacCodecs, HostileInputNeverCrashes) {
    const std::vector<uint8_t> good = joined(encodeAll("FDKAAC[outputformat=adts]", 44100, 2, tones(8192, 2, 44100)));
    ASSERT_GT(good.size(), 100u);
    std::vector<std::vector<uint8_t>> inputs;
    inputs.emplace_back(good.begin(), good.begin() + 20); // half a frame
    {
        std::vector<uint8_t> junk(3000);
        for (size_t i = 0; i < junk.size(); ++i)
            junk[i] = uint8_t(i * 97 + 13);
        inputs.push_back(junk);
    }
    for (int length : {0, 3, 6}) { // ADTS frame length 0 or below the header
        std::vector<uint8_t> v(good.begin(), good.begin() + 64);
        v[3] = uint8_t(v[3] & 0xFC);
        v[4] = uint8_t(length >> 3);
        v[5] = uint8_t((v[5] & 0x1F) | (length & 7) << 5);
        inputs.push_back(v);
    }
    {
        std::vector<uint8_t> v = good;
        v[2] = uint8_t(v[2] | 0x3C); // sampling index 15
        inputs.push_back(v);
    }
    {
        std::vector<uint8_t> v = good;
        v[2] = uint8_t(v[2] & ~1);
        v[3] = uint8_t(v[3] & 0x3F); // channel configuration 0 without a PCE
        inputs.push_back(v);
    }
    for (const char* codec : {"FDKAAC", "AAC"}) {
        for (const auto& in : inputs) {
            _audio_format f{};
            _AUDIOCODER* dec = AUDIODECOD_Create(&f, "%s", codec);
            ASSERT_NE(dec, nullptr);
            int bytes = int(in.size());
            AUDIODECOD_ProbeStream(dec, in.data(), &bytes);
            std::vector<float> out(8 * 4096);
            size_t at = 0;
            for (int guard = 0; guard < 200 && at < in.size(); ++guard) {
                int n = int(in.size() - at);
                int values = int(out.size());
                const int r = AUDIODECOD_Decode(dec, in.data() + at, &n, out.data(), &values, 0, false);
                if (r != 1 || n <= 0) break;
                at += size_t(n);
            }
            AUDIODECOD_Destroy(dec);
        }
        // A raw decoder given a configuration of nonsense refuses it.
        _audio_format f{};
        _AUDIOCODER* dec = AUDIODECOD_Create(&f, "%s", codec);
        const uint8_t bad[] = {0xFF, 0xFF};
        EXPECT_EQ(AUDIODECOD_SetSpecificInfo(dec, bad, 2), 0) << codec;
        AUDIODECOD_Destroy(dec);
    }
}

} // namespace
