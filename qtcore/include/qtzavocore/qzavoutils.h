// Static helpers for file names, file lists and format strings.
#pragma once

#include "qtzavocore/qzavocore_global.h"

#include <QList>
#include <QString>

namespace QZavo {

enum FileNameKind {
    UnknownKind = 0,
    PlaylistKind = 1,
    DirectoryKind = 2,
    ArchiveKind = 3,
    FileKind = 4,
    RemoteUrlKind = 5,
    StreamKind = 6,
    LocalSocketKind = 7,
    CompressedFileKind = 8,
    DdpKind = 9
};

}  // namespace QZavo

class QZAVOCORE_EXPORT QZavoUtils {
public:
    // Name kinds, from the scheme prefix only.
    static QZavo::FileNameKind getFilenameKind(const QString &name);
    static QString getFilenameKindLabel(QZavo::FileNameKind kind);
    static QString getFilenameType(const QString &name);
    static void RegisterKindForPrefix(const QString &prefix, const QString &label, QZavo::FileNameKind kind);

    // Names.
    static QString getCanonicalFileName(const QString &name);
    static QString absoluteName(const QString &name, const QString &base);
    static bool isCompressedFile(const QString &name);
    static QString setCompressedFileScheme(const QString &name);

    // Format strings.
    static QString addParamToAudioFormat(const QString &format, const QString &parameter);

    // File lists.
    static QList<QString> expandFileNames(const QString &name, bool recursive, const QString &base);
    static QList<QString> expandFileNames(const QString &name, const QString &base);
    static QList<QString> expandFileNames(const QList<QString> &names, bool recursive, const QString &base);
    static QList<QString> expandFileNames(const QList<QString> &names, const QString &base);
};
