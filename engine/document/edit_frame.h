// The frame every audio edit follows: duplicate the signal under read access, compute on the
// duplicate without any document lock, then install it with one undo step under edit access.
#pragma once

#include <cstdint>
#include <functional>

#include "document/document_internal.h"

namespace zavo::edit {

constexpr uint32_t kEditChangeMask = 0x80001c18u;
constexpr int kErrorUnspecified = 12;

class Frame {
public:
    explicit Frame(_ZAVOAUDIO* h, const char* fn) : h_(h), fn_(fn) {}
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // Steps under read access: duplicate (with dupFlags), attach to attachTo (h when null), copy
    // the document's selections when wanted. False leaves nothing held.
    bool Begin(int dupFlags = 0, bool copySelections = false, _ZAVOAUDIO* attachTo = nullptr);
    // As Begin, with the new signal built from the current one by make (under read access).
    bool BeginWith(const std::function<_AUDIOSIGNAL*(_AUDIOSIGNAL*)>& make, bool attach);
    // Takes edit access, refuses when another change came in, pushes the undo step and installs the
    // duplicate. On failure everything is dropped and the last error is 12. Edit access stays held
    // on success until Finish.
    bool Install(const char* label);
    // As Install; force takes edit access also while the document is not editable, and extra adds
    // further actions to the undo script before it is pushed (false drops the edit).
    bool Install(const char* label, bool force, const std::function<bool(_ZAVOUNDOSCRIPT*)>& extra);
    // Fits view and edit cursor (factor), releases edit access and announces the change.
    void Finish(double factor = 1.0, bool fit = true);
    // Fits view and edit cursor and releases edit access, leaving the notice to the caller.
    void Release();

    _AUDIOSIGNAL* dup() const { return dup_; }
    _ZAVOSELECTION* selections() const { return owned_; }
    int64_t oldLength() const { return oldLength_; }
    _ZAVOAUDIO* h() const { return h_; }

private:
    bool start(const std::function<_AUDIOSIGNAL*(_AUDIOSIGNAL*)>& make, bool copySelections, _ZAVOAUDIO* attachTo);
    _ZAVOAUDIO* h_;
    const char* fn_;
    _AUDIOSIGNAL* dup_ = nullptr;
    _AUDIOSIGNAL* old_ = nullptr;
    _ZAVOSELECTION* owned_ = nullptr;
    uint64_t seen_ = 0;
    int64_t oldLength_ = 0;
    bool editHeld_ = false;
};

// The view and edit cursor fitted to the document's signal length.
void FitViewToSignal(_ZAVOAUDIO* h, double factor);
// The view moved to [begin, end) without a zoom-back entry; false when no zoom is built in.
bool Zoom(_ZAVOAUDIO* h, int64_t begin, int64_t end);
// Selection bounds in frames of the document's signal.
int64_t SelBegin(_ZAVOAUDIO* h, const _ZAVOSELECTION* n);
int64_t SelEnd(_ZAVOAUDIO* h, const _ZAVOSELECTION* n);
// The boundary smoothing settings: the option bit to add and the duration.
void Smoothing(int* bit, double* seconds);

} // namespace zavo::edit
