// Container tags of ASF and Matroska files read through FFmpeg's demuxers (and Matroska cover
// pictures), and the list of decodable audio streams of Matroska, MP4 and QuickTime files.
#include "codecformats/ffmpeg_internal.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_ffextras.h"
#include "zavosignal/audio_metadata.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

constexpr int kMetaProbeBytes = 0x100000;
constexpr size_t kMetaMaxValue = size_t(1) << 20;
constexpr int kMetaMaxPicture = 16 << 20;

struct MetaLock {
    explicit MetaLock(bool take) : taken(take) {
        if (taken) AUDIOAVCODEC_Lock();
    }
    ~MetaLock() {
        if (taken) AUDIOAVCODEC_Unlock();
    }
    MetaLock(const MetaLock&) = delete;
    MetaLock& operator=(const MetaLock&) = delete;
    bool taken;
};

// A confined demuxer over a stream, accepted only when the probe names one of the wanted
// demuxers; closes everything it opened.
struct MetaDemux {
    AVIOContext* pb = nullptr;
    AVFormatContext* ctx = nullptr;
    bool locked = false;

    MetaDemux(_HFile* stream, std::initializer_list<const char*> wanted, bool lock) : locked(lock) {
        if (!stream) return;
        ZKIO_Seek(stream, 0, 0);
        pb = static_cast<AVIOContext*>(AUDIOAVCODEC_CreateIOContext(stream, 0));
        if (!pb) return;
        const AVInputFormat* fmt = nullptr;
        MetaLock guard(locked);
        if (av_probe_input_buffer(pb, &fmt, "", nullptr, 0, kMetaProbeBytes) < 0 || !fmt) return;
        bool ok = false;
        for (const char* name : wanted)
            ok = ok || fmt == av_find_input_format(name);
        if (ok) ctx = zavo::ff::openConfined(pb, fmt);
    }
    ~MetaDemux() {
        {
            MetaLock guard(locked);
            zavo::ff::closeConfined(&ctx);
        }
        AUDIOAVCODEC_FreeIOContext(pb);
    }
    MetaDemux(const MetaDemux&) = delete;
    MetaDemux& operator=(const MetaDemux&) = delete;
};

enum class AsfSet { Field, Album, Title, Artist, AlbumArtist, Composer, Grouping, Track, Disc, Genre, Bpm, Comments, Year };

struct AsfKey {
    const char* key;
    AsfSet set;
    const char* field;
};

constexpr AsfKey kAsfKeys[] = {
    {"album", AsfSet::Album, nullptr},
    {"WM/AlbumTitle", AsfSet::Album, nullptr},
    {"WM/AlbumSortOrder", AsfSet::Field, "albumsort"},
    {"title", AsfSet::Title, nullptr},
    {"WM/TitleSortOrder", AsfSet::Field, "titlesort"},
    {"author", AsfSet::Artist, nullptr},
    {"artist", AsfSet::Artist, nullptr},
    {"WM/ArtistSortOrder", AsfSet::Field, "artistsort"},
    {"album_artist", AsfSet::AlbumArtist, nullptr},
    {"WM/AlbumArtist", AsfSet::AlbumArtist, nullptr},
    {"WM/AlbumArtistSortOrder", AsfSet::Field, "albumartistsort"},
    {"WM/OriginalReleaseYear", AsfSet::Field, "originalyear"},
    {"WM/OriginalReleaseTime", AsfSet::Field, "originaldate"},
    {"WM/Composer", AsfSet::Composer, nullptr},
    {"WM/ComposerSortOrder", AsfSet::Field, "composersort"},
    {"WM/Writer", AsfSet::Field, "writer"},
    {"WM/Conductor", AsfSet::Field, "conductor"},
    {"WM/ModifiedBy", AsfSet::Field, "remixer"},
    {"WM/Engineer", AsfSet::Field, "engineer"},
    {"WM/Producer", AsfSet::Field, "producer"},
    {"WM/DJMixer", AsfSet::Field, "djmixer"},
    {"WM/Mixer", AsfSet::Field, "mixer"},
    {"WM/Publisher", AsfSet::Field, "publisher"},
    {"WM/ContentGroupDescription", AsfSet::Grouping, nullptr},
    {"WM/SubTitle", AsfSet::Field, "subtitle"},
    {"WM/SetSubTitle", AsfSet::Field, "discsubtitle"},
    {"track", AsfSet::Track, nullptr},
    {"WM/TrackNumber", AsfSet::Track, nullptr},
    {"WM/PartOfSet", AsfSet::Disc, nullptr},
    {"WM/IsCompilation", AsfSet::Field, "compilation"},
    {"Description", AsfSet::Field, "description"},
    {"WM/Genre", AsfSet::Genre, nullptr},
    {"genre", AsfSet::Genre, nullptr},
    {"WM/SharedUserRating", AsfSet::Field, "rating"},
    {"WM/BeatsPerMinute", AsfSet::Bpm, nullptr},
    {"WM/Mood", AsfSet::Field, "mood"},
    {"WM/Lyrics", AsfSet::Field, "lyrics.text"},
    {"WM/Media", AsfSet::Field, "media"},
    {"WM/CatalogNo", AsfSet::Field, "catalognumber"},
    {"WM/Language", AsfSet::Field, "language"},
    {"LICENSE", AsfSet::Field, "license"},
    {"WM/EncodedBy", AsfSet::Field, "encodedby"},
    {"WM/EncodingSettings", AsfSet::Field, "encodersettings"},
    {"WM/ISRC", AsfSet::Field, "isrc"},
    {"WM/AuthorURL", AsfSet::Field, "website"},
    {"Copyright", AsfSet::Field, "copyright"},
    {"comment", AsfSet::Comments, nullptr},
    {"year", AsfSet::Year, nullptr},
    {"WM/Year", AsfSet::Year, nullptr},
};

void metaSetField(_AUDIOMETADATA* meta, const char* field, const char* value) {
    const std::string key = std::string(AUDIOMETADATA_FIELD_PREFIX) + field;
    AUDIOMETADATA_SetMetaData(meta, key.c_str(), value);
}

void asfApply(_AUDIOMETADATA* meta, const char* key, const char* value) {
    for (const AsfKey& k : kAsfKeys) {
        if (strcasecmp(k.key, key) != 0) continue;
        switch (k.set) {
        case AsfSet::Field: metaSetField(meta, k.field, value); break;
        case AsfSet::Album: AUDIOMETADATA_SetAlbumName(meta, value); break;
        case AsfSet::Title: AUDIOMETADATA_SetTitle(meta, value); break;
        case AsfSet::Artist: AUDIOMETADATA_SetArtist(meta, value); break;
        case AsfSet::AlbumArtist: AUDIOMETADATA_SetAlbumArtist(meta, value); break;
        case AsfSet::Composer: AUDIOMETADATA_SetComposer(meta, value); break;
        case AsfSet::Grouping: AUDIOMETADATA_SetGrouping(meta, value); break;
        case AsfSet::Track: AUDIOMETADATA_SetTrackString(meta, value); break;
        case AsfSet::Disc: AUDIOMETADATA_SetDiscString(meta, value); break;
        case AsfSet::Genre: AUDIOMETADATA_SetGenre(meta, value); break;
        case AsfSet::Bpm: AUDIOMETADATA_SetBeatsPerMinuteStr(meta, value); break;
        case AsfSet::Comments: AUDIOMETADATA_SetComments(meta, value); break;
        case AsfSet::Year: AUDIOMETADATA_SetYearStr(meta, value); break;
        }
        return;
    }
    AUDIOMETADATA_SetMetaData(meta, key, value);
}

void mkvApply(_AUDIOMETADATA* meta, const char* key, const char* value) {
    if (const char* field = zavo::ff::mkvFieldForTag(key)) metaSetField(meta, field, value);
    else AUDIOMETADATA_SetMetaData(meta, key, value);
}

// Every container tag through apply; null when nothing was stored.
_AUDIOMETADATA* metaFromTags(AVFormatContext* ctx, void (*apply)(_AUDIOMETADATA*, const char*, const char*)) {
    if (!ctx || av_dict_count(ctx->metadata) < 1) return nullptr;
    _AUDIOMETADATA* meta = AUDIOMETADATA_Create();
    if (!meta) return nullptr;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(ctx->metadata, "", e, AV_DICT_IGNORE_SUFFIX))) {
        if (!e->key || !e->value) continue;
        if (std::strlen(e->value) > kMetaMaxValue) {
            ZKDEBUG_Log(0, "ffmpeg meta: the tag %.64s is above 1 MiB and is skipped", e->key);
            continue;
        }
        apply(meta, e->key, e->value);
    }
    if (!AUDIOMETADATA_HasChanges(meta)) {
        AUDIOMETADATA_Destroy(meta);
        return nullptr;
    }
    return meta;
}

_AUDIOMETADATA* asfReadHandle(_HFile* stream, const char*) {
    try {
        MetaDemux d(stream, {"asf"}, true);
        return metaFromTags(d.ctx, asfApply);
    } catch (...) {
        return nullptr;
    }
}

_AUDIOMETADATA* mkvReadHandle(_HFile* stream, const char*) {
    try {
        MetaDemux d(stream, {"matroska"}, false);
        _AUDIOMETADATA* meta = metaFromTags(d.ctx, mkvApply);
        if (!meta) return nullptr;
        for (unsigned s = 0; s < d.ctx->nb_streams; ++s) {
            const AVStream* st = d.ctx->streams[s];
            if (!(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
            int kind = -1;
            switch (st->codecpar->codec_id) {
            case AV_CODEC_ID_PNG: kind = 0; break;
            case AV_CODEC_ID_MJPEG: kind = 1; break;
            case AV_CODEC_ID_BMP: kind = 2; break;
            case AV_CODEC_ID_GIF: kind = 3; break;
            default: break;
            }
            const AVPacket& pic = st->attached_pic;
            if (kind < 0 || pic.size < 1 || !pic.data) continue;
            if (pic.size > kMetaMaxPicture) {
                ZKDEBUG_Log(0, "ffmpeg meta: a picture of %d bytes is above 16 MiB and is skipped", pic.size);
                continue;
            }
            AUDIOMETADATA_SetArtwork(meta, pic.data, pic.size, kind);
        }
        return meta;
    } catch (...) {
        return nullptr;
    }
}

_AUDIOMETADATA* metaReadPath(const char* path, const char* params, _AUDIOMETADATA* (*read)(_HFile*, const char*)) {
    if (!path) return nullptr;
    _HFile* stream = ZKIO_Open(path, "r");
    if (!stream) return nullptr;
    _AUDIOMETADATA* meta = read(stream, params);
    ZKIO_CloseFile(stream);
    return meta;
}

_AUDIOMETADATA* asfReadPath(const char* path, const char* params) {
    return metaReadPath(path, params, asfReadHandle);
}

_AUDIOMETADATA* mkvReadPath(const char* path, const char* params) {
    return metaReadPath(path, params, mkvReadHandle);
}

// The containers keep their tags where the FFmpeg writer put them at open: only the marks clear.
int metaWriteHandle(_AUDIOMETADATA* meta, _HFile*) {
    return AUDIOMETADATA_ResetChanges(meta);
}

bool streamSupported(const AVStream* st) {
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_AUDIO) return false;
    const int id = int(par->codec_id);
    return (id >= 0x15000 && id <= 0x15003) || par->codec_id == AV_CODEC_ID_OPUS;
}

} // namespace

struct _sAUDIOStreams {
    _HFile* file = nullptr;
    AVFormatContext* demux = nullptr;
    AVIOContext* pb = nullptr;
};

namespace {

int streamTag(_AUDIOSTREAMS* h, int id, const char* key, char* buffer, int size) {
    if (!h || !h->demux || !buffer || size < 1) return 0;
    for (unsigned s = 0; s < h->demux->nb_streams; ++s) {
        const AVStream* st = h->demux->streams[s];
        if (st->id != id || !streamSupported(st)) continue;
        const AVDictionaryEntry* e = nullptr;
        while ((e = av_dict_get(st->metadata, "", e, AV_DICT_IGNORE_SUFFIX))) {
            if (e->key && e->value && strcasecmp(e->key, key) == 0) {
                std::snprintf(buffer, size_t(size), "%s", e->value);
                return 1;
            }
        }
        return 0;
    }
    return 0;
}

} // namespace

extern "C" {

const _AUDIOMETAFILTER ASFMetaFilter = {17,      AUDIOMETAFILTER_READ | AUDIOMETAFILTER_WRITE,
                                        "ASF metadata filter", "ASF", asfReadPath, asfReadHandle, nullptr,
                                        metaWriteHandle, nullptr, nullptr};

const _AUDIOMETAFILTER MatroskaMetaFilter = {30,      AUDIOMETAFILTER_READ | AUDIOMETAFILTER_WRITE,
                                             "Matroska metadata filter", "MKV", mkvReadPath, mkvReadHandle,
                                             nullptr, metaWriteHandle, nullptr, nullptr};

_AUDIOSTREAMS* AUDIOSTREAMS_Open(const char* fileName) {
    if (!fileName) return nullptr;
    _HFile* file = ZKIO_Open(fileName, "r");
    if (!file) {
        ZKDEBUG_Log(0, "AUDIOSTREAMS_Open: cannot open %s", fileName);
        return nullptr;
    }
    auto* pb = static_cast<AVIOContext*>(AUDIOAVCODEC_CreateIOContext(file, 0));
    AVFormatContext* ctx = nullptr;
    if (pb) {
        const AVInputFormat* fmt = nullptr;
        AUDIOAVCODEC_Lock();
        if (av_probe_input_buffer(pb, &fmt, "", nullptr, 0, kMetaProbeBytes) >= 0 && fmt &&
            (fmt == av_find_input_format("matroska") || fmt == av_find_input_format("mp4") ||
             fmt == av_find_input_format("mov")))
            ctx = zavo::ff::openConfined(pb, fmt);
        AUDIOAVCODEC_Unlock();
    }
    auto* h = ctx ? new (std::nothrow) _AUDIOSTREAMS : nullptr;
    if (!h) {
        AUDIOAVCODEC_Lock();
        zavo::ff::closeConfined(&ctx);
        AUDIOAVCODEC_Unlock();
        AUDIOAVCODEC_FreeIOContext(pb);
        ZKIO_CloseFile(file);
        ZKDEBUG_Log(0, "AUDIOSTREAMS_Open: %s is not a Matroska, MP4 or QuickTime file", fileName);
        return nullptr;
    }
    AUDIOAVCODEC_SynthesizeMatroskaStreamIds(ctx, ctx->iformat->name);
    h->file = file;
    h->demux = ctx;
    h->pb = pb;
    return h;
}

int AUDIOSTREAMS_NumSupportedStreams(_AUDIOSTREAMS* handle) {
    if (!handle) return -1;
    int n = 0;
    for (unsigned s = 0; s < handle->demux->nb_streams; ++s)
        n += streamSupported(handle->demux->streams[s]);
    return n;
}

int AUDIOSTREAMS_GetSupportedStreamIndex(_AUDIOSTREAMS* handle, int* ids, int capacity) {
    if (!handle) return -1;
    if (!ids || capacity < 1) return 0;
    int n = 0;
    for (unsigned s = 0; s < handle->demux->nb_streams && n < capacity; ++s)
        if (streamSupported(handle->demux->streams[s])) ids[n++] = handle->demux->streams[s]->id;
    return n;
}

int AUDIOSTREAMS_GetStreamTitle(_AUDIOSTREAMS* handle, int id, char* buffer, int size) {
    return streamTag(handle, id, "title", buffer, size);
}

int AUDIOSTREAMS_GetStreamLanguage(_AUDIOSTREAMS* handle, int id, char* buffer, int size) {
    return streamTag(handle, id, "language", buffer, size);
}

int AUDIOSTREAMS_Close(_AUDIOSTREAMS* handle) {
    if (!handle) return 0;
    AUDIOAVCODEC_Lock();
    zavo::ff::closeConfined(&handle->demux);
    AUDIOAVCODEC_Unlock();
    AUDIOAVCODEC_FreeIOContext(handle->pb);
    ZKIO_CloseFile(handle->file);
    delete handle;
    return 1;
}

} // extern "C"
