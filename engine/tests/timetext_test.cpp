// Tempo, frames, timelines and the position and duration texts of a document.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "document/document_internal.h"
#include "support/engine_support.h"

namespace {

constexpr int kRate = 44100;

struct Doc {
    _ZAVOAUDIO* h;
    explicit Doc(int64_t frames = 100 * kRate) {
        _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=1", kRate);
        std::vector<float> zeros(static_cast<size_t>(frames), 0.0f);
        AUDIOSIGNAL_GetWriteAccess(s);
        _AUDIOSIGNAL_AppendInterleaved(s, zeros.data(), frames);
        AUDIOSIGNAL_ReleaseWriteAccess(s);
        h = ZAVOAUDIO_NewFromSignalEx(s, false, 0);
        h->state->beats.bpm = 120;
        h->state->beats.beatsPerBar = 4;
        h->state->beats.note = 4;
    }
    ~Doc() { ZAVOAUDIO_Close(h); }
};

int64_t read(_ZAVOAUDIO* h, const char* text, int kind, bool duration = false, int* ok = nullptr) {
    int64_t v = -7;
    const int r = duration ? ZAVOAUDIO_ConvertDurationStringToSample(h, text, &v, kind)
                           : ZAVOAUDIO_ConvertTimeStringToSample(h, text, &v, kind);
    if (ok) *ok = r;
    return r ? v : -999;
}

TEST(DocumentTime, EdgeCases) {
    Doc d;
    _ZAVOAUDIO* h = d.h;
    EXPECT_EQ(read(h, "1:30", 2), 3969000);
    EXPECT_EQ(read(h, "1:02:03.5", 2), static_cast<int64_t>((62 * 60 + 3.5) * kRate));
    EXPECT_EQ(read(h, "-2", 2), -88200);
    EXPECT_EQ(read(h, ":5", 2), -999);
    // The registered frame duration (0.02 s) holds: 882 samples a frame at 44.1 kHz.
    ASSERT_EQ(ZAVOAUDIO_FrameLength(h), 882);
    EXPECT_EQ(read(h, "12/0005", 4), 12 * 882 + 5);
    EXPECT_EQ(read(h, "3.1.3", 16), static_cast<int64_t>(4.25 * kRate));
    EXPECT_EQ(read(h, "2.0.2", 16, true), static_cast<int64_t>(4.25 * kRate));
    EXPECT_DOUBLE_EQ(ZAVOAUDIO_BeatsToTime(h, 0, 9, 9), ZAVOAUDIO_BeatsToTime(h, 1, 4, 4));
    ZAVOAUDIO_SetBPM(h, 10);
    EXPECT_EQ(ZAVOAUDIO_BPM(h), 15);

    char b[64];
    h->state->hScaleKind = 2;
    ZAVOAUDIO_RealSampleToTimeString(h, static_cast<int64_t>(1.5 * kRate), 7200 * kRate, b, sizeof b);
    EXPECT_STREQ(b, "00:00:01.500");
    h->state->hScaleKind = 1;
    h->state->timelineOffset = -500;
    ZAVOAUDIO_SampleToTimeStringEx(h, 100, b, sizeof b, false);
    EXPECT_STREQ(b, "-400");
    ZAVOAUDIO_SampleToTimeStringEx(h, 100, b, 4, false);
    EXPECT_STREQ(b, "400"); // no room for the sign
    h->state->timelineOffset = 0;
    h->state->hScaleKind = 63;
    EXPECT_EQ(ZAVOAUDIO_SampleToTimeStringEx(h, 100, b, sizeof b, false), 0);
    EXPECT_STREQ(b, "##erro##");
    EXPECT_EQ(ZAVOAUDIO_HorzScaleLabelKindString(h, b, sizeof b), 0);
    EXPECT_STREQ(b, "##error##");
}

TEST(DocumentTime, TempoAndFrameGuards) {
    Doc d;
    _ZAVOAUDIO* h = d.h;
    EXPECT_EQ(ZAVOAUDIO_SetBeatsConfigEx(h, 4, 4, false, 0, 0.0), 0);
    EXPECT_EQ(ZAVOAUDIO_SetBeatsConfigEx(h, 4, 4, false, 0, NAN), 0);
    EXPECT_EQ(ZAVOAUDIO_SetBeatsConfigEx(h, 0, 4, false, 0, 120), 0);
    EXPECT_EQ(ZAVOAUDIO_SetBeatsConfigEx(h, 3, 8, true, 0, 90), 1);
    EXPECT_EQ(ZAVOAUDIO_SetFrameDurationEx(h, 0, NAN), 0);
    EXPECT_EQ(ZAVOAUDIO_SetFrameDurationEx(h, 0, -1), 0);
    // Settings that hold values that cannot divide fall back to 60 BPM in 4/4.
    h->state->beats.bpm = 0;
    h->state->beats.beatsPerBar = 0;
    EXPECT_EQ(ZAVOAUDIO_ScaleBarLength(h), 4 * kRate);
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.zavocanvas.beatsconfig.bpm=0");
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.zavocanvas.beatsconfig.note=-3");
    _ZAVOSTATE* fresh = ZAVOSTATE_Create();
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.zavocanvas.beatsconfig.bpm=60");
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.zavocanvas.beatsconfig.note=4");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->beats.bpm, 60);
    EXPECT_EQ(fresh->beats.note, 4);
    ZAVOSTATE_Destroy(fresh);
}

TEST(DocumentTime, BadTextsFailOrAnswer) {
    Doc d;
    _ZAVOAUDIO* h = d.h;
    const std::string digits40(40, '9');
    const char* texts[] = {"", "-", ":", "1:2:3:4:5", digits40.c_str(), "inf", "nan", "1e999", "12/", "12/abc",
                           "3..", "\xd9\xa3", "12:34;56.78", "1-2-3-4", "::::", "--5"};
    for (int kind : {1, 2, 4, 8, 16, 32, 63, 5}) {
        for (const char* t : texts) {
            int64_t v = 0;
            ZAVOAUDIO_ConvertTimeStringToSample(h, t, &v, kind);
            ZAVOAUDIO_ConvertDurationStringToSample(h, t, &v, kind);
            ZAVOAUDIO_TimeStringToSampleEx(h, t, &v, kind);
        }
    }
    int ok = 1;
    read(h, "inf", 2, false, &ok);
    EXPECT_EQ(ok, 0);
    read(h, "1e999", 8, false, &ok);
    EXPECT_EQ(ok, 0);
    read(h, digits40.c_str(), 1, false, &ok);
    EXPECT_EQ(ok, 0);
    read(h, "12/abc", 4, false, &ok);
    EXPECT_EQ(ok, 0);
    read(h, "01-02-03-04", 32, false, &ok);
    EXPECT_EQ(ok, 0);
}

TEST(DocumentTime, RoundTripEveryKind) {
    Doc d;
    _ZAVOAUDIO* h = d.h;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int64_t> pos(0, 100 * kRate - 1);
    struct Setup {
        const char* name;
        int kind;
        int bpb, note, fps;
        double unitSeconds;
    } setups[] = {
        {"samples", 1, 4, 4, 30, 1.0 / kRate},   {"time", 2, 4, 4, 30, 0.001},
        {"frames", 4, 4, 4, 30, 1.0 / kRate},    {"seconds", 8, 4, 4, 30, 0.001},
        {"beats 4/4", 16, 4, 4, 30, 0.5 / 4},    {"beats 6/8", 16, 6, 8, 30, 0.5 / 8},
        {"smpte 25", 32, 4, 4, 25, 1.0 / 25},    {"smpte 29.97 drop", 32, 4, 4, 29970, 1.0 / 29.97},
        {"smpte cd", 32, 4, 4, 75, 1.0 / 75},
    };
    for (const auto& s : setups) {
        h->state->hScaleKind = s.kind;
        h->state->beats.beatsPerBar = s.bpb;
        h->state->beats.note = s.note;
        h->state->smpteFps = s.fps;
        const double unit = s.unitSeconds * kRate + 1;
        for (int i = 0; i < 1000; ++i) {
            const int64_t p = pos(rng);
            char text[64];
            ASSERT_TRUE(ZAVOAUDIO_SampleToTimeString(h, p, text, sizeof text)) << s.name;
            int64_t back = -1;
            ASSERT_TRUE(ZAVOAUDIO_TimeStringToSample(h, text, &back)) << s.name << " " << text;
            ASSERT_LE(std::llabs(back - p), static_cast<int64_t>(unit)) << s.name << " " << p << " " << text;
        }
    }
}

TEST(DocumentTime, TimecodeMakesOneUndoStep) {
    Doc d;
    _ZAVOAUDIO* h = d.h;
    const int64_t before = ZAVOAUDIO_GetTimecode(h);
    const int steps = ZAVOUNDO_UndoCount(h);
    ASSERT_TRUE(ZAVOAUDIO_SetTimecode(h, 12345, "Change Timecode"));
    EXPECT_EQ(ZAVOAUDIO_GetTimecode(h), 12345);
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), steps + 1);
    ASSERT_TRUE(ZAVOAUDIO_UndoEx(h, false));
    EXPECT_EQ(ZAVOAUDIO_GetTimecode(h), before);
}

} // namespace
