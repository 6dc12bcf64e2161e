// Aligned sample vectors (owned storage starts on an Align-byte boundary and keeps 32 spare
// elements), channel interleaving, sample conversions, and a voice-activity detector.
#pragma once

#include "qtzavocore/qzavoaudioformat.h"
#include "qtzavocore/qzavocore_global.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

template <typename T, unsigned Align>
class QZavoVector {
public:
    QZavoVector() = default;
    explicit QZavoVector(unsigned long size) { allocate(size); }
    // Wraps the caller's memory; only unaligned memory with copy set is copied into owned storage.
    QZavoVector(T *memory, unsigned long size, bool copy) {
        if (copy && reinterpret_cast<uintptr_t>(memory) % Align != 0) {
            allocate(size);
            if (size) std::memcpy(m_data, memory, size * sizeof(T));
        } else {
            m_data = memory;
            m_size = size;
            m_capacity = size;
        }
    }
    QZavoVector(const T *memory, unsigned long size) {
        allocate(size);
        if (size) std::memcpy(m_data, memory, size * sizeof(T));
    }
    QZavoVector(const QZavoVector &other) : QZavoVector(other.m_data, other.m_size) {}
    QZavoVector(QZavoVector &&other) noexcept { take(other); }
    QZavoVector &operator=(QZavoVector &&other) noexcept {
        if (this != &other) {
            std::free(m_storage);
            take(other);
        }
        return *this;
    }
    QZavoVector &operator=(const QZavoVector &) = delete;
    ~QZavoVector() { std::free(m_storage); }

    unsigned long size() const { return m_size; }
    unsigned long capacity() const { return m_capacity; }
    bool ownsStorage() const { return m_storage != nullptr; }
    T &operator[](int i) { return m_data[i]; }
    const T &operator[](int i) const { return m_data[i]; }
    T *data() { return m_data; }
    const T *constData() const { return m_data; }
    T *checkedIterator() { return m_data; }
    const T *begin() const { return m_data; }
    const T *end() const { return m_data + m_size; }

    void zero() { zero(0, m_size); }
    void zero(unsigned long from, unsigned long to) {
        if (from >= m_size) return;
        if (to > m_size) to = m_size;
        for (unsigned long i = from; i < to; ++i) m_data[i] = T(0);
    }
    // The caller guarantees this vector holds at least other.size() elements.
    void copyContents(const QZavoVector &other) {
        if (other.m_size) std::memmove(m_data, other.m_data, other.m_size * sizeof(T));
    }
    void madd(T factor, const QZavoVector &operand) {
        const unsigned long n = m_size < operand.m_size ? m_size : operand.m_size;
        for (unsigned long i = 0; i < n; ++i) m_data[i] += operand.m_data[i] * factor;
    }
    QZavoVector &operator=(T value) {
        for (unsigned long i = 0; i < m_size; ++i) m_data[i] = value;
        return *this;
    }
    QZavoVector &operator+=(T value) {
        for (unsigned long i = 0; i < m_size; ++i) m_data[i] += value;
        return *this;
    }
    QZavoVector &operator*=(T value) {
        for (unsigned long i = 0; i < m_size; ++i) m_data[i] *= value;
        return *this;
    }
    QZavoVector &operator+=(const QZavoVector &operand) {
        const unsigned long n = m_size < operand.m_size ? m_size : operand.m_size;
        for (unsigned long i = 0; i < n; ++i) m_data[i] += operand.m_data[i];
        return *this;
    }
    QZavoVector &operator*=(const QZavoVector &operand) {
        const unsigned long n = m_size < operand.m_size ? m_size : operand.m_size;
        for (unsigned long i = 0; i < n; ++i) m_data[i] *= operand.m_data[i];
        return *this;
    }

private:
    static constexpr unsigned long kSpare = 32;

    void allocate(unsigned long size) {
        if (size > (~0ul / sizeof(T)) - kSpare - Align) throw std::bad_alloc();
        m_storage = static_cast<T *>(std::malloc((size + kSpare) * sizeof(T) + Align));
        if (!m_storage) throw std::bad_alloc();
        const uintptr_t address = reinterpret_cast<uintptr_t>(m_storage);
        m_data = reinterpret_cast<T *>((address + Align - 1) / Align * Align);
        m_size = size;
        m_capacity = size + kSpare;
    }
    void take(QZavoVector &other) {
        m_storage = other.m_storage;
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_storage = nullptr;
        other.m_data = nullptr;
        other.m_size = other.m_capacity = 0;
    }

    T *m_storage = nullptr;
    T *m_data = nullptr;
    unsigned long m_size = 0;
    unsigned long m_capacity = 0;
};

using QZavoFloatVector = QZavoVector<float, 16>;
using QZavoShortVector = QZavoVector<short, 16>;

// Channel c element k <-> frames element k * count + c, for k below the first channel's size
// (and never past the end of the frames or of any channel).
QZAVOCORE_EXPORT void de_interleave(const QZavoFloatVector &frames, QZavoFloatVector *channels, unsigned int count);
QZAVOCORE_EXPORT void interleave(const QZavoFloatVector *channels, QZavoFloatVector &frames, unsigned int count);
template <unsigned int N>
void de_interleave(const QZavoFloatVector &frames, QZavoFloatVector *channels) {
    de_interleave(frames, channels, N);
}
template <unsigned int N>
void interleave(const QZavoFloatVector *channels, QZavoFloatVector &frames) {
    interleave(channels, frames, N);
}
// x * 32768 rounded to nearest (ties to even), saturated; and back, x / 32768.
QZAVOCORE_EXPORT void float_to_short(const QZavoFloatVector &in, QZavoShortVector &out);
QZAVOCORE_EXPORT void short_to_float(const QZavoShortVector &in, QZavoFloatVector &out);

namespace QZavo {

// Frame-based voice-activity detection at any rate. The feeding operations answer 0 (no
// detector), 1 (frame without voice), 2 (frame with voice) or 3 (frame not yet complete).
class QZAVOCORE_EXPORT Vad {
public:
    Vad(const QString &parameters, const QZavoAudioFormat &format);
    virtual ~Vad();
    Vad(const Vad &) = delete;
    Vad &operator=(const Vad &) = delete;

    void reset();
    double frameDuration() const;
    int frameNumSamples() const;
    int processFloat(long long &count, const float *samples, float &energy);
    int processIEEEFloat(long long &count, const float *samples, float &energy);
    int process16(long long &count, const short *samples, float &energy);

    class Data;

private:
    Data *d;
};

}  // namespace QZavo
