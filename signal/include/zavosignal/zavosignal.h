/* libzavosignal: the signal library. */
#ifndef ZAVOSIGNAL_ZAVOSIGNAL_H
#define ZAVOSIGNAL_ZAVOSIGNAL_H

#include "zavosignal/audio_base.h"
#include "zavosignal/audio_catalog.h"
#include "zavosignal/audio_customtrack.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_format.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_names.h"
#include "zavosignal/audio_notify.h"
#include "zavosignal/audio_param.h"
#include "zavosignal/audio_region.h"

#endif
