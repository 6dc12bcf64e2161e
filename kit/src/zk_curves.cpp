// Curve records, their evaluation and the provider hook for curves asked by name.
#include "zavokit/zk_curves.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>

namespace {

struct Provider {
    std::shared_mutex mutex;
    ZKCURVE_PROVIDER function = nullptr;
    void* user = nullptr;
};

Provider& provider() {
    static auto* p = new Provider;
    return *p;
}

} // namespace

extern "C" {

ZK_API _ZKCURVE* ZKCURVES_Initialize(_ZKCURVE* curve, int32_t type, void* data, ZKCURVE_EVALUATE evaluate) {
    if (!curve) return nullptr;
    curve->type = type;
    curve->data = data;
    curve->evaluate = evaluate;
    return curve;
}

ZK_API double ZKCURVES_GetValue(const _ZKCURVE* curve, double x) {
    // NaN reads as 0 so that a fade never produces NaN gains.
    x = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
    if (!curve || !curve->evaluate) return x;
    return curve->evaluate(curve->data, x);
}

ZK_API ReturnStatus ZKCURVES_SetProvider(ZKCURVE_PROVIDER function, void* user) {
    Provider& p = provider();
    std::unique_lock lock(p.mutex);
    p.function = function;
    p.user = function ? user : nullptr;
    return 1;
}

ZK_API _ZKCURVE ZKCURVES_GetByName(const char* shapeName, const char* movementName) {
    _ZKCURVE linear{0, nullptr, nullptr};
    if (!shapeName || !*shapeName) return linear;
    Provider& p = provider();
    std::shared_lock lock(p.mutex);
    if (!p.function) return linear;
    _ZKCURVE curve = linear;
    const _ZKCURVE* filled = p.function(&curve, p.user, shapeName, movementName ? movementName : "");
    return filled ? *filled : linear;
}

} // extern "C"
