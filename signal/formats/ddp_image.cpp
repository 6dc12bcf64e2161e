// CD master filesets: names, resolving a folder into an image record (with a small cache), and the
// track information the application asks for.
#include "formats/ddp_internal.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace zavo::ddp {

SplitName splitName(std::string_view name) {
    SplitName out;
    constexpr std::string_view kScheme = "ddp://";
    if (name.size() >= kScheme.size() && ZKSTRING_CompareInsensitiveN(name.data(), "ddp://", 6) == 0) {
        out.scheme = true;
        name.remove_prefix(kScheme.size());
        const size_t bar = name.rfind('|');
        if (bar != std::string_view::npos && name.find('=', bar) != std::string_view::npos) {
            out.params.assign(name.substr(bar + 1));
            name = name.substr(0, bar);
        }
    }
    out.inner.assign(name);
    return out;
}

bool refusedInner(std::string_view inner) {
    const size_t colon = inner.find("://");
    if (colon == std::string_view::npos) return false;
    const std::string_view scheme = inner.substr(0, colon);
    for (const char* refused : {"ddp", "popen", "qiodevice", "lock"})
        if (scheme.size() == std::strlen(refused) &&
            ZKSTRING_CompareInsensitiveN(scheme.data(), refused, int(scheme.size())) == 0)
            return true;
    return false;
}

int trackOf(const SplitName& name) {
    if (!name.scheme || name.params.empty()) return 0;
    return std::max(ZKSTRING_GetIntegerValueFromString(name.params.c_str(), "track", 0), 0);
}

bool readHead(const char* path, const char* mode, int64_t max, std::vector<uint8_t>& out) {
    out.clear();
    _HFile* stream = ZKIO_Open(path, mode);
    if (!stream) return false;
    int64_t size = ZKIO_FileSize(stream);
    if (size <= 0 || size > max) size = max;
    try {
        out.resize(size_t(size));
    } catch (...) {
        ZKIO_CloseFile(stream);
        return false;
    }
    int64_t got = 0;
    while (got < size) {
        const int64_t n = ZKIO_ReadData(stream, out.data() + got, size - got);
        if (n <= 0) break;
        got += n;
    }
    out.resize(size_t(got));
    ZKIO_CloseFile(stream);
    return true;
}

int copyText(char* buffer, int size, std::string_view text) {
    if (!buffer || size <= 0) return 0;
    const size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return int(n);
}

} // namespace zavo::ddp

namespace zavo::ddpimage {

namespace {

using zavo::ddp::copyText;
using zavo::ddp::kMaxSideStreamBytes;
using zavo::ddp::readHead;
using zavo::ddp::SplitName;
using zavo::ddp::splitName;
using zavo::ddp::trackOf;

constexpr int kIdBytes = 86;
constexpr int kPacketBytes = 128;

// Size and modification time of a file: a cache entry holds only while both files keep theirs.
struct Stamp {
    bool present = false;
    int64_t size = 0;
    _ZKtime modified{};
    bool operator==(const Stamp& o) const {
        return present == o.present && size == o.size && std::memcmp(&modified, &o.modified, sizeof modified) == 0;
    }
};

struct CacheEntry {
    bool valid = false;
    char path[AUDIODDP_PATH_SIZE] = {};
    Stamp id, map;
    _AUDIODDPIMAGE image{};
};

std::atomic<std::mutex*> g_cacheLock{nullptr};
CacheEntry g_cache[8];
int g_nextEntry = 0;

std::string join(const std::string& base, const char* name) {
    char buffer[2 * AUDIODDP_PATH_SIZE];
    AUDIODDP_JoinInnerPath(buffer, int(sizeof buffer), base.c_str(), name);
    return buffer;
}

Stamp stampOf(const std::string& path) {
    Stamp s;
    _ZKIOINFO info{};
    if (!ZKIO_GetInfoByName(path.c_str(), &info)) return s;
    s.present = true;
    s.size = info.size;
    s.modified = info.modificationTime;
    return s;
}

// Folder of a path: a last component "DDPID" dropped (a bare one is the current folder), then
// trailing separators, keeping at least one character.
std::string normalise(std::string path) {
    constexpr std::string_view kId = "DDPID";
    if (path == kId) return ".";
    if (path.size() > kId.size() && std::string_view(path).substr(path.size() - kId.size()) == kId) {
        const char before = path[path.size() - kId.size() - 1];
        if (before == '/' || before == '\\' || before == '|') path.resize(path.size() - kId.size());
    }
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}

std::string field(const uint8_t* data, int offset, int size) {
    std::string text(reinterpret_cast<const char*>(data + offset), size_t(size));
    text.resize(strnlen(text.c_str(), text.size()));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

// A stream name of the map must name a file in the folder itself.
bool plainName(const std::string& name) {
    if (name.empty() || name.find_first_of("/\\|") != std::string::npos) return false;
    if (name.find("..") != std::string::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

int resolveFolder(const std::string& folder, _AUDIODDPIMAGE* image) {
    const Stamp idStamp = stampOf(join(folder, "DDPID"));
    const Stamp mapStamp = stampOf(join(folder, "DDPMS"));
    std::mutex* lock = g_cacheLock.load();
    if (lock) {
        std::lock_guard guard(*lock);
        for (const CacheEntry& e : g_cache)
            if (e.valid && folder == e.path && e.id == idStamp && e.map == mapStamp) {
                *image = e.image;
                return AUDIODDP_OK;
            }
    }

    std::vector<uint8_t> bytes;
    if (!readHead(join(folder, "DDPID").c_str(), "r[suppress_messages=1]", 128, bytes) || bytes.size() < kIdBytes)
        return AUDIODDP_NO_DDPID;
    if (std::memcmp(bytes.data(), "DDP 2.0", 7) != 0 && std::memcmp(bytes.data(), "DDP 1.0", 7) != 0)
        return AUDIODDP_NO_DDPID;
    _AUDIODDPIMAGE out{};
    copyText(out.upc, int(sizeof out.upc), field(bytes.data(), 8, 13));
    copyText(out.masterId, int(sizeof out.masterId), field(bytes.data(), 38, 48));

    const std::string mapPath = join(folder, "DDPMS");
    _HFile* map = ZKIO_Open(mapPath.c_str(), "r");
    if (!map) return AUDIODDP_NO_STREAM;
    const int64_t mapSize = ZKIO_FileSize(map);
    ZKIO_CloseFile(map);
    if (mapSize < kPacketBytes) return AUDIODDP_NO_STREAM;
    if (!readHead(mapPath.c_str(), "r", kMaxSideStreamBytes, bytes) || bytes.size() < kPacketBytes)
        return AUDIODDP_BAD_INPUT;

    bool haveMain = false, audio = false;
    for (size_t at = 0; at + kPacketBytes <= bytes.size(); at += kPacketBytes) {
        const uint8_t* p = bytes.data() + at;
        if (std::memcmp(p, "VVVM", 4) != 0) continue;
        const std::string name = field(p, 74, 17);
        if (name.empty()) continue;
        if (!plainName(name)) {
            ZKDEBUG_Warning(-1, "AUDIODDP_Resolve: stream name '%s' is not a plain file name; ignored", name.c_str());
            continue;
        }
        const std::string type = field(p, 4, 2);
        const std::string path = join(folder, name.c_str());
        if (type == "D0") {
            copyText(out.streamPath, int(sizeof out.streamPath), path);
            haveMain = true;
            audio = field(p, 38, 2) == "DA";
        } else if (type == "S0") {
            const std::string descriptor = field(p, 30, 8);
            if (descriptor == "PQ DESCR")
                copyText(out.pqPath, int(sizeof out.pqPath), path);
            else if (descriptor.rfind("RW", 0) == 0 || descriptor.rfind("WR", 0) == 0)
                copyText(out.cdTextPath, int(sizeof out.cdTextPath), path);
        }
    }
    if (!haveMain) return AUDIODDP_NO_STREAM;
    if (!audio) {
        // The paths stay, so the stream opens and the format filter can refuse it by name.
        *image = out;
        return AUDIODDP_NOT_AUDIO;
    }
    out.sampleRate = 44100;
    out.numChannels = 2;
    out.bitsPerSample = 16;
    out.bigEndian = 0;
    if (!out.pqPath[0]) copyText(out.pqPath, int(sizeof out.pqPath), join(folder, "PQDESCR"));
    if (!out.cdTextPath[0]) copyText(out.cdTextPath, int(sizeof out.cdTextPath), join(folder, "CDTEXT.BIN"));
    *image = out;

    if (lock) {
        std::lock_guard guard(*lock);
        CacheEntry* slot = nullptr;
        for (CacheEntry& e : g_cache)
            if (e.valid && folder == e.path) slot = &e;
        if (!slot) {
            slot = &g_cache[g_nextEntry];
            g_nextEntry = (g_nextEntry + 1) % int(std::size(g_cache));
        }
        slot->valid = true;
        copyText(slot->path, int(sizeof slot->path), folder);
        slot->id = idStamp;
        slot->map = mapStamp;
        slot->image = out;
    }
    return AUDIODDP_OK;
}

// The folder a name stands for, when it is one to resolve: a "DDPID" file, a name of another
// scheme, or a folder.
bool candidateFolder(const char* name, std::string& folder) {
    if (!name) return false;
    const SplitName split = splitName(name);
    const std::string& inner = split.inner;
    if (inner.empty() || zavo::ddp::refusedInner(inner)) return false;
    const size_t cut = inner.find_last_of("/\\");
    const std::string last = cut == std::string::npos ? inner : inner.substr(cut + 1);
    if (last != "DDPID" && inner.find("://") == std::string::npos && ZKIO_FileKind(inner.c_str()) != ZKIO_KIND_FOLDER)
        return false;
    folder = normalise(inner);
    return true;
}

// The PQ tracks of a resolved image; empty when there are none.
struct Tracks {
    _AUDIODDPTRACK* list = nullptr;
    int count = 0;
    Tracks() = default;
    Tracks(const Tracks&) = delete;
    Tracks& operator=(const Tracks&) = delete;
    ~Tracks() { AUDIORGNddp_FreeTracks(list); }
};

struct CdText {
    _AUDIOCDTEXT* text = nullptr;
    explicit CdText(const char* path) : text(path && *path ? AUDIOCDTEXT_OpenFile(path) : nullptr) {}
    CdText(const CdText&) = delete;
    CdText& operator=(const CdText&) = delete;
    ~CdText() { AUDIOCDTEXT_Destroy(text); }
};

bool trackInfo(const char* name, _AUDIODDPTRACKINFO* info) {
    if (!info) return false;
    std::memset(info, 0, sizeof *info);
    if (!name) return false;
    const SplitName split = splitName(name);
    const int number = trackOf(split);
    if (!split.scheme || number <= 0 || split.inner.empty()) return false;
    if (AUDIODDP_Resolve(split.inner.c_str(), &info->image) != AUDIODDP_OK || !info->image.pqPath[0]) {
        std::memset(info, 0, sizeof *info);
        return false;
    }
    Tracks tracks;
    tracks.count = AUDIORGNddp_ParseTracks(info->image.pqPath, &tracks.list);
    const _AUDIODDPTRACK* found = nullptr;
    for (int i = 0; i < tracks.count && !found; ++i)
        if (tracks.list[i].number == uint32_t(number)) found = &tracks.list[i];
    if (!found) {
        std::memset(info, 0, sizeof *info);
        return false;
    }
    info->offset = std::max(found->start - tracks.list[0].start, 0.0);
    info->duration = found->end >= 0 ? found->end - found->start : -1;
    copyText(info->isrc, int(sizeof info->isrc), found->isrc);
    info->trackNumber = number;
    info->trackCount = tracks.count;
    std::snprintf(info->title, sizeof info->title, "Track %02u", unsigned(number));
    if (info->image.cdTextPath[0]) {
        CdText cd(info->image.cdTextPath);
        if (cd.text) {
            if (const char* t = AUDIOCDTEXT_TrackTitle(cd.text, number); *t) {
                copyText(info->title, int(sizeof info->title), t);
                info->titleFromCdText = 1;
            }
            copyText(info->performer, int(sizeof info->performer), AUDIOCDTEXT_TrackPerformer(cd.text, number));
            const char* composer = AUDIOCDTEXT_TrackComposer(cd.text, number);
            if (!*composer) composer = AUDIOCDTEXT_TrackSongwriter(cd.text, number);
            copyText(info->composer, int(sizeof info->composer), composer);
            copyText(info->arranger, int(sizeof info->arranger), AUDIOCDTEXT_TrackArranger(cd.text, number));
            copyText(info->message, int(sizeof info->message), AUDIOCDTEXT_TrackMessage(cd.text, number));
        }
    }
    return true;
}

void clearOut(char* buffer, int size) {
    if (buffer && size > 0) buffer[0] = '\0';
}

int textOut(const char* text, char* buffer, int size) {
    if (!text[0] || !buffer || size <= 0) return 0;
    std::snprintf(buffer, size_t(size), "%s", text);
    return 1;
}

} // namespace

// The exported functions live in this namespace so that its helpers need no qualification; their
// C linkage makes them the header's functions.
extern "C" {

AUDIO_API int AUDIODDP_Initialize(void) {
    if (g_cacheLock.load()) return 1;
    static std::once_flag once;
    std::call_once(once, [] { g_cacheLock.store(new std::mutex); });
    return 1;
}

AUDIO_API int AUDIODDP_Resolve(const char* path, _AUDIODDPIMAGE* image) {
    if (!image) return AUDIODDP_BAD_INPUT;
    std::memset(image, 0, sizeof *image);
    if (!path || !*path) return AUDIODDP_BAD_INPUT;
    try {
        const SplitName split = zavo::ddp::splitName(path);
        if (split.inner.empty() || zavo::ddp::refusedInner(split.inner)) return AUDIODDP_BAD_INPUT;
        const std::string folder = normalise(split.inner);
        if (folder.size() >= AUDIODDP_PATH_SIZE - 16) return AUDIODDP_BAD_INPUT;
        const int result = resolveFolder(folder, image);
        if (result != AUDIODDP_OK && result != AUDIODDP_NOT_AUDIO) std::memset(image, 0, sizeof *image);
        return result;
    } catch (...) {
        std::memset(image, 0, sizeof *image);
        return AUDIODDP_BAD_INPUT;
    }
}

AUDIO_API int AUDIODDP_IsDDP(const char* name) {
    try {
        std::string folder;
        if (!candidateFolder(name, folder)) return 0;
        _AUDIODDPIMAGE image;
        const int result = AUDIODDP_Resolve(folder.c_str(), &image);
        return result == AUDIODDP_OK || result == AUDIODDP_NOT_AUDIO ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

AUDIO_API int AUDIODDP_ResolveDirectory(const char* name, char* buffer, int size) {
    clearOut(buffer, size);
    try {
        std::string folder;
        if (!candidateFolder(name, folder)) return 0;
        _AUDIODDPIMAGE image;
        if (AUDIODDP_Resolve(folder.c_str(), &image) != AUDIODDP_OK) return 0;
        if (buffer) {
            if (size <= 0 || folder.size() >= size_t(size)) return 0;
            copyText(buffer, size, folder);
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

AUDIO_API int AUDIODDP_UrlToInnerPath(const char* name, char* buffer, int size) {
    clearOut(buffer, size);
    if (!name) return 0;
    try {
        const SplitName split = zavo::ddp::splitName(name);
        copyText(buffer, size, split.inner);
        return split.inner.empty() ? 0 : 1;
    } catch (...) {
        return 0;
    }
}

AUDIO_API int AUDIODDP_JoinInnerPath(char* buffer, int size, const char* base, const char* name) {
    if (!buffer || size <= 0) return 0;
    if (!base) base = "";
    if (!name) name = "";
    const char separator = std::strstr(base, "://") && !std::strchr(base, '|') ? '|' : '/';
    const int n = std::snprintf(buffer, size_t(size), "%s%c%s", base, separator, name);
    return n < 0 ? 0 : std::min(n, size - 1);
}

AUDIO_API int AUDIODDP_IsTrackUrl(const char* name) {
    return name && ZKSTRING_CompareInsensitiveN(name, "ddp://", 6) == 0 && std::strstr(name, "|track=") ? 1 : 0;
}

AUDIO_API int AUDIODDP_IsImageUrl(const char* name) {
    return name && ZKSTRING_CompareInsensitiveN(name, "ddp://", 6) == 0 && !std::strstr(name, "|track=") ? 1 : 0;
}

AUDIO_API int AUDIODDP_GetTrackInfo(const char* name, _AUDIODDPTRACKINFO* info) {
    try {
        return trackInfo(name, info) ? 1 : 0;
    } catch (...) {
        if (info) std::memset(info, 0, sizeof *info);
        return 0;
    }
}

AUDIO_API int AUDIODDP_GetTrackTitle(const char* name, char* buffer, int size) {
    clearOut(buffer, size);
    _AUDIODDPTRACKINFO info;
    if (!AUDIODDP_GetTrackInfo(name, &info) || !info.titleFromCdText) return 0;
    return textOut(info.title, buffer, size);
}

AUDIO_API int AUDIODDP_GetTrackISRC(const char* name, char* buffer, int size) {
    clearOut(buffer, size);
    _AUDIODDPTRACKINFO info;
    return AUDIODDP_GetTrackInfo(name, &info) ? textOut(info.isrc, buffer, size) : 0;
}

AUDIO_API int AUDIODDP_GetTrackPerformer(const char* name, char* buffer, int size) {
    clearOut(buffer, size);
    _AUDIODDPTRACKINFO info;
    return AUDIODDP_GetTrackInfo(name, &info) ? textOut(info.performer, buffer, size) : 0;
}

AUDIO_API int AUDIODDP_GetTrackComposer(const char* name, char* buffer, int size) {
    clearOut(buffer, size);
    _AUDIODDPTRACKINFO info;
    return AUDIODDP_GetTrackInfo(name, &info) ? textOut(info.composer, buffer, size) : 0;
}

AUDIO_API int AUDIODDP_GetTrackArranger(const char* name, char* buffer, int size) {
    clearOut(buffer, size);
    _AUDIODDPTRACKINFO info;
    return AUDIODDP_GetTrackInfo(name, &info) ? textOut(info.arranger, buffer, size) : 0;
}

AUDIO_API int AUDIODDP_GetTrackMessage(const char* name, char* buffer, int size) {
    clearOut(buffer, size);
    _AUDIODDPTRACKINFO info;
    return AUDIODDP_GetTrackInfo(name, &info) ? textOut(info.message, buffer, size) : 0;
}

AUDIO_API int AUDIODDP_GetTrackOffset(const char* name, double* seconds) {
    if (!seconds) return 0;
    _AUDIODDPTRACKINFO info;
    if (!AUDIODDP_GetTrackInfo(name, &info)) return 0;
    *seconds = info.offset;
    return 1;
}

AUDIO_API int AUDIODDP_GetProgramStart(const char* name, double* seconds) {
    if (!seconds) return 0;
    try {
        std::string folder;
        if (!candidateFolder(name, folder)) return 0;
        _AUDIODDPIMAGE image;
        if (AUDIODDP_Resolve(folder.c_str(), &image) != AUDIODDP_OK || !image.pqPath[0]) return 0;
        Tracks tracks;
        tracks.count = AUDIORGNddp_ParseTracks(image.pqPath, &tracks.list);
        if (tracks.count <= 0) return 0;
        *seconds = tracks.list[0].start;
        return 1;
    } catch (...) {
        return 0;
    }
}

AUDIO_API int AUDIODDP_GetAlbumTitle(const char* name, char* buffer, int size) {
    clearOut(buffer, size);
    try {
        std::string folder;
        if (!candidateFolder(name, folder)) return 0;
        _AUDIODDPIMAGE image;
        if (AUDIODDP_Resolve(folder.c_str(), &image) != AUDIODDP_OK || !image.cdTextPath[0]) return 0;
        CdText cd(image.cdTextPath);
        const char* title = AUDIOCDTEXT_AlbumTitle(cd.text);
        if (!*title || !buffer || size <= 0) return 0;
        std::snprintf(buffer, size_t(size), "%s", title);
        return 1;
    } catch (...) {
        return 0;
    }
}

} // extern "C"

} // namespace zavo::ddpimage
