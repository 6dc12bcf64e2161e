// Noise profile handles: lifecycle, estimating from selections and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "document/document_internal.h"
#include "support/engine_support.h"

using namespace enginetest;

namespace {

_ZAVOAUDIO* noiseDocument(int64_t frames, int channels, float level) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=16000,nc=%d", channels);
    std::vector<float> v(static_cast<size_t>(frames * channels));
    uint32_t x = 12345;
    for (auto& f : v) {
        x = x * 1664525u + 1013904223u;
        f = level * (static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
    }
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, v.data(), frames);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return ZAVOAUDIO_NewFromSignalEx(s, false, 0);
}

} // namespace

TEST(NoiseProfile, NullHandlesAndDestroy) {
    _ZAVO_NOISE_PROFILE* p = nullptr;
    EXPECT_EQ(ZAVONOISEPROFILE_Destroy(&p), 0);
    EXPECT_EQ(ZAVONOISEPROFILE_Destroy(nullptr), 0);
    EXPECT_EQ(ZAVONOISEPROFILE_GetSampleRate(nullptr), 0);
    EXPECT_EQ(ZAVONOISEPROFILE_GetWindowSize(nullptr), 0);
    EXPECT_EQ(ZAVONOISEPROFILE_GetChannelProfile(nullptr, 0), nullptr);
    EXPECT_EQ(ZAVONOISEPROFILE_UpdateProfile(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(ZAVONOISEPROFILE_GetMinimumWindowSize(), 128);
    EXPECT_EQ(ZAVONOISEPROFILE_CreateCompatible(16000, 0, "window_size=512"), nullptr);
    p = ZAVONOISEPROFILE_CreateCompatible(16000, 2, "window_size=512");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZAVONOISEPROFILE_GetNumberOfChannels(p), 2);
    EXPECT_EQ(ZAVONOISEPROFILE_GetWindowSize(p), 512);
    EXPECT_EQ(ZAVONOISEPROFILE_Destroy(&p), 1);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(ZAVONOISEPROFILE_Destroy(&p), 0);
}

TEST(NoiseProfile, SelectionsAreFedInOrderAndAMismatchChangesNothing) {
    _ZAVOAUDIO* h = noiseDocument(32000, 1, 0.1f);
    _ZAVO_NOISE_PROFILE* whole = ZAVONOISEPROFILE_EstimateProfile(h, "window_size=512");
    ASSERT_NE(whole, nullptr);
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 0, 8000, -1, 0));
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 16000, 24000, -1, 0));
    _ZAVO_NOISE_PROFILE* two = ZAVONOISEPROFILE_EstimateProfile(h, "window_size=512");
    ASSERT_NE(two, nullptr);
    const int n = ZAVONOISEPROFILE_GetSpectrumSize(two);
    ASSERT_GT(n, 0);
    const float* a = ZAVONOISEPROFILE_GetChannelProfile(whole, 0);
    const float* b = ZAVONOISEPROFILE_GetChannelProfile(two, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_GT(b[n / 2], 0.0f);
    EXPECT_NEAR(std::log10(a[n / 2]), std::log10(b[n / 2]), 0.5); // the same noise, measured twice
    // A stereo profile fed from a mono document stays as it was.
    _ZAVO_NOISE_PROFILE* stereo = ZAVONOISEPROFILE_CreateCompatible(16000, 2, "window_size=512");
    ASSERT_NE(stereo, nullptr);
    std::vector<float> before(ZAVONOISEPROFILE_GetChannelProfile(stereo, 0),
                              ZAVONOISEPROFILE_GetChannelProfile(stereo, 0) + ZAVONOISEPROFILE_GetSpectrumSize(stereo));
    EXPECT_EQ(ZAVONOISEPROFILE_UpdateProfile(stereo, h, nullptr), 1);
    std::vector<float> after(ZAVONOISEPROFILE_GetChannelProfile(stereo, 0),
                             ZAVONOISEPROFILE_GetChannelProfile(stereo, 0) + ZAVONOISEPROFILE_GetSpectrumSize(stereo));
    EXPECT_EQ(before, after);
    TempDir dir;
    ASSERT_EQ(ZAVONOISEPROFILE_Save(two, dir.path("p.nrpf").c_str()), 1);
    _ZAVO_NOISE_PROFILE* loaded = ZAVONOISEPROFILE_Load(dir.path("p.nrpf").c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(ZAVONOISEPROFILE_GetSpectrumSize(loaded), n);
    for (auto* p : {whole, two, stereo, loaded}) ZAVONOISEPROFILE_Destroy(&p);
    ZAVOAUDIO_Close(h);
}
