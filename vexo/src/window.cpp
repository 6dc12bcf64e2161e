// Analysis windows.
#include "vexo/vexo_window.h"

#include "zavokit/zk_string.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

using Generator = void (*)(float* w, int n);

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Evaluates f(n) in double for the first half and stores it at n and N-1-n.
template <typename F> void mirrored(float* w, int length, F f) {
    const int half = (length + 1) / 2;
    for (int n = 0; n < half; ++n) {
        const float v = static_cast<float>(f(n));
        w[n] = v;
        w[length - 1 - n] = v;
    }
}

// Angle 2*pi*n/den that is exactly 0 for the first sample, so length-1 windows are defined.
inline double angle(int n, double den) {
    return n == 0 ? 0.0 : kTwoPi * n / den;
}

template <int Terms> void cosineSum(float* w, int length, const double (&a)[Terms]) {
    const double den = length - 1;
    mirrored(w, length, [&](int n) {
        const double t = angle(n, den);
        double v = a[0];
        double sign = -1.0;
        for (int k = 1; k < Terms; ++k, sign = -sign)
            v += sign * a[k] * std::cos(k * t);
        return v;
    });
}

void rectangular(float* w, int length) {
    for (int n = 0; n < length; ++n)
        w[n] = 1.0f;
}

void triangular(float* w, int length) {
    // Odd lengths use (N-1)/2 so that the centre sample is exactly 1.
    const double den = (length % 2 == 0) ? length / 2 - 1 : (length - 1) / 2;
    mirrored(w, length, [&](int n) { return n / den; });
}

void halfTriangular(float* w, int length) {
    const float den = static_cast<float>(length - 1);
    for (int n = 0; n < length; ++n)
        w[n] = static_cast<float>(n) / den;
}

void hann(float* w, int length) {
    const double den = length - 1;
    mirrored(w, length, [&](int n) { return 0.5 * (1.0 - std::cos(angle(n, den))); });
}

void hannPeriodic(float* w, int length) {
    for (int n = 0; n < length; ++n)
        w[n] = static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * n / length));
}

void hamming(float* w, int length) {
    const double den = length - 1;
    mirrored(w, length, [&](int n) { return 0.54 - 0.46 * std::cos(angle(n, den)); });
}

void blackman(float* w, int length) {
    const double den = length;
    mirrored(w, length, [&](int n) {
        const double t = angle(n, den);
        return 0.42 - 0.5 * std::cos(t) + 0.08 * std::cos(2.0 * t);
    });
}

void blackmanHarris(float* w, int length) {
    static const double a[] = {0.35875, 0.48829, 0.14128, 0.01168};
    cosineSum(w, length, a);
}

void blackmanNuttall(float* w, int length) {
    static const double a[] = {0.355768, 0.487396, 0.144232, 0.012604};
    cosineSum(w, length, a);
}

void nuttal(float* w, int length) {
    static const double a[] = {0.3635819, 0.4891775, 0.1365995, 0.0106411};
    cosineSum(w, length, a);
}

void flatTop(float* w, int length) {
    static const double a[] = {1.0, 1.93, 1.29, 0.388, 0.028};
    cosineSum(w, length, a);
}

struct WindowEntry {
    int type;
    const char* name;
    Generator generate;
};

const WindowEntry kWindows[VEXO_WINDOW_COUNT] = {
    {VEXO_WINDOW_RECTANGULAR, "Rectangular", rectangular},
    {VEXO_WINDOW_TRIANGULAR, "Triangular", triangular},
    {VEXO_WINDOW_HALF_TRIANGULAR, "Half-Triangular", halfTriangular},
    {VEXO_WINDOW_HANN, "Hann", hann},
    {VEXO_WINDOW_HANN_PERIODIC, "Hann-Periodic", hannPeriodic},
    {VEXO_WINDOW_HAMMING, "Hamming", hamming},
    {VEXO_WINDOW_BLACKMAN, "Blackman", blackman},
    {VEXO_WINDOW_BLACKMAN_HARRIS, "Blackman-Harris", blackmanHarris},
    {VEXO_WINDOW_BLACKMAN_NUTTALL, "Blackman-Nuttall", blackmanNuttall},
    {VEXO_WINDOW_NUTTAL, "Nuttal", nuttal},
    {VEXO_WINDOW_FLAT_TOP, "Flat-Top", flatTop},
};

bool sameName(const char* a, const char* b) {
    const size_t la = std::strlen(a);
    const size_t lb = std::strlen(b);
    return la == lb && ZKSTRING_CompareInsensitiveN(a, b, static_cast<int>(la)) == 0;
}

} // namespace

extern "C" {

ReturnStatus VEXO_CreateWindow(int type, float* values, int length) {
    if (!values || type < 0 || type >= VEXO_WINDOW_COUNT) return 0;
    if (length < 1) return 1;
    kWindows[type].generate(values, length);
    return 1;
}

ReturnStatus VEXO_ApplyWindow(const float* window, float* values, int count) {
    if (!window || !values) return count <= 0 ? 1 : 0;
    for (int i = 0; i < count; ++i)
        values[i] *= window[i];
    return 1;
}

int VEXO_GetWindowType(const char* name) {
    if (!name) return VEXO_WINDOW_RECTANGULAR;
    if (sameName(name, "Hanning")) return VEXO_WINDOW_HANN;
    if (sameName(name, "Hanning-Periodic")) return VEXO_WINDOW_HANN_PERIODIC;
    for (const WindowEntry& e : kWindows)
        if (sameName(name, e.name)) return e.type;
    return VEXO_WINDOW_RECTANGULAR;
}

const char* VEXO_GetWindowName(int type) {
    if (type < 0 || type >= VEXO_WINDOW_COUNT) return nullptr;
    return kWindows[type].name;
}

double VEXO_GetWindowNormFactor(const float* window, int count) {
    if (!window) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += window[i];
    return sum / count;
}

double VEXO_GetTwoWindowNormFactor(const float* a, const float* b, int count) {
    if (!a || !b || count < 1) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += a[i] * b[i];
    return sum / count;
}

int VEXO_GetWindowTypeFromStringConfig(const char* config, const char* key, int defaultType) {
    char value[128];
    if (ZKSTRING_GetStringValueFromString(config, key, VEXO_GetWindowName(defaultType), value,
                                          sizeof value) == 0)
        return defaultType;
    return VEXO_GetWindowType(value);
}

} // extern "C"
