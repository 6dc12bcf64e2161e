// The FFTW knowledge file "zavo.optimization" and the warm-up thread. Every case runs in its own
// process (one test per process under ctest); children made with fork() give fresh planners.
#include "vexo/vexo.h"

#include "zavokit/zk_notify.h"
#include "zavokit/zk_settings.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The library starts while the program loads; the cases need that start to happen without a data
// location, so a process that inherited one starts itself again without it.
struct StartWithoutDataPath {
    StartWithoutDataPath() {
        if (!std::getenv("ZK_DATA_PATH")) return;
        unsetenv("ZK_DATA_PATH");
        std::ifstream f("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::vector<char*> argv;
        for (size_t pos = 0; pos < all.size(); pos = all.find('\0', pos) + 1)
            argv.push_back(&all[pos]);
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
    }
} startWithoutDataPath;

struct TempDir {
    TempDir() {
        char tmpl[] = "/tmp/vexo_wisdom_XXXXXX";
        path = mkdtemp(tmpl);
        file = path + "/zavo.optimization";
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string path;
    std::string file;
};

bool exists(const std::string& p) {
    return access(p.c_str(), F_OK) == 0;
}

std::string readFile(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

std::set<std::string> linesOf(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    return lines;
}

// Stamps the file with an old time so that any later write shows.
void makeOld(const std::string& p) {
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

bool isOld(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && st.st_mtim.tv_sec == 1000000000;
}

// Runs fn in a forked child with a planner that knows nothing yet; answers its exit code.
int inChild(const std::function<int()>& fn) {
    const pid_t pid = fork();
    if (pid == 0) {
        fftwf_forget_wisdom();
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void planBothDirections(int from, int to) {
    for (int n = from; n <= to; n *= 2) {
        VEXO_FFTProcDestroy(VEXO_FFTProcCreateEx(n, "backend=fftw"));
        VEXO_FFTProcDestroy(VEXO_IFFTProcCreateEx(n, "backend=fftw"));
    }
}

// Knowledge file written by a child that planned lengths from..to and stopped the library.
std::string knowledgeOfPlans(int from, int to) {
    TempDir dir;
    const int rc = inChild([&] {
        setenv("ZK_DATA_PATH", dir.path.c_str(), 1);
        planBothDirections(from, to);
        VEXO_Finalize();
        return 0;
    });
    EXPECT_EQ(rc, 0);
    return readFile(dir.file);
}

} // namespace

TEST(VexoWisdom, ReadLazilyAtTheFirstProcessorWrittenAtStopKeptWhenUnchanged) {
    ASSERT_EQ(std::getenv("ZK_DATA_PATH"), nullptr);
    TempDir dir;
    // Another run left knowledge of length 4096, which this process never plans itself.
    ASSERT_EQ(inChild([&] {
                  setenv("ZK_DATA_PATH", dir.path.c_str(), 1);
                  planBothDirections(4096, 4096);
                  VEXO_Finalize();
                  return 0;
              }),
              0);
    const std::string earlier = readFile(dir.file);
    ASSERT_EQ(earlier.rfind("(fftw-3", 0), 0u) << earlier;
    ASSERT_NE(earlier.find("fftwf_"), std::string::npos);

    // The library started without a data location: processors work, nothing is read.
    _VEXO_FFTPROC* p = VEXO_FFTProcCreate(64);
    ASSERT_NE(p, nullptr);
    VEXO_FFTProcDestroy(p);

    // Once the location is known, the next processor reads the file.
    setenv("ZK_DATA_PATH", dir.path.c_str(), 1);
    p = VEXO_FFTProcCreate(128);
    ASSERT_NE(p, nullptr);
    VEXO_FFTProcDestroy(p);
    makeOld(dir.file);
    VEXO_Finalize();
    const std::string saved = readFile(dir.file);
    EXPECT_FALSE(isOld(dir.file));
    const std::set<std::string> earlierLines = linesOf(earlier), savedLines = linesOf(saved);
    for (const std::string& line : earlierLines)
        EXPECT_EQ(savedLines.count(line), 1u) << "imported: " << line;
    EXPECT_GT(savedLines.size(), earlierLines.size()) << "and the new plans added";

    // Start with the location set reads the file at once; a stop with nothing new writes nothing.
    EXPECT_EQ(VEXO_Initialize(), 1);
    makeOld(dir.file);
    VEXO_Finalize();
    EXPECT_TRUE(isOld(dir.file));
    EXPECT_EQ(readFile(dir.file), saved);
    VEXO_Initialize();
    unsetenv("ZK_DATA_PATH");
}

TEST(VexoWisdom, SettingOffLeavesTheFileAloneAndRejectedFilesAreReplaced) {
    TempDir dir;
    writeFile(dir.file, "not fftw wisdom\n");
    makeOld(dir.file);
    setenv("ZK_DATA_PATH", dir.path.c_str(), 1);
    ASSERT_EQ(ZKSETTINGS_ChangeEx(nullptr, "vexo.fftw.use_wisdom=0"), 1);
    ZKSETTINGS_ChangeEx(nullptr, "vexo.fftw.prepare_plans=1");
    VEXO_Finalize();
    VEXO_Initialize();
    VEXO_FFTProcDestroy(VEXO_FFTProcCreate(512));
    VEXO_OptimizeFFT(true);
    VEXO_Finalize();
    EXPECT_TRUE(isOld(dir.file));
    EXPECT_EQ(readFile(dir.file), "not fftw wisdom\n");

    // With the setting back on, FFTW ignores the foreign file and the stop replaces it.
    ZKSETTINGS_DeleteEx(nullptr, "vexo.fftw.use_wisdom");
    ZKSETTINGS_DeleteEx(nullptr, "vexo.fftw.prepare_plans");
    VEXO_Initialize();
    VEXO_FFTProcDestroy(VEXO_FFTProcCreate(512));
    VEXO_Finalize();
    EXPECT_EQ(readFile(dir.file).rfind("(fftw-3", 0), 0u);
    VEXO_Initialize();
    unsetenv("ZK_DATA_PATH");
}

TEST(VexoWisdom, WarmUpPlansThePowersOfTwoUpToTheLimit) {
    TempDir dir;
    ASSERT_EQ(inChild([&] {
                  setenv("ZK_DATA_PATH", dir.path.c_str(), 1);
                  ZKSETTINGS_ChangeEx(nullptr, "vexo.fftw.prepare_plans=1");
                  ZKSETTINGS_ChangeEx(nullptr, "vexo.fftw.max_plan_len=1024");
                  VEXO_OptimizeFFT(false);
                  VEXO_OptimizeFFT(false); // keeps the one thread
                  VEXO_OptimizeFFT(true);
                  return __FFTW_PlanLock != nullptr ? 0 : 1;
              }),
              0);
    const std::set<std::string> warm = linesOf(readFile(dir.file));
    ASSERT_FALSE(warm.empty()) << "the warm-up saves its knowledge";
    EXPECT_EQ(warm, linesOf(knowledgeOfPlans(16, 1024))) << "16 to 1024, forward and inverse (14 processors)";
    EXPECT_NE(warm, linesOf(knowledgeOfPlans(16, 2048)));
}

TEST(VexoWisdom, WarmUpWithoutPreparePlansOnlyReadsTheFile) {
    TempDir dir;
    ASSERT_EQ(inChild([&] {
                  setenv("ZK_DATA_PATH", dir.path.c_str(), 1);
                  VEXO_OptimizeFFT(true);
                  return exists(dir.file) ? 1 : 0;
              }),
              0);
}

TEST(VexoWisdom, StopDuringTheWarmUpEndsItEarlyAndSavesTheFile) {
    TempDir dir;
    const std::set<std::string> full = linesOf(knowledgeOfPlans(16, 16384));
    ASSERT_EQ(inChild([&] {
                  setenv("ZK_DATA_PATH", dir.path.c_str(), 1);
                  ZKSETTINGS_ChangeEx(nullptr, "vexo.fftw.prepare_plans=1");
                  ZKSETTINGS_ChangeEx(nullptr, "vexo.fftw.max_plan_len=16384");
                  VEXO_OptimizeFFT(false);
                  VEXO_Finalize(); // the thread is still in its first wait
                  return __FFTW_PlanLock == nullptr ? 0 : 1;
              }),
              0);
    const std::set<std::string> saved = linesOf(readFile(dir.file));
    ASSERT_FALSE(saved.empty());
    for (const std::string& line : saved)
        EXPECT_EQ(full.count(line), 1u) << line;
    EXPECT_LT(saved.size(), full.size()) << "stopped after its first length";
}

namespace {
std::vector<std::string> g_warnings;
int collectWarnings(_EVENT_NOTIFICATION* e, void*) {
    if (e->kind == ZKNOTIFY_WARNING && e->payload2)
        g_warnings.emplace_back(static_cast<const char*>(e->payload2));
    return 1;
}
} // namespace

TEST(VexoWisdom, WarmUpWithoutDataPathWarnsAndPlansNothing) {
    ASSERT_EQ(std::getenv("ZK_DATA_PATH"), nullptr);
    ZKNOTIFY_AddDefaultHandler(collectWarnings, nullptr, 0);
    ZKSETTINGS_ChangeEx(nullptr, "vexo.fftw.prepare_plans=1");
    EXPECT_EQ(VEXO_OptimizeFFT(true), 1);
    ZKNOTIFY_DelDefaultHandler(collectWarnings, nullptr);
    ZKSETTINGS_DeleteEx(nullptr, "vexo.fftw.prepare_plans");
    bool found = false;
    for (const std::string& w : g_warnings)
        found |= w.find("__InitializeFFTWPlans: ZK_DATA_PATH not set!") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST(VexoWisdom, OptimizeWhileStoppedDoesNothing) {
    VEXO_Finalize();
    ASSERT_EQ(__FFTW_PlanLock, nullptr);
    EXPECT_EQ(VEXO_OptimizeFFT(true), 1);
    EXPECT_EQ(__FFTW_PlanLock, nullptr);
    VEXO_Initialize();
}
