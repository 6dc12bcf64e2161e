#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "zavokit/zk_list.h"
#include "zavokit/zk_mem.h"

namespace {

struct Item {
    int key;
    int id;
};

int orderByKey(void* a, void* b) {
    const int x = static_cast<Item*>(a)->key, y = static_cast<Item*>(b)->key;
    return x < y ? -1 : x > y ? 1 : 0;
}

int sameId(void* a, void* b) {
    return static_cast<Item*>(a)->id == static_cast<Item*>(b)->id ? 0 : 1;
}

int keyVersusItem(const void* key, void* item) {
    const int k = *static_cast<const int*>(key), v = static_cast<Item*>(item)->key;
    return k < v ? -1 : k > v ? 1 : 0;
}

std::vector<Item*> forward(_ZKLIST* list) {
    std::vector<Item*> out;
    _ZKLISTITERATOR* it = ZKLIST_IteratorStart(list);
    while (void* d = ZKLIST_IteratorNextData(it))
        out.push_back(static_cast<Item*>(d));
    ZKLIST_IteratorEnd(it);
    return out;
}

std::vector<Item*> backward(_ZKLIST* list) {
    std::vector<Item*> out;
    _ZKLISTITERATOR* it = ZKLIST_IteratorStartAtEnd(list);
    while (void* d = ZKLIST_IteratorPrevData(it))
        out.push_back(static_cast<Item*>(d));
    ZKLIST_IteratorEnd(it);
    return out;
}

struct List {
    _ZKMEMDESCR* descr = ZKMEM_CreateMemDescrEx("list-test", 0, 0);
    _ZKLIST* list = ZKLIST_CreateEx(descr, sameId, orderByKey);
    ~List() {
        ZKLIST_DestroyEx(list);
        ZKMEM_DisposeMemDescr(descr);
    }
};

} // namespace

TEST(List, SortedInsertKeepsOrderAndArrivalOrderOfEqualKeysAcrossBlocks) {
    List l;
    // Enough items to fill and split many blocks, in random order, with many equal keys.
    std::mt19937 rng(7);
    std::vector<Item> items(5000);
    for (int i = 0; i < 5000; ++i)
        items[i] = {static_cast<int>(rng() % 700), i};
    for (auto& item : items)
        ASSERT_EQ(ZKLIST_InsertSorted(l.list, &item), 1);
    ASSERT_EQ(ZKLIST_Count(l.list), 5000);

    std::vector<Item> expected = items;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Item& a, const Item& b) { return a.key < b.key; });
    std::vector<Item*> got = forward(l.list);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i]->id, expected[i].id) << i;

    std::vector<Item*> back = backward(l.list);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, got);
    EXPECT_EQ(ZKLIST_GetAt(l.list, 4321), got[4321]);
    EXPECT_EQ(ZKLIST_GetAt(l.list, 5000), nullptr);
    EXPECT_EQ(ZKLIST_GetAt(l.list, -1), nullptr);
}

TEST(List, FindAndRemoveUseTheEqualityAndAnswerTheStoredItem) {
    List l;
    Item a{1, 10}, b{2, 20}, c{3, 30};
    Item lookAlike{99, 20}; // same id as b: equal for the list
    for (Item* i : {&c, &a, &b})
        ZKLIST_InsertSorted(l.list, i);
    EXPECT_EQ(ZKLIST_Find(l.list, &lookAlike), &b);
    EXPECT_EQ(ZKLIST_Remove(l.list, &lookAlike), &b);
    EXPECT_EQ(ZKLIST_Find(l.list, &b), nullptr);
    EXPECT_EQ(ZKLIST_Remove(l.list, &b), nullptr);
    EXPECT_EQ(ZKLIST_Count(l.list), 2);
    EXPECT_EQ(ZKLIST_Pop(l.list), &a);
    EXPECT_EQ(ZKLIST_Pop(l.list), &c);
    EXPECT_EQ(ZKLIST_Pop(l.list), nullptr);
    EXPECT_EQ(ZKLIST_Count(l.list), 0);
}

TEST(List, RemovingEverythingAcrossBlocksLeavesAUsableList) {
    List l;
    std::vector<Item> items(2000);
    for (int i = 0; i < 2000; ++i) {
        items[i] = {i, i};
        ZKLIST_Append(l.list, &items[i]);
    }
    // Remove every other item, then the rest from the back.
    for (int i = 0; i < 2000; i += 2)
        ASSERT_EQ(ZKLIST_Remove(l.list, &items[i]), &items[i]);
    std::vector<Item*> got = forward(l.list);
    ASSERT_EQ(got.size(), 1000u);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i]->id, static_cast<int>(2 * i + 1));
    for (int i = 1999; i > 0; i -= 2)
        ASSERT_EQ(ZKLIST_Remove(l.list, &items[i]), &items[i]);
    EXPECT_EQ(ZKLIST_Count(l.list), 0);
    EXPECT_TRUE(forward(l.list).empty());
    EXPECT_TRUE(backward(l.list).empty());
    Item again{5, 5};
    EXPECT_EQ(ZKLIST_InsertSorted(l.list, &again), 1);
    EXPECT_EQ(forward(l.list), std::vector<Item*>{&again});
}

TEST(List, SeekPlacesTheIteratorBetweenSmallerAndLargerKeys) {
    List l;
    std::vector<Item> items(3000);
    for (int i = 0; i < 3000; ++i) {
        items[i] = {i * 2, i}; // even keys 0..5998
        ZKLIST_Append(l.list, &items[i]);
    }
    struct Case {
        int key;
        int next; // key of NextData, -1 for null
        int prev; // key of PrevData, -1 for null
    };
    for (const Case c : {Case{0, 0, -1}, Case{-5, 0, -1}, Case{1, 2, 0}, Case{1024, 1024, 1022},
                         Case{1025, 1026, 1024}, Case{5998, 5998, 5996}, Case{5999, -1, 5998}}) {
        for (bool goNext : {true, false}) {
            _ZKLISTITERATOR* it = ZKLIST_IteratorStart(l.list);
            ASSERT_EQ(ZKLIST_IteratorSeek(it, &c.key, keyVersusItem), 1);
            auto* got =
                static_cast<Item*>(goNext ? ZKLIST_IteratorNextData(it) : ZKLIST_IteratorPrevData(it));
            const int want = goNext ? c.next : c.prev;
            EXPECT_EQ(got ? got->key : -1, want) << c.key << (goNext ? " next" : " prev");
            ZKLIST_IteratorEnd(it);
        }
    }
}

TEST(List, IteratorTurnsAroundAndStopsAfterAChange) {
    List l;
    Item a{1, 1}, b{2, 2}, c{3, 3};
    for (Item* i : {&a, &b, &c})
        ZKLIST_Append(l.list, i);
    _ZKLISTITERATOR* it = ZKLIST_IteratorStart(l.list);
    EXPECT_EQ(ZKLIST_IteratorPrevData(it), nullptr);
    EXPECT_EQ(ZKLIST_IteratorNextData(it), &a);
    EXPECT_EQ(ZKLIST_IteratorNextData(it), &b);
    EXPECT_EQ(ZKLIST_IteratorPrevData(it), &a); // the item before the current one
    EXPECT_EQ(ZKLIST_IteratorNextData(it), &b);
    EXPECT_EQ(ZKLIST_IteratorNextData(it), &c);
    EXPECT_EQ(ZKLIST_IteratorNextData(it), nullptr);
    EXPECT_EQ(ZKLIST_IteratorPrevData(it), &c);
    Item d{4, 4};
    ZKLIST_Append(l.list, &d);
    EXPECT_EQ(ZKLIST_IteratorPrevData(it), nullptr); // changed list: the iterator is spent
    EXPECT_EQ(ZKLIST_IteratorNextData(it), nullptr);
    ZKLIST_IteratorEnd(it);
}

TEST(List, NullArgumentsAndListsWithoutFunctions) {
    EXPECT_EQ(ZKLIST_InsertSorted(nullptr, nullptr), 0);
    EXPECT_EQ(ZKLIST_Count(nullptr), 0);
    EXPECT_EQ(ZKLIST_Find(nullptr, nullptr), nullptr);
    EXPECT_EQ(ZKLIST_IteratorStart(nullptr), nullptr);
    EXPECT_EQ(ZKLIST_IteratorNextData(nullptr), nullptr);
    EXPECT_EQ(ZKLIST_DestroyEx(nullptr), 0);

    // Without functions: pointer identity, and InsertSorted appends.
    _ZKLIST* list = ZKLIST_Create();
    Item a{2, 1}, b{1, 1};
    EXPECT_EQ(ZKLIST_InsertSorted(list, &a), 1);
    EXPECT_EQ(ZKLIST_InsertSorted(list, &b), 1);
    EXPECT_EQ(ZKLIST_InsertSorted(list, nullptr), 0);
    EXPECT_EQ(forward(list), (std::vector<Item*>{&a, &b}));
    Item copy = a;
    EXPECT_EQ(ZKLIST_Find(list, &copy), nullptr);
    EXPECT_EQ(ZKLIST_Find(list, &b), &b);
    EXPECT_EQ(ZKLIST_DestroyEx(list), 1);
}

TEST(List, UserDataIsFreedWhenReplacedAndWithTheList) {
    static int freed = 0;
    freed = 0;
    auto freeInt = [](void* p) {
        ++freed;
        delete static_cast<int*>(p);
    };
    _ZKLIST* list = ZKLIST_Create();
    ZKLIST_SetUserData(list, new int(1), freeInt);
    EXPECT_EQ(*static_cast<int*>(ZKLIST_GetUserData(list)), 1);
    ZKLIST_SetUserData(list, new int(2), freeInt);
    EXPECT_EQ(freed, 1);
    ZKLIST_DestroyEx(list);
    EXPECT_EQ(freed, 2);
}

TEST(List, DisposingTheDescriptorFreesAListNeverDestroyed) {
    _ZKMEMDESCR* descr = ZKMEM_CreateMemDescrEx("list-owned", 0, 0);
    _ZKLIST* list = ZKLIST_CreateEx(descr, nullptr, nullptr);
    std::vector<Item> items(1500);
    for (auto& i : items)
        ZKLIST_Append(list, &i);
    EXPECT_GT(ZKMEM_SizeInMemory(descr), 1500 * static_cast<int64_t>(sizeof(void*)));
    const uint64_t changes = ZKLIST_ChangeCount(list);
    ZKLIST_Clear(list);
    EXPECT_GT(ZKLIST_ChangeCount(list), changes);
    EXPECT_EQ(ZKLIST_Count(list), 0);
    for (auto& i : items)
        ZKLIST_Append(list, &i);
    EXPECT_EQ(ZKMEM_DisposeMemDescr(descr), 1); // leak checkers see nothing left
}

TEST(List, WordsOfAText) {
    const struct {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {{"  one two\tthree\nfour  ", {"one", "two", "three", "four"}}, {"", {}}, {"   ", {}}, {"x", {"x"}}};
    for (const auto& c : cases) {
        _ZKMEMDESCR* descr = ZKMEM_CreateMemDescrEx("words", 0, 0);
        char** list = CreateStringListFromString(descr, c.text);
        ASSERT_NE(list, nullptr) << c.text;
        ASSERT_EQ(GetStringListLength(list), static_cast<int>(c.words.size()));
        for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(c.words[i], list[i]);
        EXPECT_EQ(ZKMEM_DisposeMemDescr(descr), 1);
    }
    EXPECT_EQ(CreateStringListFromString(nullptr, nullptr), nullptr);
}
