/* Whole-file operations over the audio file handle. Names and format strings are those of
   audio_file.h. */
#ifndef ZAVOSIGNAL_AUDIO_WHOLEFILE_H
#define ZAVOSIGNAL_AUDIO_WHOLEFILE_H

#include "zavosignal/audio_file.h"

ZK_BEGIN_DECLS

/* AUDIO_Length(file) frames of the file, read into a buffer from memory; countOut (may be null)
   receives the frames read. Null for null arguments, an unknown length or no memory. */
AUDIO_API float* AUDIO_GetSignalIEEEFloat(_ZKMEMDESCR* memory, _AUDIOFILE* file, int64_t* countOut);
AUDIO_API float* AUDIO_GetSignalFloat(_ZKMEMDESCR* memory, _AUDIOFILE* file, int64_t* countOut);
AUDIO_API int16_t* AUDIO_GetSignal16(_ZKMEMDESCR* memory, _AUDIOFILE* file, int64_t* countOut);

/* Read at most *countInOut frames of a file into buffer; *countInOut receives the frames read and
   formatOut (may be null) the format. False when the file does not open or has no known length. */
AUDIO_API bool AUDIO_LoadToBuffer16(const char* name, const char* formatString, int16_t* buffer,
                                    int64_t* countInOut, _audio_format* formatOut);
AUDIO_API bool AUDIO_LoadToBufferFloat(const char* name, const char* formatString, float* buffer,
                                       int64_t* countInOut, _audio_format* formatOut);
AUDIO_API bool AUDIO_LoadToBufferIEEEFloat(const char* name, const char* formatString, float* buffer,
                                           int64_t* countInOut, _audio_format* formatOut);

/* Create a file and write frames into it. True only when every frame reached the file. */
AUDIO_API bool AUDIO_SaveBuffer16(const char* name, const char* formatString, const int16_t* buffer,
                                  int64_t frames);
AUDIO_API bool AUDIO_SaveBufferFloat(const char* name, const char* formatString, const float* buffer,
                                     int64_t frames);
AUDIO_API bool AUDIO_SaveBufferIEEEFloat(const char* name, const char* formatString, const float* buffer,
                                         int64_t frames);

/* Frames of a file (counted by reading when the filter cannot tell), -1 when it does not open;
   formatOut (may be null) receives the format, the null format when none was had. */
AUDIO_API int64_t AUDIO_FileNumSamplesEx(const char* name, const char* formatString,
                                         _audio_format* formatOut);
/* Seconds; -1 when there are no frames. */
AUDIO_API double AUDIO_FileDuration(const char* name, const char* formatString);
/* Seconds counted by reading the whole file ("AUTO" when formatString is null); -1 when it does not
   open. */
AUDIO_API double AUDIO_GetAudioFileDurationEx(const char* name, const char* formatString);

/* Converts a file into another format without building a signal: the frames in blocks of 8192,
   then the regions and metadata ("skipregions"/"skipmetadata", also with the "audioconvert-"
   prefix, in either format's options, leave them out). The output name ":null" reads the input
   through and writes nothing. The output is written beside its name and moved into place only on
   success. Notices 112 (overwrite, to context), 113, 114, 115, 116 and 117. formatOut and
   durationOut (seconds) may be null. 1 on success, 0 on failure. */
AUDIO_API int AUDIO_ConvertEx2(void* context, const char* inputName, const char* inputFormat,
                               const char* outputName, const char* outputFormat, _audio_format* formatOut,
                               double* durationOut);

ZK_END_DECLS

#endif
