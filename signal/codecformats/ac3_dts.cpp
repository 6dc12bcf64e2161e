// Raw AC-3 streams read through liba52 and written through libavcodec's AC-3 encoder; raw DTS
// streams written through libavcodec's (experimental) DTS encoder. liba52 hands out each block as
// one run of 256 samples per channel; the reader interleaves them in speaker-mask order.
#include "formats/filter_open.h"

#include "zavokit/zk_core.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_dsp.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_ac3.h"
#include "zavosignal/audio_file.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <a52dec/a52.h>
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace {

using zavo::formats::OpenAttempt;

constexpr uint64_t kFL = 1ull << 32, kFR = 1ull << 33, kFC = 1ull << 34, kLFE = 1ull << 35, kBL = 1ull << 36,
                   kBR = 1ull << 37, kBC = 1ull << 40, kSL = 1ull << 41, kSR = 1ull << 42;
constexpr int kHeader = 7;
constexpr int kBlock = 256;
constexpr int kFrameFrames = 1536;
constexpr int kMaxFrameBytes = 3840;
constexpr int kResyncWindow = 65536;

// liba52's transform tables are process globals that a52_init (re)writes.
std::mutex& a52Lock() {
    static std::mutex m;
    return m;
}

a52_state_t* newA52() {
    std::lock_guard<std::mutex> lock(a52Lock());
    return a52_init(0);
}

void freeA52(a52_state_t* s) {
    if (s) a52_free(s);
}

// Channels (without LFE) and mask of a channel mode; two independent mono channels read as a pair,
// and stereo flagged as Dolby Surround reads as the stereo it is.
struct Mode {
    int channels;
    uint64_t mask;
};
constexpr Mode kModes[11] = {{2, 0},
                             {1, kFC},
                             {2, kFL | kFR},
                             {3, kFL | kFR | kFC},
                             {3, kFL | kFR | kBC},
                             {4, kFL | kFR | kFC | kBC},
                             {4, kFL | kFR | kBL | kBR},
                             {5, kFL | kFR | kFC | kBL | kBR},
                             {0, 0},
                             {0, 0},
                             {2, kFL | kFR}};

// Source run for each output channel by flags & 31 (LFE run first when present).
const int8_t* runMap(int flags) {
    static const int8_t maps[32][6] = {
        {0, 1},          {0},             {0, 1},          {0, 2, 1},       {0, 1, 2},       {0, 2, 1, 3},
        {0, 1, 2, 3},    {0, 2, 1, 3, 4}, {0},             {0},             {0, 1},          {0},
        {0},             {0},             {0},             {0},             {1, 2, 0},       {1, 0},
        {1, 2, 0},       {1, 3, 2, 0},    {1, 2, 0, 3},    {1, 3, 2, 0, 4}, {1, 2, 0, 3, 4}, {1, 3, 2, 0, 4, 5},
        {0},             {0},             {1, 2, 0},
    };
    return maps[flags & 31];
}

int channelsOf(int flags) {
    const int mode = flags & A52_CHANNEL_MASK;
    if (mode > 10 || kModes[mode].channels == 0) return 0;
    return kModes[mode].channels + ((flags & A52_LFE) ? 1 : 0);
}

// Frame length of a valid header, else 0.
int syncInfo(const uint8_t* h, int* flags, int* rate, int* bitRate) {
    int f = 0, r = 0, b = 0;
    const int len = a52_syncinfo(const_cast<uint8_t*>(h), &f, &r, &b);
    if (flags) *flags = f;
    if (rate) *rate = r;
    if (bitRate) *bitRate = b;
    return len;
}

// ---- Reading ----

// Buffered bytes of the stream, so that a lost sync can be searched for without seeking.
struct Source {
    _HFile* stream = nullptr;
    std::vector<uint8_t> data = std::vector<uint8_t>(2 * kResyncWindow);
    size_t pos = 0, end = 0;
    bool eof = false;

    // At least n bytes ahead unless the stream ends; answers the bytes ahead.
    size_t ensure(size_t n) {
        if (end - pos >= n || eof) return end - pos;
        std::memmove(data.data(), data.data() + pos, end - pos);
        end -= pos, pos = 0;
        while (end < n && !eof) {
            const int64_t got = ZKIO_ReadData(stream, data.data() + end, int64_t(data.size() - end));
            if (got <= 0) eof = true;
            else end += size_t(got);
        }
        return end - pos;
    }
    void rewind() {
        pos = end = 0;
        eof = false;
    }
};

struct Ac3Reader {
    Source src;
    a52_state_t* state = nullptr;
    int channels = 0;
    int flags = 0;    // the layout the stream opened with
    int carried = 0;  // frames in the carry-over
    int carryPos = 0; // next frame to hand out
    std::vector<float> carry;
    int64_t skipped = 0;
    ~Ac3Reader() { freeA52(state); }
};

// Looks for the next header within the resync window whose frame is followed by another header
// (or the end); true with the source positioned on it.
bool resync(Ac3Reader* r) {
    Source& s = r->src;
    const size_t ahead = s.ensure(kResyncWindow + kMaxFrameBytes + kHeader);
    const size_t limit = std::min<size_t>(ahead, kResyncWindow);
    for (size_t i = 1; i + kHeader <= ahead && i < limit; ++i) {
        const uint8_t* p = s.data.data() + s.pos + i;
        if (p[0] != 0x0B || p[1] != 0x77) continue;
        const int len = syncInfo(p, nullptr, nullptr, nullptr);
        if (len <= 0) continue;
        const size_t next = i + size_t(len);
        const bool last = s.eof && next == ahead;
        if (!last && (next + kHeader > ahead || syncInfo(s.data.data() + s.pos + next, nullptr, nullptr, nullptr) <= 0))
            continue;
        s.pos += i;
        return true;
    }
    return false;
}

// Interleaves block samples [from, to) into out.
void interleave(const float* samples, const int8_t* map, int channels, float* out, int from, int to) {
    for (int c = 0; c < channels; ++c) {
        const float* run = samples + map[c] * kBlock;
        float* dst = out + c;
        for (int i = from; i < to; ++i) dst[size_t(i - from) * size_t(channels)] = run[i];
    }
}

int64_t readAc3(void* handle, float* out, int64_t frames) {
    auto* r = static_cast<Ac3Reader*>(handle);
    if (!r || !out || frames <= 0) return 0;
    const int ch = r->channels;
    int64_t done = 0;
    if (r->carried > r->carryPos) {
        const int n = int(std::min<int64_t>(frames, r->carried - r->carryPos));
        std::memcpy(out, r->carry.data() + size_t(r->carryPos) * ch, size_t(n) * ch * sizeof(float));
        r->carryPos += n, done += n;
        if (r->carryPos == r->carried) r->carried = r->carryPos = 0;
    }
    Source& s = r->src;
    while (done < frames) {
        if (s.ensure(kHeader) < size_t(kHeader)) break;
        int flags = 0, rate = 0, bitRate = 0;
        int len = syncInfo(s.data.data() + s.pos, &flags, &rate, &bitRate);
        if (len <= 0) {
            if (!resync(r)) break;
            ZKDEBUG_Warning(-1, "AC3: lost frame sync, skipped to the next frame header");
            continue;
        }
        if (s.ensure(size_t(len)) < size_t(len)) break; // cut last frame
        uint8_t* frame = s.data.data() + s.pos;
        s.pos += size_t(len);
        // Decode exactly the layout the stream opened with; another layout is mixed into it.
        int want = r->flags;
        sample_t level = 1;
        if (a52_frame(r->state, frame, &want, &level, 0) != 0 || channelsOf(want) != ch) {
            ++r->skipped;
            ZKDEBUG_Warning(-1, "AC3: skipped a frame that does not decode");
            continue;
        }
        const int8_t* map = runMap(want);
        const float* samples = a52_samples(r->state);
        for (int b = 0; b < 6; ++b) {
            if (a52_block(r->state) != 0) {
                ZKDEBUG_Warning(-1, "AC3: a damaged block ends its frame");
                break;
            }
            const int64_t wanted = frames - done;
            if (wanted >= kBlock) {
                interleave(samples, map, ch, out + done * ch, 0, kBlock);
                done += kBlock;
            } else {
                const int part = int(wanted);
                interleave(samples, map, ch, out + done * ch, 0, part);
                done += part;
                // The rest of this block and the blocks after it wait for the next calls.
                int kept = 0;
                interleave(samples, map, ch, r->carry.data(), part, kBlock);
                kept = kBlock - part;
                for (int rest = b + 1; rest < 6; ++rest) {
                    if (a52_block(r->state) != 0) break;
                    interleave(samples, map, ch, r->carry.data() + size_t(kept) * ch, 0, kBlock);
                    kept += kBlock;
                }
                r->carried = kept, r->carryPos = 0;
                return done;
            }
        }
    }
    return done;
}

bool probeAc3(_HFile* stream) {
    // -1: the stream ended before the header; 0: no header; else the frame was skipped.
    auto frame = [&]() -> int {
        uint8_t h[kHeader];
        const int64_t got = ZKIO_ReadData(stream, h, kHeader);
        if (got == 0) return -1;
        if (got != kHeader) return 0;
        const int len = syncInfo(h, nullptr, nullptr, nullptr);
        if (len <= 0) return 0;
        const int64_t at = ZKIO_FilePosition(stream), size = ZKIO_FileSize(stream);
        if (at < 0 || (size > 0 && at + len - kHeader > size)) return 0; // frame past the end
        return ZKIO_Seek(stream, len - kHeader, 1) ? 1 : 0;
    };
    if (frame() != 1) return false;
    int next = frame();
    if (next == -1) return true;
    if (next != 1) return false;
    next = frame();
    return next != 0;
}

void* openAc3(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*, int* error) {
    OpenAttempt<Ac3Reader> attempt(error);
    Ac3Reader* r = attempt.get();
    if (!r) return nullptr;
    _HFile* s = AUDIO_GetFileHandle(file);
    if (!s || !format) return attempt.fail("AC3: no stream", AUDIOFILE_ERROR_READER);
    uint8_t h[kHeader];
    if (!ZKIO_Seek(s, 0, 0) || ZKIO_ReadData(s, h, kHeader) != kHeader || !AUDIOIO_GetAC3Format(h, format) ||
        format->numChannels < 1)
        return attempt.fail("AC3: the stream does not begin with a frame header", AUDIOFILE_ERROR_READER);
    format->containerTag = 33;
    if (!ZKIO_Seek(s, 0, 0)) return attempt.fail("AC3: cannot return to the start", AUDIOFILE_ERROR_READER);
    r->src.stream = s;
    r->channels = format->numChannels;
    syncInfo(h, &r->flags, nullptr, nullptr);
    r->flags &= A52_CHANNEL_MASK | A52_LFE;
    r->carry.assign(size_t(kFrameFrames) * size_t(r->channels), 0.0f);
    r->state = newA52();
    if (!r->state) return attempt.fail("AC3: no decoder", AUDIOFILE_ERROR_MEMORY);
    return attempt.release();
}

int closeAc3(void* handle) {
    auto* r = static_cast<Ac3Reader*>(handle);
    if (!r) return 0;
    delete r;
    return 1;
}

int rewindAc3(void* handle) {
    auto* r = static_cast<Ac3Reader*>(handle);
    if (!r || !ZKIO_Seek(r->src.stream, 0, 0)) return 0;
    a52_state_t* fresh = newA52();
    if (!fresh) return 0;
    freeA52(std::exchange(r->state, fresh));
    r->src.rewind();
    r->carried = r->carryPos = 0;
    return 1;
}

int64_t lengthAc3(void*) {
    return -1;
}

int initializeAc3() {
    a52_state_t* s = newA52();
    if (!s) return 0;
    freeA52(s);
    return 1;
}

// ---- Writing through libavcodec ----

struct AvWriter {
    _AUDIOFILE* file = nullptr;
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int channels = 0;
    int frameSize = 0;
    int buffered = 0;
    bool planarFloat = true; // AC-3: planar floats; DTS: interleaved 32-bit integers
    std::vector<float> pending;
    ~AvWriter() {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

bool drain(AvWriter* w) {
    for (;;) {
        const int ret = avcodec_receive_packet(w->ctx, w->packet);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
        if (ret < 0) return false;
        AUDIO_WriteDataEx(w->file, w->packet->data, w->packet->size, 0);
        av_packet_unref(w->packet);
    }
}

// Codes the buffered frames (padded with silence to a whole frame).
bool codeFrame(AvWriter* w) {
    const int ch = w->channels;
    std::fill(w->pending.begin() + long(w->buffered) * ch, w->pending.end(), 0.0f);
    AVFrame* f = w->frame;
    av_frame_unref(f);
    f->nb_samples = w->frameSize;
    f->format = w->ctx->sample_fmt;
    if (av_channel_layout_copy(&f->ch_layout, &w->ctx->ch_layout) < 0 || av_frame_get_buffer(f, 0) < 0) return false;
    if (w->planarFloat) {
        for (int c = 0; c < ch; ++c) {
            auto* dst = reinterpret_cast<float*>(f->extended_data[c]);
            for (int i = 0; i < w->frameSize; ++i) dst[i] = w->pending[size_t(i) * ch + c];
        }
    } else {
        ZKUTILS_ConvertIEEEFloatToWord32(w->pending.data(), reinterpret_cast<int32_t*>(f->data[0]),
                                         int64_t(w->frameSize) * ch);
    }
    w->buffered = 0;
    const int ret = avcodec_send_frame(w->ctx, f);
    av_frame_unref(f);
    return ret >= 0 && drain(w);
}

int64_t writeAv(void* handle, const float* in, int64_t frames) {
    auto* w = static_cast<AvWriter*>(handle);
    if (!w) return -1;
    if (!in || frames <= 0) return 0;
    const int ch = w->channels;
    int64_t done = 0;
    while (done < frames) {
        const int n = int(std::min<int64_t>(frames - done, w->frameSize - w->buffered));
        std::memcpy(w->pending.data() + size_t(w->buffered) * ch, in + done * ch, size_t(n) * ch * sizeof(float));
        w->buffered += n, done += n;
        if (w->buffered == w->frameSize && !codeFrame(w)) return done > n ? done - n : 0;
    }
    return done;
}

int closeAv(void* handle) {
    auto* w = static_cast<AvWriter*>(handle);
    if (!w) return 0;
    bool ok = true;
    if (w->buffered > 0) ok = codeFrame(w);
    if (avcodec_send_frame(w->ctx, nullptr) >= 0) ok = drain(w) && ok;
    delete w;
    return ok ? 1 : 0;
}

// The channel layout for a mask: the mask itself when the encoder lists it, else with the back
// pair relabelled as the side pair (or the other way), else the encoder's first layout of that
// width.
bool pickLayout(const AVCodec* codec, int channels, uint64_t mask, AVChannelLayout* out) {
    const uint64_t wav = mask >> 32;
    auto listed = [&](uint64_t m) -> bool {
        for (const AVChannelLayout* l = codec->ch_layouts; l && l->nb_channels; ++l)
            if (l->order == AV_CHANNEL_ORDER_NATIVE && l->u.mask == m && l->nb_channels == channels) {
                return av_channel_layout_copy(out, l) == 0;
            }
        return false;
    };
    if (wav && __builtin_popcountll(wav) == channels) {
        if (listed(wav)) return true;
        const uint64_t back = AV_CH_BACK_LEFT | AV_CH_BACK_RIGHT, side = AV_CH_SIDE_LEFT | AV_CH_SIDE_RIGHT;
        if ((wav & back) == back && !(wav & side) && listed((wav & ~back) | side)) return true;
        if ((wav & side) == side && !(wav & back) && listed((wav & ~side) | back)) return true;
    }
    for (const AVChannelLayout* l = codec->ch_layouts; l && l->nb_channels; ++l)
        if (l->nb_channels == channels) return av_channel_layout_copy(out, l) == 0;
    return false;
}

// layout: the one to code, or null to choose one from the format's mask.
void* openAvWriter(OpenAttempt<AvWriter>& attempt, AVCodecID id, _AUDIOFILE* file, _audio_format* format,
                   int bitRate, const AVChannelLayout* layout) {
    AvWriter* w = attempt.get();
    if (!w) return nullptr;
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) return attempt.fail("AC3/DTS: no encoder", AUDIOFILE_ERROR_CREATE);
    w->ctx = avcodec_alloc_context3(codec);
    w->frame = av_frame_alloc();
    w->packet = av_packet_alloc();
    if (!w->ctx || !w->frame || !w->packet) return attempt.fail(nullptr, AUDIOFILE_ERROR_MEMORY);
    w->file = file;
    w->channels = format->numChannels;
    w->ctx->sample_rate = format->sampleRate;
    w->ctx->bit_rate = int64_t(bitRate) * 1000;
    w->ctx->sample_fmt = id == AV_CODEC_ID_AC3 ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S32;
    w->ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    w->planarFloat = id == AV_CODEC_ID_AC3;
    if (layout ? av_channel_layout_copy(&w->ctx->ch_layout, layout) < 0
               : !pickLayout(codec, w->channels, format->channelMask, &w->ctx->ch_layout))
        return attempt.fail("AC3/DTS: no coding for this channel arrangement", 0x10000);
    if (avcodec_open2(w->ctx, codec, nullptr) < 0)
        return attempt.fail("AC3/DTS: the encoder refuses the rate or bit rate", 512);
    w->frameSize = w->ctx->frame_size;
    if (w->frameSize <= 0) return attempt.fail("AC3/DTS: no frame size", AUDIOFILE_ERROR_CREATE);
    try {
        w->pending.assign(size_t(w->frameSize) * size_t(w->channels), 0.0f);
    } catch (...) {
        return attempt.fail(nullptr, AUDIOFILE_ERROR_MEMORY);
    }
    if (w->ctx->ch_layout.order == AV_CHANNEL_ORDER_NATIVE && format->channelMask == 0)
        format->channelMask = w->ctx->ch_layout.u.mask << 32;
    return attempt.release();
}

void* openAc3Write(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file, _audio_format* format,
                   const char*, int* error) {
    OpenAttempt<AvWriter> attempt(error);
    if (!file || !format) return attempt.fail("AC3: no file", AUDIOFILE_ERROR_CREATE);
    const int ch = format->numChannels;
    if (ch < 1 || ch > 6) return attempt.fail("AC3: 1 to 6 channels", AUDIOFILE_ERROR_CHANNELS);
    void* w = openAvWriter(attempt, AV_CODEC_ID_AC3, file, format, AUDIO_AC3_PreferredBitRates[ch], nullptr);
    if (w) format->containerTag = 33, format->coderTag = 160;
    return w;
}

// The DTS channel arrangement (AMODE) and LFE flag for a channel count and mask.
struct Arrangement {
    int amode;
    bool lfe;
};
Arrangement dtsArrangement(int channels, uint64_t mask) {
    const bool lfe = (mask & kLFE) != 0;
    switch (channels) {
    case 1: return {0, lfe};
    case 2: return {2, lfe};
    case 3:
        if (mask == (kFL | kFR | kLFE)) return {2, lfe};
        if (mask == (kFL | kFR | kBC)) return {6, lfe};
        return {lfe ? 2 : 5, lfe};
    case 4:
        if (mask == (kFL | kFR | kFC | kLFE)) return {5, lfe};
        if (mask == (kFL | kFR | kBL | kBR)) return {8, lfe};
        if (mask == (kFL | kFR | kFC | kBC)) return {7, lfe};
        if (mask == (kFL | kFR | kLFE | kBC)) return {6, lfe};
        return {lfe ? 5 : 8, lfe};
    case 5:
        if (mask == (kFL | kFR | kLFE | kBL | kBR)) return {8, lfe};
        if (mask == (kFL | kFR | kFC | kLFE | kBC)) return {7, lfe};
        return {lfe ? 8 : 9, lfe};
    case 6:
        if (mask == (kFL | kFR | kFC | kBL | kBR | kBC)) return {12, lfe};
        if (mask == (kFL | kFR | kBL | kBR | kSL | kSR)) return {10, lfe};
        return {lfe ? 9 : 12, lfe};
    case 7:
        if (mask == (kFL | kFR | kFC | kLFE | kBL | kBR | kBC)) return {12, lfe};
        return {mask == (kFL | kFR | kLFE | kBL | kBR | kSL | kSR) ? 13 : 12, lfe};
    case 8: return {lfe ? 13 : 14, lfe};
    case 9: return {15, true};
    default: return {-1, false};
    }
}

// libavcodec codes mono, stereo, 2/2, 3/2 and 3/2 with LFE (its surround pairs are side pairs).
bool dtsLayout(Arrangement a, AVChannelLayout* out) {
    uint64_t m = 0;
    if (a.amode == 0 && !a.lfe) m = AV_CH_LAYOUT_MONO;
    else if (a.amode == 2 && !a.lfe) m = AV_CH_LAYOUT_STEREO;
    else if (a.amode == 8 && !a.lfe) m = AV_CH_LAYOUT_2_2;
    else if (a.amode == 9) m = a.lfe ? AV_CH_LAYOUT_5POINT1 : AV_CH_LAYOUT_5POINT0;
    return m && av_channel_layout_from_mask(out, m) == 0;
}

void* openDtsWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file, _audio_format* format,
                   const char* params, int* error) {
    OpenAttempt<AvWriter> attempt(error);
    if (!file || !format) return attempt.fail("DTS: no file", AUDIOFILE_ERROR_CREATE);
    const int ch = format->numChannels;
    if (ch < 1 || ch > 6) return attempt.fail("DTS: no coding for this channel arrangement", 0x10000);
    const int rate = AUDIO_EvalBitRate(format, params, 1509);
    AVChannelLayout layout{};
    if (!dtsLayout(dtsArrangement(ch, format->channelMask), &layout))
        return attempt.fail("DTS: no coding for this channel arrangement", 0x10000);
    void* w = openAvWriter(attempt, AV_CODEC_ID_DTS, file, format, rate, &layout);
    if (w) format->containerTag = 35, format->coderTag = 162;
    return w;
}

constexpr uint32_t kTagMask = 0x3ff01c00;
const _sAUDIOFormatTag kAc3Tags[] = {
    {"AC3", 33, 160, "AC3", kTagMask, AUDIO_TAG_READ | AUDIO_TAG_WRITE, nullptr, nullptr, nullptr, nullptr}};
const _sAUDIOFormatTag kDtsTags[] = {{"DTS", 35, 162, "DTS", kTagMask, AUDIO_TAG_WRITE, nullptr, nullptr, nullptr, nullptr}};

} // namespace

extern "C" {

int AUDIOIO_GetAC3NumChannels(const void* header) {
    if (!header) return 0;
    int flags = 0;
    if (syncInfo(static_cast<const uint8_t*>(header), &flags, nullptr, nullptr) <= 0) return 0;
    return channelsOf(flags);
}

int AUDIOIO_GetAC3Format(const void* header, _audio_format* format) {
    if (!header || !format) return 0;
    int flags = 0, rate = 0, bitRate = 0;
    if (syncInfo(static_cast<const uint8_t*>(header), &flags, &rate, &bitRate) <= 0) return 0;
    format->sampleRate = rate;
    format->bitsPerSample = 16;
    format->coderTag = 160;
    const int mode = flags & A52_CHANNEL_MASK;
    if (mode <= 10 && kModes[mode].channels > 0) {
        format->numChannels = int16_t(channelsOf(flags));
        format->channelMask = kModes[mode].mask | ((flags & A52_LFE) ? kLFE : 0);
    } else {
        format->numChannels = 0;
    }
    char text[32];
    std::snprintf(text, sizeof text, "bitrate=%d", bitRate / 1000);
    format->formatParams = GetBString(text, 1);
    return 1;
}

const int32_t AUDIO_AC3_NumBitRates = 11;
const int32_t AUDIO_AC3_BitRates[11] = {96, 128, 192, 224, 256, 320, 384, 448, 512, 576, 640};
const int32_t AUDIO_AC3_MinChannelBitRates[11] = {1, 1, 1, 1, 2, 2, 2, 6, 6, 6, 6};
const int32_t AUDIO_AC3_MaxChannelBitRates[11] = {2, 2, 6, 6, 6, 6, 6, 6, 6, 6, 6};
const int32_t AUDIO_AC3_PreferredBitRates[33] = {0,   96,  192, 224, 384, 448, 640, 640, 640, 640, 640,
                                                 640, 640, 640, 640, 640, 640, 640, 640, 640, 640, 640,
                                                 640, 640, 640, 640, 640, 640, 640, 640, 640, 640, 640};
const int32_t AUDIO_EAC3_NumBitRates = 16;
const int32_t AUDIO_EAC3_BitRates[16] = {96, 128, 192, 224, 256, 320, 384, 448, 512, 640, 768, 960, 1024, 1536, 3072, 6144};
const int32_t AUDIO_EAC3_MinChannelBitRates[16] = {1, 1, 1, 1, 1, 2, 2, 2, 6, 6, 6, 6, 8, 8, 8, 8};
const int32_t AUDIO_EAC3_MaxChannelBitRates[16] = {2, 2, 2, 6, 6, 6, 6, 6, 8, 8, 8, 8, 32, 32, 32, 32};
const int32_t AUDIO_EAC3_PreferredBitRates[33] = {0,    96,   192,  224,  256,  384,  448,  512,  640,  768,  896,
                                                  1024, 1152, 1280, 1536, 1792, 2048, 2048, 2048, 2048, 2048, 2048,
                                                  2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048, 2048};
const int32_t AUDIO_DTS_NumBitRates = 14;
const int32_t AUDIO_DTS_BitRates[14] = {64, 96, 128, 192, 256, 320, 384, 448, 512, 768, 896, 1024, 1228, 1509};
const int32_t AUDIO_DTS_MinChannelBitRates[14] = {1, 1, 1, 2, 2, 2, 3, 4, 5, 5, 6, 6, 6, 6};
const int32_t AUDIO_DTS_MaxChannelBitRates[14] = {1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 6, 6, 6};
const int32_t AUDIO_DTS_PreferredBitRates[33] = {0,    96,   192,  256,  512,  768,  1024, 1024, 1024, 1024, 1024,
                                                 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024,
                                                 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024};

const _sAUDIOFormatFilter AC3FormatFilter = {"Dolby Digital (AC3)",
                                             "Filtro para leitura e escrita de arquivos no formato ac3 (.ac3)",
                                             "AC3 File (*.ac3)|*.ac3",
                                             "AC3 File (*.ac3)",
                                             "|ac3|",
                                             nullptr,
                                             "",
                                             kAc3Tags,
                                             1,
                                             0x00010000,
                                             1536,
                                             0x3ff01c12,
                                             0x33,
                                             initializeAc3,
                                             nullptr,
                                             probeAc3,
                                             openAc3,
                                             closeAc3,
                                             nullptr,
                                             readAc3,
                                             nullptr,
                                             rewindAc3,
                                             lengthAc3,
                                             nullptr,
                                             nullptr,
                                             openAc3Write,
                                             nullptr,
                                             closeAv,
                                             nullptr,
                                             writeAv,
                                             nullptr};

const _sAUDIOFormatFilter DTSFormatFilter = {"DTS",
                                             "Filtro para leitura e escrita de arquivos no formato DTS (.dts)",
                                             "DTS File (*.dts)|*.dts",
                                             "DTS File (*.dts)",
                                             "|dts|",
                                             nullptr,
                                             "",
                                             kDtsTags,
                                             1,
                                             0x00010000,
                                             3072,
                                             0x3ff01c12,
                                             0x02,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             openDtsWrite,
                                             nullptr,
                                             closeAv,
                                             nullptr,
                                             writeAv,
                                             nullptr};

} // extern "C"
