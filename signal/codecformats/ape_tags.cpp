// APEv2 tags of Monkey's Audio and Musepack files: our own reader, writer and remover over kit
// streams, and the two meta filter records. A tag is rebuilt in memory and written where the old
// one stood (before a trailing ID3v1 tag); a failed write puts the old bytes back.
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_tta.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr size_t kApeFooter = 32;
constexpr size_t kId3v1 = 128;
constexpr uint32_t kApeVersion = 2000;
constexpr uint32_t kHasHeader = 0x80000000u;
constexpr uint32_t kIsHeader = 0x20000000u;
// Tags larger than this are not read (covers included).
constexpr uint64_t kMaxApeTag = uint64_t(64) << 20;

uint32_t apeRd32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void apePut32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

struct ApeItem {
    std::string key;
    uint32_t flags = 0;
    std::vector<uint8_t> value;
    bool text() const { return (flags & 6) == 0; }
};

// Where a stream's tag is and what it holds.
struct ApeTag {
    bool present = false;
    int64_t start = 0;     // first byte of the tag (or where a new one goes)
    int64_t end = 0;       // first byte after the tag (an ID3v1 tag may follow)
    int64_t fileSize = 0;
    std::vector<ApeItem> items;
};

enum class ApeScan { Found, Absent, Malformed };

bool apeKeyValid(const std::string& key) {
    if (key.size() < 2 || key.size() > 255) return false;
    for (unsigned char c : key)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

bool apeRead(_HFile* s, int64_t at, void* to, size_t n) {
    return ZKIO_Seek(s, at, SEEK_SET) && ZKIO_ReadData(s, to, int64_t(n)) == int64_t(n);
}

ApeScan scanApeTag(_HFile* s, ApeTag& tag) {
    tag = ApeTag{};
    const int64_t size = ZKIO_FileSize(s);
    if (size < 0) return ApeScan::Malformed;
    tag.fileSize = size;
    int64_t footerEnd = size;
    uint8_t id3[3];
    if (size >= int64_t(kId3v1) && apeRead(s, size - int64_t(kId3v1), id3, 3) && std::memcmp(id3, "TAG", 3) == 0)
        footerEnd = size - int64_t(kId3v1);
    tag.start = tag.end = footerEnd;
    uint8_t footer[kApeFooter];
    if (footerEnd < int64_t(kApeFooter) || !apeRead(s, footerEnd - int64_t(kApeFooter), footer, kApeFooter) ||
        std::memcmp(footer, "APETAGEX", 8) != 0)
        return ApeScan::Absent;
    const uint32_t tagSize = apeRd32(footer + 12);
    const uint32_t count = apeRd32(footer + 16);
    const uint32_t flags = apeRd32(footer + 20);
    const uint64_t whole = uint64_t(tagSize) + ((flags & kHasHeader) ? kApeFooter : 0);
    if (tagSize < kApeFooter || whole > uint64_t(footerEnd) || whole > kMaxApeTag) return ApeScan::Malformed;
    const size_t itemBytes = tagSize - kApeFooter;
    if (count > itemBytes / 11 + (itemBytes == 0)) return ApeScan::Malformed;
    std::vector<uint8_t> body(itemBytes);
    if (!apeRead(s, footerEnd - int64_t(tagSize), body.data(), itemBytes)) return ApeScan::Malformed;
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (itemBytes - at < 9) return ApeScan::Malformed;
        const uint32_t length = apeRd32(&body[at]);
        ApeItem item;
        item.flags = apeRd32(&body[at + 4]);
        at += 8;
        const void* zero = std::memchr(&body[at], 0, itemBytes - at);
        if (!zero) return ApeScan::Malformed;
        item.key.assign(reinterpret_cast<const char*>(&body[at]), static_cast<const uint8_t*>(zero) - &body[at]);
        if (!apeKeyValid(item.key)) return ApeScan::Malformed;
        at += item.key.size() + 1;
        if (length > itemBytes - at) return ApeScan::Malformed;
        item.value.assign(body.begin() + long(at), body.begin() + long(at + length));
        at += length;
        tag.items.push_back(std::move(item));
    }
    tag.present = true;
    tag.start = footerEnd - int64_t(whole);
    tag.end = footerEnd;
    return ApeScan::Found;
}

// ---- The field mapping ----

enum class ApeKind { Plain, Year, Track, Disc, Bpm, Genre };

struct ApeRow {
    const char* keys[2]; // read in this order; written in the order of `writeKeys`
    const char* writeKeys[2];
    const char* field;
    ApeKind kind;
    bool read;
};

#define APEF(name) AUDIOMETADATA_FIELD_PREFIX name
const ApeRow kApeRows[] = {
    {{"Album"}, {"Album"}, AUDIOMETADATA_KEY_ALBUM_NAME, ApeKind::Plain, true},
    {{"ALBUMSORT"}, {"ALBUMSORT"}, APEF("albumsort"), ApeKind::Plain, true},
    {{"Title"}, {"Title"}, AUDIOMETADATA_KEY_TITLE, ApeKind::Plain, true},
    {{"TITLESORT"}, {"TITLESORT"}, APEF("titlesort"), ApeKind::Plain, true},
    {{"WORK"}, {"WORK"}, APEF("work"), ApeKind::Plain, true},
    {{"Artist"}, {"Artist"}, AUDIOMETADATA_KEY_ARTIST, ApeKind::Plain, true},
    {{"ARTISTSORT"}, {"ARTISTSORT"}, APEF("artistsort"), ApeKind::Plain, true},
    {{"Album Artist"}, {"Album Artist"}, AUDIOMETADATA_KEY_ALBUM_ARTIST, ApeKind::Plain, true},
    {{"ALBUMARTISTSORT"}, {"ALBUMARTISTSORT"}, APEF("albumartistsort"), ApeKind::Plain, true},
    {{"Year"}, {"Year"}, AUDIOMETADATA_KEY_YEAR, ApeKind::Year, true},
    {{"ORIGINALYEAR"}, {"ORIGINALYEAR"}, APEF("originalyear"), ApeKind::Plain, true},
    {{"Composer"}, {"Composer"}, AUDIOMETADATA_KEY_COMPOSER, ApeKind::Plain, true},
    {{"COMPOSERSORT"}, {"COMPOSERSORT"}, APEF("composersort"), ApeKind::Plain, true},
    {{"Lyricist"}, {"Lyricist"}, APEF("lyricist"), ApeKind::Plain, true},
    {{"Writer"}, {"Writer"}, APEF("writer"), ApeKind::Plain, true},
    {{"Conductor"}, {"Conductor"}, APEF("conductor"), ApeKind::Plain, true},
    {{"MixArtist"}, {"MixArtist"}, APEF("remixer"), ApeKind::Plain, true},
    {{"Arranger"}, {"Arranger"}, APEF("arranger"), ApeKind::Plain, true},
    {{"Engineer"}, {"Engineer"}, APEF("engineer"), ApeKind::Plain, true},
    {{"Producer"}, {"Producer"}, APEF("producer"), ApeKind::Plain, true},
    {{"DJMixer"}, {"DJMixer"}, APEF("djmixer"), ApeKind::Plain, true},
    {{"Mixer"}, {"Mixer"}, APEF("mixer"), ApeKind::Plain, true},
    {{"Label"}, {"Label"}, APEF("publisher"), ApeKind::Plain, true},
    {{"Grouping"}, {"Grouping"}, AUDIOMETADATA_KEY_GROUPING, ApeKind::Plain, true},
    {{"Subtitle"}, {"Subtitle"}, APEF("subtitle"), ApeKind::Plain, true},
    {{"DiscSubtitle"}, {"DiscSubtitle"}, APEF("discsubtitle"), ApeKind::Plain, true},
    {{"Track"}, {"Track"}, nullptr, ApeKind::Track, true},
    {{"Disc"}, {"Disc"}, nullptr, ApeKind::Disc, true},
    {{"Compilation"}, {"Compilation"}, APEF("compilation"), ApeKind::Plain, true},
    {{"Comment"}, {"Comment"}, AUDIOMETADATA_KEY_COMMENTS, ApeKind::Plain, true},
    {{"Genre"}, {"Genre"}, AUDIOMETADATA_KEY_GENRE, ApeKind::Genre, true},
    {{"BPM"}, {"BPM"}, nullptr, ApeKind::Bpm, true},
    {{"Mood"}, {"Mood"}, APEF("mood"), ApeKind::Plain, true},
    {{"Media"}, {"Media"}, APEF("media"), ApeKind::Plain, true},
    {{"CatalogNumber"}, {"CatalogNumber"}, APEF("catalognumber"), ApeKind::Plain, true},
    {{"Language"}, {"Language"}, APEF("language"), ApeKind::Plain, true},
    {{"Copyright"}, {"Copyright"}, APEF("copyright"), ApeKind::Plain, true},
    {{"LICENSE"}, {"LICENSE"}, APEF("license"), ApeKind::Plain, true},
    {{"EncodedBy", "Tool Name"}, {"Tool Name", "EncodedBy"}, APEF("encodedby"), ApeKind::Plain, true},
    {{"Tool Settings", "EncoderSettings"}, {"Tool Settings", "EncoderSettings"}, APEF("encodersettings"),
     ApeKind::Plain, true},
    {{"ISRC"}, {"ISRC"}, APEF("isrc"), ApeKind::Plain, true},
    {{"Weblink", "Artist URL"}, {"Weblink", "Artist URL"}, APEF("website"), ApeKind::Plain, true},
    {{"Notes"}, {"Notes"}, APEF("description"), ApeKind::Plain, false},
    {{"REPLAYGAIN_TRACK_GAIN"}, {"REPLAYGAIN_TRACK_GAIN"}, APEF("replaygain_gain"), ApeKind::Plain, true},
    {{"REPLAYGAIN_TRACK_PEAK"}, {"REPLAYGAIN_TRACK_PEAK"}, APEF("replaygain_peak"), ApeKind::Plain, true},
};
#undef APEF

constexpr const char* kCoverKey = "Cover Art (front)";
const char* const kCoverNames[4] = {"Cover Art (front).png", "Cover Art (front).jpg", "Cover Art (front).bmp",
                                    "Cover Art (front).gif"};

const ApeItem* findItem(const std::vector<ApeItem>& items, const char* key) {
    for (const ApeItem& i : items)
        if (strcasecmp(i.key.c_str(), key) == 0) return &i;
    return nullptr;
}

int imageKind(const uint8_t* b, size_t n) {
    if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) return 0;
    if (n >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff) return 1;
    if (n >= 2 && b[0] == 'B' && b[1] == 'M') return 2;
    if (n >= 4 && std::memcmp(b, "GIF8", 4) == 0) return 3;
    return -1;
}

void applyText(_AUDIOMETADATA* m, const ApeRow& row, const char* v) {
    switch (row.kind) {
    case ApeKind::Plain: AUDIOMETADATA_SetMetaData(m, row.field, v); break;
    case ApeKind::Year: AUDIOMETADATA_SetYearStr(m, v); break;
    case ApeKind::Track: AUDIOMETADATA_SetTrackString(m, v); break;
    case ApeKind::Disc: AUDIOMETADATA_SetDiscString(m, v); break;
    case ApeKind::Bpm: AUDIOMETADATA_SetBeatsPerMinuteStr(m, v); break;
    case ApeKind::Genre:
        if (uint8_t(v[0]) != 0xff) AUDIOMETADATA_SetMetaData(m, row.field, v);
        break;
    }
}

_AUDIOMETADATA* metadataFromItems(const std::vector<ApeItem>& items) {
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    if (!m) return nullptr;
    for (const ApeRow& row : kApeRows) {
        if (!row.read) continue;
        for (const char* key : row.keys) {
            if (!key) continue;
            const ApeItem* item = findItem(items, key);
            if (!item || !item->text()) continue;
            const std::string v(item->value.begin(), item->value.end());
            applyText(m, row, v.c_str());
        }
    }
    const ApeItem* cover = findItem(items, kCoverKey);
    if (cover && (cover->flags & 6) == 2 && !cover->value.empty()) {
        const auto& v = cover->value;
        const auto* zero = static_cast<const uint8_t*>(std::memchr(v.data(), 0, v.size()));
        if (zero) {
            const std::string name(reinterpret_cast<const char*>(v.data()), size_t(zero - v.data()));
            const uint8_t* image = zero + 1;
            const size_t n = v.size() - name.size() - 1;
            int kind = -2;
            for (int k = 0; k < 4; ++k)
                if (strcasecmp(name.c_str(), kCoverNames[k]) == 0) kind = k;
            if (kind == -2) kind = imageKind(image, n);
            if (n > 0) AUDIOMETADATA_SetArtwork(m, image, int64_t(n), kind);
        }
    }
    return m;
}

void setItem(std::vector<ApeItem>& items, const char* key, uint32_t flags, std::vector<uint8_t> value) {
    for (ApeItem& i : items)
        if (strcasecmp(i.key.c_str(), key) == 0) {
            i.flags = flags;
            i.value = std::move(value);
            return;
        }
    items.push_back(ApeItem{key, flags, std::move(value)});
}

void removeItem(std::vector<ApeItem>& items, const char* key) {
    for (size_t i = 0; i < items.size();)
        if (strcasecmp(items[i].key.c_str(), key) == 0)
            items.erase(items.begin() + long(i));
        else
            ++i;
}

// Mapped keys take the metadata's values; with removeMissing, mapped keys it lacks go.
void applyMetadata(std::vector<ApeItem>& items, _AUDIOMETADATA* m, bool removeMissing) {
    char buffer[64];
    for (const ApeRow& row : kApeRows) {
        const char* v = nullptr;
        switch (row.kind) {
        case ApeKind::Plain:
        case ApeKind::Genre: v = AUDIOMETADATA_GetMetaData(m, row.field); break;
        case ApeKind::Year: v = AUDIOMETADATA_GetYearStr(m); break;
        case ApeKind::Track:
            buffer[0] = '\0';
            if (AUDIOMETADATA_GetTrackString(m, buffer, sizeof buffer)) v = buffer;
            break;
        case ApeKind::Disc:
            buffer[0] = '\0';
            if (AUDIOMETADATA_GetDiscString(m, buffer, sizeof buffer)) v = buffer;
            break;
        case ApeKind::Bpm: v = AUDIOMETADATA_GetBeatsPerMinuteStr(m); break;
        }
        for (const char* key : row.writeKeys) {
            if (!key) continue;
            if (v && *v)
                setItem(items, key, 0, std::vector<uint8_t>(v, v + std::strlen(v)));
            else if (removeMissing)
                removeItem(items, key);
        }
    }
    int64_t length = 0;
    int kind = -1;
    const void* art = AUDIOMETADATA_HasArtwork(m) ? AUDIOMETADATA_GetArtwork(m, &length, &kind) : nullptr;
    if (art && length > 0 && uint64_t(length) < kMaxApeTag) {
        const char* name = kCoverNames[kind >= 0 && kind < 4 ? kind : 1];
        std::vector<uint8_t> value(name, name + std::strlen(name) + 1);
        value.insert(value.end(), static_cast<const uint8_t*>(art), static_cast<const uint8_t*>(art) + length);
        setItem(items, kCoverKey, 2, std::move(value));
    } else if (removeMissing) {
        removeItem(items, kCoverKey);
    }
}

std::vector<uint8_t> serialize(const std::vector<ApeItem>& items) {
    std::vector<uint8_t> body;
    for (const ApeItem& i : items) {
        apePut32(body, uint32_t(i.value.size()));
        apePut32(body, i.flags);
        body.insert(body.end(), i.key.begin(), i.key.end());
        body.push_back(0);
        body.insert(body.end(), i.value.begin(), i.value.end());
    }
    auto block = [&](uint32_t flags) {
        std::vector<uint8_t> b = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        apePut32(b, kApeVersion);
        apePut32(b, uint32_t(body.size() + kApeFooter));
        apePut32(b, uint32_t(items.size()));
        apePut32(b, flags);
        b.resize(kApeFooter, 0);
        return b;
    };
    std::vector<uint8_t> out = block(kHasHeader | kIsHeader);
    out.insert(out.end(), body.begin(), body.end());
    const std::vector<uint8_t> footer = block(kHasHeader);
    out.insert(out.end(), footer.begin(), footer.end());
    return out;
}

bool writeAt(_HFile* s, int64_t at, const std::vector<uint8_t>& bytes) {
    return ZKIO_Seek(s, at, SEEK_SET) &&
           (bytes.empty() || ZKIO_WriteData(s, bytes.data(), int64_t(bytes.size())) == int64_t(bytes.size()));
}

// Replaces the bytes from tag.start to the end with `tail`; on failure the old bytes go back.
bool replaceTail(_HFile* s, const ApeTag& tag, const std::vector<uint8_t>& tail) {
    const size_t oldLength = size_t(tag.fileSize - tag.start);
    std::vector<uint8_t> old(oldLength);
    if (oldLength && !apeRead(s, tag.start, old.data(), oldLength)) return false;
    const int64_t newEnd = tag.start + int64_t(tail.size());
    if (writeAt(s, tag.start, tail) && (newEnd >= tag.fileSize || ZKIO_Truncate(s, newEnd))) return true;
    if (!writeAt(s, tag.start, old) || !ZKIO_Truncate(s, tag.fileSize))
        ZKDEBUG_Error(-1, "APEv2: the old tag could not be put back");
    return false;
}

// Writes the items as the stream's tag (no tag when empty), keeping an ID3v1 tag after it.
bool storeItems(_HFile* s, const ApeTag& tag, const std::vector<ApeItem>& items) {
    std::vector<uint8_t> tail;
    if (!items.empty()) tail = serialize(items);
    const size_t id3 = size_t(tag.fileSize - tag.end);
    if (id3) {
        std::vector<uint8_t> v1(id3);
        if (!apeRead(s, tag.end, v1.data(), id3)) return false;
        tail.insert(tail.end(), v1.begin(), v1.end());
    }
    if (!tag.present && items.empty()) return true;
    return replaceTail(s, tag, tail);
}

int updateTag(_AUDIOMETADATA* m, _HFile* stream, bool removeMissing, const char* function) {
    if (!m || !stream) return 0;
    try {
        ApeTag tag;
        if (scanApeTag(stream, tag) == ApeScan::Malformed) {
            ZKDEBUG_Error(-1, "%s: the stream's APEv2 tag is damaged", function);
            return 0;
        }
        applyMetadata(tag.items, m, removeMissing);
        if (!storeItems(stream, tag, tag.items)) {
            ZKDEBUG_Error(-1, "%s: the tag was not written", function);
            return 0;
        }
        return 1;
    } catch (const std::bad_alloc&) {
        ZKDEBUG_Error(-1, "%s: out of memory", function);
        return 0;
    }
}

} // namespace

extern "C" {

_AUDIOMETADATA* APEReadMetadata(_HFile* stream) {
    if (!stream) return nullptr;
    try {
        ApeTag tag;
        if (scanApeTag(stream, tag) != ApeScan::Found) return nullptr;
        return metadataFromItems(tag.items);
    } catch (const std::bad_alloc&) {
        ZKDEBUG_Error(-1, "APEReadMetadata: out of memory");
        return nullptr;
    }
}

int APEWriteMetadata(_AUDIOMETADATA* metadata, _HFile* stream) {
    return updateTag(metadata, stream, false, "APEWriteMetadata");
}

int APERemoveMetadata(_HFile* stream) {
    if (!stream) return 0;
    try {
        ApeTag tag;
        const ApeScan scan = scanApeTag(stream, tag);
        if (scan == ApeScan::Absent) return 1;
        if (scan == ApeScan::Malformed || !storeItems(stream, tag, {})) {
            ZKDEBUG_Error(-1, "APERemoveMetadata: the tag was not removed");
            return 0;
        }
        return 1;
    } catch (const std::bad_alloc&) {
        ZKDEBUG_Error(-1, "APERemoveMetadata: out of memory");
        return 0;
    }
}

int AUDIOAPEMETA_UpdateFile(_AUDIOMETADATA* metadata, const char* name, const char*) {
    if (!metadata || !name) return 0;
    _HFile* s = ZKIO_Open(name, "u[suppress_messages=1]");
    if (!s) {
        ZKDEBUG_Error(-1, "AUDIOAPEMETA_UpdateFile: cannot open %s", name);
        return 0;
    }
    const int ok = updateTag(metadata, s, true, "AUDIOAPEMETA_UpdateFile");
    const int closed = ZKIO_CloseFile(s);
    return ok && closed ? 2 : 0;
}

} // extern "C"

namespace {

_AUDIOMETADATA* apeMetaReadHandle(_HFile* stream, const char*) {
    return APEReadMetadata(stream);
}

_AUDIOMETADATA* apeMetaReadPath(const char* path, const char*) {
    _HFile* s = path ? ZKIO_Open(path, "r") : nullptr;
    if (!s) return nullptr;
    _AUDIOMETADATA* m = APEReadMetadata(s);
    ZKIO_CloseFile(s);
    return m;
}

int apeMetaWritePath(_AUDIOMETADATA* m, const char* path) {
    // The file's own bytes are edited: open for update, not for a new file.
    _HFile* s = path ? ZKIO_Open(path, "u") : nullptr;
    if (!s) return 0;
    const int ok = APEWriteMetadata(m, s);
    return ZKIO_CloseFile(s) && ok ? 1 : 0;
}

} // namespace

extern "C" {

const _AUDIOMETAFILTER APEMetaFilter = {27,
                                        AUDIOMETAFILTER_READ | AUDIOMETAFILTER_WRITE | AUDIOMETAFILTER_UPDATE,
                                        "APETAG metadata filter",
                                        "APETAG",
                                        apeMetaReadPath,
                                        apeMetaReadHandle,
                                        apeMetaWritePath,
                                        APEWriteMetadata,
                                        AUDIOAPEMETA_UpdateFile,
                                        nullptr};

const _AUDIOMETAFILTER MPCAPEMetaFilter = {21,
                                           AUDIOMETAFILTER_READ | AUDIOMETAFILTER_WRITE | AUDIOMETAFILTER_UPDATE,
                                           "APETAG metadata filter",
                                           "APETAG",
                                           apeMetaReadPath,
                                           apeMetaReadHandle,
                                           apeMetaWritePath,
                                           APEWriteMetadata,
                                           AUDIOAPEMETA_UpdateFile,
                                           nullptr};

} // extern "C"
