#include "support/file_fixtures.h"
#include "zavokit/zk_mem.h"
#include "zavosignal/audio_notify.h"
#include "zavosignal/audio_wholefile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class WholeFile : public testing::Test {
  protected:
    ScratchDir dir;
};

std::vector<int16_t> ramp(size_t count) {
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = int16_t(i * 7);
    return out;
}

TEST_F(WholeFile, SaveAndLoadRoundTrip) {
    const std::string name = dir.path("round.pcm");
    const std::vector<int16_t> source = ramp(2 * 3000);
    ASSERT_TRUE(AUDIO_SaveBuffer16(name.c_str(), "PCM16[sr=16000,nc=2,dither=no]", source.data(), 3000));

    std::vector<int16_t> back(source.size() + 100, -1);
    int64_t count = 5000;
    _audio_format format{};
    ASSERT_TRUE(AUDIO_LoadToBuffer16(name.c_str(), "PCM16[sr=16000,nc=2]", back.data(), &count, &format));
    EXPECT_EQ(count, 3000);
    EXPECT_EQ(format.sampleRate, 16000);
    EXPECT_EQ(format.numChannels, 2);
    EXPECT_TRUE(std::equal(source.begin(), source.end(), back.begin()));
    EXPECT_EQ(back[source.size()], -1);

    std::vector<float> floats(2 * 10);
    count = 10;
    ASSERT_TRUE(
        AUDIO_LoadToBufferFloat(name.c_str(), "PCM16[sr=16000,nc=2]", floats.data(), &count, nullptr));
    EXPECT_EQ(count, 10);
    EXPECT_EQ(floats[3], float(source[3]));
    ASSERT_TRUE(
        AUDIO_LoadToBufferIEEEFloat(name.c_str(), "PCM16[sr=16000,nc=2]", floats.data(), &count, nullptr));
    EXPECT_EQ(floats[3], float(source[3]) / 32768.0f);

    int64_t none = 10;
    EXPECT_FALSE(AUDIO_LoadToBuffer16(dir.path("missing.pcm").c_str(), "PCM16", back.data(), &none, nullptr));
    EXPECT_FALSE(AUDIO_LoadToBuffer16(name.c_str(), "PCM16", back.data(), nullptr, nullptr));
}

TEST_F(WholeFile, SaveAnswersTrueOnlyWhenEverySampleWasWritten) {
    FailingScheme scheme;
    FailingScheme::capacity = 100;
    NoticeRecorder giveUp({AUDIOSIGNAL_NOTIFY_WRITE_FAIL}, [](int) { return 0; });
    const std::vector<float> samples(10000, 0.5f);
    EXPECT_FALSE(
        AUDIO_SaveBufferIEEEFloat("failio://short.pcm", "PCM16[sr=8000,nc=1]", samples.data(), 10000));
    EXPECT_FALSE(AUDIO_SaveBufferFloat(dir.path("x.pcm").c_str(), "NOSUCHTAG", samples.data(), 10));
    EXPECT_TRUE(AUDIO_SaveBufferFloat(dir.path("x.pcm").c_str(), "PCM16[sr=8000,nc=1]", samples.data(), 10));
}

TEST_F(WholeFile, SamplesAndDurations) {
    const std::string name = dir.path("one.pcm");
    const std::vector<int16_t> second = ramp(48000);
    ASSERT_TRUE(AUDIO_SaveBuffer16(name.c_str(), "PCM16[sr=48000,nc=1]", second.data(), 48000));
    _audio_format format{};
    EXPECT_EQ(AUDIO_FileNumSamplesEx(name.c_str(), "PCM16[sr=48000,nc=1]", &format), 48000);
    EXPECT_EQ(format.sampleRate, 48000);
    EXPECT_DOUBLE_EQ(AUDIO_FileDuration(name.c_str(), "PCM16[sr=48000,nc=1]"), 1.0);
    EXPECT_DOUBLE_EQ(AUDIO_GetAudioFileDurationEx(name.c_str(), "PCM16[sr=24000,nc=1]"), 2.0);

    const std::string missing = dir.path("missing.pcm");
    EXPECT_EQ(AUDIO_FileNumSamplesEx(missing.c_str(), "PCM16", &format), -1);
    EXPECT_FALSE(AUDIO_IsValidFormat(&format));
    EXPECT_DOUBLE_EQ(AUDIO_FileDuration(missing.c_str(), "PCM16"), -1.0);
    EXPECT_DOUBLE_EQ(AUDIO_GetAudioFileDurationEx(missing.c_str(), nullptr), -1.0);
}

TEST_F(WholeFile, UnknownLengthIsCountedByReading) {
    UnknownLengthFilter filter;
    const std::string name = dir.path("unknown.bin");
    std::vector<uint8_t> bytes(4 * 2 * 1500);
    writeFileBytes(name, bytes);
    _audio_format format{};
    EXPECT_EQ(AUDIO_FileNumSamplesEx(name.c_str(), "TESTRAW[sr=8000,nc=2]", &format), 1500);
    EXPECT_EQ(format.numChannels, 2);
}

TEST_F(WholeFile, GetSignalReadsTheWholeLength) {
    const std::string name = dir.path("signal.pcm");
    const std::vector<int16_t> source = ramp(3 * 700);
    ASSERT_TRUE(AUDIO_SaveBuffer16(name.c_str(), "PCM16[sr=8000,nc=3]", source.data(), 700));
    _ZKMEMDESCR* memory = ZKMEM_CreateMemDescrEx("wholefile test", 0, 0);
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "PCM16[sr=8000,nc=3]", nullptr);
    ASSERT_NE(file, nullptr);
    int64_t count = 0;
    int16_t* samples = AUDIO_GetSignal16(memory, file, &count);
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(count, 700);
    EXPECT_TRUE(std::equal(source.begin(), source.end(), samples));
    EXPECT_EQ(AUDIO_GetSignalIEEEFloat(memory, nullptr, &count), nullptr);
    EXPECT_EQ(count, 0);
    AUDIO_CloseFile(file);
    ZKMEM_DisposeMemDescr(memory);
}

} // namespace
