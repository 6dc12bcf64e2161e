// Arbitrary bytes as Vorbis comments: the first byte picks a comment name (pictures among them),
// the rest is its value; then the bytes as an Ogg stream whose OpusTags are read.
#include "zavokit/zk_io.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_ogg.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 262144) return 0;
    static const char* const names[] = {"METADATA_BLOCK_PICTURE", "COVERART", "COVERARTMIME", "TRACKNUMBER",
                                        "DATE", "GENRE", "CHAPTER001", "CHAPTER12NAME", "X", "CHAPTER"};
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    const std::string value(reinterpret_cast<const char*>(data + 1), size - 1);
    AUDIOMETADATA_AddVorbisComment(m, names[data[0] % 10], value.c_str());
    AUDIOVORBIS_EmitCommonFields(m, [](void*, const char*, const char*) { return 1; }, nullptr);
    AUDIOMETADATA_Destroy(m);
    if (_HFile* s = ZKIO_CreateMemoryStream(nullptr, data, int64_t(size))) {
        if (_AUDIOMETADATA* tags = AUDIOOPUS_ReadCommentPacket(s, nullptr)) AUDIOMETADATA_Destroy(tags);
        ZKIO_CloseFile(s);
    }
    return 0;
}
