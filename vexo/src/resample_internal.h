// Converter handle and the kernels behind it.
#ifndef VEXO_SRC_RESAMPLE_INTERNAL_H
#define VEXO_SRC_RESAMPLE_INTERNAL_H

#include "vexo/vexo_resample.h"

struct _VEXO_ResampleData {
    int kind;
    void* state;
    int (*process)(void* state, const float* in, float* out, int count);
    int (*flushSize)(void* state);
    int (*flush)(void* state, float* out, int max);
    int (*destroy)(void* state);
};

namespace vexo::resample {

// Each returns false (after its message) when the converter cannot be made.
bool initPolyphase(_VEXO_ResampleData* conv, int inRate, int outRate, int order, bool delayCompensation);
bool initLanczos(_VEXO_ResampleData* conv, int inRate, int outRate, int alpha);
bool initZeroOrderHold(_VEXO_ResampleData* conv, int inRate, int outRate);

} // namespace vexo::resample

#endif
