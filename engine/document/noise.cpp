// Noise profile handles and estimating a profile from a document.
#include <new>
#include <utility>
#include <vector>

#include "document/document_internal.h"
#include "zavo/zavo_noise.h"

using namespace zavo;

struct _ZAVO_NOISE_PROFILE {
    _AUDIONOISEPROFILE* profile = nullptr;
};

namespace {

_ZAVO_NOISE_PROFILE* wrapProfile(_AUDIONOISEPROFILE* p) {
    if (!p) return nullptr;
    auto* h = new (std::nothrow) _ZAVO_NOISE_PROFILE;
    if (!h) {
        AUDIONOISEPROFILE_Destroy(&p);
        return nullptr;
    }
    h->profile = p;
    return h;
}

_AUDIONOISEPROFILE* profileOf(_ZAVO_NOISE_PROFILE* h) { return h ? h->profile : nullptr; }

} // namespace

extern "C" {

ZAVO_API _ZAVO_NOISE_PROFILE* ZAVONOISEPROFILE_Create(const char* params, _AUDIOFORMAT format) {
    return wrapProfile(AUDIONOISEPROFILE_Create(format, "%s", params ? params : ""));
}

ZAVO_API _ZAVO_NOISE_PROFILE* ZAVONOISEPROFILE_CreateCompatible(int sampleRate, int numChannels, const char* params) {
    _audio_format f;
    if (!AUDIO_FormatEx(&f, sampleRate, numChannels, 16)) return nullptr;
    return ZAVONOISEPROFILE_Create(params, f);
}

ZAVO_API _ZAVO_NOISE_PROFILE* ZAVONOISEPROFILE_Load(const char* path) {
    return path ? wrapProfile(AUDIONOISEPROFILE_Load(path)) : nullptr;
}

ZAVO_API int ZAVONOISEPROFILE_Save(_ZAVO_NOISE_PROFILE* h, const char* path) {
    return profileOf(h) ? AUDIONOISEPROFILE_Save(h->profile, path) : 0;
}

ZAVO_API ReturnStatus ZAVONOISEPROFILE_Destroy(_ZAVO_NOISE_PROFILE** h) {
    if (!h || !*h) return 0;
    AUDIONOISEPROFILE_Destroy(&(*h)->profile);
    delete *h;
    *h = nullptr;
    return 1;
}

ZAVO_API ReturnStatus ZAVONOISEPROFILE_UpdateProfile(_ZAVO_NOISE_PROFILE* h, _ZAVOAUDIO* doc, void* unused) {
    (void)unused;
    if (!profileOf(h) || !Alive(doc)) return 0;
    // A signal reference and a copy of the ranges taken under read access, so no edit can free
    // the signal or change the list while the profile reads.
    if (!ZAVOAUDIO_GetReadAccessEx(doc, false)) return 0;
    _AUDIOSIGNAL* s = SignalReference(doc);
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (auto& n : doc->state->selections) ranges.emplace_back(TimeSample(doc, n.begin), TimeSample(doc, n.end));
    ZAVOAUDIO_ReleaseReadAccess(doc);
    if (!s) return 0;
    if (ranges.empty()) ranges.emplace_back(0, AUDIOSIGNAL_NumFrames(s));
    for (auto& r : ranges) AUDIONOISEPROFILE_ProcessAudioSignal(h->profile, s, r.first, r.second);
    AUDIOSIGNAL_Destroy(s);
    return 1;
}

ZAVO_API _ZAVO_NOISE_PROFILE* ZAVONOISEPROFILE_EstimateProfile(_ZAVOAUDIO* doc, const char* params) {
    if (!Alive(doc) || !doc->signal) return nullptr;
    _audio_format f;
    AUDIOSIGNAL_GetFormat(&f, doc->signal);
    _ZAVO_NOISE_PROFILE* h = ZAVONOISEPROFILE_Create(params, f);
    if (h && !ZAVONOISEPROFILE_UpdateProfile(h, doc, nullptr)) ZAVONOISEPROFILE_Destroy(&h);
    return h;
}

ZAVO_API int ZAVONOISEPROFILE_UpdatePsd(_ZAVO_NOISE_PROFILE* h, float* psd, int channel, int windows) {
    return profileOf(h) ? AUDIONOISEPROFILE_UpdatePsd(h->profile, psd, channel, windows) : 0;
}
ZAVO_API const float* ZAVONOISEPROFILE_GetChannelProfile(_ZAVO_NOISE_PROFILE* h, int channel) {
    return profileOf(h) ? AUDIONOISEPROFILE_GetChannelProfile(h->profile, channel) : nullptr;
}
ZAVO_API int ZAVONOISEPROFILE_GetSpectrumSize(_ZAVO_NOISE_PROFILE* h) {
    return profileOf(h) ? AUDIONOISEPROFILE_GetSpectrumSize(h->profile) : 0;
}
ZAVO_API int ZAVONOISEPROFILE_GetSampleRate(_ZAVO_NOISE_PROFILE* h) {
    return profileOf(h) ? AUDIONOISEPROFILE_GetSampleRate(h->profile) : 0;
}
ZAVO_API int ZAVONOISEPROFILE_GetNumberOfChannels(_ZAVO_NOISE_PROFILE* h) {
    return profileOf(h) ? AUDIONOISEPROFILE_GetNumberOfChannels(h->profile) : 0;
}
ZAVO_API int ZAVONOISEPROFILE_GetWindowSize(_ZAVO_NOISE_PROFILE* h) {
    return profileOf(h) ? AUDIONOISEPROFILE_GetWindowSize(h->profile) : 0;
}
ZAVO_API int ZAVONOISEPROFILE_GetStepSizePerWindow(_ZAVO_NOISE_PROFILE* h) {
    return profileOf(h) ? AUDIONOISEPROFILE_GetStepSizePerWindow(h->profile) : 0;
}
ZAVO_API int ZAVONOISEPROFILE_GetWindowType(_ZAVO_NOISE_PROFILE* h) {
    return profileOf(h) ? AUDIONOISEPROFILE_GetWindowType(h->profile) : 0;
}
ZAVO_API int ZAVONOISEPROFILE_GetMinimumWindowSize(void) { return AUDIONOISEPROFILE_GetMininumWindowSize(); }

} // extern "C"
