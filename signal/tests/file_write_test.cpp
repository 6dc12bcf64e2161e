#include "support/file_fixtures.h"
#include "support/log_capture.h"
#include "support/test_filters.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_notify.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

size_t threadCount() {
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                std::filesystem::directory_iterator()));
}

std::vector<int16_t> words(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

class FileWrite : public testing::Test {
  protected:
    ScratchDir dir;
};

TEST_F(FileWrite, SampleRepresentationsReachTheFile) {
    const std::vector<int16_t> source = {0, 1, -1, 32767, -32768, 1234, -4321, 7};
    std::vector<float> ieee(source.size()), scaled(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        ieee[i] = float(source[i]) / 32768.0f;
        scaled[i] = float(source[i]);
    }
    struct Case {
        const char* label;
        std::function<int64_t(_AUDIOFILE*)> write;
    } cases[] = {
        {"16", [&](_AUDIOFILE* f) { return AUDIO_Write16(f, source.data(), 4); }},
        {"Float", [&](_AUDIOFILE* f) { return AUDIO_WriteFloat(f, scaled.data(), 4); }},
        {"IEEEFloat", [&](_AUDIOFILE* f) { return AUDIO_WriteIEEEFloat(f, ieee.data(), 4); }},
    };
    for (const Case& c : cases) {
        const std::string name = dir.path(std::string("rep") + c.label + ".pcm");
        _AUDIOFILE* file =
            AUDIO_CreateFileEx(name.c_str(), "PCM16[sr=8000,nc=2,dither=no]", nullptr, 0, nullptr);
        ASSERT_NE(file, nullptr) << c.label;
        EXPECT_EQ(c.write(file), 4) << c.label;
        EXPECT_EQ(AUDIO_Position(file), 4) << c.label;
        EXPECT_EQ(AUDIO_CloseFile(file), 1) << c.label;
        EXPECT_EQ(words(readFileBytes(name)), source) << c.label;
    }
}

TEST_F(FileWrite, NullSourceWritesSilence) {
    const std::string name = dir.path("silence.pcm");
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), "PCM16[sr=8000,nc=1,dither=no]", nullptr, 0, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(AUDIO_WriteIEEEFloat(file, nullptr, 1000), 1000);
    EXPECT_EQ(AUDIO_Write16(file, nullptr, 1000), 1000);
    EXPECT_EQ(AUDIO_CloseFile(file), 1);
    EXPECT_EQ(readFileBytes(name), std::vector<uint8_t>(4000, 0));
}

TEST_F(FileWrite, NumSamplesIsScaledThroughTheConversionChain) {
    OwnIOFilter filter;
    const std::string name = dir.path("chain.out");
    _audio_format format{};
    _AUDIOFILE* file =
        AUDIO_CreateFileEx(name.c_str(), "TESTIO[sr=44100,nc=1]:FMTCONV[sr=48000]", &format, 44100, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(OwnIOFilter::lastWriteParams.find("numsamples=48000"), std::string::npos)
        << OwnIOFilter::lastWriteParams;
    std::vector<float> tone(44100, 0.25f);
    EXPECT_EQ(AUDIO_WriteIEEEFloat(file, tone.data(), 44100), 44100);
    _audio_format disk{};
    AUDIO_GetAudioDiskFileFormat(file, &disk);
    EXPECT_EQ(disk.sampleRate, 48000);
    EXPECT_EQ(AUDIO_CloseFile(file), 1);
    EXPECT_NEAR(double(OwnIOFilter::written.size()), 48000.0, 50.0);
    EXPECT_EQ(format.sampleRate, 44100);
    EXPECT_EQ(format.containerTag, 77);
}

TEST_F(FileWrite, WriterThatStopsTakingFramesLimitsTheWrites) {
    OwnIOFilter filter;
    OwnIOFilter::writerLimit = 1000;
    const std::string name = dir.path("stop.out");
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), "TESTIO[sr=8000,nc=1]", nullptr, 0, nullptr);
    ASSERT_NE(file, nullptr);
    std::vector<float> block(100000, 0.5f);
    int64_t accepted = 0;
    for (int i = 0; i < 20; ++i)
        accepted += AUDIO_WriteIEEEFloat(file, block.data(), int64_t(block.size()));
    EXPECT_LT(accepted, 2'000'000);
    EXPECT_EQ(AUDIO_WriteFinished(file), 1);
    EXPECT_EQ(OwnIOFilter::closes, 1);
    EXPECT_EQ(OwnIOFilter::written.size(), 1000u);
    EXPECT_EQ(AUDIO_WriteIEEEFloat(file, block.data(), 10), 0);
    EXPECT_EQ(AUDIO_CloseFile(file), 1);
}

TEST_F(FileWrite, FullDiskIsRetriedWhenTheHandlersAgree) {
    FailingScheme scheme;
    FailingScheme::capacity = 1000;
    NoticeRecorder notices({AUDIOSIGNAL_NOTIFY_WRITE_FAIL, AUDIOSIGNAL_NOTIFY_WRITE_BLOCKED}, [](int) {
        FailingScheme::capacity = INT64_MAX; // space was freed
        return 1;
    });
    _AUDIOFILE* file =
        AUDIO_CreateFileEx2("failio://retry.pcm", "PCM16[sr=8000,nc=1,dither=no]", nullptr, 0, nullptr, 42);
    ASSERT_NE(file, nullptr);
    std::vector<int16_t> samples(5000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i);
    EXPECT_EQ(AUDIO_Write16(file, samples.data(), 5000), 5000);
    EXPECT_EQ(AUDIO_CloseFile(file), 1);
    EXPECT_EQ(notices.kinds(), std::vector<int>{AUDIOSIGNAL_NOTIFY_WRITE_FAIL});
    EXPECT_EQ(notices.texts(), std::vector<std::string>{"failio://retry.pcm"});
    EXPECT_EQ(words(FailingScheme::data()), samples);
}

TEST_F(FileWrite, GivingUpDropsTheRestAndCloseSaysSo) {
    struct Case {
        int error;
        int kind;
    } cases[] = {{ENOSPC, AUDIOSIGNAL_NOTIFY_WRITE_FAIL}, {EAGAIN, AUDIOSIGNAL_NOTIFY_WRITE_BLOCKED}};
    for (const Case& c : cases) {
        FailingScheme scheme;
        FailingScheme::capacity = 1000;
        FailingScheme::failErrno = c.error;
        NoticeRecorder notices({AUDIOSIGNAL_NOTIFY_WRITE_FAIL, AUDIOSIGNAL_NOTIFY_WRITE_BLOCKED},
                               [](int) { return 0; });
        LogCapture log;
        _AUDIOFILE* file =
            AUDIO_CreateFileEx("failio://giveup.pcm", "PCM16[sr=8000,nc=1]", nullptr, 0, nullptr);
        ASSERT_NE(file, nullptr);
        std::vector<float> block(600000, 0.1f);
        EXPECT_EQ(AUDIO_WriteIEEEFloat(file, block.data(), 600000), 600000);
        EXPECT_EQ(AUDIO_CloseFile(file), 0);
        EXPECT_EQ(notices.kinds(), std::vector<int>{c.kind});
        EXPECT_EQ(FailingScheme::data().size(), 1000u);
        EXPECT_TRUE(logHas(log.lines(), "were not written to failio://giveup.pcm"));
    }
}

TEST_F(FileWrite, RetryingForEverIsCutShort) {
    FailingScheme scheme;
    FailingScheme::capacity = 10;
    _AUDIOFILE* file =
        AUDIO_CreateFileEx("failio://nohandler.pcm", "PCM16[sr=8000,nc=1]", nullptr, 0, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(AUDIO_WriteIEEEFloat(file, nullptr, 100), 100);
    EXPECT_EQ(AUDIO_CloseFile(file), 0);
}

TEST_F(FileWrite, RawWritesRetryOrGiveUp) {
    OwnIOFilter filter;
    FailingScheme scheme;
    int answers = 0;
    NoticeRecorder notices({AUDIOSIGNAL_NOTIFY_WRITE_FAIL}, [&](int) { return ++answers == 1 ? 1 : 0; });
    _AUDIOFILE* file = AUDIO_CreateFileEx("failio://raw.bin", "TESTIO[sr=8000,nc=1]", nullptr, 0, nullptr);
    ASSERT_NE(file, nullptr);
    const char header[] = "HEADER";
    EXPECT_EQ(AUDIO_WriteDataEx(file, header, 6, 7), 6);
    EXPECT_EQ(AUDIO_FilePosition(file), 6);
    FailingScheme::capacity = 6;
    EXPECT_EQ(AUDIO_WriteZeros(file, 4), 4); // retried once, then given up
    EXPECT_EQ(AUDIO_WriteDataEx(file, header, 6, 0), 6);
    EXPECT_EQ(notices.kinds().size(), 2u);
    EXPECT_EQ(AUDIO_CloseFile(file), 0);
    EXPECT_EQ(FailingScheme::data(), std::vector<uint8_t>(header, header + 6));
}

TEST_F(FileWrite, CreationFailures) {
    struct Case {
        std::string name;
        const char* format;
        int error;
        const char* text;
    } cases[] = {
        {dir.path("x.pcm"), "NOSUCHTAG", 2048, "CreateFile: Unable to find correct format filter!"},
        {"", "PCM16", 32, "(AUDIO)_CreateFileF: Error creating audio file"},
        {dir.path("no/such/dir.pcm"), "PCM16", 32, "(AUDIO)_CreateFileF: Error creating audio file"},
        {dir.path("x.st"), "STEREOONLY[sr=8000,nc=3]", 0,
         "CreateFileF: Audio format 8000Hz/3 channels/16 bits not supported in ff Stereo only"},
    };
    TestFilters filters;
    filters.add({.name = "Stereo only",
                 .flags = AUDIO_FILTER_WRITE,
                 .capabilities = AUDIO_CAP_RATES | AUDIO_CAP_MONO | AUDIO_CAP_STEREO,
                 .tags = {{.name = "STEREOONLY", .container = 90, .coder = 1}}});
    const size_t threads = threadCount();
    for (const Case& c : cases) {
        LogCapture log;
        int error = -1;
        EXPECT_EQ(AUDIO_CreateFileEx(c.name.c_str(), c.format, nullptr, 0, &error), nullptr) << c.format;
        EXPECT_EQ(error, c.error) << c.format;
        EXPECT_TRUE(logHas(log.lines(), c.text)) << c.format;
    }
    EXPECT_EQ(threadCount(), threads);
}

TEST_F(FileWrite, FromFormatResolvesTheTag) {
    _audio_format format{};
    AUDIO_FormatEx(&format, 8000, 1, 16);
    format.containerTag = 2;
    format.coderTag = 0x8001;
    const std::string name = dir.path("from.raw");
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), "FROM_FORMAT[dither=no]", &format, 0, nullptr);
    ASSERT_NE(file, nullptr);
    const int16_t sample = 0x1234;
    EXPECT_EQ(AUDIO_Write16(file, &sample, 1), 1);
    EXPECT_EQ(AUDIO_CloseFile(file), 1);
    EXPECT_EQ(readFileBytes(name), (std::vector<uint8_t>{0x12, 0x34}));

    _audio_format query{};
    AUDIO_QueryCreateFormatEx(&query, "FROM_FORMAT", &format, nullptr);
    EXPECT_EQ(query.coderTag, 0x8001);
    AUDIO_QueryCreateFormatEx(&query, "PCM24[sr=96000,nc=2]", nullptr, nullptr);
    EXPECT_EQ(query.sampleRate, 96000);
    EXPECT_EQ(query.coderTag, 3);
    EXPECT_EQ(query.containerTag, 2);
    AUDIO_QueryCreateFormatEx(&query, "NOSUCHTAG", nullptr, nullptr);
    EXPECT_FALSE(AUDIO_IsValidFormat(&query));
}

TEST_F(FileWrite, CloseWithoutWritingJoinsEverything) {
    const size_t threads = threadCount();
    const std::string name = dir.path("nothing.pcm");
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), "PCM16[sr=8000,nc=2]", nullptr, 0, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(AUDIO_CloseFile(file), 1);
    EXPECT_EQ(threadCount(), threads);
    EXPECT_TRUE(readFileBytes(name).empty());
}

} // namespace
