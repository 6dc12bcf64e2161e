// Arbitrary bytes as a Monkey's Audio file through the decoder glue.
#include "zavokit/zk_io.h"
#include "zavosignal/audio_tta.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 262144) return 0;
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, data, int64_t(size));
    if (!s) return 0;
    if (_APEDecoder* d = APEDecoderNew(s)) {
        std::vector<float> buffer(4096 * 32);
        for (int i = 0; i < 64 && APEDecoderDecode(d, buffer.data(), 4096) > 0; ++i) {
        }
        if (APEDecoderReset(d)) APEDecoderDecode(d, buffer.data(), 100);
        APEDecoderDelete(d);
    }
    ZKIO_CloseFile(s);
    return 0;
}
