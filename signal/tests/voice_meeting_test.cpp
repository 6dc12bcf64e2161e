// The multichannel activity detector (JMXCMCVAD) and the meeting echo canceller built on it
// (JMXCAEC): parameter checks, decisions on simple signals, output lag, gating, fades, noise, the
// cut of leakage between two talkers and reconfiguration from another thread.
#include "zavosignal/audio_effect.h"
#include "zavosignal/audio_voice.h"

#include "support/fx_environment.h"
#include "support/log_capture.h"
#include "support/tool_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

const auto* const environment = testing::AddGlobalTestEnvironment(new fxtest::EffectsEnvironment);

struct Fx {
    const _AUDIOEFFECTFILTER* d;
    void* h = nullptr;
    Fx(const _AUDIOEFFECTFILTER& desc, int rate, int channels, const char* params) : d(&desc) {
        const _AUDIOFORMAT f = fxtest::format(rate, channels);
        h = desc.Create(&desc, &f, params);
    }
    ~Fx() {
        if (h) d->Destroy(h);
    }
    // Runs all of x through Process (last on the final call) and drains; answers the output.
    std::vector<float> run(const std::vector<float>& x, int channels, int64_t block = 4096) {
        std::vector<float> out;
        std::vector<float> buf(size_t(block * channels));
        size_t at = 0;
        const size_t frames = x.size() / size_t(channels);
        for (int guard = 0; guard < 100000; ++guard) {
            const bool last = at + size_t(block) >= frames;
            int64_t n = int64_t(std::min(frames - at, size_t(block))), room = block;
            EXPECT_EQ(d->Process(h, x.data() + at * size_t(channels), &n, buf.data(), &room, last), 1);
            out.insert(out.end(), buf.begin(), buf.begin() + room * channels);
            at += size_t(n);
            if (last && at == frames && n == 0 && room == 0) break;
        }
        return out;
    }
};

std::vector<float> noise(size_t n, float sigma, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.0f, sigma);
    std::vector<float> v(n);
    for (float& x : v)
        x = g(rng);
    return v;
}

bool logged(const LogCapture& log, const std::string& text) {
    for (const std::string& line : log.lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST(MultiChannelVad, RefusesBadParametersWithTheirMessages) {
    struct Case {
        const char* params;
        const char* message;
    };
    const Case cases[] = {
        {"window_size=1000,step_per_window=3", "Invalid window size 1000 for 3 steps per window"},
        {"step_per_window=0", "Invalid number of steps per window 0"},
        {"number_frames_to_merge=127", "Invalid number of frames to analize: 129. Maximum allowed: 128"},
        {"number_frames_to_merge=-1", "The number of frames to merge can not be negative: -1"},
        {"number_frames_to_merge=4,number_border_frames=5",
         "Number of frames to merge must be greater than number of border frames, 4  5."},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Fx fx(KepzMultiChannelVad, 16000, 2, c.params);
        EXPECT_EQ(fx.h, nullptr) << c.params;
        EXPECT_TRUE(logged(log, c.message)) << c.params;
    }
    Fx ok(KepzMultiChannelVad, 16000, 2, "number_frames_to_merge=126");
    ASSERT_NE(ok.h, nullptr);
    EXPECT_EQ(AUDIOFXJMXCMCVAD_GetNumberFramesToApplySmooth(ok.h), 128);
    EXPECT_EQ(AUDIOFXJMXCMCVAD_GetMinimumNumberOfFramesToAnalyse(ok.h), 129);
    EXPECT_EQ(AUDIOFXJMXCMCVAD_GetWindowStepSize(ok.h), 1024);
    EXPECT_EQ(AUDIOFXJMXCMCVAD_GetNumberStepPerWindow(ok.h), 2);
    EXPECT_EQ(AUDIOFXJMXCMCVAD_GetWindowStepSize(nullptr), -1);
    EXPECT_EQ(AUDIOFXJMXCMCVAD_GetNumberFramesToApplySmooth(nullptr), -1);
    // A refused reconfiguration keeps the running settings.
    EXPECT_EQ(KepzMultiChannelVad.Reconfigure(ok.h, "window_size=1000,step_per_window=3"), 0);
    EXPECT_EQ(AUDIOFXJMXCMCVAD_GetWindowStepSize(ok.h), 1024);
    // Texts that would ask for more memory than a window history may hold are refused.
    {
        LogCapture log;
        Fx huge(KepzMultiChannelVad, 16000, 8, "window_size=65536,number_frames_to_merge=126");
        EXPECT_EQ(huge.h, nullptr);
        EXPECT_TRUE(logged(log, "too large"));
        Fx wide(KepzMultiChannelVad, 16000, 2, "window_size=131072");
        EXPECT_EQ(wide.h, nullptr);
    }
    _AUDIOFORMAT many = fxtest::format(16000, 2);
    many.numChannels = 33;
    EXPECT_EQ(KepzMultiChannelVad.Create(&KepzMultiChannelVad, &many, ""), nullptr);
}

TEST(MultiChannelVad, MonoPassesAndClassesNeedTwoChannels) {
    Fx fx(KepzMultiChannelVad, 16000, 1, "");
    ASSERT_NE(fx.h, nullptr);
    const std::vector<float> x = noise(5000, 0.1f, 1);
    EXPECT_EQ(fx.run(x, 1), x);
    int64_t frames = 100, windows = 4;
    uint8_t records[64];
    EXPECT_EQ(AUDIOFXKEPZMCVAD_GetClass(fx.h, x.data(), &frames, records, &windows, false), 0);
    EXPECT_EQ(AUDIOFXKEPZMCVAD_GetClass(nullptr, x.data(), &frames, records, &windows, false), 0);
}

// Class records of a whole signal (2 channels).
std::vector<uint8_t> classes(void* h, const std::vector<float>& x, int channels) {
    std::vector<uint8_t> all;
    std::vector<uint8_t> room(size_t(channels) * 8 * 64);
    size_t at = 0;
    const size_t frames = x.size() / size_t(channels);
    for (int guard = 0; guard < 100000; ++guard) {
        int64_t n = int64_t(frames - at), w = 64;
        EXPECT_EQ(AUDIOFXKEPZMCVAD_GetClass(h, x.data() + at * size_t(channels), &n, room.data(), &w, true), 1);
        all.insert(all.end(), room.begin(), room.begin() + w * channels * 8);
        at += size_t(n);
        if (at == frames && w == 0) break;
    }
    return all;
}

TEST(MultiChannelVad, SilenceIsInactiveAndALoneLoudChannelIsActive) {
    const size_t frames = 48000;
    std::vector<float> silent(frames * 2, 0.0f);
    {
        Fx fx(KepzMultiChannelVad, 16000, 2, "");
        ASSERT_NE(fx.h, nullptr);
        const std::vector<uint8_t> c = classes(fx.h, silent, 2);
        ASSERT_GT(c.size(), 0u);
        for (size_t k = 0; k < c.size(); k += 8)
            ASSERT_EQ(c[k] | c[k + 1], 0);
    }
    {
        Fx fx(KepzMultiChannelVad, 16000, 2, "output_regions=0");
        ASSERT_NE(fx.h, nullptr);
        for (float v : fx.run(silent, 2))
            ASSERT_EQ(v, 0.0f);
    }
    std::vector<float> one(frames * 2, 0.0f);
    const std::vector<float> n0 = noise(frames, 0.2f, 2);
    for (size_t i = 0; i < frames; ++i)
        one[2 * i] = n0[i];
    Fx fx(KepzMultiChannelVad, 16000, 2, "number_frames_to_merge=0,number_border_frames=0");
    ASSERT_NE(fx.h, nullptr);
    const std::vector<uint8_t> c = classes(fx.h, one, 2);
    ASSERT_GE(c.size(), 16u * 10);
    // Windows that hold only noise of channel 0: it is active, channel 1 is not.
    for (size_t w = 2; w + 2 < c.size() / 16; ++w) {
        EXPECT_EQ(c[w * 16], 1) << w;
        EXPECT_EQ(c[w * 16 + 1], 1) << w;
        EXPECT_EQ(c[w * 16 + 8], 0) << w;
    }
}

TEST(MultiChannelVad, GatedOutputLagsByTheHistory) {
    // Channel 0 always talks, channel 1 is silent: channel 0 comes back whole, and the first output
    // appears once (A + steps - 2) * S frames more than it went in.
    const char* settings[] = {"", "number_frames_to_merge=3,number_border_frames=1",
                              "number_frames_to_merge=0,number_border_frames=0,step_per_window=4"};
    for (const char* params : settings) {
        Fx fx(KepzMultiChannelVad, 16000, 2, params);
        ASSERT_NE(fx.h, nullptr);
        const int s = AUDIOFXJMXCMCVAD_GetWindowStepSize(fx.h);
        const int steps = AUDIOFXJMXCMCVAD_GetNumberStepPerWindow(fx.h);
        const int lag = (AUDIOFXJMXCMCVAD_GetNumberFramesToApplySmooth(fx.h) + steps - 2) * s;
        const size_t frames = size_t(lag) + 16000 * 2;
        const std::vector<float> n0 = noise(frames, 0.2f, 3);
        std::vector<float> x(frames * 2, 0.0f);
        for (size_t i = 0; i < frames; ++i)
            x[2 * i] = n0[i];
        std::vector<float> out;
        std::vector<float> buf(size_t(s) * 2);
        int64_t in = 0, firstLag = -1;
        for (size_t at = 0; at + size_t(s) <= frames; at += size_t(s)) {
            int64_t n = s, room = s;
            ASSERT_EQ(KepzMultiChannelVad.Process(fx.h, x.data() + at * 2, &n, buf.data(), &room, false), 1);
            ASSERT_EQ(n, s);
            in += n;
            if (room > 0 && firstLag < 0) firstLag = in - room;
            out.insert(out.end(), buf.begin(), buf.begin() + room * 2);
        }
        EXPECT_EQ(firstLag, lag) << params;
        ASSERT_GT(out.size(), size_t(8192 * 2));
        // The smoothing window's overlap-add gives channel 0 back in place (full overlap after the
        // first window), channel 1 stays silent.
        for (size_t i = size_t(2 * s); i < out.size() / 2; ++i) {
            ASSERT_NEAR(out[2 * i], n0[i], 1e-4) << params << " frame " << i;
            ASSERT_EQ(out[2 * i + 1], 0.0f);
        }
    }
}

TEST(MeetingCanceller, MonoPassesAndDelayIsHopTimesWindows) {
    Fx mono(KepzEchoCancelator, 16000, 1, "");
    ASSERT_NE(mono.h, nullptr);
    const std::vector<float> x = noise(7000, 0.1f, 4);
    EXPECT_EQ(mono.run(x, 1), x);
    Fx fx(KepzEchoCancelator, 16000, 2, "");
    ASSERT_NE(fx.h, nullptr);
    EXPECT_EQ(KepzEchoCancelator.InitialDelay(fx.h), 1024 * 35);
    EXPECT_EQ(KepzEchoCancelator.InitialDelay(nullptr), 0);
    // Window size and steps stay as first configured; other settings may change.
    LogCapture log;
    EXPECT_EQ(KepzEchoCancelator.Reconfigure(fx.h, "JMXCMCVAD=\"window_size=4096\""), 0);
    EXPECT_FALSE(log.lines().empty());
    EXPECT_EQ(KepzEchoCancelator.Reconfigure(fx.h, "dither=0,JMXCMCVAD=\"threshold=0.5\""), 1);
    EXPECT_EQ(KepzEchoCancelator.InitialDelay(fx.h), 1024 * 35);
    // An inner text the detector refuses fails creation.
    Fx bad(KepzEchoCancelator, 16000, 2, "JMXCMCVAD=\"window_size=1000,step_per_window=3\"");
    EXPECT_EQ(bad.h, nullptr);
}

double deviation(const std::vector<float>& v, size_t from, size_t to, int channels, int c) {
    double s = 0, s2 = 0;
    for (size_t i = from; i < to; ++i)
        s += v[i * size_t(channels) + size_t(c)], s2 += double(v[i * size_t(channels) + size_t(c)]) * v[i * size_t(channels) + size_t(c)];
    const double n = double(to - from);
    return std::sqrt(s2 / n - (s / n) * (s / n));
}

TEST(MeetingCanceller, MutedChannelsCarryNoiseOrExactSilence) {
    const size_t frames = 16000 * 6;
    const std::vector<float> silent(frames * 3, 0.0f);
    {
        Fx fx(KepzEchoCancelator, 16000, 3, "dither=32");
        ASSERT_NE(fx.h, nullptr);
        const std::vector<float> out = fx.run(silent, 3);
        ASSERT_EQ(out.size(), silent.size());
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(deviation(out, 0, frames, 3, c), 32.0 / 32768.0, 0.05 * 32.0 / 32768.0) << c;
    }
    Fx fx(KepzEchoCancelator, 16000, 3, "dither=0");
    ASSERT_NE(fx.h, nullptr);
    for (float v : fx.run(silent, 3))
        ASSERT_EQ(v, 0.0f);
}

TEST(MeetingCanceller, ActiveStretchesFadeInAndOut) {
    // Faint independent noise on both channels, loud noise on channel 0 from 2 s to 4 s. With no
    // smoothing the active windows follow it; the stretch rises over its first half window and
    // falls over its last half window, and muted windows are exact silence with dither 0.
    const int rate = 16000;
    const size_t frames = size_t(rate) * 6, hop = 1024;
    const std::vector<float> n0 = noise(frames, 0.001f, 6), n1 = noise(frames, 0.001f, 7), talk = noise(frames, 0.2f, 9);
    std::vector<float> x(frames * 2, 0.0f);
    for (size_t i = 0; i < frames; ++i) {
        x[2 * i] = n0[i] + (i >= size_t(rate) * 2 && i < size_t(rate) * 4 ? talk[i] : 0.0f);
        x[2 * i + 1] = n1[i];
    }
    Fx fx(KepzEchoCancelator, rate, 2, "dither=0,JMXCMCVAD=\"number_frames_to_merge=0,number_border_frames=0\"");
    ASSERT_NE(fx.h, nullptr);
    const std::vector<float> out = fx.run(x, 2);
    ASSERT_EQ(out.size(), x.size());
    size_t first = frames, last = 0;
    for (size_t i = 0; i < frames; ++i)
        if (out[2 * i] != 0.0f) first = std::min(first, i), last = i;
    ASSERT_LT(first, frames);
    ASSERT_EQ(first % hop, 1u) << first; // the rise starts at 0 (the Hann window's first value)
    ASSERT_EQ((last + 2) % hop, 0u) << last; // and the fall ends at 0 on the window's last frame
    const size_t start = first - 1, end = last + 2 - hop;
    EXPECT_LT(start, size_t(rate) * 2);
    EXPECT_GT(last, size_t(rate) * 4 - 1024);
    for (size_t k = 0; k < hop; ++k) {
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * double(k) / double(hop - 1));
        const double rise = k < hop / 2 ? hann : 1.0, fall = k < hop / 2 ? 1.0 : 0.5 - 0.5 * std::cos(2 * M_PI * double(hop - 1 - k) / double(hop - 1));
        // The estimate of the other channel is not subtracted: channel 1 is never raw-active.
        ASSERT_NEAR(out[2 * (start + k)], x[2 * (start + k)] * rise, 1e-6) << k;
        ASSERT_NEAR(out[2 * (end + k)], x[2 * (end + k)] * fall, 1e-6) << k;
    }
    for (size_t i = 0; i < frames; ++i)
        ASSERT_EQ(out[2 * i + 1], 0.0f);
}

TEST(MeetingCanceller, RemovesLeakageBetweenTwoTalkers) {
    // A synthetic meeting: two talkers of noise bursts (a few syllables a second), A then B; each
    // microphone hears the other talker 30 ms later at -12 dB.
    const int rate = 16000;
    const size_t turn = size_t(rate) * 8, total = 2 * turn, lag = 480;
    const std::vector<float> na = noise(total, 0.1f, 11), nb = noise(total, 0.1f, 12);
    std::vector<float> s0(total, 0.0f), s1(total, 0.0f);
    for (size_t i = 0; i < total; ++i) {
        const double envelope = std::fabs(std::sin(M_PI * 3.0 * double(i) / rate));
        if (i < turn) s0[i] = float(envelope * na[i]);
        else s1[i] = float(envelope * nb[i]);
    }
    std::vector<float> x(total * 2);
    for (size_t i = 0; i < total; ++i) {
        x[2 * i] = s0[i] + (i >= lag ? 0.25f * s1[i - lag] : 0.0f);
        x[2 * i + 1] = s1[i] + (i >= lag ? 0.25f * s0[i - lag] : 0.0f);
    }
    for (const char* params : {"vad_output=0", "vad_output=1"}) {
        Fx fx(KepzEchoCancelator, rate, 2, params);
        ASSERT_NE(fx.h, nullptr);
        const std::vector<float> out = fx.run(x, 2);
        ASSERT_EQ(out.size(), x.size());
        // Leakage of A into channel 1 over the second half of A's turn, and of B into channel 0.
        double before1 = 0, after1 = 0, before0 = 0, after0 = 0;
        for (size_t i = turn / 2; i < turn; ++i)
            before1 += double(x[2 * i + 1]) * x[2 * i + 1], after1 += double(out[2 * i + 1]) * out[2 * i + 1];
        for (size_t i = turn + turn / 2; i < total; ++i)
            before0 += double(x[2 * i]) * x[2 * i], after0 += double(out[2 * i]) * out[2 * i];
        const double cut1 = 10 * std::log10(before1 / std::max(after1, 1e-20));
        const double cut0 = 10 * std::log10(before0 / std::max(after0, 1e-20));
        std::printf("%s: leakage cut by %.1f dB and %.1f dB\n", params, cut1, cut0);
        EXPECT_GE(cut1, 10.0) << params;
        EXPECT_GE(cut0, 10.0) << params;
    }
}

TEST(MeetingCanceller, ReconfigurationFromAnotherThread) {
    const size_t frames = 16000 * 4;
    const std::vector<float> n0 = noise(frames * 2, 0.1f, 8);
    for (const _AUDIOEFFECTFILTER* d : {&KepzMultiChannelVad, &KepzEchoCancelator}) {
        Fx fx(*d, 16000, 2, "");
        ASSERT_NE(fx.h, nullptr);
        std::atomic<bool> done{false};
        std::thread other([&] {
            const char* texts[] = {"number_frames_to_merge=3,number_border_frames=1", "threshold=0.3",
                                   "JMXCMCVAD=\"number_frames_to_merge=40\",dither=8", "number_frames_to_merge=60",
                                   "step_per_window=4", "vad_output=0"};
            for (int k = 0; !done.load(); ++k)
                d->Reconfigure(fx.h, texts[k % 6]);
        });
        const std::vector<float> out = fx.run(n0, 2, 1000);
        done = true;
        other.join();
        EXPECT_FALSE(out.empty()) << d->className;
    }
}

} // namespace
