// The audio file handle, writing side: creating a file through a writer, the write-behind
// pipeline (an encode thread feeding the writer, a disk thread draining the byte buffer of
// raw-stream writers), optionally behind an effect chain, and raw writes with retry or give-up.
#include "core/file/audio_file_internal.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_catalog.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_param.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zavo::signal {

namespace {

constexpr char kFromFormat[] = "FROM_FORMAT";

struct Decoded {
    std::string tag;
    std::string params;
    std::string chain;
};

Decoded decodeFormatString(const char* formatString) {
    Decoded d;
    const size_t size = (formatString ? std::strlen(formatString) : 0) + 64;
    char tag[AUDIO_PARAM_NAME_SIZE] = {};
    std::vector<char> params(size, '\0');
    const char* next =
        formatString ? AUDIO_DecodeParameter(formatString, tag, params.data(), int(size)) : nullptr;
    d.tag = tag;
    d.params = params.data();
    d.chain = next ? next : "";
    return d;
}

std::string stringParam(const std::string& params, const char* key) {
    const int length = ZKSTRING_GetStringLengthFromString(params.c_str(), key);
    if (length <= 0) return {};
    std::string value(size_t(length) + 1, '\0');
    ZKSTRING_GetStringValueFromString(params.c_str(), key, "", value.data(), length + 1);
    value.resize(std::strlen(value.c_str()));
    return value;
}

// The first writable tag of the filter with this name and a coding.
const _sAUDIOFormatTag* writableTag(const _sAUDIOFormatFilter* filter, const std::string& name) {
    if (!filter || !filter->tags) return nullptr;
    for (int i = 0; i < filter->numTags; ++i) {
        const _sAUDIOFormatTag& t = filter->tags[i];
        if ((t.flags & AUDIO_TAG_WRITE) && t.coderTag != 0 &&
            name == std::string(t.name, strnlen(t.name, sizeof t.name)))
            return &t;
    }
    return nullptr;
}

void resolveFromFormat(std::string& tag, const _audio_format& format) {
    char name[AUDIO_FORMAT_TAG_NAME_SIZE] = {};
    if (tag == kFromFormat && AUDIO_GetTagFromFormat(&format, name)) tag = name;
}

int encodeLoop(_AUDIOFILE* file, _SAFEBUFFER* buffer, const _sAUDIOFormatFilter* filter, void* writer,
               int channels) {
    const int64_t frameBytes = int64_t(channels) * 4;
    const int64_t transfer = frameBytes > 0 ? SAFEBUFFER_MaxRdWrSize(buffer) / frameBytes * frameBytes : 0;
    if (transfer <= 0) return 0;
    for (;;) {
        int64_t available = 0;
        const auto* block =
            static_cast<const float*>(SAFEBUFFER_LockBufferRead(buffer, transfer, &available));
        if (!block) return 1;
        const int64_t frames = std::min(available, transfer) / frameBytes;
        const int64_t took = frames > 0 ? filter->write(writer, block, frames) : 0;
        if (took <= 0) {
            // The writer stopped taking frames: later writes of the caller are refused.
            SAFEBUFFER_ReleaseBufferRead(buffer, 0);
            SAFEBUFFER_CancelBuffer(buffer);
            if (file->effectBuffer) SAFEBUFFER_CancelBuffer(file->effectBuffer);
            return 1;
        }
        SAFEBUFFER_ReleaseBufferRead(buffer, std::min(took, frames) * frameBytes);
    }
}

int diskWriteLoop(_AUDIOFILE* file, _SAFEBUFFER* buffer, _HFile* stream) {
    const int64_t transfer = SAFEBUFFER_MaxRdWrSize(buffer);
    for (;;) {
        int64_t available = 0;
        const void* data = SAFEBUFFER_LockBufferRead(buffer, transfer, &available);
        if (!data) return 1;
        writeWithRetry(file, stream, data, available, nullptr);
        SAFEBUFFER_ReleaseBufferRead(buffer, available);
    }
}

_AUDIOFILE* createFileF(const char* name, const _sAUDIOFormatFilter* filter, const _sAUDIOFormatTag* tag,
                        const _audio_format& format, _AUDIOMETADATA* metadata, std::string params,
                        const std::string& chain, int64_t numSamples, int& error, uint64_t operationId) {
    if (!filter) {
        ZKDEBUG_Error(-1, "CreateFileF: Invalid format filter handle!");
        return nullptr;
    }
    error = 0;
    auto* file = new _AUDIOFILE;
    file->outputFormat = file->fileFormat = format;
    file->operationId = operationId;
    bool writerOpened = false;
    auto fail = [&]() -> _AUDIOFILE* {
        for (_SAFEBUFFER* b : {file->sampleBuffer, file->ioBuffer})
            if (b) SAFEBUFFER_CancelBuffer(b);
        file->direction = 2;
        discardHandle(file, writerOpened);
        ZKDEBUG_Error(-1, "(AUDIO)_CreateFileF: Error creating audio file %s", name ? name : "");
        return nullptr;
    };
    if (!name || !*name) {
        error = AUDIOFILE_ERROR_CREATE;
        return fail();
    }
    file->fileName = name;
    file->hasFileName = true;
    const std::string ioParams = stringParam(params, "io-params");
    const std::string modeText = "w[" + (ioParams.empty() ? std::string() : ioParams + ",") +
                                 "operation_id=" + std::to_string(operationId) + "]";
    file->io = ZKIO_Open(name, modeText.c_str());
    if (!file->io) {
        error = AUDIOFILE_ERROR_CREATE;
        return fail();
    }

    int64_t chunk = kFrameChunk;
    if (!chain.empty()) {
        file->effectPath = AUDIOFX_CreatePathEx(&format, false, "%s", chain.c_str());
        if (!file->effectPath) return fail();
        chunk = 32 * int64_t(std::max(1, AUDIOFX_BlockSize(file->effectPath)));
        const _audio_format out = AUDIOFX_GetOutputFormat(file->effectPath);
        file->fileFormat = out;
        file->fileFormat.containerTag = format.containerTag;
        file->fileFormat.coderTag = format.coderTag;
        if (!file->fileFormat.mimeType) file->fileFormat.mimeType = format.mimeType;
    }
    const int64_t channels = std::max<int64_t>(format.numChannels, file->fileFormat.numChannels);
    if (channels < 1 || !(file->sampleBuffer = SAFEBUFFER_Create(chunk * channels * 4))) return fail();
    file->writeBuffer = file->sampleBuffer;
    if (file->effectPath) {
        file->effectBuffer = SAFEBUFFER_Create(chunk * channels * 4);
        if (!file->effectBuffer ||
            !AUDIOFX_ConnectBuffers(file->effectPath, file->effectBuffer, file->sampleBuffer))
            return fail();
        file->writeBuffer = file->effectBuffer;
    }
    if (!AUDIO_CheckFormatSupport(filter, &file->fileFormat)) {
        char printable[128];
        ZKDEBUG_Error(-1, "CreateFileF: Audio format %s not supported in ff %s",
                      AUDIO_PrintableFormatString(&file->fileFormat, printable, sizeof printable),
                      filter->name ? filter->name : "");
        return fail();
    }
    if (filter->capabilities & AUDIO_CAP_RAWSTREAM) {
        file->ioBuffer = SAFEBUFFER_Create(kIOBufferBytes);
        if (!file->ioBuffer) return fail();
    }
    if (numSamples >= 1) {
        const int64_t scaled =
            format.sampleRate > 0
                ? int64_t(double(numSamples) * file->fileFormat.sampleRate / format.sampleRate)
                : numSamples;
        if (!params.empty()) params += ',';
        params += "numsamples=" + std::to_string(scaled);
    }
    file->params = params;
    file->filter = filter;
    if ((tag->flags & AUDIO_TAG_WRITE_METADATA) && filter->openWriteWithMetadata)
        file->filterHandle = filter->openWriteWithMetadata(filter, tag, file, &file->fileFormat,
                                                           params.c_str(), metadata, &error);
    else
        file->filterHandle = filter->openWrite(filter, tag, file, &file->fileFormat, params.c_str(), &error);
    file->direction = 2;
    file->position = 0;
    writerOpened = file->filterHandle != nullptr;
    if (!file->filterHandle) return fail();
    if (file->effectPath && !AUDIOFX_ExecutePath(file->effectPath)) return fail();

    {
        _SAFEBUFFER* buffer = file->sampleBuffer;
        void* writer = file->filterHandle;
        const int fileChannels = file->fileFormat.numChannels;
        if (!file->sampleThread.start([file, buffer, filter, writer, fileChannels] {
                return encodeLoop(file, buffer, filter, writer, fileChannels);
            }))
            return fail();
    }
    if (file->ioBuffer) {
        _SAFEBUFFER* buffer = file->ioBuffer;
        _HFile* stream = file->io;
        if (!file->diskThread.start([file, buffer, stream] { return diskWriteLoop(file, buffer, stream); }))
            return fail();
    }
    return file;
}

enum class Source { IEEEFloat, Float, Word16 };

int64_t writeFrames(_AUDIOFILE* file, const void* in, int64_t frames, Source source) {
    if (!file || !file->filterHandle || file->direction != 2 || file->writeFinished || frames <= 0) return 0;
    const int channels = file->outputFormat.numChannels;
    const int64_t frameBytes = int64_t(channels) * 4;
    const int64_t maxBytes =
        frameBytes > 0 ? SAFEBUFFER_MaxRdWrSize(file->writeBuffer) / frameBytes * frameBytes : 0;
    if (maxBytes <= 0) return 0;
    int64_t done = 0;
    while (done < frames) {
        const int64_t bytes = std::min((frames - done) * frameBytes, maxBytes);
        auto* room = static_cast<float*>(SAFEBUFFER_LockBufferWrite(file->writeBuffer, bytes));
        if (!room) break;
        const int64_t n = bytes / frameBytes;
        const int64_t samples = n * channels;
        const int64_t at = done * channels;
        if (!in) {
            // No source: silence, never whatever the buffer held.
            std::memset(room, 0, size_t(bytes));
        } else {
            switch (source) {
            case Source::IEEEFloat:
                std::memcpy(room, static_cast<const float*>(in) + at, size_t(bytes));
                break;
            case Source::Float:
                floatToScaled(static_cast<const float*>(in) + at, room, samples, 1.0f / 32768.0f);
                break;
            case Source::Word16:
                word16ToFloat(static_cast<const int16_t*>(in) + at, room, samples);
                break;
            }
        }
        SAFEBUFFER_ReleaseBufferWrite(file->writeBuffer, bytes);
        done += n;
    }
    file->position += done;
    return done;
}

} // namespace

} // namespace zavo::signal

using namespace zavo::signal;

extern "C" {

_audio_format* AUDIO_QueryCreateFormatEx(_audio_format* out, const char* formatString,
                                         const _audio_format* base, const char** defaultParamsOut) {
    if (!out) return nullptr;
    try {
        AUDIO_NullFormat(out);
        if (!formatString) return out;
        Decoded d = decodeFormatString(formatString);
        _audio_format format{};
        if (base)
            format = *base;
        else
            AUDIO_GetFormatFromString(&format, d.params.c_str(), nullptr);
        if (base) resolveFromFormat(d.tag, format);
        const _sAUDIOFormatFilter* filter =
            AUDIO_SelectFormatFilter(1, nullptr, nullptr, nullptr, d.tag.c_str(), nullptr);
        if (!filter) return out;
        if (d.tag != kFromFormat && filter->tags) {
            for (int i = 0; i < filter->numTags; ++i) {
                const _sAUDIOFormatTag& t = filter->tags[i];
                if (t.coderTag != 0 && d.tag == std::string(t.name, strnlen(t.name, sizeof t.name))) {
                    format.containerTag = t.containerTag;
                    format.coderTag = t.coderTag;
                    if (defaultParamsOut) *defaultParamsOut = t.defaultParams;
                    break;
                }
            }
        }
        *out = format;
    } catch (...) {
        AUDIO_NullFormat(out);
    }
    return out;
}

_AUDIOFILE* AUDIO_CreateFileEx3(const char* name, const char* formatString, _audio_format* format,
                                _AUDIOMETADATA* metadata, int64_t numSamples, int* errorOut,
                                uint64_t operationId) {
    int error = 0;
    _AUDIOFILE* file = nullptr;
    try {
        Decoded d = decodeFormatString(formatString);
        _audio_format fmt{};
        if (format && AUDIO_IsValidFormat(format))
            fmt = *format;
        else
            AUDIO_GetFormatFromString(&fmt, d.params.c_str(), nullptr);
        if (format) resolveFromFormat(d.tag, fmt);
        const std::string extension = extensionOf(name ? name : "");
        const _sAUDIOFormatFilter* filter = AUDIO_SelectFormatFilter(
            1, nullptr, extension.empty() ? nullptr : extension.c_str(), nullptr, d.tag.c_str(), nullptr);
        const _sAUDIOFormatTag* tag = writableTag(filter, d.tag);
        if (tag) {
            fmt.containerTag = tag->containerTag;
            fmt.coderTag = tag->coderTag;
        }
        if (!filter || !tag) {
            ZKDEBUG_Error(-1, "CreateFile: Unable to find correct format filter!");
            ZKDEBUG_Error(-1, "CreateFile: FileName = %s", name ? name : "");
            ZKDEBUG_Error(-1, "CreateFile: Suggested Format = %s", formatString ? formatString : "");
            error = AUDIOFILE_ERROR_NO_FILTER;
        } else {
            file = createFileF(name, filter, tag, fmt, metadata, d.params, d.chain, numSamples, error,
                               operationId);
            if (format) {
                _audio_format final = fmt;
                if (file && !file->effectPath) final = file->fileFormat;
                *format = final;
            }
        }
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIO_CreateFileEx3: out of memory");
        error = AUDIOFILE_ERROR_MEMORY;
        file = nullptr;
    }
    if (errorOut) *errorOut = error;
    return file;
}

_AUDIOFILE* AUDIO_CreateFileEx2(const char* name, const char* formatString, _audio_format* format,
                                int64_t numSamples, int* errorOut, uint64_t operationId) {
    return AUDIO_CreateFileEx3(name, formatString, format, nullptr, numSamples, errorOut, operationId);
}

_AUDIOFILE* AUDIO_CreateFileEx(const char* name, const char* formatString, _audio_format* format,
                               int64_t numSamples, int* errorOut) {
    return AUDIO_CreateFileEx3(name, formatString, format, nullptr, numSamples, errorOut, 0);
}

int64_t AUDIO_WriteIEEEFloat(_AUDIOFILE* file, const float* buffer, int64_t frames) {
    return writeFrames(file, buffer, frames, Source::IEEEFloat);
}

int64_t AUDIO_WriteFloat(_AUDIOFILE* file, const float* buffer, int64_t frames) {
    return writeFrames(file, buffer, frames, Source::Float);
}

int64_t AUDIO_Write16(_AUDIOFILE* file, const int16_t* buffer, int64_t frames) {
    return writeFrames(file, buffer, frames, Source::Word16);
}

int AUDIO_WriteFinished(_AUDIOFILE* file) {
    if (!file || !file->filterHandle || file->direction != 2) return 0;
    try {
        bool ok = true;
        if (file->effectPath) {
            SAFEBUFFER_FinishBufferWrite(file->effectBuffer);
            AUDIOFX_Wait(file->effectPath);
            ok = AUDIOFX_DestroyPath(file->effectPath) != 0;
            file->effectPath = nullptr;
        }
        SAFEBUFFER_FinishBufferWrite(file->sampleBuffer);
        ok = file->sampleThread.join() != 0 && ok;
        if (file->ioBuffer) {
            // Joined whatever else the filter does: the writer's close may touch the stream.
            SAFEBUFFER_FinishBufferWrite(file->ioBuffer);
            ok = file->diskThread.join() != 0 && ok;
        }
        file->outputFormat.containerTag = file->fileFormat.containerTag;
        file->outputFormat.coderTag = file->fileFormat.coderTag;
        if (file->filter->outputMetadata) {
            if (file->outputMetadata) AUDIOMETADATA_Destroy(file->outputMetadata);
            file->outputMetadata = file->filter->outputMetadata(file->filterHandle);
        }
        const int closed = file->filter->closeWrite(file->filterHandle);
        file->filterHandle = nullptr;
        file->writeFinished = true;
        ok = closed != 0 && ok;
        if (file->bytesDropped.load() > 0) ok = false;
        return ok ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

_AUDIOMETADATA* AUDIO_GetWriteOutputMetadata(_AUDIOFILE* file) {
    return file && file->direction == 2 ? file->outputMetadata : nullptr;
}

int64_t AUDIO_WriteDataEx(_AUDIOFILE* file, const void* data, int64_t count, int flag) {
    if (!file || count <= 0 || !data) return 0;
    _HFile* stream = AUDIO_GetFileHandle(file);
    if (!stream) return 0;
    return writeWithRetry(file, stream, data, count, &flag);
}

int64_t AUDIO_WriteZeros(_AUDIOFILE* file, int64_t count) {
    if (!file || count <= 0) return 0;
    _HFile* stream = AUDIO_GetFileHandle(file);
    if (!stream) return 0;
    return writeWithRetry(file, stream, nullptr, count, nullptr);
}

} // extern "C"
