/* Tags of a document: single field changes with a change notice, editions that gather several
   changes into one undo step, undoable whole-store operations and artwork. Every function answers
   0 or null for a null handle or a document without a signal. */
#ifndef ZAVO_ZAVO_METADATA_H
#define ZAVO_ZAVO_METADATA_H

#include "zavo/zavo_base.h"
#include "zavosignal/audio_metadata.h"

ZK_BEGIN_DECLS

/* The largest artwork accepted, in bytes. */
#define ZAVOAUDIO_MAX_ARTWORK_SIZE (16 * 1024 * 1024)

typedef ReturnStatus (*ZAVOAUDIO_METADATASETTER)(_AUDIOMETADATA* metadata, void* user);

ZAVO_API bool ZAVOAUDIO_HasMetatags(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_HasArtwork(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_BeginMetadataEdition(_ZAVOAUDIO* h, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_EndMetadataEdition(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_ResetMetadataChanges(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_HasMetadataChanges(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_SetMetaData(_ZAVOAUDIO* h, const char* field, const char* text);
ZAVO_API ReturnStatus ZAVOAUDIO_SetIntegerMetaData(_ZAVOAUDIO* h, const char* field, uint64_t value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetBinaryMetaData(_ZAVOAUDIO* h, const char* field, int64_t size,
                                                  const void* data);
ZAVO_API ReturnStatus ZAVOAUDIO_SetMetaDataI(_ZAVOAUDIO* h, ZAVOAUDIO_METADATASETTER setter, void* user);
ZAVO_API const char* ZAVOAUDIO_GetMetaData(_ZAVOAUDIO* h, const char* field);
ZAVO_API const void* ZAVOAUDIO_GetBinaryMetaData(_ZAVOAUDIO* h, const char* field, int64_t* size);
ZAVO_API const void* ZAVOAUDIO_GetArtwork(_ZAVOAUDIO* h, int64_t* size, int* kind);
ZAVO_API _AUDIOMETADATA* ZAVOAUDIO_MetaData(_ZAVOAUDIO* h);
ZAVO_API _AUDIOMETADATA* ZAVOAUDIO_MetaDataRef(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_ReplaceMetaData(_ZAVOAUDIO* h, _AUDIOMETADATA* metadata, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_CombineMetaData(_ZAVOAUDIO* h, _AUDIOMETADATA* metadata, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_SetArtwork(_ZAVOAUDIO* h, const void* data, int64_t size, int kind);
ZAVO_API ReturnStatus ZAVOAUDIO_ClearArtwork(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_RemoveAllMetadata(_ZAVOAUDIO* h, const char* label);

ZAVO_API ReturnStatus ZAVOAUDIO_SetTitle(_ZAVOAUDIO* h, const char* text);
ZAVO_API ReturnStatus ZAVOAUDIO_SetArtist(_ZAVOAUDIO* h, const char* text);
ZAVO_API ReturnStatus ZAVOAUDIO_SetAlbumArtist(_ZAVOAUDIO* h, const char* text);
ZAVO_API ReturnStatus ZAVOAUDIO_SetAlbumName(_ZAVOAUDIO* h, const char* text);
ZAVO_API ReturnStatus ZAVOAUDIO_SetComposer(_ZAVOAUDIO* h, const char* text);
ZAVO_API ReturnStatus ZAVOAUDIO_SetGenre(_ZAVOAUDIO* h, const char* text);
ZAVO_API ReturnStatus ZAVOAUDIO_SetComments(_ZAVOAUDIO* h, const char* text);
ZAVO_API ReturnStatus ZAVOAUDIO_SetReleaseDate(_ZAVOAUDIO* h, const char* text);
ZAVO_API ReturnStatus ZAVOAUDIO_SetTrackNum(_ZAVOAUDIO* h, unsigned value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetTotalAlbumTracks(_ZAVOAUDIO* h, unsigned value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetDiscNum(_ZAVOAUDIO* h, unsigned value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetTotalAlbumDiscs(_ZAVOAUDIO* h, unsigned value);
ZAVO_API ReturnStatus ZAVOAUDIO_SetYear(_ZAVOAUDIO* h, unsigned value);
ZAVO_API const char* ZAVOAUDIO_GetTitle(_ZAVOAUDIO* h);
ZAVO_API const char* ZAVOAUDIO_GetArtist(_ZAVOAUDIO* h);
ZAVO_API const char* ZAVOAUDIO_GetAlbumArtist(_ZAVOAUDIO* h);
ZAVO_API const char* ZAVOAUDIO_GetAlbumName(_ZAVOAUDIO* h);
ZAVO_API const char* ZAVOAUDIO_GetComposer(_ZAVOAUDIO* h);
ZAVO_API const char* ZAVOAUDIO_GetGenre(_ZAVOAUDIO* h);
ZAVO_API const char* ZAVOAUDIO_GetComments(_ZAVOAUDIO* h);
ZAVO_API const char* ZAVOAUDIO_GetReleaseDate(_ZAVOAUDIO* h);
ZAVO_API unsigned ZAVOAUDIO_GetTrackNum(_ZAVOAUDIO* h);
ZAVO_API unsigned ZAVOAUDIO_GetTotalAlbumTracks(_ZAVOAUDIO* h);
ZAVO_API unsigned ZAVOAUDIO_GetDiscNum(_ZAVOAUDIO* h);
ZAVO_API unsigned ZAVOAUDIO_GetTotalAlbumDiscs(_ZAVOAUDIO* h);
ZAVO_API unsigned ZAVOAUDIO_GetYear(_ZAVOAUDIO* h);

/* ---- Track templates (JSON files describing a set of custom tracks) ------------------------- */

typedef struct _ZAVOTRACKTEMPLATEINFO {
    char name[256];
    char description[512];
    char author[256];
    int32_t numTracks;
    int32_t hasLinks;
} _ZAVOTRACKTEMPLATEINFO;

ZAVO_API ReturnStatus ZAVOAUDIO_ValidateTrackTemplateJSON(const char* file, char* error, int errorSize);
ZAVO_API ReturnStatus ZAVOAUDIO_GetTrackTemplateNameJSON(const char* file, char* name, int nameSize,
                                                         char* error, int errorSize);
ZAVO_API ReturnStatus ZAVOAUDIO_GetTrackTemplateInfoJSON(const char* file, _ZAVOTRACKTEMPLATEINFO* info,
                                                         char* error, int errorSize);
ZAVO_API ReturnStatus ZAVOAUDIO_ApplyTrackTemplateJSON(_ZAVOAUDIO* h, const char* file, int flags,
                                                       char* error, int errorSize);
ZAVO_API ReturnStatus ZAVOAUDIO_SaveTrackTemplateJSON(_ZAVOAUDIO* h, const char* file, const char* name,
                                                      const char* description, const char* author,
                                                      char* error, int errorSize);

ZK_END_DECLS

#endif
