// DTMF detection: the fixed-point operators, the detector against multimon-ng on sox-made tones,
// the signal scan with its notices, and the DECDTMF / ADDREGION effects.
#include "effects/g191_basicops.h"

#include "support/signal_fixture.h"
#include "support/tool_files.h"
#include "zavosignal/audio_analysis.h"
#include "zavosignal/audio_effect.h"
#include "zavosignal/audio_fxpath.h"
#include "zavokit/zk_safebuffer.h"
#include "zavosignal/audio_notify.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_signalio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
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


// The detector written literally with the basic operators (a shifting delay line, the bitwise
// division): the library's faster form must agree with it sample for sample.
struct Reference {
    Word16 delay[31] = {};
    Word32 sum = 0;
    Word16 st[16][2] = {};
    Word16 counter = 187;
    char prev = 0, before = 0;

    static Word16 divLoop(Word16 a, Word16 b) {
        if (a == b) return 32767;
        Word16 out = 0;
        Word32 num = a, den = b;
        for (int i = 0; i < 15; ++i) {
            out = Word16(out << 1);
            num <<= 1;
            if (num >= den) {
                num = L_sub(num, den);
                out = add(out, 1);
            }
        }
        return out;
    }
    static void terms(Word16 s0, Word16 s1, Word16 k, Word32& t, Word32& l) {
        const Word16 f = extract_h(L_add(L_shl(-32768, 15), L_shr(L_deposit_h(k), 1)));
        l = L_mult(s0, extract_h(L_mult(s1, f)));
        const Word16 o = extract_h(L_abs(L_sub(L_shr(L_deposit_h(s1), 1), L_shr(L_deposit_h(s0), 1))));
        t = L_shr(L_mult(o, o), 1);
    }
    char block() {
        static constexpr Word16 K[16] = {27906, 26802, 25597, 24295, 19057, 16529, 12945, 9166,
                                         15036, 11287, 7363,  3323,  -10805, -16384, -22153, -27440};
        Word16 e[8];
        for (int k = 0; k < 8; ++k) {
            Word32 t, l;
            terms(st[k][0], st[k][1], K[k], t, l);
            e[k] = extract_h(L_shl(L_sub(t, L_shr(l, 1)), 1));
        }
        int r = 0, q = 4;
        for (int k = 1; k < 4; ++k) if (e[k] > e[r]) r = k;
        for (int k = 5; k < 8; ++k) if (e[k] > e[q]) q = k;
        q -= 4;
        const Word16 er = e[r], ec = e[4 + q];
        bool ok = er >= 256 && ec >= 256 && L_mult(std::min(er, ec), 6) >= std::max(er, ec);
        int rows = 0, cols = 0;
        for (int k = 0; k < 4; ++k) rows += L_sub(L_mult(683, er), L_shl(e[k], 12)) <= 0;
        for (int k = 4; k < 8; ++k) cols += L_sub(L_mult(683, ec), L_shl(e[k], 12)) <= 0;
        ok = ok && rows == 1 && cols == 1;
        Word32 t, l;
        terms(st[8 + r][0], st[8 + r][1], K[8 + r], t, l);
        ok = ok && L_sub(t, L_shr(l, 1)) < L_shr(L_mult(4095, er), 1);
        terms(st[12 + q][0], st[12 + q][1], K[12 + q], t, l);
        ok = ok && L_sub(t, L_shr(l, 1)) < L_shr(L_mult(2048, ec), 1);
        char out = 0;
        if (ok) {
            const char dgt = "123A456B789C*0#D"[4 * r + q];
            if (dgt == prev && dgt != before) out = dgt;
            before = prev;
            prev = dgt;
        } else {
            prev = before = 0;
        }
        counter = 187;
        std::memset(st, 0, sizeof st);
        return out;
    }
    char detect(int16_t* x, int n) {
        static constexpr Word16 K[16] = {27906, 26802, 25597, 24295, 19057, 16529, 12945, 9166,
                                         15036, 11287, 7363,  3323,  -10805, -16384, -22153, -27440};
        for (int i = 0; i < n; ++i) {
            const Word16 oldest = delay[0];
            sum = L_sub(L_add(sum, L_deposit_l(abs_s(x[i]))), L_deposit_l(abs_s(oldest)));
            std::memmove(delay, delay + 1, sizeof(Word16) * 30);
            delay[30] = x[i];
            const Word32 c = L_mult(extract_h(L_shl(sum, 12)), 23170);
            x[i] = L_sub(c, L_deposit_h(2560)) > 0 ? extract_h(L_mult(divLoop(2560, extract_h(c)), oldest)) : oldest;
        }
        char last = 0;
        for (int i = 0; i < n; ++i) {
            const Word32 X = L_shl(L_deposit_l(x[i]), 12);
            for (int f = 15; f >= 0; --f) {
                const Word16 v = extract_h(L_mac(L_mac(L_sub(X, L_deposit_h(st[f][1])), st[f][0], K[f]), st[f][0], K[f]));
                st[f][1] = st[f][0];
                st[f][0] = v;
            }
            counter = sub(counter, 1);
            if (counter < 0)
                if (char dgt = block()) last = dgt;
        }
        return last;
    }
};

} // namespace

TEST(DtmfDetector, AgreesWithTheLiteralOperatorForm) {
    std::mt19937 rng(3);
    for (int trial = 0; trial < 6; ++trial) {
        std::vector<float> x = keys("159*0#D", 8000, 0.06 + 0.02 * trial, 0.03, 0.1 * (trial + 1), 0.12 * (trial + 1));
        std::normal_distribution<float> g(0.0f, 0.02f * float(trial * trial));
        for (auto& v : x) v += g(rng);
        std::vector<int16_t> a(x.size());
        for (size_t i = 0; i < x.size(); ++i) a[i] = int16_t(std::lrint(std::clamp(x[i] * 32768.0f, -32768.0f, 32767.0f)));
        std::vector<int16_t> b = a;
        Reference ref;
        _AUDIODTMFDETECTOR* d = AUDIODTMF_CreateDetector();
        std::string ours, theirs;
        for (size_t p = 0; p < a.size(); p += 200) {
            const int n = int(std::min<size_t>(200, a.size() - p));
            if (char c = AUDIODTMF_Detect(d, a.data() + p, n)) ours += c;
            if (char c = ref.detect(b.data() + p, n)) theirs += c;
        }
        AUDIODTMF_DestroyDetector(d);
        EXPECT_EQ(a, b) << trial;
        EXPECT_EQ(ours, theirs) << trial;
        if (trial < 3) {
            EXPECT_EQ(ours, "159*0#D") << trial;
        }
    }
}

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

TEST(DecDtmfEffect, RunsInAnEffectPathAndLeavesTheAudio) {
    AUDIO_InitializeEffectFilters();
    _audio_format f8;
    AUDIO_FormatEx(&f8, 8000, 1, 16);
    _audio_format f16;
    AUDIO_FormatEx(&f16, 16000, 1, 16);
    EXPECT_EQ(AUDIOFX_CreatePathEx(&f16, false, "DECDTMF"), nullptr);
    _AUDIOFXPATH* path = AUDIOFX_CreatePathEx(&f8, false, "DECDTMF");
    ASSERT_NE(path, nullptr);
    const std::vector<float> in = keys("42", 8000);
    std::vector<float> out;
    _SAFEBUFFER* input = SAFEBUFFER_Create(1 << 16);
    _SAFEBUFFER* output = SAFEBUFFER_Create(1 << 16);
    ASSERT_EQ(AUDIOFX_ConnectBuffers(path, input, output), 1);
    ASSERT_EQ(AUDIOFX_ExecutePath(path), 1);
    std::thread feeder([&] {
        const auto* src = reinterpret_cast<const char*>(in.data());
        const int64_t total = int64_t(in.size()) * 4;
        for (int64_t done = 0; done < total;) {
            const int64_t n = std::min<int64_t>(4000, total - done);
            void* p = SAFEBUFFER_LockBufferWrite(input, n);
            if (!p) break;
            std::memcpy(p, src + done, size_t(n));
            SAFEBUFFER_ReleaseBufferWrite(input, n);
            done += n;
        }
        SAFEBUFFER_FinishBufferWrite(input);
    });
    for (;;) {
        int64_t available = 0;
        const void* p = SAFEBUFFER_LockBufferRead(output, 4096, &available);
        if (!p) break;
        const auto* f = static_cast<const float*>(p);
        out.insert(out.end(), f, f + available / 4);
        SAFEBUFFER_ReleaseBufferRead(output, available);
    }
    feeder.join();
    AUDIOFX_Wait(path);
    EXPECT_EQ(out, in);
    int track = -1;
    _AUDIOREGION* r = AUDIOFX_GetRegion(path, &track);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(AUDIOREGION_GetLabel(r), "42");
    AUDIOREGION_Dispose(&r);
    AUDIOFX_DestroyPath(path);
    SAFEBUFFER_Destroy(input);
    SAFEBUFFER_Destroy(output);
}
