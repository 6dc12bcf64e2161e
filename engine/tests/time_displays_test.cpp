// Fixed-cell readouts: which cells are dim, lit or empty for chosen values, the cell widths behind
// the measured width, and bad kinds.
#include <gtest/gtest.h>

#include <QPainter>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/gui_app.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_scales.h"

using namespace enginetest;

namespace {

constexpr uint32_t kLit = 0xff0000ff; // red
constexpr uint32_t kDim = 0xffff0000; // blue

_ZAVOCANVASFONT font() {
    _ZAVOCANVASFONT f{};
    std::snprintf(f.name, sizeof f.name, "DejaVu Sans");
    f.size = 14;
    f.color = kLit;
    f.inactiveColor = kDim;
    return f;
}

struct Readout {
    std::string classes;          // per cell: 'L' lit, 'D' dim, ' ' empty
    std::vector<int> glyphHeight; // rows with ink per cell
    int cellsWidth = 0;           // sum of the cells
    int measured = 0;             // the width function's answer
};

// Draws a readout at (2, 2) and classifies the cells of text (after a sign cell unless flags has 4);
// the font shrinks to 3/4 after each separator when shrinks is set.
Readout read(const std::string& text, const char* separators, bool shrinks, int flags,
             const std::function<int(_ZAVOCANVAS*, const _ZAVOCANVASFONT*)>& draw,
             const std::function<int(_ZAVOCANVAS*, const _ZAVOCANVASFONT*)>& width) {
    GuiApp();
    constexpr int W = 500, H = 40;
    _ZAVOCANVAS* cv = ZAVOCANVAS_CreateCanvasEx(0, W, H, 1.0);
    ZAVOCANVAS_ResizeCanvas(cv, W, H);
    Readout out;
    ZAVOCANVAS_BeginDraw(cv);
    ZAVOCANVAS_SelectTarget(cv, ZAVOCANVAS_TARGET_MAIN);
    ZAVOCANVAS_Clear(cv);
    _ZAVOCANVASFONT f = font();
    out.measured = width(cv, &f);
    // Cell bounds.
    std::vector<std::pair<int, int>> cells;
    ZAVOCANVAS_SelectFont(cv, &f);
    int x = 2;
    const int sepCell = ZAVOCANVAS_CharWidth(cv, ':', 0);
    int digitCell = ZAVOCANVAS_CharWidth(cv, '0', 0);
    if (!(flags & 4)) {
        const int w = ZAVOCANVAS_CharWidth(cv, '-', 0);
        cells.push_back({x, x + w});
        x += w;
    }
    for (char c : text) {
        const bool sep = std::strchr(separators, c) != nullptr;
        const int w = ZAVOCANVAS_CharWidth(cv, static_cast<unsigned char>(c), sep ? sepCell : digitCell);
        cells.push_back({x, x + w});
        x += w;
        if (sep && shrinks) {
            f.size *= 0.75f;
            ZAVOCANVAS_SelectFont(cv, &f);
            digitCell = ZAVOCANVAS_CharWidth(cv, '0', 0);
        }
    }
    out.cellsWidth = x - 2;
    f = font();
    EXPECT_NE(draw(cv, &f), 0);
    ZAVOCANVAS_SelectTarget(cv, -1);
    ZAVOCANVAS_EndDraw(cv);
    QImage img = BlankImage(W, H);
    {
        QPainter p(&img);
        ZAVOCANVAS_Paint(cv, &p, 0, 0, W, H);
    }
    ZAVOCANVAS_DestroyCanvas(cv);
    for (const auto& [x0, x1] : cells) {
        int red = 0, blue = 0, top = H, bottom = -1;
        for (int yy = 0; yy < H; ++yy)
            for (int xx = x0; xx < x1; ++xx) {
                const QColor c = img.pixelColor(xx, yy);
                if (c.alpha() < 60) continue;
                if (c.red() > c.blue()) ++red;
                else ++blue;
                top = std::min(top, yy);
                bottom = std::max(bottom, yy);
            }
        out.classes += red > blue ? 'L' : blue > 0 ? 'D' : ' ';
        out.glyphHeight.push_back(bottom - top + 1);
    }
    return out;
}

TEST(Readouts, CellColours) {
    {
        SCOPED_TRACE("0.5 s in hours: 0000:00:00.500, nine dim cells and five lit");
        const Readout r = read(
            "0000:00:00.500", " .:", false, 4,
            [](_ZAVOCANVAS* cv, const _ZAVOCANVASFONT* f) { return ZAVODRAWCOMMON_DrawDisplayTime(cv, f, 4, 2, 2, 0.5); },
            [](_ZAVOCANVAS* cv, const _ZAVOCANVASFONT* f) { return ZAVODRAWCOMMON_DisplayTimeWidth(cv, f, 4, 0.5); });
        EXPECT_EQ(r.classes, "DDDDDDDDDLLLLL");
        EXPECT_EQ(r.measured, r.cellsWidth);
    }
    {
        SCOPED_TRACE("sample 0: eleven dim zeros, the last lit, a dim sign cell first");
        const Readout r = read(
            "000000000000", "", false, 0,
            [](_ZAVOCANVAS* cv, const _ZAVOCANVASFONT* f) { return ZAVODRAWCOMMON_DrawDisplaySample(cv, f, 0, 2, 2, 0); },
            [](_ZAVOCANVAS* cv, const _ZAVOCANVASFONT* f) { return ZAVODRAWCOMMON_DisplaySampleWidth(cv, f, 0, 0); });
        EXPECT_EQ(r.classes, "DDDDDDDDDDDDL");
        EXPECT_EQ(r.measured, r.cellsWidth);
    }
    {
        SCOPED_TRACE("negative sample: the sign cell is lit");
        const Readout r = read(
            "000000000042", "", false, 1,
            [](_ZAVOCANVAS* cv, const _ZAVOCANVASFONT* f) { return ZAVODRAWCOMMON_DrawDisplaySample(cv, f, 1, 2, 2, -42); },
            [](_ZAVOCANVAS* cv, const _ZAVOCANVASFONT* f) { return ZAVODRAWCOMMON_DisplaySampleWidth(cv, f, 1, -42); });
        EXPECT_EQ(r.classes, "LDDDDDDDDDDLL");
    }
    {
        SCOPED_TRACE("frame 3, sample 7: 00000003 0007, the sample part smaller");
        const Readout r = read(
            "00000003 0007", " -.:", true, 4,
            [](_ZAVOCANVAS* cv, const _ZAVOCANVASFONT* f) { return ZAVODRAWCOMMON_DrawDisplayFrame(cv, f, 4, 2, 2, 3, 7); },
            [](_ZAVOCANVAS* cv, const _ZAVOCANVASFONT* f) { return ZAVODRAWCOMMON_DisplayFrameWidth(cv, f, 4, 3, 7); });
        EXPECT_EQ(r.classes, "DDDDDDDL LLLL");
        EXPECT_EQ(r.measured, r.cellsWidth);
        EXPECT_LT(r.glyphHeight[12], r.glyphHeight[7]); // '7' drawn smaller than '3'
    }
    {
        SCOPED_TRACE("drop-frame time code: ';' in a separator cell");
        const _AUDIOSMPTE tc{0, 0, 1, 2, AUDIO_SMPTE_FPS_2997_DROP};
        const Readout r = read(
            "00:00:01;02", " :;", false, 4,
            [&](_ZAVOCANVAS* cv, const _ZAVOCANVASFONT* f) { return ZAVODRAWCOMMON_DrawDisplaySmpte(cv, f, 4, 2, 2, &tc); },
            [&](_ZAVOCANVAS* cv, const _ZAVOCANVASFONT* f) { return ZAVODRAWCOMMON_DisplaySmpteWidth(cv, f, 4, &tc); });
        EXPECT_EQ(r.classes, "DDDDDDDLLLL");
        EXPECT_EQ(r.measured, r.cellsWidth);
    }
    {
        SCOPED_TRACE("blank time without leading zeros: only the dim sign cell");
        const Readout r = read(
            "", "", false, 2 | 0x20,
            [](_ZAVOCANVAS* cv, const _ZAVOCANVASFONT* f) { return ZAVODRAWCOMMON_DrawDisplayTime(cv, f, 2 | 0x20, 2, 2, 7.0); },
            [](_ZAVOCANVAS* cv, const _ZAVOCANVASFONT* f) { return ZAVODRAWCOMMON_DisplayTimeWidth(cv, f, 2 | 0x20, 7.0); });
        EXPECT_EQ(r.classes, "D");
        EXPECT_EQ(r.measured, r.cellsWidth);
    }
}

TEST(Readouts, ValuesByKind) {
    GuiApp();
    _ZAVOCANVAS* cv = ZAVOCANVAS_CreateCanvasEx(0, 300, 40, 1.0);
    ZAVOCANVAS_ResizeCanvas(cv, 300, 40);
    ZAVOCANVAS_BeginDraw(cv);
    ZAVOCANVAS_SelectTarget(cv, ZAVOCANVAS_TARGET_MAIN);
    const _ZAVOCANVASFONT f = font();
    const _ZAVORECT rect{0, 0, 300, 40, 299, 39};
    for (int kind : {0, 3, 5, 63, 64, -1}) {
        EXPECT_EQ(ZAVODRAWCOMMON_DrawDisplayValue(cv, &rect, &f, 0, kind, nullptr, 1.0), 0) << kind;
        EXPECT_EQ(ZAVODRAWCOMMON_DrawDurationValue(cv, &rect, &f, 0, kind, nullptr, 1.0), 0) << kind;
    }
    // Time and seconds need no document; the other kinds do.
    EXPECT_NE(ZAVODRAWCOMMON_DrawDisplayValue(cv, &rect, &f, 0, 2, nullptr, 1.0), 0);
    EXPECT_NE(ZAVODRAWCOMMON_DrawDisplayValue(cv, &rect, &f, 0, 8, nullptr, 1.0), 0);
    for (int kind : {1, 4, 16, 32}) EXPECT_EQ(ZAVODRAWCOMMON_DrawDisplayValue(cv, &rect, &f, 0, kind, nullptr, 1.0), 0);
    EXPECT_EQ(ZAVODRAWCOMMON_DrawDisplayValue(cv, nullptr, &f, 0, 2, nullptr, 1.0), 0);
    EXPECT_EQ(ZAVODRAWCOMMON_DrawDisplayValue(nullptr, &rect, &f, 0, 2, nullptr, 1.0), 0);
    // Hostile values still give a bounded text.
    for (double v : {1e300, -1e300, static_cast<double>(NAN), static_cast<double>(INFINITY)})
        EXPECT_GT(ZAVODRAWCOMMON_DisplayTimeWidth(cv, &f, 0x8, v), 0);
    EXPECT_GT(ZAVODRAWCOMMON_DisplaySampleWidth(cv, &f, 0, INT64_MIN), 0);
    // The fixed-width estimates: digits, separators and the sign.
    ZAVOCANVAS_SelectFont(cv, &f);
    const int d = ZAVOCANVAS_CharWidth(cv, '0', 0), colon = ZAVOCANVAS_CharWidth(cv, ':', 0),
              minus = ZAVOCANVAS_CharWidth(cv, '-', 0), slash = ZAVOCANVAS_CharWidth(cv, '/', 0);
    EXPECT_EQ(ZAVODRAWCOMMON_DrawDisplayTimeWidth_OLD(cv, &f, 0), 11 * d + 3 * colon + minus);
    EXPECT_EQ(ZAVODRAWCOMMON_DrawDisplaySampleWidth_OLD(cv, &f, 4), 12 * d);
    EXPECT_EQ(ZAVODRAWCOMMON_DrawDisplayFrameWidth_OLD(cv, &f, 0), 11 * d + slash + minus);
    EXPECT_EQ(ZAVODRAWCOMMON_DrawDisplayTimeWidth_OLD(nullptr, &f, 0), 0);
    ZAVOCANVAS_SelectTarget(cv, -1);
    ZAVOCANVAS_EndDraw(cv);
    ZAVOCANVAS_DestroyCanvas(cv);
}

} // namespace
