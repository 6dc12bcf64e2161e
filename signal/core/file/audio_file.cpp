// The audio file handle: what reading and writing share (threads, write retries, conversions,
// queries and closing).
#include "core/file/audio_file_internal.h"

#include "zavokit/zk_core.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_notify.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_notify.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

bool HandleThread::start(std::function<int()> body) {
    try {
        thread_ = std::thread([this, body = std::move(body)] { result_ = body(); });
        return true;
    } catch (...) {
        return false;
    }
}

int HandleThread::join() {
    if (!thread_.joinable()) return 1;
    thread_.join();
    return result_;
}

namespace zavo::signal {

namespace {

// A handler that keeps asking to retry without the write ever succeeding would hold the thread
// for ever; past this many attempts in a row the rest is given up.
constexpr int kMaxRetriesInARow = 1000;

bool blockedWrite(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EACCES || error == EPERM || error == EBUSY;
}

} // namespace

void destroyBuffers(_AUDIOFILE* file) {
    SAFEBUFFER_Destroy(file->ioBuffer);
    SAFEBUFFER_Destroy(file->sampleBuffer);
    SAFEBUFFER_Destroy(file->effectBuffer);
    file->ioBuffer = file->sampleBuffer = file->effectBuffer = nullptr;
    file->readBuffer = file->writeBuffer = nullptr;
}

void discardHandle(_AUDIOFILE* file, bool closeFilter) {
    if (!file) return;
    for (_SAFEBUFFER* b : {file->effectBuffer, file->sampleBuffer, file->ioBuffer})
        if (b) SAFEBUFFER_CancelBuffer(b);
    if (file->effectPath) AUDIOFX_Cancel(file->effectPath);
    file->sampleThread.join();
    file->diskThread.join();
    if (closeFilter && file->filterHandle && file->filter) {
        AUDIOFILTER_CloseFn close = file->direction == 2 ? file->filter->closeWrite : file->filter->closeRead;
        if (close) close(file->filterHandle);
    }
    file->filterHandle = nullptr;
    if (file->effectPath) AUDIOFX_DestroyPath(file->effectPath);
    file->effectPath = nullptr;
    if (file->io) ZKIO_CloseFile(file->io);
    file->io = nullptr;
    destroyBuffers(file);
    if (file->outputMetadata) AUDIOMETADATA_Destroy(file->outputMetadata);
    delete file;
}

bool askRetryWrite(_AUDIOFILE*, uint64_t operationId, const std::string& fileName, int error, void* flag) {
    std::string name = fileName; // a copy: handlers may keep it for the length of the call only
    const int kind = blockedWrite(error) ? AUDIOSIGNAL_NOTIFY_WRITE_BLOCKED : AUDIOSIGNAL_NOTIFY_WRITE_FAIL;
    return ZKNOTIFY_SendEvent(nullptr, operationId, kind, name.data(), flag) == 1;
}

int64_t writeWithRetry(_AUDIOFILE* file, _HFile* stream, const void* data, int64_t count, void* flag) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    int64_t done = 0;
    int failures = 0;
    while (done < count) {
        if (file->writeGivenUp.load()) {
            file->bytesDropped += count - done;
            return count;
        }
        errno = 0;
        const int64_t n =
            data ? ZKIO_WriteData(stream, bytes + done, count - done) : ZKIO_WriteZeros(stream, count - done);
        if (n > 0) {
            done += n;
            failures = 0;
            continue;
        }
        const int error = errno;
        if (++failures >= kMaxRetriesInARow) {
            ZKDEBUG_Error(-1, "AUDIO_WriteData: giving up writing %s after %d failed attempts",
                          file->fileName.c_str(), failures);
            file->writeGivenUp = true;
            continue;
        }
        if (!askRetryWrite(file, file->operationId, file->fileName, error, flag))
            file->writeGivenUp = true;
        else if (failures > 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return count;
}

std::string extensionOf(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = name.substr(dot + 1);
    if (ext.size() > 63) ext.resize(63);
    return ext;
}

void floatToScaled(const float* in, float* out, int64_t count, float scale) {
    for (int64_t i = 0; i < count; ++i)
        out[i] = in[i] * scale;
}

void floatToWord16(const float* in, int16_t* out, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        const float x = in[i] * 32768.0f;
        out[i] = x >= 32767.0f ? int16_t(32767) : x <= -32768.0f ? int16_t(-32768) : int16_t(x);
    }
}

void word16ToFloat(const int16_t* in, float* out, int64_t count) {
    for (int64_t i = 0; i < count; ++i)
        out[i] = float(in[i]) * (1.0f / 32768.0f);
}

} // namespace zavo::signal

using namespace zavo::signal;

extern "C" {

int AUDIO_MapOpenError(int zkioOpenError) {
    switch (zkioOpenError) {
    case ZKIO_OPEN_NOT_FOUND:
        return 4194304;
    case ZKIO_OPEN_ACCESS_DENIED:
        return 1048576;
    case ZKIO_OPEN_INVALID_NAME:
        return 2;
    case ZKIO_OPEN_CANNOT_CHECK:
        return 1;
    case ZKIO_OPEN_AUTH_FAILED:
        return 2097152;
    case ZKIO_OPEN_IO_ERROR:
        return 4194304;
    default:
        return 2;
    }
}

int64_t AUDIO_Length(_AUDIOFILE* file) {
    return file && file->direction == 1 ? file->length : 0;
}

double AUDIO_Duration(_AUDIOFILE* file) {
    if (!file || file->direction != 1) return 0;
    if (file->length < 0 || file->outputFormat.sampleRate <= 0) return -1;
    return double(file->length) / file->outputFormat.sampleRate;
}

int64_t AUDIO_Position(_AUDIOFILE* file) {
    return file && file->filterHandle ? file->position : 0;
}

bool AUDIO_IsReadOnly(_AUDIOFILE* file) {
    return file && file->io && !ZKIO_IsWritable(file->io);
}

bool AUDIO_HasFileName(_AUDIOFILE* file) {
    return file && file->hasFileName && !file->fileName.empty();
}

const char* AUDIO_FileName(_AUDIOFILE* file) {
    return file && file->hasFileName ? file->fileName.c_str() : nullptr;
}

const char* AUDIO_GetFormatFilterName(_AUDIOFILE* file) {
    return file && file->filter ? file->filter->name : nullptr;
}

const char* AUDIO_GetExtraFormatInfo(_AUDIOFILE* file) {
    if (!file || file->direction != 1 || !file->filterHandle || !file->filter->extraFormatInfo)
        return nullptr;
    return file->filter->extraFormatInfo(file->filterHandle);
}

uint64_t AUDIO_GetChannelLayout(_AUDIOFILE* file) {
    if (!file || file->direction != 1 || !file->filterHandle || !file->filter->channelLayout) return 0;
    return file->filter->channelLayout(file->filterHandle);
}

int AUDIO_GetAudioFileFormat(_AUDIOFILE* file, _audio_format* out) {
    if (!file || !out) return 0;
    *out = file->outputFormat;
    if (const char* extra = AUDIO_GetExtraFormatInfo(file)) out->formatParams = GetBString(extra, 1);
    if (const uint64_t layout = AUDIO_GetChannelLayout(file)) out->channelMask = layout;
    return 1;
}

int AUDIO_GetAudioDiskFileFormat(_AUDIOFILE* file, _audio_format* out) {
    if (!file || !out) return 0;
    *out = file->fileFormat;
    return 1;
}

_HFile* AUDIO_GetFileHandle(_AUDIOFILE* file) {
    if (!file) return nullptr;
    if (file->direction == 1 && !file->readFinished) {
        ZKDEBUG_Error(-1, "AUDIO_GetFileHandle: Trying to get access to file handle before read finished!");
        ZKDEBUG_Error(-1, "AUDIO_GetFileHandle: Call AUDIO_ReadFinished(hafile) before get file handle!");
        return nullptr;
    }
    return file->io;
}

_SAFEBUFFER* AUDIO_GetIOBuffer(_AUDIOFILE* file) {
    return file ? file->ioBuffer : nullptr;
}

bool AUDIO_SupportMetadata(_AUDIOFILE* file) {
    return file && file->filter && (file->filter->capabilities & AUDIO_CAP_SELFDESCRIBING);
}

bool AUDIO_SupportRegions(_AUDIOFILE* file) {
    return AUDIO_SupportMetadata(file);
}

_AUDIOREGION* AUDIO_GetRegion(_AUDIOFILE* file) {
    return file && file->effectPath ? AUDIOFX_GetRegion(file->effectPath, nullptr) : nullptr;
}

int64_t AUDIO_FilePosition(_AUDIOFILE* file) {
    return file ? ZKIO_FilePosition(file->io) : -1;
}

int AUDIO_CloseFile(_AUDIOFILE* file) {
    if (!file) return 0;
    try {
        int result = 0;
        if (file->direction == 1) {
            if (file->filterHandle) {
                const int finished = file->readFinished ? 1 : AUDIO_ReadFinished(file);
                const int closed = file->filter->closeRead ? file->filter->closeRead(file->filterHandle) : 1;
                file->filterHandle = nullptr;
                result = finished && closed ? 1 : 0;
            }
        } else if (file->direction == 2) {
            if (file->writeFinished)
                result = 1;
            else if (file->filterHandle)
                result = AUDIO_WriteFinished(file);
            if (file->bytesDropped.load() > 0) {
                ZKDEBUG_Error(-1,
                              "AUDIO_CloseFile: %lld bytes were not written to %s: the file is incomplete",
                              static_cast<long long>(file->bytesDropped.load()), file->fileName.c_str());
                result = 0;
            }
        }
        if (file->io && !ZKIO_CloseFile(file->io)) result = 0;
        file->io = nullptr;
        file->direction = 0;
        // Released also on failure: the handle must not be used again either way.
        discardHandle(file, true);
        return result;
    } catch (...) {
        return 0;
    }
}

} // extern "C"
