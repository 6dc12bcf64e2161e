/* Real FFT processors over two interchangeable back ends (FFTW single precision and KISS FFT),
   power spectra and their conversion to decibels.

   A spectrum of a length-N transform is N/2 + 1 interleaved (re, im) float pairs, bin 0 first.
   Forward transforms are unscaled. Vectors handed to FFTW processors should be 16-byte aligned
   (complex vectors from VEXO_CreateComplexVector are); other vectors are copied, which is slower. */
#ifndef VEXO_VEXO_FFT_H
#define VEXO_VEXO_FFT_H

#include "vexo/vexo_base.h"
#include "zavokit/zk_thread.h"

ZK_BEGIN_DECLS

typedef struct _VEXO_FFTPROC _VEXO_FFTPROC;

/* Operations of one back end, in this order. */
typedef struct _VEXO_FFTOPS {
    int (*execute)(_VEXO_FFTPROC* proc, const float* in, float* outComplex);
    int (*executePSD)(_VEXO_FFTPROC* proc, const float* in, float* psd, float* scratchComplex);
    int (*executeInverse)(_VEXO_FFTPROC* proc, float* inComplex, float* out, bool normalize);
    float* (*newComplexVector)(_VEXO_FFTPROC* proc);
    ReturnStatus (*destroy)(_VEXO_FFTPROC* proc);
} _VEXO_FFTOPS;

struct _VEXO_FFTPROC {
    int32_t length;          /* N, even */
    uint8_t inverse;         /* 1 for an inverse processor */
    const _VEXO_FFTOPS* ops; /* the back end's operations */
    void* state;             /* back-end state */
};

/* Back-end descriptor; absent members are null. */
typedef struct _VEXO_FFTBACKEND {
    const char* name;
    const _VEXO_FFTOPS* ops;
    _VEXO_FFTPROC* (*create)(int length, bool inverse, const char* config);
    bool (*supports)(int length, bool inverse, const char* config);
    ReturnStatus (*initialize)(void);
    ReturnStatus (*finalize)(void);
    ReturnStatus (*optimize)(bool wait);
} _VEXO_FFTBACKEND;

VEXO_API extern const _VEXO_FFTBACKEND VEXOFFTBackendFFTW; /* "fftw", the default */
VEXO_API extern const _VEXO_FFTBACKEND VEXOFFTBackendKiss; /* "kiss" */

/* Process-wide lock around every FFTW planner call (plan creation and destruction, wisdom).
   Null while the FFTW service is stopped. Plan execution needs no lock. */
VEXO_API extern _ZKMUTEX* __FFTW_PlanLock;

/* config: optional "backend=fftw|kiss"; an unknown or failing back end falls back to the other.
   Null for a length that is not even, below 2 or above VEXO_FFT_MAX_LENGTH. */
#define VEXO_FFT_MAX_LENGTH (1 << 25)
VEXO_API _VEXO_FFTPROC* VEXO_FFTProcCreate(int length);
VEXO_API _VEXO_FFTPROC* VEXO_FFTProcCreateEx(int length, const char* config);
VEXO_API _VEXO_FFTPROC* VEXO_IFFTProcCreate(int length);
VEXO_API _VEXO_FFTPROC* VEXO_IFFTProcCreateEx(int length, const char* config);
VEXO_API ReturnStatus VEXO_FFTProcDestroy(_VEXO_FFTPROC* proc);

/* N real samples to N/2 + 1 bins; answers N/2 + 1, 0 on failure (in and out must differ). */
VEXO_API int VEXO_FFTProcExecute(_VEXO_FFTPROC* proc, const float* in, float* outComplex);
/* N/2 + 1 bins to N samples (times 1/N with normalize); answers N. The input may be overwritten. */
VEXO_API int VEXO_IFFTProcExecuteEx(_VEXO_FFTPROC* proc, float* inComplex, float* out, bool normalize);
/* psd[k] = |X[k]|^2 for k = 0..N/2; answers N/2 + 1. in and psd may be the same buffer.
   scratchComplex: a complex vector of this processor, or null (a temporary one is used). */
VEXO_API int VEXO_FFTProcExecutePSDEx(_VEXO_FFTPROC* proc, const float* in, float* psd,
                                      float* scratchComplex);

/* Complex work vector sized for the processor (16-byte aligned); free with VEXO_DestroyComplexVector. */
VEXO_API float* VEXO_CreateComplexVector(_VEXO_FFTPROC* proc);
VEXO_API ReturnStatus VEXO_DestroyComplexVector(void* data);

/* Back-end start, stop and warm-up (the warm-up thread plans common FFTW lengths ahead of use). */
VEXO_API ReturnStatus VEXO_InitializeFFT(void);
VEXO_API ReturnStatus VEXO_FinalizeFFT(void);
VEXO_API ReturnStatus VEXO_OptimizeFFT(bool wait);

/* outDb[k] = max(10 log10(psd[k] / H^2 * weights[k]^2 / sqrt(windowNorm)), -floorDb), H = fftLength / 2,
   for k = 0..H; weights may be null; psd and outDb may be the same buffer. */
VEXO_API ReturnStatus VEXO_PSDtoDB(int fftLength, const float* psd, float* outDb, const float* weights,
                                   double windowNorm, double floorDb);
/* values[i] = |1 - alpha e^{-j pi i / H}| for i = 0..H (pre-emphasis magnitude per bin). */
VEXO_API ReturnStatus VEXO_CreatePreEmphAdjust(float* values, int fftLength, double alpha);

ZK_END_DECLS

#endif
