#include "support/file_fixtures.h"
#include "support/python_tool.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_generators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const double kMinus6 = std::pow(10.0, -6.0 / 20.0);

// Every frame an open string gives through the file handle; empty when the open fails.
std::vector<float> readAll(const std::string& format, int* error = nullptr, _audio_format* fmt = nullptr,
                           int64_t* length = nullptr) {
    _AUDIOFILE* file = AUDIO_LoadFileEx(nullptr, format.c_str(), error);
    if (!file) return {};
    _audio_format f{};
    AUDIO_GetAudioFileFormat(file, &f);
    if (fmt) *fmt = f;
    if (length) *length = AUDIO_Length(file);
    std::vector<float> out;
    std::vector<float> piece(3000 * size_t(f.numChannels));
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, piece.data(), 3000)) > 0;)
        out.insert(out.end(), piece.begin(), piece.begin() + n * f.numChannels);
    AUDIO_CloseFile(file);
    return out;
}

std::vector<float> generate(_TONEGENERATOR* g, int64_t frames, int channels = 1) {
    std::vector<float> out(size_t(frames * channels));
    out.resize(size_t(TONEGENERATOR_Generate(g, out.data(), frames) * channels));
    return out;
}

double rms(const std::vector<float>& x, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(to - from));
}

// The FFT bin with the most power, by numpy.
int numpyPeakBin(const std::vector<float>& x) {
    ScratchDir dir;
    const std::string in = dir.path("x.f32"), out = dir.path("bin.f64");
    writeFloatFile(in, x);
    const int status = runNumpy("x=np.fromfile(sys.argv[1],dtype=np.float32).astype(np.float64)\n"
                                "np.array([float(np.argmax(np.abs(np.fft.rfft(x))))]).tofile(sys.argv[2])\n",
                                {in, out});
    EXPECT_EQ(status, 0) << "python3 with numpy is a test dependency";
    const std::vector<double> bin = readDoubleFile(out);
    return bin.empty() ? -1 : int(bin[0]);
}

TEST(ToneGenerator, DefaultToneIsHalfTheRateOverFourAtMinus6Db) {
    _audio_format fmt{};
    int64_t length = 0;
    const std::vector<float> x = readAll("tone[sr=8000,nc=1,nbits=16]", nullptr, &fmt, &length);
    ASSERT_EQ(x.size(), 8000u);
    EXPECT_EQ(length, 8000);
    EXPECT_EQ(fmt.sampleRate, 8000);
    EXPECT_EQ(fmt.numChannels, 1);
    EXPECT_EQ(x[0], 0.0f);
    // Level by RMS over the part between the fades, frequency by the FFT peak on its exact bin.
    EXPECT_NEAR(rms(x, 80, 7920), kMinus6 / std::sqrt(2.0), 1e-4);
    EXPECT_EQ(numpyPeakBin(x), 2000);
}

TEST(ToneGenerator, FadesTakeTenMillisecondsOrATenthOfTheLength) {
    struct Case {
        const char* format;
        int64_t frames;
        int64_t fade;
    } cases[] = {{"tone[sr=8000,flavor=square,freq=1000]", 8000, 80},
                 {"tone[sr=8000,flavor=square,freq=1000,duration=0.05]", 400, 40},
                 {"tone[sr=44100,flavor=square,freq=1000,duration=2]", 88200, 441}};
    for (const Case& c : cases) {
        const std::vector<float> x = readAll(c.format);
        ASSERT_EQ(int64_t(x.size()), c.frames) << c.format;
        // A square wave shows its amplitude directly: it rises by peak / fade per frame.
        const double step = kMinus6 / double(c.fade);
        for (int64_t k = 0; k <= c.fade; ++k)
            EXPECT_NEAR(std::fabs(x[size_t(k)]), std::min(double(k), double(c.fade)) * step, 1e-6) << c.format;
        EXPECT_NEAR(std::fabs(x[size_t(c.frames / 2)]), kMinus6, 1e-6);
        // The fall ends one step above 0 on the last frame.
        EXPECT_NEAR(std::fabs(x.back()), 2 * step, 1e-6) << c.format;
        EXPECT_LT(std::fabs(x[size_t(c.frames - c.fade / 2)]), kMinus6 * 0.6) << c.format;
    }
}

TEST(ToneGenerator, SquareWithoutFadesStartsAtThePeak) {
    const std::vector<float> x = readAll("tone[sr=8000,freq=1000,flavor=square,fadeborder=0]");
    ASSERT_EQ(x.size(), 8000u);
    EXPECT_FLOAT_EQ(x[0], float(kMinus6));
    // Eight frames a period at 1000 Hz (the frames on the zero crossings may go either way).
    for (size_t k = 0; k < 16; ++k)
        if (k % 4 != 3) {
            EXPECT_FLOAT_EQ(x[k], (k % 8) < 4 ? float(kMinus6) : -float(kMinus6)) << k;
        }
}

TEST(ToneGenerator, FlavorsHaveTheirShapeAndFrequency) {
    struct Case {
        const char* flavor;
        float first, second; // the first two frames at 1000 Hz and 8000 Hz, amplitude 1
    } cases[] = {{"sine", 0.0f, float(std::sin(M_PI / 4))},
                 {"triangular", 0.0f, -0.5f},
                 {"sawtooth", 0.0f, 0.25f},
                 {"square", 1.0f, 1.0f},
                 {"anything", 0.0f, float(std::sin(M_PI / 4))}};
    for (const Case& c : cases) {
        const std::string format =
            std::string("tone[sr=8000,freq=1000,gain=0,fadeborder=0,flavor=") + c.flavor + "]";
        const std::vector<float> x = readAll(format);
        ASSERT_EQ(x.size(), 8000u) << c.flavor;
        EXPECT_NEAR(x[0], c.first, 1e-6) << c.flavor;
        EXPECT_NEAR(x[1], c.second, 1e-6) << c.flavor;
        float peak = 0;
        for (float v : x)
            peak = std::max(peak, std::fabs(v));
        EXPECT_LE(peak, 1.0f + 1e-6f) << c.flavor;
        EXPECT_EQ(numpyPeakBin(x), 1000) << c.flavor;
    }
}

TEST(ToneGenerator, EveryChannelGetsTheSameValue) {
    const std::vector<float> x = readAll("tone[sr=16000,nc=3,freq=440,duration=0.1]");
    ASSERT_EQ(x.size(), 4800u);
    for (size_t i = 0; i < x.size(); i += 3) {
        EXPECT_EQ(x[i], x[i + 1]);
        EXPECT_EQ(x[i], x[i + 2]);
    }
}

TEST(ToneGenerator, LogarithmicSweepIsClampedToOneHertzAndNyquist) {
    _audio_format fmt{};
    AUDIO_FormatEx(&fmt, 44100, 1, 16);
    for (uint32_t flavor : {uint32_t(TONEGENERATOR_SINE), uint32_t(TONEGENERATOR_SQUARE)}) {
        _TONEGENERATOR* g = TONEGENERATOR_CreateEx(&fmt, flavor, false, TONEGENERATOR_SWEEP_LOGARITHMIC, nullptr,
                                                   nullptr, -6, 0, 30000, 1);
        ASSERT_NE(g, nullptr);
        generate(g, 1);
        const double first = TONEGENERATOR_CurrentFrequency(g);
        generate(g, 44098);
        const double before = TONEGENERATOR_CurrentFrequency(g);
        generate(g, 1000);
        const double last = TONEGENERATOR_CurrentFrequency(g);
        // Sine frames use the frequency of their own frame, square ones that of the next frame.
        EXPECT_NEAR(first, flavor == TONEGENERATOR_SINE ? 1.0 : std::pow(22050.0, 1.0 / 44100), 1e-9);
        EXPECT_LT(before, last);
        EXPECT_NEAR(last, flavor == TONEGENERATOR_SINE ? 22050.0 * std::pow(22050.0, -1.0 / 44100) : 22050.0,
                    1e-6);
        EXPECT_EQ(TONEGENERATOR_Remaining(g), 0);
        TONEGENERATOR_Destroy(&g);
        EXPECT_EQ(g, nullptr);
    }
    // A linear sweep is taken as given and runs from start to end.
    _TONEGENERATOR* g = TONEGENERATOR_Create(&fmt, TONEGENERATOR_SINE, false, -6, 100, 1100, 1);
    generate(g, 22051);
    EXPECT_NEAR(TONEGENERATOR_CurrentFrequency(g), 600.0, 1e-9);
    TONEGENERATOR_Destroy(&g);
}

TEST(ToneGenerator, SweepThroughTheFileHandleMovesTheSpectrum) {
    const std::vector<float> x = readAll("tone[sr=8000,sfreq=500,efreq=1500,fadeborder=0,gain=0]");
    ASSERT_EQ(x.size(), 8000u);
    const std::vector<float> head(x.begin(), x.begin() + 800), tail(x.end() - 800, x.end());
    // 800-frame pieces: bins of 10 Hz; the first piece sweeps 500..600 Hz, the last 1400..1500.
    EXPECT_NEAR(numpyPeakBin(head) * 10, 550, 30);
    EXPECT_NEAR(numpyPeakBin(tail) * 10, 1450, 30);
}

TEST(ToneGenerator, ARefusedOrShortToneNeverReadsGarbage) {
    struct Case {
        const char* format;
        bool opens;
    } cases[] = {
        {"tone[sr=8000,duration=0.00001]", false}, // no frame at all
        {"tone[sr=8000,duration=-1]", false},
        {"tone[sr=8000,freq=-5]", false},
        {"tone[sr=8000,efreq=-5]", false},
        {"tone[sr=8000,gain=1000]", false},
        {"tone[sr=8000,duration=1e30]", false},
        {"tone[sr=8000,nc=40]", false},
        {"tone[sr=8000,duration=0.001]", true}, // 8 frames: too short for a fade
        {"tone[sr=8000,freq=0]", true},
        {"tone[sr=8000,gain=200]", true},
        {"tone[sr=8000,curve=unknown:shape]", true},
    };
    for (const Case& c : cases) {
        int error = 0;
        const std::vector<float> x = readAll(c.format, &error);
        EXPECT_EQ(!x.empty(), c.opens) << c.format;
        if (!c.opens) {
            EXPECT_NE(error, 0) << c.format;
        }
        for (float v : x)
            ASSERT_TRUE(std::isfinite(v)) << c.format;
    }
    // A tone too short for a fade plays at its level.
    const std::vector<float> shortTone = readAll("tone[sr=8000,duration=0.001,flavor=square]");
    ASSERT_EQ(shortTone.size(), 8u);
    EXPECT_NEAR(std::fabs(shortTone[0]), kMinus6, 1e-6);
}

TEST(ToneGenerator, FilterRestartsAndStopsAtItsLength) {
    _audio_format fmt{};
    AUDIO_DefaultFormat(&fmt);
    int error = -1;
    void* reader = TONEFormatFilter.openRead(&TONEFormatFilter, nullptr, &fmt, "sr=8000,freq=700,duration=0.5",
                                             &error);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(fmt.containerTag, 0);
    EXPECT_EQ(fmt.coderTag, 2);
    EXPECT_EQ(TONEFormatFilter.numSamples(reader), 4000);
    std::vector<float> first(5000), second(5000);
    EXPECT_EQ(TONEFormatFilter.read(reader, first.data(), 5000), 4000);
    EXPECT_EQ(TONEFormatFilter.read(reader, first.data() + 4000, 100), 0);
    EXPECT_EQ(TONEFormatFilter.rewind(reader), 1);
    EXPECT_EQ(TONEFormatFilter.read(reader, second.data(), 1000), 1000);
    EXPECT_EQ(TONEFormatFilter.read(reader, second.data() + 1000, 4000), 3000);
    first.resize(4000);
    second.resize(4000);
    EXPECT_EQ(first, second);
    EXPECT_EQ(TONEFormatFilter.closeRead(reader), 1);
}

TEST(ToneGenerator, NullArgumentsAndUnknownFlavors) {
    EXPECT_EQ(TONEGENERATOR_Create(nullptr, 0, true, -6, 1000, 1000, 1), nullptr);
    EXPECT_EQ(TONEGENERATOR_Generate(nullptr, nullptr, 10), 0);
    EXPECT_EQ(TONEGENERATOR_Destroy(nullptr), 0);
    _TONEGENERATOR* none = nullptr;
    EXPECT_EQ(TONEGENERATOR_Destroy(&none), 0);
    _audio_format fmt{};
    AUDIO_FormatEx(&fmt, 8000, 2, 16);
    _TONEGENERATOR* g = TONEGENERATOR_Create(&fmt, 9, true, -6, 1000, 1000, 1);
    ASSERT_NE(g, nullptr);
    float out[20] = {};
    EXPECT_EQ(TONEGENERATOR_Generate(g, out, 10), 0);
    EXPECT_EQ(TONEGENERATOR_Generate(g, nullptr, 10), 0);
    EXPECT_EQ(TONEGENERATOR_Destroy(&g), 1);
}

} // namespace
