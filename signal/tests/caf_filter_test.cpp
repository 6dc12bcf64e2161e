#include "support/file_load.h"
#include "support/file_fixtures.h"
#include "support/tool_files.h"
#include "support/tool_commands.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_caf.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using filetest::Loaded;
using filetest::load;

bool save(const std::string& name, const char* formatText, int rate, int channels, const std::vector<float>& frames,
          int coder = 6, int bits = 32) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, bits);
    f.coderTag = uint16_t(coder);
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), formatText, &f, 0, nullptr);
    if (!file) return false;
    const int64_t n = int64_t(frames.size()) / channels;
    const bool wrote = AUDIO_WriteIEEEFloat(file, frames.data(), n) == n;
    return AUDIO_CloseFile(file) != 0 && wrote;
}

std::vector<float> rawFloats(const std::string& name) {
    const std::vector<uint8_t> bytes = readFileBytes(name);
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

std::vector<float> wave(size_t frames, int channels) {
    std::vector<float> v(frames * size_t(channels));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(0.7 * std::sin(double(i) * 0.013) * std::cos(double(i) * 0.0007));
    return v;
}

double worstDiff(const std::vector<float>& a, const std::vector<float>& b) {
    double worst = a.size() == b.size() ? 0 : 1e9;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::fabs(double(a[i]) - double(b[i])));
    return worst;
}

uint64_t be(const std::vector<uint8_t>& b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | b[at + size_t(i)];
    return v;
}

// Offset of a chunk's header, or -1.
int64_t chunkAt(const std::vector<uint8_t>& b, const char* type) {
    size_t at = 8;
    while (at + 12 <= b.size()) {
        if (std::memcmp(b.data() + at, type, 4) == 0) return int64_t(at);
        const int64_t size = int64_t(be(b, at + 4, 8));
        if (size < 0) return -1;
        at += 12 + size_t(size);
    }
    return -1;
}

class CafFilter : public testing::Test {
  protected:
    ScratchDir dir;
};

TEST(CafChunks, PacketTablesHeadersAndSizes) {
    struct Enc {
        int64_t value;
        std::vector<uint8_t> bytes;
    } encs[] = {{100, {0x64}}, {200, {0x81, 0x48}}, {20000, {0x81, 0x9C, 0x20}}, {0, {0}}};
    for (const Enc& e : encs) {
        uint8_t out[5];
        const int n = AUDIOCAF_EncodeVarInt(e.value, out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), e.bytes) << e.value;
    }
    _AUDIOCAFPACKETTABLE* t = AUDIOCAF_CreatePacketTable(0);
    t->numPackets = 10;
    EXPECT_EQ(AUDIOCAF_PacketTableSize(t, 20000), 54);
    EXPECT_EQ(AUDIOCAF_PacketTableSize(t, 1000), 44);
    AUDIOCAF_FreePacketTable(t);

    // A written table reads back; a 20-byte body and more packets than bytes are refused.
    _AUDIOCAFPACKETTABLE* w = AUDIOCAF_CreatePacketTable(3);
    w->numPackets = 3, w->validFrames = 9000, w->remainderFrames = 3288, w->cursor = 3;
    w->entries[0] = 100, w->entries[1] = 200, w->entries[2] = 20000;
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
    ASSERT_TRUE(AUDIOCAF_WritePacketTable(s, w, 30000));
    AUDIOCAF_FreePacketTable(w);
    ASSERT_TRUE(ZKIO_Seek(s, 0, 0));
    _AUDIOCAFCHUNK c{};
    ASSERT_TRUE(AUDIOCAF_ReadChunkHeader(s, &c));
    EXPECT_EQ(c.size, 24 + 6);
    _AUDIOCAFPACKETTABLE* r = AUDIOCAF_ReadPacketTable(s, c.size);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->numPackets, 3);
    EXPECT_EQ(r->validFrames, 9000);
    EXPECT_EQ(r->remainderFrames, 3288);
    EXPECT_EQ(r->entries[2], 20000);
    AUDIOCAF_FreePacketTable(r);
    ASSERT_TRUE(ZKIO_Seek(s, 12, 0));
    EXPECT_EQ(AUDIOCAF_ReadPacketTable(s, 20), nullptr);
    ZKIO_CloseFile(s);
    std::vector<uint8_t> huge = {0x40, 0, 0, 0, 0, 0, 0, 0}; // 2^62 packets
    huge.resize(24 + 16, 0);
    s = ZKIO_CreateMemoryStream(nullptr, huge.data(), int64_t(huge.size()));
    EXPECT_EQ(AUDIOCAF_ReadPacketTable(s, int64_t(huge.size())), nullptr);
    ZKIO_CloseFile(s);

    const uint8_t v1[8] = {'c', 'a', 'f', 'f', 0, 1, 0x12, 0x34}, v2[8] = {'c', 'a', 'f', 'f', 0, 2, 0, 0};
    s = ZKIO_CreateMemoryStream(nullptr, v1, 8);
    EXPECT_TRUE(AUDIOCAF_CheckFileHeader(s));
    ZKIO_CloseFile(s);
    s = ZKIO_CreateMemoryStream(nullptr, v2, 8);
    EXPECT_FALSE(AUDIOCAF_CheckFileHeader(s));
    ZKIO_CloseFile(s);

    _AUDIOCAFINFO* info = AUDIOCAF_CreateInfoString(4);
    info->entries[0] = {"title", "a"};
    info->entries[1] = {"year", "2024"};
    info->count = 2;
    EXPECT_EQ(AUDIOCAF_InfoStringsSize(info), 22);
    std::free(info);

    // Counts of 2^32 - 1 and offsets past the data stay within their bodies.
    const std::vector<uint8_t> infoBody = {0xFF, 0xFF, 0xFF, 0xFF, 'k', 0, 'v', 0, 'x'};
    s = ZKIO_CreateMemoryStream(nullptr, infoBody.data(), int64_t(infoBody.size()));
    _AUDIOCAFINFO* hostile = AUDIOCAF_ReadInfoStrings(s, int64_t(infoBody.size()));
    ASSERT_NE(hostile, nullptr);
    EXPECT_EQ(hostile->count, 1);
    EXPECT_STREQ(hostile->entries[0].value, "v");
    std::free(hostile);
    ZKIO_CloseFile(s);
    const std::vector<uint8_t> strgBody = {0, 0, 0, 1, 0, 0, 0, 7, 0x7F, 0, 0, 0, 0, 0, 0, 0, 'a', 0};
    s = ZKIO_CreateMemoryStream(nullptr, strgBody.data(), int64_t(strgBody.size()));
    _AUDIOCAFSTRINGS* strg = AUDIOCAF_ReadStrings(s, int64_t(strgBody.size()));
    ASSERT_NE(strg, nullptr);
    EXPECT_STREQ(AUDIOCAF_findString(strg, 7), "");
    std::free(strg);
    ZKIO_CloseFile(s);
    const uint8_t counts[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    s = ZKIO_CreateMemoryStream(nullptr, counts, 8);
    EXPECT_EQ(AUDIOCAF_ReadMarkerChunk(s, 8), nullptr);
    ZKIO_Seek(s, 0, 0);
    EXPECT_EQ(AUDIOCAF_ReadRegionChunk(s, 8), nullptr);
    ZKIO_CloseFile(s);

    _AUDIOCAFMARKER m[3] = {};
    _AUDIOCAFMARKERS marks{0, 3, m};
    EXPECT_EQ(AUDIOCAF_MarkerChunkSize(&marks), 92);
    marks.count = 0;
    EXPECT_EQ(AUDIOCAF_MarkerChunkSize(&marks), 0);
    s = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
    EXPECT_TRUE(AUDIOCAF_WriteMarkerChunk(s, &marks));
    EXPECT_EQ(ZKIO_FileSize(s), 0);
    ZKIO_CloseFile(s);
}

TEST_F(CafFilter, ReadsWhatFfmpegAndLibsndfileWrite) {
    const std::vector<int16_t> pcm = sigtest::testSignal(30000, 2);
    sigtest::ToolDir tools("caf");
    tools.write("ref.wav", sigtest::pcmWav(pcm, 2, 48000));
    const std::string ref = tools.path("ref.wav");
    struct Case {
        std::string name, command;
        int coder;
        double tolerance;
    } cases[] = {
        {"s16.caf", "ffmpeg -y -i " + ref + " -c:a pcm_s16be ", 1, 0},
        {"s24.caf", "ffmpeg -y -i " + ref + " -c:a pcm_s24le ", 1, 0},
        {"f32.caf", "ffmpeg -y -i " + ref + " -c:a pcm_f32le ", 6, 0},
        {"f64.caf", "ffmpeg -y -i " + ref + " -c:a pcm_f64be ", 7, 0},
        {"alaw.caf", "ffmpeg -y -i " + ref + " -c:a pcm_alaw ", 8, 0},
        {"ulaw.caf", "ffmpeg -y -i " + ref + " -c:a pcm_mulaw ", 9, 0},
        // ffmpeg carries its IMA4 predictor across packets instead of each packet's header.
        {"ima4.caf", "ffmpeg -y -i " + ref + " -c:a adpcm_ima_qt ", 30, 127.0 / 32768},
        {"alac.caf", "ffmpeg -y -i " + ref + " -c:a alac ", 99, 0},
        // ffmpeg decodes Opus with its own decoder, which rounds apart from libopus.
        {"opus.caf", "ffmpeg -y -i " + ref + " -c:a libopus ", 74, 1e-2},
        {"sfalac.caf", "sndfile-convert -alac16 " + ref + " ", 99, 0},
        {"sf24.caf", "sndfile-convert -pcm24 " + ref + " ", 1, 0},
        {"sfulaw.caf", "sndfile-convert -ulaw " + ref + " ", 9, 0},
    };
    for (const Case& c : cases) {
        const std::string path = tools.path(c.name);
        run(c.command + path);
        run("ffmpeg -y -i " + path + " -f f32le -c:a pcm_f32le " + path + ".f32");
        const Loaded got = load(path);
        ASSERT_TRUE(got.opened) << c.name;
        EXPECT_EQ(got.format.coderTag, c.coder) << c.name;
        EXPECT_EQ(got.format.numChannels, 2) << c.name;
        EXPECT_EQ(got.format.sampleRate, 48000) << c.name;
        std::vector<float> ff = rawFloats(path + ".f32");
        EXPECT_EQ(got.length, int64_t(ff.size() / 2)) << c.name;
        EXPECT_LE(worstDiff(got.samples, ff), c.tolerance) << c.name;
    }
}

TEST_F(CafFilter, OthersDecodeWhatItWrites) {
    const std::vector<float> frames = wave(10000, 2);
    struct Case {
        const char* tag;
        int coder, bits;
        const char* sndfile; // libsndfile's output coding, or none
        double tolerance;
    } cases[] = {
        {"CAFPCM[dither=no]", 1, 16, "-pcm24", 1.0 / 32768}, {"CAFPCM[dither=no]", 1, 24, "-pcm24", 1.0 / 8388608},
        {"CAFFLOAT", 6, 32, "-float32", 0},                  {"CAFFLOAT64", 7, 64, "-float32", 0},
        {"CAFALAW", 8, 16, "-pcm24", 1.0 / 60},              {"CAFULAW", 9, 16, "-pcm24", 1.0 / 60},
        {"CAFIMA4", 30, 16, nullptr, 0.1},                   {"CAFALAC", 99, 16, "-pcm24", 1.0 / 32768},
    };
    for (const Case& c : cases) {
        const std::string path = dir.path(std::string("out") + std::to_string(&c - cases) + ".caf");
        ASSERT_TRUE(save(path, c.tag, 44100, 2, frames, c.coder, c.bits)) << c.tag;
        const Loaded ours = load(path);
        ASSERT_TRUE(ours.opened) << c.tag;
        EXPECT_EQ(ours.format.coderTag, c.coder) << c.tag;
        EXPECT_LE(worstDiff(ours.samples, frames), c.tolerance) << c.tag;
        run("ffmpeg -y -i " + path + " -f f32le -c:a pcm_f32le " + path + ".ff");
        // ffmpeg decodes IMA4's last packet whole.
        std::vector<float> ff = rawFloats(path + ".ff");
        if (c.coder == 30 && ff.size() > ours.samples.size()) ff.resize(ours.samples.size());
        EXPECT_LE(worstDiff(ff, ours.samples), c.coder == 30 ? 127.0 / 32768 : 1e-7) << "ffmpeg " << c.tag;
        if (c.sndfile) {
            run(std::string("sndfile-convert ") + c.sndfile + " " + path + " " + path + ".wav");
            const Loaded sf = load(path + ".wav");
            EXPECT_LE(worstDiff(sf.samples, ours.samples), 1e-7) << "libsndfile " << c.tag;
        }
    }
}

TEST_F(CafFilter, LayoutOfWrittenFiles) {
    const std::vector<float> frames = wave(10000, 2);
    const std::string pcm = dir.path("pcm.caf");
    ASSERT_TRUE(save(pcm, "CAFPCM[nbits=16]", 44100, 2, frames, 1, 16));
    std::vector<uint8_t> b = readFileBytes(pcm);
    ASSERT_EQ(b.size(), 4096u + 40000u);
    EXPECT_EQ(std::memcmp(b.data() + 20 + 8, "lpcm", 4), 0);
    EXPECT_EQ(be(b, 20 + 12, 4), 0u);
    EXPECT_EQ(be(b, 20 + 16, 4), 4u);
    EXPECT_EQ(be(b, 20 + 28, 4), 16u);
    EXPECT_EQ(chunkAt(b, "data"), 4096 - 16);
    EXPECT_EQ(be(b, 4096 - 12, 8), 40004u);

    ASSERT_TRUE(save(pcm, "CAFPCM[nbits=16,regions_size=5000]", 44100, 2, frames, 1, 16));
    EXPECT_EQ(chunkAt(readFileBytes(pcm), "data"), 8192 - 16);

    // Packet tables: announced or not, they describe the frames written.
    struct Pakt {
        const char* tag;
        int64_t frames;
        uint64_t packets, valid, remainder;
    } pakts[] = {
        {"CAFALAC[numsamples=5000]", 5000, 2, 5000, 0}, {"CAFALAC[numsamples=8192]", 8192, 2, 8192, 0},
        {"CAFALAC", 20000, 5, 20000, 0},                {"CAFALAC[numsamples=100]", 9000, 3, 9000, 0},
        {"CAFIMA4[numsamples=100]", 100, 0, 100, 28},   {"CAFIMA4", 130, 0, 130, 62},
    };
    for (const Pakt& p : pakts) {
        const std::string path = dir.path("p.caf");
        const std::vector<float> some = wave(size_t(p.frames), 2);
        ASSERT_TRUE(save(path, p.tag, 44100, 2, some, 1, 16)) << p.tag;
        b = readFileBytes(path);
        const int64_t at = chunkAt(b, "pakt");
        ASSERT_GT(at, 0) << p.tag;
        EXPECT_EQ(be(b, size_t(at) + 12, 8), p.packets) << p.tag;
        EXPECT_EQ(be(b, size_t(at) + 20, 8), p.valid) << p.tag;
        EXPECT_EQ(be(b, size_t(at) + 32, 4), p.remainder) << p.tag;
        EXPECT_GT(chunkAt(b, "data"), at) << p.tag;
        const Loaded back = load(path);
        EXPECT_EQ(back.length, p.frames) << p.tag;
        EXPECT_LE(worstDiff(back.samples, some), p.tag[3] == 'A' ? 1.0 / 32768 : 0.1) << p.tag;
    }
    EXPECT_FALSE(save(dir.path("aac.caf"), "CAFAAC", 44100, 2, frames));

    // A data chunk whose size was never written runs to the end of the file.
    ASSERT_TRUE(save(pcm, "CAFPCM[nbits=16]", 44100, 2, frames, 1, 16));
    b = readFileBytes(pcm);
    for (int i = 0; i < 8; ++i)
        b[4096 - 12 + size_t(i)] = 0xFF;
    writeFileBytes(pcm, b);
    EXPECT_EQ(load(pcm).length, 10000);
}

// A minimal file: header, desc, then the given chunks.
std::vector<uint8_t> cafImage(const char* format, uint32_t channels, uint32_t bits, uint32_t fpp, uint32_t bpp,
                              const std::vector<uint8_t>& chunks, double rate = 44100) {
    std::vector<uint8_t> v = {'c', 'a', 'f', 'f', 0, 1, 0, 0, 'd', 'e', 's', 'c', 0, 0, 0, 0, 0, 0, 0, 32};
    auto put = [&](uint64_t x, int n) {
        for (int i = n - 1; i >= 0; --i)
            v.push_back(uint8_t(x >> (8 * i)));
    };
    uint64_t bitsOfRate;
    std::memcpy(&bitsOfRate, &rate, 8);
    put(bitsOfRate, 8);
    v.insert(v.end(), format, format + 4);
    put(0, 4), put(bpp, 4), put(fpp, 4), put(channels, 4), put(bits, 4);
    v.insert(v.end(), chunks.begin(), chunks.end());
    return v;
}

std::vector<uint8_t> chunk(const char* type, int64_t size, std::vector<uint8_t> body) {
    std::vector<uint8_t> v(type, type + 4);
    for (int i = 7; i >= 0; --i)
        v.push_back(uint8_t(uint64_t(size) >> (8 * i)));
    v.insert(v.end(), body.begin(), body.end());
    return v;
}

TEST_F(CafFilter, BadInputFailsCleanly) {
    const std::vector<uint8_t> data = chunk("data", 12, {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    std::vector<uint8_t> paktHuge(24, 0);
    paktHuge[3] = 0x40;
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        int error;
    } cases[] = {
        {"ten channels", cafImage("lpcm", 10, 16, 1, 20, data), AUDIOFILE_ERROR_CHANNELS},
        {"unknown format", cafImage("xyzw", 2, 16, 1, 4, data), -1},
        {"no data", cafImage("lpcm", 2, 16, 1, 4, {}), -1},
        {"alac without pakt", cafImage("alac", 2, 16, 4096, 0, data), -1},
        {"huge pakt", cafImage("alac", 2, 16, 4096, 0, chunk("pakt", 24, paktHuge)), -1},
        {"cut kuki", cafImage("alac", 2, 16, 4096, 0, chunk("kuki", 48, {1, 2, 3})), -1},
        {"zero frames per packet", cafImage("aac ", 2, 0, 0, 0, data), -1},
        {"opus at 44100", cafImage("opus", 2, 0, 960, 0, chunk("pakt", 25, std::vector<uint8_t>(25, 0))), -1},
        {"nan rate", cafImage("lpcm", 2, 16, 1, 4, data, std::nan("")), -1},
        {"negative chunk", cafImage("lpcm", 2, 16, 1, 4, chunk("free", -2, {})), -1},
        {"lying es descriptor", cafImage("aac ", 2, 0, 1024, 0, chunk("kuki", 6, {3, 0x80, 0x80, 0x80, 0x7F, 0})), -1},
    };
    for (const Case& c : cases) {
        const std::string path = dir.path("bad.caf");
        writeFileBytes(path, c.image);
        const Loaded got = load(path, "CAF");
        EXPECT_FALSE(got.opened) << c.name;
        if (c.error >= 0) {
            EXPECT_EQ(got.error, c.error) << c.name;
        }
    }
    // desc not first: the probe refuses.
    std::vector<uint8_t> late = cafImage("lpcm", 2, 16, 1, 4, data);
    late.insert(late.begin() + 8, {'f', 'r', 'e', 'e', 0, 0, 0, 0, 0, 0, 0, 0});
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, late.data(), int64_t(late.size()));
    EXPECT_FALSE(CAFFormatFilter.probe(s));
    ZKIO_CloseFile(s);
    // data past the end keeps the frames the file holds.
    const std::string path = dir.path("short.caf");
    writeFileBytes(path, cafImage("lpcm", 2, 16, 1, 4, chunk("data", 1000, {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8})));
    EXPECT_EQ(load(path, "CAF").length, 2);
}

} // namespace

namespace {

// ffmpeg's AAC frames (ADTS headers stripped) in a CAF with an ES-descriptor cookie and a table.
std::vector<uint8_t> aacCaf(const std::vector<uint8_t>& adts, int rate, int channels, size_t* packets) {
    std::vector<std::vector<uint8_t>> frames;
    int freqIndex = 0, object = 2;
    for (size_t at = 0; at + 7 <= adts.size();) {
        const uint8_t* h = adts.data() + at;
        if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) break;
        const size_t length = size_t((h[3] & 3) << 11 | h[4] << 3 | h[5] >> 5);
        const size_t header = (h[1] & 1) ? 7 : 9;
        if (length < header || at + length > adts.size()) break;
        object = (h[2] >> 6) + 1, freqIndex = (h[2] >> 2) & 15;
        frames.emplace_back(h + header, h + length);
        at += length;
    }
    *packets = frames.size();
    std::vector<uint8_t> v = {'c', 'a', 'f', 'f', 0, 1, 0, 0};
    auto put = [&](uint64_t x, int n) {
        for (int i = n - 1; i >= 0; --i)
            v.push_back(uint8_t(x >> (8 * i)));
    };
    auto hdr = [&](const char* t, int64_t n) {
        v.insert(v.end(), t, t + 4);
        put(uint64_t(n), 8);
    };
    const double r = rate;
    uint64_t rb;
    std::memcpy(&rb, &r, 8);
    hdr("desc", 32), put(rb, 8), v.insert(v.end(), {'a', 'a', 'c', ' '});
    put(2, 4), put(0, 4), put(1024, 4), put(uint64_t(channels), 4), put(0, 4);
    const uint8_t asc[2] = {uint8_t(object << 3 | freqIndex >> 1), uint8_t((freqIndex & 1) << 7 | channels << 3)};
    auto len4 = [&](std::vector<uint8_t>& out, uint32_t n) {
        out.insert(out.end(), {0x80, 0x80, 0x80, uint8_t(n)});
    };
    std::vector<uint8_t> es = {0, 0, 0, 4};
    len4(es, 20);
    es.insert(es.end(), {0x40, 0x15, 0, 0x18, 0, 0, 1, 0xF4, 0, 0, 0x01, 0xF4, 0, 0x05});
    len4(es, 2);
    es.insert(es.end(), asc, asc + 2);
    es.insert(es.end(), {0x06});
    len4(es, 1);
    es.push_back(2);
    std::vector<uint8_t> kuki = {3};
    len4(kuki, uint32_t(es.size()));
    kuki.insert(kuki.end(), es.begin(), es.end());
    hdr("kuki", int64_t(kuki.size())), v.insert(v.end(), kuki.begin(), kuki.end());
    std::vector<uint8_t> table;
    size_t total = 0;
    for (const auto& f : frames) {
        uint8_t e[5];
        const int n = AUDIOCAF_EncodeVarInt(int64_t(f.size()), e);
        table.insert(table.end(), e, e + n);
        total += f.size();
    }
    hdr("pakt", int64_t(24 + table.size()));
    put(frames.size(), 8), put(frames.size() * 1024, 8), put(0, 4), put(0, 4);
    v.insert(v.end(), table.begin(), table.end());
    hdr("data", int64_t(4 + total)), put(0, 4);
    for (const auto& f : frames)
        v.insert(v.end(), f.begin(), f.end());
    return v;
}

} // namespace

TEST_F(CafFilter, AacMatchesFfmpegsDecode) {
    const std::vector<int16_t> pcm = sigtest::testSignal(44100, 2);
    sigtest::ToolDir tools("cafaac");
    tools.write("ref.wav", sigtest::pcmWav(pcm, 2, 44100));
    // Noise substitution draws random numbers: decoders agree only without it.
    run("ffmpeg -y -i " + tools.path("ref.wav") + " -c:a aac -aac_pns 0 -b:a 192k -f adts " + tools.path("a.aac"));
    run("ffmpeg -y -i " + tools.path("a.aac") + " -f f32le " + tools.path("a.f32"));
    size_t packets = 0;
    const std::string path = tools.path("a.caf");
    writeFileBytes(path, aacCaf(readFileBytes(tools.path("a.aac")), 44100, 2, &packets));
    ASSERT_GT(packets, 40u);
    const Loaded got = load(path);
    ASSERT_TRUE(got.opened);
    EXPECT_EQ(got.format.coderTag, 130);
    const std::vector<float> ff = rawFloats(tools.path("a.f32"));
    const size_t n = std::min(ff.size(), got.samples.size());
    ASSERT_GT(n, 80000u);
    double signal = 0, noise = 0;
    // FAAD2 holds back the first packet's output, which ffmpeg gives as the codec's delay.
    const size_t skip = 2 * 1024;
    for (size_t i = 0; i + skip < n; ++i) {
        const double x = ff[i + skip], y = got.samples[i];
        signal += x * x;
        noise += (x - y) * (x - y);
    }
    EXPECT_GT(10 * std::log10(signal / std::max(noise, 1e-30)), 60.0);
}
