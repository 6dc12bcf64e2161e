// The WMA readers, tag and stream list readers and packet-copy utilities beside FFmpeg alone, in
// the same run: 10 minutes of stereo WMA 2 in ASF and in WAVE (reader against a bare libavformat
// + libavcodec loop, and the ffmpeg program for reference); tags and a 1 MiB cover of a one-hour
// Matroska file and the stream list of a one-hour file with 8 audio tracks; a 10-minute trim of a
// one-hour Matroska file and the audio of a video, against the ffmpeg program copying packets.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "zavosignal/audio_ffextras.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_init.h"
#include "zavosignal/audio_metadata.h"

namespace {

const std::string& folder() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/zavo_ffxbench_XXXXXX";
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

void prepare() {
    static bool done = [] {
        AUDIO_Initialize();
        AUDIO_AddFormatFilter(&WMAFormatFilter);
        AUDIO_AddFormatFilter(&WaveWMAFormatFilter);
        const std::string q = "ffmpeg -y -v error ";
        sh(q + "-f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=600' -f lavfi -i "
               "'anoisesrc=r=44100:a=0.05:d=600' -filter_complex amerge=inputs=2 -c:a pcm_s16le " + file("src.wav"));
        sh(q + "-i " + file("src.wav") + " -c:a wmav2 -b:a 128k " + file("wma2.wma"));
        sh(q + "-i " + file("src.wav") + " -c:a wmav2 -b:a 128k -f wav " + file("wma2.wav"));
        // One hour from a looped 10-second piece, copied (no encoding of an hour).
        sh(q + "-f lavfi -i 'sine=frequency=440:sample_rate=8000:duration=10' -c:a mp3 -b:a 8k " + file("ten.mp3"));
        sh(q + "-f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=10' -c:a aac -b:a 64k " + file("ten.m4a"));
        sh(q + "-stream_loop 359 -i " + file("ten.mp3") + " -c copy -metadata title=Hour " + file("hour.mkv"));
        std::string eight = q;
        for (int i = 0; i < 8; ++i)
            eight += "-stream_loop 359 -i " + file("ten.mp3") + " ";
        for (int i = 0; i < 8; ++i)
            eight += "-map " + std::to_string(i) + ":a -metadata:s:a:" + std::to_string(i) + " title=Track" +
                     std::to_string(i) + " ";
        sh(eight + "-c copy " + file("eight.mkv"));
        // A 1 MiB cover: a PNG signature and noise (the reader takes the bytes as they are).
        {
            std::vector<char> png(size_t(1) << 20);
            std::mt19937 rng(3);
            for (char& c : png)
                c = char(rng());
            const char sig[8] = {char(0x89), 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
            std::copy(sig, sig + 8, png.begin());
            std::ofstream(file("cover.png"), std::ios::binary).write(png.data(), std::streamsize(png.size()));
        }
        sh("cp " + file("hour.mkv") + " " + file("hourcover.mkv"));
        sh("mkvpropedit " + file("hourcover.mkv") +
           " --attachment-mime-type image/png --attachment-name cover.png --add-attachment " + file("cover.png"));
        sh(q + "-f lavfi -i 'testsrc=size=64x48:rate=5:duration=600' -stream_loop 59 -i " + file("ten.m4a") +
           " -map 0:v -map 1:a -c:v mpeg4 -c:a copy -shortest " + file("video.mp4"));
        return true;
    }();
    (void)done;
}

const char* const kWmaFiles[] = {"wma2.wma", "wma2.wav"};

// Argument 0: the ASF reader's slots; 1: the WAVE reader through the core (it needs the core's
// read-ahead buffer).
void BM_WmaReader(benchmark::State& state) {
    prepare();
    const std::string name = file(kWmaFiles[state.range(0)]);
    int64_t frames = 0;
    std::vector<float> buf(8192 * 2);
    for (auto _ : state) {
        frames = 0;
        if (state.range(0) == 0) {
            _AUDIOFILE* f = AUDIO_LoadFileEx(name.c_str(), "PCM16[sr=8000,nc=1]", nullptr);
            if (!f) std::abort();
            AUDIO_ReadFinished(f);
            _audio_format format{};
            void* r = WMAFormatFilter.openRead(&WMAFormatFilter, f, &format, nullptr, nullptr);
            if (!r) std::abort();
            for (int64_t n; (n = WMAFormatFilter.read(r, buf.data(), 8192)) > 0;)
                frames += n;
            WMAFormatFilter.closeRead(r);
            AUDIO_CloseFile(f);
        } else {
            _AUDIOFILE* f = AUDIO_LoadFileEx(name.c_str(), "WAVWMA", nullptr);
            if (!f) std::abort();
            for (int64_t n; (n = AUDIO_ReadIEEEFloat(f, buf.data(), 8192)) > 0;)
                frames += n;
            AUDIO_CloseFile(f);
        }
    }
    state.SetLabel(kWmaFiles[state.range(0)]);
    state.counters["frames"] = double(frames);
}

// The same decode with FFmpeg alone, planar float interleaved as the readers hand it out.
void BM_BareWmaRead(benchmark::State& state) {
    prepare();
    const std::string name = file(kWmaFiles[state.range(0)]);
    int64_t frames = 0;
    std::vector<float> out(size_t(1) << 19);
    for (auto _ : state) {
        AVFormatContext* ctx = nullptr;
        if (avformat_open_input(&ctx, name.c_str(), nullptr, nullptr) < 0) std::abort();
        avformat_find_stream_info(ctx, nullptr);
        const int idx = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(ctx->streams[idx]->codecpar->codec_id);
        AVCodecContext* dec = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec, ctx->streams[idx]->codecpar);
        avcodec_open2(dec, codec, nullptr);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* fr = av_frame_alloc();
        frames = 0;
        auto drain = [&] {
            while (avcodec_receive_frame(dec, fr) >= 0) {
                const int ch = fr->ch_layout.nb_channels;
                for (int c = 0; c < ch; ++c) {
                    const auto* p = reinterpret_cast<const float*>(fr->extended_data[c]);
                    for (int i = 0; i < fr->nb_samples; ++i)
                        out[size_t(i) * size_t(ch) + size_t(c)] = p[i];
                }
                frames += fr->nb_samples;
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
        benchmark::DoNotOptimize(out.data());
        av_frame_free(&fr);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
        avformat_close_input(&ctx);
    }
    state.SetLabel(kWmaFiles[state.range(0)]);
    state.counters["frames"] = double(frames);
}

void BM_FfmpegProgramWmaRead(benchmark::State& state) {
    prepare();
    const std::string name = file(kWmaFiles[state.range(0)]);
    for (auto _ : state)
        sh("ffmpeg -v error -i " + name + " -f f32le -y /dev/null");
    state.SetLabel(kWmaFiles[state.range(0)]);
}

void BM_MkvTagsAndCover(benchmark::State& state) {
    prepare();
    const std::string name = file("hourcover.mkv");
    for (auto _ : state) {
        _AUDIOMETADATA* m = MatroskaMetaFilter.readFromPath(name.c_str(), nullptr);
        if (!m || !AUDIOMETADATA_HasArtwork(m)) std::abort();
        AUDIOMETADATA_Destroy(m);
    }
}

void BM_StreamList(benchmark::State& state) {
    prepare();
    const std::string name = file("eight.mkv");
    for (auto _ : state) {
        _AUDIOSTREAMS* h = AUDIOSTREAMS_Open(name.c_str());
        if (!h || AUDIOSTREAMS_NumSupportedStreams(h) != 8) std::abort();
        int ids[16];
        char title[64];
        const int n = AUDIOSTREAMS_GetSupportedStreamIndex(h, ids, 16);
        for (int i = 0; i < n; ++i)
            AUDIOSTREAMS_GetStreamTitle(h, ids[i], title, sizeof title);
        AUDIOSTREAMS_Close(h);
    }
}

// Argument 0: our trim (10 minutes from the middle of the hour); 1: ffmpeg copying the same span.
void BM_Trim(benchmark::State& state) {
    prepare();
    const std::string in = file("hour.mkv"), out = file("trim.mkv");
    for (auto _ : state) {
        if (state.range(0) == 0) {
            if (AUDIO_TrimFile(in.c_str(), out.c_str(), 1200.0, 1800.0) != 0) std::abort();
        } else {
            sh("ffmpeg -v error -y -ss 1200 -to 1800 -i " + in + " -c copy " + out);
        }
    }
    state.SetLabel(state.range(0) == 0 ? "AUDIO_TrimFile" : "ffmpeg -ss -to -c copy");
}

void BM_Extract(benchmark::State& state) {
    prepare();
    const std::string in = file("video.mp4"), out = file("sound.m4a");
    for (auto _ : state) {
        if (state.range(0) == 0) {
            if (AUDIO_ExtractAudioTrack(in.c_str(), out.c_str()) != 1) std::abort();
        } else {
            sh("ffmpeg -v error -y -i " + in + " -map 0:a -c copy " + out);
        }
    }
    state.SetLabel(state.range(0) == 0 ? "AUDIO_ExtractAudioTrack" : "ffmpeg -map 0:a -c copy");
}

} // namespace

BENCHMARK(BM_WmaReader)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareWmaRead)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FfmpegProgramWmaRead)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MkvTagsAndCover)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StreamList)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Trim)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Extract)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
