/* The process-wide draw configuration: colours, options, fonts, icons and images of the active
   colour profile, the colour-profile key scheme and the built-in profiles, the visual defaults and
   the spectrogram's dynamic range. Colours are 0xAABBGGRR words. Main (GUI) thread only; the
   records are not locked, drawing reads its own copy. */
#ifndef ZAVO_ZAVO_CONFIG_H
#define ZAVO_ZAVO_CONFIG_H

#include <stdbool.h>
#include <stdint.h>

#include "zavo/zavo_base.h"
#include "zavo/zavo_canvas.h"
#include "zavo/zavo_paint.h"

ZK_BEGIN_DECLS

enum {
    ZAVOCONFIG_COLOR_SLOTS = 5,       /* waveform colour slots of the channels */
    ZAVOCONFIG_CURSORS = 5,           /* 0 main, 1 play, 2 capture, 3 insert, 4 linked */
    ZAVOCONFIG_REGION_TRACKS = 24,    /* region tracks of a signal */
    ZAVOCONFIG_OVERLAY_ICONS = 109,   /* one per tool-control id */
    ZAVOCONFIG_SLIDER_PIECES = 11,
    ZAVOCONFIG_SYSTEM_FONT_SIZE = 80  /* bytes of the system font name, terminator included */
};

/* Tool button states as the arrays below index them (each array names its own order). */
enum {
    /* toolButtonBackground: */
    ZAVOCONFIG_TB_BG_NORMAL = 0, ZAVOCONFIG_TB_BG_FOCUSED = 1, ZAVOCONFIG_TB_BG_DISABLED = 2,
    ZAVOCONFIG_TB_BG_SELECTED = 3, ZAVOCONFIG_TB_BG_ACTIVE = 4,
    /* toolButtonText, scaleToolButtonText: */
    ZAVOCONFIG_TB_TEXT_NORMAL = 0, ZAVOCONFIG_TB_TEXT_ACTIVE = 1, ZAVOCONFIG_TB_TEXT_FOCUSED = 2,
    ZAVOCONFIG_TB_TEXT_DISABLED = 3, ZAVOCONFIG_TB_TEXT_SELECTED = 4,
    /* scaleToolButtonBackground: */
    ZAVOCONFIG_STB_BG_NORMAL = 0, ZAVOCONFIG_STB_BG_FOCUSED = 1, ZAVOCONFIG_STB_BG_ACTIVE = 2,
    ZAVOCONFIG_STB_BG_DISABLED = 3, ZAVOCONFIG_STB_BG_SELECTED = 4
};

/* Slider pieces, in their load order. */
enum {
    ZAVOCONFIG_SLIDER_BACKGROUND_LEFT = 0,
    ZAVOCONFIG_SLIDER_BACKGROUND_ON = 1,
    ZAVOCONFIG_SLIDER_BACKGROUND_OFF = 2,
    ZAVOCONFIG_SLIDER_BACKGROUND_RIGHT = 3,
    ZAVOCONFIG_SLIDER_THUMB = 4,
    ZAVOCONFIG_SLIDER_THUMB_PRESSED = 5,
    ZAVOCONFIG_SLIDER_BACKGROUND_LEFT_DISABLED = 6,
    ZAVOCONFIG_SLIDER_BACKGROUND_ON_DISABLED = 7,
    ZAVOCONFIG_SLIDER_BACKGROUND_OFF_DISABLED = 8,
    ZAVOCONFIG_SLIDER_BACKGROUND_RIGHT_DISABLED = 9,
    ZAVOCONFIG_SLIDER_THUMB_DISABLED = 10
};

/* The current draw configuration. One static instance; draw objects hold copies, refreshed when
   their generation counter differs. Icon and image handles are shared, never duplicated. */
typedef struct _ZAVODRAWCONFIG {
    /* 1. Flags and window colours */
    uint8_t valid;
    uint8_t lowGraphicsEngine;
    uint8_t showChannelSeparator;
    uint8_t showRegionHover;
    uint32_t systemWindowBackground; /* only ZAVOCONFIG_SetSystemBackgrondColor writes it */
    uint32_t windowBackground;
    uint32_t border;
    uint32_t borderInactive;
    uint32_t scaleTick;
    uint32_t scaleTickInactive;
    uint32_t channelSeparator;
    uint32_t scaleGrid;
    uint32_t waveformBackgroundGradient[4]; /* top begin, top end, bottom begin, bottom end */
    uint32_t scaleBackground;
    uint32_t zeroLine;
    uint32_t inactiveZeroLine;

    /* 2. Waveform */
    uint32_t waveform[ZAVOCONFIG_COLOR_SLOTS];
    uint32_t waveformContour[ZAVOCONFIG_COLOR_SLOTS];
    uint32_t highlight;
    uint32_t highlightBorder;
    uint32_t highlightLabel;
    uint32_t waveformInactive;
    uint32_t waveformInactiveContour;

    /* 3. Toolbars, tool buttons and overlays */
    uint32_t overlayBackground;
    uint32_t toolbarBackground;
    uint32_t toolbarDisabledBackground;
    uint32_t toolButtonBackground[5];      /* normal, focused, disabled, selected, active */
    uint32_t toolButtonText[5];            /* normal, active, focused, disabled, selected */
    uint32_t scaleToolButtonBackground[5]; /* normal, focused, active, disabled, selected */
    uint32_t scaleToolButtonText[5];       /* normal, active, focused, disabled, selected */
    uint32_t scaleToolButtonBorder;
    uint32_t crossfadeZero;
    uint32_t crossfadeCurve;
    uint32_t crossfadeBackground;
    uint32_t crossfadeLimiter;
    uint32_t crossfadeCenter;
    uint32_t actionNotificationBackground;
    uint32_t actionNotificationText;
    uint32_t waveformInactiveOverlay;

    /* 4. Custom tracks, selections, markers, regions and loops */
    uint32_t customTrackBackground[5]; /* gradient top begin, top end, bottom begin, bottom end; brush */
    uint32_t selection;
    uint32_t selectionBorder; /* 0 after every load */
    uint32_t selectionDelete;
    uint32_t selectionAdd;
    uint32_t markerLine1;
    uint32_t markerLine2;
    uint32_t markersAreaMarkerBackground;
    uint32_t markersAreaMarkerSelectedBackground;
    uint32_t regionLine1;
    uint32_t regionLine2;
    uint32_t markersAreaRegionBackground;
    uint32_t loopLine1;
    uint32_t loopLine2;
    uint32_t markersAreaLoopBackground;
    uint32_t trackGridPosition;
    uint32_t trackGridPositionContour;
    uint32_t trackGridBox;
    uint32_t trackGridBoxText;
    uint32_t visualToolsBorder;
    uint32_t markerLabelText;
    uint32_t regionLabelText;
    uint32_t markerLabelFocusedText;
    uint32_t regionLabelFocusedText;
    uint32_t markerFocusedBackground;

    /* 5. Cursors, indexed by cursor kind */
    uint32_t cursorActive[ZAVOCONFIG_CURSORS];
    uint32_t cursorActiveBorder[ZAVOCONFIG_CURSORS];
    uint32_t cursorInactive[ZAVOCONFIG_CURSORS];
    uint32_t cursorInactiveBorder[ZAVOCONFIG_CURSORS];
    uint8_t cursorDrawShadow[ZAVOCONFIG_CURSORS];
    uint8_t cursorDrawBorder[ZAVOCONFIG_CURSORS];
    uint8_t cursorDrawSlider[ZAVOCONFIG_CURSORS];

    /* 6. Regions per track */
    uint32_t regionDefault;
    uint32_t regionSelectedDefault;
    uint32_t regionTextDefault;
    uint32_t regionBorderDefault;
    uint32_t regionSelectedBorderDefault;
    uint32_t regionFill[ZAVOCONFIG_REGION_TRACKS];
    uint32_t regionSelectedFill[ZAVOCONFIG_REGION_TRACKS];
    uint32_t regionText[ZAVOCONFIG_REGION_TRACKS];
    uint32_t regionBorder[ZAVOCONFIG_REGION_TRACKS];
    uint32_t regionSelectedBorder[ZAVOCONFIG_REGION_TRACKS];
    uint32_t selectedRegionBorder;
    uint32_t regionFocusBorder;

    /* 7. Fonts */
    _ZAVOCANVASFONT scaleFont;
    _ZAVOCANVASFONT toolControlFont;
    _ZAVOCANVASFONT selectorFont;
    _ZAVOCANVASFONT overlayLabelFont;
    _ZAVOCANVASFONT selectingLabelInfoFont;
    _ZAVOCANVASFONT channelIdFont;
    _ZAVOCANVASFONT regionTextFont;
    _ZAVOCANVASFONT phoneticTextFont;
    _ZAVOCANVASFONT markersAreaTextFont;
    _ZAVOCANVASFONT highlightLabelFont;

    /* 8. Other colours and options */
    uint32_t levelGuidesBackground;
    uint32_t levelGuidesBackgroundInactive;
    uint32_t listViewInfoText;
    uint32_t levelMeterGrid;
    uint32_t levelMeterOffOverlay;
    uint32_t levelMeterBorder;
    uint32_t levelMeterBackground;
    uint8_t levelMeterUseFullGrid;
    uint32_t miniLevelMeterBackground;
    uint32_t miniLevelMeterOffOverlay;
    uint32_t sidebarBackground;
    uint32_t sidebarText;
    uint32_t sidebarInactiveText;
    uint32_t sidebarSelectedText;
    uint32_t sidebarSelectedInactiveText;
    uint32_t sidebarDisabledText;
    uint32_t sidebarDisabledSelectedText;
    uint32_t sidebarInactiveDisabledSelectedText;
    uint32_t sidebarSeparator;
    uint32_t sidebarSeparatorSelected;
    uint32_t sidebarSelection1;
    uint32_t sidebarSelection2;
    uint32_t sidebarSelectionInactive1;
    uint32_t sidebarSelectionInactive2;
    uint32_t sidebarDropTarget1;
    uint32_t sidebarDropTarget2;
    uint32_t sidebarActiveIndicator;
    uint32_t sidebarIconBackground;
    uint32_t sidebarProgressBar;
    uint32_t sidebarProgressBarDisabled;
    uint32_t sidebarHighlightUnselected;
    uint32_t sidebarHighlightSelected;
    uint32_t sidebarProgressBarBackground;
    uint32_t sidebarPlaybackHighlightBackground;
    uint8_t sidebarBorder;
    uint32_t dragOverlayFill;
    uint32_t dragOverlayBorder;
    uint32_t propertiesTopWidgetColor1;
    uint32_t propertiesTopWidgetColor2;
    uint32_t propertiesTopWidgetTextColor;
    uint32_t progressBarOn;
    uint32_t progressBarOff;
    uint32_t progressBarText;

    /* 9. Icons and images (null when empty) */
    ZAVOCANVAS_ICON zoomFull;
    ZAVOCANVAS_ICON zoomIn;
    ZAVOCANVAS_ICON zoomOut;
    ZAVOCANVAS_ICON zoomSelection;
    ZAVOCANVAS_ICON zoomVertIn;
    ZAVOCANVAS_ICON zoomVertOut;
    ZAVOCANVAS_ICON crossCursor;
    ZAVOCANVAS_ICON cursorSlider;
    ZAVOCANVAS_ICON cursorSliderRed;
    ZAVOCANVAS_ICON selectionSlider;
    ZAVOCANVAS_ICON activeSelectionSlider;
    ZAVOCANVAS_ICON regionSlider;
    ZAVOCANVAS_ICON loopSlider;
    ZAVOCANVAS_ICON markerSlider;
    ZAVOCANVAS_ICON toolbarGrip;
    ZAVOCANVAS_ICON overlayIcons[ZAVOCONFIG_OVERLAY_ICONS];
    ZAVOCANVAS_IMAGE sliderPieces[ZAVOCONFIG_SLIDER_PIECES];
    ZAVOCANVAS_IMAGE arrowLeft;
    ZAVOCANVAS_IMAGE arrowRight;
    ZAVOCANVAS_ICON removeMarker;
    ZAVOCANVAS_ICON removeRegion;
    ZAVOCANVAS_IMAGE volume33;
    ZAVOCANVAS_IMAGE volume66;
    ZAVOCANVAS_IMAGE volumeOff;
    ZAVOCANVAS_IMAGE volumeOn;
    ZAVOCANVAS_IMAGE powerLevel;

    /* 10. Generation counter, the last field */
    uint64_t generation;
} _ZAVODRAWCONFIG;

/* The display draw configuration of the time and level displays. */
typedef struct _ZAVODISPLAYDRAWCONFIG {
    uint8_t valid;
    uint32_t onGradient[3];
    uint32_t offGradient[3];
    uint32_t separatorActive;
    uint32_t separatorInactive;
    _ZAVOCANVASFONT displayFont;
    _ZAVOCANVASFONT editFont;
    _ZAVOCANVASFONT infoFont;
    _ZAVOCANVASFONT audioFormatFont;
    ZAVOCANVAS_IMAGE infinityActive;
    ZAVOCANVAS_IMAGE infinityInactive;
    ZAVOCANVAS_IMAGE pauseSmall;
    ZAVOCANVAS_IMAGE playSmall;
    ZAVOCANVAS_IMAGE playSmallOff;
    uint64_t generation;
} _ZAVODISPLAYDRAWCONFIG;

/* ---- Records -------------------------------------------------------------------------------- */

/* Stable pointers to the static records. */
ZAVO_API _ZAVODRAWCONFIG* ZAVOCONFIG_GetCurrentDrawConfig(void);
ZAVO_API _ZAVODISPLAYDRAWCONFIG* ZAVOCONFIG_GetCurrentDisplayDrawConfig(void);
/* Copy the current record into dst unless dst's counter already equals it; 0 for null. */
ZAVO_API ReturnStatus ZAVOCONFIG_GetDrawConfig(_ZAVODRAWCONFIG* dst);
ZAVO_API ReturnStatus ZAVOCONFIG_InitDrawConfig(_ZAVODRAWCONFIG* dst);
ZAVO_API ReturnStatus ZAVOCONFIG_GetDisplayDrawConfig(_ZAVODISPLAYDRAWCONFIG* dst);
ZAVO_API ReturnStatus ZAVOCONFIG_InitDisplayDrawConfig(_ZAVODISPLAYDRAWCONFIG* dst);
/* The system font name: at most 79 bytes, cut at a character boundary; "Tahoma" until set. */
ZAVO_API ReturnStatus ZAVOCONFIG_SetDefaultSystemFont(const char* family);
ZAVO_API const char* ZAVOCONFIG_DefaultSystemFont(void);
/* The toolkit's window colour; a profile load never changes it. */
ZAVO_API ReturnStatus ZAVOCONFIG_SetSystemBackgrondColor(uint32_t color);
ZAVO_API uint32_t ZAVOCONFIG_WindowBackgroundColor(void);
/* The current record's label colour of a region track (0 for a track outside 0..23) and a copy of
   its region text font (0 for null). */
ZAVO_API uint32_t ZAVOCONFIG_GetProfileRegionTextColor(int track);
ZAVO_API ReturnStatus ZAVOCONFIG_GetRegionTextFont(_ZAVOCANVASFONT* font);

/* ---- Loading the active profile ------------------------------------------------------------- */

ZAVO_API ReturnStatus ZAVOCONFIG_UpdateDrawConfig(const char* profile, float pixelRatio);
/* Resource and font loaders of the load. */
ZAVO_API ZAVOCANVAS_ICON ZAVOCONFIG_LoadProfileIcon(ZAVOCANVAS_ICON old, const char* name, const char* profile);
ZAVO_API ZAVOCANVAS_IMAGE ZAVOCONFIG_LoadProfileImage(ZAVOCANVAS_IMAGE old, const char* name, const char* profile,
                                                      float pixelRatio);
ZAVO_API void ZAVOCONFIG_LoadProfileFont(_ZAVOCANVASFONT* font, const char* profile, const char* fontName);
ZAVO_API void ZAVOCONFIG_LoadFontSettings(_ZAVOCANVASFONT* font, const char* prefix);

/* ---- Colour-profile key scheme -------------------------------------------------------------- */

/* Registers the scheme's 260 colour and 21 option defaults of profile, copied from base (or the
   scheme's own values for a null base). */
ZAVO_API void ZAVOCONFIG_CreateProfileScheme(const char* profile, const char* base);
/* Registers the derived keys the profile lacks. */
ZAVO_API void ZAVOCONFIG_AddNewSettings(const char* profile);

/* ---- Built-in profiles ---------------------------------------------------------------------- */

ZAVO_API void ZAVOCONFIG_ResetClassicProfile(void);
ZAVO_API void ZAVOCONFIG_ResetAquaProfile(void);
ZAVO_API void ZAVOCONFIG_ResetLightProfile(void);
ZAVO_API void ZAVOCONFIG_ResetDarkAquaProfile(void);
ZAVO_API void ZAVOCONFIG_ResetDarkClassicProfile(void);
ZAVO_API void ZAVOCONFIG_ResetDarkMojaveProfile(void);
ZAVO_API void ZAVOCONFIG_ResetDarkFusionProfile(void);
ZAVO_API void ZAVOCONFIG_ResetLightFusionProfile(void);
ZAVO_API void ZAVOCONFIG_ResetLightMojaveProfile(void);
ZAVO_API void ZAVOCONFIG_ResetDebugProfile(void);
ZAVO_API void ZAVOCONFIG_ResetBlackandwhiteProfile(void);
ZAVO_API void ZAVOCONFIG_ResetLightThemeProfile(void);
ZAVO_API void ZAVOCONFIG_ResetMacosProfile(void);

/* ---- Defaults and the spectrogram's dynamic range ------------------------------------------- */

/* Registers every visual default, then the eleven profiles the start-up uses; returns 1. */
ZAVO_API ReturnStatus ZAVOCONFIG_ResetConfiguration(void);
/* Stores the current preset's dynamic range and sends ZAVOEVENT_DYNAMIC_RANGE_CHANGED: 1 without a
   change, else the send's result; 0 (nothing stored or sent) for a value not finite or <= 0. */
ZAVO_API ReturnStatus ZAVOCONFIG_SetDynamicRange(float decibels);
/* The current preset's dynamic range; the argument is not used. */
ZAVO_API float ZAVOCONFIG_DynamicRangeValueEx(float unused);

ZK_END_DECLS

#endif
