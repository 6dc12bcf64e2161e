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
#include "zavosignal/audio_codec.h"
#include "zavosignal/audio_codedstream.h"
#include "zavosignal/audio_coder.h"
#include "zavosignal/audio_g711.h"
#include "zavosignal/audio_generators.h"

#include "zavosignal/audio_convert.h"
#include "zavosignal/audio_regiontrack.h"
#include "zavosignal/audio_selection.h"
#include "zavosignal/audio_signal.h"
#include "zavosignal/audio_smpte.h"

#include "zavosignal/audio_blocks.h"
#include "zavosignal/audio_blockstore.h"

#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionquery.h"
#include "zavosignal/audio_regiontimeline.h"
#include "zavosignal/audio_regiontree.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_init.h"
#include "zavosignal/audio_wholefile.h"
#include "zavosignal/audio_dither.h"
#include "zavosignal/audio_effect.h"
#include "zavosignal/audio_fxpath.h"
#include "zavosignal/audio_signaledit.h"
#include "zavosignal/audio_regionfilter.h"
#include "zavosignal/audio_signalio.h"
#include "zavosignal/audio_wav.h"
#include "zavosignal/audio_mpeg.h"
#include "zavosignal/audio_aac.h"
#include "zavosignal/audio_metafilter.h"
#include "zavosignal/audio_labels.h"

#endif
