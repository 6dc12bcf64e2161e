// Block lists of one hour of stereo 48 kHz audio: structural edits, resident reads (one and four
// threads) and the display reduction from block statistics, each beside a peer measured in the same run.
// The store goes to a scratch folder in /dev/shm (or TMPDIR) that is removed at the end.
#include "zavosignal/audio_blocks.h"
#include "zavosignal/audio_blockstore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int64_t kRate = 48000;
constexpr int64_t kHour = 3600 * kRate; // samples per channel
constexpr int64_t kChunk = 1 << 20;
constexpr int kReaders = 4;
constexpr int64_t kReaderLength = 15 * 60 * kRate; // each reader's own list

struct Data {
    _AUDIOBLOCKSLIST* hour[2] = {};
    _AUDIOBLOCKSLIST* readers[kReaders] = {};
    std::vector<float> flat[kReaders]; // the same samples as plain memory, for the memcpy peer
};

Data* g_data = nullptr;

// Noise with a slow envelope, cheap to make.
void synth(float* out, int64_t n, uint32_t& state, int64_t start) {
    for (int64_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        const float noise = float(int32_t(state)) * (1.0f / 2147483648.0f);
        const float envelope = 0.2f + 0.7f * float(std::fabs(std::sin(double(start + i) * 1e-6)));
        out[i] = noise * envelope;
    }
}

_AUDIOBLOCKSLIST* makeList(int64_t length, uint32_t seed, std::vector<float>* copy) {
    _AUDIOBLOCKSLIST* list = AUDIOBLOCKSLIST_Create(AUDIOBLOCKSLIST_Samples2Blocks(length));
    std::vector<float> buffer(kChunk);
    uint32_t state = seed;
    for (int64_t done = 0; done < length; done += kChunk) {
        const int64_t n = std::min(kChunk, length - done);
        synth(buffer.data(), n, state, done);
        AUDIOBLOCKSLIST_AppendSamplesEx(list, buffer.data(), n, 0);
        if (copy) copy->insert(copy->end(), buffer.begin(), buffer.begin() + n);
    }
    return list;
}

void destroyPair(_AUDIOBLOCKSLIST* const* lists) {
    for (int c = 0; c < 2; ++c)
        AUDIOBLOCKSLIST_Destroy(lists[c]);
}

// Pieces appended into a new list with the capacity they need, as the signal edits do.
_AUDIOBLOCKSLIST* assemble(std::initializer_list<std::tuple<_AUDIOBLOCKSLIST*, int64_t, int64_t>> pieces) {
    int64_t entries = 0;
    for (auto [src, from, n] : pieces)
        if (n > 0) entries += AUDIOBLOCKSLIST_NumBlocksInRange(src, from, from + n - 1);
    _AUDIOBLOCKSLIST* out = AUDIOBLOCKSLIST_Create(entries);
    for (auto [src, from, n] : pieces)
        if (n > 0) AUDIOBLOCKSLIST_CopyAppend(src, from, n, out);
    return out;
}

// Positions that do not fall on block edges, so the edits split entries.
constexpr int64_t kLo = 10 * 60 * kRate + 1234;
constexpr int64_t kHi = 50 * 60 * kRate + 777;

// ---- structural edits -----------------------------------------------------------------------

void BM_Copy(benchmark::State& state) {
    for (auto _ : state) {
        _AUDIOBLOCKSLIST* clip[2];
        for (int c = 0; c < 2; ++c)
            clip[c] = assemble({{g_data->hour[c], 0, kHour}});
        state.PauseTiming();
        destroyPair(clip);
        state.ResumeTiming();
    }
    state.counters["entries"] = double(g_data->hour[0]->count);
}

void BM_Cut(benchmark::State& state) {
    for (auto _ : state) {
        _AUDIOBLOCKSLIST *rest[2], *clip[2];
        for (int c = 0; c < 2; ++c) {
            _AUDIOBLOCKSLIST* l = g_data->hour[c];
            clip[c] = assemble({{l, kLo, kHi - kLo}});
            rest[c] = assemble({{l, 0, kLo}, {l, kHi, kHour - kHi}});
        }
        state.PauseTiming();
        destroyPair(rest);
        destroyPair(clip);
        state.ResumeTiming();
    }
}

void BM_Paste(benchmark::State& state) {
    _AUDIOBLOCKSLIST* clip[2];
    for (int c = 0; c < 2; ++c)
        clip[c] = assemble({{g_data->hour[c], kLo, 20 * 60 * kRate}});
    for (auto _ : state) {
        _AUDIOBLOCKSLIST* pasted[2];
        for (int c = 0; c < 2; ++c) {
            _AUDIOBLOCKSLIST* l = g_data->hour[c];
            pasted[c] = assemble({{l, 0, kHi}, {clip[c], 0, clip[c]->numSamples}, {l, kHi, kHour - kHi}});
        }
        state.PauseTiming();
        destroyPair(pasted);
        state.ResumeTiming();
    }
    destroyPair(clip);
}

// A range gain (or bias) as the range effects build it: the range copied through a transform between
// shared copies of the rest.
void rangeTransform(benchmark::State& state, float gain, float bias) {
    for (auto _ : state) {
        _AUDIOBLOCKSLIST* out[2];
        for (int c = 0; c < 2; ++c) {
            _AUDIOBLOCKSLIST* l = g_data->hour[c];
            out[c] = AUDIOBLOCKSLIST_Create(l->count + 4);
            AUDIOBLOCKSLIST_CopyAppend(l, 0, kLo, out[c]);
            AUDIOBLOCKSLIST_CopyAppendWithLinearTransform(l, kLo, kHi - kLo, out[c], gain, bias);
            AUDIOBLOCKSLIST_CopyAppend(l, kHi, kHour - kHi, out[c]);
        }
        state.PauseTiming();
        destroyPair(out);
        state.ResumeTiming();
    }
}

void BM_Gain(benchmark::State& state) {
    rangeTransform(state, 0.5f, 0.0f);
}
void BM_Bias(benchmark::State& state) {
    rangeTransform(state, 1.0f, 0.01f);
}

void BM_GainWholeList(benchmark::State& state) {
    for (auto _ : state)
        for (int c = 0; c < 2; ++c) {
            AUDIOBLOCKS_ApplyLinearTransform(g_data->hour[c], 2.0f, 0.0f);
            AUDIOBLOCKS_ApplyLinearTransform(g_data->hour[c], 0.5f, 0.0f);
        }
}

void BM_DropCopy(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        _AUDIOBLOCKSLIST* clip[2];
        for (int c = 0; c < 2; ++c)
            clip[c] = assemble({{g_data->hour[c], 0, kHour}});
        state.ResumeTiming();
        destroyPair(clip);
    }
}

// Peer: what moving the samples themselves would cost (one channel hour of floats).
void BM_PeerCopySamples(benchmark::State& state) {
    std::vector<float> src(static_cast<size_t>(kHour), 0.25f), dst(static_cast<size_t>(kHour));
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), size_t(kHour) * sizeof(float));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kHour * 4);
}

// ---- reading --------------------------------------------------------------------------------

constexpr int64_t kReadChunk = 65536;

void readList(benchmark::State& state, _AUDIOBLOCKSLIST* list, bool withCacheMutex) {
    std::vector<float> buffer(kReadChunk);
    int64_t bytes = 0;
    for (auto _ : state) {
        if (!withCacheMutex) {
            _AUDIOPOINTER p;
            AUDIOBLOCKSLIST_InitAudioPointer(list, &p, 0);
            for (int64_t done = 0; done < list->numSamples; done += kReadChunk)
                AUDIOBLOCKSLIST_GetSamplesFromPointerEx(&p, buffer.data(), kReadChunk, 0);
        } else {
            // The same walk taking the cache's mutex once per block, as a design that serialised every
            // touch would.
            int64_t at = 0;
            for (int64_t i = 0; i < list->count; ++i) {
                const _AUDIOBLOCKSLISTENTRY& e = list->entries[i];
                _AUDIOBLOCK* b = e.block;
                AUDIOBLOCKS_CheckList(&b, 1);
                if (at + e.length > kReadChunk) at = 0;
                AUDIOBLOCKS_GetSamplesEx(b, buffer.data() + at, e.offset, e.length, e.gain, e.bias);
                at += e.length;
            }
        }
        benchmark::DoNotOptimize(buffer.data());
        bytes += list->numSamples * 4;
    }
    state.SetBytesProcessed(bytes);
}

void BM_ReadList(benchmark::State& state) {
    readList(state, g_data->readers[state.thread_index()], false);
}

void BM_ReadListCacheMutexPerBlock(benchmark::State& state) {
    readList(state, g_data->readers[state.thread_index()], true);
}

// Peer: plain memcpy of the same amount from plain memory.
void BM_PeerMemcpy(benchmark::State& state) {
    const std::vector<float>& src = g_data->flat[state.thread_index()];
    std::vector<float> buffer(kReadChunk);
    int64_t bytes = 0;
    for (auto _ : state) {
        for (size_t done = 0; done < src.size(); done += kReadChunk)
            std::memcpy(buffer.data(), src.data() + done,
                        std::min<size_t>(kReadChunk, src.size() - done) * 4);
        benchmark::DoNotOptimize(buffer.data());
        bytes += int64_t(src.size()) * 4;
    }
    state.SetBytesProcessed(bytes);
}

// Short reads at scattered places (playback, drawing, analysis side by side), each thread on its own
// list; the peer takes the cache's mutex once per read, as a design that serialised every touch would.
void smallReads(benchmark::State& state, bool withCacheMutex) {
    _AUDIOBLOCKSLIST* list = g_data->readers[state.thread_index()];
    std::vector<float> buffer(512);
    uint64_t x = 88172645463325252ull + uint64_t(state.thread_index());
    for (auto _ : state) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const int64_t at = int64_t(x % uint64_t(list->numSamples - 512));
        if (withCacheMutex) {
            _AUDIOPOINTER p;
            AUDIOBLOCKSLIST_InitAudioPointer(list, &p, at);
            AUDIOBLOCKS_CheckList(&p.entry->block, 1);
        }
        AUDIOBLOCKSLIST_GetSamplesEx(list, buffer.data(), at, 512, 0);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_SmallReads(benchmark::State& state) {
    smallReads(state, false);
}
void BM_SmallReadsCacheMutexPerRead(benchmark::State& state) {
    smallReads(state, true);
}

// Interleaved stereo frames, each channel walked with its own pointer entry by entry.
void BM_ReadStereoFrames(benchmark::State& state) {
    constexpr int64_t kFrames = 16384;
    std::vector<float> frames(2 * kFrames);
    int64_t bytes = 0;
    for (auto _ : state) {
        _AUDIOPOINTER p[2];
        for (int c = 0; c < 2; ++c)
            AUDIOBLOCKSLIST_InitAudioPointer(g_data->hour[c], &p[c], 0);
        for (int64_t done = 0; done < kHour; done += kFrames) {
            const int64_t want = std::min(kFrames, kHour - done);
            for (int c = 0; c < 2; ++c) {
                for (int64_t got = 0; got < want && p[c].entry;) {
                    const _AUDIOBLOCKSLISTENTRY* e = p[c].entry;
                    const int64_t n = std::min(want - got, e->length - p[c].entryOffset);
                    AUDIOBLOCKS_GetSamplesInterleavedEx(e->block, frames.data(), e->offset, p[c].entryOffset,
                                                        n, 2 * got + c, e->gain, e->bias, 2, 1);
                    AUDIOBLOCKSLIST_OffsetAudioPointer(&p[c], n);
                    got += n;
                }
            }
            benchmark::DoNotOptimize(frames.data());
        }
        bytes += kHour * 8;
    }
    state.SetBytesProcessed(bytes);
}

// ---- display reduction ----------------------------------------------------------------------

// Extremes of [start, start + count) from the entries' statistics; only partly covered entries read
// their block's chunk summaries. The pointer walks forward from column to column.
void columnMinMax(_AUDIOPOINTER& p, int64_t start, int64_t count, float& mn, float& mx) {
    mn = FLT_MAX;
    mx = -FLT_MAX;
    AUDIOBLOCKSLIST_OffsetAudioPointer(&p, start - (p.entryPosition + p.entryOffset));
    int64_t left = count;
    while (left > 0 && p.entry) {
        const _AUDIOBLOCKSLISTENTRY* e = p.entry;
        const int64_t n = std::min(left, e->length - p.entryOffset);
        if (n == e->length) {
            const float a = e->gain * e->maxValue + e->bias, b = e->gain * e->minValue + e->bias;
            mx = std::max(mx, std::max(a, b));
            mn = std::min(mn, std::min(a, b));
        } else {
            AUDIOBLOCKS_DisplayMinMaxEx(e->block, e->offset + p.entryOffset, n, e->offset,
                                        e->offset + e->length, count < 256, e->gain, e->bias, &mn, &mx);
        }
        AUDIOBLOCKSLIST_OffsetAudioPointer(&p, n);
        left -= n;
    }
}

void BM_DisplayMinMax2000Columns(benchmark::State& state) {
    constexpr int kColumns = 2000;
    std::vector<float> mins(2 * kColumns), maxs(2 * kColumns);
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c) {
            _AUDIOPOINTER p;
            AUDIOBLOCKSLIST_InitAudioPointer(g_data->hour[c], &p, 0);
            for (int col = 0; col < kColumns; ++col) {
                const int64_t a = kHour * col / kColumns, b = kHour * (col + 1) / kColumns;
                columnMinMax(p, a, b - a, mins[size_t(c * kColumns + col)], maxs[size_t(c * kColumns + col)]);
            }
        }
        benchmark::DoNotOptimize(mins.data());
        benchmark::DoNotOptimize(maxs.data());
    }
}

// Peer: the same reduction from the samples themselves.
void BM_PeerDisplayMinMaxFromSamples(benchmark::State& state) {
    constexpr int kColumns = 2000;
    std::vector<float> buffer(static_cast<size_t>(kHour / kColumns + 1));
    std::vector<float> mins(2 * kColumns), maxs(2 * kColumns);
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c) {
            _AUDIOPOINTER p;
            AUDIOBLOCKSLIST_InitAudioPointer(g_data->hour[c], &p, 0);
            for (int col = 0; col < kColumns; ++col) {
                const int64_t a = kHour * col / kColumns, b = kHour * (col + 1) / kColumns;
                AUDIOBLOCKSLIST_GetSamplesFromPointerEx(&p, buffer.data(), b - a, 0);
                const auto [lo, hi] = std::minmax_element(buffer.begin(), buffer.begin() + (b - a));
                mins[size_t(c * kColumns + col)] = *lo;
                maxs[size_t(c * kColumns + col)] = *hi;
            }
        }
        benchmark::DoNotOptimize(mins.data());
    }
}

} // namespace

BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paste)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bias)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GainWholeList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerCopySamples)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadList)->Threads(1)->Threads(kReaders)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadListCacheMutexPerBlock)
    ->Threads(1)
    ->Threads(kReaders)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerMemcpy)->Threads(1)->Threads(kReaders)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallReads)->Threads(1)->Threads(kReaders)->UseRealTime();
BENCHMARK(BM_SmallReadsCacheMutexPerRead)->Threads(1)->Threads(kReaders)->UseRealTime();
BENCHMARK(BM_ReadStereoFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayMinMax2000Columns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerDisplayMinMaxFromSamples)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const char* shm = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::getenv("TMPDIR");
    std::string folder = std::string(shm ? shm : "/tmp") + "/zavoblk-bench-XXXXXX";
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("AUDIO_CACHE_LOCATION", folder.c_str(), 1);
    unsetenv("AUDIO_SESSION_BLOCKS_DIR");
    Data data;
    g_data = &data;
    for (int c = 0; c < 2; ++c)
        data.hour[c] = makeList(kHour, 17u + unsigned(c), nullptr);
    for (int r = 0; r < kReaders; ++r) {
        data.flat[r].reserve(size_t(kReaderLength));
        data.readers[r] = makeList(kReaderLength, 99u + unsigned(r), &data.flat[r]);
    }
    std::printf("store: %s, mapped %d, %lld entries per hour channel\n", folder.c_str(),
                AUDIOBLOCKSTORE_IsMapped(), static_cast<long long>(data.hour[0]->count));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    destroyPair(data.hour);
    for (_AUDIOBLOCKSLIST* l : data.readers)
        AUDIOBLOCKSLIST_Destroy(l);
    AUDIOBLOCKS_Finalize();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
