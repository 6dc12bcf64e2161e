// The region and selection frame images every canvas pastes, loaded from the compiled-in resources
// when canvases are created. Only the canvas thread touches the handles, so they are not locked.
#include "zavo/zavo_resources.h"

#include <cstdio>
#include <cstring>

#include "zavokit/zk_debug.h"

#define ZRES_IMAGES(X)                                                                                           \
    X(SelRegionRectBottomOpen)                                                                                   \
    X(SelRegionRectLeft)                                                                                         \
    X(SelRegionRectOpen)                                                                                         \
    X(SelRegionRectRight)                                                                                        \
    X(SelRegionRectTopOpen)                                                                                      \
    X(SelRegionRoundBottomLeftOpen)                                                                              \
    X(SelRegionRoundBottomRightOpen)                                                                             \
    X(SelRegionRoundLeftOpen)                                                                                    \
    X(SelRegionRoundRightOpen)                                                                                   \
    X(SelRegionRoundTopLeftOpen)                                                                                 \
    X(SelRegionRoundTopRightOpen)                                                                                \
    X(RegionRaggedLeft)                                                                                          \
    X(RegionRaggedRight)                                                                                         \
    X(RegionRectBottomLeft)                                                                                      \
    X(RegionRectBottomOpen)                                                                                      \
    X(RegionRectBottomRight)                                                                                     \
    X(RegionRectLeft)                                                                                            \
    X(RegionRectOpen)                                                                                            \
    X(RegionRectRight)                                                                                           \
    X(RegionRectTopLeft)                                                                                         \
    X(RegionRectTopOpen)                                                                                         \
    X(RegionRectTopRight)                                                                                        \
    X(RegionRoundBottomLeftOpen)                                                                                 \
    X(RegionRoundBottomRightOpen)                                                                                \
    X(RegionRoundLeftOpen)                                                                                       \
    X(RegionRoundRightOpen)                                                                                      \
    X(RegionRoundTopLeftOpen)                                                                                    \
    X(RegionRoundTopRightOpen)

extern "C" {
#define ZRES_DEFINE(n) ZAVO_API ZAVOCANVAS_IMAGE Img_##n = nullptr;
ZRES_IMAGES(ZRES_DEFINE)
#undef ZRES_DEFINE
}

namespace {

struct ZresEntry {
    const char* name; // the exported name
    ZAVOCANVAS_IMAGE* handle;
};

const ZresEntry kZresEntries[] = {
#define ZRES_ENTRY(n) {"Img_" #n, &Img_##n},
    ZRES_IMAGES(ZRES_ENTRY)
#undef ZRES_ENTRY
};

constexpr const char kZresFolder[] = ":/ZAVO/resources/";

} // namespace

extern "C" {

ZAVO_API ReturnStatus ZAVORESOURCES_Load(void) {
    for (const ZresEntry& e : kZresEntries) {
        if (*e.handle) continue;
        // The resource name is the exported name without its "Img_".
        char path[128];
        std::snprintf(path, sizeof path, "%s%s.png", kZresFolder, e.name + 4);
        *e.handle = ZAVOCANVAS_LoadImageFromFileEx(path, 1.0);
        if (!*e.handle) ZKDEBUG_Log(1, "ZAVORESOURCES_Load: cannot load %s, tried again next time", path);
    }
    return 1;
}

ZAVO_API ZAVOCANVAS_IMAGE ZAVORESOURCES_GetImage(const char* name) {
    if (name) {
        for (const ZresEntry& e : kZresEntries)
            if (std::strcmp(e.name, name) == 0) return *e.handle;
    }
    ZKDEBUG_Log(1, "ZAVORESOURCES_GetImage: unknown image %s", name ? name : "(null)");
    return nullptr;
}

} // extern "C"
