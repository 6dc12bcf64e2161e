// Routes the kit's default logger into memory for the life of the object, so that a test can
// check which lines a call logged.
#ifndef ZAVOKIT_TESTS_SUPPORT_LOG_CAPTURE_H
#define ZAVOKIT_TESTS_SUPPORT_LOG_CAPTURE_H

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "zavokit/zk_debug.h"

namespace zktest {

class LogCapture {
  public:
    LogCapture() : logger_(ZKLOG_CreateLogger(&LogCapture::collect, this)) {
        previous_ = ZKLOG_SetDefaultLogger(logger_);
    }
    ~LogCapture() {
        ZKLOG_SetDefaultLogger(previous_);
        ZKLOG_CloseLogger(logger_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // (level, text) of every line so far.
    std::vector<std::pair<int, std::string>> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (auto& e : entries())
            out.push_back(e.second);
        return out;
    }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

  private:
    static void collect(void* ctx, int level, const char* text) {
        auto* self = static_cast<LogCapture*>(ctx);
        std::lock_guard lock(self->mutex_);
        self->entries_.emplace_back(level, text ? text : "");
    }

    mutable std::mutex mutex_;
    std::vector<std::pair<int, std::string>> entries_;
    _ZKLOGGER* logger_;
    _ZKLOGGER* previous_ = nullptr;
};

} // namespace zktest

#endif
