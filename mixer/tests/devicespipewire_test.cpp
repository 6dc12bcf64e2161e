// The device back end against a private PipeWire daemon with WirePlumber: loopback records,
// streams, the registry, and whether PipeWire owns the audio endpoints.

#include <gtest/gtest.h>

#include <qtzavomixer2/qtzavomixer2.h>

#include <atomic>
#include <memory>

#include "support/device_helpers.h"
#include "support/graph_servers.h"

using namespace QZavoMixer2;
using zavotest::waitFor;

namespace {
const testing::Environment* const serverEnv = testing::AddGlobalTestEnvironment(new zavotest::PipeWireEnvironment);

const DeviceInfo* find(const QList<DeviceInfo>& list, const QString& name, bool loopback)
{
    for (const DeviceInfo& d : list)
        if (d.name == name && d.loopback == loopback)
            return &d;
    return nullptr;
}
} // namespace

TEST(PipeWireBackend, ProbeAndOwnership)
{
    EXPECT_TRUE(pipeWireOwnsAudio());
    RtAudioBackend b("PipeWire");
    const QList<DeviceInfo> list = b.probe();
    EXPECT_FALSE(b.lastProbeFailed());
    ASSERT_TRUE(find(list, "ZavoCard", false));
    ASSERT_TRUE(find(list, "ZavoCard [zavo_b]", false));
    const DeviceInfo* la = find(list, "ZavoCard", true);
    const DeviceInfo* lb = find(list, "ZavoCard [zavo_b]", true);
    ASSERT_TRUE(la && lb);
    EXPECT_EQ(la->loopbackTarget, "zavo_a.monitor");
    EXPECT_EQ(lb->variantLabel, "Loopback");
    for (const DeviceInfo& d : list)
        EXPECT_FALSE(d.name.startsWith("Monitor of")) << d.name.toStdString();
}

TEST(PipeWireBackend, StreamsFoundAgainByName)
{
    RtAudioBackend b("PipeWire");
    const QList<DeviceInfo> list = b.probe();
    for (bool loop : {false, true}) {
        DeviceDescriptor dev(*find(list, "ZavoCard [zavo_b]", loop));
        std::unique_ptr<DeviceStream> s(b.createStream());
        std::atomic<int> calls{0};
        const auto dir = loop ? DeviceStream::Direction::Input : DeviceStream::Direction::Output;
        ASSERT_TRUE(s->open(dir, &dev, 2, 48000, 256,
                            [&](float* out, const float*, int frames) {
                                if (out)
                                    std::fill(out, out + frames * 2, 0.0f);
                                ++calls;
                            },
                            {}))
            << loop;
        ASSERT_TRUE(s->start());
        EXPECT_TRUE(waitFor([&] { return calls.load() > 2; }, 5000)) << loop;
        s->stop();
        s->close();
        EXPECT_EQ(s->latencyFrames(), 0);
    }
}

TEST(PipeWireBackend, RegistryKeepsDescriptors)
{
    RtAudioBackend b("PipeWire");
    DeviceRegistry r(&b);
    int changes = 0;
    QObject::connect(&r, &DeviceRegistry::deviceListChanged, [&] { ++changes; });
    r.refresh();
    const QList<DeviceDescriptor*> first = r.devices();
    r.refresh();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(r.devices(), first);
}
