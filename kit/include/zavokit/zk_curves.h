/* Curves: maps of a progress in [0, 1] onto a value, used for fades, ramps and sweeps.
   A record is copied by value and owns nothing: its evaluation data belongs to whoever filled it.
   A record without an evaluation function is linear (value = progress). */
#ifndef ZAVOKIT_ZK_CURVES_H
#define ZAVOKIT_ZK_CURVES_H

#include "zk_base.h"

ZK_BEGIN_DECLS

typedef double (*ZKCURVE_EVALUATE)(void* data, double progress);

typedef struct _ZKCURVE {
    int32_t type; /* read directly by callers; meaning belongs to whoever filled the record */
    void* data;
    ZKCURVE_EVALUATE evaluate;
} _ZKCURVE;

/* Asked for a curve by name: fills *curve and answers it, or null to keep the linear curve. */
typedef _ZKCURVE* (*ZKCURVE_PROVIDER)(_ZKCURVE* curve, void* user, const char* shapeName,
                                      const char* movementName);

ZK_API _ZKCURVE* ZKCURVES_Initialize(_ZKCURVE* curve, int32_t type, void* data, ZKCURVE_EVALUATE evaluate);
/* The value at progress x, x clamped to [0, 1]; a null curve or one without a function gives x. */
ZK_API double ZKCURVES_GetValue(const _ZKCURVE* curve, double x);
/* Installs the provider for ZKCURVES_GetByName; (null, null) removes it. Thread-safe. */
ZK_API ReturnStatus ZKCURVES_SetProvider(ZKCURVE_PROVIDER provider, void* user);
/* A curve by shape and movement name, filled by the provider; without a provider, for an empty or
   null shape name, or when the provider answers null: the linear curve (type 0). */
ZK_API _ZKCURVE ZKCURVES_GetByName(const char* shapeName, const char* movementName);

ZK_END_DECLS

#endif
