// "ANR": the profile learns only in speech pauses, and the noise left in the pauses falls.
#include "zavosignal/audio_denoise.h"
#include "zavosignal/audio_effect.h"

#include "support/fx_environment.h"
#include "support/tool_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

const auto* const environment = testing::AddGlobalTestEnvironment(new fxtest::EffectsEnvironment);

TEST(Anr, LearnsInPausesAndReducesTheNoise) {
    sigtest::ToolDir dir("anr");
    const int rate = 16000;
    ASSERT_TRUE(dir.run("espeak-ng -g 0 -s 150 -w " + dir.path("a.wav") +
                        " \"the quick brown fox jumps over the lazy dog while the band plays on\""));
    ASSERT_TRUE(dir.run("sox -D " + dir.path("a.wav") + " -r 16000 -c 1 -b 16 -e signed-integer -t raw " +
                        dir.path("a.raw") + " vol 0.6"));
    const std::vector<int16_t> speech = dir.readS16("a.raw");
    ASSERT_GT(speech.size(), size_t(rate));
    // pause, speech, pause, speech, pause: whole seconds of pause so that blocks line up with them
    std::vector<float> x;
    std::vector<int> isSpeech; // per sample
    auto pause = [&](int seconds) {
        x.insert(x.end(), size_t(rate * seconds), 0.0f);
        isSpeech.insert(isSpeech.end(), size_t(rate * seconds), 0);
    };
    auto talk = [&] {
        for (int16_t s : speech)
            x.push_back(float(s) / 32768.0f), isSpeech.push_back(1);
    };
    pause(2), talk(), pause(2), talk(), pause(2);
    std::mt19937 rng(5);
    std::normal_distribution<float> hiss(0.0f, 0.004f);
    for (float& v : x)
        v += hiss(rng);

    const _AUDIOEFFECTFILTER* d = AUDIO_GetEffectFilterByShortName("ANR");
    ASSERT_NE(d, nullptr);
    _AUDIOFORMAT f = fxtest::format(rate, 1);
    void* h = d->Create(d, &f, "");
    ASSERT_NE(h, nullptr);
    ASSERT_NE(d->BlockSize, nullptr);
    EXPECT_EQ(d->BlockSize(h), rate);
    _AUDIONOISEPROFILE* profile = AUDIOFXANR_GetNoiseProfile(h);
    ASSERT_NE(profile, nullptr);

    // Blocks of a quarter second. A twin detector, fed the same pieces, tells which blocks hold no
    // silent frame at all: those must leave the window count alone.
    _AUDIOVAD* twin = AUDIO_VAD_Init(rate, "");
    ASSERT_NE(twin, nullptr);
    const int64_t block = rate / 4;
    int speechBlocks = 0;
    bool previousSilent = true;
    std::vector<float> out, buffer(size_t(block + 65536));
    int grewInPauses = 0;
    for (int64_t pos = 0; pos < int64_t(x.size());) {
        int64_t n = std::min<int64_t>(block, int64_t(x.size()) - pos), room = int64_t(buffer.size());
        const int before = AUDIONOISEPROFILE_GetWindowCount(profile, 0);
        ASSERT_EQ(d->Process(h, x.data() + pos, &n, buffer.data(), &room, pos + n == int64_t(x.size())), 1);
        const int after = AUDIONOISEPROFILE_GetWindowCount(profile, 0);
        bool silent = false;
        for (int64_t at = pos; at < pos + n;) {
            int count = int(std::min<int64_t>(AUDIO_VAD_FrameNumSamples(twin), pos + n - at));
            silent = AUDIO_VAD_ProcessIEEEFloat(twin, &count, x.data() + at, nullptr) == 0 || silent;
            at += std::max(count, 1);
        }
        // (A block right after a pause folds that pause's held remainder when speech starts.)
        const bool afterPause = previousSilent;
        previousSilent = silent;
        if (!silent && !afterPause) {
            ++speechBlocks;
            EXPECT_EQ(after, before) << "speech block at " << pos;
        }
        bool allPause = true;
        for (int64_t i = pos; i < pos + n; ++i)
            allPause = allPause && !isSpeech[size_t(i)];
        if (allPause && after > before) ++grewInPauses;
        out.insert(out.end(), buffer.begin(), buffer.begin() + room);
        pos += n;
    }
    for (;;) {
        int64_t n = 0, room = int64_t(buffer.size());
        ASSERT_EQ(d->Process(h, nullptr, &n, buffer.data(), &room, true), 1);
        if (room == 0) break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + room);
    }
    AUDIO_VAD_Destroy(&twin);
    EXPECT_GE(grewInPauses, 4);
    EXPECT_GE(speechBlocks, 4);
    std::printf("%d blocks all speech, %d pause blocks fed the profile\n", speechBlocks, grewInPauses);
    ASSERT_EQ(out.size(), x.size());
    // Noise left in the last pause (after its first half second).
    double in = 0, left = 0;
    for (size_t i = x.size() - size_t(rate * 3 / 2); i < x.size() - size_t(rate / 4); ++i)
        in += double(x[i]) * x[i], left += double(out[i]) * out[i];
    const double drop = 10.0 * std::log10(in / left);
    std::printf("noise in the last pause falls by %.2f dB\n", drop);
    EXPECT_GE(drop, 6.0);
    EXPECT_EQ(d->Destroy(h), 1);

    EXPECT_EQ(AUDIO_UninstallANRFXEffect(), 1);
    EXPECT_EQ(AUDIO_GetEffectFilterByShortName("ANR"), nullptr);
    EXPECT_EQ(AUDIO_InstallANRFXEffect(), 1);
    EXPECT_NE(AUDIO_GetEffectFilterByShortName("ANR"), nullptr);
}

} // namespace
