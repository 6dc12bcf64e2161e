/* Text files: lines and whitespace-separated tokens of a stream, file-name pieces, folder
   listings by pattern, a generic index sort and a case-insensitive substring test. */
#ifndef ZAVOKIT_ZK_TEXTFILE_H
#define ZAVOKIT_ZK_TEXTFILE_H

#include "zk_base.h"
#include "zk_io.h"

ZK_BEGIN_DECLS

/* Reads one line into buffer without its line end ("\n", "\r\n" or a lone "\r"). A line longer
   than size - 1 bytes is cut, and the rest of it is consumed, so the next call starts on the
   next line. NUL bytes are kept as read. Answers the stored length (0 for an empty line), or -1
   at the end of the data (nothing read) and for bad arguments. */
ZK_API int ZKIO_ReadLineEx(_HFile* stream, char* buffer, int size);

/* Skips blanks and line ends, then reads the bytes up to the next blank, line end or the end of
   the data; the byte that ended the token is consumed. A longer token than size - 1 bytes is cut
   and the rest consumed. *lineEnded (may be null) is set to 1 when a line end or the end of the
   data ended the token, else 0. Answers the length (at least 1), or 0 when no token is left. */
ZK_API int ZKIO_ReadToken(_HFile* stream, char* buffer, int size, int* lineEnded);
/* A token that is a whole decimal integer (optional sign) within the int range; 1 or 0. */
ZK_API int ZKIO_ReadIntegerToken(_HFile* stream, int* value, int* lineEnded);
/* A token that is a whole finite real number, read independently of the locale; 1 or 0. */
ZK_API int ZKIO_ReadRealToken(_HFile* stream, double* value, int* lineEnded);

/* The folder of a path without the final "/" ("/" for a file in the root, "." when the path
   names no folder). 1, or 0 when it does not fit size or an argument is null. */
ZK_API int ZKIO_ExtractFilePath(const char* path, char* out, int size);
/* The absolute form of a path: relative to the working folder, with empty, "." and ".." parts
   resolved by their text (links are not followed, the file need not exist). A name with a scheme
   ("stream://...") is copied as it is. 1, or 0 when it does not fit size or an argument is null. */
ZK_API int ZKIO_ExtractCanonicalFileName(const char* name, char* out, int size);
/* The name after the last "/". 1, or 0 when it does not fit or an argument is null. */
ZK_API int ZKSTRING_ExtractBaseFileName(const char* path, char* out, int size);
/* Cuts text at its last "." when that lies after the last "/" and is not its first character;
   answers text (null stays null). */
ZK_API char* ZKSTRING_RemoveExtension(char* text);
/* name with its extension (after the last '.' of the last path component) replaced by extension
   (with or without its '.'; empty removes it), into out. 0 when it does not fit or for null. */
ZK_API int ZKSTRING_ChangeFileExt(const char* name, const char* extension, char* out, int size);
/* Whether pattern occurs in text ignoring ASCII case; an empty pattern occurs everywhere; false
   for null arguments. */
ZK_API bool HasPatternInsensitive(const char* text, const char* pattern);

/* Folder listings: the regular files of a folder whose names match a shell pattern
   ("*.srt", case-sensitive), in byte order of their names, as full paths. Null when the folder
   cannot be listed. */
typedef struct _ZKDIRENTRY _ZKDIRENTRY;
ZK_API _ZKDIRENTRY* ZKDIR_FindFilesPattern(const char* folder, const char* pattern);
/* Takes the next entry's path out of the listing into out; 1, or 0 when none is left (or it
   does not fit size: the entry is then skipped). */
ZK_API int ZKDIR_GetFirstFileEntry(_ZKDIRENTRY* listing, char* out, int size);
ZK_API void ZKDIR_DisposeDirEntry(_ZKDIRENTRY* listing);

/* Sorts count items known only by index: compare(context, a, b) answers <0, 0 or >0 like
   strcmp for the items at a and b, swap exchanges them. Not stable; O(n log n) on average,
   recursion depth O(log n). */
typedef int (*ZKSORT_COMPARE)(void* context, int a, int b);
typedef void (*ZKSORT_SWAP)(void* context, int a, int b);
ZK_API void ZKSORT_GenericQuickSort(void* context, int count, ZKSORT_COMPARE compare, ZKSORT_SWAP swap);
/* Orders the items first..last (inclusive) so that key(context, i) descends: pass the negated
   value for an ascending order. Each key is read once; items move only through swap (at most one
   swap per item). Keys that are not numbers sort last. 0 when the range is bad, a callback is null
   or memory runs out (nothing moved), else 1. */
typedef float (*ZKSORT_FLOATKEY)(void* context, int index);
ZK_API ReturnStatus ZKSORT_GenericSortFloat(void* context, int first, int last, ZKSORT_FLOATKEY key,
                                            ZKSORT_SWAP swap);

ZK_END_DECLS

#endif
