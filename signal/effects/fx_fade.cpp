// "FADE": a fade in or out over a given number of frames, and "ARO", the regions-only effect.
#include "effects/fx_common.h"

#include "zavokit/zk_debug.h"

#include <cmath>
#include <new>
#include <numbers>
#include <string>

using namespace zavo::signal::fx;

namespace {

enum FadeKind { kLinear = 0, kCosine = 1, kExponential = 2, kInverseExponential = 3 };

struct Fade;
using FadeGain = double (*)(const Fade*, double u);

struct Fade {
    _AUDIOFORMAT format;
    int64_t length; // N
    int64_t frame;  // i
    double s;
    bool out;
    int kind;
    FadeGain gain;
};

double linearIn(const Fade*, double u) {
    return u;
}
double linearOut(const Fade*, double u) {
    return 1.0 - u;
}
double cosineIn(const Fade*, double u) {
    return (std::cos(std::numbers::pi * (1.0 - u)) + 1.0) / 2.0;
}
double cosineOut(const Fade*, double u) {
    return (std::cos(std::numbers::pi * u) + 1.0) / 2.0;
}
double expIn(const Fade* f, double u) {
    return std::exp(-(1.0 - u) / f->s);
}
double expOut(const Fade* f, double u) {
    return std::exp(-u / f->s);
}
double invExpIn(const Fade* f, double u) {
    return 1.0 - std::exp(-u / f->s);
}
double invExpOut(const Fade* f, double u) {
    return 1.0 - std::exp(-(1.0 - u) / f->s);
}

bool sameWord(const char* a, const char* b) {
    const size_t n = std::char_traits<char>::length(b);
    return std::char_traits<char>::length(a) == n && ZKSTRING_CompareInsensitiveN(a, b, int(n)) == 0;
}

int kindFromText(const char* text) {
    if (sameWord(text, "cos") || sameWord(text, "cosine")) return kCosine;
    if (sameWord(text, "exp") || sameWord(text, "exponential")) return kExponential;
    if (sameWord(text, "inv_exp") || sameWord(text, "inv_exponential")) return kInverseExponential;
    return kLinear; // "linear", "lin" and anything else
}

void* fadeCreate(const _AUDIOEFFECTFILTER* descriptor, const _AUDIOFORMAT* format, const char* params) {
    if (!format) return nullptr;
    const int64_t length = ZKSTRING_GetWord64ValueFromString(params, "nsamples", 0);
    if (length < 1) {
        ZKDEBUG_Error(
            -1, "Missing \"nsamples\" parameter. To Use %s effect the signal numsamples must be informed!",
            descriptor && descriptor->className ? descriptor->className : "FADE");
        return nullptr;
    }
    char direction[32];
    ZKSTRING_GetStringValueFromString(params, "direction", "in", direction, int(sizeof direction));
    if (ZKSTRING_HasParam(params, "dir"))
        ZKSTRING_GetStringValueFromString(params, "dir", direction, direction, int(sizeof direction));
    char kindText[32];
    ZKSTRING_GetStringValueFromString(params, "kind", "linear", kindText, int(sizeof kindText));

    auto* f = new (std::nothrow) Fade{};
    if (!f) return nullptr;
    f->format = *format;
    f->length = length;
    f->s = ZKSTRING_GetDoubleValueFromString(params, "s", 0.2);
    if (!(f->s > 0.0)) f->s = 1e-9; // the limit of a sharp curve, instead of 0/0 at the fade's ends
    f->out = sameWord(direction, "out");
    f->kind = kindFromText(kindText);
    static const FadeGain kIn[] = {linearIn, cosineIn, expIn, invExpIn};
    static const FadeGain kOut[] = {linearOut, cosineOut, expOut, invExpOut};
    f->gain = f->out ? kOut[f->kind] : kIn[f->kind];
    return f;
}

int fadeReconfigure(void*, const char*) {
    return 0; // a fade keeps its creation parameters
}

int fadeProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool) {
    auto* f = static_cast<Fade*>(handle);
    if (!f || !inFrames || !outFrames || *inFrames < 0 || *outFrames < *inFrames) return 0;
    const int64_t frames = *inFrames;
    *outFrames = frames;
    if (frames == 0) return 1;
    if (!in || !out) return 0;
    const int channels = f->format.numChannels;
    const double n = double(f->length);
    for (int64_t i = 0; i < frames; ++i, ++f->frame) {
        const float g = float(f->gain(f, double(f->frame) / n));
        for (int c = 0; c < channels; ++c, ++in, ++out)
            *out = *in * g;
    }
    return 1;
}

int fadeDestroy(void* handle) {
    delete static_cast<Fade*>(handle);
    return 1;
}

// Regions only: the signal passes untouched; the path is marked so that the signal core keeps its
// input and takes only the regions the other effects produce.
void* aroCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    if (!format || !params) return nullptr;
    return new (std::nothrow) _AUDIOFORMAT(*format);
}

int aroReconfigure(void* handle, const char* params) {
    return handle && params ? 1 : 0;
}

bool aroStart(void* handle) {
    return handle != nullptr;
}

_AUDIOFORMAT* aroOutputFormat(_AUDIOFORMAT* out, void* handle) {
    if (!out) return nullptr;
    if (handle)
        *out = *static_cast<_AUDIOFORMAT*>(handle);
    else
        AUDIO_NullFormat(out);
    return out;
}

int aroDestroy(void* handle) {
    delete static_cast<_AUDIOFORMAT*>(handle);
    return 1;
}

constexpr _AUDIOEFFECTFILTER fadeEffectDescriptor() {
    _AUDIOEFFECTFILTER d =
        describeEffect("Fade", "FADE", "Apply Fade", 8192, AUDIOFX_ANY_FORMAT, AUDIOFX_FLAG_PROCESS);
    d.Create = fadeCreate;
    d.Reconfigure = fadeReconfigure;
    d.Process = fadeProcess;
    d.Destroy = fadeDestroy;
    return d;
}

constexpr _AUDIOEFFECTFILTER aroEffectDescriptor() {
    _AUDIOEFFECTFILTER d =
        describeEffect("Add Regions Only Effect (ARO)", "ARO",
                       "When used in path ARO bypass all signal allowing only regions creation", 8192,
                       AUDIOFX_ANY_FORMAT, AUDIOFX_FLAG_REGIONS_ONLY);
    d.Create = aroCreate;
    d.Reconfigure = aroReconfigure;
    d.Destroy = aroDestroy;
    d.Start = aroStart;
    d.GetOutputFormat = aroOutputFormat;
    return d;
}

} // namespace

extern "C" constinit const _AUDIOEFFECTFILTER FadeEffect = fadeEffectDescriptor();

extern "C" constinit const _AUDIOEFFECTFILTER AroEffect = aroEffectDescriptor();
