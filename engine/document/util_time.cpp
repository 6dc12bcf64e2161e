// Time texts of positions and durations: formatting and the plain time-text reader.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zavosignal/audio_smpte.h"
#include "zavo/zavo_util.h"

namespace {

// Reads one field of digits; false for a field without digits or out of range.
bool readField(const char* s, int64_t& out) {
    out = 0;
    if (!*s) return true;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s, &end, 10);
    if (end == s || errno == ERANGE) return false;
    out = v;
    return true;
}

struct BeatParts {
    int64_t bar;
    int beat, sub;
};

// Whole bars, beats and sub-beats of t seconds, counted from 0.
bool splitBeats(double t, const _ZAVOBEATSCONFIG* b, BeatParts& p) {
    if (!b || !(b->bpm > 0) || b->beatsPerBar <= 0 || b->note <= 0) return false;
    const double beat = 60.0 / b->bpm, bar = beat * b->beatsPerBar, sub = beat / b->note;
    const double bars = std::floor(t / bar);
    if (!(std::fabs(bars) < 9e18)) return false;
    p.bar = static_cast<int64_t>(bars);
    double rest = t - static_cast<double>(p.bar) * bar;
    int beats = static_cast<int>(rest / beat);
    if (beats >= b->beatsPerBar) beats = b->beatsPerBar - 1;
    if (beats < 0) beats = 0;
    rest -= beats * beat;
    int subs = static_cast<int>(rest / sub + 1e-9);
    if (subs >= b->note) subs = b->note - 1;
    if (subs < 0) subs = 0;
    p.beat = beats;
    p.sub = subs;
    return true;
}

} // namespace

extern "C" {

ZAVO_API int ZAVOUTIL_DecomposeMsTime(int64_t ms, int64_t* h, int* m, int* s, int* msOut) {
    const uint64_t a = ms < 0 ? 0 - static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
    if (msOut) *msOut = static_cast<int>(a % 1000);
    if (s) *s = static_cast<int>((a / 1000) % 60);
    if (m) *m = static_cast<int>((a / 60000) % 60);
    if (h) *h = static_cast<int64_t>(a / 3600000);
    return 1;
}

ZAVO_API int ZAVOUTIL_MsTimeToBuffer(int64_t value, int64_t reference, char* buf, int size) {
    if (!buf || size <= 0) return 0;
    int64_t vh, rh;
    int vm, vs, vms, rm, rs, rms;
    ZAVOUTIL_DecomposeMsTime(value, &vh, &vm, &vs, &vms);
    ZAVOUTIL_DecomposeMsTime(reference, &rh, &rm, &rs, &rms);
    if (rh > 0) std::snprintf(buf, size, "%02lld:%02d:%02d.%03d", static_cast<long long>(vh), vm, vs, vms);
    else if (rm > 0) std::snprintf(buf, size, "%02d:%02d.%03d", vm, vs, vms);
    else if (rs > 0) std::snprintf(buf, size, "%d.%03d", vs, vms);
    else std::snprintf(buf, size, "0.%03d", vms);
    return 1;
}

static int64_t samplesToMs(int64_t samples, double rate) {
    if (!(rate > 0)) return 0;
    const double v = static_cast<double>(samples) / (rate / 1000) + 0.5;
    if (!(std::fabs(v) < 9e18)) return 0;
    return static_cast<int64_t>(v);
}

ZAVO_API int ZAVOUTIL_SamplesToTimeString(int64_t value, int64_t reference, double rate, char* buf, int size) {
    return ZAVOUTIL_MsTimeToBuffer(samplesToMs(value, rate), samplesToMs(reference, rate), buf, size);
}

ZAVO_API int ZAVOUTIL_SamplesToSecondString(int64_t value, int64_t, double rate, char* buf, int size) {
    if (!buf || size <= 0) return 0;
    const int64_t ms = samplesToMs(value, rate);
    std::snprintf(buf, size, "%lld.%03lld", static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000));
    return 1;
}

ZAVO_API int ZAVOUTIL_SamplesToBeatsString(int64_t value, int64_t reference, double rate,
                                           const _ZAVOBEATSCONFIG* beats, char* buf, int size) {
    if (!buf || size <= 0 || !(rate > 0)) return 0;
    BeatParts p{};
    if (!splitBeats(static_cast<double>(value) / rate, beats, p)) return 0;
    const long long bar = static_cast<long long>(p.bar) + 1;
    if (value == reference || p.sub != 0)
        std::snprintf(buf, size, "%lld.%d.%d", bar, p.beat + 1, p.sub + 1);
    else if (p.beat == 0 && p.sub == 0) std::snprintf(buf, size, "%lld", bar);
    else std::snprintf(buf, size, "%lld.%d", bar, p.beat + 1);
    return 1;
}

ZAVO_API int ZAVOUTIL_SamplesToDurationBeatsString(int64_t value, int64_t, double rate,
                                                   const _ZAVOBEATSCONFIG* beats, char* buf, int size) {
    if (!buf || size <= 0 || !(rate > 0)) return 0;
    BeatParts p{};
    if (!splitBeats(static_cast<double>(value) / rate, beats, p)) return 0;
    std::snprintf(buf, size, "%lld.%d.%d", static_cast<long long>(p.bar), p.beat, p.sub);
    return 1;
}

ZAVO_API int ZAVOUTIL_SamplesToSmpteString(int64_t value, int64_t, double rate, int fps, char* buf, int size) {
    if (!buf || size <= 0 || !(rate > 0)) return 0;
    const _AUDIOSMPTE t = AUDIO_SamplesToSMPTE(value, fps, rate);
    AUDIO_SMPTEToString(&t, buf, size);
    return 1;
}

ZAVO_API int ZAVOUTIL_DecomposeStringTime(const char* text, int64_t* h, int64_t* m, int64_t* s, int64_t* ms) {
    int64_t hv = 0, mv = 0, sv = 0, msv = 0;
    if (h) *h = 0;
    if (m) *m = 0;
    if (s) *s = 0;
    if (ms) *ms = 0;
    if (!text) return 0;
    // A private copy: the caller's text may be constant.
    char copy[256];
    std::strncpy(copy, text, sizeof copy - 1);
    copy[sizeof copy - 1] = 0;
    char* fraction = nullptr;
    char* parts[64];
    int n = 0;
    parts[n++] = copy;
    for (char* p = copy; *p; ++p) {
        if (*p == ':') {
            *p = 0;
            if (n < 64) parts[n++] = p + 1;
        } else if (*p == '.') {
            *p = 0;
            if (!fraction) fraction = p + 1;
        }
    }
    // A '.' before the last ':' belongs to an ignored or earlier field; only the seconds' fraction counts.
    if (fraction && fraction < parts[n - 1]) fraction = nullptr;
    if (!readField(parts[n - 1], sv)) return 0;
    if (n >= 2 && !readField(parts[n - 2], mv)) return 0;
    if (n >= 3 && !readField(parts[n - 3], hv)) return 0;
    if (fraction) {
        int64_t f = 0;
        if (!readField(fraction, f)) return 0;
        size_t digits = 0;
        for (const char* p = fraction; *p >= '0' && *p <= '9'; ++p) ++digits;
        if (digits == 1) msv = f * 100;
        else if (digits == 2) msv = f * 10;
        else msv = f;
    }
    // Bound every field so the sums below stay inside int64 (about 2.9e5 years of hours).
    const int64_t kMax = int64_t{1} << 40;
    if (std::llabs(hv) > kMax || std::llabs(mv) > kMax || std::llabs(sv) > kMax || std::llabs(msv) > kMax) return 0;
    if (msv >= 1000) {
        sv += msv / 1000;
        msv %= 1000;
    }
    if (sv >= 60) {
        mv += sv / 60;
        sv %= 60;
    }
    if (mv >= 60) {
        hv += mv / 60;
        mv %= 60;
    }
    if (h) *h = hv;
    if (m) *m = mv;
    if (s) *s = sv;
    if (ms) *ms = msv;
    return 1;
}

ZAVO_API int64_t ZAVOUTIL_TimeStringToMs(const char* text) {
    int64_t h, m, s, ms;
    if (!ZAVOUTIL_DecomposeStringTime(text, &h, &m, &s, &ms)) return -1;
    return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

ZAVO_API int64_t ZAVOUTIL_TimeStringToSample(const char* text, double rate) {
    int64_t h, m, s, ms;
    if (!ZAVOUTIL_DecomposeStringTime(text, &h, &m, &s, &ms)) return -1;
    if (!std::isfinite(rate)) return -1;
    const double whole = static_cast<double>(h * 3600 + m * 60 + s) * rate;
    const float frac = static_cast<float>(ms) * static_cast<float>(rate) / 1000.0f;
    const double total = whole + static_cast<double>(static_cast<int64_t>(frac));
    if (!(std::fabs(total) < 9.2e18) || !std::isfinite(frac)) return -1;
    return static_cast<int64_t>(whole) + static_cast<int64_t>(frac);
}

} // extern "C"
