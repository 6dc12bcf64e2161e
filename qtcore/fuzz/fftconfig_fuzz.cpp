// Analyser configuration texts, and an analyser built from each.
#include <cstdint>

#include <QList>
#include <QString>

#include "qtzavocore/qzavofft.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QZavoFft::Config config(text);
    (void)QString(config);
    if (config.fftLength <= 65536 && config.winLength <= 65536) {
        const QZavoFft fft(config, true);
        if (fft.isValid()) {
            QList<float> out;
            fft.psd(QList<float>(64, 0.25f), &out);
        }
    }
    return 0;
}
