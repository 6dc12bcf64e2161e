// The device manager over a scripted back end: substitutes and comebacks, swaps on a worker,
// reconciles during a swap, shared capture, refused and gated devices.

#include <gtest/gtest.h>

#include <qtzavomixer2/qtzavomixer2.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/fake_device.h"

using namespace QZavoMixer2;

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "devicemanager_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

// Streams whose start can block until released, or throw.
struct Control {
    std::atomic<int> startDelayMs{0};
    std::atomic<bool> startThrows{false};
    std::atomic<bool> startFails{false};
    std::atomic<int> starts{0};
    std::atomic<int> opens{0};
};

class ScriptedStream : public mixertest::FakeStream {
public:
    explicit ScriptedStream(Control* c) : m_c(c) {}
    bool open(Direction dir, const DeviceDescriptor* dev, int ch, int rate, int buf, DataCallback d,
              ErrorCallback e) override
    {
        ++m_c->opens;
        return FakeStream::open(dir, dev, ch, rate, buf, std::move(d), std::move(e));
    }
    bool start() override
    {
        ++m_c->starts;
        if (int ms = m_c->startDelayMs.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        if (m_c->startThrows.load())
            throw std::runtime_error("device start blew up");
        if (m_c->startFails.load())
            return false;
        return FakeStream::start();
    }

private:
    Control* m_c;
};

class ScriptedBackend : public DeviceBackend {
public:
    QList<DeviceInfo> probe() override { return devices; }
    DeviceStream* createStream() override { return new ScriptedStream(&control); }
    QList<DeviceInfo> devices;
    Control control;
};

DeviceInfo out(const char* name, bool isDefault, int channels = 2, int rate = 48000)
{
    DeviceInfo i;
    i.name = name;
    i.outputChannels = channels;
    i.defaultOutput = isDefault;
    i.sampleRates = {rate};
    i.preferredSampleRate = rate;
    return i;
}

DeviceInfo in(const char* name)
{
    DeviceInfo i;
    i.name = name;
    i.inputChannels = 2;
    i.defaultInput = true;
    i.sampleRates = {48000};
    return i;
}

void pumpEvents(int ms)
{
    QElapsedTimer t;
    t.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (t.elapsed() < ms);
}

template <class F> bool pumpUntil(F cond, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return cond();
}

struct Rig {
    ScriptedBackend backend;
    DeviceManager* manager = nullptr;
    int changes = 0;
    int settled = 0;
    QStringList refused;
    Rig(QList<DeviceInfo> devices)
    {
        app();
        backend.devices = devices;
        manager = new DeviceManager(&backend);
        manager->setOpenFormat(48000, 256, 4096);
        manager->setComebackDelay(50);
        QObject::connect(manager, &DeviceManager::activeSinkChanged, [this](DeviceSink*, DeviceSink*) { ++changes; });
        QObject::connect(manager, &DeviceManager::swapSettled, [this] { ++settled; });
        QObject::connect(manager, &DeviceManager::deviceRefused, [this](const QString& n) { refused << n; });
        manager->refresh();
    }
    ~Rig() { delete manager; }
    QString name(int i) const { return manager->devices()[i]->uniqueName(); }
};

} // namespace

TEST(DeviceManager, NullNeverOpens)
{
    Rig r({out("A", true)});
    EXPECT_EQ(r.manager->activation(DeviceKind::Output), "null");
    EXPECT_EQ(r.manager->activeSink(), nullptr);
    EXPECT_EQ(r.backend.control.opens.load(), 0);
    r.manager->setActivation(DeviceKind::Output, "default");
    ASSERT_NE(r.manager->activeSink(), nullptr);
    EXPECT_FALSE(r.manager->sinkIsSubstitute());
    EXPECT_TRUE(r.manager->canPlayback());
    r.manager->setActivation(DeviceKind::Output, "");
    EXPECT_EQ(r.manager->activation(DeviceKind::Output), "null");
    EXPECT_EQ(r.manager->activeSink(), nullptr);
    EXPECT_FALSE(r.manager->canPlayback());
}

TEST(DeviceManager, SubstituteAndComeback)
{
    Rig r({out("Chosen", false), out("Fallback", true)});
    const QString chosen = r.name(0);
    r.manager->setActivation(DeviceKind::Output, chosen);
    EXPECT_EQ(r.manager->activeSinkUniqueName(), chosen);
    // The chosen device goes: the default plays as a substitute.
    r.backend.devices = {out("Fallback", true)};
    r.manager->refresh();
    EXPECT_TRUE(r.manager->waitForPendingSwap(2000));
    ASSERT_NE(r.manager->activeSink(), nullptr);
    EXPECT_TRUE(r.manager->sinkIsSubstitute());
    EXPECT_TRUE(r.manager->activeSinkUniqueName().startsWith("Fallback"));
    // It comes back: the switch waits for the comeback delay, then swaps on a worker.
    r.backend.devices = {out("Chosen", false), out("Fallback", true)};
    r.manager->refresh();
    EXPECT_TRUE(r.manager->activeSinkUniqueName().startsWith("Fallback"));
    ASSERT_TRUE(pumpUntil([&] { return r.manager->activeSinkUniqueName().startsWith("Chosen"); }));
    EXPECT_FALSE(r.manager->sinkIsSubstitute());
    EXPECT_EQ(r.settled, 2);

    // A new activation switches back at once.
    r.backend.devices = {out("Fallback", true)};
    r.manager->refresh();
    EXPECT_TRUE(r.manager->waitForPendingSwap(2000));
    r.backend.devices = {out("Chosen", false), out("Fallback", true)};
    r.manager->refresh();
    EXPECT_FALSE(r.manager->swapInFlight());
    r.manager->setActivation(DeviceKind::Output, chosen);
    EXPECT_TRUE(r.manager->swapInFlight());
    EXPECT_TRUE(r.manager->waitForPendingSwap(2000));
    EXPECT_TRUE(r.manager->activeSinkUniqueName().startsWith("Chosen"));

    // A failed substitute makes the switch immediate too.
    r.backend.devices = {out("Fallback", true)};
    r.manager->refresh();
    EXPECT_TRUE(r.manager->waitForPendingSwap(2000));
    r.backend.devices = {out("Chosen", false), out("Fallback", true)};
    r.manager->activeSink()->setState(EndpointState::Failed);
    ASSERT_TRUE(pumpUntil([&] { return r.manager->swapInFlight() || r.manager->activeSinkUniqueName().startsWith("Chosen"); }, 40));
    EXPECT_TRUE(r.manager->waitForPendingSwap(2000));
    EXPECT_TRUE(r.manager->activeSinkUniqueName().startsWith("Chosen"));
}

TEST(DeviceManager, SwapKeepsOldSinkUntilStarted)
{
    Rig r({out("A", true), out("B", false)});
    r.manager->setActivation(DeviceKind::Output, r.name(0));
    DeviceSink* old = r.manager->activeSink();
    ASSERT_NE(old, nullptr);
    r.backend.control.startDelayMs = 200;
    QElapsedTimer t;
    t.start();
    r.manager->setActivation(DeviceKind::Output, r.name(1));
    EXPECT_LT(t.elapsed(), 150); // the caller is not held by the start
    EXPECT_TRUE(r.manager->swapInFlight());
    EXPECT_EQ(r.manager->activeSink(), old);
    // A reconcile during the swap runs once after it.
    r.manager->reconcileSinkChannels();
    r.manager->reconcileSinkChannels();
    EXPECT_FALSE(r.manager->waitForPendingSwap(10));
    ASSERT_TRUE(pumpUntil([&] { return !r.manager->swapInFlight(); }));
    EXPECT_NE(r.manager->activeSink(), old);
    EXPECT_TRUE(r.manager->activeSinkUniqueName().startsWith("B"));
    EXPECT_EQ(r.settled, 1);
    // Same device, other channel count: reopened synchronously.
    r.backend.control.startDelayMs = 0;
    r.manager->setSinkChannelProvider([](const DeviceInfo&) { return 1; });
    r.manager->reconcileSinkChannels();
    EXPECT_FALSE(r.manager->swapInFlight());
    EXPECT_EQ(r.manager->activeSinkChannels(), 1);
}

TEST(DeviceManager, JoinedSwapCompletionIgnored)
{
    Rig r({out("A", true), out("B", false)});
    r.manager->setActivation(DeviceKind::Output, r.name(0));
    DeviceSink* old = r.manager->activeSink();
    r.backend.control.startDelayMs = 50;
    r.manager->setActivation(DeviceKind::Output, r.name(1));
    r.manager->joinPendingSwap();
    EXPECT_FALSE(r.manager->swapInFlight());
    pumpEvents(100);
    EXPECT_EQ(r.manager->activeSink(), old);
    EXPECT_EQ(r.settled, 0);
}

TEST(DeviceManager, ThrowingOrFailingStartKeepsOldSink)
{
    for (bool throws : {true, false}) {
        Rig r({out("A", true), out("B", false)});
        r.manager->setActivation(DeviceKind::Output, r.name(0));
        DeviceSink* old = r.manager->activeSink();
        r.backend.control.startThrows = throws;
        r.backend.control.startFails = !throws;
        r.manager->setActivation(DeviceKind::Output, r.name(1));
        ASSERT_TRUE(pumpUntil([&] { return !r.manager->swapInFlight(); }));
        EXPECT_EQ(r.manager->activeSink(), old);
        EXPECT_EQ(r.settled, 0);
    }
}

TEST(DeviceManager, BlockingStartDoesNotHoldTheCaller)
{
    Rig r({out("A", true), out("B", false)});
    r.manager->setActivation(DeviceKind::Output, r.name(0));
    r.backend.control.startDelayMs = 3000;
    QElapsedTimer t;
    t.start();
    r.manager->setActivation(DeviceKind::Output, r.name(1));
    r.manager->refresh();
    EXPECT_FALSE(r.manager->waitForPendingSwap(50));
    EXPECT_LT(t.elapsed(), 1000);
    r.backend.control.startDelayMs = 0;
    // Destruction joins the swap (the start ends after its 3 s).
}

TEST(DeviceManager, RefusedAndGated)
{
    Rig r({out("A", true)});
    r.manager->setDeviceAdmission([](const DeviceInfo& i) { return i.name != "A"; });
    r.manager->setActivation(DeviceKind::Output, "default");
    EXPECT_EQ(r.manager->activeSink(), nullptr);
    ASSERT_EQ(r.refused.size(), 1);
    r.manager->setDeviceAdmission({});
    r.manager->reconcileSinkChannels();
    ASSERT_NE(r.manager->activeSink(), nullptr);
    bool open = false;
    r.manager->setSinkGate([&] { return open; });
    r.manager->reconcileSinkChannels();
    EXPECT_EQ(r.manager->activeSink(), nullptr);
    EXPECT_FALSE(r.manager->canPlayback());
    open = true;
    r.manager->suspendSink();
    EXPECT_TRUE(r.manager->canPlayback());
    r.manager->reconcileSinkChannels();
    EXPECT_EQ(r.manager->activeSink(), nullptr);
    r.manager->resumeSink();
    EXPECT_NE(r.manager->activeSink(), nullptr);
}

TEST(DeviceManager, SharedCapture)
{
    Rig r({out("A", true), in("Mic")});
    int lost = 0;
    QObject::connect(r.manager, &DeviceManager::captureDeviceLost, [&] { ++lost; });
    EXPECT_EQ(r.manager->acquireCapture(2), nullptr);
    EXPECT_FALSE(r.manager->canCapture());
    r.manager->setActivation(DeviceKind::Input, "default");
    EXPECT_TRUE(r.manager->canCapture());
    CaptureSource* a = r.manager->acquireCapture(2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(r.manager->acquireCapture(1), a);
    r.manager->releaseCapture();
    EXPECT_EQ(r.manager->acquireCapture(2), a);
    r.manager->releaseCapture();
    r.manager->setActivation(DeviceKind::Input, "");
    EXPECT_EQ(lost, 1);
    r.manager->releaseCapture();
    r.manager->setActivation(DeviceKind::Input, "default");
    CaptureSource* b = r.manager->acquireCapture(2);
    ASSERT_NE(b, nullptr);
    r.backend.devices = {out("A", true)};
    r.manager->refresh();
    EXPECT_EQ(lost, 2);
    r.manager->releaseCapture();
}
