// Updating the tags of existing WAV files, and tags through a signal's save and open.
#include "support/file_fixtures.h"
#include "support/le_bytes.h"
#include "support/signal_fixture.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"
#include "zavosignal/audio_signalio.h"
#include "zavosignal/audio_wav.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace sigtest;

namespace {

struct StreamCloser {
    void operator()(_HFile* s) const { ZKIO_CloseFile(s); }
};
using StreamPtr = std::unique_ptr<_HFile, StreamCloser>;
struct MetaCloser {
    void operator()(_AUDIOMETADATA* m) const { AUDIOMETADATA_Destroy(m); }
};
using MetaPtr = std::unique_ptr<_AUDIOMETADATA, MetaCloser>;

uint32_t le32(const std::vector<uint8_t>& v, size_t at) {
    uint32_t x = 0;
    std::memcpy(&x, v.data() + at, 4);
    return x;
}

std::string idAt(const std::vector<uint8_t>& v, size_t at) {
    return std::string(reinterpret_cast<const char*>(v.data() + at), 4);
}

std::vector<std::string> order(const std::vector<uint8_t>& v) {
    std::vector<std::string> out;
    size_t at = 12;
    while (at + 8 <= v.size()) {
        std::string id = idAt(v, at);
        const uint32_t size = le32(v, at + 4);
        if (id == "LIST") id = idAt(v, at + 8);
        out.push_back(id);
        at += 8 + size + (size & 1);
    }
    return out;
}

std::vector<uint8_t> infoList(const std::string& title) {
    std::vector<uint8_t> v;
    putId(v, "LIST");
    const uint32_t entry = uint32_t(title.size() + 1);
    put32(v, 4 + 8 + ((entry + 1) & ~1u));
    putId(v, "INFO");
    putId(v, "INAM");
    put32(v, entry);
    v.insert(v.end(), title.begin(), title.end());
    v.push_back(0);
    if (entry & 1) v.push_back(0);
    return v;
}

std::vector<uint8_t> wave(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    return sigtest::smallWave(before, after);
}

std::vector<uint8_t> junk(uint32_t size) {
    std::vector<uint8_t> v;
    putId(v, "JUNK");
    put32(v, size);
    v.insert(v.end(), size, 0);
    return v;
}

MetaPtr titled(const char* title) {
    MetaPtr m(AUDIOMETADATA_Create());
    AUDIOMETADATA_SetTitle(m.get(), title);
    return m;
}

std::string titleOf(const std::string& path, int tag = 3) {
    MetaPtr m(AUDIOMETADATA_Read(path.c_str(), tag, ""));
    const char* t = m ? AUDIOMETADATA_GetTitle(m.get()) : nullptr;
    return t ? t : "";
}

// "wavquota://PATH": the file at PATH, whose writes fail once the file would outgrow the quota
// (a full disk). Random access, unbuffered by the kit.
std::atomic<int64_t> g_quota{INT64_MAX};

struct QuotaFile {
    int fd;
};

void* quotaOpen(const _ZKIOHANDLER*, const char* name, ZKIOOPENMODE mode, const char*) {
    const char* path = name + std::strlen("wavquota://");
    const int flags = (mode & ZKIO_MODE_WRITE) ? O_RDWR | ((mode & ZKIO_MODE_CREATE) ? O_CREAT | O_TRUNC : 0) : O_RDONLY;
    const int fd = ::open(path, flags, 0644);
    return fd < 0 ? nullptr : new QuotaFile{fd};
}
int quotaClose(void* h) {
    ::close(static_cast<QuotaFile*>(h)->fd);
    delete static_cast<QuotaFile*>(h);
    return 1;
}
int64_t quotaRead(void* h, void* buffer, int64_t count) {
    return ::read(static_cast<QuotaFile*>(h)->fd, buffer, size_t(count));
}
int64_t quotaWrite(void* h, const void* buffer, int64_t count) {
    const int fd = static_cast<QuotaFile*>(h)->fd;
    if (::lseek(fd, 0, SEEK_CUR) + count > g_quota.load()) return -1;
    return ::write(fd, buffer, size_t(count));
}
int quotaSeek(void* h, int64_t offset, int origin) {
    return ::lseek(static_cast<QuotaFile*>(h)->fd, offset, origin) >= 0 ? 1 : 0;
}
int64_t quotaSize(void* h) {
    struct stat st {};
    return ::fstat(static_cast<QuotaFile*>(h)->fd, &st) == 0 ? st.st_size : -1;
}
int64_t quotaPosition(void* h) {
    return ::lseek(static_cast<QuotaFile*>(h)->fd, 0, SEEK_CUR);
}
int quotaTruncate(void* h, int64_t length) {
    return ::ftruncate(static_cast<QuotaFile*>(h)->fd, length) == 0 ? 1 : 0;
}

const _ZKIOHANDLER kQuota = [] {
    _ZKIOHANDLER h{};
    h.scheme = "wavquota";
    h.open = quotaOpen;
    h.close = quotaClose;
    h.read = quotaRead;
    h.write = quotaWrite;
    h.seek = quotaSeek;
    h.size = quotaSize;
    h.position = quotaPosition;
    h.truncate = quotaTruncate;
    return h;
}();

} // namespace

TEST(WavMetaUpdate, TagsAtTheEndAreReplacedInPlace) {
    ScratchDir dir;
    const std::string path = dir.path("a.wav"), unused = dir.path("unused.wav");
    const std::vector<uint8_t> file = wave({}, infoList("Old title"));
    writeFileBytes(path, file);
    MetaPtr m = titled("New");
    EXPECT_EQ(AUDIOWAVMETA_UpdateFile(m.get(), path.c_str(), unused.c_str()), 2);
    EXPECT_FALSE(ZKIO_FileExists(unused.c_str()));
    const std::vector<uint8_t> v = readFileBytes(path);
    // The title is also written as an ID3 chunk.
    EXPECT_EQ(order(v), (std::vector<std::string>{"fmt ", "data", "INFO", "id3 "}));
    EXPECT_EQ(le32(v, 4), v.size() - 8);
    EXPECT_TRUE(std::equal(file.begin() + 12, file.begin() + 60, v.begin() + 12)); // fmt and samples
    EXPECT_EQ(titleOf(path), "New");
}

TEST(WavMetaUpdate, AFillerInFrontOfFmtTakesTheRewrite) {
    ScratchDir dir;
    const std::string path = dir.path("b.wav"), destination = dir.path("b.new");
    writeFileBytes(path, wave(junk(28), infoList("Old")));
    MetaPtr m = titled("New");
    AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_BEXT_ENABLED, "1");
    AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_BEXT_DESCRIPTION, "D");
    EXPECT_EQ(AUDIOWAVMETA_UpdateFile(m.get(), path.c_str(), destination.c_str()), 1);
    const std::vector<uint8_t> v = readFileBytes(destination);
    EXPECT_EQ(order(v), (std::vector<std::string>{"JUNK", "fmt ", "data", "INFO", "id3 ", "bext"}));
    EXPECT_EQ(le32(v, 4), v.size() - 8);
    EXPECT_EQ(titleOf(destination), "New");
    EXPECT_EQ(titleOf(path), "Old"); // the source is untouched

    // Through the driver: the file is replaced and no temporary file stays behind.
    MetaPtr again = titled("Driver");
    EXPECT_EQ(AUDIOMETADATA_UpdateFile(again.get(), path.c_str(), 3, ""), 1);
    EXPECT_EQ(titleOf(path), "Driver");
    EXPECT_FALSE(AUDIOMETADATA_HasChanges(again.get()));
    EXPECT_EQ(filesIn(dir.path("")).size(), 2u) << "a temporary file was left";
    // Files that are not WAVE are refused and stay as they were.
    const std::string text = dir.path("t.wav");
    writeFileBytes(text, std::vector<uint8_t>(100, 'x'));
    EXPECT_EQ(AUDIOMETADATA_UpdateFile(again.get(), text.c_str(), 3, ""), 0);
    EXPECT_EQ(readFileBytes(text), std::vector<uint8_t>(100, 'x'));
    EXPECT_EQ(filesIn(dir.path("")).size(), 3u);
}

TEST(WavMetaUpdate, AFailedInPlaceUpdateKeepsTheOldTags) {
    ASSERT_EQ(ZKIO_AddIOHandler(&kQuota), 1);
    ScratchDir dir;
    const std::string path = dir.path("c.wav");
    const std::vector<uint8_t> file = wave({}, infoList("Old"));
    writeFileBytes(path, file);
    // The disk is full: the new, longer tags cannot be appended, and the rewrite has nowhere to go.
    g_quota = int64_t(file.size());
    MetaPtr m = titled("A much longer title than before");
    const std::string name = "wavquota://" + path;
    EXPECT_EQ(AUDIOWAVMETA_UpdateFile(m.get(), name.c_str(), dir.path("missing/dir.wav").c_str()), 0);
    EXPECT_EQ(readFileBytes(path), file);
    // With room the same update goes through in place.
    g_quota = INT64_MAX;
    EXPECT_EQ(AUDIOWAVMETA_UpdateFile(m.get(), name.c_str(), dir.path("unused").c_str()), 2);
    EXPECT_EQ(titleOf(path), "A much longer title than before");
    ZKIO_DelIOHandler(&kQuota);
}

TEST(WavMetaUpdate, ASignalRewritesTheTitleOfItsFile) {
    ScratchDir dir;
    const std::string path = dir.path("s.wav");
    SignalPtr s = makeSignal(48000, {ramp(100, -50.0f)});
    ASSERT_EQ(AUDIOSIGNAL_SaveEx(s.get(), path.c_str(), "WAV[nbits=16]", 0, nullptr), 1);
    const std::vector<uint8_t> saved = readFileBytes(path);
    ASSERT_EQ(AUDIOSIGNAL_CreateMetadata(s.get()), 1);
    AUDIOMETADATA_SetTitle(AUDIOSIGNAL_Metadata(s.get()), "Renamed");
    EXPECT_EQ(AUDIOSIGNAL_UpdateMetadata(s.get(), path.c_str(), "WAV"), 1);
    EXPECT_EQ(titleOf(path), "Renamed");
    const std::vector<uint8_t> updated = readFileBytes(path);
    // The samples did not change.
    const size_t data = updated.size() - (updated.size() - saved.size()) - 200;
    EXPECT_TRUE(std::equal(saved.end() - 200, saved.end(), updated.begin() + long(data)));
}

TEST(WavMetaSave, BextAndCartTakeTheReservedRoomAndTheTimeReferenceComesBack) {
    ScratchDir dir;
    const std::string path = dir.path("bwf.wav");
    std::vector<float> left(1000), right(1000);
    for (int i = 0; i < 1000; ++i) {
        left[size_t(i)] = float(i - 500) / 32768.0f;
        right[size_t(i)] = float(400 - i) / 32768.0f;
    }
    SignalPtr s = makeSignal(48000, {left, right});
    ASSERT_EQ(AUDIOSIGNAL_CreateMetadata(s.get()), 1);
    _AUDIOMETADATA* m = AUDIOSIGNAL_Metadata(s.get());
    AUDIOMETADATA_SetTitle(m, "Take");
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_BEXT_ENABLED, "1");
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_BEXT_DESCRIPTION, "Desc");
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_BEXT_CODING_HISTORY, "A=PCM,F=48000");
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_BEXT_TIME_REFERENCE, "0");
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_CART_ENABLED, "1");
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_CART_TITLE, "Spot");
    ASSERT_EQ(AUDIOSIGNAL_ResetTimeReferenceEx(s.get(), 480000), 1);
    ASSERT_EQ(AUDIOSIGNAL_SaveEx(s.get(), path.c_str(), "WAV[nbits=16]", 0, nullptr), 1);
    const std::vector<uint8_t> v = readFileBytes(path);
    // bext and cart filled the writer's reservation: nothing was inserted, no filler is left.
    EXPECT_EQ(order(v), (std::vector<std::string>{"JUNK", "bext", "cart", "fmt ", "data", "INFO", "id3 "}));

    SignalPtr back(AUDIOSIGNAL_OpenEx(path.c_str(), "AUTO", AUDIOSIGNAL_OPEN_READMETA, nullptr, nullptr, nullptr));
    ASSERT_NE(back, nullptr);
    _AUDIOMETADATA* r = AUDIOSIGNAL_Metadata(back.get());
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(r), "Take");
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(r, AUDIOMETADATA_KEY_CART_TITLE), "Spot");
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(r, AUDIOMETADATA_KEY_BEXT_CODING_HISTORY), "A=PCM,F=48000");
    EXPECT_EQ(AUDIOSIGNAL_GetTimeReference(back.get()), 480000);
    EXPECT_EQ(AUDIOSIGNAL_GetCurrentTimeline(back.get()), uint32_t(AUDIOSIGNAL_TIMELINE_TIMECODE));
    std::vector<float> a(2000), b(2000);
    EXPECT_EQ(AUDIOSIGNAL_GetSamplesEx(back.get(), 0, a.data(), 1000, false), 1000);
    EXPECT_EQ(AUDIOSIGNAL_GetSamplesEx(s.get(), 0, b.data(), 1000, false), 1000);
    EXPECT_EQ(a, b);
}

TEST(WavMetaSave, RF64KeepsTitleAndCart) {
    ScratchDir dir;
    const std::string path = dir.path("rf.wav");
    SignalPtr s = makeSignal(8000, {ramp(100, -50.0f)});
    ASSERT_EQ(AUDIOSIGNAL_CreateMetadata(s.get()), 1);
    _AUDIOMETADATA* m = AUDIOSIGNAL_Metadata(s.get());
    AUDIOMETADATA_SetTitle(m, "Long take");
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_CART_ENABLED, "1");
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_CART_TITLE, "Spot");
    ASSERT_EQ(AUDIOSIGNAL_SaveEx(s.get(), path.c_str(), "WAVRF64PCM[nbits=16]", 0, nullptr), 1);
    const std::vector<uint8_t> v = readFileBytes(path);
    EXPECT_EQ(idAt(v, 0), "RF64");
    EXPECT_EQ(titleOf(path, 12), "Long take");
    MetaPtr back(AUDIOMETADATA_Read(path.c_str(), 12, ""));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back.get(), AUDIOMETADATA_KEY_CART_TITLE), "Spot");
    // ds64 holds the final size.
    uint64_t riff = 0;
    std::memcpy(&riff, v.data() + 20, 8);
    EXPECT_EQ(riff, v.size() - 8);
}

TEST(WavMetaSave, AContainerWithoutTagsFailsTheSaveAndWarnsOnExport) {
    ScratchDir dir;
    SignalPtr s = makeSignal(8000, {ramp(100, -50.0f)});
    ASSERT_EQ(AUDIOSIGNAL_CreateMetadata(s.get()), 1);
    AUDIOMETADATA_SetTitle(AUDIOSIGNAL_Metadata(s.get()), "Lost");
    {
        NoticeLog log;
        EXPECT_EQ(AUDIOSIGNAL_SaveEx(s.get(), dir.path("a.pcm").c_str(), "PCM", 0, nullptr), 0);
        const auto kinds = log.kinds();
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), int(AUDIOSIGNAL_METADATA_NOTSAVED)), kinds.end());
        EXPECT_FALSE(ZKIO_FileExists(dir.path("a.pcm").c_str()));
    }
    {
        NoticeLog log;
        EXPECT_EQ(AUDIOSIGNAL_SaveEx(s.get(), dir.path("b.pcm").c_str(), "PCM", 0x8, nullptr), 1);
        const auto kinds = log.kinds();
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), int(AUDIOSIGNAL_METADATA_EXPORT_INCOMPLETE)), kinds.end());
        EXPECT_TRUE(ZKIO_FileExists(dir.path("b.pcm").c_str()));
    }
    EXPECT_FALSE(AUDIOSIGNAL_CanSaveMetadata(s.get(), "PCM"));
}

TEST(WavMetaSave, BextGoesIntoTheReservedRoomOfAFileThatTurnedRF64) {
    ScratchDir dir;
    const std::string path = dir.path("big.wav");
    // The writer's header: RIFF, JUNK for ds64, JUNK for the tags (bext 602 + cart 2048 + 8), fmt, data.
    std::vector<uint8_t> head;
    putId(head, "RIFF");
    put32(head, 0xFFFFFFFF);
    putId(head, "WAVE");
    putId(head, "JUNK");
    put32(head, 28);
    head.insert(head.end(), 28, 0);
    putId(head, "JUNK");
    put32(head, 2658);
    head.insert(head.end(), 2658, 0);
    putId(head, "fmt ");
    put32(head, 16);
    put16(head, 1);
    put16(head, 2);
    put32(head, 48000);
    put32(head, 192000);
    put16(head, 4);
    put16(head, 16);
    putId(head, "data");
    put32(head, 0xFFFFFFFF);
    const size_t dataAt = head.size() - 8;
    writeFileBytes(path, head);
    const int64_t dataBytes = 5ll << 30;
    ASSERT_EQ(::truncate(path.c_str(), off_t(head.size()) + dataBytes), 0); // sparse
    StreamPtr s(ZKIO_Open(path.c_str(), "u"));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(AUDIOWAV_FinishFileHeader(s.get(), dataBytes, dataBytes / 4), 1);
    MetaPtr m(AUDIOMETADATA_Create());
    AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_BEXT_ENABLED, "1");
    AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_BEXT_DESCRIPTION, "Big");
    AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_CART_ENABLED, "1");
    AUDIOMETADATA_SetMetaData(m.get(), AUDIOMETADATA_KEY_CART_TITLE, "Cart");
    AUDIOMETADATA_SetTitle(m.get(), "Title");
    ASSERT_EQ(AUDIOMETADATA_WriteToHandle(m.get(), s.get(), 3), 1);
    s.reset();
    StreamPtr r(ZKIO_Open(path.c_str(), "r"));
    std::vector<uint8_t> v(4000);
    ASSERT_EQ(ZKIO_ReadData(r.get(), v.data(), 4000), 4000);
    EXPECT_EQ(idAt(v, 0), "RF64");
    EXPECT_EQ(idAt(v, 12), "ds64");
    EXPECT_EQ(idAt(v, 48), "bext");
    EXPECT_EQ(idAt(v, 48 + 610), "cart");
    EXPECT_EQ(idAt(v, dataAt), "data"); // the audio did not move
    MetaPtr back(AUDIOMETADATA_ReadFromHandle(r.get(), 12, ""));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back.get(), AUDIOMETADATA_KEY_BEXT_DESCRIPTION), "Big");
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(back.get(), AUDIOMETADATA_KEY_CART_TITLE), "Cart");
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(back.get()), "Title");
    uint64_t riff = 0;
    std::memcpy(&riff, v.data() + 20, 8);
    EXPECT_EQ(int64_t(riff), ZKIO_FileSize(r.get()) - 8);
}

TEST(WavMetaUpdate, AnRF64FileKeepsItsSizesInDs64) {
    ScratchDir dir;
    const std::string path = dir.path("rf.wav");
    SignalPtr s = makeSignal(8000, {ramp(100, -50.0f)});
    ASSERT_EQ(AUDIOSIGNAL_CreateMetadata(s.get()), 1);
    AUDIOMETADATA_SetTitle(AUDIOSIGNAL_Metadata(s.get()), "First");
    ASSERT_EQ(AUDIOSIGNAL_SaveEx(s.get(), path.c_str(), "WAVRF64PCM[nbits=16]", 0, nullptr), 1);
    AUDIOMETADATA_SetTitle(AUDIOSIGNAL_Metadata(s.get()), "A second, longer title");
    EXPECT_EQ(AUDIOSIGNAL_UpdateMetadata(s.get(), path.c_str(), "WAVRF64PCM"), 1);
    EXPECT_EQ(titleOf(path, 12), "A second, longer title");
    const std::vector<uint8_t> v = readFileBytes(path);
    EXPECT_EQ(idAt(v, 0), "RF64");
    uint64_t riff = 0;
    std::memcpy(&riff, v.data() + 20, 8);
    EXPECT_EQ(riff, v.size() - 8);
    SignalPtr back(AUDIOSIGNAL_OpenEx(path.c_str(), "AUTO", AUDIOSIGNAL_OPEN_READMETA, nullptr, nullptr, nullptr));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(back.get()), 100);
}
