// Runs connected effect paths over samples the way the signal core does: a feeder thread fills
// the input safe buffer, the calling thread drains the output buffer.
#pragma once

#include "zavosignal/audio_fxpath.h"

#include <cstdint>
#include <vector>

struct PathRun {
    bool executed = false;
    std::vector<float> out;
    int destroyed = -1; // AUDIOFX_DestroyPath's answer
};

struct PathRunOptions {
    int64_t feedFrames = 1000;    // frames per write of the feeder
    int64_t inputBytes = 1 << 20; // capacity of the caller's two buffers
    int64_t outputBytes = 1 << 20;
    bool waitBeforeDestroy = true; // AUDIOFX_Wait before AUDIOFX_DestroyPath
};

// Connects, executes, feeds and drains, then cancels the input (a feeder still blocked after an
// early end of the output wakes up), waits and destroys the path.
PathRun runPath(_AUDIOFXPATH* path, const std::vector<float>& in, const PathRunOptions& options = {});

// Interleaved test signal: channel c of frame f is amplitude * sin(step * (c + 1) * f).
std::vector<float> sineFrames(int64_t frames, int channels, double step = 0.01, double amplitude = 0.5);
