// Arbitrary bytes through the FFmpeg format filter: probe, open (plain and with a chosen stream),
// read, seek and read again.
#include "zavokit/zk_io.h"
#include "zavosignal/audio_ffmpeg.h"
#include "zavosignal/audio_file.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 262144) return 0;
    static const std::string name = "/tmp/zavo_ffmpeg_fuzz_" + std::to_string(getpid()) + ".mkv";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "PCM16[sr=8000,nc=1]", nullptr);
    if (!file) return 0;
    AUDIO_ReadFinished(file);
    _HFile* stream = AUDIO_GetFileHandle(file);
    ZKIO_Seek(stream, 0, 0);
    FFMPEGFormatFilter.probe(stream);
    for (const char* params : {static_cast<const char*>(nullptr), "stream=1"}) {
        ZKIO_Seek(stream, 0, 0);
        _audio_format format{};
        int error = 0;
        void* reader = FFMPEGFormatFilter.openRead(&FFMPEGFormatFilter, file, &format, params, &error);
        if (!reader) continue;
        std::vector<float> buffer(size_t(1024) * size_t(format.numChannels));
        for (int i = 0; i < 32 && FFMPEGFormatFilter.read(reader, buffer.data(), 1024) > 0; ++i) {
        }
        const int64_t length = FFMPEGFormatFilter.numSamples(reader);
        if (length > 1 && FFMPEGFormatFilter.seekRead(reader, length / 2))
            FFMPEGFormatFilter.read(reader, buffer.data(), 1024);
        FFMPEGFormatFilter.extraFormatInfo(reader);
        FFMPEGFormatFilter.channelLayout(reader);
        FFMPEGFormatFilter.closeRead(reader);
    }
    AUDIO_CloseFile(file);
    std::remove(name.c_str());
    return 0;
}
