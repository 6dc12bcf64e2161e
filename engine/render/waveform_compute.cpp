// Filling a channel's waveform display data from the samples: zoomed out one minimum and maximum
// per column from the signal's block summaries, zoomed in a spline through the samples; with an
// on-wave tool also the layers its preview composes. The caller holds the signal's read access
// (the document draws under it), so nothing here takes it again.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/wave_internal.h"
#include "vexo/vexo_resample.h"
#include "zavokit/zk_curves.h"
#include "zavokit/zk_debug.h"

using namespace zavo::render;
using zavo::render::wave::Data;
using zavo::render::wave::Job;

namespace wfcomp {

// A running pointer over one channel; columns are visited left to right.
struct Reader {
    _AUDIOSIGNAL* s = nullptr;
    _AUDIOPOINTER p{};
    bool ok = false;
    Reader(_AUDIOSIGNAL* signal, int channel, int64_t frame) : s(signal) {
        ok = s && AUDIOSIGNAL_InitAudioPointer(s, &p, std::max<int64_t>(frame, 0), channel);
    }
    void minMax(int64_t start, int64_t count, float& mn, float& mx) {
        mn = mx = 0.0f;
        if (start < 0) {
            count += start;
            start = 0;
        }
        if (!ok || count <= 0) return;
        AUDIOSIGNAL_DisplayMinMaxFromAudioPointer(s, &p, start, count, &mn, &mx);
    }
};

// Layer `to` at column c = layer `from` scaled by g; a negative g exchanges minimum and maximum.
void Scale(Data* D, int to, int from, int c, double g) {
    const float a = static_cast<float>(D->maxLayers[from][c] * g), b = static_cast<float>(D->minLayers[from][c] * g);
    D->maxLayers[to][c] = g < 0 ? b : a;
    D->minLayers[to][c] = g < 0 ? a : b;
}
void Zero(Data* D, int layer, int c) { D->maxLayers[layer][c] = D->minLayers[layer][c] = 0.0f; }

double CurveValue(const _ZKCURVE* curve, double p) {
    p = std::clamp(p, 0.0, 1.0);
    return curve ? ZKCURVES_GetValue(curve, p) : p;
}
// Position inside a fade over [a, a + L): falling from 1 for a fade-out, rising from 0 for a fade-in.
double OutPos(double x, double a, double L) { return L > 0 ? 1.0 - (x - a) / L : 0.0; }
double InPos(double x, double a, double L) { return L > 0 ? (x - a) / L : 1.0; }

struct Curves {
    const _ZKCURVE *out, *in, *pastedIn, *pastedOut, *ramp;
    explicit Curves(const _ZAVOVISUALTOOLS* v) {
        out = ZAVOVISUALTOOLS_GetFadeOutCurve(v);
        in = ZAVOVISUALTOOLS_GetFadeInCurve(v);
        pastedIn = ZAVOVISUALTOOLS_GetPastedFadeInCurve(v);
        pastedOut = ZAVOVISUALTOOLS_GetPastedFadeOutCurve(v);
        ramp = ZAVOVISUALTOOLS_GetLevelRampCurve(v);
    }
};

int64_t Sample(int64_t (*f)(_ZAVOAUDIO*, const VTRec*), const Job& j) { return f ? f(j.d->document, &j.V) : 0; }
double Value(double (*f)(const VTRec*), const Job& j, double fallback) { return f ? f(&j.V) : fallback; }

// Records the keys the data was computed with.
void Finish(Job& j, bool spline, int32_t xOffset) {
    Data* D = j.D;
    const _ZAVOTIMEBASE* T = j.c->timeBase;
    const int32_t w = std::min({j.c->area.scale.area.width, T->count, D->capacity});
    D->columnCount = j.c->area.scale.area.width;
    D->splineMode = spline ? 1 : 0;
    D->firstPositionKey = static_cast<int64_t>(T->columns[0]);
    D->lastPositionKey = static_cast<int64_t>(T->columns[std::max(w, 0)]);
    D->xOffset = spline ? xOffset : 0;
    D->toolParameters = j.V;
    D->toolKindKey = j.kind;
    D->pastedSignalKey = ZAVOAUDIO_GetPastedAudioSignal(j.d->document);
    D->changeTimeKey = ZAVOAUDIO_GetChangeTime(j.d->document);
}

// Columns a zoomed-out computation may visit: inside the record, the channel and the time base.
bool ClampColumns(Job& j) {
    const _ZAVOTIMEBASE* T = j.c->timeBase;
    if (!T || !T->columns || T->count < 1) return false;
    j.first = std::max(j.first, 0);
    j.last = std::min({j.last, j.c->area.scale.area.width - 1, j.D->capacity - 1, T->count - 1});
    return true;
}

int64_t At(const _ZAVOTIMEBASE* T, int c) { return static_cast<int64_t>(T->columns[c]); }

// The zoomed-in sample window B - 10 .. E + 10 with its x positions and spline scratch.
struct Window {
    Job& j;
    int n = 0;
    int64_t start = 0;
    int32_t xOffset = 0;
    _AUDIOSIGNAL* signal = nullptr;
    std::vector<float> x, y2;
    explicit Window(Job& job) : j(job) {
        const int64_t len = j.E - j.B;
        if (len <= 0 || len > static_cast<int64_t>(j.D->capacity)) return;
        n = static_cast<int>(len + 20);
        start = j.B - 10;
        signal = ZAVOAUDIO_GetAudioSignal(j.d->document);
        xOffset = zavo::render::wave::DotOffset(j.d, j.c->timeBase);
        x.resize(n);
        y2.resize(n);
        for (int i = 0; i < n; ++i) {
            x[i] = static_cast<float>(
                ZAVODRAW_ConvertRealXtoDisplayX_InTimebase(j.d, j.c->timeBase, static_cast<double>(start + i)) +
                xOffset);
            if (i > 0 && !(x[i] > x[i - 1])) x[i] = x[i - 1] + 1; // the spline needs rising positions
        }
    }
    bool ok() const { return n > 20 && signal; }
    // Samples of a signal's channel at the window positions moved by shift; 0 outside the signal.
    std::vector<float> read(_AUDIOSIGNAL* s, int channel, int64_t shift) const {
        std::vector<float> out(n, 0.0f);
        if (!s) return out;
        const int64_t frames = AUDIOSIGNAL_NumFrames(s);
        const int64_t a = std::max<int64_t>(start + shift, 0), b = std::min<int64_t>(start + shift + n, frames);
        if (b > a) AUDIOSIGNAL_GetChannelSamplesEx(s, channel, a, out.data() + (a - start - shift), b - a, false);
        return out;
    }
    // Spline values per column into maxLayers[k], raw view samples into minLayers[k].
    void spline(const std::vector<float>& buf, int k) {
        Data* D = j.D;
        VEXOSPLINE_Estimate(x.data(), buf.data(), n, y2.data(), 1e30f, 1e30f);
        const int w = std::min(j.c->area.scale.area.width, D->capacity);
        for (int c = 0; c < w; ++c)
            D->maxLayers[k][c] = VEXOSPLINE_Interpolate(x.data(), buf.data(), y2.data(), n, static_cast<float>(c));
        const int raw = std::min(n - 20, D->capacity);
        for (int i = 0; i < raw; ++i) D->minLayers[k][i] = buf[10 + i];
    }
    int64_t pos(int i) const { return start + i; }
};

} // namespace wfcomp

namespace zavo::render::wave {

int ComputePlain(Job& j, bool zoomedIn) {
    _AUDIOSIGNAL* signal = ZAVOAUDIO_GetAudioSignal(j.d->document);
    if (zoomedIn) {
        wfcomp::Window win(j);
        if (!win.ok()) return 0;
        win.spline(win.read(signal, j.c->channel, 0), 0);
        wfcomp::Finish(j, true, win.xOffset);
        return 1;
    }
    if (!wfcomp::ClampColumns(j)) return 0;
    const _ZAVOTIMEBASE* T = j.c->timeBase;
    wfcomp::Reader r(signal, j.c->channel, j.first <= j.last ? wfcomp::At(T, j.first) : 0);
    for (int c = j.first; c <= j.last; ++c)
        r.minMax(wfcomp::At(T, c), wfcomp::At(T, c + 1) - wfcomp::At(T, c), j.D->minLayers[0][c], j.D->maxLayers[0][c]);
    wfcomp::Finish(j, false, 0);
    return 1;
}

int ComputeDucking(Job& j, bool zoomedIn) {
    using namespace wfcomp;
    _AUDIOSIGNAL* signal = ZAVOAUDIO_GetAudioSignal(j.d->document);
    _AUDIOSIGNAL* pasted = ZAVOAUDIO_GetPastedAudioSignal(j.d->document);
    const Curves cv(&j.V);
    const double t = Value(ZAVOVISUALTOOLS_GetGainFactor, j, 1.0);
    const double w = Value(ZAVOVISUALTOOLS_GetPastedGainFactor, j, 1.0);
    const int pch = pasted ? std::clamp(j.c->channel, 0, std::max(AUDIOSIGNAL_NumChannels(pasted) - 1, 0)) : 0;
    const int64_t U = Sample(ZAVOVISUALTOOLS_GetPastedSignalStartSample, j);
    Data* D = j.D;

    if (zoomedIn) {
        Window win(j);
        if (!win.ok()) return 0;
        const int64_t Lb = Sample(ZAVOVISUALTOOLS_GetLeftBoundarySample, j);
        const int64_t Rb = Sample(ZAVOVISUALTOOLS_GetRightBoundarySample, j);
        const int64_t N = Sample(ZAVOVISUALTOOLS_GetNumSamples, j);
        const int64_t Fo = Sample(ZAVOVISUALTOOLS_GetFadeOutEndSample, j);
        const int64_t Fi = Sample(ZAVOVISUALTOOLS_GetFadeInStartSample, j);
        const std::vector<float> s = win.read(signal, j.c->channel, 0);
        std::vector<float> d = s;
        if (!(j.E < Lb || Rb < j.B) && N > 0) {
            for (int i = 0; i < win.n; ++i) {
                const double x = static_cast<double>(win.pos(i));
                double g = 1.0;
                if (x >= Lb && x < Fo) g = (1 - t) * CurveValue(cv.out, OutPos(x, Lb, double(Fo) - double(Lb))) + t;
                else if (x >= Fo && x < Fi) g = t;
                else if (x >= Fi && x < Rb) g = (1 - t) * CurveValue(cv.in, InPos(x, Fi, double(Rb) - double(Fi))) + t;
                d[i] = static_cast<float>(g * s[i]);
            }
        }
        win.spline(s, 0);
        if (j.kind == 6) {
            for (int c = std::max(j.first, 0); c < std::min(j.last, D->capacity); ++c) Zero(D, 2, c);
            const int64_t Ps = Sample(ZAVOVISUALTOOLS_GetStartPasteSample, j);
            const int64_t Pe = Sample(ZAVOVISUALTOOLS_GetEndPasteSample, j);
            const int64_t Pfi = Sample(ZAVOVISUALTOOLS_GetEndPasteFadeInSample, j);
            const int64_t Pfo = Sample(ZAVOVISUALTOOLS_GetStartPasteFadeOutSample, j);
            if (pasted && Ps < j.E && j.B < Pe) {
                const std::vector<float> r = win.read(pasted, pch, -U);
                std::vector<float> q = r;
                for (int i = 0; i < win.n; ++i) {
                    const double x = static_cast<double>(win.pos(i));
                    if (x < Ps || x >= Pe) continue;
                    double g = w;
                    if (x < Pfi) g = CurveValue(cv.pastedIn, InPos(x, Ps, double(Pfi) - double(Ps))) * w;
                    else if (x >= Pfo) g = CurveValue(cv.pastedOut, OutPos(x, Pfo, double(Pe) - double(Pfo))) * w;
                    q[i] = static_cast<float>(g * r[i]);
                    d[i] += q[i]; // the mix: only where the paste lies
                }
                win.spline(r, 2);
                win.spline(q, 1);
            }
        }
        win.spline(d, 3);
        Finish(j, true, win.xOffset);
        return 1;
    }

    if (j.TS <= 0) return 0;
    if (!ClampColumns(j)) return 0;
    const _ZAVOTIMEBASE* T = j.c->timeBase;
    const int64_t TL = j.TL, TR = int64_t(j.TL) + j.TS;
    const int32_t Fo = ToolPos(ZAVODRAW_VisualToolsFadeOutEndPosition, j.d, T);
    const int32_t Fi = ToolPos(ZAVODRAW_VisualToolsFadeInStartPosition, j.d, T);
    Reader r(signal, j.c->channel, j.first <= j.last ? At(T, j.first) : 0);
    for (int c = j.first; c <= j.last; ++c) {
        r.minMax(At(T, c), At(T, c + 1) - At(T, c), D->minLayers[0][c], D->maxLayers[0][c]);
        if (c < TL || c >= TR) continue;
        double g = t;
        if (c < Fo) g = (1 - t) * CurveValue(cv.out, OutPos(c, TL, double(Fo) - double(TL))) + t;
        else if (c >= Fi) g = (1 - t) * CurveValue(cv.in, InPos(c, Fi, double(TR) - double(Fi))) + t;
        Scale(D, 1, 0, c, g);
        Scale(D, 3, 0, c, g);
    }
    if (j.kind == 6) {
        for (int c = j.first; c < j.last; ++c) Zero(D, 2, c);
        if (pasted) {
            const int32_t H = ToolPos(ZAVODRAW_VisualToolsPastedSignalStartPosition, j.d, T);
            const int32_t I = ToolPos(ZAVODRAW_VisualToolsStartPastePosition, j.d, T);
            const int32_t K = ToolPos(ZAVODRAW_VisualToolsEndPasteFadeInPosition, j.d, T);
            const int32_t M = ToolPos(ZAVODRAW_VisualToolsStartPasteFadeOutPosition, j.d, T);
            const int32_t O = ToolPos(ZAVODRAW_VisualToolsEndPastePosition, j.d, T);
            const int32_t P = ToolPos(ZAVODRAW_VisualToolsPastedSignalEndPosition, j.d, T);
            const int from = std::max(j.first, H), to = std::min(j.last, P);
            Reader pr(pasted, pch, from < to ? At(T, from) - U : 0);
            for (int c = from; c < to; ++c) {
                pr.minMax(At(T, c) - U, At(T, c + 1) - At(T, c), D->minLayers[2][c], D->maxLayers[2][c]);
                if (c < I || c >= O) continue;
                double g = w;
                if (c < K) g = CurveValue(cv.pastedIn, InPos(c, I, double(K) - double(I))) * w;
                else if (c >= M) g = CurveValue(cv.pastedOut, OutPos(c, M, double(O) - double(M))) * w;
                Scale(D, 1, 2, c, g);
                D->maxLayers[3][c] += D->maxLayers[1][c];
                D->minLayers[3][c] += D->minLayers[1][c];
            }
        }
    }
    Finish(j, false, 0);
    return 1;
}

int ComputeFades(Job& j, bool zoomedIn) {
    using namespace wfcomp;
    _AUDIOSIGNAL* signal = ZAVOAUDIO_GetAudioSignal(j.d->document);
    const Curves cv(&j.V);
    const int64_t N = Sample(ZAVOVISUALTOOLS_GetNumSamples, j);
    const bool falling = ZAVOVISUALTOOLS_IsFadeOutRamp(&j.V);
    const double g0 = Value(ZAVOVISUALTOOLS_GetLevelRampStartGain, j, 1.0);
    const double g1 = Value(ZAVOVISUALTOOLS_GetLevelRampEndGain, j, 1.0);
    // Gain of a non-crossfade tool at x of a tool [a, a + len).
    auto gainAt = [&](double x, double a, double len) -> double {
        switch (j.kind) {
        case 2: {
            const double h = std::trunc(len / 2);
            return x < a + h ? CurveValue(cv.out, OutPos(x, a, h)) : CurveValue(cv.in, InPos(x, a + h, h));
        }
        case 3: return CurveValue(cv.in, InPos(x, a, len));
        case 4: return CurveValue(cv.out, OutPos(x, a, len));
        default:
            return falling ? g0 + (g1 - g0) * (1 - CurveValue(cv.ramp, OutPos(x, a, len)))
                           : g0 + (g1 - g0) * CurveValue(cv.ramp, InPos(x, a, len));
        }
    };
    Data* D = j.D;

    if (zoomedIn) {
        Window win(j);
        if (!win.ok()) return 0;
        const int64_t Lb = Sample(ZAVOVISUALTOOLS_GetLeftBoundarySample, j);
        const int64_t Rb = Sample(ZAVOVISUALTOOLS_GetRightBoundarySample, j);
        std::vector<float> s = win.read(signal, j.c->channel, 0);
        if (j.E < Lb) {
            win.spline(s, 0);
        } else if (Rb < j.B) {
            if (j.kind == 1) {
                win.spline(win.read(signal, j.c->channel, N), 1);
            } else {
                win.spline(s, 0);
                win.spline(s, 1);
            }
        } else if (j.TS > 0 && N > 0) {
            if (j.kind == 1) {
                std::vector<float> in = win.read(signal, j.c->channel, N);
                for (int i = 0; i < win.n; ++i) {
                    const double x = static_cast<double>(win.pos(i));
                    if (x < Lb) {
                        in[i] = 0.0f;
                    } else if (x < Rb) {
                        s[i] = static_cast<float>(s[i] * CurveValue(cv.out, OutPos(x, Lb, static_cast<double>(N))));
                        in[i] = static_cast<float>(in[i] * CurveValue(cv.in, InPos(x, Lb, static_cast<double>(N))));
                    } else {
                        s[i] = 0.0f;
                    }
                }
                win.spline(s, 0);
                win.spline(in, 1);
                for (int i = 0; i < win.n; ++i) {
                    const double x = static_cast<double>(win.pos(i));
                    if (x >= Lb && x < Rb) s[i] += in[i];
                }
                win.spline(s, 3);
            } else {
                std::vector<float> d = s;
                for (int i = 0; i < win.n; ++i) {
                    const double x = static_cast<double>(win.pos(i));
                    if (x >= Lb && x < Rb) d[i] = static_cast<float>(gainAt(x, Lb, static_cast<double>(N)) * s[i]);
                }
                win.spline(d, 0);
                win.spline(d, 1);
                win.spline(s, 3);
            }
        } else {
            win.spline(s, 0);
        }
        Finish(j, true, win.xOffset);
        return 1;
    }

    if (j.TS <= 0) return 0;
    if (!ClampColumns(j)) return 0;
    const _ZAVOTIMEBASE* T = j.c->timeBase;
    const int64_t TL = j.TL, TS = j.TS, TR = TL + TS;
    Reader r(signal, j.c->channel, j.first <= j.last ? At(T, j.first) : 0);
    auto mm = [&](int c, int layer) {
        r.minMax(At(T, c), At(T, c + 1) - At(T, c), D->minLayers[layer][c], D->maxLayers[layer][c]);
    };
    const int toolFrom = static_cast<int>(std::clamp<int64_t>(TL, j.first, int64_t(j.last) + 1));
    const int toolTo = static_cast<int>(std::clamp<int64_t>(TR, j.first, int64_t(j.last) + 1));
    for (int c = j.first; c <= j.last && c < TL; ++c) {
        mm(c, 0);
        Zero(D, 1, c);
    }
    if (j.kind == 1) {
        for (int c = toolFrom; c < toolTo; ++c) {
            mm(c, 0);
            Scale(D, 0, 0, c, CurveValue(cv.out, OutPos(c, TL, TS)));
        }
        // The incoming audio: the tools' time base, or the main one moved by the tool's length.
        const _ZAVOTIMEBASE* Tv = j.c->toolsTimeBase;
        const bool useTv = TimeBaseCovers(Tv, j.last + 1);
        auto in = [&](int c) { return useTv ? At(Tv, c) : At(T, c) + N; };
        const int from = std::max(toolFrom, j.first);
        Reader rv(signal, j.c->channel, from <= j.last ? in(from) : 0);
        for (int c = from; c <= j.last; ++c) {
            if (c < TL) continue;
            rv.minMax(in(c), in(c + 1) - in(c), D->minLayers[1][c], D->maxLayers[1][c]);
            if (c < toolTo) {
                Scale(D, 1, 1, c, CurveValue(cv.in, InPos(c, TL, TS)));
                D->maxLayers[3][c] = D->maxLayers[0][c] + D->maxLayers[1][c];
                D->minLayers[3][c] = D->minLayers[0][c] + D->minLayers[1][c];
            }
        }
    } else {
        for (int c = toolFrom; c < toolTo; ++c) {
            mm(c, 3);
            Scale(D, 0, 3, c, gainAt(c, TL, TS));
            Zero(D, 1, c);
        }
        for (int c = std::max(toolTo, j.first); c <= j.last; ++c) mm(c, 0);
    }
    Finish(j, false, 0);
    return 1;
}

} // namespace zavo::render::wave
