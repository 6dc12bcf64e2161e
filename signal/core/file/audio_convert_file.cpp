// File-to-file conversion: every frame of the input streamed as floats into a new file of another
// format, then the regions and the metadata carried over. The output is written to a unique
// temporary file beside it and moved into place only when everything succeeded, so a failure or a
// cancel never touches an existing output, and an output that names the input is not truncated
// while the input is read.
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_list.h"
#include "zavokit/zk_mem.h"
#include "zavokit/zk_notify.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_convert.h"
#include "zavosignal/audio_metafilter.h"
#include "zavosignal/audio_notify.h"
#include "zavosignal/audio_param.h"
#include "zavosignal/audio_regionfilter.h"
#include "zavosignal/audio_wholefile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int64_t kConvertFileFrames = 8192;

// The output's extension with its dot ("" when none), so a format chosen by extension still sees it.
std::string convertExtensionOf(const std::string& name) {
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == name.size())
        return {};
    return name.substr(dot);
}

// A unique empty file beside target with the target's permission bits; empty on failure.
std::string convertTemporary(const std::string& target) {
    const std::string ext = convertExtensionOf(target);
    std::string pattern = target + ".zavoconvert_XXXXXX" + ext;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemps(name.data(), int(ext.size()));
    if (fd < 0) return {};
    struct stat st {};
    if (stat(target.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
    close(fd);
    return std::string(name.data());
}

// An output named through an installed scheme (a device, not a path): nothing can be created
// beside it, so it is written directly.
bool convertWritesDirectly(const char* name) {
    const char* sep = std::strstr(name, "://");
    if (!sep || sep == name) return false;
    const std::string scheme(name, size_t(sep - name));
    for (const char* local : {"file", "stream", "list"})
        if (ZKSTRING_CompareInsensitiveN(scheme.c_str(), local, int(scheme.size()) + 1) == 0) return false;
    for (char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

// The bracketed options of a format string's first element.
std::string convertOptionsOf(const char* format) {
    std::vector<char> params(std::strlen(format) + 4, '\0');
    AUDIO_DecodeParameter(format, nullptr, params.data(), int(params.size()));
    return params.data();
}

bool convertOptionPair(const char* options, const char* prefixed, const char* plain) {
    if (ZKSTRING_GetBooleanValueFromString(options, prefixed, false)) return true;
    return ZKSTRING_GetBooleanValueFromString(options, plain, false);
}

int convertSend(uint64_t sender, int kind, void* p1 = nullptr, void* p2 = nullptr) {
    return ZKNOTIFY_DispatcherSendEvent(nullptr, sender, kind, p1, p2);
}

} // namespace

extern "C" {

int AUDIO_ConvertEx2(void* context, const char* inputName, const char* inputFormat, const char* outputName,
                     const char* outputFormat, _audio_format* formatOut, double* durationOut) {
    if (inputName && !ZKIO_FileExists(inputName)) {
        ZKDEBUG_Error(-1, "AUDIO_Convert: Input file %s not found", inputName);
        return 0;
    }
    if (!outputName || !*outputName) {
        ZKDEBUG_Error(-1, "AUDIO_Convert: Invalid output file argument!");
        return 0;
    }
    if (!inputFormat || !*inputFormat) {
        ZKDEBUG_Error(-1, "AUDIO_Convert: Invalid input format argument!");
        return 0;
    }
    if (!outputFormat || !*outputFormat) {
        ZKDEBUG_Error(-1, "AUDIO_Convert: Invalid output format argument!");
        return 0;
    }
    try {
        const uint64_t sender = ZKNOTIFY_GetUniqID();
        const bool toNull = std::strcmp(outputName, ":null") == 0;
        if (!toNull && ZKIO_FileExists(outputName) &&
            ZKNOTIFY_SendEvent(context, sender, AUDIOCONVERT_CONFIRM_OUTPUT_OVERWRITE,
                               const_cast<char*>(outputName), const_cast<char*>(outputFormat)) != 1) {
            ZKDEBUG_Error(-1, "AUDIO_Convert: Output file %s already exist", outputName);
            return 0;
        }
        int error = 0;
        _AUDIOFILE* input = AUDIO_LoadFileEx2(inputName, inputFormat, &error, sender);
        if (!input) {
            ZKDEBUG_Error(-1, "AUDIO_Convert: Error opening input audio file %s\n", inputName ? inputName : "");
            return 0;
        }
        _audio_format format{};
        if (!AUDIO_GetAudioFileFormat(input, &format)) {
            AUDIO_CloseFile(input);
            return 0;
        }
        _audio_format inputDisk = format;
        AUDIO_GetAudioDiskFileFormat(input, &inputDisk);

        std::string temporary;
        _AUDIOFILE* output = nullptr;
        const bool direct = !toNull && convertWritesDirectly(outputName);
        if (direct) {
            output = AUDIO_CreateFileEx2(outputName, outputFormat, &format, AUDIO_Length(input), nullptr, sender);
            if (!output) {
                AUDIO_CloseFile(input);
                return 0;
            }
        } else if (!toNull) {
            temporary = convertTemporary(outputName);
            if (temporary.empty()) {
                ZKDEBUG_Error(-1, "AUDIO_Convert: unable to create a temporary file beside %s", outputName);
                AUDIO_CloseFile(input);
                return 0;
            }
            output = AUDIO_CreateFileEx2(temporary.c_str(), outputFormat, &format, AUDIO_Length(input), nullptr,
                                         sender);
            if (!output) {
                ZKIOUTILS_DeleteFile(temporary.c_str());
                AUDIO_CloseFile(input);
                return 0;
            }
        }
        auto abandon = [&]() {
            if (output) AUDIO_CloseFile(output);
            AUDIO_CloseFile(input);
            if (!temporary.empty()) ZKIOUTILS_DeleteFile(temporary.c_str());
        };

        int64_t total = AUDIO_Length(input);
        if (ZKNOTIFY_SendEvent(nullptr, sender, AUDIOCONVERT_FILENAME, const_cast<char*>(inputName), &total) != 1 ||
            ZKNOTIFY_SendEvent(nullptr, sender, AUDIOCONVERT_START, context, nullptr) != 1) {
            abandon();
            return 0;
        }

        _ZKMEMDESCR* memory = ZKMEM_CreateMemDescrEx("ConvertFile Buffer Memory", 0, 0);
        float* buffer = memory ? AUDIO_New(memory, &format, kConvertFileFrames) : nullptr;
        if (!buffer) {
            if (memory) ZKMEM_DisposeMemDescr(memory);
            abandon();
            return 0;
        }
        const bool knownTotal = total > 0;
        const int64_t step = AUDIO_EvalIdealNotifyStep(total);
        int64_t frames = 0, done = 0, reported = 0;
        bool copied = true;
        for (;;) {
            const int64_t got = AUDIO_ReadIEEEFloat(input, buffer, kConvertFileFrames);
            if (got <= 0) break;
            bool stop = false;
            if (output && AUDIO_WriteIEEEFloat(output, buffer, got) < got) {
                copied = false;
                stop = true;
            }
            frames += got;
            if (knownTotal) {
                done += got;
                if (done - reported > step) {
                    reported = done;
                    int64_t d = done, t = total;
                    if (convertSend(sender, AUDIOCONVERT_PROGRESS, &d, &t) != 1) copied = false, stop = true;
                }
            } else {
                const int64_t thousandths = int64_t(AUDIO_ReadProgress(input) * 10.0);
                if (thousandths > done) {
                    done = thousandths;
                    int64_t d = done, t = 1000;
                    if (convertSend(sender, AUDIOCONVERT_PROGRESS, &d, &t) != 1) copied = false, stop = true;
                }
            }
            if (stop) break;
        }

        const std::string inputOptions = convertOptionsOf(inputFormat);
        const std::string outputOptions = convertOptionsOf(outputFormat);
        const std::string options = inputOptions + "," + outputOptions;

        _ZKLIST* regions = nullptr;
        if (copied) regions = AUDIO_ReadRegionsFromHAudioFileEx(nullptr, input, 0);
        AUDIO_ReadFinished(input);
        // Frames the writer could not finish are audio lost: that fails the conversion too.
        if (output && !AUDIO_WriteFinished(output)) copied = false;
        const bool skipRegions = convertOptionPair(options.c_str(), "audioconvert-skipregions", "skipregions");
        const bool skipMetadata = convertOptionPair(options.c_str(), "audioconvert-skipmetadata", "skipmetadata");

        auto release = [&]() {
            if (regions) AUDIO_DeleteRegionsList(regions);
            regions = nullptr;
            ZKMEM_DisposeMemDescr(memory);
        };
        if (!copied || (output && !AUDIO_GetAudioDiskFileFormat(output, &format))) {
            abandon();
            release();
            convertSend(sender, AUDIOCONVERT_INTERRUPT);
            return 0;
        }

        _HFile* inputStream = AUDIO_GetFileHandle(input);
        if (!skipRegions && inputStream)
            regions = AUDIO_ReadRegionsFromHFileEx(regions, inputStream, inputFormat, 0);
        _AUDIOMETADATA* metadata = nullptr;
        if (!skipMetadata && inputStream) {
            metadata = AUDIOMETADATA_ReadFromHandle(inputStream, inputDisk.containerTag, "");
            if (metadata && !skipRegions) regions = AUDIO_GetRegionsFromMetadataChaptersEx(regions, metadata, 0);
        }
        if (output) {
            _HFile* outputStream = AUDIO_GetFileHandle(output);
            if (regions && ZKLIST_Count(regions) > 0 &&
                !AUDIO_WriteRegionsToHFile(regions, outputStream, format.containerTag, outputFormat, 0))
                ZKDEBUG_Error(-1, "AUDIO_Convert: Error writing regions to output file %s", outputName);
            if (metadata) {
                if (skipRegions) AUDIOMETADATA_RemoveChapters(metadata);
                if (!AUDIOMETADATA_WriteToHandle(metadata, outputStream, format.containerTag))
                    ZKDEBUG_Error(-1, "AUDIO_Convert: Error writing metadata to output file %s", outputName);
            }
        }
        if (metadata) AUDIOMETADATA_Destroy(metadata);

        AUDIO_CloseFile(input);
        bool placed = true;
        if (output) {
            placed = AUDIO_CloseFile(output) != 0;
            output = nullptr;
            if (placed && !direct) placed = ZKIOUTILS_MoveFileSafe(temporary.c_str(), outputName) != 0;
            if (!placed) {
                ZKDEBUG_Error(-1, "AUDIO_Convert: Error writing output file %s", outputName);
                if (!temporary.empty()) ZKIOUTILS_DeleteFile(temporary.c_str());
            }
        }
        release();
        if (!placed) {
            convertSend(sender, AUDIOCONVERT_INTERRUPT);
            return 0;
        }
        if (formatOut) *formatOut = format;
        if (durationOut) *durationOut = format.sampleRate > 0 ? double(frames) / format.sampleRate : 0.0;
        convertSend(sender, AUDIOCONVERT_FINISH);
        return 1;
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIO_ConvertEx2: out of memory");
        return 0;
    }
}

} // extern "C"
