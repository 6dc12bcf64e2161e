// Playback previews of the visual tools: each kind against a frame-by-frame reference, reads in
// any block size, and the lengths of the crossfade and the cut.
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "document/document_internal.h"
#include "support/engine_support.h"

using namespace enginetest;

namespace {

constexpr int kChannels = 2;
constexpr int64_t kFrames = 40000;

double square(void*, double x) { return x * x; }
double cube(void*, double x) { return x * x * x; }

_AUDIOSIGNAL* makeSignal(int64_t n, float base, float slope) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=8000,nc=%d", kChannels);
    std::vector<float> v(static_cast<size_t>(n * kChannels));
    for (int64_t i = 0; i < n; ++i)
        for (int c = 0; c < kChannels; ++c)
            v[static_cast<size_t>(i * kChannels + c)] = base + slope * static_cast<float>(i % 1000) * (c ? -1.0f : 1.0f);
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, v.data(), n);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return s;
}

struct Fixture {
    _ZAVOAUDIO* h;
    std::vector<float> stored;
    Fixture() {
        h = ZAVOAUDIO_NewFromSignalEx(makeSignal(kFrames, 0.1f, 0.0005f), false, 0);
        stored = Samples(h);
    }
    ~Fixture() { ZAVOAUDIO_Close(h); }
    float at(int64_t frame, int c) const {
        if (frame < 0 || frame >= kFrames) return 0.0f;
        return stored[static_cast<size_t>(frame * kChannels + c)];
    }
    void open(int kind, const ZavoVisualTools& t) {
        std::lock_guard<std::mutex> guard(h->mutex);
        h->state->visualToolKind = kind;
        h->state->tools = t;
    }
    std::vector<float> read(int64_t from, int64_t n, int64_t block) {
        std::vector<float> out(static_cast<size_t>(n * kChannels), -9.0f);
        int64_t done = 0;
        while (done < n) {
            int64_t got = ZAVOAUDIO_GetSamples(h, from + done, out.data() + done * kChannels, std::min(block, n - done));
            if (got <= 0) break;
            done += got;
        }
        out.resize(static_cast<size_t>(done * kChannels));
        return out;
    }
};

ZavoVisualTools baseTools() {
    ZavoVisualTools t;
    t.left = 10000;
    t.length = 8000;
    t.right = t.left + t.length;
    t.center = t.left + t.length / 2;
    t.fadeOutCurve.evaluate = cube;
    t.fadeInCurve.evaluate = square;
    t.rampCurve.evaluate = square;
    t.pastedFadeInCurve.evaluate = square;
    t.pastedFadeOutCurve.evaluate = cube;
    return t;
}

double fo(double x) { return cube(nullptr, std::clamp(x, 0.0, 1.0)); }
double fi(double x) { return square(nullptr, std::clamp(x, 0.0, 1.0)); }

} // namespace

TEST(Preview, EveryKindMatchesItsReferenceInAnyBlockSize) {
    Fixture f;
    const ZavoVisualTools t0 = baseTools();
    const double b = static_cast<double>(t0.left), l = static_cast<double>(t0.length);
    struct Case {
        int kind;
        std::function<void(ZavoVisualTools&)> setup;
        std::function<double(int64_t q, int c)> value; // expected value at result frame q
        int64_t frames;                                 // preview length
    };
    std::vector<Case> cases = {
        {1, [](ZavoVisualTools&) {},
         [&](int64_t q, int c) {
             if (q < t0.left) return static_cast<double>(f.at(q, c));
             if (q >= t0.right) return static_cast<double>(f.at(q + t0.length, c));
             double r = (static_cast<double>(q) - b) / l;
             return f.at(q, c) * fo(1 - r) + f.at(q + t0.length, c) * fi(r);
         },
         kFrames - t0.length},
        {2, [](ZavoVisualTools&) {},
         [&](int64_t q, int c) {
             double v = f.at(q, c);
             if (q < t0.left || q >= t0.right) return v;
             if (q < t0.center) return v * fo(1 - 2 * (static_cast<double>(q) - b) / l);
             return v * fi(2 * static_cast<double>(q - t0.center) / l);
         },
         kFrames},
        {3, [](ZavoVisualTools&) {},
         [&](int64_t q, int c) {
             double v = f.at(q, c);
             return q < t0.left || q >= t0.right ? v : v * fi((static_cast<double>(q) - b) / l);
         },
         kFrames},
        {4, [](ZavoVisualTools&) {},
         [&](int64_t q, int c) {
             double v = f.at(q, c);
             return q < t0.left || q >= t0.right ? v : v * fo(1 - (static_cast<double>(q) - b) / l);
         },
         kFrames},
        {5,
         [](ZavoVisualTools& t) {
             t.gain = 0.25;
             t.fadeOutEnd = t.left + 2000;
             t.fadeInStart = t.right - 3000;
         },
         [&](int64_t q, int c) {
             double v = f.at(q, c), g = 0.25, h = 0.75;
             int64_t foe = t0.left + 2000, fis = t0.right - 3000;
             if (q < t0.left || q >= t0.right) return v;
             if (q < foe) return v * (h * fo(1 - static_cast<double>(q - t0.left) / 2000.0) + g);
             if (q < fis) return v * g;
             return v * (h * fi(static_cast<double>(q - fis) / 3000.0) + g);
         },
         kFrames},
        {7,
         [](ZavoVisualTools& t) {
             t.rampStart = 1.0;
             t.rampEnd = 0.2;
         },
         [&](int64_t q, int c) {
             double v = f.at(q, c);
             if (q < t0.left || q >= t0.right) return v;
             return v * (1.0 - 0.8 * fi((static_cast<double>(q) - b) / l));
         },
         kFrames},
        {7,
         [](ZavoVisualTools& t) {
             t.rampStart = 0.5;
             t.rampEnd = 1.5;
             t.fadeOutRamp = true;
         },
         [&](int64_t q, int c) {
             double v = f.at(q, c);
             if (q < t0.left || q >= t0.right) return v;
             return v * (0.5 + 1.0 * (1.0 - fi(1.0 - (static_cast<double>(q) - b) / l)));
         },
         kFrames},
        {8, [](ZavoVisualTools&) {},
         [&](int64_t q, int c) { return static_cast<double>(q < t0.left ? f.at(q, c) : f.at(q + t0.length, c)); },
         kFrames - t0.length},
    };
    for (const auto& c : cases) {
        ZavoVisualTools t = t0;
        c.setup(t);
        f.open(c.kind, t);
        for (int64_t block : {int64_t{1 << 20}, int64_t{4096}, int64_t{777}}) {
            auto got = f.read(0, kFrames, block);
            ASSERT_EQ(static_cast<int64_t>(got.size()), c.frames * kChannels) << c.kind << " block " << block;
            for (int64_t q = 0; q < c.frames; ++q)
                for (int ch = 0; ch < kChannels; ++ch)
                    ASSERT_NEAR(got[static_cast<size_t>(q * kChannels + ch)], c.value(q, ch), 1e-5)
                        << "kind " << c.kind << " frame " << q << " block " << block;
        }
        // A read that starts inside the tool equals that part of a whole read.
        auto whole = f.read(0, c.frames, 1 << 20);
        for (int64_t start : {t0.left + 1234, t0.center + 17, t0.right - 5}) {
            auto part = f.read(start, 3000, 1000);
            ASSERT_EQ(part.size(), size_t{3000 * kChannels});
            for (size_t i = 0; i < part.size(); ++i)
                ASSERT_FLOAT_EQ(part[i], whole[static_cast<size_t>(start * kChannels) + i]) << c.kind << " at " << start;
        }
    }
}

TEST(Preview, PastedLayerAloneAndOverTheDuckedDocument) {
    Fixture f;
    _AUDIOSIGNAL* pasted = makeSignal(20000, 0.5f, 0.0f);
    {
        std::lock_guard<std::mutex> guard(f.h->mutex);
        f.h->pastedSignal = pasted;
    }
    ZavoVisualTools t = baseTools();
    t.gain = 0.5;
    t.fadeOutEnd = t.left;
    t.fadeInStart = t.right;
    t.pastedOrigin = 9000;
    t.pasteStart = 10000;
    t.pasteFadeInEnd = 11000;
    t.pasteFadeOutStart = 16000;
    t.pasteEnd = 18000;
    t.pastedGain = 0.8;
    auto pastedValue = [&](int64_t q) {
        if (q < t.pasteStart || q >= t.pasteEnd) return 0.0;
        double g = 0.8 * 0.5;
        if (q < t.pasteFadeInEnd) return g * fi(static_cast<double>(q - t.pasteStart) / 1000.0);
        if (q < t.pasteFadeOutStart) return g;
        return g * fo(1 - static_cast<double>(q - t.pasteFadeOutStart) / 2000.0);
    };
    for (int layers : {2, 3}) {
        t.activeLayers = layers;
        f.open(6, t);
        auto got = f.read(0, kFrames, 3000);
        ASSERT_EQ(got.size(), static_cast<size_t>(kFrames * kChannels));
        for (int64_t q = 0; q < kFrames; ++q) {
            double doc = f.at(q, 0) * (q >= t.left && q < t.right ? 0.5 : 1.0);
            double want = pastedValue(q) + (layers == 2 ? 0.0 : doc);
            ASSERT_NEAR(got[static_cast<size_t>(q * kChannels)], want, 1e-5) << layers << " frame " << q;
        }
    }
}

TEST(Preview, NoToolReadsAsStoredAndUnknownKindsReadNothing) {
    Fixture f;
    EXPECT_EQ(f.read(0, kFrames, 5000), f.stored);
    f.open(9, baseTools());
    float buf[8];
    EXPECT_EQ(ZAVOAUDIO_GetSamples(f.h, 0, buf, 4), 0);
    f.open(0, baseTools());
    EXPECT_EQ(ZAVOAUDIO_GetSamples(nullptr, 0, buf, 4), 0);
    EXPECT_EQ(ZAVOAUDIO_GetSamples(f.h, kFrames, buf, 4), 0);
}

TEST(Draw, AnswersZeroWithoutWaitingAndLeavesTheLockFree) {
    Fixture f;
    // Each refusal below comes before the canvas is touched (a real draw: draw_update_test).
    int canvas = 0;
    EXPECT_EQ(ZAVOAUDIO_Draw(nullptr, &canvas), 0);
    ASSERT_TRUE(ZAVOAUDIO_GetWriteAccessEx(f.h, true));
    ZAVOAUDIO_ReleaseWriteAccess(f.h);
    // While another thread edits, a draw gives up at once.
    std::atomic<bool> held{false}, done{false};
    std::thread editor([&] {
        ZAVOAUDIO_GetWriteAccessEx(f.h, false);
        held = true;
        while (!done) std::this_thread::yield();
        ZAVOAUDIO_ReleaseWriteAccess(f.h);
    });
    while (!held) std::this_thread::yield();
    EXPECT_EQ(ZAVOAUDIO_Draw(f.h, &canvas), 0);
    done = true;
    editor.join();
    _ZAVOAUDIO* link = ZAVOAUDIO_CreateUnresolvedLink();
    EXPECT_EQ(ZAVOAUDIO_Draw(link, &canvas), 0);
    EXPECT_TRUE(ZAVOAUDIO_GetWriteAccessEx(link, true));
    ZAVOAUDIO_ReleaseWriteAccess(link);
    EXPECT_EQ(ZAVOAUDIO_Close(link), 1);
}
