/* Everything of the editor engine's public interface. */
#ifndef ZAVO_ZAVO_H
#define ZAVO_ZAVO_H

#include "zavo/zavo_base.h"
#include "zavo/zavo_audio.h"
#include "zavo/zavo_state.h"
#include "zavo/zavo_undo.h"
#include "zavo/zavo_util.h"
#include "zavo/zavo_selection.h"
#include "zavo/zavo_notify.h"
#include "zavo/zavo_proc.h"
#include "zavo/zavo_edit.h"
#include "zavo/zavo_levels.h"
#include "zavo/zavo_transform.h"
#include "zavo/zavo_save.h"
#include "zavo/zavo_noise.h"
#include "zavo/zavo_paint.h"
#include "zavo/zavo_color.h"
#include "zavo/zavo_regions.h"
#include "zavo/zavo_metadata.h"
#include "zavo/zavo_control.h"
#include "zavo/zavo_defines.h"
#include "zavo/zavo_config.h"
#include "zavo/zavo_graph.h"
#include "zavo/zavo_vtools.h"
#include "zavo/zavo_view.h"
#include "zavo/zavo_resources.h"
#include "zavo/zavo_draw.h"

#endif
