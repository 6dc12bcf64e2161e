// Piecewise-linear interpolation over a sorted table.
#include "vexo/vexo_resample.h"

extern "C" float VEXOINTERPOLATE_Linear(const float* x, const float* y, int n, float at) {
    if (!x || !y || n < 1) return 0.0f;
    if (n == 1) return y[0];
    int lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int mid = (hi + lo) >> 1;
        if (x[mid] > at)
            hi = mid;
        else
            lo = mid;
    }
    const float dx = x[hi] - x[lo];
    if (dx == 0.0f) return y[lo];
    return y[lo] + (at - x[lo]) / dx * (y[hi] - y[lo]);
}
