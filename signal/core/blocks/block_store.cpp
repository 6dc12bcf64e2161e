// The on-disk block store: 16 data files and 16 info files behind a mapped or a plain-file back end.
#include "zavosignal/audio_blockstore.h"

#include "zavokit/zk_core.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_mmap.h"
#include "zavokit/zk_random.h"
#include "zavokit/zk_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

static_assert(sizeof(_AUDIOBLOCKSTOREHEADER) == 128, "store header is 128 bytes");
static_assert(sizeof(_AUDIOBLOCKINFO) == 280, "info record is 280 bytes");

namespace {

constexpr int kFiles = AUDIOBLOCKSTORE_FILES;
constexpr int64_t kHeader = AUDIOBLOCKSTORE_HEADER_SIZE;
constexpr int64_t kDataSize = AUDIOBLOCKSTORE_DATA_RECORD_SIZE;
constexpr int64_t kInfoSize = AUDIOBLOCKSTORE_INFO_RECORD_SIZE;
constexpr size_t kMaxName = 1024;
constexpr int kUnusableCode = 1001;

int64_t loadCounter(const int64_t* counters, int i) {
    return __atomic_load_n(&counters[i], __ATOMIC_RELAXED);
}

std::string envText(const char* name) {
    const char* v = ZKENV_GetEnvValue(name);
    return v ? std::string(v) : std::string();
}

// The folder of temporary files when AUDIO_CACHE_LOCATION is unset (the kit's order).
std::string temporaryFolder() {
    for (const char* name : {"ZK_TEMP_PATH", "ZAVO_TEMP_PATH", "TMPDIR"}) {
        std::string v = envText(name);
        if (!v.empty()) return v;
    }
    return "/tmp";
}

bool formatName(std::string& out, const char* format, auto... args) {
    char buffer[kMaxName];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) return false;
    out.assign(buffer, static_cast<size_t>(n));
    return true;
}

void freshHeader(_AUDIOBLOCKSTOREHEADER& h, int index, const std::string& tag) {
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.magic, AUDIOBLOCKSTORE_MAGIC, 8);
    h.version = AUDIOBLOCKSTORE_VERSION;
    h.fileIndex = static_cast<uint32_t>(index);
    h.samplesPerBlock = AUDIOBLOCK_SAMPLES;
    h.infoRecordSize = static_cast<uint32_t>(kInfoSize);
    std::memcpy(h.sessionTag, tag.data(), std::min<size_t>(tag.size(), 35));
    h.creationTime = static_cast<int64_t>(std::time(nullptr));
}

bool headerAccepted(const void* bytes, int index) {
    _AUDIOBLOCKSTOREHEADER h;
    return AUDIOBLOCKSTORE_DeserializeHeader(bytes, kHeader, &h) &&
           AUDIOBLOCKSTORE_ValidateHeader(&h, index) && h.infoRecordSize == kInfoSize;
}

bool fullPwrite(int fd, const void* data, int64_t size, int64_t at) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = pwrite(fd, p, static_cast<size_t>(size), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= n;
        at += n;
    }
    return true;
}

int64_t fullPread(int fd, void* data, int64_t size, int64_t at) {
    char* p = static_cast<char*>(data);
    int64_t done = 0;
    while (done < size) {
        const ssize_t n =
            pread(fd, p + done, static_cast<size_t>(size - done), static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

// ---- mapped back end ----------------------------------------------------------------------------

struct MappedFile {
    _ZKMMAP* map = nullptr;
    int fd = -1;            // reserves disk space, and record copies go through it
    int64_t allocated = 0;  // bytes known to be backed by disk blocks
    int64_t sizeBefore = 0; // size of the file before this open
    bool scratch = false;   // removed at close: never synced
};

// The mapped range grows in windows that widen with the file (half the committed size, 4 to 64
// MiB), so a long signal commits and reserves disk in few large steps.
constexpr int64_t kMinWindow = int64_t{4} << 20;
constexpr int64_t kMaxWindow = int64_t{64} << 20;

struct MmapBackend {
    MappedFile data[kFiles];
    MappedFile info[kFiles];
    int64_t dataReserve = 0;
    int64_t infoReserve = 0;
    // Last failure: kind 0 open, 1 data, 2 info.
    int failKind = 0;
    unsigned failFile = 0;
    int64_t failSlot = 0;
    std::string failSite;
    unsigned failError = 0;
    bool unconfigured = false; // no folder was given: the plain-file store is simply the default
} g_mmap;

void mmapRecordFailure(int kind, int file, int64_t slot, _ZKMMAP* map, const char* site, unsigned error) {
    g_mmap.failKind = kind;
    g_mmap.failFile = static_cast<unsigned>(file);
    g_mmap.failSlot = slot;
    const char* mapSite = nullptr;
    unsigned mapError = 0;
    if (!site && ZKMMAP_DescribeFailure(map, &mapSite, &mapError)) {
        site = mapSite;
        error = mapError;
    }
    g_mmap.failSite = site ? site : "unknown";
    g_mmap.failError = error;
}

void closeMapped(MappedFile& f, int64_t finalSize) {
    if (f.map) ZKMMAP_TrimAndClose(f.map, finalSize);
    if (f.fd >= 0) close(f.fd);
    f = MappedFile{};
}

// Makes sure the disk holds blocks for [0, bytes): writing to a mapped hole on a full disk would
// kill the process, so space is reserved while a failure can still be reported.
bool reserveDisk(MappedFile& f, int64_t bytes, int64_t step) {
    if (bytes <= f.allocated) return true;
    const int64_t target = std::min((bytes + step - 1) / step * step, ZKMMAP_Capacity(f.map));
    const int64_t end = std::max(target, bytes);
    const int rc =
        posix_fallocate(f.fd, static_cast<off_t>(f.allocated), static_cast<off_t>(end - f.allocated));
    if (rc != 0) {
        errno = rc;
        return false;
    }
    f.allocated = end;
    return true;
}

int64_t dataReserveMB() {
    const std::string env = envText("AUDIO_BLOCKSTORE_MMAP_RESERVE_MB");
    int64_t mb = 0;
    if (!env.empty()) {
        const char* first = env.data();
        const char* last = first + env.size();
        auto [ptr, ec] = std::from_chars(first, last, mb);
        if (ec != std::errc() || ptr != last || mb <= 0) mb = 0;
    }
    if (mb <= 0)
        mb = ZKSETTINGS_GetIntEx(nullptr, "libmirva.audioblockstore.mmap_datafile_reserve_inMB=[4096]");
    return std::clamp<int64_t>(mb, 1, 1048576);
}

// Opens one mapped file and checks or writes its header.
bool openMappedFile(MappedFile& f, const std::string& path, int index, bool scratch, int64_t reserve,
                    int64_t step, const std::string& tag, int kind) {
    if (scratch) {
        // A file of that name belongs to a dead process with our id: start afresh, and never follow a
        // link planted in its place.
        unlink(path.c_str());
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            mmapRecordFailure(0, index, 0, nullptr, "open", static_cast<unsigned>(errno));
            return false;
        }
        close(fd);
    }
    struct stat st {};
    const int64_t sizeBefore = stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    f.sizeBefore = sizeBefore;
    f.scratch = scratch;
    f.map = ZKMMAP_Open(path.c_str(), reserve, step, scratch ? ZKMMAP_SCRATCH : 0);
    if (!f.map) {
        mmapRecordFailure(0, index, 0, nullptr, nullptr, 0);
        return false;
    }
    f.fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (f.fd < 0) {
        mmapRecordFailure(0, index, 0, nullptr, "open", static_cast<unsigned>(errno));
        return false;
    }
    if (!ZKMMAP_EnsureCapacity(f.map, kHeader)) {
        mmapRecordFailure(kind, index, 0, f.map, nullptr, 0);
        return false;
    }
    f.allocated = std::min(sizeBefore, ZKMMAP_Capacity(f.map));
    if (!reserveDisk(f, kHeader, kHeader)) {
        mmapRecordFailure(kind, index, 0, nullptr, "allocate", static_cast<unsigned>(errno));
        return false;
    }
    auto* base = static_cast<unsigned char*>(ZKMMAP_BaseAddress(f.map));
    if (sizeBefore < kHeader) {
        _AUDIOBLOCKSTOREHEADER h;
        freshHeader(h, index, tag);
        AUDIOBLOCKSTORE_SerializeHeader(&h, base, kHeader);
    } else if (!headerAccepted(base, index)) {
        mmapRecordFailure(0, index, 0, nullptr, "header", 0);
        ZKDEBUG_Error(kUnusableCode, "AUDIOBLOCKSTORE_Open: '%s' does not carry the header of file %d",
                      path.c_str(), index);
        return false;
    }
    return true;
}

// Session files are flushed whole and trimmed; scratch files go unsynced (their data dies with them).
void mmapCloseAll(const int64_t* counters) {
    for (int i = 0; i < kFiles; ++i) {
        const int64_t used = counters ? loadCounter(counters, i) : -1;
        for (MappedFile* f : {&g_mmap.data[i], &g_mmap.info[i]}) {
            if (f->map && !f->scratch) ZKMMAP_Flush(f->map, 0, ZKMMAP_Capacity(f->map), 0);
            const int64_t record = f == &g_mmap.data[i] ? kDataSize : kInfoSize;
            closeMapped(*f, used >= 0 ? kHeader + used * record : -1);
        }
    }
}

int mmapOpen(const char* sessionDir, const char* sessionTag) {
    const bool session = sessionDir && *sessionDir;
    const std::string folder = session ? std::string(sessionDir) : envText("AUDIO_CACHE_LOCATION");
    g_mmap.unconfigured = folder.empty();
    if (folder.empty()) {
        mmapRecordFailure(0, 0, 0, nullptr, "no folder", 0);
        return 0;
    }
    const std::string tag = sessionTag ? sessionTag : "";
    g_mmap.dataReserve = dataReserveMB() * 1048576;
    g_mmap.infoReserve = g_mmap.dataReserve < 67108800 ? 1048576 : g_mmap.dataReserve / 64;
    const int pid = static_cast<int>(getpid());
    for (int i = 0; i < kFiles; ++i) {
        std::string dataPath, infoPath;
        const bool named =
            session ? formatName(dataPath, "%s/data-%d.bin", folder.c_str(), i) &&
                          formatName(infoPath, "%s/info-%d.bin", folder.c_str(), i)
                    : formatName(dataPath, "%s/scratch-%d-data-%d.bin", folder.c_str(), pid, i) &&
                          formatName(infoPath, "%s/scratch-%d-info-%d.bin", folder.c_str(), pid, i);
        bool ok = named;
        if (!named) mmapRecordFailure(0, i, 0, nullptr, "name", ENAMETOOLONG);
        ok = ok && openMappedFile(g_mmap.data[i], dataPath, i, !session, g_mmap.dataReserve, 4 << 20, tag, 1);
        ok =
            ok && openMappedFile(g_mmap.info[i], infoPath, i, !session, g_mmap.infoReserve, 64 << 10, tag, 2);
        if (ok) ZKMMAP_Advise(g_mmap.info[i].map, 0, -1, ZKMMAP_ADVICE_RANDOM);
        if (!ok) {
            // Leave existing session files as long as they were; only our own growth is cut.
            for (int j = 0; j <= i; ++j) {
                closeMapped(g_mmap.data[j], g_mmap.data[j].sizeBefore);
                closeMapped(g_mmap.info[j], g_mmap.info[j].sizeBefore);
            }
            return 0;
        }
    }
    return 1;
}

void mmapClose(const int64_t* counters) {
    mmapCloseAll(counters);
}

int mmapPrepareSlot(int file, int64_t index) {
    if (file < 0 || file >= kFiles || index < 0) return 0;
    MappedFile& d = g_mmap.data[file];
    MappedFile& in = g_mmap.info[file];
    if (!d.map || !in.map) {
        mmapRecordFailure(0, file, index, nullptr, "not mapped", 0);
        return 0;
    }
    const int64_t dataEnd = kHeader + (index + 1) * kDataSize;
    const int64_t infoEnd = kHeader + (index + 1) * kInfoSize;
    const int64_t committed = ZKMMAP_Capacity(d.map);
    if (dataEnd > committed) {
        const int64_t window = std::clamp(committed / 2, kMinWindow, kMaxWindow);
        const int64_t wanted = std::min(std::max(dataEnd, committed + window), ZKMMAP_Reserve(d.map));
        // Near the end of the reserve the wide window may not fit where the slot still does.
        if (!(wanted > dataEnd && ZKMMAP_EnsureCapacity(d.map, wanted)) &&
            !ZKMMAP_EnsureCapacity(d.map, dataEnd)) {
            mmapRecordFailure(1, file, index, d.map, nullptr, 0);
            return 0;
        }
    }
    if (!reserveDisk(d, dataEnd, ZKMMAP_Capacity(d.map))) {
        mmapRecordFailure(1, file, index, nullptr, "allocate", static_cast<unsigned>(errno));
        return 0;
    }
    const int64_t infoCapacity = ZKMMAP_Capacity(in.map);
    if (!ZKMMAP_EnsureCapacity(in.map, infoEnd)) {
        mmapRecordFailure(2, file, index, in.map, nullptr, 0);
        return 0;
    }
    if (!reserveDisk(in, infoEnd, 64 << 10)) {
        mmapRecordFailure(2, file, index, nullptr, "allocate", static_cast<unsigned>(errno));
        return 0;
    }
    if (ZKMMAP_Capacity(in.map) != infoCapacity) ZKMMAP_Advise(in.map, 0, -1, ZKMMAP_ADVICE_RANDOM);
    return 1;
}

int mmapDescribeFailure(char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    static const char* const kKinds[] = {"open", "data", "info"};
    int64_t committed = 0;
    for (const MappedFile& f : g_mmap.data)
        committed += ZKMMAP_Capacity(f.map);
    std::snprintf(
        buffer, static_cast<size_t>(size),
        "%s file %u at slot %lld: %s (os error %u); reserve %lld MB/file x %d files, committed %lld MB",
        kKinds[std::clamp(g_mmap.failKind, 0, 2)], g_mmap.failFile, static_cast<long long>(g_mmap.failSlot),
        g_mmap.failSite.c_str(), g_mmap.failError, static_cast<long long>(g_mmap.dataReserve / 1048576),
        kFiles, static_cast<long long>(committed / 1048576));
    return 1;
}

// Address of a record inside a map, or null when the map is missing or too short.
unsigned char* mappedRecord(const MappedFile* table, int file, int64_t index, int64_t size) {
    if (file < 0 || file >= kFiles || index < 0) return nullptr;
    _ZKMMAP* map = table[file].map;
    auto* base = static_cast<unsigned char*>(ZKMMAP_BaseAddress(map));
    if (!base) return nullptr;
    if (index > (ZKMMAP_Capacity(map) - kHeader) / size - 1) return nullptr;
    return base + kHeader + index * size;
}

// Record copies go through the file, which shares its pages with the map: the bytes are at once
// what the map shows, without a page fault per page or pages left resident in the process.
int mmapWriteData(int file, int64_t index, const float* samples) {
    if (!mappedRecord(g_mmap.data, file, index, kDataSize) || !samples) return 0;
    return fullPwrite(g_mmap.data[file].fd, samples, kDataSize, kHeader + index * kDataSize) ? 1 : 0;
}

int mmapReadData(int file, int64_t index, float* samples) {
    if (!mappedRecord(g_mmap.data, file, index, kDataSize) || !samples) return 0;
    return fullPread(g_mmap.data[file].fd, samples, kDataSize, kHeader + index * kDataSize) == kDataSize;
}

int mmapWriteInfo(int file, int64_t index, const _AUDIOBLOCKINFO* info) {
    if (!mappedRecord(g_mmap.info, file, index, kInfoSize) || !info) return 0;
    return fullPwrite(g_mmap.info[file].fd, info, kInfoSize, kHeader + index * kInfoSize) ? 1 : 0;
}

int mmapReadInfo(int file, int64_t index, _AUDIOBLOCKINFO* info) {
    if (!mappedRecord(g_mmap.info, file, index, kInfoSize) || !info) return 0;
    return fullPread(g_mmap.info[file].fd, info, kInfoSize, kHeader + index * kInfoSize) == kInfoSize;
}

float* mmapDataPtr(int file, int64_t index) {
    return reinterpret_cast<float*>(mappedRecord(g_mmap.data, file, index, kDataSize));
}

_AUDIOBLOCKINFO* mmapInfoPtr(int file, int64_t index) {
    return reinterpret_cast<_AUDIOBLOCKINFO*>(mappedRecord(g_mmap.info, file, index, kInfoSize));
}

void mmapFlushAsync(const int64_t* counters) {
    for (int i = 0; i < kFiles; ++i) {
        const int64_t used = counters ? loadCounter(counters, i) : 0;
        // Scratch maps are skipped by the map itself: nothing can recover them.
        if (g_mmap.data[i].map) ZKMMAP_Flush(g_mmap.data[i].map, 0, kHeader + used * kDataSize, 0);
        if (g_mmap.info[i].map) ZKMMAP_Flush(g_mmap.info[i].map, 0, kHeader + used * kInfoSize, 0);
    }
}

// ---- plain-file back end ------------------------------------------------------------------------

struct FileBackend {
    int data[kFiles];
    int info[kFiles];
    FileBackend() {
        std::fill(std::begin(data), std::end(data), -1);
        std::fill(std::begin(info), std::end(info), -1);
    }
} g_file;

// An unnamed read-write file (mode 0600) in folder; -1 on failure.
int anonymousFile(const std::string& folder) {
    int fd = -1;
#ifdef O_TMPFILE
    fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
    std::string pattern = folder + "/zavoblocks-XXXXXX";
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) unlink(pattern.c_str());
    return fd;
}

bool ensureFileHeader(int fd, int index, const std::string& tag) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    if (st.st_size < kHeader) {
        _AUDIOBLOCKSTOREHEADER h;
        freshHeader(h, index, tag);
        unsigned char bytes[kHeader];
        AUDIOBLOCKSTORE_SerializeHeader(&h, bytes, kHeader);
        return fullPwrite(fd, bytes, kHeader, 0);
    }
    unsigned char bytes[kHeader];
    return fullPread(fd, bytes, kHeader, 0) == kHeader && headerAccepted(bytes, index);
}

void fileCloseAll() {
    for (int i = 0; i < kFiles; ++i) {
        if (g_file.data[i] >= 0) close(g_file.data[i]);
        if (g_file.info[i] >= 0) close(g_file.info[i]);
        g_file.data[i] = g_file.info[i] = -1;
    }
}

int fileOpen(const char* sessionDir, const char* sessionTag) {
    const bool session = sessionDir && *sessionDir;
    const std::string tag = sessionTag ? sessionTag : "";
    std::string tempFolder = envText("AUDIO_CACHE_LOCATION");
    if (tempFolder.empty()) tempFolder = temporaryFolder();
    bool warned = false;
    for (int i = 0; i < kFiles; ++i) {
        for (int kind = 0; kind < 2; ++kind) {
            int fd = -1;
            if (session) {
                std::string path;
                if (formatName(path, "%s/%s-%d.bin", sessionDir, kind == 0 ? "data" : "info", i))
                    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                if (fd < 0 && !warned) {
                    warned = true;
                    ZKDEBUG_Error(
                        kUnusableCode,
                        "AUDIOBLOCKS: session cache dir '%s' is unusable; falling back to tempfiles "
                        "(autosave/recovery disabled for this session)",
                        sessionDir);
                }
            }
            if (fd < 0) fd = anonymousFile(tempFolder);
            if (fd < 0) {
                ZKDEBUG_Error(kUnusableCode, "AUDIOBLOCKS_Finalize: Failed to create cache file %d", i);
                fileCloseAll();
                return 0;
            }
            (kind == 0 ? g_file.data : g_file.info)[i] = fd;
            if (!ensureFileHeader(fd, i, tag)) {
                ZKDEBUG_Error(kUnusableCode,
                              kind == 0 ? "AUDIOBLOCKS_Finalize: Failed to ensure header on data cache %d"
                                        : "AUDIOBLOCKS_Finalize: Failed to ensure header on info cache %d",
                              i);
                fileCloseAll();
                return 0;
            }
        }
    }
    return 1;
}

void fileClose(const int64_t*) {
    fileCloseAll();
}

int fileDescriptor(const int* table, int file) {
    return file >= 0 && file < kFiles ? table[file] : -1;
}

int fileWriteData(int file, int64_t index, const float* samples) {
    const int fd = fileDescriptor(g_file.data, file);
    if (fd < 0 || index < 0 || !samples) return 0;
    return fullPwrite(fd, samples, kDataSize, kHeader + index * kDataSize) ? 1 : 0;
}

int fileReadData(int file, int64_t index, float* samples) {
    const int fd = fileDescriptor(g_file.data, file);
    if (fd < 0 || index < 0 || !samples) return 0;
    const int64_t at = kHeader + index * kDataSize;
    const int64_t got = fullPread(fd, samples, kDataSize, at);
    if (got == kDataSize) return 1;
    struct stat st {};
    const long long size = fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    ZKDEBUG_Error(-1, "Read Error in position %lld | FileSize: %lld | Bytes Read: %lld ",
                  static_cast<long long>(at), size, static_cast<long long>(got));
    return 0;
}

int fileWriteInfo(int file, int64_t index, const _AUDIOBLOCKINFO* info) {
    const int fd = fileDescriptor(g_file.info, file);
    if (fd < 0 || index < 0 || !info) return 0;
    return fullPwrite(fd, info, kInfoSize, kHeader + index * kInfoSize) ? 1 : 0;
}

int fileReadInfo(int file, int64_t index, _AUDIOBLOCKINFO* info) {
    const int fd = fileDescriptor(g_file.info, file);
    if (fd < 0 || index < 0 || !info) return 0;
    return fullPread(fd, info, kInfoSize, kHeader + index * kInfoSize) == kInfoSize ? 1 : 0;
}

// ---- store --------------------------------------------------------------------------------------

struct Store {
    std::recursive_mutex mutex;
    std::atomic<bool> open{false};
    std::atomic<const _AUDIOBLOCKSTOREOPS*> ops{nullptr};
    int64_t counters[kFiles] = {};
    int preferred = 0;
    _ZKRANDOM* random = nullptr;
    bool seeded = false;
};

// Never destroyed: blocks may still be released from threads while the process ends.
Store& store() {
    static Store* s = new Store;
    return *s;
}

bool decode(int64_t id, int& file, int64_t& index) {
    if (id < 0) return false;
    file = AUDIOBLOCKSTORE_SlotFile(id);
    index = AUDIOBLOCKSTORE_SlotIndex(id);
    return true;
}

} // namespace

extern "C" {

const _AUDIOBLOCKSTOREOPS AUDIOBLOCKSTORE_MMAP_OPS = {
    "mmap",       mmapOpen,      mmapClose,    mmapPrepareSlot, mmapDescribeFailure, mmapWriteData,
    mmapReadData, mmapWriteInfo, mmapReadInfo, mmapDataPtr,     mmapInfoPtr,         mmapFlushAsync,
};

const _AUDIOBLOCKSTOREOPS AUDIOBLOCKSTORE_FILE_OPS = {
    "file",       fileOpen,      fileClose,    nullptr, nullptr, fileWriteData,
    fileReadData, fileWriteInfo, fileReadInfo, nullptr, nullptr, nullptr,
};

int64_t AUDIOBLOCKSTORE_SlotId(int file, int64_t index) {
    if (file < 0 || file >= kFiles || index < 0) return -1;
    return int64_t{file} * 8 + (index & 7) + (index >> 3) * 128;
}

int AUDIOBLOCKSTORE_SlotFile(int64_t id) {
    return id < 0 ? -1 : static_cast<int>((id >> 3) & 15);
}

int64_t AUDIOBLOCKSTORE_SlotIndex(int64_t id) {
    return id < 0 ? -1 : (id & 7) | ((id >> 7) << 3);
}

int AUDIOBLOCKSTORE_Open(void) {
    Store& s = store();
    if (s.open.load()) return 1;
    std::lock_guard lock(s.mutex);
    if (s.open.load()) return 1;
    const std::string sessionDir = envText("AUDIO_SESSION_BLOCKS_DIR");
    const std::string sessionTag = envText("AUDIO_SESSION_UUID");
    if (!s.random) s.random = ZKRANDOM_Create(static_cast<uint64_t>(std::time(nullptr)));
    if (!s.seeded) {
        ZKRANDOM_Seed(s.random, static_cast<uint64_t>(std::time(nullptr)));
        s.seeded = true;
    }
    for (int64_t& c : s.counters)
        __atomic_store_n(&c, 0, __ATOMIC_RELAXED);
    const char* dir = sessionDir.empty() ? nullptr : sessionDir.c_str();
    const char* tag = sessionTag.empty() ? nullptr : sessionTag.c_str();
    const _AUDIOBLOCKSTOREOPS* active = nullptr;
    if (s.preferred != 1) {
        if (AUDIOBLOCKSTORE_MMAP_OPS.open(dir, tag)) {
            active = &AUDIOBLOCKSTORE_MMAP_OPS;
        } else if (!g_mmap.unconfigured) {
            ZKDEBUG_Warning(0, "AUDIOBLOCKSTORE: mmap backend unavailable; falling back to the file backend");
        } else if (AUDIO_DEBUG_LEVEL & AUDIO_TRACE_BLOCK_CACHE) {
            // Without a folder for it the plain-file store is the default, not a fallback.
            ZKDEBUG_Log(0, "AUDIOBLOCKSTORE_Open: no folder for mapped files; using the file backend");
        }
    }
    if (!active && s.preferred != 2 && AUDIOBLOCKSTORE_FILE_OPS.open(dir, tag))
        active = &AUDIOBLOCKSTORE_FILE_OPS;
    if (!active) return 0;
    s.ops = active;
    s.open.store(true);
    return 1;
}

void AUDIOBLOCKSTORE_Close(void) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    if (!s.open.load()) return;
    s.open.store(false);
    s.ops.load()->close(s.counters);
    s.ops = nullptr;
}

int AUDIOBLOCKSTORE_IsMapped(void) {
    Store& s = store();
    const _AUDIOBLOCKSTOREOPS* ops = s.ops.load();
    return s.open.load() && ops && ops->dataPtr ? 1 : 0;
}

int64_t AUDIOBLOCKSTORE_AllocSlot(void) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    if (!AUDIOBLOCKSTORE_Open()) return -1;
    const int file = static_cast<int>(ZKRANDOM_Next32(s.random) & 15);
    const int64_t index = loadCounter(s.counters, file);
    const _AUDIOBLOCKSTOREOPS* ops = s.ops.load();
    if (ops->prepareSlot && !ops->prepareSlot(file, index)) return -1;
    __atomic_store_n(&s.counters[file], index + 1, __ATOMIC_RELAXED);
    return AUDIOBLOCKSTORE_SlotId(file, index);
}

int AUDIOBLOCKSTORE_WriteDataRecord(int64_t id, const float* samples) {
    int file;
    int64_t index;
    if (!decode(id, file, index) || !samples || !AUDIOBLOCKSTORE_Open()) return 0;
    return store().ops.load()->writeData(file, index, samples) ? 1 : 0;
}

int AUDIOBLOCKSTORE_ReadDataRecord(int64_t id, float* samples) {
    int file;
    int64_t index;
    if (!decode(id, file, index) || !samples || !AUDIOBLOCKSTORE_Open()) return 0;
    return store().ops.load()->readData(file, index, samples) ? 1 : 0;
}

int AUDIOBLOCKSTORE_WriteInfoRecord(int64_t id, const _AUDIOBLOCKINFO* info) {
    int file;
    int64_t index;
    if (!decode(id, file, index) || !info || !AUDIOBLOCKSTORE_Open()) return 0;
    return store().ops.load()->writeInfo(file, index, info) ? 1 : 0;
}

int AUDIOBLOCKSTORE_ReadInfoRecord(int64_t id, _AUDIOBLOCKINFO* info) {
    int file;
    int64_t index;
    if (!decode(id, file, index) || !info || !AUDIOBLOCKSTORE_Open()) return 0;
    return store().ops.load()->readInfo(file, index, info) ? 1 : 0;
}

float* AUDIOBLOCKSTORE_DataPtr(int64_t id) {
    Store& s = store();
    int file;
    int64_t index;
    const _AUDIOBLOCKSTOREOPS* ops = s.ops.load();
    if (!decode(id, file, index) || !s.open.load() || !ops || !ops->dataPtr) return nullptr;
    return ops->dataPtr(file, index);
}

_AUDIOBLOCKINFO* AUDIOBLOCKSTORE_InfoPtr(int64_t id) {
    Store& s = store();
    int file;
    int64_t index;
    const _AUDIOBLOCKSTOREOPS* ops = s.ops.load();
    if (!decode(id, file, index) || !s.open.load() || !ops || !ops->infoPtr) return nullptr;
    return ops->infoPtr(file, index);
}

void AUDIOBLOCKSTORE_FlushAsync(void) {
    Store& s = store();
    const _AUDIOBLOCKSTOREOPS* ops = s.open.load() ? s.ops.load() : nullptr;
    if (ops && ops->flushAsync) ops->flushAsync(s.counters);
}

int AUDIOBLOCKSTORE_DescribeLastFailure(char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    buffer[0] = '\0';
    Store& s = store();
    std::lock_guard lock(s.mutex);
    if (!s.open.load()) {
        std::snprintf(buffer, static_cast<size_t>(size), "store not open");
    } else if (s.ops.load()->describeFailure) {
        s.ops.load()->describeFailure(buffer, size);
    } else {
        std::snprintf(buffer, static_cast<size_t>(size), "backend '%s' reports no detail",
                      s.ops.load()->name);
    }
    buffer[size - 1] = '\0';
    return 1;
}

int AUDIOBLOCKSTORE_SetPreferredBackend(int backend) {
    if (backend < 0 || backend > 2) return 0;
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.preferred = backend;
    return 1;
}

void AUDIOBLOCKSTORE_SeedShuffle(uint32_t seed) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    if (!s.random) s.random = ZKRANDOM_Create(seed);
    ZKRANDOM_Seed(s.random, seed);
    s.seeded = true;
}

int AUDIOBLOCKSTORE_SerializeHeader(const _AUDIOBLOCKSTOREHEADER* header, void* buffer, int64_t size) {
    if (!header || !buffer || size < kHeader) return 0;
    _AUDIOBLOCKSTOREHEADER h = *header;
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    h.version = __builtin_bswap32(h.version);
    h.fileIndex = __builtin_bswap32(h.fileIndex);
    h.samplesPerBlock = __builtin_bswap32(h.samplesPerBlock);
    h.infoRecordSize = __builtin_bswap32(h.infoRecordSize);
    h.creationTime = static_cast<int64_t>(__builtin_bswap64(static_cast<uint64_t>(h.creationTime)));
#endif
    std::memcpy(buffer, &h, kHeader);
    return 1;
}

int AUDIOBLOCKSTORE_DeserializeHeader(const void* bytes, int64_t size, _AUDIOBLOCKSTOREHEADER* header) {
    if (!bytes || !header || size < kHeader) return 0;
    std::memcpy(header, bytes, kHeader);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    header->version = __builtin_bswap32(header->version);
    header->fileIndex = __builtin_bswap32(header->fileIndex);
    header->samplesPerBlock = __builtin_bswap32(header->samplesPerBlock);
    header->infoRecordSize = __builtin_bswap32(header->infoRecordSize);
    header->creationTime =
        static_cast<int64_t>(__builtin_bswap64(static_cast<uint64_t>(header->creationTime)));
#endif
    return std::memcmp(header->magic, AUDIOBLOCKSTORE_MAGIC, 8) == 0 &&
                   header->version == AUDIOBLOCKSTORE_VERSION
               ? 1
               : 0;
}

int AUDIOBLOCKSTORE_ValidateHeader(const _AUDIOBLOCKSTOREHEADER* header, int fileIndex) {
    if (!header) return 0;
    return std::memcmp(header->magic, AUDIOBLOCKSTORE_MAGIC, 8) == 0 &&
                   header->version == AUDIOBLOCKSTORE_VERSION && fileIndex >= 0 &&
                   header->fileIndex == static_cast<uint32_t>(fileIndex) &&
                   header->samplesPerBlock == AUDIOBLOCK_SAMPLES
               ? 1
               : 0;
}

} // extern "C"
