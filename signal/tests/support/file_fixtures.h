// Helpers of the audio file handle tests: a scratch folder, byte files, recorded notices, a stream
// scheme whose writes fail on demand and a format filter with its own stream I/O.
#pragma once

#include "zavosignal/audio_file.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A folder removed with its files at the end of the scope.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

  private:
    std::string dir_;
};

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFileBytes(const std::string& path);
// Names in a folder, sorted, without the hidden ones.
std::vector<std::string> filesIn(const std::string& folder);
bool logHas(const std::vector<std::string>& lines, const std::string& text);

// Default-handler notices of the given kinds while in scope; answer decides the reply.
class NoticeRecorder {
  public:
    explicit NoticeRecorder(std::vector<int> kinds, std::function<int(int kind)> answer = {});
    ~NoticeRecorder();
    std::vector<int> kinds() const;
    std::vector<std::string> texts() const;

  private:
    static int receive(struct _EVENT_NOTIFICATION* event, void* context);
    std::vector<int> wanted_;
    std::function<int(int)> answer_;
    mutable std::mutex mutex_;
    std::vector<int> seen_;
    std::vector<std::string> texts_;
};

// "failio://NAME": an in-memory stream whose writes fail (errno set to failErrno) once capacity
// bytes are stored, until capacity is raised. One stream at a time.
struct FailingScheme {
    FailingScheme();
    ~FailingScheme();
    static std::atomic<int64_t> capacity;
    static std::atomic<int> failErrno;
    static std::vector<uint8_t> data(); // what was stored by the last stream
};

// Registered at run time while in scope: tag "TESTIO" reads float32 frames straight from the
// stream ("sr", "nc" parameters; no seek); its writer keeps every frame in memory and takes at most
// writerLimit frames in all (then answers 0). With throwOnLength, asking the reader's length throws
// std::bad_alloc.
struct OwnIOFilter {
    OwnIOFilter();
    ~OwnIOFilter();
    static bool knownLength;
    static bool throwOnLength;
    static int64_t writerLimit;
    static std::string lastWriteParams;
    static std::vector<float> written;
    static int closes;
};

// Registered at run time while in scope: tag "TESTRAW" reads float32 frames ("sr", "nc") from the
// handle's byte buffer and reports no length.
struct UnknownLengthFilter {
    UnknownLengthFilter();
    ~UnknownLengthFilter();
};
