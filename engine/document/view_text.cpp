// The view text: the key=value list with which the interface saves a document's view, cursor,
// selections, timeline and tempo settings, and restores them when the file is opened again.
// Written and read in one pass each, so thousands of selections stay cheap.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/view_internal.h"

using namespace zavo;

namespace {

constexpr size_t kVtMaxPairs = 100000;

// Appends "key=value" pairs; a caller's buffer takes whole pairs only.
class VtWriter {
public:
    explicit VtWriter(std::string* out) : out_(out) {}
    VtWriter(char* buffer, int size) : buf_(buffer), cap_(static_cast<size_t>(size)) {}

    void i64(std::string_view key, int64_t v) {
        char t[32];
        auto r = std::to_chars(t, t + sizeof t, v);
        put(key, std::string_view(t, static_cast<size_t>(r.ptr - t)));
    }
    void dbl(std::string_view key, double v) {
        char t[64];
        auto r = std::to_chars(t, t + sizeof t, v);
        put(key, std::string_view(t, static_cast<size_t>(r.ptr - t)));
    }
    void flt(std::string_view key, float v) {
        char t[64];
        auto r = std::to_chars(t, t + sizeof t, v);
        put(key, std::string_view(t, static_cast<size_t>(r.ptr - t)));
    }
    void boolean(std::string_view key, bool v) { put(key, v ? "1" : "0"); }

private:
    void put(std::string_view key, std::string_view value) {
        if (full_) return;
        const size_t need = (used_ ? 1 : 0) + key.size() + 1 + value.size();
        if (out_) {
            if (used_) out_->push_back(',');
            out_->append(key).push_back('=');
            out_->append(value);
            used_ += need;
            return;
        }
        // The terminating zero must still fit.
        if (used_ + need + 1 > cap_) {
            full_ = true;
            return;
        }
        char* p = buf_ + used_;
        if (used_) *p++ = ',';
        std::memcpy(p, key.data(), key.size());
        p += key.size();
        *p++ = '=';
        std::memcpy(p, value.data(), value.size());
        used_ += need;
        buf_[used_] = '\0';
    }

    std::string* out_ = nullptr;
    char* buf_ = nullptr;
    size_t cap_ = 0;
    size_t used_ = 0;
    bool full_ = false;
};

void vtWrite(_ZAVOAUDIO* h, int flags, VtWriter& w) {
    _ZAVOSTATE* s = h->state;
    w.i64("numsamples", Length(h));
    w.flt("bpm", static_cast<float>(ZAVOAUDIO_BPM(h)));
    w.boolean("bpm_auto_detected", ZAVOAUDIO_IsBpmAutoDetected(h));
    w.i64("beats_per_bar", ZAVOAUDIO_BeatsPerBar(h));
    w.i64("note", ZAVOAUDIO_Note(h));
    w.dbl("frame_duration", ZAVOAUDIO_FrameDuration(h));
    w.i64("smpte_fps", ZAVOAUDIO_GetSmpteFPS(h));
    const double a = ZAVOAUDIO_GetTimelineOffset(h, 0), b = ZAVOAUDIO_GetTimelineOffset(h, 1);
    if (a > 0) w.dbl("scale_a_offset", a);
    if (b > 0) w.dbl("scale_b_offset", b);
    if (flags & ZAVOVIEWTEXT_TIMELINE) w.i64("selected_timeline", ZAVOAUDIO_GetHorizontalTimeline(h));
    if (flags & ZAVOVIEWTEXT_SELECTIONS) w.i64("cursor_position", s->cursors[0].position);
    if (flags & ZAVOVIEWTEXT_VIEW) {
        w.i64("view_begin", s->viewBegin);
        w.i64("view_end", s->viewEnd);
    }
    if (h->favoriteTag != 0) w.i64("favorite_tag", h->favoriteTag);
    const double guides = ZKSETTINGS_GetFloatEx(nullptr, "libzavo.zavocanvas.levelguides.value=[0.8]");
    if (s->levelGuides != guides || (flags & ZAVOVIEWTEXT_LEVELGUIDES)) w.dbl("levelguides_value", s->levelGuides);
    if ((flags & ZAVOVIEWTEXT_SELECTIONS) && !s->selections.empty()) {
        w.i64("selection_begin", TimeSample(h, s->selections[0].begin));
        w.i64("selection_end", TimeSample(h, s->selections[0].end));
        char kb[32], ke[32];
        for (size_t i = 1; i < s->selections.size(); ++i) {
            std::snprintf(kb, sizeof kb, "selbeg%zu", i);
            std::snprintf(ke, sizeof ke, "selend%zu", i);
            w.i64(kb, TimeSample(h, s->selections[i].begin));
            w.i64(ke, TimeSample(h, s->selections[i].end));
        }
    }
}

std::string_view vtTrim(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
}

// One pass over the text: commas split pairs at bracket depth 0 outside double quotes; the first
// occurrence of a key wins.
class VtIndex {
public:
    explicit VtIndex(std::string_view text) {
        size_t start = 0, pairs = 0;
        int depth = 0;
        bool quoted = false;
        for (size_t i = 0; i <= text.size(); ++i) {
            const char c = i < text.size() ? text[i] : ',';
            if (quoted) {
                if (c == '\\' && i + 1 < text.size())
                    ++i;
                else if (c == '"')
                    quoted = false;
                continue;
            }
            if (c == '"') {
                quoted = true;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                if (depth > 0) --depth;
            } else if (c == ',' && depth == 0) {
                if (++pairs > kVtMaxPairs) {
                    ZKDEBUG_Log(1, "ZAVOAUDIO_SetViewProperties: more than %zu pairs, the rest is ignored", kVtMaxPairs);
                    break;
                }
                add(text.substr(start, i - start));
                start = i + 1;
            }
        }
    }

    bool has(std::string_view key) const { return map_.count(key) != 0; }

    int64_t i64(std::string_view key, int64_t def) const {
        return withValue(key, def, [&](const char* t) { return ZKSTRING_GetWord64ValueFromString(t, "v", def); });
    }
    int i32(std::string_view key, int def) const {
        return withValue(key, def, [&](const char* t) { return ZKSTRING_GetIntegerValueFromString(t, "v", def); });
    }
    double dbl(std::string_view key, double def) const {
        return withValue(key, def, [&](const char* t) { return ZKSTRING_GetDoubleValueFromString(t, "v", def); });
    }
    bool boolean(std::string_view key, bool def) const {
        return withValue(key, def, [&](const char* t) { return ZKSTRING_GetBooleanValueFromString(t, "v", def); });
    }

private:
    void add(std::string_view pair) {
        const size_t eq = pair.find('=');
        const std::string_view key = vtTrim(pair.substr(0, eq));
        if (key.empty()) return;
        map_.emplace(key, eq == std::string_view::npos ? std::string_view() : vtTrim(pair.substr(eq + 1)));
    }
    // Reads one value with the kit's reader (expressions, quotes and malformed values as it reads them).
    template <typename T, typename F>
    T withValue(std::string_view key, T def, F read) const {
        auto it = map_.find(key);
        if (it == map_.end() || it->second.empty()) return def;
        scratch_.assign("v=");
        scratch_.append(it->second);
        return read(scratch_.c_str());
    }

    std::unordered_map<std::string_view, std::string_view> map_;
    mutable std::string scratch_;
};

double vtFinite(double v, double def) { return std::isfinite(v) ? v : def; }

} // namespace

extern "C" {

ZAVO_API const char* ZAVOAUDIO_GetViewPropertiesEx(_ZAVOAUDIO* h, int flags, char* buffer, int size) {
    if (!ViewAlive(h) || !ZAVOAUDIO_IsOpen(h)) return nullptr;
    try {
        if (!buffer) {
            h->viewText.clear();
            VtWriter w(&h->viewText);
            vtWrite(h, flags, w);
            return h->viewText.c_str();
        }
        if (size <= 0) return nullptr;
        std::memset(buffer, 0, static_cast<size_t>(size));
        VtWriter w(buffer, size);
        vtWrite(h, flags, w);
        return buffer;
    } catch (const std::bad_alloc&) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_GetViewPropertiesEx: out of memory");
        return nullptr;
    }
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetViewProperties(_ZAVOAUDIO* h, const char* text) {
    if (!ViewAlive(h) || !text) return 0;
    try {
        const VtIndex v{std::string_view(text)};
        _ZAVOSTATE* s = h->state;
        for (int tl = 0; tl < 2; ++tl) {
            const double cur = ZAVOAUDIO_GetTimelineOffset(h, tl);
            const double off = vtFinite(v.dbl(tl ? "scale_b_offset" : "scale_a_offset", 0.0), 0.0);
            if (off != cur) ZAVOAUDIO_SetTimelineOffset(h, tl, off);
        }
        const double guides = v.dbl("levelguides_value", s->levelGuides);
        if (std::isfinite(guides)) s->levelGuides = std::fabs(guides);
        int timeline = ZAVOAUDIO_GetHorizontalTimeline(h);
        timeline = v.i32("selected_scale", timeline);
        timeline = v.i32("selected_timeline", timeline);
        if (timeline != ZAVOAUDIO_GetHorizontalTimeline(h)) ZAVOAUDIO_SetHorizontalTimeline(h, timeline);
        ZAVOAUDIO_SetBeatsConfigEx(h, v.i32("beats_per_bar", ZAVOAUDIO_BeatsPerBar(h)), v.i32("note", ZAVOAUDIO_Note(h)),
                                   v.boolean("bpm_auto_detected", ZAVOAUDIO_IsBpmAutoDetected(h)), 0,
                                   v.dbl("bpm", ZAVOAUDIO_BPM(h)));
        ZAVOAUDIO_SetSmpteFPSEx(h, v.i32("smpte_fps", ZAVOAUDIO_GetSmpteFPS(h)), 0);
        const int64_t tag = v.i64("favorite_tag", 0);
        if (tag >= 0 && tag <= 3) ZAVOAUDIO_SetFavoriteTag(h, static_cast<uint32_t>(tag));
        const double frameDefault =
            ZKSETTINGS_GetFloatEx(nullptr, "libzavo.general.scaleframeduration=[%.17g]", ZAVOAUDIO_FrameDuration(h));
        const double frame = v.dbl("frame_duration", frameDefault);
        if (frame != ZAVOAUDIO_FrameDuration(h)) ZAVOAUDIO_SetFrameDurationEx(h, 0, frame);

        const int64_t saved = v.i64("numsamples", 0);
        if (!h->signal || static_cast<double>(Length(h)) < 0.99 * static_cast<double>(saved)) return 1;
        const int64_t cursor = v.i64("cursor_position", s->cursors[0].position);
        ZAVOAUDIO_ZoomEx2(h, v.i64("view_begin", s->viewBegin), v.i64("view_end", s->viewEnd), ZAVOZOOM_NO_ZOOMBACK,
                          ZAVOZOOM_QUIET);
        ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 11);
        auto addPair = [&](const char* kb, const char* ke) {
            const int64_t b = v.i64(kb, -1), e = v.i64(ke, -1);
            if (b >= 0) ZAVOAUDIO_AddSelectionEx(h, b, e, -1, 7);
        };
        if (v.has("selection_begin") && v.has("selection_end")) {
            addPair("selection_begin", "selection_end");
            char kb[32], ke[32];
            for (size_t i = 1; i <= kVtMaxPairs; ++i) {
                std::snprintf(kb, sizeof kb, "selbeg%zu", i);
                std::snprintf(ke, sizeof ke, "selend%zu", i);
                if (!v.has(kb) || !v.has(ke)) break;
                addPair(kb, ke);
            }
        }
        // Last: adding a selection moves the edit cursor.
        ZAVOAUDIO_SetCursorPositionEx2(h, ZAVOCURSOR_EDIT, cursor, 15);
        return 1;
    } catch (const std::bad_alloc&) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_SetViewProperties: out of memory");
        return 0;
    }
}

} // extern "C"
