// The shared frame images (loaded once over many canvases, a failed one tried again) and the
// library's version text and numbers.
#include "zavo/zavo_resources.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/gui_app.h"
#include "zavokit/zk_core.h"

namespace {

// Every image load of the library passes through here (the test program exports it), so loads can
// be counted and one path made to fail.
std::map<std::string, int> gLoads;
std::vector<std::string> gOrder;
std::string gFailing;

struct Named {
    const char* name;
    ZAVOCANVAS_IMAGE* handle;
    int w, h;
};

// In the order the loader walks them.
const std::vector<Named>& table() {
    static const std::vector<Named> t = {
        {"SelRegionRectBottomOpen", &Img_SelRegionRectBottomOpen, 12, 16},
        {"SelRegionRectLeft", &Img_SelRegionRectLeft, 2, 12},
        {"SelRegionRectOpen", &Img_SelRegionRectOpen, 12, 40},
        {"SelRegionRectRight", &Img_SelRegionRectRight, 2, 12},
        {"SelRegionRectTopOpen", &Img_SelRegionRectTopOpen, 12, 12},
        {"SelRegionRoundBottomLeftOpen", &Img_SelRegionRoundBottomLeftOpen, 12, 16},
        {"SelRegionRoundBottomRightOpen", &Img_SelRegionRoundBottomRightOpen, 12, 16},
        {"SelRegionRoundLeftOpen", &Img_SelRegionRoundLeftOpen, 12, 12},
        {"SelRegionRoundRightOpen", &Img_SelRegionRoundRightOpen, 12, 12},
        {"SelRegionRoundTopLeftOpen", &Img_SelRegionRoundTopLeftOpen, 12, 12},
        {"SelRegionRoundTopRightOpen", &Img_SelRegionRoundTopRightOpen, 12, 12},
        {"RegionRaggedLeft", &Img_RegionRaggedLeft, 6, 16},
        {"RegionRaggedRight", &Img_RegionRaggedRight, 6, 16},
        {"RegionRectBottomLeft", &Img_RegionRectBottomLeft, 2, 16},
        {"RegionRectBottomOpen", &Img_RegionRectBottomOpen, 12, 16},
        {"RegionRectBottomRight", &Img_RegionRectBottomRight, 2, 16},
        {"RegionRectLeft", &Img_RegionRectLeft, 2, 12},
        {"RegionRectOpen", &Img_RegionRectOpen, 12, 40},
        {"RegionRectRight", &Img_RegionRectRight, 2, 12},
        {"RegionRectTopLeft", &Img_RegionRectTopLeft, 2, 12},
        {"RegionRectTopOpen", &Img_RegionRectTopOpen, 12, 12},
        {"RegionRectTopRight", &Img_RegionRectTopRight, 2, 12},
        {"RegionRoundBottomLeftOpen", &Img_RegionRoundBottomLeftOpen, 12, 16},
        {"RegionRoundBottomRightOpen", &Img_RegionRoundBottomRightOpen, 12, 16},
        {"RegionRoundLeftOpen", &Img_RegionRoundLeftOpen, 12, 12},
        {"RegionRoundRightOpen", &Img_RegionRoundRightOpen, 12, 12},
        {"RegionRoundTopLeftOpen", &Img_RegionRoundTopLeftOpen, 12, 12},
        {"RegionRoundTopRightOpen", &Img_RegionRoundTopRightOpen, 12, 12},
    };
    return t;
}

std::string pathOf(const Named& n) { return std::string(":/ZAVO/resources/") + n.name + ".png"; }

void makeCanvases(int count) {
    for (int i = 0; i < count; ++i) {
        _ZAVOCANVAS* cv = ZAVOCANVAS_CreateCanvasEx(0, 40 + i, 30, 1.0);
        ASSERT_NE(cv, nullptr);
        ZAVOCANVAS_DestroyCanvas(cv);
    }
}

} // namespace

extern "C" ZAVOCANVAS_IMAGE ZAVOCANVAS_LoadImageFromFileEx(const char* path, double ratio) {
    using Load = ZAVOCANVAS_IMAGE (*)(const char*, double);
    static const Load real = reinterpret_cast<Load>(dlsym(RTLD_NEXT, "ZAVOCANVAS_LoadImageFromFileEx"));
    const std::string p = path ? path : "";
    ++gLoads[p];
    gOrder.push_back(p);
    if (p == gFailing || !real) return nullptr;
    return real(path, ratio);
}

TEST(Resources, LoadedOnceOverManyCanvasesAndFailedOneRetried) {
    enginetest::GuiApp();
    const auto& t = table();
    makeCanvases(1);
    // The first canvas loaded all 28, in table order, with the sizes the frames are cut to.
    ASSERT_EQ(gOrder.size(), t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(gOrder[i], pathOf(t[i]));
        ASSERT_NE(*t[i].handle, nullptr) << t[i].name;
        EXPECT_EQ(ZAVOCANVAS_ImageWidth(*t[i].handle), t[i].w) << t[i].name;
        EXPECT_EQ(ZAVOCANVAS_ImageHeight(*t[i].handle), t[i].h) << t[i].name;
        EXPECT_EQ(ZAVORESOURCES_GetImage((std::string("Img_") + t[i].name).c_str()), *t[i].handle);
    }
    EXPECT_EQ(ZAVORESOURCES_GetImage("Img_Nothing"), nullptr);
    EXPECT_EQ(ZAVORESOURCES_GetImage(t[0].name), nullptr); // the exported name is asked for
    EXPECT_EQ(ZAVORESOURCES_GetImage(nullptr), nullptr);

    // Many more canvases load nothing again and keep the same images.
    std::vector<ZAVOCANVAS_IMAGE> before;
    for (const Named& n : t) before.push_back(*n.handle);
    makeCanvases(50);
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(gLoads[pathOf(t[i])], 1) << t[i].name;
        EXPECT_EQ(*t[i].handle, before[i]);
    }

    // One image that cannot be loaded stays null, the load still answers 1, and it is tried again
    // (alone) at each canvas until it loads.
    const Named& missing = t[11];
    const std::string mp = pathOf(missing);
    ZAVOCANVAS_DestroyImage(*missing.handle);
    *missing.handle = nullptr;
    gFailing = mp;
    makeCanvases(2);
    EXPECT_EQ(ZAVORESOURCES_Load(), 1);
    EXPECT_EQ(*missing.handle, nullptr);
    EXPECT_EQ(gLoads[mp], 4);
    gFailing.clear();
    makeCanvases(3);
    ASSERT_NE(*missing.handle, nullptr);
    EXPECT_EQ(ZAVOCANVAS_ImageWidth(*missing.handle), missing.w);
    EXPECT_EQ(gLoads[mp], 5);
    for (size_t i = 0; i < t.size(); ++i) {
        if (&t[i] == &missing) continue;
        EXPECT_EQ(gLoads[pathOf(t[i])], 1) << t[i].name;
    }
}

TEST(Resources, FramesPasteTheImages) {
    enginetest::GuiApp();
    auto draw = [](bool selected, int w) {
        _ZAVOCANVAS* cv = ZAVOCANVAS_CreateCanvasEx(0, 80, 60, 1.0);
        EXPECT_NE(cv, nullptr);
        ZAVOCANVAS_ResizeCanvas(cv, 80, 60);
        ZAVOCANVAS_BeginDraw(cv);
        ZAVOCANVAS_SelectTarget(cv, ZAVOCANVAS_TARGET_MAIN);
        EXPECT_EQ((selected ? ZAVOCANVAS_SelectedBevelRect : ZAVOCANVAS_BevelRect)(cv, 20, 15, w, 30), 1);
        ZAVOCANVAS_SelectTarget(cv, -1);
        ZAVOCANVAS_EndDraw(cv);
        QImage out = enginetest::BlankImage(80, 60);
        {
            QPainter p(&out);
            EXPECT_EQ(ZAVOCANVAS_Paint(cv, &p, 0, 0, 80, 60), 1);
        }
        ZAVOCANVAS_DestroyCanvas(cv);
        return out;
    };
    for (int w : {8, 40}) {
        const QImage plain = draw(false, w), sel = draw(true, w);
        EXPECT_FALSE(enginetest::IsBlank(plain)) << w;
        EXPECT_NE(plain, sel) << w;
        // The frame's edge runs just above the rectangle; well inside it nothing is drawn.
        int edge = 0;
        for (int y = 12; y <= 15; ++y) edge = std::max(edge, qAlpha(plain.pixel(20 + w / 2, y)));
        EXPECT_GT(edge, 128) << w;
        EXPECT_EQ(qAlpha(plain.pixel(20 + w / 2, 30)), 0) << w;
    }
}

TEST(Version, TextAndNumbers) {
    const char* text = ZAVOVERSION_String();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(libzavo version 3\.21\.0\.1 \(built in [A-Z][a-z]{2} [ 123]\d \d{4}\))")))
        << text;
    EXPECT_EQ(ZAVOVERSION_String(), text);
    int v[4] = {-1, -1, -1, -1};
    ZAVOVERSION_Number(&v[0], &v[1], &v[2], &v[3]);
    EXPECT_EQ(std::vector<int>(v, v + 4), (std::vector<int>{3, 21, 0, 1}));
    int minor = -1;
    ZAVOVERSION_Number(nullptr, &minor, nullptr, nullptr);
    EXPECT_EQ(minor, 21);
    // The foundation library's registry holds the same numbers.
    char reg[32] = {};
    ASSERT_EQ(ZKVERSION_GetVersionString("libzavo", reg, sizeof reg), 1);
    EXPECT_STREQ(reg, "3.21.0.1");
    // Callers on many threads at once all read the same, whole text.
    const std::string want = text;
    std::vector<std::thread> threads;
    std::vector<int> ok(8, 0);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 1000; ++k) ok[i] += want == ZAVOVERSION_String();
        });
    for (auto& th : threads) th.join();
    for (int n : ok) EXPECT_EQ(n, 1000);
}
