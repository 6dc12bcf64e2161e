// The "qfile", "qiodevice" and "lock" scheme handlers, and the registry of live devices that
// "qiodevice" names may reach.
#include "qtzavocore/qzavoiohandlers.h"
#include "qtzavocore/qzavo.h"
#include "qtzavocore/qzavofile.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QLockFile>
#include <QMutexLocker>

#include <cstdio>
#include <cstring>

#include "zavokit/zk_string.h"

namespace {

struct DeviceHandle {
    QIODevice *device;
    bool ownsDevice;
};

// Devices named by toFileDescr, by address; each leaves when it is destroyed.
struct DeviceRegistry {
    QMutex mutex;
    QHash<const void *, QIODevice *> devices;
};

DeviceRegistry &deviceRegistry() {
    static auto *r = new DeviceRegistry;
    return *r;
}

// The address of "qiodevice://%p" (an optional "|parameters" tail), or null.
const void *parseDeviceName(const char *name) {
    if (!name) return nullptr;
    void *address = nullptr;
    int consumed = 0;
    if (std::sscanf(name, "qiodevice://%p%n", &address, &consumed) != 1 || !address) return nullptr;
    const char rest = name[consumed];
    if (rest != '\0' && rest != '|') return nullptr;
    return address;
}

// Qt's date-time into the kit's record.
_ZKtime toZKtime(const QDateTime &t) {
    _ZKtime r{};
    if (!t.isValid()) return r;
    const QDate date = t.date();
    const QTime time = t.time();
    r.year = static_cast<uint16_t>(date.year());
    r.month = static_cast<uint16_t>(date.month());
    r.day = static_cast<uint16_t>(date.day());
    r.dayOfWeek = static_cast<uint16_t>(date.dayOfWeek());
    r.dayOfYear = static_cast<uint16_t>(date.dayOfYear());
    r.hour = static_cast<uint16_t>(time.hour());
    r.minute = static_cast<uint16_t>(time.minute());
    r.second = static_cast<uint16_t>(time.second());
    r.millisecond = static_cast<uint16_t>(time.msec());
    return r;
}

QIODevice *deviceOf(void *handle) {
    return handle ? static_cast<DeviceHandle *>(handle)->device : nullptr;
}

_HFile *innerHandle(void *handle) {
    auto *file = qobject_cast<QZavoFile *>(deviceOf(handle));
    return file ? file->internalFilePointer() : nullptr;
}

const _ZKIOHANDLER qfileHandler = {
    "qfile", {}, 30, _QTZAVOIO_OpenFile, _QTZAVOIO_CloseFile, _QTZAVOIO_ReadData, _QTZAVOIO_WriteData,
    _QTZAVOIO_Seek, _QTZAVOIO_FileSize, _QTZAVOIO_FilePosition, nullptr, _QTZAVOIO_IsEOF, nullptr, nullptr,
    _QTZAVOIO_Flush, nullptr, _QTZAVOIO_GetFileInfo, _QTZAVOIO_GetFileName, _QTZAVOIO_GetMimeType,
    _QTZAVOIO_GetExtraParam, nullptr, nullptr, _QTZAVOIO_FileExists, _QTZAVOIO_FileKind, nullptr, nullptr};

const _ZKIOHANDLER qiodeviceHandler = {
    "qiodevice", {}, 30, _QTZAVOIO_OpenQIODevice, _QTZAVOIO_CloseFile, _QTZAVOIO_ReadData, _QTZAVOIO_WriteData,
    _QTZAVOIO_Seek, _QTZAVOIO_FileSize, _QTZAVOIO_FilePosition, nullptr, _QTZAVOIO_IsEOF, nullptr, nullptr,
    nullptr, nullptr, nullptr, _QTZAVOIO_GetFileName, _QTZAVOIO_GetMimeType, _QTZAVOIO_GetExtraParam, nullptr,
    nullptr, _QTZAVOIO_IODeviceExists, _QTZAVOIO_FileKind, nullptr, nullptr};

const _ZKIOHANDLER lockHandler = {"lock", {}, 14, _QTZAVOIO_Lock_OpenFile, _QTZAVOIO_Lock_CloseFile,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

// ---------------------------------------------------------------- registry of devices

QString QZavo::toFileDescr(QIODevice *device) {
    if (device) {
        DeviceRegistry &r = deviceRegistry();
        QMutexLocker lock(&r.mutex);
        if (!r.devices.contains(device)) {
            r.devices.insert(device, device);
            const void *address = device;
            QObject::connect(device, &QObject::destroyed, [address] {
                DeviceRegistry &registry = deviceRegistry();
                QMutexLocker guard(&registry.mutex);
                registry.devices.remove(address);
            });
        }
    }
    return QString::asprintf("qiodevice://%p", static_cast<void *>(device));
}

QIODevice *QZavo::registeredDevice(const void *address) {
    if (!address) return nullptr;
    DeviceRegistry &r = deviceRegistry();
    QMutexLocker lock(&r.mutex);
    return r.devices.value(address, nullptr);
}

// ---------------------------------------------------------------- handlers

extern "C" {

int _translateOpenMode(ZKIOOPENMODE mode) {
    switch (mode) {
    case 2: return QIODevice::ReadOnly;
    case 4: return QIODevice::WriteOnly;
    case 6: return QIODevice::ReadWrite;
    // "w" must not leave the old tail of a longer file behind.
    case 14: return QIODevice::ReadWrite | QIODevice::Truncate;
    case 22: return QIODevice::Append;
    default: return 0;
    }
}

void *_QTZAVOIO_OpenFile(const _ZKIOHANDLER *, const char *name, ZKIOOPENMODE mode, const char *) {
    if (!name) return nullptr;
    const int qtMode = _translateOpenMode(mode);
    // An empty path never opens (and QFile would only warn about it).
    if (!qtMode || std::strlen(name) <= 8) return nullptr;
    auto *file = new QFile(QString::fromUtf8(name + 8));
    if (!file->open(QIODevice::OpenMode(qtMode))) {
        delete file;
        return nullptr;
    }
    return new DeviceHandle{file, true};
}

void *_QTZAVOIO_OpenQIODevice(const _ZKIOHANDLER *, const char *name, ZKIOOPENMODE, const char *) {
    QIODevice *device = QZavo::registeredDevice(parseDeviceName(name));
    return device ? new DeviceHandle{device, false} : nullptr;
}

int _QTZAVOIO_CloseFile(void *handle) {
    if (!deviceOf(handle)) return 0;
    auto *h = static_cast<DeviceHandle *>(handle);
    if (h->ownsDevice) delete h->device;
    delete h;
    return 1;
}

int64_t _QTZAVOIO_ReadData(void *handle, void *buffer, int64_t count) {
    QIODevice *device = deviceOf(handle);
    return device ? device->read(static_cast<char *>(buffer), count) : -1;
}

int64_t _QTZAVOIO_WriteData(void *handle, const void *buffer, int64_t count) {
    QIODevice *device = deviceOf(handle);
    return device ? device->write(static_cast<const char *>(buffer), count) : -1;
}

int _QTZAVOIO_Seek(void *handle, int64_t offset, int origin) {
    QIODevice *device = deviceOf(handle);
    if (!device) return 0;
    int64_t target = offset;
    if (origin == 1) target = device->pos() + offset;
    else if (origin == 2) target = device->size() + offset;
    return device->seek(target) ? 1 : 0;
}

int64_t _QTZAVOIO_FileSize(void *handle) {
    QIODevice *device = deviceOf(handle);
    return device ? device->size() : -1;
}

int64_t _QTZAVOIO_FilePosition(void *handle) {
    QIODevice *device = deviceOf(handle);
    return device ? device->pos() : -1;
}

int _QTZAVOIO_IsEOF(void *handle) {
    QIODevice *device = deviceOf(handle);
    return !device || device->size() == device->pos() ? 1 : 0;
}

int _QTZAVOIO_Flush(void *handle) {
    auto *file = qobject_cast<QFileDevice *>(deviceOf(handle));
    return file && file->flush() ? 1 : 0;
}

int _QTZAVOIO_GetFileInfo(void *handle, _ZKIOINFO *info) {
    auto *file = qobject_cast<QFile *>(deviceOf(handle));
    if (!file || !info) return 0;
    const QFileInfo fi(*file);
    std::memset(info, 0, sizeof *info);
    info->ownerId = fi.ownerId();
    info->groupId = fi.groupId();
    info->size = info->sizeOnDisk = info->size3 = fi.size();
    info->accessTime = toZKtime(fi.fileTime(QFileDevice::FileAccessTime));
    info->modificationTime = toZKtime(fi.fileTime(QFileDevice::FileModificationTime));
    info->changeTime = info->modificationTime;
    info->readOnly = fi.isWritable() ? 0 : 1;
    info->randomAccess = file->isSequential() ? 0 : 1;
    info->regularFile = fi.isFile() ? 1 : 0;
    return 1;
}

const char *_QTZAVOIO_GetFileName(void *handle) {
    _HFile *inner = innerHandle(handle);
    return inner ? ZKIO_GetFileName(inner) : nullptr;
}

const char *_QTZAVOIO_GetMimeType(void *handle) {
    _HFile *inner = innerHandle(handle);
    return inner ? ZKIO_GetMimeType(inner) : nullptr;
}

const char *_QTZAVOIO_GetExtraParam(void *handle) {
    _HFile *inner = innerHandle(handle);
    return inner ? ZKIO_GetExtraParams(inner) : nullptr;
}

int _QTZAVOIO_FileExists(const char *name) {
    if (!name) return 0;
    const char *colon = std::strchr(name, ':');
    if (!colon || colon[1] != '/' || colon[2] != '/' || colon[3] == '\0') return 0;
    return QFileInfo::exists(QString::fromUtf8(colon + 3)) ? 1 : 0;
}

int _QTZAVOIO_IODeviceExists(const char *name) {
    QIODevice *device = QZavo::registeredDevice(parseDeviceName(name));
    return device && device->isOpen() && device->isReadable() ? 1 : 0;
}

int _QTZAVOIO_FileKind(const char *) {
    return ZKIO_KIND_FILE;
}

int QTZAVOIO_AddQFileHandler(void) {
    return ZKIO_AddIOHandler(&qfileHandler) && ZKIO_AddIOHandler(&qiodeviceHandler) ? 1 : 0;
}

int QTZAVOIO_DelQFileHandler(void) {
    return ZKIO_DelIOHandler(&qiodeviceHandler) && ZKIO_DelIOHandler(&qfileHandler) ? 1 : 0;
}

// ---------------------------------------------------------------- locks

void *_QTZAVOIO_Lock_OpenFile(const _ZKIOHANDLER *, const char *name, ZKIOOPENMODE, const char *parameters) {
    if (!name || std::strlen(name) < 7) return nullptr;
    // The wait comes from the open's options ("w[wait=500]") or from a "|wait=500" tail of the
    // name, which is then no part of the path.
    QByteArray path(name + 7);
    QByteArray tail;
    const qsizetype bar = path.lastIndexOf('|');
    if (bar >= 0 && path.indexOf('=', bar) > bar) {
        tail = path.mid(bar + 1);
        path.truncate(bar);
    }
    int wait = 0;
    if (parameters && ZKSTRING_HasParam(parameters, "wait"))
        wait = ZKSTRING_GetIntegerValueFromString(parameters, "wait", 0);
    else if (!tail.isEmpty())
        wait = ZKSTRING_GetIntegerValueFromString(tail.constData(), "wait", 0);
    auto *lock = new QtZavoIoLock_impl(nullptr);
    if (!lock->open(QString::fromUtf8(path), wait)) {
        delete lock;
        return nullptr;
    }
    return lock;
}

int _QTZAVOIO_Lock_CloseFile(void *handle) {
    if (!handle) return 0;
    auto *lock = static_cast<QtZavoIoLock_impl *>(handle);
    lock->close();
    delete lock;
    return 1;
}

int QTZAVOIO_AddLockHandler(void) {
    return ZKIO_AddIOHandler(&lockHandler);
}

int QTZAVOIO_DelLockHandler(void) {
    return ZKIO_DelIOHandler(&lockHandler);
}

}  // extern "C"

QtZavoIoLock_impl::QtZavoIoLock_impl(QObject *parent) : QObject(parent) {}

QtZavoIoLock_impl::~QtZavoIoLock_impl() {
    close();
}

bool QtZavoIoLock_impl::open(const QString &lockPath, int wait) {
    QMutexLocker lock(&mutex);
    if (lockFile && lockFile->isLocked()) return true;
    clear();
    path = lockPath;
    lockFile = new QLockFile(path);
    lockFile->setStaleLockTime(30000);
    const bool ok = wait <= 0 ? lockFile->lock() : lockFile->tryLock(wait);
    if (ok) return true;
    qint64 pid = -1;
    QString host, app;
    if (lockFile->getLockInfo(&pid, &host, &app))
        qDebug() << "Lock held by PID" << pid << "on" << host << "app" << app;
    else
        qDebug() << "Lock" << path << "is currently held by another process.";
    clear();
    return false;
}

void QtZavoIoLock_impl::close() {
    QMutexLocker lock(&mutex);
    clear();
}

void QtZavoIoLock_impl::clear() {
    if (!lockFile) return;
    if (lockFile->isLocked()) lockFile->unlock();
    delete lockFile;
    lockFile = nullptr;
    path.clear();
}

bool QtZavoIoLock_impl::isLocked() const {
    QMutexLocker lock(&mutex);
    return lockFile && lockFile->isLocked();
}

bool QtZavoIoLock_impl::isLockedByOtherProcess() const {
    QMutexLocker lock(&mutex);
    if (!lockFile || lockFile->isLocked()) return false;
    qint64 pid = -1;
    QString host, app;
    return lockFile->getLockInfo(&pid, &host, &app);
}

qint64 QtZavoIoLock_impl::lockedPid() const {
    QMutexLocker lock(&mutex);
    if (!lockFile) return -1;
    qint64 pid = -1;
    QString host, app;
    return lockFile->getLockInfo(&pid, &host, &app) ? pid : -1;
}
