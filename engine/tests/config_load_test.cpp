// Loading the draw configuration from a colour profile (with a graphical application), and the
// profiles registered at start-up.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/gui_app.h"
#include "zavo/zavo_color.h"
#include "zavo/zavo_config.h"
#include "zavokit/zk_settings.h"

namespace {

constexpr const char* kPrefix = "app.zavoaudio.interface.";

void store(const std::string& keyValue) {
    ASSERT_TRUE(ZKSETTINGS_ChangeEx(nullptr, "%s", keyValue.c_str()));
}

uint32_t rgba(int r, int g, int b, int a) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(a) << 24;
}

// A profile of the tests: valid, with the given fallback.
void makeProfile(const std::string& name, const std::string& fallback = "") {
    store(kPrefix + name + ".profile_is_valid=1");
    if (!fallback.empty()) store(kPrefix + name + ".resources_fallback=" + fallback);
}

QImage iconImage(ZAVOCANVAS_ICON icon) {
    return static_cast<QIcon*>(icon)->pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}
QImage resource(const char* path) {
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

_ZAVODRAWCONFIG& current() {
    return *ZAVOCONFIG_GetCurrentDrawConfig();
}

class ConfigLoad : public ::testing::Test {
  protected:
    void SetUp() override { enginetest::GuiApp(); }
};

} // namespace

TEST(ConfigStartup, ProfilesReadAfterInitialize) {
    ASSERT_GE(ZAVO_Initialize(), 1);
    EXPECT_EQ(static_cast<uint32_t>(
                  ZKSETTINGS_GetIntEx(nullptr, "app.zavoaudio.interface.dark_fusion.color.waveform")),
              rgba(59, 153, 105, 255));
    EXPECT_EQ(static_cast<uint32_t>(
                  ZKSETTINGS_GetIntEx(nullptr, "app.zavoaudio.interface.light_fusion.color.Waveform")),
              rgba(73, 153, 190, 236));
    ZAVO_Finalize();
}

TEST_F(ConfigLoad, ProfileNames) {
    // A known name in any case, a registered one as given, anything else (or a name that would
    // form other keys) as aqua.
    makeProfile("tname");
    store(std::string(kPrefix) + "tname.color.Window_Background=rgba(1,2,3,4)");
    const std::string n128(128, 'q'), n129(129, 'q');
    for (const std::string& n : {n128, n129}) {
        makeProfile(n);
        store(kPrefix + n + ".color.Window_Background=rgba(5,6,7,8)");
    }
    const uint32_t aqua = rgba(20, 30, 30, 255);
    struct Case {
        const char* name;
        uint32_t window;
    } cases[] = {{"Dark_Aqua", rgba(76, 76, 76, 255)},
                 {"tname", rgba(1, 2, 3, 4)},
                 {"tnever", aqua},
                 {nullptr, aqua},
                 {"tname=x", aqua},
                 {"tname[", aqua},
                 {"t]", aqua},
                 {"t%d", aqua},
                 {"tna\x01me", aqua},
                 {"", aqua},
                 {n128.c_str(), rgba(5, 6, 7, 8)},
                 {n129.c_str(), aqua}};
    for (const auto& c : cases) {
        ASSERT_EQ(ZAVOCONFIG_UpdateDrawConfig(c.name, 1.0f), 1);
        EXPECT_EQ(current().windowBackground, c.window) << (c.name ? c.name : "(null)");
    }
    const std::string huge(10 * 1024, 'z');
    EXPECT_EQ(ZAVOCONFIG_UpdateDrawConfig(huge.c_str(), 1.0f), 1);
    EXPECT_EQ(current().windowBackground, aqua);
}

TEST_F(ConfigLoad, IconAndImageChains) {
    makeProfile("tprof", "light");
    // The profile's own folder, then light's, then classic, then the generic set.
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {{"ZoomIn", ":/zavodraw/generic/ZoomOut.png"},
                 {"ZoomOut", ":/zavodraw/generic/ZoomFull.png"},
                 {"ZoomFull", ":/zavodraw/generic/ZoomSelection.png"},
                 {"ZoomVertIn", ":/zavodraw/generic/ZoomVertIn.png"}};
    for (const auto& c : cases) {
        ZAVOCANVAS_ICON icon = ZAVOCONFIG_LoadProfileIcon(nullptr, c.name, "tprof");
        ASSERT_NE(icon, nullptr) << c.name;
        EXPECT_EQ(iconImage(icon), resource(c.expected)) << c.name;
        ZAVOCANVAS_DestroyIcon(icon);
    }
    // A loop A -> B -> A stops after B; a name found nowhere keeps the old handle.
    makeProfile("tloop_a", "tloop_b");
    makeProfile("tloop_b", "tloop_a");
    ZAVOCANVAS_ICON icon = ZAVOCONFIG_LoadProfileIcon(nullptr, "ZoomIn", "tloop_a");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(iconImage(icon), resource(":/zavodraw/generic/ZoomVertIn.png"));
    EXPECT_EQ(ZAVOCONFIG_LoadProfileIcon(icon, "tmissing_icon", "tloop_a"), icon);
    EXPECT_EQ(ZAVOCONFIG_LoadProfileIcon(icon, nullptr, "tloop_a"), icon);
    ZAVOCANVAS_DestroyIcon(icon);
    // A chain is followed for 32 profiles at most: tloop_b as the 10th is reached, as the 40th not.
    for (int length : {10, 40}) {
        const std::string base = "tlong" + std::to_string(length) + "_";
        for (int i = 0; i + 1 < length; ++i)
            makeProfile(base + std::to_string(i), i + 2 < length ? base + std::to_string(i + 1) : "tloop_b");
        icon = ZAVOCONFIG_LoadProfileIcon(nullptr, "ZoomIn", (base + "0").c_str());
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(iconImage(icon), resource(length == 10 ? ":/zavodraw/generic/ZoomVertIn.png"
                                                         : ":/zavodraw/generic/ZoomIn.png"))
            << length;
        ZAVOCANVAS_DestroyIcon(icon);
    }
    // Images: the profile's folder under the resources, at ratio 2 its @2x picture.
    ZAVOCANVAS_IMAGE image = ZAVOCONFIG_LoadProfileImage(nullptr, "Volume33", "tprof", 2.0f);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(static_cast<QPixmap*>(image)->devicePixelRatio(), 2.0);
    EXPECT_EQ(static_cast<QPixmap*>(image)->toImage().convertToFormat(QImage::Format_ARGB32),
              resource(":/ZAVO/resources/VolumeOn@2x.png"));
    EXPECT_EQ(ZAVOCONFIG_LoadProfileImage(image, "tmissing_image", "tprof", 1.0f), image);
    ZAVOCANVAS_DestroyImage(image);
    image = ZAVOCONFIG_LoadProfileImage(nullptr, "Volume33", "aqua", 1.0f);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(static_cast<QPixmap*>(image)->toImage().convertToFormat(QImage::Format_ARGB32),
              resource(":/ZAVO/resources/Volume33.png"));
    ZAVOCANVAS_DestroyImage(image);
}

TEST_F(ConfigLoad, EveryNamedSlotFilledAndTheRestEmpty) {
    for (float ratio : {1.0f, 2.0f}) {
        ASSERT_EQ(ZAVOCONFIG_UpdateDrawConfig("dark_fusion", ratio), 1);
        const _ZAVODRAWCONFIG& c = current();
        const _ZAVODISPLAYDRAWCONFIG& d = *ZAVOCONFIG_GetCurrentDisplayDrawConfig();
        for (void* handle : {c.zoomFull,
                             c.zoomIn,
                             c.zoomOut,
                             c.zoomSelection,
                             c.zoomVertIn,
                             c.zoomVertOut,
                             c.crossCursor,
                             c.cursorSlider,
                             c.cursorSliderRed,
                             c.selectionSlider,
                             c.activeSelectionSlider,
                             c.regionSlider,
                             c.loopSlider,
                             c.markerSlider,
                             c.toolbarGrip,
                             c.arrowLeft,
                             c.arrowRight,
                             c.removeMarker,
                             c.removeRegion,
                             c.volume33,
                             c.volume66,
                             c.volumeOff,
                             c.volumeOn,
                             c.powerLevel,
                             d.infinityActive,
                             d.infinityInactive,
                             d.pauseSmall,
                             d.playSmall,
                             d.playSmallOff})
            EXPECT_NE(handle, nullptr);
        for (void* piece : c.sliderPieces)
            EXPECT_NE(piece, nullptr);
        const std::vector<int> empty = {0, 1, 2, 4, 30, 31, 36, 37, 38, 39, 40, 48, 51, 88};
        for (int slot = 0; slot < ZAVOCONFIG_OVERLAY_ICONS; ++slot) {
            const bool none = std::find(empty.begin(), empty.end(), slot) != empty.end() ||
                              (slot >= 53 && slot <= 72) || slot >= 94;
            EXPECT_EQ(c.overlayIcons[slot] == nullptr, none) << slot;
        }
        EXPECT_EQ(c.valid, 1);
        EXPECT_EQ(d.valid, 1);
    }
}

TEST_F(ConfigLoad, ChannelSlotsWrittenAndPalette) {
    makeProfile("twave");
    store(std::string(kPrefix) + "twave.color.Waveform=rgba(10,20,30,40)");
    store(std::string(kPrefix) + "twave.color.Waveform_Contour_03=rgba(1,1,1,1)");
    store(std::string(kPrefix) + "twave.color.Region_1=rgba(9,9,9,9)");
    ASSERT_FALSE(ZKSETTINGS_ExistsEx(nullptr, "app.zavoaudio.interface.twave.color.Waveform_01"));
    ASSERT_EQ(ZAVOCONFIG_UpdateDrawConfig("twave", 1.0f), 1);
    const _ZAVODRAWCONFIG& c = current();
    // The written key reads as the colour itself, whatever the inline default.
    EXPECT_EQ(static_cast<uint32_t>(
                  ZKSETTINGS_GetIntEx(nullptr, "app.zavoaudio.interface.twave.color.Waveform_01=[7]")),
              rgba(10, 20, 30, 40));
    for (int n = 0; n < ZAVOCONFIG_COLOR_SLOTS; ++n)
        EXPECT_EQ(c.waveform[n], rgba(10, 20, 30, 40)) << n;
    EXPECT_EQ(c.waveformContour[3], rgba(1, 1, 1, 1));
    // The palette: first colour fixed whatever the profile says, 54-degree hue steps as an
    // independent computation gives them, selected fills at alpha 229.
    FILE* f = popen("/usr/bin/python3 " ZAVO_TEST_DATA_DIR "/palette_reference.py", "r");
    ASSERT_TRUE(f) << "python3 with numpy must run";
    std::vector<uint32_t> expected;
    unsigned long v;
    while (std::fscanf(f, "%lu", &v) == 1)
        expected.push_back(static_cast<uint32_t>(v));
    ASSERT_EQ(pclose(f), 0) << "python3 with numpy must run";
    ASSERT_EQ(expected.size(), 23u);
    EXPECT_EQ(c.regionFill[1], 0xcc84b020u);
    for (int t = 1; t < ZAVOCONFIG_REGION_TRACKS; ++t) {
        EXPECT_EQ(c.regionFill[t], expected[static_cast<size_t>(t - 1)]) << t;
        EXPECT_EQ(c.regionFill[t] >> 24, 0xccu);
        EXPECT_EQ(c.regionSelectedFill[t], (c.regionFill[t] & 0xffffffu) | 229u << 24) << t;
    }
}

TEST_F(ConfigLoad, FontKeysAndFittedSizes) {
    ASSERT_TRUE(ZAVOCONFIG_SetDefaultSystemFont("DejaVu Sans"));
    makeProfile("tfont");
    store(std::string(kPrefix) + "tfont.color.Scale_Font=rgba(1,1,1,255)");
    store(std::string(kPrefix) + "tfont.color.Scale_Font_Active=rgba(2,2,2,255)");
    store(std::string(kPrefix) + "tfont.color.ChannelId_Font=rgba(3,3,3,255)");
    ASSERT_EQ(ZAVOCONFIG_UpdateDrawConfig("tfont", 1.0f), 1);
    const _ZAVODRAWCONFIG& c = current();
    EXPECT_EQ(c.scaleFont.color, rgba(2, 2, 2, 255));
    EXPECT_EQ(c.channelIdFont.color, rgba(3, 3, 3, 255));
    EXPECT_STREQ(c.toolControlFont.name, "DejaVu Sans");
    auto tight = [](const _ZAVOCANVASFONT& f, const char* text) {
        QFont q(QString::fromUtf8(f.name));
        q.setPointSizeF(f.size);
        if (f.weight == 5) q.setWeight(QFont::DemiBold);
        return QFontMetricsF(q).tightBoundingRect(QString::fromUtf8(text));
    };
    struct Case {
        const _ZAVOCANVASFONT* font;
        double height;
    } cases[] = {{&c.channelIdFont, 12},
                 {&c.toolControlFont, 8},
                 {&c.highlightLabelFont, 8},
                 {&c.overlayLabelFont, 13}};
    for (const auto& k : cases) {
        ASSERT_TRUE(k.font->weight == 0 || k.font->weight == 5);
        EXPECT_NEAR(tight(*k.font, "0").height(), k.height, 0.08 * k.height)
            << k.font->name << " " << k.height;
    }
    const QRectF scale = tight(c.scaleFont, "+30000");
    EXPECT_LE(scale.width(), 47.0);
    EXPECT_LE(scale.height(), 9 * 1.08);
    EXPECT_GE(scale.height(), 9 * 0.92 - 1);
    ZAVOCONFIG_SetDefaultSystemFont("Tahoma");
}

TEST_F(ConfigLoad, HostileStoredValues) {
    makeProfile("thostile", "thostile");
    const std::string p = std::string(kPrefix) + "thostile.";
    for (const char* kv :
         {"color.Window_Background=rgba(", "color.Border=rgba(1,2,3", "color.Selection=abc",
          "fontsize.Scale_Font=nan", "fontsize.ChannelId_Font=1e30", "fontsize.Tool_Control_Font=-3",
          "fontname.Scale_Font=", "option.Sidebar_Border=2147483648"})
        store(p + kv);
    store(p + "fontname.Overlay_Label_Font=" + std::string(10 * 1024, 'f'));
    ASSERT_EQ(ZAVOCONFIG_UpdateDrawConfig("aqua", 1.0f), 1);
    ASSERT_FLOAT_EQ(current().regionTextFont.size, 10.0f);
    for (const char* v : {"nan", "1e30", "-3", "0.5"}) {
        store(std::string("libzavo.draw.RegionTextFont.Size=") + v);
        ASSERT_EQ(ZAVOCONFIG_UpdateDrawConfig("aqua", 1.0f), 1);
        EXPECT_FLOAT_EQ(current().regionTextFont.size, 10.0f) << v;
    }
    ASSERT_EQ(ZAVOCONFIG_UpdateDrawConfig("thostile", 2.0f), 1);
    const _ZAVODRAWCONFIG& c = current();
    for (const _ZAVOCANVASFONT* f : {&c.scaleFont, &c.channelIdFont, &c.toolControlFont, &c.overlayLabelFont})
        EXPECT_TRUE(f->size >= 0.25f && f->size <= 512.0f) << f->size;
    EXPECT_EQ(std::string(c.overlayLabelFont.name).size(), 255u);
    ZKSETTINGS_DeleteEx(nullptr, "libzavo.draw.RegionTextFont.Size");
}
