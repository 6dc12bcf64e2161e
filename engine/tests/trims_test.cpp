// Trims, silence detection and channel operations: results against plain vectors and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/document_internal.h"
#include "support/engine_support.h"

using namespace enginetest;

namespace {

_AUDIOSIGNAL* signalOf(const std::vector<float>& frames, int channels, int rate = 8000) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=%d", rate, channels);
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, frames.data(), static_cast<int64_t>(frames.size()) / channels);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    AUDIOSIGNAL_ResetChanges(s);
    return s;
}

std::vector<float> ramp(int64_t n) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<float>(i + 1) / static_cast<float>(n);
    return v;
}

_ZAVOAUDIO* document(const std::vector<float>& frames, int channels = 1) {
    return ZAVOAUDIO_NewFromSignalEx(signalOf(frames, channels), false, 0);
}

std::vector<float> join(std::initializer_list<std::pair<int64_t, int64_t>> ranges, const std::vector<float>& v) {
    std::vector<float> out;
    for (auto r : ranges) out.insert(out.end(), v.begin() + r.first, v.begin() + r.second);
    return out;
}

struct NoSelectionUndo {
    NoSelectionUndo() { ZKSETTINGS_ChangeEx(nullptr, "libzavo.editoptions.create_undo_for_selection_operations=%d", 0); }
    ~NoSelectionUndo() { ZKSETTINGS_ChangeEx(nullptr, "libzavo.editoptions.create_undo_for_selection_operations=%d", 1); }
};

} // namespace

TEST(Trim, KeepsTheSelectionsJoinedWithoutSmoothing) {
    NoSelectionUndo quiet;
    auto v = ramp(1000);
    _ZAVOAUDIO* h = document(v);
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 0, 1000, -1, 0));
    EXPECT_EQ(ZAVOAUDIO_Trim(h, nullptr), 0);
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), 0);
    ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 0);
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 100, 200, -1, 0));
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 500, 600, -1, 0));
    ASSERT_EQ(ZAVOAUDIO_Trim(h, nullptr), 1);
    EXPECT_EQ(Samples(h), join({{100, 200}, {500, 600}}, v));
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    EXPECT_EQ(Samples(h), v);
    ZAVOAUDIO_Close(h);
}

TEST(Trim, LeftRightAndEdgeTable) {
    NoSelectionUndo quiet;
    auto v = ramp(1000);
    struct Case {
        const char* name;
        int op; // 0 left, 1 right, 2 edge silence
        std::vector<std::pair<int64_t, int64_t>> selections;
        int64_t cursor, keepBegin, keepEnd;
        int undoSteps;
        std::vector<float> expect;
    } cases[] = {
        {"left at 0", 0, {}, 0, 0, 0, 0, v},
        {"left with selections", 0, {{300, 400}, {600, 700}}, 0, 0, 0, 1, join({{300, 1000}}, v)},
        {"left at the cursor", 0, {}, 250, 0, 0, 1, join({{250, 1000}}, v)},
        {"right at the end", 1, {}, 1000, 0, 0, 0, v},
        {"right at the cursor", 1, {}, 400, 0, 0, 1, join({{0, 400}}, v)},
        {"edge beyond the end", 2, {}, 0, 0, 5000, 0, v},
        {"edge reversed", 2, {}, 0, 700, 300, 0, v},
        {"edge both sides", 2, {}, 0, 100, 900, 1, join({{100, 900}}, v)},
    };
    for (auto& c : cases) {
        _ZAVOAUDIO* h = document(v);
        for (auto& s : c.selections) ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, s.first, s.second, -1, 0));
        h->state->cursors[ZAVOCURSOR_EDIT].position = c.cursor;
        ReturnStatus r = c.op == 0   ? ZAVOAUDIO_TrimLeft(h, nullptr)
                         : c.op == 1 ? ZAVOAUDIO_TrimRight(h, nullptr)
                                     : ZAVOAUDIO_TrimEdgeSilence(h, c.keepBegin, c.keepEnd, nullptr);
        EXPECT_EQ(r, 1) << c.name;
        EXPECT_EQ(ZAVOUNDO_UndoCount(h), c.undoSteps) << c.name;
        EXPECT_EQ(Samples(h), c.expect) << c.name;
        if (!c.selections.empty()) {
            _ZAVOSELECTION a{}, b{};
            ASSERT_TRUE(ZAVOAUDIO_Selection(h, &a, 0));
            ASSERT_TRUE(ZAVOAUDIO_Selection(h, &b, 1));
            EXPECT_EQ(ZAVOSELECTION_GetBegin(h, &a), 0) << c.name;
            EXPECT_EQ(ZAVOSELECTION_GetEnd(h, &a), 100) << c.name;
            EXPECT_EQ(ZAVOSELECTION_GetBegin(h, &b), 300) << c.name;
            EXPECT_EQ(ZAVOSELECTION_GetEnd(h, &b), 400) << c.name;
        }
        ZAVOAUDIO_Close(h);
    }
}

TEST(EdgeSilence, SilentAndVoicedSignals) {
    std::vector<float> silent(8000, 0.0f), voiced(8000, 0.0f);
    for (int i = 1000; i < 5000; ++i) voiced[static_cast<size_t>(i)] = 0.5f * std::sin(0.3f * static_cast<float>(i));
    _ZAVOAUDIO* h = document(silent);
    int64_t *b = nullptr, *e = nullptr;
    ASSERT_EQ(ZAVOAUDIO_ComputeEdgeSilenceSelections(h, nullptr, &b, &e), 1);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(e[0], 8000);
    std::free(b);
    std::free(e);
    ZAVOAUDIO_Close(h);
    h = document(voiced);
    _AUDIOSILENCEEDGEPARAMS p;
    ASSERT_NE(ZAVOAUDIO_DefaultEdgeSilenceParams(&p), nullptr);
    p.preroll_ms = 0;
    p.release_ms = 0;
    ASSERT_EQ(ZAVOAUDIO_ComputeEdgeSilenceSelections(h, &p, &b, &e), 2);
    EXPECT_EQ(b[0], 0);
    EXPECT_NEAR(static_cast<double>(e[0]), 1000, 200);
    EXPECT_NEAR(static_cast<double>(b[1]), 5000, 200);
    EXPECT_EQ(e[1], 8000);
    std::free(b);
    std::free(e);
    ASSERT_EQ(ZAVOAUDIO_SelectEdgeSilence(h, &p), 1);
    EXPECT_EQ(ZAVOAUDIO_CountSelections(h), 2);
    int64_t nb = 0, ne = 0;
    bool none = true;
    ASSERT_EQ(ZAVOAUDIO_ComputeAdjustSelectionToSilences(h, 7000, 500, &nb, &ne, &none), 1);
    EXPECT_FALSE(none);
    EXPECT_LT(nb, 1100);
    EXPECT_GT(ne, 4900);
    EXPECT_EQ(ZAVOAUDIO_ComputeAdjustSelectionToSilences(h, 300, 300, &nb, &ne, &none), 0);
    ZAVOAUDIO_Close(h);
}

TEST(EdgeSilence, NoVoicedPartGivesTheWholeDocument) {
    _ZAVOAUDIO* h = document(std::vector<float>(12000, 0.0f));
    int64_t *b = nullptr, *e = nullptr;
    ASSERT_EQ(ZAVOAUDIO_ComputeSilenceSelectionsEx(h, 0, 10000, &b, &e), 1);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(e[0], 12000);
    std::free(b);
    std::free(e);
    EXPECT_EQ(ZAVOAUDIO_ComputeSilenceSelectionsEx(h, 0, 10000, nullptr, &e), -1);
    ZAVOAUDIO_Close(h);
}

TEST(Channels, SwapsInPlaceAndInsideSelections) {
    NoSelectionUndo quiet;
    std::vector<float> frames(2000);
    for (int i = 0; i < 1000; ++i) frames[2 * i] = 0.001f * i, frames[2 * i + 1] = -0.25f;
    _ZAVOAUDIO* h = document(frames, 2);
    ASSERT_EQ(ZAVOAUDIO_SwapChannels(h, nullptr), 1);
    auto out = Samples(h);
    EXPECT_EQ(out[0], -0.25f);
    EXPECT_EQ(out[201], 0.1f);
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    EXPECT_EQ(Samples(h), frames);
    EXPECT_EQ(ZAVOAUDIO_SwapChannels2(h, nullptr), 0); // no selection
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 100, 200, -1, 0));
    ASSERT_EQ(ZAVOAUDIO_SwapChannels2(h, nullptr), 1);
    out = Samples(h);
    EXPECT_EQ(out[2 * 150], -0.25f);
    EXPECT_EQ(out[2 * 250 + 1], -0.25f);
    ZAVOAUDIO_Close(h);
    for (int channels : {1, 6}) {
        _ZAVOAUDIO* d = document(std::vector<float>(static_cast<size_t>(100 * channels), 0.1f), channels);
        EXPECT_EQ(ZAVOAUDIO_SwapChannels(d, nullptr), 0) << channels;
        EXPECT_EQ(ZAVOUNDO_UndoCount(d), 0);
        ZAVOAUDIO_Close(d);
    }
}

TEST(Channels, CombiningDocuments) {
    std::vector<_ZAVOAUDIO*> docs;
    for (int i = 0; i < 33; ++i) docs.push_back(document(std::vector<float>(100, 0.01f * static_cast<float>(i))));
    EXPECT_EQ(ZAVOAUDIO_CombineToMultichannel(docs.data(), 33), nullptr);
    _AUDIOSIGNAL* s = ZAVOAUDIO_CombineToMultichannel(docs.data(), 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(AUDIOSIGNAL_NumChannels(s), 3);
    AUDIOSIGNAL_Destroy(s);
    s = ZAVOAUDIO_CombineToStereo(docs[1], docs[2]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(AUDIOSIGNAL_NumChannels(s), 2);
    EXPECT_FLOAT_EQ(static_cast<float>(AUDIOSIGNAL_GetSampleEx(s, 1, 10, true)), 0.02f);
    AUDIOSIGNAL_Destroy(s);
    EXPECT_EQ(ZAVOAUDIO_CombineToStereo(docs[1], nullptr), nullptr);
    for (auto* d : docs) ZAVOAUDIO_Close(d);
}
