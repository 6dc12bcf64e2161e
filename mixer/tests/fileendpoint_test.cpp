// Memory and file endpoints, and a file played through the engine into a file.
#include <gtest/gtest.h>

#include <qtzavomixer2/qtzavomixer2.h>

#include "support/wav_image.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <random>

using namespace QZavoMixer2;

namespace {

std::vector<float> noise(int frames, int channels, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(frames) * channels);
    for (float& x : v)
        x = u(rng);
    return v;
}

int run(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return -1000;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1001;
}

} // namespace

TEST(MemoryEndpoints, Counts)
{
    MemorySource src(2, 64);
    src.setSamples({1, 2, 3, 4, 5});
    float buf[16];
    EXPECT_EQ(src.produceBlock(buf, 8), 2);
    EXPECT_EQ(src.produceBlock(buf, 8), -1);
    MemorySink sink(2, 64);
    std::vector<float> block(512, 0.5f);
    sink.consumeBlock(block.data(), 256);
    sink.consumeBlock(block.data(), 100);
    EXPECT_EQ(sink.samples().size(), 712);
}

TEST(FileEndpoints, FloatWavIsSampleExactInSox)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.wav"));
    const auto data = noise(48000, 2, 7);
    {
        FileSink sink(2, 8192, 48000);
        ASSERT_TRUE(sink.open(path));
        EXPECT_EQ(sink.state(), EndpointState::Starting);
        for (int i = 0; i < 48000; i += 256)
            sink.consumeBlock(data.data() + static_cast<size_t>(i) * 2, std::min(256, 48000 - i));
        sink.close();
        EXPECT_EQ(sink.shortWrites(), 0u);
    }
    const QString raw = dir.filePath(QStringLiteral("out.f32"));
    ASSERT_EQ(run(QStringLiteral("sox"), {path, QStringLiteral("-t"), QStringLiteral("f32"), raw}), 0) << "sox must be installed";
    QFile f(raw);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), static_cast<qsizetype>(data.size() * 4));
    EXPECT_EQ(std::memcmp(bytes.constData(), data.data(), data.size() * 4), 0);
}

TEST(FileEndpoints, DestroyedOpenSinkLeavesACompleteFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("open.wav"));
    const auto data = noise(1000, 1, 3);
    {
        FileSink sink(1, 8192, 44100);
        ASSERT_TRUE(sink.open(path));
        sink.consumeBlock(data.data(), 1000);
    }
    QByteArray out;
    ASSERT_EQ(run(QStringLiteral("sndfile-info"), {path}, &out), 0) << "sndfile-info must be installed";
    EXPECT_TRUE(out.contains("Frames      : 1000")) << out.constData();
    EXPECT_TRUE(out.contains("Sample Rate : 44100")) << out.constData();
}

TEST(FileEndpoints, SourceFailures)
{
    QTemporaryDir dir;
    const QString mono = dir.filePath(QStringLiteral("mono.wav"));
    ASSERT_TRUE(mixertest::writeFloatWav(mono.toStdString(), noise(100, 1, 1), 1, 48000));
    const QString truncated = dir.filePath(QStringLiteral("cut.wav"));
    ASSERT_TRUE(mixertest::writeFloatWav(truncated.toStdString(), noise(1000, 2, 2), 2, 48000));
    ASSERT_TRUE(QFile::resize(truncated, 44 + 1000 * 4 + 3));
    FileSource src(2, 4096);
    float buf[512 * 2];
    const struct {
        QString path;
        bool opens;
    } rows[] = {{mono, false}, {dir.filePath(QStringLiteral("missing.wav")), false},
                {dir.filePath(QStringLiteral("cut.wav")), true}};
    for (const auto& r : rows) {
        EXPECT_EQ(src.open(r.path), r.opens) << r.path.toStdString();
        if (!r.opens) {
            EXPECT_EQ(src.state(), EndpointState::Failed);
            EXPECT_EQ(src.produceBlock(buf, 512), -1);
            continue;
        }
        int total = 0;
        for (int n; (n = src.produceBlock(buf, 256)) > 0;)
            total += n;
        EXPECT_LE(total, 500);
        EXPECT_EQ(src.produceBlock(buf, 256), -1);
        src.close();
    }
    FileSink sink(2, 64, 48000);
    EXPECT_FALSE(sink.open(dir.filePath(QStringLiteral("no/such/dir/x.wav"))));
    EXPECT_EQ(sink.state(), EndpointState::Failed);
}

TEST(FileEndpoints, FileThroughEngineIntoFile)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.wav"));
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    const int frames = 10000;
    const auto data = noise(frames, 2, 11);
    ASSERT_TRUE(mixertest::writeFloatWav(in.toStdString(), data, 2, 48000));
    Engine e;
    FileSource src(2, 4096);
    FileSink sink(2, 4096, 48000);
    ASSERT_TRUE(src.open(in));
    ASSERT_TRUE(sink.open(out));
    const int s = e.addSource(&src), k = e.addSink(&sink);
    ASSERT_TRUE(e.route(s, 0, k, 0, 1.0f, 0));
    ASSERT_TRUE(e.route(s, 1, k, 1, 1.0f, 0));
    bool more = true;
    for (int cycle = 0; cycle * 512 < frames; ++cycle) {
        while (more && src.sourceLatencySamples() < 512)
            more = src.pumpOnce();
        e.manualTick();
        while (sink.sinkLatencySamples() > 0)
            sink.pumpOnce();
    }
    e.removeEndpoint(s);
    e.removeEndpoint(k);
    sink.close();
    FileSource back(2, 4096);
    ASSERT_TRUE(back.open(out));
    std::vector<float> got(static_cast<size_t>(frames + 1024) * 2);
    int total = 0;
    for (int n; (n = back.produceBlock(got.data() + static_cast<size_t>(total) * 2, 256)) > 0;)
        total += n;
    EXPECT_EQ(total, (frames + 511) / 512 * 512);
    EXPECT_EQ(std::memcmp(got.data(), data.data(), data.size() * 4), 0);
    EXPECT_EQ(got[static_cast<size_t>(frames) * 2], 0.0f);
}

TEST(FileEndpoints, ShortWritesAreCountedAndFail)
{
    FileSink sink(2, 64, 48000);
    if (!sink.open(QStringLiteral("/dev/full")))
        GTEST_FAIL() << "the writer refused /dev/full at open";
    const auto data = noise(4096, 2, 5);
    for (int i = 0; i < 50 && sink.shortWrites() == 0; ++i)
        sink.consumeBlock(data.data(), 4096);
    sink.close();
    EXPECT_GT(sink.shortWrites(), 0u);
    EXPECT_EQ(sink.state(), EndpointState::Failed);
}
