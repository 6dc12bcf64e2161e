// Opening and saving signals when things go wrong: short files, a full disk, a read-only folder,
// samples that run out, and the switches that skip metadata and regions.
#include "support/file_fixtures.h"
#include "support/le_bytes.h"
#include "support/log_capture.h"
#include "support/signal_fixture.h"
#include "zavokit/zk_notify.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_notify.h"
#include "zavosignal/audio_signal.h"
#include "zavosignal/audio_signalio.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The metadata reader is not part of the library yet; this stand-in shows whether an open asks for
// metadata and what it passes along. It only takes effect while the library's reference to the
// reader is weak: once the library has its own reader, check that reader's results instead.
namespace {

using sigtest::put16;
using sigtest::put32;
using sigtest::put64;
using sigtest::putId;
int g_metadataReads = 0;
int g_metadataContainer = -1;
std::string g_metadataParameters;
} // namespace

extern "C" _AUDIOMETADATA* AUDIOMETADATA_ReadFromHandle(_HFile*, int containerTag, const char* parameters) {
    ++g_metadataReads;
    g_metadataContainer = containerTag;
    g_metadataParameters = parameters ? parameters : "";
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "from the file");
    return m;
}

namespace {

using sigtest::SignalPtr;

// Kinds, END values and EVENT texts of the signal notices while in scope; the kinds in refused are
// answered 0.
class Notices {
  public:
    explicit Notices(std::vector<int> refused = {}) : refused_(std::move(refused)) {
        ZKNOTIFY_AddDefaultHandler(&Notices::receive, this, 0);
    }
    ~Notices() { ZKNOTIFY_DelDefaultHandler(&Notices::receive, this); }
    int count(int kind) const {
        std::lock_guard lock(mutex_);
        return int(std::count(kinds_.begin(), kinds_.end(), kind));
    }
    std::vector<int> ends() const {
        std::lock_guard lock(mutex_);
        return ends_;
    }
    bool hasEvent(const std::string& text) const {
        std::lock_guard lock(mutex_);
        return std::find(events_.begin(), events_.end(), text) != events_.end();
    }

  private:
    static int receive(_EVENT_NOTIFICATION* e, void* context) {
        auto* self = static_cast<Notices*>(context);
        std::lock_guard lock(self->mutex_);
        self->kinds_.push_back(e->kind);
        if (e->kind == AUDIOSIGNAL_NOTIFY_END && e->payload1)
            self->ends_.push_back(*static_cast<int*>(e->payload1));
        if (e->kind == AUDIOSIGNAL_NOTIFY_EVENT && e->payload1)
            self->events_.emplace_back(static_cast<const char*>(e->payload1));
        return std::find(self->refused_.begin(), self->refused_.end(), e->kind) == self->refused_.end();
    }
    std::vector<int> refused_;
    mutable std::mutex mutex_;
    std::vector<int> kinds_;
    std::vector<int> ends_;
    std::vector<std::string> events_;
};

// 16-bit little-endian samples whose values tell their position.
std::vector<uint8_t> pcm16(size_t samples) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i < samples; ++i)
        put16(v, uint32_t(int16_t(i * 7 - 3000)));
    return v;
}

std::vector<uint8_t> fmtChunk(int channels, int bits) {
    std::vector<uint8_t> v;
    const int align = channels * bits / 8;
    putId(v, "fmt ");
    put32(v, 16);
    put16(v, 1);
    put16(v, uint32_t(channels));
    put32(v, 8000);
    put32(v, uint32_t(8000 * align));
    put16(v, uint32_t(align));
    put16(v, uint32_t(bits));
    return v;
}

// A RIFF WAVE file whose data chunk claims dataSize bytes and holds payload.
std::vector<uint8_t> wavFile(int channels, int bits, uint32_t dataSize, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> v;
    putId(v, "RIFF");
    put32(v, uint32_t(4 + 24 + 8 + dataSize));
    putId(v, "WAVE");
    const std::vector<uint8_t> fmt = fmtChunk(channels, bits);
    v.insert(v.end(), fmt.begin(), fmt.end());
    putId(v, "data");
    put32(v, dataSize);
    v.insert(v.end(), payload.begin(), payload.end());
    return v;
}

// An RF64 file whose ds64 chunk claims dataSize bytes of data and whose data chunk holds payload.
std::vector<uint8_t> rf64File(int channels, int bits, uint64_t dataSize,
                              const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> v;
    putId(v, "RF64");
    put32(v, 0xFFFFFFFFu);
    putId(v, "WAVE");
    putId(v, "ds64");
    put32(v, 28);
    put64(v, 4 + 36 + 24 + 8 + dataSize);
    put64(v, dataSize);
    put64(v, dataSize / uint64_t(channels * bits / 8));
    put32(v, 0);
    const std::vector<uint8_t> fmt = fmtChunk(channels, bits);
    v.insert(v.end(), fmt.begin(), fmt.end());
    putId(v, "data");
    put32(v, 0xFFFFFFFFu);
    v.insert(v.end(), payload.begin(), payload.end());
    return v;
}

std::vector<uint8_t> patternBytes(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 131 + 7);
    return v;
}

// Runs body in a forked child and answers its exit code (128 + signal when it was killed). The
// child gets an alarm so that a stuck save ends the test instead of hanging it.
int inChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        alarm(60);
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What a failed save must have answered, as a child's exit code: 0 when it did.
enum ChildCode {
    kFailedAsExpected = 0,
    kAnsweredSuccess = 1,
    kWrongAnswer = 2, // error code or notices
    kSetupFailed = 3,
    kSignalChanged = 4,
};

// A stereo 16-bit signal of frames frames.
SignalPtr makeSignal(int64_t frames) {
    return sigtest::makeSignal(8000, {sigtest::ramp(frames, -0.5f), sigtest::ramp(frames, 0.25f)});
}

class OpenSaveFaults : public testing::Test {
  protected:
    ScratchDir dir;
};

// Files that end before their headers say open what they hold, in whole frames. The readers trim
// a claimed data size to the bytes present, so the length they declare is what can be read.
TEST_F(OpenSaveFaults, FilesEndingEarlyOpenTheirWholeFrames) {
    std::vector<uint8_t> oddTail = pcm16(500);
    oddTail.push_back(0x11);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int channels;
        int64_t frames;
    } cases[] = {
        {"wav, data claims more", wavFile(1, 16, 2000, pcm16(300)), 1, 300},
        {"wav, cut inside a frame", wavFile(2, 16, 4000, pcm16(501)), 2, 250},
        {"wav, cut inside a sample", wavFile(2, 16, 4000, oddTail), 2, 250},
        {"wav, claims 4 GiB", wavFile(2, 16, 0xFFFFFFF0u, pcm16(501)), 2, 250},
        {"wav, no samples at all", wavFile(1, 16, 2000, {}), 1, 0},
        {"rf64, data claims more", rf64File(1, 16, 2000, pcm16(300)), 1, 300},
        {"rf64, cut inside a frame", rf64File(2, 16, 4000, pcm16(503)), 2, 251},
        {"rf64, claims an exabyte", rf64File(2, 16, uint64_t(1) << 60, pcm16(503)), 2, 251},
    };
    const std::string name = dir.path("short.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFileBytes(name, c.bytes);
        Notices notices;
        int error = -7;
        SignalPtr s(AUDIOSIGNAL_OpenEx(name.c_str(), "AUTO", 0, nullptr, nullptr, &error));
        ASSERT_TRUE(s);
        EXPECT_EQ(error, -7);
        EXPECT_EQ(AUDIOSIGNAL_NumChannels(s.get()), c.channels);
        EXPECT_EQ(AUDIOSIGNAL_NumFrames(s.get()), c.frames);
        EXPECT_EQ(notices.ends(), std::vector<int>{1});
        EXPECT_EQ(notices.count(AUDIOSIGNAL_NOTIFY_INTERRUPT), 0);
        std::vector<float> got(size_t(c.frames * c.channels));
        ASSERT_EQ(AUDIOSIGNAL_GetSamplesEx(s.get(), 0, got.data(), c.frames, true), c.frames);
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], float(int16_t(i * 7 - 3000)) / 32768.0f) << i;
    }
}

struct ReadCase {
    const char* text;
    int flags;
    bool metadata;
    bool regions;
};

// Opens name as each case says and checks what was read beside the samples.
void expectReads(const std::string& name, const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " flags " + std::to_string(c.flags));
        g_metadataReads = 0;
        g_metadataContainer = -1;
        Notices notices;
        SignalPtr s(AUDIOSIGNAL_OpenEx(name.c_str(), c.text, c.flags, nullptr, nullptr, nullptr));
        ASSERT_TRUE(s);
        EXPECT_EQ(AUDIOSIGNAL_NumFrames(s.get()), 100);
        EXPECT_EQ(g_metadataReads, c.metadata ? 1 : 0);
        EXPECT_EQ(AUDIOSIGNAL_Metadata(s.get()) != nullptr, c.metadata);
        EXPECT_EQ(notices.hasEvent("Metadata Read Finished"), c.metadata);
        EXPECT_EQ(notices.hasEvent("Regions Read Finished"), c.regions);
        EXPECT_EQ(notices.count(AUDIOSIGNAL_READREGION_START), c.regions ? 1 : 0);
        if (c.metadata) {
            EXPECT_EQ(g_metadataContainer, 3);
        }
        EXPECT_EQ(notices.ends(), std::vector<int>{1});
    }
}

TEST_F(OpenSaveFaults, OpenFlagsDecideWhatIsReadBesideTheSamples) {
    const std::string name = dir.path("meta.wav");
    writeFileBytes(name, wavFile(1, 16, 200, pcm16(100)));
    expectReads(name, {
                          {"AUTO", 0x6, true, true},
                          {"AUTO", 0x4, true, false},
                          {"AUTO", 0x2, false, true},
                          {"AUTO", 0, false, false},
                      });
    // The metadata reader gets the format text's parameters.
    SignalPtr s(AUDIOSIGNAL_OpenEx(name.c_str(), "AUTO[x=2]", 0x4, nullptr, nullptr, nullptr));
    ASSERT_TRUE(s);
    EXPECT_EQ(g_metadataParameters, "x=2");
}

// "readmeta" and "readregions" in the format text win over the open flags.
TEST_F(OpenSaveFaults, FormatTextSwitchesWinOverTheFlags) {
    const std::string name = dir.path("meta.wav");
    writeFileBytes(name, wavFile(1, 16, 200, pcm16(100)));
    expectReads(name, {
                          {"AUTO[readmeta=0]", 0x6, false, true},
                          {"AUTO[readregions=0]", 0x6, true, false},
                          {"AUTO[readmeta=1,readregions=1]", 0, true, true},
                          {"WAVPCM[x=1,readmeta=no]", 0x4, false, false},
                          {"WAV:GAIN[readmeta=0]", 0x6, false, true},
                          {"readregions=0", 0x6, true, false},
                      });
}

// A disk that fills up during the save: writes beyond a size fail with EFBIG in a child whose
// file size limit is low. The original stays as it was and nothing else is left beside it.
TEST_F(OpenSaveFaults, FullDiskKeepsTheOriginalAndLeavesNoTemporary) {
    struct Case {
        const char* what;
        int flags;
        bool original;
        rlim_t room;
        bool giveUp;       // the user answers the write-failure question with "give up"
        bool checkNotices; // the writer started and could not finish: error 0, NOTSAVED, END
        std::vector<std::string> left;
    } cases[] = {
        {"replace", 0, true, 64 * 1024, true, true, {"doc.wav"}},
        {"replace, retrying until the writer stops", 0, true, 64 * 1024, false, true, {"doc.wav"}},
        {"replace with backup", 0x20, true, 64 * 1024, true, true, {"doc.wav"}},
        {"new file", 0, false, 64 * 1024, true, true, {}},
        // Writing in place gives up the old file from the first byte; the broken one goes too.
        {"in place", 0x10, true, 64 * 1024, true, true, {}},
        // Whether this fails at the start or at the end depends on buffering; it fails.
        {"replace, no room for the header", 0, true, 16, true, false, {"doc.wav"}},
    };
    const std::vector<uint8_t> original = patternBytes(200000);
    SignalPtr s = makeSignal(200000);
    ASSERT_TRUE(s);
    _audio_format before{};
    AUDIOSIGNAL_GetFormat(&before, s.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir folder;
        const std::string name = folder.path("doc.wav");
        if (c.original) writeFileBytes(name, original);
        const int code = inChild([&] {
            Notices notices(
                c.giveUp ? std::vector<int>{AUDIOSIGNAL_NOTIFY_WRITE_BLOCKED, AUDIOSIGNAL_NOTIFY_WRITE_FAIL}
                         : std::vector<int>{});
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.room, c.room};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return int(kSetupFailed);
            int error = -1;
            if (AUDIOSIGNAL_SaveEx(s.get(), name.c_str(), "WAV[nbits=16]", c.flags, &error))
                return int(kAnsweredSuccess);
            if (c.checkNotices && (error != 0 || notices.count(AUDIOSIGNAL_NOTSAVED) != 1 ||
                                   notices.count(AUDIOSIGNAL_NOTIFY_END) != 1 ||
                                   notices.count(AUDIOSIGNAL_NOTIFY_INTERRUPT) != 0))
                return int(kWrongAnswer);
            // A failed save leaves the signal as it was: its format and its unsaved changes.
            _audio_format after{};
            AUDIOSIGNAL_GetFormat(&after, s.get());
            if (after.containerTag != before.containerTag || after.coderTag != before.coderTag ||
                AUDIOSIGNAL_HasChangesEx(s.get(), 0xFFFFFFFFu) == 0)
                return int(kSignalChanged);
            return int(kFailedAsExpected);
        });
        EXPECT_EQ(code, kFailedAsExpected);
        EXPECT_EQ(filesIn(folder.path("")), c.left);
        if (c.original && !c.left.empty()) {
            EXPECT_EQ(readFileBytes(name), original);
        }
    }
}

// A folder the saving user cannot write: as root the child drops to an unprivileged user first,
// since root writes through any mode bits.
TEST_F(OpenSaveFaults, ReadOnlyFolderKeepsTheOriginal) {
    const std::string folder = dir.path("ro");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // The dropped user must reach the folder through the scratch directory.
    ASSERT_EQ(chmod(dir.path("").c_str(), 0755), 0);
    const std::string name = folder + "/doc.wav";
    const std::vector<uint8_t> original = patternBytes(5000);
    SignalPtr s = makeSignal(3000);
    ASSERT_TRUE(s);
    struct Case {
        const char* what;
        const char* target;
        int flags;
    } cases[] = {
        {"replace", "doc.wav", 0},
        {"replace with backup", "doc.wav", 0x20},
        {"new file", "new.wav", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFileBytes(name, original);
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        const std::string target = folder + "/" + c.target;
        const int code = inChild([&] {
            if (geteuid() == 0) {
                if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0 || geteuid() == 0)
                    return int(kSetupFailed);
            }
            Notices notices;
            int error = -1;
            if (AUDIOSIGNAL_SaveEx(s.get(), target.c_str(), "WAV", c.flags, &error))
                return int(kAnsweredSuccess);
            // Neither a temporary file nor a new file can be made: the writer stage fails, and
            // the save never falls back to writing over the original in place.
            if (error != 0x20) return int(kWrongAnswer);
            if (notices.count(AUDIOSIGNAL_NOTIFY_INTERRUPT) != 1 ||
                notices.count(AUDIOSIGNAL_NOTIFY_END) != 0)
                return int(kWrongAnswer);
            return int(kFailedAsExpected);
        });
        EXPECT_EQ(chmod(folder.c_str(), 0755), 0); // writable again, so that the scratch folder goes
        EXPECT_EQ(code, kFailedAsExpected);
        EXPECT_EQ(filesIn(folder), std::vector<std::string>{"doc.wav"});
        EXPECT_EQ(readFileBytes(name), original);
    }
}

// Channels that run out before the signal's length: the save fails instead of writing a short file.
TEST_F(OpenSaveFaults, SamplesRunningOutFailTheSave) {
    SignalPtr ragged = sigtest::makeSignal(8000, {sigtest::ramp(20000, -1.0f), sigtest::ramp(500, 2.0f)});
    ASSERT_EQ(AUDIOSIGNAL_NumFrames(ragged.get()), 20000);
    const std::vector<uint8_t> original = patternBytes(3000);
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "replace" : "new file");
        ScratchDir folder;
        const std::string name = folder.path("doc.wav");
        if (replace) writeFileBytes(name, original);
        LogCapture log;
        Notices notices;
        int error = -1;
        EXPECT_EQ(AUDIOSIGNAL_SaveEx(ragged.get(), name.c_str(), "WAV[nbits=16]", 0, &error), 0);
        EXPECT_EQ(error, 0);
        EXPECT_TRUE(logHas(log.lines(), "Invalid number of samples to save!"));
        EXPECT_EQ(notices.count(AUDIOSIGNAL_NOTSAVED), 1);
        EXPECT_EQ(notices.count(AUDIOSIGNAL_NOTIFY_END), 1);
        EXPECT_NE(AUDIOSIGNAL_HasChangesEx(ragged.get(), 0xFFFFFFFFu), 0); // not marked clean
        if (replace) {
            EXPECT_EQ(filesIn(folder.path("")), std::vector<std::string>{"doc.wav"});
            EXPECT_EQ(readFileBytes(name), original);
        } else {
            EXPECT_TRUE(filesIn(folder.path("")).empty());
        }
    }
}

} // namespace
