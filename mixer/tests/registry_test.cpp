// The device registry over a scripted back end: kept descriptors, one signal per change, lookups.

#include <gtest/gtest.h>

#include <qtzavomixer2/qtzavomixer2.h>

#include "support/fake_device.h"

using namespace QZavoMixer2;
using mixertest::FakeBackend;

namespace {

DeviceInfo dev(const char* name, int in, int out, bool defOut = false, int id = 1)
{
    DeviceInfo i;
    i.name = name;
    i.inputChannels = in;
    i.outputChannels = out;
    i.defaultOutput = defOut;
    i.deviceId = id;
    i.sampleRates = {48000};
    return i;
}

struct Fixture {
    FakeBackend backend;
    DeviceRegistry registry{&backend};
    int changes = 0;
    Fixture()
    {
        QObject::connect(&registry, &DeviceRegistry::deviceListChanged, [this] { ++changes; });
    }
    int refresh()
    {
        const int before = changes;
        registry.refresh();
        return changes - before;
    }
};

} // namespace

TEST(Registry, RefreshKeepsDescriptors)
{
    Fixture f;
    EXPECT_TRUE(f.registry.devices().isEmpty());
    f.backend.devices = {dev("A", 0, 2), dev("Twin", 2, 0), dev("Twin", 2, 0), dev("Dead", 0, 0)};
    EXPECT_EQ(f.refresh(), 1);
    const QList<DeviceDescriptor*> first = f.registry.devices();
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(f.refresh(), 0);
    EXPECT_EQ(f.registry.devices(), first);

    f.backend.devices[0].deviceId = 99;
    f.backend.devices[0].uid = "new";
    f.backend.devices[0].sampleRates = {44100};
    EXPECT_EQ(f.refresh(), 0);
    EXPECT_EQ(f.registry.devices()[0]->info().deviceId, 99);

    f.backend.devices[0].defaultOutput = true;
    EXPECT_EQ(f.refresh(), 1);
    EXPECT_EQ(f.registry.devices(), first);

    f.backend.devices[0].outputChannels = 6; // the key changes: a new descriptor
    EXPECT_EQ(f.refresh(), 1);
    EXPECT_NE(f.registry.devices()[0], first[0]);
    EXPECT_EQ(f.registry.devices()[1], first[1]);
    EXPECT_EQ(f.registry.devices()[2], first[2]);

    f.backend.devices.clear();
    EXPECT_EQ(f.refresh(), 1);
    EXPECT_TRUE(f.registry.devices().isEmpty());
    EXPECT_EQ(f.registry.defaultDevice(DeviceKind::Output), nullptr);
    EXPECT_EQ(f.registry.device(DeviceKind::Output, "default"), nullptr);
}

TEST(Registry, Lookups)
{
    Fixture f;
    f.backend.devices = {dev("In", 2, 0), dev("Out", 0, 2), dev("Out2", 0, 2, true), dev("Both", 2, 2)};
    f.refresh();
    const QList<DeviceDescriptor*> l = f.registry.devices();
    EXPECT_EQ(f.registry.defaultDevice(DeviceKind::Output), l[2]);
    EXPECT_EQ(f.registry.defaultDevice(DeviceKind::Input), l[0]); // none marked: the first of the kind
    EXPECT_EQ(f.registry.device(DeviceKind::Output, "null"), nullptr);
    EXPECT_EQ(f.registry.device(DeviceKind::Output, "default"), l[2]);
    EXPECT_EQ(f.registry.device(DeviceKind::Output, ""), l[2]);
    EXPECT_EQ(f.registry.device(DeviceKind::Output, l[3]->uniqueName()), l[3]);
    EXPECT_EQ(f.registry.device(DeviceKind::Input, l[1]->uniqueName()), l[0]);
    // The first highest score wins: "Out" and "Out2" both contain "Out".
    EXPECT_EQ(f.registry.device(DeviceKind::Output, "Out2 somewhere"), l[1]);
    const QString big(10 * 1024, QChar('x'));
    for (const QString& t : {QStringLiteral("loopback: "), big, QString::fromUtf8("O\0ut", 4)})
        EXPECT_EQ(f.registry.device(DeviceKind::Output, t), l[2]);
}

TEST(Registry, FlippingDefaultsSignalEachTime)
{
    Fixture f;
    f.backend.devices = {dev("A", 0, 2, true), dev("B", 0, 2)};
    f.refresh();
    const QList<DeviceDescriptor*> l = f.registry.devices();
    for (int i = 0; i < 4; ++i) {
        std::swap(f.backend.devices[0].defaultOutput, f.backend.devices[1].defaultOutput);
        EXPECT_EQ(f.refresh(), 1);
        EXPECT_EQ(f.registry.devices(), l);
        EXPECT_EQ(f.registry.defaultDevice(DeviceKind::Output), l[(i + 1) % 2]);
    }
}

TEST(Registry, NullBackendStaysEmpty)
{
    NullBackend b;
    DeviceRegistry r(&b);
    r.refresh();
    EXPECT_TRUE(r.devices().isEmpty());
    EXPECT_EQ(r.device(DeviceKind::Input, "default"), nullptr);
}
