// Float-key index sort, descriptor trimming and millisecond stamps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ctime>
#include <random>
#include <utility>
#include <vector>

#include "zavokit/zk_mem.h"
#include "zavokit/zk_textfile.h"
#include "zavokit/zk_time.h"

namespace {

struct Items {
    std::vector<float> key;
    std::vector<int> tag;
    int swaps = 0;
    static float keyOf(void* c, int i) { return static_cast<Items*>(c)->key[i]; }
    static void swap(void* c, int a, int b) {
        auto* s = static_cast<Items*>(c);
        std::swap(s->key[a], s->key[b]);
        std::swap(s->tag[a], s->tag[b]);
        ++s->swaps;
    }
};

TEST(SortFloat, DescendingKeysMoveTheirItems) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> in, out;
    } cases[] = {
        {{}, {}},
        {{1}, {1}},
        {{-3, -1, -2}, {-1, -2, -3}},
        {{1, nan, 5, 5, 2}, {5, 5, 2, 1, nan}},
        {{9, 8, 7}, {9, 8, 7}},
    };
    for (const Case& c : cases) {
        Items s{c.in, {}};
        for (size_t i = 0; i < c.in.size(); ++i)
            s.tag.push_back(static_cast<int>(c.in[i] * 10));
        ASSERT_EQ(ZKSORT_GenericSortFloat(&s, 0, static_cast<int>(c.in.size()) - 1, Items::keyOf, Items::swap), 1);
        ASSERT_EQ(s.key.size(), c.out.size());
        for (size_t i = 0; i < c.out.size(); ++i) {
            if (std::isnan(c.out[i])) {
                EXPECT_TRUE(std::isnan(s.key[i]));
                continue;
            }
            EXPECT_EQ(s.key[i], c.out[i]) << i;
            EXPECT_EQ(s.tag[i], static_cast<int>(c.out[i] * 10)) << "item moved with its key";
        }
    }
    // At most one swap per item; an ordered range is left alone.
    Items big;
    std::mt19937 rng(5);
    for (int i = 0; i < 5000; ++i) {
        big.key.push_back(static_cast<float>(rng() % 100000));
        big.tag.push_back(static_cast<int>(big.key.back()));
    }
    ASSERT_TRUE(ZKSORT_GenericSortFloat(&big, 0, 4999, Items::keyOf, Items::swap));
    EXPECT_LE(big.swaps, 5000);
    for (int i = 1; i < 5000; ++i) {
        EXPECT_GE(big.key[i - 1], big.key[i]);
        EXPECT_EQ(big.tag[i], static_cast<int>(big.key[i]));
    }
    big.swaps = 0;
    ZKSORT_GenericSortFloat(&big, 0, 4999, Items::keyOf, Items::swap);
    EXPECT_EQ(big.swaps, 0);
    // A sub-range only.
    Items part{{1, 3, 2, 0}, {0, 0, 0, 0}};
    ZKSORT_GenericSortFloat(&part, 1, 2, Items::keyOf, Items::swap);
    EXPECT_EQ(part.key, (std::vector<float>{1, 3, 2, 0}));
    EXPECT_EQ(ZKSORT_GenericSortFloat(&part, 2, 0, Items::keyOf, Items::swap), 0);
    EXPECT_EQ(ZKSORT_GenericSortFloat(&part, 0, 1, nullptr, Items::swap), 0);
}

TEST(SortFloat, TrimAndStamps) {
    EXPECT_EQ(ZKMEM_FreeUnusedMemory(nullptr), 0);
    _ZKMEMDESCR* m = ZKMEM_CreateMemDescrEx("trim", 0, 0);
    std::vector<void*> blocks;
    for (int i = 0; i < 1000; ++i)
        blocks.push_back(ZKMEM_NewEx(m, 8, 0));
    for (int i = 1; i < 1000; ++i)
        ZKMEM_Delete(m, blocks[i]);
    EXPECT_EQ(ZKMEM_FreeUnusedMemory(m), 1);
    EXPECT_EQ(ZKMEM_SizeInMemory(m), 8);
    EXPECT_EQ(ZKMEM_Delete(m, blocks[0]), 1);
    ZKMEM_DisposeMemDescr(m);

    const uint64_t a = ZKUTILS_GetTimestamp();
    struct timespec pause {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    const uint64_t b = ZKUTILS_GetTimestamp();
    EXPECT_GE(b - a, 19u);
    EXPECT_LT(b - a, 5000u);
}

} // namespace
