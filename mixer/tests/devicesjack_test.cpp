// The device back end against a private JACK server (dummy driver, 1 playback and 2 capture ports):
// duplex channel counts, outputs linked to inputs through a duplex endpoint, and a server that dies.

#include <gtest/gtest.h>

#include <qtzavomixer2/qtzavomixer2.h>

#include <signal.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "support/device_helpers.h"
#include "support/graph_servers.h"

using namespace QZavoMixer2;
using zavotest::waitFor;

namespace QZavoMixer2 {
// Delivers an error the way the device API does, through the stream's own handler.
struct RtAudioStreamTestAccess {
    static void report(RtAudioStream& s, RtAudioErrorType type) { s.handleError(type, "injected"); }
};
} // namespace QZavoMixer2

namespace {
const bool onePlaybackPort = setenv("ZAVO_JACK_PLAYBACK_PORTS", "1", 1) == 0;
const testing::Environment* const serverEnv = testing::AddGlobalTestEnvironment(new zavotest::JackEnvironment);

DeviceInfo systemDevice(RtAudioBackend& b)
{
    for (const DeviceInfo& d : b.probe())
        if (d.name == "system")
            return d;
    return {};
}
} // namespace

TEST(JackBackend, DuplexAdaptsChannelCounts)
{
    ASSERT_TRUE(onePlaybackPort);
    RtAudioBackend b("Jack");
    const DeviceInfo info = systemDevice(b);
    ASSERT_EQ(info.outputChannels, 1);
    ASSERT_EQ(info.inputChannels, 2);
    DeviceDescriptor dev(info);
    std::unique_ptr<DeviceStream> s(b.createStream());
    std::atomic<int> calls{0};
    std::atomic<bool> sawBoth{false};
    ASSERT_TRUE(s->open(DeviceStream::Direction::Duplex, &dev, 2, 48000, 256,
                        [&](float* out, const float* in, int frames) {
                            if (out && in)
                                sawBoth = true;
                            for (int i = 0; i < frames * 2; ++i)
                                out[i] = 0.0f;
                            ++calls;
                        },
                        {}));
    ASSERT_TRUE(s->start());
    EXPECT_TRUE(waitFor([&] { return calls.load() > 3; }, 5000));
    EXPECT_TRUE(sawBoth.load());
    s->close();
    EXPECT_EQ(s->latencyFrames(), 0);
}

TEST(JackBackend, DuplexEndpointMonitorsInputs)
{
    RtAudioBackend b("Jack");
    DeviceDescriptor dev(systemDevice(b));
    DuplexEndpoint e(2, 4096, &b);
    ASSERT_TRUE(e.open(&dev, 48000, 256));
    e.setMonitorGain(0.5f);
    ASSERT_TRUE(e.start());
    EXPECT_TRUE(waitFor([&] { return e.capturedFrames() > 4096; }, 5000));
    std::vector<float> buf(256 * 2);
    EXPECT_GT(e.readBlock(buf.data(), 256), 0);
    e.stop();
    e.close();
}

namespace {
struct ErrorCounts {
    std::atomic<int> disconnects{0}, failures{0};
    DeviceStream::ErrorCallback callback()
    {
        return [this](DeviceStream::Error e) { ++(e == DeviceStream::Error::Disconnected ? disconnects : failures); };
    }
};

bool openSilentOutput(RtAudioStream& s, const DeviceDescriptor& dev, ErrorCounts& counts)
{
    return s.open(DeviceStream::Direction::Output, &dev, 1, 48000, 256,
                  [](float* out, const float*, int frames) { std::fill(out, out + frames, 0.0f); }, counts.callback());
}
} // namespace

// Failures count only while running, disconnects always, and each kind at most once per start.
TEST(JackBackend, ErrorsFilteredByStreamState)
{
    RtAudioBackend b("Jack");
    DeviceDescriptor dev(systemDevice(b));
    RtAudioStream s(RtAudio::UNIX_JACK);
    ErrorCounts n;
    ASSERT_TRUE(openSilentOutput(s, dev, n));
    using A = RtAudioStreamTestAccess;
    const struct {
        const char* step;
        RtAudioErrorType type;
        int failures, disconnects;
    } stopped[] = {{"driver error while stopped", RTAUDIO_DRIVER_ERROR, 0, 0},
                   {"system error while stopped", RTAUDIO_SYSTEM_ERROR, 0, 0},
                   {"thread error while stopped", RTAUDIO_THREAD_ERROR, 0, 0},
                   {"disconnect while stopped", RTAUDIO_DEVICE_DISCONNECT, 0, 1},
                   {"second disconnect", RTAUDIO_DEVICE_DISCONNECT, 0, 1}};
    for (const auto& c : stopped) {
        A::report(s, c.type);
        EXPECT_EQ(n.failures.load(), c.failures) << c.step;
        EXPECT_EQ(n.disconnects.load(), c.disconnects) << c.step;
    }
    ASSERT_TRUE(s.start());
    const struct {
        const char* step;
        RtAudioErrorType type;
        int failures;
    } running[] = {{"warning", RTAUDIO_WARNING, 0},           {"invalid use", RTAUDIO_INVALID_USE, 0},
                   {"invalid parameter", RTAUDIO_INVALID_PARAMETER, 0}, {"driver error", RTAUDIO_DRIVER_ERROR, 1},
                   {"second driver error", RTAUDIO_DRIVER_ERROR, 1},     {"system error", RTAUDIO_SYSTEM_ERROR, 1}};
    for (const auto& c : running) {
        A::report(s, c.type);
        EXPECT_EQ(n.failures.load(), c.failures) << c.step;
    }
    s.stop();
    ASSERT_TRUE(s.start());
    s.stop();
    A::report(s, RTAUDIO_DRIVER_ERROR);
    EXPECT_EQ(n.failures.load(), 1) << "a start clears the latch, but the stream stopped again";
    A::report(s, RTAUDIO_DEVICE_DISCONNECT);
    EXPECT_EQ(n.disconnects.load(), 2);
    s.close();
    A::report(s, RTAUDIO_DRIVER_ERROR);
    EXPECT_EQ(n.failures.load(), 1);
}

// Our output port linked to our first input port: a constant played through the endpoint comes back
// as itself, and with monitor gain 0.5 the output carries half of each input besides (a loop that
// settles at twice the constant).
TEST(JackBackend, DuplexMonitorAddsHalfOfTheLinkedInput)
{
    RtAudioBackend b("Jack");
    DeviceDescriptor dev(systemDevice(b));
    DuplexEndpoint e(2, 4096, &b);
    ASSERT_TRUE(e.open(&dev, 48000, 256));
    ASSERT_TRUE(e.start());
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        const std::vector<float> block(256 * 2, 0.25f);
        while (!stop.load())
            if (e.Sink::sinkLatencySamples() >= 2048 || e.Sink::writeBlock(block.data(), 256) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    ASSERT_EQ(std::system("jack_connect 'RtApiJack:outport 0' 'RtApiJack:inport 0'"), 0);
    // Mean of the first input channel over 4096 frames captured after a settling time.
    auto settledLevel = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        e.Source::flushRing();
        std::vector<float> buf(256 * 2);
        double sum = 0.0;
        int frames = 0;
        for (int tries = 0; frames < 4096 && tries < 2000; ++tries) {
            const int n = e.Source::readBlock(buf.data(), 256);
            for (int i = 0; i < n; ++i)
                sum += buf[static_cast<size_t>(i) * 2];
            frames += n;
            if (n == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return frames > 0 ? sum / frames : -1.0;
    };
    EXPECT_NEAR(settledLevel(), 0.25, 0.005);
    e.setMonitorGain(0.5f);
    EXPECT_NEAR(settledLevel(), 0.5, 0.01);
    stop = true;
    feeder.join();
    e.stop();
    e.close();
}

TEST(JackBackend, DisconnectReportedOncePerStart)
{
    RtAudioBackend b("Jack");
    DeviceDescriptor dev(systemDevice(b));
    std::unique_ptr<DeviceStream> s(b.createStream());
    std::atomic<int> disconnects{0}, failures{0};
    // One playback port: an output stream of one channel.
    ASSERT_TRUE(s->open(DeviceStream::Direction::Output, &dev, 1, 48000, 256,
                        [](float* out, const float*, int frames) { std::fill(out, out + frames, 0.0f); },
                        [&](DeviceStream::Error e) {
                            if (e == DeviceStream::Error::Disconnected)
                                ++disconnects;
                            else
                                ++failures;
                        }));
    ASSERT_TRUE(s->start());
    pid_t pid = 0;
    {
        std::ifstream f(zavotest::jackServer().pidFile());
        f >> pid;
    }
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    EXPECT_TRUE(waitFor([&] { return disconnects.load() > 0; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(disconnects.load(), 1);
    s->stop();
    s->close();
    s.reset();
    zavotest::jackServer().stop();
}
