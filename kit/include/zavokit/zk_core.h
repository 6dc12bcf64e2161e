/* Start-up, versions, environment and interned strings. */
#ifndef ZAVOKIT_ZK_CORE_H
#define ZAVOKIT_ZK_CORE_H

#include "zk_base.h"

ZK_BEGIN_DECLS

/* Reference counted: the first call starts the kit, later calls only count. Answers 1. */
ZK_API ReturnStatus ZKCORE_Initialize(void);
/* Matching stop. Nothing depends on it running: singletons live as long as the process. */
ZK_API void ZKCORE_Finalize(void);
/* Number of outstanding ZKCORE_Initialize calls (for tests and reports). */
ZK_API int ZKCORE_InitializeCount(void);

/* Records a library's version; a later registration of the same name replaces it. */
ZK_API ReturnStatus ZKVERSION_Register(const char* name, int major, int minor, int release, int build);
/* Writes "major.minor.release.build" of a registered library into buffer; 0 when unknown. */
ZK_API ReturnStatus ZKVERSION_GetVersionString(const char* name, char* buffer, int size);

/* Value of an environment variable, or null. The text stays valid for the process. */
ZK_API const char* ZKENV_GetEnvValue(const char* name);

/* Interned copy of text: equal texts give one pointer, valid for the life of the process.
   flag is accepted for compatibility (callers pass 1). Null gives null. Thread-safe. */
ZK_API const char* GetBString(const char* text, int flag);

/* Size of the primary display in pixels, answered by the provider a graphical layer installs
   (ZKUTILS_SetDisplaySizeProvider; null removes it); 0 without one. Thread-safe. */
typedef int (*ZKUTILS_DISPLAYSIZE)(int height);
ZK_API void ZKUTILS_SetDisplaySizeProvider(ZKUTILS_DISPLAYSIZE provider);
ZK_API int ZKUTILS_GetDisplayWidth(void);
ZK_API int ZKUTILS_GetDisplayHeight(void);

ZK_END_DECLS

#endif
