// Spectrogram colour tables: package tables, fixed tables, ends, inversion and shifts.
#include "zavo/qzavo_paint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/gui_app.h"
#include "zavo/zavo.h"

namespace {

class ColourMaps : public testing::Test {
protected:
    void SetUp() override {
        enginetest::GuiApp();
        ZAVOCOLORMAP_Initialze();
    }
};

QList<QRgb> mapOf(int map, bool invert) { return ZAVOCOLORMAP_GetMap(map, invert); }

void expectWithinOne(QRgb got, int r, int g, int b, const std::string& what) {
    EXPECT_LE(std::abs(qRed(got) - r), 1) << what;
    EXPECT_LE(std::abs(qGreen(got) - g), 1) << what;
    EXPECT_LE(std::abs(qBlue(got) - b), 1) << what;
    EXPECT_EQ(qAlpha(got), 255) << what;
}

// Every entry of the maps that come from matplotlib and seaborn, against those packages.
TEST_F(ColourMaps, PackageMapsMatchThePackages) {
    const std::vector<std::pair<const char*, int>> maps = {{"viridis", 3}, {"magma", 4}, {"plasma", 5},
                                                           {"inferno", 6}, {"mako", 8},  {"rocket", 9},
                                                           {"turbo", 10},  {"copper", 11}, {"hot", 12},
                                                           {"bone", 13}};
    FILE* f = popen("/usr/bin/python3 -c \"import numpy as np, seaborn\n"
                    "from matplotlib import colormaps\n"
                    "for n in ['viridis','magma','plasma','inferno','mako','rocket','turbo','copper','hot','bone']:\n"
                    "  print(' '.join(str(v) for v in colormaps[n](np.arange(256), bytes=True)[:, :3].ravel()))\"",
                    "r");
    ASSERT_TRUE(f) << "python3 with matplotlib and seaborn must run";
    for (const auto& [name, number] : maps) {
        const QList<QRgb> normal = mapOf(number, false);
        const QList<QRgb> inverted = mapOf(number, true);
        ASSERT_EQ(normal.size(), 256);
        for (int i = 0; i < 256; ++i) {
            int r = -1, g = -1, b = -1;
            ASSERT_EQ(std::fscanf(f, "%d %d %d", &r, &g, &b), 3) << "python3 with matplotlib and seaborn must run";
            expectWithinOne(normal[i], r, g, b, std::string(name) + " entry " + std::to_string(i));
            EXPECT_EQ(inverted[255 - i], normal[i]) << name << " inverted " << i;
        }
    }
    EXPECT_EQ(pclose(f), 0);
    EXPECT_EQ(mapOf(3, false)[0], qRgb(68, 1, 84));
}

// The first and last records of the numeric maps, normal and inverted.
TEST_F(ColourMaps, NumericMapEnds) {
    // Maps 17 and 27 are stored light to dark and read in reverse.
    const struct {
        int map;
        double first[3], last[3];
        bool reversed = false;
    } ends[] = {{3, {0.2670, 0.0049, 0.3294}, {0.9932, 0.9062, 0.1439}},
                {4, {0.0015, 0.0005, 0.0139}, {0.9871, 0.9914, 0.7495}},
                {5, {0.0504, 0.0298, 0.5280}, {0.9400, 0.9752, 0.1313}},
                {6, {0.0015, 0.0005, 0.0139}, {0.9884, 0.9984, 0.6449}},
                {7, {0.0000, 0.1262, 0.3015}, {1.0000, 0.9169, 0.2731}},
                {8, {0.0450, 0.0148, 0.0209}, {0.8722, 0.9596, 0.8973}},
                {9, {0.0106, 0.0181, 0.1002}, {0.9814, 0.9206, 0.8654}},
                {10, {0.1900, 0.0718, 0.2322}, {0.4796, 0.0158, 0.0106}},
                {14, {0.0153, 0.0225, 0.0727}, {0.9181, 0.9918, 0.9928}},
                {15, {0.2503, 0.0205, 0.0197}, {0.8649, 0.6860, 0.1000}},
                {16, {0.2014, 0.0773, 0.0934}, {0.8805, 0.9940, 0.2936}},
                {17, {0.9943, 0.9303, 0.6911}, {0.1852, 0.0591, 0.2430}, true},
                {18, {0.6211, 0.6902, 0.9995}, {0.9999, 0.6801, 0.6800}},
                {19, {0.2991, 0.0003, 0.0030}, {1.0000, 1.0000, 1.0000}},
                {20, {0.0988, 0.0997, 0.0001}, {1.0000, 0.9978, 0.7942}},
                {21, {0.4923, 0.0908, 0.0001}, {0.0098, 0.1921, 0.5967}},
                {22, {0.1088, 0.0557, 0.2025}, {0.9371, 0.9880, 0.8662}},
                {23, {0.0013, 0.0698, 0.3795}, {0.3504, 0.0001, 0.0305}},
                {24, {0.0905, 0.1373, 0.0733}, {0.9996, 0.9914, 0.8041}},
                {25, {0.0660, 0.1239, 0.2495}, {0.9962, 0.9840, 0.9018}},
                {26, {0.0156, 0.1382, 0.2018}, {0.9090, 0.9822, 0.3555}},
                {27, {0.9928, 0.9944, 0.8001}, {0.1561, 0.1026, 0.1727}, true}};
    for (const auto& e : ends) {
        const QColor first = QColor::fromRgbF(e.first[0], e.first[1], e.first[2]);
        const QColor last = QColor::fromRgbF(e.last[0], e.last[1], e.last[2]);
        const std::string name = "map " + std::to_string(e.map);
        const int firstAt = e.reversed ? 255 : 0;
        expectWithinOne(mapOf(e.map, false)[firstAt], first.red(), first.green(), first.blue(), name + " first");
        expectWithinOne(mapOf(e.map, false)[255 - firstAt], last.red(), last.green(), last.blue(), name + " last");
        expectWithinOne(mapOf(e.map, true)[255 - firstAt], first.red(), first.green(), first.blue(), name + " inverted");
        const QList<QRgb> normal = mapOf(e.map, false);
        const QList<QRgb> inverted = mapOf(e.map, true);
        for (int i = 0; i < 256; ++i) EXPECT_EQ(inverted[i], normal[255 - i]) << name << " entry " << i;
    }
    // Normal order of matter starts at its dark end.
    EXPECT_EQ(mapOf(17, false)[0], qRgb(47, 15, 62));
}

TEST_F(ColourMaps, GreyAndCe2kTables) {
    EXPECT_EQ(mapOf(0, false)[128], qRgb(128, 128, 128));
    EXPECT_EQ(mapOf(0, true)[128], qRgb(127, 127, 127));
    const QList<QRgb> g = mapOf(1, false);
    for (int i = 0; i <= 11; ++i) EXPECT_EQ(g[i], qRgb(0, 0, 0)) << i;
    EXPECT_EQ(g[12], qRgb(1, 1, 1));
    EXPECT_EQ(g[64], qRgb(21, 21, 21));
    EXPECT_EQ(g[128], qRgb(73, 73, 73));
    EXPECT_EQ(g[192], qRgb(153, 153, 153));
    EXPECT_EQ(g[255], qRgb(255, 255, 255));
    EXPECT_EQ(mapOf(1, true)[0], qRgb(255, 255, 255));

    const std::vector<std::pair<int, QRgb>> ce2k = {{0, qRgb(0, 0, 0)},       {7, qRgb(0, 4, 11)},
                                                    {100, qRgb(105, 2, 107)}, {159, qRgb(228, 3, 25)},
                                                    {200, qRgb(253, 170, 82)}, {255, qRgb(248, 254, 235)}};
    const int32_t big = 2147483647, small = -2147483647 - 1;
    for (const auto& [map, invert] : std::vector<std::pair<int, bool>>{{2, false}, {99, false}, {2, true}, {-1, true}, {big, false}, {small, true}, {28, false}}) {
        const QList<QRgb> t = mapOf(map, invert);
        for (const auto& [i, want] : ce2k) EXPECT_EQ(t[i], want) << map << " " << i;
    }
}

TEST_F(ColourMaps, HeldTableAndItsRebuild) {
    const QList<QRgb>& a = ZAVOCOLORMAP_GetMap(99, false);
    const QList<QRgb>& b = ZAVOCOLORMAP_GetMap(99, false);
    EXPECT_EQ(&a, &b);
    const QRgb* data = a.constData();
    EXPECT_EQ(ZAVOCOLORMAP_GetMap(99, false).constData(), data); // held, not rebuilt
    ZAVOCOLORMAP_GetMap(2, true);                                // another number: rebuilt
    EXPECT_EQ(ZAVOCOLORMAP_GetMap(2, true)[255], qRgb(248, 254, 235));
    // Without the record (after finalising) it is made on demand.
    ZAVOCOLORMAP_Finalize();
    EXPECT_EQ(ZAVOCOLORMAP_GetMap(0, false)[9], qRgb(9, 9, 9));
    ZAVOCOLORMAP_Finalize();
    ZAVOCOLORMAP_Initialze();
    ZAVOCOLORMAP_Initialze();
    EXPECT_EQ(ZAVOCOLORMAP_GetMap(0, false)[9], qRgb(9, 9, 9));
}

TEST_F(ColourMaps, Shifts) {
    _ZAVOCUSTOMCOLORMAP* custom = nullptr;
    const QList<QRgb> base = mapOf(4, false);
    ASSERT_EQ(ZAVOCOLORMAP_AdjustCustomMap(&custom, 4, false, 0), 1);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(ZAVOCOLORMAP_GetMap(custom), base);
    ZAVOCOLORMAP_AdjustCustomMap(&custom, 4, false, 10);
    const QList<QRgb> up = ZAVOCOLORMAP_GetMap(custom);
    for (int i = 0; i < 246; ++i) EXPECT_EQ(up[i], base[i + 10]);
    for (int i = 246; i < 256; ++i) EXPECT_EQ(up[i], base[255]);
    const QRgb* data = ZAVOCOLORMAP_GetMap(custom).constData();
    EXPECT_EQ(ZAVOCOLORMAP_AdjustCustomMap(&custom, 4, false, 10), 1);
    EXPECT_EQ(ZAVOCOLORMAP_GetMap(custom).constData(), data);
    ZAVOCOLORMAP_AdjustCustomMap(&custom, 4, false, -10);
    const QList<QRgb> down = ZAVOCOLORMAP_GetMap(custom);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(down[i], base[0]);
    for (int i = 10; i < 256; ++i) EXPECT_EQ(down[i], base[i - 10]);
    const int32_t big = 2147483647, small = -2147483647 - 1;
    for (int shift : {300, big}) {
        ZAVOCOLORMAP_AdjustCustomMap(&custom, 4, false, shift);
        EXPECT_EQ(ZAVOCOLORMAP_GetMap(custom), QList<QRgb>(256, base[255])) << shift;
    }
    for (int shift : {-300, small}) {
        ZAVOCOLORMAP_AdjustCustomMap(&custom, 4, false, shift);
        EXPECT_EQ(ZAVOCOLORMAP_GetMap(custom), QList<QRgb>(256, base[0])) << shift;
    }
    EXPECT_EQ(ZAVOCOLORMAP_AdjustCustomMap(&custom, big, true, 3), 1);
    EXPECT_EQ(ZAVOCOLORMAP_GetMap(custom)[0], mapOf(2, false)[3]);

    EXPECT_EQ(ZAVOCOLORMAP_AdjustCustomMap(&custom, -1, false, 0), 1); // disposes
    EXPECT_EQ(custom, nullptr);
    EXPECT_EQ(ZAVOCOLORMAP_AdjustCustomMap(&custom, -1, false, 0), 1);
    EXPECT_EQ(ZAVOCOLORMAP_AdjustCustomMap(nullptr, -1, false, 0), 1);
    EXPECT_EQ(ZAVOCOLORMAP_AdjustCustomMap(nullptr, 3, false, 0), 0);
    EXPECT_EQ(ZAVOCOLORMAP_DisposeCustomMap(&custom), 0);
    EXPECT_EQ(ZAVOCOLORMAP_DisposeCustomMap(nullptr), 0);
}

TEST_F(ColourMaps, EngineStartAndStop) {
    ZAVO_Finalize(); // back to stopped
    EXPECT_EQ(ZKCURVES_GetByName("Cubic", "Decel").type, 0);
    EXPECT_EQ(ZAVOCOLORMAP_GetMap(0, true)[0], qRgb(255, 255, 255));
    EXPECT_EQ(ZAVO_Initialize(), 1);
    EXPECT_EQ(ZKCURVES_GetByName("Cubic", "Decel").type, 9);
}

} // namespace
