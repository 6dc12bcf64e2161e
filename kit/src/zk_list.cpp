// Ordered pointer lists stored as a table of fixed-size blocks: sorted insertion and seeking are
// binary searches, and an insertion moves at most one block's items.
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "zavokit/zk_debug.h"
#include "zavokit/zk_list.h"

namespace {

constexpr int32_t kBlockItems = 512;

struct Block {
    int32_t count;
    void* items[kBlockItems];
};

} // namespace

struct _ZKLIST {
    _ZKMEMDESCR* descr;
    ZKLIST_EQUALFUNC equal;
    ZKLIST_ORDERFUNC order;
    Block** blocks;
    int64_t numBlocks;
    int64_t blockCapacity;
    int64_t count;
    uint64_t changes;
    void* userData;
    ZKLIST_FREEFUNC freeUserData;
};

struct _ZKLISTITERATOR {
    _ZKLIST* list;
    uint64_t changes; // the list's change count when the iterator was started
    bool onItem;      // standing on item (block, index), else in the gap before it
    int64_t block;
    int32_t index;
};

namespace {

void* allocate(_ZKMEMDESCR* descr, size_t bytes) {
    if (descr) return ZKMEM_NewEx(descr, static_cast<int64_t>(bytes), 0);
    return std::calloc(1, bytes);
}

void release(_ZKMEMDESCR* descr, void* p) {
    if (!p) return;
    if (descr)
        ZKMEM_Delete(descr, p);
    else
        std::free(p);
}

bool same(const _ZKLIST* list, void* a, void* b) {
    return list->equal ? list->equal(a, b) == 0 : a == b;
}

// Makes room for one more block pointer in the table.
bool growTable(_ZKLIST* list) {
    if (list->numBlocks < list->blockCapacity) return true;
    const int64_t capacity = list->blockCapacity ? list->blockCapacity * 2 : 8;
    auto** table =
        static_cast<Block**>(allocate(list->descr, sizeof(Block*) * static_cast<size_t>(capacity)));
    if (!table) return false;
    if (list->numBlocks)
        std::memcpy(table, list->blocks, sizeof(Block*) * static_cast<size_t>(list->numBlocks));
    release(list->descr, list->blocks);
    list->blocks = table;
    list->blockCapacity = capacity;
    return true;
}

// Inserts a new empty block at table position b.
Block* addBlock(_ZKLIST* list, int64_t b) {
    if (!growTable(list)) return nullptr;
    auto* block = static_cast<Block*>(allocate(list->descr, sizeof(Block)));
    if (!block) return nullptr;
    std::memmove(list->blocks + b + 1, list->blocks + b,
                 sizeof(Block*) * static_cast<size_t>(list->numBlocks - b));
    list->blocks[b] = block;
    ++list->numBlocks;
    return block;
}

void dropBlock(_ZKLIST* list, int64_t b) {
    release(list->descr, list->blocks[b]);
    std::memmove(list->blocks + b, list->blocks + b + 1,
                 sizeof(Block*) * static_cast<size_t>(list->numBlocks - b - 1));
    --list->numBlocks;
}

// Inserts data before item i of block b (i may equal the block's count; b may equal numBlocks
// only when i is 0, meaning the end of the list).
bool insertAt(_ZKLIST* list, int64_t b, int32_t i, void* data) {
    if (b == list->numBlocks) {
        if (b > 0 && list->blocks[b - 1]->count < kBlockItems) {
            Block* last = list->blocks[b - 1];
            last->items[last->count++] = data;
            ++list->count;
            ++list->changes;
            return true;
        }
        if (!addBlock(list, b)) return false;
        i = 0;
    }
    Block* block = list->blocks[b];
    if (block->count == kBlockItems) {
        // Split in halves; the new item goes into the half that holds its place.
        Block* right = addBlock(list, b + 1);
        if (!right) return false;
        block = list->blocks[b];
        const int32_t keep = kBlockItems / 2;
        right->count = block->count - keep;
        std::memcpy(right->items, block->items + keep, sizeof(void*) * static_cast<size_t>(right->count));
        block->count = keep;
        if (i > keep) {
            block = right;
            i -= keep;
        }
    }
    std::memmove(block->items + i + 1, block->items + i,
                 sizeof(void*) * static_cast<size_t>(block->count - i));
    block->items[i] = data;
    ++block->count;
    ++list->count;
    ++list->changes;
    return true;
}

void* removeAt(_ZKLIST* list, int64_t b, int32_t i) {
    Block* block = list->blocks[b];
    void* data = block->items[i];
    std::memmove(block->items + i, block->items + i + 1,
                 sizeof(void*) * static_cast<size_t>(block->count - i - 1));
    if (--block->count == 0) dropBlock(list, b);
    --list->count;
    ++list->changes;
    return data;
}

// First position (block, index) whose item satisfies pred, given that pred is false on a prefix
// of the list and true on the rest. (numBlocks, 0) when no item does.
template <typename Pred>
void lowerBound(const _ZKLIST* list, Pred pred, int64_t& outBlock, int32_t& outIndex) {
    int64_t lo = 0, hi = list->numBlocks;
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        const Block* block = list->blocks[mid];
        if (pred(block->items[block->count - 1]))
            hi = mid;
        else
            lo = mid + 1;
    }
    outBlock = lo;
    outIndex = 0;
    if (lo == list->numBlocks) return;
    const Block* block = list->blocks[lo];
    int32_t l = 0, h = block->count - 1;
    while (l < h) {
        const int32_t mid = l + (h - l) / 2;
        if (pred(block->items[mid]))
            h = mid;
        else
            l = mid + 1;
    }
    outIndex = l;
}

bool findPosition(const _ZKLIST* list, void* data, int64_t& b, int32_t& i) {
    for (b = 0; b < list->numBlocks; ++b) {
        const Block* block = list->blocks[b];
        for (i = 0; i < block->count; ++i)
            if (same(list, block->items[i], data)) return true;
    }
    return false;
}

bool iteratorValid(const _ZKLISTITERATOR* it) {
    return it && it->list && it->changes == it->list->changes;
}

} // namespace

extern "C" {

_ZKLIST* ZKLIST_CreateEx(_ZKMEMDESCR* descr, ZKLIST_EQUALFUNC equal, ZKLIST_ORDERFUNC order) {
    auto* list = static_cast<_ZKLIST*>(allocate(descr, sizeof(_ZKLIST)));
    if (!list) {
        ZKDEBUG_Error(-1, "ZKLIST_CreateEx: out of memory");
        return nullptr;
    }
    list->descr = descr;
    list->equal = equal;
    list->order = order;
    return list;
}

_ZKLIST* ZKLIST_Create(void) {
    return ZKLIST_CreateEx(nullptr, nullptr, nullptr);
}

ReturnStatus ZKLIST_DestroyEx(_ZKLIST* list) {
    if (!list) return 0;
    ZKLIST_SetUserData(list, nullptr, nullptr);
    for (int64_t b = 0; b < list->numBlocks; ++b)
        release(list->descr, list->blocks[b]);
    release(list->descr, list->blocks);
    release(list->descr, list);
    return 1;
}

int64_t ZKLIST_Count(_ZKLIST* list) {
    return list ? list->count : 0;
}

ReturnStatus ZKLIST_InsertSorted(_ZKLIST* list, void* data) {
    if (!list || !data) return 0;
    if (!list->order) return ZKLIST_Append(list, data);
    int64_t b;
    int32_t i;
    lowerBound(
        list, [&](void* item) { return list->order(data, item) < 0; }, b, i);
    // At the start of a block the end of the previous one is the same place and may have room.
    if (i == 0 && b > 0 && b < list->numBlocks && list->blocks[b - 1]->count < kBlockItems) {
        --b;
        i = list->blocks[b]->count;
    }
    return insertAt(list, b, i, data) ? 1 : 0;
}

ReturnStatus ZKLIST_Append(_ZKLIST* list, void* data) {
    if (!list || !data) return 0;
    return insertAt(list, list->numBlocks, 0, data) ? 1 : 0;
}

ReturnStatus ZKLIST_Prepend(_ZKLIST* list, void* data) {
    if (!list || !data) return 0;
    return insertAt(list, 0, 0, data) ? 1 : 0;
}

void* ZKLIST_Find(_ZKLIST* list, void* data) {
    if (!list || !data) return nullptr;
    int64_t b;
    int32_t i;
    return findPosition(list, data, b, i) ? list->blocks[b]->items[i] : nullptr;
}

void* ZKLIST_Remove(_ZKLIST* list, void* data) {
    if (!list || !data) return nullptr;
    int64_t b;
    int32_t i;
    return findPosition(list, data, b, i) ? removeAt(list, b, i) : nullptr;
}

void* ZKLIST_Pop(_ZKLIST* list) {
    if (!list || list->count == 0) return nullptr;
    return removeAt(list, 0, 0);
}

void* ZKLIST_GetAt(_ZKLIST* list, int64_t index) {
    if (!list || index < 0 || index >= list->count) return nullptr;
    for (int64_t b = 0; b < list->numBlocks; ++b) {
        const Block* block = list->blocks[b];
        if (index < block->count) return block->items[index];
        index -= block->count;
    }
    return nullptr;
}

ReturnStatus ZKLIST_Clear(_ZKLIST* list) {
    if (!list) return 0;
    for (int64_t b = 0; b < list->numBlocks; ++b)
        release(list->descr, list->blocks[b]);
    list->numBlocks = 0;
    list->count = 0;
    ++list->changes;
    return 1;
}

uint64_t ZKLIST_ChangeCount(_ZKLIST* list) {
    return list ? list->changes : 0;
}

ReturnStatus ZKLIST_SetUserData(_ZKLIST* list, void* data, ZKLIST_FREEFUNC freeData) {
    if (!list) return 0;
    if (list->userData && list->freeUserData && list->userData != data) list->freeUserData(list->userData);
    list->userData = data;
    list->freeUserData = freeData;
    return 1;
}

void* ZKLIST_GetUserData(_ZKLIST* list) {
    return list ? list->userData : nullptr;
}

_ZKLISTITERATOR* ZKLIST_IteratorStart(_ZKLIST* list) {
    if (!list) return nullptr;
    auto* it = new (std::nothrow) _ZKLISTITERATOR{list, list->changes, false, 0, 0};
    if (!it) ZKDEBUG_Error(-1, "ZKLIST_IteratorStart: out of memory");
    return it;
}

_ZKLISTITERATOR* ZKLIST_IteratorStartAtEnd(_ZKLIST* list) {
    _ZKLISTITERATOR* it = ZKLIST_IteratorStart(list);
    if (it) it->block = list->numBlocks;
    return it;
}

ReturnStatus ZKLIST_IteratorSeek(_ZKLISTITERATOR* it, const void* key,
                                 int (*compare)(const void* key, void* item)) {
    if (!iteratorValid(it) || !compare) return 0;
    lowerBound(
        it->list, [&](void* item) { return compare(key, item) <= 0; }, it->block, it->index);
    it->onItem = false;
    return 1;
}

void* ZKLIST_IteratorNextData(_ZKLISTITERATOR* it) {
    if (!iteratorValid(it)) return nullptr;
    const _ZKLIST* list = it->list;
    int64_t b = it->block;
    int32_t i = it->index;
    if (it->onItem) ++i;
    if (b < list->numBlocks && i >= list->blocks[b]->count) {
        ++b;
        i = 0;
    }
    if (b >= list->numBlocks) {
        it->onItem = false;
        it->block = list->numBlocks;
        it->index = 0;
        return nullptr;
    }
    it->onItem = true;
    it->block = b;
    it->index = i;
    return list->blocks[b]->items[i];
}

void* ZKLIST_IteratorPrevData(_ZKLISTITERATOR* it) {
    if (!iteratorValid(it)) return nullptr;
    const _ZKLIST* list = it->list;
    int64_t b = it->block;
    int32_t i = it->index - 1;
    if (i < 0) {
        if (b == 0) {
            it->onItem = false;
            it->index = 0;
            return nullptr;
        }
        --b;
        i = list->blocks[b]->count - 1;
    }
    it->onItem = true;
    it->block = b;
    it->index = i;
    return list->blocks[b]->items[i];
}

void ZKLIST_IteratorEnd(_ZKLISTITERATOR* it) {
    delete it;
}

char** ZKSTRING_CreateStringList(_ZKMEMDESCR* descr, const char* const* items, int count) {
    if (count < 0 || (count > 0 && !items)) return nullptr;
    // One block: the pointer array, then the texts.
    size_t bytes = (static_cast<size_t>(count) + 1) * sizeof(char*);
    for (int i = 0; i < count; ++i)
        bytes += std::strlen(items[i] ? items[i] : "") + 1;
    void* block = descr ? ZKMEM_NewEx(descr, static_cast<int64_t>(bytes), 0) : std::calloc(1, bytes);
    if (!block) {
        ZKDEBUG_Error(-1, "ZKSTRING_CreateStringList: out of memory");
        return nullptr;
    }
    auto** list = static_cast<char**>(block);
    char* text = reinterpret_cast<char*>(list + count + 1);
    for (int i = 0; i < count; ++i) {
        const char* item = items[i] ? items[i] : "";
        const size_t n = std::strlen(item) + 1;
        std::memcpy(text, item, n);
        list[i] = text;
        text += n;
    }
    list[count] = nullptr;
    return list;
}

char** CreateStringListFromString(_ZKMEMDESCR* descr, const char* text) {
    if (!text) return nullptr;
    std::vector<std::string> words;
    const char* p = text;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (*p) {
        while (*p && blank(*p)) ++p;
        const char* start = p;
        while (*p && !blank(*p)) ++p;
        if (p > start) words.emplace_back(start, p);
    }
    if (words.size() > static_cast<size_t>(INT32_MAX - 1)) return nullptr;
    std::vector<const char*> items;
    items.reserve(words.size());
    for (const std::string& w : words) items.push_back(w.c_str());
    return ZKSTRING_CreateStringList(descr, items.data(), static_cast<int>(items.size()));
}

void ZKSTRING_FreeStringList(char** list) {
    std::free(list);
}

int GetStringListLength(char** list) {
    int n = 0;
    while (list && list[n])
        ++n;
    return n;
}

const char* GetStringInStringList(char** list, int index) {
    if (!list || index < 0) return nullptr;
    for (int i = 0; i < index; ++i)
        if (!list[i]) return nullptr;
    return list[index];
}

} // extern "C"
