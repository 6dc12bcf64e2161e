// MP4 and raw AAC filters beside their libraries alone, in the same run, on one hour of stereo
// 44.1 kHz: reading ALAC and AAC M4A (filter slots against a bare libavformat + libavcodec loop and
// the ffmpeg program), writing ALAC and AAC at 128 kbit/s (file API against a bare encode and mux
// loop), raw AAC reading against its decoder alone, opening at 59:00 and reading one second, tag
// reading against TagLib alone and chapter writing against "ffmpeg -c copy".
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

#include "zavokit/zk_io.h"
#include "zavokit/zk_settings.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_init.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_mp4.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionfilter.h"

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kSeconds = 3600;

// ZAVO_MP4BENCH_DIR names a folder whose inputs a previous run made.
const std::string& folder() {
    static const std::string dir = [] {
        if (const char* given = std::getenv("ZAVO_MP4BENCH_DIR")) return std::string(given);
        char tmpl[] = "/tmp/zavo_mp4bench_XXXXXX";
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

const char* const kInputs[] = {"alac.m4a", "aac.m4a"};

void prepare() {
    static bool done = [] {
        AUDIO_Initialize();
        ZKSETTINGS_ChangeEx(nullptr, "libmirva.use_legacy_mp4_decoder=1");
        if (std::getenv("ZAVO_MP4BENCH_DIR")) return true;
        const std::string src = "-f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=3600' -f lavfi -i "
                                "'anoisesrc=r=44100:a=0.05:d=3600' -filter_complex amerge=inputs=2 ";
        sh("ffmpeg -y " + src + "-c:a alac " + file("alac.m4a"));
        sh("ffmpeg -y " + src + "-c:a aac -b:a 128k " + file("aac.m4a"));
        sh("ffmpeg -y " + src + "-c:a aac -b:a 128k " + file("raw.aac"));
        sh("ffmpeg -y -f lavfi -i 'sine=d=600' -c:a aac -metadata title=T -metadata artist=A -metadata album=B " +
           file("tags.m4a"));
        return true;
    }();
    (void)done;
}

const std::vector<float>& pcm() {
    static const std::vector<float> v = [] {
        std::vector<float> x(size_t(kRate) * kSeconds * kChannels);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.4f * std::sin(float(i / 2) * 0.0627f) + 0.05f * std::sin(float(i) * 1.37f);
        return x;
    }();
    return v;
}

// The filter's slots over a file opened headerless by the core.
struct Opened {
    const _sAUDIOFormatFilter* filter;
    _AUDIOFILE* file = nullptr;
    void* reader = nullptr;
    _audio_format format{};
    Opened(const std::string& name, const _sAUDIOFormatFilter* f) : filter(f) {
        file = AUDIO_LoadFileEx(name.c_str(), "PCM16[sr=8000,nc=1]", nullptr);
        if (!file) std::abort();
        AUDIO_ReadFinished(file);
        int error = 0;
        reader = filter->openRead(filter, file, &format, nullptr, &error);
        if (!reader) std::abort();
    }
    ~Opened() {
        filter->closeRead(reader);
        AUDIO_CloseFile(file);
    }
};

void BM_FilterRead(benchmark::State& state) {
    prepare();
    const std::string name = file(kInputs[state.range(0)]);
    int64_t frames = 0;
    for (auto _ : state) {
        Opened o(name, &MP4FormatFilter);
        std::vector<float> buf(8192 * size_t(o.format.numChannels));
        frames = 0;
        for (int64_t n; (n = MP4FormatFilter.read(o.reader, buf.data(), 8192)) > 0;)
            frames += n;
    }
    state.SetLabel(kInputs[state.range(0)]);
    state.counters["frames"] = double(frames);
}

// Demux and decode to interleaved floats with libavformat and libavcodec alone.
int64_t bareDecode(const std::string& name, bool parse) {
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, name.c_str(), nullptr, nullptr) < 0) std::abort();
    if (parse) avformat_find_stream_info(ctx, nullptr);
    const int idx = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(ctx->streams[idx]->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, ctx->streams[idx]->codecpar);
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* fr = av_frame_alloc();
    std::vector<float> out(size_t(1) << 16);
    int64_t frames = 0;
    auto drain = [&] {
        while (avcodec_receive_frame(dec, fr) >= 0) {
            const int ch = fr->ch_layout.nb_channels;
            const int n = fr->nb_samples;
            if (out.size() < size_t(n * ch)) out.resize(size_t(n * ch));
            if (fr->format == AV_SAMPLE_FMT_FLTP) {
                for (int c = 0; c < ch; ++c)
                    for (int i = 0; i < n; ++i)
                        out[size_t(i * ch + c)] = reinterpret_cast<const float*>(fr->extended_data[c])[i];
            } else if (fr->format == AV_SAMPLE_FMT_S16P) {
                for (int c = 0; c < ch; ++c)
                    for (int i = 0; i < n; ++i)
                        out[size_t(i * ch + c)] = reinterpret_cast<const int16_t*>(fr->extended_data[c])[i] / 32768.0f;
            }
            frames += n;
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
    avcodec_free_context(&dec);
    avformat_close_input(&ctx);
    return frames;
}

void BM_BareRead(benchmark::State& state) {
    prepare();
    int64_t frames = 0;
    for (auto _ : state)
        frames = bareDecode(file(kInputs[state.range(0)]), false);
    state.SetLabel(kInputs[state.range(0)]);
    state.counters["frames"] = double(frames);
}

void BM_FfmpegProgramRead(benchmark::State& state) {
    prepare();
    for (auto _ : state)
        sh("ffmpeg -v error -i " + file(kInputs[state.range(0)]) + " -f null -");
    state.SetLabel(kInputs[state.range(0)]);
}

void BM_RawAacRead(benchmark::State& state) {
    prepare();
    int64_t frames = 0;
    for (auto _ : state) {
        Opened o(file("raw.aac"), &AACFormatFilter);
        std::vector<float> buf(8192 * size_t(o.format.numChannels));
        frames = 0;
        for (int64_t n; (n = AACFormatFilter.read(o.reader, buf.data(), 8192)) > 0;)
            frames += n;
    }
    state.counters["frames"] = double(frames);
}

// The raw stream through libavcodec's parser and decoder alone.
void BM_RawAacDecoderAlone(benchmark::State& state) {
    prepare();
    int64_t frames = 0;
    for (auto _ : state)
        frames = bareDecode(file("raw.aac"), true);
    state.counters["frames"] = double(frames);
}

const char* const kWriteTags[] = {"MP4_ALAC", "MP4_AAC[bitrate=128]"};

void BM_FilterWrite(benchmark::State& state) {
    prepare();
    const std::vector<float>& x = pcm();
    for (auto _ : state) {
        _audio_format f{};
        AUDIO_FormatEx(&f, kRate, kChannels, 16);
        _AUDIOFILE* out = AUDIO_CreateFileEx(file("w.m4a").c_str(), kWriteTags[state.range(0)], &f, -1, nullptr);
        if (!out) std::abort();
        const int64_t frames = int64_t(x.size()) / kChannels;
        for (int64_t at = 0; at < frames; at += 8192)
            AUDIO_WriteIEEEFloat(out, x.data() + at * kChannels, std::min<int64_t>(8192, frames - at));
        if (!AUDIO_CloseFile(out)) std::abort();
    }
    state.SetLabel(kWriteTags[state.range(0)]);
}

// Encode and mux with libavcodec and libavformat alone.
void BM_BareWrite(benchmark::State& state) {
    prepare();
    const std::vector<float>& x = pcm();
    const bool alac = state.range(0) == 0;
    for (auto _ : state) {
        const AVCodec* codec = avcodec_find_encoder(alac ? AV_CODEC_ID_ALAC : AV_CODEC_ID_AAC);
        AVCodecContext* enc = avcodec_alloc_context3(codec);
        enc->sample_rate = kRate;
        av_channel_layout_default(&enc->ch_layout, kChannels);
        enc->sample_fmt = alac ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_FLTP;
        enc->bit_rate = alac ? 0 : 128000;
        enc->time_base = AVRational{1, kRate};
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(enc, codec, nullptr) < 0) std::abort();
        AVFormatContext* mux = nullptr;
        avformat_alloc_output_context2(&mux, nullptr, "ipod", file("b.m4a").c_str());
        AVStream* st = avformat_new_stream(mux, nullptr);
        avcodec_parameters_from_context(st->codecpar, enc);
        st->time_base = enc->time_base;
        avio_open(&mux->pb, file("b.m4a").c_str(), AVIO_FLAG_WRITE);
        if (avformat_write_header(mux, nullptr) < 0) std::abort();
        AVFrame* fr = av_frame_alloc();
        AVPacket* pkt = av_packet_alloc();
        const int n = enc->frame_size > 0 ? enc->frame_size : 4096;
        fr->nb_samples = n;
        fr->format = enc->sample_fmt;
        av_channel_layout_copy(&fr->ch_layout, &enc->ch_layout);
        av_frame_get_buffer(fr, 0);
        auto drain = [&] {
            while (avcodec_receive_packet(enc, pkt) >= 0) {
                av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
                pkt->stream_index = 0;
                av_write_frame(mux, pkt);
            }
        };
        const int64_t frames = int64_t(x.size()) / kChannels;
        for (int64_t at = 0; at + n <= frames; at += n) {
            av_frame_make_writable(fr);
            for (int c = 0; c < kChannels; ++c)
                for (int i = 0; i < n; ++i) {
                    const float v = x[size_t((at + i) * kChannels + c)];
                    if (alac) reinterpret_cast<int16_t*>(fr->data[c])[i] = int16_t(std::lrint(v * 32767));
                    else reinterpret_cast<float*>(fr->data[c])[i] = v;
                }
            fr->pts = at;
            avcodec_send_frame(enc, fr);
            drain();
        }
        avcodec_send_frame(enc, nullptr);
        drain();
        av_write_trailer(mux);
        avio_closep(&mux->pb);
        avformat_free_context(mux);
        av_packet_free(&pkt);
        av_frame_free(&fr);
        avcodec_free_context(&enc);
    }
    state.SetLabel(alac ? "alac" : "aac");
}

// Open, go to 59:00 and read one second.
void BM_SeekHour(benchmark::State& state) {
    prepare();
    const std::string name = file(kInputs[state.range(0)]);
    std::vector<float> buf(size_t(kRate) * kChannels);
    for (auto _ : state) {
        Opened o(name, &MP4FormatFilter);
        if (!MP4FormatFilter.seekRead(o.reader, int64_t(59) * 60 * kRate)) std::abort();
        if (MP4FormatFilter.read(o.reader, buf.data(), kRate) != kRate) std::abort();
    }
    state.SetLabel(kInputs[state.range(0)]);
}

void BM_TagRead(benchmark::State& state) {
    prepare();
    const std::string name = file("tags.m4a");
    for (auto _ : state) {
        _AUDIOMETADATA* m = MP4MetaFilter.readFromPath(name.c_str(), nullptr);
        if (!m) std::abort();
        AUDIOMETADATA_Destroy(m);
    }
}

void BM_TagLibAlone(benchmark::State& state) {
    prepare();
    const std::string name = file("tags.m4a");
    for (auto _ : state) {
        TagLib::MP4::File f(name.c_str(), false);
        if (!f.isValid() || f.tag()->itemMap().isEmpty()) std::abort();
        benchmark::DoNotOptimize(f.tag()->title());
    }
}

void BM_ChapterWrite(benchmark::State& state) {
    prepare();
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_FILE, "MP4");
    if (!f) std::abort();
    for (auto _ : state) {
        state.PauseTiming();
        sh("cp " + file("aac.m4a") + " " + file("ch.m4a"));
        state.ResumeTiming();
        void* w = f->createFile(file("ch.m4a").c_str(), "sampleratehint=44100,numsampleshint=158760000");
        for (int i = 0; i < 60; ++i) {
            _AUDIOREGION* r = AUDIOREGION_CreateEx2("mark", nullptr, nullptr, AUDIOREGION_KIND_MARKER, 0);
            AUDIOREGION_SetBegin(r, i * 60.0);
            f->writeRegion(w, 0, r);
            AUDIOREGION_Dispose(&r);
        }
        if (f->closeWriter(w) != 1) std::abort();
    }
}

void BM_FfmpegCopyChapters(benchmark::State& state) {
    prepare();
    std::string text = ";FFMETADATA1\n";
    for (int i = 0; i < 60; ++i)
        text += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(i * 60000) + "\nEND=" +
                std::to_string((i + 1) * 60000) + "\ntitle=mark\n";
    if (FILE* out = std::fopen(file("chapters.txt").c_str(), "w")) {
        std::fputs(text.c_str(), out);
        std::fclose(out);
    }
    for (auto _ : state)
        sh("ffmpeg -v error -y -i " + file("aac.m4a") + " -i " + file("chapters.txt") +
           " -map 0 -map_chapters 1 -c copy " + file("ffch.m4a"));
}

} // namespace

BENCHMARK(BM_FilterRead)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BareRead)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FfmpegProgramRead)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RawAacRead)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RawAacDecoderAlone)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FilterWrite)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BareWrite)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SeekHour)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TagRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TagLibAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChapterWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FfmpegCopyChapters)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
