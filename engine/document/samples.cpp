// Reading samples for playback and display, and the drawing entry.
#include "document/document_internal.h"

using namespace zavo;

extern "C" {

ZAVO_API int64_t ZAVOAUDIO_GetSamples(_ZAVOAUDIO* h, int64_t position, float* buffer, int64_t frames) {
    if (!Alive(h) || !buffer || frames <= 0) return 0;
    // A reference held for the read: an undo that drops the signal cannot free it under us.
    int kind;
    _AUDIOSIGNAL* s;
    {
        std::lock_guard<std::mutex> guard(h->mutex);
        kind = h->state->visualToolKind;
        s = h->signal ? AUDIOSIGNAL_GetReference(h->signal) : nullptr;
    }
    if (!s) return 0;
    if (kind != 0) {
        // The previews of the visual tools come with the tools themselves.
        AUDIOSIGNAL_Destroy(s);
        ZKDEBUG_Log(1, "ZAVOAUDIO_GetSamples: no preview for visual tool kind %d", kind);
        return 0;
    }
    int64_t n = AUDIOSIGNAL_GetSamplesEx(s, position, buffer, frames, true);
    AUDIOSIGNAL_Destroy(s);
    return n < 0 ? 0 : n;
}

ZAVO_API ReturnStatus ZAVOAUDIO_Draw(_ZAVOAUDIO* h, void* canvas) {
    (void)canvas;
    if (!Alive(h)) return 0;
    return 0; // no renderer is built in yet
}

} // extern "C"
