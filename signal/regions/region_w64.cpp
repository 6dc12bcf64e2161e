// Markers and regions of Wave64 files: one marker chunk appended at the end of the file; positions
// and lengths are frames. Files that put a bare list GUID in front of the chunk read too, but are
// not written so: ffmpeg refuses such files whole.
#include "formats/w64_walk.h"
#include "regions/region_filter_internal.h"
#include "zavokit/zk_conv.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_w64.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using zavo::formats::W64Chunk;
using zavo::formats::W64Walk;
using zavo::formats::w64SameGuid;

namespace {

constexpr size_t kW64EntryHeader = 32;

struct W64Marker {
    uint32_t id = 0;
    double begin = 0, length = 0;
    std::string name; // Latin-1
};

struct W64RegionReader {
    std::vector<W64Marker> markers;
    size_t next = 0;
};

// The sample rate of the "fmt " payload at the stream's position; 0 when it cannot be read.
double w64RateOf(_HFile* s, const W64Chunk& c) {
    uint32_t rate = 0;
    if (c.payload < 8 || !ZKIO_Seek(s, c.body() + 4, 0) || !ZKIO_GetLEu32(s, &rate)) return 0;
    return double(rate);
}

void* w64RegionOpenStream(_HFile* s, const char*) {
    if (!s) return nullptr;
    W64Walk walk(s, true);
    if (!walk.ok()) return nullptr;
    double rate = 0;
    W64Chunk c;
    bool found = false;
    while (!found && walk.next(c)) {
        if (w64SameGuid(c.guid, AUDIOW64_FMT_GUID))
            rate = w64RateOf(s, c);
        else if (w64SameGuid(c.guid, AUDIOW64_MARK_GUID))
            found = true;
    }
    // Without a rate no position can be given in seconds.
    uint32_t count = 0;
    if (!found || !(rate > 0) || c.payload < 4 || !walk.seekBody(c) || !ZKIO_GetLEu32(s, &count) || count == 0)
        return nullptr;
    auto r = std::make_unique<W64RegionReader>();
    int64_t left = c.payload - 4;
    for (uint32_t i = 0; i < count && left >= int64_t(kW64EntryHeader); ++i) {
        uint32_t id = 0, zero = 0, nameLength = 0, zero2 = 0;
        int64_t position = 0, length = 0;
        if (!ZKIO_GetLEu32(s, &id) || !ZKIO_GetLEu32(s, &zero) || !ZKIO_GetLE64(s, &position) ||
            !ZKIO_GetLE64(s, &length) || !ZKIO_GetLEu32(s, &nameLength) || !ZKIO_GetLEu32(s, &zero2))
            break;
        left -= kW64EntryHeader;
        if (int64_t(nameLength) > left) break;
        std::string name(nameLength, '\0');
        if (nameLength && ZKIO_ReadData(s, name.data(), nameLength) != int64_t(nameLength)) break;
        left -= nameLength;
        name.resize(std::strlen(name.c_str()));
        r->markers.push_back({id, double(position) / rate, double(length) / rate, std::move(name)});
    }
    if (r->markers.empty()) return nullptr;
    return r.release();
}

void* w64RegionOpenFile(const char* name, const char* params) {
    if (!name) return nullptr;
    _HFile* s = ZKIO_Open(name, "r[suppress_messages=1]");
    if (!s) return nullptr;
    void* r = AUDIOW64_CheckFileHeader(s, nullptr) ? w64RegionOpenStream(s, params) : nullptr;
    ZKIO_CloseFile(s);
    return r;
}

int w64RegionProbe(_HFile* s) {
    return s && AUDIOW64_CheckFileHeader(s, nullptr) ? 1 : 0;
}

int64_t w64RegionCount(void* reader) {
    auto* r = static_cast<W64RegionReader*>(reader);
    return r ? int64_t(r->markers.size()) : 0;
}

int w64RegionRead(void* reader, _AUDIOREGION** out) {
    auto* r = static_cast<W64RegionReader*>(reader);
    if (!r || !out) return 0;
    *out = nullptr;
    if (r->next >= r->markers.size()) return 1;
    const W64Marker& m = r->markers[r->next++];
    std::vector<char> label(2 * m.name.size() + 1, '\0');
    if (!m.name.empty()) ZKCONV_Latin1ToUtf8(m.name.c_str(), label.data(), int(label.size()));
    *out = AUDIOREGION_CreateEx2(label.data(), nullptr, nullptr,
                                 m.length > 0 ? AUDIOREGION_KIND_REGION : AUDIOREGION_KIND_MARKER, m.length);
    if (!*out) return 0;
    AUDIOREGION_SetBegin(*out, m.begin);
    AUDIOREGION_SetTrackIndex(*out, 0);
    return 1;
}

int w64RegionCloseRead(void* reader) {
    delete static_cast<W64RegionReader*>(reader);
    return 1;
}

// ---- Writing ----

struct W64RegionWriter {
    _HFile* stream = nullptr;
    int32_t capacity = 0;
    double sampleRate = -1;
    int32_t nextId = 0;
    std::vector<W64Marker> entries;
};

void* w64RegionCreate(_HFile* s, const char* params) {
    if (!s) return nullptr;
    const char* text = params ? params : "";
    const int capacity = ZKSTRING_GetIntegerValueFromString(
        text, "numregions", ZKSTRING_GetIntegerValueFromString(text, "numregionshint", 0));
    double rate = ZKSTRING_GetDoubleValueFromString(
        text, "sampleratehint",
        ZKSTRING_GetDoubleValueFromString(text, "samplerate", ZKSTRING_GetDoubleValueFromString(text, "sr", -1)));
    if (capacity <= 0) return nullptr;
    W64Walk walk(s, true);
    if (!walk.ok()) return nullptr;
    W64Chunk c;
    while (walk.next(c)) {
        if (w64SameGuid(c.guid, AUDIOW64_FMT_GUID)) {
            if (const double r = w64RateOf(s, c); r > 0) rate = r;
            break;
        }
    }
    // Frame positions need a rate.
    if (!(rate > 0) || !std::isfinite(rate)) return nullptr;
    auto w = std::make_unique<W64RegionWriter>();
    w->stream = s;
    w->capacity = capacity;
    w->sampleRate = rate;
    return w.release();
}

int w64RegionAddTrack(void*, const char* uniqId) {
    return uniqId && std::strcmp(uniqId, "default") == 0 ? 0 : -1;
}

int w64RegionWrite(void* writer, int, _AUDIOREGION* region) {
    auto* w = static_cast<W64RegionWriter*>(writer);
    if (!w || !region) return 0;
    if ((AUDIOREGION_Kind(region) & AUDIOREGION_KIND_LOOP) || int64_t(w->entries.size()) >= w->capacity) return 0;
    W64Marker m;
    m.id = uint32_t(w->nextId++);
    m.begin = AUDIOREGION_Begin(region);
    m.length = AUDIOREGION_IsMarker(region) ? 0 : AUDIOREGION_Length(region);
    if (const char* label = AUDIOREGION_GetLabel(region); label && *label) {
        std::vector<char> latin(std::strlen(label) + 1, '\0');
        if (ZKCONV_Utf8ToLatin1(label, latin.data(), int(latin.size())) > 0) m.name = latin.data();
    }
    w->entries.push_back(std::move(m));
    return 1;
}

// Name bytes plus the terminator, rounded up to even.
uint32_t w64NameLength(const std::string& name) {
    return uint32_t((name.size() + 2) & ~size_t(1));
}

int64_t w64Frames(double seconds, double rate) {
    const double f = seconds * rate;
    if (!(f > 0)) return 0;
    return f >= 9.2e18 ? INT64_MAX : int64_t(f);
}

int w64RegionCloseWrite(void* writer) {
    std::unique_ptr<W64RegionWriter> w(static_cast<W64RegionWriter*>(writer));
    if (!w) return 0;
    if (w->entries.empty()) return 1;
    _HFile* s = w->stream;
    int64_t size = 28;
    for (const W64Marker& m : w->entries)
        size += int64_t(kW64EntryHeader) + w64NameLength(m.name);
    // The block starts on a chunk boundary even after a writer that left its padding out.
    const int64_t end = ZKIO_FileSize(s);
    const int64_t lead = int64_t(AUDIOW64_AlignedSize(uint64_t(end))) - end;
    if (end < 40 || !ZKIO_Seek(s, end, 0) || (lead && ZKIO_WriteZeros(s, lead) != lead)) return 0;
    const int64_t markStart = end + lead;
    bool ok = AUDIOWAV_WriteGUID(s, AUDIOW64_MARK_GUID) &&
              ZKIO_PutLE64(s, size) && ZKIO_PutLEu32(s, uint32_t(w->entries.size()));
    for (const W64Marker& m : w->entries) {
        if (!ok) break;
        const uint32_t nameLength = w64NameLength(m.name);
        if (!ZKIO_PutLEu32(s, m.id) || !ZKIO_PutLEu32(s, 0) || !ZKIO_PutLE64(s, w64Frames(m.begin, w->sampleRate)) ||
            !ZKIO_PutLE64(s, w64Frames(m.length, w->sampleRate)) || !ZKIO_PutLEu32(s, nameLength) ||
            !ZKIO_PutLEu32(s, 0))
            ok = false;
        std::vector<char> bytes(nameLength, '\0');
        std::memcpy(bytes.data(), m.name.data(), m.name.size());
        ok = ZKIO_WriteData(s, bytes.data(), nameLength) == int64_t(nameLength);
    }
    const int64_t written = ZKIO_FilePosition(s) - markStart;
    if (ok && written != size)
        ok = ZKIO_Seek(s, markStart + 16, 0) && ZKIO_PutLE64(s, written) && ZKIO_Seek(s, 0, 2);
    const int64_t total = ZKIO_FileSize(s);
    const int64_t pad = int64_t(AUDIOW64_AlignedSize(uint64_t(total))) - total;
    ok = ok && ZKIO_Seek(s, total, 0) && (pad == 0 || ZKIO_WriteZeros(s, pad) == pad);
    return ok && AUDIOW64_RewriteFileHeader(s) ? 1 : 0;
}

} // namespace

_AUDIOREGIONFILTER W64RegionFilter = {
    .containerTag = 26,
    .moreContainerTags = nullptr,
    .name = "W64",
    .description = "Sony Wave64 Markers",
    .fileTypeLabel = "W64",
    .longDescription = "Read regions and Markers from Sony Wave64 files",
    .dialogFilter = nullptr,
    .extensions = nullptr,
    .fileType = 0,
    .flags = 0x0693,
    .writeSelection = 0x100001,
    .initialize = [] { return 1; },
    .finalize = [] { return 1; },
    .openFile = w64RegionOpenFile,
    .openStream = w64RegionOpenStream,
    .openOther = nullptr,
    .probe = w64RegionProbe,
    .makeFileName = nullptr,
    .countRegions = w64RegionCount,
    .fileTime = nullptr,
    .countTracks = nullptr,
    .getTrackProperty = nullptr,
    .getTrackOptions = nullptr,
    .getMetadata = nullptr,
    .readRegion = w64RegionRead,
    .closeReader = w64RegionCloseRead,
    .createFile = nullptr,
    .createInStream = w64RegionCreate,
    .createOther = nullptr,
    .writeRegion = w64RegionWrite,
    .addTrack = w64RegionAddTrack,
    .setTrackProperty = nullptr,
    .setMetadata = nullptr,
    .closeWriter = w64RegionCloseWrite,
    .regionSize = nullptr,
};
