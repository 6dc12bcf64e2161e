// Envelope edits: fades, crossfade, level ramp, ducking and visual paste. Each copies the range,
// builds the processed range as a new signal from gain segments and pastes it back.
#include <cmath>
#include <cstdlib>
#include <exception>
#include <vector>

#include "signal_edit_internal.h"
#include "zavokit/zk_curves.h"
#include "zavokit/zk_debug.h"
#include "zavosignal/audio_regiontimeline.h"
#include "zavosignal/audio_signaltools.h"

using namespace zavo::signal;
using namespace zavo::signal::edit;

namespace {

constexpr int64_t kChunk = AUDIOBLOCK_SAMPLES;

enum {
    kKindCrossfade = 62,
    kKindFadeOutIn = 63,
    kKindFadeOut = 64,
    kKindFadeIn = 65,
    kKindLevelRamp = 66,
    kKindDucking = 67,
    kKindVisualPaste = 68
};

// A run of frames whose gain is a + b x curve(p), p stepping from p0 by step per frame. With
// share set the frames are shared references whose entries take the gain a (no sample work).
struct Segment {
    int64_t length = 0;
    const _ZKCURVE* curve = nullptr;
    double p0 = 0.0;
    double step = 0.0;
    double a = 0.0;
    double b = 1.0;
    bool share = false;
};

// Fills out[0..n) with the segment's gains from its running parameter.
inline void segmentGains(const Segment& s, double& p, float* out, int64_t n) {
    if (s.b == 0.0) {
        for (int64_t i = 0; i < n; ++i)
            out[i] = static_cast<float>(s.a);
        p += s.step * static_cast<double>(n);
        return;
    }
    if (!s.curve || !s.curve->evaluate) {
        // The linear curve inline: the value is the clamped parameter.
        for (int64_t i = 0; i < n; ++i) {
            out[i] = static_cast<float>(s.a + s.b * std::clamp(p, 0.0, 1.0));
            p += s.step;
        }
        return;
    }
    for (int64_t i = 0; i < n; ++i) {
        out[i] = static_cast<float>(s.a + s.b * ZKCURVES_GetValue(s.curve, p));
        p += s.step;
    }
}

template <typename R, typename F> R guarded(const char* function, F&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        ZKDEBUG_Error(-1, "%s: %s", function, e.what());
    } catch (...) {
        ZKDEBUG_Error(-1, "%s: unexpected failure", function);
    }
    return R{};
}

struct SignalRef {
    _AUDIOSIGNAL* s = nullptr;
    SignalRef() = default;
    explicit SignalRef(_AUDIOSIGNAL* p) : s(p) {}
    SignalRef(const SignalRef&) = delete;
    SignalRef& operator=(const SignalRef&) = delete;
    ~SignalRef() {
        if (s) AUDIOSIGNAL_Destroy(s);
    }
    // Drops the reference now; false when the release failed.
    bool release() {
        _AUDIOSIGNAL* p = s;
        s = nullptr;
        return !p || AUDIOSIGNAL_Destroy(p);
    }
};

// Progress over the whole operation, PROGRESS sent with (done, total) past each step.
class Progress {
  public:
    Progress(NoticeRun& run, int64_t total) : run_(run), total_(total), step_(AUDIO_EvalIdealNotifyStep(total)) {}
    bool add(int64_t n) {
        done_ += n;
        if (done_ - last_ <= step_) return true;
        last_ = done_;
        int64_t done = done_, total = total_;
        return run_.send(AUDIOSIGNAL_NOTIFY_PROGRESS, &done, &total);
    }

  private:
    NoticeRun& run_;
    int64_t total_;
    int64_t step_;
    int64_t done_ = 0;
    int64_t last_ = 0;
};

// The source of one channel's samples besides the copy: for visual paste the pasted signal's
// channel (added x gain x segment gain), for crossfade the second half (faded in).
struct Mix {
    _AUDIOPOINTER pointer{};
    double gain = 1.0;
};

// Builds channel c of result from the copy's channel c through the segments. With mix the result
// is dst + mix.gain x g x src; otherwise dst x g. False on a short read, a failed append or a
// refused PROGRESS.
bool buildChannel(_AUDIOSIGNAL* copy, int c, _AUDIOBLOCKSLIST* out, const std::vector<Segment>& segments,
                  Mix* mix, Progress& progress, float* scratch, float* gains, float* other) {
    _AUDIOPOINTER p;
    if (!AUDIOSIGNAL_InitAudioPointer(copy, &p, 0, c)) return false;
    for (const Segment& s : segments) {
        if (s.length <= 0) continue;
        if (s.share) {
            if (AUDIOBLOCKSLIST_CopyAppendFromPointerEx(&p, s.length, out, static_cast<float>(s.a), 0.0f) !=
                s.length)
                return false;
            if (!progress.add(s.length)) return false;
            continue;
        }
        double param = s.p0;
        for (int64_t done = 0; done < s.length;) {
            const int64_t n = std::min(kChunk, s.length - done);
            if (AUDIOBLOCKSLIST_GetSamplesFromPointerEx(&p, scratch, n, 0) != n) return false;
            segmentGains(s, param, gains, n);
            if (mix) {
                if (AUDIOBLOCKSLIST_GetSamplesFromPointerEx(&mix->pointer, other, n, 0) != n) return false;
                const float g = static_cast<float>(mix->gain);
                for (int64_t i = 0; i < n; ++i)
                    scratch[i] += g * gains[i] * other[i];
            } else {
                for (int64_t i = 0; i < n; ++i)
                    scratch[i] *= gains[i];
            }
            if (AUDIOBLOCKSLIST_AppendSamplesEx(out, scratch, n, 0) != n) return false;
            done += n;
            if (!progress.add(n)) return false;
        }
    }
    return true;
}

// The common run: own kind and START, the new signal channel by channel, regions, paste back.
// copy holds [lo, hi) of signal. channelBody fills one channel and answers false on failure.
template <typename Body>
ReturnStatus runEdit(_AUDIOSIGNAL* signal, int flags, int kind, _AUDIOSIGNAL* copy, int64_t lo, int64_t hi,
                     int64_t totalPerChannel, int64_t capacity, Body&& channelBody,
                     std::initializer_list<std::pair<int64_t, int64_t>> regionRanges) {
    NoticeRun run(signal, 0);
    if (!run.begin(kind)) {
        run.interrupt();
        return 0;
    }
    const int channels = channelCount(copy);
    Progress progress(run, totalPerChannel * channels);
    SignalRef result(AUDIOSIGNAL_NewEx(copy->format));
    bool ok = result.s != nullptr;
    for (int c = 0; ok && c < channels; ++c) {
        _AUDIOBLOCKSLIST* list = AUDIOBLOCKSLIST_Create(capacity);
        if (!list) {
            ok = false;
            break;
        }
        result.s->channelBlocks[c] = list;
        ok = channelBody(c, list, progress);
        result.s->numFrames = std::max(result.s->numFrames, list->numSamples);
    }
    if (ok)
        for (const auto& r : regionRanges)
            ok = ok && AUDIOSIGNAL_CopyRegionsEx2(signal, result.s, 1, r.first, r.second, 0, 1.0);
    if (ok) ok = AUDIOSIGNAL_PasteEx2(signal, result.s, flags, lo, hi, nullptr, nullptr) != 0;
    run.send(ok ? AUDIOSIGNAL_NOTIFY_END : AUDIOSIGNAL_NOTIFY_INTERRUPT);
    const bool released = result.release();
    return ok && released ? 1 : 0;
}

struct FadeRange {
    int64_t lo;
    int64_t hi;
};

FadeRange plainRange(_AUDIOSIGNAL* s, int64_t position, int64_t length) {
    return {std::max<int64_t>(position, 0), std::min(position + length, s->numFrames)};
}

// A range that lies wholly outside the signal has nothing to process.
bool emptyRange(const char* function, int64_t lo, int64_t hi) {
    if (lo < hi) return false;
    ZKDEBUG_Error(-1, "%s: no frames in [%lld, %lld)", function, static_cast<long long>(lo),
                  static_cast<long long>(hi));
    return true;
}

// One-segment edits over [position, position + length): fades and level ramp.
ReturnStatus singleSegment(const char* function, _AUDIOSIGNAL* signal, int flags, int kind, int64_t position,
                           int64_t length, Segment segment) {
    if (!signal || pipeActive(signal) || length <= 0 || !flagsValid(function, flags)) return 0;
    return guarded<ReturnStatus>(function, [&]() -> ReturnStatus {
        const FadeRange r = plainRange(signal, position, length);
        if (emptyRange(function, r.lo, r.hi)) return 0;
        SignalRef copy(AUDIOSIGNAL_CopyEx(signal, nullptr, 0, r.lo, r.hi));
        if (!copy.s) return 0;
        const int64_t L = r.hi - r.lo;
        segment.length = L;
        segment.step = (segment.p0 > 0.5 ? -1.0 : 1.0) / static_cast<double>(L);
        std::vector<float> buffers(3 * kChunk);
        const std::vector<Segment> segments{segment};
        const ReturnStatus status = runEdit(
            signal, flags, kind, copy.s, r.lo, r.hi, L, AUDIOBLOCKSLIST_Samples2Blocks(L),
            [&](int c, _AUDIOBLOCKSLIST* list, Progress& progress) {
                return buildChannel(copy.s, c, list, segments, nullptr, progress, buffers.data(),
                                    buffers.data() + kChunk, buffers.data() + 2 * kChunk);
            },
            {{r.lo, r.hi}});
        return copy.release() ? status : 0;
    });
}

} // namespace

extern "C" {

ReturnStatus AUDIOSIGNAL_FadeInEx(_AUDIOSIGNAL* signal, int flags, int64_t position, int64_t length,
                                  const _ZKCURVE* curve) {
    Segment s;
    s.curve = curve;
    s.p0 = 0.0;
    return singleSegment("AUDIOSIGNAL_FadeInEx", signal, flags, kKindFadeIn, position, length, s);
}

ReturnStatus AUDIOSIGNAL_FadeOutEx(_AUDIOSIGNAL* signal, int flags, int64_t position, int64_t length,
                                   const _ZKCURVE* curve) {
    Segment s;
    s.curve = curve;
    s.p0 = 1.0;
    return singleSegment("AUDIOSIGNAL_FadeOutEx", signal, flags, kKindFadeOut, position, length, s);
}

ReturnStatus AUDIOSIGNAL_LevelRampEx(_AUDIOSIGNAL* signal, int flags, int64_t position, int64_t length,
                                     const _ZKCURVE* curve, double startGain, double endGain) {
    const double d = endGain - startGain;
    Segment s;
    s.curve = curve;
    if (d >= 0) {
        s.p0 = 0.0;
        s.a = startGain;
        s.b = d;
    } else {
        // start + d x (1 - curve(p)) with p falling
        s.p0 = 1.0;
        s.a = startGain + d;
        s.b = -d;
    }
    return singleSegment("AUDIOSIGNAL_LevelRampEx", signal, flags, kKindLevelRamp, position, length, s);
}

ReturnStatus AUDIOSIGNAL_FadeOutFadeInEx(_AUDIOSIGNAL* signal, int flags, int64_t centre, int64_t length,
                                         const _ZKCURVE* fadeOut, const _ZKCURVE* fadeIn) {
    static const char* const fn = "AUDIOSIGNAL_FadeOutFadeInEx";
    if (!signal || pipeActive(signal) || length <= 0 || !flagsValid(fn, flags)) return 0;
    return guarded<ReturnStatus>(fn, [&]() -> ReturnStatus {
        const int64_t lo = std::max<int64_t>(centre - length / 2, 0);
        const int64_t hi = std::min(centre + length - length / 2, signal->numFrames);
        if (emptyRange(fn, lo, hi)) return 0;
        SignalRef copy(AUDIOSIGNAL_CopyEx(signal, nullptr, 0, lo, hi));
        if (!copy.s) return 0;
        const int64_t L = hi - lo;
        const double step = L > 0 ? 2.0 / static_cast<double>(L) : 0.0;
        std::vector<Segment> segments(2);
        segments[0].length = L / 2;
        segments[0].curve = fadeOut;
        segments[0].p0 = 1.0;
        segments[0].step = -step;
        segments[1].length = L - L / 2;
        segments[1].curve = fadeIn;
        segments[1].p0 = 0.0;
        segments[1].step = step;
        std::vector<float> buffers(3 * kChunk);
        const ReturnStatus status = runEdit(
            signal, flags, kKindFadeOutIn, copy.s, lo, hi, L, AUDIOBLOCKSLIST_Samples2Blocks(L),
            [&](int c, _AUDIOBLOCKSLIST* list, Progress& progress) {
                return buildChannel(copy.s, c, list, segments, nullptr, progress, buffers.data(),
                                    buffers.data() + kChunk, buffers.data() + 2 * kChunk);
            },
            {{lo, hi}});
        return copy.release() ? status : 0;
    });
}

ReturnStatus AUDIOSIGNAL_CrossfadeEx(_AUDIOSIGNAL* signal, int flags, int64_t centre, int64_t n,
                                     const _ZKCURVE* fadeOut, const _ZKCURVE* fadeIn) {
    static const char* const fn = "AUDIOSIGNAL_CrossfadeEx";
    if (!signal || pipeActive(signal) || n <= 0 || !flagsValid(fn, flags)) return 0;
    return guarded<ReturnStatus>(fn, [&]() -> ReturnStatus {
        const int64_t lo = std::max<int64_t>(centre - n, 0);
        const int64_t hi = std::min(centre + n, signal->numFrames);
        if (emptyRange(fn, lo, hi)) return 0;
        const int64_t h = (hi - lo) / 2;
        const int64_t mid = lo + h;
        SignalRef a(AUDIOSIGNAL_CopyEx(signal, nullptr, 0, lo, mid));
        if (!a.s) return 0;
        SignalRef b(AUDIOSIGNAL_CopyEx(signal, nullptr, 0, mid, hi));
        if (!b.s) return 0;
        if (a.s->numFrames != b.s->numFrames || h <= 0) {
            ZKDEBUG_Error(-1, "%s: halves of %lld and %lld frames", fn, static_cast<long long>(a.s->numFrames),
                          static_cast<long long>(b.s->numFrames));
            return 0;
        }
        std::vector<float> buffers(4 * kChunk);
        float* x = buffers.data();
        float* y = x + kChunk;
        float* gOut = y + kChunk;
        float* gIn = gOut + kChunk;
        const double step = 1.0 / static_cast<double>(h);
        const ReturnStatus status = runEdit(
            signal, flags, kKindCrossfade, a.s, lo, hi, h, AUDIOBLOCKSLIST_Samples2Blocks(h),
            [&](int c, _AUDIOBLOCKSLIST* list, Progress& progress) {
                _AUDIOPOINTER pa, pb;
                if (!AUDIOSIGNAL_InitAudioPointer(a.s, &pa, 0, c) || !AUDIOSIGNAL_InitAudioPointer(b.s, &pb, 0, c))
                    return false;
                double p = 1.0;
                for (int64_t done = 0; done < h;) {
                    const int64_t k = std::min(kChunk, h - done);
                    if (AUDIOBLOCKSLIST_GetSamplesFromPointerEx(&pa, x, k, 0) != k ||
                        AUDIOBLOCKSLIST_GetSamplesFromPointerEx(&pb, y, k, 0) != k)
                        return false;
                    for (int64_t i = 0; i < k; ++i) {
                        gOut[i] = static_cast<float>(ZKCURVES_GetValue(fadeOut, p));
                        gIn[i] = static_cast<float>(ZKCURVES_GetValue(fadeIn, 1.0 - p));
                        p -= step;
                    }
                    for (int64_t i = 0; i < k; ++i)
                        x[i] = gOut[i] * x[i] + gIn[i] * y[i];
                    if (AUDIOBLOCKSLIST_AppendSamplesEx(list, x, k, 0) != k) return false;
                    done += k;
                    if (!progress.add(k)) return false;
                }
                return true;
            },
            {{lo, mid}, {mid, hi}});
        const bool ra = a.release();
        const bool rb = b.release();
        return ra && rb ? status : 0;
    });
}

ReturnStatus AUDIOSIGNAL_AudioDuckingEx(_AUDIOSIGNAL* signal, int flags, int64_t position, int64_t length,
                                        int64_t fadeOutFrames, int64_t fadeInFrames, double gain,
                                        const _ZKCURVE* fadeOut, const _ZKCURVE* fadeIn) {
    static const char* const fn = "AUDIOSIGNAL_AudioDuckingEx";
    if (!signal || pipeActive(signal) || length <= 0 || fadeOutFrames < 0 || fadeInFrames < 0 ||
        !flagsValid(fn, flags))
        return 0;
    return guarded<ReturnStatus>(fn, [&]() -> ReturnStatus {
        const FadeRange r = plainRange(signal, position, length);
        if (emptyRange(fn, r.lo, r.hi)) return 0;
        SignalRef copy(AUDIOSIGNAL_CopyEx(signal, nullptr, 0, r.lo, r.hi));
        if (!copy.s) return 0;
        const int64_t L = r.hi - r.lo;
        std::vector<Segment> segments(3);
        // A first ramp longer than the range cannot be built: the body fails after START.
        const bool fits = fadeOutFrames <= L;
        segments[0].length = fits ? fadeOutFrames : 0;
        segments[0].curve = fadeOut;
        segments[0].p0 = 1.0;
        segments[0].step = fadeOutFrames > 0 ? -1.0 / static_cast<double>(fadeOutFrames) : 0.0;
        segments[0].a = gain;
        segments[0].b = 1.0 - gain;
        const int64_t middle = std::max<int64_t>(L - fadeOutFrames - fadeInFrames, 0);
        segments[1].length = fits ? middle : 0;
        segments[1].share = true;
        segments[1].a = static_cast<float>(gain);
        segments[2].length = fits ? std::min(fadeInFrames, L - fadeOutFrames - middle) : 0;
        segments[2].curve = fadeIn;
        segments[2].p0 = 0.0;
        segments[2].step = fadeInFrames > 0 ? 1.0 / static_cast<double>(fadeInFrames) : 0.0;
        segments[2].a = gain;
        segments[2].b = 1.0 - gain;
        int64_t entries = 0;
        for (int c = 0; c < channelCount(copy.s); ++c)
            if (copy.s->channelBlocks[c]) entries = std::max(entries, copy.s->channelBlocks[c]->count);
        const int64_t capacity = std::max(AUDIOBLOCKSLIST_Samples2Blocks(L), entries) + 4;
        std::vector<float> buffers(3 * kChunk);
        const ReturnStatus status = runEdit(
            signal, flags, kKindDucking, copy.s, r.lo, r.hi, L, capacity,
            [&](int c, _AUDIOBLOCKSLIST* list, Progress& progress) {
                if (!fits) {
                    ZKDEBUG_Error(-1, "%s: a ramp of %lld frames over a range of %lld", fn,
                                  static_cast<long long>(fadeOutFrames), static_cast<long long>(L));
                    return false;
                }
                return buildChannel(copy.s, c, list, segments, nullptr, progress, buffers.data(),
                                    buffers.data() + kChunk, buffers.data() + 2 * kChunk);
            },
            {{r.lo, r.hi}});
        return copy.release() ? status : 0;
    });
}

ReturnStatus AUDIOSIGNAL_VisualPasteEx(_AUDIOSIGNAL* signal, _AUDIOSIGNAL* pasted, int flags, int64_t position,
                                       int64_t startOffset, int64_t endOffset, double gain, int64_t fadeInFrames,
                                       int64_t fadeOutFrames, const _ZKCURVE* fadeIn, const _ZKCURVE* fadeOut) {
    static const char* const fn = "AUDIOSIGNAL_VisualPasteEx";
    if (!signal || !pasted || pipeActive(signal) || !flagsValid(fn, flags)) return 0;
    // Negative offsets or ramps would read before the pasted signal or walk a ramp backwards.
    if (startOffset < 0 || endOffset < 0 || fadeInFrames < 0 || fadeOutFrames < 0) {
        ZKDEBUG_Error(-1, "%s: negative offset or ramp", fn);
        return 0;
    }
    return guarded<ReturnStatus>(fn, [&]() -> ReturnStatus {
        const int64_t P = AUDIOSIGNAL_NumFrames(pasted) - (startOffset + endOffset);
        if (P <= 0) return 1;
        if (fadeInFrames + fadeOutFrames > P) return 0;
        const FadeRange r = plainRange(signal, position, P);
        if (emptyRange(fn, r.lo, r.hi)) return 0;
        SignalRef copy(AUDIOSIGNAL_CopyEx(signal, nullptr, 0, r.lo, r.hi));
        if (!copy.s) return 0;
        const int64_t L = r.hi - r.lo;
        std::vector<Segment> segments(3);
        segments[0].length = std::min(fadeInFrames, L);
        segments[0].curve = fadeIn;
        segments[0].step = fadeInFrames > 0 ? 1.0 / static_cast<double>(fadeInFrames) : 0.0;
        segments[1].length = std::max<int64_t>(L - fadeOutFrames - segments[0].length, 0);
        segments[1].a = 1.0;
        segments[1].b = 0.0;
        segments[2].length = L - segments[0].length - segments[1].length;
        segments[2].curve = fadeOut;
        segments[2].p0 = 1.0;
        segments[2].step = fadeOutFrames > 0 ? -1.0 / static_cast<double>(fadeOutFrames) : 0.0;
        std::vector<float> buffers(3 * kChunk);
        const ReturnStatus status = runEdit(
            signal, flags, kKindVisualPaste, copy.s, r.lo, r.hi, L, AUDIOBLOCKSLIST_Samples2Blocks(L) + 4,
            [&](int c, _AUDIOBLOCKSLIST* list, Progress& progress) {
                ReadAccess read(pasted, true);
                Mix mix;
                mix.gain = gain;
                if (!AUDIOSIGNAL_InitAudioPointer(pasted, &mix.pointer, startOffset, c)) return false;
                return buildChannel(copy.s, c, list, segments, &mix, progress, buffers.data(),
                                    buffers.data() + kChunk, buffers.data() + 2 * kChunk);
            },
            {{r.lo, r.hi}});
        return copy.release() ? status : 0;
    });
}

} // extern "C"
