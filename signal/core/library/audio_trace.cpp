#include "zavosignal/audio_base.h"

extern "C" {

int AUDIO_DEBUG_LEVEL = 0;

int AUDIO_SetTraceLevel(int level) {
    AUDIO_DEBUG_LEVEL = level;
    return 1;
}
}
