// Selections: the list rules as a table, a random run against an interval-set model, moving
// selected audio, the bounded write access, and the cursors.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "document/document_internal.h"
#include "support/engine_support.h"

using namespace enginetest;

namespace {

constexpr int kRate = 1000;

_AUDIOSIGNAL* rampSignal(int64_t n) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=1", kRate);
    std::vector<float> v(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<float>(i % 997) / 1000.0f;
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, v.data(), n);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return s;
}

struct Doc {
    _ZAVOAUDIO* h;
    explicit Doc(int64_t n = 20000) : h(ZAVOAUDIO_NewFromSignalEx(rampSignal(n), false, 0)) {}
    ~Doc() { ZAVOAUDIO_Close(h); }
    std::vector<std::pair<int64_t, int64_t>> list() const {
        std::vector<std::pair<int64_t, int64_t>> out;
        for (auto& s : h->state->selections)
            out.emplace_back(AUDIOSIGNAL_Sample(h->signal, s.begin), AUDIOSIGNAL_Sample(h->signal, s.end));
        return out;
    }
};

using Ranges = std::vector<std::pair<int64_t, int64_t>>;

TEST(Selections, EdgeCases) {
    struct Case {
        const char* name;
        void (*run)(_ZAVOAUDIO*);
        Ranges want;
        int64_t cursor; // -1: not checked
    } cases[] = {
        {"touching ranges merge",
         [](_ZAVOAUDIO* h) {
             ZAVOAUDIO_AddSelectionEx(h, 10, 20, -1, 1);
             ZAVOAUDIO_AddSelectionEx(h, 20, 30, -1, 1);
         },
         {{10, 30}}, -1},
        {"covering range swallows",
         [](_ZAVOAUDIO* h) {
             ZAVOAUDIO_AddSelectionEx(h, 40, 50, -1, 1);
             ZAVOAUDIO_AddSelectionEx(h, 0, 60, -1, 1);
         },
         {{0, 60}}, -1},
        {"reversed range", [](_ZAVOAUDIO* h) { ZAVOAUDIO_AddSelectionEx(h, 30, 20, -1, 1); }, {{20, 30}}, 20},
        {"removing splits",
         [](_ZAVOAUDIO* h) {
             ZAVOAUDIO_AddSelectionEx(h, 10, 30, -1, 1);
             ZAVOAUDIO_DelSelection(h, 15, 18);
         },
         {{10, 15}, {18, 30}}, -1},
        {"inverting gaps",
         [](_ZAVOAUDIO* h) {
             ZAVOAUDIO_AddSelectionEx(h, 0, 5000, -1, 1);
             ZAVOAUDIO_AddSelectionEx(h, 8000, 10000, -1, 1);
             ZAVOAUDIO_InvertSelection(h);
         },
         {{5000, 8000}, {10000, 20000}}, -1},
        {"inverting everything",
         [](_ZAVOAUDIO* h) {
             ZAVOAUDIO_AddSelectionEx(h, 0, 20000, -1, 1);
             ZAVOAUDIO_InvertSelection(h);
         },
         {}, -1},
        {"commit of kind 3 removes the sweep",
         [](_ZAVOAUDIO* h) {
             ZAVOAUDIO_AddSelectionEx(h, 100, 500, -1, 1);
             ZAVOAUDIO_SetCursorPositionEx2(h, 0, 200, 0);
             ZAVOAUDIO_SetSelectingKind(h, 3);
             ZAVOAUDIO_UpdateSelecting(h, 200, 300);
             ZAVOAUDIO_CommitSelectingEx(h, -1);
         },
         {{100, 200}, {300, 500}}, -1},
        {"outside the limited range is refused",
         [](_ZAVOAUDIO* h) {
             h->state->limitedBegin = 1000;
             h->state->limitedEnd = 2000;
             EXPECT_EQ(ZAVOAUDIO_AddSelectionEx(h, 3000, 4000, -1, 1), 0);
         },
         {}, -1},
    };
    for (const auto& c : cases) {
        Doc d;
        c.run(d.h);
        EXPECT_EQ(d.list(), c.want) << c.name;
        if (c.cursor >= 0) {
            EXPECT_EQ(ZAVOAUDIO_GetCursorPositionEx(d.h, 0), c.cursor) << c.name;
        }
    }
    Doc d;
    ZAVOAUDIO_AddSelectionEx(d.h, 10, 30, 3, 1);
    ZAVOAUDIO_DelSelection(d.h, 15, 18);
    ASSERT_EQ(d.h->state->selections.size(), 2u);
    EXPECT_EQ(d.h->state->selections[1].track, -1);
    EXPECT_FALSE(d.h->state->selections[1].active);
    EXPECT_EQ(ZAVOSTATE_GetPrevSelection(d.h->state, 0.016), nullptr);
}

// The model: a set of sample intervals kept sorted, merged when touching.
struct Model {
    std::map<int64_t, int64_t> m;
    void normalize() {
        std::map<int64_t, int64_t> out;
        for (auto [b, e] : m) {
            if (e < b) e = b;
            if (!out.empty() && b <= std::prev(out.end())->second) {
                auto& last = std::prev(out.end())->second;
                last = std::max(last, e);
            } else {
                out[b] = e;
            }
        }
        m.swap(out);
    }
    void add(int64_t b, int64_t e) {
        m[b] = std::max(m.count(b) ? m[b] : e, e);
        normalize();
    }
    void remove(int64_t b, int64_t e) {
        std::map<int64_t, int64_t> out;
        for (auto [x, y] : m) {
            if (x > e || y < b) out[x] = y;
            else if (x >= b && y <= e) continue;
            else if (x >= b) out[e] = y;
            else if (y <= e) out[x] = b;
            else {
                out[x] = b;
                out[e] = y;
            }
        }
        m.swap(out);
    }
    void invert(int64_t n) {
        if (m.empty()) return;
        std::map<int64_t, int64_t> out;
        int64_t prev = 0;
        for (auto [x, y] : m) {
            if (x > prev) out[prev] = x;
            prev = y;
        }
        if (n > prev) out[prev] = n;
        m.swap(out);
    }
    Ranges ranges() const { return Ranges(m.begin(), m.end()); }
};

TEST(Selections, RandomStepsMatchModel) {
    Doc d(100000);
    Model model;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int64_t> pos(0, 100000);
    for (int step = 0; step < 10000; ++step) {
        const int what = static_cast<int>(rng() % 10);
        int64_t a = pos(rng), b = pos(rng);
        if (a > b) std::swap(a, b);
        if (what < 6) {
            if (a == b) continue;
            ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(d.h, a, b, -1, 0));
            model.add(a, b);
        } else if (what < 8) {
            ZAVOAUDIO_DelSelection(d.h, a, b);
            if (a != b) model.remove(a, b);
        } else if (what == 8) {
            ZAVOAUDIO_InvertSelection(d.h);
            model.invert(100000);
        } else {
            // A shift at an exact node border or gap keeps sample arithmetic exact.
            const int64_t delta = static_cast<int64_t>(rng() % 200);
            ZAVOAUDIO_OffsetSelectionsFromPosition(d.h, delta, a);
            std::map<int64_t, int64_t> out;
            bool first = true;
            for (auto [x, y] : model.m) {
                if (y < a) {
                    out[x] = y;
                    continue;
                }
                if (first) {
                    first = false;
                    const bool in = x < a && a < y;
                    out[in ? x : x + delta] = y + delta;
                } else {
                    out[x + delta] = y + delta;
                }
            }
            model.m.swap(out);
            model.normalize();
        }
        const Ranges got = d.list();
        ASSERT_EQ(got, model.ranges()) << "step " << step;
        for (size_t i = 1; i < got.size(); ++i) ASSERT_LT(got[i - 1].second, got[i].first);
    }
}

TEST(Selections, MoveMatchesModelUndoAndFailure) {
    Doc d(10000);
    const std::vector<float> before = Samples(d.h);
    ZAVOAUDIO_AddSelectionEx(d.h, 1000, 2000, -1, 0);
    ZAVOAUDIO_AddSelectionEx(d.h, 3000, 3500, -1, 0);
    _ZAVOSELECTION* copy = ZAVOSTATE_CopySelections(d.h->state);
    ASSERT_NE(copy, nullptr);

    // An injected paste failure changes nothing.
    _ZAVOTEST_FailMovePastes(1);
    EXPECT_EQ(ZAVOAUDIO_MoveSelectionsEx(d.h, copy, 6000, 0, 0, nullptr), 0);
    _ZAVOTEST_FailMovePastes(0);
    EXPECT_EQ(Samples(d.h), before);
    EXPECT_EQ(ZAVOUNDO_UndoCount(d.h), 0);

    ASSERT_EQ(ZAVOAUDIO_MoveSelectionsEx(d.h, copy, 6000, 0, 0, nullptr), 1);
    std::free(copy);
    // Model: the selected pieces leave their places and land, in order, at 6000 of the original.
    std::vector<float> want;
    auto piece = [&](int64_t b, int64_t e) { want.insert(want.end(), before.begin() + b, before.begin() + e); };
    piece(0, 1000);
    piece(2000, 3000);
    piece(3500, 6000);
    piece(1000, 2000);
    piece(3000, 3500);
    piece(6000, 10000);
    EXPECT_EQ(Samples(d.h), want);
    EXPECT_EQ(d.list(), (Ranges{{4500, 6000}}));
    ASSERT_TRUE(ZAVOAUDIO_UndoEx(d.h, false));
    EXPECT_EQ(Samples(d.h), before);
}

TEST(Selections, BusyDocumentFailsFast) {
    Doc d;
    ASSERT_TRUE(ZAVOAUDIO_GetEditAccessEx(d.h, false));
    std::thread ui([&] {
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(ZAVOAUDIO_AddSelectionEx(d.h, 10, 20, -1, 1), 0);
        const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_GE(ms, 2.5);
        EXPECT_LT(ms, 50.0);
        EXPECT_EQ(ZAVOAUDIO_CountSelections(d.h), 0);
    });
    ui.join();
    ZAVOAUDIO_ReleaseEditAccess(d.h);
    EXPECT_TRUE(d.h->state->selections.empty());
}

TEST(Cursors, Table) {
    Doc d(1000);
    _ZAVOAUDIO* h = d.h;
    Recorder rec(h);
    h->state->limitedEnd = 800;
    ZAVOAUDIO_SetCursorPositionEx2(h, 0, 900, 0);
    EXPECT_EQ(ZAVOAUDIO_GetCursorPositionEx(h, 0), 800);
    rec.clear();
    ZAVOAUDIO_SetCursorPositionEx2(h, 0, 800, 0);
    EXPECT_EQ(rec.count(ZAVOAUDIO_CURSOR_SET_POSITION), 0);
    h->state->limitedEnd = -1;

    EXPECT_EQ(ZAVOAUDIO_SetPlayCursorPosition(h, 100), -1); // hidden
    ZAVOAUDIO_ShowCursor(h, 1);
    rec.clear();
    EXPECT_EQ(ZAVOAUDIO_SetPlayCursorPosition(h, 100), 0);
    EXPECT_EQ(rec.count(ZAVOAUDIO_CURSOR_STATE_CHANGED), 1);
    rec.clear();
    EXPECT_EQ(ZAVOAUDIO_SetPlayCursorPosition(h, 200), 100);
    EXPECT_EQ(rec.count(ZAVOAUDIO_CURSOR_STATE_CHANGED), 0);
    EXPECT_EQ(rec.count(ZAVOAUDIO_PLAYCURSOR_CHANGE_POSITION), 1);

    ZAVOAUDIO_SetRecordPosition(h, 48000);
    EXPECT_EQ(ZAVOAUDIO_GetRecordPosition(h), 47999);
    ZAVOAUDIO_SetRecordPosition(h, -1);
    EXPECT_FALSE(ZAVOAUDIO_IsCursorVisible(h, 2));

    EXPECT_EQ(ZAVOAUDIO_GetNextPosition(h, 4410), -1); // no renderer
    _ZAVOTEST_SetHorzScaleStep(44100);
    EXPECT_EQ(ZAVOAUDIO_GetNextPosition(h, 4410), 8820);
    EXPECT_EQ(ZAVOAUDIO_GetPrevPosition(h, 4410), 0);
    EXPECT_EQ(ZAVOAUDIO_GetPrevPosition(h, 100), 0);
    _ZAVOTEST_SetHorzScaleStep(-2);

    ZAVOAUDIO_AddSelectionEx(h, 100, 300, -1, 1);
    EXPECT_FALSE(h->state->cursors[0].visible);
    EXPECT_EQ(ZAVOAUDIO_SetSelectionCursorEx(h, 100, 0), 1);
    EXPECT_EQ(ZAVOAUDIO_GetCursorPositionEx(h, 0), 100);
    EXPECT_EQ(ZAVOAUDIO_SetSelectionCursorEx(h, 150, 0), 0);
}

} // namespace
