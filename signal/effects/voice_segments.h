// Clean-up of voiced runs (in 10 ms frames) before they become regions: close short gaps, drop or
// join very short runs, then join short parts with close neighbours while they stay within a
// maximum length. Header-only so that the tests can feed hand-made lists.
#pragma once

#include <cstdint>
#include <vector>

namespace zavo::signal::fx {

struct VaSegment {
    int64_t start = 0, end = 0;
    bool keep = false;
    int64_t length() const { return end - start; }
};

inline void mergeVoiceSegments(std::vector<VaSegment>& s, int minPart, int maxPart, int maxInterval) {
    for (VaSegment& g : s)
        g.keep = true;
    // Close short gaps.
    for (size_t i = 1; i < s.size();) {
        if (s[i].start - s[i - 1].end <= 9) {
            s[i - 1].end = s[i].end;
            s.erase(s.begin() + long(i));
        } else {
            ++i;
        }
    }
    // Short segments join a close neighbour or go.
    for (size_t i = 0; i < s.size();) {
        if (s[i].length() > 9) {
            ++i;
            continue;
        }
        if (i > 0 && s[i].start - s[i - 1].end <= 10) {
            s[i - 1].end = s[i].end;
            s.erase(s.begin() + long(i));
        } else if (i + 1 == s.size() || s[i + 1].start - s[i].end > 10) {
            s.erase(s.begin() + long(i));
        } else {
            s[i].end = s[i + 1].end;
            s.erase(s.begin() + long(i + 1));
        }
    }
    // Short parts join their closest neighbour while the joined part stays within the maximum.
    const auto qualifies = [&](size_t c) {
        if (!s[c].keep || s[c].length() >= minPart) return false;
        if (c > 0) {
            const VaSegment& p = s[c - 1];
            if (p.keep && s[c].start - p.end < maxInterval && p.length() + s[c].length() < maxPart)
                return true;
        }
        if (c + 1 < s.size()) {
            const VaSegment& x = s[c + 1];
            if (x.keep && x.start - s[c].end < maxInterval && s[c].length() + x.length() < maxPart)
                return true;
        }
        return false;
    };
    for (;;) {
        bool any = false;
        for (size_t c = 0; c < s.size() && !any; ++c)
            any = qualifies(c);
        if (!any) break;
        size_t best = s.size();
        int64_t bestGap = 0;
        for (size_t i = 0; i + 1 < s.size(); ++i) {
            if (!s[i].keep) continue;
            const int64_t gap = s[i + 1].start - s[i].end;
            if (gap < maxInterval && (best == s.size() || gap < bestGap)) best = i, bestGap = gap;
        }
        if (best == s.size()) break;
        if (s[best + 1].end - s[best].start <= maxPart) {
            s[best].end = s[best + 1].end;
            s.erase(s.begin() + long(best + 1));
        } else {
            s[best].keep = false;
        }
    }
}

} // namespace zavo::signal::fx
