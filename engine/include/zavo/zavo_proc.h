/* The running-operation registry: long operations of the signal library, known by their
   operation identifier, routed to the document that runs them (start, progress, finish, cancel).
   Process-wide, from ZAVO_Initialize to ZAVO_Finalize. */
#ifndef ZAVO_ZAVO_PROC_H
#define ZAVO_ZAVO_PROC_H

#include "zavo/zavo_base.h"

ZK_BEGIN_DECLS

/* Creates the registry and installs its default notice handler; a second call does nothing. */
ZAVO_API int ZAVOPROC_Initialize(void);
ZAVO_API void ZAVOPROC_Finalize(void);
/* The document running the operation, or null. */
ZAVO_API _ZAVOAUDIO* ZAVOPROC_FindAudio(uint64_t operation);
/* Asks the operation's document to cancel; its answer, 0 without one. */
ZAVO_API int ZAVOPROC_CancelOperation(uint64_t operation);
/* Marks every operation of a closed document for cancelling; they stay until they end. */
ZAVO_API int ZAVOPROC_AudioClosed(_ZAVOAUDIO* document);
/* Forgets every operation of a destroyed document. Returns once no call of the registry into
   that document is still running on another thread. */
ZAVO_API int ZAVOPROC_AudioDestroyed(_ZAVOAUDIO* document);
/* Logs the registered operations under the label; answers their number. */
ZAVO_API int ZAVOPROC_LogActiveOperations(const char* label);

ZK_END_DECLS

#endif
