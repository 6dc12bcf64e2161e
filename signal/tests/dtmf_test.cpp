#include "support/file_fixtures.h"
#include "support/log_capture.h"
#include "support/python_tool.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_generators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct EncoderDeleter {
    void operator()(_DTMF_ENCODER* e) const { DTMF_ENCODER_Destroy(e); }
};
using Encoder = std::unique_ptr<_DTMF_ENCODER, EncoderDeleter>;

Encoder make8k(bool fades = true, int capacity = 31) {
    return Encoder(DTMF_ENCODER_Init(8000, 1, fades, capacity, -6.0f, 0.1f, 0.04f, 0.05f));
}

std::vector<float> readAll(const std::string& format, int* error = nullptr, int64_t* length = nullptr) {
    _AUDIOFILE* file = AUDIO_LoadFileEx(nullptr, format.c_str(), error);
    if (!file) return {};
    _audio_format f{};
    AUDIO_GetAudioFileFormat(file, &f);
    if (length) *length = AUDIO_Length(file);
    std::vector<float> out;
    std::vector<float> piece(1000 * size_t(f.numChannels));
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, piece.data(), 1000)) > 0;)
        out.insert(out.end(), piece.begin(), piece.begin() + n * f.numChannels);
    AUDIO_CloseFile(file);
    return out;
}

// Runs of nonzero frames as (start, length).
std::vector<std::pair<size_t, size_t>> toneRuns(const std::vector<float>& x) {
    std::vector<std::pair<size_t, size_t>> runs;
    size_t i = 0;
    while (i < x.size()) {
        if (x[i] == 0.0f) {
            ++i;
            continue;
        }
        size_t j = i;
        // A tone starts and may cross zero inside; a gap of 20 zero frames ends it.
        size_t zeros = 0;
        while (j < x.size() && zeros < 20) {
            zeros = x[j] == 0.0f ? zeros + 1 : 0;
            ++j;
        }
        runs.emplace_back(i, j - zeros - i);
        i = j;
    }
    return runs;
}

TEST(DtmfEncoder, LengthCountsABreakAndEachSymbolWithItsBreak) {
    Encoder e = make8k();
    ASSERT_TRUE(e);
    EXPECT_EQ(DTMF_ENCODER_Length(e.get()), 320);
    EXPECT_EQ(DTMF_ENCODER_NewCifra(e.get(), '1'), 1);
    EXPECT_EQ(DTMF_ENCODER_NewCifra(e.get(), '_'), 1);
    EXPECT_EQ(DTMF_ENCODER_NewCifra(e.get(), '2'), 1);
    EXPECT_EQ(DTMF_ENCODER_Length(e.get()), 3280);
    std::vector<float> x(4000, 1.0f);
    EXPECT_EQ(DTMF_ENCODER_Generate(e.get(), x.data(), 4000), 3280);
    // The rest of the output is zeroed, the pause is silent.
    for (size_t i = 3280; i < 4000; ++i)
        ASSERT_EQ(x[i], 0.0f);
    for (size_t i = 320 + 1120; i < 320 + 1120 + 720; ++i)
        ASSERT_EQ(x[i], 0.0f);
    EXPECT_EQ(DTMF_ENCODER_Generate(e.get(), x.data(), 10), 0);
}

TEST(DtmfEncoder, AnEmptyQueueGivesOneBreakThenNothing) {
    Encoder e = make8k();
    std::vector<float> x(1000, 1.0f);
    EXPECT_EQ(DTMF_ENCODER_Generate(e.get(), x.data(), 1000), 320);
    for (float v : x)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(DTMF_ENCODER_Generate(e.get(), x.data(), 1000), 0);
    // After running dry the next symbol starts at once, without a leading break.
    EXPECT_EQ(DTMF_ENCODER_NewCifra(e.get(), '5'), 1);
    x.assign(2000, 1.0f);
    EXPECT_EQ(DTMF_ENCODER_Generate(e.get(), x.data(), 2000), 1120);
    EXPECT_EQ(x[0], 0.0f);
    EXPECT_NE(x[1], 0.0f);
}

TEST(DtmfEncoder, QueueRefusesUnknownSymbolsAndOverflow) {
    Encoder e = make8k();
    for (int c : {int('a'), int('d'), int('E'), int(' '), int('-'), 0, 256 + '1'})
        EXPECT_EQ(DTMF_ENCODER_NewCifra(e.get(), c), 0) << c;
    const std::string all = "0123456789ABCD*#_";
    for (char c : all)
        EXPECT_EQ(DTMF_ENCODER_NewCifra(e.get(), c), 1) << c;
    for (int i = int(all.size()); i < 31; ++i)
        EXPECT_EQ(DTMF_ENCODER_NewCifra(e.get(), '7'), 1);
    EXPECT_EQ(DTMF_ENCODER_NewCifra(e.get(), '7'), 0);
    EXPECT_EQ(DTMF_ENCODER_NewCifra(nullptr, '7'), 0);
}

TEST(DtmfEncoder, FadesRampOverATenthOfTheTone) {
    Encoder faded = make8k(true), plain = make8k(false);
    DTMF_ENCODER_NewCifra(faded.get(), '8');
    DTMF_ENCODER_NewCifra(plain.get(), '8');
    std::vector<float> a(1440), b(1440);
    ASSERT_EQ(DTMF_ENCODER_Generate(faded.get(), a.data(), 1440), 1440);
    ASSERT_EQ(DTMF_ENCODER_Generate(plain.get(), b.data(), 1440), 1440);
    // The oscillators are the same; the ratio is the faded amplitude over the peak.
    auto ratio = [&](int k) { return double(a[size_t(320 + k)]) / double(b[size_t(320 + k)]); };
    EXPECT_EQ(a[320], 0.0f);
    EXPECT_EQ(b[320], 0.0f); // every tone's first frame is silent
    EXPECT_NEAR(ratio(40), 0.5, 1e-5);
    EXPECT_NEAR(ratio(79), 79.0 / 80, 1e-5);
    EXPECT_NEAR(ratio(80), 1.0, 1e-5);
    EXPECT_NEAR(ratio(400), 1.0, 1e-5);
    EXPECT_NEAR(ratio(720), 1.0, 1e-5);
    EXPECT_NEAR(ratio(760), 0.5, 1e-5);
    EXPECT_NEAR(ratio(799), 1.0 / 80, 1e-5);
    // Each tone alone peaks at half the peak: together below the peak of -6 dB.
    float peak = 0;
    for (float v : b)
        peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, std::pow(10.0f, -6.0f / 20.0f) + 1e-6f);
    EXPECT_GT(peak, 0.9f * std::pow(10.0f, -6.0f / 20.0f));
}

TEST(DtmfEncoder, ANullOutputAdvancesLikeABuffer) {
    Encoder a = make8k(), b = make8k();
    for (char c : std::string("9_#D")) {
        DTMF_ENCODER_NewCifra(a.get(), c);
        DTMF_ENCODER_NewCifra(b.get(), c);
    }
    std::vector<float> x(3000), y(3000);
    EXPECT_EQ(DTMF_ENCODER_Generate(a.get(), nullptr, 777), 777);
    EXPECT_EQ(DTMF_ENCODER_Generate(b.get(), x.data(), 777), 777);
    EXPECT_EQ(DTMF_ENCODER_Generate(a.get(), x.data(), 3000), 3000);
    EXPECT_EQ(DTMF_ENCODER_Generate(b.get(), y.data(), 3000), 3000);
    EXPECT_EQ(x, y);
}

TEST(DtmfEncoder, InitRefusesWhatCannotPlay) {
    EXPECT_EQ(DTMF_ENCODER_Init(0, 1, true, 31, -6, 0.1f, 0.04f, 0.05f), nullptr);
    EXPECT_EQ(DTMF_ENCODER_Init(8000, 0, true, 31, -6, 0.1f, 0.04f, 0.05f), nullptr);
    EXPECT_EQ(DTMF_ENCODER_Init(8000, 1, true, 0, -6, 0.1f, 0.04f, 0.05f), nullptr);
    EXPECT_EQ(DTMF_ENCODER_Init(8000, 1, true, 31, -6, -0.1f, 0.04f, 0.05f), nullptr);
    EXPECT_EQ(DTMF_ENCODER_Init(8000, 1, true, 31, -6, 0.1f, NAN, 0.05f), nullptr);
    EXPECT_EQ(DTMF_ENCODER_Init(8000, 1, true, 31, -6, 0.1f, 0.04f, 1e30f), nullptr);
    EXPECT_EQ(DTMF_ENCODER_Init(8000, 1, true, 31, NAN, 0.1f, 0.04f, 0.05f), nullptr);
    // A pause shorter than the fade ends like any other.
    Encoder e(DTMF_ENCODER_Init(8000, 2, true, 4, -6, 0.1f, 0.0f, 0.001f));
    ASSERT_TRUE(e);
    DTMF_ENCODER_NewCifra(e.get(), '_');
    DTMF_ENCODER_NewCifra(e.get(), '1');
    std::vector<float> x(2 * 2000);
    EXPECT_EQ(DTMF_ENCODER_Generate(e.get(), x.data(), 2000), 808);
    EXPECT_EQ(DTMF_ENCODER_Length(nullptr), 0);
    EXPECT_EQ(DTMF_ENCODER_Generate(nullptr, x.data(), 10), 0);
    DTMF_ENCODER_Destroy(nullptr);
}

TEST(DtmfFilter, StringGivesTonesWithBreaks) {
    int64_t length = 0;
    const std::vector<float> x = readAll("DTMF[sr=8000,nc=1,string=1A#]", nullptr, &length);
    EXPECT_EQ(length, 320 + 3 * 1120);
    ASSERT_EQ(x.size(), size_t(320 + 3 * 1120));
    const auto runs = toneRuns(x);
    ASSERT_EQ(runs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[i].first, 320 + 1 + i * 1120) << i;
        EXPECT_EQ(runs[i].second, 799u) << i;
    }
}

TEST(DtmfFilter, SymbolsFromKeysAndFromTheBareText) {
    struct Case {
        const char* format;
        int64_t length; // at 8000 Hz: 320 + 1120 per tone + 720 per pause
    } cases[] = {
        {"DTMF[sr=8000,string=0]", 1440},
        {"DTMF[0]", 1440},
        {"DTMF[sr=8000,dtmf=12]", 2560},
        {"DTMF[sr=8000,seq=1_2]", 3280},
        {"DTMF[sr=8000,string=1,dtmf=12345]", 1440}, // the first key present wins
        {"DTMF[sr=8000,string=1x2]", 2560},          // refused characters are skipped
        {"DTMF[1a2b]", 2560},                        // lower case goes on scanning but is not kept
        {"DTMF[12,sr=8000]", 2560},
        {"DTMF[11111111111111111111111111111111111111]", 320 + 31 * 1120}, // at most 31
        {"DTMF[sr=8000,tonelen=0.2,breaklen=0.01,pauselen=0.5,string=4_]", 80 + 1680 + 4080},
    };
    for (const Case& c : cases) {
        int64_t length = 0;
        const std::vector<float> x = readAll(c.format, nullptr, &length);
        EXPECT_EQ(length, c.length) << c.format;
        EXPECT_EQ(int64_t(x.size()), c.length) << c.format;
    }
}

TEST(DtmfFilter, NoSymbolIsAnEmptyFile) {
    for (const char* format : {"DTMF[sr=8000,string=xyz]", "DTMF[]", "DTMF[sr=8000]", "DTMF[abcd]",
                               "DTMF[sr=8000,string=]"}) {
        LogCapture log;
        testing::internal::CaptureStdout();
        int error = 0;
        _AUDIOFILE* file = AUDIO_LoadFileEx(nullptr, format, &error);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(file, nullptr) << format;
        EXPECT_EQ(error, AUDIOFILE_ERROR_EMPTY) << format;
        EXPECT_EQ(out, "") << format;
        EXPECT_TRUE(log.contains("EMPTY DTMF FILE")) << format;
    }
    for (const char* format : {"DTMF[sr=8000,string=1,tonelen=-1]", "DTMF[sr=8000,string=1,gain=1000]",
                               "DTMF[sr=8000,string=1,breaklen=1e30]"}) {
        EXPECT_EQ(AUDIO_LoadFileEx(nullptr, format, nullptr), nullptr) << format;
    }
}

TEST(DtmfFilter, ReadStopsAtTheLengthAndRewindPlaysAgain) {
    _audio_format fmt{};
    AUDIO_DefaultFormat(&fmt);
    int error = -1;
    void* r = DTMFFormatFilter.openRead(&DTMFFormatFilter, nullptr, &fmt, "sr=8000,nc=2,string=*0#", &error);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(fmt.coderTag, 1);
    EXPECT_EQ(fmt.numChannels, 2);
    const int64_t length = DTMFFormatFilter.numSamples(r);
    EXPECT_EQ(length, 320 + 3 * 1120);
    std::vector<float> a(size_t(2 * (length + 100))), b(a.size());
    EXPECT_EQ(DTMFFormatFilter.read(r, a.data(), length + 100), length);
    EXPECT_EQ(DTMFFormatFilter.read(r, a.data(), 100), 0);
    EXPECT_EQ(DTMFFormatFilter.rewind(r), 1);
    EXPECT_EQ(DTMFFormatFilter.read(r, b.data(), 1000), 1000);
    EXPECT_EQ(DTMFFormatFilter.read(r, b.data() + 2000, length), length - 1000);
    a.resize(size_t(2 * length));
    b.resize(a.size());
    EXPECT_EQ(a, b);
    EXPECT_EQ(DTMFFormatFilter.closeRead(r), 1);
}

TEST(DtmfTools, MultimonDecodesTheDigits) {
    ScratchDir dir;
    const std::string raw = dir.path("dtmf.raw");
    _AUDIOFILE* in = AUDIO_LoadFileEx(nullptr, "DTMF[sr=22050,nc=1,string=123A#*0D]", nullptr);
    ASSERT_NE(in, nullptr);
    _audio_format fmt{};
    AUDIO_GetAudioFileFormat(in, &fmt);
    _AUDIOFILE* out = AUDIO_CreateFileEx(raw.c_str(), "PCM16[sr=22050,nc=1,dither=none]", &fmt, 0, nullptr);
    ASSERT_NE(out, nullptr);
    std::vector<float> piece(4096);
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(in, piece.data(), 4096)) > 0;)
        ASSERT_EQ(AUDIO_WriteIEEEFloat(out, piece.data(), n), n);
    AUDIO_CloseFile(in);
    ASSERT_EQ(AUDIO_WriteFinished(out), 1);
    AUDIO_CloseFile(out);
    // Half a second of silence after the last digit lets the decoder finish.
    std::vector<uint8_t> bytes = readFileBytes(raw);
    bytes.resize(bytes.size() + 22050, 0);
    writeFileBytes(raw, bytes);
    const std::string command = "multimon-ng -q -c -a DTMF -t raw " + raw + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr) << "multimon-ng is a test dependency";
    std::string text;
    char line[256];
    while (std::fgets(line, sizeof line, pipe))
        text += line;
    ASSERT_EQ(pclose(pipe), 0) << "multimon-ng is a test dependency and must run";
    std::string digits;
    for (size_t at = 0; (at = text.find("DTMF: ", at)) != std::string::npos; at += 6)
        digits += text[at + 6];
    EXPECT_EQ(digits, "123A#*0D") << text;
}

TEST(DtmfTools, GoertzelFindsEachRowAndColumnAboveTheOtherTones) {
    ScratchDir dir;
    const std::string in = dir.path("x.f32"), out = dir.path("ok.f64");
    const std::vector<float> x = readAll("DTMF[sr=8000,nc=1,string=147*2580369#ABCD]");
    ASSERT_EQ(x.size(), size_t(320 + 16 * 1120));
    writeFloatFile(in, x);
    // For each tone: Goertzel power at the eight keypad frequencies over the tone's 800 frames; the
    // answer is the smallest margin in dB of the expected pair over the strongest other frequency.
    const int status = runNumpy(
        "x=np.fromfile(sys.argv[1],dtype=np.float32).astype(np.float64)\n"
        "fr=[697,770,852,941,1209,1336,1477,1633]\n"
        "keys='147*2580369#ABCD'\n"
        "grid=['123A','456B','789C','*0#D']\n"
        "def g(s,f):\n"
        " w=2*np.pi*f/8000;c=2*np.cos(w);a=b=0.0\n"
        " for v in s: a,b=v+c*a-b,a\n"
        " return a*a+b*b-c*a*b\n"
        "worst=1e9\n"
        "for i,k in enumerate(keys):\n"
        " s=x[320+i*1120:320+i*1120+800]\n"
        " r=[j for j in range(4) if k in grid[j]][0];col=grid[r].index(k)\n"
        " p=[10*np.log10(g(s,f)) for f in fr]\n"
        " want=[r,4+col];other=max(p[j] for j in range(8) if j not in want)\n"
        " worst=min(worst,min(p[j] for j in want)-other)\n"
        "np.array([worst]).tofile(sys.argv[2])\n",
        {in, out});
    ASSERT_EQ(status, 0) << "python3 with numpy is a test dependency";
    const std::vector<double> margin = readDoubleFile(out);
    ASSERT_EQ(margin.size(), 1u);
    EXPECT_GE(margin[0], 20.0);
}

} // namespace

namespace {

TEST(GeneratorFilters, DescriptorsCloseTheBuiltInList) {
    const int count = AUDIO_CountFormatFilters();
    ASSERT_GE(count, 3);
    EXPECT_EQ(AUDIO_GetFormatFilter(count - 1), &NOISEFormatFilter);
    EXPECT_EQ(AUDIO_GetFormatFilter(count - 2), &TONEFormatFilter);
    EXPECT_EQ(AUDIO_GetFormatFilter(count - 3), &DTMFFormatFilter);
    struct Case {
        const _sAUDIOFormatFilter* filter;
        const char* name;
        const char* description;
        const char* tag;
    } cases[] = {{&TONEFormatFilter, "Tone Generator", "Gerador de TONS", "TONE"},
                 {&NOISEFormatFilter, "Noise Generator", "Gerador de Ruidos", "NOISE"},
                 {&DTMFFormatFilter, "DTMF Generator", "Gerador de DTMF", "DTMF"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(c.filter->name, c.name);
        EXPECT_STREQ(c.filter->description, c.description);
        EXPECT_EQ(c.filter->fileDialogFilter, nullptr);
        EXPECT_EQ(c.filter->extensions, nullptr);
        EXPECT_EQ(c.filter->mimeTypes, nullptr);
        ASSERT_EQ(c.filter->numTags, 1);
        EXPECT_STREQ(c.filter->tags[0].name, c.tag);
        EXPECT_EQ(c.filter->tags[0].containerTag, 0);
        EXPECT_EQ(c.filter->tags[0].coderTag, 6);
        EXPECT_STREQ(c.filter->tags[0].description, c.description);
        EXPECT_EQ(c.filter->tags[0].capabilities, 0x01FFFF80u);
        EXPECT_EQ(c.filter->tags[0].flags, uint32_t(AUDIO_TAG_READ));
        EXPECT_EQ(c.filter->reserved, 65536);
        EXPECT_EQ(c.filter->blockSize, 8192);
        EXPECT_EQ(c.filter->capabilities, 0x01FFFF84u);
        EXPECT_EQ(c.filter->flags, uint32_t(AUDIO_FILTER_READ));
        EXPECT_EQ(c.filter->openWrite, nullptr);
        EXPECT_EQ(c.filter->seekRead, nullptr);
        EXPECT_NE(c.filter->rewind, nullptr);
        EXPECT_NE(c.filter->numSamples, nullptr);
    }
    // Opened by name with any case, without a file.
    EXPECT_EQ(AUDIO_SelectFormatFilter(0, nullptr, nullptr, nullptr, "TONE", nullptr), &TONEFormatFilter);
    int error = -1;
    _AUDIOFILE* file = AUDIO_LoadFileEx("", "Noise[sr=8000,duration=0.01]", &error);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(AUDIO_GetFormatFilterName(file), "Noise Generator");
    AUDIO_CloseFile(file);
}

} // namespace
