// Loopback sources synthesized from probed device lists, and the stream device they resolve to.

#include <gtest/gtest.h>

#include <qtzavomixer2/qtzavomixer2.h>

using namespace QZavoMixer2;

namespace {

DeviceInfo dev(const char* name, int in, int out, const char* uid = "")
{
    DeviceInfo i;
    i.name = name;
    i.inputChannels = in;
    i.outputChannels = out;
    i.uid = uid;
    i.sampleRates = {44100, 48000};
    i.preferredSampleRate = 48000;
    return i;
}

} // namespace

TEST(Loopback, Texts)
{
    EXPECT_EQ(Loopback::uniquePrefix(), "loopback: ");
    EXPECT_EQ(Loopback::tapAggregateName(), "dev.zavoaudio.loopback.tap-agg");
    EXPECT_EQ(Loopback::systemAudioSourceName(), "System audio");
    EXPECT_EQ(Loopback::monitorUidSuffix(), ".monitor");
    EXPECT_TRUE(Loopback::matchStringIsLoopback("loopback: x"));
    EXPECT_FALSE(Loopback::matchStringIsLoopback("Loopback: x"));
    EXPECT_FALSE(Loopback::matchStringIsLoopback("loopback:"));
    DeviceInfo i;
    i.loopback = true;
    EXPECT_TRUE(Loopback::followsSystemDefault(i));
    i.loopbackTarget = "x";
    EXPECT_FALSE(Loopback::followsSystemDefault(i));
}

TEST(Loopback, MonitorRecognition)
{
    const QList<DeviceInfo> list = {dev("Card", 0, 2, "card"), dev("Mon", 2, 0, "card.monitor"),
                                    dev("Bare", 2, 0, ".monitor"), dev("Orphan", 2, 0, "gone.monitor"),
                                    dev("Out", 2, 2, "card.monitor"), dev("Silent", 0, 0, "x"),
                                    dev("NoOut", 2, 0, "x.monitor"), dev("X", 0, 0, "x")};
    struct Case {
        int index;
        bool monitor;
    } cases[] = {{1, true}, {2, false}, {3, false}, {4, false}, {6, false}, {0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(Loopback::isMonitorSource(list[c.index], list), c.monitor) << c.index;
    EXPECT_EQ(Loopback::monitorSink(list[1], list), &list[0]);
}

TEST(Loopback, SynthesisPerBackend)
{
    DeviceInfo a = dev("A", 0, 2, "a");
    a.defaultOutput = true;
    DeviceInfo b = dev("B", 0, 6, "b");
    b.defaultOutput = true;
    DeviceInfo monA = dev("Monitor of A", 2, 0, "a.monitor");
    monA.deviceId = 7;
    monA.sampleRates = {96000};
    monA.preferredSampleRate = 96000;
    DeviceInfo monA2 = monA;
    monA2.uid = "a.monitor";
    monA2.deviceId = 8;
    DeviceInfo alias = dev("Alias", 0, 2, "al");
    alias.defaultAlias = true;
    DeviceInfo agg = dev("dev.zavoaudio.loopback.tap-agg", 0, 2, "agg");
    const QList<DeviceInfo> list = {a, b, monA, monA2, alias, agg};

    const QList<DeviceInfo> pulse = Loopback::synthesizeSources(list, Backend::Pulse, false);
    ASSERT_EQ(pulse.size(), 2);
    for (const DeviceInfo& r : pulse) {
        EXPECT_EQ(r.name, "A");
        EXPECT_EQ(r.variantLabel, "Loopback");
        EXPECT_TRUE(r.loopback);
        EXPECT_EQ(r.outputChannels, 0);
        EXPECT_EQ(r.inputChannels, 2);
        EXPECT_EQ(r.loopbackTarget, "a.monitor");
        EXPECT_EQ(r.preferredSampleRate, 96000);
        EXPECT_TRUE(r.uid.isEmpty());
        EXPECT_EQ(r.maxBufferFrames, 16384);
    }
    EXPECT_EQ(pulse[0].deviceId, 7);
    EXPECT_EQ(Loopback::synthesizeSources(list, Backend::PipeWire, false).size(), 2);

    const QList<DeviceInfo> wasapi = Loopback::synthesizeSources(list, Backend::WASAPI, false);
    ASSERT_EQ(wasapi.size(), 3); // A, B and the aggregate; not the alias
    EXPECT_EQ(wasapi[1].inputChannels, 6);
    EXPECT_EQ(wasapi[1].loopbackTarget, "B");

    EXPECT_TRUE(Loopback::synthesizeSources(list, Backend::CoreAudio, false).isEmpty());
    const QList<DeviceInfo> core = Loopback::synthesizeSources(list, Backend::CoreAudio, true);
    ASSERT_EQ(core.size(), 3);
    EXPECT_EQ(core[0].name, "System audio");
    EXPECT_EQ(core[0].inputChannels, 6); // the later default
    EXPECT_TRUE(core[0].loopbackTarget.isEmpty());
    EXPECT_TRUE(core[0].viaTap);
    EXPECT_EQ(core[1].loopbackTarget, "a");
    QList<DeviceInfo> noDefault = {dev("A", 0, 2, "a")};
    EXPECT_EQ(Loopback::synthesizeSources(noDefault, Backend::CoreAudio, true).size(), 1);
    for (Backend other : {Backend::Alsa, Backend::Jack, Backend::None, Backend::Auto})
        EXPECT_TRUE(Loopback::synthesizeSources(list, other, true).isEmpty());

    DeviceInfo r;
    r.loopbackTarget = "t";
    EXPECT_EQ(Loopback::streamTargetName(r, Backend::Pulse), "t");
    EXPECT_EQ(Loopback::streamTargetName(r, Backend::CoreAudio), "dev.zavoaudio.loopback.tap-agg");
}

TEST(Loopback, PickStreamDevice)
{
    using C = Loopback::StreamCandidate;
    EXPECT_EQ(Loopback::pickStreamDevice({}, "x"), 0u);
    const QList<C> list = {C{129, "Speaker", 2, 0, ""}, C{130, "Speaker", 0, 2, ""}, C{131, "", 2, 0, ""},
                           C{132, "Mon", 2, 0, "sink.monitor"}};
    EXPECT_EQ(Loopback::pickStreamDevice(list, "sink.monitor"), 132u);
    EXPECT_EQ(Loopback::pickStreamDevice(list, "Speaker"), 130u); // playback wins over an earlier capture
    EXPECT_EQ(Loopback::pickStreamDevice(list, ""), 131u);
    EXPECT_EQ(Loopback::pickStreamDevice({C{140, "In", 2, 0, ""}}, "In"), 140u);
    EXPECT_EQ(Loopback::pickStreamDevice(list, "nothing"), 0u);
    const QList<Loopback::StreamSpec> specs = Loopback::tapStreams({2, 0, 1, -3});
    ASSERT_EQ(specs.size(), 2);
    EXPECT_EQ(specs[0].index, 0);
    EXPECT_EQ(specs[0].channels, 2);
    EXPECT_EQ(specs[1].index, 2);
    EXPECT_EQ(specs[1].channels, 1);
}

TEST(Loopback, BadStoredTexts)
{
    DeviceInfo i = dev("Card", 2, 0);
    i.loopback = true;
    i.loopbackTarget = "card.monitor";
    DeviceDescriptor d(i);
    const QString big(10 * 1024, QChar('a'));
    for (const QString& t : {QString(), QStringLiteral("loopback: "), big, QString("loopback: ") + big,
                             QString::fromUtf8("loop\0back: Card", 15)})
        EXPECT_LE(d.matchScore(t), 32);
    EXPECT_EQ(d.matchScore(QStringLiteral("loopback: Card")), 32);
}
