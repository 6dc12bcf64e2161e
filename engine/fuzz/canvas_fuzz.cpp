// Random call sequences on small offscreen canvases (ratios 1 and 2), and the input's bytes
// loaded as an image file. Each step takes an operation byte and a few argument bytes.
#include "zavo/zavo_canvas.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>

namespace {

struct Reader {
    const uint8_t* data;
    size_t size, pos = 0;
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    int32_t value() {
        // Small values mostly, with the edges of the range now and then.
        const uint8_t k = byte();
        switch (k & 7) {
        case 0: return -1;
        case 1: return std::numeric_limits<int32_t>::max();
        case 2: return std::numeric_limits<int32_t>::min();
        case 3: return 100000;
        default: return static_cast<int32_t>(byte()) - 20;
        }
    }
    float real() {
        const uint8_t k = byte();
        if (k == 0) return std::numeric_limits<float>::quiet_NaN();
        if (k == 1) return std::numeric_limits<float>::infinity();
        if (k == 2) return 1e30f;
        return static_cast<float>(k) - 40.0f + byte() / 256.0f;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "canvas_fuzz";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    Reader in{data, size};
    const double ratio = (in.byte() & 1) ? 2.0 : 1.0;
    _ZAVOCANVAS* cv = ZAVOCANVAS_CreateCanvasEx(0, 64, 48, ratio);
    if (!cv) return 0;
    ZAVOCANVAS_ResizeCanvas(cv, 64, 48);
    ZAVOCANVAS_BeginDraw(cv);
    float xs[16], ys[16];
    uint32_t rgb[64];
    uint8_t idx[64];
    for (int i = 0; i < 64; ++i) rgb[i] = 0xff000000u | (i * 0x030507u), idx[i] = static_cast<uint8_t>(i * 4);
    ZAVOCANVAS_IMAGE image = ZAVOCANVAS_CreateImage(cv, 5, 3);
    for (int step = 0; step < 64 && in.pos < in.size; ++step) {
        const uint8_t op = in.byte();
        const _ZAVORECT r = ZAVOUTIL_DefineRect(in.value(), in.value(), in.value(), in.value());
        const int n = static_cast<int>(in.byte() % 18) - 1;
        for (int i = 0; i < 16; ++i) xs[i] = in.real(), ys[i] = in.real();
        switch (op % 32) {
        case 0: ZAVOCANVAS_SelectTarget(cv, static_cast<int>(in.byte() % 5) - 1); break;
        case 1: ZAVOCANVAS_DrawLine(cv, r.x, r.y, r.width, r.height); break;
        case 2: ZAVOCANVAS_FillRect(cv, in.value(), xs[0], ys[0], xs[1], ys[1]); break;
        case 3: ZAVOCANVAS_BorderRect(cv, in.value(), xs[0], ys[0], xs[1], ys[1]); break;
        case 4: ZAVOCANVAS_SaveOverlay(cv, r.x, r.y, r.width, r.height); break;
        case 5: ZAVOCANVAS_RestoreOverlay(cv); break;
        case 6: ZAVOCANVAS_RestoreOverlayRect(cv, &r); break;
        case 7: ZAVOCANVAS_MoveBlock2(cv, in.byte() % 4, r.x, r.y, r.width, r.height, in.byte() % 4, in.value(), in.value()); break;
        case 8: ZAVOCANVAS_DrawSymetricPolygon(cv, (op & 32) ? &r : nullptr, xs, ys, n, 0xff00ff00); break;
        case 9: ZAVOCANVAS_DrawPolygonToCache(cv, (op & 32) ? &r : nullptr, xs, ys, n, 0xff0000ff); break;
        case 10: ZAVOCANVAS_DrawCachedPolygons(cv); break;
        case 11: ZAVOCANVAS_DrawPolyline(cv, xs, ys, n); break;
        case 12: ZAVOCANVAS_DrawPolygon(cv, xs, ys, n, 0xffff0000); break;
        case 13: ZAVOCANVAS_OuterShadowColorRect(cv, r.x, r.y, r.width, r.height, in.value(), in.value(), 0xff000000); break;
        case 14: ZAVOCANVAS_InnerShadowRect(cv, r.x, r.y, r.width, r.height, in.value(), in.value()); break;
        case 15: ZAVOCANVAS_DrawRMSColorBar(cv, r.x, r.y, r.width, r.height, xs[0], ys[0]); break;
        case 16: ZAVOCANVAS_DrawRgbImage(cv, r.x, r.y, r.width, r.height, rgb, 8, 8, in.value(), in.value(), in.value(), in.value()); break;
        case 17: ZAVOCANVAS_DrawIndexedImage(cv, r.x, r.y, r.width, r.height, idx, 8, 8, in.value(), in.value(), in.value(), in.value(), in.byte(), false, nullptr); break;
        case 18: ZAVOCANVAS_TileImage(cv, image, r); break;
        case 19: ZAVOCANVAS_PasteImageScaledEx(cv, image, in.value(), in.value(), in.value(), in.value(), r.x, r.y, r.width, r.height); break;
        case 20: ZAVOCANVAS_SetDrawArea(cv, &r); break;
        case 21: ZAVOCANVAS_ClearDrawArea(cv); break;
        case 22: ZAVOCANVAS_CopyCanvas(cv, in.byte() % 4, in.byte() % 4); break;
        case 23: ZAVOCANVAS_ResizeCanvas(cv, in.byte(), in.byte()); break;
        case 24: {
            char text[12];
            for (char& ch : text) ch = static_cast<char>(in.byte());
            text[11] = 0;
            ZAVOCANVAS_FillRectangleText(cv, &r, text, in.byte());
            ZAVOCANVAS_TextOutInWidth(cv, r.x, r.y, r.width, text);
            break;
        }
        case 25: ZAVOCANVAS_DrawHandlerBox(cv, &r, &r, rgb); break;
        case 26: ZAVOCANVAS_DrawArrowUp(cv, &r); break;
        case 27: ZAVOCANVAS_DrawEllipse(cv, xs[0], ys[0], xs[1], ys[1]); break;
        case 28: ZAVOCANVAS_SetLineStyle(cv, in.byte() % 6, xs[2]); break;
        case 29: ZAVOCANVAS_SetBrushPattern(cv, in.byte() % 20); break;
        case 30: ZAVOCANVAS_EndDraw(cv), ZAVOCANVAS_BeginDraw(cv); break;
        default: ZAVOCANVAS_Clear(cv); break;
        }
    }
    ZAVOCANVAS_DestroyImage(image);
    ZAVOCANVAS_SelectTarget(cv, -1);
    ZAVOCANVAS_EndDraw(cv);
    ZAVOCANVAS_DestroyCanvas(cv);

    // The bytes as an image file.
    char path[] = "/tmp/canvas_fuzz_XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
        const ssize_t written = write(fd, data, size);
        close(fd);
        if (written == static_cast<ssize_t>(size)) {
            if (ZAVOCANVAS_IMAGE img = ZAVOCANVAS_LoadImageFromFileEx(path, 2.0)) ZAVOCANVAS_DestroyImage(img);
        }
        unlink(path);
    }
    return 0;
}
