// Where the sound of a signal range begins and ends: a level curve per hop, a gate from its noise
// floor and peak, runs above the gate, extensions across quieter passages, lead-in and tail.
#include "zavosignal/audio_analysis.h"

#include "vexo/vexo_statistics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

int rounded(double v) {
    return int(v + 0.5);
}

bool finiteParams(const _AUDIOSILENCEEDGEPARAMS& p) {
    const double v[] = {p.window_ms,         p.hop_ms,           p.floor_margin_db,  p.peak_range_db,
                        p.min_dynamic_range_db, p.silence_db,    p.hysteresis_db,    p.min_sound_ms,
                        p.preroll_ms,        p.release_ms,       p.floor_span_ms,    p.floor_band_db,
                        p.min_length_ms,     p.extension_range_db, p.extension_floor_margin_db,
                        p.max_bridge_gap_ms, p.min_bridge_run_ms};
    for (double x : v)
        if (!std::isfinite(x) || std::fabs(x) > 1e9) return false;
    return p.hop_ms > 0;
}

} // namespace

extern "C" {

_AUDIOSILENCEEDGEPARAMS* AUDIOSILENCEEDGE_DefaultParams(_AUDIOSILENCEEDGEPARAMS* p) {
    if (!p) return nullptr;
    *p = _AUDIOSILENCEEDGEPARAMS{0, 30, 10, 9, 40, 25, -60, 3, 40, 80, 200, 50, 12, 50, 1, 20, 6, 1500, 30};
    return p;
}

int AUDIOSILENCEEDGE_GateScan(const double* L, int n, const _AUDIOSILENCEEDGEPARAMS* params, int* first, int* end,
                              bool* silent) {
    if (!L || n < 1 || !first || !end || !silent) return 0;
    _AUDIOSILENCEEDGEPARAMS p;
    AUDIOSILENCEEDGE_DefaultParams(&p);
    if (params) p = *params;
    if (!finiteParams(p)) return 0;
    try {
        const double h = p.hop_ms;
        *first = 0;
        *end = n;
        *silent = false;
        const double P = *std::max_element(L, L + n);
        if (P < p.silence_db) {
            *silent = true;
            return 1;
        }
        std::vector<double> S(L, L + n);
        std::sort(S.begin(), S.end());
        int i = std::clamp(rounded(p.floor_span_ms / h), 0, n - 1);
        const double A = S[size_t(i)];
        int m = 0;
        while (m < n && S[size_t(m)] <= A + p.floor_band_db) ++m;
        const double F = S[size_t(m / 2)];
        const double dynamic = P - F;
        double G = P - p.peak_range_db;
        if (dynamic >= p.min_dynamic_range_db) G = std::max(G, F + p.floor_margin_db);
        const int r = std::max(1, rounded(p.min_sound_ms / h));
        const double low = G - p.hysteresis_db;
        int start = -1;
        for (int j = 0; j < n && start < 0; ++j) {
            if (L[j] < G) continue;
            bool ok = true;
            for (int k = j; k < std::min(j + r, n) && ok; ++k) ok = L[k] >= low;
            if (ok) start = j;
        }
        if (start < 0) return 1;
        int last = -1;
        for (int k = n - 1; k >= 0 && last < 0; --k) {
            if (L[k] < G) continue;
            bool ok = true;
            for (int q = std::max(k - r + 1, 0); q <= k && ok; ++q) ok = L[q] >= low;
            if (ok) last = k;
        }
        if (last < 0) return 1;
        *first = start;
        *end = last + 1;
        if (p.extension_range_db <= 0) return 1;
        double E = G - p.extension_range_db;
        if (dynamic >= p.min_dynamic_range_db) E = std::max(E, F + p.extension_floor_margin_db);
        const int g = rounded(p.max_bridge_gap_ms / h);
        const int q = std::max(1, rounded(p.min_bridge_run_ms / h));
        int above = 0, gap = 0;
        for (int k = *first - 1; k >= 0; --k) {
            if (L[k] >= E) {
                if (++above >= q) {
                    *first = k;
                    gap = 0;
                }
            } else {
                if (++gap > g) break;
                above = 0;
            }
        }
        above = 0;
        gap = 0;
        for (int k = *end; k < n; ++k) {
            if (L[k] >= E) {
                if (++above >= q) {
                    *end = k + 1;
                    gap = 0;
                }
            } else {
                if (++gap > g) break;
                above = 0;
            }
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

int AUDIOSILENCEEDGE_DetectRange(_AUDIOSIGNAL* signal, int64_t begin, int64_t end,
                                 const _AUDIOSILENCEEDGEPARAMS* params, int64_t* outBegin, int64_t* outEnd,
                                 bool* silent) {
    if (!signal || !outBegin || !outEnd || !silent) return 0;
    _AUDIOSILENCEEDGEPARAMS p;
    AUDIOSILENCEEDGE_DefaultParams(&p);
    if (params) p = *params;
    if (!finiteParams(p)) return 0;
    const int channels = AUDIOSIGNAL_NumChannels(signal);
    const int rate = AUDIOSIGNAL_SampleRate(signal);
    const int64_t length = AUDIOSIGNAL_NumFrames(signal);
    if (channels < 1 || rate < 1 || length < 1 || begin < 0) return 0;
    end = std::min(end, length);
    if (begin >= end) return 0;
    try {
        const double hopFrames = p.hop_ms * rate / 1000.0 + 0.5;
        if (!(hopFrames < 1e9)) return 0;
        const int64_t H = std::max<int64_t>(1, int64_t(hopFrames));
        const int64_t n64 = (end - begin) / H;
        if (n64 <= 0) {
            *silent = true;
            *outBegin = begin;
            *outEnd = end;
            return 1;
        }
        if (n64 > int64_t(INT32_MAX)) return 0;
        const int n = int(n64);
        std::vector<double> L(size_t(n), -120.0);
        bool done = false;
        int mode = p.level_mode;
        if (mode == 1) {
            _VEXO_MOMENTARY_LOUDNESS_ENV* meter = VEXO_MomentaryLoudnessEnvCreate(channels, rate);
            if (meter) {
                std::vector<float> buf(size_t(H) * size_t(channels));
                for (int j = 0; j < n; ++j) {
                    const int64_t v = begin + H * j;
                    const int64_t m = std::min<int64_t>(H, end - v);
                    AUDIOSIGNAL_GetSamplesEx(signal, v, buf.data(), m, false);
                    VEXO_MomentaryLoudnessEnvAddFrames(meter, buf.data(), int(m));
                    double lufs = -120;
                    if (!VEXO_MomentaryLoudnessEnvGet(meter, &lufs)) lufs = -120;
                    L[size_t(j)] = lufs;
                }
                VEXO_MomentaryLoudnessEnvDestroy(&meter);
                done = true;
            } else {
                mode = 0;
            }
        }
        if (!done) {
            const double windowFrames = double(rate) * p.window_ms / 1000.0 + 0.5;
            const int64_t w = std::max<int64_t>(H, windowFrames > 0 && windowFrames < 1e9 ? int64_t(windowFrames) : 0);
            std::vector<float> buf(size_t(w) * size_t(channels));
            for (int j = 0; j < n; ++j) {
                const int64_t v = begin + H * j;
                if (v >= end) continue;
                const int64_t m = std::min<int64_t>(w, end - v);
                AUDIOSIGNAL_GetSamplesEx(signal, v, buf.data(), m, false);
                double level = -120;
                for (int c = 0; c < channels; ++c) {
                    double sum = 0;
                    for (int64_t k = 0; k < m; ++k) {
                        const double x = buf[size_t(k * channels + c)];
                        sum += x * x;
                    }
                    const double rms = std::sqrt(sum / double(m));
                    level = std::max(level, rms < 1e-12 ? -120.0 : 20.0 * std::log10(rms));
                }
                L[size_t(j)] = level;
            }
        }
        int first = 0, last = n;
        bool quiet = false;
        if (!AUDIOSILENCEEDGE_GateScan(L.data(), n, &p, &first, &last, &quiet)) return 0;
        *silent = quiet;
        if (!quiet) {
            int64_t start = begin + H * first;
            if (mode == 1 && first <= rounded(400.0 / p.hop_ms)) start = begin;
            const int64_t pre = int64_t(p.preroll_ms * rate / 1000.0 + 0.5);
            const int64_t ob = start > pre ? start - pre : 0;
            int64_t stop = std::min(begin + H * last, end) + int64_t(double(rate) * p.release_ms / 1000.0 + 0.5);
            stop = std::min(stop, length);
            const int64_t minLen = int64_t(double(rate) * p.min_length_ms / 1000.0 + 0.5);
            if (ob < stop && stop - ob >= minLen) {
                *outBegin = ob;
                *outEnd = stop;
                return 1;
            }
        }
        *outBegin = begin;
        *outEnd = end;
        return 1;
    } catch (...) {
        return 0;
    }
}

int AUDIOSILENCEEDGE_Detect(_AUDIOSIGNAL* signal, const _AUDIOSILENCEEDGEPARAMS* params, int64_t* outBegin,
                            int64_t* outEnd, bool* silent) {
    if (!signal) return 0;
    return AUDIOSILENCEEDGE_DetectRange(signal, 0, AUDIOSIGNAL_NumFrames(signal), params, outBegin, outEnd, silent);
}

} // extern "C"
