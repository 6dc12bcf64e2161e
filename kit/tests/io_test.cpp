#include <gtest/gtest.h>

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/kio_scratch.h"
#include "support/log_capture.h"
#include "zavokit/zk_io.h"

using kiotest::readFileText;
using kiotest::ScratchDir;
using kiotest::writeFileText;

namespace {

std::string readAllOf(_HFile* f) {
    std::string out;
    char buf[7]; // odd size on purpose: crosses buffer edges
    int64_t n;
    while ((n = ZKIO_ReadData(f, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    return out;
}

} // namespace

TEST(Io, ModesAndOpenErrors) {
    ScratchDir dir;
    const std::string path = dir.file("a.bin");
    struct Case {
        const char* name;
        std::string file;
        const char* mode;
        bool opens;
        int error;
        ZKIOOPENMODE bits;
    } cases[] = {
        {"read missing", path, "r", false, ZKIO_OPEN_NOT_FOUND, 0},
        {"update missing", path, "u[suppress_messages=1]", false, ZKIO_OPEN_NOT_FOUND, 0},
        {"create", path, "w", true, 0, 14},
        {"read", path, "rb", true, 0, 2},
        {"update", path, "u", true, 0, 6},
        {"read-write", path, "rw", true, 0, 6},
        {"append", path, "a", true, 0, 22},
        {"bad mode", path, "x", false, ZKIO_OPEN_INVALID_NAME, 0},
        {"unclosed option", path, "r[buffered=1", false, ZKIO_OPEN_INVALID_NAME, 0},
        {"folder", dir.path(), "r", false, ZKIO_OPEN_INVALID_NAME, 0},
        {"unknown scheme", "nosuch://x", "r", false, ZKIO_OPEN_INVALID_NAME, 0},
        {"missing folder", dir.file("no/such/file"), "w", false, ZKIO_OPEN_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        _HFile* f = ZKIO_Open(c.file.c_str(), c.mode);
        EXPECT_EQ(f != nullptr, c.opens) << c.name;
        EXPECT_EQ(ZKIO_GetLastOpenError(), c.error) << c.name;
        if (f) {
            EXPECT_EQ(ZKIO_CurrentOpenMode(f), c.bits) << c.name;
        }
        ZKIO_CloseFile(f);
    }
    EXPECT_EQ(ZKIO_Open(nullptr, "r"), nullptr);
    EXPECT_EQ(ZKIO_GetLastOpenError(), ZKIO_OPEN_INVALID_NAME);
}

TEST(Io, ReadWriteSeekAcrossBufferAndModes) {
    ScratchDir dir;
    const std::string path = dir.file("data.bin");
    _HFile* f = ZKIO_Open(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::string expected;
    for (int i = 0; i < 20000; ++i)
        expected += static_cast<char>('a' + i % 26);
    ASSERT_EQ(ZKIO_WriteData(f, expected.data(), 5), 5); // buffered
    ASSERT_EQ(ZKIO_WriteData(f, expected.data() + 5, 19995), 19995);
    EXPECT_EQ(ZKIO_FileSize(f), 20000); // pending bytes count
    ASSERT_EQ(ZKIO_Seek(f, 10, 0), 1);
    ASSERT_EQ(ZKIO_WriteData(f, "XY", 2), 2);
    expected.replace(10, 2, "XY");
    ASSERT_EQ(ZKIO_Seek(f, 8, 0), 1); // read back over the pending write
    char four[4];
    ASSERT_EQ(ZKIO_ReadData(f, four, 4), 4);
    EXPECT_EQ(std::string(four, 4), expected.substr(8, 4));
    ASSERT_EQ(ZKIO_Seek(f, -2, 1), 1);
    EXPECT_EQ(ZKIO_FilePosition(f), 10);
    ASSERT_EQ(ZKIO_Seek(f, -3, 2), 1);
    EXPECT_EQ(ZKIO_FilePosition(f), 19997);
    EXPECT_EQ(ZKIO_Seek(f, -1, 0), 0);
    ASSERT_EQ(ZKIO_CloseFile(f), 1);
    EXPECT_EQ(readFileText(path), expected);

    f = ZKIO_Open(path.c_str(), "r[buffered=0]");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ZKIO_GetReadBufferSize(f), 0);
    EXPECT_EQ(readAllOf(f), expected);
    EXPECT_EQ(ZKIO_IsEndOfFile(f), 1);
    EXPECT_EQ(ZKIO_Seek(f, 20001, 0), 0); // read-only: not past the end
    EXPECT_EQ(ZKIO_Seek(f, 20000, 0), 1);
    char c;
    EXPECT_EQ(ZKIO_ReadData(f, &c, 1), 0);
    EXPECT_EQ(ZKIO_WriteData(f, "z", 1), -1); // not writable
    ASSERT_EQ(ZKIO_SetReadBufferSize(f, 16384), 1);
    ASSERT_EQ(ZKIO_Seek(f, 0, 0), 1);
    EXPECT_EQ(readAllOf(f), expected);
    ZKIO_CloseFile(f);

    f = ZKIO_Open(path.c_str(), "a");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ZKIO_WriteData(f, "END", 3), 3);
    ZKIO_CloseFile(f);
    EXPECT_EQ(readFileText(path), expected + "END");
}

TEST(Io, PeekAndWriteOneByte) {
    _HFile* f = ZKIO_CreateMemoryStream("peek", nullptr, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ZKIO_WriteChar(f, 0x1FE), 0xFE); // only the low byte
    EXPECT_EQ(ZKIO_WriteChar(f, 'a'), 'a');
    ASSERT_EQ(ZKIO_Seek(f, 0, 0), 1);
    EXPECT_EQ(ZKIO_PeekChar(f), 0xFE);
    EXPECT_EQ(ZKIO_FilePosition(f), 0);
    ASSERT_EQ(ZKIO_Seek(f, 1, 0), 1);
    EXPECT_EQ(ZKIO_PeekChar(f), 'a');
    ASSERT_EQ(ZKIO_Seek(f, 0, 2), 1);
    EXPECT_EQ(ZKIO_PeekChar(f), -1);
    EXPECT_EQ(ZKIO_FilePosition(f), 2);
    ZKIO_CloseFile(f);
}

TEST(Io, TypedValuesBothByteOrders) {
    _HFile* f = ZKIO_CreateMemoryStream("typed", nullptr, 0);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(ZKIO_PutByte(f, 0xAB) && ZKIO_PutLEu16(f, 0x1234) && ZKIO_PutBEu16(f, 0x1234) &&
                ZKIO_PutLEu32(f, 0x89ABCDEF) && ZKIO_PutBEu32(f, 0x89ABCDEF) && ZKIO_PutLE64(f, -2) &&
                ZKIO_PutBE64(f, 0x0102030405060708) && ZKIO_PutLEf32(f, 1.5f) && ZKIO_PutBEf32(f, -2.25f) &&
                ZKIO_PutLEf64(f, 0.1) && ZKIO_PutBEf64(f, 1e300));
    int64_t size = 0;
    auto* bytes = static_cast<const uint8_t*>(ZKIO_GetMemoryStreamData(f, &size));
    ASSERT_EQ(size, 1 + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 4 + 8 + 8);
    const uint8_t head[] = {0xAB, 0x34, 0x12, 0x12, 0x34, 0xEF, 0xCD, 0xAB, 0x89, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(std::memcmp(bytes, head, sizeof head), 0);
    EXPECT_EQ(bytes[21], 0x01); // BE64 starts with its high byte
    EXPECT_EQ(bytes[28], 0x08);

    ASSERT_EQ(ZKIO_Seek(f, 0, 0), 1);
    uint8_t b;
    uint16_t le16, be16;
    uint32_t le32, be32;
    int64_t le64, be64;
    float lf, bf;
    double ld, bd;
    ASSERT_TRUE(ZKIO_GetByte(f, &b) && ZKIO_GetLEu16(f, &le16) && ZKIO_GetBEu16(f, &be16) &&
                ZKIO_GetLEu32(f, &le32) && ZKIO_GetBEu32(f, &be32) && ZKIO_GetLE64(f, &le64) &&
                ZKIO_GetBE64(f, &be64) && ZKIO_GetLEf32(f, &lf) && ZKIO_GetBEf32(f, &bf) &&
                ZKIO_GetLEf64(f, &ld) && ZKIO_GetBEf64(f, &bd));
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(le16, 0x1234);
    EXPECT_EQ(be16, 0x1234);
    EXPECT_EQ(le32, 0x89ABCDEFu);
    EXPECT_EQ(be32, 0x89ABCDEFu);
    EXPECT_EQ(le64, -2);
    EXPECT_EQ(be64, 0x0102030405060708);
    EXPECT_EQ(lf, 1.5f);
    EXPECT_EQ(bf, -2.25f);
    EXPECT_EQ(ld, 0.1);
    EXPECT_EQ(bd, 1e300);
    uint32_t untouched = 7;
    EXPECT_EQ(ZKIO_GetBEu32(f, &untouched), 0); // at the end
    EXPECT_EQ(untouched, 7u);
    ASSERT_EQ(ZKIO_Seek(f, -3, 2), 1);
    EXPECT_EQ(ZKIO_GetBEu32(f, &untouched), 0); // truncated value
    ZKIO_CloseFile(f);
}

TEST(Io, InsertPrependTruncateAndCopies) {
    ScratchDir dir;
    const std::string path = dir.file("edit.bin");
    writeFileText(path, "HEADERbody");
    _HFile* f = ZKIO_Open(path.c_str(), "u");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ZKIO_Seek(f, 6, 0), 1);
    ASSERT_EQ(ZKIO_InsertData(f, 3), 1);
    EXPECT_EQ(ZKIO_FilePosition(f), 6);
    ASSERT_EQ(ZKIO_WriteData(f, "new", 3), 3);
    ASSERT_EQ(ZKIO_PrependData(f, 2), 1);
    EXPECT_EQ(ZKIO_FilePosition(f), 0);
    ASSERT_EQ(ZKIO_WriteData(f, ">>", 2), 2);
    ASSERT_EQ(ZKIO_Flush(f), 1);
    EXPECT_EQ(readFileText(path), ">>HEADERnewbody");
    ASSERT_EQ(ZKIO_Seek(f, 11, 0), 1);
    ASSERT_EQ(ZKIO_Truncate(f, -1), 1); // at the position
    EXPECT_EQ(ZKIO_FileSize(f), 11);
    ASSERT_EQ(ZKIO_Truncate(f, 4), 1);
    EXPECT_EQ(ZKIO_FilePosition(f), 4);
    ZKIO_CloseFile(f);
    EXPECT_EQ(readFileText(path), ">>HE");

    // A large insert moves data in several chunks.
    std::string big(3 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    writeFileText(path, big);
    f = ZKIO_Open(path.c_str(), "u");
    ASSERT_EQ(ZKIO_Seek(f, 1000, 0), 1);
    ASSERT_EQ(ZKIO_InsertData(f, 5), 1);
    ZKIO_CloseFile(f);
    EXPECT_EQ(readFileText(path), big.substr(0, 1000) + std::string(5, '\0') + big.substr(1000));

    _HFile* src = ZKIO_CreateMemoryStream(nullptr, "0123456789", 10);
    _HFile* dst = ZKIO_CreateTempFileEx(".tmp");
    ASSERT_NE(dst, nullptr);
    const std::string tempName = ZKIO_GetFileName(dst);
    struct stat st {};
    ASSERT_EQ(stat(tempName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(tempName.substr(tempName.size() - 4), ".tmp");
    ASSERT_EQ(ZKIO_Seek(src, 3, 0), 1);
    EXPECT_EQ(ZKIO_CopyHFileToHFileEx(src, dst, -1, -1), 7); // from the current position
    EXPECT_EQ(ZKIO_CopyHFileChunkToHFile(src, 1, 2, dst), 2);
    ASSERT_EQ(ZKIO_Seek(src, 0, 0), 1);
    EXPECT_EQ(ZKIO_CopyDataFromHFileEx(dst, src, 3), 3);
    EXPECT_EQ(ZKIO_CopyHFileToHFileEx(src, dst, 8, 100), 2);   // fewer at the end
    EXPECT_EQ(ZKIO_CopyHFileChunkToHFile(src, 11, 1, dst), 0); // nothing beyond the end
    ASSERT_EQ(ZKIO_Seek(dst, 0, 0), 1);
    EXPECT_EQ(readAllOf(dst), "3456789"
                              "12"
                              "012"
                              "89");
    ZKIO_CloseFile(dst);
    EXPECT_NE(stat(tempName.c_str(), &st), 0); // removed at close
    ZKIO_CloseFile(src);
}

TEST(Io, WriteTextIgnoresTheLocaleAndReadOnlyMarkRefusesWrites) {
    _HFile* f = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
    EXPECT_EQ(ZKIO_WriteText(f, "%d\t%.2f|%s", 42, 0.5, "x"), 9);
    int64_t size;
    auto* p = static_cast<const char*>(ZKIO_GetMemoryStreamData(f, &size));
    EXPECT_EQ(std::string(p, size), "42\t0.50|x");
    EXPECT_TRUE(ZKIO_IsWritable(f));
    ZKIO_SetReadOnly(f);
    EXPECT_FALSE(ZKIO_IsWritable(f));
    EXPECT_EQ(ZKIO_WriteData(f, "x", 1), -1);
    ZKIO_CloseFile(f);
}

TEST(Io, StreamAndListNames) {
    ScratchDir dir;
    writeFileText(dir.file("song.wav"), "RIFF");
    struct Case {
        std::string name;
        bool opens;
        const char* params;
        std::string fileName;
    } cases[] = {
        {"stream://" + dir.file("song.wav") + "|audio-offset=2.5,label=x", true, "audio-offset=2.5,label=x",
         dir.file("song.wav")},
        {"stream://" + dir.file("song.wav"), true, nullptr, dir.file("song.wav")},
        {"file://" + dir.file("song.wav"), true, nullptr, dir.file("song.wav")},
        {"list://" + dir.file("link.zavo") + "|song.wav", true, nullptr, dir.file("song.wav")},
        {"list://" + dir.file("link.zavo") + "|" + dir.file("song.wav"), true, nullptr, dir.file("song.wav")},
        {"stream://stream://" + dir.file("song.wav") + "|a=1|b=2", true, "b=2,a=1", dir.file("song.wav")},
        {"list://" + dir.file("link.zavo"), false, nullptr, ""},
        {"stream://popen://rm -rf /|x=1", false, nullptr, ""}, // trusted-only schemes never nest
        {"list://" + dir.file("a.zavo") + "|qiodevice://0x1234", false, nullptr, ""},
    };
    for (const Case& c : cases) {
        _HFile* f = ZKIO_Open(c.name.c_str(), "r[suppress_messages=1]");
        ASSERT_EQ(f != nullptr, c.opens) << c.name;
        if (!f) continue;
        const char* params = ZKIO_GetExtraParams(f);
        EXPECT_STREQ(params, c.params) << c.name;
        EXPECT_EQ(ZKIO_GetFileName(f), c.fileName) << c.name;
        EXPECT_EQ(readAllOf(f), "RIFF") << c.name;
        ZKIO_CloseFile(f);
    }
    EXPECT_EQ(ZKIO_FileKind(("list://" + dir.file("x.zavo") + "|song.wav").c_str()), ZKIO_KIND_FILE);
    EXPECT_EQ(ZKIO_FileKind(dir.path().c_str()), ZKIO_KIND_FOLDER);
    EXPECT_EQ(ZKIO_FileKind(dir.file("none").c_str()), ZKIO_KIND_MISSING);
    EXPECT_EQ(ZKIO_FileExists(dir.file("song.wav").c_str()), 1);
    EXPECT_EQ(ZKIO_FileExists(dir.path().c_str()), 0);
    EXPECT_TRUE(ZKIO_IsDirectory(dir.path().c_str()));
    EXPECT_TRUE(ZKIO_IsRegularFile(dir.file("song.wav").c_str()));
    EXPECT_EQ(ZKIO_FileSizeOnDiskEx(dir.file("song.wav").c_str(), 2), 4);
    EXPECT_EQ(ZKIO_FileSizeOnDiskEx(dir.file("song.wav").c_str(), 7), 4);
    EXPECT_EQ(ZKIO_FileSizeOnDiskEx(dir.file("none").c_str(), 2), -1);
    const _ZKtime t = ZKIO_GetFileTime(dir.file("song.wav").c_str(), 2);
    EXPECT_GE(t.year, 2024);
    EXPECT_GE(t.month, 1);
    const _ZKtime none = ZKIO_GetFileTime(dir.file("none").c_str(), 2);
    EXPECT_EQ(none.year, 0);
}

TEST(Io, InfoOfAnOpenFile) {
    ScratchDir dir;
    writeFileText(dir.file("i.bin"), "12345");
    _HFile* f = ZKIO_Open(dir.file("i.bin").c_str(), "r");
    _ZKIOINFO info;
    ASSERT_EQ(ZKIO_GetInfo(f, &info), 1);
    EXPECT_EQ(info.size, 5);
    EXPECT_EQ(info.readOnly, 1);
    EXPECT_EQ(info.regularFile, 1);
    EXPECT_EQ(info.randomAccess, 1);
    EXPECT_GE(info.modificationTime.year, 2024);
    ZKIO_CloseFile(f);
}

// A fake scheme "fake://" over a string held by the handle.
namespace {

struct FakeHandle {
    std::string data;
    int64_t pos = 0;
};
int g_fakeInits = 0;
int g_fakeCloses = 0;

void* fakeOpen(const _ZKIOHANDLER*, const char* name, ZKIOOPENMODE, const char* parameters) {
    if (strncasecmp(name, "fake://hello", 12) != 0) return nullptr;
    auto* h = new FakeHandle;
    h->data = std::string("hello, ") + (parameters ? parameters : "");
    return h;
}
int fakeClose(void* h) {
    ++g_fakeCloses;
    delete static_cast<FakeHandle*>(h);
    return 1;
}
int64_t fakeRead(void* p, void* buffer, int64_t count) {
    auto* h = static_cast<FakeHandle*>(p);
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(h->data.size()) - h->pos);
    std::memcpy(buffer, h->data.data() + h->pos, static_cast<size_t>(n));
    h->pos += n;
    return n;
}
int fakeSeek(void* p, int64_t offset, int origin) {
    auto* h = static_cast<FakeHandle*>(p);
    if (origin != 0 || offset < 0 || offset > static_cast<int64_t>(h->data.size())) return 0;
    h->pos = offset;
    return 1;
}
int64_t fakeSize(void* p) {
    return static_cast<int64_t>(static_cast<FakeHandle*>(p)->data.size());
}
int fakeInit() {
    return ++g_fakeInits;
}
int fakeKind(const char* name) {
    return strncasecmp(name, "fake://hello", 12) == 0 ? ZKIO_KIND_REMOTE : 0;
}
const char* fakeMime(void*) {
    return "text/plain";
}

_ZKIOHANDLER makeFake() {
    _ZKIOHANDLER h{};
    h.scheme = "fake";
    h.openModeMask = ZKIO_MODE_READ;
    h.open = fakeOpen;
    h.close = fakeClose;
    h.read = fakeRead;
    h.seek = fakeSeek;
    h.size = fakeSize;
    h.mimeType = fakeMime;
    h.initialize = fakeInit;
    h.kind = fakeKind;
    return h;
}

} // namespace

TEST(Io, HandlerRecordWithAFakeScheme) {
    static_assert(sizeof(_ZKIOHANDLER) == 26 * sizeof(void*), "26 pointer-sized words");
    static const _ZKIOHANDLER fake = makeFake();
    EXPECT_EQ(ZKIO_Open("fake://hello", "r[suppress_messages=1]"), nullptr); // not installed yet
    ASSERT_EQ(ZKIO_AddIOHandler(&fake), 1);
    EXPECT_EQ(g_fakeInits, 1);
    EXPECT_EQ(ZKIO_AddIOHandler(&fake), 1); // the same record again
    EXPECT_EQ(g_fakeInits, 1);
    _ZKIOHANDLER other = makeFake();
    EXPECT_EQ(ZKIO_AddIOHandler(&other), 0); // scheme taken
    _ZKIOHANDLER builtin = makeFake();
    builtin.scheme = "stream";
    EXPECT_EQ(ZKIO_AddIOHandler(&builtin), 0);

    _HFile* f = ZKIO_Open("FAKE://hello|user=7", "r[wait=5]");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(ZKIO_IsSeekable(f));
    EXPECT_STREQ(ZKIO_GetExtraParams(f), "user=7");
    EXPECT_STREQ(ZKIO_GetMimeType(f), "text/plain");
    EXPECT_STREQ(ZKIO_GetFileName(f), "FAKE://hello|user=7"); // no name slot: the name as opened
    EXPECT_EQ(ZKIO_FileSize(f), 13);
    char buf[16] = {};
    EXPECT_EQ(ZKIO_ReadData(f, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    ASSERT_EQ(ZKIO_Seek(f, 7, 0), 1);
    EXPECT_EQ(ZKIO_ReadData(f, buf, 16), 6);
    EXPECT_EQ(std::string(buf, 6), "wait=5"); // the option text reached the handler
    EXPECT_EQ(ZKIO_IsEndOfFile(f), 1);
    EXPECT_EQ(ZKIO_WriteData(f, "x", 1), -1);
    EXPECT_EQ(ZKIO_Truncate(f, 0), 0);
    EXPECT_EQ(ZKIO_CloseFile(f), 1);
    EXPECT_EQ(g_fakeCloses, 1);

    EXPECT_EQ(ZKIO_Open("fake://hello", "w[suppress_messages=1]"), nullptr); // outside the mode mask
    EXPECT_EQ(ZKIO_GetLastOpenError(), ZKIO_OPEN_INVALID_NAME);
    EXPECT_EQ(ZKIO_Open("fake://other", "r[suppress_messages=1]"), nullptr);
    EXPECT_EQ(ZKIO_GetLastOpenError(), ZKIO_OPEN_NOT_FOUND);
    EXPECT_EQ(ZKIO_FileKind("fake://hello"), ZKIO_KIND_REMOTE);
    EXPECT_EQ(ZKIO_FileExists("fake://hello"), 1);
    EXPECT_EQ(ZKIO_FileExists("fake://other"), 0);

    // A stream name around the scheme; the handler's own kit stream inside.
    f = ZKIO_Open("stream://fake://hello|audio-offset=1", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(ZKIO_GetExtraParams(f), "audio-offset=1");
    ZKIO_CloseFile(f);

    ASSERT_EQ(ZKIO_DelIOHandler(&fake), 1);
    EXPECT_EQ(ZKIO_DelIOHandler(&fake), 0);
    EXPECT_EQ(ZKIO_Open("fake://hello", "r[suppress_messages=1]"), nullptr);
}

// A scheme whose open answers a stream of the kit and whose slots are the kit's own calls.
namespace {

std::string g_stackedTarget;

void* stackedOpen(const _ZKIOHANDLER*, const char*, ZKIOOPENMODE, const char*) {
    _HFile* inner = ZKIO_Open(g_stackedTarget.c_str(), "r");
    if (inner) ZKIO_SetExtraParams(inner, "ddp-offset-bytes=4,ddp-window-bytes=8");
    return inner;
}

} // namespace

TEST(Io, HandlerSlotsMayBeTheKitsOwnCalls) {
    ScratchDir dir;
    writeFileText(dir.file("main.img"), "0123456789abcdef");
    g_stackedTarget = dir.file("main.img");
    static _ZKIOHANDLER stacked{};
    stacked.scheme = "stacked";
    stacked.openModeMask = ZKIO_MODE_READ;
    stacked.open = stackedOpen;
    stacked.close = reinterpret_cast<int (*)(void*)>(&ZKIO_CloseFile);
    stacked.read = reinterpret_cast<int64_t (*)(void*, void*, int64_t)>(&ZKIO_ReadData);
    stacked.seek = reinterpret_cast<int (*)(void*, int64_t, int)>(&ZKIO_Seek);
    stacked.size = reinterpret_cast<int64_t (*)(void*)>(&ZKIO_FileSize);
    stacked.fileName = reinterpret_cast<const char* (*)(void*)>(&ZKIO_GetFileName);
    stacked.extraParams = reinterpret_cast<const char* (*)(void*)>(&ZKIO_GetExtraParams);
    ASSERT_EQ(ZKIO_AddIOHandler(&stacked), 1);
    _HFile* f = ZKIO_Open("stacked:///anything|track=2", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(ZKIO_GetExtraParams(f), "ddp-offset-bytes=4,ddp-window-bytes=8");
    EXPECT_EQ(ZKIO_GetFileName(f), dir.file("main.img"));
    ASSERT_EQ(ZKIO_Seek(f, 4, 0), 1);
    EXPECT_EQ(readAllOf(f), "456789abcdef");
    EXPECT_EQ(ZKIO_CloseFile(f), 1);
    ZKIO_DelIOHandler(&stacked);
}

namespace {

// A real program-running scheme: "popen://COMMAND" runs COMMAND through the shell and reads its
// output.
void* programOpen(const _ZKIOHANDLER*, const char* name, ZKIOOPENMODE, const char*) {
    const char* command = std::strstr(name, "://");
    return command ? ::popen(command + 3, "r") : nullptr;
}
int programClose(void* h) {
    return ::pclose(static_cast<FILE*>(h)) != -1 ? 1 : 0;
}
int64_t programRead(void* h, void* buffer, int64_t count) {
    return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), static_cast<FILE*>(h)));
}

_ZKIOHANDLER programHandler() {
    _ZKIOHANDLER h{};
    h.scheme = "popen";
    h.options.sequential = 1;
    h.openModeMask = ZKIO_MODE_READ;
    h.open = programOpen;
    h.close = programClose;
    h.read = programRead;
    return h;
}

} // namespace

TEST(Io, ProgramSchemesOpenOnlyThroughTheTrustedOpenAndNeverNested) {
    static const _ZKIOHANDLER program = programHandler();
    ASSERT_EQ(ZKIO_AddIOHandler(&program), 1);
    ScratchDir dir;
    writeFileText(dir.file("a.zavo"), "x");
    const std::string marker = dir.file("marker");
    const std::string command = "popen://touch '" + marker + "'; echo ran";
    const std::string refused[] = {
        command,
        "POPEN://touch '" + marker + "'",
        "stream://" + command + "|x=1",
        "list://" + dir.file("a.zavo") + "|" + command,
    };
    for (const std::string& name : refused) {
        for (const char* mode : {"r", "r[suppress_messages=1]", "w"}) {
            zktest::LogCapture log;
            EXPECT_EQ(ZKIO_Open(name.c_str(), mode), nullptr) << name << " " << mode;
            EXPECT_FALSE(log.texts().empty()) << name << " " << mode;
        }
        EXPECT_EQ(ZKIO_Open(command.c_str(), "r"), nullptr);
        EXPECT_EQ(ZKIO_GetLastOpenError(), ZKIO_OPEN_ACCESS_DENIED);
        if (name.rfind("stream://", 0) == 0 || name.rfind("list://", 0) == 0) {
            EXPECT_EQ(ZKIO_OpenTrusted(name.c_str(), "r[suppress_messages=1]"), nullptr) << name;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(marker)); // no command ever ran

    // The trusted entry runs it: the handler works, so the refusals above are real.
    _HFile* f = ZKIO_OpenTrusted(command.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readAllOf(f), "ran\n");
    EXPECT_EQ(ZKIO_CloseFile(f), 1);
    EXPECT_TRUE(std::filesystem::exists(marker));
    ZKIO_DelIOHandler(&program);
}

TEST(IoUtils, DeleteMoveAndSafeMove) {
    ScratchDir dir;
    const std::string a = dir.file("a"), b = dir.file("b"), c = dir.file("c");
    writeFileText(a, "A");
    writeFileText(b, "B");
    EXPECT_EQ(ZKIOUTILS_MoveFile(a.c_str(), b.c_str(), 0), 0); // no overwrite
    EXPECT_EQ(readFileText(b), "B");
    EXPECT_EQ(ZKIOUTILS_MoveFile(a.c_str(), b.c_str(), 1), 1);
    EXPECT_EQ(readFileText(b), "A");
    EXPECT_EQ(readFileText(a), "<missing>");
    EXPECT_EQ(ZKIOUTILS_MoveFile(a.c_str(), c.c_str(), 1), 0); // source gone

    writeFileText(c, "new content");
    chmod(b.c_str(), 0640);
    EXPECT_EQ(ZKIOUTILS_MoveFileSafe(c.c_str(), b.c_str()), 1);
    EXPECT_EQ(readFileText(b), "new content");
    struct stat st {};
    ASSERT_EQ(stat(b.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the target's permissions stay
    EXPECT_EQ(readFileText(c), "<missing>");

    const std::string sub = dir.file("sub");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    EXPECT_EQ(ZKIOUTILS_DeleteFile(b.c_str()), 1);
    EXPECT_EQ(ZKIOUTILS_DeleteFile(("file://" + sub).c_str()), 1); // an empty folder
    EXPECT_EQ(ZKIOUTILS_DeleteFile(b.c_str()), 0);
    EXPECT_EQ(ZKIOUTILS_DeleteFile("fake://x"), 0);
}

TEST(Io, ReadUnreadExistsAndReopeningNames) {
    ScratchDir dir;
    const std::string path = dir.file("a.bin");
    writeFileText(path, "xyz");
    for (const char* mode : {"r", "r[buffered=0]"}) {
        _HFile* f = ZKIO_Open(path.c_str(), mode);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ZKIO_UnReadChar(f, 'x'), -1);  // nothing read yet
        EXPECT_EQ(ZKIO_ReadChar(f), 'x');
        EXPECT_EQ(ZKIO_UnReadChar(f, 'x'), 'x');
        EXPECT_EQ(ZKIO_FilePosition(f), 0);
        char all[4] = {};
        EXPECT_EQ(ZKIO_ReadData(f, all, 3), 3);
        EXPECT_STREQ(all, "xyz");
        EXPECT_EQ(ZKIO_ReadChar(f), -1);
        char name[512];
        EXPECT_EQ(ZKIO_ComposeMetaHFileDescr(f, name, sizeof name), 1);
        EXPECT_EQ(std::string(name), path);
        EXPECT_EQ(ZKIO_ComposeMetaHFileDescr(f, name, 4), 0);  // too small
        ZKIO_CloseFile(f);
    }
    _HFile* f = ZKIO_Open(("stream://" + path + "|audio-offset=1").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char name[512];
    ASSERT_EQ(ZKIO_ComposeMetaHFileDescr(f, name, sizeof name), 1);
    EXPECT_EQ(std::string(name), "stream://" + path + "|audio-offset=1");
    ZKIO_CloseFile(f);
    _HFile* memory = ZKIO_CreateMemoryStream(nullptr, "ab", 2);
    EXPECT_EQ(ZKIO_ComposeMetaHFileDescr(memory, name, sizeof name), 0);
    ZKIO_CloseFile(memory);
    EXPECT_EQ(ZKIO_ReadChar(nullptr), -1);
    EXPECT_EQ(ZKIO_UnReadChar(nullptr, 0), -1);

    EXPECT_EQ(ZKIO_Exists(path.c_str()), 1);
    EXPECT_EQ(ZKIO_Exists(dir.file("").c_str()), 1);  // a folder exists too
    EXPECT_EQ(ZKIO_FileExists(dir.file("").c_str()), 0);
    EXPECT_EQ(ZKIO_Exists(dir.file("missing").c_str()), 0);
    EXPECT_EQ(ZKIO_Exists(nullptr), 0);
}
