// Writes vexo/src/resample_zoh_table.h: the elliptic anti-alias/anti-image low-passes of the
// zero-order-hold converter, one per rate ratio, run at the higher rate of each pair.
//
// Each filter: the library's own elliptic prototype (Antoniou's closed form) of the pair's order with
// 1 dB passband ripple, the passband edge at 0.46 of the lower rate and the stopband edge at half the
// lower rate (prewarped, so both edges land exactly after the bilinear transform and the low-pass
// frequency transformation); the attenuation is what the order gives, never below 60 dB. Poles and
// zeros are expanded into the two coefficient vectors (denominator first, starting with 1) in long
// double. The 48000/44100 row is the order-7 filter given with the converter's description.
//
// Build and run from the repository root (after building libzavokit):
//   g++ -std=c++20 -O2 -Ivexo/include -Ikit/include -Ivexo/src vexo/tools/zoh_filter_design.cpp
//       vexo/src/analog_prototypes.cpp vexo/src/iir_transform.cpp vexo/src/filter.cpp
//       -L<build>/lib -lzavokit -Wl,-rpath,<build>/lib -o /tmp/zoh_filter_design
//   /tmp/zoh_filter_design > vexo/src/resample_zoh_table.h
#include "iir_design.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using vexo::iir::Complex;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Pair {
    int high, low, order;
};

// Order of the pairs as the converter looks them up (first match wins).
const Pair kPairs[] = {
    {48000, 44100, 7},  {44100, 32000, 9},  {22050, 16000, 9},  {11025, 8000, 9},   {32000, 22050, 9},
    {16000, 11025, 9},  {48000, 32000, 9},  {96000, 48000, 10}, {32000, 16000, 10}, {16000, 8000, 10},
    {44100, 22050, 10}, {22050, 11025, 10}, {96000, 44100, 10}, {48000, 22050, 10}, {44100, 16000, 10},
    {22050, 8000, 10},  {32000, 11025, 10}, {96000, 32000, 10}, {48000, 16000, 10}, {32000, 8000, 10},
    {44100, 11025, 10}, {96000, 22050, 11}, {48000, 11025, 11}, {44100, 8000, 11},  {96000, 16000, 11},
    {48000, 8000, 11},  {96000, 11025, 11}, {96000, 8000, 11},
};

const std::vector<double> kGivenDen = {1,
                                       4.2885221720208655,
                                       8.017215251564679,
                                       8.305310755628911,
                                       5.0599138624699895,
                                       1.7436762341517453,
                                       0.27677380690635406,
                                       0};
const std::vector<double> kGivenNum = {
    0.41467523480641083, 2.4269568048017307, 5.978140847415679,  7.931702161078539,
    5.978140847415678,   2.4269568048017307, 0.4146752348064108, 0};

int gcd(int a, int b) {
    return b == 0 ? a : gcd(b, a % b);
}

// Coefficients of prod (1 - r z^-1) over the roots (conjugates included), lowest power first.
std::vector<long double> expand(const std::vector<Complex>& roots) {
    std::vector<std::complex<long double>> p{1.0L};
    auto multiply = [&p](std::complex<long double> r) {
        p.push_back(0.0L);
        for (size_t i = p.size() - 1; i > 0; --i)
            p[i] -= r * p[i - 1];
    };
    for (const Complex& r : roots) {
        multiply({r.real(), r.imag()});
        if (r.imag() != 0.0) multiply({r.real(), -r.imag()});
    }
    std::vector<long double> out;
    for (const auto& c : p)
        out.push_back(c.real());
    return out;
}

double gainDb(const std::vector<double>& den, const std::vector<double>& num, double w) {
    std::complex<double> a = 0, b = 0;
    for (size_t k = 0; k < den.size(); ++k) {
        const std::complex<double> e = std::polar(1.0, -w * static_cast<double>(k));
        a += den[k] * e;
        b += num[k] * e;
    }
    return 20.0 * std::log10(std::abs(b / a));
}

bool design(const Pair& pair, std::vector<double>& den, std::vector<double>& num) {
    if (pair.high == 48000 && pair.low == 44100) {
        den = kGivenDen;
        num = kGivenNum;
        return true;
    }
    // Normalised edges at the higher rate (1 = half of it).
    const double fp = 0.92 * pair.low / pair.high, fs = static_cast<double>(pair.low) / pair.high;
    const double selectivity = std::tan(kPi * fs / 2.0) / std::tan(kPi * fp / 2.0);
    vexo::iir::RootSet roots;
    if (!vexo::iir::designPrototype(vexo::iir::Approximation::Elliptic, pair.order, selectivity, 1.0, 60.0,
                                    roots))
        return false;
    vexo::iir::bilinear(roots);
    vexo::iir::frequencyTransform(roots, VEXO_FILTER_LOWPASS, kPi * fp, 0.0);
    const auto a = expand(roots.poles);
    const auto b = expand(roots.zeros);
    if (a.size() != static_cast<size_t>(pair.order + 1) || b.size() != a.size()) return false;
    den.assign(a.begin(), a.end());
    num.clear();
    for (long double c : b)
        num.push_back(static_cast<double>(c * roots.gain));
    return true;
}

void printVector(const char* name, const std::vector<double>& v) {
    std::printf("inline constexpr double %s[] = {", name);
    for (size_t i = 0; i < v.size(); ++i)
        std::printf("%s%.17g%s", i % 4 == 0 ? "\n    " : " ", v[i], i + 1 < v.size() ? "," : "");
    std::printf("};\n");
}

} // namespace

int main() {
    std::printf("// Generated by vexo/tools/zoh_filter_design.cpp: do not edit by hand.\n"
                "// Elliptic low-passes of the zero-order-hold converter, run at the higher rate of a pair:\n"
                "// 1 dB ripple up to 0.46 of the lower rate, at least 60 dB from half the lower rate.\n"
                "#ifndef VEXO_SRC_RESAMPLE_ZOH_TABLE_H\n#define VEXO_SRC_RESAMPLE_ZOH_TABLE_H\n\n"
                "// clang-format off\nnamespace vexo::resample {\n\n"
                "struct ZohFilter {\n    int order;\n    const double* den; // order + 1, den[0] = 1\n"
                "    const double* num; // order + 1, symmetric\n};\n\n"
                "struct ZohPair {\n    int high;\n    int low;\n    ZohFilter filter;\n};\n\n");
    std::map<std::pair<int, int>, std::string> byRatio; // reduced ratio -> array name prefix
    std::string rows;
    for (const Pair& pair : kPairs) {
        const int g = gcd(pair.high, pair.low);
        const std::pair<int, int> ratio{pair.high / g, pair.low / g};
        auto it = byRatio.find(ratio);
        if (it == byRatio.end()) {
            std::vector<double> den, num;
            if (!design(pair, den, num)) {
                std::fprintf(stderr, "design failed for %d/%d\n", pair.high, pair.low);
                return 1;
            }
            const double wp = kPi * 0.92 * pair.low / pair.high, ws = kPi * pair.low / pair.high;
            double ripple = 0, stop = -1e9;
            for (int i = 0; i <= 2000; ++i) {
                const double pass = gainDb(den, num, wp * i / 2000.0);
                ripple = std::fmax(ripple, -pass);
                const double s = gainDb(den, num, ws + (kPi - ws) * i / 2000.0);
                stop = std::fmax(stop, s);
            }
            std::fprintf(stderr, "%d/%d order %d: passband ripple %.3f dB, stopband %.1f dB\n", pair.high,
                         pair.low, pair.order, ripple, -stop);
            if (-stop < 59.99) return 1; // the given row touches 60 dB at the Nyquist frequency
            const std::string prefix = "kZoh" + std::to_string(pair.high) + "_" + std::to_string(pair.low);
            std::printf("// %d/%d (ratio %d:%d), order %d: ripple %.2f dB, attenuation %.1f dB\n", pair.high,
                        pair.low, ratio.first, ratio.second, pair.order, ripple, -stop);
            printVector((prefix + "Den").c_str(), den);
            printVector((prefix + "Num").c_str(), num);
            std::printf("\n");
            it = byRatio.emplace(ratio, prefix).first;
        }
        rows += "    {" + std::to_string(pair.high) + ", " + std::to_string(pair.low) + ", {" +
                std::to_string(pair.order) + ", " + it->second + "Den, " + it->second + "Num}},\n";
    }
    std::printf("inline constexpr ZohPair kZohPairs[] = {\n%s};\n\n} // namespace vexo::resample\n// "
                "clang-format on\n\n#endif\n",
                rows.c_str());
    return 0;
}
