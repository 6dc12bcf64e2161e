// "EXT": the audio goes through an outside program over a two-way pipe. Each call sends one block
// (a frame count, then the frames; -1 at the end of the input) and reads one answer (a count, then
// that many frames, possibly over several later calls).
//
// Effect strings come from presets, documents and messages, so the program is resolved on PATH
// once and must be listed in "libmirva.fx.ext.allowed_programs"; the command line never reaches a
// shell.
#include "effects/fx_common.h"
#include "effects/fx_external_protocol.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_process.h"
#include "zavokit/zk_settings.h"
#include "zavokit/zk_string.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace zavo::signal::fx;

namespace {

struct External {
    _AUDIOFORMAT format{};
    _ZKPOPENIO* pipe = nullptr;
    ExternalAnswer answer;
    int timeoutMs = -1; // per read; -1 waits for ever
};

// The allowed programs: absolute paths separated by "," or ";", optionally framed in "[...]".
// Each is compared after its links are resolved, like the program found on PATH.
bool programAllowed(const std::string& program) {
    const char* text = ZKSETTINGS_GetStringEx(nullptr, "libmirva.fx.ext.allowed_programs=[]");
    std::string list = text ? text : "";
    if (!list.empty() && list.front() == '[' && list.back() == ']') list = list.substr(1, list.size() - 2);
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find_first_of(",;", start);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(start, end - start);
        const size_t first = entry.find_first_not_of(" \t"), last = entry.find_last_not_of(" \t");
        entry = first == std::string::npos ? std::string() : entry.substr(first, last - first + 1);
        if (!entry.empty() && entry.front() == '/') {
            if (char* real = ::realpath(entry.c_str(), nullptr)) {
                const bool same = program == real;
                std::free(real);
                if (same) return true;
            }
        }
        start = end + 1;
    }
    return false;
}

void* externalCreate(const _AUDIOEFFECTFILTER* descriptor, const _AUDIOFORMAT* format, const char* params) {
    const char* cls = descriptor && descriptor->className ? descriptor->className : "EXT";
    if (!format || !AUDIO_IsValidFormat(format) || !params) return nullptr;
    std::string cmd, arg;
    {
        const int size = int(std::strlen(params)) + 1;
        std::vector<char> buffer(size_t(size) + 1);
        if (ZKSTRING_GetStringValueFromString(params, "cmd", nullptr, buffer.data(), size) != 1) return nullptr;
        cmd = buffer.data();
        ZKSTRING_GetStringValueFromString(params, "arg", "", buffer.data(), size);
        arg = buffer.data();
    }
    if (cmd.find_first_not_of(" \t") == std::string::npos) return nullptr;

    char program[PATH_MAX];
    if (!ZKPOPENIO_FindProgram(cmd.c_str(), program, int(sizeof program))) {
        ZKDEBUG_Error(-1, "FX(%s)->Create: cannot find the program of \"%s\"", cls, cmd.c_str());
        return nullptr;
    }
    if (!programAllowed(program)) {
        ZKDEBUG_Error(-1, "FX(%s)->Create: program %s is not allowed (libmirva.fx.ext.allowed_programs)", cls,
                      program);
        return nullptr;
    }
    const std::string line = cmd + " -nc " + std::to_string(format->numChannels) + " -sr " +
                             std::to_string(format->sampleRate) + " " + arg;
    auto e = std::make_unique<External>();
    e->format = *format;
    e->answer.frameBytes = int64_t(format->numChannels) * int64_t(sizeof(float));
    const int64_t timeout = ZKSETTINGS_GetIntEx(nullptr, "libmirva.fx.ext.timeout_ms=[60000]");
    e->timeoutMs = timeout <= 0 ? -1 : int(std::min<int64_t>(timeout, INT_MAX));
    e->pipe = ZKPOPENIO_CreateEx("rw", line.c_str(), program);
    if (!e->pipe) return nullptr;
    return e.release();
}

int externalProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool) {
    auto* e = static_cast<External*>(handle);
    if (!e || !e->pipe || !inFrames || !outFrames || *inFrames < 0 || *outFrames < 0) return 0;
    const int64_t n = *inFrames, room = *outFrames;
    if (room < n) return 0;
    if (room == 0) {
        *inFrames = 0;
        return 1;
    }
    if (!out) return 0;
    auto source = [e](void* buffer, int64_t bytes) {
        return ZKPOPENIO_ReadDataEx(e->pipe, buffer, bytes, e->timeoutMs);
    };
    const int channels = e->format.numChannels;
    // Frames of an earlier answer come first; when they fill the room no input is taken.
    int64_t produced = 0;
    if (!e->answer.readFrames(source, out, room, &produced)) return 0;
    if (produced == room) {
        *inFrames = 0;
        *outFrames = room;
        return 1;
    }
    if (n > 0 && in) {
        if (n > INT32_MAX) return 0;
        const int32_t count = int32_t(n);
        if (ZKPOPENIO_WriteData(e->pipe, &count, sizeof count) != int64_t(sizeof count) ||
            ZKPOPENIO_WriteData(e->pipe, in, n * e->answer.frameBytes) != n * e->answer.frameBytes)
            return 0;
    } else {
        const int32_t end = -1;
        if (ZKPOPENIO_WriteData(e->pipe, &end, sizeof end) != int64_t(sizeof end)) return 0;
    }
    if (!e->answer.readCount(source)) {
        ZKDEBUG_Error(-1, "FX(EXT)->Process: the program gave no valid answer");
        return 0;
    }
    int64_t more = 0;
    if (!e->answer.readFrames(source, out + produced * channels, room - produced, &more)) {
        ZKDEBUG_Error(-1, "FX(EXT)->Process: the program's answer ended early");
        return 0;
    }
    *outFrames = produced + more;
    return 1;
}

int externalDestroy(void* handle) {
    auto* e = static_cast<External*>(handle);
    if (!e) return 0;
    // Closing ends the program: it gets a moment to leave by itself, then it is terminated and reaped.
    const int closed = e->pipe ? ZKPOPENIO_CloseEx(e->pipe, 0, 0) : 1;
    delete e;
    return closed ? 1 : 0;
}

constexpr _AUDIOEFFECTFILTER externalDescriptor() {
    _AUDIOEFFECTFILTER d = describeEffect("External", "EXT", "Apply External Effect", 8192, AUDIOFX_ANY_FORMAT,
                                          AUDIOFX_FLAG_PROCESS);
    d.Create = externalCreate;
    d.Process = externalProcess;
    d.Destroy = externalDestroy;
    return d;
}

} // namespace

extern "C" constinit const _AUDIOEFFECTFILTER ExternalEffect = externalDescriptor();
