// Sample-rate converter front end: parameter string, kernel choice and the common entry points.
#include "resample_internal.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_settings.h"
#include "zavokit/zk_string.h"

#include <cstring>
#include <new>

namespace {
const char* kNotInitialised = "VEXO_Resample: Estrutura de dados nao foi inicializada corretamente!\n";
}

extern "C" {

_VEXO_ResampleData* VEXO_ResampleInit(int inRate, int outRate, const char* params) {
    if (inRate < 1 || outRate < 1) {
        ZKDEBUG_Error(-1, "VEXO_ResampleInit: Parametros invalidos");
        return nullptr;
    }
    // Keys and values are case-insensitive: the whole text is lower-cased.
    char text[256] = {0};
    if (params) {
        std::strncpy(text, params, sizeof text - 1);
        ZKSTRING_Strlwr(text);
    }
    char type[64];
    ZKSTRING_GetStringValueFromString(text, "type", "polyphase", type, sizeof type);
    int kind = VEXO_RESAMPLE_ZOH;
    if (std::strcmp(type, "polyphase") == 0 || std::strcmp(type, "poly") == 0)
        kind = VEXO_RESAMPLE_POLYPHASE;
    else if (std::strcmp(type, "lanczos") == 0)
        kind = VEXO_RESAMPLE_LANCZOS;

    auto* conv = new (std::nothrow) _VEXO_ResampleData{};
    if (!conv) return nullptr;
    conv->kind = kind;
    bool ok = false;
    try {
        switch (kind) {
        case VEXO_RESAMPLE_POLYPHASE: {
            const int defaultOrder =
                static_cast<int>(ZKSETTINGS_GetIntEx(nullptr, "libvexo.resample.polyphase.order=[30]"));
            const int order = ZKSTRING_GetIntegerValueFromString(text, "order", defaultOrder);
            const bool compensate = ZKSTRING_GetBooleanValueFromString(text, "delaycompensation", true);
            ok = vexo::resample::initPolyphase(conv, inRate, outRate, order, compensate);
            break;
        }
        case VEXO_RESAMPLE_LANCZOS:
            ok = vexo::resample::initLanczos(conv, inRate, outRate,
                                             ZKSTRING_GetIntegerValueFromString(text, "alpha", 5));
            break;
        default:
            ok = vexo::resample::initZeroOrderHold(conv, inRate, outRate);
            break;
        }
    } catch (const std::bad_alloc&) {
        ZKDEBUG_Error(-1, "VEXO_ResampleInit: Out of memory");
        ok = false;
    }
    if (!ok) {
        delete conv;
        return nullptr;
    }
    return conv;
}

int VEXO_Resample(_VEXO_ResampleData* conv, const float* in, float* out, int count) {
    if (!conv || !conv->process || !conv->state) {
        ZKDEBUG_Error(-1, "%s", kNotInitialised);
        return -1;
    }
    if (count < 0 || (count > 0 && (!in || !out))) {
        ZKDEBUG_Error(-1, "VEXO_Resample: Invalid buffers or count (%d)", count);
        return -1;
    }
    try {
        return conv->process(conv->state, in, out, count);
    } catch (const std::bad_alloc&) {
        ZKDEBUG_Error(-1, "VEXO_Resample: Out of memory");
        return -1;
    }
}

int VEXO_ResampleFlushBufferSize(_VEXO_ResampleData* conv) {
    if (!conv || !conv->state) {
        ZKDEBUG_Error(-1, "%s", kNotInitialised);
        return -1;
    }
    return conv->flushSize ? conv->flushSize(conv->state) : 0;
}

int VEXO_ResampleFlushBuffersEx(_VEXO_ResampleData* conv, float* out, int max) {
    // A null converter is a caller's mistake; it is reported, and the caller gets the failure.
    if (!conv || !conv->state) {
        ZKDEBUG_TerminalError(-1, "%s", kNotInitialised);
        return -1;
    }
    if (!conv->flush || max <= 0) return 0;
    if (!out) {
        ZKDEBUG_Error(-1, "VEXO_ResampleFlushBuffersEx: Invalid output buffer");
        return -1;
    }
    return conv->flush(conv->state, out, max);
}

ReturnStatus VEXO_ResampleDestroy(_VEXO_ResampleData* conv) {
    if (!conv) return 1;
    if (conv->destroy && conv->state) conv->destroy(conv->state);
    delete conv;
    return 1;
}

int VEXO_ResampleKind(const _VEXO_ResampleData* conv) {
    return conv ? conv->kind : -1;
}

} // extern "C"
