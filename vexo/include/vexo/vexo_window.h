/* Analysis windows: generators, names, application and normalisation factors. */
#ifndef VEXO_VEXO_WINDOW_H
#define VEXO_VEXO_WINDOW_H

#include "vexo/vexo_base.h"

ZK_BEGIN_DECLS

/* Window types travel between libraries as these numbers and in texts as their names. */
enum {
    VEXO_WINDOW_RECTANGULAR = 0,
    VEXO_WINDOW_TRIANGULAR = 1,
    VEXO_WINDOW_HALF_TRIANGULAR = 2,
    VEXO_WINDOW_HANN = 3,
    VEXO_WINDOW_HANN_PERIODIC = 4,
    VEXO_WINDOW_HAMMING = 5,
    VEXO_WINDOW_BLACKMAN = 6,
    VEXO_WINDOW_BLACKMAN_HARRIS = 7,
    VEXO_WINDOW_BLACKMAN_NUTTALL = 8,
    VEXO_WINDOW_NUTTAL = 9,
    VEXO_WINDOW_FLAT_TOP = 10,
    VEXO_WINDOW_COUNT = 11
};

/* Fills values[0..length-1]; 0 for a null vector or an unknown type. length < 1 writes nothing. */
VEXO_API ReturnStatus VEXO_CreateWindow(int type, float* values, int length);
/* values[i] *= window[i] for i < count. */
VEXO_API ReturnStatus VEXO_ApplyWindow(const float* window, float* values, int count);
/* Case-insensitive exact name ("Hanning" and "Hanning-Periodic" accepted); unknown gives 0. */
VEXO_API int VEXO_GetWindowType(const char* name);
/* Display name, or null for an unknown type. */
VEXO_API const char* VEXO_GetWindowName(int type);
/* Mean of the coefficients (0 for a null window). */
VEXO_API double VEXO_GetWindowNormFactor(const float* window, int count);
/* Mean of a[i] * b[i] (0 for a null vector or count < 1). */
VEXO_API double VEXO_GetTwoWindowNormFactor(const float* a, const float* b, int count);
/* Window named by key in a "key=value,..." text; defaultType when the key cannot be read. */
VEXO_API int VEXO_GetWindowTypeFromStringConfig(const char* config, const char* key, int defaultType);

ZK_END_DECLS

#endif
