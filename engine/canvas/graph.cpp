// Graph plot object: properties, data sets, sampling, bounds and update progress.
#include "graph_internal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "vexo/vexo_resample.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_textfile.h"
#include "zavokit/zk_time.h"

namespace graph_object {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Copies at most size - 1 bytes of text, cut before a partial UTF-8 character.
void copyCut(char* out, size_t size, const char* text) {
    std::memset(out, 0, size);
    if (!text) return;
    size_t n = strnlen(text, size);
    if (n >= size) {
        n = size - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(out, text, n);
}

// Strictly growing stamps: two stores within one millisecond still differ.
uint64_t freshStamp() {
    static std::atomic<uint64_t> last{0};
    uint64_t now = ZKUTILS_GetTimestamp();
    uint64_t prev = last.load();
    for (;;) {
        const uint64_t next = std::max(now, prev + 1);
        if (last.compare_exchange_weak(prev, next)) return next;
    }
}

bool badAxis(int axis) { return axis != 0 && axis != 1; }

ReturnStatus recomputeProgress(_ZAVOGRAPH* g) {
    const int32_t previous = g->state.updatingCount;
    g->state.updatingCount = 0;
    g->state.updateProgress = 9999.0;
    int32_t n = 0;
    double sum = 0;
    for (auto* s = g->dataSets; s; s = s->next)
        if (s->updating) {
            ++n;
            sum += s->progress;
        }
    if (n == 0) return 1;
    const int32_t count = std::max(n, previous);
    g->state.updatingCount = count;
    if (n < previous) {
        g->state.updateProgress = ((previous - n) + sum) / count;
    } else {
        g->state.updateProgress = sum / count;
        if (previous == 0) g->state.updateStartStamp = ZKUTILS_GetTimestamp();
    }
    return 1;
}

ReturnStatus recomputeBounds(_ZAVOGRAPH* g) {
    g->minX = g->maxX = g->minY = g->maxY = 0;
    if (!g->dataSets) return 1;
    float mnx = std::numeric_limits<float>::infinity(), mny = mnx, mxx = -mnx, mxy = -mnx;
    for (auto* s = g->dataSets; s; s = s->next) {
        if (s->dataType == 0) {
            mnx = std::min(mnx, s->real.minX);
            mxx = std::max(mxx, s->real.maxX);
            mny = std::min(mny, s->real.minY);
            mxy = std::max(mxy, s->real.maxY);
        }
        g->state.dataStamp = std::max(g->state.dataStamp, s->stamp);
    }
    if (mnx <= mxx) {
        g->minX = mnx;
        g->maxX = mxx;
    }
    if (mny <= mxy) {
        g->minY = mny;
        g->maxY = mxy;
    }
    return recomputeProgress(g);
}

_ZAVOGRAPHREALDATA* realData(_ZAVOGRAPH* g, int32_t id) {
    _ZAVOGRAPHDATASET* s = zavograph::FindDataSet(g, id);
    if (!s || s->dataType != 0 || !s->real.memory) return nullptr;
    return &s->real;
}

// Leaves the data set empty after refused points.
void emptyData(_ZAVOGRAPHREALDATA* r, int64_t count) {
    std::memset(r->x, 0, static_cast<size_t>(count) * sizeof(float));
    std::memset(r->y, 0, static_cast<size_t>(count) * sizeof(float));
    r->length = 0;
    r->minX = r->maxX = r->minY = r->maxY = 0;
}

// Room for count points: the vectors only grow.
bool ensureCapacity(_ZAVOGRAPHREALDATA* r, int64_t count) {
    if (r->capacity >= count) return true;
    ZKMEM_Delete(r->memory, r->x);
    ZKMEM_Delete(r->memory, r->y);
    ZKMEM_Delete(r->memory, r->spline);
    r->x = r->y = r->spline = nullptr;
    r->capacity = 0;
    r->length = 0;
    ZKMEM_FreeUnusedMemory(r->memory);
    r->x = ZKMEM_NewFloatVector(r->memory, count);
    r->y = ZKMEM_NewFloatVector(r->memory, count);
    r->spline = ZKMEM_NewFloatVector(r->memory, count);
    if (!r->x || !r->y || !r->spline) {
        ZKMEM_Delete(r->memory, r->x);
        ZKMEM_Delete(r->memory, r->y);
        ZKMEM_Delete(r->memory, r->spline);
        r->x = ZKMEM_NewFloatVector(r->memory, 0);
        r->y = ZKMEM_NewFloatVector(r->memory, 0);
        r->spline = ZKMEM_NewFloatVector(r->memory, 0);
        return false;
    }
    r->capacity = count;
    return true;
}

// Spline table, bounds, stamp and graph bounds once the points are in place.
ReturnStatus finishData(_ZAVOGRAPH* g, _ZAVOGRAPHDATASET* s, int64_t count) {
    _ZAVOGRAPHREALDATA* r = &s->real;
    const int n = static_cast<int>(count);
    bool finiteY = true;
    float mn = std::numeric_limits<float>::infinity(), mx = -mn;
    for (int i = 0; i < n; ++i) {
        const float v = r->y[i];
        if (!std::isfinite(v)) {
            finiteY = false;
            continue;
        }
        mn = std::min(mn, v);
        mx = std::max(mx, v);
    }
    if (finiteY)
        VEXOSPLINE_Estimate(r->x, r->y, n, r->spline, 0.0f, 0.0f);
    else // a value that is not finite would spoil the whole table: those curves bend only by segments
        std::memset(r->spline, 0, static_cast<size_t>(count) * sizeof(float));
    r->minX = r->x[0];
    r->maxX = r->x[n - 1];
    if (mn <= mx) {
        r->minY = mn;
        r->maxY = mx;
    } else {
        r->minY = r->maxY = 0;
    }
    s->stamp = freshStamp();
    s->updating = 0;
    recomputeBounds(g);
    g->state.redrawNeeded = 1;
    return 1;
}

float negatedX(void* context, int i) { return -static_cast<_ZAVOGRAPHREALDATA*>(context)->x[i]; }

void swapPoints(void* context, int a, int b) {
    auto* r = static_cast<_ZAVOGRAPHREALDATA*>(context);
    std::swap(r->x[a], r->x[b]);
    std::swap(r->y[a], r->y[b]);
}

} // namespace graph_object

namespace zavograph {

_ZAVOGRAPHDATASET* FindDataSet(_ZAVOGRAPH* g, int32_t id) {
    if (!g || id < 0 || id >= g->nextId) return nullptr;
    for (auto* s = g->dataSets; s; s = s->next)
        if (s->id == id) return s;
    return nullptr;
}

bool InView(const _ZAVOGRAPH* g, const _ZAVOGRAPHDATASET* s, int view) {
    const int views = g->state.numberOfViews;
    if (views <= 0 || view < 0) return false;
    if (g->collapse) return s->viewSlot % views == view;
    return s->viewSlot == view && s->viewSlot < views;
}

} // namespace zavograph

using namespace graph_object;
using zavograph::FindDataSet;

extern "C" {

// ---- Life and properties ----

ZAVO_API _ZAVOGRAPH* ZAVOGRAPH_Create(void) {
    _ZKMEMDESCR* m = ZKMEM_CreateMemDescrEx("ZAVOGRAPH Memory", 0, 0);
    if (!m) return nullptr;
    auto* g = static_cast<_ZAVOGRAPH*>(ZKMEM_NewEx(m, sizeof(_ZAVOGRAPH), 0));
    if (!g) {
        ZKMEM_DisposeMemDescr(m);
        return nullptr;
    }
    g->memory = m;
    g->dispatcher = ZKNOTIFY_CreateDispatcher(g);
    g->horzAutoScale = 1;
    g->horzLimitMin = g->vertLimitMin = -kInf;
    g->horzLimitMax = g->vertLimitMax = kInf;
    ZAVOGRAPHSTATE_Reset(&g->state);
    return g;
}

ZAVO_API ReturnStatus ZAVOGRAPH_Destroy(_ZAVOGRAPH* g) {
    if (!g) return 0;
    if (g->draw) ZAVOGRAPHDRAW_Destroy(g->draw);
    g->draw = nullptr;
    if (g->dispatcher) ZKNOTIFY_DestroyDispatcher(g->dispatcher);
    for (auto* s = g->dataSets; s;) {
        auto* next = s->next;
        ZKMEM_DisposeMemDescr(s->memory);
        s = next;
    }
    return ZKMEM_DisposeMemDescr(g->memory);
}

ZAVO_API ReturnStatus ZAVOGRAPH_SetTitle(_ZAVOGRAPH* g, const char* text) {
    if (!g) return 0;
    copyCut(g->state.title, sizeof g->state.title, text);
    if (g->state.title[0])
        g->state.flags |= ZAVOGRAPH_FLAG_TITLE;
    else
        g->state.flags &= ~ZAVOGRAPH_FLAG_TITLE;
    return 1;
}
ZAVO_API const char* ZAVOGRAPH_GetTitle(_ZAVOGRAPH* g) { return g && g->state.title[0] ? g->state.title : nullptr; }

ZAVO_API ReturnStatus ZAVOGRAPH_SetUpdateString(_ZAVOGRAPH* g, const char* text) {
    if (!g) return 0;
    copyCut(g->state.updateString, sizeof g->state.updateString, text);
    return 1;
}
ZAVO_API const char* ZAVOGRAPH_GetUpdateString(_ZAVOGRAPH* g) {
    return g && g->state.updateString[0] ? g->state.updateString : nullptr;
}

ZAVO_API ReturnStatus ZAVOGRAPH_SetScaleUnit(_ZAVOGRAPH* g, int axis, const char* text) {
    if (!g || badAxis(axis)) return 0;
    char* unit = axis == 0 ? g->state.horzUnit : g->state.vertUnit;
    copyCut(unit, 8, text);
    return 1;
}
ZAVO_API const char* ZAVOGRAPH_GetScaleUnit(_ZAVOGRAPH* g, int axis) {
    if (!g || badAxis(axis)) return nullptr;
    const char* unit = axis == 0 ? g->state.horzUnit : g->state.vertUnit;
    return unit[0] ? unit : nullptr;
}

ZAVO_API ReturnStatus ZAVOGRAPH_SetScaleDecimalPlaces(_ZAVOGRAPH* g, int axis, int count) {
    if (!g || badAxis(axis)) return 0;
    (axis == 0 ? g->state.horzDecimalPlaces : g->state.vertDecimalPlaces) = std::clamp(count, 0, 3);
    return 1;
}
ZAVO_API int ZAVOGRAPH_GetScaleDecimalPlaces(_ZAVOGRAPH* g, int axis) {
    if (!g || badAxis(axis)) return 0;
    return axis == 0 ? g->state.horzDecimalPlaces : g->state.vertDecimalPlaces;
}

ZAVO_API ReturnStatus ZAVOGRAPH_SetScaleKind(_ZAVOGRAPH* g, int axis, int kind) {
    if (!g || badAxis(axis)) return 0;
    (axis == 0 ? g->state.horzScaleKind : g->state.vertScaleKind) = kind;
    return 1;
}
ZAVO_API int ZAVOGRAPH_GetScaleKind(_ZAVOGRAPH* g, int axis) {
    if (!g || badAxis(axis)) return -1;
    return axis == 0 ? g->state.horzScaleKind : g->state.vertScaleKind;
}

ZAVO_API ReturnStatus ZAVOGRAPH_SetScaleViewArea(_ZAVOGRAPH* g, int axis, float a, float b) {
    if (!g || badAxis(axis) || !std::isfinite(a) || !std::isfinite(b)) return 0;
    const double lo = std::min(a, b), hi = std::max(a, b);
    if (axis == 0) {
        g->state.areaHorzMin = lo;
        g->state.areaHorzMax = hi;
    } else {
        g->state.areaVertMin = lo;
        g->state.areaVertMax = hi;
    }
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPH_SetScaleViewLimit(_ZAVOGRAPH* g, int axis, float a, float b) {
    if (!g || badAxis(axis) || std::isnan(a) || std::isnan(b)) return 0;
    const double lo = std::min(a, b), hi = std::max(a, b);
    if (axis == 0) {
        g->horzLimitMin = lo;
        g->horzLimitMax = hi;
    } else {
        g->vertLimitMin = lo;
        g->vertLimitMax = hi;
    }
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPH_SetScaleMargin(_ZAVOGRAPH* g, int axis, float margin) {
    if (!g || badAxis(axis) || !std::isfinite(margin)) return 0;
    (axis == 0 ? g->state.horzMargin : g->state.vertMargin) = margin;
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPH_SetAutoScale(_ZAVOGRAPH* g, int axis, bool on) {
    if (!g || badAxis(axis)) return 0;
    (axis == 0 ? g->horzAutoScale : g->vertAutoScale) = on;
    return 1;
}
ZAVO_API bool ZAVOGRAPH_GetAutoScale(_ZAVOGRAPH* g, int axis) {
    if (!g || badAxis(axis)) return false;
    return axis == 0 ? g->horzAutoScale : g->vertAutoScale;
}

ZAVO_API ReturnStatus ZAVOGRAPH_SetDefaultInterpolator(_ZAVOGRAPH* g, int interpolator) {
    if (!g) return 0;
    g->defaultInterpolator = interpolator;
    return 1;
}
ZAVO_API int ZAVOGRAPH_GetDefaultInterpolator(_ZAVOGRAPH* g) { return g ? g->defaultInterpolator : -1; }

ZAVO_API ReturnStatus ZAVOGRAPH_SetNumberOfViews(_ZAVOGRAPH* g, int count) {
    if (!g) return 0;
    g->state.numberOfViews = std::clamp(count, 0, static_cast<int>(ZAVOGRAPH_MAX_VIEWS));
    return 1;
}
ZAVO_API int ZAVOGRAPH_GetNumberOfViews(_ZAVOGRAPH* g) { return g ? g->state.numberOfViews : 0; }

ZAVO_API ReturnStatus ZAVOGRAPH_SetColapseDataSetToAvailableViews(_ZAVOGRAPH* g, bool on) {
    if (!g) return 0;
    g->collapse = on;
    return 1;
}
ZAVO_API bool ZAVOGRAPH_GetColapseDataSetToAvailableViews(_ZAVOGRAPH* g) { return g && g->collapse; }

ZAVO_API ReturnStatus ZAVOGRAPH_SetDisplayCursorPosition(_ZAVOGRAPH* g, bool on) {
    if (!g) return 0;
    g->displayCursorPosition = on;
    return 1;
}
ZAVO_API bool ZAVOGRAPH_GetDisplayCursorPosition(_ZAVOGRAPH* g) { return g && g->displayCursorPosition; }

ZAVO_API ReturnStatus ZAVOGRAPH_AddEventHandler(_ZAVOGRAPH* g, ZKNOTIFY_HANDLER handler, void* context) {
    if (!g || !handler) return 0;
    return ZKNOTIFY_AddHandler(g->dispatcher, handler, context);
}
ZAVO_API ReturnStatus ZAVOGRAPH_DelEventHandler(_ZAVOGRAPH* g, ZKNOTIFY_HANDLER handler, void* context) {
    if (!g || !handler) return 0;
    return ZKNOTIFY_DelHandler(g->dispatcher, handler, context);
}
ZAVO_API _ZKDISPATCHER* ZAVOGRAPH_Dispatcher(_ZAVOGRAPH* g) { return g ? g->dispatcher : nullptr; }
ZAVO_API bool ZAVOGRAPH_RedrawNeeded(_ZAVOGRAPH* g) { return g && g->state.redrawNeeded; }
ZAVO_API float ZAVOGRAPH_GetMinX(_ZAVOGRAPH* g) { return g ? g->minX : 0; }
ZAVO_API float ZAVOGRAPH_GetMaxX(_ZAVOGRAPH* g) { return g ? g->maxX : 0; }
ZAVO_API float ZAVOGRAPH_GetMinY(_ZAVOGRAPH* g) { return g ? g->minY : 0; }
ZAVO_API float ZAVOGRAPH_GetMaxY(_ZAVOGRAPH* g) { return g ? g->maxY : 0; }
ZAVO_API bool ZAVOGRAPH_IsUpdating(_ZAVOGRAPH* g) { return g && g->state.updatingCount > 0; }
ZAVO_API double ZAVOGRAPH_GetUpdateProgress(_ZAVOGRAPH* g) {
    if (!g) return 0;
    return g->state.updatingCount > 0 ? g->state.updateProgress : 1.0;
}

// ---- Data sets ----

ZAVO_API int32_t ZAVOGRAPH_CreateDataSet(_ZAVOGRAPH* g, int type, int64_t capacity) {
    if (!g) return -1;
    if (capacity < 0) capacity = 0;
    if (capacity > ZAVOGRAPH_MAX_POINTS || g->nextId == INT32_MAX) {
        ZKDEBUG_Error(-1, "ZAVOGRAPH_CreateDataSet: capacity %lld or id out of range",
                      static_cast<long long>(capacity));
        return -1;
    }
    _ZKMEMDESCR* m = ZKMEM_CreateMemDescrEx("DataSet MemSpace", 0, 0);
    if (!m) return -1;
    auto* s = static_cast<_ZAVOGRAPHDATASET*>(ZKMEM_NewEx(m, sizeof(_ZAVOGRAPHDATASET), 0));
    if (!s) {
        ZKMEM_DisposeMemDescr(m);
        return -1;
    }
    s->memory = m;
    s->id = g->nextId;
    s->viewSlot = s->id % 32;
    s->channel = -1;
    s->dataType = type;
    s->interpolator = g->defaultInterpolator;
    s->properties = 1;
    s->stamp = freshStamp();
    std::snprintf(s->label, sizeof s->label, "DataSet #%d", s->id);
    g->state.redrawNeeded = 1;
    if (type != 0) {
        ZKMEM_DisposeMemDescr(m);
        return -1;
    }
    s->real.memory = m;
    s->real.x = ZKMEM_NewFloatVector(m, capacity);
    s->real.y = ZKMEM_NewFloatVector(m, capacity);
    s->real.spline = ZKMEM_NewFloatVector(m, capacity);
    if (!s->real.x || !s->real.y || !s->real.spline) {
        ZKMEM_DisposeMemDescr(m);
        return -1;
    }
    s->real.capacity = capacity;
    _ZAVOGRAPHDATASET** tail = &g->dataSets;
    while (*tail)
        tail = &(*tail)->next;
    *tail = s;
    return g->nextId++;
}

ZAVO_API int32_t ZAVOGRAPH_CreateRealDataSet(_ZAVOGRAPH* g, int interpolator, int64_t capacity) {
    const int32_t id = ZAVOGRAPH_CreateDataSet(g, 0, capacity);
    if (id < 0) return -1;
    ZAVOGRAPH_SetRealDataSetInterpolator(g, id, interpolator);
    return id;
}

ZAVO_API ReturnStatus ZAVOGRAPH_RemoveDataSet(_ZAVOGRAPH* g, int32_t id) {
    _ZAVOGRAPHDATASET* s = FindDataSet(g, id);
    if (!s) return 0;
    for (_ZAVOGRAPHDATASET** p = &g->dataSets; *p; p = &(*p)->next)
        if (*p == s) {
            *p = s->next;
            break;
        }
    if (id == g->nextId - 1) --g->nextId;
    ZKMEM_DisposeMemDescr(s->memory);
    g->state.redrawNeeded = 1;
    return recomputeBounds(g);
}

ZAVO_API ReturnStatus ZAVOGRAPH_RemoveAllDataSets(_ZAVOGRAPH* g) {
    if (!g || !g->dataSets) return 0;
    // Last to first.
    while (g->dataSets) {
        _ZAVOGRAPHDATASET** p = &g->dataSets;
        while ((*p)->next)
            p = &(*p)->next;
        _ZAVOGRAPHDATASET* s = *p;
        *p = nullptr;
        ZKMEM_DisposeMemDescr(s->memory);
    }
    g->nextId = 0;
    recomputeBounds(g);
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPH_ExistsDataSet(_ZAVOGRAPH* g, int32_t id) { return FindDataSet(g, id) ? 1 : 0; }

ZAVO_API int32_t ZAVOGRAPH_DataSetCount(_ZAVOGRAPH* g) {
    if (!g) return -1;
    int32_t n = 0;
    for (auto* s = g->dataSets; s; s = s->next)
        ++n;
    return n;
}

ZAVO_API int32_t ZAVOGRAPH_DataSetCountInView(_ZAVOGRAPH* g, int view) {
    if (!g || !g->dataSets) return -1;
    int32_t n = 0;
    for (auto* s = g->dataSets; s; s = s->next)
        if (zavograph::InView(g, s, view)) ++n;
    return n;
}

ZAVO_API int32_t ZAVOGRAPH_NextDataSet(_ZAVOGRAPH* g, int32_t id) {
    if (!g) return 0;
    int32_t best = g->nextId;
    for (auto* s = g->dataSets; s; s = s->next)
        if (s->id > id && s->id < best) best = s->id;
    return best;
}

ZAVO_API int32_t ZAVOGRAPH_NextDataSetInView(_ZAVOGRAPH* g, int32_t id, int view) {
    if (!g) return 0;
    int32_t best = g->nextId;
    for (auto* s = g->dataSets; s; s = s->next)
        if (s->id > id && s->id < best && zavograph::InView(g, s, view)) best = s->id;
    return best;
}

ZAVO_API int32_t ZAVOGRAPH_FindListOfIds(_ZAVOGRAPH* g, int type, int32_t* ids, int32_t maximum) {
    if (!g || !g->dataSets) return -1;
    int32_t n = 0;
    if (!ids) return 0;
    for (auto* s = g->dataSets; s && n < maximum; s = s->next)
        if (s->dataType == type) ids[n++] = s->id;
    return n;
}

ZAVO_API ReturnStatus ZAVOGRAPH_SetDataLabel(_ZAVOGRAPH* g, int32_t id, const char* text) {
    _ZAVOGRAPHDATASET* s = FindDataSet(g, id);
    if (!s) return 0;
    copyCut(s->label, sizeof s->label, text);
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPH_SetDataChannel(_ZAVOGRAPH* g, int32_t id, int32_t channel) {
    _ZAVOGRAPHDATASET* s = FindDataSet(g, id);
    if (!s) return 0;
    s->channel = channel;
    return 1;
}
ZAVO_API int32_t ZAVOGRAPH_GetDataChannel(_ZAVOGRAPH* g, int32_t id) {
    _ZAVOGRAPHDATASET* s = FindDataSet(g, id);
    return s ? s->channel : -1;
}

ZAVO_API ReturnStatus ZAVOGRAPH_SetRealDataSetInterpolator(_ZAVOGRAPH* g, int32_t id, int interpolator) {
    _ZAVOGRAPHDATASET* s = FindDataSet(g, id);
    if (!s || s->dataType != 0) return 0;
    s->interpolator = interpolator;
    return 1;
}
ZAVO_API int ZAVOGRAPH_GetRealDataSetInterpolator(_ZAVOGRAPH* g, int32_t id) {
    _ZAVOGRAPHDATASET* s = FindDataSet(g, id);
    return s && s->dataType == 0 ? s->interpolator : -1;
}
ZAVO_API int ZAVOGRAPH_GetDataType(_ZAVOGRAPH* g, int32_t id) {
    _ZAVOGRAPHDATASET* s = FindDataSet(g, id);
    return s ? s->dataType : -1;
}
ZAVO_API int64_t ZAVOGRAPH_GetDataLength(_ZAVOGRAPH* g, int32_t id) {
    _ZAVOGRAPHREALDATA* r = realData(g, id);
    return r ? r->length : -1;
}
ZAVO_API int32_t ZAVOGRAPH_GetProperties(_ZAVOGRAPH* g, int32_t id) {
    _ZAVOGRAPHDATASET* s = FindDataSet(g, id);
    return s ? s->properties : 0;
}

ZAVO_API ReturnStatus ZAVOGRAPH_SetRealXYData(_ZAVOGRAPH* g, int32_t id, const float* x, const float* y,
                                              int64_t count) {
    _ZAVOGRAPHDATASET* s = FindDataSet(g, id);
    if (!s || s->dataType != 0 || count < 1 || !x || !y) return 0;
    if (count > ZAVOGRAPH_MAX_POINTS) {
        ZKDEBUG_Error(-1, "ZAVOGRAPH_SetRealXYData: %lld points are too many", static_cast<long long>(count));
        return 0;
    }
    _ZAVOGRAPHREALDATA* r = &s->real;
    if (!ensureCapacity(r, count)) return 0;
    r->length = count;
    const size_t n = static_cast<size_t>(count);
    std::memcpy(r->x, x, n * sizeof(float));
    std::memcpy(r->y, y, n * sizeof(float));
    std::memset(r->x + n, 0, static_cast<size_t>(r->capacity - count) * sizeof(float));
    std::memset(r->y + n, 0, static_cast<size_t>(r->capacity - count) * sizeof(float));
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(r->x[i])) {
            ZKDEBUG_Error(-1, "ZAVOGRAPH_SetRealXYData: Value (%5.2f) in X data vector is not finite!",
                          static_cast<double>(r->x[i]));
            emptyData(r, count);
            return 0;
        }
    if (!ZKSORT_GenericSortFloat(r, 0, static_cast<int>(count) - 1, negatedX, swapPoints)) {
        emptyData(r, count);
        return 0;
    }
    for (size_t i = 1; i < n; ++i)
        if (r->x[i] == r->x[i - 1]) {
            ZKDEBUG_Error(-1, "ZAVOGRAPH_SetRealXYData: Duplicated value (%5.2f) in X data vector!",
                          static_cast<double>(r->x[i]));
            emptyData(r, count);
            return 0;
        }
    return finishData(g, s, count);
}

ZAVO_API ReturnStatus ZAVOGRAPH_SetRealData(_ZAVOGRAPH* g, int32_t id, const float* y, int64_t count, float firstX,
                                            float lastX) {
    _ZAVOGRAPHDATASET* s = FindDataSet(g, id);
    if (!s || s->dataType != 0 || count < 1 || !y) return 0;
    if (count > ZAVOGRAPH_MAX_POINTS) {
        ZKDEBUG_Error(-1, "ZAVOGRAPH_SetRealData: %lld points are too many", static_cast<long long>(count));
        return 0;
    }
    _ZAVOGRAPHREALDATA* r = &s->real;
    if (!ensureCapacity(r, count)) return 0;
    r->length = count;
    const size_t n = static_cast<size_t>(count);
    const float spacing = count > 1 ? (lastX - firstX) / static_cast<float>(count - 1) : 0.0f;
    for (size_t i = 0; i < n; ++i)
        r->x[i] = static_cast<float>(firstX + static_cast<double>(i) * spacing);
    std::memcpy(r->y, y, n * sizeof(float));
    std::memset(r->x + n, 0, static_cast<size_t>(r->capacity - count) * sizeof(float));
    std::memset(r->y + n, 0, static_cast<size_t>(r->capacity - count) * sizeof(float));
    // Lookups bisect the x values: they must be finite and strictly ascending.
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(r->x[i]) || (i > 0 && !(r->x[i] > r->x[i - 1]))) {
            ZKDEBUG_Error(-1, "ZAVOGRAPH_SetRealData: X values from %g to %g over %lld points do not ascend",
                          static_cast<double>(firstX), static_cast<double>(lastX), static_cast<long long>(count));
            emptyData(r, count);
            return 0;
        }
    return finishData(g, s, count);
}

ZAVO_API int64_t ZAVOGRAPH_GetRealXYData(_ZAVOGRAPH* g, int32_t id, float* x, float* y, int64_t room) {
    _ZAVOGRAPHREALDATA* r = realData(g, id);
    if (!r || !x || !y || room < 0) return -1;
    const int64_t n = std::min(r->length, room);
    std::memcpy(x, r->x, static_cast<size_t>(n) * sizeof(float));
    std::memcpy(y, r->y, static_cast<size_t>(n) * sizeof(float));
    std::memset(x + n, 0, static_cast<size_t>(room - n) * sizeof(float));
    std::memset(y + n, 0, static_cast<size_t>(room - n) * sizeof(float));
    return n;
}

ZAVO_API ReturnStatus ZAVOGRAPH_ExtractDataWindowEx(_ZAVOGRAPH* g, ZAVOGRAPH_TRANSFORM transform, int32_t id,
                                                    float* x, float* y, int32_t count, double start, double end) {
    _ZAVOGRAPHDATASET* s = FindDataSet(g, id);
    if (!s || s->dataType != 0 || !s->real.memory) return 0;
    const _ZAVOGRAPHREALDATA* r = &s->real;
    if (r->length < 1 || (s->interpolator != 0 && s->interpolator != 1)) return 0;
    if (count < 1) return 1;
    if (!x || !y || !std::isfinite(start) || !std::isfinite(end)) return 0;
    const int n = static_cast<int>(r->length);
    const double step = (end - start) / count;
    double at = start;
    if (s->interpolator == 1) {
        for (int32_t i = 0; i < count; ++i, at += step) {
            const float fx = static_cast<float>(at);
            x[i] = fx;
            const float e = transform ? static_cast<float>(transform(fx)) : fx;
            y[i] = VEXOSPLINE_Interpolate(r->x, r->y, r->spline, n, e);
        }
    } else {
        for (int32_t i = 0; i < count; ++i, at += step) {
            const float fx = static_cast<float>(at);
            x[i] = fx;
            const float e = transform ? static_cast<float>(transform(fx)) : fx;
            y[i] = VEXOINTERPOLATE_Linear(r->x, r->y, n, e);
        }
    }
    return 1;
}

ZAVO_API ReturnStatus ZAVOGRAPH_ExtractDataWindow(_ZAVOGRAPH* g, int32_t id, float* x, float* y, int32_t count,
                                                  double start, double end) {
    return ZAVOGRAPH_ExtractDataWindowEx(g, nullptr, id, x, y, count, start, end);
}

ZAVO_API ReturnStatus ZAVOGRAPH_UpdateDataSet(_ZAVOGRAPH* g, int32_t id) {
    _ZAVOGRAPHDATASET* s = FindDataSet(g, id);
    if (!s) return 0;
    s->updating = 1;
    s->progress = 0;
    g->state.redrawNeeded = 1;
    return recomputeProgress(g);
}

ZAVO_API ReturnStatus ZAVOGRAPH_UpdateDataSetProgress(_ZAVOGRAPH* g, int32_t id, double progress) {
    _ZAVOGRAPHDATASET* s = FindDataSet(g, id);
    if (!s || !s->updating || std::isnan(progress)) return 0;
    s->progress = std::clamp(progress, 0.0, 1.0);
    g->state.redrawNeeded = 1;
    return recomputeProgress(g);
}

} // extern "C"
