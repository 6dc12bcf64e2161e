// SMPTE time codes. Non-drop codes keep clock hours, minutes and seconds and count frames inside the
// second at the nominal rate (30, 60 or 24 for the NTSC rates), so that a code formats and parses
// back to the same frame. Drop-frame codes label frame numbers at the real NTSC rate, skipping the
// first frame numbers of every minute that is not a multiple of ten.
#include "zavosignal/audio_smpte.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

struct Rate {
    double rate; // frames per second of the clock
    int nominal; // frame numbers per labelled second
    int drop;    // frame numbers dropped per minute (drop-frame codes)
    const char* name;
};

Rate rateOf(int fps) {
    switch (fps) {
    case 24:
        return {24.0, 24, 0, "24 fps (Film)"};
    case 25:
        return {25.0, 25, 0, "25 fps (PAL/EBU)"};
    case 30:
        return {30.0, 30, 0, "30 fps"};
    case 50:
        return {50.0, 50, 0, "50 fps (PAL/EBU)"};
    case 60:
        return {60.0, 60, 0, "60 fps"};
    case 75:
        return {75.0, 75, 0, "CD / Red Book (M:S:F)"};
    case 2997:
        return {30000.0 / 1001.0, 30, 0, "29.97 fps (NTSC Non-Drop)"};
    case 5994:
        return {60000.0 / 1001.0, 60, 0, "59.94 fps (NTSC Non-Drop)"};
    case 23976:
        return {24000.0 / 1001.0, 24, 0, "23.98 fps (NTSC)"};
    case 29970:
        return {30000.0 / 1001.0, 30, 2, "29.97 fps (NTSC Drop-Frame)"};
    case 59940:
        return {60000.0 / 1001.0, 60, 4, "59.94 fps (NTSC Drop-Frame)"};
    default:
        return {30.0, 30, 0, "Unknown FPS"};
    }
}

// Frame count of a drop-frame label.
int64_t dropFrameCount(const _AUDIOSMPTE& tc, const Rate& r) {
    const int64_t minutes = 60 * int64_t(tc.hours) + tc.minutes;
    return int64_t(r.nominal) * (3600 * int64_t(tc.hours) + 60 * int64_t(tc.minutes) + tc.seconds) +
           tc.frames - int64_t(r.drop) * (minutes - minutes / 10);
}

// Reads one integer as "%d" would (blanks, a sign, digits), saturating instead of overflowing.
bool readInt(const char*& p, int32_t& out) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    int64_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        v = std::min<int64_t>(v * 10 + (*p - '0'), int64_t(INT_MAX) + 1);
        ++p;
    }
    v = negative ? -v : v;
    out = static_cast<int32_t>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
    return true;
}

} // namespace

extern "C" {

_AUDIOSMPTE AUDIO_SamplesToSMPTE(int64_t position, int fps, double sampleRate) {
    _AUDIOSMPTE tc{0, 0, 0, 0, fps};
    if (!(sampleRate > 0.0)) return tc;
    const Rate r = rateOf(fps);
    const double t = std::fabs(static_cast<double>(position)) / sampleRate;
    if (r.drop) {
        int64_t f = std::llround(t * r.rate);
        const int64_t perMinute = int64_t(r.nominal) * 60 - r.drop;
        const int64_t perTenMinutes = int64_t(r.nominal) * 600 - 9 * int64_t(r.drop);
        const int64_t tens = f / perTenMinutes, rest = f % perTenMinutes;
        f += 9 * int64_t(r.drop) * tens + (rest > r.drop ? r.drop * ((rest - r.drop) / perMinute) : 0);
        tc.frames = static_cast<int32_t>(f % r.nominal);
        const int64_t s = f / r.nominal;
        tc.seconds = static_cast<int32_t>(s % 60);
        tc.minutes = static_cast<int32_t>((s / 60) % 60);
        tc.hours = static_cast<int32_t>(std::min<int64_t>(s / 3600, INT_MAX));
        return tc;
    }
    int64_t s = static_cast<int64_t>(std::floor(t));
    int64_t frames = std::llround(r.nominal * (t - static_cast<double>(s)));
    // A fraction that rounds up to a whole second belongs to the next second.
    if (frames >= r.nominal) {
        frames -= r.nominal;
        ++s;
    }
    tc.hours = static_cast<int32_t>(std::min<int64_t>(s / 3600, INT_MAX));
    tc.minutes = static_cast<int32_t>((s % 3600) / 60);
    tc.seconds = static_cast<int32_t>(s % 60);
    tc.frames = static_cast<int32_t>(frames);
    return tc;
}

int64_t AUDIO_SMPTEToSamples(const _AUDIOSMPTE* timecode, double sampleRate) {
    if (!timecode) return 0;
    const Rate r = rateOf(timecode->fps);
    if (r.drop)
        return static_cast<int64_t>(static_cast<double>(dropFrameCount(*timecode, r)) / r.rate * sampleRate);
    const double clock =
        static_cast<double>(timecode->seconds) + 3600.0 * timecode->hours + 60.0 * timecode->minutes;
    return static_cast<int64_t>(timecode->frames * (sampleRate / r.nominal) + 0.5 +
                                static_cast<double>(static_cast<int64_t>(clock * sampleRate)));
}

int64_t AUDIO_SMPTEToFrames(const _AUDIOSMPTE* timecode) {
    if (!timecode) return 0;
    const Rate r = rateOf(timecode->fps);
    if (r.drop) return dropFrameCount(*timecode, r);
    return int64_t(r.nominal) *
               (3600 * int64_t(timecode->hours) + 60 * int64_t(timecode->minutes) + timecode->seconds) +
           timecode->frames;
}

_AUDIOSMPTE AUDIO_SMPTEFromString(const char* text, int fps) {
    _AUDIOSMPTE tc{0, 0, 0, 0, fps};
    if (!text) return tc;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '+' || *p == '-') ++p;
    if (fps == AUDIO_SMPTE_FPS_CD) {
        if (!readInt(p, tc.minutes) || *p++ != ':') return tc;
        if (!readInt(p, tc.seconds) || *p++ != ':') return tc;
        readInt(p, tc.frames);
        return tc;
    }
    if (!readInt(p, tc.hours) || *p++ != ':') return tc;
    if (!readInt(p, tc.minutes) || *p++ != ':') return tc;
    if (!readInt(p, tc.seconds) || !*p) return tc;
    ++p; // any one separator before the frames
    readInt(p, tc.frames);
    return tc;
}

const char* AUDIO_SMPTEToString(const _AUDIOSMPTE* timecode, char* buffer, int size) {
    if (!buffer || size < 16) return "";
    if (!timecode) {
        std::snprintf(buffer, size_t(size), "%02d:%02d:%02d:%02d", 0, 0, 0, 0);
    } else if (timecode->fps == AUDIO_SMPTE_FPS_CD) {
        std::snprintf(buffer, size_t(size), "%02d:%02d:%02d", 60 * timecode->hours + timecode->minutes,
                      timecode->seconds, timecode->frames);
    } else {
        const char separator = rateOf(timecode->fps).drop ? ';' : ':';
        std::snprintf(buffer, size_t(size), "%02d:%02d:%02d%c%02d", timecode->hours, timecode->minutes,
                      timecode->seconds, separator, timecode->frames);
    }
    return buffer;
}

const char* AUDIO_SMPTE_FPS_ToString(int fps) {
    return rateOf(fps).name;
}

} // extern "C"
