// Lane resampler: identity copies, backlog order, lane maps and strides, conservation of frames.
#include <gtest/gtest.h>

#include <qtzavomixer2/qtzavomixer2.h>
#include <vexo/vexo_resample.h>

#include <cmath>
#include <random>
#include <vector>

using namespace QZavoMixer2;

namespace {

std::vector<float> sine(int frames, int channels, double w)
{
    std::vector<float> v(static_cast<size_t>(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            v[static_cast<size_t>(f) * channels + c] = static_cast<float>(0.5 * std::sin(w * f + c));
    return v;
}

} // namespace

TEST(Resampler, IdentityCopiesTheSmallerCount)
{
    Resampler r(2, 48000, 48000);
    EXPECT_TRUE(r.isIdentity());
    EXPECT_EQ(r.latencySamples(), 0);
    const std::vector<float> in = sine(10, 2, 0.1);
    std::vector<float> out(20, -1.0f);
    EXPECT_EQ(r.process(in.data(), 10, out.data(), 6), 6);
    r.reset();
    EXPECT_EQ(r.process(in.data(), 4, out.data(), 6), 4);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], in[i]);
}

TEST(Resampler, BacklogComesFirst)
{
    Resampler r(1, 44100, 48000);
    const std::vector<float> in = sine(441, 1, 0.05);
    std::vector<float> all(600);
    Resampler whole(1, 44100, 48000);
    const int produced = whole.process(in.data(), 441, all.data(), 600);
    EXPECT_GT(produced, 0);
    std::vector<float> a(100), b(600);
    EXPECT_EQ(r.process(in.data(), 441, a.data(), 100), std::min(100, produced));
    const int rest = r.process(nullptr, 0, b.data(), 600);
    EXPECT_EQ(rest, produced - 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(a[i], all[i]);
    for (int i = 0; i < rest; ++i)
        EXPECT_EQ(b[i], all[100 + i]);
}

TEST(Resampler, RandomCallsEqualOneConversion)
{
    const int total = 441000;
    const std::vector<float> in = sine(total, 1, 0.031);
    _VEXO_ResampleData* ref = VEXO_ResampleInit(44100, 48000, "none");
    ASSERT_NE(ref, nullptr);
    std::vector<float> expect(static_cast<size_t>(total) * 48000 / 44100 + 64);
    const int n = VEXO_Resample(ref, in.data(), expect.data(), total);
    VEXO_ResampleDestroy(ref);

    Resampler r(1, 44100, 48000);
    r.reserve(256);
    std::mt19937 rng(7);
    std::vector<float> got;
    std::vector<float> buf(1024);
    int pos = 0;
    for (int call = 0; call < 10000 && pos < total; ++call) {
        const int inFrames = std::min(total - pos, static_cast<int>(rng() % 90));
        const int room = static_cast<int>(rng() % 120);
        const int k = r.process(in.data() + pos, inFrames, buf.data(), room);
        ASSERT_LE(k, room);
        got.insert(got.end(), buf.begin(), buf.begin() + k);
        pos += inFrames;
    }
    if (pos < total) {
        const int k = r.process(in.data() + pos, total - pos, buf.data(), 0);
        EXPECT_EQ(k, 0);
    }
    for (;;) {
        const int k = r.process(nullptr, 0, buf.data(), 1024);
        if (k <= 0)
            break;
        got.insert(got.end(), buf.begin(), buf.begin() + k);
    }
    ASSERT_EQ(static_cast<int>(got.size()), n);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(got[i], expect[i]) << i;
}

TEST(Resampler, LaneMapWritesOnlyItsChannels)
{
    for (int rate : {48000, 44100}) {
        Resampler r(2, rate, 48000);
        r.setLaneMap({3, 5});
        const std::vector<float> in = sine(256, 8, 0.02);
        std::vector<float> out(8 * 400, 7.0f);
        const int n = r.process(in.data(), 256, out.data(), 400, 8, 8);
        ASSERT_GT(n, 0);
        for (int f = 0; f < 400; ++f)
            for (int c = 0; c < 8; ++c)
                if (c != 3 && c != 5) {
                    ASSERT_EQ(out[static_cast<size_t>(f) * 8 + c], 7.0f);
                }
        if (rate != 48000)
            continue;
        for (int f = 0; f < n; ++f) {
            EXPECT_EQ(out[static_cast<size_t>(f) * 8 + 3], in[static_cast<size_t>(f) * 8 + 3]);
            EXPECT_EQ(out[static_cast<size_t>(f) * 8 + 5], in[static_cast<size_t>(f) * 8 + 5]);
        }
    }
}

TEST(Resampler, WrongSizedMapIsClearedAndStrideZeroMeansLanes)
{
    Resampler r(2, 48000, 48000);
    r.setLaneMap({1, 0, 3});
    const std::vector<float> in = {1, 2, 3, 4};
    std::vector<float> out(4, 0.0f);
    EXPECT_EQ(r.process(in.data(), 2, out.data(), 2, 0, -3), 2);
    EXPECT_EQ(out, in);
}

TEST(Resampler, BadArgumentsDoNothing)
{
    Resampler r(2, 44100, 48000);
    std::vector<float> out(100);
    EXPECT_EQ(r.process(nullptr, 10, out.data(), 50), 0);
    EXPECT_EQ(r.process(out.data(), -5, out.data(), 50), 0);
    r.setLaneMap({0, 9});
    EXPECT_EQ(r.process(out.data(), 10, out.data(), 10, 2, 2), 0); // map outside the stride
    Resampler none(0, 44100, 48000);
    EXPECT_EQ(none.process(out.data(), 10, out.data(), 50), 0);
}
