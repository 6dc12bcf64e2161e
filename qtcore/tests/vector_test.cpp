#include "qtzavocore/qzavovector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using FV = QZavoFloatVector;
using SV = QZavoShortVector;

TEST(Vector, OwnershipAlignmentAndWrapping) {
    alignas(16) float aligned[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    {
        FV wrap(aligned, 5, true);
        EXPECT_EQ(wrap.constData(), aligned);
        EXPECT_FALSE(wrap.ownsStorage());
        EXPECT_EQ(wrap.capacity(), 5ul);
    }
    FV copied(aligned + 1, 5, true);
    EXPECT_NE(copied.constData(), aligned + 1);
    EXPECT_TRUE(copied.ownsStorage());
    EXPECT_EQ(copied.capacity(), 5ul + 32);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copied.constData()) % 16, 0u);
    EXPECT_EQ(copied[4], 6.0f);
    FV unaligned(aligned + 1, 5, false);
    EXPECT_EQ(unaligned.constData(), aligned + 1);

    FV v(10);
    v = 1.0f;
    v.zero(3, 100);
    EXPECT_EQ(v[2], 1.0f);
    for (int i = 3; i < 10; ++i) EXPECT_EQ(v[i], 0.0f);
    v = 2.0f;
    v.zero(10, 20);
    EXPECT_EQ(v[9], 2.0f);
    FV moved(std::move(v));
    EXPECT_EQ(v.size(), 0ul);
    EXPECT_EQ(moved.size(), 10ul);
    moved = std::move(moved);
    EXPECT_EQ(moved.size(), 10ul);
    EXPECT_THROW(FV(~0ul / 2), std::bad_alloc);
}

TEST(Vector, ArithmeticOverCallerMemoryStaysInside) {
    // Seven elements of caller memory followed by sentinels: no operation writes past the size.
    alignas(16) float memory[16];
    for (float &f : memory) f = -7.0f;
    FV wrapped(memory, 7, true);
    FV ones(7);
    ones = 1.0f;
    wrapped = 2.0f;
    wrapped += 1.0f;
    wrapped *= 2.0f;
    wrapped += ones;
    wrapped *= ones;
    wrapped.madd(0.5f, ones);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(memory[i], 7.5f);
    for (int i = 7; i < 16; ++i) EXPECT_EQ(memory[i], -7.0f) << i;
    FV bigger(12);
    bigger.zero();
    bigger.copyContents(wrapped);
    EXPECT_EQ(bigger[6], 7.5f);
    EXPECT_EQ(bigger[7], 0.0f);
}

TEST(Vector, WrappedMemoryEndingAtAGuardPage) {
    // Seven floats and seven shorts whose last element touches an inaccessible page: a group
    // processed whole past the size would fault.
    const long page = sysconf(_SC_PAGESIZE);
    char *area = static_cast<char *>(mmap(nullptr, size_t(2 * page), PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    ASSERT_EQ(mprotect(area + page, size_t(page), PROT_NONE), 0);
    auto *floats = reinterpret_cast<float *>(area + page) - 7;
    auto *shorts = reinterpret_cast<short *>(area + page - 64) - 7;
    FV v(floats, 7, false);
    FV ones(7);
    ones = 1.0f;
    v = 0.25f;
    v += ones;
    v *= ones;
    v.madd(-1.0f, ones);
    v *= 0.5f;
    v.zero(6, 100);
    SV s(shorts, 7, false);
    float_to_short(v, s);
    FV frames(floats, 7, false), channels[3] = {FV(2), FV(2), FV(2)};
    de_interleave(frames, channels, 3);
    interleave(channels, frames, 3);
    EXPECT_EQ(s[0], 4096);
    munmap(area, size_t(2 * page));
}

TEST(Vector, SampleConversions) {
    const float in[] = {1.0f, -1.0f, 0.5f, 1.5f / 32768, 2.5f / 32768, -2.5f / 32768, 4.0f, -4.0f, NAN};
    const short expected[] = {32767, -32768, 16384, 2, 2, -2, 32767, -32768, 0};
    FV f(in, 9);
    SV s(9);
    float_to_short(f, s);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(s[i], expected[i]) << i;
    FV back(9);
    short_to_float(s, back);
    EXPECT_EQ(back[1], -1.0f);
    EXPECT_EQ(back[2], 0.5f);
    SV shorter(3);
    float_to_short(f, shorter);  // the first min(sizes) only
    EXPECT_EQ(shorter[2], 16384);
}

TEST(Vector, Interleaving) {
    const struct {
        unsigned channels;
        unsigned long frames, firstSize;
    } cases[] = {{1, 6, 6}, {2, 6, 6}, {3, 4, 2}, {5, 3, 3}, {3, 2, 5}};
    for (const auto &c : cases) {
        std::vector<float> raw(c.frames * c.channels);
        for (size_t i = 0; i < raw.size(); ++i) raw[i] = float(i);
        FV frames(raw.data(), raw.size());
        std::vector<FV> channels;
        for (unsigned ch = 0; ch < c.channels; ++ch) {
            channels.emplace_back(ch == 0 ? c.firstSize : c.frames);
            channels.back() = -1.0f;
        }
        de_interleave(frames, channels.data(), c.channels);
        const unsigned long used = std::min(c.firstSize, c.frames);
        for (unsigned ch = 0; ch < c.channels; ++ch)
            for (unsigned long k = 0; k < channels[ch].size(); ++k)
                EXPECT_EQ(channels[ch][int(k)], k < used ? float(k * c.channels + ch) : -1.0f)
                    << c.channels << " " << ch << " " << k;
        FV out(raw.size());
        out = -2.0f;
        interleave(channels.data(), out, c.channels);
        for (unsigned long i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[int(i)], i / c.channels < used ? float(i) : -2.0f) << c.channels << " " << i;
    }
    FV frames(4), none(0);
    de_interleave(frames, &none, 2);
    de_interleave<2u>(frames, nullptr);
    interleave(&none, frames, 0);
}

TEST(Vad, FramesToneAndSilence) {
    QZavo::Vad vad(QString(), QZavoAudioFormat(44100, 1, 16));
    EXPECT_EQ(vad.frameNumSamples(), 441);
    EXPECT_DOUBLE_EQ(vad.frameDuration(), 0.01);
    float energy = 0;
    std::vector<float> part(100, 0.0f);
    long long count = 100;
    EXPECT_EQ(vad.processIEEEFloat(count, part.data(), energy), 3);
    EXPECT_EQ(count, 100);
    vad.reset();
    // One second of silence, then one second of tone bursts, judged frame by frame.
    const int rate = 44100;
    std::vector<float> signal(2 * rate, 0.0f);
    for (int i = rate; i < 2 * rate; ++i)
        signal[i] = 0.5f * float(std::sin(2 * M_PI * 440 * i / rate)) * ((i / 2205) % 2 ? 1.0f : 0.6f);
    int voiceInSilence = 0, voiceInTone = 0, frames = 0;
    for (size_t pos = 0; pos < signal.size();) {
        long long n = (long long)(signal.size() - pos);
        const int state = vad.processIEEEFloat(n, signal.data() + pos, energy);
        ASSERT_GT(n, 0);
        ASSERT_GE(state, 1);
        if (state != 3) {
            ++frames;
            if (state == 2) ++(pos < size_t(rate) ? voiceInSilence : voiceInTone);
        }
        pos += size_t(n);
    }
    EXPECT_GE(frames, 198);
    EXPECT_EQ(voiceInSilence, 0);
    EXPECT_GT(voiceInTone, 80);

    for (int rate : {0, 1000000000}) {
        QZavo::Vad none(QString(), [rate] {
            QZavoAudioFormat f(44100, 1, 16);
            f.setSampleRate(rate);
            return f;
        }());
        EXPECT_EQ(none.frameNumSamples(), -1) << rate;
        long long n = 10;
        EXPECT_EQ(none.process16(n, nullptr, energy), 0);
        EXPECT_EQ(none.processFloat(n, part.data(), energy), 0);
    }
}

}  // namespace
