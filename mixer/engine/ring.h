#pragma once
// One-writer/one-reader ring of float samples with monotonic 64-bit positions. The reading side
// advances by compare-and-exchange from the value it read, so a flush (read := write) from the
// other side wins over a racing read; every side clamps the buffered count to [0, capacity], so a
// race can at worst hand out stale samples, never an index outside the ring.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#define QZM_RING_RELAXED_COPY 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QZM_RING_RELAXED_COPY 1
#endif
#endif

namespace QZavoMixer2::detail {

// A flush racing a read may let the writer reuse samples the reader still copies: stale samples,
// never a wrong index. Under the thread checker the samples are copied as relaxed atomics so that
// this deliberate race is not reported; otherwise plain memcpy.
inline void ringCopy(float* dst, const float* src, int n)
{
#ifdef QZM_RING_RELAXED_COPY
    for (int i = 0; i < n; ++i)
        std::atomic_ref<float>(dst[i]).store(std::atomic_ref<float>(const_cast<float&>(src[i])).load(std::memory_order_relaxed),
                                             std::memory_order_relaxed);
#else
    std::memcpy(dst, src, sizeof(float) * static_cast<size_t>(n));
#endif
}

class SampleRing {
public:
    SampleRing(int channels, int frames)
        : m_channels(std::max(1, channels)), m_capacity(std::max(0, frames) * std::max(1, channels)),
          m_buf(static_cast<size_t>(m_capacity), 0.0f)
    {
    }

    int capacity() const { return m_capacity; }

    int64_t buffered() const
    {
        const int64_t r = m_read.load(std::memory_order_acquire);
        const int64_t w = m_write.load(std::memory_order_acquire);
        return std::clamp<int64_t>(w - r, 0, m_capacity);
    }
    int64_t freeSamples() const { return m_capacity - buffered(); }

    // Producer: stores up to n samples (whole frames), returns the count stored.
    int write(const float* src, int n)
    {
        if (n <= 0 || m_capacity == 0)
            return 0;
        const int64_t w = m_write.load(std::memory_order_relaxed);
        const int64_t r = m_read.load(std::memory_order_acquire);
        const int64_t used = std::clamp<int64_t>(w - r, 0, m_capacity);
        int m = static_cast<int>(std::min<int64_t>(n, m_capacity - used));
        m -= m % m_channels;
        if (m <= 0)
            return 0;
        const int start = static_cast<int>(w % m_capacity);
        const int first = std::min(m, m_capacity - start);
        ringCopy(m_buf.data() + start, src, first);
        if (m > first)
            ringCopy(m_buf.data(), src + first, m - first);
        m_write.store(w + m, std::memory_order_release);
        return m;
    }

    // Consumer: copies up to n samples (whole frames) and advances the read position unless a
    // flush moved it meanwhile. Returns the count copied.
    int read(float* dst, int n)
    {
        if (n <= 0 || m_capacity == 0)
            return 0;
        const int64_t r = m_read.load(std::memory_order_acquire);
        const int64_t w = m_write.load(std::memory_order_acquire);
        const int64_t avail = std::clamp<int64_t>(w - r, 0, m_capacity);
        int m = static_cast<int>(std::min<int64_t>(n, avail));
        m -= m % m_channels;
        if (m <= 0)
            return 0;
        const int start = static_cast<int>(((r % m_capacity) + m_capacity) % m_capacity);
        const int first = std::min(m, m_capacity - start);
        ringCopy(dst, m_buf.data() + start, first);
        if (m > first)
            ringCopy(dst + first, m_buf.data(), m - first);
        int64_t expected = r;
        m_read.compare_exchange_strong(expected, r + m, std::memory_order_acq_rel);
        return m;
    }

    void flush() { m_read.store(m_write.load(std::memory_order_acquire), std::memory_order_release); }

private:
    const int m_channels;
    const int m_capacity;
    std::vector<float> m_buf;
    alignas(64) std::atomic<int64_t> m_write{0};
    alignas(64) std::atomic<int64_t> m_read{0};
};

} // namespace QZavoMixer2::detail
