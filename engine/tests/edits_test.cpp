// Copies, cut, clear and paste of documents: results against plain vectors, undo and redo to the
// exact samples, refusals that leave the document untouched, and an edit that meets another change.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "document/document_internal.h"
#include "support/engine_support.h"

using namespace enginetest;

namespace {

std::vector<float> ramp(int64_t n, float scale = 1.0f) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = scale * static_cast<float>(i) / static_cast<float>(n);
    return v;
}

_AUDIOSIGNAL* monoSignal(const std::vector<float>& v, int rate = 8000) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=1", rate);
    AUDIOSIGNAL_GetWriteAccess(s);
    _AUDIOSIGNAL_AppendInterleaved(s, v.data(), static_cast<int64_t>(v.size()));
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    AUDIOSIGNAL_ResetChanges(s);
    return s;
}

_ZAVOAUDIO* monoDocument(const std::vector<float>& v) {
    _ZAVOAUDIO* h = ZAVOAUDIO_NewFromSignalEx(monoSignal(v), false, 0);
    ZAVOAUDIO_ClearChangedStateEx(h, 1);
    return h;
}

std::vector<float> signalSamples(_AUDIOSIGNAL* s) {
    std::vector<float> v(static_cast<size_t>(AUDIOSIGNAL_NumFrames(s)));
    AUDIOSIGNAL_GetChannelSamplesEx(s, 0, 0, v.data(), static_cast<int64_t>(v.size()), true);
    return v;
}

std::vector<float> slice(const std::vector<float>& v, int64_t a, int64_t b) {
    return {v.begin() + a, v.begin() + b};
}

std::string undoLabel(_ZAVOAUDIO* h) {
    char buf[64] = {0};
    return ZAVOAUDIO_NextUndoLabel(h, buf, sizeof buf) ? buf : "";
}

// Reads the document from a thread of its own until stopped: random windows through GetSamples,
// every value finite (the sanitizer build checks the memory).
class Reader {
public:
    explicit Reader(_ZAVOAUDIO* h, int64_t span) : h_(h), span_(span), thread_([this] { run(); }) {}
    ~Reader() { stop(); }
    // Stops the thread; the number of reads that returned frames.
    int64_t stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return reads_;
    }
    bool clean() const { return clean_; }

private:
    void run() {
        std::mt19937_64 rng(99);
        std::vector<float> buf(4096);
        while (!stop_) {
            const int64_t at = static_cast<int64_t>(rng() % static_cast<uint64_t>(span_));
            const int64_t got = ZAVOAUDIO_GetSamples(h_, at, buf.data(), static_cast<int64_t>(buf.size()));
            if (got < 0 || got > static_cast<int64_t>(buf.size())) clean_ = false;
            for (int64_t i = 0; i < got && i < static_cast<int64_t>(buf.size()); ++i)
                if (!std::isfinite(buf[static_cast<size_t>(i)]))
                    clean_ = false;
            if (got > 0) ++reads_;
        }
    }
    _ZAVOAUDIO* h_;
    int64_t span_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> clean_{true};
    std::atomic<int64_t> reads_{0};
    std::thread thread_;
};

struct Settings {
    // Plain joins, and no undo steps of their own for the selections the edits make.
    Settings() {
        ZKSETTINGS_ChangeEx(nullptr, "libzavo.editoptions.smoothboundaries=%d", 0);
        ZKSETTINGS_ChangeEx(nullptr, "libzavo.editoptions.create_undo_for_selection_operations=%d", 0);
    }
    ~Settings() {
        ZKSETTINGS_ChangeEx(nullptr, "libzavo.editoptions.smoothboundaries=%d", 1);
        ZKSETTINGS_ChangeEx(nullptr, "libzavo.editoptions.create_undo_for_selection_operations=%d", 1);
    }
};

} // namespace

TEST(Cut, TwoSelectionsAreCutFromThePartlyCutCopyAndUndoRedoAreExact) {
    Settings plain;
    auto v = ramp(1000);
    _ZAVOAUDIO* h = monoDocument(v);
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 100, 200, -1, 0));
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 300, 400, -1, 0));
    _AUDIOSIGNAL* cut = ZAVOAUDIO_Cut(h, nullptr);
    ASSERT_NE(cut, nullptr);
    std::vector<float> cutModel = slice(v, 100, 200), rest = slice(v, 0, 100);
    for (float x : slice(v, 300, 400)) cutModel.push_back(x);
    for (float x : slice(v, 200, 300)) rest.push_back(x);
    for (float x : slice(v, 400, 1000)) rest.push_back(x);
    EXPECT_EQ(signalSamples(cut), cutModel);
    EXPECT_EQ(Samples(h), rest);
    EXPECT_EQ(ZAVOAUDIO_GetCursorPositionEx(h, ZAVOCURSOR_EDIT), 100);
    EXPECT_EQ(ZAVOAUDIO_CountSelections(h), 0);
    EXPECT_EQ(undoLabel(h), "Cut");
    ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
    EXPECT_EQ(Samples(h), v);
    ASSERT_EQ(ZAVOAUDIO_Redo(h), 1);
    EXPECT_EQ(Samples(h), rest);
    AUDIOSIGNAL_Destroy(cut);
    ZAVOAUDIO_Close(h);
}

TEST(Cut, ClearWithoutSmoothingJoinsExactlyAndMovesTheViewOnlyWhenTheCutStartsBeforeIt) {
    Settings plain;
    auto v = ramp(1000);
    struct { int64_t viewBegin, viewEnd, expectBegin; } cases[] = {{500, 900, 400}, {0, 50, 0}};
    for (auto c : cases) {
        _ZAVOAUDIO* h = monoDocument(v);
        h->state->viewBegin = c.viewBegin;
        h->state->viewEnd = c.viewEnd;
        ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 100, 200, -1, 0));
        ASSERT_EQ(ZAVOAUDIO_Clear(h, nullptr), 1);
        auto model = slice(v, 0, 100);
        for (float x : slice(v, 200, 1000)) model.push_back(x);
        EXPECT_EQ(Samples(h), model);
        EXPECT_EQ(h->state->viewBegin, c.expectBegin);
        EXPECT_EQ(undoLabel(h), "Clear");
        ZAVOAUDIO_Close(h);
    }
}

TEST(Cut, SmoothingChangesOnlyTheJoin) {
    auto v = ramp(4000);
    for (int i = 0; i < 4000; ++i) v[static_cast<size_t>(i)] = (i % 2) ? 0.5f : -0.5f;
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.editoptions.smoothduration=%f", 0.01);
    _ZAVOAUDIO* h = monoDocument(v);
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 1000, 2001, -1, 0));
    ASSERT_EQ(ZAVOAUDIO_Clear(h, nullptr), 1);
    auto out = Samples(h);
    ASSERT_EQ(out.size(), 2999u);
    EXPECT_EQ(out[10], v[10]);
    EXPECT_EQ(out.back(), v.back());
    EXPECT_NE(slice(out, 990, 1010), slice(v, 990, 1010));
    ZKSETTINGS_ChangeEx(nullptr, "libzavo.editoptions.smoothduration=%f", 0.004);
    ZAVOAUDIO_Close(h);
}

TEST(Paste, OverTwoSelectionsPastesTheFirstAndSaysSo) {
    Settings plain;
    auto v = ramp(1000);
    _ZAVOAUDIO* h = monoDocument(v);
    Recorder rec(h);
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 100, 200, -1, 0));
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 300, 400, -1, 0));
    std::vector<float> p(50, 0.25f);
    _AUDIOSIGNAL* s = monoSignal(p);
    ASSERT_EQ(ZAVOAUDIO_PasteEx(h, s, 0, nullptr), 1);
    auto model = slice(v, 0, 100);
    model.insert(model.end(), p.begin(), p.end());
    for (float x : slice(v, 200, 1000)) model.push_back(x);
    EXPECT_EQ(Samples(h), model);
    EXPECT_EQ(rec.count(ZAVOAUDIO_MULTI_SELECT_PASTE_NOT_SUPPORTED), 1);
    EXPECT_EQ(ZAVOAUDIO_CountSelections(h), 1);
    EXPECT_EQ(ZAVOAUDIO_SelectionBegin(h), 100);
    EXPECT_EQ(ZAVOAUDIO_SelectionEnd(h), 150);
    EXPECT_EQ(undoLabel(h), "Paste");
    AUDIOSIGNAL_Destroy(s);
    ZAVOAUDIO_Close(h);
}

TEST(Paste, WithoutSelectionInsertsAtTheCursorSelectsAndWidensTheView) {
    auto v = ramp(1000);
    _ZAVOAUDIO* h = monoDocument(v);
    ZAVOAUDIO_SetCursorPositionEx2(h, ZAVOCURSOR_EDIT, 500, 0);
    const int64_t viewEnd = h->state->viewEnd;
    std::vector<float> p(30, -0.5f);
    _AUDIOSIGNAL* s = monoSignal(p);
    ASSERT_EQ(ZAVOAUDIO_PasteEx(h, s, 0, nullptr), 1);
    auto model = slice(v, 0, 500);
    model.insert(model.end(), p.begin(), p.end());
    for (float x : slice(v, 500, 1000)) model.push_back(x);
    EXPECT_EQ(Samples(h), model);
    EXPECT_EQ(ZAVOAUDIO_SelectionBegin(h), 500);
    EXPECT_EQ(ZAVOAUDIO_SelectionEnd(h), 530);
    EXPECT_EQ(h->state->viewEnd, std::min<int64_t>(viewEnd + 30, 1030));
    AUDIOSIGNAL_Destroy(s);
    ZAVOAUDIO_Close(h);
}

TEST(Paste, RefusalsLeaveTheDocumentUntouched) {
    auto v = ramp(1000);
    _ZAVOAUDIO* h = monoDocument(v);
    TempDir dir;
    WriteFile(dir.path("short.wav"), "RIFF\x24\x00\x00\x00WAVEfmt ");
    EXPECT_EQ(ZAVOAUDIO_PasteSilence(h, 0, nullptr), 0);
    EXPECT_EQ(ZAVOAUDIO_PasteSilence(h, -5, nullptr), 0);
    EXPECT_EQ(ZAVOAUDIO_PasteEx(h, nullptr, 0, nullptr), 0);
    EXPECT_EQ(ZAVOAUDIO_PasteFileEx(h, dir.path("missing.wav").c_str(), nullptr, 0, nullptr), 0);
    EXPECT_EQ(ZAVOAUDIO_PasteFileEx(h, dir.path("short.wav").c_str(), nullptr, 0, nullptr), 0);
    EXPECT_EQ(ZAVOAUDIO_AppendFromFile(h, dir.path("short.wav").c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(ZAVOAUDIO_PasteChannel(h), 0);
    EXPECT_EQ(ZAVOAUDIO_Cut(h, nullptr), nullptr); // nothing selected
    EXPECT_EQ(ZAVOAUDIO_PasteToFitEx(h, h->signal, 0, nullptr), 0);
    ZAVOAUDIO_SetEditable(h, false);
    _AUDIOSIGNAL* s = monoSignal(ramp(10));
    EXPECT_EQ(ZAVOAUDIO_PasteEx(h, s, 0, nullptr), 0);
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), 0);
    EXPECT_EQ(Samples(h), v);
    AUDIOSIGNAL_Destroy(s);
    ZAVOAUDIO_Close(h);
}

TEST(Paste, ToFitSpreadsTheSourceAndPadsWithSilence) {
    auto v = ramp(1000);
    _ZAVOAUDIO* h = monoDocument(v);
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 100, 200, -1, 0));
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 500, 800, -1, 0));
    auto src = ramp(250, -1.0f);
    for (auto& x : src) x -= 0.001f; // no zeros in the source
    _AUDIOSIGNAL* s = monoSignal(src);
    ASSERT_EQ(ZAVOAUDIO_PasteToFitEx(h, s, 0, nullptr), 1);
    auto model = v;
    std::copy(src.begin(), src.begin() + 100, model.begin() + 100);
    std::copy(src.begin() + 100, src.end(), model.begin() + 500);
    std::fill(model.begin() + 650, model.begin() + 800, 0.0f);
    EXPECT_EQ(Samples(h), model);
    EXPECT_EQ(ZAVOAUDIO_CountSelections(h), 2);
    EXPECT_EQ(undoLabel(h), "Paste To Fit");
    AUDIOSIGNAL_Destroy(s);
    ZAVOAUDIO_Close(h);
}

TEST(MixPaste, ModesAgainstPlainSums) {
    Settings plain;
    auto v = ramp(1000, 0.5f);
    std::vector<float> p(100, 0.25f);
    struct {
        int mode;
        bool selection;
        int64_t length;
    } cases[] = {{0, true, 1100}, {1, true, 1000}, {2, true, 1000}, {2, false, 1000}, {7, false, 1000}};
    for (auto c : cases) {
        _ZAVOAUDIO* h = monoDocument(v);
        if (c.selection) {
            ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 200, 300, -1, 0));
        }
        _AUDIOSIGNAL* s = monoSignal(p);
        ASSERT_EQ(ZAVOAUDIO_MixPaste(h, s, c.mode, nullptr, nullptr), 1) << c.mode;
        auto out = Samples(h);
        ASSERT_EQ(static_cast<int64_t>(out.size()), c.length) << c.mode;
        if (c.mode == 1) {
            EXPECT_FLOAT_EQ(out[250], v[250] + 0.25f);
        } else if (c.mode == 0) {
            EXPECT_FLOAT_EQ(out[250], 0.25f);
        } else if (c.selection) {
            EXPECT_FLOAT_EQ(out[250], 0.25f);
        } else {
            EXPECT_EQ(out, v);
        }
        EXPECT_EQ(undoLabel(h), "Mix Paste") << c.mode;
        AUDIOSIGNAL_Destroy(s);
        ZAVOAUDIO_Close(h);
    }
}

TEST(MixPaste, TwoSelectionsAreRefused) {
    _ZAVOAUDIO* h = monoDocument(ramp(1000));
    Recorder rec(h);
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 100, 200, -1, 0));
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 300, 400, -1, 0));
    _AUDIOSIGNAL* s = monoSignal(ramp(10));
    EXPECT_EQ(ZAVOAUDIO_MixPaste(h, s, 1, nullptr, nullptr), 0);
    EXPECT_EQ(rec.count(ZAVOAUDIO_MULTI_SELECT_PASTE_NOT_SUPPORTED), 1);
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), 0);
    AUDIOSIGNAL_Destroy(s);
    ZAVOAUDIO_Close(h);
}

TEST(Copy, RangesChannelsAndMask) {
    _AUDIOSIGNAL* st = AUDIOSIGNAL_New("sr=8000,nc=2");
    std::vector<float> frames(2000);
    for (int i = 0; i < 1000; ++i) frames[2 * i] = 0.001f * i, frames[2 * i + 1] = -0.001f * i;
    AUDIOSIGNAL_GetWriteAccess(st);
    _AUDIOSIGNAL_AppendInterleaved(st, frames.data(), 1000);
    AUDIOSIGNAL_ReleaseWriteAccess(st);
    _ZAVOAUDIO* h = ZAVOAUDIO_NewFromSignalEx(st, false, 0);
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 10, 20, -1, 0));
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 50, 80, -1, 0));
    _AUDIOSIGNAL* c = ZAVOAUDIO_CopyEx(h, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(c), 40);
    AUDIOSIGNAL_Destroy(c);
    c = ZAVOAUDIO_CopyChannel(h, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(AUDIOSIGNAL_NumChannels(c), 1);
    EXPECT_FLOAT_EQ(static_cast<float>(AUDIOSIGNAL_GetSampleEx(c, 0, 5, true)), -0.005f);
    AUDIOSIGNAL_Destroy(c);
    c = ZAVOAUDIO_CopyAll(h);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(c), 1000);
    AUDIOSIGNAL_Destroy(c);
    _ZAVOSELECTION one{};
    ASSERT_TRUE(ZAVOAUDIO_Selection(h, &one, 0));
    // A nonzero mask replaces the options: the bad option bits given here are not passed on.
    c = ZAVOAUDIO_CopySelectionEx(h, &one, 0x7fffffff, 0x2);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(c), 10);
    AUDIOSIGNAL_Destroy(c);
    EXPECT_EQ(ZAVOAUDIO_CopySelectionsEx(h, nullptr, 0, 0), nullptr);
    ZAVOAUDIO_Close(h);
}

namespace {
void addRegionBehind(_ZAVOAUDIO* h) {
    // Another change of content, made under write access as the engine's own changes are.
    ZAVOAUDIO_GetWriteAccessEx(h, false);
    AUDIOSIGNAL_NotifyChange(h->signal, true);
    ZAVOAUDIO_ReleaseWriteAccess(h);
}
} // namespace

TEST(EditFrame, AnEditThatMeetsAnotherChangeInstallsNothing) {
    auto v = ramp(1000);
    _ZAVOAUDIO* h = monoDocument(v);
    ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, 100, 200, -1, 0));
    _AUDIOSIGNAL* before = ZAVOAUDIO_GetAudioSignal(h);
    _ZAVOTEST_SetBeforeInstallHook(addRegionBehind);
    EXPECT_EQ(ZAVOAUDIO_Clear(h, nullptr), 0);
    _ZAVOTEST_SetBeforeInstallHook(nullptr);
    EXPECT_EQ(ZAVOAUDIO_GetLastError(h, true), 12);
    EXPECT_EQ(ZAVOAUDIO_GetAudioSignal(h), before);
    EXPECT_EQ(ZAVOUNDO_UndoCount(h), 0);
    EXPECT_EQ(Samples(h), v);
    EXPECT_EQ(ZAVOAUDIO_Clear(h, nullptr), 1);
    ZAVOAUDIO_Close(h);
}

TEST(EditFrame, RandomEditsMatchAPlainModelThroughUndoAndRedo) {
    Settings plain;
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        auto v = ramp(2000);
        _ZAVOAUDIO* h = monoDocument(v);
        Reader reader(h, 4000);
        std::vector<std::vector<float>> undo, redo;
        std::vector<float> model = v;
        for (int step = 0; step < 10000; ++step) {
            const int op = static_cast<int>(rng() % 6);
            const int64_t n = static_cast<int64_t>(model.size());
            int64_t a = n ? static_cast<int64_t>(rng() % static_cast<unsigned>(n)) : 0;
            int64_t b = n ? static_cast<int64_t>(rng() % static_cast<unsigned>(n)) : 0;
            if (a > b) std::swap(a, b);
            if (op == 0 && b > a) { // cut
                ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 0);
                ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, a, b, -1, 0));
                _AUDIOSIGNAL* c = ZAVOAUDIO_Cut(h, nullptr);
                ASSERT_NE(c, nullptr);
                EXPECT_EQ(signalSamples(c), slice(model, a, b));
                AUDIOSIGNAL_Destroy(c);
                undo.push_back(model);
                redo.clear();
                model.erase(model.begin() + a, model.begin() + b);
            } else if (op == 1) { // paste at a position
                std::vector<float> p(static_cast<size_t>(rng() % 300 + 1), 0.001f * static_cast<float>(step));
                _AUDIOSIGNAL* s = monoSignal(p);
                ZAVOAUDIO_PasteToPositionEx(h, s, a, 0, nullptr);
                AUDIOSIGNAL_Destroy(s);
                undo.push_back(model);
                redo.clear();
                model.insert(model.begin() + a, p.begin(), p.end());
            } else if (op == 2 && !undo.empty()) {
                ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1);
                redo.push_back(model);
                model = undo.back();
                undo.pop_back();
            } else if (op == 3 && !redo.empty()) {
                ASSERT_EQ(ZAVOAUDIO_Redo(h), 1);
                undo.push_back(model);
                model = redo.back();
                redo.pop_back();
            } else if (op == 4) { // append silence
                const int64_t k = static_cast<int64_t>(rng() % 100 + 1);
                ASSERT_EQ(ZAVOAUDIO_AppendSilence(h, k, nullptr), 1);
                undo.push_back(model);
                redo.clear();
                model.insert(model.end(), static_cast<size_t>(k), 0.0f);
            }
            if (undo.size() > static_cast<size_t>(ZAVOUNDO_Capacity(h))) undo.erase(undo.begin());
            ASSERT_EQ(Samples(h), model) << "seed " << seed << " step " << step << " op " << op;
        }
        EXPECT_GT(reader.stop(), 0);
        EXPECT_TRUE(reader.clean());
        ZAVOAUDIO_Close(h);
    }
}

namespace {

// The samples of the long run: the original and every pasted piece are functions of their index,
// exact in float, so the model is a list of pieces and never holds samples.
float pieceSample(int64_t source, int64_t i) {
    uint64_t x = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(source) * 0xC2B2AE3D27D4EB4Full;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return static_cast<float>(static_cast<int>(x & 0xFFFF) - 32768) / 65536.0f;
}

struct Seg {
    int64_t source; // 0 the original, k the k-th pasted piece
    int64_t start;
    int64_t length;
};
using Pieces = std::vector<Seg>;

int64_t totalLength(const Pieces& m) {
    int64_t n = 0;
    for (const Seg& s : m) n += s.length;
    return n;
}

// The model's samples [from, from + n) (past the end: nothing).
std::vector<float> modelSamples(const Pieces& m, int64_t from, int64_t n) {
    std::vector<float> out;
    out.reserve(static_cast<size_t>(std::max<int64_t>(n, 0)));
    int64_t at = 0;
    for (const Seg& s : m) {
        if (n <= 0) break;
        if (from < at + s.length) {
            const int64_t off = std::max<int64_t>(from - at, 0);
            const int64_t k = std::min(s.length - off, n);
            for (int64_t i = 0; i < k; ++i) out.push_back(pieceSample(s.source, s.start + off + i));
            from += k;
            n -= k;
        }
        at += s.length;
    }
    return out;
}

Pieces removeRange(const Pieces& m, int64_t a, int64_t b) {
    Pieces out;
    int64_t at = 0;
    for (const Seg& s : m) {
        const int64_t lo = at, hi = at + s.length;
        at = hi;
        if (hi <= a || lo >= b) {
            out.push_back(s);
            continue;
        }
        if (lo < a) out.push_back({s.source, s.start, a - lo});
        if (hi > b) out.push_back({s.source, s.start + (b - lo), hi - b});
    }
    return out;
}

Pieces insertAt(const Pieces& m, int64_t a, const Seg& piece) {
    Pieces out;
    int64_t at = 0;
    bool done = false;
    for (const Seg& s : m) {
        const int64_t lo = at, hi = at + s.length;
        at = hi;
        if (!done && a <= lo) {
            out.push_back(piece);
            done = true;
        }
        if (!done && a < hi) {
            out.push_back({s.source, s.start, a - lo});
            out.push_back(piece);
            out.push_back({s.source, s.start + (a - lo), hi - a});
            done = true;
            continue;
        }
        out.push_back(s);
    }
    if (!done) out.push_back(piece);
    return out;
}

uint64_t hashFloats(const float* v, size_t n) {
    uint64_t h = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(v);
    for (size_t i = 0; i < n * sizeof(float); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

// Hashes of the document's and the model's blocks of 8192 frames starting at each of the positions.
void expectBlocksMatch(_ZAVOAUDIO* h, const Pieces& m, const std::vector<int64_t>& positions, const std::string& where) {
    constexpr int64_t kBlock = 8192;
    std::vector<float> buf(kBlock);
    for (int64_t p : positions) {
        const std::vector<float> want = modelSamples(m, p, kBlock);
        const int64_t got = ZAVOAUDIO_GetSamples(h, p, buf.data(), kBlock);
        ASSERT_EQ(got, static_cast<int64_t>(want.size())) << where << " at " << p;
        ASSERT_EQ(hashFloats(buf.data(), want.size()), hashFloats(want.data(), want.size())) << where << " at " << p;
    }
}

} // namespace

// 200 random edits of an hour of audio, checked through hashes of 8192-frame blocks against a model
// of pieces with its own undo and redo stacks: at the edits' edges and random places after each
// step, over the whole document every 50 steps; a reader thread reads throughout.
TEST(EditFrame, RandomEditsOfAnHourMatchTheModelByBlockHashes) {
    Settings plain;
    constexpr int kRate = 16000;
    const int64_t frames = int64_t{3600} * kRate;
    _AUDIOSIGNAL* sig = AUDIOSIGNAL_New("sr=%d,nc=1", kRate);
    {
        std::vector<float> chunk(1 << 20);
        AUDIOSIGNAL_GetWriteAccess(sig);
        for (int64_t at = 0; at < frames; at += static_cast<int64_t>(chunk.size())) {
            const int64_t n = std::min<int64_t>(static_cast<int64_t>(chunk.size()), frames - at);
            for (int64_t i = 0; i < n; ++i) chunk[static_cast<size_t>(i)] = pieceSample(0, at + i);
            _AUDIOSIGNAL_AppendInterleaved(sig, chunk.data(), n);
        }
        AUDIOSIGNAL_ReleaseWriteAccess(sig);
    }
    AUDIOSIGNAL_ResetChanges(sig);
    _ZAVOAUDIO* h = ZAVOAUDIO_NewFromSignalEx(sig, false, 0);
    ASSERT_NE(h, nullptr);
    ZAVOAUDIO_ClearChangedStateEx(h, 1);
    Reader reader(h, frames + frames / 4);
    const size_t capacity = static_cast<size_t>(ZAVOUNDO_Capacity(h));
    std::mt19937_64 rng(7);
    Pieces model{{0, 0, frames}};
    std::vector<Pieces> undo, redo;
    int64_t pasted = 0;
    for (int step = 0; step < 200; ++step) {
        const int op = static_cast<int>(rng() % 6);
        const int64_t n = totalLength(model);
        const int64_t a = static_cast<int64_t>(rng() % static_cast<uint64_t>(n));
        const int64_t b = std::min(n, a + 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(60 * kRate)));
        std::vector<int64_t> edges{std::max<int64_t>(a - 8191, 0), a};
        const std::string where = "step " + std::to_string(step) + " op " + std::to_string(op);
        if (op == 0 || op == 1) { // cut or clear [a, b)
            ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 0);
            ASSERT_TRUE(ZAVOAUDIO_AddSelectionEx(h, a, b, -1, 0));
            if (op == 0) {
                _AUDIOSIGNAL* c = ZAVOAUDIO_Cut(h, nullptr);
                ASSERT_NE(c, nullptr) << where;
                EXPECT_EQ(AUDIOSIGNAL_NumFrames(c), b - a);
                std::vector<float> head(static_cast<size_t>(std::min<int64_t>(b - a, 8192)));
                AUDIOSIGNAL_GetChannelSamplesEx(c, 0, 0, head.data(), static_cast<int64_t>(head.size()), true);
                EXPECT_EQ(head, modelSamples(model, a, static_cast<int64_t>(head.size()))) << where;
                AUDIOSIGNAL_Destroy(c);
            } else {
                ASSERT_EQ(ZAVOAUDIO_Clear(h, nullptr), 1) << where;
            }
            undo.push_back(model);
            redo.clear();
            model = removeRange(model, a, b);
        } else if (op == 2) { // paste a new piece at a
            const Seg piece{++pasted, 0, 1 + static_cast<int64_t>(rng() % 200000)};
            std::vector<float> p = modelSamples({piece}, 0, piece.length);
            _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=1", kRate);
            AUDIOSIGNAL_GetWriteAccess(s);
            _AUDIOSIGNAL_AppendInterleaved(s, p.data(), piece.length);
            AUDIOSIGNAL_ReleaseWriteAccess(s);
            ZAVOAUDIO_ClearSelectionEx2(h, nullptr, 0);
            ASSERT_TRUE(ZAVOAUDIO_PasteToPositionEx(h, s, a, 0, nullptr)) << where;
            AUDIOSIGNAL_Destroy(s);
            undo.push_back(model);
            redo.clear();
            model = insertAt(model, a, piece);
            edges.push_back(a + piece.length);
        } else if (op == 3 && !undo.empty()) { // undo
            ASSERT_EQ(ZAVOAUDIO_UndoEx(h, false), 1) << where;
            redo.push_back(model);
            model = undo.back();
            undo.pop_back();
        } else if (op == 4 && !redo.empty()) { // redo
            ASSERT_EQ(ZAVOAUDIO_Redo(h), 1) << where;
            undo.push_back(model);
            model = redo.back();
            redo.pop_back();
        } else if (op == 5 && !undo.empty()) { // undo without a redo step
            ASSERT_EQ(ZAVOAUDIO_UndoEx(h, true), 1) << where;
            model = undo.back();
            undo.pop_back();
        }
        if (undo.size() > capacity) undo.erase(undo.begin());
        if (redo.size() > capacity) redo.erase(redo.begin());
        const int64_t now = totalLength(model);
        ASSERT_EQ(ZAVOAUDIO_NumSamples(h), now) << where;
        ASSERT_GT(now, 0) << where;
        for (int k = 0; k < 6; ++k) edges.push_back(static_cast<int64_t>(rng() % static_cast<uint64_t>(now)));
        edges.push_back(std::max<int64_t>(now - 8192, 0));
        expectBlocksMatch(h, model, edges, where);
        if (step % 50 == 49) {
            std::vector<int64_t> all;
            for (int64_t p = 0; p < now; p += 8192) all.push_back(p);
            expectBlocksMatch(h, model, all, where + " (whole)");
        }
        if (HasFatalFailure()) break;
    }
    EXPECT_GT(reader.stop(), 0);
    EXPECT_TRUE(reader.clean());
    ZAVOAUDIO_Close(h);
}
