// Small vector measures beside the filters.
#include "vexo/vexo_filter.h"

#include <cmath>

extern "C" {

float VEXO_CalcEnergy(const float* x, int n) {
    if (!x || n <= 0) return 0.0f;
    float sum = 0.0f, sumSquares = 0.0f;
    for (int i = 0; i < n; ++i) {
        sum += x[i];
        sumSquares += x[i] * x[i];
    }
    const float mean = sum / static_cast<float>(n);
    const float variance = sumSquares / static_cast<float>(n) - mean * mean;
    if (variance <= 0.0f) return 0.0f;
    return 10.0f * std::log10(variance / 0.32768f);
}

float VEXO_CalcZeroCrossRate(const float* x, int n) {
    if (!x || n <= 0) return 0.0f;
    int crossings = 0;
    for (int i = 1; i < n; ++i)
        if (x[i - 1] * x[i] < 0.0f) ++crossings;
    return static_cast<float>(crossings) / static_cast<float>(n);
}

void VEXO_RemoveDC(const float* in, float* out, int n) {
    if (!in || !out || n <= 0) return;
    const double a1 = 1.9059464931488037f, a2 = -0.9114024043083191f;
    const double b0 = 0.9272743463516235f, b1 = -1.8544940948486328f, b2 = 0.9272743463516235f;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double x0 = in[i];
        const double y0 = a1 * y1 + a2 * y2 + b0 * x0 + b1 * x1 + b2 * x2;
        out[i] = static_cast<float>(y0);
        x2 = x1;
        x1 = x0;
        y2 = y1;
        y1 = y0;
    }
}

ReturnStatus VEXO_ComplexVectorMultiply(const float* a, const float* b, float* out, int n) {
    if (!a || !b || !out || n < 0) return 0;
    for (int i = 0; i < n; ++i) {
        const float ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
        out[2 * i] = ar * br - ai * bi;
        out[2 * i + 1] = ar * bi + ai * br;
    }
    return 1;
}

} // extern "C"
