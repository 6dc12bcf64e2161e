// TextGrid bytes read from a device.
#include <cstdint>

#include <QBuffer>
#include <QByteArray>

#include "qtzavocore/qzavotextgridfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!buffer.open(QIODevice::ReadOnly)) return 0;
    QZavoTextGridFile grid(&buffer);
    for (auto it = grid.items().cbegin(); it != grid.items().cend(); ++it)
        for (const QZavoTextGridFile::Interval &i : it.value()) (void)i.label.size();
    return 0;
}
