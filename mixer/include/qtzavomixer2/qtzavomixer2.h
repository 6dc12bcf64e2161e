#pragma once
// Everything of libqtzavomixer2.

#include "effect.h"
#include "endpoint.h"
#include "engine.h"
#include "fileendpoints.h"
#include "meter.h"
#include "names.h"
#include "route.h"
#include "tickclock.h"
