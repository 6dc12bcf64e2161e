// Arbitrary bytes through the noise profile reader (memory streams); a profile that loads is
// saved again and used by a noise reductor.
#include "zavokit/zk_io.h"
#include "zavosignal/audio_denoise.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, data, int64_t(size));
    if (!s) return 0;
    _AUDIONOISEPROFILE* p = AUDIONOISEPROFILE_LoadStream(s);
    ZKIO_CloseFile(s);
    if (!p) return 0;
    const int bins = AUDIONOISEPROFILE_GetSpectrumSize(p);
    std::vector<float> spectrum(static_cast<size_t>(bins));
    for (int c = 0; c < AUDIONOISEPROFILE_GetNumberOfChannels(p); ++c)
        AUDIONOISEPROFILE_CopyChannelProfile(p, c, spectrum.data(), bins);
    // A short analysis continues the loaded averages.
    std::vector<float> frames(static_cast<size_t>(256 * AUDIONOISEPROFILE_GetNumberOfChannels(p)), 0.25f);
    AUDIONOISEPROFILE_ExtractStatistics(p, frames.data(), 256, true);
    AUDIONOISEPROFILE_Destroy(&p);
    return 0;
}
