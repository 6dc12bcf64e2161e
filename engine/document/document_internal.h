// The document record and helpers shared by the engine's document sources.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"
#include "zavo/zavo.h"
#include "document/state_internal.h"

constexpr int kZavoPathSize = 2048;
constexpr int kZavoFormatSize = 4096;

struct ZavoFileDescription {
    bool present = false;
    std::string path;
    std::string format;
};

struct ZavoOperation {
    bool cancelRequested = false;
    bool inProgress = false;
    bool canceled = false;
    int64_t id = 0;
    double progress = 0.0;
    std::string label;
    std::string stateLabel;
    int64_t startTime = 0;
    int64_t referenceTime = 0;
    int32_t remaining = -9999;
};

struct ZavoUndoStack;

struct _ZAVOAUDIO {
    char tag[4] = {'O', 'v', 'a', 'z'};
    std::atomic<uint32_t> version{1};
    uint64_t serial = 0; // tells a live handle from a new one at a reused address
    _ZAVOSTATE* state = nullptr;
    _AUDIOSIGNAL* signal = nullptr;
    _AUDIOSIGNAL* pastedSignal = nullptr;
    _ZAVOUNDOSCRIPT* undoableOperation = nullptr;
    ZavoUndoStack* undoStack = nullptr;
    _ZKDISPATCHER* dispatcher = nullptr;
    std::atomic<uint32_t> flags{ZAVOAUDIO_FLAG_EDITABLE};
    std::atomic<int32_t> playbackState{0};
    std::atomic<int32_t> captureState{0};
    bool hasVisibleName = false;
    std::string visibleName;
    char realFileName[kZavoPathSize] = {0};
    bool hasDisplayName = false;
    std::string displayName;
    char fileFormat[kZavoFormatSize] = {0};
    char formatLabel[256] = {0};
    std::array<ZavoFileDescription, 7> externalFiles;
    std::vector<std::string> sidecarFiles;
    int64_t savedStamp = 0;
    int64_t fileStamp = 0;
    int64_t fileSize = 0;
    int32_t fileKind = 0;
    int32_t lastError = 0;
    std::string errorMessage;
    uint32_t favoriteTag = 0;
    int32_t zoombackSaveInterval = 1000;
    _ZKRWLOCK* lock = nullptr;
    int32_t selectionWriteDepth = 0;
    bool selectionNotifyPending = false;
    uint32_t pendingChanges = 0;
    std::mutex mutex; // guards signal, pastedSignal, editDepth, closing and the operation record
    int32_t editDepth = 0;
    bool closing = false;
    ZavoOperation operation;
    // Raised under write access by every change of content, so an edit computed on a copy can
    // tell that another change came in before it installs.
    std::atomic<uint64_t> contentCounter{0};
    int32_t nextMarkerNumber = 1;
    // The open metadata edition (guarded by mutex).
    bool metadataEditOpen = false;
    int32_t metadataEditCount = 0;
    _ZAVOUNDOSCRIPT* metadataEditScript = nullptr;
    // Tool parameters kept for a cancel (kind 0: none kept).
    _ZAVOVISUALTOOLS savedTools = ZavoIdleTools();
    // The renderer's draw object (made on first need, destroyed with the handle).
    void* draw = nullptr;
    // The handle's own view text, grown to the whole text.
    std::string viewText;
};

namespace zavo {

// A handle that is non-null, tagged and not yet destroyed (the view may be disabled).
bool Alive(_ZAVOAUDIO* h);
// Status bits kept in the state's flags word.
uint32_t Status(_ZAVOAUDIO* h);
void SetStatus(_ZAVOAUDIO* h, uint32_t bits, bool on);
// Signal failure code to engine code.
int TranslateSignalError(int code);
// The signal under the mutex, with a new reference (null when none).
_AUDIOSIGNAL* SignalReference(_ZAVOAUDIO* h);
// Live-document registry.
void RegisterDocument(_ZAVOAUDIO* h);
void UnregisterDocument(_ZAVOAUDIO* h);
bool IsRegistered(_ZAVOAUDIO* h, uint64_t serial);
// Whether a pointer names a document that is registered, without reading through it.
bool IsLiveDocument(const void* h);
// Clock in milliseconds (replaceable by tests).
int64_t NowMs();
// View and cursor of a whole signal.
void ZoomFull(_ZAVOAUDIO* h);
bool IsZoomed(_ZAVOAUDIO* h);
int64_t FileStamp(const char* path);
// Duplicate through the one place tests can make fail.
_AUDIOSIGNAL* Duplicate(_AUDIOSIGNAL* signal, int flags);
// Undo stacks destroyed with the document.
void DestroyUndoInternals(_ZAVOAUDIO* h);
// Whether the next allocation of undo stacks is made to fail (tests).
bool TakeStackFailure();
// The format string after an open: "AUTO" settles to the tag and its parameters.
void SettleFormatString(_ZAVOAUDIO* h);

// Refreshes the next links of the selection list (after any change of the vector).
void RelinkSelections(_ZAVOSTATE* s, size_t from = 0);
// Seconds of a frame and frame of a time through the document's signal (0 without one).
double SampleTime(_ZAVOAUDIO* h, int64_t sample);
int64_t TimeSample(_ZAVOAUDIO* h, double seconds);
int64_t Length(_ZAVOAUDIO* h);
// The renderer's horizontal scale step; -1 while no renderer answers.
int64_t HorzScaleStep(_ZAVOAUDIO* h);
// Sends a notice to the document's handlers; answers the handlers' result.
int Send(_ZAVOAUDIO* h, int kind, void* p1 = nullptr, void* p2 = nullptr, uint64_t flags = 0);

} // namespace zavo

namespace zavo {
// Releases a region reference a live state holds in slot.
inline void DropRegion(void*& slot) {
    auto* r = static_cast<_AUDIOREGION*>(slot);
    if (r) AUDIOREGION_Dispose(&r);
    slot = nullptr;
}
// Raises the content counter (the caller holds write access).
inline void RaiseContent(_ZAVOAUDIO* h) { h->contentCounter.fetch_add(1); }
// Calls a tool-layer entry on the draw object; zero (null, false) when either is missing, as the
// entries are weak and the draw object is made late.
template <typename R, typename... P, typename... A> inline R CallDraw(void* draw, R (*fn)(void*, P...), A... args) {
    return draw && fn ? fn(draw, args...) : R{};
}
// Attaches a signal to the document as an installed signal is attached.
ReturnStatus AttachSignal(_ZAVOAUDIO* h, _AUDIOSIGNAL* s);
// Called by edits between their computation and taking edit access (tests).
void RunBeforeInstallHook(_ZAVOAUDIO* h);
} // namespace zavo

// Test hooks, exported for the engine's own tests only.
extern "C" {
// Runs f with the document just before an edit computed on a copy takes edit access.
ZAVO_API void _ZAVOTEST_SetBeforeInstallHook(void (*f)(_ZAVOAUDIO*));
// Replaces the millisecond clock (null restores the real one).
ZAVO_API void _ZAVOTEST_SetClock(int64_t (*clock)(void));
// The next n duplicates of a signal made by the engine fail.
ZAVO_API void _ZAVOTEST_FailDuplicates(int n);
// The next n allocations of undo stacks fail.
ZAVO_API void _ZAVOTEST_FailStackAllocations(int n);
// Runs the format settling of an open on a loaded document.
ZAVO_API void _ZAVOTEST_SettleFormatString(_ZAVOAUDIO* h);
// Runs the link-file option step of an open with the given link file.
ZAVO_API void _ZAVOTEST_ApplyLinkOptions(_ZAVOAUDIO* h, const char* linkFile);
// Number of live documents.
ZAVO_API int _ZAVOTEST_LiveDocuments(void);
// Replaces the renderer's horizontal scale step (-2 restores the renderer's answer).
ZAVO_API void _ZAVOTEST_SetHorzScaleStep(int64_t step);
// The next n paste steps of moving selected audio fail.
ZAVO_API void _ZAVOTEST_FailMovePastes(int n);
}
