#include "support/file_fixtures.h"
#include "support/le_bytes.h"
#include "support/log_capture.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_wav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using sigtest::put32;
using sigtest::putId;

constexpr int64_t k4G = int64_t(1) << 32;

uint32_t id(const char* s) {
    return AUDIOWAV_FOURCC(s[0], s[1], s[2], s[3]);
}

std::vector<uint8_t> header(const char* riff, uint32_t size, const char* form) {
    std::vector<uint8_t> v;
    putId(v, riff);
    put32(v, size);
    putId(v, form);
    return v;
}

uint64_t le64At(_HFile* s, int64_t at) {
    int64_t x = 0;
    ZKIO_Seek(s, at, 0);
    ZKIO_GetLE64(s, &x);
    return uint64_t(x);
}

uint32_t le32At(_HFile* s, int64_t at) {
    uint32_t x = 0;
    ZKIO_Seek(s, at, 0);
    ZKIO_GetLEu32(s, &x);
    return x;
}

class WavChunks : public testing::Test {
  protected:
    ScratchDir dir;
    _HFile* openFile(const std::vector<uint8_t>& bytes, const char* mode = "r") {
        const std::string name = dir.path("f.wav");
        writeFileBytes(name, bytes);
        return ZKIO_Open(name.c_str(), mode);
    }
};

TEST_F(WavChunks, HeaderCheckAcceptsRiffAlwaysAndRf64OnlyWhenAllowed) {
    struct Case {
        std::vector<uint8_t> bytes;
        int allow;
        int expected;
    } cases[] = {
        {header("RIFF", 4, "WAVE"), 0, 1},     {header("riff", 4, "wave"), 0, 1},
        {header("RF64", 4, "WAVE"), 0, 0},     {header("RF64", 4, "WAVE"), 1, 1},
        {header("rf64", 4, "WAVE"), 0x101, 1}, {header("RF64", 4, "WAVE"), 0x100, 0},
        {header("RIFF", 4, "AVI "), 1, 0},     {{'R', 'I', 'F', 'F', 0, 0}, 1, 0},
    };
    for (const Case& c : cases) {
        _HFile* s = ZKIO_CreateMemoryStream(nullptr, c.bytes.data(), int64_t(c.bytes.size()));
        EXPECT_EQ(AUDIOWAV_CheckFileHeaderEx(s, c.allow), c.expected);
        if (c.expected) {
            EXPECT_EQ(ZKIO_FilePosition(s), 12);
        }
        ZKIO_CloseFile(s);
    }
    EXPECT_EQ(AUDIOWAV_CheckFileHeaderEx(nullptr, 1), 0);
}

TEST_F(WavChunks, OddChunksAreReadWithAndWithoutTheirPadByte) {
    for (bool pad : {true, false}) {
        std::vector<uint8_t> v = header("RIFF", 0, "WAVE");
        putId(v, "odd ");
        put32(v, 3);
        v.insert(v.end(), {1, 2, 3});
        if (pad) v.push_back(0);
        putId(v, "next");
        put32(v, 0);
        _HFile* s = ZKIO_CreateMemoryStream(nullptr, v.data(), int64_t(v.size()));
        int32_t size = -1;
        EXPECT_EQ(AUDIOWAV_SearchChunkPositionEx(s, id("next"), 0, &size), 23) << pad;
        _AUDIOWAVCHUNK c{};
        ZKIO_Seek(s, 23, 0);
        EXPECT_EQ(AUDIOWAV_ReadChunkHeaderEx(s, &c, nullptr), 1);
        EXPECT_EQ(c.id, id("next"));
        EXPECT_EQ(ZKIO_FilePosition(s), pad ? 32 : 31);
        EXPECT_EQ(AUDIOWAV_SearchChunkPositionEx(s, id("next"), id("odd "), &size), -1);
        EXPECT_EQ(AUDIOWAV_SearchChunkPositionEx(s, id("none"), 0, &size), -1);
        ZKIO_CloseFile(s);
    }
    const std::vector<uint8_t> empty = header("RIFF", 4, "WAVE");
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, empty.data(), 12);
    EXPECT_EQ(AUDIOWAV_CheckFileHeaderEx(s, 0), 1);
    EXPECT_EQ(AUDIOWAV_SearchChunkPositionEx(s, id("fmt "), 0, nullptr), -1);
    ZKIO_CloseFile(s);
}

TEST_F(WavChunks, DataSizeBeyondTheFileIsCutToTheBytesLeftAndLogged) {
    std::vector<uint8_t> v = header("RIFF", 0, "WAVE");
    putId(v, "data");
    put32(v, 1000);
    v.resize(v.size() + 600, 7);
    LogCapture log;
    _HFile* s = openFile(v);
    ASSERT_TRUE(s);
    ZKIO_Seek(s, 12, 0);
    _AUDIOWAVCHUNK c{};
    ASSERT_EQ(AUDIOWAV_ReadChunkHeaderEx(s, &c, nullptr), 1);
    EXPECT_EQ(c.size, 600u);
    EXPECT_TRUE(log.contains("Wav 'data' chunk size was corrected (1000 to 600)!"));
    ZKIO_CloseFile(s);
}

TEST_F(WavChunks, ListAndRiffChunksYieldTheirFormType) {
    struct Case {
        uint32_t size;
        int result;
        uint64_t reportedSize;
    } cases[] = {{2, 0, 0}, {4, 1, 0}, {10, 1, 6}, {0, 1, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> v;
        putId(v, "LIST");
        put32(v, c.size);
        putId(v, "INFO");
        v.resize(v.size() + 8, 0);
        for (bool withForm : {true, false}) {
            _HFile* s = ZKIO_CreateMemoryStream(nullptr, v.data(), int64_t(v.size()));
            _AUDIOWAVCHUNK chunk{};
            uint32_t form = 0;
            EXPECT_EQ(AUDIOWAV_ReadChunkHeaderEx(s, &chunk, withForm ? &form : nullptr), c.result) << c.size;
            if (c.result) {
                EXPECT_EQ(chunk.size, c.reportedSize);
                EXPECT_EQ(withForm ? form : chunk.id, id("INFO"));
            }
            ZKIO_CloseFile(s);
        }
    }
}

TEST_F(WavChunks, DataSizeRepairRules) {
    EXPECT_EQ(AUDIOWAV_CorrectDataSizeOverlfow(100, k4G + 200), k4G + 100);
    EXPECT_EQ(AUDIOWAV_CorrectDataSizeOverlfow(100, k4G + 100), 100); // exactly 2^32 more is left alone
    EXPECT_EQ(AUDIOWAV_CorrectDataSizeOverlfow(100, 0), 100);
    std::vector<uint8_t> v(40, 0);
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, v.data(), 40);
    ZKIO_Seek(s, 10, 0);
    EXPECT_EQ(AUDIOWAV_CheckAndFixDataChunkSize(s, 0xFFFFFFFFu), 30u);
    EXPECT_EQ(AUDIOWAV_CheckAndFixDataChunkSize(s, 0), 30u);
    EXPECT_EQ(AUDIOWAV_CheckAndFixDataChunkSize(s, 12), 12u);
    EXPECT_EQ(AUDIOWAV_CheckAndFixDataChunkSize64(s, -5), 30);
    ZKIO_CloseFile(s);
    _HFile* empty = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
    EXPECT_EQ(AUDIOWAV_CheckAndFixDataChunkSize(empty, 0xFFFFFFFFu), 0xFFFFFFFFu);
    ZKIO_CloseFile(empty);
}

TEST_F(WavChunks, WrappedDataSizeOfAHugeFileIsRestored) {
    const std::string name = dir.path("huge.wav");
    std::vector<uint8_t> v = header("RIFF", 0, "WAVE");
    putId(v, "data");
    put32(v, 100);
    writeFileBytes(name, v);
    _HFile* s = ZKIO_Open(name.c_str(), "u");
    ASSERT_TRUE(s);
    ASSERT_TRUE(ZKIO_Truncate(s, 20 + k4G + 200)); // sparse
    ZKIO_CloseFile(s);
    s = ZKIO_Open(name.c_str(), "r");
    ZKIO_Seek(s, 12, 0);
    _AUDIOWAVCHUNK c{};
    ASSERT_EQ(AUDIOWAV_ReadChunkHeaderEx(s, &c, nullptr), 1);
    EXPECT_EQ(c.size, uint64_t(k4G + 100));
    ZKIO_CloseFile(s);
}

TEST_F(WavChunks, HeadersAreWrittenAtEvenOffsets) {
    struct Case {
        int64_t start;
        uint32_t form;
        int64_t bytes;
        int64_t offset;
    } cases[] = {{3, 0, 9, 4}, {3, id("INFO"), 13, 4}, {4, 0, 8, 4}, {4, id("WAVE"), 12, 4}};
    for (const Case& c : cases) {
        _HFile* s = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
        ZKIO_WriteZeros(s, c.start);
        int64_t at = -1;
        EXPECT_EQ(AUDIOWAV_WriteChunkHeaderEx2(s, id("abcd"), 7, c.form, &at), 1);
        EXPECT_EQ(at, c.offset);
        EXPECT_EQ(ZKIO_FilePosition(s), c.start + c.bytes);
        ZKIO_CloseFile(s);
    }
}

TEST_F(WavChunks, RewriteFileHeaderFollowsTheLength) {
    std::vector<uint8_t> v = header("RIFF", 0, "WAVE");
    v.resize(100, 0);
    _HFile* s = openFile(v, "u");
    ASSERT_TRUE(s);
    EXPECT_EQ(AUDIOWAV_RewriteFileHeader(s), 1);
    EXPECT_EQ(le32At(s, 4), 92u);
    ZKIO_CloseFile(s);
    s = openFile(v, "r");
    EXPECT_EQ(AUDIOWAV_RewriteFileHeader(s), 0); // read-only
    ZKIO_CloseFile(s);

    // A 5 GiB RF64 file: the 32-bit field says "see ds64".
    std::vector<uint8_t> r = header("RF64", 0, "WAVE");
    putId(r, "ds64");
    put32(r, 28);
    r.resize(r.size() + 28, 0);
    putId(r, "data");
    put32(r, 0xFFFFFFFFu);
    s = openFile(r, "u");
    const int64_t length = 5 * (int64_t(1) << 30);
    ASSERT_TRUE(ZKIO_Truncate(s, length));
    EXPECT_EQ(AUDIOWAV_RewriteFileHeader(s), 1);
    EXPECT_EQ(le32At(s, 4), 0xFFFFFFFFu);
    EXPECT_EQ(le64At(s, 20), uint64_t(length - 8));
    ZKIO_CloseFile(s);

    std::vector<uint8_t> noDs64 = header("RF64", 0, "WAVE");
    putId(noDs64, "data");
    put32(noDs64, 0);
    s = openFile(noDs64, "u");
    EXPECT_EQ(AUDIOWAV_RewriteFileHeader(s), 0);
    ZKIO_CloseFile(s);
}

// A RIFF file whose data outgrows 32-bit sizes becomes RF64 in the room its JUNK chunk kept.
TEST_F(WavChunks, LargeRiffFileTurnsIntoRf64) {
    for (bool reserved : {true, false}) {
        std::vector<uint8_t> v = header("RIFF", 0xFFFFFFFFu, "WAVE");
        if (reserved) {
            putId(v, "JUNK");
            put32(v, 28);
            v.resize(v.size() + 28, 0);
        }
        putId(v, "fmt ");
        put32(v, 16);
        v.resize(v.size() + 16, 0);
        putId(v, "data");
        put32(v, 0xFFFFFFFFu);
        const int64_t headerBytes = int64_t(v.size());
        _HFile* s = openFile(v, "u");
        const int64_t dataBytes = 5 * (int64_t(1) << 30) + 1; // odd: a pad byte follows
        ASSERT_TRUE(ZKIO_Truncate(s, headerBytes + dataBytes));
        ASSERT_TRUE(ZKIO_Seek(s, 0, 0));
        if (!reserved) {
            LogCapture log;
            EXPECT_EQ(AUDIOWAV_FinishFileHeader(s, dataBytes, dataBytes), 0);
            EXPECT_EQ(le32At(s, 0), id("RIFF"));
            ZKIO_CloseFile(s);
            continue;
        }
        ASSERT_EQ(AUDIOWAV_FinishFileHeader(s, dataBytes, dataBytes), 1);
        const int64_t length = ZKIO_FileSize(s);
        EXPECT_EQ(length, headerBytes + dataBytes + 1);
        EXPECT_EQ(le32At(s, 0), id("RF64"));
        EXPECT_EQ(le32At(s, 4), 0xFFFFFFFFu);
        EXPECT_EQ(le32At(s, 12), id("ds64"));
        EXPECT_EQ(le32At(s, 16), 28u);
        EXPECT_EQ(le64At(s, 20), uint64_t(length - 8));
        EXPECT_EQ(le64At(s, 28), uint64_t(dataBytes));
        EXPECT_EQ(le64At(s, 36), uint64_t(dataBytes));
        EXPECT_EQ(le32At(s, headerBytes - 4), 0xFFFFFFFFu);
        ZKIO_CloseFile(s);
    }
}

TEST_F(WavChunks, GuidsUseTheStandardByteOrder) {
    const _AUDIOGUID fmt{0x20746D66, 0xACF3, 0x11D3, 0x8CD100C04F8EDB8Aull};
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
    ASSERT_EQ(AUDIOWAV_WriteGUID(s, fmt), 1);
    int64_t size = 0;
    const auto* bytes = static_cast<const uint8_t*>(ZKIO_GetMemoryStreamData(s, &size));
    const std::vector<uint8_t> expected = {0x66, 0x6D, 0x74, 0x20, 0xF3, 0xAC, 0xD3, 0x11,
                                           0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
    ASSERT_EQ(size, 16);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 16), expected);
    ZKIO_Seek(s, 0, 0);
    _AUDIOGUID back{};
    ASSERT_EQ(AUDIOWAV_ReadGUID(s, &back), 1);
    EXPECT_TRUE(AUDIOWAV_CompareGUID(back, fmt));
    back.data4 ^= 1;
    EXPECT_FALSE(AUDIOWAV_CompareGUID(back, fmt));
    ZKIO_CloseFile(s);
}

} // namespace
