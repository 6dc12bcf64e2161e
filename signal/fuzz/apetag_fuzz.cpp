// Arbitrary bytes ending in an APEv2 tag: read, then rewrite the tag of a copy on disk.
#include "zavokit/zk_io.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_tta.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 262144) return 0;
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, data, int64_t(size));
    if (!s) return 0;
    _AUDIOMETADATA* m = APEReadMetadata(s);
    ZKIO_CloseFile(s);
    if (!m) return 0;
    static const std::string name = "/tmp/zavo_apetag_fuzz_" + std::to_string(getpid()) + ".ape";
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_TITLE, "fuzz");
        AUDIOAPEMETA_UpdateFile(m, name.c_str(), nullptr);
        std::remove(name.c_str());
    }
    AUDIOMETADATA_Destroy(m);
    return 0;
}
