// The block store: slot ids, file headers, both back ends, where the files go, trimming at close, and
// what happens when the store cannot be mapped, is full or is refused.
#include "support/block_fixture.h"
#include "support/log_capture.h"

#include "zavosignal/audio_notify.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>

using namespace blocktest;
namespace fs = std::filesystem;

namespace {

constexpr int64_t B = AUDIOBLOCK_SAMPLES;

int countLines(const LogCapture& log, const std::string& part) {
    int n = 0;
    for (const std::string& line : log.lines())
        n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
}

std::vector<unsigned char> fileBytes(const std::string& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes(n);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(n));
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

std::string failureText() {
    char text[512];
    EXPECT_EQ(AUDIOBLOCKSTORE_DescribeLastFailure(text, sizeof text), 1);
    return text;
}

class Store : public BlockTest {};

TEST(BlockStoreSlots, SlotIdsCombineFileAndIndex) {
    struct Case {
        int file;
        int64_t index, id;
    };
    const Case cases[] = {{3, 9, 153}, {3, 13, 157}, {0, 0, 0}, {15, 7, 127}, {0, 8, 128}, {5, 1000, 16040}};
    for (const Case& c : cases) {
        EXPECT_EQ(AUDIOBLOCKSTORE_SlotId(c.file, c.index), c.id);
        EXPECT_EQ(AUDIOBLOCKSTORE_SlotFile(c.id), c.file);
        EXPECT_EQ(AUDIOBLOCKSTORE_SlotIndex(c.id), c.index);
    }
    EXPECT_EQ(AUDIOBLOCKSTORE_SlotId(16, 0), -1);
    EXPECT_EQ(AUDIOBLOCKSTORE_SlotIndex(-1), -1);
}

TEST(BlockStoreHeader, OnlyAMatchingHeaderIsAccepted) {
    _AUDIOBLOCKSTOREHEADER good{};
    std::memcpy(good.magic, "ZAVOBLK1", 8);
    good.version = 1;
    good.fileIndex = 5;
    good.samplesPerBlock = 8192;
    good.infoRecordSize = 280;
    unsigned char bytes[128];
    ASSERT_EQ(AUDIOBLOCKSTORE_SerializeHeader(&good, bytes, 128), 1);
    EXPECT_EQ(AUDIOBLOCKSTORE_SerializeHeader(&good, bytes, 127), 0);
    struct Case {
        const char* what;
        size_t at;
        unsigned char value;
        int deserializes, validates;
    };
    const Case cases[] = {
        {"unchanged", 100, 0, 1, 1}, {"magic", 3, 'X', 0, 0},     {"version", 8, 2, 0, 0},
        {"file index", 12, 4, 1, 0}, {"samples", 17, 0x10, 1, 0}, {"session tag", 30, 'q', 1, 1},
    };
    for (const Case& c : cases) {
        unsigned char copy[128];
        std::memcpy(copy, bytes, 128);
        copy[c.at] = c.value;
        _AUDIOBLOCKSTOREHEADER h{};
        EXPECT_EQ(AUDIOBLOCKSTORE_DeserializeHeader(copy, 128, &h), c.deserializes) << c.what;
        EXPECT_EQ(AUDIOBLOCKSTORE_ValidateHeader(&h, 5), c.validates) << c.what;
    }
    _AUDIOBLOCKSTOREHEADER h{};
    EXPECT_EQ(AUDIOBLOCKSTORE_DeserializeHeader(bytes, 127, &h), 0);
}

TEST_F(Store, SessionFilesCarryTheHeaderAndArePrivate) {
    const std::string session = dir() + "/blocks";
    fs::create_directory(session);
    env().set("AUDIO_SESSION_BLOCKS_DIR", session);
    env().set("AUDIO_SESSION_UUID", std::string("0123456789abcdef0123456789abcdef-XYZ")); // 36 characters
    ASSERT_EQ(AUDIOBLOCKSTORE_Open(), 1);
    EXPECT_EQ(AUDIOBLOCKSTORE_IsMapped(), 1);
    for (const char* kind : {"data", "info"}) {
        const std::string path = session + "/" + kind + "-3.bin";
        const std::vector<unsigned char> b = fileBytes(path, 128);
        ASSERT_EQ(b.size(), 128u) << path;
        const unsigned char expected[24] = {'Z', 'A', 'V', 'O', 'B', 'L',  'K', '1', 1,    0, 0, 0,
                                            3,   0,   0,   0,   0,   0x20, 0,   0,   0x18, 1, 0, 0};
        EXPECT_EQ(std::vector<unsigned char>(b.begin(), b.begin() + 24),
                  std::vector<unsigned char>(expected, expected + 24))
            << path;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 24),
                  "0123456789abcdef0123456789abcdef-XY")
            << "the tag keeps 35 characters";
        int64_t created;
        std::memcpy(&created, b.data() + 60, 8);
        EXPECT_NEAR(double(created), double(time(nullptr)), 120.0);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    }
}

TEST_F(Store, CloseTrimsAndMappedDataReadsBackThroughPlainFiles) {
    const std::string session = dir() + "/blocks";
    fs::create_directory(session);
    env().set("AUDIO_SESSION_BLOCKS_DIR", session);
    std::vector<_AUDIOBLOCK*> blocks;
    std::vector<std::vector<float>> data;
    std::vector<int64_t> ids;
    int64_t perFile[16] = {};
    for (int i = 0; i < 40; ++i) {
        data.push_back(samples(B, 50u + unsigned(i)));
        blocks.push_back(blockOf(data.back()));
        ids.push_back(AUDIOBLOCKS_GetCacheIndex(blocks.back()));
        ASSERT_GE(ids.back(), 0);
        const int file = AUDIOBLOCKSTORE_SlotFile(ids.back());
        perFile[file] = std::max(perFile[file], AUDIOBLOCKSTORE_SlotIndex(ids.back()) + 1);
    }
    EXPECT_EQ(AUDIOBLOCKSTORE_IsMapped(), 1);
    // Bytes written through the map and through the pointer are the same bytes.
    float* p = AUDIOBLOCKSTORE_DataPtr(ids[0]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<float>(p, p + B), data[0]);
    std::vector<float> viaRecord(B);
    ASSERT_EQ(AUDIOBLOCKSTORE_ReadDataRecord(ids[1], viaRecord.data()), 1);
    EXPECT_EQ(viaRecord, data[1]);
    for (_AUDIOBLOCK* b : blocks)
        AUDIOBLOCKS_Delete(b);
    AUDIOBLOCKS_Finalize();

    int64_t total = 0;
    for (int i = 0; i < 16; ++i) {
        const auto dataSize = int64_t(fs::file_size(session + "/data-" + std::to_string(i) + ".bin"));
        const auto infoSize = int64_t(fs::file_size(session + "/info-" + std::to_string(i) + ".bin"));
        EXPECT_EQ(dataSize, 128 + perFile[i] * 32768) << "data file " << i;
        EXPECT_EQ(infoSize, 128 + perFile[i] * 280) << "info file " << i;
        total += perFile[i];
    }
    EXPECT_EQ(total, 40);

    ASSERT_EQ(AUDIOBLOCKSTORE_SetPreferredBackend(1), 1);
    ASSERT_EQ(AUDIOBLOCKSTORE_Open(), 1);
    EXPECT_EQ(AUDIOBLOCKSTORE_IsMapped(), 0);
    EXPECT_EQ(AUDIOBLOCKSTORE_DataPtr(ids[0]), nullptr);
    for (size_t i = 0; i < ids.size(); ++i) {
        std::vector<float> back(B);
        ASSERT_EQ(AUDIOBLOCKSTORE_ReadDataRecord(ids[i], back.data()), 1);
        ASSERT_EQ(back, data[i]) << "slot " << ids[i];
        _AUDIOBLOCKINFO info{};
        ASSERT_EQ(AUDIOBLOCKSTORE_ReadInfoRecord(ids[i], &info), 1);
        EXPECT_NEAR(info.sum, std::accumulate(data[i].begin(), data[i].end(), 0.0), 1e-3);
        EXPECT_EQ(info.freeMark, 0);
    }
    std::vector<float> buffer(B);
    {
        LogCapture quiet;
        EXPECT_EQ(AUDIOBLOCKSTORE_ReadDataRecord(AUDIOBLOCKSTORE_SlotId(0, 100000), buffer.data()), 0);
    }
    EXPECT_EQ(AUDIOBLOCKSTORE_ReadDataRecord(-1, buffer.data()), 0);
    EXPECT_EQ(AUDIOBLOCKSTORE_ReadDataRecord(ids[0], nullptr), 0);
    EXPECT_EQ(failureText(), "backend 'file' reports no detail");
}

TEST_F(Store, MappedRecordsAndPointersShareTheSlot) {
    ASSERT_EQ(AUDIOBLOCKSTORE_Open(), 1);
    ASSERT_EQ(AUDIOBLOCKSTORE_IsMapped(), 1);
    const int64_t a = AUDIOBLOCKSTORE_AllocSlot(), b = AUDIOBLOCKSTORE_AllocSlot();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const std::vector<float> s = samples(B, 77);
    ASSERT_EQ(AUDIOBLOCKSTORE_WriteDataRecord(a, s.data()), 1);
    EXPECT_EQ(std::vector<float>(AUDIOBLOCKSTORE_DataPtr(a), AUDIOBLOCKSTORE_DataPtr(a) + B), s);
    AUDIOBLOCKSTORE_DataPtr(b)[17] = 0.5f;
    std::vector<float> back(B);
    ASSERT_EQ(AUDIOBLOCKSTORE_ReadDataRecord(b, back.data()), 1);
    EXPECT_EQ(back[17], 0.5f);
    ASSERT_EQ(AUDIOBLOCKSTORE_ReadDataRecord(a, back.data()), 1);
    EXPECT_EQ(back, s) << "the neighbour is unchanged";
    _AUDIOBLOCKINFO info{};
    info.sum = 42.0;
    ASSERT_EQ(AUDIOBLOCKSTORE_WriteInfoRecord(a, &info), 1);
    EXPECT_EQ(AUDIOBLOCKSTORE_InfoPtr(a)->sum, 42.0);
    // A slot that was never made room for is out of range.
    EXPECT_EQ(AUDIOBLOCKSTORE_DataPtr(AUDIOBLOCKSTORE_SlotId(2, 50000)), nullptr);
    EXPECT_EQ(AUDIOBLOCKSTORE_ReadDataRecord(AUDIOBLOCKSTORE_SlotId(2, 50000), back.data()), 0);
    AUDIOBLOCKSTORE_FlushAsync();
    const std::string text = failureText();
    EXPECT_NE(text.find("reserve 256 MB/file x 16 files"), std::string::npos) << text;
    AUDIOBLOCKSTORE_Close();
    EXPECT_EQ(AUDIOBLOCKSTORE_DataPtr(a), nullptr);
    EXPECT_EQ(failureText(), "store not open");
    AUDIOBLOCKSTORE_FlushAsync();
    char tiny[1];
    EXPECT_EQ(AUDIOBLOCKSTORE_DescribeLastFailure(tiny, 1), 1);
    EXPECT_EQ(tiny[0], '\0');
    EXPECT_EQ(AUDIOBLOCKSTORE_DescribeLastFailure(nullptr, 10), 0);
}

TEST_F(Store, ScratchFilesBelongToTheProcessAndGoAtClose) {
    ASSERT_EQ(AUDIOBLOCKSTORE_Open(), 1);
    EXPECT_EQ(AUDIOBLOCKSTORE_IsMapped(), 1);
    const std::string name = dir() + "/scratch-" + std::to_string(getpid()) + "-data-7.bin";
    EXPECT_TRUE(fs::exists(name));
    AUDIOBLOCKSTORE_Close();
    EXPECT_FALSE(fs::exists(name));
    EXPECT_TRUE(fs::is_empty(dir()));
}

TEST_F(Store, ReserveComesFromTheEnvironmentOrTheSetting) {
    setting("libmirva.audioblockstore.mmap_datafile_reserve_inMB", "64");
    const std::pair<const char*, const char*> cases[] = {
        {"32", "reserve 32 MB/file"},           {"0", "reserve 64 MB/file"},
        {"letters", "reserve 64 MB/file"},      {"12x", "reserve 64 MB/file"},
        {"2000000", "reserve 1048576 MB/file"},
    };
    for (auto [value, expected] : cases) {
        env().set("AUDIO_BLOCKSTORE_MMAP_RESERVE_MB", std::string(value));
        ASSERT_EQ(AUDIOBLOCKSTORE_Open(), 1) << value;
        EXPECT_EQ(AUDIOBLOCKSTORE_IsMapped(), 1) << value;
        const std::string text = failureText();
        EXPECT_NE(text.find(expected), std::string::npos) << value << ": " << text;
        AUDIOBLOCKSTORE_Close();
    }
}

TEST_F(Store, WithoutAnyFolderThePlainBackEndUsesTemporaryFiles) {
    env().set("AUDIO_CACHE_LOCATION", std::nullopt);
    env().set("ZK_TEMP_PATH", std::nullopt);
    env().set("ZAVO_TEMP_PATH", std::nullopt);
    env().set("TMPDIR", dir());
    LogCapture log;
    ASSERT_EQ(AUDIOBLOCKSTORE_Open(), 1);
    EXPECT_EQ(AUDIOBLOCKSTORE_IsMapped(), 0);
    EXPECT_EQ(countLines(log, "mmap backend unavailable"), 0)
        << "with no folder for mapped files the plain-file store is the default, not a fallback";
    EXPECT_TRUE(log.lines().empty());
    const int64_t id = AUDIOBLOCKSTORE_AllocSlot();
    const std::vector<float> s = samples(B, 3);
    ASSERT_EQ(AUDIOBLOCKSTORE_WriteDataRecord(id, s.data()), 1);
    std::vector<float> back(B);
    ASSERT_EQ(AUDIOBLOCKSTORE_ReadDataRecord(id, back.data()), 1);
    EXPECT_EQ(back, s);
    AUDIOBLOCKSTORE_Close();
    EXPECT_TRUE(fs::is_empty(dir())) << "temporary files have no name";
}

TEST_F(Store, AnUnusableSessionFolderFallsBackToTemporaryFiles) {
    env().set("AUDIO_SESSION_BLOCKS_DIR", dir() + "/missing/blocks");
    LogCapture log;
    ASSERT_EQ(AUDIOBLOCKSTORE_Open(), 1);
    EXPECT_EQ(AUDIOBLOCKSTORE_IsMapped(), 0);
    EXPECT_EQ(countLines(log, "AUDIOBLOCKS: session cache dir '" + dir() +
                                  "/missing/blocks' is unusable; falling back to tempfiles "
                                  "(autosave/recovery disabled for this session)"),
              1);
}

TEST_F(Store, AFileWithAnotherIndexRefusesTheStoreAndBlocksStayInMemory) {
    const std::string session = dir() + "/blocks";
    fs::create_directory(session);
    env().set("AUDIO_SESSION_BLOCKS_DIR", session);
    _AUDIOBLOCKSTOREHEADER h{};
    std::memcpy(h.magic, "ZAVOBLK1", 8);
    h.version = 1;
    h.fileIndex = 3;
    h.samplesPerBlock = 8192;
    h.infoRecordSize = 280;
    unsigned char bytes[128];
    AUDIOBLOCKSTORE_SerializeHeader(&h, bytes, 128);
    std::ofstream(session + "/data-4.bin", std::ios::binary).write(reinterpret_cast<const char*>(bytes), 128);
    LogCapture log;
    NoticeCounter notices(AUDIOBLOCK_CACHE_WRITE_FAIL);
    EXPECT_EQ(AUDIOBLOCKSTORE_Open(), 0);
    EXPECT_EQ(countLines(log, "AUDIOBLOCKS_Finalize: Failed to ensure header on data cache 4"), 1);
    EXPECT_EQ(fs::file_size(session + "/data-4.bin"), 128u) << "the foreign file is left as it was";
    const std::vector<float> s = samples(B, 8);
    _AUDIOBLOCK* a = blockOf(s);
    _AUDIOBLOCK* b = blockOf(s);
    EXPECT_EQ(notices.count(), 1) << "reported once";
    EXPECT_EQ(AUDIOBLOCKS_GetCacheIndex(a), -1);
    std::vector<float> back(B);
    AUDIOBLOCKS_GetSamplesEx(b, back.data(), 0, B, 1.0f, 0.0f);
    EXPECT_EQ(back, s);
    AUDIOBLOCKS_Delete(a);
    AUDIOBLOCKS_Delete(b);
}

TEST_F(Store, AFullMappedStoreKeepsNewBlocksInMemory) {
    env().set("AUDIO_BLOCKSTORE_MMAP_RESERVE_MB", std::string("1")); // 31 slots per data file
    LogCapture log;
    NoticeCounter notices(AUDIOBLOCK_CACHE_WRITE_FAIL);
    std::vector<_AUDIOBLOCK*> blocks;
    std::vector<std::vector<float>> data;
    int memoryOnly = 0;
    for (int i = 0; i < 600; ++i) {
        data.push_back(samples(B, 300u + unsigned(i)));
        blocks.push_back(blockOf(data.back()));
        memoryOnly += AUDIOBLOCKS_GetCacheIndex(blocks.back()) < 0 ? 1 : 0;
    }
    EXPECT_GT(memoryOnly, 0);
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(countLines(log, "AUDIOBLOCKS: block store full (data file "), 1);
    for (size_t i = 0; i < blocks.size(); ++i) {
        std::vector<float> back(B);
        AUDIOBLOCKS_GetSamplesEx(blocks[i], back.data(), 0, B, 1.0f, 0.0f);
        ASSERT_EQ(back, data[i]) << i;
    }
    for (_AUDIOBLOCK* b : blocks)
        AUDIOBLOCKS_Delete(b);
}

// Reserving the mapped range can fail under an address-space limit; the store then works from plain
// files.
TEST_F(Store, AnAddressSpaceLimitFallsBackToPlainFiles) {
    env().set("AUDIO_BLOCKSTORE_MMAP_RESERVE_MB", std::string("4096"));
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    int64_t vmKb = 0;
    {
        std::ifstream status("/proc/self/status");
        std::string key;
        while (status >> key)
            if (key == "VmSize:") {
                status >> vmKb;
                break;
            }
    }
    ASSERT_GT(vmKb, 0);
    struct rlimit limited = saved;
    limited.rlim_cur = rlim_t(vmKb) * 1024 + (rlim_t(1) << 30);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    LogCapture log;
    const int opened = AUDIOBLOCKSTORE_Open();
    const int mapped = AUDIOBLOCKSTORE_IsMapped();
    ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(mapped, 0);
    EXPECT_EQ(countLines(log, "AUDIOBLOCKSTORE: mmap backend unavailable; falling back to the file backend"),
              1)
        << "a configured folder that cannot be mapped is a fallback worth a warning";
    const std::vector<float> s = samples(B, 21);
    _AUDIOBLOCK* b = blockOf(s);
    EXPECT_GE(AUDIOBLOCKS_GetCacheIndex(b), 0);
    std::vector<float> back(B);
    AUDIOBLOCKS_GetSamplesEx(b, back.data(), 0, B, 1.0f, 0.0f);
    EXPECT_EQ(back, s);
    AUDIOBLOCKS_Delete(b);
}

// Kilobytes resident in the process now.
// AddressSanitizer keeps freed memory in quarantine, so resident sizes say nothing under it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRssMeaningful = false;
#else
constexpr bool kRssMeaningful = true;
#endif

int64_t rssKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key)
        if (key == "VmRSS:") {
            int64_t kb = 0;
            status >> kb;
            return kb;
        }
    return -1;
}

// Mapped blocks are filled through their slots and hold samples in memory only while in the pool:
// reading far more than the pool leaves the resident memory bounded, every sample reads back exact
// after it left memory, in-place writes survive that, and a destroyed list's slots are taken again.
TEST_F(Store, MappedBlocksStayWithinThePoolAndReadBackAfterRelease) {
    setting("libmirva.audioblocks.maxblocksinmemory", "64");
    constexpr int kBlocks = 1024; // 32 MB of samples, 16 times the pool
    std::vector<float> all;
    all.reserve(size_t(kBlocks * B));
    for (int i = 0; i < kBlocks; ++i) {
        const std::vector<float> s = samples(B, 1000u + unsigned(i));
        all.insert(all.end(), s.begin(), s.end());
    }
    const int64_t before = rssKb();
    ASSERT_GT(before, 0);
    _AUDIOBLOCKSLIST* list = listOf(all);
    ASSERT_EQ(AUDIOBLOCKSTORE_IsMapped(), 1);
    ASSERT_EQ(list->count, kBlocks);
    const int64_t filled = rssKb();
    if (kRssMeaningful) {
        EXPECT_LT(filled - before, 4 * 1024) << "a fill leaves no samples in memory";
    }

    // Forwards, then backwards after every page was dropped by later reads.
    int64_t peak = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < kBlocks; ++k) {
            const int i = pass == 0 ? k : kBlocks - 1 - k;
            const std::vector<float> back = readList(list, int64_t(i) * B, B);
            ASSERT_TRUE(std::equal(back.begin(), back.end(), all.begin() + int64_t(i) * B)) << "block " << i;
            if (k % 64 == 63) peak = std::max(peak, rssKb());
        }
    }
    if (kRssMeaningful) {
        EXPECT_LT(peak - before, 8 * 1024) << "64 resident blocks are 2 MB; the 32 MB read must not stay";
    }

    // A sample written in place and a piped block survive leaving memory.
    _AUDIOBLOCK* first = list->entries[0].block;
    ASSERT_EQ(AUDIOBLOCKS_GetReferenceCount(first), 1);
    ASSERT_EQ(AUDIOBLOCKS_SetSample(first, 100, 0.125f), first);
    all[100] = 0.125f;
    _AUDIOBLOCK* piped = AUDIOBLOCKS_NewBlock();
    ASSERT_EQ(AUDIOBLOCKS_PipeBlock(piped), 1);
    const std::vector<float> pipedSamples = samples(B, 4242);
    ASSERT_EQ(AUDIOBLOCKS_PipeBlockAppendSamples(piped, pipedSamples.data(), B), B);
    ASSERT_EQ(AUDIOBLOCKS_UnpipeBlock(piped), 1);
    for (int i = kBlocks - 1; i >= 0; --i)
        readList(list, int64_t(i) * B, B); // both leave memory again
    EXPECT_EQ(readList(list, 0, B), std::vector<float>(all.begin(), all.begin() + B));
    std::vector<float> back(B);
    ASSERT_EQ(AUDIOBLOCKS_GetSamplesEx(piped, back.data(), 0, B, 1.0f, 0.0f), B);
    EXPECT_EQ(back, pipedSamples);
    AUDIOBLOCKS_Delete(piped);

    // New blocks take the slots of a destroyed list again.
    std::set<int64_t> slots;
    for (int64_t i = 0; i < list->count; ++i)
        slots.insert(AUDIOBLOCKS_GetCacheIndex(list->entries[i].block));
    AUDIOBLOCKSLIST_Destroy(list);
    for (int i = 0; i < 100; ++i) {
        const std::vector<float> s = samples(B, 7000u + unsigned(i));
        _AUDIOBLOCK* b = blockOf(s);
        EXPECT_EQ(slots.count(AUDIOBLOCKS_GetCacheIndex(b)), 1u) << "a freed slot is taken again";
        ASSERT_EQ(AUDIOBLOCKS_GetSamplesEx(b, back.data(), 0, B, 1.0f, 0.0f), B);
        ASSERT_EQ(back, s) << i;
        AUDIOBLOCKS_Delete(b);
    }
}

TEST_F(Store, ASeedRepeatsTheSpreadOfSlots) {
    auto sequence = [] {
        std::vector<int64_t> ids;
        EXPECT_EQ(AUDIOBLOCKSTORE_Open(), 1);
        for (int i = 0; i < 24; ++i)
            ids.push_back(AUDIOBLOCKSTORE_AllocSlot());
        AUDIOBLOCKSTORE_Close();
        return ids;
    };
    AUDIOBLOCKSTORE_SeedShuffle(42);
    const std::vector<int64_t> first = sequence();
    AUDIOBLOCKSTORE_SeedShuffle(42);
    EXPECT_EQ(sequence(), first);
    std::set<int> files;
    for (int64_t id : first)
        files.insert(AUDIOBLOCKSTORE_SlotFile(id));
    EXPECT_GT(files.size(), 4u) << "slots spread over the files";
    EXPECT_EQ(AUDIOBLOCKSTORE_SetPreferredBackend(3), 0);
}

} // namespace
