// ID3v2 and ID3v1 tags over the foundation library's streams, through id3lib. Frames id3lib
// cannot build (its frame table lacks them and creating one faults) are written as raw frames
// into the rendered tag, in front of its padding, and read back from the raw data id3lib keeps
// for frames it does not know. A tag is checked frame by frame before id3lib parses it.
#include "regions/id3_glue.h"

#include "zavokit/zk_conv.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_id3.h"
#include "zavosignal/audio_metadata.h"

#include <id3/field.h>
#include <id3/id3lib_frame.h>
#include <id3/readers.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kPrefix = AUDIOMETADATA_FIELD_PREFIX;
// Largest tag read (the synchsafe size field cannot say more).
constexpr int64_t kMaxTag = 256ll << 20;

std::string key(const char* name) {
    return std::string(kPrefix) + name;
}

const char* get(_AUDIOMETADATA* m, const char* name) {
    const char* v = AUDIOMETADATA_GetMetaData(m, key(name).c_str());
    return v && *v ? v : nullptr;
}

void put(_AUDIOMETADATA* m, const char* name, const std::string& text) {
    if (!text.empty()) AUDIOMETADATA_SetMetaData(m, key(name).c_str(), text.c_str());
}

bool parseUnsigned(const std::string& text, unsigned& out) {
    unsigned v = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "%u%n", &v, &used) != 1 || used <= 0) return false;
    out = v;
    return true;
}

// ---- Text conversions ----

bool toLatin1(const char* utf8, std::string& out) {
    const size_t n = std::strlen(utf8);
    if (n == 0) {
        out.clear();
        return true;
    }
    std::vector<char> buf(n + 1);
    const int w = ZKCONV_Utf8ToLatin1(utf8, buf.data(), int(buf.size()));
    if (w <= 0) return false;
    out.assign(buf.data(), size_t(w));
    return true;
}

// UTF-16 code units without byte-order mark, each held with its bytes in big-endian order:
// id3lib copies the units' bytes as they lie in memory behind a big-endian mark.
std::vector<unicode_t> toUnits(const char* utf8) {
    const size_t n = std::strlen(utf8);
    std::vector<uint8_t> buf(4 * n + 4);
    const int w = ZKCONV_Utf8ToUtf16LE(utf8, buf.data(), int(buf.size()));
    std::vector<unicode_t> units;
    for (int i = 0; i + 1 < w; i += 2) {
        const uint8_t be[2] = {buf[size_t(i) + 1], buf[size_t(i)]};
        unicode_t u;
        std::memcpy(&u, be, 2);
        units.push_back(u);
    }
    units.push_back(0);
    return units;
}

std::string latin1ToUtf8(const char* text, size_t n) {
    std::string in(text, n);
    std::vector<char> buf(2 * n + 1);
    const int w = ZKCONV_Latin1ToUtf8(in.c_str(), buf.data(), int(buf.size()));
    return w > 0 ? std::string(buf.data(), size_t(w)) : std::string();
}

// Text frame data by its encoding byte: 0 Latin-1, 1 UTF-16 with mark, 2 UTF-16BE, 3 UTF-8.
// Only the first string; nothing for another encoding.
std::string decodeEncoded(const uint8_t* data, size_t size) {
    if (!data || size < 1) return {};
    const uint8_t enc = data[0];
    const uint8_t* p = data + 1;
    size_t n = size - 1;
    if (enc == 0 || enc == 3) {
        const size_t len = size_t(std::find(p, p + n, uint8_t(0)) - p);
        return enc == 0 ? latin1ToUtf8(reinterpret_cast<const char*>(p), len)
                        : std::string(reinterpret_cast<const char*>(p), len);
    }
    if (enc != 1 && enc != 2) return {};
    n &= ~size_t(1); // an odd last byte is no code unit
    size_t units = 0;
    while (units * 2 + 1 < n && (p[units * 2] | p[units * 2 + 1])) ++units;
    if (units == 0) return {};
    std::vector<char> out(units * 4 + 1);
    if (enc == 1) {
        const int w = ZKCONV_Utf16ToUtf8(p, int(units), out.data(), int(out.size()));
        return w > 0 ? std::string(out.data(), size_t(w)) : std::string();
    }
    _ZKICONV_CTX* ctx = ZKICONV_CTX_Create("UTF-16BE", "UTF-8");
    if (!ctx) return {};
    const int64_t w = ZKICONV_CTX_Convert(ctx, p, int64_t(units * 2), out.data(), int64_t(out.size()));
    ZKICONV_CTX_Destroy(ctx);
    return w > 0 ? std::string(out.data(), size_t(w)) : std::string();
}

// A text frame body: Latin-1 when every character fits, else UTF-16 with a byte-order mark.
std::vector<uint8_t> encodeText(const char* utf8) {
    std::vector<uint8_t> body;
    std::string latin;
    if (toLatin1(utf8, latin)) {
        body.push_back(0);
        body.insert(body.end(), latin.begin(), latin.end());
        return body;
    }
    body.push_back(1);
    std::vector<uint8_t> buf(4 * std::strlen(utf8) + 8);
    const int w = ZKCONV_Utf8ToUtf16(utf8, buf.data(), int(buf.size()));
    if (w > 0) body.insert(body.end(), buf.begin(), buf.begin() + w);
    return body;
}

// ---- Raw frames ----

using zavo::id3::RawFrame;

void putBE32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v[at + size_t(i)] = uint8_t(x >> (24 - 8 * i));
}

uint32_t synchsafe(const uint8_t* p) {
    return (uint32_t(p[0]) << 21) | (uint32_t(p[1]) << 14) | (uint32_t(p[2]) << 7) | p[3];
}

void putSynchsafe(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v[at + size_t(i)] = uint8_t((x >> (21 - 7 * i)) & 0x7F);
}

uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Adds the raw frames to a rendered v2.3 tag (or builds a tag of them alone), after the last frame
// and before the padding, and patches the tag size.
std::vector<uint8_t> spliceRaw(std::vector<uint8_t> tag, const std::vector<RawFrame>& raws) {
    if (raws.empty()) return tag;
    std::vector<uint8_t> frames;
    for (const RawFrame& r : raws) {
        const size_t at = frames.size();
        frames.resize(at + 10);
        std::memcpy(&frames[at], r.id, 4);
        putBE32(frames, at + 4, uint32_t(r.data.size()));
        frames.insert(frames.end(), r.data.begin(), r.data.end());
    }
    if (tag.size() < 10 || std::memcmp(tag.data(), "ID3", 3) != 0) {
        std::vector<uint8_t> out = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
        out.insert(out.end(), frames.begin(), frames.end());
        putSynchsafe(out, 6, uint32_t(out.size() - 10));
        return out;
    }
    const size_t end = std::min(tag.size(), size_t(10) + synchsafe(&tag[6]));
    size_t pos = 10;
    if (tag[5] & 0x40) pos += 4 + be32(&tag[10]); // extended header
    while (pos + 10 <= end && tag[pos] != 0) {
        const size_t next = pos + 10 + be32(&tag[pos + 4]);
        if (next > end) break;
        pos = next;
    }
    if (tag[5] & 0x80) { // the tag is unsynchronised: so must the new frames be
        std::vector<uint8_t> u;
        for (size_t i = 0; i < frames.size(); ++i) {
            u.push_back(frames[i]);
            if (frames[i] == 0xFF && (i + 1 == frames.size() || frames[i + 1] == 0 || frames[i + 1] >= 0xE0))
                u.push_back(0);
        }
        frames.swap(u);
    }
    tag.insert(tag.begin() + long(std::min(pos, end)), frames.begin(), frames.end());
    putSynchsafe(tag, 6, uint32_t(tag.size() - 10));
    return tag;
}

// ---- The key table ----

enum class Kind { Text, Url, RawText, Comment, Keywords, Year, Track, Disc, Genre, Artwork, Compilation,
                  SortRaw, OrigDate, UrlOrText, Lyrics, Rating, Ignore };

struct Row {
    const char* frame;
    const char* name; // key after the prefix
    ID3_FrameID fid;  // NOFRAME: written raw
    Kind kind;
};

// In the order frames are attached.
const Row kRows[] = {
    {"TCMP", "compilation", ID3FID_NOFRAME, Kind::Compilation},
    {"TPE1", "artist", ID3FID_LEADARTIST, Kind::Text},
    {"TIT2", "title", ID3FID_TITLE, Kind::Text},
    {"TIT1", "grouping", ID3FID_CONTENTGROUP, Kind::Text},
    {"TBPM", "bpm", ID3FID_BPM, Kind::Text},
    {"TALB", "album_name", ID3FID_ALBUM, Kind::Text},
    {"TPE2", "album_artist", ID3FID_BAND, Kind::Text},
    {"TCOM", "composer", ID3FID_COMPOSER, Kind::Text},
    {"COMM", "comments", ID3FID_COMMENT, Kind::Comment},
    {"TXXX", "keywords", ID3FID_USERTEXT, Kind::Keywords},
    {"TDRC", "releasedate", ID3FID_NOFRAME, Kind::RawText},
    {"TYER", "year", ID3FID_YEAR, Kind::Year},
    {"TRCK", "track_num", ID3FID_TRACKNUM, Kind::Track},
    {"TPOS", "disc_num", ID3FID_PARTINSET, Kind::Disc},
    {"TCON", "genre", ID3FID_CONTENTTYPE, Kind::Genre},
    {"APIC", "artwork", ID3FID_PICTURE, Kind::Artwork},
    {"TSOA", "albumsort", ID3FID_NOFRAME, Kind::RawText},
    {"TSOT", "titlesort", ID3FID_NOFRAME, Kind::RawText},
    {"TOAL", "work", ID3FID_ORIGALBUM, Kind::Text},
    {"TSOP", "artistsort", ID3FID_NOFRAME, Kind::RawText},
    {"TSOC", "composersort", ID3FID_NOFRAME, Kind::SortRaw},
    {"TSO2", "albumartistsort", ID3FID_NOFRAME, Kind::SortRaw},
    {"TDOR", "originaldate", ID3FID_NOFRAME, Kind::OrigDate},
    {"TORY", "originalyear", ID3FID_ORIGYEAR, Kind::Text},
    {"TEXT", "lyricist", ID3FID_LYRICIST, Kind::Text},
    {"TPE3", "conductor", ID3FID_CONDUCTOR, Kind::Text},
    {"TPE4", "remixer", ID3FID_MIXARTIST, Kind::Text},
    {"TPUB", "publisher", ID3FID_PUBLISHER, Kind::Text},
    {"TIT3", "subtitle", ID3FID_SUBTITLE, Kind::Text},
    {"TSST", "discsubtitle", ID3FID_NOFRAME, Kind::RawText},
    {"POPM", "rating", ID3FID_POPULARIMETER, Kind::Rating},
    {"TMOO", "mood", ID3FID_NOFRAME, Kind::RawText},
    {"TMED", "media", ID3FID_MEDIATYPE, Kind::Text},
    {"TLAN", "language", ID3FID_LANGUAGE, Kind::Text},
    {"TCOP", "copyright", ID3FID_COPYRIGHT, Kind::Text},
    {"WCOP", "license", ID3FID_WWWCOPYRIGHT, Kind::Url},
    {"TOWN", "owner", ID3FID_FILEOWNER, Kind::Text},
    {"TSRC", "isrc", ID3FID_ISRC, Kind::Text},
    {"TENC", "encodedby", ID3FID_ENCODEDBY, Kind::Text},
    {"TSSE", "encodersettings", ID3FID_ENCODERSETTINGS, Kind::Text},
    {"WOAR", "website", ID3FID_WWWARTIST, Kind::UrlOrText},
    {"WXXX", "userwebsite", ID3FID_WWWUSER, Kind::UrlOrText},
    {"TOPE", "originalartist", ID3FID_ORIGARTIST, Kind::Text},
    {"TKEY", "initialkey", ID3FID_INITIALKEY, Kind::Text},
    {"USLT", "lyrics.text", ID3FID_UNSYNCEDLYRICS, Kind::Lyrics},
};

const Row* rowOfFrame(const char* id) {
    for (const Row& r : kRows)
        if (std::strncmp(r.frame, id, 4) == 0) return &r;
    return nullptr;
}

// A whole number 0..255 (the POPM rating byte); -1 otherwise.
int ratingByte(const char* text) {
    unsigned v = 0;
    int used = 0;
    if (!text || std::sscanf(text, "%u%n", &v, &used) != 1 || text[used] != '\0' || v > 255) return -1;
    return int(v);
}

// ---- Writing ----

void attach(ID3_Tag& tag, ID3_Frame* frame) {
    if (frame) tag.AttachFrame(frame);
}

ID3_Frame* textFrame(ID3_FrameID id, const char* text) {
    auto* f = new ID3_Frame(id);
    ID3Frame_SetUTF8(f, text);
    return f;
}

std::string numberPair(unsigned a, unsigned b) {
    char buf[32];
    if (b) std::snprintf(buf, sizeof buf, "%u/%u", a, b);
    else std::snprintf(buf, sizeof buf, "%u", a);
    return buf;
}

// Builds the id3lib tag and the raw frames of metadata, in the table's order.
void buildTag(_AUDIOMETADATA* m, ID3_Tag& tag, std::vector<RawFrame>& raws) {
    auto raw = [&](const char* id, std::vector<uint8_t> data) {
        RawFrame r;
        std::memcpy(r.id, id, 4);
        r.data = std::move(data);
        raws.push_back(std::move(r));
    };
    for (const Row& row : kRows) {
        const char* v = get(m, row.name);
        switch (row.kind) {
        case Kind::Compilation:
            if (v && std::strtoul(v, nullptr, 10) != 0) raw(row.frame, {0x00, '1', 0x00});
            break;
        case Kind::Text:
            if (v) attach(tag, textFrame(row.fid, v));
            break;
        case Kind::RawText:
        case Kind::OrigDate:
            if (v) raw(row.frame, encodeText(v));
            break;
        case Kind::SortRaw:
            if (v) {
                std::vector<uint8_t> d{3};
                d.insert(d.end(), v, v + std::strlen(v));
                raw(row.frame, d);
            }
            break;
        case Kind::Comment:
            if (v) attach(tag, textFrame(ID3FID_COMMENT, v));
            break;
        case Kind::Keywords:
            if (v) attach(tag, ID3_CreateUserTextFrame("KEYWORDS", v));
            break;
        case Kind::Year:
            if (v) attach(tag, textFrame(ID3FID_YEAR, v));
            break;
        case Kind::Track:
        case Kind::Disc: {
            const bool track = row.kind == Kind::Track;
            const unsigned a = track ? AUDIOMETADATA_GetTrackNum(m) : AUDIOMETADATA_GetDiscNum(m);
            const unsigned b = track ? AUDIOMETADATA_GetTotalAlbumTracks(m) : AUDIOMETADATA_GetTotalAlbumDiscs(m);
            if (a || b) attach(tag, textFrame(row.fid, numberPair(a, b).c_str()));
            break;
        }
        case Kind::Genre:
            if (v) {
                const int index = AUDIOMETADATA_GetGenreIndex(v);
                char buf[16];
                std::snprintf(buf, sizeof buf, "(%d)", index);
                attach(tag, textFrame(ID3FID_CONTENTTYPE, index >= 0 ? buf : v));
            }
            break;
        case Kind::Artwork: {
            int64_t length = 0;
            int kind = -1;
            const void* bytes = AUDIOMETADATA_GetArtwork(m, &length, &kind);
            if (bytes && length > 0 && length < 0xFFFFFFF0ll &&
                (kind == AUDIOMETADATA_ARTWORK_PNG || kind == AUDIOMETADATA_ARTWORK_JPG)) {
                auto* f = new ID3_Frame(ID3FID_PICTURE);
                f->GetField(ID3FN_DATA)->Set(static_cast<const uchar*>(bytes), size_t(length));
                f->GetField(ID3FN_MIMETYPE)->Set(AUDIOMETADATA_ArtworkKindToMimeType(kind));
                f->GetField(ID3FN_PICTURETYPE)->Set(uint32(3));
                tag.AttachFrame(f);
            }
            break;
        }
        case Kind::Rating: {
            const int r = ratingByte(v);
            if (r >= 0) {
                auto* f = new ID3_Frame(ID3FID_POPULARIMETER);
                f->GetField(ID3FN_EMAIL)->Set("");
                f->GetField(ID3FN_RATING)->Set(uint32(r));
                f->GetField(ID3FN_COUNTER)->Set(uint32(0));
                tag.AttachFrame(f);
            }
            break;
        }
        case Kind::Url:
        case Kind::UrlOrText:
            if (v) {
                auto* f = new ID3_Frame(row.fid);
                ID3Frame_SetUrl(f, v);
                tag.AttachFrame(f);
            }
            break;
        case Kind::Lyrics:
            if (v) {
                auto* f = textFrame(ID3FID_UNSYNCEDLYRICS, v);
                const char* lang = get(m, "lyrics.language");
                const char* desc = get(m, "lyrics.description");
                if (lang && f->GetField(ID3FN_LANGUAGE)) f->GetField(ID3FN_LANGUAGE)->Set(lang);
                if (desc && f->GetField(ID3FN_DESCRIPTION)) ID3Field_SetUTF8(f->GetField(ID3FN_DESCRIPTION), desc);
                tag.AttachFrame(f);
            }
            break;
        case Kind::Ignore:
            break;
        }
    }
    const int extras = AUDIOMETADATA_GetExtraCount(m);
    if (extras > 0) {
        std::vector<const char*> names(size_t(extras), nullptr);
        const int n = AUDIOMETADATA_GetExtraNames(m, names.data(), extras);
        for (int i = 0; i < n; ++i)
            attach(tag, ID3_CreateUserTextFrame(names[size_t(i)], AUDIOMETADATA_GetExtra(m, names[size_t(i)])));
    }
}

// ---- Reading ----

std::string fieldText(const ID3_Frame* f, ID3_FieldID id) {
    const ID3_Field* field = f->GetField(id);
    if (!field) return {};
    std::vector<char> buf(2048);
    if (field->Size() * 2 + 16 > buf.size()) buf.resize(field->Size() * 2 + 16);
    const size_t n = ID3Field_GetUTF8(field, buf.data(), buf.size());
    return std::string(buf.data(), std::min(n, std::strlen(buf.data())));
}

std::vector<uint8_t> fieldData(const ID3_Frame* f) {
    const ID3_Field* field = f->GetField(ID3FN_DATA);
    if (!field || !field->GetRawBinary()) return {};
    const uchar* p = field->GetRawBinary();
    return std::vector<uint8_t>(p, p + field->Size());
}

void storeYear(_AUDIOMETADATA* m, const std::string& text) {
    unsigned y = 0, mo = 0, d = 0;
    if (std::sscanf(text.c_str(), "%u-%u-%u", &y, &mo, &d) == 3) {
        put(m, "year", std::to_string(y));
        put(m, "releasedate", text);
    } else if (parseUnsigned(text, y)) {
        put(m, "year", std::to_string(y));
    }
}

void storeOriginalDate(_AUDIOMETADATA* m, const std::string& text) {
    put(m, "originaldate", text);
    unsigned y = 0, mo = 0, d = 0;
    if (std::sscanf(text.c_str(), "%u-%u-%u", &y, &mo, &d) == 3) {
        put(m, "originalyear", std::to_string(y));
    } else if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        put(m, "originalyear", text);
    }
}

void storePair(_AUDIOMETADATA* m, const std::string& text, bool track) {
    unsigned a = 0, b = 0;
    if (std::sscanf(text.c_str(), "%u/%u", &a, &b) < 1) return;
    if (track) {
        AUDIOMETADATA_SetTrackNum(m, a);
        AUDIOMETADATA_SetTotalAlbumTracks(m, b);
    } else {
        AUDIOMETADATA_SetDiscNum(m, a);
        AUDIOMETADATA_SetTotalAlbumDiscs(m, b);
    }
}

std::string genreName(const std::string& text, bool bare) {
    int index = -1, used = 0;
    if (std::sscanf(text.c_str(), "(%d)%n", &index, &used) == 1 && used > 0) {
        if (index >= 0 && index < AUDIO_META_GENRES_SIZE) return AUDIO_META_GENRES_TABLE[index];
    } else if (bare && std::sscanf(text.c_str(), "%d%n", &index, &used) == 1 && size_t(used) == text.size()) {
        if (index >= 0 && index < AUDIO_META_GENRES_SIZE) return AUDIO_META_GENRES_TABLE[index];
    }
    return text;
}

bool iequals(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void storeFrame(_AUDIOMETADATA* m, const ID3_Frame* f, int number) {
    const char* tid = f->GetTextID();
    if (!tid || !*tid) return;
    const std::string id(tid);
    if (id == "TLEN" || id == "CHAP" || id == "CTOC" || id == "TOCT") return;
    if (id == "TCMP" || id == "TCP") {
        const std::vector<uint8_t> d = fieldData(f);
        const bool one = (d.size() > 0 && d[0] == '1') || (d.size() > 1 && d[1] == '1');
        put(m, "compilation", one ? "1" : "0");
        return;
    }
    const Row* row = rowOfFrame(id.c_str());
    if (!row || id.size() != 4) {
        const std::string text = fieldText(f, ID3FN_TEXT);
        const std::string desc = fieldText(f, ID3FN_DESCRIPTION);
        if (!text.empty()) ZKDEBUG_Log(4, "%d, [%s] = %s (%s)\n", number, id.c_str(), text.c_str(), desc.c_str());
        else ZKDEBUG_Log(4, "%d, [%s] = __ (%s)\n", number, id.c_str(), desc.c_str());
        return;
    }
    switch (row->kind) {
    case Kind::Text:
        put(m, row->name, fieldText(f, ID3FN_TEXT));
        break;
    case Kind::RawText:
    case Kind::SortRaw: {
        // Known to id3lib only as raw data when its table lacks the frame.
        const std::vector<uint8_t> d = fieldData(f);
        put(m, row->name, f->GetField(ID3FN_TEXT) ? fieldText(f, ID3FN_TEXT) : decodeEncoded(d.data(), d.size()));
        break;
    }
    case Kind::OrigDate: {
        const std::vector<uint8_t> d = fieldData(f);
        storeOriginalDate(m, f->GetField(ID3FN_TEXT) ? fieldText(f, ID3FN_TEXT) : decodeEncoded(d.data(), d.size()));
        break;
    }
    case Kind::Comment:
        if (fieldText(f, ID3FN_DESCRIPTION).empty()) put(m, "comments", fieldText(f, ID3FN_TEXT));
        break;
    case Kind::Keywords: {
        const std::string desc = fieldText(f, ID3FN_DESCRIPTION);
        const std::string text = fieldText(f, ID3FN_TEXT);
        if (iequals(desc, "KEYWORDS")) put(m, "keywords", text);
        else if (!desc.empty() && !text.empty()) AUDIOMETADATA_SetExtra(m, desc.c_str(), text.c_str());
        break;
    }
    case Kind::Year:
        storeYear(m, fieldText(f, ID3FN_TEXT));
        break;
    case Kind::Track:
    case Kind::Disc:
        storePair(m, fieldText(f, ID3FN_TEXT), row->kind == Kind::Track);
        break;
    case Kind::Genre:
        put(m, "genre", genreName(fieldText(f, ID3FN_TEXT), false));
        break;
    case Kind::Artwork: {
        const ID3_Field* data = f->GetField(ID3FN_DATA);
        if (!data || !data->GetRawBinary() || data->Size() == 0) break;
        const ID3_Field* mime = f->GetField(ID3FN_MIMETYPE);
        const char* mt = mime ? mime->GetRawText() : nullptr;
        const int kind = mt && std::strcmp(mt, "image/png") == 0 ? AUDIOMETADATA_ARTWORK_PNG : AUDIOMETADATA_ARTWORK_JPG;
        AUDIOMETADATA_SetArtwork(m, data->GetRawBinary(), int64_t(data->Size()), kind);
        break;
    }
    case Kind::Rating: {
        const ID3_Field* r = f->GetField(ID3FN_RATING);
        if (r) put(m, "rating", std::to_string(r->Get() & 0xFF));
        break;
    }
    case Kind::Url:
        put(m, row->name, fieldText(f, ID3FN_URL));
        break;
    case Kind::UrlOrText: {
        std::string t = f->GetField(ID3FN_TEXT) ? fieldText(f, ID3FN_TEXT) : std::string();
        if (t.empty()) t = fieldText(f, ID3FN_URL);
        put(m, row->name, t);
        break;
    }
    case Kind::Lyrics: {
        put(m, "lyrics.text", fieldText(f, ID3FN_TEXT));
        const ID3_Field* lang = f->GetField(ID3FN_LANGUAGE);
        if (lang && lang->GetRawText()) put(m, "lyrics.language", std::string(lang->GetRawText()).substr(0, 3));
        put(m, "lyrics.description", fieldText(f, ID3FN_DESCRIPTION));
        break;
    }
    case Kind::Compilation:
    case Kind::Ignore:
        break;
    }
}

// ---- Checking a tag before id3lib parses it ----

bool frameIdOk(const uint8_t* p, int n) {
    for (int i = 0; i < n; ++i)
        if (!((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= '0' && p[i] <= '9'))) return false;
    return true;
}

std::vector<uint8_t> removeUnsync(const uint8_t* p, size_t n) {
    std::vector<uint8_t> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(p[i]);
        if (p[i] == 0xFF && i + 1 < n && p[i + 1] == 0) ++i;
    }
    return out;
}

// Text frames and the frames that begin with an encoding byte: encodings id3lib reads in a v2.3
// tag (UTF-8 and UTF-16BE come from v2.4) are rewritten as UTF-16 with a mark; odd UTF-16 is cut
// to whole units.
std::vector<uint8_t> normaliseText(const char* id, std::vector<uint8_t> data) {
    const bool encoded = id[0] == 'T' || std::memcmp(id, "COMM", 4) == 0 || std::memcmp(id, "USLT", 4) == 0 ||
                         std::memcmp(id, "WXXX", 4) == 0 || std::memcmp(id, "APIC", 4) == 0;
    if (!encoded || data.empty()) return data;
    const uint8_t enc = data[0];
    if (enc > 3) return {};
    if (std::memcmp(id, "APIC", 4) == 0) return (enc == 0 || enc == 1) ? data : std::vector<uint8_t>();
    if (enc == 0) return data;
    // Split into strings by the encoding's terminator and re-encode each.
    const bool wide = enc == 1 || enc == 2;
    std::vector<std::string> parts;
    size_t i = 1;
    // COMM and USLT carry a 3-byte language before the texts.
    std::vector<uint8_t> lead;
    if (std::memcmp(id, "COMM", 4) == 0 || std::memcmp(id, "USLT", 4) == 0) {
        if (data.size() < 4) return {};
        lead.assign(data.begin() + 1, data.begin() + 4);
        i = 4;
    }
    const bool url = std::memcmp(id, "WXXX", 4) == 0; // a description, then a Latin-1 address
    while (i < data.size()) {
        if (url && !parts.empty()) {
            std::vector<uint8_t> out{1};
            std::vector<uint8_t> buf(4 * parts[0].size() + 8);
            const int w = parts[0].empty() ? 0 : ZKCONV_Utf8ToUtf16(parts[0].c_str(), buf.data(), int(buf.size()));
            if (w > 0) out.insert(out.end(), buf.begin(), buf.begin() + w);
            else out.insert(out.end(), {0xFF, 0xFE});
            out.insert(out.end(), {0, 0});
            out.insert(out.end(), data.begin() + long(i), data.end());
            return out;
        }
        size_t j = i;
        if (wide) {
            while (j + 1 < data.size() && (data[j] | data[j + 1])) j += 2;
        } else {
            while (j < data.size() && data[j]) ++j;
        }
        const size_t len = std::min(j, data.size()) - i;
        std::vector<uint8_t> piece{enc};
        piece.insert(piece.end(), data.begin() + long(i), data.begin() + long(i + len));
        if (wide) piece.resize(1 + (len & ~size_t(1)));
        if (enc == 1 && piece.size() >= 3 && !((piece[1] == 0xFF && piece[2] == 0xFE) || (piece[1] == 0xFE && piece[2] == 0xFF))) {
            piece.insert(piece.begin() + 1, {0xFE, 0xFF}); // no mark: big-endian
        }
        parts.push_back(decodeEncoded(piece.data(), piece.size()));
        i = j + (wide ? 2 : 1);
    }
    std::vector<uint8_t> out{1};
    out.insert(out.end(), lead.begin(), lead.end());
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out.insert(out.end(), {0, 0});
        std::vector<uint8_t> buf(4 * parts[k].size() + 8);
        const int w = parts[k].empty() ? 0 : ZKCONV_Utf8ToUtf16(parts[k].c_str(), buf.data(), int(buf.size()));
        if (w > 0) out.insert(out.end(), buf.begin(), buf.begin() + w);
        else out.insert(out.end(), {0xFF, 0xFE});
    }
    return out;
}

} // namespace

namespace zavo::id3 {

CleanTag cleanTag(_HFile* stream, int64_t start, int64_t size) {
    if (!stream || start < 0) return CleanTag();
    const int64_t fileSize = ZKIO_FileSize(stream);
    int64_t limit = fileSize > 0 ? fileSize - start : -1;
    if (size > 0 && (limit < 0 || size < limit)) limit = size;
    if (limit >= 0 && limit < 10) return CleanTag();
    uint8_t h[10];
    if (!ZKIO_Seek(stream, start, 0) || ZKIO_ReadData(stream, h, 10) != 10) return CleanTag();
    if (std::memcmp(h, "ID3", 3) != 0 || h[3] < 2 || h[3] > 4 || h[4] == 0xFF) return CleanTag();
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80) return CleanTag();
    const int version = h[3];
    const uint8_t flags = h[5];
    if (version == 2 && (flags & 0x40)) return CleanTag(); // compressed v2.2 tags have no defined form
    int64_t body = synchsafe(h + 6);
    if (limit >= 0) body = std::min(body, limit - 10);
    body = std::min(body, kMaxTag);
    if (body <= 0) return CleanTag();
    // A v2.3 tag under unsynchronisation is undone as a whole first; other tags are read frame by
    // frame, so large frames are copied once.
    std::vector<uint8_t> raw;
    const bool whole = version < 4 && (flags & 0x80);
    if (whole) {
        raw.resize(size_t(body));
        const int64_t got = ZKIO_ReadData(stream, raw.data(), body);
        if (got <= 0) return CleanTag();
        raw = removeUnsync(raw.data(), size_t(got));
        body = int64_t(raw.size());
    }
    const int64_t bodyStart = start + 10;
    auto fetch = [&](size_t pos, size_t n, uint8_t* dst) -> bool {
        if (whole) {
            if (pos + n > raw.size()) return false;
            std::memcpy(dst, raw.data() + pos, n);
            return true;
        }
        return ZKIO_Seek(stream, bodyStart + int64_t(pos), 0) &&
               ZKIO_ReadData(stream, dst, int64_t(n)) == int64_t(n);
    };
    const size_t total = size_t(body);
    size_t pos = 0;
    if ((flags & 0x40) && version >= 3) {
        uint8_t e[4];
        if (!fetch(0, 4, e)) return CleanTag();
        const size_t ext = version == 3 ? size_t(be32(e)) + 4 : size_t(synchsafe(e));
        if (ext > total) return CleanTag();
        pos = ext;
    }
    // Frames only shrink or keep their size, apart from re-encoded texts, which grow the buffer.
    CleanTag out;
    out.reserve(total + 10);
    const uint8_t head[10] = {'I', 'D', '3', uint8_t(version == 2 ? 2 : 3), 0, 0, 0, 0, 0, 0};
    out.append(head, 10);
    const size_t headerSize = version == 2 ? 6 : 10;
    int skipped = 0;
    uint8_t p[10];
    while (pos + headerSize <= total && fetch(pos, headerSize, p)) {
        if (p[0] == 0) break; // padding
        if (!frameIdOk(p, version == 2 ? 3 : 4)) break;
        size_t fsize = 0;
        uint16_t fflags = 0;
        if (version == 2) {
            fsize = (size_t(p[3]) << 16) | (size_t(p[4]) << 8) | p[5];
        } else if (version == 3) {
            fsize = be32(p + 4);
            fflags = uint16_t((p[8] << 8) | p[9]);
        } else {
            if ((p[4] | p[5] | p[6] | p[7]) & 0x80) break;
            fsize = synchsafe(p + 4);
            fflags = uint16_t((p[8] << 8) | p[9]);
        }
        if (fsize > total - pos - headerSize) break; // past the end of the tag
        const size_t data = pos + headerSize;
        pos = data + fsize;
        if (fsize == 0) continue;
        if (version == 2) {
            // Only frames the reader maps: id3lib misreads the ends of other structures.
            const bool wanted = p[0] == 'T' || p[0] == 'W' || std::memcmp(p, "COM", 3) == 0 ||
                                std::memcmp(p, "ULT", 3) == 0;
            if (!wanted || ((std::memcmp(p, "COM", 3) == 0 || std::memcmp(p, "ULT", 3) == 0) && fsize < 4)) continue;
            const size_t at = out.size();
            out.append(p, 6);
            if (!fetch(data, fsize, out.grow(fsize))) {
                out.cut(at);
                break;
            }
            continue;
        }
        char id[4];
        std::memcpy(id, p, 4);
        size_t skip = 0;
        bool unsync = false;
        if (version == 4) {
            // Frame format flags of v2.4: grouping, compression, encryption, unsync, length.
            if (fflags & 0x000C) continue; // compressed or encrypted: not read
            if (fflags & 0x0040) skip += 1;
            if (fflags & 0x0001) skip += 4;
            unsync = (fflags & 0x0002) || (flags & 0x80);
        } else {
            if (fflags & 0x00C0) continue; // compressed or encrypted: not read
            if (fflags & 0x0020) skip += 1; // grouping byte
        }
        if (skip >= fsize) continue;
        // Only frames the reader maps go to id3lib: it misreads the end of a frame whose fields
        // leave bytes over, and faults on what it then takes for the next frame.
        const bool popm = std::memcmp(id, "POPM", 4) == 0;
        const bool lang = std::memcmp(id, "COMM", 4) == 0 || std::memcmp(id, "USLT", 4) == 0;
        if (!(id[0] == 'T' || id[0] == 'W' || lang || popm || std::memcmp(id, "APIC", 4) == 0)) {
            if (std::memcmp(id, "CHAP", 4) != 0 && std::memcmp(id, "CTOC", 4) != 0)
                ZKDEBUG_Log(4, "%d, [%.4s] = __ ()\n", ++skipped, id);
            continue;
        }
        if (lang && fsize - skip < 4) continue;
        if (popm) {
            // E-mail, rating and a counter of exactly four bytes, as id3lib reads them.
            std::vector<uint8_t> d(fsize - skip);
            if (!fetch(data + skip, d.size(), d.data())) break;
            if (unsync) d = removeUnsync(d.data(), d.size());
            const size_t mail = size_t(std::find(d.begin(), d.end(), uint8_t(0)) - d.begin());
            if (mail >= d.size()) continue;
            std::vector<uint8_t> body(d.begin(), d.begin() + long(mail) + 1);
            body.push_back(mail + 1 < d.size() ? d[mail + 1] : 0);
            uint64_t count = 0;
            for (size_t i = mail + 2; i < d.size(); ++i)
                count = std::min<uint64_t>((count << 8) | d[i], 0xFFFFFFFFull);
            for (int i = 3; i >= 0; --i)
                body.push_back(uint8_t(count >> (8 * i)));
            const size_t at = out.size();
            const uint8_t fh[10] = {'P', 'O', 'P', 'M', 0, 0, 0, 0, 0, 0};
            out.append(fh, 10);
            out.append(body.data(), body.size());
            const uint32_t len = uint32_t(body.size());
            for (int i = 0; i < 4; ++i)
                out.data()[at + 4 + size_t(i)] = uint8_t(len >> (24 - 8 * i));
            continue;
        }
        uint8_t first = 0;
        if (!fetch(data + skip, 1, &first)) break;
        const bool encoded = id[0] == 'T' || std::memcmp(id, "COMM", 4) == 0 || std::memcmp(id, "USLT", 4) == 0 ||
                             std::memcmp(id, "WXXX", 4) == 0 || std::memcmp(id, "APIC", 4) == 0;
        const bool asIs = !unsync && (!encoded || first == 0 || (first == 1 && std::memcmp(id, "APIC", 4) == 0));
        const size_t n = fsize - skip;
        const size_t at = out.size();
        uint8_t fh[10] = {uint8_t(id[0]), uint8_t(id[1]), uint8_t(id[2]), uint8_t(id[3]), 0, 0, 0, 0, 0, 0};
        if (asIs && std::memcmp(id, "APIC", 4) == 0) {
            CleanTag::Picture picture{std::unique_ptr<uint8_t[]>(new uint8_t[n]), n};
            if (!fetch(data + skip, n, picture.data.get())) break;
            out.pictures.push_back(std::move(picture));
            continue;
        }
        if (asIs) {
            // Copied straight into the clean tag.
            out.append(fh, 10);
            if (!fetch(data + skip, n, out.grow(n))) {
                out.cut(at);
                break;
            }
        } else {
            std::vector<uint8_t> d(n);
            if (!fetch(data + skip, n, d.data())) break;
            if (unsync) d = removeUnsync(d.data(), d.size());
            d = normaliseText(id, std::move(d));
            if (d.empty()) continue;
            out.append(fh, 10);
            out.append(d.data(), d.size());
        }
        const uint32_t len = uint32_t(out.size() - at - 10);
        for (int i = 0; i < 4; ++i)
            out.data()[at + 4 + size_t(i)] = uint8_t(len >> (24 - 8 * i));
    }
    if (out.size() == 10 && out.pictures.empty()) return CleanTag();
    const uint32_t all = uint32_t(out.size() - 10);
    for (int i = 0; i < 4; ++i)
        out.data()[6 + size_t(i)] = uint8_t((all >> (21 - 7 * i)) & 0x7F);
    return out;
}

bool putBackFrames(_HFile* stream, const std::vector<RawFrame>& frames) {
    if (!stream) return false;
    if (frames.empty()) return true;
    int64_t tagSize = 0;
    if (!ID3_HasId3V2Tags(stream, &tagSize) || tagSize < 10 || tagSize > kMaxTag) return false;
    std::vector<uint8_t> tag(static_cast<size_t>(tagSize));
    if (!ZKIO_Seek(stream, 0, 0) || ZKIO_ReadData(stream, tag.data(), tagSize) != tagSize) return false;
    if (tag[3] != 3) return false;
    std::vector<uint8_t> grown = spliceRaw(tag, frames);
    // The padding absorbs what it can, so the audio stays where it is when there is room.
    size_t padding = 0;
    while (padding < grown.size() - 10 && grown[grown.size() - 1 - padding] == 0) ++padding;
    const size_t added = grown.size() - tag.size();
    const size_t cut = std::min(padding, added);
    grown.resize(grown.size() - cut);
    putSynchsafe(grown, 6, uint32_t(grown.size() - 10));
    const int64_t extra = int64_t(grown.size()) - tagSize;
    if (extra > 0 && !(ZKIO_Seek(stream, tagSize, 0) && ZKIO_InsertData(stream, extra))) return false;
    return ZKIO_Seek(stream, 0, 0) && ZKIO_WriteData(stream, grown.data(), int64_t(grown.size())) == int64_t(grown.size()) &&
           ZKIO_Flush(stream);
}

} // namespace zavo::id3

// ---- Reader and writer ----

ID3_Reader::pos_type ID3_HFileReader::getEnd() {
    if (size_) return size_;
    const int64_t size = ZKIO_FileSize(stream_);
    const int64_t rel = size - int64_t(start_);
    if (size > 0 && rel >= 1 && rel <= 0xFFFFFFFEll) return pos_type(rel);
    const int64_t at = ZKIO_FilePosition(stream_);
    if (at >= 0 && ZKIO_Seek(stream_, 0, 2)) {
        const int64_t end = ZKIO_FilePosition(stream_) - int64_t(start_);
        ZKIO_Seek(stream_, at, 0);
        if (end >= 1 && end <= 0xFFFFFFFEll) return pos_type(end);
    }
    return 0;
}

ID3_Reader::pos_type ID3_HFileReader::getCur() {
    const int64_t p = ZKIO_FilePosition(stream_) - int64_t(start_);
    return p < 0 ? 0 : pos_type(p);
}

ID3_Reader::pos_type ID3_HFileReader::setCur(pos_type pos) {
    if (size_ && size_ < pos) pos = size_;
    ZKIO_Seek(stream_, int64_t(start_) + int64_t(pos), 0);
    return getCur();
}

ID3_Reader::int_type ID3_HFileReader::peekChar() {
    if (size_ && getCur() >= size_) return END_OF_READER;
    const int c = ZKIO_PeekChar(stream_);
    return c < 0 ? END_OF_READER : int_type(c);
}

ID3_Reader::size_type ID3_HFileReader::readChars(char_type buf[], size_type len) {
    if (size_) {
        const pos_type cur = getCur();
        if (cur >= size_) return 0;
        if (len > size_ - cur) len = size_ - cur;
    }
    const int64_t n = ZKIO_ReadData(stream_, buf, len);
    return n > 0 ? size_type(n) : 0;
}

ID3_Writer::int_type ID3_HFileWriter::writeChar(char_type ch) {
    const int c = ZKIO_WriteChar(stream_, ch);
    return c < 0 ? END_OF_WRITER : int_type(c);
}

ID3_Writer::size_type ID3_HFileWriter::writeChars(const char_type buf[], size_type len) {
    const int64_t n = ZKIO_WriteData(stream_, buf, len);
    return n > 0 ? size_type(n) : 0;
}

// ---- Glue functions ----

ID3_HFileReader* ID3Tag_LinkHFile(ID3_Tag* tag, _HFile* stream, int64_t start, int64_t size, int tagTypes) {
    if (!stream) return nullptr;
    if (size < 0) size = 0;
    auto* reader = new ID3_HFileReader(stream, uint32_t(std::clamp<int64_t>(start, 0, 0xFFFFFFFFll)),
                                       uint32_t(std::min<int64_t>(size, 0xFFFFFFFFll)));
    if (tag) {
        ZKIO_Seek(stream, start, 0);
        const size_t parsed = tag->Link(*reader, flags_t(tagTypes));
        if (int64_t(parsed) != size) {
            reader->setWindowSize(uint32_t(parsed));
            if (size > 0)
                ZKLOG_Log(nullptr, 2, "(ID3)ID3Tag_LinkHFile: Size differs %lld expected(%lld)", (long long)parsed,
                          (long long)size);
        }
    }
    return reader;
}

void ID3Tag_DestroyLinkHFile(ID3_HFileReader* reader) {
    delete reader;
}

int ID3Tag_RenderV2ToHFile(ID3_Tag* tag, _HFile* stream) {
    if (!stream) return 0;
    if (!tag) return 1;
    int64_t existing = 0;
    if (ID3_HasId3V2Tags(stream, &existing)) return 0;
    _HFile* temp = ZKIO_CreateTempFileEx(".id3");
    if (!temp) return 0;
    int ok = 0;
    try {
        ID3_HFileWriter writer(temp);
        tag->Render(writer, ID3TT_ID3V2);
        const int64_t n = ZKIO_FileSize(temp);
        ok = n <= 0 || (ZKIO_PrependData(stream, n) && ZKIO_CopyHFileChunkToHFile(temp, 0, n, stream) == n);
    } catch (...) {
        ok = 0;
    }
    ZKIO_CloseFile(temp);
    return ok;
}

size_t ID3Field_GetUTF8(const ID3_Field* field, char* out, size_t capacity) {
    if (!field || !out || capacity == 0) return 0;
    out[0] = 0;
    const ID3_TextEnc enc = field->GetEncoding();
    if (enc != ID3TE_UTF16 && enc != ID3TE_UTF16BE) {
        std::vector<char> latin(2 * capacity + 1, 0);
        const size_t n = field->Get(latin.data(), latin.size() - 1);
        latin[std::min(n, latin.size() - 1)] = 0;
        if (n == 0) return 0;
        const std::string u = enc == ID3TE_UTF8 ? std::string(latin.data()) : latin1ToUtf8(latin.data(), std::strlen(latin.data()));
        const size_t w = std::min(u.size(), capacity - 1);
        std::memcpy(out, u.data(), w);
        out[w] = 0;
        if (w > 0) return w;
    }
    // id3lib's size of a UTF-16 field counts bytes; its copy counts units.
    const size_t units = field->Size() / 2 + 2;
    std::vector<unicode_t> wide(units, 0);
    const size_t n = field->Get(wide.data(), units - 2);
    if (n == 0) return 0;
    // id3lib hands out code units in big-endian byte order.
    std::vector<uint8_t> bytes;
    bytes.reserve(2 * n + 2);
    bytes.push_back(0xFE), bytes.push_back(0xFF);
    for (size_t i = 0; i < n && wide[i]; ++i) {
        const unicode_t u = wide[i];
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&u);
        bytes.push_back(b[0]), bytes.push_back(b[1]);
    }
    const int w = ZKCONV_Utf16ToUtf8(bytes.data(), int(bytes.size() / 2), out, int(std::min<size_t>(capacity, 0x7FFFFFFF)));
    return w > 0 ? size_t(w) : 0;
}

void ID3Field_SetUTF8(ID3_Field* field, const char* text) {
    if (!field || !text) return;
    std::string latin;
    if (toLatin1(text, latin)) {
        field->SetEncoding(ID3TE_ISO8859_1);
        field->Set(latin.c_str());
        return;
    }
    if (field->GetEncoding() != ID3TE_UTF16) field->SetEncoding(ID3TE_UTF16);
    field->Set(toUnits(text).data());
}

void ID3Frame_SetUTF8(ID3_Frame* frame, const char* text) {
    if (!frame || !text) return;
    ID3_Field* field = frame->GetField(ID3FN_TEXT);
    if (!field) return;
    ID3Field_SetUTF8(field, text);
    if (field->GetEncoding() == ID3TE_UTF16) {
        if (ID3_Field* enc = frame->GetField(ID3FN_TEXTENC)) enc->Set(uint32(1));
    }
}

void ID3Frame_SetUrl(ID3_Frame* frame, const char* url) {
    if (!frame || !url) return;
    if (ID3_Field* field = frame->GetField(ID3FN_URL)) field->Set(url);
}

ID3_Frame* ID3_CreateUserTextFrame(const char* description, const char* text) {
    if (!description || !*description || !text || !*text) return nullptr;
    auto* f = new ID3_Frame(ID3FID_USERTEXT);
    ID3Frame_SetUTF8(f, text);
    ID3_Field* desc = f->GetField(ID3FN_DESCRIPTION);
    // Both texts of the frame share its encoding byte.
    if (desc) {
        const ID3_TextEnc enc = f->GetField(ID3FN_TEXT)->GetEncoding();
        std::string latin;
        if (enc == ID3TE_ISO8859_1 && !toLatin1(description, latin)) {
            ID3Field_SetUTF8(f->GetField(ID3FN_TEXT), text);
            f->GetField(ID3FN_TEXT)->SetEncoding(ID3TE_UTF16);
            f->GetField(ID3FN_TEXT)->Set(toUnits(text).data());
            if (ID3_Field* e = f->GetField(ID3FN_TEXTENC)) e->Set(uint32(1));
        }
        if (f->GetField(ID3FN_TEXT)->GetEncoding() == ID3TE_UTF16) {
            desc->SetEncoding(ID3TE_UTF16);
            desc->Set(toUnits(description).data());
        } else {
            ID3Field_SetUTF8(desc, description);
        }
    }
    return f;
}

// ---- C interface ----

extern "C" {

int ID3_HasId3V1Tags(_HFile* stream, int64_t* size) {
    if (size) *size = 0;
    if (!stream) return 0;
    const int64_t at = ZKIO_FilePosition(stream);
    const int64_t n = ZKIO_FileSize(stream);
    char t[3] = {0, 0, 0};
    const bool found = n >= 128 && ZKIO_Seek(stream, n - 128, 0) && ZKIO_ReadData(stream, t, 3) == 3 &&
                       std::memcmp(t, "TAG", 3) == 0;
    if (at >= 0) ZKIO_Seek(stream, at, 0);
    if (found && size) *size = 128;
    return found ? 1 : 0;
}

int ID3_HasId3V2Tags(_HFile* stream, int64_t* size) {
    if (size) *size = 0;
    if (!stream) return 0;
    const int64_t at = ZKIO_FilePosition(stream);
    uint8_t h[10];
    const bool read = ZKIO_Seek(stream, 0, 0) && ZKIO_ReadData(stream, h, 10) == 10;
    if (at >= 0) ZKIO_Seek(stream, at, 0);
    if (!read || std::memcmp(h, "ID3", 3) != 0 || h[3] == 0xFF || h[4] == 0xFF) return 0;
    if ((h[6] | h[7] | h[8] | h[9]) & 0x80) return 0;
    if (size) *size = int64_t(synchsafe(h + 6)) + 10;
    return 1;
}

int64_t ID3Tag_WriteV2ToHFile(_AUDIOMETADATA* metadata, _HFile* stream) {
    if (!metadata || !stream) return 0;
    const int64_t start = ZKIO_FilePosition(stream);
    if (start < 0) return 0;
    try {
        ID3_Tag tag;
        std::vector<RawFrame> raws;
        buildTag(metadata, tag, raws);
        _HFile* memory = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
        if (!memory) return 0;
        try {
            ID3_HFileWriter writer(memory);
            tag.Render(writer, ID3TT_ID3V2);
        } catch (...) {
            // What id3lib wrote stays.
        }
        int64_t size = 0;
        const auto* bytes = static_cast<const uint8_t*>(ZKIO_GetMemoryStreamData(memory, &size));
        std::vector<uint8_t> rendered(bytes ? bytes : nullptr, bytes ? bytes + size : nullptr);
        ZKIO_CloseFile(memory);
        rendered = spliceRaw(std::move(rendered), raws);
        if (!rendered.empty() && ZKIO_WriteData(stream, rendered.data(), int64_t(rendered.size())) != int64_t(rendered.size()))
            ZKDEBUG_Log(-1, "ID3Tag_WriteV2ToHFile: the tag could not be written");
    } catch (...) {
        ZKDEBUG_Log(-1, "ID3Tag_WriteV2ToHFile: out of memory");
    }
    if (!ZKIO_Seek(stream, 0, 2)) return 0;
    const int64_t end = ZKIO_FilePosition(stream);
    return end > start ? end - start : 0;
}

int64_t ID3Tag_WriteV1ToHFile(_AUDIOMETADATA* metadata, _HFile* stream) {
    if (!metadata || !stream) return 0;
    const char* title = get(metadata, "title");
    const char* artist = get(metadata, "artist");
    const char* album = get(metadata, "album_name");
    const char* year = get(metadata, "year");
    const char* comment = get(metadata, "comments");
    const char* genre = get(metadata, "genre");
    const unsigned track = AUDIOMETADATA_GetTrackNum(metadata);
    if (!title && !artist && !album && !year && !comment && !genre && track == 0) return 0;
    uint8_t t[128] = {};
    std::memcpy(t, "TAG", 3);
    // UTF-8 to one byte per character: code points below 256 as such, anything else as "?".
    auto field = [&](const char* text, size_t at, size_t width) {
        if (!text) return;
        const auto* s = reinterpret_cast<const unsigned char*>(text);
        size_t out = 0;
        while (*s && out < width) {
            uint32_t cp = 0;
            int extra = 0;
            if (*s < 0x80) cp = *s, extra = 0;
            else if ((*s & 0xE0) == 0xC0) cp = *s & 0x1F, extra = 1;
            else if ((*s & 0xF0) == 0xE0) cp = *s & 0x0F, extra = 2;
            else if ((*s & 0xF8) == 0xF0) cp = *s & 0x07, extra = 3;
            else extra = -1;
            ++s;
            bool bad = extra < 0;
            for (int i = 0; i < extra; ++i) {
                if ((*s & 0xC0) != 0x80) {
                    bad = true;
                    break;
                }
                cp = (cp << 6) | (*s & 0x3F);
                ++s;
            }
            t[at + out++] = bad || cp > 0xFF ? uint8_t('?') : uint8_t(cp);
        }
    };
    field(title, 3, 30);
    field(artist, 33, 30);
    field(album, 63, 30);
    field(year, 93, 4);
    const bool hasTrack = track >= 1 && track <= 255;
    field(comment, 97, hasTrack ? 28 : 30);
    if (hasTrack) {
        t[125] = 0;
        t[126] = uint8_t(track);
    }
    const int g = genre ? AUDIOMETADATA_GetGenreIndex(genre) : -1;
    t[127] = g >= 0 && g < 255 ? uint8_t(g) : 255;
    return ZKIO_WriteData(stream, t, 128) == 128 ? 128 : 0;
}

int ID3Tag_SaveToFile(_AUDIOMETADATA* metadata, const char* path) {
    if (!metadata || !path) return 0;
    _HFile* f = ZKIO_Open(path, "w");
    if (!f) return 0;
    const int64_t n = ID3Tag_WriteV2ToHFile(metadata, f);
    ZKIO_CloseFile(f);
    if (n <= 0) {
        ZKIOUTILS_DeleteFile(path);
        return 0;
    }
    return 1;
}

} // extern "C"

namespace {

// One read of a window with id3lib; stores what it finds into m.
void readWith(_AUDIOMETADATA* m, _HFile* stream, int64_t start, int64_t size, int type) {
    ID3_Tag* tag = nullptr;
    ID3_HFileReader* reader = nullptr;
    ID3_Tag::ConstIterator* it = nullptr;
    try {
        tag = new ID3_Tag();
        reader = ID3Tag_LinkHFile(tag, stream, start, size, type);
        it = static_cast<const ID3_Tag*>(tag)->CreateIterator();
        int number = 0;
        while (const ID3_Frame* f = it->GetNext())
            storeFrame(m, f, ++number);
    } catch (...) {
        ZKLOG_Log(nullptr, 2, "(ID3)__ReadFromHFileChunk: Expection raised");
    }
    // id3lib's iterators are deleted through their interface, as its own examples do.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
    delete it;
#pragma GCC diagnostic pop
    delete tag;
    ID3Tag_DestroyLinkHFile(reader);
}

// id3lib's memory reader, skipping by moving its position instead of reading through a buffer.
class SkippingMemoryReader final : public ID3_MemoryReader {
  public:
    SkippingMemoryReader(const uint8_t* data, size_t size) : ID3_MemoryReader(data, size_type(size)) {}
    size_type skipChars(size_type len) override {
        const pos_type from = getCur();
        return setCur(from + std::min<size_type>(len, getEnd() - from)) - from;
    }
};

// An attached picture body: encoding, MIME type, picture type, description, data. Read as
// id3lib's APIC frame would be: "image/png" is PNG, anything else JPEG.
void storePicture(_AUDIOMETADATA* m, const zavo::id3::CleanTag::Picture& picture) {
    const uint8_t* b = picture.data.get();
    const size_t n = picture.size;
    if (n < 4 || b[0] > 1) return;
    const bool wide = b[0] == 1;
    const size_t mimeEnd = size_t(std::find(b + 1, b + n, uint8_t(0)) - b);
    if (mimeEnd >= n) return;
    const std::string mime(reinterpret_cast<const char*>(b) + 1, mimeEnd - 1);
    size_t at = mimeEnd + 2; // the terminator and the picture type
    if (wide) {
        while (at + 1 < n && (b[at] | b[at + 1])) at += 2;
        at += 2;
    } else {
        while (at < n && b[at]) ++at;
        at += 1;
    }
    if (at >= n) return;
    AUDIOMETADATA_SetArtwork(m, b + at, int64_t(n - at),
                             mime == "image/png" ? AUDIOMETADATA_ARTWORK_PNG : AUDIOMETADATA_ARTWORK_JPG);
}

// The checked copy of a v2 tag, parsed where it lies.
void readCleanTag(_AUDIOMETADATA* m, const zavo::id3::CleanTag& clean) {
    ID3_Tag* tag = nullptr;
    ID3_Tag::ConstIterator* it = nullptr;
    for (const zavo::id3::CleanTag::Picture& picture : clean.pictures)
        storePicture(m, picture);
    if (clean.size() <= 10) return;
    try {
        tag = new ID3_Tag();
        SkippingMemoryReader reader(clean.data(), clean.size());
        tag->Link(reader, ID3TT_ID3V2);
        it = static_cast<const ID3_Tag*>(tag)->CreateIterator();
        int number = 0;
        while (const ID3_Frame* f = it->GetNext())
            storeFrame(m, f, ++number);
    } catch (...) {
        ZKLOG_Log(nullptr, 2, "(ID3)__ReadFromHFileChunk: Expection raised");
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
    delete it;
#pragma GCC diagnostic pop
    delete tag;
}

} // namespace

extern "C" {

_AUDIOMETADATA* ID3Tag_ReadFromHFileChunk(_HFile* stream, int64_t start, int64_t size) {
    if (!stream || size == 0 || start < 0) return nullptr;
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    if (!m) return nullptr;
    try {
        if (ID3_HasId3V1Tags(stream, nullptr)) readWith(m, stream, start, size, ID3TT_ID3V1);
        // The v2 tag is parsed from a checked copy in memory.
        const zavo::id3::CleanTag clean = zavo::id3::cleanTag(stream, start, size);
        if (clean.size() > 0) readCleanTag(m, clean);
    } catch (...) {
        ZKLOG_Log(nullptr, 2, "(ID3)__ReadFromHFileChunk: Expection raised");
    }
    ZKIO_Seek(stream, start, 0);
    if (AUDIOMETADATA_HasChanges(m)) {
        AUDIOMETADATA_ResetChanges(m);
        return m;
    }
    AUDIOMETADATA_Destroy(m);
    return nullptr;
}

_AUDIOMETADATA* ID3Tag_ReadFromHFile(_HFile* stream) {
    return ID3Tag_ReadFromHFileChunk(stream, 0, -1);
}

_AUDIOMETADATA* ID3Tag_LoadFromFile(const char* path) {
    if (!path) return nullptr;
    _HFile* f = ZKIO_Open(path, "r[suppress_messages=1]");
    if (!f) return nullptr;
    _AUDIOMETADATA* m = ID3Tag_ReadFromHFile(f);
    ZKIO_CloseFile(f);
    return m;
}

} // extern "C"
