// Diagnostics: log lines to the default logger, raised as notices of kinds 1 to 4.
#include "zavokit/zk_debug.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "zavokit/zk_notify.h"
#include "zk_callgate.h"
#include "zk_format.h"

struct _ZKLOGGER {
    ZKLOG_CALLBACK callback;
    void* context;
    zk::CallGate gate;
    _ZKLOGGER(ZKLOG_CALLBACK cb, void* ctx) : callback(cb), context(ctx) {}
};

namespace {

class LoggerRegistry {
  public:
    // The logger to write to: the given one when it is open, else the default; null = stderr.
    std::shared_ptr<_ZKLOGGER> resolve(_ZKLOGGER* logger) {
        std::lock_guard lock(mutex_);
        if (logger) {
            auto it = live_.find(logger);
            if (it != live_.end()) return it->second;
        }
        return default_;
    }

    _ZKLOGGER* create(ZKLOG_CALLBACK callback, void* context) {
        auto logger = std::make_shared<_ZKLOGGER>(callback, context);
        std::lock_guard lock(mutex_);
        live_.emplace(logger.get(), logger);
        return logger.get();
    }

    bool setDefault(_ZKLOGGER* logger, _ZKLOGGER** previous) {
        std::lock_guard lock(mutex_);
        std::shared_ptr<_ZKLOGGER> next;
        if (logger) {
            auto it = live_.find(logger);
            if (it == live_.end()) return false;
            next = it->second;
        }
        *previous = default_.get();
        default_ = std::move(next);
        return true;
    }

    std::shared_ptr<_ZKLOGGER> close(_ZKLOGGER* logger) {
        std::lock_guard lock(mutex_);
        auto it = live_.find(logger);
        if (it == live_.end()) return nullptr;
        auto closed = std::move(it->second);
        live_.erase(it);
        if (default_ == closed) default_.reset();
        return closed;
    }

  private:
    std::mutex mutex_;
    std::unordered_map<const _ZKLOGGER*, std::shared_ptr<_ZKLOGGER>> live_;
    std::shared_ptr<_ZKLOGGER> default_;
};

LoggerRegistry& loggers() {
    static auto* r = new LoggerRegistry;
    return *r;
}

const char* levelTag(int level) {
    if (level <= ZKLOG_LEVEL_CRITICAL) return "critical";
    if (level <= ZKLOG_LEVEL_ERROR) return "error";
    if (level <= ZKLOG_LEVEL_WARNING) return "warning";
    if (level <= ZKLOG_LEVEL_INFO) return "info";
    return "debug";
}

void writeStderr(int level, const char* text, size_t length) {
    // One write per line, so that lines of several threads do not interleave.
    std::string line;
    try {
        line.reserve(length + 16);
        line.append("[").append(levelTag(level)).append("] ").append(text, length).append("\n");
    } catch (...) {
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// One line: trailing line breaks of the caller's format are dropped.
size_t trimmedLength(const char* text, size_t length) {
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    return length;
}

void writeLine(_ZKLOGGER* logger, int level, char* text, size_t length) {
    length = trimmedLength(text, length);
    text[length] = '\0';
    std::shared_ptr<_ZKLOGGER> target;
    try {
        target = loggers().resolve(logger);
    } catch (...) {
    }
    // A callback that logs goes to stderr instead of into itself.
    thread_local bool t_inCallback = false;
    if (target && !t_inCallback) {
        zk::GateCall call(target->gate);
        if (call.entered()) {
            struct Mark {
                Mark() { t_inCallback = true; }
                ~Mark() { t_inCallback = false; }
            } mark;
            target->callback(target->context, level, text);
            return;
        }
    }
    writeStderr(level, text, length);
}

void vdiagnostic(int kind, int level, int code, const char* format, va_list args) {
    zk::FormattedText text;
    if (!text.format(format, args)) {
        static char failed[] = "(unformattable diagnostic message)";
        writeLine(nullptr, level, failed, sizeof failed - 1);
        return;
    }
    writeLine(nullptr, level, text.data(), text.length());
    if (zk::inDiagnosticNotice()) return;
    int payloadCode = code;
    ZKNOTIFY_SendEvent(nullptr, 0, kind, &payloadCode, text.data());
}

} // namespace

extern "C" {

void ZKDEBUG_TerminalError(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vdiagnostic(ZKNOTIFY_TERMINALERROR, ZKLOG_LEVEL_CRITICAL, code, format, args);
    va_end(args);
}

void ZKDEBUG_Error(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vdiagnostic(ZKNOTIFY_ERROR, ZKLOG_LEVEL_ERROR, code, format, args);
    va_end(args);
}

void ZKDEBUG_Warning(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vdiagnostic(ZKNOTIFY_WARNING, ZKLOG_LEVEL_WARNING, code, format, args);
    va_end(args);
}

void ZKDEBUG_Log(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vdiagnostic(ZKNOTIFY_LOG, ZKLOG_LEVEL_DEBUG, level, format, args);
    va_end(args);
}

void ZKLOG_Log(_ZKLOGGER* logger, int level, const char* format, ...) {
    zk::FormattedText text;
    va_list args;
    va_start(args, format);
    bool ok = text.format(format, args);
    va_end(args);
    if (!ok) {
        static char failed[] = "(unformattable log message)";
        writeLine(logger, level, failed, sizeof failed - 1);
        return;
    }
    writeLine(logger, level, text.data(), text.length());
}

_ZKLOGGER* ZKLOG_CreateLogger(ZKLOG_CALLBACK callback, void* context) {
    if (!callback) {
        ZKDEBUG_Error(-1, "ZKLOG_CreateLogger: no callback");
        return nullptr;
    }
    try {
        return loggers().create(callback, context);
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKLOG_CreateLogger: out of memory");
        return nullptr;
    }
}

_ZKLOGGER* ZKLOG_SetDefaultLogger(_ZKLOGGER* logger) {
    _ZKLOGGER* previous = nullptr;
    if (!loggers().setDefault(logger, &previous)) {
        ZKDEBUG_Error(-1, "ZKLOG_SetDefaultLogger: %p is not an open logger", static_cast<void*>(logger));
        return nullptr;
    }
    return previous;
}

void ZKLOG_CloseLogger(_ZKLOGGER* logger) {
    if (!logger) return;
    if (auto closed = loggers().close(logger)) closed->gate.closeAndWait();
}

} // extern "C"
