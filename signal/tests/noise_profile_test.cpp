// Noise profiles: parameters, analysis and averaging, "NRPF" files, and a cross-check with numpy.
#include "zavosignal/audio_denoise.h"
#include "zavosignal/audio_signal.h"
#include "zavosignal/audio_signalio.h"

#include "support/python_tool.h"
#include "support/tool_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <random>
#include <string>
#include <vector>

namespace {

_AUDIOFORMAT fmt(int rate, int channels) {
    _AUDIOFORMAT f{};
    AUDIO_FormatEx(&f, rate, channels, 16);
    return f;
}

struct Profile {
    _AUDIONOISEPROFILE* p;
    explicit Profile(_AUDIONOISEPROFILE* q) : p(q) {}
    ~Profile() { AUDIONOISEPROFILE_Destroy(&p); }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
};

std::vector<float> noise(size_t n, unsigned seed, float amplitude = 0.1f) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> d(0.0f, amplitude);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(rng);
    return v;
}

TEST(NoiseProfile, ParametersAreNormalised) {
    struct Case {
        const char* params;
        int window, steps;
    };
    const Case cases[] = {
        {"", 2048, 4},
        {"window_size=3000", 4096, 4},
        {"window_size=64", 128, 4},
        {"window_size=20000", 8192, 4},
        {"step_per_window=3", 2048, 4},
        {"window_size=256,step_per_window=1000", 256, 128},
        {"step_per_window=0", 2048, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        Profile p(AUDIONOISEPROFILE_Create(fmt(44100, 2), "%s", c.params));
        ASSERT_NE(p.p, nullptr);
        EXPECT_EQ(AUDIONOISEPROFILE_GetWindowSize(p.p), c.window);
        EXPECT_EQ(AUDIONOISEPROFILE_GetStepSizePerWindow(p.p), c.steps);
        EXPECT_EQ(AUDIONOISEPROFILE_GetSpectrumSize(p.p), c.window / 2 + 1);
        EXPECT_EQ(AUDIONOISEPROFILE_GetWindowType(p.p), 4);
    }
    Profile unnamed(AUDIONOISEPROFILE_Create(fmt(44100, 1), "window_type=NoSuchWindow"));
    EXPECT_EQ(AUDIONOISEPROFILE_GetWindowType(unnamed.p), 0);
    EXPECT_EQ(AUDIONOISEPROFILE_GetMininumWindowSize(), 128);
    _AUDIOFORMAT bad{};
    EXPECT_EQ(AUDIONOISEPROFILE_Create(bad, nullptr), nullptr);
    EXPECT_EQ(AUDIONOISEPROFILE_GetWindowSize(nullptr), 0);
    EXPECT_EQ(AUDIONOISEPROFILE_Destroy(nullptr), 0);
}

TEST(NoiseProfile, FreshProfileSavesNothing) {
    sigtest::ToolDir dir("nrpf");
    Profile p(AUDIONOISEPROFILE_Create(fmt(44100, 2), nullptr));
    EXPECT_EQ(AUDIONOISEPROFILE_Save(p.p, dir.path("fresh.nrpf").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path("fresh.nrpf")));
}

TEST(NoiseProfile, OneWindowStaysPendingUntilFlushed) {
    Profile p(AUDIONOISEPROFILE_Create(fmt(44100, 2), nullptr));
    const std::vector<float> x = noise(2048 * 2, 1);
    ASSERT_EQ(AUDIONOISEPROFILE_ExtractStatistics(p.p, x.data(), 2048, false), 1);
    EXPECT_EQ(AUDIONOISEPROFILE_GetWindowCount(p.p, 0), 0);
    EXPECT_EQ(AUDIONOISEPROFILE_GetChannelProfile(p.p, 0)[10], 0.0f);
    ASSERT_EQ(AUDIONOISEPROFILE_ExtractStatistics(p.p, nullptr, 0, true), 1);
    EXPECT_EQ(AUDIONOISEPROFILE_GetWindowCount(p.p, 0), 4); // one full and three zero-padded
    EXPECT_EQ(AUDIONOISEPROFILE_GetWindowCount(p.p, 1), 4);
    EXPECT_GT(AUDIONOISEPROFILE_GetChannelProfile(p.p, 0)[10], 0.0f);
    EXPECT_EQ(AUDIONOISEPROFILE_ExtractStatistics(p.p, nullptr, 5, false), 0);
}

TEST(NoiseProfile, SaveGivesTheDocumentedSizeAndLoadsBitExact) {
    sigtest::ToolDir dir("nrpf");
    const std::string path = dir.path("stereo.nrpf");
    Profile p(AUDIONOISEPROFILE_Create(fmt(44100, 2), "decay_time=7"));
    const std::vector<float> x = noise(20000 * 2, 2);
    ASSERT_EQ(AUDIONOISEPROFILE_ExtractStatistics(p.p, x.data(), 20000, true), 1);
    ASSERT_EQ(AUDIONOISEPROFILE_Save(p.p, path.c_str()), 1);
    const std::vector<uint8_t> bytes = dir.read("stereo.nrpf");
    ASSERT_EQ(bytes.size(), 8324u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (bytes[7] << 24), 8316);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "NRPFHDR_");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 44)), "Hann-Periodic");

    Profile q(AUDIONOISEPROFILE_Load(path.c_str()));
    ASSERT_NE(q.p, nullptr);
    EXPECT_EQ(AUDIONOISEPROFILE_GetNumberOfChannels(q.p), 2);
    EXPECT_EQ(AUDIONOISEPROFILE_GetSampleRate(q.p), 44100);
    EXPECT_EQ(AUDIONOISEPROFILE_GetWindowSize(q.p), 2048);
    EXPECT_EQ(AUDIONOISEPROFILE_GetStepSizePerWindow(q.p), 4);
    EXPECT_EQ(AUDIONOISEPROFILE_GetWindowType(q.p), 4);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(AUDIONOISEPROFILE_GetWindowCount(q.p, c), AUDIONOISEPROFILE_GetWindowCount(p.p, c));
        EXPECT_EQ(std::memcmp(AUDIONOISEPROFILE_GetChannelProfile(q.p, c), AUDIONOISEPROFILE_GetChannelProfile(p.p, c),
                              1025 * sizeof(float)),
                  0);
    }
    // Saving the loaded profile writes the same bytes; a loaded profile goes on averaging.
    ASSERT_EQ(AUDIONOISEPROFILE_Save(q.p, dir.path("again.nrpf").c_str()), 1);
    EXPECT_EQ(dir.read("again.nrpf"), bytes);
    ASSERT_EQ(AUDIONOISEPROFILE_ExtractStatistics(q.p, x.data(), 4096, true), 1);
    EXPECT_GT(AUDIONOISEPROFILE_GetWindowCount(q.p, 0), AUDIONOISEPROFILE_GetWindowCount(p.p, 0));
}

TEST(NoiseProfile, FailedSaveKeepsTheExistingFile) {
    sigtest::ToolDir dir("nrpf");
    Profile p(AUDIONOISEPROFILE_Create(fmt(8000, 1), nullptr));
    const std::vector<float> x = noise(4096, 3);
    ASSERT_EQ(AUDIONOISEPROFILE_ExtractStatistics(p.p, x.data(), 4096, true), 1);
    EXPECT_EQ(AUDIONOISEPROFILE_Save(p.p, dir.path("missing/folder/x.nrpf").c_str()), 0);
    // A target that cannot be replaced (a folder): 0, the folder stays, no temporary is left behind.
    std::filesystem::create_directories(dir.path("folder.nrpf/inside"));
    EXPECT_EQ(AUDIONOISEPROFILE_Save(p.p, dir.path("folder.nrpf").c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path("folder.nrpf/inside")));
    std::filesystem::remove_all(dir.path("folder.nrpf"));
    const std::string path = dir.path("keep.nrpf");
    dir.write("keep.nrpf", {1, 2, 3});
    EXPECT_EQ(AUDIONOISEPROFILE_Save(p.p, path.c_str()), 1);
    EXPECT_EQ(dir.read("keep.nrpf").size(), 84u + 8u + 4100u + 12u);
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path("")))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST(NoiseProfile, FoldingAveragesAndDecays) {
    // Decay 0: one window, then three more of the same spectrum, give that spectrum and a count of 4.
    Profile plain(AUDIONOISEPROFILE_Create(fmt(5120, 1), nullptr));
    std::vector<float> one(1028, 2.0f), three(1028, 6.0f);
    ASSERT_EQ(AUDIONOISEPROFILE_UpdatePsd(plain.p, one.data(), 0, 1), 1);
    const float first = AUDIONOISEPROFILE_GetChannelProfile(plain.p, 0)[7];
    ASSERT_EQ(AUDIONOISEPROFILE_UpdatePsd(plain.p, three.data(), 0, 3), 1);
    EXPECT_FLOAT_EQ(AUDIONOISEPROFILE_GetChannelProfile(plain.p, 0)[7], first);
    EXPECT_EQ(AUDIONOISEPROFILE_GetWindowCount(plain.p, 0), 4);
    // W = 0 folds nothing.
    std::vector<float> zero(1028, 100.0f);
    EXPECT_EQ(AUDIONOISEPROFILE_UpdatePsd(plain.p, zero.data(), 0, 0), 1);
    EXPECT_EQ(AUDIONOISEPROFILE_GetWindowCount(plain.p, 0), 4);
    EXPECT_FLOAT_EQ(AUDIONOISEPROFILE_GetChannelProfile(plain.p, 0)[7], first);
    EXPECT_EQ(AUDIONOISEPROFILE_UpdatePsd(plain.p, zero.data(), 0, -1), 0);
    EXPECT_EQ(AUDIONOISEPROFILE_UpdatePsd(plain.p, zero.data(), 32, 1), 0);
    EXPECT_EQ(AUDIONOISEPROFILE_UpdatePsd(plain.p, nullptr, 0, 1), 0);

    // Decay cap 1 s x 5120 Hz / hop 512 = 10 windows: 8 held, 4 more weigh the old average by 6.
    struct Case {
        int more;
        float value; // per-window raw power of the new windows
        float ratio; // new average / old average
    };
    const Case cases[] = {{4, 3.0f, (6.0f * 1.0f + 4.0f * 3.0f) / 10.0f}, {12, 1.0f, 12.0f / 10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.more);
        Profile p(AUDIONOISEPROFILE_Create(fmt(5120, 1), "decay_time=1"));
        std::vector<float> sum(1028, 8.0f);
        ASSERT_EQ(AUDIONOISEPROFILE_UpdatePsd(p.p, sum.data(), 0, 8), 1);
        const float old = AUDIONOISEPROFILE_GetChannelProfile(p.p, 0)[5];
        std::vector<float> more(1028, c.value * float(c.more));
        ASSERT_EQ(AUDIONOISEPROFILE_UpdatePsd(p.p, more.data(), 0, c.more), 1);
        EXPECT_EQ(AUDIONOISEPROFILE_GetWindowCount(p.p, 0), 10);
        EXPECT_NEAR(AUDIONOISEPROFILE_GetChannelProfile(p.p, 0)[5] / old, c.ratio, 1e-5);
    }
}

TEST(NoiseProfile, MonoAnswersEveryChannel) {
    Profile mono(AUDIONOISEPROFILE_Create(fmt(44100, 1), nullptr));
    Profile stereo(AUDIONOISEPROFILE_Create(fmt(44100, 2), nullptr));
    EXPECT_EQ(AUDIONOISEPROFILE_GetChannelProfile(mono.p, 5), AUDIONOISEPROFILE_GetChannelProfile(mono.p, 0));
    EXPECT_EQ(AUDIONOISEPROFILE_GetChannelProfile(stereo.p, 5), nullptr);
    std::vector<float> out(1025);
    EXPECT_EQ(AUDIONOISEPROFILE_CopyChannelProfile(mono.p, 3, out.data(), 1025), 1);
    EXPECT_EQ(AUDIONOISEPROFILE_CopyChannelProfile(mono.p, 3, out.data(), 1024), 0);
    EXPECT_EQ(AUDIONOISEPROFILE_CopyChannelProfile(stereo.p, 3, out.data(), 1025), 0);
}

// A valid file image to damage.
std::vector<uint8_t> validImage(const sigtest::ToolDir& dir, int channels) {
    Profile p(AUDIONOISEPROFILE_Create(fmt(44100, channels), nullptr));
    const std::vector<float> x = noise(size_t(8192 * channels), 4);
    AUDIONOISEPROFILE_ExtractStatistics(p.p, x.data(), 8192, true);
    AUDIONOISEPROFILE_Save(p.p, dir.path("valid.nrpf").c_str());
    return dir.read("valid.nrpf");
}

void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v[at + size_t(i)] = uint8_t(x >> (8 * i));
}

TEST(NoiseProfile, DamagedFilesLoadAsNull) {
    sigtest::ToolDir dir("nrpf");
    const std::vector<uint8_t> good = validImage(dir, 2);
    ASSERT_EQ(good.size(), 8324u);
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"empty", [](auto& v) { v.clear(); }},
        {"truncated header", [](auto& v) { v.resize(60); }},
        {"truncated spectrum", [](auto& v) { v.resize(5000); }},
        {"truncated count", [](auto& v) { v.resize(v.size() - 2); }},
        {"wrong magic", [](auto& v) { v[8] = 'X'; }},
        {"not riff", [](auto& v) { v[0] = 'X'; }},
        {"zero riff size", [](auto& v) { put32(v, 4, 0); }},
        {"no header chunk", [](auto& v) { v[12] = 'X'; }},
        {"version 999", [](auto& v) { put32(v, 20, 999); }},
        {"no channels", [](auto& v) { put32(v, 24, 0); }},
        {"33 channels", [](auto& v) { put32(v, 24, 33); }},
        {"negative channels", [](auto& v) { put32(v, 24, 0x80000000u); }},
        {"rate 5", [](auto& v) { put32(v, 28, 5); }},
        {"rate huge", [](auto& v) { put32(v, 28, 0x7fffffff); }},
        {"window 3000", [](auto& v) { put32(v, 32, 3000); }},
        {"window 16384", [](auto& v) { put32(v, 32, 16384); }},
        {"window 64", [](auto& v) { put32(v, 32, 64); }},
        {"window 4096 (PWRS mismatch)", [](auto& v) { put32(v, 32, 4096); }},
        {"steps 0", [](auto& v) { put32(v, 36, 0); }},
        {"steps 3", [](auto& v) { put32(v, 36, 3); }},
        {"steps above half", [](auto& v) { put32(v, 36, 2048); }},
        {"negative decay", [](auto& v) { put32(v, 40, uint32_t(-1)); }},
        {"unterminated name", [](auto& v) { std::memset(v.data() + 44, 'A', 40); }},
        {"PWRS size", [](auto& v) { put32(v, 88, 4096); }},
        {"PWRS id", [](auto& v) { v[84] = 'Q'; }},
        {"NUMF size", [](auto& v) { put32(v, 84 + 8 + 4100 + 4, 8); }},
        {"negative count", [](auto& v) { put32(v, 84 + 8 + 4100 + 8, 0xffffffffu); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        dir.write("bad.nrpf", bytes);
        _AUDIONOISEPROFILE* p = AUDIONOISEPROFILE_Load(dir.path("bad.nrpf").c_str());
        EXPECT_EQ(p, nullptr);
        AUDIONOISEPROFILE_Destroy(&p);
    }
    EXPECT_EQ(AUDIONOISEPROFILE_Load(dir.path("absent.nrpf").c_str()), nullptr);
    EXPECT_EQ(AUDIONOISEPROFILE_Load(nullptr), nullptr);
    dir.write("good.nrpf", good);
    Profile ok(AUDIONOISEPROFILE_Load(dir.path("good.nrpf").c_str()));
    EXPECT_NE(ok.p, nullptr);
}

TEST(NoiseProfile, SignalRangeIsClippedToTheSignal) {
    _AUDIOSIGNAL* signal = AUDIOSIGNAL_New("sr=44100,nc=2,nbits=16");
    ASSERT_NE(signal, nullptr);
    const std::vector<float> x = noise(30000 * 2, 7);
    ASSERT_TRUE(AUDIOSIGNAL_GetWriteAccess(signal));
    ASSERT_EQ(_AUDIOSIGNAL_AppendInterleaved(signal, x.data(), 30000), 30000);
    AUDIOSIGNAL_ReleaseWriteAccess(signal);
    Profile p(AUDIONOISEPROFILE_Create(fmt(44100, 2), nullptr));
    Profile mono(AUDIONOISEPROFILE_Create(fmt(44100, 1), nullptr));
    EXPECT_EQ(AUDIONOISEPROFILE_ProcessAudioSignal(p.p, signal, 100, 100), 0);
    EXPECT_EQ(AUDIONOISEPROFILE_ProcessAudioSignal(mono.p, signal, 0, 1000), 0);
    EXPECT_EQ(AUDIONOISEPROFILE_ProcessAudioSignal(p.p, nullptr, 0, 1000), 0);
    EXPECT_EQ(AUDIONOISEPROFILE_ProcessAudioSignal(p.p, signal, 40000, 50000), 0);
    // An end past the signal stops at its end (and flushes there).
    ASSERT_EQ(AUDIONOISEPROFILE_ProcessAudioSignal(p.p, signal, 0, int64_t(1) << 40), 1);
    Profile direct(AUDIONOISEPROFILE_Create(fmt(44100, 2), nullptr));
    ASSERT_EQ(AUDIONOISEPROFILE_ExtractStatistics(direct.p, x.data(), 30000, true), 1);
    EXPECT_EQ(AUDIONOISEPROFILE_GetWindowCount(p.p, 1), AUDIONOISEPROFILE_GetWindowCount(direct.p, 1));
    EXPECT_EQ(std::memcmp(AUDIONOISEPROFILE_GetChannelProfile(p.p, 1), AUDIONOISEPROFILE_GetChannelProfile(direct.p, 1),
                          1025 * sizeof(float)),
              0);
    AUDIOSIGNAL_Destroy(signal);
}

TEST(NoiseProfile, WhiteNoiseMatchesWelch) {
    sigtest::ToolDir dir("nrpf");
    const int rate = 48000;
    const size_t frames = 1 << 17;
    const std::vector<float> x = noise(frames, 5, 0.2f);
    Profile p(AUDIONOISEPROFILE_Create(fmt(rate, 1), nullptr));
    ASSERT_EQ(AUDIONOISEPROFILE_ExtractStatistics(p.p, x.data(), int64_t(frames), false), 1);
    ASSERT_EQ(AUDIONOISEPROFILE_UpdateStatistics(p.p), 1);
    const std::vector<float> ours(AUDIONOISEPROFILE_GetChannelProfile(p.p, 0),
                                  AUDIONOISEPROFILE_GetChannelProfile(p.p, 0) + 1025);
    writeFloatFile(dir.path("x.f32"), x);
    writeFloatFile(dir.path("ours.f32"), ours);
    // Welch: periodic Hann segments of 2048 with a hop of 512, one-sided density, mean over segments.
    const int status = runNumpy(
        "x=np.fromfile(sys.argv[1],dtype=np.float32).astype(np.float64)\n"
        "ours=np.fromfile(sys.argv[2],dtype=np.float32).astype(np.float64)\n"
        "N=2048;H=512;fs=48000.0\n"
        "w=0.5-0.5*np.cos(2*np.pi*np.arange(N)/N)\n"
        "segs=[x[i:i+N]*w for i in range(0,len(x)-N+1,H)]\n"
        "P=np.mean([np.abs(np.fft.rfft(s))**2 for s in segs],axis=0)/(fs*np.sum(w*w))\n"
        "P[1:-1]*=2\n"
        "d=np.mean(np.abs(10*np.log10(ours/P)))\n"
        "np.array([d]).tofile(sys.argv[3])\n",
        {dir.path("x.f32"), dir.path("ours.f32"), dir.path("d.f64")});
    ASSERT_EQ(status, 0) << "python3 with numpy is a test dependency";
    const std::vector<double> d = readDoubleFile(dir.path("d.f64"));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_LE(d[0], 0.1);
}

} // namespace
