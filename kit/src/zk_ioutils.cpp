// File utilities on local names: delete, move, and the safe replacement of a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"

namespace {

// Plain path of a plain or "file://" name; empty for other schemes.
std::string plainPath(const char* name) {
    if (!name || !*name) return {};
    std::string_view n(name);
    if (n.substr(0, 7) == "file://") return std::string(n.substr(7));
    const size_t p = n.find("://");
    if (p != std::string_view::npos && p > 0 && n.find('/') > p) return {};
    return std::string(n);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool syncFolder(const std::string& path) {
    const int fd = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// Copies source into a new file target (refused when it exists), with the source's mode bits.
bool copyInto(const std::string& source, const std::string& target, bool sync) {
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    fstat(in, &st);
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    if (ok && sync) ok = fsync(out) == 0;
    ok = close(out) == 0 && ok;
    close(in);
    if (!ok) unlink(target.c_str());
    return ok;
}

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

extern "C" {

ZK_API int ZKIOUTILS_DeleteFile(const char* name) {
    const std::string path = plainPath(name);
    if (path.empty()) return 0;
    if (std::remove(path.c_str()) != 0) {
        ZKDEBUG_Error(-1, "ZKIOUTILS_DeleteFile: cannot delete '%s' (%s)", path.c_str(),
                      std::strerror(errno));
        return 0;
    }
    return 1;
}

ZK_API int ZKIOUTILS_MoveFile(const char* sourceName, const char* targetName, int overwrite) {
    const std::string source = plainPath(sourceName), target = plainPath(targetName);
    if (source.empty() || target.empty()) return 0;
    if (!exists(source)) {
        ZKDEBUG_Error(-1, "ZKIOUTILS_MoveFile: '%s' does not exist", source.c_str());
        return 0;
    }
    if (!overwrite && exists(target)) {
        ZKDEBUG_Error(-1, "ZKIOUTILS_MoveFile: '%s' exists", target.c_str());
        return 0;
    }
    // RENAME_NOREPLACE closes the race between the test above and the rename.
    int r = overwrite ? rename(source.c_str(), target.c_str())
                      : renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (r != 0 && !overwrite && errno == EINVAL) r = rename(source.c_str(), target.c_str());
    if (r == 0) return 1;
    if (errno == EXDEV) {
        const std::string temp = target + ".zavo-move";
        unlink(temp.c_str());
        if (copyInto(source, temp, true) && (overwrite ? rename(temp.c_str(), target.c_str())
                                                       : renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD,
                                                                   target.c_str(), RENAME_NOREPLACE)) == 0) {
            unlink(source.c_str());
            return 1;
        }
        unlink(temp.c_str());
    }
    ZKDEBUG_Error(-1, "ZKIOUTILS_MoveFile: cannot move '%s' to '%s' (%s)", source.c_str(), target.c_str(),
                  std::strerror(errno));
    return 0;
}

ZK_API int ZKIOUTILS_MoveFileSafe(const char* sourceName, const char* targetName) {
    const std::string source = plainPath(sourceName), target = plainPath(targetName);
    if (source.empty() || target.empty()) return 0;
    struct stat targetStat {};
    const bool hadTarget = stat(target.c_str(), &targetStat) == 0;
    // The data must be on disk before the name points at it.
    const int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ZKDEBUG_Error(-1, "ZKIOUTILS_MoveFileSafe: cannot open '%s' (%s)", source.c_str(),
                      std::strerror(errno));
        return 0;
    }
    bool ok = fsync(fd) == 0;
    if (ok && hadTarget) ok = fchmod(fd, targetStat.st_mode & 07777) == 0;
    close(fd);
    if (ok && rename(source.c_str(), target.c_str()) != 0) {
        ok = false;
        if (errno == EXDEV) {
            // Another file system: copy beside the target, then rename there.
            const std::string temp = target + ".zavo-safe";
            unlink(temp.c_str());
            ok = copyInto(source, temp, true);
            if (ok && hadTarget) chmod(temp.c_str(), targetStat.st_mode & 07777);
            ok = ok && rename(temp.c_str(), target.c_str()) == 0;
            if (ok)
                unlink(source.c_str());
            else
                unlink(temp.c_str());
        }
    }
    if (!ok) {
        ZKDEBUG_Error(-1, "ZKIOUTILS_MoveFileSafe: cannot put '%s' in place of '%s' (%s)", source.c_str(),
                      target.c_str(), std::strerror(errno));
        return 0;
    }
    syncFolder(target);
    return 1;
}

} // extern "C"
