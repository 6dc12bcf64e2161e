/* Start-up, shut-down and version of libvexo. */
#ifndef VEXO_VEXO_CORE_H
#define VEXO_VEXO_CORE_H

#include "vexo/vexo_base.h"

ZK_BEGIN_DECLS

/* Reference counted: the first call registers the version and the settings defaults, starts the
   foundation library and the FFT back ends; later calls only count. Answers the new count, or the
   FFT start-up result on the first call. Runs at load time; libraries above call it too. */
VEXO_API int VEXO_Initialize(void);
/* Matching stop: tears down (FFT back ends, then the foundation library) when the count reaches 0. */
VEXO_API void VEXO_Finalize(void);

/* "libvexo version 3.21.0.1 (built in <date>)" in a static buffer (not reentrant). */
VEXO_API const char* VEXOVERSION_String(void);
/* Writes the four version numbers through each pointer that is not null. */
VEXO_API void VEXOVERSION_Number(int* major, int* minor, int* revision, int* build);

ZK_END_DECLS

#endif
