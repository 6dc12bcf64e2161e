// Helpers the engine benchmarks share: a wall clock and a noise-filled stereo document.
#pragma once

#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"
#include "zavo/zavo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

// A long stereo signal of rate and frames as a long recording's block lists look: a tone under a
// slow swell, as entries over a few shared blocks (bits 0 keeps floats).
inline _AUDIOSIGNAL* sharedBlocksSignal(int rate, int64_t frames, int bits) {
    const int64_t seedFrames = 16LL * AUDIOBLOCK_SAMPLES;
    _AUDIOSIGNAL* out = bits > 0 ? AUDIOSIGNAL_New("sr=%d,nc=2,nbits=%d", rate, bits) : AUDIOSIGNAL_New("sr=%d,nc=2", rate);
    _AUDIOSIGNALSTATE st;
    AUDIOSIGNAL_SaveState(out, &st);
    for (int c = 0; c < 2; ++c) {
        std::vector<float> x(static_cast<size_t>(seedFrames));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float>((0.2 + 0.7 * std::fabs(std::sin(i * 2e-5 + c))) * std::sin(i * 0.0577));
        _AUDIOBLOCKSLIST* seed = AUDIOBLOCKSLIST_Create(32);
        AUDIOBLOCKSLIST_AppendSamplesEx(seed, x.data(), seedFrames, 0);
        _AUDIOBLOCKSLIST* list = AUDIOBLOCKSLIST_Create(AUDIOBLOCKSLIST_Samples2Blocks(frames));
        for (int64_t done = 0; done < frames;) {
            const int64_t n = std::min(seedFrames, frames - done);
            AUDIOBLOCKSLIST_CopyAppend(seed, 0, n, list);
            done += n;
        }
        AUDIOBLOCKSLIST_Destroy(seed);
        if (st.blockLists[c]) AUDIOBLOCKSLIST_Destroy(st.blockLists[c]);
        st.blockLists[c] = list;
    }
    st.numFrames = frames;
    AUDIOSIGNAL_RestoreState(out, &st);
    return out;
}

inline double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Stereo 16-bit signal of frames frames of fixed-seed noise, written one second at a time.
inline _AUDIOSIGNAL* noiseSignal(int rate, int64_t frames) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=2,nbits=16", rate);
    std::vector<float> chunk(size_t(rate) * 2);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    for (auto& x : chunk) x = d(rng);
    AUDIOSIGNAL_GetWriteAccess(s);
    for (int64_t at = 0; at < frames; at += rate)
        _AUDIOSIGNAL_AppendInterleaved(s, chunk.data(), std::min<int64_t>(rate, frames - at));
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return s;
}

// A float signal of frames frames of silence in channels channels, written in 1 Mi-sample chunks.
inline _AUDIOSIGNAL* silentSignal(int rate, int channels, int64_t frames) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=%d", rate, channels);
    std::vector<float> zeros(1 << 20, 0.0f);
    AUDIOSIGNAL_GetWriteAccess(s);
    for (int64_t done = 0; done < frames;) {
        const int64_t n = std::min<int64_t>(frames - done, static_cast<int64_t>(zeros.size()) / channels);
        _AUDIOSIGNAL_AppendInterleaved(s, zeros.data(), n);
        done += n;
    }
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return s;
}

// A quiet document over noiseSignal(), with no undo steps for selection changes.
inline _ZAVOAUDIO* noiseDocument(int rate, int64_t frames) {
    _ZAVOAUDIO* h = ZAVOAUDIO_NewFromSignalEx(noiseSignal(rate, frames), false, ZAVOAUDIO_NEW_QUIET);
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.editoptions.create_undo_for_selection_operations=0");
    return h;
}

} // namespace bench
