/* The metadata store of a signal or file: tags, artwork, chapters, broadcast and cart fields.
   A handle (_AUDIOMETADATA) points at a shared field store (_AUDIOMETADATACORE): duplicating
   a handle only counts a share, and the first change through a handle gives it a private copy.
   The store is freed with its last handle. Values are bytes; texts keep their zero byte and
   numbers are decimal texts. Keys that begin neither with AUDIOMETADATA_FIELD_PREFIX nor with
   AUDIOMETADATA_INTERNAL_PREFIX are kept under AUDIOMETADATA_UNSUPPORTED_PREFIX + key.
   One handle is used by one thread at a time; handles sharing a store may live on different
   threads. Pointers returned by getters stay valid until the handle changes or is destroyed. */
#ifndef ZAVOSIGNAL_AUDIO_METADATA_H
#define ZAVOSIGNAL_AUDIO_METADATA_H

#include "zavosignal/audio_base.h"

ZK_BEGIN_DECLS

typedef struct _AUDIOMETADATA _AUDIOMETADATA;
typedef struct _AUDIOMETADATACORE _AUDIOMETADATACORE;

#define AUDIOMETADATA_FIELD_PREFIX "libmirva.metafield."
#define AUDIOMETADATA_INTERNAL_PREFIX "libmirva.internal_metafield."
#define AUDIOMETADATA_UNSUPPORTED_PREFIX "libmirva.metafield.unsuported."
#define AUDIOMETADATA_EXTRA_PREFIX "libmirva.internal_metafield.extra."

#define AUDIOMETADATA_KEY_TITLE "libmirva.metafield.title"
#define AUDIOMETADATA_KEY_ARTIST "libmirva.metafield.artist"
#define AUDIOMETADATA_KEY_ALBUM_ARTIST "libmirva.metafield.album_artist"
#define AUDIOMETADATA_KEY_ALBUM_NAME "libmirva.metafield.album_name"
#define AUDIOMETADATA_KEY_COMPOSER "libmirva.metafield.composer"
#define AUDIOMETADATA_KEY_TRACK_NUM "libmirva.metafield.track_num"
#define AUDIOMETADATA_KEY_TOTAL_ALBUM_TRACKS "libmirva.metafield.total_album_tracks"
#define AUDIOMETADATA_KEY_DISC_NUM "libmirva.metafield.disc_num"
#define AUDIOMETADATA_KEY_TOTAL_ALBUM_DISCS "libmirva.metafield.total_album_discs"
#define AUDIOMETADATA_KEY_YEAR "libmirva.metafield.year"
#define AUDIOMETADATA_KEY_RELEASEDATE "libmirva.metafield.releasedate"
#define AUDIOMETADATA_KEY_COMMENTS "libmirva.metafield.comments"
#define AUDIOMETADATA_KEY_GENRE "libmirva.metafield.genre"
#define AUDIOMETADATA_KEY_TAGS "libmirva.metafield.tags"
#define AUDIOMETADATA_KEY_GROUPING "libmirva.metafield.grouping"
#define AUDIOMETADATA_KEY_KEYWORDS "libmirva.metafield.keywords"
#define AUDIOMETADATA_KEY_BPM "libmirva.metafield.bpm"
#define AUDIOMETADATA_KEY_COMPILATION "libmirva.metafield.compilation"
#define AUDIOMETADATA_KEY_ARTWORK_DATA "libmirva.metafield.artwork.data"
#define AUDIOMETADATA_KEY_ARTWORK_KIND "libmirva.metafield.artwork.kind"
#define AUDIOMETADATA_KEY_ARTWORK_SERIAL "libmirva.metafield.artwork.serial"
#define AUDIOMETADATA_KEY_CHAPTER_TIME "libmirva.internal_metafield.chapter.%03u.time"
#define AUDIOMETADATA_KEY_CHAPTER_NAME "libmirva.internal_metafield.chapter.%03u.name"
#define AUDIOMETADATA_KEY_CHAPTER_LAST_INDEX "libmirva.internal_metafield.chapter_last_index"

#define AUDIOMETADATA_KEY_BEXT_DESCRIPTION "libmirva.metafield.bext.description"
#define AUDIOMETADATA_KEY_BEXT_ORIGINATOR "libmirva.metafield.bext.originator"
#define AUDIOMETADATA_KEY_BEXT_ORIGINATOR_REFERENCE "libmirva.metafield.bext.originator_reference"
#define AUDIOMETADATA_KEY_BEXT_ORIGINATION_DATE "libmirva.metafield.bext.origination_date"
#define AUDIOMETADATA_KEY_BEXT_ORIGINATION_TIME "libmirva.metafield.bext.origination_time"
#define AUDIOMETADATA_KEY_BEXT_TIME_REFERENCE "libmirva.metafield.bext.time_reference"
#define AUDIOMETADATA_KEY_BEXT_UMID "libmirva.metafield.bext.umid"
#define AUDIOMETADATA_KEY_BEXT_CODING_HISTORY "libmirva.metafield.bext.coding_history"
#define AUDIOMETADATA_KEY_BEXT_ENABLED "libmirva.metafield.bext.enabled"

#define AUDIOMETADATA_KEY_CART_VERSION "libmirva.metafield.cart.version"
#define AUDIOMETADATA_KEY_CART_TITLE "libmirva.metafield.cart.title"
#define AUDIOMETADATA_KEY_CART_ARTIST "libmirva.metafield.cart.artist"
#define AUDIOMETADATA_KEY_CART_CUT_ID "libmirva.metafield.cart.cut_id"
#define AUDIOMETADATA_KEY_CART_CLIENT_ID "libmirva.metafield.cart.client_id"
#define AUDIOMETADATA_KEY_CART_CATEGORY "libmirva.metafield.cart.category"
#define AUDIOMETADATA_KEY_CART_CLASSIFICATION "libmirva.metafield.cart.classification"
#define AUDIOMETADATA_KEY_CART_OUT_CUE "libmirva.metafield.cart.out_cue"
#define AUDIOMETADATA_KEY_CART_START_DATE "libmirva.metafield.cart.start_date"
#define AUDIOMETADATA_KEY_CART_START_TIME "libmirva.metafield.cart.start_time"
#define AUDIOMETADATA_KEY_CART_END_DATE "libmirva.metafield.cart.end_date"
#define AUDIOMETADATA_KEY_CART_END_TIME "libmirva.metafield.cart.end_time"
#define AUDIOMETADATA_KEY_CART_PRODUCER_APP_ID "libmirva.metafield.cart.producer_app_id"
#define AUDIOMETADATA_KEY_CART_PRODUCER_APP_VERSION "libmirva.metafield.cart.producer_app_version"
#define AUDIOMETADATA_KEY_CART_USER_DEF "libmirva.metafield.cart.user_def"
#define AUDIOMETADATA_KEY_CART_TAG_TEXT "libmirva.metafield.cart.tag_text"
#define AUDIOMETADATA_KEY_CART_ENABLED "libmirva.metafield.cart.enabled"

/* Field type tags of the store: a byte value, and a marker without value for keys whose
   combined sources disagree. */
#define AUDIOMETADATA_FIELD_VALUE 0x2001
#define AUDIOMETADATA_FIELD_MIXED 0x8000

/* Artwork kinds. */
enum {
    AUDIOMETADATA_ARTWORK_PNG = 0,
    AUDIOMETADATA_ARTWORK_JPG = 1,
    AUDIOMETADATA_ARTWORK_BMP = 2,
    AUDIOMETADATA_ARTWORK_GIF = 3
};

/* Chapters are numbered 1 to AUDIOMETADATA_MAX_CHAPTERS. */
#define AUDIOMETADATA_MAX_CHAPTERS 9999

/* ID3v1 genres with the Winamp extensions (0..147) and "Unknown" (148). */
#define AUDIO_META_GENRES_SIZE 149
AUDIO_API extern const char* const AUDIO_META_GENRES_TABLE[AUDIO_META_GENRES_SIZE];
AUDIO_API extern const int AUDIO_META_GENRES_COUNT;

/* Life cycle. */
AUDIO_API _AUDIOMETADATA* AUDIOMETADATA_Create(void);
/* New handle on the same store. keepStamps copies the change stamps; otherwise the copy reports
   changes. */
AUDIO_API _AUDIOMETADATA* AUDIOMETADATA_DuplicateEx(_AUDIOMETADATA* metadata, bool keepStamps);
/* Frees the handle, and the store with its last handle; 1. */
AUDIO_API ReturnStatus AUDIOMETADATA_Destroy(_AUDIOMETADATA* metadata);
/* Gives the handle a new empty store (nothing happens to an empty one). */
AUDIO_API ReturnStatus AUDIOMETADATA_Clear(_AUDIOMETADATA* metadata);
/* Copies every field of source into destination, replacing fields of the same key. */
AUDIO_API ReturnStatus AUDIOMETADATA_Merge(_AUDIOMETADATA* destination, _AUDIOMETADATA* source);

/* Change tracking. */
AUDIO_API ReturnStatus AUDIOMETADATA_ResetChanges(_AUDIOMETADATA* metadata);
AUDIO_API bool AUDIOMETADATA_HasChanges(_AUDIOMETADATA* metadata);
/* Milliseconds since the epoch of stamp 0 (change), 1 (saved) or 2 (carried); 0 otherwise. */
AUDIO_API int64_t AUDIOMETADATA_GetTimeStamp(_AUDIOMETADATA* metadata, int index);

/* Generic access. */
AUDIO_API ReturnStatus AUDIOMETADATA_SetBinaryMetaData(_AUDIOMETADATA* metadata, const char* key,
                                                       const void* bytes, int64_t length);
AUDIO_API ReturnStatus AUDIOMETADATA_SetMetaData(_AUDIOMETADATA* metadata, const char* key, const char* text);
AUDIO_API ReturnStatus AUDIOMETADATA_SetIntegerMetaData(_AUDIOMETADATA* metadata, const char* key,
                                                        uint64_t value);
AUDIO_API ReturnStatus AUDIOMETADATA_SetMixedDataField(_AUDIOMETADATA* metadata, const char* key);
/* The key is used as given (not moved under the unsupported prefix); a missing key counts as
   deleted. markChange marks the handle changed. */
AUDIO_API ReturnStatus AUDIOMETADATA_DeleteMetaDataEx(_AUDIOMETADATA* metadata, const char* key,
                                                      bool markChange);
/* Stored bytes and their length; null for a missing key or a mixed marker. */
AUDIO_API const void* AUDIOMETADATA_GetBinaryMetaData(_AUDIOMETADATA* metadata, const char* key,
                                                      int64_t* length);
AUDIO_API const char* AUDIOMETADATA_GetMetaData(_AUDIOMETADATA* metadata, const char* key);
AUDIO_API uint64_t AUDIOMETADATA_GetIntegerMetaDataEx(_AUDIOMETADATA* metadata, const char* key,
                                                      uint64_t def);
/* -1 for a null handle. */
AUDIO_API int AUDIOMETADATA_NumFields(_AUDIOMETADATA* metadata);
/* Writes up to capacity stored keys; answers how many. */
AUDIO_API int AUDIOMETADATA_Fields(_AUDIOMETADATA* metadata, const char** keys, int capacity);
AUDIO_API bool AUDIOMETADATA_ContainsField(_AUDIOMETADATA* metadata, const char* key);
AUDIO_API bool AUDIOMETADATA_IsMixedDataField(_AUDIOMETADATA* metadata, const char* key);
/* 1 when neither holds a value for the key, or both hold the same bytes. */
AUDIO_API bool AUDIOMETADATA_CompareField(_AUDIOMETADATA* a, _AUDIOMETADATA* b, const char* key);
/* 1 when both are null or both use the same store (identity, not content). */
AUDIO_API bool AUDIOMETADATA_Compare(_AUDIOMETADATA* a, _AUDIOMETADATA* b);
/* One line about the handle on standard error. */
AUDIO_API void AUDIOMETADATA_Debug(_AUDIOMETADATA* metadata);

/* Typed text fields. */
AUDIO_API ReturnStatus AUDIOMETADATA_SetTitle(_AUDIOMETADATA* metadata, const char* text);
AUDIO_API const char* AUDIOMETADATA_GetTitle(_AUDIOMETADATA* metadata);
AUDIO_API ReturnStatus AUDIOMETADATA_SetArtist(_AUDIOMETADATA* metadata, const char* text);
AUDIO_API const char* AUDIOMETADATA_GetArtist(_AUDIOMETADATA* metadata);
AUDIO_API ReturnStatus AUDIOMETADATA_SetAlbumArtist(_AUDIOMETADATA* metadata, const char* text);
AUDIO_API const char* AUDIOMETADATA_GetAlbumArtist(_AUDIOMETADATA* metadata);
AUDIO_API ReturnStatus AUDIOMETADATA_SetAlbumName(_AUDIOMETADATA* metadata, const char* text);
AUDIO_API const char* AUDIOMETADATA_GetAlbumName(_AUDIOMETADATA* metadata);
AUDIO_API ReturnStatus AUDIOMETADATA_SetComposer(_AUDIOMETADATA* metadata, const char* text);
AUDIO_API const char* AUDIOMETADATA_GetComposer(_AUDIOMETADATA* metadata);
AUDIO_API ReturnStatus AUDIOMETADATA_SetReleaseDate(_AUDIOMETADATA* metadata, const char* text);
AUDIO_API const char* AUDIOMETADATA_GetReleaseDate(_AUDIOMETADATA* metadata);
AUDIO_API ReturnStatus AUDIOMETADATA_SetComments(_AUDIOMETADATA* metadata, const char* text);
AUDIO_API const char* AUDIOMETADATA_GetComments(_AUDIOMETADATA* metadata);
AUDIO_API ReturnStatus AUDIOMETADATA_SetGenre(_AUDIOMETADATA* metadata, const char* text);
/* A stored "(n)" with n a genre index gives that genre's name. */
AUDIO_API const char* AUDIOMETADATA_GetGenre(_AUDIOMETADATA* metadata);
AUDIO_API ReturnStatus AUDIOMETADATA_SetTags(_AUDIOMETADATA* metadata, const char* text);
AUDIO_API const char* AUDIOMETADATA_GetTags(_AUDIOMETADATA* metadata);
AUDIO_API ReturnStatus AUDIOMETADATA_SetGrouping(_AUDIOMETADATA* metadata, const char* text);
AUDIO_API const char* AUDIOMETADATA_GetGrouping(_AUDIOMETADATA* metadata);
AUDIO_API ReturnStatus AUDIOMETADATA_SetKeywords(_AUDIOMETADATA* metadata, const char* text);
AUDIO_API const char* AUDIOMETADATA_GetKeywords(_AUDIOMETADATA* metadata);

/* Numbers kept as decimal text; the integer getters answer 0 when missing or not a number. */
AUDIO_API ReturnStatus AUDIOMETADATA_SetTrackNumStr(_AUDIOMETADATA* metadata, const char* text);
AUDIO_API ReturnStatus AUDIOMETADATA_SetTrackNum(_AUDIOMETADATA* metadata, unsigned value);
AUDIO_API const char* AUDIOMETADATA_GetTrackNumStr(_AUDIOMETADATA* metadata);
AUDIO_API unsigned AUDIOMETADATA_GetTrackNum(_AUDIOMETADATA* metadata);
AUDIO_API ReturnStatus AUDIOMETADATA_SetTotalAlbumTracksStr(_AUDIOMETADATA* metadata, const char* text);
AUDIO_API ReturnStatus AUDIOMETADATA_SetTotalAlbumTracks(_AUDIOMETADATA* metadata, unsigned value);
AUDIO_API const char* AUDIOMETADATA_GetTotalAlbumTracksStr(_AUDIOMETADATA* metadata);
AUDIO_API unsigned AUDIOMETADATA_GetTotalAlbumTracks(_AUDIOMETADATA* metadata);
AUDIO_API ReturnStatus AUDIOMETADATA_SetDiscNumStr(_AUDIOMETADATA* metadata, const char* text);
AUDIO_API ReturnStatus AUDIOMETADATA_SetDiscNum(_AUDIOMETADATA* metadata, unsigned value);
AUDIO_API const char* AUDIOMETADATA_GetDiscNumStr(_AUDIOMETADATA* metadata);
AUDIO_API unsigned AUDIOMETADATA_GetDiscNum(_AUDIOMETADATA* metadata);
AUDIO_API ReturnStatus AUDIOMETADATA_SetTotalAlbumDiscsStr(_AUDIOMETADATA* metadata, const char* text);
AUDIO_API ReturnStatus AUDIOMETADATA_SetTotalAlbumDiscs(_AUDIOMETADATA* metadata, unsigned value);
AUDIO_API const char* AUDIOMETADATA_GetTotalAlbumDiscsStr(_AUDIOMETADATA* metadata);
AUDIO_API unsigned AUDIOMETADATA_GetTotalAlbumDiscs(_AUDIOMETADATA* metadata);
AUDIO_API ReturnStatus AUDIOMETADATA_SetYearStr(_AUDIOMETADATA* metadata, const char* text);
AUDIO_API ReturnStatus AUDIOMETADATA_SetYear(_AUDIOMETADATA* metadata, unsigned value);
AUDIO_API const char* AUDIOMETADATA_GetYearStr(_AUDIOMETADATA* metadata);
AUDIO_API unsigned AUDIOMETADATA_GetYear(_AUDIOMETADATA* metadata);
AUDIO_API ReturnStatus AUDIOMETADATA_SetBeatsPerMinuteStr(_AUDIOMETADATA* metadata, const char* text);
AUDIO_API ReturnStatus AUDIOMETADATA_SetBeatsPerMinute(_AUDIOMETADATA* metadata, unsigned value);
AUDIO_API const char* AUDIOMETADATA_GetBeatsPerMinuteStr(_AUDIOMETADATA* metadata);
AUDIO_API float AUDIOMETADATA_GetBeatsPerMinuteEx(_AUDIOMETADATA* metadata, float def);
/* "n/total" sets both (1 only when both succeed), "n" the number alone; 0 for anything else. */
AUDIO_API ReturnStatus AUDIOMETADATA_SetTrackString(_AUDIOMETADATA* metadata, const char* text);
AUDIO_API ReturnStatus AUDIOMETADATA_SetDiscString(_AUDIOMETADATA* metadata, const char* text);
/* "n/total" or "n" into buffer; 0 (nothing written) when the number is 0. */
AUDIO_API ReturnStatus AUDIOMETADATA_GetTrackString(_AUDIOMETADATA* metadata, char* buffer, int size);
AUDIO_API ReturnStatus AUDIOMETADATA_GetDiscString(_AUDIOMETADATA* metadata, char* buffer, int size);
/* Index of the genre named name (ignoring case), -1 when none. */
AUDIO_API int AUDIOMETADATA_GetGenreIndex(const char* name);

/* Extras: free name and value pairs under AUDIOMETADATA_EXTRA_PREFIX. */
AUDIO_API ReturnStatus AUDIOMETADATA_SetExtra(_AUDIOMETADATA* metadata, const char* name, const char* text);
AUDIO_API const char* AUDIOMETADATA_GetExtra(_AUDIOMETADATA* metadata, const char* name);
AUDIO_API int AUDIOMETADATA_GetExtraCount(_AUDIOMETADATA* metadata);
/* Writes up to capacity extra names (the part after the prefix); answers how many. */
AUDIO_API int AUDIOMETADATA_GetExtraNames(_AUDIOMETADATA* metadata, const char** names, int capacity);

/* Artwork. SetArtwork stores kind, bytes and the next serial number. */
AUDIO_API ReturnStatus AUDIOMETADATA_SetArtwork(_AUDIOMETADATA* metadata, const void* bytes, int64_t length,
                                                int kind);
/* The stored serial, or a random number when there is none. */
AUDIO_API int AUDIOMETADATA_GetArtworkSerial(_AUDIOMETADATA* metadata);
/* Bytes and length (0 without artwork); kind -1 unless a kind is stored. */
AUDIO_API const void* AUDIOMETADATA_GetArtwork(_AUDIOMETADATA* metadata, int64_t* length, int* kind);
AUDIO_API bool AUDIOMETADATA_HasArtwork(_AUDIOMETADATA* metadata);
AUDIO_API const char* AUDIOMETADATA_GetArtworkKindString(_AUDIOMETADATA* metadata);
AUDIO_API ReturnStatus AUDIOMETADATA_ClearArtwork(_AUDIOMETADATA* metadata);
/* "PNG", "JPG", "BMP", "GIF"; null for another kind. */
AUDIO_API const char* AUDIOMETADATA_ArtworkKindToString(int kind);
/* Whole word ignoring case ("JPEG" and "JPG" give 1); -1 otherwise. */
AUDIO_API int AUDIOMETADATA_ArtworkKindFromString(const char* text);
/* "image/png", "image/jpeg", "image/bmp", "image/gif"; null for another kind. */
AUDIO_API const char* AUDIOMETADATA_ArtworkKindToMimeType(int kind);

/* Chapters 1 to AUDIOMETADATA_MAX_CHAPTERS; the setters keep the highest number stored. */
AUDIO_API ReturnStatus AUDIOMETADATA_SetChapter(_AUDIOMETADATA* metadata, unsigned index, const char* name,
                                                double seconds);
AUDIO_API ReturnStatus AUDIOMETADATA_SetChapterTime(_AUDIOMETADATA* metadata, unsigned index,
                                                    const char* timeText);
AUDIO_API ReturnStatus AUDIOMETADATA_SetChapterName(_AUDIOMETADATA* metadata, unsigned index,
                                                    const char* name);
/* 0 when none; never above AUDIOMETADATA_MAX_CHAPTERS. */
AUDIO_API unsigned AUDIOMETADATA_GetChaperLastIndex(_AUDIOMETADATA* metadata);
/* Name of the chapter when its name and a readable time exist (time into *seconds); else null. */
AUDIO_API const char* AUDIOMETADATA_GetChapter(_AUDIOMETADATA* metadata, unsigned index, double* seconds);
/* Deletes every chapter field without marking a change; 1. */
AUDIO_API ReturnStatus AUDIOMETADATA_RemoveChapters(_AUDIOMETADATA* metadata);

/* Broadcast-wave and cart chunks: wanted when their enabled field begins with '1'. The
   estimates are the chunk body sizes (without the 8-byte header), 0 when not wanted. */
AUDIO_API bool AUDIOMETADATA_BEXT_IsEnabled(_AUDIOMETADATA* metadata);
AUDIO_API bool AUDIOMETADATA_CART_IsEnabled(_AUDIOMETADATA* metadata);
AUDIO_API int64_t AUDIOMETADATA_BEXT_EstimatedLentgh(_AUDIOMETADATA* metadata);
AUDIO_API int64_t AUDIOMETADATA_CART_EstimatedLentgh(_AUDIOMETADATA* metadata);

ZK_END_DECLS

#endif
