// A document plays: a sox-made 44.1 kHz file read by a bus input, mixed by the engine and handed
// to a 48 kHz fake device, arrives as one conversion of the whole file.
#include <gtest/gtest.h>

#include <qtzavomixer2/qtzavomixer2.h>
#include <vexo/vexo_resample.h>
#include <zavosignal/audio_file.h>
#include <zavosignal/audio_format.h>

#include "support/bus_inputs.h"
#include "support/fake_device.h"

#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <vector>

using namespace QZavoMixer2;
using namespace mixertest;

namespace {

std::vector<float> readWav(const QString& path, int* channels, int* rate)
{
    const QByteArray name = path.toUtf8();
    _AUDIOFILE* f = AUDIO_LoadFileEx2(name.constData(), "AUTO", nullptr, 0);
    if (!f)
        return {};
    _audio_format format{};
    AUDIO_GetAudioFileFormat(f, &format);
    *channels = format.numChannels;
    *rate = format.sampleRate;
    std::vector<float> all, buf(static_cast<size_t>(4096) * std::max<int>(1, format.numChannels));
    for (;;) {
        const int64_t n = AUDIO_ReadIEEEFloat(f, buf.data(), 4096);
        if (n < 1)
            break;
        all.insert(all.end(), buf.begin(), buf.begin() + n * format.numChannels);
    }
    AUDIO_CloseFile(f);
    return all;
}

} // namespace

TEST(Playback, DocumentReachesTheDeviceAsOneConversion)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.wav"));
    QProcess sox;
    sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                      QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-e"),
                                      QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32"),
                                      path, QStringLiteral("synth"), QStringLiteral("1"), QStringLiteral("sine"),
                                      QStringLiteral("440"), QStringLiteral("sine"), QStringLiteral("1234"),
                                      QStringLiteral("vol"), QStringLiteral("0.5")});
    ASSERT_TRUE(sox.waitForFinished(60000)) << "sox must be installed";
    ASSERT_EQ(sox.exitCode(), 0);
    int channels = 0, rate = 0;
    const std::vector<float> doc = readWav(path, &channels, &rate);
    ASSERT_EQ(channels, 2);
    ASSERT_EQ(rate, 44100);
    const int frames = static_cast<int>(doc.size() / 2);
    ASSERT_EQ(frames, 44100);

    MemoryInput input(2, 0, doc);
    AudioBusSource bus(2, 4096, 44100);
    bus.timeline()->setLimits(0, 1.0);
    ASSERT_EQ(bus.addInput(&input, 0, 1.0, 1.0f), 0);

    std::unique_ptr<FakeBackend> backend(makeFakeBackend());
    DeviceDescriptor device(outputDevice({48000}));
    DeviceSink sink(2, 8192, backend.get());
    ASSERT_TRUE(sink.open(&device, 44100, 512));
    ASSERT_TRUE(sink.start());
    FakeStream* stream = backend->last;

    Engine engine;
    ASSERT_TRUE(engine.setFormat(44100, 256));
    const int src = engine.addSource(&bus);
    const int dst = engine.addSink(&sink);
    ASSERT_TRUE(engine.route(src, 0, dst, 0, 1.0f, 0));
    ASSERT_TRUE(engine.route(src, 1, dst, 1, 1.0f, 0));

    auto feed = [&] {
        while (sink.Sink::sinkLatencySamples() < 4096) {
            while (bus.ringFrames() - bus.sourceLatencySamples() >= 1 && bus.pumpOnce() &&
                   bus.sourceLatencySamples() < 1024) {
            }
            engine.manualTick();
        }
    };
    std::vector<float> heard, out;
    feed();
    while (heard.size() < static_cast<size_t>(50000) * 2) {
        stream->pump(out, 512);
        heard.insert(heard.end(), out.begin(), out.end());
        feed();
    }
    engine.removeEndpoint(src);
    engine.removeEndpoint(dst);
    EXPECT_EQ(sink.driftDrops() + sink.driftPads(), 0);

    double signal = 0, error = 0;
    for (int c = 0; c < 2; ++c) {
        std::vector<float> lane(static_cast<size_t>(frames)), ref(static_cast<size_t>(frames) * 2);
        for (int f = 0; f < frames; ++f)
            lane[f] = doc[static_cast<size_t>(f) * 2 + c];
        _VEXO_ResampleData* conv = VEXO_ResampleInit(44100, 48000, "none");
        const int n = VEXO_Resample(conv, lane.data(), ref.data(), frames);
        VEXO_ResampleDestroy(conv);
        ASSERT_GT(n, 47000);
        for (int f = 0; f < n; ++f) {
            const double e = heard[static_cast<size_t>(f) * 2 + c] - ref[f];
            signal += static_cast<double>(ref[f]) * ref[f];
            error += e * e;
        }
    }
    ASSERT_GT(signal, 0);
    EXPECT_LT(10 * std::log10(error / signal + 1e-30), -100.0);
}

TEST(Playback, ImpulseArrivesAfterTheReportedLatency)
{
    // An impulse at frame 1000 of a memory input, engine and device at 48 kHz.
    std::vector<float> doc(48000, 0.0f);
    doc[1000] = 1.0f;
    MemoryInput input(1, 0, doc);
    AudioBusSource bus(1, 4096, 48000);
    bus.timeline()->setLimits(0, 1.0);
    bus.addInput(&input, 0, 1.0, 1.0f);
    std::unique_ptr<FakeBackend> backend(makeFakeBackend());
    DeviceDescriptor device(outputDevice({48000}, 0, 1));
    DeviceSink sink(1, 4096, backend.get());
    ASSERT_TRUE(sink.open(&device, 48000, 256));
    FakeStream* stream = backend->last;
    Engine engine;
    ASSERT_TRUE(engine.setFormat(48000, 256));
    const int src = engine.addSource(&bus);
    const int dst = engine.addSink(&sink);
    ASSERT_TRUE(engine.route(src, 0, dst, 0, 1.0f, 0));

    // Engine and device run in step: one engine block per device buffer, the source ring kept full.
    auto pumpBus = [&] {
        while (bus.ringFrames() - bus.sourceLatencySamples() >= 256 && bus.pumpOnce()) {
        }
    };
    pumpBus();
    for (int i = 0; i < 8; ++i)
        engine.manualTick();
    double heardOffset = 1e9;
    std::vector<float> out;
    for (int cb = 0; cb < 200 && heardOffset > 1e8; ++cb) {
        pumpBus();
        engine.manualTick();
        // The timeline frame the device plays now: what the bus consumed minus what waits on the path.
        const double playing = bus.consumedPosition() * 48000 - bus.busLatencySamples() - sink.sinkLatencySamples();
        stream->pump(out, 256);
        for (int f = 0; f < 256; ++f)
            if (out[f] != 0.0f) {
                // Written now at offset f, heard one device buffer later.
                heardOffset = playing + f + sink.deviceBufferFrames() - 1000;
                break;
            }
    }
    engine.removeEndpoint(src);
    engine.removeEndpoint(dst);
    EXPECT_LE(std::fabs(heardOffset), 1.0);
}
