// Regions, markers and loops of RIFF WAVE files: "cue " points with the labels, notes and region
// lengths of the "adtl" list, and "smpl" loops. Counts and texts are bounded by their chunk and by
// the file before anything is allocated; labels find their cue or loop through an index.
#include "formats/wav_walk.h"
#include "regions/region_filter_internal.h"
#include "zavokit/zk_conv.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

using zavo::formats::fourcc;
using zavo::formats::WavChunk;
using zavo::formats::WavWalk;

namespace {

constexpr const char* kUnityNoteKey = "libmirva.riff.smpl.dwMIDIUnityNote";
constexpr const char* kPitchFractionKey = "libmirva.riff.smpl.dwMIDIPitchFraction";
constexpr int kDefaultCapacity = 16384;
constexpr size_t kSmplHeader = 36;
constexpr size_t kSmplLoop = 24;

struct CueEntry {
    int32_t id = 0;
    double begin = 0.0;
    double length = 0.0;
    std::string label, note;
};

struct LoopEntry {
    int32_t id = 0;
    double begin = 0.0;
    double length = 0.0;
    std::string label, note;
    int32_t playCount = 0;
    int32_t type = 0;
};

uint32_t le32(const uint8_t* p) {
    return WavWalk::le32(p);
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void putId(std::vector<uint8_t>& out, const char* id) {
    out.insert(out.end(), id, id + 4);
}

// Bytes the stream holds from offset on.
int64_t bytesFrom(const WavWalk& walk, int64_t offset) {
    return walk.fileSize() > 0 ? std::max<int64_t>(walk.fileSize() - offset, 0) : 0;
}

std::string fileText(const char* text) {
    if (ZKCONV_ValidateUTF8(text)) return text;
    std::vector<char> out(std::strlen(text) * 2 + 8);
    ZKCONV_Latin1ToUtf8(text, out.data(), int(out.size()));
    return out.data();
}

struct Reader {
    std::vector<CueEntry> cues;
    std::vector<LoopEntry> loops;
    bool cuesRead = false, loopsRead = false;
    uint32_t sampleRate = 0;
    int64_t frames = 0;
    _AUDIOMETADATA* metadata = nullptr;
    size_t next = 0;
    ~Reader() {
        if (metadata) AUDIOMETADATA_Destroy(metadata);
    }
};

struct Pending {
    uint32_t kind;
    int32_t id;
    uint32_t sampleLength;
    std::string text;
};

bool readBody(_HFile* stream, const WavWalk& walk, const WavChunk& c, size_t count, std::vector<uint8_t>& out) {
    if (int64_t(count) > bytesFrom(walk, c.body) && walk.fileSize() > 0) return false;
    out.assign(count, 0);
    return ZKIO_Seek(stream, c.body, 0) && (count == 0 || ZKIO_ReadData(stream, out.data(), int64_t(count)) ==
                                                              int64_t(count));
}

void readCue(_HFile* stream, const WavWalk& walk, const WavChunk& c, Reader& r, bool& stop) {
    std::vector<uint8_t> b;
    if (c.size < 4 || !readBody(stream, walk, c, 4, b)) {
        stop = true;
        return;
    }
    if (r.cuesRead) return; // the table is sized by the first cue chunk
    r.cuesRead = true;
    const uint64_t declared = le32(b.data());
    const uint64_t room = uint64_t(std::min<int64_t>(c.size - 4, bytesFrom(walk, c.body + 4))) / 24;
    const size_t count = size_t(std::min(declared, room));
    if (!readBody(stream, walk, c, 4 + count * 24, b)) {
        stop = true;
        return;
    }
    r.cues.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = b.data() + 4 + 24 * i;
        const int32_t id = int32_t(le32(p));
        const uint32_t position = le32(p + 4), blockStart = le32(p + 16), offset = le32(p + 20);
        uint32_t frame = offset;
        if (offset == 0 && position != 0 && int64_t(position) < r.frames) frame = position;
        if (blockStart != 0 && int64_t(position) < r.frames) frame = position;
        CueEntry e;
        e.id = id;
        e.begin = double(frame) / r.sampleRate;
        r.cues.push_back(std::move(e));
    }
}

void readSmpl(_HFile* stream, const WavWalk& walk, const WavChunk& c, Reader& r, bool& stop) {
    if (c.size < int64_t(kSmplHeader)) {
        ZKDEBUG_Log(4, "AUDIORGNWAV: ignoring truncated smpl chunk (size=%u, min=%zu)", unsigned(c.size),
                    kSmplHeader);
        return;
    }
    if (r.loopsRead) return;
    std::vector<uint8_t> b;
    const int64_t available = std::min<int64_t>(c.size, bytesFrom(walk, c.body));
    if (available < int64_t(kSmplHeader) || !readBody(stream, walk, c, kSmplHeader, b)) {
        ZKDEBUG_Log(4, "AUDIORGNWAV: failed to read smpl chunk payload (size=%u)", unsigned(c.size));
        stop = true;
        return;
    }
    r.loopsRead = true;
    if (!r.metadata) r.metadata = AUDIOMETADATA_Create();
    if (r.metadata) {
        AUDIOMETADATA_SetIntegerMetaData(r.metadata, kUnityNoteKey, le32(b.data() + 12));
        AUDIOMETADATA_SetIntegerMetaData(r.metadata, kPitchFractionKey, le32(b.data() + 16));
    }
    const uint32_t declared = le32(b.data() + 28);
    const uint32_t room = uint32_t((uint64_t(available) - kSmplHeader) / kSmplLoop);
    uint32_t count = declared;
    if (declared > uint32_t((uint64_t(c.size) - kSmplHeader) / kSmplLoop) || declared > room) {
        count = std::min(declared, room);
        ZKDEBUG_Log(4, "AUDIORGNWAV: clamping smpl loops from %u to %u due to chunk size", declared, count);
    }
    if (!readBody(stream, walk, c, kSmplHeader + size_t(count) * kSmplLoop, b)) {
        ZKDEBUG_Log(4, "AUDIORGNWAV: failed to read smpl chunk payload (size=%u)", unsigned(c.size));
        stop = true;
        return;
    }
    r.loops.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = b.data() + kSmplHeader + kSmplLoop * i;
        LoopEntry e;
        e.id = int32_t(le32(p));
        e.type = int32_t(le32(p + 4));
        const uint32_t start = le32(p + 8), end = le32(p + 12);
        e.playCount = int32_t(le32(p + 20));
        e.begin = double(start) / r.sampleRate;
        e.length = end >= start ? (double(end) - double(start) + 1.0) / r.sampleRate : 0.0;
        r.loops.push_back(std::move(e));
    }
}

// Associated data waits until every cue and loop is known, so chunk order does not matter.
void readAdtl(_HFile* stream, const WavWalk& walk, const WavChunk& c, std::vector<Pending>& pending, bool& stop) {
    std::vector<uint8_t> b;
    if (c.id == fourcc("ltxt")) {
        if (c.size < 20 || !readBody(stream, walk, c, 20, b)) {
            stop = true;
            return;
        }
        pending.push_back({c.id, int32_t(le32(b.data())), le32(b.data() + 4), {}});
        return;
    }
    if (c.size < 4) {
        stop = true;
        return;
    }
    const int64_t textBytes = std::min<int64_t>(c.size - 4, bytesFrom(walk, c.body + 4));
    if (!readBody(stream, walk, c, size_t(4 + std::max<int64_t>(textBytes, 0)), b)) {
        stop = true;
        return;
    }
    b.push_back(0);
    pending.push_back({c.id, int32_t(le32(b.data())), 0, fileText(reinterpret_cast<const char*>(b.data() + 4))});
}

void applyPending(Reader& r, const std::vector<Pending>& pending) {
    std::unordered_map<int32_t, size_t> cueAt, loopAt;
    for (size_t i = r.cues.size(); i-- > 0;)
        cueAt[r.cues[i].id] = i; // the first entry of an identifier wins
    for (size_t i = r.loops.size(); i-- > 0;)
        loopAt[r.loops[i].id] = i;
    for (const Pending& p : pending) {
        const auto cue = cueAt.find(p.id);
        if (p.kind == fourcc("ltxt")) {
            if (cue != cueAt.end()) r.cues[cue->second].length = double(p.sampleLength) / r.sampleRate;
            continue;
        }
        const bool label = p.kind == fourcc("labl");
        if (cue != cueAt.end()) {
            (label ? r.cues[cue->second].label : r.cues[cue->second].note) = p.text;
        } else if (const auto loop = loopAt.find(p.id); loop != loopAt.end()) {
            (label ? r.loops[loop->second].label : r.loops[loop->second].note) = p.text;
        }
    }
}

void* openStream(_HFile* stream, const char*) {
    if (!stream) return nullptr;
    try {
        WavWalk walk(stream, false);
        if (!walk.ok()) return nullptr;
        auto r = std::make_unique<Reader>();
        uint16_t channels = 0, bits = 0;
        WavChunk c;
        while (walk.next(c)) {
            if (c.id == fourcc("fmt ")) {
                std::vector<uint8_t> b;
                if (c.size < 16 || !readBody(stream, walk, c, 16, b)) break;
                channels = uint16_t(b[2] | b[3] << 8);
                r->sampleRate = le32(b.data() + 4);
                bits = uint16_t(b[14] | b[15] << 8);
            } else if (c.id == fourcc("data")) {
                if (channels > 0 && bits > 0) r->frames = c.size / (int64_t(channels) * bits) * 8;
            } else if (c.isList() && c.listType == fourcc("adtl")) {
                walk.enter(c);
            }
        }
        if (r->sampleRate == 0) return nullptr;
        WavWalk second(stream, false);
        std::vector<Pending> pending;
        bool stop = false;
        while (!stop && second.next(c)) {
            if (c.id == fourcc("cue "))
                readCue(stream, second, c, *r, stop);
            else if (c.id == fourcc("smpl"))
                readSmpl(stream, second, c, *r, stop);
            else if (c.id == fourcc("ltxt") || c.id == fourcc("labl") || c.id == fourcc("note"))
                readAdtl(stream, second, c, pending, stop);
            else if (c.isList() && c.listType == fourcc("adtl"))
                second.enter(c);
        }
        applyPending(*r, pending);
        if (r->cues.empty() && r->loops.empty()) return nullptr;
        ZKDEBUG_Log(8, "AUDIORGNWAV: parsed WAV regions (cues=%u, loops=%u)", unsigned(r->cues.size()),
                    unsigned(r->loops.size()));
        return r.release();
    } catch (const std::bad_alloc&) {
        ZKDEBUG_Log(4, "AUDIORGNWAV: out of memory while reading regions");
        return nullptr;
    }
}

void* openFile(const char* name, const char* params) {
    if (!name) return nullptr;
    _HFile* stream = ZKIO_Open(name, "r[suppress_messages=1]");
    if (!stream) return nullptr;
    void* r = AUDIOWAV_CheckFileHeaderEx(stream, 0) == 1 ? openStream(stream, params) : nullptr;
    ZKIO_CloseFile(stream);
    return r;
}

int probe(_HFile* stream) {
    return AUDIOWAV_CheckFileHeaderEx(stream, 0) == 1 ? 1 : 0;
}

int64_t countRegions(void* reader) {
    auto* r = static_cast<Reader*>(reader);
    return r ? int64_t(r->cues.size() + r->loops.size()) : 0;
}

_AUDIOMETADATA* getMetadata(void* reader) {
    auto* r = static_cast<Reader*>(reader);
    return r ? r->metadata : nullptr;
}

int readRegion(void* reader, _AUDIOREGION** out) {
    auto* r = static_cast<Reader*>(reader);
    if (!r || !out) return 0;
    *out = nullptr;
    if (r->next < r->cues.size()) {
        const CueEntry& e = r->cues[r->next++];
        _AUDIOREGION* region = AUDIOREGION_CreateEx2(e.label.c_str(), e.note.empty() ? nullptr : e.note.c_str(),
                                                     nullptr, AUDIOREGION_KIND_REGION, e.length);
        if (!region) return 0;
        AUDIOREGION_SetBegin(region, e.begin);
        AUDIOREGION_SetTrackIndex(region, 0);
        *out = region;
        return 1;
    }
    const size_t k = r->next - r->cues.size();
    if (k < r->loops.size()) {
        ++r->next;
        const LoopEntry& e = r->loops[k];
        _AUDIOREGION* region =
            AUDIOREGION_CreateEx2(e.label.c_str(), nullptr, nullptr, AUDIOREGION_KIND_REGION, e.length);
        if (!region) return 0;
        AUDIOREGION_SetBegin(region, e.begin);
        AUDIOREGION_SetTrackIndex(region, 0);
        AUDIOREGION_SetLoopFlag(region, true);
        AUDIOREGION_SetLoopCount(region, e.playCount);
        if (e.type == 0)
            AUDIOREGION_SetLoopKind(region, 1);
        else if (e.type == 2)
            AUDIOREGION_SetLoopKind(region, 2);
        else if (e.type == 1)
            AUDIOREGION_SetLoopKind(region, 3); // refused: an alternating loop stays a plain loop
        *out = region;
    }
    return 1;
}

int closeReader(void* reader) {
    delete static_cast<Reader*>(reader);
    return 1;
}

// ---- Writing ----

struct Writer {
    _HFile* stream = nullptr;
    size_t capacity = kDefaultCapacity;
    std::vector<CueEntry> cues;
    std::vector<LoopEntry> loops;
    uint32_t sampleRate = 0;
    _AUDIOMETADATA* metadata = nullptr;
    ~Writer() {
        if (metadata) AUDIOMETADATA_Destroy(metadata);
    }
};

std::string storedText(const char* text) {
    if (!text || !*text) return {};
    std::vector<char> latin(std::strlen(text) + 1);
    if (ZKCONV_Utf8ToLatin1(text, latin.data(), int(latin.size())) > 0) return latin.data();
    return text;
}

void* createInStream(_HFile* stream, const char* params) {
    if (!stream) return nullptr;
    try {
        const char* text = params ? params : "";
        int capacity = ZKSTRING_GetIntegerValueFromString(
            text, "numregions", ZKSTRING_GetIntegerValueFromString(text, "numregionshint", kDefaultCapacity));
        if (capacity < 1) capacity = kDefaultCapacity;
        if (!ZKIO_Seek(stream, 0, 0)) return nullptr;
        WavWalk walk(stream, false);
        if (!walk.ok()) return nullptr;
        auto w = std::make_unique<Writer>();
        w->stream = stream;
        w->capacity = size_t(capacity);
        // The hint is usually the number of regions to come; a bounded reservation saves regrowth.
        w->cues.reserve(std::min<size_t>(w->capacity, 1 << 16));
        WavChunk c;
        while (walk.next(c)) {
            if (c.id != fourcc("fmt ")) continue;
            std::vector<uint8_t> b;
            if (c.size < 16 || !readBody(stream, walk, c, 16, b)) return nullptr;
            const int32_t rate = int32_t(le32(b.data() + 4));
            if (rate <= 0) return nullptr;
            w->sampleRate = uint32_t(rate);
            return w.release();
        }
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int addTrack(void*, const char* uniqId) {
    return uniqId && std::strcmp(uniqId, "default") == 0 ? 0 : -1;
}

int setMetadata(void* writer, _AUDIOMETADATA* metadata) {
    auto* w = static_cast<Writer*>(writer);
    if (!w) return 0;
    if (w->metadata) AUDIOMETADATA_Destroy(w->metadata);
    w->metadata = metadata ? AUDIOMETADATA_DuplicateEx(metadata, true) : nullptr;
    return 1;
}

int writeRegion(void* writer, int, _AUDIOREGION* region) {
    auto* w = static_cast<Writer*>(writer);
    if (!w || !region) return 0;
    try {
        if (AUDIOREGION_IsLoop(region)) {
            if (w->loops.size() >= w->capacity) return 0;
            LoopEntry e;
            e.begin = AUDIOREGION_Begin(region);
            e.length = AUDIOREGION_Length(region);
            e.playCount = AUDIOREGION_LoopCount(region);
            const int kind = AUDIOREGION_LoopKind(region);
            e.type = kind == 3 ? 1 : kind == 2 ? 2 : 0;
            e.label = storedText(AUDIOREGION_GetLabel(region));
            w->loops.push_back(std::move(e));
        } else {
            if (w->cues.size() >= w->capacity) return 0;
            CueEntry e;
            e.begin = AUDIOREGION_Begin(region);
            e.length = AUDIOREGION_Length(region);
            e.label = storedText(AUDIOREGION_GetLabel(region));
            e.note = storedText(AUDIOREGION_GetComment(region));
            w->cues.push_back(std::move(e));
        }
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

uint32_t frameOf(double seconds, uint32_t rate) {
    const double v = std::trunc(seconds * rate);
    return v <= 0 ? 0u : v >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(v);
}

uint32_t roundedFrame(double seconds, uint32_t rate) {
    const double v = std::nearbyint(seconds * rate);
    return v <= 0 ? 0u : v >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(v);
}

// A text sub-chunk: identifier and the text with its zero byte, padded to a multiple of align.
void putText(std::vector<uint8_t>& out, const char* id, int32_t cue, const std::string& text, size_t align) {
    size_t bytes = text.size() + 1;
    bytes = (bytes + align - 1) / align * align;
    putId(out, id);
    put32(out, uint32_t(4 + bytes));
    put32(out, uint32_t(cue));
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), bytes - text.size(), 0);
}

std::vector<uint8_t> renderChunks(Writer& w) {
    std::vector<uint8_t> out;
    size_t estimate = 64 + w.loops.size() * 24 + w.cues.size() * (24 + 28 + 8);
    for (const CueEntry& e : w.cues)
        estimate += 16 + e.label.size() + e.note.size();
    for (const LoopEntry& e : w.loops)
        estimate += 16 + e.label.size();
    out.reserve(estimate);
    int32_t id = 1;
    for (LoopEntry& e : w.loops)
        e.id = id++;
    for (CueEntry& e : w.cues)
        e.id = id++;
    if (!w.loops.empty()) {
        putId(out, "smpl");
        put32(out, uint32_t(kSmplHeader + kSmplLoop * w.loops.size()));
        put32(out, 0);
        put32(out, 0);
        put32(out, uint32_t(int32_t(1000000000.0 / w.sampleRate)));
        put32(out, uint32_t(AUDIOMETADATA_GetIntegerMetaDataEx(w.metadata, kUnityNoteKey, 0)));
        put32(out, uint32_t(AUDIOMETADATA_GetIntegerMetaDataEx(w.metadata, kPitchFractionKey, 0)));
        put32(out, 0);
        put32(out, 0);
        put32(out, uint32_t(w.loops.size()));
        put32(out, 0);
        for (const LoopEntry& e : w.loops) {
            const uint32_t start = roundedFrame(e.begin, w.sampleRate);
            const uint32_t end = roundedFrame(e.begin + e.length, w.sampleRate);
            put32(out, uint32_t(e.id));
            put32(out, uint32_t(e.type));
            put32(out, start);
            put32(out, end > start ? end - 1 : start);
            put32(out, 0);
            put32(out, uint32_t(e.playCount));
        }
    }
    if (!w.cues.empty()) {
        putId(out, "cue ");
        put32(out, uint32_t(4 + 24 * w.cues.size()));
        put32(out, uint32_t(w.cues.size()));
        for (const CueEntry& e : w.cues) {
            const uint32_t position = frameOf(e.begin, w.sampleRate);
            put32(out, uint32_t(e.id));
            put32(out, position);
            putId(out, "data");
            put32(out, 0);
            put32(out, 0);
            put32(out, position);
        }
    }
    const size_t list = out.size();
    putId(out, "LIST");
    put32(out, 0xFFFFFFFFu);
    putId(out, "adtl");
    for (const CueEntry& e : w.cues) {
        if (e.length <= 0) continue;
        putId(out, "ltxt");
        put32(out, 20);
        put32(out, uint32_t(e.id));
        put32(out, frameOf(e.length, w.sampleRate));
        putId(out, "rgn ");
        put32(out, 0);
        put32(out, 0);
    }
    for (const CueEntry& e : w.cues)
        if (!e.label.empty()) putText(out, "labl", e.id, e.label, 2);
    for (const LoopEntry& e : w.loops)
        if (!e.label.empty()) putText(out, "labl", e.id, e.label, 4);
    for (const CueEntry& e : w.cues)
        if (!e.note.empty()) putText(out, "note", e.id, e.note, 2);
    const uint32_t listSize = uint32_t(out.size() - list - 8);
    for (int i = 0; i < 4; ++i)
        out[list + 4 + i] = uint8_t(listSize >> (8 * i));
    return out;
}

int closeWriter(void* writer) {
    std::unique_ptr<Writer> w(static_cast<Writer*>(writer));
    if (!w) return 0;
    if (w->cues.empty() && w->loops.empty()) return 1;
    try {
        _HFile* s = w->stream;
        if (!ZKIO_Seek(s, 0, 2)) return 0;
        int64_t at = ZKIO_FilePosition(s);
        if (at < 12) return 0;
        const std::vector<uint8_t> chunks = renderChunks(*w);
        // RIFF sizes are 32 bits: a file that would pass 4 GiB is not written.
        if (at + (at & 1) + int64_t(chunks.size()) - 8 > 0xFFFFFFFFll) {
            ZKDEBUG_Log(4, "AUDIORGNWAV: regions would take the file past 4 GiB; not written");
            return 0;
        }
        if (at & 1) {
            const uint8_t zero = 0;
            if (ZKIO_WriteData(s, &zero, 1) != 1) return 0;
            ++at;
        }
        if (ZKIO_WriteData(s, chunks.data(), int64_t(chunks.size())) != int64_t(chunks.size())) return 0;
        const int64_t length = at + int64_t(chunks.size());
        if (!ZKIO_Seek(s, 4, 0) || !ZKIO_PutLEu32(s, uint32_t(length - 8)) || !ZKIO_Seek(s, 0, 2)) return 0;
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int answerOne() {
    return 1;
}

} // namespace

// Constant-initialised: the library's load-time start-up may reach it before dynamic initialisers.
_AUDIOREGIONFILTER WaveRegionFilter = {
    .containerTag = 3,
    .moreContainerTags = nullptr,
    .name = "WAV",
    .description = "Riff Wave Regions",
    .fileTypeLabel = "WAV",
    .longDescription = "Read regions and Cues from wave files",
    .dialogFilter = nullptr,
    .extensions = nullptr,
    .fileType = 0,
    .flags = 0x0E93,
    .writeSelection = 0x100001,
    .initialize = answerOne,
    .finalize = answerOne,
    .openFile = openFile,
    .openStream = openStream,
    .openOther = nullptr,
    .probe = probe,
    .makeFileName = nullptr,
    .countRegions = countRegions,
    .fileTime = nullptr,
    .countTracks = nullptr,
    .getTrackProperty = nullptr,
    .getTrackOptions = nullptr,
    .getMetadata = getMetadata,
    .readRegion = readRegion,
    .closeReader = closeReader,
    .createFile = nullptr,
    .createInStream = createInStream,
    .createOther = nullptr,
    .writeRegion = writeRegion,
    .addTrack = addTrack,
    .setTrackProperty = nullptr,
    .setMetadata = setMetadata,
    .closeWriter = closeWriter,
    .regionSize = nullptr,
};
