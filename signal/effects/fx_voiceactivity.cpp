// Voice activity as regions: one decision for the whole signal (VAD) or one per channel (MVAD,
// DEMUX), 10 ms frames of the any-rate detector, segments cleaned up by three merge passes.
#include "effects/fx_common.h"
#include "effects/voice_segments.h"

#include "zavosignal/audio_denoise.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_voice.h"

#include "zavokit/zk_debug.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using zavo::signal::fx::describeEffect;
using zavo::signal::fx::mergeVoiceSegments;
using zavo::signal::fx::VaSegment;

enum class VaKind { Single, Multi, Demux };

constexpr int kVaMaxChannels = 32;
constexpr double kVaFrameSeconds = 0.01;

struct VaList {
    std::vector<VaSegment> segments;
    bool merged = false;
};

struct VaTrack {
    bool voice = false;
    int64_t frame = 0;
    int64_t start = 0;
};

struct VaSettings {
    std::string label = "VOICE";
    int minPart = 500, maxPart = 1500, maxInterval = 50;
    double paddingBegin = 0.1, paddingEnd = 0.1;
    bool threadSafe = false;
};

struct VaFx {
    VaKind kind = VaKind::Single;
    _AUDIOFORMAT format{};
    std::vector<_AUDIOVAD*> detectors;
    std::vector<float> scratch;
    VaSettings settings;
    std::unique_ptr<std::mutex> mutex;
    std::vector<VaTrack> tracks;
    std::vector<VaList> lists;

    ~VaFx() {
        for (_AUDIOVAD*& d : detectors)
            AUDIO_VAD_Destroy(&d);
    }
};

// Seconds as whole frames; false for a negative or non-finite value or one beyond the int range.
bool vaFrames(const char* params, const char* key, int current, int& out) {
    const double seconds = ZKSTRING_GetDoubleValueFromString(params, key, current * kVaFrameSeconds);
    if (!std::isfinite(seconds) || seconds < 0 || seconds / kVaFrameSeconds > 2e9) return false;
    out = int(seconds / kVaFrameSeconds);
    return true;
}

bool vaSeconds(const char* params, const char* key, double current, double& out) {
    const double seconds = ZKSTRING_GetDoubleValueFromString(params, key, current);
    if (!std::isfinite(seconds) || seconds < 0) return false;
    out = seconds;
    return true;
}

// Reads the keys over `s` (its values are the defaults); false with a log line for a bad value.
bool vaReadSettings(const char* fn, VaKind kind, const char* params, VaSettings& s) {
    char label[128];
    ZKSTRING_GetStringValueFromString(params, "voicelabel", "VOICE", label, int(sizeof label));
    s.label = label;
    const char* bad = nullptr;
    if (!vaFrames(params, "min_part_duration", s.minPart, s.minPart)) bad = "min_part_duration";
    else if (!vaFrames(params, "max_part_duration", s.maxPart, s.maxPart)) bad = "max_part_duration";
    else if (!vaFrames(params, "max_interval_duration", s.maxInterval, s.maxInterval)) bad = "max_interval_duration";
    double padding = s.paddingBegin;
    if (!bad && !vaSeconds(params, "padding", padding, padding)) bad = "padding";
    if (!bad) {
        s.paddingBegin = s.paddingEnd = padding;
        if (kind == VaKind::Multi) {
            if (!vaSeconds(params, "padding_begin", padding, s.paddingBegin)) bad = "padding_begin";
            else if (!vaSeconds(params, "padding_end", padding, s.paddingEnd)) bad = "padding_end";
        }
    }
    if (bad) {
        ZKDEBUG_Error(-1, "%s: invalid duration for %s", fn, bad);
        return false;
    }
    s.threadSafe = ZKSTRING_GetBooleanValueFromString(params, "thread_safe", s.threadSafe);
    return true;
}

void* vaCreate(VaKind kind, const _AUDIOFORMAT* format, const char* params) {
    if (!format || (kind != VaKind::Single && !params)) return nullptr;
    const int channels = format->numChannels;
    if (channels < 1 || channels > kVaMaxChannels) {
        ZKDEBUG_Error(-1, "AUDIOFXVAD_Create: unsupported channel count %d", channels);
        return nullptr;
    }
    try {
        auto fx = std::make_unique<VaFx>();
        fx->kind = kind;
        fx->format = *format;
        if (!vaReadSettings("AUDIOFXVAD_Create", kind, params ? params : "", fx->settings)) return nullptr;
        for (int c = 0; c < channels; ++c) {
            _AUDIOVAD* d = AUDIO_VAD_Init(format->sampleRate, params);
            if (!d) {
                ZKDEBUG_Error(-1, "AUDIOFXVAD_Create: cannot create a detector");
                return nullptr;
            }
            fx->detectors.push_back(d);
        }
        fx->scratch.resize(size_t(std::max(1, AUDIO_VAD_FrameNumSamples(fx->detectors[0]))));
        const size_t lists = kind == VaKind::Single ? 1 : size_t(channels);
        fx->tracks.resize(lists);
        fx->lists.resize(lists);
        if (fx->settings.threadSafe) fx->mutex = std::make_unique<std::mutex>();
        return fx.release();
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOFXVAD_Create: out of memory");
        return nullptr;
    }
}

void* vadCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    return vaCreate(VaKind::Single, format, params);
}
void* mvadCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    return vaCreate(VaKind::Multi, format, params);
}
void* demuxCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    return vaCreate(VaKind::Demux, format, params);
}

int vaReconfigure(void* handle, const char* params) {
    auto* fx = static_cast<VaFx*>(handle);
    if (!fx || !params) return 0;
    VaSettings next = fx->settings;
    next.label = "VOICE";
    if (!vaReadSettings("AUDIOFXVAD_Reconfigure", fx->kind, params, next)) return 0;
    try {
        if (next.threadSafe && !fx->mutex) fx->mutex = std::make_unique<std::mutex>();
    } catch (...) {
        return 0;
    }
    if (!next.threadSafe) fx->mutex.reset();
    fx->settings = std::move(next);
    return 1;
}

void vaAppend(VaFx* fx, size_t list, int64_t start, int64_t end) {
    std::unique_lock<std::mutex> lock;
    if (fx->mutex) lock = std::unique_lock<std::mutex>(*fx->mutex);
    VaList& l = fx->lists[list];
    l.segments.push_back(VaSegment{start, end, false});
    l.merged = false;
}

void vaTrack(VaFx* fx, size_t list, int d) {
    if (d != 0 && d != 1) return;
    VaTrack& t = fx->tracks[list];
    const bool voice = d == 1;
    if (voice != t.voice) {
        if (voice)
            t.start = t.frame;
        else
            vaAppend(fx, list, t.start, t.frame);
        t.voice = voice;
    }
    ++t.frame;
}

int vaAnalyze(void* handle, const float* in, int64_t* inFrames) {
    auto* fx = static_cast<VaFx*>(handle);
    if (!fx || !inFrames) return 0;
    const int64_t total = *inFrames;
    if (total > 0 && !in) return 0;
    const int channels = int(fx->detectors.size());
    const int64_t n = int64_t(fx->scratch.size());
    int results[kVaMaxChannels];
    try {
        for (int64_t at = 0; at < total;) {
            const int piece = int(std::min(total - at, n));
            int taken = 0;
            for (int c = 0; c < channels; ++c) {
                const float* src = in + at * channels + c;
                for (int i = 0; i < piece; ++i)
                    fx->scratch[size_t(i)] = src[int64_t(i) * channels];
                taken = piece;
                results[c] = AUDIO_VAD_ProcessIEEEFloat(fx->detectors[size_t(c)], &taken, fx->scratch.data(), nullptr);
            }
            if (fx->kind == VaKind::Single) {
                int d = 1;
                bool failed = false, incomplete = false;
                for (int c = 0; c < channels; ++c) {
                    if (results[c] == -1) failed = true;
                    else if (results[c] == 2) incomplete = true;
                    else if (results[c] != 1) d = 0;
                }
                vaTrack(fx, 0, failed ? -1 : incomplete ? 2 : d);
            } else {
                for (int c = 0; c < channels; ++c)
                    vaTrack(fx, size_t(c), results[c]);
            }
            if (taken <= 0) break; // a detector that takes nothing would never finish the block
            at += taken;
        }
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOFXVAD_Analyze: out of memory");
        return 0;
    }
    return 1;
}

int vaFinish(void* handle) {
    auto* fx = static_cast<VaFx*>(handle);
    if (!fx) return 0;
    try {
        for (size_t i = 0; i < fx->tracks.size(); ++i) {
            VaTrack& t = fx->tracks[i];
            if (!t.voice) continue;
            vaAppend(fx, i, t.start, t.frame + 1);
            ++t.frame;
            t.voice = false;
        }
    } catch (...) {
        return 0;
    }
    return 1;
}

_AUDIOREGION* vaGetRegion(void* handle) {
    auto* fx = static_cast<VaFx*>(handle);
    if (!fx) return nullptr;
    try {
        std::unique_lock<std::mutex> lock;
        if (fx->mutex) lock = std::unique_lock<std::mutex>(*fx->mutex);
        for (size_t ch = 0; ch < fx->lists.size(); ++ch) {
            VaList& l = fx->lists[ch];
            if (!l.segments.empty() && !l.merged) {
                mergeVoiceSegments(l.segments, fx->settings.minPart, fx->settings.maxPart, fx->settings.maxInterval);
                l.merged = true;
            }
            if (l.segments.empty()) continue;
            const VaSegment g = l.segments.front();
            l.segments.erase(l.segments.begin());
            const VaSettings& set = fx->settings;
            const double before = set.paddingBegin, after = set.paddingEnd; // equal but for MVAD
            const double begin = std::max(0.0, double(g.start) * kVaFrameSeconds - before);
            const double length = double(g.length()) * kVaFrameSeconds + before + after;
            _AUDIOREGION* r = AUDIOREGION_CreateEx2(set.label.c_str(), set.label.c_str(), nullptr, 0, length);
            if (!r) return nullptr;
            AUDIOREGION_SetBegin(r, begin);
            if (fx->kind != VaKind::Single) AUDIOREGION_SetTrackIndex(r, int(ch) + 1);
            return r;
        }
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOFXVAD_GetRegion: out of memory");
    }
    return nullptr;
}

bool vaStart(void* handle) {
    return handle != nullptr;
}

_AUDIOFORMAT* vaOutputFormat(_AUDIOFORMAT* out, void* handle) {
    auto* fx = static_cast<VaFx*>(handle);
    if (!fx || !out) return nullptr;
    *out = fx->format;
    return out;
}

int vaBlockSize(void* handle) {
    auto* fx = static_cast<VaFx*>(handle);
    return fx ? fx->format.sampleRate : 0;
}

int vaDestroy(void* handle) {
    if (!handle) return 0;
    delete static_cast<VaFx*>(handle);
    return 1;
}

int vaCountTracks(void* handle) {
    auto* fx = static_cast<VaFx*>(handle);
    return fx ? int(fx->detectors.size()) : 0;
}

bool vaTrackText(void* handle, int index, char* buffer, int size, const char* pattern) {
    auto* fx = static_cast<VaFx*>(handle);
    if (!fx || !buffer || size < 1 || index < 0 || index >= int(fx->detectors.size())) return false;
    std::snprintf(buffer, size_t(size), pattern, index);
    return true;
}

bool vaTrackId(void* handle, int index, char* buffer, int size) {
    return vaTrackText(handle, index, buffer, size, "channel_%02d_track");
}

bool vaTrackLabel(void* handle, int index, char* buffer, int size) {
    return vaTrackText(handle, index, buffer, size, "Channel %d");
}

int vaTrackOptions(void* handle, int index) {
    auto* fx = static_cast<VaFx*>(handle);
    return fx && index >= 0 && index < int(fx->detectors.size()) ? 8 : 0;
}

constexpr _AUDIOEFFECTFILTER vaDescriptor(const char* display, const char* cls, const char* description,
                                          int32_t block, uint32_t mask, VaKind kind) {
    _AUDIOEFFECTFILTER d = describeEffect(display, cls, description, block, mask,
                                          AUDIOFX_FLAG_SYNCHRONOUS | AUDIOFX_FLAG_REGIONS);
    d.Create = kind == VaKind::Single ? vadCreate : kind == VaKind::Multi ? mvadCreate : demuxCreate;
    d.Analyze = vaAnalyze;
    d.Finish = vaFinish;
    d.Destroy = vaDestroy;
    d.Start = vaStart;
    d.GetOutputFormat = vaOutputFormat;
    d.GetRegion = vaGetRegion;
    d.BlockSize = vaBlockSize;
    if (kind != VaKind::Single) {
        d.Reconfigure = vaReconfigure;
        d.CountExtraTracks = vaCountTracks;
        d.ExtraTrackUniqId = vaTrackId;
        d.ExtraTrackLabel = vaTrackLabel;
        d.ExtraTrackOptions = vaTrackOptions;
    }
    return d;
}

} // namespace

extern "C" {

constinit const _AUDIOEFFECTFILTER VADEffect =
    vaDescriptor("Voice Activity Detector", "VAD", "Narrow Band Voice activity detection (Based on G729 VAD)", 8000,
                 0x3b2fff80u, VaKind::Single);
constinit const _AUDIOEFFECTFILTER MVadEffect =
    vaDescriptor("Multichannel Voice Activity Detector", "MVAD", "Multichannel Voice Activity Detector", 8192,
                 AUDIOFX_ANY_FORMAT, VaKind::Multi);
constinit const _AUDIOEFFECTFILTER DemuxEffect = vaDescriptor(
    "Multichannel Voice Demux", "DEMUX", "Multichannel Voice Demux", 8192, AUDIOFX_ANY_FORMAT, VaKind::Demux);

int AUDIO_InstallVADFXEffect(void) {
    return AUDIO_AddEffectFilter(&VADEffect);
}
int AUDIO_UninstallVADFXEffect(void) {
    return AUDIO_DelEffectFilter(&VADEffect);
}
int AUDIO_InstallMVadFXEffect(void) {
    return AUDIO_AddEffectFilter(&MVadEffect);
}
int AUDIO_UninstallMVadFXEffect(void) {
    return AUDIO_DelEffectFilter(&MVadEffect);
}
int AUDIO_InstallDemuxFXEffect(void) {
    return AUDIO_AddEffectFilter(&DemuxEffect);
}
int AUDIO_UninstallDemuxFXEffect(void) {
    return AUDIO_DelEffectFilter(&DemuxEffect);
}

} // extern "C"
