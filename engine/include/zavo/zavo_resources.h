/* Region and selection frame images shared by every canvas (loaded from the library's compiled-in
   resources as canvases are created, main thread only), and the engine library's version. */
#ifndef ZAVO_ZAVO_RESOURCES_H
#define ZAVO_ZAVO_RESOURCES_H

#include "zavo/zavo_base.h"
#include "zavo/zavo_canvas.h"

ZK_BEGIN_DECLS

/* Null until loaded; an image that failed to load stays null and is tried again at the next load. */
ZAVO_API extern ZAVOCANVAS_IMAGE Img_SelRegionRectBottomOpen;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_SelRegionRectLeft;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_SelRegionRectOpen;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_SelRegionRectRight;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_SelRegionRectTopOpen;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_SelRegionRoundBottomLeftOpen;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_SelRegionRoundBottomRightOpen;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_SelRegionRoundLeftOpen;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_SelRegionRoundRightOpen;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_SelRegionRoundTopLeftOpen;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_SelRegionRoundTopRightOpen;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_RegionRaggedLeft;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_RegionRaggedRight;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_RegionRectBottomLeft;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_RegionRectBottomOpen;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_RegionRectBottomRight;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_RegionRectLeft;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_RegionRectOpen;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_RegionRectRight;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_RegionRectTopLeft;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_RegionRectTopOpen;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_RegionRectTopRight;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_RegionRoundBottomLeftOpen;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_RegionRoundBottomRightOpen;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_RegionRoundLeftOpen;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_RegionRoundRightOpen;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_RegionRoundTopLeftOpen;
ZAVO_API extern ZAVOCANVAS_IMAGE Img_RegionRoundTopRightOpen;

/* Loads every image still null from ":/ZAVO/resources/<name without Img_>.png"; always 1. */
ZAVO_API ReturnStatus ZAVORESOURCES_Load(void);
/* The current handle of the image of that name ("Img_RegionRectLeft"); null when unknown or not loaded. */
ZAVO_API ZAVOCANVAS_IMAGE ZAVORESOURCES_GetImage(const char* name);

/* "libzavo version 3.21.0.1 (built in <build date>)", in a buffer filled once and never rewritten. */
ZAVO_API const char* ZAVOVERSION_String(void);
/* Writes 3, 21, 0 and 1 through each pointer that is not null. */
ZAVO_API void ZAVOVERSION_Number(int* major, int* minor, int* revision, int* build);

ZK_END_DECLS

#endif
