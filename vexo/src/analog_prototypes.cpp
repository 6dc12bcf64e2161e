// Analog low-pass prototypes (passband edge at 1 rad/s) and their order estimates.
#include "iir_design.h"

#include "zavokit/zk_debug.h"

#include <cmath>

namespace vexo::iir {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kOrderCeiling = 1 << 20; // far above any usable design; keeps the int conversion defined

int truncatedOrder(double r) {
    if (!std::isfinite(r)) return r > 0 ? kOrderCeiling : -1;
    if (r >= kOrderCeiling) return kOrderCeiling;
    if (r <= -kOrderCeiling) return -1;
    return static_cast<int>(r) + 1;
}

double ratioD(double Ap, double As) {
    return (std::pow(10.0, As / 10.0) - 1.0) / (std::pow(10.0, Ap / 10.0) - 1.0);
}

// Nome q of the elliptic design for k = 1 / selectivity.
double ellipticNome(double selectivity) {
    const double k = 1.0 / selectivity;
    const double kp = std::sqrt(1.0 - k * k);
    const double sk = std::sqrt(kp);
    const double q0 = (1.0 - sk) / (2.0 * (1.0 + sk));
    return q0 + 2.0 * std::pow(q0, 5) + 15.0 * std::pow(q0, 9) + 150.0 * std::pow(q0, 13);
}

// Sums terms until one changes the sum by less than 1e-20 of it.
template <typename Term> double series(int firstM, double initial, Term term) {
    double sum = initial;
    for (int m = firstM; m < 200; ++m) {
        const double t = term(m);
        sum += t;
        if (std::fabs(t) <= 1e-20 * std::fabs(sum)) break;
    }
    return sum;
}

double sign(int m) {
    return (m & 1) ? -1.0 : 1.0;
}

bool butterworth(int n, double Ap, RootSet& out) {
    if (n < 1 || !(Ap > 0)) return false;
    const double eps = static_cast<float>(std::sqrt(std::pow(10.0, Ap / 10.0) - 1.0));
    const double r = std::pow(eps, -1.0 / n);
    double gain = 1.0;
    for (int k = 1; k < n; k += 2) {
        const double th = k * kPi / (2.0 * n);
        const Complex p = r * Complex(-std::sin(th), std::cos(th));
        out.poles.push_back(p);
        gain *= std::norm(p);
    }
    if (n & 1) {
        out.poles.emplace_back(-r, 0.0);
        gain *= r;
    }
    out.zeros.assign(static_cast<size_t>(n), Complex(INFINITY, 0.0));
    out.gain = gain;
    return true;
}

bool chebyshev1(int n, double Ap, RootSet& out) {
    if (n < 1 || !(Ap > 0)) return false;
    const double eps = std::sqrt(std::pow(10.0, Ap / 10.0) - 1.0);
    const double v = std::asinh(1.0 / eps) / n;
    double gain = 1.0;
    for (int k = 1; k < n; k += 2) {
        const double th = k * kPi / (2.0 * n);
        const Complex p(-std::sinh(v) * std::sin(th), std::cosh(v) * std::cos(th));
        out.poles.push_back(p);
        gain *= std::norm(p);
    }
    if (n & 1) {
        out.poles.emplace_back(-std::sinh(v), 0.0);
        gain *= std::sinh(v);
    } else {
        gain *= std::pow(10.0, -Ap / 20.0);
    }
    out.zeros.assign(static_cast<size_t>(n), Complex(INFINITY, 0.0));
    out.gain = gain;
    return true;
}

bool chebyshev2(int n, double selectivity, double Ap, double As, RootSet& out) {
    if (!(As > 0) && !(selectivity > 0)) {
        ZKDEBUG_Error(-1, "VEXO_CreateFilter: Type II Chebyshev filters require fstop or As");
        return false;
    }
    if (n < 1) return false;
    double ws = selectivity;
    if (!(ws > 0)) {
        if (!(Ap > 0)) return false;
        ws = std::cosh(std::acosh(std::sqrt(ratioD(Ap, As))) / n);
    }
    if (!(ws > 1.0)) return false;
    if (!(As > 0)) {
        if (!(Ap > 0)) return false;
        const double c = std::cosh(n * std::acosh(ws));
        As = 10.0 * std::log10(1.0 + c * c * (std::pow(10.0, Ap / 10.0) - 1.0));
    }
    const double h = std::sqrt(std::pow(10.0, As / 10.0) - 1.0);
    const double u = std::asinh(h) / n;
    if (!std::isfinite(u) || !(u > 0)) return false;
    double gain = 1.0;
    for (int k = 1; k < n; k += 2) {
        const double th = k * kPi / (2.0 * n);
        const Complex z(0.0, ws / std::cos(th));
        const Complex p = ws / Complex(-std::sinh(u) * std::sin(th), -std::cosh(u) * std::cos(th));
        out.zeros.push_back(z);
        out.poles.push_back(p);
        gain *= std::norm(p) / std::norm(z);
    }
    if (n & 1) {
        const double p = -ws / std::sinh(u);
        out.poles.emplace_back(p, 0.0);
        out.zeros.emplace_back(INFINITY, 0.0);
        gain *= std::fabs(p);
    }
    out.gain = gain;
    return true;
}

// Closed-form elliptic design after Antoniou, then scaled so that the passband edge is at 1.
bool elliptic(int n, double selectivity, double Ap, double As, RootSet& out) {
    if (n < 1 || !(selectivity > 1.0) || !(Ap > 0) || !(As > 0)) return false;
    const double k = 1.0 / selectivity;
    const double q = ellipticNome(selectivity);
    const double q4 = std::pow(q, 0.25);
    const double e = std::pow(10.0, Ap / 20.0);
    const double lambda = std::log((e + 1.0) / (e - 1.0)) / (2.0 * n);

    const double sNum = series(0, 0.0, [&](int m) {
        return sign(m) * std::pow(q, m * (m + 1.0)) * std::sinh((2.0 * m + 1.0) * lambda);
    });
    const double sDen = series(1, 1.0, [&](int m) {
        return 2.0 * sign(m) * std::pow(q, double(m) * m) * std::cosh(2.0 * m * lambda);
    });
    const double sigma0 = std::fabs(2.0 * q4 * sNum / sDen);
    const double W = std::sqrt((1.0 + k * sigma0 * sigma0) * (1.0 + sigma0 * sigma0 / k));
    const double c = selectivity;
    const double sc = std::sqrt(c);

    double gain = 1.0;
    for (int i = 0; i < n / 2; ++i) {
        const double mu = (n & 1) ? i + 1.0 : i + 0.5;
        const double oNum = series(0, 0.0, [&](int m) {
            return sign(m) * std::pow(q, m * (m + 1.0)) * std::sin((2.0 * m + 1.0) * kPi * mu / n);
        });
        const double oDen = series(1, 1.0, [&](int m) {
            return 2.0 * sign(m) * std::pow(q, double(m) * m) * std::cos(2.0 * m * kPi * mu / n);
        });
        const double omega = 2.0 * q4 * oNum / oDen;
        const double V = std::sqrt((1.0 - k * omega * omega) * (1.0 - omega * omega / k));
        const double a0 = 1.0 / (omega * omega);
        const double d = 1.0 + sigma0 * sigma0 * omega * omega;
        const double b0 = ((sigma0 * V) * (sigma0 * V) + (omega * W) * (omega * W)) / (d * d);
        const double b1 = 2.0 * sigma0 * V / d;
        out.zeros.emplace_back(0.0, std::sqrt(c * a0));
        // s^2 + b1 sqrt(c) s + b0 c
        const double B = b1 * sc, C = b0 * c;
        const double disc = B * B - 4.0 * C;
        if (disc < 0) {
            out.poles.emplace_back(-B / 2.0, std::sqrt(-disc) / 2.0);
        } else {
            const double r = std::sqrt(disc);
            out.poles.emplace_back((-B - r) / 2.0, 0.0);
            out.poles.emplace_back((-B + r) / 2.0, 0.0);
        }
        gain *= b0 / a0;
    }
    if (n & 1) {
        out.poles.emplace_back(-sigma0 * sc, 0.0);
        out.zeros.emplace_back(INFINITY, 0.0);
        gain *= sigma0 * sc;
    } else {
        gain *= std::pow(10.0, -Ap / 20.0);
    }
    out.gain = gain;
    for (const Complex& p : out.poles)
        if (!std::isfinite(p.real()) || !std::isfinite(p.imag())) return false;
    return std::isfinite(gain);
}

} // namespace

int estimateOrder(Approximation a, double selectivity, double Ap, double As) {
    switch (a) {
    case Approximation::Butterworth: {
        if (!(selectivity > 0) || !(Ap > 0) || !(As > 0)) return -1;
        const float num = static_cast<float>(std::log10(ratioD(Ap, As)));
        const float r = static_cast<float>(num / (2.0 * std::log10(selectivity)));
        return truncatedOrder(r);
    }
    case Approximation::Chebyshev1:
    case Approximation::Chebyshev2: {
        if (!(selectivity > 0) || !(Ap > 0) || !(As > 0)) return -1;
        const float num = static_cast<float>(std::acosh(std::sqrt(ratioD(Ap, As))));
        const float r = static_cast<float>(num / std::acosh(selectivity));
        return truncatedOrder(r);
    }
    case Approximation::Elliptic: {
        // No input check of its own: the designer refuses what it cannot use.
        const double r =
            std::log10(16.0 * ratioD(Ap, As)) / std::log10(1.0 / ellipticNome(selectivity)) + 1.0;
        if (!std::isfinite(r)) return -1;
        if (r >= kOrderCeiling) return kOrderCeiling;
        if (r <= -kOrderCeiling) return -1;
        return static_cast<int>(r);
    }
    }
    return -1;
}

bool designPrototype(Approximation a, int n, double selectivity, double Ap, double As, RootSet& out) {
    out = RootSet{};
    switch (a) {
    case Approximation::Butterworth:
        return butterworth(n, Ap, out);
    case Approximation::Chebyshev1:
        return chebyshev1(n, Ap, out);
    case Approximation::Chebyshev2:
        return chebyshev2(n, selectivity, Ap, As, out);
    case Approximation::Elliptic:
        return elliptic(n, selectivity, Ap, As, out);
    }
    return false;
}

} // namespace vexo::iir
