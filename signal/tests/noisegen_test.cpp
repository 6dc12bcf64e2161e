#include "support/file_fixtures.h"
#include "support/python_tool.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_generators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<float> readAll(const std::string& format, int* error = nullptr) {
    _AUDIOFILE* file = AUDIO_LoadFileEx(nullptr, format.c_str(), error);
    if (!file) return {};
    _audio_format f{};
    AUDIO_GetAudioFileFormat(file, &f);
    std::vector<float> out;
    std::vector<float> piece(4096 * size_t(f.numChannels));
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, piece.data(), 4096)) > 0;)
        out.insert(out.end(), piece.begin(), piece.begin() + n * f.numChannels);
    AUDIO_CloseFile(file);
    return out;
}

std::vector<float> noise(int rate, int channels, uint32_t colour, int distribution, uint64_t seed, float level,
                         int64_t frames, float fc = 20.0f) {
    _NOISEGENERATOR n;
    NOISE_InitGenerator(&n, rate, channels, colour, distribution, seed, fc, level);
    std::vector<float> out(size_t(frames * channels));
    EXPECT_EQ(NOISE_Generate(&n, out.data(), frames), frames);
    return out;
}

struct Moments {
    double mean = 0, variance = 0, kurtosis = 0, lag1 = 0;
};

Moments momentsOf(const std::vector<float>& x) {
    Moments m;
    for (float v : x)
        m.mean += v;
    m.mean /= double(x.size());
    double m2 = 0, m4 = 0, c1 = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double d = x[i] - m.mean;
        m2 += d * d;
        m4 += d * d * d * d;
        if (i > 0) c1 += d * (x[i - 1] - m.mean);
    }
    m.variance = m2 / double(x.size());
    m.kurtosis = m4 / double(x.size()) / (m.variance * m.variance);
    m.lag1 = c1 / m2;
    return m;
}

TEST(NoiseGenerator, VarianceIsThePowerOfASineAtTheLevel) {
    for (int distribution : {NOISE_DISTRIBUTION_UNIFORM, NOISE_DISTRIBUTION_GAUSSIAN})
        for (float level : {-6.0f, -20.0f, 0.0f}) {
            const std::vector<float> x =
                noise(48000, 1, NOISE_COLOR_WHITE, distribution, 77, level, 1000000);
            const double expected = std::pow(10.0, level / 10.0) / 2;
            const Moments m = momentsOf(x);
            EXPECT_NEAR(m.variance / expected, 1.0, 0.02) << distribution << " " << level;
            EXPECT_NEAR(m.kurtosis, distribution == NOISE_DISTRIBUTION_GAUSSIAN ? 3.0 : 1.8, 0.05);
        }
    // Brown noise keeps the white noise's variance; its samples are strongly correlated.
    const Moments brown = momentsOf(noise(44100, 1, NOISE_COLOR_BROWN, 0, 5, -6, 4000000, 200));
    EXPECT_NEAR(brown.variance / (std::pow(10.0, -0.6) / 2), 1.0, 0.05);
}

TEST(NoiseGenerator, BrownGainAndPole) {
    _NOISEGENERATOR n;
    NOISE_InitGenerator(&n, 44100, 2, NOISE_COLOR_BROWN, 0, 1, 20.0f, -6.0f);
    const double p = std::exp(-2 * std::numbers::pi * 20 / 44100);
    EXPECT_DOUBLE_EQ(n.brownPole, p);
    EXPECT_DOUBLE_EQ(n.brownInputGain, 1 - p);
    EXPECT_NEAR(n.colourGain, 26.49, 0.01);
    EXPECT_EQ(n.channels, 2);
    // The half-width of the uniform draw: sqrt(3 v), v from the level less 10 log10 2 in single precision.
    const double v = std::pow(10.0, double(float(-6.0 - 3.0102999566398125)) / 10.0);
    EXPECT_DOUBLE_EQ(n.spread, std::sqrt(3 * v));
    NOISE_InitGenerator(&n, 44100, 2, NOISE_COLOR_WHITE, NOISE_DISTRIBUTION_GAUSSIAN, 1, 20.0f, -6.0f);
    EXPECT_DOUBLE_EQ(n.spread, v);
    // A corner frequency at or below 0 Hz gives silent brown noise rather than an infinite gain.
    NOISE_InitGenerator(&n, 44100, 1, NOISE_COLOR_BROWN, 0, 1, 0.0f, -6.0f);
    std::vector<float> x(1000, 0.0f);
    EXPECT_EQ(NOISE_Generate(&n, x.data(), 1000), 1000);
    for (float v2 : x)
        ASSERT_EQ(v2, 0.0f);
}

TEST(NoiseGenerator, AddAnswersByColourAndCount) {
    _NOISEGENERATOR n;
    std::vector<float> x(64, 0.25f);
    NOISE_InitGenerator(&n, 8000, 2, NOISE_COLOR_NONE, 0, 3, 20, -6);
    EXPECT_EQ(NOISE_Add(&n, x.data(), 32), 32);
    for (float v : x)
        EXPECT_EQ(v, 0.25f);
    NOISE_InitGenerator(&n, 8000, 2, 4, 0, 3, 20, -6);
    EXPECT_EQ(NOISE_Add(&n, x.data(), 32), 0);
    NOISE_InitGenerator(&n, 8000, 2, NOISE_COLOR_WHITE, 0, 3, 20, -6);
    EXPECT_EQ(NOISE_Add(&n, x.data(), 0), -1);
    EXPECT_EQ(NOISE_Add(nullptr, x.data(), 32), -1);
    EXPECT_EQ(NOISE_Add(&n, nullptr, 32), -1);
    EXPECT_EQ(NOISE_Generate(&n, nullptr, 32), -1);
    for (int channels : {0, 33}) {
        NOISE_InitGenerator(&n, 8000, channels, NOISE_COLOR_WHITE, 0, 3, 20, -6);
        EXPECT_EQ(NOISE_Add(&n, x.data(), 2), 0) << channels;
    }
    // Adding keeps what was there: generate then add with the same seed doubles the noise.
    NOISE_InitGenerator(&n, 8000, 2, NOISE_COLOR_PINK, 0, 9, 20, -6);
    EXPECT_EQ(NOISE_Generate(&n, x.data(), 32), 32);
    std::vector<float> twice = x;
    NOISE_InitGenerator(&n, 8000, 2, NOISE_COLOR_PINK, 0, 9, 20, -6);
    EXPECT_EQ(NOISE_Add(&n, twice.data(), 32), 32);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_FLOAT_EQ(twice[i], 2 * x[i]);
}

TEST(NoiseGenerator, NamesAreLowerCasedInPlace) {
    struct Case {
        const char* name;
        uint32_t colour;
        int distribution;
    } cases[] = {{"White", 1, 0}, {"PINK", 2, 0},     {"brown", 3, 0},  {"Gaussian", 0, 1},
                 {"uniform", 0, 0}, {"purple", 0, 0}, {"", 0, 0},       {"GAUSSIAN", 0, 1}};
    for (const Case& c : cases) {
        std::string text = c.name;
        EXPECT_EQ(NOISE_translateColor(text.data()), c.colour) << c.name;
        std::string lower = c.name;
        for (char& ch : lower)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(text, lower);
        text = c.name;
        EXPECT_EQ(NOISE_translateDistribution(text.data()), c.distribution) << c.name;
    }
    EXPECT_EQ(NOISE_translateColor(nullptr), 0u);
}

TEST(NoiseGenerator, ParameterKeysChooseColourAndDistribution) {
    struct Case {
        const char* format;
        double lag1Low, lag1High; // white near 0, pink well correlated, brown almost 1
        double kurtosis;
    } cases[] = {
        {"noise[sr=44100,duration=4]", -0.01, 0.01, 1.8},
        {"noise[sr=44100,duration=4,dist=Gaussian]", -0.01, 0.01, 3.0},
        {"noise[sr=44100,duration=4,color=pink]", 0.5, 0.95, -1},
        {"noise[sr=44100,duration=4,color=pink,type=brown]", 0.99, 1.0, -1},
        {"noise[sr=44100,duration=4,kind=brown,color=white]", 0.99, 1.0, -1},
        {"noise[sr=44100,duration=4,color=white,distribution=uniform,dist=GAUSSIAN]", -0.01, 0.01, 3.0},
    };
    for (const Case& c : cases) {
        const std::vector<float> x = readAll(c.format);
        ASSERT_EQ(x.size(), 176400u) << c.format;
        const Moments m = momentsOf(x);
        EXPECT_GE(m.lag1, c.lag1Low) << c.format;
        EXPECT_LE(m.lag1, c.lag1High) << c.format;
        if (c.kurtosis > 0) {
            EXPECT_NEAR(m.kurtosis, c.kurtosis, 0.1) << c.format;
        }
    }
}

TEST(NoiseGenerator, SpectralSlopesByNumpy) {
    ScratchDir dir;
    struct Case {
        uint32_t colour;
        double slope; // dB per octave
    } cases[] = {{NOISE_COLOR_WHITE, 0.0}, {NOISE_COLOR_PINK, -3.0}, {NOISE_COLOR_BROWN, -6.0}};
    for (const Case& c : cases) {
        const std::string in = dir.path("n.f32"), out = dir.path("slope.f64");
        writeFloatFile(in, noise(44100, 1, c.colour, 0, 1234, -6, 44100 * 60));
        // Welch-averaged periodogram, power summed per octave band from 200 Hz to 6400 Hz (well above
        // the brown corner of 20 Hz, well below Nyquist), the slope fitted over the bands.
        const int status = runNumpy(
            "x=np.fromfile(sys.argv[1],dtype=np.float32).astype(np.float64)\n"
            "n=8192;w=np.hanning(n);segs=len(x)//n\n"
            "p=np.zeros(n//2+1)\n"
            "for i in range(segs): p+=np.abs(np.fft.rfft(x[i*n:(i+1)*n]*w))**2\n"
            "f=np.fft.rfftfreq(n,1/44100.)\n"
            "edges=[200*2**k for k in range(6)]\n"
            "db=[10*np.log10(p[(f>=a*2**-0.5)&(f<a*2**0.5)].mean()) for a in edges]\n"
            "np.array([np.polyfit(np.arange(len(db)),db,1)[0],max(abs(np.diff(db)-np.polyfit(np.arange(len(db)),db,1)[0]))]).tofile(sys.argv[2])\n",
            {in, out});
        ASSERT_EQ(status, 0) << "python3 with numpy is a test dependency";
        const std::vector<double> r = readDoubleFile(out);
        ASSERT_EQ(r.size(), 2u);
        EXPECT_NEAR(r[0], c.slope, 1.0) << c.colour;
        EXPECT_LT(r[1], 1.0) << c.colour; // every octave step within 1 dB of the fitted slope
    }
}

TEST(NoiseGenerator, ASeedReproducesTheSamplesWhileAnotherThreadDraws) {
    const std::vector<float> reference = noise(48000, 2, NOISE_COLOR_PINK, NOISE_DISTRIBUTION_GAUSSIAN, 4242, -6, 200000);
    std::atomic<bool> stop{false};
    std::thread other([&] {
        _NOISEGENERATOR n;
        NOISE_InitGenerator(&n, 48000, 2, NOISE_COLOR_WHITE, 0, 0, 20, -6);
        std::vector<float> sink(2048);
        while (!stop.load())
            NOISE_Generate(&n, sink.data(), 1024);
    });
    std::vector<float> again;
    {
        _NOISEGENERATOR n;
        NOISE_InitGenerator(&n, 48000, 2, NOISE_COLOR_PINK, NOISE_DISTRIBUTION_GAUSSIAN, 4242, 20, -6);
        again.resize(reference.size());
        NOISE_Generate(&n, again.data(), 200000);
    }
    stop = true;
    other.join();
    EXPECT_EQ(reference, again);
    EXPECT_NE(reference, noise(48000, 2, NOISE_COLOR_PINK, NOISE_DISTRIBUTION_GAUSSIAN, 4243, -6, 200000));
    // One channel in pieces: the draws run channel by channel, so only a mono sequence does not
    // depend on how the frames are asked for.
    const std::vector<float> mono = noise(48000, 1, NOISE_COLOR_BROWN, 0, 99, -6, 10000);
    _NOISEGENERATOR n;
    NOISE_InitGenerator(&n, 48000, 1, NOISE_COLOR_BROWN, 0, 99, 20, -6);
    std::vector<float> pieces(10000);
    for (int64_t at = 0; at < 10000; at += 1000)
        NOISE_Generate(&n, pieces.data() + at, 1000);
    EXPECT_EQ(mono, pieces);
    // Seed 0 takes a fresh seed each time.
    EXPECT_NE(noise(8000, 1, NOISE_COLOR_WHITE, 0, 0, -6, 100), noise(8000, 1, NOISE_COLOR_WHITE, 0, 0, -6, 100));
}

TEST(NoiseGenerator, FilterOpensStopsAndRestarts) {
    _audio_format fmt{};
    AUDIO_DefaultFormat(&fmt);
    int error = -1;
    void* reader = NOISEFormatFilter.openRead(&NOISEFormatFilter, nullptr, &fmt, "sr=16000,nc=2,len=0.25", &error);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(fmt.sampleRate, 16000);
    EXPECT_EQ(fmt.numChannels, 2);
    EXPECT_EQ(fmt.containerTag, 0);
    EXPECT_EQ(fmt.coderTag, 3);
    EXPECT_EQ(NOISEFormatFilter.numSamples(reader), 4000);
    std::vector<float> x(2 * 5000);
    EXPECT_EQ(NOISEFormatFilter.read(reader, x.data(), 5000), 4000);
    EXPECT_EQ(NOISEFormatFilter.read(reader, x.data(), 10), 0);
    EXPECT_EQ(NOISEFormatFilter.rewind(reader), 1);
    EXPECT_EQ(NOISEFormatFilter.read(reader, x.data(), 3000), 3000);
    EXPECT_EQ(NOISEFormatFilter.closeRead(reader), 1);
}

TEST(NoiseGenerator, BadStringsAreRefusedOrGiveDefinedSamples) {
    struct Case {
        const char* format;
        bool opens;
        bool silent;
    } cases[] = {
        {"noise[sr=8000,duration=0.00001]", false, false},
        {"noise[sr=8000,dur=-2]", false, false},
        {"noise[sr=8000,gain=1000]", false, false},
        {"noise[sr=8000,color=brown,fc=0]", false, false},
        {"noise[sr=8000,color=brown,fc=-10]", false, false},
        {"noise[sr=8000,length=1e30]", false, false},
        {"noise[sr=8000,nc=33]", false, false},
        {"noise[sr=8000,color=purple]", true, true},
        {"noise[sr=8000,dist=whatever]", true, false},
        {"noise[sr=8000,gain=300,color=brown,fc=0.001]", true, false},
        {"noise[sr=8000,intensity=-400]", true, false},
    };
    for (const Case& c : cases) {
        int error = 0;
        const std::vector<float> x = readAll(c.format, &error);
        EXPECT_EQ(!x.empty(), c.opens) << c.format;
        if (!c.opens) {
            EXPECT_NE(error, 0) << c.format;
            continue;
        }
        bool allZero = true;
        for (float v : x) {
            ASSERT_TRUE(std::isfinite(v)) << c.format;
            allZero = allZero && v == 0.0f;
        }
        EXPECT_EQ(allZero, c.silent) << c.format;
    }
}

} // namespace
