// Bilinear transform, digital frequency transformations and pairing of roots into sections.
#include "iir_design.h"

#include "filter_internal.h"

#include "zavokit/zk_debug.h"

#include <cmath>
#include <new>

namespace vexo::iir {
namespace {

constexpr double kPi = 3.14159265358979323846;

bool isReal(const Complex& r) {
    return r.imag() == 0.0;
}

// Product over the roots of (x - r), conjugates included.
Complex rootProduct(const std::vector<Complex>& roots, const Complex& x) {
    Complex p(1.0, 0.0);
    for (const Complex& r : roots) {
        p *= x - r;
        if (!isReal(r)) p *= x - std::conj(r);
    }
    return p;
}

Complex unitResponse(const RootSet& roots, double w) {
    const Complex x = std::polar(1.0, w);
    return rootProduct(roots.zeros, x) / rootProduct(roots.poles, x);
}

// Roots inside the unit circle keep the magnitude response shape when reflected.
Complex insideUnitCircle(const Complex& r) {
    if (std::abs(r) > 1.0) return isReal(r) ? Complex(1.0 / r.real(), 0.0) : 1.0 / std::conj(r);
    return r;
}

// Roots of A z^2 + B z + C = 0, in a numerically stable form.
void quadraticRoots(const Complex& A, const Complex& B, const Complex& C, Complex& r1, Complex& r2) {
    const Complex d = std::sqrt(B * B - 4.0 * A * C);
    Complex q = (std::real(std::conj(B) * d) >= 0.0) ? -0.5 * (B + d) : -0.5 * (B - d);
    if (q == Complex(0.0, 0.0)) {
        r1 = r2 = Complex(0.0, 0.0);
        return;
    }
    r1 = q / A;
    r2 = C / q;
}

// Maps each root through a band transformation whose roots solve A(z)z^2 + B z + C = 0.
template <typename Coefficients>
std::vector<Complex> mapBand(const std::vector<Complex>& roots, Coefficients coefficients) {
    std::vector<Complex> out;
    out.reserve(roots.size() * 2);
    for (const Complex& zeta : roots) {
        Complex A, B, C;
        coefficients(zeta, A, B, C);
        if (isReal(zeta)) {
            const double a = A.real(), b = B.real(), c = C.real();
            const double disc = b * b - 4.0 * a * c;
            if (disc < 0) {
                out.push_back(
                    insideUnitCircle(Complex(-b / (2.0 * a), std::fabs(std::sqrt(-disc) / (2.0 * a)))));
            } else {
                const double s = std::sqrt(disc);
                const double q = -0.5 * (b + (b >= 0 ? s : -s));
                const double x1 = q != 0.0 ? q / a : 0.0;
                const double x2 = q != 0.0 ? c / q : 0.0;
                out.push_back(insideUnitCircle(Complex(x1, 0.0)));
                out.push_back(insideUnitCircle(Complex(x2, 0.0)));
            }
        } else {
            Complex r1, r2;
            quadraticRoots(A, B, C, r1, r2);
            out.push_back(insideUnitCircle(r1));
            out.push_back(insideUnitCircle(r2));
        }
    }
    return out;
}

template <typename Map> std::vector<Complex> mapEach(const std::vector<Complex>& roots, Map map) {
    std::vector<Complex> out;
    out.reserve(roots.size());
    for (const Complex& r : roots) {
        Complex m = map(r);
        if (isReal(r)) m = Complex(m.real(), 0.0);
        out.push_back(insideUnitCircle(m));
    }
    return out;
}

// One pair of roots of a list: a non-real root, or two real ones. False when a real root is
// followed by a non-real one (or nothing).
bool takePair(const std::vector<Complex>& roots, size_t& next, double& s1, double& s2) {
    if (next >= roots.size()) return false;
    const Complex r = roots[next];
    if (!isReal(r)) {
        s1 = -2.0 * r.real();
        s2 = std::norm(r);
        ++next;
        return true;
    }
    if (next + 1 >= roots.size() || !isReal(roots[next + 1])) return false;
    const double a = r.real(), b = roots[next + 1].real();
    s1 = -(a + b);
    s2 = a * b;
    next += 2;
    return true;
}

} // namespace

void bilinear(RootSet& roots) {
    double gain = roots.gain;
    auto map = [&gain](std::vector<Complex>& list, bool zeros) {
        for (Complex& r : list) {
            if (isInfinite(r)) {
                r = Complex(-1.0, 0.0);
                continue;
            }
            // (s - r) = (1 - r) (z - (1 + r) / (1 - r)) / (z + 1)
            const Complex f = 1.0 - r;
            const double factor = isReal(r) ? f.real() : std::norm(f);
            gain = zeros ? gain * factor : gain / factor;
            const Complex m = (1.0 + r) / f;
            r = isReal(r) ? Complex(m.real(), 0.0) : m;
        }
    };
    map(roots.zeros, true);
    map(roots.poles, false);
    roots.gain = gain;
}

Complex responseAt(const RootSet& roots, double w) {
    return roots.gain * unitResponse(roots, w);
}

double magnitudeAt(const RootSet& roots, double w) {
    return std::abs(responseAt(roots, w));
}

void frequencyTransform(RootSet& roots, int type, double w1, double w2) {
    const double before = magnitudeAt(roots, kPi / 2.0);
    const double tan45 = std::tan(kPi / 4.0);
    double reference = 0.0; // where the transformed filter sits at the prototype's DC
    switch (type) {
    case VEXO_FILTER_LOWPASS: {
        const double alpha = std::sin((kPi / 2.0 - w1) / 2.0) / std::sin((kPi / 2.0 + w1) / 2.0);
        auto map = [alpha](const Complex& z) { return (z + alpha) / (1.0 + alpha * z); };
        roots.poles = mapEach(roots.poles, map);
        roots.zeros = mapEach(roots.zeros, map);
        reference = 0.0;
        break;
    }
    case VEXO_FILTER_HIGHPASS: {
        const double beta = -std::cos((kPi / 2.0 - w1) / 2.0) / std::cos((kPi / 2.0 + w1) / 2.0);
        auto map = [beta](const Complex& z) { return -(z + beta) / (1.0 + beta * z); };
        roots.poles = mapEach(roots.poles, map);
        roots.zeros = mapEach(roots.zeros, map);
        reference = kPi;
        break;
    }
    case VEXO_FILTER_BANDPASS: {
        const double a = std::cos((w2 + w1) / 2.0) / std::cos((w2 - w1) / 2.0);
        const double k = tan45 / std::tan((w2 - w1) / 2.0);
        const double c1 = 2.0 * a * k / (k + 1.0), c2 = (k - 1.0) / (k + 1.0);
        auto coef = [c1, c2](const Complex& zeta, Complex& A, Complex& B, Complex& C) {
            A = 1.0 + c2 * zeta;
            B = -c1 * (1.0 + zeta);
            C = c2 + zeta;
        };
        roots.poles = mapBand(roots.poles, coef);
        roots.zeros = mapBand(roots.zeros, coef);
        reference = std::acos(std::fmax(-1.0, std::fmin(1.0, a)));
        break;
    }
    case VEXO_FILTER_BANDSTOP: {
        const double a = std::cos((w2 + w1) / 2.0) / std::cos((w2 - w1) / 2.0);
        const double k = tan45 * std::tan((w2 - w1) / 2.0);
        const double c1 = 2.0 * a / (1.0 + k), c2 = (1.0 - k) / (1.0 + k);
        auto coef = [c1, c2](const Complex& zeta, Complex& A, Complex& B, Complex& C) {
            A = 1.0 - c2 * zeta;
            B = -c1 * (1.0 - zeta);
            C = c2 - zeta;
        };
        roots.poles = mapBand(roots.poles, coef);
        roots.zeros = mapBand(roots.zeros, coef);
        reference = 0.0;
        break;
    }
    default:
        return;
    }
    roots.gain = 1.0;
    const double after = magnitudeAt(roots, w1);
    roots.gain = after > 0 ? before / after : 0.0;
    // Keep the polarity of the prototype: positive where the prototype has its DC.
    if (std::real(unitResponse(roots, reference)) < 0) roots.gain = -roots.gain;
}

bool pairSections(const RootSet& roots, int n, double gain, std::vector<double>& sections) {
    const int K = (n + 1) / 2;
    if (K < 1) return false;
    const double total = roots.gain * gain;
    const double g = std::pow(std::fabs(total), 1.0 / K);
    sections.assign(static_cast<size_t>(K) * 5, 0.0);
    size_t nextPole = 0, nextZero = 0;
    for (int s = 0; s < K - (n & 1); ++s) {
        double a1, a2, z1, z2;
        if (!takePair(roots.poles, nextPole, a1, a2)) {
            ZKDEBUG_Error(-1, "_MakeFilterFromRoots: Unpaired real poles");
            return false;
        }
        if (!takePair(roots.zeros, nextZero, z1, z2)) {
            ZKDEBUG_Error(-1, "_MakeFilterFromRoots: Unpaired real zeros");
            return false;
        }
        double* row = &sections[static_cast<size_t>(s) * 5];
        row[0] = a1;
        row[1] = a2;
        row[2] = g;
        row[3] = g * z1;
        row[4] = g * z2;
    }
    if (n & 1) {
        if (nextPole >= roots.poles.size() || nextZero >= roots.zeros.size() ||
            !isReal(roots.poles[nextPole]) || !isReal(roots.zeros[nextZero])) {
            ZKDEBUG_Error(-1, "_MakeFilterFromRoots: Unpaired imaginary root");
            return false;
        }
        double* row = &sections[static_cast<size_t>(K - 1) * 5];
        row[0] = -roots.poles[nextPole].real();
        row[1] = 0.0;
        row[2] = g;
        row[3] = -g * roots.zeros[nextZero].real();
        row[4] = 0.0;
    }
    if (total < 0) {
        for (int i = 2; i < 5; ++i)
            sections[i] = -sections[i];
    }
    return true;
}

_VEXO_FILTER* makeFilterFromRoots(const RootSet& roots, int n, double gain, int channels, int type) {
    std::vector<double> sections;
    if (!pairSections(roots, n, gain, sections)) return nullptr;
    _VEXO_FILTER* f =
        VEXO_CreateFilterFromBiquads(channels, static_cast<int>(sections.size() / 5), sections.data());
    if (f) f->type = type;
    return f;
}

} // namespace vexo::iir
