// Parameter-string values, text codecs, limits and MIME helpers over the lower libraries.
#include "qtzavocore/qzavo.h"

#include <QByteArrayList>
#include <QIODevice>
#include <QLocale>

#include <cstdlib>
#include <memory>
#include <new>

#include "qtzavocore/qzavoaudioformat.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_catalog.h"
#include "zavosignal/audio_dither.h"

int QZavo::minNumChannels() { return 1; }
int QZavo::maxNumChannels() { return 32; }
int QZavo::minSampleRate() { return 10; }
int QZavo::maxSampleRate() { return 512000; }

QString QZavo::defaultDithering() {
    return QString::fromUtf8(AUDIODITHER_KindToString(AUDIODITHER_DefaultKind()));
}

QByteArray QZavo::QByteArrayList_join(const QList<QByteArray> &list, const QByteArray &separator) {
    return QByteArrayList(list).join(separator);
}

QString QZavo::formattedDataSize(long long bytes, int precision) {
    if (bytes < 0) return QStringLiteral("-");
    return QLocale::c().formattedDataSize(bytes, precision, QLocale::DataSizeTraditionalFormat);
}

double QZavo::getDoubleValueFromString(const QString &text, const QString &key, double def) {
    return ZKSTRING_GetDoubleValueFromString(text.toLatin1().constData(), key.toLatin1().constData(), def);
}
float QZavo::getFloatValueFromString(const QString &text, const QString &key, float def) {
    return ZKSTRING_GetFloatValueFromString(text.toLatin1().constData(), key.toLatin1().constData(), def);
}
int QZavo::getIntegerValueFromString(const QString &text, const QString &key, int def) {
    return ZKSTRING_GetIntegerValueFromString(text.toLatin1().constData(), key.toLatin1().constData(), def);
}
bool QZavo::getBooleanValueFromString(const QString &text, const QString &key, bool def) {
    return ZKSTRING_GetBooleanValueFromString(text.toLatin1().constData(), key.toLatin1().constData(), def);
}

QString QZavo::getStringValueFromString(const QString &text, const QString &key, const QString &def) {
    const QByteArray t = text.toLatin1(), k = key.toLatin1(), d = def.toLatin1();
    const int length = ZKSTRING_GetStringLengthFromString(t.constData(), k.constData());
    if (length <= 0) return def;
    const int size = qMax(length, int(d.size())) + 1;
    QByteArray buffer(size + 1, '\0');
    if (ZKSTRING_GetStringValueFromString(t.constData(), k.constData(), d.constData(), buffer.data(), size) != 1)
        return def;
    return QString::fromLatin1(buffer.constData());
}

namespace {

template <typename T, typename U, typename Read>
QList<T> readVector(const QString &text, const QString &key, Read read) {
    const QByteArray t = text.toLatin1(), k = key.toLatin1();
    int count = 0;
    if (ZKSTRING_GetVectorSizeFromString(t.constData(), k.constData(), &count) != 1 || count <= 0) return {};
    QList<T> values(count, T(0));
    if (!read(t.constData(), k.constData(), reinterpret_cast<U *>(values.data()), count)) return {};
    return values;
}

template <typename T, typename U, typename Read>
QList<QList<T>> readMatrix(const QString &text, const QString &key, Read read) {
    const QByteArray t = text.toLatin1(), k = key.toLatin1();
    int rows = 0, cols = 0;
    if (ZKSTRING_GetMatrixSizeFromString(t.constData(), k.constData(), &rows, &cols) != 1 || rows <= 0 || cols <= 0)
        return {};
    const long long total = static_cast<long long>(rows) * cols;
    if (total > 0x7fffffffLL) throw std::bad_array_new_length();
    std::unique_ptr<U[]> buffer(new U[static_cast<size_t>(total)]());
    if (!read(t.constData(), k.constData(), buffer.get(), rows, cols)) return {};
    QList<QList<T>> out;
    out.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QList<T> row;
        row.reserve(cols);
        for (int c = 0; c < cols; ++c) row.append(static_cast<T>(buffer[static_cast<size_t>(r) * cols + c]));
        out.append(row);
    }
    return out;
}

}  // namespace

QList<int> QZavo::getInt32VectorFromString(const QString &text, const QString &key) {
    return readVector<int, uint32_t>(text, key, ZKSTRING_GetWord32VectorValuesFromString);
}
QList<float> QZavo::getFloatVectorFromString(const QString &text, const QString &key) {
    return readVector<float, float>(text, key, ZKSTRING_GetFloatVectorValuesFromString);
}
QList<double> QZavo::getDoubleVectorFromString(const QString &text, const QString &key) {
    return readVector<double, double>(text, key, ZKSTRING_GetDoubleVectorValuesFromString);
}
QList<QList<int>> QZavo::getInt32MatrixFromString(const QString &text, const QString &key) {
    return readMatrix<int, uint32_t>(text, key, ZKSTRING_GetWord32MatrixValuesFromString);
}
QList<QList<float>> QZavo::getFloatMatrixFromString(const QString &text, const QString &key) {
    return readMatrix<float, float>(text, key, ZKSTRING_GetFloatMatrixValuesFromString);
}
QList<QList<double>> QZavo::getDoubleMatrixFromString(const QString &text, const QString &key) {
    return readMatrix<double, double>(text, key, ZKSTRING_GetDoubleMatrixValuesFromString);
}

QString QZavo::escapeFieldValue(const QString &text) {
    const QByteArray in = text.toUtf8();
    QByteArray out(3 * in.size() + 1, '\0');
    ZKSTRING_EscapeFieldValue(in.constData(), out.data(), int(out.size()));
    return QString::fromUtf8(out.constData());
}

QString QZavo::unescapeFieldValue(const QString &text) {
    QByteArray copy = text.toUtf8();
    if (copy.isEmpty()) return QString(); // a null array's data is shared and read-only
    ZKSTRING_UnescapeFieldValue(copy.data());
    return QString::fromUtf8(copy.constData());
}

QString QZavo::urlEncode(const QString &text) {
    const QByteArray in = text.toUtf8();
    char *out = ZKUTILS_EncodeUrl(in.constData(), int(in.size()));
    if (!out) return QString();
    const QString result = QString::fromLatin1(out);
    std::free(out);
    return result;
}

QString QZavo::urlDecode(const QString &text) {
    const QByteArray in = text.toUtf8();
    QByteArray out(in.size() + 1, '\0');
    ZKUTILS_UrlDecode2(in.constData(), int(in.size()), out.data(), int(out.size()));
    return QString::fromUtf8(out.constData());
}

QString QZavo::stringEncode(const QString &text) {
    const QByteArray in = text.toUtf8();
    char *out = ZKSTRING_Encode(in.constData(), int(in.size()));
    if (!out) return QString();
    const QString result = QString::fromUtf8(out);
    std::free(out);
    return result;
}

QString QZavo::stringDecode(const QString &text) {
    const QByteArray in = text.toUtf8();
    QByteArray out(in.size() + 1, '\0');
    ZKSTRING_Decode(in.constData(), out.data(), int(out.size()));
    return QString::fromUtf8(out.constData());
}

QString QZavo::capitalize(const QString &text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i)
        if (i == 0 || out.at(i - 1) == QLatin1Char(' ') || out.at(i - 1) == QLatin1Char('_'))
            out[i] = out.at(i).toUpper();
    return out;
}

QString QZavo::mimeTypeToAudioFormat(const QString &mimeType) {
    char buffer[256] = {0};
    if (!AUDIO_ConvertMimeTypeToAudioFormat(mimeType.toUtf8().constData(), buffer, sizeof buffer)) return QString();
    return QString::fromUtf8(buffer);
}

QString QZavo::audioFormatToMimeType(const QString &formatString, const QZavoAudioFormat &format) {
    char buffer[256] = {0};
    if (!AUDIO_ConvertAudioFormatToMimeTypeEx(formatString.toUtf8().constData(), buffer, sizeof buffer, format))
        return QString();
    return QString::fromUtf8(buffer);
}

QString QZavo::audioFormatToMimeType(const QString &formatString) {
    return audioFormatToMimeType(formatString, QZavoAudioFormat());
}
