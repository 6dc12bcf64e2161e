#include "support/file_fixtures.h"
#include "zavokit/zk_notify.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_notify.h"
#include "zavosignal/audio_signal.h"
#include "zavosignal/audio_signalio.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

class Notices {
  public:
    explicit Notices(std::function<bool(int, int)> refuse = {}) : refuse_(std::move(refuse)) {
        ZKNOTIFY_AddDefaultHandler(&Notices::receive, this, 0);
    }
    ~Notices() { ZKNOTIFY_DelDefaultHandler(&Notices::receive, this); }
    int count(int kind) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (int k : kinds_)
            n += k == kind;
        return n;
    }
    std::vector<std::pair<int64_t, int64_t>> progress() const {
        std::lock_guard lock(mutex_);
        return progress_;
    }

  private:
    static int receive(_EVENT_NOTIFICATION* e, void* context) {
        auto* self = static_cast<Notices*>(context);
        std::lock_guard lock(self->mutex_);
        int index = 0;
        for (int k : self->kinds_)
            index += k == e->kind;
        self->kinds_.push_back(e->kind);
        if (e->kind == AUDIOSIGNAL_NOTIFY_PROGRESS && e->payload1 && e->payload2)
            self->progress_.emplace_back(*static_cast<int64_t*>(e->payload1),
                                         *static_cast<int64_t*>(e->payload2));
        return self->refuse_ && self->refuse_(e->kind, index) ? 0 : 1;
    }
    std::function<bool(int, int)> refuse_;
    mutable std::mutex mutex_;
    std::vector<int> kinds_;
    std::vector<std::pair<int64_t, int64_t>> progress_;
};

// A float signal holding a ramp; value scales the ramp so that files of two saves differ.
_AUDIOSIGNAL* makeSignal(int64_t frames, int channels, float value) {
    _audio_format f{};
    AUDIO_FormatEx(&f, 8000, channels, 32);
    f.coderTag = 6;
    _AUDIOSIGNAL* s = AUDIOSIGNAL_NewEx(f);
    if (!s || frames == 0) return s;
    std::vector<float> v(size_t(frames * channels));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = value * float(int(i % 64) - 32) / 64.0f;
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, v.data(), frames);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    AUDIOSIGNAL_ResetChanges(s);
    return s;
}

std::string folderOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

TEST(SignalSaveParameters, ItemsGoInsideTheFirstElementsBrackets) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"WAV", "WAV[a=1]"},
        {"WAV[b=2]", "WAV[b=2,a=1]"},
        {"WAV[b=2]:GAIN[x=1]", "WAV[b=2,a=1]:GAIN[x=1]"},
        {"WAV:", "WAV[a=1]"},
        {"WAV[l=\"x:y\"]", "WAV[l=\"x:y\",a=1]"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char* text = strdup(c.text);
        text = _AUDIOSIGNAL_AppendParameter(text, "a=%d", 1);
        EXPECT_STREQ(text, c.expected) << c.text;
        std::free(text);
    }
}

class SignalSave : public testing::Test {
  protected:
    ScratchDir dir;
};

TEST_F(SignalSave, SaveMarksCleanTakesTheFileFormatAndReadsBack) {
    _AUDIOSIGNAL* s = makeSignal(20000, 2, 1.0f);
    ASSERT_TRUE(s);
    AUDIOSIGNAL_NotifyChange(s, false);
    const std::string name = dir.path("out.wav");
    Notices notices;
    int error = -1;
    ASSERT_EQ(AUDIOSIGNAL_SaveEx(s, name.c_str(), "WAV[nbits=16,dither=no]", 0, &error), 1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(notices.count(AUDIOSIGNAL_NOTIFY_END), 1);
    EXPECT_EQ(notices.progress().back(), std::make_pair(int64_t(20000), int64_t(20000)));
    EXPECT_EQ(AUDIOSIGNAL_HasChangesEx(s, 0xFFFFFFFFu), 0);
    _audio_format f{};
    AUDIOSIGNAL_GetFormat(&f, s);
    EXPECT_EQ(f.containerTag, 3);
    EXPECT_EQ(f.coderTag, 1);
    EXPECT_EQ(f.bitsPerSample, 32); // the signal's own resolution stays
    EXPECT_GT(AUDIOSIGNAL_SizeInDisk(s), 0);

    _AUDIOSIGNAL* back = AUDIOSIGNAL_OpenEx(name.c_str(), "AUTO", 0, nullptr, nullptr, nullptr);
    ASSERT_TRUE(back);
    std::vector<float> a(40000), b(40000);
    AUDIOSIGNAL_GetSamplesEx(s, 0, a.data(), 20000, true);
    AUDIOSIGNAL_GetSamplesEx(back, 0, b.data(), 20000, true);
    EXPECT_EQ(a, b); // the ramp's steps are exact at 16 bits
    AUDIOSIGNAL_Destroy(back);
    AUDIOSIGNAL_Destroy(s);
}

TEST_F(SignalSave, ExportKeepsFormatAndChangeState) {
    _AUDIOSIGNAL* s = makeSignal(1000, 2, 1.0f);
    AUDIOSIGNAL_NotifyChange(s, false);
    ASSERT_EQ(AUDIOSIGNAL_SaveEx(s, dir.path("x.wav").c_str(), "WAV[nbits=16]", 0x8, nullptr), 1);
    _audio_format f{};
    AUDIOSIGNAL_GetFormat(&f, s);
    EXPECT_EQ(f.coderTag, 6);
    EXPECT_NE(AUDIOSIGNAL_HasChangesEx(s, 0xFFFFFFFFu), 0);
    AUDIOSIGNAL_Destroy(s);
}

TEST_F(SignalSave, BackupKeepsThePreviousFile) {
    const std::string name = dir.path("doc.wav");
    const std::string backup = name + ".bkp";
    _AUDIOSIGNAL* first = makeSignal(500, 1, 0.5f);
    _AUDIOSIGNAL* second = makeSignal(500, 1, 0.25f);
    _AUDIOSIGNAL* third = makeSignal(500, 1, 0.125f);
    ASSERT_EQ(AUDIOSIGNAL_SaveEx(first, name.c_str(), "WAV", 0x20, nullptr), 1);
    const std::vector<uint8_t> firstBytes = readFileBytes(name);
    ASSERT_EQ(AUDIOSIGNAL_SaveEx(second, name.c_str(), "WAV", 0x20, nullptr), 1);
    const std::vector<uint8_t> secondBytes = readFileBytes(name);
    EXPECT_EQ(readFileBytes(backup), firstBytes);
    EXPECT_NE(secondBytes, firstBytes);
    {
        Notices refuseOverwrite([](int kind, int) { return kind == AUDIOSIGNAL_OVERWRITE_BACKUP_FILE; });
        ASSERT_EQ(AUDIOSIGNAL_SaveEx(third, name.c_str(), "WAV", 0x20, nullptr), 1);
        EXPECT_EQ(refuseOverwrite.count(AUDIOSIGNAL_OVERWRITE_BACKUP_FILE), 1);
    }
    EXPECT_EQ(readFileBytes(backup), firstBytes); // the refused question keeps the old backup
    EXPECT_NE(readFileBytes(name), secondBytes);
    EXPECT_EQ(filesIn(folderOf(name)), (std::vector<std::string>{"doc.wav", "doc.wav.bkp"}));
    AUDIOSIGNAL_Destroy(first);
    AUDIOSIGNAL_Destroy(second);
    AUDIOSIGNAL_Destroy(third);
}

// Every refusal leaves the original as it was (or, writing in place, removes the broken target).
TEST_F(SignalSave, RefusalsLeaveTheOriginalOrRemoveTheDirectTarget) {
    struct Case {
        int flags;
        int kind;
        int index;
        int error;
        bool targetKept;
        int interrupts;
        int ends;
    } cases[] = {
        {0, AUDIOSIGNAL_SAVE, 0, 0, true, 0, 1},
        {0, AUDIOSIGNAL_NOTIFY_PROGRESS, 0, 0x20, true, 1, 0},
        {0, AUDIOSIGNAL_NOTIFY_PROGRESS, 1, 1, true, 1, 0},
        {0x10, AUDIOSIGNAL_NOTIFY_PROGRESS, 1, 1, false, 1, 0},
        {0x20, AUDIOSIGNAL_NOTIFY_PROGRESS, 1, 1, true, 1, 0},
    };
    const std::string name = dir.path("keep.wav");
    const std::vector<uint8_t> original = {'o', 'r', 'i', 'g', 'i', 'n', 'a', 'l'};
    _AUDIOSIGNAL* s = makeSignal(300000, 1, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + "/" + std::to_string(c.kind) + "/" + std::to_string(c.index));
        writeFileBytes(name, original);
        Notices notices([&](int kind, int index) { return kind == c.kind && index == c.index; });
        int error = -1;
        EXPECT_EQ(AUDIOSIGNAL_SaveEx(s, name.c_str(), "WAV", c.flags, &error), 0);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(notices.count(AUDIOSIGNAL_NOTIFY_INTERRUPT), c.interrupts);
        EXPECT_EQ(notices.count(AUDIOSIGNAL_NOTIFY_END), c.ends);
        if (c.targetKept) {
            EXPECT_EQ(readFileBytes(name), original);
            EXPECT_EQ(filesIn(folderOf(name)), std::vector<std::string>{"keep.wav"});
        } else {
            EXPECT_TRUE(filesIn(folderOf(name)).empty());
        }
    }
    AUDIOSIGNAL_Destroy(s);
}

TEST_F(SignalSave, EmptySignalWritesAnEmptyFile) {
    _AUDIOSIGNAL* s = makeSignal(0, 2, 1.0f);
    const std::string name = dir.path("empty.wav");
    Notices notices;
    ASSERT_EQ(AUDIOSIGNAL_SaveEx(s, name.c_str(), "WAV", 0, nullptr), 1);
    EXPECT_EQ(notices.progress().back(), std::make_pair(int64_t(0), int64_t(0)));
    _audio_format f{};
    int64_t length = -1;
    EXPECT_EQ(AUDIOSIGNAL_ProbeFileEx(name.c_str(), "AUTO", &f, &length, nullptr), 1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(f.numChannels, 2);
    AUDIOSIGNAL_Destroy(s);
}

// The replacement keeps the permissions of the file it replaces.
TEST_F(SignalSave, ReplacedFileKeepsItsMode) {
    const std::string name = dir.path("mode.wav");
    writeFileBytes(name, {1, 2, 3});
    ASSERT_EQ(chmod(name.c_str(), 0640), 0);
    _AUDIOSIGNAL* s = makeSignal(100, 1, 1.0f);
    ASSERT_EQ(AUDIOSIGNAL_SaveEx(s, name.c_str(), "WAV", 0, nullptr), 1);
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_GT(st.st_size, 3);
    AUDIOSIGNAL_Destroy(s);
}

} // namespace
