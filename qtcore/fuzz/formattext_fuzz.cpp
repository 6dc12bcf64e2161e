// Format texts and the rate, channel and resolution parsers.
#include <cstdint>

#include <QString>

#include "qtzavocore/qzavoaudioformat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QZavoAudioFormat f(text);
    (void)f.toString();
    (void)QZavoAudioFormat::sampleRateFromString(text);
    (void)QZavoAudioFormat::numChannelsFromString(text);
    (void)QZavoAudioFormat::stringToContainer(text);
    f.setResolution(text);
    return 0;
}
