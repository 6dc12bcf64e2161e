// Whole-file operations over the audio file handle and the progress-step rule.
#include "zavosignal/audio_wholefile.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_mem.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr int64_t kCountPiece = 1048576;

template <class T, class ReadFn>
T* getSignal(_ZKMEMDESCR* memory, _AUDIOFILE* file, int64_t* countOut, ReadFn read) {
    if (countOut) *countOut = 0;
    if (!memory || !file) return nullptr;
    _audio_format format{};
    if (!AUDIO_GetAudioFileFormat(file, &format) || format.numChannels < 1) return nullptr;
    const int64_t frames = AUDIO_Length(file);
    if (frames < 1) return nullptr;
    const int64_t bytes = frames * format.numChannels * int64_t(sizeof(T));
    if (bytes / format.numChannels / int64_t(sizeof(T)) != frames) return nullptr;
    auto* buffer = static_cast<T*>(ZKMEM_NewEx(memory, bytes, 0));
    if (!buffer) return nullptr;
    const int64_t got = read(file, buffer, frames);
    if (countOut) *countOut = got;
    return buffer;
}

template <class T, class ReadFn>
bool loadToBuffer(const char* name, const char* formatString, T* buffer, int64_t* countInOut,
                  _audio_format* formatOut, ReadFn read) {
    if (!name || !formatString || !buffer || !countInOut) return false;
    _AUDIOFILE* file = AUDIO_LoadFileEx2(name, formatString, nullptr, 0);
    if (!file) return false;
    const int64_t length = AUDIO_Length(file);
    if (length <= 0) {
        AUDIO_CloseFile(file);
        return false;
    }
    const int64_t wanted = std::min(length, *countInOut);
    *countInOut = wanted > 0 ? read(file, buffer, wanted) : 0;
    if (formatOut) AUDIO_GetAudioFileFormat(file, formatOut);
    AUDIO_CloseFile(file);
    return true;
}

template <class T, class WriteFn>
bool saveBuffer(const char* name, const char* formatString, const T* buffer, int64_t frames, WriteFn write) {
    if (frames < 0) return false;
    _AUDIOFILE* file = AUDIO_CreateFileEx2(name, formatString, nullptr, 0, nullptr, 0);
    if (!file) return false;
    const int64_t written = frames > 0 ? write(file, buffer, frames) : 0;
    const int closed = AUDIO_CloseFile(file);
    // Only a file that holds every frame counts as saved.
    return written == frames && closed != 0;
}

int64_t countByReading(_AUDIOFILE* file, int channels) {
    std::vector<float> piece(size_t(kCountPiece) * size_t(channels));
    int64_t total = 0;
    for (;;) {
        const int64_t n = AUDIO_ReadIEEEFloat(file, piece.data(), kCountPiece);
        if (n <= 0) break;
        total += n;
    }
    return total;
}

} // namespace

extern "C" {

float* AUDIO_GetSignalIEEEFloat(_ZKMEMDESCR* memory, _AUDIOFILE* file, int64_t* countOut) {
    return getSignal<float>(memory, file, countOut, AUDIO_ReadIEEEFloat);
}

float* AUDIO_GetSignalFloat(_ZKMEMDESCR* memory, _AUDIOFILE* file, int64_t* countOut) {
    return getSignal<float>(memory, file, countOut, AUDIO_ReadFloat);
}

int16_t* AUDIO_GetSignal16(_ZKMEMDESCR* memory, _AUDIOFILE* file, int64_t* countOut) {
    return getSignal<int16_t>(memory, file, countOut, AUDIO_Read16);
}

bool AUDIO_LoadToBuffer16(const char* name, const char* formatString, int16_t* buffer, int64_t* countInOut,
                          _audio_format* formatOut) {
    return loadToBuffer(name, formatString, buffer, countInOut, formatOut, AUDIO_Read16);
}

bool AUDIO_LoadToBufferFloat(const char* name, const char* formatString, float* buffer, int64_t* countInOut,
                             _audio_format* formatOut) {
    return loadToBuffer(name, formatString, buffer, countInOut, formatOut, AUDIO_ReadFloat);
}

bool AUDIO_LoadToBufferIEEEFloat(const char* name, const char* formatString, float* buffer,
                                 int64_t* countInOut, _audio_format* formatOut) {
    return loadToBuffer(name, formatString, buffer, countInOut, formatOut, AUDIO_ReadIEEEFloat);
}

bool AUDIO_SaveBuffer16(const char* name, const char* formatString, const int16_t* buffer, int64_t frames) {
    return saveBuffer(name, formatString, buffer, frames, AUDIO_Write16);
}

bool AUDIO_SaveBufferFloat(const char* name, const char* formatString, const float* buffer, int64_t frames) {
    return saveBuffer(name, formatString, buffer, frames, AUDIO_WriteFloat);
}

bool AUDIO_SaveBufferIEEEFloat(const char* name, const char* formatString, const float* buffer,
                               int64_t frames) {
    return saveBuffer(name, formatString, buffer, frames, AUDIO_WriteIEEEFloat);
}

int64_t AUDIO_FileNumSamplesEx(const char* name, const char* formatString, _audio_format* formatOut) {
    if (formatOut) AUDIO_NullFormat(formatOut);
    try {
        _AUDIOFILE* file = AUDIO_LoadFileEx2(name, formatString, nullptr, 0);
        if (!file) return -1;
        _audio_format format{};
        const bool known = AUDIO_GetAudioFileFormat(file, &format) && format.numChannels > 0;
        int64_t frames = AUDIO_Length(file);
        if (frames <= 0 && known) frames = countByReading(file, format.numChannels);
        if (formatOut && known) *formatOut = format;
        AUDIO_CloseFile(file);
        return frames;
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIO_FileNumSamplesEx: out of memory");
        return -1;
    }
}

double AUDIO_FileDuration(const char* name, const char* formatString) {
    _audio_format format{};
    const int64_t frames = AUDIO_FileNumSamplesEx(name, formatString, &format);
    if (frames <= 0 || format.sampleRate <= 0) return -1;
    return double(frames) / format.sampleRate;
}

double AUDIO_GetAudioFileDurationEx(const char* name, const char* formatString) {
    try {
        _AUDIOFILE* file = AUDIO_LoadFileEx(name, formatString ? formatString : "AUTO", nullptr);
        if (!file) return -1;
        _audio_format format{};
        AUDIO_GetAudioFileFormat(file, &format);
        const int64_t frames = format.numChannels > 0 ? countByReading(file, format.numChannels) : 0;
        AUDIO_CloseFile(file);
        return format.sampleRate > 0 ? double(frames) / format.sampleRate : -1;
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIO_GetAudioFileDurationEx: out of memory");
        return -1;
    }
}

} // extern "C"
