// Tag editing of a document: field changes, editions that make one undo step, undoable
// whole-store operations and artwork.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/document_internal.h"
#include "zavo/zavo_metadata.h"

using namespace zavo;

namespace {

bool hasSignal(_ZAVOAUDIO* h) {
    return Alive(h) && h->signal;
}
_AUDIOMETADATA* store(_ZAVOAUDIO* h) {
    return hasSignal(h) ? AUDIOSIGNAL_Metadata(h->signal) : nullptr;
}

bool editionOpen(_ZAVOAUDIO* h) {
    std::lock_guard<std::mutex> guard(h->mutex);
    return h->metadataEditOpen;
}

void metadataChanged(_ZAVOAUDIO* h) {
    Send(h, ZAVOAUDIO_METADATA_CHANGED, store(h), nullptr);
}

// The shared rule of every field change: a store is made when there is none (and removed again
// when the change fails); inside an edition the change is counted, outside it is announced.
template <typename F> ReturnStatus fieldChange(_ZAVOAUDIO* h, F change) {
    if (!hasSignal(h)) return 0;
    bool created = false;
    if (!AUDIOSIGNAL_Metadata(h->signal)) {
        if (!AUDIOSIGNAL_CreateMetadata(h->signal) || !AUDIOSIGNAL_Metadata(h->signal)) return 0;
        created = true;
    }
    if (!change(AUDIOSIGNAL_Metadata(h->signal))) {
        if (created) AUDIOSIGNAL_RemoveMetadata(h->signal);
        return 0;
    }
    RaiseContent(h);
    {
        std::lock_guard<std::mutex> guard(h->mutex);
        if (h->metadataEditOpen) {
            ++h->metadataEditCount;
            return 1;
        }
    }
    metadataChanged(h);
    return 1;
}

// Decimal text of an unsigned field; 0 when absent or not a number.
unsigned number(_ZAVOAUDIO* h, const char* key) {
    const char* text = AUDIOMETADATA_GetMetaData(store(h), key);
    if (!text || !*text) return 0;
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9') return 0;
    const unsigned long long v = std::strtoull(text, nullptr, 10);
    return v > 0xFFFFFFFFull ? 0 : static_cast<unsigned>(v);
}

ReturnStatus setNumber(_ZAVOAUDIO* h, const char* key, unsigned value) {
    char text[32];
    std::snprintf(text, sizeof text, "%u", value);
    return ZAVOAUDIO_SetMetaData(h, key, text);
}

} // namespace

extern "C" {

ZAVO_API bool ZAVOAUDIO_HasMetatags(_ZAVOAUDIO* h) {
    return store(h) != nullptr;
}

ZAVO_API bool ZAVOAUDIO_HasArtwork(_ZAVOAUDIO* h) {
    int64_t size = 0;
    return AUDIOMETADATA_GetBinaryMetaData(store(h), AUDIOMETADATA_KEY_ARTWORK_DATA, &size) && size > 0;
}

ZAVO_API ReturnStatus ZAVOAUDIO_BeginMetadataEdition(_ZAVOAUDIO* h, const char* label) {
    if (!hasSignal(h) || editionOpen(h)) return 0;
    _ZAVOUNDOSCRIPT* s = ZAVOUNDO_CreateUndoScript(h, label ? label : "Change Metadata", h->state);
    if (!s) return 0;
    if (!ZAVOUNDO_AddRevertMetaData(s, h->signal)) {
        ZAVOUNDO_DestroyUndoScript(h, s);
        return 0;
    }
    std::lock_guard<std::mutex> guard(h->mutex);
    h->metadataEditOpen = true;
    h->metadataEditCount = 0;
    h->metadataEditScript = s;
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_EndMetadataEdition(_ZAVOAUDIO* h) {
    if (!hasSignal(h)) return 0;
    _ZAVOUNDOSCRIPT* s = nullptr;
    int count = 0;
    {
        std::lock_guard<std::mutex> guard(h->mutex);
        if (!h->metadataEditOpen || !h->metadataEditScript) {
            h->metadataEditOpen = false;
            return 0;
        }
        s = h->metadataEditScript;
        count = h->metadataEditCount;
        h->metadataEditOpen = false;
        h->metadataEditCount = 0;
        h->metadataEditScript = nullptr;
    }
    return count <= 0 ? ZAVOUNDO_DestroyUndoScript(h, s) : ZAVOUNDO_PushUndoScript(h, s);
}

ZAVO_API ReturnStatus ZAVOAUDIO_ResetMetadataChanges(_ZAVOAUDIO* h) {
    if (!store(h)) return 0;
    {
        std::lock_guard<std::mutex> guard(h->mutex);
        h->metadataEditCount = 0;
    }
    return AUDIOMETADATA_ResetChanges(store(h));
}
ZAVO_API bool ZAVOAUDIO_HasMetadataChanges(_ZAVOAUDIO* h) {
    return store(h) && AUDIOMETADATA_HasChanges(store(h));
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetMetaData(_ZAVOAUDIO* h, const char* field, const char* text) {
    if (!field) return 0;
    return fieldChange(h, [&](_AUDIOMETADATA* m) { return AUDIOMETADATA_SetMetaData(m, field, text) != 0; });
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetIntegerMetaData(_ZAVOAUDIO* h, const char* field, uint64_t value) {
    if (!field) return 0;
    return fieldChange(
        h, [&](_AUDIOMETADATA* m) { return AUDIOMETADATA_SetIntegerMetaData(m, field, value) != 0; });
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetBinaryMetaData(_ZAVOAUDIO* h, const char* field, int64_t size,
                                                  const void* data) {
    if (!field || size < 0 || (size > 0 && !data)) return 0;
    return fieldChange(
        h, [&](_AUDIOMETADATA* m) { return AUDIOMETADATA_SetBinaryMetaData(m, field, data, size) != 0; });
}
ZAVO_API ReturnStatus ZAVOAUDIO_SetMetaDataI(_ZAVOAUDIO* h, ZAVOAUDIO_METADATASETTER setter, void* user) {
    if (!setter) return 0;
    return fieldChange(h, [&](_AUDIOMETADATA* m) { return setter(m, user) != 0; });
}

ZAVO_API const char* ZAVOAUDIO_GetMetaData(_ZAVOAUDIO* h, const char* field) {
    return field ? AUDIOMETADATA_GetMetaData(store(h), field) : nullptr;
}
ZAVO_API const void* ZAVOAUDIO_GetBinaryMetaData(_ZAVOAUDIO* h, const char* field, int64_t* size) {
    if (size) *size = 0;
    if (!field) return nullptr;
    return AUDIOMETADATA_GetBinaryMetaData(store(h), field, size);
}
ZAVO_API const void* ZAVOAUDIO_GetArtwork(_ZAVOAUDIO* h, int64_t* size, int* kind) {
    if (size) *size = 0;
    if (kind) *kind = -1;
    int64_t n = 0;
    const void* data = AUDIOMETADATA_GetBinaryMetaData(store(h), AUDIOMETADATA_KEY_ARTWORK_DATA, &n);
    if (!data || n <= 0) return nullptr;
    if (size) *size = n;
    if (kind) {
        int64_t kn = 0;
        const void* k = AUDIOMETADATA_GetBinaryMetaData(store(h), AUDIOMETADATA_KEY_ARTWORK_KIND, &kn);
        int32_t value = -1;
        if (k && kn == static_cast<int64_t>(sizeof value)) std::memcpy(&value, k, sizeof value);
        *kind = value;
    }
    return data;
}
ZAVO_API _AUDIOMETADATA* ZAVOAUDIO_MetaData(_ZAVOAUDIO* h) {
    return store(h);
}
ZAVO_API _AUDIOMETADATA* ZAVOAUDIO_MetaDataRef(_ZAVOAUDIO* h) {
    return store(h);
}

// ---- Whole-store operations ----------------------------------------------------------------------

static ReturnStatus replaceStore(_ZAVOAUDIO* h, _AUDIOMETADATA* metadata, bool remove, const char* label) {
    if (!hasSignal(h) || editionOpen(h)) return 0;
    if (!ZAVOAUDIO_GetEditAccessEx(h, true)) return 0;
    _ZAVOUNDOSCRIPT* s = ZAVOUNDO_CreateUndoScript(h, label, h->state);
    bool ok = s && ZAVOUNDO_AddRevertMetaData(s, h->signal);
    if (ok) {
        if (remove)
            ok = !AUDIOSIGNAL_Metadata(h->signal) || AUDIOSIGNAL_RemoveMetadata(h->signal);
        else if (metadata)
            ok = AUDIOSIGNAL_ReplaceMetadata(h->signal, metadata);
        else
            ok = !AUDIOSIGNAL_Metadata(h->signal) || AUDIOSIGNAL_RemoveMetadata(h->signal);
    }
    if (!ok) {
        ZAVOAUDIO_ReleaseEditAccess(h);
        if (s) ZAVOUNDO_DestroyUndoScript(h, s);
        return 0;
    }
    RaiseContent(h);
    const ReturnStatus pushed = ZAVOUNDO_PushUndoScript(h, s);
    ZAVOAUDIO_ReleaseEditAccess(h);
    metadataChanged(h);
    return remove ? 1 : pushed;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ReplaceMetaData(_ZAVOAUDIO* h, _AUDIOMETADATA* metadata, const char* label) {
    return replaceStore(h, metadata, false, label ? label : "Change Metadata");
}
ZAVO_API ReturnStatus ZAVOAUDIO_RemoveAllMetadata(_ZAVOAUDIO* h, const char* label) {
    return replaceStore(h, nullptr, true, label ? label : "Remove Metadata");
}

ZAVO_API ReturnStatus ZAVOAUDIO_CombineMetaData(_ZAVOAUDIO* h, _AUDIOMETADATA* metadata, const char* label) {
    if (!hasSignal(h) || !metadata) return 0;
    if (!ZAVOAUDIO_GetEditAccessEx(h, true)) return 0;
    const int n = AUDIOMETADATA_NumFields(metadata);
    if (n <= 0) {
        ZAVOAUDIO_ReleaseEditAccess(h);
        return 1;
    }
    if (!ZAVOAUDIO_BeginMetadataEdition(h, label ? label : "Change Metadata")) {
        ZAVOAUDIO_ReleaseEditAccess(h);
        return 0;
    }
    std::vector<const char*> keys(static_cast<size_t>(n));
    const int got = AUDIOMETADATA_Fields(metadata, keys.data(), n);
    if (got <= 0) {
        ZAVOAUDIO_ResetMetadataChanges(h);
        ZAVOAUDIO_EndMetadataEdition(h);
        ZAVOAUDIO_ReleaseEditAccess(h);
        return 0;
    }
    // Keys are copied first: setting fields may change the stores they point into.
    std::vector<std::string> names(keys.begin(), keys.begin() + got);
    for (const std::string& key : names) {
        if (AUDIOMETADATA_IsMixedDataField(metadata, key.c_str())) continue;
        if (AUDIOMETADATA_CompareField(metadata, store(h), key.c_str())) continue;
        int64_t size = 0;
        const void* bytes = AUDIOMETADATA_GetBinaryMetaData(metadata, key.c_str(), &size);
        if (bytes && size > 0) ZAVOAUDIO_SetBinaryMetaData(h, key.c_str(), size, bytes);
    }
    ZAVOAUDIO_EndMetadataEdition(h);
    ZAVOAUDIO_ReleaseEditAccess(h);
    metadataChanged(h);
    return 1;
}

// ---- Artwork ---------------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_SetArtwork(_ZAVOAUDIO* h, const void* data, int64_t size, int kind) {
    if (!hasSignal(h) || !data || size <= 0 || size > ZAVOAUDIO_MAX_ARTWORK_SIZE) return 0;
    if (!ZAVOAUDIO_GetEditAccessEx(h, true)) return 0;
    if (!ZAVOAUDIO_BeginMetadataEdition(h, "Change Artwork")) {
        ZAVOAUDIO_ReleaseEditAccess(h);
        return 0;
    }
    bool created = false;
    if (!AUDIOSIGNAL_Metadata(h->signal)) created = AUDIOSIGNAL_CreateMetadata(h->signal);
    _AUDIOMETADATA* m = AUDIOSIGNAL_Metadata(h->signal);
    const uint64_t serial =
        m ? AUDIOMETADATA_GetIntegerMetaDataEx(m, AUDIOMETADATA_KEY_ARTWORK_SERIAL, 0) + 1 : 0;
    const int32_t k = kind;
    char serialText[32];
    std::snprintf(serialText, sizeof serialText, "%llu", static_cast<unsigned long long>(serial));
    const bool ok = m && AUDIOMETADATA_SetBinaryMetaData(m, AUDIOMETADATA_KEY_ARTWORK_KIND, &k, sizeof k) &&
                    AUDIOMETADATA_SetBinaryMetaData(m, AUDIOMETADATA_KEY_ARTWORK_DATA, data, size) &&
                    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_ARTWORK_SERIAL, serialText);
    if (!ok) {
        if (created)
            AUDIOSIGNAL_RemoveMetadata(h->signal);
        else if (m)
            ZAVOUNDO_ExecuteUndoScript(h, h->metadataEditScript); // no half-set artwork
        ZAVOAUDIO_EndMetadataEdition(h);
        ZAVOAUDIO_ReleaseEditAccess(h);
        return 0;
    }
    RaiseContent(h);
    {
        std::lock_guard<std::mutex> guard(h->mutex);
        ++h->metadataEditCount;
    }
    ZAVOAUDIO_EndMetadataEdition(h);
    ZAVOAUDIO_ReleaseEditAccess(h);
    metadataChanged(h);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ClearArtwork(_ZAVOAUDIO* h) {
    if (!hasSignal(h)) return 0;
    if (!store(h) || !ZAVOAUDIO_HasArtwork(h)) return 1;
    if (!ZAVOAUDIO_GetEditAccessEx(h, true)) return 0;
    if (!ZAVOAUDIO_BeginMetadataEdition(h, "Clear Artwork")) {
        ZAVOAUDIO_ReleaseEditAccess(h);
        return 0;
    }
    _AUDIOMETADATA* m = store(h);
    const bool ok = AUDIOMETADATA_DeleteMetaDataEx(m, AUDIOMETADATA_KEY_ARTWORK_DATA, true) &&
                    AUDIOMETADATA_DeleteMetaDataEx(m, AUDIOMETADATA_KEY_ARTWORK_KIND, true) &&
                    AUDIOMETADATA_DeleteMetaDataEx(m, AUDIOMETADATA_KEY_ARTWORK_SERIAL, true);
    if (ok) {
        RaiseContent(h);
        std::lock_guard<std::mutex> guard(h->mutex);
        ++h->metadataEditCount;
    }
    ZAVOAUDIO_EndMetadataEdition(h);
    ZAVOAUDIO_ReleaseEditAccess(h);
    if (!ok) return 0;
    metadataChanged(h);
    return 1;
}

// ---- Fields -----------------------------------------------------------------------------------------

#define ZAVO_TEXT_FIELD(Name, Key)                                                                           \
    ZAVO_API ReturnStatus ZAVOAUDIO_Set##Name(_ZAVOAUDIO* h, const char* text) {                             \
        return ZAVOAUDIO_SetMetaData(h, Key, text);                                                          \
    }                                                                                                        \
    ZAVO_API const char* ZAVOAUDIO_Get##Name(_ZAVOAUDIO* h) {                                                \
        return AUDIOMETADATA_GetMetaData(store(h), Key);                                                     \
    }
ZAVO_TEXT_FIELD(Title, "libmirva.metafield.title")
ZAVO_TEXT_FIELD(Artist, "libmirva.metafield.artist")
ZAVO_TEXT_FIELD(AlbumArtist, "libmirva.metafield.album_artist")
ZAVO_TEXT_FIELD(AlbumName, "libmirva.metafield.album_name")
ZAVO_TEXT_FIELD(Composer, "libmirva.metafield.composer")
ZAVO_TEXT_FIELD(Comments, "libmirva.metafield.comments")
ZAVO_TEXT_FIELD(ReleaseDate, "libmirva.metafield.releasedate")
#undef ZAVO_TEXT_FIELD

ZAVO_API ReturnStatus ZAVOAUDIO_SetGenre(_ZAVOAUDIO* h, const char* text) {
    return ZAVOAUDIO_SetMetaData(h, "libmirva.metafield.genre", text);
}
ZAVO_API const char* ZAVOAUDIO_GetGenre(_ZAVOAUDIO* h) {
    return AUDIOMETADATA_GetGenre(store(h));
}

#define ZAVO_NUMBER_FIELD(Name, Key)                                                                         \
    ZAVO_API ReturnStatus ZAVOAUDIO_Set##Name(_ZAVOAUDIO* h, unsigned value) {                               \
        return setNumber(h, Key, value);                                                                     \
    }                                                                                                        \
    ZAVO_API unsigned ZAVOAUDIO_Get##Name(_ZAVOAUDIO* h) {                                                   \
        return number(h, Key);                                                                               \
    }
ZAVO_NUMBER_FIELD(TrackNum, "libmirva.metafield.track_num")
ZAVO_NUMBER_FIELD(TotalAlbumTracks, "libmirva.metafield.total_album_tracks")
ZAVO_NUMBER_FIELD(DiscNum, "libmirva.metafield.disc_num")
ZAVO_NUMBER_FIELD(TotalAlbumDiscs, "libmirva.metafield.total_album_discs")
ZAVO_NUMBER_FIELD(Year, "libmirva.metafield.year")
#undef ZAVO_NUMBER_FIELD

} // extern "C"
