// Reading samples for playback and display, and the drawing entry.
#include <algorithm>
#include <new>
#include <vector>

#include "document/document_internal.h"
#include "document/view_internal.h"
#include "document/visual_tools_internal.h"
#include "render/draw_internal.h"
#include "zavo/zavo_view.h"

// Toolbar services of the renderer a draw calls before and after drawing (absent until built in).
// Local names bound to the exported symbols, so they never clash with their owners' declarations.
extern "C" int zs_UpdateControlsVisibility(_ZAVOAUDIO* h) __asm__("ZAVOAUDIO_UpdateControlsVisibility")
    __attribute__((weak));
extern "C" int zs_UpdateAnimationStatus(_ZAVOAUDIO* h) __asm__("ZAVOAUDIO_UpdateAnimationStatus")
    __attribute__((weak));

using namespace zavo;

namespace {

// Frames handled per step of a preview: the scratch of the second layer stays bounded whatever
// the request.
constexpr int64_t kPreviewChunk = 8192;

struct Preview {
    _AUDIOSIGNAL* signal = nullptr;
    _AUDIOSIGNAL* pasted = nullptr;
    int kind = 0;
    ZavoVisualTools t;
    int channels = 0;
    std::vector<float> scratch;

    ~Preview() {
        if (signal) AUDIOSIGNAL_Destroy(signal);
        if (pasted) AUDIOSIGNAL_Destroy(pasted);
    }

    int64_t read(_AUDIOSIGNAL* s, int64_t position, float* out, int64_t n) const {
        if (n <= 0) return 0;
        if (position < 0) {
            // Before the signal: zeros, as the signal itself gives outside its range.
            int64_t z = std::min(n, -position);
            std::fill(out, out + z * channels, 0.0f);
            int64_t rest = read(s, 0, out + z * channels, n - z);
            return z + rest;
        }
        int64_t got = AUDIOSIGNAL_GetSamplesEx(s, position, out, n, true);
        return got < 0 ? 0 : got;
    }

    // Multiplies frame k of out by gain(k).
    template <typename Gain>
    void scale(float* out, int64_t n, Gain gain) const {
        for (int64_t k = 0; k < n; ++k) {
            const float g = static_cast<float>(gain(k));
            float* f = out + k * channels;
            for (int c = 0; c < channels; ++c) f[c] *= g;
        }
    }

    static int64_t clampOffset(int64_t offset, int64_t length) { return std::clamp<int64_t>(offset, 0, std::max<int64_t>(length, 0)); }
    static double rising(int64_t offset, int64_t k, int64_t length) {
        return length > 0 ? static_cast<double>(offset + k) / static_cast<double>(length) : 1.0;
    }
    double curve(const _ZKCURVE& c, double x) const { return ZKCURVES_GetValue(&c, x); }

    // The ducked read of kinds 5 and 6 for one step at result position p, ending at the next
    // boundary; answers the frames read.
    int64_t ducked(int64_t p, float* out, int64_t n) {
        const int64_t b = t.left, fo = t.fadeOutEnd, fi = t.fadeInStart, e = t.right;
        const double g = t.gain, h = 1.0 - g;
        if (p < b) return read(signal, p, out, std::min(n, b - p));
        if (p < fo && fo > b) {
            const int64_t len = fo - b, off = clampOffset(p - b, len);
            int64_t got = read(signal, p, out, std::min(n, fo - p));
            scale(out, got, [&](int64_t k) { return h * curve(t.fadeOutCurve, 1.0 - rising(off, k, len)) + g; });
            return got;
        }
        if (p < fi) {
            int64_t got = read(signal, p, out, std::min(n, fi - p));
            scale(out, got, [&](int64_t) { return g; });
            return got;
        }
        if (p < e && e > fi) {
            const int64_t len = e - fi, off = clampOffset(p - fi, len);
            int64_t got = read(signal, p, out, std::min(n, e - p));
            scale(out, got, [&](int64_t k) { return h * curve(t.fadeInCurve, rising(off, k, len)) + g; });
            return got;
        }
        return read(signal, p, out, n);
    }

    // The pasted layer for frames p .. p + n (all of them written; zeros outside the paste).
    void pastedLayer(int64_t p, float* out, int64_t n) {
        std::fill(out, out + n * channels, 0.0f);
        if (!pasted) return;
        const int pc = AUDIOSIGNAL_NumChannels(pasted);
        if (pc <= 0) return;
        const double e = t.pastedGain;
        int64_t done = 0;
        std::vector<float> buf;
        while (done < n) {
            const int64_t q = p + done;
            int64_t end;
            int mode; // 0 zeros, 1 fade in, 2 flat, 3 fade out
            if (q < t.pasteStart) {
                mode = 0, end = t.pasteStart;
            } else if (q < t.pasteFadeInEnd && t.pasteFadeInEnd > t.pasteStart) {
                mode = 1, end = t.pasteFadeInEnd;
            } else if (q < t.pasteFadeOutStart) {
                mode = 2, end = t.pasteFadeOutStart;
            } else if (q < t.pasteEnd && t.pasteEnd > t.pasteFadeOutStart) {
                mode = 3, end = t.pasteEnd;
            } else {
                return;
            }
            const int64_t m = std::min(n - done, end - q);
            if (m <= 0) return;
            if (mode != 0) {
                buf.assign(static_cast<size_t>(m * pc), 0.0f);
                const int64_t from = q - t.pastedOrigin;
                int64_t got = 0;
                if (from + m > 0) {
                    const int64_t skip = from < 0 ? -from : 0;
                    int64_t r = AUDIOSIGNAL_GetSamplesEx(pasted, from + skip, buf.data() + skip * pc, m - skip, true);
                    got = r < 0 ? 0 : r + skip;
                }
                const int64_t fadeLen = mode == 1 ? t.pasteFadeInEnd - t.pasteStart : t.pasteEnd - t.pasteFadeOutStart;
                const int64_t off = mode == 1 ? clampOffset(q - t.pasteStart, fadeLen) : clampOffset(q - t.pasteFadeOutStart, fadeLen);
                for (int64_t k = 0; k < got; ++k) {
                    double gain = e;
                    if (mode == 1) gain *= curve(t.pastedFadeInCurve, rising(off, k, fadeLen));
                    if (mode == 3) gain *= curve(t.pastedFadeOutCurve, 1.0 - rising(off, k, fadeLen));
                    float* f = out + (done + k) * channels;
                    for (int c = 0; c < channels; ++c)
                        f[c] = static_cast<float>(buf[static_cast<size_t>(k * pc + c % pc)] * gain);
                }
            }
            done += m;
        }
    }

    // One step at result position p: at most n frames, ending at the tool's next boundary.
    // Answers the frames written; fewer than asked only at the end of the signal.
    int64_t step(int64_t p, float* out, int64_t n) {
        const int64_t b = t.left, e = t.right, m = t.center, l = t.length;
        switch (kind) {
        case 1: { // crossfade
            if (p < b) return read(signal, p, out, std::min(n, b - p));
            if (p < e) {
                const int64_t count = std::min(n, e - p);
                int64_t got = read(signal, p, out, count);
                if (got <= 0) return 0;
                float* second = scratch.data();
                std::fill(second, second + got * channels, 0.0f);
                int64_t got2 = read(signal, p + l, second, got);
                (void)got2; // past the end of the signal the second layer is silence
                const int64_t off = clampOffset(p - b, l);
                for (int64_t k = 0; k < got; ++k) {
                    const double r = rising(off, k, l);
                    const float a = static_cast<float>(curve(t.fadeOutCurve, 1.0 - r));
                    const float z = static_cast<float>(curve(t.fadeInCurve, r));
                    float* f = out + k * channels;
                    const float* s2 = second + k * channels;
                    for (int c = 0; c < channels; ++c) f[c] = f[c] * a + s2[c] * z;
                }
                return got;
            }
            return read(signal, p + l, out, n);
        }
        case 2: { // fade out then fade in around the centre
            if (p < b) return read(signal, p, out, std::min(n, b - p));
            const double step2 = l > 0 ? 2.0 / static_cast<double>(l) : 0.0;
            const int64_t half = l / 2;
            if (p < m) {
                int64_t got = read(signal, p, out, std::min(n, m - p));
                const double start = 1.0 - step2 * static_cast<double>(std::min(half, std::max<int64_t>(p - b, 0)));
                scale(out, got, [&](int64_t k) { return curve(t.fadeOutCurve, start - static_cast<double>(k) * step2); });
                return got;
            }
            if (p < e) {
                int64_t got = read(signal, p, out, std::min(n, e - p));
                const double start = step2 * static_cast<double>(std::min(half, std::max<int64_t>(p - m, 0)));
                scale(out, got, [&](int64_t k) { return curve(t.fadeInCurve, start + static_cast<double>(k) * step2); });
                return got;
            }
            return read(signal, p, out, n);
        }
        case 3:
        case 4: { // fade in, fade out
            if (p < b) return read(signal, p, out, std::min(n, b - p));
            if (p < e) {
                int64_t got = read(signal, p, out, std::min(n, e - p));
                const int64_t off = clampOffset(p - b, l);
                if (kind == 3)
                    scale(out, got, [&](int64_t k) { return curve(t.fadeInCurve, rising(off, k, l)); });
                else
                    scale(out, got, [&](int64_t k) { return curve(t.fadeOutCurve, 1.0 - rising(off, k, l)); });
                return got;
            }
            return read(signal, p, out, n);
        }
        case 5: return ducked(p, out, n);
        case 6: { // visual paste: the pasted layer over the ducked document
            // Steps end where either layer changes.
            int64_t limit = n;
            for (int64_t edge : {t.left, t.fadeOutEnd, t.fadeInStart, t.right, t.pasteStart, t.pasteFadeInEnd,
                                 t.pasteFadeOutStart, t.pasteEnd})
                if (edge > p) limit = std::min(limit, edge - p);
            int64_t got = ducked(p, out, limit);
            if (got <= 0) return 0;
            float* layer = scratch.data();
            pastedLayer(p, layer, got);
            if (t.activeLayers == 2) {
                std::copy(layer, layer + got * channels, out);
            } else {
                for (int64_t i = 0; i < got * channels; ++i) out[i] += layer[i];
            }
            return got;
        }
        case 7: { // level ramp
            if (p < b) return read(signal, p, out, std::min(n, b - p));
            if (p < e && e > b) {
                const int64_t len = e - b, off = clampOffset(p - b, len);
                int64_t got = read(signal, p, out, std::min(n, e - p));
                const double s = t.rampStart, d = t.rampEnd - t.rampStart;
                if (t.fadeOutRamp)
                    scale(out, got, [&](int64_t k) { return s + d * (1.0 - curve(t.rampCurve, 1.0 - rising(off, k, len))); });
                else
                    scale(out, got, [&](int64_t k) { return s + d * curve(t.rampCurve, rising(off, k, len)); });
                return got;
            }
            return read(signal, p, out, n);
        }
        case 8: // visual cut: the cut range is skipped
            if (p < b) return read(signal, p, out, std::min(n, b - p));
            return read(signal, p + l, out, n);
        default: return 0;
        }
    }
};

} // namespace

extern "C" {

ZAVO_API int64_t ZAVOAUDIO_GetSamples(_ZAVOAUDIO* h, int64_t position, float* buffer, int64_t frames) {
    if (!Alive(h) || !buffer || frames <= 0) return 0;
    // References held for the read: an undo that drops a signal cannot free it under us.
    Preview pv;
    {
        std::lock_guard<std::mutex> guard(h->mutex);
        pv.kind = h->state->visualToolKind;
        pv.signal = h->signal ? AUDIOSIGNAL_GetReference(h->signal) : nullptr;
        if (pv.kind != 0) {
            pv.t = h->state->tools;
            if (pv.kind == 6 && h->pastedSignal) pv.pasted = AUDIOSIGNAL_GetReference(h->pastedSignal);
        }
    }
    if (!pv.signal) return 0;
    if (pv.kind == 0) {
        int64_t n = AUDIOSIGNAL_GetSamplesEx(pv.signal, position, buffer, frames, true);
        return n < 0 ? 0 : n;
    }
    if (pv.kind > 8) return 0;
    pv.channels = AUDIOSIGNAL_NumChannels(pv.signal);
    if (pv.channels <= 0) return 0;
    try {
        pv.scratch.resize(static_cast<size_t>(std::min(frames, kPreviewChunk) * pv.channels));
    } catch (const std::bad_alloc&) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_GetSamples: out of memory");
        return 0;
    }
    int64_t done = 0;
    while (done < frames) {
        const int64_t want = std::min(frames - done, kPreviewChunk);
        const int64_t got = pv.step(position + done, buffer + done * pv.channels, want);
        if (got <= 0) break;
        done += got;
    }
    return done;
}

ZAVO_API ReturnStatus ZAVOAUDIO_Draw(_ZAVOAUDIO* h, void* canvas) {
    if (!Alive(h) || !canvas) return 0;
    // Never waits: a long edit makes the widget keep its last picture.
    if (!ReadWriteLock_TryReadLock(h->lock)) return 0;
    _AUDIOSIGNAL* signal = h->signal;
    auto* cv = static_cast<_ZAVOCANVAS*>(canvas);
    render::DrawObject* d = signal ? render::Draw(EnsureDrawObject(h, cv)) : nullptr;
    if (!d) {
        ReadWriteLock_ReadUnlock(h->lock);
        return 0;
    }
    if (d->drawing) {
        ZKDEBUG_Warning(0, "ZAVOAUDIO_Draw: Recursive call to ZAVOAUDIO_Draw!");
        ReadWriteLock_ReadUnlock(h->lock);
        return 0;
    }
    _ZAVOSTATE* s = h->state;
    if (zs_UpdateControlsVisibility) zs_UpdateControlsVisibility(h);
    s->regionMasterTrack = AUDIOSIGNAL_GetRegionMasterTrackIndex(signal);
    ZAVOAUDIO_SetHorizontalTimeline(h, static_cast<int>(AUDIOSIGNAL_GetCurrentTimeline(signal)));

    d->drawing = 1;
    auto finish = [&](int result) {
        if (zs_UpdateAnimationStatus) zs_UpdateAnimationStatus(h);
        d->drawing = 0;
        ReadWriteLock_ReadUnlock(h->lock);
        return result;
    };
    int32_t w = 0, ht = 0;
    ZAVOCANVAS_GetDimension(cv, &w, &ht);
    ZAVOAUDIO_SetDrawProperty(h, 0, w);
    ZAVOAUDIO_SetDrawProperty(h, 1, ht);

    // Markers strip: shown when one of the region kinds it may show is present.
    const uint64_t o = s->drawOptions;
    const bool strip = ((o & 0x400000) && AUDIOSIGNAL_CountRegions(signal, s->regionMasterTrack, AUDIOREGION_KIND_REGION) > 0) ||
                       ((o & 0x800000) && AUDIOSIGNAL_CountRegions(signal, -1, AUDIOREGION_KIND_LOOP) > 0) ||
                       ((o & 0x1000000) && AUDIOSIGNAL_CountRegions(signal, -1, AUDIOREGION_KIND_MARKER) > 0);
    s->drawOptions = strip ? (o | 0x200000) : (o & ~static_cast<uint64_t>(0x200000));
    s->animationRect = ZavoRect{};

    // The view stays inside the signal.
    const int64_t n = ZAVOAUDIO_NumSamples(h);
    const int64_t length = s->viewEnd - s->viewBegin;
    if (n <= 0) {
        if (ZAVOVISUALTOOLS_Clear) ZAVOVISUALTOOLS_Clear(&s->vtParams);
    } else if (n > 4 && s->viewEnd > n) {
        ZAVOAUDIO_ZoomEx2(h, std::max<int64_t>(0, n - length), n, 2, 14);
    } else if (n <= 4 && length < n && !ZAVOAUDIO_ZoomResetEx(h, 15)) {
        return finish(0);
    }
    ZAVODRAW_UpdateConfig(d);
    ZAVOCONFIG_ApplyStateConfigurationEx(h, s, 0);

    int result = 0;
    if (ZKNOTIFY_DispatcherSendEvent(h->dispatcher, 0, ZAVOAUDIO_BEFORE_DRAW, cv, nullptr) &&
        AUDIOSIGNAL_GetReadAccess(signal)) {
        const bool begun = ZAVOCANVAS_BeginDraw(cv) != 0;
        const bool drawn = begun && ZAVODRAW_UpdateDraw(d, cv, s);
        const bool ended = begun && ZAVOCANVAS_EndDraw(cv) != 0;
        if (begun && drawn && ended) {
            ZAVOSTATE_ResetVisualChanges(h);
            result = 1;
        }
        AUDIOSIGNAL_ReleaseReadAccess(signal);
        ZKNOTIFY_DispatcherSendEvent(h->dispatcher, 0, ZAVOAUDIO_DRAW, cv, nullptr);
    }
    return finish(result);
}

} // extern "C"
