// The program entry: version, the command-line tools, usage; the window comes later.
#include "cli/app_version.h"
#include "cli/convert_tool.h"
#include "qtzavocore/qzavooptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

void printErr(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

QCommandLineOption makeOption(const char *shortName, const char *longName, const char *description,
                              const char *valueName = nullptr) {
    QStringList names;
    if (shortName) names.append(QString::fromLatin1(shortName));
    names.append(QString::fromLatin1(longName));
    QCommandLineOption option(names, QCoreApplication::translate("QCoreApplication", description));
    if (valueName) option.setValueName(QString::fromLatin1(valueName));
    return option;
}

void setupCommandLineOptions(QCommandLineParser &parser) {
    parser.setApplicationDescription(QCoreApplication::translate(
        "QCoreApplication", "zavoaudio is a cross-platform, easy to use, fast and functional audio editor."));
    parser.addPositionalArgument(QStringLiteral("Files"),
                                 QCoreApplication::translate("QCoreApplication", "Files to open, optionally use - for stdin."),
                                 QStringLiteral("[Files...]"));
    parser.addOption(makeOption("h", "help", "Show help."));
    parser.addOption(makeOption("v", "version", "Show version."));
    parser.addOption(makeOption("d", "datapath", "Set the path to settings folder.", "path"));
    parser.addOption(makeOption("n", "new", "Open new application"));
    parser.addOption(makeOption("m", "mode", "Set mode theme to dark or light.", "dark|light"));
    parser.addOption(makeOption("b", "background", "Don't activate the application"));
    parser.addOption(makeOption("f", "format", "Set format for opening files.", "PCM[sr=x,nc=x]"));
    parser.addOption(makeOption("C", "convert", "Convert tool (with --help for options)"));
    parser.addOption(makeOption("s", "settings", "Settings tool (with --help for options)"));
    parser.addOption(makeOption("S", "statistics", "Statistics tool (with --help for options)"));
    parser.addOption(makeOption("M", "metadata", "Metadata tool (with --help for options)"));
    parser.addOption(makeOption(nullptr, "vst3", "VST3 plugin tool (with --help for options)"));
    QCommandLineOption debug = makeOption("D", "debug", "Show debug informations on screen");
    debug.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(debug);
}

QString usageText() {
    QCommandLineParser parser;
    setupCommandLineOptions(parser);
    const QString text = parser.helpText();
    const QStringList arguments = QCoreApplication::arguments();
    const QString path = arguments.isEmpty() ? QString() : arguments.first();
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!path.isEmpty())
        for (QString &line : lines)
            if (line.contains(path)) {
                line.replace(path, QFileInfo(path).fileName());
                break;
            }
    lines.prepend(QStringLiteral("zavoaudio Editor - version %1\n").arg(QZavo::applicationVersion()));
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication::setApplicationName(QStringLiteral("zavoaudio"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("zavoaudio.org"));
    QCoreApplication::setApplicationVersion(QZavo::applicationVersion());
    QCoreApplication app(argc, argv);
    // Qt adopts the user's locale; numbers in texts and files stay in the C form.
    std::setlocale(LC_NUMERIC, "C");

    const QString argumentsFile = QZavo::locateConfigFile(QStringLiteral("zavoaudio.arguments"));
    {
        QCommandLineParser first;
        const QCommandLineOption datapath({QStringLiteral("d"), QStringLiteral("datapath")},
                                          QCoreApplication::translate("QCoreApplication", "Set the path to settings folder."),
                                          QStringLiteral("path"));
        first.addOption(datapath);
        QZavo::parseOptions(argumentsFile, QCoreApplication::arguments(), first, QString());
        if (first.isSet(datapath)) {
            QString value = first.value(datapath);
            const QString expanded = QZavo::replaceVariables(value);
            if (!expanded.isEmpty()) value = expanded;
            const QString path = QDir(value).absolutePath();
            if (QDir().mkpath(path)) {
                const QByteArray local = QFile::encodeName(path);
                ::setenv("ZK_DATA_PATH", local.constData(), 1);
                ::setenv("ZAVO_DATA_PATH", local.constData(), 1);
            }
        }
    }

    auto parser = std::make_unique<QCommandLineParser>();
    setupCommandLineOptions(*parser);
    QZavo::parseOptions(argumentsFile, QCoreApplication::arguments(), *parser, QString());

    if (parser->isSet(QStringLiteral("version"))) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(QZavo::applicationVersion()));
        return 0;
    }
    if (parser->isSet(QStringLiteral("convert"))) {
        parser.reset();
        return QZavo::convertTool();
    }
    for (const char *tool : {"settings", "statistics", "metadata", "vst3"}) {
        if (parser->isSet(QString::fromLatin1(tool))) {
            std::fprintf(stderr, "Error: the %s tool is not built yet.\n", tool);
            return 1;
        }
    }
    if (parser->isSet(QStringLiteral("help"))) {
        printErr(usageText());
        return 0;
    }
    if (parser->isSet(QStringLiteral("mode"))) {
        const QString mode = parser->value(QStringLiteral("mode"));
        if (mode != QLatin1String("dark") && mode != QLatin1String("light")) {
            std::printf("Error: Mode \"%s\" not suported. Use \"--mode=dark\" or \"--mode=light\"!\n",
                        mode.toUtf8().constData());
            return 0;
        }
    }
    printErr(usageText());
    printErr(QStringLiteral("\nzavoaudio: the editor window is not built yet.\n"));
    return 1;
}
