// The signal transport container's format filter (samples), region filter (region tracks and
// regions as records after the audio) and meta filter (which, like the other RIFF INFO filters,
// only finds tags in a WAVE stream).
#include "formats/asig_common.h"
#include "formats/wav_walk.h"

#include "regions/region_filter_internal.h"
#include "zavokit/zk_core.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"
#include "zavokit/zk_text.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_wav.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace zavo::formats::asig {

namespace {

constexpr int kBlockFrames = AUDIO_ASIG_MAX_BLOCK_FRAMES;
constexpr int kMaxTracks = 24;

// ---- Format filter: reading -------------------------------------------------------------------

// Threads that decode the compressed blocks of one read call side by side; the calling thread
// takes part. Started with the first call that has several blocks to decode.
class DecodePool {
  public:
    ~DecodePool() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_)
            t.join();
    }
    // Runs job(0 .. count-1) and returns when all are done.
    void run(int count, const std::function<void(int)>& job) {
        if (count <= 0) return;
        if (workers_.empty() && count > 1) start();
        {
            std::lock_guard lock(mutex_);
            job_ = &job;
            count_ = count;
            next_ = 0;
            done_ = 0;
            ++generation_;
        }
        wake_.notify_all();
        work();
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return done_ == count_; });
        job_ = nullptr;
    }

  private:
    void start() {
        const unsigned n = std::min(3u, std::max(1u, std::thread::hardware_concurrency()) - 1);
        try {
            for (unsigned i = 0; i < n; ++i)
                workers_.emplace_back([this] { loop(); });
        } catch (...) {
            // Fewer helpers: the calling thread decodes the rest.
        }
    }
    void loop() {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_) return;
                seen = generation_;
            }
            work();
        }
    }
    // Takes jobs until none are left.
    void work() {
        for (;;) {
            int i;
            const std::function<void(int)>* job;
            {
                std::lock_guard lock(mutex_);
                if (!job_ || next_ >= count_) return;
                i = next_++;
                job = job_;
            }
            (*job)(i);
            std::lock_guard lock(mutex_);
            if (++done_ == count_) finished_.notify_all();
        }
    }
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    const std::function<void(int)>* job_ = nullptr;
    int count_ = 0, next_ = 0, done_ = 0;
    uint64_t generation_ = 0;
    bool stop_ = false;
};

constexpr int kBatchBlocks = 16;

struct AsigReader {
    _HFile* stream = nullptr;
    _audio_format format{};
    int64_t announced = 0;
    char* label = nullptr;
    std::vector<float> block;
    int32_t waiting = 0;
    int32_t waitingAt = 0; // first waiting frame in the block buffer
    bool ended = false;    // end record met, or the audio stopped at a bad block
    std::array<std::vector<uint8_t>, kBatchBlocks> payloads;
    std::unique_ptr<DecodePool> pool;
    ~AsigReader() { std::free(label); }
};

bool asigProbe(_HFile* stream) {
    return AUDIOASIG_CheckSignature(stream) == AUDIO_ASIG_VERSION;
}

void* asigOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*, int*) {
    auto* r = new (std::nothrow) AsigReader;
    if (!r) return nullptr;
    auto fail = [r]() -> void* {
        delete r;
        return nullptr;
    };
    r->stream = AUDIO_GetFileHandle(file);
    if (!r->stream || AUDIOASIG_CheckSignature(r->stream) != AUDIO_ASIG_VERSION) return fail();
    uint8_t h[8];
    uint8_t body[24];
    if (!readHeader(r->stream, h) || std::memcmp(h, AUDIO_ASIG_HEADER_ID, 4) != 0) return fail();
    if (ZKIO_ReadData(r->stream, body, 24) != 24) return fail();
    r->announced = int64_t(rdLe64(body));
    r->format.sampleRate = int32_t(rdLe32(body + 8));
    r->format.numChannels = int16_t(rdLe16(body + 12));
    r->format.bitsPerSample = int16_t(rdLe16(body + 14));
    r->format.channelMask = rdLe64(body + 16);
    // The block buffer is sized by the channel count: only what a block can hold is accepted.
    if (r->format.sampleRate <= 0 || r->format.numChannels < 1 || r->format.numChannels > AUDIO_MAX_CHANNELS)
        return fail();
    if (r->announced < 0) r->announced = 0;
    char* params = nullptr;
    if (!AUDIOASIG_ReadString(r->stream, &params)) return fail();
    if (params) {
        r->format.formatParams = GetBString(params, 1);
        std::free(params);
    }
    if (!AUDIOASIG_ReadString(r->stream, &r->label)) return fail();
    // The container and coding are named, so that an opened signal finds its region records.
    r->format.containerTag = 1;
    r->format.coderTag = 6;
    *format = r->format;
    format->mimeType = nullptr;
    try {
        r->block.resize(size_t(r->format.numChannels) * kBlockFrames);
    } catch (...) {
        return fail();
    }
    return r;
}

int asigCloseRead(void* handle) {
    delete static_cast<AsigReader*>(handle);
    return 1;
}

int64_t asigReadFrames(AsigReader* r, float* destination, int64_t frames, int64_t& delivered);

int64_t asigRead(void* handle, float* destination, int64_t frames) {
    auto* r = static_cast<AsigReader*>(handle);
    if (!r) return -1;
    int64_t delivered = 0;
    try {
        return asigReadFrames(r, destination, frames, delivered);
    } catch (...) {
        // Out of memory for the decoders: what was delivered stands, the rest is not read.
        r->ended = true;
        return delivered;
    }
}

int64_t asigReadFrames(AsigReader* r, float* destination, int64_t frames, int64_t& delivered) {
    if (!destination || frames <= 0) return 0;
    const int ch = r->format.numChannels;
    if (r->waiting > 0) {
        const int64_t k = std::min<int64_t>(frames, r->waiting);
        std::memcpy(destination, r->block.data() + size_t(r->waitingAt) * ch, size_t(k * ch) * sizeof(float));
        r->waitingAt += int32_t(k);
        r->waiting -= int32_t(k);
        delivered = k;
    }
    while (delivered < frames && !r->ended) {
        const int64_t want = frames - delivered;
        bool end = false;
        if (want >= kBlockFrames) {
            // Whole blocks straight into the destination: read in file order, decoded side by side.
            std::array<BlockPayload, kBatchBlocks> batch;
            std::array<int64_t, kBatchBlocks> at{};
            int count = 0;
            int64_t planned = 0;
            while (count < kBatchBlocks && want - planned >= kBlockFrames) {
                at[size_t(count)] = delivered + planned;
                const int got = readBlockPayload(r->stream, ch, destination + at[size_t(count)] * ch,
                                                 r->payloads[size_t(count)], batch[size_t(count)], &end);
                if (got <= 0) {
                    r->ended = true;
                    break;
                }
                planned += got;
                ++count;
            }
            std::array<bool, kBatchBlocks> good{};
            const std::function<void(int)> decode = [&](int i) {
                good[size_t(i)] = decodeBlockPayload(r->payloads[size_t(i)], batch[size_t(i)],
                                                     destination + at[size_t(i)] * ch, ch);
            };
            if (!r->pool) r->pool = std::make_unique<DecodePool>();
            r->pool->run(count, decode);
            for (int i = 0; i < count; ++i) {
                if (!good[size_t(i)]) {
                    r->ended = true;
                    break;
                }
                delivered += batch[size_t(i)].frames;
            }
        } else {
            const int got = AUDIOASIG_ReadAudioBlock(r->stream, r->block.data(), ch, &end);
            if (got <= 0) {
                r->ended = true;
                break;
            }
            const int64_t k = std::min<int64_t>(want, got);
            std::memcpy(destination + delivered * ch, r->block.data(), size_t(k * ch) * sizeof(float));
            r->waitingAt = int32_t(k);
            r->waiting = int32_t(got - k);
            delivered += k;
        }
    }
    return delivered;
}

int asigRewind(void*) {
    return 0;
}

int64_t asigNumSamples(void* handle) {
    auto* r = static_cast<AsigReader*>(handle);
    return r ? r->announced : -1;
}

// ---- Format filter: writing -------------------------------------------------------------------

struct AsigWriter {
    _AUDIOFILE* file = nullptr;
    _audio_format format{};
    int64_t announced = 0;
};

bool writeAudio(_AUDIOFILE* file, const void* data, int64_t count) {
    return AUDIO_WriteDataEx(file, data, count, 0) == count;
}

void* asigOpenWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file, _audio_format* format,
                    const char* params, int*) {
    if (!file || !format) return nullptr;
    const char* p = params ? params : "";
    const int64_t announced = std::max<int64_t>(ZKSTRING_GetWord64ValueFromString(p, "numsamples", 0), 0);
    std::string label;
    bool hasLabel = false;
    const int labelLength = ZKSTRING_GetStringLengthFromString(p, "asig_label");
    if (labelLength >= 0) {
        std::vector<char> buffer(size_t(labelLength) + 1);
        ZKSTRING_GetStringValueFromString(p, "asig_label", "", buffer.data(), labelLength + 1);
        label = buffer.data();
        hasLabel = true;
    }
    const char* formatParams = format->formatParams;
    const int64_t headerBody =
        24 + AUDIOASIG_StringSize(formatParams) + AUDIOASIG_StringSize(hasLabel ? label.c_str() : nullptr);
    if (headerBody > int64_t(UINT32_MAX)) return nullptr;
    uint8_t head[40];
    std::memcpy(head, AUDIO_ASIG_MAGIC_NUMBER, 4);
    wrLe32(head + 4, AUDIO_ASIG_VERSION);
    std::memcpy(head + 8, AUDIO_ASIG_HEADER_ID, 4);
    wrLe32(head + 12, uint32_t(headerBody));
    wrLe64(head + 16, uint64_t(announced));
    wrLe32(head + 24, uint32_t(format->sampleRate));
    wrLe16(head + 28, uint16_t(format->numChannels));
    wrLe16(head + 30, uint16_t(format->bitsPerSample));
    wrLe64(head + 32, format->channelMask);
    if (!writeAudio(file, head, sizeof head) || !AUDIOASIG_WriteAudioString(file, formatParams) ||
        !AUDIOASIG_WriteAudioString(file, hasLabel ? label.c_str() : nullptr))
        return nullptr;
    auto* w = new (std::nothrow) AsigWriter;
    if (!w) return nullptr;
    format->containerTag = 1;
    format->coderTag = 6;
    w->file = file;
    w->format = *format;
    w->announced = announced;
    return w;
}

int64_t asigWrite(void* handle, const float* samples, int64_t frames) {
    auto* w = static_cast<AsigWriter*>(handle);
    if (!w || !samples || frames < 1) return 0;
    const int ch = w->format.numChannels;
    for (int64_t done = 0; done < frames;) {
        const int k = int(std::min<int64_t>(kBlockFrames, frames - done));
        if (AUDIOASIG_WriteAudioBlock(w->file, samples + done * ch, k, ch) != k) return 0;
        done += k;
    }
    return frames;
}

int asigCloseWrite(void* handle) {
    auto* w = static_cast<AsigWriter*>(handle);
    if (!w) return 0;
    uint8_t end[8];
    std::memcpy(end, AUDIO_ASIG_AUDIO_END, 4);
    wrLe32(end + 4, 0);
    writeAudio(w->file, end, 8);
    delete w;
    return 1;
}

const _sAUDIOFormatTag kAsigTags[] = {
    {"ASIG", 1, 6, "ASIG", 0x3fffff80, AUDIO_TAG_READ | AUDIO_TAG_WRITE, nullptr, nullptr, nullptr, nullptr},
};

// ---- Region filter ----------------------------------------------------------------------------

constexpr int kTrackTexts = 6;

struct RegionTrack {
    bool present = false;
    std::array<std::optional<std::string>, kTrackTexts> texts;
};

struct RegionReader {
    _HFile* stream = nullptr;
    bool ownsStream = false;
    int32_t master = -1;
    std::array<RegionTrack, kMaxTracks> tracks;
    int32_t regionsRead = 0;
    int32_t regionCount = 0;
    int64_t nextRecord = -1; // where the search for the next region record starts; -1 before the first
    ~RegionReader() {
        if (ownsStream && stream) ZKIO_CloseFile(stream);
    }
};

const char* const kPropertyTags[] = {AUDIO_ASIG_REGION_TRACK_LABEL,
                                     AUDIO_ASIG_REGION_TRACK_UNIQID,
                                     AUDIO_ASIG_REGION_TRACK_LINKED_ID,
                                     AUDIO_ASIG_REGION_TRACK_USE_AS_LINKDED_DEFAULT,
                                     AUDIO_ASIG_REGION_TRACK_FONT_SIZE,
                                     AUDIO_ASIG_REGION_TRACK_NUM_LINES,
                                     AUDIO_ASIG_REGION_TRACK_IS_MASTER};
constexpr int kMasterKind = 6;

int propertyOfTag(const uint8_t* tag) {
    for (int k = 0; k <= kMasterKind; ++k)
        if (std::memcmp(tag, kPropertyTags[k], 4) == 0) return k;
    return -1;
}

int asigRegionProbe(_HFile* stream) {
    return AUDIOASIG_CheckSignature(stream) == AUDIO_ASIG_VERSION ? 1 : 0;
}

// Reads the body of one track property record whose header ends at the stream position.
bool readTrackProperty(RegionReader* r) {
    uint8_t fixed[8];
    if (ZKIO_ReadData(r->stream, fixed, 8) != 8) return false;
    const int32_t track = int32_t(rdLe32(fixed + 4));
    const int kind = propertyOfTag(fixed);
    if (track < 0 || track >= kMaxTracks || kind < 0) return AUDIOASIG_ReadString(r->stream, nullptr) != 0;
    RegionTrack& t = r->tracks[size_t(track)];
    t.present = true;
    char* text = nullptr;
    if (!AUDIOASIG_ReadString(r->stream, &text)) return false;
    if (kind == kMasterKind) {
        if (text && ZKSTRING_toInteger(text) != 0) r->master = track;
    } else {
        t.texts[size_t(kind)] = std::string(text ? text : "");
    }
    std::free(text);
    return true;
}

void* asigRegionOpenStream(_HFile* stream, const char*) {
    if (!stream || AUDIOASIG_CheckSignature(stream) != AUDIO_ASIG_VERSION) return nullptr;
    auto* r = new (std::nothrow) RegionReader;
    if (!r) return nullptr;
    r->stream = stream;
    const uint32_t count = AUDIOASIG_CountTags(stream, AUDIO_ASIG_REGION);
    r->regionCount = count == 0xffffffffu ? 0 : int32_t(std::min<uint32_t>(count, INT32_MAX));
    uint8_t h[8];
    bool found = AUDIOASIG_FindFirstTag(stream, AUDIO_ASIG_REGION_TRACK, h) != 0;
    while (found) {
        const int64_t next = ZKIO_FilePosition(stream) + int64_t(rdLe32(h + 4));
        if (!readTrackProperty(r)) break;
        // A body that claims more than it holds is stepped over by its size.
        if (ZKIO_FilePosition(stream) != next && !ZKIO_Seek(stream, next, 0)) break;
        found = AUDIOASIG_FindNextTag(stream, AUDIO_ASIG_REGION_TRACK, h) != 0;
    }
    return r;
}

void* asigRegionOpenFile(const char* name, const char* params) {
    if (!name) return nullptr;
    _HFile* stream = ZKIO_Open(name, "r[suppress_messages=1]");
    if (!stream) return nullptr;
    auto* r = static_cast<RegionReader*>(asigRegionOpenStream(stream, params));
    if (!r) {
        ZKIO_CloseFile(stream);
        return nullptr;
    }
    r->ownsStream = true;
    return r;
}

int64_t asigRegionCount(void* reader) {
    auto* r = static_cast<RegionReader*>(reader);
    return r ? r->regionCount : 0;
}

int asigRegionNumTracks(void* reader) {
    auto* r = static_cast<RegionReader*>(reader);
    if (!r) return 0;
    for (int t = kMaxTracks - 1; t >= 0; --t)
        if (r->tracks[size_t(t)].present) return t + 1;
    return 0;
}

int asigRegionTrackProperty(void* reader, int track, int kind, char* buffer, int size) {
    auto* r = static_cast<RegionReader*>(reader);
    if (!r || track < 0 || track >= kMaxTracks || !buffer || size < 1) return 0;
    if (kind == kMasterKind) {
        if (r->master != track) return 0;
        std::snprintf(buffer, size_t(size), "1");
        return 1;
    }
    if (kind < 0 || kind >= kTrackTexts) return 0;
    const std::optional<std::string>& text = r->tracks[size_t(track)].texts[size_t(kind)];
    if (!text) return 0;
    std::snprintf(buffer, size_t(size), "%s", text->c_str());
    return 1;
}

int asigRegionReadNext(void* reader, _AUDIOREGION** region) {
    if (region) *region = nullptr;
    auto* r = static_cast<RegionReader*>(reader);
    if (!r || !region) return 0;
    for (;;) {
        uint8_t h[8];
        bool found;
        if (r->nextRecord < 0) {
            found = AUDIOASIG_FindFirstTag(r->stream, AUDIO_ASIG_REGION, h) != 0;
        } else {
            found = ZKIO_Seek(r->stream, r->nextRecord, 0) && AUDIOASIG_FindNextTag(r->stream, AUDIO_ASIG_REGION, h);
        }
        if (!found) return 1;
        const int64_t bodyAt = ZKIO_FilePosition(r->stream);
        r->nextRecord = bodyAt + int64_t(rdLe32(h + 4));
        uint8_t fixed[40];
        char* label = nullptr;
        char* comment = nullptr;
        const bool ok = ZKIO_ReadData(r->stream, fixed, 40) == 40 && AUDIOASIG_ReadString(r->stream, &label) &&
                        AUDIOASIG_ReadString(r->stream, &comment);
        ++r->regionsRead;
        if (!ok) {
            std::free(label);
            std::free(comment);
            return 0;
        }
        int32_t track = int32_t(rdLe32(fixed));
        const int32_t kind = int32_t(rdLe32(fixed + 4));
        const int32_t loops = int32_t(rdLe32(fixed + 8));
        double begin, length;
        const uint64_t beginBits = rdLe64(fixed + 24), lengthBits = rdLe64(fixed + 32);
        std::memcpy(&begin, &beginBits, 8);
        std::memcpy(&length, &lengthBits, 8);
        if (track < 0 || track >= kMaxTracks) track = 0;
        // Times that are not numbers cannot place a region: the record is passed over.
        if (!std::isfinite(begin) || !std::isfinite(length)) {
            std::free(label);
            std::free(comment);
            continue;
        }
        _AUDIOREGION* made = AUDIOREGION_CreateEx2(label, comment, nullptr, kind, length);
        std::free(label);
        std::free(comment);
        if (!made) return 0;
        AUDIOREGION_SetBegin(made, begin);
        AUDIOREGION_SetLoopCount(made, loops);
        AUDIOREGION_SetTrackIndex(made, track);
        *region = made;
        return 1;
    }
}

int asigRegionCloseRead(void* reader) {
    delete static_cast<RegionReader*>(reader);
    return 1;
}

struct RegionWriter {
    _HFile* stream = nullptr;
};

void* asigRegionOpenWrite(_HFile* stream, const char*) {
    if (!stream) return nullptr;
    // Records go after everything already in the file, never over the audio.
    if (!ZKIO_Seek(stream, 0, 2)) return nullptr;
    auto* w = new (std::nothrow) RegionWriter;
    if (w) w->stream = stream;
    return w;
}

int asigRegionWrite(void* writer, int track, _AUDIOREGION* region) {
    auto* w = static_cast<RegionWriter*>(writer);
    if (!w || !region) return 0;
    const char* label = AUDIOREGION_GetLabel(region);
    const char* comment = AUDIOREGION_GetComment(region);
    const int64_t body = 40 + AUDIOASIG_StringSize(label) + AUDIOASIG_StringSize(comment);
    if (body > int64_t(UINT32_MAX)) return 0;
    uint8_t rec[48] = {};
    std::memcpy(rec, AUDIO_ASIG_REGION, 4);
    wrLe32(rec + 4, uint32_t(body));
    wrLe32(rec + 8, uint32_t(track));
    wrLe32(rec + 12, AUDIOREGION_Kind(region));
    wrLe32(rec + 16, uint32_t(AUDIOREGION_LoopCount(region)));
    const double begin = AUDIOREGION_Begin(region), length = AUDIOREGION_Length(region);
    uint64_t bits;
    std::memcpy(&bits, &begin, 8);
    wrLe64(rec + 32, bits);
    std::memcpy(&bits, &length, 8);
    wrLe64(rec + 40, bits);
    if (ZKIO_WriteData(w->stream, rec, 48) != 48) return 0;
    return AUDIOASIG_WriteString(w->stream, label) && AUDIOASIG_WriteString(w->stream, comment) ? 1 : 0;
}

int asigRegionWriteTrackProperty(void* writer, int track, int kind, const char* text) {
    auto* w = static_cast<RegionWriter*>(writer);
    if (!w || track < 0 || !text) return 0;
    if (kind < 0 || kind > kMasterKind) return 1;
    const int64_t body = AUDIOASIG_StringSize(text) + 8;
    if (body > int64_t(UINT32_MAX)) return 0;
    uint8_t rec[16];
    std::memcpy(rec, AUDIO_ASIG_REGION_TRACK, 4);
    wrLe32(rec + 4, uint32_t(body));
    std::memcpy(rec + 8, kPropertyTags[kind], 4);
    wrLe32(rec + 12, uint32_t(track));
    if (ZKIO_WriteData(w->stream, rec, 16) != 16) return 0;
    return AUDIOASIG_WriteString(w->stream, text);
}

int asigRegionCloseWrite(void* writer) {
    delete static_cast<RegionWriter*>(writer);
    return 1;
}

// ---- Meta filter ------------------------------------------------------------------------------

_AUDIOMETADATA* asigMetaReadHandle(_HFile* stream, const char*) {
    if (!stream) return nullptr;
    WavWalk walk(stream, false);
    WavChunk c;
    while (walk.next(c)) {
        if (!(c.isList() && c.listType == fourcc("INFO"))) continue;
        return walk.seekBody(c) ? AUDIOWAV_ReadWaveInfoTags(stream, c.end()) : nullptr;
    }
    return nullptr;
}

_AUDIOMETADATA* asigMetaRead(const char* path, const char* params) {
    if (!path) return nullptr;
    _HFile* stream = ZKIO_Open(path, "r[suppress_messages=1]");
    if (!stream) return nullptr;
    _AUDIOMETADATA* m = asigMetaReadHandle(stream, params);
    ZKIO_CloseFile(stream);
    return m;
}

int asigMetaWriteHandle(_AUDIOMETADATA* metadata, _HFile* stream) {
    if (!metadata || !stream || !AUDIOWAV_CheckFileHeaderEx(stream, 0)) return 0;
    if (!ZKIO_Seek(stream, 0, 2) || !AUDIOWAV_WriteWaveInfoTags(stream, metadata)) return 0;
    return AUDIOWAV_RewriteFileHeader(stream) ? 1 : 0;
}

int asigMetaWrite(_AUDIOMETADATA* metadata, const char* path) {
    if (!metadata || !path) return 0;
    // Opened for update, not truncated: a file whose header does not pass stays as it was.
    _HFile* stream = ZKIO_Open(path, "u[suppress_messages=1]");
    if (!stream) return 0;
    const int r = asigMetaWriteHandle(metadata, stream);
    return ZKIO_CloseFile(stream) && r ? 1 : 0;
}

} // namespace

} // namespace zavo::formats::asig

using namespace zavo::formats::asig;

extern "C" {

const _sAUDIOFormatFilter ASIGFormatFilter = {"ASIG (Audio Signal Transport File)",
                                              "Filtro para leitura e escrita de uma serialização do AudioSignal (.asig).",
                                              "AudioSignal File (*.asig)|*.asig",
                                              "AudioSignal File (*.asig)",
                                              "|asig|",
                                              nullptr,
                                              nullptr,
                                              kAsigTags,
                                              1,
                                              0x00010000,
                                              8192,
                                              0x3f3fff92,
                                              0x13,
                                              nullptr,
                                              nullptr,
                                              asigProbe,
                                              asigOpenRead,
                                              asigCloseRead,
                                              nullptr,
                                              asigRead,
                                              nullptr,
                                              asigRewind,
                                              asigNumSamples,
                                              nullptr,
                                              nullptr,
                                              asigOpenWrite,
                                              nullptr,
                                              asigCloseWrite,
                                              nullptr,
                                              asigWrite,
                                              nullptr};

const _AUDIOMETAFILTER ASIGMetaFilter = {1,       0x3, "ASIG metadata filter", "ASIG", asigMetaRead, asigMetaReadHandle,
                                         asigMetaWrite, asigMetaWriteHandle, nullptr, nullptr};

} // extern "C"

_AUDIOREGIONFILTER ASIGRegionFilter = {
    .containerTag = 1,
    .moreContainerTags = nullptr,
    .name = "ASIG",
    .description = "ASIG Region Filter",
    .fileTypeLabel = "ASIG",
    .longDescription = "ASIG Regions",
    .dialogFilter = nullptr,
    .extensions = nullptr,
    .fileType = 0,
    .flags = 0x0393,
    .writeSelection = 0x1FFFFF,
    .initialize = nullptr,
    .finalize = nullptr,
    .openFile = asigRegionOpenFile,
    .openStream = asigRegionOpenStream,
    .openOther = nullptr,
    .probe = asigRegionProbe,
    .makeFileName = nullptr,
    .countRegions = asigRegionCount,
    .fileTime = nullptr,
    .countTracks = asigRegionNumTracks,
    .getTrackProperty = asigRegionTrackProperty,
    .getTrackOptions = nullptr,
    .getMetadata = nullptr,
    .readRegion = asigRegionReadNext,
    .closeReader = asigRegionCloseRead,
    .createFile = nullptr,
    .createInStream = asigRegionOpenWrite,
    .createOther = nullptr,
    .writeRegion = asigRegionWrite,
    .addTrack = nullptr,
    .setTrackProperty = asigRegionWriteTrackProperty,
    .setMetadata = nullptr,
    .closeWriter = asigRegionCloseWrite,
    .regionSize = nullptr,
};
