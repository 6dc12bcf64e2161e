// Export macro of libqtzavocore.
#pragma once

#if defined(QZAVOCORE_BUILD)
#define QZAVOCORE_EXPORT __attribute__((visibility("default")))
#else
#define QZAVOCORE_EXPORT
#endif
