// Each sound-shaping effect created from arbitrary parameter text, then one block processed, a
// reconfiguration with the same text and a second block. Input: one byte picking the effect, one
// picking the format, then the text.
#include "zavokit/zk_debug.h"
#include "zavosignal/audio_effect.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const kClasses[] = {"QUANTIZER", "FILTER", "EQ", "DELAY", "DYNPROC", "HARDLIMIT",
                                "ADDNOISE", "MIX", "TONESUPPRESS", "EXT"};
std::string mixSource;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger([](void*, int, const char*) {}, nullptr));
    AUDIO_InitializeEffectFilters();
    // MIX always mixes this small file: fuzzed names must not read the machine's devices.
    mixSource = "/tmp/zavo-fxfuzz-" + std::to_string(::getpid()) + ".wav";
    if (FILE* f = std::fopen(mixSource.c_str(), "wb")) {
        const unsigned char header[44] = {'R', 'I', 'F', 'F', 36 + 64, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                          16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0,
                                          2, 0, 16, 0, 'd', 'a', 't', 'a', 64, 0, 0, 0};
        std::fwrite(header, 1, sizeof header, f);
        for (int i = 0; i < 32; ++i) {
            const int16_t v = int16_t(i * 1000);
            std::fwrite(&v, 2, 1, f);
        }
        std::fclose(f);
    }
    std::atexit([] { std::remove(mixSource.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 2048) return 0;
    const char* cls = kClasses[data[0] % (sizeof kClasses / sizeof kClasses[0])];
    const _AUDIOEFFECTFILTER* d = AUDIO_GetEffectFilterByShortName(cls);
    if (!d) return 0;
    static const int rates[] = {8000, 44100, 48000, 192000};
    _AUDIOFORMAT format{};
    AUDIO_FormatEx(&format, rates[data[1] % 4], 1 + (data[1] >> 2) % 4, 16);
    std::string params(reinterpret_cast<const char*>(data + 2), size - 2);
    if (params.find('\0') != std::string::npos) params.resize(params.find('\0'));
    // The first key wins, so the fixed source comes first.
    if (d == AUDIO_GetEffectFilterByShortName("MIX")) params = "source=" + mixSource + "," + params;

    void* handle = d->Create(d, &format, params.c_str());
    if (!handle) return 0;
    const int channels = format.numChannels;
    const int64_t frames = 1024;
    std::vector<float> in(size_t(frames * channels)), out(in.size());
    for (size_t i = 0; i < in.size(); ++i) in[i] = float(0.9 * std::sin(double(i) * 0.05));
    for (int round = 0; round < 2; ++round) {
        int64_t n = frames, room = frames;
        if (d->Process) d->Process(handle, in.data(), &n, out.data(), &room, round == 1);
        if (round == 0 && d->Reconfigure) d->Reconfigure(handle, params.c_str());
    }
    d->Destroy(handle);
    return 0;
}
