// Crash-recovery bundles: the samples of a document as it was at its last autosave, read straight
// from the session's block store through the block lists the bundle holds.
#include "formats/filter_open.h"
#include "formats/recovery_common.h"

#include "zavosignal/audio_blockstore.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_recovery.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_dict.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace zavo::formats {

namespace {

constexpr int kBlockSamples = 8192;
constexpr int64_t kHeaderBytes = AUDIOBLOCKSTORE_HEADER_SIZE;
constexpr int64_t kRecordBytes = AUDIOBLOCKSTORE_DATA_RECORD_SIZE;
constexpr int64_t kEntryBytes = 40;
constexpr int64_t kListHeaderBytes = 24;

struct Entry {
    int64_t slot, offset, length, position;
    float gain, bias;
};

struct Channel {
    std::vector<Entry> entries;
    size_t current = 0;
    int64_t position = 0; // inside the current entry
    std::vector<float> buffer = std::vector<float>(kBlockSamples);
    int64_t file = -1, record = -1; // what the buffer holds; -1 for silence
    bool loaded = false;
};

struct DataFile {
    int fd = -1;
    bool usable = false;
};

struct RecoveryReader {
    std::string folder, cacheDir, uuid;
    int rate = 0, bits = 0, channels = 0;
    int64_t total = 0;
    std::vector<Channel> channel;
    std::map<int64_t, DataFile> files;
    int64_t unreadable = 0; // blocks that read as silence

    ~RecoveryReader() {
        for (auto& [number, f] : files)
            if (f.fd >= 0) ::close(f.fd);
        if (unreadable > 0)
            ZKDEBUG_Warning(-1, "AUDIORECOVERY: %lld block(s) of '%s' could not be read and play as silence",
                            static_cast<long long>(unreadable), folder.c_str());
    }

    // The session's data file of that number, opened once; it is used only when its header is
    // the store's, of that number, and of this session.
    DataFile& data(int64_t number) {
        auto [it, added] = files.try_emplace(number);
        if (!added) return it->second;
        DataFile& f = it->second;
        const std::string path = cacheDir + "/blocks/data-" + std::to_string(number) + ".bin";
        f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (f.fd < 0) return f;
        unsigned char header[kHeaderBytes];
        _AUDIOBLOCKSTOREHEADER h{};
        f.usable = ::pread(f.fd, header, sizeof header, 0) == ssize_t(sizeof header) &&
                   AUDIOBLOCKSTORE_DeserializeHeader(header, sizeof header, &h) &&
                   std::memcmp(h.magic, AUDIOBLOCKSTORE_MAGIC, 8) == 0 && int64_t(h.fileIndex) == number &&
                   std::strncmp(h.sessionTag, uuid.c_str(), 35) == 0 &&
                   (uuid.size() >= 35 || h.sessionTag[uuid.size()] == '\0');
        return f;
    }

    // Fills the channel's buffer with the entry's block; silence when it cannot be read.
    void load(Channel& c, const Entry& e) {
        if (e.slot == -1) {
            if (c.file != -1 || !c.loaded) std::fill(c.buffer.begin(), c.buffer.end(), 0.0f);
            c.file = c.record = -1;
            c.loaded = true;
            return;
        }
        const int64_t file = (e.slot >> 3) & 15, record = (e.slot & 7) | ((e.slot >> 7) << 3);
        if (c.loaded && c.file == file && c.record == record) return;
        c.file = file;
        c.record = record;
        c.loaded = true;
        DataFile& f = data(file);
        const bool inRange = e.slot >= 0 && record >= 0 &&
                             record < (std::numeric_limits<int64_t>::max() - kHeaderBytes) / kRecordBytes;
        if (!f.usable || !inRange ||
            ::pread(f.fd, c.buffer.data(), size_t(kRecordBytes), off_t(kHeaderBytes + record * kRecordBytes)) !=
                ssize_t(kRecordBytes)) {
            std::fill(c.buffer.begin(), c.buffer.end(), 0.0f);
            ++unreadable;
        }
    }

    // Samples of one channel into out (stride channels); answers how many it produced.
    int64_t readChannel(Channel& c, float* out, int stride, int64_t frames) {
        int64_t done = 0;
        while (done < frames && c.current < c.entries.size()) {
            const Entry& e = c.entries[c.current];
            if (c.position >= e.length) {
                ++c.current;
                c.position = 0;
                c.loaded = false;
                continue;
            }
            load(c, e);
            const int64_t take = std::min(e.length - c.position, frames - done);
            const int64_t start = e.offset + c.position;
            float* dst = out + done * stride;
            if (start >= 0 && start + take <= kBlockSamples) {
                // The usual case: the whole run lies inside the block.
                const float* src = c.buffer.data() + start;
                const float g = e.gain, b = e.bias;
                if (g == 1.0f && b == 0.0f)
                    for (int64_t i = 0; i < take; ++i) dst[i * stride] = src[i];
                else
                    for (int64_t i = 0; i < take; ++i) dst[i * stride] = src[i] * g + b;
            } else {
                for (int64_t i = 0; i < take; ++i) {
                    const int64_t at = start + i;
                    dst[i * stride] = at >= 0 && at < kBlockSamples ? c.buffer[size_t(at)] * e.gain + e.bias : 0.0f;
                }
            }
            done += take;
            c.position += take;
        }
        return done;
    }
};

int64_t le64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return int64_t(v);
}

float lef32(const unsigned char* p) {
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// One channel's block list: magic, version 1, and exactly as many entries as the file holds.
bool readBlockList(const std::string& path, std::vector<Entry>& entries) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    unsigned char header[kListHeaderBytes];
    bool ok = ::fstat(fd, &st) == 0 && st.st_size >= kListHeaderBytes &&
              ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header) &&
              std::memcmp(header, "ZVBLKL1\0", 8) == 0 && header[8] == 1 && header[9] == 0 && header[10] == 0 &&
              header[11] == 0;
    if (ok) {
        const int64_t count = le64(header + 16);
        const int64_t room = (int64_t(st.st_size) - kListHeaderBytes) / kEntryBytes;
        ok = count >= 0 && count == room;
        if (ok) {
            std::vector<unsigned char> raw(size_t(count * kEntryBytes));
            ok = raw.empty() || ::pread(fd, raw.data(), raw.size(), kListHeaderBytes) == ssize_t(raw.size());
            entries.resize(size_t(count));
            for (int64_t i = 0; ok && i < count; ++i) {
                const unsigned char* p = raw.data() + i * kEntryBytes;
                entries[size_t(i)] = {le64(p), le64(p + 8), le64(p + 16), le64(p + 24), lef32(p + 32), lef32(p + 36)};
                // An entry covers at most one block: a longer one would play silence without end.
                const Entry& e = entries[size_t(i)];
                ok = e.length >= 0 && e.length <= kBlockSamples && e.offset >= 0;
            }
        }
    }
    ::close(fd);
    return ok;
}

void* openRecovery(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char* params,
                   int* error) {
    OpenAttempt<RecoveryReader> attempt(error);
    RecoveryReader* r = attempt.get();
    if (!r) return nullptr;
    const char* name = AUDIO_FileName(file);
    if (!name || !*name) return attempt.fail(nullptr, 2);
    std::vector<char> text(params ? std::strlen(params) + 1 : 1);
    auto param = [&](const char* key) {
        if (!params || ZKSTRING_GetStringValueFromString(params, key, nullptr, text.data(), int(text.size())) != 1)
            return std::string();
        return std::string(text.data());
    };
    r->cacheDir = param("cache_dir");
    r->uuid = param("uuid");
    if (r->cacheDir.empty() || r->uuid.empty()) return attempt.fail(nullptr, 4);
    char folder[1024];
    _ZKDICT* manifest = AUDIORECOVERY_LoadBundleManifestFromPath(name, folder, int(sizeof folder));
    if (!manifest) return attempt.fail(nullptr, 4);
    struct Guard {
        _ZKDICT* d;
        ~Guard() { ZKDICT_Destroy(d); }
    } guard{manifest};
    r->folder = folder;

    const char* session = ZKDICT_GetString(manifest, "session_uuid");
    if (session && r->uuid != session) return attempt.fail(nullptr, 4);
    const char* audio = ZKDICT_GetString(manifest, "audio_uuid");
    const std::string base = r->folder.substr(r->folder.find_last_of('/') + 1);
    if (!audio || base.compare(0, 6, "audio_") != 0) return attempt.fail(nullptr, 4);
    const std::string id = base.substr(6, std::min<size_t>(base.find('.', 6), base.size()) - 6).substr(0, 63);
    if (id != audio) return attempt.fail(nullptr, 4);

    _ZKDICT* fmt = ZKDICT_GetDict(manifest, "format");
    if (!fmt) return attempt.fail(nullptr, 0);
    const int64_t rate = ZKDICT_GetInteger(fmt, "sample_rate", 0), channels = ZKDICT_GetInteger(fmt, "num_channels", 0);
    const int64_t bits = ZKDICT_GetInteger(fmt, "bits_per_sample", 16), samples = ZKDICT_GetInteger(fmt, "num_samples", 0);
    if (rate < AUDIO_MIN_SAMPLE_RATE || rate > AUDIO_MAX_SAMPLE_RATE || channels < 1 || channels > AUDIO_MAX_CHANNELS ||
        bits < 0 || bits > 64 || samples < 0)
        return attempt.fail(nullptr, 0);
    _ZKARRAY* lists = ZKDICT_GetArray(manifest, "blocks_by_channel");
    if (!lists || ZKARRAY_Count(lists) != channels) return attempt.fail(nullptr, 0);
    r->rate = int(rate);
    r->channels = int(channels);
    r->bits = int(bits);
    r->channel.resize(size_t(channels));
    for (int c = 0; c < channels; ++c) {
        const char* list = ZKARRAY_GetString(lists, c);
        if (!recovery::plainBundleName(list) || !readBlockList(r->folder + "/" + list, r->channel[size_t(c)].entries))
            return attempt.fail(nullptr, 0);
    }
    r->total = samples;
    if (r->total == 0)
        for (const Entry& e : r->channel[0].entries)
            if (e.length > 0) r->total += e.length;
    if (format) {
        AUDIO_NullFormat(format);
        format->sampleRate = r->rate;
        format->numChannels = int16_t(r->channels);
        format->bitsPerSample = int16_t(r->bits);
        format->containerTag = 51;
        format->coderTag = 0;
    }
    return attempt.release();
}

int closeRecovery(void* handle) {
    delete static_cast<RecoveryReader*>(handle);
    return 1;
}

int seekRecovery(void*, int64_t) {
    return 1;
}

int64_t readRecovery(void* handle, float* buffer, int64_t frames) {
    auto* r = static_cast<RecoveryReader*>(handle);
    if (!r || !buffer || frames <= 0) return 0;
    int64_t produced = 0;
    std::vector<int64_t> got(size_t(r->channels));
    for (int c = 0; c < r->channels; ++c) {
        got[size_t(c)] = r->readChannel(r->channel[size_t(c)], buffer + c, r->channels, frames);
        produced = std::max(produced, got[size_t(c)]);
    }
    // A channel that ended early gives silence beside the others.
    for (int c = 0; c < r->channels; ++c)
        for (int64_t f = got[size_t(c)]; f < produced; ++f) buffer[f * r->channels + c] = 0.0f;
    return produced;
}

int64_t lengthRecovery(void* handle) {
    auto* r = static_cast<RecoveryReader*>(handle);
    return r ? r->total : 0;
}

const _sAUDIOFormatTag kRecoveryTags[] = {{"ZAVORECOVERY", 51, 0, "ZAVOaudio Recovery Bundle", 0x00ffff80,
                                           AUDIO_TAG_READ, nullptr, nullptr, nullptr, nullptr}};

} // namespace

} // namespace zavo::formats

using namespace zavo::formats;

extern "C" {

_ZKDICT* AUDIORECOVERY_LoadBundleManifestFromPath(const char* path, char* folder, int size) {
    if (!path || !folder || size <= 0) return nullptr;
    folder[0] = '\0';
    const char* slash = std::strrchr(path, '/');
    if (!slash || slash == path) {
        ZKLOG_Log(nullptr, ZKLOG_LEVEL_WARNING, "AUDIORECOVERY[helper]: manifest path has no directory: %s", path);
        return nullptr;
    }
    const size_t n = std::min(size_t(slash - path), size_t(size - 1));
    std::memcpy(folder, path, n);
    folder[n] = '\0';
    _ZKDICT* d = ZKDICT_ReadFromJSON(path);
    if (!d) {
        ZKLOG_Log(nullptr, ZKLOG_LEVEL_WARNING, "AUDIORECOVERY[helper]: cannot parse manifest at %s", path);
        folder[0] = '\0';
    }
    return d;
}

_ZKDICT* AUDIORECOVERY_LoadBundleManifest(_HFile* stream, const char* params, char* folder, int size) {
    const char* name = stream ? ZKIO_GetFileName(stream) : nullptr;
    if (!name || !*name) {
        ZKLOG_Log(nullptr, ZKLOG_LEVEL_WARNING, "AUDIORECOVERY[helper]: hfile has no filename");
        return nullptr;
    }
    _ZKDICT* d = AUDIORECOVERY_LoadBundleManifestFromPath(name, folder, size);
    if (d && params) {
        if (const char* at = std::strstr(params, "cache_dir=")) {
            at += 10;
            const size_t n = std::min(std::strcspn(at, ","), size_t(1023));
            const std::string prefix = std::string(at, n) + "/manifests/";
            if (std::strncmp(folder, prefix.c_str(), prefix.size()) != 0)
                ZKLOG_Log(nullptr, ZKLOG_LEVEL_WARNING,
                          "AUDIORECOVERY[helper]: bundle dir '%s' does not match expected prefix '%s' (params "
                          "mismatch?)",
                          folder, prefix.c_str());
        }
    }
    return d;
}

const _sAUDIOFormatFilter ZAVORECOVERYFormatFilter = {
    "ZAVOaudio Recovery Bundle", "Reads autosave bundles produced after a crash.", nullptr, nullptr, nullptr,
    nullptr, nullptr, kRecoveryTags, 1, 0x00010000, 8192, 0x00ffff90, AUDIO_FILTER_READ, nullptr, nullptr, nullptr,
    openRecovery, closeRecovery, seekRecovery, readRecovery, nullptr, nullptr, lengthRecovery, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

} // extern "C"
