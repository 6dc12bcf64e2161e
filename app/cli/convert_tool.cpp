#include "cli/convert_tool.h"

#include "cli/app_version.h"
#include "qtzavocore/qzavoformatdatabase.h"
#include "qtzavocore/qzavooptions.h"
#include "qtzavocore/qzavoutils.h"
#include "zavokit/zk_notify.h"
#include "zavosignal/audio_notify.h"
#include "zavosignal/audio_wholefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>

namespace QZavo {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void onInterruptSignal(int) {
    g_interrupted = 1;
}

void printErr(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// A name's local path: plain paths unchanged, file:// names decoded.
QString localPath(const QString &name) {
    if (QZavoUtils::getFilenameKind(name) == FileKind) return QUrl(name).toLocalFile();
    return name;
}

QString relativeToCurrent(const QString &name) {
    return QDir::current().relativeFilePath(name);
}

QString examplesText(const QString &command) {
    static const char *const examples[][2] = {
        {"Example 1: Convert a file called 'audio.wav' to a CAF PCM format file called 'audio.caf'",
         " audio.wav --to CAFPCM -o audio.caf"},
        {"Example 2: Convert a RAW file with 16-bit PCM samples, 16 kHz sampling rate and 1 channel into a pcm wav "
         "file.",
         " --from \"PCM[sr=16000,nc=1]\" audio.pcm --to WAVPCM"},
        {"Example 3: Convert a pcm wav file (16 kHz, mono) to a pcm wav file named audio_stereo.wav and changing the "
         "signal format to 44.1kHz stereo.",
         " audio.wav --to \"WAVPCM:FMTCONV[sr=44100,nc=2]\" --output audio_stereo.wav"},
        {"Example 4: Convert a WAVPCM file (44.1 kHz, stereo) into a MP3 file encoded at 128 kbps.",
         " audio.wav --to \"MP3[bitrate=128]\""},
        {"Example 5: Convert all wav files from the current folder to FLAC in a destination folder called "
         "'flac_audios'.",
         " *.wav --to FLAC --output flac_audios"},
        {"Example 6: Convert all flac files in 'flac_audios' folder to MP3 in the current folder.",
         " flac_audios/*.flac --to MP3"},
        {"Example 7: Convert all wav, mp3 files from the current folder to CAFPCM in the same folder.",
         " *.mp3 *.wav --to CAFPCM"}};
    QString text;
    for (const auto &e : examples)
        text += QString::fromUtf8(e[0]) + QLatin1Char('\n') + QStringLiteral("           $ ") + command +
                QString::fromUtf8(e[1]) + QStringLiteral("\n\n");
    return text;
}

ConvertParseResult error(const QString &message) {
    return ConvertParseResult{Error, message};
}

}  // namespace

bool conversionInterrupted() {
    return g_interrupted != 0;
}

void setConversionInterrupted(bool interrupted) {
    g_interrupted = interrupted ? 1 : 0;
}

bool isConvertibleName(const QString &name) {
    if (name.isEmpty()) return false;
    if (QZavoUtils::getFilenameKind(name) == FileKind) return !QUrl(name).toLocalFile().isEmpty();
    // Any other scheme ("popen://", "stream://", remote names) stays out of the converter.
    const qsizetype scheme = name.indexOf(QStringLiteral("://"));
    if (scheme < 0) return true;
    for (qsizetype i = 0; i < scheme; ++i) {
        const QChar c = name.at(i);
        if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('+') || c == QLatin1Char('-')))
            return true;  // a "://" further into a plain path is no scheme
    }
    return false;
}

void deriveOutputNames(const QStringList &files, const QString &extension, const QString &destination,
                       const QString &currentFolder, ConvertOptions *options) {
    QHash<QString, QString> names, tags;
    QHash<QString, int> counts;
    for (const QString &file : files) {
        const FileNameKind kind = QZavoUtils::getFilenameKind(file);
        QString base;
        if (kind != UnknownKind && kind != FileKind) {
            base = file.section(QLatin1Char('/'), -1);
        } else {
            const QString canonical = QZavoUtils::getCanonicalFileName(localPath(file));
            base = options->outputAtInput ? QDir(currentFolder).relativeFilePath(canonical)
                                          : QFileInfo(canonical).fileName();
        }
        const QString suffix = QFileInfo(base).completeSuffix();
        QString name;
        QString tag;
        if (!suffix.isEmpty()) {
            const qsizetype at = base.lastIndexOf(suffix);
            name = base.left(at) + extension + base.mid(at + suffix.size());
            tag = QString(suffix).replace(QLatin1Char('.'), QLatin1Char('_'));
        } else {
            name = base + QLatin1Char('.') + extension;
            tag = QStringLiteral("_1");
        }
        names.insert(file, name);
        tags.insert(file, tag);
        counts.insert(name, counts.contains(name) ? counts.value(name) + 1 : 0);
    }
    // Inputs in the order of the outputs map (sorted by input name).
    QStringList ordered = files;
    std::sort(ordered.begin(), ordered.end());
    const QDir dest(destination);
    for (const QString &file : ordered) {
        QString name = names.value(file);
        if (counts.value(name) > 0) {
            const QString suffix = QFileInfo(name).completeSuffix();
            const QString tail = QLatin1Char('.') + suffix;
            const qsizetype at = name.lastIndexOf(tail);
            if (at >= 0)
                name = name.left(at) + QStringLiteral("_%1.%2").arg(tags.value(file), suffix) + name.mid(at + tail.size());
        }
        options->labelWidth = std::max(options->labelWidth, int(name.size()));
        options->outputs.insert(file, QDir::cleanPath(dest.absoluteFilePath(name)));
    }
}

QString checkOutputs(const ConvertOptions &options) {
    // Without --allow-overwrite an existing output is skipped, so only an overwrite can hit an input.
    QHash<QString, QString> inputOf;
    for (auto it = options.outputs.cbegin(); it != options.outputs.cend(); ++it) {
        if (inputOf.contains(it.value()))
            return QStringLiteral("Files \"%1\" and \"%2\" would both be converted to \"%3\".")
                .arg(inputOf.value(it.value()), it.key(), it.value());
        inputOf.insert(it.value(), it.key());
        struct stat in {}, out {};
        const QByteArray inName = QFile::encodeName(localPath(it.key()));
        const QByteArray outName = QFile::encodeName(it.value());
        if (options.allowOverwrite && ::stat(inName.constData(), &in) == 0 && ::stat(outName.constData(), &out) == 0 && in.st_dev == out.st_dev &&
            in.st_ino == out.st_ino)
            return QStringLiteral("The output \"%1\" is the input file itself.").arg(it.value());
    }
    return QString();
}

void addConvertOptions(QCommandLineParser &parser) {
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Show version."));
    QCommandLineOption convert({QStringLiteral("C"), QStringLiteral("convert")}, QString());
    convert.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show help."));
    const QCommandLineOption examples({QStringLiteral("x"), QStringLiteral("examples")},
                                      QStringLiteral("Show usage examples."));
    const QCommandLineOption listRead({QStringLiteral("R"), QStringLiteral("list-formats-read")},
                                      QStringLiteral("Show list of supported read formats."));
    const QCommandLineOption listWrite({QStringLiteral("W"), QStringLiteral("list-formats-write")},
                                       QStringLiteral("Show list of supported write formats."));
    const QCommandLineOption silent({QStringLiteral("q"), QStringLiteral("silent")}, QStringLiteral("Silent mode."));
    const QCommandLineOption dryRun({QStringLiteral("n"), QStringLiteral("dry-run")},
                                    QStringLiteral("Show what would have been converted."));
    const QCommandLineOption recursive({QStringLiteral("r"), QStringLiteral("recursive")},
                                       QStringLiteral("Searches input files recursively."));
    const QCommandLineOption atInput(
        {QStringLiteral("i"), QStringLiteral("output-at-input")},
        QStringLiteral("Output files at same folder as the input (same as '--output @')"));
    const QCommandLineOption overwrite({QStringLiteral("w"), QStringLiteral("allow-overwrite")},
                                       QStringLiteral("Overwrite destination file if exists."));
    const QCommandLineOption from({QStringLiteral("f"), QStringLiteral("from")},
                                  QStringLiteral("Select format of source file."), QStringLiteral("AUTO"));
    const QCommandLineOption to({QStringLiteral("t"), QStringLiteral("to")},
                                QStringLiteral("Select format of destination file."), QStringLiteral("WAVPCM"));
    const QCommandLineOption stripMetadata({QStringLiteral("M"), QStringLiteral("strip-metadata")},
                                           QStringLiteral("Strip metadata information (if exists)."));
    const QCommandLineOption stripMarkers({QStringLiteral("K"), QStringLiteral("strip-markers")},
                                          QStringLiteral("Strip markers and regions (if exists)."));
    const QCommandLineOption output(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Destination file or folder. Use '@' to output file at same folder as input files. When "
                       "omitted current path will be used."),
        QStringLiteral("."));
    for (const QCommandLineOption &o : {version, convert, help, examples, listRead, listWrite, silent, dryRun,
                                        recursive, atInput, overwrite, from, to, stripMetadata, stripMarkers, output})
        parser.addOption(o);
    parser.addPositionalArgument(QStringLiteral("Files"), QStringLiteral("Files to convert."),
                                 QStringLiteral("<files> ..."));
}

QStringList refusedFileOptions() {
    return {QStringLiteral("allow-overwrite"), QStringLiteral("w"), QStringLiteral("output"),
            QStringLiteral("o"), QStringLiteral("output-at-input"), QStringLiteral("i")};
}

ConvertParseResult parseConvertOptions(QCommandLineParser &parser, ConvertOptions *options) {
    addConvertOptions(parser);
    // A file in the working folder must not redirect or overwrite outputs behind the user's back.
    const QString argumentsFile = locateConfigFile(QStringLiteral("zavoaudio.arguments"));
    QStringList skipped;
    processOptions(argumentsFile, QCoreApplication::arguments(), parser, QStringLiteral("convert"),
                   refusedFileOptions(), &skipped);
    for (const QString &name : skipped)
        printErr(QStringLiteral("Warning: \"%1\" in the arguments file %2 is ignored.\n").arg(name, argumentsFile));
    return evaluateConvertOptions(parser, options);
}

ConvertParseResult evaluateConvertOptions(const QCommandLineParser &parser, ConvertOptions *options) {
    const QString version = QStringLiteral("version"), help = QStringLiteral("help"),
                  listRead = QStringLiteral("list-formats-read"), listWrite = QStringLiteral("list-formats-write"),
                  examples = QStringLiteral("examples"), silent = QStringLiteral("silent"),
                  dryRun = QStringLiteral("dry-run"), recursive = QStringLiteral("recursive"),
                  atInput = QStringLiteral("output-at-input"), overwrite = QStringLiteral("allow-overwrite"),
                  from = QStringLiteral("from"), to = QStringLiteral("to"),
                  stripMetadata = QStringLiteral("strip-metadata"), stripMarkers = QStringLiteral("strip-markers"),
                  output = QStringLiteral("output");
    if (parser.isSet(version)) return {ShowVersion, {}};
    if (parser.isSet(help)) return {ShowHelp, {}};
    if (parser.isSet(listRead)) return {ListReadFormats, {}};
    if (parser.isSet(listWrite)) return {ListWriteFormats, {}};
    if (parser.isSet(examples)) return {ShowExamples, {}};

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) return error(QStringLiteral("Missing input files."));

    if (parser.isSet(from)) options->fromFormat = parser.value(from);
    if (parser.isSet(to)) options->toFormat = parser.value(to);
    options->silent = parser.isSet(silent);
    options->dryRun = parser.isSet(dryRun);
    options->allowOverwrite = parser.isSet(overwrite);
    options->recursive = parser.isSet(recursive);
    options->outputAtInput = parser.isSet(atInput);
    options->stripMetadata = parser.isSet(stripMetadata);
    options->stripMarkers = parser.isSet(stripMarkers);

    const QString extension =
        QZavoFormatDatabase().extensionFromFormat(options->toFormat, QZavoFormatDatabase::WriteSupport);
    if (extension.isEmpty())
        return error(QStringLiteral("Incorrect format filter \"%1\". Check the list of supported formats with "
                                    "--list-formats-write .")
                         .arg(options->toFormat));

    for (const QString &name : positional)
        if (!isConvertibleName(name))
            return error(QStringLiteral("Unsupported input \"%1\": only local files convert.").arg(name));

    const QString current = QDir::currentPath();
    const QStringList files = QZavoUtils::expandFileNames(positional, options->recursive, current);
    if (files.isEmpty())
        return error(QStringLiteral("No files could be expanded from the input files \"%1 ...\".").arg(positional.first()));

    QString destination = current;
    if (parser.isSet(output)) {
        const QString value = parser.value(output);
        if (value.startsWith(QLatin1Char('@'))) {
            options->outputAtInput = true;
        } else {
            if (!isConvertibleName(value))
                return error(QStringLiteral("Unsupported output \"%1\": only local files are written.").arg(value));
            destination = QZavoUtils::absoluteName(localPath(value), current);
        }
    }

    if (QFileInfo(destination).isDir()) {
        deriveOutputNames(files, extension, destination, current, options);
    } else if (files.size() == 1) {
        options->outputs.insert(files.first(), destination);
    } else {
        return error(QStringLiteral("When <source> expands to multiple files, <destination> must be a directory "
                                    "(when <destination> is omitted the current directory will be assumed)."));
    }
    const QString problem = checkOutputs(*options);
    if (!problem.isEmpty()) return error(problem);
    return {Run, {}};
}

int runConversions(ConvertOptions *options) {
    QString format = options->toFormat;
    if (options->stripMetadata) format = QZavoUtils::addParamToAudioFormat(format, QStringLiteral("skipmetadata=1"));
    if (options->stripMarkers) format = QZavoUtils::addParamToAudioFormat(format, QStringLiteral("skipregions=1"));
    const QByteArray formatUtf8 = format.toUtf8();
    const QByteArray fromUtf8 = options->fromFormat.toUtf8();
    for (auto it = options->outputs.cbegin(); it != options->outputs.cend(); ++it) {
        if (conversionInterrupted()) return -1;
        QString input = localPath(it.key());
        const QString &output = it.value();
        if (!options->allowOverwrite && QFileInfo::exists(output)) {
            if (!options->silent)
                printErr(QStringLiteral("File %1 exists ... skiping! (use --allow-overwrite)!\n")
                             .arg(QFileInfo(output).fileName()));
            continue;
        }
        if (QZavoUtils::isCompressedFile(input)) input = QZavoUtils::setCompressedFileScheme(input);
        options->currentLabel = QStringLiteral("%1 -> %2").arg(relativeToCurrent(input), relativeToCurrent(output));
        if (options->dryRun) {
            std::fprintf(stderr, "Will convert %s\n", options->currentLabel.toUtf8().constData());
            continue;
        }
        if (AUDIO_ConvertEx2(nullptr, input.toUtf8().constData(), fromUtf8.constData(), output.toUtf8().constData(),
                             formatUtf8.constData(), nullptr, nullptr) != 1)
            return -1;
    }
    return 0;
}

int convertNotificationHandler(_EVENT_NOTIFICATION *event, void *userData) {
    const auto *options = static_cast<const ConvertOptions *>(userData);
    if (!event || !options) return 1;
    switch (event->kind) {
    case ZKNOTIFY_ERROR:
    case ZKNOTIFY_WARNING:
    case ZKNOTIFY_LOG:
        return options->silent ? 0 : 1;
    case AUDIOCONVERT_PROGRESS: {
        if (conversionInterrupted()) return 0;
        const auto *done = static_cast<const int64_t *>(event->payload1);
        const auto *total = static_cast<const int64_t *>(event->payload2);
        if (done && total && !options->silent) {
            const double percent = *total > 0 ? double(*done) * 100.0 / double(*total) : 0.0;
            std::fprintf(stderr, "Converting %*s (%5.1f %%)\r", -(2 * options->labelWidth + 4),
                         options->currentLabel.toUtf8().constData(), percent);
            std::fflush(stderr);
        }
        return 1;
    }
    case AUDIOCONVERT_FINISH:
        if (!options->silent) {
            std::fprintf(stderr, "Converting %*s finished! \n", -(2 * options->labelWidth + 4),
                         options->currentLabel.toUtf8().constData());
            std::fflush(stderr);
        }
        return 1;
    default:
        return 1;
    }
}

int convertTool() {
    QCoreApplication::setApplicationVersion(QStringLiteral("6.11.2"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The zavoaudio format conversion tool is designed to make it easy to convert files without "
                       "having to launch the zavoaudio interface."));
    ConvertOptions options;
    const ConvertParseResult result = parseConvertOptions(parser, &options);

    const QStringList arguments = QCoreApplication::arguments();
    const QString program = arguments.isEmpty() ? QStringLiteral("zavoaudio") : arguments.first();
    const QString header = QStringLiteral("zavoaudio Format Conversion Tool - version %1\n\n").arg(applicationVersion());
    const QString command = QStringLiteral("%1 --convert").arg(QFileInfo(program).fileName());

    switch (result.action) {
    case Error:
        printErr(QStringLiteral("Error: %1\n").arg(result.message.isEmpty() ? QStringLiteral("Unknown error!")
                                                                            : result.message));
        return 1;
    case ListReadFormats:
        printErr(header + QZavoFormatDatabase().formatsListText(QZavoFormatDatabase::ReadSupport));
        return 0;
    case ListWriteFormats:
        printErr(header + QZavoFormatDatabase().formatsListText(QZavoFormatDatabase::WriteSupport));
        return 0;
    case ShowExamples:
        printErr(header + examplesText(command));
        return 0;
    case ShowHelp: {
        QStringList lines = parser.helpText().split(QLatin1Char('\n'));
        for (QString &line : lines)
            if (line.contains(program)) {
                line.replace(program, command);
                break;
            }
        printErr(header + lines.join(QLatin1Char('\n')));
        return 0;
    }
    case ShowVersion:
        parser.showVersion();  // does not return
        return 0;
    default:
        break;
    }

    ZKNOTIFY_AddDefaultHandler(convertNotificationHandler, &options, 0);
    // An interrupted run refuses the next progress notice: the conversion removes its temporary
    // file and leaves the output as it was.
    struct sigaction action {};
    action.sa_handler = onInterruptSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    const int status = runConversions(&options);
    // The options die with this frame: the handler goes first.
    ZKNOTIFY_DelDefaultHandler(convertNotificationHandler, &options);
    if (status != 0 && conversionInterrupted()) {
        printErr(QStringLiteral("\nError: interrupted\n"));
        return 1;
    }
    return status;
}

}  // namespace QZavo
