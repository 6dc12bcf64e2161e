// Fuzzed "qiodevice://" and "qfile://" names, opened read-only and tested for existence, with a
// few live devices registered (so that near-miss addresses are tried too).
#include <cstdint>
#include <cstring>
#include <string>

#include <QBuffer>

#include "qtzavocore/qzavo.h"
#include "qtzavocore/qzavoiohandlers.h"
#include "zavokit/zk_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static QBuffer *live = [] {
        auto *b = new QBuffer;
        b->setData(QByteArray(64, 'x'));
        b->open(QIODevice::ReadOnly);
        QZavo::toFileDescr(b);
        return b;
    }();
    if (size == 0) return 0;
    const bool device = data[0] & 1;
    std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
    if (rest.find('\0') != std::string::npos) return 0;
    std::string name = (device ? "qiodevice://" : "qfile://") + rest;
    if (device && (data[0] & 2)) {
        // A name near the live device's address.
        name = QZavo::toFileDescr(live).toStdString() + rest;
    }
    _HFile *f = ZKIO_Open(name.c_str(), "r[suppress_messages=1]");
    if (f) {
        char buffer[64];
        ZKIO_ReadData(f, buffer, sizeof buffer);
        ZKIO_CloseFile(f);
        live->seek(0);
    }
    (void)ZKIO_FileExists(name.c_str());
    (void)_QTZAVOIO_IODeviceExists(name.c_str());
    (void)_QTZAVOIO_FileExists(name.c_str());
    return 0;
}
