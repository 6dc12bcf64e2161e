// Per-sample loops of opening a file into a signal: splitting interleaved frames into channels, the
// content hash's byte of each sample, and the hash itself fed on a worker thread.
#pragma once

#include "zavokit/zk_sha1.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zavo::signal {

// Channel `channel` of frames x channels interleaved samples into out[0..frames).
inline void splitChannel(const float* __restrict in, int channels, int channel, float* __restrict out,
                         int64_t frames) {
    if (frames <= 0) return;
    if (channels == 1) {
        std::memcpy(out, in, size_t(frames) * sizeof(float));
        return;
    }
    int64_t i = 0;
#if defined(__SSE2__)
    if (channels == 2) {
        // Four frames at a time: even lanes are the left channel, odd lanes the right one.
        const float* p = in;
        if (channel == 0) {
            for (; i + 4 <= frames; i += 4, p += 8)
                _mm_storeu_ps(out + i,
                              _mm_shuffle_ps(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _MM_SHUFFLE(2, 0, 2, 0)));
        } else {
            for (; i + 4 <= frames; i += 4, p += 8)
                _mm_storeu_ps(out + i,
                              _mm_shuffle_ps(_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _MM_SHUFFLE(3, 1, 3, 1)));
        }
    }
#endif
    for (const float* p = in + channel + i * channels; i < frames; ++i, p += channels)
        out[i] = *p;
}

// The hash byte of one sample: 128 x sample truncated toward zero, clipped to a signed byte; NaN
// gives 0.
inline signed char hashByteOf(float x) {
    const float v = x * 128.0f;
    if (!(v == v)) return 0;
    if (v >= 127.0f) return 127;
    if (v <= -128.0f) return -128;
    return static_cast<signed char>(static_cast<int>(v));
}

// The hash bytes of count samples.
inline void hashBytes(const float* __restrict in, signed char* __restrict out, int64_t count) {
    int64_t i = 0;
#if defined(__SSE2__)
    // Sixteen at a time: NaN to 0, clip to [-128, 127] (so truncation never overflows), truncate,
    // then narrow with saturation that no longer changes anything.
    const __m128 scale = _mm_set1_ps(128.0f), lo = _mm_set1_ps(-128.0f), hi = _mm_set1_ps(127.0f);
    auto quad = [&](const float* p) {
        __m128 v = _mm_mul_ps(_mm_loadu_ps(p), scale);
        v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, lo), hi));
    };
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_packs_epi32(quad(in + i), quad(in + i + 4));
        const __m128i b = _mm_packs_epi32(quad(in + i + 8), quad(in + i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi16(a, b));
    }
#endif
    for (; i < count; ++i)
        out[i] = hashByteOf(in[i]);
}

// SHA-1 over raw bytes and the hash bytes of samples, in the order given. Samples are turned into
// bytes on the caller's thread and digested on a worker, so that digesting overlaps the caller's
// work; without a worker everything happens on the caller's thread.
class SampleHasher {
  public:
    SampleHasher() { fSHA1Reset(&sha_); }
    ~SampleHasher() { stop(); }
    SampleHasher(const SampleHasher&) = delete;
    SampleHasher& operator=(const SampleHasher&) = delete;

    // Raw bytes; only before the first samples.
    void input(const void* bytes, int64_t count) { fSHA1Input(&sha_, bytes, count); }

    void addSamples(const float* samples, int64_t count) {
        if (!started_) start();
        if (!worker_.joinable()) {
            inline_.resize(size_t(std::min(count, kBufferBytes)));
            for (int64_t at = 0; at < count; at += kBufferBytes) {
                const int64_t n = std::min(kBufferBytes, count - at);
                hashBytes(samples + at, inline_.data(), n);
                fSHA1Input(&sha_, inline_.data(), n);
            }
            return;
        }
        while (count > 0) {
            if (!current_ && !(current_ = takeFree())) return;
            const int64_t n = std::min(count, kBufferBytes - current_->used);
            hashBytes(samples, current_->bytes.data() + current_->used, n);
            current_->used += n;
            samples += n;
            count -= n;
            if (current_->used == kBufferBytes) queue();
        }
    }

    // The digest of everything given; waits for the worker.
    void result(uint8_t digest[ZKSHA1_DIGEST_SIZE]) {
        if (current_) queue();
        stop();
        fSHA1Result(&sha_, digest);
    }

  private:
    static constexpr int64_t kBufferBytes = 262144;
    static constexpr int kBuffers = 4;

    struct Buffer {
        std::vector<signed char> bytes;
        int64_t used = 0;
    };

    void start() {
        started_ = true;
        try {
            buffers_.resize(kBuffers);
            for (Buffer& b : buffers_) {
                b.bytes.resize(size_t(kBufferBytes));
                free_.push_back(&b);
            }
            worker_ = std::thread([this] { run(); });
        } catch (...) {
            // No worker: the caller's thread digests.
            free_.clear();
            buffers_.clear();
        }
    }

    Buffer* takeFree() {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [this] { return !free_.empty(); });
        Buffer* b = free_.back();
        free_.pop_back();
        b->used = 0;
        return b;
    }

    void queue() {
        {
            std::lock_guard lock(mutex_);
            full_.push_back(current_);
        }
        current_ = nullptr;
        filled_.notify_one();
    }

    void stop() {
        if (!worker_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        filled_.notify_one();
        worker_.join();
    }

    // Digests buffers in the order queued; at the end drains what is left.
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            filled_.wait(lock, [this] { return done_ || !full_.empty(); });
            if (full_.empty()) return;
            Buffer* b = full_.front();
            full_.pop_front();
            lock.unlock();
            fSHA1Input(&sha_, b->bytes.data(), b->used);
            lock.lock();
            free_.push_back(b);
            freed_.notify_one();
        }
    }

    fSHA1Context sha_;
    bool started_ = false;
    std::vector<signed char> inline_;
    std::vector<Buffer> buffers_;
    std::vector<Buffer*> free_;
    std::deque<Buffer*> full_;
    Buffer* current_ = nullptr;
    std::mutex mutex_;
    std::condition_variable filled_, freed_;
    bool done_ = false;
    std::thread worker_;
};

} // namespace zavo::signal
