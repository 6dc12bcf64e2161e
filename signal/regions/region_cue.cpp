// Cue sheets through libcue: validation, tracks and disc fields, rendering, and the region filter
// that reads a ".cue" beside an audio file as markers or regions.
#include <libcue.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "regions/region_labels.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_settings.h"
#include "zavokit/zk_string.h"
#include "zavokit/zk_textfile.h"
#include "zavosignal/audio_labels.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_region.h"

namespace {

// libcue's parser keeps global state: one parse at a time.
std::mutex& parserMutex() {
    static std::mutex m;
    return m;
}
int gStarted = 0;

// Runs use(cd) on the parsed text under the parser lock; false when the text does not parse.
template <class F> bool withParsed(const char* text, F use) {
    if (!text) return false;
    std::lock_guard lock(parserMutex());
    Cd* cd = cue_parse_string(text);
    if (!cd) return false;
    try {
        use(cd);
    } catch (...) {
        cd_delete(cd);
        return false;
    }
    cd_delete(cd);
    return true;
}

void copyField(char* out, size_t size, const char* value) {
    if (value) std::snprintf(out, size, "%s", value);
}

// The value of a disc-level "REM RECORDED_BY" line (libcue 2.2.1 has no such REM type).
std::string recordedBy(const char* text) {
    const char* p = text;
    while (*p) {
        const char* line = p;
        const char* end = std::strchr(p, '\n');
        const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        p = end ? end + 1 : p + len;
        size_t i = 0;
        while (i < len && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const std::string l(line + i, len - i);
        if (l.compare(0, 5, "TRACK") == 0) break;
        if (l.compare(0, 16, "REM RECORDED_BY ") == 0) return l.substr(16);
    }
    return {};
}

double framesToSeconds(long f, bool recorderBox) {
    if (recorderBox && f >= 0) return (f / 4500) * 3600.0 + ((f % 4500) / 75) * 60.0 + f % 75;
    return f / 75.0;
}

// "MM:SS:FF" of t seconds; a fraction that rounds to 75 frames is carried into the seconds.
std::string cueTime(double t) {
    if (!(t > 0)) t = 0;
    t = std::min(t, 1e9);
    long long whole = static_cast<long long>(t);
    long long frames = std::llround(t * 75.0 - static_cast<double>(whole) * 75.0);
    if (frames >= 75) {
        frames -= 75;
        ++whole;
    }
    const long long minutes = whole / 60;
    const long long seconds = whole - minutes * 60;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", minutes, seconds, frames);
    return buf;
}

// A value inside double quotes: a double quote in it would end the value early and break the
// sheet, so it becomes a single quote.
std::string quoted(const char* value) {
    std::string s(value ? value : "");
    std::replace(s.begin(), s.end(), '"', '\'');
    return s;
}

struct DiscField {
    const char* keyword;
    const char* (*get)(_AUDIOMETADATA*);
    int extra;
};

const char* metaArranger(_AUDIOMETADATA* m) { return AUDIOMETADATA_GetMetaData(m, "libmirva.metafield.arranger"); }
const char* metaSongWriter(_AUDIOMETADATA* m) { return AUDIOMETADATA_GetMetaData(m, "songWriter"); }
const char* metaMessage(_AUDIOMETADATA* m) { return AUDIOMETADATA_GetMetaData(m, "message"); }
const char* metaAlbumGain(_AUDIOMETADATA* m) { return AUDIOMETADATA_GetMetaData(m, "replayAlbumGain"); }
const char* metaAlbumPeak(_AUDIOMETADATA* m) { return AUDIOMETADATA_GetMetaData(m, "replayAlbumPeak"); }

const DiscField kDiscFields[] = {
    {"TITLE", AUDIOMETADATA_GetTitle, 14},
    {"PERFORMER", AUDIOMETADATA_GetAlbumArtist, 18},
    {"COMPOSER", AUDIOMETADATA_GetComposer, 17},
    {"ARRANGER", metaArranger, 17},
    {"SONGWRITER", metaSongWriter, 19},
    {"MESSAGE", metaMessage, 16},
    {"REM GENRE", AUDIOMETADATA_GetGenre, 18},
    {"REM DATE", AUDIOMETADATA_GetYearStr, 17},
    {"REM REPLAYGAIN_ALBUM_GAIN", metaAlbumGain, 34},
    {"REM REPLAYGAIN_ALBUM_PEAK", metaAlbumPeak, 34},
};

const char* const kKeywords[] = {"TITLE",
                                 "PERFORMER",
                                 "SONGWRITER",
                                 "COMPOSER",
                                 "ARRANGER",
                                 "MESSAGE",
                                 "REM GENRE",
                                 "REM DATE",
                                 "REM REPLAYGAIN_ALBUM_GAIN",
                                 "REM REPLAYGAIN_ALBUM_PEAK",
                                 "REM REPLAYGAIN_TRACK_GAIN",
                                 "REM REPLAYGAIN_TRACK_PEAK",
                                 "TRACK",
                                 "CATALOG",
                                 "CDTEXTFILE",
                                 "FILE",
                                 "FLAGS",
                                 "INDEX",
                                 "ISRC",
                                 "POSTGAP",
                                 "PREGAP",
                                 "REM"};

// Appends printf output into the rest of the buffer, cut when it does not fit.
struct Out {
    char* buffer;
    int size;
    int pos = 0;
    void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (pos >= size - 1) return;
        va_list ap;
        va_start(ap, format);
        const int n = std::vsnprintf(buffer + pos, static_cast<size_t>(size - pos), format, ap);
        va_end(ap);
        if (n > 0) pos += std::min(n, size - 1 - pos);
    }
};

// ---- Region filter ------------------------------------------------------------------------------

// Largest cue sheet read; real sheets are a few kilobytes.
constexpr int64_t kMaxSheet = 4 << 20;

struct CueReader {
    std::vector<_AUDIOCUETRACK> tracks;
    size_t next = 0;
    bool preferRegions = false;
};

void* cueOpenStream(_HFile* stream, const char* params) {
    if (!stream || !ZKIO_Seek(stream, 0, 0)) return nullptr;
    const int64_t size = ZKIO_FileSize(stream);
    if (size < 1) return nullptr;
    if (size > kMaxSheet) {
        ZKDEBUG_Log(4, "AUDIORGN: cue sheet of %lld bytes refused", static_cast<long long>(size));
        return nullptr;
    }
    try {
        std::string text(static_cast<size_t>(size), '\0');
        const int64_t n = ZKIO_ReadData(stream, text.data(), size);
        if (n <= 0) return nullptr;
        text.resize(static_cast<size_t>(n));
        // A sheet without a TRACK line has no regions; keep other text away from libcue, whose
        // parser leaks and prints on every text it cannot parse.
        if (!strcasestr(text.c_str(), "TRACK")) return nullptr;
        const int count = AUDIOCUE_CountTracks(text.c_str());
        if (count <= 0) return nullptr;
        auto* r = new CueReader;
        r->tracks.resize(static_cast<size_t>(count));
        const int got = AUDIOCUE_GetTracks(text.c_str(), r->tracks.data(), count);
        r->tracks.resize(static_cast<size_t>(std::max(got, 0)));
        r->preferRegions = params && ZKSTRING_GetBooleanValueFromString(params, "prefer_regions", false);
        return r;
    } catch (...) {
        return nullptr;
    }
}

void* cueOpenFile(const char* name, const char* params) {
    _HFile* stream = name ? ZKIO_Open(name, "r") : nullptr;
    if (!stream) return nullptr;
    void* r = cueOpenStream(stream, params);
    ZKIO_CloseFile(stream);
    return r;
}

int cueProbe(_HFile* stream) {
    if (ZKIO_FileSize(stream) < 1) return 0;
    std::vector<char> buf(8193, '\0');
    const int64_t n = ZKIO_ReadData(stream, buf.data(), 8192);
    if (n <= 0) return 0;
    int last = -1;
    for (int i = static_cast<int>(n) - 1; i >= 0; --i)
        if (buf[static_cast<size_t>(i)] == '\n') {
            last = i;
            break;
        }
    if (last < 0) return 0;
    buf[static_cast<size_t>(last) + 1] = '\0';
    return AUDIOCUE_IsValid(buf.data(), last);
}

int cueMakeFileName(const char* audio, char* out, int size) {
    if (!audio) return 0;
    if (std::strncmp(audio, "stream://", 9) == 0 && std::strstr(audio, "audio-offset")) return 0;
    return AUDIO_DefaultExternalRegionFile(&zavo::regions::CueSheetRegionFilter, audio, out, size);
}

int64_t cueCountRegions(void* reader) {
    auto* r = static_cast<CueReader*>(reader);
    return r ? static_cast<int64_t>(r->tracks.size()) : 0;
}

int cueReadRegion(void* reader, _AUDIOREGION** out) {
    auto* r = static_cast<CueReader*>(reader);
    if (!r || !out) return 0;
    *out = nullptr;
    if (r->next >= r->tracks.size()) return 1;
    const _AUDIOCUETRACK& t = r->tracks[r->next];
    double length = 0;
    if (t.begin != t.start || r->preferRegions) length = t.length < 0 ? 9.9e100 : t.length;
    _AUDIOREGION* region = AUDIOREGION_CreateEx2(t.title, nullptr, nullptr, 0, length);
    if (!region) return 0;
    AUDIOREGION_SetBegin(region, t.start);
    AUDIOREGION_SetTrackIndex(region, 0);
    ++r->next;
    *out = region;
    return 1;
}

int cueCloseReader(void* reader) {
    delete static_cast<CueReader*>(reader);
    return 1;
}

int answerOne() {
    return 1;
}
void* noStream(_HFile*, const char*) {
    return nullptr;
}
int noWrite(void*, int, _AUDIOREGION*) {
    return 0;
}
int defaultTrackOnly(void*, const char* uniqId) {
    return uniqId && std::strcmp(uniqId, "default") == 0 ? 0 : -1;
}
int noClose(void*) {
    return 0;
}

_AUDIOREGIONFILTER makeCue() {
    _AUDIOREGIONFILTER f = zavo::regions::labelDescriptor("CUESHEET", "Cuesheet", "CUESHEET", "Read Cue Sheet Files",
                                                          "Cue Sheet (*.cue)", "cue|cuesheet", 4, 0x06C3, 0x100001);
    f.initialize = answerOne;
    f.finalize = answerOne;
    f.openFile = cueOpenFile;
    f.openStream = cueOpenStream;
    f.probe = cueProbe;
    f.makeFileName = cueMakeFileName;
    f.countRegions = cueCountRegions;
    f.readRegion = cueReadRegion;
    f.closeReader = cueCloseReader;
    f.createInStream = noStream;
    f.writeRegion = noWrite;
    f.addTrack = defaultTrackOnly;
    f.closeWriter = noClose;
    return f;
}

} // namespace

namespace zavo::regions {
_AUDIOREGIONFILTER CueSheetRegionFilter = makeCue();
}

extern "C" {

AUDIO_API ReturnStatus AUDIOCUE_Initialize(void) {
    ++gStarted;
    parserMutex();
    return 1;
}

AUDIO_API ReturnStatus AUDIOCUE_Finalize(void) {
    if (gStarted > 0) --gStarted;
    return 1;
}

AUDIO_API int AUDIOCUE_IsValid(const char* text, int length) {
    if (!text) return 0;
    const size_t textLength = strnlen(text, static_cast<size_t>(std::max(length, 0)) + 1);
    if (static_cast<long long>(length) - static_cast<long long>(textLength) > 2) return 0;
    bool keyword = false;
    for (const char* k : kKeywords) {
        const size_t n = std::strlen(k);
        if (n > textLength || n > 16) continue;
        if (std::strncmp(text, k, n) == 0) {
            keyword = true;
            break;
        }
    }
    if (!keyword) return 0;
    return withParsed(text, [](Cd*) {}) ? 1 : 0;
}

AUDIO_API int AUDIOCUE_ExtractMetadata(const char* text, _AUDIOMETADATA* metadata) {
    if (!text || !metadata) return 0;
    return withParsed(text, [&](Cd* cd) {
               Cdtext* c = cd_get_cdtext(cd);
               if (!c) return;
               if (const char* v = cdtext_get(PTI_TITLE, c)) AUDIOMETADATA_SetTitle(metadata, v);
               if (const char* v = cdtext_get(PTI_PERFORMER, c)) AUDIOMETADATA_SetAlbumArtist(metadata, v);
               if (const char* v = cdtext_get(PTI_COMPOSER, c)) AUDIOMETADATA_SetComposer(metadata, v);
               if (const char* v = cdtext_get(PTI_ARRANGER, c))
                   AUDIOMETADATA_SetMetaData(metadata, "libmirva.metafield.arranger", v);
               if (const char* v = cdtext_get(PTI_SONGWRITER, c)) AUDIOMETADATA_SetMetaData(metadata, "songWriter", v);
               if (const char* v = cdtext_get(PTI_MESSAGE, c)) AUDIOMETADATA_SetMetaData(metadata, "message", v);
           })
               ? 1
               : 0;
}

AUDIO_API int AUDIOCUE_CountTracks(const char* text) {
    int n = 0;
    if (!withParsed(text, [&](Cd* cd) { n = cd_get_ntrack(cd); })) return 0;
    return std::max(n, 0);
}

AUDIO_API int AUDIOCUE_GetTracks(const char* text, _AUDIOCUETRACK* tracks, int size) {
    if (!text || !tracks || size < 1) return 0;
    const bool recorderBox =
        ZKSETTINGS_GetBoolEx(nullptr, "libmirva.cuesheet.reinterpert_recorderbox_dj_timestamps=[1]") &&
        HasPatternInsensitive(recordedBy(text).c_str(), "rekordbox-dj");
    int n = 0;
    const bool parsed = withParsed(text, [&](Cd* cd) {
        n = std::min(cd_get_ntrack(cd), size);
        int filled = 0;
        for (int number = 1; number <= n; ++number) {
            Track* track = cd_get_track(cd, number);
            if (!track) continue;
            _AUDIOCUETRACK& r = tracks[filled++];
            std::snprintf(r.title, sizeof r.title, "Track %d", number);
            if (Cdtext* c = track_get_cdtext(track)) {
                copyField(r.title, sizeof r.title, cdtext_get(PTI_TITLE, c));
                copyField(r.performer, sizeof r.performer, cdtext_get(PTI_PERFORMER, c));
            }
            copyField(r.file, sizeof r.file, track_get_filename(track));
            const long index0 = track_get_index(track, 0);
            const long index1 = track_get_index(track, 1);
            const long length = track_get_length(track);
            if (index1 != track_get_start(track))
                ZKDEBUG_Warning(-1, "AUDIOCUE_GetTracks: track_index(1) differs track__start!");
            r.start = framesToSeconds(index1, recorderBox);
            r.begin = index0 >= 0 ? framesToSeconds(index0, recorderBox) : -1;
            r.length = length > 0 ? framesToSeconds(length, recorderBox) : -1;
            if (r.begin >= 0) {
                r.pregap = r.start - r.begin;
            } else {
                r.pregap = 0;
                r.begin = r.start;
            }
        }
        if (recorderBox && filled > 0) {
            for (int i = 0; i + 1 < filled; ++i)
                tracks[i].length = tracks[i + 1].start - tracks[i].start;
            tracks[filled - 1].length = -1;
        }
    });
    return parsed ? n : 0;
}

AUDIO_API int AUDIOCUE_RenderSize(const char* fileName, _AUDIOMETADATA* metadata, const _AUDIOCUETRACK* tracks,
                                  int count) {
    if (!fileName) return 0;
    long long size = 21 + static_cast<long long>(std::strlen(fileName));
    if (metadata)
        for (const DiscField& f : kDiscFields)
            if (const char* v = f.get(metadata)) size += static_cast<long long>(std::strlen(v)) + f.extra;
    for (int i = 0; tracks && i < count; ++i)
        size += static_cast<long long>(strnlen(tracks[i].title, sizeof tracks[i].title)) +
                (tracks[i].begin != tracks[i].start ? 82 : 59);
    return static_cast<int>(std::min<long long>(size, INT32_MAX));
}

AUDIO_API int AUDIOCUE_RenderToBuffer(const char* fileName, _AUDIOMETADATA* metadata, const _AUDIOCUETRACK* tracks,
                                      int count, char* buffer, int size) {
    if (!fileName) return 0;
    if (!buffer || size < 1) return 0;
    buffer[0] = '\0';
    Out o{buffer, size};
    if (metadata)
        for (const DiscField& f : kDiscFields)
            if (const char* v = f.get(metadata)) o.add("%s \"%s\"\n", f.keyword, quoted(v).c_str());
    o.add("%s \"%s\" %s\n", "FILE", quoted(fileName).c_str(), "BINARY");
    for (int i = 1; tracks && i <= count; ++i) {
        const _AUDIOCUETRACK& t = tracks[i - 1];
        const std::string title(t.title, strnlen(t.title, sizeof t.title));
        o.add("  %s %02d %s\n", "TRACK", i, "AUDIO");
        o.add("    %s \"%s\"\n", "TITLE", quoted(title.c_str()).c_str());
        if (t.begin != t.start) o.add("    %s %02d %s\n", "INDEX", 0, cueTime(t.begin).c_str());
        o.add("    %s %02d %s\n", "INDEX", 1, cueTime(t.start).c_str());
    }
    return o.pos;
}

} // extern "C"
