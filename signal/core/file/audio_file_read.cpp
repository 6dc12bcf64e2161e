// The audio file handle, reading side: opening through a format filter and the read-ahead
// pipeline (a disk thread filling the byte buffer of raw-stream filters, a decode thread filling
// the frame buffer), optionally through an effect chain. With "io-readahead" off the frames are
// decoded on the caller's thread from small buffers (fuzzing and tools that want no threads).
#include "core/file/audio_file_internal.h"
#include "core/file/audio_file_view.h"
#include "core/format/format_select.h"

#include "zavokit/zk_core.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_catalog.h"
#include "zavosignal/audio_param.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace zavo::signal {

namespace {

constexpr int64_t kMinFrameBufferBytes = 8388608;

// The value of key in params; none when absent or empty.
std::optional<std::string> paramValue(const std::string& params, const char* key) {
    const int length = ZKSTRING_GetStringLengthFromString(params.c_str(), key);
    if (length <= 0) return std::nullopt;
    std::string value(size_t(length) + 1, '\0');
    ZKSTRING_GetStringValueFromString(params.c_str(), key, "", value.data(), length + 1);
    value.resize(std::strlen(value.c_str()));
    return value;
}

void appendParam(std::string& params, const std::string& item) {
    if (item.empty()) return;
    if (!params.empty()) params += ',';
    params += item;
}

std::string upper(std::string text) {
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

void setTagsFrom(_audio_format& format, const std::string& tagName) {
    const _sAUDIOFormatTag* tag = AUDIO_GetFormatTag(tagName.c_str());
    format.containerTag = tag ? tag->containerTag : 0;
    format.coderTag = tag ? tag->coderTag : 0;
}

// The first entry of a "|a|b|" list.
std::string firstListEntry(const char* list) {
    if (!list) return {};
    std::string_view text(list);
    while (!text.empty() && text.front() == '|')
        text.remove_prefix(1);
    return std::string(text.substr(0, text.find('|')));
}

std::optional<int64_t> framesParam(const std::string& params, const char* key) {
    if (!ZKSTRING_HasParam(params.c_str(), key) || !paramValue(params, key)) return std::nullopt;
    return ZKSTRING_GetWord64ValueFromString(params.c_str(), key, 0);
}

std::optional<double> secondsParam(const std::string& params, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (paramValue(params, key)) return ZKSTRING_GetDoubleValueFromString(params.c_str(), key, 0);
    return std::nullopt;
}

// Owns a handle until its open succeeds: every way out, an exception included, closes its reader
// and stream and frees it.
struct DiscardHandle {
    void operator()(_AUDIOFILE* file) const { discardHandle(file, true); }
};
using FileOwner = std::unique_ptr<_AUDIOFILE, DiscardHandle>;

struct OpenResult {
    FileOwner file;
    std::string chain;
};

// Opens the file and its reader without starting any thread.
OpenResult loadAudioFile(const char* name, const char* formatString, int& error, uint64_t operationId) {
    error = 0;
    OpenResult out;
    const size_t textLength = std::strlen(formatString);
    char tagBuffer[AUDIO_PARAM_NAME_SIZE] = {};
    std::vector<char> paramBuffer(textLength + 1, '\0');
    const char* next =
        AUDIO_DecodeParameter(formatString, tagBuffer, paramBuffer.data(), int(textLength + 1));
    out.chain = next ? next : "";
    std::string tagName = tagBuffer;
    std::string params = paramBuffer.data();
    const std::string def = upper(paramValue(params, "def").value_or("NONE"));
    const bool checkFile = ZKSTRING_GetBooleanValueFromString(params.c_str(), "io-checkhfile", true);
    const bool checkExtension = ZKSTRING_GetBooleanValueFromString(params.c_str(), "io-checkextension", true);

    FileOwner owner(new _AUDIOFILE);
    _AUDIOFILE* file = owner.get();
    file->operationId = operationId;
    file->readAhead = ZKSTRING_GetBooleanValueFromString(params.c_str(), "io-readahead", true);
    auto fail = [&]() -> OpenResult {
        if (error == 0) error = AUDIOFILE_ERROR_GENERAL;
        return {};
    };

    int openError = 0;
    int64_t savedReadBuffer = -1;
    std::string mime;
    if (name && *name) {
        file->hasFileName = true;
        const auto ioParams = paramValue(params, "io-params");
        const std::string mode = ioParams ? "r[" + *ioParams + "]" : "r";
        file->io = ZKIO_Open(name, mode.c_str());
        if (file->io) {
            if (const char* m = ZKIO_GetMimeType(file->io)) mime = m;
            const char* streamName = ZKIO_GetFileName(file->io);
            file->fileName = streamName ? streamName : name;
            if (ZKIO_GetReadBufferSize(file->io) == 0) {
                savedReadBuffer = 0;
                ZKIO_SetReadBufferSize(file->io, 16384);
            }
            if (const char* extra = ZKIO_GetExtraParams(file->io)) appendParam(params, extra);
        } else {
            openError = AUDIO_MapOpenError(ZKIO_GetLastOpenError());
            error = openError;
            file->fileName = name;
        }
    }
    if (mime.empty())
        for (const char* key : {"content-type", "mime-type", "mimetype"})
            if (auto m = paramValue(params, key)) {
                mime = m->substr(0, 63);
                break;
            }

    const std::string extension = checkExtension ? extensionOf(file->fileName) : std::string();
    const char* ext = extension.empty() ? nullptr : extension.c_str();
    const char* mimeText = mime.empty() ? nullptr : mime.c_str();
    const _sAUDIOFormatFilter* fallback = nullptr;
    if (def != "NONE") fallback = AUDIO_SelectFormatFilter(0, file->io, ext, mimeText, def.c_str(), nullptr);

    if (file->io && checkFile && ZKIO_IsEmpty(file->io)) {
        ZKDEBUG_Error(-1, "LoadAudioFile: File is Empty!");
        error = AUDIOFILE_ERROR_EMPTY;
        return fail();
    }

    const _sAUDIOFormatFilter* filter =
        AUDIO_SelectFormatFilter(0, file->io, ext, mimeText, tagName.c_str(), fallback);
    if (!filter) {
        ZKDEBUG_Error(-1, file->io ? "LoadAudioFile: Unable to find correct format filter!"
                                   : "LoadAudioFile: File Not Found!");
        ZKDEBUG_Error(-1, "LoadAudioFile: FileName = %s", file->fileName.c_str());
        ZKDEBUG_Error(-1, "LoadAudioFile: Suggested Format = %s", formatString);
        if (file->io) ZKDEBUG_Error(-1, "LoadAudioFile: %s", unrecognisedFileHint(extension).c_str());
        error = file->io ? AUDIOFILE_ERROR_NO_FILTER : openError;
        return fail();
    }
    file->filter = filter;
    if (!file->io && !(filter->capabilities & AUDIO_CAP_GENERATOR)) {
        ZKDEBUG_Error(-1, "LoadAudioFile: Input filter selected require valid handle!");
        error = openError;
        return fail();
    }
    if (file->io && checkFile && !ZKIO_Seek(file->io, 0, 0)) {
        ZKDEBUG_Error(-1, "LoadAudioFile: Seek file error!");
        error = AUDIOFILE_ERROR_GENERAL;
        return fail();
    }
    if (filter->capabilities & AUDIO_CAP_RAWSTREAM) {
        int64_t bytes = kIOBufferBytes;
        if (!file->readAhead) {
            const int64_t size = ZKIO_FileSize(file->io);
            bytes =
                size > 0 ? std::clamp<int64_t>(2 * size + 64, 4096, kSyncIOBufferBytes) : kSyncIOBufferBytes;
        }
        file->ioBuffer = SAFEBUFFER_Create(bytes);
        if (!file->ioBuffer) {
            error = AUDIOFILE_ERROR_MEMORY;
            return fail();
        }
    }

    AUDIO_DefaultFormat(&file->fileFormat);
    const std::string usedTag = fallback && filter == fallback ? def : tagName;
    if (!mime.empty()) {
        std::vector<char> converted(mime.size() + 56, '\0');
        std::string tagForFormat = usedTag;
        if (AUDIO_ConvertMimeToParams(filter, mime.c_str(), converted.data(), int(converted.size()))) {
            appendParam(params, converted.data());
            if (auto fftag = paramValue(converted.data(), "fftag")) tagForFormat = upper(*fftag);
            tagName = tagForFormat;
            setTagsFrom(file->fileFormat, tagForFormat);
        }
        file->fileFormat.mimeType = GetBString(mime.c_str(), 1);
    } else {
        setTagsFrom(file->fileFormat, usedTag);
        appendParam(params, "fftag=" + usedTag);
        if (const std::string m = firstListEntry(filter->mimeTypes); !m.empty())
            file->fileFormat.mimeType = GetBString(m.c_str(), 1);
    }
    file->mimeType = mime.empty() ? nullptr : GetBString(mime.c_str(), 1);

    file->filterHandle = filter->openRead(filter, file, &file->fileFormat, params.c_str(), &error);
    file->direction = 1;
    file->position = 0;
    if (savedReadBuffer >= 0) ZKIO_SetReadBufferSize(file->io, savedReadBuffer);
    if (!file->filterHandle) {
        if (error == 0) error = AUDIOFILE_ERROR_READER;
        return fail();
    }
    error = 0;

    int64_t offset = 0;
    if (auto frames = framesParam(params, "audio-samples-offset"))
        offset = *frames;
    else if (auto frames2 = framesParam(params, "audio-start-samples-offset"))
        offset = *frames2;
    else if (auto seconds = secondsParam(
                 params, {"audio-begin", "audio-offset", "audio-start-offset", "audio-start-seconds-offset"}))
        offset = AUDIO_Time2Sample(&file->fileFormat, *seconds);
    if (offset > 0) {
        if (!filter->seekRead || !filter->seekRead(file->filterHandle, offset)) {
            ZKDEBUG_Error(-1, "LoadAudioFile: Fail/unsupported read offset!");
            return fail();
        }
        file->position = file->startOffset = offset;
    }

    if (file->fileFormat.numChannels > AUDIO_MAX_CHANNELS) {
        error = AUDIOFILE_ERROR_CHANNELS;
        return fail();
    }

    file->length = filter->numSamples ? filter->numSamples(file->filterHandle) : 0;
    if (file->length < 1) {
        file->limit = kNoLimit;
        file->fileSize = ZKIO_FileSize(file->io);
        if (file->fileSize < 1 && file->hasFileName)
            file->fileSize = ZKIO_FileSizeOnDiskEx(file->fileName.c_str(), 2);
    } else {
        file->limit = file->length;
        file->fileSize = 0;
    }
    file->params = params;
    out.file = std::move(owner);
    return out;
}

int diskReadLoop(_SAFEBUFFER* buffer, _HFile* stream, std::atomic<int64_t>& bytesRead) {
    const int64_t chunk = std::min(SAFEBUFFER_MaxRdWrSize(buffer), kDiskReadChunk);
    while (!SAFEBUFFER_Finished(buffer)) {
        void* room = SAFEBUFFER_LockBufferWrite(buffer, chunk);
        if (!room) break;
        int64_t n = ZKIO_ReadData(stream, room, chunk);
        if (n < 0) n = 0;
        SAFEBUFFER_ReleaseBufferWrite(buffer, n);
        bytesRead += n;
        if (n < chunk) {
            SAFEBUFFER_FinishBufferWrite(buffer);
            break;
        }
    }
    return 1;
}

int decodeLoop(_SAFEBUFFER* buffer, const _sAUDIOFormatFilter* filter, void* reader, int channels) {
    const int64_t frameBytes = int64_t(channels) * 4;
    // Pieces of an eighth of the buffer: the reader gets frames soon and never waits for the
    // decoder to fill half the buffer at once.
    const int64_t piece = std::max(SAFEBUFFER_MaxRdWrSize(buffer) / 4, frameBytes);
    const int64_t frames = frameBytes > 0 ? std::min(SAFEBUFFER_MaxRdWrSize(buffer), piece) / frameBytes : 0;
    if (frames <= 0) return 0;
    while (!SAFEBUFFER_Finished(buffer)) {
        auto* block = static_cast<float*>(SAFEBUFFER_LockBufferWrite(buffer, frames * frameBytes));
        if (!block) break;
        int64_t got = filter->read(reader, block, frames);
        got = std::clamp<int64_t>(got, 0, frames);
        SAFEBUFFER_ReleaseBufferWrite(buffer, got * frameBytes);
        if (got < frames) {
            SAFEBUFFER_FinishBufferWrite(buffer);
            break;
        }
    }
    return 1;
}

// Starts the thread that fills the byte buffer from the stream; false (logged) when it cannot.
bool startDiskThread(_AUDIOFILE* file) {
    _SAFEBUFFER* buffer = file->ioBuffer;
    _HFile* stream = file->io;
    std::atomic<int64_t>& counter = file->bytesRead;
    if (file->diskThread.start([buffer, stream, &counter] { return diskReadLoop(buffer, stream, counter); }))
        return true;
    ZKDEBUG_Error(-1, "LoadAudioFile: Error creating disk thread.");
    return false;
}

// Applies the duration parameters to the limit and the length.
void applyDuration(_AUDIOFILE* file) {
    const std::string& params = file->params;
    int64_t frames = -1;
    if (auto f = framesParam(params, "audio-samples-duration"))
        frames = *f;
    else if (auto seconds = secondsParam(params, {"audio-duration", "audio-seconds-duration"}))
        frames = AUDIO_Time2Sample(&file->outputFormat, *seconds);
    if (frames >= 1) {
        if (file->limit <= 0) {
            file->limit = kNoLimit;
        } else {
            file->limit = std::min(frames, file->limit - file->position);
            const int inRate = file->fileFormat.sampleRate, outRate = file->outputFormat.sampleRate;
            file->length = inRate > 0 ? int64_t(double(file->limit) * outRate / inRate) : file->limit;
        }
    } else if (file->startOffset > 0 && file->startOffset < file->length) {
        file->length -= file->startOffset;
    }
}

// Without read-ahead: reads the start of the stream into the byte buffer on the caller's thread;
// true when that was all of it (the buffer is then finished and no disk thread is needed).
bool prefillWholeStream(_SAFEBUFFER* buffer, _HFile* stream, std::atomic<int64_t>& bytesRead) {
    const int64_t room = SAFEBUFFER_MaxRdWrSize(buffer);
    void* area = SAFEBUFFER_LockBufferWrite(buffer, room);
    if (!area) return false;
    int64_t got = 0;
    while (got < room) {
        const int64_t n = ZKIO_ReadData(stream, static_cast<char*>(area) + got, room - got);
        if (n <= 0) break;
        got += n;
    }
    SAFEBUFFER_ReleaseBufferWrite(buffer, got);
    bytesRead += got;
    if (got < room) {
        SAFEBUFFER_FinishBufferWrite(buffer);
        return true;
    }
    return false;
}

_AUDIOFILE* startPipeline(FileOwner owner, const std::string& chain, int& error) {
    _AUDIOFILE* file = owner.get();
    auto fail = [&]() -> _AUDIOFILE* {
        if (error == 0) error = AUDIOFILE_ERROR_GENERAL;
        const std::string name = file->fileName;
        owner.reset();
        ZKDEBUG_Error(-1, "LoadAudioFile: Error opening audio file %s", name.c_str());
        return nullptr;
    };
    const int channels = file->fileFormat.numChannels;
    if (channels < 1) return fail();
    int64_t chunk = kFrameChunk;
    // An effect chain runs on its own threads and reads from the decode thread's buffer.
    if (!chain.empty()) file->readAhead = true;
    if (!file->readAhead) {
        if (file->ioBuffer && !prefillWholeStream(file->ioBuffer, file->io, file->bytesRead) &&
            !startDiskThread(file))
            return fail();
        file->outputFormat = file->fileFormat;
        applyDuration(file);
        error = 0;
        return owner.release();
    }
    if (!chain.empty()) {
        file->effectChain = chain;
        file->effectPath = AUDIOFX_CreatePathEx(&file->fileFormat, false, "%s", chain.c_str());
        if (!file->effectPath) return fail();
        chunk = 32 * int64_t(std::max(1, AUDIOFX_BlockSize(file->effectPath)));
    }
    // Without effects the frame buffer holds a few megabytes at least, so that the decoder runs
    // well ahead of a reader taking large runs.
    const int64_t frameBufferBytes =
        chain.empty() ? std::max(chunk * channels * 4, kMinFrameBufferBytes) : chunk * channels * 4;
    file->sampleBuffer = SAFEBUFFER_Create(frameBufferBytes);
    if (!file->sampleBuffer) return fail();
    file->readBuffer = file->sampleBuffer;
    file->outputFormat = file->fileFormat;
    if (file->effectPath) {
        file->effectBuffer = SAFEBUFFER_Create(chunk * channels * 4);
        if (!file->effectBuffer ||
            !AUDIOFX_ConnectBuffers(file->effectPath, file->sampleBuffer, file->effectBuffer) ||
            !AUDIOFX_ExecutePath(file->effectPath))
            return fail();
        file->readBuffer = file->effectBuffer;
        file->outputFormat = AUDIOFX_GetOutputFormat(file->effectPath);
        file->effectChain.clear();
        const int inRate = file->fileFormat.sampleRate, outRate = file->outputFormat.sampleRate;
        const int64_t scaled = inRate > 0 ? int64_t(double(file->length) * outRate / inRate) : file->length;
        file->length = std::max(scaled, AUDIOFX_MapLengthToOutput(file->effectPath, file->length));
        file->limit = file->length > 0 ? file->length : kNoLimit;
        file->position = AUDIOFX_MapInputToOutput(file->effectPath, file->position);
        file->startOffset = AUDIOFX_MapInputToOutput(file->effectPath, file->startOffset);
    }
    if (file->ioBuffer && !startDiskThread(file)) return fail();
    {
        _SAFEBUFFER* buffer = file->sampleBuffer;
        const _sAUDIOFormatFilter* filter = file->filter;
        void* reader = file->filterHandle;
        if (!file->sampleThread.start([buffer, filter, reader, channels] {
                return decodeLoop(buffer, filter, reader, channels);
            })) {
            ZKDEBUG_Error(-1, "LoadAudioFile: Error creating buffer thread.");
            return fail();
        }
    }

    applyDuration(file);
    error = 0;
    return owner.release();
}

// Frames decoded and not yet taken: the read buffer of the pipeline, or without read-ahead the
// handle's own frames, refilled from the reader when empty. Same contract as SAFEBUFFER_LockBufferRead.
const float* lockFrames(_AUDIOFILE* file, int64_t wantBytes, int64_t* available) {
    if (file->readAhead)
        return static_cast<const float*>(SAFEBUFFER_LockBufferRead(file->readBuffer, wantBytes, available));
    *available = 0;
    const int channels = file->outputFormat.numChannels;
    if (file->syncCount == 0) {
        if (file->syncEnded) return nullptr;
        if (!file->syncFrames)
            file->syncFrames =
                std::make_unique_for_overwrite<float[]>(size_t(syncFrameCount(channels)) * size_t(channels));
        const int64_t wanted = syncFrameCount(channels);
        int64_t got = file->filter->read(file->filterHandle, file->syncFrames.get(), wanted);
        got = std::clamp<int64_t>(got, 0, wanted);
        if (got < wanted) file->syncEnded = true;
        file->syncStart = 0;
        file->syncCount = got;
        if (got == 0) return nullptr;
    }
    *available = file->syncCount * channels * 4;
    return file->syncFrames.get() + file->syncStart * channels;
}

void releaseFrames(_AUDIOFILE* file, int64_t bytes) {
    if (file->readAhead) {
        SAFEBUFFER_ReleaseBufferRead(file->readBuffer, bytes);
        return;
    }
    const int64_t frames = std::min(bytes / (int64_t(file->outputFormat.numChannels) * 4), file->syncCount);
    file->syncStart += frames;
    file->syncCount -= frames;
}

// The largest run of bytes one lock hands out.
int64_t maxLockBytes(_AUDIOFILE* file) {
    return file->readAhead
               ? SAFEBUFFER_MaxRdWrSize(file->readBuffer)
               : syncFrameCount(file->outputFormat.numChannels) * int64_t(file->outputFormat.numChannels) * 4;
}

enum class Sink { IEEEFloat, Float, Word16 };

int64_t readFrames(_AUDIOFILE* file, void* out, int64_t frames, Sink sink) {
    if (!file || !file->filterHandle || file->direction != 1 || file->readFinished || frames <= 0) return 0;
    frames = std::min(frames, file->limit - file->delivered);
    if (frames <= 0) return 0;
    const int channels = file->outputFormat.numChannels;
    const int64_t frameBytes = int64_t(channels) * 4;
    const int64_t maxBytes = maxLockBytes(file) / frameBytes * frameBytes;
    if (maxBytes <= 0) return 0;
    int64_t got = 0;
    while (got < frames) {
        const int64_t want = std::min((frames - got) * frameBytes, maxBytes);
        int64_t available = 0;
        const float* data = lockFrames(file, want, &available);
        if (!data) break;
        const int64_t n = std::min(available, want) / frameBytes;
        if (n <= 0) {
            releaseFrames(file, 0);
            break;
        }
        const int64_t samples = n * channels;
        if (out) {
            const int64_t at = got * channels;
            switch (sink) {
            case Sink::IEEEFloat:
                std::memcpy(static_cast<float*>(out) + at, data, size_t(samples) * sizeof(float));
                break;
            case Sink::Float:
                floatToScaled(data, static_cast<float*>(out) + at, samples, 32768.0f);
                break;
            case Sink::Word16:
                floatToWord16(data, static_cast<int16_t*>(out) + at, samples);
                break;
            }
        }
        releaseFrames(file, n * frameBytes);
        got += n;
    }
    file->position += got;
    file->delivered += got;
    return got;
}

} // namespace

int64_t lendFrames(_AUDIOFILE* file, int64_t frames, const float** data) {
    *data = nullptr;
    if (!file || !file->filterHandle || file->direction != 1 || file->readFinished || frames <= 0) return 0;
    frames = std::min(frames, file->limit - file->delivered);
    if (frames <= 0) return 0;
    const int64_t frameBytes = int64_t(file->outputFormat.numChannels) * 4;
    if (frameBytes <= 0) return 0;
    const int64_t maxBytes = maxLockBytes(file) / frameBytes * frameBytes;
    if (maxBytes <= 0) return 0;
    const int64_t want = std::min(frames * frameBytes, maxBytes);
    int64_t available = 0;
    const float* p = lockFrames(file, want, &available);
    if (!p) return 0;
    const int64_t n = std::min(available, want) / frameBytes;
    if (n <= 0) {
        releaseFrames(file, 0);
        return 0;
    }
    *data = p;
    return n;
}

void returnFrames(_AUDIOFILE* file, int64_t used) {
    if (!file || used < 0) return;
    const int64_t frameBytes = int64_t(file->outputFormat.numChannels) * 4;
    releaseFrames(file, used * frameBytes);
    file->position += used;
    file->delivered += used;
}

} // namespace zavo::signal

using namespace zavo::signal;

extern "C" {

_AUDIOFILE* AUDIO_LoadFileEx2(const char* name, const char* formatString, int* errorOut,
                              uint64_t operationId) {
    int error = 0;
    _AUDIOFILE* file = nullptr;
    try {
        if (!formatString) {
            ZKDEBUG_Error(-1, "AUDIO_LoadFileEx2: no format string");
            error = AUDIOFILE_ERROR_GENERAL;
        } else {
            OpenResult opened = loadAudioFile(name, formatString, error, operationId);
            if (!opened.file) {
                if (error == 0) error = AUDIOFILE_ERROR_GENERAL;
                ZKDEBUG_Error(-1, "LoadAudioFile: Error opening audio file %s", name ? name : "");
            } else {
                file = startPipeline(std::move(opened.file), opened.chain, error);
            }
        }
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIO_LoadFileEx2: out of memory");
        error = AUDIOFILE_ERROR_MEMORY;
        file = nullptr;
    }
    if (errorOut) *errorOut = error;
    return file;
}

_AUDIOFILE* AUDIO_LoadFileEx(const char* name, const char* formatString, int* errorOut) {
    return AUDIO_LoadFileEx2(name, formatString, errorOut, 0);
}

_AUDIOFILE* AUDIO_LoadFileV(const char* name, const char* formatString, ...) {
    if (!formatString) return nullptr;
    va_list args;
    va_start(args, formatString);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, formatString, copy);
    va_end(copy);
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), size_t(length) + 1, formatString, args);
    va_end(args);
    return AUDIO_LoadFileEx2(name, text.c_str(), nullptr, 0);
}

int AUDIO_ProbeFileEx(const char* name, const char* formatString, _audio_format* formatOut,
                      int64_t* lengthOut, int* errorOut) {
    int error = 0;
    int result = 0;
    try {
        if (!formatString) {
            error = AUDIOFILE_ERROR_GENERAL;
        } else if (OpenResult opened = loadAudioFile(name, formatString, error, 0); opened.file) {
            if (formatOut) *formatOut = opened.file->fileFormat;
            if (lengthOut) *lengthOut = opened.file->length;
            result = 1;
        }
    } catch (...) {
        error = AUDIOFILE_ERROR_MEMORY;
    }
    if (errorOut) *errorOut = error;
    return result;
}

int64_t AUDIO_ReadIEEEFloat(_AUDIOFILE* file, float* buffer, int64_t frames) {
    return readFrames(file, buffer, frames, Sink::IEEEFloat);
}

int64_t AUDIO_ReadFloat(_AUDIOFILE* file, float* buffer, int64_t frames) {
    return readFrames(file, buffer, frames, Sink::Float);
}

int64_t AUDIO_Read16(_AUDIOFILE* file, int16_t* buffer, int64_t frames) {
    return readFrames(file, buffer, frames, Sink::Word16);
}

int AUDIO_Reset(_AUDIOFILE*) {
    return 0;
}

bool AUDIO_Seek(_AUDIOFILE* file, int64_t offset, int whence) {
    if (!file || file->direction != 1 || !file->filterHandle || file->readFinished) return false;
    int64_t target = whence == 0   ? offset
                     : whence == 1 ? file->position + offset
                     : whence == 2 ? file->length + offset
                                   : 0;
    target = std::clamp<int64_t>(target, 0, std::max<int64_t>(file->length, 0));
    while (target > file->position) {
        if (readFrames(file, nullptr, target - file->position, Sink::IEEEFloat) <= 0) break;
    }
    // Going back would need AUDIO_Reset, which reading never offers.
    return file->position == target;
}

double AUDIO_ReadProgress(_AUDIOFILE* file) {
    if (!file || file->direction != 1) return 0;
    if (file->length > 0) {
        // With a start offset the frames left are fewer than the reader's total.
        const int64_t total = std::min(file->limit, file->length);
        return total > 0 ? double(file->delivered) * 100.0 / double(total) : 0;
    }
    if (file->filterHandle && file->filter->readProgress)
        return file->filter->readProgress(file->filterHandle);
    int64_t size = file->fileSize;
    if (size < 1 && file->hasFileName) size = ZKIO_FileSizeOnDiskEx(file->fileName.c_str(), 2);
    if (size < 1) return 0;
    // While the read-ahead runs only the disk thread touches the stream.
    const int64_t at = file->ioBuffer       ? file->bytesRead.load()
                       : file->readFinished ? ZKIO_FilePosition(file->io)
                                            : 0;
    return double(std::max<int64_t>(at, 0)) * 100.0 / double(size);
}

int AUDIO_ReadFinished(_AUDIOFILE* file) {
    if (!file || file->direction != 1) return 0;
    for (_SAFEBUFFER* b : {file->effectBuffer, file->sampleBuffer, file->ioBuffer})
        if (b) SAFEBUFFER_CancelBuffer(b);
    if (file->effectPath) AUDIOFX_Cancel(file->effectPath);
    const int decoded = file->sampleThread.join();
    const int disk = file->diskThread.join();
    if (file->effectPath) AUDIOFX_DestroyPath(file->effectPath);
    file->effectPath = nullptr;
    file->readFinished = true;
    return decoded && disk ? 1 : 0;
}

} // extern "C"
