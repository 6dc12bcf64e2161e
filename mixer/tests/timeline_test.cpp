// Playback timeline: windows, slices, chunk ends, clamping and input mapping.
#include <gtest/gtest.h>

#include <qtzavomixer2/qtzavomixer2.h>

#include <cmath>
#include <limits>

using namespace QZavoMixer2;

namespace {

struct WindowCase {
    double start, end;
    bool looping;
    std::vector<TimeSpan> slices;
    double position, maxLength;
    double wantStart, wantLength; // wantLength < 0: "at most -wantLength"
};

} // namespace

TEST(Timeline, NextWindowTable)
{
    const std::vector<WindowCase> cases = {
        {0, 0, false, {}, 3, 0.1, 3, 0},
        {0, 0, true, {}, 3, 0.1, 0, 0},
        {0, 10, false, {}, 9.99, 0.1, 9.99, 0.01},
        {0, 10, false, {}, 10, 0.1, 10, 0},
        {0, 10, false, {}, -5, 0.1, 0, 0.1},
        {0, 10, true, {}, 10, 0.1, 0, 0.1},
        {0, 10, false, {{1, 2}, {5, 6}}, 0, 5, 1, 1},
        {0, 10, false, {{1, 2}, {5, 6}}, 2, 0.1, 5, 0.1},
        {0, 10, false, {{1, 2}, {5, 6}}, 6.5, 0.1, 6.5, 0},
        {0, 10, true, {{1, 2}, {5, 6}}, 6.5, 0.1, 1, 0.1},
        {0, 10, false, {{8, 12}}, 9.5, 1, 9.5, 0.5},
        {0, 10, false, {{10, 12}}, 3, 1, 10, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const WindowCase& c = cases[i];
        Timeline t;
        if (c.end != 0)
            t.setLimits(c.start, c.end);
        t.setLooping(c.looping);
        for (const TimeSpan& s : c.slices)
            t.addSlice(s.start, s.end);
        const Timeline::Window w = t.nextWindow(c.position, c.maxLength);
        EXPECT_NEAR(w.start, c.wantStart, 1e-12) << i;
        EXPECT_NEAR(w.length, c.wantLength, 1e-12) << i;
    }
}

TEST(Timeline, RemoveSliceTable)
{
    struct Case {
        TimeSpan slice;
        double a, b;
        std::vector<TimeSpan> want;
    };
    const std::vector<Case> cases = {
        {{0, 10}, 3, 4, {{0, 3}, {4, 10}}},
        {{2, 3}, 0, 10, {}},
        {{3, 5}, 2, 4, {{4, 5}}},
        {{3, 5}, 5, 6, {{3, 5}}},
    };
    for (const Case& c : cases) {
        Timeline t;
        t.setLimits(0, 100);
        t.addSlice(c.slice.start, c.slice.end);
        t.removeSlice(c.a, c.b);
        EXPECT_EQ(t.hasSlices(), !c.want.empty());
        // The remaining slices are what the chunk ends report.
        for (const TimeSpan& s : c.want)
            EXPECT_EQ(t.chunkEnd(s.start), s.end);
    }
}

TEST(Timeline, ChunkEndAndClamp)
{
    Timeline t;
    t.setLimits(0, 10);
    EXPECT_EQ(t.chunkEnd(3), 10);
    t.addSlice(5, 6);
    t.addSlice(1, 2);
    EXPECT_EQ(t.chunkEnd(3), 2);
    EXPECT_EQ(t.chunkEnd(0), 2);
    EXPECT_EQ(t.chunkEnd(7), 6);
    EXPECT_EQ(t.chunkEnd(6), 6);
    EXPECT_EQ(t.clampToPlayable(3.5), 2);
    EXPECT_EQ(t.clampToPlayable(3.6), 5);
    EXPECT_EQ(t.clampToPlayable(0.5), 1);
    EXPECT_EQ(t.clampToPlayable(8), 6);
    EXPECT_EQ(t.clampToPlayable(5.5), 5.5);
    t.clearSlices();
    EXPECT_EQ(t.clampToPlayable(-3), 0);
    EXPECT_EQ(t.clampToPlayable(30), 10);
}

TEST(Timeline, InputsMapAndStayRemoved)
{
    Timeline t;
    const int i = t.placeInput(2, 3);
    EXPECT_EQ(i, 0);
    Timeline::Window iw;
    double off = -1;
    ASSERT_TRUE(t.mapToInput(i, {1, 2}, &iw, &off));
    EXPECT_DOUBLE_EQ(iw.start, 0);
    EXPECT_DOUBLE_EQ(iw.length, 1);
    EXPECT_DOUBLE_EQ(off, 1);
    ASSERT_TRUE(t.mapToInput(i, {4.5, 1}, &iw, &off));
    EXPECT_DOUBLE_EQ(iw.start, 2.5);
    EXPECT_DOUBLE_EQ(iw.length, 0.5);
    EXPECT_DOUBLE_EQ(off, 0);
    EXPECT_FALSE(t.mapToInput(i, {5, 1}, &iw, &off));
    EXPECT_FALSE(t.mapToInput(7, {0, 10}, &iw, &off));
    t.setInputStartPoint(i, 4);
    EXPECT_EQ(t.inputStartPoint(i), 4);
    EXPECT_TRUE(t.mapToInput(i, {6.5, 1}, &iw, &off));
    t.removeInput(i);
    EXPECT_FALSE(t.mapToInput(i, {0, 100}, &iw, &off));
    EXPECT_EQ(t.placeInput(0, 1), 1);
    EXPECT_EQ(t.inputStartPoint(-1), 0);
}

TEST(Timeline, NonFiniteValuesEndOrStayBounded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Timeline t;
    t.setLimits(0, 10);
    t.setLooping(true);
    t.addSlice(nan, 3);
    t.addSlice(4, inf);
    for (double p : {nan, inf, -inf, 5.0})
        for (double m : {nan, inf, 0.1}) {
            const Timeline::Window w = t.nextWindow(p, m);
            if (w.length > 0) {
                EXPECT_GE(w.start, 0);
                EXPECT_LE(w.start + w.length, 10);
            }
        }
    for (double end : {nan, 10.0}) {
        t.setLimits(end == 10.0 ? nan : 0.0, end);
        EXPECT_FALSE(t.nextWindow(5, 0.1).length > 0);
    }
    t.setLimits(-inf, -3);
    EXPECT_FALSE(t.nextWindow(-5, inf).length > 0);
    Timeline::Window iw;
    double off;
    t.placeInput(nan, 1);
    EXPECT_FALSE(t.mapToInput(0, {0, 10}, &iw, &off));
}
