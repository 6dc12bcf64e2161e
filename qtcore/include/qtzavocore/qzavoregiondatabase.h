// The region and label file formats that live in files of their own, for file dialogs.
#pragma once

#include "qtzavocore/qzavocore_global.h"

#include <QString>
#include <QStringList>

class QZAVOCORE_EXPORT QZavoRegionDatabase {
public:
    // Dialog texts of the filters that import.
    static QStringList importFormatFilters();
    // Dialog texts of the exporting filters whose track mask holds every bit of mask.
    static QStringList formatFilters(unsigned int mask);
    // The tag name of the filter with exactly this dialog text, or a null text.
    static QString tagForFilter(const QString &fileDialogFilter);
};
