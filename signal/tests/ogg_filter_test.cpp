// Ogg files: the packet reader, Opus and Vorbis reading checked against opusdec and oggdec, our
// Opus, Vorbis, WAVE-Vorbis and Matroska writers checked with the reference tools, and hostile
// headers.
#include "support/file_fixtures.h"
#include "support/tool_commands.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_names.h"
#include "zavosignal/audio_ogg.h"

#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Loaded {
    std::vector<float> samples;
    _audio_format format{};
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
    out.length = AUDIO_Length(file);
    const int ch = std::max<int>(1, out.format.numChannels);
    std::vector<float> piece(4096 * size_t(ch));
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, piece.data(), 4096)) > 0;)
        out.samples.insert(out.samples.end(), piece.begin(), piece.begin() + n * ch);
    AUDIO_ReadFinished(file);
    AUDIO_CloseFile(file);
    return out;
}

bool write(const std::string& name, const char* formatText, int rate, int channels, const std::vector<float>& frames,
           uint64_t mask = 0, std::string* paramsOut = nullptr, int* error = nullptr) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, 16);
    f.coderTag = 1;
    f.channelMask = mask;
    int err = 0;
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), formatText, &f, 0, &err);
    if (error) *error = err;
    if (!file) return false;
    const int64_t n = int64_t(frames.size()) / channels;
    const bool wrote = AUDIO_WriteIEEEFloat(file, frames.data(), n) == n;
    if (paramsOut && f.formatParams) *paramsOut = f.formatParams;
    return AUDIO_CloseFile(file) != 0 && wrote;
}

// Float WAVE data (the 'data' chunk's body) as floats.
std::vector<float> wavFloats(const std::string& name) {
    const std::vector<uint8_t> b = readFileBytes(name);
    size_t at = 12;
    while (at + 8 <= b.size()) {
        uint32_t size = 0;
        std::memcpy(&size, &b[at + 4], 4);
        if (!std::memcmp(&b[at], "data", 4)) {
            const size_t n = std::min<size_t>(size, b.size() - at - 8) / 4;
            std::vector<float> out(n);
            std::memcpy(out.data(), &b[at + 8], n * 4);
            return out;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

std::vector<int16_t> raw16(const std::string& name) {
    const std::vector<uint8_t> bytes = readFileBytes(name);
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

std::vector<int16_t> as16(const std::vector<float>& v) {
    std::vector<int16_t> out(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        out[i] = int16_t(std::clamp(std::lrint(v[i] * 32768.0f), -32768L, 32767L));
    return out;
}

int maxDiff(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    int d = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    return d;
}

std::vector<float> clickTrain(int frames, int channels) {
    std::vector<float> v(size_t(frames) * size_t(channels), 0.0f);
    for (int i = 1000; i < frames; i += 4410)
        for (int c = 0; c < channels; ++c)
            v[size_t(i) * size_t(channels) + size_t(c)] = 0.9f;
    return v;
}

// A tone per channel; the fourth (a low-frequency channel in 5.1) gets a low one.
std::vector<float> tone(int frames, int channels, int rate) {
    std::vector<float> v(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[size_t(i) * channels + c] = 0.4f * std::sin(2 * M_PI * (c == 3 ? 70.0 : 300.0 + 110 * c) * i / rate);
    return v;
}

// Ogg pages built by hand: each packet its own page unless noted.
struct PageWriter {
    ogg_stream_state os{};
    std::vector<uint8_t> bytes;
    explicit PageWriter(int serial) { ogg_stream_init(&os, serial); }
    ~PageWriter() { ogg_stream_clear(&os); }
    void packet(const std::vector<uint8_t>& data, int64_t granule, bool bos, bool eos, int64_t number) {
        ogg_packet op{};
        op.packet = const_cast<unsigned char*>(data.data());
        op.bytes = long(data.size());
        op.b_o_s = bos;
        op.e_o_s = eos;
        op.granulepos = granule;
        op.packetno = number;
        ogg_stream_packetin(&os, &op);
        ogg_page page;
        while (ogg_stream_flush(&os, &page)) {
            bytes.insert(bytes.end(), page.header, page.header + page.header_len);
            bytes.insert(bytes.end(), page.body, page.body + page.body_len);
        }
    }
};

void concat(const std::string& a, const std::string& b, const std::string& out) {
    std::vector<uint8_t> v = readFileBytes(a);
    const std::vector<uint8_t> w = readFileBytes(b);
    v.insert(v.end(), w.begin(), w.end());
    writeFileBytes(out, v);
}

// The frame of the largest magnitude within [from, to).
int64_t peakAt(const std::vector<float>& v, int channels, int64_t from, int64_t to) {
    int64_t best = -1;
    float top = 0;
    for (int64_t i = from; i < to && size_t(i * channels) < v.size(); ++i)
        if (std::fabs(v[size_t(i * channels)]) > top) top = std::fabs(v[size_t(i * channels)]), best = i;
    return best;
}

class OggFiles : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new ScratchDir;
        auto p = [](const char* n) { return dir->path(n); };
        run("sox -n -r 48000 -c 2 -b 16 " + p("s48.wav") + " synth 1.5 sine 440 sine 660 gain -3");
        run("sox -n -r 48000 -c 6 -b 16 " + p("c6.wav") +
            " synth 1.1 sine 200 sine 300 sine 400 sine 500 sine 600 sine 700 gain -6");
        run("sox -n -r 44100 -c 2 -b 16 " + p("s44.wav") + " synth 1.5 sine 440 sine 660 gain -3");
        run("sox -n -r 16000 -c 1 -b 16 " + p("m16.wav") + " synth 1.3 sine 300 gain -3");
        run("sox -n -r 44100 -c 1 -b 16 " + p("m44.wav") + " synth 0.9 sine 523 gain -3");
        run("opusenc --quiet " + p("s48.wav") + " " + p("s48.opus"));
        run("opusenc --quiet " + p("c6.wav") + " " + p("c6.opus"));
        run("opusenc --quiet " + p("s44.wav") + " " + p("s44.opus"));
        run("opusenc --quiet " + p("m16.wav") + " " + p("m16.opus"));
        concat(p("s48.opus"), p("s44.opus"), p("chain.opus"));
        run("oggenc --quiet -s 1 " + p("s44.wav") + " -o " + p("s44.ogg"));
        run("oggenc --quiet -s 2 " + p("m44.wav") + " -o " + p("m44.ogg"));
        concat(p("s44.ogg"), p("m44.ogg"), p("chain.ogg"));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static std::string p(const char* n) { return dir->path(n); }
    static ScratchDir* dir;
};
ScratchDir* OggFiles::dir = nullptr;

// ---- Packet reader ----

TEST(OggPacketReader, FirstPageMustEndWithin4096Bytes) {
    PageWriter big(7);
    big.packet(std::vector<uint8_t>(5000, 1), 0, true, false, 0);
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, big.bytes.data(), int64_t(big.bytes.size()));
    EXPECT_EQ(OGGFILE_OpenFromHandle(s, 0), nullptr);
    ZKIO_Seek(s, 0, 0);
    EXPECT_EQ(OGGFILE_OpenFromHandle(s, 1), nullptr);
    ZKIO_CloseFile(s);
}

TEST(OggPacketReader, LastPacketAndChainedLinksAreHandedOut) {
    PageWriter a(1), b(2);
    a.packet({'a', '0'}, 0, true, false, 0);
    a.packet({'a', '1'}, 5, false, false, 1);
    a.packet({'a', '2'}, 9, false, true, 2); // a last page of one packet
    b.packet({'b', '0'}, 0, true, false, 0);
    b.packet({}, 3, false, true, 1); // empty packet
    std::vector<uint8_t> all = a.bytes;
    all.insert(all.end(), b.bytes.begin(), b.bytes.end());
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, all.data(), int64_t(all.size()));
    _OGGFILE* f = OGGFILE_OpenFromHandle(s, 0);
    ASSERT_NE(f, nullptr);
    const char* want[] = {"a0", "a1", "a2", "b0", ""};
    const int64_t granules[] = {0, 5, 9, 0, 3};
    const int eosWanted[] = {0, 0, 1, 0, 1};
    for (int i = 0; i < 5; ++i) {
        const uint8_t* d = nullptr;
        const int32_t n = OGGFILE_ReadNextPacket(f, &d);
        ASSERT_EQ(n, int32_t(strlen(want[i]))) << i;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d), size_t(n)), want[i]);
        int64_t g = 0;
        int bos = 0, eos = 0;
        OGGFILE_GetPacketInfo(f, &g, &bos, &eos);
        EXPECT_EQ(g, granules[i]);
        EXPECT_EQ(eos, eosWanted[i]);
    }
    EXPECT_EQ(OGGFILE_ReadNextPacket(f, nullptr), -1);
    EXPECT_EQ(OGGFILE_ReadNextPacket(f, nullptr), -1);
    EXPECT_EQ(OGGFILE_Close(f), 1);
    EXPECT_EQ(OGGFILE_Close(nullptr), 0);
    EXPECT_EQ(OGGFILE_ReadNextPacket(nullptr, nullptr), 0);
    ZKIO_CloseFile(s);
}

// ---- Opus headers ----

TEST(OpusHeader, ParsesAndRefusesHostileFields) {
    _AUDIOOPUSHEADER h{};
    h.version = 1;
    h.channels = 6;
    h.preskip = 312;
    h.inputSampleRate = 44100;
    h.channelMapping = 1;
    h.nbStreams = 4;
    h.nbCoupled = 2;
    const uint8_t map[6] = {0, 4, 1, 2, 3, 5};
    std::memcpy(h.streamMap, map, 6);
    uint8_t b[276];
    const int n = AUDIOOPUS_header_to_packet(&h, b, sizeof b);
    ASSERT_EQ(n, 27);
    EXPECT_EQ(AUDIOOPUS_header_to_packet(&h, b, 18), 0);
    _AUDIOOPUSHEADER back{};
    ASSERT_EQ(AUDIOOPUS_header_parse(b, n, &back), 1);
    EXPECT_EQ(back.preskip, 312);
    EXPECT_EQ(back.inputSampleRate, 44100u);
    EXPECT_EQ(back.streamMap[1], 4);
    struct Case {
        int at;
        uint8_t value;
    } bad[] = {{8, 16}, {9, 0}, {21, 7} /* map past streams + coupled */, {20, 5} /* coupled > streams */};
    for (const Case& c : bad) {
        std::vector<uint8_t> v(b, b + n);
        v[size_t(c.at)] = c.value;
        EXPECT_EQ(AUDIOOPUS_header_parse(v.data(), n, &back), 0) << c.at;
    }
    EXPECT_EQ(AUDIOOPUS_header_parse(b, 26, &back), 0);
    std::vector<uint8_t> v(b, b + 19);
    v[18] = 0;
    v[9] = 3; // family 0 holds one or two channels
    EXPECT_EQ(AUDIOOPUS_header_parse(v.data(), 19, &back), 0);
}

TEST(OpusHeader, CommentPacketBuilder) {
    char* c = nullptr;
    int length = 0;
    ASSERT_EQ(AUDIOOPUS_comment_init(&c, &length, "v"), 1);
    ASSERT_EQ(AUDIOOPUS_comment_add(&c, &length, "TITLE", "x"), 1);
    ASSERT_EQ(AUDIOOPUS_comment_add(&c, &length, nullptr, "A=b"), 1);
    EXPECT_EQ(length, 8 + 4 + 1 + 4 + 4 + 7 + 4 + 3);
    EXPECT_EQ(c[13], 2); // count
    ASSERT_EQ(AUDIOOPUS_comment_pad(&c, &length, 512), 1);
    EXPECT_EQ(length, (512 + 35 + 255) / 255 * 255 - 1);
    free(c);
}

// ---- Opus reading ----

TEST_F(OggFiles, OpusAt48kMatchesOpusdecExactly) {
    for (const char* name : {"s48", "c6", "chain"}) {
        const std::string in = p((std::string(name) + ".opus").c_str());
        const std::string ref = p((std::string(name) + "_ref.wav").c_str());
        run("opusdec --quiet --float --rate 48000 " + in + " " + ref);
        const std::vector<float> want = wavFloats(ref);
        const Loaded got = load(in);
        ASSERT_TRUE(got.opened) << name;
        EXPECT_EQ(got.format.sampleRate, 48000);
        ASSERT_EQ(got.samples.size(), want.size()) << name;
        float d = 0;
        for (size_t i = 0; i < want.size(); ++i)
            d = std::max(d, std::fabs(want[i] - got.samples[i]));
        EXPECT_LT(d, 1e-6f) << name;
    }
    EXPECT_EQ(load(p("c6.opus")).format.channelMask, uint64_t(0x3F) << 32);
}

TEST_F(OggFiles, OpusAtOtherRatesKeepsOpusdecCountAndAlignment) {
    for (const char* name : {"s44", "m16"}) {
        const std::string in = p((std::string(name) + ".opus").c_str());
        const std::string ref = p((std::string(name) + "_ref.wav").c_str());
        run("opusdec --quiet --float " + in + " " + ref);
        const std::vector<float> want = wavFloats(ref);
        const Loaded got = load(in);
        ASSERT_TRUE(got.opened);
        EXPECT_EQ(got.format.sampleRate, name[0] == 's' ? 44100 : 16000);
        EXPECT_EQ(got.samples.size(), want.size()) << name;
        // Lag 0: the best match of a block from the start lies at offset 0.
        const int ch = got.format.numChannels;
        double best = 1e30;
        int bestLag = 99;
        for (int lag = -8; lag <= 8; ++lag) {
            double e = 0;
            for (size_t i = 4000; i < 8000; ++i) {
                const double d = got.samples[i * ch] - want[size_t(int64_t(i) + lag) * ch];
                e += d * d;
            }
            if (e < best) best = e, bestLag = lag;
        }
        EXPECT_EQ(bestLag, 0) << name;
    }
}

TEST_F(OggFiles, OpusHeaderRateZeroAnd96k) {
    std::vector<uint8_t> bytes = readFileBytes(p("s48.opus"));
    // The input rate sits at byte 12 of the first packet, 28 + 12 into the file (one page header
    // of 27 bytes and one lacing byte); the page's checksum is recomputed.
    auto setRate = [&](uint32_t rate) {
        std::vector<uint8_t> v = bytes;
        std::memcpy(&v[28 + 12], &rate, 4);
        ogg_page pg{v.data(), 28, v.data() + 28, v[27]};
        ogg_page_checksum_set(&pg);
        return v;
    };
    for (uint32_t rate : {0u, 96000u}) {
        writeFileBytes(p("rate.opus"), setRate(rate));
        const Loaded got = load(p("rate.opus"));
        ASSERT_TRUE(got.opened) << rate;
        EXPECT_EQ(got.format.sampleRate, 48000);
        EXPECT_EQ(got.samples.size(), load(p("s48.opus")).samples.size());
    }
}

// ---- Opus writing ----

TEST_F(OggFiles, OpusWriterGivesExactCountsAndClickAlignment) {
    struct Case {
        int rate, frames;
    } cases[] = {{44100, 44100 + 123}, {44100, 44100}, {48000, 48000}, {16000, 16000 + 77}};
    for (const Case& c : cases) {
        const std::vector<float> in = clickTrain(c.frames, 2);
        const std::string out = p("w.opus");
        ASSERT_TRUE(write(out, "OPUS", c.rate, 2, in)) << c.rate;
        const std::string info = capture("opusinfo " + out);
        EXPECT_EQ(info.find("WARNING"), std::string::npos) << info;
        EXPECT_EQ(info.find("ERROR"), std::string::npos) << info;
        run("opusdec --quiet --float --rate " + std::to_string(c.rate) + " " + out + " " + p("w.wav"));
        const std::vector<float> dec = wavFloats(p("w.wav"));
        EXPECT_EQ(dec.size(), in.size()) << c.rate;
        const Loaded ours = load(out);
        EXPECT_EQ(ours.samples.size(), in.size()) << c.rate;
        // The last packet ends the stream at the exact input length plus the pre-skip.
        _OGGFILE* f = OGGFILE_Open(out.c_str(), 0);
        ASSERT_NE(f, nullptr);
        const uint8_t* head = nullptr;
        ASSERT_GE(OGGFILE_ReadNextPacket(f, &head), 19);
        const int preskip = head[10] | head[11] << 8;
        int64_t granule = -1, lastGranule = -1;
        int eos = 0, lastEos = 0;
        while (OGGFILE_ReadNextPacket(f, nullptr) >= 0) {
            OGGFILE_GetPacketInfo(f, &granule, nullptr, &eos);
            lastGranule = granule;
            lastEos = eos;
        }
        OGGFILE_Close(f);
        EXPECT_EQ(lastEos, 1) << c.rate;
        EXPECT_EQ(lastGranule, (int64_t(c.frames) * 48000 + c.rate - 1) / c.rate + preskip) << c.rate;
        if (c.rate == 44100) {
            EXPECT_EQ(peakAt(dec, 2, 500, 2000), 1000);
            EXPECT_EQ(peakAt(ours.samples, 2, 500, 2000), 1000);
        }
    }
}

TEST_F(OggFiles, OpusWriterMappingAndBitRates) {
    const std::vector<float> six = tone(9600, 6, 48000);
    const uint64_t surround = uint64_t(0x3F) << 32;
    ASSERT_TRUE(write(p("f1.opus"), "OPUS", 48000, 6, six, surround));
    ASSERT_TRUE(write(p("f255.opus"), "OPUS", 48000, 6, six, 0));
    EXPECT_NE(capture("opusinfo " + p("f1.opus")).find("Family: 1"), std::string::npos);
    EXPECT_NE(capture("opusinfo " + p("f255.opus")).find("Family: 255"), std::string::npos);
    const Loaded back = load(p("f1.opus"));
    ASSERT_EQ(back.samples.size(), six.size());
    // Channels come back in their order: each channel's tone correlates with its own input.
    for (int c = 0; c < 6; ++c) {
        double same = 0, energy = 0;
        for (size_t i = 2000; i < 9000; ++i) {
            same += back.samples[i * 6 + c] * six[i * 6 + c];
            energy += six[i * 6 + c] * six[i * 6 + c];
        }
        EXPECT_GT(same / energy, 0.8) << c;
    }
    int error = 0;
    EXPECT_FALSE(write(p("b.opus"), "OPUS[opus_bitrate=400]", 48000, 1, tone(4800, 1, 48000), 0, nullptr, &error));
    EXPECT_EQ(error & 0x8000, 0x8000);
    // 600000 bit/s for one channel is taken and capped at 256000.
    std::vector<float> noise(48000 * 2);
    unsigned state = 7;
    for (float& x : noise) {
        state = state * 1664525u + 1013904223u;
        x = 0.5f * (float(state >> 9) / 8388608.0f - 1.0f);
    }
    ASSERT_TRUE(write(p("b.opus"), "OPUS[opus_bitrate=600000]", 48000, 1, noise));
    const std::string info = capture("opusinfo " + p("b.opus"));
    const size_t at = info.find("Average bitrate: ");
    ASSERT_NE(at, std::string::npos) << info;
    const double kbps = std::atof(info.c_str() + at + 17);
    EXPECT_GT(kbps, 150);
    EXPECT_LT(kbps, 300);
}

// ---- Vorbis ----

TEST_F(OggFiles, VorbisMatchesOggdecIncludingChains) {
    for (const char* name : {"s44", "m44"}) {
        const std::string in = p((std::string(name) + ".ogg").c_str());
        run("oggdec --quiet -R -b 16 -e 0 -s 1 -o " + p("ref.raw") + " " + in);
        const std::vector<int16_t> want = raw16(p("ref.raw"));
        const Loaded got = load(in);
        ASSERT_TRUE(got.opened);
        EXPECT_EQ(got.format.containerTag, 14);
        EXPECT_EQ(got.length * got.format.numChannels, int64_t(want.size()));
        const std::vector<int16_t> ours = as16(got.samples);
        ASSERT_EQ(ours.size(), want.size()) << name;
        EXPECT_LE(maxDiff(ours, want), 1) << name;
    }
    // A link at another rate ends the signal.
    run("sox " + p("m44.wav") + " -r 22050 " + p("m22.wav"));
    run("oggenc --quiet -s 3 " + p("m22.wav") + " -o " + p("m22.ogg"));
    concat(p("m44.ogg"), p("m22.ogg"), p("rates.ogg"));
    const Loaded rates = load(p("rates.ogg"));
    EXPECT_EQ(rates.samples.size(), load(p("m44.ogg")).samples.size());
    EXPECT_EQ(rates.length, int64_t(rates.samples.size()));
    // Stereo then mono: the mono link fills the left channel, the right is silent.
    const Loaded chain = load(p("chain.ogg"));
    const Loaded first = load(p("s44.ogg")), second = load(p("m44.ogg"));
    ASSERT_EQ(chain.samples.size(), first.samples.size() + second.samples.size() * 2);
    const size_t base = first.samples.size();
    for (size_t i = 0; i < second.samples.size(); i += 97) {
        EXPECT_FLOAT_EQ(chain.samples[base + 2 * i], second.samples[i]);
        EXPECT_EQ(chain.samples[base + 2 * i + 1], 0.0f);
    }
}

TEST_F(OggFiles, VorbisWriterModesAndTools) {
    const std::vector<float> in = tone(44100 + 321, 2, 44100);
    std::string params;
    ASSERT_TRUE(write(p("v.ogg"), "OGGVORBIS", 44100, 2, in, 0, &params));
    EXPECT_EQ(params, "vbr_mode=vbr,bitrate=128,use_vbr=1");
    const std::string info = capture("ogginfo " + p("v.ogg"));
    EXPECT_EQ(info.find("WARNING"), std::string::npos) << info;
    run("oggdec --quiet -R -o " + p("v.raw") + " " + p("v.ogg"));
    EXPECT_EQ(raw16(p("v.raw")).size(), in.size());
    EXPECT_EQ(load(p("v.ogg")).samples.size(), in.size());
    struct Mode {
        const char* format;
        const char* params;
    } modes[] = {
        {"OGGVORBIS[vbr_mode=cbr,bitrate=0]", "vbr_mode=cbr,bitrate=0,use_vbr=0"},
        {"OGGVORBIS[vbr_mode=cbr,bitrate=1000]", nullptr}, // steps down until libvorbis accepts
        {"OGGVORBIS[vbr_mode=abr,bitrate=128,min_bitrate=96]", "vbr_mode=abr,bitrate=128,max_bitrate=96,min_bitrate=0,use_vbr=1"},
    };
    for (const Mode& m : modes) {
        std::string got;
        ASSERT_TRUE(write(p("m.ogg"), m.format, 44100, 2, in, 0, &got)) << m.format;
        if (m.params) EXPECT_EQ(got, m.params);
        else EXPECT_EQ(got.rfind("vbr_mode=cbr,bitrate=", 0), 0u) << got;
    }
    int error = 0;
    EXPECT_FALSE(write(p("m.ogg"), "OGGVORBIS[vbr_mode=cbr,bitrate=3]", 44100, 2, in, 0, nullptr, &error));
}

TEST_F(OggFiles, WaveVorbisRoundTripAndTools) {
    const std::vector<float> in = tone(22050 + 1, 2, 44100);
    ASSERT_TRUE(write(p("wv.wav"), "WAVVORBIS", 44100, 2, in));
    const Loaded got = load(p("wv.wav"));
    ASSERT_TRUE(got.opened);
    EXPECT_EQ(got.format.containerTag, 3);
    EXPECT_EQ(got.format.coderTag, 68);
    EXPECT_EQ(got.length, int64_t(in.size() / 2));
    EXPECT_EQ(got.samples.size(), in.size());
    // The data chunk is a clean Ogg Vorbis stream that decodes like ours.
    std::vector<uint8_t> b = readFileBytes(p("wv.wav"));
    uint32_t riff = 0, data = 0;
    std::memcpy(&riff, &b[4], 4);
    EXPECT_EQ(riff + 8, b.size());
    EXPECT_EQ(b.size() % 2, 0u);
    const size_t dataAt = 12 + 8 + 26 + 8 + 4;
    ASSERT_EQ(std::memcmp(&b[dataAt], "data", 4), 0);
    std::memcpy(&data, &b[dataAt + 4], 4);
    ASSERT_LE(dataAt + 8 + data, b.size());
    writeFileBytes(p("inner.ogg"), std::vector<uint8_t>(b.begin() + long(dataAt + 8), b.begin() + long(dataAt + 8 + data)));
    const std::string info = capture("ogginfo " + p("inner.ogg"));
    EXPECT_EQ(info.find("WARNING"), std::string::npos) << info;
    const Loaded inner = load(p("inner.ogg"));
    ASSERT_EQ(inner.samples.size(), got.samples.size());
    EXPECT_EQ(maxDiff(as16(inner.samples), as16(got.samples)), 0);
    // Without a fact chunk the length is unknown (0).
    std::vector<uint8_t> noFact = b;
    std::memcpy(&noFact[12 + 8 + 26], "junk", 4);
    writeFileBytes(p("nofact.wav"), noFact);
    EXPECT_EQ(load(p("nofact.wav")).length, 0);
    // A fact count past the data: the reading ends with the data.
    std::vector<uint8_t> bigFact = b;
    const uint32_t huge = 0x7FFFFFF0;
    std::memcpy(&bigFact[12 + 8 + 26 + 8], &huge, 4);
    writeFileBytes(p("bigfact.wav"), bigFact);
    const Loaded big = load(p("bigfact.wav"));
    EXPECT_EQ(big.samples.size(), in.size());
    // Without a beginning-of-stream page the file does not open.
    std::vector<uint8_t> noBos = b;
    noBos[dataAt + 8 + 5] = 0;
    writeFileBytes(p("nobos.wav"), noBos);
    EXPECT_FALSE(load(p("nobos.wav"), "WAVVORBIS").opened);
    // Data past the file: reading stops at the file's end.
    std::vector<uint8_t> cut(b.begin(), b.end() - 600);
    writeFileBytes(p("cut.wav"), cut);
    const Loaded c = load(p("cut.wav"));
    EXPECT_TRUE(c.opened);
    EXPECT_LT(c.samples.size(), in.size());
}

TEST_F(OggFiles, MatroskaVorbisForFfmpeg) {
    const std::vector<float> in = tone(44100, 2, 44100);
    ASSERT_TRUE(write(p("v.mka"), "MKVVORBIS", 44100, 2, in));
    EXPECT_NE(capture("ffprobe -hide_banner " + p("v.mka")).find("vorbis"), std::string::npos);
    run("ffmpeg -y -loglevel error -i " + p("v.mka") + " -f s16le " + p("mka.raw"));
    const int64_t frames = int64_t(raw16(p("mka.raw")).size()) / 2;
    EXPECT_LE(std::llabs(frames - 44100), 2048);
}

} // namespace

namespace {

// Rewrites the checksum of the page that starts at pageStart, after an edit.
void fixChecksum(std::vector<uint8_t>& v, size_t pageStart) {
    const int segments = v[pageStart + 26];
    size_t body = 0;
    for (int i = 0; i < segments; ++i)
        body += v[pageStart + 27 + size_t(i)];
    ogg_page pg{v.data() + pageStart, long(27 + segments), v.data() + pageStart + 27 + segments, long(body)};
    ogg_page_checksum_set(&pg);
}

TEST_F(OggFiles, HostileOpusFilesEndCleanly) {
    const std::vector<uint8_t> good = readFileBytes(p("m16.opus"));
    struct Edit {
        const char* what;
        size_t at;
        uint8_t value;
        bool opens;
    } edits[] = {
        {"version 16", 28 + 8, 16, false},
        {"no channels", 28 + 9, 0, false},
        {"255 channels", 28 + 9, 255, false},
        {"pre-skip past the stream", 28 + 11, 0xFF, true},
    };
    for (const Edit& e : edits) {
        std::vector<uint8_t> v = good;
        v[e.at] = e.value;
        if (e.at == 28 + 11) v[28 + 10] = 0xFF;
        fixChecksum(v, 0);
        writeFileBytes(p("bad.opus"), v);
        const Loaded got = load(p("bad.opus"), "OPUS");
        EXPECT_EQ(got.opened, e.opens) << e.what;
        if (e.opens) {
            EXPECT_TRUE(got.samples.empty()) << e.what;
        }
    }
    // Damaged bytes inside the audio: the pages with bad checksums are passed over.
    std::vector<uint8_t> v = good;
    for (size_t i = v.size() / 3; i < v.size() / 2; i += 97)
        v[i] ^= 0x5A;
    writeFileBytes(p("crc.opus"), v);
    const Loaded damaged = load(p("crc.opus"));
    ASSERT_TRUE(damaged.opened);
    EXPECT_LT(damaged.samples.size(), load(p("m16.opus")).samples.size());
}

TEST(OggPacketReader, EndlessPacketAndBackwardGranules) {
    // Pages that only ever continue one packet: given up at 64 MiB.
    PageWriter a(3);
    a.packet({'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 1, 0, 0, 0x80, 0xBB, 0, 0, 0, 0, 0}, 0, true, false, 0);
    std::vector<uint8_t> bytes = a.bytes;
    std::vector<uint8_t> page(27 + 255 + 255 * 255, 0xAA);
    std::memcpy(page.data(), "OggS", 4);
    page[4] = 0;
    page[5] = 1; // continued
    std::memset(&page[6], 0xFF, 8); // no granule
    page[14] = 3;
    page[15] = page[16] = page[17] = 0;
    page[26] = 255;
    std::memset(&page[27], 255, 255);
    for (uint32_t seq = 1; seq < 1100; ++seq) {
        std::memcpy(&page[18], &seq, 4);
        fixChecksum(page, 0);
        bytes.insert(bytes.end(), page.begin(), page.end());
    }
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, bytes.data(), int64_t(bytes.size()));
    _OGGFILE* f = OGGFILE_OpenFromHandle(s, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(OGGFILE_ReadNextPacket(f, nullptr), 19);
    EXPECT_EQ(OGGFILE_ReadNextPacket(f, nullptr), -1);
    OGGFILE_Close(f);
    ZKIO_CloseFile(s);
}

TEST_F(OggFiles, OpusGranulesGoingBackwards) {
    // Every page's granule set below the previous one: decoding ends without a crash.
    std::vector<uint8_t> v = readFileBytes(p("m16.opus"));
    size_t at = 0;
    int64_t g = 1000000;
    while (at + 27 <= v.size() && !std::memcmp(&v[at], "OggS", 4)) {
        const int segments = v[at + 26];
        size_t body = 0;
        for (int i = 0; i < segments; ++i)
            body += v[at + 27 + size_t(i)];
        if (at > 0) {
            std::memcpy(&v[at + 6], &g, 8);
            g -= 100000;
            fixChecksum(v, at);
        }
        at += 27 + size_t(segments) + body;
    }
    writeFileBytes(p("back.opus"), v);
    const Loaded got = load(p("back.opus"));
    EXPECT_TRUE(got.opened);
}

} // namespace
