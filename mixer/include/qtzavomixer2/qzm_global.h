#pragma once
// Export macro of libqtzavomixer2.

#include <QtCore/qglobal.h>

#if defined(QZAVOMIXER2_BUILD)
#define QZAVOMIXER2_EXPORT Q_DECL_EXPORT
#else
#define QZAVOMIXER2_EXPORT Q_DECL_IMPORT
#endif
