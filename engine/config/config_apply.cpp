// Copying the settings an editor state draws with (spectrogram preset, power-graph range, scale
// kinds, custom-track records) into the state, skipped while the settings store has not changed.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/config_internal.h"
#include "document/document_internal.h"
#include "zavo/zavo_color.h"
#include "zavo/zavo_config_apply.h"
#include "zavo/zavo_defines.h"
#include "zavo/zavo_regions.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_settings.h"
#include "zavosignal/audio_customtrack.h"
#include "zavosignal/audio_regiontrack.h"

namespace {

constexpr uint32_t kDefaultTrackOptions = 0x8100;
constexpr uint32_t kPhoneticFont = 0x10000;
constexpr uint32_t kFirstShown = 0x2, kLastShown = 0x4;
constexpr int kPaletteColors = 23;

// A track id that cannot change which setting a key names.
bool usableId(const char* id) {
    if (!id || !*id) return false;
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(id); *s; ++s)
        if (*s == '=' || *s == '[' || *s == ']' || *s < 0x20 || *s == 0x7f) return false;
    return true;
}

void refused(const char* preset, const char* key, double value) {
    ZKDEBUG_Log(1, "ZAVOCONFIG_ApplyStateConfigurationEx: libzavo.spectral.%s.%s = %g refused", preset, key,
                value);
}

// The preset values, each bounded before it reaches the state; a refused value keeps the current.
void readPreset(_ZAVOSTATE* st, const char* preset) {
    const ZavoSpectrogram& cur = st->spectrogram;
    ZavoSpectrogram next = cur;
    const int64_t fft =
        ZKSETTINGS_GetIntEx(nullptr, "libzavo.spectral.%s.fftlen=[%d]", preset, cur.fftLength);
    if (fft >= 32 && fft <= 8192 && fft % 2 == 0)
        next.fftLength = static_cast<int32_t>(fft);
    else
        refused(preset, "fftlen", static_cast<double>(fft));
    const double range =
        ZKSETTINGS_GetFloatEx(nullptr, "libzavo.spectral.%s.dynrange=[%f]", preset, cur.dynamicRange);
    if (range > 0 && range <= 1000)
        next.dynamicRange = range;
    else
        refused(preset, "dynrange", range);
    const double pre =
        ZKSETTINGS_GetFloatEx(nullptr, "libzavo.spectral.%s.preemphcoef=[%f]", preset, cur.preEmphasis);
    if (pre >= 0 && pre < 1)
        next.preEmphasis = pre;
    else
        refused(preset, "preemphcoef", pre);
    const int64_t win =
        ZKSETTINGS_GetIntEx(nullptr, "libzavo.spectral.%s.winsize=[%d]", preset, cur.windowSize);
    if (win >= 1 && win <= 8192)
        next.windowSize = static_cast<int32_t>(win);
    else
        refused(preset, "winsize", static_cast<double>(win));
    next.preEmphasisOn = ZKSETTINGS_GetBoolEx(nullptr, "libzavo.spectral.%s.use_preenhp_filter=[%d]", preset,
                                              cur.preEmphasisOn)
                             ? 1
                             : 0;
    next.windowKind = ZAVOCONFIG_DecodeWinType(
        ZKSETTINGS_GetStringEx(nullptr, "libzavo.spectral.%s.wintype", preset), cur.windowKind);
    next.normalize =
        ZKSETTINGS_GetBoolEx(nullptr, "libzavo.spectral.%s.normalize=[%d]", preset, cur.normalize) ? 1 : 0;
    next.invert =
        ZKSETTINGS_GetBoolEx(nullptr, "libzavo.spectral.%s.invert=[%d]", preset, cur.invert) ? 1 : 0;
    next.colorScheme = ZAVOCONFIG_DecodeColorScheme(
        ZKSETTINGS_GetStringEx(nullptr, "libzavo.spectral.%s.colorscheme", preset), cur.colorScheme);
    const bool same = next.fftLength == cur.fftLength && next.dynamicRange == cur.dynamicRange &&
                      next.preEmphasis == cur.preEmphasis && next.windowSize == cur.windowSize &&
                      next.preEmphasisOn == cur.preEmphasisOn && next.windowKind == cur.windowKind &&
                      next.normalize == cur.normalize && next.invert == cur.invert &&
                      next.colorScheme == cur.colorScheme;
    if (!same) st->spectrogram = next;
}

double powerValue(const char* key, double fallback) {
    const double v = ZKSETTINGS_GetFloatEx(nullptr, "%s", key);
    if (!std::isfinite(v)) return fallback;
    return v < -250 ? -250.0 : v > 18 ? 18.0 : v;
}

// Gives a track without colours one of the generated palette colours, a selected colour and a
// label colour, through the track's own settings.
void adoptColors(const char* id) {
    uint32_t region = AUDIOCUSTOMTRACK_RegionColor(id);
    if (region == 0) {
        int64_t seq = ZKSETTINGS_GetIntEx(nullptr, "libzavo.customtrack._color_seq=[0]");
        if (seq < 0) seq = 0;
        const uint32_t c = ZAVOCONFIG_GetCurrentDrawConfig()->regionFill[1 + seq % kPaletteColors];
        if (c != 0) {
            AUDIOCUSTOMTRACK_SetRegionColor(id, c);
            AUDIOCUSTOMTRACK_SetRegionSelectedColor(id, ZAVOCOLOR_SetAlpha(c, 0.9));
            // The counter only walks the palette: a huge one restarts without losing its place.
            const int64_t next = seq >= 0x7fffffff ? seq % kPaletteColors + 1 : seq + 1;
            ZKSETTINGS_ChangeEx(nullptr, "libzavo.customtrack._color_seq=%lld", static_cast<long long>(next));
            region = c;
        }
    } else if (AUDIOCUSTOMTRACK_RegionSelectedColor(id) == 0) {
        AUDIOCUSTOMTRACK_SetRegionSelectedColor(id, ZAVOCOLOR_SetAlpha(region, 0.9));
    }
    if (AUDIOCUSTOMTRACK_RegionTextColor(id) == 0)
        AUDIOCUSTOMTRACK_SetRegionTextColor(id,
                                            ZAVOCOLOR_Luminance(region) < 0.75 ? 0xffffffffu : 0xff000000u);
}

uint32_t readColor(const char* id, const char* key, uint32_t current) {
    return static_cast<uint32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.customtrack.%s.%s=[%d]", id, key,
                                                     static_cast<int32_t>(current)));
}

void readTrack(_ZAVOAUDIO* h, int i, const char* id, ZavoTrackDisplay& t) {
    t.numLines = ZAVOAUDIO_CustomTrackNumberOfLines(h, i);
    const float size = ZAVOAUDIO_CustomTrackFontSize(h, i);
    if (size >= 1.0f && size <= 512.0f)
        t.fontSize = size;
    else
        ZKDEBUG_Log(1, "ZAVOCONFIG_ApplyStateConfigurationEx: font size %g of track %s refused", size, id);
    t.minHeight = static_cast<int32_t>(
        ZKSETTINGS_GetIntEx(nullptr, "libzavo.customtrack.%s.minheight=[%d]", id, t.minHeight));
    t.audioChannel = static_cast<int32_t>(
        ZKSETTINGS_GetIntEx(nullptr, "libzavo.customtrack.%s.audiochannel=[%d]", id, t.audioChannel));
    const char* options = ZKSETTINGS_GetStringEx(nullptr, "libzavo.customtrack.%s.drawoptions", id);
    t.drawOptions = options ? static_cast<uint32_t>(ZAVODEFINES_DecodeCustomTrackDrawOption(options))
                            : kDefaultTrackOptions;
    const bool phonetic = (t.drawOptions & kPhoneticFont) != 0;
    const uint32_t active = static_cast<uint32_t>(ZKSETTINGS_GetIntEx(
        nullptr, phonetic ? "libzavo.draw.PhoneticTextFont.Color" : "libzavo.draw.RegionTextFont.Color"));
    const uint32_t inactive = static_cast<uint32_t>(
        ZKSETTINGS_GetIntEx(nullptr, phonetic ? "libzavo.draw.PhoneticTextFont.InactiveColor"
                                              : "libzavo.draw.RegionTextFont.InactiveColor"));
    t.fontColor = readColor(id, "fontcolor", active);
    t.inactiveFontColor = readColor(id, "fontcolor", inactive);
}

// Sets each track's deleted flag and visibility. A track's visibility depends only on its id (one
// per id index), the settings and the state's flags, so the settings are read again only when the
// store's stamp, a track slot or those flags changed since the last refresh.
void refreshVisibility(_ZAVOAUDIO* h, _ZAVOSTATE* st, int tracks, uint64_t stamp) {
    ZavoVisibilityMemo& memo = st->visibilityMemo;
    std::array<int32_t, kZavoTrackDisplays> uid{};
    bool same = memo.settingsStamp == stamp && memo.count == tracks;
    // A document with tracks has a signal: the count came from it.
    _AUDIOSIGNAL* signal = tracks > 0 ? h->signal : nullptr;
    for (int i = 0; i < tracks; ++i) {
        const size_t k = static_cast<size_t>(i);
        const _AUDIOREGIONTRACK* r = AUDIOSIGNAL_GetRegionTrack(signal, i);
        uid[k] = r ? r->uniqIdIndex : -1;
        const ZavoTrackDisplay& t = st->tracks[k];
        same = same && uid[k] == memo.uid[k] && t.shown == memo.shown[k] && t.deleted == memo.deleted[k];
    }
    if (same) return;
    for (int i = 0; i < tracks; ++i) {
        const size_t k = static_cast<size_t>(i);
        ZavoTrackDisplay& t = st->tracks[k];
        t.deleted = ZAVOAUDIO_CustomTrackIsDeleted(h, i) ? 1 : 0;
        const char* id = ZAVOAUDIO_CustomTrackUniqId(h, i);
        t.shown = usableId(id) && AUDIOCUSTOMTRACK_IsVisibleEx(id, t.shown != 0) && !t.deleted ? 1 : 0;
        memo.shown[k] = t.shown;
        memo.deleted[k] = t.deleted;
    }
    memo.uid = uid;
    memo.count = tracks;
    memo.settingsStamp = stamp;
}

} // namespace

extern "C" {

ZAVO_API ReturnStatus ZAVOCONFIG_ApplyStateConfigurationEx(_ZAVOAUDIO* h, _ZAVOSTATE* st, int force) {
    if (!st) {
        ZKDEBUG_Log(1, "ZAVOCONFIG_ApplyStateConfigurationEx: null state");
        return 0;
    }
    const int tracks = h ? std::min(ZAVOAUDIO_NumCustomTracks(h), kZavoTrackDisplays) : 0;
    // Visibility follows every call; the stamp is read before it, so a change made meanwhile is
    // seen by the next call.
    const uint64_t stamp = ZKSETTINGS_GetTimeStampEx(nullptr);
    refreshVisibility(h, st, tracks, stamp);
    if ((force & 0xff) == 0 && st->configStamp >= stamp) return 1;

    const char* stored = ZKSETTINGS_GetStringEx(nullptr, "libzavo.spectral.preset=[narrow]");
    // A preset name that would form other keys reads as the default preset.
    const char* preset = stored && zavoconfig::validProfileName(stored) ? stored : "narrow";
    st->powerTop = powerValue("libzavo.zavocanvas.power_graph.max_value=[0]", st->powerTop);
    st->powerBottom = powerValue("libzavo.zavocanvas.power_graph.min_value=[-60]", st->powerBottom);
    readPreset(st, preset);
    st->hScaleKind = ZAVOCONFIG_DecodeHorzScaleKind(
        ZKSETTINGS_GetStringEx(nullptr, "libzavo.draw.horzscalekind"), st->hScaleKind);
    st->vScaleKind = ZAVOCONFIG_DecodeVertScaleKind(
        ZKSETTINGS_GetStringEx(nullptr, "libzavo.draw.vertscalekind"), st->vScaleKind);
    st->sScaleKind = ZAVOCONFIG_DecodeSpecScaleKind(
        ZKSETTINGS_GetStringEx(nullptr, "libzavo.draw.specscalekind"), st->sScaleKind);

    int first = -1, last = -1;
    for (int i = 0; i < tracks; ++i) {
        const char* id = ZAVOAUDIO_CustomTrackUniqId(h, i);
        if (!usableId(id)) continue;
        ZavoTrackDisplay& t = st->tracks[static_cast<size_t>(i)];
        adoptColors(id);
        t.regionColor = readColor(id, "region_color", t.regionColor);
        t.selectedColor = readColor(id, "region_selected_color", t.selectedColor);
        t.borderColor = readColor(id, "region_border_color", t.borderColor);
        t.textColor = readColor(id, "region_text_color", t.textColor);
        if (!t.shown) continue;
        readTrack(h, i, id, t);
        if (first < 0) first = i;
        last = i;
    }
    if (first >= 0) {
        st->tracks[static_cast<size_t>(first)].drawOptions |= kFirstShown;
        st->tracks[static_cast<size_t>(last)].drawOptions |= kLastShown;
    }
    st->flags |= 1u;
    st->configStamp = ZKSETTINGS_GetTimeStampEx(nullptr);
    return 1;
}

} // extern "C"
