// What the label and subtitle region files share.
#include <cstdio>
#include <cstring>

#include "regions/region_labels.h"

namespace zavo::regions {

_AUDIOREGIONFILTER labelDescriptor(const char* name, const char* description, const char* label,
                                   const char* longDescription, const char* dialog, const char* extensions,
                                   int32_t fileType, uint32_t flags, uint32_t selection) {
    _AUDIOREGIONFILTER f{};
    std::strncpy(f.name, name, sizeof f.name - 1);
    f.description = description;
    f.fileTypeLabel = label;
    f.longDescription = longDescription;
    f.dialogFilter = dialog;
    f.extensions = extensions;
    f.fileType = fileType;
    f.flags = flags;
    f.writeSelection = selection;
    return f;
}

int copyLabelText(char* buffer, int size, const char* text) {
    if (!buffer || size <= 0) return 0;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text ? text : "");
    return 1;
}

} // namespace zavo::regions
