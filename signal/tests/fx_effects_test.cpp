// The level effects: GAIN (parameters, reconfiguration ramp), GAINENVELOPE, FADE and ARO.
#include "zavosignal/audio_fxpath.h"

#include "support/fx_environment.h"
#include "support/fx_runner.h"
#include "support/log_capture.h"
#include "zavokit/zk_safebuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const auto* const environment = testing::AddGlobalTestEnvironment(new fxtest::EffectsEnvironment);

using fxtest::format;

// Runs `frames` frames of a constant through a one-path chain synchronously, in pieces.
std::vector<float> process(_AUDIOFXPATH* path, int channels, int64_t frames, float value,
                           int64_t piece = 4096) {
    std::vector<float> in(size_t(frames * channels), value), out(in.size());
    for (int64_t pos = 0; pos < frames;) {
        int64_t n = std::min(piece, frames - pos), room = n;
        EXPECT_EQ(AUDIOFX_ProcessSamples(path, in.data() + pos * channels, &n, out.data() + pos * channels,
                                         &room, false),
                  1);
        EXPECT_EQ(room, n);
        pos += n;
    }
    return out;
}

TEST(Gain, Parameters) {
    struct Case {
        const char* params;
        float left, right; // output for an input of 0.5 on both channels
    };
    const float db6 = float(std::pow(10.0, 6.0 / 20.0));
    const Case cases[] = {
        {"", 0.5f, 0.5f},
        {"lineargain=-2", -1.0f, -1.0f}, // magnitude from the value, sign from the default invert
        {"lineargain=-2,invert=0", 1.0f, 1.0f},
        {"lineargain=0.5,invert=1", -0.25f, -0.25f},
        {"gain=6", 0.5f * db6, 0.5f * db6},
        {"lineargain=4,dbgain=6", 0.5f * db6, 0.5f * db6}, // dbgain replaces the linear value
        {"gain=-6,dbgain=6", 0.5f * db6, 0.5f * db6},
        {"offset=0.25", 0.75f, 0.75f},
        {"lineargains=[1,-0.5]", 0.5f, -0.25f},
        {"gains=[0,6]", 0.5f, 0.5f * db6},
        {"offsets=[0,1],inverts=[1]", -0.5f, 1.5f},
    };
    const _AUDIOFORMAT stereo = format(48000, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo, false, "GAIN[%s]", c.params);
        const std::vector<float> out = process(path, 2, 10, 0.5f);
        EXPECT_NEAR(out[0], c.left, 1e-5);
        EXPECT_NEAR(out[1], c.right, 1e-5);
        EXPECT_FLOAT_EQ(out[18], out[0]); // constant over the block, no ramp at the start
        AUDIOFX_DestroyPath(path);
    }
    // lineargain 0: silence whatever the decibel keys say.
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo, false, "GAIN[lineargain=0,dbgain=6]");
    const std::vector<float> out = process(path, 2, 4, 1.0f);
    EXPECT_LT(std::fabs(out[0]), 2e-38f);
    AUDIOFX_DestroyPath(path);
}

TEST(Gain, ReconfigurationRampsOver20Milliseconds) {
    const _AUDIOFORMAT mono = format(48000, 1);
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&mono, true, "GAIN[lineargain=1]");
    process(path, 1, 100, 1.0f);
    ASSERT_EQ(AUDIOFX_ReconfigurePath(path, "GAIN[lineargain=0]"), path);
    const std::vector<float> out = process(path, 1, 2000, 1.0f, 700);
    for (int k = 0; k < 960; ++k)
        ASSERT_NEAR(out[size_t(k)], 1.0 - double(k + 1) / 960.0, 1e-6) << k;
    for (int k = 959; k < 2000; ++k)
        ASSERT_LT(std::fabs(out[size_t(k)]), 1e-30f) << k;
    AUDIOFX_DestroyPath(path);

    // Made without reconfiguration (as in a path that does not allow it), the gain refuses.
    void* fixed = GainEffect.Create(&GainEffect, &mono, "lineargain=1,allow_reconfigure=0");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(GainEffect.Reconfigure(fixed, "lineargain=0"), 0);
    float x = 1.0f, y = 0.0f;
    int64_t n = 1, room = 1;
    EXPECT_EQ(GainEffect.Process(fixed, &x, &n, &y, &room, false), 1);
    EXPECT_FLOAT_EQ(y, 1.0f);
    room = 0;
    EXPECT_EQ(GainEffect.Process(fixed, &x, &n, &y, &room, false), 0); // too little room
    EXPECT_EQ(GainEffect.Destroy(fixed), 1);
}

TEST(Gain, ReconfiguredWhileItRuns) {
    // The caller's thread hands new parameters to a gain running on its stage thread.
    const _AUDIOFORMAT stereo = format(48000, 2);
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo, true, "GAIN[lineargain=1]");
    _SAFEBUFFER* in = SAFEBUFFER_Create(1 << 16);
    _SAFEBUFFER* out = SAFEBUFFER_Create(1 << 16);
    ASSERT_EQ(AUDIOFX_ConnectBuffers(path, in, out), 1);
    ASSERT_EQ(AUDIOFX_ExecutePath(path), 1);
    constexpr int64_t kFrames = 2048 * 100;
    std::thread feeder([&] {
        const std::vector<float> ones(2048 * 2, 1.0f);
        for (int64_t done = 0; done < kFrames; done += 2048) {
            void* p = SAFEBUFFER_LockBufferWrite(in, 2048 * 8);
            if (!p) return;
            std::memcpy(p, ones.data(), 2048 * 8);
            SAFEBUFFER_ReleaseBufferWrite(in, 2048 * 8);
            if (done == 40960) AUDIOFX_ReconfigurePath(path, "GAIN[lineargain=0.5]");
        }
        SAFEBUFFER_FinishBufferWrite(in);
    });
    std::vector<float> got;
    for (;;) {
        int64_t n = 0;
        const auto* p = static_cast<const float*>(SAFEBUFFER_LockBufferRead(out, 1000 * 8, &n));
        if (!p) break;
        got.insert(got.end(), p, p + n / 4);
        SAFEBUFFER_ReleaseBufferRead(out, n);
    }
    feeder.join();
    EXPECT_EQ(AUDIOFX_DestroyPath(path), 1);
    SAFEBUFFER_Destroy(in);
    SAFEBUFFER_Destroy(out);
    ASSERT_EQ(got.size(), size_t(2 * kFrames));
    EXPECT_FLOAT_EQ(got.front(), 1.0f);
    EXPECT_FLOAT_EQ(got.back(), 0.5f);
    for (size_t i = 1; i < got.size(); ++i) // falling steadily, in steps of at most one ramp step
        ASSERT_LE(got[i], got[i - 1] + 1e-6f) << i;
}

TEST(GainEnvelope, ThePointsOfEachRow) {
    const _AUDIOFORMAT three = format(8000, 3);
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(
        &three, false, "GAINENVELOPE[instants=[[50,100],[0,100]],gains=[[0.5,1],[0,1]],nsamples=1000]");
    ASSERT_NE(path, nullptr);
    const std::vector<float> out = process(path, 3, 1200, 1.0f, 333);
    struct Point {
        int frame;
        float first, second; // channel 0 (with the leading point at 1.0), channel 1
    };
    const Point points[] = {{0, 1.0f, 0.0f},     {250, 0.75f, 0.25f}, {500, 0.5f, 0.5f},
                            {750, 0.75f, 0.75f}, {1000, 1.0f, 1.0f},  {1100, 1.0f, 1.0f}};
    for (const Point& p : points) {
        SCOPED_TRACE(p.frame);
        EXPECT_NEAR(out[size_t(3 * p.frame)], p.first, 1e-6);
        EXPECT_NEAR(out[size_t(3 * p.frame + 1)], p.second, 1e-6);
        EXPECT_NEAR(out[size_t(3 * p.frame + 2)], p.second, 1e-6); // beyond the rows: the last row
    }
    AUDIOFX_DestroyPath(path);
}

TEST(GainEnvelope, AStepAtOnePosition) {
    const _AUDIOFORMAT mono = format(8000, 1);
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(
        &mono, false, "GAINENVELOPE[instants=[0,50,50,100],gains=[1,1,0,0],nsamples=1000]");
    const std::vector<float> out = process(path, 1, 1000, 1.0f, 256);
    EXPECT_FLOAT_EQ(out[500], 1.0f);
    EXPECT_FLOAT_EQ(out[501], 0.0f);
    for (float v : out)
        ASSERT_TRUE(v == 0.0f || v == 1.0f) << v; // no division by the empty segment
    AUDIOFX_DestroyPath(path);
}

TEST(GainEnvelope, RefusesIncompleteParameters) {
    const _AUDIOFORMAT mono = format(8000, 1);
    const std::pair<const char*, const char*> cases[] = {
        {"instants=[[0,50],[0,50]],gains=[0,1],nsamples=10",
         "(AUDIOFXgainenvelope)_fxCreate: 'gains' and 'instants' provided with different row numbers."},
        {"instants=[0,50,100],gains=[0,1],nsamples=10",
         "(AUDIOFXgainenvelope)_fxCreate: 'gains' and 'instants' provided with different lengths in row 0."},
        {"instants=[0,100],gains=[0,1]", "Missing \"nsamples\" parameter. To Use GAINENVELOPE effect the "
                                         "signal numsamples must be informed!"},
        {"gains=[0,1],nsamples=10", "(AUDIOFXgainenvelope)_fxCreate: 'gains' and 'instants' are required."},
        {"instants=[[0,50],[0]],gains=[[0,1],[1]],nsamples=10",
         "(AUDIOFXgainenvelope)_fxCreate: 'gains' and 'instants' are required."},
    };
    for (const auto& [params, line] : cases) {
        SCOPED_TRACE(params);
        LogCapture log;
        EXPECT_EQ(AUDIOFX_CreatePathEx(&mono, false, "GAINENVELOPE[%s]", params), nullptr);
        EXPECT_TRUE(log.contains(line)) << testing::PrintToString(log.lines());
    }
}

TEST(Fade, ShapesAndDirections) {
    struct Case {
        const char* params;
        double at0, atHalf, atLast; // gains of frames 0, N/2 and N-1 of N = 1000
    };
    const double e = std::exp(1.0);
    const Case cases[] = {
        {"", 0.0, 0.5, 0.999},
        {"kind=lin,direction=in", 0.0, 0.5, 0.999},
        {"dir=out", 1.0, 0.5, 0.001},
        {"direction=in,dir=OUT", 1.0, 0.5, 0.001}, // "dir" replaces "direction"
        {"kind=cosine", 0.0, 0.5, (std::cos(M_PI * 0.001) + 1.0) / 2.0},
        {"kind=COS,dir=out", 1.0, 0.5, (std::cos(M_PI * 0.999) + 1.0) / 2.0},
        {"kind=exp,s=0.5", std::exp(-2.0), 1.0 / e, std::exp(-0.001 / 0.5)},
        {"kind=exponential,dir=out,s=0.5", 1.0, 1.0 / e, std::exp(-0.999 / 0.5)},
        {"kind=inv_exp,s=0.5", 0.0, 1.0 - 1.0 / e, 1.0 - std::exp(-0.999 / 0.5)},
        {"kind=inv_exponential,dir=out,s=0.5", 1.0 - std::exp(-2.0), 1.0 - 1.0 / e,
         1.0 - std::exp(-0.001 / 0.5)},
        {"kind=unknown", 0.0, 0.5, 0.999},
    };
    const _AUDIOFORMAT stereo = format(44100, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo, false, "FADE[nsamples=1000,%s]", c.params);
        ASSERT_NE(path, nullptr);
        const std::vector<float> out = process(path, 2, 1000, 1.0f, 300);
        EXPECT_NEAR(out[0], c.at0, 1e-6);
        EXPECT_NEAR(out[1000], c.atHalf, 1e-6);
        EXPECT_NEAR(out[1998], c.atLast, 1e-6);
        EXPECT_FLOAT_EQ(out[1999], out[1998]); // every channel of a frame alike
        AUDIOFX_DestroyPath(path);
    }
}

TEST(Fade, NeedsItsLengthAndKeepsItsParameters) {
    const _AUDIOFORMAT stereo = format(44100, 2);
    {
        LogCapture log;
        EXPECT_EQ(AUDIOFX_CreatePathEx(&stereo, false, "FADE[dir=out]"), nullptr);
        EXPECT_TRUE(log.contains(
            "Missing \"nsamples\" parameter. To Use FADE effect the signal numsamples must be informed!"));
    }
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo, true, "FADE[nsamples=100]");
    LogCapture log;
    AUDIOFX_ReconfigurePath(path, "FADE[nsamples=100,dir=out]");
    EXPECT_TRUE(
        log.contains("AUDIOFX_ReconfigurePath: Error in reconfiguration (FADE[nsamples=100,dir=out])!"));
    EXPECT_FLOAT_EQ(process(path, 2, 100, 1.0f)[0], 0.0f); // still fading in
    AUDIOFX_DestroyPath(path);
}

TEST(Aro, PassesTheSignalAndMarksThePath) {
    const _AUDIOFORMAT stereo = format(48000, 2);
    const std::vector<float> in = sineFrames(30000, 2);
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo, true, "ARO");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(AUDIOFX_IsRegionsOnly(path), 1);
    EXPECT_EQ(AUDIOFX_GetOutputFormat(path).numChannels, 2);
    const PathRun run = runPath(path, in);
    EXPECT_EQ(run.destroyed, 1);
    EXPECT_EQ(run.out, in);
    _AUDIOFXPATH* plain = AUDIOFX_CreatePathEx(&stereo, false, "GAIN");
    EXPECT_EQ(AUDIOFX_IsRegionsOnly(plain), 0);
    AUDIOFX_DestroyPath(plain);
}

TEST(LevelEffects, ThreadedRunsMatchTheSynchronousOnes) {
    const _AUDIOFORMAT stereo = format(44100, 2);
    const std::vector<float> in = sineFrames(50000, 2);
    const char* chain = "GAIN[gain=-3]:FADE[nsamples=50000,kind=cos]:GAINENVELOPE[instants=[10,90],gains=[1,"
                        "0.2],nsamples=50000]";
    _AUDIOFXPATH* sync = AUDIOFX_CreatePathEx(&stereo, false, "%s", chain);
    std::vector<float> expected(in.size());
    for (int64_t pos = 0; pos < 50000;) {
        int64_t n = std::min<int64_t>(5000, 50000 - pos), room = n;
        ASSERT_EQ(
            AUDIOFX_ProcessSamples(sync, in.data() + 2 * pos, &n, expected.data() + 2 * pos, &room, false),
            1);
        pos += n;
    }
    AUDIOFX_DestroyPath(sync);
    const PathRun run = runPath(AUDIOFX_CreatePathEx(&stereo, false, "%s", chain), in);
    EXPECT_EQ(run.destroyed, 1);
    EXPECT_EQ(run.out, expected);
}

} // namespace
