/* Two-dimensional plots: data sets of (x, y) points in up to 32 stacked views, with zoom, pan,
   selection, a cursor read-out, scales, grids and an update progress box, painted on a canvas.
   One thread per graph (the one that paints it); no locks. Axis 0 is horizontal, 1 vertical. */
#ifndef ZAVO_ZAVO_GRAPH_H
#define ZAVO_ZAVO_GRAPH_H

#include <stdbool.h>
#include <stdint.h>

#include "zavokit/zk_notify.h"
#include "zavo/zavo_base.h"
#include "zavo/zavo_canvas.h"

ZK_BEGIN_DECLS

typedef struct _ZAVOGRAPH _ZAVOGRAPH;
typedef struct _ZAVOGRAPHDRAW _ZAVOGRAPHDRAW;

enum {
    ZAVOGRAPH_MAX_VIEWS = 32,
    ZAVOGRAPH_INTERP_LINEAR = 0,
    ZAVOGRAPH_INTERP_SPLINE = 1,
    ZAVOGRAPH_SCALE_LINEAR = 0,
    ZAVOGRAPH_SCALE_LOG = 1,
    ZAVOGRAPH_FLAG_TITLE = 0x20
};

/* Notices ZAVOGRAPHCONTROL_MOUSE_*_OBJECT (zavo_base.h) go to the graph's dispatcher: payload 1
   an int32* object code, payload 2 an int32* pan modifier. */

/* Object codes under the mouse. */
enum {
    ZAVOGRAPH_OBJ_NONE = 0,
    ZAVOGRAPH_OBJ_TOP_SCALE = 0x111,
    ZAVOGRAPH_OBJ_BOTTOM_SCALE = 0x112,
    ZAVOGRAPH_OBJ_LEFT_SCALE = 0x121,
    ZAVOGRAPH_OBJ_RIGHT_SCALE = 0x122,
    ZAVOGRAPH_OBJ_TITLE = 0x200,
    ZAVOGRAPH_OBJ_PLOT = 0x400
};

/* What a paint compares with the previous one. */
typedef struct _ZAVOGRAPHSTATE {
    uint8_t redrawNeeded;
    uint64_t dataStamp;
    char title[32];
    char horzUnit[8];
    char vertUnit[8];
    char updateString[32];
    int32_t numberOfViews;
    int32_t horzDecimalPlaces;
    int32_t vertDecimalPlaces;
    double viewHorzMin, viewHorzMax, viewVertMin, viewVertMax;
    double areaHorzMin, areaHorzMax, areaVertMin, areaVertMax;
    double horzMargin, vertMargin;
    int32_t canvasWidth, canvasHeight;
    uint32_t windowBackground;
    uint8_t cursorVisible;
    uint8_t positionTrackEnabled;
    int32_t positionX, positionY;
    uint8_t mouseOverGraph;
    int32_t updatingCount;
    double updateProgress;
    uint64_t updateStartStamp;
    double selHorzBegin, selVertBegin, selHorzEnd, selVertEnd;
    int32_t flags;
    int32_t vertScaleKind, horzScaleKind;
} _ZAVOGRAPHSTATE;

typedef double (*ZAVOGRAPH_TRANSFORM)(double value);

/* ---- Graph object ------------------------------------------------------------------------ */

ZAVO_API _ZAVOGRAPH* ZAVOGRAPH_Create(void);
ZAVO_API ReturnStatus ZAVOGRAPH_Destroy(_ZAVOGRAPH* graph);
/* Texts are cut on a character boundary (title and update string 31 bytes, units 7). */
ZAVO_API ReturnStatus ZAVOGRAPH_SetTitle(_ZAVOGRAPH* graph, const char* text);
ZAVO_API const char* ZAVOGRAPH_GetTitle(_ZAVOGRAPH* graph);
ZAVO_API ReturnStatus ZAVOGRAPH_SetUpdateString(_ZAVOGRAPH* graph, const char* text);
ZAVO_API const char* ZAVOGRAPH_GetUpdateString(_ZAVOGRAPH* graph);
ZAVO_API ReturnStatus ZAVOGRAPH_SetScaleUnit(_ZAVOGRAPH* graph, int axis, const char* text);
ZAVO_API const char* ZAVOGRAPH_GetScaleUnit(_ZAVOGRAPH* graph, int axis);
ZAVO_API ReturnStatus ZAVOGRAPH_SetScaleDecimalPlaces(_ZAVOGRAPH* graph, int axis, int count);
ZAVO_API int ZAVOGRAPH_GetScaleDecimalPlaces(_ZAVOGRAPH* graph, int axis);
ZAVO_API ReturnStatus ZAVOGRAPH_SetScaleKind(_ZAVOGRAPH* graph, int axis, int kind);
ZAVO_API int ZAVOGRAPH_GetScaleKind(_ZAVOGRAPH* graph, int axis);
/* Values that are not finite are refused (limits may be infinite, not NaN). */
ZAVO_API ReturnStatus ZAVOGRAPH_SetScaleViewArea(_ZAVOGRAPH* graph, int axis, float a, float b);
ZAVO_API ReturnStatus ZAVOGRAPH_SetScaleViewLimit(_ZAVOGRAPH* graph, int axis, float a, float b);
ZAVO_API ReturnStatus ZAVOGRAPH_SetScaleMargin(_ZAVOGRAPH* graph, int axis, float margin);
ZAVO_API ReturnStatus ZAVOGRAPH_SetAutoScale(_ZAVOGRAPH* graph, int axis, bool on);
ZAVO_API bool ZAVOGRAPH_GetAutoScale(_ZAVOGRAPH* graph, int axis);
ZAVO_API ReturnStatus ZAVOGRAPH_SetDefaultInterpolator(_ZAVOGRAPH* graph, int interpolator);
ZAVO_API int ZAVOGRAPH_GetDefaultInterpolator(_ZAVOGRAPH* graph);
/* Clamped to 0..32. */
ZAVO_API ReturnStatus ZAVOGRAPH_SetNumberOfViews(_ZAVOGRAPH* graph, int count);
ZAVO_API int ZAVOGRAPH_GetNumberOfViews(_ZAVOGRAPH* graph);
ZAVO_API ReturnStatus ZAVOGRAPH_SetColapseDataSetToAvailableViews(_ZAVOGRAPH* graph, bool on);
ZAVO_API bool ZAVOGRAPH_GetColapseDataSetToAvailableViews(_ZAVOGRAPH* graph);
ZAVO_API ReturnStatus ZAVOGRAPH_SetDisplayCursorPosition(_ZAVOGRAPH* graph, bool on);
ZAVO_API bool ZAVOGRAPH_GetDisplayCursorPosition(_ZAVOGRAPH* graph);
ZAVO_API ReturnStatus ZAVOGRAPH_AddEventHandler(_ZAVOGRAPH* graph, ZKNOTIFY_HANDLER handler, void* context);
ZAVO_API ReturnStatus ZAVOGRAPH_DelEventHandler(_ZAVOGRAPH* graph, ZKNOTIFY_HANDLER handler, void* context);
ZAVO_API _ZKDISPATCHER* ZAVOGRAPH_Dispatcher(_ZAVOGRAPH* graph);
ZAVO_API bool ZAVOGRAPH_RedrawNeeded(_ZAVOGRAPH* graph);
ZAVO_API float ZAVOGRAPH_GetMinX(_ZAVOGRAPH* graph);
ZAVO_API float ZAVOGRAPH_GetMaxX(_ZAVOGRAPH* graph);
ZAVO_API float ZAVOGRAPH_GetMinY(_ZAVOGRAPH* graph);
ZAVO_API float ZAVOGRAPH_GetMaxY(_ZAVOGRAPH* graph);
ZAVO_API bool ZAVOGRAPH_IsUpdating(_ZAVOGRAPH* graph);
ZAVO_API double ZAVOGRAPH_GetUpdateProgress(_ZAVOGRAPH* graph);

/* ---- Data sets --------------------------------------------------------------------------- */

/* Points per data set are at most ZAVOGRAPH_MAX_POINTS. */
#define ZAVOGRAPH_MAX_POINTS (1 << 26)

ZAVO_API int32_t ZAVOGRAPH_CreateDataSet(_ZAVOGRAPH* graph, int type, int64_t capacity);
ZAVO_API int32_t ZAVOGRAPH_CreateRealDataSet(_ZAVOGRAPH* graph, int interpolator, int64_t capacity);
ZAVO_API ReturnStatus ZAVOGRAPH_RemoveDataSet(_ZAVOGRAPH* graph, int32_t id);
ZAVO_API ReturnStatus ZAVOGRAPH_RemoveAllDataSets(_ZAVOGRAPH* graph);
ZAVO_API ReturnStatus ZAVOGRAPH_ExistsDataSet(_ZAVOGRAPH* graph, int32_t id);
ZAVO_API int32_t ZAVOGRAPH_DataSetCount(_ZAVOGRAPH* graph);
ZAVO_API int32_t ZAVOGRAPH_DataSetCountInView(_ZAVOGRAPH* graph, int view);
ZAVO_API int32_t ZAVOGRAPH_NextDataSet(_ZAVOGRAPH* graph, int32_t id);
ZAVO_API int32_t ZAVOGRAPH_NextDataSetInView(_ZAVOGRAPH* graph, int32_t id, int view);
ZAVO_API int32_t ZAVOGRAPH_FindListOfIds(_ZAVOGRAPH* graph, int type, int32_t* ids, int32_t maximum);
ZAVO_API ReturnStatus ZAVOGRAPH_SetDataLabel(_ZAVOGRAPH* graph, int32_t id, const char* text);
ZAVO_API ReturnStatus ZAVOGRAPH_SetDataChannel(_ZAVOGRAPH* graph, int32_t id, int32_t channel);
ZAVO_API int32_t ZAVOGRAPH_GetDataChannel(_ZAVOGRAPH* graph, int32_t id);
ZAVO_API ReturnStatus ZAVOGRAPH_SetRealDataSetInterpolator(_ZAVOGRAPH* graph, int32_t id, int interpolator);
ZAVO_API int ZAVOGRAPH_GetRealDataSetInterpolator(_ZAVOGRAPH* graph, int32_t id);
ZAVO_API int ZAVOGRAPH_GetDataType(_ZAVOGRAPH* graph, int32_t id);
ZAVO_API int64_t ZAVOGRAPH_GetDataLength(_ZAVOGRAPH* graph, int32_t id);
ZAVO_API int32_t ZAVOGRAPH_GetProperties(_ZAVOGRAPH* graph, int32_t id);
/* x values must be finite and distinct (any order); y values that are not finite are kept. */
ZAVO_API ReturnStatus ZAVOGRAPH_SetRealXYData(_ZAVOGRAPH* graph, int32_t id, const float* x, const float* y,
                                              int64_t count);
/* One point lies at first x. */
ZAVO_API ReturnStatus ZAVOGRAPH_SetRealData(_ZAVOGRAPH* graph, int32_t id, const float* y, int64_t count,
                                            float firstX, float lastX);
ZAVO_API int64_t ZAVOGRAPH_GetRealXYData(_ZAVOGRAPH* graph, int32_t id, float* x, float* y, int64_t room);
ZAVO_API ReturnStatus ZAVOGRAPH_ExtractDataWindowEx(_ZAVOGRAPH* graph, ZAVOGRAPH_TRANSFORM transform, int32_t id,
                                                    float* x, float* y, int32_t count, double start, double end);
ZAVO_API ReturnStatus ZAVOGRAPH_ExtractDataWindow(_ZAVOGRAPH* graph, int32_t id, float* x, float* y, int32_t count,
                                                  double start, double end);
ZAVO_API ReturnStatus ZAVOGRAPH_UpdateDataSet(_ZAVOGRAPH* graph, int32_t id);
ZAVO_API ReturnStatus ZAVOGRAPH_UpdateDataSetProgress(_ZAVOGRAPH* graph, int32_t id, double progress);

/* ---- Views and input (values that are not finite are refused) ----------------------------- */

ZAVO_API ReturnStatus ZAVOGRAPH_ZoomHorz(_ZAVOGRAPH* graph, double a, double b);
ZAVO_API ReturnStatus ZAVOGRAPH_ZoomVert(_ZAVOGRAPH* graph, double a, double b);
ZAVO_API ReturnStatus ZAVOGRAPH_Zoom(_ZAVOGRAPH* graph, double x1, double x2, double y1, double y2);
ZAVO_API ReturnStatus ZAVOGRAPH_ZoomSelection(_ZAVOGRAPH* graph);
ZAVO_API ReturnStatus ZAVOGRAPH_ZoomHorzByFactor(_ZAVOGRAPH* graph, double anchor, double factor);
ZAVO_API ReturnStatus ZAVOGRAPH_ZoomVertByFactor(_ZAVOGRAPH* graph, double anchor, double factor);
ZAVO_API ReturnStatus ZAVOGRAPH_ZoomByFactor(_ZAVOGRAPH* graph, double xAnchor, double yAnchor, double factor);
ZAVO_API ReturnStatus ZAVOGRAPH_ResetZoomHorz(_ZAVOGRAPH* graph);
ZAVO_API ReturnStatus ZAVOGRAPH_ResetZoomVert(_ZAVOGRAPH* graph);
ZAVO_API ReturnStatus ZAVOGRAPH_ResetZoom(_ZAVOGRAPH* graph);
ZAVO_API ReturnStatus ZAVOGRAPH_Offset(_ZAVOGRAPH* graph, double dx, double dy);
ZAVO_API ReturnStatus ZAVOGRAPH_UpdateSelection(_ZAVOGRAPH* graph, double x1, double x2, double y1, double y2);
ZAVO_API ReturnStatus ZAVOGRAPH_ClearSelection(_ZAVOGRAPH* graph);
ZAVO_API ReturnStatus ZAVOGRAPH_SetMouseOverGraph(_ZAVOGRAPH* graph, bool on);
ZAVO_API ReturnStatus ZAVOGRAPH_EnablePositionTrack(_ZAVOGRAPH* graph);
ZAVO_API ReturnStatus ZAVOGRAPH_DisablePositionTrack(_ZAVOGRAPH* graph);
ZAVO_API ReturnStatus ZAVOGRAPH_UpdatePositionTrack(_ZAVOGRAPH* graph, int32_t x, int32_t y);

/* buttons: 0x20 left (2 Control, 4 Alt, 8 Shift, 0x40 middle, 0x80 right are ignored);
   keys: 2 pan, 4 position tracking. 0 before the first paint and while updating. */
ZAVO_API ReturnStatus ZAVOGRAPH_MouseDown(_ZAVOGRAPH* graph, int32_t x, int32_t y, uint32_t buttons);
ZAVO_API ReturnStatus ZAVOGRAPH_MouseMove(_ZAVOGRAPH* graph, int32_t x, int32_t y, uint32_t buttons);
ZAVO_API ReturnStatus ZAVOGRAPH_MouseUp(_ZAVOGRAPH* graph, int32_t x, int32_t y, uint32_t buttons);
ZAVO_API ReturnStatus ZAVOGRAPH_MouseWheel(_ZAVOGRAPH* graph, int32_t x, int32_t y, uint32_t buttons, double delta);
ZAVO_API ReturnStatus ZAVOGRAPH_MouseHWheel(_ZAVOGRAPH* graph, int32_t x, int32_t y, uint32_t buttons, double delta);
ZAVO_API ReturnStatus ZAVOGRAPH_MouseDblClick(_ZAVOGRAPH* graph, int32_t x, int32_t y, uint32_t buttons);
ZAVO_API ReturnStatus ZAVOGRAPH_AccKeyDown(_ZAVOGRAPH* graph, uint32_t keys);
ZAVO_API ReturnStatus ZAVOGRAPH_AccKeyUp(_ZAVOGRAPH* graph, uint32_t keys);

ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_Reset(_ZAVOGRAPHDRAW* draw);
ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_Stop(_ZAVOGRAPHDRAW* draw);
ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_MousePositionUpdated(_ZAVOGRAPHDRAW* draw);
ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_MouseDown(_ZAVOGRAPHDRAW* draw, int32_t x, int32_t y, uint32_t buttons);
ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_MouseMove(_ZAVOGRAPHDRAW* draw, int32_t x, int32_t y, uint32_t buttons);
ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_MouseUp(_ZAVOGRAPHDRAW* draw, int32_t x, int32_t y, uint32_t buttons);
ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_MouseDblClick(_ZAVOGRAPHDRAW* draw, int32_t x, int32_t y, uint32_t buttons);
ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_MouseWheel(_ZAVOGRAPHDRAW* draw, int32_t x, int32_t y, int32_t delta,
                                                  uint32_t buttons);
ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_MouseHWheel(_ZAVOGRAPHDRAW* draw, int32_t x, int32_t y, int32_t delta,
                                                   uint32_t buttons);
ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_AccKeyDown(_ZAVOGRAPHDRAW* draw, uint32_t keys);
ZAVO_API ReturnStatus ZAVOGRAPHCONTROL_AccKeyUp(_ZAVOGRAPHDRAW* draw, uint32_t keys);

ZAVO_API ReturnStatus ZAVOGRAPHSTATE_Reset(_ZAVOGRAPHSTATE* state);
/* 0 when nothing differs, -1 when a new layout is needed, else bits: 2 cursor, 4 title,
   8 selection, 0x10 progress. */
ZAVO_API int ZAVOGRAPHSTATE_EvalChanges(const _ZAVOGRAPHSTATE* previous, const _ZAVOGRAPHSTATE* current);

/* ---- Drawing and configuration ---------------------------------------------------------- */

ZAVO_API ReturnStatus ZAVOGRAPH_Draw(_ZAVOCANVAS* canvas, _ZAVOGRAPH* graph);
ZAVO_API _ZAVOGRAPHDRAW* ZAVOGRAPHDRAW_Create(_ZAVOGRAPH* graph);
ZAVO_API ReturnStatus ZAVOGRAPHDRAW_Destroy(_ZAVOGRAPHDRAW* draw);
ZAVO_API ReturnStatus ZAVOGRAPHDRAW_Update(_ZAVOGRAPHDRAW* draw, const _ZAVOGRAPHSTATE* state,
                                           _ZAVOCANVAS* canvas);
ZAVO_API ReturnStatus ZAVOGRAPHDRAW_SetDefaultSettings(void);
/* profile: "dark" or "light" (null reads as "dark"); the number is not used. */
ZAVO_API ReturnStatus ZAVOGRAPHCONFIG_UpdateDrawConfig(const char* profile, double unused);

ZK_END_DECLS

#endif
