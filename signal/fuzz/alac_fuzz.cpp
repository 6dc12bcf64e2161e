// Arbitrary bytes as an ALAC cookie (the first 24 to 48 bytes, as the first byte says) followed by
// packets whose lengths are taken from the data.
#include "zavosignal/audio_alac.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 200000) return 0;
    const size_t cookie = 24 + data[0] % 25;
    if (size < 1 + cookie) return 0;
    _ALACDECODER* d = ALACDecoderNew();
    _audio_format f{};
    if (ALACDecoderInit(d, data + 1, uint32_t(cookie), &f) == 1) {
        std::vector<float> out(size_t(ALAC_FRAMES_PER_PACKET) * ALAC_MAX_CHANNELS);
        const uint32_t channels = data[1 + 9] ? data[1 + 9] : 1; // the cookie's own count when plain
        size_t at = 1 + cookie;
        while (at + 2 <= size) {
            size_t len = (size_t(data[at]) << 8 | data[at + 1]) % 8192 + 1;
            at += 2;
            if (len > size - at) len = size - at;
            if (len == 0) break;
            for (uint32_t ch : {channels, uint32_t(2)})
                if (ch <= ALAC_MAX_CHANNELS) ALACDecoderDecode(d, data + at, uint32_t(len), out.data(), 4096, ch);
            at += len;
        }
    }
    ALACDecoderDelete(d);
    return 0;
}
