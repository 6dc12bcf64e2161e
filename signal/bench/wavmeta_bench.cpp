// Tags of a one-hour stereo 48 kHz 24-bit WAV: reading INFO, bext and cart (beside libsndfile),
// updating them by rewrite (beside a plain 1 MiB copy and sndfile-metadata-set) and in place,
// 10,000 labelled cue regions written and read, and saving one hour with and without bext and cart.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zavokit/zk_io.h"
#include "zavokit/zk_list.h"
#include "zavosignal/audio_init.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionfilter.h"
#include "zavosignal/audio_signal.h"
#include "zavosignal/audio_signalio.h"

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int64_t kFrames = int64_t(kRate) * 3600;
constexpr int64_t kDataBytes = kFrames * kChannels * 3;

std::string tempDir() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void putId(std::vector<uint8_t>& v, const char* id) {
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(id[i]));
}
void chunk(std::vector<uint8_t>& v, const char* id, const std::vector<uint8_t>& body) {
    putId(v, id);
    put32(v, uint32_t(body.size()));
    v.insert(v.end(), body.begin(), body.end());
    if (body.size() & 1) v.push_back(0);
}

std::vector<uint8_t> infoList() {
    std::vector<uint8_t> body;
    putId(body, "INFO");
    for (auto [id, text] : {std::pair{"INAM", "One hour"}, {"IART", "Band"}, {"ICMT", "Take 3"}}) {
        std::vector<uint8_t> t(text, text + std::strlen(text) + 1);
        chunk(body, id, t);
    }
    std::vector<uint8_t> v;
    chunk(v, "LIST", body);
    return v;
}

// The one-hour file with its tags; withFiller puts the layout a save writes (a filler and bext and
// cart in front of "fmt "), else the tags only follow the audio.
std::string makeFile(bool withFiller) {
    std::string path = tempDir() + "/zavo-wavmeta-bench-XXXXXX.wav";
    const int fd = mkstemps(path.data(), 4);
    if (fd < 0) std::abort();
    std::vector<uint8_t> head;
    putId(head, "RIFF");
    put32(head, 0);
    putId(head, "WAVE");
    if (withFiller) {
        chunk(head, "JUNK", std::vector<uint8_t>(28, 0));
        std::vector<uint8_t> bext(602, 0);
        std::memcpy(bext.data(), "One hour of noise", 17);
        bext[346] = 1;
        const char* history = "A=PCM,F=48000,W=24,M=stereo\r\n";
        bext.insert(bext.end(), history, history + std::strlen(history) + 1);
        chunk(head, "bext", bext);
        std::vector<uint8_t> cart(2048, 0);
        std::memcpy(cart.data(), "0101Spot", 8);
        chunk(head, "cart", cart);
    }
    std::vector<uint8_t> fmt;
    put16(fmt, 1);
    put16(fmt, kChannels);
    put32(fmt, kRate);
    put32(fmt, kRate * kChannels * 3);
    put16(fmt, kChannels * 3);
    put16(fmt, 24);
    chunk(head, "fmt ", fmt);
    putId(head, "data");
    put32(head, uint32_t(kDataBytes));
    if (write(fd, head.data(), head.size()) != ssize_t(head.size())) std::abort();
    std::vector<uint8_t> block(1 << 20);
    uint32_t x = 12345;
    for (int64_t done = 0; done < kDataBytes;) {
        for (uint8_t& b : block) {
            x = x * 1664525u + 1013904223u;
            b = uint8_t(x >> 24);
        }
        const size_t n = size_t(std::min<int64_t>(int64_t(block.size()), kDataBytes - done));
        if (write(fd, block.data(), n) != ssize_t(n)) std::abort();
        done += int64_t(n);
    }
    const std::vector<uint8_t> tail = infoList();
    if (write(fd, tail.data(), tail.size()) != ssize_t(tail.size())) std::abort();
    const uint32_t riff = uint32_t(int64_t(head.size()) + kDataBytes + int64_t(tail.size()) - 8);
    if (pwrite(fd, &riff, 4, 4) != 4 || fsync(fd) != 0) std::abort();
    close(fd);
    return path;
}

const std::string& taggedFile() {
    static const std::string* path = [] {
        auto* p = new std::string(makeFile(true));
        std::atexit([] { std::remove(taggedFile().c_str()); });
        return p;
    }();
    return *path;
}

const std::string& tailTaggedFile() {
    static const std::string* path = [] {
        auto* p = new std::string(makeFile(false));
        std::atexit([] { std::remove(tailTaggedFile().c_str()); });
        return p;
    }();
    return *path;
}

void BM_ReadTags(benchmark::State& state) {
    const std::string& path = taggedFile();
    for (auto _ : state) {
        _AUDIOMETADATA* m = AUDIOMETADATA_Read(path.c_str(), 3, "");
        if (!m || !AUDIOMETADATA_GetTitle(m)) state.SkipWithError("no tags");
        benchmark::DoNotOptimize(m);
        AUDIOMETADATA_Destroy(m);
    }
}
BENCHMARK(BM_ReadTags)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PeerSndfileTags(benchmark::State& state) {
    const std::string& path = taggedFile();
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        if (!f) state.SkipWithError("sf_open failed");
        SF_BROADCAST_INFO bi{};
        SF_CART_INFO ci{};
        sf_command(f, SFC_GET_BROADCAST_INFO, &bi, sizeof bi);
        sf_command(f, SFC_GET_CART_INFO, &ci, sizeof ci);
        benchmark::DoNotOptimize(sf_get_string(f, SF_STR_TITLE));
        sf_close(f);
    }
}
BENCHMARK(BM_PeerSndfileTags)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A fresh copy of the tagged file for the updates, so that runs do not feed on each other.
std::string workCopy() {
    std::string copy = tempDir() + "/zavo-wavmeta-work-XXXXXX.wav";
    const int fd = mkstemps(copy.data(), 4);
    close(fd);
    const std::string cmd = "cp --sparse=never '" + taggedFile() + "' '" + copy + "' && sync -f '" + copy + "'";
    if (std::system(cmd.c_str()) != 0) std::abort();
    return copy;
}

void BM_UpdateByRewrite(benchmark::State& state) {
    const std::string work = workCopy();
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    int n = 0;
    for (auto _ : state) {
        AUDIOMETADATA_SetTitle(m, ++n % 2 ? "Renamed" : "Renamed again");
        if (AUDIOMETADATA_UpdateFile(m, work.c_str(), 3, "") != 1) state.SkipWithError("update failed");
    }
    AUDIOMETADATA_Destroy(m);
    std::remove(work.c_str());
}
BENCHMARK(BM_UpdateByRewrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A plain copy with 1 MiB reads and writes, put in place with a rename.
void BM_PeerCopy1MiB(benchmark::State& state) {
    const std::string work = workCopy();
    const std::string out = work + ".copy";
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        const int in = open(work.c_str(), O_RDONLY);
        const int to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ssize_t n;
        while ((n = read(in, buffer.data(), buffer.size())) > 0)
            if (write(to, buffer.data(), size_t(n)) != n) state.SkipWithError("write failed");
        if (state.range(0)) fsync(to);
        close(in);
        close(to);
        std::rename(out.c_str(), work.c_str());
    }
    std::remove(work.c_str());
}
BENCHMARK(BM_PeerCopy1MiB)->Arg(0)->Arg(1)->ArgName("fsync")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PeerSndfileMetadataSet(benchmark::State& state) {
    const std::string work = workCopy();
    const std::string out = work + ".set.wav";
    for (auto _ : state) {
        const std::string cmd = "sndfile-metadata-set --str-title Renamed '" + work + "' '" + out + "' >/dev/null";
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("sndfile-metadata-set failed");
        std::rename(out.c_str(), work.c_str());
    }
    std::remove(work.c_str());
}
BENCHMARK(BM_PeerSndfileMetadataSet)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_UpdateInPlace(benchmark::State& state) {
    const std::string& path = tailTaggedFile();
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    int n = 0;
    for (auto _ : state) {
        AUDIOMETADATA_SetTitle(m, ++n % 2 ? "Renamed" : "Renamed again, longer");
        if (AUDIOMETADATA_UpdateFile(m, path.c_str(), 3, "") != 1) state.SkipWithError("update failed");
    }
    AUDIOMETADATA_Destroy(m);
}
BENCHMARK(BM_UpdateInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- 10,000 labelled cue regions ----

std::vector<uint8_t> smallWave() {
    std::vector<uint8_t> v;
    putId(v, "RIFF");
    put32(v, 36 + 8 + 4);
    putId(v, "WAVE");
    std::vector<uint8_t> fmt;
    put16(fmt, 1);
    put16(fmt, 1);
    put32(fmt, kRate);
    put32(fmt, kRate * 2);
    put16(fmt, 2);
    put16(fmt, 16);
    chunk(v, "fmt ", fmt);
    putId(v, "data");
    put32(v, 4);
    put32(v, 0);
    return v;
}

_ZKLIST* tenThousand() {
    _ZKLIST* list = ZKLIST_Create();
    char label[32];
    for (int i = 0; i < 10000; ++i) {
        std::snprintf(label, sizeof label, "Cue %d", i);
        _AUDIOREGION* r = AUDIOREGION_CreateEx2(label, nullptr, nullptr, AUDIOREGION_KIND_REGION, i % 3 ? 0.5 : 0.0);
        AUDIOREGION_SetBegin(r, i * 0.25);
        ZKLIST_Append(list, r);
    }
    return list;
}

void BM_WriteCueRegions(benchmark::State& state) {
    _ZKLIST* list = tenThousand();
    const std::vector<uint8_t> file = smallWave();
    for (auto _ : state) {
        _HFile* s = ZKIO_CreateMemoryStream(nullptr, file.data(), int64_t(file.size()));
        if (AUDIO_WriteRegionsToHFile(list, s, 3, nullptr, 0) != 1) state.SkipWithError("write failed");
        ZKIO_CloseFile(s);
    }
    AUDIO_DeleteRegionsList(list);
}
BENCHMARK(BM_WriteCueRegions)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadCueRegions(benchmark::State& state) {
    _ZKLIST* list = tenThousand();
    const std::vector<uint8_t> file = smallWave();
    _HFile* s = ZKIO_CreateMemoryStream(nullptr, file.data(), int64_t(file.size()));
    AUDIO_WriteRegionsToHFile(list, s, 3, nullptr, 0);
    AUDIO_DeleteRegionsList(list);
    for (auto _ : state) {
        _ZKLIST* back = AUDIO_ReadRegionsFromHFileEx(nullptr, s, "WAV", 0);
        if (ZKLIST_Count(back) != 10000) state.SkipWithError("regions lost");
        AUDIO_DeleteRegionsList(back);
    }
    ZKIO_CloseFile(s);
}
BENCHMARK(BM_ReadCueRegions)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Saving one hour with and without bext and cart ----

_AUDIOSIGNAL* hourSignal() {
    static _AUDIOSIGNAL* signal =
        AUDIOSIGNAL_OpenEx(tailTaggedFile().c_str(), "AUTO", 0, nullptr, nullptr, nullptr);
    return signal;
}

void BM_SaveHour(benchmark::State& state) {
    _AUDIOSIGNAL* s = hourSignal();
    if (!s) {
        state.SkipWithError("open failed");
        return;
    }
    AUDIOSIGNAL_CreateMetadata(s);
    _AUDIOMETADATA* m = AUDIOSIGNAL_Metadata(s);
    const bool tags = state.range(0) != 0;
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_BEXT_ENABLED, tags ? "1" : "0");
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_BEXT_DESCRIPTION, "One hour");
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_CART_ENABLED, tags ? "1" : "0");
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_CART_TITLE, "Spot");
    std::string out = tempDir() + "/zavo-wavmeta-save-XXXXXX";
    const int fd = mkstemp(out.data());
    close(fd);
    std::remove(out.c_str());
    out += ".wav";
    for (auto _ : state) {
        if (AUDIOSIGNAL_SaveEx(s, out.c_str(), "WAV[nbits=24]", 0x8, nullptr) != 1) state.SkipWithError("save failed");
        state.PauseTiming();
        std::remove(out.c_str());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveHour)->Arg(0)->Arg(1)->ArgName("bext_cart")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
