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

#include "zk_conv.h"
#include "zk_meta.h"
#include "zk_time.h"

#include "zk_blosc.h"
#include "zk_curves.h"
#include "zk_dict.h"
#include "zk_g711.h"
#include "zk_inifile.h"
#include "zk_io.h"
#include "zk_lua.h"
#include "zk_mainthread.h"
#include "zk_mmap.h"
#include "zk_random.h"
#include "zk_rwlock.h"
#include "zk_safebuffer.h"
#include "zk_sha1.h"
#include "zk_text.h"
#include "zk_list.h"
#include "zk_base64.h"
#include "zk_process.h"
#include "zk_dictwrite.h"
#include "zk_textfile.h"
#include "zk_tgrid.h"

#endif
