// What the spectrogram and RMS forms show while a tool is open: the channel's samples as the tool
// would make them, and per-column RMS levels with the tool's gain applied.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/speca_internal.h"
#include "zavo/zavo_vtools_draw.h"
#include "zavokit/zk_curves.h"
#include "zavokit/zk_debug.h"

using namespace zavo::render;

namespace {

using VT = _ZAVOVISUALTOOLS;
constexpr int kChunk = 1024;
constexpr double kPvSilence = -250.0;

double CurveAt(const _ZKCURVE* c, double x) { return c ? ZKCURVES_GetValue(c, x) : x; }

// Reads n samples at start; whatever the signal lacks reads as 0.
void ReadRaw(_AUDIOSIGNAL* s, int channel, int64_t start, float* out, int n) {
    if (start < 0) {
        const int lead = static_cast<int>(std::min<int64_t>(-start, n));
        std::fill(out, out + lead, 0.0f);
        out += lead;
        n -= lead;
        start = 0;
        if (n <= 0) return;
    }
    int64_t got = s && channel < AUDIOSIGNAL_NumChannels(s) ? AUDIOSIGNAL_GetChannelSamplesEx(s, channel, start, out, n, false) : 0;
    got = std::clamp<int64_t>(got, 0, n);
    std::fill(out + got, out + n, 0.0f);
}

int64_t SegEnd(int64_t pos, int64_t end, int remaining) { return std::min<int64_t>(end - pos, remaining); }

// Fills out[0..n) with gain(k) x samples, gain evaluated per sample.
template <typename G>
void Scale(float* out, int n, G gain) {
    for (int k = 0; k < n; ++k) out[k] = static_cast<float>(out[k] * gain(k));
}

struct Duck {
    int64_t Lb, E, S, Rb, Mo, Mi;
    double g;
    const _ZKCURVE *fo, *fi;
};

Duck DuckOf(_ZAVOAUDIO* h, const VT* vt) {
    Duck u{};
    u.Lb = ZAVOVISUALTOOLS_GetLeftBoundarySample(h, vt);
    u.Rb = std::max(u.Lb, ZAVOVISUALTOOLS_GetRightBoundarySample(h, vt));
    u.E = std::clamp(ZAVOVISUALTOOLS_GetFadeOutEndSample(h, vt), u.Lb, u.Rb);
    u.S = std::clamp(ZAVOVISUALTOOLS_GetFadeInStartSample(h, vt), u.E, u.Rb);
    u.Mo = ZAVOVISUALTOOLS_GetFadeOutNumSamples(h, vt);
    u.Mi = ZAVOVISUALTOOLS_GetFadeInNumSamples(h, vt);
    u.g = ZAVOVISUALTOOLS_GetGainFactor(vt);
    u.fo = ZAVOVISUALTOOLS_GetFadeOutCurve(vt);
    u.fi = ZAVOVISUALTOOLS_GetFadeInCurve(vt);
    return u;
}

// Applies the ducking rule to samples already read from position pos.
void ApplyDuck(const Duck& u, int64_t pos, float* buf, int count) {
    while (count > 0) {
        int n;
        if (pos < u.Lb) {
            n = static_cast<int>(SegEnd(pos, u.Lb, count));
        } else if (pos < u.E && u.Mo > 0) {
            n = static_cast<int>(SegEnd(pos, u.E, count));
            const double q = static_cast<double>(std::clamp<int64_t>(pos - u.Lb, 0, u.Mo)), M = static_cast<double>(u.Mo);
            Scale(buf, n, [&](int k) { return (1.0 - u.g) * CurveAt(u.fo, 1.0 - (q + k) / M) + u.g; });
        } else if (pos < u.S) {
            n = static_cast<int>(SegEnd(pos, u.S, count));
            Scale(buf, n, [&](int) { return u.g; });
        } else if (pos < u.Rb && u.Mi > 0) {
            n = static_cast<int>(SegEnd(pos, u.Rb, count));
            const double q = static_cast<double>(std::clamp<int64_t>(pos - u.S, 0, u.Mi)), M = static_cast<double>(u.Mi);
            Scale(buf, n, [&](int k) { return (1.0 - u.g) * CurveAt(u.fi, (q + k) / M) + u.g; });
        } else if (pos < u.Rb) {
            n = static_cast<int>(SegEnd(pos, u.Rb, count));
            Scale(buf, n, [&](int) { return u.g; });
        } else {
            n = count;
        }
        n = std::max(n, 1);
        pos += n;
        buf += n;
        count -= n;
    }
}

int Ducked(_ZAVOAUDIO* h, _AUDIOSIGNAL* s, int channel, const VT* vt, int64_t start, float* buf, int count) {
    ReadRaw(s, channel, start, buf, count);
    ApplyDuck(DuckOf(h, vt), start, buf, count);
    return count;
}

int Paste(_ZAVOAUDIO* h, _AUDIOSIGNAL* s, int channel, const VT* vt, int64_t start, float* buf, int count) {
    const bool alone = ZAVOVISUALTOOLS_GetActiveLayers(vt) == 2;
    if (alone)
        std::fill(buf, buf + count, 0.0f);
    else
        Ducked(h, s, channel, vt, start, buf, count);
    _AUDIOSIGNAL* p = ZAVOAUDIO_GetPastedAudioSignal(h);
    if (!p) return count;
    const int64_t Q0 = ZAVOVISUALTOOLS_GetPastedSignalStartSample(h, vt);
    const int64_t PS = ZAVOVISUALTOOLS_GetStartPasteSample(h, vt);
    const int64_t PE = std::max(PS, ZAVOVISUALTOOLS_GetEndPasteSample(h, vt));
    const int64_t FI = std::clamp(ZAVOVISUALTOOLS_GetEndPasteFadeInSample(h, vt), PS, PE);
    const int64_t FO = std::clamp(ZAVOVISUALTOOLS_GetStartPasteFadeOutSample(h, vt), FI, PE);
    const int64_t Mpi = ZAVOVISUALTOOLS_GetPastedFadeInNumSamples(h, vt);
    const int64_t Mpo = ZAVOVISUALTOOLS_GetPastedFadeOutNumSamples(h, vt);
    const double gp = ZAVOVISUALTOOLS_GetPastedGainFactor(vt);
    const _ZKCURVE* pfi = ZAVOVISUALTOOLS_GetPastedFadeInCurve(vt);
    const _ZKCURVE* pfo = ZAVOVISUALTOOLS_GetPastedFadeOutCurve(vt);
    float layer[kChunk];
    int64_t pos = start;
    while (count > 0) {
        int64_t end;
        if (pos < PS) end = PS;
        else if (pos < FI) end = FI;
        else if (pos < FO) end = FO;
        else if (pos < PE) end = PE;
        else break; // nothing pasted from PE on
        const int n = static_cast<int>(std::min<int64_t>({end - pos, count, kChunk}));
        if (pos >= PS) {
            ReadRaw(p, channel, pos - Q0, layer, n);
            if (pos < FI && Mpi > 0) {
                const double q = static_cast<double>(std::clamp<int64_t>(pos - PS, 0, Mpi)), M = static_cast<double>(Mpi);
                Scale(layer, n, [&](int k) { return gp * CurveAt(pfi, (q + k) / M); });
            } else if (pos >= FO && Mpo > 0) {
                const double q = static_cast<double>(std::clamp<int64_t>(pos - FO, 0, Mpo)), M = static_cast<double>(Mpo);
                Scale(layer, n, [&](int k) { return gp * CurveAt(pfo, 1.0 - (q + k) / M); });
            } else {
                Scale(layer, n, [&](int) { return gp; });
            }
            for (int k = 0; k < n; ++k) buf[k] += layer[k];
        }
        pos += n;
        buf += n;
        count -= n;
    }
    return static_cast<int>(pos - start) + count;
}

int Fade(_ZAVOAUDIO* h, _AUDIOSIGNAL* s, int channel, const VT* vt, int64_t start, float* buf, int count) {
    const int kind = ZAVOVISUALTOOLS_GetKind(vt);
    const int64_t Lb = ZAVOVISUALTOOLS_GetLeftBoundarySample(h, vt);
    const int64_t Rb = std::max(Lb, ZAVOVISUALTOOLS_GetRightBoundarySample(h, vt));
    const int64_t Cs = std::clamp(ZAVOVISUALTOOLS_GetCenterSample(h, vt), Lb, Rb);
    const int64_t N = ZAVOVISUALTOOLS_GetNumSamples(h, vt);
    const double Nd = N > 0 ? static_cast<double>(N) : 1.0;
    const _ZKCURVE* fo = ZAVOVISUALTOOLS_GetFadeOutCurve(vt);
    const _ZKCURVE* fi = ZAVOVISUALTOOLS_GetFadeInCurve(vt);
    const _ZKCURVE* r = ZAVOVISUALTOOLS_GetLevelRampCurve(vt);
    const double G0 = ZAVOVISUALTOOLS_GetLevelRampStartGain(vt), G1 = ZAVOVISUALTOOLS_GetLevelRampEndGain(vt);
    const bool fadeOutRamp = ZAVOVISUALTOOLS_IsFadeOutRamp(vt);
    const double w = 2.0 / Nd;
    float other[kChunk];
    int64_t pos = start;
    const int total = count;
    while (count > 0) {
        if (pos >= Rb) {
            ReadRaw(s, channel, ZAVOAUDIO_ConvertToSignalPosition(h, pos), buf, count);
            break;
        }
        int64_t end = pos < Lb ? Lb : (kind == 2 && pos < Cs ? Cs : Rb);
        const int n = static_cast<int>(std::min<int64_t>({end - pos, count, kChunk}));
        ReadRaw(s, channel, pos, buf, n);
        if (pos >= Lb) {
            const double p = static_cast<double>(std::clamp<int64_t>(pos - Lb, 0, N));
            switch (kind) {
            case 1:
                ReadRaw(s, channel, pos + N, other, n);
                for (int k = 0; k < n; ++k) {
                    const double x = (p + k) / Nd;
                    buf[k] = static_cast<float>(CurveAt(fo, 1.0 - x) * buf[k] + CurveAt(fi, x) * other[k]);
                }
                break;
            case 2:
                if (pos < Cs) {
                    const double o = std::min(Nd / 2.0, static_cast<double>(std::max<int64_t>(pos - Lb, 0)));
                    Scale(buf, n, [&](int k) { return CurveAt(fo, 1.0 - w * o - w * k); });
                } else {
                    const double o = std::min(Nd / 2.0, static_cast<double>(std::max<int64_t>(pos - Cs, 0)));
                    Scale(buf, n, [&](int k) { return CurveAt(fi, w * o + w * k); });
                }
                break;
            case 3: Scale(buf, n, [&](int k) { return CurveAt(fi, (p + k) / Nd); }); break;
            case 4: Scale(buf, n, [&](int k) { return CurveAt(fo, 1.0 - (p + k) / Nd); }); break;
            case 7:
                if (fadeOutRamp)
                    Scale(buf, n, [&](int k) { return (G1 - G0) * (1.0 - CurveAt(r, 1.0 - (p + k) / Nd)) + G0; });
                else
                    Scale(buf, n, [&](int k) { return CurveAt(r, (p + k) / Nd) * (G1 - G0) + G0; });
                break;
            default: break;
            }
        }
        pos += n;
        buf += n;
        count -= n;
    }
    return total;
}

} // namespace

extern "C" {

ZAVO_API int _ZAVODRAW_GetPreviewSamples(_ZAVOAUDIO* document, int channel, const _ZAVOVISUALTOOLS* tool,
                                         int64_t start, float* buffer, int count) {
    _AUDIOSIGNAL* s = ZAVOAUDIO_GetAudioSignal(document);
    if (!s || !buffer || count <= 0 || channel < 0) return 0;
    const int kind = tool ? ZAVOVISUALTOOLS_GetKind(tool) : 0;
    switch (kind) {
    case 1: case 2: case 3: case 4: case 7: return Fade(document, s, channel, tool, start, buffer, count);
    case 5: return Ducked(document, s, channel, tool, start, buffer, count);
    case 6: return Paste(document, s, channel, tool, start, buffer, count);
    default:
        return static_cast<int>(std::clamp<int64_t>(AUDIOSIGNAL_GetChannelSamplesEx(s, channel, start, buffer, count, false), 0, count));
    }
}

ZAVO_API int _ZAVODRAW_GetDuckedSamples(_ZAVOAUDIO* document, int channel, const _ZAVOVISUALTOOLS* tool,
                                        int64_t start, float* buffer, int count) {
    _AUDIOSIGNAL* s = ZAVOAUDIO_GetAudioSignal(document);
    if (!s || !tool || !buffer || count <= 0 || channel < 0) return 0;
    return Ducked(document, s, channel, tool, start, buffer, count);
}

} // extern "C"

namespace {

constexpr double kPvOffsetFallback = 3.0102999566398120;

// Mean squares over all active channels of the document, through audio pointers of their own.
struct Meter {
    _AUDIOSIGNAL* s = nullptr;
    _AUDIOPOINTER p[kMaxAudioChannels];
    int n = 0;
    void Init(_AUDIOSIGNAL* signal, _AUDIOSIGNAL* doc, int64_t at) {
        s = signal;
        n = 0;
        if (!s || !doc) return;
        const int m = std::min({AUDIOSIGNAL_NumChannels(doc), AUDIOSIGNAL_NumChannels(s), kMaxAudioChannels});
        for (int k = 0; k < m; ++k) {
            if (!AUDIOSIGNAL_ChannelActive(doc, k)) continue;
            std::memset(&p[n], 0, sizeof p[n]);
            if (AUDIOSIGNAL_InitAudioPointer(s, &p[n], std::max<int64_t>(at, 0), k)) ++n;
        }
    }
    double MeanSquare(int64_t start, int64_t count) {
        if (n == 0 || count <= 0) return 0.0;
        double total = 0;
        for (int k = 0; k < n; ++k) {
            double part = 0;
            if (AUDIOSIGNAL_DisplaySum2FromAudioPointer(s, &p[k], start, count, &part)) total += part;
        }
        return total / (static_cast<double>(count) * n);
    }
};

struct Ctx {
    RmsData* D;
    DrawObject* d;
    const _ZAVOTIMEBASE* tb;
    const VT* vt;
    int32_t first, last, P0, Z;
    double off;
    int32_t Col(int64_t (*get)(_ZAVOAUDIO*, const VT*), int plus) const {
        const int64_t c = int64_t{ZAVODRAW_ConvertRealXtoDisplayX_InTimebase(d, tb, static_cast<double>(get(d->document, vt)))} + plus;
        return static_cast<int32_t>(std::clamp<int64_t>(c, INT32_MIN / 2, INT32_MAX / 2));
    }
    double Level(double a, double U) const {
        return a == 0.0 || !(U > 0.0) ? kPvSilence : 20.0 * std::log10(std::fabs(a) * std::sqrt(U)) + off;
    }
    double PowerLevel(double power) const { return power > 0.0 ? 10.0 * std::log10(power) + off : kPvSilence; }
};

bool MakeCtx(void* argument, Ctx& x) {
    auto* D = static_cast<RmsData*>(argument);
    if (!D || !IsRmsDisplayData(argument)) return false;
    const FormWorkArgs& a = D->args;
    if (!a.draw || !a.channel || a.toolSize == 0) return false;
    x.D = D;
    x.d = a.draw;
    x.tb = a.channel->timeBase ? a.channel->timeBase : a.draw->mainTb;
    if (!x.tb || !x.tb->columns) return false;
    x.vt = &a.tool;
    x.first = a.first;
    x.last = a.last;
    x.P0 = a.toolPosition;
    x.Z = a.toolSize;
    x.off = std::isfinite(D->levelOffset) ? D->levelOffset : kPvOffsetFallback;
    return true;
}

// Walks the columns first..last in groups of more than 15 samples that never cross a region edge;
// level(j, i, s, count) answers the level of columns j..i measured over count samples from s.
template <typename F>
void Groups(const Ctx& x, std::initializer_list<int32_t> edges, F level) {
    const double* col = x.tb->columns;
    int64_t s = static_cast<int64_t>(col[x.first]);
    int32_t j = x.first;
    for (int32_t i = x.first; i <= x.last; ++i) {
        const int64_t e = static_cast<int64_t>(col[i + 1]);
        bool edge = false;
        for (int32_t b : edges) edge = edge || b == i + 1;
        if (i < x.last && e - s <= 15 && !edge) continue;
        const float v = static_cast<float>(level(j, i, s, std::max<int64_t>(e - s, 16)));
        for (int32_t k = j; k <= i; ++k) x.D->levels[k] = v;
        s = e;
        j = i + 1;
    }
}

// The ducking gain at column c.
struct DuckCols {
    int32_t P0, E, S, R;
    double g;
    const _ZKCURVE *fo, *fi;
    double Gain(int32_t c) const {
        if (c < P0 || c >= R) return 1.0;
        if (c < E) return (1.0 - g) * CurveAt(fo, 1.0 - static_cast<double>(c - P0) / (E - P0)) + g;
        if (c < S) return g;
        return (1.0 - g) * CurveAt(fi, static_cast<double>(c - S) / (R - S)) + g;
    }
};

DuckCols DuckColsOf(const Ctx& x) {
    DuckCols u{};
    u.P0 = x.P0;
    u.R = x.P0 + std::max(x.Z, 0);
    u.E = std::clamp(x.Col(ZAVOVISUALTOOLS_GetFadeOutEndSample, 0), u.P0, u.R);
    u.S = std::clamp(x.Col(ZAVOVISUALTOOLS_GetFadeInStartSample, 0), u.E, u.R);
    u.g = ZAVOVISUALTOOLS_GetGainFactor(x.vt);
    u.fo = ZAVOVISUALTOOLS_GetFadeOutCurve(x.vt);
    u.fi = ZAVOVISUALTOOLS_GetFadeInCurve(x.vt);
    return u;
}

} // namespace

extern "C" {

ZAVO_API int _ZAVODRAW_ComputeRmsDuckingPreview(void* argument) {
    Ctx x{};
    if (!MakeCtx(argument, x)) return 0;
    _AUDIOSIGNAL* s = ZAVOAUDIO_GetAudioSignal(x.d->document);
    Meter m;
    m.Init(s, s, static_cast<int64_t>(x.tb->columns[x.first]));
    const DuckCols u = DuckColsOf(x);
    Groups(x, {u.P0, u.E, u.S, u.R}, [&](int32_t j, int32_t, int64_t st, int64_t n) {
        return x.Level(u.Gain(j), m.MeanSquare(st, n));
    });
    return 1;
}

ZAVO_API int _ZAVODRAW_ComputeRmsFadePreview(void* argument) {
    Ctx x{};
    if (!MakeCtx(argument, x)) return 0;
    const int kind = x.D->args.toolKind;
    _AUDIOSIGNAL* s = ZAVOAUDIO_GetAudioSignal(x.d->document);
    Meter m;
    m.Init(s, s, static_cast<int64_t>(x.tb->columns[x.first]));
    const int32_t P0 = x.P0, Z = std::max(x.Z, 1), R = P0 + Z, H = std::max(Z / 2, 1);
    const _ZKCURVE* fo = ZAVOVISUALTOOLS_GetFadeOutCurve(x.vt);
    const _ZKCURVE* fi = ZAVOVISUALTOOLS_GetFadeInCurve(x.vt);
    const _ZKCURVE* r = ZAVOVISUALTOOLS_GetLevelRampCurve(x.vt);
    const double G0 = ZAVOVISUALTOOLS_GetLevelRampStartGain(x.vt), G1 = ZAVOVISUALTOOLS_GetLevelRampEndGain(x.vt);
    const bool fadeOutRamp = ZAVOVISUALTOOLS_IsFadeOutRamp(x.vt);
    if (kind == 1) {
        // The incoming audio is measured where the tools' time base puts it.
        const DrawChannel* c = x.D->args.channel;
        const _ZAVOTIMEBASE* vtb = c->toolsTimeBase ? c->toolsTimeBase : x.d->toolsTb;
        // Until the tools' time base is prepared, the incoming audio lies the tool's length further.
        const bool useV = vtb && vtb->columns && vtb->count >= x.last + 1 && vtb->count < vtb->capacity;
        const double N = static_cast<double>(ZAVOVISUALTOOLS_GetNumSamples(x.d->document, x.vt));
        auto inPos = [&](int32_t k) { return static_cast<int64_t>(useV ? vtb->columns[k] : x.tb->columns[k] + N); };
        Meter in;
        in.Init(s, s, inPos(x.first));
        Groups(x, {P0, R}, [&](int32_t j, int32_t i, int64_t st, int64_t n) {
            const int64_t vs = inPos(j);
            const int64_t vn = std::max<int64_t>(inPos(i + 1) - vs, 16);
            if (j < P0) return x.Level(1.0, m.MeanSquare(st, n));
            if (j >= R) return x.Level(1.0, in.MeanSquare(vs, vn));
            const double xx = static_cast<double>(j - P0) / Z;
            const double a = CurveAt(fi, xx), b = CurveAt(fo, 1.0 - xx);
            const double U = m.MeanSquare(st, n), V = in.MeanSquare(vs, vn);
            return x.PowerLevel(b * b * U + a * a * V + a * b * U * V);
        });
        return 1;
    }
    Groups(x, {P0, P0 + H, R}, [&](int32_t j, int32_t, int64_t st, int64_t n) {
        double g = 1.0;
        if (j >= P0 && j < R) {
            const double xx = static_cast<double>(j - P0) / Z;
            switch (kind) {
            case 3: g = CurveAt(fi, xx); break;
            case 4: g = CurveAt(fo, 1.0 - xx); break;
            case 2:
                g = j < P0 + H ? CurveAt(fo, 1.0 - static_cast<double>(j - P0) / H)
                               : CurveAt(fi, static_cast<double>(j - P0 - H) / H);
                break;
            case 7:
                g = fadeOutRamp ? (G1 - G0) * (1.0 - CurveAt(r, 1.0 - xx)) + G0 : CurveAt(r, xx) * (G1 - G0) + G0;
                break;
            default: break;
            }
        }
        return x.Level(g, m.MeanSquare(st, n));
    });
    return 1;
}

ZAVO_API int _ZAVODRAW_ComputeRmsPastePreview(void* argument) {
    Ctx x{};
    if (!MakeCtx(argument, x)) return 0;
    _ZAVOAUDIO* h = x.d->document;
    _AUDIOSIGNAL* s = ZAVOAUDIO_GetAudioSignal(h);
    _AUDIOSIGNAL* p = ZAVOAUDIO_GetPastedAudioSignal(h);
    Meter m;
    m.Init(s, s, static_cast<int64_t>(x.tb->columns[x.first]));
    const DuckCols u = DuckColsOf(x);
    const int64_t Q0 = ZAVOVISUALTOOLS_GetPastedSignalStartSample(h, x.vt);
    // The pasted layer is silent before its trimmed start, as in the sample preview.
    const int32_t cPS = x.Col(ZAVOVISUALTOOLS_GetStartPasteSample, 0);
    const int32_t cPE = std::max(cPS, x.Col(ZAVOVISUALTOOLS_GetEndPasteSample, 1));
    const int32_t cFI = std::clamp(x.Col(ZAVOVISUALTOOLS_GetEndPasteFadeInSample, 0), cPS, cPE);
    const int32_t cFO = std::clamp(x.Col(ZAVOVISUALTOOLS_GetStartPasteFadeOutSample, 0), cFI, cPE);
    const int32_t w = std::max({x.first, x.Col(ZAVOVISUALTOOLS_GetPastedSignalStartSample, 0), cPS});
    const double gpf = ZAVOVISUALTOOLS_GetPastedGainFactor(x.vt);
    const _ZKCURVE* pfi = ZAVOVISUALTOOLS_GetPastedFadeInCurve(x.vt);
    const _ZKCURVE* pfo = ZAVOVISUALTOOLS_GetPastedFadeOutCurve(x.vt);
    Meter pm;
    if (p) pm.Init(p, s, static_cast<int64_t>(x.tb->columns[x.first]) - Q0);
    Groups(x, {u.P0, u.E, u.S, u.R, cPS, cFI, cFO, cPE, w}, [&](int32_t j, int32_t, int64_t st, int64_t n) {
        const double gd = u.Gain(j), U = m.MeanSquare(st, n);
        if (!p || j < w || j >= cPE) return x.Level(gd, U);
        double gp = gpf;
        if (j < cFI) gp *= CurveAt(pfi, static_cast<double>(j - cPS) / std::max(cFI - cPS, 1));
        else if (j >= cFO) gp *= CurveAt(pfo, 1.0 - static_cast<double>(j - cFO) / std::max(cPE - cFO, 1));
        const int64_t ps = st - Q0;
        const double V = ps + n > 0 ? pm.MeanSquare(std::max<int64_t>(ps, 0), n) : 0.0;
        return x.PowerLevel(gd * gd * U + gp * gp * V + gd * gp * U * V);
    });
    return 1;
}

} // extern "C"
