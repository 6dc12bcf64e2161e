// Windows Media Audio read through FFmpeg's decoders: in ASF files through the confined ASF
// demuxer, and WMA 1 and 2 inside RIFF/WAVE files, whose chunks we walk ourselves and whose
// blocks the core's read-ahead buffer hands us one at a time.
#include "codecformats/ffmpeg_internal.h"
#include "zavokit/zk_core.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_safebuffer.h"
#include "zavosignal/audio_ffextras.h"
#include "zavosignal/audio_wav.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

namespace {

constexpr int kWmaProbeBytes = 0x100000;
constexpr size_t kWmaStoreValues = 0x80000; // 2 MiB of float
constexpr int64_t kWmaMaxBlockSamples = 65536;

// Holds the FFmpeg lock for a scope (a no-op while the binding is not started).
struct WmaLock {
    WmaLock() { AUDIOAVCODEC_Lock(); }
    ~WmaLock() { AUDIOAVCODEC_Unlock(); }
    WmaLock(const WmaLock&) = delete;
    WmaLock& operator=(const WmaLock&) = delete;
};

bool isWmaCodec(AVCodecID id) {
    return id == AV_CODEC_ID_WMAV1 || id == AV_CODEC_ID_WMAV2 || id == AV_CODEC_ID_WMAVOICE ||
           id == AV_CODEC_ID_WMAPRO || id == AV_CODEC_ID_WMALOSSLESS;
}

int wmaCoder(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_WMAV1: return 69;
    case AV_CODEC_ID_WMAV2: return 70;
    case AV_CODEC_ID_WMAPRO: return 71;
    case AV_CODEC_ID_WMAVOICE: return 72;
    default: return 102;
    }
}

// Frame length of WMA 1 and 2 for a rate (every frame of these codings has it).
int wmaFrameLength(AVCodecID id, int rate) {
    if (rate <= 16000) return 512;
    if (rate <= 22050 || (rate <= 32000 && id == AV_CODEC_ID_WMAV1)) return 1024;
    return 2048;
}

// Interleaved float of a decoded frame into dst (samples × channels values); false for a sample
// format we do not convert.
bool wmaConvert(const AVFrame* f, int channels, float* dst) {
    const int n = f->nb_samples;
    const auto fmt = AVSampleFormat(f->format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    for (int c = 0; c < (planar ? channels : 1); ++c)
        if (!f->extended_data || !f->extended_data[c]) return false;
    switch (fmt) {
    case AV_SAMPLE_FMT_FLT: std::memcpy(dst, f->extended_data[0], size_t(n) * channels * sizeof(float)); return true;
    case AV_SAMPLE_FMT_FLTP:
        for (int c = 0; c < channels; ++c) {
            const auto* p = reinterpret_cast<const float*>(f->extended_data[c]);
            for (int i = 0; i < n; ++i)
                dst[size_t(i) * channels + c] = p[i];
        }
        return true;
    case AV_SAMPLE_FMT_S16: {
        const auto* p = reinterpret_cast<const int16_t*>(f->extended_data[0]);
        for (size_t i = 0; i < size_t(n) * channels; ++i)
            dst[i] = float(p[i]) * (1.0f / 32768.0f);
        return true;
    }
    case AV_SAMPLE_FMT_S16P:
        for (int c = 0; c < channels; ++c) {
            const auto* p = reinterpret_cast<const int16_t*>(f->extended_data[c]);
            for (int i = 0; i < n; ++i)
                dst[size_t(i) * channels + c] = float(p[i]) * (1.0f / 32768.0f);
        }
        return true;
    case AV_SAMPLE_FMT_S32: {
        const auto* p = reinterpret_cast<const int32_t*>(f->extended_data[0]);
        for (size_t i = 0; i < size_t(n) * channels; ++i)
            dst[i] = float(double(p[i]) * (1.0 / 2147483648.0));
        return true;
    }
    case AV_SAMPLE_FMT_S32P:
        for (int c = 0; c < channels; ++c) {
            const auto* p = reinterpret_cast<const int32_t*>(f->extended_data[c]);
            for (int i = 0; i < n; ++i)
                dst[size_t(i) * channels + c] = float(double(p[i]) * (1.0 / 2147483648.0));
        }
        return true;
    default: return false;
    }
}

// The leftover of frames beyond a request, shared by both readers.
struct WmaStore {
    std::vector<float> values;
    size_t held = 0;
    size_t pos = 0;

    size_t take(float* out, size_t wanted) {
        const size_t n = std::min(held, wanted);
        if (out && n) std::memcpy(out, values.data() + pos, n * sizeof(float));
        pos += n;
        held -= n;
        if (!held) pos = 0;
        return n;
    }
    void clear() { held = pos = 0; }
};

// Converts frame, hands up to wanted - delivered values to out (or drops them without out) and
// keeps the rest; -1 when the frame cannot be converted, 0 for an empty one, else 1.
int wmaDeliver(AVFrame* frame, int channels, std::vector<float>& scratch, WmaStore& store, float* out,
               size_t wanted, size_t& delivered) {
    const int64_t values = int64_t(frame->nb_samples) * frame->ch_layout.nb_channels;
    if (frame->nb_samples < 1 || values < 1) {
        av_frame_unref(frame);
        return 0;
    }
    if (frame->ch_layout.nb_channels != channels || values > int64_t(kWmaStoreValues)) {
        av_frame_unref(frame);
        return -1;
    }
    // A frame that fits the request goes straight to the caller, without the extra copy.
    if (out && size_t(values) <= wanted - delivered) {
        const bool direct = wmaConvert(frame, channels, out + delivered);
        av_frame_unref(frame);
        if (!direct) return -1;
        delivered += size_t(values);
        return 1;
    }
    if (scratch.size() < size_t(values)) scratch.resize(size_t(values));
    const bool ok = wmaConvert(frame, channels, scratch.data());
    av_frame_unref(frame);
    if (!ok) return -1;
    const size_t take = std::min(size_t(values), wanted - delivered);
    if (out) std::memcpy(out + delivered, scratch.data(), take * sizeof(float));
    delivered += take;
    const size_t rest = size_t(values) - take;
    if (rest) {
        if (store.values.size() < store.held + rest) store.values.resize(store.held + rest);
        if (store.held && store.pos) {
            std::memmove(store.values.data(), store.values.data() + store.pos, store.held * sizeof(float));
            store.pos = 0;
        }
        std::memcpy(store.values.data() + store.pos + store.held, scratch.data() + take, rest * sizeof(float));
        store.held += rest;
    }
    return 1;
}

// ---- WMA in ASF ----

struct WmaReader {
    AVIOContext* pb = nullptr;
    AVFormatContext* demux = nullptr;
    AVCodecContext* dec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int channels = 0;
    int64_t length = -1;
    int stream = -1;
    WmaStore store;
    std::vector<float> scratch;
    uint64_t mask = 0;
    bool packetLive = false; // the current packet is not yet sent
    bool eof = false;
    bool flushSent = false;
    int frameLength = 0; // WMA 1 and 2: the fixed frame length, for seeking

    WmaReader() = default;
    WmaReader(const WmaReader&) = delete;
    WmaReader& operator=(const WmaReader&) = delete;
    ~WmaReader() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        {
            WmaLock lock;
            avcodec_free_context(&dec);
            zavo::ff::closeConfined(&demux);
        }
        AUDIOAVCODEC_FreeIOContext(pb);
    }
};

// The ASF demuxer over pb (probed, and only ASF); null otherwise.
AVFormatContext* wmaOpenAsf(AVIOContext* pb) {
    const AVInputFormat* fmt = nullptr;
    WmaLock lock;
    if (av_probe_input_buffer(pb, &fmt, "", nullptr, 0, kWmaProbeBytes) < 0 || !fmt ||
        fmt != av_find_input_format("asf"))
        return nullptr;
    return zavo::ff::openConfined(pb, fmt);
}

int wmaFirstStream(const AVFormatContext* ctx) {
    for (unsigned s = 0; s < ctx->nb_streams; ++s) {
        const AVCodecParameters* par = ctx->streams[s]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && isWmaCodec(par->codec_id)) return int(s);
    }
    return -1;
}

bool wmaProbe(_HFile* stream) {
    if (!stream) return false;
    auto* pb = static_cast<AVIOContext*>(AUDIOAVCODEC_CreateIOContext(stream, 0));
    if (!pb) return false;
    AVFormatContext* ctx = wmaOpenAsf(pb);
    const bool found = ctx && wmaFirstStream(ctx) >= 0;
    {
        WmaLock lock;
        zavo::ff::closeConfined(&ctx);
    }
    AUDIOAVCODEC_FreeIOContext(pb);
    return found;
}

// The next packet of the chosen stream; false at the end or on a read error.
bool wmaNextPacket(WmaReader* r) {
    av_packet_unref(r->packet);
    r->packetLive = false;
    for (;;) {
        if (av_read_frame(r->demux, r->packet) < 0) return false;
        if (r->packet->stream_index == r->stream) {
            r->packetLive = true;
            return true;
        }
        av_packet_unref(r->packet);
    }
}

// One decoded frame into out (or dropped without out): 1 a frame, 0 an empty one, -1 none.
int wmaDecodeOne(WmaReader* r, float* out, size_t wanted, size_t& delivered) {
    int ret = avcodec_receive_frame(r->dec, r->frame);
    if (ret < 0) {
        if (ret == AVERROR_EOF) return -1;
        if (r->packetLive) {
            avcodec_send_packet(r->dec, r->packet);
            av_packet_unref(r->packet);
            r->packetLive = false;
        } else if (r->eof && !r->flushSent) {
            // What a decoder with delay still holds at the end.
            r->flushSent = true;
            avcodec_send_packet(r->dec, nullptr);
        } else {
            return -1;
        }
        if (avcodec_receive_frame(r->dec, r->frame) < 0) return -1;
    }
    if (r->frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) r->mask = r->frame->ch_layout.u.mask;
    return wmaDeliver(r->frame, r->channels, r->scratch, r->store, out, wanted, delivered);
}

void* wmaOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*, int*) {
    try {
        _HFile* stream = file ? AUDIO_GetFileHandle(file) : nullptr;
        if (!stream || !format) return nullptr;
        auto owner = std::make_unique<WmaReader>();
        WmaReader* r = owner.get();
        ZKIO_Seek(stream, 0, 0);
        r->pb = static_cast<AVIOContext*>(AUDIOAVCODEC_CreateIOContext(stream, 0));
        if (!r->pb || !(r->demux = wmaOpenAsf(r->pb))) return nullptr;
        r->stream = wmaFirstStream(r->demux);
        if (r->stream < 0) return nullptr;
        // Saving over a file with more than this stream would lose the others.
        if (r->demux->nb_streams > 1) ZKIO_SetReadOnly(stream);
        AVStream* st = r->demux->streams[r->stream];
        {
            WmaLock lock;
            const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
            if (!codec || !(r->dec = avcodec_alloc_context3(codec)) ||
                avcodec_parameters_to_context(r->dec, st->codecpar) < 0 || avcodec_open2(r->dec, codec, nullptr) < 0)
                return nullptr;
        }
        const int rate = r->dec->sample_rate;
        r->channels = r->dec->ch_layout.nb_channels;
        if (rate <= 0 || rate > AUDIO_MAX_SAMPLE_RATE || r->channels < 1 || r->channels > AUDIO_MAX_CHANNELS)
            return nullptr;
        _audio_format f = *format;
        f.sampleRate = rate;
        f.numChannels = int16_t(r->channels);
        f.bitsPerSample = 16;
        f.containerTag = 17;
        f.coderTag = uint16_t(wmaCoder(st->codecpar->codec_id));
        const AVRational tb = st->time_base;
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0 && tb.num > 0 && tb.den > 0)
            r->length = av_rescale(st->duration, int64_t(rate) * tb.num, tb.den);
        if (st->codecpar->codec_id == AV_CODEC_ID_WMAV1 || st->codecpar->codec_id == AV_CODEC_ID_WMAV2)
            r->frameLength = wmaFrameLength(st->codecpar->codec_id, rate);
        r->store.values.assign(kWmaStoreValues, 0.0f);
        r->packet = av_packet_alloc();
        r->frame = av_frame_alloc();
        if (!r->packet || !r->frame) return nullptr;
        if (!wmaNextPacket(r)) r->eof = true;
        *format = f;
        return owner.release();
    } catch (...) {
        return nullptr;
    }
}

int wmaCloseRead(void* handle) {
    delete static_cast<WmaReader*>(handle);
    return 1;
}

int64_t wmaRead(void* handle, float* buffer, int64_t frames) {
    auto* r = static_cast<WmaReader*>(handle);
    if (!r || !buffer || frames <= 0) return 0;
    const size_t want = size_t(frames) * size_t(r->channels);
    size_t done = r->store.take(buffer, want);
    while (done < want) {
        const int got = wmaDecodeOne(r, buffer, want, done);
        if (done >= want) break;
        if (got < 0 && !r->packetLive) {
            if (r->eof && r->flushSent) break;
            if (!r->eof && !wmaNextPacket(r)) r->eof = true;
        }
    }
    if (!r->packetLive && !r->eof && !wmaNextPacket(r)) r->eof = true;
    return int64_t(done / size_t(r->channels));
}

int wmaSeekRead(void* handle, int64_t frame) {
    auto* r = static_cast<WmaReader*>(handle);
    if (!r || frame < 0 || frame >= r->length) return 0;
    AVStream* st = r->demux->streams[r->stream];
    const AVRational tb = st->time_base;
    const int rate = r->dec->sample_rate;
    if (tb.num <= 0 || tb.den <= 0 || rate <= 0) return 0;
    const int64_t ts = av_rescale(frame, tb.den, int64_t(rate) * tb.num);
    // Backward, so the packet found starts at or before the frame and the rest can be dropped.
    if (av_seek_frame(r->demux, r->stream, ts, AVSEEK_FLAG_BACKWARD) < 0) return 0;
    r->store.clear();
    r->eof = r->flushSent = false;
    if (!wmaNextPacket(r)) return 0;
    const int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    auto packetTime = [r] { return r->packet->pts != AV_NOPTS_VALUE ? r->packet->pts : r->packet->dts; };
    while (packetTime() != AV_NOPTS_VALUE && packetTime() - start + r->packet->duration <= ts)
        if (!wmaNextPacket(r)) return 0;
    avcodec_flush_buffers(r->dec);
    int64_t at = 0;
    if (packetTime() != AV_NOPTS_VALUE) {
        at = av_rescale(packetTime() - start, int64_t(rate) * tb.num, tb.den);
        // Container times are in milliseconds; WMA 1 and 2 packets start on a frame boundary.
        if (r->frameLength > 0) at = (at + r->frameLength / 2) / r->frameLength * r->frameLength;
    }
    size_t drop = size_t(std::max<int64_t>(frame - at, 0)) * size_t(r->channels);
    bool got = false;
    while (!got || drop > 0) {
        size_t dropped = 0;
        const int one = wmaDecodeOne(r, nullptr, drop, dropped);
        drop -= dropped;
        if (one > 0) got = true;
        if (got && drop == 0) break;
        if (one < 0 && !r->packetLive) {
            if (r->eof || !wmaNextPacket(r)) return 0;
        }
    }
    if (!r->packetLive && !wmaNextPacket(r)) r->eof = true;
    return 1;
}

int wmaRewind(void*) {
    return 0;
}

int64_t wmaLength(void* handle) {
    auto* r = static_cast<WmaReader*>(handle);
    return r ? r->length : -1;
}

uint64_t wmaChannelLayout(void* handle) {
    auto* r = static_cast<WmaReader*>(handle);
    return r ? (r->mask & 0x3FFFFull) << 32 : 0;
}

void* wmaOpenWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE*, _audio_format*, const char*,
                   int*) {
    return nullptr;
}

int wmaCloseWrite(void*) {
    return 0;
}

int64_t wmaWrite(void*, const float*, int64_t) {
    return 0;
}

// ---- WMA in WAVE ----

constexpr uint32_t kWmaRiff = AUDIOWAV_FOURCC('R', 'I', 'F', 'F');
constexpr uint32_t kWmaWave = AUDIOWAV_FOURCC('W', 'A', 'V', 'E');
constexpr uint32_t kWmaFmt = AUDIOWAV_FOURCC('f', 'm', 't', ' ');
constexpr uint32_t kWmaFact = AUDIOWAV_FOURCC('f', 'a', 'c', 't');
constexpr uint32_t kWmaData = AUDIOWAV_FOURCC('d', 'a', 't', 'a');
constexpr int kWmaErrorFormat = 4;

uint32_t wmaLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t wmaLe16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// Skips a chunk's payload; false when it runs past the end of the file.
bool wmaSkipChunk(_HFile* s, uint64_t size) {
    const int64_t left = ZKIO_FileSize(s) - ZKIO_FilePosition(s);
    if (left < 0 || size > uint64_t(left)) return false;
    return ZKIO_Seek(s, int64_t(size), 1);
}

// Walks to the payload of the chunk id (header read); false at the end.
bool wmaFindChunk(_HFile* s, uint32_t id, _AUDIOWAVCHUNK* chunk) {
    while (AUDIOWAV_ReadChunkHeaderEx(s, chunk, nullptr)) {
        if (chunk->id == id) return true;
        if (!wmaSkipChunk(s, chunk->size)) return false;
    }
    return false;
}

struct WaveWmaReader {
    _HFile* stream = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    AVCodecContext* dec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    uint16_t formatTag = 0, channelsRaw = 0, blockAlign = 0, bitsPerSample = 0, extraSize = 0;
    uint32_t sampleRate = 0, bytesPerSecond = 0;
    uint8_t codecData[10] = {};
    int64_t total = -1;
    int64_t position = 0;
    int64_t dataStart = 0, dataEnd = 0;
    int64_t samplesPerBlock = 0;
    int channels = 0;
    size_t pendingDrop = 0; // values of a seek still to drop (the decoder may answer a block late)
    bool drained = false;   // the decoder was told the data ended
    WmaStore store;
    std::vector<float> scratch;
    std::vector<uint8_t> block; // one block with the decoder's input padding

    WaveWmaReader() = default;
    WaveWmaReader(const WaveWmaReader&) = delete;
    WaveWmaReader& operator=(const WaveWmaReader&) = delete;
    ~WaveWmaReader() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        WmaLock lock;
        avcodec_free_context(&dec);
    }

    // Decodes the block in `block` (or, with last, what the decoder still holds at the end) into
    // out (or drops without out), every frame it gives; false when the decoder refuses the block
    // or a frame cannot be converted.
    bool decodeBlock(float* out, size_t wanted, size_t& delivered, bool last = false) {
        if (last && drained) return false;
        drained = last;
        packet->data = last ? nullptr : block.data();
        packet->size = last ? 0 : int(blockAlign);
        const int sent = avcodec_send_packet(dec, last ? nullptr : packet);
        packet->data = nullptr;
        packet->size = 0;
        if (sent < 0) return false;
        while (avcodec_receive_frame(dec, frame) >= 0)
            if (wmaDeliver(frame, channels, scratch, store, out, wanted, delivered) < 0) return false;
        return true;
    }
};

bool waveWmaProbe(_HFile* stream) {
    if (!stream) {
        ZKDEBUG_Log(0, "WaveWMA probe: INVALID FILE HANDLE");
        return false;
    }
    uint8_t top[12];
    if (ZKIO_ReadData(stream, top, 12) != 12 || wmaLe32(top) != kWmaRiff || wmaLe32(top + 8) != kWmaWave)
        return false;
    _AUDIOWAVCHUNK chunk{};
    uint8_t tag[2];
    if (!wmaFindChunk(stream, kWmaFmt, &chunk) || chunk.size < 2 || ZKIO_ReadData(stream, tag, 2) != 2) return false;
    const uint16_t t = wmaLe16(tag);
    return t == 0x0160 || t == 0x0161;
}

void* waveWmaOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*,
                      int* error) {
    auto fail = [error](const char* text, int code) -> void* {
        if (text) ZKDEBUG_Log(0, "WaveWMA open: %s", text);
        if (error && code) *error = code;
        return nullptr;
    };
    try {
        auto owner = std::make_unique<WaveWmaReader>();
        WaveWmaReader* r = owner.get();
        r->stream = file ? AUDIO_GetFileHandle(file) : nullptr;
        r->buffer = file ? AUDIO_GetIOBuffer(file) : nullptr;
        if (!r->stream || !format) return fail("INVALID FILE HANDLE", 0);
        if (!r->buffer) return fail("INVALID BUFFER HANDLE", 0);
        _HFile* s = r->stream;
        ZKIO_Seek(s, 0, 0);
        uint8_t top[12];
        if (ZKIO_ReadData(s, top, 8) != 8 || wmaLe32(top) != kWmaRiff) return fail("RIFF TAG NOT FOUND", 0);
        const uint32_t riffSize = wmaLe32(top + 4);
        if (ZKIO_ReadData(s, top + 8, 4) != 4 || wmaLe32(top + 8) != kWmaWave) return fail("WAVE TAG NOT FOUND", 0);
        _AUDIOWAVCHUNK chunk{};
        if (!wmaFindChunk(s, kWmaFmt, &chunk)) return fail("fmt_ TAG NOT FOUND", 0);

        // The fmt chunk: at most 32 bytes are read; the walk resumes at the chunk's end.
        const int64_t fmtEnd = ZKIO_FilePosition(s) + int64_t(chunk.size);
        if (chunk.size > 32) ZKDEBUG_Log(0, "WaveWMA open: WAVWMA FORMAT SIZE IS BIGGER THAN EXPECTED");
        if (chunk.size < 16) return fail("WAVWMA FORMAT IS TOO SHORT", kWmaErrorFormat);
        uint8_t fmt[32] = {};
        const int64_t fmtBytes = int64_t(std::min<uint64_t>(chunk.size, 32));
        if (ZKIO_ReadData(s, fmt, fmtBytes) != fmtBytes) return fail("fmt_ TAG NOT FOUND", 0);
        r->formatTag = wmaLe16(fmt);
        r->channelsRaw = wmaLe16(fmt + 2);
        r->sampleRate = wmaLe32(fmt + 4);
        r->bytesPerSecond = wmaLe32(fmt + 8);
        r->blockAlign = wmaLe16(fmt + 12);
        r->bitsPerSample = wmaLe16(fmt + 14);
        r->extraSize = fmtBytes >= 18 ? wmaLe16(fmt + 16) : 0;
        // Codec data: bytes the chunk holds, 6 of them, and 4 more when the extra size is above 9.
        const int64_t codecBytes = std::clamp<int64_t>(fmtBytes - 18, 0, r->extraSize > 9 ? 10 : 6);
        std::memcpy(r->codecData, fmt + 18, size_t(codecBytes));
        if (r->formatTag != 0x0160 && r->formatTag != 0x0161) return fail("WAVWMA FORMAT TAG", kWmaErrorFormat);
        if (r->blockAlign == 0 || r->channelsRaw < 1 || r->channelsRaw > 2 || r->sampleRate == 0 ||
            r->sampleRate > uint32_t(AUDIO_MAX_SAMPLE_RATE))
            return fail("WAVWMA FORMAT IS INVALID", kWmaErrorFormat);
        if (!ZKIO_Seek(s, fmtEnd, 0)) return fail("fact TAG NOT FOUND", 0);

        // The fact chunk (optional), then the data chunk.
        bool factSeen = false;
        for (;;) {
            if (!AUDIOWAV_ReadChunkHeaderEx(s, &chunk, nullptr)) return fail("fact TAG NOT FOUND", 0);
            if (chunk.id == kWmaData) break;
            if (chunk.id == kWmaFact) {
                factSeen = true;
                uint8_t v[4];
                if (chunk.size >= 4 && ZKIO_ReadData(s, v, 4) == 4) {
                    r->total = int32_t(wmaLe32(v));
                    if (!wmaSkipChunk(s, chunk.size - 4)) return fail("data TAG NOT FOUND", 0);
                } else if (!wmaSkipChunk(s, chunk.size)) {
                    return fail("data TAG NOT FOUND", 0);
                }
                if (!wmaFindChunk(s, kWmaData, &chunk)) return fail("data TAG NOT FOUND", 0);
                break;
            }
            if (!wmaSkipChunk(s, chunk.size)) return fail("fact TAG NOT FOUND", 0);
        }
        if (r->total < 0 || !factSeen) ZKDEBUG_Warning(0, "WAVEWMA: The fact chunk is invalid or missing!");

        {
            WmaLock lock;
            const AVCodec* codec =
                avcodec_find_decoder(r->formatTag == 0x0160 ? AV_CODEC_ID_WMAV1 : AV_CODEC_ID_WMAV2);
            r->dec = codec ? avcodec_alloc_context3(codec) : nullptr;
            bool ok = r->dec != nullptr;
            if (ok) {
                r->dec->sample_rate = int(r->sampleRate);
                av_channel_layout_default(&r->dec->ch_layout, r->channelsRaw);
                r->dec->bit_rate = int64_t(r->bytesPerSecond) * 8;
                r->dec->block_align = r->blockAlign;
                r->dec->extradata = static_cast<uint8_t*>(av_mallocz(6 + AV_INPUT_BUFFER_PADDING_SIZE));
                ok = r->dec->extradata != nullptr;
                if (ok) {
                    std::memcpy(r->dec->extradata, r->codecData, 6);
                    r->dec->extradata_size = 6;
                    ok = avcodec_open2(r->dec, codec, nullptr) >= 0;
                }
            }
            if (!ok) {
                avcodec_free_context(&r->dec);
                return fail("DECODER ERROR", 0);
            }
        }
        r->channels = r->channelsRaw;

        _audio_format f = *format;
        f.sampleRate = int(r->sampleRate);
        f.numChannels = int16_t(r->channels);
        f.bitsPerSample = 16;
        f.containerTag = AUDIOWAV_CONTAINER_WAV;
        f.coderTag = uint16_t(r->formatTag == 0x0160 ? 69 : 70);
        char text[64];
        std::snprintf(text, sizeof text, "bitrate=%d", int(r->dec->bit_rate / 1000));
        f.formatParams = GetBString(text, 1);

        // A zero size (or a RIFF size of 0) means "up to the end of the file".
        uint32_t dataSize = uint32_t(std::min<uint64_t>(chunk.size, 0xFFFFFFFFu));
        if (riffSize == 0 || dataSize == 0) dataSize = AUDIOWAV_CheckAndFixDataChunkSize(s, dataSize);
        if (dataSize == 0) return fail("File is Empty", AUDIOFF_ERROR_EMPTY);

        // WMA 1 keeps a 16-bit count there, WMA 2 a 32-bit one.
        int64_t perBlock = r->formatTag == 0x0160 ? int64_t(wmaLe16(r->codecData)) : int64_t(wmaLe32(r->codecData));
        if (perBlock <= 0 || perBlock > kWmaMaxBlockSamples) {
            perBlock = r->dec->frame_size > 0 ? r->dec->frame_size
                                              : wmaFrameLength(r->dec->codec_id, int(r->sampleRate));
        }
        r->samplesPerBlock = perBlock;
        const int64_t computed = int64_t(dataSize / r->blockAlign) * perBlock;
        if (!(r->total >= 0 && r->total <= computed && computed - r->total <= 8)) r->total = computed;

        r->position = 0;
        r->dataStart = ZKIO_FilePosition(s);
        r->dataEnd = r->dataStart + dataSize;
        r->block.assign(size_t(r->blockAlign) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        r->store.values.assign(size_t(perBlock) * size_t(r->channels), 0.0f);
        r->packet = av_packet_alloc();
        r->frame = av_frame_alloc();
        if (!r->packet || !r->frame) return fail("DECODER ERROR", 0);
        *format = f;
        return owner.release();
    } catch (...) {
        return fail("DECODER ERROR", 0);
    }
}

int waveWmaCloseRead(void* handle) {
    delete static_cast<WaveWmaReader*>(handle);
    return 1;
}

int64_t waveWmaRead(void* handle, float* buffer, int64_t frames) {
    auto* r = static_cast<WaveWmaReader*>(handle);
    if (!r || !buffer || frames <= 0) return 0;
    // Never beyond the total: what follows the data chunk is not audio.
    frames = std::min(frames, std::max<int64_t>(r->total - r->position, 0));
    const size_t want = size_t(frames) * size_t(r->channels);
    size_t done = r->store.take(buffer, want);
    while (done < want) {
        int64_t available = 0;
        const void* data = SAFEBUFFER_LockBufferRead(r->buffer, r->blockAlign, &available);
        if (data && available <= 0) SAFEBUFFER_ReleaseBufferRead(r->buffer, 0);
        if (!data || available <= 0) {
            // The end of the data: the decoder hands out the frame it still holds.
            if (r->pendingDrop == 0) r->decodeBlock(buffer, want, done, true);
            break;
        }
        // A copy with the decoder's input padding; a cut last block is zero-filled.
        const int64_t used = std::min<int64_t>(available, r->blockAlign);
        std::memcpy(r->block.data(), data, size_t(used));
        std::memset(r->block.data() + used, 0, r->block.size() - size_t(used));
        SAFEBUFFER_ReleaseBufferRead(r->buffer, used);
        if (r->pendingDrop) {
            size_t dropped = 0;
            if (!r->decodeBlock(nullptr, r->pendingDrop, dropped)) break;
            r->pendingDrop -= dropped;
            done += r->store.take(buffer + done, want - done);
        } else if (!r->decodeBlock(buffer, want, done)) {
            break;
        }
        if (used < r->blockAlign) {
            r->decodeBlock(buffer, want, done, true);
            break;
        }
    }
    const int64_t got = int64_t(done / size_t(r->channels));
    r->position += got;
    return got;
}

int waveWmaSeekRead(void* handle, int64_t frame) {
    auto* r = static_cast<WaveWmaReader*>(handle);
    if (!r || frame < 0 || frame >= r->total) return 0;
    const int64_t blockIndex = frame / r->samplesPerBlock;
    if (!ZKIO_Seek(r->stream, r->dataStart + blockIndex * r->blockAlign, 0)) return 0;
    r->store.clear();
    avcodec_flush_buffers(r->dec);
    r->drained = false;
    std::fill(r->block.begin(), r->block.end(), uint8_t(0));
    if (ZKIO_ReadData(r->stream, r->block.data(), r->blockAlign) < 1) return 0;
    size_t dropped = 0;
    const size_t drop = size_t(frame % r->samplesPerBlock) * size_t(r->channels);
    if (!r->decodeBlock(nullptr, drop, dropped)) return 0;
    r->pendingDrop = drop - dropped;
    r->position = frame;
    return 1;
}

int waveWmaRewind(void* handle) {
    auto* r = static_cast<WaveWmaReader*>(handle);
    if (!r || !ZKIO_Seek(r->stream, r->dataStart, 0)) return 0;
    r->store.clear();
    avcodec_flush_buffers(r->dec);
    r->pendingDrop = 0;
    r->drained = false;
    r->position = 0;
    return 1;
}

int64_t waveWmaLength(void* handle) {
    auto* r = static_cast<WaveWmaReader*>(handle);
    return r ? r->total : -1;
}

const _sAUDIOFormatTag kWmaTags[] = {
    {"WMAV1", 17, 69, "Version 1", 0x3fffff80, AUDIO_TAG_READ, nullptr, nullptr, nullptr, nullptr},
    {"WMAV2", 17, 70, "Version 2", 0x3fffff80, AUDIO_TAG_READ, nullptr, nullptr, nullptr, nullptr},
    {"WMAPRO", 17, 71, "WMA Pro", 0x3fffff80, AUDIO_TAG_READ, nullptr, nullptr, nullptr, nullptr},
    {"WMAVOICE", 17, 72, "Voice", 0x3fffff80, AUDIO_TAG_READ, nullptr, nullptr, nullptr, nullptr}};

const _sAUDIOFormatTag kWaveWmaTags[] = {
    {"WAVWMA", 3, 0, "Arquivo Wave WMA", 0x01ffff80, AUDIO_TAG_READ, nullptr, nullptr, nullptr, nullptr}};

} // namespace

extern "C" {

const _sAUDIOFormatFilter WMAFormatFilter = {"WMA Windows Media Audio",
                                             "Filtro para leitura de arquivos WMA",
                                             "WMA File (*.wma)|*.wma",
                                             "WMA File (*.wma *.wmv *.asf)",
                                             "|wma|wmv|asf|",
                                             nullptr,
                                             nullptr,
                                             kWmaTags,
                                             4,
                                             0x00010000,
                                             8192,
                                             0x3fffff92,
                                             0x11,
                                             AUDIOAVCODEC_Initilize,
                                             AUDIOAVCODEC_Finalize,
                                             wmaProbe,
                                             wmaOpenRead,
                                             wmaCloseRead,
                                             wmaSeekRead,
                                             wmaRead,
                                             nullptr,
                                             wmaRewind,
                                             wmaLength,
                                             nullptr,
                                             wmaChannelLayout,
                                             wmaOpenWrite,
                                             nullptr,
                                             wmaCloseWrite,
                                             nullptr,
                                             wmaWrite,
                                             nullptr};

const _sAUDIOFormatFilter WaveWMAFormatFilter = {"Wav WMA",
                                                 "Filtro para leitura de arquivos Microsoft Windows WAVE no formato WMA.",
                                                 "WMA Wave (*.wav)|*.wav",
                                                 "Wav WMA File (*.wav)",
                                                 "|wav|",
                                                 "|audio/wav|audio/wave|audio/x-wave|audio/x-wav|",
                                                 nullptr,
                                                 kWaveWmaTags,
                                                 1,
                                                 0x00010000,
                                                 8192,
                                                 0x01ffff91,
                                                 0x11,
                                                 AUDIOAVCODEC_Initilize,
                                                 AUDIOAVCODEC_Finalize,
                                                 waveWmaProbe,
                                                 waveWmaOpenRead,
                                                 waveWmaCloseRead,
                                                 waveWmaSeekRead,
                                                 waveWmaRead,
                                                 nullptr,
                                                 waveWmaRewind,
                                                 waveWmaLength,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr};

} // extern "C"
