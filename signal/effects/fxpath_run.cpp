// Running effect paths: one thread per stage between safe buffers, and the synchronous form.
#include "effects/effect_internal.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_safebuffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zavo::signal::fx {

void copyFrames(const float* in, int inChannels, float* out, int outChannels, int64_t frames) {
    if (frames <= 0) return;
    if (inChannels == outChannels) {
        std::memmove(out, in, size_t(frames) * size_t(inChannels) * sizeof(float));
        return;
    }
    const int common = std::min(inChannels, outChannels);
    for (int64_t f = 0; f < frames; ++f) {
        const float* src = in + f * inChannels;
        float* dst = out + f * outChannels;
        for (int c = 0; c < common; ++c)
            dst[c] = src[c];
        for (int c = common; c < outChannels; ++c)
            dst[c] = 0.0f;
    }
}

namespace {

constexpr int64_t kMinRoom = 256;
constexpr int64_t kMaxRoom = 16384;

// The shared loop of every stage without a loop of its own.
class StageLoop {
  public:
    explicit StageLoop(_AUDIOFXINSTANCE* s)
        : s_(s), d_(s->descriptor), h_(s->handle), in_(s->inputBuffer), out_(s->outputBuffer),
          inChannels_(s->inputFormat.numChannels), outChannels_(s->outputFormat.numChannels),
          inBytes_(frameBytes(s->inputFormat)), outBytes_(frameBytes(s->outputFormat)) {}

    // Start was called once for every stage before the threads began.
    int run() {
        block_ = d_->BlockSize ? d_->BlockSize(h_) : 0;
        if (block_ < 1) block_ = d_->blockSize > 0 ? d_->blockSize : 8192;
        // Every lock must fit in one half of its buffer; the caller's buffers may be small.
        maxOut_ = SAFEBUFFER_MaxRdWrSize(out_) / outBytes_;
        const int64_t maxIn = SAFEBUFFER_MaxRdWrSize(in_) / inBytes_;
        if (maxOut_ < 1 || maxIn < 1) {
            ZKDEBUG_Error(-1, "AUDIOFX_ExecutePath: buffers of effect class `%s` too small", d_->className);
            return 0;
        }
        block_ = std::min({block_, maxOut_, maxIn});
        latency_ = readLatency();

        const bool synchronous = isSynchronous(d_) || !d_->Process;
        for (;;) {
            int64_t available = 0;
            const auto* ip =
                static_cast<const float*>(SAFEBUFFER_LockBufferRead(in_, block_ * inBytes_, &available));
            if (!ip) break;
            const int64_t n = available / inBytes_;
            if (n == 0) { // a torn frame at the very end
                SAFEBUFFER_ReleaseBufferRead(in_, available);
                break;
            }
            const bool bypass = s_->bypass.load(std::memory_order_relaxed);
            int64_t consumed = n, produced = 0;
            bool failed = false;
            float* op = nullptr;
            if (synchronous) {
                op = static_cast<float*>(SAFEBUFFER_LockBufferWrite(out_, n * outBytes_));
                if (!op) break;
                produced = n;
                if (bypass) {
                    copyFrames(ip, inChannels_, op, outChannels_, n);
                } else if (d_->Process) {
                    failed = !process(ip, n, op, n, consumed, produced);
                } else if (d_->Analyze) {
                    int64_t analysed = n;
                    if (d_->Analyze(h_, ip, &analysed))
                        copyFrames(ip, inChannels_, op, outChannels_, n);
                    else
                        failed = true;
                } else {
                    copyFrames(ip, inChannels_, op, outChannels_, n);
                }
            } else {
                const int64_t room = std::min(
                    std::clamp(std::max({n + pending_, block_, kMinRoom}), kMinRoom, kMaxRoom), maxOut_);
                op = static_cast<float*>(SAFEBUFFER_LockBufferWrite(out_, room * outBytes_));
                if (!op) {
                    if (bypass) return 1;
                    break;
                }
                if (bypass) {
                    consumed = produced = std::min(n, room);
                    copyFrames(ip, inChannels_, op, outChannels_, produced);
                } else {
                    failed = !process(ip, n, op, room, consumed, produced);
                }
            }
            if (failed) {
                consumed = produced = 0;
            } else if (consumed == 0 && produced == 0) {
                ZKDEBUG_Error(-1, "AUDIOFX_ExecutePath: effect class `%s` makes no progress", d_->className);
                failed = true;
            }
            if (!(d_->flags & AUDIOFX_FLAG_CHANGES_LENGTH)) pending_ += consumed - produced;
            SAFEBUFFER_ReleaseBufferRead(in_, consumed * inBytes_);
            SAFEBUFFER_ReleaseBufferWrite(out_, produced * outBytes_);
            if (failed) return 0;
        }
        return endOfInput();
    }

  private:
    int64_t readLatency() const {
        if (!d_->Latency) return 0;
        return std::max<int64_t>(0, AUDIO_Time2Sample(&s_->outputFormat, d_->Latency(h_)));
    }

    // Drops what is left of the latency from the front of the frames just produced.
    void trim(float* op, int64_t& produced) {
        if (latency_ <= 0) return;
        if (latency_ >= produced) {
            latency_ -= produced;
            produced = 0;
            return;
        }
        std::memmove(op, op + latency_ * outChannels_, size_t(produced - latency_) * size_t(outBytes_));
        produced -= latency_;
        latency_ = 0;
    }

    bool process(const float* ip, int64_t n, float* op, int64_t room, int64_t& consumed, int64_t& produced) {
        consumed = n;
        produced = room;
        const bool last = n + latency_ < block_;
        const int ok = d_->Process(h_, ip, &consumed, op, &produced, last);
        if (!ok || consumed < 0 || consumed > n || produced < 0 || produced > room) return false;
        // An effect may know its latency only after its first block.
        if (!latencySettled_ && d_->Latency) latency_ = readLatency();
        latencySettled_ = true;
        trim(op, produced);
        return true;
    }

    int endOfInput() {
        if (s_->bypass.load()) return 1;
        if (isSynchronous(d_)) return d_->Finish ? d_->Finish(h_) : 1;
        if (!d_->Process) return 1;

        // Frames still held inside the effect come out with silence fed after the input.
        if (pending_ > 0) {
            std::vector<float> silence(size_t(block_) * size_t(inChannels_), 0.0f);
            while (pending_ > 0) {
                const int64_t k = std::min(block_, pending_);
                const int64_t room = std::min(std::max(k, kMinRoom), maxOut_);
                auto* op = static_cast<float*>(SAFEBUFFER_LockBufferWrite(out_, room * outBytes_));
                if (!op) break;
                int64_t taken = k, produced = room;
                if (!d_->Process(h_, silence.data(), &taken, op, &produced, false) || produced < 0 ||
                    produced > room)
                    return 0;
                const int64_t made = produced;
                trim(op, produced);
                SAFEBUFFER_ReleaseBufferWrite(out_, produced * outBytes_);
                pending_ -= produced;
                if (made == 0) break;
            }
        }

        // Then the effect is drained until it gives nothing more.
        for (;;) {
            auto* op = static_cast<float*>(SAFEBUFFER_LockBufferWrite(out_, block_ * outBytes_));
            if (!op) return 1;
            int64_t produced = block_;
            int ok;
            if (d_->Flush) {
                ok = d_->Flush(h_, op, &produced);
            } else {
                int64_t none = 0;
                ok = d_->Process(h_, nullptr, &none, op, &produced, true);
            }
            if (!ok || produced < 0 || produced > block_) return 0;
            const int64_t made = produced;
            trim(op, produced);
            SAFEBUFFER_ReleaseBufferWrite(out_, produced * outBytes_);
            if (made == 0) return 1;
        }
    }

    _AUDIOFXINSTANCE* s_;
    const _AUDIOEFFECTFILTER* d_;
    void* h_;
    _SAFEBUFFER* in_;
    _SAFEBUFFER* out_;
    int inChannels_, outChannels_;
    int64_t inBytes_, outBytes_;
    int64_t block_ = 0;
    int64_t maxOut_ = 0;
    int64_t latency_ = 0;
    bool latencySettled_ = false;
    int64_t pending_ = 0;
};

// Cancels the inner buffers so that every stage blocked on one of them wakes up.
void cancelInner(_AUDIOFXPATH* path) {
    for (int i = 0; i < path->count; ++i)
        if (path->stages[i]->ownsOutput) SAFEBUFFER_CancelBuffer(path->stages[i]->outputBuffer);
}

int joinAll(_AUDIOFXPATH* path) {
    for (int i = 0; i < path->count; ++i) {
        _AUDIOFXINSTANCE* s = path->stages[i];
        if (!s->thread) continue;
        if (!ZKTHREAD_JoinThreadEx(s->thread, 0)) path->failed.store(true);
        s->thread = nullptr;
    }
    return 1;
}

bool passesThrough(const _AUDIOFXINSTANCE* s) {
    return s->bypass.load() || isSynchronous(s->descriptor) || !s->descriptor->Process;
}

} // namespace

int stageThread(void* argument) {
    auto* s = static_cast<_AUDIOFXINSTANCE*>(argument);
    _AUDIOFXPATH* path = s->path;
    path->gate.wait(0);
    if (path->gate.load() != 1) return 0; // the run was abandoned before it started

    int result = 0;
    try {
        if (s->descriptor->flags & AUDIOFX_FLAG_OWN_LOOP)
            result = s->descriptor->ProcessLoop(s->handle);
        else
            result = StageLoop(s).run();
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOFX_ExecutePath: effect class `%s` failed", s->descriptor->className);
        result = 0;
    }
    // The next stage (or the caller) sees the end after the last frames.
    SAFEBUFFER_FinishBufferWrite(s->outputBuffer);
    // A stage that stopped before the end of its input wakes the stage writing to it; after a
    // complete run the writer has finished already and this changes nothing.
    if (s != path->stages[0]) SAFEBUFFER_CancelBuffer(s->inputBuffer);
    if (!result) path->failed.store(true);
    return result ? 1 : 0;
}

} // namespace zavo::signal::fx

using namespace zavo::signal::fx;

extern "C" {

int AUDIOFX_ExecutePath(_AUDIOFXPATH* path) {
    if (!path || path->state.load() != AUDIOFX_STATE_BUILT) return 0;
    if (!path->connected) {
        ZKDEBUG_Error(-1, "AUDIOFX_ExecutePath: the path is not connected");
        return 0;
    }
    for (int i = 0; i < path->count; ++i) {
        _AUDIOFXINSTANCE* s = path->stages[i];
        if (s->descriptor->Start && !s->descriptor->Start(s->handle)) return 0;
    }
    path->gate.store(0);
    for (int i = 0; i < path->count; ++i) {
        _AUDIOFXINSTANCE* s = path->stages[i];
        s->thread = ZKTHREAD_AddThread(&stageThread, s);
        if (!s->thread) {
            ZKDEBUG_Error(-1, "AUDIOFX_ExecutePath: cannot start the thread of effect class `%s`",
                          s->descriptor->className);
            path->gate.store(2);
            path->gate.notify_all();
            joinAll(path);
            path->failed.store(false);
            return 0;
        }
    }
    path->state.store(AUDIOFX_STATE_RUNNING);
    path->gate.store(1);
    path->gate.notify_all();
    return 1;
}

int AUDIOFX_Wait(_AUDIOFXPATH* path) {
    if (!path || path->state.load() == AUDIOFX_STATE_BUILT) return 0;
    return joinAll(path);
}

int AUDIOFX_Cancel(_AUDIOFXPATH* path) {
    if (!path || path->state.load() == AUDIOFX_STATE_BUILT) return 0;
    cancelInner(path);
    return joinAll(path);
}

int AUDIOFX_ProcessSamples(_AUDIOFXPATH* path, const float* in, int64_t* inFrames, float* out,
                           int64_t* outFrames, bool last) {
    if (!path || !inFrames || !outFrames || *inFrames < 0 || *outFrames < 0) return 0;
    if (path->state.load() != AUDIOFX_STATE_BUILT) return 0; // the stage threads own the instances
    if (*inFrames > 0 && (!in || !out)) return 0;
    try {
        if (path->count == 1) {
            _AUDIOFXINSTANCE* s = path->stages[0];
            if (passesThrough(s)) {
                const int64_t n = std::min(*inFrames, *outFrames);
                copyFrames(in, s->inputFormat.numChannels, out, s->outputFormat.numChannels, n);
                *inFrames = *outFrames = n;
                return 1;
            }
            return s->descriptor->Process(s->handle, in, inFrames, out, outFrames, last) ? 1 : 0;
        }

        // Two scratch areas of the largest frame count and the widest stage, kept between calls.
        int channels = 1;
        for (int i = 0; i < path->count; ++i)
            channels = std::max({channels, int(path->stages[i]->inputFormat.numChannels),
                                 int(path->stages[i]->outputFormat.numChannels)});
        const int64_t frames = std::max<int64_t>(std::max(*inFrames, *outFrames), 1);
        const int64_t floats = frames * channels;
        if (path->scratchFloats < 2 * floats) {
            if (path->scratch) ZKMEM_Delete(path->memory, path->scratch);
            path->scratchFloats = 0;
            path->scratch =
                static_cast<float*>(ZKMEM_NewEx(path->memory, 2 * floats * int64_t(sizeof(float)), 64));
            if (!path->scratch) {
                ZKDEBUG_Error(-1, "AUDIOFX_ProcessSamples: out of memory");
                return 0;
            }
            path->scratchFloats = 2 * floats;
        }
        float* s1 = path->scratch;
        float* s2 = path->scratch + floats;

        _AUDIOFXINSTANCE* first = path->stages[0];
        int64_t n = 0;
        int ok = 1;
        if (passesThrough(first)) {
            copyFrames(in, first->inputFormat.numChannels, s1, first->outputFormat.numChannels, *inFrames);
            n = *inFrames;
        } else {
            n = *outFrames;
            ok = first->descriptor->Process(first->handle, in, inFrames, s1, &n, last) ? 1 : 0;
            n = std::clamp<int64_t>(n, 0, frames);
        }
        for (int i = 1; ok && i + 1 < path->count; ++i) {
            _AUDIOFXINSTANCE* s = path->stages[i];
            if (passesThrough(s)) {
                if (s->inputFormat.numChannels != s->outputFormat.numChannels) {
                    copyFrames(s1, s->inputFormat.numChannels, s2, s->outputFormat.numChannels, n);
                    std::swap(s1, s2);
                }
                continue;
            }
            int64_t taken = n, room = n;
            ok = s->descriptor->Process(s->handle, s1, &taken, s2, &room, last) ? 1 : 0;
            n = std::clamp<int64_t>(room, 0, frames);
            std::swap(s1, s2);
        }
        _AUDIOFXINSTANCE* lastStage = path->stages[path->count - 1];
        if (passesThrough(lastStage)) {
            n = std::min(n, *outFrames);
            copyFrames(s1, lastStage->inputFormat.numChannels, out, lastStage->outputFormat.numChannels, n);
            *outFrames = n;
            return ok;
        }
        if (!ok) return 0;
        int64_t taken = n;
        return lastStage->descriptor->Process(lastStage->handle, s1, &taken, out, outFrames, last) ? 1 : 0;
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOFX_ProcessSamples: an effect failed");
        return 0;
    }
}

} // extern "C"
