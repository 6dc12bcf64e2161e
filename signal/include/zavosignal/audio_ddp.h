/* CD master filesets (DDP): a folder holding an identification file "DDPID", a map "DDPMS", the
   main audio stream (16-bit stereo PCM at 44100 Hz), a PQ descriptor stream with the track table
   and optionally a CD-TEXT stream.

   Names
   - "ddp://" followed by the folder (or its "DDPID" file): the whole image.
   - the same followed by "|track=N" (N above 0): one track of it.
   The text after the last "|" counts as parameters only when a "=" follows that "|".

   The "ddp" scheme is installed at library start-up: opening a name of it gives the main stream
   (for a track, with the extra parameters "ddp-offset-bytes" and "ddp-window-bytes"), which
   DDPFormatFilter reads. DDPRegionFilter turns the tracks into regions and DDP_MetaFilter reads
   the CD-TEXT and the identifiers.

   Every map, PQ and CD-TEXT stream is read to at most 1 MiB. Stream names in the map must be
   plain file names in the folder (no "/", "\\" or ".."). Resolved filesets are cached (8 entries)
   keyed on the folder and on the size and modification time of "DDPID" and "DDPMS". */
#ifndef ZAVOSIGNAL_AUDIO_DDP_H
#define ZAVOSIGNAL_AUDIO_DDP_H

#include "zavosignal/audio_base.h"
#include "zavosignal/audio_metafilter.h"

ZK_BEGIN_DECLS

#define AUDIODDP_PATH_SIZE 1024
#define AUDIODDP_TEXT_SIZE 160

/* A resolved fileset. */
typedef struct _AUDIODDPIMAGE {
    char streamPath[AUDIODDP_PATH_SIZE]; /* main stream */
    char pqPath[AUDIODDP_PATH_SIZE];     /* PQ descriptor stream ("PQDESCR" when the map names none) */
    char cdTextPath[AUDIODDP_PATH_SIZE]; /* CD-TEXT stream ("CDTEXT.BIN" when the map names none) */
    int32_t sampleRate;                  /* 44100 */
    int16_t numChannels;                 /* 2 */
    int16_t bitsPerSample;               /* 16 */
    uint8_t bigEndian;                   /* 0 */
    char upc[14];                        /* UPC/EAN, trailing blanks removed */
    char masterId[49];                   /* master identifier, trailing blanks removed */
} _AUDIODDPIMAGE;

/* One track of a fileset. */
typedef struct _AUDIODDPTRACKINFO {
    _AUDIODDPIMAGE image;
    double offset;   /* seconds from the first track's start, never negative */
    double duration; /* seconds, -1 when unknown */
    char title[AUDIODDP_TEXT_SIZE];
    char performer[AUDIODDP_TEXT_SIZE];
    char composer[AUDIODDP_TEXT_SIZE];
    char arranger[AUDIODDP_TEXT_SIZE];
    char message[AUDIODDP_TEXT_SIZE];
    char isrc[16];
    int32_t trackNumber;
    int32_t trackCount;
    uint8_t titleFromCdText;
} _AUDIODDPTRACKINFO;

/* A track of the PQ descriptor (48 bytes). */
typedef struct _AUDIODDPTRACK {
    double start;       /* seconds */
    double end;         /* seconds, -1 when unknown */
    double pregapStart; /* seconds, -1 when none */
    uint32_t number;
    char isrc[20]; /* at most 15 characters */
} _AUDIODDPTRACK;

/* Results of AUDIODDP_Resolve. */
enum {
    AUDIODDP_OK = 0,
    AUDIODDP_NO_DDPID = 1,   /* no valid identification file */
    AUDIODDP_NOT_AUDIO = 2,  /* the main stream is not digital audio */
    AUDIODDP_NO_STREAM = 3,  /* no usable map, or no main stream in it */
    AUDIODDP_BAD_INPUT = 4   /* bad arguments or an unreadable map */
};

/* Creates the cache's lock once; 1. */
AUDIO_API int AUDIODDP_Initialize(void);
/* Initialises and installs the "ddp" scheme; 1 on success (also when already installed). */
AUDIO_API int AUDIODDP_InstallIOHandler(void);
/* Resolves a folder, its "DDPID" file or a "ddp://" name: AUDIODDP_OK and the record, or one of
   the other results (the record then cleared, except the paths and identifiers with
   AUDIODDP_NOT_AUDIO). */
AUDIO_API int AUDIODDP_Resolve(const char* path, _AUDIODDPIMAGE* image);
/* 1 when the name resolves as a fileset (also when its main stream is not audio). */
AUDIO_API int AUDIODDP_IsDDP(const char* name);
/* 1 and the fileset's folder in buffer (a null buffer only tests) when the name resolves. */
AUDIO_API int AUDIODDP_ResolveDirectory(const char* name, char* buffer, int size);
/* The inner path of a "ddp://" name (or the name itself); 1 when not empty. */
AUDIO_API int AUDIODDP_UrlToInnerPath(const char* name, char* buffer, int size);
/* base and name joined by "/" (by "|" for a base with "://" and no "|"); characters written. */
AUDIO_API int AUDIODDP_JoinInnerPath(char* buffer, int size, const char* base, const char* name);
AUDIO_API int AUDIODDP_IsTrackUrl(const char* name);
AUDIO_API int AUDIODDP_IsImageUrl(const char* name);

/* Track information of a track name. Texts are emptied first. */
AUDIO_API int AUDIODDP_GetTrackInfo(const char* name, _AUDIODDPTRACKINFO* info);
/* 1 and the CD-TEXT title; 0 when the title does not come from CD-TEXT. */
AUDIO_API int AUDIODDP_GetTrackTitle(const char* name, char* buffer, int size);
/* 1 and the text when not empty. */
AUDIO_API int AUDIODDP_GetTrackISRC(const char* name, char* buffer, int size);
AUDIO_API int AUDIODDP_GetTrackPerformer(const char* name, char* buffer, int size);
AUDIO_API int AUDIODDP_GetTrackComposer(const char* name, char* buffer, int size);
AUDIO_API int AUDIODDP_GetTrackArranger(const char* name, char* buffer, int size);
AUDIO_API int AUDIODDP_GetTrackMessage(const char* name, char* buffer, int size);
/* 1 and the track's offset from the first track's start, in seconds. */
AUDIO_API int AUDIODDP_GetTrackOffset(const char* name, double* seconds);
/* 1 and the first track's start on the disc, in seconds. */
AUDIO_API int AUDIODDP_GetProgramStart(const char* name, double* seconds);
/* 1 and the CD-TEXT album title when not empty. */
AUDIO_API int AUDIODDP_GetAlbumTitle(const char* name, char* buffer, int size);

/* PQ descriptor: the number of tracks and a new array in *tracks (free with
   AUDIORGNddp_FreeTracks); 0 and nothing returned when there are none. */
AUDIO_API int AUDIORGNddp_ParseTracks(const char* path, _AUDIODDPTRACK** tracks);
AUDIO_API void AUDIORGNddp_FreeTracks(_AUDIODDPTRACK* tracks);

/* CD-TEXT: album (entry 0) and track (1..99) texts of 159 characters at most. */
typedef struct _AUDIOCDTEXT _AUDIOCDTEXT;
AUDIO_API _AUDIOCDTEXT* AUDIOCDTEXT_OpenFile(const char* path);
/* The same from bytes in memory (null below one pack). */
AUDIO_API _AUDIOCDTEXT* AUDIOCDTEXT_FromBytes(const void* data, int64_t size);
AUDIO_API void AUDIOCDTEXT_Destroy(_AUDIOCDTEXT* cdtext);
/* "" for a null record. */
AUDIO_API const char* AUDIOCDTEXT_AlbumTitle(const _AUDIOCDTEXT* cdtext);
AUDIO_API const char* AUDIOCDTEXT_AlbumPerformer(const _AUDIOCDTEXT* cdtext);
AUDIO_API const char* AUDIOCDTEXT_AlbumSongwriter(const _AUDIOCDTEXT* cdtext);
AUDIO_API const char* AUDIOCDTEXT_AlbumComposer(const _AUDIOCDTEXT* cdtext);
AUDIO_API const char* AUDIOCDTEXT_AlbumArranger(const _AUDIOCDTEXT* cdtext);
AUDIO_API const char* AUDIOCDTEXT_AlbumMessage(const _AUDIOCDTEXT* cdtext);
AUDIO_API const char* AUDIOCDTEXT_AlbumGenre(const _AUDIOCDTEXT* cdtext);
/* "" for a null record or a track outside 0..99. */
AUDIO_API const char* AUDIOCDTEXT_TrackTitle(const _AUDIOCDTEXT* cdtext, int track);
AUDIO_API const char* AUDIOCDTEXT_TrackPerformer(const _AUDIOCDTEXT* cdtext, int track);
AUDIO_API const char* AUDIOCDTEXT_TrackSongwriter(const _AUDIOCDTEXT* cdtext, int track);
AUDIO_API const char* AUDIOCDTEXT_TrackComposer(const _AUDIOCDTEXT* cdtext, int track);
AUDIO_API const char* AUDIOCDTEXT_TrackArranger(const _AUDIOCDTEXT* cdtext, int track);
AUDIO_API const char* AUDIOCDTEXT_TrackMessage(const _AUDIOCDTEXT* cdtext, int track);

/* Album metadata of a fileset (CD-TEXT, "DDP_UPC", "DDP_MasterID"), or null when it does not
   resolve. */
AUDIO_API _AUDIOMETADATA* AUDIOMETAddp_ReadFromPath(const char* path);
AUDIO_API extern const _AUDIOMETAFILTER DDP_MetaFilter;

ZK_END_DECLS

#endif
