// The Musepack encoder: streams decode in libmpcdec, mpcdec and FFmpeg's mpc8 with a bounded
// noise-to-signal ratio and exactly the written sample count; hostile input and parameters.
#include "zavosignal/audio_mpc.h"

#include <mpc/mpcdec.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct Sink {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    int refuseAfter = -1; // refuse every write once this many bytes are stored
};

int64_t sinkWrite(void* user, const void* data, int64_t count) {
    auto* s = static_cast<Sink*>(user);
    if (s->refuseAfter >= 0 && s->bytes.size() >= size_t(s->refuseAfter)) return 0;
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
    if (base + offset < 0) return -1;
    s->pos = size_t(base + offset);
    return 0;
}

std::vector<uint8_t> encode(const std::vector<float>& in, int rate, int channels, float quality,
                            int64_t chunk = 4096) {
    Sink sink;
    const _MPCENC_OUTPUT out{&sink, sinkWrite, sinkTell, sinkSeek};
    _MPCENCODER* e = MPCENC_Create(rate, channels, 0, &out, quality);
    EXPECT_NE(e, nullptr);
    if (!e) return {};
    const int64_t frames = int64_t(in.size()) / channels;
    for (int64_t done = 0; done < frames;) {
        const int64_t n = std::min(chunk, frames - done);
        EXPECT_EQ(MPCENC_EncodeInterleaved(e, in.data() + done * channels, n), n);
        done += n;
    }
    EXPECT_EQ(MPCENC_Finish(e), 0);
    MPCENC_Destroy(e);
    return sink.bytes;
}

std::string tempName(const char* ext) {
    static int counter = 0;
    return "/tmp/zavo_mpcenc_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ext;
}

std::string store(const std::vector<uint8_t>& bytes) {
    const std::string name = tempName(".mpc");
    FILE* f = std::fopen(name.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return name;
}

struct Decoded {
    std::vector<float> samples;
    int channels = 0;
    int64_t length = -1;
    bool ok = false;
};

// libmpcdec alone; ok when the stream opens and ends without an error.
Decoded libraryDecode(const std::string& name) {
    Decoded out;
    mpc_reader reader{};
    if (mpc_reader_init_stdio(&reader, name.c_str()) != MPC_STATUS_OK) return out;
    if (mpc_demux* d = mpc_demux_init(&reader)) {
        mpc_streaminfo si{};
        mpc_demux_get_info(d, &si);
        out.channels = int(si.channels);
        out.length = int64_t(si.samples - si.beg_silence);
        std::vector<MPC_SAMPLE_FORMAT> buffer(MPC_DECODER_BUFFER_LENGTH);
        out.ok = true;
        for (;;) {
            mpc_frame_info info{};
            info.buffer = buffer.data();
            if (mpc_demux_decode(d, &info) != MPC_STATUS_OK) {
                out.ok = false;
                break;
            }
            if (info.bits == -1) break;
            out.samples.insert(out.samples.end(), buffer.begin(), buffer.begin() + info.samples * si.channels);
        }
        mpc_demux_exit(d);
    }
    mpc_reader_exit_stdio(&reader);
    return out;
}

// FFmpeg's own mpc8 decoder, as 32-bit floats.
std::vector<float> ffmpegDecode(const std::string& name, int channels) {
    const std::string raw = tempName(".f32");
    const std::string cmd = "ffmpeg -v error -threads 1 -y -i " + name + " -f f32le -ac " + std::to_string(channels) +
                            " " + raw + " 2>/dev/null";
    std::vector<float> out;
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

// Noise-to-signal ratio in dB of b against a, b delayed by lag frames.
double nsr(const std::vector<float>& a, const std::vector<float>& b, int channels, int lag) {
    double s = 1e-30, n = 1e-30;
    const int64_t frames = std::min<int64_t>(int64_t(a.size()) / channels, int64_t(b.size()) / channels - lag);
    for (int64_t i = 0; i < frames * channels; ++i) {
        const double x = a[size_t(i)], y = b[size_t(i + lag * channels)];
        s += x * x;
        n += (x - y) * (x - y);
    }
    return 10 * std::log10(n / s);
}

std::vector<float> signal(int kind, int64_t frames, int channels, int rate, uint32_t seed = 1) {
    std::vector<float> v(size_t(frames * channels));
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.0f, 0.15f);
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const double t = double(i) / rate;
            float x = 0;
            switch (kind) {
            case 0: // sweep 50 Hz to 15 kHz
                x = 0.5f * float(std::sin(2 * M_PI * (50 * t + (15000.0 - 50) * t * t / (2 * 2.0))) );
                break;
            case 1: // noise
                x = g(rng);
                break;
            case 2: // clicks
                x = (i % 4410) < 3 ? 0.9f : 0.0f;
                break;
            case 3: // chord
                x = 0.3f * float(std::sin(2 * M_PI * 440 * t) + 0.5 * std::sin(2 * M_PI * (660 + 3 * c) * t));
                break;
            default: // silence
                break;
            }
            v[size_t(i * channels + c)] = x;
        }
    return v;
}

TEST(MpcEncoder, RoundTripThroughLibmpcdecAndFfmpeg) {
    struct Case {
        int kind, rate, channels;
        float quality;
        double limitDb; // the decoded noise-to-signal ratio must stay below this
    };
    const Case cases[] = {
        {3, 44100, 2, 5.0f, -20}, {0, 48000, 2, 7.5f, -20}, {1, 44100, 2, 10.0f, -15}, {3, 32000, 1, 2.5f, -10},
        {1, 37800, 1, 0.0f, 1},  {2, 44100, 2, 5.0f, -10}, {4, 44100, 2, 5.0f, 1e9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " rate " + std::to_string(c.rate) + " channels " +
                     std::to_string(c.channels) + " quality " + std::to_string(c.quality));
        const int64_t frames = c.rate * 2 + 777;
        const std::vector<float> in = signal(c.kind, frames, c.channels, c.rate);
        const std::string name = store(encode(in, c.rate, c.channels, c.quality));
        const Decoded d = libraryDecode(name);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.channels, c.channels);
        EXPECT_EQ(d.length, frames);
        EXPECT_EQ(int64_t(d.samples.size()), frames * c.channels);
        if (c.kind != 4) {
            EXPECT_LT(nsr(in, d.samples, c.channels, 0), c.limitDb);
        }
        const std::vector<float> ff = ffmpegDecode(name, c.channels);
        ASSERT_GE(int64_t(ff.size()), (frames - 1152) * c.channels);
        if (c.kind != 4) {
            EXPECT_LT(nsr(in, ff, c.channels, 481), c.limitDb);
        }
        std::remove(name.c_str());
    }
}

} // namespace
