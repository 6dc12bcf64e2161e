// Metadata handles over a shared, copy-on-write field store.
#include "zavosignal/audio_metadata.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "zavokit/zk_debug.h"
#include "zavokit/zk_mem.h"
#include "zavokit/zk_meta.h"
#include "zavokit/zk_string.h"
#include "zavokit/zk_thread.h"
#include "zavokit/zk_time.h"

struct _AUDIOMETADATACORE {
    int64_t shareCount; // handles beyond the first; under the mutex
    _ZKMEMDESCR* memory;
    _ZKMUTEX* mutex; // recursive
    _ZKMETA* store;
};

struct _AUDIOMETADATA {
    _AUDIOMETADATACORE* core;
    _ZKtime changeStamp;
    _ZKtime savedStamp;
    _ZKtime thirdStamp;
};

extern "C" {

const char* const AUDIO_META_GENRES_TABLE[AUDIO_META_GENRES_SIZE] = {"Blues",
                                                                     "Classic Rock",
                                                                     "Country",
                                                                     "Dance",
                                                                     "Disco",
                                                                     "Funk",
                                                                     "Grunge",
                                                                     "Hip-Hop",
                                                                     "Jazz",
                                                                     "Metal",
                                                                     "New Age",
                                                                     "Oldies",
                                                                     "Other",
                                                                     "Pop",
                                                                     "R&B",
                                                                     "Rap",
                                                                     "Reggae",
                                                                     "Rock",
                                                                     "Techno",
                                                                     "Industrial",
                                                                     "Alternative",
                                                                     "Ska",
                                                                     "Death Metal",
                                                                     "Pranks",
                                                                     "Soundtrack",
                                                                     "Euro-Techno",
                                                                     "Ambient",
                                                                     "Trip-Hop",
                                                                     "Vocal",
                                                                     "Jazz+Funk",
                                                                     "Fusion",
                                                                     "Trance",
                                                                     "Classical",
                                                                     "Instrumental",
                                                                     "Acid",
                                                                     "House",
                                                                     "Game",
                                                                     "Sound Clip",
                                                                     "Gospel",
                                                                     "Noise",
                                                                     "AlternRock",
                                                                     "Bass",
                                                                     "Soul",
                                                                     "Punk",
                                                                     "Space",
                                                                     "Meditative",
                                                                     "Instrumental Pop",
                                                                     "Instrumental Rock",
                                                                     "Ethnic",
                                                                     "Gothic",
                                                                     "Darkwave",
                                                                     "Techno-Industrial",
                                                                     "Electronic",
                                                                     "Pop-Folk",
                                                                     "Eurodance",
                                                                     "Dream",
                                                                     "Southern Rock",
                                                                     "Comedy",
                                                                     "Cult",
                                                                     "Gangsta",
                                                                     "Top 40",
                                                                     "Christian Rap",
                                                                     "Pop/Funk",
                                                                     "Jungle",
                                                                     "Native American",
                                                                     "Cabaret",
                                                                     "New Wave",
                                                                     "Psychadelic",
                                                                     "Rave",
                                                                     "Showtunes",
                                                                     "Trailer",
                                                                     "Lo-Fi",
                                                                     "Tribal",
                                                                     "Acid Punk",
                                                                     "Acid Jazz",
                                                                     "Polka",
                                                                     "Retro",
                                                                     "Musical",
                                                                     "Rock & Roll",
                                                                     "Hard Rock",
                                                                     "Folk",
                                                                     "Folk-Rock",
                                                                     "National Folk",
                                                                     "Swing",
                                                                     "Fast Fusion",
                                                                     "Bebob",
                                                                     "Latin",
                                                                     "Revival",
                                                                     "Celtic",
                                                                     "Bluegrass",
                                                                     "Avantgarde",
                                                                     "Gothic Rock",
                                                                     "Progressive Rock",
                                                                     "Psychedelic Rock",
                                                                     "Symphonic Rock",
                                                                     "Slow Rock",
                                                                     "Big Band",
                                                                     "Chorus",
                                                                     "Easy Listening",
                                                                     "Acoustic",
                                                                     "Humour",
                                                                     "Speech",
                                                                     "Chanson",
                                                                     "Opera",
                                                                     "Chamber Music",
                                                                     "Sonata",
                                                                     "Symphony",
                                                                     "Booty Bass",
                                                                     "Primus",
                                                                     "Porn Groove",
                                                                     "Satire",
                                                                     "Slow Jam",
                                                                     "Club",
                                                                     "Tango",
                                                                     "Samba",
                                                                     "Folklore",
                                                                     "Ballad",
                                                                     "Power Ballad",
                                                                     "Rhythmic Soul",
                                                                     "Freestyle",
                                                                     "Duet",
                                                                     "Punk Rock",
                                                                     "Drum Solo",
                                                                     "A capella",
                                                                     "Euro-House",
                                                                     "Dance Hall",
                                                                     "Goa",
                                                                     "Drum & Bass",
                                                                     "Club-House",
                                                                     "Hardcore",
                                                                     "Terror",
                                                                     "Indie",
                                                                     "BritPop",
                                                                     "Afro-Punk",
                                                                     "Polsk Punk",
                                                                     "Beat",
                                                                     "Christian Gangsta Rap",
                                                                     "Heavy Metal",
                                                                     "Black Metal",
                                                                     "Crossover",
                                                                     "Contemporary Christian",
                                                                     "Christian Rock",
                                                                     "Merengue",
                                                                     "Salsa",
                                                                     "Trash Metal",
                                                                     "Anime",
                                                                     "JPop",
                                                                     "Synthpop",
                                                                     "Unknown"};

const int AUDIO_META_GENRES_COUNT = AUDIO_META_GENRES_SIZE;

} // extern "C"

namespace {

constexpr std::string_view kFieldPrefix = AUDIOMETADATA_FIELD_PREFIX;
constexpr std::string_view kInternalPrefix = AUDIOMETADATA_INTERNAL_PREFIX;
constexpr std::string_view kChapterPrefix = "libmirva.internal_metafield.chapter.";

// Holds a core's recursive mutex for a scope.
class CoreLock {
  public:
    explicit CoreLock(_ZKMUTEX* mutex) : mutex_(mutex) { MutexLock(mutex_); }
    ~CoreLock() { unlock(); }
    void unlock() {
        if (mutex_) MutexUnlock(mutex_);
        mutex_ = nullptr;
    }
    CoreLock(const CoreLock&) = delete;
    CoreLock& operator=(const CoreLock&) = delete;

  private:
    _ZKMUTEX* mutex_;
};

void disposeCore(_AUDIOMETADATACORE* core) {
    // The core record lives in its own descriptor: take what is needed before it goes.
    _ZKMEMDESCR* memory = core->memory;
    _ZKMUTEX* mutex = core->mutex;
    core->memory = nullptr;
    core->mutex = nullptr;
    ZKMEM_DisposeMemDescr(memory);
    if (mutex) MutexDestroy(mutex);
}

_AUDIOMETADATACORE* newCore() {
    _ZKMEMDESCR* memory = ZKMEM_CreateMemDescrEx("AudioMetaData Memory", 1024, 8);
    if (!memory) return nullptr;
    auto* core = static_cast<_AUDIOMETADATACORE*>(ZKMEM_NewEx(memory, sizeof(_AUDIOMETADATACORE), 0));
    _ZKMUTEX* mutex = core ? MutexRecursiveInit() : nullptr;
    _ZKMETA* store = mutex ? ZKMETA_CreateMetaData(memory) : nullptr;
    if (!store) {
        if (mutex) MutexDestroy(mutex);
        ZKMEM_DisposeMemDescr(memory);
        return nullptr;
    }
    core->memory = memory;
    core->mutex = mutex;
    core->store = store;
    return core;
}

// Drops one handle's use of a core. The test and the decrement happen under one hold of the
// mutex, so two handles released at once can never both decide they are not the last.
void releaseCore(_AUDIOMETADATACORE* core) {
    if (!core) return;
    MutexLock(core->mutex);
    if (core->shareCount > 0) {
        --core->shareCount;
        MutexUnlock(core->mutex);
        return;
    }
    _ZKMUTEX* mutex = core->mutex;
    _ZKMEMDESCR* memory = core->memory;
    core->memory = nullptr;
    core->mutex = nullptr;
    ZKMEM_DisposeMemDescr(memory);
    MutexUnlock(mutex);
    MutexDestroy(mutex);
}

int64_t stampOf(const _ZKtime& t) {
    return ZKUTILS_ZKtimeToTimestamp(&t);
}

// The change stamp always moves forward, even within one millisecond, so that a change right
// after ResetChanges is never taken for no change.
void touch(_AUDIOMETADATA* m) {
    _ZKtime now{};
    ZKUTILS_GetZKtime(&now);
    const int64_t last = stampOf(m->changeStamp);
    if (stampOf(now) <= last) ZKUTILS_TimestampToZKtime(last + 1, &now);
    m->changeStamp = now;
}

bool usable(const _AUDIOMETADATA* m) {
    return m && m->core && m->core->store;
}

std::string normalizedKey(const char* key) {
    std::string_view k(key);
    if (k.substr(0, kFieldPrefix.size()) == kFieldPrefix ||
        k.substr(0, kInternalPrefix.size()) == kInternalPrefix)
        return std::string(k);
    return std::string(AUDIOMETADATA_UNSUPPORTED_PREFIX).append(k);
}

// Gives the handle a private core when its core is shared; called with the old core locked.
bool separate(_AUDIOMETADATA* m) {
    _AUDIOMETADATACORE* old = m->core;
    if (old->shareCount <= 0) return true;
    _AUDIOMETADATACORE* fresh = newCore();
    if (!fresh) return false;
    if (!ZKMETA_CopyMetaData(old->store, fresh->store)) {
        disposeCore(fresh);
        return false;
    }
    --old->shareCount;
    m->core = fresh;
    return true;
}

enum class Change { Value, Mixed, Delete };

// Stores, marks or deletes one field; the shared steps of every writer.
ReturnStatus writeField(_AUDIOMETADATA* m, const char* key, Change what, const void* bytes, int64_t length,
                        bool markChange) {
    if (!usable(m) || !key || (what == Change::Value && (!bytes || length < 0))) return 0;
    try {
        CoreLock oldLock(m->core->mutex);
        if (!separate(m)) return 0;
        _AUDIOMETADATACORE* core = m->core;
        if (!core->memory || !core->store) return 0;
        const std::string k = what == Change::Delete ? std::string(key) : normalizedKey(key);
        CoreLock lock(core->mutex);
        if (what == Change::Delete) {
            ZKMETA_DeleteField(core->store, k.c_str()); // a missing key counts as deleted
        } else {
            if (ZKMETA_ContainsField(core->store, k.c_str()) && !ZKMETA_DeleteField(core->store, k.c_str()))
                return 0;
            if (what == Change::Mixed) {
                if (!ZKMETA_CreateField(core->store, k.c_str(), AUDIOMETADATA_FIELD_MIXED)) return 0;
            } else {
                _ZKMETAFIELD* f =
                    ZKMETA_CreateVectorField(core->store, k.c_str(), AUDIOMETADATA_FIELD_VALUE, length);
                if (!f) return 0;
                if (length > 0) std::memcpy(ZKMETA_FieldData(f), bytes, static_cast<size_t>(length));
            }
        }
        lock.unlock();
        if (markChange) touch(m);
        return 1;
    } catch (...) {
        return 0;
    }
}

const _ZKMETAFIELD* findField(_AUDIOMETADATA* m, const std::string& key) {
    CoreLock lock(m->core->mutex);
    return ZKMETA_GetField(m->core->store, key.c_str());
}

const void* getBinary(_AUDIOMETADATA* m, const char* key, int64_t* length) {
    if (length) *length = 0;
    if (!usable(m) || !key) return nullptr;
    try {
        const _ZKMETAFIELD* f = findField(m, normalizedKey(key));
        if (!f || ZKMETA_FieldType(f) == AUDIOMETADATA_FIELD_MIXED || !ZKMETA_FieldData(f)) return nullptr;
        if (length) *length = ZKMETA_FieldLength(f);
        return ZKMETA_FieldData(f);
    } catch (...) {
        return nullptr;
    }
}

// A stored text: the value up to its zero byte, or null when the value holds none.
const char* getText(_AUDIOMETADATA* m, const char* key) {
    int64_t length = 0;
    const auto* bytes = static_cast<const char*>(getBinary(m, key, &length));
    if (!bytes || length <= 0 || !std::memchr(bytes, 0, static_cast<size_t>(length))) return nullptr;
    return bytes;
}

std::string_view skipBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    return s;
}

// Leading unsigned decimal number (blanks first allowed); the rest is returned in *rest.
template <typename T> bool parseUnsigned(std::string_view s, T* out, std::string_view* rest = nullptr) {
    s = skipBlanks(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    T value{};
    auto res = std::from_chars(s.data(), s.data() + s.size(), value);
    if (res.ec != std::errc()) return false;
    *out = value;
    if (rest) *rest = s.substr(static_cast<size_t>(res.ptr - s.data()));
    return true;
}

unsigned getUnsigned(_AUDIOMETADATA* m, const char* key) {
    const char* text = getText(m, key);
    unsigned value = 0;
    return text && parseUnsigned(text, &value) ? value : 0;
}

ReturnStatus setUnsigned(_AUDIOMETADATA* m, const char* key, unsigned value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u", value);
    return AUDIOMETADATA_SetMetaData(m, key, buf);
}

ReturnStatus setNumberPair(_AUDIOMETADATA* m, const char* text, const char* numberKey, const char* totalKey) {
    if (!usable(m) || !text) return 0;
    unsigned number = 0, total = 0;
    std::string_view rest;
    if (!parseUnsigned(text, &number, &rest)) return 0;
    if (!rest.empty() && rest.front() == '/' && parseUnsigned(rest.substr(1), &total)) {
        const ReturnStatus a = setUnsigned(m, numberKey, number);
        const ReturnStatus b = setUnsigned(m, totalKey, total);
        return a && b;
    }
    return setUnsigned(m, numberKey, number);
}

ReturnStatus getNumberPair(_AUDIOMETADATA* m, char* buffer, int size, const char* numberKey,
                           const char* totalKey) {
    if (!usable(m) || !buffer || size <= 0) return 0;
    const unsigned number = getUnsigned(m, numberKey);
    if (number == 0) return 0;
    const unsigned total = getUnsigned(m, totalKey);
    if (total != 0)
        std::snprintf(buffer, static_cast<size_t>(size), "%u/%u", number, total);
    else
        std::snprintf(buffer, static_cast<size_t>(size), "%u", number);
    return 1;
}

bool enabled(_AUDIOMETADATA* m, const char* key) {
    const char* text = getText(m, key);
    return text && text[0] == '1';
}

int64_t textLength(_AUDIOMETADATA* m, const char* key) {
    const char* text = getText(m, key);
    return text ? static_cast<int64_t>(std::strlen(text)) : 0;
}

std::string chapterKey(const char* format, unsigned index) {
    char buf[96];
    std::snprintf(buf, sizeof buf, format, index);
    return buf;
}

bool validChapter(unsigned index) {
    return index >= 1 && index <= AUDIOMETADATA_MAX_CHAPTERS;
}

// The last index becomes at least index; 1 when that holds afterwards.
ReturnStatus raiseLastChapter(_AUDIOMETADATA* m, unsigned index) {
    if (AUDIOMETADATA_GetChaperLastIndex(m) >= index) return 1;
    return setUnsigned(m, AUDIOMETADATA_KEY_CHAPTER_LAST_INDEX, index);
}

int randomSerial() {
    thread_local std::mt19937 gen{std::random_device{}()};
    return static_cast<int>(std::uniform_int_distribution<int>(0, INT_MAX / 2)(gen));
}

} // namespace

extern "C" {

_AUDIOMETADATA* AUDIOMETADATA_Create(void) {
    auto* m = new (std::nothrow) _AUDIOMETADATA{};
    if (!m) return nullptr;
    m->core = newCore();
    if (!m->core) {
        delete m;
        return nullptr;
    }
    return m;
}

_AUDIOMETADATA* AUDIOMETADATA_DuplicateEx(_AUDIOMETADATA* metadata, bool keepStamps) {
    if (!usable(metadata)) return nullptr;
    auto* copy = new (std::nothrow) _AUDIOMETADATA{};
    if (!copy) return nullptr;
    {
        CoreLock lock(metadata->core->mutex);
        ++metadata->core->shareCount;
    }
    copy->core = metadata->core;
    if (keepStamps) {
        copy->changeStamp = metadata->changeStamp;
        copy->savedStamp = metadata->savedStamp;
        copy->thirdStamp = metadata->thirdStamp;
    } else {
        ZKUTILS_GetZKtime(&copy->changeStamp);
    }
    return copy;
}

ReturnStatus AUDIOMETADATA_Destroy(_AUDIOMETADATA* metadata) {
    if (!metadata) return 0;
    releaseCore(metadata->core);
    delete metadata;
    return 1;
}

ReturnStatus AUDIOMETADATA_Clear(_AUDIOMETADATA* metadata) {
    if (!usable(metadata)) return 0;
    {
        CoreLock lock(metadata->core->mutex);
        if (ZKMETA_NumFields(metadata->core->store) == 0) return 1;
    }
    _AUDIOMETADATACORE* fresh = newCore();
    if (!fresh) return 0;
    releaseCore(metadata->core);
    metadata->core = fresh;
    touch(metadata);
    return 1;
}

ReturnStatus AUDIOMETADATA_Merge(_AUDIOMETADATA* destination, _AUDIOMETADATA* source) {
    if (!usable(destination) || !usable(source)) return 0;
    if (destination == source) return 1;
    {
        CoreLock oldLock(destination->core->mutex);
        if (!separate(destination)) return 0;
    }
    _AUDIOMETADATACORE* dst = destination->core;
    _AUDIOMETADATACORE* src = source->core;
    if (dst == src) return 1;
    CoreLock dstLock(dst->mutex);
    CoreLock srcLock(src->mutex);
    return ZKMETA_MergeMetaData(dst->store, src->store) ? 1 : 0;
}

ReturnStatus AUDIOMETADATA_ResetChanges(_AUDIOMETADATA* metadata) {
    if (!usable(metadata)) return 0;
    metadata->savedStamp = metadata->changeStamp;
    return 1;
}

bool AUDIOMETADATA_HasChanges(_AUDIOMETADATA* metadata) {
    if (!usable(metadata)) return false;
    return stampOf(metadata->changeStamp) != stampOf(metadata->savedStamp);
}

int64_t AUDIOMETADATA_GetTimeStamp(_AUDIOMETADATA* metadata, int index) {
    if (!metadata) return 0;
    switch (index) {
    case 0:
        return stampOf(metadata->changeStamp);
    case 1:
        return stampOf(metadata->savedStamp);
    case 2:
        return stampOf(metadata->thirdStamp);
    default:
        return 0;
    }
}

ReturnStatus AUDIOMETADATA_SetBinaryMetaData(_AUDIOMETADATA* metadata, const char* key, const void* bytes,
                                             int64_t length) {
    return writeField(metadata, key, Change::Value, bytes, length, true);
}

ReturnStatus AUDIOMETADATA_SetMetaData(_AUDIOMETADATA* metadata, const char* key, const char* text) {
    if (!text) return 0;
    return writeField(metadata, key, Change::Value, text, static_cast<int64_t>(std::strlen(text)) + 1, true);
}

ReturnStatus AUDIOMETADATA_SetIntegerMetaData(_AUDIOMETADATA* metadata, const char* key, uint64_t value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(value));
    return AUDIOMETADATA_SetMetaData(metadata, key, buf);
}

ReturnStatus AUDIOMETADATA_SetMixedDataField(_AUDIOMETADATA* metadata, const char* key) {
    return writeField(metadata, key, Change::Mixed, nullptr, 0, true);
}

ReturnStatus AUDIOMETADATA_DeleteMetaDataEx(_AUDIOMETADATA* metadata, const char* key, bool markChange) {
    return writeField(metadata, key, Change::Delete, nullptr, 0, markChange);
}

const void* AUDIOMETADATA_GetBinaryMetaData(_AUDIOMETADATA* metadata, const char* key, int64_t* length) {
    return getBinary(metadata, key, length);
}

const char* AUDIOMETADATA_GetMetaData(_AUDIOMETADATA* metadata, const char* key) {
    return getText(metadata, key);
}

uint64_t AUDIOMETADATA_GetIntegerMetaDataEx(_AUDIOMETADATA* metadata, const char* key, uint64_t def) {
    const char* text = getText(metadata, key);
    uint64_t value = 0;
    return text && parseUnsigned(text, &value) ? value : def;
}

int AUDIOMETADATA_NumFields(_AUDIOMETADATA* metadata) {
    if (!usable(metadata)) return -1;
    CoreLock lock(metadata->core->mutex);
    return ZKMETA_NumFields(metadata->core->store);
}

int AUDIOMETADATA_Fields(_AUDIOMETADATA* metadata, const char** keys, int capacity) {
    if (!usable(metadata)) return 0;
    CoreLock lock(metadata->core->mutex);
    return ZKMETA_GetFields(metadata->core->store, keys, capacity);
}

bool AUDIOMETADATA_ContainsField(_AUDIOMETADATA* metadata, const char* key) {
    if (!usable(metadata) || !key) return false;
    try {
        return findField(metadata, normalizedKey(key)) != nullptr;
    } catch (...) {
        return false;
    }
}

bool AUDIOMETADATA_IsMixedDataField(_AUDIOMETADATA* metadata, const char* key) {
    if (!usable(metadata) || !key) return false;
    try {
        const _ZKMETAFIELD* f = findField(metadata, normalizedKey(key));
        return f && ZKMETA_FieldType(f) == AUDIOMETADATA_FIELD_MIXED;
    } catch (...) {
        return false;
    }
}

bool AUDIOMETADATA_CompareField(_AUDIOMETADATA* a, _AUDIOMETADATA* b, const char* key) {
    if (!usable(a) || !usable(b) || !key) return false;
    int64_t la = 0, lb = 0;
    const void* va = getBinary(a, key, &la);
    const void* vb = getBinary(b, key, &lb);
    if (!va || !vb) return !va && !vb;
    return la == lb && std::memcmp(va, vb, static_cast<size_t>(la)) == 0;
}

bool AUDIOMETADATA_Compare(_AUDIOMETADATA* a, _AUDIOMETADATA* b) {
    if (!a || !b) return !a && !b;
    return a->core == b->core;
}

void AUDIOMETADATA_Debug(_AUDIOMETADATA* metadata) {
    if (!metadata) {
        ZKLOG_Log(nullptr, ZKLOG_LEVEL_DEBUG, "metadata is NULL!\n");
        return;
    }
    if (!metadata->core) {
        ZKLOG_Log(nullptr, ZKLOG_LEVEL_DEBUG, "metadata core is NULL!\n");
        return;
    }
    CoreLock lock(metadata->core->mutex);
    ZKLOG_Log(nullptr, ZKLOG_LEVEL_DEBUG, "%p - metadata core debug (c=%d)\n",
              static_cast<void*>(metadata->core->memory), static_cast<int>(metadata->core->shareCount));
}

#define AUDIOMETADATA_TEXT_FIELD(Name, Key)                                                                  \
    ReturnStatus AUDIOMETADATA_Set##Name(_AUDIOMETADATA* metadata, const char* text) {                       \
        return AUDIOMETADATA_SetMetaData(metadata, Key, text);                                               \
    }                                                                                                        \
    const char* AUDIOMETADATA_Get##Name(_AUDIOMETADATA* metadata) {                                          \
        return getText(metadata, Key);                                                                       \
    }

AUDIOMETADATA_TEXT_FIELD(Title, AUDIOMETADATA_KEY_TITLE)
AUDIOMETADATA_TEXT_FIELD(Artist, AUDIOMETADATA_KEY_ARTIST)
AUDIOMETADATA_TEXT_FIELD(AlbumArtist, AUDIOMETADATA_KEY_ALBUM_ARTIST)
AUDIOMETADATA_TEXT_FIELD(AlbumName, AUDIOMETADATA_KEY_ALBUM_NAME)
AUDIOMETADATA_TEXT_FIELD(Composer, AUDIOMETADATA_KEY_COMPOSER)
AUDIOMETADATA_TEXT_FIELD(ReleaseDate, AUDIOMETADATA_KEY_RELEASEDATE)
AUDIOMETADATA_TEXT_FIELD(Comments, AUDIOMETADATA_KEY_COMMENTS)
AUDIOMETADATA_TEXT_FIELD(Tags, AUDIOMETADATA_KEY_TAGS)
AUDIOMETADATA_TEXT_FIELD(Grouping, AUDIOMETADATA_KEY_GROUPING)
AUDIOMETADATA_TEXT_FIELD(Keywords, AUDIOMETADATA_KEY_KEYWORDS)
AUDIOMETADATA_TEXT_FIELD(TrackNumStr, AUDIOMETADATA_KEY_TRACK_NUM)
AUDIOMETADATA_TEXT_FIELD(TotalAlbumTracksStr, AUDIOMETADATA_KEY_TOTAL_ALBUM_TRACKS)
AUDIOMETADATA_TEXT_FIELD(DiscNumStr, AUDIOMETADATA_KEY_DISC_NUM)
AUDIOMETADATA_TEXT_FIELD(TotalAlbumDiscsStr, AUDIOMETADATA_KEY_TOTAL_ALBUM_DISCS)
AUDIOMETADATA_TEXT_FIELD(YearStr, AUDIOMETADATA_KEY_YEAR)
AUDIOMETADATA_TEXT_FIELD(BeatsPerMinuteStr, AUDIOMETADATA_KEY_BPM)

#undef AUDIOMETADATA_TEXT_FIELD

#define AUDIOMETADATA_NUMBER_FIELD(Name, Key)                                                                \
    ReturnStatus AUDIOMETADATA_Set##Name(_AUDIOMETADATA* metadata, unsigned value) {                         \
        return setUnsigned(metadata, Key, value);                                                            \
    }                                                                                                        \
    unsigned AUDIOMETADATA_Get##Name(_AUDIOMETADATA* metadata) {                                             \
        return getUnsigned(metadata, Key);                                                                   \
    }

AUDIOMETADATA_NUMBER_FIELD(TrackNum, AUDIOMETADATA_KEY_TRACK_NUM)
AUDIOMETADATA_NUMBER_FIELD(TotalAlbumTracks, AUDIOMETADATA_KEY_TOTAL_ALBUM_TRACKS)
AUDIOMETADATA_NUMBER_FIELD(DiscNum, AUDIOMETADATA_KEY_DISC_NUM)
AUDIOMETADATA_NUMBER_FIELD(TotalAlbumDiscs, AUDIOMETADATA_KEY_TOTAL_ALBUM_DISCS)
AUDIOMETADATA_NUMBER_FIELD(Year, AUDIOMETADATA_KEY_YEAR)

#undef AUDIOMETADATA_NUMBER_FIELD

ReturnStatus AUDIOMETADATA_SetBeatsPerMinute(_AUDIOMETADATA* metadata, unsigned value) {
    return setUnsigned(metadata, AUDIOMETADATA_KEY_BPM, value);
}

float AUDIOMETADATA_GetBeatsPerMinuteEx(_AUDIOMETADATA* metadata, float def) {
    const char* text = getText(metadata, AUDIOMETADATA_KEY_BPM);
    if (!text) return def;
    std::string_view s = skipBlanks(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    float value = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), value);
    return res.ec == std::errc() && std::isfinite(value) ? value : def;
}

ReturnStatus AUDIOMETADATA_SetGenre(_AUDIOMETADATA* metadata, const char* text) {
    return AUDIOMETADATA_SetMetaData(metadata, AUDIOMETADATA_KEY_GENRE, text);
}

const char* AUDIOMETADATA_GetGenre(_AUDIOMETADATA* metadata) {
    const char* text = getText(metadata, AUDIOMETADATA_KEY_GENRE);
    if (!text || text[0] != '(') return text;
    // "(n)" names genre n of the table; anything after the parenthesis is ignored.
    std::string_view s = skipBlanks(std::string_view(text + 1));
    bool negative = !s.empty() && s.front() == '-';
    if (negative || (!s.empty() && s.front() == '+')) s.remove_prefix(1);
    int index = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), index);
    if (res.ec != std::errc() || res.ptr == s.data() + s.size() || *res.ptr != ')') return text;
    if (negative || index < 0 || index >= AUDIO_META_GENRES_SIZE) return text;
    return AUDIO_META_GENRES_TABLE[index];
}

int AUDIOMETADATA_GetGenreIndex(const char* name) {
    if (!name) return -1;
    const size_t len = std::strlen(name);
    for (int i = 0; i < AUDIO_META_GENRES_SIZE; ++i) {
        const char* genre = AUDIO_META_GENRES_TABLE[i];
        if (std::strlen(genre) == len &&
            ZKSTRING_CompareInsensitiveN(name, genre, static_cast<int>(len)) == 0)
            return i;
    }
    return -1;
}

ReturnStatus AUDIOMETADATA_SetTrackString(_AUDIOMETADATA* metadata, const char* text) {
    return setNumberPair(metadata, text, AUDIOMETADATA_KEY_TRACK_NUM, AUDIOMETADATA_KEY_TOTAL_ALBUM_TRACKS);
}

ReturnStatus AUDIOMETADATA_SetDiscString(_AUDIOMETADATA* metadata, const char* text) {
    return setNumberPair(metadata, text, AUDIOMETADATA_KEY_DISC_NUM, AUDIOMETADATA_KEY_TOTAL_ALBUM_DISCS);
}

ReturnStatus AUDIOMETADATA_GetTrackString(_AUDIOMETADATA* metadata, char* buffer, int size) {
    return getNumberPair(metadata, buffer, size, AUDIOMETADATA_KEY_TRACK_NUM,
                         AUDIOMETADATA_KEY_TOTAL_ALBUM_TRACKS);
}

ReturnStatus AUDIOMETADATA_GetDiscString(_AUDIOMETADATA* metadata, char* buffer, int size) {
    return getNumberPair(metadata, buffer, size, AUDIOMETADATA_KEY_DISC_NUM,
                         AUDIOMETADATA_KEY_TOTAL_ALBUM_DISCS);
}

ReturnStatus AUDIOMETADATA_SetExtra(_AUDIOMETADATA* metadata, const char* name, const char* text) {
    if (!name) return 0;
    try {
        const std::string key = std::string(AUDIOMETADATA_EXTRA_PREFIX) + name;
        return AUDIOMETADATA_SetMetaData(metadata, key.c_str(), text);
    } catch (...) {
        return 0;
    }
}

const char* AUDIOMETADATA_GetExtra(_AUDIOMETADATA* metadata, const char* name) {
    if (!name) return nullptr;
    try {
        const std::string key = std::string(AUDIOMETADATA_EXTRA_PREFIX) + name;
        return getText(metadata, key.c_str());
    } catch (...) {
        return nullptr;
    }
}

int AUDIOMETADATA_GetExtraCount(_AUDIOMETADATA* metadata) {
    if (!usable(metadata)) return 0;
    CoreLock lock(metadata->core->mutex);
    return ZKMETA_CountFieldsStartingBy(metadata->core->store, AUDIOMETADATA_EXTRA_PREFIX);
}

int AUDIOMETADATA_GetExtraNames(_AUDIOMETADATA* metadata, const char** names, int capacity) {
    if (!usable(metadata) || !names || capacity <= 0) return 0;
    CoreLock lock(metadata->core->mutex);
    const int n =
        ZKMETA_GetFieldsStartingBy(metadata->core->store, AUDIOMETADATA_EXTRA_PREFIX, names, capacity);
    const size_t prefix = std::strlen(AUDIOMETADATA_EXTRA_PREFIX);
    for (int i = 0; i < n; ++i)
        names[i] += prefix;
    return n;
}

ReturnStatus AUDIOMETADATA_SetArtwork(_AUDIOMETADATA* metadata, const void* bytes, int64_t length, int kind) {
    if (!usable(metadata) || !bytes || length < 0) return 0;
    const int32_t storedKind = kind;
    if (!AUDIOMETADATA_SetBinaryMetaData(metadata, AUDIOMETADATA_KEY_ARTWORK_KIND, &storedKind,
                                         sizeof storedKind))
        return 0;
    if (!AUDIOMETADATA_SetBinaryMetaData(metadata, AUDIOMETADATA_KEY_ARTWORK_DATA, bytes, length)) return 0;
    const int serial = AUDIOMETADATA_GetArtworkSerial(metadata);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", serial == INT_MAX ? 0 : serial + 1);
    return AUDIOMETADATA_SetMetaData(metadata, AUDIOMETADATA_KEY_ARTWORK_SERIAL, buf);
}

int AUDIOMETADATA_GetArtworkSerial(_AUDIOMETADATA* metadata) {
    const char* text = getText(metadata, AUDIOMETADATA_KEY_ARTWORK_SERIAL);
    if (text) {
        std::string_view s = skipBlanks(text);
        int value = 0;
        auto res = std::from_chars(s.data(), s.data() + s.size(), value);
        if (res.ec == std::errc()) return value;
    }
    return randomSerial();
}

const void* AUDIOMETADATA_GetArtwork(_AUDIOMETADATA* metadata, int64_t* length, int* kind) {
    if (length) *length = 0;
    if (kind) *kind = -1;
    int64_t kindLength = 0;
    const void* kindBytes = getBinary(metadata, AUDIOMETADATA_KEY_ARTWORK_KIND, &kindLength);
    if (kind && kindBytes && kindLength == 4) {
        int32_t value = 0;
        std::memcpy(&value, kindBytes, 4);
        *kind = value;
    }
    return getBinary(metadata, AUDIOMETADATA_KEY_ARTWORK_DATA, length);
}

bool AUDIOMETADATA_HasArtwork(_AUDIOMETADATA* metadata) {
    int64_t length = 0;
    return getBinary(metadata, AUDIOMETADATA_KEY_ARTWORK_DATA, &length) && length > 0;
}

const char* AUDIOMETADATA_GetArtworkKindString(_AUDIOMETADATA* metadata) {
    int64_t length = 0;
    const void* bytes = getBinary(metadata, AUDIOMETADATA_KEY_ARTWORK_KIND, &length);
    if (!bytes || length != 4) return nullptr;
    int32_t value = 0;
    std::memcpy(&value, bytes, 4);
    return AUDIOMETADATA_ArtworkKindToString(value);
}

ReturnStatus AUDIOMETADATA_ClearArtwork(_AUDIOMETADATA* metadata) {
    const ReturnStatus a = AUDIOMETADATA_DeleteMetaDataEx(metadata, AUDIOMETADATA_KEY_ARTWORK_DATA, true);
    const ReturnStatus b = AUDIOMETADATA_DeleteMetaDataEx(metadata, AUDIOMETADATA_KEY_ARTWORK_KIND, true);
    const ReturnStatus c = AUDIOMETADATA_DeleteMetaDataEx(metadata, AUDIOMETADATA_KEY_ARTWORK_SERIAL, true);
    return a && b && c;
}

const char* AUDIOMETADATA_ArtworkKindToString(int kind) {
    static const char* const names[] = {"PNG", "JPG", "BMP", "GIF"};
    return kind >= 0 && kind < 4 ? names[kind] : nullptr;
}

int AUDIOMETADATA_ArtworkKindFromString(const char* text) {
    if (!text) return -1;
    static const struct {
        const char* name;
        int kind;
    } names[] = {{"PNG", 0}, {"JPEG", 1}, {"JPG", 1}, {"BMP", 2}, {"GIF", 3}};
    const size_t len = std::strlen(text);
    for (const auto& n : names)
        if (std::strlen(n.name) == len &&
            ZKSTRING_CompareInsensitiveN(text, n.name, static_cast<int>(len)) == 0)
            return n.kind;
    return -1;
}

const char* AUDIOMETADATA_ArtworkKindToMimeType(int kind) {
    static const char* const types[] = {"image/png", "image/jpeg", "image/bmp", "image/gif"};
    return kind >= 0 && kind < 4 ? types[kind] : nullptr;
}

ReturnStatus AUDIOMETADATA_SetChapter(_AUDIOMETADATA* metadata, unsigned index, const char* name,
                                      double seconds) {
    if (!usable(metadata) || !name || !validChapter(index)) return 0;
    char timeText[16];
    const bool haveTime = ZKUTILS_TimeInSecondsToString(seconds, timeText, sizeof timeText) != nullptr;
    const ReturnStatus t =
        haveTime && AUDIOMETADATA_SetMetaData(
                        metadata, chapterKey(AUDIOMETADATA_KEY_CHAPTER_TIME, index).c_str(), timeText);
    const ReturnStatus n =
        AUDIOMETADATA_SetMetaData(metadata, chapterKey(AUDIOMETADATA_KEY_CHAPTER_NAME, index).c_str(), name);
    const ReturnStatus last = raiseLastChapter(metadata, index);
    return t && n && last;
}

ReturnStatus AUDIOMETADATA_SetChapterTime(_AUDIOMETADATA* metadata, unsigned index, const char* timeText) {
    double seconds = 0;
    if (!usable(metadata) || !validChapter(index) || !ZKUTILS_StrTimeToTimeInSeconds(timeText, &seconds))
        return 0;
    const ReturnStatus t = AUDIOMETADATA_SetMetaData(
        metadata, chapterKey(AUDIOMETADATA_KEY_CHAPTER_TIME, index).c_str(), timeText);
    const ReturnStatus last = raiseLastChapter(metadata, index);
    return t && last;
}

ReturnStatus AUDIOMETADATA_SetChapterName(_AUDIOMETADATA* metadata, unsigned index, const char* name) {
    if (!usable(metadata) || !validChapter(index)) return 0;
    const ReturnStatus n =
        AUDIOMETADATA_SetMetaData(metadata, chapterKey(AUDIOMETADATA_KEY_CHAPTER_NAME, index).c_str(), name);
    const ReturnStatus last = raiseLastChapter(metadata, index);
    return n && last;
}

unsigned AUDIOMETADATA_GetChaperLastIndex(_AUDIOMETADATA* metadata) {
    const unsigned last = getUnsigned(metadata, AUDIOMETADATA_KEY_CHAPTER_LAST_INDEX);
    return last > AUDIOMETADATA_MAX_CHAPTERS ? AUDIOMETADATA_MAX_CHAPTERS : last;
}

const char* AUDIOMETADATA_GetChapter(_AUDIOMETADATA* metadata, unsigned index, double* seconds) {
    if (!usable(metadata) || !validChapter(index)) return nullptr;
    const char* timeText = getText(metadata, chapterKey(AUDIOMETADATA_KEY_CHAPTER_TIME, index).c_str());
    const char* name = getText(metadata, chapterKey(AUDIOMETADATA_KEY_CHAPTER_NAME, index).c_str());
    double value = 0;
    if (!timeText || !name || !ZKUTILS_StrTimeToTimeInSeconds(timeText, &value)) return nullptr;
    if (seconds) *seconds = value;
    return name;
}

ReturnStatus AUDIOMETADATA_RemoveChapters(_AUDIOMETADATA* metadata) {
    if (!usable(metadata)) return 0;
    // Every chapter field goes, whatever its number, so a huge stored last index costs nothing.
    std::vector<std::string> keys;
    {
        CoreLock lock(metadata->core->mutex);
        const int count = ZKMETA_CountFieldsStartingBy(metadata->core->store, kChapterPrefix.data());
        std::vector<const char*> found(static_cast<size_t>(count > 0 ? count : 0));
        const int n = count > 0 ? ZKMETA_GetFieldsStartingBy(metadata->core->store, kChapterPrefix.data(),
                                                             found.data(), count)
                                : 0;
        keys.assign(found.begin(), found.begin() + n);
    }
    for (const std::string& key : keys)
        AUDIOMETADATA_DeleteMetaDataEx(metadata, key.c_str(), false);
    AUDIOMETADATA_DeleteMetaDataEx(metadata, AUDIOMETADATA_KEY_CHAPTER_LAST_INDEX, false);
    return 1;
}

bool AUDIOMETADATA_BEXT_IsEnabled(_AUDIOMETADATA* metadata) {
    return enabled(metadata, AUDIOMETADATA_KEY_BEXT_ENABLED);
}

bool AUDIOMETADATA_CART_IsEnabled(_AUDIOMETADATA* metadata) {
    return enabled(metadata, AUDIOMETADATA_KEY_CART_ENABLED);
}

int64_t AUDIOMETADATA_BEXT_EstimatedLentgh(_AUDIOMETADATA* metadata) {
    if (!AUDIOMETADATA_BEXT_IsEnabled(metadata)) return 0;
    return (textLength(metadata, AUDIOMETADATA_KEY_BEXT_CODING_HISTORY) + 603) & ~int64_t{1};
}

int64_t AUDIOMETADATA_CART_EstimatedLentgh(_AUDIOMETADATA* metadata) {
    if (!AUDIOMETADATA_CART_IsEnabled(metadata)) return 0;
    // 2048 fixed bytes (through the URL field), then the tag text.
    return (textLength(metadata, AUDIOMETADATA_KEY_CART_TAG_TEXT) + 2049) & ~int64_t{1};
}

} // extern "C"
