// Pipes: empty entries reserved in every channel's block list at the pipe position, filled in
// place through piped blocks, one call at a time under the signal's write access.
#include "core/object/signal_internal.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_mem.h"
#include "zavokit/zk_safebuffer.h"
#include "zavokit/zk_settings.h"
#include "zavosignal/audio_pipe.h"
#include "zavosignal/audio_regiontimeline.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

struct _AUDIOPIPE {
    _ZKMEMDESCR* memory = nullptr; // "PipeMemory": the decode buffer
    std::recursive_mutex mutex;
    _AUDIOSIGNAL* signal = nullptr;
    uint8_t active = 0; // guarded by the signal's mutex for readers on other threads
    int64_t position = 0;
    int64_t startPosition = 0;
    int64_t firstIndex[AUDIOSIGNAL_MAX_CHANNELS] = {};
    int64_t currentIndex[AUDIOSIGNAL_MAX_CHANNELS] = {};
    int64_t endIndex[AUDIOSIGNAL_MAX_CHANNELS] = {};
    int64_t growBlocks = 0;
    int64_t reservedBlocks = 0;
    int64_t freeSamples = 0;
    _AUDIOCODER* decoder = nullptr;
    _ZKRINGBUFFER* ringBuffer = nullptr;
    int32_t minInput = 0;
    uint32_t decodeCapacity = 0;
    float* decodeBuffer = nullptr;
};

using namespace zavo::signal;

namespace {

constexpr int64_t kPipeBlock = AUDIOBLOCK_SAMPLES;

int pipeChannels(const _AUDIOPIPE* p) {
    return std::clamp<int>(p->signal->format.numChannels, 0, AUDIOSIGNAL_MAX_CHANNELS);
}

// Reserves g empty entries per channel at every channel's end of the reserved run.
bool pipeReserve(_AUDIOPIPE* p, int64_t g) {
    for (int c = 0; c < pipeChannels(p); ++c) {
        _AUDIOBLOCKSLIST* list = p->signal->channelBlocks[c];
        if (AUDIOBLOCKSLIST_InsertBlocks(list, p->endIndex[c], g) != g) return false;
        // The new entries start where the run ends.
        const int64_t at = p->endIndex[c];
        const _AUDIOBLOCKSLISTENTRY& last = list->entries[at > 0 ? at - 1 : 0];
        const int64_t position = at > 0 ? last.position + last.length : 0;
        for (int64_t k = 0; k < g; ++k)
            list->entries[at + k].position = position;
        p->endIndex[c] += g;
    }
    p->reservedBlocks += g;
    p->freeSamples += g * kPipeBlock;
    return true;
}

bool pipeOpen(_AUDIOPIPE* p) {
    if (p->active) {
        ZKDEBUG_Error(-1, "(AUDIOSIGNAL)_OpenPipe: Pipe already active!");
        return false;
    }
    _AUDIOSIGNAL* s = p->signal;
    if (!AUDIOSIGNAL_GetWriteAccess(s)) {
        ZKDEBUG_Error(-1, "(AUDIOSIGNAL)_OpenPipe: Can't get write access to signal!");
        return false;
    }
    p->growBlocks = std::max<int64_t>(
        1, ZKSETTINGS_GetIntEx(nullptr, "libzavosignal.audiosignal.audiopipe.defaultnumblocks=[%d]", 16));
    bool ok = true;
    int c = 0;
    for (; c < pipeChannels(p) && ok; ++c) {
        _AUDIOBLOCKSLIST*& list = s->channelBlocks[c];
        if (!list) list = AUDIOBLOCKSLIST_Create(p->growBlocks);
        const int64_t index = list ? AUDIOBLOCKSLIST_SplitList(list, p->position) : -1;
        if (index < 0 || AUDIOBLOCKSLIST_InsertBlocks(list, index, p->growBlocks) != p->growBlocks) {
            ok = false;
            break;
        }
        const int64_t position = std::min(p->position, list->numSamples);
        for (int64_t k = 0; k < p->growBlocks; ++k)
            list->entries[index + k].position = position;
        p->firstIndex[c] = p->currentIndex[c] = index;
        p->endIndex[c] = index + p->growBlocks;
    }
    if (!ok) {
        // Channels already opened lose their reserved entries again.
        for (int k = 0; k < c; ++k)
            AUDIOBLOCKSLIST_RemoveBlocks(s->channelBlocks[k], p->firstIndex[k], p->endIndex[k] - p->firstIndex[k]);
        AUDIOSIGNAL_ReleaseWriteAccess(s);
        return false;
    }
    {
        std::lock_guard lock(s->mutex);
        p->active = 1;
    }
    p->reservedBlocks = p->growBlocks;
    p->freeSamples += p->growBlocks * kPipeBlock;
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return true;
}

// Unpipes the current blocks and removes the reserved entries left empty.
void pipeCloseState(_AUDIOPIPE* p) {
    if (!p->active) return;
    _AUDIOSIGNAL* s = p->signal;
    WriteAccess access(s);
    for (int c = 0; c < pipeChannels(p); ++c) {
        _AUDIOBLOCKSLIST* list = s->channelBlocks[c];
        if (!list) continue;
        int64_t from = p->currentIndex[c];
        if (from < list->count && list->entries[from].block) {
            AUDIOBLOCKS_UnpipeBlock(list->entries[from].block);
            ++from;
        }
        // Only empty entries are removed: a channel that is ahead keeps what it holds.
        int64_t to = from;
        while (to < p->endIndex[c] && to < list->count && !list->entries[to].block) ++to;
        if (to > from) AUDIOBLOCKSLIST_RemoveBlocks(list, from, to - from);
    }
    {
        std::lock_guard lock(s->mutex);
        p->active = 0;
    }
    std::fill(std::begin(p->firstIndex), std::end(p->firstIndex), 0);
    std::fill(std::begin(p->currentIndex), std::end(p->currentIndex), 0);
    std::fill(std::begin(p->endIndex), std::end(p->endIndex), 0);
    p->growBlocks = p->reservedBlocks = p->freeSamples = 0;
}

bool pipeUsable(_AUDIOPIPE* p, const char* name) {
    if (!p || !p->signal) return false;
    if (!p->active) {
        ZKDEBUG_Error(-1, "%s: Pipe not active!", name);
        return false;
    }
    if (p->signal->pipe != p) {
        ZKDEBUG_Error(-1, "%s: Invalid pipe!", name);
        return false;
    }
    return true;
}

// Gives every entry that this call will fill a block, before any channel takes a frame. False
// (nothing piped, the new blocks dropped) when one cannot be made.
bool pipeProvideBlocks(_AUDIOPIPE* p, int64_t n) {
    std::vector<std::pair<_AUDIOBLOCKSLISTENTRY*, _AUDIOBLOCK*>> made;
    for (int c = 0; c < pipeChannels(p); ++c) {
        _AUDIOBLOCKSLIST* list = p->signal->channelBlocks[c];
        int64_t need = n;
        for (int64_t i = p->currentIndex[c]; need > 0 && i < p->endIndex[c]; ++i) {
            _AUDIOBLOCKSLISTENTRY& e = list->entries[i];
            if (e.block) {
                need -= kPipeBlock - AUDIOBLOCKS_GetNumSamples(e.block);
                continue;
            }
            _AUDIOBLOCK* b = AUDIOBLOCKS_NewBlock();
            if (!b || !AUDIOBLOCKS_PipeBlock(b)) {
                if (b) AUDIOBLOCKS_Delete(b);
                for (auto& [entry, block] : made) {
                    AUDIOBLOCKS_UnpipeBlock(block);
                    AUDIOBLOCKS_Delete(block);
                    entry->block = nullptr;
                }
                return false;
            }
            e.block = b;
            e.offset = 0;
            e.length = 0;
            e.gain = 1.0f;
            e.bias = 0.0f;
            made.emplace_back(&e, b);
            need -= kPipeBlock;
        }
    }
    return true;
}

// Writes n frames of channel c into the reserved run; answers the frames taken and the end of
// the data before the write (*end).
int64_t pipeWriteChannel(_AUDIOPIPE* p, int c, const float* frames, int64_t n, int64_t* end) {
    _AUDIOBLOCKSLIST* list = p->signal->channelBlocks[c];
    const int channels = pipeChannels(p);
    const int64_t start = p->currentIndex[c];
    int64_t taken = 0;
    int64_t i = start;
    for (;;) {
        _AUDIOBLOCKSLISTENTRY& e = list->entries[i];
        if (taken == 0) *end = e.position + e.length;
        const int64_t k =
            AUDIOBLOCKS_PipeBlockAppendSamplesInterleaved(e.block, frames + taken * channels, c, n - taken, channels);
        if (k > 0) {
            // The statistics of what was taken, from the caller's frames: no block access needed.
            const float* src = frames + taken * channels + c;
            float mn = src[0], mx = src[0];
            double sum = 0.0, sum2 = 0.0;
            for (int64_t j = 0; j < k; ++j) {
                const float x = src[j * channels];
                mn = std::min(mn, x);
                mx = std::max(mx, x);
                sum += x;
                sum2 += double(x) * x;
            }
            if (e.length == 0) {
                e.minValue = mn;
                e.maxValue = mx;
                e.sum = sum;
                e.sum2 = sum2;
            } else {
                e.minValue = std::min(e.minValue, mn);
                e.maxValue = std::max(e.maxValue, mx);
                e.sum += sum;
                e.sum2 += sum2;
            }
            e.length += k;
            taken += k;
        }
        if (taken >= n || i + 1 >= p->endIndex[c]) break;
        AUDIOBLOCKS_UnpipeBlock(e.block);
        ++i;
        p->currentIndex[c] = i;
        list->entries[i].position = e.position + e.length;
    }
    return taken;
}

// Shifts the positions of the entries after index by delta, up to (not including) stop.
void pipeShift(_AUDIOBLOCKSLIST* list, int64_t index, int64_t stop, int64_t delta) {
    for (int64_t i = index + 1; i < stop; ++i)
        list->entries[i].position += delta;
}

int64_t pipeWrite(_AUDIOPIPE* p, const float* frames, int64_t n, bool overlap) {
    const char* name = overlap ? "AUDIOSIGNAL_OverlapToPipe" : "AUDIOSIGNAL_AppendToPipe";
    if (!pipeUsable(p, overlap ? name : "AUDIOSIGNAL_AppenToPipe")) return 0;
    if (!frames || n <= 0) return 0;
    _AUDIOSIGNAL* s = p->signal;
    int64_t written = 0;
    int64_t dataEnd = INT64_MAX;
    {
        std::lock_guard lock(p->mutex);
        WriteAccess access(s);
        if (p->freeSamples < n) {
            const int64_t g = std::max(p->growBlocks, (n - p->freeSamples) / kPipeBlock + 1);
            if (!pipeReserve(p, g)) {
                ZKDEBUG_Error(1001, "%s: out of memory, %lld captured frames refused", name, (long long)n);
                return 0;
            }
        }
        if (!pipeProvideBlocks(p, n)) {
            ZKDEBUG_Error(1001, "%s: out of memory, %lld captured frames refused", name, (long long)n);
            return 0;
        }
        int64_t emptiedMin = INT64_MAX;
        for (int c = 0; c < pipeChannels(p); ++c) {
            _AUDIOBLOCKSLIST* list = s->channelBlocks[c];
            int64_t end = 0;
            const int64_t taken = pipeWriteChannel(p, c, frames, n, &end);
            dataEnd = std::min(dataEnd, end);
            const int64_t last = p->currentIndex[c];
            if (!overlap) {
                pipeShift(list, last, list->count, taken);
                list->numSamples += taken;
            } else {
                pipeShift(list, last, p->endIndex[c], taken);
                // The same number of samples is consumed from the entries after the run.
                int64_t consume = taken, emptied = 0;
                const int64_t runEnd = list->entries[last].position + list->entries[last].length;
                while (consume > 0 && p->endIndex[c] < list->count) {
                    _AUDIOBLOCKSLISTENTRY& e = list->entries[p->endIndex[c]];
                    if (e.length > consume) {
                        e.position += consume;
                        e.offset += consume;
                        e.length -= consume;
                        AUDIOBLOCKS_GetStats(e.block, e.offset, e.length, &e.minValue, &e.maxValue, &e.sum,
                                             &e.sum2);
                        consume = 0;
                        break;
                    }
                    consume -= e.length;
                    if (e.block) AUDIOBLOCKS_Delete(e.block);
                    e = _AUDIOBLOCKSLISTENTRY{};
                    e.gain = 1.0f;
                    e.position = runEnd;
                    ++p->endIndex[c];
                    ++emptied;
                }
                // Grows only by what ran past the end.
                list->numSamples += consume;
                emptiedMin = std::min(emptiedMin, emptied);
            }
            s->numFrames = std::max(s->numFrames, list->numSamples);
            written = taken;
        }
        if (!overlap) {
            if (dataEnd != INT64_MAX && written > 0) AUDIOSIGNAL_OffsetAllRegions(s, dataEnd, written);
            p->freeSamples -= written;
        } else {
            const int64_t emptied = emptiedMin == INT64_MAX ? 0 : emptiedMin;
            p->freeSamples -= written - kPipeBlock * emptied;
            p->reservedBlocks += emptied;
        }
        p->position += written;
    }
    AUDIOSIGNAL_NotifyChange(s, false);
    return written;
}

int64_t pipeWrite16(_AUDIOPIPE* p, const int16_t* frames, int64_t n, bool overlap) {
    if (!p || !p->signal || !frames || n <= 0) return 0;
    const int channels = pipeChannels(p);
    std::vector<float> buffer;
    try {
        buffer.resize(size_t(n) * size_t(channels));
    } catch (...) {
        return 0;
    }
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = float(frames[i]) / 32768.0f;
    return pipeWrite(p, buffer.data(), n, overlap);
}

int64_t pipeBitStream(_AUDIOPIPE* p, const uint8_t* bytes, int64_t count, bool overlap) {
    if (!p || !bytes || count <= 0 || !p->decoder || !p->ringBuffer) return 0;
    std::lock_guard lock(p->mutex);
    const int channels = std::max(1, pipeChannels(p));
    int64_t written = 0;
    int64_t at = 0;
    while (at < count) {
        int64_t room = 0;
        void* area = ZKRINGBUFFER_GetWriteArea(p->ringBuffer, &room);
        const int64_t n = std::min(room, count - at);
        if (n > 0) {
            std::memcpy(area, bytes + at, size_t(n));
            ZKRINGBUFFER_CommitWrite(p->ringBuffer, n);
            at += n;
        }
        bool progressed = n > 0;
        while (ZKRINGBUFFER_BytesReadable(p->ringBuffer) > p->minInput) {
            int64_t readable = 0;
            const void* input = ZKRINGBUFFER_GetReadArea(p->ringBuffer, &readable);
            int used = int(std::min<int64_t>(readable, INT32_MAX));
            int samples = int(p->decodeCapacity);
            if (!AUDIODECOD_Decode(p->decoder, static_cast<const uint8_t*>(input), &used, p->decodeBuffer, &samples,
                                   0, false))
                return written;
            if (used <= 0 && samples <= 0) break;
            const int64_t frames = samples / channels;
            if (frames > 0) written += pipeWrite(p, p->decodeBuffer, frames, overlap);
            if (used > 0) ZKRINGBUFFER_Release(p->ringBuffer, used);
            progressed = true;
        }
        if (!progressed) break;
    }
    return written;
}

} // namespace

extern "C" {

_AUDIOPIPE* AUDIOSIGNAL_CreatePipeEx(_AUDIOSIGNAL* signal, int64_t position, _AUDIOCODER* decoder) {
    if (!signal || position < 0 || position > signal->numFrames || signal->format.numChannels < 1) return nullptr;
    if (signal->pipe) {
        ZKDEBUG_Error(-1, "AUDIOSIGNAL_CreatePipe: AudioSignal already have one pipe!");
        return nullptr;
    }
    if (decoder) {
        // Decoders that know their output format report it over the signal's.
        _audio_format f = signal->format;
        if (!AUDIODECOD_GetAudioFormat(decoder, &f) || f.sampleRate != signal->format.sampleRate ||
            f.numChannels != signal->format.numChannels)
            return nullptr;
    }
    auto* p = new (std::nothrow) _AUDIOPIPE;
    if (!p) return nullptr;
    p->memory = ZKMEM_CreateMemDescrEx("PipeMemory", 0, 0);
    p->signal = AUDIOSIGNAL_GetReference(signal);
    p->position = p->startPosition = position;
    auto discard = [p, signal]() -> _AUDIOPIPE* {
        {
            std::lock_guard lock(signal->mutex);
            if (signal->pipe == p) signal->pipe = nullptr;
        }
        if (p->ringBuffer) ZKRINGBUFFER_Destroy(p->ringBuffer);
        if (p->signal) AUDIOSIGNAL_Destroy(p->signal);
        if (p->memory) ZKMEM_DisposeMemDescr(p->memory);
        delete p;
        return nullptr;
    };
    if (!p->memory || !p->signal) return discard();
    {
        std::lock_guard lock(signal->mutex);
        if (signal->pipe) {
            ZKDEBUG_Error(-1, "AUDIOSIGNAL_CreatePipe: AudioSignal already have one pipe!");
            p->signal = nullptr;
            AUDIOSIGNAL_Destroy(signal);
            ZKMEM_DisposeMemDescr(p->memory);
            delete p;
            return nullptr;
        }
        signal->pipe = p;
    }
    if (!pipeOpen(p)) return discard();
    if (decoder) {
        p->decoder = decoder;
        p->minInput = std::max(1, AUDIOCODEC_GetMaxStreamBytes(decoder));
        p->ringBuffer = ZKRINGBUFFER_NewEx(int64_t(p->minInput) * 5, 0);
        p->decodeCapacity = uint32_t(std::max(1, AUDIOCODEC_GetMaxSamplesPerFrame(decoder)));
        p->decodeBuffer = ZKMEM_NewFloatVector(p->memory, p->decodeCapacity);
        if (!p->ringBuffer || !p->decodeBuffer) {
            pipeCloseState(p);
            return discard();
        }
    }
    return p;
}

int64_t AUDIOSIGNAL_AppendToPipe(_AUDIOPIPE* pipe, const float* frames, int64_t count) {
    return pipeWrite(pipe, frames, count, false);
}

int64_t AUDIOSIGNAL_OverlapToPipe(_AUDIOPIPE* pipe, const float* frames, int64_t count) {
    return pipeWrite(pipe, frames, count, true);
}

int64_t AUDIOSIGNAL_AppendToPipe16(_AUDIOPIPE* pipe, const int16_t* frames, int64_t count) {
    return pipeWrite16(pipe, frames, count, false);
}

int64_t AUDIOSIGNAL_OverlapToPipe16(_AUDIOPIPE* pipe, const int16_t* frames, int64_t count) {
    return pipeWrite16(pipe, frames, count, true);
}

int64_t AUDIOSIGNAL_AppendBitStreamToPipe(_AUDIOPIPE* pipe, const uint8_t* bytes, int64_t count) {
    return pipeBitStream(pipe, bytes, count, false);
}

int64_t AUDIOSIGNAL_OverlapBitStreamToPipe(_AUDIOPIPE* pipe, const uint8_t* bytes, int64_t count) {
    return pipeBitStream(pipe, bytes, count, true);
}

ReturnStatus AUDIOSIGNAL_ReplaceSignalToPipe(_AUDIOPIPE* pipe, _AUDIOSIGNAL* signal, int64_t position) {
    if (!pipe || !pipe->signal || !signal) return 0;
    if (pipe->decoder) {
        ZKDEBUG_Warning(-1, "AUDIOSIGNAL_ReplaceSignalToPipe: Cannot replace signal in a encoded pipe!");
        return 0;
    }
    if (position < 0 || position > signal->numFrames || signal->format.numChannels < 1) return 0;
    std::lock_guard lock(pipe->mutex);
    {
        std::lock_guard guard(signal->mutex);
        if (signal->pipe && signal != pipe->signal) return 0;
    }
    pipeCloseState(pipe);
    _AUDIOSIGNAL* old = pipe->signal;
    {
        std::lock_guard guard(old->mutex);
        old->pipe = nullptr;
    }
    pipe->signal = AUDIOSIGNAL_GetReference(signal);
    AUDIOSIGNAL_Destroy(old);
    if (!pipe->signal) return 0;
    pipe->position = pipe->startPosition = position;
    {
        std::lock_guard guard(signal->mutex);
        signal->pipe = pipe;
    }
    return pipeOpen(pipe) ? 1 : 0;
}

ReturnStatus AUDIOSIGNAL_ClosePipe(_AUDIOPIPE* pipe) {
    if (!pipe || !pipe->signal) return 0;
    _AUDIOSIGNAL* s = pipe->signal;
    {
        std::lock_guard lock(pipe->mutex);
        pipeCloseState(pipe);
        std::lock_guard guard(s->mutex);
        if (s->pipe == pipe) s->pipe = nullptr;
    }
    AUDIOSIGNAL_Destroy(s);
    if (pipe->ringBuffer) ZKRINGBUFFER_Destroy(pipe->ringBuffer);
    if (pipe->memory) ZKMEM_DisposeMemDescr(pipe->memory);
    delete pipe;
    return 1;
}

_AUDIOPIPE* AUDIOSIGNAL_Pipe(_AUDIOSIGNAL* signal) {
    if (!signal) return nullptr;
    std::lock_guard lock(signal->mutex);
    return signal->pipe;
}

int AUDIOSIGNAL_PipeActive(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    std::lock_guard lock(signal->mutex);
    return signal->pipe && signal->pipe->active ? 1 : 0;
}

int AUDIOSIGNAL_WaitUntilPipeClose(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    if (!AUDIOSIGNAL_PipeActive(signal)) return 1;
    _AUDIOSIGNAL* held = AUDIOSIGNAL_GetReference(signal);
    int result = 0;
    for (int i = 0; i < 11; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!AUDIOSIGNAL_PipeActive(signal)) {
            result = 1;
            break;
        }
    }
    if (held) AUDIOSIGNAL_Destroy(held);
    return result;
}

int64_t AUDIOSIGNAL_PipeStartPosition(_AUDIOPIPE* pipe) {
    return pipe ? pipe->startPosition : -1;
}

int64_t AUDIOSIGNAL_PipePosition(_AUDIOPIPE* pipe) {
    return pipe ? pipe->position : -1;
}

int64_t AUDIOSIGNAL_PipeDuration(_AUDIOPIPE* pipe) {
    return pipe ? pipe->position - pipe->startPosition : -1;
}

} // extern "C"
