// The Musepack encoder: streams decode in libmpcdec, mpcdec and FFmpeg's mpc8 with a bounded
// noise-to-signal ratio and exactly the written sample count; hostile input and parameters.
#include "support/tool_commands.h"
#include "zavokit/zk_settings.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_metadata.h"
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
            const mpc_status status = mpc_demux_decode(d, &info);
            if (info.bits == -1) break; // the end (an empty stream also reports a failure here)
            if (status != MPC_STATUS_OK) {
                out.ok = false;
                break;
            }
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

// Sample count of what the mpcdec program writes.
int64_t mpcdecCount(const std::string& name) {
    const std::string wav = tempName(".wav");
    const std::string cmd = "mpcdec " + name + " " + wav + " >/dev/null 2>&1 && soxi -s " + wav;
    int64_t n = -1;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        long long v = -1;
        if (std::fscanf(p, "%lld", &v) == 1) n = v;
        pclose(p);
    }
    std::remove(wav.c_str());
    return n;
}

TEST(MpcEncoder, RoundTripThroughLibmpcdecAndFfmpeg) {
    struct Case {
        int kind, rate, channels;
        float quality;
        int64_t frames;
        double limitDb; // the decoded noise-to-signal ratio must stay below this
    };
    const Case cases[] = {
        {3, 44100, 2, 5.0f, 88977, -20},  {0, 48000, 2, 7.5f, 96777, -20}, {1, 44100, 2, 10.0f, 88977, -15},
        {3, 32000, 1, 2.5f, 64777, -10},  {1, 37800, 1, 0.0f, 76377, 1},   {2, 44100, 2, 5.0f, 88977, -10},
        {4, 44100, 2, 5.0f, 50000, 1e9},  {0, 37800, 2, 10.0f, 40000, -20}, {3, 48000, 1, 0.0f, 30000, 0},
        {1, 32000, 2, 7.5f, 1000000, -12}, {0, 44100, 1, 5.0f, 1, 1e9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " rate " + std::to_string(c.rate) + " channels " +
                     std::to_string(c.channels) + " quality " + std::to_string(c.quality) + " frames " +
                     std::to_string(c.frames));
        const std::vector<float> in = signal(c.kind, c.frames, c.channels, c.rate);
        const std::string name = store(encode(in, c.rate, c.channels, c.quality));
        const Decoded d = libraryDecode(name);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.channels, c.channels);
        EXPECT_EQ(d.length, c.frames);
        EXPECT_EQ(int64_t(d.samples.size()), c.frames * c.channels);
        EXPECT_EQ(mpcdecCount(name), c.frames);
        if (c.limitDb < 1e8) {
            EXPECT_LT(nsr(in, d.samples, c.channels, 0), c.limitDb);
        }
        const std::vector<float> ff = ffmpegDecode(name, c.channels);
        ASSERT_GE(int64_t(ff.size()), c.frames * c.channels);
        if (c.limitDb < 1e8) {
            EXPECT_LT(nsr(in, ff, c.channels, 481), c.limitDb);
        }
        // Both decoders agree within two steps at 16 bits.
        size_t off = 0;
        for (size_t i = 0; i < d.samples.size(); ++i)
            if (std::fabs(std::clamp(d.samples[i], -1.0f, 32767.0f / 32768) - ff[i + 481 * size_t(c.channels)]) >
                2.0f / 32768)
                ++off;
        EXPECT_EQ(off, 0u);
        std::remove(name.c_str());
    }
}

} // namespace

namespace {

std::vector<float> readRaw(const std::string& name) {
    std::vector<float> out;
    if (FILE* f = std::fopen(name.c_str(), "rb")) {
        float v[4096];
        for (size_t n; (n = std::fread(v, sizeof(float), 4096, f)) > 0;)
            out.insert(out.end(), v, v + n);
        std::fclose(f);
    }
    return out;
}

TEST(MpcEncoder, SizeAndNoiseBesideMpcenc) {
    const std::string wav = tempName(".wav"), raw = tempName(".f32"), ref = tempName(".mpc");
    const std::string back = tempName(".wav"), backRaw = tempName(".f32");
    run("sox -R -n -r 44100 -c 2 -b 16 -e signed " + wav + " synth 8 pinknoise gain -8 synth 8 sine amod 3 40");
    run("sox " + wav + " -t f32 " + raw);
    const std::vector<float> in = readRaw(raw);
    ASSERT_GT(in.size(), 44100u);
    for (float q : {2.0f, 5.0f, 7.0f}) {
        SCOPED_TRACE("quality " + std::to_string(q));
        run("mpcenc --silent --overwrite --quality " + std::to_string(q) + " " + wav + " " + ref);
        run("mpcdec " + ref + " " + back);
        run("sox " + back + " -t f32 " + backRaw);
        const std::vector<float> theirs = readRaw(backRaw);
        FILE* f = std::fopen(ref.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::fseek(f, 0, SEEK_END);
        const long theirSize = std::ftell(f);
        std::fclose(f);
        const std::vector<uint8_t> ours = encode(in, 44100, 2, q);
        const std::string name = store(ours);
        const Decoded d = libraryDecode(name);
        ASSERT_TRUE(d.ok);
        const double ourNsr = nsr(in, d.samples, 2, 0), theirNsr = nsr(in, theirs, 2, 0);
        std::fprintf(stderr, "q %.1f: size %zu vs mpcenc %ld, NSR %.2f dB vs %.2f dB\n", q, ours.size(), theirSize,
                     ourNsr, theirNsr);
        EXPECT_NEAR(double(ours.size()), double(theirSize), 0.1 * double(theirSize));
        EXPECT_NEAR(ourNsr, theirNsr, 1.0);
        std::remove(name.c_str());
    }
    for (const std::string& n : {wav, raw, ref, back, backRaw})
        std::remove(n.c_str());
}

} // namespace

namespace {

TEST(MpcEncoder, HostileInputDecodesWithTheWrittenCount) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        int64_t chunk;
        float quality = 5.0f;
    };
    // Full-scale white noise at the highest quality: the largest frames the encoder makes.
    std::vector<float> loud(2 * 60000);
    std::mt19937 rng(9);
    for (float& v : loud)
        v = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
    std::vector<float> odd(2 * 5000);
    for (size_t i = 0; i < odd.size(); ++i) {
        const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), 1e-40f, -1e-42f, 3e38f, -1.0f, 1.0f};
        odd[i] = specials[i % 8];
    }
    std::vector<float> square(2 * 20000);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 2 / 50) % 2 ? 1.0f : -1.0f;
    const Case cases[] = {
        {"nan inf denormals", odd, 4096},
        {"full-scale square", square, 4096},
        {"one sample", {0.5f, -0.5f}, 1},
        {"no samples", {}, 1},
        {"one-frame chunks", signal(3, 3000, 2, 44100), 1},
        {"a whole number of frames", signal(3, 1152 * 3, 2, 44100), 1000},
        {"a frame and one sample", signal(0, 1153, 2, 44100), 7},
        {"full-scale noise at quality 10", loud, 4096, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = store(encode(c.samples, 44100, 2, c.quality, c.chunk));
        const Decoded d = libraryDecode(name);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.length, int64_t(c.samples.size() / 2));
        EXPECT_EQ(int64_t(d.samples.size()), int64_t(c.samples.size()));
        for (float v : d.samples)
            ASSERT_TRUE(std::isfinite(v));
        std::remove(name.c_str());
    }
}

TEST(MpcEncoder, FramesAreCodedOnlyWhenFull) {
    Sink sink;
    const _MPCENC_OUTPUT out{&sink, sinkWrite, sinkTell, sinkSeek};
    _MPCENCODER* e = MPCENC_Create(44100, 1, 0, &out, 5.0f);
    ASSERT_NE(e, nullptr);
    const std::vector<float> in(1152 * 70, 0.25f);
    const size_t header = sink.bytes.size();
    EXPECT_EQ(MPCENC_EncodeInterleaved(e, in.data(), 1151), 1151);
    EXPECT_EQ(sink.bytes.size(), header);
    // 64 frames make the first audio packet.
    EXPECT_EQ(MPCENC_EncodeInterleaved(e, in.data(), 1152 * 63 + 1), 1152 * 63 + 1);
    EXPECT_GT(sink.bytes.size(), header);
    EXPECT_EQ(MPCENC_EncodeInterleaved(e, nullptr, 10), 10);
    EXPECT_EQ(MPCENC_Finish(e), 0);
    EXPECT_EQ(MPCENC_Finish(e), 1); // already finished
    MPCENC_Destroy(e);
    EXPECT_EQ(MPCENC_Finish(nullptr), 1);
    EXPECT_EQ(MPCENC_EncodeInterleaved(nullptr, in.data(), 5), 0);
    EXPECT_EQ(MPCENC_GetReplayGain(nullptr, nullptr, nullptr), 0);
    MPCENC_Destroy(nullptr);
}

TEST(MpcEncoder, CreationRefusesBadParameters) {
    Sink sink;
    const _MPCENC_OUTPUT good{&sink, sinkWrite, sinkTell, sinkSeek};
    const _MPCENC_OUTPUT noSeek{&sink, sinkWrite, sinkTell, nullptr};
    EXPECT_EQ(MPCENC_Create(44100, 2, 0, nullptr, 5), nullptr);
    EXPECT_EQ(MPCENC_Create(44100, 2, 0, &noSeek, 5), nullptr);
    for (int rate : {0, -44100, 22050, 96000})
        EXPECT_EQ(MPCENC_Create(rate, 2, 0, &good, 5), nullptr);
    for (int channels : {0, 3, -1})
        EXPECT_EQ(MPCENC_Create(44100, channels, 0, &good, 5), nullptr);
    // Qualities outside 0 to 10 code as the nearest end: the profile value of the "EI" packet.
    struct Q {
        float quality;
        int profileByte; // 7 bits profile value x 8, then the substitution bit
    };
    for (const Q& q : {Q{12.0f, (120 << 1)}, Q{-3.0f, (40 << 1) | 1}, Q{7.3f, (98 << 1)}}) {
        Sink s;
        const _MPCENC_OUTPUT o{&s, sinkWrite, sinkTell, sinkSeek};
        _MPCENCODER* e = MPCENC_Create(48000, 2, 0, &o, q.quality);
        ASSERT_NE(e, nullptr);
        const std::string text(s.bytes.begin(), s.bytes.end());
        const size_t ei = text.find("EI");
        ASSERT_NE(ei, std::string::npos);
        EXPECT_EQ(int(s.bytes[ei + 3]), q.profileByte) << q.quality;
        MPCENC_Destroy(e);
    }
}

TEST(MpcEncoder, RefusedWritesFailTheStream) {
    Sink sink;
    const _MPCENC_OUTPUT out{&sink, sinkWrite, sinkTell, sinkSeek};
    _MPCENCODER* e = MPCENC_Create(44100, 2, 0, &out, 5.0f);
    ASSERT_NE(e, nullptr);
    sink.refuseAfter = int(sink.bytes.size()); // the header passed, the first audio packet does not
    const std::vector<float> in = signal(1, 1152 * 80, 2, 44100);
    int64_t taken = 0;
    for (int i = 0; i < 80; ++i)
        taken += MPCENC_EncodeInterleaved(e, in.data() + 2 * 1152 * i, 1152);
    EXPECT_LT(taken, 1152 * 80);
    EXPECT_EQ(MPCENC_EncodeInterleaved(e, in.data(), 1152), 0);
    EXPECT_EQ(MPCENC_Finish(e), 1);
    MPCENC_Destroy(e);
}

std::string tempFile(const char* ext) {
    return tempName(ext);
}

bool saveMpc(const std::string& name, const char* formatText, int rate, int channels, const std::vector<float>& in,
             int* error, float* gainOut = nullptr, bool* hasGain = nullptr) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, 16);
    const int64_t n = int64_t(in.size()) / channels;
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), formatText, &f, n, error);
    if (!file) return false;
    const bool wrote = AUDIO_WriteIEEEFloat(file, in.data(), n) == n;
    const bool finished = AUDIO_WriteFinished(file) != 0;
    if (hasGain) {
        _AUDIOMETADATA* m = AUDIO_GetWriteOutputMetadata(file);
        const char* g = m ? AUDIOMETADATA_GetMetaData(m, AUDIOMETADATA_FIELD_PREFIX "replaygain_gain") : nullptr;
        *hasGain = g != nullptr;
        if (g && gainOut) *gainOut = std::strtof(g, nullptr);
    }
    return AUDIO_CloseFile(file) != 0 && wrote && finished;
}

TEST(MpcFilterWrite, SavedFileReopensByAutomaticSelection) {
    const std::string name = tempFile(".mpc");
    const std::vector<float> in = signal(3, 44100, 2, 44100);
    int error = -1;
    float gain = 0;
    bool hasGain = false;
    ASSERT_TRUE(saveMpc(name, "MPC[quality=7.5,replaygain=1]", 44100, 2, in, &error, &gain, &hasGain));
    EXPECT_TRUE(hasGain);
    EXPECT_GT(gain, -30.0f);
    EXPECT_LT(gain, 30.0f);
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "AUTO", &error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(AUDIO_Length(file), 44100);
    std::vector<float> back(size_t(44100 * 2 + 200));
    EXPECT_EQ(AUDIO_ReadIEEEFloat(file, back.data(), 44200), 44100);
    AUDIO_CloseFile(file);
    back.resize(in.size());
    EXPECT_LT(nsr(in, back, 2, 0), -20);
    std::remove(name.c_str());

    // No analysis at 37.8 kHz: no output metadata.
    hasGain = true;
    ASSERT_TRUE(saveMpc(name, "MPC[replaygain=1]", 37800, 1, signal(3, 20000, 1, 37800), &error, nullptr, &hasGain));
    EXPECT_FALSE(hasGain);
    std::remove(name.c_str());
}

TEST(MpcFilterWrite, RefusedFormatsAndTheSwitch) {
    const std::string name = tempFile(".mpc");
    const std::vector<float> three(300 * 3, 0.1f), stereo(600, 0.1f);
    int error = 0;
    EXPECT_FALSE(saveMpc(name, "MPC", 96000, 2, stereo, &error));
    EXPECT_EQ(error, 0x10000);
    error = 0;
    // Three channels are refused before the writer is asked, by the tag's support mask.
    EXPECT_FALSE(saveMpc(name, "MPC", 44100, 3, three, &error));
    ASSERT_TRUE(saveMpc(name, "MPC", 44100, 2, stereo, &error));
    ZKSETTINGS_ChangeEx(nullptr, "libmirva.use_mpc_encoder=0");
    error = 0;
    const std::string other = tempFile(".mpc");
    EXPECT_FALSE(saveMpc(other, "MPC", 44100, 2, stereo, &error));
    EXPECT_EQ(error, 0x10000);
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "AUTO", &error);
    EXPECT_NE(file, nullptr);
    if (file) AUDIO_CloseFile(file);
    ZKSETTINGS_DeleteEx(nullptr, "libmirva.use_mpc_encoder");
    std::remove(name.c_str());
    std::remove(other.c_str());
}

} // namespace
