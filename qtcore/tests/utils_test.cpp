#include "qtzavocore/qzavoutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace {

void touch(const QString &path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

TEST(Utils, NameKinds) {
    const struct {
        const char *name;
        QZavo::FileNameKind kind;
        const char *type;
    } cases[] = {{"/a/b.wav", QZavo::UnknownKind, "unknown"},
                 {"", QZavo::UnknownKind, "unknown"},
                 {"file:///a.wav", QZavo::FileKind, "file"},
                 {"zip:///m/a.zip|b.wav", QZavo::ArchiveKind, "archive"},
                 {"tar.gz://x", QZavo::ArchiveKind, "archive"},
                 {"https://h/a.mp3", QZavo::RemoteUrlKind, "remote_url"},
                 {"stream:///a.mka|stream=2", QZavo::StreamKind, "stream"},
                 {"popen://ls", QZavo::UnknownKind, "unknown"},
                 {"gzip:///a.wav.gz", QZavo::CompressedFileKind, "compressed_file"},
                 {"ddp:///d|track=3", QZavo::DdpKind, "ddp"},
                 {"ZIP://a", QZavo::UnknownKind, "unknown"}};
    for (const auto &c : cases) {
        EXPECT_EQ(QZavoUtils::getFilenameKind(QString::fromUtf8(c.name)), c.kind) << c.name;
        EXPECT_EQ(QZavoUtils::getFilenameType(QString::fromUtf8(c.name)), QString::fromUtf8(c.type)) << c.name;
    }
    EXPECT_EQ(QZavoUtils::getFilenameKindLabel(QZavo::RemoteUrlKind), QStringLiteral("remote url"));
}

TEST(Utils, AddParamToAudioFormat) {
    const char *cases[][3] = {{"wav", "br=128", "wav[br=128]"},
                              {"mp3[br=128,q=2]", "br=192", "mp3[q=2,br=192]"},
                              {"x[mono=1]", "mono", "x[mono]"},
                              {"WAVPCM", "skipmetadata=1", "WAVPCM[skipmetadata=1]"},
                              {"WAVPCM[skipmetadata=1]", "skipregions=1", "WAVPCM[skipmetadata=1,skipregions=1]"},
                              {"a[x=1]:B[y=2]", "y=3", "a[x=1]:B[y=3]"}};
    for (const auto &c : cases)
        EXPECT_EQ(QZavoUtils::addParamToAudioFormat(QString::fromUtf8(c[0]), QString::fromUtf8(c[1])),
                  QString::fromUtf8(c[2]));
}

TEST(Utils, AbsoluteNameResolvesTheFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    const QString canonical = QDir(dir.path()).canonicalPath();
    EXPECT_EQ(QZavoUtils::absoluteName(QStringLiteral("sub/../out.wav"), dir.path()), canonical + "/out.wav");
    EXPECT_EQ(QZavoUtils::absoluteName(canonical + "/sub/x.wav", QStringLiteral("/")), canonical + "/sub/x.wav");
}

class Expand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = QDir(dir.path()).canonicalPath();
        QDir d(root);
        ASSERT_TRUE(d.mkpath("sub/deeper") && d.mkpath(".hidden") && d.mkpath("with space"));
        for (const char *f : {"b.wav", "A.wav", "c.mp3", "sub/d.wav", "sub/deeper/e.wav", ".hidden/h.wav",
                              "with space/s.wav"})
            touch(root + "/" + f);
    }
    QTemporaryDir dir;
    QString root;
};

TEST_F(Expand, FilesPatternsAndSchemes) {
    EXPECT_EQ(QZavoUtils::expandFileNames(QStringLiteral("b.wav"), root), QList<QString>{root + "/b.wav"});
    EXPECT_EQ(QZavoUtils::expandFileNames(QStringLiteral("*.wav"), root),
              (QList<QString>{root + "/A.wav", root + "/b.wav"}));
    EXPECT_EQ(QZavoUtils::expandFileNames(QStringLiteral("zip:///a.zip|x.wav"), root),
              QList<QString>{QStringLiteral("zip:///a.zip|x.wav")});
    const QString url = QUrl::fromLocalFile(root + "/with space/s.wav").toString(QUrl::FullyEncoded);
    ASSERT_TRUE(url.contains("%20"));
    EXPECT_EQ(QZavoUtils::expandFileNames(url, root), QList<QString>{root + "/with space/s.wav"});
    EXPECT_TRUE(QZavoUtils::expandFileNames(QStringLiteral("missing/*.wav"), root).isEmpty());
    EXPECT_TRUE(QZavoUtils::expandFileNames(QStringLiteral("*.flac"), root).isEmpty());
}

TEST_F(Expand, RecursiveSkipsHiddenFoldersAndEndsLinkLoops) {
    ASSERT_TRUE(QFile::link(root + "/sub", root + "/sub/deeper/loop"));
    const QList<QString> got = QZavoUtils::expandFileNames(QStringLiteral("*.wav"), true, root);
    EXPECT_EQ(got, (QList<QString>{root + "/A.wav", root + "/b.wav", root + "/sub/d.wav", root + "/sub/deeper/e.wav",
                                   root + "/with space/s.wav"}));
}

TEST_F(Expand, ListFormDropsDuplicates) {
    const QList<QString> got =
        QZavoUtils::expandFileNames(QList<QString>{QStringLiteral("b.wav"), QStringLiteral("*.wav")}, root);
    EXPECT_EQ(got, (QList<QString>{root + "/b.wav", root + "/A.wav"}));
}

}  // namespace
