// Bodies of the WAVE INFO list, the broadcast-wave "bext" chunk and the radio "cart" chunk, read
// into and written from a metadata object. Every size read from a file is bounded by the chunk and
// by the bytes the file still holds before anything is allocated.
#include "zavokit/zk_conv.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_text.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads without a known file size are kept to this many bytes.
constexpr int64_t kUnknownSizeCap = 16 << 20;

constexpr int kBextFixed = 602;
// The cart body of AES46: the text fields (680 bytes), level reference, post timers, reserved
// bytes and the URL field, 2048 bytes before the tag text. Bodies of 1024 to 2047 bytes (written
// without the URL field) keep their tag text from byte 1024.
constexpr int kCartFixed = 2048;
constexpr int kCartShortFixed = 1024;
constexpr int kCartTextFields = 680;

enum class Kind { Text, Number };

struct InfoEntry {
    const char* ids[3];
    const char* key; // full key
    Kind kind;
};

#define K(x) AUDIOMETADATA_FIELD_PREFIX x
// Reading accepts every id of an entry; writing emits them in this order.
const InfoEntry kInfo[] = {
    {{"ICMT", "CMNT", "COMM"}, AUDIOMETADATA_KEY_COMMENTS, Kind::Text},
    {{"IPRD"}, AUDIOMETADATA_KEY_ALBUM_NAME, Kind::Text},
    {{"INAM", "TITL"}, AUDIOMETADATA_KEY_TITLE, Kind::Text},
    {{"IART"}, AUDIOMETADATA_KEY_ARTIST, Kind::Text},
    {{"IGNR", "GENR"}, AUDIOMETADATA_KEY_GENRE, Kind::Text},
    {{"IAUT", "IMUS"}, AUDIOMETADATA_KEY_COMPOSER, Kind::Text},
    {{"ICRD"}, AUDIOMETADATA_KEY_RELEASEDATE, Kind::Text},
    {{"YEAR"}, AUDIOMETADATA_KEY_YEAR, Kind::Number},
    {{"TRCK"}, AUDIOMETADATA_KEY_TRACK_NUM, Kind::Number},
    {{"PRT1"}, AUDIOMETADATA_KEY_DISC_NUM, Kind::Number},
    {{"PRT2"}, AUDIOMETADATA_KEY_TOTAL_ALBUM_DISCS, Kind::Number},
    {{"ICOP"}, K("copyright"), Kind::Text},
    {{"CODE", "IENC"}, K("encodedby"), Kind::Text},
    {{"IPRO"}, K("publisher"), Kind::Text},
    {{"TVER"}, K("version"), Kind::Text},
    {{"ISFT"}, K("software"), Kind::Text},
    {{"IWRI"}, K("writer"), Kind::Text},
    {{"IMED"}, K("media"), Kind::Text},
    {{"ILNG", "LANG"}, K("language"), Kind::Text},
    {{"ISRC"}, K("isrc"), Kind::Text},
    {{"IKEY"}, AUDIOMETADATA_KEY_KEYWORDS, Kind::Text},
    {{"IENG"}, K("engineer"), Kind::Text},
    {{"IEDT"}, K("remixer"), Kind::Text},
    {{"DTIM"}, K("originaldate"), Kind::Text},
};

struct Field {
    const char* key;
    int width;
};

const Field kBextText[] = {{AUDIOMETADATA_KEY_BEXT_DESCRIPTION, 256},
                           {AUDIOMETADATA_KEY_BEXT_ORIGINATOR, 32},
                           {AUDIOMETADATA_KEY_BEXT_ORIGINATOR_REFERENCE, 32},
                           {AUDIOMETADATA_KEY_BEXT_ORIGINATION_DATE, 10},
                           {AUDIOMETADATA_KEY_BEXT_ORIGINATION_TIME, 8}};

const Field kCartText[] = {{AUDIOMETADATA_KEY_CART_VERSION, 4},
                           {AUDIOMETADATA_KEY_CART_TITLE, 64},
                           {AUDIOMETADATA_KEY_CART_ARTIST, 64},
                           {AUDIOMETADATA_KEY_CART_CUT_ID, 64},
                           {AUDIOMETADATA_KEY_CART_CLIENT_ID, 64},
                           {AUDIOMETADATA_KEY_CART_CATEGORY, 64},
                           {AUDIOMETADATA_KEY_CART_CLASSIFICATION, 64},
                           {AUDIOMETADATA_KEY_CART_OUT_CUE, 64},
                           {AUDIOMETADATA_KEY_CART_START_DATE, 10},
                           {AUDIOMETADATA_KEY_CART_START_TIME, 8},
                           {AUDIOMETADATA_KEY_CART_END_DATE, 10},
                           {AUDIOMETADATA_KEY_CART_END_TIME, 8},
                           {AUDIOMETADATA_KEY_CART_PRODUCER_APP_ID, 64},
                           {AUDIOMETADATA_KEY_CART_PRODUCER_APP_VERSION, 64},
                           {AUDIOMETADATA_KEY_CART_USER_DEF, 64}};

// Bytes the stream still holds after its position; kUnknownSizeCap when it cannot tell.
int64_t remainingBytes(_HFile* stream) {
    const int64_t size = ZKIO_FileSize(stream), pos = ZKIO_FilePosition(stream);
    if (size <= 0 || pos < 0) return kUnknownSizeCap;
    return std::max<int64_t>(size - pos, 0);
}

// Text of a file as UTF-8: kept when it is UTF-8, else taken as Latin-1.
std::string toUtf8(const char* text) {
    if (ZKCONV_ValidateUTF8(text)) return text;
    std::vector<char> out(std::strlen(text) * 2 + 1);
    ZKCONV_Latin1ToUtf8(text, out.data(), int(out.size()));
    return out.data();
}

bool writeAll(_HFile* stream, const void* data, int64_t count) {
    return count == 0 || ZKIO_WriteData(stream, data, count) == count;
}

bool writeId(_HFile* stream, const char* id) {
    return writeAll(stream, id, 4);
}

// Reads up to want bytes of the chunk (bounded by the file) into out; answers the bytes read.
int64_t readUpTo(_HFile* stream, std::vector<uint8_t>& out, int64_t want) {
    want = std::max<int64_t>(0, std::min(want, remainingBytes(stream)));
    out.assign(size_t(want), 0);
    const int64_t got = want > 0 ? ZKIO_ReadData(stream, out.data(), want) : 0;
    out.resize(size_t(std::max<int64_t>(got, 0)));
    return int64_t(out.size());
}

// A fixed-width text field at offset; false when the chunk is too short to hold it.
bool readFixedText(const std::vector<uint8_t>& body, size_t offset, _AUDIOMETADATA* m, const Field& f) {
    if (offset + size_t(f.width) > body.size()) return false;
    std::string raw(reinterpret_cast<const char*>(body.data() + offset), size_t(f.width));
    raw = raw.c_str(); // up to the first zero byte
    if (raw.empty()) return true;
    std::string text = toUtf8(raw.c_str());
    if (text.size() > 511) text.resize(511);
    AUDIOMETADATA_SetMetaData(m, f.key, text.c_str());
    return true;
}

// width bytes of the key's text: Latin-1 when it can be, else the UTF-8 bytes, cut at width.
bool writeFixedText(_HFile* stream, _AUDIOMETADATA* m, const Field& f) {
    std::vector<char> field(size_t(f.width), 0);
    if (const char* value = AUDIOMETADATA_GetMetaData(m, f.key); value && *value) {
        std::vector<char> latin(std::strlen(value) + 1, 0);
        const int n = ZKCONV_Utf8ToLatin1(value, latin.data(), int(latin.size()));
        const char* bytes = n > 0 ? latin.data() : value;
        const size_t len = n > 0 ? size_t(n) : std::strlen(value);
        std::memcpy(field.data(), bytes, std::min(len, field.size()));
    }
    return writeAll(stream, field.data(), f.width);
}

// A trailing text written as (length + 1) rounded down to even bytes.
bool writeTrailingText(_HFile* stream, const char* text, int64_t* written) {
    if (!text) return true;
    const int64_t n = (int64_t(std::strlen(text)) + 1) & ~int64_t(1);
    if (!writeAll(stream, text, n)) return false;
    *written += n;
    return true;
}

uint64_t be64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | p[i];
    return v;
}

uint64_t le64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

void setNumber(_AUDIOMETADATA* m, const char* key, const char* text) {
    unsigned value = 0;
    if (std::sscanf(text, "%u", &value) != 1) return;
    if (std::strcmp(key, AUDIOMETADATA_KEY_YEAR) == 0)
        AUDIOMETADATA_SetYear(m, value);
    else if (std::strcmp(key, AUDIOMETADATA_KEY_TRACK_NUM) == 0)
        AUDIOMETADATA_SetTrackNum(m, value);
    else if (std::strcmp(key, AUDIOMETADATA_KEY_DISC_NUM) == 0)
        AUDIOMETADATA_SetDiscNum(m, value);
    else
        AUDIOMETADATA_SetTotalAlbumDiscs(m, value);
}

const char* numberText(_AUDIOMETADATA* m, const char* key) {
    if (std::strcmp(key, AUDIOMETADATA_KEY_YEAR) == 0) return AUDIOMETADATA_GetYearStr(m);
    if (std::strcmp(key, AUDIOMETADATA_KEY_TRACK_NUM) == 0) return AUDIOMETADATA_GetTrackNumStr(m);
    if (std::strcmp(key, AUDIOMETADATA_KEY_DISC_NUM) == 0) return AUDIOMETADATA_GetDiscNumStr(m);
    return AUDIOMETADATA_GetTotalAlbumDiscsStr(m);
}

// One INFO entry ending at most at end; a missing pad byte is tolerated.
int readInfoTag(_HFile* stream, _AUDIOWAVINFOTAG** tag, int64_t end) {
    *tag = nullptr;
    uint8_t h[8];
    if (ZKIO_ReadData(stream, h, 8) != 8) return 0;
    const uint32_t size = uint32_t(h[4]) | uint32_t(h[5]) << 8 | uint32_t(h[6]) << 16 | uint32_t(h[7]) << 24;
    const int64_t n = (int64_t(size) + 1) & ~int64_t(1);
    const int64_t pos = ZKIO_FilePosition(stream);
    // An entry longer than its list or than the file is not read.
    if (int64_t(size) > remainingBytes(stream) || (end >= 0 && pos + int64_t(size) > end)) return 0;
    // The pad byte is read only when the list and the file hold it.
    const bool padFits = n <= remainingBytes(stream) && (end < 0 || pos + n <= end);
    const int64_t take = padFits ? n : int64_t(size);
    std::vector<char> raw(size_t(take) + 1, 0);
    if (take > 0 && ZKIO_ReadData(stream, raw.data(), take) != take) return 0;
    if (take > int64_t(size) && raw[size_t(size)] != 0) {
        // The writer left the pad byte out: that byte starts the next entry.
        if (!ZKIO_Seek(stream, -1, 1)) return 0;
    }
    raw[size_t(size)] = 0;
    const std::string text = toUtf8(raw.data());
    auto* t = static_cast<_AUDIOWAVINFOTAG*>(std::calloc(1, sizeof(_AUDIOWAVINFOTAG) + text.size() + 1));
    if (!t) return 0;
    std::memcpy(t->id, h, 4);
    t->length = int(text.size());
    std::memcpy(t->text, text.c_str(), text.size() + 1);
    *tag = t;
    return 1;
}

} // namespace

extern "C" {

int AUDIOWAV_ReadInfoTag(_HFile* stream, _AUDIOWAVINFOTAG** tag) {
    if (!stream || !tag) return 0;
    return readInfoTag(stream, tag, -1);
}

_AUDIOMETADATA* AUDIOWAV_ReadWaveInfoTags(_HFile* stream, int64_t end) {
    if (!stream) return nullptr;
    _AUDIOMETADATA* m = nullptr;
    _AUDIOWAVINFOTAG* tag = nullptr;
    while (ZKIO_FilePosition(stream) + 8 <= end && readInfoTag(stream, &tag, end)) {
        if (!m && !(m = AUDIOMETADATA_Create())) {
            std::free(tag);
            return nullptr;
        }
        const InfoEntry* entry = nullptr;
        for (const InfoEntry& e : kInfo)
            for (const char* id : e.ids)
                if (id && std::memcmp(id, tag->id, 4) == 0) entry = &e;
        if (!entry) {
            ZKDEBUG_Log(8, "Skipped Tag: %c%c%c%c: \"%s\"", tag->id[0], tag->id[1], tag->id[2], tag->id[3],
                        tag->text);
        } else if (entry->kind == Kind::Number) {
            setNumber(m, entry->key, tag->text);
        } else {
            AUDIOMETADATA_SetMetaData(m, entry->key, StripString(tag->text));
        }
        std::free(tag);
        tag = nullptr;
    }
    if (m && !AUDIOMETADATA_HasChanges(m)) {
        AUDIOMETADATA_Destroy(m);
        m = nullptr;
    }
    return m;
}

int AUDIOWAV_WriteStringTag(_HFile* stream, const char* id, const char* text) {
    if (!stream || !id || !text) return 0;
    const size_t length = std::strlen(text);
    if (length > 0xFFFFFFFEu) return 0;
    const uint32_t size = uint32_t(length + 1);
    const uint8_t zeros[2] = {0, 0};
    return writeId(stream, id) && ZKIO_PutLEu32(stream, size) && writeAll(stream, text, int64_t(length)) &&
                   writeAll(stream, zeros, (size & 1) ? 2 : 1)
               ? 1
               : 0;
}

int64_t AUDIOWAV_WriteWaveInfoBody(_HFile* stream, _AUDIOMETADATA* metadata) {
    if (!stream || !metadata) return 0;
    const int64_t start = ZKIO_FilePosition(stream);
    if (start < 0 || !writeId(stream, "INFO")) return 0;
    bool any = false, failed = false;
    for (const InfoEntry& e : kInfo) {
        const char* text = nullptr;
        if (e.kind == Kind::Number)
            text = AUDIOMETADATA_ContainsField(metadata, e.key) ? numberText(metadata, e.key) : nullptr;
        else if (std::strcmp(e.key, AUDIOMETADATA_KEY_GENRE) == 0)
            text = AUDIOMETADATA_GetGenre(metadata);
        else
            text = AUDIOMETADATA_GetMetaData(metadata, e.key);
        if (!text) continue;
        for (const char* id : e.ids) {
            if (!id) continue;
            if (AUDIOWAV_WriteStringTag(stream, id, text))
                any = true;
            else
                failed = true;
        }
    }
    // A tag that could not be written is a failure, not an empty list.
    if (failed) return -1;
    if (!any) {
        ZKIO_Seek(stream, start, 0);
        ZKIO_Truncate(stream, start);
        return 0;
    }
    return ZKIO_FilePosition(stream) - start;
}

int AUDIOWAV_WriteWaveInfoTags(_HFile* stream, _AUDIOMETADATA* metadata) {
    if (!stream || !metadata) return 0;
    if (ZKIO_FilePosition(stream) & 1) {
        const uint8_t zero = 0;
        if (!writeAll(stream, &zero, 1)) return 0;
    }
    const int64_t p = ZKIO_FilePosition(stream);
    if (p < 0 || !writeId(stream, "LIST") || !ZKIO_PutLEu32(stream, 0)) return 0;
    const int64_t body = AUDIOWAV_WriteWaveInfoBody(stream, metadata);
    if (body < 0) return 0;
    if (body == 0) {
        ZKIO_Seek(stream, p, 0);
        ZKIO_Truncate(stream, p);
        return 1;
    }
    if (body > 0xFFFFFFFFll) return 0;
    if (!ZKIO_Seek(stream, p + 4, 0) || !ZKIO_PutLEu32(stream, uint32_t(body))) return 0;
    return ZKIO_Seek(stream, 0, 2) ? 1 : 0;
}

_AUDIOMETADATA* AUDIOWAV_ReadWaveBextChunk(_HFile* stream, int64_t size) {
    if (!stream || size < 0) return nullptr;
    std::vector<uint8_t> body;
    readUpTo(stream, body, std::min<int64_t>(size, kBextFixed));
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    if (!m) return nullptr;
    size_t offset = 0;
    for (const Field& f : kBextText) {
        if (!readFixedText(body, offset, m, f)) {
            AUDIOMETADATA_Destroy(m);
            return nullptr;
        }
        offset += size_t(f.width);
    }
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_BEXT_ENABLED, "1");
    if (body.size() < 346) return m;
    char number[32];
    std::snprintf(number, sizeof number, "%" PRIu64, le64(body.data() + 338));
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_BEXT_TIME_REFERENCE, number);
    if (body.size() < 348) return m;
    const unsigned version = body[346] | unsigned(body[347]) << 8;
    if (version != 0 && body.size() >= 412) {
        uint64_t words[8];
        bool any = false, extended = false;
        for (int i = 0; i < 8; ++i) {
            words[i] = be64(body.data() + 348 + 8 * i);
            any = any || words[i] != 0;
            extended = extended || (i >= 4 && words[i] != 0);
        }
        if (any) {
            std::string umid = "0x";
            for (int i = 0; i < (extended ? 8 : 4); ++i) {
                char w[17];
                std::snprintf(w, sizeof w, "%016" PRIX64, words[i]);
                umid += w;
            }
            AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_BEXT_UMID, umid.c_str());
        }
    }
    if (size > kBextFixed && body.size() == size_t(kBextFixed)) {
        std::vector<uint8_t> history;
        readUpTo(stream, history, size - kBextFixed);
        history.push_back(0);
        AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_BEXT_CODING_HISTORY,
                                  reinterpret_cast<const char*>(history.data()));
    }
    return m;
}

int64_t AUDIOWAV_WriteWaveBextChunk(_HFile* stream, _AUDIOMETADATA* metadata) {
    if (!stream || !metadata || !AUDIOMETADATA_BEXT_IsEnabled(metadata)) return 0;
    const int64_t start = ZKIO_FilePosition(stream);
    for (const Field& f : kBextText)
        if (!writeFixedText(stream, metadata, f)) return 0;
    const char* reference = AUDIOMETADATA_GetMetaData(metadata, AUDIOMETADATA_KEY_BEXT_TIME_REFERENCE);
    const uint64_t timeReference = reference ? std::strtoull(reference, nullptr, 10) : 0;
    if (!ZKIO_PutLE64(stream, int64_t(timeReference)) || !ZKIO_PutLEu16(stream, 1)) return 0;
    uint8_t umid[64] = {};
    const char* text = AUDIOMETADATA_GetMetaData(metadata, AUDIOMETADATA_KEY_BEXT_UMID);
    if (text && std::strlen(text) > 2) {
        const char* digits = text + 2;
        for (int word = 0; word < 8 && std::strlen(digits) >= size_t(16 * (word + 1)); ++word) {
            char group[17] = {};
            std::memcpy(group, digits + 16 * word, 16);
            char* stop = nullptr;
            const uint64_t v = std::strtoull(group, &stop, 16);
            if (!stop || *stop) break;
            for (int b = 0; b < 8; ++b)
                umid[8 * word + b] = uint8_t(v >> (56 - 8 * b));
        }
    }
    if (!writeAll(stream, umid, sizeof umid) || ZKIO_WriteZeros(stream, 190) != 190) return 0;
    int64_t written = kBextFixed;
    if (!writeTrailingText(stream, AUDIOMETADATA_GetMetaData(metadata, AUDIOMETADATA_KEY_BEXT_CODING_HISTORY),
                           &written))
        return 0;
    return start >= 0 ? ZKIO_FilePosition(stream) - start : written;
}

_AUDIOMETADATA* AUDIOWAV_ReadWaveCartChunk(_HFile* stream, int64_t size) {
    if (!stream || size < 0) return nullptr;
    const int64_t fixed = size >= kCartFixed ? kCartFixed : kCartShortFixed;
    std::vector<uint8_t> body;
    readUpTo(stream, body, std::min<int64_t>(size, fixed));
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    if (!m) return nullptr;
    size_t offset = 0;
    for (const Field& f : kCartText) {
        if (!readFixedText(body, offset, m, f)) {
            AUDIOMETADATA_Destroy(m);
            return nullptr;
        }
        offset += size_t(f.width);
    }
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_CART_ENABLED, "1");
    if (size > fixed && body.size() == size_t(fixed)) {
        std::vector<uint8_t> tagText;
        readUpTo(stream, tagText, size - fixed);
        tagText.push_back(0);
        AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_CART_TAG_TEXT, reinterpret_cast<const char*>(tagText.data()));
    }
    return m;
}

int64_t AUDIOWAV_WriteWaveCartChunk(_HFile* stream, _AUDIOMETADATA* metadata) {
    if (!stream || !metadata || !AUDIOMETADATA_CART_IsEnabled(metadata)) return 0;
    const int64_t start = ZKIO_FilePosition(stream);
    for (const Field& f : kCartText)
        if (!writeFixedText(stream, metadata, f)) return 0;
    if (ZKIO_WriteZeros(stream, kCartFixed - kCartTextFields) != kCartFixed - kCartTextFields) return 0;
    int64_t written = kCartFixed;
    if (!writeTrailingText(stream, AUDIOMETADATA_GetMetaData(metadata, AUDIOMETADATA_KEY_CART_TAG_TEXT), &written))
        return 0;
    return start >= 0 ? ZKIO_FilePosition(stream) - start : written;
}

} // extern "C"
