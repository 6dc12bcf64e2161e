// The IIR design chain: analog prototype, bilinear transform, frequency transformation, sections.
#ifndef VEXO_SRC_IIR_DESIGN_H
#define VEXO_SRC_IIR_DESIGN_H

#include "vexo/vexo_filter.h"

#include <complex>
#include <vector>

namespace vexo::iir {

using Complex = std::complex<double>;

enum class Approximation { Butterworth, Chebyshev1, Chebyshev2, Elliptic };

// Poles and zeros; a root with a non-zero imaginary part also stands for its conjugate.
// An infinite real part is a zero at infinity. H = gain * prod(x - zero) / prod(x - pole).
struct RootSet {
    std::vector<Complex> poles;
    std::vector<Complex> zeros;
    double gain = 1.0;
};

inline bool isInfinite(const Complex& r) {
    return std::isinf(r.real());
}

// Order estimate from (selectivity, Ap, As); -1 when it cannot be estimated.
int estimateOrder(Approximation a, double selectivity, double Ap, double As);

// Analog low-pass prototype with its passband edge at 1 rad/s. False when an input is not usable
// (the Chebyshev II case without As and selectivity also logs a message).
bool designPrototype(Approximation a, int n, double selectivity, double Ap, double As, RootSet& out);

// z = (1 + s) / (1 - s); zeros at infinity go to -1; the gain keeps the prototype's response.
void bilinear(RootSet& roots);

// Low-pass (0), high-pass (1), band-pass (2), band-stop (3) from the half-band digital low-pass,
// w1 and w2 in radians per sample. Band types double the order.
void frequencyTransform(RootSet& roots, int type, double w1, double w2);

// Magnitude of the digital response at e^{jw}.
double magnitudeAt(const RootSet& roots, double w);
// Complex response at e^{jw}.
Complex responseAt(const RootSet& roots, double w);

// Second-order sections of the final order n (first-order last section for odd n), the overall gain
// spread over the sections. Null on unpaired roots (with the message).
_VEXO_FILTER* makeFilterFromRoots(const RootSet& roots, int n, double gain, int channels, int type);

// Same pairing, rows of a1, a2, b0, b1, b2; false on unpaired roots.
bool pairSections(const RootSet& roots, int n, double gain, std::vector<double>& sections);

} // namespace vexo::iir

namespace vexo::filter {
_VEXO_FILTER* makeBiquadFilter(int channels, int count, const double* sections);
}

#endif
