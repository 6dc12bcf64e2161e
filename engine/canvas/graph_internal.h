// Records of the graph plots, shared by the object, control, drawing and configuration sources.
#pragma once

#include "zavo/zavo_graph.h"
#include "zavo/zavo_util.h"
#include "zavokit/zk_mem.h"

#include <cstdint>

struct _ZAVOGRAPHREALDATA {
    _ZKMEMDESCR* memory;
    int64_t length;
    int64_t capacity;
    float* x;
    float* y;
    float* spline;
    float minX, maxX, minY, maxY;
};

struct _ZAVOGRAPHDATASET {
    int32_t id;
    int32_t viewSlot;
    int32_t channel;
    uint8_t updating;
    double progress;
    uint64_t stamp;
    int32_t dataType;
    int32_t interpolator;
    int32_t properties;
    char label[256];
    _ZKMEMDESCR* memory;
    _ZAVOGRAPHREALDATA real;
    _ZAVOGRAPHDATASET* next; // list link, creation order
};

struct _ZAVOGRAPH {
    _ZKMEMDESCR* memory;
    _ZAVOGRAPHSTATE state;
    uint8_t horzAutoScale;
    uint8_t vertAutoScale;
    uint8_t collapse;
    uint8_t displayCursorPosition;
    int32_t defaultInterpolator;
    double horzLimitMin, horzLimitMax;
    double vertLimitMin, vertLimitMax;
    int32_t nextId;
    _ZAVOGRAPHDATASET* dataSets;
    _ZKDISPATCHER* dispatcher;
    _ZAVOGRAPHDRAW* draw;
    float minX, maxX, minY, maxY;
};

// A layout area: the conversion record first, then the graph's own fields.
struct ZavoGraphArea {
    _ZAVOSCALEAREA scale;
    double horzStart, horzEnd;
    double vertStart, vertEnd;
    double leftPan, rightPan, bottomPan, topPan;
    void* data; // ZavoGraphTicks* for scale areas, ZavoGraphDisplay* for plot areas
};

struct ZavoGraphTicks {
    int32_t count;
    double step;
    double* values;
    uint8_t* labels; // horizontal scales only
};

struct ZavoGraphCurve {
    int32_t id;
    int32_t slot;
    float* x;
    float* y;
    uint32_t contour;
    uint32_t fill;
    bool filled;
    bool valid;
};

struct ZavoGraphDisplay {
    int32_t width;
    int32_t count;
    ZavoGraphCurve curves[32];
};

struct ZavoGraphConfig {
    bool loaded;
    uint32_t graphBackground;
    uint32_t scaleBorder;
    uint32_t scaleUnit;
    uint32_t scaleGrid;
    uint32_t trackPosition;
    uint32_t trackPositionContour;
    uint32_t trackBox;
    uint32_t trackText;
    uint32_t contour[32];
    uint32_t fill[32];
    _ZAVOCANVASFONT titleFont, scaleFont, progressFont;
    uint64_t generation;
};

struct ZavoGraphControl {
    uint8_t busy;
    int32_t hover;
    int32_t pressObject;
    int32_t mouseX, mouseY;
    int32_t pressX, pressY;
    int32_t idle;
    int32_t dragMode;
    int32_t panModifier;
    ZavoGraphArea pressArea;
    int32_t wheelRemainder;
};

struct _ZAVOGRAPHDRAW {
    _ZKMEMDESCR* memory;
    _ZAVOGRAPH* graph;
    _ZAVOCANVAS* canvas;
    ZavoGraphControl control;
    _ZAVOGRAPHSTATE last;
    _ZAVORECT canvasRect;
    _ZAVORECT titleRect;
    _ZAVORECT plotRegion;
    ZavoGraphArea plot[32];
    ZavoGraphArea left[32];
    ZavoGraphArea right[32];
    ZavoGraphArea top, bottom;
    double (*inverse)(double);
    double (*forward)(double);
    ZavoGraphConfig config;
    _ZKMEMDESCR* displayMemory; // display data, remade at every full redraw
    _ZKMEMDESCR* tickMemory;    // tick lists, remade at every layout
    int32_t views;              // views laid out (at most 32)
};

namespace zavograph {

// The process-wide configuration (loaded for "dark" on first need).
ZavoGraphConfig& GlobalConfig();
void EnsureConfigLoaded();

// A data set by id, or null.
_ZAVOGRAPHDATASET* FindDataSet(_ZAVOGRAPH* graph, int32_t id);
// Whether the data set lies in the view.
bool InView(const _ZAVOGRAPH* graph, const _ZAVOGRAPHDATASET* set, int view);
// Plot area, left or right scale of a view that holds the point; 0 when none does.
int ViewAt(const _ZAVOGRAPHDRAW* draw, int32_t x, int32_t y);
// Horizontal transforms of a scale kind.
double LogForward(double v);
double LogInverse(double v);
double Identity(double v);
// Area of an axis recomputed (steps 2-3 of a reset or a paint).
void RecomputeArea(_ZAVOGRAPH* graph, int axis);

} // namespace zavograph
