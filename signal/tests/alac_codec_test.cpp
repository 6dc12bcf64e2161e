// The ALAC packet functions: bit-exact round trips, packet bounds, cookie depths, hostile cookies
// and packets, and packets exchanged with ffmpeg (CAF, M4A) and audiotools' own
// pure-Python coder (its compiled one does not run under this Python).
#include "support/tool_files.h"
#include "zavokit/zk_settings.h"
#include "zavosignal/audio_alac.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using sigtest::ToolDir;

// Integer samples of `bits` in floats, so a converter without dither gives them back exactly.
std::vector<float> exactSignal(int frames, int channels, int bits, unsigned seed) {
    std::mt19937 rng(seed);
    const double scale = double(1 << (bits - 1));
    std::uniform_int_distribution<int> noise(-200, 200);
    std::vector<float> v(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            double x = 0.6 * std::sin(2 * M_PI * (200.0 + 150.0 * c) * i / 44100.0) * scale + noise(rng);
            if (i % 997 == 0) x = (c & 1) ? -scale : scale - 1; // full scale both ways
            x = std::max(-scale, std::min(scale - 1, std::round(x)));
            v[size_t(i) * size_t(channels) + size_t(c)] = float(x / scale);
        }
    return v;
}

struct Packets {
    std::vector<uint8_t> cookie;
    std::vector<std::vector<uint8_t>> packets;
};

// Codes frames (the last packet short) with a fresh encoder.
Packets encode(const std::vector<float>& in, int channels, int bits, int rate = 44100) {
    Packets p;
    _ALACENCODER* e = ALACEncoderNew();
    _audio_format f{};
    f.sampleRate = rate, f.numChannels = int16_t(channels), f.bitsPerSample = int16_t(bits);
    EXPECT_EQ(ALACEncoderInit(e, &f), 1);
    uint32_t size = 0;
    void* cookie = ALACEncoderGetCookie(e, &size);
    EXPECT_NE(cookie, nullptr);
    if (cookie) p.cookie.assign(static_cast<uint8_t*>(cookie), static_cast<uint8_t*>(cookie) + size);
    std::free(cookie);
    std::vector<uint8_t> out(size_t(ALACEncoderMaxPacketSize(bits, channels)));
    const int frames = int(in.size() / size_t(channels));
    for (int at = 0; at < frames; at += ALAC_FRAMES_PER_PACKET) {
        const int n = std::min(ALAC_FRAMES_PER_PACKET, frames - at);
        const float* src = in.data() + size_t(at) * size_t(channels);
        const int bytes = n == ALAC_FRAMES_PER_PACKET ? ALACEncoderEncode(e, src, out.data(), int(out.size()))
                                                      : ALACEncoderEncodeFrames(e, src, n, out.data(), int(out.size()));
        EXPECT_GT(bytes, 0);
        p.packets.emplace_back(out.begin(), out.begin() + std::max(bytes, 0));
    }
    ALACEncoderDelete(e);
    return p;
}

std::vector<float> decode(const Packets& p, int channels, int* depth = nullptr) {
    std::vector<float> all;
    _ALACDECODER* d = ALACDecoderNew();
    _audio_format f{};
    EXPECT_EQ(ALACDecoderInit(d, p.cookie.data(), uint32_t(p.cookie.size()), &f), 1);
    if (depth) *depth = f.bitsPerSample;
    std::vector<float> out(size_t(ALAC_FRAMES_PER_PACKET) * size_t(channels));
    for (const auto& pk : p.packets) {
        const int n = ALACDecoderDecode(d, pk.data(), uint32_t(pk.size()), out.data(), ALAC_FRAMES_PER_PACKET,
                                        uint32_t(channels));
        EXPECT_GT(n, 0);
        all.insert(all.end(), out.begin(), out.begin() + long(std::max(n, 0)) * channels);
    }
    ALACDecoderDelete(d);
    return all;
}

class Alac : public ::testing::Test {
  protected:
    // Exact integer input must come back exactly: no dither noise on the way in.
    static void SetUpTestSuite() { ZKSETTINGS_ChangeEx(nullptr, "libmirva.dither.default=no"); }
};

TEST_F(Alac, RoundTripsBitExact) {
    for (int bits : {16, 24})
        for (int channels = 1; channels <= 8; ++channels) {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " channels");
            const auto in = exactSignal(4096 * 2 + 1000, channels, bits, unsigned(channels));
            int depth = 0;
            const auto out = decode(encode(in, channels, bits), channels, &depth);
            EXPECT_EQ(depth, bits);
            ASSERT_EQ(out.size(), in.size());
            EXPECT_EQ(out, in);
        }
}

TEST_F(Alac, PacketBoundsAndTargetWidths) {
    EXPECT_EQ(ALACEncoderMaxPacketSize(16, 2), 24577);
    EXPECT_EQ(ALACEncoderMaxPacketSize(24, 2), 32769);
    EXPECT_EQ(ALACEncoderMaxPacketSize(32, 2), 40961);
    EXPECT_EQ(ALACEncoderMaxPacketSize(8, 1), 12289);
    // target bits -> depth the cookie announces (above 24 is coded as 24)
    for (auto [target, depth] : {std::pair{8, 16}, {16, 16}, {20, 24}, {24, 24}, {32, 24}}) {
        const auto p = encode(exactSignal(100, 2, 16, 1), 2, target);
        ASSERT_EQ(p.cookie.size(), 24u);
        EXPECT_EQ(p.cookie[5], depth) << target;
    }
    // A packet that would not fit the capacity fails; a fitting one works afterwards.
    _ALACENCODER* e = ALACEncoderNew();
    _audio_format f{44100, 2, 16, 0, 0, 0, nullptr, nullptr};
    EXPECT_EQ(ALACEncoderGetCookie(e, nullptr), nullptr); // before Init
    ASSERT_EQ(ALACEncoderInit(e, &f), 1);
    std::vector<float> noise(4096 * 2);
    std::mt19937 rng(3);
    for (auto& x : noise) x = std::uniform_real_distribution<float>(-1, 1)(rng);
    std::vector<uint8_t> out(size_t(ALACEncoderMaxPacketSize(16, 2)));
    EXPECT_EQ(ALACEncoderEncode(e, noise.data(), out.data(), 100), 0);
    EXPECT_GT(ALACEncoderEncode(e, noise.data(), out.data(), int(out.size())), 0);
    EXPECT_EQ(ALACEncoderEncodeFrames(e, noise.data(), 0, out.data(), int(out.size())), 0);
    EXPECT_EQ(ALACEncoderEncodeFrames(e, noise.data(), 4097, out.data(), int(out.size())), 0);
    f.numChannels = 9;
    EXPECT_EQ(ALACEncoderInit(e, &f), 0);
    EXPECT_EQ(ALACEncoderDelete(e), 1);
    EXPECT_EQ(ALACEncoderDelete(nullptr), 0);
    EXPECT_EQ(ALACDecoderDelete(nullptr), 0);
}

// A cookie: frame length, depth and channels as given.
std::vector<uint8_t> cookie(uint32_t frameLength, int depth, int channels) {
    std::vector<uint8_t> c = {0, 0, 0, 0, 0, uint8_t(depth), 40, 10, 14, uint8_t(channels), 0, 255,
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAC, 0x44};
    for (int i = 0; i < 4; ++i) c[size_t(i)] = uint8_t(frameLength >> (24 - 8 * i));
    return c;
}

TEST_F(Alac, HostileCookiesFailInit) {
    struct Case {
        uint32_t frameLength;
        int depth, channels;
        int ok;
    } cases[] = {{4096, 16, 0, 0},  {4096, 16, 33, 0}, {4096, 16, 9, 0},     {4096, 0, 2, 0},
                 {4096, 33, 2, 0},  {4096, 8, 2, 0},   {0, 16, 2, 0},        {0xFFFFFFFFu, 16, 2, 0},
                 {65537, 16, 2, 0}, {4096, 16, 8, 1},  {65536, 32, 1, 1},    {4096, 20, 2, 1}};
    for (const auto& c : cases) {
        _ALACDECODER* d = ALACDecoderNew();
        const auto k = cookie(c.frameLength, c.depth, c.channels);
        _audio_format f{};
        EXPECT_EQ(ALACDecoderInit(d, k.data(), uint32_t(k.size()), &f), c.ok)
            << c.frameLength << " " << c.depth << " " << c.channels;
        EXPECT_EQ(ALACDecoderInit(d, k.data(), 23, &f), 0); // cut
        ALACDecoderDelete(d);
    }
    EXPECT_EQ(ALACDecoderInit(nullptr, nullptr, 0, nullptr), 0);
}

TEST_F(Alac, CutAndRandomPacketsFailAndTheDecoderGoesOn) {
    const auto in = exactSignal(4096 * 3, 2, 16, 9);
    const Packets p = encode(in, 2, 16);
    _ALACDECODER* d = ALACDecoderNew();
    ASSERT_EQ(ALACDecoderInit(d, p.cookie.data(), uint32_t(p.cookie.size()), nullptr), 1);
    std::vector<float> out(4096 * 2);
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> junk = p.packets[1];
        if (round & 1) {
            junk.resize(size_t(rng() % junk.size()));
        } else {
            for (int k = 0; k < 20; ++k) junk[rng() % junk.size()] = uint8_t(rng());
        }
        if (junk.empty()) junk.push_back(0);
        const int n = ALACDecoderDecode(d, junk.data(), uint32_t(junk.size()), out.data(), 4096, 2);
        EXPECT_LE(n, 4096);
    }
    EXPECT_EQ(ALACDecoderDecode(d, p.packets[0].data(), 0, out.data(), 4096, 2), 0);
    EXPECT_EQ(ALACDecoderDecode(d, p.packets[0].data(), uint32_t(p.packets[0].size()), out.data(), 4096, 3), 0);
    ASSERT_EQ(ALACDecoderDecode(d, p.packets[0].data(), uint32_t(p.packets[0].size()), out.data(), 4096, 2), 4096);
    EXPECT_EQ(std::memcmp(out.data(), in.data(), out.size() * sizeof(float)), 0);
    ALACDecoderDelete(d);
}

// A hand-made uncompressed 20-bit mono packet of four samples.
TEST_F(Alac, TwentyBitStreamsDecode) {
    const int32_t samples[4] = {0x7FFFF, -0x80000, 12345, -1};
    std::vector<uint8_t> bytes;
    uint64_t acc = 0;
    int n = 0;
    auto put = [&](uint32_t v, int bits) {
        for (int b = bits - 1; b >= 0; --b) {
            acc = (acc << 1) | ((v >> b) & 1);
            if (++n == 8) bytes.push_back(uint8_t(acc)), acc = 0, n = 0;
        }
    };
    put(0, 3), put(0, 4), put(0, 12), put(1, 1), put(0, 2), put(1, 1), put(4, 32);
    for (int32_t s : samples) put(uint32_t(s) & 0xFFFFF, 20);
    put(7, 3);
    while (n) put(0, 1);
    const auto k = cookie(4096, 20, 1);
    _ALACDECODER* d = ALACDecoderNew();
    _audio_format f{};
    ASSERT_EQ(ALACDecoderInit(d, k.data(), uint32_t(k.size()), &f), 1);
    EXPECT_EQ(f.bitsPerSample, 20);
    float out[4096];
    ASSERT_EQ(ALACDecoderDecode(d, bytes.data(), uint32_t(bytes.size()), out, 4096, 1), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], float(samples[i]) / float(1 << 19)) << i;
    ALACDecoderDelete(d);
}

// ---- Files the tools read and write ----

void be(std::vector<uint8_t>& v, uint64_t x, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) v.push_back(uint8_t(x >> (8 * i)));
}
uint64_t rd(const std::vector<uint8_t>& v, size_t at, int bytes) {
    uint64_t x = 0;
    for (int i = 0; i < bytes; ++i) x = (x << 8) | v.at(at + size_t(i));
    return x;
}

// A CAF image of ALAC packets.
std::vector<uint8_t> cafOf(const Packets& p, int channels, int depth, int rate, int64_t frames) {
    std::vector<uint8_t> v = {'c', 'a', 'f', 'f', 0, 1, 0, 0};
    auto chunk = [&](const char* id, const std::vector<uint8_t>& body) {
        v.insert(v.end(), id, id + 4);
        be(v, body.size(), 8);
        v.insert(v.end(), body.begin(), body.end());
    };
    std::vector<uint8_t> desc;
    double r = rate;
    uint64_t bits;
    std::memcpy(&bits, &r, 8);
    be(desc, bits, 8), desc.insert(desc.end(), {'a', 'l', 'a', 'c'});
    be(desc, depth == 16 ? 1 : depth == 20 ? 2 : depth == 24 ? 3 : 4, 4), be(desc, 0, 4), be(desc, 4096, 4);
    be(desc, uint64_t(channels), 4), be(desc, 0, 4);
    chunk("desc", desc);
    chunk("kuki", p.cookie);
    std::vector<uint8_t> pakt;
    be(pakt, p.packets.size(), 8), be(pakt, uint64_t(frames), 8), be(pakt, 0, 4);
    be(pakt, uint64_t(int64_t(p.packets.size()) * 4096 - frames), 4);
    for (const auto& pk : p.packets) {
        uint32_t s = uint32_t(pk.size());
        std::vector<uint8_t> ber;
        do ber.insert(ber.begin(), uint8_t((s & 0x7F) | (ber.empty() ? 0 : 0x80))), s >>= 7;
        while (s);
        pakt.insert(pakt.end(), ber.begin(), ber.end());
    }
    chunk("pakt", pakt);
    std::vector<uint8_t> data = {0, 0, 0, 1};
    for (const auto& pk : p.packets) data.insert(data.end(), pk.begin(), pk.end());
    chunk("data", data);
    return v;
}

// Cookie and packets of a CAF file of ALAC.
Packets packetsOfCaf(const std::vector<uint8_t>& f) {
    Packets p;
    std::vector<uint32_t> sizes;
    size_t data = 0, dataSize = 0;
    for (size_t at = 8; at + 12 <= f.size();) {
        const std::string id(f.begin() + long(at), f.begin() + long(at) + 4);
        const size_t size = size_t(rd(f, at + 4, 8));
        const size_t body = at + 12;
        if (id == "kuki") p.cookie.assign(f.begin() + long(body), f.begin() + long(body + size));
        if (id == "pakt") {
            const uint64_t count = rd(f, body, 8);
            size_t q = body + 24;
            for (uint64_t i = 0; i < count; ++i) {
                uint32_t s = 0;
                uint8_t b;
                do b = f.at(q++), s = (s << 7) | (b & 0x7F);
                while (b & 0x80);
                sizes.push_back(s);
            }
        }
        if (id == "data") data = body + 4, dataSize = size - 4;
        at = body + size;
    }
    for (uint32_t s : sizes) {
        if (data + s > f.size()) break;
        p.packets.emplace_back(f.begin() + long(data), f.begin() + long(data + s));
        data += s;
    }
    EXPECT_LE(data, f.size());
    (void)dataSize;
    return p;
}

std::vector<int16_t> toS16(const std::vector<float>& v) {
    std::vector<int16_t> s(v.size());
    for (size_t i = 0; i < v.size(); ++i) s[i] = int16_t(std::lround(v[i] * 32768.0f));
    return s;
}

const char* const kAudiotoolsDecode = R"(import sys
from audiotools.py_decoders.alac import ALACDecoder
d = ALACDecoder(sys.argv[1])
out = open(sys.argv[2], 'wb')
while True:
    f = d.read(4096)
    if f.frames == 0:
        break
    out.write(f.to_bytes(False, True))
)";

// 16-bit little-endian samples in, then: packet count, sizes (32-bit big-endian), packets.
const char* const kAudiotoolsEncode = R"(import sys, struct
import audiotools.pcm as pcm
from audiotools.bitstream import BitstreamRecorder
from audiotools import BufferedPCMReader
from audiotools.py_encoders.alac import Encoding_Options, encode_frameset, Counter
raw = open(sys.argv[1], 'rb').read()
channels = int(sys.argv[2])
vals = list(struct.unpack('<%dh' % (len(raw) // 2), raw))
class Reader:
    def __init__(self):
        self.pos = 0
        self.sample_rate = 44100
        self.channels = channels
        self.channel_mask = 3 if channels == 2 else 4
        self.bits_per_sample = 16
    def read(self, frames):
        n = min(frames * channels, len(vals) - self.pos)
        chunk = vals[self.pos:self.pos + n]
        self.pos += n
        return pcm.from_list(chunk, channels, 16, True)
    def close(self):
        pass
options = Encoding_Options(4096, 10, 40, 14, 2, 0, 4)
reader = BufferedPCMReader(Reader())
w = BitstreamRecorder(False)
sizes = []
frame = reader.read(4096)
while len(frame) > 0:
    c = Counter()
    w.add_callback(c.add)
    encode_frameset(w, reader, options, frame)
    w.pop_callback()
    sizes.append(int(c))
    frame = reader.read(4096)
with open(sys.argv[3], 'wb') as f:
    f.write(struct.pack('>I', len(sizes)))
    for s in sizes:
        f.write(struct.pack('>I', s))
    f.write(w.data())
)";

TEST_F(Alac, PacketsOfAudiotoolsDecodeExactly) {
    ToolDir dir("alacat");
    const int channels = 2, frames = 4096 + 904;
    const auto in = exactSignal(frames, channels, 16, 21);
    dir.writeS16("in.raw", toS16(in));
    dir.write("atenc.py", std::vector<uint8_t>(kAudiotoolsEncode, kAudiotoolsEncode + std::strlen(kAudiotoolsEncode)));
    ASSERT_TRUE(dir.run("/usr/bin/python3 " + dir.path("atenc.py") + " " + dir.path("in.raw") + " 2 " +
                        dir.path("at.bin")));
    const auto bin = dir.read("at.bin");
    ASSERT_GE(bin.size(), 4u);
    Packets p;
    p.cookie = cookie(4096, 16, channels); // audiotools' parameters: 40, 10, 14
    const size_t count = size_t(rd(bin, 0, 4));
    size_t at = 4 + 4 * count;
    for (size_t i = 0; i < count; ++i) {
        const size_t size = size_t(rd(bin, 4 + 4 * i, 4));
        ASSERT_LE(at + size, bin.size());
        p.packets.emplace_back(bin.begin() + long(at), bin.begin() + long(at + size));
        at += size;
    }
    ASSERT_EQ(p.packets.size(), 2u);
    EXPECT_EQ(decode(p, channels), in);
}

TEST_F(Alac, PacketsExchangeWithFfmpeg) {
    ToolDir dir("alac");
    const int channels = 2, frames = 4096 * 3 + 77;
    const auto in = exactSignal(frames, channels, 16, 11);
    const Packets ours = encode(in, channels, 16);
    dir.write("ours.caf", cafOf(ours, channels, 16, 44100, frames));
    // Stream copy keeps our packets as they are.
    ASSERT_TRUE(dir.run("ffmpeg -v error -y -i " + dir.path("ours.caf") + " -c:a copy " + dir.path("ours.m4a")));
    ASSERT_TRUE(dir.run("ffmpeg -v error -y -i " + dir.path("ours.m4a") + " -f s16le " + dir.path("ff.raw")));
    EXPECT_EQ(dir.readS16("ff.raw"), toS16(in));
    // ffmpeg's remux gives the last packet no duration, and audiotools trusts the M4A's length:
    // it decodes the whole packets before it.
    dir.write("atdec.py", std::vector<uint8_t>(kAudiotoolsDecode, kAudiotoolsDecode + std::strlen(kAudiotoolsDecode)));
    ASSERT_TRUE(dir.run("/usr/bin/python3 " + dir.path("atdec.py") + " " + dir.path("ours.m4a") + " " +
                        dir.path("at.raw")));
    const auto at = dir.readS16("at.raw");
    const auto expected = toS16(in);
    ASSERT_EQ(at.size(), size_t(4096 * 3 * channels));
    EXPECT_TRUE(std::equal(at.begin(), at.end(), expected.begin()));
    // Packets of another encoder decode here exactly.
    dir.writeS16("in.raw", toS16(in));
    ASSERT_TRUE(dir.run("ffmpeg -v error -y -f s16le -ar 44100 -ac 2 -i " + dir.path("in.raw") + " -c:a alac " +
                        dir.path("theirs.caf")));
    const Packets theirs = packetsOfCaf(dir.read("theirs.caf"));
    ASSERT_FALSE(theirs.packets.empty());
    auto out = decode(theirs, channels);
    ASSERT_GE(out.size(), in.size());
    out.resize(in.size());
    EXPECT_EQ(out, in);
}

} // namespace
