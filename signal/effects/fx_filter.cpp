// "FILTER" (a designed IIR filter) and "EQ" (bass and treble shelves with peaking mid bands), both
// over the IIR filters of the DSP library. Changing parameters carries the filter memories over,
// so a running sound does not click.
#include "effects/fx_common.h"

#include "vexo/vexo_iir.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_dsp.h"
#include "zavokit/zk_string.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

using namespace zavo::signal::fx;

namespace {

// ---- FILTER ----

struct Filter {
    _ZKMEMDESCR* memory;
    _AUDIOFORMAT format;
    _VEXO_FILTER* filter;
};
static_assert(std::is_trivially_destructible_v<Filter>);

// The instance's rate and channel count come first so they win over any the text names.
_VEXO_FILTER* designFilter(const _AUDIOFORMAT& format, const char* params) {
    const int channels = format.numChannels;
    _VEXO_FILTER* f = VEXO_CreateFilter("fs=%d,nc=%d,num_channels=%d,%s", int(format.sampleRate), channels, channels,
                                        params ? params : "");
    if (f && VEXO_FilterNumChannels(f) != channels) {
        VEXO_DestroyFilter(f);
        return nullptr;
    }
    return f;
}

void* filterCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    if (!format || !AUDIO_IsValidFormat(format)) return nullptr;
    _VEXO_FILTER* f = designFilter(*format, params);
    if (!f) return nullptr;
    auto* s = newInstance<Filter>();
    if (!s) {
        VEXO_DestroyFilter(f);
        return nullptr;
    }
    s->format = *format;
    s->filter = f;
    return s;
}

int filterReconfigure(void* handle, const char* params) {
    auto* s = static_cast<Filter*>(handle);
    if (!s || !params) return 0;
    _VEXO_FILTER* f = designFilter(s->format, params);
    if (!f) return 0;
    // A design of another form or type starts from rest: its memories mean something else.
    if (VEXO_CopyFilterMemories(f, s->filter) == 0) VEXO_ResetFilter(f);
    VEXO_DestroyFilter(s->filter);
    s->filter = f;
    return 1;
}

// Frame counts of a block fit an int (the filter's length argument); larger calls go in pieces.
int runFilter(_VEXO_FILTER* filter, const float* in, float* out, int64_t frames, int channels) {
    const int64_t maxFrames = std::numeric_limits<int>::max() / channels;
    for (int64_t done = 0; done < frames;) {
        const int64_t n = std::min(maxFrames, frames - done);
        if (!VEXO_FilterEx(filter, in + done * channels, out + done * channels, int(n * channels), 0, channels))
            return 0;
        done += n;
    }
    return 1;
}

int filterProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool) {
    auto* s = static_cast<Filter*>(handle);
    if (!s || !inFrames || !outFrames || *inFrames < 0 || *outFrames < *inFrames) return 0;
    const int64_t n = *inFrames;
    *outFrames = n;
    if (n == 0) return 1;
    if (!in || !out || !s->filter) return 0;
    return runFilter(s->filter, in, out, n, s->format.numChannels);
}

int filterDestroy(void* handle) {
    auto* s = static_cast<Filter*>(handle);
    if (!s) return 0;
    VEXO_DestroyFilter(s->filter);
    return deleteInstance(s);
}

constexpr _AUDIOEFFECTFILTER filterDescriptor() {
    _AUDIOEFFECTFILTER d =
        describeEffect("Filter", "FILTER", "Apply filter", 8192, AUDIOFX_ANY_FORMAT, AUDIOFX_FLAG_PROCESS);
    d.Create = filterCreate;
    d.Reconfigure = filterReconfigure;
    d.Process = filterProcess;
    d.Destroy = filterDestroy;
    return d;
}

// ---- EQ ----

constexpr int kMaxMids = 64;

struct Equalizer {
    _ZKMEMDESCR* memory;
    _AUDIOFORMAT format;
    _VEXO_FILTER* filter;
    double gain; // linear output gain
    bool reconfigurable;
};
static_assert(std::is_trivially_destructible_v<Equalizer>);

struct Section {
    double a1, a2, b0, b1, b2;
};

Section lowShelf(double gainDb, double k) {
    const double v = std::pow(10.0, std::fabs(gainDb) / 20.0), k2 = k * k, r2 = std::sqrt(2.0),
                 rv = std::sqrt(2.0 * v);
    if (gainDb > 0) {
        const double d = 1 + r2 * k + k2;
        return {2 * (k2 - 1) / d, (1 - r2 * k + k2) / d, (1 + rv * k + v * k2) / d, 2 * (v * k2 - 1) / d,
                (1 - rv * k + v * k2) / d};
    }
    const double d = 1 + rv * k + v * k2;
    return {2 * (v * k2 - 1) / d, (1 - rv * k + v * k2) / d, (1 + r2 * k + k2) / d, 2 * (k2 - 1) / d,
            (1 - r2 * k + k2) / d};
}

Section highShelf(double gainDb, double k) {
    const double v = std::pow(10.0, std::fabs(gainDb) / 20.0), k2 = k * k, r2 = std::sqrt(2.0),
                 rv = std::sqrt(2.0 * v);
    if (gainDb > 0) {
        const double d = 1 + r2 * k + k2;
        return {2 * (k2 - 1) / d, (1 - r2 * k + k2) / d, (v + rv * k + k2) / d, 2 * (k2 - v) / d,
                (v - rv * k + k2) / d};
    }
    const double e = v + rv * k + k2, rinv = std::sqrt(2.0 / v), f = 1 + rinv * k + k2 / v;
    return {2 * (k2 / v - 1) / f, (1 - rinv * k + k2 / v) / f, (1 + r2 * k + k2) / e, 2 * (k2 - 1) / e,
            (1 - r2 * k + k2) / e};
}

Section peak(double gainDb, double k, double octaves) {
    const double v = std::pow(10.0, std::fabs(gainDb) / 20.0), k2 = k * k, q = 1.0 / (std::exp2(octaves) - 1.0);
    if (gainDb > 0) {
        const double d = 1 + k / q + k2;
        return {2 * (k2 - 1) / d, (1 - k / q + k2) / d, (1 + v * k / q + k2) / d, 2 * (k2 - 1) / d,
                (1 - v * k / q + k2) / d};
    }
    const double d = 1 + v * k / q + k2;
    return {2 * (k2 - 1) / d, (1 - v * k / q + k2) / d, (1 + k / q + k2) / d, 2 * (k2 - 1) / d,
            (1 - k / q + k2) / d};
}

constexpr Section kNeutral{0, 0, 1, 0, 0};

// A band needs a frequency inside (0, fs/2) and finite values; tan(pi/2) would give NaN sections.
bool bandValid(double gain, double freq, double rate) {
    return std::isfinite(gain) && std::isfinite(freq) && freq > 0 && freq < rate / 2;
}

// Reads the shelf key; false when it is present with bad values (which fails the configuration).
bool addShelf(const char* params, const char* key, bool high, double rate, bool keepNeutral,
              std::vector<Section>& out) {
    double v[2];
    if (vectorCount(params, key, 3) != 2 || !ZKSTRING_GetDoubleVectorValuesFromString(params, key, v, 2)) return true;
    if (!bandValid(v[0], v[1], rate)) {
        ZKDEBUG_Error(-1, "AUDIO_fxConfigure (EQ): invalid %s band (%g dB at %g Hz)", key, v[0], v[1]);
        return false;
    }
    if (v[0] == 0) {
        if (keepNeutral) out.push_back(kNeutral);
        return true;
    }
    const double k = std::tan(M_PI * v[1] / rate);
    out.push_back(high ? highShelf(v[0], k) : lowShelf(v[0], k));
    return true;
}

int eqConfigure(Equalizer* e, const char* params) {
    const double rate = e->format.sampleRate;
    std::vector<Section> sections;
    if (!addShelf(params, "bass", false, rate, e->reconfigurable, sections)) return 0;
    int rows = 0, cols = 0;
    if (ZKSTRING_HasParam(params, "mid") && ZKSTRING_GetMatrixSizeFromString(params, "mid", &rows, &cols) &&
        rows > 0) {
        if (cols != 3) {
            ZKDEBUG_Error(-1, "AUDIO_fxConfigure (EQ): mid needs 3 columns, not %d", cols);
            return 0;
        }
        std::vector<double> m(size_t(rows) * 3);
        if (!ZKSTRING_GetDoubleMatrixValuesFromString(params, "mid", m.data(), rows, 3)) return 0;
        if (rows > kMaxMids) {
            ZKDEBUG_Warning(-1, "AUDIO_fxConfigure (EQ): Num mids (%d) exceed max (%d)", rows, kMaxMids);
            rows = kMaxMids;
        }
        for (int r = 0; r < rows; ++r) {
            const double g = m[size_t(r) * 3], f = m[size_t(r) * 3 + 1], w = m[size_t(r) * 3 + 2];
            if (!bandValid(g, f, rate) || !std::isfinite(w) || w <= 0) {
                ZKDEBUG_Error(-1, "AUDIO_fxConfigure (EQ): invalid mid band %d (%g dB at %g Hz, %g octaves)", r,
                              g, f, w);
                return 0;
            }
            if (g == 0) {
                if (e->reconfigurable) sections.push_back(kNeutral);
                continue;
            }
            sections.push_back(peak(g, std::tan(M_PI * f / rate), w));
        }
    }
    if (!addShelf(params, "treble", true, rate, e->reconfigurable, sections)) return 0;
    if (sections.empty()) return 0;

    const int count = int(sections.size());
    const double* raw = &sections[0].a1;
    if (!e->filter || !VEXO_UpdateFilterBiquads(e->filter, count, raw)) {
        _VEXO_FILTER* f = VEXO_CreateFilterFromBiquads(e->format.numChannels, count, raw);
        if (!f) return 0;
        if (e->filter) {
            if (!VEXO_CopyFilterMemories(f, e->filter)) VEXO_ResetFilter(f);
            VEXO_DestroyFilter(e->filter);
        }
        e->filter = f;
    }
    const double gainDb = ZKSTRING_GetDoubleValueFromString(params, "gain", 0.0);
    e->gain = std::isfinite(gainDb) ? std::pow(10.0, gainDb / 20.0) : 1.0;
    return 1;
}

void* eqCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    if (!format || !AUDIO_IsValidFormat(format)) return nullptr;
    auto* e = newInstance<Equalizer>();
    if (!e) return nullptr;
    e->format = *format;
    e->gain = 1.0;
    e->reconfigurable = ZKSTRING_GetBooleanValueFromString(params, "allow_reconfigure", false);
    // A first configuration that fails still leaves an instance; it fails when asked to process.
    eqConfigure(e, params ? params : "");
    return e;
}

int eqReconfigure(void* handle, const char* params) {
    auto* e = static_cast<Equalizer*>(handle);
    if (!e || !params) return 0;
    return eqConfigure(e, params);
}

int eqProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool) {
    auto* e = static_cast<Equalizer*>(handle);
    if (!e || !inFrames || !outFrames || *inFrames < 0 || *outFrames < *inFrames) return 0;
    const int64_t n = *inFrames;
    *outFrames = n;
    if (n == 0) return 1;
    if (!in || !out || !e->filter) return 0;
    const int channels = e->format.numChannels;
    if (!runFilter(e->filter, in, out, n, channels)) return 0;
    if (e->gain != 1.0) scaleAdd(out, out, n * channels, float(e->gain), 0.0f);
    return 1;
}

int eqDestroy(void* handle) {
    auto* e = static_cast<Equalizer*>(handle);
    if (!e) return 0;
    if (e->filter) VEXO_DestroyFilter(e->filter);
    return deleteInstance(e);
}

constexpr _AUDIOEFFECTFILTER eqDescriptor() {
    _AUDIOEFFECTFILTER d =
        describeEffect("Equalizer", "EQ", "Equalizer", 8192, AUDIOFX_ANY_FORMAT, AUDIOFX_FLAG_PROCESS);
    d.Create = eqCreate;
    d.Reconfigure = eqReconfigure;
    d.Process = eqProcess;
    d.Destroy = eqDestroy;
    return d;
}

} // namespace

extern "C" constinit const _AUDIOEFFECTFILTER FilterEffect = filterDescriptor();
extern "C" constinit const _AUDIOEFFECTFILTER EqEffect = eqDescriptor();
