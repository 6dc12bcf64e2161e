// The program's version text.
#pragma once

#include <QString>

namespace QZavo {

inline QString applicationVersion() {
    return QStringLiteral("3.21");
}

}  // namespace QZavo
