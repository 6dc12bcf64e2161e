// Effect transforms: an effect string, with its "$" variables expanded from measures of the
// signal, is run over the whole signal. A reader thread feeds the path's input buffer and the
// calling thread drains its output into a new signal.
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "signal_edit_internal.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_safebuffer.h"
#include "zavokit/zk_settings.h"
#include "zavokit/zk_text.h"
#include "zavosignal/audio_fxpath.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regiontimeline.h"
#include "zavosignal/audio_regiontrack.h"

using namespace zavo::signal;
using namespace zavo::signal::edit;

namespace {

constexpr int kMaxExtraTracks = 24;
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

// Appends value as "%f" would write it (locale-independent).
void appendFixed(std::string& out, double value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    out.append(text, result.ec == std::errc() ? result.ptr : text);
}

bool channelSuffix(std::string_view name, std::string_view prefix, int channels, int* channel) {
    if (name.substr(0, prefix.size()) != prefix || name.size() == prefix.size()) return false;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    int value = -1;
    auto result = std::from_chars(first, last, value);
    if (result.ec != std::errc() || result.ptr != last || value < 0 || value >= channels) return false;
    *channel = value;
    return true;
}

// The variables of an effect string; the caller holds read access on the signal.
bool evalVariable(void* user, const char* name, char* out, int outSize) {
    auto* s = static_cast<_AUDIOSIGNAL*>(user);
    const std::string_view n(name ? name : "");
    const int channels = channelCount(s);
    const int64_t frames = s->numFrames;
    std::string value;
    int channel = -1;
    auto list = [&](auto measure) {
        for (int c = 0; c < channels; ++c) {
            value += c == 0 ? "[" : ",";
            appendFixed(value, measure(c));
        }
        value += "]";
    };
    auto factor = [&](int c) { return AUDIOSIGNAL_GetNormalizationChannelFactor(s, c, 0, frames); };
    auto offset = [&](int c) { return AUDIOSIGNAL_GetChannelDCOffset(s, c, 0, frames); };
    if (n == "numsamples") {
        value = std::to_string(frames);
    } else if (n == "normfactor") {
        appendFixed(value, AUDIOSIGNAL_GetNormalizationFactor(s, 0, frames));
    } else if (n == "normfactors") {
        list(factor);
    } else if (n == "dcoffsets") {
        list(offset);
    } else if (channelSuffix(n, "normfactor_ch_", channels, &channel)) {
        appendFixed(value, factor(channel));
    } else if (channelSuffix(n, "dcoffset_ch_", channels, &channel)) {
        appendFixed(value, offset(channel));
    } else {
        ZKDEBUG_Error(-1, "AUDIOSIGNAL_EvalTransformVariables: unknown or invalid variable `%s`",
                      name ? name : "");
        return false;
    }
    if (outSize <= 0) return false;
    const size_t room = static_cast<size_t>(outSize) - 1;
    const size_t count = std::min(room, value.size());
    std::memcpy(out, value.data(), count);
    out[count] = '\0';
    return true;
}

// Expanded effect string into a buffer of 8 x its length; empty optional on failure.
bool expand(_AUDIOSIGNAL* signal, const char* effect, std::vector<char>& buffer) {
    const size_t length = std::strlen(effect);
    buffer.assign(8 * length + 1, '\0');
    return ZKSTRING_ReplaceVariables(effect, buffer.data(), static_cast<int>(buffer.size()), evalVariable,
                                     signal) != nullptr;
}

// The reader: streams the source, interleaved, into the path's input buffer. The caller holds
// read access on the source for the whole run.
struct ReaderRecord {
    _AUDIOSIGNAL* source;
    _SAFEBUFFER* input;
    uint64_t sender;
    int64_t frames;
    uint8_t silent;
    int32_t interrupted;
};

int copySignalToBuffer(ReaderRecord* record) {
    _AUDIOSIGNAL* s = record->source;
    NoticeRun run(s, record->frames);
    int result = 1;
    auto finish = [&](int r) {
        SAFEBUFFER_FinishBufferWrite(record->input);
        return r;
    };
    if (!record->silent && !run.begin(0)) {
        record->interrupted = 1;
        return finish(0);
    }
    const int channels = channelCount(s);
    if (channels <= 0) return finish(1);
    const int64_t frameBytes = 4 * static_cast<int64_t>(channels);
    const int64_t block =
        std::min<int64_t>(AUDIOBLOCK_SAMPLES, SAFEBUFFER_MaxRdWrSize(record->input) / frameBytes);
    if (block <= 0) return finish(0);
    std::vector<float> scratch(static_cast<size_t>(block));
    int64_t done = 0;
    while (done < record->frames && !SAFEBUFFER_Finished(record->input)) {
        auto* out = static_cast<float*>(SAFEBUFFER_LockBufferWrite(record->input, block * frameBytes));
        if (!out) break;
        const int64_t n = std::min(block, record->frames - done);
        for (int c = 0; c < channels; ++c) {
            std::fill(scratch.begin(), scratch.end(), 0.0f);
            if (s->channelBlocks[c] &&
                AUDIOBLOCKSLIST_GetSamplesEx(s->channelBlocks[c], scratch.data(), done, n, 0) < 0)
                result = 0;
            for (int64_t i = 0; i < n; ++i)
                out[i * channels + c] = scratch[i];
        }
        SAFEBUFFER_ReleaseBufferWrite(record->input, n * frameBytes);
        done += n;
        if (!record->silent && !run.progress(done)) {
            record->interrupted = 1;
            return finish(0);
        }
        if (!result) break;
    }
    if (done < record->frames) result = 0;
    if (!record->silent && !run.send(AUDIOSIGNAL_NOTIFY_END)) {
        record->interrupted = 1;
        result = 0;
    }
    return finish(result);
}

// The path, its two buffers and the reader thread; everything is undone on every way out.
class PathRun {
  public:
    ~PathRun() {
        stop();
        if (path_) AUDIOFX_DestroyPath(path_);
        SAFEBUFFER_Destroy(input_);
        SAFEBUFFER_Destroy(output_);
    }

    bool build(_AUDIOSIGNAL* signal, const char* effect) {
        path_ = AUDIOFX_CreatePathEx(&signal->format, false, "%s", effect);
        if (!path_) return false;
        const int64_t blockSize = std::max(1, AUDIOFX_BlockSize(path_));
        input_ = SAFEBUFFER_Create(4 * AUDIO_BufferSize32(&signal->format, blockSize));
        output_ = input_ ? SAFEBUFFER_Create((4 * blockSize + std::max(0, AUDIOFX_InitialDelay(path_))) * 128)
                         : nullptr;
        return output_ && AUDIOFX_ConnectBuffers(path_, input_, output_);
    }

    bool start(_AUDIOSIGNAL* signal) {
        if (!AUDIOFX_ExecutePath(path_)) return false;
        record_ = ReaderRecord{signal, input_, 0, signal->numFrames, 1, 0};
        reader_ = std::thread([this] { readerResult_ = copySignalToBuffer(&record_); });
        return true;
    }

    // Cancels both buffers and joins the reader; answers the reader's success.
    bool stop() {
        if (input_) SAFEBUFFER_CancelBuffer(input_);
        if (output_) SAFEBUFFER_CancelBuffer(output_);
        if (reader_.joinable()) reader_.join();
        return readerResult_ != 0;
    }

    // Destroys the path; false when a stage failed.
    bool destroyPath() {
        _AUDIOFXPATH* p = path_;
        path_ = nullptr;
        return AUDIOFX_DestroyPath(p) != 0;
    }

    // Size of the reads of the output loop.
    int64_t readSize(const _audio_format& format) const {
        int64_t size = AUDIO_BufferSize32(&format, AUDIOBLOCK_SAMPLES);
        const int64_t most = SAFEBUFFER_MaxRdWrSize(output_);
        if (most < size) {
            ZKDEBUG_Warning(-1, "(AUDIOSIGNAL)_CopyBufferToSignal: Leaking block space (%d bytes per block)!",
                            static_cast<int>(size - most));
            size = most;
        }
        return size;
    }

    _AUDIOFXPATH* path() const { return path_; }
    _SAFEBUFFER* output() const { return output_; }
    int32_t interrupted() const { return record_.interrupted; }

  private:
    _AUDIOFXPATH* path_ = nullptr;
    _SAFEBUFFER* input_ = nullptr;
    _SAFEBUFFER* output_ = nullptr;
    ReaderRecord record_{};
    std::thread reader_;
    int readerResult_ = 0;
};

// Notices of one transform run: one sender identifier from the question to END.
class RunNotices {
  public:
    RunNotices(uint64_t id, int64_t total)
        : id_(id), total_(total), step_(AUDIO_EvalIdealNotifyStep(total)) {}
    bool send(int kind, void* payload1 = nullptr, void* payload2 = nullptr) {
        return ZKNOTIFY_DispatcherSendEvent(nullptr, id_, kind, payload1, payload2) == 1;
    }
    bool progress(int64_t done) {
        if (done - last_ <= step_) return true;
        last_ = done;
        int64_t total = total_;
        if (send(AUDIOSIGNAL_NOTIFY_PROGRESS, &done, &total)) return true;
        send(AUDIOSIGNAL_NOTIFY_INTERRUPT);
        return false;
    }

  private:
    uint64_t id_;
    int64_t total_;
    int64_t step_;
    int64_t last_ = 0;
};

struct StopOnExit {
    PathRun& run;
    ~StopOnExit() { run.stop(); }
};

// Drains the output buffer; sink(frames pointer, frame count) answers false on failure. Answers
// false on a failure or a refused notice (cancelled is then set).
template <typename Sink>
bool drain(PathRun& run, uint64_t sender, void* parent, const _audio_format& format, int64_t expected,
           bool* cancelled, Sink&& sink) {
    const int64_t frameBytes = 4 * static_cast<int64_t>(format.numChannels);
    const int64_t readSize = run.readSize(format);
    RunNotices notices(sender, expected);
    if (!notices.send(AUDIOSIGNAL_NOTIFY_START, parent)) {
        notices.send(AUDIOSIGNAL_NOTIFY_INTERRUPT);
        *cancelled = true;
        return false;
    }
    int64_t done = 0;
    for (;;) {
        int64_t available = 0;
        auto* data = static_cast<const float*>(SAFEBUFFER_LockBufferRead(run.output(), readSize, &available));
        if (!data) break;
        const int64_t frames = available / frameBytes;
        if (frames <= 0) break; // a torn frame can only be the very end
        const bool ok = sink(data, frames);
        SAFEBUFFER_ReleaseBufferRead(run.output(), frames * frameBytes);
        if (!ok) return false;
        done += frames;
        if (!notices.progress(done)) {
            *cancelled = true;
            return false;
        }
    }
    if (!notices.send(AUDIOSIGNAL_NOTIFY_END)) {
        *cancelled = true;
        return false;
    }
    return true;
}

int addExtraTracks(_AUDIOSIGNAL* result, _AUDIOFXPATH* path, int map[kMaxExtraTracks], bool* added) {
    const int n = AUDIOFX_CountExtraTracks(path);
    if (n > kMaxExtraTracks) {
        ZKDEBUG_Error(-1, "_AddExtraTracks: TrackMap is too small!");
        return -1;
    }
    _ZKtime now{};
    ZKUTILS_GetZKtime(&now);
    for (int i = 0; i < n; ++i) {
        char id[256] = {}, label[256] = {};
        if (!AUDIOFX_GetExtraTrackUniqId(path, i, id, sizeof id) ||
            !AUDIOFX_GetExtraTrackLabel(path, i, label, sizeof label))
            continue;
        const int index = AUDIOSIGNAL_AddRegionTrackEx(
            result, id, label, 1, static_cast<uint32_t>(AUDIOFX_GetExtraTrackOptions(path, i)));
        if (index < 0) continue;
        result->tracks[index].modifiedStamp = now;
        result->tracks[index].savedStamp = now;
        map[i] = index;
        *added = true;
    }
    return n;
}

_AUDIOSIGNAL* transform(_AUDIOSIGNAL* signal, const char* effect, double* scaleOut, uint8_t* regionsOut,
                        int32_t* error) {
    std::vector<char> expanded;
    {
        ReadAccess read(signal, true);
        if (!expand(signal, effect, expanded)) return nullptr;
    }
    NoticeRun question(signal, 0);
    if (!question.send(AUDIOSIGNAL_FX_TRANSFORM, expanded.data())) return nullptr;

    PathRun run;
    if (!run.build(signal, expanded.data())) return nullptr;
    const _audio_format outFormat = AUDIOFX_GetOutputFormat(run.path());
    const double scale = AUDIOFX_GetScaleFactor(run.path());
    const bool regionsCreated = AUDIOFX_OutputRegions(run.path()) != 0;
    const int64_t frames = signal->numFrames;
    const int64_t expected =
        signal->format.sampleRate > 0 ? frames * outFormat.sampleRate / signal->format.sampleRate : 0;
    if (expected <= 0) {
        if (error) *error = AUDIOEDIT_ERROR_EMPTYOUTPUT;
        return nullptr;
    }
    struct Owned {
        _AUDIOSIGNAL* result = nullptr;
        _AUDIOSIGNAL* duplicate = nullptr;
        ~Owned() {
            if (duplicate && duplicate != result) AUDIOSIGNAL_Destroy(duplicate);
            if (result) AUDIOSIGNAL_Destroy(result);
        }
        _AUDIOSIGNAL* take() {
            _AUDIOSIGNAL* r = result;
            if (duplicate && duplicate != r) AUDIOSIGNAL_Destroy(duplicate);
            result = duplicate = nullptr;
            return r;
        }
    } owned;
    const bool regionsOnly = AUDIOFX_IsRegionsOnly(run.path()) != 0;
    if (regionsOnly) {
        owned.duplicate = AUDIOSIGNAL_DuplicateEx(signal, AUDIOEDIT_NOREGIONS | AUDIOEDIT_NOMETADATA);
        if (!owned.duplicate) return nullptr;
    }
    const int outChannels = std::clamp<int>(outFormat.numChannels, 0, AUDIOSIGNAL_MAX_CHANNELS);
    if (outChannels > 0) {
        owned.result = AUDIOSIGNAL_NewEx(outFormat);
    } else if ((owned.result = allocSignal())) {
        owned.result->format = outFormat;
        owned.result->format.formatParams = nullptr;
    }
    if (!owned.result) return nullptr;
    owned.result->parent = signal->parent;

    _AUDIOMETADATA* pathMetadata = nullptr;
    int map[kMaxExtraTracks] = {};
    bool tracksAdded = false;
    {
        ReadAccess read(signal, true);
        StopOnExit stopper{run}; // the reader never outlives the read access
        if (!run.start(signal)) return nullptr;
        bool cancelled = false;
        if (outChannels > 0) {
            ListSet lists;
            for (int c = 0; c < outChannels; ++c)
                if (!(lists.lists[c] = AUDIOBLOCKSLIST_Create(AUDIOBLOCKSLIST_Samples2Blocks(expected))))
                    return nullptr;
            std::vector<float> scratch;
            const bool drained =
                drain(run, question.id(), owned.result->parent, outFormat, expected, &cancelled,
                      [&](const float* data, int64_t n) {
                          scratch.resize(static_cast<size_t>(n));
                          for (int c = 0; c < outChannels; ++c) {
                              for (int64_t i = 0; i < n; ++i)
                                  scratch[i] = data[i * outChannels + c];
                              if (AUDIOBLOCKSLIST_AppendSamplesEx(lists.lists[c], scratch.data(), n, 0) != n)
                                  return false;
                          }
                          return true;
                      });
            if (!drained) {
                run.stop();
                if (cancelled && error) *error = AUDIOEDIT_ERROR_CANCELLED | run.interrupted();
                return nullptr;
            }
            _AUDIOSIGNALSTATE none{};
            installLists(owned.result, lists, &none);
        }
        const bool readerOk = run.stop();
        AUDIOFX_SetState(run.path(), AUDIOFX_STATE_DRAINED);
        if (outChannels > 0 && frames > 0 && owned.result->numFrames <= 0) return nullptr;
        if (regionsOnly && readerOk) {
            AUDIOSIGNAL_Destroy(owned.result);
            owned.result = owned.duplicate;
        }
        if (addExtraTracks(owned.result, run.path(), map, &tracksAdded) < 0) return nullptr;
        const int extra = AUDIOFX_CountExtraTracks(run.path());
        int track = 0;
        while (_AUDIOREGION* region = AUDIOFX_GetRegion(run.path(), &track)) {
            const int index = track <= 0 ? 0 : track <= extra ? map[track - 1] : 0;
            if (!AUDIOSIGNAL_InsertRegionEx(owned.result, region, index, -1, false, -1.0))
                AUDIOREGION_DeleteEx(region, 0);
        }
        if (!readerOk) return nullptr;
        if (!regionsOnly) pathMetadata = AUDIOFX_GetMetadata(run.path());
        if (!run.destroyPath()) {
            if (pathMetadata) AUDIOMETADATA_Destroy(pathMetadata);
            return nullptr;
        }
    }
    _AUDIOSIGNAL* result = owned.take();
    AUDIOSIGNAL_CopyRegionsEx2(signal, result, 0, 0, frames, 0, scale);
    if (signal->metadata) result->metadata = AUDIOMETADATA_DuplicateEx(signal->metadata, false);
    if (pathMetadata) {
        if (result->metadata) {
            AUDIOMETADATA_Merge(result->metadata, pathMetadata);
            AUDIOMETADATA_Destroy(pathMetadata);
        } else {
            result->metadata = pathMetadata;
        }
    }
    std::copy(std::begin(signal->timelineOffsets), std::end(signal->timelineOffsets),
              result->timelineOffsets);
    result->timeReference =
        AUDIO_Time2Sample(&result->format, AUDIO_Sample2Time(&signal->format, signal->timeReference));
    result->currentTimeline = signal->currentTimeline;
    if (tracksAdded) ZKSETTINGS_TouchSettingsEx(nullptr);
    if (scaleOut) *scaleOut = scale;
    if (regionsOut) *regionsOut = regionsCreated ? 1 : 0;
    return result;
}

double transformRMS(_AUDIOSIGNAL* signal, const char* effect, int channel) {
    std::vector<char> expanded;
    {
        ReadAccess read(signal, true);
        if (!expand(signal, effect, expanded)) return kMinusInfinity;
    }
    NoticeRun question(signal, 0);
    if (!question.send(AUDIOSIGNAL_FX_TRANSFORM, expanded.data())) return kMinusInfinity;
    PathRun run;
    if (!run.build(signal, expanded.data())) return kMinusInfinity;
    const _audio_format outFormat = AUDIOFX_GetOutputFormat(run.path());
    const int channels = outFormat.numChannels;
    if (channel < 0 || channel >= channels) return kMinusInfinity;
    const int64_t expected = signal->format.sampleRate > 0
                                 ? signal->numFrames * outFormat.sampleRate / signal->format.sampleRate
                                 : 0;
    double sum2 = 0.0;
    int64_t count = 0;
    {
        ReadAccess read(signal, true);
        StopOnExit stopper{run};
        if (!run.start(signal)) return kMinusInfinity;
        bool cancelled = false;
        const bool drained = drain(run, question.id(), signal->parent, outFormat, expected, &cancelled,
                                   [&](const float* data, int64_t n) {
                                       for (int64_t i = 0; i < n; ++i) {
                                           const double v = data[i * channels + channel];
                                           sum2 += v * v;
                                       }
                                       count += n;
                                       return true;
                                   });
        run.stop();
        if (!drained) return kMinusInfinity;
        if (!run.destroyPath()) return kMinusInfinity;
    }
    if (!(sum2 > 0.0) || count <= 0) return kMinusInfinity;
    return 20.0 * std::log10(std::sqrt(sum2 / static_cast<double>(count))) + 3.010299956639812;
}

} // namespace

extern "C" {

ReturnStatus AUDIOSIGNAL_EvalTransformVariables(_AUDIOSIGNAL* signal, const char* effect, char* buffer,
                                                int size) {
    if (!signal || !effect || !buffer || size <= 0) return 0;
    try {
        ReadAccess read(signal, true);
        return ZKSTRING_ReplaceVariables(effect, buffer, size, evalVariable, signal) ? 1 : 0;
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOSIGNAL_EvalTransformVariables: unexpected failure");
        return 0;
    }
}

_AUDIOSIGNAL* AUDIOSIGNAL_ApplyTransformEx2(_AUDIOSIGNAL* signal, const char* effect, double* scaleFactor,
                                            uint8_t* regionsCreated, int32_t* error) {
    if (!signal) {
        if (error) *error = AUDIOEDIT_ERROR_NOSIGNAL;
        return nullptr;
    }
    if (pipeActive(signal)) {
        if (error) *error = AUDIOEDIT_ERROR_PIPEACTIVE;
        return nullptr;
    }
    if (signal->numFrames <= 0) {
        if (error) *error = AUDIOEDIT_ERROR_EMPTYSIGNAL;
        return nullptr;
    }
    if (error) *error = 0;
    if (!effect) return nullptr;
    try {
        return transform(signal, effect, scaleFactor, regionsCreated, error);
    } catch (const std::exception& e) {
        ZKDEBUG_Error(-1, "AUDIOSIGNAL_ApplyTransformEx2: %s", e.what());
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOSIGNAL_ApplyTransformEx2: unexpected failure");
    }
    return nullptr;
}

_AUDIOSIGNAL* AUDIOSIGNAL_ApplyTransformV(_AUDIOSIGNAL* signal, const char* format, va_list args) {
    std::string text;
    if (format && *format) {
        va_list copy;
        va_copy(copy, args);
        const int n = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        if (n < 0) return nullptr;
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(n));
    }
    return AUDIOSIGNAL_ApplyTransformEx2(signal, text.c_str(), nullptr, nullptr, nullptr);
}

double AUDIOSIGNAL_EvalTransformRMS(_AUDIOSIGNAL* signal, const char* effect, int channel) {
    if (!signal || !effect || pipeActive(signal)) return kMinusInfinity;
    try {
        return transformRMS(signal, effect, channel);
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOSIGNAL_EvalTransformRMS: unexpected failure");
        return kMinusInfinity;
    }
}

} // extern "C"
