/* SMPTE time codes: sample positions to and from time codes of a frame-rate code, time-code texts
   and the names of the codes. */
#ifndef ZAVOSIGNAL_AUDIO_SMPTE_H
#define ZAVOSIGNAL_AUDIO_SMPTE_H

#include "zavosignal/audio_base.h"

ZK_BEGIN_DECLS

/* Frame-rate codes; any other code counts as 30 fps. */
enum {
    AUDIO_SMPTE_FPS_24 = 24,
    AUDIO_SMPTE_FPS_25 = 25,
    AUDIO_SMPTE_FPS_30 = 30,
    AUDIO_SMPTE_FPS_50 = 50,
    AUDIO_SMPTE_FPS_60 = 60,
    AUDIO_SMPTE_FPS_CD = 75, /* CD frames; text minutes:seconds:frames */
    AUDIO_SMPTE_FPS_2997 = 2997,
    AUDIO_SMPTE_FPS_5994 = 5994,
    AUDIO_SMPTE_FPS_23976 = 23976,
    AUDIO_SMPTE_FPS_2997_DROP = 29970,
    AUDIO_SMPTE_FPS_5994_DROP = 59940
};

typedef struct _AUDIOSMPTE {
    int32_t hours;
    int32_t minutes;
    int32_t seconds;
    int32_t frames;
    int32_t fps; /* the code */
} _AUDIOSMPTE;

/* The sign of position is dropped. */
AUDIO_API _AUDIOSMPTE AUDIO_SamplesToSMPTE(int64_t position, int fps, double sampleRate);
AUDIO_API int64_t AUDIO_SMPTEToSamples(const _AUDIOSMPTE* timecode, double sampleRate);
AUDIO_API int64_t AUDIO_SMPTEToFrames(const _AUDIOSMPTE* timecode);
/* "h:m:s:f" (any one separator before the frames), "m:s:f" for code 75; a leading sign is
   ignored; missing fields are 0. */
AUDIO_API _AUDIOSMPTE AUDIO_SMPTEFromString(const char* text, int fps);
/* "hh:mm:ss:ff", ';' before the frames for drop-frame codes, "mm:ss:ff" for code 75. A null
   buffer or a size below 16 answers "" and leaves the buffer alone. */
AUDIO_API const char* AUDIO_SMPTEToString(const _AUDIOSMPTE* timecode, char* buffer, int size);
AUDIO_API const char* AUDIO_SMPTE_FPS_ToString(int fps);

ZK_END_DECLS

#endif
