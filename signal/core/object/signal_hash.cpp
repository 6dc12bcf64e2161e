// The signal's content hash, its metadata handle, region summaries and memory footprint.
#include "signal_internal.h"

#include "zavokit/zk_sha1.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_regionquery.h"

#include <cstring>
#include <vector>

using namespace zavo::signal;

namespace {

constexpr int64_t kHashFrames = AUDIOBLOCK_SAMPLES;

void computeHash(_AUDIOSIGNAL* s, uint8_t digest[ZKSHA1_DIGEST_SIZE]) {
    fSHA1Context sha;
    fSHA1Reset(&sha);
    const uint32_t rate = static_cast<uint32_t>(s->format.sampleRate);
    const uint16_t channels = static_cast<uint16_t>(s->format.numChannels);
    const uint8_t head[6] = {uint8_t(rate),       uint8_t(rate >> 8), uint8_t(rate >> 16),
                             uint8_t(rate >> 24), uint8_t(channels),  uint8_t(channels >> 8)};
    fSHA1Input(&sha, head, sizeof head);
    const int64_t nc = s->format.numChannels;
    std::vector<signed char> bytes(static_cast<size_t>(kHashFrames * nc));
    for (int64_t at = 0; at < s->numFrames; at += kHashFrames) {
        const int64_t frames = std::min(kHashFrames, s->numFrames - at);
        // Zeroed first: a channel shorter than the signal leaves its tail unwritten.
        std::memset(bytes.data(), 0, bytes.size());
        AUDIOSIGNAL_GetSamples8Ex(s, at, bytes.data(), frames, false);
        fSHA1Input(&sha, bytes.data(), frames * nc);
    }
    fSHA1Result(&sha, digest);
}

} // namespace

extern "C" {

ReturnStatus AUDIOSIGNAL_GetSignalHash(uint8_t hash[ZKSHA1_DIGEST_SIZE], _AUDIOSIGNAL* signal) {
    if (!hash) return 0;
    if (!signal || signal->pipe) {
        std::memcpy(hash, ZKSHA1_NullHash(), ZKSHA1_DIGEST_SIZE);
        return 1;
    }
    {
        std::lock_guard lock(signal->mutex);
        if (signal->hashValid) {
            std::memcpy(hash, signal->hash, ZKSHA1_DIGEST_SIZE);
            return 1;
        }
    }
    ReadAccess access(signal, true);
    uint8_t digest[ZKSHA1_DIGEST_SIZE];
    computeHash(signal, digest);
    std::lock_guard lock(signal->mutex);
    std::memcpy(signal->hash, digest, ZKSHA1_DIGEST_SIZE);
    signal->hashValid = 1;
    std::memcpy(hash, digest, ZKSHA1_DIGEST_SIZE);
    return 1;
}

bool AUDIOSIGNAL_HasValidHash(_AUDIOSIGNAL* signal) {
    if (!signal) return false;
    std::lock_guard lock(signal->mutex);
    return signal->hashValid != 0;
}

_AUDIOMETADATA* AUDIOSIGNAL_Metadata(_AUDIOSIGNAL* signal) {
    return signal ? signal->metadata : nullptr;
}
_AUDIOMETADATA* AUDIOSIGNAL_MetadataRef(_AUDIOSIGNAL* signal) {
    return signal ? signal->metadata : nullptr;
}

ReturnStatus AUDIOSIGNAL_CreateMetadata(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    if (!signal->metadata) signal->metadata = AUDIOMETADATA_Create();
    return signal->metadata ? 1 : 0;
}

ReturnStatus AUDIOSIGNAL_ClearMetadata(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    return signal->metadata ? AUDIOMETADATA_Clear(signal->metadata) : 1;
}

ReturnStatus AUDIOSIGNAL_ReplaceMetadata(_AUDIOSIGNAL* signal, _AUDIOMETADATA* metadata) {
    if (!signal) return 0;
    _AUDIOMETADATA* copy = metadata ? AUDIOMETADATA_DuplicateEx(metadata, true) : nullptr;
    if (metadata && !copy) return 0;
    if (signal->metadata) AUDIOMETADATA_Destroy(signal->metadata);
    signal->metadata = copy;
    ZKNOTIFY_DispatcherSendEvent(signal->dispatcher, 0, AUDIOSIGNAL_METADATA_REPLACED, signal->parent,
                                 nullptr);
    return 1;
}

ReturnStatus AUDIOSIGNAL_RemoveMetadata(_AUDIOSIGNAL* signal) {
    if (!signal) return 0;
    if (signal->metadata) {
        AUDIOMETADATA_Destroy(signal->metadata);
        signal->metadata = nullptr;
        AUDIOSIGNAL_NotifyChange(signal, true);
    }
    return 1;
}

int AUDIOSIGNAL_NumEmbeddedRegions(_AUDIOSIGNAL* signal) {
    return signal ? AUDIOSIGNAL_CountEmbeddedRegions(signal) : 0;
}

int AUDIOSIGNAL_NumRegions(_AUDIOSIGNAL* signal, int kind) {
    return signal ? AUDIOSIGNAL_CountValidRegions(signal, kind) : 0;
}

int64_t AUDIOSIGNAL_SizeInMemory(_AUDIOSIGNAL* signal) {
    if (!signal || !AUDIOSIGNAL_GetReadAccess(signal)) return -1;
    int64_t bytes = ZKMEM_SizeInMemory(signal->memory);
    for (_AUDIOBLOCKSLIST* list : signal->channelBlocks)
        if (list) bytes += AUDIOBLOCKSLIST_SizeInMemory(list);
    AUDIOSIGNAL_ReleaseReadAccess(signal);
    return bytes;
}

ReturnStatus AUDIOSIGNAL_FreeDataMemory(_AUDIOSIGNAL* signal) {
    if (!signal || !AUDIOSIGNAL_TryReadAccess(signal)) return 0;
    bool ok = true;
    for (_AUDIOBLOCKSLIST* list : signal->channelBlocks)
        if (list && !AUDIOBLOCKSLIST_Desactive(list)) ok = false;
    AUDIOSIGNAL_ReleaseReadAccess(signal);
    return ok ? 1 : 0;
}

} // extern "C"
