/* Praat TextGrid files: reading the long and the short text forms in UTF-8 or UTF-16 (either
   byte order, with a byte-order mark), writing the long or short form in UTF-8.

   A grid holds items (tiers) in order, each with a name and its intervals in order. Reading
   keeps only intervals with text (Praat fills gaps with empty intervals); a point of a point
   tier becomes an interval of length 0. Writing makes a grid Praat opens: every item spans the
   whole grid, gaps are filled with empty intervals, an interval that overlaps the one before it
   starts where that one ends (and is dropped, with a log line, when nothing is left of it). */
#ifndef ZAVOKIT_ZK_TGRID_H
#define ZAVOKIT_ZK_TGRID_H

#include "zk_base.h"
#include "zk_io.h"

ZK_BEGIN_DECLS

typedef struct _ZKTGRID _ZKTGRID;
typedef struct _ZKTGRIDITEM _ZKTGRIDITEM;

enum {
    ZKTGRID_KIND_LONG = 1,
    ZKTGRID_KIND_SHORT = 2,
    ZKTGRID_KIND_LONG_UTF16 = 3, /* read only; written as ZKTGRID_KIND_LONG */
    ZKTGRID_KIND_SHORT_UTF16 = 4 /* read only; written as ZKTGRID_KIND_SHORT */
};

ZK_API _ZKTGRID* ZKTGRID_Create(void);
ZK_API void ZKTGRID_Destroy(_ZKTGRID* grid);
/* The kind of the text from the stream's position, which is put back; -1 when it is no TextGrid. */
ZK_API int ZKTGRID_GetKindFromHFile(_HFile* stream);
/* "long" 1, "short" 2 (case-insensitive); -1 for anything else. */
ZK_API int ZKTGRID_TranslateToKind(const char* name);
/* Replaces the grid's items with those of the stream (from its position). 0, with the grid
   emptied and a log line, for text that is no complete TextGrid: a missing or unterminated
   value, more items or intervals announced than present, an interval whose xmin exceeds xmax. */
ZK_API int ZKTGRID_ReadFromHFile(_ZKTGRID* grid, _HFile* stream);
/* Writes the grid to the named file; 0 when the file cannot be written. */
ZK_API int ZKTGRID_Write(_ZKTGRID* grid, const char* name, int kind);
ZK_API int ZKTGRID_Write_ToHFile(_ZKTGRID* grid, _HFile* stream, int kind);
/* The kind the grid was read in (0 when not read). */
ZK_API int ZKTGRID_GetKind(_ZKTGRID* grid);

ZK_API int ZKTGRID_CountItems(_ZKTGRID* grid);
ZK_API _ZKTGRIDITEM* ZKTGRID_GetItemAtIndex(_ZKTGRID* grid, int index);
/* Appends an item; answers it, or null. */
ZK_API _ZKTGRIDITEM* ZKTGRID_AddItem(_ZKTGRID* grid, const char* name);
ZK_API int ZKTGRID_ChangeItemName(_ZKTGRID* grid, int index, const char* name);
/* Appends an interval to the item at index; text may be null (no text). 0 for an unknown item,
   times that are not finite or begin > end. */
ZK_API int ZKTGRID_AddInterval(_ZKTGRID* grid, int index, double begin, double end, const char* text);

ZK_API const char* ZKTGRIDITEM_GetName(_ZKTGRIDITEM* item);
ZK_API int ZKTGRIDITEM_GetIndex(_ZKTGRIDITEM* item);
/* Whether the item was read from a point tier. */
ZK_API bool ZKTGRIDITEM_IsPointTier(_ZKTGRIDITEM* item);
ZK_API int ZKTGRIDITEM_CountIntervals(_ZKTGRIDITEM* item);
/* Interval i: 1 with begin, end and text (never null; valid while the grid is unchanged). */
ZK_API int ZKTGRIDITEM_GetInterval(_ZKTGRIDITEM* item, int i, double* begin, double* end, const char** text);

ZK_END_DECLS

#endif
