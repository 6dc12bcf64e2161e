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
#include "resampler.h"
#include "timeline.h"
#include "stretch.h"
#include "bussource.h"
#include "device.h"
#include "devicesink.h"
