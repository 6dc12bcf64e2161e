// CAF chunk bodies to and from host-order records. Every count read from a file is checked against
// the body it came with before anything is allocated for it.
#include "zavosignal/audio_caf.h"

#include "zavokit/zk_debug.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int64_t kMarkerBytes = 28;

uint32_t rd32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint64_t rd64(const uint8_t* p) {
    return uint64_t(rd32(p)) << 32 | rd32(p + 4);
}
void wr32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}
void wr64(uint8_t* p, uint64_t v) {
    wr32(p, uint32_t(v >> 32)), wr32(p + 4, uint32_t(v));
}
double asDouble(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}
uint64_t bitsOf(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}

bool readAll(_HFile* s, void* out, int64_t n) {
    return n == 0 || ZKIO_ReadData(s, out, n) == n;
}
bool writeAll(_HFile* s, const void* data, int64_t n) {
    return n == 0 || ZKIO_WriteData(s, data, n) == n;
}
bool writeAudio(_AUDIOFILE* f, const void* data, int64_t n) {
    return n == 0 || AUDIO_WriteDataEx(f, data, n, 0) == n;
}

// A body no larger than what is left of the stream (when its size is known).
bool fits(_HFile* s, int64_t bodySize) {
    if (bodySize < 0) return false;
    const int64_t size = ZKIO_FileSize(s);
    const int64_t pos = ZKIO_FilePosition(s);
    return size < 0 || pos < 0 || bodySize <= size - pos;
}

void chunkHeader(uint8_t* out, uint32_t type, int64_t size) {
    wr32(out, type);
    wr64(out + 4, uint64_t(size));
}

void decodeMarker(const uint8_t* p, _AUDIOCAFMARKER* m) {
    m->type = rd32(p);
    m->framePosition = asDouble(rd64(p + 4));
    m->markerId = int32_t(rd32(p + 12));
    m->hours = p[16], m->minutes = p[17], m->seconds = p[18], m->frames = p[19];
    m->subFrameOffset = rd32(p + 20);
    m->channel = rd32(p + 24);
}

void encodeMarker(const _AUDIOCAFMARKER& m, uint8_t* p) {
    wr32(p, m.type);
    wr64(p + 4, bitsOf(m.framePosition));
    wr32(p + 12, uint32_t(m.markerId));
    p[16] = m.hours, p[17] = m.minutes, p[18] = m.seconds, p[19] = m.frames;
    wr32(p + 20, m.subFrameOffset);
    wr32(p + 24, m.channel);
}

std::vector<uint8_t> packetBody(const _AUDIOCAFPACKETTABLE* t, int largestPacket) {
    std::vector<uint8_t> body(24);
    wr64(body.data(), uint64_t(t->numPackets));
    wr64(body.data() + 8, uint64_t(t->validFrames));
    wr32(body.data() + 16, uint32_t(t->primingFrames));
    wr32(body.data() + 20, uint32_t(t->remainderFrames));
    if (t->cursor > 0) {
        uint8_t v[5];
        for (int64_t i = 0; i < t->cursor; ++i) {
            const int n = AUDIOCAF_EncodeVarInt(t->entries[i], v);
            body.insert(body.end(), v, v + n);
        }
    } else if (t->numPackets > 0) {
        const int64_t per = largestPacket < 16384 ? 2 : 3;
        body.resize(size_t(24 + t->numPackets * per), 0);
    }
    return body;
}

} // namespace

extern "C" {

int AUDIOCAF_CheckFileHeader(_HFile* stream) {
    uint8_t h[8];
    if (!stream || !readAll(stream, h, 8)) return 0;
    return std::memcmp(h, "caff", 4) == 0 && h[4] == 0 && h[5] == 1 ? 1 : 0;
}

int AUDIOCAF_ReadChunkHeader(_HFile* stream, _AUDIOCAFCHUNK* chunk) {
    uint8_t h[12];
    if (!stream || !chunk || !readAll(stream, h, 12)) return 0;
    chunk->type = rd32(h);
    chunk->size = int64_t(rd64(h + 4));
    return 1;
}

int AUDIOCAF_ReadAudioFormat(_HFile* stream, _AUDIOCAFDESC* desc, int* error) {
    auto fail = [&](int code) {
        if (error) *error = code;
        return 0;
    };
    if (!stream) return fail(16);
    if (!desc) return fail(512);
    uint8_t b[32];
    if (!readAll(stream, b, 32)) return fail(4);
    desc->sampleRate = asDouble(rd64(b));
    desc->formatId = rd32(b + 8);
    desc->formatFlags = rd32(b + 12);
    desc->bytesPerPacket = rd32(b + 16);
    desc->framesPerPacket = rd32(b + 20);
    desc->channelsPerFrame = rd32(b + 24);
    desc->bitsPerChannel = rd32(b + 28);
    return 1;
}

_AUDIOCAFPACKETTABLE* AUDIOCAF_CreatePacketTable(int64_t capacity) {
    if (capacity < 0 || capacity > (int64_t(1) << 40) / int64_t(sizeof(int64_t))) return nullptr;
    auto* t = static_cast<_AUDIOCAFPACKETTABLE*>(
        std::calloc(1, sizeof(_AUDIOCAFPACKETTABLE) + size_t(capacity) * sizeof(int64_t)));
    if (!t) return nullptr;
    t->entries = reinterpret_cast<int64_t*>(t + 1);
    t->capacity = capacity;
    return t;
}

_AUDIOCAFPACKETTABLE* AUDIOCAF_ReadPacketTable(_HFile* stream, int64_t bodySize) {
    if (!stream || bodySize < 24 || !fits(stream, bodySize)) return nullptr;
    uint8_t f[24];
    if (!readAll(stream, f, 24)) return nullptr;
    const int64_t packets = int64_t(rd64(f));
    const int64_t rest = bodySize - 24;
    // Every entry takes at least one byte: the body bounds the table.
    if (packets < 0 || packets > rest) {
        ZKDEBUG_Error(-1, "AUDIOCAF_ReadPacketTable: %lld packets in %lld bytes", (long long)packets,
                      (long long)rest);
        return nullptr;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(rest));
    if (!readAll(stream, bytes.data(), rest)) return nullptr;
    _AUDIOCAFPACKETTABLE* t = AUDIOCAF_CreatePacketTable(packets);
    if (!t) return nullptr;
    t->numPackets = packets;
    t->validFrames = int64_t(rd64(f + 8));
    t->primingFrames = int32_t(rd32(f + 16));
    t->remainderFrames = int32_t(rd32(f + 20));
    int64_t n = 0;
    uint64_t acc = 0;
    for (size_t i = 0; i < bytes.size() && n < packets; ++i) {
        acc = (acc << 7) | (bytes[i] & 0x7F);
        if (acc > 0xFFFFFFFFull) acc &= 0xFFFFFFFFull;
        if (!(bytes[i] & 0x80)) t->entries[n++] = int64_t(acc), acc = 0;
    }
    // Packets without an entry are not in the table.
    t->numPackets = n;
    return t;
}

int AUDIOCAF_FreePacketTable(_AUDIOCAFPACKETTABLE* table) {
    if (!table) return 0;
    std::free(table);
    return 1;
}

int AUDIOCAF_EncodeVarInt(int64_t value, uint8_t* out) {
    uint32_t v = uint32_t(value);
    uint8_t tmp[5];
    int n = 0;
    do {
        tmp[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    for (int i = 0; i < n; ++i)
        out[i] = uint8_t(tmp[n - 1 - i] | (i < n - 1 ? 0x80 : 0));
    return n;
}

int64_t AUDIOCAF_PacketTableSize(const _AUDIOCAFPACKETTABLE* table, int largestPacket) {
    return table ? int64_t(packetBody(table, largestPacket).size()) : 0;
}

int AUDIOCAF_WriteAudioPacketTable(_AUDIOFILE* file, const _AUDIOCAFPACKETTABLE* table, int largestPacket) {
    if (!file || !table) return 0;
    const std::vector<uint8_t> body = packetBody(table, largestPacket);
    uint8_t h[12];
    chunkHeader(h, AUDIOCAF_ID("pakt"), int64_t(body.size()));
    if (!writeAudio(file, h, 12) || !writeAudio(file, body.data(), 24)) return 0;
    writeAudio(file, body.data() + 24, int64_t(body.size()) - 24);
    return 1;
}

int AUDIOCAF_WritePacketTable(_HFile* stream, const _AUDIOCAFPACKETTABLE* table, int largestPacket) {
    if (!stream || !table) return 0;
    const std::vector<uint8_t> body = packetBody(table, largestPacket);
    return AUDIOCAF_WriteChunkHeader(stream, AUDIOCAF_ID("pakt"), int64_t(body.size())) &&
                   writeAll(stream, body.data(), int64_t(body.size()))
               ? 1
               : 0;
}

int AUDIOCAF_WriteFileHeader(_HFile* stream) {
    static const uint8_t h[8] = {'c', 'a', 'f', 'f', 0, 1, 0, 0};
    return stream && writeAll(stream, h, 8) ? 1 : 0;
}

int AUDIOCAF_WriteAudioFileHeader(_AUDIOFILE* file, const _AUDIOCAFDESC* desc) {
    _HFile* s = file ? AUDIO_GetFileHandle(file) : nullptr;
    if (!s || !desc || ZKIO_FilePosition(s) != 0) {
        ZKDEBUG_Error(-1, "AUDIOCAF_WriteAudioFileHeader: not at the start of the file");
        return 0;
    }
    uint8_t b[8 + 12 + 32] = {'c', 'a', 'f', 'f', 0, 1, 0, 0};
    chunkHeader(b + 8, AUDIOCAF_ID("desc"), 32);
    uint8_t* d = b + 20;
    wr64(d, bitsOf(desc->sampleRate));
    wr32(d + 8, desc->formatId);
    wr32(d + 12, desc->formatFlags);
    wr32(d + 16, desc->bytesPerPacket);
    wr32(d + 20, desc->framesPerPacket);
    wr32(d + 24, desc->channelsPerFrame);
    wr32(d + 28, desc->bitsPerChannel);
    return writeAudio(file, b, sizeof b) ? 1 : 0;
}

int AUDIOCAF_WriteChunkHeader(_HFile* stream, uint32_t type, int64_t size) {
    uint8_t h[12];
    chunkHeader(h, type, size);
    return stream && writeAll(stream, h, 12) ? 1 : 0;
}

int AUDIOCAF_WriteAudioChunkHeader(_AUDIOFILE* file, uint32_t type, int64_t size) {
    uint8_t h[12];
    chunkHeader(h, type, size);
    return file && writeAudio(file, h, 12) ? 1 : 0;
}

int AUDIOCAF_WriteAudioKuki(_AUDIOFILE* file, const void* cookie, int64_t length) {
    if (!file || (length > 0 && !cookie) || length < 0) return 0;
    if (!AUDIOCAF_WriteAudioChunkHeader(file, AUDIOCAF_ID("kuki"), length)) return 0;
    writeAudio(file, cookie, length);
    return 1;
}

int AUDIOCAF_WriteFreeChunk(_HFile* stream, int64_t n) {
    if (!stream || n < 0 || !AUDIOCAF_WriteChunkHeader(stream, AUDIOCAF_ID("free"), n)) return 0;
    static const uint8_t zeros[4096] = {};
    for (int64_t left = n; left > 0;) {
        const int64_t k = std::min<int64_t>(left, sizeof zeros);
        if (!writeAll(stream, zeros, k)) return 0;
        left -= k;
    }
    return 1;
}

int AUDIOCAF_WriteAudioFreeChunk(_AUDIOFILE* file, int64_t n) {
    if (!file || n < 0 || !AUDIOCAF_WriteAudioChunkHeader(file, AUDIOCAF_ID("free"), n)) return 0;
    return n == 0 || AUDIO_WriteZeros(file, n) == n ? 1 : 0;
}

int AUDIOCAF_RetireChunk(_HFile* stream, int64_t offset) {
    _AUDIOCAFCHUNK c{};
    if (!stream || !ZKIO_Seek(stream, offset, 0) || !AUDIOCAF_ReadChunkHeader(stream, &c) || c.size < 0 ||
        !ZKIO_Seek(stream, offset, 0))
        return 0;
    return AUDIOCAF_WriteFreeChunk(stream, c.size);
}

_AUDIOCAFCHANNELLAYOUT* AUDIOCAF_ReadChannelLayoutChunk(_HFile* stream, int64_t bodySize) {
    if (!stream || bodySize < 12 || bodySize > (1 << 20) || !fits(stream, bodySize)) return nullptr;
    std::vector<uint8_t> b(static_cast<size_t>(bodySize));
    if (!readAll(stream, b.data(), bodySize)) return nullptr;
    const uint32_t n = rd32(b.data() + 8);
    if (int64_t(n) > (bodySize - 12) / 20) return nullptr;
    auto* l = static_cast<_AUDIOCAFCHANNELLAYOUT*>(
        std::calloc(1, sizeof(_AUDIOCAFCHANNELLAYOUT) + size_t(n) * sizeof(_AUDIOCAFCHANNELDESC)));
    if (!l) return nullptr;
    l->tag = rd32(b.data()), l->bitmap = rd32(b.data() + 4), l->numDescriptions = n;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = b.data() + 12 + 20 * size_t(i);
        l->descriptions[i].label = rd32(p);
        l->descriptions[i].flags = rd32(p + 4);
        for (int k = 0; k < 3; ++k) {
            const uint32_t bits = rd32(p + 8 + 4 * k);
            std::memcpy(&l->descriptions[i].coordinates[k], &bits, 4);
        }
    }
    return l;
}

_AUDIOCAFINFO* AUDIOCAF_CreateInfoString(int32_t capacity) {
    if (capacity < 0) return nullptr;
    auto* t = static_cast<_AUDIOCAFINFO*>(
        std::calloc(1, sizeof(_AUDIOCAFINFO) + size_t(capacity) * sizeof(_AUDIOCAFINFOENTRY)));
    if (!t) return nullptr;
    t->capacity = capacity;
    t->bodySize = 4;
    t->entries = reinterpret_cast<_AUDIOCAFINFOENTRY*>(t + 1);
    return t;
}

int64_t AUDIOCAF_InfoStringsSize(const _AUDIOCAFINFO* info) {
    if (!info || info->count <= 0) return 0;
    int64_t size = 4;
    for (int32_t i = 0; i < info->count; ++i) {
        const _AUDIOCAFINFOENTRY& e = info->entries[i];
        if (e.key && e.value) size += int64_t(std::strlen(e.key) + std::strlen(e.value)) + 2;
    }
    return size;
}

int AUDIOCAF_WriteInfoStrings(_HFile* stream, const _AUDIOCAFINFO* info) {
    const int64_t size = AUDIOCAF_InfoStringsSize(info);
    if (size == 0) return 1;
    if (!stream || size != info->bodySize) return 0;
    std::vector<uint8_t> b(12 + 4);
    chunkHeader(b.data(), AUDIOCAF_ID("info"), size);
    int32_t written = 0;
    for (int32_t i = 0; i < info->count; ++i)
        written += info->entries[i].key && info->entries[i].value ? 1 : 0;
    wr32(b.data() + 12, uint32_t(written));
    for (int32_t i = 0; i < info->count; ++i) {
        const _AUDIOCAFINFOENTRY& e = info->entries[i];
        if (!e.key || !e.value) continue;
        b.insert(b.end(), e.key, e.key + std::strlen(e.key) + 1);
        b.insert(b.end(), e.value, e.value + std::strlen(e.value) + 1);
    }
    return writeAll(stream, b.data(), int64_t(b.size())) ? 1 : 0;
}

_AUDIOCAFINFO* AUDIOCAF_ReadInfoStrings(_HFile* stream, int64_t bodySize) {
    if (!stream || bodySize < 4 || !fits(stream, bodySize) || bodySize > (int64_t(1) << 31)) return nullptr;
    uint32_t count = 0;
    if (!ZKIO_GetBEu32(stream, &count)) return nullptr;
    const int64_t dataSize = bodySize - 4;
    // Every pair takes at least two bytes.
    const int64_t n = std::min<int64_t>(count, dataSize / 2);
    const size_t head = sizeof(_AUDIOCAFINFO) + size_t(n) * sizeof(_AUDIOCAFINFOENTRY);
    auto* t = static_cast<_AUDIOCAFINFO*>(std::calloc(1, head + size_t(dataSize) + 4));
    if (!t) return nullptr;
    t->entries = reinterpret_cast<_AUDIOCAFINFOENTRY*>(t + 1);
    char* data = reinterpret_cast<char*>(t) + head;
    if (!readAll(stream, data, dataSize)) {
        std::free(t);
        return nullptr;
    }
    t->capacity = int32_t(n);
    t->bodySize = bodySize;
    const char* p = data;
    const char* end = data + dataSize;
    int32_t got = 0;
    for (int64_t i = 0; i < n && p < end; ++i) {
        const char* key = p;
        p += std::strlen(p) + 1;
        if (p >= end) break;
        const char* value = p;
        p += std::strlen(p) + 1;
        t->entries[got++] = {key, value};
    }
    t->count = got;
    return t;
}

_AUDIOCAFSTRINGS* AUDIOCAF_ReadStrings(_HFile* stream, int64_t bodySize) {
    if (!stream || bodySize < 4 || !fits(stream, bodySize) || bodySize > (int64_t(1) << 31)) return nullptr;
    std::vector<uint8_t> b(static_cast<size_t>(bodySize));
    if (!readAll(stream, b.data(), bodySize)) return nullptr;
    const uint32_t count = rd32(b.data());
    if (int64_t(count) > (bodySize - 4) / 12) return nullptr;
    const int64_t dataAt = 4 + 12 * int64_t(count);
    const int64_t dataSize = bodySize - dataAt;
    const size_t head = sizeof(_AUDIOCAFSTRINGS) + size_t(count) * sizeof(_AUDIOCAFSTRING);
    auto* t = static_cast<_AUDIOCAFSTRINGS*>(std::calloc(1, head + size_t(dataSize) + 1));
    if (!t) return nullptr;
    t->count = count;
    t->dataSize = dataSize;
    t->entries = reinterpret_cast<_AUDIOCAFSTRING*>(t + 1);
    char* data = reinterpret_cast<char*>(t) + head;
    std::memcpy(data, b.data() + dataAt, size_t(dataSize));
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = b.data() + 4 + 12 * size_t(i);
        t->entries[i].id = rd32(p);
        t->entries[i].offset = int64_t(rd64(p + 4));
        const int64_t off = t->entries[i].offset;
        // The spare NUL after the data makes an offset-less text empty.
        t->entries[i].text = off >= 0 && off < dataSize ? data + off : data + dataSize;
    }
    return t;
}

const char* AUDIOCAF_findString(const _AUDIOCAFSTRINGS* strings, uint32_t id) {
    if (!strings) return nullptr;
    for (uint32_t i = 0; i < strings->count; ++i)
        if (strings->entries[i].id == id) return strings->entries[i].text;
    return nullptr;
}

int64_t AUDIOCAF_StringsSize(const _AUDIOCAFSTRINGS* strings) {
    if (!strings || strings->count == 0) return 0;
    return strings->dataSize + 12 * int64_t(strings->count) + 4;
}

int AUDIOCAF_WriteStrings(_HFile* stream, const _AUDIOCAFSTRINGS* strings) {
    const int64_t size = AUDIOCAF_StringsSize(strings);
    if (size == 0) return 1;
    std::vector<uint8_t> b(16 + 12 * size_t(strings->count));
    chunkHeader(b.data(), AUDIOCAF_ID("strg"), size);
    wr32(b.data() + 12, strings->count);
    for (uint32_t i = 0; i < strings->count; ++i) {
        wr32(b.data() + 16 + 12 * size_t(i), strings->entries[i].id);
        wr64(b.data() + 20 + 12 * size_t(i), uint64_t(strings->entries[i].offset));
    }
    for (uint32_t i = 0; i < strings->count; ++i) {
        const char* t = strings->entries[i].text ? strings->entries[i].text : "";
        b.insert(b.end(), t, t + std::strlen(t) + 1);
    }
    return stream && writeAll(stream, b.data(), int64_t(b.size())) ? 1 : 0;
}

_AUDIOCAFMARKERS* AUDIOCAF_ReadMarkerChunk(_HFile* stream, int64_t bodySize) {
    if (!stream || bodySize < 8 || !fits(stream, bodySize)) return nullptr;
    uint32_t type = 0, count = 0;
    if (!ZKIO_GetBEu32(stream, &type) || !ZKIO_GetBEu32(stream, &count)) return nullptr;
    if (int64_t(count) > (bodySize - 8) / kMarkerBytes) return nullptr;
    auto* t = static_cast<_AUDIOCAFMARKERS*>(
        std::calloc(1, sizeof(_AUDIOCAFMARKERS) + size_t(count) * sizeof(_AUDIOCAFMARKER)));
    if (!t) return nullptr;
    t->smpteType = type, t->count = count;
    t->markers = reinterpret_cast<_AUDIOCAFMARKER*>(t + 1);
    std::vector<uint8_t> b(size_t(count) * kMarkerBytes);
    if (!readAll(stream, b.data(), int64_t(b.size()))) {
        std::free(t);
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i)
        decodeMarker(b.data() + kMarkerBytes * i, &t->markers[i]);
    return t;
}

int64_t AUDIOCAF_MarkerChunkSize(const _AUDIOCAFMARKERS* markers) {
    if (!markers || markers->count == 0) return 0;
    return 8 + kMarkerBytes * int64_t(markers->count);
}

int AUDIOCAF_WriteMarkerChunk(_HFile* stream, const _AUDIOCAFMARKERS* markers) {
    const int64_t size = AUDIOCAF_MarkerChunkSize(markers);
    if (size == 0) return 1;
    std::vector<uint8_t> b(size_t(12 + size));
    chunkHeader(b.data(), AUDIOCAF_ID("mark"), size);
    wr32(b.data() + 12, markers->smpteType);
    wr32(b.data() + 16, markers->count);
    for (uint32_t i = 0; i < markers->count; ++i)
        encodeMarker(markers->markers[i], b.data() + 20 + kMarkerBytes * i);
    return stream && writeAll(stream, b.data(), int64_t(b.size())) ? 1 : 0;
}

_AUDIOCAFREGIONS* AUDIOCAF_ReadRegionChunk(_HFile* stream, int64_t bodySize) {
    if (!stream || bodySize < 8 || !fits(stream, bodySize) || bodySize > (int64_t(1) << 31)) return nullptr;
    std::vector<uint8_t> b(static_cast<size_t>(bodySize));
    if (!readAll(stream, b.data(), bodySize)) return nullptr;
    const uint32_t count = rd32(b.data() + 4);
    if (int64_t(count) > (bodySize - 8) / 12) return nullptr;
    auto* t = static_cast<_AUDIOCAFREGIONS*>(
        std::calloc(1, sizeof(_AUDIOCAFREGIONS) + size_t(count) * sizeof(_AUDIOCAFREGION)));
    if (!t) return nullptr;
    t->smpteType = rd32(b.data());
    t->regions = reinterpret_cast<_AUDIOCAFREGION*>(t + 1);
    int64_t at = 8;
    for (uint32_t i = 0; i < count; ++i) {
        if (bodySize - at < 12) break;
        _AUDIOCAFREGION& r = t->regions[i];
        const uint8_t* p = b.data() + at;
        const uint32_t n = rd32(p + 8);
        at += 12;
        if (int64_t(n) > (bodySize - at) / kMarkerBytes) break;
        r.id = rd32(p), r.flags = rd32(p + 4);
        r.markers = static_cast<_AUDIOCAFMARKER*>(std::calloc(std::max<size_t>(1, n), sizeof(_AUDIOCAFMARKER)));
        if (!r.markers) break;
        r.numMarkers = n;
        for (uint32_t k = 0; k < n; ++k)
            decodeMarker(b.data() + at + kMarkerBytes * k, &r.markers[k]);
        at += kMarkerBytes * int64_t(n);
        t->count = i + 1;
    }
    if (t->count != count) {
        AUDIOCAF_FreeRegionChunk(t);
        return nullptr;
    }
    return t;
}

int64_t AUDIOCAF_RegionChunkSize(const _AUDIOCAFREGIONS* regions) {
    if (!regions || regions->count == 0) return 0;
    int64_t size = 8;
    for (uint32_t i = 0; i < regions->count; ++i)
        size += 12 + kMarkerBytes * int64_t(regions->regions[i].numMarkers);
    return size;
}

int AUDIOCAF_WriteRegionChunk(_HFile* stream, const _AUDIOCAFREGIONS* regions) {
    const int64_t size = AUDIOCAF_RegionChunkSize(regions);
    if (size == 0) return 1;
    std::vector<uint8_t> b(size_t(12 + size));
    chunkHeader(b.data(), AUDIOCAF_ID("regn"), size);
    wr32(b.data() + 12, regions->smpteType);
    wr32(b.data() + 16, regions->count);
    size_t at = 20;
    for (uint32_t i = 0; i < regions->count; ++i) {
        const _AUDIOCAFREGION& r = regions->regions[i];
        wr32(b.data() + at, r.id), wr32(b.data() + at + 4, r.flags), wr32(b.data() + at + 8, r.numMarkers);
        at += 12;
        for (uint32_t k = 0; k < r.numMarkers; ++k, at += kMarkerBytes)
            encodeMarker(r.markers[k], b.data() + at);
    }
    return stream && writeAll(stream, b.data(), int64_t(b.size())) ? 1 : 0;
}

int AUDIOCAF_FreeRegionChunk(_AUDIOCAFREGIONS* regions) {
    if (!regions) return 0;
    for (uint32_t i = 0; i < regions->count; ++i)
        std::free(regions->regions[i].markers);
    std::free(regions);
    return 1;
}

} // extern "C"
