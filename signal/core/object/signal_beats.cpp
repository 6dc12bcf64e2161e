// Tempo and beats kept with the signal per content state, and the power profile (one level per
// window of a range).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "signal_edit_internal.h"
#include "zavokit/zk_debug.h"
#include "zavosignal/audio_signaltools.h"
#include "zavosignal/audio_stretch.h"

using namespace zavo::signal;
using namespace zavo::signal::edit;

namespace {

// The signal's beats record: a 32-byte head followed by positions and strengths.
struct BeatsRecord {
    float tempo;
    int32_t numBeats;
    float* beatPositions;
    float* beatStrengths;
    int64_t contentStamp;
};
static_assert(sizeof(BeatsRecord) == 32, "the beats record head is 32 bytes");

constexpr int kBeatsComputeFailed = 109;
constexpr int kBeatsQuestion = 95;

struct DetectorOwner {
    _AUDIOBPMDETECT* d = nullptr;
    ~DetectorOwner() {
        if (d) AUDIOBPMDETECT_Destroy(&d);
    }
};

struct SignalOwner {
    _AUDIOSIGNAL* s = nullptr;
    ~SignalOwner() {
        if (s) AUDIOSIGNAL_Destroy(s);
    }
};

// Answers 1 (current or recomputed, or stopped by a refused PROGRESS), 0 on failure or a refused
// start. sent: whether any notice went out.
ReturnStatus updateBeats(_AUDIOSIGNAL* signal, bool force) {
    if (!force && signal->beats && static_cast<BeatsRecord*>(signal->beats)->contentStamp == changeStamp(signal))
        return 1;
    NoticeRun run(signal, 0);
    SignalOwner work;
    // The record is made for the content the work copy was taken from; the copy and the
    // conversion take the signal's read access themselves.
    const int64_t stamp = changeStamp(signal);
    const int rate = std::clamp<int>(signal->format.sampleRate, 8000, 96000);
    _audio_format f = signal->format;
    f.sampleRate = rate;
    work.s = AUDIOSIGNAL_CompatibleFormatSignalEx2(signal, 0, nullptr, f);
    if (!work.s) return 0;
    const int64_t frames = AUDIOSIGNAL_NumFrames(work.s);
    if (frames <= 0) return 0;
    if (!run.send(kBeatsQuestion) || !run.send(AUDIOBPMDETECT_ESTIMATE_STARTED, signal->parent)) {
        run.send(AUDIOBPMDETECT_ESTIMATE_INTERRUPTED);
        return 0;
    }
    DetectorOwner detector;
    detector.d = AUDIOBPMDETECT_Create(rate);
    const int64_t block = static_cast<int64_t>(rate * 0.25);
    const int channels = std::max<int>(work.s->format.numChannels, 1);
    float* scratch = detector.d ? static_cast<float*>(std::malloc(sizeof(float) * size_t(channels * block)))
                                : nullptr;
    if (!scratch) {
        run.send(kBeatsComputeFailed);
        return 0;
    }
    for (int64_t position = 0; position < frames; position += block) {
        const int64_t n = std::min(block, frames - position);
        // Several channels are summed straight into one mean per frame (no interleaved pass).
        const int64_t got = channels > 1 ? AUDIOSIGNAL_GetMixedSamplesEx(work.s, position, scratch, n, true)
                                         : AUDIOSIGNAL_GetSamplesEx(work.s, position, scratch, n, true);
        if (got > 0) AUDIOBPMDETECT_PutSamples(detector.d, scratch, static_cast<int>(n));
        int64_t after = position + n;
        int64_t total = frames;
        if (!run.send(AUDIOBPMDETECT_ESTIMATE_PROGRESS, &after, &total)) {
            // Cancelled: nothing computed and the record unchanged, so a caller sees no tempo.
            run.send(AUDIOBPMDETECT_ESTIMATE_INTERRUPTED);
            std::free(scratch);
            return 0;
        }
    }
    const float tempo = AUDIOBPMDETECT_GetBpm(detector.d);
    if (tempo > 0) {
        const int n = std::max(AUDIOBPMDETECT_GetNumBeats(detector.d), 0);
        void* memory = std::calloc(1, sizeof(BeatsRecord) + 8 * size_t(n));
        if (memory) {
            auto* record = static_cast<BeatsRecord*>(memory);
            record->tempo = tempo;
            record->beatPositions = reinterpret_cast<float*>(record + 1);
            record->beatStrengths = record->beatPositions + n;
            record->numBeats =
                n > 0 ? AUDIOBPMDETECT_GetBeats(detector.d, record->beatPositions, record->beatStrengths, n) : 0;
            record->contentStamp = stamp;
            std::free(signal->beats);
            signal->beats = memory;
        }
    }
    run.send(AUDIOBPMDETECT_ESTIMATE_FINISHED, detector.d);
    std::free(scratch);
    return 1;
}

} // namespace

extern "C" {

ReturnStatus AUDIOSIGNAL_UpdateBeats(_AUDIOSIGNAL* signal, uint8_t force) {
    if (!signal || pipeActive(signal)) return 0;
    try {
        return updateBeats(signal, force != 0);
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOSIGNAL_UpdateBeats: out of memory");
        return 0;
    }
}

double AUDIOSIGNAL_DetectBPMEx(_AUDIOSIGNAL* signal, uint8_t force) {
    if (!signal || pipeActive(signal)) return 0.0;
    if (!AUDIOSIGNAL_UpdateBeats(signal, force) || !signal->beats) return 0.0;
    return static_cast<BeatsRecord*>(signal->beats)->tempo;
}

ReturnStatus AUDIOSIGNAL_GetBeats(_AUDIOSIGNAL* signal, float* tempo, int32_t* numBeats, const float** positions,
                                  const float** strengths) {
    if (!signal || !signal->beats) return 0;
    const auto* record = static_cast<const BeatsRecord*>(signal->beats);
    if (tempo) *tempo = record->tempo;
    if (numBeats) *numBeats = record->numBeats;
    if (positions) *positions = record->beatPositions;
    if (strengths) *strengths = record->beatStrengths;
    return 1;
}

double* AUDIOSIGNAL_GetPowerProfile(_AUDIOSIGNAL* signal, int flags, int64_t from, int64_t to, int64_t window,
                                    int32_t* count) {
    static const char* const fn = "AUDIOSIGNAL_GetPowerProfile";
    if (count) *count = 0;
    if (!signal || from == to || pipeActive(signal)) return nullptr;
    if (window <= 0) {
        ZKDEBUG_Error(-1, "%s: window of %lld frames", fn, static_cast<long long>(window));
        return nullptr;
    }
    const bool silent = (flags & AUDIOEDIT_SILENT) != 0;
    NoticeRun run(signal, 0);
    if (!silent && !run.begin(AUDIOSIGNAL_BUIL_POWER_PROFILE)) {
        run.interrupt();
        return nullptr;
    }
    double* values = nullptr;
    int64_t n = 0;
    bool cancelled = false;
    {
        ReadAccess read(signal, true);
        const int64_t lo = std::max<int64_t>(std::min(from, to), 0);
        const int64_t hi = std::min(std::max(from, to), signal->numFrames);
        const int64_t span = std::max<int64_t>(hi - lo, 0);
        n = span / window + 1;
        if (n > INT32_MAX) {
            ZKDEBUG_Error(-1, "%s: %lld windows", fn, static_cast<long long>(n));
            n = 0;
        } else {
            values = static_cast<double*>(std::calloc(size_t(n), sizeof(double)));
        }
        if (values) {
            _AUDIOPOINTER pointers[AUDIOSIGNAL_MAX_CHANNELS];
            int numActive = 0;
            for (int c = 0; c < channelCount(signal); ++c)
                if (!channelDisabled(signal, c) && AUDIOSIGNAL_InitAudioPointer(signal, &pointers[numActive], lo, c))
                    ++numActive;
            const int64_t step = n < 100 ? 1 : n / 100;
            int64_t lastReported = step;
            int32_t total = static_cast<int32_t>(n);
            for (int64_t i = 0; i < n; ++i) {
                const int64_t s = lo + i * window;
                const int64_t e = std::min(s + window, hi);
                double sum2 = 0.0;
                int64_t k = 0;
                for (int a = 0; a < numActive && e > s; ++a) {
                    double part = 0.0;
                    if (AUDIOSIGNAL_DisplaySum2FromAudioPointer(signal, &pointers[a], s, e - s, &part)) sum2 += part;
                    k += e - s;
                }
                values[i] = sum2 > 0 && k > 0
                                ? 20.0 * std::log10(std::sqrt(sum2 / static_cast<double>(k))) + 3.010299956639812
                                : -250.0;
                if (!silent && i == lastReported + step) {
                    int32_t index = static_cast<int32_t>(i);
                    const int answer = ZKNOTIFY_DispatcherSendEvent(nullptr, run.id(), AUDIOSIGNAL_NOTIFY_PROGRESS,
                                                                    &index, &total);
                    lastReported = i;
                    if (answer == 0) {
                        cancelled = true;
                        break;
                    }
                    if (answer != 1) break;
                }
            }
        }
    }
    if (cancelled || !values) {
        if (!silent) run.interrupt();
        std::free(values);
        return nullptr;
    }
    if (!silent) run.end();
    if (count) *count = static_cast<int32_t>(n);
    return values;
}

} // extern "C"
