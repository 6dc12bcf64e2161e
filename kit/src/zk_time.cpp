// Time records (local broken-down time), millisecond stamps and time texts.
#include "zavokit/zk_time.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

bool fillRecord(time_t secs, int millis, _ZKtime* out) {
    struct tm tm {};
    if (!localtime_r(&secs, &tm)) return false;
    int year = tm.tm_year + 1900;
    if (year < 0 || year > 65535) return false;
    out->year = static_cast<uint16_t>(year);
    out->month = static_cast<uint16_t>(tm.tm_mon + 1);
    out->day = static_cast<uint16_t>(tm.tm_mday);
    out->dayOfWeek = static_cast<uint16_t>(tm.tm_wday + 1);
    out->dayOfYear = static_cast<uint16_t>(tm.tm_yday + 1);
    out->hour = static_cast<uint16_t>(tm.tm_hour);
    out->minute = static_cast<uint16_t>(tm.tm_min);
    out->second = static_cast<uint16_t>(tm.tm_sec);
    out->millisecond = static_cast<uint16_t>(millis);
    return true;
}

bool isNull(const _ZKtime* t) {
    static const _ZKtime zero{};
    return std::memcmp(t, &zero, sizeof zero) == 0;
}

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Digits with at most one dot and at least one digit.
bool parseDecimal(std::string_view s, double* out) {
    int digits = 0, dots = 0;
    for (char c : s) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++dots;
        else
            return false;
    }
    if (digits == 0 || dots > 1 || s.size() > 64) return false;
    // from_chars does not take a leading dot; "5." and ".5" are both fine for us.
    char buf[72];
    size_t n = 0;
    if (s.front() == '.') buf[n++] = '0';
    std::memcpy(buf + n, s.data(), s.size());
    n += s.size();
    if (buf[n - 1] == '.') buf[n++] = '0';
    double v = 0;
    auto res = std::from_chars(buf, buf + n, v, std::chars_format::fixed);
    if (res.ec != std::errc() || res.ptr != buf + n) return false;
    *out = v;
    return true;
}

bool parseWhole(std::string_view s, double* out) {
    if (!allDigits(s) || s.size() > 15) return false;
    long long v = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
    *out = static_cast<double>(v);
    return true;
}

} // namespace

extern "C" {

ReturnStatus ZKUTILS_GetZKtime(_ZKtime* out) {
    if (!out) return 0;
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (!fillRecord(ts.tv_sec, static_cast<int>(ts.tv_nsec / 1000000), out)) {
        *out = _ZKtime{};
        return 0;
    }
    return 1;
}

int64_t ZKUTILS_ZKtimeToTimestamp(const _ZKtime* time) {
    if (!time || isNull(time)) return 0;
    struct tm tm {};
    tm.tm_year = static_cast<int>(time->year) - 1900;
    tm.tm_mon = static_cast<int>(time->month) - 1;
    tm.tm_mday = time->day;
    tm.tm_hour = time->hour;
    tm.tm_min = time->minute;
    tm.tm_sec = time->second;
    tm.tm_isdst = -1;
    // mktime re-reads the time zone file on every call, and change stamps convert the same few
    // seconds over and over (a stored stamp and the clock): keep this thread's last two answers.
    struct Entry {
        struct tm key;
        time_t secs;
    };
    thread_local Entry cache[2] = {{{}, -1}, {{}, -1}};
    thread_local int next = 0;
    auto same = [&](const struct tm& k) {
        return tm.tm_year == k.tm_year && tm.tm_mon == k.tm_mon && tm.tm_mday == k.tm_mday &&
               tm.tm_hour == k.tm_hour && tm.tm_min == k.tm_min && tm.tm_sec == k.tm_sec;
    };
    time_t secs;
    if (cache[0].secs != -1 && same(cache[0].key)) {
        secs = cache[0].secs;
    } else if (cache[1].secs != -1 && same(cache[1].key)) {
        secs = cache[1].secs;
    } else {
        Entry& e = cache[next];
        next ^= 1;
        e.key = tm;
        secs = mktime(&tm);
        e.secs = secs;
    }
    return static_cast<int64_t>(secs) * 1000 + time->millisecond;
}

ReturnStatus ZKUTILS_TimestampToZKtime(int64_t stamp, _ZKtime* out) {
    if (!out) return 0;
    int64_t secs = stamp / 1000;
    int64_t millis = stamp % 1000;
    if (millis < 0) {
        millis += 1000;
        secs -= 1;
    }
    if (!fillRecord(static_cast<time_t>(secs), static_cast<int>(millis), out)) return 0;
    return 1;
}

ReturnStatus ZKUTILS_GetBLtime(_BLtime* out) {
    return ZKUTILS_GetZKtime(out);
}

int64_t ZKUTILS_BLtimeToTimestamp(const _BLtime* time) {
    return ZKUTILS_ZKtimeToTimestamp(time);
}

char* ZKUTILS_TimeInSecondsToString(double seconds, char* buffer, int size) {
    if (!buffer || size <= 0) return nullptr;
    // Beyond this the microsecond count leaves int64 (about 290,000 years).
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e12) return nullptr;
    const bool negative = seconds < 0;
    const double magnitude = std::fabs(seconds);
    for (int decimals = 6; decimals >= 0; --decimals) {
        long long unit = 1;
        for (int i = 0; i < decimals; ++i)
            unit *= 10;
        long long total = std::llround(magnitude * static_cast<double>(unit));
        long long fraction = total % unit;
        long long whole = total / unit;
        long long hours = whole / 3600;
        int minutes = static_cast<int>((whole / 60) % 60);
        int secs = static_cast<int>(whole % 60);
        char text[64];
        int n = std::snprintf(text, sizeof text, "%s%02lld:%02d:%02d", negative && total != 0 ? "-" : "",
                              hours, minutes, secs);
        if (decimals > 0) {
            char frac[16];
            std::snprintf(frac, sizeof frac, "%0*lld", decimals, fraction);
            int keep = decimals;
            while (keep > 3 && frac[keep - 1] == '0')
                --keep;
            frac[keep] = '\0';
            n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ".%s", frac);
        }
        if (n + 1 <= size) {
            std::memcpy(buffer, text, static_cast<size_t>(n) + 1);
            return buffer;
        }
    }
    return nullptr;
}

ReturnStatus ZKUTILS_StrTimeToTimeInSeconds(const char* text, double* seconds) {
    if (!text || !seconds) return 0;
    std::string_view s(text);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::string_view parts[3];
    int count = 0;
    while (true) {
        size_t colon = s.find(':');
        if (count == 3) return 0;
        parts[count++] = s.substr(0, colon);
        if (colon == std::string_view::npos) break;
        s.remove_prefix(colon + 1);
    }
    double hours = 0, minutes = 0, secs = 0;
    if (!parseDecimal(parts[count - 1], &secs)) return 0;
    if (count >= 2) {
        if (secs >= 60 || !parseWhole(parts[count - 2], &minutes)) return 0;
    }
    if (count == 3) {
        if (minutes >= 60 || !parseWhole(parts[0], &hours)) return 0;
    }
    double value = hours * 3600.0 + minutes * 60.0 + secs;
    if (!std::isfinite(value)) return 0;
    *seconds = negative ? -value : value;
    return 1;
}

} // extern "C"
