// Mirrored memory (one storage mapped twice, back to back), a ring buffer on it, and the
// library's version.
#pragma once

#include "qtzavocore/qzavocore_global.h"

#include <cstdint>
#include <new>
#include <utility>

namespace QZavo {

// Maps size bytes (rounded up to whole pages) twice in a row; answers {address, length of one copy}
// and stores null through handle, or {nullptr, 0} on failure.
QZAVOCORE_EXPORT std::pair<void *, unsigned long> vm_allocate(unsigned long size, void **handle);
QZAVOCORE_EXPORT void vm_free(void *address, unsigned long length, void *handle);

// One producer and one consumer that coordinate outside the buffer. The owner releases the
// memory with vm_free(data, capacity * sizeof(T), mirrorHandle).
template <typename T>
class RingBuffer {
public:
    explicit RingBuffer(unsigned long count) {
        const auto mapped = vm_allocate(count * sizeof(T), &mirrorHandle);
        if (!mapped.first) throw std::bad_alloc();
        data = static_cast<T *>(mapped.first);
        capacity = mapped.second / sizeof(T);
    }

    // Where the next produced run goes; any run up to space() elements is contiguous.
    T *writePointer() const { return data + writeIndex; }
    const T *readPointer() const { return data + readIndex; }
    uint64_t space() const { return capacity - fill; }

    // Answers the elements taken: never more than the free space.
    uint64_t produce(uint64_t count) {
        if (count > space()) count = space();
        writeIndex = advance(writeIndex, count);
        fill += count;
        producedTotal += count;
        return count;
    }

    // Answers the elements released: never more than the fill.
    uint64_t consume(uint64_t count) {
        if (count > fill) count = fill;
        readIndex = advance(readIndex, count);
        fill -= count;
        consumedTotal += count;
        return count;
    }

    void reset() { writeIndex = readIndex = fill = consumedTotal = producedTotal = 0; }

    bool selftest(bool verbose);

    uint64_t capacity = 0;
    T *data = nullptr;
    uint64_t writeIndex = 0;
    uint64_t readIndex = 0;
    uint64_t fill = 0;
    uint64_t consumedTotal = 0;
    uint64_t producedTotal = 0;
    void *mirrorHandle = nullptr;

private:
    uint64_t advance(uint64_t index, uint64_t amount) const {
        while (amount > capacity) amount -= capacity;
        index += amount;
        if (index > capacity) index -= capacity;
        return index;
    }
};

template <>
QZAVOCORE_EXPORT bool RingBuffer<int>::selftest(bool verbose);

}  // namespace QZavo

extern "C" {
QZAVOCORE_EXPORT const char *QtZavoCoreVersionString();
QZAVOCORE_EXPORT void QtZavoCoreVersionNumber(int *major, int *minor, int *patch, int *build);
}
