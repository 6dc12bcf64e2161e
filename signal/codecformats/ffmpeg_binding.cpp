// The FFmpeg binding: counted start and end, the process-wide lock around demuxer and decoder
// creation, the I/O adapters over kit streams and the confined demuxer open.
#include "codecformats/ffmpeg_internal.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_thread.h"

#include <cerrno>
#include <cstring>
#include <set>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avstring.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace {

int gUseCount = 0;
_ZKMUTEX* gLock = nullptr;
constexpr int kIOBufferSize = 0x8000;

// Nested opens (playlists, scripts, data references) never leave the chosen file.
int refuseOpen(AVFormatContext*, AVIOContext**, const char* url, int, AVDictionary**) {
    ZKDEBUG_Log(0, "ffmpeg: refused a nested open of %s", url ? url : "(null)");
    return AVERROR(EPERM);
}

// "avi,matroska,webm,...": every demuxer item of the table.
const std::string& demuxerList() {
    static const std::string list = [] {
        std::set<std::string> names;
        for (int i = 0; i < AUDIOffmpeg_FormatTableSize; ++i) {
            const char* d = AUDIOffmpeg_FormatTable[i].demuxers;
            if (!d) continue;
            std::string item;
            for (const char* p = d; *p; ++p) {
                if (*p == '|' || *p == ',') {
                    if (!item.empty()) names.insert(item);
                    item.clear();
                } else {
                    item += *p;
                }
            }
        }
        std::string out;
        for (const auto& n : names)
            out += (out.empty() ? "" : ",") + n;
        return out;
    }();
    return list;
}

// Every decoder of a table codec, by name.
const std::string& decoderList() {
    static const std::string list = [] {
        std::set<int> ids;
        for (int i = 0; i < AUDIOffmpeg_FormatTableSize; ++i)
            ids.insert(AUDIOffmpeg_FormatTable[i].codec);
        std::string out;
        void* it = nullptr;
        while (const AVCodec* c = av_codec_iterate(&it)) {
            if (!av_codec_is_decoder(c) || !ids.count(int(c->id))) continue;
            out += (out.empty() ? "" : ",") + std::string(c->name);
        }
        return out;
    }();
    return list;
}

} // namespace

namespace zavo::ff {

std::string errorText(int code) {
    char text[64] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

AVFormatContext* openConfined(AVIOContext* pb, const AVInputFormat* format, AVDictionary** options) {
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) return nullptr;
    ctx->pb = pb;
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    ctx->io_open = refuseOpen;
    ctx->format_whitelist = av_strdup(demuxerList().c_str());
    ctx->codec_whitelist = av_strdup(decoderList().c_str());
    ctx->protocol_whitelist = av_strdup("file");
    if (!ctx->format_whitelist || !ctx->codec_whitelist || !ctx->protocol_whitelist) {
        avformat_free_context(ctx);
        return nullptr;
    }
    // On failure avformat_open_input frees the context but leaves a custom pb alone.
    if (avformat_open_input(&ctx, "", format, options) < 0) return nullptr;
    return ctx;
}

void closeConfined(AVFormatContext** context) {
    if (context && *context) avformat_close_input(context);
}

} // namespace zavo::ff

extern "C" {

int AUDIOAVCODEC_Initilize(void) {
    if (gUseCount == 0) {
        av_log_set_level(AV_LOG_QUIET);
        gLock = MutexInit();
        gUseCount = 1;
    } else {
        ++gUseCount;
    }
    return 1;
}

int AUDIOAVCODEC_Finalize(void) {
    if (gUseCount == 1) {
        if (gLock) MutexDestroy(gLock);
        gLock = nullptr;
        gUseCount = 0;
    } else if (gUseCount > 1) {
        --gUseCount;
    }
    return 1;
}

int AUDIOAVCODEC_Lock(void) {
    return gLock ? int(MutexLock(gLock)) : 0;
}

int AUDIOAVCODEC_Unlock(void) {
    return gLock ? int(MutexUnlock(gLock)) : 0;
}

void AUDIOAVCODEC_SynthesizeMatroskaStreamIds(void* context, const char* demuxerName) {
    auto* ctx = static_cast<AVFormatContext*>(context);
    if (!ctx || !demuxerName || !std::strstr(demuxerName, "matroska")) return;
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->id = int(i);
}

int AUDIOAVCODEC_ReadPlain(void* opaque, uint8_t* buffer, int size) {
    const int64_t n = ZKIO_ReadData(static_cast<_HFile*>(opaque), buffer, size);
    return n < 1 ? AVERROR_EOF : int(n);
}

int AUDIOAVCODEC_ReadChecked(void* opaque, uint8_t* buffer, int size) {
    const int64_t n = ZKIO_ReadData(static_cast<_HFile*>(opaque), buffer, size);
    if (n > 0) return int(n);
    return n == 0 ? AVERROR_EOF : AVERROR(EIO);
}

int AUDIOAVCODEC_WriteData(void* opaque, uint8_t* buffer, int size) {
    const int64_t n = ZKIO_WriteData(static_cast<_HFile*>(opaque), buffer, size);
    // A short write would lose audio silently: it is an error.
    if (n < 1) return AVERROR_EOF;
    return n < size ? AVERROR(EIO) : int(n);
}

int64_t AUDIOAVCODEC_SeekPlain(void* opaque, int64_t offset, int whence) {
    auto* h = static_cast<_HFile*>(opaque);
    if (!ZKIO_Seek(h, offset, whence)) return -1;
    return ZKIO_FilePosition(h);
}

int64_t AUDIOAVCODEC_SeekSized(void* opaque, int64_t offset, int whence) {
    if (whence & AVSEEK_SIZE) {
        const int64_t size = ZKIO_FileSize(static_cast<_HFile*>(opaque));
        return size < 0 ? -1 : size;
    }
    return AUDIOAVCODEC_SeekPlain(opaque, offset, whence & ~AVSEEK_FORCE);
}

void* AUDIOAVCODEC_CreateIOContext(_HFile* stream, int writable) {
    if (!stream) return nullptr;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIOBufferSize));
    if (!buffer) return nullptr;
    AVIOContext* pb = avio_alloc_context(buffer, kIOBufferSize, writable ? 1 : 0, stream, AUDIOAVCODEC_ReadChecked,
                                         writable ? AUDIOAVCODEC_WriteData : nullptr, AUDIOAVCODEC_SeekSized);
    if (!pb) {
        av_free(buffer);
        return nullptr;
    }
    // Containers that seek back (Matroska cues, MP4 indexes) need to know they may.
    if (ZKIO_IsSeekable(stream)) pb->seekable = AVIO_SEEKABLE_NORMAL;
    return pb;
}

void AUDIOAVCODEC_FreeIOContext(void* context) {
    auto* pb = static_cast<AVIOContext*>(context);
    if (!pb) return;
    av_freep(&pb->buffer);
    avio_context_free(&pb);
}

} // extern "C"
