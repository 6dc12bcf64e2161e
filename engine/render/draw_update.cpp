// Bringing a canvas up to date with an editor state: the change mask chooses between a full redraw
// and the cheap paths that repaint from the memory image, then the overlays, cursors and toolbars.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/visual_tools_internal.h"
#include "render/pipe_internal.h"
#include "zavo/zavo_regions.h"
#include "zavo/zavo_state.h"
#include "zavo/zavo_view.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_notify.h"
#include "zavosignal/audio_regiontree.h"

using namespace zavo::render;

namespace {

constexpr uint32_t kFullMask = ZAVOSTATE_FULL_CHANGE_MASK;
constexpr uint64_t kRedrawPending = 1ull << 61;
constexpr int kSelectionToolbarKind = 2;

int32_t zpWidth(int32_t w) { return std::clamp(w, 0, kMaxDimension); }

// A time base kept while the canvas fits it, else made anew for the canvas width (zeroed columns,
// step 1). Answers whether the slot now holds a time base; `moved` tells that it was replaced.
bool zpEnsureTimeBase(DrawObject* d, _ZAVOTIMEBASE*& slot, int32_t width, bool& moved) {
    const int32_t capacity = zpWidth(width) + 2;
    if (slot && slot->capacity >= capacity) return true;
    if (slot) ZKMEM_Delete(d->memory, slot);
    slot = nullptr;
    moved = true;
    const int64_t bytes = static_cast<int64_t>(sizeof(_ZAVOTIMEBASE)) + static_cast<int64_t>(capacity) * 8;
    void* block = ZKMEM_NewEx(d->memory, bytes, 16);
    if (!block) return false;
    std::memset(block, 0, static_cast<size_t>(bytes));
    auto* tb = static_cast<_ZAVOTIMEBASE*>(block);
    tb->columns = reinterpret_cast<double*>(tb + 1);
    tb->capacity = capacity;
    tb->step = 1.0;
    slot = tb;
    return true;
}

bool zpNavigatorShown(const DrawObject* d) { return d->numChannels > 0 && ZAVOUTIL_IsRectValid(&d->navArea); }

bool zpIntersects(const _ZAVORECT& a, const _ZAVORECT& b) {
    return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.x < b.x + b.width && b.x < a.x + a.width &&
           a.y < b.y + b.height && b.y < a.y + a.height;
}

// The first earlier selection toolbar that the toolbar, widened by its margins, overlaps; -1 for
// none (toolbar 0 is a real answer).
int zpFindOverlappingToolbar(const DrawObject* d, int t) {
    const int32_t* m = zp_ZAVOCONFIG_ToolbarMargin ? zp_ZAVOCONFIG_ToolbarMargin(t) : nullptr;
    const _ZAVORECT& r = d->toolbarRects[t];
    const _ZAVORECT wide = m ? MakeRect(r.x - m[3], r.y - m[0], r.width + m[1] + m[3], r.height + m[0] + m[2]) : r;
    const int kind = ZPIPE_CALL(0, ZAVOCONFIG_ToolbarKind, t);
    for (int u = 0; u < t; ++u) {
        if (ZPIPE_CALL(0, ZAVOCONFIG_ToolbarKind, u) != kind) continue;
        if (zpIntersects(wide, d->toolbarRects[u])) return u;
    }
    return -1;
}

// The display column of a position in seconds.
int32_t zpColumn(DrawObject* d, double seconds) {
    const int64_t s = ZAVOAUDIO_TimeToSample(d->document, seconds);
    return ZAVODRAW_ConvertRealXtoDisplayX(d, static_cast<double>(s));
}

// Places the selection toolbars over their selections and draws them; false when one cannot be
// placed or drawn.
bool zpSelectionToolbars(DrawObject* d, _ZAVOSTATE* st) {
    if (!zp_ZAVOCONFIG_ToolbarKind) return true;
    const _ZAVORECT av = d->audioView.scale.area;
    const int32_t W = d->audioWidth;
    bool ok = true;
    for (int t = 0; t < kToolbarSlots; ++t) {
        if (zp_ZAVOCONFIG_ToolbarKind(t) != kSelectionToolbarKind) continue;
        d->toolbarRects[t] = EmptyRect();
        if (!st->toolbars[t][0] || ZPIPE_CALL(0, ZAVODRAW_CountVisibleTools, d, t) < 1) continue;
        // The selection a toolbar follows: the committed selection under the edit cursor, else the first.
        if (st->selections.empty()) continue;
        const _ZAVOSELECTION* sel = &st->selections.front();
        if (!ZAVOAUDIO_CheckSelection(d->document, sel)) continue;
        const int a = ZPIPE_CALL(0, ZAVOCONFIG_ToolbarAlignment, t);
        const int32_t* mp = ZPIPE_CALL(nullptr, ZAVOCONFIG_ToolbarMargin, t);
        const int32_t mTop = mp ? mp[0] : 0, mRight = mp ? mp[1] : 0, mBottom = mp ? mp[2] : 0, mLeft = mp ? mp[3] : 0;
        const int32_t height = ZPIPE_CALL(0, ZAVODRAW_EvalToolbarHeight, d, t);
        const int32_t x1 = zpColumn(d, sel->begin), x2 = zpColumn(d, sel->end);
        if (av.x + x1 >= av.x + av.width - 1 - mRight || av.x + x2 <= av.x + mLeft) continue;
        const bool bottom = (a & 0xC) == 8;
        const DrawChannel* anchor = nullptr;
        for (int i = 0; i < d->numDisplay && i < kDisplayChannels; ++i) {
            const DrawChannel& c = d->channels[i];
            if (!c.visible || !c.active || (c.kind != ZAVODRAW_KIND_WAVEFORM && c.kind != ZAVODRAW_KIND_SPECTRAL))
                continue;
            if (c.area.scale.area.height <= 0) continue;
            anchor = &c;
            if (!bottom) break;
        }
        if (!anchor) {
            ok = false;
            continue;
        }
        const _ZAVORECT ar = anchor->area.scale.area;
        const int32_t y = bottom ? ar.y + ar.height - 1 - (mBottom + height) : ar.y + mTop;
        int32_t left = std::max(x1, 0) + mLeft;
        const int32_t right = std::min(x2, W) - mRight;
        const _ZAVORECT& label = d->channelLabels[std::clamp(anchor->channel, 0, kMaxAudioChannels - 1)];
        if (label.width > 0 && label.y == y) left = std::max(left, label.x + label.width - av.x + mRight);
        int32_t width = ZPIPE_CALL(0, ZAVODRAW_EvalToolbarWidthEx, d, t, right - left);
        d->toolbarRects[t] = MakeRect(av.x + left, y, width, height);
        const int u = zpFindOverlappingToolbar(d, t);
        if (u >= 0) {
            const _ZAVORECT& ur = d->toolbarRects[u];
            left = ur.x + ur.width - 1 + ZPIPE_CALL(0, ZAVOCONFIG_ToolbarMarginRight, u) - av.x + 1;
            width = ZPIPE_CALL(0, ZAVODRAW_EvalToolbarWidthEx, d, t, right - left);
        }
        const int32_t limit = W - mRight;
        switch (a & 3) {
        case 1:
            if (left + width > limit) left = limit - width;
            break;
        case 2: left = right - width; break;
        case 3:
            left = std::max(left - (width - (right - left)) / 2, mLeft);
            if (left + width > limit) left = limit - width;
            break;
        default: break;
        }
        left = std::max(left, mLeft);
        if (left + width > limit) width = std::max(0, limit - left);
        d->toolbarRects[t] = MakeRect(av.x + left, y, width, height);
        const int still = zpFindOverlappingToolbar(d, t);
        if (still >= 0) d->toolbarRects[still] = EmptyRect();
    }
    for (int t = 0; t < kToolbarSlots; ++t) {
        if (zp_ZAVOCONFIG_ToolbarKind(t) != kSelectionToolbarKind || !ZAVOUTIL_IsRectValid(&d->toolbarRects[t]))
            continue;
        ZAVOCANVAS_SetAlphaFactor(d->canvas, 1.0f);
        const int a = ZPIPE_CALL(0, ZAVOCONFIG_ToolbarAlignment, t);
        const bool animating = (st->toolbars[t][0] & 4) != 0;
        if (ZPIPE_CALL(0, ZAVOCONFIG_ToolbarOrientation, t) == 1)
            ZPIPE_CALL(1, ZAVODRAW_EvalVerticalToolbarControlsRect, d, t, a & 0xC, 0);
        else
            ZPIPE_CALL(1, ZAVODRAW_EvalHorizontalToolbarControlsRect, d, t, a & 3, 0);
        if (!ZPIPE_CALL(1, ZAVODRAW_DrawToolbar, d, t)) ok = false;
        if (animating) ZPIPE_CALL(1, ZAVOAUDIO_UpdateAnimationRect, d->document, &d->toolbarRects[t]);
    }
    return ok;
}

// Channel labels: one per audio channel, anchored on its first visible row.
void zpLayoutLabels(DrawObject* d, _ZAVOSTATE* st) {
    std::memset(d->channelLabels, 0, sizeof d->channelLabels);
    if (!(st->drawOptions & 0x2000000) || !d->config || !d->canvas) return;
    ZAVOCANVAS_SelectFont(d->canvas, &d->config->channelIdFont);
    const int32_t h = ZPIPE_CALL(20, ZAVOCONFIG_ToolbarHeightEx, 3, nullptr);
    bool first = true;
    for (int k = 0; k < d->numChannels && k < kMaxAudioChannels; ++k) {
        const DrawChannel* anchor = nullptr;
        for (int i = 0; i < d->numDisplay && i < kDisplayChannels; ++i) {
            const DrawChannel& c = d->channels[i];
            if (c.channel == k && c.visible && c.kind != ZAVODRAW_KIND_NAVIGATOR) {
                anchor = &c;
                break;
            }
        }
        if (!anchor) continue;
        const _ZAVORECT& a = anchor->area.scale.area;
        if (first && a.height < 50) return;
        first = false;
        const char* name = ZAVOAUDIO_GetChannelShortName(d->document, k);
        const int32_t tw = name ? ZAVOCANVAS_TextWidth(d->canvas, name) : 0;
        d->channelLabels[k] = MakeRect(a.x + 8, a.y + 8, std::max(32, tw + 12), h);
    }
}

int zpDrawLabels(DrawObject* d) {
    if (!d->config) return 1;
    _ZAVOCANVAS* cv = d->canvas;
    int ok = 1;
    for (int k = 0; k < d->numChannels && k < kMaxAudioChannels; ++k) {
        const _ZAVORECT& r = d->channelLabels[k];
        if (r.width <= 0) break;
        ok &= ZAVOCANVAS_SaveOverlayRect(cv, &r) ? 1 : 0;
        ZAVOCANVAS_SelectColor(cv, d->config->overlayBackground);
        const uint32_t corner = static_cast<uint32_t>(std::clamp(r.height / 2, 0, 0x3ff));
        ok &= ZAVOCANVAS_FillRect(cv, corner, static_cast<float>(r.x), static_cast<float>(r.y),
                                  static_cast<float>(r.width), static_cast<float>(r.height))
                  ? 1
                  : 0;
        const bool active = d->document && AUDIOSIGNAL_ChannelActive(ZAVOAUDIO_GetAudioSignal(d->document), k);
        ZAVOCANVAS_SelectFont(cv, &d->config->channelIdFont);
        ZAVOCANVAS_SelectFontColor(cv, active ? d->config->channelIdFont.color : d->config->channelIdFont.inactiveColor);
        const char* name = ZAVOAUDIO_GetChannelShortName(d->document, k);
        if (name) ZAVOCANVAS_FillRectangleText(cv, &r, name, 0);
    }
    return ok;
}

} // namespace

extern "C" {

ZAVO_API int ZAVODRAW_UpdateDraw(void* draw, _ZAVOCANVAS* canvas, _ZAVOSTATE* state) {
    DrawObject* d = Draw(draw);
    if (!d || !canvas || !state || !d->config || !d->config->valid) return 0;
    if (state->canvasWidth <= 0 || state->canvasHeight <= 0) return 1;
    MutexLock(d->mutex);

    _ZAVOSTATE* copy = ZAVOSTATE_CreateCopy(d->memory, state);
    if (!copy) {
        MutexUnlock(d->mutex);
        ZKDEBUG_Error(-1, "ZAVODRAW_UpdateDraw: Update operation failed!");
        return 0;
    }
    _ZAVOSTATE* previous = d->last;
    uint32_t mask;
    if (d->canvas == canvas && ZAVOCANVAS_GetDrawObject(canvas) == d) {
        mask = ZAVOSTATE_EvalChanges(d->document, copy, previous);
    } else {
        mask = kFullMask;
        d->canvas = canvas;
        if (ZAVOCANVAS_GetDrawObject(canvas) != d) ZAVOCANVAS_SetDrawObject(canvas, d);
    }
    mask |= state->pendingMask;
    const bool sizeChanged =
        !previous || previous->canvasWidth != copy->canvasWidth || previous->canvasHeight != copy->canvasHeight;

    bool ok = true, adopted = false;
    auto adopt = [&] {
        d->last = copy;
        adopted = true;
    };

    bool moved = false;
    const int32_t width = zpWidth(copy->canvasWidth);
    ok &= zpEnsureTimeBase(d, d->mainTb, width, moved);
    ok &= zpEnsureTimeBase(d, d->toolsTb, width, moved);
    ok &= zpEnsureTimeBase(d, d->navTb, width, moved);
    ok &= zpEnsureTimeBase(d, d->navToolsTb, width, moved);
    // The rows hold pointers to the time bases: new ones need the layout again.
    if (moved) mask = kFullMask;

    ZAVOCANVAS_SetAlphaFactor(canvas, 1.0f);
    ZAVOCANVAS_UseLowProfile(canvas, d->config->lowGraphicsEngine != 0);
    ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
    d->overlays[0] = d->overlays[1] = EmptyRect();
    for (int t = 0; zp_ZAVOCONFIG_ToolbarKind && t < kToolbarSlots; ++t) {
        if (zp_ZAVOCONFIG_ToolbarKind(t) != kSelectionToolbarKind) continue;
        d->toolbarRects[t] = EmptyRect();
        for (auto& r : d->controlRects[t]) r = EmptyRect();
    }

    const uint32_t m = ok ? (mask & ~0x1000u) : kFullMask;
    const bool full = !(m == 0 || m == 0x40 || m == 0x20000 || m == 0x2 || m == 0x42 || m == 0x4 || m == 0x6 ||
                        m == 0x200 || m == 0x4000);
    auto step = [&](int r) { ok = ok && r; };
    int32_t W = d->audioWidth;

    if (!ok) {
        // No time base could be made: nothing is drawn.
    } else if (m == 0 || m == 0x40 || m == 0x20000) {
        ZAVOCANVAS_RestoreOverlay(canvas);
        adopt();
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
    } else if (m == 0x2 || m == 0x42) {
        ZAVOCANVAS_RestoreOverlay(canvas);
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
        step(ZPIPE_CALL(1, ZAVODRAW_UpdateSelecting, d, copy));
        const int r = ZPIPE_CALL(1, ZAVODRAW_UpdateNavigatorSelecting, d, state);
        step(r);
        adopt();
    } else if (m == 0x4 || m == 0x6) {
        adopt();
        step(ZAVODRAW_FullRedrawFromMemory(d));
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
        step(ZPIPE_CALL(1, ZAVODRAW_DrawSelections, d, nullptr, 0, W - 1, 0));
        step(ZPIPE_CALL(1, ZAVODRAW_DrawNavigatorState, d));
        if (m == 0x6) {
            step(ZPIPE_CALL(1, ZAVODRAW_UpdateSelecting, d, nullptr));
            step(ZPIPE_CALL(1, ZAVODRAW_UpdateNavigatorSelecting, d, nullptr));
        }
    } else if (m == 0x200) {
        step(ZAVODRAW_FullRedrawFromMemory(d));
        adopt();
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
        const _ZAVORECT box = MakeRect(copy->quickBox.x, copy->quickBox.y, copy->quickBox.width, copy->quickBox.height);
        step(ZPIPE_CALL(1, ZAVODRAW_ShowQuickBox, d, &box));
        step(ZPIPE_CALL(1, ZAVODRAW_DrawNavigatorState, d));
    } else if (m == 0x4000) {
        ZAVOCANVAS_RestoreOverlay(canvas);
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
        step(ZPIPE_CALL(1, ZAVODRAW_DrawVertScale, d, 1));
    } else {
        // The full path: layout, time bases, display data, the memory image, then the visible image.
        adopt();
        bool fine = ZAVODRAW_UpdateDrawAreas(d, 0x80000000u) != 0;
        W = d->audioWidth;
        const int rate = ZAVOAUDIO_SampleRate(d->document);
        // The rows took the time bases from the layout; they are the ones made above.
        fine = fine && _ZAVODRAW_PrepareTimeBase(&d->audioView, 0.0, d->mainTb);
        if (fine) d->mainTb->sampleRate = rate;
        const bool nav = zpNavigatorShown(d) && (mask & 0x800);
        const DrawChannel* strip = d->numChannels > 0 ? &d->channels[2 * d->numChannels] : nullptr;
        if (fine && nav) {
            fine = _ZAVODRAW_PrepareTimeBase(&strip->area, 0.0, d->navTb);
            if (fine) d->navTb->sampleRate = rate;
        }
        const int tools = ZAVOSTATE_VisualToolsKind(copy);
        if (fine && tools == 1) {
            const int64_t n =
                ZAVOVISUALTOOLS_GetNumSamples ? ZAVOVISUALTOOLS_GetNumSamples(d->document, &copy->vtParams) : 0;
            fine = _ZAVODRAW_PrepareTimeBase(&d->audioView, static_cast<double>(n), d->toolsTb);
            if (fine && nav) fine = _ZAVODRAW_PrepareTimeBase(&strip->area, static_cast<double>(n), d->navToolsTb);
        }
        ok = fine;
        step(ZPIPE_CALL(1, ZAVODRAW_UpdateVisibleRegion, d));
        if (ok && ZAVOUTIL_IsRectValid(&d->toolRects[0])) step(ZAVODRAW_ClearVisualToolsAreas(d));
        if (ok) {
            if (tools == 5 || tools == 6) step(ZPIPE_CALL(1, ZAVODRAW_UpdateAudioDuckingControls, d));
            if (tools == 6) step(ZPIPE_CALL(1, ZAVODRAW_UpdateVisualPasteControls, d));
            if ((tools >= 1 && tools <= 4) || tools == 7 || tools == 8)
                step(ZPIPE_CALL(1, ZAVODRAW_UpdateCrossfadeControls, d));
        }
        if (ok && nav) step(ZPIPE_CALL(1, ZAVODRAW_UpdateNavigator, d));
        if (ok && (mask & 0x10)) step(ZPIPE_CALL(1, ZAVODRAW_HorzScalePrepareDisplayData, d));

        auto joinWorkers = [&] {
            ZAVODRAW_ClearAudioFormProcessThreads(d);
            ZAVODRAW_ClearPowerFormProcessThreads(d);
        };
        bool reached = false;
        if (ok) {
            ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MEMORY);
            const int p1 = ZAVODRAW_ProcessPowerToDisplay(d, 0, W - 1);
            const int p2 = ZAVODRAW_ProcessAudioToDisplay(d, 0, W - 1);
            ok = p1 && p2;
            if (ok) {
                if (mask & 0x400) {
                    if (copy->drawOptions & 0x100000) {
                        step(ZAVOCANVAS_Clear(canvas));
                    } else {
                        ZAVOCANVAS_SelectColor(canvas, ZAVODRAW_BackgroundColor(d));
                        step(ZAVOCANVAS_FillRect(canvas, 0, 0, 0, static_cast<float>(width),
                                                 static_cast<float>(zpWidth(copy->canvasHeight))));
                    }
                    ZAVOCANVAS_SetAlphaFactor(canvas, 1.0f);
                }
                for (int s = 0; ok && s < d->separatorCounts[0] && s < 1; ++s) {
                    const _ZAVORECT& r = d->separators[s];
                    if (r.height <= 0) continue;
                    ZAVOCANVAS_SelectColor(canvas, ZAVODRAW_BackgroundColor(d));
                    step(ZAVOCANVAS_FillRect(canvas, 0, static_cast<float>(r.x), static_cast<float>(r.y),
                                             static_cast<float>(W), static_cast<float>(r.height)));
                }
                if (ok) step(ZAVODRAW_DrawCanvas(d, 0, W - 1));
                if (ok) step(ZPIPE_CALL(1, ZAVODRAW_DrawVertScale, d, (mask & 0x8) ? 1 : 0));
                if (ok) step(ZPIPE_CALL(1, ZAVODRAW_DrawCustomTracksDecorators, d));
                if (ok) step(ZPIPE_CALL(1, ZAVODRAW_DrawHorzScale, d, 0, W - 1, 1));
                if (ok) step(ZAVODRAW_DrawScaleGrids(d, 0, W - 1));
                if (ok) step(ZPIPE_CALL(1, ZAVODRAW_DrawMarkersAreaBackground, d, 0, W - 1));
                if (ok) step(ZPIPE_CALL(1, ZAVODRAW_DrawCustomTrackRegions, d, 0, W - 1));
                reached = ok;
            }
            joinWorkers();
            if (reached) {
                step(ZPIPE_CALL(1, ZAVODRAW_DrawHighlight, d, 0, W - 1));
                if (ok) step(ZAVODRAW_DrawAudioForm(d, 0, W - 1));
                if (ok) step(ZAVODRAW_DrawPowerForm(d, 0, W - 1));
                if (ok) step(ZPIPE_CALL(true, ZAVODRAW_DrawZeroLineEx, d, 0, W - 1, 1.0f));
                if (ok) step(ZAVODRAW_DrawLevelGuides(d, 0, W - 1));
                if (ok) step(ZPIPE_CALL(1, ZAVODRAW_DrawVisualToolsBackgrounds, d, 0, W - 1));
                if (ok) step(ZPIPE_CALL(1, ZAVODRAW_DrawRegionsLimiters, d, 0, W - 1));
                if (ok) step(ZAVODRAW_DrawSeparators(d));
            }
        }
        if (ok) {
            step(ZAVODRAW_FullRedrawFromMemory(d));
            ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
            step(ZPIPE_CALL(1, ZAVODRAW_DrawSelections, d, nullptr, 0, W - 1, 0));
            step(ZPIPE_CALL(1, ZAVODRAW_DrawSelections, d, &copy->selecting, 0, W - 1, copy->selectingKind));
            step(ZPIPE_CALL(1, ZAVODRAW_DrawHighlightLabel, d, 0, W - 1));
            step(ZPIPE_CALL(1, ZAVODRAW_DrawNavigatorState, d));
        }
        ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
    }

    // Tail: zoom-limit handles, overlays, cursors and toolbars on the visible image.
    _ZAVOAUDIO* doc = d->document;
    if (ok && ZAVOAUDIO_HasZoomLimit(doc) && ZAVOAUDIO_IsControlVisible(doc, 1)) {
        step(ZPIPE_CALL(1, _ZAVODRAW_DrawZoomLimitHandle, d, 1));
        step(ZPIPE_CALL(1, _ZAVODRAW_DrawZoomLimitHandle, d, 2));
    }
    ZAVOCANVAS_SetAlphaFactor(canvas, 1.0f);
    ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_MAIN);
    for (int c = 0; c < 2; ++c) d->cursorRects[c] = d->cursorPointers[c] = EmptyRect();
    if (!ok) {
        ZKDEBUG_Log(1, "ZAVODRAW_UpdateDraw: FAIL");
    } else if (!ZAVODRAW_IsActive(d)) {
        step(ZPIPE_CALL(1, ZAVODRAW_DrawCanvasToolbars, d));
        step(ZPIPE_CALL(1, ZAVODRAW_DrawSpectrogramToolbars, d));
        step(ZPIPE_CALL(1, ZAVODRAW_DrawWaveformToolbars, d));
    } else {
        step(ZPIPE_CALL(1, ZAVODRAW_UpdateVisibleRegionsFlags, d));
        step(ZPIPE_CALL(1, ZAVODRAW_DrawHorzScaleOvelays, d));
        step(ZPIPE_CALL(1, ZAVODRAW_DrawVertScaleOvelays, d));
        zpLayoutLabels(d, copy);
        const int tools = ZAVOSTATE_VisualToolsKind(copy);
        if (tools == 5 || tools == 6) step(ZPIPE_CALL(1, ZAVODRAW_DrawAudioDuckingControls, d));
        if ((tools >= 1 && tools <= 4) || tools == 7 || tools == 8) step(ZPIPE_CALL(1, ZAVODRAW_DrawCrossfadeControls, d));
        if ((copy->drawOptions & 0x2000000) && !ZAVOAUDIO_IsSelecting(doc) &&
            !ZPIPE_CALL(false, ZAVOCONTROL_IsDraggingSelection, d))
            step(zpDrawLabels(d));
        const int32_t W2 = d->audioWidth;
        step(ZPIPE_CALL(1, ZAVODRAW_DrawRegionOnFocusAudioLimiters, d));
        step(ZPIPE_CALL(1, ZAVODRAW_DrawRegionOnFocusAudioHighlight, d, 0, W2 - 1));
        step(ZPIPE_CALL(1, ZAVODRAW_DrawRegionSelectionOverlay, d));
        step(ZPIPE_CALL(1, ZAVODRAW_SelectionBorderHighlight, d, 0, W2 - 1));
        step(ZPIPE_CALL(1, ZAVODRAW_DrawSelectionsSlider, d, 0, W2 - 1));
        if (ZPIPE_CALL(false, ZAVOCONTROL_IsSelecting, d)) {
            step(ZPIPE_CALL(1, ZAVODRAW_DrawSelectionLabelOverlay, d, &copy->selecting));
            step(ZPIPE_CALL(1, ZAVODRAW_UpdateNavigatorSelecting, d, nullptr));
        }
        step(ZPIPE_CALL(1, _ZAVODRAW_DrawNavigatorCursor, d, 0));
        step(ZPIPE_CALL(1, _ZAVODRAW_DrawNavigatorCursor, d, 1));
        if (copy->trackPositionShown) step(ZPIPE_CALL(1, _ZAVODRAW_DrawPositionReadout, d));
        step(ZPIPE_CALL(1, ZAVODRAW_DrawMarkersAreaControls, d));
        step(ZPIPE_CALL(1, ZAVODRAW_DrawRegionOnFocus, d, 0, W2 - 1));
        step(ZPIPE_CALL(1, ZAVODRAW_DrawRegionsBorder, d, 0, W2 - 1));
        for (int c = 0; c < 5; ++c) step(ZPIPE_CALL(1, _ZAVODRAW_DrawCursor, d, c));
        if (tools >= 1 && tools <= 8)
            step(ZPIPE_CALL(1, ZAVODRAW_DrawVisualToolsToolbars, d));
        else if (tools == 0)
            step(zpSelectionToolbars(d, copy));
        step(ZPIPE_CALL(1, ZAVODRAW_DrawCanvasToolbars, d));
        step(ZPIPE_CALL(1, ZAVODRAW_DrawSpectrogramToolbars, d));
        step(ZPIPE_CALL(1, ZAVODRAW_DrawWaveformToolbars, d));
    }

    if (!adopted) adopt();
    if (previous && previous != copy) ZAVOSTATE_Destroy(previous);
    // The kept copy names the top of the focused region's tree (it owns no reference).
    if (copy->focusRegion)
        copy->focusRegion = AUDIOREGION_TopParent(static_cast<_AUDIOREGION*>(copy->focusRegion));
    if (!ok && !full) copy->drawOptions |= kRedrawPending;
    if (sizeChanged && doc)
        ZKNOTIFY_DispatcherSendEvent(ZAVOAUDIO_Dispatcher(doc), 0, ZAVOAUDIO_CANVAS_RESIZED, &copy->canvasWidth,
                                     &copy->canvasHeight);
    ZAVOCANVAS_SelectTarget(canvas, ZAVOCANVAS_TARGET_CURRENT);
    MutexUnlock(d->mutex);
    ZPIPE_CALL(1, ZAVOCONTROL_MouseUpdate, d);
    if (ok) return 1;
    if (full) ZKDEBUG_Error(-1, "ZAVODRAW_UpdateDraw: Update operation failed!");
    return 0;
}

} // extern "C"
