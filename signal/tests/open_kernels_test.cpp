// The loops behind opening a file into a signal: channel splitting, hash bytes and the hash worker,
// then whole opens whose runs of frames do not line up with blocks.
#include "core/object/open_kernels.h"
#include "support/file_fixtures.h"
#include "zavokit/zk_sha1.h"
#include "zavosignal/audio_blocks.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_signal.h"
#include "zavosignal/audio_signalio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using zavo::signal::hashBytes;
using zavo::signal::SampleHasher;
using zavo::signal::splitChannel;

namespace {

// The hash byte as the content hash defines it: trunc(128 x) clipped to a signed byte; NaN is 0.
signed char referenceByte(float x) {
    const float v = std::trunc(x * 128.0f);
    if (std::isnan(v)) return 0;
    return static_cast<signed char>(std::max(-128.0f, std::min(127.0f, v)));
}

std::vector<float> randomSamples(size_t n, uint32_t seed, float scale) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-scale, scale);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(rng);
    return v;
}

TEST(OpenKernels, HashBytesMatchTheDefinitionAtEveryEdge) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> in = {0.0f,
                             -0.0f,
                             1.0f,
                             -1.0f,
                             0.9921875f,  // 127/128
                             0.99999994f, // just below 1
                             -0.9999999f,
                             1.5f,
                             -1.5f,
                             1e30f,
                             -1e30f,
                             inf,
                             -inf,
                             std::numeric_limits<float>::quiet_NaN(),
                             -std::numeric_limits<float>::quiet_NaN(),
                             0.0078125f,    // exactly 1/128
                             0.0078124998f, // just below 1/128
                             -0.0078125f,
                             -0.0078124998f,
                             -1.0078125f, // 129/128 below zero
                             std::numeric_limits<float>::denorm_min(),
                             3e9f / 128.0f}; // beyond the int range once scaled
    const std::vector<float> noise = randomSamples(1000, 7, 2.0f);
    in.insert(in.end(), noise.begin(), noise.end());
    // Every start and length around the sixteen-sample steps.
    for (size_t start = 0; start < 17; ++start)
        for (size_t n : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), in.size() - start}) {
            std::vector<signed char> got(n + 1, 42);
            hashBytes(in.data() + start, got.data(), int64_t(n));
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(got[i], referenceByte(in[start + i])) << "sample " << in[start + i] << " at " << i;
            EXPECT_EQ(got[n], 42) << "wrote past the end";
        }
}

TEST(OpenKernels, SplitChannelTakesEveryChannelOfAnyCount) {
    for (int channels : {1, 2, 3, 5}) {
        for (int64_t frames : {0, 1, 3, 4, 7, 8, 9, 1001}) {
            std::vector<float> in(size_t(frames * channels));
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = float(i);
            for (int c = 0; c < channels; ++c) {
                std::vector<float> out(size_t(frames) + 1, -1.0f);
                splitChannel(in.data(), channels, c, out.data(), frames);
                for (int64_t i = 0; i < frames; ++i)
                    ASSERT_EQ(out[size_t(i)], float(i * channels + c)) << channels << " channels, " << c;
                EXPECT_EQ(out[size_t(frames)], -1.0f);
            }
        }
    }
}

TEST(OpenKernels, HasherDigestsInOrderWhateverThePieces) {
    const std::vector<float> samples = randomSamples(1500000, 11, 1.2f);
    const uint8_t head[6] = {1, 2, 3, 4, 5, 6};
    fSHA1Context sha;
    fSHA1Reset(&sha);
    fSHA1Input(&sha, head, 6);
    std::vector<signed char> bytes(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        bytes[i] = referenceByte(samples[i]);
    fSHA1Input(&sha, bytes.data(), int64_t(bytes.size()));
    uint8_t expected[ZKSHA1_DIGEST_SIZE];
    fSHA1Result(&sha, expected);

    for (size_t piece : {size_t(1) << 20, size_t(262144), size_t(4099), size_t(3)}) {
        SampleHasher hasher;
        hasher.input(head, 6);
        // Small pieces for a part only, so that the test stays quick.
        const size_t end = piece < 100 ? 20000 : samples.size();
        for (size_t at = 0; at < end; at += piece)
            hasher.addSamples(samples.data() + at, int64_t(std::min(piece, end - at)));
        if (end < samples.size()) hasher.addSamples(samples.data() + end, int64_t(samples.size() - end));
        uint8_t got[ZKSHA1_DIGEST_SIZE];
        hasher.result(got);
        EXPECT_EQ(std::memcmp(got, expected, sizeof got), 0) << "pieces of " << piece;
    }

    // Nothing but the head; and a hasher dropped halfway stops its worker.
    SampleHasher empty;
    empty.input(head, 6);
    uint8_t got[ZKSHA1_DIGEST_SIZE], headOnly[ZKSHA1_DIGEST_SIZE];
    empty.result(got);
    fSHA1Reset(&sha);
    fSHA1Input(&sha, head, 6);
    fSHA1Result(&sha, headOnly);
    EXPECT_EQ(std::memcmp(got, headOnly, sizeof got), 0);
    {
        SampleHasher dropped;
        dropped.addSamples(samples.data(), int64_t(samples.size()));
    }
}

bool writeWav24(const std::string& name, int rate, int channels, const std::vector<float>& frames) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, 24);
    f.coderTag = 1;
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), "WAV[nbits=24,dither=no]", &f, 0, nullptr);
    if (!file) return false;
    const int64_t n = int64_t(frames.size()) / channels;
    const bool ok = AUDIO_WriteIEEEFloat(file, frames.data(), n) == n;
    return AUDIO_CloseFile(file) != 0 && ok;
}

// Files whose frames arrive in runs that split blocks: every channel keeps its samples, whole blocks
// up to a shorter last one, entry statistics of exactly their samples, and the hash of the frames.
TEST(OpenRuns, ChannelsBlocksStatisticsAndHashMatchTheFile) {
    ScratchDir dir;
    struct Case {
        int channels;
        int64_t frames;
    } cases[] = {{1, 600001}, {2, 8192 * 3}, {3, 400003}, {5, 123457}};
    for (const Case& c : cases) {
        const std::string name = dir.path("runs" + std::to_string(c.channels) + ".wav");
        std::vector<float> frames = randomSamples(size_t(c.frames * c.channels), uint32_t(c.channels), 0.9f);
        for (float& x : frames)
            x = std::round(x * 8388608.0f) / 8388608.0f; // exact in 24 bits
        ASSERT_TRUE(writeWav24(name, 48000, c.channels, frames));
        int error = 0;
        _AUDIOSIGNAL* s = AUDIOSIGNAL_OpenEx(name.c_str(), "AUTO", 0, nullptr, nullptr, &error);
        ASSERT_TRUE(s) << error;
        ASSERT_EQ(AUDIOSIGNAL_NumFrames(s), c.frames);

        std::vector<float> got(size_t(c.frames));
        for (int ch = 0; ch < c.channels; ++ch) {
            ASSERT_EQ(AUDIOSIGNAL_GetChannelSamplesEx(s, ch, 0, got.data(), c.frames, true), c.frames);
            for (int64_t i = 0; i < c.frames; ++i)
                ASSERT_EQ(got[size_t(i)], frames[size_t(i * c.channels + ch)])
                    << c.channels << "/" << ch << " at " << i;
            _AUDIOBLOCKSLIST* list = AUDIOSIGNAL_GetChannelBlocksList(s, ch);
            ASSERT_TRUE(list);
            ASSERT_EQ(list->count, (c.frames + 8191) / 8192);
            for (int64_t e = 0; e < list->count; ++e) {
                const _AUDIOBLOCKSLISTENTRY& entry = list->entries[e];
                ASSERT_EQ(entry.position, e * 8192);
                ASSERT_EQ(entry.length, std::min<int64_t>(8192, c.frames - e * 8192));
                float mn = 0, mx = 0;
                double sum = 0, sum2 = 0;
                ASSERT_TRUE(AUDIOBLOCKS_GetStats(entry.block, 0, entry.length, &mn, &mx, &sum, &sum2));
                EXPECT_EQ(entry.minValue, mn);
                EXPECT_EQ(entry.maxValue, mx);
                EXPECT_EQ(entry.sum, sum);
                EXPECT_EQ(entry.sum2, sum2);
            }
        }

        fSHA1Context sha;
        fSHA1Reset(&sha);
        const uint8_t head[6] = {0x80, 0xBB, 0, 0, uint8_t(c.channels), 0};
        fSHA1Input(&sha, head, 6);
        std::vector<signed char> bytes(frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
            bytes[i] = referenceByte(frames[i]);
        fSHA1Input(&sha, bytes.data(), int64_t(bytes.size()));
        uint8_t expected[ZKSHA1_DIGEST_SIZE], digest[ZKSHA1_DIGEST_SIZE];
        fSHA1Result(&sha, expected);
        ASSERT_TRUE(AUDIOSIGNAL_GetSignalHash(digest, s));
        EXPECT_EQ(std::memcmp(digest, expected, sizeof digest), 0) << c.channels << " channels";
        AUDIOSIGNAL_Destroy(s);
    }
}

} // namespace
