// Ogg Opus files: packets through the Ogg packet reader, decoded by libopus at an Opus rate and
// converted back to the file's recorded rate; written through the multistream surround encoder
// in 20 ms frames, paged with libogg.
#include "formats/filter_open.h"
#include "vexo/vexo_resample.h"
#include "zavokit/zk_core.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_random.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_names.h"
#include "zavosignal/audio_ogg.h"

#include <ogg/ogg.h>
#include <opus/opus.h>
#include <opus/opus_multistream.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
const int32_t AUDIO_OPUS_NumBitRates = 22;
const int32_t AUDIO_OPUS_BitRates[22] = {-1,  6,   8,   12,  16,  24,  32,  48,  64,   80,   96,
                                         112, 128, 160, 192, 224, 256, 320, 500, 700, 1024, 1536};
const int32_t AUDIO_OPUS_MinChannelBitRates[22] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                   1, 1, 2, 2, 2, 2, 2, 2, 8, 8, 8};
const int32_t AUDIO_OPUS_MaxChannelBitRates[22] = {32, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2,
                                                   2,  2, 2, 6, 6, 8, 8, 8, 12, 16, 32};
const int32_t AUDIO_OPUS_MinSampleRateBitRates[22] = {8000,  8000,  8000,  8000,  8000,  11025, 11025, 16000,
                                                      22050, 22050, 22050, 32000, 32000, 44100, 44100, 44100,
                                                      44100, 44100, 48000, 48000, 48000, 48000};
const int32_t AUDIO_OPUS_MaxSampleRateBitRates[22] = {192000, 8000,   11025,  16000,  22050,  32000,
                                                      44100,  44100,  48000,  48000,  48000,  48000,
                                                      48000,  48000,  96000,  96000,  96000,  96000,
                                                      192000, 192000, 192000, 192000};
const int32_t AUDIO_OPUS_PreferredBitRates[33] = {0,    64,   128,  144,  192,  256,  320,  384,  448,
                                                  512,  576,  576,  576,  1024, 1280, 1280, 1536, 1664,
                                                  1792, 1920, 2048, 2176, 2304, 2432, 2560, 2688, 2816,
                                                  2944, 3072, 3200, 3328, 3456, 3584};
}

namespace {

using zavo::formats::OpenAttempt;

constexpr int kMaxFrames = 5760;
constexpr int kMaxChannels = 32;
constexpr int64_t kMaxDelay = 48000;
constexpr long kPageFill = 65025;

const int kDecoderOrder[8][8] = {{0},
                                 {0, 1},
                                 {0, 2, 1},
                                 {0, 1, 2, 3},
                                 {0, 2, 1, 3, 4},
                                 {0, 2, 1, 5, 3, 4},
                                 {0, 2, 1, 6, 3, 4, 5},
                                 {0, 2, 1, 7, 5, 6, 3, 4}};
const int kEncoderOrder[9][9] = {{0},
                                 {0, 1},
                                 {0, 2, 1},
                                 {0, 1, 2, 3},
                                 {0, 2, 1, 3, 4},
                                 {0, 2, 1, 4, 5, 3},
                                 {0, 2, 1, 5, 6, 4, 3},
                                 {0, 2, 1, 6, 7, 4, 5, 3},
                                 {0, 2, 1, 6, 7, 4, 5, 3, 8}};

constexpr uint64_t FL = 1ull << 32, FR = 1ull << 33, FC = 1ull << 34, LFE = 1ull << 35, BL = 1ull << 36,
                   BR = 1ull << 37, BC = 1ull << 40, SL = 1ull << 41, SR = 1ull << 42;

uint64_t layoutOf(int channels, int family, int streams) {
    if (family == 255) return streams >= 64 ? ~0ull : (1ull << streams) - 1;
    switch (channels) {
    case 1:
    case 2: return 0;
    case 3: return FL | FR | FC;
    case 4: return FL | FR | BL | BR;
    case 5: return FL | FR | FC | BL | BR;
    case 6: return FL | FR | FC | LFE | BL | BR;
    case 7: return FL | FR | FC | LFE | BC | SL | SR;
    case 8: return FL | FR | FC | LFE | BL | BR | SL | SR;
    default: return channels >= 64 ? ~0ull : (1ull << channels) - 1;
    }
}

int opusRateFor(int rate) {
    for (int r : {8000, 12000, 16000, 24000, 48000})
        if (r >= rate) return r;
    return 48000;
}

struct Resamplers {
    std::vector<_VEXO_ResampleData*> list;
    Resamplers() = default;
    Resamplers(const Resamplers&) = delete;
    Resamplers& operator=(const Resamplers&) = delete;
    ~Resamplers() { clear(); }
    void clear() {
        for (auto* r : list)
            if (r) VEXO_ResampleDestroy(r);
        list.clear();
    }
    bool make(int channels, int from, int to, const char* settings) {
        clear();
        for (int c = 0; c < channels; ++c) {
            _VEXO_ResampleData* r = VEXO_ResampleInit(from, to, settings);
            if (!r) return false;
            list.push_back(r);
        }
        return true;
    }
};

// ---- Reading ----

struct OpusReader {
    _OGGFILE* ogg = nullptr;
    OpusMSDecoder* decoder = nullptr;
    OpusDecoder* single = nullptr; // one stream
    _AUDIOOPUSHEADER header{};
    int channels = 0;
    int decodeRate = 48000;
    int outRate = 48000;
    bool resample = false;
    double gain = 1.0;
    Resamplers rs;
    std::vector<float> decoded;
    std::vector<float> planeIn, planeOut;
    std::vector<float> queue; // interleaved output not yet delivered
    size_t queuePos = 0;
    int64_t preskipLeft = 0;  // decode-rate frames still to drop
    int64_t linkDecoded = 0;  // decode-rate frames kept in this link
    int64_t linkOut = 0;      // output frames produced in this link
    bool skipTags = false;
    bool ended = false;
    uint64_t layout = 0;

    ~OpusReader() {
        if (decoder) opus_multistream_decoder_destroy(decoder);
        if (single) opus_decoder_destroy(single);
        if (ogg) OGGFILE_Close(ogg);
    }
};

bool makeDecoder(OpusReader* r) {
    if (r->decoder) opus_multistream_decoder_destroy(r->decoder);
    if (r->single) opus_decoder_destroy(r->single);
    r->decoder = nullptr;
    r->single = nullptr;
    const _AUDIOOPUSHEADER& h = r->header;
    int err = 0;
    if (h.nbStreams < 2 && h.channels <= 2 && h.channelMapping == 0) {
        r->single = opus_decoder_create(r->decodeRate, h.channels, &err);
        return r->single && err == OPUS_OK;
    }
    unsigned char map[255];
    for (int i = 0; i < h.channels; ++i)
        map[i] = h.channels <= 8 ? h.streamMap[kDecoderOrder[h.channels - 1][i]] : h.streamMap[i];
    r->decoder = opus_multistream_decoder_create(r->decodeRate, h.channels, h.nbStreams, h.nbCoupled, map, &err);
    return r->decoder && err == OPUS_OK;
}

bool startLink(OpusReader* r) {
    r->gain = std::pow(10.0, double(r->header.gain) / 5120.0);
    r->preskipLeft = int64_t(r->header.preskip) * r->decodeRate / 48000;
    r->linkDecoded = 0;
    r->linkOut = 0;
    r->skipTags = true;
    if (r->resample && !r->rs.make(r->channels, r->decodeRate, r->outRate, "none")) return false;
    return makeDecoder(r);
}

void appendOut(OpusReader* r, const float* frames, int64_t count) {
    r->queue.insert(r->queue.end(), frames, frames + count * r->channels);
    r->linkOut += count;
}

// Puts count decode-rate frames (interleaved, gain applied) through the conversion into the queue.
void convert(OpusReader* r, const float* in, int count) {
    if (count <= 0) return;
    if (!r->resample) {
        appendOut(r, in, count);
        return;
    }
    const int ch = r->channels;
    // Packets after a link's end without a new header have no converter: they are not audio.
    if (int(r->rs.list.size()) < ch) return;
    const int room = int(int64_t(count) * r->outRate / r->decodeRate) + 2;
    r->planeIn.resize(size_t(count));
    r->planeOut.resize(size_t(room));
    int produced = -1;
    const size_t base = r->queue.size();
    for (int c = 0; c < ch; ++c) {
        for (int i = 0; i < count; ++i)
            r->planeIn[size_t(i)] = in[size_t(i) * ch + c];
        const int n = VEXO_Resample(r->rs.list[size_t(c)], r->planeIn.data(), r->planeOut.data(), count);
        if (n < 0) return;
        if (produced < 0) {
            produced = n;
            r->queue.resize(base + size_t(n) * ch, 0.0f);
        }
        for (int i = 0; i < std::min(n, produced); ++i)
            r->queue[base + size_t(i) * ch + c] = r->planeOut[size_t(i)];
    }
    if (produced > 0) r->linkOut += produced;
}

// The end of a link: the converters' tail, then the link cut to its last granule (when known).
void finishLink(OpusReader* r, int64_t granule) {
    if (r->resample && !r->rs.list.empty()) {
        const int ch = r->channels;
        int tail = 0;
        for (auto* rs : r->rs.list)
            tail = std::max(tail, VEXO_ResampleFlushBufferSize(rs));
        if (tail > 0) {
            r->planeOut.resize(size_t(tail));
            const size_t base = r->queue.size();
            int produced = -1;
            for (int c = 0; c < ch; ++c) {
                const int n = VEXO_ResampleFlushBuffersEx(r->rs.list[size_t(c)], r->planeOut.data(), tail);
                if (n < 0) break;
                if (produced < 0) {
                    produced = n;
                    r->queue.resize(base + size_t(n) * ch, 0.0f);
                }
                for (int i = 0; i < std::min(n, produced); ++i)
                    r->queue[base + size_t(i) * ch + c] = r->planeOut[size_t(i)];
            }
            if (produced > 0) r->linkOut += produced;
        }
        r->rs.clear();
    }
    if (granule < 0) return;
    const int64_t samples48 = std::max<int64_t>(0, granule - r->header.preskip);
    const int64_t target = samples48 * r->outRate / 48000;
    if (r->linkOut > target) {
        const int64_t cut = std::min<int64_t>(r->linkOut - target,
                                              int64_t(r->queue.size() - r->queuePos) / r->channels);
        r->queue.resize(r->queue.size() - size_t(cut) * r->channels);
        r->linkOut -= cut;
    } else if (r->resample && target - r->linkOut <= 2) {
        // A converter that rounds its last frame away: the count follows the granule.
        std::vector<float> pad(size_t(target - r->linkOut) * r->channels, 0.0f);
        appendOut(r, pad.data(), target - r->linkOut);
    }
}

bool probeOpus(_HFile* stream) {
    // Quiet for other files: only a stream that starts with a page goes to the packet reader.
    uint8_t magic[4];
    if (!stream || ZKIO_ReadData(stream, magic, 4) != 4 || memcmp(magic, "OggS", 4) != 0 || !ZKIO_Seek(stream, 0, 0))
        return false;
    _OGGFILE* f = OGGFILE_OpenFromHandle(stream, 0);
    if (!f) return false;
    const uint8_t* data = nullptr;
    const int32_t n = OGGFILE_ReadNextPacket(f, &data);
    const bool ok = n >= 8 && memcmp(data, "OpusHead", 8) == 0;
    OGGFILE_Close(f);
    return ok;
}

void* openOpus(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char* params, int* error) {
    OpenAttempt<OpusReader> attempt(error);
    OpusReader* r = attempt.get();
    if (!r) return nullptr;
    _HFile* s = file ? AUDIO_GetFileHandle(file) : nullptr;
    if (!s || !ZKIO_Seek(s, 0, 0)) return attempt.fail("INVALID FILE HANDLE", 16);
    r->ogg = OGGFILE_OpenFromHandle(s, 0);
    if (!r->ogg) return attempt.fail("OGG Opus: not an Ogg file", 4);
    const uint8_t* data = nullptr;
    const int32_t n = OGGFILE_ReadNextPacket(r->ogg, &data);
    if (n < 8 || memcmp(data, "OpusHead", 8) != 0 || !AUDIOOPUS_header_parse(data, n, &r->header))
        return attempt.fail("OGG Opus: no valid identification header", 4);
    if (r->header.channels > kMaxChannels) return attempt.fail("OGG Opus: too many channels", 0x10000);
    r->channels = r->header.channels;
    const bool useResample = !params || ZKSTRING_GetIntegerValueFromString(params, "use_resample", 1) != 0;
    const int source = r->header.inputSampleRate == 0 ? 48000 : int(std::min<uint32_t>(r->header.inputSampleRate, 48000u));
    if (useResample) {
        r->decodeRate = opusRateFor(source);
        r->outRate = source;
    } else {
        r->decodeRate = opusRateFor(source);
        r->outRate = r->decodeRate;
    }
    r->resample = r->outRate != r->decodeRate;
    r->decoded.resize(size_t(kMaxFrames) * r->channels);
    if (!startLink(r)) return attempt.fail("OGG Opus: decoder set-up failed", 256);
    r->layout = r->header.nbStreams >= 2 || r->header.channelMapping != 0
                    ? layoutOf(r->channels, r->header.channelMapping, r->header.nbStreams)
                    : 0;
    _audio_format f{};
    AUDIO_FormatEx(&f, r->outRate, r->channels, 16);
    f.containerTag = 15;
    f.coderTag = 74;
    f.channelMask = r->layout;
    f.mimeType = format->mimeType;
    *format = f;
    return attempt.release();
}

int closeOpusReader(void* handle) {
    delete static_cast<OpusReader*>(handle);
    return 1;
}

// Takes and decodes one packet into the queue, or straight into direct (room for a whole packet,
// only without conversion) adding the frames kept to *directFrames; false when the input (or the
// readable part) ends.
bool pump(OpusReader* r, float* direct = nullptr, int64_t* directFrames = nullptr) {
    const uint8_t* data = nullptr;
    const int32_t n = OGGFILE_ReadNextPacket(r->ogg, &data);
    if (n < 0) {
        finishLink(r, -1);
        r->ended = true;
        return false;
    }
    int64_t granule = -1;
    int eos = 0;
    OGGFILE_GetPacketInfo(r->ogg, &granule, nullptr, &eos);
    if (n == 0) return true;
    if (n > 8 && memcmp(data, "OpusHead", 8) == 0) {
        _AUDIOOPUSHEADER next{};
        // The previous link ended without its mark: keep what it gave.
        if (!r->rs.list.empty()) finishLink(r, -1);
        if (!AUDIOOPUS_header_parse(data, n, &next) || next.channels != r->channels) {
            r->ended = true;
            return false;
        }
        r->header = next;
        if (!startLink(r)) {
            r->ended = true;
            return false;
        }
        return true;
    }
    if (r->skipTags) {
        r->skipTags = false;
        if (n >= 8 && memcmp(data, "OpusTags", 8) == 0) return true;
    }
    if (!r->decoder && !r->single) return true;
    float* into = direct ? direct : r->decoded.data();
    const int got = r->single ? opus_decode_float(r->single, data, n, into, kMaxFrames, 0)
                              : opus_multistream_decode_float(r->decoder, data, n, into, kMaxFrames, 0);
    if (got > 0) {
        int64_t start = std::min<int64_t>(got, r->preskipLeft);
        r->preskipLeft -= start;
        int64_t keep = got - start;
        if (eos && granule >= 0) {
            const int64_t total = std::max<int64_t>(0, granule - r->header.preskip) * r->decodeRate / 48000;
            keep = std::clamp<int64_t>(total - r->linkDecoded, 0, keep);
        }
        r->linkDecoded += keep;
        float* from = into + start * r->channels;
        if (r->gain != 1.0) {
            const float g = float(r->gain);
            for (int64_t i = 0; i < keep * r->channels; ++i)
                from[i] *= g;
        }
        if (direct) {
            if (start > 0 && keep > 0) memmove(direct, from, size_t(keep * r->channels) * sizeof(float));
            *directFrames += keep;
            r->linkOut += keep;
        } else {
            convert(r, from, int(keep));
        }
    }
    if (eos) {
        finishLink(r, granule);
        r->skipTags = false;
    }
    return true;
}

int64_t readOpus(void* handle, float* buffer, int64_t frames) {
    auto* r = static_cast<OpusReader*>(handle);
    if (!r || !buffer || frames <= 0) return 0;
    int64_t done = 0;
    const int ch = r->channels;
    while (done < frames) {
        const int64_t queued = int64_t(r->queue.size() - r->queuePos) / ch;
        if (queued > 0) {
            const int64_t n = std::min(queued, frames - done);
            memcpy(buffer + done * ch, r->queue.data() + r->queuePos, size_t(n * ch) * sizeof(float));
            r->queuePos += size_t(n * ch);
            done += n;
            if (r->queuePos == r->queue.size()) {
                r->queue.clear();
                r->queuePos = 0;
            }
            continue;
        }
        // Without conversion a packet decodes straight into the caller's buffer when it fits.
        if (!r->ended && !r->resample && frames - done >= kMaxFrames) {
            if (!pump(r, buffer + done * ch, &done)) {
                if (r->queue.size() > r->queuePos) continue;
                break;
            }
            continue;
        }
        if (r->ended || !pump(r)) {
            if (r->queue.size() > r->queuePos) continue;
            break;
        }
    }
    return done;
}

int rewindOpus(void*) {
    return 0;
}

int64_t lengthOpus(void*) {
    return -1;
}

uint64_t layoutOpus(void* handle) {
    auto* r = static_cast<OpusReader*>(handle);
    return r ? r->layout : 0;
}

// ---- Writing ----

struct OpusWriter {
    _AUDIOFILE* file = nullptr;
    int channels = 0;
    OpusMSEncoder* encoder = nullptr;
    ogg_stream_state os{};
    bool stream = false;
    int inRate = 0;
    int codingRate = 48000;
    int frameSize = 960;
    int preskip = 0;
    int perm[kMaxChannels] = {0};
    Resamplers rs;
    std::vector<float> pending; // encoder channel order, coding rate
    std::vector<float> planeIn, planeOut;
    std::vector<uint8_t> packet;
    int64_t granule = 0;
    int64_t lastPage = 0;
    int waiting = 0;
    int64_t framesIn = 0;
    int64_t packets = 0;
    bool eos = false;
    bool failed = false;

    ~OpusWriter() {
        if (encoder) opus_multistream_encoder_destroy(encoder);
        if (stream) ogg_stream_clear(&os);
    }
};

bool writePage(OpusWriter* w, const ogg_page& page) {
    return AUDIO_WriteDataEx(w->file, page.header, page.header_len, 0) == page.header_len &&
           AUDIO_WriteDataEx(w->file, page.body, page.body_len, 0) == page.body_len;
}

void tookPage(OpusWriter* w, const ogg_page& page) {
    if (ogg_page_packets(&page) > 0 && ogg_page_granulepos(&page) >= 0) w->lastPage = ogg_page_granulepos(&page);
    w->waiting -= page.header_len > 26 ? int(page.header[26]) : 0;
    if (w->waiting < 0) w->waiting = 0;
}

// Encodes one frame of pending (zero-filled past the data); last marks the end of the stream.
bool encodeFrame(OpusWriter* w, bool last, int64_t finalGranule) {
    const int ch = w->channels;
    if (int64_t(w->pending.size()) < int64_t(w->frameSize) * ch) w->pending.resize(size_t(w->frameSize) * ch, 0.0f);
    const int n = opus_multistream_encode_float(w->encoder, w->pending.data(), w->frameSize, w->packet.data(),
                                                opus_int32(w->packet.size()));
    w->pending.erase(w->pending.begin(), w->pending.begin() + ptrdiff_t(w->frameSize) * ch);
    if (n < 0) {
        ZKDEBUG_Error(-1, "OGG Opus: encoding failed: %s", opus_strerror(n));
        return false;
    }
    w->granule += int64_t(w->frameSize) * 48000 / w->codingRate;
    const int segments = n / 255 + 1;
    ogg_page page;
    while ((segments <= 255 && w->waiting + segments >= 256) || w->granule - w->lastPage > kMaxDelay) {
        if (!ogg_stream_flush_fill(&w->os, &page, kPageFill)) break;
        if (!writePage(w, page)) return false;
        tookPage(w, page);
    }
    ogg_packet op{};
    op.packet = w->packet.data();
    op.bytes = n;
    op.b_o_s = 0;
    op.e_o_s = last ? 1 : 0;
    op.granulepos = last ? finalGranule : w->granule;
    op.packetno = w->packets + 2;
    if (ogg_stream_packetin(&w->os, &op) != 0) return false;
    w->waiting += segments;
    const int64_t frame48 = int64_t(w->frameSize) * 48000 / w->codingRate;
    for (;;) {
        const bool flush = last || w->granule + frame48 - w->lastPage > kMaxDelay || w->waiting >= 255;
        const int got = flush ? ogg_stream_flush_fill(&w->os, &page, kPageFill)
                              : ogg_stream_pageout_fill(&w->os, &page, kPageFill);
        if (!got) break;
        if (!writePage(w, page)) {
            ZKDEBUG_Error(-1, "OGG Opus: failed writing data to output stream");
            return false;
        }
        tookPage(w, page);
    }
    ++w->packets;
    if (last) w->eos = true;
    return true;
}

// Appends count interleaved input frames to pending, in encoder order at the coding rate.
void takeInput(OpusWriter* w, const float* in, int64_t count) {
    const int ch = w->channels;
    if (w->rs.list.empty()) {
        const size_t base = w->pending.size();
        w->pending.resize(base + size_t(count) * ch);
        float* out = w->pending.data() + base;
        for (int64_t i = 0; i < count; ++i)
            for (int c = 0; c < ch; ++c)
                out[i * ch + c] = in[i * ch + w->perm[c]];
        return;
    }
    const int room = int(count * w->codingRate / w->inRate) + 2;
    w->planeIn.resize(size_t(count));
    w->planeOut.resize(size_t(room));
    const size_t base = w->pending.size();
    int produced = -1;
    for (int c = 0; c < ch; ++c) {
        for (int64_t i = 0; i < count; ++i)
            w->planeIn[size_t(i)] = in[i * ch + w->perm[c]];
        const int n = VEXO_Resample(w->rs.list[size_t(c)], w->planeIn.data(), w->planeOut.data(), int(count));
        if (n < 0) return;
        if (produced < 0) {
            produced = n;
            w->pending.resize(base + size_t(n) * ch, 0.0f);
        }
        for (int i = 0; i < std::min(n, produced); ++i)
            w->pending[base + size_t(i) * ch + c] = w->planeOut[size_t(i)];
    }
}

void* openOpusWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file, _audio_format* format,
                    const char* params, int* error) {
    OpenAttempt<OpusWriter> attempt(error);
    OpusWriter* w = attempt.get();
    if (!w) return nullptr;
    if (!file || !AUDIO_GetFileHandle(file) || !format) return attempt.fail("INVALID FILE HANDLE", 256);
    const int channels = format->numChannels;
    if (channels < 1 || channels > kMaxChannels || format->sampleRate < 1)
        return attempt.fail("OGG Opus: unusable format", 0x10000);
    w->file = file;
    w->channels = channels;
    w->inRate = format->sampleRate;
    int bitrate = params ? ZKSTRING_GetIntegerValueFromString(params, "opus_bitrate", -1000) : -1000;
    const bool cbr = params && ZKSTRING_GetBooleanValueFromString(params, "opus_cbr_mode", false);
    const int complexity = params ? ZKSTRING_GetIntegerValueFromString(params, "complexity", 10) : 10;
    const int serial = int(ZKRANDOM_Next32(ZKRANDOM_Global()) & 0x7FFFFFFF);
    if (ogg_stream_init(&w->os, serial) != 0) return attempt.fail("OGG Opus: no Ogg stream", 256);
    w->stream = true;
    const int r = format->sampleRate;
    w->codingRate = r > 24000 ? 48000 : r > 16000 ? 24000 : r > 12000 ? 16000 : r > 8000 ? 12000 : 8000;
    w->frameSize = w->codingRate / 50;
    const uint64_t speakers = FL | FR | FC | LFE | BL | BR | SL | SR;
    const int family = channels <= 2 ? 0 : (format->channelMask & speakers) ? 1 : 255;
    for (int c = 0; c < channels; ++c)
        w->perm[c] = channels <= 2 || channels > 9 ? c : kEncoderOrder[channels - 1][c];
    int streams = 0, coupled = 0, err = 0;
    unsigned char map[255] = {0};
    w->encoder = opus_multistream_surround_encoder_create(w->codingRate, channels, family, &streams, &coupled, map,
                                                          OPUS_APPLICATION_AUDIO, &err);
    if (!w->encoder || err != OPUS_OK) return attempt.fail("OGG Opus: encoder set-up failed", 256);
    w->packet.resize(size_t(streams) * 3832);
    if (bitrate > 0) {
        if (bitrate < 500 || int64_t(bitrate) > int64_t(channels) * 1024000)
            return attempt.fail("OGG Opus: bit rate out of range", 0x8000);
        bitrate = int(std::min<int64_t>(bitrate, int64_t(channels) * 256000));
    }
    OpusMSEncoder* e = w->encoder;
    if (opus_multistream_encoder_ctl(e, OPUS_SET_BITRATE(bitrate > 0 ? bitrate : OPUS_AUTO)) != OPUS_OK)
        return attempt.fail("OGG Opus: bit rate refused", 0x8000);
    if (opus_multistream_encoder_ctl(e, OPUS_SET_VBR(cbr ? 0 : 1)) != OPUS_OK ||
        (!cbr && opus_multistream_encoder_ctl(e, OPUS_SET_VBR_CONSTRAINT(0)) != OPUS_OK) ||
        opus_multistream_encoder_ctl(e, OPUS_SET_COMPLEXITY(complexity)) != OPUS_OK ||
        opus_multistream_encoder_ctl(e, OPUS_SET_PACKET_LOSS_PERC(0)) != OPUS_OK)
        return attempt.fail("OGG Opus: encoder setting refused", 512);
    const int lsb = opus_multistream_encoder_ctl(e, OPUS_SET_LSB_DEPTH(16));
    if (lsb != OPUS_OK) ZKDEBUG_Warning(-1, "Warning OPUS_SET_LSB_DEPTH returned: %s", opus_strerror(lsb));
    opus_int32 lookahead = 0;
    if (opus_multistream_encoder_ctl(e, OPUS_GET_LOOKAHEAD(&lookahead)) != OPUS_OK)
        return attempt.fail("OGG Opus: no lookahead", 512);
    w->preskip = int(int64_t(lookahead) * 48000 / w->codingRate);

    _AUDIOOPUSHEADER h{};
    h.version = 1;
    h.channels = channels;
    h.preskip = w->preskip;
    h.inputSampleRate = uint32_t(format->sampleRate);
    h.gain = 0;
    h.channelMapping = family;
    h.nbStreams = streams;
    h.nbCoupled = coupled;
    memcpy(h.streamMap, map, size_t(channels));
    uint8_t head[276];
    const int headLength = AUDIOOPUS_header_to_packet(&h, head, sizeof head);
    ogg_packet op{};
    op.packet = head;
    op.bytes = headLength;
    op.b_o_s = 1;
    op.granulepos = 0;
    op.packetno = 0;
    ogg_page page;
    if (headLength <= 0 || ogg_stream_packetin(&w->os, &op) != 0) return attempt.fail("OGG Opus: no header", 256);
    while (ogg_stream_flush(&w->os, &page))
        if (!writePage(w, page)) return attempt.fail("Error: failed writing header to output stream", 256);
    char* tags = nullptr;
    int tagsLength = 0;
    char encoder[64];
    std::snprintf(encoder, sizeof encoder, "opusenc from %s", "libmirva");
    if (!AUDIOOPUS_comment_init(&tags, &tagsLength, opus_get_version_string()) ||
        !AUDIOOPUS_comment_add(&tags, &tagsLength, "ENCODER", encoder) ||
        !AUDIOOPUS_comment_pad(&tags, &tagsLength, 512)) {
        free(tags);
        return attempt.fail("OGG Opus: out of memory", 8);
    }
    op = ogg_packet{};
    op.packet = reinterpret_cast<unsigned char*>(tags);
    op.bytes = tagsLength;
    op.granulepos = 0;
    op.packetno = 1;
    const bool in = ogg_stream_packetin(&w->os, &op) == 0;
    free(tags);
    if (!in) return attempt.fail("OGG Opus: no comment header", 256);
    while (ogg_stream_flush(&w->os, &page))
        if (!writePage(w, page)) return attempt.fail("OGG Opus: cannot write the comment header", 256);
    if (format->sampleRate != w->codingRate && !w->rs.make(channels, format->sampleRate, w->codingRate, nullptr))
        return attempt.fail("OGG Opus: resampler set-up failed", 256);
    format->containerTag = 15;
    format->coderTag = 74;
    format->bitsPerSample = 16;
    return attempt.release();
}

int64_t writeOpus(void* handle, const float* buffer, int64_t frames) {
    auto* w = static_cast<OpusWriter*>(handle);
    if (!w || w->failed || w->eos) return -1;
    if (!buffer || frames <= 0) return 0;
    const int ch = w->channels;
    for (int64_t done = 0; done < frames;) {
        const int64_t n = std::min<int64_t>(frames - done, 4096);
        takeInput(w, buffer + done * ch, n);
        done += n;
        w->framesIn += n;
        while (int64_t(w->pending.size()) >= int64_t(w->frameSize) * ch)
            if (!encodeFrame(w, false, 0)) {
                w->failed = true;
                return -1;
            }
    }
    return frames;
}

int closeOpusWriter(void* handle) {
    auto* w = static_cast<OpusWriter*>(handle);
    if (!w) return 0;
    bool ok = !w->failed;
    if (ok && !w->eos) {
        const int ch = w->channels;
        if (!w->rs.list.empty()) {
            int tail = 0;
            for (auto* r : w->rs.list)
                tail = std::max(tail, VEXO_ResampleFlushBufferSize(r));
            if (tail > 0) {
                w->planeOut.resize(size_t(tail));
                const size_t base = w->pending.size();
                int produced = -1;
                for (int c = 0; c < ch; ++c) {
                    const int n = VEXO_ResampleFlushBuffersEx(w->rs.list[size_t(c)], w->planeOut.data(), tail);
                    if (n < 0) break;
                    if (produced < 0) {
                        produced = n;
                        w->pending.resize(base + size_t(n) * ch, 0.0f);
                    }
                    for (int i = 0; i < std::min(n, produced); ++i)
                        w->pending[base + size_t(i) * ch + c] = w->planeOut[size_t(i)];
                }
            }
        }
        // Frames until the input and the encoder's lookahead are coded; the last one ends the stream.
        const int64_t finalGranule = (w->framesIn * 48000 + w->inRate - 1) / w->inRate + w->preskip;
        const int64_t frame48 = int64_t(w->frameSize) * 48000 / w->codingRate;
        do {
            const bool last = w->granule + frame48 >= finalGranule;
            if (!encodeFrame(w, last, finalGranule)) {
                ok = false;
                break;
            }
        } while (!w->eos);
    }
    delete w;
    return ok ? 1 : 0;
}

const _sAUDIOFormatTag kOpusTags[] = {
    {"OPUS", 15, 74, "OGG Opus", 0x3fffff80, AUDIO_TAG_READ | AUDIO_TAG_WRITE, nullptr, nullptr, nullptr, nullptr},
    {"OGGOPUS", 15, 74, "-", 0x3fffff80, AUDIO_TAG_READ | AUDIO_TAG_WRITE, nullptr, nullptr, nullptr, nullptr},
};

int initializeOpus(void) {
    return 1;
}

} // namespace

extern "C" {

int AUDIOOPUS_header_parse(const uint8_t* p, int length, _AUDIOOPUSHEADER* h) {
    if (!p || !h || length < 19 || memcmp(p, "OpusHead", 8) != 0) return 0;
    _AUDIOOPUSHEADER x{};
    x.version = p[8];
    if (x.version >= 16) return 0;
    x.channels = p[9];
    if (x.channels == 0) return 0;
    x.preskip = p[10] | p[11] << 8;
    x.inputSampleRate = uint32_t(p[12]) | uint32_t(p[13]) << 8 | uint32_t(p[14]) << 16 | uint32_t(p[15]) << 24;
    x.gain = int16_t(uint16_t(p[16] | p[17] << 8));
    x.channelMapping = p[18];
    if (x.channelMapping == 0) {
        if (x.channels > 2) return 0;
        x.nbStreams = 1;
        x.nbCoupled = x.channels == 2 ? 1 : 0;
        x.streamMap[0] = 0;
        x.streamMap[1] = 1;
        if (!(x.version > 1 || length == 19)) return 0;
    } else {
        if (length <= 19) return 0;
        x.nbStreams = p[19];
        if (x.nbStreams == 0 || length <= 20) return 0;
        x.nbCoupled = p[20];
        if (x.nbCoupled > x.nbStreams || x.nbStreams + x.nbCoupled >= 256) return 0;
        if (length < 21 + x.channels) return 0;
        for (int i = 0; i < x.channels; ++i) {
            x.streamMap[i] = p[21 + i];
            if (x.streamMap[i] != 255 && x.streamMap[i] >= x.nbStreams + x.nbCoupled) return 0;
        }
        if (!(x.version > 1 || length == 21 + x.channels)) return 0;
    }
    *h = x;
    return 1;
}

int AUDIOOPUS_header_to_packet(const _AUDIOOPUSHEADER* h, uint8_t* b, int size) {
    if (!h || !b || size <= 18) return 0;
    const bool family0 = h->channelMapping == 0;
    const int length = family0 ? 19 : 21 + h->channels;
    if (h->channels < 1 || h->channels > 255 || size < length) return 0;
    memcpy(b, "OpusHead", 8);
    b[8] = 1;
    b[9] = uint8_t(h->channels);
    b[10] = uint8_t(h->preskip);
    b[11] = uint8_t(h->preskip >> 8);
    for (int i = 0; i < 4; ++i)
        b[12 + i] = uint8_t(h->inputSampleRate >> (8 * i));
    b[16] = uint8_t(h->gain);
    b[17] = uint8_t(h->gain >> 8);
    b[18] = uint8_t(h->channelMapping);
    if (!family0) {
        b[19] = uint8_t(h->nbStreams);
        b[20] = uint8_t(h->nbCoupled);
        memcpy(b + 21, h->streamMap, size_t(h->channels));
    }
    return length;
}

const _sAUDIOFormatFilter OPUSFormatFilter = {"OGG Opus",
                                              "Filtro para leitura e escrita de arquivos no formato ogg opus.",
                                              "OGG Opus File (*.opus)|*.opus",
                                              "OGG Opus File (*.opus)",
                                              "|opus|",
                                              "|application/opus|audio/ogg|audio/opus|",
                                              "",
                                              kOpusTags,
                                              2,
                                              0x00010000,
                                              8192,
                                              0x3fffff92,
                                              0x13,
                                              initializeOpus,
                                              nullptr,
                                              probeOpus,
                                              openOpus,
                                              closeOpusReader,
                                              nullptr,
                                              readOpus,
                                              nullptr,
                                              rewindOpus,
                                              lengthOpus,
                                              nullptr,
                                              layoutOpus,
                                              openOpusWrite,
                                              nullptr,
                                              closeOpusWriter,
                                              nullptr,
                                              writeOpus,
                                              nullptr};

} // extern "C"
