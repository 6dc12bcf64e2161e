#include "support/file_fixtures.h"
#include "support/log_capture.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// Mono or interleaved PCM16 samples, frame i channel c = i * 3 + c (wrapping).
std::vector<uint8_t> pcm16Ramp(int64_t frames, int channels) {
    std::vector<uint8_t> bytes(size_t(frames * channels * 2));
    for (int64_t i = 0; i < frames * channels; ++i) {
        const auto v = int16_t(i * 3);
        std::memcpy(&bytes[size_t(i * 2)], &v, 2);
    }
    return bytes;
}

float rampSample(int64_t index) {
    return float(int16_t(index * 3)) / 32768.0f;
}

std::vector<uint8_t> floatBytes(const std::vector<float>& values) {
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

size_t threadCount() {
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                std::filesystem::directory_iterator()));
}

class FileRead : public testing::Test {
  protected:
    ScratchDir dir;
};

TEST_F(FileRead, OpenFailuresReportTheirCodeAndText) {
    const std::string empty = dir.path("empty.pcm");
    writeFileBytes(empty, {});
    const std::string missing = dir.path("missing.pcm");
    struct Case {
        std::string name;
        const char* format;
        int error;
        const char* text;
    } cases[] = {
        {empty, "PCM16[sr=8000,nc=1]", 64, "LoadAudioFile: File is Empty!"},
        {empty, "PCM16[sr=8000,nc=1,io-checkhfile=0]", 64, "LoadAudioFile: Error opening audio file"},
        {missing, "AUTO", 4194304, "LoadAudioFile: File Not Found!"},
        {missing, "PCM16[sr=8000,nc=1]", 4194304,
         "LoadAudioFile: Input filter selected require valid handle!"},
        {empty, "NOSUCHTAG", 64, "LoadAudioFile: File is Empty!"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        int error = -1;
        EXPECT_EQ(AUDIO_LoadFileEx(c.name.c_str(), c.format, &error), nullptr) << c.format;
        EXPECT_EQ(error, c.error) << c.format;
        EXPECT_TRUE(logHas(log.lines(), c.text)) << c.format;
    }
    int error = 0;
    EXPECT_EQ(AUDIO_LoadFileEx(empty.c_str(), nullptr, &error), nullptr);
    EXPECT_EQ(error, 1024);
}

TEST_F(FileRead, EmptyFileReachesTheFilterWhenCheckIsOff) {
    const std::string empty = dir.path("empty.pcm");
    writeFileBytes(empty, {});
    LogCapture log;
    int error = 0;
    EXPECT_EQ(AUDIO_LoadFileEx(empty.c_str(), "PCM16[sr=8000,nc=1,io-checkhfile=0]", &error), nullptr);
    EXPECT_TRUE(logHas(log.lines(), "EMPTY PCM FILE"));
    EXPECT_EQ(error, 64);
}

TEST_F(FileRead, UnknownFileGivesNoFilterError) {
    const std::string name = dir.path("data.xyz");
    writeFileBytes(name, {1, 2, 3, 4});
    LogCapture log;
    int error = 0;
    EXPECT_EQ(AUDIO_LoadFileEx(name.c_str(), "AUTO", &error), nullptr);
    EXPECT_EQ(error, 2048);
    EXPECT_TRUE(logHas(log.lines(), "LoadAudioFile: Unable to find correct format filter!"));
    EXPECT_TRUE(logHas(log.lines(), "LoadAudioFile: Suggested Format = AUTO"));
}

TEST_F(FileRead, OffsetOnFilterWithoutSeekFails) {
    OwnIOFilter filter;
    const std::string name = dir.path("floats.bin");
    writeFileBytes(name, floatBytes(std::vector<float>(50000, 0.25f)));
    LogCapture log;
    int error = 0;
    EXPECT_EQ(AUDIO_LoadFileEx(name.c_str(), "TESTIO[sr=8000,nc=1,audio-samples-offset=44100]", &error),
              nullptr);
    EXPECT_EQ(error, 1024);
    EXPECT_TRUE(logHas(log.lines(), "LoadAudioFile: Fail/unsupported read offset!"));
    EXPECT_EQ(OwnIOFilter::closes, 1);
}

TEST_F(FileRead, TooManyChannelsFailsAfterTheReaderWasClosed) {
    OwnIOFilter filter;
    const std::string name = dir.path("wide.bin");
    writeFileBytes(name, floatBytes(std::vector<float>(33 * 10, 0.0f)));
    const size_t threads = threadCount();
    int error = 0;
    EXPECT_EQ(AUDIO_LoadFileEx(name.c_str(), "TESTIO[sr=8000,nc=33]", &error), nullptr);
    EXPECT_EQ(error, 4096);
    EXPECT_EQ(OwnIOFilter::closes, 1);
    EXPECT_EQ(threadCount(), threads);
}

size_t openDescriptors() {
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                std::filesystem::directory_iterator()));
}

TEST_F(FileRead, AnExceptionDuringTheOpenClosesReaderAndStream) {
    OwnIOFilter filter;
    OwnIOFilter::throwOnLength = true;
    const std::string name = dir.path("floats.bin");
    writeFileBytes(name, floatBytes(std::vector<float>(1000, 0.25f)));
    const size_t descriptors = openDescriptors();
    for (int round = 0; round < 3; ++round) {
        LogCapture log;
        int error = 0;
        EXPECT_EQ(AUDIO_LoadFileEx(name.c_str(), "TESTIO[sr=8000,nc=1]", &error), nullptr);
        EXPECT_EQ(error, AUDIOFILE_ERROR_MEMORY);
        EXPECT_TRUE(logHas(log.lines(), "AUDIO_LoadFileEx2: out of memory"));
        _audio_format format{};
        int64_t length = 0;
        EXPECT_EQ(AUDIO_ProbeFileEx(name.c_str(), "TESTIO[sr=8000,nc=1]", &format, &length, &error), 0);
        EXPECT_EQ(error, AUDIOFILE_ERROR_MEMORY);
    }
    EXPECT_EQ(OwnIOFilter::closes, 6); // each reader closed once
    EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_F(FileRead, DurationLimitsWhatIsDelivered) {
    const std::string name = dir.path("48k.pcm");
    writeFileBytes(name, pcm16Ramp(48000, 1));
    _AUDIOFILE* file =
        AUDIO_LoadFileEx(name.c_str(), "PCM16[sr=48000,nc=1,audio-samples-duration=1000]", nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(AUDIO_Length(file), 1000);
    std::vector<float> out(5000);
    EXPECT_EQ(AUDIO_ReadIEEEFloat(file, out.data(), 5000), 1000);
    EXPECT_EQ(out[999], rampSample(999));
    EXPECT_EQ(AUDIO_ReadIEEEFloat(file, out.data(), 5000), 0);
    EXPECT_DOUBLE_EQ(AUDIO_ReadProgress(file), 100.0);
    EXPECT_EQ(AUDIO_CloseFile(file), 1);
}

TEST_F(FileRead, SeekForwardDiscardsAndBackwardFails) {
    const std::string name = dir.path("seek.pcm");
    writeFileBytes(name, pcm16Ramp(48000, 2));
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "PCM16[sr=48000,nc=2]", nullptr);
    ASSERT_NE(file, nullptr);
    std::vector<float> frame(2);
    EXPECT_TRUE(AUDIO_Seek(file, 100, 1));
    EXPECT_EQ(AUDIO_Position(file), 100);
    ASSERT_EQ(AUDIO_ReadIEEEFloat(file, frame.data(), 1), 1);
    EXPECT_EQ(frame[0], rampSample(200));
    EXPECT_EQ(frame[1], rampSample(201));
    EXPECT_FALSE(AUDIO_Seek(file, 50, 0));
    EXPECT_EQ(AUDIO_Position(file), 101);
    EXPECT_TRUE(AUDIO_Seek(file, -10, 2));
    EXPECT_EQ(AUDIO_Position(file), 47990);
    EXPECT_EQ(AUDIO_ReadIEEEFloat(file, nullptr, 100), 10);
    EXPECT_EQ(AUDIO_Reset(file), 0);
    EXPECT_EQ(AUDIO_CloseFile(file), 1);
}

TEST_F(FileRead, StartOffsetShortensTheLength) {
    const std::string name = dir.path("offset.pcm");
    writeFileBytes(name, pcm16Ramp(8000, 1));
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "PCM16[sr=8000,nc=1,audio-offset=0.5]", nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(AUDIO_Length(file), 4000);
    EXPECT_EQ(AUDIO_Position(file), 4000);
    std::vector<float> out(8000);
    EXPECT_EQ(AUDIO_ReadIEEEFloat(file, out.data(), 8000), 4000);
    EXPECT_EQ(out[0], rampSample(4000));
    EXPECT_DOUBLE_EQ(AUDIO_ReadProgress(file), 100.0);
    EXPECT_EQ(AUDIO_CloseFile(file), 1);
}

TEST_F(FileRead, UnknownLengthReportsProgressFromTheStream) {
    UnknownLengthFilter filter;
    const std::string name = dir.path("unknown.bin");
    writeFileBytes(name, floatBytes(std::vector<float>(3000, 0.5f)));
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "TESTRAW[sr=8000,nc=1]", nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(AUDIO_Length(file), 0);
    const double before = AUDIO_ReadProgress(file);
    EXPECT_GE(before, 0.0);
    EXPECT_LE(before, 100.0);
    std::vector<float> out(10000);
    EXPECT_EQ(AUDIO_ReadIEEEFloat(file, out.data(), 10000), 3000);
    EXPECT_DOUBLE_EQ(AUDIO_ReadProgress(file), 100.0);
    EXPECT_EQ(AUDIO_CloseFile(file), 1);
}

TEST_F(FileRead, SampleRepresentations) {
    // PCM32 words: +1.0 - 1 step, -1.0, 0.5, a value just below 16-bit resolution.
    const std::vector<int32_t> words = {INT32_MAX, INT32_MIN, 1 << 30, -1311};
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    const std::string name = dir.path("words.pcm");
    writeFileBytes(name, bytes);
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "PCM32[sr=8000,nc=1]", nullptr);
    ASSERT_NE(file, nullptr);
    int16_t w[2];
    ASSERT_EQ(AUDIO_Read16(file, w, 2), 2);
    EXPECT_EQ(w[0], 32767);
    EXPECT_EQ(w[1], -32768);
    float f[2];
    ASSERT_EQ(AUDIO_ReadFloat(file, f, 2), 2);
    EXPECT_FLOAT_EQ(f[0], 16384.0f);
    EXPECT_NEAR(f[1], -1311.0 / 65536.0, 1e-6);
    EXPECT_EQ(AUDIO_CloseFile(file), 1);
}

TEST_F(FileRead, StreamIsRefusedWhileTheReadAheadRuns) {
    const std::string name = dir.path("handle.pcm");
    writeFileBytes(name, pcm16Ramp(100, 1));
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "PCM16[sr=8000,nc=1]", nullptr);
    ASSERT_NE(file, nullptr);
    {
        LogCapture log;
        EXPECT_EQ(AUDIO_GetFileHandle(file), nullptr);
        EXPECT_TRUE(logHas(log.lines(), "Trying to get access to file handle before read finished!"));
        EXPECT_TRUE(logHas(log.lines(), "Call AUDIO_ReadFinished(hafile) before get file handle!"));
    }
    EXPECT_EQ(AUDIO_ReadFinished(file), 1);
    EXPECT_NE(AUDIO_GetFileHandle(file), nullptr);
    EXPECT_EQ(AUDIO_ReadIEEEFloat(file, nullptr, 10), 0);
    EXPECT_STREQ(AUDIO_GetFormatFilterName(file), "PCM Linear (Pulse-code Modulation)");
    EXPECT_STREQ(AUDIO_FileName(file), name.c_str());
    EXPECT_EQ(AUDIO_CloseFile(file), 1);
}

TEST_F(FileRead, ThreadsAreJoinedByCloseDuringReadAheadAndByFailedOpens) {
    const std::string name = dir.path("big.pcm");
    writeFileBytes(name, pcm16Ramp(3'000'000, 2)); // larger than both buffers
    const size_t threads = threadCount();
    for (int i = 0; i < 3; ++i) {
        _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "PCM16[sr=48000,nc=2]", nullptr);
        ASSERT_NE(file, nullptr);
        std::vector<float> out(2000);
        EXPECT_EQ(AUDIO_ReadIEEEFloat(file, out.data(), 1000), 1000);
        EXPECT_EQ(AUDIO_CloseFile(file), 1);
    }
    _AUDIOFILE* cancelled = AUDIO_LoadFileEx(name.c_str(), "PCM16[sr=48000,nc=2]", nullptr);
    ASSERT_NE(cancelled, nullptr);
    EXPECT_EQ(AUDIO_ReadFinished(cancelled), 1);
    EXPECT_EQ(threadCount(), threads);
    EXPECT_EQ(AUDIO_CloseFile(cancelled), 1);
    // A failing effect chain stops the start after the reader opened.
    int error = 0;
    EXPECT_EQ(AUDIO_LoadFileEx(name.c_str(), "PCM16[sr=48000,nc=2]:NOSUCHEFFECT", &error), nullptr);
    EXPECT_EQ(error, 1024);
    EXPECT_EQ(threadCount(), threads);
}

TEST_F(FileRead, EffectChainConvertsTheRate) {
    const std::string name = dir.path("44k.pcm");
    writeFileBytes(name, pcm16Ramp(44100, 1));
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "PCM16[sr=44100,nc=1]:FMTCONV[sr=48000]", nullptr);
    ASSERT_NE(file, nullptr);
    _audio_format out{}, disk{};
    AUDIO_GetAudioFileFormat(file, &out);
    AUDIO_GetAudioDiskFileFormat(file, &disk);
    EXPECT_EQ(out.sampleRate, 48000);
    EXPECT_EQ(disk.sampleRate, 44100);
    EXPECT_EQ(AUDIO_Length(file), 48000);
    std::vector<float> buffer(60000);
    const int64_t got = AUDIO_ReadIEEEFloat(file, buffer.data(), 60000);
    EXPECT_NEAR(double(got), 48000.0, 50.0);
    EXPECT_EQ(AUDIO_CloseFile(file), 1);
}

TEST_F(FileRead, ProbeGivesFormatAndLengthWithoutThreads) {
    const std::string name = dir.path("probe.pcm");
    writeFileBytes(name, pcm16Ramp(500, 2));
    const size_t threads = threadCount();
    _audio_format format{};
    int64_t length = 0;
    int error = -1;
    EXPECT_EQ(AUDIO_ProbeFileEx(name.c_str(), "PCM16[sr=22050,nc=2]", &format, &length, &error), 1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(length, 500);
    EXPECT_EQ(format.sampleRate, 22050);
    EXPECT_EQ(format.numChannels, 2);
    EXPECT_EQ(format.containerTag, 2);
    EXPECT_EQ(threadCount(), threads);
}

// Reads the whole handle in uneven pieces through each sample representation's call.
std::vector<float> readAllUneven(_AUDIOFILE* file, int channels) {
    std::vector<float> all;
    std::vector<float> piece(size_t(9000) * size_t(channels));
    const int64_t sizes[] = {1, 8191, 8192, 8193, 3, 9000};
    for (int i = 0;; ++i) {
        const int64_t got = AUDIO_ReadIEEEFloat(file, piece.data(), sizes[i % 6]);
        if (got <= 0) break;
        all.insert(all.end(), piece.begin(), piece.begin() + got * channels);
    }
    return all;
}

TEST_F(FileRead, WithoutReadAheadTheSameFramesArriveOnTheCallersThread) {
    struct Case {
        int64_t frames;
        int channels;
        const char* params;
        bool threadFree; // the stream fits the small byte buffer: no thread at any time
    };
    const Case cases[] = {
        {0, 1, "", true},
        {1, 1, "", true},
        {8192, 2, "", true},
        {8193, 1, "", true},
        {10000, 2, ",audio-samples-offset=777", true},
        {10000, 2, ",audio-samples-duration=4097", true},
        {1'000'000, 2, "", false}, // larger than the byte buffer: a disk thread fills it
    };
    for (const Case& c : cases) {
        const std::string name = dir.path("sync.pcm");
        writeFileBytes(name, pcm16Ramp(c.frames, c.channels));
        const std::string format = "PCM16[sr=8000,nc=" + std::to_string(c.channels) + c.params;
        const size_t threads = threadCount();
        int error = -1;
        _AUDIOFILE* sync = AUDIO_LoadFileEx(name.c_str(), (format + ",io-readahead=0]").c_str(), &error);
        if (c.frames == 0) {
            // The empty file is refused alike.
            EXPECT_EQ(sync, nullptr);
            EXPECT_EQ(error, AUDIOFILE_ERROR_EMPTY);
            continue;
        }
        ASSERT_NE(sync, nullptr) << format;
        if (c.threadFree) {
            EXPECT_EQ(threadCount(), threads) << format;
        }
        _AUDIOFILE* ahead = AUDIO_LoadFileEx(name.c_str(), (format + "]").c_str(), nullptr);
        ASSERT_NE(ahead, nullptr);
        EXPECT_EQ(AUDIO_Length(sync), AUDIO_Length(ahead)) << format;
        EXPECT_EQ(AUDIO_Position(sync), AUDIO_Position(ahead)) << format;
        const std::vector<float> got = readAllUneven(sync, c.channels);
        EXPECT_EQ(got, readAllUneven(ahead, c.channels)) << format;
        EXPECT_EQ(int64_t(got.size()), AUDIO_Length(sync) * c.channels) << format;
        EXPECT_DOUBLE_EQ(AUDIO_ReadProgress(sync), 100.0) << format;
        float one[2];
        EXPECT_EQ(AUDIO_ReadIEEEFloat(sync, one, 1), 0) << format;
        EXPECT_EQ(AUDIO_CloseFile(sync), 1);
        EXPECT_EQ(AUDIO_CloseFile(ahead), 1);
        EXPECT_EQ(threadCount(), threads) << format;
    }
}

TEST_F(FileRead, WithoutReadAheadSkipsConvertsAndKeepsEffectChains) {
    const std::string name = dir.path("sync2.pcm");
    writeFileBytes(name, pcm16Ramp(20000, 2));
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "PCM16[sr=8000,nc=2,io-readahead=0]", nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(AUDIO_Seek(file, 9000, 0));
    int16_t w[2];
    ASSERT_EQ(AUDIO_Read16(file, w, 1), 1);
    EXPECT_EQ(w[0], int16_t(9000 * 2 * 3));
    EXPECT_EQ(w[1], int16_t((9000 * 2 + 1) * 3));
    float f[2];
    ASSERT_EQ(AUDIO_ReadFloat(file, f, 1), 1);
    EXPECT_FLOAT_EQ(f[0], float(int16_t(9001 * 2 * 3)));
    EXPECT_EQ(AUDIO_ReadFinished(file), 1);
    EXPECT_NE(AUDIO_GetFileHandle(file), nullptr);
    EXPECT_EQ(AUDIO_ReadIEEEFloat(file, nullptr, 10), 0);
    EXPECT_EQ(AUDIO_CloseFile(file), 1);

    // An effect chain still runs (on its own threads) and converts the rate.
    _AUDIOFILE* chained =
        AUDIO_LoadFileEx(name.c_str(), "PCM16[sr=8000,nc=2,io-readahead=0]:FMTCONV[sr=16000]", nullptr);
    ASSERT_NE(chained, nullptr);
    EXPECT_EQ(AUDIO_Length(chained), 40000);
    std::vector<float> out(100000);
    EXPECT_NEAR(double(AUDIO_ReadIEEEFloat(chained, out.data(), 50000)), 40000.0, 50.0);
    EXPECT_EQ(AUDIO_CloseFile(chained), 1);
}

TEST(OpenErrorMapping, FoundationErrorsMapToHandleCodes) {
    const std::pair<int, int> table[] = {{ZKIO_OPEN_NOT_FOUND, 4194304},
                                         {ZKIO_OPEN_ACCESS_DENIED, 1048576},
                                         {ZKIO_OPEN_INVALID_NAME, 2},
                                         {ZKIO_OPEN_CANNOT_CHECK, 1},
                                         {ZKIO_OPEN_AUTH_FAILED, 2097152},
                                         {ZKIO_OPEN_IO_ERROR, 4194304},
                                         {99, 2}};
    for (auto [zk, code] : table)
        EXPECT_EQ(AUDIO_MapOpenError(zk), code) << zk;
}

} // namespace
