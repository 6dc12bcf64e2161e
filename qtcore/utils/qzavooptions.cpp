#include "qtzavocore/qzavooptions.h"

#include "zavokit/zk_text.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cstring>

namespace QZavo {

QString locateConfigFile(const QString &name) {
    const QString folders[] = {QStringLiteral("."), QStringLiteral("/var/lib/vrd"), QStringLiteral("/etc"),
                               QCoreApplication::applicationDirPath()};
    for (const QString &folder : folders) {
        const QFileInfo info(QDir(folder), name);
        if (info.exists()) return info.absoluteFilePath();
    }
    const QStandardPaths::StandardLocation places[] = {
        QStandardPaths::HomeLocation, QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
        QStandardPaths::ApplicationsLocation, QStandardPaths::ConfigLocation};
    for (auto place : places) {
        const QString found = QStandardPaths::locate(place, name);
        if (!found.isEmpty()) return found;
    }
    return QString();
}

QStringList argumentsFromJson(const QByteArray &json, const QCommandLineParser &parser, const QString &section,
                              const QStringList &refused, QStringList *skipped, bool *valid) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (valid) *valid = error.error == QJsonParseError::NoError;
    if (error.error != QJsonParseError::NoError) return {};
    QJsonObject object = doc.object();
    if (!section.isEmpty()) {
        const QJsonValue part = object.value(section);
        if (!part.isObject()) return {};
        object = part.toObject();
    }
    QStringList extra;
    const QStringList keys = object.keys();
    for (const QString &name : keys) {
        const QJsonValue value = object.value(name);
        if (value.isBool() && !value.toBool()) continue;
        if (!value.isDouble() && !value.isString() && !value.isBool() && !value.isNull()) continue;
        if (name.isEmpty() || parser.isSet(name)) continue;
        if (refused.contains(name)) {
            if (skipped) skipped->append(name);
            continue;
        }
        const QString dashes = name.size() >= 2 ? QStringLiteral("--") : QStringLiteral("-");
        if (value.isDouble())
            extra.append(QStringLiteral("%1%2=%3").arg(dashes, name).arg(value.toDouble(), 0, 'g'));
        else if (value.isString())
            extra.append(QStringLiteral("%1%2=%3").arg(dashes, name, value.toString()));
        else
            extra.append(dashes + name);
    }
    return extra;
}

namespace {

bool runOptions(bool process, const QString &optionsFile, const QList<QString> &arguments,
                QCommandLineParser &parser, const QString &section, const QStringList &refused,
                QStringList *skipped) {
    bool first = true;
    if (process)
        parser.process(arguments);
    else
        first = parser.parse(arguments);
    if (optionsFile.isEmpty()) return false;
    QFile file(optionsFile);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // An arguments file is a few options: a huge one is refused rather than read into memory.
    constexpr qint64 kMaxArgumentsFile = 1 << 20;
    if (file.size() > kMaxArgumentsFile) {
        qCritical() << "arguments file too large" << optionsFile;
        return false;
    }
    const QByteArray data = file.readAll();
    file.close();
    QJsonParseError error{};
    QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        qCritical() << error.errorString() << "(offset:" << error.offset << ") in" << optionsFile;
        return false;
    }
    const QStringList extra = argumentsFromJson(data, parser, section, refused, skipped, nullptr);
    if (extra.isEmpty()) return first;
    const QStringList all = QStringList(arguments) + extra;
    if (process) {
        parser.process(all);
        return true;
    }
    return parser.parse(all);
}

// Names of path variables and their values.
bool lookupPathVariable(void *, const char *name, char *buffer, int size) {
    const QString key = QString::fromUtf8(name ? name : "").toLower();
    auto standard = [](QStandardPaths::StandardLocation place) {
        const QStringList list = QStandardPaths::standardLocations(place);
        return list.isEmpty() ? QString() : list.first();
    };
    QString value;
    if (key == QLatin1String("executable_path"))
        value = QCoreApplication::applicationDirPath();
    else if (key == QLatin1String("portable_settings_path"))
        value = QCoreApplication::applicationDirPath() + QStringLiteral("/settings");
    else if (key == QLatin1String("current_path"))
        value = QDir::currentPath();
    else if (key == QLatin1String("home") || key == QLatin1String("home_path") || key == QLatin1String("home_location"))
        value = standard(QStandardPaths::HomeLocation);
    else if (key == QLatin1String("desktop_path") || key == QLatin1String("desktop_location"))
        value = standard(QStandardPaths::DesktopLocation);
    else if (key == QLatin1String("documents_path") || key == QLatin1String("documents_location"))
        value = standard(QStandardPaths::DocumentsLocation);
    else if (key == QLatin1String("application_path") || key == QLatin1String("application_location"))
        value = standard(QStandardPaths::ApplicationsLocation);
    else if (key == QLatin1String("config_path") || key == QLatin1String("config_location"))
        value = standard(QStandardPaths::ConfigLocation);
    else if (key == QLatin1String("cache_path") || key == QLatin1String("cache_location"))
        value = standard(QStandardPaths::CacheLocation);
    else if (key == QLatin1String("temp_path") || key == QLatin1String("temp_location"))
        value = standard(QStandardPaths::TempLocation);
    else if (key == QLatin1String("donwload_path") || key == QLatin1String("download_location"))
        value = standard(QStandardPaths::DownloadLocation);
    else
        return false;
    if (!buffer || size <= 0) return false;
    const QByteArray utf8 = value.toUtf8();
    const int n = std::min<int>(int(utf8.size()), size - 1);
    std::memcpy(buffer, utf8.constData(), size_t(n));
    buffer[n] = 0;
    return true;
}

}  // namespace

bool processOptions(const QString &optionsFile, const QList<QString> &arguments, QCommandLineParser &parser,
                    const QString &section, const QStringList &refused, QStringList *skipped) {
    return runOptions(true, optionsFile, arguments, parser, section, refused, skipped);
}

bool parseOptions(const QString &optionsFile, const QList<QString> &arguments, QCommandLineParser &parser,
                  const QString &section, const QStringList &refused, QStringList *skipped) {
    return runOptions(false, optionsFile, arguments, parser, section, refused, skipped);
}

QString replaceVariables(const QString &text) {
    char buffer[2048] = {0};
    const QByteArray utf8 = text.toUtf8();
    const char *out = ZKSTRING_ReplaceVariables(utf8.constData(), buffer, int(sizeof buffer), lookupPathVariable, nullptr);
    return out ? QString::fromUtf8(out) : QString();
}

}  // namespace QZavo
