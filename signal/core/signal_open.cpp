// Opening a file into a new signal: frames from the file handle into per-channel block lists, the
// content hash on the way, then regions, metadata and the file's stamps.
#include "core/signal_internal.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_sha1.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_catalog.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_param.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionfilter.h"
#include "zavosignal/audio_signalio.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Metadata readers live with the metadata I/O; until that module is part of the build a file's
// metadata is simply not read.
extern "C" {
__attribute__((weak)) _AUDIOMETADATA* AUDIOMETADATA_ReadFromHandle(_HFile* stream, int containerTag,
                                                                   const char* parameters);
__attribute__((weak)) _AUDIOMETADATA* AUDIOMETADATA_GetFromExtraParam(const char* extraParams,
                                                                      _AUDIOMETADATA* current);
}

using namespace zavo::signal;

namespace {

constexpr int64_t kReadFrames = 8192;

void setError(int* error, int code) {
    if (error) *error = code;
}

// Hash bytes: 128 x sample truncated toward zero, clipped to a signed byte.
void hashFrames(fSHA1Context* sha, const float* samples, int64_t count, std::vector<signed char>& bytes) {
    for (int64_t i = 0; i < count; ++i) {
        const float v = std::trunc(samples[i] * 128.0f);
        bytes[size_t(i)] = static_cast<signed char>(v >= 127.0f ? 127 : v <= -128.0f ? -128 : int(v));
    }
    fSHA1Input(sha, bytes.data(), count);
}

bool appendChannel(_AUDIOBLOCKSLIST* list, const float* frames, int64_t n, int channel, int stride,
                   std::vector<float>& scratch) {
    AUDIOBLOCKSLIST_RequestCapacityEx(list, AUDIOBLOCKSLIST_Samples2Blocks(n), 1);
    for (int64_t at = 0; at < n; at += kReadFrames) {
        const int64_t run = std::min(kReadFrames, n - at);
        AUDIO_DeInterleaveBuffer(frames + at * stride, scratch.data(), run, channel, stride);
        if (AUDIOBLOCKSLIST_AppendSamplesEx(list, scratch.data(), run, 0) < 0) return false;
    }
    return true;
}

} // namespace

extern "C" {

int64_t _AUDIOSIGNAL_AppendInterleaved(_AUDIOSIGNAL* signal, const float* frames, int64_t n) {
    if (!signal || !frames || n < 0) return -1;
    const int channels = std::min<int>(signal->format.numChannels, AUDIOSIGNAL_MAX_CHANNELS);
    if (channels < 1) return -1;
    for (int c = 0; c < channels; ++c) {
        if (!signal->channelBlocks[c] &&
            !(signal->channelBlocks[c] = AUDIOBLOCKSLIST_Create(AUDIOBLOCKSLIST_Samples2Blocks(n))))
            return -1;
    }
    if (channels == 1) {
        if (signal->disabledChannels & 1) {
            const int64_t z = AUDIOBLOCKSLIST_ZeroAppend(signal->channelBlocks[0], n);
            updateNumFrames(signal);
            return z;
        }
        AUDIOBLOCKSLIST_RequestCapacityEx(signal->channelBlocks[0], AUDIOBLOCKSLIST_Samples2Blocks(n), 1);
        const int64_t done = AUDIOBLOCKSLIST_AppendSamplesEx(signal->channelBlocks[0], frames, n, 0);
        updateNumFrames(signal);
        return done < 0 ? -1 : done;
    }
    std::vector<float> scratch(size_t(std::min(kReadFrames, std::max<int64_t>(n, 1))));
    const bool anyDisabled = (signal->disabledChannels & ((uint64_t(1) << channels) - 1)) != 0;
    int64_t sum = 0;
    int64_t last = 0;
    for (int c = 0; c < channels; ++c) {
        _AUDIOBLOCKSLIST* list = signal->channelBlocks[c];
        if (anyDisabled && (signal->disabledChannels >> c & 1)) {
            // A disabled channel keeps its length in step with the others.
            const int64_t z = AUDIOBLOCKSLIST_ZeroAppend(list, n);
            if (z < 0) return -1;
            sum += z;
        } else {
            const int64_t before = list->numSamples;
            if (!appendChannel(list, frames, n, c, channels, scratch)) return -1;
            last = list->numSamples - before;
            sum += last;
        }
        signal->numFrames = std::max(signal->numFrames, list->numSamples);
    }
    return anyDisabled ? sum : last;
}

int AUDIOSIGNAL_CanOpenEx(const char* name, const char* formatText, int* error) {
    return AUDIO_ProbeFileEx(name, formatText, nullptr, nullptr, error);
}

int AUDIOSIGNAL_ProbeFileEx(const char* name, const char* formatText, _audio_format* format, int64_t* length,
                            int* error) {
    return AUDIO_ProbeFileEx(name, formatText, format, length, error);
}

_AUDIOSIGNAL* AUDIOSIGNAL_OpenEx(const char* name, const char* formatText, int flags, void* parent,
                                 AUDIOSIGNAL_PARENTCALLBACK parentCallback, int* error) {
    try {
        // Sends only: progress is paced here, from the declared or the estimated length.
        NoticeRun notices(nullptr, 0);
        int openError = 0;
        _AUDIOFILE* file = AUDIO_LoadFileEx2(name, formatText, &openError, notices.id());
        if (!file) {
            setError(error, openError);
            return nullptr;
        }
        _AUDIOSIGNAL* s = allocSignal();
        if (!s) {
            AUDIO_CloseFile(file);
            setError(error, AUDIOFILE_ERROR_MEMORY);
            return nullptr;
        }
        auto discard = [&]() {
            AUDIO_CloseFile(file);
            AUDIOSIGNAL_Destroy(s);
        };
        s->readOnly = AUDIO_IsReadOnly(file) ? 1 : 0;
        s->parent = parent;
        s->parentCallback = parentCallback;
        _audio_format format{};
        AUDIO_GetAudioFileFormat(file, &format);
        if (!AUDIOSIGNAL_SetFormat(s, &format)) {
            setError(error, AUDIOSIGNAL_OPEN_ERROR_FORMAT);
            discard();
            return nullptr;
        }
        s->numFrames = 0;
        s->sizeOnDisk = -1;
        const int64_t length = AUDIO_Length(file);
        char description[1024] = {};
        if (const char* d = AUDIO_GetDescriptionFromFormat(&s->format))
            std::snprintf(description, sizeof description, "%s", d);
        const int64_t step = AUDIO_EvalIdealNotifyStep(length);
        if (!notices.send(AUDIOSIGNAL_NOTIFY_LOAD, const_cast<char*>(name), description) ||
            !notices.send(AUDIOSIGNAL_NOTIFY_START, parent)) {
            discard();
            return nullptr;
        }
        const int channels = s->format.numChannels;
        for (int c = 0; c < channels; ++c)
            s->channelBlocks[c] = AUDIOBLOCKSLIST_Create(AUDIOBLOCKSLIST_Samples2Blocks(length));

        fSHA1Context sha;
        fSHA1Reset(&sha);
        const uint32_t rate = uint32_t(s->format.sampleRate);
        const uint8_t head[6] = {uint8_t(rate),       uint8_t(rate >> 8),       uint8_t(rate >> 16),
                                 uint8_t(rate >> 24), uint8_t(channels & 0xFF), uint8_t(channels >> 8)};
        fSHA1Input(&sha, head, sizeof head);

        std::vector<float> buffer(size_t(kReadFrames * channels));
        std::vector<signed char> hashBytes(buffer.size());
        int failure = 0;
        int64_t done = 0, lastNotified = 0, estimate = 0;
        for (;;) {
            const int64_t got = AUDIO_ReadIEEEFloat(file, buffer.data(), kReadFrames);
            if (got <= 0) break;
            int64_t appended;
            {
                WriteAccess access(s);
                appended = _AUDIOSIGNAL_AppendInterleaved(s, buffer.data(), got);
            }
            if (appended < 0) {
                ZKDEBUG_Error(1000,
                              "AUDIOSIGNAL_OpenEx: read aborted after %lld frames (declared %lld, estimated "
                              "%lld, %d channels)",
                              (long long)s->numFrames, (long long)length, (long long)estimate, channels);
                failure = AUDIOSIGNAL_OPEN_ERROR_APPEND;
                break;
            }
            hashFrames(&sha, buffer.data(), got * channels, hashBytes);
            if (length > 0) {
                done += got;
                if (done - lastNotified > step) {
                    lastNotified = done;
                    int64_t d = done, t = length;
                    if (!notices.send(AUDIOSIGNAL_NOTIFY_PROGRESS, &d, &t)) {
                        failure = AUDIOSIGNAL_OPEN_ERROR_CANCELLED;
                        break;
                    }
                }
            } else {
                const double p = AUDIO_ReadProgress(file);
                if (p > 0.01) {
                    int64_t total = 1000, d = int64_t(p / 100.0 * 1000.0);
                    if (d > lastNotified) {
                        lastNotified = d;
                        if (!notices.send(AUDIOSIGNAL_NOTIFY_PROGRESS, &d, &total)) {
                            failure = AUDIOSIGNAL_OPEN_ERROR_CANCELLED;
                            break;
                        }
                    }
                    if (AUDIOBLOCKSLIST_Samples2Blocks(estimate) -
                            AUDIOBLOCKSLIST_Samples2Blocks(s->numFrames) <=
                        9) {
                        estimate = int64_t(double(s->numFrames) * 100.0 / p);
                        WriteAccess access(s);
                        for (int c = 0; c < channels; ++c)
                            AUDIOBLOCKSLIST_RequestCapacityEx(s->channelBlocks[c],
                                                              AUDIOBLOCKSLIST_Samples2Blocks(estimate), 1);
                    }
                }
            }
        }
        notices.send(AUDIOSIGNAL_NOTIFY_EVENT, const_cast<char*>("Audio Read Finished"));

        const char* text = formatText ? formatText : "";
        const bool readRegions = ZKSTRING_GetBooleanValueFromString(
            text, "readregions", (flags & AUDIOSIGNAL_OPEN_READREGIONS) != 0);
        const bool readMeta =
            ZKSTRING_GetBooleanValueFromString(text, "readmeta", (flags & AUDIOSIGNAL_OPEN_READMETA) != 0);
        const bool metaContainer = AUDIO_SupportMetadata(file);
        const bool regionsToRead = readRegions && AUDIO_SupportRegions(file);
        if (regionsToRead && failure == 0) AUDIOSIGNAL_ReadRegionsFromHAFileEx(s, file, 0);
        AUDIO_ReadFinished(file);
        for (int c = 0; c < channels; ++c)
            AUDIOBLOCKSLIST_FreeUnusedMemory(s->channelBlocks[c]);
        buffer = {};
        hashBytes = {};

        _HFile* handle = AUDIO_GetFileHandle(file);
        if (failure == 0 && handle) {
            if (readMeta && metaContainer && AUDIOMETADATA_ReadFromHandle) {
                char parameters[1024] = {};
                AUDIO_DecodeParameter(text, nullptr, parameters, int(sizeof parameters));
                if (_AUDIOMETADATA* m =
                        AUDIOMETADATA_ReadFromHandle(handle, s->format.containerTag, parameters)) {
                    if (s->metadata) AUDIOMETADATA_Destroy(s->metadata);
                    s->metadata = m;
                }
                notices.send(AUDIOSIGNAL_NOTIFY_EVENT, const_cast<char*>("Metadata Read Finished"));
            } else if (readMeta && !metaContainer && AUDIOMETADATA_GetFromExtraParam) {
                if (_AUDIOMETADATA* m =
                        AUDIOMETADATA_GetFromExtraParam(ZKIO_GetExtraParams(handle), s->metadata))
                    s->metadata = m;
            }
            if (regionsToRead) {
                AUDIOSIGNAL_ReadRegionsFromHFileEx(s, handle, formatText, 0);
                notices.send(AUDIOSIGNAL_NOTIFY_EVENT, const_cast<char*>("Regions Read Finished"));
                if (s->metadata) {
                    AUDIOSIGNAL_ReadRegionsFromChaptersMetadata(s, s->metadata);
                    AUDIOMETADATA_RemoveChapters(s->metadata);
                    notices.send(AUDIOSIGNAL_NOTIFY_EVENT,
                                 const_cast<char*>("Metadata Regions Read Finished"));
                }
            }
        }

        ZKUTILS_GetZKtime(&s->times[2]);
        if (failure == 0 && AUDIO_HasFileName(file)) {
            _ZKIOINFO info{};
            if (handle && ZKIO_GetInfo(handle, &info)) {
                s->times[2] = info.modificationTime;
                s->sizeOnDisk = info.size;
            }
            const char* own = AUDIO_FileName(file);
            if (own && name && std::strcmp(own, name) != 0) {
                const char* hash = std::strchr(own, '#');
                AUDIOSIGNAL_SetSignalLabel(s, hash ? hash + 1 : own);
            }
        }
        if (failure == 0) {
            _audio_format refreshed = s->format;
            bool again = false;
            const char* extra = AUDIO_GetExtraFormatInfo(file);
            const uint64_t layout = AUDIO_GetChannelLayout(file);
            if (extra && extra != s->format.formatParams) {
                refreshed.formatParams = extra;
                again = true;
            }
            if (layout != 0 && layout != refreshed.channelMask) {
                refreshed.channelMask = layout;
                again = true;
            }
            if (again) {
                WriteAccess access(s);
                if (!AUDIOSIGNAL_SetFormat(s, &refreshed)) failure = AUDIOSIGNAL_OPEN_ERROR_FORMAT;
            }
            if (failure) {
                setError(error, failure);
                discard();
                return nullptr;
            }
        }
        AUDIO_CloseFile(file);
        AUDIOSIGNAL_NotifyChange(s, false);
        AUDIOSIGNAL_ResetChanges(s);
        if (failure != 0) {
            notices.interrupt();
            AUDIOSIGNAL_Destroy(s);
            setError(error, failure);
            return nullptr;
        }
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            fSHA1Result(&sha, s->hash);
            s->hashValid = 1;
        }
        int complete =
            length > 0 ? (s->numFrames == length ? 1 : 0) : (s->numFrames == 0 && length == 0 ? 1 : 0);
        notices.end(&complete);
        return s;
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOSIGNAL_OpenEx: out of memory");
        setError(error, AUDIOFILE_ERROR_MEMORY);
        return nullptr;
    }
}

} // extern "C"
