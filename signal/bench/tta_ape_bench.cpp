// TTA, Matroska TTA and Monkey's Audio beside FFmpeg alone, in the same run, on 10 minutes of
// stereo 44.1 kHz 16-bit: TTA decoding (our codec against libavcodec's tta decoder in a bare
// libavformat loop, and the ffmpeg program), TTA encoding (ours against libavcodec's tta encoder
// muxed by libavformat, and the ffmpeg program), Matroska TTA reading, Monkey's Audio reading
// (jmac's file, the filter against a bare libavformat + libavcodec loop), and reading the APEv2
// tag at the end of a 1 GB file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_init.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_tta.h"

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kSeconds = 600;
constexpr int64_t kFrames = int64_t(kRate) * kSeconds;

const std::string& folder() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/zavo_ttabench_XXXXXX";
        const char* d = mkdtemp(tmpl);
        if (!d) std::abort();
        return std::string(d);
    }();
    return dir;
}

std::string path(const char* name) {
    return folder() + "/" + name;
}

void sh(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::abort();
    }
}

const std::vector<float>& music() {
    static const std::vector<float> v = [] {
        std::vector<float> out(size_t(kFrames) * kChannels);
        uint32_t x = 1;
        for (int64_t i = 0; i < kFrames; ++i)
            for (int c = 0; c < kChannels; ++c) {
                x = x * 1664525u + 1013904223u;
                const double s = 0.4 * std::sin(0.031 * double(i) * (c + 1)) + 0.2 * std::sin(0.0007 * double(i)) +
                                 (double(x >> 8) / 16777216.0 - 0.5) * 0.05;
                out[size_t(i) * kChannels + size_t(c)] = float(std::floor(s * 32768.0) / 32768.0);
            }
        return out;
    }();
    return v;
}

void writeWith(const std::string& name, const char* format) {
    _audio_format f{};
    AUDIO_FormatEx(&f, kRate, kChannels, 16);
    f.coderTag = 1;
    int err = 0;
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), format, &f, kFrames, &err);
    if (!file) std::abort();
    const std::vector<float>& m = music();
    for (int64_t at = 0; at < kFrames; at += 65536) {
        const int64_t n = std::min<int64_t>(65536, kFrames - at);
        AUDIO_WriteIEEEFloat(file, m.data() + at * kChannels, n);
    }
    if (!AUDIO_CloseFile(file)) std::abort();
}

// The inputs, made once: a WAV, ffmpeg's TTA, our Matroska TTA and jmac's APE.
void prepare() {
    static const bool done = [] {
        AUDIO_Initialize();
        writeWith(path("src.wav"), "WAVPCM");
        sh("ffmpeg -nostdin -y -i " + path("src.wav") + " -c:a tta " + path("ff.tta"));
        writeWith(path("ours.mka"), "MKVTTA");
        sh("sox " + path("src.wav") + " -t wavpcm " + path("plain.wav"));
        sh("java -jar /usr/share/java/jmac.jar c2 " + path("plain.wav") + " " + path("x.ape"));
        return true;
    }();
    (void)done;
}

// FFmpeg alone: demux and decode every packet of the first audio stream.
int64_t bareDecode(const std::string& name) {
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, name.c_str(), nullptr, nullptr) < 0) std::abort();
    avformat_find_stream_info(ctx, nullptr);
    const int index = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(ctx->streams[index]->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, ctx->streams[index]->codecpar);
    if (avcodec_open2(dec, codec, nullptr) < 0) std::abort();
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t frames = 0;
    while (av_read_frame(ctx, pkt) >= 0) {
        if (pkt->stream_index == index && avcodec_send_packet(dec, pkt) >= 0)
            while (avcodec_receive_frame(dec, frame) >= 0)
                frames += frame->nb_samples;
        av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&ctx);
    return frames;
}

int64_t filterRead(const std::string& name, const char* format) {
    int err = 0;
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), format, &err);
    if (!file) std::abort();
    std::vector<float> buffer(65536 * kChannels);
    int64_t frames = 0;
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, buffer.data(), 65536)) > 0;)
        frames += n;
    AUDIO_CloseFile(file);
    return frames;
}

void BM_TtaDecodeOurs(benchmark::State& state) {
    prepare();
    std::vector<float> buffer(65536 * kChannels);
    for (auto _ : state) {
        _HFile* s = ZKIO_Open(path("ff.tta").c_str(), "r");
        _TTADecoder* d = TTADecoderNew(s);
        int64_t frames = 0;
        for (int64_t n; (n = TTADecoderDecode(d, buffer.data(), 65536)) > 0;)
            frames += n;
        TTADecoderDelete(d);
        ZKIO_CloseFile(s);
        if (frames != kFrames) std::abort();
    }
}

void BM_TtaDecodeFilter(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        if (filterRead(path("ff.tta"), "TTA") != kFrames) std::abort();
}

void BM_TtaDecodeFfmpeg(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(bareDecode(path("ff.tta")));
}

void BM_TtaDecodeFfmpegProgram(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        sh("ffmpeg -nostdin -i " + path("ff.tta") + " -f s16le -y /dev/null");
}

void BM_TtaEncodeOurs(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        writeWith(path("ours.tta"), "TTA");
}

// libavcodec's tta encoder muxed into a .tta file by libavformat.
void BM_TtaEncodeFfmpeg(benchmark::State& state) {
    prepare();
    const std::vector<float>& m = music();
    for (auto _ : state) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_TTA);
        AVCodecContext* enc = avcodec_alloc_context3(codec);
        enc->sample_rate = kRate;
        enc->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&enc->ch_layout, kChannels);
        enc->time_base = AVRational{1, kRate};
        if (avcodec_open2(enc, codec, nullptr) < 0) std::abort();
        AVFormatContext* out = nullptr;
        avformat_alloc_output_context2(&out, nullptr, "tta", path("ff_out.tta").c_str());
        AVStream* st = avformat_new_stream(out, nullptr);
        avcodec_parameters_from_context(st->codecpar, enc);
        st->time_base = enc->time_base;
        if (avio_open(&out->pb, path("ff_out.tta").c_str(), AVIO_FLAG_WRITE) < 0) std::abort();
        if (avformat_write_header(out, nullptr) < 0) std::abort();
        AVFrame* frame = av_frame_alloc();
        AVPacket* pkt = av_packet_alloc();
        const int chunk = enc->frame_size > 0 ? enc->frame_size : 4096;
        auto drain = [&] {
            while (avcodec_receive_packet(enc, pkt) >= 0) {
                av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
                pkt->stream_index = 0;
                av_write_frame(out, pkt);
            }
        };
        for (int64_t at = 0; at < kFrames; at += chunk) {
            const int n = int(std::min<int64_t>(chunk, kFrames - at));
            frame->nb_samples = n;
            frame->format = AV_SAMPLE_FMT_S16;
            av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
            frame->sample_rate = kRate;
            if (av_frame_get_buffer(frame, 0) < 0) std::abort();
            auto* p = reinterpret_cast<int16_t*>(frame->data[0]);
            const float* from = m.data() + at * kChannels;
            for (int i = 0; i < n * kChannels; ++i)
                p[i] = int16_t(std::lrint(from[i] * 32768.0f));
            frame->pts = at;
            avcodec_send_frame(enc, frame);
            av_frame_unref(frame);
            drain();
        }
        avcodec_send_frame(enc, nullptr);
        drain();
        av_write_trailer(out);
        avio_closep(&out->pb);
        avformat_free_context(out);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&enc);
    }
}

void BM_TtaEncodeFfmpegProgram(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        sh("ffmpeg -nostdin -y -i " + path("src.wav") + " -c:a tta " + path("prog.tta"));
}

void BM_MkvTtaReadOurs(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        if (filterRead(path("ours.mka"), "MKVTTA") != kFrames) std::abort();
}

void BM_MkvTtaReadFfmpeg(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(bareDecode(path("ours.mka")));
}

void BM_ApeReadOurs(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        if (filterRead(path("x.ape"), "APE") != kFrames) std::abort();
}

void BM_ApeDecodeGlue(benchmark::State& state) {
    prepare();
    std::vector<float> buffer(65536 * kChannels);
    for (auto _ : state) {
        _HFile* s = ZKIO_Open(path("x.ape").c_str(), "r");
        _APEDecoder* d = APEDecoderNew(s);
        int64_t frames = 0;
        for (int64_t n; (n = APEDecoderDecode(d, buffer.data(), 65536)) > 0;)
            frames += n;
        APEDecoderDelete(d);
        ZKIO_CloseFile(s);
        if (frames != kFrames) std::abort();
    }
}

void BM_ApeReadFfmpeg(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        if (bareDecode(path("x.ape")) != kFrames) std::abort();
}

// The tag at the end of a sparse 1 GB file.
void BM_ApeTagReadGigabyte(benchmark::State& state) {
    prepare();
    const std::string name = path("big.ape");
    static const bool made = [&] {
        _AUDIOMETADATA* m = AUDIOMETADATA_Create();
        AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_TITLE, "Title");
        AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_KEY_ARTIST, "Artist");
        if (FILE* f = std::fopen(name.c_str(), "wb")) std::fclose(f);
        if (truncate(name.c_str(), int64_t(1) << 30) != 0) std::abort();
        _HFile* s = ZKIO_Open(name.c_str(), "u");
        if (!s || !APEWriteMetadata(m, s)) std::abort();
        ZKIO_CloseFile(s);
        AUDIOMETADATA_Destroy(m);
        return true;
    }();
    (void)made;
    for (auto _ : state) {
        _HFile* s = ZKIO_Open(name.c_str(), "r");
        _AUDIOMETADATA* m = APEReadMetadata(s);
        if (!m) std::abort();
        AUDIOMETADATA_Destroy(m);
        ZKIO_CloseFile(s);
    }
}

} // namespace

BENCHMARK(BM_TtaDecodeOurs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TtaDecodeFilter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TtaDecodeFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TtaDecodeFfmpegProgram)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TtaEncodeOurs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TtaEncodeFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TtaEncodeFfmpegProgram)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MkvTtaReadOurs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MkvTtaReadFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ApeReadOurs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ApeDecodeGlue)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ApeReadFfmpeg)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ApeTagReadGigabyte)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
