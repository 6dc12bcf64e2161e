#include "qtzavocore/qzavosetting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "zavokit/zk_debug.h"
#include "zavokit/zk_notify.h"
#include "zavokit/zk_settings.h"

namespace {

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Everything that could carry a secret: kit log lines, Qt messages and change notices.
struct Capture {
    static inline std::mutex mutex;
    static inline QByteArray seen;
    static void add(const QByteArray &text) {
        std::lock_guard lock(mutex);
        seen += text + '\n';
    }
    _ZKLOGGER *logger = ZKLOG_CreateLogger([](void *, int, const char *text) { add(text); }, nullptr);
    _ZKLOGGER *previous = ZKLOG_SetDefaultLogger(logger);
    QtMessageHandler previousQt = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { add(text.toUtf8()); });
    static int onNotice(_EVENT_NOTIFICATION *e, void *) {
        if (e->kind == ZKNOTIFY_SETTINGCHANGED) {
            add(e->payload1 ? static_cast<const char *>(e->payload1) : "");
            add(e->payload2 ? static_cast<const char *>(e->payload2) : "");
        }
        return 1;
    }
    Capture() {
        seen.clear();
        ZKNOTIFY_AddDefaultHandler(onNotice, this, 0);
    }
    ~Capture() {
        ZKNOTIFY_DelDefaultHandler(onNotice, this);
        qInstallMessageHandler(previousQt);
        ZKLOG_SetDefaultLogger(previous);
        ZKLOG_CloseLogger(logger);
    }
};

TEST(Setting, EdgeCases) {
    QZavoSetting &g = QZavoSetting::global();
    const QString p = QStringLiteral("qtest.edge.");
    EXPECT_TRUE(g.change(p + "flag", true));
    EXPECT_EQ(g.getString(p + "flag"), QStringLiteral("1"));
    EXPECT_FALSE(g.getBool(p + "missing", false));
    EXPECT_TRUE(g.getString(p + "missing").isEmpty());
    EXPECT_EQ(g.getCString(p + "missing"), std::string());

    EXPECT_TRUE(g.setDefault(p + "d", 0.1234567));
    EXPECT_DOUBLE_EQ(g.getFloat(p + "d", 9.0), 0.123457);
    EXPECT_TRUE(g.change(p + "c", 0.1234567));
    EXPECT_DOUBLE_EQ(g.getFloat(p + "c", 9.0), 0.1234567);
    EXPECT_DOUBLE_EQ(g.getDefaultFloat(p + "d"), 0.123457);

    const QDateTime when(QDate(2026, 1, 31), QTime(23, 59, 59, 123), Qt::UTC);
    g.change(p + "when", when);
    EXPECT_EQ(g.getDateTime(p + "when").time().msec(), 123);
    g.setDefault(p + "whenDef", when);
    EXPECT_EQ(g.getString(p + "whenDef"), QStringLiteral("2026-01-31T23:59:59Z"));
    g.change(p + "day", QDate(2026, 2, 1));
    EXPECT_EQ(g.getDate(p + "day"), QDate(2026, 2, 1));

    const struct {
        QList<QString> written;
        const char *stored; // null: written as a plain text below
        QList<QString> read;
    } lists[] = {{{"a", "b"}, "a;b;", {"a", "b"}}, {{}, ";", {}}};
    for (const auto &l : lists) {
        g.change(p + "list", l.written);
        EXPECT_EQ(g.getString(p + "list"), QLatin1String(l.stored));
        EXPECT_EQ(g.getStringList(p + "list", {QStringLiteral("def")}), l.read);
    }
    EXPECT_EQ(g.getStringList(p + "nolist", {QStringLiteral("def")}), QList<QString>{QStringLiteral("def")});
    g.change(p + "lines", QStringLiteral("line1\nline2"));
    EXPECT_EQ(g.getStringList(p + "lines"), (QList<QString>{"line1", "line2"}));
    g.change(p + "lines", QStringLiteral("a\nb;"));
    EXPECT_EQ(g.getStringList(p + "lines"), (QList<QString>{"a", "b;"}));

    for (const char *v : {"100%", "a %s b", "%1 %2", "50%%"}) {
        g.change(p + "pct", QString::fromUtf8(v));
        EXPECT_EQ(g.getString(p + "pct", QStringLiteral("x")), QString::fromUtf8(v));
    }
    // A '%' in a key stays literal: the key is not filled by the value.
    EXPECT_TRUE(g.change(QStringLiteral("qtest.edge.k%1"), QStringLiteral("v")));
    EXPECT_TRUE(g.exists(QStringLiteral("qtest.edge.k%1")));
    EXPECT_EQ(g.getString(QStringLiteral("qtest.edge.k%1")), QStringLiteral("v"));

    EXPECT_FALSE(g.isNull());
    const QStringList all = g.query(p + "*");
    EXPECT_TRUE(all.contains(p + "flag"));
    EXPECT_TRUE(g.removeAll(QStringLiteral("qtest.edge")));
    EXPECT_TRUE(g.query(p + "*").contains(p + "d")); // a default stays
    EXPECT_FALSE(g.exists(p + "flag"));
    EXPECT_TRUE(g.removeAll(QStringLiteral("qtest.nothing")));
    EXPECT_FALSE(g.change(QStringLiteral("#x"), QStringLiteral("1")));
}

TEST(Setting, PrivateHandleAndBinding) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("private.conf"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("own.key=7\n");
    f.close();
    QZavoSetting::global().change(QStringLiteral("qtest.only.global"), 11);
    QZavoSetting priv(file, QZavoSetting::ConfigFile);
    EXPECT_FALSE(priv.exists(QStringLiteral("qtest.only.global")));
    EXPECT_EQ(priv.getInt(QStringLiteral("qtest.only.global"), 3), 11);
    EXPECT_EQ(priv.getInt(QStringLiteral("own.key"), 3), 7);
    EXPECT_NE(priv, QZavoSetting::global());
    QZavoSetting copy = priv;
    EXPECT_EQ(copy, priv);
    EXPECT_FALSE(QZavoSetting::global().changeSettingsData(nullptr));
    EXPECT_TRUE(priv.change(QStringLiteral("own.key"), 8));
    EXPECT_TRUE(priv.hasChanges());
    {
        Capture capture;
        EXPECT_TRUE(priv.flush());
        const QRegularExpression lines(QStringLiteral("^Saving Settings...\nSettings saved with success \\(in \\d+ ms\\)!\n$"));
        EXPECT_TRUE(lines.match(QString::fromUtf8(Capture::seen)).hasMatch()) << Capture::seen.toStdString();
    }
    EXPECT_FALSE(priv.hasChanges());
    EXPECT_NE(readAll(file).indexOf("own.key=8\n"), -1);
    EXPECT_TRUE(priv.reset(QStringLiteral("own.key")));
    EXPECT_TRUE(priv.isDefault(QStringLiteral("own.key")));
    // A folder in the file's place: the save fails, says so, and keeps the changes.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file));
    {
        Capture capture;
        EXPECT_FALSE(priv.flush());
        EXPECT_NE(Capture::seen.indexOf("Failed to save settings!\n"), -1);
    }
    EXPECT_TRUE(priv.hasChanges());
}

// Runs this program again with one test and the given environment; answers its exit code.
int runChild(const QString &filter, const QStringList &env, const QString &wrapper = QString(),
             const QStringList &wrapperArgs = {}) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString &kv : env) e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QStringList args = {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + filter};
    if (wrapper.isEmpty())
        p.start(self, args);
    else
        p.start(wrapper, wrapperArgs + QStringList{self} + args);
    if (!p.waitForFinished(60000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(Setting, FilesAcrossProcesses) {
    QTemporaryDir dir;
    const QString s = dir.filePath(QStringLiteral("settings.conf")), c = dir.filePath(QStringLiteral("config.conf"));
    const QStringList env = {QStringLiteral("QTEST_SETTINGS=") + s, QStringLiteral("QTEST_CONFIG=") + c};
    ASSERT_EQ(runChild(QStringLiteral("DISABLED_SettingChild.Write"), env), 0);
    EXPECT_NE(readAll(s).indexOf("child.k=v 100%\n"), -1);
    EXPECT_EQ(readAll(c), QByteArray("<missing>"));
    ASSERT_EQ(runChild(QStringLiteral("DISABLED_SettingChild.Read"), env), 0);
}

TEST(DISABLED_SettingChild, Write) {
    const QString s = qEnvironmentVariable("QTEST_SETTINGS"), c = qEnvironmentVariable("QTEST_CONFIG");
    ASSERT_FALSE(s.isEmpty()) << "run by Setting.FilesAcrossProcesses";
    QZavoSetting &g = QZavoSetting::global();
    g.setFile(s, QZavoSetting::SettingsFile, QStringLiteral("default=1,tag=%1").arg(QStringLiteral("s")));
    g.setFile(c, QZavoSetting::ConfigFile, QStringLiteral("default=0,tag=%1").arg(QStringLiteral("c")));
    ASSERT_TRUE(g.change(QStringLiteral("s"), QStringLiteral("child.k"), QStringLiteral("v 100%")));
    ASSERT_FALSE(g.change(QStringLiteral("x"), QStringLiteral("child.other"), QStringLiteral("v")));
    ASSERT_TRUE(QZavoSetting::flushGlobalSettings());
}

TEST(DISABLED_SettingChild, Read) {
    const QString s = qEnvironmentVariable("QTEST_SETTINGS");
    ASSERT_FALSE(s.isEmpty()) << "run by Setting.FilesAcrossProcesses";
    QZavoSetting &g = QZavoSetting::global();
    g.setFile(s, QZavoSetting::SettingsFile, QStringLiteral("default=1,tag=s"));
    EXPECT_EQ(g.getString(QStringLiteral("child.k")), QStringLiteral("v 100%"));
    EXPECT_FALSE(g.exists(QStringLiteral("child.other")));
}

const char *const kSecret = "pr0xy-S3CRET-value";

TEST(Setting, SecretsNeverLeak) {
    QTemporaryDir dir;
    const QStringList env = {QStringLiteral("QTEST_SECRET_DIR=") + dir.path(),
                             QStringLiteral("ZK_DATA_PATH=") + dir.filePath(QStringLiteral("data")),
                             QStringLiteral("DBUS_SESSION_BUS_ADDRESS=")};
    ASSERT_EQ(runChild(QStringLiteral("DISABLED_SettingChild.Secret"), env), 0);
    const QString secrets = dir.filePath(QStringLiteral("data/secrets"));
    EXPECT_EQ(QFile(secrets).permissions() & 0x0077, QFileDevice::Permissions());
    for (const QFileInfo &info : QDir(dir.path()).entryInfoList(QDir::Files))
        EXPECT_EQ(readAll(info.filePath()).indexOf(kSecret), -1) << info.filePath().toStdString();
    EXPECT_NE(readAll(secrets).indexOf(kSecret), -1);
}

TEST(DISABLED_SettingChild, Secret) {
    const QString dir = qEnvironmentVariable("QTEST_SECRET_DIR");
    ASSERT_FALSE(dir.isEmpty()) << "run by Setting.SecretsNeverLeak or Setting.SecretsInKeyring";
    QZavoSetting &g = QZavoSetting::global();
    g.setFile(dir + "/settings.conf", QZavoSetting::SettingsFile, QStringLiteral("default=1,tag=s"));
    Capture capture;
    ASSERT_TRUE(g.changeSecret(QStringLiteral("net.proxy.password"), QString::fromLatin1(kSecret)));
    EXPECT_EQ(g.getSecretString(QStringLiteral("net.proxy.password")), QString::fromLatin1(kSecret));
    EXPECT_TRUE(g.getString(QStringLiteral("net.proxy.password")).isEmpty());
    EXPECT_FALSE(g.exists(QStringLiteral("net.proxy.password")));
    EXPECT_TRUE(g.query(QStringLiteral("net.*")).isEmpty());
    g.change(QStringLiteral("net.proxy.host"), QStringLiteral("h"));
    EXPECT_FALSE(g.changeSecret(QStringLiteral("bad\x01"), QString::fromLatin1(kSecret)));
    EXPECT_TRUE(QZavoSetting::flushGlobalSettings(true));
    EXPECT_NE(Capture::seen.indexOf("net.proxy.password"), -1); // the notice names the key
    EXPECT_EQ(Capture::seen.indexOf(kSecret), -1);
}

TEST(Setting, SecretsInKeyring) {
    // A private session bus with an unlocked keyring; the secret must be in it and in no file.
    for (const char *tool : {"dbus-run-session", "gnome-keyring-daemon", "secret-tool"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) << tool << " is missing";
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    const QString script = QStringLiteral(
        "set -e; echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null; \"$@\"; "
        "test \"$(secret-tool lookup key net.proxy.password)\" = '%1'").arg(QLatin1String(kSecret));
    const QStringList env = {QStringLiteral("QTEST_SECRET_DIR=") + dir.path(), QStringLiteral("HOME=") + home,
                             QStringLiteral("XDG_DATA_HOME=") + home + "/share",
                             QStringLiteral("XDG_RUNTIME_DIR=") + dir.path(),
                             QStringLiteral("ZK_DATA_PATH=") + dir.filePath(QStringLiteral("data"))};
    ASSERT_EQ(runChild(QStringLiteral("DISABLED_SettingChild.Secret"), env, QStringLiteral("dbus-run-session"),
                       {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh")}),
              0);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("data/secrets"))));
    for (const QFileInfo &info : QDir(dir.path()).entryInfoList(QDir::Files))
        EXPECT_EQ(readAll(info.filePath()).indexOf(kSecret), -1) << info.filePath().toStdString();
}

}  // namespace
