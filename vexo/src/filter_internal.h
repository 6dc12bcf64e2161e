// Layout of a filter object, shared by the filter code and the design code.
#ifndef VEXO_SRC_FILTER_INTERNAL_H
#define VEXO_SRC_FILTER_INTERNAL_H

#include "vexo/vexo_filter.h"

#include <vector>

namespace vexo::filter {

using ProcessFn = void (*)(_VEXO_FILTER* filter, const float* in, float* out, int length, int start,
                           int step);
using ResetFn = void (*)(_VEXO_FILTER* filter);
using CopyFn = void (*)(_VEXO_FILTER* dst, const _VEXO_FILTER* src);

// Transfer function b(z)/a(z) in direct form II; coefficients already divided by a0.
struct DirectState {
    int order = 0; // max(nb, na)
    int nb = 0;
    int na = 0;
    int ring = 0;                   // 0 .. order
    std::vector<float> memory;      // (order + 1) rows of `channels` values
    std::vector<float> numerator;   // b1 .. b_nb
    std::vector<float> denominator; // a1 .. a_na
    float b0 = 0.0f;
};

// Cascade of second-order sections a1, a2, b0, b1, b2.
struct BiquadState {
    int sections = 0;
    int ring = 0;                     // 0 .. 3
    std::vector<double> coefficients; // sections x 5
    std::vector<double> memory;       // 4 rows x channels x sections
    double& mem(int row, int channels, int channel, int section) {
        return memory[(static_cast<size_t>(row) * channels + channel) * sections + section];
    }
};

} // namespace vexo::filter

struct _VEXO_FILTER {
    vexo::filter::ProcessFn process;
    vexo::filter::ResetFn reset;
    vexo::filter::CopyFn copyMemories;
    void* state;
    int type;
    int channels;
};

#endif
