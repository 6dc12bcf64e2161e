// "ANR": automatic noise reduction. One voice activity detector per channel marks the frames
// without speech; they feed the noise reductor's own, ageing profile, and the audio goes through
// the reductor.
#include "effects/fx_common.h"

#include "zavosignal/audio_denoise.h"

#include "zavokit/zk_string.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using namespace zavo::signal::fx;

namespace {

struct Anr {
    _AUDIOFORMAT format{};
    std::vector<_AUDIOVAD*> detectors;
    _AUDIONOISEPROFILE* profile = nullptr; // borrowed from the reductor
    _AUDIOFXNOISEREDUCTOR* reductor = nullptr;
    int frameSamples = 0;
    std::vector<float> frame;         // one channel's piece
    std::vector<float> held;          // interleaved frames waiting for a decision
    int64_t heldFrames = 0;
    bool fed = false;

    ~Anr() {
        for (_AUDIOVAD*& v : detectors)
            AUDIO_VAD_Destroy(&v);
        AUDIOFXNOISEREDUCTOR_Destroy(reductor);
    }
};

void* anrCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    if (!format || !AUDIO_IsValidFormat(format)) return nullptr;
    auto* a = new (std::nothrow) Anr;
    if (!a) return nullptr;
    try {
        a->format = *format;
        const int channels = format->numChannels;
        for (int c = 0; c < channels; ++c) {
            _AUDIOVAD* v = AUDIO_VAD_Init(format->sampleRate, params);
            if (!v) throw std::bad_alloc();
            a->detectors.push_back(v);
        }
        a->frameSamples = std::max(1, AUDIO_VAD_FrameNumSamples(a->detectors[0]));
        a->frame.assign(size_t(a->frameSamples), 0.0f);
        a->held.assign(size_t(2 * a->frameSamples * channels), 0.0f);
        // The profile ages over 30 s unless the text asks for a decay time of its own.
        std::string text = params ? params : "";
        if (ZKSTRING_GetIntegerValueFromString(text.c_str(), "decay_time", -1) < 0) {
            std::vector<char> copy(text.size() + 33, '\0');
            std::memcpy(copy.data(), text.data(), text.size());
            if (ZKSTRING_AddIntegerValueToString(copy.data(), int(copy.size()), "decay_time", 30)) text = copy.data();
        }
        a->reductor = AUDIOFXNOISEREDUCTOR_Create(format, "%s", text.c_str());
        if (!a->reductor) throw std::bad_alloc();
        a->profile = AUDIOFXNOISEREDUCTOR_GetNoiseProfile(a->reductor);
    } catch (...) {
        delete a;
        return nullptr;
    }
    return a;
}

// Classifies the input in detector frames and feeds the silent stretches to the profile.
void learn(Anr* a, const float* in, int64_t frames) {
    const int channels = a->format.numChannels;
    for (int64_t pos = 0; pos < frames;) {
        const int piece = int(std::min<int64_t>(a->frameSamples, frames - pos));
        int step = piece;
        int decision = 0;
        bool any2 = false, any1 = false, anyFail = false;
        for (int c = 0; c < channels; ++c) {
            for (int i = 0; i < piece; ++i)
                a->frame[size_t(i)] = in[(pos + i) * channels + c];
            int count = piece;
            const int d = AUDIO_VAD_ProcessIEEEFloat(a->detectors[size_t(c)], &count, a->frame.data(), nullptr);
            if (c == 0) step = count;
            anyFail = anyFail || d == -1;
            any2 = any2 || d == 2;
            any1 = any1 || d == 1;
        }
        decision = anyFail ? -1 : any2 ? 2 : any1 ? 1 : 0;
        step = std::clamp(step, 1, piece);
        const float* part = in + pos * channels;
        if (decision == 0) {
            if (a->heldFrames > 0) AUDIONOISEPROFILE_ExtractStatistics(a->profile, a->held.data(), a->heldFrames, false);
            a->heldFrames = 0;
            AUDIONOISEPROFILE_ExtractStatistics(a->profile, part, step, false);
            a->fed = true;
        } else if (decision == 2) {
            const int64_t room = int64_t(a->held.size()) / channels;
            if (a->heldFrames + step > room) a->heldFrames = 0; // more than a frame undecided: start over
            if (step <= room) {
                std::memcpy(a->held.data() + a->heldFrames * channels, part, size_t(step * channels) * sizeof(float));
                a->heldFrames += step;
            }
        } else {
            if (a->fed) AUDIONOISEPROFILE_ExtractStatistics(a->profile, nullptr, 0, true);
            a->fed = false;
            a->heldFrames = 0;
        }
        pos += step;
    }
    if (a->fed) AUDIONOISEPROFILE_UpdateStatistics(a->profile);
}

int anrProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool last) {
    auto* a = static_cast<Anr*>(handle);
    if (!a || !inFrames || !outFrames || *inFrames < 0) return 0;
    if (*inFrames > 0) {
        if (!in) return 0;
        learn(a, in, *inFrames);
    } else if (!in) {
        last = false; // the path's drain: the held frames already left with the silence it fed
    }
    return AUDIOFXNOISEREDUCTOR_ProcessSamples(a->reductor, in, inFrames, out, outFrames, last);
}

int anrDestroy(void* handle) {
    auto* a = static_cast<Anr*>(handle);
    if (!a) return 0;
    delete a;
    return 1;
}

int anrBlockSize(void* handle) {
    auto* a = static_cast<Anr*>(handle);
    return a ? a->format.sampleRate : 8000;
}

constexpr _AUDIOEFFECTFILTER anrDescriptor() {
    _AUDIOEFFECTFILTER d = describeEffect("Automatic Noise Reductor", "ANR",
                                          "Uses VAD and Noise Reductor Filter to automatic suppress noise", 8000,
                                          AUDIOFX_ANY_FORMAT, AUDIOFX_FLAG_PROCESS);
    d.Create = anrCreate;
    d.Process = anrProcess;
    d.Destroy = anrDestroy;
    d.BlockSize = anrBlockSize;
    return d;
}

} // namespace

extern "C" constinit const _AUDIOEFFECTFILTER ANREffect = anrDescriptor();

extern "C" {

int AUDIO_InstallANRFXEffect(void) {
    return AUDIO_AddEffectFilter(&ANREffect);
}

int AUDIO_UninstallANRFXEffect(void) {
    return AUDIO_DelEffectFilter(&ANREffect);
}

_AUDIONOISEPROFILE* AUDIOFXANR_GetNoiseProfile(void* instance) {
    auto* a = static_cast<Anr*>(instance);
    return a ? a->profile : nullptr;
}

} // extern "C"
