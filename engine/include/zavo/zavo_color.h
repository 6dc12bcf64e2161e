/* Colour words (0xAABBGGRR) in the HSP model, and the words of visual options. Pure functions. */
#ifndef ZAVO_ZAVO_COLOR_H
#define ZAVO_ZAVO_COLOR_H

#include <stdint.h>

#include "zavo/zavo_base.h"

ZK_BEGIN_DECLS

ZAVO_API double ZAVOCOLOR_Alpha(uint32_t color);
ZAVO_API double ZAVOCOLOR_Luminance(uint32_t color);
ZAVO_API double ZAVOCOLOR_Lightness(uint32_t color);
ZAVO_API double ZAVOCOLOR_Hue(uint32_t color);
ZAVO_API double ZAVOCOLOR_Saturation(uint32_t color);
ZAVO_API uint32_t ZAVOCOLOR_SetHue(uint32_t color, double hue);
ZAVO_API uint32_t ZAVOCOLOR_SetSaturation(uint32_t color, double saturation);
ZAVO_API uint32_t ZAVOCOLOR_SetLuminance(uint32_t color, double brightness);
ZAVO_API uint32_t ZAVOCOLOR_Lighter(uint32_t color, double factor);
ZAVO_API uint32_t ZAVOCOLOR_NextColor(uint32_t color, double degrees);
ZAVO_API uint32_t ZAVOCOLOR_SetAlpha(uint32_t color, double alpha);
ZAVO_API uint32_t ZAVOCOLOR_ChangeAlpha(uint32_t color, double factor);
ZAVO_API uint32_t ZAVOCOLOR_InvertedColor(uint32_t color);
ZAVO_API uint32_t ZAVOCOLOR_ToBGR(uint32_t color);
ZAVO_API uint32_t ZAVOCOLOR_ToGRB(uint32_t color);
ZAVO_API uint32_t ZAVOCOLOR_ToGBR(uint32_t color);
ZAVO_API uint32_t ZAVOCOLOR_Blend(uint32_t color, uint32_t background, float factor);

/* Option words: decoders match the whole text exactly (case-sensitive) and give the fallback for
   a null or unknown text; encoders never answer null. */
ZAVO_API int ZAVOCONFIG_DecodeWinType(const char* text, int fallback);
ZAVO_API const char* ZAVOCONFIG_EncodeWinType(unsigned code);
ZAVO_API int ZAVOCONFIG_DecodeHorzScaleKind(const char* text, int fallback);
ZAVO_API const char* ZAVOCONFIG_EncodeHorzScaleKind(unsigned code);
ZAVO_API int ZAVOCONFIG_DecodeVertScaleKind(const char* text, int fallback);
ZAVO_API const char* ZAVOCONFIG_EncodeVertScaleKind(unsigned code);
ZAVO_API int ZAVOCONFIG_DecodeSpecScaleKind(const char* text, int fallback);
ZAVO_API const char* ZAVOCONFIG_EncodeSpecScaleKind(unsigned code);
ZAVO_API int ZAVOCONFIG_DecodeScrollZoomMode(const char* text, int fallback);
ZAVO_API const char* ZAVOCONFIG_EncodeScrollZoomMode(unsigned code);
ZAVO_API int ZAVOCONFIG_DecodeColorScheme(const char* text, int fallback);
ZAVO_API const char* ZAVOCONFIG_EncodeColorScheme(unsigned code);

ZK_END_DECLS

#endif
