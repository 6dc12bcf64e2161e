#include "support/file_fixtures.h"
#include "zavokit/zk_notify.h"
#include "zavokit/zk_sha1.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_notify.h"
#include "zavosignal/audio_signal.h"
#include "zavosignal/audio_signalio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Default-handler notices of one open; refuse(kind, index of that kind) decides the answers.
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
    std::vector<int> endValues() const {
        std::lock_guard lock(mutex_);
        return ends_;
    }

  private:
    static int receive(_EVENT_NOTIFICATION* e, void* context) {
        auto* self = static_cast<Notices*>(context);
        std::lock_guard lock(self->mutex_);
        int index = 0;
        for (int k : self->kinds_)
            index += k == e->kind;
        self->kinds_.push_back(e->kind);
        if (e->kind == AUDIOSIGNAL_NOTIFY_END && e->payload1)
            self->ends_.push_back(*static_cast<int*>(e->payload1));
        return self->refuse_ && self->refuse_(e->kind, index) ? 0 : 1;
    }
    std::function<bool(int, int)> refuse_;
    mutable std::mutex mutex_;
    std::vector<int> kinds_;
    std::vector<int> ends_;
};

std::vector<float> testFrames(int64_t frames, int channels) {
    std::vector<float> v(size_t(frames * channels));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(std::round(0.8 * std::sin(double(i) * 0.003) * 32767) / 32768);
    return v;
}

bool writeWav(const std::string& name, int rate, int channels, const std::vector<float>& frames) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, 16);
    f.coderTag = 1;
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), "WAV[nbits=16,dither=no]", &f, 0, nullptr);
    if (!file) return false;
    const int64_t n = int64_t(frames.size()) / channels;
    const bool ok = AUDIO_WriteIEEEFloat(file, frames.data(), n) == n;
    return AUDIO_CloseFile(file) != 0 && ok;
}

class SignalOpen : public testing::Test {
  protected:
    ScratchDir dir;
};

TEST_F(SignalOpen, TenSecondsOpenWithProgressHashAndOneEnd) {
    const std::string name = dir.path("ten.wav");
    const std::vector<float> frames = testFrames(441000, 2);
    ASSERT_TRUE(writeWav(name, 44100, 2, frames));
    Notices notices;
    int error = -7;
    _AUDIOSIGNAL* s = AUDIOSIGNAL_OpenEx(name.c_str(), "AUTO", 0x6, nullptr, nullptr, &error);
    ASSERT_TRUE(s);
    EXPECT_EQ(error, -7);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(s), 441000);
    EXPECT_EQ(AUDIOSIGNAL_NumChannels(s), 2);
    EXPECT_EQ(notices.count(AUDIOSIGNAL_NOTIFY_LOAD), 1);
    EXPECT_EQ(notices.count(AUDIOSIGNAL_NOTIFY_START), 1);
    EXPECT_EQ(notices.count(AUDIOSIGNAL_NOTIFY_PROGRESS), (441000 + 8191) / 8192);
    EXPECT_EQ(notices.endValues(), std::vector<int>{1});
    EXPECT_EQ(notices.count(AUDIOSIGNAL_NOTIFY_INTERRUPT), 0);
    EXPECT_EQ(AUDIOSIGNAL_HasChangesEx(s, 0xFFFFFFFFu), 0);

    // The hash: rate, channels, then every sample as a clipped signed byte.
    fSHA1Context sha;
    fSHA1Reset(&sha);
    const uint8_t head[6] = {0x44, 0xAC, 0, 0, 2, 0};
    fSHA1Input(&sha, head, 6);
    std::vector<signed char> bytes(frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        bytes[i] =
            static_cast<signed char>(std::max(-128.0f, std::min(127.0f, std::trunc(frames[i] * 128.0f))));
    fSHA1Input(&sha, bytes.data(), int64_t(bytes.size()));
    uint8_t expected[ZKSHA1_DIGEST_SIZE], got[ZKSHA1_DIGEST_SIZE];
    fSHA1Result(&sha, expected);
    EXPECT_TRUE(AUDIOSIGNAL_HasValidHash(s));
    ASSERT_TRUE(AUDIOSIGNAL_GetSignalHash(got, s));
    EXPECT_EQ(std::memcmp(got, expected, sizeof got), 0);

    std::vector<float> right(441000);
    EXPECT_EQ(AUDIOSIGNAL_GetChannelSamplesEx(s, 1, 0, right.data(), 441000, true), 441000);
    for (size_t i = 0; i < right.size(); i += 997)
        ASSERT_EQ(right[i], frames[2 * i + 1]) << i;
    AUDIOSIGNAL_Destroy(s);
}

TEST_F(SignalOpen, RefusalsCancelAsTheirStageRequires) {
    const std::string name = dir.path("short.wav");
    ASSERT_TRUE(writeWav(name, 8000, 1, testFrames(40000, 1)));
    struct Case {
        int kind;
        int index;
        int interrupts;
        int error;
    } cases[] = {
        {AUDIOSIGNAL_NOTIFY_LOAD, 0, 0, -7},
        {AUDIOSIGNAL_NOTIFY_START, 0, 0, -7},
        {AUDIOSIGNAL_NOTIFY_PROGRESS, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Notices notices([&](int kind, int index) { return kind == c.kind && index == c.index; });
        int error = -7;
        EXPECT_EQ(AUDIOSIGNAL_OpenEx(name.c_str(), "AUTO", 0, nullptr, nullptr, &error), nullptr) << c.kind;
        EXPECT_EQ(error, c.error) << c.kind;
        EXPECT_EQ(notices.count(AUDIOSIGNAL_NOTIFY_INTERRUPT), c.interrupts) << c.kind;
        EXPECT_EQ(notices.count(AUDIOSIGNAL_NOTIFY_END), 0) << c.kind;
    }
}

TEST_F(SignalOpen, UnreadableFilesFailWithTheirCodes) {
    int error = 0;
    EXPECT_EQ(
        AUDIOSIGNAL_OpenEx(dir.path("archive.zip#take2.wav").c_str(), "AUTO", 0, nullptr, nullptr, &error),
        nullptr);
    EXPECT_NE(error, 0);
    const std::string empty = dir.path("empty.wav");
    writeFileBytes(empty, {});
    error = 0;
    EXPECT_EQ(AUDIOSIGNAL_OpenEx(empty.c_str(), "AUTO", 0, nullptr, nullptr, &error), nullptr);
    EXPECT_NE(error, 0);
    EXPECT_EQ(AUDIOSIGNAL_CanOpenEx(empty.c_str(), "AUTO", nullptr), 0);
    const std::string good = dir.path("good.wav");
    ASSERT_TRUE(writeWav(good, 8000, 2, testFrames(100, 2)));
    _audio_format f{};
    int64_t length = 0;
    EXPECT_EQ(AUDIOSIGNAL_ProbeFileEx(good.c_str(), "AUTO", &f, &length, nullptr), 1);
    EXPECT_EQ(length, 100);
    EXPECT_EQ(f.numChannels, 2);
}

// Interleaved frames give each channel its own samples, also beside a disabled channel.
TEST_F(SignalOpen, WithoutReadAheadTheSameSignalAndHash) {
    const std::string name = dir.path("sync.wav");
    ASSERT_TRUE(writeWav(name, 8000, 2, testFrames(50001, 2)));
    uint8_t hashes[2][ZKSHA1_DIGEST_SIZE] = {};
    std::vector<float> samples[2];
    const char* formats[] = {"AUTO", "AUTO[io-readahead=0]"};
    for (int i = 0; i < 2; ++i) {
        int error = 0;
        _AUDIOSIGNAL* s = AUDIOSIGNAL_OpenEx(name.c_str(), formats[i], 0, nullptr, nullptr, &error);
        ASSERT_TRUE(s) << formats[i];
        EXPECT_EQ(AUDIOSIGNAL_NumFrames(s), 50001) << formats[i];
        EXPECT_TRUE(AUDIOSIGNAL_GetSignalHash(hashes[i], s));
        samples[i].resize(50001);
        AUDIOSIGNAL_GetChannelSamplesEx(s, 1, 0, samples[i].data(), 50001, true);
        AUDIOSIGNAL_Destroy(s);
    }
    EXPECT_EQ(std::memcmp(hashes[0], hashes[1], ZKSHA1_DIGEST_SIZE), 0);
    EXPECT_EQ(samples[0], samples[1]);
    EXPECT_EQ(samples[1][50000], testFrames(50001, 2)[100001]);
}

TEST(SignalAppend, InterleavedFramesSplitPerChannel) {
    const std::vector<float> frames = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        int disabled; // -1: none
        int64_t answer;
        std::vector<std::vector<float>> channels;
    } cases[] = {
        {-1, 3, {{1, 4, 7}, {2, 5, 8}, {3, 6, 9}}},
        {1, 9, {{1, 4, 7}, {0, 0, 0}, {3, 6, 9}}},
    };
    for (const Case& c : cases) {
        _audio_format f{};
        AUDIO_FormatEx(&f, 8000, 3, 16);
        _AUDIOSIGNAL* s = AUDIOSIGNAL_NewEx(f);
        ASSERT_TRUE(s);
        if (c.disabled >= 0) AUDIOSIGNAL_DisableChannel(s, c.disabled);
        AUDIOSIGNAL_GetWriteAccess(s);
        EXPECT_EQ(_AUDIOSIGNAL_AppendInterleaved(s, frames.data(), 3), c.answer);
        AUDIOSIGNAL_ReleaseWriteAccess(s);
        EXPECT_EQ(AUDIOSIGNAL_NumFrames(s), 3);
        for (int ch = 0; ch < 3; ++ch) {
            std::vector<float> got(3);
            AUDIOSIGNAL_GetChannelSamplesEx(s, ch, 0, got.data(), 3, true);
            EXPECT_EQ(got, c.channels[size_t(ch)]) << "channel " << ch << " disabled " << c.disabled;
        }
        AUDIOSIGNAL_Destroy(s);
    }
}

} // namespace
