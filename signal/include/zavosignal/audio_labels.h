/* Label and subtitle region files: SRT sidecar names, cue sheets, RTTM track labels. The region
   filters themselves are reached through the region filter registry by their names ("SRT",
   "CSV", "TGRID", "RTTM", "VRDDOC", "CUESHEET"). */
#ifndef ZAVOSIGNAL_AUDIO_LABELS_H
#define ZAVOSIGNAL_AUDIO_LABELS_H

#include "zavosignal/audio_base.h"
#include "zavosignal/audio_metadata.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- SRT sidecar files ------------------------------------------------------------------------ */

/* Buffers of the sidecar functions. */
#define AUDIOSRT_LABEL_SIZE 256
#define AUDIOSRT_NAME_SIZE 1024
#define AUDIOSRT_FORMAT_SIZE 512

/* "English Subtitles" -> "English", "Subtitles" -> "". 1; 0 for null or a size below 1. */
AUDIO_API int AUDIOSRT_LabelToDiscriminator(const char* label, char* out, int size);
/* "" -> "Subtitles", "English" -> "English Subtitles". */
AUDIO_API int AUDIOSRT_DiscriminatorToLabel(const char* discriminator, char* out, int size);
/* "Subtitles" -> "srt_subtitle"; else lower-case letters and digits, '_' for the rest. */
AUDIO_API int AUDIOSRT_LabelToUniqId(const char* label, char* out, int size);
/* The sidecar name of an audio file for a group of track labels; 1 when the whole name fitted. */
AUDIO_API int AUDIOSRT_BuildSidecarName(const char* audioFile, const char* const* labels, int count, char* out,
                                        int size);
/* The labels (AUDIOSRT_LABEL_SIZE bytes each, consecutive) a sidecar name carries; their number,
   or -1 when the candidate is no SRT sidecar of the audio file. */
AUDIO_API int AUDIOSRT_ParseSidecarName(const char* audioFile, const char* candidate, char* labels, int max);
/* The "tracks" parameter of a group of labels ("English.French"); the count, -1 on failure. */
AUDIO_API int AUDIOSRT_BuildTracksParam(const char* const* labels, int count, char* out, int size);
/* Indices of the signal's SRT tracks that head a sidecar group; their number, -1 on bad arguments. */
AUDIO_API int AUDIOSRT_ComputeGroups(_AUDIOSIGNAL* signal, int* tracks, int max);
/* SRT sidecars beside an audio file: names (AUDIOSRT_NAME_SIZE bytes each) and region format
   strings (AUDIOSRT_FORMAT_SIZE bytes each); their number, -1 on bad arguments. */
AUDIO_API int AUDIOSRT_FindSidecarFiles(const char* audioFile, char* names, char* formats, int max);

/* ---- Cue sheets ------------------------------------------------------------------------------- */

typedef struct _AUDIOCUETRACK {
    char title[80];
    char performer[80];
    char file[256];
    double begin;  /* INDEX 00, or INDEX 01 without one (seconds) */
    double pregap; /* INDEX 01 - INDEX 00 */
    double start;  /* INDEX 01 */
    double length; /* -1: to the end of the audio */
} _AUDIOCUETRACK;

AUDIO_API ReturnStatus AUDIOCUE_Initialize(void);
AUDIO_API ReturnStatus AUDIOCUE_Finalize(void);
/* 1 when text (in a buffer of length bytes) is a cue sheet. */
AUDIO_API int AUDIOCUE_IsValid(const char* text, int length);
AUDIO_API int AUDIOCUE_ExtractMetadata(const char* text, _AUDIOMETADATA* metadata);
AUDIO_API int AUDIOCUE_CountTracks(const char* text);
AUDIO_API int AUDIOCUE_GetTracks(const char* text, _AUDIOCUETRACK* tracks, int size);
AUDIO_API int AUDIOCUE_RenderSize(const char* fileName, _AUDIOMETADATA* metadata, const _AUDIOCUETRACK* tracks,
                                  int count);
AUDIO_API int AUDIOCUE_RenderToBuffer(const char* fileName, _AUDIOMETADATA* metadata,
                                      const _AUDIOCUETRACK* tracks, int count, char* buffer, int size);

/* ---- RTTM readers ------------------------------------------------------------------------------ */

/* Label and uniq id of track `track` of an RTTM reader; 1 with the text copied. */
AUDIO_API int RGN_ReadExtraTrackLabel(void* reader, int track, char* buffer, int size);
AUDIO_API int RGN_ReadExtraTrackUniqId(void* reader, int track, char* buffer, int size);

#ifdef __cplusplus
}
#endif

#endif
