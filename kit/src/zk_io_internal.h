// Inside of the kit's streams: back ends and the stream record shared by the ZKIO sources.
#ifndef ZAVOKIT_SRC_ZK_IO_INTERNAL_H
#define ZAVOKIT_SRC_ZK_IO_INTERNAL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zavokit/zk_io.h"

namespace zkio {

// A byte source or sink. The stream issues only absolute seeks.
class Backend {
  public:
    virtual ~Backend() = default;
    virtual int64_t read(void* buffer, int64_t count) = 0; // bytes, 0 at the end, < 0 error
    virtual int64_t write(const void* buffer, int64_t count) = 0;
    virtual bool seekTo(int64_t position) = 0;
    virtual int64_t size() = 0; // < 0 unknown
    virtual bool seekable() const = 0;
    virtual bool truncate(int64_t) { return false; }
    virtual bool flush() { return true; }
    virtual bool close() { return true; }
    virtual bool info(_ZKIOINFO*) { return false; }
    // Answers of handler slots; `offered` is false when the back end has no such answer.
    virtual const char* fileName(bool& offered) {
        offered = false;
        return nullptr;
    }
    virtual const char* mimeType() { return nullptr; }
    virtual const char* extraParams(bool& offered) {
        offered = false;
        return nullptr;
    }
    virtual int endOfFile(bool& offered) {
        offered = false;
        return 0;
    }
    virtual int64_t timeToLive() { return -1; }
    virtual std::vector<unsigned char>* memory() { return nullptr; }
};

// Back end of a file descriptor (plain and temporary files).
std::unique_ptr<Backend> makeFdBackend(int fd, std::string unlinkAtClose);
std::unique_ptr<Backend> makeMemoryBackend(const void* data, int64_t size);
std::unique_ptr<Backend> makeHandlerBackend(const _ZKIOHANDLER* handler, void* handle);

// Fills a time record from seconds and nanoseconds since the epoch (local time).
_ZKtime toZKtime(int64_t seconds, int64_t nanoseconds);

// The read-only "archive://" scheme (archive members through libarchive).
const _ZKIOHANDLER* archiveHandler();

} // namespace zkio

struct _HFile {
    std::unique_ptr<zkio::Backend> backend;
    ZKIOOPENMODE mode = 0;
    bool suppressMessages = false;
    bool readOnlyMark = false;
    std::string name; // the file behind the stream
    bool hasName = false;
    std::string params; // open parameters of the name
    bool hasParams = false;
    std::string paramsOverride; // set through ZKIO_SetExtraParams
    bool hasOverride = false;

    // One buffer, used for reading or for writing. Reading: buffer[0, fill) holds the bytes at
    // bufferStart and the back end stands at bufferStart + fill. Writing: buffer[0, fill) waits
    // to be written at bufferStart, and position = bufferStart + fill.
    enum class Buffered { None, Read, Write };
    std::vector<unsigned char> buffer;
    int64_t bufferCapacity = 0; // 0: unbuffered
    Buffered state = Buffered::None;
    int64_t bufferStart = 0;
    int64_t fill = 0;
    int64_t cursor = 0; // reading: next byte in the buffer

    int64_t position = 0;
    int64_t backendPosition = -1; // -1: unknown
    bool hitEnd = false;
};

#endif
