// Text painting (escapes, wrapping, elision) into a 64x32 image, curve-name and option-word
// decoders, over arbitrary bytes. The first byte picks the options.
#include "zavo/qzavo_paint.h"
#include "zavo/zavo_color.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "paint_text_fuzz";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint32_t options = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    static QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        const int w = static_cast<int>(options >> 4) * 5 - 8, h = static_cast<int>(options & 7) * 6 - 4;
        _ZAVORECT rect{1, 1, w, h, w, h};
        ZAVOPAINTER_DrawText(&painter, &rect, 0xff0000ffu, text.c_str(), options & 0x37);
        QZAVOPAINTER_DrawText(&painter, QRect(0, 0, 64, 32), Qt::black, QString::fromUtf8(text), options & 0x37);
    }

    char buffer[16];
    ZAVOtranslate(text.c_str(), buffer, static_cast<int>(options % 17));
    ZAVOCURVES_GetCurveShapeFromName(text.c_str());
    ZAVOCURVES_GetCurveMovementFromName(text.c_str());
    _ZKCURVE curve = ZKCURVES_GetByName(text.c_str(), text.c_str() + text.size() / 2);
    ZKCURVES_GetValue(&curve, 0.5);
    ZAVOCONFIG_DecodeWinType(text.c_str(), 0);
    ZAVOCONFIG_DecodeHorzScaleKind(text.c_str(), 0);
    ZAVOCONFIG_DecodeVertScaleKind(text.c_str(), 0);
    ZAVOCONFIG_DecodeSpecScaleKind(text.c_str(), 0);
    ZAVOCONFIG_DecodeScrollZoomMode(text.c_str(), 0);
    ZAVOCONFIG_DecodeColorScheme(text.c_str(), 0);
    return 0;
}
