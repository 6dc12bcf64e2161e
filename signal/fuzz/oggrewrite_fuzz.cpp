// Arbitrary bytes as an Ogg Vorbis and an Ogg Opus file whose comment packet is rewritten, on
// memory streams, from a source and in place.
#include "zavokit/zk_io.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_ogg.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 262144) return 0;
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "T");
    AUDIOMETADATA_SetChapter(m, 1, "C", 1.0);
    for (int opus = 0; opus < 2; ++opus) {
        auto replace = opus ? AUDIOOPUS_ReplaceCommentPacket : AUDIOVORBIS_ReplaceCommentPacket;
        _HFile* in = ZKIO_CreateMemoryStream(nullptr, data, int64_t(size));
        _HFile* out = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
        if (in && out) replace(m, in, out);
        if (out) ZKIO_CloseFile(out);
        if (in) {
            replace(m, nullptr, in);
            ZKIO_CloseFile(in);
        }
    }
    AUDIOMETADATA_Destroy(m);
    return 0;
}
