// Calls into user callbacks that another thread may unregister at any moment.
// The unregistering thread closes the gate and waits until the calls still running on other
// threads have returned, so the owner can free the callback's context right afterwards.
// A callback may unregister itself from inside its own call: calls of the closing thread
// are not waited for.
#ifndef ZAVOKIT_SRC_ZK_CALLGATE_H
#define ZAVOKIT_SRC_ZK_CALLGATE_H

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace zk {

class CallGate {
  public:
    // False once the gate is closed; otherwise the caller must call leave() after its call.
    bool enter() {
        inflight_.fetch_add(1);
        if (closed_.load()) {
            release();
            return false;
        }
        try {
            ownCalls().push_back(this);
        } catch (...) {
            release();
            return false;
        }
        return true;
    }

    void leave() {
        auto& own = ownCalls();
        auto it = std::find(own.rbegin(), own.rend(), this);
        if (it != own.rend()) own.erase(std::next(it).base());
        release();
    }

    // Stops new calls and waits for the calls running on other threads.
    void closeAndWait() {
        closed_.store(true);
        const auto& own = ownCalls();
        const long mine = std::count(own.begin(), own.end(), this);
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return inflight_.load() <= mine; });
    }

    bool closed() const { return closed_.load(); }

  private:
    void release() {
        inflight_.fetch_sub(1);
        if (closed_.load()) {
            std::lock_guard lock(mutex_);
            cv_.notify_all();
        }
    }

    // Gates the current thread is inside (nested calls are possible).
    static std::vector<const CallGate*>& ownCalls() {
        thread_local std::vector<const CallGate*> calls;
        return calls;
    }

    std::atomic<long> inflight_{0};
    std::atomic<bool> closed_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
};

// RAII form of enter()/leave().
class GateCall {
  public:
    explicit GateCall(CallGate& gate) : gate_(gate), entered_(gate.enter()) {}
    ~GateCall() {
        if (entered_) gate_.leave();
    }
    GateCall(const GateCall&) = delete;
    GateCall& operator=(const GateCall&) = delete;
    bool entered() const { return entered_; }

  private:
    CallGate& gate_;
    bool entered_;
};

// True while the current thread delivers a diagnostic notice (kinds 1 to 4); diagnostics raised
// from inside such a handler then go to the logger only, so they cannot recurse.
bool inDiagnosticNotice();

} // namespace zk

#endif
