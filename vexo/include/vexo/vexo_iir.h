/* IIR filter design from a settings string. */
#ifndef VEXO_VEXO_IIR_H
#define VEXO_VEXO_IIR_H

#include "vexo/vexo_filter.h"

ZK_BEGIN_DECLS

/* The printf-formatted text is a comma-separated key=value list:
   - "biquads=[[a1,a2,b0,b1,b2],...]": explicit sections;
   - "numerator=[...],denominator=[...]": explicit transfer function;
   - otherwise a design: "type" (lowpass|lp, highpass|hp, bandpass|bp, bandreject|br|bandstop|bs),
     "approximation" (butterworth|butter|bt, chebyshev|chebyshev1|cheby|cheby1|cb,
     invchebyshev|chebyshev2|invcheby|cheby2|ci, ellilptic|ellip|cauer|ca), "order", "Ap", "As",
     "fpass"/"fpass1", "fpass2", "fstop"/"fstop1", "fstop2" (Hz with "fs", else 1 = half the rate).
   Common keys: "gain" (linear), "num_channels" or "nc". Null on a bad or inconsistent request. */
VEXO_API _VEXO_FILTER* VEXO_CreateFilter(const char* format, ...) ZK_PRINTF(1, 2);

ZK_END_DECLS

#endif
