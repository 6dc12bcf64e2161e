// The process-wide codec registry: a fixed table of descriptors in registration order.
#include "zavosignal/audio_codec.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_string.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

// Each built-in family is defined by its codec module. The references are weak so that a family
// that is not part of this build is simply skipped.
#define AUDIO_WEAK_CODEC_FAMILY(family)                                                                      \
    extern "C" __attribute__((weak)) int AUDIOCODEC_Install##family(void);                                   \
    extern "C" __attribute__((weak)) int AUDIOCODEC_Uninstall##family(void);
AUDIO_BUILTIN_CODEC_FAMILIES(AUDIO_WEAK_CODEC_FAMILY)
#undef AUDIO_WEAK_CODEC_FAMILY

namespace {

using FamilyFn = int (*)(void);

struct Family {
    FamilyFn install;
    FamilyFn uninstall;
};

#define AUDIO_CODEC_FAMILY_ENTRY(family) Family{&AUDIOCODEC_Install##family, &AUDIOCODEC_Uninstall##family},
const Family kFamilies[] = {AUDIO_BUILTIN_CODEC_FAMILIES(AUDIO_CODEC_FAMILY_ENTRY)};
#undef AUDIO_CODEC_FAMILY_ENTRY

struct Registry {
    // Recursive: an init or stop hook may look codecs up.
    std::recursive_mutex mutex;
    std::array<_AUDIOCODEC*, AUDIO_MAX_CODECS> table{};
    int count = 0;
    int32_t nextNumber = 1; // never reset: a descriptor added again gets a new number
    bool initialised = false;
};

Registry& registry() {
    static Registry r; // never destroyed: codecs may be looked up while the process ends
    return r;
}

const char* label(const _AUDIOCODEC* codec) {
    if (codec->tag) return codec->tag;
    return codec->name ? codec->name : "(unnamed)";
}

// Whole-text equality ignoring case: the comparison runs over the longer of the two lengths.
bool sameName(const char* text, const char* name) {
    if (!name) return false;
    const size_t n = std::max(std::strlen(text), std::strlen(name));
    return ZKSTRING_CompareInsensitiveN(text, name, int(n)) == 0;
}

bool wellFormed(const _AUDIOCODEC* c) {
    if ((c->capabilities & AUDIOCODEC_CAN_ENCODE) &&
        (!c->encoderCreate || !c->encode || !c->encoderDestroy || !c->supportsFormat))
        return false;
    if ((c->capabilities & AUDIOCODEC_CAN_DECODE) && (!c->decoderCreate || !c->decoderDestroy || !c->decode))
        return false;
    return true;
}

int indexOf(const Registry& r, const _AUDIOCODEC* codec) {
    for (int i = 0; i < r.count; ++i)
        if (r.table[size_t(i)] == codec) return i;
    return -1;
}

} // namespace

extern "C" {

void AUDIO_InitializeCodecs(void) {
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        if (r.initialised) return;
        r.initialised = true;
    }
    for (const Family& f : kFamilies)
        if (f.install) f.install();
}

void AUDIO_FinalizeCodecs(void) {
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        if (!r.initialised) return;
        r.initialised = false;
    }
    for (const Family& f : kFamilies)
        if (f.uninstall) f.uninstall();
}

int AUDIO_AddCodec(_AUDIOCODEC* codec) {
    if (!codec) return 0;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.count >= AUDIO_MAX_CODECS || indexOf(r, codec) >= 0) return 0;
    if (!wellFormed(codec) || (codec->init && codec->init() == 0)) {
        ZKDEBUG_Error(-1, "AUDIO_AddCodec: Invalid or malformed codec %s!", label(codec));
        return 0;
    }
    codec->number = r.nextNumber++;
    r.table[size_t(r.count++)] = codec;
    return 1;
}

int AUDIO_DelCodec(_AUDIOCODEC* codec) {
    if (!codec) return 0;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const int at = indexOf(r, codec);
    if (at < 0) {
        ZKDEBUG_Error(-1, "AUDIO_DelCodec: Audio codec not found %s!", label(codec));
        return 0;
    }
    r.table[size_t(at)] = r.table[size_t(r.count - 1)];
    r.table[size_t(--r.count)] = nullptr;
    codec->number = 0;
    if (codec->stop && codec->stop() == 0) {
        ZKDEBUG_Error(-1, "AUDIO_DelCodec: Codec %s removed, but not stopped!", label(codec));
        return 0;
    }
    return 1;
}

_AUDIOCODEC* AUDIOCODEC_FindCodec(const char* name, uint32_t capabilities) {
    if (!name) return nullptr;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (int i = 0; i < r.count; ++i) {
        _AUDIOCODEC* c = r.table[size_t(i)];
        if (!sameName(name, c->name) && !sameName(name, c->tag)) continue;
        if ((c->capabilities & capabilities) == capabilities) return c;
    }
    return nullptr;
}

int AUDIOCODEC_CountCodecs(void) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.count;
}

_AUDIOCODEC* AUDIOCODEC_GetCodec(int index) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (index < 0 || index >= r.count) return nullptr;
    return r.table[size_t(index)];
}

} // extern "C"
