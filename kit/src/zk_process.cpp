// Process pipes over posix_spawn, without a shell.
#include "zavokit/zk_process.h"

#include "zavokit/zk_debug.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

struct _ZKPOPENIO {
    pid_t pid = -1;
    int toChild = -1;   // the program's standard input
    int fromChild = -1; // the program's standard output
};

namespace {

using Clock = std::chrono::steady_clock;

// Splits a command line into arguments; false for an open quote.
bool splitCommandLine(const char* text, std::vector<std::string>& args) {
    std::string current;
    bool inArgument = false;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inArgument) args.push_back(current);
            current.clear();
            inArgument = false;
        } else if (c == '\'') {
            inArgument = true;
            for (++p; *p && *p != '\''; ++p)
                current += *p;
            if (!*p) return false;
        } else if (c == '"') {
            inArgument = true;
            for (++p; *p && *p != '"'; ++p) {
                if (*p == '\\' && p[1]) ++p;
                current += *p;
            }
            if (!*p) return false;
        } else if (c == '\\' && p[1]) {
            inArgument = true;
            current += *++p;
        } else {
            inArgument = true;
            current += c;
        }
    }
    if (inArgument) args.push_back(current);
    return true;
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Writes with SIGPIPE held back on this thread, so that a closed pipe is an EPIPE error.
int64_t writeAll(int fd, const char* data, int64_t bytes) {
    sigset_t pipeSignal, old;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    int64_t done = 0;
    bool broken = false;
    while (done < bytes) {
        const ssize_t n = ::write(fd, data + done, size_t(bytes - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            broken = errno == EPIPE;
            done = -1;
            break;
        }
        done += n;
    }
    if (broken && !wasPending) {
        const timespec zero{};
        sigtimedwait(&pipeSignal, nullptr, &zero); // consume the signal this write raised
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return done;
}

// Waits for the program until the deadline (none: no limit); true once it was reaped.
bool reap(pid_t pid, int& status, const Clock::time_point* deadline) {
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, deadline ? WNOHANG : 0);
        if (r == pid) return true;
        if (r < 0 && errno != EINTR) return true; // nothing left to wait for
        if (deadline) {
            if (Clock::now() >= *deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

} // namespace

extern "C" {

ZK_API _ZKPOPENIO* ZKPOPENIO_Create(const char* mode, const char* commandLine) {
    return ZKPOPENIO_CreateEx(mode, commandLine, nullptr);
}

ZK_API ReturnStatus ZKPOPENIO_FindProgram(const char* commandLine, char* path, int size) {
    if (!commandLine || !path || size < 1) return 0;
    path[0] = 0;
    std::vector<std::string> args;
    try {
        if (!splitCommandLine(commandLine, args) || args.empty() || args[0].empty()) {
            ZKDEBUG_Error(-1, "ZKPOPENIO_FindProgram: malformed command line");
            return 0;
        }
        const std::string& name = args[0];
        std::vector<std::string> candidates;
        if (name.find('/') != std::string::npos) {
            candidates.push_back(name);
        } else {
            // The same search as posix_spawnp: every PATH entry in order, an empty entry being ".".
            const char* env = std::getenv("PATH");
            std::string list = env ? env : "/usr/local/bin:/usr/bin:/bin";
            size_t start = 0;
            for (;;) {
                const size_t end = list.find(':', start);
                std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
                candidates.push_back((dir.empty() ? std::string(".") : dir) + "/" + name);
                if (end == std::string::npos) break;
                start = end + 1;
            }
        }
        for (const std::string& c : candidates) {
            if (::access(c.c_str(), X_OK) != 0) continue;
            struct stat st{};
            if (::stat(c.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & 0111)) continue;
            char* real = ::realpath(c.c_str(), nullptr);
            if (!real) continue;
            const size_t n = std::strlen(real);
            const bool fits = n < size_t(size);
            if (fits) std::memcpy(path, real, n + 1);
            std::free(real);
            if (!fits) return 0;
            return 1;
        }
    } catch (...) {
        return 0;
    }
    ZKDEBUG_Error(-1, "ZKPOPENIO_FindProgram: program \"%s\" not found", args[0].c_str());
    return 0;
}

ZK_API _ZKPOPENIO* ZKPOPENIO_CreateEx(const char* mode, const char* commandLine, const char* program) {
    if (!mode || !commandLine) {
        ZKDEBUG_Error(-1, "ZKPOPENIO_Create: no mode or command line");
        return nullptr;
    }
    const bool reading = std::strcmp(mode, "r") == 0 || std::strcmp(mode, "rw") == 0;
    const bool writing = std::strcmp(mode, "w") == 0 || std::strcmp(mode, "rw") == 0;
    if (!reading && !writing) {
        ZKDEBUG_Error(-1, "ZKPOPENIO_Create: unsupported mode \"%s\"", mode);
        return nullptr;
    }
    std::vector<std::string> args;
    try {
        if (!splitCommandLine(commandLine, args) || args.empty()) {
            ZKDEBUG_Error(-1, "ZKPOPENIO_Create: malformed command line");
            return nullptr;
        }
    } catch (...) {
        return nullptr;
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if ((writing && ::pipe2(in, O_CLOEXEC) != 0) || (reading && ::pipe2(out, O_CLOEXEC) != 0)) {
        ZKDEBUG_Error(-1, "ZKPOPENIO_Create: cannot create pipes: %s", std::strerror(errno));
        for (int fd : {in[0], in[1], out[0], out[1]})
            if (fd >= 0) ::close(fd);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (writing) posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    if (reading) posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int error = program ? ::posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ)
                              : ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    closeFd(in[0]);
    closeFd(out[1]);
    if (error != 0) {
        ZKDEBUG_Error(-1, "ZKPOPENIO_Create: cannot start \"%s\": %s", argv[0], std::strerror(error));
        closeFd(in[1]);
        closeFd(out[0]);
        return nullptr;
    }
    auto* p = new (std::nothrow) _ZKPOPENIO;
    if (!p) {
        closeFd(in[1]);
        closeFd(out[0]);
        ::kill(pid, SIGKILL);
        int status = 0;
        reap(pid, status, nullptr);
        return nullptr;
    }
    p->pid = pid;
    p->toChild = in[1];
    p->fromChild = out[0];
    return p;
}

ZK_API int64_t ZKPOPENIO_WriteData(_ZKPOPENIO* p, const void* data, int64_t bytes) {
    if (!p || p->toChild < 0 || bytes < 0 || (!data && bytes > 0)) return -1;
    return writeAll(p->toChild, static_cast<const char*>(data), bytes);
}

ZK_API int64_t ZKPOPENIO_ReadDataEx(_ZKPOPENIO* p, void* buffer, int64_t bytes, int timeoutMs) {
    if (!p || p->fromChild < 0 || bytes < 0 || (!buffer && bytes > 0)) return -1;
    auto* out = static_cast<char*>(buffer);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int64_t done = 0;
    while (done < bytes) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            wait = int(left);
        }
        pollfd fd{p->fromChild, POLLIN, 0};
        const int ready = ::poll(&fd, 1, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? done : -1;
        }
        if (ready == 0) break; // time-out
        const ssize_t n = ::read(p->fromChild, out + done, size_t(bytes - done));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return done > 0 ? done : -1;
        }
        if (n == 0) break; // the output ended
        done += n;
    }
    return done;
}

ZK_API int64_t ZKPOPENIO_ReadData(_ZKPOPENIO* p, void* buffer, int64_t bytes) {
    return ZKPOPENIO_ReadDataEx(p, buffer, bytes, -1);
}

ZK_API int64_t ZKPOPENIO_GetBytesReadAvailable(_ZKPOPENIO* p) {
    if (!p || p->fromChild < 0) return -1;
    int n = 0;
    return ::ioctl(p->fromChild, FIONREAD, &n) == 0 ? n : -1;
}

ZK_API ReturnStatus ZKPOPENIO_CloseWrite(_ZKPOPENIO* p) {
    if (!p || p->toChild < 0) return 0;
    closeFd(p->toChild);
    return 1;
}

ZK_API ReturnStatus ZKPOPENIO_CloseEx2(_ZKPOPENIO* p, int wait, int timeoutMs, int* exitStatus) {
    if (exitStatus) *exitStatus = -1;
    if (!p) return 0;
    closeFd(p->toChild);
    closeFd(p->fromChild);
    int status = 0;
    bool ended;
    if (wait && timeoutMs < 0) {
        ended = reap(p->pid, status, nullptr);
    } else {
        // Without waiting, a program that is finishing anyway still gets a moment to end.
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wait ? timeoutMs : 200);
        ended = reap(p->pid, status, &deadline);
    }
    bool byItself = ended;
    if (!ended) {
        ::kill(p->pid, SIGTERM);
        const Clock::time_point grace = Clock::now() + std::chrono::milliseconds(200);
        if (!reap(p->pid, status, &grace)) {
            ::kill(p->pid, SIGKILL);
            reap(p->pid, status, nullptr);
        }
    }
    delete p;
    const bool exited = byItself && WIFEXITED(status);
    if (exitStatus && exited) *exitStatus = WEXITSTATUS(status);
    return exited && WEXITSTATUS(status) == 0 ? 1 : 0;
}

ZK_API ReturnStatus ZKPOPENIO_CloseEx(_ZKPOPENIO* p, int wait, int timeoutMs) {
    return ZKPOPENIO_CloseEx2(p, wait, timeoutMs, nullptr);
}

ZK_API int64_t ZKPOPENIO_ProcessId(_ZKPOPENIO* p) {
    return p ? int64_t(p->pid) : -1;
}

} // extern "C"
