// Level and loudness statistics of signal ranges: summary measures from the block summaries,
// sample measures fed block by block to libvexo, and the plain-text report.
#include "zavosignal/audio_analysis.h"
#include "zavosignal/audio_notify.h"

#include "zavokit/zk_io.h"
#include "zavokit/zk_notify.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr uint32_t kSummary = 0x1F;
constexpr uint32_t kLoudnessBits = 0x7C00;

// Speaker positions in loudness order with their roles.
constexpr int kRoleOrder[18][2] = {{0, 0}, {1, 0}, {2, 0},  {3, 2},  {6, 0},  {7, 0},  {4, 1},  {5, 1},  {8, 1},
                                   {9, 1}, {10, 1}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 0}};

void addSummary(_VEXO_STATISTICS_STATE* s, _AUDIOSIGNAL* signal, int64_t begin, int64_t length) {
    const uint32_t mask = uint32_t(s->mask);
    const int channels = std::min(s->channels, AUDIOSIGNAL_NumChannels(signal));
    for (int c = 0; c < channels && c < VEXO_STATISTICS_MAX_CHANNELS; ++c) {
        if (mask & 0x7) {
            float mn = 0, mx = 0;
            uint64_t pmn = 0, pmx = 0;
            if (length > 0 && AUDIOSIGNAL_GetChannelMinMaxEx(signal, c, begin, length, &mn, &mx, &pmn, &pmx)) {
                if (s->dcCount <= 0 || mn < s->minSample[c]) {
                    s->minSample[c] = mn;
                    s->minSamplePos[c] = int64_t(pmn);
                }
                if (s->dcCount <= 0 || mx > s->maxSample[c]) {
                    s->maxSample[c] = mx;
                    s->maxSamplePos[c] = int64_t(pmx);
                }
            }
        }
        if ((mask & 0x10) && length > 0) s->dcSum[c] += AUDIOSIGNAL_GetChannelSamplesSum(signal, c, begin, length);
        if ((mask & 0x8) && length > 0) s->clipped[c] += AUDIOSIGNAL_GetChannelNumSamplesClipped(signal, c, begin, length);
        if (mask & 0x4) {
            const bool maxSide = std::fabs(s->maxSample[c]) >= std::fabs(s->minSample[c]);
            const double peak = maxSide ? std::fabs(s->maxSample[c]) : std::fabs(s->minSample[c]);
            s->peakPos[c] = maxSide ? s->maxSamplePos[c] : s->minSamplePos[c];
            s->peak_dBFS[c] = peak > 0 ? 20.0 * std::log10(peak) : -std::numeric_limits<double>::infinity();
            s->lastWindowPeak_dBFS[c] = s->peak_dBFS[c];
        }
    }
    if (length > 0) s->dcCount += double(length);
}

int sendProgress(void* notifier, uint64_t id, _AUDIOSIGNAL* signal, int64_t* processed, int64_t* total) {
    if (notifier) return ZKNOTIFY_SendEvent(notifier, id, AUDIOSTATS_ESTIMATE_PROGRESS, processed, total);
    return ZKNOTIFY_DispatcherSendEvent(AUDIOSIGNAL_GetDispatcher(signal), 0, AUDIOSTATS_ESTIMATE_PROGRESS,
                                        processed, total);
}

void appendf(std::string& out, const char* format, ...) ZK_PRINTF(2, 3);
void appendf(std::string& out, const char* format, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n > 0) out.append(buf, size_t(std::min<int>(n, int(sizeof buf) - 1)));
}

} // namespace

extern "C" {

int AUDIOSTATISTICS_ChannelRolesFromLayout(uint64_t mask, int channels, int* roles, int room) {
    if (!roles || channels < 1 || room < 1 || (mask >> 32) == 0) return -1;
    int n = 0;
    for (const auto& [position, role] : kRoleOrder) {
        if (n >= room) break;
        if (mask & (uint64_t(1) << (32 + position))) roles[n++] = role;
    }
    return n == channels ? n : -1;
}

_VEXO_STATISTICS_STATE* AUDIOSTATISTICS_CreateEx(const _audio_format* format, uint32_t measures, int waveType,
                                                 bool accountDC, double rmsWindow) {
    if (!format) return nullptr;
    _VEXO_STATISTICS_STATE* s = VEXO_StatisticsCreateEx(format->sampleRate, format->numChannels,
                                                        format->bitsPerSample, measures, waveType, accountDC,
                                                        rmsWindow);
    if (!s) return nullptr;
    if (measures & kLoudnessBits) {
        int roles[32];
        const int n = AUDIOSTATISTICS_ChannelRolesFromLayout(format->channelMask, format->numChannels, roles, 32);
        if (n > 0) VEXO_StatisticsSetChannelRoles(s, roles, n);
    }
    return s;
}

_VEXO_STATISTICS_STATE* AUDIOSTATISTICS_Create(const _audio_format* format, uint32_t measures) {
    return AUDIOSTATISTICS_CreateEx(format, measures, 0, true, 0.05);
}

ReturnStatus AUDIOSTATISTICS_Destroy(_VEXO_STATISTICS_STATE** s) {
    return VEXO_StatisticsDestroy(s);
}

ReturnStatus AUDIOSTATISTICS_AddSignalRange(_VEXO_STATISTICS_STATE* s, _AUDIOSIGNAL* signal, int64_t begin,
                                            int64_t length, void* notifier) {
    const uint64_t id = ZKNOTIFY_GetUniqID();
    if (!s || !signal || begin < 0 || length < 0) return 0;
    const int64_t frames = AUDIOSIGNAL_NumFrames(signal);
    if (begin > frames) return 0;
    // The block buffer holds the statistics' own channel count: another signal layout would overrun it.
    if (AUDIOSIGNAL_NumChannels(signal) != s->channels) return 0;
    if (length > frames - begin) length = frames - begin;
    AUDIOSIGNAL_GetReadAccess(signal);
    const uint32_t mask = uint32_t(s->mask);
    if (mask & kSummary) addSummary(s, signal, begin, length);
    if (!(mask & ~kSummary & 0x7FFF)) {
        s->frames += length;
        AUDIOSIGNAL_ReleaseReadAccess(signal);
        return s->aborted ? 0 : 1;
    }
    const int channels = s->channels;
    if (!s->windowBuffer || s->windowLength < 1) {
        AUDIOSIGNAL_ReleaseReadAccess(signal);
        return 0;
    }
    int64_t processed = 0, total = length;
    while (!s->aborted && !AUDIOSIGNAL_WriteAccessRequested(signal) && processed < total) {
        const int64_t n = std::min<int64_t>(s->windowLength, total - processed);
        const int64_t got = AUDIOSIGNAL_GetSamplesEx(signal, begin + processed, s->windowBuffer, n, false);
        (void)got;
        s->windowStart = begin + processed;
        if (n < s->windowLength)
            std::memset(s->windowBuffer + n * channels, 0, size_t(s->windowLength - n) * size_t(channels) * sizeof(float));
        const int used = VEXO_StatisticsUpdateAccumulators(s, mask & ~kSummary, int(n));
        if (used <= 0) break;
        processed += used;
        if (sendProgress(notifier, id, signal, &processed, &total) != 1) s->aborted = 1;
    }
    AUDIOSIGNAL_ReleaseReadAccess(signal);
    return s->aborted ? 0 : 1;
}

ReturnStatus AUDIOSTATISTICS_AddSignal(_VEXO_STATISTICS_STATE* s, _AUDIOSIGNAL* signal, void* notifier) {
    if (!signal) return 0;
    return AUDIOSTATISTICS_AddSignalRange(s, signal, 0, AUDIOSIGNAL_NumFrames(signal), notifier);
}

double AUDIOSTATISTICS_GetDouble(const _VEXO_STATISTICS_STATE* s,
                                 ReturnStatus (*getter)(const _VEXO_STATISTICS_STATE*, double*), double def) {
    double v = 0;
    return s && getter && getter(s, &v) ? v : def;
}

uint64_t AUDIOSTATISTICS_GetWord64(const _VEXO_STATISTICS_STATE* s,
                                   ReturnStatus (*getter)(const _VEXO_STATISTICS_STATE*, int64_t*), uint64_t def) {
    int64_t v = 0;
    return s && getter && getter(s, &v) ? uint64_t(v) : def;
}

double AUDIOSTATISTICS_GetChannelDouble(const _VEXO_STATISTICS_STATE* s,
                                        ReturnStatus (*getter)(const _VEXO_STATISTICS_STATE*, unsigned, double*),
                                        int channel, double def) {
    double v = 0;
    return s && getter && channel >= 0 && getter(s, unsigned(channel), &v) ? v : def;
}

uint64_t AUDIOSTATISTICS_GetChannelWord64(const _VEXO_STATISTICS_STATE* s,
                                          ReturnStatus (*getter)(const _VEXO_STATISTICS_STATE*, unsigned, int64_t*),
                                          int channel, uint64_t def) {
    int64_t v = 0;
    return s && getter && channel >= 0 && getter(s, unsigned(channel), &v) ? uint64_t(v) : def;
}

float AUDIOSTATISTICS_GetChannelFloat(const _VEXO_STATISTICS_STATE* s,
                                      ReturnStatus (*getter)(const _VEXO_STATISTICS_STATE*, unsigned, float*,
                                                             int64_t*),
                                      int channel, float def) {
    float v = 0;
    return s && getter && channel >= 0 && getter(s, unsigned(channel), &v, nullptr) ? v : def;
}

ReturnStatus AUDIOSTATISTICS_SaveStatistic(const _VEXO_STATISTICS_STATE* s, const char* path) {
    if (!s || !path) return 0;
    std::string out;
    try {
        const int channels = std::min(s->channels, int(VEXO_STATISTICS_MAX_CHANNELS));
        const std::string rule = std::string(size_t(32 + 18 * channels), '-') + "\n";
        out += rule;
        appendf(out, "%-32s", "Statistics");
        for (int i = 0; i < channels; ++i) appendf(out, "%7s %-10d", "Ch. ", i);
        out += "\n" + rule;
        bool complete = true;
        // One row: value(channel, &v) answers whether the measure is held.
        auto row = [&](const char* label, const char* unit, auto value, bool integer) {
            double v = 0;
            if (!value(0, v)) {
                complete = false;
                return;
            }
            appendf(out, "%-32s", label);
            for (int c = 0; c < channels; ++c) {
                v = 0;
                value(c, v);
                if (integer)
                    appendf(out, "%9d %-8s", int(v), unit);
                else
                    appendf(out, "%+9.2f %-8s", v, unit);
            }
            out += "\n";
        };
        row("Minimum Sample Value", "", [&](int c, double& v) {
            float f = 0;
            const int ok = VEXO_StatisticsMinimumSampleValue(s, unsigned(c), &f, nullptr);
            v = f;
            return ok;
        }, false);
        row("Maximum Sample Value", "", [&](int c, double& v) {
            float f = 0;
            const int ok = VEXO_StatisticsMaximumSampleValue(s, unsigned(c), &f, nullptr);
            v = f;
            return ok;
        }, false);
        row("Sample Peak", "dBFS", [&](int c, double& v) { return VEXO_StatisticsSamplePeak_dBFS(s, unsigned(c), &v, nullptr); }, false);
        row("True Peak", "dBTP", [&](int c, double& v) { return VEXO_StatisticsTruePeak_dBTP(s, unsigned(c), &v); }, false);
        row("Possible Clipped Samples", "", [&](int c, double& v) {
            int64_t n = 0;
            const int ok = VEXO_StatisticsPossibleClippedSamples(s, unsigned(c), &n);
            v = double(n);
            return ok;
        }, true);
        row("DC Offset", "%", [&](int c, double& v) { return VEXO_StatisticsDCOffset(s, unsigned(c), &v); }, false);
        row("Minimum RMS Power", "dB", [&](int c, double& v) { return VEXO_StatisticsMinimumRMSPower(s, unsigned(c), &v, nullptr, nullptr); }, false);
        row("Maximum RMS Power", "dB", [&](int c, double& v) { return VEXO_StatisticsMaximumRMSPower(s, unsigned(c), &v, nullptr, nullptr); }, false);
        row("Average RMS Power", "dB", [&](int c, double& v) { return VEXO_StatisticsAverageRMSPower(s, unsigned(c), &v); }, false);
        row("Total RMS Power", "dB", [&](int c, double& v) { return VEXO_StatisticsTotalRMSPower(s, unsigned(c), &v); }, false);
        out += rule;
        double v = 0;
        if (VEXO_StatisticsIntegratedLoudness(s, &v)) appendf(out, "%-32s%+9.2f %-8s\n", "Integrated Loudness", v, "LUFS");
        if (VEXO_StatisticsMaxShortTermLoudness(s, &v))
            appendf(out, "%-32s%+9.2f %-8s\n", "Short Term Maximum Loudness", v, "LUFS");
        if (VEXO_StatisticsLoudnessRange(s, &v)) appendf(out, "%-32s%+9.2f %-8s\n", "Loudness Range", v, "LU");
        out += rule;
        appendf(out, "%-32s%9.2f seconds\n", "Duration", VEXO_StatisticsDuration(s));
        appendf(out, "%-32s%9ld\n", "Number of Frames", long(VEXO_StatisticsNumFrames(s)));
        appendf(out, "%-32s%9d channels\n", "Number of Channels", s->channels);
        appendf(out, "%-32s%9.0f Hz\n", "Sample Rate", s->sampleRate);
        out += rule + "\n";
        _HFile* f = ZKIO_Open(path, "w");
        if (!f) return 0;
        const bool wrote = ZKIO_WriteData(f, out.data(), int64_t(out.size())) == int64_t(out.size());
        const bool closed = ZKIO_CloseFile(f) != 0;
        return wrote && closed && complete ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

ReturnStatus AUDIOSTATISTICS_SaveStatisticsToCSV(const _VEXO_STATISTICS_STATE*, const char*) {
    return 0;
}

ReturnStatus AUDIOSTATISTICS_SaveStatisticsToXLS(const _VEXO_STATISTICS_STATE*, const char*) {
    return 0;
}

} // extern "C"
