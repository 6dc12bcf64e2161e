// Graph plots: the object and its data sets, sampling against scipy and numpy, views and mouse
// control, the layout and pixels of a paint, the profile colours, and refused input.
#include "zavo/zavo_graph.h"
#include "zavo/qzavo_paint.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../canvas/graph_internal.h"
#include "support/engine_support.h"
#include "support/gui_app.h"
#include "zavokit/zk_settings.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Error lines reaching the default handlers while a scope runs.
struct ErrorCapture {
    static int handler(_EVENT_NOTIFICATION* n, void* user) {
        if (n && n->kind == ZKNOTIFY_ERROR && n->payload2)
            static_cast<std::vector<std::string>*>(user)->push_back(static_cast<const char*>(n->payload2));
        return 1;
    }
    std::vector<std::string> lines;
    ErrorCapture() { ZKNOTIFY_AddDefaultHandler(handler, &lines, 0); }
    ~ErrorCapture() { ZKNOTIFY_DelDefaultHandler(handler, &lines); }
};

struct Graph {
    _ZAVOGRAPH* g = ZAVOGRAPH_Create();
    ~Graph() { ZAVOGRAPH_Destroy(g); }
    operator _ZAVOGRAPH*() const { return g; }
    _ZAVOGRAPH* operator->() const { return g; }
};

// A canvas of a size with one paint of the graph; image() answers the main image.
struct Surface {
    int w, h;
    _ZAVOCANVAS* cv;
    Surface(int width, int height) : w(width), h(height) {
        enginetest::GuiApp();
        cv = ZAVOCANVAS_CreateCanvasEx(0, w, h, 1.0);
        ZAVOCANVAS_ResizeCanvas(cv, w, h);
    }
    ~Surface() { ZAVOCANVAS_DestroyCanvas(cv); }
    int paint(_ZAVOGRAPH* g) {
        ZAVOCANVAS_BeginDraw(cv);
        const int r = ZAVOGRAPH_Draw(cv, g);
        ZAVOCANVAS_EndDraw(cv);
        return r;
    }
    QImage image() const {
        QImage out = enginetest::BlankImage(w, h);
        QPainter p(&out);
        ZAVOCANVAS_Paint(cv, &p, 0, 0, w, h);
        return out;
    }
};

void setArea(_ZAVOGRAPH* g, int axis, float a, float b) {
    ZAVOGRAPH_SetAutoScale(g, axis, false);
    ZAVOGRAPH_SetScaleViewArea(g, axis, a, b);
}

_ZAVOGRAPHDATASET* dataSet(_ZAVOGRAPH* g, int id) {
    for (auto* s = g->dataSets; s; s = s->next)
        if (s->id == id) return s;
    return nullptr;
}

// The configuration as a freshly painted graph copies it.
ZavoGraphConfig currentConfig() {
    _ZAVOGRAPH* g = ZAVOGRAPH_Create();
    _ZAVOGRAPHDRAW* d = ZAVOGRAPHDRAW_Create(g);
    const ZavoGraphConfig c = d->config;
    ZAVOGRAPHDRAW_Destroy(d);
    ZAVOGRAPH_Destroy(g);
    return c;
}

std::string python(const std::string& script) {
    FILE* f = popen(("/usr/bin/python3 -c \"" + script + "\"").c_str(), "r");
    EXPECT_TRUE(f) << "python3 must run";
    std::string out;
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    EXPECT_EQ(pclose(f), 0) << "python3 with numpy and scipy must run";
    return out;
}

std::string list(const std::vector<float>& v) {
    std::string s = "[";
    char b[64];
    for (float x : v) {
        std::snprintf(b, sizeof b, "%.9g,", static_cast<double>(x));
        s += b;
    }
    return s + "]";
}

// ---- Object ----

TEST(GraphObject, EdgeCases) {
    Graph g;
    EXPECT_EQ(ZAVOGRAPH_GetNumberOfViews(g), 1);
    EXPECT_EQ(ZAVOGRAPH_GetScaleDecimalPlaces(g, 0), 2);
    EXPECT_EQ(ZAVOGRAPH_GetScaleDecimalPlaces(g, 1), 2);
    EXPECT_TRUE(ZAVOGRAPH_GetAutoScale(g, 0));
    EXPECT_FALSE(ZAVOGRAPH_GetAutoScale(g, 1));
    EXPECT_EQ(ZAVOGRAPH_GetScaleKind(g, 0), 0);
    EXPECT_EQ(g->horzLimitMin, -kInf);
    EXPECT_EQ(g->vertLimitMax, kInf);
    EXPECT_EQ(ZAVOGRAPH_GetTitle(g), nullptr);
    EXPECT_TRUE(ZAVOGRAPH_RedrawNeeded(g));

    struct { int in, out; } places[] = {{7, 3}, {-2, 0}, {1, 1}};
    for (auto p : places) {
        ZAVOGRAPH_SetScaleDecimalPlaces(g, 0, p.in);
        EXPECT_EQ(ZAVOGRAPH_GetScaleDecimalPlaces(g, 0), p.out) << p.in;
    }
    EXPECT_EQ(ZAVOGRAPH_GetScaleKind(g, 2), -1);
    ZAVOGRAPH_SetScaleViewArea(g, 0, 10, 2);
    EXPECT_EQ(g->state.areaHorzMin, 2);
    EXPECT_EQ(g->state.areaHorzMax, 10);
    ZAVOGRAPH_SetAutoScale(g, 0, false);
    EXPECT_FALSE(ZAVOGRAPH_GetAutoScale(g, 0));
    EXPECT_FALSE(ZAVOGRAPH_GetAutoScale(g, 1));

    // Ids, slots, labels, refused types and reuse.
    for (int i = 0; i < 33; ++i)
        ASSERT_EQ(ZAVOGRAPH_CreateRealDataSet(g, 0, 4), i);
    EXPECT_EQ(dataSet(g, 0)->viewSlot, 0);
    EXPECT_STREQ(dataSet(g, 0)->label, "DataSet #0");
    EXPECT_EQ(dataSet(g, 32)->viewSlot, 0);
    EXPECT_EQ(ZAVOGRAPH_CreateDataSet(g, 1, 4), -1);
    EXPECT_EQ(ZAVOGRAPH_CreateRealDataSet(g, 0, 4), 33);
    EXPECT_TRUE(ZAVOGRAPH_RemoveDataSet(g, 33));
    EXPECT_EQ(ZAVOGRAPH_CreateRealDataSet(g, 0, 4), 33);
    EXPECT_TRUE(ZAVOGRAPH_RemoveDataSet(g, 5));
    EXPECT_EQ(ZAVOGRAPH_CreateRealDataSet(g, 0, 4), 34);
    EXPECT_FALSE(ZAVOGRAPH_ExistsDataSet(g, 5));
    EXPECT_EQ(ZAVOGRAPH_NextDataSet(g, 4), 6);
    EXPECT_TRUE(ZAVOGRAPH_RemoveAllDataSets(g));
    EXPECT_FALSE(ZAVOGRAPH_RemoveAllDataSets(g));
    EXPECT_EQ(ZAVOGRAPH_CreateRealDataSet(g, 0, 0), 0);

    // Sorting, duplicates and evenly spaced points.
    const float x[] = {3, 1, 2}, y[] = {30, 10, 20};
    ASSERT_TRUE(ZAVOGRAPH_SetRealXYData(g, 0, x, y, 3));
    float ox[8], oy[8];
    ASSERT_EQ(ZAVOGRAPH_GetRealXYData(g, 0, ox, oy, 3), 3);
    EXPECT_EQ(std::vector<float>(ox, ox + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(std::vector<float>(oy, oy + 3), (std::vector<float>{10, 20, 30}));
    EXPECT_EQ(ZAVOGRAPH_GetMinX(g), 1);
    EXPECT_EQ(ZAVOGRAPH_GetMaxX(g), 3);
    {
        ErrorCapture log;
        const float dx[] = {1, 2, 2};
        EXPECT_FALSE(ZAVOGRAPH_SetRealXYData(g, 0, dx, y, 3));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("ZAVOGRAPH_SetRealXYData: Duplicated value ( 2.00) in X data vector!"),
                  std::string::npos)
            << log.lines[0];
        EXPECT_EQ(ZAVOGRAPH_GetDataLength(g, 0), 0);
    }
    const float five[] = {5, 6, 7, 8, 9};
    ASSERT_TRUE(ZAVOGRAPH_SetRealData(g, 0, five, 5, 0, 4));
    ASSERT_EQ(ZAVOGRAPH_GetRealXYData(g, 0, ox, oy, 2), 2);
    ASSERT_EQ(ZAVOGRAPH_GetRealXYData(g, 0, ox, oy, 8), 5);
    EXPECT_EQ(std::vector<float>(ox, ox + 8), (std::vector<float>{0, 1, 2, 3, 4, 0, 0, 0}));
    EXPECT_EQ(oy[7], 0);
    ASSERT_TRUE(ZAVOGRAPH_ExtractDataWindow(g, 0, ox, oy, 4, 0, 4));
    EXPECT_EQ(std::vector<float>(ox, ox + 4), (std::vector<float>{0, 1, 2, 3}));
    ASSERT_TRUE(ZAVOGRAPH_SetRealData(g, 0, five, 1, 7, 9)); // one point lies at first x
    EXPECT_EQ(ZAVOGRAPH_GetMinX(g), 7);

    // A data set without data pulls the bounds to 0.
    ZAVOGRAPH_SetRealData(g, 0, five, 5, 10, 14);
    EXPECT_EQ(ZAVOGRAPH_GetMinX(g), 10);
    ZAVOGRAPH_CreateRealDataSet(g, 0, 0);
    ZAVOGRAPH_SetRealData(g, 0, five, 5, 10, 14);
    EXPECT_EQ(ZAVOGRAPH_GetMinX(g), 0);
    EXPECT_EQ(ZAVOGRAPH_GetMinY(g), 0);

    // Progress: three updating, one finished, two at one half.
    Graph p;
    for (int i = 0; i < 3; ++i) {
        ZAVOGRAPH_CreateRealDataSet(p, 0, 0);
        ZAVOGRAPH_UpdateDataSet(p, i);
    }
    ZAVOGRAPH_SetRealData(p, 0, five, 5, 0, 4);
    ZAVOGRAPH_UpdateDataSetProgress(p, 1, 0.5);
    ZAVOGRAPH_UpdateDataSetProgress(p, 2, 0.5);
    EXPECT_NEAR(ZAVOGRAPH_GetUpdateProgress(p), 2.0 / 3.0, 1e-12);
    EXPECT_FALSE(ZAVOGRAPH_UpdateDataSetProgress(p, 0, 0.5));
}

// ---- Sampling against scipy and numpy ----

TEST(GraphSampling, SplineAndLinearMatchReferences) {
    Graph g;
    std::vector<float> x, y;
    for (int i = 0; i < 24; ++i) {
        x.push_back(static_cast<float>(i * 1.5 + std::sin(i) * 0.4));
        y.push_back(static_cast<float>(std::sin(i * 0.7) * 10 + i));
    }
    for (int interp = 0; interp < 2; ++interp) {
        const int id = ZAVOGRAPH_CreateRealDataSet(g, interp, 0);
        ASSERT_TRUE(ZAVOGRAPH_SetRealXYData(g, id, x.data(), y.data(), 24));
        std::vector<float> sx(200), sy(200);
        ASSERT_TRUE(ZAVOGRAPH_ExtractDataWindow(g, id, sx.data(), sy.data(), 200, x.front(), x.back()));
        const std::string expr = interp == 1
                                     ? "CubicSpline(np.array(x,np.float64),np.array(y,np.float64),bc_type='clamped')(s)"
                                     : "np.interp(s,x,y)";
        const std::string out = python("import numpy as np\nfrom scipy.interpolate import CubicSpline\nx=" + list(x) +
                                       "\ny=" + list(y) + "\ns=np.array(" + list(sx) +
                                       ",np.float64)\nprint(' '.join('%.9g'%v for v in " + expr + "))");
        std::vector<double> ref;
        for (const char* p = out.c_str(); *p;) {
            char* end;
            const double v = std::strtod(p, &end);
            if (end == p) break;
            ref.push_back(v);
            p = end;
        }
        ASSERT_EQ(ref.size(), 200u);
        for (int i = 0; i < 200; ++i)
            EXPECT_NEAR(sy[i], ref[i], 1e-4 * 35) << "interpolator " << interp << " at " << sx[i];
    }
}

// ---- Views and control ----

struct Drawn {
    Graph g;
    Surface s{400, 300};
    Drawn(float x0 = 0, float x1 = 100, float y0 = 0, float y1 = 100) {
        setArea(g, 0, x0, x1);
        setArea(g, 1, y0, y1);
        s.paint(g);
    }
    _ZAVOGRAPHSTATE& st() { return g->state; }
};

struct Notices {
    static int handler(_EVENT_NOTIFICATION* n, void* user) {
        auto* self = static_cast<Notices*>(user);
        self->kinds.push_back(n->kind);
        self->codes.push_back(*static_cast<int32_t*>(n->payload1));
        self->senders.push_back(n->sender);
        return 1;
    }
    std::vector<int> kinds, codes;
    std::vector<void*> senders;
};

TEST(GraphControl, EdgeCases) {
    {
        Drawn d(0, 1000);
        EXPECT_FALSE(ZAVOGRAPH_ZoomHorz(d.g, 5, 5.0005));
        EXPECT_EQ(d.st().viewHorzMax, 1000);
        EXPECT_TRUE(ZAVOGRAPH_ZoomHorz(d.g, 5, 5.002));
    }
    {
        Drawn d(0, 10);
        ASSERT_TRUE(ZAVOGRAPH_ZoomHorz(d.g, -10, 20));
        EXPECT_EQ(d.st().viewHorzMin, 0);
        EXPECT_EQ(d.st().viewHorzMax, 10);
        d.st().redrawNeeded = 0;
        ZAVOGRAPH_ZoomHorz(d.g, 2, 4);
        EXPECT_TRUE(d.st().redrawNeeded);
        d.st().redrawNeeded = 0;
        ZAVOGRAPH_ZoomHorz(d.g, 4, 2);
        EXPECT_FALSE(d.st().redrawNeeded);
    }
    {
        // Wheel over the plot at x = 50 of [0, 100]: plot (53, 25, 294, 250), pixel 53 + 147.
        Drawn d;
        ASSERT_TRUE(ZAVOGRAPH_MouseMove(d.g, 200, 150, 0));
        ASSERT_TRUE(ZAVOGRAPH_MouseWheel(d.g, 200, 150, 0, 120));
        EXPECT_NEAR(d.st().viewHorzMin, 50 * 0.3 * 30 / 31, 1e-9);
        EXPECT_NEAR(d.st().viewHorzMax, 100 - 50 * 0.3 * 30 / 31, 1e-9);
        ZAVOGRAPH_ResetZoom(d.g);
        ZAVOGRAPH_MouseWheel(d.g, 200, 150, 0, 2);
        EXPECT_EQ(d.st().viewHorzMin, 0);
        EXPECT_EQ(d.g->draw->control.wheelRemainder, 2);
        ZAVOGRAPH_MouseWheel(d.g, 200, 150, 0, 2);
        EXPECT_NEAR(d.st().viewHorzMin, 50 * 0.3 / 31, 1e-9);
    }
    {
        Graph g;
        ZAVOGRAPH_SetScaleKind(g, 0, 1);
        setArea(g, 0, 10, 10000);
        g->state.viewHorzMin = 10;
        g->state.viewHorzMax = 10000;
        ASSERT_TRUE(ZAVOGRAPH_ZoomHorzByFactor(g, 100, 0.5));
        EXPECT_NEAR(g->state.viewHorzMin, std::pow(10, 1.5), 1e-9);
        EXPECT_NEAR(g->state.viewHorzMax, 1000, 1e-9);
    }
    {
        // A drag selects, the release zooms to it and clears the selection.
        Drawn d;
        ZAVOGRAPH_MouseDown(d.g, 53 + 147, 25 + 50, 0x20);
        ZAVOGRAPH_MouseMove(d.g, 53 + 294 / 2 + 49, 25 + 150, 0x20);
        EXPECT_GT(d.st().selHorzEnd, d.st().selHorzBegin);
        ZAVOGRAPH_MouseUp(d.g, 0, 0, 0);
        EXPECT_NEAR(d.st().viewHorzMin, 50, 1e-9);
        EXPECT_NEAR(d.st().viewHorzMax, 196 * 100.0 / 294, 1e-9);
        EXPECT_NEAR(d.st().viewVertMax, 80, 1e-9);
        EXPECT_NEAR(d.st().viewVertMin, 40, 1e-9);
        EXPECT_EQ(d.st().selHorzBegin, 0);
        EXPECT_EQ(d.st().selHorzEnd, 0);
    }
    {
        Drawn d;
        ZAVOGRAPH_MouseDown(d.g, 100, 100, 0x20);
        ZAVOGRAPH_MouseMove(d.g, 200, 100, 0x20);
        EXPECT_EQ(d.st().selVertBegin, d.st().selVertEnd);
        ZAVOGRAPH_MouseUp(d.g, 200, 100, 0x20);
        EXPECT_EQ(d.st().viewHorzMin, 0);
        EXPECT_EQ(d.st().viewHorzMax, 100);
    }
    {
        // Pan with the pan key: the view stops at the area's edge, span kept.
        Drawn d;
        ZAVOGRAPH_ZoomHorz(d.g, 20, 40);
        d.s.paint(d.g);
        ZAVOGRAPH_AccKeyDown(d.g, 2);
        ZAVOGRAPH_MouseDown(d.g, 100, 100, 0x20);
        EXPECT_EQ(d.g->draw->control.dragMode, 2);
        ZAVOGRAPH_MouseMove(d.g, 700, 100, 0x20);
        EXPECT_NEAR(d.st().viewHorzMin, 0, 1e-9);
        EXPECT_NEAR(d.st().viewHorzMax, 20, 1e-9);
        ZAVOGRAPH_MouseUp(d.g, 300, 100, 0x20);
        ZAVOGRAPH_AccKeyUp(d.g, 2);
    }
    {
        // Double clicks: the left scale resets only the vertical zoom; the title does nothing.
        Drawn d;
        ZAVOGRAPH_SetTitle(d.g, "Spectrum");
        d.s.paint(d.g);
        ZAVOGRAPH_Zoom(d.g, 10, 20, 10, 20);
        d.s.paint(d.g);
        const _ZAVORECT l = d.g->draw->left[0].scale.area;
        ZAVOGRAPH_MouseMove(d.g, l.x + 10, l.y + 10, 0);
        ASSERT_TRUE(ZAVOGRAPH_MouseDblClick(d.g, l.x + 10, l.y + 10, 0x20));
        EXPECT_EQ(d.st().viewVertMax, 100);
        EXPECT_EQ(d.st().viewHorzMax, 20);
        const _ZAVORECT t = d.g->draw->titleRect;
        ZAVOGRAPH_MouseMove(d.g, t.x + 100, t.y + 2, 0);
        EXPECT_EQ(d.g->draw->control.hover, ZAVOGRAPH_OBJ_TITLE);
        ZAVOGRAPH_MouseDblClick(d.g, t.x + 100, t.y + 2, 0x20);
        EXPECT_EQ(d.st().viewHorzMax, 20);
    }
    {
        _ZAVOGRAPHSTATE a, b;
        ZAVOGRAPHSTATE_Reset(&a);
        b = a;
        EXPECT_EQ(ZAVOGRAPHSTATE_EvalChanges(&a, &b), 0);
        b.selHorzEnd = 3;
        EXPECT_EQ(ZAVOGRAPHSTATE_EvalChanges(&a, &b), 8);
        b.viewHorzMax = 1;
        EXPECT_EQ(ZAVOGRAPHSTATE_EvalChanges(&a, &b), -1);
        b = a;
        a.viewVertMin = b.viewVertMin = kNaN;
        EXPECT_EQ(ZAVOGRAPHSTATE_EvalChanges(&a, &b), -1);
    }
    {
        Drawn d;
        Notices n;
        ZAVOGRAPH_AddEventHandler(d.g, Notices::handler, &n);
        ZAVOGRAPH_MouseMove(d.g, 200, 150, 0);
        ZAVOGRAPH_MouseDown(d.g, 200, 150, 0);
        ZAVOGRAPH_MouseUp(d.g, 200, 150, 0);
        ZAVOGRAPH_DelEventHandler(d.g, Notices::handler, &n);
        EXPECT_EQ(n.kinds, (std::vector<int>{1215, 1216, 1217}));
        EXPECT_EQ(n.codes, (std::vector<int>{0x400, 0x400, 0x400}));
        for (void* s : n.senders)
            EXPECT_EQ(s, d.g.g);
    }
    {
        Graph g;
        EXPECT_FALSE(ZAVOGRAPH_MouseDown(g, 1, 1, 0x20));
        EXPECT_FALSE(ZAVOGRAPH_AccKeyDown(g, 2));
        Drawn d;
        ZAVOGRAPH_CreateRealDataSet(d.g, 0, 0);
        ZAVOGRAPH_UpdateDataSet(d.g, 0);
        d.st().updateStartStamp -= 1000;
        d.s.paint(d.g);
        EXPECT_FALSE(ZAVOGRAPH_MouseDown(d.g, 200, 150, 0x20));
        EXPECT_FALSE(ZAVOGRAPH_MouseWheel(d.g, 200, 150, 0, 120));
    }
}

// ---- Drawing ----

TEST(GraphDrawing, Layouts) {
    Graph g;
    Surface s(400, 300);
    setArea(g, 0, 0, 1000);
    setArea(g, 1, 0, 1);
    ASSERT_TRUE(s.paint(g));
    const _ZAVOGRAPHDRAW* d = g->draw;
    auto rect = [](const ZavoGraphArea& a) {
        const _ZAVORECT& r = a.scale.area;
        return std::vector<int>{r.x, r.y, r.width, r.height};
    };
    EXPECT_EQ(rect(d->plot[0]), (std::vector<int>{53, 25, 294, 250}));
    EXPECT_EQ(rect(d->left[0]), (std::vector<int>{5, 25, 48, 250}));
    EXPECT_EQ(rect(d->right[0]), (std::vector<int>{347, 25, 48, 250}));
    EXPECT_EQ(rect(d->top), (std::vector<int>{53, 5, 294, 20}));
    EXPECT_EQ(rect(d->bottom), (std::vector<int>{53, 275, 294, 20}));
    EXPECT_DOUBLE_EQ(static_cast<ZavoGraphTicks*>(d->left[0].data)->step, 0.1);
    EXPECT_DOUBLE_EQ(static_cast<ZavoGraphTicks*>(d->top.data)->step, 100);

    ZAVOGRAPH_SetNumberOfViews(g, 3);
    setArea(g, 1, -7.5f, 9.1666667f);
    g->state.viewVertMin = g->state.viewVertMax = 0;
    s.paint(g);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rect(d->plot[i]), (std::vector<int>{53, 25 + i * 83, 294, 82}));
    EXPECT_EQ(d->bottom.scale.area.y, 273);
    // Views of 82 pixels: 2 units is 9.8 pixels, so the step is 5; one view with 250 pixels takes 2.
    ZAVOGRAPH_SetNumberOfViews(g, 1);
    s.paint(g);
    const auto* t = static_cast<ZavoGraphTicks*>(d->left[0].data);
    EXPECT_DOUBLE_EQ(t->step, 2);
    EXPECT_DOUBLE_EQ(t->values[0], -6);

    ZAVOGRAPH_SetScaleKind(g, 1, 1);
    s.paint(g);
    EXPECT_EQ(static_cast<ZavoGraphTicks*>(d->left[0].data)->count, 0);
}

TEST(GraphDrawing, ColourSlotsAndProgress) {
    Graph g;
    Surface s(400, 300);
    ZAVOGRAPH_SetNumberOfViews(g, 2);
    const float y[] = {1, 2, 3};
    for (int i = 0; i < 34; ++i) {
        ZAVOGRAPH_CreateRealDataSet(g, 0, 0);
        ZAVOGRAPH_SetRealData(g, i, y, 3, 0, 2);
    }
    ZAVOGRAPH_SetDataChannel(g, 0, 35);
    s.paint(g);
    const auto* v0 = static_cast<ZavoGraphDisplay*>(g->draw->plot[0].data);
    const auto* v1 = static_cast<ZavoGraphDisplay*>(g->draw->plot[1].data);
    ASSERT_EQ(v0->curves[0].id, 0);
    EXPECT_EQ(v0->curves[0].slot, 3);
    ASSERT_EQ(v1->count, 2);
    ASSERT_EQ(v1->curves[1].id, 33);
    EXPECT_EQ(v1->curves[1].slot, 1);
    EXPECT_TRUE(v1->curves[1].valid);

    ZAVOGRAPH_UpdateDataSet(g, 1);
    s.paint(g);
    EXPECT_TRUE(ZAVOGRAPH_IsUpdating(g));
    EXPECT_EQ(g->draw->last.updatingCount, 0); // under 200 ms: no progress box
    g->state.updateStartStamp -= 1000;
    s.paint(g);
    EXPECT_GT(g->draw->last.updatingCount, 0);
}

TEST(GraphDrawing, CursorMoveRepaintsOnlyOverlays) {
    Graph g;
    Surface s(400, 300);
    const float y[] = {10, 60, 30, 80};
    ZAVOGRAPH_CreateRealDataSet(g, 1, 0);
    ZAVOGRAPH_SetRealData(g, 0, y, 4, 0, 100);
    setArea(g, 1, 0, 100);
    ZAVOGRAPH_SetDisplayCursorPosition(g, true);
    s.paint(g);
    ZAVOGRAPH_MouseMove(g, 150, 100, 0);
    s.paint(g);
    const QImage a = s.image();
    ZAVOGRAPH_MouseMove(g, 250, 180, 0);
    const _ZAVOGRAPHDRAW* d = g->draw;
    _ZAVOGRAPHSTATE next = g->state;
    next.canvasWidth = 400;
    next.canvasHeight = 300;
    next.windowBackground = d->last.windowBackground;
    EXPECT_EQ(ZAVOGRAPHSTATE_EvalChanges(&d->last, &next), 2);
    s.paint(g);
    const QImage b = s.image();
    // Overlay rectangles of both positions, grown by a pixel.
    std::vector<QRect> allowed;
    for (QPoint p : {QPoint(150, 100), QPoint(250, 180)}) {
        const int dx = p.x() - 53, dy = p.y() - 25;
        allowed.emplace_back(53 + 1 - 1, p.y() - 2, dx + 2, 5);        // horizontal line
        allowed.emplace_back(p.x() - 2, p.y() - 1, 5, 275 - p.y() + 8); // vertical line
        allowed.emplace_back(53 - 48, 25 + dy - 8, 64, 15);             // value box
        allowed.emplace_back(53 + dx - 32, 280, 64, 15);                // x box
    }
    int changed = 0;
    for (int yy = 0; yy < 300; ++yy)
        for (int xx = 0; xx < 400; ++xx)
            if (a.pixel(xx, yy) != b.pixel(xx, yy)) {
                ++changed;
                bool inside = false;
                for (const QRect& r : allowed)
                    inside = inside || r.contains(xx, yy);
                EXPECT_TRUE(inside) << xx << "," << yy;
                if (!inside) return;
            }
    EXPECT_GT(changed, 0);
    // No change: the canvas stays as it is.
    s.paint(g);
    EXPECT_EQ(s.image(), b);
}

TEST(GraphDrawing, CurveMatchesReference) {
    Graph g;
    Surface s(300, 200);
    const float y[] = {10, 70, 20, 90, 40};
    ZAVOGRAPH_CreateRealDataSet(g, 0, 0);
    ZAVOGRAPH_SetRealData(g, 0, y, 5, 0, 100);
    setArea(g, 1, 0, 100);
    ZAVOGRAPH_SetScaleKind(g, 1, 1); // no horizontal grid lines
    ZAVOGRAPH_SetScaleKind(g, 0, 2); // no vertical grid lines
    ASSERT_TRUE(s.paint(g));
    const QImage got = s.image();
    const _ZAVORECT r = g->draw->plot[0].scale.area;
    const ZavoGraphConfig& c = g->draw->config;
    // The outline at the points: one per column, then the closing corners below the plot.
    std::vector<float> sx(r.width), sy(r.width);
    ZAVOGRAPH_ExtractDataWindow(g, 0, sx.data(), sy.data(), r.width, 0, 100);
    const int zero = static_cast<int>(r.height * 100.0 / 100.0);
    QPolygonF poly;
    for (int j = 0; j < r.width; ++j) {
        const int dy = static_cast<int>(zero - r.height * static_cast<double>(sy[j]) / 100.0);
        poly << QPointF(r.x + j + 0.5, r.y + dy + 0.5);
    }
    const double last = poly.back().y(), first = poly.front().y();
    poly << QPointF(r.x + r.width + 0.5, last) << QPointF(r.x + r.width + 0.5, r.y + r.height + 0.5)
         << QPointF(r.x - 0.5, r.y + r.height + 0.5) << QPointF(r.x - 0.5, first);
    QPixmap pm(300, 200);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.fillRect(QRect(r.x, r.y, r.width, r.height), QZAVOPAINTER_toQColor(c.graphBackground));
        p.setClipRect(QRect(r.x, r.y, r.width, r.height));
        QPen pen(QZAVOPAINTER_toQColor(c.contour[0]), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        p.setPen(pen);
        p.setBrush(QZAVOPAINTER_toQColor(c.fill[0]));
        p.drawPolygon(poly, Qt::OddEvenFill);
        p.setRenderHint(QPainter::Antialiasing, true);
        for (int i = 1; i < poly.size(); ++i)
            p.drawLine(QLineF(poly[i - 1], poly[i]));
    }
    const QImage ref = pm.toImage().convertToFormat(got.format());
    int differ = 0, curve = 0;
    const QRgb background = QZAVOPAINTER_toQColor(c.graphBackground).rgba();
    for (int yy = r.y + 1; yy < r.y + r.height - 1; ++yy)
        for (int xx = r.x + 1; xx < r.x + r.width - 1; ++xx) {
            const QRgb a = got.pixel(xx, yy), b = ref.pixel(xx, yy);
            curve += a != background;
            if (std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2 ||
                std::abs(qBlue(a) - qBlue(b)) > 2)
                ++differ;
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(curve, r.width * r.height / 4); // the filled curve covers much of the plot
}

// ---- Configuration ----

TEST(GraphConfig, ProfilesAndReload) {
    ZAVOGRAPHCONFIG_UpdateDrawConfig("light", 0);
    ZavoGraphConfig c = currentConfig();
    EXPECT_EQ(c.graphBackground, 0xffffffffu);
    EXPECT_EQ(c.scaleBorder, 0xff202020u);
    EXPECT_EQ(c.contour[5], 0xffb5925au);

    const char* key = "app.zavoaudio.interface.dark.color.Graph_Contour_02";
    ZKSETTINGS_ChangeEx(nullptr, "%s=%d", key, 0x11223344);
    ZAVOGRAPHDRAW_SetDefaultSettings();
    for (const char* profile : {"light", "dark"}) {
        ZAVOGRAPHCONFIG_UpdateDrawConfig(profile, 0);
        c = currentConfig();
        for (int slot = 6; slot < 32; slot += 4)
            EXPECT_EQ(c.contour[slot], 0x11223344u) << profile << " " << slot;
    }
    ZKSETTINGS_DeleteEx(nullptr, "%s", key);
    ZAVOGRAPHDRAW_SetDefaultSettings();

    // A reload recolours a drawn graph at its next paint.
    ZAVOGRAPHCONFIG_UpdateDrawConfig("dark", 0);
    Graph g;
    Surface s(200, 150);
    s.paint(g);
    const _ZAVORECT r = g->draw->plot[0].scale.area;
    EXPECT_EQ(s.image().pixel(r.x + 2, r.y + 2), QZAVOPAINTER_toQColor(0xff101010u).rgba());
    ZAVOGRAPHCONFIG_UpdateDrawConfig("light", 0);
    s.paint(g);
    EXPECT_EQ(s.image().pixel(r.x + 2, r.y + 2), QZAVOPAINTER_toQColor(0xffffffffu).rgba());
    ZAVOGRAPHCONFIG_UpdateDrawConfig("dark", 0);
}

// ---- Refused input ----

TEST(GraphBadInput, RefusedOrBounded) {
    Graph g;
    Surface s(300, 200);
    ErrorCapture log;
    ZAVOGRAPH_CreateRealDataSet(g, 1, 0);
    const float ok[] = {1, 2, 3};
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct { std::vector<float> x; int result; } cases[] = {
        {{1, nan, 3}, 0}, {{1, inf, 3}, 0}, {{-inf, 2, 3}, 0}, {{2, 2, 3}, 0}, {{3, 2, 1}, 1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ZAVOGRAPH_SetRealXYData(g, 0, c.x.data(), ok, 3), c.result);
        EXPECT_EQ(ZAVOGRAPH_GetDataLength(g, 0), c.result ? 3 : 0);
        s.paint(g);
    }
    EXPECT_FALSE(ZAVOGRAPH_SetRealXYData(g, 0, ok, ok, 0));
    EXPECT_FALSE(ZAVOGRAPH_SetRealData(g, 0, ok, 3, 0, inf));
    EXPECT_FALSE(ZAVOGRAPH_SetRealData(g, 0, ok, 3, 5, 1));
    EXPECT_TRUE(ZAVOGRAPH_SetRealXYData(g, 0, ok, ok, 1));
    // Silence at minus infinity is kept out of the bounds and drawn at the edge.
    const float ys[] = {-inf, 4, nan};
    EXPECT_TRUE(ZAVOGRAPH_SetRealXYData(g, 0, ok, ys, 3));
    EXPECT_EQ(ZAVOGRAPH_GetMinY(g), 4);
    s.paint(g);
    std::vector<float> big(1000000), by(1000000, 1.0f);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<float>((i * 7919) % big.size());
    EXPECT_TRUE(ZAVOGRAPH_SetRealXYData(g, 0, big.data(), by.data(), 1000000));
    EXPECT_FALSE(ZAVOGRAPH_SetRealXYData(g, 0, big.data(), by.data(), int64_t{1} << 40));
    EXPECT_EQ(ZAVOGRAPH_CreateDataSet(g, 0, int64_t{1} << 40), -1);
    s.paint(g);

    for (int views : {-1, 0, 33}) {
        ZAVOGRAPH_SetNumberOfViews(g, views);
        EXPECT_EQ(ZAVOGRAPH_GetNumberOfViews(g), views < 0 ? 0 : views > 32 ? 32 : views);
        s.paint(g);
        ZAVOGRAPH_MouseMove(g, 100, 100, 0);
        ZAVOGRAPH_MouseWheel(g, 100, 100, 0, 1e300);
    }
    ZAVOGRAPH_SetNumberOfViews(g, 1);
    for (double v : {kNaN, kInf, -kInf}) {
        EXPECT_FALSE(ZAVOGRAPH_ZoomHorz(g, 0, v));
        EXPECT_FALSE(ZAVOGRAPH_ZoomVertByFactor(g, v, 0.5));
        EXPECT_FALSE(ZAVOGRAPH_Offset(g, v, 0));
        EXPECT_FALSE(ZAVOGRAPH_UpdateSelection(g, 0, 1, v, 2));
        EXPECT_FALSE(ZAVOGRAPH_SetScaleViewArea(g, 1, 0, static_cast<float>(v)));
        EXPECT_FALSE(ZAVOGRAPH_SetScaleMargin(g, 0, static_cast<float>(v)));
    }
    EXPECT_FALSE(ZAVOGRAPH_SetScaleViewLimit(g, 0, 0, nan));
    setArea(g, 1, -3e38f, 3e38f);
    EXPECT_TRUE(ZAVOGRAPH_ZoomVert(g, -1e308, 1e308));
    s.paint(g);
    setArea(g, 1, 5, 5);
    ZAVOGRAPH_ResetZoom(g);
    s.paint(g);
    for (int kind : {-1, 2, 7}) {
        ZAVOGRAPH_SetScaleKind(g, 0, kind);
        ZAVOGRAPH_SetScaleKind(g, 1, kind);
        s.paint(g);
    }
    ZAVOGRAPH_SetScaleKind(g, 0, 1);
    setArea(g, 0, -50, 0);
    s.paint(g);

    // Texts are cut on a character boundary.
    std::string title;
    for (int i = 0; i < 5000; ++i)
        title += "\xC3\xA9";
    ZAVOGRAPH_SetTitle(g, title.c_str());
    EXPECT_EQ(std::strlen(ZAVOGRAPH_GetTitle(g)), 30u);
    ZAVOGRAPH_SetScaleUnit(g, 0, title.c_str());
    EXPECT_EQ(std::strlen(ZAVOGRAPH_GetScaleUnit(g, 0)), 6u);
    ZAVOGRAPH_SetUpdateString(g, title.c_str());
    s.paint(g);
}

} // namespace
