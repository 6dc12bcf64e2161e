// Arbitrary bytes as a file through both WMA readers: the ASF reader's slots (open, read, seek,
// read) and the WAVE reader through the core with and without a start offset, read on this
// thread from a small buffer.
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_ffextras.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_init.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string scratchName;

void removeScratch() {
    std::remove(scratchName.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger([](void*, int, const char*) {}, nullptr));
    AUDIO_Initialize();
    AUDIO_AddFormatFilter(&WMAFormatFilter);
    AUDIO_AddFormatFilter(&WaveWMAFormatFilter);
    const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    scratchName = folder + "/zavo_wma_fuzz_" + std::to_string(getpid()) + ".wav";
    std::atexit(removeScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 131072 || size < 1) return 0;
    FILE* f = std::fopen(scratchName.c_str(), "wb");
    if (!f) return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) return 0;
    static std::vector<float> buffer(size_t(1024) * AUDIO_MAX_CHANNELS);

    if (_AUDIOFILE* file = AUDIO_LoadFileEx(scratchName.c_str(), "PCM16[sr=8000,nc=1,io-readahead=0,io-params=buffered=0]", nullptr)) {
        AUDIO_ReadFinished(file);
        _HFile* stream = AUDIO_GetFileHandle(file);
        ZKIO_Seek(stream, 0, 0);
        WMAFormatFilter.probe(stream);
        ZKIO_Seek(stream, 0, 0);
        WaveWMAFormatFilter.probe(stream);
        ZKIO_Seek(stream, 0, 0);
        _audio_format format{};
        if (void* reader = WMAFormatFilter.openRead(&WMAFormatFilter, file, &format, nullptr, nullptr)) {
            for (int i = 0; i < 32 && WMAFormatFilter.read(reader, buffer.data(), 1000) > 0; ++i) {
            }
            const int64_t length = WMAFormatFilter.numSamples(reader);
            if (length > 1 && WMAFormatFilter.seekRead(reader, length / 2))
                WMAFormatFilter.read(reader, buffer.data(), 1000);
            WMAFormatFilter.channelLayout(reader);
            WMAFormatFilter.closeRead(reader);
        }
        AUDIO_CloseFile(file);
    }
    for (const char* format : {"WAVWMA[io-readahead=0,io-params=buffered=0]",
                               "WAVWMA[io-readahead=0,io-params=buffered=0,audio-samples-offset=3000]"}) {
        if (_AUDIOFILE* file = AUDIO_LoadFileEx(scratchName.c_str(), format, nullptr)) {
            for (int i = 0; i < 256 && AUDIO_ReadIEEEFloat(file, buffer.data(), 1024) > 0; ++i) {
            }
            AUDIO_CloseFile(file);
        }
    }
    return 0;
}
