// Hand-off between threads and stream reads, each beside its peer measured in the same run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "zavokit/zk_io.h"
#include "zavokit/zk_safebuffer.h"

namespace {

constexpr int64_t kBlock = 32 * 1024;   // 8192 float frames
constexpr int64_t kBlocksPerRun = 4096; // 128 MiB per iteration

// Peer: one thread copying the same blocks with memcpy.
void BM_MemcpyBlocks(benchmark::State& state) {
    std::vector<char> src(kBlock * 64), dst(4 << 20);
    for (auto _ : state) {
        for (int64_t i = 0; i < kBlocksPerRun; ++i)
            std::memcpy(dst.data() + (i % 128) * kBlock, src.data() + (i % 64) * kBlock, kBlock);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * kBlocksPerRun * kBlock);
}
BENCHMARK(BM_MemcpyBlocks)->UseRealTime();

// A writer thread copies blocks in, this thread copies them out: two copies per byte. The
// buffer and the writer live through the whole run, so the steady hand-off is measured.
void BM_SafeBufferHandOff(benchmark::State& state) {
    std::vector<char> src(kBlock * 64), dst(kBlock);
    _SAFEBUFFER* b = SAFEBUFFER_Create(state.range(0));
    std::thread writer([&] {
        for (int64_t i = 0;; ++i) {
            void* p = SAFEBUFFER_LockBufferWrite(b, kBlock);
            if (!p) return;
            std::memcpy(p, src.data() + (i % 64) * kBlock, kBlock);
            SAFEBUFFER_ReleaseBufferWrite(b, kBlock);
        }
    });
    int64_t avail = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < kBlocksPerRun; ++i) {
            const void* p = SAFEBUFFER_LockBufferRead(b, kBlock, &avail);
            std::memcpy(dst.data(), p, avail);
            SAFEBUFFER_ReleaseBufferRead(b, avail);
        }
        benchmark::DoNotOptimize(dst.data());
    }
    SAFEBUFFER_CancelBuffer(b);
    writer.join();
    SAFEBUFFER_Destroy(b);
    state.SetBytesProcessed(state.iterations() * kBlocksPerRun * kBlock);
}
BENCHMARK(BM_SafeBufferHandOff)->Arg(256 << 10)->Arg(1 << 20)->Arg(4 << 20)->UseRealTime();

// A warm 64 MiB file, removed at exit. The name lives on the heap so that it outlasts the
// static destructors that run before the exit handler.
const std::string& warmFile() {
    static const std::string* path = [] {
        auto* p = new std::string((std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                                  std::string("/zavokit-bench-XXXXXX"));
        const int fd = mkstemp(p->data());
        if (fd < 0) std::abort();
        std::vector<char> chunk(1 << 20, 'z');
        for (int i = 0; i < 64; ++i)
            if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) std::abort();
        close(fd);
        std::atexit([] { unlink(warmFile().c_str()); });
        return p;
    }();
    return *path;
}

void BM_ReadSyscall1MiB(benchmark::State& state) {
    std::vector<char> buffer(1 << 20);
    const int fd = open(warmFile().c_str(), O_RDONLY);
    for (auto _ : state) {
        lseek(fd, 0, SEEK_SET);
        while (read(fd, buffer.data(), buffer.size()) > 0) {
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    close(fd);
    state.SetBytesProcessed(state.iterations() * (64 << 20));
}
BENCHMARK(BM_ReadSyscall1MiB)->UseRealTime();

void BM_ZKIORead1MiB(benchmark::State& state) {
    std::vector<char> buffer(1 << 20);
    _HFile* f = ZKIO_Open(warmFile().c_str(), "r");
    for (auto _ : state) {
        ZKIO_Seek(f, 0, 0);
        while (ZKIO_ReadData(f, buffer.data(), static_cast<int64_t>(buffer.size())) > 0) {
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    ZKIO_CloseFile(f);
    state.SetBytesProcessed(state.iterations() * (64 << 20));
}
BENCHMARK(BM_ZKIORead1MiB)->UseRealTime();

void BM_ZKIOSmallTypedReads(benchmark::State& state) {
    const bool four = state.range(0) == 4;
    _HFile* f = ZKIO_Open(warmFile().c_str(), "r");
    constexpr int64_t kBytes = 16 << 20;
    for (auto _ : state) {
        ZKIO_Seek(f, 0, 0);
        uint32_t sum = 0;
        if (four) {
            uint32_t v;
            for (int64_t i = 0; i < kBytes / 4; ++i) {
                ZKIO_GetBEu32(f, &v);
                sum += v;
            }
        } else {
            uint16_t v;
            for (int64_t i = 0; i < kBytes / 2; ++i) {
                ZKIO_GetLEu16(f, &v);
                sum += v;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    ZKIO_CloseFile(f);
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_ZKIOSmallTypedReads)->Arg(2)->Arg(4);

} // namespace

BENCHMARK_MAIN();
