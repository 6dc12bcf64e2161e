// Writing through FFmpeg: the muxer and encoder set up from the format table row, options from
// the parameter text, container tags and cover at open, a sample FIFO that feeds the encoder
// whole frames, and the descriptor of the FFmpeg format filter.
#include "codecformats/ffmpeg_internal.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_mpeg.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <memory>
#include <new>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace zavo::ff {

namespace {

constexpr int kMaxChunkFrames = 8192;

struct FfWriter {
    AVIOContext* pb = nullptr;
    AVFormatContext* mux = nullptr;
    AVCodecContext* enc = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVPacket* packet = nullptr;
    int channels = 0;
    int frameSize = 0;
    int64_t next = 0;

    FfWriter() = default;
    FfWriter(const FfWriter&) = delete;
    FfWriter& operator=(const FfWriter&) = delete;
    ~FfWriter() {
        av_audio_fifo_free(fifo);
        swr_free(&swr);
        avcodec_free_context(&enc);
        av_packet_free(&packet);
        AUDIOAVCODEC_FreeIOContext(pb);
        avformat_free_context(mux);
    }
};

void report(const char* what) {
    ZKDEBUG_Error(-1, "ffmpeg writer: %s", what);
}

void report(const char* what, int code) {
    ZKDEBUG_Error(-1, "ffmpeg writer: %s (error '%s')", what, errorText(code).c_str());
}

struct MkvTag {
    const char* field;
    const char* name; // null: the field in upper case
};

// Matroska tag names of the metadata fields, in the order they are written.
constexpr MkvTag kMkvTags[] = {
    {"title", nullptr}, {"artist", nullptr}, {"album_artist", nullptr}, {"album_name", "ALBUM"},
    {"composer", nullptr}, {"track_num", "PART_NUMBER"}, {"track_num", "track"}, {"total_album_tracks", nullptr},
    {"disc_num", nullptr}, {"total_album_discs", "TOTAL_PARTS"}, {"genre", nullptr}, {"releasedate", nullptr},
    {"comments", "COMMENT"}, {"year", "DATE_RELEASED"}, {"grouping", nullptr}, {"keywords", nullptr},
    {"bpm", nullptr}, {"tags", nullptr}, {"albumsort", nullptr}, {"titlesort", nullptr}, {"work", nullptr},
    {"artistsort", nullptr}, {"albumartistsort", nullptr}, {"originaldate", nullptr}, {"originalyear", nullptr},
    {"originalartist", nullptr}, {"composersort", nullptr}, {"lyricist", nullptr}, {"writer", nullptr},
    {"conductor", nullptr}, {"remixer", nullptr}, {"arranger", nullptr}, {"engineer", nullptr},
    {"producer", nullptr}, {"djmixer", nullptr}, {"mixer", nullptr}, {"subtitle", nullptr},
    {"discsubtitle", nullptr}, {"compilation", nullptr}, {"rating", nullptr}, {"mood", nullptr},
    {"media", nullptr}, {"catalognumber", nullptr}, {"show", nullptr}, {"showsort", nullptr},
    {"podcast", nullptr}, {"podcasturl", nullptr}, {"gapless", "GAPELESS"}, {"language", nullptr},
    {"copyright", nullptr}, {"license", nullptr}, {"description", nullptr}, {"owner", nullptr},
    {"version", nullptr}, {"publisher", nullptr}, {"isrc", nullptr}, {"website", nullptr},
    {"userwebsite", nullptr}, {"upn", nullptr}, {"encodedby", "encoder"}, {"encodedby", nullptr},
    {"encodersettings", nullptr}, {"lyrics.text", "LYRICS_DATA"}, {"lyrics.language", "LYRICS_LANGUAGE"},
    {"lyrics.description", "LYRICS_DESCR"}, {"software", nullptr}, {"coverartmime", nullptr},
    {"initialkey", nullptr}, {"lead_performer", nullptr}, {"accompaniment", nullptr}, {"lyrics", nullptr},
    {"director", nullptr}, {"assistant_director", nullptr}, {"director_of_photography", nullptr},
    {"sound_engineer", nullptr}, {"art_director", nullptr}, {"production_designer", nullptr},
    {"choregrapher", nullptr}, {"costume_designer", nullptr}, {"actor", nullptr}, {"character", nullptr},
    {"written_by", nullptr}, {"screenplay_by", nullptr}, {"edited_by", nullptr}, {"coproducer", nullptr},
    {"executive_producer", nullptr}, {"distributed_by", nullptr}, {"mastered_by", nullptr},
    {"encoded_by", nullptr}, {"mixed_by", nullptr}, {"remixed_by", nullptr}, {"production_studio", nullptr},
    {"thanks_to", nullptr}, {"labe", nullptr}, {"country", nullptr}, {"opera", nullptr}, {"concert", nullptr},
    {"part_offset", nullptr}, {"play_counter", nullptr}, {"original_media_type", nullptr},
    {"content_type", nullptr}, {"subject", nullptr}, {"summary", nullptr}, {"synopsis", nullptr},
    {"initial_key", nullptr}, {"period", nullptr}, {"law_ratin", nullptr}, {"encoder_settings", nullptr},
    {"bps", nullptr}, {"fps", nullptr}, {"measure", nullptr}, {"tuning", nullptr}, {"replaygain_gain", nullptr},
    {"replaygain_peak", nullptr}, {"date_recorded", nullptr}, {"date_encoded", nullptr},
    {"date_tagged", nullptr}, {"date_digitized", nullptr}, {"date_written", nullptr},
    {"date_purchased", nullptr}, {"recording_location", nullptr}, {"composition_location", nullptr},
    {"composer_nationality", nullptr}, {"mcdi", nullptr}, {"isbn", nullptr}, {"barcode", nullptr},
    {"catalog_number", nullptr}, {"label_code", nullptr}, {"lccn", nullptr}, {"imdb", nullptr},
    {"tmdb", nullptr}, {"tvdb", nullptr}, {"purchase_item", nullptr}, {"purchase_info", nullptr},
    {"purchase_owner", nullptr}, {"purchase_price", nullptr}, {"purchase_currency", nullptr},
    {"production_copyright", nullptr}, {"terms_of_use", nullptr}};

constexpr MkvTag kAsfTags[] = {
    {"title", "title"},       {"artist", "artist"},         {"album_artist", "album_artist"},
    {"album_name", "album"},  {"composer", "composer"},     {"track_num", "track"},
    {"disc_num", "disc"},     {"genre", "genre"},           {"comments", "comment"},
    {"publisher", "publisher"}, {"encodedby", "encoded_by"}, {"copyright", "copyright"},
    {"year", "WM/Year"}};

void setTags(_AUDIOMETADATA* meta, AVFormatContext* mux, const MkvTag* tags, size_t count, bool upper) {
    for (size_t i = 0; i < count; ++i) {
        const std::string key = std::string(AUDIOMETADATA_FIELD_PREFIX) + tags[i].field;
        if (!AUDIOMETADATA_ContainsField(meta, key.c_str())) continue;
        const char* value = AUDIOMETADATA_GetMetaData(meta, key.c_str());
        if (!value) continue;
        std::string name = tags[i].name ? tags[i].name : tags[i].field;
        if (upper && !tags[i].name)
            for (char& c : name)
                c = char(std::toupper(static_cast<unsigned char>(c)));
        if (av_dict_set(&mux->metadata, name.c_str(), value, 0) < 0)
            ZKDEBUG_Error(-1, "ffmpeg writer: could not add the tag %s", name.c_str());
    }
}

// The cover goes in as an attachment named after its kind, like its mime type.
void addCover(_AUDIOMETADATA* meta, AVFormatContext* mux) {
    if (!AUDIOMETADATA_HasArtwork(meta)) return;
    int64_t size = 0;
    int kind = 0;
    const void* bytes = AUDIOMETADATA_GetArtwork(meta, &size, &kind);
    if (!bytes || size <= 0 || size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return;
    const char* mime = AUDIOMETADATA_ArtworkKindToMimeType(kind);
    std::string ext = "jpg";
    if (mime && std::strncmp(mime, "image/", 6) == 0 && mime[6]) ext = mime + 6;
    if (ext == "jpeg") ext = "jpg";
    AVStream* st = avformat_new_stream(mux, nullptr);
    if (!st) return;
    st->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
    st->codecpar->codec_id = AV_CODEC_ID_NONE;
    st->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!st->codecpar->extradata) return;
    std::memcpy(st->codecpar->extradata, bytes, size_t(size));
    st->codecpar->extradata_size = int(size);
    st->time_base = AVRational{1, 1};
    av_dict_set(&st->metadata, "filename", ("cover." + ext).c_str(), 0);
    av_dict_set(&st->metadata, "mimetype", mime ? mime : "image/jpeg", 0);
    av_dict_set(&st->metadata, "title", "Cover", 0);
}

int selectSampleFormat(const AVCodec* codec) {
    if (!codec || !codec->sample_fmts) return -1;
    static const AVSampleFormat kOrder[] = {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_DBL,
                                            AV_SAMPLE_FMT_DBLP, AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P,
                                            AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_S32P, AV_SAMPLE_FMT_S64,
                                            AV_SAMPLE_FMT_S64P, AV_SAMPLE_FMT_U8};
    for (AVSampleFormat want : kOrder)
        for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == want) return want;
    return -1;
}

const char* typeName(int type) {
    switch (type) {
    case AV_OPT_TYPE_FLAGS: return "flags";
    case AV_OPT_TYPE_INT: return "int";
    case AV_OPT_TYPE_INT64: return "int64";
    case AV_OPT_TYPE_UINT64: return "uint64";
    case AV_OPT_TYPE_DOUBLE: return "double";
    case AV_OPT_TYPE_FLOAT: return "float";
    case AV_OPT_TYPE_STRING: return "string";
    case AV_OPT_TYPE_BOOL: return "bool";
    case AV_OPT_TYPE_RATIONAL: return "rational";
    case AV_OPT_TYPE_BINARY: return "binary";
    case AV_OPT_TYPE_DICT: return "dict";
    case AV_OPT_TYPE_CONST: return "const";
    case AV_OPT_TYPE_IMAGE_SIZE: return "size";
    case AV_OPT_TYPE_PIXEL_FMT: return "pixel_fmt";
    case AV_OPT_TYPE_SAMPLE_FMT: return "sample_fmt";
    case AV_OPT_TYPE_VIDEO_RATE: return "video_rate";
    case AV_OPT_TYPE_DURATION: return "duration";
    case AV_OPT_TYPE_COLOR: return "color";
    case AV_OPT_TYPE_CHLAYOUT: return "ch_layout";
    default: return nullptr;
    }
}

// The option lists go to the log: a library never writes to the caller's standard output.
void printOptions(const void* object, const char* heading) {
    ZKDEBUG_Log(0, "%s", heading);
    const AVOption* o = nullptr;
    while ((o = av_opt_next(object, o))) {
        const char* help = o->help ? o->help : "(no help)";
        const char* type = typeName(o->type);
        ZKDEBUG_Log(0, "  %-20s : %s (type: %s)", o->name, help, type ? type : "?");
    }
}

bool encodeFrame(FfWriter* w, AVFrame* frame) {
    if (frame) {
        frame->pts = w->next;
        w->next += frame->nb_samples;
    }
    int ret = avcodec_send_frame(w->enc, frame);
    if (ret < 0 && ret != AVERROR_EOF) {
        report("could not send a frame for encoding", ret);
        return false;
    }
    // Every packet that is ready: one left behind would make the next send fail.
    for (;;) {
        ret = avcodec_receive_packet(w->enc, w->packet);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
        if (ret < 0) {
            report("could not encode a frame", ret);
            return false;
        }
        w->packet->stream_index = 0;
        av_packet_rescale_ts(w->packet, w->enc->time_base, w->mux->streams[0]->time_base);
        ret = av_interleaved_write_frame(w->mux, w->packet);
        if (ret < 0) {
            report("could not write a frame", ret);
            return false;
        }
    }
}

int frameSizeInUse(const FfWriter* w) {
    return w->enc->frame_size > 0 ? w->enc->frame_size : w->frameSize;
}

// A frame of n samples in the encoder's format, or null.
AVFrame* makeFrame(FfWriter* w, int n) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) {
        report("could not allocate an output frame");
        return nullptr;
    }
    frame->nb_samples = n;
    frame->format = w->enc->sample_fmt;
    frame->sample_rate = w->enc->sample_rate;
    const int ret =
        av_channel_layout_copy(&frame->ch_layout, &w->enc->ch_layout) < 0 ? AVERROR(ENOMEM) : av_frame_get_buffer(frame, 0);
    if (ret < 0) {
        report("could not allocate output frame samples", ret);
        av_frame_free(&frame);
    }
    return frame;
}

// Encodes one frame from the FIFO; at the end a short last frame is padded with silence for
// encoders that only take whole frames.
bool encodeFromFifo(FfWriter* w, bool last) {
    const int size = frameSizeInUse(w);
    const int n = std::min(av_audio_fifo_size(w->fifo), size);
    if (n <= 0 || size <= 0) return false;
    const bool pad = last && n < size && w->enc->frame_size > 0 &&
                     !(w->enc->codec->capabilities &
                       (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
    AVFrame* frame = makeFrame(w, pad ? size : n);
    if (!frame) return false;
    if (pad)
        av_samples_set_silence(frame->extended_data, 0, size, w->channels, w->enc->sample_fmt);
    if (av_audio_fifo_read(w->fifo, reinterpret_cast<void**>(frame->extended_data), n) < n) {
        report("could not read data from the FIFO");
        av_frame_free(&frame);
        return false;
    }
    const bool ok = encodeFrame(w, frame);
    av_frame_free(&frame);
    return ok;
}

// Frees what the open made; the open's null answer.
void* openFailed(std::unique_ptr<FfWriter>& w, int* error, int code, const char* text) {
    if (text) report(text);
    if (error) *error = code;
    w.reset();
    return nullptr;
}

} // namespace

const char* mkvFieldForTag(const char* key) {
    if (!key) return nullptr;
    for (const MkvTag& t : kMkvTags) {
        std::string name = t.name ? t.name : t.field;
        if (!t.name)
            for (char& c : name)
                c = char(std::toupper(static_cast<unsigned char>(c)));
        if (strcasecmp(name.c_str(), key) == 0) return t.field;
    }
    return nullptr;
}

void* openWriteMeta(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag* tag, _AUDIOFILE* file,
                    _audio_format* format, const char* params, _AUDIOMETADATA* meta, int* error) {
    if (error) *error = 0;
    std::unique_ptr<FfWriter> w(new (std::nothrow) FfWriter);
    try {
        if (!w) return openFailed(w, error, AUDIOFF_ERROR_STATE, "no memory");
        if (!format || format->numChannels < 1 || format->numChannels > AUDIO_MAX_CHANNELS ||
            format->sampleRate <= 0)
            return openFailed(w, error, AUDIOFF_ERROR_PARAMETERS, "unusable format");
        const _sFFmpegFormatEntry* row = AUDIOffmpeg_ResolveWrite(format->containerTag, format->coderTag);
        if (!row || !row->muxer) return openFailed(w, error, AUDIOFF_ERROR_UNSUPPORTED, "no writable row");
        _HFile* stream = file ? AUDIO_GetFileHandle(file) : nullptr;
        w->pb = static_cast<AVIOContext*>(AUDIOAVCODEC_CreateIOContext(stream, 1));
        if (!w->pb) return openFailed(w, error, AUDIOFF_ERROR_OUTPUT, "could not open the output file");
        w->mux = avformat_alloc_context();
        if (!w->mux) return openFailed(w, error, AUDIOFF_ERROR_CONTEXT, "could not allocate the output context");
        w->mux->pb = w->pb;
        w->mux->flags |= AVFMT_FLAG_CUSTOM_IO;
        w->mux->oformat = av_guess_format(row->muxer, nullptr, nullptr);
        if (!w->mux->oformat)
            return openFailed(w, error, AUDIOFF_ERROR_UNSUPPORTED, "could not find the output format");
        const AVCodec* codec = row->encoder ? avcodec_find_encoder_by_name(row->encoder) : nullptr;
        if (!codec) codec = avcodec_find_encoder(AVCodecID(row->codec));
        if (!codec) return openFailed(w, error, AUDIOFF_ERROR_UNSUPPORTED, "could not find the encoder");
        AVStream* st = avformat_new_stream(w->mux, nullptr);
        if (!st) return openFailed(w, error, AUDIOFF_ERROR_STATE, "could not create a stream");
        if (tag && (tag->flags & 8) && meta) {
            if (tag->containerTag == 17) setTags(meta, w->mux, kAsfTags, std::size(kAsfTags), false);
            if (tag->containerTag == 30) {
                setTags(meta, w->mux, kMkvTags, std::size(kMkvTags), true);
                addCover(meta, w->mux);
            }
        }
        w->enc = avcodec_alloc_context3(codec);
        if (!w->enc) return openFailed(w, error, AUDIOFF_ERROR_STATE, "could not allocate an encoding context");
        if (ZKSTRING_GetBooleanValueFromString(params, "print_options", false)) {
            printOptions(w->enc, "Public options of the encoding context");
            if (w->enc->priv_data && codec->priv_class) printOptions(w->enc->priv_data, codec->name);
            return openFailed(w, error, 0, nullptr);
        }
        AUDIOffmpeg_SetCodecOptions(params, w->enc);
        if (w->enc->priv_data && codec->priv_class) AUDIOffmpeg_SetCodecOptions(params, w->enc->priv_data);

        const int rate = format->sampleRate;
        w->channels = format->numChannels;
        av_channel_layout_uninit(&w->enc->ch_layout);
        av_channel_layout_default(&w->enc->ch_layout, w->channels);
        w->enc->sample_rate = rate;
        w->enc->sample_fmt = AVSampleFormat(selectSampleFormat(codec));
        w->enc->bit_rate = int64_t(AUDIO_EvalBitRate(format, params, AUDIOMP3_SampleRateToBitRate(rate))) * 1000;
        if ((row->flags & 2) && ZKSTRING_GetBooleanValueFromString(params, "vbr", false)) {
            w->enc->flags |= AV_CODEC_FLAG_QSCALE;
            w->enc->global_quality =
                AUDIOffmpeg_GlobalQuality(ZKSTRING_GetDoubleValueFromString(params, "quality", 0.0));
        }
        st->time_base = AVRational{1, rate};
        w->enc->time_base = AVRational{1, rate};
        if (w->mux->oformat->flags & AVFMT_GLOBALHEADER) w->enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (row->flags & 1) w->enc->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        if (int ret = avcodec_open2(w->enc, codec, nullptr); ret < 0) {
            report("could not open the encoder", ret);
            return openFailed(w, error, AUDIOFF_ERROR_STATE, nullptr);
        }
        if (avcodec_parameters_from_context(st->codecpar, w->enc) < 0)
            return openFailed(w, error, AUDIOFF_ERROR_PARAMETERS, "could not set the stream parameters");
        if (swr_alloc_set_opts2(&w->swr, &w->enc->ch_layout, w->enc->sample_fmt, rate, &w->enc->ch_layout,
                                AV_SAMPLE_FMT_FLT, rate, 0, nullptr) < 0 ||
            !w->swr)
            return openFailed(w, error, AUDIOFF_ERROR_RESAMPLER, "could not allocate the resampler");
        char word[64] = {};
        ZKSTRING_GetStringValueFromString(params, "dither", "default", word, sizeof word);
        if (const int method = AUDIOffmpeg_DitherMethod(word); method >= 0)
            if (av_opt_set_int(w->swr, "dither_method", method, 0) < 0)
                return openFailed(w, error, AUDIOFF_ERROR_RESAMPLER, "could not set the dither method");
        if (swr_init(w->swr) < 0)
            return openFailed(w, error, AUDIOFF_ERROR_RESAMPLER, "could not open the resampler");
        w->fifo = av_audio_fifo_alloc(w->enc->sample_fmt, w->channels, 1);
        w->packet = av_packet_alloc();
        if (!w->fifo || !w->packet) return openFailed(w, error, AUDIOFF_ERROR_OUTPUT, "could not allocate the FIFO");
        if (int ret = avformat_write_header(w->mux, nullptr); ret < 0) {
            report("could not write the file header", ret);
            return openFailed(w, error, AUDIOFF_ERROR_OUTPUT, nullptr);
        }
        return w.release();
    } catch (...) {
        return openFailed(w, error, AUDIOFF_ERROR_STATE, "no memory");
    }
}

void* openWrite(const _sAUDIOFormatFilter* filter, const _sAUDIOFormatTag* tag, _AUDIOFILE* file,
                _audio_format* format, const char* params, int* error) {
    return openWriteMeta(filter, tag, file, format, params, nullptr, error);
}

int64_t write(void* handle, const float* buffer, int64_t frames) {
    auto* w = static_cast<FfWriter*>(handle);
    if (!w || !buffer || frames <= 0 || frames > INT32_MAX / 64) return 0;
    if (w->enc->frame_size <= 0 && w->frameSize <= 0) w->frameSize = int(std::min<int64_t>(frames, kMaxChunkFrames));
    // While the FIFO is empty, whole frames are converted straight into encoder frames.
    const int size = frameSizeInUse(w);
    int64_t done = 0;
    while (av_audio_fifo_size(w->fifo) == 0 && frames - done >= size) {
        AVFrame* frame = makeFrame(w, size);
        if (!frame) return 0;
        const uint8_t* src = reinterpret_cast<const uint8_t*>(buffer + done * w->channels);
        const int n = swr_convert(w->swr, frame->extended_data, size, &src, size);
        const bool ok = n == size && encodeFrame(w, frame);
        av_frame_free(&frame);
        if (!ok) {
            if (n != size) report("could not convert input samples");
            return 0;
        }
        done += size;
    }
    if (done == frames) return frames;
    buffer += done * w->channels;
    const int64_t rest = frames - done;
    uint8_t** converted = nullptr;
    int ret = av_samples_alloc_array_and_samples(&converted, nullptr, w->channels, int(rest), w->enc->sample_fmt, 0);
    if (ret < 0) {
        report("could not allocate converted input samples", ret);
        return 0;
    }
    const uint8_t* in = reinterpret_cast<const uint8_t*>(buffer);
    ret = swr_convert(w->swr, converted, int(rest), &in, int(rest));
    bool ok = ret >= 0;
    if (!ok) report("could not convert input samples", ret);
    if (ok && ret > 0) {
        if (av_audio_fifo_realloc(w->fifo, av_audio_fifo_size(w->fifo) + ret) < 0) {
            report("could not grow the FIFO");
            ok = false;
        } else if (av_audio_fifo_write(w->fifo, reinterpret_cast<void**>(converted), ret) < ret) {
            report("could not write data to the FIFO");
            ok = false;
        }
    }
    av_freep(&converted[0]);
    av_freep(&converted);
    while (ok && av_audio_fifo_size(w->fifo) >= frameSizeInUse(w))
        ok = encodeFromFifo(w, false);
    return ok ? frames : 0;
}

int closeWrite(void* handle) {
    auto* w = static_cast<FfWriter*>(handle);
    if (!w) return 0;
    std::unique_ptr<FfWriter> owner(w);
    bool ok = true;
    // An encoder that keeps no delayed samples of its own still starts late by its padding: the
    // last samples are only encoded when that much silence follows them.
    if (w->enc->initial_padding > 0 && !(w->enc->codec->capabilities & AV_CODEC_CAP_DELAY) &&
        av_audio_fifo_size(w->fifo) >= 0) {
        uint8_t** silence = nullptr;
        const int n = w->enc->initial_padding;
        if (av_samples_alloc_array_and_samples(&silence, nullptr, w->channels, n, w->enc->sample_fmt, 0) >= 0) {
            av_samples_set_silence(silence, 0, n, w->channels, w->enc->sample_fmt);
            ok = av_audio_fifo_write(w->fifo, reinterpret_cast<void**>(silence), n) == n;
            av_freep(&silence[0]);
            av_freep(&silence);
        }
    }
    while (ok && frameSizeInUse(w) > 0 && av_audio_fifo_size(w->fifo) >= frameSizeInUse(w))
        ok = encodeFromFifo(w, false);
    while (ok && frameSizeInUse(w) > 0 && av_audio_fifo_size(w->fifo) > 0)
        ok = encodeFromFifo(w, true);
    // The flush answers EOF once every delayed packet is out.
    if (ok) ok = encodeFrame(w, nullptr);
    if (int ret = av_write_trailer(w->mux); ret < 0) {
        report("could not write the trailer", ret);
        ok = false;
    }
    if (w->pb->error < 0) ok = false;
    return ok ? 1 : 0;
}

} // namespace zavo::ff

extern "C" {

int AUDIOffmpeg_DitherMethod(const char* word) {
    if (!word) return -1;
    std::string w = word;
    for (char& c : w)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (w == "default" || w == "rectangular" || w == "retangular") return SWR_DITHER_RECTANGULAR;
    if (w == "triangular") return SWR_DITHER_TRIANGULAR;
    if (w == "triangular_shaped") return SWR_DITHER_TRIANGULAR_HIGHPASS;
    if (w == "shaped") return SWR_DITHER_NS_F_WEIGHTED;
    return -1;
}

int AUDIOffmpeg_GlobalQuality(double quality) {
    return int((9.99 - quality) * 118.0);
}

void AUDIOffmpeg_SetCodecOptions(const char* params, void* object) {
    if (!params || !object) return;
    const AVOption* o = nullptr;
    constexpr int kWanted = AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_ENCODING_PARAM;
    while ((o = av_opt_next(object, o))) {
        if ((o->flags & kWanted) != kWanted || (o->flags & (AV_OPT_FLAG_DEPRECATED | AV_OPT_FLAG_READONLY)))
            continue;
        if (o->type == AV_OPT_TYPE_CONST || !ZKSTRING_HasParam(params, o->name)) continue;
        int ret = 0;
        switch (o->type) {
        case AV_OPT_TYPE_STRING: {
            char text[257] = {};
            ZKSTRING_GetStringValueFromString(params, o->name, o->default_val.str ? o->default_val.str : "", text,
                                              sizeof text);
            ret = av_opt_set(object, o->name, text, 0);
            break;
        }
        case AV_OPT_TYPE_DOUBLE:
        case AV_OPT_TYPE_FLOAT:
            ret = av_opt_set_double(object, o->name,
                                    ZKSTRING_GetDoubleValueFromString(params, o->name, o->default_val.dbl), 0);
            break;
        case AV_OPT_TYPE_INT:
        case AV_OPT_TYPE_INT64:
            ret = av_opt_set_int(object, o->name,
                                 ZKSTRING_GetWord64ValueFromString(params, o->name, o->default_val.i64), 0);
            break;
        case AV_OPT_TYPE_BOOL:
            ret = av_opt_set_int(object, o->name,
                                 ZKSTRING_GetBooleanValueFromString(params, o->name, o->default_val.i64 != 0), 0);
            break;
        default: ZKDEBUG_Log(0, "ffmpeg: unsupported option type \"%s\"", o->name); continue;
        }
        if (ret < 0) ZKDEBUG_Log(0, "ffmpeg: error setting option \"%s\"", o->name);
    }
}

} // extern "C"

namespace {

void silentLog(void*, int, const char*, va_list) {}

int initializeFilter() {
    av_log_set_callback(silentLog);
    int count = 0;
    AUDIOffmpeg_BuildFormatTags(&count);
    return 1;
}

bool checkFormat(const _audio_format* format, void*) {
    return AUDIO_ffCheckFormatSupport(format, 0) != 0;
}

} // namespace

extern "C" {

const _sAUDIOFormatFilter FFMPEGFormatFilter = {"Other Encoders/Decoders",
                                                "Filtro para leitura de multiplos formatos de arquivo",
                                                nullptr,
                                                nullptr,
                                                nullptr,
                                                nullptr,
                                                nullptr,
                                                zavo::ff::kFormatTags.data(),
                                                79,
                                                0x00010000,
                                                8192,
                                                0x3fffff92,
                                                0x13,
                                                initializeFilter,
                                                nullptr,
                                                zavo::ff::probe,
                                                zavo::ff::openRead,
                                                zavo::ff::closeRead,
                                                zavo::ff::seekRead,
                                                zavo::ff::read,
                                                nullptr,
                                                zavo::ff::rewind,
                                                zavo::ff::length,
                                                zavo::ff::extraInfo,
                                                zavo::ff::channelLayout,
                                                zavo::ff::openWrite,
                                                zavo::ff::openWriteMeta,
                                                zavo::ff::closeWrite,
                                                nullptr,
                                                zavo::ff::write,
                                                checkFormat};

} // extern "C"
