/* libvexo: the signal-processing library. */
#ifndef VEXO_VEXO_H
#define VEXO_VEXO_H

#include "vexo/vexo_base.h"
#include "vexo/vexo_core.h"
#include "vexo/vexo_fft.h"
#include "vexo/vexo_filter.h"
#include "vexo/vexo_iir.h"
#include "vexo/vexo_mclt.h"
#include "vexo/vexo_noise.h"
#include "vexo/vexo_resample.h"
#include "vexo/vexo_scale.h"
#include "vexo/vexo_statistics.h"
#include "vexo/vexo_stretch.h"
#include "vexo/vexo_window.h"

#endif
