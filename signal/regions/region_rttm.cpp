// Speech annotation files, one region track per speaker: RTTM speaker turns (read and written)
// and vrddoc transcription documents (read).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "regions/region_labels.h"
#include "zavokit/zk_core.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_dict.h"
#include "zavokit/zk_string.h"
#include "zavokit/zk_textfile.h"
#include "zavosignal/audio_customtrack.h"
#include "zavosignal/audio_labels.h"
#include "zavosignal/audio_region.h"

namespace {

// ---- RTTM ---------------------------------------------------------------------------------------

struct Turn {
    int channel;
    double onset;
    double duration;
    int speaker;
};

struct RttmReader {
    std::vector<Turn> turns;
    size_t next = 0;
    std::vector<const char*> speakers; // interned names, numbered in order of first appearance
};

struct RttmWriter {
    _HFile* stream = nullptr;
    std::vector<const char*> tracks; // interned names
    std::string fileId;
    bool failed = false;
};

// Whitespace in a field would split it into two on reading.
std::string field(const char* text) {
    std::string s(text ? text : "");
    for (char& c : s)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') c = '_';
    return s.empty() ? std::string("<NA>") : s;
}

bool readTurn(_HFile* stream, RttmReader* r, std::vector<char>& token) {
    const int size = static_cast<int>(token.size());
    int ended = 0;
    Turn t{};
    // Fields before the speaker must all stand on one line.
    if (ZKIO_ReadToken(stream, token.data(), size, &ended) <= 0 || ended || std::strcmp(token.data(), "SPEAKER"))
        return false;
    if (ZKIO_ReadToken(stream, token.data(), size, &ended) <= 0 || ended) return false;
    if (!ZKIO_ReadIntegerToken(stream, &t.channel, &ended) || ended) return false;
    if (!ZKIO_ReadRealToken(stream, &t.onset, &ended) || ended) return false;
    if (!ZKIO_ReadRealToken(stream, &t.duration, &ended) || ended || t.duration < 0) return false;
    for (int i = 0; i < 2; ++i)
        if (ZKIO_ReadToken(stream, token.data(), size, &ended) <= 0 || ended || std::strcmp(token.data(), "<NA>"))
            return false;
    if (ZKIO_ReadToken(stream, token.data(), size, &ended) <= 0) return false;
    const char* name = GetBString(token.data(), 1);
    if (!name) return false;
    auto it = std::find(r->speakers.begin(), r->speakers.end(), name);
    if (it == r->speakers.end()) {
        r->speakers.push_back(name);
        it = r->speakers.end() - 1;
    }
    t.speaker = static_cast<int>(it - r->speakers.begin());
    if (!ended) ZKIO_ReadLineEx(stream, token.data(), size); // the rest of the line
    r->turns.push_back(t);
    return true;
}

void* rttmOpenStream(_HFile* stream, const char* /*params*/) {
    if (!stream) return nullptr;
    auto* r = new (std::nothrow) RttmReader;
    if (!r) return nullptr;
    try {
        std::vector<char> token(1024);
        while (readTurn(stream, r, token)) {
        }
    } catch (...) {
        delete r;
        return nullptr;
    }
    return r;
}

void* rttmOpenFile(const char* name, const char* params) {
    _HFile* stream = name ? ZKIO_Open(name, "r") : nullptr;
    if (!stream) return nullptr;
    void* r = rttmOpenStream(stream, params);
    ZKIO_CloseFile(stream);
    return r;
}

int rttmProbe(_HFile* stream) {
    char token[128];
    return ZKIO_ReadToken(stream, token, sizeof token, nullptr) > 0 && std::strcmp(token, "SPEAKER") == 0 ? 1 : 0;
}

int64_t rttmCountRegions(void* reader) {
    auto* r = static_cast<RttmReader*>(reader);
    return r ? static_cast<int64_t>(r->turns.size()) : -1;
}

int nowTime(_ZKtime* out, void* /*reader*/) {
    return out ? ZKUTILS_GetZKtime(out) : 0;
}

int rttmCountTracks(void* reader) {
    auto* r = static_cast<RttmReader*>(reader);
    return r ? static_cast<int>(r->speakers.size()) : -1;
}

int rttmGetTrackProperty(void* reader, int track, int property, char* buffer, int size) {
    auto* r = static_cast<RttmReader*>(reader);
    if (!r || !buffer || size <= 0 || track < 0 || track >= static_cast<int>(r->speakers.size())) return 0;
    const char* name = r->speakers[static_cast<size_t>(track)];
    if (property == AUDIOREGIONFILTER_PROP_LABEL) {
        std::snprintf(buffer, static_cast<size_t>(size), "%s", name);
        return 1;
    }
    if (property == AUDIOREGIONFILTER_PROP_UNIQID) {
        std::snprintf(buffer, static_cast<size_t>(size), "rttm_%s", name);
        return 1;
    }
    return 0;
}

int rttmReadRegion(void* reader, _AUDIOREGION** out) {
    auto* r = static_cast<RttmReader*>(reader);
    if (!r || !out) return 0;
    *out = nullptr;
    if (r->next >= r->turns.size()) return 1;
    const Turn& t = r->turns[r->next];
    _AUDIOREGION* region =
        AUDIOREGION_CreateEx2("SPEAKER", r->speakers[static_cast<size_t>(t.speaker)], nullptr, 0, t.duration);
    if (!region) return 0;
    AUDIOREGION_SetBegin(region, t.onset);
    AUDIOREGION_SetTrackIndex(region, t.speaker);
    ++r->next;
    *out = region;
    return 1;
}

int rttmCloseReader(void* reader) {
    delete static_cast<RttmReader*>(reader);
    return 1;
}

void* rttmCreateFile(const char* name, const char* /*params*/) {
    if (!name) return nullptr;
    auto* w = new (std::nothrow) RttmWriter;
    if (!w) return nullptr;
    char id[512] = {};
    ZKSTRING_ExtractBaseFileName(name, id, sizeof id);
    ZKSTRING_RemoveExtension(id);
    w->stream = ZKIO_Open(name, "w");
    try {
        w->fileId = field(id);
    } catch (...) {
        w->stream = nullptr;
    }
    if (!w->stream) {
        // A writer that cannot write would only lose the regions silently.
        ZKDEBUG_Log(4, "AUDIORGN: RTTM file %s cannot be created", name);
        delete w;
        return nullptr;
    }
    return w;
}

int rttmAddTrack(void* writer, const char* uniqId) {
    auto* w = static_cast<RttmWriter*>(writer);
    if (!w || !uniqId) return -1;
    const char* name = ZKSTRING_CompareInsensitiveN(uniqId, "rttm_", 5) == 0 ? uniqId + 5 : uniqId;
    const char* interned = GetBString(name, 1);
    if (!interned) return -1;
    try {
        w->tracks.push_back(interned);
    } catch (...) {
        return -1;
    }
    return static_cast<int>(w->tracks.size()) - 1;
}

int rttmWriteRegion(void* writer, int track, _AUDIOREGION* region) {
    auto* w = static_cast<RttmWriter*>(writer);
    if (!w || !region || track < 0 || track >= static_cast<int>(w->tracks.size())) return 0;
    const std::string speaker = field(w->tracks[static_cast<size_t>(track)]);
    if (ZKIO_WriteText(w->stream, "SPEAKER %s %d %lf %lf <NA> <NA> %s <NA> <NA>\n", w->fileId.c_str(), 0,
                       AUDIOREGION_Begin(region), AUDIOREGION_Length(region), speaker.c_str()) < 0)
        w->failed = true;
    return 1;
}

int rttmCloseWriter(void* writer) {
    auto* w = static_cast<RttmWriter*>(writer);
    if (!w) return 0;
    const bool closed = ZKIO_CloseFile(w->stream) != 0;
    const int ok = closed && !w->failed ? 1 : 0;
    if (!ok) ZKDEBUG_Log(4, "AUDIORGN: RTTM file could not be written");
    delete w;
    return ok;
}

int answerOne() {
    return 1;
}

_AUDIOREGIONFILTER makeRttm() {
    _AUDIOREGIONFILTER f = zavo::regions::labelDescriptor("RTTM", "Rttm", "RTTM", "Rttm File", "Rttm File (*.rttm)",
                                                          "rttm", 5, 0x01CB, 0x1FFFFE);
    f.initialize = answerOne;
    f.finalize = answerOne;
    f.openFile = rttmOpenFile;
    f.openStream = rttmOpenStream;
    f.probe = rttmProbe;
    f.countRegions = rttmCountRegions;
    f.fileTime = nowTime;
    f.countTracks = rttmCountTracks;
    f.getTrackProperty = rttmGetTrackProperty;
    f.readRegion = rttmReadRegion;
    f.closeReader = rttmCloseReader;
    f.createFile = rttmCreateFile;
    f.writeRegion = rttmWriteRegion;
    f.addTrack = rttmAddTrack;
    f.closeWriter = rttmCloseWriter;
    return f;
}

// ---- vrddoc -------------------------------------------------------------------------------------

constexpr int kMaxLabels = 64;

struct VrdReader {
    _ZKDICT* document = nullptr;
    _ZKARRAY* parts = nullptr;
    int numParts = 0;
    std::vector<const char*> labels; // interned, sorted
    int distinctSpeakers = 0;
    int64_t channels = 1;
    int next = 0;
    _ZKtime fileTime{};
    ~VrdReader() { ZKDICT_Destroy(document); }
};

bool isText(_ZKDICT* part) {
    const char* type = ZKDICT_GetString(part, "type");
    if (!type) return false;
    const int n = static_cast<int>(std::max<size_t>(std::strlen(type), 4));
    return ZKSTRING_CompareInsensitiveN(type, "text", n) == 0;
}

int64_t channelOf(_ZKDICT* part) {
    if (ZKDICT_KeyType(part, "channel") != ZKDICT_KIND_INTEGER) return 0;
    return std::clamp<int64_t>(ZKDICT_GetInteger(part, "channel", 0), INT32_MIN, INT32_MAX);
}

std::string labelOf(const VrdReader* r, _ZKDICT* part) {
    const char* s = ZKDICT_KeyType(part, "speaker") == ZKDICT_KIND_STRING ? ZKDICT_GetString(part, "speaker") : nullptr;
    const int c = static_cast<int>(channelOf(part));
    char buf[600];
    if (r->distinctSpeakers > 1 && s) {
        if (*s) {
            if (r->channels < 2) return s;
            std::snprintf(buf, sizeof buf, "%.500s (ch %d)", s, c);
            return buf;
        }
        if (r->channels > 1) {
            std::snprintf(buf, sizeof buf, "channel %d", c);
            return buf;
        }
        return "part";
    }
    if (r->channels > 1) {
        std::snprintf(buf, sizeof buf, "channel %d", c);
        return buf;
    }
    if (s && *s) return s;
    return "part";
}

int compareLabels(void* ctx, int a, int b) {
    auto* v = static_cast<std::vector<const char*>*>(ctx);
    return -std::strcmp((*v)[static_cast<size_t>(a)], (*v)[static_cast<size_t>(b)]);
}

void swapLabels(void* ctx, int a, int b) {
    auto* v = static_cast<std::vector<const char*>*>(ctx);
    std::swap((*v)[static_cast<size_t>(a)], (*v)[static_cast<size_t>(b)]);
}

void buildLabels(VrdReader* r) {
    std::vector<const char*> speakers;
    int64_t maxChannel = -1;
    for (int i = 0; i < r->numParts; ++i) {
        _ZKDICT* p = ZKARRAY_GetDict(r->parts, i);
        if (!p) continue;
        if (ZKDICT_KeyType(p, "channel") == ZKDICT_KIND_INTEGER) maxChannel = std::max(maxChannel, channelOf(p));
        const char* s = ZKDICT_GetString(p, "speaker");
        if (s && *s && speakers.size() < 2) {
            const char* interned = GetBString(s, 1);
            if (std::find(speakers.begin(), speakers.end(), interned) == speakers.end()) speakers.push_back(interned);
        }
    }
    r->distinctSpeakers = static_cast<int>(speakers.size());
    r->channels = std::max<int64_t>(1, maxChannel + 1);
    for (int i = 0; i < r->numParts; ++i) {
        _ZKDICT* p = ZKARRAY_GetDict(r->parts, i);
        if (!p) continue;
        const char* label = GetBString(labelOf(r, p).c_str(), 1);
        if (std::find(r->labels.begin(), r->labels.end(), label) == r->labels.end() &&
            static_cast<int>(r->labels.size()) < kMaxLabels)
            r->labels.push_back(label);
    }
    ZKSORT_GenericQuickSort(&r->labels, static_cast<int>(r->labels.size()), compareLabels, swapLabels);
}

void* vrdOpenStream(_HFile* stream, const char* /*params*/) {
    if (!stream) return nullptr;
    _ZKDICT* doc = ZKDICT_ReadFromHFile(stream);
    if (!doc) return nullptr;
    if (ZKDICT_KeyType(doc, "parts") != ZKDICT_KIND_ARRAY) {
        ZKDICT_Destroy(doc);
        return nullptr;
    }
    auto* r = new (std::nothrow) VrdReader;
    if (!r) {
        ZKDICT_Destroy(doc);
        return nullptr;
    }
    r->document = doc;
    r->parts = ZKDICT_GetArray(doc, "parts");
    r->numParts = ZKARRAY_Count(r->parts);
    const char* name = ZKIO_GetFileName(stream);
    if (name) r->fileTime = ZKIO_GetFileTime(name, 2);
    else ZKUTILS_GetZKtime(&r->fileTime);
    try {
        buildLabels(r);
    } catch (...) {
        delete r;
        return nullptr;
    }
    return r;
}

void* vrdOpenFile(const char* name, const char* params) {
    _HFile* stream = name ? ZKIO_Open(name, "r") : nullptr;
    if (!stream) return nullptr;
    void* r = vrdOpenStream(stream, params);
    ZKIO_CloseFile(stream);
    return r;
}

bool isNumber(_ZKDICT* d, const char* key) {
    const int k = ZKDICT_KeyType(d, key);
    return k == ZKDICT_KIND_INTEGER || k == ZKDICT_KIND_REAL;
}

int vrdProbe(_HFile* stream) {
    // Only text that opens a JSON object is parsed.
    uint8_t c = 0;
    for (;;) {
        if (ZKIO_GetByte(stream, &c) != 1) return 0;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xEF || c == 0xBB || c == 0xBF) continue;
        if (c != '{') return 0;
        break;
    }
    if (!ZKIO_Seek(stream, 0, 0)) return 0;
    _ZKDICT* doc = ZKDICT_ReadFromHFile(stream);
    if (!doc) return 0;
    int answer = 0;
    _ZKARRAY* parts = ZKDICT_KeyType(doc, "parts") == ZKDICT_KIND_ARRAY ? ZKDICT_GetArray(doc, "parts") : nullptr;
    const int n = ZKARRAY_Count(parts);
    for (int i = 0; i < n; ++i) {
        _ZKDICT* p = ZKARRAY_GetDict(parts, i);
        if (!p) break;
        if (!isText(p)) continue;
        answer = ZKDICT_KeyType(p, "displayText") == ZKDICT_KIND_STRING && isNumber(p, "begin") && isNumber(p, "end");
        break;
    }
    ZKDICT_Destroy(doc);
    return answer;
}

int64_t vrdCountRegions(void* reader) {
    auto* r = static_cast<VrdReader*>(reader);
    return r ? r->numParts : -1;
}

int vrdFileTime(_ZKtime* out, void* reader) {
    auto* r = static_cast<VrdReader*>(reader);
    if (!out) return 0;
    if (!r) return ZKUTILS_GetZKtime(out);
    *out = r->fileTime;
    return 1;
}

int vrdCountTracks(void* reader) {
    auto* r = static_cast<VrdReader*>(reader);
    return r ? static_cast<int>(r->labels.size()) : 0;
}

int vrdGetTrackProperty(void* reader, int track, int property, char* buffer, int size) {
    auto* r = static_cast<VrdReader*>(reader);
    if (!r || !buffer || size <= 0 || track < 0 || track >= static_cast<int>(r->labels.size())) return 0;
    const char* label = r->labels[static_cast<size_t>(track)];
    if (property == AUDIOREGIONFILTER_PROP_LABEL) return zavo::regions::copyLabelText(buffer, size, label);
    if (property == AUDIOREGIONFILTER_PROP_UNIQID)
        return AUDIOCUSTOMTRACK_MakeUniqIdFromLabel(label, buffer, size) ? 1 : 0;
    return 0;
}

int vrdReadRegion(void* reader, _AUDIOREGION** out) {
    auto* r = static_cast<VrdReader*>(reader);
    if (!r || !out) return 0;
    *out = nullptr;
    for (;;) {
        if (r->next >= r->numParts) return 1;
        _ZKDICT* p = ZKARRAY_GetDict(r->parts, r->next);
        if (!p) return 1;
        if (isText(p)) break;
        ++r->next;
    }
    _ZKDICT* p = ZKARRAY_GetDict(r->parts, r->next);
    const char* label = GetBString(labelOf(r, p).c_str(), 1);
    const auto it = std::find(r->labels.begin(), r->labels.end(), label);
    if (it == r->labels.end()) {
        ZKDEBUG_Log(4, "AUDIORGN: vrddoc part %d has a label beyond the first %d", r->next, kMaxLabels);
        return 0;
    }
    const char* speaker = ZKDICT_GetString(p, "speaker");
    const bool hasSpeaker = speaker && *speaker;
    const double begin = ZKDICT_GetReal(p, "begin", 0.0);
    const double end = ZKDICT_GetReal(p, "end", 0.0);
    _AUDIOREGION* region = AUDIOREGION_CreateEx2(hasSpeaker ? speaker : label, ZKDICT_GetString(p, "displayText"),
                                                 ZKDICT_GetString(p, "_id"), 0, end - begin);
    if (!region) return 0;
    AUDIOREGION_SetBegin(region, begin);
    AUDIOREGION_SetTrackIndex(region, static_cast<int>(it - r->labels.begin()));
    if (!hasSpeaker && ZKDICT_KeyType(p, "channel") == ZKDICT_KIND_INTEGER) {
        const int64_t c = ZKDICT_GetInteger(p, "channel", -1);
        if (c >= 0 && c < 64) AUDIOREGION_SetChannel(region, static_cast<int>(c));
    }
    ++r->next;
    *out = region;
    return 1;
}

int vrdCloseReader(void* reader) {
    delete static_cast<VrdReader*>(reader);
    return 1;
}

void* noWriter(const char*, const char*) {
    return nullptr;
}
int noWrite(void*, int, _AUDIOREGION*) {
    return 0;
}
int noTrack(void*, const char*) {
    return -1;
}
int noProperty(void*, int, int, const char*) {
    return 0;
}
int noClose(void*) {
    return 0;
}

_AUDIOREGIONFILTER makeVrd() {
    _AUDIOREGIONFILTER f = zavo::regions::labelDescriptor("VRDDOC", "VrdDoc", "vrddoc", "vrddoc File",
                                                          "Vrd Doc File (*.vrddoc)", "vrddoc", 6, 0x01C3, 0x1FFFFE);
    f.initialize = answerOne;
    f.finalize = answerOne;
    f.openFile = vrdOpenFile;
    f.openStream = vrdOpenStream;
    f.probe = vrdProbe;
    f.countRegions = vrdCountRegions;
    f.fileTime = vrdFileTime;
    f.countTracks = vrdCountTracks;
    f.getTrackProperty = vrdGetTrackProperty;
    f.readRegion = vrdReadRegion;
    f.closeReader = vrdCloseReader;
    f.createFile = noWriter;
    f.writeRegion = noWrite;
    f.addTrack = noTrack;
    f.setTrackProperty = noProperty;
    f.closeWriter = noClose;
    return f;
}

} // namespace

namespace zavo::regions {
_AUDIOREGIONFILTER RttmRegionFilter = makeRttm();
_AUDIOREGIONFILTER VrdDocRegionFilter = makeVrd();
}

extern "C" {

AUDIO_API int RGN_ReadExtraTrackLabel(void* reader, int track, char* buffer, int size) {
    return rttmGetTrackProperty(reader, track, AUDIOREGIONFILTER_PROP_LABEL, buffer, size);
}

AUDIO_API int RGN_ReadExtraTrackUniqId(void* reader, int track, char* buffer, int size) {
    return rttmGetTrackProperty(reader, track, AUDIOREGIONFILTER_PROP_UNIQID, buffer, size);
}

} // extern "C"
