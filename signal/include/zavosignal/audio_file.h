/* Audio file handle: a file opened through a format filter for reading (read-ahead on a disk
   thread and a decode thread) or for writing (write-behind on an encode thread and a disk
   thread), optionally through an effect chain named after the format element of the format
   string ("PCM16[sr=44100,nc=2]:FMTCONV[sr=48000]").

   Samples are interleaved. "IEEEFloat" calls take floats of full scale +-1.0, "Float" calls floats
   in the 16-bit range (+-32768) and "16" calls int16. A handle is used by one caller thread at a
   time; its threads are always joined by AUDIO_ReadFinished, AUDIO_WriteFinished, AUDIO_CloseFile
   or a failed open.

   Open errors (errorOut): 0 success; 4 layout not supported; 8 out of memory; 16 the reader
   failed without a code or no stream; 32 the output file cannot be created; 64 empty file; 1024
   general failure; 2048 no filter accepts the file; 4096 more than 32 channels. A stream that does
   not open gives, by the foundation library's open error (ZKIO_GetLastOpenError): not found
   4194304, access denied 1048576, invalid name 2, cannot check 1, authentication 2097152, I/O
   error 4194304, anything else 2. */
#ifndef ZAVOSIGNAL_AUDIO_FILE_H
#define ZAVOSIGNAL_AUDIO_FILE_H

#include "zavosignal/audio_filter.h"

ZK_BEGIN_DECLS

typedef struct _SAFEBUFFER _SAFEBUFFER;
typedef struct _AUDIOREGION _AUDIOREGION;

enum {
    AUDIOFILE_ERROR_LAYOUT = 4,
    AUDIOFILE_ERROR_MEMORY = 8,
    AUDIOFILE_ERROR_READER = 16,
    AUDIOFILE_ERROR_CREATE = 32,
    AUDIOFILE_ERROR_EMPTY = 64,
    AUDIOFILE_ERROR_GENERAL = 1024,
    AUDIOFILE_ERROR_NO_FILTER = 2048,
    AUDIOFILE_ERROR_CHANNELS = 4096
};

/* The open error code for a foundation-library open error. */
AUDIO_API int AUDIO_MapOpenError(int zkioOpenError);

/* ---- Reading ------------------------------------------------------------------------------------

   Open parameters of the format element: "def" (fallback tag), "io-checkhfile" (refuse an empty
   file; default on), "io-checkextension" (default on), "io-params" (stream options),
   "content-type"/"mime-type"/"mimetype", "audio-samples-offset"/"audio-start-samples-offset"
   (frames), "audio-begin"/"audio-offset"/"audio-start-offset"/"audio-start-seconds-offset"
   (seconds), "audio-samples-duration" (frames), "audio-duration"/"audio-seconds-duration"
   (seconds), "io-readahead" (default on; off: no read-ahead pipeline without an effect chain, the
   frames are decoded on the caller's thread as it reads, and a stream that fits the small byte
   buffer is read in at the open so that no thread runs at all). */

/* Opens and starts the read-ahead. Null on failure, with the code in errorOut (may be null). */
AUDIO_API _AUDIOFILE* AUDIO_LoadFileEx2(const char* name, const char* formatString, int* errorOut,
                                        uint64_t operationId);
AUDIO_API _AUDIOFILE* AUDIO_LoadFileEx(const char* name, const char* formatString, int* errorOut);
/* The format string is formatted printf-style. */
AUDIO_API _AUDIOFILE* AUDIO_LoadFileV(const char* name, const char* formatString, ...) ZK_PRINTF(2, 3);
/* Opens without threads, hands out the file's format and length, closes: 1, or 0. */
AUDIO_API int AUDIO_ProbeFileEx(const char* name, const char* formatString, _audio_format* formatOut,
                                int64_t* lengthOut, int* errorOut);

/* Frames read (fewer at the end, then 0). A null buffer reads and discards. */
AUDIO_API int64_t AUDIO_ReadIEEEFloat(_AUDIOFILE* file, float* buffer, int64_t frames);
AUDIO_API int64_t AUDIO_ReadFloat(_AUDIOFILE* file, float* buffer, int64_t frames);
AUDIO_API int64_t AUDIO_Read16(_AUDIOFILE* file, int16_t* buffer, int64_t frames);
/* whence 0 start, 1 current, 2 end. Forward by reading and discarding; backward fails. Answers
   whether the position is the target. */
AUDIO_API bool AUDIO_Seek(_AUDIOFILE* file, int64_t offset, int whence);
/* Reading cannot start again: always 0. */
AUDIO_API int AUDIO_Reset(_AUDIOFILE* file);
/* Percent. */
AUDIO_API double AUDIO_ReadProgress(_AUDIOFILE* file);
/* Stops the read-ahead (threads joined); the stream is then free for AUDIO_GetFileHandle. */
AUDIO_API int AUDIO_ReadFinished(_AUDIOFILE* file);
/* Frames the caller will see (0 when unknown or not reading); seconds (-1 when negative). */
AUDIO_API int64_t AUDIO_Length(_AUDIOFILE* file);
AUDIO_API double AUDIO_Duration(_AUDIOFILE* file);
/* Reading: start offset plus frames delivered; writing: frames accepted. */
AUDIO_API int64_t AUDIO_Position(_AUDIOFILE* file);
AUDIO_API bool AUDIO_IsReadOnly(_AUDIOFILE* file);
AUDIO_API bool AUDIO_HasFileName(_AUDIOFILE* file);
AUDIO_API const char* AUDIO_FileName(_AUDIOFILE* file);
AUDIO_API const char* AUDIO_GetFormatFilterName(_AUDIOFILE* file);
AUDIO_API const char* AUDIO_GetExtraFormatInfo(_AUDIOFILE* file);
AUDIO_API uint64_t AUDIO_GetChannelLayout(_AUDIOFILE* file);
/* The format the caller sees (extra format info and channel layout of the reader applied). */
AUDIO_API int AUDIO_GetAudioFileFormat(_AUDIOFILE* file, _audio_format* out);
/* The format the filter reads or writes. */
AUDIO_API int AUDIO_GetAudioDiskFileFormat(_AUDIOFILE* file, _audio_format* out);
/* The stream. Readers: inside openRead, or after AUDIO_ReadFinished (null and two log lines while
   the read-ahead runs). Writers: always. */
AUDIO_API _HFile* AUDIO_GetFileHandle(_AUDIOFILE* file);
/* The byte buffer between the disk thread and a raw-stream filter, or null. */
AUDIO_API _SAFEBUFFER* AUDIO_GetIOBuffer(_AUDIOFILE* file);
AUDIO_API bool AUDIO_SupportMetadata(_AUDIOFILE* file);
AUDIO_API bool AUDIO_SupportRegions(_AUDIOFILE* file);
/* The next region produced by the effect chain (caller owns it), or null. */
AUDIO_API _AUDIOREGION* AUDIO_GetRegion(_AUDIOFILE* file);
/* Stops and closes either kind of handle and releases it (also when the answer is 0). Writing:
   0 when finishing, the writer's close or the stream's close failed, or when bytes were dropped
   after a write was given up. */
AUDIO_API int AUDIO_CloseFile(_AUDIOFILE* file);

/* ---- Writing ------------------------------------------------------------------------------------

   The tag name "FROM_FORMAT" takes the first tag whose container and coder tags equal the given
   format's. Notices 121 (a write failed: full disk) and 122 (a write was blocked), sender the
   operation id, payload 1 the file name, payload 2 the raw write's flag (or null): every handler
   answering 1 retries the same bytes, a 0 gives the rest of the data up. */

/* The format creating with formatString would write (the null format when no writer fits);
   defaultParamsOut (may be null) receives the tag's default parameters. Answers out. */
AUDIO_API _audio_format* AUDIO_QueryCreateFormatEx(_audio_format* out, const char* formatString,
                                                   const _audio_format* base, const char** defaultParamsOut);
/* format (may be null) is the format to write when valid and receives the final one; numSamples
   below 1 when open. Null on failure, with the code in errorOut (may be null). */
AUDIO_API _AUDIOFILE* AUDIO_CreateFileEx3(const char* name, const char* formatString, _audio_format* format,
                                          _AUDIOMETADATA* metadata, int64_t numSamples, int* errorOut,
                                          uint64_t operationId);
AUDIO_API _AUDIOFILE* AUDIO_CreateFileEx2(const char* name, const char* formatString, _audio_format* format,
                                          int64_t numSamples, int* errorOut, uint64_t operationId);
AUDIO_API _AUDIOFILE* AUDIO_CreateFileEx(const char* name, const char* formatString, _audio_format* format,
                                         int64_t numSamples, int* errorOut);
/* Frames accepted (fewer once the writer stopped taking frames). A null buffer writes silence. */
AUDIO_API int64_t AUDIO_WriteIEEEFloat(_AUDIOFILE* file, const float* buffer, int64_t frames);
AUDIO_API int64_t AUDIO_WriteFloat(_AUDIOFILE* file, const float* buffer, int64_t frames);
AUDIO_API int64_t AUDIO_Write16(_AUDIOFILE* file, const int16_t* buffer, int64_t frames);
/* Drains the threads and closes the writer; the handle stays for the output metadata and
   AUDIO_CloseFile. 0 when a thread or the writer failed or bytes were dropped. */
AUDIO_API int AUDIO_WriteFinished(_AUDIOFILE* file);
/* Metadata the writer produced, owned by the handle; null when none. */
AUDIO_API _AUDIOMETADATA* AUDIO_GetWriteOutputMetadata(_AUDIOFILE* file);
/* Writers with their own I/O: bytes straight to the stream, with the notices above on failure;
   flag travels to the handlers by address. Answer the count (also when the rest was given up; the
   close then answers 0); 0 for a count of 0 or less. */
AUDIO_API int64_t AUDIO_WriteDataEx(_AUDIOFILE* file, const void* data, int64_t count, int flag);
AUDIO_API int64_t AUDIO_WriteZeros(_AUDIOFILE* file, int64_t count);
/* The stream's position; -1 for a null handle. */
AUDIO_API int64_t AUDIO_FilePosition(_AUDIOFILE* file);

ZK_END_DECLS

#endif
