#include "qtzavocore/qzavoinifile.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

TEST(IniFile, MissingFileThenFirstValue) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.ini"));
    QZavoIniFile ini(path);
    EXPECT_FALSE(ini.isValid());
    EXPECT_EQ(ini.value(QStringLiteral("s"), QStringLiteral("k"), 5), QVariant(5));
    EXPECT_TRUE(ini.sections().isEmpty());
    ini.setValue(QStringLiteral("s"), QStringLiteral("k"), 3);
    EXPECT_TRUE(ini.isValid());
    EXPECT_TRUE(ini.hasChanges());
    EXPECT_TRUE(ini.save());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(ini.hasChanges());

    QZavoIniFile other;
    other.setValue(QStringLiteral("s"), QStringLiteral("list"), QStringList{QStringLiteral("a")});
    other.setValue(QStringLiteral("s"), QStringLiteral("bytes"), QByteArray("x"));
    EXPECT_TRUE(other.isValid());
    EXPECT_FALSE(other.hasChanges());
    EXPECT_TRUE(other.save()); // nothing to save, even without a name
    other.setValue(QStringLiteral("s"), QStringLiteral("k"), 1);
    EXPECT_FALSE(other.save(QString()));
    EXPECT_FALSE(other.save());
    EXPECT_TRUE(other.hasChanges());
}

TEST(IniFile, TypedRoundTripAndClear) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    {
        QZavoIniFile ini(path);
        ini.setValue(QStringLiteral("Main"), QStringLiteral("big"), qlonglong(5000000000LL));
        ini.setValue(QStringLiteral("Main"), QStringLiteral("neg"), -12);
        ini.setValue(QStringLiteral("Main"), QStringLiteral("f"), 0.25);
        ini.setValue(QStringLiteral("Main"), QStringLiteral("b"), true);
        ini.setValue(QStringLiteral("Text"), QStringLiteral("name"), QString::fromUtf8("caf\xc3\xa9 100%"));
        ini.setValue(QStringLiteral("Text"), QStringLiteral("day"), QDate(2026, 1, 31));
        ini.setValue(QStringLiteral("Text"), QStringLiteral("padded"), QStringLiteral(" x "));
    } // saved by the destructor
    QZavoIniFile ini(path);
    ASSERT_TRUE(ini.isValid());
    EXPECT_EQ(ini.value(QStringLiteral("Main"), QStringLiteral("big")), QVariant(qlonglong(5000000000LL)));
    EXPECT_EQ(ini.value(QStringLiteral("Main"), QStringLiteral("neg")), QVariant(qlonglong(-12)));
    EXPECT_EQ(ini.value(QStringLiteral("Main"), QStringLiteral("f")), QVariant(0.25));
    EXPECT_TRUE(ini.value(QStringLiteral("Main"), QStringLiteral("b")).toBool());
    EXPECT_EQ(ini.value(QStringLiteral("Text"), QStringLiteral("name")), QVariant(QString::fromUtf8("caf\xc3\xa9 100%")));
    EXPECT_EQ(ini.value(QStringLiteral("Text"), QStringLiteral("day")), QVariant(QStringLiteral("2026-01-31")));
    EXPECT_EQ(ini.value(QStringLiteral("Text"), QStringLiteral("padded")), QVariant(QStringLiteral(" x ")));
    EXPECT_EQ(ini.sections(), (QStringList{"Main", "Text"}));
    EXPECT_EQ(ini.keys(QStringLiteral("Main")), (QStringList{"big", "neg", "f", "b"}));
    EXPECT_TRUE(ini.contains(QStringLiteral("main"), QStringLiteral("BIG")));
    EXPECT_FALSE(ini.contains(QStringLiteral("none")));

    // python3's configparser reads the same values.
    QProcess py;
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import configparser,sys\nc=configparser.ConfigParser(interpolation=None)\n"
                             "c.read(sys.argv[1],encoding='utf-8')\n"
                             "print(c['Main']['big'],c['Main']['neg'],c['Main'].getfloat('f'),"
                             "c['Main'].getboolean('b'),c['Text']['name'],c['Text']['day'],sep='|')"),
              path});
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(),
              QString::fromUtf8("5000000000|-12|0.25|True|caf\xc3\xa9 100%|2026-01-31"));

    ini.setValue(QStringLiteral("Main"), QStringLiteral("neg"), 1);
    ini.clear();
    EXPECT_FALSE(ini.isValid());
    EXPECT_TRUE(ini.hasChanges());
    ini.setValue(QStringLiteral("Only"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_TRUE(ini.save());
    QZavoIniFile after(path);
    EXPECT_EQ(after.sections(), QStringList{QStringLiteral("Only")});
}

TEST(IniFile, BadFilesAreNotValid) {
    QTemporaryDir dir;
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {{"binary.ini", QByteArray("[a]\nk=\0x", 8)},
                 {"broken.ini", "[a\nk=1\n"},
                 {"big.ini", QByteArray(17 << 20, 'a')},
                 {"noequals.ini", "[a]\njust text\n"}};
    for (const auto &c : cases) {
        const QString path = dir.filePath(QLatin1String(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        QZavoIniFile ini(path);
        EXPECT_FALSE(ini.isValid()) << c.name;
        EXPECT_EQ(ini.value(QStringLiteral("a"), QStringLiteral("k"), 7), QVariant(7));
    }
    // Duplicate keys: the first counts; a 1 MiB line is read whole.
    const QString dup = dir.filePath(QStringLiteral("dup.ini"));
    QFile f(dup);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[a]\nk=1\nk=2\nlong=" + QByteArray(1 << 20, 'x') + "\n");
    f.close();
    QZavoIniFile ini(dup);
    EXPECT_EQ(ini.value(QStringLiteral("a"), QStringLiteral("k")), QVariant(qlonglong(1)));
    EXPECT_EQ(ini.value(QStringLiteral("a"), QStringLiteral("long")).toString().size(), 1 << 20);
}

}  // namespace
