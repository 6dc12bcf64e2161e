// What the format filters' opens share: the log line of a failure or a repair, and the attempt
// that owns a new reader or writer until the open succeeds.
#ifndef ZAVOSIGNAL_FORMATS_FILTER_OPEN_H
#define ZAVOSIGNAL_FORMATS_FILTER_OPEN_H

#include "zavokit/zk_debug.h"
#include "zavosignal/audio_file.h"

#include <new>
#include <utility>

namespace zavo::formats {

// Why an open or a transfer failed. Through the logger: the caller's stdout may carry data.
inline void report(const char* text) {
    ZKDEBUG_Error(-1, "%s", text);
}

// A header fault that the reader repaired and read on.
inline void repaired(const char* text) {
    ZKDEBUG_Warning(-1, "%s", text);
}

// Clears the caller's error and makes the handle; without memory the error says so and get() is
// null. The handle is freed unless the open releases it.
template <typename T> class OpenAttempt {
  public:
    explicit OpenAttempt(int* error) : error_(error), handle_(new (std::nothrow) T) {
        setError(handle_ ? 0 : AUDIOFILE_ERROR_MEMORY);
    }
    ~OpenAttempt() { delete handle_; }
    OpenAttempt(const OpenAttempt&) = delete;
    OpenAttempt& operator=(const OpenAttempt&) = delete;

    T* get() const { return handle_; }
    void setError(int code) {
        if (error_) *error_ = code;
    }
    // Reports text (when given), sets the error and frees the handle; the open's null answer.
    void* fail(const char* text, int code) {
        if (text) report(text);
        setError(code);
        delete std::exchange(handle_, nullptr);
        return nullptr;
    }
    // The open succeeded: the handle is the caller's.
    T* release() { return std::exchange(handle_, nullptr); }

  private:
    int* error_;
    T* handle_;
};

} // namespace zavo::formats

#endif
