// The signal value against the signal library's own reads; audio from a Qt device against the
// same bytes in a tmpfs file and against libsndfile's virtual I/O; pipe appends against real
// time; slice energies with QtConcurrent against one thread. One hour of 48 kHz stereo.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrent>

#include <sndfile.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "qtzavocore/qzavoaudiosignal.h"
#include "qtzavocore/qzavofile.h"
#include "zavokit/zk_settings.h"

namespace {

constexpr long long kRate = 48000;
constexpr long long kFrames = kRate * 3600;
constexpr long long kBlock = 4096;

// One hour of stereo noise as a signal.
QZavoAudioSignal &hourSignal() {
    static QZavoAudioSignal *s = [] {
        auto *signal = new QZavoAudioSignal(QZavoAudioFormat(int(kRate), 2, 16));
        std::vector<float> chunk(size_t(kRate) * 2);
        uint32_t seed = 1;
        for (long long done = 0; done < kFrames; done += kRate) {
            for (float &v : chunk) v = float(int32_t(seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 23);
            signal->appendSamples(chunk.data(), kRate);
        }
        // One pass first, so that no benchmark pays for the first touch of the blocks.
        std::vector<float> block(size_t(kBlock) * 2);
        for (long long p = 0; p < kFrames; p += kBlock) AUDIOSIGNAL_GetSamplesEx(*signal, p, block.data(), kBlock, true);
        return signal;
    }();
    return *s;
}

// One hour of 24-bit stereo WAV bytes.
const QByteArray &hourWav() {
    static const QByteArray bytes = [] {
        const uint32_t dataBytes = uint32_t(kFrames * 2 * 3);
        QByteArray b;
        b.reserve(qsizetype(dataBytes) + 44);
        auto u32 = [&](uint32_t v) { b.append(reinterpret_cast<const char *>(&v), 4); };
        auto u16 = [&](uint16_t v) { b.append(reinterpret_cast<const char *>(&v), 2); };
        b.append("RIFF");
        u32(36 + dataBytes);
        b.append("WAVEfmt ");
        u32(16);
        u16(1);
        u16(2);
        u32(uint32_t(kRate));
        u32(uint32_t(kRate * 6));
        u16(6);
        u16(24);
        b.append("data");
        u32(dataBytes);
        b.resize(qsizetype(dataBytes) + 44);
        uint32_t seed = 3;
        char *p = b.data() + 44;
        for (uint32_t i = 0; i < dataBytes; ++i) p[i] = char((seed = seed * 1664525u + 1013904223u) >> 24);
        return b;
    }();
    return bytes;
}

const QString &tmpfsWav() {
    static const QString path = [] {
        const QString p = QStringLiteral("/dev/shm/zavo_signal_bench_%1.wav").arg(QCoreApplication::applicationPid());
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(hourWav());
        return p;
    }();
    return path;
}

// ---------------------------------------------------------------- reads

void BM_GetSamples_Value(benchmark::State &state) {
    const QZavoAudioSignal &s = hourSignal();
    std::vector<float> buffer(size_t(kBlock) * 2);
    for (auto _ : state)
        for (long long p = 0; p < kFrames; p += kBlock) benchmark::DoNotOptimize(s.getSamples(buffer.data(), p, kBlock, 1));
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_GetSamples_Value)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GetSamples_Peer_Library(benchmark::State &state) {
    _AUDIOSIGNAL *s = hourSignal();
    std::vector<float> buffer(size_t(kBlock) * 2);
    for (auto _ : state)
        for (long long p = 0; p < kFrames; p += kBlock)
            benchmark::DoNotOptimize(AUDIOSIGNAL_GetSamplesEx(s, p, buffer.data(), kBlock, true));
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_GetSamples_Peer_Library)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SamplesList_Value(benchmark::State &state) {
    const QZavoAudioSignal &s = hourSignal();
    for (auto _ : state)
        for (long long p = 0; p < kFrames; p += kBlock) benchmark::DoNotOptimize(s.samples(p, kBlock).constData());
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_SamplesList_Value)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------- devices

void BM_OpenWav_QBuffer(benchmark::State &state) {
    QBuffer buffer;
    buffer.setData(hourWav());
    buffer.open(QIODevice::ReadOnly);
    for (auto _ : state) {
        buffer.seek(0);
        QZavoAudioSignal s(&buffer);
        if (s.numSamples() != kFrames) state.SkipWithError("short read");
    }
}
BENCHMARK(BM_OpenWav_QBuffer)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same with the format named, as a caller that knows its stream does.
void BM_OpenWav_QBuffer_Named(benchmark::State &state) {
    QBuffer buffer;
    buffer.setData(hourWav());
    buffer.open(QIODevice::ReadOnly);
    for (auto _ : state) {
        buffer.seek(0);
        QZavoAudioSignal s(&buffer, QStringLiteral("WAV"));
        if (s.numSamples() != kFrames) state.SkipWithError("short read");
    }
}
BENCHMARK(BM_OpenWav_QBuffer_Named)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenWav_Peer_TmpfsFile(benchmark::State &state) {
    const QString path = tmpfsWav();
    for (auto _ : state) {
        QZavoAudioSignal s(path);
        if (s.numSamples() != kFrames) state.SkipWithError("short read");
    }
}
BENCHMARK(BM_OpenWav_Peer_TmpfsFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AudioFileRead_QBuffer(benchmark::State &state) {
    QBuffer buffer;
    buffer.setData(hourWav());
    buffer.open(QIODevice::ReadOnly);
    std::vector<float> block(size_t(kBlock) * 2);
    for (auto _ : state) {
        buffer.seek(0);
        QZavoAudioFile file(&buffer, QString(), QZavoAudioFile::Float);
        file.open(QIODevice::ReadOnly);
        long long frames = 0;
        for (qint64 n; (n = file.read(reinterpret_cast<char *>(block.data()), kBlock * 8)) > 0;) frames += n / 8;
        if (frames != kFrames) state.SkipWithError("short read");
    }
}
BENCHMARK(BM_AudioFileRead_QBuffer)->Unit(benchmark::kMillisecond)->Iterations(3);

sf_count_t vioLength(void *user) { return static_cast<QBuffer *>(user)->size(); }
sf_count_t vioSeek(sf_count_t offset, int whence, void *user) {
    auto *b = static_cast<QBuffer *>(user);
    const qint64 base = whence == SEEK_CUR ? b->pos() : whence == SEEK_END ? b->size() : 0;
    b->seek(base + offset);
    return b->pos();
}
sf_count_t vioRead(void *ptr, sf_count_t count, void *user) { return static_cast<QBuffer *>(user)->read(static_cast<char *>(ptr), count); }
sf_count_t vioWrite(const void *, sf_count_t, void *) { return 0; }
sf_count_t vioTell(void *user) { return static_cast<QBuffer *>(user)->pos(); }

void BM_AudioFileRead_Peer_Sndfile(benchmark::State &state) {
    QBuffer buffer;
    buffer.setData(hourWav());
    buffer.open(QIODevice::ReadOnly);
    std::vector<float> block(size_t(kBlock) * 2);
    SF_VIRTUAL_IO io{vioLength, vioSeek, vioRead, vioWrite, vioTell};
    for (auto _ : state) {
        buffer.seek(0);
        SF_INFO info{};
        SNDFILE *f = sf_open_virtual(&io, SFM_READ, &info, &buffer);
        long long frames = 0;
        for (sf_count_t n; (n = sf_readf_float(f, block.data(), kBlock)) > 0;) frames += n;
        sf_close(f);
        if (frames != kFrames) state.SkipWithError("short read");
    }
}
BENCHMARK(BM_AudioFileRead_Peer_Sndfile)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------- pipe

// Appends one hour in 512-frame blocks while a reader thread reads the signal's tail; the
// counter is the real-time factor.
void BM_PipeAppend_WithReader(benchmark::State &state) {
    std::vector<float> block(512 * 2, 0.25f);
    for (auto _ : state) {
        state.PauseTiming();
        QZavoAudioSignal s(QZavoAudioFormat(int(kRate), 2, 16));
        std::atomic<bool> stop{false};
        std::thread reader([&] {
            std::vector<float> buffer(size_t(kBlock) * 2);
            while (!stop) s.getSamples(buffer.data(), std::max(0LL, s.numSamples() - kBlock), kBlock, 1);
        });
        state.ResumeTiming();
        {
            QZavoAudioSignal::Pipe pipe(s, 0);
            for (long long done = 0; done < kFrames; done += 512) pipe.appendSamples(block.data(), 512);
            pipe.close();
        }
        state.PauseTiming();
        stop = true;
        reader.join();
        if (s.numSamples() != kFrames) state.SkipWithError("frames lost");
        state.ResumeTiming();
    }
    state.counters["realtime_x"] =
        benchmark::Counter(double(kFrames) / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PipeAppend_WithReader)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// ---------------------------------------------------------------- slices

double sliceEnergy(const QZavoAudioSignal::Slice &slice) {
    double sum = 0.0;
    for (float v : QList<float>(slice)) sum += double(v) * v;
    return sum;
}

std::pair<QZavoAudioSignal::SliceIterator, QZavoAudioSignal::SliceIterator> hourSlices() {
    QZavoAudioSelectionList selections;
    selections << QZavoAudioSelection(0.0, 3600.0, 0);
    return hourSignal().selectionsIterator(selections, 0, 4096, 2048, -2048, 2048);
}

void BM_SliceEnergy_SingleThread(benchmark::State &state) {
    const auto [begin, end] = hourSlices();
    for (auto _ : state) {
        double total = 0.0;
        for (auto it = begin; it != end; ++it) total += sliceEnergy(*it);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_SliceEnergy_SingleThread)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_SliceEnergy_MappedReduced(benchmark::State &state) {
    const auto [begin, end] = hourSlices();
    for (auto _ : state)
        benchmark::DoNotOptimize(QtConcurrent::blockingMappedReduced<double>(
            begin, end, sliceEnergy, [](double &total, double e) { total += e; }));
    state.counters["threads"] = QThreadPool::globalInstance()->maxThreadCount();
}
BENCHMARK(BM_SliceEnergy_MappedReduced)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    // The hour stays in memory (3 GiB of blocks), as an analysis set-up would configure it: with
    // the default 16 MiB every read of an evicted block loads it under the cache's mutex.
    if (!getenv("ZAVO_BENCH_DEFAULT_CACHE"))
        ZKSETTINGS_ChangeEx(nullptr, "libmirva.audioblocks.maxblockmemorysize_inMB=3072");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QFile::remove(tmpfsWav());
    return 0;
}
