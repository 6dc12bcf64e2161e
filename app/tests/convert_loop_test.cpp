// The conversion loop in-process: refusals half-way, and every writable format of the catalogue.
#include "cli/convert_tool.h"
#include "qtzavocore/qzavoformatdatabase.h"
#include "zavokit/zk_notify.h"
#include "zavosignal/audio_notify.h"
#include "zavosignal/audio_wholefile.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace QZavo;

namespace {

constexpr int kRate = 48000;
constexpr int kFrames = kRate * 3;

QString makeTone(const QString &path) {
    std::vector<int16_t> samples(size_t(kFrames) * 2);
    for (int i = 0; i < kFrames; ++i) {
        samples[size_t(i) * 2] = int16_t(12000 * std::sin(2 * M_PI * 440 * i / kRate));
        samples[size_t(i) * 2 + 1] = int16_t(9000 * std::sin(2 * M_PI * 660 * i / kRate));
    }
    EXPECT_TRUE(AUDIO_SaveBuffer16(path.toUtf8().constData(), "WAVPCM[sr=48000,nc=2]", samples.data(), kFrames));
    return path;
}

int refuseHalfway(_EVENT_NOTIFICATION *event, void *) {
    if (event->kind != AUDIOCONVERT_PROGRESS || !event->payload1 || !event->payload2) return 1;
    const int64_t done = *static_cast<int64_t *>(event->payload1), total = *static_cast<int64_t *>(event->payload2);
    return done * 2 >= total ? 0 : 1;
}

TEST(ConvertLoop, RefusedHalfwayLeavesNoOutput) {
    QTemporaryDir dir;
    const QString root = dir.path();
    const QString input = makeTone(root + "/a.wav");
    QFile existing(root + "/keep.wav");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    ASSERT_EQ(ZKNOTIFY_AddDefaultHandler(refuseHalfway, nullptr, 0), 1);
    for (bool overwrite : {false, true}) {
        ConvertOptions options;
        options.silent = true;
        options.allowOverwrite = overwrite;
        options.outputs.insert(input, root + (overwrite ? "/keep.wav" : "/new.wav"));
        EXPECT_EQ(runConversions(&options), -1);
    }
    ZKNOTIFY_DelDefaultHandler(refuseHalfway, nullptr);
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.wav", "keep.wav"}));
    QFile keep(root + "/keep.wav");
    ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
    EXPECT_EQ(keep.readAll(), "keep");
}

TEST(ConvertLoop, InterruptRefusesTheNextNotice) {
    QTemporaryDir dir;
    const QString input = makeTone(dir.path() + "/a.wav");
    ConvertOptions options;
    options.silent = true;
    options.outputs.insert(input, dir.path() + "/b.wav");
    ASSERT_EQ(ZKNOTIFY_AddDefaultHandler(convertNotificationHandler, &options, 0), 1);
    setConversionInterrupted(true);
    EXPECT_EQ(runConversions(&options), -1);
    setConversionInterrupted(false);
    ZKNOTIFY_DelDefaultHandler(convertNotificationHandler, &options);
    EXPECT_FALSE(QFile::exists(dir.path() + "/b.wav"));
}

QByteArray peerDecode(const QString &file, const QString &args) {
    const QString out = file + ".peer.raw";
    const QString cmd = QStringLiteral("sox -q -D %1 -t raw -e signed-integer -b 16 '%2' 2>/dev/null").arg(args, out);
    if (std::system(cmd.toUtf8().constData()) != 0) return QByteArray("sox failed");
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

TEST(ConvertLoop, EveryWritableTagConverts) {
    QTemporaryDir dir;
    const QString root = dir.path();
    const QString input = makeTone(root + "/src.wav");
    const QByteArray source = peerDecode(input, QStringLiteral("'%1'").arg(input));
    ASSERT_EQ(source.size(), kFrames * 4) << "sox must be installed";
    // Lossless tags that sox decodes, with the sox arguments that read them.
    const QMap<QString, QString> peers{
        {"WAVPCM", "'%1'"},
        {"WAVFLT", "'%1'"},
        {"PCM", "-t raw -e signed-integer -b 16 -r 48000 -c 2 '%1'"},
        {"PCMBE", "-t raw -e signed-integer -b 16 -B -r 48000 -c 2 '%1'"},
        {"PCM24", "-t raw -e signed-integer -b 24 -r 48000 -c 2 '%1'"},
        {"PCM32", "-t raw -e signed-integer -b 32 -r 48000 -c 2 '%1'"},
        {"PCMFLT", "-t raw -e floating-point -b 32 -r 48000 -c 2 '%1'"},
    };
    int converted = 0, refused = 0;
    for (const QZavoFormatDatabase::Filter &filter : QZavoFormatDatabase().filters()) {
        for (const QZavoFormatDatabase::Tag &tag : filter.writerTags()) {
            const QString out = root + "/out_" + tag.formatTag() + "." + tag.extension();
            ConvertOptions options;
            options.silent = true;
            options.toFormat = tag.formatTag();
            options.outputs.insert(input, out);
            // A writer may refuse this signal's description (GSM and G.721 take 8 kHz mono, several
            // libsndfile containers mono only); the refusal must leave no file behind.
            if (runConversions(&options) != 0) {
                EXPECT_FALSE(QFile::exists(out)) << tag.formatTag().toStdString();
                ++refused;
                continue;
            }
            ASSERT_GT(QFile(out).size(), 0) << tag.formatTag().toStdString();
            ++converted;
            if (peers.contains(tag.formatTag())) {
                EXPECT_EQ(peerDecode(out, peers.value(tag.formatTag()).arg(out)), source) << tag.formatTag().toStdString();
            }
            // Every written file reads back through the library with the source's length; files
            // without a header are read with their format named.
            const bool headerless = !(filter.type() & QZavoFormatDatabase::FileFilter);
            const QByteArray readFormat =
                headerless ? QStringLiteral("%1[sr=48000,nc=2]").arg(tag.formatTag()).toUtf8() : QByteArray("AUTO");
            _audio_format format{};
            const int64_t frames = AUDIO_FileNumSamplesEx(out.toUtf8().constData(),
                                                          readFormat.constData(),
                                                          &format);
            // Coded formats may pad to whole blocks or frames, but never lose audio.
            if (peers.contains(tag.formatTag())) {
                EXPECT_EQ(frames, kFrames) << tag.formatTag().toStdString();
            } else if (frames >= 0) {
                EXPECT_GE(frames, kFrames) << tag.formatTag().toStdString();
                EXPECT_LE(frames, kFrames + 8192) << tag.formatTag().toStdString();
            }
        }
    }
    EXPECT_GE(converted, 10);
    EXPECT_GT(converted, refused); // refusals are formats for mono or 8 kHz speech only
}

}  // namespace

namespace {

QByteArray readFile(const QString &name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Files written by sox and ffmpeg convert to float WAV equal to the peer's own float decode.
TEST(ConvertLoop, PeerFilesConvertToTheirDecode) {
    QTemporaryDir dir;
    const QString root = dir.path();
    const QString synth = "-n -r 44100 -c 2 %1 '%2' synth 3 sine 300 sine 500 vol 0.7";
    const struct {
        const char *name;
        QString make;
    } cases[] = {
        {"s16.wav", "sox -q -D " + synth.arg("-b 16")},
        {"s24.wav", "sox -q -D " + synth.arg("-b 24")},
        {"s32.wav", "sox -q -D " + synth.arg("-b 32")},
        {"f32.wav", "sox -q -D " + synth.arg("-e floating-point -b 32")},
        {"u8.wav", "sox -q -D " + synth.arg("-b 8")},
        {"ff24.wav", "ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=300:duration=3 -ac 2 -c:a pcm_s24le '%2'"},
    };
    for (const auto &c : cases) {
        const QString in = root + "/" + c.name;
        ASSERT_EQ(std::system(QString(c.make).replace("%2", in).toUtf8().constData()), 0) << "sox and ffmpeg must be installed";
        const QString out = in + ".out.wav";
        ConvertOptions options;
        options.silent = true;
        options.toFormat = "WAVFLT";
        options.outputs.insert(in, out);
        ASSERT_EQ(runConversions(&options), 0) << c.name;
        const QString cmd = QStringLiteral("sox -q -D '%1' -t raw -e floating-point -b 32 '%1.peer' && "
                                           "sox -q -D '%2' -t raw -e floating-point -b 32 '%2.peer'")
                                .arg(in, out);
        ASSERT_EQ(std::system(cmd.toUtf8().constData()), 0);
        const QByteArray expected = readFile(in + ".peer");
        EXPECT_GT(expected.size(), 0);
        const QByteArray got = readFile(out + ".peer");
        ASSERT_EQ(got.size(), expected.size()) << c.name;
        if (std::string(c.name) != "s32.wav") {
            EXPECT_EQ(got, expected) << c.name;
            continue;
        }
        // 32-bit integers do not fit a float: each side rounds once, so they agree within a step.
        const auto *a = reinterpret_cast<const float *>(got.constData());
        const auto *b = reinterpret_cast<const float *>(expected.constData());
        float worst = 0;
        for (qsizetype i = 0; i < got.size() / 4; ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
        EXPECT_LE(worst, 1.0f / (1 << 24)) << c.name;
    }
}

}  // namespace
