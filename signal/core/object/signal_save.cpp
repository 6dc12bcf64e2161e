// Saving a signal: samples from the block lists through a file writer into a temporary file beside
// the target, then metadata and regions, then the temporary file replaces the target (with an
// optional backup). The original file is never touched until the new one is complete.
#include "core/object/signal_internal.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_catalog.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_regionfilter.h"
#include "zavosignal/audio_signalio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Metadata writers live with the metadata I/O; until that module is part of the build a save
// writes no metadata of its own.
extern "C" {
__attribute__((weak)) int AUDIOMETADATA_WriteToHandle(_AUDIOMETADATA* metadata, _HFile* stream,
                                                      int containerTag);
__attribute__((weak)) int64_t AUDIOMETADATA_EstimateLength(_AUDIOMETADATA* metadata, int containerTag);
}

using namespace zavo::signal;

namespace {

constexpr int64_t kWriteFrames = 8192;

// A unique empty file beside target with target's permission bits; empty on failure.
std::string createTemporary(const std::string& target) {
    std::string pattern = target + ".zavoaudio_temporary_file_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return {};
    struct stat st {};
    if (stat(target.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
    close(fd);
    return std::string(name.data());
}

void setError(int* error, int code) {
    if (error) *error = code;
}

} // namespace

extern "C" {

char* _AUDIOSIGNAL_AppendParameter(char* text, const char* format, ...) {
    if (!text || !format || !*text) return text;
    char item[2048];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(item, sizeof item, format, args);
    va_end(args);
    if (n <= 0 || size_t(n) >= sizeof item) return text;
    const size_t length = std::strlen(text);
    size_t colon = length;
    bool quoted = false;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    std::string head(text, colon);
    std::string rest = colon + 1 < length ? std::string(text + colon + 1) : std::string();
    const bool hasRest = colon + 1 < length;
    std::string out;
    if (!head.empty() && head.back() == ']') {
        head.pop_back();
        out = head + "," + item + "]";
    } else {
        out = head + "[" + item + "]";
    }
    if (hasRest) out += ":" + rest;
    char* result = static_cast<char*>(std::malloc(length + size_t(n) + 16));
    if (!result) return text;
    std::memcpy(result, out.c_str(), out.size() + 1);
    std::free(text);
    return result;
}

int AUDIOSIGNAL_SaveEx(_AUDIOSIGNAL* signal, const char* name, const char* formatText, int flags,
                       int* error) {
    if (!signal || !name || !*name) return 0;
    try {
        NoticeRun notices(nullptr, 0);
        ReadAccess access(signal, true);
        const _audio_format remembered = signal->format;
        setError(error, 0);
        const char* text = formatText ? formatText : "";
        const char* extra = nullptr;
        _audio_format target{};
        AUDIO_QueryCreateFormatEx(&target, text, &signal->format, &extra);

        const std::string targetName(name);
        std::string temporary;
        const bool targetExists = ZKIO_FileExists(name) != 0;
        const bool useTemporary = (!(flags & 0x10) || (flags & 0x20)) && targetExists;
        bool ok = true;
        if (useTemporary) {
            temporary = createTemporary(targetName);
            // Writing over the only copy would put it at risk: no temporary file, no save.
            if (temporary.empty()) ok = false;
        }
        const std::string writeName = useTemporary ? temporary : targetName;

        char* params = strdup(text);
        if (!params) return 0;
        if (signal->metadata && AUDIOMETADATA_EstimateLength) {
            const int64_t size = AUDIOMETADATA_EstimateLength(signal->metadata, target.containerTag);
            if (size > 0 && size < INT32_MAX)
                params = _AUDIOSIGNAL_AppendParameter(params, "metadata_size=%d", int(size));
        }
        const int embedded = AUDIOSIGNAL_NumEmbeddedRegions(signal);
        if (embedded > 0) {
            const int estimate = AUDIOSIGNAL_EstimateRegionsSize(signal, target.containerTag, 0);
            if (estimate > 0)
                params = _AUDIOSIGNAL_AppendParameter(params, "regions_size=%ld", long(estimate));
        }
        if (signal->metadata && (AUDIOMETADATA_BEXT_IsEnabled(signal->metadata) ||
                                 AUDIOMETADATA_CART_IsEnabled(signal->metadata))) {
            const int64_t junk = (AUDIOMETADATA_BEXT_IsEnabled(signal->metadata)
                                      ? AUDIOMETADATA_BEXT_EstimatedLentgh(signal->metadata)
                                      : 0) +
                                 (AUDIOMETADATA_CART_IsEnabled(signal->metadata)
                                      ? AUDIOMETADATA_CART_EstimatedLentgh(signal->metadata)
                                      : 0);
            if (junk > 0) params = _AUDIOSIGNAL_AppendParameter(params, "junk_tag_size=%d", int(junk));
        }
        if (extra && *extra) params = _AUDIOSIGNAL_AppendParameter(params, "%s", extra);
        if (signal->label && *signal->label)
            params = _AUDIOSIGNAL_AppendParameter(params, "asig_label=\"%s\"", signal->label);
        params = _AUDIOSIGNAL_AppendParameter(params, "asig_container_tag=%d,asig_format_tag=%d",
                                              int(signal->format.containerTag), int(signal->format.coderTag));

        int result = 0;
        bool cancelled = false;
        bool ended = false;
        _AUDIOMETADATA* metadata = nullptr;
        auto finish = [&]() {
            if (metadata && metadata != signal->metadata) AUDIOMETADATA_Destroy(metadata);
            if (cancelled) {
                notices.interrupt();
            } else if (!ended && !notices.send(AUDIOSIGNAL_NOTIFY_END)) {
                result = 0;
            }
            if (result) {
                if (!(flags & 0x4)) {
                    signal->times[2] = ZKIO_GetFileTime(name, 2);
                    signal->sizeOnDisk = ZKIO_FileSizeOnDiskEx(name, 2);
                }
                if (flags & 0x2) signal->format = remembered;
            } else {
                signal->format = remembered;
            }
            if (!temporary.empty() && temporary != targetName && ZKIO_FileExists(temporary.c_str()))
                ZKIOUTILS_DeleteFile(temporary.c_str());
            std::free(params);
            return result;
        };
        auto removeOutput = [&]() {
            if (useTemporary)
                ZKIOUTILS_DeleteFile(temporary.c_str());
            else if (ZKIO_FileExists(targetName.c_str()))
                ZKIOUTILS_DeleteFile(targetName.c_str());
        };

        char description[1024] = {};
        if (const char* d = AUDIO_GetDescriptionFromFormat(&signal->format))
            std::snprintf(description, sizeof description, "%s", d);
        if (!notices.send(AUDIOSIGNAL_SAVE, const_cast<char*>(name), description) ||
            !notices.send(AUDIOSIGNAL_NOTIFY_START, signal->parent)) {
            return finish();
        }
        if (!ok) {
            ZKDEBUG_Error(-1, "AUDIOSIGNAL_SaveEx: unable to create a temporary file beside %s", name);
            setError(error, 0x20);
            cancelled = true;
            return finish();
        }

        metadata = embedded > 0 ? AUDIOSIGNAL_WriteRegionsToChaptersMetadata(signal, target.containerTag,
                                                                             (flags & 0x8) ? 0x200 : 0)
                                : signal->metadata;
        if (!metadata) metadata = signal->metadata;
        if (metadata && AUDIOMETADATA_ContainsField(metadata, AUDIOMETADATA_KEY_BEXT_TIME_REFERENCE)) {
            const uint64_t reference = uint64_t(AUDIOSIGNAL_GetTimeReference(signal));
            if (AUDIOMETADATA_GetIntegerMetaDataEx(metadata, AUDIOMETADATA_KEY_BEXT_TIME_REFERENCE, 0) != reference)
                AUDIOMETADATA_SetIntegerMetaData(metadata, AUDIOMETADATA_KEY_BEXT_TIME_REFERENCE, reference);
        }

        const int64_t total = signal->numFrames;
        _audio_format writeFormat = signal->format;
        int createError = 0;
        _AUDIOFILE* file = AUDIO_CreateFileEx3(writeName.c_str(), params, &writeFormat, metadata, total,
                                               &createError, notices.id());
        int64_t written = 0;
        int64_t zero = 0, totalCopy = total;
        if (!file || !notices.send(AUDIOSIGNAL_NOTIFY_PROGRESS, &zero, &totalCopy)) {
            if (file) AUDIO_CloseFile(file);
            removeOutput();
            setError(error, 0x20);
            cancelled = true;
            return finish();
        }

        const int channels = signal->format.numChannels;
        std::vector<float> buffer(size_t(kWriteFrames * channels));
        const int64_t step = AUDIO_EvalIdealNotifyStep(total);
        int64_t lastNotified = 0;
        bool shortRead = false;
        while (written < total) {
            const int64_t want = std::min(kWriteFrames, total - written);
            const int64_t got = AUDIOSIGNAL_GetSamplesEx(signal, written, buffer.data(), want, false);
            if (got <= 0) {
                ZKDEBUG_Error(-1, "Invalid number of samples to save!");
                shortRead = true;
                break;
            }
            if (AUDIO_WriteIEEEFloat(file, buffer.data(), got) != got) break;
            written += got;
            if (written - lastNotified > step) {
                lastNotified = written;
                int64_t d = written, t = total;
                if (!notices.send(AUDIOSIGNAL_NOTIFY_PROGRESS, &d, &t)) {
                    setError(error, 1);
                    cancelled = true;
                    break;
                }
            }
        }
        const bool complete = !cancelled && !shortRead && written == total;
        const bool finished = AUDIO_WriteFinished(file) != 0;
        _audio_format diskFormat{};
        const bool formatBack = AUDIO_GetAudioDiskFileFormat(file, &diskFormat) != 0;
        bool good = false;
        if (complete && finished) {
            int64_t t1 = total, t2 = total;
            if (!notices.send(AUDIOSIGNAL_NOTIFY_PROGRESS, &t1, &t2)) {
                setError(error, 1);
                cancelled = true;
            } else {
                good = formatBack;
            }
        }
        if (!good && !cancelled) notices.send(AUDIOSIGNAL_NOTSAVED, const_cast<char*>(name));
        if (!(flags & 0x8) && formatBack) {
            signal->format.containerTag = diskFormat.containerTag;
            signal->format.coderTag = diskFormat.coderTag;
            signal->format.mimeType = diskFormat.mimeType;
            signal->format.formatParams = diskFormat.formatParams;
        }
        _HFile* handle = AUDIO_GetFileHandle(file);

        _AUDIOMETADATA* produced = AUDIO_GetWriteOutputMetadata(file);
        _AUDIOMETADATA* chosen = metadata;
        if (chosen && produced) {
            AUDIOMETADATA_Merge(chosen, produced);
            if (AUDIOMETADATA_NumFields(chosen) == 0 && AUDIOMETADATA_NumFields(produced) > 0)
                chosen = produced;
        } else if (!chosen && produced && AUDIOMETADATA_NumFields(produced) > 0) {
            chosen = produced;
        }
        if (good && chosen && AUDIOMETADATA_NumFields(chosen) > 0 && AUDIOMETADATA_WriteToHandle) {
            if (AUDIOMETADATA_WriteToHandle(chosen, handle, target.containerTag)) {
                if (signal->metadata && signal->metadata != metadata)
                    AUDIOMETADATA_ResetChanges(signal->metadata);
            } else if (flags & 0x80) {
                // the caller accepted losing the metadata
            } else if (flags & 0x8) {
                ZKDEBUG_Error(
                    -1,
                    "AUDIOSIGNAL_Save (Export): Unable to write metadata (possibly unsuported container!)\n");
                notices.send(AUDIOSIGNAL_METADATA_EXPORT_INCOMPLETE, const_cast<char*>(name));
            } else {
                ZKDEBUG_Error(
                    -1, "AUDIOSIGNAL_Save: Unable to write metadata (possibly unsuported container!)\n");
                notices.send(AUDIOSIGNAL_METADATA_NOTSAVED, const_cast<char*>(name));
                good = false;
            }
        }
        if (good && embedded > 0 &&
            !AUDIOSIGNAL_WriteRegionsToAudioFile(signal, handle, target.containerTag, nullptr,
                                                 (flags & 0x8) ? 0x200 : 0) &&
            !(flags & 0x40)) {
            if (flags & 0x8) {
                ZKDEBUG_Error(
                    -1, "AUDIOSIGNAL_Save (Export): Unable to write markers/regions (possibly unsuported "
                        "container!)\n");
                notices.send(AUDIOSIGNAL_REGION_EXPORT_INCOMPLETE, const_cast<char*>(name));
            } else {
                ZKDEBUG_Error(
                    -1,
                    "AUDIOSIGNAL_Save: Unable to write markers/regions (possibly unsuported container!)\n");
                notices.send(AUDIOSIGNAL_REGION_NOTSAVED, const_cast<char*>(name));
                good = false;
            }
        }
        const bool closed = AUDIO_CloseFile(file) != 0;
        if (!closed || !good) {
            removeOutput();
            return finish();
        }
        // The file is in place before the signal is marked clean: a failed move leaves it dirty.
        if (useTemporary) {
            if (flags & 0x20) {
                const std::string backup = targetName + ".bkp";
                bool moved = true;
                if (!ZKIO_FileExists(backup.c_str())) {
                    moved = ZKIOUTILS_MoveFile(targetName.c_str(), backup.c_str(), 0) != 0;
                } else if (notices.send(AUDIOSIGNAL_OVERWRITE_BACKUP_FILE, const_cast<char*>(backup.c_str()),
                                        const_cast<char*>(name))) {
                    moved = ZKIOUTILS_MoveFile(targetName.c_str(), backup.c_str(), 1) != 0;
                }
                if (!moved) {
                    ZKIOUTILS_DeleteFile(temporary.c_str());
                    return finish();
                }
            }
            if (!ZKIOUTILS_MoveFileSafe(temporary.c_str(), targetName.c_str())) {
                ZKIOUTILS_DeleteFile(temporary.c_str());
                return finish();
            }
        }
        if (!(flags & 0x8)) {
            ZKUTILS_GetZKtime(&signal->times[0]);
            AUDIOSIGNAL_ResetChanges(signal);
            if (!AUDIOSIGNAL_ResetRegionsChangesEx(signal, 0)) return finish();
        }
        result = 1;
        return finish();
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOSIGNAL_SaveEx: out of memory");
        return 0;
    }
}

} // extern "C"
