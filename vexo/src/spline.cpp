// Cubic splines over sorted tables (curve editors and drawing code).
#include "vexo/vexo_resample.h"

#include "zavokit/zk_debug.h"

#include <vector>

namespace {

// Interval [lo, lo + 1] of the table that holds `at` (the end intervals beyond the table).
int bracket(const float* x, int n, float at) {
    int lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int mid = (hi + lo) >> 1;
        if (x[mid] > at)
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

} // namespace

extern "C" {

void VEXOSPLINE_Estimate(const float* x, const float* y, int n, float* y2, float slope0, float slopeN) {
    if (n < 2) {
        ZKDEBUG_Log(-1, "VEXOSPLINE_Estimate: Spline estimation must have 2 or more points");
        return;
    }
    if (!x || !y || !y2) return;
    std::vector<float> u(static_cast<size_t>(n - 1));
    if (slope0 > 0.99e30f) {
        y2[0] = u[0] = 0.0f;
    } else {
        y2[0] = -0.5f;
        u[0] = (3.0f / (x[1] - x[0])) * ((y[1] - y[0]) / (x[1] - x[0]) - slope0);
    }
    for (int i = 1; i < n - 1; ++i) {
        const float sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const float p = sig * y2[i - 1] + 2.0f;
        y2[i] = (sig - 1.0f) / p;
        const float d = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0f * d / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    float qn = 0.0f, un = 0.0f;
    if (!(slopeN > 0.99e30f)) {
        qn = 0.5f;
        un = (3.0f / (x[n - 1] - x[n - 2])) * (slopeN - (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]));
    }
    y2[n - 1] = (un - qn * u[n - 2]) / (qn * y2[n - 2] + 1.0f);
    for (int k = n - 2; k >= 0; --k)
        y2[k] = y2[k] * y2[k + 1] + u[k];
}

float VEXOSPLINE_Interpolate(const float* x, const float* y, const float* y2, int n, float at) {
    if (!x || !y || !y2 || n < 1) return 0.0f;
    if (n == 1) return y[0];
    const int lo = bracket(x, n, at), hi = lo + 1;
    const float h = x[hi] - x[lo];
    if (h == 0.0f) return y[lo];
    const float a = (x[hi] - at) / h, b = (at - x[lo]) / h;
    return a * y[lo] + b * y[hi] + ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * (h * h) / 6.0f;
}

} // extern "C"
