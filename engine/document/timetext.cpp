// Tempo, frames, timelines and timecode of a document, and its position and duration texts.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zavosignal/audio_smpte.h"
#include "document/document_internal.h"

using namespace zavo;

namespace {

bool hasState(_ZAVOAUDIO* h) { return Alive(h) && h->state; }
bool valid(_ZAVOAUDIO* h) { return Alive(h) && h->signal && h->state; }
bool positiveFinite(double v) { return std::isfinite(v) && v > 0; }

// Tempo values that cannot divide fall back to the defaults.
_ZAVOBEATSCONFIG safeBeats(const _ZAVOBEATSCONFIG& b) {
    _ZAVOBEATSCONFIG c = b;
    if (!positiveFinite(c.bpm)) c.bpm = 60;
    if (c.beatsPerBar <= 0) c.beatsPerBar = 4;
    if (c.note <= 0) c.note = 4;
    return c;
}

double rateOf(_ZAVOAUDIO* h) { return h->signal ? AUDIOSIGNAL_SampleRate(h->signal) : 0; }

int64_t frameLength(_ZAVOAUDIO* h) {
    const double d = h->state->frameDuration;
    if (!(d > 0)) return 1;
    const int64_t n = TimeSample(h, d);
    return n < 1 ? 1 : n;
}

int64_t absolute(int64_t v) { return v < 0 ? (v == INT64_MIN ? INT64_MAX : -v) : v; }

// Sum held at the int64 limits (positions near them come from hostile states).
int64_t ttAddSat(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return a > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

// Writes a value of a kind; answers 0 for the error kind, -1 when the kind writes nothing.
int formatKind(_ZAVOAUDIO* h, int kind, int64_t v, int64_t ref, bool duration, char* buf, int size) {
    const double rate = rateOf(h);
    const _ZAVOBEATSCONFIG beats = safeBeats(h->state->beats);
    switch (kind) {
    case 1: std::snprintf(buf, size, "%lld", static_cast<long long>(v)); return 1;
    case 2: ZAVOUTIL_SamplesToTimeString(v, ref, rate, buf, size); return 1;
    case 4: {
        const int64_t fl = frameLength(h);
        std::snprintf(buf, size, "%lld/%04lld", static_cast<long long>(v / fl), static_cast<long long>(v % fl));
        return 1;
    }
    case 8: ZAVOUTIL_SamplesToSecondString(v, ref, rate, buf, size); return 1;
    case 16:
        if (duration) ZAVOUTIL_SamplesToDurationBeatsString(v, ref, rate, &beats, buf, size);
        else ZAVOUTIL_SamplesToBeatsString(v, ref, rate, &beats, buf, size);
        return 1;
    case 32: ZAVOUTIL_SamplesToSmpteString(v, ref, rate, h->state->smpteFps, buf, size); return 1;
    case 63: std::snprintf(buf, size, "##erro##"); return 0;
    default: return -1;
    }
}

void prependMinus(char* buf, int size) {
    const size_t n = std::strlen(buf);
    if (static_cast<int64_t>(n) + 1 < size && n + 2 <= static_cast<size_t>(size)) {
        std::memmove(buf + 1, buf, n + 1);
        buf[0] = '-';
    }
}

bool finiteToSamples(double v, int64_t& out) {
    if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) return false;
    out = static_cast<int64_t>(v);
    return true;
}

bool readInt64(const char* s, int64_t& v, char** end) {
    errno = 0;
    long long r = std::strtoll(s, end, 10);
    if (*end == s || errno == ERANGE) return false;
    v = r;
    return true;
}

// Hours, minutes and seconds ("h:m:s", "m:s" or "s", seconds with a fraction).
bool readClock(const char* text, double rate, int64_t& out) {
    char copy[32];
    std::strncpy(copy, text, sizeof copy - 1);
    copy[sizeof copy - 1] = 0;
    double seconds = 0;
    int hours = 0, minutes = 0;
    char* last = std::strrchr(copy, ':');
    auto readSeconds = [&seconds](const char* s) {
        if (!*s) return true;
        char* end = nullptr;
        seconds = std::strtod(s, &end);
        return end != s && std::isfinite(seconds);
    };
    auto readInt = [](const char* s, int& v) {
        if (!*s) return true;
        char* end = nullptr;
        errno = 0;
        const long r = std::strtol(s, &end, 10);
        if (end == s || errno == ERANGE || r > 1000000000L || r < -1000000000L) return false;
        v = static_cast<int>(r);
        return true;
    };
    if (!last) {
        if (!*copy || !readSeconds(copy)) return false;
    } else {
        *last = 0;
        const char* secText = last + 1;
        char* mid = std::strrchr(copy, ':');
        const char* hoursText = "";
        const char* minutesText = copy;
        if (mid) {
            *mid = 0;
            hoursText = copy;
            minutesText = mid + 1;
        }
        // The first field present must read.
        const char* first = mid ? hoursText : minutesText;
        if (!*first) return false;
        if (mid && !readInt(hoursText, hours)) return false;
        if (!readInt(minutesText, minutes)) return false;
        if (!readSeconds(secText)) return false;
    }
    const double whole = (static_cast<double>(minutes) + static_cast<double>(hours) * 60) * rate * 60;
    const double frac = std::trunc(rate * seconds);
    return finiteToSamples(whole + frac, out) && std::fabs(whole) < 9.2e18 && std::fabs(frac) < 9.2e18;
}

int convert(_ZAVOAUDIO* h, const char* text, int64_t* result, int kind, bool duration) {
    if (!text || !result || !hasState(h)) return 0;
    *result = -1;
    while (*text == ' ' || *text == '\t') ++text;
    const bool negative = *text == '-';
    if (negative) ++text;
    const double rate = rateOf(h);
    int64_t v = -1;
    switch (kind) {
    case 1: {
        char* end = nullptr;
        if (!readInt64(text, v, &end)) return 0;
        break;
    }
    case 2:
    case 8:
        if (!(rate > 0) || !readClock(text, rate, v)) return 0;
        break;
    case 4: {
        char* end = nullptr;
        int64_t frame = 0, offset = 0;
        if (!readInt64(text, frame, &end) || *end != '/') return 0;
        const char* o = end + 1;
        if (!readInt64(o, offset, &end)) return 0;
        const int64_t fl = h->signal ? frameLength(h) : 1;
        __int128 total = static_cast<__int128>(frame) * fl + offset;
        if (total > INT64_MAX || total < INT64_MIN) return 0;
        v = static_cast<int64_t>(total);
        break;
    }
    case 16: {
        int64_t bar = 0;
        int64_t beat = duration ? 0 : 1, sub = duration ? 0 : 1;
        char* end = nullptr;
        if (!readInt64(text, bar, &end)) return 0;
        if (*end == '.') {
            const char* b = end + 1;
            int64_t x;
            if (readInt64(b, x, &end)) {
                beat = x;
                if (*end == '.') {
                    const char* c = end + 1;
                    if (readInt64(c, x, &end)) sub = x;
                }
            }
        }
        auto clampInt = [](int64_t x) { return static_cast<int>(x > 1000000000 ? 1000000000 : x < -1000000000 ? -1000000000 : x); };
        const double t = duration ? ZAVOAUDIO_BeatsToDuration(h, bar, clampInt(beat), clampInt(sub))
                                  : ZAVOAUDIO_BeatsToTime(h, bar, clampInt(beat), clampInt(sub));
        if (!finiteToSamples(std::trunc(rate * t), v)) return 0;
        break;
    }
    case 32: {
        if (!h->signal) return 0;
        // Accept only digits and the time-code separators.
        bool digit = false;
        for (const char* p = text; *p; ++p) {
            if (*p >= '0' && *p <= '9') digit = true;
            else if (*p != ':' && *p != ';' && *p != '.') return 0;
        }
        if (!digit || std::strlen(text) > 32) return 0;
        const _AUDIOSMPTE tc = AUDIO_SMPTEFromString(text, h->state->smpteFps);
        v = AUDIO_SMPTEToSamples(&tc, rate);
        if (v < 0) return 0;
        break;
    }
    case 63: return 0;
    default: break;
    }
    if (negative && v != INT64_MIN) v = -v;
    *result = v;
    return 1;
}

} // namespace

extern "C" {

// ---- Tempo ----

ZAVO_API _ZAVOBEATSCONFIG* ZAVOAUDIO_BeatsConfig(_ZAVOAUDIO* h) {
    return hasState(h) ? static_cast<_ZAVOBEATSCONFIG*>(&h->state->beats) : nullptr;
}
ZAVO_API double ZAVOAUDIO_BPM(_ZAVOAUDIO* h) { return hasState(h) ? h->state->beats.bpm : 0; }
ZAVO_API int ZAVOAUDIO_BeatsPerBar(_ZAVOAUDIO* h) { return hasState(h) ? h->state->beats.beatsPerBar : 0; }
ZAVO_API int ZAVOAUDIO_Note(_ZAVOAUDIO* h) { return hasState(h) ? h->state->beats.note : 0; }
ZAVO_API bool ZAVOAUDIO_IsBpmAutoDetected(_ZAVOAUDIO* h) { return hasState(h) && h->state->beats.isAuto; }

ZAVO_API ReturnStatus ZAVOAUDIO_SetBeatsConfigEx(_ZAVOAUDIO* h, int beatsPerBar, int note, bool automatic,
                                                 uint32_t flags, double bpm) {
    if (!hasState(h)) return 0;
    if (beatsPerBar <= 0 || note <= 0 || !positiveFinite(bpm)) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_SetBeatsConfigEx: tempo values must be positive");
        return 0;
    }
    h->state->beats.beatsPerBar = beatsPerBar;
    h->state->beats.note = note;
    h->state->beats.isAuto = automatic ? 1 : 0;
    h->state->beats.bpm = bpm;
    if (flags & 1) ZAVOSTATE_NotifyChanges(h, false, ZAVOSTATE_FULL_CHANGE_MASK);
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetBPM(_ZAVOAUDIO* h, double bpm) {
    if (!hasState(h) || std::isnan(bpm) || std::isinf(bpm)) return 0;
    h->state->beats.bpm = bpm < 15 ? 15 : bpm;
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetBeatsPerBar(_ZAVOAUDIO* h, int v) {
    if (!hasState(h)) return 0;
    h->state->beats.beatsPerBar = v <= 0 ? 1 : v;
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetNote(_ZAVOAUDIO* h, int v) {
    if (!hasState(h)) return 0;
    h->state->beats.note = v <= 0 ? 1 : v;
    return 1;
}

ZAVO_API double ZAVOAUDIO_BeatsToTime(_ZAVOAUDIO* h, int64_t bar, int beat, int sub) {
    if (!hasState(h)) return 0;
    const _ZAVOBEATSCONFIG b = safeBeats(*ZAVOAUDIO_BeatsConfig(h));
    if (bar <= 0) bar = 1;
    if (beat <= 0) beat = 1;
    if (sub <= 0) sub = 1;
    if (beat > b.beatsPerBar) beat = b.beatsPerBar;
    if (sub > b.note) sub = b.note;
    const double beatLen = 60.0 / b.bpm;
    return (static_cast<double>(bar - 1) * b.beatsPerBar + beat - 1) * beatLen + (sub - 1) * beatLen / b.note;
}
ZAVO_API double ZAVOAUDIO_BeatsToDuration(_ZAVOAUDIO* h, int64_t bars, int beats, int subs) {
    if (!hasState(h)) return 0;
    const _ZAVOBEATSCONFIG b = safeBeats(*ZAVOAUDIO_BeatsConfig(h));
    if (bars < 0) bars = 0;
    if (beats < 0) beats = 0;
    if (subs < 0) subs = 0;
    const double beatLen = 60.0 / b.bpm;
    return (static_cast<double>(bars) * b.beatsPerBar + beats) * beatLen + subs * beatLen / b.note;
}
ZAVO_API ReturnStatus ZAVOAUDIO_DurationToBeats(_ZAVOAUDIO* h, int64_t* bars, int* beats, int* subs, double t) {
    if (!hasState(h) || !std::isfinite(t)) return 0;
    const _ZAVOBEATSCONFIG b = safeBeats(*ZAVOAUDIO_BeatsConfig(h));
    const double beatLen = 60.0 / b.bpm, barLen = beatLen * b.beatsPerBar, subLen = beatLen / b.note;
    const double nb = std::floor(t / barLen);
    if (!(std::fabs(nb) < 9e18)) return 0;
    double rest = t - nb * barLen;
    int bt = static_cast<int>(rest / beatLen);
    if (bt >= b.beatsPerBar) bt = b.beatsPerBar - 1;
    rest -= bt * beatLen;
    int sb = static_cast<int>(rest / subLen + 1e-9);
    if (sb >= b.note) sb = b.note - 1;
    if (bars) *bars = static_cast<int64_t>(nb);
    if (beats) *beats = bt;
    if (subs) *subs = sb;
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_TimeToBeats(_ZAVOAUDIO* h, int64_t* bars, int* beats, int* subs, double t) {
    int64_t a = 0;
    int b = 0, c = 0;
    if (!ZAVOAUDIO_DurationToBeats(h, &a, &b, &c, t)) return 0;
    if (bars) *bars = a + 1;
    if (beats) *beats = b + 1;
    if (subs) *subs = c + 1;
    return 1;
}
ZAVO_API int64_t ZAVOAUDIO_ScaleBarLength(_ZAVOAUDIO* h) {
    if (!valid(h)) return -1;
    const _ZAVOBEATSCONFIG b = safeBeats(*ZAVOAUDIO_BeatsConfig(h));
    return TimeSample(h, 60.0 / b.bpm * b.beatsPerBar);
}

// ---- SMPTE and frames ----

ZAVO_API int ZAVOAUDIO_GetSmpteFPS(_ZAVOAUDIO* h) { return hasState(h) ? h->state->smpteFps : 0; }
ZAVO_API ReturnStatus ZAVOAUDIO_SetSmpteFPSEx(_ZAVOAUDIO* h, int fps, uint32_t flags) {
    if (!hasState(h)) return 0;
    h->state->smpteFps = fps;
    if (flags & 1) ZAVOSTATE_NotifyChanges(h, false, 0x10);
    return 1;
}
ZAVO_API double ZAVOAUDIO_FrameDuration(_ZAVOAUDIO* h) { return valid(h) ? h->state->frameDuration : -1.0; }
ZAVO_API ReturnStatus ZAVOAUDIO_SetFrameDurationEx(_ZAVOAUDIO* h, uint32_t flags, double seconds) {
    if (!hasState(h) || !positiveFinite(seconds)) return 0;
    h->state->frameDuration = seconds;
    if (flags & 1) ZAVOSTATE_NotifyChanges(h, false, ZAVOSTATE_FULL_CHANGE_MASK);
    return 1;
}
ZAVO_API int64_t ZAVOAUDIO_FrameLength(_ZAVOAUDIO* h) { return valid(h) ? frameLength(h) : -1; }
ZAVO_API int64_t ZAVOAUDIO_TimeToFrame(_ZAVOAUDIO* h, double t) {
    return valid(h) ? TimeSample(h, t) / frameLength(h) : 0;
}
ZAVO_API int64_t ZAVOAUDIO_TimeToFrameSample(_ZAVOAUDIO* h, double t) {
    return valid(h) ? TimeSample(h, t) % frameLength(h) : -1;
}

// ---- Samples and seconds ----

ZAVO_API double ZAVOAUDIO_SampleToTime(_ZAVOAUDIO* h, int64_t s) { return Alive(h) ? SampleTime(h, s) : 0.0; }
ZAVO_API int64_t ZAVOAUDIO_TimeToSample(_ZAVOAUDIO* h, double t) { return Alive(h) ? TimeSample(h, t) : 0; }
ZAVO_API double ZAVOAUDIO_Duration(_ZAVOAUDIO* h) {
    if (!Alive(h)) return -1.0;
    return h->signal ? AUDIOSIGNAL_Length(h->signal) : 0.0;
}

// ---- Timelines and timecode ----

ZAVO_API int ZAVOAUDIO_GetHorizontalTimeline(_ZAVOAUDIO* h) {
    return Alive(h) && h->signal ? static_cast<int>(AUDIOSIGNAL_GetCurrentTimeline(h->signal)) : 0;
}
ZAVO_API double ZAVOAUDIO_GetTimelineOffset(_ZAVOAUDIO* h, int timeline) {
    return Alive(h) && h->signal ? AUDIOSIGNAL_GetTimelineOffset(h->signal, timeline) : 0.0;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetHorizontalTimeline(_ZAVOAUDIO* h, int timeline) {
    if (!valid(h) || timeline < 0 || timeline > 3) return 0;
    const int64_t offset = TimeSample(h, AUDIOSIGNAL_GetTimelineOffset(h->signal, timeline));
    if (h->state->timeline == timeline && ZAVOAUDIO_GetHorizontalTimeline(h) == timeline &&
        h->state->timelineOffset == offset)
        return 1;
    AUDIOSIGNAL_SetCurrentTimeline(h->signal, static_cast<uint32_t>(timeline));
    h->state->timeline = timeline;
    h->state->timelineOffset = offset;
    ZAVOSTATE_NotifyChanges(h, false, 0x10);
    Send(h, ZAVOAUDIO_TIMELINE_CHANGED);
    return 1;
}
ZAVO_API int64_t ZAVOAUDIO_GetHorizontalTimelineSampleOffset(_ZAVOAUDIO* h) {
    if (!hasState(h) || (h->state->drawOptions & (1ull << 31))) return 0;
    return h->state->timelineOffset;
}
ZAVO_API double ZAVOAUDIO_GetHorizontalTimelineOffset(_ZAVOAUDIO* h) {
    if (!Alive(h)) return 0.0;
    if (!h->state) return -2.0;
    if (!h->signal) return 0.0;
    return SampleTime(h, ZAVOAUDIO_GetHorizontalTimelineSampleOffset(h));
}
ZAVO_API bool ZAVOAUDIO_CanChangeHorizontalTimelineOffset(_ZAVOAUDIO* h) {
    return Alive(h) && h->signal && ZAVOAUDIO_GetHorizontalTimeline(h) < 3;
}
ZAVO_API const char* ZAVOAUDIO_GetHorizontalTimelineLabel(_ZAVOAUDIO* h) {
    switch (ZAVOAUDIO_GetHorizontalTimeline(h)) {
    case 0: return "Timeline A";
    case 1: return "Timeline B";
    case 2: return "Timeline";
    case 3: return "CD Time";
    default: return "";
    }
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetTimelineOffset(_ZAVOAUDIO* h, int timeline, double seconds) {
    if (!valid(h) || !std::isfinite(seconds)) return 0;
    if (timeline == 2) return ZAVOAUDIO_SetTimecode(h, TimeSample(h, seconds), "Change Timecode");
    return AUDIOSIGNAL_SetTimelineOffset(h->signal, timeline, seconds);
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetHorizontalTimelineOffset(_ZAVOAUDIO* h, int64_t sample) {
    if (!valid(h) || sample < 0) return 0;
    const int timeline = ZAVOAUDIO_GetHorizontalTimeline(h);
    if (timeline == 2) return ZAVOAUDIO_SetTimecode(h, sample, "Change TimeCode");
    if (!AUDIOSIGNAL_SetTimelineOffset(h->signal, timeline, SampleTime(h, sample))) return 0;
    return ZAVOAUDIO_SetHorizontalTimeline(h, timeline);
}
ZAVO_API int64_t ZAVOAUDIO_GetTimecode(_ZAVOAUDIO* h) {
    return Alive(h) && h->signal ? AUDIOSIGNAL_GetTimeReference(h->signal) : 0;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetTimecode(_ZAVOAUDIO* h, int64_t sample, const char* label) {
    if (!Alive(h) || !h->signal || !ZAVOAUDIO_GetEditAccessEx(h, false)) return 0;
    _ZAVOUNDOSCRIPT* script = nullptr;
    if (label) {
        script = ZAVOUNDO_CreateUndoScript(h, label, h->state);
        if (!script || !ZAVOUNDO_AddRevertTimecode(script, AUDIOSIGNAL_GetTimeReference(h->signal))) {
            if (script) ZAVOUNDO_DestroyUndoScript(h, script);
            ZAVOAUDIO_ReleaseEditAccess(h);
            ZKDEBUG_Log(1, "ZAVOAUDIO_SetTimecode: cannot record the undo step");
            return 0;
        }
    }
    const ReturnStatus ok = AUDIOSIGNAL_ResetTimeReferenceEx(h->signal, sample);
    if (script) {
        if (ok) ZAVOUNDO_PushUndoScript(h, script);
        else ZAVOUNDO_DestroyUndoScript(h, script);
    }
    ZAVOAUDIO_ReleaseEditAccess(h);
    if (ok) ZAVOSTATE_NotifyChanges(h, false, 0x10);
    return ok ? 1 : 0;
}
ZAVO_API ReturnStatus ZAVOAUDIO_ResetTimecode(_ZAVOAUDIO* h, const char* label) {
    return ZAVOAUDIO_SetTimecode(h, 0, label);
}
ZAVO_API bool ZAVOAUDIO_SupportsTimecode(_ZAVOAUDIO* h) {
    return Alive(h) && h->signal && AUDIOSIGNAL_SupportsTimecode(h->signal);
}
ZAVO_API bool ZAVOAUDIO_SupportsCDTime(_ZAVOAUDIO* h) {
    return Alive(h) && h->signal && AUDIOSIGNAL_SupportsCDTime(h->signal);
}

// ---- Texts ----

ZAVO_API ReturnStatus ZAVOAUDIO_SampleToTimeStringEx(_ZAVOAUDIO* h, int64_t s, char* buf, int size, bool useSpan) {
    if (!hasState(h) || !buf || size <= 0) return 0;
    const int64_t offset = ZAVOAUDIO_GetHorizontalTimelineSampleOffset(h);
    const int64_t v = ttAddSat(s, offset);
    int64_t r = s;
    if (useSpan) {
        r = h->state->viewEnd;
        const int64_t le = ZAVOAUDIO_LimitedEnd(h), n = Length(h);
        if (le > r) r = le;
        if (n > r) r = n;
    }
    r = absolute(ttAddSat(r, offset));
    buf[0] = 0;
    const int k = formatKind(h, h->state->hScaleKind, absolute(v), r, false, buf, size);
    if (k == 0) return 0;
    if (v < 0) prependMinus(buf, size);
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SampleToTimeString(_ZAVOAUDIO* h, int64_t s, char* buf, int size) {
    return ZAVOAUDIO_SampleToTimeStringEx(h, s, buf, size, true);
}
ZAVO_API ReturnStatus ZAVOAUDIO_RealSampleToTimeString(_ZAVOAUDIO* h, int64_t s, int64_t ref, char* buf, int size) {
    if (!hasState(h) || !buf || size <= 0) return 0;
    const int kind = h->state->hScaleKind;
    if (kind == 63) return 0;
    buf[0] = 0;
    if (formatKind(h, kind, absolute(s), absolute(ref), false, buf, size) != 1) return 0;
    if (s < 0) prependMinus(buf, size);
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_SampleToDurationString(_ZAVOAUDIO* h, int64_t n, char* buf, int size) {
    if (!hasState(h) || !buf || size <= 0 || n < 0) return 0;
    buf[0] = 0;
    const int k = formatKind(h, h->state->hScaleKind, n, n, true, buf, size);
    return k == 0 ? 0 : 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_HorzScaleLabelKindString(_ZAVOAUDIO* h, char* buf, int size) {
    if (!hasState(h) || !buf || size <= 0) return 0;
    const char* label = nullptr;
    switch (h->state->hScaleKind) {
    case 1: label = "smpl"; break;
    case 2: label = "hms"; break;
    case 4: label = "frm"; break;
    case 8: label = "sec"; break;
    case 16: label = "beats"; break;
    case 32: label = "smpte"; break;
    case 63: std::snprintf(buf, size, "##error##"); return 0;
    default: return 1;
    }
    std::snprintf(buf, size, "%s", label);
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_ConvertTimeStringToSample(_ZAVOAUDIO* h, const char* text, int64_t* result, int kind) {
    return convert(h, text, result, kind, false);
}
ZAVO_API ReturnStatus ZAVOAUDIO_TimeStringToSampleEx(_ZAVOAUDIO* h, const char* text, int64_t* result, int kind) {
    if (!convert(h, text, result, kind, false)) return 0;
    const int64_t offset = ZAVOAUDIO_GetHorizontalTimelineSampleOffset(h);
    if (__builtin_sub_overflow(*result, offset, result)) {
        *result = -1;
        return 0;
    }
    return 1;
}
ZAVO_API ReturnStatus ZAVOAUDIO_TimeStringToSample(_ZAVOAUDIO* h, const char* text, int64_t* result) {
    return hasState(h) ? ZAVOAUDIO_TimeStringToSampleEx(h, text, result, h->state->hScaleKind) : 0;
}
ZAVO_API ReturnStatus ZAVOAUDIO_ConvertDurationStringToSample(_ZAVOAUDIO* h, const char* text, int64_t* result,
                                                              int kind) {
    return convert(h, text, result, kind, true);
}
ZAVO_API ReturnStatus ZAVOAUDIO_DurationStringToSample(_ZAVOAUDIO* h, const char* text, int64_t* result) {
    return hasState(h) ? convert(h, text, result, h->state->hScaleKind, true) : 0;
}

} // extern "C"
