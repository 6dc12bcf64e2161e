// TagLib over the foundation library's streams: tags TagLib parsed converted into metadata, and
// MP3 chapters ("CHAP" frames of the ID3v2 tag) read and written.
#include "regions/id3_glue.h"
#include "regions/taglib_stream.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_id3.h"
#include "zavosignal/audio_metadata.h"

#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/chapterframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/tdebuglistener.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tiostream.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/urllinkframe.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace TagLib {

// Keeps TagLib quiet.
class SilentDebugListener : public DebugListener {
  public:
    ~SilentDebugListener() override = default;
    void printMessage(const String&) override {}
};

} // namespace TagLib

namespace {

TagLib::SilentDebugListener gSilent;

std::string key(const char* name) {
    return std::string(AUDIOMETADATA_FIELD_PREFIX) + name;
}

void put(_AUDIOMETADATA* m, const char* name, const std::string& text) {
    if (!text.empty()) AUDIOMETADATA_SetMetaData(m, key(name).c_str(), text.c_str());
}

std::string utf8(const TagLib::String& s) {
    return s.to8Bit(true);
}

// The Latin-1 form of a text, as UTF-8 (characters above U+00FF are dropped by TagLib).
std::string latin1Form(const TagLib::String& s) {
    return utf8(TagLib::String(s.to8Bit(false), TagLib::String::Latin1));
}

std::string genreName(const std::string& text) {
    int index = -1, used = 0;
    if ((std::sscanf(text.c_str(), "(%d)%n", &index, &used) == 1 || std::sscanf(text.c_str(), "%d%n", &index, &used) == 1) &&
        size_t(used) == text.size() && index >= 0 && index < AUDIO_META_GENRES_SIZE)
        return AUDIO_META_GENRES_TABLE[index];
    return text;
}

void storeYear(_AUDIOMETADATA* m, const std::string& text) {
    unsigned y = 0, mo = 0, d = 0;
    if (std::sscanf(text.c_str(), "%u-%u-%u", &y, &mo, &d) == 3) {
        put(m, "year", std::to_string(y));
        put(m, "releasedate", text);
    } else if (std::sscanf(text.c_str(), "%u", &y) == 1) {
        put(m, "year", std::to_string(y));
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

struct TextRow {
    const char* frame;
    const char* name;
};
// Frames whose text goes to a key as it is.
constexpr TextRow kTextRows[] = {
    {"TPE1", "artist"},       {"TIT2", "title"},         {"TIT1", "grouping"},         {"TBPM", "bpm"},
    {"TALB", "album_name"},   {"TPE2", "album_artist"},  {"TCOM", "composer"},         {"TSOA", "albumsort"},
    {"TSOT", "titlesort"},    {"TOAL", "work"},          {"TSOP", "artistsort"},       {"TEXT", "lyricist"},
    {"TPE3", "conductor"},    {"TPE4", "remixer"},       {"TPUB", "publisher"},        {"TIT3", "subtitle"},
    {"TSST", "discsubtitle"}, {"TMOO", "mood"},          {"TMED", "media"},            {"TLAN", "language"},
    {"TCOP", "copyright"},    {"TOWN", "owner"},         {"TSRC", "isrc"},             {"TENC", "encodedby"},
    {"TSSE", "encodersettings"}, {"TOPE", "originalartist"}, {"TKEY", "initialkey"}};

void storeId3v2Frame(_AUDIOMETADATA* m, const std::string& id, const TagLib::ID3v2::Frame* f) {
    for (const TextRow& r : kTextRows)
        if (id == r.frame) {
            put(m, r.name, utf8(f->toString()));
            return;
        }
    if (id == "TCMP" || id == "TCP") {
        ZKDEBUG_Warning(-1, "iTunes unofficial frame %s ignored\n", id.c_str());
    } else if (id == "COMM") {
        const std::string text = utf8(f->toString());
        if (text != "0") put(m, "comments", text);
    } else if (id == "TDRC") {
        put(m, "releasedate", latin1Form(f->toString()));
    } else if (id == "TYER" || id == "TDAT") {
        storeYear(m, utf8(f->toString()));
    } else if (id == "TRCK" || id == "TPOS") {
        storePair(m, utf8(f->toString()), id == "TRCK");
    } else if (id == "TCON") {
        put(m, "genre", genreName(latin1Form(f->toString())));
    } else if (id == "APIC") {
        const auto* pic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(f);
        if (!pic || pic->picture().isEmpty()) return;
        const std::string mime = utf8(pic->mimeType());
        const int kind = mime == "image/png"   ? AUDIOMETADATA_ARTWORK_PNG
                         : mime == "image/gif" ? AUDIOMETADATA_ARTWORK_GIF
                         : mime == "image/bmp" ? AUDIOMETADATA_ARTWORK_BMP
                                               : AUDIOMETADATA_ARTWORK_JPG;
        AUDIOMETADATA_SetArtwork(m, pic->picture().data(), pic->picture().size(), kind);
    } else if (id == "TDOR") {
        const std::string text = latin1Form(f->toString());
        put(m, "originaldate", text);
        unsigned y = 0, mo = 0, d = 0;
        if (std::sscanf(text.c_str(), "%u-%u-%u", &y, &mo, &d) == 3) put(m, "originalyear", std::to_string(y));
        else if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) put(m, "originalyear", text);
    } else if (id == "WCOP") {
        put(m, "license", utf8(f->toString()));
    } else if (id == "WOAR") {
        put(m, "website", latin1Form(f->toString()));
    } else if (id == "WXXX") {
        const auto* u = dynamic_cast<const TagLib::ID3v2::UserUrlLinkFrame*>(f);
        put(m, "userwebsite", latin1Form(u ? u->url() : f->toString()));
    } else if (id == "POPM") {
        // The rating byte, as the id3lib side writes and reads it.
        const auto* p = dynamic_cast<const TagLib::ID3v2::PopularimeterFrame*>(f);
        if (p) put(m, "rating", std::to_string(p->rating()));
    } else if (id == "USLT") {
        const auto* l = dynamic_cast<const TagLib::ID3v2::UnsynchronizedLyricsFrame*>(f);
        if (!l) return;
        put(m, "lyrics.text", utf8(l->text()));
        const TagLib::ByteVector lang = l->language();
        put(m, "lyrics.language", std::string(lang.data(), std::min<size_t>(lang.size(), 3)));
        put(m, "lyrics.description", utf8(l->description()));
    } else if (id == "CHAP" || id == "CTOC") {
        // Chapters are read by the region filter.
    } else {
        ZKDEBUG_Log(4, "ID3V2: Missing frame support '%s'", id.c_str());
    }
}

// An MPEG file over a stream; the wrapper lives as long as the file.
struct MpegOnStream {
    zavo::TagStream io;
    TagLib::MPEG::File file;
    explicit MpegOnStream(_HFile* stream)
        : io(stream), file(&io, TagLib::ID3v2::FrameFactory::instance(), true, TagLib::AudioProperties::Average) {}
};

} // namespace

_AUDIOMETADATA* TAGLIB_TagToMetadata(_AUDIOMETADATA* metadata, const TagLib::Tag* tag) {
    if (!tag || tag->isEmpty()) return metadata;
    if (!metadata) metadata = AUDIOMETADATA_Create();
    if (!metadata) return nullptr;
    put(metadata, "title", utf8(tag->title()));
    put(metadata, "artist", utf8(tag->artist()));
    put(metadata, "album_name", utf8(tag->album()));
    const std::string comment = utf8(tag->comment());
    if (comment != "0") put(metadata, "comments", comment);
    put(metadata, "genre", genreName(latin1Form(tag->genre())));
    if (tag->year()) AUDIOMETADATA_SetYear(metadata, tag->year());
    if (tag->track()) AUDIOMETADATA_SetTrackNum(metadata, tag->track());
    return metadata;
}

_AUDIOMETADATA* TAGLIB_ID3v2TagToMetadata(_AUDIOMETADATA* metadata, const TagLib::ID3v2::Tag* tag) {
    if (!tag || tag->frameList().isEmpty()) return metadata;
    if (!metadata) metadata = AUDIOMETADATA_Create();
    if (!metadata) return nullptr;
    const TagLib::ID3v2::FrameListMap& map = tag->frameListMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->second.isEmpty()) continue;
        const std::string id(it->first.data(), it->first.size());
        storeId3v2Frame(metadata, id, it->second.front());
    }
    return metadata;
}

namespace {

// Frames TagLib drops when it renders a v2.3 tag; the chapter save puts them back.
bool droppedByV3(const TagLib::ByteVector& id) {
    static const char* const kDropped[] = {"TSOA", "TSOT", "TSOP", "TMOO", "TSST", "TDRC", "TDOR"};
    for (const char* d : kDropped)
        if (id == TagLib::ByteVector(d, 4)) return true;
    return false;
}

} // namespace

extern "C" {

int TAGLIB_Initialize(void) {
    static std::once_flag once;
    std::call_once(once, [] { TagLib::setDebugListener(&gSilent); });
    return 1;
}

_TAGLIB_CHAPTERS* TAGLIB_MPEG_AllocChapters(int capacity) {
    if (capacity < 0 || capacity > (1 << 24)) return nullptr;
    const size_t bytes = sizeof(_TAGLIB_CHAPTERS) + sizeof(_TAGLIB_CHAPTER) * size_t(std::max(capacity, 1));
    auto* c = static_cast<_TAGLIB_CHAPTERS*>(std::calloc(1, bytes));
    if (!c) return nullptr;
    c->capacity = capacity;
    return c;
}

int TAGLIB_MPEG_FreeChapters(_TAGLIB_CHAPTERS* chapters) {
    if (!chapters) return 0;
    for (int i = 0; i < chapters->capacity; ++i)
        std::free(chapters->entries[i].title);
    std::free(chapters);
    return 1;
}

_TAGLIB_CHAPTERS* TAGLIB_MPEG_ReadChaptersFromHFile(_HFile* stream) {
    if (!stream) return nullptr;
    TAGLIB_Initialize();
    try {
        MpegOnStream mp(stream);
        if (!mp.file.isValid() || !mp.file.hasID3v2Tag()) return nullptr;
        TagLib::ID3v2::Tag* tag = mp.file.ID3v2Tag(false);
        if (!tag) return nullptr;
        const TagLib::ID3v2::FrameList& list = tag->frameList("CHAP");
        if (list.isEmpty()) return nullptr;
        _TAGLIB_CHAPTERS* c = TAGLIB_MPEG_AllocChapters(int(list.size()));
        if (!c) return nullptr;
        for (const TagLib::ID3v2::Frame* f : list) {
            const auto* chap = dynamic_cast<const TagLib::ID3v2::ChapterFrame*>(f);
            if (!chap || c->count >= c->capacity) continue;
            _TAGLIB_CHAPTER& e = c->entries[c->count++];
            e.start = chap->startTime() / 1000.0;
            e.end = chap->endTime() / 1000.0;
            const TagLib::ID3v2::FrameList* titles = &chap->embeddedFrameList("TIT2");
            if (titles->isEmpty()) titles = &chap->embeddedFrameList("TIT1");
            if (!titles->isEmpty()) {
                const std::string t = utf8(titles->front()->toString());
                e.title = static_cast<char*>(std::malloc(t.size() + 1));
                if (e.title) std::memcpy(e.title, t.c_str(), t.size() + 1);
            }
        }
        return c;
    } catch (...) {
        ZKDEBUG_Log(-1, "TAGLIB_MPEG_ReadChaptersFromHFile: out of memory");
        return nullptr;
    }
}

int TAGLIB_MPEG_WriteChaptersToHFile(_HFile* stream, _TAGLIB_CHAPTERS* chapters) {
    if (!stream || !chapters) return 0;
    TAGLIB_Initialize();
    try {
        MpegOnStream mp(stream);
        if (!mp.file.isValid()) {
            ZKDEBUG_Log(-1, "TAGLIB_MPEG_WriteChaptersToHFile: not an MPEG file");
            return 0;
        }
        TagLib::ID3v2::Tag* tag = mp.file.ID3v2Tag(true);
        if (!tag) return 0;
        // Old chapters go: element IDs stay unique and a second save does not double them.
        tag->removeFrames("CHAP");
        // Without a known audio end the last chapter ends where TagLib measures the audio.
        double audioEnd = 0;
        if (const TagLib::MPEG::Properties* p = mp.file.audioProperties()) audioEnd = p->lengthInMilliseconds() / 1000.0;
        // Frames a v2.3 render drops, kept to be put back after the save.
        std::vector<zavo::id3::RawFrame> kept;
        for (const TagLib::ID3v2::Frame* f : tag->frameList())
            if (droppedByV3(f->frameID())) {
                const TagLib::ByteVector body = const_cast<TagLib::ID3v2::Frame*>(f)->render().mid(10);
                zavo::id3::RawFrame r;
                std::memcpy(r.id, f->frameID().data(), 4);
                r.data.assign(body.data(), body.data() + body.size());
                kept.push_back(std::move(r));
            }
        for (int i = 0; i < chapters->count; ++i) {
            const _TAGLIB_CHAPTER& e = chapters->entries[i];
            double end = e.end;
            if (!(end < 4294967.0) && audioEnd > 0) end = std::max(audioEnd, e.start);
            auto ms = [](double s) -> unsigned {
                if (!(s > 0)) return 0;
                const double v = std::floor(s * 1000.0);
                return v >= 4294967295.0 ? 0xFFFFFFFFu : unsigned(v);
            };
            auto* title = new TagLib::ID3v2::TextIdentificationFrame("TIT2", TagLib::String::UTF8);
            title->setText(TagLib::String(e.title ? e.title : "", TagLib::String::UTF8));
            TagLib::ID3v2::FrameList embedded;
            embedded.append(title);
            char id[32];
            std::snprintf(id, sizeof id, "chap%d", i);
            tag->addFrame(new TagLib::ID3v2::ChapterFrame(TagLib::ByteVector(id), ms(e.start), ms(end), 0xFFFFFFFFu,
                                                          0xFFFFFFFFu, embedded));
        }
        const bool saved = mp.file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3,
                                        TagLib::File::DoNotDuplicate);
        if (!saved) {
            ZKDEBUG_Log(-1, "TAGLIB_MPEG_WriteChaptersToHFile: saving %s failed", ZKIO_GetFileName(stream));
            return 0;
        }
        if (!kept.empty() && !zavo::id3::putBackFrames(stream, kept)) {
            ZKDEBUG_Log(-1, "TAGLIB_MPEG_WriteChaptersToHFile: frames of %s could not be kept", ZKIO_GetFileName(stream));
            return 0;
        }
        return 1;
    } catch (...) {
        ZKDEBUG_Log(-1, "TAGLIB_MPEG_WriteChaptersToHFile: out of memory");
        return 0;
    }
}

_AUDIOMETADATA* TAGLIB_MPEG_ReadFromHFile(_HFile* stream) {
    if (!stream) return nullptr;
    TAGLIB_Initialize();
    try {
        MpegOnStream mp(stream);
        if (!mp.file.isValid()) return nullptr;
        _AUDIOMETADATA* m = nullptr;
        if (mp.file.hasID3v1Tag()) m = TAGLIB_TagToMetadata(m, mp.file.ID3v1Tag(false));
        if (mp.file.hasAPETag()) m = TAGLIB_TagToMetadata(m, mp.file.APETag(false));
        if (mp.file.hasID3v2Tag()) {
            m = TAGLIB_TagToMetadata(m, mp.file.ID3v2Tag(false));
            m = TAGLIB_ID3v2TagToMetadata(m, mp.file.ID3v2Tag(false));
        }
        return m;
    } catch (...) {
        ZKDEBUG_Log(-1, "TAGLIB_MPEG_ReadFromHFile: out of memory");
        return nullptr;
    }
}

} // extern "C"
