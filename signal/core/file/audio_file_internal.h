// The audio file handle record shared by its reading and writing halves.
#pragma once

#include "zavokit/zk_io.h"
#include "zavokit/zk_safebuffer.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_fxpath.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>

// A thread of the handle together with the answer of its body.
class HandleThread {
  public:
    ~HandleThread() { join(); }
    // False when the thread cannot be started.
    bool start(std::function<int()> body);
    bool running() const { return thread_.joinable(); }
    // The body's answer; 1 when no thread ran.
    int join();

  private:
    std::thread thread_;
    int result_ = 1;
};

struct _AUDIOFILE {
    _HFile* io = nullptr;
    uint64_t operationId = 0;
    std::string fileName;
    bool hasFileName = false;
    std::string params;
    const char* mimeType = nullptr; // interned
    int direction = 0;              // 0 closed or opening, 1 reading, 2 writing
    void* filterHandle = nullptr;
    _audio_format outputFormat{};
    _audio_format fileFormat{};
    const _sAUDIOFormatFilter* filter = nullptr;
    int64_t length = 0;
    int64_t limit = std::numeric_limits<int64_t>::max();
    int64_t delivered = 0;
    int64_t position = 0;
    int64_t startOffset = 0;
    int64_t fileSize = 0;
    bool readFinished = false;
    bool writeFinished = false;
    _SAFEBUFFER* ioBuffer = nullptr;
    _SAFEBUFFER* sampleBuffer = nullptr;
    _SAFEBUFFER* effectBuffer = nullptr;
    HandleThread diskThread;
    HandleThread sampleThread;
    std::string effectChain;
    _AUDIOFXPATH* effectPath = nullptr;
    _SAFEBUFFER* readBuffer = nullptr;
    _SAFEBUFFER* writeBuffer = nullptr;
    std::atomic<bool> writeGivenUp{false};
    _AUDIOMETADATA* outputMetadata = nullptr;
    // Bytes the disk thread has read from the stream (progress while it owns the stream).
    std::atomic<int64_t> bytesRead{0};
    // False when opened with "io-readahead" off: frames are decoded on the caller's thread into
    // syncFrames (from syncStart, syncCount of them) instead of on a decode thread.
    bool readAhead = true;
    std::unique_ptr<float[]> syncFrames; // syncFrameCount(channels) frames, made at the first read
    int64_t syncStart = 0;
    int64_t syncCount = 0;
    bool syncEnded = false;
    // Bytes dropped after a failed write was given up.
    std::atomic<int64_t> bytesDropped{0};
};

namespace zavo::signal {

constexpr int64_t kIOBufferBytes = 4194304;
constexpr int64_t kFrameChunk = 262144;
constexpr int64_t kDiskReadChunk = 524288;
constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();
// Without read-ahead: the largest byte buffer of a raw-stream filter (a stream that fits half of
// it is read in whole at the start, so that no disk thread runs; a smaller stream gets a buffer
// just large enough) and the bytes of frames decoded per call.
constexpr int64_t kSyncIOBufferBytes = 131072;
constexpr int64_t kSyncFrameBytes = 16384;
inline int64_t syncFrameCount(int channels) {
    return std::max<int64_t>(1, kSyncFrameBytes / (4 * int64_t(std::max(channels, 1))));
}

// Cancels the buffers, joins the threads, closes the effect path, the filter handle (when
// closeFilter) and the stream, and frees the record.
void discardHandle(_AUDIOFILE* file, bool closeFilter);
// Destroys the three sample/byte buffers.
void destroyBuffers(_AUDIOFILE* file);

// Sends 121 or 122 for a failed write of the file; true when every handler asked to retry.
bool askRetryWrite(_AUDIOFILE* file, uint64_t operationId, const std::string& fileName, int error,
                   void* flag);
// Writes all bytes to the stream, asking the handlers on failures; bytes given up are counted in
// bytesDropped and answered as written.
int64_t writeWithRetry(_AUDIOFILE* file, _HFile* stream, const void* data, int64_t count, void* flag);

// The length of the file's extension (at most 63 characters), or empty.
std::string extensionOf(const std::string& name);

// Sample conversions between the handle's buffers and the caller's.
void floatToScaled(const float* in, float* out, int64_t count, float scale);
void floatToWord16(const float* in, int16_t* out, int64_t count);
void word16ToFloat(const int16_t* in, float* out, int64_t count);

} // namespace zavo::signal
