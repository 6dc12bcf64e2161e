// The engine through manualTick, and the routing matrix on its own.
#include <gtest/gtest.h>

#include "support/mixer_fakes.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace QZavoMixer2;
using mixertest::HandDuplex;
using mixertest::HandSink;
using mixertest::HandSource;

namespace {

struct Case {
    const char* name;
    std::function<void(Engine&)> run;
};

const Case kCases[] = {
    {"duplicate registration keeps the counter; removed identifiers never return",
     [](Engine& e) {
         HandSource a(2, 1024), b(2, 1024);
         HandSink s(2, 1024);
         EXPECT_EQ(e.addSource(&a), 1);
         EXPECT_EQ(e.addSource(&a), -1);
         EXPECT_EQ(e.addSink(&s), 2);
         EXPECT_EQ(e.addSink(&s), -1);
         EXPECT_EQ(e.addSource(&b), 3);
         e.removeEndpoint(3);
         e.removeEndpoint(3); // unknown now: nothing changes
         EXPECT_EQ(e.addSource(&b), 4);
         e.removeEndpoint(1);
         e.removeEndpoint(2);
         e.removeEndpoint(4);
     }},
    {"kind and duplex refusals, channel bounds",
     [](Engine& e) {
         HandSource src(2, 1024);
         HandSink sink(2, 1024);
         HandSink meter(2, 1024, EndpointKind::Meter);
         HandSource srcAsSink(2, 1024, EndpointKind::Sink);
         HandSink sinkAsSource(2, 1024, EndpointKind::Source);
         HandDuplex d1(2, 1024), d2(2, 1024);
         const int s = e.addSource(&src), k = e.addSink(&sink), m = e.addSink(&meter);
         const int bad = e.addSource(&srcAsSink), intoSource = e.addSink(&sinkAsSource);
         const auto p1 = e.addDuplex(&d1, &d1), p2 = e.addDuplex(&d2, &d2);
         HandSource meterSide(2, 1024, EndpointKind::Meter);
         const int meterAsSource = e.addSource(&meterSide);
         EXPECT_FALSE(e.route(meterAsSource, 0, k, 0, 1.0f, 0));
         EXPECT_EQ(e.addSource(nullptr), -1);
         EXPECT_TRUE(e.route(s, 0, k, 1, 1.0f, 0));
         EXPECT_TRUE(e.route(s, 1, m, 0, 1.0f, 0));
         EXPECT_FALSE(e.route(bad, 0, k, 0, 1.0f, 0));        // a Sink kind routed from
         EXPECT_FALSE(e.route(s, 0, intoSource, 0, 1.0f, 0)); // into a Source kind
         EXPECT_FALSE(e.route(m, 0, k, 0, 1.0f, 0));          // a meter is not in the source table
         EXPECT_FALSE(e.route(p1.first, 0, p1.second, 0, 1.0f, 0));
         EXPECT_TRUE(e.route(p1.first, 0, p2.second, 0, 1.0f, 0));
         EXPECT_FALSE(e.route(s, 2, k, 0, 1.0f, 0));
         EXPECT_FALSE(e.route(s, 0, k, -1, 1.0f, 0));
         EXPECT_FALSE(e.route(99, 0, k, 0, 1.0f, 0));
         for (int id : {s, k, m, bad, intoSource, meterAsSource, p1.first, p1.second, p2.first, p2.second})
             e.removeEndpoint(id);
     }},
    {"format bounds",
     [](Engine& e) {
         const struct {
             int rate, frames;
             bool ok;
         } rows[] = {{10, 1, true},     {192000, 4096, true}, {9, 512, false},
                     {192001, 512, false}, {48000, 0, false}, {48000, -5, false}};
         for (const auto& r : rows)
             EXPECT_EQ(e.setFormat(r.rate, r.frames), r.ok) << r.rate << " " << r.frames;
         EXPECT_EQ(e.sampleRate(), 192000);
         e.start();
         EXPECT_FALSE(e.setFormat(48000, 512));
         e.stop();
         EXPECT_TRUE(e.setFormat(48000, 512));
     }},
    {"a short source is zero-padded and counts one underrun",
     [](Engine& e) {
         HandSource src(1, 4096);
         HandSink sink(1, 4096);
         const int s = e.addSource(&src), k = e.addSink(&sink);
         ASSERT_TRUE(e.route(s, 0, k, 0, 1.0f, 0));
         src.fillConstant(100, 0.5f);
         e.manualTick();
         const auto out = sink.drainAll();
         ASSERT_EQ(out.size(), 512u);
         for (int i = 0; i < 512; ++i)
             ASSERT_EQ(out[static_cast<size_t>(i)], i < 100 ? 0.5f : 0.0f) << i;
         EXPECT_EQ(src.underruns(), 1u);
         EXPECT_EQ(sink.overflows(), 0u);
         e.removeEndpoint(s);
         e.removeEndpoint(k);
     }},
    {"dead band, 1.000202, saturation on the 201st clamped cycle, master removal",
     [](Engine& e) {
         HandSource master(1, 1 << 20);
         const int id = e.addSource(&master);
         e.setClockSlaving(true, 0.06);
         e.setClockMaster(id);
         master.fillConstant(1 << 19, 0.0f);
         master.error = 4;
         e.manualTick();
         EXPECT_DOUBLE_EQ(e.rateScale(), 1.0);
         master.error = -4;
         e.manualTick();
         EXPECT_DOUBLE_EQ(e.rateScale(), 1.0);
         master.error = 5;
         e.manualTick();
         EXPECT_NEAR(e.rateScale(), 1.000202, 1e-12);
         e.setClockMaster(id); // resets the controller
         EXPECT_DOUBLE_EQ(e.rateScale(), 1.0);
         master.error = 100000;
         for (int i = 1; i <= 200; ++i)
             e.manualTick();
         EXPECT_DOUBLE_EQ(e.rateScale(), 1.06);
         EXPECT_FALSE(e.clockMasterSaturated());
         e.manualTick();
         EXPECT_TRUE(e.clockMasterSaturated());
         master.error = 0;
         e.manualTick();
         EXPECT_FALSE(e.clockMasterSaturated());
         EXPECT_DOUBLE_EQ(e.rateScale(), 1.0); // no wind-up while clamped
         master.error = 100000;
         e.manualTick();
         EXPECT_GT(e.rateScale(), 1.0);
         e.removeEndpoint(id);
         EXPECT_DOUBLE_EQ(e.rateScale(), 1.0);
         e.setClockMaster(42);
         e.manualTick();
         EXPECT_DOUBLE_EQ(e.rateScale(), 1.0);
         // A clamp beyond 0.5 is held at 0.5.
         HandSource m2(1, 1 << 16);
         const int id2 = e.addSource(&m2);
         m2.fillConstant(1 << 15, 0.0f);
         m2.error = 100000;
         e.setClockSlaving(true, 5.0);
         e.setClockMaster(id2);
         e.manualTick();
         EXPECT_DOUBLE_EQ(e.rateScale(), 1.5);
         e.removeEndpoint(id2);
     }},
    {"a ramp of 480 over 512 and 256 frames",
     [](Engine& e) {
         for (int frames : {512, 256}) {
             ASSERT_TRUE(e.setFormat(48000, frames));
             HandSource src(1, 4096);
             HandSink sink(1, 4096);
             const int s = e.addSource(&src), k = e.addSink(&sink);
             src.fillConstant(frames, 1.0f);
             ASSERT_TRUE(e.route(s, 0, k, 0, 1.0f, 480));
             EXPECT_EQ(e.cellGain(s, 0, k, 0), 0.0f);
             e.manualTick();
             const auto out = sink.drainAll();
             if (frames == 512) {
                 EXPECT_EQ(e.cellGain(s, 0, k, 0), 1.0f);
                 EXPECT_NEAR(out[0], 1.0f / 480, 1e-7);
                 EXPECT_EQ(out[479], 1.0f);
                 EXPECT_EQ(out[511], 1.0f);
             } else {
                 EXPECT_NEAR(e.cellGain(s, 0, k, 0), 256.0 / 480, 1e-4);
             }
             e.removeEndpoint(s);
             e.removeEndpoint(k);
         }
         ASSERT_TRUE(e.setFormat(48000, 512));
     }},
    {"sums beyond full scale; sources read with no sink",
     [](Engine& e) {
         HandSource a(1, 4096), b(2, 4096);
         const int ia = e.addSource(&a), ib = e.addSource(&b);
         a.fillConstant(1024, 0.75f);
         b.fillConstant(1024, 0.5f);
         e.manualTick();
         EXPECT_EQ(a.sourceLatencySamples(), 512);
         EXPECT_EQ(b.sourceLatencySamples(), 512);
         HandSink sink(1, 4096);
         const int k = e.addSink(&sink);
         ASSERT_TRUE(e.route(ia, 0, k, 0, 1.0f, 0));
         ASSERT_TRUE(e.route(ib, 1, k, 0, 1.0f, 0));
         e.manualTick();
         const auto out = sink.drainAll();
         ASSERT_EQ(out.size(), 512u);
         EXPECT_EQ(out[0], 1.25f);
         EXPECT_EQ(out[511], 1.25f);
         // A second gain for the same cell takes effect from the next cycle.
         ASSERT_TRUE(e.route(ia, 0, k, 0, 0.5f, 0));
         a.fillConstant(512, 0.75f);
         b.fillConstant(512, 0.5f);
         e.manualTick();
         EXPECT_EQ(sink.drainAll()[0], 0.875f);
         EXPECT_EQ(e.cellGain(ia, 0, k, 0), 0.5f);
         e.removeEndpoint(ia);
         e.removeEndpoint(ib);
         e.removeEndpoint(k);
     }},
    {"a sink with no room counts an overflow; an unrouted sink gets silence",
     [](Engine& e) {
         HandSink small(1, 300);
         const int k = e.addSink(&small);
         e.manualTick();
         EXPECT_EQ(small.overflows(), 1u);
         const auto out = small.drainAll();
         ASSERT_EQ(out.size(), 300u);
         EXPECT_EQ(out[0], 0.0f);
         EXPECT_EQ(e.cycles(), 1u);
         e.removeEndpoint(k);
     }},
};

} // namespace

TEST(Engine, EdgeCases)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Engine e;
        c.run(e);
    }
}

TEST(Engine, StartedAndStoppedOnce)
{
    Engine e;
    int started = 0, stopped = 0;
    QObject::connect(&e, &Engine::started, [&] { ++started; });
    QObject::connect(&e, &Engine::stopped, [&] { ++stopped; });
    e.stop();
    EXPECT_EQ(stopped, 0);
    e.start();
    e.start();
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(e.isRunning());
    HandSource src(2, 48000);
    HandSink sink(2, 48000);
    const int s = e.addSource(&src), k = e.addSink(&sink);
    EXPECT_TRUE(e.route(s, 0, k, 0, 0.5f, 64));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    e.removeEndpoint(s); // returns only once no cycle sees it
    e.removeEndpoint(k);
    EXPECT_GT(e.cycles(), 2u);
    e.stop();
    e.stop();
    EXPECT_EQ(stopped, 1);
    EXPECT_FALSE(e.isRunning());
}

TEST(RoutingMatrix, Cells)
{
    Block src1, src2, sink;
    for (Block* b : {&src1, &src2, &sink}) {
        b->channels = 1;
        b->frames = 4;
        b->samples.assign(4, 1.0f);
    }
    RoutingMatrix m;
    // An empty sink list changes nothing.
    m.setGain(1, 0, 3, 0, 1.0f, 0);
    m.mix({{1, &src1}}, {});
    EXPECT_EQ(m.gain(1, 0, 3, 0), 1.0f);
    // A ramp of one frame reaches its target on the first frame.
    m.setGain(1, 0, 3, 0, 0.5f, 1);
    m.mix({{1, &src1}}, {{3, &sink}});
    EXPECT_EQ(sink.samples[0], 0.5f);
    EXPECT_EQ(m.cellAt(0).rampFramesLeft, 0);
    // A ramp restarted mid-way starts from the reached gain.
    m.setGain(1, 0, 3, 0, 1.5f, 8);
    m.mix({{1, &src1}}, {{3, &sink}});
    EXPECT_FLOAT_EQ(m.gain(1, 0, 3, 0), 1.0f);
    m.setGain(1, 0, 3, 0, 0.0f, 4);
    EXPECT_FLOAT_EQ(m.cellAt(0).gainStep, -0.25f);
    // A cell whose source is absent keeps its ramp.
    m.setGain(2, 0, 3, 0, 1.0f, 480);
    m.mix({{1, &src1}}, {{3, &sink}});
    EXPECT_EQ(m.cellAt(1).rampFramesLeft, 480);
    m.mix({{1, &src1}, {2, &src2}}, {{3, &sink}});
    EXPECT_EQ(m.cellAt(1).rampFramesLeft, 476);
    // A first ramp of 480 over 256 frames.
    Block longSrc, longSink;
    longSrc.channels = longSink.channels = 1;
    longSrc.frames = longSink.frames = 256;
    longSrc.samples.assign(256, 1.0f);
    longSink.samples.assign(256, 0.0f);
    RoutingMatrix r;
    r.setGain(5, 0, 6, 0, 1.0f, 480);
    r.mix({{5, &longSrc}}, {{6, &longSink}});
    EXPECT_NEAR(r.gain(5, 0, 6, 0), 0.533, 1e-3);
    EXPECT_EQ(r.cellAt(0).rampFramesLeft, 224);
    // clearEndpoint removes both directions and keeps the others' order.
    m.setGain(3, 0, 1, 0, 1.0f, 0);
    m.setGain(2, 0, 4, 0, 1.0f, 0);
    m.clearEndpoint(1);
    ASSERT_EQ(m.cellCount(), 2);
    EXPECT_EQ(m.cellAt(0).sourceId, 2);
    EXPECT_EQ(m.cellAt(1).sinkId, 4);
    EXPECT_EQ(m.gain(1, 0, 3, 0), 0.0f);
    // A cell outside a block's channels is skipped, never read or written.
    m.setGain(2, 5, 3, 0, 1.0f, 0);
    m.mix({{2, &src2}}, {{3, &sink}});
}

namespace {

class CountingSource : public Source {
public:
    CountingSource() : Endpoint(), Source(2, 2048) {}
    ~CountingSource() override { finishThread(); }
    int produceBlock(float* dst, int frames) override
    {
        std::fill(dst, dst + frames * 2, 0.25f);
        return frames;
    }
};

} // namespace

TEST(Engine, ControlChurnWhileRunning)
{
    Engine e;
    ASSERT_TRUE(e.setFormat(48000, 64));
    std::vector<std::unique_ptr<CountingSource>> sources(8);
    std::vector<int> ids;
    for (auto& s : sources) {
        s = std::make_unique<CountingSource>();
        ids.push_back(e.addSource(s.get()));
        s->startThread();
    }
    HandSink out(2, 1 << 16);
    const int o = e.addSink(&out);
    e.setClockSlaving(true, 0.06);
    e.setClockMaster(o);
    e.start();
    int round = 0;
    for (; round < 40; ++round) {
        for (int id : ids)
            ASSERT_TRUE(e.route(id, round % 2, o, (round / 2) % 2, 0.1f * (round % 7), round % 300));
        auto extra = std::make_unique<HandSink>(2, 256);
        const int x = e.addSink(extra.get());
        ASSERT_TRUE(e.route(ids[round % ids.size()], 0, x, 1, 1.0f, 32));
        if (round % 5 == 0)
            e.setClockMaster(x);
        out.drainAll();
        e.removeEndpoint(x);
        extra.reset(); // no cycle can touch it any more
    }
    e.stop();
    for (int id : ids)
        e.removeEndpoint(id);
    e.removeEndpoint(o);
    EXPECT_GT(e.cycles(), 40u); // each removal waited for a cycle
}
