// Command-line options merged with a JSON arguments file, and the lookup of configuration files.
#pragma once

#include "qtzavocore/qzavocore_global.h"

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

namespace QZavo {

// The absolute path of the first place that holds the file, or an empty text.
QZAVOCORE_EXPORT QString locateConfigFile(const QString &name);

// Parse the command line, then the command line extended with the options of the arguments file
// (its `section` object, or the whole file when empty). Options named in `refused` (long or short
// names) are never taken from the file; the ones it held go to `skipped` when given.
// processOptions ends the process on a parse error, as QCommandLineParser::process does.
QZAVOCORE_EXPORT bool processOptions(const QString &optionsFile, const QList<QString> &arguments,
                                     QCommandLineParser &parser, const QString &section,
                                     const QStringList &refused = {}, QStringList *skipped = nullptr);
QZAVOCORE_EXPORT bool parseOptions(const QString &optionsFile, const QList<QString> &arguments,
                                   QCommandLineParser &parser, const QString &section,
                                   const QStringList &refused = {}, QStringList *skipped = nullptr);

// The extra arguments an arguments file's object adds (shared by both calls above; exposed for
// tests and the fuzzer). Members the parser reports as set, and refused names, are skipped.
QZAVOCORE_EXPORT QStringList argumentsFromJson(const QByteArray &json, const QCommandLineParser &parser,
                                               const QString &section, const QStringList &refused = {},
                                               QStringList *skipped = nullptr, bool *valid = nullptr);

// Path variables ("$home_path/x") replaced; empty when a name is unknown.
QZAVOCORE_EXPORT QString replaceVariables(const QString &text);

}  // namespace QZavo
