// DTMF detection: the fixed-point operators, the detector against multimon-ng on sox-made tones,
// the signal scan with its notices, and the DECDTMF / ADDREGION effects.
#include "effects/g191_basicops.h"

#include "support/signal_fixture.h"
#include "support/tool_files.h"
#include "zavosignal/audio_analysis.h"
#include "zavosignal/audio_effect.h"
#include "zavosignal/audio_notify.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_signalio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace zavo::signal::g191;
using sigtest::makeSignal;

namespace {

constexpr double kRows[4] = {697, 770, 852, 941};
constexpr double kCols[4] = {1209, 1336, 1477, 1633};
const std::string kKeys = "123A456B789C*0#D";

// Tones of the keys in text (space = a silent press), each tone then gap seconds of silence.
std::vector<float> keys(const std::string& text, int rate, double tone = 0.1, double gap = 0.05,
                        double rowGain = 0.25, double colGain = 0.25, double harmonic = 0.0) {
    std::vector<float> out;
    for (char k : text) {
        const size_t i = kKeys.find(k);
        const int n = int(tone * rate);
        for (int t = 0; t < n; ++t) {
            double v = 0;
            if (i != std::string::npos) {
                const double fr = kRows[i / 4], fc = kCols[i % 4], w = 2 * M_PI * t / rate;
                v = rowGain * std::sin(w * fr) + colGain * std::sin(w * fc);
                v += harmonic * (std::sin(2 * w * fr) + std::sin(2 * w * fc));
            }
            out.push_back(float(v));
        }
        out.insert(out.end(), size_t(gap * rate), 0.0f);
    }
    return out;
}

std::string detectRaw(const std::vector<float>& x) {
    _AUDIODTMFDETECTOR* d = AUDIODTMF_CreateDetector();
    std::string found;
    for (size_t p = 0; p < x.size(); p += 256) {
        int16_t piece[256];
        const int n = int(std::min<size_t>(256, x.size() - p));
        for (int i = 0; i < n; ++i) piece[i] = int16_t(std::lrint(std::clamp(x[p + size_t(i)], -1.0f, 0.99997f) * 32768));
        if (char c = AUDIODTMF_Detect(d, piece, n)) found += c;
    }
    AUDIODTMF_DestroyDetector(d);
    return found;
}

std::string detectSignal(_AUDIOSIGNAL* s, int size = 64) {
    std::vector<char> text(size_t(std::max(size, 1)), 'x');
    EXPECT_EQ(AUDIOSIGNAL_DetectDtmf(s, 0, AUDIOSIGNAL_NumFrames(s), text.data(), size), 1);
    return std::string(text.data(), strnlen(text.data(), size_t(size)));
}

} // namespace

TEST(G191Operators, SaturateAtTheirLimits) {
    EXPECT_EQ(add(32767, 1), 32767);
    EXPECT_EQ(sub(-32768, 1), -32768);
    EXPECT_EQ(abs_s(-32768), 32767);
    EXPECT_EQ(shl(0x4000, 1), 32767);
    EXPECT_EQ(shl(-0x4001, 1), -32768);
    EXPECT_EQ(L_add(0x7fffffff, 1), 0x7fffffff);
    EXPECT_EQ(L_sub(int32_t(0x80000000u), 1), int32_t(0x80000000u));
    EXPECT_EQ(L_abs(int32_t(0x80000000u)), 0x7fffffff);
    EXPECT_EQ(L_shl(0x40000000, 1), 0x7fffffff);
    EXPECT_EQ(L_shl(-0x40000001, 1), int32_t(0x80000000u));
    EXPECT_EQ(L_shr(-1, 40), -1);
    EXPECT_EQ(L_mult(-32768, -32768), 0x7fffffff);
    EXPECT_EQ(L_mult(16384, 2), 65536);
    EXPECT_EQ(L_mac(0x7fff0000, 32767, 32767), 0x7fffffff);
    EXPECT_EQ(extract_h(int32_t(0x80000000u)), -32768);
    EXPECT_EQ(L_deposit_h(-1), int32_t(0xffff0000u));
    EXPECT_EQ(L_deposit_l(-1), -1);
    EXPECT_EQ(div_s(1, 2), 16384);
    EXPECT_EQ(div_s(5, 5), 32767);
    EXPECT_EQ(div_s(6, 5), 0); // guard: the dividend may not exceed the divisor
}

TEST(DtmfDetector, SoxTonesMatchMultimon) {
    sigtest::ToolDir dir("dtmf");
    std::string parts;
    for (size_t i = 0; i < kKeys.size(); ++i) {
        const std::string name = dir.path("k" + std::to_string(i) + ".wav");
        char cmd[512];
        std::snprintf(cmd, sizeof cmd,
                      "sox -n -r 8000 -b 16 -c 1 %s synth 0.1 sine %g sine %g channels 1 vol 0.5 pad 0 0.05",
                      name.c_str(), kRows[i / 4], kCols[i % 4]);
        ASSERT_TRUE(dir.run(cmd));
        parts += " " + name;
    }
    ASSERT_TRUE(dir.run("sox" + parts + " " + dir.path("all.wav")));
    ASSERT_TRUE(dir.run("sox " + dir.path("all.wav") + " -t raw -r 22050 -e signed -b 16 -c 1 " + dir.path("all.raw")));
    const std::string out = dir.path("multimon.txt");
    ASSERT_EQ(std::system(("multimon-ng -q -a DTMF -t raw " + dir.path("all.raw") + " > " + out + " 2>/dev/null").c_str()), 0)
        << "multimon-ng missing?";
    std::string theirs;
    FILE* f = std::fopen(out.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[256];
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "DTMF: ", 6) == 0) theirs += line[6];
    std::fclose(f);
    EXPECT_EQ(theirs, kKeys);

    int error = 0;
    _AUDIOSIGNAL* s = AUDIOSIGNAL_OpenEx(dir.path("all.wav").c_str(), "AUTO", 0, nullptr, nullptr, &error);
    ASSERT_NE(s, nullptr) << error;
    EXPECT_EQ(detectSignal(s), theirs);
    AUDIOSIGNAL_Destroy(s);
}

TEST(DtmfDetector, KeyPressesAndRefusals) {
    EXPECT_EQ(detectRaw(keys("5", 8000)), "5");
    EXPECT_EQ(detectRaw(keys("55", 8000)), "55");
    // A row tone alone, a twist of 12 dB, strong second harmonics: nothing.
    std::vector<float> row;
    for (int t = 0; t < 800; ++t) row.push_back(float(0.4 * std::sin(2 * M_PI * 697 * t / 8000)));
    EXPECT_EQ(detectRaw(row), "");
    EXPECT_EQ(detectRaw(keys("1", 8000, 0.1, 0.05, 0.4, 0.4 / 3.98)), "");
    EXPECT_EQ(detectRaw(keys("1", 8000, 0.1, 0.05, 0.2, 0.2, 0.2)), "");
    // A twist of 6 dB is still a key.
    EXPECT_EQ(detectRaw(keys("1", 8000, 0.1, 0.05, 0.4, 0.2)), "1");
}

TEST(DtmfSignal, StereoAt44100GivesOneTextPerChannel) {
    auto s = makeSignal(44100, {keys("1", 44100), keys("2", 44100)});
    EXPECT_EQ(detectSignal(s.get()), "1 2");
    EXPECT_EQ(detectSignal(s.get(), 1), "");
    auto m = makeSignal(8000, {keys("0123", 8000)});
    EXPECT_EQ(detectSignal(m.get()), "0123");
}

TEST(DtmfSignal, BadArgumentsAndNotices) {
    auto s = makeSignal(8000, {keys("9", 8000)});
    char text[16];
    const int64_t n = AUDIOSIGNAL_NumFrames(s.get());
    EXPECT_EQ(AUDIOSIGNAL_DetectDtmf(nullptr, 0, 1, text, 16), 0);
    EXPECT_EQ(AUDIOSIGNAL_DetectDtmf(s.get(), 0, 1, nullptr, 16), 0);
    EXPECT_EQ(AUDIOSIGNAL_DetectDtmf(s.get(), -1, 1, text, 16), 0);
    EXPECT_EQ(AUDIOSIGNAL_DetectDtmf(s.get(), 0, n + 1, text, 16), 0);
    EXPECT_EQ(AUDIOSIGNAL_DetectDtmf(s.get(), 10, 5, text, 16), 0);
    {
        sigtest::NoticeLog log;
        log.refuse(AUDIOSIGNAL_NOTIFY_START, 1);
        EXPECT_EQ(AUDIOSIGNAL_DetectDtmf(s.get(), 0, n, text, 16), 0);
        EXPECT_EQ(log.kinds(), (std::vector<int>{AUDIOSIGNAL_NOTIFY_START, AUDIOSIGNAL_NOTIFY_INTERRUPT}));
    }
    {
        sigtest::NoticeLog log;
        log.refuse(AUDIOSIGNAL_NOTIFY_PROGRESS, 1);
        EXPECT_EQ(AUDIOSIGNAL_DetectDtmf(s.get(), 0, n, text, 16), 0);
        EXPECT_EQ(log.kinds().back(), AUDIOSIGNAL_NOTIFY_INTERRUPT);
    }
    {
        AUDIOSIGNAL_DisableChannel(s.get(), 0);
        sigtest::NoticeLog log;
        EXPECT_EQ(AUDIOSIGNAL_DetectDtmf(s.get(), 0, n, text, 16), 0);
        EXPECT_EQ(log.kinds().back(), AUDIOSIGNAL_NOTIFY_FAIL);
    }
}

TEST(DecDtmfEffect, CreatesOnlyAt8000MonoAndKeeps256Digits) {
    const _AUDIOEFFECTFILTER* d = &DetectDtmfEffect;
    _audio_format f16, f8, st;
    AUDIO_FormatEx(&f16, 16000, 1, 16);
    AUDIO_FormatEx(&f8, 8000, 1, 16);
    AUDIO_FormatEx(&st, 8000, 2, 16);
    EXPECT_EQ(d->Create(d, &f16, ""), nullptr);
    EXPECT_EQ(d->Create(d, &st, ""), nullptr);
    void* h = d->Create(d, &f8, "");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(d->Start(h));
    std::vector<float> silence(8000, 0.0f);
    int64_t frames = int64_t(silence.size());
    EXPECT_EQ(d->Analyze(h, silence.data(), &frames), 1);
    EXPECT_EQ(d->GetRegion(h), nullptr);
    std::vector<float> presses = keys(std::string(300, '7'), 8000);
    for (size_t p = 0; p < presses.size(); p += 8192) {
        frames = int64_t(std::min<size_t>(8192, presses.size() - p));
        ASSERT_EQ(d->Analyze(h, presses.data() + p, &frames), 1);
    }
    _AUDIOREGION* r = d->GetRegion(h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(AUDIOREGION_GetLabel(r)), std::string(256, '7'));
    // One region over everything analysed since the start, the silent second included.
    EXPECT_NEAR(AUDIOREGION_Length(r), double(presses.size() + silence.size()) / 8000.0, 1e-9);
    EXPECT_NEAR(AUDIOREGION_Begin(r), 0.0, 1e-9);
    AUDIOREGION_Dispose(&r);
    EXPECT_EQ(d->GetRegion(h), nullptr);
    EXPECT_EQ(d->Destroy(h), 1);
}

TEST(AddRegionEffect, OneDecodedRegionOnlyForAPositiveDuration) {
    const _AUDIOEFFECTFILTER* d = &AddRegionEffect;
    _audio_format f;
    AUDIO_FormatEx(&f, 44100, 2, 16);
    EXPECT_EQ(d->Create(d, nullptr, ""), nullptr);
    void* none = d->Create(d, &f, "label=x,duration=0");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(d->GetRegion(none), nullptr);
    d->Destroy(none);
    void* h = d->Create(d, &f, "label=a%2Cb%5Bc%5D,comment=note,begin=1.5,duration=2");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(d->Start(h));
    _AUDIOREGION* r = d->GetRegion(h);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(AUDIOREGION_GetLabel(r), "a,b[c]");
    EXPECT_STREQ(AUDIOREGION_GetComment(r), "note");
    EXPECT_DOUBLE_EQ(AUDIOREGION_Begin(r), 1.5);
    EXPECT_DOUBLE_EQ(AUDIOREGION_Length(r), 2.0);
    AUDIOREGION_Dispose(&r);
    EXPECT_EQ(d->GetRegion(h), nullptr);
    d->Destroy(h);
}
