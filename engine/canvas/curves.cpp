// Curve types (shape * 4 + movement), their names, and evaluation through Qt's easing curves.
#include "zavo/zavo_paint.h"

#include <QByteArray>
#include <QEasingCurve>

#include <array>

namespace {

constexpr int kSlots = 53;
std::array<QEasingCurve*, kSlots> g_curves{};

constexpr const char* kShapeNames[14] = {"Linear",      "Quadratic", "Cubic",   "Quartic",     "Quintic",
                                         "Sinusoidal",  "Exponential", "Circular", "Elastic", "Back",
                                         "Bounce",      "Curve",     "SineCurve", "CosineCurve"};
constexpr const char* kShapeShort[14] = {"Linear", "Quadr", "Cubic", "Quart", "Quint", "Sine",  "Expo",
                                         "Circ",   "Elast", "Back",  "Bounce", "Curve", "Sine", "Cosine"};
constexpr const char* kMoveNames[4] = {"Accelerating", "Decelerating", "Accelerating then Decelarating",
                                       "Decelarating then Accelerating"};
constexpr const char* kMoveShort[4] = {"Accel", "Decel", "Acc-Dec", "Dec-Acc"};
constexpr int kEqualGain[4] = {1, 0, 2, 3};

QEasingCurve::Type easingType(int type) {
    const int shape = type >> 2, movement = type & 3;
    if (shape >= 1 && shape <= 10) return static_cast<QEasingCurve::Type>((shape - 1) * 4 + movement + 1);
    if (shape == 11 && movement < 2) return static_cast<QEasingCurve::Type>(41 + movement);
    if (shape == 12 && movement == 0) return QEasingCurve::SineCurve;
    if (shape == 13 && movement == 0) return QEasingCurve::CosineCurve;
    return QEasingCurve::Linear;
}

double zavocurves_get_callback(void* data, double progress) {
    if (!data) return progress;
    return static_cast<const QEasingCurve*>(data)->valueForProgress(progress);
}

_ZKCURVE* zavocurves_callback(_ZKCURVE* curve, void*, const char* shapeName, const char* movementName) {
    const int type = ZAVOCURVES_GetCurveType(ZAVOCURVES_GetCurveShapeFromName(shapeName),
                                             ZAVOCURVES_GetCurveMovementFromName(movementName));
    return ZAVOCURVES_Get(curve, type);
}

bool same(const char* a, const char* b) { return qstricmp(a, b) == 0; }

} // namespace

extern "C" {

ZAVO_API ReturnStatus ZAVOCURVES_Initialize(void) {
    for (int t = 1; t < kSlots; ++t)
        if (!g_curves[t]) g_curves[t] = new QEasingCurve(easingType(t));
    ZKCURVES_SetProvider(zavocurves_callback, nullptr);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCURVES_Finalize(void) {
    ZKCURVES_SetProvider(nullptr, nullptr);
    for (QEasingCurve*& c : g_curves) {
        delete c;
        c = nullptr;
    }
    return 1;
}

ZAVO_API _ZKCURVE* ZAVOCURVES_Get(_ZKCURVE* curve, int type) {
    if (type >= 1 && type < kSlots)
        ZKCURVES_Initialize(curve, type, g_curves[type], zavocurves_get_callback);
    else if (type >= kSlots)
        ZKCURVES_Initialize(curve, 0, nullptr, nullptr);
    else
        ZKCURVES_Initialize(curve, type, nullptr, nullptr);
    return curve;
}

ZAVO_API int ZAVOCURVES_GetType(const _ZKCURVE* curve) { return curve ? curve->type : 0; }

ZAVO_API ReturnStatus ZAVOCURVE_EqualCurves(const _ZKCURVE* a, const _ZKCURVE* b) {
    if (a == b) return 1;
    if (!a || !b) return 0;
    return a->data == b->data && a->evaluate == b->evaluate;
}

ZAVO_API int ZAVOCURVES_GetCurveType(int shape, int movement) {
    return static_cast<int>(static_cast<unsigned>(shape) * 4u) + (movement & 3);
}
ZAVO_API int ZAVOCURVES_GetCurveShape(int type) { return type >> 2; }
ZAVO_API int ZAVOCURVES_GetCurveMovement(int type) { return type & 3; }
ZAVO_API int ZAVOCURVES_GetEqualGainMovement(unsigned movement) { return movement < 4 ? kEqualGain[movement] : 0; }
ZAVO_API int ZAVOCURVES_GetEqualGainCurveType(int type) { return (type & ~3) | kEqualGain[type & 3]; }

ZAVO_API const char* ZAVOCURVES_GetCurveShapeName(int shape) {
    return shape >= 1 && shape <= 13 ? kShapeNames[shape] : kShapeNames[0];
}
ZAVO_API const char* ZAVOCURVES_GetCurveShapeShortName(int shape) {
    return shape >= 1 && shape <= 13 ? kShapeShort[shape] : kShapeShort[0];
}
ZAVO_API const char* ZAVOCURVES_GetCurveMovementName(int movement) {
    return movement >= 1 && movement <= 3 ? kMoveNames[movement] : kMoveNames[0];
}
ZAVO_API const char* ZAVOCURVES_GetCurveMovementShortName(int movement) {
    return movement >= 1 && movement <= 3 ? kMoveShort[movement] : kMoveShort[0];
}

ZAVO_API int ZAVOCURVES_GetCurveShapeFromName(const char* name) {
    if (!name || !*name) return 0;
    for (int i = 0; i < 14; ++i)
        if (same(name, kShapeNames[i]) || same(name, kShapeShort[i])) return i;
    return 0;
}

ZAVO_API int ZAVOCURVES_GetCurveMovementFromName(const char* name) {
    if (!name || !*name) return 0;
    for (int i = 0; i < 4; ++i)
        if (same(name, kMoveNames[i]) || same(name, kMoveShort[i])) return i;
    if (same(name, "Accelerating then Decelerating")) return 2;
    if (same(name, "Decelerating then Accelerating")) return 3;
    return 0;
}

} // extern "C"
