// Markers and regions of AIFF and AIFC files: MARK and COMT chunks. A region is two markers of the
// same name; written chunks go to the end of the file.
#include "regions/region_filter_internal.h"
#include "zavokit/zk_conv.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_iff.h"
#include "zavosignal/audio_region.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kAiffRgnDefaultCapacity = 16384;
// Marker IDs are 16-bit and positive.
constexpr size_t kAiffRgnMaxMarkers = 32767;

struct AiffRegionReader {
    double sampleRate = 0;
    _AUDIOIFFMARKERS* markers = nullptr;
    _AUDIOIFFCOMMENTS* comments = nullptr;
    uint16_t next = 0;
    ~AiffRegionReader() {
        std::free(markers);
        std::free(comments);
    }
    // Whether marker i and its follower make one region.
    bool pairs(uint16_t i) const {
        if (i + 1 >= markers->numMarkers) return false;
        const _AUDIOIFFMARKER& a = markers->markers[i];
        const _AUDIOIFFMARKER& b = markers->markers[i + 1];
        return std::strcmp(a.markerName, b.markerName) == 0 && b.position > a.position;
    }
};

std::string aiffRgnUtf8(const char* latin) {
    if (!latin || !*latin) return {};
    std::vector<char> out(2 * std::strlen(latin) + 1);
    return ZKCONV_Latin1ToUtf8(latin, out.data(), int(out.size())) > 0 ? std::string(out.data()) : std::string();
}

void* aiffRegionOpenStream(_HFile* stream, const char*) {
    if (!stream || !ZKIO_Seek(stream, 0, 0)) return nullptr;
    _AUDIOIFFCOMMON comm{};
    if (!AUDIOIFF_CheckFileHeader(stream, nullptr) || !AUDIOIFF_ReadCommonChunk(stream, &comm)) return nullptr;
    if (!(comm.sampleRate > 0) || !std::isfinite(comm.sampleRate)) return nullptr;
    auto r = std::make_unique<AiffRegionReader>();
    r->sampleRate = comm.sampleRate;
    if (!(r->markers = AUDIOIFF_ReadMarkerChunk(stream))) return nullptr;
    r->comments = AUDIOIFF_ReadCommentsChunk(stream);
    return r.release();
}

void* aiffRegionOpenFile(const char* name, const char* params) {
    if (!name) return nullptr;
    _HFile* s = ZKIO_Open(name, "r[suppress_messages=1]");
    if (!s) return nullptr;
    void* r = aiffRegionOpenStream(s, params);
    ZKIO_CloseFile(s);
    return r;
}

int aiffRegionProbe(_HFile* stream) {
    return stream && AUDIOIFF_CheckFileHeader(stream, nullptr) ? 1 : 0;
}

int64_t aiffRegionCount(void* reader) {
    auto* r = static_cast<AiffRegionReader*>(reader);
    if (!r) return 0;
    int64_t n = 0;
    for (uint16_t i = 0; i < r->markers->numMarkers; ++i, ++n)
        if (r->pairs(i)) ++i;
    return n;
}

int aiffRegionRead(void* reader, _AUDIOREGION** out) {
    auto* r = static_cast<AiffRegionReader*>(reader);
    if (!r || !out) return 0;
    *out = nullptr;
    if (r->next >= r->markers->numMarkers) return 1;
    const uint16_t i = r->next;
    const _AUDIOIFFMARKER& m = r->markers->markers[i];
    const char* comment = nullptr;
    if (r->comments)
        for (uint16_t k = 0; k < r->comments->numComments && !comment; ++k)
            if (r->comments->comments[k].marker == m.id) comment = r->comments->comments[k].text;
    double length = 0;
    if (r->pairs(i)) {
        length = (double(r->markers->markers[i + 1].position) - double(m.position)) / r->sampleRate;
        r->next = uint16_t(i + 2);
    } else {
        r->next = uint16_t(i + 1);
    }
    const std::string label = aiffRgnUtf8(m.markerName);
    const std::string note = aiffRgnUtf8(comment);
    *out = AUDIOREGION_CreateEx2(label.c_str(), note.empty() ? nullptr : note.c_str(), nullptr,
                                 length > 0 ? AUDIOREGION_KIND_REGION : AUDIOREGION_KIND_MARKER, length);
    if (!*out) return 0;
    AUDIOREGION_SetBegin(*out, double(m.position) / r->sampleRate);
    AUDIOREGION_SetTrackIndex(*out, 0);
    return 1;
}

int aiffRegionCloseRead(void* reader) {
    delete static_cast<AiffRegionReader*>(reader);
    return 1;
}

// ---- Writing ----

struct AiffRegionWriter {
    _HFile* stream = nullptr;
    size_t capacity = 0;
    double sampleRate = 0;
    bool aifc = false;
    std::vector<_AUDIOIFFMARKER> markers;
    struct Note {
        int16_t marker;
        std::string text;
    };
    std::vector<Note> notes;
};

void* aiffRegionCreate(_HFile* stream, const char* params) {
    if (!stream || !ZKIO_Seek(stream, 0, 0)) return nullptr;
    const char* text = params ? params : "";
    int capacity = ZKSTRING_GetIntegerValueFromString(
        text, "numregions", ZKSTRING_GetIntegerValueFromString(text, "numregionshint", kAiffRgnDefaultCapacity));
    if (capacity < 1) capacity = kAiffRgnDefaultCapacity;
    uint8_t aifc = 0;
    _AUDIOIFFCOMMON comm{};
    if (!AUDIOIFF_CheckFileHeader(stream, &aifc) || !AUDIOIFF_ReadCommonChunk(stream, &comm)) return nullptr;
    if (!(comm.sampleRate > 0) || !std::isfinite(comm.sampleRate)) return nullptr;
    auto w = std::make_unique<AiffRegionWriter>();
    w->stream = stream;
    w->capacity = size_t(capacity);
    w->sampleRate = comm.sampleRate;
    w->aifc = aifc != 0;
    return w.release();
}

int aiffRegionAddTrack(void*, const char* uniqId) {
    return uniqId && std::strcmp(uniqId, "default") == 0 ? 0 : -1;
}

uint32_t aiffRgnFrame(double seconds, double rate) {
    const double f = std::floor(seconds * rate);
    return !(f > 0) ? 0u : f >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(f);
}

int aiffRegionWrite(void* writer, int, _AUDIOREGION* region) {
    auto* w = static_cast<AiffRegionWriter*>(writer);
    if (!w || !region) return 0;
    const bool marker = AUDIOREGION_IsMarker(region);
    const size_t need = marker ? 1 : 2;
    // A full table refuses the region: the saver reports what was not stored.
    if (w->markers.size() + need > std::min(2 * w->capacity, kAiffRgnMaxMarkers)) return 0;
    const char* label = AUDIOREGION_GetLabel(region);
    const char* comment = AUDIOREGION_GetComment(region);
    const bool hasNote = comment && *comment;
    if (hasNote && w->notes.size() >= std::min<size_t>(w->capacity, 65535)) return 0;
    std::string name;
    if (label && *label) {
        std::vector<char> latin(std::strlen(label) + 1);
        if (ZKCONV_Utf8ToLatin1(label, latin.data(), int(latin.size())) > 0) name = latin.data();
    }
    _AUDIOIFFMARKER m{};
    m.id = int16_t(w->markers.size() + 1);
    std::snprintf(m.markerName, 256, "%s", name.c_str());
    m.position = aiffRgnFrame(AUDIOREGION_Begin(region), w->sampleRate);
    w->markers.push_back(m);
    if (hasNote) {
        std::vector<char> latin(2 * std::strlen(comment) + 2);
        const bool ok = ZKCONV_Utf8ToLatin1(comment, latin.data(), int(latin.size())) > 0;
        std::string text = ok ? std::string(latin.data()) : std::string(comment);
        if (text.size() > 65535) text.resize(65535);
        w->notes.push_back({m.id, std::move(text)});
    }
    if (!marker) {
        _AUDIOIFFMARKER e = m;
        e.id = int16_t(w->markers.size() + 1);
        e.position = aiffRgnFrame(AUDIOREGION_Begin(region) + AUDIOREGION_Length(region), w->sampleRate);
        w->markers.push_back(e);
    }
    return 1;
}

int aiffRegionCloseWrite(void* writer) {
    std::unique_ptr<AiffRegionWriter> w(static_cast<AiffRegionWriter*>(writer));
    if (!w) return 0;
    _HFile* s = w->stream;
    if (w->markers.empty()) return 1;
    bool ok = ZKIO_Seek(s, 0, 2);
    auto* marks = static_cast<_AUDIOIFFMARKERS*>(std::calloc(1, AUDIOIFF_MARKERS_SIZE(w->markers.size())));
    ok = ok && marks;
    if (ok) {
        marks->numMarkers = uint16_t(w->markers.size());
        std::copy(w->markers.begin(), w->markers.end(), marks->markers);
        ok = AUDIOIFF_WriteMarkerChunk(s, marks);
    }
    std::free(marks);
    if (ok && !w->notes.empty()) {
        auto* notes = static_cast<_AUDIOIFFCOMMENTS*>(std::calloc(1, AUDIOIFF_COMMENTS_SIZE(w->notes.size())));
        ok = notes != nullptr;
        if (ok) {
            notes->numComments = uint16_t(w->notes.size());
            for (size_t i = 0; i < w->notes.size(); ++i) {
                _AUDIOIFFCOMMENT& c = notes->comments[i];
                c.marker = w->notes[i].marker;
                c.count = uint16_t(w->notes[i].text.size());
                c.text = w->notes[i].text.data();
            }
            ok = AUDIOIFF_WriteCommentsChunk(s, notes);
        }
        std::free(notes);
    }
    return ok && AUDIOIFF_WriteFileHeader(s, w->aifc) ? 1 : 0;
}

} // namespace

_AUDIOREGIONFILTER AIFFRegionFilter = {
    .containerTag = 9,
    .moreContainerTags = nullptr,
    .name = "AIFF",
    .description = "AIFF Markers And Regions",
    .fileTypeLabel = "AIFF",
    .longDescription = "Read markers and regions chunks from aiff files",
    .dialogFilter = nullptr,
    .extensions = nullptr,
    .fileType = 0,
    .flags = 0x0693,
    .writeSelection = 0x100001,
    .initialize = [] { return 1; },
    .finalize = [] { return 1; },
    .openFile = aiffRegionOpenFile,
    .openStream = aiffRegionOpenStream,
    .openOther = nullptr,
    .probe = aiffRegionProbe,
    .makeFileName = nullptr,
    .countRegions = aiffRegionCount,
    .fileTime = nullptr,
    .countTracks = nullptr,
    .getTrackProperty = nullptr,
    .getTrackOptions = nullptr,
    .getMetadata = nullptr,
    .readRegion = aiffRegionRead,
    .closeReader = aiffRegionCloseRead,
    .createFile = nullptr,
    .createInStream = aiffRegionCreate,
    .createOther = nullptr,
    .writeRegion = aiffRegionWrite,
    .addTrack = aiffRegionAddTrack,
    .setTrackProperty = nullptr,
    .setMetadata = nullptr,
    .closeWriter = aiffRegionCloseWrite,
    .regionSize = nullptr,
};
