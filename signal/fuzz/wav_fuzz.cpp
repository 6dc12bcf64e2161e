// Arbitrary bytes through the WAVE chunk layer and, as a file, through the WAV and RF64 readers.
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_wav.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, data, int64_t(size));
    if (s) {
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

    static const std::string name = "/tmp/zavo_wav_fuzz_" + std::to_string(getpid()) + ".wav";
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        for (const char* tag : {"AUTO", "WAVPCM", "WAVRF64"}) {
            if (_AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), tag, nullptr)) {
                std::vector<float> buffer(4096 * 32);
                for (int i = 0; i < 64 && AUDIO_ReadIEEEFloat(file, buffer.data(), 4096) > 0; ++i) {
                }
                AUDIO_CloseFile(file);
            }
        }
        std::remove(name.c_str());
    }
    return 0;
}
