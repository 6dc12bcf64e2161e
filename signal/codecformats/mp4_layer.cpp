// The MP4 file layer: libavformat's mov demuxer parses tracks, sample tables and chapters over our
// streams (edit lists left out, so the tables are the file's own); a bounded box walk finds the
// edit lists and the free-form items libavformat does not hand out.
#include "codecformats/ffmpeg_internal.h"
#include "codecformats/mp4_internal.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zavo::mp4 {

namespace {

constexpr int kMaxDepth = 12;
constexpr int64_t kMaxItemBytes = 1 << 20;

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint64_t be64(const uint8_t* p) {
    return uint64_t(be32(p)) << 32 | be32(p + 4);
}

bool readAt(_HFile* s, int64_t at, void* buffer, int64_t n) {
    return ZKIO_Seek(s, at, SEEK_SET) && ZKIO_ReadData(s, buffer, n) == n;
}

struct Box {
    char type[5] = {};
    int64_t start = 0;   // header start
    int64_t payload = 0; // first byte after the header
    int64_t end = 0;
};

// The boxes between begin and end; stops at the first that does not fit its parent.
std::vector<Box> children(_HFile* s, int64_t begin, int64_t end) {
    std::vector<Box> out;
    int64_t at = begin;
    while (at + 8 <= end && out.size() < 100000) {
        uint8_t h[16];
        if (!readAt(s, at, h, 8)) break;
        Box b;
        std::memcpy(b.type, h + 4, 4);
        uint64_t size = be32(h);
        b.start = at;
        b.payload = at + 8;
        if (size == 1) {
            if (at + 16 > end || !readAt(s, at + 8, h + 8, 8)) break;
            size = be64(h + 8);
            b.payload = at + 16;
        } else if (size == 0) {
            size = uint64_t(end - at);
        }
        if (size < uint64_t(b.payload - at) || size > uint64_t(end - at)) break;
        b.end = at + int64_t(size);
        out.push_back(b);
        at = b.end;
    }
    return out;
}

const Box* find(const std::vector<Box>& boxes, const char* type) {
    for (const Box& b : boxes)
        if (!std::memcmp(b.type, type, 4)) return &b;
    return nullptr;
}

// "----" items: mean, name and the first data element.
void readFreeItems(_AUDIOMP4FILE* f, const Box& ilst) {
    for (const Box& item : children(f->stream, ilst.payload, ilst.end)) {
        if (std::memcmp(item.type, "----", 4) != 0) continue;
        FreeItem fi;
        bool haveData = false;
        for (const Box& part : children(f->stream, item.payload, item.end)) {
            const int64_t n = part.end - part.payload;
            if (n < 4 || n > kMaxItemBytes) continue;
            std::string bytes(size_t(n), '\0');
            if (!readAt(f->stream, part.payload, bytes.data(), n)) continue;
            if (!std::memcmp(part.type, "mean", 4)) fi.mean = bytes.substr(4);
            else if (!std::memcmp(part.type, "name", 4)) fi.name = bytes.substr(4);
            else if (!std::memcmp(part.type, "data", 4) && !haveData && n >= 8) {
                fi.type = int(be32(reinterpret_cast<const uint8_t*>(bytes.data())) & 0xFFFFFF);
                fi.data = bytes.substr(8);
                haveData = true;
            }
        }
        if (haveData) f->freeItems.push_back(std::move(fi));
    }
}

void readMeta(_AUDIOMP4FILE* f, const Box& meta) {
    // ISO meta is a full box; QuickTime's is not.
    int64_t begin = meta.payload;
    uint8_t h[8];
    if (meta.end - begin >= 12 && readAt(f->stream, begin + 4, h, 8) && !std::memcmp(h + 4, "hdlr", 4)) begin += 4;
    const std::vector<Box> parts = children(f->stream, begin, meta.end);
    if (const Box* ilst = find(parts, "ilst")) readFreeItems(f, *ilst);
}

void readTrackBoxes(_AUDIOMP4FILE* f, const Box& trak) {
    const std::vector<Box> parts = children(f->stream, trak.payload, trak.end);
    const Box* tkhd = find(parts, "tkhd");
    uint8_t h[24];
    if (!tkhd || tkhd->end - tkhd->payload < 24 || !readAt(f->stream, tkhd->payload, h, 24)) return;
    const int id = int(be32(h[0] == 1 ? h + 20 : h + 12));
    Track* track = nullptr;
    for (Track& t : f->tracks)
        if (t.id == id) track = &t;
    if (!track) return;
    const Box* edts = find(parts, "edts");
    const std::vector<Box> edits = edts ? children(f->stream, edts->payload, edts->end) : std::vector<Box>{};
    const Box* elst = find(edits, "elst");
    if (!elst || elst->end - elst->payload < 8 || !readAt(f->stream, elst->payload, h, 8)) return;
    const bool wide = h[0] == 1;
    const int64_t entry = wide ? 20 : 12;
    const int64_t count = std::min<int64_t>(be32(h + 4), (elst->end - elst->payload - 8) / entry);
    for (int64_t i = 0; i < count && i < 64; ++i) {
        if (!readAt(f->stream, elst->payload + 8 + i * entry, h, entry)) return;
        const int64_t duration = wide ? int64_t(be64(h)) : int64_t(be32(h));
        const int64_t media = wide ? int64_t(be64(h + 8)) : int64_t(int32_t(be32(h + 4)));
        if (media < 0) continue; // an empty edit
        if (duration < 0) return;
        track->hasEdit = true;
        track->editMediaTime = media;
        track->editDuration = duration;
        return;
    }
}

void walkBoxes(_AUDIOMP4FILE* f) {
    const std::vector<Box> top = children(f->stream, 0, f->fileSize);
    const Box* moov = find(top, "moov");
    if (!moov) return;
    const std::vector<Box> parts = children(f->stream, moov->payload, moov->end);
    for (const Box& b : parts) {
        if (!std::memcmp(b.type, "trak", 4)) readTrackBoxes(f, b);
        else if (!std::memcmp(b.type, "mvhd", 4)) {
            uint8_t h[24];
            if (b.end - b.payload >= 24 && readAt(f->stream, b.payload, h, 24))
                f->movieTimeScale = be32(h[0] == 1 ? h + 20 : h + 12);
        } else if (!std::memcmp(b.type, "udta", 4)) {
            const std::vector<Box> user = children(f->stream, b.payload, b.end);
            if (const Box* meta = find(user, "meta")) readMeta(f, *meta);
        } else if (!std::memcmp(b.type, "meta", 4)) {
            readMeta(f, b);
        }
    }
}

bool parse(_AUDIOMP4FILE* f) {
    f->fileSize = ZKIO_FileSize(f->stream);
    if (f->fileSize <= 8 || !ZKIO_Seek(f->stream, 0, SEEK_SET)) return false;
    f->majorBrand = readBrand(f->stream);
    if (!ZKIO_Seek(f->stream, 0, SEEK_SET)) return false;
    auto* pb = static_cast<AVIOContext*>(AUDIOAVCODEC_CreateIOContext(f->stream, 0));
    if (!pb) return false;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "ignore_editlist", "1", 0);
    av_dict_set(&options, "enable_drefs", "0", 0);
    AVFormatContext* ctx = zavo::ff::openConfined(pb, av_find_input_format("mov"), &options);
    av_dict_free(&options);
    if (!ctx) {
        AUDIOAVCODEC_FreeIOContext(pb);
        return false;
    }
    bool ok = true;
    try {
        for (unsigned i = 0; i < ctx->nb_streams; ++i) {
            const AVStream* st = ctx->streams[i];
            const AVCodecParameters* par = st->codecpar;
            Track t;
            t.id = st->id;
            t.index = int(i);
            const uint32_t tag = par->codec_tag;
            for (int k = 0; k < 4; ++k)
                t.kind[k] = char(tag >> (8 * k) & 0xFF);
            t.sound = par->codec_type == AVMEDIA_TYPE_AUDIO;
            t.codec = int(par->codec_id);
            t.sampleRate = par->sample_rate;
            t.channels = par->ch_layout.nb_channels;
            t.bitRate = par->bit_rate;
            t.timeScale = st->time_base.num == 1 ? st->time_base.den : 0;
            t.duration = st->duration > 0 ? st->duration : 0;
            if (par->extradata && par->extradata_size > 0)
                t.config.assign(par->extradata, par->extradata + par->extradata_size);
            const int count = avformat_index_get_entries_count(st);
            if (t.sound && count > 0) {
                t.samples.reserve(size_t(count));
                for (int k = 0; k < count; ++k) {
                    const AVIndexEntry* e = avformat_index_get_entry(const_cast<AVStream*>(st), k);
                    if (!e) break;
                    Sample s;
                    s.pos = e->pos;
                    s.size = e->size;
                    s.time = e->timestamp;
                    t.samples.push_back(s);
                }
                for (size_t k = 0; k < t.samples.size(); ++k) {
                    const int64_t next = k + 1 < t.samples.size() ? t.samples[k + 1].time : t.duration;
                    t.samples[k].duration = std::max<int64_t>(0, next - t.samples[k].time);
                }
            }
            f->tracks.push_back(std::move(t));
        }
        for (unsigned i = 0; i < ctx->nb_chapters; ++i) {
            const AVChapter* c = ctx->chapters[i];
            if (c->time_base.den <= 0 || c->time_base.num <= 0) continue;
            Chapter ch;
            const double unit = av_q2d(c->time_base);
            ch.start = double(c->start) * unit;
            ch.duration = std::max(0.0, double(c->end - c->start) * unit);
            if (const AVDictionaryEntry* e = av_dict_get(c->metadata, "title", nullptr, 0)) ch.title = e->value;
            f->chapters.push_back(std::move(ch));
        }
    } catch (...) {
        ok = false;
    }
    zavo::ff::closeConfined(&ctx);
    AUDIOAVCODEC_FreeIOContext(pb);
    if (ok) walkBoxes(f);
    return ok;
}

// Provider handles: a stream, and the audio file it belongs to (or null).
struct ProviderHandle {
    _HFile* stream = nullptr;
    _AUDIOFILE* audioFile = nullptr;
};

void* providerOpen(const char* name, int) {
    if (!name) return nullptr;
    long long address = 0;
    auto* h = new (std::nothrow) ProviderHandle;
    if (!h) return nullptr;
    if (std::sscanf(name, "LPHFile:%lld", &address) == 1 && address) {
        h->stream = reinterpret_cast<_HFile*>(intptr_t(address));
    } else if (std::sscanf(name, "LPHAudioFile:%lld", &address) == 1 && address) {
        h->audioFile = reinterpret_cast<_AUDIOFILE*>(intptr_t(address));
        h->stream = AUDIO_GetFileHandle(h->audioFile);
    }
    if (!h->stream) {
        delete h;
        return nullptr;
    }
    return h;
}

int providerSeek(void* handle, int64_t position) {
    auto* h = static_cast<ProviderHandle*>(handle);
    return h && ZKIO_Seek(h->stream, position, SEEK_SET) ? 0 : 1;
}

int providerRead(void* handle, void* buffer, int64_t size, int64_t* done) {
    auto* h = static_cast<ProviderHandle*>(handle);
    const int64_t n = h ? ZKIO_ReadData(h->stream, buffer, size) : -1;
    if (done) *done = std::max<int64_t>(0, n);
    return n == size ? 0 : 1;
}

int providerWrite(void* handle, const void* buffer, int64_t size, int64_t* done) {
    auto* h = static_cast<ProviderHandle*>(handle);
    int64_t n = -1;
    if (h && h->audioFile) n = AUDIO_WriteDataEx(h->audioFile, buffer, size, 0);
    else if (h) n = ZKIO_WriteData(h->stream, buffer, size);
    if (done) *done = std::max<int64_t>(0, n);
    return n == size ? 0 : 1;
}

int64_t providerSize(void* handle) {
    auto* h = static_cast<ProviderHandle*>(handle);
    return h ? ZKIO_FileSize(h->stream) : -1;
}

int providerClose(void* handle) {
    delete static_cast<ProviderHandle*>(handle);
    return 0;
}

_AUDIOMP4FILE* link(const char* name, int mode) {
    if (mode < 0 || mode > 2) {
        ZKDEBUG_Log(0, "AUDIOMP4_Link: unknown mode %d", mode);
        return nullptr;
    }
    auto* h = static_cast<ProviderHandle*>(providerOpen(name, mode));
    if (!h) {
        ZKDEBUG_Log(0, "AUDIOMP4_Link: no stream behind %s", name);
        return nullptr;
    }
    auto* f = new (std::nothrow) _AUDIOMP4FILE;
    if (f) {
        f->stream = h->stream;
        f->audioFile = h->audioFile;
        f->mode = mode;
        if (mode == 0 && !parse(f)) {
            ZKDEBUG_Log(0, "AUDIOMP4_Link: the file does not parse");
            delete f;
            f = nullptr;
        }
    }
    providerClose(h);
    return f;
}

bool hexWord(const char*& p, const char* end, int digits, uint64_t& value) {
    value = 0;
    for (int i = 0; i < digits; ++i, ++p) {
        if (p >= end) return false;
        const char c = *p;
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) return false;
        value = value << 4 | uint64_t(v);
    }
    return true;
}

} // namespace

std::string readBrand(_HFile* stream) {
    uint8_t h[12];
    if (!readAt(stream, 0, h, 12) || std::memcmp(h + 4, "ftyp", 4) != 0) return {};
    return std::string(reinterpret_cast<const char*>(h + 8), 4);
}

bool readSample(_AUDIOMP4FILE* file, const Sample& s, std::vector<uint8_t>& out) {
    if (s.pos < 0 || s.size <= 0 || s.pos > file->fileSize || s.size > file->fileSize - s.pos) return false;
    if (out.size() < size_t(s.size)) out.resize(size_t(s.size));
    // Samples mostly follow each other: no seek then.
    if (ZKIO_FilePosition(file->stream) != s.pos && !ZKIO_Seek(file->stream, s.pos, SEEK_SET)) return false;
    return ZKIO_ReadData(file->stream, out.data(), s.size) == s.size;
}

int64_t sampleAtTime(const Track& track, int64_t time) {
    const auto& v = track.samples;
    if (v.empty() || time < v.front().time) return -1;
    auto it = std::upper_bound(v.begin(), v.end(), time, [](int64_t t, const Sample& s) { return t < s.time; });
    const int64_t index = int64_t(it - v.begin()) - 1;
    if (index < 0 || time >= v[size_t(index)].time + std::max<int64_t>(1, v[size_t(index)].duration)) return -1;
    return index;
}

} // namespace zavo::mp4

using namespace zavo::mp4;

extern "C" {

_AUDIOMP4PROVIDER* AUDIOMP4_Provider(_AUDIOMP4PROVIDER* provider) {
    if (!provider) return nullptr;
    provider->open = providerOpen;
    provider->seek = providerSeek;
    provider->read = providerRead;
    provider->write = providerWrite;
    provider->size = providerSize;
    provider->close = providerClose;
    return provider;
}

_AUDIOMP4FILE* AUDIOMP4_LinkHFile(_HFile* stream, int mode) {
    if (!stream) {
        ZKDEBUG_Log(0, "AUDIOMP4_LinkHFile: no stream");
        return nullptr;
    }
    char name[64];
    std::snprintf(name, sizeof name, "LPHFile:%lld", static_cast<long long>(reinterpret_cast<intptr_t>(stream)));
    return link(name, mode);
}

_AUDIOMP4FILE* AUDIOMP4_LinkHAudioFile(_AUDIOFILE* file, int mode) {
    if (!file) {
        ZKDEBUG_Log(0, "AUDIOMP4_LinkHAudioFile: no audio file");
        return nullptr;
    }
    char name[64];
    std::snprintf(name, sizeof name, "LPHAudioFile:%lld", static_cast<long long>(reinterpret_cast<intptr_t>(file)));
    return link(name, mode);
}

int AUDIOMP4_Close(_AUDIOMP4FILE* file) {
    delete file;
    return 1;
}

int AUDIOMP4_FormatGapLessText(uint32_t delay, uint32_t padding, uint64_t length, char* out, int size) {
    if (!out || size <= 0) return 0;
    const int n = std::snprintf(out, size_t(size),
                                " 00000000 %08X %08X %08X%08X 00000000 00000000 00000000 00000000 00000000 "
                                "00000000 00000000 00000000",
                                delay, padding, uint32_t(length >> 32), uint32_t(length & 0xFFFFFFFFu));
    return n < size ? n : 0;
}

int AUDIOMP4_ParseGapLessText(const char* text, int length, _AUDIOMP4GAPLESS* gapless) {
    if (!text || length < 48 || !gapless) return 0;
    const char* p = text;
    const char* end = text + length;
    if (*p == ' ') ++p;
    uint64_t word = 0, delay = 0, padding = 0, total = 0;
    // "XXXXXXXX XXXXXXXX XXXXXXXX XXXXXXXXXXXXXXXX"
    if (!hexWord(p, end, 8, word) || p >= end || *p++ != ' ') return 0;
    if (!hexWord(p, end, 8, delay) || p >= end || *p++ != ' ') return 0;
    if (!hexWord(p, end, 8, padding) || p >= end || *p++ != ' ') return 0;
    if (!hexWord(p, end, 16, total)) return 0;
    if (p < end && *p != ' ') return 0;
    if (total > (uint64_t(1) << 62)) return 0;
    gapless->delay = uint32_t(delay);
    gapless->padding = uint32_t(padding);
    gapless->length = total;
    gapless->total = delay + padding + total;
    return 1;
}

int AUDIOMP4_ReadGapLessInfo(_AUDIOMP4FILE* file, _AUDIOMP4GAPLESS* gapless) {
    if (!gapless) return 0;
    *gapless = _AUDIOMP4GAPLESS{};
    if (!file) return 0;
    int found = 0;
    for (const FreeItem& item : file->freeItems) {
        if (item.type != 1) continue;
        _AUDIOMP4GAPLESS g{};
        if (AUDIOMP4_ParseGapLessText(item.data.data(), int(item.data.size()), &g)) {
            *gapless = g;
            found = 1;
        }
    }
    return found;
}

} // extern "C"
