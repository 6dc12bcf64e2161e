// The convert loop in-process beside sox and ffmpeg as processes, on one long stereo 48 kHz 16-bit
// WAV (ZAVO_CONVERT_BENCH_SECONDS, default one hour) with a warm cache; and the program's peak
// memory over 1,000 one-second files against 10, timed beside a sox shell loop.
#include "cli/convert_tool.h"
#include "zavosignal/audio_wholefile.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

QTemporaryDir &workDir() {
    static QTemporaryDir dir;
    return dir;
}

QString path(const char *name) {
    return workDir().path() + "/" + QString::fromLatin1(name);
}

int seconds() {
    const char *text = std::getenv("ZAVO_CONVERT_BENCH_SECONDS");
    const int value = text ? std::atoi(text) : 3600;
    return value > 0 ? value : 3600;
}

// The long source, made once (by sox) and read once so the cache is warm.
const QString &source() {
    static const QString name = [] {
        const QString file = path("long.wav");
        const std::string cmd = "sox -q -n -r 48000 -c 2 -b 16 '" + file.toStdString() + "' synth " +
                                std::to_string(seconds()) + " sine 440 sine 660 vol 0.5";
        if (std::system(cmd.c_str()) != 0) std::abort();
        std::system(("cat '" + file.toStdString() + "' > /dev/null").c_str());
        return file;
    }();
    return name;
}

void runShell(benchmark::State &state, const std::string &command) {
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("peer failed");
            break;
        }
    }
}

void inProcess(benchmark::State &state, const char *format, const char *output) {
    const QString in = source();
    for (auto _ : state) {
        QZavo::ConvertOptions options;
        options.silent = true;
        options.allowOverwrite = true;
        options.toFormat = QString::fromLatin1(format);
        options.outputs.insert(in, path(output));
        if (QZavo::runConversions(&options) != 0) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
}

std::string q(const QString &s) {
    return "'" + s.toStdString() + "'";
}

void BM_Wav24_Zavo(benchmark::State &state) {
    inProcess(state, "WAVPCM[nbits=24]", "z24.wav");
}
void BM_Wav24_Sox(benchmark::State &state) {
    runShell(state, "sox -q -D " + q(source()) + " -b 24 " + q(path("s24.wav")));
}
void BM_Wav24_Ffmpeg(benchmark::State &state) {
    runShell(state, "ffmpeg -nostdin -loglevel error -y -i " + q(source()) + " -c:a pcm_s24le " + q(path("f24.wav")));
}
void BM_Mp3_Zavo(benchmark::State &state) {
    inProcess(state, "MP3[bitrate=128]", "z.mp3");
}
void BM_Mp3_Sox(benchmark::State &state) {
    runShell(state, "sox -q " + q(source()) + " -C 128 " + q(path("s.mp3")));
}
void BM_Mp3_Ffmpeg(benchmark::State &state) {
    runShell(state, "ffmpeg -nostdin -loglevel error -y -i " + q(source()) + " -b:a 128k " + q(path("f.mp3")));
}

// Runs the program on every file of a folder and answers its peak resident size in KiB.
long programPeakKiB(const QString &folder, const QString &out) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.toLocal8Bit().constData()) != 0) _exit(120);
        const std::string o = out.toStdString();
        execl(ZAVO_PROGRAM, ZAVO_PROGRAM, "--convert", "-q", "-w", "*.wav", "-t", "WAVFLT", "-o", o.c_str(),
              static_cast<char *>(nullptr));
        _exit(121);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

QString manyFiles(int count) {
    const QString folder = path(count == 10 ? "ten" : "thousand");
    if (QDir(folder).exists()) return folder;
    QDir().mkpath(folder);
    QDir().mkpath(folder + "-out");
    std::vector<int16_t> samples(48000 * 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(8000 * std::sin(double(i) * 0.03));
    for (int i = 0; i < count; ++i) {
        const QString name = folder + QStringLiteral("/f%1.wav").arg(i, 4, 10, QLatin1Char('0'));
        AUDIO_SaveBuffer16(name.toUtf8().constData(), "WAVPCM[sr=48000,nc=2]", samples.data(), 48000);
    }
    return folder;
}

void BM_ManyFiles_Zavo(benchmark::State &state) {
    const int count = int(state.range(0));
    const QString folder = manyFiles(count);
    long peak = 0;
    for (auto _ : state) peak = programPeakKiB(folder, folder + "-out");
    state.counters["peak_rss_kib"] = double(peak);
}

void BM_ManyFiles_SoxLoop(benchmark::State &state) {
    const QString folder = manyFiles(int(state.range(0)));
    runShell(state, "cd " + q(folder) + " && for f in *.wav; do sox -q \"$f\" -e floating-point -b 32 " +
                        q(folder + "-out") + "/\"$f\" || exit 1; done");
}

BENCHMARK(BM_Wav24_Zavo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Wav24_Sox)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Wav24_Ffmpeg)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Mp3_Zavo)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Mp3_Sox)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Mp3_Ffmpeg)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ManyFiles_Zavo)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ManyFiles_SoxLoop)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
