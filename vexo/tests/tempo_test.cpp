#include "vexo/vexo_stretch.h"

#include "src/tempo_estimate.h"

#include <BPMDetect.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kRate = 44100;

struct BpmDeleter {
    void operator()(_VEXO_SOUNDTOUCHBPM* d) const { VEXO_SoundTouchBpmDestroy(d); }
};
using Bpm = std::unique_ptr<_VEXO_SOUNDTOUCHBPM, BpmDeleter>;

// Mono clicks (short decaying noise bursts) at the given tempo.
std::vector<float> clickTrack(double bpm, double seconds) {
    std::vector<float> v(static_cast<size_t>(seconds * kRate), 0.0f);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-1, 1);
    const double period = 60.0 / bpm * kRate;
    for (double t = 0; t < v.size(); t += period)
        for (int i = 0; i < 400 && static_cast<size_t>(t) + i < v.size(); ++i)
            v[static_cast<size_t>(t) + i] = 0.8f * d(rng) * std::exp(-i / 80.0f);
    return v;
}

// Reads the state of SoundTouch's detector, as the library's fallback does.
class Probe : public soundtouch::BPMDetect {
  public:
    Probe() : soundtouch::BPMDetect(1, kRate) {}
    double fallback() const {
        return vexo::estimateBpm(xcorr, windowStart, windowLen, sampleRate, decimateBy);
    }
    int lagOf(double bpm) const {
        return static_cast<int>(std::lround(60.0 * sampleRate / decimateBy / bpm));
    }
    int start() const { return windowStart; }
    int length() const { return windowLen; }
    double lagsToBpm() const { return 60.0 * sampleRate / decimateBy; }
};

} // namespace

TEST(VexoTempo, ClickTrackAt120) {
    const std::vector<float> clicks = clickTrack(120.0, 20.0);
    Bpm d(VEXO_SoundTouchBpmCreate(1, kRate));
    ASSERT_TRUE(d);
    for (size_t pos = 0; pos < clicks.size(); pos += 4096)
        VEXO_SoundTouchBpmInputSamples(d.get(), clicks.data() + pos,
                                       static_cast<int>(std::min<size_t>(4096, clicks.size() - pos)));
    EXPECT_NEAR(VEXO_SoundTouchBpmGetBpm(d.get()), 120.0, 1.0);
    const int beats = VEXO_SoundTouchBpmGetBeats(d.get(), nullptr, nullptr, 0);
    EXPECT_GT(beats, 10);
    std::vector<float> pos(beats), strength(beats);
    EXPECT_EQ(VEXO_SoundTouchBpmGetBeats(d.get(), pos.data(), strength.data(), beats), beats);
    EXPECT_GE(pos.back(), pos.front());
}

TEST(VexoTempo, FallbackEstimateFindsTheClickTrackTempo) {
    const std::vector<float> clicks = clickTrack(120.0, 20.0);
    Probe probe;
    probe.inputSamples(clicks.data(), static_cast<int>(clicks.size()));
    probe.getBpm(); // the library asks SoundTouch first
    EXPECT_NEAR(probe.fallback(), 120.0, 1.0);
}

TEST(VexoTempo, FallbackEstimateOnShapedCorrelations) {
    Probe p; // only for its lag range and scale
    const int len = p.length();
    const double c = p.lagsToBpm();
    // A peak five lags wide on each side, zero elsewhere.
    auto peakAt = [&](double lag, float height) {
        std::vector<float> x(static_cast<size_t>(len), 0.0f);
        for (int i = 0; i < len; ++i)
            x[i] = height * static_cast<float>(std::max(0.0, 1.0 - std::fabs(i - lag) / 5.0));
        return x;
    };
    struct Case {
        std::vector<float> xcorr;
        double bpm;
        double tolerance;
    } cases[] = {
        {peakAt(c / 100.0, 1.0f), 100.0, 0.5},     // refined between lags
        {peakAt(c / 200.0, 5.0f), 0.0, 0.0},       // above 190 BPM lags are never considered
        {std::vector<float>(len, 0.0f), 0.0, 0.0}, // no positive peak
        {std::vector<float>(len, -1.0f), 0.0, 0.0},
    };
    for (const Case& k : cases)
        EXPECT_NEAR(vexo::estimateBpm(k.xcorr.data(), p.start(), len, kRate, kRate / 1000), k.bpm,
                    k.tolerance);
    // A peak that maps to 40 BPM is found but lies outside 45..190.
    const int wide = static_cast<int>(c / 40.0) + 50;
    std::vector<float> slow(static_cast<size_t>(wide), 0.0f);
    for (int i = 0; i < wide; ++i)
        slow[i] = static_cast<float>(std::max(0.0, 1.0 - std::fabs(i - c / 40.0) / 5.0));
    EXPECT_EQ(vexo::estimateBpm(slow.data(), p.start(), wide, kRate, kRate / 1000), 0.0);
    EXPECT_EQ(vexo::estimateBpm(nullptr, 0, 100, kRate, 44), 0.0);
}

TEST(VexoTempo, SilenceAndBadArguments) {
    Bpm d(VEXO_SoundTouchBpmCreate(2, kRate));
    std::vector<float> silence(2 * kRate * 5, 0.0f);
    VEXO_SoundTouchBpmInputSamples(d.get(), silence.data(), kRate * 5);
    EXPECT_EQ(VEXO_SoundTouchBpmGetBpm(d.get()), 0.0);
    VEXO_SoundTouchBpmInputSamples(d.get(), nullptr, 100);
    VEXO_SoundTouchBpmInputSamples(d.get(), silence.data(), -5);
    EXPECT_EQ(VEXO_SoundTouchBpmCreate(0, kRate), nullptr);
    EXPECT_EQ(VEXO_SoundTouchBpmCreate(1, 0), nullptr);
    EXPECT_EQ(VEXO_SoundTouchBpmGetBpm(nullptr), 0.0);
    EXPECT_EQ(VEXO_SoundTouchBpmGetBeats(nullptr, nullptr, nullptr, 0), 0);
    VEXO_SoundTouchBpmInputSamples(nullptr, silence.data(), 10);
    VEXO_SoundTouchBpmDestroy(nullptr);
}
