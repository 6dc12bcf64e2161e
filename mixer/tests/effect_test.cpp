// The real-time effect base.
#include <gtest/gtest.h>

#include <qtzavomixer2/effect.h>

namespace {

class Halve : public QZavoMixer2::Effect {
public:
    Halve() : Effect(44100, 2) {}
    bool isOk() const override { return true; }
    using Effect::process;
    int process(float* in, float* out, int channels, int frames) override
    {
        ++calls;
        for (int i = 0; i < channels * frames; ++i)
            out[i] = in[i] * 0.5f;
        return frames;
    }
    int calls = 0;
};

} // namespace

TEST(Effect, BaseContract)
{
    Halve h;
    EXPECT_EQ(h.sampleRate(), 44100);
    EXPECT_EQ(h.numChannels(), 2);
    EXPECT_EQ(h.process(nullptr, 2, 4), 0);
    EXPECT_EQ(h.calls, 0);
    float buf[4] = {1, 2, 3, 4};
    EXPECT_EQ(h.process(buf, 2, 2), 2);
    EXPECT_EQ(buf[3], 2.0f);
    EXPECT_EQ(h.tailSize(), 0);
    h.reset();
    h.reconfigure(QStringLiteral("gain=2"));
    EXPECT_EQ(buf[0], 0.5f);
    EXPECT_STREQ(h.QZavoMixer2::Effect::metaObject()->className(), "QZavoMixer2::Effect");
}
