/* Process pipes: a program started with a pipe into its standard input and/or one from its
   standard output. Its standard error is the caller's.

   The command line is split into arguments here, without a shell: blanks separate arguments,
   '...' and "..." group (inside "..." and outside quotes a backslash takes the next character as
   it is), and the first argument is looked up on PATH. Shell syntax (";", "|", "$", ">") is passed
   to the program as plain text, so a file name inside a command line cannot start another command.
   Writing to a program that has closed its input answers a failure; it never raises SIGPIPE.
   A handle is used by one thread at a time. */
#ifndef ZAVOKIT_ZK_PROCESS_H
#define ZAVOKIT_ZK_PROCESS_H

#include "zk_base.h"

ZK_BEGIN_DECLS

typedef struct _ZKPOPENIO _ZKPOPENIO;

/* mode "r" (read its output), "w" (write its input) or "rw". Null (logged) for another mode, an
   empty or malformed command line (an open quote), or a program that cannot be started. */
ZK_API _ZKPOPENIO* ZKPOPENIO_Create(const char* mode, const char* commandLine);
/* As ZKPOPENIO_Create, but starts the program at the absolute path `program` (when not null)
   instead of looking the first argument up; that argument stays the program's argv[0]. */
ZK_API _ZKPOPENIO* ZKPOPENIO_CreateEx(const char* mode, const char* commandLine, const char* program);
/* The program a command line would start: its first argument looked up on PATH the way
   ZKPOPENIO_Create does, as an absolute path with every link resolved. 0 (logged) when the line is
   malformed, no executable file is found or the path does not fit size bytes. */
ZK_API ReturnStatus ZKPOPENIO_FindProgram(const char* commandLine, char* path, int size);
/* Writes all bytes; answers the count, or -1 once the program stopped reading (or without an
   input pipe). */
ZK_API int64_t ZKPOPENIO_WriteData(_ZKPOPENIO* pipe, const void* data, int64_t bytes);
/* Reads until `bytes` bytes came, the program's output ended or timeoutMs milliseconds passed
   (negative: no limit). Answers the bytes read: 0 at the end or on a time-out with nothing read,
   -1 on an error. */
ZK_API int64_t ZKPOPENIO_ReadDataEx(_ZKPOPENIO* pipe, void* buffer, int64_t bytes, int timeoutMs);
ZK_API int64_t ZKPOPENIO_ReadData(_ZKPOPENIO* pipe, void* buffer, int64_t bytes);
/* Bytes readable now without waiting; -1 without an output pipe. */
ZK_API int64_t ZKPOPENIO_GetBytesReadAvailable(_ZKPOPENIO* pipe);
/* Closes the program's input (it sees the end of its data); 0 when there is none. */
ZK_API ReturnStatus ZKPOPENIO_CloseWrite(_ZKPOPENIO* pipe);
/* Closes both pipes and frees the handle. wait nonzero: waits up to timeoutMs (negative: no
   limit) for the program to end; wait 0: gives it only 200 ms (a program whose input just ended
   usually ends by itself within them). A program still running then is terminated (SIGTERM,
   SIGKILL after 200 ms more) and reaped, so no process is left behind.
   *exitStatus (when not null) receives the program's exit status, or -1 when it did not exit by
   itself. Answers 1 when the program ended by itself with status 0, else 0. */
ZK_API ReturnStatus ZKPOPENIO_CloseEx(_ZKPOPENIO* pipe, int wait, int timeoutMs);
ZK_API ReturnStatus ZKPOPENIO_CloseEx2(_ZKPOPENIO* pipe, int wait, int timeoutMs, int* exitStatus);
/* Process id of the program; -1 for null. */
ZK_API int64_t ZKPOPENIO_ProcessId(_ZKPOPENIO* pipe);

ZK_END_DECLS

#endif
