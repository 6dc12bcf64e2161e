// Copies, cut, clear and paste, and the frame every audio edit is installed through.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "document/document_internal.h"
#include "document/edit_frame.h"
#include "zavo/zavo_edit.h"

extern "C" {
__attribute__((weak)) ReturnStatus ZAVOAUDIO_ZoomEx2(_ZAVOAUDIO* h, int64_t begin, int64_t end, int flags, int what);
}

using namespace zavo;

namespace zavo::edit {

namespace {
std::atomic<void (*)(_ZAVOAUDIO*)> g_beforeInstall{nullptr};
}

void FreeSelectionCopy(_ZAVOSELECTION* s) { std::free(s); }

Frame::~Frame() {
    if (editHeld_) ZAVOAUDIO_ReleaseEditAccess(h_);
    if (dup_) AUDIOSIGNAL_Destroy(dup_);
    if (old_) AUDIOSIGNAL_Destroy(old_);
    FreeSelectionCopy(owned_);
}

bool Frame::Begin(int dupFlags, bool copySelections, _ZAVOAUDIO* attachTo) {
    return start([dupFlags](_AUDIOSIGNAL* s) { return Duplicate(s, dupFlags); }, copySelections,
                 attachTo ? attachTo : h_);
}

bool Frame::BeginWith(const std::function<_AUDIOSIGNAL*(_AUDIOSIGNAL*)>& make, bool attach) {
    return start(make, false, attach ? h_ : nullptr);
}

bool Frame::start(const std::function<_AUDIOSIGNAL*(_AUDIOSIGNAL*)>& make, bool copySelections,
                  _ZAVOAUDIO* attachTo) {
    if (!Alive(h_) || !h_->signal) return false;
    if (!ZAVOAUDIO_GetReadAccessEx(h_, false)) {
        ZKDEBUG_Log(1, "%s: read access refused", fn_);
        return false;
    }
    seen_ = h_->contentCounter.load();
    dup_ = h_->signal ? make(h_->signal) : nullptr;
    old_ = dup_ ? AUDIOSIGNAL_GetReference(h_->signal) : nullptr;
    oldLength_ = dup_ ? AUDIOSIGNAL_NumFrames(h_->signal) : 0;
    bool ok = dup_ && old_ && (!attachTo || AttachSignal(attachTo, dup_));
    if (ok && copySelections) owned_ = ZAVOSTATE_CopySelections(h_->state);
    ZAVOAUDIO_ReleaseReadAccess(h_);
    if (!ok) {
        if (dup_) AUDIOSIGNAL_Destroy(dup_);
        if (old_) AUDIOSIGNAL_Destroy(old_);
        dup_ = old_ = nullptr;
        ZKDEBUG_Log(1, "%s: cannot duplicate the signal", fn_);
    }
    return ok;
}

bool Frame::Install(const char* label) { return Install(label, false, nullptr); }

bool Frame::Install(const char* label, bool force, const std::function<bool(_ZAVOUNDOSCRIPT*)>& extra) {
    if (auto hook = g_beforeInstall.load()) hook(h_);
    if (!ZAVOAUDIO_GetEditAccessEx(h_, force)) {
        h_->lastError = kErrorUnspecified;
        ZKDEBUG_Log(1, "%s: edit access refused", fn_);
        return false;
    }
    editHeld_ = true;
    // Our own edit access raised the counter once; any other rise is a change this edit would undo.
    if (h_->contentCounter.load() != seen_ + 1) {
        h_->lastError = kErrorUnspecified;
        ZAVOAUDIO_ReleaseEditAccess(h_);
        editHeld_ = false;
        ZKDEBUG_Log(1, "%s: the document changed while the edit was computed", fn_);
        return false;
    }
    _ZAVOUNDOSCRIPT* script = ZAVOUNDO_CreateUndoScript(h_, label, h_->state);
    bool recorded = false;
    if (script) {
        // The script takes the reference, also when it cannot record it.
        if (ZAVOUNDO_ReplaceSignal(script, AUDIOSIGNAL_GetReference(old_)) && (!extra || extra(script))) {
            recorded = ZAVOUNDO_PushUndoScript(h_, script); // a refused script is destroyed
        } else {
            ZAVOUNDO_DestroyUndoScript(h_, script);
        }
    }
    if (!recorded) {
        h_->lastError = kErrorUnspecified;
        ZAVOAUDIO_ReleaseEditAccess(h_);
        editHeld_ = false;
        ZKDEBUG_Log(1, "%s: cannot record the undo step", fn_);
        return false;
    }
    _AUDIOSIGNAL* previous = ZAVOAUDIO_SetAudioSignal(h_, dup_);
    dup_ = nullptr;
    if (previous) AUDIOSIGNAL_Destroy(previous);
    AUDIOSIGNAL_Destroy(old_);
    old_ = nullptr;
    return true;
}

void Frame::Finish(double factor, bool fit) {
    if (fit) FitViewToSignal(h_, factor);
    if (editHeld_) ZAVOAUDIO_ReleaseEditAccess(h_);
    editHeld_ = false;
    ZAVOSTATE_NotifyChanges(h_, true, kEditChangeMask);
}

void Frame::Release() {
    FitViewToSignal(h_, 1.0);
    if (editHeld_) ZAVOAUDIO_ReleaseEditAccess(h_);
    editHeld_ = false;
}

void FitViewToSignal(_ZAVOAUDIO* h, double factor) {
    _ZAVOSTATE* st = h->state;
    const int64_t n = Length(h);
    if (st->viewEnd > n) {
        const int64_t width = st->viewEnd - st->viewBegin;
        st->viewEnd = n;
        st->viewBegin = std::max<int64_t>(0, n - width);
    }
    if (n > 0 && n <= 4 && st->viewEnd - st->viewBegin < 4) {
        st->viewBegin = 0;
        st->viewEnd = n;
    }
    if (st->viewEnd <= st->viewBegin) st->viewEnd = st->viewBegin + 1;
    int64_t& cursor = st->cursors[ZAVOCURSOR_EDIT].position;
    cursor = static_cast<int64_t>(static_cast<double>(cursor) * factor);
    if (cursor > n) cursor = n > 0 ? n - 1 : 0;
}

bool Zoom(_ZAVOAUDIO* h, int64_t begin, int64_t end) {
    if (ZAVOAUDIO_ZoomEx2) return ZAVOAUDIO_ZoomEx2(h, begin, end, 0, 15) != 0;
    // Without the view layer the range is kept as it is asked.
    begin = std::max<int64_t>(0, begin);
    if (end <= begin) return false;
    h->state->viewBegin = begin;
    h->state->viewEnd = end;
    return true;
}

int64_t SelBegin(_ZAVOAUDIO* h, const _ZAVOSELECTION* n) { return ZAVOSELECTION_GetBegin(h, n); }
int64_t SelEnd(_ZAVOAUDIO* h, const _ZAVOSELECTION* n) { return ZAVOSELECTION_GetEnd(h, n); }

void Smoothing(int* bit, double* seconds) {
    if (ZKSETTINGS_GetBoolEx(nullptr, "libzavo.editoptions.smoothboundaries=[1]")) {
        *bit = AUDIOEDIT_SMOOTH;
        *seconds = ZKSETTINGS_GetFloatEx(nullptr, "libzavo.editoptions.smoothduration=[0.004]");
    } else {
        *bit = 0;
        *seconds = 0.004;
    }
}

} // namespace zavo::edit

using namespace zavo::edit;

extern "C" ZAVO_API void _ZAVOTEST_SetBeforeInstallHook(void (*f)(_ZAVOAUDIO*)) { g_beforeInstall.store(f); }

namespace {

int editOptions(int options, uint32_t mask) {
    return mask ? static_cast<int>(mask | AUDIOEDIT_USECHANNELMASK) : options;
}

// Copies each listed range of the signal into one new signal (caller holds read access).
_AUDIOSIGNAL* copyRanges(_ZAVOAUDIO* h, const _ZAVOSELECTION* list, int flags) {
    _AUDIOSIGNAL* out = nullptr;
    for (const _ZAVOSELECTION* n = list; n; n = n->next) {
        _AUDIOSIGNAL* r = AUDIOSIGNAL_CopyEx(h->signal, out, flags, SelBegin(h, n), SelEnd(h, n));
        if (!r) {
            if (out) AUDIOSIGNAL_Destroy(out);
            return nullptr;
        }
        out = r;
    }
    return out;
}

_AUDIOSIGNAL* readCopy(_ZAVOAUDIO* h, const char* fn, _AUDIOSIGNAL* (*what)(_ZAVOAUDIO*, const void*, int),
                       const void* arg, int flags) {
    if (!Alive(h) || !h->signal) return nullptr;
    if (!ZAVOAUDIO_GetReadAccessEx(h, false)) {
        ZKDEBUG_Log(1, "%s: read access refused", fn);
        return nullptr;
    }
    _AUDIOSIGNAL* r = h->signal ? what(h, arg, flags) : nullptr;
    ZAVOAUDIO_ReleaseReadAccess(h);
    return r;
}

// The shared ending of cut and clear: view, cursor, selections.
void afterRemoval(_ZAVOAUDIO* h, const _ZAVOSELECTION* list, int64_t firstBegin, int64_t removed) {
    _ZAVOSTATE* st = h->state;
    if (firstBegin < st->viewBegin) Zoom(h, st->viewBegin - removed, st->viewEnd - removed);
    ZAVOAUDIO_ChangeCursorPositionEx(h, firstBegin, 0);
    ZAVOAUDIO_ClearSelectionEx2(h, list, 10);
}

_AUDIOSIGNAL* openForPaste(_ZAVOAUDIO* h, const char* file, const char* format) {
    if (!Alive(h) || !file) return nullptr;
    int error = 0;
    _AUDIOSIGNAL* s = AUDIOSIGNAL_OpenEx(file, format, 4, nullptr, nullptr, &error);
    if (!s) {
        h->lastError = TranslateSignalError(error);
        ZKDEBUG_Log(1, "ZAVOAUDIO_PasteFileEx: cannot open \"%s\"", file);
        return nullptr;
    }
    AttachSignal(h, s);
    return s;
}

} // namespace

extern "C" {

// ---- Copies -----------------------------------------------------------------------------------

ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_CopySelectionEx(_ZAVOAUDIO* h, const _ZAVOSELECTION* sel, int options,
                                                 uint32_t mask) {
    if (!sel) return nullptr;
    return readCopy(
        h, "ZAVOAUDIO_CopySelectionEx",
        [](_ZAVOAUDIO* d, const void* a, int f) {
            auto* n = static_cast<const _ZAVOSELECTION*>(a);
            return AUDIOSIGNAL_CopyEx(d->signal, nullptr, f, SelBegin(d, n), SelEnd(d, n));
        },
        sel, editOptions(options, mask));
}

ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_CopySelectionsEx(_ZAVOAUDIO* h, const _ZAVOSELECTION* list, int options,
                                                  uint32_t mask) {
    if (!list) return nullptr;
    return readCopy(
        h, "ZAVOAUDIO_CopySelectionsEx",
        [](_ZAVOAUDIO* d, const void* a, int f) { return copyRanges(d, static_cast<const _ZAVOSELECTION*>(a), f); },
        list, editOptions(options, mask));
}

ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_CopyEx(_ZAVOAUDIO* h, int options) {
    return readCopy(
        h, "ZAVOAUDIO_CopyEx",
        [](_ZAVOAUDIO* d, const void*, int f) {
            _ZAVOSELECTION* list = ZAVOSTATE_CopySelections(d->state);
            _AUDIOSIGNAL* r = list ? copyRanges(d, list, f) : nullptr;
            FreeSelectionCopy(list);
            return r;
        },
        nullptr, options);
}

ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_CopyAll(_ZAVOAUDIO* h) {
    return readCopy(
        h, "ZAVOAUDIO_CopyAll",
        [](_ZAVOAUDIO* d, const void*, int) {
            return AUDIOSIGNAL_CopyEx(d->signal, nullptr, 0, 0, AUDIOSIGNAL_NumFrames(d->signal));
        },
        nullptr, 0);
}

ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_CopyChannel(_ZAVOAUDIO* h, int channel) {
    return readCopy(
        h, "ZAVOAUDIO_CopyChannel",
        [](_ZAVOAUDIO* d, const void*, int c) { return AUDIOSIGNAL_CopyChannelEx(d->signal, 0, c); }, nullptr,
        channel);
}

ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_CopyVisible(_ZAVOAUDIO* h) {
    return readCopy(
        h, "ZAVOAUDIO_CopyVisible",
        [](_ZAVOAUDIO* d, const void*, int) {
            return AUDIOSIGNAL_CopyEx(d->signal, nullptr, 0, d->state->viewBegin, d->state->viewEnd);
        },
        nullptr, 0);
}

// ---- Cut and clear ------------------------------------------------------------------------------

ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_CutSelectionsEx(_ZAVOAUDIO* h, const _ZAVOSELECTION* list, int options,
                                                 uint32_t mask, const char* label) {
    if (!list || !ZAVOAUDIO_IsEditable(h)) return nullptr;
    Frame f(h, "ZAVOAUDIO_CutSelectionsEx");
    if (!f.Begin()) return nullptr;
    int bit = 0;
    double seconds = 0;
    Smoothing(&bit, &seconds);
    const int flags = editOptions(options, mask) | bit;
    _AUDIOSIGNAL* cut = nullptr;
    int64_t removed = 0;
    for (const _ZAVOSELECTION* n = list; n; n = n->next) {
        const int64_t b = SelBegin(h, n) - removed, e = SelEnd(h, n) - removed;
        _AUDIOSIGNAL* r = AUDIOSIGNAL_CutEx(f.dup(), cut, flags, b, e, seconds);
        if (!r) {
            if (cut) AUDIOSIGNAL_Destroy(cut);
            ZKDEBUG_Log(1, "ZAVOAUDIO_CutSelectionsEx: a cut failed");
            return nullptr;
        }
        cut = r;
        removed = f.oldLength() - AUDIOSIGNAL_NumFrames(f.dup());
    }
    if (!f.Install(label ? label : "Cut")) {
        if (cut) AUDIOSIGNAL_Destroy(cut);
        return nullptr;
    }
    afterRemoval(h, list, SelBegin(h, list), removed);
    f.Finish();
    return cut;
}

ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_Cut(_ZAVOAUDIO* h, const char* label) {
    if (!Alive(h) || !h->state) return nullptr;
    if (!ZAVOAUDIO_GetReadAccessEx(h, false)) return nullptr;
    _ZAVOSELECTION* list = ZAVOSTATE_CopySelections(h->state);
    ZAVOAUDIO_ReleaseReadAccess(h);
    _AUDIOSIGNAL* r = list ? ZAVOAUDIO_CutSelectionsEx(h, list, 0, 0, label) : nullptr;
    FreeSelectionCopy(list);
    return r;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ClearEx(_ZAVOAUDIO* h, const _ZAVOSELECTION* list, const char* label) {
    if (!list || !ZAVOAUDIO_IsEditable(h)) return 0;
    Frame f(h, "ZAVOAUDIO_ClearEx");
    if (!f.Begin()) return 0;
    int bit = 0;
    double seconds = 0;
    Smoothing(&bit, &seconds);
    int64_t removed = 0;
    for (const _ZAVOSELECTION* n = list; n; n = n->next) {
        if (!AUDIOSIGNAL_ClearEx(f.dup(), bit, SelBegin(h, n) - removed, SelEnd(h, n) - removed, seconds)) {
            ZKDEBUG_Log(1, "ZAVOAUDIO_ClearEx: a removal failed");
            return 0;
        }
        removed = f.oldLength() - AUDIOSIGNAL_NumFrames(f.dup());
    }
    if (!f.Install(label ? label : "Clear")) return 0;
    afterRemoval(h, list, SelBegin(h, list), removed);
    f.Finish();
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_Clear(_ZAVOAUDIO* h, const char* label) {
    if (!Alive(h) || !h->state) return 0;
    if (!ZAVOAUDIO_GetReadAccessEx(h, false)) return 0;
    _ZAVOSELECTION* list = ZAVOSTATE_CopySelections(h->state);
    ZAVOAUDIO_ReleaseReadAccess(h);
    const ReturnStatus r = list ? ZAVOAUDIO_ClearEx(h, list, label) : 0;
    FreeSelectionCopy(list);
    return r;
}

// ---- Paste --------------------------------------------------------------------------------------

ZAVO_API ReturnStatus ZAVOAUDIO_PasteEx(_ZAVOAUDIO* h, _AUDIOSIGNAL* signal, int options, const char* label) {
    if (!signal || !ZAVOAUDIO_IsEditable(h)) return 0;
    Frame f(h, "ZAVOAUDIO_PasteEx");
    if (!f.Begin(0, true)) return 0;
    const _ZAVOSELECTION* first = f.selections();
    const int64_t cursor = h->state->cursors[ZAVOCURSOR_EDIT].position;
    const int64_t b = first ? SelBegin(h, first) : cursor, e = first ? SelEnd(h, first) : cursor;
    int64_t pasted = 0;
    int32_t error = 0;
    if (!AUDIOSIGNAL_PasteEx2(f.dup(), signal, options, b, e, &pasted, &error)) {
        h->lastError = error ? TranslateSignalError(error) : kErrorUnspecified;
        ZKDEBUG_Log(1, "ZAVOAUDIO_PasteEx: the paste failed");
        return 0;
    }
    if (first && first->next) Send(h, ZAVOAUDIO_MULTI_SELECT_PASTE_NOT_SUPPORTED);
    if (!f.Install(label ? label : "Paste")) return 0;
    _ZAVOSTATE* st = h->state;
    if (first) {
        if (ZAVOAUDIO_SelectAudioEx(h, b, b + pasted, -1, 14))
            Zoom(h, st->viewBegin, st->viewEnd + pasted - (e - b));
    } else if (Zoom(h, st->viewBegin, st->viewEnd + pasted)) {
        ZAVOAUDIO_SelectAudioEx(h, cursor, cursor + pasted, -1, 6);
    }
    f.Finish();
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_PasteFileEx(_ZAVOAUDIO* h, const char* file, const char* format, int options,
                                            const char* label) {
    _AUDIOSIGNAL* s = openForPaste(h, file, format);
    if (!s) return 0;
    const ReturnStatus r = ZAVOAUDIO_PasteEx(h, s, options, label);
    AUDIOSIGNAL_Destroy(s);
    return r;
}

ZAVO_API ReturnStatus ZAVOAUDIO_PasteSilence(_ZAVOAUDIO* h, int64_t frames, const char* label) {
    if (!Alive(h) || !h->signal || frames <= 0) return 0;
    _audio_format fmt;
    AUDIOSIGNAL_GetFormat(&fmt, h->signal);
    _AUDIOSIGNAL* s = AUDIOSIGNAL_CreateSilence(frames, fmt);
    if (!s) return 0;
    const ReturnStatus r = ZAVOAUDIO_PasteEx(h, s, 0, label);
    AUDIOSIGNAL_Destroy(s);
    return r;
}

ZAVO_API ReturnStatus ZAVOAUDIO_PasteToPositionEx(_ZAVOAUDIO* h, _AUDIOSIGNAL* signal, int64_t position, int options,
                                                  const char* label) {
    if (!signal || !ZAVOAUDIO_IsEditable(h)) return 0;
    Frame f(h, "ZAVOAUDIO_PasteToPositionEx");
    if (!f.Begin()) return 0;
    int64_t pasted = 0;
    int32_t error = 0;
    if (!AUDIOSIGNAL_PasteEx2(f.dup(), signal, options, position, position, &pasted, &error)) {
        h->lastError = error ? TranslateSignalError(error) : kErrorUnspecified;
        ZKDEBUG_Log(1, "ZAVOAUDIO_PasteToPositionEx: the paste failed");
        return 0;
    }
    if (!f.Install(label ? label : "Paste")) return 0;
    _ZAVOSTATE* st = h->state;
    ReturnStatus r = 0;
    if (pasted <= 0 || Zoom(h, st->viewBegin, st->viewEnd + pasted)) {
        if (options & 0x400000) {
            ZAVOAUDIO_OffsetSelectionsFromPosition(h, pasted, position);
            r = ZAVOAUDIO_AddSelectionEx(h, position, position + pasted, -1, 7);
        } else {
            r = ZAVOAUDIO_SelectAudioEx(h, position, position + pasted, -1, 7);
        }
    }
    f.Finish();
    return r;
}

ZAVO_API ReturnStatus ZAVOAUDIO_PasteFileToPositionEx(_ZAVOAUDIO* h, int64_t position, const char* file,
                                                      const char* format, int options, const char* label) {
    _AUDIOSIGNAL* s = openForPaste(h, file, format);
    if (!s) return 0;
    const ReturnStatus r = ZAVOAUDIO_PasteToPositionEx(h, s, position, options, label);
    AUDIOSIGNAL_Destroy(s);
    return r;
}

ZAVO_API ReturnStatus ZAVOAUDIO_AppendEx(_ZAVOAUDIO* h, _AUDIOSIGNAL* signal, int options, const char* label,
                                         _ZAVOAUDIO* other) {
    if (!signal || !ZAVOAUDIO_IsEditable(h)) return 0;
    Frame f(h, "ZAVOAUDIO_AppendEx");
    if (!f.Begin(options, false, other && Alive(other) ? other : h)) return 0;
    const int64_t end = AUDIOSIGNAL_NumFrames(f.dup());
    int64_t pasted = 0;
    int32_t error = 0;
    if (!AUDIOSIGNAL_PasteEx2(f.dup(), signal, options, end, end, &pasted, &error)) {
        h->lastError = error ? TranslateSignalError(error) : kErrorUnspecified;
        ZKDEBUG_Log(1, "ZAVOAUDIO_AppendEx: the paste failed");
        return 0;
    }
    if (!f.Install(label ? label : "Append")) return 0;
    _ZAVOSTATE* st = h->state;
    const int64_t n = Length(h), width = st->viewEnd - st->viewBegin;
    Zoom(h, std::max<int64_t>(0, n - pasted - width), n);
    const ReturnStatus r = ZAVOAUDIO_SelectAudioEx(h, n - pasted, n, -1, 7);
    f.Finish();
    return r;
}

ZAVO_API ReturnStatus ZAVOAUDIO_AppendSilence(_ZAVOAUDIO* h, int64_t frames, const char* label) {
    if (!Alive(h) || !h->signal || frames <= 0) return 0;
    _audio_format fmt;
    AUDIOSIGNAL_GetFormat(&fmt, h->signal);
    _AUDIOSIGNAL* s = AUDIOSIGNAL_CreateSilence(frames, fmt);
    if (!s) return 0;
    const ReturnStatus r = ZAVOAUDIO_AppendEx(h, s, 0, label, nullptr);
    AUDIOSIGNAL_Destroy(s);
    return r;
}

ZAVO_API ReturnStatus ZAVOAUDIO_AppendFromFile(_ZAVOAUDIO* h, const char* file, const char* format,
                                               const char* label) {
    if (!ZAVOAUDIO_IsEditable(h)) return 0;
    _AUDIOSIGNAL* s = openForPaste(h, file, format);
    if (!s) return 0;
    const ReturnStatus r = ZAVOAUDIO_AppendEx(h, s, 0, label, nullptr);
    AUDIOSIGNAL_Destroy(s);
    return r;
}

ZAVO_API ReturnStatus ZAVOAUDIO_MixPaste(_ZAVOAUDIO* h, _AUDIOSIGNAL* signal, int mode, const double* gains,
                                         const char* label) {
    if (!signal || !ZAVOAUDIO_IsEditable(h)) return 0;
    if (!ZAVOAUDIO_GetReadAccessEx(h, false)) return 0;
    const bool many = h->state->selections.size() > 1;
    ZAVOAUDIO_ReleaseReadAccess(h);
    if (many) {
        Send(h, ZAVOAUDIO_MULTI_SELECT_PASTE_NOT_SUPPORTED);
        return 0;
    }
    Frame f(h, "ZAVOAUDIO_MixPaste");
    if (!f.Begin(0, true)) return 0;
    const _ZAVOSELECTION* sel = f.selections();
    const int64_t cursor = h->state->cursors[ZAVOCURSOR_EDIT].position;
    const int64_t b = sel ? SelBegin(h, sel) : cursor, e = sel ? SelEnd(h, sel) : cursor;
    int64_t mixed = 0;
    bool ok = true;
    switch (mode) {
    case 0: ok = AUDIOSIGNAL_MixPasteEx(f.dup(), signal, 0, b, b, gains, &mixed); break;
    case 1:
        if (sel) {
            ok = AUDIOSIGNAL_MixPasteEx(f.dup(), signal, 0, b, e, gains, &mixed);
        } else {
            int32_t error = 0;
            _AUDIOSIGNAL* c = AUDIOSIGNAL_CompatibleSignalEx2(signal, f.dup(), 0, nullptr, &error);
            ok = c && AUDIOSIGNAL_MixPasteEx(f.dup(), c, 0, cursor, cursor + AUDIOSIGNAL_NumFrames(c), gains, &mixed);
            if (c) AUDIOSIGNAL_Destroy(c);
        }
        break;
    case 2:
        if (sel) ok = AUDIOSIGNAL_ClearEx(f.dup(), 0, b, e, 0.0) &&
                      AUDIOSIGNAL_MixPasteEx(f.dup(), signal, 0, b, b, gains, &mixed);
        break;
    default: break;
    }
    if (!ok) {
        ZKDEBUG_Log(1, "ZAVOAUDIO_MixPaste: the mix failed");
        return 0;
    }
    if (!f.Install(label ? label : "Mix Paste")) return 0;
    ReturnStatus r = 1;
    _ZAVOSTATE* st = h->state;
    if ((mode == 1 || mode == 2) && sel) {
        r = ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 11);
        if (r) r = ZAVOAUDIO_SelectAudioEx(h, b, b + mixed, -1, 7);
    } else if (mode == 1) {
        r = ZAVOAUDIO_SelectAudioEx(h, cursor, cursor + mixed, -1, 7);
    } else if (mode == 0) {
        r = mixed <= 0 || Zoom(h, st->viewBegin, st->viewEnd + mixed);
        if (r) {
            ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 11);
            r = ZAVOAUDIO_SelectAudioEx(h, b, b + mixed, -1, 7);
        }
    }
    f.Finish();
    return r;
}

ZAVO_API ReturnStatus ZAVOAUDIO_PasteToFitEx(_ZAVOAUDIO* h, _AUDIOSIGNAL* signal, int options, const char* label) {
    if (!signal || !ZAVOAUDIO_IsEditable(h)) return 0;
    Frame f(h, "ZAVOAUDIO_PasteToFitEx");
    if (!f.Begin(0, true) || !f.selections()) return 0;
    const int64_t total = AUDIOSIGNAL_NumFrames(signal);
    int64_t pos = 0;
    bool ok = true;
    for (const _ZAVOSELECTION* n = f.selections(); n; n = n->next) {
        const int64_t d = ZAVOSELECTION_GetDuration(h, n);
        _AUDIOSIGNAL* piece = nullptr;
        if (pos < total) {
            piece = AUDIOSIGNAL_CopyEx(signal, nullptr, 0, pos, std::min(total, pos + d));
        } else {
            _audio_format fmt;
            AUDIOSIGNAL_GetFormat(&fmt, signal);
            piece = AUDIOSIGNAL_NewEx(fmt);
        }
        if (!piece) return 0;
        const int64_t have = AUDIOSIGNAL_NumFrames(piece);
        if (have < d && AUDIOSIGNAL_AppendSilence(piece, d - have) != d - have) ok = false;
        pos += d;
        int64_t pasted = 0;
        int32_t error = 0;
        if (ok && !AUDIOSIGNAL_PasteEx2(f.dup(), piece, options, SelBegin(h, n), SelEnd(h, n), &pasted, &error))
            ok = false;
        AUDIOSIGNAL_Destroy(piece);
        if (!ok) {
            ZKDEBUG_Log(1, "ZAVOAUDIO_PasteToFitEx: a paste failed");
            return 0;
        }
    }
    if (!f.Install(label ? label : "Paste To Fit")) return 0;
    f.Finish();
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_PasteChannel(_ZAVOAUDIO* h) {
    (void)h;
    return 0;
}

} // extern "C"
