// "STRETCH" (SoundTouch or the stretch layer) and "SSTRETCH" (the stretch layer alone): tempo and
// pitch changes inside an effect path. Both change the signal's length, so they drain their engine
// themselves when the path calls Process without input at the end.
#include "effects/fx_common.h"
#include "effects/stretch_internal.h"

#include "zavosignal/audio_stretch.h"

#include "zavokit/zk_string.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <type_traits>

using namespace zavo::signal::fx;

namespace {

constexpr int kMaxSampleRate = AUDIOSTRETCH_MAX_SAMPLE_RATE;
// Frames handed to or taken from an engine per call.
constexpr int64_t kCallFrames = 1 << 16;
// Room for the stretched signal: a fifth to spare.
constexpr double kLengthMargin = 1.2;

// The operations of one engine type, so both effects share one body.
struct SoundTouchEngine {
    using Handle = _AUDIOSTRETCH;
    // SoundTouch's engine locks itself when it may be reconfigured.
    static constexpr bool kNeedsInstanceLock = false;
    static Handle* create(const _AUDIOFORMAT* f, const char* p) { return AUDIOSTRETCH_Create(f, "%s", p); }
    static int reconfigure(Handle* e, const char* p) { return AUDIOSTRETCH_Reconfigure(e, p); }
    static int put(Handle* e, const float* s, int n) { return AUDIOSTRETCH_PutSamples(e, s, n); }
    static int receive(Handle* e, float* s, int n) { return AUDIOSTRETCH_ReceiveSamples(e, s, n); }
    static int ready(Handle* e) { return AUDIOSTRETCH_NumSamplesReady(e); }
    static int flush(Handle* e) { return AUDIOSTRETCH_Flush(e); }
    static double ratio(Handle* e) { return AUDIOSTRETCH_DurationChange(e); }
    static void destroy(Handle* e) { AUDIOSTRETCH_Destroy(&e); }
    static int64_t flushMargin(Handle* e) { return stretchFlushMargin(e); }
};

struct LayerEngine {
    using Handle = _AUDIOSIGNALSMITH;
    // This engine takes no lock of its own: a live Reconfigure is kept apart from Process here.
    static constexpr bool kNeedsInstanceLock = true;
    static Handle* create(const _AUDIOFORMAT* f, const char* p) { return AUDIOSIGNALSMITH_Create(f, "%s", p); }
    static int reconfigure(Handle* e, const char* p) { return AUDIOSIGNALSMITH_Reconfigure(e, p); }
    static int put(Handle* e, const float* s, int n) { return AUDIOSIGNALSMITH_PutSamples(e, s, n); }
    static int receive(Handle* e, float* s, int n) { return AUDIOSIGNALSMITH_ReceiveSamples(e, s, n); }
    static int ready(Handle* e) { return AUDIOSIGNALSMITH_NumSamplesReady(e); }
    static int flush(Handle* e) { return AUDIOSIGNALSMITH_Flush(e); }
    static double ratio(Handle* e) { return AUDIOSIGNALSMITH_DurationChange(e); }
    static void destroy(Handle* e) { AUDIOSIGNALSMITH_Destroy(&e); }
    static int64_t flushMargin(Handle*) { return 0; }
};

template <class E> struct Stretch {
    _ZKMEMDESCR* memory;
    _AUDIOFORMAT format;
    typename E::Handle* engine;
    _SAFEBUFFER* inputBuffer;
    _SAFEBUFFER* outputBuffer;
    bool reconfigurable;
    bool flushed;
    std::mutex lock;
};
static_assert(std::is_trivially_destructible_v<Stretch<SoundTouchEngine>>);

template <class E> std::unique_lock<std::mutex> guard(Stretch<E>* s) {
    if (E::kNeedsInstanceLock && s->reconfigurable) return std::unique_lock<std::mutex>(s->lock);
    return {};
}

template <class E> void* create(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    if (!format || format->sampleRate > kMaxSampleRate) return nullptr;
    if (!params) params = "";
    auto* s = newInstance<Stretch<E>>();
    if (!s) return nullptr;
    s->format = *format;
    s->reconfigurable = ZKSTRING_GetBooleanValueFromString(params, "allow_reconfigure", false);
    s->engine = E::create(format, params);
    if (!s->engine) {
        deleteInstance(s);
        return nullptr;
    }
    return s;
}

template <class E> int reconfigure(void* handle, const char* params) {
    auto* s = static_cast<Stretch<E>*>(handle);
    if (!s || !s->reconfigurable) return 0;
    auto lock = guard(s);
    return E::reconfigure(s->engine, params ? params : "");
}

// Receives ready frames into out[0 .. room), answers the frames written.
template <class E> int64_t receiveInto(Stretch<E>* s, float* out, int64_t room) {
    const int channels = s->format.numChannels;
    int64_t written = 0;
    while (written < room) {
        const int n = int(std::min(room - written, kCallFrames));
        const int got = E::receive(s->engine, out + written * channels, n);
        if (got <= 0) break;
        written += got;
    }
    return written;
}

template <class E>
int process(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool last) {
    auto* s = static_cast<Stretch<E>*>(handle);
    if (!s || !inFrames || !outFrames || *inFrames < 0 || *outFrames < 0) return 0;
    if ((*inFrames > 0 && !in) || (*outFrames > 0 && !out)) return 0;
    auto lock = guard(s);
    const int64_t room = *outFrames;
    const int channels = s->format.numChannels;

    int64_t written = E::ready(s->engine) > 0 ? receiveInto(s, out, room) : 0;
    if (written == room) { // ready frames fill the room: take nothing now
        *inFrames = 0;
        *outFrames = written;
        return 1;
    }
    if (*inFrames > 0) {
        for (int64_t put = 0; put < *inFrames;) {
            const int n = int(std::min(*inFrames - put, kCallFrames));
            if (E::put(s->engine, in + put * channels, n) != n) return 0;
            put += n;
        }
    } else if (last && !s->flushed) {
        if (!E::flush(s->engine)) return 0;
        s->flushed = true;
    } else {
        *outFrames = written;
        return 1;
    }
    written += receiveInto(s, out + written * channels, room - written);
    *outFrames = written;
    return 1;
}

template <class E> int destroy(void* handle) {
    auto* s = static_cast<Stretch<E>*>(handle);
    if (!s) return 0;
    E::destroy(s->engine);
    return deleteInstance(s);
}

bool start(void* handle) {
    return handle != nullptr;
}

template <class E> int64_t mapLengthToOutput(void* handle, int64_t frames) {
    auto* s = static_cast<Stretch<E>*>(handle);
    if (!s) return frames;
    if (s->reconfigurable) return INT64_MAX; // the length is not known in advance
    if (frames <= 0) return 0;
    auto lock = guard(s);
    const double stretched = double(frames) * E::ratio(s->engine);
    if (stretched * kLengthMargin >= 9.2e18) return INT64_MAX;
    // A fifth to spare, and on short inputs at least the frames a flush may add.
    return std::max(int64_t(stretched * kLengthMargin), int64_t(stretched) + E::flushMargin(s->engine));
}

int64_t samePosition(void*, int64_t position) {
    return position;
}

template <class E> bool setInputBuffer(void* handle, _SAFEBUFFER* buffer, int reserved) {
    auto* s = static_cast<Stretch<E>*>(handle);
    if (!s || reserved != 0) return false;
    s->inputBuffer = buffer;
    return true;
}

template <class E> bool setOutputBuffer(void* handle, _SAFEBUFFER* buffer, int reserved) {
    auto* s = static_cast<Stretch<E>*>(handle);
    if (!s || reserved != 0) return false;
    s->outputBuffer = buffer;
    return true;
}

template <class E> double scaleFactor(void* handle) {
    auto* s = static_cast<Stretch<E>*>(handle);
    if (!s || !s->engine) return 1.0;
    auto lock = guard(s);
    return E::ratio(s->engine);
}

template <class E>
constexpr _AUDIOEFFECTFILTER describe(const char* displayName, const char* className, const char* description) {
    _AUDIOEFFECTFILTER d = describeEffect(displayName, className, description, 8192, AUDIOFX_ANY_FORMAT,
                                          AUDIOFX_FLAG_PROCESS | AUDIOFX_FLAG_CHANGES_LENGTH);
    d.Create = create<E>;
    d.Reconfigure = reconfigure<E>;
    d.Process = process<E>;
    d.Destroy = destroy<E>;
    d.Start = start;
    d.MapLengthToOutput = mapLengthToOutput<E>;
    d.MapInputToOutput = samePosition;
    d.MapOutputToInput = samePosition;
    d.SetInputBuffer = setInputBuffer<E>;
    d.SetOutputBuffer = setOutputBuffer<E>;
    d.ScaleFactor = scaleFactor<E>;
    return d;
}

} // namespace

extern "C" constinit const _AUDIOEFFECTFILTER StretchEffect = describe<SoundTouchEngine>(
    "Stretch", "STRETCH", "SoundTouch Time Stretching and Pitch Shifting");
extern "C" constinit const _AUDIOEFFECTFILTER SignalSmithStretchEffect = describe<LayerEngine>(
    "SignalSmith Stretch", "SSTRETCH", "SignalSmith Time Stretching and Pitch Shifting");
