// Arbitrary bytes through the WAVE chunk layer and, as a file, through the WAV and RF64 readers.
// The file handle is opened without read-ahead: the readers run on this thread from a small
// buffer, so an input costs a few opens instead of threads and megabytes of buffers.
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_wav.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string scratchName;

void removeScratch() {
    std::remove(scratchName.c_str());
}

void chunkLayer(const uint8_t* data, size_t size) {
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, data, int64_t(size));
    if (!s) return;
    AUDIOWAV_CheckFileHeaderEx(s, 1);
    _AUDIOWAVCHUNK chunk{};
    uint32_t form = 0;
    for (int i = 0; i < 256 && AUDIOWAV_ReadChunkHeaderEx(s, &chunk, i & 1 ? &form : nullptr); ++i) {
        if (chunk.id == AUDIOWAV_FOURCC('f', 'm', 't', ' ')) {
            _AUDIOWAVFORMAT record;
            if (AUDIOWAV_ReadFormat(s, &record, int64_t(chunk.size))) {
                _audio_format format;
                AUDIOWAV_ConvertToAudioFormat(&format, &record, 3);
                AUDIODECOD_Destroy(AUDIOWAV_CreateWaveDecoder(&record));
            }
            continue;
        }
        if (!ZKIO_Seek(s, int64_t(chunk.size), 1)) break;
    }
    int32_t found = 0;
    AUDIOWAV_SearchChunkPositionEx(s, AUDIOWAV_FOURCC('d', 'a', 't', 'a'), 0, &found);
    ZKIO_CloseFile(s);
}

} // namespace

// Failures are expected here; keep their log lines (and the readers' console lines) out of the
// fuzzer's output, which goes to stderr.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger([](void*, int, const char*) {}, nullptr));
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    const char* shm = "/dev/shm";
    const std::string folder = access(shm, W_OK) == 0 ? shm : "/tmp";
    scratchName = folder + "/zavo_wav_fuzz_" + std::to_string(getpid()) + ".wav";
    std::atexit(removeScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    chunkLayer(data, size);

    FILE* f = std::fopen(scratchName.c_str(), "wb");
    if (!f) return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) return 0;
    static std::vector<float> buffer(size_t(1024) * AUDIO_MAX_CHANNELS);
    // Through the selection, then forced on the reader the magic names (which then also meets
    // headers that the selection's probe turns away). An unbuffered stream: the readers take
    // their bytes from the handle's buffer anyway.
    const bool rf64 = size >= 4 && std::memcmp(data, "RF64", 4) == 0;
    for (const char* tag : {"AUTO", rf64 ? "WAVRF64" : "WAVPCM"}) {
        const std::string format = std::string(tag) + "[io-readahead=0,io-params=buffered=0]";
        if (_AUDIOFILE* file = AUDIO_LoadFileEx(scratchName.c_str(), format.c_str(), nullptr)) {
            // The input holds at most 64 KiB of samples; stop anyway should a reader not end.
            for (int i = 0; i < 1024 && AUDIO_ReadIEEEFloat(file, buffer.data(), 1024) > 0; ++i) {
            }
            AUDIO_CloseFile(file);
        }
    }
    return 0;
}
