// Crash-recovery bundles and link files.
//   Bundle/{warm,cold}: a 1 h stereo 48 kHz bundle (21,094 entries a channel, the session's mapped
//   store flushed and closed) read whole, beside DataFiles/{warm,cold}: the same data files read
//   sequentially with read(2). Target: at most 1.3x. "cold" drops the files' pages first.
//   LinkOpen vs DirectOpen: opening (and reading 4096 frames of) a WAVE file through a link and
//   directly. Target: at most 1.05x.
//   FlushAsync/N: the store's asynchronous flush with N slots in use.
#include "zavosignal/audio_blockstore.h"
#include "zavosignal/audio_file.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kChannels = 2;
constexpr int64_t kEntries = 21094; // 1 h at 48 kHz in blocks of 8192
const std::string kUuid = "0d5a7c3e-5f7b-4a8c-9e21-3b6f1c0a9d77";

struct Bundle {
    std::string session, manifest, format;
    Bundle() {
        session = (fs::temp_directory_path() / ("zavo-recbench-" + std::to_string(::getpid()))).string();
        const std::string folder = session + "/manifests/audio_doc.1";
        fs::create_directories(session + "/blocks");
        fs::create_directories(folder);
        setenv("AUDIO_SESSION_BLOCKS_DIR", (session + "/blocks").c_str(), 1);
        setenv("AUDIO_SESSION_UUID", kUuid.c_str(), 1);
        AUDIOBLOCKSTORE_Open();
        std::vector<float> block(8192);
        for (int c = 0; c < kChannels; ++c) {
            std::vector<unsigned char> list = {'Z', 'V', 'B', 'L', 'K', 'L', '1', 0, 1, 0, 0, 0, 0, 0, 0, 0};
            const uint64_t count = kEntries;
            list.insert(list.end(), reinterpret_cast<const unsigned char*>(&count),
                        reinterpret_cast<const unsigned char*>(&count) + 8);
            for (int64_t e = 0; e < kEntries; ++e) {
                for (int i = 0; i < 8192; ++i) block[size_t(i)] = float((e * 8192 + i) % 1000) / 1000.0f;
                const int64_t id = AUDIOBLOCKSTORE_AllocSlot();
                AUDIOBLOCKSTORE_WriteDataRecord(id, block.data());
                const int64_t fields[4] = {id, 0, 8192, e * 8192};
                const float scale[2] = {1.0f, 0.0f};
                list.insert(list.end(), reinterpret_cast<const unsigned char*>(fields),
                            reinterpret_cast<const unsigned char*>(fields) + 32);
                list.insert(list.end(), reinterpret_cast<const unsigned char*>(scale),
                            reinterpret_cast<const unsigned char*>(scale) + 8);
            }
            std::ofstream(folder + "/channel" + std::to_string(c) + ".blklist", std::ios::binary)
                .write(reinterpret_cast<const char*>(list.data()), std::streamsize(list.size()));
        }
        AUDIOBLOCKSTORE_FlushAsync();
        AUDIOBLOCKSTORE_Close();
        manifest = folder + "/manifest.json";
        std::ofstream(manifest) << "{\"session_uuid\":\"" << kUuid
                                << "\",\"audio_uuid\":\"doc\",\"format\":{\"sample_rate\":48000,"
                                   "\"bits_per_sample\":24,\"num_channels\":2,\"num_samples\":0},"
                                   "\"blocks_by_channel\":[\"channel0.blklist\",\"channel1.blklist\"]}";
        format = "ZAVORECOVERY[cache_dir=" + session + ",uuid=" + kUuid + "]";
    }
    ~Bundle() {
        std::error_code ec;
        fs::remove_all(session, ec);
    }
    std::vector<std::string> dataFiles() const {
        std::vector<std::string> files;
        for (int i = 0; i < AUDIOBLOCKSTORE_FILES; ++i) {
            const std::string f = session + "/blocks/data-" + std::to_string(i) + ".bin";
            if (fs::exists(f)) files.push_back(f);
        }
        return files;
    }
    void dropPages() const {
        for (const std::string& f : dataFiles()) {
            const int fd = ::open(f.c_str(), O_RDONLY);
            if (fd < 0) continue;
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
};

Bundle& bundle() {
    static Bundle b;
    return b;
}

void BM_Bundle(benchmark::State& state) {
    Bundle& b = bundle();
    std::vector<float> buffer(8192 * kChannels);
    for (auto _ : state) {
        if (state.range(0)) {
            state.PauseTiming();
            b.dropPages();
            state.ResumeTiming();
        }
        _AUDIOFILE* f = AUDIO_LoadFileEx(b.manifest.c_str(), b.format.c_str(), nullptr);
        if (!f) {
            state.SkipWithError("the bundle does not open");
            return;
        }
        int64_t frames = 0;
        for (int64_t n; (n = AUDIO_ReadIEEEFloat(f, buffer.data(), 8192)) > 0;) frames += n;
        AUDIO_CloseFile(f);
        if (frames != kEntries * 8192) state.SkipWithError("wrong length");
    }
}
BENCHMARK(BM_Bundle)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DataFiles(benchmark::State& state) {
    Bundle& b = bundle();
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        if (state.range(0)) {
            state.PauseTiming();
            b.dropPages();
            state.ResumeTiming();
        }
        int64_t bytes = 0;
        for (const std::string& f : b.dataFiles()) {
            const int fd = ::open(f.c_str(), O_RDONLY);
            for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) bytes += n;
            ::close(fd);
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_DataFiles)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

struct LinkFiles {
    std::string folder, wav, link;
    LinkFiles() {
        folder = (fs::temp_directory_path() / ("zavo-linkbench-" + std::to_string(::getpid()))).string();
        fs::create_directories(folder);
        wav = folder + "/in.wav";
        const uint32_t frames = 48000 * 10, bytes = frames * 4;
        std::ofstream w(wav, std::ios::binary);
        auto put32 = [&](uint32_t v) { w.write(reinterpret_cast<const char*>(&v), 4); };
        auto put16 = [&](uint16_t v) { w.write(reinterpret_cast<const char*>(&v), 2); };
        w.write("RIFF", 4), put32(36 + bytes), w.write("WAVEfmt ", 8), put32(16), put16(1), put16(2), put32(48000);
        put32(48000 * 4), put16(4), put16(16), w.write("data", 4), put32(bytes);
        const std::vector<char> zeros(bytes, 0);
        w.write(zeros.data(), std::streamsize(zeros.size()));
        link = folder + "/in.zavo";
        std::ofstream(link) << "[zavo]\nversion=1\n[zavo.link]\naudiofile=in.wav\n";
    }
    ~LinkFiles() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

LinkFiles& links() {
    static LinkFiles l;
    return l;
}

void openAndRead(benchmark::State& state, const std::string& name) {
    std::vector<float> buffer(4096 * 2);
    for (auto _ : state) {
        _AUDIOFILE* f = AUDIO_LoadFileEx(name.c_str(), "AUTO", nullptr);
        if (!f) {
            state.SkipWithError("does not open");
            return;
        }
        benchmark::DoNotOptimize(AUDIO_ReadIEEEFloat(f, buffer.data(), 4096));
        AUDIO_CloseFile(f);
    }
}

void BM_LinkOpen(benchmark::State& state) {
    openAndRead(state, links().link);
}
void BM_DirectOpen(benchmark::State& state) {
    openAndRead(state, links().wav);
}
BENCHMARK(BM_LinkOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectOpen)->Unit(benchmark::kMicrosecond);

void BM_FlushAsync(benchmark::State& state) {
    const std::string folder =
        (fs::temp_directory_path() / ("zavo-flushbench-" + std::to_string(::getpid()))).string();
    fs::create_directories(folder + "/blocks");
    setenv("AUDIO_SESSION_BLOCKS_DIR", (folder + "/blocks").c_str(), 1);
    AUDIOBLOCKSTORE_Open();
    std::vector<float> block(8192, 0.5f);
    // Slots in use; the first thousand also hold written samples.
    for (int64_t i = 0; i < state.range(0); ++i) {
        const int64_t id = AUDIOBLOCKSTORE_AllocSlot();
        if (i < 1000) AUDIOBLOCKSTORE_WriteDataRecord(id, block.data());
    }
    for (auto _ : state) AUDIOBLOCKSTORE_FlushAsync();
    AUDIOBLOCKSTORE_Close();
    std::error_code ec;
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_FlushAsync)->Arg(0)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
