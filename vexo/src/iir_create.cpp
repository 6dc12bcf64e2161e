// VEXO_CreateFilter: explicit sections or transfer functions, or a design from edges and tolerances.
#include "vexo/vexo_iir.h"

#include "filter_internal.h"
#include "iir_design.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_string.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using vexo::iir::Approximation;

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string formatText(const char* format, va_list args) {
    if (!format || !*format) return std::string();
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (size <= 0) return std::string();
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(size));
    return text;
}

bool approximationFromName(const char* name, Approximation& out) {
    static const struct {
        const char* name;
        Approximation a;
    } names[] = {
        {"butterworth", Approximation::Butterworth},
        {"butter", Approximation::Butterworth},
        {"bt", Approximation::Butterworth},
        {"chebyshev", Approximation::Chebyshev1},
        {"chebyshev1", Approximation::Chebyshev1},
        {"cheby", Approximation::Chebyshev1},
        {"cheby1", Approximation::Chebyshev1},
        {"cb", Approximation::Chebyshev1},
        {"invchebyshev", Approximation::Chebyshev2},
        {"chebyshev2", Approximation::Chebyshev2},
        {"invcheby", Approximation::Chebyshev2},
        {"cheby2", Approximation::Chebyshev2},
        {"ci", Approximation::Chebyshev2},
        {"ellilptic", Approximation::Elliptic},
        {"ellip", Approximation::Elliptic},
        {"cauer", Approximation::Elliptic},
        {"ca", Approximation::Elliptic},
    };
    for (const auto& n : names)
        if (std::strcmp(n.name, name) == 0) {
            out = n.a;
            return true;
        }
    return false;
}

int typeFromName(const char* name) {
    static const struct {
        const char* name;
        int type;
    } names[] = {
        {"lowpass", VEXO_FILTER_LOWPASS},     {"lp", VEXO_FILTER_LOWPASS},
        {"highpass", VEXO_FILTER_HIGHPASS},   {"hp", VEXO_FILTER_HIGHPASS},
        {"bandpass", VEXO_FILTER_BANDPASS},   {"bp", VEXO_FILTER_BANDPASS},
        {"bandreject", VEXO_FILTER_BANDSTOP}, {"br", VEXO_FILTER_BANDSTOP},
        {"bandstop", VEXO_FILTER_BANDSTOP},   {"bs", VEXO_FILTER_BANDSTOP},
    };
    for (const auto& n : names)
        if (std::strcmp(n.name, name) == 0) return n.type;
    return -1;
}

const char* kTwoEdges = "VEXO_CreateFilter: You must specify two cutoff frequences (fpass1 and fpass2)";
const char* kOneEdge = "VEXO_CreateFilter: You must specify a cutoff frequency (fpass)";

_VEXO_FILTER* createFromText(const char* text) {
    const float gain = ZKSTRING_GetFloatValueFromString(text, "gain", 1.0f);
    const float nc = ZKSTRING_GetFloatValueFromString(text, "nc", 1.0f);
    const float channelsF = ZKSTRING_GetFloatValueFromString(text, "num_channels", nc);
    if (!(channelsF >= 1.0f && channelsF <= VEXO_FILTER_MAX_CHANNELS)) {
        ZKDEBUG_Error(-1, "VEXO_CreateFilter: Invalid number of channels (%g)",
                      static_cast<double>(channelsF));
        return nullptr;
    }
    const int channels = static_cast<int>(channelsF);

    int rows = 0, cols = 0;
    if (ZKSTRING_GetMatrixSizeFromString(text, "biquads", &rows, &cols) && cols == 5 && rows >= 0) {
        if (rows > VEXO_FILTER_MAX_BIQUADS) {
            ZKDEBUG_Error(-1, "VEXO_CreateFilterFromBiquads: Too many biquads (%u)\n",
                          static_cast<unsigned>(rows));
            return nullptr;
        }
        std::vector<double> values(static_cast<size_t>(rows) * 5 + 5);
        if (ZKSTRING_GetDoubleMatrixValuesFromString(text, "biquads", values.data(), rows, cols))
            return VEXO_CreateFilterFromBiquads(channels, rows, values.data());
    }
    int numCount = 0, denCount = 0;
    if (ZKSTRING_GetVectorSizeFromString(text, "numerator", &numCount) &&
        ZKSTRING_GetVectorSizeFromString(text, "denominator", &denCount) && numCount > 0 && denCount > 0) {
        std::vector<double> num(static_cast<size_t>(numCount)), den(static_cast<size_t>(denCount));
        if (ZKSTRING_GetDoubleVectorValuesFromString(text, "numerator", num.data(), numCount) &&
            ZKSTRING_GetDoubleVectorValuesFromString(text, "denominator", den.data(), denCount))
            return VEXO_CreateFilterFromCoefs(channels, numCount, num.data(), denCount, den.data());
    }

    char typeName[64], approxName[64];
    ZKSTRING_GetStringValueFromString(text, "type", "lowpass", typeName, sizeof typeName);
    ZKSTRING_GetStringValueFromString(text, "approximation", "butterworth", approxName, sizeof approxName);
    int order = ZKSTRING_GetIntegerValueFromString(text, "order", -1);
    const float Ap = ZKSTRING_GetFloatValueFromString(text, "Ap", 3.0f);
    const float As = ZKSTRING_GetFloatValueFromString(text, "As", -1.0f);
    float fpass1 = ZKSTRING_GetFloatValueFromString(text, "fpass1",
                                                    ZKSTRING_GetFloatValueFromString(text, "fpass", -1.0f));
    float fpass2 = ZKSTRING_GetFloatValueFromString(text, "fpass2", -1.0f);
    float fstop1 = ZKSTRING_GetFloatValueFromString(text, "fstop1",
                                                    ZKSTRING_GetFloatValueFromString(text, "fstop", -1.0f));
    float fstop2 = ZKSTRING_GetFloatValueFromString(text, "fstop2", -1.0f);
    const float fsF = ZKSTRING_GetFloatValueFromString(text, "fs", -1.0f);
    const int fs = (fsF >= 1.0f && fsF < 2147483648.0f) ? static_cast<int>(fsF) : -1;

    if (fs >= 1) {
        for (float* f : {&fpass1, &fpass2, &fstop1, &fstop2})
            if (*f >= 0) *f = *f * 2.0f / static_cast<float>(fs);
    } else if (fpass1 >= 1.0f || fpass2 >= 1.0f) {
        ZKDEBUG_Error(
            -1, "VEXO_CreateFilter: If you want to specify frequencies in Hz, you must specify a sampling "
                "frequency.");
        return nullptr;
    }

    if (As <= 0 && order < 1) {
        ZKDEBUG_Error(-1, "VEXO_CreateFilter: you must specify As or order");
        return nullptr;
    }

    const int type = typeFromName(typeName);
    float selectivity = -1.0f;
    switch (type) {
    case VEXO_FILTER_LOWPASS:
    case VEXO_FILTER_HIGHPASS:
        if (fpass1 < 0) {
            ZKDEBUG_Error(-1, "%s", kOneEdge);
            return nullptr;
        }
        if (fpass1 == 0) return nullptr;
        if (fstop1 > 0) {
            if (type == VEXO_FILTER_LOWPASS) {
                if (fpass1 >= fstop1) return nullptr;
                selectivity = fstop1 / fpass1;
            } else {
                if (fpass1 <= fstop1) return nullptr;
                selectivity = fpass1 / fstop1;
            }
        }
        break;
    case VEXO_FILTER_BANDPASS:
    case VEXO_FILTER_BANDSTOP: {
        if (fpass1 < 0 || fpass2 < 0) {
            ZKDEBUG_Error(-1, "%s", kTwoEdges);
            return nullptr;
        }
        if (fpass1 <= 0 || fpass2 <= 0 || fpass1 >= fpass2) return nullptr;
        const bool has1 = fstop1 >= 0, has2 = fstop2 >= 0;
        if (type == VEXO_FILTER_BANDPASS) {
            if ((has1 && fstop1 >= fpass1) || (has2 && fstop2 <= fpass2) ||
                (has1 && has2 && fstop1 >= fstop2))
                return nullptr;
            if (has1 && has2) {
                if (fstop2 - fpass2 > fpass1 - fstop1)
                    fstop2 = fpass2 + (fpass1 - fstop1);
                else
                    fstop1 = fpass1 - (fstop2 - fpass2);
                selectivity = (fstop2 - fstop1) / (fpass2 - fpass1);
            } else if (has1) {
                selectivity = (fpass1 + fpass2 - 2.0f * fstop1) / (fpass2 - fpass1);
            } else if (has2) {
                selectivity = (2.0f * fstop2 - fpass1 - fpass2) / (fpass2 - fpass1);
            }
        } else {
            if ((has1 && fstop1 <= fpass1) || (has2 && fstop2 >= fpass2) ||
                (has1 && has2 && fstop1 >= fstop2))
                return nullptr;
            if (has1 && has2) {
                if (fpass2 - fstop2 > fstop1 - fpass1)
                    fstop2 = fpass2 - (fstop1 - fpass1);
                else
                    fstop1 = fpass1 + (fpass2 - fstop2);
                selectivity = (fpass2 - fpass1) / (fstop2 - fstop1);
            } else if (has1) {
                selectivity = (fpass2 - fpass1) / (fpass1 + fpass2 - 2.0f * fstop1);
            } else if (has2) {
                selectivity = (fpass2 - fpass1) / (2.0f * fstop2 - fpass1 - fpass2);
            }
        }
        break;
    }
    default:
        ZKDEBUG_Error(-1, "VEXO_CreateFilter: Invalid filter type: %s\n", typeName);
        return nullptr;
    }

    Approximation approximation;
    if (!approximationFromName(approxName, approximation)) {
        ZKDEBUG_Error(-1, "VEXO_CreateFilter: Invalid approximation (%s)", approxName);
        return nullptr;
    }

    // An edge at or above half the sampling rate has no digital low-pass equivalent.
    const bool twoEdges = type == VEXO_FILTER_BANDPASS || type == VEXO_FILTER_BANDSTOP;
    if (!(fpass1 < 1.0f) || (twoEdges && !(fpass2 < 1.0f))) {
        ZKDEBUG_Error(-1, "VEXO_CreateFilter: Passband edges must lie below half the sampling frequency");
        return nullptr;
    }

    const int estimate = vexo::iir::estimateOrder(approximation, selectivity, Ap, As);
    if (estimate > order) order = estimate;
    if (order < 1) return nullptr;
    const int finalOrder = twoEdges ? 2 * order : order;
    if (order > VEXO_FILTER_MAX_BIQUADS * 2 || (finalOrder + 1) / 2 > VEXO_FILTER_MAX_BIQUADS) {
        ZKDEBUG_Error(
            -1, "VEXO_CreateFilterFromBiquads: Too many biquads (%u)\n",
            static_cast<unsigned>(order > VEXO_FILTER_MAX_BIQUADS * 2 ? order : (finalOrder + 1) / 2));
        return nullptr;
    }

    vexo::iir::RootSet roots;
    if (!vexo::iir::designPrototype(approximation, order, selectivity, Ap, As, roots)) return nullptr;
    vexo::iir::bilinear(roots);
    vexo::iir::frequencyTransform(roots, type, kPi * fpass1, kPi * fpass2);
    return vexo::iir::makeFilterFromRoots(roots, finalOrder, gain, channels, type);
}

} // namespace

extern "C" _VEXO_FILTER* VEXO_CreateFilter(const char* format, ...) {
    try {
        va_list args;
        va_start(args, format);
        const std::string text = formatText(format, args);
        va_end(args);
        return createFromText(text.c_str());
    } catch (const std::bad_alloc&) {
        ZKDEBUG_Error(-1, "VEXO_CreateFilter: Out of memory");
        return nullptr;
    }
}
