// Fuzzed argument lists and arguments files through the convert tool's parser and output names.
// Input: NUL-separated parts; the first is the arguments file, the others are arguments.
#include "cli/convert_tool.h"
#include "qtzavocore/qzavooptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

void setUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    static int argc = 1;
    static char name[] = "convert_args_fuzz";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    static QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QDir().mkpath(QStringLiteral("x"));
    QDir().mkpath(QStringLiteral("out"));
    for (const char *f : {"a.wav", "b.mp3", "x/a.wav", "take", "song.live.wav", "n\xc3\xa4me.wav"}) {
        QFile file(QString::fromUtf8(f));
        if (file.open(QIODevice::WriteOnly)) file.write("RIFF");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    setUpOnce();
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    if (parts.size() > 64) return 0;
    QStringList arguments{QStringLiteral("zavoaudio")};
    for (qsizetype i = 1; i < parts.size(); ++i) arguments.append(QString::fromUtf8(parts[i]));
    QCommandLineParser parser;
    QZavo::addConvertOptions(parser);
    parser.parse(arguments);
    QStringList skipped;
    const QStringList extra =
        QZavo::argumentsFromJson(parts.value(0), parser, QStringLiteral("convert"), QZavo::refusedFileOptions(), &skipped);
    for (const QString &name : skipped)
        if (QZavo::refusedFileOptions().contains(name) == false) __builtin_trap();
    if (!extra.isEmpty() && !parser.parse(arguments + extra)) return 0;
    if (parser.isSet(QStringLiteral("recursive"))) return 0;  // would walk the whole file system
    QZavo::ConvertOptions options;
    const QZavo::ConvertParseResult result = QZavo::evaluateConvertOptions(parser, &options);
    if (result.action == QZavo::Run && options.outputs.isEmpty()) __builtin_trap();
    return 0;
}
