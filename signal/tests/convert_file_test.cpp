// File-to-file conversion: the null output, the questions and notices, options, files whose
// length is unknown, outputs left untouched on failure, and tags and cues carried over (checked
// with libsndfile, sox and the sndfile programs).
#include "support/log_capture.h"
#include "support/signal_fixture.h"
#include "support/tool_files.h"

#include "zavokit/zk_io.h"
#include "zavokit/zk_notify.h"
#include "zavosignal/audio_notify.h"
#include "zavosignal/audio_wholefile.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Records notice kinds with their first payloads and refuses the n-th notice of one kind.
class Notices {
  public:
    Notices(int refuseKind = -1, int refuseAt = 1) : refuseKind_(refuseKind), refuseAt_(refuseAt) {
        ZKNOTIFY_AddDefaultHandler(&Notices::handle, this, 0);
    }
    ~Notices() { ZKNOTIFY_DelDefaultHandler(&Notices::handle, this); }
    int count(int kind) {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (int k : kinds_)
            n += k == kind;
        return n;
    }
    std::vector<std::pair<int64_t, int64_t>> progress() {
        std::lock_guard lock(mutex_);
        return progress_;
    }

  private:
    static int handle(_EVENT_NOTIFICATION* e, void* context) {
        auto* self = static_cast<Notices*>(context);
        if (e->kind < AUDIOCONVERT_CONFIRM_OUTPUT_OVERWRITE || e->kind > AUDIOCONVERT_INTERRUPT) return 1;
        std::lock_guard lock(self->mutex_);
        self->kinds_.push_back(e->kind);
        if (e->kind == AUDIOCONVERT_PROGRESS)
            self->progress_.emplace_back(*static_cast<int64_t*>(e->payload1), *static_cast<int64_t*>(e->payload2));
        if (e->kind == self->refuseKind_ && ++self->seen_ == self->refuseAt_) return 0;
        return 1;
    }
    std::mutex mutex_;
    std::vector<int> kinds_;
    std::vector<std::pair<int64_t, int64_t>> progress_;
    int refuseKind_, refuseAt_, seen_ = 0;
};

std::vector<int16_t> sawtooth(size_t samples) {
    std::vector<int16_t> v(samples);
    for (size_t i = 0; i < samples; ++i)
        v[i] = int16_t(int(i * 37 % 20000) - 10000);
    return v;
}

std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[256];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    pclose(p);
    return out;
}

size_t filesIn(const sigtest::ToolDir& dir) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(dir.path("x")).parent_path())) {
        (void)e;
        ++n;
    }
    return n;
}

} // namespace

TEST(ConvertFile, TheNullOutputReadsEverythingAndWritesNothing) {
    sigtest::ToolDir dir("conv-null");
    dir.write("in.wav", sigtest::pcmWav(sawtooth(2 * 44101), 2, 44100));
    Notices notices;
    _audio_format format{};
    double duration = 0.0;
    ASSERT_EQ(AUDIO_ConvertEx2(nullptr, dir.path("in.wav").c_str(), "AUTO", ":null", "WAV", &format, &duration), 1);
    EXPECT_EQ(notices.count(AUDIOCONVERT_FINISH), 1);
    EXPECT_EQ(notices.count(AUDIOCONVERT_INTERRUPT), 0);
    EXPECT_EQ(format.numChannels, 2);
    EXPECT_EQ(filesIn(dir), 1u);
    const double soxi = std::stod(commandOutput("soxi -D " + dir.path("in.wav")));
    EXPECT_NEAR(duration, soxi, 1e-6);
    EXPECT_DOUBLE_EQ(duration, 44101.0 / 44100.0);
}

TEST(ConvertFile, ArgumentsAreCheckedFirst) {
    sigtest::ToolDir dir("conv-args");
    dir.write("in.wav", sigtest::pcmWav(sawtooth(100), 1, 8000));
    const std::string in = dir.path("in.wav"), out = dir.path("out.wav");
    struct Case {
        const char *input, *inFormat, *output, *outFormat, *line;
    };
    const std::string missing = dir.path("missing.wav");
    const std::string missingLine = "AUDIO_Convert: Input file " + missing + " not found";
    const Case cases[] = {
        {missing.c_str(), "AUTO", out.c_str(), "WAV", missingLine.c_str()},
        {in.c_str(), "AUTO", "", "WAV", "AUDIO_Convert: Invalid output file argument!"},
        {in.c_str(), "AUTO", nullptr, "WAV", "AUDIO_Convert: Invalid output file argument!"},
        {in.c_str(), nullptr, out.c_str(), "WAV", "AUDIO_Convert: Invalid input format argument!"},
        {in.c_str(), "AUTO", out.c_str(), "", "AUDIO_Convert: Invalid output format argument!"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Notices notices;
        EXPECT_EQ(AUDIO_ConvertEx2(nullptr, c.input, c.inFormat, c.output, c.outFormat, nullptr, nullptr), 0);
        EXPECT_TRUE(log.contains(c.line)) << c.line;
        EXPECT_EQ(notices.count(AUDIOCONVERT_START), 0);
    }
    EXPECT_FALSE(ZKIO_FileExists(out.c_str()));
}

TEST(ConvertFile, ARefusedOverwriteOpensNothing) {
    sigtest::ToolDir dir("conv-overwrite");
    dir.write("in.wav", sigtest::pcmWav(sawtooth(1000), 1, 8000));
    dir.write("out.wav", {'k', 'e', 'e', 'p'});
    LogCapture log;
    Notices notices(AUDIOCONVERT_CONFIRM_OUTPUT_OVERWRITE);
    const std::string out = dir.path("out.wav");
    EXPECT_EQ(AUDIO_ConvertEx2(nullptr, dir.path("in.wav").c_str(), "AUTO", out.c_str(), "WAV", nullptr, nullptr), 0);
    EXPECT_TRUE(log.contains("AUDIO_Convert: Output file " + out + " already exist"));
    EXPECT_EQ(notices.count(AUDIOCONVERT_FILENAME), 0);
    EXPECT_EQ(dir.read("out.wav"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
}

TEST(ConvertFile, RefusedNamingOrStartLeaveNoFile) {
    sigtest::ToolDir dir("conv-refuse");
    dir.write("in.wav", sigtest::pcmWav(sawtooth(1000), 1, 8000));
    for (int kind : {AUDIOCONVERT_FILENAME, AUDIOCONVERT_START}) {
        Notices notices(kind);
        EXPECT_EQ(AUDIO_ConvertEx2(nullptr, dir.path("in.wav").c_str(), "AUTO", dir.path("out.wav").c_str(), "WAV",
                                   nullptr, nullptr),
                  0);
        EXPECT_EQ(notices.count(AUDIOCONVERT_PROGRESS), 0);
        EXPECT_EQ(notices.count(AUDIOCONVERT_FINISH), 0);
        EXPECT_EQ(filesIn(dir), 1u) << kind;
    }
}

TEST(ConvertFile, ACancelHalfWayLeavesNoFileAndTheOldOutputAsItWas) {
    sigtest::ToolDir dir("conv-cancel");
    dir.write("in.wav", sigtest::pcmWav(sawtooth(200000), 1, 8000));
    for (bool existing : {false, true}) {
        if (existing) dir.write("out.wav", {'o', 'l', 'd'});
        Notices notices(AUDIOCONVERT_PROGRESS, 5);
        EXPECT_EQ(AUDIO_ConvertEx2(nullptr, dir.path("in.wav").c_str(), "AUTO", dir.path("out.wav").c_str(),
                                   "WAV[nbits=24]", nullptr, nullptr),
                  0);
        EXPECT_EQ(notices.count(AUDIOCONVERT_INTERRUPT), 1);
        EXPECT_EQ(notices.count(AUDIOCONVERT_FINISH), 0);
        EXPECT_EQ(filesIn(dir), existing ? 2u : 1u);
        if (existing) {
            EXPECT_EQ(dir.read("out.wav"), (std::vector<uint8_t>{'o', 'l', 'd'}));
        }
    }
}

TEST(ConvertFile, AnOutputNamingTheInputIsNotTruncatedWhileRead) {
    sigtest::ToolDir dir("conv-same");
    const std::vector<int16_t> samples = sawtooth(30000);
    dir.write("a.wav", sigtest::pcmWav(samples, 1, 8000));
    Notices notices;
    const std::string a = dir.path("a.wav");
    ASSERT_EQ(AUDIO_ConvertEx2(nullptr, a.c_str(), "AUTO", a.c_str(), "WAV[nbits=24]", nullptr, nullptr), 1);
    EXPECT_EQ(notices.count(AUDIOCONVERT_CONFIRM_OUTPUT_OVERWRITE), 1);
    ASSERT_TRUE(dir.run("sox " + a + " -D -t raw -e signed -b 16 " + dir.path("back.raw")));
    EXPECT_EQ(dir.readS16("back.raw"), samples);
    EXPECT_EQ(filesIn(dir), 2u);
}

TEST(ConvertFile, AnInputOfUnknownLengthReportsThousandths) {
    sigtest::ToolDir dir("conv-text");
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += std::to_string(i % 1000 - 500) + "\n";
    dir.write("in.dec", std::vector<uint8_t>(text.begin(), text.end()));
    Notices notices;
    double duration = 0.0;
    ASSERT_EQ(AUDIO_ConvertEx2(nullptr, dir.path("in.dec").c_str(), "DEC16[sr=8000,nc=1]", ":null", "WAV",
                               nullptr, &duration),
              1);
    const auto progress = notices.progress();
    ASSERT_FALSE(progress.empty());
    for (const auto& [done, total] : progress) {
        EXPECT_EQ(total, 1000);
        EXPECT_LE(done, 1000);
    }
    EXPECT_DOUBLE_EQ(duration, 20000.0 / 8000.0);
}

// A WAV tagged by sndfile-metadata-set, then given cue points by libsndfile (which keeps the tags it
// read: the tool itself cannot add tags to a file that has cues).
class ConvertTagged : public ::testing::Test {
  protected:
    sigtest::ToolDir dir{"conv-tags"};
    std::vector<int16_t> samples = sawtooth(2 * 20000);

    void SetUp() override {
        SF_INFO info{};
        info.samplerate = 22050;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(dir.path("plain.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(sf_writef_short(f, samples.data(), 20000), 20000);
        sf_close(f);
        ASSERT_TRUE(dir.run("sndfile-metadata-set --str-title 'Carried Title' " + dir.path("plain.wav") + " " +
                            dir.path("tagged.wav")));
        SF_INFO in{};
        SNDFILE* t = sf_open(dir.path("tagged.wav").c_str(), SFM_READ, &in);
        ASSERT_NE(t, nullptr);
        const char* title = sf_get_string(t, SF_STR_TITLE);
        ASSERT_NE(title, nullptr);
        const std::string kept = title;
        sf_close(t);

        f = sf_open(dir.path("in.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        sf_set_string(f, SF_STR_TITLE, kept.c_str());
        SF_CUES cues{};
        cues.cue_count = 2;
        for (int i = 0; i < 2; ++i) {
            cues.cue_points[i].indx = i + 1;
            cues.cue_points[i].position = uint32_t(5000 * (i + 1));
            cues.cue_points[i].fcc_chunk = 0x61746164; // "data"
            cues.cue_points[i].sample_offset = uint32_t(5000 * (i + 1));
        }
        ASSERT_EQ(sf_command(f, SFC_SET_CUE, &cues, sizeof cues), SF_TRUE);
        ASSERT_EQ(sf_writef_short(f, samples.data(), 20000), 20000);
        sf_close(f);
        ASSERT_EQ(cueCount("in.wav"), 2u);
        ASSERT_NE(commandOutput("sndfile-metadata-get --str-title " + dir.path("in.wav")).find("Carried Title"),
                  std::string::npos);
    }

    uint32_t cueCount(const std::string& name) {
        SF_INFO info{};
        SNDFILE* f = sf_open(dir.path(name).c_str(), SFM_READ, &info);
        if (!f) return 0;
        SF_CUES cues{};
        const uint32_t n = sf_command(f, SFC_GET_CUE, &cues, sizeof cues) == SF_TRUE ? cues.cue_count : 0;
        sf_close(f);
        return n;
    }
};

TEST_F(ConvertTagged, TagsAndCuesAreCarriedAndSamplesExact) {
    ASSERT_EQ(AUDIO_ConvertEx2(nullptr, dir.path("in.wav").c_str(), "AUTO", dir.path("out.wav").c_str(), "WAV",
                               nullptr, nullptr),
              1);
    EXPECT_EQ(cueCount("out.wav"), 2u);
    EXPECT_NE(commandOutput("sndfile-metadata-get --str-title " + dir.path("out.wav")).find("Carried Title"),
              std::string::npos);
    ASSERT_TRUE(dir.run("sox " + dir.path("out.wav") + " -D -t raw -e signed -b 16 " + dir.path("out.raw")));
    EXPECT_EQ(dir.readS16("out.raw"), samples);
}

TEST_F(ConvertTagged, SkipMetadataWritesNoTags) {
    ASSERT_EQ(AUDIO_ConvertEx2(nullptr, dir.path("in.wav").c_str(), "AUTO", dir.path("out.wav").c_str(),
                               "WAV[skipmetadata=1]", nullptr, nullptr),
              1);
    EXPECT_EQ(commandOutput("sndfile-metadata-get --str-title " + dir.path("out.wav")).find("Carried Title"),
              std::string::npos);
    const std::vector<uint8_t> out = dir.read("out.wav");
    EXPECT_EQ(std::string(out.begin(), out.end()).find("INFO"), std::string::npos);
    EXPECT_EQ(cueCount("out.wav"), 2u);
}
