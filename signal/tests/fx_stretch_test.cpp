// The STRETCH and SSTRETCH effects: lengths, the room rule, draining, live reconfiguration, bad input.
#include "zavosignal/audio_fxpath.h"
#include "zavosignal/audio_stretch.h"

#include "support/fx_environment.h"
#include "support/fx_runner.h"
#include "support/stretch_signals.h"

#include <gtest/gtest.h>

#include "zavokit/zk_safebuffer.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

const auto* const environment = testing::AddGlobalTestEnvironment(new fxtest::EffectsEnvironment);

using fxtest::format;
using stretchtest::frequency;
using stretchtest::tones;

// Runs a whole signal through a path synchronously: blocks of `block` frames, then the drain.
// Answers the frames written (the samples too when keep is set).
int64_t processAll(_AUDIOFXPATH* path, const std::vector<float>& in, int channels, int64_t block,
                   std::vector<float>* keep = nullptr) {
    const int64_t frames = int64_t(in.size()) / channels;
    std::vector<float> out(size_t(16384 * channels));
    int64_t total = 0;
    auto take = [&](int64_t n) {
        total += n;
        if (keep) keep->insert(keep->end(), out.begin(), out.begin() + n * channels);
    };
    for (int64_t pos = 0; pos < frames;) {
        int64_t n = std::min(block, frames - pos), room = 16384;
        EXPECT_EQ(AUDIOFX_ProcessSamples(path, in.data() + pos * channels, &n, out.data(), &room, false), 1);
        take(room);
        pos += n;
    }
    for (int i = 0; i < 100000; ++i) {
        int64_t none = 0, room = 16384;
        EXPECT_EQ(AUDIOFX_ProcessSamples(path, nullptr, &none, out.data(), &room, true), 1);
        if (room == 0) break;
        take(room);
    }
    return total;
}

TEST(StretchEffect, DescriptorsJoinTheRegistry) {
    for (const _AUDIOEFFECTFILTER* d : {&StretchEffect, &SignalSmithStretchEffect}) {
        EXPECT_EQ(AUDIO_GetEffectFilterByShortName(d->className), d);
        EXPECT_EQ(d->flags, 0x24u);
        EXPECT_EQ(d->formatMask, 0x3bffff80u);
        EXPECT_EQ(d->blockSize, 8192);
        EXPECT_EQ(d->version, 65536);
    }
    EXPECT_STREQ(StretchEffect.className, "STRETCH");
    EXPECT_STREQ(StretchEffect.displayName, "Stretch");
    EXPECT_STREQ(StretchEffect.description, "SoundTouch Time Stretching and Pitch Shifting");
    EXPECT_STREQ(SignalSmithStretchEffect.className, "SSTRETCH");
    EXPECT_STREQ(SignalSmithStretchEffect.displayName, "SignalSmith Stretch");
    EXPECT_STREQ(SignalSmithStretchEffect.description, "SignalSmith Time Stretching and Pitch Shifting");
}

TEST(StretchEffect, TenSecondsAtDoubleTempoGiveFiveInARunningPath) {
    const int rate = 44100;
    const _AUDIOFORMAT stereo = format(rate, 2);
    const std::vector<float> in = tones(int64_t(rate) * 10, rate, {440.0, 550.0});
    for (const char* chain : {"STRETCH[tempoChange=100]", "STRETCH[tempoChange=100,backend=signalsmith]",
                              "SSTRETCH[tempoChange=100]", "SSTRETCH[tempo=2]"}) {
        SCOPED_TRACE(chain);
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo, false, "%s", chain);
        ASSERT_NE(path, nullptr);
        EXPECT_DOUBLE_EQ(AUDIOFX_GetScaleFactor(path), 0.5);
        const PathRun run = runPath(path, in);
        ASSERT_TRUE(run.executed);
        EXPECT_EQ(run.destroyed, 1);
        const int64_t frames = int64_t(run.out.size()) / 2;
        EXPECT_NEAR(double(frames), 5.0 * rate, 8192);
        EXPECT_NEAR(frequency(run.out, 2, 0, rate, frames / 4, frames * 3 / 4), 440.0, 2.0);
        EXPECT_NEAR(frequency(run.out, 2, 1, rate, frames / 4, frames * 3 / 4), 550.0, 2.0);
    }
}

TEST(StretchEffect, MapLengthToOutput) {
    const _AUDIOFORMAT stereo = format(44100, 2);
    for (const char* chain : {"STRETCH[tempoChange=100]", "SSTRETCH[tempoChange=100]"}) {
        SCOPED_TRACE(chain);
        _AUDIOFXPATH* fixed = AUDIOFX_CreatePathEx(&stereo, false, "%s", chain);
        EXPECT_EQ(AUDIOFX_MapLengthToOutput(fixed, 44100), 26460);
        EXPECT_EQ(AUDIOFX_MapInputToOutput(fixed, 1234), 1234);
        EXPECT_EQ(AUDIOFX_MapOutputToInput(fixed, 1234), 1234);
        AUDIOFX_DestroyPath(fixed);
        _AUDIOFXPATH* live = AUDIOFX_CreatePathEx(&stereo, true, "%s", chain);
        EXPECT_EQ(AUDIOFX_MapLengthToOutput(live, 44100), INT64_MAX);
        AUDIOFX_DestroyPath(live);
    }
    // SoundTouch's ratio follows an absolute tempo too.
    _AUDIOFXPATH* slow = AUDIOFX_CreatePathEx(&stereo, false, "STRETCH[tempo=0.5]");
    EXPECT_DOUBLE_EQ(AUDIOFX_GetScaleFactor(slow), 2.0);
    EXPECT_EQ(AUDIOFX_MapLengthToOutput(slow, 44100), 105840);
    AUDIOFX_DestroyPath(slow);
}

// The output never runs past MapLengthToOutput, from one frame on.
TEST(StretchEffect, OutputFitsMapLengthToOutput) {
    const int rate = 44100;
    const _AUDIOFORMAT mono = format(rate, 1);
    const char* chains[] = {"STRETCH[tempo=0.5]",        "STRETCH[tempoChange=100]",
                            "STRETCH[tempo=8]",          "STRETCH[rate=2,pitch=-5]",
                            "STRETCH[tempoChange=-100]", "STRETCH[tempo=2,speech=1,quick=1]",
                            "STRETCH[backend=signalsmith,tempo=3]", "SSTRETCH[tempo=0.5]",
                            "SSTRETCH[tempoChange=100]"};
    for (const char* chain : chains)
        for (int64_t frames : {1, 2, 3, 17, 100, 1000, 4410, 8191, 8193, 44100, 200000}) {
            SCOPED_TRACE(std::string(chain) + " " + std::to_string(frames));
            _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&mono, false, "%s", chain);
            ASSERT_NE(path, nullptr);
            const int64_t limit = AUDIOFX_MapLengthToOutput(path, frames);
            const int64_t out = processAll(path, tones(frames, rate, {1000.0}), 1, 8192);
            EXPECT_LE(out, limit);
            EXPECT_GE(double(out), double(frames) * AUDIOFX_GetScaleFactor(path) * 0.9 - 8192);
            AUDIOFX_DestroyPath(path);
        }
}

TEST(StretchEffect, TenMinutesFitMapLengthToOutput) {
    const int rate = 44100;
    const _AUDIOFORMAT mono = format(rate, 1);
    const int64_t frames = int64_t(rate) * 600;
    const std::vector<float> in = tones(frames, rate, {440.0}, 0.3);
    for (const char* chain : {"STRETCH[tempoChange=100]", "STRETCH[tempo=0.5]"}) {
        SCOPED_TRACE(chain);
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&mono, false, "%s", chain);
        const int64_t out = processAll(path, in, 1, 8192);
        EXPECT_LE(out, AUDIOFX_MapLengthToOutput(path, frames));
        EXPECT_NEAR(double(out), double(frames) * AUDIOFX_GetScaleFactor(path), 8192);
        AUDIOFX_DestroyPath(path);
    }
}

TEST(StretchEffect, ReadyFramesFillingTheRoomTakeNoInput) {
    const _AUDIOFORMAT mono = format(44100, 1);
    const std::vector<float> in = tones(8192, 44100, {500.0});
    for (const _AUDIOEFFECTFILTER* d : {&StretchEffect, &SignalSmithStretchEffect}) {
        SCOPED_TRACE(d->className);
        void* h = d->Create(d, &mono, "tempo=0.25,allow_reconfigure=0");
        ASSERT_NE(h, nullptr);
        std::vector<float> out(100);
        int64_t taken = 0, room = 0;
        // Fill the engine until it holds more than the room.
        for (int i = 0; i < 20; ++i) {
            taken = 8192;
            room = 100;
            ASSERT_EQ(d->Process(h, in.data(), &taken, out.data(), &room, false), 1);
            if (room == 100 && taken == 8192) break;
        }
        ASSERT_EQ(room, 100);
        taken = 8192;
        room = 100;
        ASSERT_EQ(d->Process(h, in.data(), &taken, out.data(), &room, false), 1);
        EXPECT_EQ(taken, 0);
        EXPECT_EQ(room, 100);
        d->Destroy(h);
    }
}

TEST(StretchEffect, TheDrainFlushesOnceAndThenEnds) {
    const _AUDIOFORMAT mono = format(44100, 1);
    const std::vector<float> in = tones(20000, 44100, {500.0});
    for (const _AUDIOEFFECTFILTER* d : {&StretchEffect, &SignalSmithStretchEffect}) {
        SCOPED_TRACE(d->className);
        void* h = d->Create(d, &mono, "tempoChange=100");
        std::vector<float> out(65536);
        int64_t taken = int64_t(in.size()), room = 65536, total = 0;
        ASSERT_EQ(d->Process(h, in.data(), &taken, out.data(), &room, false), 1);
        EXPECT_EQ(taken, int64_t(in.size()));
        total += room;
        // Without `last` an empty call only hands out what is ready.
        for (;;) {
            int64_t none = 0;
            room = 65536;
            ASSERT_EQ(d->Process(h, nullptr, &none, out.data(), &room, false), 1);
            total += room;
            if (room == 0) break;
        }
        const int64_t beforeFlush = total;
        EXPECT_LT(beforeFlush, 10000);
        // With `last` the first call flushes; later calls hand out the rest, then nothing.
        for (int i = 0; i < 64; ++i) {
            int64_t none = 0;
            room = 1000;
            ASSERT_EQ(d->Process(h, nullptr, &none, out.data(), &room, true), 1);
            total += room;
            if (room == 0) break;
        }
        EXPECT_GT(total, beforeFlush);
        EXPECT_NEAR(double(total), 10000.0, 200.0);
        for (int i = 0; i < 3; ++i) {
            int64_t none = 0;
            room = 1000;
            ASSERT_EQ(d->Process(h, nullptr, &none, out.data(), &room, true), 1);
            EXPECT_EQ(room, 0);
        }
        EXPECT_EQ(d->Destroy(h), 1);
    }
}

TEST(StretchEffect, BadInput) {
    const _AUDIOFORMAT stereo = format(44100, 2);
    for (const _AUDIOEFFECTFILTER* d : {&StretchEffect, &SignalSmithStretchEffect}) {
        SCOPED_TRACE(d->className);
        _AUDIOFORMAT high = stereo;
        high.sampleRate = 192001;
        EXPECT_EQ(d->Create(d, &high, ""), nullptr);
        high.sampleRate = 192000;
        void* top = d->Create(d, &high, "");
        EXPECT_NE(top, nullptr);
        d->Destroy(top);
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&high, false, "%s[tempo=2]", d->className);
        EXPECT_NE(path, nullptr);
        AUDIOFX_DestroyPath(path);
        high.sampleRate = 192001;
        EXPECT_EQ(AUDIOFX_CreatePathEx(&high, false, "%s[tempo=2]", d->className), nullptr);
        EXPECT_EQ(d->Create(d, nullptr, ""), nullptr);
        EXPECT_EQ(d->Create(d, &stereo, ("backend=" + std::string(64, 'b')).c_str()), nullptr);
        for (const char* params : {"tempo=nan", "tempo=inf", "tempo=0", "tempo=-2", "rate=nan", "rate=-inf",
                                   "rate=0", "pitch=nan", "pitch=inf", "pitch=-inf", "pitch=-7"}) {
            void* h = d->Create(d, &stereo, params);
            ASSERT_NE(h, nullptr) << params;
            const double scale = d->ScaleFactor(h);
            EXPECT_TRUE(std::isfinite(scale) && scale >= 1.0 / 64 && scale <= 64.0) << params;
            d->Destroy(h);
        }

        void* h = d->Create(d, &stereo, "tempo=2");
        float buffer[64] = {};
        int64_t in = 8, out = 8;
        EXPECT_EQ(d->Process(nullptr, buffer, &in, buffer, &out, false), 0);
        in = -1;
        EXPECT_EQ(d->Process(h, buffer, &in, buffer, &out, false), 0);
        in = 8;
        out = -1;
        EXPECT_EQ(d->Process(h, buffer, &in, buffer, &out, false), 0);
        in = 8;
        out = 8;
        EXPECT_EQ(d->Process(h, nullptr, &in, buffer, &out, false), 0);
        EXPECT_EQ(d->Process(h, buffer, &in, nullptr, &out, false), 0);
        EXPECT_EQ(d->Process(h, buffer, nullptr, buffer, &out, false), 0);
        EXPECT_EQ(d->Reconfigure(h, "tempo=3"), 0); // created without allow_reconfigure
        EXPECT_EQ(d->Reconfigure(nullptr, "tempo=3"), 0);
        EXPECT_FALSE(d->SetInputBuffer(h, nullptr, 1));
        EXPECT_FALSE(d->SetOutputBuffer(nullptr, nullptr, 0));
        EXPECT_TRUE(d->SetInputBuffer(h, nullptr, 0));
        EXPECT_TRUE(d->Start(h));
        EXPECT_FALSE(d->Start(nullptr));
        EXPECT_EQ(d->ScaleFactor(nullptr), 1.0);
        EXPECT_EQ(d->Destroy(nullptr), 0);
        EXPECT_EQ(d->Destroy(h), 1);
    }
}

// Reconfiguration between blocks moves the output length along the ratio schedule.
TEST(StretchEffect, OutputLengthFollowsTheRatioSchedule) {
    const int rate = 44100;
    const _AUDIOFORMAT stereo = format(rate, 2);
    const std::vector<float> in = tones(int64_t(rate) * 6, rate, {440.0, 660.0});
    for (const char* name : {"STRETCH", "SSTRETCH"}) {
        SCOPED_TRACE(name);
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo, true, "%s[tempo=2]", name);
        ASSERT_NE(path, nullptr);
        const int64_t block = 8192, half = int64_t(rate) * 3;
        std::vector<float> out(size_t(65536 * 2));
        int64_t total = 0;
        for (int64_t pos = 0; pos < 2 * half;) {
            if (pos == half) {
                // From another thread, as a live control would.
                std::thread([&] { EXPECT_EQ(AUDIOFX_ReconfigurePath(path, "%s[tempo=0.5]", name), path); }).join();
            }
            int64_t n = std::min(block, (pos < half ? half : 2 * half) - pos), room = 65536;
            ASSERT_EQ(AUDIOFX_ProcessSamples(path, in.data() + pos * 2, &n, out.data(), &room, false), 1);
            total += room;
            pos += n;
        }
        for (int i = 0; i < 1000; ++i) {
            int64_t none = 0, room = 65536;
            ASSERT_EQ(AUDIOFX_ProcessSamples(path, nullptr, &none, out.data(), &room, true), 1);
            if (room == 0) break;
            total += room;
        }
        EXPECT_NEAR(double(total), double(half) * 0.5 + double(half) * 2.0, 2.0 * block);
        AUDIOFX_DestroyPath(path);
    }
}

// Live reconfiguration from another thread while the path's own threads run.
TEST(StretchEffect, LiveReconfigurationWhileAPathRuns) {
    const int rate = 44100;
    const _AUDIOFORMAT stereo = format(rate, 2);
    const std::vector<float> in = tones(int64_t(rate) * 8, rate, {440.0, 660.0});
    for (const char* name : {"STRETCH", "SSTRETCH", "STRETCH"}) {
        SCOPED_TRACE(name);
        // Start inside the range the control thread switches between, so the length bounds hold
        // however late its first change comes.
        _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&stereo, true, "%s[tempo=1.25]", name);
        ASSERT_NE(path, nullptr);
        _SAFEBUFFER* input = SAFEBUFFER_Create(1 << 18);
        _SAFEBUFFER* output = SAFEBUFFER_Create(1 << 18);
        ASSERT_EQ(AUDIOFX_ConnectBuffers(path, input, output), 1);
        ASSERT_EQ(AUDIOFX_ExecutePath(path), 1);
        std::atomic<bool> done{false};
        std::thread control([&] {
            for (int i = 0; !done.load(); ++i) {
                AUDIOFX_ReconfigurePath(path, "%s[tempo=%g,pitch=%d]", name, i % 2 ? 0.8 : 1.25, i % 3);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        std::thread feeder([&] {
            const int64_t bytes = int64_t(in.size()) * 4;
            for (int64_t done = 0; done < bytes;) {
                const int64_t n = std::min<int64_t>(40000, bytes - done);
                void* p = SAFEBUFFER_LockBufferWrite(input, n);
                if (!p) return;
                std::memcpy(p, reinterpret_cast<const char*>(in.data()) + done, size_t(n));
                SAFEBUFFER_ReleaseBufferWrite(input, n);
                done += n;
            }
            SAFEBUFFER_FinishBufferWrite(input);
        });
        int64_t bytes = 0;
        for (;;) {
            int64_t available = 0;
            if (!SAFEBUFFER_LockBufferRead(output, 8000, &available)) break;
            bytes += available;
            SAFEBUFFER_ReleaseBufferRead(output, available);
        }
        feeder.join();
        done = true;
        control.join();
        EXPECT_EQ(AUDIOFX_Wait(path), 1);
        EXPECT_EQ(AUDIOFX_DestroyPath(path), 1);
        SAFEBUFFER_Destroy(input);
        SAFEBUFFER_Destroy(output);
        const double frames = double(bytes) / 8;
        EXPECT_GT(frames, 8.0 * rate * 0.8 - 16384);
        EXPECT_LT(frames, 8.0 * rate * 1.25 + 16384);
    }
}

} // namespace
