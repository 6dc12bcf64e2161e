// SubRip subtitle files: up to 8 region tracks in one file (line k of a cue belongs to track k),
// and the naming and discovery of SRT sidecars beside an audio file.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "regions/region_internal.h"
#include "regions/region_labels.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_dictwrite.h"
#include "zavokit/zk_string.h"
#include "zavokit/zk_text.h"
#include "zavokit/zk_textfile.h"
#include "zavosignal/audio_labels.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regiontrack.h"
#include "zavosignal/audio_regiontree.h"

namespace {

constexpr int kMaxTracks = 8;
constexpr int kLineSize = 1024;
constexpr size_t kMaxCueText = 1023;

struct Cue {
    int number;
    double begin;
    double end;
    std::string text;
};

struct SrtReader {
    std::deque<_AUDIOREGION*> regions;
    int numTracks = 1;
    char labels[kMaxTracks][AUDIOSRT_LABEL_SIZE] = {};
    char ids[kMaxTracks][AUDIOSRT_LABEL_SIZE] = {};
    ~SrtReader() {
        for (_AUDIOREGION* r : regions)
            AUDIOREGION_Dispose(&r);
    }
};

struct WriterCue {
    double begin;
    double end;
    int id;
    std::vector<std::string> lines;
};

struct SrtWriter {
    _HFile* stream = nullptr;
    std::vector<WriterCue> cues;
    int numTracks = 0;
    int nextId = 0;
};

// A run of 1 to 9 decimal digits at p; advances p.
bool digits(const char*& p, int& value) {
    int n = 0;
    value = 0;
    while (*p >= '0' && *p <= '9') {
        if (++n > 9) return false;
        value = value * 10 + (*p++ - '0');
    }
    return n > 0;
}

// "H:M:S,ms" or "H:M:S.ms"; the fourth number counts milliseconds whatever its digits.
bool parseTime(const char* text, double& seconds) {
    const char* p = text;
    int h = 0, m = 0, s = 0, ms = 0;
    if (!digits(p, h) || *p++ != ':' || !digits(p, m) || *p++ != ':' || !digits(p, s)) return false;
    if (*p != ',' && *p != '.') return false;
    ++p;
    if (!digits(p, ms)) return false;
    seconds = h * 3600.0 + m * 60.0 + s + ms / 1000.0;
    return true;
}

// The two times of a time line "A --> B ..."; anything after B is ignored.
bool parseTimeLine(const char* line, double& begin, double& end) {
    char a[kLineSize], arrow[kLineSize], b[kLineSize];
    if (std::sscanf(line, "%1023s %1023s %1023s", a, arrow, b) != 3 || std::strcmp(arrow, "-->") != 0) return false;
    return parseTime(a, begin) && parseTime(b, end);
}

// A line that begins with a decimal integer (after blanks); its value clamped to the int range.
bool leadingInteger(const char* line, int& value) {
    const char* p = line;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = std::min<long long>(v * 10 + (*p++ - '0'), 1LL << 40);
    }
    v = negative ? -v : v;
    value = static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
    return true;
}

std::vector<Cue> parseCues(_HFile* stream) {
    std::vector<Cue> cues;
    std::vector<char> line(kLineSize);
    for (;;) {
        int n = 0;
        do {
            n = ZKIO_ReadLineEx(stream, line.data(), kLineSize);
        } while (n == 0);
        if (n < 0) break;
        Cue cue{};
        if (!leadingInteger(line.data(), cue.number)) break;
        if (ZKIO_ReadLineEx(stream, line.data(), kLineSize) <= 0) break;
        if (!parseTimeLine(line.data(), cue.begin, cue.end) || cue.begin > cue.end) break;
        int lines = 0;
        while ((n = ZKIO_ReadLineEx(stream, line.data(), kLineSize)) > 0) {
            if (lines++ > 0 && cue.text.size() < kMaxCueText) cue.text += '\n';
            const size_t room = kMaxCueText - std::min(kMaxCueText, cue.text.size());
            cue.text.append(line.data(), std::min(room, static_cast<size_t>(n)));
        }
        if (lines == 0) break;
        cues.push_back(std::move(cue));
        if (n < 0) break;
    }
    return cues;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    size_t p = 0;
    while (out.size() < kMaxTracks) {
        const size_t e = text.find('\n', p);
        out.push_back(text.substr(p, e == std::string::npos ? std::string::npos : e - p));
        if (e == std::string::npos) break;
        p = e + 1;
    }
    return out;
}

_AUDIOREGION* makeRegion(const char* label, const char* comment, double begin, double end, int track, bool child) {
    _AUDIOREGION* r = AUDIOREGION_CreateEx2(label, comment, nullptr, 0, end - begin);
    if (!r) return nullptr;
    AUDIOREGION_SetBegin(r, begin);
    AUDIOREGION_SetTrackIndex(r, track);
    if (child) AUDIOREGION_SetHasParent(r, true);
    return r;
}

struct Builder {
    const std::vector<Cue>& cues;
    const std::vector<std::vector<std::string>>& lines;
    int numTracks;
    SrtReader* reader;

    const std::string* line(size_t cue, int level) const {
        const auto& l = lines[cue];
        return level < static_cast<int>(l.size()) ? &l[static_cast<size_t>(level)] : nullptr;
    }

    bool build(int level, size_t first, size_t last, bool parent) {
        if (level >= numTracks) return true;
        char label[32];
        std::snprintf(label, sizeof label, "Subtitle T%d\n", level);
        for (size_t i = first; i <= last;) {
            const std::string* t = line(i, level);
            if (!t || *t == "-") {
                if (!build(level + 1, i, i, false)) return false;
                ++i;
                continue;
            }
            size_t j = i;
            while (j + 1 <= last && std::fabs(cues[j + 1].begin - cues[j].end) <= 0.0015) {
                const std::string* u = line(j + 1, level);
                if (!u || *u != *t) break;
                ++j;
            }
            _AUDIOREGION* r = makeRegion(label, t->c_str(), cues[i].begin, cues[j].end, level, parent);
            if (!r) return false;
            reader->regions.push_back(r);
            if (!build(level + 1, i, j, true)) return false;
            i = j + 1;
        }
        return true;
    }
};

void setupTracks(SrtReader* r, const char* params) {
    char value[512] = {};
    if (params) ZKSTRING_GetStringValueFromString(params, "tracks", "", value, sizeof value);
    if (!value[0]) {
        r->numTracks = 1;
        std::snprintf(r->labels[0], AUDIOSRT_LABEL_SIZE, "Subtitles");
        std::snprintf(r->ids[0], AUDIOSRT_LABEL_SIZE, "srt_subtitle");
        return;
    }
    int n = 0;
    const char* p = value;
    while (n < kMaxTracks) {
        const char* dot = std::strchr(p, '.');
        const std::string piece(p, dot ? static_cast<size_t>(dot - p) : std::strlen(p));
        AUDIOSRT_DiscriminatorToLabel(piece.c_str(), r->labels[n], AUDIOSRT_LABEL_SIZE);
        AUDIOSRT_LabelToUniqId(r->labels[n], r->ids[n], AUDIOSRT_LABEL_SIZE);
        ++n;
        if (!dot) break;
        p = dot + 1;
    }
    r->numTracks = n;
}

void* srtOpenStream(_HFile* stream, const char* params) {
    if (!stream) return nullptr;
    auto* r = new (std::nothrow) SrtReader;
    if (!r) return nullptr;
    try {
        setupTracks(r, params);
        const std::vector<Cue> cues = parseCues(stream);
        if (r->numTracks == 1) {
            char label[32];
            for (const Cue& c : cues) {
                std::snprintf(label, sizeof label, "Subtitle #%d\n", c.number);
                _AUDIOREGION* region = makeRegion(label, c.text.c_str(), c.begin, c.end, 0, false);
                if (!region) throw std::bad_alloc();
                r->regions.push_back(region);
            }
        } else if (!cues.empty()) {
            std::vector<std::vector<std::string>> lines;
            lines.reserve(cues.size());
            for (const Cue& c : cues)
                lines.push_back(splitLines(c.text));
            Builder b{cues, lines, r->numTracks, r};
            if (!b.build(0, 0, cues.size() - 1, false)) throw std::bad_alloc();
        }
    } catch (...) {
        delete r;
        return nullptr;
    }
    return r;
}

void* srtOpenFile(const char* name, const char* params) {
    _HFile* stream = name ? ZKIO_Open(name, "r") : nullptr;
    if (!stream) return nullptr;
    void* r = srtOpenStream(stream, params);
    ZKIO_CloseFile(stream);
    return r;
}

int srtProbe(_HFile* stream) {
    char first[512], second[512];
    if (ZKIO_ReadLineEx(stream, first, sizeof first) <= 0) return 0;
    int number = 0;
    if (!leadingInteger(first, number) || number == 0) return 0;
    if (ZKIO_ReadLineEx(stream, second, sizeof second) <= 0) return 0;
    int v[8];
    const char* forms[] = {"%d:%d:%d,%d --> %d:%d:%d,%d", "%d:%d:%d.%d --> %d:%d:%d.%d"};
    for (const char* f : forms)
        if (std::sscanf(second, f, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) == 8) return 1;
    return 0;
}

int64_t srtCountRegions(void* reader) {
    auto* r = static_cast<SrtReader*>(reader);
    return r ? static_cast<int64_t>(r->regions.size()) : 0;
}

int srtCountTracks(void* reader) {
    auto* r = static_cast<SrtReader*>(reader);
    return r ? r->numTracks : 0;
}

int srtGetTrackProperty(void* reader, int track, int property, char* buffer, int size) {
    auto* r = static_cast<SrtReader*>(reader);
    if (!r || track < 0 || track >= r->numTracks) return 0;
    switch (property) {
    case AUDIOREGIONFILTER_PROP_LABEL:
        return zavo::regions::copyLabelText(buffer, size, r->labels[track]);
    case AUDIOREGIONFILTER_PROP_UNIQID:
        return zavo::regions::copyLabelText(buffer, size, r->ids[track]);
    case AUDIOREGIONFILTER_PROP_LINKEDTO:
        return track >= 1 ? zavo::regions::copyLabelText(buffer, size, r->ids[track - 1]) : 0;
    default:
        return 0;
    }
}

int srtReadRegion(void* reader, _AUDIOREGION** out) {
    auto* r = static_cast<SrtReader*>(reader);
    if (!r || !out) return 0;
    *out = nullptr;
    if (!r->regions.empty()) {
        *out = r->regions.front();
        r->regions.pop_front();
    }
    return 1;
}

int srtCloseReader(void* reader) {
    auto* r = static_cast<SrtReader*>(reader);
    if (!r) return 0;
    delete r;
    return 1;
}

void* srtCreateFile(const char* name, const char* /*params*/) {
    _HFile* stream = name ? ZKIO_Open(name, "w") : nullptr;
    if (!stream) return nullptr;
    auto* w = new (std::nothrow) SrtWriter;
    if (!w) {
        ZKIO_CloseFile(stream);
        return nullptr;
    }
    w->stream = stream;
    return w;
}

int srtAddTrack(void* writer, const char* /*uniqId*/) {
    auto* w = static_cast<SrtWriter*>(writer);
    if (!w || w->numTracks >= kMaxTracks) return -1;
    return w->numTracks++;
}

bool hasParent(_AUDIOREGION* region) {
    return AUDIOREGION_HasParent(region);
}

std::string trimmed(const char* text, bool fold) {
    std::string s(text);
    char* t = StripString(s.data());
    std::string out(t ? t : "");
    if (fold)
        for (char& c : out)
            if (c == '\n' || c == '\r') c = ' ';
    return out;
}

void collect(SrtWriter* w, _AUDIOREGION* region, int depth, std::string (&texts)[kMaxTracks]) {
    if (depth > kMaxTracks - 1) return;
    const char* comment = AUDIOREGION_GetComment(region);
    const char* text = comment && *comment ? comment : AUDIOREGION_GetLabel(region);
    texts[depth] = text && *text ? trimmed(text, w->numTracks > 1) : std::string();
    bool visited = false;
    for (_AUDIOREGION* c = AUDIOREGION_GetFirstChild(region); c; c = AUDIOREGION_GetSister(c)) {
        if (AUDIOREGION_IsDeleted(c)) continue;
        visited = true;
        collect(w, c, depth + 1, texts);
    }
    if (!visited && !texts[depth].empty() && AUDIOREGION_Begin(region) < AUDIOREGION_End(region)) {
        WriterCue cue{AUDIOREGION_Begin(region), AUDIOREGION_End(region), w->nextId++, {}};
        for (int k = 0; k <= depth; ++k)
            cue.lines.push_back(texts[k].empty() ? std::string("-") : texts[k]);
        w->cues.push_back(std::move(cue));
    }
    texts[depth].clear();
}

int srtWriteRegion(void* writer, int track, _AUDIOREGION* region) {
    auto* w = static_cast<SrtWriter*>(writer);
    if (!w || !region || !w->stream) return 0;
    if (track > kMaxTracks - 1 || track < 0 || hasParent(region)) return 1;
    try {
        std::string texts[kMaxTracks];
        collect(w, region, track, texts);
    } catch (...) {
        return 0;
    }
    return 1;
}

// "HH:MM:SS,mmm", every part truncated; a binary fraction a hair below a whole millisecond
// (1.001 held as 1.000999...) still counts as that millisecond.
void formatTime(double t, char* out, size_t size) {
    if (!(t > 0)) t = 0;
    t = std::min(t, 3.6e9);
    const long long ms = static_cast<long long>(std::floor(t * 1000.0 + 1e-6));
    const long long h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60;
    std::snprintf(out, size, "%02lld:%02lld:%02lld%c%03lld", h, m, s, ',', ms % 1000);
}

int srtCloseWriter(void* writer) {
    auto* w = static_cast<SrtWriter*>(writer);
    if (!w) return 0;
    int ok = 1;
    try {
        std::sort(w->cues.begin(), w->cues.end(), [](const WriterCue& a, const WriterCue& b) {
            return a.begin != b.begin ? a.begin < b.begin : a.id < b.id;
        });
        std::string out;
        out.reserve(w->cues.size() * 64);
        char b[40], e[40], num[32];
        for (size_t i = 0; i < w->cues.size(); ++i) {
            WriterCue& c = w->cues[i];
            formatTime(c.begin, b, sizeof b);
            formatTime(c.end, e, sizeof e);
            std::snprintf(num, sizeof num, "%zu\n", i + 1);
            out += num;
            out += b;
            out += " --> ";
            out += e;
            out += '\n';
            for (std::string& l : c.lines) {
                out += l;
                out += '\n';
                std::string().swap(l);
            }
            out += '\n';
        }
        if (ZKIO_WriteData(w->stream, out.data(), static_cast<int64_t>(out.size())) !=
            static_cast<int64_t>(out.size()))
            ok = 0;
    } catch (...) {
        ok = 0;
    }
    if (!ZKIO_CloseFile(w->stream)) ok = 0;
    if (!ok) ZKDEBUG_Log(4, "AUDIORGN: SRT file could not be written");
    delete w;
    return ok;
}

_AUDIOREGIONFILTER makeSrt() {
    _AUDIOREGIONFILTER f =
        zavo::regions::labelDescriptor("SRT", "Srt File (SubRip)", "SRT", "SubRip files", "SubRip Subtitle (*.srt)",
                                       "srt", 3, 0x23CB, 0x1FFFFE);
    f.openFile = srtOpenFile;
    f.openStream = srtOpenStream;
    f.probe = srtProbe;
    f.countRegions = srtCountRegions;
    f.countTracks = srtCountTracks;
    f.getTrackProperty = srtGetTrackProperty;
    f.readRegion = srtReadRegion;
    f.closeReader = srtCloseReader;
    f.createFile = srtCreateFile;
    f.writeRegion = srtWriteRegion;
    f.addTrack = srtAddTrack;
    f.closeWriter = srtCloseWriter;
    return f;
}

// The audio path without its extension, cut to 1023 characters.
std::string baseOf(const char* audio) {
    std::string s(audio);
    const size_t slash = s.find_last_of('/');
    const size_t dot = s.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) s.resize(dot);
    if (s.size() > 1023) s.resize(1023);
    return s;
}

} // namespace

namespace zavo::regions {
_AUDIOREGIONFILTER SrtRegionFilter = makeSrt();
}

extern "C" {

AUDIO_API int AUDIOSRT_LabelToDiscriminator(const char* label, char* out, int size) {
    if (!label || !out || size <= 0) return 0;
    std::string s(label);
    if (s == "Subtitles") {
        s.clear();
    } else if (s.size() > 10 && s.compare(s.size() - 10, 10, " Subtitles") == 0) {
        s.resize(s.size() - 10);
    }
    if (s.size() > static_cast<size_t>(size - 1)) s.resize(static_cast<size_t>(size - 1));
    for (char& c : s)
        if (c == '.' || c == '/' || c == ':' || c == '\\') c = '_';
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    std::memcpy(out, s.c_str(), s.size() + 1);
    return 1;
}

AUDIO_API int AUDIOSRT_DiscriminatorToLabel(const char* discriminator, char* out, int size) {
    if (!discriminator || !out || size <= 0) return 0;
    if (!*discriminator || std::strcmp(discriminator, "Subtitles") == 0) {
        std::snprintf(out, static_cast<size_t>(size), "Subtitles");
    } else {
        std::snprintf(out, static_cast<size_t>(size), "%.*s %s", std::max(0, size - 11), discriminator, "Subtitles");
    }
    return 1;
}

AUDIO_API int AUDIOSRT_LabelToUniqId(const char* label, char* out, int size) {
    if (!label || !out || size <= 0) return 0;
    if (std::strcmp(label, "Subtitles") == 0) {
        std::snprintf(out, static_cast<size_t>(size), "srt_subtitle");
        return 1;
    }
    int n = 0;
    for (; label[n] && n < size - 1; ++n) {
        const unsigned char c = static_cast<unsigned char>(label[n]);
        out[n] = std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '_';
    }
    out[n] = '\0';
    return 1;
}

AUDIO_API int AUDIOSRT_BuildSidecarName(const char* audioFile, const char* const* labels, int count, char* out,
                                        int size) {
    if (!audioFile || !labels || count <= 0 || !out || size <= 0) return 0;
    for (int i = 0; i < count; ++i)
        if (!labels[i]) return 0;
    std::string name = baseOf(audioFile);
    if (count == 1 && std::strcmp(labels[0], "Subtitles") == 0) {
        name += ".srt";
    } else {
        for (int i = 0; i < count; ++i) {
            char d[AUDIOSRT_LABEL_SIZE];
            AUDIOSRT_LabelToDiscriminator(labels[i], d, sizeof d);
            name += std::string(".") + (d[0] ? d : "Subtitles");
        }
        name += ".srt";
    }
    std::snprintf(out, static_cast<size_t>(size), "%s", name.c_str());
    return name.size() < static_cast<size_t>(size) ? 1 : 0;
}

AUDIO_API int AUDIOSRT_ParseSidecarName(const char* audioFile, const char* candidate, char* labels, int max) {
    if (!audioFile || !candidate || !labels || max <= 0) return -1;
    const std::string b = baseOf(audioFile);
    const std::string c(candidate);
    if (c.size() <= b.size() + 3 || c.compare(0, b.size(), b) != 0 || c.size() < 4 ||
        c.compare(c.size() - 4, 4, ".srt") != 0)
        return -1;
    if (c.size() == b.size() + 4) return 0; // the base followed directly by ".srt"
    if (c[b.size()] != '.') return -1;
    const size_t from = b.size() + 1;
    const size_t to = c.size() - 4;
    if (to < from) return -1;
    const std::string middle = c.substr(from, to - from);
    int n = 0;
    size_t p = 0;
    for (;;) {
        const size_t e = middle.find('.', p);
        const std::string piece = middle.substr(p, e == std::string::npos ? std::string::npos : e - p);
        if (piece.empty() || piece.size() > 255) return -1;
        AUDIOSRT_DiscriminatorToLabel(piece.c_str(), labels + static_cast<size_t>(n) * AUDIOSRT_LABEL_SIZE,
                                      AUDIOSRT_LABEL_SIZE);
        ++n;
        if (e == std::string::npos || n >= max) break;
        p = e + 1;
    }
    return n;
}

AUDIO_API int AUDIOSRT_BuildTracksParam(const char* const* labels, int count, char* out, int size) {
    if (!labels || count <= 0 || !out || size <= 0) return -1;
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (!labels[i]) return -1;
        char d[AUDIOSRT_LABEL_SIZE];
        AUDIOSRT_LabelToDiscriminator(labels[i], d, sizeof d);
        if (i > 0) text += '.';
        text += d[0] ? d : "Subtitles";
    }
    if (text.size() >= static_cast<size_t>(size)) return -1;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return count;
}

AUDIO_API int AUDIOSRT_ComputeGroups(_AUDIOSIGNAL* signal, int* tracks, int max) {
    if (!signal || !tracks || max <= 0) return -1;
    int n = 0;
    for (int i = 1; i < AUDIOREGION_MAX_TRACKS && n < max; ++i) {
        _AUDIOREGIONTRACK* t = AUDIOSIGNAL_GetRegionTrack(signal, i);
        if (!t || AUDIOREGIONTRACK_IsDeleted(t) || AUDIOREGIONTRACK_FileType(t) != 3 || AUDIOREGIONTRACK_IsLinked(t))
            continue;
        tracks[n++] = i;
    }
    return n;
}

AUDIO_API int AUDIOSRT_FindSidecarFiles(const char* audioFile, char* names, char* formats, int max) {
    if (!audioFile || !names || !formats || max <= 0) return -1;
    if (!ZKIO_ShouldProbeSidecars(audioFile)) return 0;
    char folder[AUDIOSRT_NAME_SIZE];
    if (!ZKIO_ExtractFilePath(audioFile, folder, sizeof folder)) return 0;
    _ZKDIRENTRY* listing = ZKDIR_FindFilesPattern(folder, "*.srt");
    if (!listing) return 0;
    int n = 0;
    char entry[AUDIOSRT_NAME_SIZE];
    char labels[kMaxTracks][AUDIOSRT_LABEL_SIZE];
    while (n < max && ZKDIR_GetFirstFileEntry(listing, entry, sizeof entry)) {
        const int count = AUDIOSRT_ParseSidecarName(audioFile, entry, labels[0], kMaxTracks);
        if (count < 0) continue;
        char* name = names + static_cast<size_t>(n) * AUDIOSRT_NAME_SIZE;
        char* format = formats + static_cast<size_t>(n) * AUDIOSRT_FORMAT_SIZE;
        std::snprintf(name, AUDIOSRT_NAME_SIZE, "%s", entry);
        if (count == 0) {
            std::snprintf(format, AUDIOSRT_FORMAT_SIZE, "SRT");
        } else {
            const char* ptrs[kMaxTracks];
            for (int i = 0; i < count; ++i)
                ptrs[i] = labels[i];
            char param[AUDIOSRT_FORMAT_SIZE] = {};
            AUDIOSRT_BuildTracksParam(ptrs, count, param, sizeof param);
            std::snprintf(format, AUDIOSRT_FORMAT_SIZE, "SRT[tracks=%.*s]", 499, param);
        }
        ++n;
    }
    ZKDIR_DisposeDirEntry(listing);
    return n;
}

} // extern "C"
