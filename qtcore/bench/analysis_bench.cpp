// Spectra against windowing plus the bare FFT; multiplexing eight mono hours against sox -M and
// splitting them again against ffmpeg's channelsplit; the mirrored ring against memcpy; the voice
// detector over an hour; the format catalogue's build and queries.
// ZAVO_BENCH_SECONDS shortens the audio of the file benchmarks (default one hour).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qtzavocore/qzavoaudioeffect.h"
#include "qtzavocore/qzavofft.h"
#include "qtzavocore/qzavoformatdatabase.h"
#include "qtzavocore/qzavoringbuffer.h"
#include "qtzavocore/qzavovector.h"
#include "vexo/vexo_fft.h"
#include "vexo/vexo_window.h"
#include "zavosignal/audio_filter.h"

namespace {

constexpr int kRate = 48000;
constexpr int kInputs = 8;

long benchSeconds() {
    const char *env = std::getenv("ZAVO_BENCH_SECONDS");
    const long s = env ? std::atol(env) : 3600;
    return s > 0 ? s : 3600;
}

double runSeconds(const std::string &command) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const auto end = std::chrono::steady_clock::now();
    if (status != 0) return -1.0;
    return std::chrono::duration<double>(end - start).count();
}

void manual(benchmark::State &state, const std::string &command) {
    for (auto _ : state) {
        const double t = runSeconds(command);
        if (t < 0) {
            state.SkipWithError("peer did not run");
            break;
        }
        state.SetIterationTime(t);
    }
}

// ---------------------------------------------------------------- spectra

QList<float> noiseBlock(int n) {
    QList<float> x(n);
    uint32_t seed = 7;
    for (float &v : x) v = float(int32_t(seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 23);
    return x;
}

void BM_Psd4096(benchmark::State &state) {
    const QZavoFft fft(QZavoFft::Config(QStringLiteral("fftlen=4096,winsize=4096,wintype=Hann")), false);
    const QList<float> input = noiseBlock(4096);
    QList<float> out;
    for (auto _ : state) {
        fft.psd(input, &out);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_PeerWindowAndVexoPsd4096(benchmark::State &state) {
    _VEXO_FFTPROC *proc = VEXO_FFTProcCreate(4096);
    std::vector<float> window(4096), work(4096 + 32), out(2049);
    VEXO_CreateWindow(3, window.data(), 4096);
    const QList<float> input = noiseBlock(4096);
    for (auto _ : state) {
        for (int i = 0; i < 4096; ++i) work[size_t(i)] = input[i] * window[size_t(i)];
        VEXO_FFTProcExecutePSDEx(proc, work.data(), work.data(), nullptr);
        std::memcpy(out.data(), work.data(), 2049 * 4);
        benchmark::DoNotOptimize(out.data());
    }
    VEXO_FFTProcDestroy(proc);
}

// ---------------------------------------------------------------- multiplexing

struct MuxFiles {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/zavo-mux-bench-XXXXXX")};
    QList<QString> inputs;
    QString joined, joinedPeer;
    QList<QString> split, splitPeer;
};

MuxFiles *muxStore = nullptr;

MuxFiles &muxFiles() {
    static MuxFiles *files = muxStore = [] {
        auto *f = new MuxFiles;
        const long frames = benchSeconds() * kRate;
        std::vector<int16_t> chunk(static_cast<size_t>(kRate));
        for (int n = 0; n < kInputs; ++n) {
            const QString path = f->dir.filePath(QStringLiteral("in%1.wav").arg(n));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly)) break;
            const uint32_t dataBytes = uint32_t(frames * 2);
            QByteArray header;
            auto u32 = [&](uint32_t v) { header.append(reinterpret_cast<const char *>(&v), 4); };
            auto u16 = [&](uint16_t v) { header.append(reinterpret_cast<const char *>(&v), 2); };
            header.append("RIFF");
            u32(36 + dataBytes);
            header.append("WAVEfmt ");
            u32(16);
            u16(1);
            u16(1);
            u32(kRate);
            u32(kRate * 2);
            u16(2);
            u16(16);
            header.append("data");
            u32(dataBytes);
            file.write(header);
            uint32_t seed = uint32_t(n + 1);
            for (long done = 0; done < frames; done += kRate) {
                for (int16_t &v : chunk) v = int16_t(int32_t(seed = seed * 1664525u + 1013904223u) >> 20);
                file.write(reinterpret_cast<const char *>(chunk.data()), qint64(chunk.size()) * 2);
            }
            f->inputs << path;
            f->split << f->dir.filePath(QStringLiteral("out%1.wav").arg(n));
            f->splitPeer << f->dir.filePath(QStringLiteral("peer%1.wav").arg(n));
        }
        f->joined = f->dir.filePath(QStringLiteral("joined.wav"));
        f->joinedPeer = f->dir.filePath(QStringLiteral("joined-peer.wav"));
        return f;
    }();
    return *files;
}

void BM_Multiplex8(benchmark::State &state) {
    MuxFiles &f = muxFiles();
    for (auto _ : state)
        if (!QZavo::ChannelMultiplexer(f.inputs, f.joined, QString(), QStringLiteral("WAVPCM"))) {
            state.SkipWithError("multiplexing failed");
            break;
        }
}

void BM_PeerSoxMerge8(benchmark::State &state) {
    MuxFiles &f = muxFiles();
    std::string command = "sox -M";
    for (const QString &in : f.inputs) command += " '" + in.toStdString() + "'";
    command += " -b 16 '" + f.joinedPeer.toStdString() + "'";
    manual(state, command);
}

void BM_Demultiplex8(benchmark::State &state) {
    MuxFiles &f = muxFiles();
    if (!QFile::exists(f.joined)) QZavo::ChannelMultiplexer(f.inputs, f.joined, QString(), QStringLiteral("WAVPCM"));
    for (auto _ : state)
        if (!QZavo::ChannelDemultiplexer(f.joined, f.split, QString(), QStringLiteral("WAVPCM"))) {
            state.SkipWithError("demultiplexing failed");
            break;
        }
}

void BM_PeerFfmpegChannelSplit8(benchmark::State &state) {
    MuxFiles &f = muxFiles();
    if (!QFile::exists(f.joined)) QZavo::ChannelMultiplexer(f.inputs, f.joined, QString(), QStringLiteral("WAVPCM"));
    std::string command = "ffmpeg -v error -y -i '" + f.joined.toStdString() +
                          "' -filter_complex 'channelsplit=channel_layout=7.1";
    const char *labels[] = {"FL", "FR", "FC", "LFE", "BL", "BR", "SL", "SR"};
    std::string maps;
    for (int n = 0; n < kInputs; ++n) {
        maps += " -map '[" + std::string(labels[n]) + "]' -c:a pcm_s16le '" + f.splitPeer[n].toStdString() + "'";
    }
    command += std::string("[FL][FR][FC][LFE][BL][BR][SL][SR]'") + maps;
    manual(state, command);
}

// ---------------------------------------------------------------- ring buffer

void BM_RingProduceConsume(benchmark::State &state) {
    QZavo::RingBuffer<int> ring(1 << 16);
    const uint64_t run = uint64_t(state.range(0));
    std::vector<int> source(run, 3), sink(run);
    ring.produce(ring.capacity - run / 2);  // runs cross the end from the start
    ring.consume(ring.capacity - run / 2);
    for (auto _ : state) {
        std::memcpy(ring.writePointer(), source.data(), run * sizeof(int));
        ring.produce(run);
        std::memcpy(sink.data(), ring.readPointer(), run * sizeof(int));
        ring.consume(run);
        benchmark::DoNotOptimize(sink.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(run) * 8);
    QZavo::vm_free(ring.data, ring.capacity * sizeof(int), ring.mirrorHandle);
}

void BM_PeerMemcpy(benchmark::State &state) {
    const size_t run = size_t(state.range(0));
    std::vector<int> source(run, 3), middle(run), sink(run);
    for (auto _ : state) {
        std::memcpy(middle.data(), source.data(), run * sizeof(int));
        std::memcpy(sink.data(), middle.data(), run * sizeof(int));
        benchmark::DoNotOptimize(sink.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(run) * 8);
}

// ---------------------------------------------------------------- voice activity

void BM_VadHour(benchmark::State &state) {
    const long frames = 3600l * kRate;
    std::vector<float> second(static_cast<size_t>(kRate));
    for (int i = 0; i < kRate; ++i)
        second[size_t(i)] = (i / 4800) % 2 ? 0.3f * float(std::sin(2 * M_PI * 300 * i / kRate)) : 0.0f;
    float energy = 0;
    for (auto _ : state) {
        QZavo::Vad vad(QString(), QZavoAudioFormat(kRate, 1, 16));
        for (long done = 0; done < frames; done += kRate) {
            for (long pos = 0; pos < kRate;) {
                long long n = kRate - pos;
                vad.processIEEEFloat(n, second.data() + pos, energy);
                if (n <= 0) break;
                pos += long(n);
            }
        }
    }
    state.counters["x_real_time"] =
        benchmark::Counter(3600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// ---------------------------------------------------------------- catalogue

void BM_CatalogueBuild(benchmark::State &state) {
    for (auto _ : state) {
        QList<QZavoFormatDatabase::Filter> list;
        const int count = AUDIO_CountFormatFilters();
        for (int i = 0; i < count; ++i) {
            const _sAUDIOFormatFilter *d = AUDIO_GetFormatFilter(i);
            if (d && (d->capabilities & 0x70)) list.append(QZavoFormatDatabase::Filter(d));
        }
        benchmark::DoNotOptimize(list.data());
    }
}

void BM_CatalogueQueries(benchmark::State &state) {
    const QZavoFormatDatabase db;
    const QZavoAudioFormat cd(44100, 2, 16);
    const int which = int(state.range(0));
    for (auto _ : state) {
        switch (which) {
        case 0: benchmark::DoNotOptimize(db.containers(QZavoFormatDatabase::WriteSupport, cd, {})); break;
        case 1: benchmark::DoNotOptimize(db.containersFileFilter(QZavoFormatDatabase::WriteSupport, cd)); break;
        case 2: benchmark::DoNotOptimize(db.tags(QZavoFormatDatabase::WriteSupport, cd)); break;
        case 3: benchmark::DoNotOptimize(db.supportedExtensions(QZavoFormatDatabase::FileFilter)); break;
        case 4:
            benchmark::DoNotOptimize(db.extensionFromFormat(QStringLiteral("NOSUCHTAG"), QZavoFormatDatabase::WriteSupport));
            break;
        default: benchmark::DoNotOptimize(db.filters(QZavoFormatDatabase::ReadSupport, QZavoFormatDatabase::FileFilter));
        }
    }
}

}  // namespace

BENCHMARK(BM_Psd4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerWindowAndVexoPsd4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Multiplex8)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PeerSoxMerge8)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Demultiplex8)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PeerFfmpegChannelSplit8)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RingProduceConsume)->Arg(1024)->Arg(16384)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerMemcpy)->Arg(1024)->Arg(16384)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VadHour)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CatalogueBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogueQueries)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete muxStore;  // removes the hours of audio
    return 0;
}
