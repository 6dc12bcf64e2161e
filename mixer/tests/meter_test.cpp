// Meter sinks: levels, holds, switches and loudness against ffmpeg's ebur128 filter.
#include <gtest/gtest.h>

#include <qtzavomixer2/meter.h>

#include "support/wav_image.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

using namespace QZavoMixer2;

namespace {

constexpr int kTick = 1008; // frames of one display tick at 48 kHz

std::vector<float> sine(int frames, int channels, double freq, double amp, int offset = 0)
{
    std::vector<float> v(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[static_cast<size_t>(i) * channels + c] =
                static_cast<float>(amp * std::sin(2 * M_PI * freq * (i + offset) / 48000.0));
    return v;
}

} // namespace

TEST(MeterValues, Decibels)
{
    MeterValues v(2);
    v.levels[0] = 0.5f;
    v.levels[1] = 2.0f;
    v.holds[0] = 0.0f;
    v.truePeaks[0] = std::nanf("");
    EXPECT_NEAR(v.level(0), -6.0206, 1e-3);
    EXPECT_EQ(v.level(1), 0.0);
    EXPECT_EQ(v.hold_level(0), -120.0);
    EXPECT_EQ(v.true_peak_level(0), -120.0);
    EXPECT_EQ(v.level(2), -120.0);
    EXPECT_EQ(v.realChannelNumber(7), 7);
    EXPECT_EQ(MeterValues(0).momentaryLoudness(), -120.0);
    EXPECT_FALSE(MeterValues(0).isValid());
}

TEST(MeterSink, SineLevelAndHold)
{
    MeterSink m(1, 8192);
    EXPECT_EQ(m.kind(), EndpointKind::Meter);
    // Several ticks of sine hold the level; the hold counts down from the first tick.
    const int sineTicks = 10;
    for (int t = 0; t < sineTicks; ++t) {
        const auto s = sine(kTick, 1, 1000, 1.0, t * kTick);
        m.consumeBlock(s.data(), kTick);
    }
    MeterSink::Snapshot snap;
    m.getSnapshot(snap);
    const float peak = snap.level[0];
    EXPECT_NEAR(peak, 1.0f, 1e-3);
    EXPECT_NEAR(m.levels(0).second, 1.0 / std::sqrt(2.0), 1e-3);
    const std::vector<float> silence(kTick, 0.0f);
    int levelKept = 0, holdKept = 0;
    float lastLevel = peak;
    for (int t = 0; t < 120; ++t) {
        m.consumeBlock(silence.data(), kTick);
        m.getSnapshot(snap);
        if (snap.level[0] == peak)
            ++levelKept;
        else if (lastLevel > 0.0f && t < 10) {
            EXPECT_FLOAT_EQ(snap.level[0], lastLevel * 0.75f);
        }
        if (snap.hold[0] == peak)
            ++holdKept;
        lastLevel = snap.level[0];
    }
    EXPECT_LE(levelKept, 2);
    EXPECT_EQ(holdKept, 95 - (sineTicks - 1));
    // One tick of sine: the hold stays exactly 95 ticks, the level 2.
    MeterSink one(1, 8192);
    const auto s = sine(kTick, 1, 1000, 1.0);
    one.consumeBlock(s.data(), kTick);
    levelKept = holdKept = 0;
    for (int t = 0; t < 120; ++t) {
        one.consumeBlock(silence.data(), kTick);
        one.getSnapshot(snap);
        levelKept += snap.level[0] == peak;
        holdKept += snap.hold[0] == peak;
    }
    EXPECT_EQ(levelKept, 2);
    EXPECT_EQ(holdKept, 95);
    EXPECT_LT(snap.hold[0], peak);
    // True peak was off: its lists keep 0.0. Loudness was off: NaN.
    EXPECT_EQ(snap.truePeakLevel[0], 0.0f);
    EXPECT_TRUE(std::isnan(snap.momentaryLoudness));
}

TEST(MeterSink, DisabledChannelsAndSwitches)
{
    MeterSink m(2, 8192);
    m.setChannelEnabled(1, false);
    m.setChannelEnabled(5, false); // outside: ignored
    m.setTruePeakEnabled(true);
    m.setLoudnessEnabled(true, {});
    const auto s = sine(48000, 2, 440, 0.5);
    for (int i = 0; i < 48000; i += 256)
        m.consumeBlock(s.data() + static_cast<size_t>(i) * 2, std::min(256, 48000 - i));
    MeterSink::Snapshot snap;
    m.getSnapshot(snap);
    EXPECT_NEAR(snap.level[0], 0.5f, 1e-3);
    EXPECT_EQ(snap.level[1], 0.0f);
    EXPECT_NEAR(m.levels(1).first, 0.5f, 1e-3); // still measured
    EXPECT_GT(snap.truePeakLevel[0], 0.49f);
    EXPECT_FALSE(std::isnan(snap.momentaryLoudness));
    m.setLoudnessEnabled(false, {});
    m.getSnapshot(snap);
    EXPECT_TRUE(std::isnan(snap.momentaryLoudness));
    EXPECT_TRUE(std::isnan(snap.shortTermLoudness));
    m.resetPeaks();
    m.getSnapshot(snap);
    EXPECT_EQ(snap.hold[0], 0.0f);
    EXPECT_EQ(m.levels(0).first, 0.0f);
    EXPECT_NEAR(snap.level[0], 0.5f, 1e-3); // the level is left as it was
}

TEST(MeterSink, MomentaryLoudnessMatchesFfmpeg)
{
    const int frames = 3 * 48000;
    std::vector<float> v(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        v[static_cast<size_t>(i) * 2] = static_cast<float>(0.5 * std::sin(2 * M_PI * 997 * i / 48000.0));
        v[static_cast<size_t>(i) * 2 + 1] = static_cast<float>(0.3 * std::sin(2 * M_PI * 3100 * i / 48000.0));
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("loud.wav"));
    ASSERT_TRUE(mixertest::writeFloatWav(path.toStdString(), v, 2, 48000));
    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostats"), QStringLiteral("-hide_banner"), QStringLiteral("-i"),
                                        path, QStringLiteral("-af"), QStringLiteral("ebur128"), QStringLiteral("-f"),
                                        QStringLiteral("null"), QStringLiteral("-")});
    ASSERT_TRUE(ff.waitForFinished(60000)) << "ffmpeg must be installed";
    ASSERT_EQ(ff.exitCode(), 0);
    const QString log = QString::fromUtf8(ff.readAllStandardError());
    QRegularExpression re(QStringLiteral("M:\\s*(-?[0-9.]+)"));
    double reference = NAN;
    for (auto it = re.globalMatch(log); it.hasNext();)
        reference = it.next().captured(1).toDouble();
    ASSERT_FALSE(std::isnan(reference)) << log.toStdString();

    MeterSink m(2, 8192);
    m.setLoudnessEnabled(true, {0, 0});
    for (int i = 0; i < frames; i += 512)
        m.consumeBlock(v.data() + static_cast<size_t>(i) * 2, std::min(512, frames - i));
    MeterSink::Snapshot snap;
    m.getSnapshot(snap);
    EXPECT_NEAR(snap.momentaryLoudness, reference, 0.1);
    EXPECT_FALSE(std::isnan(snap.shortTermLoudness));
}
