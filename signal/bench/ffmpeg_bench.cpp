// The FFmpeg format filter beside FFmpeg alone, in the same run, on 10 minutes of stereo 48 kHz:
// reading AAC in MP4, FLAC and PCM24 in Matroska, AC-3 and WMA 2 (filter slots against a bare
// libavformat + libavcodec + libswresample loop, and the ffmpeg program for reference); writing
// MKVAAC, MKVAC3, ASFWMAV2 (tag WMAV2) and MKVPCM16 against a bare encode and mux loop and the
// ffmpeg program; the probe of a one-hour WAV file and a seek in a one-hour AAC M4A file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "zavokit/zk_io.h"
#include "zavosignal/audio_ffmpeg.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_init.h"

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kSeconds = 600;

const std::string& folder() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/zavo_ffbench_XXXXXX";
        const char* d = mkdtemp(tmpl);
        if (!d) std::abort();
        return std::string(d);
    }();
    return dir;
}

std::string file(const char* name) {
    return folder() + "/" + name;
}

void sh(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::abort();
    }
}

struct Input {
    const char* name;
    const char* args;
};
const Input kInputs[] = {{"aac.m4a", "-c:a aac -b:a 192k"},
                         {"flac.mkv", "-c:a flac"},
                         {"pcm24.mkv", "-c:a pcm_s24le"},
                         {"ac3.ac3", "-c:a ac3"},
                         {"wma2.wma", "-c:a wmav2"}};

void prepare() {
    static bool done = [] {
        AUDIO_Initialize();
        sh("ffmpeg -y -f lavfi -i 'sine=frequency=440:sample_rate=48000:duration=600' -f lavfi -i "
           "'anoisesrc=r=48000:a=0.05:d=600' -filter_complex amerge=inputs=2 -c:a pcm_f32le " + file("src.wav"));
        for (const Input& in : kInputs)
            sh("ffmpeg -y -i " + file("src.wav") + " " + in.args + " " + file(in.name));
        sh("ffmpeg -y -f lavfi -i 'sine=frequency=440:sample_rate=48000:duration=3600' -ac 2 -c:a pcm_s16le " +
           file("hour.wav"));
        sh("ffmpeg -y -i " + file("hour.wav") + " -c:a aac -b:a 96k " + file("hour.m4a"));
        return true;
    }();
    (void)done;
}

const std::vector<float>& pcm() {
    static const std::vector<float> v = [] {
        std::vector<float> x(size_t(kRate) * kSeconds * kChannels);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.4f * std::sin(float(i / 2) * 0.0576f) + noise(rng);
        return x;
    }();
    return v;
}

// The filter's slots over a file opened headerless by the core.
struct Opened {
    _AUDIOFILE* file = nullptr;
    void* reader = nullptr;
    _audio_format format{};
    explicit Opened(const std::string& name) {
        file = AUDIO_LoadFileEx(name.c_str(), "PCM16[sr=8000,nc=1]", nullptr);
        if (!file) std::abort();
        AUDIO_ReadFinished(file);
        int error = 0;
        reader = FFMPEGFormatFilter.openRead(&FFMPEGFormatFilter, file, &format, nullptr, &error);
        if (!reader) std::abort();
    }
    ~Opened() {
        FFMPEGFormatFilter.closeRead(reader);
        AUDIO_CloseFile(file);
    }
};

void BM_FilterRead(benchmark::State& state) {
    prepare();
    const std::string name = file(kInputs[state.range(0)].name);
    int64_t frames = 0;
    for (auto _ : state) {
        Opened o(name);
        std::vector<float> buf(8192 * size_t(o.format.numChannels));
        frames = 0;
        for (int64_t n; (n = FFMPEGFormatFilter.read(o.reader, buf.data(), 8192)) > 0;)
            frames += n;
    }
    state.SetLabel(kInputs[state.range(0)].name);
    state.counters["frames"] = double(frames);
}

void BM_BareRead(benchmark::State& state) {
    prepare();
    const std::string name = file(kInputs[state.range(0)].name);
    int64_t frames = 0;
    for (auto _ : state) {
        AVFormatContext* ctx = nullptr;
        if (avformat_open_input(&ctx, name.c_str(), nullptr, nullptr) < 0) std::abort();
        avformat_find_stream_info(ctx, nullptr);
        const int idx = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(ctx->streams[idx]->codecpar->codec_id);
        AVCodecContext* dec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec, ctx->streams[idx]->codecpar);
        avcodec_open2(dec, codec, nullptr);
        SwrContext* swr = nullptr;
        swr_alloc_set_opts2(&swr, &dec->ch_layout, AV_SAMPLE_FMT_FLT, dec->sample_rate, &dec->ch_layout,
                            dec->sample_fmt, dec->sample_rate, 0, nullptr);
        swr_init(swr);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* fr = av_frame_alloc();
        std::vector<float> out(size_t(1) << 19);
        frames = 0;
        auto drain = [&] {
            while (avcodec_receive_frame(dec, fr) >= 0) {
                uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
                frames += swr_convert(swr, &dst, fr->nb_samples, const_cast<const uint8_t**>(fr->extended_data),
                                      fr->nb_samples);
                av_frame_unref(fr);
            }
        };
        while (av_read_frame(ctx, pkt) >= 0) {
            if (pkt->stream_index == idx) avcodec_send_packet(dec, pkt);
            av_packet_unref(pkt);
            drain();
        }
        avcodec_send_packet(dec, nullptr);
        drain();
        av_frame_free(&fr);
        av_packet_free(&pkt);
        swr_free(&swr);
        avcodec_free_context(&dec);
        avformat_close_input(&ctx);
    }
    state.SetLabel(kInputs[state.range(0)].name);
    state.counters["frames"] = double(frames);
}

void BM_FfmpegProgramRead(benchmark::State& state) {
    prepare();
    const std::string name = file(kInputs[state.range(0)].name);
    for (auto _ : state)
        sh("ffmpeg -v error -i " + name + " -f f32le -y /dev/null");
    state.SetLabel(kInputs[state.range(0)].name);
}

struct Output {
    const char* tag;
    int container;
    int coder;
    const char* codec;
    const char* muxer;
    const char* file;
    const char* cli;
};
const Output kOutputs[] = {{"MKVAAC", 30, 130, "aac", "matroska", "w_aac.mkv", "-c:a aac"},
                           {"MKVAC3", 30, 160, "ac3", "matroska", "w_ac3.mkv", "-c:a ac3"},
                           {"WMAV2", 17, 70, "wmav2", "asf", "w_wma2.wma", "-c:a wmav2"},
                           {"MKVPCM16", 30, 1, "pcm_s16le", "matroska", "w_pcm.mkv", "-c:a pcm_s16le"}};

// Argument 4: MKVPCM16 with "dither=none", the cost of the default rectangular dither.
void BM_FilterWrite(benchmark::State& state) {
    prepare();
    const bool plain = state.range(0) == 4;
    const Output& o = kOutputs[plain ? 3 : state.range(0)];
    const auto& in = pcm();
    const std::string name = file(o.file);
    for (auto _ : state) {
        _audio_format raw{};
        AUDIO_FormatEx(&raw, kRate, kChannels, 16);
        _AUDIOFILE* f = AUDIO_CreateFileEx(name.c_str(), "PCM16", &raw, 0, nullptr);
        _audio_format fmt{};
        AUDIO_FormatEx(&fmt, kRate, kChannels, 16);
        fmt.containerTag = uint16_t(o.container);
        fmt.coderTag = uint16_t(o.coder);
        int error = 0;
        void* w = FFMPEGFormatFilter.openWrite(&FFMPEGFormatFilter, nullptr, f, &fmt,
                                                plain ? "bitrate=192,dither=none" : "bitrate=192", &error);
        if (!w) std::abort();
        const int64_t total = int64_t(in.size()) / kChannels;
        for (int64_t at = 0; at < total; at += 8192)
            FFMPEGFormatFilter.write(w, in.data() + at * kChannels, std::min<int64_t>(8192, total - at));
        FFMPEGFormatFilter.closeWrite(w);
        AUDIO_CloseFile(f);
    }
    state.SetLabel(plain ? "MKVPCM16 dither=none" : o.tag);
}

void BM_BareWrite(benchmark::State& state) {
    prepare();
    const Output& o = kOutputs[state.range(0)];
    const auto& in = pcm();
    const std::string name = file(o.file) + ".bare";
    for (auto _ : state) {
        AVFormatContext* mux = nullptr;
        avformat_alloc_output_context2(&mux, nullptr, o.muxer, name.c_str());
        const AVCodec* codec = avcodec_find_encoder_by_name(o.codec);
        AVStream* st = avformat_new_stream(mux, nullptr);
        AVCodecContext* enc = avcodec_alloc_context3(codec);
        av_channel_layout_default(&enc->ch_layout, kChannels);
        enc->sample_rate = kRate;
        enc->sample_fmt = codec->sample_fmts[0];
        enc->bit_rate = 192000;
        enc->time_base = AVRational{1, kRate};
        st->time_base = enc->time_base;
        if (mux->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(enc, codec, nullptr) < 0) std::abort();
        avcodec_parameters_from_context(st->codecpar, enc);
        avio_open(&mux->pb, name.c_str(), AVIO_FLAG_WRITE);
        if (avformat_write_header(mux, nullptr) < 0) std::abort();
        SwrContext* swr = nullptr;
        swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, kRate, &enc->ch_layout, AV_SAMPLE_FMT_FLT, kRate,
                            0, nullptr);
        swr_init(swr);
        const int fs = enc->frame_size > 0 ? enc->frame_size : 8192;
        AVFrame* fr = av_frame_alloc();
        AVPacket* pkt = av_packet_alloc();
        int64_t pts = 0;
        auto send = [&](AVFrame* frame) {
            avcodec_send_frame(enc, frame);
            while (avcodec_receive_packet(enc, pkt) >= 0) {
                pkt->stream_index = 0;
                av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
                av_interleaved_write_frame(mux, pkt);
            }
        };
        const int64_t total = int64_t(in.size()) / kChannels;
        for (int64_t at = 0; at + fs <= total; at += fs) {
            fr->nb_samples = fs;
            fr->format = enc->sample_fmt;
            fr->sample_rate = kRate;
            av_channel_layout_copy(&fr->ch_layout, &enc->ch_layout);
            av_frame_get_buffer(fr, 0);
            const uint8_t* src = reinterpret_cast<const uint8_t*>(in.data() + at * kChannels);
            swr_convert(swr, fr->extended_data, fs, &src, fs);
            fr->pts = pts;
            pts += fs;
            send(fr);
            av_frame_unref(fr);
        }
        send(nullptr);
        av_write_trailer(mux);
        av_frame_free(&fr);
        av_packet_free(&pkt);
        swr_free(&swr);
        avcodec_free_context(&enc);
        avio_closep(&mux->pb);
        avformat_free_context(mux);
    }
    state.SetLabel(o.tag);
}

void BM_FfmpegProgramWrite(benchmark::State& state) {
    prepare();
    const Output& o = kOutputs[state.range(0)];
    for (auto _ : state)
        sh("ffmpeg -v error -y -i " + file("src.wav") + " " + o.cli + " " + file(o.file) + ".cli." +
           (std::string(o.muxer) == "asf" ? "wma" : "mkv"));
    state.SetLabel(o.tag);
}

void BM_ProbeHourWav(benchmark::State& state) {
    prepare();
    _HFile* h = ZKIO_Open(file("hour.wav").c_str(), "r");
    for (auto _ : state) {
        ZKIO_Seek(h, 0, 0);
        benchmark::DoNotOptimize(FFMPEGFormatFilter.probe(h));
    }
    ZKIO_CloseFile(h);
}

void BM_SeekHourM4a(benchmark::State& state) {
    prepare();
    Opened o(file("hour.m4a"));
    const int64_t length = FFMPEGFormatFilter.numSamples(o.reader);
    std::mt19937_64 rng(3);
    std::vector<float> buf(1024 * 2);
    for (auto _ : state) {
        const int64_t at = int64_t(rng() % uint64_t(length - 48000));
        if (!FFMPEGFormatFilter.seekRead(o.reader, at)) std::abort();
        FFMPEGFormatFilter.read(o.reader, buf.data(), 1024);
    }
}

} // namespace

BENCHMARK(BM_FilterRead)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareRead)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FfmpegProgramRead)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FilterWrite)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BareWrite)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FfmpegProgramWrite)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProbeHourWav)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekHourM4a)->Unit(benchmark::kMillisecond)->Iterations(50);

BENCHMARK_MAIN();

namespace {
// The headerless handle the writer benchmark opens around the filter, alone.
void BM_HandleOnly(benchmark::State& state) {
    prepare();
    const std::string name = file("handle.raw");
    for (auto _ : state) {
        _audio_format raw{};
        AUDIO_FormatEx(&raw, kRate, kChannels, 16);
        _AUDIOFILE* f = AUDIO_CreateFileEx(name.c_str(), "PCM16", &raw, 0, nullptr);
        _HFile* h = AUDIO_GetFileHandle(f);
        std::vector<uint8_t> block(32768, 1);
        for (size_t at = 0; at < size_t(kRate) * kSeconds * kChannels * 2; at += block.size())
            ZKIO_WriteData(h, block.data(), int64_t(block.size()));
        AUDIO_CloseFile(f);
    }
}
} // namespace
BENCHMARK(BM_HandleOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
