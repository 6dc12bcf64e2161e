// CD master filesets: the PQ descriptor's track table, the CD-TEXT reader and the region filter
// that presents the tracks (and optionally their pregaps) as regions.
#include "formats/ddp_internal.h"
#include "regions/region_filter_internal.h"

#include "zavokit/zk_io.h"
#include "zavokit/zk_settings.h"
#include "zavosignal/audio_region.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

struct _AUDIOCDTEXT {
    // title, performer, songwriter, composer, arranger, message, genre
    char text[100][7][AUDIODDP_TEXT_SIZE];
};

namespace zavo::ddpregions {

namespace {

constexpr size_t kEntryBytes = 64;
constexpr size_t kPackBytes = 18;
constexpr int kMaxText = AUDIODDP_TEXT_SIZE - 1;

// A two-digit number: missing (-1) unless its first character is a digit.
int twoDigits(const uint8_t* p) {
    if (p[0] < '0' || p[0] > '9') return -1;
    return 10 * (p[0] - '0') + (p[1] >= '0' && p[1] <= '9' ? p[1] - '0' : 0);
}

double timeOf(const uint8_t* entry) {
    const int minutes = std::max(twoDigits(entry + 10), 0);
    const int seconds = std::max(twoDigits(entry + 12), 0);
    const int frames = std::max(twoDigits(entry + 14), 0);
    return seconds + 60.0 * minutes + frames / 75.0;
}

void isrcOf(const uint8_t* entry, char* out, size_t size) {
    std::string text(reinterpret_cast<const char*>(entry + 20), 12);
    text.resize(strnlen(text.c_str(), text.size()));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    std::snprintf(out, size, "%s", text.c_str());
}

int parseTracks(const std::vector<uint8_t>& bytes, _AUDIODDPTRACK** out) {
    const size_t entries = bytes.size() / kEntryBytes;
    if (entries == 0) return 0;
    std::vector<_AUDIODDPTRACK> tracks;
    tracks.reserve(entries);
    bool open = false;
    _AUDIODDPTRACK current{};
    bool havePregap = false;
    int pregapNumber = 0;
    double pregapTime = 0;
    char pregapIsrc[16] = {};
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* e = bytes.data() + i * kEntryBytes;
        if (std::memcmp(e, "VVVS", 4) != 0) continue;
        const double time = timeOf(e);
        if (e[4] == 'A' && e[5] == 'A') {
            if (open) {
                current.end = time;
                tracks.push_back(current);
                open = false;
            }
            break;
        }
        const int index = twoDigits(e + 6);
        const int number = std::max(twoDigits(e + 4), 0);
        if (index == 0) {
            havePregap = true;
            pregapNumber = number;
            pregapTime = time;
            isrcOf(e, pregapIsrc, sizeof pregapIsrc);
        } else if (index == 1) {
            if (open) {
                current.end = time;
                tracks.push_back(current);
            }
            current = _AUDIODDPTRACK{};
            current.number = uint32_t(number);
            current.start = time;
            current.end = -1;
            isrcOf(e, current.isrc, sizeof current.isrc);
            const bool samePregap = havePregap && pregapNumber == number;
            current.pregapStart = samePregap && pregapTime >= 0 && pregapTime < time ? pregapTime : -1;
            if (!current.isrc[0] && samePregap && pregapIsrc[0])
                std::snprintf(current.isrc, sizeof current.isrc, "%s", pregapIsrc);
            havePregap = false;
            pregapIsrc[0] = '\0';
            open = true;
        }
    }
    if (open) {
        current.end = -1;
        tracks.push_back(current);
    }
    if (tracks.empty()) return 0;
    auto* array = static_cast<_AUDIODDPTRACK*>(std::malloc(tracks.size() * sizeof(_AUDIODDPTRACK)));
    if (!array) return 0;
    std::memcpy(array, tracks.data(), tracks.size() * sizeof(_AUDIODDPTRACK));
    *out = array;
    return int(tracks.size());
}

constexpr const char* kGenres[] = {"Adult Contemporary", "Alternative Rock", "Childrens Music", "Classical",
                                   "Contemporary Christian", "Country", "Dance", "Easy Listening", "Erotic",
                                   "Folk", "Gospel", "Hip Hop", "Jazz", "Latin", "Musical", "New Age",
                                   "Opera", "Operetta", "Pop Music", "Rap", "Reggae", "Rock Music",
                                   "Rhythm & Blues", "Sound Effects", "Spoken Word"};

void append(char* text, uint8_t c) {
    const size_t n = strnlen(text, AUDIODDP_TEXT_SIZE);
    if (n < size_t(kMaxText)) {
        text[n] = char(c);
        text[n + 1] = '\0';
    }
}

void readCdText(const uint8_t* data, size_t size, _AUDIOCDTEXT& cd) {
    const size_t packs = size / kPackBytes;
    for (int kind = 0; kind < 6; ++kind) {
        const uint8_t type = uint8_t(0x80 + kind);
        int running = -1;
        bool done = false;
        for (size_t i = 0; i < packs && !done; ++i) {
            const uint8_t* p = data + i * kPackBytes;
            if (p[0] != type) continue;
            if (running < 0 || p[1] != running) {
                if (p[1] >= 100) break;
                running = p[1];
            }
            for (int b = 0; b < 12; ++b) {
                const uint8_t c = p[4 + b];
                if (c == 0) {
                    if (++running >= 100) {
                        done = true;
                        break;
                    }
                } else {
                    append(cd.text[running][kind], c);
                }
            }
        }
    }
    // Genre: a code in the first pack, text after it, continued by later packs.
    bool first = true, ended = false;
    int code = 0;
    char* genre = cd.text[0][6];
    for (size_t i = 0; i < packs && !ended; ++i) {
        const uint8_t* p = data + i * kPackBytes;
        if (p[0] != 0x87) continue;
        int from = 4;
        if (first) {
            code = (p[4] << 8) | p[5];
            from = 6;
            first = false;
        }
        for (int b = from; b < 16; ++b) {
            if (p[b] == 0) {
                ended = true;
                break;
            }
            append(genre, p[b]);
        }
    }
    if (!genre[0] && code >= 2 && code <= 26) std::snprintf(genre, AUDIODDP_TEXT_SIZE, "%s", kGenres[code - 2]);
}

const char* albumText(const _AUDIOCDTEXT* cd, int kind) {
    return cd ? cd->text[0][kind] : "";
}

const char* trackText(const _AUDIOCDTEXT* cd, int track, int kind) {
    return cd && track >= 0 && track < 100 ? cd->text[track][kind] : "";
}

// ---- region filter -------------------------------------------------------------------------------

struct Reader {
    _AUDIODDPTRACK* tracks = nullptr;
    int count = 0;
    int64_t regions = 0;
    int current = 0;
    _AUDIOCDTEXT* cdText = nullptr;
    double rate = 0;
    int64_t lengthFrames = 0;
    bool pregaps = false;
    bool pregapDelivered = false;

    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() {
        AUDIOCDTEXT_Destroy(cdText);
        AUDIORGNddp_FreeTracks(tracks);
    }
    bool bounded() const { return rate > 0 && lengthFrames > 0; }
    bool startsInside(const _AUDIODDPTRACK& t) const {
        return !bounded() || std::llround(t.start * rate) < lengthFrames;
    }
    double lengthSeconds() const { return double(lengthFrames) / rate; }
};

void countRegionsOf(Reader& r) {
    r.pregaps = ZKSETTINGS_GetBoolEx(nullptr, "app.zavoaudio.import.ddp.pregap_markers=[0]");
    r.regions = 0;
    for (int i = 0; i < r.count; ++i) {
        if (!r.startsInside(r.tracks[i])) continue;
        r.regions += 1 + (r.pregaps && r.tracks[i].pregapStart > 0 ? 1 : 0);
    }
}

void* openFromPq(const char* path) {
    auto* r = new (std::nothrow) Reader;
    if (!r) return nullptr;
    r->count = AUDIORGNddp_ParseTracks(path, &r->tracks);
    if (r->count <= 0) {
        delete r;
        return nullptr;
    }
    return r;
}

void* ddpOpenFile(const char* name, const char* /*params*/) {
    try {
        auto* r = static_cast<Reader*>(openFromPq(name));
        if (r) countRegionsOf(*r);
        return r;
    } catch (...) {
        return nullptr;
    }
}

void* ddpOpenStream(_HFile* stream, const char* /*params*/) {
    try {
        const char* name = ZKIO_GetFileName(stream);
        if (!name || !AUDIODDP_IsImageUrl(name)) return nullptr;
        const zavo::ddp::SplitName split = zavo::ddp::splitName(name);
        _AUDIODDPIMAGE image;
        if (AUDIODDP_Resolve(split.inner.c_str(), &image) != AUDIODDP_OK || !image.pqPath[0]) return nullptr;
        auto* r = static_cast<Reader*>(openFromPq(image.pqPath));
        if (!r) return nullptr;
        const int bytesPerFrame = image.numChannels * image.bitsPerSample / 8;
        if (bytesPerFrame > 0) {
            const int64_t size = ZKIO_FileSizeOnDiskEx(image.streamPath, 2);
            r->rate = image.sampleRate;
            r->lengthFrames = size > 0 ? size / bytesPerFrame : 0;
        }
        countRegionsOf(*r);
        if (image.cdTextPath[0]) r->cdText = AUDIOCDTEXT_OpenFile(image.cdTextPath);
        return r;
    } catch (...) {
        return nullptr;
    }
}

int ddpProbe(_HFile* stream) {
    const char* name = ZKIO_GetFileName(stream);
    return name && (AUDIODDP_IsImageUrl(name) || AUDIODDP_IsTrackUrl(name)) ? 1 : 0;
}

int64_t ddpCountRegions(void* reader) {
    return reader ? static_cast<Reader*>(reader)->regions : 0;
}

int ddpReadRegion(void* reader, _AUDIOREGION** region) {
    if (!region) return 0;
    *region = nullptr;
    auto* r = static_cast<Reader*>(reader);
    if (!r) return 0;
    while (r->current < r->count && !r->startsInside(r->tracks[r->current])) {
        ++r->current;
        r->pregapDelivered = false;
    }
    if (r->current >= r->count) return 1;
    const _AUDIODDPTRACK& t = r->tracks[r->current];
    char label[AUDIODDP_TEXT_SIZE + 16];
    if (r->pregaps && t.pregapStart > 0 && !r->pregapDelivered) {
        std::snprintf(label, sizeof label, "Pregap %02u", t.number);
        _AUDIOREGION* pregap = AUDIOREGION_CreateEx2(label, nullptr, nullptr, AUDIOREGION_KIND_PREGAP,
                                                     std::max(t.start - t.pregapStart, 0.0));
        if (!pregap) return 0;
        AUDIOREGION_SetBegin(pregap, t.pregapStart);
        r->pregapDelivered = true;
        *region = pregap;
        return 1;
    }
    const char* title = r->cdText ? AUDIOCDTEXT_TrackTitle(r->cdText, int(t.number)) : "";
    if (*title)
        std::snprintf(label, sizeof label, "%s", title);
    else
        std::snprintf(label, sizeof label, "Track %02u", t.number);
    double end;
    if (r->current + 1 < r->count) {
        const _AUDIODDPTRACK& next = r->tracks[r->current + 1];
        end = next.pregapStart > 0 ? next.pregapStart : t.end >= 0 ? t.end : next.start;
    } else {
        end = t.end >= 0 ? t.end : r->bounded() ? r->lengthSeconds() : t.start;
    }
    if (r->bounded()) end = std::min(end, r->lengthSeconds());
    _AUDIOREGION* track =
        AUDIOREGION_CreateEx2(label, t.isrc[0] ? t.isrc : nullptr, nullptr, AUDIOREGION_KIND_REGION,
                              std::max(end - t.start, 0.0));
    if (!track) return 0;
    AUDIOREGION_SetBegin(track, t.start);
    ++r->current;
    r->pregapDelivered = false;
    *region = track;
    return 1;
}

int ddpCloseReader(void* reader) {
    delete static_cast<Reader*>(reader);
    return 1;
}

int ddpAnswerOne() {
    return 1;
}

} // namespace

} // namespace zavo::ddpregions

extern "C" {

int AUDIORGNddp_ParseTracks(const char* path, _AUDIODDPTRACK** tracks) {
    if (!tracks) return 0;
    *tracks = nullptr;
    if (!path || !*path) return 0;
    try {
        std::vector<uint8_t> bytes;
        if (!zavo::ddp::readHead(path, "r[suppress_messages=1]", zavo::ddp::kMaxSideStreamBytes, bytes)) return 0;
        return zavo::ddpregions::parseTracks(bytes, tracks);
    } catch (...) {
        return 0;
    }
}

void AUDIORGNddp_FreeTracks(_AUDIODDPTRACK* tracks) {
    std::free(tracks);
}

_AUDIOCDTEXT* AUDIOCDTEXT_FromBytes(const void* data, int64_t size) {
    if (!data || size < int64_t(zavo::ddpregions::kPackBytes)) return nullptr;
    auto* cd = static_cast<_AUDIOCDTEXT*>(std::calloc(1, sizeof(_AUDIOCDTEXT)));
    if (!cd) return nullptr;
    const size_t bounded = size_t(std::min<int64_t>(size, zavo::ddp::kMaxSideStreamBytes));
    zavo::ddpregions::readCdText(static_cast<const uint8_t*>(data), bounded, *cd);
    return cd;
}

_AUDIOCDTEXT* AUDIOCDTEXT_OpenFile(const char* path) {
    if (!path || !*path) return nullptr;
    try {
        std::vector<uint8_t> bytes;
        if (!zavo::ddp::readHead(path, "r[suppress_messages=1]", zavo::ddp::kMaxSideStreamBytes, bytes))
            return nullptr;
        return AUDIOCDTEXT_FromBytes(bytes.data(), int64_t(bytes.size()));
    } catch (...) {
        return nullptr;
    }
}

void AUDIOCDTEXT_Destroy(_AUDIOCDTEXT* cdtext) {
    std::free(cdtext);
}

const char* AUDIOCDTEXT_AlbumTitle(const _AUDIOCDTEXT* cd) {
    return zavo::ddpregions::albumText(cd, 0);
}
const char* AUDIOCDTEXT_AlbumPerformer(const _AUDIOCDTEXT* cd) {
    return zavo::ddpregions::albumText(cd, 1);
}
const char* AUDIOCDTEXT_AlbumSongwriter(const _AUDIOCDTEXT* cd) {
    return zavo::ddpregions::albumText(cd, 2);
}
const char* AUDIOCDTEXT_AlbumComposer(const _AUDIOCDTEXT* cd) {
    return zavo::ddpregions::albumText(cd, 3);
}
const char* AUDIOCDTEXT_AlbumArranger(const _AUDIOCDTEXT* cd) {
    return zavo::ddpregions::albumText(cd, 4);
}
const char* AUDIOCDTEXT_AlbumMessage(const _AUDIOCDTEXT* cd) {
    return zavo::ddpregions::albumText(cd, 5);
}
const char* AUDIOCDTEXT_AlbumGenre(const _AUDIOCDTEXT* cd) {
    return zavo::ddpregions::albumText(cd, 6);
}
const char* AUDIOCDTEXT_TrackTitle(const _AUDIOCDTEXT* cd, int track) {
    return zavo::ddpregions::trackText(cd, track, 0);
}
const char* AUDIOCDTEXT_TrackPerformer(const _AUDIOCDTEXT* cd, int track) {
    return zavo::ddpregions::trackText(cd, track, 1);
}
const char* AUDIOCDTEXT_TrackSongwriter(const _AUDIOCDTEXT* cd, int track) {
    return zavo::ddpregions::trackText(cd, track, 2);
}
const char* AUDIOCDTEXT_TrackComposer(const _AUDIOCDTEXT* cd, int track) {
    return zavo::ddpregions::trackText(cd, track, 3);
}
const char* AUDIOCDTEXT_TrackArranger(const _AUDIOCDTEXT* cd, int track) {
    return zavo::ddpregions::trackText(cd, track, 4);
}
const char* AUDIOCDTEXT_TrackMessage(const _AUDIOCDTEXT* cd, int track) {
    return zavo::ddpregions::trackText(cd, track, 5);
}

} // extern "C"

// Constant-initialised: the library's load-time start-up may reach it before dynamic initialisers.
_AUDIOREGIONFILTER DDPRegionFilter = {
    .containerTag = 52,
    .moreContainerTags = nullptr,
    .name = "DDP",
    .description = "DDP",
    .fileTypeLabel = "DDP",
    .longDescription = "Read DDP PQ descriptor tracks",
    .dialogFilter = "DDP PQ Descriptor (PQDESCR)",
    .extensions = nullptr,
    .fileType = 0,
    .flags = 0x0683,
    .writeSelection = 0x100001,
    .initialize = zavo::ddpregions::ddpAnswerOne,
    .finalize = zavo::ddpregions::ddpAnswerOne,
    .openFile = zavo::ddpregions::ddpOpenFile,
    .openStream = zavo::ddpregions::ddpOpenStream,
    .openOther = nullptr,
    .probe = zavo::ddpregions::ddpProbe,
    .makeFileName = nullptr,
    .countRegions = zavo::ddpregions::ddpCountRegions,
    .fileTime = nullptr,
    .countTracks = nullptr,
    .getTrackProperty = nullptr,
    .getTrackOptions = nullptr,
    .getMetadata = nullptr,
    .readRegion = zavo::ddpregions::ddpReadRegion,
    .closeReader = zavo::ddpregions::ddpCloseReader,
    .createFile = nullptr,
    .createInStream = nullptr,
    .createOther = nullptr,
    .writeRegion = nullptr,
    .addTrack = nullptr,
    .setTrackProperty = nullptr,
    .setMetadata = nullptr,
    .closeWriter = nullptr,
    .regionSize = nullptr,
};
