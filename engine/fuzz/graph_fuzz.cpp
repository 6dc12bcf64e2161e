// Random sequences of graph calls (data, views, zooms, texts, updates) and of mouse, wheel and key
// input, each followed now and then by a paint on a small offscreen canvas.
#include "zavo/zavo_graph.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Reader {
    const uint8_t* data;
    size_t size, pos = 0;
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    int32_t small() { return static_cast<int32_t>(byte()) - 40; }
    int32_t pixel() {
        const uint8_t k = byte();
        if (k == 0) return std::numeric_limits<int32_t>::max();
        if (k == 1) return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(k) * 2 - 20 + (byte() & 1);
    }
    double real() {
        const uint8_t k = byte();
        switch (k) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return -std::numeric_limits<double>::infinity();
        case 3: return 1e308;
        case 4: return -1e308;
        case 5: return 0;
        default: return (static_cast<double>(k) - 128.0) * (1 + byte()) / 16.0;
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "graph_fuzz";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const int w = 40 + in.byte() * 2, h = 40 + in.byte();
    _ZAVOCANVAS* cv = ZAVOCANVAS_CreateCanvasEx(0, w, h, 1.0);
    if (!cv) return 0;
    ZAVOCANVAS_ResizeCanvas(cv, w, h);
    _ZAVOGRAPH* g = ZAVOGRAPH_Create();
    std::vector<float> x, y;
    for (int steps = 0; steps < 64 && in.pos < in.size; ++steps) {
        const int32_t id = in.byte() % 6 - 1;
        switch (in.byte() % 24) {
        case 0: ZAVOGRAPH_CreateRealDataSet(g, in.byte() % 3, in.small()); break;
        case 1: ZAVOGRAPH_CreateDataSet(g, in.byte() % 2, in.small()); break;
        case 2: {
            const int n = in.byte() % 40;
            x.resize(n);
            y.resize(n);
            for (int i = 0; i < n; ++i) {
                x[i] = static_cast<float>(in.real());
                y[i] = static_cast<float>(in.real());
            }
            ZAVOGRAPH_SetRealXYData(g, id, x.data(), y.data(), n);
            break;
        }
        case 3: {
            const int n = in.byte() % 40;
            y.assign(n, static_cast<float>(in.real()));
            for (int i = 0; i < n; ++i)
                y[i] = static_cast<float>(in.real());
            ZAVOGRAPH_SetRealData(g, id, y.data(), n, static_cast<float>(in.real()), static_cast<float>(in.real()));
            break;
        }
        case 4: ZAVOGRAPH_RemoveDataSet(g, id); break;
        case 5: ZAVOGRAPH_SetNumberOfViews(g, in.small()); break;
        case 6: ZAVOGRAPH_SetScaleKind(g, in.byte() % 3, in.byte() % 4 - 1); break;
        case 7: ZAVOGRAPH_SetScaleViewArea(g, in.byte() % 3, static_cast<float>(in.real()), static_cast<float>(in.real())); break;
        case 8: ZAVOGRAPH_SetAutoScale(g, in.byte() % 2, in.byte() & 1); break;
        case 9: ZAVOGRAPH_Zoom(g, in.real(), in.real(), in.real(), in.real()); break;
        case 10: ZAVOGRAPH_ZoomByFactor(g, in.real(), in.real(), in.real()); break;
        case 11: ZAVOGRAPH_Offset(g, in.real(), in.real()); break;
        case 12: ZAVOGRAPH_ResetZoom(g); break;
        case 13: {
            std::string t(in.byte(), static_cast<char>(in.byte()));
            ZAVOGRAPH_SetTitle(g, t.c_str());
            ZAVOGRAPH_SetScaleUnit(g, in.byte() % 2, t.c_str());
            ZAVOGRAPH_SetUpdateString(g, t.c_str());
            break;
        }
        case 14: ZAVOGRAPH_SetScaleDecimalPlaces(g, in.byte() % 2, in.small()); break;
        case 15: ZAVOGRAPH_UpdateDataSet(g, id); break;
        case 16: ZAVOGRAPH_UpdateDataSetProgress(g, id, in.real()); break;
        case 17: ZAVOGRAPH_MouseDown(g, in.pixel(), in.pixel(), in.byte()); break;
        case 18: ZAVOGRAPH_MouseMove(g, in.pixel(), in.pixel(), in.byte()); break;
        case 19: ZAVOGRAPH_MouseUp(g, in.pixel(), in.pixel(), in.byte()); break;
        case 20: ZAVOGRAPH_MouseWheel(g, in.pixel(), in.pixel(), 0, in.real()); break;
        case 21: ZAVOGRAPH_MouseDblClick(g, in.pixel(), in.pixel(), 0x20); break;
        case 22: (in.byte() & 1) ? ZAVOGRAPH_AccKeyDown(g, in.byte()) : ZAVOGRAPH_AccKeyUp(g, in.byte()); break;
        default:
            ZAVOGRAPH_SetDisplayCursorPosition(g, in.byte() & 1);
            ZAVOGRAPH_SetColapseDataSetToAvailableViews(g, in.byte() & 1);
            ZAVOGRAPH_SetDataChannel(g, id, in.small());
            break;
        }
        if (in.byte() % 3 == 0) {
            ZAVOCANVAS_BeginDraw(cv);
            ZAVOGRAPH_Draw(cv, g);
            ZAVOCANVAS_EndDraw(cv);
        }
    }
    ZAVOCANVAS_BeginDraw(cv);
    ZAVOGRAPH_Draw(cv, g);
    ZAVOCANVAS_EndDraw(cv);
    ZAVOGRAPH_Destroy(g);
    ZAVOCANVAS_DestroyCanvas(cv);
    return 0;
}
