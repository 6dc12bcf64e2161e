// Effects over selections, format and rate changes, normalising and the fixed range edits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/document_internal.h"
#include "support/engine_support.h"

using namespace enginetest;

namespace {

_ZAVOAUDIO* document(const std::vector<float>& frames, int channels = 1, int rate = 8000) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=%d", rate, channels);
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, frames.data(), static_cast<int64_t>(frames.size()) / channels);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return ZAVOAUDIO_NewFromSignalEx(s, false, 0);
}

std::vector<float> sine(int64_t n, float amplitude) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = amplitude * std::sin(0.05f * static_cast<float>(i));
    return v;
}

std::string undoLabel(_ZAVOAUDIO* h) {
    char buf[64] = {0};
    return ZAVOAUDIO_NextUndoLabel(h, buf, sizeof buf) ? buf : "";
}

struct NoSelectionUndo {
    NoSelectionUndo() { ZKSETTINGS_ChangeEx(nullptr, "libzavo.editoptions.create_undo_for_selection_operations=%d", 0); }
    ~NoSelectionUndo() { ZKSETTINGS_ChangeEx(nullptr, "libzavo.editoptions.create_undo_for_selection_operations=%d", 1); }
};

float peak(_ZAVOAUDIO* h) {
    float p = 0;
    for (float x : Samples(h)) p = std::max(p, std::fabs(x));
    return p;
}

} // namespace

TEST(Transform, AStretchOverTwoSelectionsMovesTheLaterOneAndStretchesBoth) {
    NoSelectionUndo quiet;
    _ZAVOAUDIO* h = document(sine(40000, 0.5f));
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 4000, 8000, -1, 0));
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 20000, 24000, -1, 0));
    ASSERT_EQ(ZAVOAUDIO_TransformSelectionEx2(h, "STRETCH[tempoChange=-20]", nullptr, nullptr, false), 1)
        << ZAVOAUDIO_GetLastError(h, false);
    const int64_t grown = ZAVOAUDIO_NumSamples(h) - 40000;
    ASSERT_GT(grown, 0);
    const int64_t each = grown / 2;
    _ZAVOSELECTION a{}, b{};
    ASSERT_TRUE(ZAVOAUDIO_Selection(h, &a, 0));
    ASSERT_TRUE(ZAVOAUDIO_Selection(h, &b, 1));
    EXPECT_EQ(ZAVOSELECTION_GetBegin(h, &a), 4000);
    EXPECT_NEAR(static_cast<double>(ZAVOSELECTION_GetEnd(h, &a)), 8000.0 + each, 2.0);
    EXPECT_NEAR(static_cast<double>(ZAVOSELECTION_GetBegin(h, &b)), 20000.0 + each, 2.0);
    EXPECT_EQ(ZAVOSELECTION_GetEnd(h, &b), 24000 + grown);
    EXPECT_EQ(undoLabel(h), "FX Transform");
    EXPECT_EQ(ZAVOAUDIO_GetLastError(h, false), 0);
    ZAVOAUDIO_Close(h);
}

TEST(Transform, UnknownEffectsLeaveTheDocumentUntouched) {
    auto v = sine(1000, 0.5f);
    _ZAVOAUDIO* h = document(v);
    for (const char* fx : {"NOSUCHEFFECT[x=1]", "GAIN[gain=", ""}) {
        EXPECT_EQ(ZAVOAUDIO_TransformSelectionEx2(h, fx, nullptr, nullptr, false), 0) << fx;
        EXPECT_NE(ZAVOAUDIO_GetLastError(h, true), 0) << fx;
        EXPECT_EQ(ZAVOAUDIO_Transform(h, fx, nullptr), 0) << fx;
    }
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), 0);
    EXPECT_EQ(Samples(h), v);
    ZAVOAUDIO_Close(h);
}

TEST(Normalize, SilenceLevelGuidesAndFullScale) {
    _ZAVOAUDIO* h = document(std::vector<float>(1000, 0.0f));
    EXPECT_EQ(ZAVOAUDIO_NormalizeEx2(h, nullptr, nullptr, false), 1);
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), 0);
    ZAVOAUDIO_Close(h);
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.editoptions.normalize_to_levelguides=%d", 1);
    struct { bool guidesOff; float expect; } cases[] = {{false, 0.5f}, {true, 1.0f}};
    for (auto c : cases) {
        h = document(sine(1000, 0.25f));
        h->state->levelGuides = 0.5;
        if (c.guidesOff) h->state->drawOptions |= 0x4000000000ull;
        ASSERT_EQ(ZAVOAUDIO_NormalizeEx2(h, nullptr, nullptr, false), 1);
        EXPECT_NEAR(peak(h), c.expect, 1e-5);
        EXPECT_EQ(undoLabel(h), "Normalize");
        ZAVOAUDIO_Close(h);
    }
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.editoptions.normalize_to_levelguides=%d", 0);
}

TEST(FixedEdits, AgainstPlainVectors) {
    auto v = sine(1000, 0.5f);
    _ZAVOAUDIO* h = document(v);
    ASSERT_EQ(ZAVOAUDIO_Invert(h, nullptr), 1);
    auto out = Samples(h);
    EXPECT_EQ(out[100], -v[100]);
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 100, 200, -1, 0));
    ASSERT_EQ(ZAVOAUDIO_Silence(h, nullptr), 1);
    out = Samples(h);
    EXPECT_EQ(out[150], 0.0f);
    EXPECT_EQ(out[250], -v[250]);
    ASSERT_EQ(ZAVOAUDIO_ReverseEx2(h, nullptr, nullptr, false), 1);
    EXPECT_EQ(undoLabel(h), "Reverse");
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    while (ZAVOUNDO_UndoCount(h) > 0) ZAVOAUDIO_UndoEx(h, false);
    EXPECT_EQ(Samples(h), v);
    ZAVOAUDIO_Close(h);
    _ZAVOAUDIO* empty = document({});
    EXPECT_EQ(ZAVOAUDIO_RemoveDC(empty, nullptr), 1);
    EXPECT_EQ(ZAVOUNDO_UndoCount(empty), 0);
    ZAVOAUDIO_Close(empty);
}

TEST(FormatChange, SameFormatMonoAtAnotherRateAndRefusals) {
    std::vector<float> frames(2 * 8000);
    for (int i = 0; i < 8000; ++i) frames[2 * i] = frames[2 * i + 1] = 0.25f * std::sin(0.01f * static_cast<float>(i));
    _ZAVOAUDIO* h = document(frames, 2);
    Recorder rec(h);
    _audio_format f = ZAVOAUDIO_GetSignalFormat(h);
    EXPECT_EQ(ZAVOAUDIO_ChangeAudioFormat(h, &f, "NOCHANGES", nullptr, 0, 0, nullptr), 1);
    EXPECT_EQ(rec.count(ZAVOAUDIO_CHANGE_TO_SAME_FORMAT), 1);
    EXPECT_EQ(ZAVOAUDIO_ChangeAudioFormat(h, &f, "x]:gain[gain=9", nullptr, 0, 0, nullptr), 0);
    std::vector<double> big(33 * 33, 0.0);
    f.numChannels = 1;
    EXPECT_EQ(ZAVOAUDIO_ChangeAudioFormat(h, &f, nullptr, big.data(), 33, 33, nullptr), 0);
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), 0);
    f.sampleRate = 44100;
    ASSERT_EQ(ZAVOAUDIO_ChangeAudioFormat(h, &f, nullptr, nullptr, 0, 0, nullptr), 1);
    EXPECT_EQ(ZAVOAUDIO_NumChannels(h), 1);
    EXPECT_EQ(ZAVOAUDIO_SampleRate(h), 44100);
    EXPECT_NEAR(static_cast<double>(ZAVOAUDIO_NumSamples(h)), 44100.0, 2.0);
    EXPECT_EQ(h->state->channelMask, 1u);
    EXPECT_EQ(undoLabel(h), "Change Audio Format");
    const double mix[2] = {0.5, 0.5};
    f.numChannels = 2;
    ASSERT_EQ(ZAVOAUDIO_ChangeAudioFormat(h, &f, nullptr, mix, 2, 1, nullptr), 1);
    EXPECT_EQ(ZAVOAUDIO_NumChannels(h), 2);
    ZAVOAUDIO_Close(h);
    _ZAVOAUDIO* empty = document({}, 2);
    _audio_format g = ZAVOAUDIO_GetSignalFormat(empty);
    g.sampleRate = 16000;
    ASSERT_EQ(ZAVOAUDIO_ChangeAudioFormat(empty, &g, nullptr, nullptr, 0, 0, nullptr), 1);
    EXPECT_EQ(ZAVOAUDIO_SampleRate(empty), 16000);
    EXPECT_EQ(undoLabel(empty), "FX Trasnform");
    ZAVOAUDIO_Close(empty);
}

TEST(SampleRate, RelabelAndUndo) {
    NoSelectionUndo quiet;
    _ZAVOAUDIO* h = document(sine(8000, 0.5f));
    EXPECT_EQ(ZAVOAUDIO_SetSampleRateEx(h, 8000, nullptr, true), 1);
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), 0);
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 1000, 2000, -1, 0));
    ASSERT_EQ(ZAVOAUDIO_SetSampleRateEx(h, 16000, nullptr, true), 1);
    EXPECT_EQ(ZAVOAUDIO_SampleRate(h), 16000);
    EXPECT_EQ(ZAVOAUDIO_NumSamples(h), 8000);
    EXPECT_EQ(ZAVOAUDIO_SelectionBegin(h), 1000);
    EXPECT_EQ(undoLabel(h), "Set Sample Rate");
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    EXPECT_EQ(ZAVOAUDIO_SampleRate(h), 8000);
    EXPECT_EQ(ZAVOAUDIO_SelectionBegin(h), 1000);
    EXPECT_EQ(ZAVOAUDIO_SetSampleRateEx(h, 0, nullptr, true), 0);
    ZAVOAUDIO_Close(h);
}
