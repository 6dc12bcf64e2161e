/* Streams (ZKIO): files and other byte sources opened by name, and file utilities (ZKIOUTILS).

   Names
   - A plain path, taken literally (it may contain "|"), or "file://" followed by a path.
   - "stream://NAME|key=value,...": opens NAME and exposes the text after the last "|" as the
     stream's extra parameters ("audio-offset", "audio-duration", ...). Without a "=" after the
     last "|", the whole rest is NAME.
   - "list://A|B": the file B; a relative B is taken beside A (in A's folder). The name is split
     at the first "|".
   - "scheme://rest" for a scheme installed with ZKIO_AddIOHandler. The handler receives the
     whole name; when the text after the last "|" contains "=", it is also the stream's extra
     parameters unless the handler answers them itself.
   - Memory and temporary streams have no name form: ZKIO_CreateMemoryStream, ZKIO_CreateTempFileEx.

   Modes: "r" read (2), "w" create or truncate, read-write (14), "u" update an existing file
   (6), "rw" update, creating the file when missing (6), "a" append (22); a "b" is ignored.
   Options may follow in brackets: "r[suppress_messages=1]" (no log line on failure),
   "r[buffered=0]" (no user-space buffer), "r[buffered=1]"; the whole option text reaches the
   handler's open as its parameters.

   A stream is used by one thread at a time. Plain files are buffered (64 KiB) unless opened with
   "buffered=0"; reads and writes of a buffered stream go to the file at flush, seek, close or a
   switch between reading and writing. Byte counts are 64-bit. Every call accepts a null stream
   and answers its failure value. */
#ifndef ZAVOKIT_ZK_IO_H
#define ZAVOKIT_ZK_IO_H

#include "zk_base.h"
#include "zk_time.h"

ZK_BEGIN_DECLS

typedef struct _HFile _HFile;
typedef _HFile* LPHFile;

/* Open-mode bits: 2 read, 4 write, 8 create and truncate, 16 append. */
typedef int ZKIOOPENMODE;
enum { ZKIO_MODE_READ = 2, ZKIO_MODE_WRITE = 4, ZKIO_MODE_CREATE = 8, ZKIO_MODE_APPEND = 16 };

/* Open errors (ZKIO_GetLastOpenError). */
enum {
    ZKIO_OPEN_OK = 0,
    ZKIO_OPEN_NOT_FOUND = 1,
    ZKIO_OPEN_ACCESS_DENIED = 2,
    ZKIO_OPEN_INVALID_NAME = 3, /* malformed name or mode, or no handler for the scheme */
    ZKIO_OPEN_CANNOT_CHECK = 4, /* remote name that cannot be checked */
    ZKIO_OPEN_AUTH_FAILED = 5,
    ZKIO_OPEN_IO_ERROR = 6
};

/* File kinds (ZKIO_FileKind). */
enum {
    ZKIO_KIND_MISSING = 0,
    ZKIO_KIND_REMOTE = 1,
    ZKIO_KIND_FILE = 2,
    ZKIO_KIND_FOLDER = 4,
    ZKIO_KIND_PIPE = 8
};

/* Information about an open stream or a name. */
typedef struct _ZKIOINFO {
    uint32_t ownerId;
    uint32_t groupId;
    int64_t size;
    int64_t sizeOnDisk;
    int64_t size3; /* the size again */
    _ZKtime accessTime;
    _ZKtime modificationTime;
    _ZKtime changeTime;   /* last status change */
    _ZKtime creationTime; /* null time when the system does not tell */
    uint8_t readOnly;
    uint8_t randomAccess;
    uint8_t regularFile;
} _ZKIOINFO;

/* Handler options (second word of the record). */
typedef struct _ZKIOHANDLEROPTIONS {
    uint8_t sequential; /* no random access: ZKIO_IsSeekable answers false */
    uint8_t duplex;
    uint8_t reserved;
    uint8_t buffered;   /* the kit buffers reads of this scheme */
    int32_t bufferSize; /* bytes; 0 = the kit's default */
} _ZKIOHANDLEROPTIONS;

/* I/O handler record: 26 pointer-sized words. A null slot means the handler offers no such
   operation; the kit then answers: read, write, seek, truncate fail; size -1; position counted by
   the kit; file name: the name as opened; MIME type null; extra parameters those of the name;
   end of file from the size when known; kind 1 (remote); existence from the kind slot.
   Handles may be streams of the kit itself, and slots may be the kit's own ZKIO_* functions
   (cast to these types): the kit wraps every handle in a stream of its own.
   The record must stay valid and unchanged while it is installed or streams of it are open.

   Security: a handler runs whatever its open does with the name. Schemes that run programs or
   create files ("popen://", "lock://") are opened only by ZKIO_OpenTrusted, which in-process
   callers use with names they composed themselves, never with names that come from files,
   documents or users; ZKIO_Open refuses them. "qiodevice://" names an object of the process: its
   handler serves only addresses it has registered as live devices, so ZKIO_Open passes it at
   the top level. The kit never opens any of the three as the inner name of "stream://" or
   "list://". */
typedef struct _ZKIOHANDLER {
    const char* scheme;          /* 1: without "://" */
    _ZKIOHANDLEROPTIONS options; /* 2 */
    intptr_t openModeMask;       /* 3: modes with bits outside are refused (0: any) */
    void* (*open)(const struct _ZKIOHANDLER* handler, const char* name, ZKIOOPENMODE mode,
                  const char* parameters);                             /* 4: null on failure */
    int (*close)(void* handle);                                        /* 5 */
    int64_t (*read)(void* handle, void* buffer, int64_t count);        /* 6 */
    int64_t (*write)(void* handle, const void* buffer, int64_t count); /* 7 */
    int (*seek)(void* handle, int64_t offset, int origin);             /* 8: 1 on success */
    int64_t (*size)(void* handle);                                     /* 9 */
    int64_t (*position)(void* handle);                                 /* 10 */
    int64_t (*bytesReady)(void* handle);                               /* 11 */
    int (*endOfFile)(void* handle);                                    /* 12 */
    int (*isEmpty)(void* handle);                                      /* 13 */
    int (*truncate)(void* handle, int64_t length);                     /* 14 */
    int (*flush)(void* handle);                                        /* 15 */
    int64_t (*timeToLive)(void* handle);                               /* 16 */
    int (*info)(void* handle, _ZKIOINFO* info);                        /* 17 */
    const char* (*fileName)(void* handle);                             /* 18 */
    const char* (*mimeType)(void* handle);                             /* 19 */
    const char* (*extraParams)(void* handle);                          /* 20 */
    int (*initialize)(void);                                           /* 21: once, when installed */
    void* unused22;                                                    /* 22 */
    int (*exists)(const char* name);                                   /* 23 */
    int (*kind)(const char* name);                                     /* 24 */
    int (*infoByName)(const char* name, _ZKIOINFO* info);              /* 25 */
    void* unused26;                                                    /* 26 */
} _ZKIOHANDLER;

/* Installs a handler for its scheme (case-insensitive); calls its initialize slot first and
   fails when that answers 0. Fails for built-in schemes and for a scheme that another record
   already serves; installing the same record again answers 1. Thread-safe. */
ZK_API int ZKIO_AddIOHandler(const _ZKIOHANDLER* handler);
ZK_API int ZKIO_DelIOHandler(const _ZKIOHANDLER* handler);

/* Opening and closing. ZKIO_Open takes any name, also one from a user or a document: it refuses
   the schemes that run programs or create files (open error ZKIO_OPEN_ACCESS_DENIED, with
   a log line even under "suppress_messages"). */
ZK_API _HFile* ZKIO_Open(const char* name, const char* mode);
/* ZKIO_Open that also opens those schemes at the top level (never nested): only for names the
   calling code composed itself. */
ZK_API _HFile* ZKIO_OpenTrusted(const char* name, const char* mode);
/* The error of the calling thread's last failed ZKIO_Open (0 after a success). */
ZK_API int ZKIO_GetLastOpenError(void);
/* Flushes, closes and frees; 0 when pending data could not be written (the stream is freed
   anyway). */
ZK_API int ZKIO_CloseFile(_HFile* stream);
/* A read-write stream in memory holding a copy of size bytes of data (data may be null for an
   empty stream); name (may be null) is what ZKIO_GetFileName answers. */
ZK_API _HFile* ZKIO_CreateMemoryStream(const char* name, const void* data, int64_t size);
/* The bytes of a memory stream (valid until the next write or the close); null for other streams. */
ZK_API const void* ZKIO_GetMemoryStreamData(_HFile* stream, int64_t* size);
/* A read-write temporary file with a unique name (mode 0600) in the temporary folder
   (ZK_TEMP_PATH, ZAVO_TEMP_PATH, TMPDIR, then /tmp); suffix (may be null) ends its name. The file
   is removed when the stream closes. */
ZK_API _HFile* ZKIO_CreateTempFileEx(const char* suffix);

/* Data. ReadData answers the bytes read: fewer at the end, 0 at the end, negative on error. */
ZK_API int64_t ZKIO_ReadData(_HFile* stream, void* buffer, int64_t count);
ZK_API int64_t ZKIO_WriteData(_HFile* stream, const void* buffer, int64_t count);
/* count zero bytes; answers the bytes written. */
ZK_API int64_t ZKIO_WriteZeros(_HFile* stream, int64_t count);
/* printf-style text in the "C" locale; answers the bytes written, negative on error. */
ZK_API int64_t ZKIO_WriteText(_HFile* stream, const char* format, ...) ZK_PRINTF(2, 3);

/* Position. origin 0 start, 1 current, 2 end; answers 1 on success. A read-only stream cannot
   seek past its end; no stream can seek before its start. */
ZK_API int ZKIO_Seek(_HFile* stream, int64_t offset, int origin);
/* Negative on error. */
ZK_API int64_t ZKIO_FilePosition(_HFile* stream);
/* 0 or less when the size cannot be told. */
ZK_API int64_t ZKIO_FileSize(_HFile* stream);
ZK_API int ZKIO_IsEndOfFile(_HFile* stream);
ZK_API int ZKIO_IsEmpty(_HFile* stream);
ZK_API int ZKIO_Flush(_HFile* stream);
/* Cuts (or extends with zeros) the stream to length; length < 0: at the current position.
   A position beyond the new end moves to it. */
ZK_API int ZKIO_Truncate(_HFile* stream, int64_t length);
/* Inserts count zero bytes at the current position (the position stays at their start). */
ZK_API int ZKIO_InsertData(_HFile* stream, int64_t count);
/* Inserts count zero bytes at the start and moves the position to 0. */
ZK_API int ZKIO_PrependData(_HFile* stream, int64_t count);

/* Copies: answer the bytes copied, negative on error.
   CopyHFileToHFileEx: from source offset (negative: its current position) for length bytes
   (negative: to its end), written at the destination's position.
   CopyHFileChunkToHFile: length bytes from offset begin of the source.
   CopyDataFromHFileEx: count bytes from the source's position to the destination's position. */
ZK_API int64_t ZKIO_CopyHFileToHFileEx(_HFile* source, _HFile* destination, int64_t offset, int64_t length);
ZK_API int64_t ZKIO_CopyHFileChunkToHFile(_HFile* source, int64_t begin, int64_t length, _HFile* destination);
ZK_API int64_t ZKIO_CopyDataFromHFileEx(_HFile* destination, _HFile* source, int64_t count);

/* Typed readers and writers: little-endian (LE) and big-endian (BE). Readers answer 1 and store
   the value, or 0 at the end of the data (nothing stored). */
ZK_API int ZKIO_GetByte(_HFile* stream, uint8_t* value);
ZK_API int ZKIO_GetLEu16(_HFile* stream, uint16_t* value);
ZK_API int ZKIO_GetLEu32(_HFile* stream, uint32_t* value);
ZK_API int ZKIO_GetLE64(_HFile* stream, int64_t* value);
ZK_API int ZKIO_GetLEf32(_HFile* stream, float* value);
ZK_API int ZKIO_GetLEf64(_HFile* stream, double* value);
ZK_API int ZKIO_GetBEu16(_HFile* stream, uint16_t* value);
ZK_API int ZKIO_GetBEu32(_HFile* stream, uint32_t* value);
ZK_API int ZKIO_GetBE64(_HFile* stream, int64_t* value);
ZK_API int ZKIO_GetBEf32(_HFile* stream, float* value);
ZK_API int ZKIO_GetBEf64(_HFile* stream, double* value);
ZK_API int ZKIO_PutByte(_HFile* stream, uint8_t value);
/* The next byte (0..255) without moving the position; -1 at the end or on error. */
ZK_API int ZKIO_PeekChar(_HFile* stream);
/* Writes one byte; answers the byte written (0..255), or -1 on error. */
ZK_API int ZKIO_WriteChar(_HFile* stream, int value);
/* Reads one byte: 0..255, or -1 at the end or on error. */
ZK_API int ZKIO_ReadChar(_HFile* stream);
/* Steps back over the byte just read (value is that byte); answers value, or -1 when the stream
   cannot step back (position 0, or a sequential stream whose buffer no longer holds the byte). */
ZK_API int ZKIO_UnReadChar(_HFile* stream, int value);
ZK_API int ZKIO_PutLEu16(_HFile* stream, uint16_t value);
ZK_API int ZKIO_PutLEu32(_HFile* stream, uint32_t value);
ZK_API int ZKIO_PutLE64(_HFile* stream, int64_t value);
ZK_API int ZKIO_PutLEf32(_HFile* stream, float value);
ZK_API int ZKIO_PutLEf64(_HFile* stream, double value);
ZK_API int ZKIO_PutBEu16(_HFile* stream, uint16_t value);
ZK_API int ZKIO_PutBEu32(_HFile* stream, uint32_t value);
ZK_API int ZKIO_PutBE64(_HFile* stream, int64_t value);
ZK_API int ZKIO_PutBEf32(_HFile* stream, float value);
ZK_API int ZKIO_PutBEf64(_HFile* stream, double value);

/* Properties. */
ZK_API bool ZKIO_IsSeekable(_HFile* stream);
ZK_API bool ZKIO_IsReadable(_HFile* stream);
/* False also after ZKIO_SetReadOnly. */
ZK_API bool ZKIO_IsWritable(_HFile* stream);
/* Refuses further writes through this stream. */
ZK_API int ZKIO_SetReadOnly(_HFile* stream);
ZK_API ZKIOOPENMODE ZKIO_CurrentOpenMode(_HFile* stream);
/* The name of the file behind the stream (for "stream://" and "list://" names the inner file),
   or null. Valid while the stream is open. */
ZK_API const char* ZKIO_GetFileName(_HFile* stream);
ZK_API const char* ZKIO_GetMimeType(_HFile* stream);
/* The open parameters of the name ("key=value,..."), or null. */
ZK_API const char* ZKIO_GetExtraParams(_HFile* stream);
/* Replaces the extra parameters (null clears them); for handlers that attach their own. */
ZK_API int ZKIO_SetExtraParams(_HFile* stream, const char* params);
/* Seconds the data stays valid, -1 when unlimited or unknown. */
ZK_API int64_t ZKIO_GetTimeToLive(_HFile* stream);
ZK_API int ZKIO_GetInfo(_HFile* stream, _ZKIOINFO* info);
/* A name that opens the same file again, with the stream's extra parameters ("stream://NAME|params"
   when it has any, else NAME), into buffer of size bytes; 0 for a stream without a name or a
   buffer too small. */
ZK_API int ZKIO_ComposeMetaHFileDescr(_HFile* stream, char* buffer, int size);
/* Read buffer of the stream: bytes (0 = unbuffered). Setting flushes pending data first. */
ZK_API int64_t ZKIO_GetReadBufferSize(_HFile* stream);
ZK_API int ZKIO_SetReadBufferSize(_HFile* stream, int64_t bytes);

/* Names. */
ZK_API int ZKIO_FileExists(const char* name); /* 1 for an existing name that is not a folder */
ZK_API int ZKIO_FileKind(const char* name);   /* ZKIO_KIND_* */
/* 1 for an existing file or folder, or a resource of any scheme that exists. */
ZK_API int ZKIO_Exists(const char* name);
ZK_API bool ZKIO_IsDirectory(const char* name);
ZK_API bool ZKIO_IsRegularFile(const char* name);
/* Size in bytes of the named file, -1 when it cannot be told. Every mode (callers pass 2 or 7)
   answers the same for an unchanged file. */
ZK_API int64_t ZKIO_FileSizeOnDiskEx(const char* name, int mode);
/* Local time of the named file: selector 1 access, 2 modification, 3 creation, 4 status change;
   the null time record when unknown. */
ZK_API _ZKtime ZKIO_GetFileTime(const char* name, int selector);
ZK_API int ZKIO_GetInfoByName(const char* name, _ZKIOINFO* info);

/* File utilities (plain and "file://" names). */
/* Removes a file or an empty folder. */
ZK_API int ZKIOUTILS_DeleteFile(const char* name);
/* Renames source to target; an existing target is replaced only with overwrite nonzero. Works
   across file systems (copy, then delete). */
ZK_API int ZKIOUTILS_MoveFile(const char* source, const char* target, int overwrite);
/* Puts a finished file in place of target in one step: the data reaches the disk first, the
   target's permissions are kept, and a reader sees either the old or the new file, never a
   partial one. */
ZK_API int ZKIOUTILS_MoveFileSafe(const char* source, const char* target);

ZK_END_DECLS

#endif
