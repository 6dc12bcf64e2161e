/* libzavokit: the foundation library. */
#ifndef ZAVOKIT_ZAVOKIT_H
#define ZAVOKIT_ZAVOKIT_H

#include "zk_base.h"
#include "zk_core.h"
#include "zk_debug.h"
#include "zk_dsp.h"
#include "zk_mem.h"
#include "zk_notify.h"
#include "zk_settings.h"
#include "zk_string.h"
#include "zk_thread.h"

#endif
