// Index sort by a float key, moving the items through the caller's swap.
#include "zavokit/zk_textfile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "zavokit/zk_debug.h"

extern "C" {

ReturnStatus ZKSORT_GenericSortFloat(void* context, int first, int last, ZKSORT_FLOATKEY key, ZKSORT_SWAP swap) {
    if (!key || !swap || first < 0 || last < first) {
        if (key && swap && last == first - 1) return 1; // an empty range is sorted
        ZKDEBUG_Error(-1, "ZKSORT_GenericSortFloat: bad range %d..%d or callback", first, last);
        return 0;
    }
    const size_t n = static_cast<size_t>(last - first) + 1;
    struct Item {
        float key;
        int32_t index;
    };
    std::vector<Item> items;
    std::vector<int32_t> where;
    try {
        items.resize(n);
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKSORT_GenericSortFloat: out of memory for %zu items", n);
        return 0;
    }
    bool ordered = true;
    for (size_t i = 0; i < n; ++i) {
        const float k = key(context, first + static_cast<int>(i));
        items[i] = {k, static_cast<int32_t>(i)};
        if (i > 0 && (std::isnan(k) ? false : (std::isnan(items[i - 1].key) || items[i - 1].key < k))) ordered = false;
    }
    if (ordered) return 1;
    // Descending, numbers before not-a-numbers, a strict weak order for std::sort.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        const bool an = std::isnan(a.key), bn = std::isnan(b.key);
        if (an || bn) return !an && bn;
        return a.key > b.key;
    });
    try {
        where.resize(n);
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKSORT_GenericSortFloat: out of memory for %zu items", n);
        return 0;
    }
    // items[i].index is the original slot whose item belongs at i; where[] follows items as they
    // move, so each swap puts one item in its final place.
    std::vector<int32_t>& pos = where; // pos[original] = current slot
    std::vector<int32_t> at;           // at[slot] = original item now there
    try {
        at.resize(n);
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKSORT_GenericSortFloat: out of memory for %zu items", n);
        return 0;
    }
    for (size_t i = 0; i < n; ++i)
        pos[i] = at[i] = static_cast<int32_t>(i);
    for (size_t i = 0; i < n; ++i) {
        const int32_t want = items[i].index;
        const int32_t from = pos[static_cast<size_t>(want)];
        if (from == static_cast<int32_t>(i)) continue;
        swap(context, first + static_cast<int>(i), first + from);
        const int32_t displaced = at[i];
        at[static_cast<size_t>(from)] = displaced;
        pos[static_cast<size_t>(displaced)] = from;
        at[i] = want;
        pos[static_cast<size_t>(want)] = static_cast<int32_t>(i);
    }
    return 1;
}

} // extern "C"
