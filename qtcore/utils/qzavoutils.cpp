#include "qtzavocore/qzavoutils.h"

#include "zavokit/zk_textfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {

struct KindTables {
    QMap<QZavo::FileNameKind, QString> kindLabels;
    QMap<QZavo::FileNameKind, QString> kindIdentifiers;
    QMap<QString, QZavo::FileNameKind> prefixKinds;
    QMutex lock;

    KindTables() {
        using namespace QZavo;
        const struct {
            FileNameKind kind;
            const char *id;
            const char *label;
        } kinds[] = {{UnknownKind, "unknown", "unknown"},
                     {PlaylistKind, "playlist", "playlist"},
                     {DirectoryKind, "directory", "directory"},
                     {ArchiveKind, "archive", "archive"},
                     {FileKind, "file", "file"},
                     {RemoteUrlKind, "remote_url", "remote url"},
                     {StreamKind, "stream", "stream"},
                     {LocalSocketKind, "localsocket", "localsocket"},
                     {CompressedFileKind, "compressed_file", "compressed file"},
                     {DdpKind, "ddp", "DDP"}};
        for (const auto &k : kinds) {
            kindIdentifiers.insert(k.kind, QString::fromLatin1(k.id));
            kindLabels.insert(k.kind, QCoreApplication::translate("QObject", k.label));
        }
        const struct {
            FileNameKind kind;
            std::initializer_list<const char *> prefixes;
        } table[] = {
            {PlaylistKind, {"list://"}},
            {DirectoryKind, {"dir://"}},
            {ArchiveKind,
             {"zip://", "archive://", "tar://", "tar.bz2://", "tar.gz://", "tar.lzma://", "tar.lz4://", "tar.zst://",
              "tar.xz://", "tar.lzip://", "tar.z://", "7zip://", "iso://", "rar://", "cab://"}},
            {FileKind, {"file://"}},
            {RemoteUrlKind, {"http://", "https://", "ftp://", "ydl://", "ssh://"}},
            {StreamKind, {"stream://"}},
            {LocalSocketKind, {"localsocket://"}},
            {CompressedFileKind,
             {"gzip://", "bzip2://", "z://", "lzma://", "xz://", "lzip://", "lrzip://", "lzop://", "grzip://", "lz4://",
              "zst://"}},
            {DdpKind, {"ddp://"}}};
        for (const auto &row : table)
            for (const char *p : row.prefixes) prefixKinds.insert(QString::fromLatin1(p), row.kind);
    }
};

KindTables &kindTables() {
    static KindTables tables;  // thread-safe one-time construction
    return tables;
}

// Entries of a folder matching a pattern, then (recursive) those of its subfolders. Each canonical
// folder is entered once, so symbolic-link loops end.
void listFolder(const QString &folder, const QString &pattern, bool recursive, QList<QString> &out,
                QSet<QString> &visited) {
    const QString canonical = QDir(folder).canonicalPath();
    if (canonical.isEmpty() || visited.contains(canonical)) return;
    visited.insert(canonical);
    QDir dir(folder);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    dir.setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString &entry : dir.entryList(QStringList{pattern})) out.append(dir.absoluteFilePath(entry));
    if (!recursive) return;
    for (const QString &sub : dir.entryList(QStringList{}, QDir::AllDirs | QDir::NoDotAndDotDot,
                                            QDir::Name | QDir::IgnoreCase))
        listFolder(dir.absoluteFilePath(sub), pattern, recursive, out, visited);
}

}  // namespace

QZavo::FileNameKind QZavoUtils::getFilenameKind(const QString &name) {
    KindTables &t = kindTables();
    QMutexLocker locker(&t.lock);
    for (auto it = t.prefixKinds.cbegin(); it != t.prefixKinds.cend(); ++it)
        if (name.startsWith(it.key(), Qt::CaseSensitive)) return it.value();
    return QZavo::UnknownKind;
}

QString QZavoUtils::getFilenameKindLabel(QZavo::FileNameKind kind) {
    KindTables &t = kindTables();
    QMutexLocker locker(&t.lock);
    return t.kindLabels.value(kind);
}

QString QZavoUtils::getFilenameType(const QString &name) {
    const QZavo::FileNameKind kind = getFilenameKind(name);
    KindTables &t = kindTables();
    QMutexLocker locker(&t.lock);
    return t.kindIdentifiers.value(kind);
}

void QZavoUtils::RegisterKindForPrefix(const QString &prefix, const QString &label, QZavo::FileNameKind kind) {
    KindTables &t = kindTables();
    QMutexLocker locker(&t.lock);
    t.kindIdentifiers.insert(kind, label);
    t.kindLabels.insert(kind, label);
    t.prefixKinds.insert(prefix, kind);
}

QString QZavoUtils::getCanonicalFileName(const QString &name) {
    char buffer[512] = {0};
    const QByteArray utf8 = name.toUtf8();
    if (!ZKIO_ExtractCanonicalFileName(utf8.constData(), buffer, int(sizeof buffer))) return QString();
    return QString::fromUtf8(buffer);
}

QString QZavoUtils::absoluteName(const QString &name, const QString &base) {
    const QString full = QDir::isRelativePath(name) ? QDir(base).absoluteFilePath(name) : name;
    const QFileInfo info(full);
    const QString folder = QDir(info.path()).canonicalPath();
    if (folder.isEmpty()) return QFileInfo(info.fileName()).absoluteFilePath();
    return QDir(folder).filePath(info.fileName());
}

bool QZavoUtils::isCompressedFile(const QString &) {
    return false;  // no compressed-file support in the foundation library yet
}

QString QZavoUtils::setCompressedFileScheme(const QString &name) {
    return name;
}

QString QZavoUtils::addParamToAudioFormat(const QString &format, const QString &parameter) {
    static const QRegularExpression re(QStringLiteral("(.*)\\[(.*)\\]"));
    const QRegularExpressionMatch m = re.match(format);
    if (!m.hasMatch()) return QStringLiteral("%1[%2]").arg(format, parameter);
    QStringList items = m.captured(2).split(QLatin1Char(','));
    const QString key = parameter.section(QLatin1Char('='), 0, 0);
    for (const QString &item : items) {
        if (item.section(QLatin1Char('='), 0, 0) == key) {
            items.removeAll(QString(item));
            break;
        }
    }
    items.append(parameter);
    return QStringLiteral("%1[%2]").arg(m.captured(1), items.join(QLatin1Char(',')));
}

QList<QString> QZavoUtils::expandFileNames(const QString &name, bool recursive, const QString &base) {
    const QZavo::FileNameKind kind = getFilenameKind(name);
    if (kind != QZavo::UnknownKind && kind != QZavo::FileKind) return {name};
    QString path = kind == QZavo::FileKind ? QUrl(name).path(QUrl::FullyDecoded) : name;
    if (path.isEmpty()) return {};
    if (QDir::isRelativePath(path)) path = QDir(base).absoluteFilePath(path);
    const QFileInfo info(path);
    const QString folder = QDir(info.path()).canonicalPath();
    if (folder.isEmpty()) return {};
    const QString full = QDir(folder).filePath(info.fileName());
    if (QFileInfo::exists(full)) return {full};
    QList<QString> out;
    QSet<QString> visited;
    listFolder(folder, info.fileName(), recursive, out, visited);
    return out;
}

QList<QString> QZavoUtils::expandFileNames(const QString &name, const QString &base) {
    return expandFileNames(name, false, base);
}

QList<QString> QZavoUtils::expandFileNames(const QList<QString> &names, bool recursive, const QString &base) {
    QList<QString> out;
    QSet<QString> seen;
    for (const QString &name : names)
        for (const QString &file : expandFileNames(name, recursive, base))
            if (!seen.contains(file)) {
                seen.insert(file);
                out.append(file);
            }
    return out;
}

QList<QString> QZavoUtils::expandFileNames(const QList<QString> &names, const QString &base) {
    return expandFileNames(names, false, base);
}
