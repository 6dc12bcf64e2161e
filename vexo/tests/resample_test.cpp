#include <gtest/gtest.h>

#include "dsp_test_support.h"
#include "src/resample_zoh_table.h"
#include "vexo/vexo_fft.h"
#include "vexo/vexo_resample.h"
#include "zavokit/zk_settings.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using dsptest::db;
using dsptest::kPi;
using dsptest::LogCapture;

namespace {

struct ConverterDeleter {
    void operator()(_VEXO_ResampleData* c) const { VEXO_ResampleDestroy(c); }
};
using ConverterPtr = std::unique_ptr<_VEXO_ResampleData, ConverterDeleter>;

ConverterPtr make(int in, int out, const char* params) {
    return ConverterPtr(VEXO_ResampleInit(in, out, params));
}

// Converts the whole input in uneven blocks, then flushes everything that is left.
std::vector<float> convert(_VEXO_ResampleData* conv, const std::vector<float>& in, int in_rate, int out_rate,
                           bool flush = true) {
    std::vector<float> out;
    size_t pos = 0, turn = 0;
    const size_t sizes[] = {1, 4096, 333, 1000, 7};
    while (pos < in.size()) {
        const size_t n = std::min(in.size() - pos, sizes[turn++ % 5]);
        std::vector<float> block(n * static_cast<size_t>(out_rate) / static_cast<size_t>(in_rate) + 2);
        const int made = VEXO_Resample(conv, in.data() + pos, block.data(), static_cast<int>(n));
        EXPECT_GE(made, 0);
        EXPECT_LE(made, static_cast<int>(block.size()));
        out.insert(out.end(), block.begin(), block.begin() + std::max(made, 0));
        pos += n;
    }
    if (flush) {
        const int left = VEXO_ResampleFlushBufferSize(conv);
        std::vector<float> tail(static_cast<size_t>(std::max(left, 0)) + 1);
        const int made = VEXO_ResampleFlushBuffersEx(conv, tail.data(), left);
        EXPECT_EQ(made, left);
        out.insert(out.end(), tail.begin(), tail.begin() + std::max(made, 0));
    }
    return out;
}

// Level in dB of every bin of an exactly periodic block, relative to the strongest bin.
std::vector<double> spectrumDb(const float* x, int n) {
    _VEXO_FFTPROC* fft = VEXO_FFTProcCreate(n);
    EXPECT_NE(fft, nullptr);
    std::vector<float> psd(static_cast<size_t>(n / 2 + 1));
    EXPECT_EQ(VEXO_FFTProcExecutePSDEx(fft, x, psd.data(), nullptr), n / 2 + 1);
    VEXO_FFTProcDestroy(fft);
    const double peak = *std::max_element(psd.begin(), psd.end());
    std::vector<double> out;
    for (float p : psd)
        out.push_back(10.0 * std::log10(std::max(static_cast<double>(p), 1e-300) / peak));
    return out;
}

double worstOtherBin(const std::vector<double>& spectrum, size_t toneBin) {
    double worst = -400;
    for (size_t k = 0; k < spectrum.size(); ++k)
        if (k != toneBin) worst = std::max(worst, spectrum[k]);
    return worst;
}

// Sets the largest up-sampling factor L that still gets a full phase table, while it lives: 0 gives the
// interpolated prototype to every ratio, a large value the full table.
class MaxPhases {
  public:
    explicit MaxPhases(long long phases) {
        ZKSETTINGS_ChangeEx(nullptr, "libvexo.resample.polyphase.maxphases=%lld", phases);
    }
    ~MaxPhases() { ZKSETTINGS_DeleteEx(nullptr, "libvexo.resample.polyphase.maxphases"); }
    MaxPhases(const MaxPhases&) = delete;
    MaxPhases& operator=(const MaxPhases&) = delete;
};

// Least-squares sine at a known frequency, taken out of x; answers its amplitude.
double removeTone(std::vector<double>& x, double frequency, double rate) {
    double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double w = 2.0 * kPi * frequency * static_cast<double>(i) / rate;
        const double c = std::cos(w), s = std::sin(w);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        xc += x[i] * c;
        xs += x[i] * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
    for (size_t i = 0; i < x.size(); ++i) {
        const double w = 2.0 * kPi * frequency * static_cast<double>(i) / rate;
        x[i] -= a * std::cos(w) + b * std::sin(w);
    }
    return std::sqrt(a * a + b * b);
}

double rms(const std::vector<double>& x) {
    double e = 0;
    for (double v : x)
        e += v * v;
    return std::sqrt(e / static_cast<double>(x.size()));
}

} // namespace

TEST(Resample, PolyphaseDefaultsFor44100To48000) {
    auto conv = make(44100, 48000, "none");
    ASSERT_NE(conv, nullptr);
    EXPECT_EQ(VEXO_ResampleKind(conv.get()), VEXO_RESAMPLE_POLYPHASE);
    EXPECT_EQ(VEXO_ResampleFlushBufferSize(conv.get()), 33); // delay round(9600 / 294)

    // One second in, one second out: 33 outputs dropped at the start come back from the flush.
    const auto in = dsptest::sine(440, 44100, 44100, 0.5);
    const auto out = convert(conv.get(), in, 44100, 48000);
    EXPECT_EQ(out.size(), 48000u);
    EXPECT_EQ(VEXO_ResampleFlushBufferSize(conv.get()), 0);

    // Without delay compensation 147 inputs give 160 outputs, and an impulse shows the 9601-tap prototype
    // (66 non-zero outputs) centred 33 outputs late.
    auto raw = make(44100, 48000, "delaycompensation=false");
    std::vector<float> impulse(147, 0.0f), response(200, 0.0f);
    impulse[0] = 1.0f;
    ASSERT_EQ(VEXO_Resample(raw.get(), impulse.data(), response.data(), 147), 160);
    const auto peak = std::max_element(response.begin(), response.end()) - response.begin();
    EXPECT_EQ(peak, 33);
    EXPECT_NE(response[65], 0.0f);
    EXPECT_TRUE(
        std::all_of(response.begin() + 66, response.begin() + 160, [](float v) { return v == 0.0f; }));
    EXPECT_EQ(VEXO_ResampleFlushBufferSize(raw.get()), 33);
}

TEST(Resample, ParametersAreCaseInsensitiveAndChooseTheKernel) {
    const struct {
        const char* params;
        int kind;
        int flushSize;
    } cases[] = {
        {nullptr, VEXO_RESAMPLE_POLYPHASE, 33},
        {"type=poly,order=10", VEXO_RESAMPLE_POLYPHASE, 11}, // round(3200 / 294)
        {"TYPE=Polyphase,ORDER=10", VEXO_RESAMPLE_POLYPHASE, 11},
        {"type=LANCZOS,alpha=3", VEXO_RESAMPLE_LANCZOS, 0},
        {"type=zoh", VEXO_RESAMPLE_ZOH, 0},
        {"type=anything", VEXO_RESAMPLE_ZOH, 0},
    };
    for (const auto& c : cases) {
        auto conv = make(44100, 48000, c.params);
        ASSERT_NE(conv, nullptr) << (c.params ? c.params : "null");
        EXPECT_EQ(VEXO_ResampleKind(conv.get()), c.kind);
        EXPECT_EQ(VEXO_ResampleFlushBufferSize(conv.get()), c.flushSize);
    }
}

TEST(Resample, SplitFlushEqualsOneFlush) {
    const auto in = dsptest::sine(1000, 8000, 999, 0.8);
    for (const char* params : {"none", "type=lanczos,alpha=3", "order=4,delaycompensation=0"}) {
        auto whole = make(8000, 16000, params), split = make(8000, 16000, params);
        const auto a = convert(whole.get(), in, 8000, 16000);
        auto b = convert(split.get(), in, 8000, 16000, false);
        const int total = VEXO_ResampleFlushBufferSize(split.get());
        ASSERT_GT(total, 3) << params;
        std::vector<float> tail(static_cast<size_t>(total));
        int got = 0;
        for (int chunk : {1, 2, total})
            got += VEXO_ResampleFlushBuffersEx(split.get(), tail.data() + got, chunk);
        EXPECT_EQ(got, total) << params;
        EXPECT_EQ(VEXO_ResampleFlushBufferSize(split.get()), 0) << params;
        b.insert(b.end(), tail.begin(), tail.begin() + got);
        EXPECT_EQ(a, b) << params;
    }
}

TEST(Resample, SineKeepsFrequencyAndLevelWithoutAliasing) {
    // The analysed second holds a whole number of periods, so the tone sits in one FFT bin (1 Hz wide).
    const struct { int in, out; } pairs[] = {{44100, 48000}, {48000, 44100}, {44100, 44100}, {22050, 96000}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(std::to_string(p.in) + " -> " + std::to_string(p.out));
        auto conv = make(p.in, p.out, nullptr);
        ASSERT_NE(conv, nullptr);
        const double amplitude = 0.5;
        const auto out = convert(
            conv.get(), dsptest::sine(1000, p.in, static_cast<size_t>(p.in) * 3 / 2, amplitude), p.in, p.out);
        const float* steady = out.data() + p.out / 4;
        EXPECT_NEAR(db(dsptest::toneAmplitude(steady, static_cast<size_t>(p.out), 1000, p.out) / amplitude),
                    0.0, 0.01);
        const auto spectrum = spectrumDb(steady, p.out);
        EXPECT_EQ(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin(), 1000);
        EXPECT_LT(worstOtherBin(spectrum, 1000), -100.0);
        // Delay compensation keeps the output aligned with the input (to within the rounded delay).
        const auto reference = dsptest::sine(1000, p.out, out.size(), amplitude);
        double err = 0;
        for (int i = 0; i < p.out; ++i)
            err = std::max(err, std::fabs(double(steady[i]) - reference[i + p.out / 4]));
        EXPECT_LT(err, amplitude * 2 * kPi * 1000 / p.out * 0.51);
    }
}

TEST(Resample, LanczosBlocksAndFlush) {
    auto conv = make(8000, 16000, "type=lanczos,alpha=3");
    ASSERT_NE(conv, nullptr);
    std::vector<float> in(10, 0.25f), out(40);
    // Each output waits for inputs up to floor(t + 3): ten inputs give t = 0 .. 6.5.
    ASSERT_EQ(VEXO_Resample(conv.get(), in.data(), out.data(), 10), 14);
    EXPECT_EQ(VEXO_ResampleFlushBufferSize(conv.get()), 6);
    ASSERT_EQ(VEXO_ResampleFlushBuffersEx(conv.get(), out.data() + 14, 40), 6);
    // The kernel is normalised: a constant stays constant, edges included.
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(out[i], 0.25f, 1e-6) << i;

    // A tone well inside the band keeps its level through up- and down-sampling.
    for (const auto& [from, to] : {std::pair{8000, 16000}, std::pair{48000, 16000}}) {
        auto c = make(from, to, "type=lanczos");
        const auto y = convert(c.get(), dsptest::sine(500, from, static_cast<size_t>(from), 0.5), from, to);
        EXPECT_NEAR(static_cast<double>(y.size()), to, 1.0);
        EXPECT_NEAR(db(dsptest::toneAmplitude(y.data() + to / 4, static_cast<size_t>(to / 2), 500, to) / 0.5),
                    0.0, 0.05);
    }
}

TEST(Resample, ZeroOrderHoldTableRowsMeetTheirBands) {
    // Every stored low-pass: about 1 dB ripple up to 0.46 of the lower rate, 60 dB from half of it, stable.
    for (const auto& row : vexo::resample::kZohPairs) {
        SCOPED_TRACE(std::to_string(row.high) + "/" + std::to_string(row.low));
        const auto& f = row.filter;
        EXPECT_EQ(f.den[0], 1.0);
        auto gain = [&](double hz) {
            std::complex<double> a = 0, b = 0;
            for (int k = 0; k <= f.order; ++k) {
                const auto e = std::polar(1.0, -2.0 * kPi * hz / row.high * k);
                a += f.den[k] * e;
                b += f.num[k] * e;
            }
            return db(std::abs(b / a));
        };
        for (int i = 0; i <= 200; ++i) {
            const double pass = gain(0.46 * row.low * i / 200);
            EXPECT_LE(pass, 0.01);
            EXPECT_GE(pass, -1.05);
            EXPECT_LE(gain(0.5 * row.low + (0.5 * row.high - 0.5 * row.low) * i / 200), -59.99);
        }
        // The impulse response dies out.
        std::vector<double> x(static_cast<size_t>(f.order) + 1, 0.0), y(x.size(), 0.0);
        double tail = 0;
        for (int n = 0; n < 40000; ++n) {
            std::rotate(x.rbegin(), x.rbegin() + 1, x.rend());
            std::rotate(y.rbegin(), y.rbegin() + 1, y.rend());
            x[0] = n == 0 ? 1.0 : 0.0;
            double acc = 0;
            for (int k = 0; k <= f.order; ++k)
                acc += f.num[k] * x[k];
            for (int k = 1; k <= f.order; ++k)
                acc -= f.den[k] * y[k];
            y[0] = acc;
            if (n >= 39000) tail = std::max(tail, std::fabs(acc));
        }
        EXPECT_LT(tail, 1e-9);
        for (bool up : {true, false}) {
            auto conv = up ? make(row.low, row.high, "type=zoh") : make(row.high, row.low, "type=zoh");
            ASSERT_NE(conv, nullptr);
            EXPECT_EQ(VEXO_ResampleKind(conv.get()), VEXO_RESAMPLE_ZOH);
            EXPECT_EQ(VEXO_ResampleFlushBufferSize(conv.get()), 0);
        }
    }
}

TEST(Resample, ZeroOrderHoldConverts) {
    // Down by two keeps every other filtered input; up by two repeats each input, then filters.
    auto down = make(44100, 22050, "type=zoh"), up = make(22050, 44100, "type=zoh");
    std::vector<float> in(1000, 0.0f), out(2001);
    EXPECT_EQ(VEXO_Resample(down.get(), in.data(), out.data(), 1000), 500);
    EXPECT_EQ(VEXO_Resample(up.get(), in.data(), out.data(), 1000), 2000);
    EXPECT_EQ(VEXO_Resample(up.get(), in.data(), out.data(), 0), 0);
    float nothing[1];
    EXPECT_EQ(VEXO_ResampleFlushBuffersEx(up.get(), nothing, 1), 0);

    // A 1 kHz tone keeps its level within the 1 dB ripple; the image of a 5 kHz tone is 60 dB down.
    auto pal = make(48000, 44100, "type=zoh");
    const auto tone = convert(pal.get(), dsptest::sine(1000, 48000, 48000, 0.5), 48000, 44100, false);
    const double level = db(dsptest::toneAmplitude(tone.data() + 11025, 22050, 1000, 44100) / 0.5);
    EXPECT_LE(level, 0.01);
    EXPECT_GE(level, -1.05);
    auto twice = make(22050, 44100, "type=zoh");
    const auto y = convert(twice.get(), dsptest::sine(5000, 22050, 33075, 0.5), 22050, 44100, false);
    const auto spectrum = spectrumDb(y.data() + 22050, 44100);
    EXPECT_EQ(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin(), 5000);
    EXPECT_LT(spectrum[22050 - 5000], -60.0); // the image of the held samples
}

TEST(Resample, AwkwardRatePair) {
    // 44100 -> 44101: L = 44101, M = 44100; the prototype is interpolated between its phases, and the lengths
    // come out right.
    auto conv = make(44100, 44101, nullptr);
    ASSERT_NE(conv, nullptr);
    const auto out = convert(conv.get(), dsptest::sine(1000, 44100, 44100, 0.5), 44100, 44101);
    EXPECT_EQ(out.size(), 44101u);
    EXPECT_NEAR(db(dsptest::toneAmplitude(out.data() + 11025, 22050, 1000, 44101) / 0.5), 0.0, 0.01);
}

TEST(Resample, BadInputFailsWithItsMessage) {
    const struct {
        int in, out;
        const char* params;
        const char* message;
    } cases[] = {
        {0, 48000, nullptr, "VEXO_ResampleInit: Parametros invalidos"},
        {44100, -1, nullptr, "VEXO_ResampleInit: Parametros invalidos"},
        {-8000, -8000, "type=zoh", "VEXO_ResampleInit: Parametros invalidos"},
        {44100, 48000, "order=0", "VEXO_ResampleInit: Parametros invalidos"},
        {44100, 48000, "order=100000000", "VEXO_ResampleInit: Parametros invalidos"},
        {1, 2000000000, nullptr, "VEXO_ResampleInit: Parametros invalidos"},
        {8000, 16000, "type=lanczos,alpha=0", "LanczosResampleInit: invalid parameters"},
        {44100, 44100, "type=zoh", "VEXO_ZOHResampleInit: Unsuported sample rate convertion: 44100 to 44100"},
        {44100, 12345, "type=zoh", "VEXO_ZOHResampleInit: Unsuported sample rate convertion: 44100 to 12345"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_EQ(VEXO_ResampleInit(c.in, c.out, c.params), nullptr) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << log.all();
    }

    const char* uninitialised = "VEXO_Resample: Estrutura de dados nao foi inicializada corretamente!";
    LogCapture log;
    float buffer[8] = {};
    EXPECT_EQ(VEXO_Resample(nullptr, buffer, buffer, 4), -1);
    EXPECT_EQ(VEXO_ResampleFlushBufferSize(nullptr), -1);
    // A null converter on flush is reported and answered with a failure; the process goes on.
    EXPECT_EQ(VEXO_ResampleFlushBuffersEx(nullptr, buffer, 4), -1);
    EXPECT_TRUE(log.contains(uninitialised));
    EXPECT_EQ(VEXO_ResampleDestroy(nullptr), 1);

    auto conv = make(44100, 48000, nullptr);
    EXPECT_EQ(VEXO_Resample(conv.get(), nullptr, buffer, 4), -1);
    EXPECT_EQ(VEXO_Resample(conv.get(), buffer, buffer, -1), -1);
    EXPECT_EQ(VEXO_Resample(conv.get(), buffer, buffer, 0), 0);
}

// The interpolated prototype against the full phase table on the same ratios: the same lengths and
// samples (to the last bit or two of a float), passband levels, stop-band rejection of a tone above the
// output's band, and everything else left in the output (images, aliases, interpolation error).
TEST(Resample, InterpolatedPhasesMatchTheFullTable) {
    const struct {
        int in, out;
        double stop; // a tone above the output band (0: none), aliased to out - stop
    } pairs[] = {{44100, 44101, 0}, {44101, 44100, 0}, {96000, 44101, 30000},
                 {8000, 44101, 0},  {44100, 48000, 0}, {48000, 44100, 23500}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(std::to_string(p.in) + " -> " + std::to_string(p.out));
        const double passHigh = std::floor(0.4 * std::min(p.in, p.out)), alias = p.out - p.stop;
        std::vector<float> in(static_cast<size_t>(p.in) * 3 / 2);
        for (size_t i = 0; i < in.size(); ++i) {
            const double t = static_cast<double>(i) / p.in;
            in[i] = static_cast<float>(0.25 * std::sin(2 * kPi * 1000 * t) +
                                       0.25 * std::sin(2 * kPi * passHigh * t) +
                                       0.25 * std::sin(2 * kPi * p.stop * t));
        }
        std::vector<float> outputs[2]; // full table, interpolated
        for (int interpolated = 0; interpolated < 2; ++interpolated) {
            MaxPhases phases(interpolated ? 0 : 1 << 30);
            auto conv = make(p.in, p.out, nullptr);
            ASSERT_NE(conv, nullptr);
            outputs[interpolated] = convert(conv.get(), in, p.in, p.out);
        }
        ASSERT_EQ(outputs[0].size(), outputs[1].size());
        EXPECT_EQ(static_cast<int64_t>(outputs[1].size()),
                  (static_cast<int64_t>(in.size()) * p.out + p.in - 1) / p.in);
        double worst = 0;
        for (size_t i = 0; i < outputs[0].size(); ++i)
            worst = std::max(worst, std::fabs(double(outputs[0][i]) - outputs[1][i]));
        EXPECT_LT(worst, 2e-7);

        double pass[2][2], aliased[2], rest[2];
        for (int m = 0; m < 2; ++m) {
            std::vector<double> second(outputs[m].begin() + p.out / 4,
                                       outputs[m].begin() + p.out / 4 + p.out);
            pass[m][0] = db(removeTone(second, 1000, p.out) / 0.25);
            pass[m][1] = db(removeTone(second, passHigh, p.out) / 0.25);
            aliased[m] = p.stop > 0 ? db(removeTone(second, alias, p.out) / 0.25) : -400.0;
            rest[m] = db(rms(second) / 0.25);
        }
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(pass[0][k], 0.0, 0.001); // passband ripple of the prototype
            EXPECT_NEAR(pass[1][k], pass[0][k], 1e-5);
        }
        EXPECT_LT(aliased[0], -85.0);
        EXPECT_LT(aliased[1], aliased[0] + 0.1);
        EXPECT_LT(rest[0], -80.0);
        EXPECT_LT(rest[1], rest[0] + 0.1);
    }
}

// Reduced fractions up to 2^31: the filter length 2 * order * max(L, M) is sized in 64 bits before any
// limit, so a ratio is either refused with the usual message or converted with exact lengths.
TEST(Resample, HugeReducedFractionsAreRefusedOrConverted) {
    const struct {
        int in, out;
        const char* params;
        bool made;
    } cases[] = {
        {2147483647, 2147483646, nullptr, true},
        {2147483646, 2147483647, nullptr, true},
        {1000003, 999983, nullptr, true},
        {999983, 1000003, "order=200", true},
        {2147483647, 1, nullptr, false}, // 2^31 taps
        {1, 2147483647, nullptr, false}, // a delay of 2^36 outputs
        {2147483647, 2147483646, "order=2147483647", false},
        {44100, 48000, "order=2147483647", false},
        {1, 2, "order=2147483647", false},
    };
    const auto in = dsptest::sine(1, 1000, 1000, 0.5);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out) + " " +
                     (c.params ? c.params : ""));
        LogCapture log;
        auto conv = make(c.in, c.out, c.params);
        if (!c.made) {
            EXPECT_EQ(conv, nullptr);
            EXPECT_TRUE(log.contains("VEXO_ResampleInit: Parametros invalidos")) << log.all();
            continue;
        }
        ASSERT_NE(conv, nullptr);
        const auto out = convert(conv.get(), in, c.in, c.out);
        EXPECT_EQ(static_cast<int64_t>(out.size()),
                  (static_cast<int64_t>(in.size()) * c.out + c.in - 1) / c.in);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::fabs(v) < 0.6f; }));
    }

    // One call whose outputs would not fit the answer is refused before anything is written.
    auto wide = make(1, 20000000, nullptr);
    ASSERT_NE(wide, nullptr);
    LogCapture log;
    float block[200] = {};
    EXPECT_EQ(VEXO_Resample(wide.get(), block, block, 200), -1);
    EXPECT_TRUE(log.contains("VEXO_Resample:")) << log.all();
}
