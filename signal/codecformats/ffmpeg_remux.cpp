// Packet copies between media files without decoding: trimming, the audio stream alone, a cover
// added as an attachment, and the container tags carried over. Input and output go through kit
// streams; the input demuxer is confined like the FFmpeg reader's, the output muxer writes one
// plain file and never opens another, and an output that is the input file is refused.
#include "codecformats/ffmpeg_internal.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_ffextras.h"

#include <strings.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace {

constexpr int kRemuxProbeBytes = 0x100000;
constexpr int64_t kRemuxMaxImage = int64_t(16) << 20;

int remuxRefuseOpen(AVFormatContext*, AVIOContext**, const char* url, int, AVDictionary**) {
    ZKDEBUG_Log(0, "ffmpeg remux: refused a second output %s", url ? url : "(null)");
    return AVERROR(EPERM);
}

struct RemuxInput {
    _HFile* file = nullptr;
    AVIOContext* pb = nullptr;
    AVFormatContext* ctx = nullptr;

    RemuxInput() = default;
    RemuxInput(const RemuxInput&) = delete;
    RemuxInput& operator=(const RemuxInput&) = delete;
    ~RemuxInput() {
        zavo::ff::closeConfined(&ctx);
        AUDIOAVCODEC_FreeIOContext(pb);
        if (file) ZKIO_CloseFile(file);
    }

    // The confined demuxer over the named file; an FFmpeg error code on failure.
    int open(const char* name) {
        struct stat st{};
        if (!name || (::stat(name, &st) == 0 && !S_ISREG(st.st_mode))) return AVERROR(EINVAL);
        file = ZKIO_Open(name, "r");
        if (!file) return AVERROR(ENOENT);
        pb = static_cast<AVIOContext*>(AUDIOAVCODEC_CreateIOContext(file, 0));
        if (!pb) return AVERROR(ENOMEM);
        const AVInputFormat* fmt = nullptr;
        const int probed = av_probe_input_buffer(pb, &fmt, "", nullptr, 0, kRemuxProbeBytes);
        if (probed < 0) return probed;
        if (!fmt) return AVERROR_INVALIDDATA;
        ctx = zavo::ff::openConfined(pb, fmt);
        return ctx ? 0 : AVERROR_INVALIDDATA;
    }
};

struct RemuxOutput {
    AVFormatContext* ctx = nullptr;
    _HFile* file = nullptr;
    AVIOContext* pb = nullptr;
    bool headerWritten = false;

    RemuxOutput() = default;
    RemuxOutput(const RemuxOutput&) = delete;
    RemuxOutput& operator=(const RemuxOutput&) = delete;
    ~RemuxOutput() { close(); }

    // The muxer the output name picks; refuses muxers that write elsewhere than one file.
    int create(const char* name) {
        if (!name) return AVERROR(EINVAL);
        const int ret = avformat_alloc_output_context2(&ctx, nullptr, nullptr, name);
        if (ret < 0 || !ctx) return ret < 0 ? ret : AVERROR_UNKNOWN;
        const AVOutputFormat* f = ctx->oformat;
        static const char* const kRefused[] = {"segment", "stream_segment,ssegment", "hls", "dash", "tee",
                                               "image2", "image2pipe", "fifo", "fifo_test", "smoothstreaming"};
        bool refused = (f->flags & AVFMT_NOFILE) != 0;
        for (const char* n : kRefused)
            refused = refused || std::strcmp(f->name, n) == 0;
        if (refused) {
            ZKDEBUG_Log(0, "ffmpeg remux: the muxer %s does not write one plain file", f->name);
            return AVERROR(EINVAL);
        }
        ctx->io_open = remuxRefuseOpen;
        return 0;
    }

    // Opens the named file for writing unless it is the input file itself.
    int open(const char* name, const char* input) {
        struct stat in{}, out{};
        if (::stat(input, &in) == 0 && ::stat(name, &out) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
            ZKDEBUG_Log(0, "ffmpeg remux: the output %s is the input file", name);
            return AVERROR(EINVAL);
        }
        if (::stat(name, &out) == 0 && !S_ISREG(out.st_mode)) return AVERROR(EISDIR);
        file = ZKIO_Open(name, "w");
        if (!file) return AVERROR(EACCES);
        pb = static_cast<AVIOContext*>(AUDIOAVCODEC_CreateIOContext(file, 1));
        if (!pb) return AVERROR(ENOMEM);
        ctx->pb = pb;
        ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
        return 0;
    }

    // Flushes and closes the file; false when bytes could not be written.
    bool close() {
        bool ok = true;
        if (pb) {
            avio_flush(pb);
            ok = pb->error >= 0;
            AUDIOAVCODEC_FreeIOContext(pb);
            pb = nullptr;
        }
        if (file) {
            ok = ZKIO_CloseFile(file) && ok;
            file = nullptr;
        }
        if (ctx) {
            ctx->pb = nullptr;
            avformat_free_context(ctx);
            ctx = nullptr;
        }
        return ok;
    }
};

// An output stream per input stream (or only `only` when it is not negative); time base and
// parameters copied, codec tag cleared. A Matroska attachment read as a cover picture goes back
// as an attachment, whose packet is then skipped (skip, per input stream, may be null).
int remuxCopyStreams(const AVFormatContext* in, AVFormatContext* out, int only, const char** what,
                     std::vector<bool>* skip = nullptr) {
    if (skip) skip->assign(in->nb_streams, false);
    const bool matroska = std::strstr(out->oformat->name, "matroska") || std::strstr(out->oformat->name, "webm");
    for (unsigned s = 0; s < in->nb_streams; ++s) {
        if (only >= 0 && int(s) != only) continue;
        const AVStream* ist = in->streams[s];
        AVStream* ost = avformat_new_stream(out, nullptr);
        if (!ost) {
            *what = "Failed allocating output stream";
            return AVERROR_UNKNOWN;
        }
        ost->time_base = ist->time_base;
        const AVPacket& pic = ist->attached_pic;
        if (matroska && skip && (ist->disposition & AV_DISPOSITION_ATTACHED_PIC) && pic.size > 0 &&
            av_dict_get(ist->metadata, "mimetype", nullptr, 0)) {
            (*skip)[s] = true;
            ost->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
            ost->codecpar->codec_id = ist->codecpar->codec_id;
            ost->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(size_t(pic.size) + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!ost->codecpar->extradata) return AVERROR(ENOMEM);
            std::memcpy(ost->codecpar->extradata, pic.data, size_t(pic.size));
            ost->codecpar->extradata_size = pic.size;
            if (av_dict_copy(&ost->metadata, ist->metadata, 0) < 0) return AVERROR(ENOMEM);
            continue;
        }
        const int ret = avcodec_parameters_copy(ost->codecpar, ist->codecpar);
        if (ret < 0) {
            *what = "Failed to copy context from input to output stream codec context";
            return ret;
        }
        ost->codecpar->codec_tag = 0;
        // Stream tags and marks: attachments need their file name and type.
        ost->disposition = ist->disposition;
        if (av_dict_copy(&ost->metadata, ist->metadata, 0) < 0) {
            *what = "Failed allocating output stream";
            return AVERROR(ENOMEM);
        }
    }
    return 0;
}

void remuxFail(const char* function, const char* what, const char* name) {
    if (name) ZKDEBUG_Error(-1, "%s: %s '%s'", function, what, name);
    else ZKDEBUG_Error(-1, "%s: %s", function, what);
}

// Copies every packet with its times rescaled to the output's time base.
int remuxCopyAll(AVFormatContext* in, AVFormatContext* out, const char* function, const std::vector<bool>& skip) {
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return AVERROR(ENOMEM);
    int ret = 0;
    while ((ret = av_read_frame(in, pkt)) >= 0) {
        if (pkt->stream_index < 0 || unsigned(pkt->stream_index) >= out->nb_streams ||
            unsigned(pkt->stream_index) >= skip.size() || skip[size_t(pkt->stream_index)]) {
            av_packet_unref(pkt);
            continue;
        }
        av_packet_rescale_ts(pkt, in->streams[pkt->stream_index]->time_base,
                             out->streams[pkt->stream_index]->time_base);
        pkt->pos = -1;
        ret = av_interleaved_write_frame(out, pkt);
        av_packet_unref(pkt);
        if (ret < 0) {
            remuxFail(function, "Error muxing packet", nullptr);
            break;
        }
    }
    av_packet_free(&pkt);
    return ret == AVERROR_EOF ? 0 : ret;
}

// The image's type from its signature: file name and mimetype; false for anything else.
bool remuxImageType(const std::vector<uint8_t>& b, const char** fileName, const char** mime) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (b.size() >= 8 && std::memcmp(b.data(), kPng, 8) == 0) {
        *fileName = "cover.png", *mime = "image/png";
        return true;
    }
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
        *fileName = "cover.jpg", *mime = "image/jpeg";
        return true;
    }
    if (b.size() >= 6 && (std::memcmp(b.data(), "GIF87a", 6) == 0 || std::memcmp(b.data(), "GIF89a", 6) == 0)) {
        *fileName = "cover.gif", *mime = "image/gif";
        return true;
    }
    if (b.size() >= 14 && b[0] == 'B' && b[1] == 'M') {
        *fileName = "cover.bmp", *mime = "image/bmp";
        return true;
    }
    return false;
}

// The bytes of a plain image file of at most 16 MiB.
bool remuxReadImage(const char* name, std::vector<uint8_t>& bytes) {
    struct stat st{};
    if (!name || ::stat(name, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 1 || st.st_size > kRemuxMaxImage)
        return false;
    _HFile* f = ZKIO_Open(name, "r");
    if (!f) return false;
    bytes.resize(size_t(st.st_size));
    const int64_t n = ZKIO_ReadData(f, bytes.data(), int64_t(bytes.size()));
    ZKIO_CloseFile(f);
    if (n < 1) return false;
    bytes.resize(size_t(n));
    return true;
}

int trimFile(const char* input, const char* output, double start, double end) {
    static const char* const fn = "AUDIO_TrimFile";
    if (!std::isfinite(start) || !std::isfinite(end) || start >= end) {
        ZKDEBUG_Error(-1, "%s: the times must be finite with start before end", fn);
        return 1;
    }
    if (start < 0) start = 0;
    std::vector<bool> skip;
    const char* what = nullptr;
    const char* whatName = nullptr;
    RemuxInput in;
    RemuxOutput out;
    int ret = in.open(input);
    if (ret < 0) {
        what = "Could not open input file", whatName = input;
    } else if ((ret = avformat_find_stream_info(in.ctx, nullptr)) < 0) {
        what = "Failed to retrieve input stream information";
    } else if ((ret = out.create(output)) < 0) {
        what = "Could not create output context";
    } else if ((ret = remuxCopyStreams(in.ctx, out.ctx, -1, &what, &skip)) < 0) {
    } else if ((ret = out.open(output, input)) < 0) {
        what = "Could not open output file", whatName = output;
    } else if ((ret = avformat_write_header(out.ctx, nullptr)) < 0) {
        what = "Error occurred when opening output file";
    } else {
        out.headerWritten = true;
        if ((ret = av_seek_frame(in.ctx, -1, int64_t(start * 1000000.0), AVSEEK_FLAG_ANY)) < 0) {
            what = "Error seek";
        } else {
            AVPacket* pkt = av_packet_alloc();
            const unsigned n = in.ctx->nb_streams;
            std::vector<int64_t> firstDts(n, AV_NOPTS_VALUE), firstPts(n, AV_NOPTS_VALUE);
            std::vector<bool> seen(n, false);
            ret = pkt ? 0 : AVERROR(ENOMEM);
            while (pkt && (ret = av_read_frame(in.ctx, pkt)) >= 0) {
                const int si = pkt->stream_index;
                if (si < 0 || unsigned(si) >= n || skip[size_t(si)]) {
                    av_packet_unref(pkt);
                    continue;
                }
                const AVStream* ist = in.ctx->streams[si];
                const AVStream* ost = out.ctx->streams[si];
                const int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
                if (t != AV_NOPTS_VALUE && double(t) * av_q2d(ist->time_base) > end) {
                    av_packet_unref(pkt);
                    ret = AVERROR_EOF;
                    break;
                }
                if (!seen[si]) {
                    seen[si] = true;
                    firstDts[si] = pkt->dts;
                    firstPts[si] = pkt->pts;
                }
                const auto rounding = AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
                if (pkt->pts != AV_NOPTS_VALUE && firstPts[si] != AV_NOPTS_VALUE) pkt->pts -= firstPts[si];
                if (pkt->dts != AV_NOPTS_VALUE && firstDts[si] != AV_NOPTS_VALUE) pkt->dts -= firstDts[si];
                pkt->pts = av_rescale_q_rnd(pkt->pts, ist->time_base, ost->time_base, rounding);
                pkt->dts = av_rescale_q_rnd(pkt->dts, ist->time_base, ost->time_base, rounding);
                if (pkt->pts != AV_NOPTS_VALUE && pkt->dts != AV_NOPTS_VALUE && pkt->pts < pkt->dts)
                    pkt->pts = pkt->dts;
                if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < 0) pkt->pts = 0;
                if (pkt->dts != AV_NOPTS_VALUE && pkt->dts < 0) pkt->dts = 0;
                pkt->duration = av_rescale_q(pkt->duration, ist->time_base, ost->time_base);
                pkt->pos = -1;
                ret = av_interleaved_write_frame(out.ctx, pkt);
                av_packet_unref(pkt);
                if (ret < 0) {
                    what = "Error muxing packet";
                    break;
                }
            }
            av_packet_free(&pkt);
            if (ret == AVERROR_EOF) ret = 0;
        }
        const int trailer = av_write_trailer(out.ctx);
        if (ret >= 0 && trailer < 0) ret = trailer;
    }
    if (out.file && !out.close() && ret >= 0) ret = AVERROR(EIO);
    if (ret < 0) {
        if (what) remuxFail(fn, what, whatName);
        ZKDEBUG_Error(-1, "%s: Error occurred: %s", fn, zavo::ff::errorText(ret).c_str());
        return 1;
    }
    return 0;
}

int extractTrack(const char* input, const char* output) {
    static const char* const fn = "AUDIO_ExtractAudioTrack";
    const char* what = nullptr;
    const char* whatName = nullptr;
    RemuxInput in;
    RemuxOutput out;
    int best = -1;
    int ret = in.open(input);
    if (ret < 0) {
        what = "Could not open input file", whatName = input;
    } else if ((ret = avformat_find_stream_info(in.ctx, nullptr)) < 0) {
        what = "Failed to retrieve input stream information";
    } else if ((ret = best = av_find_best_stream(in.ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)) < 0) {
        what = "The input has no audio stream";
    } else if ((ret = out.create(output)) < 0) {
        what = "Could not create output context";
    } else if ((ret = remuxCopyStreams(in.ctx, out.ctx, best, &what)) < 0) {
    } else if ((ret = out.open(output, input)) < 0) {
        what = "Could not open output file", whatName = output;
    } else if ((ret = avformat_write_header(out.ctx, nullptr)) < 0) {
        what = "Error occurred when opening output file";
    } else {
        AVPacket* pkt = av_packet_alloc();
        ret = pkt ? 0 : AVERROR(ENOMEM);
        while (pkt && (ret = av_read_frame(in.ctx, pkt)) >= 0) {
            if (pkt->stream_index != best) {
                av_packet_unref(pkt);
                continue;
            }
            pkt->stream_index = 0;
            av_packet_rescale_ts(pkt, in.ctx->streams[best]->time_base, out.ctx->streams[0]->time_base);
            pkt->pos = -1;
            ret = av_write_frame(out.ctx, pkt);
            av_packet_unref(pkt);
            if (ret < 0) {
                what = "Error muxing packet";
                break;
            }
        }
        av_packet_free(&pkt);
        if (ret == AVERROR_EOF) ret = 0;
        const int trailer = av_write_trailer(out.ctx);
        if (ret >= 0 && trailer < 0) ret = trailer;
    }
    if (out.file && !out.close() && ret >= 0) ret = AVERROR(EIO);
    if (ret < 0) {
        if (what) remuxFail(fn, what, whatName);
        ZKDEBUG_Error(-1, "%s: Error occurred: %s", fn, zavo::ff::errorText(ret).c_str());
        return 0;
    }
    return 1;
}

int attachArtwork(const char* input, const char* image, const char* output) {
    static const char* const fn = "attach_artwork";
    const char* what = nullptr;
    RemuxInput in;
    RemuxOutput out;
    std::vector<uint8_t> bytes;
    std::vector<bool> skip;
    const char* fileName = nullptr;
    const char* mime = nullptr;
    int ret = in.open(input);
    if (ret < 0) {
        what = "Cannot open input file";
    } else if ((ret = avformat_find_stream_info(in.ctx, nullptr)) < 0) {
        what = "Failed to retrieve input stream information";
    } else if (out.create(output) < 0) {
        what = "Failed to allocate output context", ret = AVERROR_UNKNOWN;
    } else if ((ret = remuxCopyStreams(in.ctx, out.ctx, -1, &what, &skip)) < 0) {
    } else if (!remuxReadImage(image, bytes) || !remuxImageType(bytes, &fileName, &mime)) {
        what = "Failed to load cover image", ret = AVERROR_INVALIDDATA;
    } else {
        AVStream* st = avformat_new_stream(out.ctx, nullptr);
        if (!st) {
            what = "Failed allocating output stream", ret = AVERROR_UNKNOWN;
        } else {
            st->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
            st->codecpar->codec_id = AV_CODEC_ID_NONE;
            st->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!st->codecpar->extradata) {
                ret = AVERROR(ENOMEM);
            } else {
                std::memcpy(st->codecpar->extradata, bytes.data(), bytes.size());
                st->codecpar->extradata_size = int(bytes.size());
                av_dict_set(&st->metadata, "filename", fileName, 0);
                av_dict_set(&st->metadata, "mimetype", mime, 0);
                av_dict_set(&st->metadata, "title", "Cover", 0);
                if ((ret = out.open(output, input)) < 0) {
                    what = "Cannot open output file";
                } else if ((ret = avformat_write_header(out.ctx, nullptr)) >= 0) {
                    ret = remuxCopyAll(in.ctx, out.ctx, fn, skip);
                    const int trailer = av_write_trailer(out.ctx);
                    if (ret >= 0 && trailer < 0) ret = trailer;
                }
            }
        }
    }
    if (out.file && !out.close() && ret >= 0) ret = AVERROR(EIO);
    if (ret < 0) {
        if (what) remuxFail(fn, what, nullptr);
        ZKDEBUG_Error(-1, "%s: Error occurred: %s", fn, zavo::ff::errorText(ret).c_str());
        return ret;
    }
    return 0;
}

int insertMetadata(const char* input, const char* output) {
    static const char* const fn = "insert_metadata";
    const char* what = nullptr;
    const char* whatName = nullptr;
    RemuxInput in;
    RemuxOutput out;
    std::vector<bool> skip;
    int ret = in.open(input);
    if (ret < 0) {
        what = "Could not open input file", whatName = input;
    } else if ((ret = avformat_find_stream_info(in.ctx, nullptr)) < 0) {
        what = "Failed to retrieve input stream information";
    } else if ((ret = out.create(output)) < 0) {
        what = "Could not create output context";
    } else if ((ret = remuxCopyStreams(in.ctx, out.ctx, -1, &what, &skip)) < 0) {
    } else if ((ret = out.open(output, input)) < 0) {
        what = "Could not open output file", whatName = output;
    } else if ((ret = av_dict_copy(&out.ctx->metadata, in.ctx->metadata, 0)) < 0) {
        what = "Could not copy the container tags";
    } else if ((ret = avformat_write_header(out.ctx, nullptr)) < 0) {
        what = "Error occurred when writing header";
    } else {
        ret = remuxCopyAll(in.ctx, out.ctx, fn, skip);
        const int trailer = av_write_trailer(out.ctx);
        if (ret >= 0 && trailer < 0) ret = trailer;
    }
    if (out.file && !out.close() && ret >= 0) ret = AVERROR(EIO);
    if (ret < 0) {
        if (what) remuxFail(fn, what, whatName);
        ZKDEBUG_Error(-1, "%s: Error occurred: %s", fn, zavo::ff::errorText(ret).c_str());
        return -1;
    }
    ZKDEBUG_Log(0, "Metadata updated successfully in: %s", output);
    return 0;
}

} // namespace

extern "C" {

int AUDIO_TrimFile(const char* input, const char* output, double startSeconds, double endSeconds) {
    try {
        return trimFile(input, output, startSeconds, endSeconds);
    } catch (...) {
        return 1;
    }
}

int AUDIO_ExtractAudioTrack(const char* input, const char* output) {
    try {
        return extractTrack(input, output);
    } catch (...) {
        return 0;
    }
}

int attach_artwork(const char* input, const char* image, const char* output) {
    try {
        return attachArtwork(input, image, output);
    } catch (...) {
        return AVERROR_UNKNOWN;
    }
}

int insert_metadata(const char* input, const char* output) {
    try {
        return insertMetadata(input, output);
    } catch (...) {
        return -1;
    }
}

} // extern "C"
