// Saving and exporting documents: kept format strings, numbered exports, unchanged documents and
// files that sox reads back sample for sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "document/document_internal.h"
#include "support/engine_support.h"

using namespace enginetest;

namespace {

_ZAVOAUDIO* document(int64_t frames, int channels, int rate) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=%d", rate, channels);
    std::vector<float> v(static_cast<size_t>(frames * channels));
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(static_cast<int>(i % 2000) - 1000) / 32768.0f;
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, v.data(), frames);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return ZAVOAUDIO_NewFromSignalEx(s, false, 0);
}

bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

std::vector<int16_t> soxRead(const std::string& path) {
    std::vector<int16_t> out;
    FILE* p = popen(("sox '" + path + "' -t raw -e signed -b 16 -L -").c_str(), "r");
    if (!p) return out;
    int16_t buf[4096];
    size_t n;
    while ((n = fread(buf, sizeof(int16_t), 4096, p)) > 0) out.insert(out.end(), buf, buf + n);
    pclose(p);
    return out;
}

} // namespace

TEST(Saving, FormatStringsGetTheDocumentsChannelsAndRate) {
    TempDir dir;
    struct { const char* format; std::vector<const char*> contains; } cases[] = {
        {"WAV[nbits=16]", {"nbits=16", "nc=2", "sr=48000"}},
        {"WAV", {}},
        {"WAV[nbits=16]:FMTCONV[sr=16000]", {"WAV[", "sr=16000", "nc=2"}},
    };
    for (auto& c : cases) {
        _ZAVOAUDIO* h = document(4800, 2, 48000);
        const std::string path = dir.path("a.wav");
        ASSERT_EQ(ZAVOAUDIO_SaveAsEx(h, path.c_str(), c.format, 0), 1) << c.format;
        const std::string kept = ZAVOAUDIO_GetFileFormatString(h);
        if (c.contains.empty()) {
            EXPECT_EQ(kept, c.format);
        }
        for (const char* k : c.contains) EXPECT_NE(kept.find(k), std::string::npos) << kept;
        EXPECT_STREQ(ZAVOAUDIO_GetFileName(h), path.c_str());
        EXPECT_FALSE(ZAVOAUDIO_HasChangesEx(h, 7));
        ZAVOAUDIO_Close(h);
    }
}

TEST(Saving, SavedWavDecodesSampleExactInSoxAndAnUnchangedSaveWritesNothing) {
    TempDir dir;
    _ZAVOAUDIO* h = document(10000, 2, 44100);
    const std::string path = dir.path("b.wav");
    ASSERT_EQ(ZAVOAUDIO_SaveAsEx(h, path.c_str(), "WAV[nbits=16]", 0), 1);
    auto samples = Samples(h);
    auto decoded = soxRead(path);
    ASSERT_EQ(decoded.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(decoded[i], static_cast<int16_t>(std::lround(samples[i] * 32768.0f))) << i;
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ::unlink(path.c_str());
    EXPECT_EQ(ZAVOAUDIO_SaveEx(h, 0), 1);
    EXPECT_FALSE(exists(path)); // nothing was written
    ZAVOAUDIO_Close(h);
}

TEST(Saving, NumberedExportsAndAnExistingTarget) {
    TempDir dir;
    for (bool blocked : {false, true}) {
        _ZAVOAUDIO* h = document(3000, 1, 8000);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, i * 1000, i * 1000 + 500, -1, 0));
        const std::string sub = dir.path(blocked ? "x" : "y");
        ::mkdir(sub.c_str(), 0700);
        if (blocked) WriteFile(sub + "/take_2.wav", "keep");
        const ReturnStatus r = ZAVOAUDIO_ExportSelectionsEx(h, (sub + "/take.wav").c_str(), "WAV", true, 0);
        EXPECT_EQ(r, blocked ? 0 : 1);
        EXPECT_EQ(exists(sub + "/take_1.wav"), !blocked);
        EXPECT_EQ(exists(sub + "/take_3.wav"), !blocked);
        if (blocked) {
            EXPECT_EQ(ZAVOAUDIO_GetLastError(h, true), 19);
        }
        EXPECT_TRUE(ZAVOAUDIO_HasChangesEx(h, 7)); // an export leaves the document's marks alone
        ZAVOAUDIO_Close(h);
    }
}

TEST(Saving, ExportsLeaveTheBindingAlone) {
    TempDir dir;
    _ZAVOAUDIO* h = document(8000, 1, 8000);
    const std::string own = dir.path("own.wav");
    ASSERT_EQ(ZAVOAUDIO_SaveAsEx(h, own.c_str(), "WAV", 0), 1);
    _audio_format f{};
    ASSERT_EQ(ZAVOAUDIO_ExportAsEx(h, dir.path("copy.wav").c_str(), "WAV", &f, 0), 1);
    EXPECT_EQ(f.sampleRate, 8000);
    ASSERT_EQ(ZAVOAUDIO_ExportSnippedEx(h, dir.path("snip.wav").c_str(), "WAV", 0, 0.25, 0.5), 1);
    EXPECT_EQ(ZAVOAUDIO_ExportSnippedEx(h, dir.path("bad.wav").c_str(), "WAV", 0, 0.5, 0.25), 0);
    EXPECT_STREQ(ZAVOAUDIO_GetFileName(h), own.c_str());
    _AUDIOSIGNAL* s = AUDIOSIGNAL_OpenEx(dir.path("snip.wav").c_str(), "AUTO", 0, nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(s), 2000);
    AUDIOSIGNAL_Destroy(s);
    EXPECT_EQ(ZAVOAUDIO_SaveAsEx(h, dir.path("nodir/x.wav").c_str(), "WAV", 0), 0);
    EXPECT_STREQ(ZAVOAUDIO_GetFileName(h), own.c_str());
    ZAVOAUDIO_Close(h);
}

TEST(Saving, RingtoneEnvelopeInstants) {
    struct { double seconds; int fades, in, out; } cases[] = {
        {1.5, 3, 50, 50}, {10.0, 3, 10, 90}, {10.0, 1, 10, 100}, {10.0, 2, 0, 90}};
    for (auto c : cases) {
        int in = -1, out = -1;
        _ZAVOAUDIO_RingtoneInstants(c.seconds, c.fades, &in, &out);
        EXPECT_EQ(in, c.in) << c.seconds;
        EXPECT_EQ(out, c.out) << c.seconds;
    }
}

// Ringtones with both fades over 1.5 s (instants 0,50,50,100) and 10 s (0,10,90,100): ffmpeg decodes
// them, the length is kept and the level follows the envelope.
TEST(Saving, RingtonesDecodeInFfmpegWithTheirEnvelope) {
    TempDir dir;
    struct {
        double seconds;
        std::vector<std::pair<double, double>> levels; // (fraction of the length, expected rms / full rms)
    } cases[] = {
        {1.5, {{0.02, 0.04}, {0.25, 0.5}, {0.5, 1.0}, {0.75, 0.5}, {0.98, 0.04}}},
        {10.0, {{0.01, 0.1}, {0.05, 0.5}, {0.3, 1.0}, {0.7, 1.0}, {0.95, 0.5}, {0.99, 0.1}}},
    };
    constexpr int kRate = 44100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const int64_t frames = static_cast<int64_t>(c.seconds * kRate);
        _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=2", kRate);
        std::vector<float> v(static_cast<size_t>(frames * 2));
        for (int64_t i = 0; i < frames; ++i)
            v[2 * i] = v[2 * i + 1] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 441.0 * i / kRate));
        AUDIOSIGNAL_GetWriteAccess(s);
        _AUDIOSIGNAL_AppendInterleaved(s, v.data(), frames);
        AUDIOSIGNAL_ReleaseWriteAccess(s);
        _ZAVOAUDIO* h = ZAVOAUDIO_NewFromSignalEx(s, false, 0);
        ASSERT_NE(h, nullptr);
        const std::string path = dir.path("ring.m4r");
        ASSERT_EQ(ZAVOAUDIO_ExportAsIphoneRingtoneEx(h, path.c_str(), "Bell", 3, 0.0, c.seconds, 0.0), 1);
        ZAVOAUDIO_Close(h);
        const std::string raw = dir.path("ring.f32");
        enginetest::Run("ffmpeg -v error -y -i '" + path + "' -f f32le '" + raw + "'");
        std::ifstream in(raw, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<float> both(bytes.size() / sizeof(float)), d(both.size() / 2);
        std::memcpy(both.data(), bytes.data(), both.size() * sizeof(float));
        for (size_t i = 0; i < d.size(); ++i) d[i] = both[2 * i]; // the left channel
        ASSERT_NEAR(static_cast<double>(d.size()), static_cast<double>(frames), 2048.0);
        const double full = 0.5 / std::sqrt(2.0);
        for (const auto& [at, level] : c.levels) {
            // rms over 10 ms around the instant
            const int64_t mid = static_cast<int64_t>(at * static_cast<double>(d.size()));
            const int64_t half = kRate / 200;
            double sum = 0;
            int64_t n = 0;
            for (int64_t i = std::max<int64_t>(0, mid - half); i < std::min<int64_t>(d.size(), mid + half); ++i, ++n)
                sum += double(d[i]) * d[i];
            ASSERT_GT(n, 0);
            EXPECT_NEAR(std::sqrt(sum / n) / full, level, 0.06) << "at " << at;
        }
        const std::string tags = dir.path("tags.txt");
        enginetest::Run("ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 '" + path + "' > '" +
                        tags + "'");
        std::ifstream t(tags);
        std::string title;
        std::getline(t, title);
        EXPECT_EQ(title, "Bell");
    }
}

// Run only as the child of the test below: saves the document bound to the file named by
// ZAVO_SAVE_CHILD after a change, under a file size limit the parent set.
TEST(SavingChild, SaveUnderAFileSizeLimit) {
    const char* path = std::getenv("ZAVO_SAVE_CHILD");
    if (!path) return;
    _ZAVOAUDIO* h = ZAVOAUDIO_OpenEx(path, "AUTO", 0);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(ZAVOAUDIO_SetSampleValue(h, 0, 10, 0.5));
    EXPECT_EQ(ZAVOAUDIO_SaveEx(h, 0), 0);
    EXPECT_STREQ(ZAVOAUDIO_GetFileName(h), path);
    EXPECT_TRUE(ZAVOAUDIO_HasChangesEx(h, 7));
    std::printf("child-done\n");
}

TEST(Saving, AFailedSaveLeavesTheOriginalAndNoTemporaryFile) {
    TempDir dir;
    _ZAVOAUDIO* h = document(200000, 2, 48000);
    const std::string path = dir.path("orig.wav");
    ASSERT_EQ(ZAVOAUDIO_SaveAsEx(h, path.c_str(), "WAV[nbits=16]", 0), 1);
    ZAVOAUDIO_Close(h);
    std::ifstream in(path, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)), {});
    char exe[4096] = {0};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const std::string cmd = "bash -c \"trap '' XFSZ; ulimit -f 256; ZAVO_SAVE_CHILD='" + path + "' exec '" + exe +
                            "' --gtest_filter=SavingChild.* 2>&1\"";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    EXPECT_EQ(pclose(p), 0) << out;
    EXPECT_NE(out.find("child-done"), std::string::npos) << out;
    std::ifstream again(path, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(again)), {});
    EXPECT_TRUE(after == before);
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.dir())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1); // no temporary file beside the original
}

TEST(Saving, RegionsAudioAndADeclinedSaveWithoutRegions) {
    TempDir dir;
    _ZAVOAUDIO* h = document(16000, 1, 8000);
    ASSERT_NE(AUDIOSIGNAL_AddRegion(h->signal, "a", nullptr, 0.25, 0.5), nullptr);
    ASSERT_NE(AUDIOSIGNAL_AddRegion(h->signal, "b", nullptr, 1.0, 1.5), nullptr);
    ASSERT_NE(AUDIOSIGNAL_AddMarker(h->signal, "m", 0.75), nullptr);
    ASSERT_EQ(ZAVOAUDIO_SaveRegionsAudioEx(h, dir.path("r.wav").c_str(), "WAV", 0, true, 0), 1);
    EXPECT_TRUE(exists(dir.path("r_1.wav")));
    EXPECT_TRUE(exists(dir.path("r_2.wav")));
    EXPECT_FALSE(exists(dir.path("r_3.wav")));
    ASSERT_EQ(ZAVOAUDIO_SaveRegionsAudioEx(h, dir.path("j.wav").c_str(), "WAV", 0, false, 0), 1);
    _AUDIOSIGNAL* s = AUDIOSIGNAL_OpenEx(dir.path("j.wav").c_str(), "AUTO", 0, nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(s), 6000);
    AUDIOSIGNAL_Destroy(s);
    // A format without regions asks first; declining writes nothing.
    const char* plain = "RAW[sr=8000,nc=1,nbits=16]";
    ASSERT_EQ(AUDIOSIGNAL_FormatConfigSupportRegion(plain), 0);
    Recorder everyone; // the default handlers
    everyone.answer(ZAVOEVENT_SAVE_IGNORING_REGIONS, 0);
    EXPECT_EQ(ZAVOAUDIO_SaveAsEx(h, dir.path("x.raw").c_str(), plain, 0), 0);
    EXPECT_EQ(everyone.count(ZAVOEVENT_SAVE_IGNORING_REGIONS), 1);
    EXPECT_FALSE(exists(dir.path("x.raw")));
    ZAVOAUDIO_Close(h);
}
