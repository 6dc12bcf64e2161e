/* Coded streams: a registry codec put to work without a container of its own.

   - Raw codec streams (AUDIORAWCODEC_): a reader and a writer with the shape of a format filter's
     slots (audio_filter.h), for headerless files of coded frames. The filter descriptor's auxText
     names the codec. They move bytes through the audio file's I/O buffer, which its read-ahead or
     write-behind thread fills or drains.
   - The codec effect (AUDIOFXCODEC_): an effect processor with the shape of an effect's slots
     (audio_effect.h) that sends audio through an encoder and straight back through the matching
     decoder, to hear what a codec does to a signal. The descriptor's text after its description
     (the `reserved` field) holds "codec=<name>".

   Counts are frames, as in the slots they fit. */
#ifndef ZAVOSIGNAL_AUDIO_CODEDSTREAM_H
#define ZAVOSIGNAL_AUDIO_CODEDSTREAM_H

#include "zavosignal/audio_effect.h"
#include "zavosignal/audio_filter.h"

ZK_BEGIN_DECLS

/* Error codes of the raw stream creators; each but 4 and 8 also prints its line on standard output. */
enum {
    AUDIORAWCODEC_ERROR_FILE_HANDLE = 2, /* "INVALID FILE HANDLE" (reader) */
    AUDIORAWCODEC_ERROR_FORMAT = 4,      /* the writer takes mono 16000 Hz only */
    AUDIORAWCODEC_ERROR_MEMORY = 8,
    AUDIORAWCODEC_ERROR_HANDLE = 16,     /* "INVALID FORMAT FILTER CODEC", "INVALID FILE HANDLE" (writer),
                                            "INVALID BUFFER HANDLE" */
    AUDIORAWCODEC_ERROR_EMPTY_FILE = 64, /* "EMPTY FILE" */
    AUDIORAWCODEC_ERROR_INTERNAL = 1024  /* "INTERNAL ERROR": the coder cannot be made */
};

/* Reader: decodes the file's bytes with the codec "<auxText>[<params>]". format receives the
   decoder's format with container tag 2. Null with *error (when given) set as above. */
AUDIO_API void* AUDIORAWCODEC_CreateInput(const _sAUDIOFormatFilter* filter, _AUDIOFILE* file,
                                          _audio_format* format, const char* params, int* error);
/* Frames delivered; fewer than wanted at the end of the file. The last bytes of the file are
   decoded even when they make no whole chunk. */
AUDIO_API int64_t AUDIORAWCODEC_Read(void* reader, float* buffer, int64_t frames);
/* Bytes taken so far as a percentage of the file size. */
AUDIO_API double AUDIORAWCODEC_ReadProgress(void* reader);
/* Back to byte 0 (the file is sought there; frames held back are dropped): 1, or 0. */
AUDIO_API int AUDIORAWCODEC_Reset(void* reader);
/* -1: the length is unknown. */
AUDIO_API int64_t AUDIORAWCODEC_Length(void* reader);
/* 1, or 0 for null. */
AUDIO_API int AUDIORAWCODEC_DestroyInput(void* reader);

/* Writer: encodes with "<auxText>[fftag=<tag name>,<params>]" for a mono 16000 Hz format, which
   receives the encoder's format id as coder tag, no parameter text and container tag 2. Null for a
   filter without codec name (no code), or with *error set as above. */
AUDIO_API void* AUDIORAWCODEC_CreateOutput(const _sAUDIOFormatFilter* filter, const _sAUDIOFormatTag* tag,
                                           _AUDIOFILE* file, _audio_format* format, const char* params,
                                           int* error);
/* Frames taken: all of them; 0 for a count of 0 or less, -1 for a null writer. */
AUDIO_API int64_t AUDIORAWCODEC_Write(void* writer, const float* buffer, int64_t frames);
/* Pads the pending frame with silence, codes it and writes it straight to the file; 1, or 0 for
   null. */
AUDIO_API int AUDIORAWCODEC_DestroyOutput(void* writer);

/* Codec effect. Null when the descriptor names no codec ("UNDEF") or either coder cannot be made
   for the format with "<codec>[<params>]". */
AUDIO_API void* AUDIOFXCODEC_Create(const _AUDIOEFFECTFILTER* descriptor, const _AUDIOFORMAT* format,
                                    const char* params);
/* Always 0: the codec effect cannot be reconfigured. */
AUDIO_API int AUDIOFXCODEC_Configure(void* processor, const char* params);
/* The format as the encoder left it; the null format for a null processor. Answers out. */
AUDIO_API _AUDIOFORMAT* AUDIOFXCODEC_GetOutputFormat(_AUDIOFORMAT* out, void* processor);
/* Takes at most *outFrames minus the frames held back, sets *inFrames to the frames taken, and
   writes each completed codec frame (coded and decoded) to out; *outFrames receives the frames
   written. The output lags the input by the frames held back. With flush, a held partial frame is
   padded with silence and written when a whole codec frame fits in out. 1; 0 for null. */
AUDIO_API int AUDIOFXCODEC_ProcessSamples(void* processor, const float* in, int64_t* inFrames, float* out,
                                          int64_t* outFrames, bool flush);
/* 1, or 0 for null. */
AUDIO_API int AUDIOFXCODEC_Destroy(void* processor);

ZK_END_DECLS

#endif
