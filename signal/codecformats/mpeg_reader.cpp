// Reading MPEG audio layers I to III, plain or inside RIFF/WAVE (format tag 0x55), through
// libmpg123 over the file's own stream. The decoder keeps its gapless mode, so the encoder delay
// and padding that a LAME tag records never reach the caller.
#include "codecformats/mpeg_reader.h"

#include "codecformats/mpeg_internal.h"
#include "formats/filter_open.h"
#include "zavokit/zk_core.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_mpeg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mpg123.h>
#include <string>
#include <vector>

namespace zavo::mpeg {

namespace {

using zavo::formats::OpenAttempt;
using zavo::formats::report;

constexpr int kMaxReadErrors = 6;
constexpr long kResyncLimit = 16384;
constexpr long kMaxResyncLimit = 65535;

enum class XingKind { None, Info, Xing };

// The stream window the decoder sees: from base to end (end < 0: the end of the file).
struct Window {
    _HFile* stream = nullptr;
    int64_t base = 0;
    int64_t end = -1;
};

mpg123_ssize_t readCallback(void* handle, void* buffer, size_t count) {
    auto* w = static_cast<Window*>(handle);
    int64_t wanted = int64_t(std::min<size_t>(count, size_t(1) << 30));
    if (w->end >= 0) {
        const int64_t at = ZKIO_FilePosition(w->stream);
        if (at < 0) return -1;
        wanted = std::max<int64_t>(0, std::min(wanted, w->end - at));
        if (wanted == 0) return 0;
    }
    const int64_t n = ZKIO_ReadData(w->stream, buffer, wanted);
    return n < 0 ? -1 : mpg123_ssize_t(n);
}

off_t seekCallback(void* handle, off_t offset, int whence) {
    auto* w = static_cast<Window*>(handle);
    int ok = 0;
    switch (whence) {
    case SEEK_SET:
        ok = offset >= 0 && ZKIO_Seek(w->stream, w->base + offset, 0);
        break;
    case SEEK_CUR:
        ok = ZKIO_Seek(w->stream, offset, 1);
        break;
    case SEEK_END:
        ok = w->end >= 0 ? ZKIO_Seek(w->stream, w->end + offset, 0) : ZKIO_Seek(w->stream, offset, 2);
        break;
    default:
        return -1;
    }
    if (!ok) return -1;
    const int64_t at = ZKIO_FilePosition(w->stream);
    return at < w->base ? off_t(-1) : off_t(at - w->base);
}

// An mpg123 handle over a window, deleted with the holder.
struct Decoder {
    mpg123_handle* handle = nullptr;
    bool opened = false;
    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder() { reset(); }
    void reset() {
        if (!handle) return;
        if (opened) mpg123_close(handle);
        mpg123_delete(handle);
        handle = nullptr;
        opened = false;
    }
    // Quiet, gapless, over the window; false when the library refuses.
    bool open(Window* window) {
        AUDIOMP3_Initialize();
        int err = 0;
        handle = mpg123_new(nullptr, &err);
        if (!handle) return false;
        long flags = 0;
        double unused = 0;
        mpg123_getparam(handle, MPG123_FLAGS, &flags, &unused);
        mpg123_param(handle, MPG123_FLAGS, flags | MPG123_QUIET | MPG123_GAPLESS, 0);
        if (mpg123_replace_reader_handle(handle, readCallback, seekCallback, nullptr) != MPG123_OK) return false;
        opened = mpg123_open_handle(handle, window) == MPG123_OK;
        return opened;
    }
};

struct Reader {
    Window window;
    bool seekable = false;
    Decoder decoder;
    int64_t length = -1;
    long rate = 0;
    int channels = 0;
    std::vector<uint8_t> out;
    size_t outPos = 0;
    size_t outFill = 0;
    XingKind xing = XingKind::None;
    int kind = 0; // 0 constant, 1 variable, 2 average
    int mode = 0;
    int maxRate = 0;
    int minRate = 0;
    int64_t sumRate = 0;
    int64_t frames = 0;
    double average = 0;
    int errors = 0;
    bool ended = false;
    std::string extra;
};

bool isChunkId(const uint8_t* b) {
    for (int i = 0; i < 4; ++i)
        if (b[i] < 0x20 || b[i] > 0x7E) return false;
    return true;
}

bool idAt(_HFile* s, int64_t at) {
    uint8_t b[4];
    return ZKIO_Seek(s, at, 0) && ZKIO_ReadData(s, b, 4) == 4 && isChunkId(b);
}

uint32_t le32(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Looks at the first frame after an ID3v2 tag for a "Xing" or "Info" frame. The stream position is
// kept.
XingKind detectXing(_HFile* s, int64_t base, int64_t end) {
    const int64_t saved = ZKIO_FilePosition(s);
    XingKind kind = XingKind::None;
    const int64_t size = end >= 0 ? end : ZKIO_FileSize(s);
    uint8_t head[10];
    uint8_t bytes[256];
    int64_t got = 0;
    if (ZKIO_Seek(s, base, 0) && ZKIO_ReadData(s, head, 10) == 10) {
        int64_t start = base;
        if (std::memcmp(head, "ID3", 3) == 0) {
            const int64_t tag = int64_t(head[6] & 0x7f) << 21 | int64_t(head[7] & 0x7f) << 14 |
                                int64_t(head[8] & 0x7f) << 7 | int64_t(head[9] & 0x7f);
            start = base + 10 + tag;
        }
        if ((size <= 0 || start < size) && ZKIO_Seek(s, start, 0)) {
            int64_t limit = 256;
            if (end >= 0) limit = std::min<int64_t>(limit, end - start);
            if (limit > 0) got = ZKIO_ReadData(s, bytes, limit);
        }
    }
    if (got >= 8) {
        for (int64_t i = 0; i + 1 < got; ++i) {
            if (bytes[i] != 0xFF || bytes[i + 1] < 0xE0) continue;
            const uint8_t b = bytes[i + 1];
            if (((b >> 1) & 3) == 1 && i + 3 < got) {
                const bool mpeg1 = ((b >> 3) & 3) == 3;
                const bool mono = bytes[i + 3] >= 0xC0;
                const int side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
                const int64_t at = i + 4 + side;
                if (at + 4 <= got) {
                    if (std::memcmp(bytes + at, "Info", 4) == 0) kind = XingKind::Info;
                    else if (std::memcmp(bytes + at, "Xing", 4) == 0) kind = XingKind::Xing;
                }
            }
            break; // only the first sync is examined
        }
    }
    if (saved >= 0) ZKIO_Seek(s, saved, 0);
    return kind;
}

void takeFrameStats(Reader* r) {
    mpg123_frameinfo2 info{};
    if (mpg123_info2(r->decoder.handle, &info) != MPG123_OK || info.bitrate <= 0) return;
    r->maxRate = std::max(r->maxRate, info.bitrate);
    r->minRate = r->minRate > 0 ? std::min(r->minRate, info.bitrate) : info.bitrate;
    r->sumRate += info.bitrate;
    ++r->frames;
}

std::string constantText(const Reader* r, int rate) {
    char text[256];
    std::snprintf(text, sizeof text, "vbr_mode=%s,mpg_mode=%s,bitrate=%d,avg_bitrate=%f,use_vbr=0",
                  AUDIOMP3_Compose_VBR_mode(0), AUDIOMP3_Compose_MPEG_mode(r->mode), rate, r->average);
    return text;
}

std::string variableText(const Reader* r, int rate, int minRate, int maxRate) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "vbr_mode=%s,mpg_mode=%s,bitrate=%d,min_bitrate=%d,max_bitrate=%d,avg_bitrate=%f,use_vbr=1",
                  AUDIOMP3_Compose_VBR_mode(r->kind), AUDIOMP3_Compose_MPEG_mode(r->mode), rate, minRate, maxRate,
                  r->average);
    return text;
}

// The open shared by the plain and the WAVE readers; r->window is set.
void* sharedOpen(OpenAttempt<Reader>& attempt, _audio_format* format, const char* params) {
    Reader* r = attempt.get();
    _HFile* s = r->window.stream;
    r->seekable = ZKIO_IsSeekable(s);
    r->xing = detectXing(s, r->window.base, r->window.end);
    // The decoder starts reading from the window's start.
    if (!ZKIO_Seek(s, r->window.base, 0)) return attempt.fail("MPEG: cannot reach the audio data", 128);
    if (!r->decoder.open(&r->window)) {
        const char* why = r->decoder.handle ? mpg123_strerror(r->decoder.handle) : "no decoder";
        ZKDEBUG_Error(-1, "MPEG: %s", why);
        return attempt.fail(nullptr, r->decoder.handle ? 128 : AUDIOFILE_ERROR_MEMORY);
    }
    mpg123_handle* mh = r->decoder.handle;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK) {
        ZKDEBUG_Error(-1, "MPEG: %s", mpg123_strerror(mh));
        return attempt.fail(nullptr, 128);
    }
    if (encoding != MPG123_ENC_SIGNED_16) return attempt.fail("MPEG: no 16-bit output", 128);
    if (channels < 1 || channels > 2 || rate < AUDIO_MIN_SAMPLE_RATE || rate > AUDIO_MAX_SAMPLE_RATE)
        return attempt.fail("MPEG: unusable stream format", 128);
    const bool evalDuration = params && ZKSTRING_GetBooleanValueFromString(params, "eval_duration", false);
    mpg123_format_none(mh);
    mpg123_format(mh, rate, channels, MPG123_ENC_SIGNED_16);
    mpg123_frameinfo2 info{};
    if (mpg123_info2(mh, &info) != MPG123_OK) return attempt.fail("MPEG: no frame information", 128);
    mpg123_param(mh, MPG123_RESYNC_LIMIT, kResyncLimit, 0);
    if (info.layer < 1 || info.layer > 3) return attempt.fail("MPEG: not layer I, II or III", 128);

    _audio_format f{};
    AUDIO_FormatEx(&f, int(rate), channels, 16);
    f.containerTag = 13;
    f.coderTag = uint16_t(64 + info.layer);
    f.mimeType = format->mimeType;
    r->channels = channels;
    r->rate = rate;
    r->length = -1;
    if (r->seekable && evalDuration) {
        // Counting every frame: an estimate from the file size is wrong for files without a tag.
        mpg123_scan(mh);
        const off_t n = mpg123_length(mh);
        if (n > 0) r->length = int64_t(n);
    }
    r->out.resize(mpg123_outblock(mh));
    r->kind = info.vbr == MPG123_VBR ? 1 : info.vbr == MPG123_ABR ? 2 : 0;
    r->mode = info.mode;
    r->maxRate = r->minRate = info.bitrate;
    r->sumRate = info.bitrate;
    r->frames = 1;
    r->average = info.abr_rate;
    std::string text;
    if (r->xing == XingKind::Info) {
        r->kind = 0;
        text = constantText(r, info.bitrate);
    } else if (r->xing == XingKind::Xing) {
        r->kind = 1;
        text = variableText(r, info.bitrate, info.bitrate, info.bitrate);
    } else if (r->kind == 0) {
        text = constantText(r, info.bitrate);
    } else {
        text = variableText(r, info.bitrate, info.bitrate, info.bitrate);
    }
    f.formatParams = GetBString(text.c_str(), 1);
    *format = f;
    return attempt.release();
}

// Walks RIFF/WAVE chunks to "data". A chunk of odd size is followed by a pad byte, unless no
// chunk id stands after the pad and one stands right after the payload (writers that forget the
// pad). Every position is checked against the file's size.
struct WavLayout {
    uint16_t tag = 0;
    int64_t dataStart = -1;
    int64_t dataEnd = -1; // -1: up to the end of the file
};

bool walkWav(_HFile* s, WavLayout& out) {
    uint8_t h[12];
    if (!ZKIO_Seek(s, 0, 0) || ZKIO_ReadData(s, h, 12) != 12) return false;
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0) return false;
    const int64_t size = ZKIO_FileSize(s);
    int64_t at = 12;
    bool haveFmt = false;
    for (;;) {
        uint8_t c[8];
        if (!ZKIO_Seek(s, at, 0) || ZKIO_ReadData(s, c, 8) != 8) return false;
        const uint32_t chunk = le32(c + 4);
        const int64_t payload = at + 8;
        if (std::memcmp(c, "data", 4) == 0) {
            if (!haveFmt) return false;
            out.dataStart = payload;
            if (chunk == 0 || chunk == 0xFFFFFFFFu) out.dataEnd = -1;
            else out.dataEnd = size > 0 ? std::min<int64_t>(payload + chunk, size) : payload + chunk;
            return true;
        }
        if (std::memcmp(c, "fmt ", 4) == 0) {
            uint8_t tag[2];
            if (chunk < 2 || ZKIO_ReadData(s, tag, 2) != 2) return false;
            out.tag = uint16_t(tag[0] | tag[1] << 8);
            haveFmt = true;
        }
        int64_t next = payload + int64_t(chunk);
        if (size > 0 && next > size) return false;
        if (chunk & 1) {
            const bool padded = idAt(s, next + 1);
            if (padded || !idAt(s, next)) ++next;
        }
        at = next;
    }
}

bool probeWindow(Window* window) {
    Decoder d;
    if (!ZKIO_Seek(window->stream, window->base, 0) || !d.open(window)) return false;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(d.handle, &rate, &channels, &encoding) != MPG123_OK) return false;
    if (encoding != MPG123_ENC_SIGNED_16) return false;
    mpg123_frameinfo2 info{};
    return mpg123_info2(d.handle, &info) == MPG123_OK && info.layer >= 1 && info.layer <= 3;
}

} // namespace

bool probeMpeg(_HFile* stream) {
    if (!stream) return false;
    Window w{stream, 0, -1};
    return probeWindow(&w);
}

bool probeWavMpeg(_HFile* stream) {
    if (!stream) {
        report("INVALID FILE HANDLE");
        return false;
    }
    WavLayout layout;
    if (!walkWav(stream, layout) || layout.tag != 0x55) return false;
    Window w{stream, layout.dataStart, layout.dataEnd};
    return probeWindow(&w);
}

void* openMpeg(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char* params,
               int* error) {
    OpenAttempt<Reader> attempt(error);
    Reader* r = attempt.get();
    if (!r) return nullptr;
    r->window.stream = AUDIO_GetFileHandle(file);
    if (!r->window.stream) return attempt.fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    return sharedOpen(attempt, format, params);
}

void* openWavMpeg(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char* params,
                  int* error) {
    OpenAttempt<Reader> attempt(error);
    Reader* r = attempt.get();
    if (!r) return nullptr;
    r->window.stream = file ? AUDIO_GetFileHandle(file) : nullptr;
    if (!r->window.stream) return attempt.fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    WavLayout layout;
    if (!walkWav(r->window.stream, layout)) return attempt.fail("WAV MP3: no data chunk", AUDIOFILE_ERROR_READER);
    if (layout.tag != 0x55) return attempt.fail("WAV MP3: not MPEG layer III", AUDIOFILE_ERROR_READER);
    r->window.base = layout.dataStart;
    r->window.end = layout.dataEnd;
    void* handle = sharedOpen(attempt, format, params);
    if (handle) {
        format->containerTag = 3;
        format->coderTag = 67;
    }
    return handle;
}

int closeMpeg(void* handle) {
    if (!handle) return 0;
    delete static_cast<Reader*>(handle);
    return 1;
}

int64_t readMpeg(void* handle, float* buffer, int64_t frames) {
    auto* r = static_cast<Reader*>(handle);
    if (!r || !buffer || frames <= 0) return 0;
    const int64_t wanted = frames * r->channels;
    int64_t done = 0;
    auto drain = [&] {
        const size_t values = (r->outFill - r->outPos) / 2;
        const size_t n = size_t(std::min<int64_t>(int64_t(values), wanted - done));
        const auto* src = reinterpret_cast<const int16_t*>(r->out.data() + r->outPos);
        float* dst = buffer + done;
        for (size_t i = 0; i < n; ++i)
            dst[i] = float(src[i]) * (1.0f / 32768.0f);
        r->outPos += n * 2;
        done += int64_t(n);
    };
    drain();
    mpg123_handle* mh = r->decoder.handle;
    int newFormats = 0;
    while (done < wanted && !r->ended) {
        size_t bytes = 0;
        const int result = mpg123_read(mh, r->out.data(), r->out.size(), &bytes);
        r->outPos = 0;
        r->outFill = bytes & ~size_t(1);
        if (result == MPG123_DONE) {
            r->ended = true;
        } else if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
            if (++r->errors >= kMaxReadErrors) break;
            long limit = 0;
            double unused = 0;
            mpg123_getparam(mh, MPG123_RESYNC_LIMIT, &limit, &unused);
            if (limit <= kMaxResyncLimit && mpg123_param(mh, MPG123_RESYNC_LIMIT, limit * 2, 0) != MPG123_OK &&
                ++r->errors >= kMaxReadErrors)
                break;
            if (bytes == 0) continue;
        }
        takeFrameStats(r);
        if (bytes == 0) {
            if (result == MPG123_NEW_FORMAT && ++newFormats < kMaxReadErrors) continue;
            break;
        }
        drain();
    }
    return done / r->channels;
}

// Decoding resumes this many frames before the target: layer III frames borrow bits from up to
// 511 bytes of earlier frames and overlap the previous granule.
constexpr long kPreFrames = 8;
// The synthesis filter's ring advances 2 or 4 steps of 16 per frame; starting on a multiple of 8
// frames puts it where a decode from the start has it, so the output matches to the last bit.
constexpr int64_t kPhaseFrames = 8;

// A fresh decoder at the start of the window, as at the open.
bool restart(Reader* r) {
    r->decoder.reset();
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (!ZKIO_Seek(r->window.stream, r->window.base, 0) || !r->decoder.open(&r->window) ||
        mpg123_getformat(r->decoder.handle, &rate, &channels, &encoding) != MPG123_OK || rate != r->rate ||
        channels != r->channels)
        return false;
    mpg123_format_none(r->decoder.handle);
    mpg123_format(r->decoder.handle, rate, channels, MPG123_ENC_SIGNED_16);
    mpg123_param(r->decoder.handle, MPG123_RESYNC_LIMIT, kResyncLimit, 0);
    return true;
}

int seekMpeg(void* handle, int64_t frame) {
    auto* r = static_cast<Reader*>(handle);
    if (!r || frame < 0 || (r->length >= 0 && frame >= r->length)) return 0;
    mpg123_handle* mh = r->decoder.handle;
    const int64_t spf = std::max(1, mpg123_spf(mh));
    // A Xing/Info frame is counted as frame 0 but never decoded: the phase shifts by one.
    const int64_t phase = r->xing != XingKind::None ? 1 : 0;
    int64_t start = frame / spf - 1 - kPreFrames - phase;
    start = start < 0 ? -1 : start - start % kPhaseFrames + phase;
    r->outPos = r->outFill = 0;
    r->ended = false;
    if (start < phase) {
        // Near the start a fresh decoder is both exact and cheap.
        if (!restart(r)) return 0;
        mh = r->decoder.handle;
    } else {
        mpg123_param(mh, MPG123_PREFRAMES, kPreFrames, 0);
        if (mpg123_seek_frame(mh, off_t(start + kPreFrames), SEEK_SET) < 0) return 0;
    }
    int64_t at = mpg123_tell(mh);
    if (at < 0 || at > frame) return 0;
    // Decode up to the wanted frame and drop what lies before it.
    const int64_t bytesPerFrame = 2 * int64_t(r->channels);
    int empty = 0;
    while (at < frame) {
        size_t bytes = 0;
        const size_t want = size_t(std::min<int64_t>(int64_t(r->out.size()), (frame - at) * bytesPerFrame));
        const int result = mpg123_read(mh, r->out.data(), want, &bytes);
        if (bytes == 0) {
            if ((result == MPG123_OK || result == MPG123_NEW_FORMAT) && ++empty < kMaxReadErrors) continue;
            return 0;
        }
        at += int64_t(bytes) / bytesPerFrame;
    }
    return 1;
}

int rewindMpeg(void* handle) {
    return seekMpeg(handle, 0);
}

int64_t lengthMpeg(void* handle) {
    auto* r = static_cast<Reader*>(handle);
    return r ? r->length : -1;
}

const char* extraMpeg(void* handle) {
    auto* r = static_cast<Reader*>(handle);
    if (!r) return nullptr;
    if (r->average <= 0 && r->frames > 1) r->average = double(r->sumRate) / double(r->frames);
    if (r->kind != 0 && r->frames > 1 && r->maxRate == r->minRate) r->kind = 0;
    r->extra = r->kind == 0 ? constantText(r, r->maxRate) : variableText(r, r->maxRate, r->minRate, r->maxRate);
    return r->extra.c_str();
}

} // namespace zavo::mpeg
