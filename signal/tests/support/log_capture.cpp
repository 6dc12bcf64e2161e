#include "support/log_capture.h"

#include "zavokit/zk_debug.h"

#include <algorithm>

LogCapture::LogCapture() {
    logger_ = ZKLOG_CreateLogger(&LogCapture::receive, this);
    previous_ = ZKLOG_SetDefaultLogger(logger_);
}

LogCapture::~LogCapture() {
    ZKLOG_SetDefaultLogger(previous_);
    ZKLOG_CloseLogger(logger_);
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool LogCapture::contains(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

void LogCapture::receive(void* context, int, const char* text) {
    auto* self = static_cast<LogCapture*>(context);
    std::lock_guard lock(self->mutex_);
    self->lines_.emplace_back(text);
}
