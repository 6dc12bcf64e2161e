// Sample reads: edges before and after the data, channel packing, integer reads, stepped reads,
// the mono mix and zero-crossing searches.
#include "support/signal_fixture.h"

#include <cstring>

using namespace sigtest;

namespace {

// Stereo: left holds i, right 1000 + i.
SignalPtr stereoRamp(int64_t n) {
    return makeSignal(8000, {ramp(n), ramp(n, 1000.0f)});
}

} // namespace

TEST(SignalRead, EdgesGiveZerosAndCountLeadingSilence) {
    SignalPtr s = stereoRamp(1000);
    struct Case {
        int64_t start, answer, firstData, dataFrames; // frame where data begins, frames of data
    } cases[] = {
        {-10, 100, 10, 90}, {970, 30, 0, 30}, {0, 100, 0, 100}, {2000, 0, 0, 0}, {-200, 100, 100, 0}};
    for (const Case& c : cases) {
        std::vector<float> buffer(202, 7.0f);
        EXPECT_EQ(AUDIOSIGNAL_GetSamplesEx(s.get(), c.start, buffer.data(), 100, true), c.answer) << c.start;
        for (int64_t f = 0; f < 100; ++f) {
            const bool data = f >= c.firstData && f < c.firstData + c.dataFrames;
            const float sample = float(c.start + f);
            EXPECT_EQ(buffer[size_t(2 * f)], data ? sample : 0.0f) << c.start << " frame " << f;
            EXPECT_EQ(buffer[size_t(2 * f + 1)], data ? 1000.0f + sample : 0.0f);
        }
        EXPECT_EQ(buffer[200], 7.0f); // nothing written beyond the frames asked for
    }
}

TEST(SignalRead, IntegerReadsLeaveTheTailAlone) {
    std::vector<float> left(100, 0.5f), right(100, -1.0f);
    SignalPtr s = makeSignal(8000, {left, right});
    std::vector<int16_t> w(40, 99);
    EXPECT_EQ(AUDIOSIGNAL_GetSamples16Ex(s.get(), 90, w.data(), 20, false), 10);
    EXPECT_EQ(w[0], 16384);
    EXPECT_EQ(w[1], -32768);
    EXPECT_EQ(w[19], -32768);
    EXPECT_EQ(w[20], 99);
    EXPECT_EQ(w[39], 99);
    std::vector<signed char> b(8, 5);
    EXPECT_EQ(AUDIOSIGNAL_GetSamples8Ex(s.get(), -1, b.data(), 4, true), 4);
    EXPECT_EQ(std::vector<signed char>(b.begin(), b.begin() + 4), (std::vector<signed char>{0, 0, 64, -128}));
    EXPECT_EQ(b[7], -128);
}

TEST(SignalRead, ActiveAndMaskedChannelsArePacked) {
    SignalPtr s = makeSignal(8000, {ramp(10, 0), ramp(10, 100), ramp(10, 200), ramp(10, 300)});
    AUDIOSIGNAL_DisableChannel(s.get(), 1);
    std::vector<float> buffer(12);
    EXPECT_EQ(AUDIOSIGNAL_GetActiveSamplesEx(s.get(), 0, buffer.data(), 4, true), 4);
    EXPECT_EQ(buffer, (std::vector<float>{0, 200, 300, 1, 201, 301, 2, 202, 302, 3, 203, 303}));
    std::vector<float> masked(4);
    EXPECT_EQ(AUDIOSIGNAL_GetMaskedSamplesEx(s.get(), 0x6, 5, masked.data(), 2, true), 2);
    EXPECT_EQ(masked, (std::vector<float>{105, 205, 106, 206}));
    std::vector<int16_t> w(6, 7);
    EXPECT_EQ(AUDIOSIGNAL_GetActiveSamples16Ex(s.get(), 9, w.data(), 2, true), 1);
    EXPECT_EQ(w[3], 0); // zeroed first because a channel is disabled
}

TEST(SignalRead, SteppedReads) {
    const int64_t n = 3 * AUDIOBLOCK_SAMPLES;
    SignalPtr s = makeSignal(8000, {ramp(n)});
    std::vector<float> out(16);
    EXPECT_EQ(AUDIOSIGNAL_GetSamplesWithStepEx(s.get(), 0, out.data(), 4, 2, true), 4);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4), (std::vector<float>{0, 2, 4, 6}));
    EXPECT_EQ(AUDIOSIGNAL_GetSamplesWithStepEx(s.get(), 10, out.data(), 14, -1, true), 11);
    for (int f = 0; f < 14; ++f)
        EXPECT_EQ(out[size_t(f)], f <= 10 ? float(10 - f) : 0.0f) << f;
    EXPECT_EQ(AUDIOSIGNAL_GetSamplesWithStepEx(s.get(), -5, out.data(), 3, 4, true), 3);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 3), (std::vector<float>{0, 0, 3}));
    // Across entry boundaries, both ways; a backward read starts with its start sample.
    const int64_t b = AUDIOBLOCK_SAMPLES;
    EXPECT_EQ(AUDIOSIGNAL_GetSamplesWithStepEx(s.get(), b - 3, out.data(), 4, 3, true), 4);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4),
              (std::vector<float>{float(b - 3), float(b), float(b + 3), float(b + 6)}));
    EXPECT_EQ(AUDIOSIGNAL_GetSamplesWithStepEx(s.get(), b, out.data(), 3, -3, true), 3);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 3),
              (std::vector<float>{float(b), float(b - 3), float(b - 6)}));
    EXPECT_EQ(AUDIOSIGNAL_GetSamplesWithStepEx(s.get(), 0, out.data(), 3, 0, true), 0);
    EXPECT_EQ(AUDIOSIGNAL_GetSamplesWithStepEx(s.get(), -1, out.data(), 3, -1, true), 0);
}

TEST(SignalRead, MonoMixAndSingleSamples) {
    SignalPtr s = makeSignal(8000, {std::vector<float>(50, 1.0f), std::vector<float>(50, 0.0f)});
    for (bool disabled : {false, true}) {
        if (disabled) AUDIOSIGNAL_DisableChannel(s.get(), 1);
        std::vector<float> mix(60, 3.0f);
        EXPECT_EQ(AUDIOSIGNAL_GetMixedSamplesEx(s.get(), -5, mix.data(), 60, true), 60);
        EXPECT_EQ(mix[0], 0.0f);
        EXPECT_EQ(mix[5], 0.5f);
        EXPECT_EQ(mix[54], 0.5f);
        EXPECT_EQ(mix[55], 0.0f);
    }
    EXPECT_EQ(AUDIOSIGNAL_GetSampleEx(s.get(), 0, 3, true), 1.0);
    EXPECT_EQ(AUDIOSIGNAL_GetSampleEx(s.get(), 2, 3, true), 0.0);
    std::vector<float> one(4);
    EXPECT_EQ(AUDIOSIGNAL_GetChannelSamplesEx(s.get(), 0, 48, one.data(), 4, true), 4);
    EXPECT_EQ(one, (std::vector<float>{1, 1, 0, 0}));
}

TEST(SignalRead, BadArgumentsReadNothing) {
    SignalPtr s = stereoRamp(10);
    std::vector<float> buffer(20);
    EXPECT_EQ(AUDIOSIGNAL_GetSamplesEx(nullptr, 0, buffer.data(), 5, true), 0);
    EXPECT_EQ(AUDIOSIGNAL_GetSamplesEx(s.get(), 0, nullptr, 5, true), 0);
    EXPECT_EQ(AUDIOSIGNAL_GetSamplesEx(s.get(), 0, buffer.data(), 0, true), 0);
    EXPECT_EQ(AUDIOSIGNAL_GetSamplesEx(s.get(), 0, buffer.data(), -3, true), 0);
    for (int bad : {-1, 2, 32}) {
        EXPECT_EQ(AUDIOSIGNAL_GetChannelSamplesEx(s.get(), bad, 0, buffer.data(), 5, true), 0);
        EXPECT_EQ(AUDIOSIGNAL_GetNextZeroCrossingEx(s.get(), bad, 0), -1);
        _AUDIOPOINTER p;
        EXPECT_EQ(AUDIOSIGNAL_InitAudioPointer(s.get(), &p, 0, bad), 0);
    }
}

TEST(SignalRead, ZeroCrossings) {
    std::vector<float> left(1000, 0.5f), right(1000, 0.5f);
    for (int i = 256; i < 1000; ++i)
        left[size_t(i)] = -0.5f;
    for (int i = 500; i < 1000; ++i)
        right[size_t(i)] = -0.25f;
    right[0] = -0.1f; // a crossing at 1
    SignalPtr s = makeSignal(8000, {left, right});
    EXPECT_EQ(AUDIOSIGNAL_GetNextZeroCrossingEx(s.get(), 0, 0), 256);
    EXPECT_EQ(AUDIOSIGNAL_GetNextZeroCrossingEx(s.get(), 1, 2), 500);
    EXPECT_EQ(AUDIOSIGNAL_GetNextZeroCrossingEx(s.get(), 1, -7), 1);
    EXPECT_EQ(AUDIOSIGNAL_GetNextZeroCrossingEx(s.get(), 0, 1000), -1);
    EXPECT_EQ(AUDIOSIGNAL_GetPrevZeroCrossingEx(s.get(), 0, 0), -1);
    EXPECT_EQ(AUDIOSIGNAL_GetPrevZeroCrossingEx(s.get(), 0, 256), -1); // p = from is not before from
    EXPECT_EQ(AUDIOSIGNAL_GetNextZeroCrossingEx(s.get(), 0, 255), 256);
    EXPECT_EQ(AUDIOSIGNAL_GetPrevZeroCrossingEx(s.get(), 0, 257), 256);
    EXPECT_EQ(AUDIOSIGNAL_GetPrevZeroCrossingEx(s.get(), 1, 5000), 500);
    EXPECT_EQ(AUDIOSIGNAL_GetNextZeroCrossing(s.get(), 2), 256);
    EXPECT_EQ(AUDIOSIGNAL_GetPrevZeroCrossing(s.get(), 400), 256);
    EXPECT_EQ(AUDIOSIGNAL_GetPrevZeroCrossing(s.get(), 1), -1);

    std::vector<float> flat(1000, 0.3f), cross(1000, 0.3f);
    for (int i = 500; i < 1000; ++i)
        cross[size_t(i)] = -0.3f;
    SignalPtr t = makeSignal(8000, {flat, cross});
    EXPECT_EQ(AUDIOSIGNAL_GetNextZeroCrossing(t.get(), 0), 500);
}
