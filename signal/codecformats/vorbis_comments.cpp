// Vorbis comments: the one mapping between comment names and metadata fields, pictures and
// chapters inside comments, OpusTags packets, the rewrite of an Ogg file's comment packet (the
// audio packets are copied as they are) and the Ogg Vorbis and Ogg Opus meta filters.
#include "zavokit/zk_base64.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_time.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_ogg.h"

#include <ogg/ogg.h>
#include <opus/opus.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

enum class Kind { Text, Key, Number, Year, Genre, Bpm };
enum Field {
    fArtist,
    fAlbum,
    fAlbumArtist,
    fTitle,
    fComposer,
    fGrouping,
    fTrack,
    fTotalTracks,
    fGenre,
    fDisc,
    fTotalDiscs,
    fComment,
    fBpm,
    fYear,
    fKeywords,
    fKey
};

struct Row {
    const char* names[3];
    Field field;
    const char* key; // for fKey
};

// Comment names in their writing order; the first name of a row is the one read most often.
const Row kRows[] = {
    {{"ARTIST"}, fArtist, nullptr},
    {{"ALBUM"}, fAlbum, nullptr},
    {{"ALBUMARTIST"}, fAlbumArtist, nullptr},
    {{"TITLE"}, fTitle, nullptr},
    {{"COMPOSER"}, fComposer, nullptr},
    {{"GROUPING"}, fGrouping, nullptr},
    {{"TRACKNUMBER"}, fTrack, nullptr},
    {{"TRACKTOTAL", "TOTALTRACKS"}, fTotalTracks, nullptr},
    {{"GENRE"}, fGenre, nullptr},
    {{"DISCNUMBER", "DISC"}, fDisc, nullptr},
    {{"DISCC", "DISCTOTAL"}, fTotalDiscs, nullptr},
    {{"COMMENT"}, fComment, nullptr},
    {{"BPM"}, fBpm, nullptr},
    {{"YEAR", "DATE"}, fYear, nullptr},
    {{"KEYWORDS"}, fKeywords, nullptr},
    {{"ARTISTSORT"}, fKey, "libmirva.metafield.artistsort"},
    {{"ALBUMSORT"}, fKey, "libmirva.metafield.albumsort"},
    {{"ALBUMARTISTSORT"}, fKey, "libmirva.metafield.albumartistsort"},
    {{"TITLESORT"}, fKey, "libmirva.metafield.titlesort"},
    {{"WORK"}, fKey, "libmirva.metafield.work"},
    {{"ORIGINALYEAR"}, fKey, "libmirva.metafield.originalyear"},
    {{"COMPOSERSORT"}, fKey, "libmirva.metafield.composersort"},
    {{"LYRICIST"}, fKey, "libmirva.metafield.lyricist"},
    {{"WRITER"}, fKey, "libmirva.metafield.writer"},
    {{"CONDUCTOR"}, fKey, "libmirva.metafield.conductor"},
    {{"REMIXER"}, fKey, "libmirva.metafield.remixer"},
    {{"ARRANGER"}, fKey, "libmirva.metafield.arranger"},
    {{"ENGINEER"}, fKey, "libmirva.metafield.engineer"},
    {{"PRODUCER"}, fKey, "libmirva.metafield.producer"},
    {{"DJMIXER"}, fKey, "libmirva.metafield.djmixer"},
    {{"MIXER"}, fKey, "libmirva.metafield.mixer"},
    {{"PUBLISHER", "LABEL"}, fKey, "libmirva.metafield.publisher"},
    {{"SUBTITLE"}, fKey, "libmirva.metafield.subtitle"},
    {{"DISCSUBTITLE"}, fKey, "libmirva.metafield.discsubtitle"},
    {{"COMPILATION"}, fKey, "libmirva.metafield.compilation"},
    {{"RATING"}, fKey, "libmirva.metafield.rating"},
    {{"MOOD"}, fKey, "libmirva.metafield.mood"},
    {{"MEDIA"}, fKey, "libmirva.metafield.media"},
    {{"CATALOGNUMBER"}, fKey, "libmirva.metafield.catalognumber"},
    {{"LANGUAGE"}, fKey, "libmirva.metafield.language"},
    {{"COPYRIGHT"}, fKey, "libmirva.metafield.copyright"},
    {{"LICENSE"}, fKey, "libmirva.metafield.license"},
    {{"DESCRIPTION"}, fKey, "libmirva.metafield.description"},
    {{"ISRC"}, fKey, "libmirva.metafield.isrc"},
    {{"EAN", "UPN"}, fKey, "libmirva.metafield.upn"},
    {{"ENCODEDBY", "ENCODED-BY", "ENCODER"}, fKey, "libmirva.metafield.encodedby"},
    {{"ENCODING", "ENCODERSETTINGS"}, fKey, "libmirva.metafield.encodersettings"},
    {{"WEBSITE"}, fKey, "libmirva.metafield.website"},
};

constexpr const char* kCoverMimeKey = "libmirva.metafield.coverartmime";
constexpr int kMaxPictureSide = 16384;

bool same(const char* a, const char* b) {
    return strcasecmp(a, b) == 0;
}

const Row* findRow(const char* name) {
    for (const Row& r : kRows)
        for (const char* n : r.names)
            if (n && same(n, name)) return &r;
    return nullptr;
}

// The first run of decimal digits, or 0 when there is none (or it overflows).
unsigned firstNumber(const char* text) {
    const char* p = text;
    while (*p && (*p < '0' || *p > '9'))
        ++p;
    unsigned long long v = 0;
    bool any = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        any = true;
        v = v * 10 + unsigned(*p - '0');
        if (v > 0xFFFFFFFFull) return 0;
    }
    return any ? unsigned(v) : 0;
}

int mimeKind(const char* mime) {
    if (!mime) return -1;
    if (same(mime, "image/jpeg") || same(mime, "image/jpg")) return 1;
    if (same(mime, "image/png")) return 0;
    return -1;
}

std::vector<uint8_t> base64(const char* text) {
    const size_t length = strlen(text);
    std::vector<uint8_t> out(length * 3 / 4 + 4);
    const int64_t n = ZKBASE64_DecodeVector(text, int64_t(length), out.data(), int64_t(out.size()));
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// A FLAC picture block: its image when every length lies inside the bytes.
void readPictureBlock(_AUDIOMETADATA* m, const std::vector<uint8_t>& b) {
    size_t at = 4;
    auto take32 = [&](uint32_t* v) {
        if (b.size() < 4 || at > b.size() - 4) return false;
        *v = be32(&b[at]);
        at += 4;
        return true;
    };
    uint32_t mimeLength = 0, descLength = 0, width = 0, height = 0, depth = 0, colours = 0, dataLength = 0;
    if (!take32(&mimeLength) || mimeLength > b.size() - at) return;
    const std::string mime(reinterpret_cast<const char*>(&b[at]), mimeLength);
    at += mimeLength;
    if (!take32(&descLength) || descLength > b.size() - at) return;
    at += descLength;
    if (!take32(&width) || !take32(&height) || !take32(&depth) || !take32(&colours) || !take32(&dataLength)) return;
    if (width > kMaxPictureSide || height > kMaxPictureSide || dataLength == 0 || dataLength > b.size() - at) return;
    AUDIOMETADATA_SetArtwork(m, &b[at], int64_t(dataLength), mimeKind(mime.c_str()));
}

void readChapter(_AUDIOMETADATA* m, const char* name, const char* value) {
    const char* p = name + 7;
    unsigned index = 0;
    int digits = 0;
    while (digits < 3 && *p >= '0' && *p <= '9') {
        index = index * 10 + unsigned(*p++ - '0');
        ++digits;
    }
    if (digits == 0) return;
    const size_t length = strlen(name);
    if (length >= 4 && same(name + length - 4, "NAME")) AUDIOMETADATA_SetChapterName(m, index, value);
    else AUDIOMETADATA_SetChapterTime(m, index, value);
}

void storeRow(_AUDIOMETADATA* m, const Row& r, const char* value) {
    switch (r.field) {
    case fArtist: AUDIOMETADATA_SetArtist(m, value); break;
    case fAlbum: AUDIOMETADATA_SetAlbumName(m, value); break;
    case fAlbumArtist: AUDIOMETADATA_SetAlbumArtist(m, value); break;
    case fTitle: AUDIOMETADATA_SetTitle(m, value); break;
    case fComposer: AUDIOMETADATA_SetComposer(m, value); break;
    case fGrouping: AUDIOMETADATA_SetGrouping(m, value); break;
    case fComment: AUDIOMETADATA_SetComments(m, value); break;
    case fKeywords: AUDIOMETADATA_SetKeywords(m, value); break;
    case fBpm: AUDIOMETADATA_SetBeatsPerMinuteStr(m, value); break;
    case fKey: AUDIOMETADATA_SetMetaData(m, r.key, value); break;
    case fGenre: {
        const int index = AUDIOMETADATA_GetGenreIndex(value);
        AUDIOMETADATA_SetGenre(m, index >= 0 && index < AUDIO_META_GENRES_COUNT ? AUDIO_META_GENRES_TABLE[index]
                                                                                 : value);
        break;
    }
    case fTrack:
    case fTotalTracks:
    case fDisc:
    case fTotalDiscs: {
        const unsigned n = firstNumber(value);
        if (n == 0) break;
        if (r.field == fTrack) AUDIOMETADATA_SetTrackNum(m, n);
        else if (r.field == fTotalTracks) AUDIOMETADATA_SetTotalAlbumTracks(m, n);
        else if (r.field == fDisc) AUDIOMETADATA_SetDiscNum(m, n);
        else AUDIOMETADATA_SetTotalAlbumDiscs(m, n);
        break;
    }
    case fYear: {
        const unsigned n = firstNumber(value);
        if (n > 1900) AUDIOMETADATA_SetYear(m, n);
        break;
    }
    }
}

const char* rowValue(_AUDIOMETADATA* m, const Row& r) {
    switch (r.field) {
    case fArtist: return AUDIOMETADATA_GetArtist(m);
    case fAlbum: return AUDIOMETADATA_GetAlbumName(m);
    case fAlbumArtist: return AUDIOMETADATA_GetAlbumArtist(m);
    case fTitle: return AUDIOMETADATA_GetTitle(m);
    case fComposer: return AUDIOMETADATA_GetComposer(m);
    case fGrouping: return AUDIOMETADATA_GetGrouping(m);
    case fTrack: return AUDIOMETADATA_GetTrackNumStr(m);
    case fTotalTracks: return AUDIOMETADATA_GetTotalAlbumTracksStr(m);
    case fGenre: return AUDIOMETADATA_GetGenre(m);
    case fDisc: return AUDIOMETADATA_GetDiscNumStr(m);
    case fTotalDiscs: return AUDIOMETADATA_GetTotalAlbumDiscsStr(m);
    case fComment: return AUDIOMETADATA_GetComments(m);
    case fBpm: return AUDIOMETADATA_GetBeatsPerMinuteStr(m);
    case fYear: return AUDIOMETADATA_GetYearStr(m);
    case fKeywords: return AUDIOMETADATA_GetKeywords(m);
    case fKey: return AUDIOMETADATA_GetMetaData(m, r.key);
    }
    return nullptr;
}

void put32be(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(uint8_t(x >> s));
}

void put32le(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 0; s < 32; s += 8)
        v.push_back(uint8_t(x >> s));
}

// Splits "name=value" and stores it; comments without "=" are skipped.
void addComment(_AUDIOMETADATA* m, const char* text, size_t length, bool* any) {
    const char* eq = static_cast<const char*>(memchr(text, '=', length));
    if (!eq) return;
    const std::string name(text, size_t(eq - text));
    const std::string value(eq + 1, length - size_t(eq - text) - 1);
    if (!AUDIOMETADATA_AddVorbisComment(m, name.c_str(), value.c_str()))
        ZKDEBUG_Error(-1, "Unsupported Vorbis Comment Tag: %s = %s", name.c_str(), value.c_str());
    else *any = true;
}

// ---- Rewriting the comment packet ----

enum class Codec { Vorbis, Opus };

bool writePage(_HFile* out, const ogg_page& page) {
    return ZKIO_WriteData(out, page.header, page.header_len) == page.header_len &&
           ZKIO_WriteData(out, page.body, page.body_len) == page.body_len;
}

bool flushAll(ogg_stream_state* os, _HFile* out) {
    ogg_page page;
    while (ogg_stream_flush(os, &page))
        if (!writePage(out, page)) return false;
    return true;
}

// Flushes every pending page; the number written, -1 when a write failed.
int flushCount(ogg_stream_state* os, _HFile* out) {
    ogg_page page;
    int n = 0;
    while (ogg_stream_flush(os, &page)) {
        if (!writePage(out, page)) return -1;
        ++n;
    }
    return n;
}

bool pageOutAll(ogg_stream_state* os, _HFile* out) {
    ogg_page page;
    while (ogg_stream_pageout(os, &page))
        if (!writePage(out, page)) return false;
    return true;
}

struct Link {
    ogg_stream_state in{};
    ogg_stream_state out{};
    vorbis_info vi{};
    vorbis_comment vc{};
    bool open = false;
    int64_t packetNo = 0;
    int64_t granule = 0;
    long previousBlock = -1;
    int request = 0; // 0 none, 1 completed pages, 2 flush

    void begin(int serial) {
        ogg_stream_init(&in, serial);
        ogg_stream_init(&out, serial);
        vorbis_info_init(&vi);
        vorbis_comment_init(&vc);
        open = true;
        packetNo = 0;
        granule = 0;
        previousBlock = -1;
        request = 0;
    }
    void end() {
        if (!open) return;
        ogg_stream_clear(&in);
        ogg_stream_clear(&out);
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
        open = false;
    }
    ~Link() { end(); }
};

enum class Copy { Done, Refused, Failed };

// Copies the input from byte `from` to its end page by page, unchanged, while every page is whole
// and gives a granule position to the packets that end on it. Refused: the rewrite must lay the
// pages out again (what was written is then overwritten).
Copy copyPages(_HFile* input, _HFile* output, int64_t from, uint32_t serial, uint32_t sequence) {
    if (!ZKIO_Seek(input, from, 0)) return Copy::Failed;
    bool first = true;
    std::vector<uint8_t> buffer(size_t(1) << 20);
    size_t have = 0;
    for (;;) {
        const int64_t n = ZKIO_ReadData(input, buffer.data() + have, int64_t(buffer.size() - have));
        if (n < 0) return Copy::Failed;
        have += size_t(n);
        size_t at = 0;
        while (have - at >= 27) {
            const uint8_t* p = buffer.data() + at;
            if (memcmp(p, "OggS", 4) != 0 || p[4] != 0) return Copy::Refused;
            const size_t segments = p[26];
            if (have - at < 27 + segments) break;
            size_t body = 0;
            bool ends = false;
            for (size_t i = 0; i < segments; ++i) {
                body += p[27 + i];
                ends = ends || p[27 + i] < 255;
            }
            if (have - at < 27 + segments + body) break;
            int64_t granule = 0;
            for (int i = 7; i >= 0; --i)
                granule = granule << 8 | p[6 + i];
            if (granule == -1 && ends) return Copy::Refused;
            // The first page copied must follow the new header pages.
            if (first) {
                const uint32_t pageSerial = uint32_t(p[14]) | uint32_t(p[15]) << 8 | uint32_t(p[16]) << 16 |
                                            uint32_t(p[17]) << 24;
                const uint32_t pageNo = uint32_t(p[18]) | uint32_t(p[19]) << 8 | uint32_t(p[20]) << 16 |
                                        uint32_t(p[21]) << 24;
                if (pageSerial != serial || pageNo != sequence) return Copy::Refused;
                first = false;
            }
            at += 27 + segments + body;
        }
        if (at > 0 && ZKIO_WriteData(output, buffer.data(), int64_t(at)) != int64_t(at)) return Copy::Failed;
        memmove(buffer.data(), buffer.data() + at, have - at);
        have -= at;
        if (n == 0) return have == 0 ? Copy::Done : Copy::Refused;
    }
}

// fast: once the new headers fill as many pages as the old ones, the rest is copied unchanged.
bool rewritePages(Codec codec, const std::vector<uint8_t>& comment, _HFile* input, _HFile* output, bool fast,
                  bool* refused) {
    if (!ZKIO_Seek(input, 0, 0) || !ZKIO_Seek(output, 0, 0)) return false;
    const int64_t headers = codec == Codec::Vorbis ? 3 : 2;
    int64_t consumed = 0;
    int inputHeaderPages = 0;
    int outputHeaderPages = 0;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    struct SyncGuard {
        ogg_sync_state* s;
        ~SyncGuard() { ogg_sync_clear(s); }
    } guard{&sync};
    Link link;
    int links = 0;
    ogg_page page;
    ogg_packet op;
    for (;;) {
        const int got = ogg_sync_pageout(&sync, &page);
        if (got < 0) {
            ZKDEBUG_Error(-1, "Ogg comment rewrite: damaged page in the input");
            return false;
        }
        if (got == 0) {
            char* buffer = ogg_sync_buffer(&sync, 8192);
            const int64_t n = buffer ? ZKIO_ReadData(input, buffer, 8192) : -1;
            if (n < 0) return false;
            if (n > 0) {
                ogg_sync_wrote(&sync, long(n));
                continue;
            }
            // The end of the input.
            if (link.open) {
                if (link.packetNo < headers) return false;
                return flushAll(&link.out, output) && ZKIO_Truncate(output, -1);
            }
            return links > 0 && ZKIO_Truncate(output, -1);
        }
        if (!link.open) {
            link.begin(ogg_page_serialno(&page));
            ++links;
        }
        if (ogg_stream_pagein(&link.in, &page) != 0) {
            ZKDEBUG_Error(-1, "Ogg comment rewrite: a page of another stream inside a link");
            return false;
        }
        consumed += page.header_len + page.body_len;
        const bool inHeaders = links == 1 && link.packetNo < headers;
        if (inHeaders) ++inputHeaderPages;
        for (;;) {
            const int r = ogg_stream_packetout(&link.in, &op);
            if (r == 0) break;
            if (r < 0) {
                ZKDEBUG_Error(-1, "Ogg comment rewrite: a packet is missing in the input");
                return false;
            }
            if (link.packetNo < headers) {
                if (codec == Codec::Vorbis && vorbis_synthesis_headerin(&link.vi, &link.vc, &op) != 0) {
                    ZKDEBUG_Error(-1, "Ogg comment rewrite: not a Vorbis header");
                    return false;
                }
                if (codec == Codec::Opus && link.packetNo == 0 && (op.bytes < 8 || memcmp(op.packet, "OpusHead", 8)))
                    return false;
                ogg_packet replaced = op;
                if (link.packetNo == 1 && links == 1) {
                    replaced.packet = const_cast<unsigned char*>(comment.data());
                    replaced.bytes = long(comment.size());
                    replaced.granulepos = 0;
                    replaced.packetno = 1;
                }
                if (ogg_stream_packetin(&link.out, &replaced) != 0) return false;
                // The first header stands alone on the first page; audio starts on a new page.
                if (link.packetNo == 0 || link.packetNo == headers - 1) {
                    const int pages = flushCount(&link.out, output);
                    if (pages < 0) return false;
                    if (links == 1) outputHeaderPages += pages;
                }
                ++link.packetNo;
                // Nothing of the audio on the last header page: the rest may go across unchanged.
                if (fast && links == 1 && link.packetNo == headers && inHeaders &&
                    link.in.lacing_returned == link.in.lacing_fill && outputHeaderPages == inputHeaderPages &&
                    !ogg_page_eos(&page)) {
                    const Copy c = copyPages(input, output, consumed, uint32_t(link.out.serialno),
                                             uint32_t(link.out.pageno));
                    if (c == Copy::Done) return ZKIO_Truncate(output, -1) != 0;
                    if (c == Copy::Failed) return false;
                    *refused = true;
                    return false;
                }
                continue;
            }
            if (codec == Codec::Vorbis) {
                const long block = vorbis_packet_blocksize(&link.vi, &op);
                if (block > 0) {
                    if (link.previousBlock > 0) link.granule += (link.previousBlock + block) / 4;
                    link.previousBlock = block;
                }
            } else {
                const int n = opus_packet_get_nb_samples(op.packet, opus_int32(op.bytes), 48000);
                if (n > 0) link.granule += n;
            }
            if (link.request == 2 && !flushAll(&link.out, output)) return false;
            if (link.request == 1 && !pageOutAll(&link.out, output)) return false;
            if (op.granulepos == -1) {
                op.granulepos = link.granule;
                link.request = 0;
            } else {
                // The file's own position wins; one below the running count ends a page early.
                link.request = op.granulepos < link.granule ? 2 : 1;
                link.granule = op.granulepos;
            }
            if (ogg_stream_packetin(&link.out, &op) != 0) return false;
            ++link.packetNo;
        }
        if (ogg_page_eos(&page)) {
            if (link.packetNo < headers) return false;
            if (!flushAll(&link.out, output)) return false;
            link.end();
        }
    }
}

// Rewrites into destination; a null source rewrites destination through a temporary that is
// copied back (and the destination cut) only when the rewrite succeeded.
// The pages copied unchanged after the new headers when that is possible, else laid out again.
bool rewrite(Codec codec, const std::vector<uint8_t>& comment, _HFile* input, _HFile* output) {
    bool refused = false;
    if (rewritePages(codec, comment, input, output, true, &refused)) return true;
    return refused && rewritePages(codec, comment, input, output, false, &refused);
}

int replaceComments(Codec codec, const std::vector<uint8_t>& comment, _HFile* source, _HFile* destination) {
    if (!destination) return 0;
    if (source) return rewrite(codec, comment, source, destination) ? 1 : 0;
    _HFile* temp = ZKIO_CreateTempFileEx(codec == Codec::Vorbis ? ".ogg" : ".opus");
    if (!temp) return 0;
    bool ok = rewrite(codec, comment, destination, temp);
    if (ok) {
        const int64_t length = ZKIO_FilePosition(temp);
        ok = length > 0 && ZKIO_Seek(destination, 0, 0) &&
             ZKIO_CopyHFileToHFileEx(temp, destination, 0, length) == length && ZKIO_Truncate(destination, length);
    }
    ZKIO_CloseFile(temp);
    return ok ? 1 : 0;
}

int collect(void* user, const char* name, const char* value) {
    auto* list = static_cast<std::vector<std::string>*>(user);
    list->push_back(std::string(name) + "=" + value);
    return 1;
}

std::vector<uint8_t> vorbisCommentPacket(_AUDIOMETADATA* metadata, bool* ok) {
    std::vector<std::string> list;
    AUDIOVORBIS_EmitCommonFields(metadata, collect, &list);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "libmirva: vorbisenc");
    for (const std::string& c : list)
        vorbis_comment_add(&vc, c.c_str());
    ogg_packet op;
    std::vector<uint8_t> out;
    *ok = vorbis_commentheader_out(&vc, &op) == 0;
    if (*ok) {
        out.assign(op.packet, op.packet + op.bytes);
        ogg_packet_clear(&op);
    }
    vorbis_comment_clear(&vc);
    return out;
}

std::vector<uint8_t> opusTagsPacket(_AUDIOMETADATA* metadata) {
    std::vector<std::string> list;
    AUDIOVORBIS_EmitCommonFields(metadata, collect, &list);
    static const char vendor[] = "libmirva: opusenc";
    std::vector<uint8_t> out = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's'};
    put32le(out, uint32_t(sizeof vendor - 1));
    out.insert(out.end(), vendor, vendor + sizeof vendor - 1);
    put32le(out, uint32_t(list.size()));
    for (const std::string& c : list) {
        put32le(out, uint32_t(c.size()));
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

// ---- libvorbisfile over a stream ----

size_t vfRead(void* ptr, size_t size, size_t count, void* handle) {
    if (size == 0 || count == 0) return 0;
    const int64_t n = ZKIO_ReadData(static_cast<_HFile*>(handle), ptr, int64_t(size * count));
    return n > 0 ? size_t(n) / size : 0;
}

int vfSeek(void* handle, ogg_int64_t offset, int whence) {
    return ZKIO_Seek(static_cast<_HFile*>(handle), offset, whence) ? 0 : -1;
}

long vfTell(void* handle) {
    return long(ZKIO_FilePosition(static_cast<_HFile*>(handle)));
}

_AUDIOMETADATA* oggReadHandle(_HFile* stream, const char*) {
    if (!stream || !ZKIO_Seek(stream, 0, 0)) return nullptr;
    OggVorbis_File vf;
    const ov_callbacks cb = {vfRead, vfSeek, nullptr, vfTell};
    if (ov_open_callbacks(stream, &vf, nullptr, 0, cb) != 0) return nullptr;
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    bool any = false;
    if (const vorbis_comment* vc = ov_comment(&vf, -1)) {
        for (int i = 0; i < vc->comments; ++i)
            if (vc->user_comments[i] && vc->comment_lengths[i] > 0)
                addComment(m, vc->user_comments[i], size_t(vc->comment_lengths[i]), &any);
    }
    ov_clear(&vf);
    if (!any || AUDIOMETADATA_NumFields(m) <= 0) {
        AUDIOMETADATA_Destroy(m);
        return nullptr;
    }
    return m;
}

_AUDIOMETADATA* oggReadPath(const char* path, const char* parameters) {
    _HFile* s = path ? ZKIO_Open(path, "r") : nullptr;
    if (!s) return nullptr;
    _AUDIOMETADATA* m = oggReadHandle(s, parameters);
    ZKIO_CloseFile(s);
    return m;
}

_AUDIOMETADATA* opusReadPath(const char* path, const char* parameters) {
    _HFile* s = path ? ZKIO_Open(path, "r") : nullptr;
    if (!s) return nullptr;
    _AUDIOMETADATA* m = AUDIOOPUS_ReadCommentPacket(s, parameters);
    ZKIO_CloseFile(s);
    return m;
}

// A named file is opened without truncation: the rewrite reads what it holds.
int writePath(_AUDIOMETADATA* m, const char* path, int (*replace)(_AUDIOMETADATA*, _HFile*, _HFile*)) {
    _HFile* s = path ? ZKIO_Open(path, "u") : nullptr;
    if (!s) return 0;
    const int ok = replace(m, nullptr, s);
    const int closed = ZKIO_CloseFile(s);
    return ok && closed ? 1 : 0;
}

int oggWritePath(_AUDIOMETADATA* m, const char* path) {
    return writePath(m, path, AUDIOVORBIS_ReplaceCommentPacket);
}
int opusWritePath(_AUDIOMETADATA* m, const char* path) {
    return writePath(m, path, AUDIOOPUS_ReplaceCommentPacket);
}
int oggWriteHandle(_AUDIOMETADATA* m, _HFile* s) {
    return AUDIOVORBIS_ReplaceCommentPacket(m, nullptr, s);
}
int opusWriteHandle(_AUDIOMETADATA* m, _HFile* s) {
    return AUDIOOPUS_ReplaceCommentPacket(m, nullptr, s);
}

int update(_AUDIOMETADATA* m, const char* source, const char* destination,
           int (*replace)(_AUDIOMETADATA*, _HFile*, _HFile*)) {
    if (!source || !destination) return 0;
    _HFile* in = ZKIO_Open(source, "r");
    if (!in) return 0;
    _HFile* out = ZKIO_Open(destination, "w[suppress_messages=1]");
    if (!out) {
        ZKIO_CloseFile(in);
        return 0;
    }
    const int ok = replace(m, in, out);
    ZKIO_CloseFile(in);
    const int closed = ZKIO_CloseFile(out);
    return ok && closed ? 1 : 0;
}

int oggUpdate(_AUDIOMETADATA* m, const char* source, const char* destination) {
    return update(m, source, destination, AUDIOVORBIS_ReplaceCommentPacket);
}
int opusUpdate(_AUDIOMETADATA* m, const char* source, const char* destination) {
    return update(m, source, destination, AUDIOOPUS_ReplaceCommentPacket);
}

} // namespace

extern "C" {

int AUDIOMETADATA_AddVorbisComment(_AUDIOMETADATA* m, const char* name, const char* value) {
    if (!m) return 0;
    if (!name || !value || !*name) return 1;
    if (const Row* r = findRow(name)) {
        storeRow(m, *r, value);
        return 1;
    }
    if (same(name, "COVERARTMIME")) {
        AUDIOMETADATA_SetMetaData(m, kCoverMimeKey, value);
    } else if (same(name, "COVERART")) {
        const std::vector<uint8_t> image = base64(value);
        if (!image.empty())
            AUDIOMETADATA_SetArtwork(m, image.data(), int64_t(image.size()),
                                     mimeKind(AUDIOMETADATA_GetMetaData(m, kCoverMimeKey)));
    } else if (same(name, "METADATA_BLOCK_PICTURE")) {
        readPictureBlock(m, base64(value));
    } else if (strncasecmp(name, "CHAPTER", 7) == 0) {
        readChapter(m, name, value);
    } else {
        AUDIOMETADATA_SetExtra(m, name, value);
    }
    return 1;
}

int AUDIOVORBIS_EmitCommonFields(_AUDIOMETADATA* m, AUDIOVORBIS_EmitFn emit, void* user) {
    if (!m || !emit) return 0;
    bool ok = true;
    for (const Row& r : kRows) {
        const char* value = rowValue(m, r);
        if (!value) continue;
        for (const char* n : r.names)
            if (n) ok = emit(user, n, value) != 0 && ok;
    }
    const int extras = AUDIOMETADATA_GetExtraCount(m);
    if (extras > 0) {
        std::vector<const char*> names(size_t(extras), nullptr);
        const int n = AUDIOMETADATA_GetExtraNames(m, names.data(), extras);
        std::vector<std::string> copies;
        for (int i = 0; i < n; ++i)
            if (names[size_t(i)]) copies.emplace_back(names[size_t(i)]);
        for (const std::string& name : copies)
            if (const char* v = AUDIOMETADATA_GetExtra(m, name.c_str())) ok = emit(user, name.c_str(), v) != 0 && ok;
    }
    const unsigned last = AUDIOMETADATA_GetChaperLastIndex(m);
    for (unsigned i = 1; i <= last; ++i) {
        double seconds = 0;
        const char* chapter = AUDIOMETADATA_GetChapter(m, i, &seconds);
        if (!chapter) continue;
        char name[32];
        std::snprintf(name, sizeof name, "CHAPTER%03uNAME", i);
        if (!emit(user, name, chapter)) {
            ok = false;
            continue;
        }
        char time[16];
        std::snprintf(name, sizeof name, "CHAPTER%03u", i);
        if (!ZKUTILS_TimeInSecondsToString(seconds, time, sizeof time)) time[0] = '\0';
        ok = emit(user, name, time) != 0 && ok;
    }
    int64_t length = 0;
    int kind = -1;
    const void* art = ok && AUDIOMETADATA_HasArtwork(m) ? AUDIOMETADATA_GetArtwork(m, &length, &kind) : nullptr;
    if (art && length > 0 && length < 0x7FFFFFFF) {
        const char* mime = kind == 0 ? "image/png" : kind == 1 ? "image/jpeg" : "image/";
        std::vector<uint8_t> block;
        put32be(block, 3);
        put32be(block, uint32_t(strlen(mime)));
        block.insert(block.end(), mime, mime + strlen(mime));
        for (int i = 0; i < 5; ++i)
            put32be(block, 0); // description length, width, height, depth, colours
        put32be(block, uint32_t(length));
        const auto* bytes = static_cast<const uint8_t*>(art);
        block.insert(block.end(), bytes, bytes + length);
        std::vector<char> text(size_t(ZKBASE64_EncodedSize(int64_t(block.size()))));
        if (ZKBASE64_EncodeVector(block.data(), int64_t(block.size()), text.data(), int64_t(text.size())) < 0)
            return 0;
        ok = emit(user, "METADATA_BLOCK_PICTURE", text.data()) != 0 && ok;
    }
    return ok ? 1 : 0;
}

int AUDIOVORBIS_ReplaceCommentPacket(_AUDIOMETADATA* m, _HFile* source, _HFile* destination) {
    if (!m || !destination) return 0;
    try {
        bool ok = false;
        const std::vector<uint8_t> packet = vorbisCommentPacket(m, &ok);
        if (!ok) {
            ZKDEBUG_Error(-1, "AUDIOVORBIS_ReplaceCommentPacket: cannot build the comment packet");
            return 0;
        }
        return replaceComments(Codec::Vorbis, packet, source, destination);
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOVORBIS_ReplaceCommentPacket: out of memory");
        return 0;
    }
}

int AUDIOOPUS_ReplaceCommentPacket(_AUDIOMETADATA* m, _HFile* source, _HFile* destination) {
    if (!m || !destination) return 0;
    try {
        return replaceComments(Codec::Opus, opusTagsPacket(m), source, destination);
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOOPUS_ReplaceCommentPacket: out of memory");
        return 0;
    }
}

_AUDIOMETADATA* AUDIOOPUS_ReadCommentPacket(_HFile* stream, const char*) {
    if (!stream || !ZKIO_Seek(stream, 0, 0)) return nullptr;
    try {
        ogg_sync_state sync;
        ogg_sync_init(&sync);
        ogg_stream_state os{};
        bool started = false;
        int packets = 0;
        std::vector<uint8_t> tags;
        bool found = false;
        ogg_page page;
        ogg_packet op;
        while (!found) {
            const int got = ogg_sync_pageout(&sync, &page);
            if (got < 0) continue;
            if (got == 0) {
                char* buffer = ogg_sync_buffer(&sync, 8192);
                const int64_t n = buffer ? ZKIO_ReadData(stream, buffer, 8192) : -1;
                if (n <= 0) break;
                ogg_sync_wrote(&sync, long(n));
                // The comment packet sits in the first pages: give up on a stream without one.
                if (packets < 2 && ZKIO_FilePosition(stream) > (int64_t(64) << 20)) break;
                continue;
            }
            if (!started) {
                ogg_stream_init(&os, ogg_page_serialno(&page));
                started = true;
            }
            if (ogg_page_serialno(&page) != os.serialno) continue;
            ogg_stream_pagein(&os, &page);
            while (!found && ogg_stream_packetout(&os, &op) == 1) {
                if (++packets == 2) {
                    tags.assign(op.packet, op.packet + op.bytes);
                    found = true;
                }
            }
        }
        if (started) ogg_stream_clear(&os);
        ogg_sync_clear(&sync);
        if (!found || tags.size() <= 15 || memcmp(tags.data(), "OpusTags", 8) != 0) return nullptr;
        auto le32 = [&](size_t at) {
            return uint32_t(tags[at]) | uint32_t(tags[at + 1]) << 8 | uint32_t(tags[at + 2]) << 16 |
                   uint32_t(tags[at + 3]) << 24;
        };
        const uint64_t vendor = le32(8);
        if (16 + vendor > tags.size()) return nullptr;
        const uint32_t count = le32(size_t(12 + vendor));
        size_t at = size_t(16 + vendor);
        _AUDIOMETADATA* m = AUDIOMETADATA_Create();
        bool any = false;
        for (uint32_t i = 0; i < count; ++i) {
            if (tags.size() - at < 4) break;
            const uint32_t length = le32(at);
            at += 4;
            if (length == 0xFFFFFFFFu || length > tags.size() - at) break;
            addComment(m, reinterpret_cast<const char*>(&tags[at]), length, &any);
            at += length;
        }
        if (!any || AUDIOMETADATA_NumFields(m) <= 0) {
            AUDIOMETADATA_Destroy(m);
            return nullptr;
        }
        return m;
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOOPUS_ReadCommentPacket: out of memory");
        return nullptr;
    }
}

int AUDIOOPUS_comment_init(char** comments, int* length, const char* vendor) {
    if (!comments || !length) return 0;
    const size_t vendorLength = vendor ? strlen(vendor) : 0;
    const size_t size = 8 + 4 + vendorLength + 4;
    auto* p = static_cast<char*>(malloc(size));
    *comments = p;
    *length = 0;
    if (!p) {
        ZKDEBUG_Error(-1, "AUDIOOPUS_comment_init: out of memory");
        return 0;
    }
    memcpy(p, "OpusTags", 8);
    const uint32_t v = uint32_t(vendorLength);
    for (int i = 0; i < 4; ++i)
        p[8 + i] = char(v >> (8 * i));
    if (vendorLength) memcpy(p + 12, vendor, vendorLength);
    memset(p + 12 + vendorLength, 0, 4);
    *length = int(size);
    return 1;
}

int AUDIOOPUS_comment_add(char** comments, int* length, const char* tag, const char* value) {
    if (!comments || !*comments || !length || *length < 16 || !value) return 0;
    char* p = *comments;
    const uint32_t vendorLength = uint32_t(uint8_t(p[8])) | uint32_t(uint8_t(p[9])) << 8 |
                                  uint32_t(uint8_t(p[10])) << 16 | uint32_t(uint8_t(p[11])) << 24;
    const size_t tagLength = tag ? strlen(tag) + 1 : 0;
    const size_t valueLength = strlen(value);
    const size_t add = tagLength + valueLength;
    if (add > 0x7FFFFFF0u - size_t(*length) - 4) return 0;
    auto* grown = static_cast<char*>(realloc(p, size_t(*length) + 4 + add));
    if (!grown) {
        ZKDEBUG_Error(-1, "AUDIOOPUS_comment_add: out of memory");
        free(p);
        *comments = nullptr;
        *length = 0;
        return 0;
    }
    p = grown;
    char* at = p + *length;
    for (int i = 0; i < 4; ++i)
        at[i] = char(uint32_t(add) >> (8 * i));
    if (tag) {
        memcpy(at + 4, tag, tagLength - 1);
        at[4 + tagLength - 1] = '=';
    }
    memcpy(at + 4 + tagLength, value, valueLength);
    char* countAt = p + 12 + vendorLength;
    uint32_t count = uint32_t(uint8_t(countAt[0])) | uint32_t(uint8_t(countAt[1])) << 8 |
                     uint32_t(uint8_t(countAt[2])) << 16 | uint32_t(uint8_t(countAt[3])) << 24;
    ++count;
    for (int i = 0; i < 4; ++i)
        countAt[i] = char(count >> (8 * i));
    *comments = p;
    *length += int(4 + add);
    return 1;
}

int AUDIOOPUS_comment_pad(char** comments, int* length, int amount) {
    if (!comments || !*comments || !length) return 0;
    if (amount <= 0) return 1;
    const int64_t target = (int64_t(amount) + *length + 255) / 255 * 255 - 1;
    if (target <= *length) return 1;
    if (target > 0x7FFFFFF0) return 0;
    auto* grown = static_cast<char*>(realloc(*comments, size_t(target)));
    if (!grown) {
        ZKDEBUG_Error(-1, "AUDIOOPUS_comment_pad: out of memory");
        free(*comments);
        *comments = nullptr;
        *length = 0;
        return 0;
    }
    memset(grown + *length, 0, size_t(target - *length));
    *comments = grown;
    *length = int(target);
    return 1;
}

const _AUDIOMETAFILTER OggMetaFilter = {14,           7,         "Vorbis/Ogg metadata filter", "VORBISOGG",
                                        oggReadPath,  oggReadHandle, oggWritePath,          oggWriteHandle,
                                        oggUpdate,    nullptr};
const _AUDIOMETAFILTER OpusOggMetaFilter = {15,
                                            7,
                                            "Opus/Ogg metadata filter",
                                            "OPUSOGG",
                                            opusReadPath,
                                            AUDIOOPUS_ReadCommentPacket,
                                            opusWritePath,
                                            opusWriteHandle,
                                            opusUpdate,
                                            nullptr};

} // extern "C"
