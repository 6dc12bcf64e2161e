// The editor state record. Tests include this header to set fields directly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "zavokit/zk_curves.h"
#include "zavo/zavo_state.h"
#include "zavo/zavo_selection.h"
#include "zavo/zavo_vtools.h"
#include "zavo/zavo_toolbar_draw.h"

// Selection nodes: the list is kept in a vector whose next links are refreshed by the selection
// code (zavo::RelinkSelections) before any node pointer is handed out.
using ZavoSelection = _ZAVOSELECTION;

struct ZavoCursor {
    int64_t position = 0;
    int64_t second = 0; // last position set; for the record cursor the start of the recording
    uint8_t updateFlag = 0;
    bool positionChanged = false;
    bool visible = false;
};

struct ZavoRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ZavoRect&) const = default;
};

struct ZavoBeatsConfig : _ZAVOBEATSCONFIG {
    ZavoBeatsConfig() : _ZAVOBEATSCONFIG{60.0, 4, 4, 0} {}
};

struct ZavoSpectrogram {
    int32_t fftLength = 256;
    double dynamicRange = 110.0;
    double preEmphasis = 0.9;
    int32_t windowSize = 256;
    uint8_t preEmphasisOn = 0;
    int32_t windowKind = 6;
    uint8_t normalize = 1;
    uint8_t invert = 0;
    int32_t colorScheme = 2;
};

struct ZavoTrackDisplay {
    uint8_t shown = 0;
    uint8_t deleted = 0;
    uint32_t drawOptions = 0;
    int32_t minHeight = 40;
    int32_t numLines = 2;
    float fontSize = 0;
    uint32_t fontColor = 0;
    uint32_t inactiveFontColor = 0;
    int32_t audioChannel = -1;
    uint32_t regionColor = 0, selectedColor = 0, borderColor = 0, textColor = 0;
};

// The open visual tool's values in sample frames of the document, as the tool layer derives them
// from its placement; the playback preview reads only these.
struct ZavoVisualTools {
    int32_t activeLayers = 1; // 1 the document's layer, 2 the pasted layer, 3 both
    bool fadeOutRamp = false; // a level ramp that falls
    int64_t left = 0, right = 0, center = 0, length = 0;
    int64_t fadeOutEnd = 0, fadeInStart = 0; // ducking
    int64_t pasteStart = 0, pasteFadeInEnd = 0, pasteFadeOutStart = 0, pasteEnd = 0, pastedOrigin = 0;
    double gain = 1.0, pastedGain = 1.0, rampStart = 1.0, rampEnd = 1.0;
    _ZKCURVE fadeOutCurve{}, fadeInCurve{}, pastedFadeInCurve{}, pastedFadeOutCurve{}, rampCurve{};
};

// The idle tool record: no tool, unit gains, plain curves.
inline _ZAVOVISUALTOOLS ZavoIdleTools() {
    _ZAVOVISUALTOOLS r{};
    r.gainFactor = 1.0;
    r.pastedGainFactor = 1.0;
    r.rampEndGain = 1.0;
    return r;
}

constexpr int kZavoToolbarSlots = 22;
constexpr int kZavoToolbarWords = 128;
constexpr int kZavoToolbarControls = 109;

constexpr int kZavoTrackDisplays = 24;

// The custom tracks' visibility as last read from the settings, with what it was read from: the
// store's time stamp and each track slot's id index (-1 for a removed track). While these and the
// state's own flags are unchanged, reading the settings again would give the same flags.
struct ZavoVisibilityMemo {
    uint64_t settingsStamp = 0; // 0: nothing kept (a store's stamp starts at 1)
    int32_t count = -1;
    std::array<int32_t, kZavoTrackDisplays> uid{};
    std::array<uint8_t, kZavoTrackDisplays> shown{};
    std::array<uint8_t, kZavoTrackDisplays> deleted{};
};
constexpr int kZavoZoomBackEntries = 64;
constexpr int kZavoAreaRecords = 96;

struct ZavoSpan {
    int64_t begin = -1, end = -1;
    bool operator==(const ZavoSpan&) const = default;
};
inline std::array<ZavoSpan, kZavoZoomBackEntries> ZavoEmptyZoomBack() { return {}; }

struct ZavoMapGrid {
    int64_t rangeBegin = 0, rangeEnd = -1; // the mapped range; empty: not computed
    int32_t width = 0;
    double spp = 1, origin = 0, half = 0;
};
constexpr uint64_t kDrawOptionComplete = 1ull << 61;
constexpr uint64_t kDrawOptionViewDisabled = 0x10000;

struct _ZAVOSTATE {
    bool snapshot = false;
    int64_t fileId = 0;
    uint32_t flags = 0; // bits 0 and 1 plus the lifecycle status bits
    uint32_t formatCheck = 0;
    uint32_t pendingMask = 0;
    int32_t selectingKind = 1;
    ZavoSelection selecting{0.0, 0.0, 0, -1, nullptr, 0};
    std::vector<ZavoSelection> selections;
    int32_t activeBorder = 0;
    int64_t highlightBegin = -1, highlightEnd = -1; // region highlight range
    std::array<ZavoCursor, 5> cursors{ZavoCursor{}, ZavoCursor{}, ZavoCursor{-1, -1}, ZavoCursor{-1, -1},
                                      ZavoCursor{-1, -1}};
    uint32_t controlVisibility = 0;
    ZavoBeatsConfig beats;
    int32_t smpteFps = 30;
    uint64_t channelMask = 0xFFFFFFFFull;
    int64_t timelineOffset = 0;
    int64_t viewBegin = 0, viewEnd = 1;
    int64_t zoomLockLength = 0;
    int64_t limitedBegin = -1, limitedEnd = -1; // negative: not limited
    double verticalMin = 0, verticalMax = 0;
    double spectralMin = 0, spectralMax = 0;
    double powerTop = 0, powerBottom = -60;
    double frameDuration = 0.01;
    // Region references: a live state owns them (one AUDIOREGION_Reference each); snapshots
    // carry none.
    void* focusRegion = nullptr;
    void* currentRegion = nullptr;
    void* editingRegion = nullptr;
    char highlightLabel[256] = {0};
    uint8_t regionsHighlight = 0;
    uint8_t trackPositionShown = 0;
    ZavoRect quickBox;
    int32_t trackX = 0, trackY = 0;
    std::string editText;
    double vScaleSelBegin = 0, vScaleSelEnd = 0;
    double sScaleSelBegin = 0, sScaleSelEnd = 0;
    double levelGuides = 0.8;
    int32_t levelGuideHighlighted[2] = {-1, -1};
    uint8_t levelGuidesHighlight = 0;
    uint8_t gainChangeActive = 0;
    float gainChange = 1.0f;
    float maxGainChange = 2.0f;
    int32_t visualToolKind = 0;
    ZavoVisualTools tools;
    // The open tool's parameters (kind 0: none); visualToolKind and tools follow it.
    _ZAVOVISUALTOOLS vtParams = ZavoIdleTools();
    uint8_t animating = 0;
    ZavoRect animationRect;
    // Per on-canvas toolbar slot: word 0 the toolbar's state, words 1..109 its controls' states.
    std::array<std::array<uint32_t, kZavoToolbarWords>, kZavoToolbarSlots> toolbars{};
    float dynamicRangeControl = 130.0f;
    int32_t canvasWidth = 0, canvasHeight = 0;
    int32_t viewportHeight = 35;
    int32_t secondLayoutHeight = 19;
    uint64_t drawOptions = 1;
    int32_t timeline = 0;
    int32_t hScaleKind = 2;
    int32_t vScaleKind = 0;
    int32_t sScaleKind = 0;
    ZavoSpectrogram spectrogram;
    float waveformHeight = 0.5f;
    float powerGraphHeight = 0.15f;
    int32_t regionMasterTrack = 0;
    std::array<ZavoTrackDisplay, kZavoTrackDisplays> tracks{};
    uint32_t editions = 0;
    int64_t changeStamp = 0;   // the document's change time (clean stamp of the renderer)
    int64_t notifiedStamp = 0; // signal stamp of the latest change notice
    uint64_t configStamp = 0;
    ZavoVisibilityMemo visibilityMemo;
    // Zoom-back history: saved views, the newest at zoomBackTop (-1: empty); removed entries hold -1, -1.
    std::array<ZavoSpan, kZavoZoomBackEntries> zoomBack = ZavoEmptyZoomBack();
    int64_t zoomBackTime = 0;
    int32_t zoomBackTop = -1;
    int32_t quickCurrentX = 0, quickCurrentY = 0; // current corner of the quick box
    std::array<uint32_t, kZavoAreaRecords> areaControls{};
    // The pixel grid last computed for areas 0 and 1, reused while its inputs stay the same.
    ZavoMapGrid mapGrid[2];
    // Show/hide animation of each on-canvas toolbar slot.
    std::array<_ZAVODRAWANIMATION, kZavoToolbarSlots> toolbarAnims{};
};
