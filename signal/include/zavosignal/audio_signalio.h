/* Opening a file into a new signal. */
#ifndef ZAVOSIGNAL_AUDIO_SIGNALIO_H
#define ZAVOSIGNAL_AUDIO_SIGNALIO_H

#include "zavosignal/audio_signal.h"

ZK_BEGIN_DECLS

/* Open flags: read the regions and the metadata unless the format text's "readregions" and
   "readmeta" keys say otherwise. */
enum { AUDIOSIGNAL_OPEN_READREGIONS = 0x2, AUDIOSIGNAL_OPEN_READMETA = 0x4 };

/* Open errors besides those of the file handle. */
enum {
    AUDIOSIGNAL_OPEN_ERROR_CANCELLED = 1,
    AUDIOSIGNAL_OPEN_ERROR_APPEND = 0x400,
    AUDIOSIGNAL_OPEN_ERROR_FORMAT = 0x4000
};

/* A new signal with one reference holding the file's samples, hash, regions and metadata, or null
   with the code in error (may be null; untouched on success). Notices: LOAD, START, PROGRESS per
   read, then END (payload: int, 1 when every declared frame was read) or INTERRUPT. */
AUDIO_API _AUDIOSIGNAL* AUDIOSIGNAL_OpenEx(const char* name, const char* formatText, int flags, void* parent,
                                           AUDIOSIGNAL_PARENTCALLBACK parentCallback, int* error);
/* 1 when a format filter opens the file. */
AUDIO_API int AUDIOSIGNAL_CanOpenEx(const char* name, const char* formatText, int* error);
/* The file's format and length without reading its samples. */
AUDIO_API int AUDIOSIGNAL_ProbeFileEx(const char* name, const char* formatText, _audio_format* format,
                                      int64_t* length, int* error);
/* Appends n interleaved frames to the channel lists (caller holds write access); frames appended,
   -1 when a list refused. With disabled channels each active channel takes its own samples out of
   the interleaved frames and each disabled one n zeros; the answer is then the sum over channels. */
AUDIO_API int64_t _AUDIOSIGNAL_AppendInterleaved(_AUDIOSIGNAL* signal, const float* frames, int64_t n);

/* Save flags. */
enum {
    AUDIOSIGNAL_SAVE_KEEPFORMAT = 0x2, /* the signal keeps its own format */
    AUDIOSIGNAL_SAVE_NOFILETIME = 0x4, /* the file's time and size are not recorded */
    AUDIOSIGNAL_SAVE_EXPORT = 0x8,     /* format, clean mark and region changes stay as they are */
    AUDIOSIGNAL_SAVE_INPLACE = 0x10,   /* write the target directly */
    AUDIOSIGNAL_SAVE_BACKUP = 0x20,    /* the replaced file becomes "<name>.bkp" */
    AUDIOSIGNAL_SAVE_IGNOREREGIONS = 0x40,
    AUDIOSIGNAL_SAVE_IGNOREMETA = 0x80
};

/* Writes the signal as formatText names (read access held throughout). An existing target is
   replaced through a unique temporary file beside it, so that a failed or cancelled save leaves
   it untouched. error (may be null): 0, 0x20 not created or first progress refused, 1 cancelled.
   1 on success. */
AUDIO_API int AUDIOSIGNAL_SaveEx(_AUDIOSIGNAL* signal, const char* name, const char* formatText, int flags,
                                 int* error);
/* text (malloc'ed, freed here) with the printf item added inside the brackets of its first
   ":"-element: "WAV" -> "WAV[a=1]", "WAV[b=2]:GAIN[x=1]" -> "WAV[b=2,a=1]:GAIN[x=1]". */
AUDIO_API char* _AUDIOSIGNAL_AppendParameter(char* text, const char* format, ...) ZK_PRINTF(2, 3);

ZK_END_DECLS

#endif
