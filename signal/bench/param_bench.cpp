// Parsing costs on the paths that run on every effect preview and every file open.
#include "zavosignal/audio_format.h"
#include "zavosignal/audio_param.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

const char kChain[] = "FX[path=a:b]:GAIN[gain=0.5]";
const char kFormat[] = "WAV[sr=44100,nc=2,nbits=16]";

// The whole chain, element by element, as an effect path reads it.
void DecodeChain(benchmark::State& state) {
    char name[AUDIO_PARAM_NAME_SIZE];
    char params[sizeof kChain + 16];
    for (auto _ : state) {
        for (const char* p = kChain; p;) {
            p = AUDIO_DecodeParameter(p, name, params, int(sizeof params));
            benchmark::DoNotOptimize(p);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(DecodeChain);

// A format string as a file open reads it: name and parameters, then the format.
void ParseFormatString(benchmark::State& state) {
    char name[AUDIO_PARAM_NAME_SIZE];
    char params[sizeof kFormat + 16];
    _audio_format format;
    for (auto _ : state) {
        AUDIO_DecodeParameter(kFormat, name, params, int(sizeof params));
        AUDIO_GetFormatFromString(&format, params, nullptr);
        benchmark::DoNotOptimize(format);
    }
}
BENCHMARK(ParseFormatString);

// Peer: copying the same text, the floor any parser pays.
void CopyChain(benchmark::State& state) {
    char out[sizeof kChain];
    for (auto _ : state) {
        std::memcpy(out, kChain, sizeof kChain);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyChain);

} // namespace

BENCHMARK_MAIN();
