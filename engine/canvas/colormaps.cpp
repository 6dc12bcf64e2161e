// Spectrogram colour tables: 256 opaque entries per map, normal or inverted; one held table for
// the last (map, invert) asked for, and caller-owned tables shifted by a number of entries.
#include "zavo/qzavo_paint.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <new>

#include "canvas/colormap_tables.h"
#include "zavokit/zk_debug.h"

struct _ZAVOCUSTOMCOLORMAP {
    int32_t map = -1;
    bool invert = false;
    QList<QRgb> table = QList<QRgb>(256, 0);
    int32_t shift = 0;
};

namespace {

struct CurrentMap {
    int32_t map = -1;
    bool invert = false;
    QList<QRgb> table;
};

CurrentMap* g_current = nullptr;

void fillImageMap(QList<QRgb>& table, const char* name, bool invert) {
    const QImage image(QString::fromLatin1(":/colormaps/") + QLatin1String(name));
    if (image.isNull()) return;
    if (image.width() == 256) {
        for (int i = 0; i < 256; ++i) table[i] = image.pixel(invert ? i : 255 - i, 0);
    } else if (image.height() == 256) {
        for (int i = 0; i < 256; ++i) table[i] = image.pixel(0, invert ? i : 255 - i);
    }
}

QList<QRgb> buildTable(int32_t map, bool invert) {
    QList<QRgb> table(256, 0);
    if (map == 0 || map == 1) {
        for (int i = 0; i < 256; ++i) {
            const int g = map == 0 ? i : static_cast<int>(std::floor(255.0 * std::pow(i / 255.0, 1.8)));
            table[invert ? 255 - i : i] = qRgb(g, g, g);
        }
    } else if (map == 11 || map == 12 || map == 13) {
        fillImageMap(table, map == 11 ? "copper" : map == 12 ? "hot" : "bone", invert);
    } else if (map >= 3 && map <= 27) {
        const double (*rows)[3] = zavocolormaps::k_numeric[map];
        // These two are stored light to dark and read in reverse.
        const bool reverse = (map == 17 || map == 27) ? !invert : invert;
        if (!rows) ZKDEBUG_Log(1, "ZAVOCOLORMAP_GetMap: no table for map %d", static_cast<int>(map));
        if (rows)
            for (int i = 0; i < 256; ++i)
                table[reverse ? 255 - i : i] =
                    QColor::fromRgbF(static_cast<float>(rows[i][0]), static_cast<float>(rows[i][1]),
                                     static_cast<float>(rows[i][2]), 1.0f)
                        .rgb();
    } else {
        for (int i = 0; i < 256; ++i) {
            const unsigned char* c = zavocolormaps::k_ce2k[i];
            table[i] = qRgb(c[0], c[1], c[2]);
        }
    }
    return table;
}

} // namespace

extern "C" {

ZAVO_API void ZAVOCOLORMAP_Initialze(void) {
    if (!g_current) g_current = new (std::nothrow) CurrentMap();
}

ZAVO_API void ZAVOCOLORMAP_Finalize(void) {
    delete g_current;
    g_current = nullptr;
}

ZAVO_API ReturnStatus ZAVOCOLORMAP_DisposeCustomMap(_ZAVOCUSTOMCOLORMAP** custom) {
    if (!custom || !*custom) return 0;
    delete *custom;
    *custom = nullptr;
    return 1;
}

ZAVO_API ReturnStatus ZAVOCOLORMAP_AdjustCustomMap(_ZAVOCUSTOMCOLORMAP** custom, int map, bool invert, int shift) {
    if (map == -1) return custom && *custom ? ZAVOCOLORMAP_DisposeCustomMap(custom) : 1;
    if (!custom) {
        ZKDEBUG_Log(1, "ZAVOCOLORMAP_AdjustCustomMap: no address for the map");
        return 0;
    }
    _ZAVOCUSTOMCOLORMAP* c = *custom;
    if (!c) {
        c = new (std::nothrow) _ZAVOCUSTOMCOLORMAP();
        if (!c) {
            ZKDEBUG_Log(1, "ZAVOCOLORMAP_AdjustCustomMap: out of memory");
            return 0;
        }
    } else if (c->map == map && c->invert == invert && c->shift == shift) {
        return 1;
    }
    const QList<QRgb>& base = ZAVOCOLORMAP_GetMap(map, invert);
    QRgb* out = c->table.data();
    const QRgb* in = base.constData();
    if (shift >= 0) {
        const int m = static_cast<int>(std::min<int64_t>(shift, 256));
        for (int i = 0; i < 256 - m; ++i) out[i] = in[i + m];
        for (int i = 256 - m; i < 256; ++i) out[i] = in[255];
    } else {
        const int m = static_cast<int>(std::min<int64_t>(-static_cast<int64_t>(shift), 256));
        for (int i = 0; i < m; ++i) out[i] = in[0];
        for (int i = m; i < 256; ++i) out[i] = in[i - m];
    }
    c->map = map;
    c->invert = invert;
    c->shift = shift;
    *custom = c;
    return 1;
}

} // extern "C"

ZAVO_API const QList<QRgb>& ZAVOCOLORMAP_GetMap(ZAVOCOLORMAP map, bool invert) {
    // Asked for before start-up or after finalising: the held record is made here.
    if (!g_current) g_current = new CurrentMap();
    CurrentMap& cur = *g_current;
    if (cur.map == map && cur.invert == invert && cur.table.size() == 256) return cur.table;
    cur.table = buildTable(map, invert);
    cur.map = map;
    cur.invert = invert;
    return cur.table;
}

ZAVO_API const QList<QRgb>& ZAVOCOLORMAP_GetMap(const _ZAVOCUSTOMCOLORMAP* custom) {
    static const QList<QRgb> empty;
    return custom ? custom->table : empty;
}
