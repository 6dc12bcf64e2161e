// Reverse, single-sample writes, appends and inserts of caller frames, silence, and signals built
// from mono signals.
#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "signal_edit_internal.h"
#include "zavokit/zk_debug.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_names.h"
#include "zavosignal/audio_regiontimeline.h"
#include "zavosignal/audio_signalio.h"
#include "zavosignal/audio_signaltools.h"

using namespace zavo::signal;
using namespace zavo::signal::edit;

namespace {

template <typename R, typename F> R samplesGuarded(const char* function, F&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        ZKDEBUG_Error(-1, "%s: %s", function, e.what());
    } catch (...) {
        ZKDEBUG_Error(-1, "%s: unexpected failure", function);
    }
    return R{};
}

constexpr float kInt16Scale = 0.000030517578125f;

std::vector<float> toFloat(const int16_t* frames, int64_t values) {
    std::vector<float> out(static_cast<size_t>(values));
    for (int64_t i = 0; i < values; ++i)
        out[size_t(i)] = static_cast<float>(frames[i]) * kInt16Scale;
    return out;
}

// Raw statistics of an entry from its block (after its samples changed).
void refreshEntryStats(_AUDIOBLOCKSLISTENTRY& e) {
    float mn = 0.0f, mx = 0.0f;
    double sum = 0.0, sum2 = 0.0;
    if (AUDIOBLOCKS_GetStats(e.block, e.offset, e.length, &mn, &mx, &sum, &sum2)) {
        e.minValue = mn;
        e.maxValue = mx;
        e.sum = sum;
        e.sum2 = sum2;
    }
}

// Replaces the entry's block by a fresh one holding its values as read (gain 1, bias 0).
bool bakeEntry(_AUDIOBLOCKSLISTENTRY& e) {
    std::vector<float> values(static_cast<size_t>(e.length));
    if (AUDIOBLOCKS_GetSamplesEx(e.block, values.data(), e.offset, e.length, e.gain, e.bias) != e.length)
        return false;
    _AUDIOBLOCK* fresh = AUDIOBLOCKS_NewBlock();
    if (!fresh) return false;
    if (AUDIOBLOCKS_SetSamples(fresh, values.data(), e.length) != e.length) {
        AUDIOBLOCKS_Delete(fresh);
        return false;
    }
    AUDIOBLOCKS_Delete(e.block);
    e.block = fresh;
    e.offset = 0;
    e.gain = 1.0f;
    e.bias = 0.0f;
    refreshEntryStats(e);
    return true;
}

struct Owned {
    _AUDIOSIGNAL* s = nullptr;
    Owned() = default;
    explicit Owned(_AUDIOSIGNAL* p) : s(p) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        if (s) AUDIOSIGNAL_Destroy(s);
    }
    _AUDIOSIGNAL* take() {
        _AUDIOSIGNAL* p = s;
        s = nullptr;
        return p;
    }
};

bool monoInput(_AUDIOSIGNAL* s) {
    return s && !pipeActive(s) && s->format.numChannels == 1;
}

// The whole of source's channel 0 as list c of result, padded with silence to frames.
bool placeChannel(_AUDIOSIGNAL* result, int c, _AUDIOSIGNAL* source, int64_t frames) {
    ReadAccess read(source, true);
    _AUDIOBLOCKSLIST* from = source->channelBlocks[0];
    const int64_t have = from ? from->numSamples : 0;
    _AUDIOBLOCKSLIST* list = buildList({whole(from), silence(frames - have)});
    if (!list) return false;
    result->channelBlocks[c] = list;
    return true;
}

} // namespace

extern "C" {

ReturnStatus AUDIOSIGNAL_ReverseEx(_AUDIOSIGNAL* signal, int flags, int64_t from, int64_t to) {
    static const char* const fn = "AUDIOSIGNAL_ReverseEx";
    if (!signal || pipeActive(signal) || from == to || signal->numFrames <= 0 || !flagsValid(fn, flags))
        return 0;
    return samplesGuarded<ReturnStatus>(fn, [&]() -> ReturnStatus {
        const Range r = normalize(signal, from, to);
        Owned copy(AUDIOSIGNAL_CopyEx(signal, nullptr, 0, r.lo, r.hi));
        if (!copy.s) return 0;
        Owned result(AUDIOSIGNAL_NewEx(copy.s->format));
        if (!result.s) return 0;
        NoticeRun run(signal, (r.hi - r.lo) * AUDIOSIGNAL_NumActiveChannels(signal));
        if (!run.begin(AUDIOSIGNAL_FX_REVERSE)) {
            run.interrupt();
            return 0;
        }
        std::vector<float> scratch(AUDIOBLOCK_SAMPLES);
        int64_t done = 0;
        bool ok = true;
        for (int c = 0; ok && c < channelCount(copy.s); ++c) {
            const _AUDIOBLOCKSLIST* in = copy.s->channelBlocks[c];
            if (!in) continue;
            _AUDIOBLOCKSLIST* out = AUDIOBLOCKSLIST_Create(std::max<int64_t>(in->count, 1));
            if (!out) {
                ok = false;
                break;
            }
            result.s->channelBlocks[c] = out;
            // One entry at a time into one new block each: reversing the entries' order then
            // reverses the channel.
            for (int64_t i = 0; ok && i < in->count; ++i) {
                const _AUDIOBLOCKSLISTENTRY& e = in->entries[i];
                if (e.length <= 0) continue;
                const int64_t n = std::min<int64_t>(e.length, AUDIOBLOCK_SAMPLES);
                if (AUDIOBLOCKS_GetSamplesEx(e.block, scratch.data(), e.offset, n, e.gain, e.bias) != n ||
                    n != e.length) {
                    ok = false;
                    break;
                }
                std::reverse(scratch.begin(), scratch.begin() + n);
                if (AUDIOBLOCKSLIST_AppendSamplesEx(out, scratch.data(), n, 0) != n) {
                    ok = false;
                    break;
                }
                done += n;
                if (!run.progress(done)) return 0;
            }
            if (ok) ok = AUDIOBLOCKSLIST_Reverse(out) != 0;
            result.s->numFrames = std::max(result.s->numFrames, out->numSamples);
        }
        if (ok) ok = AUDIOSIGNAL_CopyRegionsEx2(signal, result.s, 1, r.lo, r.hi, 0, 1.0) != 0;
        if (ok) ok = AUDIOSIGNAL_ReverseRegions(result.s) != 0;
        if (ok) ok = AUDIOSIGNAL_PasteEx2(signal, result.s, flags, r.lo, r.hi, nullptr, nullptr) != 0;
        run.send(ok ? AUDIOSIGNAL_NOTIFY_END : AUDIOSIGNAL_NOTIFY_INTERRUPT);
        bool released = AUDIOSIGNAL_Destroy(result.take()) != 0;
        released = AUDIOSIGNAL_Destroy(copy.take()) && released;
        return ok && released ? 1 : 0;
    });
}

ReturnStatus AUDIOSIGNAL_SetSample(_AUDIOSIGNAL* signal, int channel, int64_t frame, float value) {
    static const char* const fn = "AUDIOSIGNAL_SetSample";
    if (!signal || pipeActive(signal)) return 0;
    const bool ok = samplesGuarded<bool>(fn, [&]() -> bool {
        WriteAccess write(signal);
        if (channel < 0 || channel >= channelCount(signal) || frame < 0 || frame >= signal->numFrames) {
            ZKDEBUG_Error(-1, "%s: no sample %lld of channel %d", fn, static_cast<long long>(frame), channel);
            return false;
        }
        _AUDIOPOINTER p;
        if (!AUDIOSIGNAL_InitAudioPointer(signal, &p, frame, channel) || !p.entry || p.entryOffset < 0 ||
            p.entryOffset >= p.entry->length || !p.entry->block)
            return false;
        _AUDIOBLOCKSLISTENTRY& e = *p.entry;
        // A gain of 0 cannot be inverted: the entry gets a block of its own values first.
        if (e.gain == 0.0f && !bakeEntry(e)) return false;
        const float stored = (value - e.bias) / e.gain;
        _AUDIOBLOCK* written = AUDIOBLOCKS_SetSample(e.block, e.offset + p.entryOffset, stored);
        if (!written) return false;
        if (written != e.block) {
            AUDIOBLOCKS_Delete(e.block);
            e.block = written;
        }
        refreshEntryStats(e);
        return true;
    });
    if (!ok) return 0;
    AUDIOSIGNAL_NotifyChange(signal, false);
    return 1;
}

int64_t AUDIOSIGNAL_AppendSamples(_AUDIOSIGNAL* signal, const float* frames, int64_t n) {
    if (!signal || !frames || pipeActive(signal) || n <= 0) return 0;
    const int64_t done = samplesGuarded<int64_t>("AUDIOSIGNAL_AppendSamples", [&]() -> int64_t {
        WriteAccess write(signal);
        return _AUDIOSIGNAL_AppendInterleaved(signal, frames, n);
    });
    if (done <= 0) return 0;
    AUDIOSIGNAL_NotifyChange(signal, false);
    return done;
}

int64_t AUDIOSIGNAL_AppendSamples16(_AUDIOSIGNAL* signal, const int16_t* frames, int64_t n) {
    if (!signal || !frames || n <= 0) return 0;
    return samplesGuarded<int64_t>("AUDIOSIGNAL_AppendSamples16", [&]() -> int64_t {
        const std::vector<float> f = toFloat(frames, n * signal->format.numChannels);
        return AUDIOSIGNAL_AppendSamples(signal, f.data(), n);
    });
}

int64_t AUDIOSIGNAL_InsertSamples(_AUDIOSIGNAL* signal, const float* frames, int64_t position, int64_t n) {
    if (!signal || !frames || n <= 0) return 0;
    return samplesGuarded<int64_t>("AUDIOSIGNAL_InsertSamples", [&]() -> int64_t {
        _audio_format f;
        AUDIOSIGNAL_GetActiveFormat(&f, signal);
        Owned temporary(AUDIOSIGNAL_NewEx(f));
        if (!temporary.s) return 0;
        const int64_t taken = AUDIOSIGNAL_AppendSamples(temporary.s, frames, n);
        if (taken <= 0) return 0;
        // A failed insertion answers 0, so a caller never counts frames that did not arrive.
        if (!AUDIOSIGNAL_PasteEx2(signal, temporary.s, 0, position, position, nullptr, nullptr)) return 0;
        return taken;
    });
}

int64_t AUDIOSIGNAL_InsertSamples16(_AUDIOSIGNAL* signal, const int16_t* frames, int64_t position, int64_t n) {
    if (!signal || !frames || n <= 0) return 0;
    return samplesGuarded<int64_t>("AUDIOSIGNAL_InsertSamples16", [&]() -> int64_t {
        const std::vector<float> f = toFloat(frames, n * AUDIOSIGNAL_NumActiveChannels(signal));
        return AUDIOSIGNAL_InsertSamples(signal, f.data(), position, n);
    });
}

int64_t AUDIOSIGNAL_PrependSamples(_AUDIOSIGNAL* signal, const float* frames, int64_t n) {
    return AUDIOSIGNAL_InsertSamples(signal, frames, 0, n);
}

int64_t AUDIOSIGNAL_AppendSilence(_AUDIOSIGNAL* signal, int64_t n) {
    if (!signal || pipeActive(signal) || n <= 0) return 0;
    const int64_t count = samplesGuarded<int64_t>("AUDIOSIGNAL_AppendSilence", [&]() -> int64_t {
        WriteAccess write(signal);
        int64_t c = n;
        for (int ch = 0; ch < channelCount(signal); ++ch) {
            if (!signal->channelBlocks[ch] &&
                !(signal->channelBlocks[ch] = AUDIOBLOCKSLIST_Create(AUDIOBLOCKSLIST_Samples2Blocks(n))))
                return 0;
            c = AUDIOBLOCKSLIST_ZeroAppend(signal->channelBlocks[ch], c);
        }
        signal->numFrames += c;
        return c;
    });
    if (count > 0) AUDIOSIGNAL_NotifyChange(signal, false);
    return count;
}

_AUDIOSIGNAL* AUDIOSIGNAL_CreateSilence(int64_t n, _audio_format format) {
    if (n <= 0) return nullptr;
    Owned s(AUDIOSIGNAL_NewEx(format));
    if (!s.s) return nullptr;
    if (AUDIOSIGNAL_AppendSilence(s.s, n) != n) return nullptr;
    return s.take();
}

_AUDIOSIGNAL* AUDIOSIGNAL_CombineToStereoEx(_AUDIOSIGNAL* left, _AUDIOSIGNAL* right, int flags, void* parent) {
    static const char* const fn = "AUDIOSIGNAL_CombineToStereoEx";
    if (!monoInput(left) || !monoInput(right)) {
        ZKDEBUG_Error(-1, "%s: two mono signals are needed", fn);
        return nullptr;
    }
    return samplesGuarded<_AUDIOSIGNAL*>(fn, [&]() -> _AUDIOSIGNAL* {
        Owned convertedLeft, convertedRight;
        _AUDIOSIGNAL* l = left;
        _AUDIOSIGNAL* r = right;
        if (left->format.sampleRate != right->format.sampleRate) {
            int32_t chosen = left->format.sampleRate;
            int32_t rightRate = right->format.sampleRate;
            if (ZKNOTIFY_SendEvent(nullptr, 0, AUDIOSIGNAL_COMBINE_TO_STEREO_SAMPLE_RATE_DIFFERS, &chosen,
                                   &rightRate) != 1)
                return nullptr;
            if (left->format.sampleRate == chosen) {
                convertedRight.s = AUDIOSIGNAL_CompatibleSignalEx2(right, left, 0, right->parent, nullptr);
                if (!convertedRight.s) return nullptr;
                r = convertedRight.s;
            } else {
                convertedLeft.s = AUDIOSIGNAL_CompatibleSignalEx2(left, right, 0, left->parent, nullptr);
                if (!convertedLeft.s) return nullptr;
                l = convertedLeft.s;
            }
        }
        const int64_t frames = std::max(AUDIOSIGNAL_NumFrames(l), AUDIOSIGNAL_NumFrames(r));
        _audio_format f = l->format;
        f.numChannels = 2;
        f.channelMask = 3;
        Owned result(AUDIOSIGNAL_NewEx(f));
        if (!result.s) return nullptr;
        AUDIOSIGNAL_IdentifyChannels(result.s);
        if (!placeChannel(result.s, 0, l, frames) || !placeChannel(result.s, 1, r, frames)) return nullptr;
        result.s->numFrames = frames;
        _AUDIOSIGNAL* metaFrom = left->metadata ? left : right;
        if (metaFrom->metadata) result.s->metadata = AUDIOMETADATA_DuplicateEx(metaFrom->metadata, true);
        if (flags & AUDIOEDIT_KEEPCHANGETIME) finishResult(l, result.s, AUDIOEDIT_KEEPCHANGETIME, false);
        if (parent) result.s->parent = parent;
        return result.take();
    });
}

_AUDIOSIGNAL* AUDIOSIGNAL_CombineToMultichannelEx(_AUDIOSIGNAL** signals, int count, int flags, void* parent) {
    static const char* const fn = "AUDIOSIGNAL_CombineToMultichannelEx";
    if (!signals || count < 2 || count > AUDIOSIGNAL_MAX_CHANNELS) {
        ZKDEBUG_Error(-1, "%s: %d signals", fn, count);
        return nullptr;
    }
    for (int i = 0; i < count; ++i)
        if (!monoInput(signals[i])) {
            ZKDEBUG_Error(-1, "%s: input %d is not a mono signal", fn, i);
            return nullptr;
        }
    return samplesGuarded<_AUDIOSIGNAL*>(fn, [&]() -> _AUDIOSIGNAL* {
        int ref = 0;
        bool allEqual = true;
        for (int i = 1; i < count; ++i) {
            if (signals[i]->format.sampleRate != signals[0]->format.sampleRate) allEqual = false;
            if (signals[i]->format.sampleRate > signals[ref]->format.sampleRate) ref = i;
        }
        if (!allEqual && ZKNOTIFY_SendEvent(nullptr, 0, 91, nullptr, nullptr) != 1) return nullptr;
        std::vector<Owned> converted(static_cast<size_t>(count));
        std::vector<_AUDIOSIGNAL*> inputs(signals, signals + count);
        int64_t frames = 0;
        for (int i = 0; i < count; ++i) {
            if (inputs[i]->format.sampleRate != signals[ref]->format.sampleRate) {
                converted[size_t(i)].s =
                    AUDIOSIGNAL_CompatibleSignalEx2(signals[i], signals[ref], 0, signals[i]->parent, nullptr);
                if (!converted[size_t(i)].s) return nullptr;
                inputs[i] = converted[size_t(i)].s;
            }
            frames = std::max(frames, AUDIOSIGNAL_NumFrames(inputs[i]));
        }
        _audio_format f = signals[ref]->format;
        f.numChannels = static_cast<int16_t>(count);
        f.channelMask = AUDIODEF_ChannelDefaultLayout(count);
        Owned result(AUDIOSIGNAL_NewEx(f));
        if (!result.s) return nullptr;
        AUDIOSIGNAL_IdentifyChannels(result.s);
        for (int i = 0; i < count; ++i)
            if (!placeChannel(result.s, i, inputs[i], frames)) return nullptr;
        if (!(flags & AUDIOEDIT_NOMETADATA))
            for (int i = 0; i < count; ++i)
                if (signals[i]->metadata) {
                    result.s->metadata = AUDIOMETADATA_DuplicateEx(signals[i]->metadata, true);
                    break;
                }
        result.s->numFrames = frames;
        if (flags & AUDIOEDIT_KEEPCHANGETIME) finishResult(signals[0], result.s, AUDIOEDIT_KEEPCHANGETIME, false);
        if (parent) result.s->parent = parent;
        return result.take();
    });
}

} // extern "C"
