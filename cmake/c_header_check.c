/* The public headers of the lower libraries must stay usable from plain C. */
#include "zavokit/zavokit.h"
#include "vexo/vexo.h"
#include "zavosignal/zavosignal.h"
#ifndef ZAVO_NO_ENGINE
#include "zavo/zavo.h"
#endif

int zavo_c_header_check(void) { return 0; }
