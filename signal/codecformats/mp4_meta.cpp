// iTunes items of MP4 files through TagLib over our streams, and chapters: read from the file
// layer, written by a stream-copy remux through libavformat into a temporary file.
#include "codecformats/ffmpeg_internal.h"
#include "codecformats/mp4_internal.h"
#include "regions/region_filter_internal.h"
#include "regions/taglib_stream.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_mp4.h"
#include "zavosignal/audio_region.h"

#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4item.h>
#include <taglib/mp4tag.h>
#include <taglib/tiostream.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zavo::mp4 {

namespace {

struct TagFile {
    TagStream io;
    TagLib::MP4::File file;
    explicit TagFile(_HFile* s) : io(s), file(&io, false) {}
    TagLib::MP4::Tag* tag() { return file.isValid() ? file.tag() : nullptr; }
};

constexpr const char* kGaplessKey = "----:com.apple.iTunes:iTunSMPB";

#define MK(name) AUDIOMETADATA_FIELD_PREFIX name
enum class Kind { Text, Int, Byte, Bool, Long };
struct Row {
    const char* atom;
    const char* key;
    Kind kind;
};
// Text rows after their main field (sort and description), as read; the order of keys set.
const Row kTextRows[] = {
    {"\251alb", AUDIOMETADATA_KEY_ALBUM_NAME, Kind::Text}, {"soal", MK("albumsort"), Kind::Text},
    {"\251nam", AUDIOMETADATA_KEY_TITLE, Kind::Text},      {"sonm", MK("titlesort"), Kind::Text},
    {"\251ART", AUDIOMETADATA_KEY_ARTIST, Kind::Text},     {"soar", MK("artistsort"), Kind::Text},
    {"aART", AUDIOMETADATA_KEY_ALBUM_ARTIST, Kind::Text},  {"soaa", MK("albumartistsort"), Kind::Text},
    {"\251wrt", AUDIOMETADATA_KEY_COMPOSER, Kind::Text},   {"soco", MK("composersort"), Kind::Text},
    {"\251grp", AUDIOMETADATA_KEY_GROUPING, Kind::Text},
};
const Row kLaterRows[] = {
    {"\251cmt", AUDIOMETADATA_KEY_COMMENTS, Kind::Text}, {"desc", MK("description"), Kind::Text},
    {"cprt", MK("copyright"), Kind::Text},               {"apID", MK("owner"), Kind::Text},
    {"\251enc", MK("encodedby"), Kind::Text},            {"\251too", MK("encodersettings"), Kind::Text},
    {"keyw", AUDIOMETADATA_KEY_KEYWORDS, Kind::Text},
};
const Row kTailRows[] = {
    {"tvsh", MK("show"), Kind::Text},         {"sosn", MK("showsort"), Kind::Text},
    {"ldes", MK("description"), Kind::Text},  {"\251lyr", MK("lyrics.text"), Kind::Text},
    {"pgap", MK("gapless"), Kind::Bool},      {"stik", MK("media"), Kind::Byte},
    {"tvnn", "tvNetwork", Kind::Text},        {"tven", "tvEpisodeID", Kind::Text},
    {"purd", "purchaseDate", Kind::Text},     {"catg", "category", Kind::Text},
    {"xid ", "xid", Kind::Text},              {"tvsn", "tvSeason", Kind::Int},
    {"tves", "tvEpisode", Kind::Int},         {"pcst", "podcast", Kind::Bool},
    {"hdvd", "hdVideo", Kind::Bool},          {"rtng", "contentRating", Kind::Byte},
    {"akID", "iTunesAccountType", Kind::Byte}, {"sfID", "iTunesCountry", Kind::Int},
    {"cnID", "contentID", Kind::Int},         {"atID", "artistID", Kind::Int},
    {"plID", "playlistID", Kind::Long},       {"cmID", "composerID", Kind::Int},
};
#undef MK

const char* const kCompilation = AUDIOMETADATA_FIELD_PREFIX "compilation";

void setKey(_AUDIOMETADATA* m, const char* key, const char* text) {
    if (key == std::string(AUDIOMETADATA_KEY_TITLE)) AUDIOMETADATA_SetTitle(m, text);
    else if (key == std::string(AUDIOMETADATA_KEY_ARTIST)) AUDIOMETADATA_SetArtist(m, text);
    else if (key == std::string(AUDIOMETADATA_KEY_ALBUM_ARTIST)) AUDIOMETADATA_SetAlbumArtist(m, text);
    else if (key == std::string(AUDIOMETADATA_KEY_ALBUM_NAME)) AUDIOMETADATA_SetAlbumName(m, text);
    else if (key == std::string(AUDIOMETADATA_KEY_COMPOSER)) AUDIOMETADATA_SetComposer(m, text);
    else if (key == std::string(AUDIOMETADATA_KEY_GROUPING)) AUDIOMETADATA_SetGrouping(m, text);
    else if (key == std::string(AUDIOMETADATA_KEY_COMMENTS)) AUDIOMETADATA_SetComments(m, text);
    else if (key == std::string(AUDIOMETADATA_KEY_KEYWORDS)) AUDIOMETADATA_SetKeywords(m, text);
    else AUDIOMETADATA_SetMetaData(m, key, text);
}

void readRow(const TagLib::MP4::ItemMap& items, _AUDIOMETADATA* m, const Row& row) {
    auto it = items.find(row.atom);
    if (it == items.end() || !it->second.isValid()) return;
    const TagLib::MP4::Item& item = it->second;
    switch (row.kind) {
    case Kind::Text: {
        const TagLib::StringList list = item.toStringList();
        if (!list.isEmpty() && !list.front().isEmpty()) setKey(m, row.key, list.front().toCString(true));
        break;
    }
    case Kind::Int: AUDIOMETADATA_SetIntegerMetaData(m, row.key, uint64_t(item.toUInt())); break;
    case Kind::Byte: AUDIOMETADATA_SetIntegerMetaData(m, row.key, uint64_t(item.toByte())); break;
    case Kind::Bool: AUDIOMETADATA_SetIntegerMetaData(m, row.key, item.toBool() ? 1 : 0); break;
    case Kind::Long: AUDIOMETADATA_SetIntegerMetaData(m, row.key, uint64_t(item.toLongLong())); break;
    }
}

int artworkKind(TagLib::MP4::CoverArt::Format f) {
    switch (f) {
    case TagLib::MP4::CoverArt::BMP: return AUDIOMETADATA_ARTWORK_BMP;
    case TagLib::MP4::CoverArt::GIF: return AUDIOMETADATA_ARTWORK_GIF;
    case TagLib::MP4::CoverArt::JPEG: return AUDIOMETADATA_ARTWORK_JPG;
    case TagLib::MP4::CoverArt::PNG: return AUDIOMETADATA_ARTWORK_PNG;
    default: return -1;
    }
}

TagLib::MP4::CoverArt::Format coverFormat(int kind) {
    switch (kind) {
    case AUDIOMETADATA_ARTWORK_BMP: return TagLib::MP4::CoverArt::BMP;
    case AUDIOMETADATA_ARTWORK_GIF: return TagLib::MP4::CoverArt::GIF;
    case AUDIOMETADATA_ARTWORK_JPG: return TagLib::MP4::CoverArt::JPEG;
    case AUDIOMETADATA_ARTWORK_PNG: return TagLib::MP4::CoverArt::PNG;
    default: return TagLib::MP4::CoverArt::Unknown;
    }
}

_AUDIOMETADATA* readTags(TagLib::MP4::Tag* tag) {
    const TagLib::MP4::ItemMap items = tag->itemMap();
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    if (!m) return nullptr;
    for (const Row& r : kTextRows)
        readRow(items, m, r);
    auto pair = [&](const char* atom, bool disc) {
        auto it = items.find(atom);
        if (it == items.end()) return;
        const TagLib::MP4::Item::IntPair p = it->second.toIntPair();
        if (p.first > 0) disc ? AUDIOMETADATA_SetDiscNum(m, unsigned(p.first)) : AUDIOMETADATA_SetTrackNum(m, unsigned(p.first));
        if (p.second > 0)
            disc ? AUDIOMETADATA_SetTotalAlbumDiscs(m, unsigned(p.second))
                 : AUDIOMETADATA_SetTotalAlbumTracks(m, unsigned(p.second));
    };
    pair("trkn", false);
    pair("disk", true);
    if (auto it = items.find("cpil"); it != items.end()) AUDIOMETADATA_SetIntegerMetaData(m, kCompilation, it->second.toBool());
    for (const Row& r : kLaterRows)
        readRow(items, m, r);
    if (auto it = items.find("tmpo"); it != items.end() && it->second.toInt() > 0)
        AUDIOMETADATA_SetBeatsPerMinute(m, unsigned(it->second.toInt()));
    if (auto it = items.find("\251day"); it != items.end() && !it->second.toStringList().isEmpty()) {
        const std::string date = it->second.toStringList().front().toCString(true);
        AUDIOMETADATA_SetReleaseDate(m, date.c_str());
        unsigned year = 0;
        if (std::sscanf(date.c_str(), "%u", &year) == 1 && year > 0) AUDIOMETADATA_SetYear(m, year);
    }
    // TagLib turns a genre number into its name.
    bool genre = false;
    if (auto it = items.find("\251gen"); it != items.end() && !it->second.toStringList().isEmpty()) {
        const std::string g = it->second.toStringList().front().toCString(true);
        if (!g.empty()) {
            AUDIOMETADATA_SetGenre(m, g.c_str());
            genre = true;
        }
    }
    if (auto it = items.find("geID"); it != items.end()) {
        const unsigned id = it->second.toUInt();
        if (!genre && id >= 1 && int(id) <= AUDIO_META_GENRES_COUNT) AUDIOMETADATA_SetGenre(m, AUDIO_META_GENRES_TABLE[id - 1]);
        else if (!genre) AUDIOMETADATA_SetIntegerMetaData(m, "genreID", id);
    }
    if (auto it = items.find("covr"); it != items.end()) {
        for (const TagLib::MP4::CoverArt& c : it->second.toCoverArtList()) {
            const int kind = artworkKind(c.format());
            if (kind < 0 || c.data().isEmpty()) continue;
            AUDIOMETADATA_SetArtwork(m, c.data().data(), int64_t(c.data().size()), kind);
            break;
        }
    }
    for (const Row& r : kTailRows)
        readRow(items, m, r);
    for (const auto& [key, item] : items) {
        if (!key.startsWith("----")) continue;
        if (item.atomDataType() != TagLib::MP4::TypeUTF8 && item.atomDataType() != TagLib::MP4::TypeImplicit)
            ZKDEBUG_Log(0, "Unknown Type %d in user tag %s", int(item.atomDataType()), key.toCString(true));
    }
    if (!AUDIOMETADATA_HasChanges(m)) {
        AUDIOMETADATA_Destroy(m);
        return nullptr;
    }
    return m;
}

const char* textOf(_AUDIOMETADATA* m, const char* key) {
    const char* t = AUDIOMETADATA_GetMetaData(m, key);
    return t && *t ? t : nullptr;
}

void putText(TagLib::MP4::Tag* tag, const char* atom, const char* text, bool replace) {
    if (text) tag->setItem(atom, TagLib::StringList(TagLib::String(text, TagLib::String::UTF8)));
    else if (replace) tag->removeItem(atom);
}

// Writes the metadata into the tag; replace removes what the metadata lacks.
void writeTags(TagLib::MP4::Tag* tag, _AUDIOMETADATA* m, bool replace) {
    for (const Row* rows : {kTextRows, kLaterRows})
        for (size_t i = 0; i < (rows == kTextRows ? std::size(kTextRows) : std::size(kLaterRows)); ++i)
            putText(tag, rows[i].atom, textOf(m, rows[i].key), replace);
    // Release date against the year.
    const char* date = AUDIOMETADATA_GetReleaseDate(m);
    const unsigned year = AUDIOMETADATA_GetYear(m);
    char text[64];
    if (date && *date) {
        unsigned dateYear = 0;
        std::sscanf(date, "%u", &dateYear);
        const char* dash = std::strchr(date, '-');
        std::string out = date;
        if (year != 0 && year != dateYear) {
            if (dash) std::snprintf(text, sizeof text, "%u%.40s", year, dash);
            else std::snprintf(text, sizeof text, "%u-01-02T00:00:00Z", year);
            out = text;
        }
        putText(tag, "\251day", out.c_str(), replace);
    } else if (year) {
        std::snprintf(text, sizeof text, "%u-01-02T00:00:00Z", year);
        putText(tag, "\251day", text, replace);
    } else if (replace) {
        tag->removeItem("\251day");
    }
    const float bpm = AUDIOMETADATA_GetBeatsPerMinuteEx(m, 0.0f);
    if (int(bpm) != 0) tag->setItem("tmpo", TagLib::MP4::Item(int(int16_t(bpm))));
    else if (replace) tag->removeItem("tmpo");
    if (unsigned n = AUDIOMETADATA_GetTrackNum(m))
        tag->setItem("trkn", TagLib::MP4::Item(int(n & 0xFFFF), int(AUDIOMETADATA_GetTotalAlbumTracks(m) & 0xFFFF)));
    else if (replace) tag->removeItem("trkn");
    if (unsigned n = AUDIOMETADATA_GetDiscNum(m))
        tag->setItem("disk", TagLib::MP4::Item(int(n & 0xFFFF), int(AUDIOMETADATA_GetTotalAlbumDiscs(m) & 0xFFFF)));
    else if (replace) tag->removeItem("disk");
    // Genres are stored as text: TagLib reads a genre number back as its name anyway.
    const char* genre = AUDIOMETADATA_GetGenre(m);
    if (genre && *genre) {
        putText(tag, "\251gen", genre, replace);
        tag->removeItem("gnre");
    } else if (replace) {
        tag->removeItem("\251gen");
        tag->removeItem("gnre");
    }
    tag->removeItem("covr");
    int64_t length = 0;
    int kind = -1;
    const void* art = AUDIOMETADATA_HasArtwork(m) ? AUDIOMETADATA_GetArtwork(m, &length, &kind) : nullptr;
    if (art && length > 0 && length < (int64_t(1) << 30)) {
        TagLib::MP4::CoverArtList list;
        list.append(TagLib::MP4::CoverArt(coverFormat(kind), TagLib::ByteVector(static_cast<const char*>(art),
                                                                                static_cast<unsigned>(length))));
        tag->setItem("covr", list);
    }
    // The description goes into both items.
    for (const Row& r : kTailRows) {
        switch (r.kind) {
        case Kind::Text: putText(tag, r.atom, textOf(m, r.key), replace); break;
        default: {
            const uint64_t v = AUDIOMETADATA_GetIntegerMetaDataEx(m, r.key, 0);
            if (v == 0) {
                if (replace) tag->removeItem(r.atom);
                break;
            }
            if (r.kind == Kind::Int) tag->setItem(r.atom, TagLib::MP4::Item(unsigned(v)));
            else if (r.kind == Kind::Byte) tag->setItem(r.atom, TagLib::MP4::Item((unsigned char)(v)));
            else if (r.kind == Kind::Bool) tag->setItem(r.atom, TagLib::MP4::Item(true));
            else tag->setItem(r.atom, TagLib::MP4::Item((long long)(v)));
        }
        }
    }
    const uint64_t compilation = AUDIOMETADATA_GetIntegerMetaDataEx(m, kCompilation, 0);
    if (compilation) tag->setItem("cpil", TagLib::MP4::Item(true));
    else if (replace) tag->removeItem("cpil");
    const uint64_t genreId = AUDIOMETADATA_GetIntegerMetaDataEx(m, "genreID", 0);
    if (genreId) tag->setItem("geID", TagLib::MP4::Item(unsigned(genreId)));
    else if (replace) tag->removeItem("geID");
    if (replace) {
        // Free-form items go, except the gapless data the audio needs.
        std::vector<TagLib::String> drop;
        for (const auto& [key, item] : tag->itemMap())
            if (key.startsWith("----") && key != kGaplessKey) drop.push_back(key);
        for (const auto& k : drop)
            tag->removeItem(k);
    }
    const int extras = AUDIOMETADATA_GetExtraCount(m);
    if (extras > 0) {
        std::vector<const char*> names(size_t(extras), nullptr);
        const int n = AUDIOMETADATA_GetExtraNames(m, names.data(), extras);
        for (int i = 0; i < n; ++i) {
            const char* value = names[size_t(i)] ? AUDIOMETADATA_GetExtra(m, names[size_t(i)]) : nullptr;
            if (!names[size_t(i)] || !*names[size_t(i)] || !value) continue;
            tag->setItem(TagLib::String("----:com.apple.iTunes:") + TagLib::String(names[size_t(i)], TagLib::String::UTF8),
                         TagLib::StringList(TagLib::String(value, TagLib::String::UTF8)));
        }
    }
}

bool writeHandle(_AUDIOMETADATA* m, _HFile* stream, bool replace) {
    if (!m || !stream || !ZKIO_Seek(stream, 0, SEEK_SET)) return false;
    try {
        TagFile f(stream);
        TagLib::MP4::Tag* tag = f.tag();
        if (!tag) {
            ZKDEBUG_Log(0, "mp4 tags: the file cannot be changed");
            return false;
        }
        writeTags(tag, m, replace);
        return f.file.save() && !f.io.failed();
    } catch (...) {
        return false;
    }
}

_AUDIOMETADATA* metaReadHandle(_HFile* stream, const char*) {
    if (!stream || !ZKIO_Seek(stream, 0, SEEK_SET)) return nullptr;
    try {
        TagFile f(stream);
        TagLib::MP4::Tag* tag = f.tag();
        return tag ? readTags(tag) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

_AUDIOMETADATA* metaReadPath(const char* path, const char* params) {
    _HFile* s = path ? ZKIO_Open(path, "r") : nullptr;
    if (!s) return nullptr;
    _AUDIOMETADATA* m = metaReadHandle(s, params);
    ZKIO_CloseFile(s);
    return m;
}

int metaWriteHandle(_AUDIOMETADATA* m, _HFile* stream) {
    return writeHandle(m, stream, false) ? 1 : 0;
}

int metaWritePath(_AUDIOMETADATA* m, const char* path) {
    _HFile* s = path ? ZKIO_Open(path, "u") : nullptr;
    if (!s) return 0;
    const bool ok = writeHandle(m, s, false);
    return ZKIO_CloseFile(s) && ok ? 1 : 0;
}

// The source is copied to the destination, which is then changed: the source stays as it was.
int metaUpdate(_AUDIOMETADATA* m, const char* source, const char* destination) {
    if (!m || !source || !destination) return 0;
    _HFile* in = ZKIO_Open(source, "r");
    if (!in) return 0;
    _HFile* out = ZKIO_Open(destination, "w");
    bool ok = out && ZKIO_CopyHFileToHFileEx(in, out, 0, -1) >= 0;
    ZKIO_CloseFile(in);
    ok = ok && writeHandle(m, out, true);
    if (out) ok = ZKIO_CloseFile(out) && ok;
    return ok ? 1 : 0;
}

// ---- Chapters ----

struct ChapterReader {
    _HFile* stream = nullptr;
    bool own = false;
    _AUDIOMP4FILE* file = nullptr;
    size_t next = 0;
    double offset = 0;
    double duration = -1;
    ~ChapterReader() {
        AUDIOMP4_Close(file);
        if (own) ZKIO_CloseFile(stream);
    }
};

void* chapterOpenStream(_HFile* stream, const char*) {
    if (!stream) return nullptr;
    auto* r = new (std::nothrow) ChapterReader;
    if (!r) return nullptr;
    r->stream = stream;
    r->file = AUDIOMP4_LinkHFile(stream, 0);
    if (!r->file || r->file->chapters.empty()) {
        delete r;
        return nullptr;
    }
    const char* extra = ZKIO_GetExtraParams(stream);
    if (extra) {
        r->offset = ZKSTRING_GetDoubleValueFromString(extra, "audio-offset", 0.0);
        r->duration = ZKSTRING_GetDoubleValueFromString(extra, "audio-duration", -1.0);
    }
    return r;
}

void* chapterOpenFile(const char* name, const char* params) {
    _HFile* s = name ? ZKIO_Open(name, "r") : nullptr;
    if (!s) return nullptr;
    auto* r = static_cast<ChapterReader*>(chapterOpenStream(s, params));
    if (!r) {
        ZKIO_CloseFile(s);
        return nullptr;
    }
    r->own = true;
    return r;
}

int chapterProbe(_HFile* stream) {
    uint8_t h[12];
    return stream && ZKIO_Seek(stream, 0, SEEK_SET) && ZKIO_ReadData(stream, h, 12) == 12 &&
                   !std::memcmp(h + 4, "ftyp", 4)
               ? 1
               : 0;
}

int64_t chapterCount(void* handle) {
    auto* r = static_cast<ChapterReader*>(handle);
    return r ? int64_t(r->file->chapters.size()) : 0;
}

int chapterRead(void* handle, _AUDIOREGION** region) {
    auto* r = static_cast<ChapterReader*>(handle);
    if (region) *region = nullptr;
    if (!r || !region) return 0;
    const auto& list = r->file->chapters;
    double start = 0;
    for (size_t i = 0; i < r->next && i < list.size(); ++i)
        start += list[i].duration;
    while (r->next < list.size()) {
        const Chapter& c = list[r->next++];
        const double begin = start;
        start += c.duration;
        if (begin < r->offset) continue;
        if (r->duration >= 0 && begin >= r->offset + r->duration) return 1;
        _AUDIOREGION* reg = AUDIOREGION_CreateEx2(c.title.c_str(), nullptr, nullptr, AUDIOREGION_KIND_MARKER, 0);
        if (!reg) return 0;
        AUDIOREGION_SetBegin(reg, begin - r->offset);
        *region = reg;
        return 1;
    }
    return 1;
}

int chapterCloseRead(void* handle) {
    delete static_cast<ChapterReader*>(handle);
    return 1;
}

struct ChapterWriter {
    _HFile* stream = nullptr;
    bool own = false;
    double rate = 8000;
    int64_t count = 0;
    std::vector<Chapter> chapters;
    double previous = 0;
    std::string label;
    int64_t regions = 0;
};

void* chapterCreateStream(_HFile* stream, const char* params) {
    if (!stream || !ZKIO_Seek(stream, 0, SEEK_SET)) return nullptr;
    // A file without a sound track takes no chapters.
    _AUDIOMP4FILE* f = AUDIOMP4_LinkHFile(stream, 0);
    bool sound = false;
    if (f)
        for (const Track& t : f->tracks)
            sound = sound || t.sound;
    AUDIOMP4_Close(f);
    if (!sound) {
        ZKDEBUG_Log(0, "chapterCreateStream: no sound track");
        return nullptr;
    }
    auto* w = new (std::nothrow) ChapterWriter;
    if (!w) return nullptr;
    w->stream = stream;
    if (params) {
        w->rate = ZKSTRING_GetDoubleValueFromString(params, "sampleratehint", 8000.0);
        w->count = int64_t(ZKSTRING_GetDoubleValueFromString(params, "numsampleshint", 0.0));
    }
    if (!(w->rate > 0)) w->rate = 8000;
    return w;
}

void* chapterCreateFile(const char* name, const char* params) {
    _HFile* s = name ? ZKIO_Open(name, "u") : nullptr;
    if (!s) return nullptr;
    auto* w = static_cast<ChapterWriter*>(chapterCreateStream(s, params));
    if (!w) {
        ZKIO_CloseFile(s);
        return nullptr;
    }
    w->own = true;
    return w;
}

int chapterWrite(void* handle, int, _AUDIOREGION* region) {
    auto* w = static_cast<ChapterWriter*>(handle);
    if (!w || !region) return 0;
    const double b = AUDIOREGION_Begin(region);
    if (w->regions > 0) w->chapters.push_back({w->previous, b - w->previous, w->label});
    else if (b > 0) w->chapters.push_back({0, b, "Chapter 0"});
    const char* label = AUDIOREGION_GetLabel(region);
    w->label = label ? std::string(label).substr(0, 1024) : std::string();
    w->previous = b;
    ++w->regions;
    return 1;
}

// A stream copy of the audio into temp with the chapters.
bool remux(_HFile* source, _HFile* temp, const std::vector<Chapter>& chapters) {
    if (!ZKIO_Seek(source, 0, SEEK_SET)) return false;
    const std::string brand = readBrand(source);
    if (!ZKIO_Seek(source, 0, SEEK_SET)) return false;
    auto* inPb = static_cast<AVIOContext*>(AUDIOAVCODEC_CreateIOContext(source, 0));
    auto* outPb = static_cast<AVIOContext*>(AUDIOAVCODEC_CreateIOContext(temp, 1));
    AVFormatContext* in = inPb ? zavo::ff::openConfined(inPb, av_find_input_format("mov")) : nullptr;
    AVFormatContext* out = avformat_alloc_context();
    AVPacket* pkt = av_packet_alloc();
    bool ok = in && out && outPb && pkt;
    std::vector<int> map;
    if (ok) {
        out->pb = outPb;
        out->flags |= AVFMT_FLAG_CUSTOM_IO;
        out->oformat = av_guess_format(brand.rfind("3g", 0) == 0 ? "3gp" : brand == "qt  " ? "mov" : "ipod", nullptr, nullptr);
        ok = out->oformat != nullptr;
    }
    for (unsigned i = 0; ok && i < in->nb_streams; ++i) {
        AVStream* s = in->streams[i];
        if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || s->discard == AVDISCARD_ALL) {
            map.push_back(-1);
            continue;
        }
        AVStream* o = avformat_new_stream(out, nullptr);
        ok = o && avcodec_parameters_copy(o->codecpar, s->codecpar) >= 0;
        if (ok) {
            o->codecpar->codec_tag = 0;
            o->time_base = s->time_base;
            map.push_back(o->index);
        }
    }
    ok = ok && out->nb_streams > 0;
    for (size_t i = 0; ok && i < chapters.size(); ++i) {
        auto* c = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        ok = c && av_dynarray_add_nofree(&out->chapters, reinterpret_cast<int*>(&out->nb_chapters), c) >= 0;
        if (!ok) {
            av_free(c);
            break;
        }
        c->id = int64_t(i);
        c->time_base = AVRational{1, 1000};
        c->start = int64_t(std::llround(chapters[i].start * 1000));
        c->end = c->start + int64_t(std::llround(std::max(0.0, chapters[i].duration) * 1000));
        av_dict_set(&c->metadata, "title", chapters[i].title.c_str(), 0);
    }
    ok = ok && avformat_write_header(out, nullptr) >= 0;
    while (ok) {
        const int rc = av_read_frame(in, pkt);
        if (rc == AVERROR_EOF) break;
        if (rc < 0) {
            ok = false;
            break;
        }
        const int target = pkt->stream_index < int(map.size()) ? map[size_t(pkt->stream_index)] : -1;
        if (target >= 0) {
            av_packet_rescale_ts(pkt, in->streams[pkt->stream_index]->time_base, out->streams[target]->time_base);
            pkt->stream_index = target;
            pkt->pos = -1;
            ok = av_interleaved_write_frame(out, pkt) >= 0;
        }
        av_packet_unref(pkt);
    }
    if (out && out->pb && ok) ok = av_write_trailer(out) >= 0;
    av_packet_free(&pkt);
    if (out) avformat_free_context(out);
    zavo::ff::closeConfined(&in);
    AUDIOAVCODEC_FreeIOContext(inPb);
    AUDIOAVCODEC_FreeIOContext(outPb);
    return ok;
}

int chapterCloseWrite(void* handle) {
    auto* w = static_cast<ChapterWriter*>(handle);
    if (!w) return 0;
    bool ok = true;
    if (w->regions > 0) {
        const double end = double(w->count) / w->rate;
        w->chapters.push_back({w->previous, std::max(0.0, end - w->previous), w->label});
        double at = 0;
        for (Chapter& c : w->chapters) {
            c.start = at;
            at += c.duration;
        }
        _HFile* temp = ZKIO_CreateTempFileEx(".m4a");
        ok = temp != nullptr;
        // The items TagLib knows travel by themselves: the remux keeps only the audio.
        std::unique_ptr<TagLib::MP4::ItemMap> items;
        try {
            if (ok && ZKIO_Seek(w->stream, 0, SEEK_SET)) {
                TagFile src(w->stream);
                if (src.tag()) items = std::make_unique<TagLib::MP4::ItemMap>(src.tag()->itemMap());
            }
        } catch (...) {
        }
        ok = ok && remux(w->stream, temp, w->chapters);
        if (ok && items && !items->isEmpty()) {
            try {
                ZKIO_Seek(temp, 0, SEEK_SET);
                TagFile dst(temp);
                TagLib::MP4::Tag* tag = dst.tag();
                ok = tag != nullptr;
                if (ok) {
                    for (const auto& [key, item] : *items)
                        tag->setItem(key, item);
                    ok = dst.file.save() && !dst.io.failed();
                }
            } catch (...) {
                ok = false;
            }
        }
        const int64_t length = ok ? ZKIO_FileSize(temp) : -1;
        ok = ok && length > 0 && ZKIO_Seek(w->stream, 0, SEEK_SET) &&
             ZKIO_CopyHFileToHFileEx(temp, w->stream, 0, length) == length && ZKIO_Truncate(w->stream, length);
        if (temp) ZKIO_CloseFile(temp);
        if (!ok) ZKDEBUG_Log(0, "chapterCloseWrite: the chapters could not be written");
    }
    if (w->own) ok = ZKIO_CloseFile(w->stream) && ok;
    delete w;
    return ok ? 1 : 0;
}

} // namespace

bool writeGaplessItem(_HFile* stream, uint32_t delay, uint32_t padding, uint64_t length) {
    char text[160];
    if (!stream || !AUDIOMP4_FormatGapLessText(delay, padding, length, text, sizeof text)) return false;
    if (!ZKIO_Seek(stream, 0, SEEK_SET)) return false;
    try {
        TagFile f(stream);
        TagLib::MP4::Tag* tag = f.tag();
        if (!tag) {
            ZKDEBUG_Log(0, "writeGaplessItem: TagLib does not take the file (size %lld, writable %d)",
                        static_cast<long long>(ZKIO_FileSize(stream)), int(ZKIO_IsWritable(stream)));
            return false;
        }
        tag->setItem(kGaplessKey, TagLib::StringList(TagLib::String(text, TagLib::String::UTF8)));
        const bool saved = f.file.save();
        if (!saved || f.io.failed())
            ZKDEBUG_Log(0, "writeGaplessItem: saved %d, stream failed %d, read-only %d", int(saved), int(f.io.failed()),
                        int(f.file.readOnly()));
        return saved && !f.io.failed();
    } catch (...) {
        return false;
    }
}

} // namespace zavo::mp4

using namespace zavo::mp4;

extern "C" {

const _AUDIOMETAFILTER MP4MetaFilter = {6,
                                        AUDIOMETAFILTER_READ | AUDIOMETAFILTER_WRITE | AUDIOMETAFILTER_UPDATE,
                                        "MP4 metadata filter",
                                        "MP4",
                                        metaReadPath,
                                        metaReadHandle,
                                        metaWritePath,
                                        metaWriteHandle,
                                        metaUpdate,
                                        nullptr};

} // extern "C"

_AUDIOREGIONFILTER MP4RegionFilter = {
    .containerTag = 6,
    .moreContainerTags = nullptr,
    .name = "MP4",
    .description = "MP4 Chapters",
    .fileTypeLabel = "MP4",
    .longDescription = "Read/Write MP4 chapters",
    .dialogFilter = nullptr,
    .extensions = nullptr,
    .fileType = 0,
    .flags = 0x049B,
    .writeSelection = 0x100001,
    .initialize = [] { return 1; },
    .finalize = [] { return 1; },
    .openFile = chapterOpenFile,
    .openStream = chapterOpenStream,
    .openOther = nullptr,
    .probe = chapterProbe,
    .makeFileName = nullptr,
    .countRegions = chapterCount,
    .fileTime = nullptr,
    .countTracks = nullptr,
    .getTrackProperty = nullptr,
    .getTrackOptions = nullptr,
    .getMetadata = nullptr,
    .readRegion = chapterRead,
    .closeReader = chapterCloseRead,
    .createFile = chapterCreateFile,
    .createInStream = chapterCreateStream,
    .createOther = nullptr,
    .writeRegion = chapterWrite,
    .addTrack = nullptr,
    .setTrackProperty = nullptr,
    .setMetadata = nullptr,
    .closeWriter = chapterCloseWrite,
    .regionSize = nullptr,
};
