#include "qtzavocore/qzavoringbuffer.h"


#include <QDebug>

#include <cstdio>
#include <mutex>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QZavo {

std::pair<void *, unsigned long> vm_allocate(unsigned long size, void **handle) {
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0 || size == 0 || size > (~0ul >> 2)) return {nullptr, 0};
    const unsigned long length = (size + page - 1) / page * page;
    void *start = mmap(nullptr, 2 * length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) return {nullptr, 0};
    // An anonymous memory file: nothing ever appears in a folder.
    const int fd = memfd_create("zavoring", MFD_CLOEXEC);
    bool ok = fd >= 0 && ftruncate(fd, off_t(length)) == 0;
    struct stat info {};
    ok = ok && fstat(fd, &info) == 0 && (unsigned long)info.st_size == length;
    char *base = static_cast<char *>(start);
    for (int copy = 0; ok && copy < 2; ++copy) {
        void *want = base + copy * length;
        void *got = mmap(want, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
        ok = got == want;
    }
    if (fd >= 0) close(fd);
    if (!ok) {
        munmap(start, 2 * length);
        return {nullptr, 0};
    }
    if (handle) *handle = nullptr;
    return {start, length};
}

void vm_free(void *address, unsigned long length, void *) {
    if (address && length) munmap(address, 2 * length);
}

template <>
bool RingBuffer<int>::selftest(bool verbose) {
    qDebug("QZavo::RingBuffer...");
    bool passed = true;
    if (verbose) qDebug("Testing virtual mirroring...");
    for (uint64_t i = 0; i < capacity && passed; ++i) {
        data[i] = int(i);
        passed = data[i + capacity] == int(i);
    }
    if (passed) {
        if (verbose) qDebug("OK");
        if (verbose) qDebug("Testing full-buffer produce... ");
        produce(capacity);
        if (verbose) qDebug("OK\n");
        reset();
        for (int round = 1; round <= 10 && passed; ++round) {
            int *out = writePointer();
            for (int k = 0; k < 1000; ++k) out[k] = round;
            produce(1000);
            const int *in = readPointer();
            for (uint64_t k = 0; k < fill; ++k) {
                if (in[k] == round) continue;
                if (verbose) qDebug("%d round, %d offset: Expected %d, got %d\n", round, int(k), round, in[k]);
                qDebug("FALHOU!");
                passed = false;
                break;
            }
            consume(fill);
        }
    }
    if (passed) {
        reset();
        for (int k = 0; k < 256; ++k) data[k] = k;
        produce(256);
        consume(10);
        qDebug("PASSOU!\n");
    }
    vm_free(data, capacity * sizeof(int), mirrorHandle);
    data = nullptr;
    capacity = 0;
    return passed;
}

}  // namespace QZavo

extern "C" const char *QtZavoCoreVersionString() {
    static char buffer[256];
    static std::once_flag once;
    std::call_once(once, [] {
        std::snprintf(buffer, sizeof buffer, "libzavocore version %d.%d.%d.%d (built in %s)", 3, 21, 0, 1, __DATE__);
    });
    return buffer;
}

extern "C" void QtZavoCoreVersionNumber(int *major, int *minor, int *patch, int *build) {
    if (major) *major = 3;
    if (minor) *minor = 21;
    if (patch) *patch = 0;
    if (build) *build = 1;
}
