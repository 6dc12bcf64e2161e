#pragma once
// Pieces the device callbacks share: a list of channels published to the callback through atomic
// elements under an even/odd version, and a counter that lets setters wait for a running callback.

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "qtzavomixer2/devicesink.h"

namespace QZavoMixer2::CallbackShared {

// Odd while a callback runs; wait() returns once the callback seen running has ended.
struct Sequence {
    std::atomic<quint64> seq{0};
    void enter() { seq.fetch_add(1); }
    void leave() { seq.fetch_add(1); }
    void wait(const char* who) const
    {
        const quint64 s = seq.load();
        if ((s & 1) == 0)
            return;
        const auto t0 = std::chrono::steady_clock::now();
        auto last = t0;
        while (seq.load() == s) {
            std::this_thread::yield();
            const auto now = std::chrono::steady_clock::now();
            if (now - last >= std::chrono::seconds(2)) {
                qWarning("%s: waiting for a device callback that does not end", who);
                last = now;
            }
            if (now - t0 >= std::chrono::seconds(10)) {
                qWarning("%s: gave up waiting for a device callback", who);
                return;
            }
        }
    }
};

// Channels chosen on the control thread, read by the callback; count -1 = all channels.
struct ChannelList {
    std::unique_ptr<std::atomic<int>[]> staged;
    std::vector<int> applied;
    int size = 0;
    std::atomic<int> stagedCount{-1};
    int appliedCount = -1;
    std::atomic<int> stagedVersion{0};
    int appliedVersion = 0;

    void init(int channels)
    {
        size = std::max(1, channels);
        staged.reset(new std::atomic<int>[static_cast<size_t>(size)]);
        for (int i = 0; i < size; ++i)
            staged[static_cast<size_t>(i)].store(0);
    }
    void resetApplied() { applied.assign(static_cast<size_t>(size), 0); }
    // Control thread: unique channels in [0, size), in first-seen order.
    void stage(const std::vector<int>& list)
    {
        if (!staged)
            return;
        std::vector<int> kept;
        for (int c : list)
            if (c >= 0 && c < size && std::find(kept.begin(), kept.end(), c) == kept.end())
                kept.push_back(c);
        stagedVersion.fetch_add(1, std::memory_order_acq_rel);
        for (size_t i = 0; i < kept.size(); ++i)
            staged[i].store(kept[i], std::memory_order_relaxed);
        stagedCount.store(kept.empty() ? -1 : static_cast<int>(kept.size()), std::memory_order_relaxed);
        stagedVersion.fetch_add(1, std::memory_order_release);
    }
    // Callback thread.
    void refresh()
    {
        const int v = stagedVersion.load(std::memory_order_acquire);
        if (v == appliedVersion || (v & 1))
            return;
        const int n = stagedCount.load(std::memory_order_acquire);
        if (n > static_cast<int>(applied.size()))
            return;
        for (int i = 0; i < n; ++i)
            applied[static_cast<size_t>(i)] = staged[static_cast<size_t>(i)].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (stagedVersion.load(std::memory_order_relaxed) == v) {
            appliedCount = n;
            appliedVersion = v;
        }
    }
};

// Runs the processor on the routed channels only when they are some but not all of the channels.
inline void runInsert(InsertProcessor* insert, float* block, int frames, int ch, ChannelList& routed, float* scratch)
{
    routed.refresh();
    const int k = routed.appliedCount;
    const size_t chs = static_cast<size_t>(ch);
    if (k > 0 && k < ch) {
        for (int f = 0; f < frames; ++f)
            for (int j = 0; j < k; ++j)
                scratch[static_cast<size_t>(f) * k + j] =
                    block[static_cast<size_t>(f) * chs + routed.applied[static_cast<size_t>(j)]];
        insert->process(scratch, frames, k);
        for (int f = 0; f < frames; ++f)
            for (int j = 0; j < k; ++j)
                block[static_cast<size_t>(f) * chs + routed.applied[static_cast<size_t>(j)]] =
                    scratch[static_cast<size_t>(f) * k + j];
    } else {
        insert->process(block, frames, ch);
    }
}

} // namespace QZavoMixer2::CallbackShared
