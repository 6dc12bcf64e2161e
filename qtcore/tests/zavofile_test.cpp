// QZavoFile, QZavoAudioFile and the conversions between names and devices.
#include "qtzavocore/qzavo.h"
#include "qtzavocore/qzavoaudiosignal.h"
#include "qtzavocore/qzavofile.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "zavokit/zk_io.h"
#include "zavokit/zk_notify.h"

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

QByteArray pattern(int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = char(i * 7 + 3);
    return b;
}

// A sox-made WAV; the test fails when sox is missing.
QString soxWav(const QTemporaryDir &dir, const QString &name, const QStringList &format, double seconds) {
    const QString path = dir.filePath(name);
    QStringList args = {"-n"};
    args << format << path << "synth" << QString::number(seconds) << "sine" << "440" << "sine" << "660";
    QProcess sox;
    sox.start("sox", args);
    if (!sox.waitForFinished(30000) || sox.exitCode() != 0) return QString();
    return path;
}

// Floats of a file as sox decodes them.
std::vector<float> soxFloats(const QString &path) {
    QProcess sox;
    sox.start("sox", {path, "-t", "f32", "-e", "floating-point", "-"});
    if (!sox.waitForFinished(30000) || sox.exitCode() != 0) return {};
    const QByteArray out = sox.readAllStandardOutput();
    std::vector<float> v(size_t(out.size()) / 4);
    std::memcpy(v.data(), out.constData(), v.size() * 4);
    return v;
}

struct ExposedAudioFile : QZavoAudioFile {
    using QZavoAudioFile::QZavoAudioFile;
    using QZavoAudioFile::readData;
};

}  // namespace

TEST(ZavoFile, OpenModesAndOptionTexts) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f.bin");
    writeBytes(path, pattern(300));
    struct Case {
        QIODevice::OpenMode mode;
        QString options;
        int kitMode;  // 0: the open fails
    };
    const Case cases[] = {
        {QIODevice::ReadOnly, {}, 2},
        {QIODevice::ReadWrite, {}, 6},
        {QIODevice::WriteOnly, {}, 14},
        {QIODevice::WriteOnly | QIODevice::Append, {}, 14},
        {QIODevice::Append, {}, 22},
        {QIODevice::ReadOnly, "buffered=0", 2},   // "r[buffered=0]"
        {QIODevice::ReadOnly, "w[buffered=0]", 14}, // the whole mode text
        {QIODevice::ReadOnly, "rw[buffered=1]", 6},
        {QIODevice::ReadOnly, "bogus", 2},        // "r[bogus]": an unknown option is ignored
        {QIODevice::ReadOnly, "x[y]", 0},         // taken whole: not a mode
    };
    for (const Case &c : cases) {
        writeBytes(path, pattern(300));
        QZavoFile file(path);
        const bool opened = file.open(c.mode, c.options);
        EXPECT_EQ(opened, c.kitMode != 0) << c.options.toStdString();
        if (opened) {
            EXPECT_EQ(ZKIO_CurrentOpenMode(file.internalFilePointer()), c.kitMode) << c.options.toStdString();
        }
        EXPECT_FALSE(file.open(c.mode, c.options));  // already open
    }
    QZavoFile unnamed;
    EXPECT_FALSE(unnamed.open(QIODevice::ReadOnly));
    EXPECT_EQ(unnamed.size(), 0);
    char c;
    EXPECT_EQ(unnamed.read(&c, 1), -1);
}

TEST(ZavoFile, WrappedHandlesKeepTheirMode) {
    QTemporaryDir dir;
    const QString path = dir.filePath("w.bin");
    writeBytes(path, pattern(50));
    const QByteArray name = path.toUtf8();
    struct Case {
        const char *kitMode;
        QIODevice::OpenMode qt;
    };
    const Case cases[] = {{"r", QIODevice::ReadOnly},
                          {"u", QIODevice::ReadWrite},
                          {"w", QIODevice::ReadWrite | QIODevice::Truncate},
                          {"a", QIODevice::ReadWrite | QIODevice::Append}};
    for (const Case &c : cases) {
        writeBytes(path, pattern(50));
        _HFile *h = ZKIO_Open(name.constData(), c.kitMode);
        ASSERT_NE(h, nullptr);
        QZavoFile file(h, false);
        EXPECT_TRUE(file.isOpen()) << c.kitMode;
        EXPECT_EQ(file.openMode(), c.qt) << c.kitMode;
        if (c.qt == QIODevice::ReadOnly) {
            // The peeked first byte is still there.
            EXPECT_EQ(file.read(3), pattern(3));
        }
        file.close();
        ZKIO_CloseFile(h);
    }
    QZavoFile none(nullptr, true);
    EXPECT_FALSE(none.isOpen());

    // A borrowed handle reopens in its own mode only; an owned one not at all once closed.
    _HFile *h = ZKIO_Open(name.constData(), "u");
    {
        QZavoFile borrowed(h, false);
        EXPECT_FALSE(borrowed.open(QIODevice::ReadWrite));
        borrowed.close();
        EXPECT_FALSE(borrowed.open(QIODevice::ReadOnly));
        EXPECT_TRUE(borrowed.open(QIODevice::ReadWrite));
    }
    {
        QZavoFile owned(h, true);
        EXPECT_FALSE(owned.open(QIODevice::ReadWrite));
        owned.close();
        EXPECT_EQ(owned.internalFilePointer(), nullptr);
        EXPECT_FALSE(owned.open(QIODevice::ReadWrite));
    }
}

TEST(ZavoFile, ReadSeekCopyAndNames) {
    QTemporaryDir dir;
    const QString path = dir.filePath("c.bin");
    const QByteArray bytes = pattern(300);
    writeBytes(path, bytes);
    QZavoFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), 300);
    EXPECT_FALSE(file.isSequential());
    EXPECT_TRUE(file.seek(290));
    EXPECT_EQ(file.readAll(), bytes.mid(290));
    EXPECT_EQ(file.metaFilename(), path);

    const QString out = dir.filePath("out.bin");
    EXPECT_EQ(file.copyTo(out, 0, 0), -1);
    EXPECT_EQ(file.copyTo(out, 0, -1), 300);
    EXPECT_EQ(fileBytes(out), bytes);
    EXPECT_EQ(file.copyTo(out, 100, 50), 50);
    EXPECT_EQ(fileBytes(out), bytes.mid(100, 50));
    EXPECT_EQ(QZavoFile().copyTo(out, 0, -1), -1);

    EXPECT_TRUE(QZavoFile::exists(path));
    EXPECT_TRUE(QZavoFile::exists(dir.path()));
    EXPECT_FALSE(QZavoFile::exists(dir.filePath("missing")));
    EXPECT_EQ(QZavoFile::composeFileName("/a/b", "name", "wav"), "/a/b/name.wav");
    EXPECT_EQ(QZavoFile::composeFileName("/a/b/", "name", ".wav"), "/a/b/name.wav");
    EXPECT_EQ(QZavoFile::composeFileName("", "name", ""), "name");
}

TEST(ZavoAudioFile, Int16FramesAndModes) {
    QTemporaryDir dir;
    const QString wav = soxWav(dir, "s16.wav", {"-r", "8000", "-c", "2", "-b", "16"}, 0.1);
    ASSERT_FALSE(wav.isEmpty()) << "sox is required";
    ExposedAudioFile file(wav, QString(), QZavoAudioFile::Int16);
    EXPECT_EQ(file.frameSize(), 0);  // no format until open
    EXPECT_EQ(file.numSamples(), -1);
    EXPECT_EQ(file.size(), -1);
    EXPECT_FALSE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.frameSize(), 4);
    EXPECT_EQ(file.numChannels(), 2);
    EXPECT_EQ(file.sampleRate(), 8000);
    EXPECT_EQ(file.numSamples(), 800);
    EXPECT_EQ(file.size(), 4 * 800);
    char buffer[16];
    EXPECT_EQ(file.readData(buffer, 10), 8);
    EXPECT_EQ(file.readData(buffer, 3), 0);
    EXPECT_TRUE(file.isSequential());
    // The rest, then the end.
    const std::vector<float> reference = soxFloats(wav);
    ASSERT_EQ(reference.size(), 1600u);
    std::vector<short> rest(1596);
    EXPECT_EQ(file.readData(reinterpret_cast<char *>(rest.data()), qint64(rest.size() * 2)), qint64(rest.size() * 2));
    for (size_t i = 0; i < rest.size(); ++i) ASSERT_EQ(rest[i], short(std::lround(reference[i + 4] * 32768.0f))) << i;
    EXPECT_EQ(file.readData(buffer, 8), 0);
    file.close();
    EXPECT_EQ(file.numChannels(), 0);
    // Reopening starts again at the beginning.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    short first[2];
    EXPECT_EQ(file.readData(reinterpret_cast<char *>(first), 4), 4);
    EXPECT_EQ(first[0], short(std::lround(reference[0] * 32768.0f)));
    EXPECT_FALSE(QZavoAudioFile(QString(), QString(), QZavoAudioFile::Float).open(QIODevice::ReadOnly));
    EXPECT_DOUBLE_EQ(QZavoAudioFile::duration(wav, QString()), 0.1);
    EXPECT_EQ(QZavoAudioFile::duration(dir.filePath("missing.wav"), QString()), -1.0);
}

TEST(ZavoAudioFile, WritesFloatsThatReadBack) {
    QTemporaryDir dir;
    const QString out = dir.filePath("w.wav");
    QZavoAudioFile writer(out, "WAV[nbits=32,float]", QZavoAudioFormat(16000, 1, 32));
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    QList<float> samples;
    for (int i = 0; i < 1000; ++i) samples.append(float(i % 100) / 128.0f);
    EXPECT_EQ(writer.writeSamples(samples), 4000);
    writer.close();
    QZavoAudioFile reader(out, QString(), QZavoAudioFile::Float);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    EXPECT_EQ(reader.numSamples(), 1000);
    QByteArray all = reader.readAll();
    ASSERT_EQ(all.size(), 4000);
    EXPECT_EQ(std::memcmp(all.constData(), samples.constData(), 4000), 0);
}

TEST(ZavoAudioFile, ConvertBetweenNamesAndDevices) {
    QTemporaryDir dir;
    const QString wav = soxWav(dir, "in.wav", {"-r", "22050", "-c", "2", "-b", "24"}, 0.2);
    ASSERT_FALSE(wav.isEmpty()) << "sox is required";
    const std::vector<float> reference = soxFloats(wav);
    ASSERT_FALSE(reference.empty());
    const QByteArray bytes = fileBytes(wav);

    // Name to name, with both outputs.
    QZavoAudioFormat format;
    double seconds = 0.0;
    const QString a = dir.filePath("a.wav");
    ASSERT_TRUE(QZavoAudioFile::convert(wav, "AUTO", a, "WAV", format, seconds));
    EXPECT_EQ(format.sampleRate(), 22050);
    EXPECT_EQ(format.numChannels(), 2);
    EXPECT_DOUBLE_EQ(seconds, 0.2);
    EXPECT_EQ(soxFloats(a), reference);

    // Device to name.
    QBuffer source;
    source.setData(bytes);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString b = dir.filePath("b.wav");
    ASSERT_TRUE(QZavoAudioFile::convert(&source, "AUTO", b, "WAV", seconds));
    EXPECT_EQ(soxFloats(b), reference);

    // Name to device, and device to device. An open readable device exists: the overwrite
    // question is answered yes.
    struct YesToOverwrite {
        static int answer(_EVENT_NOTIFICATION *, void *) { return 1; }
        YesToOverwrite() { ZKNOTIFY_AddDefaultHandler(answer, this, 0); }
        ~YesToOverwrite() { ZKNOTIFY_DelDefaultHandler(answer, this); }
    } yes;
    QBuffer target;
    ASSERT_TRUE(target.open(QIODevice::ReadWrite));
    ASSERT_TRUE(QZavoAudioFile::convert(wav, "AUTO", &target, "WAV"));
    const QString c = dir.filePath("c.wav");
    writeBytes(c, target.data());
    EXPECT_EQ(soxFloats(c), reference);
    source.seek(0);
    QBuffer target2;
    ASSERT_TRUE(target2.open(QIODevice::ReadWrite));
    ASSERT_TRUE(QZavoAudioFile::convert(&source, "AUTO", &target2, "WAV", format));
    EXPECT_EQ(target2.data(), target.data());

    // Refusals: no destination format, a missing source, an empty source name.
    EXPECT_FALSE(QZavoAudioFile::convert(wav, "AUTO", dir.filePath("x.wav"), QString()));
    EXPECT_FALSE(QZavoAudioFile::convert(dir.filePath("missing.wav"), "AUTO", dir.filePath("y.wav"), "WAV"));
    EXPECT_FALSE(QZavoAudioFile::convert(QString(), "AUTO", dir.filePath("z.wav"), "WAV"));
}
