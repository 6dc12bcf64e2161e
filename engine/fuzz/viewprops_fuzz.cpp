// Arbitrary view texts set on a 10-second document, then read back into the handle's own text and
// into small caller buffers: never a crash, a view outside the document or a cut pair.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"
#include "zavo/zavo.h"

namespace {

constexpr int kRate = 44100;
constexpr int64_t kFrames = 10LL * kRate;

_ZAVOAUDIO* document() {
    static _ZAVOAUDIO* h = [] {
        _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=2", kRate);
        std::vector<float> zeros(static_cast<size_t>(kFrames * 2), 0.0f);
        AUDIOSIGNAL_GetWriteAccess(s);
        _AUDIOSIGNAL_AppendInterleaved(s, zeros.data(), kFrames);
        AUDIOSIGNAL_ReleaseWriteAccess(s);
        return ZAVOAUDIO_NewFromSignalEx(s, false, 0);
    }();
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    _ZAVOAUDIO* h = document();
    // The first byte picks the flags of the read-back; the rest is the text.
    const int flags = data[0] & 0x1e;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    ZAVOAUDIO_SetViewProperties(h, text.c_str());
    const int64_t b = ZAVOAUDIO_ViewBegin(h), e = ZAVOAUDIO_ViewEnd(h);
    if (b < 0 || e > kFrames || b >= e) std::abort();
    const char* own = ZAVOAUDIO_GetViewPropertiesEx(h, flags, nullptr, 0);
    if (!own) std::abort();
    const std::string whole(own);
    for (int cap : {1, 17, 64, 300}) {
        std::vector<char> buffer(static_cast<size_t>(cap), 'x');
        const char* got = ZAVOAUDIO_GetViewPropertiesEx(h, flags, buffer.data(), cap);
        if (!got) std::abort();
        const size_t n = std::strlen(got);
        // Whole pairs only: a prefix of the whole text that ends where a pair ends.
        if (n >= static_cast<size_t>(cap) || whole.compare(0, n, got) != 0 ||
            (n < whole.size() && n > 0 && whole[n] != ','))
            std::abort();
    }
    // Read back what was written: the same text again.
    ZAVOAUDIO_SetViewProperties(h, whole.c_str());
    ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 0);
    return 0;
}
