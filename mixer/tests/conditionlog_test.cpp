// The device condition log: records per identity key, combined masks, reconciling with the list.

#include <gtest/gtest.h>

#include <qtzavomixer2/qtzavomixer2.h>

using namespace QZavoMixer2;

namespace {
constexpr auto Saturated = DeviceCondition::LinkSaturated;
constexpr auto Duplex = DeviceCondition::DuplexOpenFailed;
constexpr auto Desync = DeviceCondition::DevicesDesynchronized;
constexpr auto None = static_cast<DeviceCondition>(0);

ConditionFacts facts(int rate, const char* name = "dev")
{
    ConditionFacts f;
    f.deviceName = name;
    f.deviceSampleRate = rate;
    f.engineSampleRate = 48000;
    return f;
}
} // namespace

TEST(ConditionLog, ObserveHoldsClear)
{
    DeviceConditionLog log;
    EXPECT_TRUE(log.isEmpty());
    log.observe("", Saturated, facts(1));
    log.observe("k", None, facts(1));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(log.holds("k", None));
    EXPECT_EQ(static_cast<int>(log.conditions("k")), 0);

    log.observe("k", Saturated, facts(44100, "first"));
    log.observe("k", Saturated, facts(48000, "second"));
    EXPECT_EQ(log.facts("k", Saturated).deviceName, "second");
    EXPECT_FALSE(log.holds("k", None));

    log.observe("m", Saturated | Duplex, facts(1));
    EXPECT_TRUE(log.holds("m", Saturated));
    EXPECT_TRUE(log.holds("m", Duplex));
    EXPECT_FALSE(log.holds("m", Desync));
    EXPECT_EQ(log.facts("m", Saturated).deviceName, "");
    log.clear("m", Saturated);
    EXPECT_EQ(static_cast<int>(log.conditions("m")), 3);
    log.clear("m", Saturated | Duplex);
    EXPECT_TRUE(log.holds("m", None));

    log.observe("k", Desync, facts(48000));
    EXPECT_EQ(static_cast<int>(log.conditions("k")), 5);
    log.clearAll(Saturated);
    EXPECT_EQ(static_cast<int>(log.conditions("k")), 4);
    log.clear("k", Desync);
    EXPECT_TRUE(log.isEmpty());
    log.clear("absent", Desync);
    log.observe("a", Desync, facts(1));
    log.clearAll();
    EXPECT_TRUE(log.isEmpty());
}

TEST(ConditionLog, Reconcile)
{
    DeviceConditionLog log;
    EXPECT_FALSE(log.reconcile({}));
    EXPECT_FALSE(log.reconcile({{"a", 48000}}));

    log.observe("a", Saturated, facts(48000));
    log.observe("a", Duplex, facts(48000));
    log.observe("z", Saturated, facts(0));
    log.observe("gone", Saturated, facts(48000));
    // Later duplicates replace earlier ones; "z" stays only because its present rate is 0 as well.
    EXPECT_TRUE(log.reconcile({{"a", 44100}, {"a", 48000}, {"z", 0}}));
    EXPECT_EQ(static_cast<int>(log.conditions("a")), 3);
    EXPECT_TRUE(log.holds("z", Saturated));
    EXPECT_FALSE(log.holds("gone", Saturated));
    EXPECT_FALSE(log.reconcile({{"a", 48000}, {"z", 0}}));
    // One stale record takes the device's other records with it.
    log.observe("a", Desync, facts(96000));
    EXPECT_TRUE(log.reconcile({{"a", 48000}, {"z", 0}}));
    EXPECT_TRUE(log.holds("a", None));
    EXPECT_TRUE(log.reconcile({}));
    EXPECT_TRUE(log.isEmpty());
}
