// The SV8 frame writer: random frames that reach every code of every table (escapes included)
// decode in libmpcdec, and FFmpeg's mpc8 gives the same samples; the packet layout of a short
// stream.
#include "mpc_stream.h"

#include <mpc/mpcdec.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace zavo::mpc;

namespace {

struct Sink {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

int64_t sinkWrite(void* user, const void* data, int64_t count) {
    auto* s = static_cast<Sink*>(user);
    if (s->pos + size_t(count) > s->bytes.size()) s->bytes.resize(s->pos + size_t(count));
    std::memcpy(s->bytes.data() + s->pos, data, size_t(count));
    s->pos += size_t(count);
    return count;
}
int64_t sinkTell(void* user) {
    return int64_t(static_cast<Sink*>(user)->pos);
}
int sinkSeek(void* user, int64_t offset, int whence) {
    auto* s = static_cast<Sink*>(user);
    const int64_t base = whence == 0 ? 0 : whence == 1 ? int64_t(s->pos) : int64_t(s->bytes.size());
    s->pos = size_t(base + offset);
    return 0;
}

// A whole stream around the given frames, as the encoder frames it.
std::vector<uint8_t> stream(const std::vector<FrameData>& frames, uint64_t samples, bool ms) {
    Sink sink;
    const _MPCENC_OUTPUT out{&sink, sinkWrite, sinkTell, sinkSeek};
    StreamWriter w;
    w.out = &out;
    mpc_encoder_init(&w, 0, 6, 1);
    w.ms = ms;
    writeMagic(&w);
    writeStreamInfo(&w, 4294967295u, 44100, 31, 2);
    const size_t header = writeBlock(&w, "SH", true, 0);
    writeGainInfo(&w);
    writeBlock(&w, "RG", false, 0);
    writeEncoderInfo(&w, 10, false);
    writeBlock(&w, "EI", false, 0);
    w.seekOffsetPos = uint64_t(sinkTell(&sink));
    w.bits.put(0, 32);
    w.bits.put(0, 8);
    writeBlock(&w, "SO", false, 0);
    for (const FrameData& f : frames)
        writeBitstream_SV8(&w, 31, f);
    closeAudioBlock(&w);
    writeSeekTable(&w);
    writeBlock(&w, "ST", false, 0);
    writeBlock(&w, "SE", false, 0);
    sinkSeek(&sink, 4, 0);
    writeStreamInfo(&w, samples, 44100, 31, 2);
    EXPECT_EQ(writeBlock(&w, "SH", true, header), header);
    mpc_encoder_exit(&w);
    return sink.bytes;
}

std::string store(const std::vector<uint8_t>& bytes) {
    static int counter = 0;
    const std::string name = "/tmp/zavo_mpcstream_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".mpc";
    FILE* f = std::fopen(name.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return name;
}

bool libraryDecode(const std::string& name, std::vector<float>* out) {
    mpc_reader reader{};
    if (mpc_reader_init_stdio(&reader, name.c_str()) != MPC_STATUS_OK) return false;
    bool ok = false;
    if (mpc_demux* d = mpc_demux_init(&reader)) {
        std::vector<MPC_SAMPLE_FORMAT> buffer(MPC_DECODER_BUFFER_LENGTH);
        ok = true;
        for (;;) {
            mpc_frame_info info{};
            info.buffer = buffer.data();
            const mpc_status status = mpc_demux_decode(d, &info);
            if (status != MPC_STATUS_OK) {
                ok = false;
                break;
            }
            if (info.bits == -1) break;
            out->insert(out->end(), buffer.begin(), buffer.begin() + info.samples * 2);
        }
        mpc_demux_exit(d);
    }
    mpc_reader_exit_stdio(&reader);
    return ok;
}

std::vector<float> ffmpegDecode(const std::string& name) {
    const std::string raw = name + ".f32";
    std::vector<float> out;
    const std::string cmd = "ffmpeg -v error -threads 1 -y -i " + name + " -f f32le " + raw + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "ffmpeg must decode: " << cmd;
        return out;
    }
    if (FILE* f = std::fopen(raw.c_str(), "rb")) {
        float v[4096];
        for (size_t n; (n = std::fread(v, sizeof(float), 4096, f)) > 0;)
            out.insert(out.end(), v, v + n);
        std::fclose(f);
    }
    std::remove(raw.c_str());
    return out;
}

// Which codes the frames reach, followed the way the writer picks its tables.
struct Coverage {
    std::set<int> bands, res[2], scfi1, scfi2, dscf1, dscf2, q1, q2[2], q3, q4, q58[4][2], q9;

    void frame(const FrameData& f, int& lastZ, bool key, int lastScf[2][32], bool restart[2][32]) {
        int z = 0;
        for (int b = 31; b >= 0; --b)
            if (f.res[0][b] || f.res[1][b]) {
                z = b + 1;
                break;
            }
        if (!key) bands.insert(((z - lastZ) % 33 + 33) % 33);
        lastZ = z;
        if (key)
            for (int c = 0; c < 2; ++c)
                std::fill_n(restart[c], 32, true);
        for (int b = z - 1; b >= 0; --b)
            for (int c = 0; c < 2; ++c) {
                if (b == z - 1)
                    res[0].insert((f.res[c][b] + 17) % 17);
                else
                    res[f.res[c][b + 1] > 2].insert(((f.res[c][b] - f.res[c][b + 1]) % 17 + 17) % 17);
            }
        for (int b = 0; b < z; ++b) {
            int p[2];
            for (int c = 0; c < 2; ++c)
                p[c] = 2 * (f.scf[c][b][1] == f.scf[c][b][0]) + (f.scf[c][b][1] == f.scf[c][b][2]);
            if (f.res[0][b] && f.res[1][b])
                scfi2.insert(p[0] * 4 + p[1]);
            else if (f.res[0][b] || f.res[1][b])
                scfi1.insert(p[f.res[0][b] ? 0 : 1]);
            for (int c = 0; c < 2; ++c) {
                if (!f.res[c][b]) continue;
                const int* s = f.scf[c][b];
                if (!restart[c][b]) dscf2.insert(std::min(64, ((s[0] - lastScf[c][b] + 31) % 128 + 128) % 128));
                restart[c][b] = false;
                for (int m = 1; m < 3; ++m)
                    if (s[m] != s[m - 1]) {
                        const int v = ((s[m] - s[m - 1] + 31) % 128 + 128) % 128;
                        dscf1.insert(v >= 64 ? 31 : v);
                    }
                lastScf[c][b] = s[2];
                samples(f.res[c][b], f.q[c][b]);
            }
        }
    }

    void samples(int r, const uint16_t* q) {
        if (r == 1) {
            for (int g = 0; g < 2; ++g)
                q1.insert(int(std::count_if(q + 18 * g, q + 18 * g + 18, [](uint16_t v) { return v != 1; })));
        } else if (r == 2) {
            int run = 6;
            for (int k = 0; k < 36; k += 3) {
                q2[run > 3].insert(q[k] + 5 * q[k + 1] + 25 * q[k + 2]);
                run = (run >> 1) + std::abs(q[k] - 2) + std::abs(q[k + 1] - 2) + std::abs(q[k + 2] - 2);
            }
        } else if (r == 3 || r == 4) {
            for (int k = 0; k < 36; k += 2)
                (r == 3 ? q3 : q4).insert(q[k] + (r == 3 ? 7 : 9) * q[k + 1]);
        } else if (r >= 5 && r <= 8) {
            const int t = (int[]){1, 3, 4, 8}[r - 5], d = halfRange(r);
            int run = 2 * t;
            for (int k = 0; k < 36; ++k) {
                q58[r - 5][run > t].insert(q[k]);
                run = (run >> 1) + std::abs(int(q[k]) - d);
            }
        } else if (r >= 9) {
            for (int k = 0; k < 36; ++k)
                q9.insert(q[k] >> (r - 9));
        }
    }
};

FrameData randomFrameAny(std::mt19937& rng, bool substitution);

// Frames longer than the decoders read (4352 bytes) are drawn again.
FrameData randomFrame(std::mt19937& rng, bool substitution) {
    for (;;) {
        FrameData f = randomFrameAny(rng, substitution);
        if (measureFrame(StreamWriter{}, 31, f) <= kMaxFrameBits) return f;
    }
}

FrameData randomFrameAny(std::mt19937& rng, bool substitution) {
    FrameData f{};
    std::uniform_int_distribution<int> any(0, 1 << 30);
    const int z = any(rng) % 33;
    for (int b = 0; b < z; ++b) {
        f.ms[b] = any(rng) & 1;
        for (int c = 0; c < 2; ++c) {
            int r = any(rng) % 17 - 1; // -1 to 15
            if (r == -1 && !substitution) r = 0;
            if (b == z - 1 && c == 0 && r == 0) r = 1 + any(rng) % 15;
            f.res[c][b] = r;
            // Indices from 20 keep every band below full scale; mostly small steps, sometimes any.
            int* s = f.scf[c][b];
            s[0] = 20 + any(rng) % 102;
            for (int m = 1; m < 3; ++m) {
                const int kind = any(rng) % 3;
                s[m] = kind == 0 ? s[m - 1] : kind == 1 ? std::clamp(s[m - 1] + any(rng) % 9 - 4, 20, 121)
                                                        : 20 + any(rng) % 102;
            }
            if (r == -1)
                for (int m = 0; m < 3; ++m)
                    s[m] = std::clamp(s[m], 20, 63);
            if (r < 1) continue;
            const int d = halfRange(r);
            // Quiet bands (values near 0), loud ones (any value) and quiet ones with loud outliers
            // reach both tables of a pair with every value.
            const int kind = any(rng) % 3;
            const double p = double(any(rng) % 1001) / 1000;
            for (int k = 0; k < 36; ++k) {
                int v;
                if (r == 1)
                    v = std::uniform_real_distribution<double>(0, 1)(rng) < p ? (any(rng) & 1 ? 2 : 0) : 1;
                else if (kind == 0 || (kind == 2 && any(rng) % 8 == 0))
                    v = any(rng) % (2 * d + 1);
                else
                    v = d + any(rng) % 3 - 1;
                f.q[c][b][k] = uint16_t(v);
            }
        }
    }
    return f;
}

TEST(MpcStream, EveryCodeDecodesAlikeInLibmpcdecAndFfmpeg) {
    std::mt19937 rng(7);
    std::vector<FrameData> frames;
    Coverage cov;
    int lastZ = 0;
    int lastScf[2][32] = {};
    bool restart[2][32] = {};
    for (int i = 0; i < 4000; ++i) {
        frames.push_back(randomFrame(rng, false));
        cov.frame(frames.back(), lastZ, i % 64 == 0, lastScf, restart);
    }
    // Every code of every table (-1 of the resolutions comes in the next test).
    EXPECT_EQ(cov.bands.size(), 33u);
    EXPECT_EQ(cov.res[0].size() + cov.res[1].size(), 34u);
    EXPECT_EQ(cov.scfi1.size(), 4u);
    EXPECT_EQ(cov.scfi2.size(), 16u);
    EXPECT_EQ(cov.dscf1.size(), 64u);
    EXPECT_EQ(cov.dscf2.size(), 65u);
    EXPECT_EQ(cov.q1.size(), 19u);
    EXPECT_EQ(cov.q2[0].size() + cov.q2[1].size(), 250u);
    EXPECT_EQ(cov.q3.size(), 49u);
    EXPECT_EQ(cov.q4.size(), 81u);
    EXPECT_EQ(cov.q58[0][0].size() + cov.q58[0][1].size(), 30u);
    EXPECT_EQ(cov.q58[1][0].size() + cov.q58[1][1].size(), 62u);
    EXPECT_EQ(cov.q58[2][0].size() + cov.q58[2][1].size(), 126u);
    EXPECT_EQ(cov.q58[3][0].size() + cov.q58[3][1].size(), 254u);
    EXPECT_EQ(cov.q9.size(), 256u);

    const uint64_t samples = uint64_t(frames.size()) * 1152 - 481;
    const std::string name = store(stream(frames, samples, true));
    std::vector<float> ours;
    ASSERT_TRUE(libraryDecode(name, &ours));
    ASSERT_EQ(ours.size(), samples * 2);
    const std::vector<float> ff = ffmpegDecode(name);
    ASSERT_GE(ff.size(), (samples + 481) * 2);
    // Within two steps at 16 bits, FFmpeg's output clipped to its 16-bit range.
    size_t off = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const float a = std::clamp(ours[i], -1.0f, 32767.0f / 32768), b = ff[i + 481 * 2];
        if (std::fabs(a - b) > 2.0f / 32768) ++off;
    }
    EXPECT_EQ(off, 0u);
    std::remove(name.c_str());
}

TEST(MpcStream, NoiseSubstitutedBandsDecode) {
    std::mt19937 rng(11);
    std::vector<FrameData> frames;
    Coverage cov;
    int lastZ = 0;
    int lastScf[2][32] = {};
    bool restart[2][32] = {};
    for (int i = 0; i < 300; ++i) {
        frames.push_back(randomFrame(rng, true));
        cov.frame(frames.back(), lastZ, i % 64 == 0, lastScf, restart);
    }
    EXPECT_EQ(cov.res[0].size() + cov.res[1].size(), 34u);
    const uint64_t samples = uint64_t(frames.size()) * 1152 - 481;
    const std::string name = store(stream(frames, samples, false));
    std::vector<float> ours;
    ASSERT_TRUE(libraryDecode(name, &ours));
    EXPECT_EQ(ours.size(), samples * 2);
    EXPECT_GE(ffmpegDecode(name).size(), samples * 2);
    std::remove(name.c_str());
}

TEST(MpcStream, ShortStreamLayout) {
    // One frame: magic, SH, RG, EI, SO, one AP, ST with one entry, SE.
    std::vector<FrameData> frames(1);
    const std::vector<uint8_t> b = stream(frames, 1152, false);
    const std::string text(b.begin(), b.end());
    std::vector<std::string> keys;
    size_t at = 4;
    while (at + 3 <= b.size()) {
        keys.push_back(text.substr(at, 2));
        uint64_t size = 0;
        size_t p = at + 2;
        do
            size = (size << 7) | (b[p] & 0x7F);
        while (b[p++] & 0x80);
        ASSERT_GT(size, 0u);
        if (keys.back() == "ST") {
            EXPECT_EQ(b[p], 1);        // one entry
            EXPECT_EQ(b[p + 1] >> 4, 1); // seek distance
        }
        at += size_t(size);
    }
    EXPECT_EQ(at, b.size());
    EXPECT_EQ(text.substr(0, 4), "MPCK");
    EXPECT_EQ(keys, (std::vector<std::string>{"SH", "RG", "EI", "SO", "AP", "ST", "SE"}));
}

} // namespace
namespace {

TEST(MpcStream, HalfOfAllBandsMidSide) {
    // 16 of 32 coded bands as mid/side: the one pattern size whose index libmpcdec reads as
    // plain bits.
    std::mt19937 rng(5);
    std::vector<FrameData> frames(130);
    for (FrameData& f : frames) {
        f = FrameData{};
        std::vector<int> order(32);
        for (int b = 0; b < 32; ++b)
            order[size_t(b)] = b;
        std::shuffle(order.begin(), order.end(), rng);
        for (int b = 0; b < 32; ++b) {
            f.ms[order[size_t(b)]] = b < 16;
            for (int c = 0; c < 2; ++c) {
                f.res[c][b] = 3;
                for (int m = 0; m < 3; ++m)
                    f.scf[c][b][m] = 40;
                for (int k = 0; k < 36; ++k)
                    f.q[c][b][k] = uint16_t(rng() % 7);
            }
        }
    }
    const uint64_t samples = uint64_t(frames.size()) * 1152 - 481;
    const std::string name = store(stream(frames, samples, true));
    std::vector<float> ours;
    ASSERT_TRUE(libraryDecode(name, &ours));
    EXPECT_EQ(ours.size(), samples * 2);
    const std::vector<float> ff = ffmpegDecode(name);
    ASSERT_GE(ff.size(), (samples + 481) * 2);
    for (size_t i = 0; i < ours.size(); ++i)
        ASSERT_NEAR(std::clamp(ours[i], -1.0f, 32767.0f / 32768), ff[i + 481 * 2], 2.0f / 32768) << i;
    std::remove(name.c_str());
}

} // namespace
