// Copying the drawing settings into an editor state, and loading a profile without a graphical
// application. This program makes no QGuiApplication.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/document_internal.h"
#include "zavo/zavo_color.h"
#include "zavo/zavo_config.h"
#include "zavo/zavo_config_apply.h"
#include "zavosignal/audio_customtrack.h"

namespace {

_ZAVOAUDIO* document() {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=8000,nc=1");
    std::vector<float> v(8000, 0.1f);
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, v.data(), 8000);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return ZAVOAUDIO_NewFromSignalEx(s, false, 0);
}

int64_t counter() {
    return ZKSETTINGS_GetIntEx(nullptr, "libzavo.customtrack._color_seq=[0]");
}
void setCounter(long long v) {
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.customtrack._color_seq=%lld", v);
}

class ConfigApply : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(ZAVOCONFIG_UpdateDrawConfig("aqua", 1.0f), 1);
        h = document();
        ASSERT_NE(h, nullptr);
        st = h->state;
        ASSERT_EQ(ZAVOCONFIG_ApplyStateConfigurationEx(h, st, 1), 1);
    }
    void TearDown() override { ZAVOAUDIO_Close(h); }
    int addTrack(const std::string& id, bool visible = true) {
        EXPECT_TRUE(ZAVOAUDIO_AddCustomTrackEx(h, id.c_str(), id.c_str(), nullptr));
        AUDIOCUSTOMTRACK_SetVisible(id.c_str(), visible);
        return ZAVOAUDIO_FindCustomTrackIndex(h, id.c_str());
    }
    _ZAVOAUDIO* h = nullptr;
    _ZAVOSTATE* st = nullptr;
};

} // namespace

TEST(ConfigNoGui, LoadReadsColoursAndSkipsResources) {
    ASSERT_EQ(ZAVOCONFIG_UpdateDrawConfig("dark_fusion", 2.0f), 1);
    const _ZAVODRAWCONFIG& c = *ZAVOCONFIG_GetCurrentDrawConfig();
    EXPECT_EQ(c.waveform[0], 59u | 153u << 8 | 105u << 16 | 255u << 24);
    EXPECT_EQ(c.regionFill[1], 0xcc84b020u);
    EXPECT_EQ(c.zoomIn, nullptr);
    EXPECT_EQ(c.sliderPieces[0], nullptr);
    EXPECT_EQ(ZAVOCONFIG_GetCurrentDisplayDrawConfig()->playSmall, nullptr);
    // Font records are read (the region text font's registered size); fitted sizes stay at their start.
    EXPECT_FLOAT_EQ(c.regionTextFont.size, 10.0f);
    EXPECT_FLOAT_EQ(c.scaleFont.size, 1.0f);
    EXPECT_EQ(c.valid, 1);
}

TEST(ConfigNoGui, FontWeightAndStretchByName) {
    // Names compare without case over the whole text; anything else is normal and unstretched.
    struct Case {
        const char* stored;
        int32_t weight, stretch;
    } cases[] = {{"bold", 6, 0},      {"BOLD", 6, 0},           {"demibold", 5, 0},      {"Black", 8, 0},
                 {"condensed", 0, 3}, {"UltraExpanded", 0, 8},  {"semicondensed", 0, 4}, {"heavy", 0, 0},
                 {"bold ", 0, 0},     {"semi condensed", 0, 0}, {"unstretched", 0, 0},   {"normal", 0, 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(ZKSETTINGS_ChangeEx(
            nullptr, "app.zavoaudio.interface.cfgw.font_weight.Probe_Font_Weight=%s", c.stored));
        ASSERT_TRUE(ZKSETTINGS_ChangeEx(
            nullptr, "app.zavoaudio.interface.cfgw.font_weight.Probe_Font_Stretch=%s", c.stored));
        ASSERT_TRUE(ZKSETTINGS_ChangeEx(nullptr, "libzavo.draw.cfgw_probe.Weight=%s", c.stored));
        ASSERT_TRUE(ZKSETTINGS_ChangeEx(nullptr, "libzavo.draw.cfgw_probe.Stretch=%s", c.stored));
        _ZAVOCANVASFONT profile{}, prefixed{};
        profile.weight = prefixed.weight = 3;
        profile.stretch = prefixed.stretch = 6;
        ZAVOCONFIG_LoadProfileFont(&profile, "cfgw", "Probe");
        ZAVOCONFIG_LoadFontSettings(&prefixed, "libzavo.draw.cfgw_probe");
        EXPECT_EQ(profile.weight, c.weight) << c.stored;
        EXPECT_EQ(profile.stretch, c.stretch) << c.stored;
        EXPECT_EQ(prefixed.weight, profile.weight) << c.stored;
        EXPECT_EQ(prefixed.stretch, profile.stretch) << c.stored;
    }
    // Nothing stored: the record keeps its own weight and stretch.
    for (const char* key : {"Weight", "Stretch"}) {
        ZKSETTINGS_DeleteEx(nullptr, "app.zavoaudio.interface.cfgw.font_weight.Probe_Font_%s", key);
        ZKSETTINGS_DeleteEx(nullptr, "libzavo.draw.cfgw_probe.%s", key);
    }
    _ZAVOCANVASFONT kept{};
    kept.weight = 7;
    kept.stretch = 2;
    ZAVOCONFIG_LoadProfileFont(&kept, "cfgw", "Probe");
    ZAVOCONFIG_LoadFontSettings(&kept, "libzavo.draw.cfgw_probe");
    EXPECT_EQ(kept.weight, 7);
    EXPECT_EQ(kept.stretch, 2);
    // A whole load takes a profile font's and a prefixed font's stored names.
    ZKSETTINGS_ChangeEx(nullptr, "app.zavoaudio.interface.aqua.font_weight.Scale_Font_Weight=bold");
    ZKSETTINGS_ChangeEx(nullptr, "app.zavoaudio.interface.aqua.font_weight.Scale_Font_Stretch=condensed");
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.draw.RegionTextFont.Weight=light");
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.draw.RegionTextFont.Stretch=expanded");
    ASSERT_EQ(ZAVOCONFIG_UpdateDrawConfig("aqua", 1.0f), 1);
    const _ZAVODRAWCONFIG& c = *ZAVOCONFIG_GetCurrentDrawConfig();
    EXPECT_EQ(c.scaleFont.weight, 6);
    EXPECT_EQ(c.scaleFont.stretch, 3);
    EXPECT_EQ(c.regionTextFont.weight, 3);
    EXPECT_EQ(c.regionTextFont.stretch, 6);
    ZKSETTINGS_DeleteEx(nullptr, "app.zavoaudio.interface.aqua.font_weight.Scale_Font_Weight");
    ZKSETTINGS_DeleteEx(nullptr, "app.zavoaudio.interface.aqua.font_weight.Scale_Font_Stretch");
    ZKSETTINGS_DeleteEx(nullptr, "libzavo.draw.RegionTextFont.Weight");
    ZKSETTINGS_DeleteEx(nullptr, "libzavo.draw.RegionTextFont.Stretch");
    ASSERT_EQ(ZAVOCONFIG_UpdateDrawConfig("aqua", 1.0f), 1);
    EXPECT_EQ(c.scaleFont.weight, 5); // the scale font starts from demibold at every load
}

TEST_F(ConfigApply, NullStateAndUnchangedSettings) {
    EXPECT_EQ(ZAVOCONFIG_ApplyStateConfigurationEx(h, nullptr, 1), 0);
    const int t = addTrack("cfgap_vis");
    ASSERT_EQ(ZAVOCONFIG_ApplyStateConfigurationEx(h, st, 0), 1);
    ASSERT_TRUE(st->tracks[static_cast<size_t>(t)].shown);
    // Without a settings change only visibility follows; the low byte of force forces.
    st->spectrogram.fftLength = 1234;
    st->tracks[static_cast<size_t>(t)].shown = 0;
    st->flags &= ~1u;
    EXPECT_EQ(ZAVOCONFIG_ApplyStateConfigurationEx(h, st, 0x100), 1);
    EXPECT_EQ(st->spectrogram.fftLength, 1234);
    EXPECT_TRUE(st->tracks[static_cast<size_t>(t)].shown);
    EXPECT_EQ(st->flags & 1u, 0u);
    EXPECT_EQ(ZAVOCONFIG_ApplyStateConfigurationEx(h, st, 1), 1);
    EXPECT_EQ(st->spectrogram.fftLength, 256);
    EXPECT_EQ(st->flags & 1u, 1u);
    // Any settings change makes the next call a full run.
    st->spectrogram.fftLength = 1234;
    ZKSETTINGS_TouchSettingsEx(nullptr);
    EXPECT_EQ(ZAVOCONFIG_ApplyStateConfigurationEx(h, st, 0), 1);
    EXPECT_EQ(st->spectrogram.fftLength, 256);
}

TEST_F(ConfigApply, VisibilityFollowsSettingsAndTrackList) {
    const int a = addTrack("cfgap_memo_a"), b = addTrack("cfgap_memo_b");
    const ZavoTrackDisplay& ta = st->tracks[static_cast<size_t>(a)];
    const ZavoTrackDisplay& tb = st->tracks[static_cast<size_t>(b)];
    auto apply = [&] { ASSERT_EQ(ZAVOCONFIG_ApplyStateConfigurationEx(h, st, 0), 1); };
    apply();
    apply();
    EXPECT_TRUE(ta.shown && tb.shown);
    // A changed visibility setting is seen by the next call, either way.
    AUDIOCUSTOMTRACK_SetVisible("cfgap_memo_a", false);
    apply();
    EXPECT_FALSE(ta.shown);
    EXPECT_TRUE(tb.shown);
    AUDIOCUSTOMTRACK_SetVisible("cfgap_memo_a", true);
    apply();
    EXPECT_TRUE(ta.shown);
    // A removed track, and one put back the way undo does it (the record alone, the store untouched).
    const int32_t uid = ZAVOAUDIO_CustomTrack(h, b)->uniqIdIndex;
    ASSERT_EQ(AUDIOSIGNAL_RemoveRegionTrack(h->signal, b), 1);
    apply();
    EXPECT_TRUE(tb.deleted);
    EXPECT_FALSE(tb.shown);
    const uint64_t stamp = ZKSETTINGS_GetTimeStampEx(nullptr);
    ZAVOAUDIO_CustomTrack(h, b)->uniqIdIndex = uid;
    ASSERT_EQ(ZKSETTINGS_GetTimeStampEx(nullptr), stamp);
    apply();
    EXPECT_FALSE(tb.deleted);
    // The default is the state's flag, which the removal cleared; the stored setting restores it.
    AUDIOCUSTOMTRACK_SetVisible("cfgap_memo_b", true);
    apply();
    EXPECT_TRUE(tb.shown);
    // A track added later, and the same state applied with another document's tracks.
    const int c = addTrack("cfgap_memo_c", false);
    st->tracks[static_cast<size_t>(c)].shown = 1;
    apply();
    EXPECT_FALSE(st->tracks[static_cast<size_t>(c)].shown);
    _ZAVOAUDIO* other = document();
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(ZAVOAUDIO_AddCustomTrackEx(other, "cfgap_memo_hidden", "hidden", nullptr));
    AUDIOCUSTOMTRACK_SetVisible("cfgap_memo_hidden", false);
    const int hidden = ZAVOAUDIO_FindCustomTrackIndex(other, "cfgap_memo_hidden");
    ASSERT_EQ(hidden, a);
    ASSERT_EQ(ZAVOCONFIG_ApplyStateConfigurationEx(other, st, 0), 1);
    EXPECT_FALSE(ta.shown);
    ZAVOAUDIO_Close(other);
}

TEST_F(ConfigApply, PaletteForNewTracks) {
    const uint32_t first = ZAVOCONFIG_GetCurrentDrawConfig()->regionFill[1];
    ASSERT_EQ(first, 0xcc84b020u);
    setCounter(0);
    const int a = addTrack("cfgap_pal_a");
    ASSERT_EQ(ZAVOCONFIG_ApplyStateConfigurationEx(h, st, 0), 1);
    const ZavoTrackDisplay& ta = st->tracks[static_cast<size_t>(a)];
    EXPECT_EQ(ta.regionColor, first);
    EXPECT_EQ(ta.selectedColor, (first & 0xffffffu) | 229u << 24);
    EXPECT_EQ(ta.textColor, ZAVOCOLOR_Luminance(first) < 0.75 ? 0xffffffffu : 0xff000000u);
    EXPECT_EQ(AUDIOCUSTOMTRACK_RegionColor("cfgap_pal_a"), first);
    EXPECT_EQ(counter(), 1);
    // The counter walks the 23 colours: 23 gives the first again, a negative one counts as 0.
    struct Case {
        long long seq;
        int64_t next;
    } cases[] = {{23, 24}, {1, 2}, {INT_MIN, 1}, {LLONG_MAX, LLONG_MAX % 23 + 1}};
    int n = 0;
    for (const auto& c : cases) {
        setCounter(c.seq);
        const std::string id = "cfgap_pal_" + std::to_string(n++);
        const int t = addTrack(id);
        ASSERT_EQ(ZAVOCONFIG_ApplyStateConfigurationEx(h, st, 0), 1);
        const int64_t s = c.seq < 0 ? 0 : c.seq;
        EXPECT_EQ(st->tracks[static_cast<size_t>(t)].regionColor,
                  ZAVOCONFIG_GetCurrentDrawConfig()->regionFill[1 + s % 23])
            << c.seq;
        EXPECT_EQ(counter(), c.next) << c.seq;
    }
    // A track with a colour of its own keeps it and gets its selected colour from it.
    AUDIOCUSTOMTRACK_SetRegionColor("cfgap_pal_own", 0xff102030u);
    const int own = addTrack("cfgap_pal_own");
    setCounter(5);
    ASSERT_EQ(ZAVOCONFIG_ApplyStateConfigurationEx(h, st, 0), 1);
    EXPECT_EQ(st->tracks[static_cast<size_t>(own)].regionColor, 0xff102030u);
    EXPECT_EQ(st->tracks[static_cast<size_t>(own)].selectedColor, 0xe5102030u);
    EXPECT_EQ(st->tracks[static_cast<size_t>(own)].textColor, 0xffffffffu);
    EXPECT_EQ(counter(), 5);
}

TEST_F(ConfigApply, FontColoursAndFirstLastFlags) {
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.draw.PhoneticTextFont.Color=%d", 0x11223344);
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.draw.RegionTextFont.Color=%d", 0x55667788);
    AUDIOCUSTOMTRACK_SetVisible(ZAVOAUDIO_CustomTrackUniqId(h, 0), false);
    const int a = addTrack("cfgap_ff_a"), b = addTrack("cfgap_ff_b"), hidden = addTrack("cfgap_ff_h", false),
              c = addTrack("cfgap_ff_c");
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.customtrack.cfgap_ff_b.drawoptions=%d", 0x10000);
    st->tracks[static_cast<size_t>(hidden)].drawOptions = 0x77;
    st->tracks[0].drawOptions = 0x99;
    ASSERT_EQ(ZAVOCONFIG_ApplyStateConfigurationEx(h, st, 0), 1);
    const auto& ta = st->tracks[static_cast<size_t>(a)];
    const auto& tb = st->tracks[static_cast<size_t>(b)];
    const auto& tc = st->tracks[static_cast<size_t>(c)];
    EXPECT_EQ(ta.drawOptions, 0x8100u | 2u);
    EXPECT_EQ(tb.drawOptions, 0x10000u);
    EXPECT_EQ(tc.drawOptions, 0x8100u | 4u);
    EXPECT_EQ(st->tracks[static_cast<size_t>(hidden)].drawOptions, 0x77u);
    EXPECT_EQ(st->tracks[0].drawOptions, 0x99u);
    EXPECT_EQ(ta.fontColor, 0x55667788u);
    EXPECT_EQ(tb.fontColor, 0x11223344u);
    // One visible track gets both flags.
    AUDIOCUSTOMTRACK_SetVisible("cfgap_ff_a", false);
    AUDIOCUSTOMTRACK_SetVisible("cfgap_ff_c", false);
    ASSERT_EQ(ZAVOCONFIG_ApplyStateConfigurationEx(h, st, 0), 1);
    EXPECT_EQ(tb.drawOptions, 0x10000u | 2u | 4u);
    ZKSETTINGS_DeleteEx(nullptr, "libzavo.draw.PhoneticTextFont.Color");
    ZKSETTINGS_DeleteEx(nullptr, "libzavo.draw.RegionTextFont.Color");
}

TEST_F(ConfigApply, TrackOptionWords) {
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.draw.PhoneticTextFont.Color=%d", 0x11223344);
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.draw.RegionTextFont.Color=%d", 0x55667788);
    const char* first = ZAVOAUDIO_CustomTrackUniqId(h, 0);
    AUDIOCUSTOMTRACK_SetVisible(first, false);
    const int t = addTrack("cfgap_words");
    const ZavoTrackDisplay& td = st->tracks[static_cast<size_t>(t)];
    // The only visible track carries both the first (2) and the last (4) flag.
    struct Case {
        const char* text;
        uint32_t options;
    } cases[] = {{"|USEPHONETICFONT|", 0x10000},
                 {"|usephoneticfont||SHOWRGNLABEL|", 0x10080},
                 {"|SHOW_RGN_COMMENT||ALLOW PARTIAL TEXT|", 0x8100},
                 {"|SHOWRGNLABEL||ALIGNLABELLEFT||RGNSQUARECORNER|", 0x8a0},
                 {"|NOSUCHWORD|", 0},
                 {"USEPHONETICFONT", 0x10000},
                 {"65536", 0x10000}};
    for (const auto& c : cases) {
        ASSERT_TRUE(ZKSETTINGS_ChangeEx(nullptr, "libzavo.customtrack.cfgap_words.drawoptions=%s", c.text));
        ASSERT_EQ(ZAVOCONFIG_ApplyStateConfigurationEx(h, st, 0), 1);
        EXPECT_EQ(td.drawOptions, c.options | 2u | 4u) << c.text;
        EXPECT_EQ(td.fontColor, (c.options & 0x10000) ? 0x11223344u : 0x55667788u) << c.text;
    }
    // Without the key: show comments and allow partial text.
    ZKSETTINGS_DeleteEx(nullptr, "libzavo.customtrack.cfgap_words.drawoptions");
    ASSERT_EQ(ZAVOCONFIG_ApplyStateConfigurationEx(h, st, 0), 1);
    EXPECT_EQ(td.drawOptions, 0x8100u | 2u | 4u);
    AUDIOCUSTOMTRACK_SetVisible(first, true);
    ZKSETTINGS_DeleteEx(nullptr, "libzavo.draw.PhoneticTextFont.Color");
    ZKSETTINGS_DeleteEx(nullptr, "libzavo.draw.RegionTextFont.Color");
}

TEST_F(ConfigApply, PresetValuesBounded) {
    // Stored values outside their range keep the state's value; good ones are taken.
    struct Case {
        const char* key;
        const char* value;
        bool taken;
    } cases[] = {{"fftlen", "abc", false},     {"fftlen", "-1", false},     {"fftlen", "2147483648", false},
                 {"fftlen", "255", false},     {"fftlen", "16384", false},  {"fftlen", "512", true},
                 {"dynrange", "nan", false},   {"dynrange", "0", false},    {"dynrange", "1e30", false},
                 {"dynrange", "90", true},     {"preemphcoef", "1", false}, {"preemphcoef", "-0.1", false},
                 {"preemphcoef", "0.5", true}, {"winsize", "0", false},     {"winsize", "9000", false},
                 {"winsize", "100", true}};
    for (const auto& c : cases) {
        ZKSETTINGS_DeleteEx(nullptr, "libzavo.spectral.narrow.%s", c.key);
        ASSERT_EQ(ZAVOCONFIG_ApplyStateConfigurationEx(h, st, 1), 1);
        const ZavoSpectrogram before = st->spectrogram;
        ASSERT_TRUE(ZKSETTINGS_ChangeEx(nullptr, "libzavo.spectral.narrow.%s=%s", c.key, c.value));
        ASSERT_EQ(ZAVOCONFIG_ApplyStateConfigurationEx(h, st, 1), 1);
        const bool same = st->spectrogram.fftLength == before.fftLength &&
                          st->spectrogram.dynamicRange == before.dynamicRange &&
                          st->spectrogram.preEmphasis == before.preEmphasis &&
                          st->spectrogram.windowSize == before.windowSize;
        EXPECT_EQ(same, !c.taken) << c.key << "=" << c.value;
    }
    for (const char* key : {"fftlen", "dynrange", "preemphcoef", "winsize"})
        ZKSETTINGS_DeleteEx(nullptr, "libzavo.spectral.narrow.%s", key);
    // The preset "wide" analyses with a window of 40 and the same transform length.
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.spectral.preset=wide");
    ASSERT_EQ(ZAVOCONFIG_ApplyStateConfigurationEx(h, st, 1), 1);
    EXPECT_EQ(st->spectrogram.windowSize, 40);
    EXPECT_EQ(st->spectrogram.fftLength, 256);
    // A preset name that would form other keys reads as "narrow".
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.spectral.preset=wi=de");
    ASSERT_EQ(ZAVOCONFIG_ApplyStateConfigurationEx(h, st, 1), 1);
    EXPECT_EQ(st->spectrogram.windowSize, 256);
    ZKSETTINGS_DeleteEx(nullptr, "libzavo.spectral.preset");
    // Scale kinds decode with the state's kind as fallback.
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.draw.horzscalekind=smpte");
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.draw.vertscalekind=nonsense");
    st->vScaleKind = 3;
    ASSERT_EQ(ZAVOCONFIG_ApplyStateConfigurationEx(h, st, 1), 1);
    EXPECT_EQ(st->hScaleKind, 32);
    EXPECT_EQ(st->vScaleKind, 3);
    ZKSETTINGS_DeleteEx(nullptr, "libzavo.draw.horzscalekind");
    ZKSETTINGS_DeleteEx(nullptr, "libzavo.draw.vertscalekind");
}

TEST(ConfigDocument, NewDocumentsTakeTheSettings) {
    ASSERT_EQ(ZAVOCONFIG_UpdateDrawConfig("aqua", 1.0f), 1);
    ASSERT_TRUE(ZKSETTINGS_ChangeEx(nullptr, "libzavo.spectral.narrow.fftlen=512"));
    _ZAVOAUDIO* h = document();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->state->spectrogram.fftLength, 512);
    EXPECT_EQ(h->state->flags & 1u, 1u);
    EXPECT_NE(h->state->tracks[0].regionColor, 0u);
    EXPECT_EQ(h->state->tracks[0].regionColor,
              AUDIOCUSTOMTRACK_RegionColor(ZAVOAUDIO_CustomTrackUniqId(h, 0)));
    ZAVOAUDIO_Close(h);
    ZKSETTINGS_DeleteEx(nullptr, "libzavo.spectral.narrow.fftlen");
}
