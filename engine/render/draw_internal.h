// The draw object's record and the renderer services it reaches through weak references (absent
// until those parts are built in: a step then answers 1 and draws nothing).
#pragma once

#include <cstdint>

#include "control/control_record.h"
#include "document/document_internal.h"
#include "zavo/zavo_config.h"
#include "zavo/zavo_draw.h"
#include "zavo/zavo_control.h"
#include "zavo/zavo_regiondraw.h"
#include "zavo/zavo_scales.h"
#include "zavo/zavo_spectral.h"
#include "zavo/zavo_waveform.h"
#include "zavokit/zk_mem.h"
#include "zavokit/zk_thread.h"

extern "C" {
}

namespace zavo::render {

constexpr uint32_t kDrawTag = 0x5752445a; // marks a live draw object
constexpr int kMaxAudioChannels = 32;
constexpr int kDisplayChannels = 3 * kMaxAudioChannels;
constexpr int kCustomTracks = 24;
constexpr int kSeparators = 120;
constexpr int kToolbarSlots = 22;
constexpr int kToolbarControls = 109;
constexpr int kVisualToolRects = 39; // one tool control record
constexpr int kMaxDimension = 32767;

// One region in the current view: its rectangle on the canvas, state flags and the layout of its
// markers-area item. Holds a reference of its own to the region.
struct VisibleRegion {
    _ZAVORECT rect{};
    uint32_t flags = 0;
    _AUDIOREGION* region = nullptr;
    _ZAVORECT labelBox{}, body{}, beginHandle{}, endHandle{}, removeButton{}, text{};
    int32_t labelWidth = 0;
    int32_t index = 0;
    int32_t track = 0;
};

// A drawn selection: its span over the audio view and the hit rectangles of its two handles
// (empty when that handle was not drawn).
struct SelectionHandle {
    _ZAVORECT span{}, beginHandle{}, endHandle{};
    _ZAVOSELECTION* selection = nullptr;
};
constexpr int kMaxSelectionHandles = 128;

struct DrawChannel {
    int32_t channel = 0;
    int32_t kind = 0;
    _ZAVOTIMEBASE* timeBase = nullptr;
    _ZAVOTIMEBASE* toolsTimeBase = nullptr;
    int64_t id = 0;
    double vertStep = 1.0;
    _ZAVOAREA area{};
    void* data = nullptr;
    _ZAVOAREA scaleArea{};
    _ZAVORECT pointerArea{};
    _ZAVORECT guides[2]{};
    _ZAVORECT toolAreas[kVisualToolRects]{};
    uint8_t timeGrid = 0, valueGrid = 0, active = 0, visible = 0;
    _ZKTHREAD* worker = nullptr;
};

struct DrawObject {
    uint32_t tag = kDrawTag; // first: a stand-in pointer is told apart by reading four bytes
    _ZKMEMDESCR* memory = nullptr;
    _ZAVOAUDIO* document = nullptr;
    _ZAVOCANVAS* canvas = nullptr;
    _ZAVOSTATE* last = nullptr;
    zavo::control::ControlRecord controller{};
    int32_t numChannels = 0;
    int32_t numDisplay = 0;
    int32_t audioWidth = 0;
    _ZAVOTIMEBASE* mainTb = nullptr;
    _ZAVOTIMEBASE* toolsTb = nullptr;
    _ZAVOTIMEBASE* navTb = nullptr;
    _ZAVOTIMEBASE* navToolsTb = nullptr;
    DrawChannel channels[kDisplayChannels]{};
    DrawChannel power{};
    int32_t navPosition = 0;
    _ZAVORECT navRect{}, navArea{}, navWindow{};
    _ZAVOAREA markers{}, hscale{}, audioView{}, rows{};
    _ZAVORECT toolbarRow{}, markersFull{}, content{}, frame{}, tracksBlock{}, repeatBox{};
    _ZAVORECT zoomZones[2]{}, zoomHandles[2]{};
    void* hscaleData = nullptr;
    _ZAVOAREA tracks[kCustomTracks]{};
    _ZAVORECT trackDecor[kCustomTracks]{}, trackMark[kCustomTracks]{};
    int32_t linkedTo[kCustomTracks]{}, linkedFrom[kCustomTracks]{};
    _ZAVORECT separators[kSeparators]{};
    int32_t separatorCounts[3]{};
    _ZAVORECT cursorRects[5]{}, cursorPointers[5]{};
    _ZAVORECT toolRects[kVisualToolRects]{};
    _ZAVORECT channelLabels[kMaxAudioChannels]{};
    _ZAVORECT overlays[2]{};
    _ZAVORECT toolbarRects[kToolbarSlots]{};
    _ZAVORECT controlRects[kToolbarSlots][kToolbarControls]{};
    int32_t numVisibleRegions = 0;
    int32_t visibleRegionCapacity = 0;
    VisibleRegion* visibleRegions = nullptr;
    uint64_t visibleRegionsVersion = 0; // raised whenever the visible-region table is rebuilt
    int32_t numSelectionHandles = 0;
    SelectionHandle selectionHandles[kMaxSelectionHandles]{};
    _ZAVODRAWCONFIG* config = nullptr;
    _ZKMUTEX* mutex = nullptr;
    uint8_t drawing = 0;
    int32_t powerKind = 0;
    int32_t tooManyChannelsLogged = 0;
    // Hit-test layout: the timeline offset box with its value field, and each pane's on-wave tool rectangles.
    _ZAVORECT offsetBox{}, offsetField{};
    zavo::control::VisualToolHit toolHits[kDisplayChannels]{};
    void* ovlbLabelCache = nullptr; // label widths of the visible-region table, in the draw object's memory
    // On-canvas toolbar rows: how far the placed row was slid to keep its right-aligned group.
    int32_t toolbarRowShift = 0;
};

// The draw object behind a pointer, null for null or anything that is not a live draw object.
inline DrawObject* Draw(void* p) {
    auto* d = static_cast<DrawObject*>(p);
    return d && d->tag == kDrawTag ? d : nullptr;
}

inline _ZAVORECT EmptyRect() { return _ZAVORECT{0, 0, 0, 0, 0, 0}; }
// The far edges saturate: a hostile size next to a hostile origin must not overflow.
inline _ZAVORECT MakeRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    auto edge = [](int32_t a, int32_t n) {
        const int64_t e = int64_t{a} + n - 1;
        return static_cast<int32_t>(e > INT32_MAX ? INT32_MAX : e < INT32_MIN ? INT32_MIN : e);
    };
    return _ZAVORECT{x, y, w, h, edge(x, w), edge(y, h)};
}

} // namespace zavo::render
