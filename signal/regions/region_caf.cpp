// Markers and regions of CAF files: the mark, regn and strg chunks, read from anywhere in the file
// and written into the free chunk the CAF writer leaves before the audio.
#include "regions/region_filter_internal.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_mem.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_caf.h"
#include "zavosignal/audio_region.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCafDefaultCapacity = 16384;
constexpr const char* kCafCommentSeparator = "\ncomment:";

struct CafRegionReader {
    double sampleRate = -1;
    _AUDIOCAFSTRINGS* strings = nullptr;
    _AUDIOCAFMARKERS* markers = nullptr;
    _AUDIOCAFREGIONS* regions = nullptr;
    uint32_t nextMarker = 0, nextRegion = 0;
    ~CafRegionReader() {
        std::free(strings);
        std::free(markers);
        AUDIOCAF_FreeRegionChunk(regions);
    }
};

void cafSplitText(const char* text, std::string& label, std::string& comment) {
    const std::string s = text ? text : "";
    const size_t at = s.find(kCafCommentSeparator);
    if (at == std::string::npos) {
        label = s, comment.clear();
    } else {
        label = s.substr(0, at), comment = s.substr(at + std::strlen(kCafCommentSeparator));
    }
}

bool cafSkipChunk(_HFile* s, const _AUDIOCAFCHUNK& c) {
    const int64_t here = ZKIO_FilePosition(s);
    const int64_t size = ZKIO_FileSize(s);
    return c.size >= 0 && (size < 0 || c.size <= size - here) && ZKIO_Seek(s, here + c.size, 0);
}

void* cafRegionOpenStream(_HFile* stream, const char*) {
    if (!stream || !ZKIO_Seek(stream, 0, 0) || !AUDIOCAF_CheckFileHeader(stream)) return nullptr;
    auto r = std::make_unique<CafRegionReader>();
    _AUDIOCAFCHUNK c{};
    while (AUDIOCAF_ReadChunkHeader(stream, &c)) {
        if (c.type == AUDIOCAF_ID("desc")) {
            _AUDIOCAFDESC d{};
            int error = 0;
            if (c.size != 32 || !AUDIOCAF_ReadAudioFormat(stream, &d, &error)) return nullptr;
            r->sampleRate = d.sampleRate;
        } else if (c.type == AUDIOCAF_ID("strg") && !r->strings) {
            if (!(r->strings = AUDIOCAF_ReadStrings(stream, c.size))) return nullptr;
        } else if (c.type == AUDIOCAF_ID("mark") && !r->markers) {
            const int64_t end = ZKIO_FilePosition(stream) + c.size;
            if (!(r->markers = AUDIOCAF_ReadMarkerChunk(stream, c.size)) || !ZKIO_Seek(stream, end, 0))
                return nullptr;
        } else if (c.type == AUDIOCAF_ID("regn") && !r->regions) {
            if (!(r->regions = AUDIOCAF_ReadRegionChunk(stream, c.size))) return nullptr;
        } else if (c.type == AUDIOCAF_ID("data") && c.size < 0) {
            break;
        } else if (!cafSkipChunk(stream, c)) {
            return nullptr;
        }
    }
    // Positions in frames need a rate.
    if (!(r->sampleRate > 0) && (r->markers || r->regions)) return nullptr;
    return r.release();
}

void* cafRegionOpenFile(const char* name, const char* params) {
    if (!name) return nullptr;
    _HFile* s = ZKIO_Open(name, "r[suppress_messages=1]");
    if (!s) return nullptr;
    void* r = cafRegionOpenStream(s, params);
    ZKIO_CloseFile(s);
    return r;
}

int cafRegionProbe(_HFile* stream) {
    return stream && AUDIOCAF_CheckFileHeader(stream) ? 1 : 0;
}

int64_t cafRegionCount(void* reader) {
    auto* r = static_cast<CafRegionReader*>(reader);
    if (!r) return 0;
    return int64_t(r->markers ? r->markers->count : 0) + int64_t(r->regions ? r->regions->count : 0);
}

_AUDIOREGION* cafMakeRegion(const CafRegionReader* r, uint32_t id, const char* fallback, int index, double begin,
                            double length) {
    std::string label, comment;
    const char* text = AUDIOCAF_findString(r->strings, id);
    if (text) {
        cafSplitText(text, label, comment);
    } else {
        char name[48];
        std::snprintf(name, sizeof name, fallback, index);
        label = name;
    }
    _AUDIOREGION* region = AUDIOREGION_CreateEx2(label.c_str(), comment.empty() ? nullptr : comment.c_str(), nullptr,
                                                 length > 0 ? AUDIOREGION_KIND_REGION : AUDIOREGION_KIND_MARKER,
                                                 length);
    if (!region) return nullptr;
    AUDIOREGION_SetBegin(region, begin);
    AUDIOREGION_SetTrackIndex(region, 0);
    return region;
}

int cafRegionRead(void* reader, _AUDIOREGION** out) {
    auto* r = static_cast<CafRegionReader*>(reader);
    if (!r || !out) return 0;
    *out = nullptr;
    if (r->markers && r->nextMarker < r->markers->count) {
        const _AUDIOCAFMARKER& m = r->markers->markers[r->nextMarker++];
        *out = cafMakeRegion(r, uint32_t(m.markerId), "marker %d", int(r->nextMarker), m.framePosition / r->sampleRate,
                             0);
        return *out ? 1 : 0;
    }
    while (r->regions && r->nextRegion < r->regions->count) {
        const _AUDIOCAFREGION& g = r->regions->regions[r->nextRegion++];
        double begin = -1, end = -1;
        bool loop = false;
        for (uint32_t k = 0; k < g.numMarkers; ++k) {
            const _AUDIOCAFMARKER& m = g.markers[k];
            const double at = m.framePosition / r->sampleRate;
            if (m.type == AUDIOCAF_ID("rbeg")) {
                begin = at;
            } else if (m.type == AUDIOCAF_ID("rend") || m.type == AUDIOCAF_ID("rlen") ||
                       m.type == AUDIOCAF_ID("slen")) {
                end = at;
            } else if (m.type == AUDIOCAF_ID("rlbg") || m.type == AUDIOCAF_ID("slbg")) {
                begin = at, loop = true;
            }
        }
        if (!(end > 0) || !(end > begin)) continue;
        *out = cafMakeRegion(r, g.id, "region %d", int(r->nextRegion), begin, end - begin);
        if (!*out) return 0;
        if (loop) {
            AUDIOREGION_SetLoopFlag(*out, true);
            AUDIOREGION_SetLoopKind(*out, int((g.flags >> 1) & 3));
        }
        return 1;
    }
    return 1;
}

int cafRegionCloseRead(void* reader) {
    delete static_cast<CafRegionReader*>(reader);
    return 1;
}

// ---- Writing ----

struct CafRegionWriter {
    _HFile* stream = nullptr;
    size_t capacity = 0;
    double sampleRate = 0;
    int64_t freeAt = -1, freeSize = 0;
    std::vector<std::pair<int64_t, int64_t>> older; // region chunks written before (offset, size)
    std::vector<std::string> texts;
    std::vector<_AUDIOCAFMARKER> markers;
    std::vector<_AUDIOCAFREGION> regions;
    std::vector<std::vector<_AUDIOCAFMARKER>> regionMarkers;
};

void* cafRegionCreate(_HFile* stream, const char* params) {
    if (!stream) return nullptr;
    const char* text = params ? params : "";
    int capacity = ZKSTRING_GetIntegerValueFromString(
        text, "numregions", ZKSTRING_GetIntegerValueFromString(text, "numregionshint", kCafDefaultCapacity));
    if (capacity < 1) capacity = kCafDefaultCapacity;
    auto w = std::make_unique<CafRegionWriter>();
    w->stream = stream;
    w->capacity = size_t(capacity);
    w->sampleRate = ZKSTRING_GetDoubleValueFromString(text, "samplerate", ZKSTRING_GetDoubleValueFromString(text, "sr", 0));
    if (!ZKIO_Seek(stream, 0, 0) || !AUDIOCAF_CheckFileHeader(stream)) return nullptr;
    bool desc = false;
    _AUDIOCAFCHUNK c{};
    while ((!desc || w->freeAt < 0) && AUDIOCAF_ReadChunkHeader(stream, &c)) {
        if (c.type == AUDIOCAF_ID("desc")) {
            _AUDIOCAFDESC d{};
            int error = 0;
            if (c.size != 32 || !AUDIOCAF_ReadAudioFormat(stream, &d, &error)) return nullptr;
            w->sampleRate = d.sampleRate;
            desc = true;
        } else if (c.type == AUDIOCAF_ID("free") && w->freeAt < 0) {
            w->freeAt = ZKIO_FilePosition(stream) - 12, w->freeSize = c.size;
            if (!cafSkipChunk(stream, c)) return nullptr;
        } else if (c.type == AUDIOCAF_ID("data")) {
            break;
        } else {
            if (w->freeAt < 0 && (c.type == AUDIOCAF_ID("mark") || c.type == AUDIOCAF_ID("regn") ||
                                  c.type == AUDIOCAF_ID("strg")))
                w->older.emplace_back(ZKIO_FilePosition(stream) - 12, c.size);
            if (!cafSkipChunk(stream, c)) return nullptr;
        }
    }
    // Chunks written here before are room too once retired.
    if (w->freeAt < 0 && !w->older.empty()) w->freeAt = w->older[0].first, w->freeSize = w->older[0].second;
    // Without the reserved room the chunks would go over the header chunks or the audio.
    if (!(w->sampleRate > 0) || w->freeAt < 0 || w->freeSize < 0) return nullptr;
    return w.release();
}

int cafRegionAddTrack(void*, const char* uniqId) {
    return uniqId && std::strcmp(uniqId, "default") == 0 ? 0 : -1;
}

_AUDIOCAFMARKER cafMarker(uint32_t type, double frame, int32_t id) {
    _AUDIOCAFMARKER m{};
    m.type = type, m.framePosition = frame, m.markerId = id;
    m.hours = m.minutes = m.seconds = m.frames = 0xFF;
    m.subFrameOffset = 0xFFFFFFFF;
    return m;
}

int cafRegionWrite(void* writer, int, _AUDIOREGION* region) {
    auto* w = static_cast<CafRegionWriter*>(writer);
    if (!w || !region) return 0;
    const bool marker = AUDIOREGION_IsMarker(region);
    if ((marker ? w->markers.size() : w->regions.size()) >= w->capacity) return 0;
    const uint32_t id = uint32_t(w->texts.size()) + 1;
    const char* label = AUDIOREGION_GetLabel(region);
    const char* comment = AUDIOREGION_GetComment(region);
    std::string text = label ? label : "";
    if (comment && *comment) text.append(kCafCommentSeparator).append(comment);
    const double begin = AUDIOREGION_Begin(region) * w->sampleRate;
    if (marker) {
        w->markers.push_back(cafMarker(0, begin, int32_t(id)));
    } else {
        const double end = (AUDIOREGION_Begin(region) + AUDIOREGION_Length(region)) * w->sampleRate;
        const bool loop = AUDIOREGION_IsLoop(region);
        uint32_t flags = 0;
        if (loop) {
            const int kind = AUDIOREGION_LoopKind(region);
            flags = (kind & 2 ? 4u : 0u) | (kind & 1 ? 2u : 0u);
        }
        w->regionMarkers.push_back({cafMarker(AUDIOCAF_ID(loop ? "slbg" : "rbeg"), begin, 0),
                                    cafMarker(AUDIOCAF_ID(loop ? "slen" : "rend"), end, 0)});
        w->regions.push_back({id, flags, 2, nullptr});
    }
    w->texts.push_back(std::move(text));
    return 1;
}

int cafRegionCloseWrite(void* writer) {
    std::unique_ptr<CafRegionWriter> w(static_cast<CafRegionWriter*>(writer));
    if (!w) return 0;
    _AUDIOCAFMARKERS marks{0, uint32_t(w->markers.size()), w->markers.data()};
    for (size_t i = 0; i < w->regions.size(); ++i)
        w->regions[i].markers = w->regionMarkers[i].data();
    _AUDIOCAFREGIONS regs{0, uint32_t(w->regions.size()), w->regions.data()};
    std::vector<_AUDIOCAFSTRING> entries;
    int64_t offset = 0;
    for (size_t i = 0; i < w->texts.size(); ++i) {
        entries.push_back({uint32_t(i) + 1, offset, w->texts[i].c_str()});
        offset += int64_t(w->texts[i].size()) + 1;
    }
    _AUDIOCAFSTRINGS strings{uint32_t(entries.size()), offset, entries.data()};
    int64_t need = 0;
    for (int64_t body : {AUDIOCAF_MarkerChunkSize(&marks), AUDIOCAF_RegionChunkSize(&regs),
                         AUDIOCAF_StringsSize(&strings)})
        need += body > 0 ? body + 12 : 0;
    _HFile* s = w->stream;
    // Readers take the first chunk of each kind: the old ones become room.
    for (const auto& old : w->older)
        if (!AUDIOCAF_RetireChunk(s, old.first)) return 0;
    if (need == 0) return 1;
    // The chunks fill the free chunk exactly or leave room for a free chunk's header.
    const int64_t room = 12 + w->freeSize;
    if (!ZKIO_Seek(s, w->freeAt, 0)) return 0;
    int64_t left = room - need;
    if (left != 0 && left < 12) {
        // A free chunk stays behind, so that the next writer finds room.
        const int64_t grow = ZKMEM_Align(12 - left, 8);
        if (!ZKIO_InsertData(s, grow)) return 0;
        left += grow;
    }
    const bool ok = AUDIOCAF_WriteMarkerChunk(s, &marks) && AUDIOCAF_WriteRegionChunk(s, &regs) &&
                    AUDIOCAF_WriteStrings(s, &strings) && (left == 0 || AUDIOCAF_WriteFreeChunk(s, left - 12));
    return ok ? 1 : 0;
}

int cafRegionSize(_AUDIOREGION* region) {
    if (!region) return 56;
    const char* label = AUDIOREGION_GetLabel(region);
    const char* comment = AUDIOREGION_GetComment(region);
    const int64_t l = label ? int64_t(std::strlen(label)) : 0;
    const int64_t c = comment ? int64_t(std::strlen(comment)) : 0;
    const bool hasL = l > 0, hasC = c > 0;
    const int64_t base = AUDIOREGION_IsMarker(region) ? 28 : 68;
    // The marker or region, a strings entry (12) and its text with the separator and NUL.
    int64_t n = base;
    if (hasL && !hasC) n = base + l + 13;
    if (hasL && hasC) n = base + l + c + 24;
    if (!hasL && hasC) n = base + c + 23;
    return int(std::min<int64_t>(n, INT32_MAX));
}

} // namespace

_AUDIOREGIONFILTER CafRegionFilter = {
    .containerTag = 23,
    .moreContainerTags = nullptr,
    .name = "CAF",
    .description = "Caf Markers And Regions",
    .fileTypeLabel = "CAF",
    .longDescription = "Read markers and regions chunks from caf files",
    .dialogFilter = nullptr,
    .extensions = nullptr,
    .fileType = 0,
    .flags = 0x0693,
    .writeSelection = 0x100001,
    .initialize = [] { return 1; },
    .finalize = [] { return 1; },
    .openFile = cafRegionOpenFile,
    .openStream = cafRegionOpenStream,
    .openOther = nullptr,
    .probe = cafRegionProbe,
    .makeFileName = nullptr,
    .countRegions = cafRegionCount,
    .fileTime = nullptr,
    .countTracks = nullptr,
    .getTrackProperty = nullptr,
    .getTrackOptions = nullptr,
    .getMetadata = nullptr,
    .readRegion = cafRegionRead,
    .closeReader = cafRegionCloseRead,
    .createFile = nullptr,
    .createInStream = cafRegionCreate,
    .createOther = nullptr,
    .writeRegion = cafRegionWrite,
    .addTrack = cafRegionAddTrack,
    .setTrackProperty = nullptr,
    .setMetadata = nullptr,
    .closeWriter = cafRegionCloseWrite,
    .regionSize = cafRegionSize,
};
