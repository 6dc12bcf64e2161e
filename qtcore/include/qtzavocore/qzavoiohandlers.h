// The Qt scheme handlers of the kit's I/O layer: "qfile" (a path opened as a QFile), "qiodevice"
// (a live QIODevice of this process, named by QZavo::toFileDescr) and "lock" (a QLockFile taken
// for as long as the handle stays open).
#pragma once

#include "qtzavocore/qzavocore_global.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <cstdint>

#include "zavokit/zk_io.h"

class QIODevice;
class QLockFile;

extern "C" {
QZAVOCORE_EXPORT int QTZAVOIO_AddQFileHandler(void);
QZAVOCORE_EXPORT int QTZAVOIO_DelQFileHandler(void);
QZAVOCORE_EXPORT int QTZAVOIO_AddLockHandler(void);
QZAVOCORE_EXPORT int QTZAVOIO_DelLockHandler(void);

QZAVOCORE_EXPORT void *_QTZAVOIO_OpenFile(const _ZKIOHANDLER *context, const char *name, ZKIOOPENMODE mode,
                                          const char *parameters);
QZAVOCORE_EXPORT void *_QTZAVOIO_OpenQIODevice(const _ZKIOHANDLER *context, const char *name, ZKIOOPENMODE mode,
                                               const char *parameters);
QZAVOCORE_EXPORT int _QTZAVOIO_CloseFile(void *handle);
QZAVOCORE_EXPORT int64_t _QTZAVOIO_ReadData(void *handle, void *buffer, int64_t count);
QZAVOCORE_EXPORT int64_t _QTZAVOIO_WriteData(void *handle, const void *buffer, int64_t count);
QZAVOCORE_EXPORT int _QTZAVOIO_Seek(void *handle, int64_t offset, int origin);
QZAVOCORE_EXPORT int64_t _QTZAVOIO_FileSize(void *handle);
QZAVOCORE_EXPORT int64_t _QTZAVOIO_FilePosition(void *handle);
QZAVOCORE_EXPORT int _QTZAVOIO_IsEOF(void *handle);
QZAVOCORE_EXPORT int _QTZAVOIO_Flush(void *handle);
QZAVOCORE_EXPORT int _QTZAVOIO_GetFileInfo(void *handle, _ZKIOINFO *info);
QZAVOCORE_EXPORT const char *_QTZAVOIO_GetFileName(void *handle);
QZAVOCORE_EXPORT const char *_QTZAVOIO_GetMimeType(void *handle);
QZAVOCORE_EXPORT const char *_QTZAVOIO_GetExtraParam(void *handle);
QZAVOCORE_EXPORT int _QTZAVOIO_FileExists(const char *name);
QZAVOCORE_EXPORT int _QTZAVOIO_IODeviceExists(const char *name);
QZAVOCORE_EXPORT int _QTZAVOIO_FileKind(const char *name);
QZAVOCORE_EXPORT int _translateOpenMode(ZKIOOPENMODE mode);

QZAVOCORE_EXPORT void *_QTZAVOIO_Lock_OpenFile(const _ZKIOHANDLER *context, const char *name, ZKIOOPENMODE mode,
                                               const char *parameters);
QZAVOCORE_EXPORT int _QTZAVOIO_Lock_CloseFile(void *handle);
}

namespace QZavo {
// The live device registered under this address by toFileDescr, or null. Never dereferences an
// address it did not register.
QZAVOCORE_EXPORT QIODevice *registeredDevice(const void *address);
}  // namespace QZavo

// A cross-process lock on a file path (QLockFile), its operations serialised by a mutex.
class QZAVOCORE_EXPORT QtZavoIoLock_impl : public QObject {
public:
    explicit QtZavoIoLock_impl(QObject *parent = nullptr);
    ~QtZavoIoLock_impl() override;

    bool open(const QString &path, int wait);
    void close();
    bool isLocked() const;
    bool isLockedByOtherProcess() const;
    qint64 lockedPid() const;

private:
    void clear();

    QString path;
    QLockFile *lockFile = nullptr;
    mutable QMutex mutex;
};
