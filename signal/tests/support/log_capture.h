// Collects the lines of the foundation library's default log while in scope.
#pragma once

#include <mutex>
#include <string>
#include <vector>

struct _ZKLOGGER;

class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(const std::string& line) const;
    void clear();

  private:
    static void receive(void* context, int level, const char* text);
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    _ZKLOGGER* logger_ = nullptr;
    _ZKLOGGER* previous_ = nullptr;
};
