// Effect paths: building from an effect string, reconfiguring, connecting, bypass, destruction and
// the queries over the stages.
#include "core/format/param_text.h"
#include "effects/effect_internal.h"

#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_param.h"
#include "zavosignal/audio_region.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_mainthread.h"
#include "zavokit/zk_safebuffer.h"
#include "zavokit/zk_settings.h"
#include "zavokit/zk_string.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

using namespace zavo::signal::fx;

extern "C" {
const char* const AUDIOFXPARAM_AllowReconfigure = "allow_reconfigure";
const char* const AUDIOFXPARAM_Bypass = "bypass";
const char* const AUDIOFXPARAM_BufferTime = "buffer_time";
}

namespace {

constexpr int kDefaultBufferTime = 5;
// Largest single lock a stage loop asks of its output buffer, in frames (besides its block size).
constexpr int64_t kMaxRoomFrames = 16384;

template <class T> T* newIn(_ZKMEMDESCR* memory) {
    void* block = ZKMEM_NewEx(memory, int64_t(sizeof(T)), int(alignof(T)));
    return block ? new (block) T{} : nullptr;
}

// Create of a descriptor, possibly run on the main thread.
struct CreateCall {
    const _AUDIOEFFECTFILTER* descriptor;
    const _AUDIOFORMAT* format;
    const char* params;
    void* handle;
    bool ran;
};

bool runCreate(void* argument) {
    auto* call = static_cast<CreateCall*>(argument);
    call->ran = true;
    try {
        call->handle = call->descriptor->Create(call->descriptor, call->format, call->params);
    } catch (...) {
        call->handle = nullptr;
    }
    return call->handle != nullptr;
}

void* createInstance(const _AUDIOEFFECTFILTER* d, const _AUDIOFORMAT* format, const char* params) {
    CreateCall call{d, format, params, nullptr, false};
    if (d->flags & AUDIOFX_FLAG_MAIN_THREAD) {
        const bool offThread =
            (d->flags & AUDIOFX_FLAG_OFFLINE_OFFTHREAD) &&
            !ZKSTRING_GetBooleanValueFromString(params, AUDIOFXPARAM_AllowReconfigure, true) &&
            ZKSETTINGS_GetBoolEx(nullptr, "libmirva.fx.offline_create_offthread=[1]");
        if (!offThread) ZKTHREAD_RunInMainThread(&runCreate, &call);
    }
    // Without a main loop to run it there, the instance is made here.
    if (!call.ran) runCreate(&call);
    return call.handle;
}

void destroyInstance(_AUDIOFXINSTANCE* s) {
    if (!s || !s->handle) return;
    try {
        s->descriptor->Destroy(s->handle);
    } catch (...) {
    }
    s->handle = nullptr;
}

// Releases every instance and the path's memory (the caller's buffers are left alone).
void releasePath(_AUDIOFXPATH* path) {
    for (int i = 0; i < path->count; ++i) {
        _AUDIOFXINSTANCE* s = path->stages[i];
        if (s->ownsOutput) {
            SAFEBUFFER_Destroy(s->outputBuffer);
            s->outputBuffer = nullptr;
            s->ownsOutput = false;
        }
        destroyInstance(s);
    }
    ZKMEM_DisposeMemDescr(path->memory);
}

int64_t stageBlock(const _AUDIOFXINSTANCE* s) {
    const int b = s->descriptor->BlockSize ? s->descriptor->BlockSize(s->handle) : 0;
    return b > 0 ? b : (s->descriptor->blockSize > 0 ? s->descriptor->blockSize : 8192);
}

// Capacity of an inner buffer: the stage's buffer time, but never less than twice the largest lock
// either side asks, so that every lock fits (a lock larger than half the buffer would fail and end
// the run early).
int64_t innerCapacity(const _AUDIOFXINSTANCE* s, const _AUDIOFXINSTANCE* next) {
    const int64_t fb = frameBytes(s->outputFormat);
    const int64_t lockFrames = std::max({kMaxRoomFrames, stageBlock(s), stageBlock(next)});
    int64_t bytes = std::max<int64_t>(s->bufferBytes, 2 * lockFrames * fb);
    const int64_t unit = 2 * fb; // whole frames on both halves
    return (bytes + unit - 1) / unit * unit;
}

void disconnect(_AUDIOFXPATH* path) {
    for (int i = 0; i < path->count; ++i) {
        _AUDIOFXINSTANCE* s = path->stages[i];
        if (s->ownsOutput) SAFEBUFFER_Destroy(s->outputBuffer);
        s->ownsOutput = false;
        s->outputBuffer = nullptr;
        s->inputBuffer = nullptr;
    }
    path->inputBuffer = path->outputBuffer = nullptr;
    path->connected = false;
}

_AUDIOFXPATH* buildPath(const _AUDIOFORMAT* input, bool allowReconfigure, const std::string& chain) {
    _ZKMEMDESCR* memory = ZKMEM_CreateMemDescrEx("FX Path Memory", 4096, 0);
    if (!memory) return nullptr;
    _AUDIOFXPATH* path = newIn<_AUDIOFXPATH>(memory);
    if (!path) {
        ZKMEM_DisposeMemDescr(memory);
        return nullptr;
    }
    path->memory = memory;
    path->inputFormat = *input;
    path->allowReconfigure = allowReconfigure;

    const size_t paramSize = chain.size() + std::strlen(AUDIOFXPARAM_AllowReconfigure) + 6;
    std::vector<char> params(paramSize);
    char name[AUDIO_PARAM_NAME_SIZE];
    _AUDIOFORMAT current = *input;
    const char* next = chain.c_str();
    auto fail = [&] {
        releasePath(path);
        return nullptr;
    };
    while (next && *next && path->count < AUDIOFX_MAX_STAGES) {
        next = AUDIO_DecodeParameter(next, name, params.data(), int(paramSize));
        if (!name[0] && !params[0]) continue; // an empty element between two ":"
        const _AUDIOEFFECTFILTER* d = findEffect(name);
        if (!d) {
            ZKDEBUG_Error(-1, "Effect class `%s` not found!", name);
            continue;
        }
        if (!acceptsFormat(d, &current, params.data())) {
            char printable[32];
            AUDIO_PrintableFormatString(&current, printable, int(sizeof printable));
            ZKDEBUG_Error(-1, "Effect class `%s` dont support format %s!", name, printable);
            continue;
        }
        _AUDIOFXINSTANCE* s = newIn<_AUDIOFXINSTANCE>(memory);
        if (!s) return fail();
        s->descriptor = d;
        s->path = path;
        if (d->flags & AUDIOFX_FLAG_REGIONS_ONLY) path->regionsOnly = true;
        ZKSTRING_AddIntegerValueToString(params.data(), int(paramSize), AUDIOFXPARAM_AllowReconfigure,
                                         allowReconfigure ? 1 : 0);
        s->handle = createInstance(d, &current, params.data());
        if (!s->handle) return fail();
        path->stages[path->count++] = s; // owned by the path from here on
        s->bypass.store(ZKSTRING_GetBooleanValueFromString(params.data(), AUDIOFXPARAM_Bypass, false));
        s->inputFormat = current;
        if (!isSynchronous(d)) {
            if (d->GetOutputFormat) {
                _AUDIOFORMAT out{};
                if (d->GetOutputFormat(&out, s->handle)) current = out;
            }
            if (d->InitialDelay) s->initialDelay = std::max(0, d->InitialDelay(s->handle));
        }
        if (!AUDIO_IsValidFormat(&current)) {
            ZKDEBUG_Error(-1, "AUDIOFX_CreatePathEx: Effect class `%s` gives an invalid output format!",
                          name);
            return fail();
        }
        s->outputFormat = current;
        const int seconds =
            ZKSTRING_GetIntegerValueFromString(params.data(), AUDIOFXPARAM_BufferTime, kDefaultBufferTime);
        const int64_t bytes =
            seconds < 1
                ? -1
                : AUDIO_BufferSize32(&current, int64_t(seconds) * current.sampleRate + s->initialDelay);
        if (bytes < 1 || bytes > INT32_MAX) {
            ZKDEBUG_Error(-1, "AUDIOFX_CreatePathEx: Invalid buffer_time %d for effect class `%s`!", seconds,
                          name);
            return fail();
        }
        s->bufferBytes = int32_t(bytes);
    }
    if (path->count == 0) return fail();
    path->outputFormat = current;
    return path;
}

template <class Fn> int extraTrackQuery(_AUDIOFXPATH* path, int index, Fn&& ask) {
    if (!path || index < 0) return 0;
    int before = 0;
    for (int i = 0; i < path->count; ++i) {
        _AUDIOFXINSTANCE* s = path->stages[i];
        if (!s->descriptor->CountExtraTracks || !s->handle) continue;
        const int total = s->extraTracks;
        if (index < total) return ask(s, index - before);
        before = total;
    }
    return 0;
}

// The text of a printf-style chain; false, after an error, when its brackets do not pair.
bool chainText(const char* function, const char* chainFormat, va_list args, std::string& chain) {
    chain = zavo::signal::formatText(chainFormat, args);
    if (bracketsBalanced(chain)) return true;
    ZKDEBUG_Error(-1, "%s: Malformed effect string `%s`!", function, chain.c_str());
    return false;
}

// A position through every stage that is not bypassed, in path order.
template <AUDIOFX_MapFn _AUDIOEFFECTFILTER::*Hook> int64_t mapPosition(_AUDIOFXPATH* path, int64_t position) {
    if (!path) return 0;
    for (int i = 0; i < path->count; ++i) {
        _AUDIOFXINSTANCE* s = path->stages[i];
        if (!s->bypass.load() && s->descriptor->*Hook) position = (s->descriptor->*Hook)(s->handle, position);
    }
    return position;
}

// A time summed over the stages that have an instance.
template <AUDIOFX_SecondsFn _AUDIOEFFECTFILTER::*Hook> double sumSeconds(_AUDIOFXPATH* path) {
    double sum = 0.0;
    for (int i = 0; path && i < path->count; ++i) {
        _AUDIOFXINSTANCE* s = path->stages[i];
        if (s->handle && s->descriptor->*Hook) sum += (s->descriptor->*Hook)(s->handle);
    }
    return sum;
}

} // namespace

extern "C" {

_AUDIOFXPATH* AUDIOFX_CreatePathEx(const _AUDIOFORMAT* input, bool allowReconfigure, const char* chainFormat,
                                   ...) {
    if (!chainFormat) return nullptr;
    if (!input || !AUDIO_IsValidFormat(input)) {
        ZKDEBUG_Error(-1, "AUDIOFX_CreatePathEx: invalid input format");
        return nullptr;
    }
    try {
        std::string chain;
        va_list args;
        va_start(args, chainFormat);
        const bool ok = chainText("AUDIOFX_CreatePathEx", chainFormat, args, chain);
        va_end(args);
        if (!ok) return nullptr;
        return buildPath(input, allowReconfigure, chain);
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOFX_CreatePathEx: out of memory");
        return nullptr;
    }
}

_AUDIOFXPATH* AUDIOFX_ReconfigurePath(_AUDIOFXPATH* path, const char* chainFormat, ...) {
    if (!path || !chainFormat || !path->allowReconfigure) return nullptr;
    try {
        std::string chain;
        va_list args;
        va_start(args, chainFormat);
        const bool ok = chainText("AUDIOFX_ReconfigurePath", chainFormat, args, chain);
        va_end(args);
        if (!ok) return path;
        std::vector<char> params(chain.size() + 1);
        char name[AUDIO_PARAM_NAME_SIZE];
        const char* next = chain.c_str();
        for (int i = 0; next && *next && i < path->count; ++i) {
            next = AUDIO_DecodeParameter(next, name, params.data(), int(params.size()));
            _AUDIOFXINSTANCE* s = path->stages[i];
            const _AUDIOEFFECTFILTER* d = s->descriptor;
            if (!sameClassName(name, d->className)) {
                ZKDEBUG_Error(-1,
                              "AUDIOFX_ReconfigurePath: Effect class `%s` does not match stage class `%s`!",
                              name, d->className);
                break;
            }
            s->bypass.store(
                ZKSTRING_GetBooleanValueFromString(params.data(), AUDIOFXPARAM_Bypass, s->bypass.load()));
            if (d->Reconfigure) {
                if (!d->Reconfigure(s->handle, params.data()))
                    ZKDEBUG_Error(-1, "AUDIOFX_ReconfigurePath: Error in reconfiguration (%s[%s])!", name,
                                  params.data());
            } else {
                ZKDEBUG_Error(-1, "AUDIOFX_ReconfigurePath: FxClass (%s) dont support reconfiguration!",
                              name);
            }
        }
        return path;
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOFX_ReconfigurePath: out of memory");
        return path;
    }
}

int AUDIOFX_ConnectBuffers(_AUDIOFXPATH* path, _SAFEBUFFER* input, _SAFEBUFFER* output) {
    if (!path || !input || path->count == 0) return 0;
    if (!output) {
        ZKDEBUG_Error(-1, "AUDIOFX_ConnectBuffers: no output buffer");
        return 0;
    }
    if (path->state.load() != AUDIOFX_STATE_BUILT) {
        ZKDEBUG_Error(-1, "AUDIOFX_ConnectBuffers: the path has already run");
        return 0;
    }
    if (path->connected) disconnect(path);
    path->inputBuffer = input;
    path->outputBuffer = output;
    auto hand = [](_AUDIOFXINSTANCE* s, bool in, _SAFEBUFFER* b) {
        const _AUDIOEFFECTFILTER* d = s->descriptor;
        if (!(d->flags & AUDIOFX_FLAG_OWN_LOOP)) return true;
        return in ? d->SetInputBuffer(s->handle, b, 0) : d->SetOutputBuffer(s->handle, b, 0);
    };
    _AUDIOFXINSTANCE* first = path->stages[0];
    first->inputBuffer = input;
    bool ok = hand(first, true, input);
    for (int i = 0; ok && i + 1 < path->count; ++i) {
        _AUDIOFXINSTANCE* s = path->stages[i];
        _AUDIOFXINSTANCE* next = path->stages[i + 1];
        _SAFEBUFFER* b = SAFEBUFFER_Create(innerCapacity(s, next));
        if (!b) {
            ok = false;
            break;
        }
        s->outputBuffer = b;
        s->ownsOutput = true;
        next->inputBuffer = b;
        ok = hand(s, false, b) && hand(next, true, b);
    }
    _AUDIOFXINSTANCE* last = path->stages[path->count - 1];
    if (ok) {
        last->outputBuffer = output;
        ok = hand(last, false, output);
    }
    if (!ok) {
        ZKDEBUG_Error(-1, "AUDIOFX_ConnectBuffers: the stages could not be connected");
        disconnect(path);
        return 0;
    }
    path->connected = true;
    return 1;
}

int AUDIOFX_GetBypass(_AUDIOFXPATH* path) {
    if (!path) return 0;
    if (path->count == 0) return 1;
    return path->bypass.load() ? 1 : 0;
}

int AUDIOFX_SetBypass(_AUDIOFXPATH* path, int bypass) {
    if (!path) return 0;
    path->bypass.store(bypass != 0);
    for (int i = 0; i < path->count; ++i)
        path->stages[i]->bypass.store(bypass != 0);
    return 1;
}

int AUDIOFX_DestroyPath(_AUDIOFXPATH* path) {
    if (!path) return 0;
    for (int i = 0; i < path->count; ++i)
        if (path->stages[i]->ownsOutput) SAFEBUFFER_CancelBuffer(path->stages[i]->outputBuffer);
    bool ok = !path->failed.load();
    for (int i = 0; i < path->count; ++i) {
        _AUDIOFXINSTANCE* s = path->stages[i];
        if (s->thread) {
            if (!ZKTHREAD_JoinThreadEx(s->thread, 0)) ok = false;
            s->thread = nullptr;
        }
    }
    releasePath(path);
    return ok ? 1 : 0;
}

int AUDIOFX_Reset(_AUDIOFXPATH* path) {
    if (!path) return 0;
    int ok = 1;
    for (int i = 0; i < path->count; ++i) {
        _AUDIOFXINSTANCE* s = path->stages[i];
        if (s->descriptor->Reset && !s->descriptor->Reset(s->handle)) ok = 0;
    }
    return ok;
}

int AUDIOFX_GetState(_AUDIOFXPATH* path) {
    return path ? path->state.load() : -1;
}

int AUDIOFX_SetState(_AUDIOFXPATH* path, int state) {
    if (!path || state < AUDIOFX_STATE_BUILT || state > AUDIOFX_STATE_DRAINED) return 0;
    path->state.store(state);
    return 1;
}

int AUDIOFX_IsRegionsOnly(_AUDIOFXPATH* path) {
    return path && path->regionsOnly ? 1 : 0;
}

int AUDIOFX_CountStages(_AUDIOFXPATH* path) {
    return path ? path->count : 0;
}

_AUDIOFORMAT AUDIOFX_GetInputFormat(_AUDIOFXPATH* path) {
    _AUDIOFORMAT f{};
    if (path) return path->inputFormat;
    AUDIO_NullFormat(&f);
    return f;
}

_AUDIOFORMAT AUDIOFX_GetOutputFormat(_AUDIOFXPATH* path) {
    _AUDIOFORMAT f{};
    if (path) return path->outputFormat;
    AUDIO_NullFormat(&f);
    return f;
}

int64_t AUDIOFX_MapLengthToOutput(_AUDIOFXPATH* path, int64_t frames) {
    if (!path) return 0;
    for (int i = 0; i < path->count; ++i) {
        _AUDIOFXINSTANCE* s = path->stages[i];
        if (s->bypass.load()) continue;
        if (s->descriptor->MapLengthToOutput)
            frames = s->descriptor->MapLengthToOutput(s->handle, frames);
        else if (s->descriptor->MapInputToOutput)
            frames = s->descriptor->MapInputToOutput(s->handle, frames);
    }
    return frames;
}

int64_t AUDIOFX_MapInputToOutput(_AUDIOFXPATH* path, int64_t position) {
    return mapPosition<&_AUDIOEFFECTFILTER::MapInputToOutput>(path, position);
}

int64_t AUDIOFX_MapOutputToInput(_AUDIOFXPATH* path, int64_t position) {
    return mapPosition<&_AUDIOEFFECTFILTER::MapOutputToInput>(path, position);
}

double AUDIOFX_GetTailTime(_AUDIOFXPATH* path) {
    return sumSeconds<&_AUDIOEFFECTFILTER::TailTime>(path);
}

double AUDIOFX_GetLatency(_AUDIOFXPATH* path) {
    return sumSeconds<&_AUDIOEFFECTFILTER::Latency>(path);
}

double AUDIOFX_GetScaleFactor(_AUDIOFXPATH* path) {
    double product = 1.0;
    for (int i = 0; path && i < path->count; ++i) {
        _AUDIOFXINSTANCE* s = path->stages[i];
        if (s->handle && s->descriptor->ScaleFactor) product *= s->descriptor->ScaleFactor(s->handle);
    }
    return product;
}

int AUDIOFX_OutputRegions(_AUDIOFXPATH* path) {
    for (int i = 0; path && i < path->count; ++i) {
        _AUDIOFXINSTANCE* s = path->stages[i];
        if (s->handle && (s->descriptor->flags & AUDIOFX_FLAG_REGIONS) && s->descriptor->GetRegion) return 1;
    }
    return 0;
}

int AUDIOFX_InitialDelay(_AUDIOFXPATH* path) {
    int64_t sum = 0;
    for (int i = 0; path && i < path->count; ++i) {
        _AUDIOFXINSTANCE* s = path->stages[i];
        if (s->descriptor->InitialDelay) sum += s->descriptor->InitialDelay(s->handle);
    }
    return int(std::clamp<int64_t>(sum, INT_MIN, INT_MAX));
}

int AUDIOFX_BlockSize(_AUDIOFXPATH* path) {
    int64_t largest = 8192;
    for (int i = 0; path && i < path->count; ++i) {
        _AUDIOFXINSTANCE* s = path->stages[i];
        if (!s->handle) continue;
        const int64_t b =
            s->descriptor->BlockSize ? s->descriptor->BlockSize(s->handle) : s->descriptor->blockSize;
        largest = std::max(largest, b);
    }
    return int(std::min<int64_t>(largest, INT_MAX));
}

int AUDIOFX_ContainsFX(_AUDIOFXPATH* path, void* handle) {
    if (!path || !handle) return 0;
    for (int i = 0; i < path->count; ++i)
        if (path->stages[i]->handle == handle) return 1;
    return 0;
}

_AUDIOMETADATA* AUDIOFX_GetMetadata(_AUDIOFXPATH* path) {
    _AUDIOMETADATA* result = nullptr;
    for (int i = 0; path && i < path->count; ++i) {
        _AUDIOFXINSTANCE* s = path->stages[i];
        if (!s->descriptor->GetMetadata) continue;
        _AUDIOMETADATA* m = s->descriptor->GetMetadata(s->handle);
        if (!m) continue;
        if (!result) {
            result = m;
        } else {
            AUDIOMETADATA_Merge(result, m);
            AUDIOMETADATA_Destroy(m);
        }
    }
    return result;
}

int AUDIOFX_CountExtraTracks(_AUDIOFXPATH* path) {
    if (!path) return 0;
    int total = 0;
    for (int i = 0; i < path->count; ++i) {
        _AUDIOFXINSTANCE* s = path->stages[i];
        s->extraTracks = 0;
        if (!s->descriptor->CountExtraTracks) continue;
        total += std::max(0, s->descriptor->CountExtraTracks(s->handle));
        s->extraTracks = total;
    }
    return total;
}

int AUDIOFX_GetExtraTrackUniqId(_AUDIOFXPATH* path, int index, char* buffer, int size) {
    return extraTrackQuery(path, index, [&](_AUDIOFXINSTANCE* s, int local) {
        return s->descriptor->ExtraTrackUniqId &&
                       s->descriptor->ExtraTrackUniqId(s->handle, local, buffer, size)
                   ? 1
                   : 0;
    });
}

int AUDIOFX_GetExtraTrackLabel(_AUDIOFXPATH* path, int index, char* buffer, int size) {
    return extraTrackQuery(path, index, [&](_AUDIOFXINSTANCE* s, int local) {
        return s->descriptor->ExtraTrackLabel &&
                       s->descriptor->ExtraTrackLabel(s->handle, local, buffer, size)
                   ? 1
                   : 0;
    });
}

int AUDIOFX_GetExtraTrackOptions(_AUDIOFXPATH* path, int index) {
    return extraTrackQuery(path, index, [&](_AUDIOFXINSTANCE* s, int local) {
        return s->descriptor->ExtraTrackOptions ? s->descriptor->ExtraTrackOptions(s->handle, local) : 0;
    });
}

_AUDIOREGION* AUDIOFX_GetRegion(_AUDIOFXPATH* path, int* trackIndex) {
    if (!path) return nullptr;
    int before = 0; // extra tracks of the stages before the one asked
    for (int i = 0; i < path->count; ++i) {
        _AUDIOFXINSTANCE* s = path->stages[i];
        if (s->descriptor->GetRegion && s->handle) {
            if (_AUDIOREGION* region = s->descriptor->GetRegion(s->handle)) {
                if (trackIndex) {
                    const int own = AUDIOREGION_GetTrackIndex(region);
                    *trackIndex = own == 0 ? 0 : own + before;
                }
                return region;
            }
        }
        if (s->descriptor->CountExtraTracks) before = s->extraTracks;
    }
    return nullptr;
}

} // extern "C"
