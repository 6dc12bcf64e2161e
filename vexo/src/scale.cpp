// Conversions between hertz and the log, mel and bark scales.
#include "vexo/vexo_scale.h"

#include <algorithm>
#include <cmath>

namespace {

// Band edges in hertz of the 25 bark bands.
constexpr double kBarkBands[25] = {0,    60,   150,  250,  350,  450,   570,  700,  840,
                                   1000, 1170, 1370, 1600, 1850, 2150,  2500, 2900, 3400,
                                   4000, 4800, 5800, 7000, 8500, 10500, 13500};

constexpr double kMelScale = 1127.01048;

} // namespace

extern "C" {

double VEXOUTIL_Freq2LogFreq(double f) {
    return f >= 1.0 ? std::log10(f) : 1.0;
}

double VEXOUTIL_LogFreq2Freq(double x) {
    return std::pow(10.0, x);
}

double VEXOUTIL_Freq2Mels(double f) {
    return kMelScale * std::log(1.0 + f / 700.0);
}

double VEXOUTIL_Mels2Freq(double m) {
    return 700.0 * (std::exp(m / kMelScale) - 1.0);
}

double VEXOUTIL_Freq2Bark(double f) {
    if (f < 1.0) f = 1.0;
    const double r = f / 7500.0;
    return 13.0 * std::atan(0.00076 * f) + 3.5 * std::atan(r * r);
}

double VEXOUTIL_Bark2Freq(double z) {
    if (std::isnan(z)) return z;
    // Clamp before truncating so that huge inputs do not overflow the int conversion.
    const int i = static_cast<int>(std::clamp(std::trunc(z), 0.0, 23.0));
    const int j = static_cast<int>(std::clamp(std::trunc(z + 1.0), 1.0, 24.0));
    return kBarkBands[i] + (kBarkBands[j] - kBarkBands[i]) * (z - i);
}

} // extern "C"
