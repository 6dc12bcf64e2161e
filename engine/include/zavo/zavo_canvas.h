/* The drawing canvas: off-screen images at a device pixel ratio, drawn through one painter that
   moves between them, and the Qt painter back end behind it. Painters are QPainter pointers passed
   untyped. Main (GUI) thread only. Without a QGuiApplication, canvases, font measures and image
   loads answer null or 0 with a log line. Colours are 0xAABBGGRR words. */
#ifndef ZAVO_ZAVO_CANVAS_H
#define ZAVO_ZAVO_CANVAS_H

#include <stdbool.h>
#include <stdint.h>

#include "zavokit/zk_curves.h"
#include "zavo/zavo_base.h"
#include "zavo/zavo_paint.h"
#include "zavo/zavo_util.h"

ZK_BEGIN_DECLS

typedef struct _ZAVOCANVAS _ZAVOCANVAS;
typedef struct _ZAVOCANVASQT _ZAVOCANVASQT;
typedef void* ZAVOCANVAS_ICON;  /* a QIcon */
typedef void* ZAVOCANVAS_IMAGE; /* a QPixmap */

enum {
    ZAVOCANVAS_TARGET_CURRENT = -1,
    ZAVOCANVAS_TARGET_MAIN = 1,
    ZAVOCANVAS_TARGET_MEMORY = 2,
    ZAVOCANVAS_TARGET_OVERLAY = 3
};

/* ---- Interface -------------------------------------------------------------------------- */

ZAVO_API _ZAVOCANVAS* ZAVOCANVAS_CreateCanvasEx(int kind, int32_t width, int32_t height, double pixelRatio);
ZAVO_API ReturnStatus ZAVOCANVAS_DestroyCanvas(_ZAVOCANVAS* canvas);
ZAVO_API ReturnStatus ZAVOCANVAS_ResizeCanvas(_ZAVOCANVAS* canvas, int32_t width, int32_t height);
ZAVO_API double ZAVOCANVAS_PixelRatio(_ZAVOCANVAS* canvas);
ZAVO_API ReturnStatus ZAVOCANVAS_GetDimension(_ZAVOCANVAS* canvas, int32_t* width, int32_t* height);
ZAVO_API ReturnStatus ZAVOCANVAS_GetDimensionF(_ZAVOCANVAS* canvas, float* width, float* height);
ZAVO_API ReturnStatus ZAVOCANVAS_GetMaxDimension(_ZAVOCANVAS* canvas, int32_t* width, int32_t* height);
ZAVO_API ReturnStatus ZAVOCANVAS_BeginDraw(_ZAVOCANVAS* canvas);
ZAVO_API ReturnStatus ZAVOCANVAS_EndDraw(_ZAVOCANVAS* canvas);
ZAVO_API ReturnStatus ZAVOCANVAS_SetPainter(_ZAVOCANVAS* canvas, void* painter);
ZAVO_API ReturnStatus ZAVOCANVAS_ClearPainter(_ZAVOCANVAS* canvas);
ZAVO_API void* ZAVOCANVAS_GetActivePainter(_ZAVOCANVAS* canvas);
ZAVO_API ReturnStatus ZAVOCANVAS_SelectTarget(_ZAVOCANVAS* canvas, int target);
ZAVO_API ReturnStatus ZAVOCANVAS_Paint(_ZAVOCANVAS* canvas, void* painter, int32_t x, int32_t y, int32_t width,
                                       int32_t height);
ZAVO_API ReturnStatus ZAVOCANVAS_UseLowProfile(_ZAVOCANVAS* canvas, bool flag);
ZAVO_API ReturnStatus ZAVOCANVAS_SetDrawObject(_ZAVOCANVAS* canvas, void* object);
ZAVO_API void* ZAVOCANVAS_GetDrawObject(_ZAVOCANVAS* canvas);
ZAVO_API ReturnStatus ZAVOCANVAS_Clear(_ZAVOCANVAS* canvas);
ZAVO_API ReturnStatus ZAVOCANVAS_CopyCanvas(_ZAVOCANVAS* canvas, int source, int destination);
ZAVO_API ReturnStatus ZAVOCANVAS_SaveContext(_ZAVOCANVAS* canvas);
ZAVO_API ReturnStatus ZAVOCANVAS_RestoreContext(_ZAVOCANVAS* canvas);
ZAVO_API ReturnStatus ZAVOCANVAS_SetDrawArea(_ZAVOCANVAS* canvas, const _ZAVORECT* rect);
ZAVO_API ReturnStatus ZAVOCANVAS_ClearDrawArea(_ZAVOCANVAS* canvas);

ZAVO_API ReturnStatus ZAVOCANVAS_SaveOverlay(_ZAVOCANVAS* canvas, int32_t x, int32_t y, int32_t width, int32_t height);
ZAVO_API ReturnStatus ZAVOCANVAS_SaveOverlayRect(_ZAVOCANVAS* canvas, const _ZAVORECT* rect);
ZAVO_API ReturnStatus ZAVOCANVAS_RestoreOverlay(_ZAVOCANVAS* canvas);
ZAVO_API ReturnStatus ZAVOCANVAS_RestoreOverlayRect(_ZAVOCANVAS* canvas, const _ZAVORECT* rect);
ZAVO_API ReturnStatus ZAVOCANVAS_ResetOverlay(_ZAVOCANVAS* canvas);
ZAVO_API ReturnStatus ZAVOCANVAS_MoveBlock(_ZAVOCANVAS* canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                                           int32_t newX, int32_t newY);
ZAVO_API ReturnStatus ZAVOCANVAS_MoveBlock2(_ZAVOCANVAS* canvas, int source, int32_t x, int32_t y, int32_t width,
                                            int32_t height, int destination, int32_t newX, int32_t newY);

ZAVO_API ReturnStatus ZAVOCANVAS_DrawPoint(_ZAVOCANVAS* canvas, int32_t x, int32_t y, uint32_t color);
ZAVO_API ReturnStatus ZAVOCANVAS_InitPath(_ZAVOCANVAS* canvas);
ZAVO_API ReturnStatus ZAVOCANVAS_ClosePath(_ZAVOCANVAS* canvas);
ZAVO_API ReturnStatus ZAVOCANVAS_MoveTo(_ZAVOCANVAS* canvas, int32_t x, int32_t y);
ZAVO_API ReturnStatus ZAVOCANVAS_LineTo(_ZAVOCANVAS* canvas, int32_t x, int32_t y);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawLine(_ZAVOCANVAS* canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawLineF(_ZAVOCANVAS* canvas, float x1, float y1, float x2, float y2);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawRectLeftBorderLine(_ZAVOCANVAS* canvas, const _ZAVORECT* rect);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawRectRightBorderLine(_ZAVOCANVAS* canvas, const _ZAVORECT* rect);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawRectTopBorderLine(_ZAVOCANVAS* canvas, const _ZAVORECT* rect);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawRectBottomBorderLine(_ZAVOCANVAS* canvas, const _ZAVORECT* rect);
ZAVO_API ReturnStatus ZAVOCANVAS_SetLineStyle(_ZAVOCANVAS* canvas, int style, float width);
ZAVO_API ReturnStatus ZAVOCANVAS_SetBrushPattern(_ZAVOCANVAS* canvas, int pattern);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawPolyline(_ZAVOCANVAS* canvas, const float* x, const float* y, int count);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawPolyline2(_ZAVOCANVAS* canvas, const float* x, const float* y, int count);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawPolygon(_ZAVOCANVAS* canvas, const float* x, const float* y, int count,
                                             uint32_t color);
/* The polygon through (x + i, y[i]) for i < count closed along the row base, drawn as DrawPolygon draws
   it; the fill paints each column once, from the curve to the base. */
ZAVO_API ReturnStatus ZAVOCANVAS_DrawCurveArea(_ZAVOCANVAS* canvas, int32_t x, const float* y, int count, float base,
                                               uint32_t color);
/* The waveform envelope: count points, the upper edge left to right, then the lower right to left. */
ZAVO_API ReturnStatus ZAVOCANVAS_DrawSymetricPolygon(_ZAVOCANVAS* canvas, const _ZAVORECT* area, const float* x,
                                                     const float* y, int count, uint32_t color);
ZAVO_API ReturnStatus ZAVOCANVAS_InitializePolygonCache(_ZAVOCANVAS* canvas);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawPolygonToCache(_ZAVOCANVAS* canvas, const _ZAVORECT* area, const float* x,
                                                    const float* y, int count, uint32_t color);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawCachedPolygons(_ZAVOCANVAS* canvas);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawEllipse(_ZAVOCANVAS* canvas, float cx, float cy, float rx, float ry);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawArrowLeft(_ZAVOCANVAS* canvas, const _ZAVORECT* rect);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawArrowRight(_ZAVOCANVAS* canvas, const _ZAVORECT* rect);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawArrowUp(_ZAVOCANVAS* canvas, const _ZAVORECT* rect);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawArrowDown(_ZAVOCANVAS* canvas, const _ZAVORECT* rect);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawCurve(_ZAVOCANVAS* canvas, const _ZAVORECT* area, const _ZKCURVE* curve,
                                           bool mirrored);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawCurveEx(_ZAVOCANVAS* canvas, const _ZAVORECT* area, const _ZKCURVE* curve,
                                             bool mirrored, bool downward, const _ZAVORECT* clip);

ZAVO_API ReturnStatus ZAVOCANVAS_SelectColor(_ZAVOCANVAS* canvas, uint32_t color);
ZAVO_API ReturnStatus ZAVOCANVAS_SelectShadowColor(_ZAVOCANVAS* canvas, uint32_t color);
ZAVO_API ReturnStatus ZAVOCANVAS_SelectFontColor(_ZAVOCANVAS* canvas, uint32_t color);
ZAVO_API ReturnStatus ZAVOCANVAS_SelectGradient(_ZAVOCANVAS* canvas, uint32_t first, uint32_t second);
ZAVO_API float ZAVOCANVAS_SetAlphaFactor(_ZAVOCANVAS* canvas, float factor);
ZAVO_API float ZAVOCANVAS_Opacity(_ZAVOCANVAS* canvas);
ZAVO_API float ZAVOCANVAS_SetOpacity(_ZAVOCANVAS* canvas, float opacity);

/* Shape flags: bits 0-9 corner value; 0x10000/0x20000/0x40000/0x80000 square top-left, top-right,
   bottom-left, bottom-right corners; shadows: 0x1000..0x8000 corner pieces left out,
   0x100000..0x800000 left, top, right, bottom bands left out, bits 24-31 alpha. */
ZAVO_API ReturnStatus ZAVOCANVAS_FillRect(_ZAVOCANVAS* canvas, uint32_t flags, float x, float y, float width,
                                          float height);
ZAVO_API ReturnStatus ZAVOCANVAS_ContourRect(_ZAVOCANVAS* canvas, uint32_t flags, float x, float y, float width,
                                             float height);
ZAVO_API ReturnStatus ZAVOCANVAS_BorderRect(_ZAVOCANVAS* canvas, uint32_t flags, float x, float y, float width,
                                            float height);
ZAVO_API ReturnStatus ZAVOCANVAS_FillHorzGradientRect(_ZAVOCANVAS* canvas, int32_t x, int32_t y, int32_t width,
                                                      int32_t height, uint32_t flags);
ZAVO_API ReturnStatus ZAVOCANVAS_FillVertGradientRect(_ZAVOCANVAS* canvas, int32_t x, int32_t y, int32_t width,
                                                      int32_t height, uint32_t flags);
ZAVO_API ReturnStatus ZAVOCANVAS_OuterShadowColorRect(_ZAVOCANVAS* canvas, int32_t x, int32_t y, int32_t width,
                                                      int32_t height, int32_t size, uint32_t flags, uint32_t color);
ZAVO_API ReturnStatus ZAVOCANVAS_InnerShadowColorRect(_ZAVOCANVAS* canvas, int32_t x, int32_t y, int32_t width,
                                                      int32_t height, int32_t size, uint32_t flags, uint32_t color);
ZAVO_API ReturnStatus ZAVOCANVAS_OuterShadowRect(_ZAVOCANVAS* canvas, int32_t x, int32_t y, int32_t width,
                                                 int32_t height, int32_t size, uint32_t flags);
ZAVO_API ReturnStatus ZAVOCANVAS_InnerShadowRect(_ZAVOCANVAS* canvas, int32_t x, int32_t y, int32_t width,
                                                 int32_t height, int32_t size, uint32_t flags);
/* direction 0x100, 0x200, 0x400 or 0x800. */
ZAVO_API ReturnStatus ZAVOCANVAS_DrawAlphaRect(_ZAVOCANVAS* canvas, int32_t x, int32_t y, int32_t width,
                                               int32_t height, int direction);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawRMSColorBar(_ZAVOCANVAS* canvas, int32_t x, int32_t y, int32_t width,
                                                 int32_t height, double lowest, double highest);
ZAVO_API ReturnStatus ZAVOCANVAS_BevelRect(_ZAVOCANVAS* canvas, int32_t x, int32_t y, int32_t width, int32_t height);
ZAVO_API ReturnStatus ZAVOCANVAS_SelectedBevelRect(_ZAVOCANVAS* canvas, int32_t x, int32_t y, int32_t width,
                                                   int32_t height);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawHandlerBox(_ZAVOCANVAS* canvas, const _ZAVORECT* first, const _ZAVORECT* second,
                                                const uint32_t* color);

ZAVO_API ReturnStatus ZAVOCANVAS_SelectFont(_ZAVOCANVAS* canvas, const _ZAVOCANVASFONT* font);
ZAVO_API ReturnStatus ZAVOCANVAS_TextOut(_ZAVOCANVAS* canvas, int32_t x, int32_t y, const char* text);
ZAVO_API ReturnStatus ZAVOCANVAS_TextOutInWidth(_ZAVOCANVAS* canvas, int32_t x, int32_t y, int32_t width,
                                                const char* text);
ZAVO_API ReturnStatus ZAVOCANVAS_TextOutVertical(_ZAVOCANVAS* canvas, int32_t x, int32_t y, const char* text);
/* flags: Qt alignment and text flags. */
ZAVO_API ReturnStatus ZAVOCANVAS_DrawText(_ZAVOCANVAS* canvas, const _ZAVORECT* rect, const char* text, int flags);
ZAVO_API int32_t ZAVOCANVAS_TextWidth(_ZAVOCANVAS* canvas, const char* text);
ZAVO_API int32_t ZAVOCANVAS_TextHeight(_ZAVOCANVAS* canvas, const char* text);
/* flags: bits 0-1 alignment (0 centred, 2 right, else left), 0x4 ellipsis line, 0x10 one elided line. */
ZAVO_API ReturnStatus ZAVOCANVAS_FillRectangleText(_ZAVOCANVAS* canvas, const _ZAVORECT* rect, const char* text,
                                                   uint32_t flags);
ZAVO_API int32_t ZAVOCANVAS_DrawChar(_ZAVOCANVAS* canvas, int32_t x, int32_t y, uint32_t character,
                                     int32_t minimumWidth);
ZAVO_API int32_t ZAVOCANVAS_CharWidth(_ZAVOCANVAS* canvas, uint32_t character, int32_t minimumWidth);
/* Point sizes stay in 0.25..512; empty texts and boxes that are not positive keep the size and answer 0. */
ZAVO_API ReturnStatus ZAVOCANVAS_AdjustFontSizeForHeight(_ZAVOCANVASFONT* font, const char* text, double height);
ZAVO_API ReturnStatus ZAVOCANVAS_AdjustFontSize(_ZAVOCANVASFONT* font, const char* text, double width,
                                                double height);

/* Icon modes 0 normal, 1 disabled, 2 active, 3 selected; states 0 on, 1 off. */
ZAVO_API ZAVOCANVAS_ICON ZAVOCANVAS_LoadIconFromFile(const char* path);
ZAVO_API ReturnStatus ZAVOCANVAS_DestroyIcon(ZAVOCANVAS_ICON icon);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawIcon(_ZAVOCANVAS* canvas, ZAVOCANVAS_ICON icon, int32_t x, int32_t y,
                                          int32_t width, int32_t height, int mode);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawIconEx(_ZAVOCANVAS* canvas, ZAVOCANVAS_ICON icon, int32_t x, int32_t y,
                                            int32_t width, int32_t height, int mode, int state);
ZAVO_API ZAVOCANVAS_IMAGE ZAVOCANVAS_LoadImageFromFileEx(const char* path, double pixelRatio);
ZAVO_API ZAVOCANVAS_IMAGE ZAVOCANVAS_CreateImage(_ZAVOCANVAS* canvas, int32_t width, int32_t height);
ZAVO_API ReturnStatus ZAVOCANVAS_DestroyImage(ZAVOCANVAS_IMAGE image);
ZAVO_API int32_t ZAVOCANVAS_ImageWidth(ZAVOCANVAS_IMAGE image);
ZAVO_API int32_t ZAVOCANVAS_ImageHeight(ZAVOCANVAS_IMAGE image);
ZAVO_API ReturnStatus ZAVOCANVAS_PasteImage(_ZAVOCANVAS* canvas, ZAVOCANVAS_IMAGE image, int32_t x, int32_t y);
ZAVO_API ReturnStatus ZAVOCANVAS_PasteImageWithAlpha(_ZAVOCANVAS* canvas, ZAVOCANVAS_IMAGE image, int32_t x,
                                                     int32_t y, double opacity);
ZAVO_API ReturnStatus ZAVOCANVAS_PasteImageScaledEx(_ZAVOCANVAS* canvas, ZAVOCANVAS_IMAGE image, int32_t sx,
                                                    int32_t sy, int32_t sw, int32_t sh, int32_t x, int32_t y,
                                                    int32_t width, int32_t height);
ZAVO_API ReturnStatus ZAVOCANVAS_PasteImageScaled(_ZAVOCANVAS* canvas, ZAVOCANVAS_IMAGE image, int32_t x, int32_t y,
                                                  int32_t width, int32_t height);
ZAVO_API ReturnStatus ZAVOCANVAS_TileImage(_ZAVOCANVAS* canvas, ZAVOCANVAS_IMAGE image, _ZAVORECT rect);
/* pixels: premultiplied 32-bit ARGB rows; source y counts from the bottom row. */
ZAVO_API ReturnStatus ZAVOCANVAS_DrawRgbImage(_ZAVOCANVAS* canvas, int32_t x, int32_t y, int32_t width,
                                              int32_t height, const uint32_t* pixels, int32_t imageWidth,
                                              int32_t imageHeight, int32_t sx, int32_t sy, int32_t sw, int32_t sh);
/* pixels: one byte per pixel, rows rounded up to 4 bytes. */
ZAVO_API ReturnStatus ZAVOCANVAS_DrawIndexedImage(_ZAVOCANVAS* canvas, int32_t x, int32_t y, int32_t width,
                                                  int32_t height, const uint8_t* pixels, int32_t imageWidth,
                                                  int32_t imageHeight, int32_t sx, int32_t sy, int32_t sw,
                                                  int32_t sh, ZAVOCOLORMAP map, bool invert,
                                                  const _ZAVOCUSTOMCOLORMAP* custom);
ZAVO_API ReturnStatus ZAVOCANVAS_DrawImage(_ZAVOCANVAS* canvas, int32_t x, int32_t y, int32_t width, int32_t height,
                                           const char* path);

ZAVO_API int ZAVOCANVAS_GetDisplayWidth(void);
ZAVO_API int ZAVOCANVAS_GetDisplayHeight(void);
/* Native accelerator-key translation: not supported here; logs a warning and answers null. */
ZAVO_API void* ZAVOCANVAS_TranslateAccKeys(void* a, void* b, void* c, void* d, void* e, void* f);

/* ---- Qt painter back end ---------------------------------------------------------------- */

ZAVO_API _ZAVOCANVASQT* ZAVOCANVASQT_CreateCanvas(int kind, int32_t width, int32_t height, double pixelRatio);
ZAVO_API ReturnStatus ZAVOCANVASQT_DestroyCanvas(_ZAVOCANVASQT* c);
ZAVO_API double ZAVOCANVASQT_PixelRatio(_ZAVOCANVASQT* c);
ZAVO_API ReturnStatus ZAVOCANVASQT_ResizeCanvas(_ZAVOCANVASQT* c, int32_t width, int32_t height);
ZAVO_API ReturnStatus ZAVOCANVASQT_GetDimension(_ZAVOCANVASQT* c, int32_t* width, int32_t* height);
ZAVO_API ReturnStatus ZAVOCANVASQT_GetDimensionF(_ZAVOCANVASQT* c, float* width, float* height);
ZAVO_API ReturnStatus ZAVOCANVASQT_GetMaxDimension(_ZAVOCANVASQT* c, int32_t* width, int32_t* height);
ZAVO_API ReturnStatus ZAVOCANVASQT_BeginDraw(_ZAVOCANVASQT* c);
ZAVO_API ReturnStatus ZAVOCANVASQT_EndDraw(_ZAVOCANVASQT* c);
ZAVO_API ReturnStatus ZAVOCANVASQT_SetPainter(_ZAVOCANVASQT* c, void* painter);
ZAVO_API ReturnStatus ZAVOCANVASQT_ClearPainter(_ZAVOCANVASQT* c);
ZAVO_API void* ZAVOCANVASQT_GetActivePainter(_ZAVOCANVASQT* c);
ZAVO_API ReturnStatus ZAVOCANVASQT_SelectTarget(_ZAVOCANVASQT* c, int target);
ZAVO_API ReturnStatus ZAVOCANVASQT_Paint(_ZAVOCANVASQT* c, void* painter, int32_t x, int32_t y, int32_t width,
                                         int32_t height);
ZAVO_API ReturnStatus ZAVOCANVASQT_UseLowProfile(_ZAVOCANVASQT* c, bool flag);
ZAVO_API ReturnStatus ZAVOCANVASQT_SetDrawObject(_ZAVOCANVASQT* c, void* object);
ZAVO_API void* ZAVOCANVASQT_GetDrawObject(_ZAVOCANVASQT* c);
ZAVO_API ReturnStatus ZAVOCANVASQT_Clear(_ZAVOCANVASQT* c);
ZAVO_API ReturnStatus ZAVOCANVASQT_CopyCanvas(_ZAVOCANVASQT* c, int source, int destination);
ZAVO_API ReturnStatus ZAVOCANVASQT_SaveContext(_ZAVOCANVASQT* c);
ZAVO_API ReturnStatus ZAVOCANVASQT_RestoreContext(_ZAVOCANVASQT* c);
ZAVO_API ReturnStatus ZAVOCANVASQT_SetDrawArea(_ZAVOCANVASQT* c, const _ZAVORECT* rect);
ZAVO_API ReturnStatus ZAVOCANVASQT_ClearDrawArea(_ZAVOCANVASQT* c);
ZAVO_API ReturnStatus ZAVOCANVASQT_SetLineStyle(_ZAVOCANVASQT* c, int style, float width);
ZAVO_API ReturnStatus ZAVOCANVASQT_SetBrushPattern(_ZAVOCANVASQT* c, int pattern);
ZAVO_API ReturnStatus ZAVOCANVASQT_SelectColor(_ZAVOCANVASQT* c, uint32_t color);
ZAVO_API ReturnStatus ZAVOCANVASQT_SelectShadowColor(_ZAVOCANVASQT* c, uint32_t color);
ZAVO_API ReturnStatus ZAVOCANVASQT_SelectFontColor(_ZAVOCANVASQT* c, uint32_t color);
ZAVO_API ReturnStatus ZAVOCANVASQT_SelectGradient(_ZAVOCANVASQT* c, uint32_t first, uint32_t second);
ZAVO_API float ZAVOCANVASQT_SetAlphaFactor(_ZAVOCANVASQT* c, float factor);
ZAVO_API float ZAVOCANVASQT_Opacity(_ZAVOCANVASQT* c);
ZAVO_API float ZAVOCANVASQT_SetOpacity(_ZAVOCANVASQT* c, float opacity);
ZAVO_API ReturnStatus ZAVOCANVASQT_SaveOverlay(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t width, int32_t height);
ZAVO_API ReturnStatus ZAVOCANVASQT_RestoreOverlay(_ZAVOCANVASQT* c);
ZAVO_API ReturnStatus ZAVOCANVASQT_RestoreOverlayRect(_ZAVOCANVASQT* c, const _ZAVORECT* rect);
ZAVO_API ReturnStatus ZAVOCANVASQT_ResetOverlay(_ZAVOCANVASQT* c);
ZAVO_API ReturnStatus ZAVOCANVASQT_MoveBlock(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t width, int32_t height);
ZAVO_API ReturnStatus ZAVOCANVASQT_MoveBlock2(_ZAVOCANVASQT* c, int source, int32_t x, int32_t y, int32_t width,
                                              int32_t height, int destination, int32_t newX, int32_t newY);

ZAVO_API ReturnStatus ZAVOCANVASQT_DrawLine(_ZAVOCANVASQT* c, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawLineF(_ZAVOCANVASQT* c, float x1, float y1, float x2, float y2);
ZAVO_API ReturnStatus ZAVOCANVASQT_MoveTo(_ZAVOCANVASQT* c, int32_t x, int32_t y);
ZAVO_API ReturnStatus ZAVOCANVASQT_LineTo(_ZAVOCANVASQT* c, int32_t x, int32_t y);
ZAVO_API ReturnStatus ZAVOCANVASQT_InitPath(_ZAVOCANVASQT* c);
ZAVO_API ReturnStatus ZAVOCANVASQT_ClosePath(_ZAVOCANVASQT* c);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawPoint(_ZAVOCANVASQT* c, int32_t x, int32_t y, uint32_t color);
ZAVO_API ReturnStatus ZAVOCANVASQT_FillRect(_ZAVOCANVASQT* c, int corner, uint32_t squareCorners, uint32_t flags,
                                            float x, float y, float width, float height);
ZAVO_API ReturnStatus ZAVOCANVASQT_BorderRect(_ZAVOCANVASQT* c, int corner, uint32_t squareCorners, uint32_t flags,
                                              float x, float y, float width, float height);
ZAVO_API ReturnStatus ZAVOCANVASQT_FillVertGradientRect(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t width,
                                                        int32_t height, uint32_t flags);
ZAVO_API ReturnStatus ZAVOCANVASQT_FillHorzGradientRect(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t width,
                                                        int32_t height, uint32_t flags);
ZAVO_API ReturnStatus ZAVOCANVASQT_OuterShadowColorRect(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t width,
                                                        int32_t height, int32_t size, int corner, uint32_t corners,
                                                        uint32_t sides, int alpha, uint32_t color);
ZAVO_API ReturnStatus ZAVOCANVASQT_InnerShadowColorRect(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t width,
                                                        int32_t height, int32_t size, int corner, uint32_t corners,
                                                        uint32_t sides, int alpha, uint32_t color);
ZAVO_API ReturnStatus ZAVOCANVASQT_OuterShadowRect(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t width,
                                                   int32_t height, int32_t size, int corner, uint32_t corners,
                                                   uint32_t sides, int alpha);
ZAVO_API ReturnStatus ZAVOCANVASQT_InnerShadowRect(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t width,
                                                   int32_t height, int32_t size, int corner, uint32_t corners,
                                                   uint32_t sides, int alpha);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawAlphaRect(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t width,
                                                 int32_t height, int direction);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawRMSColorBar(_ZAVOCANVASQT* c, double x, double y, double width, double rows,
                                                   double lowest, double highest);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawArrowLeft(_ZAVOCANVASQT* c, const _ZAVORECT* rect);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawArrowRight(_ZAVOCANVASQT* c, const _ZAVORECT* rect);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawArrowUp(_ZAVOCANVASQT* c, const _ZAVORECT* rect);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawArrowDown(_ZAVOCANVASQT* c, const _ZAVORECT* rect);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawEllipse(_ZAVOCANVASQT* c, float cx, float cy, float rx, float ry);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawPolyline(_ZAVOCANVASQT* c, const float* x, const float* y, int count);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawPolyline2(_ZAVOCANVASQT* c, const float* x, const float* y, int count);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawPolygon(_ZAVOCANVASQT* c, const float* x, const float* y, int count,
                                               uint32_t color);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawCurveArea(_ZAVOCANVASQT* c, int32_t x, const float* y, int count, float base,
                                                 uint32_t color);
ZAVO_API ReturnStatus ZAVOCANVASQT_InitializePolygonCache(_ZAVOCANVASQT* c);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawPolygonToCache(_ZAVOCANVASQT* c, const _ZAVORECT* area, const float* x,
                                                      const float* y, int count, uint32_t color);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawCachedPolygons(_ZAVOCANVASQT* c);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawSymetricPolygon(_ZAVOCANVASQT* c, const _ZAVORECT* area, const float* x,
                                                       const float* y, int count, uint32_t color);

ZAVO_API ReturnStatus ZAVOCANVASQT_SelectFont(_ZAVOCANVASQT* c, const _ZAVOCANVASFONT* font);
ZAVO_API ReturnStatus ZAVOCANVASQT_TextOut(_ZAVOCANVASQT* c, int32_t x, int32_t y, const char* text);
ZAVO_API ReturnStatus ZAVOCANVASQT_TextOutInWidth(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t width,
                                                  const char* text);
ZAVO_API ReturnStatus ZAVOCANVASQT_TextOutVertical(_ZAVOCANVASQT* c, int32_t x, int32_t y, const char* text);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawText(_ZAVOCANVASQT* c, const _ZAVORECT* rect, const char* text, int flags);
ZAVO_API int32_t ZAVOCANVASQT_TextWidth(_ZAVOCANVASQT* c, const char* text);
ZAVO_API int32_t ZAVOCANVASQT_TextHeight(_ZAVOCANVASQT* c);
ZAVO_API ReturnStatus ZAVOCANVASQT_FillRectangleText(_ZAVOCANVASQT* c, const _ZAVORECT* rect, const char* text,
                                                     uint32_t flags);
ZAVO_API ReturnStatus ZAVOCANVASQT_AdjustFontSizeForHeight(_ZAVOCANVASFONT* font, const char* text, double height);
ZAVO_API ReturnStatus ZAVOCANVASQT_AdjustFontSize(_ZAVOCANVASFONT* font, const char* text, double width,
                                                  double height);
/* The text with its phonetic escapes decoded, in a malloc'ed buffer the caller frees; null for null. */
ZAVO_API char* ZAVOCANVASQT_DecodeText(const char* text);

ZAVO_API ZAVOCANVAS_ICON ZAVOCANVASQT_LoadIconFromFile(const char* path);
ZAVO_API ReturnStatus ZAVOCANVASQT_DestroyIcon(ZAVOCANVAS_ICON icon);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawIcon(_ZAVOCANVASQT* c, ZAVOCANVAS_ICON icon, int32_t x, int32_t y,
                                            int32_t width, int32_t height, int mode, int state);
ZAVO_API ZAVOCANVAS_IMAGE ZAVOCANVASQT_LoadImageFromFile(const char* path, double pixelRatio);
ZAVO_API ZAVOCANVAS_IMAGE ZAVOCANVASQT_CreateImage(_ZAVOCANVASQT* c, int32_t width, int32_t height);
ZAVO_API ReturnStatus ZAVOCANVASQT_DestroyImage(ZAVOCANVAS_IMAGE image);
ZAVO_API int32_t ZAVOCANVASQT_ImageWidth(ZAVOCANVAS_IMAGE image);
ZAVO_API int32_t ZAVOCANVASQT_ImageHeight(ZAVOCANVAS_IMAGE image);
ZAVO_API ReturnStatus ZAVOCANVASQT_PasteImage(_ZAVOCANVASQT* c, ZAVOCANVAS_IMAGE image, int32_t x, int32_t y);
ZAVO_API ReturnStatus ZAVOCANVASQT_PasteImageWithAlpha(_ZAVOCANVASQT* c, ZAVOCANVAS_IMAGE image, int32_t x,
                                                       int32_t y, double opacity);
ZAVO_API ReturnStatus ZAVOCANVASQT_PasteImageScaled(_ZAVOCANVASQT* c, ZAVOCANVAS_IMAGE image, int32_t sx, int32_t sy,
                                                    int32_t sw, int32_t sh, int32_t x, int32_t y, int32_t width,
                                                    int32_t height);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawRgbImage(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t width,
                                                int32_t height, const uint32_t* pixels, int32_t imageWidth,
                                                int32_t imageHeight, int32_t sx, int32_t sy, int32_t sw, int32_t sh);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawIndexedImage(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t width,
                                                    int32_t height, const uint8_t* pixels, int32_t imageWidth,
                                                    int32_t imageHeight, int32_t sx, int32_t sy, int32_t sw,
                                                    int32_t sh, ZAVOCOLORMAP map, bool invert,
                                                    const _ZAVOCUSTOMCOLORMAP* custom);
ZAVO_API ReturnStatus ZAVOCANVASQT_DrawImage(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t width, int32_t height,
                                             const char* path);

ZK_END_DECLS

#endif
