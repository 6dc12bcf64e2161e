// FFTW planning service: the process-wide plan lock, the planner's knowledge file
// "zavo.optimization" in the data location, and the optional warm-up thread.
#include "fft_internal.h"

#include "zavokit/zk_core.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_settings.h"

#include <fftw3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

extern "C" {
_ZKMUTEX* __FFTW_PlanLock = nullptr;
}

namespace {

constexpr const char* kKnowledgeFile = "zavo.optimization";
// Wisdom texts are a few kilobytes; anything far larger is not ours and is not read.
constexpr long kMaxKnowledgeBytes = 16L << 20;

struct Service {
    std::mutex transitions; // serialises start, stop and the warm-up thread's start and join
    _ZKTHREAD* warmup = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<bool> started{false};
    bool knowledgeLoaded = false; // guarded by the plan lock
};

Service& service() {
    static Service s;
    return s;
}

const char* dataPath() {
    const char* dir = ZKENV_GetEnvValue("ZK_DATA_PATH");
    return dir && *dir ? dir : nullptr;
}

bool knowledgePath(const char* dir, char (&path)[512]) {
    const int n = std::snprintf(path, sizeof path, "%s%c%s", dir, '/', kKnowledgeFile);
    return n > 0 && n < static_cast<int>(sizeof path);
}

// Whole file, or false when it does not exist, cannot be read or is implausibly large.
bool readWhole(const char* path, std::string& text) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && size <= kMaxKnowledgeBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        text.assign(static_cast<size_t>(size), '\0');
        ok = std::fread(text.data(), 1, text.size(), f) == text.size();
    }
    std::fclose(f);
    return ok;
}

// Replaces the file through a temporary in the same folder, so a failed write leaves the old one.
bool writeWhole(const char* path, const char* text) {
    std::string tmp = std::string(path) + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(tmp.c_str());
        return false;
    }
    const size_t len = std::strlen(text);
    bool ok = std::fwrite(text, 1, len, f) == len;
    ok = (std::fclose(f) == 0) && ok;
    ok = ok && std::rename(tmp.c_str(), path) == 0;
    if (!ok) unlink(tmp.c_str());
    return ok;
}

bool useKnowledge() {
    return ZKSETTINGS_GetBoolEx(nullptr, "vexo.fftw.use_wisdom=[1]");
}

// Reads the knowledge file once per service life; answers 1 when a file was handed to FFTW.
int loadKnowledge() {
    vexo::PlanLockGuard guard;
    if (!__FFTW_PlanLock) return 0;
    Service& s = service();
    if (s.knowledgeLoaded) return 0;
    const char* dir = dataPath();
    char path[512];
    // Without a data location (or with the setting off) the flag stays clear, so a later call retries.
    if (!dir || !useKnowledge() || !knowledgePath(dir, path)) return 0;
    int result = 0;
    std::string text;
    if (readWhole(path, text)) {
        fftwf_import_wisdom_from_string(text.c_str()); // a file FFTW rejects is ignored
        result = 1;
    }
    s.knowledgeLoaded = true;
    return result;
}

int saveKnowledge() {
    const char* dir = dataPath();
    vexo::PlanLockGuard guard;
    if (!__FFTW_PlanLock) return 0;
    char path[512];
    if (!dir || !useKnowledge() || !knowledgePath(dir, path)) return 0;
    char* text = fftwf_export_wisdom_to_string();
    if (!text) return 0;
    std::string current;
    int result = 1;
    const bool same = readWhole(path, current) && current == text;
    if (!same && !writeWhole(path, text)) {
        ZKDEBUG_Warning(-1, "VEXO_FinalizeFFT: cannot write %s", path);
        result = 0;
    }
    std::free(text);
    return result;
}

int warmupThread(void*) {
    Service& s = service();
    const char* dir = nullptr;
    for (int i = 0; i < 6 && !dir; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        dir = dataPath();
    }
    if (!dir) {
        ZKDEBUG_Warning(-1, "__InitializeFFTWPlans: ZK_DATA_PATH not set!");
        return 0;
    }
    loadKnowledge();
    if (!ZKSETTINGS_GetBoolEx(nullptr, "vexo.fftw.prepare_plans=[0]")) return 1;
    for (int length = 16; length <= 16384; length *= 2) {
        if (ZKSETTINGS_GetIntEx(nullptr, "vexo.fftw.max_plan_len=[4096]") >= length) {
            for (bool inverse : {false, true})
                if (_VEXO_FFTPROC* p = vexo::fftwMakeProcessor(length, inverse)) VEXO_FFTProcDestroy(p);
        }
        if (s.stop) break;
    }
    saveKnowledge();
    return 1;
}

// Caller holds Service::transitions.
ReturnStatus startLocked() {
    Service& s = service();
    if (s.started) return 1;
    if (!__FFTW_PlanLock) {
        __FFTW_PlanLock = MutexInit();
        if (!__FFTW_PlanLock) {
            ZKDEBUG_Error(-1, "VEXO_InitializeFFT: cannot create the FFTW plan lock");
            return 0;
        }
    }
    s.warmup = nullptr;
    s.stop = false;
    loadKnowledge();
    s.started = true;
    return 1;
}

} // namespace

namespace vexo {

PlanLockGuard::PlanLockGuard() : lock_(__FFTW_PlanLock) {
    if (lock_) MutexLock(lock_);
}

PlanLockGuard::~PlanLockGuard() {
    if (lock_) MutexUnlock(lock_);
}

ReturnStatus fftwInitialize() {
    std::lock_guard<std::mutex> guard(service().transitions);
    return startLocked();
}

_VEXO_FFTPROC* fftwCreate(int length, bool inverse, const char* /*config*/) {
    if (!validFftLength(length)) return nullptr;
    Service& s = service();
    if (!s.started) {
        std::lock_guard<std::mutex> guard(s.transitions);
        if (!startLocked()) return nullptr;
    }
    loadKnowledge();
    return fftwMakeProcessor(length, inverse);
}

ReturnStatus fftwFinalize() {
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.transitions);
    _ZKMUTEX* lock = __FFTW_PlanLock;
    if (!lock) return 1;
    MutexLock(lock);
    s.started = false;
    s.stop = true;
    _ZKTHREAD* thread = s.warmup;
    MutexUnlock(lock);
    // The warm-up thread finishes its current length (which needs the lock) and ends.
    if (thread) ZKTHREAD_JoinThreadEx(thread, 0);
    MutexLock(lock);
    const bool loaded = s.knowledgeLoaded;
    MutexUnlock(lock);
    if (loaded) saveKnowledge();
    __FFTW_PlanLock = nullptr;
    MutexDestroy(lock);
    s.warmup = nullptr;
    s.knowledgeLoaded = false;
    return 1;
}

ReturnStatus fftwOptimize(bool wait) {
    Service& s = service();
    std::lock_guard<std::mutex> guard(s.transitions);
    _ZKMUTEX* lock = __FFTW_PlanLock;
    if (!lock) return 1;
    MutexLock(lock);
    if (!s.warmup) {
        s.warmup = ZKTHREAD_AddThread(warmupThread, nullptr);
        if (!s.warmup) ZKDEBUG_Warning(-1, "VEXO_OptimizeFFT: cannot start the warm-up thread");
    }
    _ZKTHREAD* thread = s.warmup;
    MutexUnlock(lock);
    if (wait && thread) {
        ZKTHREAD_JoinThreadEx(thread, 0);
        MutexLock(lock);
        s.warmup = nullptr;
        MutexUnlock(lock);
    }
    return 1;
}

} // namespace vexo
