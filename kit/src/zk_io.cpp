// Streams: opening by name (plain files, "file://", "stream://", "list://", installed schemes),
// buffered reading and writing, positions, copies, inserts, typed values and stream properties.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "zavokit/zk_debug.h"
#include "zavokit/zk_string.h"
#include "zk_format.h"
#include "zk_io_internal.h"

namespace {

constexpr int64_t kDefaultBuffer = 64 * 1024;
constexpr int64_t kCopyChunk = 1 << 20;
constexpr int kMaxNesting = 8;

thread_local int t_lastOpenError = 0;

// ---------------------------------------------------------------- handler registry

struct Registry {
    std::shared_mutex mutex;
    std::vector<const _ZKIOHANDLER*> handlers;
};

Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

bool sameScheme(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           ZKSTRING_CompareInsensitiveN(a.data(), b.data(), static_cast<int>(a.size())) == 0;
}

const _ZKIOHANDLER* findHandler(std::string_view scheme) {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    for (const _ZKIOHANDLER* h : r.handlers)
        if (sameScheme(h->scheme, scheme)) return h;
    // Schemes the kit itself serves through a handler record.
    if (sameScheme(scheme, "archive")) return zkio::archiveHandler();
    return nullptr;
}

constexpr std::string_view kBuiltIn[] = {"file", "stream", "list"};
// Schemes that run programs or reach raw addresses: opened only through ZKIO_OpenTrusted, and
// never as an inner name.
constexpr std::string_view kTrustedOnly[] = {"popen", "qiodevice", "lock"};
// Of those, the ones the untrusted open also refuses at the top level. The "qiodevice" handler
// serves only devices it registered as live, so a forged address reaches nothing.
constexpr std::string_view kTrustedOnlyAtTop[] = {"popen", "lock"};

// ---------------------------------------------------------------- names

// "scheme" of "scheme://rest", or empty for a plain path.
std::string_view schemeOf(std::string_view name) {
    const size_t p = name.find("://");
    if (p == std::string_view::npos || p == 0) return {};
    const std::string_view s = name.substr(0, p);
    if (!std::isalpha(static_cast<unsigned char>(s[0]))) return {};
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    return s;
}

// Splits "inner|key=value,..." at the last "|" when a "=" follows it.
void splitParams(std::string_view rest, std::string_view& inner, std::string_view& params) {
    const size_t bar = rest.rfind('|');
    if (bar != std::string_view::npos && rest.substr(bar + 1).find('=') != std::string_view::npos) {
        inner = rest.substr(0, bar);
        params = rest.substr(bar + 1);
    } else {
        inner = rest;
        params = {};
    }
}

bool isTrustedOnly(std::string_view name, bool topLevel = false) {
    const std::string_view s = schemeOf(name);
    if (s.empty()) return false;
    if (topLevel) {
        for (std::string_view t : kTrustedOnlyAtTop)
            if (sameScheme(s, t)) return true;
        return false;
    }
    for (std::string_view t : kTrustedOnly)
        if (sameScheme(s, t)) return true;
    return false;
}

// The file a "list://A|B" name stands for: B, beside A when relative.
bool resolveList(std::string_view rest, std::string& out) {
    const size_t bar = rest.find('|');
    if (bar == std::string_view::npos || bar + 1 >= rest.size()) return false;
    const std::string_view a = rest.substr(0, bar), b = rest.substr(bar + 1);
    if (b.front() == '/' || !schemeOf(b).empty()) {
        out.assign(b);
        return true;
    }
    const size_t slash = a.rfind('/');
    out = slash == std::string_view::npos ? std::string(b)
                                          : std::string(a.substr(0, slash + 1)) + std::string(b);
    return true;
}

// ---------------------------------------------------------------- modes

struct Mode {
    ZKIOOPENMODE bits = 0;
    int flags = 0;
    std::string options;
};

bool parseMode(const char* text, Mode& m) {
    if (!text) return false;
    std::string_view t(text);
    const size_t open = t.find('[');
    if (open != std::string_view::npos) {
        if (t.back() != ']') return false;
        m.options.assign(t.substr(open + 1, t.size() - open - 2));
        t = t.substr(0, open);
    }
    std::string letters;
    for (char c : t)
        if (c != 'b') letters += c;
    if (letters == "r") {
        m.bits = ZKIO_MODE_READ;
        m.flags = O_RDONLY;
    } else if (letters == "w") {
        m.bits = ZKIO_MODE_READ | ZKIO_MODE_WRITE | ZKIO_MODE_CREATE;
        m.flags = O_RDWR | O_CREAT | O_TRUNC;
    } else if (letters == "u") {
        m.bits = ZKIO_MODE_READ | ZKIO_MODE_WRITE;
        m.flags = O_RDWR;
    } else if (letters == "rw" || letters == "wr") {
        m.bits = ZKIO_MODE_READ | ZKIO_MODE_WRITE;
        m.flags = O_RDWR | O_CREAT;
    } else if (letters == "a") {
        m.bits = ZKIO_MODE_READ | ZKIO_MODE_WRITE | ZKIO_MODE_APPEND;
        m.flags = O_RDWR | O_CREAT | O_APPEND;
    } else {
        return false;
    }
    return true;
}

int openErrorOf(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return ZKIO_OPEN_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return ZKIO_OPEN_ACCESS_DENIED;
    case ENAMETOOLONG:
    case EINVAL:
    case EISDIR:
    case ELOOP:
        return ZKIO_OPEN_INVALID_NAME;
    default:
        return ZKIO_OPEN_IO_ERROR;
    }
}

// ---------------------------------------------------------------- buffer management

bool writable(const _HFile* f) {
    return (f->mode & ZKIO_MODE_WRITE) && !f->readOnlyMark;
}

// Brings the back end to `position` (absolute).
bool placeBackend(_HFile* f, int64_t position) {
    if (f->backendPosition == position) return true;
    if (!f->backend->seekable()) return f->backendPosition < 0 || f->backendPosition == position;
    if (!f->backend->seekTo(position)) return false;
    f->backendPosition = position;
    return true;
}

bool flushWrite(_HFile* f) {
    if (f->state != _HFile::Buffered::Write) return true;
    f->state = _HFile::Buffered::None;
    if (f->fill == 0) return true;
    const int64_t n = f->fill;
    f->fill = 0;
    if (!placeBackend(f, f->bufferStart)) return false;
    const int64_t w = f->backend->write(f->buffer.data(), n);
    f->backendPosition = w > 0 ? f->bufferStart + w : -1;
    return w == n;
}

// Leaves no buffered state: pending writes go out, read-ahead is dropped.
bool settle(_HFile* f) {
    const bool ok = flushWrite(f);
    if (f->state == _HFile::Buffered::Read) {
        f->state = _HFile::Buffered::None;
        f->fill = f->cursor = 0;
    }
    return ok;
}

void logIo(const _HFile* f, const char* function, const char* what) {
    if (!f->suppressMessages)
        ZKDEBUG_Error(-1, "%s: %s ('%s')", function, what, f->hasName ? f->name.c_str() : "stream");
}

int64_t readInto(_HFile* f, void* out, int64_t count) {
    if (count <= 0) return 0;
    auto* dst = static_cast<unsigned char*>(out);
    int64_t done = 0;
    if (f->state == _HFile::Buffered::Write && !flushWrite(f)) return -1;
    if (f->state == _HFile::Buffered::Read) {
        const int64_t n = std::min(count, f->fill - f->cursor);
        std::memcpy(dst, f->buffer.data() + f->cursor, static_cast<size_t>(n));
        f->cursor += n;
        f->position += n;
        done = n;
        if (done == count) return done;
        f->state = _HFile::Buffered::None;
        f->fill = f->cursor = 0;
    }
    if (!placeBackend(f, f->position)) return done > 0 ? done : -1;
    const int64_t rest = count - done;
    if (rest >= f->bufferCapacity) {
        const int64_t n = f->backend->read(dst + done, rest);
        if (n < 0) {
            f->backendPosition = -1;
            return done > 0 ? done : -1;
        }
        f->position += n;
        f->backendPosition = f->position;
        if (n < rest) f->hitEnd = true;
        return done + n;
    }
    if (static_cast<int64_t>(f->buffer.size()) < f->bufferCapacity) f->buffer.resize(f->bufferCapacity);
    const int64_t n = f->backend->read(f->buffer.data(), f->bufferCapacity);
    if (n < 0) {
        f->backendPosition = -1;
        return done > 0 ? done : -1;
    }
    f->bufferStart = f->position;
    f->backendPosition = f->position + n;
    f->state = _HFile::Buffered::Read;
    f->fill = n;
    const int64_t take = std::min(rest, n);
    std::memcpy(dst + done, f->buffer.data(), static_cast<size_t>(take));
    f->cursor = take;
    f->position += take;
    if (take < rest) f->hitEnd = true;
    return done + take;
}

int64_t writeFrom(_HFile* f, const void* in, int64_t count) {
    if (count <= 0) return 0;
    if (f->state == _HFile::Buffered::Read) settle(f);
    if ((f->mode & ZKIO_MODE_APPEND) && f->state != _HFile::Buffered::Write) {
        const int64_t end = f->backend->size();
        if (end >= 0) f->position = end;
    }
    if (count >= f->bufferCapacity || !f->backend->seekable()) {
        if (!flushWrite(f) || !placeBackend(f, f->position)) return -1;
        const int64_t n = f->backend->write(in, count);
        if (n < 0) {
            f->backendPosition = -1;
            return -1;
        }
        f->position += n;
        f->backendPosition = f->position;
        return n;
    }
    if (f->state == _HFile::Buffered::Write && f->fill + count > f->bufferCapacity && !flushWrite(f))
        return -1;
    if (f->state != _HFile::Buffered::Write) {
        if (static_cast<int64_t>(f->buffer.size()) < f->bufferCapacity) f->buffer.resize(f->bufferCapacity);
        f->state = _HFile::Buffered::Write;
        f->bufferStart = f->position;
        f->fill = 0;
    }
    std::memcpy(f->buffer.data() + f->fill, in, static_cast<size_t>(count));
    f->fill += count;
    f->position += count;
    return count;
}

int64_t sizeOf(_HFile* f) {
    int64_t size = f->backend->size();
    if (f->state == _HFile::Buffered::Write) size = std::max(size, f->bufferStart + f->fill);
    return size;
}

// Reads count bytes at offset of the back end (for moving data inside one file).
bool readAt(_HFile* f, int64_t offset, unsigned char* out, int64_t count) {
    if (!placeBackend(f, offset)) return false;
    const int64_t n = f->backend->read(out, count);
    f->backendPosition = n >= 0 ? offset + n : -1;
    return n == count;
}

bool writeAt(_HFile* f, int64_t offset, const unsigned char* in, int64_t count) {
    if (!placeBackend(f, offset)) return false;
    const int64_t n = f->backend->write(in, count);
    f->backendPosition = n >= 0 ? offset + n : -1;
    return n == count;
}

// Moves [at, end) up by count bytes and zero-fills the gap.
bool insertGap(_HFile* f, int64_t at, int64_t count) {
    const int64_t end = f->backend->size();
    if (end < 0 || at > end) return false;
    std::vector<unsigned char> chunk(
        static_cast<size_t>(std::min<int64_t>(kCopyChunk, std::max<int64_t>(end - at, count))));
    for (int64_t hi = end; hi > at;) {
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(chunk.size()), hi - at);
        if (!readAt(f, hi - n, chunk.data(), n) || !writeAt(f, hi - n + count, chunk.data(), n)) return false;
        hi -= n;
    }
    std::fill(chunk.begin(), chunk.end(), 0);
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(chunk.size()), count - done);
        if (!writeAt(f, at + done, chunk.data(), n)) return false;
        done += n;
    }
    return true;
}

// ---------------------------------------------------------------- opening

_HFile* newStream(std::unique_ptr<zkio::Backend> backend, ZKIOOPENMODE mode, int64_t bufferBytes) {
    auto* f = new _HFile;
    f->backend = std::move(backend);
    f->mode = mode;
    f->bufferCapacity = bufferBytes;
    f->backendPosition = 0;
    return f;
}

struct OpenRequest {
    Mode mode;
    bool suppress = false;
    int buffered = -1; // -1: default, 0 off, 1 on
    bool trusted = false;
    const char* function = "ZKIO_Open";
};

// Refuses a name of a scheme that runs programs or reaches raw addresses where it may not be
// opened: at the top level of an untrusted open, or nested at any level. A name from a user or a
// document must never run a program, so this line is logged even when messages are suppressed.
bool refuseTrustedOnly(std::string_view name, const OpenRequest& req, bool nested, int& error) {
    if (!isTrustedOnly(name, !nested) || (req.trusted && !nested)) return false;
    error = ZKIO_OPEN_ACCESS_DENIED;
    const std::string_view scheme = schemeOf(name);
    ZKDEBUG_Error(-1, "%s: refused '%.*s://'%s: this scheme is open to trusted callers only", req.function,
                  static_cast<int>(scheme.size()), scheme.data(), nested ? " inside another name" : "");
    return true;
}

_HFile* openName(std::string_view name, const OpenRequest& req, int depth, int& error);

_HFile* openPlain(const std::string& path, const OpenRequest& req, int& error) {
    if (path.empty()) {
        error = ZKIO_OPEN_INVALID_NAME;
        return nullptr;
    }
    const int fd = open(path.c_str(), req.mode.flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = openErrorOf(errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        error = ZKIO_OPEN_INVALID_NAME;
        return nullptr;
    }
    const int64_t buffer = req.buffered == 0 ? 0 : kDefaultBuffer;
    _HFile* f = newStream(zkio::makeFdBackend(fd, {}), req.mode.bits, buffer);
    f->name = path;
    f->hasName = true;
    return f;
}

_HFile* openHandler(const _ZKIOHANDLER* h, std::string_view name, const OpenRequest& req, int& error) {
    if (!h->open || (h->openModeMask != 0 && (req.mode.bits & ~static_cast<int>(h->openModeMask)) != 0)) {
        error = ZKIO_OPEN_INVALID_NAME;
        return nullptr;
    }
    const std::string full(name);
    void* handle = h->open(h, full.c_str(), req.mode.bits, req.mode.options.c_str());
    if (!handle) {
        const bool missing =
            (h->exists && !h->exists(full.c_str())) || (!h->exists && h->kind && !h->kind(full.c_str()));
        error = missing ? ZKIO_OPEN_NOT_FOUND : ZKIO_OPEN_IO_ERROR;
        return nullptr;
    }
    int64_t buffer = 0;
    if (req.buffered == 1 || (req.buffered < 0 && h->options.buffered))
        buffer = h->options.bufferSize > 0 ? h->options.bufferSize : kDefaultBuffer;
    _HFile* f = newStream(zkio::makeHandlerBackend(h, handle), req.mode.bits, buffer);
    f->name = full;
    f->hasName = true;
    std::string_view inner, params;
    splitParams(name.substr(std::string_view(h->scheme).size() + 3), inner, params);
    if (!params.empty()) {
        f->params.assign(params);
        f->hasParams = true;
    }
    return f;
}

_HFile* openName(std::string_view name, const OpenRequest& req, int depth, int& error) {
    if (depth > kMaxNesting || name.empty()) {
        error = ZKIO_OPEN_INVALID_NAME;
        return nullptr;
    }
    const std::string_view scheme = schemeOf(name);
    if (scheme.empty()) return openPlain(std::string(name), req, error);
    const std::string_view rest = name.substr(scheme.size() + 3);
    if (sameScheme(scheme, "file")) return openPlain(std::string(rest), req, error);
    if (sameScheme(scheme, "stream") || sameScheme(scheme, "list")) {
        std::string target;
        std::string_view params;
        if (sameScheme(scheme, "stream")) {
            std::string_view inner;
            splitParams(rest, inner, params);
            target.assign(inner);
        } else if (!resolveList(rest, target)) {
            error = ZKIO_OPEN_INVALID_NAME;
            return nullptr;
        }
        if (refuseTrustedOnly(target, req, true, error)) return nullptr;
        _HFile* f = openName(target, req, depth + 1, error);
        if (f && !params.empty()) {
            // The outer parameters come first, so they win over the inner name's own.
            f->params = f->hasParams ? std::string(params) + "," + f->params : std::string(params);
            f->hasParams = true;
        }
        return f;
    }
    const _ZKIOHANDLER* h = findHandler(scheme);
    if (!h) {
        error = ZKIO_OPEN_INVALID_NAME;
        return nullptr;
    }
    return openHandler(h, name, req, error);
}

// The plain path of a name, or empty when the name is not a local file name.
std::string localPath(std::string_view name, int depth = 0) {
    if (depth > kMaxNesting) return {};
    const std::string_view scheme = schemeOf(name);
    if (scheme.empty()) return std::string(name);
    const std::string_view rest = name.substr(scheme.size() + 3);
    if (sameScheme(scheme, "file")) return std::string(rest);
    if (sameScheme(scheme, "stream")) {
        std::string_view inner, params;
        splitParams(rest, inner, params);
        return isTrustedOnly(inner) ? std::string() : localPath(inner, depth + 1);
    }
    if (sameScheme(scheme, "list")) {
        std::string target;
        return resolveList(rest, target) && !isTrustedOnly(target) ? localPath(target, depth + 1)
                                                                   : std::string();
    }
    return {};
}

template <typename T> T byteSwapped(T v) {
    if constexpr (sizeof(T) == 1)
        return v;
    else if constexpr (sizeof(T) == 2)
        return static_cast<T>(__builtin_bswap16(static_cast<uint16_t>(v)));
    else if constexpr (sizeof(T) == 4)
        return static_cast<T>(__builtin_bswap32(static_cast<uint32_t>(v)));
    else
        return static_cast<T>(__builtin_bswap64(static_cast<uint64_t>(v)));
}

template <typename T> int getValue(_HFile* f, T* value, bool bigEndian) {
    if (!f || !value) return 0;
    unsigned char raw[sizeof(T)];
    if (f->state == _HFile::Buffered::Read && f->fill - f->cursor >= static_cast<int64_t>(sizeof(T))) {
        std::memcpy(raw, f->buffer.data() + f->cursor, sizeof(T));
        f->cursor += sizeof(T);
        f->position += sizeof(T);
    } else if (readInto(f, raw, sizeof(T)) != static_cast<int64_t>(sizeof(T))) {
        return 0;
    }
    T v;
    std::memcpy(&v, raw, sizeof v);
    *value = bigEndian ? byteSwapped(v) : v;
    return 1;
}

template <typename T> int putValue(_HFile* f, T value, bool bigEndian) {
    if (!f || !writable(f)) return 0;
    if (bigEndian) value = byteSwapped(value);
    if (f->state == _HFile::Buffered::Write &&
        f->fill + static_cast<int64_t>(sizeof(T)) <= f->bufferCapacity) {
        std::memcpy(f->buffer.data() + f->fill, &value, sizeof(T));
        f->fill += sizeof(T);
        f->position += sizeof(T);
        return 1;
    }
    return writeFrom(f, &value, sizeof(T)) == static_cast<int64_t>(sizeof(T)) ? 1 : 0;
}

// IEEE floats travel as their bit patterns: Bits is the unsigned word of the same size.
template <typename Bits, typename T> int getReal(_HFile* f, T* value, bool bigEndian) {
    static_assert(sizeof(Bits) == sizeof(T));
    Bits bits;
    if (!value || !getValue(f, &bits, bigEndian)) return 0;
    std::memcpy(value, &bits, sizeof bits);
    return 1;
}

template <typename Bits, typename T> int putReal(_HFile* f, T value, bool bigEndian) {
    static_assert(sizeof(Bits) == sizeof(T));
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    return putValue(f, bits, bigEndian);
}

int getFloat(_HFile* f, float* value, bool bigEndian) {
    return getReal<uint32_t>(f, value, bigEndian);
}

int getDouble(_HFile* f, double* value, bool bigEndian) {
    return getReal<uint64_t>(f, value, bigEndian);
}

template <typename F> auto guarded(const char* function, F&& body, decltype(body()) failure) {
    try {
        return body();
    } catch (...) {
        ZKDEBUG_Error(-1, "%s: out of memory", function);
        return failure;
    }
}

// The open of ZKIO_Open (function "ZKIO_Open") and ZKIO_OpenTrusted: only the trusted form opens
// a scheme that runs programs or reaches raw addresses, and neither opens one nested.
_HFile* openTop(const char* function, const char* name, const char* mode, bool trusted) {
    t_lastOpenError = 0;
    OpenRequest req;
    if (!name || !parseMode(mode, req.mode)) {
        t_lastOpenError = ZKIO_OPEN_INVALID_NAME;
        ZKDEBUG_Error(-1, "%s: invalid name or mode ('%s', '%s')", function, name ? name : "(null)",
                      mode ? mode : "(null)");
        return nullptr;
    }
    const char* options = req.mode.options.c_str();
    req.suppress = ZKSTRING_GetBooleanValueFromString(options, "suppress_messages", false);
    if (ZKSTRING_HasParam(options, "buffered"))
        req.buffered = ZKSTRING_GetBooleanValueFromString(options, "buffered", true) ? 1 : 0;
    req.trusted = trusted;
    req.function = function;
    int error = 0;
    if (refuseTrustedOnly(name, req, false, error)) {
        t_lastOpenError = error;
        return nullptr;
    }
    _HFile* f = guarded(
        function, [&] { return openName(name, req, 0, error); }, static_cast<_HFile*>(nullptr));
    if (!f) {
        t_lastOpenError = error ? error : ZKIO_OPEN_IO_ERROR;
        if (!req.suppress)
            ZKDEBUG_Error(-1, "%s: cannot open '%s' with mode '%s' (open error %d)", function, name, mode,
                          t_lastOpenError);
        return nullptr;
    }
    f->suppressMessages = req.suppress;
    return f;
}

} // namespace

extern "C" {

// ---------------------------------------------------------------- registry

ZK_API int ZKIO_AddIOHandler(const _ZKIOHANDLER* handler) {
    if (!handler || !handler->scheme || schemeOf(std::string(handler->scheme) + "://").empty()) {
        ZKDEBUG_Error(-1, "ZKIO_AddIOHandler: invalid handler record");
        return 0;
    }
    for (std::string_view b : kBuiltIn)
        if (sameScheme(handler->scheme, b)) {
            ZKDEBUG_Error(-1, "ZKIO_AddIOHandler: '%s' is a built-in scheme", handler->scheme);
            return 0;
        }
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    for (const _ZKIOHANDLER* h : r.handlers) {
        if (h == handler) return 1;
        if (sameScheme(h->scheme, handler->scheme)) {
            lock.unlock();
            ZKDEBUG_Error(-1, "ZKIO_AddIOHandler: scheme '%s' is already installed", handler->scheme);
            return 0;
        }
    }
    if (handler->initialize && !handler->initialize()) {
        lock.unlock();
        ZKDEBUG_Error(-1, "ZKIO_AddIOHandler: scheme '%s' failed to initialise", handler->scheme);
        return 0;
    }
    return guarded(
        "ZKIO_AddIOHandler",
        [&] {
            r.handlers.push_back(handler);
            return 1;
        },
        0);
}

ZK_API int ZKIO_DelIOHandler(const _ZKIOHANDLER* handler) {
    if (!handler) return 0;
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    auto it = std::find(r.handlers.begin(), r.handlers.end(), handler);
    if (it == r.handlers.end()) return 0;
    r.handlers.erase(it);
    return 1;
}

// ---------------------------------------------------------------- open and close

ZK_API _HFile* ZKIO_Open(const char* name, const char* mode) {
    return openTop("ZKIO_Open", name, mode, false);
}

ZK_API _HFile* ZKIO_OpenTrusted(const char* name, const char* mode) {
    return openTop("ZKIO_OpenTrusted", name, mode, true);
}

ZK_API int ZKIO_GetLastOpenError(void) {
    return t_lastOpenError;
}

ZK_API int ZKIO_CloseFile(_HFile* f) {
    if (!f) return 0;
    bool ok = flushWrite(f);
    if (!ok) logIo(f, "ZKIO_CloseFile", "pending data could not be written");
    ok = f->backend->close() && ok;
    delete f;
    return ok ? 1 : 0;
}

ZK_API _HFile* ZKIO_CreateMemoryStream(const char* name, const void* data, int64_t size) {
    return guarded(
        "ZKIO_CreateMemoryStream",
        [&] {
            _HFile* f = newStream(zkio::makeMemoryBackend(data, size),
                                  ZKIO_MODE_READ | ZKIO_MODE_WRITE | ZKIO_MODE_CREATE, 0);
            if (name) {
                f->name = name;
                f->hasName = true;
            }
            return f;
        },
        static_cast<_HFile*>(nullptr));
}

ZK_API const void* ZKIO_GetMemoryStreamData(_HFile* f, int64_t* size) {
    if (size) *size = 0;
    std::vector<unsigned char>* bytes = f ? f->backend->memory() : nullptr;
    if (!bytes) return nullptr;
    if (size) *size = static_cast<int64_t>(bytes->size());
    return bytes->data();
}

ZK_API _HFile* ZKIO_CreateTempFileEx(const char* suffix) {
    if (suffix && (std::strchr(suffix, '/') || std::strlen(suffix) > 64)) {
        ZKDEBUG_Error(-1, "ZKIO_CreateTempFileEx: invalid suffix");
        return nullptr;
    }
    const char* dir = nullptr;
    for (const char* var : {"ZK_TEMP_PATH", "ZAVO_TEMP_PATH", "TMPDIR"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            dir = v;
            break;
        }
    }
    return guarded(
        "ZKIO_CreateTempFileEx",
        [&]() -> _HFile* {
            std::string path = std::string(dir ? dir : "/tmp") + "/zavo-XXXXXX" + (suffix ? suffix : "");
            // mkstemps: unique name, created exclusively with mode 0600.
            const int fd =
                mkostemps(path.data(), suffix ? static_cast<int>(std::strlen(suffix)) : 0, O_CLOEXEC);
            if (fd < 0) {
                ZKDEBUG_Error(-1, "ZKIO_CreateTempFileEx: cannot create '%s' (%s)", path.c_str(),
                              std::strerror(errno));
                return nullptr;
            }
            _HFile* f = newStream(zkio::makeFdBackend(fd, path),
                                  ZKIO_MODE_READ | ZKIO_MODE_WRITE | ZKIO_MODE_CREATE, kDefaultBuffer);
            f->name = path;
            f->hasName = true;
            return f;
        },
        static_cast<_HFile*>(nullptr));
}

// ---------------------------------------------------------------- data

ZK_API int64_t ZKIO_ReadData(_HFile* f, void* buffer, int64_t count) {
    if (!f || (!buffer && count > 0)) return -1;
    if (!(f->mode & ZKIO_MODE_READ)) {
        logIo(f, "ZKIO_ReadData", "stream not open for reading");
        return -1;
    }
    return guarded(
        "ZKIO_ReadData", [&] { return readInto(f, buffer, count); }, int64_t{-1});
}

ZK_API int64_t ZKIO_WriteData(_HFile* f, const void* buffer, int64_t count) {
    if (!f || (!buffer && count > 0)) return -1;
    if (!writable(f)) {
        logIo(f, "ZKIO_WriteData", "stream not open for writing");
        return -1;
    }
    const int64_t n = guarded(
        "ZKIO_WriteData", [&] { return writeFrom(f, buffer, count); }, int64_t{-1});
    if (n < count) logIo(f, "ZKIO_WriteData", "write failed");
    return n;
}

ZK_API int64_t ZKIO_WriteZeros(_HFile* f, int64_t count) {
    if (!f || count < 0) return -1;
    static const unsigned char zeros[4096] = {};
    int64_t done = 0;
    while (done < count) {
        const int64_t n = ZKIO_WriteData(f, zeros, std::min<int64_t>(sizeof zeros, count - done));
        if (n <= 0) return done > 0 ? done : n;
        done += n;
    }
    return done;
}

ZK_API int64_t ZKIO_WriteText(_HFile* f, const char* format, ...) {
    if (!f || !format) return -1;
    zk::FormattedText text;
    va_list args;
    va_start(args, format);
    const bool ok = text.format(format, args);
    va_end(args);
    if (!ok) {
        logIo(f, "ZKIO_WriteText", "the text does not format");
        return -1;
    }
    return ZKIO_WriteData(f, text.data(), static_cast<int64_t>(text.length()));
}

// ---------------------------------------------------------------- position

ZK_API int ZKIO_Seek(_HFile* f, int64_t offset, int origin) {
    if (!f) return 0;
    int64_t base;
    switch (origin) {
    case 0:
        base = 0;
        break;
    case 1:
        base = f->position;
        break;
    case 2:
        base = sizeOf(f);
        if (base < 0) return 0;
        break;
    default:
        return 0;
    }
    const int64_t target = base + offset;
    if (target < 0) return 0;
    if (!writable(f)) {
        const int64_t size = sizeOf(f);
        if (size >= 0 && target > size) return 0;
    }
    f->hitEnd = false;
    if (f->state == _HFile::Buffered::Read && target >= f->bufferStart &&
        target <= f->bufferStart + f->fill) {
        f->cursor = target - f->bufferStart;
        f->position = target;
        return 1;
    }
    if (!f->backend->seekable()) {
        // Forward only, by reading.
        if (target < f->position) return 0;
        unsigned char skip[4096];
        while (f->position < target)
            if (readInto(f, skip, std::min<int64_t>(sizeof skip, target - f->position)) <= 0) return 0;
        return 1;
    }
    if (!flushWrite(f)) return 0;
    settle(f);
    f->position = target;
    return 1;
}

ZK_API int64_t ZKIO_FilePosition(_HFile* f) {
    return f ? f->position : -1;
}

ZK_API int64_t ZKIO_FileSize(_HFile* f) {
    return f ? sizeOf(f) : -1;
}

ZK_API int ZKIO_IsEndOfFile(_HFile* f) {
    if (!f) return 1;
    if (f->state == _HFile::Buffered::Read && f->cursor < f->fill) return 0;
    bool offered = false;
    const int eof = f->backend->endOfFile(offered);
    if (offered && f->state != _HFile::Buffered::Write) return eof ? 1 : 0;
    const int64_t size = sizeOf(f);
    if (size >= 0 && f->backend->seekable()) return f->position >= size ? 1 : 0;
    return f->hitEnd ? 1 : 0;
}

ZK_API int ZKIO_IsEmpty(_HFile* f) {
    if (!f) return 1;
    return sizeOf(f) == 0 ? 1 : 0;
}

ZK_API int ZKIO_Flush(_HFile* f) {
    if (!f) return 0;
    const bool ok = flushWrite(f) && f->backend->flush();
    if (!ok) logIo(f, "ZKIO_Flush", "flush failed");
    return ok ? 1 : 0;
}

ZK_API int ZKIO_Truncate(_HFile* f, int64_t length) {
    if (!f || !writable(f)) return 0;
    if (!settle(f)) return 0;
    if (length < 0) length = f->position;
    if (!f->backend->truncate(length)) {
        logIo(f, "ZKIO_Truncate", "truncate failed");
        return 0;
    }
    f->backendPosition = -1;
    f->position = std::min(f->position, length);
    return 1;
}

ZK_API int ZKIO_InsertData(_HFile* f, int64_t count) {
    if (!f || count < 0 || !writable(f) || !f->backend->seekable()) return 0;
    if (count == 0) return 1;
    const bool ok =
        settle(f) && guarded(
                         "ZKIO_InsertData", [&] { return insertGap(f, f->position, count); }, false);
    f->backendPosition = -1;
    if (!ok) logIo(f, "ZKIO_InsertData", "could not move the data");
    return ok ? 1 : 0;
}

ZK_API int ZKIO_PrependData(_HFile* f, int64_t count) {
    if (!f || !ZKIO_Seek(f, 0, 0)) return 0;
    return ZKIO_InsertData(f, count);
}

// ---------------------------------------------------------------- copies

ZK_API int64_t ZKIO_CopyDataFromHFileEx(_HFile* destination, _HFile* source, int64_t count) {
    if (!destination || !source || count < 0) return -1;
    return guarded(
        "ZKIO_CopyDataFromHFileEx",
        [&]() -> int64_t {
            std::vector<unsigned char> chunk(
                static_cast<size_t>(std::min(kCopyChunk, std::max<int64_t>(count, 1))));
            int64_t done = 0;
            while (done < count) {
                const int64_t n =
                    ZKIO_ReadData(source, chunk.data(), std::min<int64_t>(chunk.size(), count - done));
                if (n < 0) return -1;
                if (n == 0) break;
                if (ZKIO_WriteData(destination, chunk.data(), n) != n) return -1;
                done += n;
            }
            return done;
        },
        int64_t{-1});
}

ZK_API int64_t ZKIO_CopyHFileToHFileEx(_HFile* source, _HFile* destination, int64_t offset, int64_t length) {
    if (!source || !destination) return -1;
    if (offset >= 0 && !ZKIO_Seek(source, offset, 0)) return -1;
    if (length < 0) {
        int64_t total = 0;
        for (;;) {
            const int64_t n = ZKIO_CopyDataFromHFileEx(destination, source, kCopyChunk);
            if (n < 0) return -1;
            total += n;
            if (n < kCopyChunk) return total;
        }
    }
    return ZKIO_CopyDataFromHFileEx(destination, source, length);
}

ZK_API int64_t ZKIO_CopyHFileChunkToHFile(_HFile* source, int64_t begin, int64_t length,
                                          _HFile* destination) {
    if (!source || !destination || begin < 0 || length < 0) return -1;
    if (!ZKIO_Seek(source, begin, 0)) return -1;
    return ZKIO_CopyDataFromHFileEx(destination, source, length);
}

// ---------------------------------------------------------------- typed values

ZK_API int ZKIO_GetByte(_HFile* f, uint8_t* v) {
    return getValue(f, v, false);
}
ZK_API int ZKIO_GetLEu16(_HFile* f, uint16_t* v) {
    return getValue(f, v, false);
}
ZK_API int ZKIO_GetLEu32(_HFile* f, uint32_t* v) {
    return getValue(f, v, false);
}
ZK_API int ZKIO_GetLE64(_HFile* f, int64_t* v) {
    return getValue(f, v, false);
}
ZK_API int ZKIO_GetLEf32(_HFile* f, float* v) {
    return getFloat(f, v, false);
}
ZK_API int ZKIO_GetLEf64(_HFile* f, double* v) {
    return getDouble(f, v, false);
}
ZK_API int ZKIO_GetBEu16(_HFile* f, uint16_t* v) {
    return getValue(f, v, true);
}
ZK_API int ZKIO_GetBEu32(_HFile* f, uint32_t* v) {
    return getValue(f, v, true);
}
ZK_API int ZKIO_GetBE64(_HFile* f, int64_t* v) {
    return getValue(f, v, true);
}
ZK_API int ZKIO_GetBEf32(_HFile* f, float* v) {
    return getFloat(f, v, true);
}
ZK_API int ZKIO_GetBEf64(_HFile* f, double* v) {
    return getDouble(f, v, true);
}

ZK_API int ZKIO_PutByte(_HFile* f, uint8_t v) {
    return putValue(f, v, false);
}
ZK_API int ZKIO_PeekChar(_HFile* f) {
    uint8_t c = 0;
    const int64_t at = ZKIO_FilePosition(f);
    if (at < 0 || ZKIO_ReadData(f, &c, 1) != 1) return -1;
    return ZKIO_Seek(f, at, 0) ? int(c) : -1;
}
ZK_API int ZKIO_ReadChar(_HFile* f) {
    uint8_t c = 0;
    return ZKIO_ReadData(f, &c, 1) == 1 ? int(c) : -1;
}
ZK_API int ZKIO_UnReadChar(_HFile* f, int v) {
    if (!f || f->position <= 0) return -1;
    if (f->state == _HFile::Buffered::Read && f->cursor > 0) {
        --f->cursor;
        --f->position;
        f->hitEnd = false;
        return v;
    }
    if (!f->backend->seekable()) return -1;
    return ZKIO_Seek(f, -1, 1) ? v : -1;
}
ZK_API int ZKIO_WriteChar(_HFile* f, int v) {
    const uint8_t c = uint8_t(v);
    return ZKIO_WriteData(f, &c, 1) == 1 ? int(c) : -1;
}
ZK_API int ZKIO_PutLEu16(_HFile* f, uint16_t v) {
    return putValue(f, v, false);
}
ZK_API int ZKIO_PutLEu32(_HFile* f, uint32_t v) {
    return putValue(f, v, false);
}
ZK_API int ZKIO_PutLE64(_HFile* f, int64_t v) {
    return putValue(f, v, false);
}
ZK_API int ZKIO_PutBEu16(_HFile* f, uint16_t v) {
    return putValue(f, v, true);
}
ZK_API int ZKIO_PutBEu32(_HFile* f, uint32_t v) {
    return putValue(f, v, true);
}
ZK_API int ZKIO_PutBE64(_HFile* f, int64_t v) {
    return putValue(f, v, true);
}

ZK_API int ZKIO_PutLEf32(_HFile* f, float v) {
    return putReal<uint32_t>(f, v, false);
}
ZK_API int ZKIO_PutLEf64(_HFile* f, double v) {
    return putReal<uint64_t>(f, v, false);
}
ZK_API int ZKIO_PutBEf32(_HFile* f, float v) {
    return putReal<uint32_t>(f, v, true);
}
ZK_API int ZKIO_PutBEf64(_HFile* f, double v) {
    return putReal<uint64_t>(f, v, true);
}

// ---------------------------------------------------------------- properties

ZK_API bool ZKIO_IsSeekable(_HFile* f) {
    return f && f->backend->seekable();
}
ZK_API bool ZKIO_IsReadable(_HFile* f) {
    return f && (f->mode & ZKIO_MODE_READ);
}
ZK_API bool ZKIO_IsWritable(_HFile* f) {
    return f && writable(f);
}

ZK_API int ZKIO_SetReadOnly(_HFile* f) {
    if (!f) return 0;
    flushWrite(f);
    f->readOnlyMark = true;
    return 1;
}

ZK_API ZKIOOPENMODE ZKIO_CurrentOpenMode(_HFile* f) {
    return f ? f->mode : 0;
}

ZK_API const char* ZKIO_GetFileName(_HFile* f) {
    if (!f) return nullptr;
    bool offered = false;
    const char* name = f->backend->fileName(offered);
    if (offered) return name;
    return f->hasName ? f->name.c_str() : nullptr;
}

ZK_API const char* ZKIO_GetMimeType(_HFile* f) {
    return f ? f->backend->mimeType() : nullptr;
}

ZK_API const char* ZKIO_GetExtraParams(_HFile* f) {
    if (!f) return nullptr;
    if (f->hasOverride) return f->paramsOverride.c_str();
    bool offered = false;
    const char* params = f->backend->extraParams(offered);
    if (offered && params) return params;
    return f->hasParams ? f->params.c_str() : nullptr;
}

ZK_API int ZKIO_SetExtraParams(_HFile* f, const char* params) {
    if (!f) return 0;
    return guarded(
        "ZKIO_SetExtraParams",
        [&] {
            f->hasOverride = params != nullptr;
            f->paramsOverride = params ? params : "";
            return 1;
        },
        0);
}

ZK_API int64_t ZKIO_GetTimeToLive(_HFile* f) {
    return f ? f->backend->timeToLive() : -1;
}

ZK_API int ZKIO_GetInfo(_HFile* f, _ZKIOINFO* info) {
    if (!f || !info || !flushWrite(f)) return 0;
    return f->backend->info(info) ? 1 : 0;
}

ZK_API int ZKIO_ComposeMetaHFileDescr(_HFile* f, char* buffer, int size) {
    if (!f || !buffer || size <= 0) return 0;
    const char* name = ZKIO_GetFileName(f);
    if (!name || !*name) return 0;
    const char* params = ZKIO_GetExtraParams(f);
    const int n = params && *params ? std::snprintf(buffer, size_t(size), "stream://%s|%s", name, params)
                                    : std::snprintf(buffer, size_t(size), "%s", name);
    if (n < 0 || n >= size) {
        buffer[0] = '\0';
        return 0;
    }
    return 1;
}

ZK_API int64_t ZKIO_GetReadBufferSize(_HFile* f) {
    return f ? f->bufferCapacity : 0;
}

ZK_API int ZKIO_SetReadBufferSize(_HFile* f, int64_t bytes) {
    if (!f || bytes < 0 || bytes > (int64_t{1} << 30)) return 0;
    if (!settle(f)) return 0;
    f->bufferCapacity = bytes;
    if (bytes == 0) std::vector<unsigned char>().swap(f->buffer);
    return 1;
}

// ---------------------------------------------------------------- names

ZK_API int ZKIO_FileKind(const char* name) {
    if (!name || !*name) return ZKIO_KIND_MISSING;
    const std::string path = guarded(
        "ZKIO_FileKind", [&] { return localPath(name); }, std::string());
    if (!path.empty()) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) return ZKIO_KIND_MISSING;
        return S_ISDIR(st.st_mode) ? ZKIO_KIND_FOLDER : ZKIO_KIND_FILE;
    }
    const std::string_view scheme = schemeOf(name);
    const _ZKIOHANDLER* h = scheme.empty() ? nullptr : findHandler(scheme);
    if (!h) return ZKIO_KIND_MISSING;
    return h->kind ? h->kind(name) : ZKIO_KIND_REMOTE;
}

ZK_API int ZKIO_FileExists(const char* name) {
    if (!name || !*name) return 0;
    const std::string_view scheme = schemeOf(name);
    const _ZKIOHANDLER* h = scheme.empty() ? nullptr : findHandler(scheme);
    if (h && h->exists) return h->exists(name) ? 1 : 0;
    const int kind = ZKIO_FileKind(name);
    return kind != ZKIO_KIND_MISSING && kind != ZKIO_KIND_FOLDER ? 1 : 0;
}

ZK_API int ZKIO_Exists(const char* name) {
    return ZKIO_FileExists(name) || ZKIO_FileKind(name) == ZKIO_KIND_FOLDER ? 1 : 0;
}

ZK_API bool ZKIO_IsDirectory(const char* name) {
    return ZKIO_FileKind(name) == ZKIO_KIND_FOLDER;
}

ZK_API bool ZKIO_IsRegularFile(const char* name) {
    if (!name) return false;
    const std::string path = guarded(
        "ZKIO_IsRegularFile", [&] { return localPath(name); }, std::string());
    if (path.empty()) return ZKIO_FileKind(name) == ZKIO_KIND_FILE;
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

ZK_API int ZKIO_GetInfoByName(const char* name, _ZKIOINFO* info) {
    if (!name || !info) return 0;
    const std::string path = guarded(
        "ZKIO_GetInfoByName", [&] { return localPath(name); }, std::string());
    if (path.empty()) {
        const std::string_view scheme = schemeOf(name);
        const _ZKIOHANDLER* h = scheme.empty() ? nullptr : findHandler(scheme);
        return h && h->infoByName && h->infoByName(name, info) ? 1 : 0;
    }
    struct statx sx {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return 0;
    std::memset(info, 0, sizeof *info);
    info->ownerId = sx.stx_uid;
    info->groupId = sx.stx_gid;
    info->size = info->sizeOnDisk = info->size3 = static_cast<int64_t>(sx.stx_size);
    info->accessTime = zkio::toZKtime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    info->modificationTime = zkio::toZKtime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    info->changeTime = zkio::toZKtime(sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec);
    if (sx.stx_mask & STATX_BTIME)
        info->creationTime = zkio::toZKtime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    info->readOnly = access(path.c_str(), W_OK) != 0 ? 1 : 0;
    info->randomAccess = S_ISREG(sx.stx_mode) ? 1 : 0;
    info->regularFile = S_ISREG(sx.stx_mode) ? 1 : 0;
    return 1;
}

ZK_API int64_t ZKIO_FileSizeOnDiskEx(const char* name, int mode) {
    static_cast<void>(mode);
    _ZKIOINFO info;
    return ZKIO_GetInfoByName(name, &info) ? info.size : -1;
}

ZK_API _ZKtime ZKIO_GetFileTime(const char* name, int selector) {
    _ZKIOINFO info;
    if (!ZKIO_GetInfoByName(name, &info)) return _ZKtime{};
    switch (selector) {
    case 1:
        return info.accessTime;
    case 2:
        return info.modificationTime;
    case 3:
        return info.creationTime;
    case 4:
        return info.changeTime;
    default:
        return _ZKtime{};
    }
}

} // extern "C"
