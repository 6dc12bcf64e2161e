// Images and icons of the canvas back end: loading with variants, pasting, pixel buffers.
#include "canvas_qt_internal.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>

#include <cmath>

using namespace zavocanvas;

namespace cq_image {

// Larger pictures are refused before decoding (a hostile header may claim any size).
constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;

bool readImage(const QString& path, QImage* out) {
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid() && static_cast<qint64>(size.width()) * size.height() > kMaxPixels) return false;
    if (!reader.read(out)) return false;
    return !out->isNull();
}

bool sourceFits(int32_t iw, int32_t ih) {
    return iw > 0 && ih > 0 && static_cast<qint64>(iw) * ih <= kMaxPixels;
}

// The part of the source rectangle inside the buffer, y counted from the bottom row, and the
// matching part of the target rectangle.
bool mapSource(int32_t iw, int32_t ih, int32_t sx, int32_t sy, int32_t sw, int32_t sh, const QRectF& target,
               QRect* src, QRectF* dst) {
    if (sw <= 0 || sh <= 0) return false;
    const QRect wanted = boundedRect(sx, static_cast<double>(ih) - sy - sh, sw, sh);
    const QRect cut = wanted.intersected(QRect(0, 0, iw, ih));
    if (cut.isEmpty()) return false;
    const double kx = target.width() / sw, ky = target.height() / sh;
    *dst = QRectF(target.x() + (cut.x() - wanted.x()) * kx, target.y() + (cut.y() - wanted.y()) * ky,
                  cut.width() * kx, cut.height() * ky);
    *src = cut;
    return true;
}

} // namespace cq_image

using namespace cq_image;

extern "C" {

ZAVO_API ZAVOCANVAS_ICON ZAVOCANVASQT_LoadIconFromFile(const char* path) {
    if (!path || !guiReady("ZAVOCANVASQT_LoadIconFromFile")) return nullptr;
    const QString p = QString::fromUtf8(path);
    if (!QFile::exists(p)) return nullptr;
    auto* icon = new QIcon(p);
    static const struct {
        const char* suffix;
        QIcon::Mode mode;
        QIcon::State state;
    } variants[] = {{"_on.png", QIcon::Normal, QIcon::On},
                    {"_selected.png", QIcon::Selected, QIcon::Off},
                    {"_selected_on.png", QIcon::Selected, QIcon::On},
                    {"_active.png", QIcon::Active, QIcon::Off},
                    {"_active_on.png", QIcon::Active, QIcon::On},
                    {"_disabled.png", QIcon::Disabled, QIcon::Off},
                    {"_disabled_on.png", QIcon::Disabled, QIcon::On}};
    for (const auto& v : variants) {
        QString vp = p;
        vp.replace(QLatin1String(".png"), QLatin1String(v.suffix));
        if (QFile::exists(vp)) icon->addFile(vp, QSize(), v.mode, v.state);
    }
    if (icon->isNull()) {
        delete icon;
        return nullptr;
    }
    return icon;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_DestroyIcon(ZAVOCANVAS_ICON icon) {
    if (!icon) return 0;
    delete static_cast<QIcon*>(icon);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_DrawIcon(_ZAVOCANVASQT* c, ZAVOCANVAS_ICON icon, int32_t x, int32_t y,
                                            int32_t w, int32_t h, int mode, int state) {
    QPainter* p = activePainter(c);
    if (!p) return 0;
    auto* i = static_cast<QIcon*>(icon);
    if (!i || i->isNull()) return 0;
    const QIcon::Mode m = mode == 1 ? QIcon::Disabled : mode == 2 ? QIcon::Active : mode == 3 ? QIcon::Selected
                                                                                                : QIcon::Normal;
    i->paint(p, boundedRect(x, y, w, h), Qt::AlignCenter, m, state == 0 ? QIcon::On : QIcon::Off);
    return 1;
}

ZAVO_API ZAVOCANVAS_IMAGE ZAVOCANVASQT_LoadImageFromFile(const char* path, double ratio) {
    if (!path || !guiReady("ZAVOCANVASQT_LoadImageFromFile")) return nullptr;
    const QString p = QString::fromUtf8(path);
    QImage img;
    if (ratio > 1) {
        QString hd = p;
        hd.replace(QLatin1String(".png"), QLatin1String("@2x.png"));
        if (QFile::exists(hd) && readImage(hd, &img)) {
            auto* pm = new QPixmap(QPixmap::fromImage(img));
            pm->setDevicePixelRatio(2);
            return pm;
        }
    }
    if (!readImage(p, &img)) return nullptr;
    auto* pm = new QPixmap(QPixmap::fromImage(img));
    pm->setDevicePixelRatio(1);
    return pm;
}

ZAVO_API ZAVOCANVAS_IMAGE ZAVOCANVASQT_CreateImage(_ZAVOCANVASQT*, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0 || !sourceFits(w, h) || !guiReady("ZAVOCANVASQT_CreateImage")) return nullptr;
    auto* pm = new QPixmap(w, h);
    if (pm->isNull()) {
        delete pm;
        return nullptr;
    }
    return pm;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_DestroyImage(ZAVOCANVAS_IMAGE image) {
    delete static_cast<QPixmap*>(image);
    return 1;
}

ZAVO_API int32_t ZAVOCANVASQT_ImageWidth(ZAVOCANVAS_IMAGE image) {
    auto* pm = static_cast<QPixmap*>(image);
    return pm ? static_cast<int32_t>(pm->width() / pm->devicePixelRatio()) : 0;
}

ZAVO_API int32_t ZAVOCANVASQT_ImageHeight(ZAVOCANVAS_IMAGE image) {
    auto* pm = static_cast<QPixmap*>(image);
    return pm ? static_cast<int32_t>(pm->height() / pm->devicePixelRatio()) : 0;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_PasteImage(_ZAVOCANVASQT* c, ZAVOCANVAS_IMAGE image, int32_t x, int32_t y) {
    QPainter* p = activePainter(c);
    if (!p || !image) return 0;
    p->drawPixmap(QPointF(x, y), *static_cast<QPixmap*>(image));
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_PasteImageWithAlpha(_ZAVOCANVASQT* c, ZAVOCANVAS_IMAGE image, int32_t x,
                                                       int32_t y, double opacity) {
    QPainter* p = activePainter(c);
    if (!p || !image) return 0;
    const double before = p->opacity();
    p->setOpacity(opacity);
    p->drawPixmap(QPointF(x, y), *static_cast<QPixmap*>(image));
    p->setOpacity(before);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_PasteImageScaled(_ZAVOCANVASQT* c, ZAVOCANVAS_IMAGE image, int32_t sx,
                                                    int32_t sy, int32_t sw, int32_t sh, int32_t x, int32_t y,
                                                    int32_t w, int32_t h) {
    QPainter* p = activePainter(c);
    if (!p || !image) return 0;
    if (sx < 0 || sy < 0 || sw < 0 || sh < 0) return 0;
    auto* pm = static_cast<QPixmap*>(image);
    const double q = pm->devicePixelRatio();
    const QPixmap cut = pm->copy(boundedRect(q * sx, q * sy, q * sw, q * sh).intersected(pm->rect()));
    if (cut.isNull()) return 0;
    const double tw = q * w, th = q * h;
    if (!(tw >= 1 && th >= 1 && tw * th <= kMaxPixels)) return 0;
    QPixmap scaled = cut.scaled(static_cast<int>(tw), static_cast<int>(th), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(q);
    p->drawPixmap(QPointF(x, y), scaled);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_DrawRgbImage(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t w, int32_t h,
                                                const uint32_t* pixels, int32_t iw, int32_t ih, int32_t sx,
                                                int32_t sy, int32_t sw, int32_t sh) {
    QPainter* p = activePainter(c);
    if (!p || !pixels) return 0;
    if (!sourceFits(iw, ih)) return 0;
    QRect src;
    QRectF dst;
    if (!mapSource(iw, ih, sx, sy, sw, sh, QRectF(x, y, w, h), &src, &dst)) return 1;
    const QImage img(reinterpret_cast<const uchar*>(pixels), iw, ih, static_cast<qsizetype>(iw) * 4,
                     QImage::Format_ARGB32_Premultiplied);
    p->drawImage(dst, img, src);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_DrawIndexedImage(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t w, int32_t h,
                                                    const uint8_t* pixels, int32_t iw, int32_t ih, int32_t sx,
                                                    int32_t sy, int32_t sw, int32_t sh, ZAVOCOLORMAP map,
                                                    bool invert, const _ZAVOCUSTOMCOLORMAP* custom) {
    QPainter* p = activePainter(c);
    if (!p || !pixels) return 0;
    if (!sourceFits(iw, ih)) return 0;
    QRect src;
    QRectF dst;
    if (!mapSource(iw, ih, sx, sy, sw, sh, QRectF(x, y, w, h), &src, &dst)) return 1;
    const qsizetype stride = (static_cast<qsizetype>(iw) + 3) & ~static_cast<qsizetype>(3);
    QImage img(pixels, iw, ih, stride, QImage::Format_Indexed8);
    img.setColorTable(custom ? ZAVOCOLORMAP_GetMap(custom) : ZAVOCOLORMAP_GetMap(map, invert));
    p->drawImage(dst, img, src);
    return 1;
}

ZAVO_API ReturnStatus ZAVOCANVASQT_DrawImage(_ZAVOCANVASQT* c, int32_t x, int32_t y, int32_t w, int32_t h,
                                             const char* path) {
    QPainter* p = activePainter(c);
    if (!p || !path) return 0;
    QImage img;
    if (w <= 0 || h <= 0 || !readImage(QString::fromUtf8(path), &img)) return 1;
    if (static_cast<qint64>(w) * h > kMaxPixels) return 1;
    const QImage scaled = img.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    p->drawImage(QPointF(x, y), scaled);
    return 1;
}

} // extern "C"
