// One QGuiApplication for the painting tests (offscreen platform), made on first use and kept.
#pragma once

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>

namespace enginetest {

inline QGuiApplication* GuiApp() {
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "engine_paint_test";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    return app;
}

// A transparent ARGB image of the given size.
inline QImage BlankImage(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

inline bool IsBlank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

} // namespace enginetest
