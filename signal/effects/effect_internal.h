// Inside the effect registry and paths: the path and stage records and helpers shared by the
// registry, the path builder and the stage threads.
#pragma once

#include "zavosignal/audio_effect.h"
#include "zavosignal/audio_fxpath.h"

#include "zavokit/zk_mem.h"
#include "zavokit/zk_thread.h"

#include <atomic>
#include <cstdarg>
#include <string>

// One stage of a path: an effect instance and the buffers around it.
struct _AUDIOFXINSTANCE {
    const _AUDIOEFFECTFILTER* descriptor = nullptr;
    void* handle = nullptr;
    _AUDIOFORMAT inputFormat{};
    _AUDIOFORMAT outputFormat{};
    _SAFEBUFFER* inputBuffer = nullptr;
    _SAFEBUFFER* outputBuffer = nullptr; // created by AUDIOFX_ConnectBuffers for all but the last stage
    int32_t bufferBytes = 0;
    _ZKTHREAD* thread = nullptr;
    std::atomic<bool> bypass{false}; // written by any thread, read by the stage for every block
    int32_t extraTracks = 0;         // running total written by AUDIOFX_CountExtraTracks

    int32_t initialDelay = 0;
    bool ownsOutput = false; // the output buffer is one of the path's inner buffers
    _AUDIOFXPATH* path = nullptr;
};

struct _AUDIOFXPATH {
    _ZKMEMDESCR* memory = nullptr;
    std::atomic<int> state{AUDIOFX_STATE_BUILT};
    _AUDIOFORMAT inputFormat{};
    _AUDIOFORMAT outputFormat{};
    _AUDIOFXINSTANCE* stages[AUDIOFX_MAX_STAGES] = {};
    std::atomic<bool> bypass{false};
    bool allowReconfigure = false;
    bool regionsOnly = false;
    int32_t count = 0;
    _SAFEBUFFER* inputBuffer = nullptr;
    _SAFEBUFFER* outputBuffer = nullptr;

    bool connected = false;
    // Stage threads wait here until every thread of the run exists: 0 closed, 1 run, 2 abandon.
    std::atomic<int> gate{0};
    // A stage that ended with 0, kept across AUDIOFX_Wait so AUDIOFX_DestroyPath still reports it.
    std::atomic<bool> failed{false};
    // Scratch of AUDIOFX_ProcessSamples, kept between calls.
    float* scratch = nullptr;
    int64_t scratchFloats = 0;
};

namespace zavo::signal::fx {

// Class names are equal ignoring case over their whole length.
bool sameClassName(const char* a, const char* b);
// First registered descriptor of that class name, or null.
const _AUDIOEFFECTFILTER* findEffect(const char* name);
// Format mask test, then SupportsFormat when set.
bool acceptsFormat(const _AUDIOEFFECTFILTER* descriptor, const _AUDIOFORMAT* format, const char* params);
bool bracketsBalanced(const std::string& chain);

// Body of a stage thread (argument: the stage).
int stageThread(void* stage);

inline bool isSynchronous(const _AUDIOEFFECTFILTER* d) {
    return (d->flags & AUDIOFX_FLAG_SYNCHRONOUS) != 0;
}

inline int64_t frameBytes(const _AUDIOFORMAT& format) {
    return int64_t(format.numChannels > 0 ? format.numChannels : 1) * int64_t(sizeof(float));
}

// Copies frames between interleaved buffers of possibly different channel counts: common channels
// are copied, extra output channels cleared. The two may overlap when the counts are equal.
void copyFrames(const float* in, int inChannels, float* out, int outChannels, int64_t frames);

} // namespace zavo::signal::fx
