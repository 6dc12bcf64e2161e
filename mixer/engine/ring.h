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

namespace QZavoMixer2::detail {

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
        std::memcpy(m_buf.data() + start, src, sizeof(float) * static_cast<size_t>(first));
        if (m > first)
            std::memcpy(m_buf.data(), src + first, sizeof(float) * static_cast<size_t>(m - first));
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
        std::memcpy(dst, m_buf.data() + start, sizeof(float) * static_cast<size_t>(first));
        if (m > first)
            std::memcpy(dst + first, m_buf.data(), sizeof(float) * static_cast<size_t>(m - first));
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
