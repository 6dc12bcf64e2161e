// Library start-up, limits, parameter-string values, text codecs and MIME helpers.
#pragma once

#include "qtzavocore/qzavocore_global.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;
class QZavoAudioFormat;

extern "C" {
QZAVOCORE_EXPORT void QTZAVOCORE_Initialize(void);
QZAVOCORE_EXPORT void QTZAVOCORE_Finalize(void);
// Start-ups not yet matched by a finalisation.
QZAVOCORE_EXPORT int QTZAVOCORE_InitializeCount(void);
}

namespace QZavo {

QZAVOCORE_EXPORT void initialize();
QZAVOCORE_EXPORT void finalize();

QZAVOCORE_EXPORT int minNumChannels();
QZAVOCORE_EXPORT int maxNumChannels();
QZAVOCORE_EXPORT int minSampleRate();
QZAVOCORE_EXPORT int maxSampleRate();
QZAVOCORE_EXPORT QString defaultDithering();
QZAVOCORE_EXPORT QByteArray QByteArrayList_join(const QList<QByteArray> &list, const QByteArray &separator);
QZAVOCORE_EXPORT QString formattedDataSize(long long bytes, int precision);
QZAVOCORE_EXPORT QString toFileDescr(QIODevice *device);

QZAVOCORE_EXPORT double getDoubleValueFromString(const QString &text, const QString &key, double def);
QZAVOCORE_EXPORT float getFloatValueFromString(const QString &text, const QString &key, float def);
QZAVOCORE_EXPORT int getIntegerValueFromString(const QString &text, const QString &key, int def);
QZAVOCORE_EXPORT bool getBooleanValueFromString(const QString &text, const QString &key, bool def);
QZAVOCORE_EXPORT QString getStringValueFromString(const QString &text, const QString &key, const QString &def);
QZAVOCORE_EXPORT QList<int> getInt32VectorFromString(const QString &text, const QString &key);
QZAVOCORE_EXPORT QList<float> getFloatVectorFromString(const QString &text, const QString &key);
QZAVOCORE_EXPORT QList<double> getDoubleVectorFromString(const QString &text, const QString &key);
QZAVOCORE_EXPORT QList<QList<int>> getInt32MatrixFromString(const QString &text, const QString &key);
QZAVOCORE_EXPORT QList<QList<float>> getFloatMatrixFromString(const QString &text, const QString &key);
QZAVOCORE_EXPORT QList<QList<double>> getDoubleMatrixFromString(const QString &text, const QString &key);

QZAVOCORE_EXPORT QString escapeFieldValue(const QString &text);
QZAVOCORE_EXPORT QString unescapeFieldValue(const QString &text);
QZAVOCORE_EXPORT QString urlEncode(const QString &text);
QZAVOCORE_EXPORT QString urlDecode(const QString &text);
QZAVOCORE_EXPORT QString stringEncode(const QString &text);
QZAVOCORE_EXPORT QString stringDecode(const QString &text);
QZAVOCORE_EXPORT QString capitalize(const QString &text);

QZAVOCORE_EXPORT QString mimeTypeToAudioFormat(const QString &mimeType);
QZAVOCORE_EXPORT QString audioFormatToMimeType(const QString &formatString, const QZavoAudioFormat &format);
QZAVOCORE_EXPORT QString audioFormatToMimeType(const QString &formatString);

}  // namespace QZavo
