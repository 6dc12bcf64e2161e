// Back ends of the kit's streams: file descriptors, memory and installed scheme handlers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "zk_io_internal.h"

namespace zkio {

_ZKtime toZKtime(int64_t seconds, int64_t nanoseconds) {
    _ZKtime t{};
    const time_t s = static_cast<time_t>(seconds);
    struct tm tm {};
    if (!localtime_r(&s, &tm)) return t;
    t.year = static_cast<uint16_t>(tm.tm_year + 1900);
    t.month = static_cast<uint16_t>(tm.tm_mon + 1);
    t.day = static_cast<uint16_t>(tm.tm_mday);
    t.dayOfWeek = static_cast<uint16_t>(tm.tm_wday + 1);
    t.dayOfYear = static_cast<uint16_t>(tm.tm_yday + 1);
    t.hour = static_cast<uint16_t>(tm.tm_hour);
    t.minute = static_cast<uint16_t>(tm.tm_min);
    t.second = static_cast<uint16_t>(tm.tm_sec);
    t.millisecond = static_cast<uint16_t>(nanoseconds / 1000000);
    return t;
}

namespace {

class FdBackend final : public Backend {
  public:
    FdBackend(int fd, std::string unlinkAtClose) : fd_(fd), unlink_(std::move(unlinkAtClose)) {}
    ~FdBackend() override { close(); }

    int64_t read(void* buffer, int64_t count) override {
        auto* p = static_cast<unsigned char*>(buffer);
        int64_t done = 0;
        while (done < count) {
            const ssize_t n =
                ::read(fd_, p + done, static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30)));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return done > 0 ? done : -1;
            if (n == 0) break;
            done += n;
        }
        return done;
    }
    int64_t write(const void* buffer, int64_t count) override {
        auto* p = static_cast<const unsigned char*>(buffer);
        int64_t done = 0;
        while (done < count) {
            const ssize_t n =
                ::write(fd_, p + done, static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30)));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return done > 0 ? done : -1;
            done += n;
        }
        return done;
    }
    bool seekTo(int64_t position) override { return lseek(fd_, static_cast<off_t>(position), SEEK_SET) >= 0; }
    int64_t size() override {
        struct stat st {};
        return fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    }
    bool seekable() const override { return seekable_; }
    bool truncate(int64_t length) override { return ftruncate(fd_, static_cast<off_t>(length)) == 0; }
    bool close() override {
        if (fd_ < 0) return true;
        const bool ok = ::close(fd_) == 0;
        fd_ = -1;
        if (!unlink_.empty()) unlink(unlink_.c_str());
        return ok;
    }
    bool info(_ZKIOINFO* info) override {
        struct statx sx {};
        if (statx(fd_, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
        std::memset(info, 0, sizeof *info);
        info->ownerId = sx.stx_uid;
        info->groupId = sx.stx_gid;
        info->size = info->size3 = static_cast<int64_t>(sx.stx_size);
        info->sizeOnDisk = static_cast<int64_t>(sx.stx_size);
        info->accessTime = toZKtime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
        info->modificationTime = toZKtime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
        info->changeTime = toZKtime(sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec);
        if (sx.stx_mask & STATX_BTIME)
            info->creationTime = toZKtime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
        const int accmode = fcntl(fd_, F_GETFL) & O_ACCMODE;
        info->readOnly = accmode == O_RDONLY ? 1 : 0;
        info->randomAccess = seekable_ ? 1 : 0;
        info->regularFile = S_ISREG(sx.stx_mode) ? 1 : 0;
        return true;
    }

  private:
    int fd_;
    std::string unlink_;
    bool seekable_ = lseek(fd_, 0, SEEK_CUR) >= 0;
};

class MemoryBackend final : public Backend {
  public:
    MemoryBackend(const void* data, int64_t size) {
        if (data && size > 0)
            bytes_.assign(static_cast<const unsigned char*>(data),
                          static_cast<const unsigned char*>(data) + size);
    }
    int64_t read(void* buffer, int64_t count) override {
        const int64_t n = std::clamp<int64_t>(static_cast<int64_t>(bytes_.size()) - pos_, 0, count);
        if (n > 0) std::memcpy(buffer, bytes_.data() + pos_, static_cast<size_t>(n));
        pos_ += n;
        return n;
    }
    int64_t write(const void* buffer, int64_t count) override {
        const int64_t end = pos_ + count;
        if (end > static_cast<int64_t>(bytes_.size())) bytes_.resize(static_cast<size_t>(end));
        std::memcpy(bytes_.data() + pos_, buffer, static_cast<size_t>(count));
        pos_ = end;
        return count;
    }
    bool seekTo(int64_t position) override {
        if (position < 0) return false;
        pos_ = position;
        return true;
    }
    int64_t size() override { return static_cast<int64_t>(bytes_.size()); }
    bool seekable() const override { return true; }
    bool truncate(int64_t length) override {
        bytes_.resize(static_cast<size_t>(length));
        return true;
    }
    bool info(_ZKIOINFO* info) override {
        std::memset(info, 0, sizeof *info);
        info->size = info->sizeOnDisk = info->size3 = size();
        info->randomAccess = 1;
        return true;
    }
    std::vector<unsigned char>* memory() override { return &bytes_; }

  private:
    std::vector<unsigned char> bytes_;
    int64_t pos_ = 0;
};

class HandlerBackend final : public Backend {
  public:
    HandlerBackend(const _ZKIOHANDLER* h, void* handle) : h_(h), handle_(handle) {}
    ~HandlerBackend() override { close(); }

    int64_t read(void* buffer, int64_t count) override {
        return h_->read ? h_->read(handle_, buffer, count) : -1;
    }
    int64_t write(const void* buffer, int64_t count) override {
        return h_->write ? h_->write(handle_, buffer, count) : -1;
    }
    bool seekTo(int64_t position) override { return h_->seek && h_->seek(handle_, position, 0) == 1; }
    int64_t size() override { return h_->size ? h_->size(handle_) : -1; }
    bool seekable() const override { return h_->seek && !h_->options.sequential; }
    bool truncate(int64_t length) override { return h_->truncate && h_->truncate(handle_, length) == 1; }
    bool flush() override { return !h_->flush || h_->flush(handle_) != 0; }
    bool close() override {
        if (!handle_) return true;
        const bool ok = !h_->close || h_->close(handle_) != 0;
        handle_ = nullptr;
        return ok;
    }
    bool info(_ZKIOINFO* info) override { return h_->info && h_->info(handle_, info) != 0; }
    const char* fileName(bool& offered) override {
        offered = h_->fileName != nullptr;
        return offered ? h_->fileName(handle_) : nullptr;
    }
    const char* mimeType() override { return h_->mimeType ? h_->mimeType(handle_) : nullptr; }
    const char* extraParams(bool& offered) override {
        offered = h_->extraParams != nullptr;
        return offered ? h_->extraParams(handle_) : nullptr;
    }
    int endOfFile(bool& offered) override {
        offered = h_->endOfFile != nullptr;
        return offered ? h_->endOfFile(handle_) : 0;
    }
    int64_t timeToLive() override { return h_->timeToLive ? h_->timeToLive(handle_) : -1; }

  private:
    const _ZKIOHANDLER* h_;
    void* handle_;
};

} // namespace

std::unique_ptr<Backend> makeFdBackend(int fd, std::string unlinkAtClose) {
    return std::make_unique<FdBackend>(fd, std::move(unlinkAtClose));
}

std::unique_ptr<Backend> makeMemoryBackend(const void* data, int64_t size) {
    return std::make_unique<MemoryBackend>(data, size);
}

std::unique_ptr<Backend> makeHandlerBackend(const _ZKIOHANDLER* handler, void* handle) {
    return std::make_unique<HandlerBackend>(handler, handle);
}

} // namespace zkio
