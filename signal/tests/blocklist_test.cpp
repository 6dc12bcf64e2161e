// Block lists: structure, shared references, reading through pointers, writers, notices, and a
// randomized sequence of edits checked against a plain vector model.
#include "support/block_fixture.h"
#include "support/log_capture.h"

#include "zavosignal/audio_notify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <numeric>
#include <random>

using namespace blocktest;

namespace {

constexpr int64_t B = AUDIOBLOCK_SAMPLES;

class BlockLists : public BlockTest {};

TEST(BlockListSizes, Samples2Blocks) {
    const std::pair<int64_t, int64_t> cases[] = {
        {0, 1024},
        {-5, 1024},
        {1, 1},
        {8191, 1},
        {8192, 2},
        {int64_t{274877898751}, 33554431},
        {int64_t{274877898752}, 1024},
    };
    for (auto [samplesIn, blocks] : cases)
        EXPECT_EQ(AUDIOBLOCKSLIST_Samples2Blocks(samplesIn), blocks) << samplesIn;
}

TEST_F(BlockLists, CapacityLimits) {
    _AUDIOBLOCKSLIST* empty = AUDIOBLOCKSLIST_Create(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->entries, nullptr);
    EXPECT_EQ(empty->capacity, 0);
    EXPECT_EQ(AUDIOBLOCKSLIST_AddCapacityEx(empty, 1, 0), 1);
    EXPECT_NE(empty->entries, nullptr);
    EXPECT_EQ(AUDIOBLOCKSLIST_AddCapacityEx(empty, AUDIOBLOCKSLIST_MAX_ENTRIES + int64_t{1}, 0), 0);
    EXPECT_EQ(AUDIOBLOCKSLIST_AddCapacityEx(empty, 0, 0), 1);
    EXPECT_GT(AUDIOBLOCKSLIST_SizeInMemory(empty), 0);
    EXPECT_EQ(AUDIOBLOCKSLIST_Destroy(empty), 1);

    _AUDIOBLOCKSLIST* tooLarge = AUDIOBLOCKSLIST_Create(AUDIOBLOCKSLIST_MAX_ENTRIES + int64_t{1});
    ASSERT_NE(tooLarge, nullptr);
    EXPECT_EQ(tooLarge->entries, nullptr);
    // Far more silence than a list can hold is refused instead of overrunning the array.
    EXPECT_EQ(AUDIOBLOCKSLIST_ZeroAppend(tooLarge, int64_t{1} << 60), 0);
    EXPECT_EQ(AUDIOBLOCKSLIST_Check(tooLarge), 1);
    AUDIOBLOCKSLIST_Destroy(tooLarge);
}

TEST_F(BlockLists, SplittingInsideAnEntrySharesItsBlock) {
    const std::vector<float> s = samples(3 * B, 1);
    _AUDIOBLOCKSLIST* list = listOf(s);
    ASSERT_EQ(list->count, 3);
    _AUDIOBLOCK* middle = list->entries[1].block;
    struct Case {
        int64_t position, index, count;
    };
    const Case boundaries[] = {{0, 0, 3}, {-4, 0, 3}, {B, 1, 3}, {2 * B, 2, 3}, {3 * B, 3, 3}, {9 * B, 3, 3}};
    for (const Case& c : boundaries) {
        EXPECT_EQ(AUDIOBLOCKSLIST_SplitList(list, c.position), c.index) << c.position;
        EXPECT_EQ(list->count, c.count) << c.position;
    }
    EXPECT_EQ(AUDIOBLOCKS_GetReferenceCount(middle), 1);
    EXPECT_EQ(AUDIOBLOCKSLIST_SplitList(list, B + 100), 2);
    EXPECT_EQ(list->count, 4);
    EXPECT_EQ(list->entries[1].block, middle);
    EXPECT_EQ(list->entries[2].block, middle);
    EXPECT_EQ(AUDIOBLOCKS_GetReferenceCount(middle), 2);
    EXPECT_EQ(list->entries[1].length, 100);
    EXPECT_EQ(list->entries[2].offset, 100);
    EXPECT_EQ(list->entries[2].position, B + 100);
    // Each half carries the statistics of its own range.
    const auto first = s.begin() + B, cut = first + 100, end = first + B;
    EXPECT_EQ(list->entries[1].maxValue, *std::max_element(first, cut));
    EXPECT_EQ(list->entries[2].minValue, *std::min_element(cut, end));
    EXPECT_NEAR(list->entries[2].sum, std::accumulate(cut, end, 0.0), 1e-4);
    EXPECT_EQ(AUDIOBLOCKSLIST_Check(list), 1);
    EXPECT_EQ(readList(list, 0, 3 * B), s);
    EXPECT_EQ(AUDIOBLOCKSLIST_NumBlocksInRange(list, 0, 3 * B - 1), 4);
    AUDIOBLOCKSLIST_Destroy(list);
}

TEST_F(BlockLists, ContiguousCopiesMergeIntoOneEntry) {
    const std::vector<float> s = samples(B, 2);
    _AUDIOBLOCKSLIST* src = listOf(s);
    _AUDIOBLOCKSLIST* dst = AUDIOBLOCKSLIST_Create(1);
    EXPECT_EQ(AUDIOBLOCKSLIST_CopyAppend(src, 1000, 300, dst), 300);
    EXPECT_EQ(AUDIOBLOCKSLIST_CopyAppend(src, 1300, 500, dst), 500);
    ASSERT_EQ(dst->count, 1);
    const _AUDIOBLOCKSLISTENTRY& e = dst->entries[0];
    EXPECT_EQ(e.offset, 1000);
    EXPECT_EQ(e.length, 800);
    EXPECT_EQ(e.maxValue, *std::max_element(s.begin() + 1000, s.begin() + 1800));
    EXPECT_EQ(e.minValue, *std::min_element(s.begin() + 1000, s.begin() + 1800));
    EXPECT_NEAR(e.sum, std::accumulate(s.begin() + 1000, s.begin() + 1800, 0.0), 1e-4);
    EXPECT_EQ(AUDIOBLOCKS_GetReferenceCount(src->entries[0].block), 2);
    // A copy that does not continue the last entry starts a new one.
    EXPECT_EQ(AUDIOBLOCKSLIST_CopyAppend(src, 0, 10, dst), 10);
    EXPECT_EQ(dst->count, 2);
    EXPECT_EQ(AUDIOBLOCKSLIST_Check(dst), 1);
    const std::vector<float> expect = [&] {
        std::vector<float> v(s.begin() + 1000, s.begin() + 1800);
        v.insert(v.end(), s.begin(), s.begin() + 10);
        return v;
    }();
    EXPECT_EQ(readList(dst, 0, 810), expect);
    AUDIOBLOCKSLIST_Destroy(dst);
    EXPECT_EQ(AUDIOBLOCKS_GetReferenceCount(src->entries[0].block), 1);
    AUDIOBLOCKSLIST_Destroy(src);
}

TEST_F(BlockLists, EntriesReadThroughGainAndBiasWhileStatisticsStayRaw) {
    const std::vector<float> s = samples(2 * B + 500, 3);
    _AUDIOBLOCKSLIST* list = listOf(s);
    const float rawMax = list->entries[0].maxValue;
    EXPECT_EQ(AUDIOBLOCKS_ApplyLinearTransform(list, 2.0f, 0.5f), 1);
    const std::vector<float> read = readList(list, 0, int64_t(s.size()));
    for (size_t i = 0; i < s.size(); ++i)
        ASSERT_EQ(read[i], 2.0f * s[i] + 0.5f) << i;
    EXPECT_EQ(list->entries[0].maxValue, rawMax);
    EXPECT_EQ(list->entries[0].gain, 2.0f);
    EXPECT_EQ(list->entries[0].bias, 0.5f);

    // A transformed copy composes its transform after the entries' own.
    _AUDIOBLOCKSLIST* copy = AUDIOBLOCKSLIST_Create(0);
    EXPECT_EQ(AUDIOBLOCKSLIST_CopyAppendWithLinearTransform(list, 100, B, copy, -1.0f, 0.25f), B);
    EXPECT_EQ(copy->entries[0].gain, -2.0f);
    EXPECT_EQ(copy->entries[0].bias, -0.5f + 0.25f);
    const std::vector<float> c = readList(copy, 0, B);
    for (int64_t i = 0; i < B; ++i)
        ASSERT_EQ(c[size_t(i)], -2.0f * s[size_t(i + 100)] + -0.25f) << i;
    AUDIOBLOCKSLIST_Destroy(copy);
    AUDIOBLOCKSLIST_Destroy(list);
}

TEST_F(BlockLists, PointersOutsideTheListReadSilence) {
    const std::vector<float> s = samples(1000, 4);
    _AUDIOBLOCKSLIST* list = listOf(s);
    std::vector<float> out(300, 9.0f);
    ASSERT_EQ(AUDIOBLOCKSLIST_GetSamplesEx(list, out.data(), -100, 300, 0), 300);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 100), std::vector<float>(100, 0.0f));
    EXPECT_EQ(std::vector<float>(out.begin() + 100, out.end()),
              std::vector<float>(s.begin(), s.begin() + 200));
    ASSERT_EQ(AUDIOBLOCKSLIST_GetSamplesEx(list, out.data(), 900, 300, 0), 300);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 100),
              std::vector<float>(s.begin() + 900, s.end()));
    EXPECT_EQ(std::vector<float>(out.begin() + 100, out.end()), std::vector<float>(200, 0.0f));
    ASSERT_EQ(AUDIOBLOCKSLIST_GetSamplesEx(list, out.data(), 5000, 300, 0), 300);
    EXPECT_EQ(out, std::vector<float>(300, 0.0f));

    // 16-bit reads count the leading silence and the samples, not the trailing fill.
    std::vector<int16_t> w(300, 9);
    EXPECT_EQ(AUDIOBLOCKSLIST_GetSamples16Ex(list, w.data(), -50, 300, 0), 300);
    EXPECT_EQ(AUDIOBLOCKSLIST_GetSamples16Ex(list, w.data(), 900, 300, 0), 100);
    EXPECT_EQ(w[150], 0);

    // Consecutive reads from one pointer continue where the last stopped.
    _AUDIOPOINTER p;
    ASSERT_NE(AUDIOBLOCKSLIST_InitAudioPointer(list, &p, -10), nullptr);
    std::vector<float> a(60), b(60);
    AUDIOBLOCKSLIST_GetSamplesFromPointerEx(&p, a.data(), 60, 0);
    AUDIOBLOCKSLIST_GetSamplesFromPointerEx(&p, b.data(), 60, 0);
    EXPECT_EQ(b, std::vector<float>(s.begin() + 50, s.begin() + 110));
    AUDIOBLOCKSLIST_Destroy(list);
}

TEST_F(BlockLists, PointerMovesAcrossEntries) {
    _AUDIOBLOCKSLIST* list = listOf(samples(3 * B, 5));
    _AUDIOPOINTER p;
    ASSERT_NE(AUDIOBLOCKSLIST_InitAudioPointer(list, &p, B + 5), nullptr);
    EXPECT_EQ(p.index, 1);
    EXPECT_EQ(p.entryOffset, 5);
    EXPECT_EQ(AUDIOBLOCKSLIST_OffsetAudioPointer(&p, B), 1);
    EXPECT_EQ(p.index, 2);
    EXPECT_EQ(p.entryPosition + p.entryOffset, 2 * B + 5);
    EXPECT_EQ(AUDIOBLOCKSLIST_OffsetAudioPointer(&p, -(2 * B + 5)), 1);
    ASSERT_NE(p.entry, nullptr) << "moving back to the first sample stays on the list";
    EXPECT_EQ(p.entryPosition + p.entryOffset, 0);
    EXPECT_EQ(AUDIOBLOCKSLIST_OffsetAudioPointer(&p, -1), 1);
    EXPECT_EQ(p.entry, nullptr);
    EXPECT_EQ(AUDIOBLOCKSLIST_OffsetAudioPointer(&p, 1), 0) << "a pointer off the list stays off";
    ASSERT_NE(AUDIOBLOCKSLIST_InitAudioPointer(list, &p, 3 * B - 1), nullptr);
    AUDIOBLOCKSLIST_OffsetAudioPointer(&p, 1);
    EXPECT_EQ(p.entry, nullptr);
    _AUDIOBLOCKSLIST* none = AUDIOBLOCKSLIST_Create(4);
    EXPECT_EQ(AUDIOBLOCKSLIST_InitAudioPointer(none, &p, 0), nullptr);
    EXPECT_EQ(AUDIOBLOCKSLIST_NumBlocksInRange(none, 0, 10), 0);
    AUDIOBLOCKSLIST_Destroy(none);
    AUDIOBLOCKSLIST_Destroy(list);
}

TEST_F(BlockLists, InsertingAWholeBlockLeavesOneEmptyEntry) {
    const std::vector<float> s = samples(100, 6);
    const std::vector<float> ins = samples(B, 7);
    _AUDIOBLOCKSLIST* list = listOf(s);
    EXPECT_EQ(AUDIOBLOCKSLIST_InsertSamplesEx(list, ins.data(), 50, B, 0), B);
    EXPECT_EQ(list->count, 4);
    EXPECT_EQ(list->entries[2].length, 0);
    EXPECT_EQ(list->entries[2].block, nullptr);
    EXPECT_EQ(AUDIOBLOCKSLIST_Check(list), 1);
    std::vector<float> expect(s.begin(), s.begin() + 50);
    expect.insert(expect.end(), ins.begin(), ins.end());
    expect.insert(expect.end(), s.begin() + 50, s.end());
    EXPECT_EQ(readList(list, 0, list->numSamples), expect);
    AUDIOBLOCKSLIST_Destroy(list);
}

TEST_F(BlockLists, ReplacingWritesNewBlocksAndKeepsTheLength) {
    const std::vector<float> s = samples(3 * B, 8);
    _AUDIOBLOCKSLIST* list = listOf(s);
    _AUDIOBLOCK* first = list->entries[0].block;
    ASSERT_EQ(AUDIOBLOCKS_GetReference(first), first);
    const std::vector<float> r = samples(B + 10, 9);
    EXPECT_EQ(AUDIOBLOCKSLIST_ReplaceSamplesEx(list, r.data(), -10, B + 10, 0), B) << "clipped at the start";
    EXPECT_EQ(list->numSamples, 3 * B);
    EXPECT_EQ(AUDIOBLOCKSLIST_Check(list), 1);
    std::vector<float> expect(r.begin() + 10, r.end());
    expect.insert(expect.end(), s.begin() + B, s.end());
    EXPECT_EQ(readList(list, 0, 3 * B), expect);
    EXPECT_EQ(AUDIOBLOCKS_GetReferenceCount(first), 1) << "the replaced block lost the list's reference";
    EXPECT_EQ(AUDIOBLOCKSLIST_ReplaceSamplesEx(list, r.data(), 3 * B + 1, 10, 0), 0);
    AUDIOBLOCKS_Delete(first);
    AUDIOBLOCKSLIST_Destroy(list);
}

TEST_F(BlockLists, ReverseSwapsEntriesAndRenumbers) {
    const std::vector<float> s = samples(2 * B + 100, 10);
    _AUDIOBLOCKSLIST* list = listOf(s);
    EXPECT_EQ(AUDIOBLOCKSLIST_Reverse(list), 1);
    EXPECT_EQ(AUDIOBLOCKSLIST_Check(list), 1);
    EXPECT_EQ(list->entries[0].length, 100);
    std::vector<float> expect(s.begin() + 2 * B, s.end());
    expect.insert(expect.end(), s.begin() + B, s.begin() + 2 * B);
    expect.insert(expect.end(), s.begin(), s.begin() + B);
    EXPECT_EQ(readList(list, 0, list->numSamples), expect);
    AUDIOBLOCKSLIST_Destroy(list);
}

TEST_F(BlockLists, InsertionPointerOpensEmptyEntriesInsideAnEntry) {
    const std::vector<float> s = samples(B, 11);
    _AUDIOBLOCKSLIST* list = listOf(s);
    _AUDIOBLOCK* block = list->entries[0].block;
    _AUDIOPOINTER p;
    ASSERT_NE(AUDIOBLOCKLIST_StartInsertionPointer(list, &p, 300, 2), nullptr);
    EXPECT_EQ(p.index, 1);
    EXPECT_EQ(p.entryPosition, 300);
    EXPECT_EQ(list->count, 4);
    EXPECT_EQ(list->entries[1].length, 0);
    EXPECT_EQ(list->entries[3].offset, 300);
    EXPECT_EQ(AUDIOBLOCKS_GetReferenceCount(block), 2);
    EXPECT_EQ(AUDIOBLOCKSLIST_Check(list), 1);
    EXPECT_EQ(readList(list, 0, B), s);
    // At the very end the second half is empty and holds no reference.
    ASSERT_NE(AUDIOBLOCKLIST_StartInsertionPointer(list, &p, B, 1), nullptr);
    EXPECT_EQ(AUDIOBLOCKS_GetReferenceCount(block), 2);
    EXPECT_EQ(AUDIOBLOCKSLIST_Check(list), 1);
    AUDIOBLOCKSLIST_Destroy(list);
}

TEST_F(BlockLists, WritersReportProgressAndStopWhenRefused) {
    const std::vector<float> s = samples(40 * B, 12);
    const uint64_t sender = ZKNOTIFY_GetUniqID();
    {
        NoticeCounter start(AUDIOBLOCKSLIST_NOTIFY_APPEND), progress(AUDIOBLOCKSLIST_NOTIFY_PROGRESS),
            end(AUDIOBLOCKSLIST_NOTIFY_END);
        _AUDIOBLOCKSLIST* list = AUDIOBLOCKSLIST_Create(0);
        EXPECT_EQ(AUDIOBLOCKSLIST_AppendSamplesEx(list, s.data(), int64_t(s.size()), sender),
                  int64_t(s.size()));
        EXPECT_EQ(start.count(), 1);
        EXPECT_GE(progress.count(), 39);
        EXPECT_EQ(end.count(), 1);
        AUDIOBLOCKSLIST_Destroy(list);
    }
    {
        NoticeCounter refuse(AUDIOBLOCKSLIST_NOTIFY_PROGRESS, 0), end(AUDIOBLOCKSLIST_NOTIFY_END);
        _AUDIOBLOCKSLIST* list = AUDIOBLOCKSLIST_Create(0);
        EXPECT_EQ(AUDIOBLOCKSLIST_AppendSamplesEx(list, s.data(), int64_t(s.size()), sender), -1);
        EXPECT_EQ(end.count(), 1);
        EXPECT_EQ(AUDIOBLOCKSLIST_Check(list), 1) << "what was written stays consistent";
        EXPECT_LT(list->numSamples, int64_t(s.size()));
        std::vector<float> out(size_t(list->numSamples));
        EXPECT_EQ(AUDIOBLOCKSLIST_GetSamplesEx(list, out.data(), 0, list->numSamples, sender), -1);
        AUDIOBLOCKSLIST_Destroy(list);
    }
    {
        NoticeCounter anyKind(AUDIOBLOCKSLIST_NOTIFY_APPEND);
        _AUDIOBLOCKSLIST* list = listOf(std::vector<float>(s.begin(), s.begin() + 100));
        EXPECT_EQ(anyKind.count(), 0) << "no sender, no notices";
        AUDIOBLOCKSLIST_Destroy(list);
    }
}

TEST_F(BlockLists, BadArgumentsFailCleanly) {
    _AUDIOBLOCKSLIST* list = listOf(samples(500, 13));
    _AUDIOBLOCKSLIST* dst = AUDIOBLOCKSLIST_Create(0);
    std::vector<float> buf(10);
    EXPECT_EQ(AUDIOBLOCKSLIST_CopyAppend(list, -1, 10, dst), 0);
    EXPECT_EQ(AUDIOBLOCKSLIST_CopyAppend(list, 501, 10, dst), 0);
    EXPECT_EQ(AUDIOBLOCKSLIST_CopyAppend(nullptr, 0, 10, dst), 0);
    EXPECT_EQ(AUDIOBLOCKSLIST_CopyAppendWithLinearTransform(list, 0, -5, dst, 1.0f, 0.0f), 0);
    _AUDIOPOINTER before;
    AUDIOBLOCKSLIST_InitAudioPointer(list, &before, -20);
    EXPECT_EQ(AUDIOBLOCKSLIST_CopyAppendFromPointerEx(&before, 10, dst, 1.0f, 0.0f), 0);
    EXPECT_EQ(AUDIOBLOCKSLIST_GetSamplesEx(list, nullptr, 0, 10, 0), 0);
    EXPECT_EQ(AUDIOBLOCKSLIST_GetSamplesEx(list, buf.data(), 0, -1, 0), 0);
    EXPECT_EQ(AUDIOBLOCKSLIST_SplitList(nullptr, 10), -1);
    EXPECT_EQ(AUDIOBLOCKSLIST_InsertBlocks(list, -1, 2), 0);
    EXPECT_EQ(AUDIOBLOCKSLIST_InsertBlocks(list, 0, 0), 0);
    EXPECT_EQ(AUDIOBLOCKSLIST_RemoveBlocks(list, 0, 0), 0);
    EXPECT_EQ(AUDIOBLOCKSLIST_AppendSamplesEx(list, nullptr, 10, 0), 0);
    EXPECT_EQ(AUDIOBLOCKSLIST_InsertSamplesEx(list, buf.data(), 0, -3, 0), 0);
    EXPECT_EQ(AUDIOBLOCKSLIST_Check(nullptr), 0);
    EXPECT_EQ(dst->count, 0);
    EXPECT_EQ(AUDIOBLOCKSLIST_Check(list), 1);
    // A list whose positions were broken by hand fails the check.
    list->entries[0].position = 3;
    EXPECT_EQ(AUDIOBLOCKSLIST_Check(list), 0);
    list->entries[0].position = 0;
    AUDIOBLOCKSLIST_Destroy(dst);
    AUDIOBLOCKSLIST_Destroy(list);
}

TEST_F(BlockLists, EmptyEntriesAtTheFrontAndRemovalKeepTheList) {
    const std::vector<float> s = samples(B + 3, 14);
    _AUDIOBLOCKSLIST* list = listOf(s);
    EXPECT_EQ(AUDIOBLOCKSLIST_OffsetBlocks(list, 3), 1);
    EXPECT_EQ(list->count, 5);
    EXPECT_EQ(AUDIOBLOCKSLIST_Check(list), 1);
    EXPECT_EQ(readList(list, 0, B + 3), s);
    _AUDIOBLOCKSLIST* copy = AUDIOBLOCKSLIST_Create(0);
    EXPECT_EQ(AUDIOBLOCKSLIST_CopyAppend(list, 0, B + 3, copy), B + 3);
    EXPECT_EQ(copy->count, 2) << "empty entries are not copied";
    EXPECT_EQ(AUDIOBLOCKSLIST_RemoveBlocks(list, 0, 3), 3);
    EXPECT_EQ(list->count, 2);
    EXPECT_EQ(AUDIOBLOCKSLIST_Check(list), 1);
    EXPECT_EQ(AUDIOBLOCKSLIST_InsertBlocks(list, 99, 2), 2) << "index clamped to the end";
    EXPECT_EQ(list->entries[3].position, B + 3);
    EXPECT_EQ(AUDIOBLOCKSLIST_Check(list), 1);
    EXPECT_EQ(AUDIOBLOCKSLIST_Desactive(list), 1);
    AUDIOBLOCKSLIST_Destroy(copy);
    AUDIOBLOCKSLIST_Destroy(list);
}

// At shutdown the cache may stop before the last lists go; their blocks went with it.
TEST_F(BlockLists, AListThatOutlivesTheCacheIsDestroyedWithoutTouchingItsBlocks) {
    _AUDIOBLOCKSLIST* list = listOf(samples(3 * B, 15));
    AUDIOBLOCKS_Finalize();
    EXPECT_EQ(AUDIOBLOCKSLIST_Destroy(list), 1);
}

// ---- randomized edits against a model -----------------------------------------------------------

struct Sample {
    float raw;
    float gain;
    float bias;
};

float value(const Sample& s) {
    return s.gain * s.raw + s.bias;
}

class Model {
  public:
    explicit Model(unsigned seed) : gen_(seed) {}
    int64_t pick(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(gen_); }
    std::vector<float> fresh(int64_t n) { return samples(n, unsigned(gen_())); }
    std::mt19937& gen() { return gen_; }
    std::vector<Sample> v;

  private:
    std::mt19937 gen_;
};

std::vector<Sample> rawSamples(const std::vector<float>& s) {
    std::vector<Sample> out;
    for (float x : s)
        out.push_back({x, 1.0f, 0.0f});
    return out;
}

// The list's samples and entry statistics agree with the model.
void expectMatches(_AUDIOBLOCKSLIST* list, const std::vector<Sample>& model) {
    ASSERT_EQ(AUDIOBLOCKSLIST_Check(list), 1);
    ASSERT_EQ(list->numSamples, int64_t(model.size()));
    if (model.empty()) return;
    const std::vector<float> read = readList(list, 0, int64_t(model.size()));
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(read[i], value(model[i])) << "sample " << i;
    for (int64_t i = 0; i < list->count; ++i) {
        const _AUDIOBLOCKSLISTENTRY& e = list->entries[i];
        if (e.length == 0) continue;
        float lo = FLT_MAX, hi = -FLT_MAX;
        double sum = 0;
        for (int64_t k = e.position; k < e.position + e.length; ++k) {
            lo = std::min(lo, model[size_t(k)].raw);
            hi = std::max(hi, model[size_t(k)].raw);
            sum += model[size_t(k)].raw;
            ASSERT_EQ(model[size_t(k)].gain, e.gain);
            ASSERT_EQ(model[size_t(k)].bias, e.bias);
        }
        ASSERT_EQ(e.minValue, lo) << "entry " << i;
        ASSERT_EQ(e.maxValue, hi) << "entry " << i;
        ASSERT_NEAR(e.sum, sum, 1e-3) << "entry " << i;
    }
}

// Pieces of `from` appended into a new list, as the signal edits build them.
_AUDIOBLOCKSLIST* assemble(std::initializer_list<std::tuple<_AUDIOBLOCKSLIST*, int64_t, int64_t>> pieces) {
    _AUDIOBLOCKSLIST* out = AUDIOBLOCKSLIST_Create(0);
    for (auto [src, from, n] : pieces) {
        if (n <= 0) continue;
        AUDIOBLOCKSLIST_RequestCapacityEx(out, AUDIOBLOCKSLIST_NumBlocksInRange(src, from, from + n - 1), 0);
        EXPECT_EQ(AUDIOBLOCKSLIST_CopyAppend(src, from, n, out), n);
    }
    return out;
}

TEST_F(BlockLists, RandomEditsAgreeWithAVectorModel) {
    Model m(20240611);
    _AUDIOBLOCKSLIST* list = AUDIOBLOCKSLIST_Create(0);
    const float gains[] = {0.5f, -1.0f, 1.25f, 0.8f};
    const float biases[] = {0.0f, 0.25f, -0.125f};
    for (int step = 0; step < 300; ++step) {
        const int64_t len = int64_t(m.v.size());
        int op = int(m.pick(0, 10));
        if (len > 120000) op = 3; // keep it short: cut
        if (len == 0) op = 0;
        SCOPED_TRACE(testing::Message() << "step " << step << " op " << op << " length " << len);
        switch (op) {
        case 0: { // append
            const std::vector<float> s = m.fresh(m.pick(1, 3 * B));
            ASSERT_EQ(AUDIOBLOCKSLIST_AppendSamplesEx(list, s.data(), int64_t(s.size()), 0),
                      int64_t(s.size()));
            const auto add = rawSamples(s);
            m.v.insert(m.v.end(), add.begin(), add.end());
            break;
        }
        case 1: { // insert
            const std::vector<float> s = m.fresh(m.pick(1, 2 * B));
            const int64_t at = m.pick(0, len);
            ASSERT_EQ(AUDIOBLOCKSLIST_InsertSamplesEx(list, s.data(), at, int64_t(s.size()), 0),
                      int64_t(s.size()));
            const auto add = rawSamples(s);
            m.v.insert(m.v.begin() + at, add.begin(), add.end());
            break;
        }
        case 2: { // replace
            const int64_t at = m.pick(0, len - 1);
            const std::vector<float> s = m.fresh(m.pick(1, std::min<int64_t>(len - at, 2 * B)));
            ASSERT_EQ(AUDIOBLOCKSLIST_ReplaceSamplesEx(list, s.data(), at, int64_t(s.size()), 0),
                      int64_t(s.size()));
            const auto add = rawSamples(s);
            std::copy(add.begin(), add.end(), m.v.begin() + at);
            break;
        }
        case 3: { // cut
            const int64_t lo = m.pick(0, len - 1), hi = m.pick(lo + 1, std::min(len, lo + 4 * B));
            _AUDIOBLOCKSLIST* clip = assemble({{list, lo, hi - lo}});
            expectMatches(clip, std::vector<Sample>(m.v.begin() + lo, m.v.begin() + hi));
            _AUDIOBLOCKSLIST* rest = assemble({{list, 0, lo}, {list, hi, len - hi}});
            AUDIOBLOCKSLIST_Destroy(clip);
            AUDIOBLOCKSLIST_Destroy(list);
            list = rest;
            m.v.erase(m.v.begin() + lo, m.v.begin() + hi);
            break;
        }
        case 4: { // paste a copy of a range somewhere
            const int64_t lo = m.pick(0, len - 1), hi = m.pick(lo + 1, std::min(len, lo + 3 * B));
            const int64_t at = m.pick(0, len);
            _AUDIOBLOCKSLIST* clip = assemble({{list, lo, hi - lo}});
            _AUDIOBLOCKSLIST* pasted = assemble({{list, 0, at}, {clip, 0, hi - lo}, {list, at, len - at}});
            AUDIOBLOCKSLIST_Destroy(clip);
            AUDIOBLOCKSLIST_Destroy(list);
            list = pasted;
            const std::vector<Sample> piece(m.v.begin() + lo, m.v.begin() + hi);
            m.v.insert(m.v.begin() + at, piece.begin(), piece.end());
            break;
        }
        case 5: { // gain and bias on a range
            const int64_t lo = m.pick(0, len - 1), hi = m.pick(lo + 1, len);
            const float a = gains[m.pick(0, 3)], b = biases[m.pick(0, 2)];
            _AUDIOBLOCKSLIST* out = assemble({{list, 0, lo}});
            ASSERT_EQ(AUDIOBLOCKSLIST_CopyAppendWithLinearTransform(list, lo, hi - lo, out, a, b), hi - lo);
            AUDIOBLOCKSLIST_RequestCapacityEx(out, list->count, 0);
            ASSERT_EQ(AUDIOBLOCKSLIST_CopyAppend(list, hi, len - hi, out), len - hi);
            AUDIOBLOCKSLIST_Destroy(list);
            list = out;
            for (int64_t i = lo; i < hi; ++i) {
                Sample& s = m.v[size_t(i)];
                s.gain = a * s.gain;
                s.bias = a * s.bias + b;
            }
            break;
        }
        case 6: { // whole-list transform
            const float a = gains[m.pick(0, 3)], b = biases[m.pick(0, 2)];
            AUDIOBLOCKS_ApplyLinearTransform(list, a, b);
            for (Sample& s : m.v) {
                s.gain = s.gain * a;
                s.bias = s.bias * a + b;
            }
            break;
        }
        case 7: { // silence
            const int64_t n = m.pick(1, 2 * B);
            ASSERT_EQ(AUDIOBLOCKSLIST_ZeroAppend(list, n), n);
            m.v.insert(m.v.end(), size_t(n), Sample{0.0f, 1.0f, 0.0f});
            break;
        }
        case 8: // split
            ASSERT_GE(AUDIOBLOCKSLIST_SplitList(list, m.pick(0, len)), 0);
            break;
        case 9: { // empty entries for a pipe, then dropped again
            _AUDIOPOINTER p;
            ASSERT_NE(AUDIOBLOCKLIST_StartInsertionPointer(list, &p, m.pick(0, len), 2), nullptr);
            break;
        }
        case 10: { // copy the whole list into itself
            ASSERT_EQ(AUDIOBLOCKSLIST_CopyAppend(list, 0, len, list), len);
            const std::vector<Sample> copy = m.v;
            m.v.insert(m.v.end(), copy.begin(), copy.end());
            break;
        }
        }
        expectMatches(list, m.v);
        if (HasFatalFailure()) break;
    }
    AUDIOBLOCKSLIST_Destroy(list);
}

} // namespace
