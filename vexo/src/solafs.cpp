// SOLAFS: synchronized overlap-add with fixed synthesis, one channel of interleaved audio, with a
// ratio that may change while it runs and a table that maps output positions back to input.
//
// Positions are kept in 64 bits and the analysis position is computed in double precision, so
// that long streams (beyond 2^24 samples) keep exact positions.
#include "vexo/vexo_mclt.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_mem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMaxSegments = 256;
constexpr int kDecimation = 8;
constexpr int kSearchStep = 4;
constexpr int kMaxWindowMs = 1000;
constexpr int kMaxSampleRate = 1536000;
// Largest ratio the input buffer (at least 8 windows) can serve.
constexpr float kMaxRatio = 8.0f;

struct Segment {
    int64_t inStart;
    int64_t inEnd;
    int64_t outEnd;
    float ratio;
};

} // namespace

struct _VEXO_SOLAFS {
    _ZKMEMDESCR* memory;
    float ratio; // input samples per output sample
    int window;  // N
    int overlap; // L = N / 2
    int shift;   // N - L
    int searchRange;
    int64_t synthesisPos; // S
    int64_t offset;
    int64_t lag; // k
    int capacity;
    float* buffer;
    int64_t writePos;
    int64_t base;
    int64_t lastPos;
    int stride;
    float* ramp;
    float* tail;
    float* decimatedTail;
    int* decimatedIndex;
    Segment segments[kMaxSegments];
    int segmentCount;
    int current;
    int pending;
};

namespace {

inline int64_t analysisPos(double ratio, int64_t s, int64_t offset) {
    return static_cast<int64_t>(ratio * static_cast<double>(s) + static_cast<double>(offset));
}

inline float sampleAt(const _VEXO_SOLAFS* s, int64_t pos) {
    return s->buffer[pos - s->base];
}

// Frees a table entry by merging the two oldest entries that the output has already passed.
bool compactSegments(_VEXO_SOLAFS* s) {
    if (s->current < 2) return false;
    Segment& a = s->segments[0];
    const Segment& b = s->segments[1];
    const int64_t outSpan = b.outEnd;
    a.ratio = outSpan > 0 ? static_cast<float>(static_cast<double>(b.inEnd - a.inStart) / outSpan) : b.ratio;
    a.inEnd = b.inEnd;
    a.outEnd = b.outEnd;
    std::memmove(&s->segments[1], &s->segments[2], sizeof(Segment) * (s->segmentCount - 2));
    --s->segmentCount;
    --s->current;
    return true;
}

int64_t searchLag(_VEXO_SOLAFS* s, int64_t a) {
    const int L = s->overlap;
    const int taps = L / kDecimation;
    for (int i = 0; i < taps; ++i)
        s->decimatedTail[i] = s->tail[s->decimatedIndex[i] + L - 1];
    int64_t best = 0;
    float bestScore = 0.0f;
    const float* x0 = s->buffer + (a - s->base);
    for (int j = 0; j < s->searchRange / kSearchStep; ++j) {
        const float* x = x0 + kSearchStep * j;
        float dot = 0.0f;
        float energy = 0.0f;
        for (int i = 0; i < taps; ++i) {
            const float v = x[kDecimation * i];
            dot += s->decimatedTail[i] * v;
            energy += v * v;
        }
        const float score = dot / std::sqrt(1.0f + energy);
        if (score > bestScore) {
            bestScore = score;
            best = kSearchStep * j;
        }
    }
    return best;
}

} // namespace

extern "C" {

_VEXO_SOLAFS* VEXO_SolafsCreate(int windowMs, int sampleRate, int stride) {
    if (windowMs < 1 || windowMs > kMaxWindowMs || sampleRate < 1 || sampleRate > kMaxSampleRate ||
        stride < 1) {
        ZKDEBUG_Error(-1, "VEXO_SolafsCreate: invalid parameters (window %d ms, rate %d, stride %d)",
                      windowMs, sampleRate, stride);
        return nullptr;
    }
    const int n = static_cast<int>(static_cast<int64_t>(windowMs) * sampleRate / 1000) / 8 * 8;
    if (n < 16) {
        ZKDEBUG_Error(-1, "VEXO_SolafsCreate: window of %d ms at %d Hz is too short", windowMs, sampleRate);
        return nullptr;
    }
    _ZKMEMDESCR* memory = ZKMEM_CreateMemDescrEx("Solafs channel", 0, 0);
    if (!memory) return nullptr;
    auto* s = static_cast<_VEXO_SOLAFS*>(ZKMEM_NewEx(memory, sizeof(_VEXO_SOLAFS), 0));
    if (!s) {
        ZKMEM_DisposeMemDescr(memory);
        return nullptr;
    }
    s->memory = memory;
    s->ratio = 1.0f;
    s->window = n;
    s->overlap = n / 2;
    s->shift = n - s->overlap;
    s->searchRange = 2 * n;
    // One second of input, and never less than the frames one output block may need.
    s->capacity = std::max(sampleRate, 8 * n);
    s->stride = stride;
    const int L = s->overlap;
    s->buffer = ZKMEM_NewFloatVector(memory, s->capacity);
    s->ramp = ZKMEM_NewFloatVector(memory, L);
    s->tail = ZKMEM_NewFloatVector(memory, L);
    s->decimatedTail = ZKMEM_NewFloatVector(memory, L / kDecimation);
    s->decimatedIndex = static_cast<int*>(ZKMEM_NewEx(memory, sizeof(int) * (L / kDecimation), 0));
    if (!s->buffer || !s->ramp || !s->tail || !s->decimatedTail || !s->decimatedIndex) {
        ZKMEM_DisposeMemDescr(memory);
        return nullptr;
    }
    for (int i = 0; i < L; ++i)
        s->ramp[i] = static_cast<float>(i + 1) / static_cast<float>(L + 1);
    for (int i = 0; i < L / kDecimation; ++i)
        s->decimatedIndex[i] = kDecimation * i + 1 - L;
    s->writePos = L; // the first L samples are silence
    return s;
}

void VEXO_SolafsDestroy(_VEXO_SOLAFS* s) {
    if (s) ZKMEM_DisposeMemDescr(s->memory);
}

int VEXO_SolafsInputData(_VEXO_SOLAFS* s, int offset, const float* data, int frames, float ratio) {
    if (!s || !data || frames <= 0 || offset < 0) return 0;
    if (!(ratio > 0.0f) || !(ratio <= kMaxRatio)) {
        ZKDEBUG_Error(-1, "VEXO_SolafsInputData: invalid ratio %g", static_cast<double>(ratio));
        return 0;
    }
    const int L = s->overlap;
    // Drop input that no future frame can use.
    const int64_t a = analysisPos(s->ratio, s->synthesisPos, s->offset);
    const int64_t drop = a - s->base - L;
    if (drop > 0) {
        const int64_t kept = s->writePos - s->base - drop;
        if (kept > 0) std::memmove(s->buffer, s->buffer + drop, sizeof(float) * kept);
        s->base += drop;
    }
    const int n = static_cast<int>(std::min<int64_t>(frames, s->capacity - (s->writePos - s->base)));
    if (n <= 0) return 0;

    if (s->segmentCount == 0) {
        s->ratio = ratio;
        s->segments[0] = {0, 0, 0, ratio};
        s->segmentCount = 1;
        s->current = 1;
    } else if (ratio != s->segments[s->segmentCount - 1].ratio) {
        if (s->segmentCount == kMaxSegments && !compactSegments(s)) {
            ZKDEBUG_Warning(-1, "VEXO_SolafsInputData: too many ratio changes ahead of the output");
            return 0;
        }
        const int64_t start = s->writePos - L;
        s->segments[s->segmentCount] = {start, start, s->segments[s->segmentCount - 1].outEnd, ratio};
        ++s->segmentCount;
        ++s->pending;
    }

    float* dst = s->buffer + (s->writePos - s->base);
    for (int i = 0; i < n; ++i)
        dst[i] = data[offset + static_cast<int64_t>(i) * s->stride];
    s->writePos += n;

    Segment& last = s->segments[s->segmentCount - 1];
    last.inEnd += n;
    last.outEnd = static_cast<int64_t>(static_cast<double>(last.outEnd) + static_cast<double>(n) / ratio);
    return n;
}

int VEXO_SolafsOutputData(_VEXO_SOLAFS* s, int offset, float* out, int maxFrames) {
    if (!s || !out || offset < 0 || maxFrames <= 0) return 0;
    const int N = s->window;
    const int L = s->overlap;
    int written = 0;
    while (written + L <= maxFrames) {
        const int64_t a = analysisPos(s->ratio, s->synthesisPos, s->offset);
        if (s->writePos <= a + 4 * N) break;

        // The next frame, decided before anything changes so that a frame that lacks input waits.
        const int64_t nextS = s->synthesisPos + s->shift;
        float nextRatio = s->ratio;
        int64_t nextOffset = s->offset;
        bool advance = false;
        if (s->pending > 0 && s->current < s->segmentCount && s->segments[s->current].inStart <= a) {
            const float r = s->segments[s->current].ratio;
            if (r != s->ratio) {
                nextOffset =
                    static_cast<int64_t>(static_cast<double>(nextS) * s->ratio -
                                         static_cast<double>(nextS) * r + static_cast<double>(s->offset));
                nextRatio = r;
            }
            advance = true;
        }
        const int64_t nextA = analysisPos(nextRatio, nextS, nextOffset);
        if (nextA + s->searchRange + L > s->writePos) break; // only binds at large ratios

        for (int i = 0; i < L; ++i)
            s->tail[i] = sampleAt(s, s->lastPos + L + i);
        s->synthesisPos = nextS;
        s->ratio = nextRatio;
        s->offset = nextOffset;
        if (advance) {
            ++s->current;
            --s->pending;
        }
        const int64_t predicted = s->lag + nextA - nextS;
        s->lag = (predicted >= 0 && predicted <= s->searchRange) ? predicted : searchLag(s, nextA);
        s->lastPos = nextA + s->lag;

        const float* seg = s->buffer + (s->lastPos - s->base);
        for (int i = 0; i < L; ++i) {
            const float y = (1.0f - s->ramp[i]) * s->tail[i] + s->ramp[i] * seg[i];
            s->tail[i] = y;
            out[static_cast<int64_t>(written + i) * s->stride + offset] = y;
        }
        written += L;
    }
    return written;
}

int64_t VEXO_SolafsTranslateCursorPosition(_VEXO_SOLAFS* s, int64_t outputPos) {
    if (!s || s->current == 0) return 0;
    int idx = s->segmentCount - 1;
    for (int i = 0; i < s->segmentCount; ++i)
        if (s->segments[i].outEnd >= outputPos) {
            idx = i;
            break;
        }
    const int64_t start = idx > 0 ? s->segments[idx - 1].outEnd : 0;
    const Segment& seg = s->segments[idx];
    return static_cast<int64_t>(static_cast<double>(outputPos - start) * seg.ratio +
                                static_cast<double>(seg.inStart));
}

} // extern "C"
