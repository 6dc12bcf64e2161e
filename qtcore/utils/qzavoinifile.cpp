// Qt-typed reads and writes on an INI document of the foundation library.
#include "qtzavocore/qzavoinifile.h"

#include <QMetaType>

#include "zavokit/zk_debug.h"
#include "zavokit/zk_inifile.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_list.h"
#include "zavokit/zk_mem.h"

struct QZavoIniFile::Data {
    QString fileName;
    bool changed = false;
    _ZKINIFILE *document = nullptr;
};

namespace {

QStringList fromStringList(char **list) {
    QStringList out;
    if (!list) return out;
    const int n = GetStringListLength(list);
    for (int i = 0; i < n; ++i) out.append(QString::fromUtf8(GetStringInStringList(list, i)));
    return out;
}

}  // namespace

QZavoIniFile::QZavoIniFile() : d(new Data) {}

QZavoIniFile::QZavoIniFile(const QString &fileName) : d(new Data) {
    d->fileName = fileName;
    const QByteArray name = fileName.toUtf8();
    if (ZKIO_FileExists(name.constData())) d->document = ZKINIFILE_Open(name.constData());
}

QZavoIniFile::~QZavoIniFile() {
    if (d->document && d->changed && !d->fileName.isEmpty() &&
        !ZKINIFILE_SaveEx(d->document, d->fileName.toUtf8().constData(), 0))
        ZKDEBUG_Warning(-1, "QZavoIniFile: unsaved changes of '%s' are lost", d->fileName.toUtf8().constData());
    ZKINIFILE_Close(d->document);
    delete d;
}

bool QZavoIniFile::isValid() const { return d->document != nullptr; }
const QString &QZavoIniFile::fileName() const { return d->fileName; }
bool QZavoIniFile::hasChanges() const { return d->changed; }

void QZavoIniFile::clear() {
    ZKINIFILE_Close(d->document);
    d->document = nullptr;
}

bool QZavoIniFile::contains(const QString &section) const {
    return d->document && ZKINIFILE_ExistSection(d->document, section.toUtf8().constData());
}

bool QZavoIniFile::contains(const QString &section, const QString &key) const {
    return d->document &&
           ZKINIFILE_ExistSectionKey(d->document, section.toUtf8().constData(), key.toUtf8().constData());
}

QVariant QZavoIniFile::value(const QString &section, const QString &key, const QVariant &defaultValue) const {
    if (!d->document) return defaultValue;
    const QByteArray s = section.toUtf8(), k = key.toUtf8();
    // The type answers -1 for a missing key: one lookup less than asking first.
    switch (ZKINIFILE_KeyType(d->document, s.constData(), k.constData())) {
    case 0:
    case 1:
    case 2:
    case 10: {
        const char *text = ZKINIFILE_ReadCStringValue(d->document, s.constData(), k.constData(), nullptr);
        return text ? QVariant(QString::fromUtf8(text)) : defaultValue;
    }
    case 3:
    case 12:
        // The whole 64-bit value: a value written beyond 32 bits reads back unchanged.
        return QVariant(qlonglong(ZKINIFILE_ReadInteger64Value(d->document, s.constData(), k.constData(), 0)));
    case 4: return QVariant(ZKINIFILE_ReadFloatValue(d->document, s.constData(), k.constData(), 0.0));
    default: return defaultValue;
    }
}

void QZavoIniFile::setValue(const QString &section, const QString &key, const QVariant &value) {
    if (!d->document) d->document = ZKINIFILE_Create(nullptr);
    if (!d->document) return;
    const QByteArray s = section.toUtf8(), k = key.toUtf8();
    switch (value.metaType().id()) {
    case QMetaType::Bool: ZKINIFILE_WriteBooleanValue(d->document, s.constData(), k.constData(), value.toBool()); break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        ZKINIFILE_WriteIntegerValue(d->document, s.constData(), k.constData(), value.toLongLong());
        break;
    case QMetaType::ULongLong: {
        // Beyond the signed range the decimal text keeps the whole value.
        const qulonglong u = value.toULongLong();
        if (u > qulonglong(INT64_MAX))
            ZKINIFILE_WriteCStringValue(d->document, s.constData(), k.constData(), QByteArray::number(u).constData());
        else
            ZKINIFILE_WriteIntegerValue(d->document, s.constData(), k.constData(), qint64(u));
        break;
    }
    case QMetaType::Double: ZKINIFILE_WriteFloatValue(d->document, s.constData(), k.constData(), value.toDouble()); break;
    case QMetaType::QString:
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QChar:
        ZKINIFILE_WriteCStringValue(d->document, s.constData(), k.constData(), value.toString().toUtf8().constData());
        break;
    default: return;
    }
    d->changed = true;
}

QStringList QZavoIniFile::keys(const QString &section) const {
    if (!d->document) return {};
    _ZKMEMDESCR *memory = ZKMEM_CreateMemDescrEx("QZavoIniFile (TempMemory)", 1024, 8);
    const QStringList out =
        fromStringList(ZKINIFILE_ReadSectionKeysEx(d->document, section.toUtf8().constData(), memory));
    ZKMEM_DisposeMemDescr(memory);
    return out;
}

QStringList QZavoIniFile::sections() const {
    if (!d->document) return {};
    _ZKMEMDESCR *memory = ZKMEM_CreateMemDescrEx("QZavoIniFile (TempMemory)", 1024, 8);
    const QStringList out = fromStringList(ZKINIFILE_ReadSectionsEx(d->document, memory));
    ZKMEM_DisposeMemDescr(memory);
    return out;
}

bool QZavoIniFile::save(const QString &fileName) {
    if (!d->document || fileName.isEmpty()) return false;
    if (!ZKINIFILE_SaveEx(d->document, fileName.toUtf8().constData(), 0)) return false;
    d->fileName = fileName;
    d->changed = false;
    return true;
}

bool QZavoIniFile::save() {
    if (!d->changed) return true;
    return save(d->fileName);
}
