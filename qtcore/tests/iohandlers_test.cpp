// The "qfile", "qiodevice" and "lock" handlers through the kit's I/O layer.
#include "qtzavocore/qzavo.h"
#include "qtzavocore/qzavofile.h"
#include "qtzavocore/qzavoiohandlers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include "zavokit/zk_io.h"

namespace {

QByteArray fileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray qfileName(const QString &path) {
    return ("qfile://" + path).toUtf8();
}

}  // namespace

TEST(QFileHandler, ModesReadWriteTruncateAndAppend) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.bin");
    writeBytes(path, "0123456789");

    // "r": reads; a write through it fails.
    _HFile *f = ZKIO_Open(qfileName(path).constData(), "r");
    ASSERT_NE(f, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(ZKIO_ReadData(f, buffer, 4), 4);
    EXPECT_EQ(QByteArray(buffer, 4), "0123");
    EXPECT_EQ(ZKIO_FileSize(f), 10);
    EXPECT_EQ(ZKIO_CloseFile(f), 1);

    // "w" over a longer file leaves exactly the new bytes.
    f = ZKIO_Open(qfileName(path).constData(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ZKIO_WriteData(f, "abc", 3), 3);
    EXPECT_EQ(ZKIO_CloseFile(f), 1);
    EXPECT_EQ(fileBytes(path), "abc");

    // "a" appends.
    f = ZKIO_Open(qfileName(path).constData(), "a");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ZKIO_WriteData(f, "de", 2), 2);
    EXPECT_EQ(ZKIO_CloseFile(f), 1);
    EXPECT_EQ(fileBytes(path), "abcde");

    // "u" updates in place.
    f = ZKIO_Open(qfileName(path).constData(), "u");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ZKIO_Seek(f, 1, 0), 1);
    EXPECT_EQ(ZKIO_WriteData(f, "X", 1), 1);
    EXPECT_EQ(ZKIO_CloseFile(f), 1);
    EXPECT_EQ(fileBytes(path), "aXcde");
}

TEST(QFileHandler, ModeTranslationTable) {
    const std::pair<int, int> table[] = {{2, QIODevice::ReadOnly},
                                         {4, QIODevice::WriteOnly},
                                         {6, QIODevice::ReadWrite},
                                         {14, QIODevice::ReadWrite | QIODevice::Truncate},
                                         {22, QIODevice::Append},
                                         {0, 0},
                                         {1, 0},
                                         {8, 0},
                                         {30, 0}};
    for (auto [kit, qt] : table) EXPECT_EQ(_translateOpenMode(kit), qt) << kit;
    QTemporaryDir dir;
    const QByteArray name = qfileName(dir.filePath("m"));
    for (int refused : {0, 1, 8, 30}) EXPECT_EQ(_QTZAVOIO_OpenFile(nullptr, name.constData(), refused, nullptr), nullptr);
    // Mode 4 is write-only: a read through the handle fails.
    void *h = _QTZAVOIO_OpenFile(nullptr, name.constData(), 4, nullptr);
    ASSERT_NE(h, nullptr);
    char c = 0;
    EXPECT_EQ(_QTZAVOIO_ReadData(h, &c, 1), -1);
    EXPECT_EQ(_QTZAVOIO_WriteData(h, "z", 1), 1);
    EXPECT_EQ(_QTZAVOIO_CloseFile(h), 1);
}

TEST(QFileHandler, BadNamesFailCleanly) {
    QTemporaryDir dir;
    const QByteArray folder = qfileName(dir.path());
    for (const char *name : {"qfile://", "qfile:/", "qfile:"}) {
        EXPECT_EQ(ZKIO_Open(name, "r[suppress_messages=1]"), nullptr) << name;
        EXPECT_EQ(_QTZAVOIO_FileExists(name), 0) << name;
    }
    EXPECT_EQ(ZKIO_Open(folder.constData(), "r[suppress_messages=1]"), nullptr);
    EXPECT_EQ(ZKIO_FileExists(folder.constData()), 1);  // the handler asks QFileInfo::exists
    EXPECT_EQ(_QTZAVOIO_OpenFile(nullptr, nullptr, 2, nullptr), nullptr);
    EXPECT_EQ(_QTZAVOIO_FileKind("qfile://x"), 2);
    // Every handle operation takes a null handle.
    EXPECT_EQ(_QTZAVOIO_CloseFile(nullptr), 0);
    EXPECT_EQ(_QTZAVOIO_ReadData(nullptr, nullptr, 1), -1);
    EXPECT_EQ(_QTZAVOIO_WriteData(nullptr, nullptr, 1), -1);
    EXPECT_EQ(_QTZAVOIO_Seek(nullptr, 0, 0), 0);
    EXPECT_EQ(_QTZAVOIO_FileSize(nullptr), -1);
    EXPECT_EQ(_QTZAVOIO_FilePosition(nullptr), -1);
    EXPECT_EQ(_QTZAVOIO_IsEOF(nullptr), 1);
    EXPECT_EQ(_QTZAVOIO_Flush(nullptr), 0);
    EXPECT_EQ(_QTZAVOIO_GetFileInfo(nullptr, nullptr), 0);
    EXPECT_EQ(_QTZAVOIO_GetFileName(nullptr), nullptr);
    EXPECT_EQ(_QTZAVOIO_GetMimeType(nullptr), nullptr);
    EXPECT_EQ(_QTZAVOIO_GetExtraParam(nullptr), nullptr);
}

TEST(QFileHandler, InformationOfAFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("i.bin");
    writeBytes(path, QByteArray(100, 'x'));
    _HFile *f = ZKIO_Open(qfileName(path).constData(), "r");
    ASSERT_NE(f, nullptr);
    _ZKIOINFO info{};
    EXPECT_EQ(ZKIO_GetInfo(f, &info), 1);
    EXPECT_EQ(info.size, 100);
    EXPECT_EQ(info.regularFile, 1);
    EXPECT_EQ(info.randomAccess, 1);
    EXPECT_EQ(info.modificationTime.year, QFileInfo(path).lastModified().date().year());
    ZKIO_CloseFile(f);
}

TEST(QIODeviceHandler, SeekEndOfFileAndBorrowedDevice) {
    QBuffer buffer;
    buffer.setData(QByteArray(100, 'a'));
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    const QByteArray name = QZavo::toFileDescr(&buffer).toUtf8();
    void *h = _QTZAVOIO_OpenQIODevice(nullptr, name.constData(), 2, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(_QTZAVOIO_Seek(h, -10, 2), 1);
    EXPECT_EQ(_QTZAVOIO_FilePosition(h), 90);
    EXPECT_EQ(_QTZAVOIO_Seek(h, 5, 1), 1);
    EXPECT_EQ(_QTZAVOIO_FilePosition(h), 95);
    EXPECT_EQ(_QTZAVOIO_IsEOF(h), 0);
    EXPECT_EQ(_QTZAVOIO_Seek(h, 100, 0), 1);
    EXPECT_EQ(_QTZAVOIO_IsEOF(h), 1);
    EXPECT_EQ(_QTZAVOIO_Flush(h), 0);  // not a file
    _ZKIOINFO info{};
    EXPECT_EQ(_QTZAVOIO_GetFileInfo(h, &info), 0);
    EXPECT_EQ(_QTZAVOIO_GetFileName(h), nullptr);
    EXPECT_EQ(_QTZAVOIO_GetMimeType(h), nullptr);
    EXPECT_EQ(_QTZAVOIO_Seek(h, 40, 0), 1);
    EXPECT_EQ(_QTZAVOIO_CloseFile(h), 1);
    EXPECT_TRUE(buffer.isOpen());
    EXPECT_EQ(buffer.pos(), 40);

    QBuffer empty;
    ASSERT_TRUE(empty.open(QIODevice::ReadOnly));
    h = _QTZAVOIO_OpenQIODevice(nullptr, QZavo::toFileDescr(&empty).toUtf8().constData(), 2, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(_QTZAVOIO_IsEOF(h), 1);
    _QTZAVOIO_CloseFile(h);
}

TEST(QIODeviceHandler, ThroughTheKitWithoutTheTrustedOpen) {
    QBuffer buffer;
    buffer.setData("hello world");
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    const QByteArray name = QZavo::toFileDescr(&buffer).toUtf8();
    _HFile *f = ZKIO_Open(name.constData(), "r");
    ASSERT_NE(f, nullptr);
    char text[16] = {};
    EXPECT_EQ(ZKIO_ReadData(f, text, 11), 11);
    EXPECT_STREQ(text, "hello world");
    EXPECT_EQ(ZKIO_CloseFile(f), 1);
    EXPECT_EQ(ZKIO_FileExists(name.constData()), 1);
    // Never as an inner name.
    EXPECT_EQ(ZKIO_Open(("stream://" + name + "|a=1").constData(), "r[suppress_messages=1]"), nullptr);
}

TEST(QIODeviceHandler, ExistenceNeedsAnOpenReadableDevice) {
    QBuffer writeOnly;
    ASSERT_TRUE(writeOnly.open(QIODevice::WriteOnly));
    const QByteArray name = QZavo::toFileDescr(&writeOnly).toUtf8();
    EXPECT_EQ(_QTZAVOIO_IODeviceExists(name.constData()), 0);
    void *h = _QTZAVOIO_OpenQIODevice(nullptr, name.constData(), 4, nullptr);
    EXPECT_NE(h, nullptr);
    _QTZAVOIO_CloseFile(h);
    QBuffer closed;
    EXPECT_EQ(_QTZAVOIO_IODeviceExists(QZavo::toFileDescr(&closed).toUtf8().constData()), 0);
}

// Garbage, zero, forged, freed and non-device addresses: no open, no existence, no dereference.
TEST(QIODeviceHandler, ForgedAndStaleAddressesReachNothing) {
    int notADevice = 0;
    QObject plainObject;
    std::vector<QByteArray> names = {
        "qiodevice://", "qiodevice://zz", "qiodevice://0", "qiodevice://(nil)", "qiodevice://0x10",
        "qiodevice://0xffffffffffffffff", QByteArray("qiodevice://") + QByteArray::number(quintptr(&notADevice), 16),
        QString::asprintf("qiodevice://%p", static_cast<void *>(&plainObject)).toUtf8(),
        QZavo::toFileDescr(nullptr).toUtf8()};
    QByteArray stale;
    {
        auto *buffer = new QBuffer;
        buffer->open(QIODevice::ReadOnly);
        stale = QZavo::toFileDescr(buffer).toUtf8();
        EXPECT_EQ(_QTZAVOIO_IODeviceExists(stale.constData()), 1);
        delete buffer;
    }
    names.push_back(stale);
    QBuffer live;
    live.open(QIODevice::ReadOnly);
    names.push_back(QZavo::toFileDescr(&live).toUtf8() + "garbage");
    for (const QByteArray &name : names) {
        EXPECT_EQ(_QTZAVOIO_OpenQIODevice(nullptr, name.constData(), 2, nullptr), nullptr) << name.constData();
        EXPECT_EQ(_QTZAVOIO_IODeviceExists(name.constData()), 0) << name.constData();
        EXPECT_EQ(ZKIO_Open(name.constData(), "r[suppress_messages=1]"), nullptr) << name.constData();
    }
    EXPECT_EQ(_QTZAVOIO_OpenQIODevice(nullptr, nullptr, 2, nullptr), nullptr);
    EXPECT_EQ(_QTZAVOIO_IODeviceExists(nullptr), 0);
}

TEST(QIODeviceHandler, AZavoFileDeviceAnswersItsFilesName) {
    QTemporaryDir dir;
    const QString path = dir.filePath("named.wav");
    writeBytes(path, QByteArray(64, 'w'));
    QZavoFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    void *h = _QTZAVOIO_OpenQIODevice(nullptr, QZavo::toFileDescr(&file).toUtf8().constData(), 2, nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(_QTZAVOIO_GetFileName(h), nullptr);
    EXPECT_EQ(QString::fromUtf8(_QTZAVOIO_GetFileName(h)), path);
    EXPECT_EQ(_QTZAVOIO_GetMimeType(h), ZKIO_GetMimeType(file.internalFilePointer()));
    _QTZAVOIO_CloseFile(h);
}

TEST(QIODeviceHandler, RegistrationPairs) {
    // The library installed both at load: a second installation of the same records answers 1,
    // removal and re-installation work.
    EXPECT_EQ(QTZAVOIO_AddQFileHandler(), 1);
    EXPECT_EQ(QTZAVOIO_DelQFileHandler(), 1);
    EXPECT_EQ(QTZAVOIO_DelQFileHandler(), 0);
    EXPECT_EQ(QTZAVOIO_AddQFileHandler(), 1);
}

// ---------------------------------------------------------------- locks

namespace {

struct QtMessages {
    static inline QStringList seen;
    QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { seen.append(text); });
    QtMessages() { seen.clear(); }
    ~QtMessages() { qInstallMessageHandler(previous); }
};

// A child process that takes the lock and holds it until its pipe closes (or for ever).
struct LockChild {
    pid_t pid = -1;
    int release = -1;

    explicit LockChild(const QByteArray &name) {
        int ready[2], hold[2];
        if (pipe(ready) != 0 || pipe(hold) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(hold[1]);
            _HFile *f = ZKIO_OpenTrusted(name.constData(), "w");
            const char ok = f ? 1 : 0;
            (void)!write(ready[1], &ok, 1);
            char c;
            (void)!read(hold[0], &c, 1);
            if (f) ZKIO_CloseFile(f);
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        release = hold[1];
        char ok = 0;
        if (read(ready[0], &ok, 1) != 1 || !ok) pid = -1;
        close(ready[0]);
    }
    void letGo() {
        if (release >= 0) close(release);
        release = -1;
    }
    void reap() {
        if (pid > 0) waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~LockChild() {
        letGo();
        reap();
    }
};

}  // namespace

TEST(LockHandler, WaitNamesTheHolderAndUnlockedOpenWaits) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.lock");
    const QByteArray name = ("lock://" + path).toUtf8();
    LockChild child(name);
    ASSERT_GT(child.pid, 0);
    {
        QtMessages messages;
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(ZKIO_OpenTrusted((name + "|wait=500").constData(), "w[suppress_messages=1]"), nullptr);
        EXPECT_GE(timer.elapsed(), 400);
        ASSERT_FALSE(messages.seen.isEmpty());
        EXPECT_TRUE(messages.seen.last().contains(QString::number(child.pid))) << messages.seen.last().toStdString();
        EXPECT_TRUE(messages.seen.last().startsWith("Lock held by PID")) << messages.seen.last().toStdString();
    }
    // Without a wait the open returns once the child lets go.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        child.letGo();
    });
    _HFile *f = ZKIO_OpenTrusted(name.constData(), "w");
    releaser.join();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(ZKIO_CloseFile(f), 1);
    EXPECT_FALSE(QFileInfo::exists(path));  // closing removes the lock file
    // Never through the untrusted open.
    EXPECT_EQ(ZKIO_Open(name.constData(), "w[suppress_messages=1]"), nullptr);
}

TEST(LockHandler, LockOfAKilledChildIsTakenOver) {
    QTemporaryDir dir;
    const QString path = dir.filePath("k.lock");
    const QByteArray name = ("lock://" + path).toUtf8();
    LockChild child(name);
    ASSERT_GT(child.pid, 0);
    kill(child.pid, SIGKILL);
    child.reap();
    EXPECT_TRUE(QFileInfo::exists(path));
    _HFile *f = ZKIO_OpenTrusted((name + "|wait=2000").constData(), "w");
    ASSERT_NE(f, nullptr);
    ZKIO_CloseFile(f);
}

TEST(LockHandler, ObjectStateAndUnwritableFolder) {
    QTemporaryDir dir;
    QtZavoIoLock_impl lock;
    EXPECT_EQ(lock.lockedPid(), -1);
    EXPECT_FALSE(lock.isLocked());
    ASSERT_TRUE(lock.open(dir.filePath("s.lock"), 0));
    EXPECT_TRUE(lock.isLocked());
    EXPECT_EQ(lock.lockedPid(), qint64(getpid()));
    EXPECT_FALSE(lock.isLockedByOtherProcess());
    EXPECT_TRUE(lock.open(dir.filePath("other.lock"), 0));  // keeps the lock it holds
    lock.close();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("s.lock")));

    // A folder nobody may write into, not even root; with and without a wait the open fails.
    QtMessages messages;
    for (const char *name : {"lock:///proc/zavo-test.lock|wait=100", "lock:///proc/zavo-test.lock"})
        EXPECT_EQ(ZKIO_OpenTrusted(name, "w[suppress_messages=1]"), nullptr) << name;
    EXPECT_EQ(_QTZAVOIO_Lock_OpenFile(nullptr, nullptr, 14, nullptr), nullptr);
    EXPECT_EQ(_QTZAVOIO_Lock_CloseFile(nullptr), 0);
}
