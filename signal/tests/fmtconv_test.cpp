// The format converter: channel matrices, rate conversion through its own loop and block by
// block, position mapping and the failures of bad formats and too small buffers.
#include "zavosignal/audio_fxpath.h"

#include "support/fx_environment.h"
#include "support/fx_runner.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const auto* const environment = testing::AddGlobalTestEnvironment(new fxtest::EffectsEnvironment);

using fxtest::format;

// One frame through the converter, synchronously.
std::vector<float> convertFrame(_AUDIOFXPATH* path, const std::vector<float>& frame) {
    const int outChannels = AUDIOFX_GetOutputFormat(path).numChannels;
    std::vector<float> out(size_t(outChannels), -99.0f);
    int64_t n = 1, room = 1;
    EXPECT_EQ(AUDIOFX_ProcessSamples(path, frame.data(), &n, out.data(), &room, false), 1);
    EXPECT_EQ(room, 1);
    return out;
}

TEST(FormatConverter, ChannelMatrices) {
    struct Case {
        int inChannels;
        const char* params;
        std::vector<float> in, want;
    };
    const float a = 0.707f / 1.967f, b = 0.707f / 2.861f;
    const Case cases[] = {
        {2, "nch=1", {0.2f, 0.6f}, {0.4f}}, // 0.5 (left + right)
        {1, "nch=2", {0.3f}, {0.3f, 0.3f}}, // copied, no normalisation
        {2, "channels=[1,0],mg=[[0.5,0.5],[0.5,0.5]]", {0.1f, 0.9f}, {0.9f, 0.1f}}, // swap, mg ignored
        {2, "channels=[1,1,7]", {0.1f, 0.9f}, {0.9f, 0.9f, 0.0f}}, // an invalid entry feeds nothing
        {2, "mg=[[1,0],[0,0.25]]", {0.4f, 0.4f}, {0.4f, 0.1f}},
        {2, "nc=1,mgains=[[1],[0]]", {0.4f, 0.8f}, {0.4f}},
        {2, "nch=3", {0.2f, 0.6f}, {0.2f, 0.6f, 0.4f}},       // the extra output averages the inputs
        {3, "nch=2", {0.3f, 0.6f, 0.9f}, {0.5f, 0.7f}},       // the third input spread evenly, sums 1.5
        {4, "nch=2", {0.1f, 0.2f, 0.3f, 0.4f}, {0.2f, 0.3f}}, // (1,0),(0,1),(1,0),(0,1), sums 2
        // Six to two: the columns sum to 1.967 and 2.861 and are divided by those sums.
        {6, "nch=2", {0, 0, 1, 0, 0, 0}, {a, b}},
        {6, "nch=2", {0, 0, 0, 0, 1, 0}, {-0.894f / 1.967f, -0.447f / 2.861f}},
        {6, "nch=2", {1, 0, 0, 0, 0, 0}, {1.0f / 1.967f, 0.0f}},
        // Six to four: (1,0,0,0),(0,1,0,0),(0.5,0.5,0,0),(0.25,...),(0,0,1,0),(0,0,0,1).
        {6, "nch=4", {0, 0, 0, 1, 0, 0}, {0.25f / 1.75f, 0.25f / 1.75f, 0.25f / 1.25f, 0.25f / 1.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inChannels << " channels, " << c.params);
        const _AUDIOFORMAT in = format(44100, c.inChannels);
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&in, false, "FMTCONV[%s]", c.params);
        ASSERT_NE(path, nullptr);
        ASSERT_EQ(AUDIOFX_GetOutputFormat(path).numChannels, int(c.want.size()));
        const std::vector<float> out = convertFrame(path, c.in);
        for (size_t k = 0; k < c.want.size(); ++k)
            EXPECT_NEAR(out[k], c.want[k], 1e-6) << k;
        AUDIOFX_DestroyPath(path);
    }
}

TEST(FormatConverter, KeepsTheChannelMaskOnlyForTheSameCount) {
    _AUDIOFORMAT in = format(48000, 2);
    in.channelMask = 0x3ull << 32;
    for (const auto& [params, mask] :
         {std::pair{"sr=44100", in.channelMask}, std::pair{"nch=1", uint64_t(0)}}) {
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&in, false, "FMTCONV[%s]", params);
        EXPECT_EQ(AUDIOFX_GetOutputFormat(path).channelMask, mask) << params;
        AUDIOFX_DestroyPath(path);
    }
}

double rms(const std::vector<float>& x, size_t from, size_t to, int channels, int channel) {
    double sum = 0;
    for (size_t f = from; f < to; ++f)
        sum += double(x[f * size_t(channels) + size_t(channel)]) * x[f * size_t(channels) + size_t(channel)];
    return std::sqrt(sum / double(to - from));
}

TEST(FormatConverter, OwnLoopKeepsTheDuration) {
    struct Case {
        int inRate, inChannels;
        const char* params;
        int outRate, outChannels;
    };
    const Case cases[] = {
        {48000, 2, "sr=44100", 44100, 2},       // resample each channel
        {44100, 2, "sr=48000,nch=1", 48000, 1}, // mix, then resample
        {8000, 1, "sr=16000,nch=2", 16000, 2},  // resample, then mix
        {22050, 2, "nch=2", 22050, 2},          // equal rates: a copy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        const int64_t frames = c.inRate * 2 + 123;
        const _AUDIOFORMAT in = format(c.inRate, c.inChannels);
        std::vector<float> x(size_t(frames * c.inChannels));
        for (int64_t f = 0; f < frames; ++f)
            for (int ch = 0; ch < c.inChannels; ++ch)
                x[size_t(f * c.inChannels + ch)] =
                    float(0.5 * std::sin(2 * M_PI * 440.0 * double(f) / c.inRate));
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&in, false, "GAIN:FMTCONV[%s]:GAIN", c.params);
        ASSERT_NE(path, nullptr);
        const PathRun run = runPath(path, x);
        EXPECT_EQ(run.destroyed, 1);
        const double want = double(frames) * c.outRate / c.inRate;
        const int64_t got = int64_t(run.out.size()) / c.outChannels;
        EXPECT_LE(std::fabs(double(got) - want), 1.0) << got << " frames for " << want;
        // A 440 Hz tone of amplitude 0.5 keeps its level away from the ends.
        for (int ch = 0; ch < c.outChannels; ++ch)
            EXPECT_NEAR(rms(run.out, size_t(got / 4), size_t(3 * got / 4), c.outChannels, ch),
                        0.5 / std::sqrt(2.0), 0.005);
    }
}

// The running loop gives the samples of the block-by-block conversion, whether the feeder keeps just
// ahead of it or far ahead (the loop then takes several blocks at once), with the channels routed as
// they are or swapped.
TEST(FormatConverter, OwnLoopGivesTheBlockByBlockSamples) {
    const _AUDIOFORMAT in = format(44100, 2);
    const std::vector<float> x = sineFrames(3 * 44100 + 77, 2, 0.03);
    for (const char* params : {"sr=48000", "sr=48000,channels=[1,0]"}) {
        SCOPED_TRACE(params);
        _AUDIOFXPATH* blocks = AUDIOFX_CreatePathEx(&in, false, "FMTCONV[%s]", params);
        ASSERT_NE(blocks, nullptr);
        std::vector<float> want(2 * 4 * 48000);
        int64_t made = 0;
        const int64_t frames = int64_t(x.size() / 2);
        for (int64_t pos = 0; pos < frames;) {
            int64_t n = std::min<int64_t>(4096, frames - pos), room = int64_t(want.size() / 2) - made;
            const bool last = pos + n == frames;
            ASSERT_EQ(
                AUDIOFX_ProcessSamples(blocks, x.data() + 2 * pos, &n, want.data() + 2 * made, &room, last),
                1);
            pos += n;
            made += room;
        }
        want.resize(size_t(2 * made));
        AUDIOFX_DestroyPath(blocks);
        for (int64_t feed : {int64_t(1000), int64_t(60000)}) {
            SCOPED_TRACE(feed);
            _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&in, false, "FMTCONV[%s]", params);
            ASSERT_NE(path, nullptr);
            PathRunOptions options;
            options.feedFrames = feed;
            const PathRun run = runPath(path, x, options);
            ASSERT_GE(run.out.size(), want.size() - 2);
            size_t differ = 0;
            for (size_t i = 0; i + 2 < want.size(); ++i)
                differ += run.out[i] != want[i];
            EXPECT_EQ(differ, 0u);
        }
    }
}

TEST(FormatConverter, BlockByBlockWithTheFlushAtTheEnd) {
    const _AUDIOFORMAT in = format(44100, 2);
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&in, false, "FMTCONV[sr=48000]");
    const std::vector<float> x = sineFrames(44100, 2, 0.05);
    std::vector<float> out(2 * 12000);
    int64_t total = 0;
    for (int64_t pos = 0; pos < 44100;) {
        int64_t n = std::min<int64_t>(4000, 44100 - pos), room = 12000;
        const bool last = pos + n == 44100;
        ASSERT_EQ(AUDIOFX_ProcessSamples(path, x.data() + 2 * pos, &n, out.data(), &room, last), 1);
        ASSERT_GT(n, 0);
        pos += n;
        total += room;
    }
    EXPECT_NEAR(double(total), 48000.0, 1.0);
    EXPECT_EQ(AUDIOFX_MapInputToOutput(path, 44100), 48000);
    EXPECT_EQ(AUDIOFX_MapOutputToInput(path, 48000), 44100);
    EXPECT_EQ(AUDIOFX_MapLengthToOutput(path, 441), 480);
    AUDIOFX_DestroyPath(path);
}

TEST(FormatConverter, InPlaceIsLimitedToOneBlock) {
    const _AUDIOFORMAT in = format(44100, 1);
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&in, false, "FMTCONV[nch=1]");
    std::vector<float> buffer(10000, 0.25f);
    int64_t n = 8192, room = 8192;
    EXPECT_EQ(AUDIOFX_ProcessSamples(path, buffer.data(), &n, buffer.data(), &room, false), 1);
    n = room = 8193;
    EXPECT_EQ(AUDIOFX_ProcessSamples(path, buffer.data(), &n, buffer.data(), &room, false), 0);
    AUDIOFX_DestroyPath(path);
}

TEST(FormatConverter, RefusesImpossibleFormats) {
    const _AUDIOFORMAT in = format(44100, 2);
    for (const char* params : {"sr=5", "sr=600000", "nch=33", "nch=0"}) {
        LogCapture log;
        EXPECT_EQ(AUDIOFX_CreatePathEx(&in, false, "FMTCONV[%s]", params), nullptr) << params;
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines()[0].rfind("FX(FMTCONV)->Create: invalid output format", 0), 0u)
            << log.lines()[0];
    }
}

TEST(FormatConverter, OwnLoopFailsWhenItsBuffersCannotHoldABlock) {
    const _AUDIOFORMAT in = format(8000, 1);
    const std::vector<float> x = sineFrames(1000, 1);
    LogCapture log;
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&in, false, "FMTCONV[sr=192000]");
    const PathRun run = runPath(path, x, {.outputBytes = 64});
    EXPECT_TRUE(run.executed);
    EXPECT_EQ(run.destroyed, 0);
    EXPECT_TRUE(run.out.empty());
    EXPECT_TRUE(log.contains("AUDIO_fxProcessLoop: Imcompatible Input/Output rate (buffers to small)!"));
}

} // namespace
