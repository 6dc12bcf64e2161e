/* Ordered lists of pointers.
   A list keeps the order in which items were put in; ZKLIST_InsertSorted places an item by the
   list's order function in O(log n), so a list filled only through it stays sorted. Items are not
   owned: destroying a list leaves them alone.
   Memory comes from the memory descriptor given at creation (or the heap without one), so
   disposing that descriptor also frees a list that was never destroyed.
   Iterators stop (answer null) once their list was changed after they were started; end them
   before the list is destroyed. A list is not thread-safe: callers that share one lock it. */
#ifndef ZAVOKIT_ZK_LIST_H
#define ZAVOKIT_ZK_LIST_H

#include "zk_base.h"
#include "zk_mem.h"

ZK_BEGIN_DECLS

typedef struct _ZKLIST _ZKLIST;
typedef struct _ZKLISTITERATOR _ZKLISTITERATOR;

/* 0 when a and b stand for the same item, anything else when not. */
typedef int (*ZKLIST_EQUALFUNC)(void* a, void* b);
/* Negative when a goes before b, positive when after, 0 when either place will do. */
typedef int (*ZKLIST_ORDERFUNC)(void* a, void* b);
/* Frees data attached to a list (ZKLIST_SetUserData). */
typedef void (*ZKLIST_FREEFUNC)(void* data);

/* descr may be null; equal null compares pointers; order null makes InsertSorted append. */
ZK_API _ZKLIST* ZKLIST_CreateEx(_ZKMEMDESCR* descr, ZKLIST_EQUALFUNC equal, ZKLIST_ORDERFUNC order);
ZK_API _ZKLIST* ZKLIST_Create(void);
/* Frees the list and its attached data; the items stay. 0 for null. */
ZK_API ReturnStatus ZKLIST_DestroyEx(_ZKLIST* list);
ZK_API int64_t ZKLIST_Count(_ZKLIST* list);

/* Put an item after every item that does not order after it (equal items keep their arrival
   order); the list must be sorted by its order function. 0 for a null list or item. */
ZK_API ReturnStatus ZKLIST_InsertSorted(_ZKLIST* list, void* data);
ZK_API ReturnStatus ZKLIST_Append(_ZKLIST* list, void* data);
ZK_API ReturnStatus ZKLIST_Prepend(_ZKLIST* list, void* data);
/* The first stored item equal to data, or null. */
ZK_API void* ZKLIST_Find(_ZKLIST* list, void* data);
/* Takes the first stored item equal to data out of the list and answers it; null when absent. */
ZK_API void* ZKLIST_Remove(_ZKLIST* list, void* data);
/* Takes the first item out and answers it; null for an empty list. */
ZK_API void* ZKLIST_Pop(_ZKLIST* list);
/* Item at a position from 0, or null. */
ZK_API void* ZKLIST_GetAt(_ZKLIST* list, int64_t index);
/* Removes every item (the items stay). */
ZK_API ReturnStatus ZKLIST_Clear(_ZKLIST* list);
/* Changes by insertion, removal or clearing since creation: lets callers keep derived data. */
ZK_API uint64_t ZKLIST_ChangeCount(_ZKLIST* list);

/* One block of caller data that lives with the list; the previous one is freed through its
   function. Freed by ZKLIST_DestroyEx. */
ZK_API ReturnStatus ZKLIST_SetUserData(_ZKLIST* list, void* data, ZKLIST_FREEFUNC freeData);
ZK_API void* ZKLIST_GetUserData(_ZKLIST* list);

/* Iterators stand on an item or between two. Start stands before the first item, StartAtEnd
   after the last: NextData and PrevData move one item and answer it, null past either end. */
ZK_API _ZKLISTITERATOR* ZKLIST_IteratorStart(_ZKLIST* list);
ZK_API _ZKLISTITERATOR* ZKLIST_IteratorStartAtEnd(_ZKLIST* list);
/* Places the iterator between the items for which compare(key, item) > 0 and the rest, by
   binary search; the list must be ordered accordingly. NextData then answers the first item
   that does not order before the key, PrevData the last one that does. */
ZK_API ReturnStatus ZKLIST_IteratorSeek(_ZKLISTITERATOR* it, const void* key,
                                        int (*compare)(const void* key, void* item));
ZK_API void* ZKLIST_IteratorNextData(_ZKLISTITERATOR* it);
ZK_API void* ZKLIST_IteratorPrevData(_ZKLISTITERATOR* it);
ZK_API void ZKLIST_IteratorEnd(_ZKLISTITERATOR* it);

/* String lists: a null-terminated array of texts, allocated with its texts from a memory
   descriptor (null: the heap, freed with ZKSTRING_FreeStringList), so disposing the descriptor
   frees the list. Null on failure. */
ZK_API char** ZKSTRING_CreateStringList(_ZKMEMDESCR* descr, const char* const* items, int count);
ZK_API void ZKSTRING_FreeStringList(char** list);
/* The words of text (runs without blanks, tabs or line breaks) in order, as a list like
   ZKSTRING_CreateStringList; an empty list for a text without words, null for a null text. */
ZK_API char** CreateStringListFromString(_ZKMEMDESCR* descr, const char* text);
/* Items of a list; 0 for null. */
ZK_API int GetStringListLength(char** list);
/* Item at a position from 0, or null. */
ZK_API const char* GetStringInStringList(char** list, int index);

ZK_END_DECLS

#endif
