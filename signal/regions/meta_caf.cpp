// Tags of CAF files: the info chunk, written into the free chunk the CAF writer leaves before the
// audio, or into a copy of the file with new room when the tags change later.
#include "zavokit/zk_io.h"
#include "zavosignal/audio_caf.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct CafKeyRow {
    std::string key, field;
};

// Writing walks the rows in order; two fields appear under two keys.
const std::vector<CafKeyRow>& cafKeyRows() {
    static const std::vector<CafKeyRow> rows = [] {
        const std::string p = "libmirva.metafield.";
        std::vector<CafKeyRow> v = {
            {"title", p + "title"},
            {"artist", p + "artist"},
            {"album", p + "album_name"},
            {"track number", p + "track_num"},
            {"year", p + "year"},
            {"composer", p + "composer"},
            {"lyricist", p + "lyricist"},
            {"genre", p + "genre"},
            {"comments", p + "comments"},
            {"copyright", p + "copyright"},
            {"recorded date", p + "releasedate"},
            {"tempo", p + "bpm"},
            {"encoder", p + "encodedby"},
            {"encoding application", p + "encodedby"},
            {"key signature", p + "key_signature"},
            {"time signature", p + "time_signature"},
            {"source encoder", p + "source_encoder"},
            {"nominal bit rate", p + "nominal_bit_rate"},
            {"channel layout", p + "channel_layout"},
        };
        static const char* const upper[] = {
            "ALBUM_ARTIST", "PART_NUMBER", "TOTAL_ALBUM_TRACKS", "DISC_NUM", "TOTAL_PARTS", "GROUPING", "KEYWORDS",
            "TAGS", "ALBUMSORT", "TITLESORT", "WORK", "ARTISTSORT", "ALBUMARTISTSORT", "ORIGINALDATE",
            "ORIGINALYEAR", "ORIGINALARTIST", "COMPOSERSORT", "WRITER", "CONDUCTOR", "REMIXER", "ARRANGER",
            "ENGINEER", "PRODUCER", "DJMIXER", "MIXER", "SUBTITLE", "DISCSUBTITLE", "COMPILATION", "RATING", "MOOD",
            "MEDIA", "CATALOGNUMBER", "SHOW", "SHOWSORT", "PODCAST", "PODCASTURL", "GAPELESS", "LANGUAGE",
            "LICENSE", "DESCRIPTION", "OWNER", "VERSION", "PUBLISHER", "ISRC", "WEBSITE", "USERWEBSITE", "UPN",
            "ENCODERSETTINGS", "LYRICS_DATA", "LYRICS_LANGUAGE", "LYRICS_DESCR", "SOFTWARE", "COVERARTMIME",
            "INITIALKEY", "LEAD_PERFORMER", "ACCOMPANIMENT", "LYRICS", "DIRECTOR", "ASSISTANT_DIRECTOR",
            "DIRECTOR_OF_PHOTOGRAPHY", "SOUND_ENGINEER", "ART_DIRECTOR", "PRODUCTION_DESIGNER", "CHOREGRAPHER",
            "COSTUME_DESIGNER", "ACTOR", "CHARACTER", "WRITTEN_BY", "SCREENPLAY_BY", "EDITED_BY", "COPRODUCER",
            "EXECUTIVE_PRODUCER", "DISTRIBUTED_BY", "MASTERED_BY", "ENCODED_BY", "MIXED_BY", "REMIXED_BY",
            "PRODUCTION_STUDIO", "THANKS_TO", "LABE", "COUNTRY", "OPERA", "CONCERT", "PART_OFFSET", "PLAY_COUNTER",
            "ORIGINAL_MEDIA_TYPE", "CONTENT_TYPE", "SUBJECT", "SUMMARY", "SYNOPSIS", "INITIAL_KEY", "PERIOD",
            "LAW_RATIN", "ENCODER_SETTINGS", "BPS", "FPS", "MEASURE", "TUNING", "REPLAYGAIN_GAIN",
            "REPLAYGAIN_PEAK", "DATE_RECORDED", "DATE_ENCODED", "DATE_TAGGED", "DATE_DIGITIZED", "DATE_WRITTEN",
            "DATE_PURCHASED", "RECORDING_LOCATION", "COMPOSITION_LOCATION", "COMPOSER_NATIONALITY", "MCDI", "ISBN",
            "BARCODE", "CATALOG_NUMBER", "LABEL_CODE", "LCCN", "IMDB", "TMDB", "TVDB", "PURCHASE_ITEM",
            "PURCHASE_INFO", "PURCHASE_OWNER", "PURCHASE_PRICE", "PURCHASE_CURRENCY", "PRODUCTION_COPYRIGHT",
            "TERMS_OF_USE"};
        static const struct {
            const char* key;
            const char* field;
        } special[] = {{"PART_NUMBER", "track_num"},       {"TOTAL_PARTS", "total_album_discs"},
                       {"GAPELESS", "gapless"},            {"LYRICS_DATA", "lyrics.text"},
                       {"LYRICS_LANGUAGE", "lyrics.language"}, {"LYRICS_DESCR", "lyrics.description"}};
        for (const char* k : upper) {
            std::string field;
            for (const auto& s : special)
                if (std::strcmp(s.key, k) == 0) field = s.field;
            if (field.empty()) {
                field = k;
                for (char& c : field)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
            }
            v.push_back({k, p + field});
        }
        return v;
    }();
    return rows;
}

// The info pairs of the metadata; values point into the metadata.
_AUDIOCAFINFO* cafBuildInfo(_AUDIOMETADATA* m) {
    if (!m) return nullptr;
    _AUDIOCAFINFO* t = AUDIOCAF_CreateInfoString(256);
    if (!t) return nullptr;
    for (const CafKeyRow& row : cafKeyRows()) {
        if (t->count >= t->capacity) break;
        if (!AUDIOMETADATA_ContainsField(m, row.field.c_str())) continue;
        const char* value = AUDIOMETADATA_GetMetaData(m, row.field.c_str());
        if (!value) continue;
        t->entries[t->count++] = {row.key.c_str(), value};
        t->bodySize += int64_t(row.key.size() + std::strlen(value)) + 2;
    }
    return t;
}

_AUDIOMETADATA* cafInfoToMetadata(const _AUDIOCAFINFO* info) {
    _AUDIOMETADATA* m = nullptr;
    for (int32_t i = 0; i < info->count; ++i) {
        const char* key = info->entries[i].key;
        const char* value = info->entries[i].value;
        if (!key || !value || !*key || !*value) continue;
        if (!m && !(m = AUDIOMETADATA_Create())) return nullptr;
        const char* field = key;
        for (const CafKeyRow& row : cafKeyRows())
            if (strcasecmp(row.key.c_str(), key) == 0) {
                field = row.field.c_str();
                break;
            }
        AUDIOMETADATA_SetMetaData(m, field, value);
    }
    return m;
}

bool cafSkip(_HFile* s, const _AUDIOCAFCHUNK& c) {
    const int64_t here = ZKIO_FilePosition(s);
    const int64_t size = ZKIO_FileSize(s);
    return c.size >= 0 && (size < 0 || c.size <= size - here) && ZKIO_Seek(s, here + c.size, 0);
}

_AUDIOMETADATA* cafMetaReadHandle(_HFile* stream, const char*) {
    if (!stream || !ZKIO_Seek(stream, 0, 0) || !AUDIOCAF_CheckFileHeader(stream)) return nullptr;
    _AUDIOCAFCHUNK c{};
    while (AUDIOCAF_ReadChunkHeader(stream, &c)) {
        if (c.type == AUDIOCAF_ID("info")) {
            _AUDIOCAFINFO* info = AUDIOCAF_ReadInfoStrings(stream, c.size);
            if (!info) return nullptr;
            _AUDIOMETADATA* m = cafInfoToMetadata(info);
            std::free(info);
            return m;
        }
        if (!cafSkip(stream, c)) break;
    }
    return nullptr;
}

_AUDIOMETADATA* cafMetaRead(const char* path, const char* params) {
    if (!path) return nullptr;
    _HFile* s = ZKIO_Open(path, "r[suppress_messages=1]");
    if (!s) return nullptr;
    _AUDIOMETADATA* m = cafMetaReadHandle(s, params);
    ZKIO_CloseFile(s);
    return m;
}

int cafMetaWriteHandle(_AUDIOMETADATA* metadata, _HFile* stream) {
    if (!stream || !ZKIO_Seek(stream, 0, 0) || !AUDIOCAF_CheckFileHeader(stream)) return 0;
    _AUDIOCAFCHUNK c{};
    int64_t freeAt = -1, freeSize = 0;
    int64_t infoAt = -1, infoEnd = -1;
    std::vector<int64_t> older; // info chunks that must not outlive the new one
    while (AUDIOCAF_ReadChunkHeader(stream, &c)) {
        const int64_t at = ZKIO_FilePosition(stream) - 12;
        if (c.type == AUDIOCAF_ID("free")) {
            freeAt = at, freeSize = c.size;
            // Tags written here before join the room: readers take the first info chunk.
            if (infoAt >= 0 && infoEnd == at) freeAt = infoAt, freeSize += at - infoAt;
            break;
        }
        if (c.type == AUDIOCAF_ID("data")) break;
        if (!cafSkip(stream, c)) return 0;
        if (c.type == AUDIOCAF_ID("info")) {
            infoAt = at, infoEnd = ZKIO_FilePosition(stream);
            older.push_back(at);
        }
    }
    _AUDIOCAFINFO* info = cafBuildInfo(metadata);
    if (!info) return 0;
    int ok = 1;
    const int64_t body = AUDIOCAF_InfoStringsSize(info);
    if (body == 0 && freeAt >= 0 && freeAt == infoAt) {
        // No tags left: the old ones become room again.
        ok = ZKIO_Seek(stream, freeAt, 0) && AUDIOCAF_WriteFreeChunk(stream, freeSize);
    } else if (body > 0) {
        const int64_t left = freeSize - body;
        // The rest of the room must hold a free chunk's header, or nothing.
        if (freeAt < 0 || left < 0 || (left > 0 && left < 12)) {
            ok = 0;
        } else {
            ok = ZKIO_Seek(stream, freeAt, 0) && AUDIOCAF_WriteInfoStrings(stream, info) &&
                 (left == 0 || AUDIOCAF_WriteFreeChunk(stream, left - 12));
        }
    }
    std::free(info);
    for (int64_t at : older)
        if (ok && at != freeAt) ok = AUDIOCAF_RetireChunk(stream, at);
    return ok;
}

int cafMetaWrite(_AUDIOMETADATA* metadata, const char* path) {
    if (!path) return 0;
    // Opened for update: the file stays whole when nothing fits.
    _HFile* s = ZKIO_Open(path, "u[suppress_messages=1]");
    if (!s) return 0;
    const int r = cafMetaWriteHandle(metadata, s);
    return ZKIO_CloseFile(s) && r ? 1 : 0;
}

int cafMetaUpdate(_AUDIOMETADATA* metadata, const char* source, const char* destination) {
    if (!source || !destination) return 0;
    _HFile* in = ZKIO_Open(source, "r[suppress_messages=1]");
    if (!in) return 0;
    _HFile* out = nullptr;
    _AUDIOCAFINFO* info = nullptr;
    bool ok = AUDIOCAF_CheckFileHeader(in) && (out = ZKIO_Open(destination, "w[suppress_messages=1]")) &&
              AUDIOCAF_WriteFileHeader(out) && (info = cafBuildInfo(metadata));
    bool done = false;
    _AUDIOCAFCHUNK c{};
    while (ok && !done && AUDIOCAF_ReadChunkHeader(in, &c)) {
        if (c.type == AUDIOCAF_ID("data")) {
            const int64_t p = ZKIO_FilePosition(out) + (AUDIOCAF_InfoStringsSize(info) > 0
                                                             ? 12 + AUDIOCAF_InfoStringsSize(info)
                                                             : 0);
            int64_t u = 4096;
            while (u < p + 28)
                u *= 2;
            ok = AUDIOCAF_WriteInfoStrings(out, info) && AUDIOCAF_WriteFreeChunk(out, u - p - 28) &&
                 AUDIOCAF_WriteChunkHeader(out, c.type, c.size);
            const int64_t rest = ZKIO_FileSize(in) - ZKIO_FilePosition(in);
            ok = ok && rest >= 0 && ZKIO_CopyDataFromHFileEx(out, in, rest) == rest;
            done = true;
        } else if (c.type == AUDIOCAF_ID("free") || c.type == AUDIOCAF_ID("info")) {
            ok = cafSkip(in, c);
        } else {
            const int64_t left = ZKIO_FileSize(in) - ZKIO_FilePosition(in);
            ok = c.size >= 0 && c.size <= left && AUDIOCAF_WriteChunkHeader(out, c.type, c.size) &&
                 ZKIO_CopyDataFromHFileEx(out, in, c.size) == c.size;
        }
    }
    std::free(info);
    ZKIO_CloseFile(in);
    if (out && !ZKIO_CloseFile(out)) ok = false;
    return ok && done ? 1 : 0;
}

int64_t cafMetaSize(_AUDIOMETADATA* metadata) {
    _AUDIOCAFINFO* info = cafBuildInfo(metadata);
    if (!info) return 0;
    const int64_t n = info->bodySize + 12;
    std::free(info);
    return n;
}

} // namespace

extern "C" {

const _AUDIOMETAFILTER CAFMetaFilter = {23,
                                        0x7,
                                        "CAF metadata filter",
                                        "CAF",
                                        cafMetaRead,
                                        cafMetaReadHandle,
                                        cafMetaWrite,
                                        cafMetaWriteHandle,
                                        cafMetaUpdate,
                                        cafMetaSize};

} // extern "C"
