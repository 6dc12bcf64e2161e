// Arbitrary bytes through both AAC decoders: as an ADTS stream (probe, then decode), and as an
// AudioSpecificConfig followed by raw access units (first byte: configuration length; each unit
// prefixed by one length byte).
#include "zavosignal/audio_coder.h"
#include "zavosignal/audio_init.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

void decodeAll(_AUDIOCODER* dec, const uint8_t* data, size_t size) {
    std::vector<float> out(8 * 4096);
    size_t at = 0;
    for (int guard = 0; guard < 512 && at < size; ++guard) {
        int n = int(size - at);
        int values = int(out.size());
        if (AUDIODECOD_Decode(dec, data + at, &n, out.data(), &values, 0, false) != 1 || n <= 0) break;
        at += size_t(n);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    AUDIO_Initialize();
    for (const char* codec : {"FDKAAC", "AAC", "AAC[remapchannels=1]"}) {
        _audio_format f{};
        if (_AUDIOCODER* dec = AUDIODECOD_Create(&f, "%s", codec)) {
            int bytes = int(size);
            if (size && AUDIODECOD_ProbeStream(dec, data, &bytes) && bytes >= 0 && size_t(bytes) <= size)
                decodeAll(dec, data + bytes, size - size_t(bytes));
            AUDIODECOD_Destroy(dec);
        }
        if (size < 2) continue;
        const size_t ascSize = data[0] % 64;
        if (1 + ascSize > size) continue;
        if (_AUDIOCODER* dec = AUDIODECOD_Create(&f, "%s", codec)) {
            if (AUDIODECOD_SetSpecificInfo(dec, data + 1, int(ascSize)) == 1) {
                std::vector<float> out(8 * 4096);
                size_t at = 1 + ascSize;
                for (int guard = 0; guard < 512 && at < size; ++guard) {
                    const size_t unit = std::min<size_t>(data[at], size - at - 1);
                    ++at;
                    int n = int(unit);
                    int values = int(out.size());
                    AUDIODECOD_Decode(dec, data + at, &n, out.data(), &values, 0, false);
                    at += unit;
                }
            }
            AUDIODECOD_Destroy(dec);
        }
    }
    return 0;
}
