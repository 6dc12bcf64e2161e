// Growable file maps over a reserved address range: the base never moves while the map grows.
#include "zavokit/zk_mmap.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>
#include <string>

#include "zavokit/zk_debug.h"

struct _ZKMMAP {
    std::string path;
    int fd = -1;
    unsigned char* base = nullptr;
    int64_t reserve = 0;
    int64_t step = 0;
    std::atomic<int64_t> committed{0}; // read by writers on other threads while it grows
    int flags = 0;
    const char* failSite = nullptr;
    unsigned failError = 0;
};

namespace {

struct Failure {
    const char* site = nullptr;
    unsigned error = 0;
};

Failure& lastOpenFailure() {
    thread_local Failure f;
    return f;
}

int64_t pageSize() {
    static const int64_t size = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
    return size;
}

int64_t roundUp(int64_t v, int64_t m) {
    return (v + m - 1) / m * m;
}

bool fail(_ZKMMAP* map, const char* site, int error) {
    map->failSite = site;
    map->failError = static_cast<unsigned>(error);
    return false;
}

// Maps the file over [from, to) of the reserved range; both are page multiples.
bool mapRange(_ZKMMAP* map, int64_t from, int64_t to) {
    if (to <= from) return true;
    void* p = mmap(map->base + from, static_cast<size_t>(to - from), PROT_READ | PROT_WRITE,
                   MAP_SHARED | MAP_FIXED, map->fd, static_cast<off_t>(from));
    return p != MAP_FAILED || fail(map, "map", errno);
}

bool grow(_ZKMMAP* map, int64_t bytes) {
    if (bytes <= map->committed) return true;
    if (bytes > map->reserve) return fail(map, "limit", ENOMEM);
    const int64_t target = std::min(roundUp(bytes, map->step), map->reserve);
    if (ftruncate(map->fd, static_cast<off_t>(target)) != 0) return fail(map, "grow", errno);
    if (!mapRange(map, map->committed, target)) {
        // Keep the file as large as what is mapped; the map itself stays usable.
        const bool shrunk = ftruncate(map->fd, static_cast<off_t>(map->committed)) == 0;
        static_cast<void>(shrunk);
        return false;
    }
    map->committed = target;
    return true;
}

void release(_ZKMMAP* map) {
    if (map->base) munmap(map->base, static_cast<size_t>(map->reserve));
    if (map->fd >= 0) close(map->fd);
    delete map;
}

} // namespace

extern "C" {

ZK_API _ZKMMAP* ZKMMAP_Open(const char* path, int64_t reserve, int64_t growthStep, int flags) {
    lastOpenFailure() = Failure{};
    auto* map = new (std::nothrow) _ZKMMAP;
    if (!map) {
        lastOpenFailure() = {"open", ENOMEM};
        return nullptr;
    }
    auto refuse = [&](const char* site, int error) -> _ZKMMAP* {
        lastOpenFailure() = {site, static_cast<unsigned>(error)};
        ZKDEBUG_Error(-1, "ZKMMAP_Open: %s failed for '%s' (os error %d)", site, path ? path : "(null)",
                      error);
        release(map);
        return nullptr;
    };
    if (!path || !*path || reserve <= 0 || growthStep <= 0) return refuse("open", EINVAL);
    map->path = path;
    map->flags = flags;
    map->step = roundUp(growthStep, pageSize());
    map->reserve = roundUp(reserve, pageSize());
    map->fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (map->fd < 0) return refuse("open", errno);
    struct stat st {};
    if (fstat(map->fd, &st) != 0) return refuse("stat", errno);
    if (st.st_size > map->reserve) return refuse("limit", EFBIG);
    void* base = mmap(nullptr, static_cast<size_t>(map->reserve), PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return refuse("reserve", errno);
    map->base = static_cast<unsigned char*>(base);
    if (st.st_size > 0 && !grow(map, st.st_size))
        return refuse(map->failSite, static_cast<int>(map->failError));
    return map;
}

ZK_API void* ZKMMAP_BaseAddress(_ZKMMAP* map) {
    return map ? map->base : nullptr;
}

ZK_API int64_t ZKMMAP_Capacity(_ZKMMAP* map) {
    return map ? map->committed.load() : 0;
}

ZK_API int64_t ZKMMAP_Reserve(_ZKMMAP* map) {
    return map ? map->reserve : 0;
}

ZK_API ReturnStatus ZKMMAP_EnsureCapacity(_ZKMMAP* map, int64_t bytes) {
    if (!map) return 0;
    if (grow(map, bytes)) return 1;
    ZKDEBUG_Error(-1, "ZKMMAP_EnsureCapacity: %s failed growing '%s' to %lld bytes (os error %u)",
                  map->failSite, map->path.c_str(), static_cast<long long>(bytes), map->failError);
    return 0;
}

ZK_API ReturnStatus ZKMMAP_Flush(_ZKMMAP* map, int64_t offset, int64_t length, int mode) {
    if (!map || offset < 0) return 0;
    if (map->flags & ZKMMAP_SCRATCH) return 1; // removed at close: never worth writing
    if (length < 0 || offset + length > map->committed) length = map->committed - offset;
    if (length <= 0) return 1;
    const int64_t start = offset / pageSize() * pageSize();
    const int64_t end = roundUp(offset + length, pageSize());
    if (msync(map->base + start, static_cast<size_t>(end - start), mode == 0 ? MS_ASYNC : MS_SYNC) != 0)
        return fail(map, "flush", errno);
    return 1;
}

ZK_API ReturnStatus ZKMMAP_Advise(_ZKMMAP* map, int64_t offset, int64_t length, int advice) {
    if (!map || offset < 0) return 0;
    if (length < 0 || offset + length > map->committed) length = map->committed - offset;
    if (length <= 0) return 1;
    static const int kAdvice[] = {MADV_NORMAL, MADV_RANDOM, MADV_SEQUENTIAL, MADV_WILLNEED};
    if (advice < 0 || advice > 3) return 0;
    const int64_t start = offset / pageSize() * pageSize();
    if (madvise(map->base + start, static_cast<size_t>(offset + length - start), kAdvice[advice]) != 0)
        return fail(map, "advise", errno);
    return 1;
}

ZK_API ReturnStatus ZKMMAP_TrimAndClose(_ZKMMAP* map, int64_t finalSize) {
    if (!map) return 1;
    bool ok = true;
    const bool scratch = map->flags & ZKMMAP_SCRATCH;
    // A scratch file is removed unsynced: once its last user goes, its dirty pages are dropped
    // instead of written.
    if (scratch) unlink(map->path.c_str());
    if (!scratch && map->committed > 0 && msync(map->base, static_cast<size_t>(map->committed), MS_SYNC) != 0)
        ok = fail(map, "flush", errno);
    munmap(map->base, static_cast<size_t>(map->reserve));
    map->base = nullptr;
    if (!scratch && finalSize >= 0 && ftruncate(map->fd, static_cast<off_t>(finalSize)) != 0) {
        ok = fail(map, "trim", errno);
    }
    if (!ok)
        ZKDEBUG_Error(-1, "ZKMMAP_TrimAndClose: %s failed for '%s' (os error %u)", map->failSite,
                      map->path.c_str(), map->failError);
    release(map);
    return ok ? 1 : 0;
}

ZK_API ReturnStatus ZKMMAP_DescribeFailure(_ZKMMAP* map, const char** site, unsigned* osError) {
    const char* s = map ? map->failSite : lastOpenFailure().site;
    const unsigned e = map ? map->failError : lastOpenFailure().error;
    if (site) *site = s;
    if (osError) *osError = e;
    return s ? 1 : 0;
}

} // extern "C"
