/* Common definitions of libvexo. */
#ifndef VEXO_VEXO_BASE_H
#define VEXO_VEXO_BASE_H

#include "zavokit/zk_base.h"

#define VEXO_API __attribute__((visibility("default")))

#endif
