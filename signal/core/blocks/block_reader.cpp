// Reading and measuring one block through a reading transform (value = gain x raw + bias). Whole-block
// answers come from the stored extremes and the 256-sample chunk summaries, so long signals are
// measured without loading their samples. The silent block reads as zeros through the transform.
#include "block_cache.h"
#include "block_math.h"

#include "zavokit/zk_debug.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

using namespace zavo::blocks;

namespace {

constexpr float kClipLimit = 0.9999f;

int64_t floorTo(int64_t v, int64_t m) {
    return v >= 0 ? v / m * m : -((-v + m - 1) / m) * m;
}
int64_t ceilTo(int64_t v, int64_t m) {
    return -floorTo(-v, m);
}

// Clips [from, from + n) to the block: a negative from moves to 0 and shortens n.
bool clipRange(int64_t& from, int64_t& n, int64_t end = kSamples) {
    if (from < 0) {
        n += from;
        from = 0;
    }
    if (from >= end) return false;
    n = std::min(n, end - from);
    return n > 0;
}

// Raw extremes transformed: a negative gain swaps their roles.
void transformExtremes(float rawMin, float rawMax, float gain, float bias, float& mn, float& mx) {
    if (gain >= 0.0f) {
        mn = gain * rawMin + bias;
        mx = gain * rawMax + bias;
    } else {
        mn = gain * rawMax + bias;
        mx = gain * rawMin + bias;
    }
}

void widen(float* mn, float* mx, float lo, float hi) {
    if (mn) *mn = std::min(*mn, lo);
    if (mx) *mx = std::max(*mx, hi);
}

// Extremes of the chunks [first, last) of the info record.
void chunkExtremes(const _AUDIOBLOCKINFO* info, int64_t first, int64_t last, float& mn, float& mx) {
    mn = FLT_MAX;
    mx = -FLT_MAX;
    for (int64_t c = first; c < last; ++c) {
        mn = std::min(mn, info->chunkMin[c]);
        mx = std::max(mx, info->chunkMax[c]);
    }
}

// Number of samples a strided read takes from start (step > 0, up to the block end) or back to
// base (step < 0, never before it); never more than n.
int64_t stridedCount(int64_t base, int64_t offset, int64_t n, int64_t step) {
    const int64_t start = base + offset;
    if (n <= 0 || base < 0 || offset < 0 || start >= kSamples || step == 0) return 0;
    // Samples start + k * step for k = 0, 1, ... that stay inside [base, kSamples).
    const int64_t left =
        step > 0 ? (kSamples - 1 - start) / step + 1 : (step < -kSamples ? 0 : offset / -step) + 1;
    return std::min(n, left);
}

// A strided read: body(x, count) with x at sample base + offset of the loaded block. Answers the
// samples covered, or -1 when the block's samples cannot be loaded.
template <class Body>
int64_t stridedRead(_AUDIOBLOCK* block, const float* buffer, int64_t base, int64_t offset, int64_t n,
                    int64_t step, Body&& body) {
    if (!block || !buffer || !ready()) return 0;
    const int64_t count = stridedCount(base, offset, n, step);
    if (count == 0) return 0;
    DataPin pin(block);
    if (!pin) return -1;
    body(pin.samples() + base + offset, count);
    return count;
}

template <class T> T clipWord(float v, float scale, float lo, float hi) {
    const float x = v * scale;
    if (!(x == x)) return 0;
    if (x >= hi) return static_cast<T>(hi);
    if (x <= lo) return static_cast<T>(lo);
    return static_cast<T>(x);
}

template <class T>
int64_t readWords(_AUDIOBLOCK* block, T* buffer, int64_t from, int64_t n, int64_t index, int64_t stride,
                  float gain, float bias, float scale, float lo, float hi) {
    if (!block || !buffer || from < 0 || from >= kSamples || n <= 0 || !ready()) return 0;
    const int64_t count = std::min({n, kSamples, kSamples - from});
    DataPin pin(block);
    if (!pin) return 0;
    const float* x = pin.samples() + from;
    T* out = buffer + index;
    for (int64_t k = 0; k < count; ++k)
        out[k * stride] = clipWord<T>(gain * x[k] + bias, scale, lo, hi);
    return count;
}

// Transformed extremes of [from, from + n) for the one-value queries; false when there is nothing
// to measure (they answer 0).
bool transformedExtremes(_AUDIOBLOCK* block, int64_t from, int64_t n, float gain, float bias, float& mn,
                         float& mx) {
    if (!block || !ready()) return false;
    const bool whole = from <= 0 && n + std::min<int64_t>(from, 0) >= kSamples;
    if (!clipRange(from, n)) return false;
    if (isZero(block)) {
        mn = mx = bias;
        return true;
    }
    float rawMin, rawMax;
    if (whole) {
        rawMin = block->minValue;
        rawMax = block->maxValue;
    } else {
        DataPin pin(block);
        if (!pin) return false;
        rangeMinMax(pin.samples() + from, n, rawMin, rawMax);
    }
    transformExtremes(rawMin, rawMax, gain, bias, mn, mx);
    return true;
}

// Raw sum and sum of squares of [from, from + n) of a block that holds samples, with the number
// of samples they cover: the whole block from its summary, a part from its samples.
bool rawSums(_AUDIOBLOCK* block, int64_t from, int64_t n, double& s, double& q, int64_t& c) {
    if (from == 0 && n >= kSamples) {
        InfoPin info(block);
        if (!info) return false;
        s = info.info()->sum;
        q = info.info()->sum2;
        c = block->numSamples;
        return true;
    }
    if (!clipRange(from, n, block->numSamples)) return false;
    DataPin pin(block);
    if (!pin) return false;
    rangeSums(pin.samples() + from, n, s, q);
    c = n;
    return true;
}

} // namespace

extern "C" {

int64_t AUDIOBLOCKS_GetSamplesEx(_AUDIOBLOCK* block, float* buffer, int64_t from, int64_t n, float gain,
                                 float bias) {
    if (!block || from < 0 || from > kSamples || !ready()) return 0;
    const int64_t count = std::max<int64_t>(0, std::min(n, kSamples - from));
    if (!buffer || count == 0) return count;
    DataPin pin(block);
    if (!pin) return 0;
    transformCopy(buffer, pin.samples() + from, count, gain, bias);
    return count;
}

int64_t AUDIOBLOCKS_GetSamplesInterleavedEx(_AUDIOBLOCK* block, float* buffer, int64_t base, int64_t offset,
                                            int64_t n, int64_t index, float gain, float bias, int64_t stride,
                                            int64_t step) {
    return stridedRead(block, buffer, base, offset, n, step, [&](const float* x, int64_t count) {
        float* out = buffer + index;
        if (stride == 1 && step == 1) {
            transformCopy(out, x, count, gain, bias);
        } else if (step == 1) {
            for (int64_t k = 0; k < count; ++k, out += stride)
                *out = gain * x[k] + bias;
        } else {
            for (int64_t k = 0; k < count; ++k)
                out[k * stride] = gain * x[k * step] + bias;
        }
    });
}

int64_t AUDIOBLOCKS_GetSamplesMixedEx(_AUDIOBLOCK* block, float* buffer, int64_t base, int64_t offset,
                                      int64_t n, int64_t step, float gain, float bias) {
    return stridedRead(block, buffer, base, offset, n, step, [&](const float* x, int64_t count) {
        for (int64_t k = 0; k < count; ++k)
            buffer[k] += gain * x[k * step] + bias;
    });
}

int64_t AUDIOBLOCKS_GetSamples16InterleavedEx(_AUDIOBLOCK* block, int16_t* buffer, int64_t from, int64_t n,
                                              int64_t index, int64_t stride, float gain, float bias) {
    return readWords<int16_t>(block, buffer, from, n, index, stride, gain, bias, 32768.0f, -32768.0f,
                              32767.0f);
}

int64_t AUDIOBLOCKS_GetSamples16Ex(_AUDIOBLOCK* block, int16_t* buffer, int64_t from, int64_t n, float gain,
                                   float bias) {
    return AUDIOBLOCKS_GetSamples16InterleavedEx(block, buffer, from, n, 0, 1, gain, bias);
}

int64_t AUDIOBLOCKS_GetSamples8InterleavedEx(_AUDIOBLOCK* block, int8_t* buffer, int64_t from, int64_t n,
                                             int64_t index, int64_t stride, float gain, float bias) {
    return readWords<int8_t>(block, buffer, from, n, index, stride, gain, bias, 128.0f, -128.0f, 127.0f);
}

float AUDIOBLOCKS_GetMaxEx(_AUDIOBLOCK* block, int64_t from, int64_t n, float gain, float bias) {
    float mn, mx;
    return transformedExtremes(block, from, n, gain, bias, mn, mx) ? mx : 0.0f;
}

float AUDIOBLOCKS_GetMinEx(_AUDIOBLOCK* block, int64_t from, int64_t n, float gain, float bias) {
    float mn, mx;
    return transformedExtremes(block, from, n, gain, bias, mn, mx) ? mn : 0.0f;
}

int AUDIOBLOCKS_GetMinMaxEx(_AUDIOBLOCK* block, int64_t from, int64_t n, float* min, float* max, float gain,
                            float bias) {
    if (!min && !max) return 0;
    if (!block || !ready()) {
        widen(min, max, 0.0f, 0.0f);
        return 0;
    }
    if (!clipRange(from, n)) return 1;
    if (isZero(block)) {
        widen(min, max, bias, bias);
        return 1;
    }
    float rawMin = FLT_MAX, rawMax = -FLT_MAX;
    if (from == 0 && n >= kSamples) {
        rawMin = block->minValue;
        rawMax = block->maxValue;
    } else {
        const int64_t end = from + n;
        const int64_t firstChunk = ceilTo(from, kChunk), lastChunk = floorTo(end, kChunk);
        if (firstChunk < lastChunk) {
            InfoPin info(block);
            if (!info) {
                widen(min, max, 0.0f, 0.0f);
                return 0;
            }
            chunkExtremes(info.info(), firstChunk / kChunk, lastChunk / kChunk, rawMin, rawMax);
        }
        const int64_t headEnd = firstChunk < lastChunk ? firstChunk : end;
        const int64_t tailStart = firstChunk < lastChunk ? lastChunk : end;
        if (headEnd > from || end > tailStart) {
            DataPin pin(block);
            if (!pin) {
                widen(min, max, 0.0f, 0.0f);
                return 0;
            }
            float lo, hi;
            if (headEnd > from) {
                rangeMinMax(pin.samples() + from, headEnd - from, lo, hi);
                rawMin = std::min(rawMin, lo);
                rawMax = std::max(rawMax, hi);
            }
            if (end > tailStart) {
                rangeMinMax(pin.samples() + tailStart, end - tailStart, lo, hi);
                rawMin = std::min(rawMin, lo);
                rawMax = std::max(rawMax, hi);
            }
        }
    }
    float mn, mx;
    transformExtremes(rawMin, rawMax, gain, bias, mn, mx);
    widen(min, max, mn, mx);
    return 1;
}

int AUDIOBLOCKS_DisplayMinMaxEx(_AUDIOBLOCK* block, int64_t from, int64_t n, int64_t lowLimit,
                                int64_t highLimit, int exact, float gain, float bias, float* min,
                                float* max) {
    if (!block || (!min && !max) || !ready()) return 0;
    if (n <= 0) return 1;
    if (isZero(block)) {
        widen(min, max, bias, bias);
        return 1;
    }
    float rawMin, rawMax;
    const int64_t roundedStart = floorTo(from, kChunk), roundedEnd = ceilTo(from + n, kChunk);
    if (!exact && roundedStart >= lowLimit && roundedEnd <= highLimit && roundedStart >= 0 &&
        roundedEnd <= kSamples) {
        InfoPin info(block);
        if (!info) return 0;
        chunkExtremes(info.info(), roundedStart / kChunk, roundedEnd / kChunk, rawMin, rawMax);
    } else {
        if (!clipRange(from, n)) return 1;
        DataPin pin(block);
        if (!pin) return 0;
        rangeMinMax(pin.samples() + from, n, rawMin, rawMax);
    }
    float mn, mx;
    transformExtremes(rawMin, rawMax, gain, bias, mn, mx);
    widen(min, max, mn, mx);
    return 1;
}

int64_t AUDIOBLOCKS_GetNumClipsEx(_AUDIOBLOCK* block, int64_t from, int64_t n, float gain, float bias) {
    if (!block || !ready()) return 0;
    if (isZero(block)) return std::fabs(bias) > kClipLimit && clipRange(from, n) ? n : 0;
    if (std::fabs(gain * block->maxValue + bias) <= kClipLimit &&
        std::fabs(gain * block->minValue + bias) <= kClipLimit)
        return 0;
    if (!clipRange(from, n, block->numSamples)) return 0;
    DataPin pin(block);
    if (!pin) return 0;
    return countClips(pin.samples() + from, n, gain, bias, kClipLimit);
}

int64_t AUDIOBLOCKS_GetSamplePosition(_AUDIOBLOCK* block, int64_t from, int64_t n, float gain, float bias,
                                      float value) {
    if (!block || !ready()) return 0;
    if (!clipRange(from, n, block->numSamples)) return 0;
    if (isZero(block)) return 0;
    DataPin pin(block);
    if (!pin) return 0;
    const float* x = pin.samples() + from;
    for (int64_t k = 0; k < n; ++k)
        if (gain * x[k] + bias == value) return k;
    return 0;
}

double AUDIOBLOCKS_GetSumEx(_AUDIOBLOCK* block, int64_t from, int64_t n, float gain, float bias) {
    if (!block || !ready()) return 0.0;
    if (isZero(block)) return clipRange(from, n) ? static_cast<double>(n) * bias : 0.0;
    double s, q;
    int64_t c;
    if (!rawSums(block, from, n, s, q, c)) return 0.0;
    return gain * s + static_cast<double>(c) * bias;
}

double AUDIOBLOCKS_GetSum2Ex(_AUDIOBLOCK* block, int64_t from, int64_t n, float gain, float bias) {
    if (!block || !ready()) return 0.0;
    const double g = gain, b = bias;
    if (isZero(block)) return clipRange(from, n) ? static_cast<double>(n) * b * b : 0.0;
    double s, q;
    int64_t c;
    if (!rawSums(block, from, n, s, q, c)) return 0.0;
    return g * g * q + 2.0 * g * b * s + static_cast<double>(c) * b * b;
}

int AUDIOBLOCKS_GetStats(_AUDIOBLOCK* block, int64_t from, int64_t n, float* min, float* max, double* sum,
                         double* sum2) {
    if (min) *min = 0.0f;
    if (max) *max = 0.0f;
    if (sum) *sum = 0.0;
    if (sum2) *sum2 = 0.0;
    if (!block || !ready()) return 0;
    if (isZero(block)) return 1;
    if (!clipRange(from, n)) {
        if (min) *min = FLT_MAX;
        if (max) *max = -FLT_MAX;
        return 1;
    }
    DataPin pin(block);
    if (!pin) return 0;
    float lo, hi;
    rangeMinMax(pin.samples() + from, n, lo, hi);
    if (min) *min = lo;
    if (max) *max = hi;
    const int64_t written = std::clamp<int64_t>(std::min<int64_t>(from + n, block->numSamples) - from, 0, n);
    double s = 0.0, q = 0.0;
    if (written > 0) rangeSums(pin.samples() + from, written, s, q);
    if (sum) *sum = s;
    if (sum2) *sum2 = q;
    return 1;
}

} // extern "C"
