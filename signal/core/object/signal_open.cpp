// Opening a file into a new signal: frames from the file handle into per-channel block lists, the
// content hash on the way, then regions, metadata and the file's stamps.
#include "core/blocks/block_cache.h"
#include "core/file/audio_file_view.h"
#include "core/object/open_kernels.h"
#include "core/object/signal_internal.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_sha1.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_catalog.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_param.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionfilter.h"
#include "zavosignal/audio_signalio.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Metadata readers live with the metadata I/O; until that module is part of the build a file's
// metadata is simply not read.
extern "C" {
__attribute__((weak)) _AUDIOMETADATA* AUDIOMETADATA_ReadFromHandle(_HFile* stream, int containerTag,
                                                                   const char* parameters);
__attribute__((weak)) _AUDIOMETADATA* AUDIOMETADATA_GetFromExtraParam(const char* extraParams,
                                                                      _AUDIOMETADATA* current);
}

using namespace zavo::signal;

namespace {

constexpr int64_t kReadFrames = 8192;
// Frames are taken from the read-ahead buffer in runs of this size, so that the reader and the
// decoder hand it over rarely.
constexpr int64_t kRunBytes = 2097152;

void setError(int* error, int code) {
    if (error) *error = code;
}

// Cores this process may run on (its affinity, as set by taskset or a container), at least 1.
int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// A switch given anywhere in a format text: in the brackets of any of its elements ("AUTO[readmeta=0]",
// "WAV:GAIN[readmeta=0]") or as the bare text; the first element that names it decides.
bool formatOption(const char* text, const char* key, bool def) {
    std::vector<char> params(std::strlen(text) + 1);
    for (const char* element = text; element && *element;) {
        const char* next = AUDIO_DecodeParameter(element, nullptr, params.data(), int(params.size()));
        if (ZKSTRING_HasParam(params.data(), key))
            return ZKSTRING_GetBooleanValueFromString(params.data(), key, def);
        element = next;
    }
    if (!std::strchr(text, '[') && ZKSTRING_HasParam(text, key))
        return ZKSTRING_GetBooleanValueFromString(text, key, def);
    return def;
}

// One channel's blocks while a file is read: each new block is filled in place and appended to the
// channel's list once full (or at the end); a disabled channel gets silence of the same lengths.
class ChannelFill {
  public:
    ChannelFill(_AUDIOBLOCKSLIST* list, bool disabled) : list_(list), disabled_(disabled) {}
    ~ChannelFill() {
        if (block_) zavo::blocks::abandonFill(block_, fill_);
    }
    ChannelFill(const ChannelFill&) = delete;
    ChannelFill& operator=(const ChannelFill&) = delete;

    // Channel `channel` of frames x channels interleaved samples; false once anything failed.
    bool feed(const float* frames, int channels, int channel, int64_t count) {
        while (count > 0 && !failed_) {
            const int64_t n = std::min(AUDIOBLOCK_SAMPLES - filled_, count);
            if (!disabled_) {
                if (!block_ && !begin()) break;
                splitChannel(frames, channels, channel, fill_.data + filled_, n);
            }
            filled_ += n;
            frames += n * channels;
            count -= n;
            if (filled_ == AUDIOBLOCK_SAMPLES) flush();
        }
        return !failed_;
    }

    bool empty() const { return filled_ == 0; }

    // Appends the block being filled; false once anything failed.
    bool flush() {
        if (failed_ || filled_ == 0) return !failed_;
        if (disabled_) {
            failed_ = AUDIOBLOCKSLIST_ZeroAppend(list_, filled_) != filled_;
        } else {
            _AUDIOBLOCK* b = block_;
            block_ = nullptr;
            failed_ = !zavo::blocks::appendFilled(list_, b, fill_, filled_);
            fill_ = {};
        }
        filled_ = 0;
        return !failed_;
    }

  private:
    bool begin() {
        _AUDIOBLOCK* b = AUDIOBLOCKS_NewBlock();
        const zavo::blocks::BlockFill f = b ? zavo::blocks::beginFill(b) : zavo::blocks::BlockFill{};
        if (!f.data) {
            if (b) AUDIOBLOCKS_Delete(b);
            failed_ = true;
            return false;
        }
        block_ = b;
        fill_ = f;
        return true;
    }

    _AUDIOBLOCKSLIST* list_;
    bool disabled_;
    _AUDIOBLOCK* block_ = nullptr;
    zavo::blocks::BlockFill fill_;
    int64_t filled_ = 0;
    bool failed_ = false;
};

// Splits runs of interleaved frames into the channels' blocks while the caller hashes them. The
// whole blocks of a run that starts on a block boundary are filled by a few worker threads and the
// caller together, a block at a time, and then appended in order; what is left goes through the
// channels' own fills on the caller's thread.
class ChannelSplitter {
  public:
    ChannelSplitter(_AUDIOSIGNAL* s, int channels) : signal_(s), channels_(channels) {
        const bool anyDisabled = (s->disabledChannels & ((uint64_t(1) << channels) - 1)) != 0;
        for (int c = 0; c < channels; ++c) {
            if (!s->channelBlocks[c]) s->channelBlocks[c] = AUDIOBLOCKSLIST_Create(1024);
            lists_.push_back(s->channelBlocks[c]);
            disabled_.push_back(anyDisabled && (s->disabledChannels >> c & 1));
            fills_.push_back(std::make_unique<ChannelFill>(lists_.back(), disabled_.back()));
        }
        const int cores = usableCores();
        try {
            for (int w = std::clamp(cores - 4, 1, 4); w > 0; --w)
                workers_.emplace_back([this] { work(); });
        } catch (...) {
            // Fewer workers (or none): the caller fills more blocks itself.
        }
    }

    ~ChannelSplitter() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        start_.notify_all();
        for (std::thread& t : workers_)
            t.join();
        // Blocks filled but never appended.
        for (const Item& item : items_)
            if (item.ok && item.entry.block) AUDIOBLOCKS_Delete(item.entry.block);
    }
    ChannelSplitter(const ChannelSplitter&) = delete;
    ChannelSplitter& operator=(const ChannelSplitter&) = delete;

    // Splits count frames, hashing them meanwhile; false once a channel failed.
    bool split(const float* frames, int64_t count, SampleHasher& hasher) {
        bool aligned = true;
        for (const auto& f : fills_)
            aligned = aligned && f->empty();
        const int64_t whole = aligned && !failed_ ? count / AUDIOBLOCK_SAMPLES : 0;
        if (whole > 0) {
            items_.assign(size_t(whole * channels_), Item{});
            frames_ = frames;
            next_.store(0);
            if (!workers_.empty()) {
                {
                    std::lock_guard lock(mutex_);
                    pending_ = int(workers_.size());
                    ++generation_;
                }
                start_.notify_all();
            }
        }
        hasher.addSamples(frames, count * channels_);
        if (whole > 0) {
            fillItems();
            if (!workers_.empty()) {
                std::unique_lock lock(mutex_);
                finished_.wait(lock, [this] { return pending_ == 0; });
            }
        }
        // The lists change under write access: a view may already be drawing the signal.
        WriteAccess access(signal_);
        if (whole > 0) appendItems(whole);
        const int64_t done = whole * AUDIOBLOCK_SAMPLES;
        if (count > done && !failed_)
            for (int c = 0; c < channels_; ++c)
                if (!fills_[size_t(c)]->feed(frames + done * channels_, channels_, c, count - done))
                    failed_ = true;
        return !failed_;
    }

    // Appends the blocks still being filled.
    bool flush() {
        WriteAccess access(signal_);
        for (auto& f : fills_)
            if (!f->flush()) failed_ = true;
        return !failed_;
    }

  private:
    struct Item {
        _AUDIOBLOCKSLISTENTRY entry{};
        bool ok = false;
    };

    // Fills blocks of the current run until none is left; item k x channels + c is block k of
    // channel c, so that threads working at once read neighbouring frames.
    void fillItems() {
        const int64_t total = int64_t(items_.size());
        for (int64_t i = next_.fetch_add(1); i < total; i = next_.fetch_add(1)) {
            Item& item = items_[size_t(i)];
            const int c = int(i % channels_);
            if (disabled_[size_t(c)]) {
                item.ok = true;
                continue;
            }
            _AUDIOBLOCK* b = AUDIOBLOCKS_NewBlock();
            const zavo::blocks::BlockFill f = b ? zavo::blocks::beginFill(b) : zavo::blocks::BlockFill{};
            if (!f.data) {
                if (b) AUDIOBLOCKS_Delete(b);
                continue;
            }
            const int64_t k = i / channels_;
            splitChannel(frames_ + k * AUDIOBLOCK_SAMPLES * channels_, channels_, c, f.data,
                         AUDIOBLOCK_SAMPLES);
            item.ok = zavo::blocks::finishEntry(b, f, AUDIOBLOCK_SAMPLES, &item.entry);
        }
    }

    // Appends the run's blocks to their lists in order; after a failure the rest is dropped.
    void appendItems(int64_t whole) {
        for (int c = 0; c < channels_; ++c)
            for (int64_t k = 0; k < whole; ++k) {
                Item& item = items_[size_t(k * channels_ + c)];
                if (!item.ok) {
                    failed_ = true;
                } else if (disabled_[size_t(c)]) {
                    if (!failed_ && AUDIOBLOCKSLIST_ZeroAppend(lists_[size_t(c)], AUDIOBLOCK_SAMPLES) !=
                                        AUDIOBLOCK_SAMPLES)
                        failed_ = true;
                } else if (failed_) {
                    AUDIOBLOCKS_Delete(item.entry.block);
                } else if (!zavo::blocks::appendEntry(lists_[size_t(c)], item.entry)) {
                    failed_ = true; // the block was dropped
                }
                item = Item{};
            }
        items_.clear();
    }

    void work() {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                start_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_) return;
                seen = generation_;
            }
            fillItems();
            {
                std::lock_guard lock(mutex_);
                --pending_;
            }
            finished_.notify_one();
        }
    }

    _AUDIOSIGNAL* signal_;
    int channels_;
    std::vector<_AUDIOBLOCKSLIST*> lists_;
    std::vector<bool> disabled_;
    std::vector<std::unique_ptr<ChannelFill>> fills_;
    std::vector<Item> items_;
    const float* frames_ = nullptr;
    std::atomic<int64_t> next_{0};
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable start_, finished_;
    bool stop_ = false;
    uint64_t generation_ = 0;
    int pending_ = 0;
    bool failed_ = false;
};

bool appendChannel(_AUDIOBLOCKSLIST* list, const float* frames, int64_t n, int channel, int stride,
                   std::vector<float>& scratch) {
    AUDIOBLOCKSLIST_RequestCapacityEx(list, AUDIOBLOCKSLIST_Samples2Blocks(n), 1);
    for (int64_t at = 0; at < n; at += kReadFrames) {
        const int64_t run = std::min(kReadFrames, n - at);
        AUDIO_DeInterleaveBuffer(frames + at * stride, scratch.data(), run, channel, stride);
        if (AUDIOBLOCKSLIST_AppendSamplesEx(list, scratch.data(), run, 0) < 0) return false;
    }
    return true;
}

} // namespace

extern "C" {

int64_t _AUDIOSIGNAL_AppendInterleaved(_AUDIOSIGNAL* signal, const float* frames, int64_t n) {
    if (!signal || !frames || n < 0) return -1;
    const int channels = std::min<int>(signal->format.numChannels, AUDIOSIGNAL_MAX_CHANNELS);
    if (channels < 1) return -1;
    for (int c = 0; c < channels; ++c) {
        if (!signal->channelBlocks[c] &&
            !(signal->channelBlocks[c] = AUDIOBLOCKSLIST_Create(AUDIOBLOCKSLIST_Samples2Blocks(n))))
            return -1;
    }
    if (channels == 1) {
        if (signal->disabledChannels & 1) {
            const int64_t z = AUDIOBLOCKSLIST_ZeroAppend(signal->channelBlocks[0], n);
            updateNumFrames(signal);
            return z;
        }
        AUDIOBLOCKSLIST_RequestCapacityEx(signal->channelBlocks[0], AUDIOBLOCKSLIST_Samples2Blocks(n), 1);
        const int64_t done = AUDIOBLOCKSLIST_AppendSamplesEx(signal->channelBlocks[0], frames, n, 0);
        updateNumFrames(signal);
        return done < 0 ? -1 : done;
    }
    std::vector<float> scratch(size_t(std::min(kReadFrames, std::max<int64_t>(n, 1))));
    const bool anyDisabled = (signal->disabledChannels & ((uint64_t(1) << channels) - 1)) != 0;
    int64_t sum = 0;
    int64_t last = 0;
    for (int c = 0; c < channels; ++c) {
        _AUDIOBLOCKSLIST* list = signal->channelBlocks[c];
        if (anyDisabled && (signal->disabledChannels >> c & 1)) {
            // A disabled channel keeps its length in step with the others.
            const int64_t z = AUDIOBLOCKSLIST_ZeroAppend(list, n);
            if (z < 0) return -1;
            sum += z;
        } else {
            const int64_t before = list->numSamples;
            if (!appendChannel(list, frames, n, c, channels, scratch)) return -1;
            last = list->numSamples - before;
            sum += last;
        }
        signal->numFrames = std::max(signal->numFrames, list->numSamples);
    }
    return anyDisabled ? sum : last;
}

int AUDIOSIGNAL_CanOpenEx(const char* name, const char* formatText, int* error) {
    return AUDIO_ProbeFileEx(name, formatText, nullptr, nullptr, error);
}

int AUDIOSIGNAL_ProbeFileEx(const char* name, const char* formatText, _audio_format* format, int64_t* length,
                            int* error) {
    return AUDIO_ProbeFileEx(name, formatText, format, length, error);
}

_AUDIOSIGNAL* AUDIOSIGNAL_OpenEx(const char* name, const char* formatText, int flags, void* parent,
                                 AUDIOSIGNAL_PARENTCALLBACK parentCallback, int* error) {
    try {
        // Sends only: progress is paced here, from the declared or the estimated length.
        NoticeRun notices(nullptr, 0);
        int openError = 0;
        _AUDIOFILE* file = AUDIO_LoadFileEx2(name, formatText, &openError, notices.id());
        if (!file) {
            setError(error, openError);
            return nullptr;
        }
        _AUDIOSIGNAL* s = allocSignal();
        if (!s) {
            AUDIO_CloseFile(file);
            setError(error, AUDIOFILE_ERROR_MEMORY);
            return nullptr;
        }
        auto discard = [&]() {
            AUDIO_CloseFile(file);
            AUDIOSIGNAL_Destroy(s);
        };
        s->readOnly = AUDIO_IsReadOnly(file) ? 1 : 0;
        s->parent = parent;
        s->parentCallback = parentCallback;
        _audio_format format{};
        AUDIO_GetAudioFileFormat(file, &format);
        if (!AUDIOSIGNAL_SetFormat(s, &format)) {
            setError(error, AUDIOSIGNAL_OPEN_ERROR_FORMAT);
            discard();
            return nullptr;
        }
        s->numFrames = 0;
        s->sizeOnDisk = -1;
        const int64_t length = AUDIO_Length(file);
        char description[1024] = {};
        if (const char* d = AUDIO_GetDescriptionFromFormat(&s->format))
            std::snprintf(description, sizeof description, "%s", d);
        const int64_t step = AUDIO_EvalIdealNotifyStep(length);
        if (!notices.send(AUDIOSIGNAL_NOTIFY_LOAD, const_cast<char*>(name), description) ||
            !notices.send(AUDIOSIGNAL_NOTIFY_START, parent)) {
            discard();
            return nullptr;
        }
        const int channels = s->format.numChannels;
        for (int c = 0; c < channels; ++c)
            s->channelBlocks[c] = AUDIOBLOCKSLIST_Create(AUDIOBLOCKSLIST_Samples2Blocks(length));

        SampleHasher hasher;
        const uint32_t rate = uint32_t(s->format.sampleRate);
        const uint8_t head[6] = {uint8_t(rate),       uint8_t(rate >> 8),       uint8_t(rate >> 16),
                                 uint8_t(rate >> 24), uint8_t(channels & 0xFF), uint8_t(channels >> 8)};
        hasher.input(head, sizeof head);

        int failure = 0;
        int64_t done = 0, lastNotified = 0, estimate = 0;
        auto appendFailed = [&] {
            ZKDEBUG_Error(1000,
                          "AUDIOSIGNAL_OpenEx: read aborted after %lld frames (declared %lld, estimated "
                          "%lld, %d channels)",
                          (long long)s->numFrames, (long long)length, (long long)estimate, channels);
            failure = AUDIOSIGNAL_OPEN_ERROR_APPEND;
        };
        // Progress as if the file was read one block at a time, up to frames read so far (all of
        // them at the end); false when refused.
        auto progressTo = [&](int64_t frames, bool end) {
            while (frames - done >= AUDIOBLOCK_SAMPLES || (end && frames > done)) {
                done += std::min<int64_t>(AUDIOBLOCK_SAMPLES, frames - done);
                if (done - lastNotified > step) {
                    lastNotified = done;
                    int64_t d = done, t = length;
                    if (!notices.send(AUDIOSIGNAL_NOTIFY_PROGRESS, &d, &t)) return false;
                }
            }
            return true;
        };
        {
            // Runs of frames are split into the channels' blocks in place, straight from the
            // read-ahead buffer, while the hash digests them.
            ChannelSplitter splitter(s, channels);
            // Whole blocks per run, so that every run but the last splits into blocks alone.
            const int64_t runFrames =
                std::max<int64_t>(AUDIOBLOCK_SAMPLES, kRunBytes / (4 * int64_t(channels)) /
                                                          AUDIOBLOCK_SAMPLES * AUDIOBLOCK_SAMPLES);
            int64_t read = 0;
            for (;;) {
                const float* frames = nullptr;
                const int64_t got = lendFrames(file, runFrames, &frames);
                if (got <= 0) break;
                const bool ok = splitter.split(frames, got, hasher);
                returnFrames(file, got);
                read += got;
                {
                    WriteAccess access(s);
                    updateNumFrames(s);
                }
                if (!ok) {
                    appendFailed();
                    break;
                }
                if (length > 0) {
                    if (!progressTo(read, false)) {
                        failure = AUDIOSIGNAL_OPEN_ERROR_CANCELLED;
                        break;
                    }
                } else {
                    const double p = AUDIO_ReadProgress(file);
                    if (p > 0.01) {
                        int64_t total = 1000, d = int64_t(p / 100.0 * 1000.0);
                        if (d > lastNotified) {
                            lastNotified = d;
                            if (!notices.send(AUDIOSIGNAL_NOTIFY_PROGRESS, &d, &total)) {
                                failure = AUDIOSIGNAL_OPEN_ERROR_CANCELLED;
                                break;
                            }
                        }
                        if (AUDIOBLOCKSLIST_Samples2Blocks(estimate) -
                                AUDIOBLOCKSLIST_Samples2Blocks(s->numFrames) <=
                            9) {
                            estimate = int64_t(double(s->numFrames) * 100.0 / p);
                            WriteAccess access(s);
                            for (int c = 0; c < channels; ++c)
                                AUDIOBLOCKSLIST_RequestCapacityEx(
                                    s->channelBlocks[c], AUDIOBLOCKSLIST_Samples2Blocks(estimate), 1);
                        }
                    }
                }
            }
            if (failure == 0) {
                const bool ok = splitter.flush();
                {
                    WriteAccess access(s);
                    updateNumFrames(s);
                }
                if (!ok)
                    appendFailed();
                else if (length > 0 && !progressTo(read, true))
                    failure = AUDIOSIGNAL_OPEN_ERROR_CANCELLED;
            }
        }
        notices.send(AUDIOSIGNAL_NOTIFY_EVENT, const_cast<char*>("Audio Read Finished"));

        const char* text = formatText ? formatText : "";
        const bool readRegions =
            formatOption(text, "readregions", (flags & AUDIOSIGNAL_OPEN_READREGIONS) != 0);
        const bool readMeta = formatOption(text, "readmeta", (flags & AUDIOSIGNAL_OPEN_READMETA) != 0);
        const bool metaContainer = AUDIO_SupportMetadata(file);
        const bool regionsToRead = readRegions && AUDIO_SupportRegions(file);
        if (regionsToRead && failure == 0) AUDIOSIGNAL_ReadRegionsFromHAFileEx(s, file, 0);
        AUDIO_ReadFinished(file);
        for (int c = 0; c < channels; ++c)
            AUDIOBLOCKSLIST_FreeUnusedMemory(s->channelBlocks[c]);

        _HFile* handle = AUDIO_GetFileHandle(file);
        if (failure == 0 && handle) {
            if (readMeta && metaContainer && AUDIOMETADATA_ReadFromHandle) {
                char parameters[1024] = {};
                AUDIO_DecodeParameter(text, nullptr, parameters, int(sizeof parameters));
                if (_AUDIOMETADATA* m =
                        AUDIOMETADATA_ReadFromHandle(handle, s->format.containerTag, parameters)) {
                    if (s->metadata) AUDIOMETADATA_Destroy(s->metadata);
                    s->metadata = m;
                }
                // A broadcast time reference places the signal on the timecode timeline.
                if (AUDIOSIGNAL_SupportsTimecode(s)) {
                    s->timeReference = int64_t(AUDIOMETADATA_GetIntegerMetaDataEx(
                        s->metadata, AUDIOMETADATA_KEY_BEXT_TIME_REFERENCE, 0));
                    s->currentTimeline = AUDIOSIGNAL_TIMELINE_TIMECODE;
                }
                notices.send(AUDIOSIGNAL_NOTIFY_EVENT, const_cast<char*>("Metadata Read Finished"));
            } else if (readMeta && !metaContainer && AUDIOMETADATA_GetFromExtraParam) {
                if (_AUDIOMETADATA* m =
                        AUDIOMETADATA_GetFromExtraParam(ZKIO_GetExtraParams(handle), s->metadata))
                    s->metadata = m;
            }
            if (regionsToRead) {
                AUDIOSIGNAL_ReadRegionsFromHFileEx(s, handle, formatText, 0);
                notices.send(AUDIOSIGNAL_NOTIFY_EVENT, const_cast<char*>("Regions Read Finished"));
                if (s->metadata) {
                    AUDIOSIGNAL_ReadRegionsFromChaptersMetadata(s, s->metadata);
                    AUDIOMETADATA_RemoveChapters(s->metadata);
                    notices.send(AUDIOSIGNAL_NOTIFY_EVENT,
                                 const_cast<char*>("Metadata Regions Read Finished"));
                }
            }
        }

        ZKUTILS_GetZKtime(&s->times[2]);
        if (failure == 0 && AUDIO_HasFileName(file)) {
            _ZKIOINFO info{};
            if (handle && ZKIO_GetInfo(handle, &info)) {
                s->times[2] = info.modificationTime;
                s->sizeOnDisk = info.size;
            }
            const char* own = AUDIO_FileName(file);
            if (own && name && std::strcmp(own, name) != 0) {
                const char* hash = std::strchr(own, '#');
                AUDIOSIGNAL_SetSignalLabel(s, hash ? hash + 1 : own);
            }
        }
        if (failure == 0) {
            _audio_format refreshed = s->format;
            bool again = false;
            const char* extra = AUDIO_GetExtraFormatInfo(file);
            const uint64_t layout = AUDIO_GetChannelLayout(file);
            if (extra && extra != s->format.formatParams) {
                refreshed.formatParams = extra;
                again = true;
            }
            if (layout != 0 && layout != refreshed.channelMask) {
                refreshed.channelMask = layout;
                again = true;
            }
            if (again) {
                WriteAccess access(s);
                if (!AUDIOSIGNAL_SetFormat(s, &refreshed)) failure = AUDIOSIGNAL_OPEN_ERROR_FORMAT;
            }
            if (failure) {
                setError(error, failure);
                discard();
                return nullptr;
            }
        }
        AUDIO_CloseFile(file);
        AUDIOSIGNAL_NotifyChange(s, false);
        AUDIOSIGNAL_ResetChanges(s);
        if (failure != 0) {
            notices.interrupt();
            AUDIOSIGNAL_Destroy(s);
            setError(error, failure);
            return nullptr;
        }
        uint8_t digest[ZKSHA1_DIGEST_SIZE];
        hasher.result(digest);
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            std::memcpy(s->hash, digest, sizeof digest);
            s->hashValid = 1;
        }
        int complete =
            length > 0 ? (s->numFrames == length ? 1 : 0) : (s->numFrames == 0 && length == 0 ? 1 : 0);
        notices.end(&complete);
        return s;
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOSIGNAL_OpenEx: out of memory");
        setError(error, AUDIOFILE_ERROR_MEMORY);
        return nullptr;
    }
}

} // extern "C"
