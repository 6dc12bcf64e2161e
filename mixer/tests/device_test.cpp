// Device records, descriptors, match scores and the back-end factory.
#include <gtest/gtest.h>

#include <qtzavomixer2/qtzavomixer2.h>

using namespace QZavoMixer2;

namespace {

DeviceInfo usb()
{
    DeviceInfo i;
    i.name = "USB Interface";
    i.deviceId = 131;
    i.inputChannels = 2;
    i.outputChannels = 2;
    i.defaultOutput = true;
    return i;
}

DeviceInfo systemAudio()
{
    DeviceInfo i;
    i.name = "System audio";
    i.variantLabel = "Loopback";
    i.inputChannels = 2;
    i.loopback = true;
    return i;
}

} // namespace

TEST(Device, DefaultsKeysAndNames)
{
    const DeviceInfo blank;
    EXPECT_EQ(blank.deviceId, -1);
    EXPECT_EQ(blank.minBufferFrames, 32);
    EXPECT_EQ(blank.maxBufferFrames, 16384);
    EXPECT_EQ(blank.preferredBufferFrames, 1024);
    EXPECT_EQ(DeviceDescriptor(blank).uniqueName(),
              " [ 0 input / 0 output ] deviceId = 4294967295 defaultInput = 0 defaultOutput = 0");
    DeviceDescriptor u(usb());
    EXPECT_EQ(u.identityKey(), "USB Interface|2|2");
    EXPECT_EQ(u.uniqueName(), "USB Interface [ 2 input / 2 output ] deviceId = 131 defaultInput = 0 defaultOutput = 1");
    DeviceDescriptor l(systemAudio());
    EXPECT_EQ(l.identityKey(), "System audio|2|0|loopback|");
    EXPECT_EQ(l.uniqueName(),
              "loopback: System audio [ 2 input / 0 output ] deviceId = 4294967295 defaultInput = 0 defaultOutput = 0");
    DeviceInfo odd = usb();
    odd.name = "A %2 name";
    EXPECT_TRUE(DeviceDescriptor(odd).uniqueName().startsWith("A %2 name [ 2 input"));
}

TEST(Device, MatchScores)
{
    DeviceDescriptor u(usb());
    const QString stored = u.uniqueName();
    struct Case {
        DeviceInfo info;
        QString text;
        int score;
    };
    DeviceInfo flipped = usb();
    flipped.defaultOutput = false;
    DeviceInfo recounted = flipped;
    recounted.outputChannels = 8;
    DeviceInfo unnamed;
    const std::vector<Case> cases = {
        {usb(), stored, 128},
        {flipped, stored, 64},
        {recounted, stored, 32},
        {usb(), "loopback: " + stored, 0},
        {systemAudio(), "USB Interface", 0},
        {systemAudio(), "loopback: Loopback of something", 8},
        {usb(), "", 0},
        {unnamed, "anything", 32},
        {systemAudio(), DeviceDescriptor(systemAudio()).uniqueName(), 128},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(DeviceDescriptor(cases[i].info).matchScore(cases[i].text), cases[i].score) << i;
}

TEST(Device, KindsAndUpdates)
{
    DeviceInfo out;
    out.defaultOutput = true;
    DeviceDescriptor d(out);
    EXPECT_TRUE(d.isDefault(DeviceKind::Output));
    EXPECT_FALSE(d.supports(DeviceKind::Output));
    EXPECT_FALSE(d.isReady());
    const DeviceInfo* before = &d.info();
    d.updateInfo(usb());
    EXPECT_EQ(before, &d.info());
    EXPECT_TRUE(d.isFullDuplex());
    EXPECT_TRUE(d.supports(static_cast<DeviceKind>(7)));
}

namespace {
int g_hookCalls = 0;
class HookBackend : public NullBackend {};
DeviceBackend* hook(const QString&)
{
    ++g_hookCalls;
    return new HookBackend;
}
} // namespace

TEST(Device, FactoryAndNullBackend)
{
    for (const char* name : {"", "disabled", "NULL"}) {
        DeviceBackend* b = createDeviceBackend(name);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->probe().isEmpty());
        EXPECT_EQ(b->createStream(), nullptr);
        EXPECT_FALSE(b->lastProbeFailed());
        delete b;
    }
    for (const char* name : {"Alsa", "Auto", "Pulse-Audio"}) {
        DeviceBackend* b = createDeviceBackend(name);
        EXPECT_NE(dynamic_cast<RtAudioBackend*>(b), nullptr) << name;
        delete b;
    }
    for (const QString& n : availableDeviceBackends())
        EXPECT_TRUE(n != "Disabled" && n != "Auto" && n != "File" && n != "OSS");
    setDeviceBackendFactoryHook(hook);
    DeviceBackend* b = createDeviceBackend("Disabled");
    EXPECT_NE(dynamic_cast<HookBackend*>(b), nullptr);
    EXPECT_EQ(g_hookCalls, 1);
    delete b;
    setDeviceBackendFactoryHook(nullptr);
    EXPECT_FALSE(LoopbackTap::available());
    EXPECT_TRUE(LoopbackTap::acquire(DeviceInfo(), 12345));
    EXPECT_FALSE(openAsioControlPanel());
}

TEST(Device, CandidateRates)
{
    DeviceInfo i;
    EXPECT_TRUE(OpenPolicy::candidateRates(i).isEmpty());
    i.sampleRates = {44100, 48000};
    EXPECT_EQ(OpenPolicy::candidateRates(i), QList<int>{44100});
    i.preferredSampleRate = 96000;
    EXPECT_EQ(OpenPolicy::candidateRates(i), QList<int>{96000});
}
