// The spectrogram of a display channel: display data (analysis set-up and two images), the
// per-channel computation on a worker thread, and drawing through a colour map.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "render/speca_internal.h"
#include "vexo/vexo_scale.h"
#include "vexo/vexo_window.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_selection.h"
#include "zavo/zavo_state.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_settings.h"

using namespace zavo::render;

namespace {

std::atomic<uint64_t> specFftCount{0};
std::atomic<int64_t> specStampCounter{0};

constexpr int32_t kSpecMaxBins = 65536;
constexpr int64_t kSpecMaxPixels = 64LL * 1024 * 1024; // the largest image the canvas draws
constexpr int64_t kSpecNone = std::numeric_limits<int64_t>::min();

// The settings a spectrogram is computed with, bounded before anything is allocated.
struct SpecSettings {
    int32_t fftLength, windowSize, windowType, scaleKind;
    double dynamicRange, preEmphasis;
    uint8_t preEmphasisOn, normalize;
};

SpecSettings specBounded(const _ZAVOSTATE* st, bool* refused) {
    const ZavoSpectrogram def{};
    const ZavoSpectrogram& s = st ? st->spectrogram : def;
    SpecSettings r{s.fftLength, s.windowSize, s.windowKind, st ? st->sScaleKind : 0, s.dynamicRange,
                   s.preEmphasis, s.preEmphasisOn, s.normalize};
    *refused = false;
    int64_t minBins = ZKSETTINGS_GetIntEx(nullptr, "libzavo.spectral.min_num_bins=[%d]", 16);
    int64_t maxBins = ZKSETTINGS_GetIntEx(nullptr, "libzavo.spectral.max_num_bins=[%d]", 4096);
    minBins = std::clamp<int64_t>(minBins, 1, kSpecMaxBins);
    maxBins = std::clamp<int64_t>(maxBins, 1, kSpecMaxBins);
    const int64_t half = r.fftLength / 2;
    if (r.fftLength < 2 || r.fftLength % 2 != 0 || half < minBins || half > maxBins) {
        r.fftLength = def.fftLength;
        *refused = true;
    }
    r.windowSize = std::min(r.windowSize, r.fftLength);
    if (r.windowSize < 2) {
        r.windowSize = std::min(def.windowSize, r.fftLength);
        *refused = true;
    }
    if (!std::isfinite(r.dynamicRange) || r.dynamicRange <= 0) {
        r.dynamicRange = def.dynamicRange;
        *refused = true;
    }
    if (r.windowType < 0 || r.windowType >= VEXO_WINDOW_COUNT) {
        r.windowType = def.windowKind;
        *refused = true;
    }
    if (!std::isfinite(r.preEmphasis)) {
        r.preEmphasis = def.preEmphasis;
        *refused = true;
    }
    if (r.scaleKind < 0 || r.scaleKind > 3) r.scaleKind = 0;
    return r;
}

double specForward(int kind, double hz) {
    switch (kind) {
    case 1: return VEXOUTIL_Freq2Mels(hz);
    case 2: return VEXOUTIL_Freq2Bark(hz);
    case 3: return VEXOUTIL_Freq2LogFreq(hz);
    default: return hz;
    }
}

double specInverse(int kind, double x) {
    switch (kind) {
    case 1: return VEXOUTIL_Mels2Freq(x);
    case 2: return VEXOUTIL_Bark2Freq(x);
    case 3: return VEXOUTIL_LogFreq2Freq(x);
    default: return x;
    }
}

void specInvalidate(SpectralData* D) {
    D->changeTimeKey = 0;
    D->computeStamp = 0;
    if (D->starts) std::fill(D->starts, D->starts + D->capacity + 1, kSpecNone);
}

bool specMakeWindow(SpectralData* D) {
    std::fill(D->window, D->window + D->fftLength, 0.0f);
    if (!VEXO_CreateWindow(D->windowType, D->window, D->windowSize)) return false;
    D->windowNorm = VEXO_GetWindowNormFactor(D->window, D->windowSize);
    return true;
}

// The channel whose display data this is, so its worker can be joined before the data goes.
void specJoinOwner(DrawObject* d, void* data) {
    if (!d) return;
    for (int i = 0; i < kDisplayChannels; ++i) {
        DrawChannel& c = d->channels[i];
        if (c.data == data && c.worker) {
            ZKTHREAD_JoinThreadEx(c.worker, 0);
            c.worker = nullptr;
        }
    }
}

SpectralData* specCreate(DrawObject* d, const SpecSettings& s, int32_t capacity) {
    _ZKMEMDESCR* mem = ZKMEM_CreateMemDescrEx("Spectral Data Channel", 0, 10);
    if (!mem) return nullptr;
    void* block = ZKMEM_NewEx(mem, sizeof(SpectralData), alignof(SpectralData));
    if (!block) {
        ZKMEM_DisposeMemDescr(mem);
        return nullptr;
    }
    auto* D = new (block) SpectralData();
    D->memory = mem;
    D->capacity = capacity;
    D->fftLength = s.fftLength;
    D->bins = s.fftLength / 2 + 1;
    D->dynamicRange = s.dynamicRange;
    D->preEmphasis = s.preEmphasis;
    D->windowSize = s.windowSize;
    D->normalize = s.normalize;
    D->windowType = s.windowType;
    D->scaleKind = s.scaleKind;
    const int64_t n = s.fftLength;
    const int64_t pixels = static_cast<int64_t>(capacity) * D->bins;
    D->window = static_cast<float*>(ZKMEM_NewAligned(mem, n * 4, 32));
    D->frame = static_cast<float*>(ZKMEM_NewAligned(mem, n * 4, 32));
    D->preEmphAdjust = static_cast<float*>(ZKMEM_NewAligned(mem, n * 4, 32));
    D->image8 = static_cast<uint8_t*>(ZKMEM_NewAligned(mem, pixels, 16));
    D->image16 = static_cast<uint16_t*>(ZKMEM_NewAligned(mem, pixels * 2, 16));
    D->starts = static_cast<int64_t*>(ZKMEM_NewEx(mem, (static_cast<int64_t>(capacity) + 1) * 8, 16));
    if (!D->window || !D->frame || !D->preEmphAdjust || !D->image8 || !D->image16 || !D->starts) {
        ZKDEBUG_Log(1, "ZAVODRAW_CreateSpectralFormDisplayData: no memory for %d x %d levels", capacity, D->bins);
        ZKMEM_DisposeMemDescr(mem);
        return nullptr;
    }
    specMakeWindow(D);
    VEXO_CreatePreEmphAdjust(D->preEmphAdjust, s.fftLength, s.preEmphasis);
    D->preEmphCurve = s.preEmphasisOn ? D->preEmphAdjust : nullptr;
    D->scaleKindKey = -1;
    specInvalidate(D);
    (void)d;
    return D;
}

void specDispose(SpectralData* D, bool keepFft) {
    if (!keepFft) {
        if (D->complex) VEXO_DestroyComplexVector(D->complex);
        if (D->fft) VEXO_FFTProcDestroy(D->fft);
    }
    if (D->customMap) ZAVOCOLORMAP_DisposeCustomMap(&D->customMap);
    _ZKMEMDESCR* mem = D->memory;
    D->~SpectralData();
    ZKMEM_DisposeMemDescr(mem);
}

// The first sample of a column's frame: the frame is centred on the column's position.
int64_t specStart(const SpectralData* D, double position) {
    const double s = position - std::floor(D->windowSize / 2.0);
    return std::isfinite(s) ? static_cast<int64_t>(std::clamp(s, -9.2e18, 9.2e18)) : 0;
}

// One column: window-size samples from start through the window, the FFT, the power spectrum in
// dB and the 16-bit levels.
void specColumn(SpectralData* D, _AUDIOSIGNAL* signal, _ZAVOAUDIO* doc, int channel, int64_t start, int32_t c) {
    const int32_t N = D->fftLength, ws = D->windowSize, W = D->capacity;
    float* frame = D->frame;
    const FormWorkArgs& a = D->args;
    int got = -1;
    if (a.toolKind >= 1 && a.toolKind <= 7)
        got = _ZAVODRAW_GetPreviewSamples(doc, channel, &a.tool, start, frame, ws);
    if (got < 0) got = static_cast<int>(AUDIOSIGNAL_GetChannelSamplesEx(signal, channel, start, frame, ws, false));
    if (got < ws) std::fill(frame + std::max(got, 0), frame + ws, 0.0f);
    std::fill(frame + ws, frame + N, 0.0f);
    VEXO_ApplyWindow(D->window, frame, ws);
    const int n = VEXO_FFTProcExecutePSDEx(D->fft, frame, frame, D->complex);
    specFftCount.fetch_add(1, std::memory_order_relaxed);
    if (n <= 0) {
        for (int32_t k = 0; k < D->bins; ++k) D->image16[static_cast<int64_t>(k) * W + c] = 0;
        return;
    }
    VEXO_PSDtoDB(N, frame, frame, D->preEmphCurve, D->windowNorm, D->dynamicRange);
    const float range = static_cast<float>(D->dynamicRange);
    const int m = std::min(n, D->bins);
    for (int k = 0; k < m; ++k) {
        const float v = frame[k] * 65535.0f / range + 65535.0f;
        const uint16_t level = v > 65535.0f ? 65535 : v > 0.0f ? static_cast<uint16_t>(v) : 0;
        D->image16[static_cast<int64_t>(m - 1 - k) * W + c] = level;
    }
}

int specCompute(void* argument) {
    auto* D = static_cast<SpectralData*>(argument);
    const FormWorkArgs& a = D->args;
    DrawObject* d = a.draw;
    DrawChannel* ch = a.channel;
    _AUDIOSIGNAL* signal = ZAVOAUDIO_GetAudioSignal(d->document);
    const _ZAVOTIMEBASE* tb = d->mainTb;
    const int32_t W = D->capacity;
    if (!signal || AUDIOSIGNAL_NumFrames(signal) <= 0) {
        std::memset(D->image16, 0, static_cast<size_t>(W) * D->bins * 2);
        for (int32_t c = D->computeFirst; c <= D->computeLast; ++c) D->starts[c] = specStart(D, tb->columns[c]);
    } else {
        for (int32_t c = D->computeFirst; c <= D->computeLast; ++c) {
            const int64_t start = specStart(D, tb->columns[c]);
            specColumn(D, signal, d->document, ch->channel, start, c);
            D->starts[c] = start;
        }
    }
    return 1;
}

// Reuses the columns computed from frames the view still shows: moves them to their new columns
// and narrows the columns to compute to those that are left.
void specPlanColumns(SpectralData* D, const _ZAVOTIMEBASE* tb, int32_t width, int32_t first, int32_t last) {
    const int32_t cap = D->capacity;
    int64_t* starts = D->starts;
    if (D->stepKey != tb->step || D->columnCount != width || !(tb->step > 0)) {
        std::fill(starts, starts + cap + 1, kSpecNone);
    } else {
        int32_t ref = 0;
        while (ref < width && starts[ref] == kSpecNone) ++ref;
        const double shift =
            ref < width ? std::round(static_cast<double>(specStart(D, tb->columns[ref]) - starts[ref]) / tb->step) : 0;
        if (shift != 0 && std::fabs(shift) < width) {
            const int32_t s = static_cast<int32_t>(shift);
            const int32_t count = cap - std::abs(s);
            if (s > 0) {
                ZAVODRAW_SpectralFormMoveDisplayData_DEPRECATED_CAN_BE_DELETED(D, s, 0, count);
                ZKMEM_OverlapMemCopy(starts, starts + s, static_cast<int64_t>(count) * 8);
                std::fill(starts + count, starts + cap + 1, kSpecNone);
            } else {
                ZAVODRAW_SpectralFormMoveDisplayData_DEPRECATED_CAN_BE_DELETED(D, 0, -s, count);
                ZKMEM_OverlapMemCopy(starts - s, starts, static_cast<int64_t>(count) * 8);
                std::fill(starts, starts - s, kSpecNone);
                starts[cap] = kSpecNone;
            }
        } else if (shift != 0) {
            std::fill(starts, starts + cap + 1, kSpecNone);
        }
    }
    D->computeFirst = last + 2;
    D->computeLast = first - 1;
    for (int32_t c = first; c <= last + 1; ++c) {
        if (starts[c] == specStart(D, tb->columns[c])) continue;
        D->computeFirst = std::min(D->computeFirst, c);
        D->computeLast = std::max(D->computeLast, c);
    }
}

void specRecordKeys(SpectralData* D, const _ZAVOTIMEBASE* tb, int32_t width, int64_t changeTime,
                    const _ZAVOVISUALTOOLS& key) {
    D->columnCount = width;
    D->firstPositionKey = static_cast<int64_t>(tb->columns[0]);
    D->lastPositionKey = static_cast<int64_t>(tb->columns[width]);
    D->toolParameters = key;
    D->toolKindKey = D->args.toolKind;
    D->changeTimeKey = changeTime;
    D->stepKey = tb->step;
    D->computeStamp = ++specStampCounter;
}

// Derives the 8-bit rows along the frequency scale from the 16-bit levels.
void specConvert(SpectralData* D, double S, double N) {
    const int32_t B = D->bins, W = D->capacity, cols = std::clamp(D->columnCount, 0, W);
    int32_t lo16 = 0, m = 65535;
    if (D->normalize) {
        int32_t lo = 65535, hi = 0;
        for (int32_t r = 0; r < B; ++r) {
            const uint16_t* row = D->image16 + static_cast<int64_t>(r) * W;
            for (int32_t c = 0; c < cols; ++c) {
                lo = std::min<int32_t>(lo, row[c]);
                hi = std::max<int32_t>(hi, row[c]);
            }
        }
        lo16 = lo;
        m = hi - lo;
        if (m <= 0) {
            std::memset(D->image8, 0, static_cast<size_t>(W) * B);
            D->convertStamp = D->computeStamp;
            D->levelRange = 0;
            D->scaleKindKey = D->scaleKind;
            return;
        }
    }
    uint8_t table[65536];
    const float mf = static_cast<float>(m);
    for (int32_t v = 0; v < 65536; ++v) {
        if (v < lo16) {
            table[v] = 0;
            continue;
        }
        const float q = static_cast<float>(v - lo16) / mf * 255.0f;
        table[v] = q >= 255.0f ? 255 : static_cast<uint8_t>(q);
    }
    for (int32_t i = 0; i < B; ++i) {
        int64_t src = i;
        if (D->scaleKind != 0) {
            const float x = static_cast<float>(S / B * (B - i));
            const float hz = static_cast<float>(specInverse(D->scaleKind, x));
            const double r = std::floor(B - hz / N * B);
            src = std::isfinite(r) ? static_cast<int64_t>(std::clamp(r, 0.0, static_cast<double>(B - 1))) : 0;
        }
        const uint16_t* in = D->image16 + src * W;
        uint8_t* out = D->image8 + static_cast<int64_t>(i) * W;
        for (int32_t c = 0; c < cols; ++c) out[c] = table[in[c]];
    }
    D->convertStamp = D->computeStamp;
    D->levelRange = static_cast<float>(m);
    D->scaleKindKey = D->scaleKind;
}

int32_t specClampColumn(int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, hi)); }

} // namespace

namespace zavo::render {

bool SameToolParameters(const _ZAVOVISUALTOOLS* a, const _ZAVOVISUALTOOLS* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return ZAVOVISUALTOOLS_EqualParameters(a, b) != 0;
    if (a->kind == 0) return b->kind == 0;
    return std::memcmp(a, b, sizeof *a) == 0;
}

bool TakeToolParameters(DrawObject* d, DrawChannel* c, FormWorkArgs& args) {
    args.tool = _ZAVOVISUALTOOLS{};
    args.toolKind = args.toolPosition = args.toolSize = 0;
    if (!c->active || !d->last) return true;
    const int kind = ZAVOSTATE_VisualToolsKind(d->last);
    if (kind < 0 || kind > 8) return false;
    args.toolKind = kind;
    if (kind >= 1 && kind <= 7) {
        args.tool = d->last->vtParams;
        const _ZAVOTIMEBASE* tb = c->timeBase ? c->timeBase : d->mainTb;
        args.toolPosition = ZAVODRAW_VisualToolsLeftPosition(d, tb);
        args.toolSize = ZAVODRAW_VisualToolsSize(d, tb);
    }
    return true;
}

void SpectralVisibleRows(DrawObject* d, const DrawChannel* c, int64_t* f, int64_t* g, double* S, double* N) {
    const auto* D = static_cast<const SpectralData*>(c->data);
    const int32_t B = D->bins;
    const _ZAVOSCALEAREA& area = c->area.scale;
    // The layout keeps the shown range in hertz; the scale's units come from its converter.
    const int rate = ZAVOAUDIO_SampleRate(d->document);
    *N = rate > 0 ? rate / 2.0 : 1.0;
    const int kind = D->scaleKind;
    *S = specForward(kind, *N);
    const double lo = specForward(kind, area.bottomValue), hi = specForward(kind, area.topValue);
    *f = 0;
    *g = B;
    if (std::isfinite(*S) && *S > 0 && std::isfinite(lo) && std::isfinite(hi)) {
        if (lo > 0) {
            *f = static_cast<int64_t>(std::clamp(std::floor(lo / *S * B), 0.0, static_cast<double>(B - 1)));
            *g = B - *f;
        }
        if (*S > hi) {
            const double rows = std::floor(hi / *S * B - static_cast<double>(*f));
            *g = rows < 1 ? 1 : static_cast<int64_t>(std::min(rows, static_cast<double>(B)));
        }
        *g = std::clamp<int64_t>(*g, 1, B - *f);
    }
}

int32_t CanvasMaxWidth(DrawObject* d) {
    int32_t w = 0, h = 0;
    if (!d->canvas || !ZAVOCANVAS_GetMaxDimension(d->canvas, &w, &h) || w <= 0) w = ZAVOCANVAS_GetDisplayWidth();
    return std::clamp(w, 1, kMaxDimension);
}

} // namespace zavo::render

extern "C" {

ZAVO_API uint64_t ZAVODRAW_SpectralFormFFTCount(void) { return specFftCount.load(); }

ZAVO_API void* ZAVODRAW_CreateSpectralFormDisplayData(void* draw, void* data) {
    DrawObject* d = Draw(draw);
    if (!d) return data;
    auto* old = static_cast<SpectralData*>(data);
    bool refused = false;
    SpecSettings s = specBounded(d->last, &refused);
    const int32_t capacity = static_cast<int32_t>(ZKMEM_Align(static_cast<int64_t>(CanvasMaxWidth(d)) + 1, 16));
    // An image the canvas could not draw is not made: the default length instead.
    if (static_cast<int64_t>(capacity) * (s.fftLength / 2 + 1) > kSpecMaxPixels) {
        s.fftLength = ZavoSpectrogram{}.fftLength;
        s.windowSize = std::min(s.windowSize, s.fftLength);
        refused = true;
    }
    if (refused && (!old || old->fftLength != s.fftLength || old->windowSize != s.windowSize ||
                    old->windowType != s.windowType || old->dynamicRange != s.dynamicRange))
        ZKDEBUG_Log(1, "ZAVODRAW_CreateSpectralFormDisplayData: spectrogram settings out of range, defaults used");
    if (old) specJoinOwner(d, old);
    if (old && old->fftLength != s.fftLength) {
        specDispose(old, false);
        old = nullptr;
    }
    if (old && old->capacity < capacity) {
        SpectralData* fresh = specCreate(d, s, capacity);
        if (!fresh) return old;
        fresh->fft = old->fft;
        fresh->complex = old->complex;
        specDispose(old, true);
        return fresh;
    }
    if (!old) return specCreate(d, s, capacity);
    // Refresh: a change of the analysis recomputes every column; scale and normalisation only
    // derive the 8-bit rows again.
    bool recompute = false;
    if (old->windowType != s.windowType || old->windowSize != s.windowSize) {
        old->windowType = s.windowType;
        old->windowSize = s.windowSize;
        specMakeWindow(old);
        recompute = true;
    }
    if (old->preEmphasis != s.preEmphasis) {
        old->preEmphasis = s.preEmphasis;
        VEXO_CreatePreEmphAdjust(old->preEmphAdjust, old->fftLength, s.preEmphasis);
        if (old->preEmphCurve) recompute = true;
    }
    if (old->dynamicRange != s.dynamicRange) {
        old->dynamicRange = s.dynamicRange;
        recompute = true;
    }
    const float* curve = s.preEmphasisOn ? old->preEmphAdjust : nullptr;
    if (curve != old->preEmphCurve) {
        old->preEmphCurve = curve;
        recompute = true;
    }
    if (old->normalize != s.normalize || old->scaleKind != s.scaleKind) {
        old->normalize = s.normalize;
        old->scaleKind = s.scaleKind;
        old->convertStamp = -1;
    }
    if (recompute) specInvalidate(old);
    return old;
}

ZAVO_API int ZAVODRAW_DestroySpectralFormDisplayData(void* draw, void* data) {
    DrawObject* d = Draw(draw);
    if (!d || !data) return 0;
    specJoinOwner(d, data);
    specDispose(static_cast<SpectralData*>(data), false);
    return 1;
}

ZAVO_API int ZAVODRAW_ProcessSpectralFormToDisplay(void* draw, void* channel, int first, int last) {
    DrawObject* d = Draw(draw);
    auto* c = static_cast<DrawChannel*>(channel);
    if (!d || !c) return 1;
    auto* D = static_cast<SpectralData*>(c->data);
    const _ZAVOTIMEBASE* tb = d->mainTb;
    if (!D || !d->last || !tb || !tb->columns) return 1;
    JoinLeftoverWorker(c);
    const int32_t width = std::clamp(c->area.scale.area.width, 0, std::min(tb->count, D->capacity - 1));
    if (width <= 0) return 1;
    const int64_t changeTime = ZAVOAUDIO_GetChangeTime(d->document);
    const _ZAVOVISUALTOOLS& key = d->last->vtParams;
    if (D->computeStamp != 0 && D->columnCount == width &&
        D->firstPositionKey == static_cast<int64_t>(tb->columns[0]) &&
        D->lastPositionKey == static_cast<int64_t>(tb->columns[width]) && D->changeTimeKey == changeTime &&
        (c->active || D->toolKindKey == 0) && SameToolParameters(&D->toolParameters, &key) &&
        D->stepKey == tb->step)
        return 1;
    if (!D->fft) D->fft = VEXO_FFTProcCreate(D->fftLength);
    if (D->fft && !D->complex) D->complex = VEXO_CreateComplexVector(D->fft);
    if (!D->fft || !D->complex) {
        ZKDEBUG_Log(1, "ZAVODRAW_ProcessSpectralFormToDisplay: no FFT of length %d", D->fftLength);
        return 1;
    }
    FormWorkArgs& a = D->args;
    a.draw = d;
    a.channel = c;
    a.viewBegin = d->last->viewBegin;
    a.viewEnd = d->last->viewEnd;
    if (!TakeToolParameters(d, c, a)) return 0;
    // Columns computed with other keys cannot be kept.
    if (D->computeStamp == 0 || D->changeTimeKey != changeTime || D->toolKindKey != a.toolKind ||
        !SameToolParameters(&D->toolParameters, &key))
        std::fill(D->starts, D->starts + D->capacity + 1, kSpecNone);
    first = specClampColumn(first, 0, width - 1);
    last = specClampColumn(last, first, width - 1);
    a.first = first;
    a.last = last;
    specPlanColumns(D, tb, width, first, last);
    const _ZAVOVISUALTOOLS keyCopy = key;
    if (D->computeLast - D->computeFirst <= 2) {
        c->worker = nullptr;
        specCompute(D);
        specRecordKeys(D, tb, width, changeTime, keyCopy);
        return 1;
    }
    // Keys are recorded by the redraw thread before the worker starts: only the worker writes the
    // levels, and the redraw joins it before anything reads them.
    specRecordKeys(D, tb, width, changeTime, keyCopy);
    c->worker = ZKTHREAD_AddThread(specCompute, D, 0);
    if (!c->worker) specCompute(D);
    return 1;
}

ZAVO_API int ZAVODRAW_SpectralFormMoveDisplayData_DEPRECATED_CAN_BE_DELETED(void* data, int from, int to, int count) {
    auto* D = static_cast<SpectralData*>(data);
    if (!D) return 0;
    if (from < 0 || to < 0 || count < 0 || from + count > D->capacity || to + count > D->capacity) return 0;
    for (int32_t r = 0; r < D->bins; ++r) {
        uint16_t* row = D->image16 + static_cast<int64_t>(r) * D->capacity;
        ZKMEM_OverlapMemCopy(row + to, row + from, static_cast<int64_t>(count) * 2);
    }
    return 1;
}

ZAVO_API int ZAVODRAW_DrawSpectralForm(void* draw, void* channel, const _ZAVOFORMSTYLE* style, int first, int last) {
    DrawObject* d = Draw(draw);
    auto* c = static_cast<DrawChannel*>(channel);
    if (!d || !c || !c->data || !d->canvas || !d->last) return 0;
    auto* D = static_cast<SpectralData*>(c->data);
    const int32_t B = D->bins;
    const _ZAVOSCALEAREA& area = c->area.scale;
    int64_t f = 0, g = B;
    double S = 0, N = 0;
    SpectralVisibleRows(d, c, &f, &g, &S, &N);
    if (D->computeStamp != D->convertStamp || D->scaleKindKey != D->scaleKind) specConvert(D, S, N);
    const ZavoSpectrogram& sp = d->last->spectrogram;
    const bool invert = sp.invert != 0;
    const int scheme = sp.colorScheme;
    const _ZAVOCUSTOMCOLORMAP* custom = nullptr;
    const FormStyle* st = StyleOf(style);
    if (st && st->gain != 1.0f) {
        const double t = st->gain > 0 ? 20.0 * std::log10(static_cast<double>(st->gain)) * 65535.0 : -6487965.0;
        const float u = static_cast<float>(t / D->dynamicRange);
        if (u != 0 && D->levelRange > 0 && std::isfinite(u)) {
            const double steps = std::floor(u / D->levelRange * 255.0f);
            const int shift = static_cast<int>(std::clamp(steps, -1e6, 1e6));
            if (ZAVOCOLORMAP_AdjustCustomMap(&D->customMap, scheme, invert, shift)) custom = D->customMap;
        }
    }
    const _ZAVORECT& r = area.area;
    const int result =
        ZAVOCANVAS_DrawIndexedImage(d->canvas, r.x + first, r.y, last - first, r.height, D->image8, D->capacity, B,
                                    first, static_cast<int32_t>(f), last - first, static_cast<int32_t>(g), scheme,
                                    invert, custom);
    if (!c->active) {
        const float x = static_cast<float>(r.x + first), w = static_cast<float>(last - first + 1);
        ZAVOCANVAS_SelectColor(d->canvas, 0xffffffffu);
        ZAVOCANVAS_SetAlphaFactor(d->canvas, 0.3f);
        ZAVOCANVAS_FillRect(d->canvas, 0, x, static_cast<float>(r.y), w, static_cast<float>(r.height));
        ZAVOCANVAS_SelectColor(d->canvas, 0xff000000u);
        ZAVOCANVAS_SetAlphaFactor(d->canvas, 0.75f);
        ZAVOCANVAS_FillRect(d->canvas, 0, x, static_cast<float>(r.y), w, static_cast<float>(r.height));
        ZAVOCANVAS_SetAlphaFactor(d->canvas, 1.0f);
    }
    return result;
}

ZAVO_API int ZAVODRAW_DrawSpectralFormWithGainChange(void* draw, void* channel, int first, int last) {
    DrawObject* d = Draw(draw);
    if (!d || !channel || !d->last) return 0;
    FormStyle gainStyle{0, 0, 0.0f, d->last->gainChange};
    int ok = 1;
    for (const _ZAVOSELECTION* s = ZAVOSTATE_FirstSelection(d->last); s && first < last; s = s->next) {
        const int32_t sx = ZAVODRAW_ConvertRealXtoDisplayX(d, static_cast<double>(ZAVOSELECTION_GetBegin(d->document, s)));
        const int32_t ex = ZAVODRAW_ConvertRealXtoDisplayX(d, static_cast<double>(ZAVOSELECTION_GetEnd(d->document, s)));
        if (ex <= 0 || sx >= last) continue;
        if (first < sx) {
            ok &= ZAVODRAW_DrawSpectralForm(d, channel, nullptr, first, sx) ? 1 : 0;
            first = sx;
        }
        const int32_t e = std::min(ex, last);
        ok &= ZAVODRAW_DrawSpectralForm(d, channel, AsStyle(&gainStyle), first, e) ? 1 : 0;
        first = e;
    }
    if (first < last) ok &= ZAVODRAW_DrawSpectralForm(d, channel, nullptr, first, last) ? 1 : 0;
    return ok;
}

ZAVO_API int ZAVODRAW_DrawSpectralFormBackground(void*, void*, int, int) { return 1; }

} // extern "C"
