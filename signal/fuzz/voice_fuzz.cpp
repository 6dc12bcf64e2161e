// The voice effects created from arbitrary parameter text, then a short multichannel block:
// analysis effects (VAD, MVAD, DEMUX) analyse, finish and hand out their regions; processing
// effects (JMXCMCVAD, JMXCAEC, AGC, CONF) process two blocks, the second the last, and drain.
// A reconfiguration with the same text comes between the blocks. Input: one byte picking the
// effect, one picking the format, then the text.
#include "zavokit/zk_debug.h"
#include "zavosignal/audio_effect.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_voice.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const _AUDIOEFFECTFILTER* const kEffects[] = {&VADEffect,           &MVadEffect, &DemuxEffect, &KepzMultiChannelVad,
                                              &KepzEchoCancelator, &AGCEffect,  &ConferenceEffect};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger([](void*, int, const char*) {}, nullptr));
    AUDIO_InitializeEffectFilters();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 2048) return 0;
    const _AUDIOEFFECTFILTER* d = kEffects[data[0] % (sizeof kEffects / sizeof kEffects[0])];
    static const int rates[] = {8000, 16000, 44100, 48000};
    _AUDIOFORMAT format{};
    AUDIO_FormatEx(&format, rates[data[1] % 4], 1 + (data[1] >> 2) % 4, 16);
    std::string params(reinterpret_cast<const char*>(data + 2), size - 2);
    if (params.find('\0') != std::string::npos) params.resize(params.find('\0'));
    void* handle = d->Create(d, &format, params.c_str());
    if (!handle) return 0;
    const int channels = format.numChannels;
    const int64_t frames = 3000;
    std::vector<float> in(size_t(frames * channels)), out(size_t(frames * channels * 4));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(0.3 * std::sin(0.01 * double(i) * double(1 + i % channels)) * ((i / 800) % 2));
    if (d->Process) {
        for (int round = 0; round < 2; ++round) {
            int64_t n = frames, room = frames * 4;
            if (!d->Process(handle, in.data(), &n, out.data(), &room, round == 1)) break;
            if (round == 0 && d->Reconfigure) d->Reconfigure(handle, params.c_str());
        }
        for (int k = 0; k < 200; ++k) {
            int64_t n = 0, room = frames * 4;
            if (!d->Process(handle, nullptr, &n, out.data(), &room, true) || room == 0) break;
        }
    } else {
        int64_t n = frames;
        d->Analyze(handle, in.data(), &n);
        if (d->Reconfigure) d->Reconfigure(handle, params.c_str());
        n = frames;
        d->Analyze(handle, in.data(), &n);
        d->Finish(handle);
        while (_AUDIOREGION* r = d->GetRegion(handle))
            AUDIOREGION_Dispose(&r);
    }
    d->Destroy(handle);
    return 0;
}
