// The MP3 region filter: chapters of the ID3v2 tag become markers on opening, and the markers and
// regions of track 0 become chapters of an MP3 file being saved.
#include "regions/region_filter_internal.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_id3.h"
#include "zavosignal/audio_region.h"

#include <cstdlib>
#include <cstring>

namespace {

struct Mp3Reader {
    _HFile* stream = nullptr;
    bool owns = false;
    int32_t next = 0;
    _TAGLIB_CHAPTERS* chapters = nullptr;
};

struct Mp3Writer {
    _HFile* stream = nullptr;
    bool owns = false;
    int32_t capacity = 0;
    double audioEnd = 0;
    _TAGLIB_CHAPTERS* chapters = nullptr;
};

int mp3Initialize() {
    return TAGLIB_Initialize();
}

Mp3Reader* mp3Open(_HFile* stream, bool owns) {
    if (!stream || !ZKIO_Seek(stream, 0, 0)) return nullptr;
    _TAGLIB_CHAPTERS* c = TAGLIB_MPEG_ReadChaptersFromHFile(stream);
    if (!c) return nullptr;
    auto* r = new (std::nothrow) Mp3Reader;
    if (!r) {
        TAGLIB_MPEG_FreeChapters(c);
        return nullptr;
    }
    r->stream = stream;
    r->owns = owns;
    r->chapters = c;
    return r;
}

void* mp3OpenFile(const char* name, const char*) {
    if (!name) return nullptr;
    _HFile* s = ZKIO_Open(name, "r[buffered=1]");
    if (!s) return nullptr;
    Mp3Reader* r = mp3Open(s, true);
    if (!r) ZKIO_CloseFile(s);
    return r;
}

void* mp3OpenStream(_HFile* stream, const char*) {
    return mp3Open(stream, false);
}

int mp3Probe(_HFile*) {
    return 1;
}

int64_t mp3CountRegions(void* reader) {
    auto* r = static_cast<Mp3Reader*>(reader);
    return r && r->chapters ? r->chapters->count : 0;
}

int mp3ReadRegion(void* reader, _AUDIOREGION** out) {
    auto* r = static_cast<Mp3Reader*>(reader);
    if (!r || !out) return 0;
    *out = nullptr;
    if (!r->chapters || r->next >= r->chapters->count) return 1;
    const _TAGLIB_CHAPTER& e = r->chapters->entries[r->next++];
    _AUDIOREGION* region = AUDIOREGION_CreateEx2(e.title, nullptr, nullptr, 0, 0.0);
    if (!region) return 0;
    AUDIOREGION_SetBegin(region, e.start);
    AUDIOREGION_SetTrackIndex(region, 0);
    *out = region;
    return 1;
}

int mp3CloseReader(void* reader) {
    auto* r = static_cast<Mp3Reader*>(reader);
    if (!r) return 0;
    TAGLIB_MPEG_FreeChapters(r->chapters);
    if (r->owns) ZKIO_CloseFile(r->stream);
    delete r;
    return 1;
}

Mp3Writer* mp3Create(_HFile* stream, const char* params, bool owns) {
    if (!stream) return nullptr;
    int64_t capacity = ZKSTRING_GetWord64ValueFromString(params, "numregions",
                                                         ZKSTRING_GetWord64ValueFromString(params, "numregionshint", 4096));
    if (capacity < 0) capacity = 0;
    if (capacity > (1 << 20)) capacity = 1 << 20;
    const int64_t samples = ZKSTRING_GetWord64ValueFromString(params, "numsampleshint", 0);
    const int rate = ZKSTRING_GetIntegerValueFromString(params, "sampleratehint", 8000);
    auto* w = new (std::nothrow) Mp3Writer;
    if (!w) return nullptr;
    w->chapters = TAGLIB_MPEG_AllocChapters(int(capacity));
    if (!w->chapters) {
        delete w;
        return nullptr;
    }
    w->stream = stream;
    w->owns = owns;
    w->capacity = int32_t(capacity);
    // Without a sample count the end is unknown: the chapter writer then takes the audio's length.
    w->audioEnd = samples > 0 && rate > 0 ? double(samples) / double(rate) : 3.4028234346940236e35;
    return w;
}

void* mp3CreateFile(const char* name, const char* params) {
    if (!name) return nullptr;
    _HFile* s = ZKIO_Open(name, "w");
    if (!s) return nullptr;
    Mp3Writer* w = mp3Create(s, params, true);
    if (!w) ZKIO_CloseFile(s);
    return w;
}

void* mp3CreateInStream(_HFile* stream, const char* params) {
    return mp3Create(stream, params, false);
}

int mp3WriteRegion(void* writer, int, _AUDIOREGION* region) {
    auto* w = static_cast<Mp3Writer*>(writer);
    if (!w || !region || !w->chapters || w->chapters->count >= w->chapters->capacity) return 0;
    _TAGLIB_CHAPTERS* c = w->chapters;
    const double begin = AUDIOREGION_Begin(region);
    _TAGLIB_CHAPTER& e = c->entries[c->count];
    e.start = begin;
    e.end = w->audioEnd;
    if (c->count > 0) c->entries[c->count - 1].end = begin;
    const char* label = AUDIOREGION_GetLabel(region);
    if (label) {
        const size_t n = std::strlen(label);
        e.title = static_cast<char*>(std::malloc(n + 1));
        if (e.title) std::memcpy(e.title, label, n + 1);
    }
    ++c->count;
    return 1;
}

int mp3CloseWriter(void* writer) {
    auto* w = static_cast<Mp3Writer*>(writer);
    if (!w) return 0;
    int ok = 1;
    if (w->chapters && w->chapters->count > 0) {
        ok = ZKIO_Seek(w->stream, 0, 0) && TAGLIB_MPEG_WriteChaptersToHFile(w->stream, w->chapters) ? 1 : 0;
        if (!ok) ZKDEBUG_Log(-1, "MP3RegionFilter: the chapters of %s were not saved", ZKIO_GetFileName(w->stream));
    }
    TAGLIB_MPEG_FreeChapters(w->chapters);
    if (w->owns && !ZKIO_CloseFile(w->stream)) ok = 0;
    delete w;
    return ok;
}

} // namespace

_AUDIOREGIONFILTER MP3RegionFilter = {
    .containerTag = 13,
    .moreContainerTags = nullptr,
    .name = "MP3",
    .description = "MP3 File",
    .fileTypeLabel = "MP3",
    .longDescription = "Read/Write MP3 chapters",
    .dialogFilter = nullptr,
    .extensions = nullptr,
    .fileType = 0,
    .flags = 0x041B,
    .writeSelection = 0x100001,
    .initialize = mp3Initialize,
    .finalize = nullptr,
    .openFile = mp3OpenFile,
    .openStream = mp3OpenStream,
    .openOther = nullptr,
    .probe = mp3Probe,
    .makeFileName = nullptr,
    .countRegions = mp3CountRegions,
    .fileTime = nullptr,
    .countTracks = nullptr,
    .getTrackProperty = nullptr,
    .getTrackOptions = nullptr,
    .getMetadata = nullptr,
    .readRegion = mp3ReadRegion,
    .closeReader = mp3CloseReader,
    .createFile = mp3CreateFile,
    .createInStream = mp3CreateInStream,
    .createOther = nullptr,
    .writeRegion = mp3WriteRegion,
    .addTrack = nullptr,
    .setTrackProperty = nullptr,
    .setMetadata = nullptr,
    .closeWriter = mp3CloseWriter,
    .regionSize = nullptr,
};
