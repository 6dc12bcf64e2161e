// The file conversion tool of the program's command line.
#pragma once

#include <QCommandLineParser>
#include <QMap>
#include <QString>
#include <QStringList>

struct _EVENT_NOTIFICATION;

namespace QZavo {

struct ConvertOptions {
    bool silent = false;
    bool dryRun = false;
    bool allowOverwrite = false;
    bool recursive = false;
    bool outputAtInput = false;
    bool stripMetadata = false;
    bool stripMarkers = false;
    QString fromFormat = QStringLiteral("AUTO");
    QString toFormat = QStringLiteral("WAVPCM");
    QMap<QString, QString> outputs;
    QString currentLabel;
    int labelWidth = 0;
};

enum ConvertAction {
    Run = 0,
    Error = 1,
    ListReadFormats = 2,
    ListWriteFormats = 3,
    ShowExamples = 4,
    ShowVersion = 5,
    ShowHelp = 6
};

struct ConvertParseResult {
    int action = Run;
    QString message;
};

int convertTool();
ConvertParseResult parseConvertOptions(QCommandLineParser &parser, ConvertOptions *options);
int runConversions(ConvertOptions *options);
int convertNotificationHandler(_EVENT_NOTIFICATION *event, void *userData);

// Pieces of the parser, reachable for the tests and the fuzzer.

// Adds the tool's options and positional argument.
void addConvertOptions(QCommandLineParser &parser);
// Options an arguments file may not set.
QStringList refusedFileOptions();
// Acts on a parser that has processed the command line (steps after the parse).
ConvertParseResult evaluateConvertOptions(const QCommandLineParser &parser, ConvertOptions *options);

// Whether a name may be converted: a plain path or a file:// name.
bool isConvertibleName(const QString &name);
// Fills options->outputs and labelWidth for files converted into a destination folder.
void deriveOutputNames(const QStringList &files, const QString &extension, const QString &destination,
                       const QString &currentFolder, ConvertOptions *options);
// An error text when two inputs share an output, or an overwrite would hit its own input.
QString checkOutputs(const ConvertOptions &options);

// Set by SIGINT/SIGTERM while conversions run: the next progress notice is refused.
bool conversionInterrupted();
void setConversionInterrupted(bool interrupted);

}  // namespace QZavo
