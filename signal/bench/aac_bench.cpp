// AAC through the codec registry beside the libraries alone, in the same run: encoding one minute
// of stereo 44.1 kHz at 128 kbit/s ("FDKAAC", "AAC" against libavcodec's encoder), and decoding the
// resulting ADTS stream ("FDKAAC" against libavcodec's decoder and parser, "AAC" against FAAD2).
#include <benchmark/benchmark.h>
#include <neaacdec.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "zavosignal/audio_coder.h"
#include "zavosignal/audio_init.h"

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;

const std::vector<float>& pcm() {
    static const std::vector<float> v = [] {
        std::vector<float> x(size_t(kRate) * 60 * kChannels);
        unsigned s = 1;
        for (size_t i = 0; i < x.size(); ++i) {
            s = s * 1664525u + 1013904223u;
            x[i] = 0.3f * std::sin(float(i / 2) * 0.031f) + 0.05f * (float(s >> 9) / 8388608.0f - 1.0f);
        }
        return x;
    }();
    return v;
}

std::vector<uint8_t> encodeRegistry(const char* codec) {
    AUDIO_Initialize();
    _audio_format f{};
    AUDIO_FormatEx(&f, kRate, kChannels, 16);
    _AUDIOCODER* enc = AUDIOCODER_Create(&f, "%s", codec);
    if (!enc) std::abort();
    std::vector<uint8_t> out, buf(1 << 16);
    const auto& in = pcm();
    for (size_t at = 0; at < in.size();) {
        int values = int(std::min<size_t>(in.size() - at, 8192));
        int bytes = int(buf.size());
        AUDIOCODER_Encode(enc, in.data() + at, &values, buf.data(), &bytes, nullptr);
        at += size_t(values);
        out.insert(out.end(), buf.begin(), buf.begin() + bytes);
    }
    for (;;) {
        int bytes = int(buf.size());
        if (AUDIOCODER_Flush(enc, buf.data(), &bytes, nullptr) != 1 || bytes <= 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + bytes);
    }
    AUDIOCODER_Destroy(enc);
    return out;
}

const std::vector<uint8_t>& adts() {
    static const std::vector<uint8_t> v = encodeRegistry("FDKAAC[bitrate=128,outputformat=adts]");
    return v;
}

void BM_RegistryEncode(benchmark::State& state) {
    const char* codec = state.range(0) ? "AAC[bitrate=128]" : "FDKAAC[bitrate=128]";
    pcm();
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeRegistry(codec).size());
}

void BM_LibavcodecEncodeAlone(benchmark::State& state) {
    const auto& in = pcm();
    for (auto _ : state) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        AVCodecContext* c = avcodec_alloc_context3(codec);
        c->sample_rate = kRate;
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&c->ch_layout, kChannels);
        c->bit_rate = 128000;
        avcodec_open2(c, codec, nullptr);
        AVFrame* frame = av_frame_alloc();
        AVPacket* packet = av_packet_alloc();
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = kRate;
        frame->nb_samples = c->frame_size;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        av_frame_get_buffer(frame, 0);
        size_t bytes = 0;
        const size_t frames = in.size() / kChannels;
        for (size_t at = 0; at <= frames; at += size_t(c->frame_size)) {
            if (at < frames) {
                const int n = int(std::min<size_t>(size_t(c->frame_size), frames - at));
                av_frame_make_writable(frame);
                frame->nb_samples = n;
                for (int ch = 0; ch < kChannels; ++ch) {
                    auto* plane = reinterpret_cast<float*>(frame->extended_data[ch]);
                    for (int i = 0; i < n; ++i)
                        plane[i] = in[(at + size_t(i)) * kChannels + size_t(ch)];
                }
                frame->pts = int64_t(at);
                avcodec_send_frame(c, frame);
            } else {
                avcodec_send_frame(c, nullptr);
            }
            while (avcodec_receive_packet(c, packet) == 0) {
                bytes += size_t(packet->size);
                av_packet_unref(packet);
            }
        }
        benchmark::DoNotOptimize(bytes);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&c);
    }
}

void BM_RegistryDecode(benchmark::State& state) {
    AUDIO_Initialize();
    const auto& s = adts();
    const char* codec = state.range(0) ? "AAC" : "FDKAAC";
    std::vector<float> out(8 * 4096);
    for (auto _ : state) {
        _audio_format f{};
        _AUDIOCODER* dec = AUDIODECOD_Create(&f, "%s", codec);
        int bytes = int(s.size());
        AUDIODECOD_ProbeStream(dec, s.data(), &bytes);
        size_t at = size_t(bytes);
        size_t values = 0;
        int none = 0;
        int n = int(out.size());
        AUDIODECOD_Decode(dec, s.data(), &none, out.data(), &n, 0, false);
        values += size_t(n);
        for (;;) {
            int b = int(std::min<size_t>(s.size() - at, 4096));
            n = int(out.size());
            if (AUDIODECOD_Decode(dec, s.data() + at, &b, out.data(), &n, 0, false) != 1) break;
            at += size_t(b);
            values += size_t(n);
            if (b <= 0 && n <= 0) break;
        }
        AUDIODECOD_Destroy(dec);
        state.counters["values"] = double(values);
    }
}

void BM_LibavcodecDecodeAlone(benchmark::State& state) {
    const auto& s = adts();
    std::vector<float> out(8 * 4096);
    for (auto _ : state) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
        AVCodecContext* c = avcodec_alloc_context3(codec);
        avcodec_open2(c, codec, nullptr);
        AVCodecParserContext* p = av_parser_init(AV_CODEC_ID_AAC);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        size_t values = 0;
        for (size_t at = 0; at < s.size();) {
            uint8_t* data = nullptr;
            int size = 0;
            const int used = av_parser_parse2(p, c, &data, &size, s.data() + at, int(s.size() - at), AV_NOPTS_VALUE,
                                              AV_NOPTS_VALUE, 0);
            at += size_t(used);
            if (size > 0) {
                av_new_packet(packet, size);
                std::memcpy(packet->data, data, size_t(size));
                avcodec_send_packet(c, packet);
                av_packet_unref(packet);
                while (avcodec_receive_frame(c, frame) == 0) {
                    // Interleaved floats, as the registry hands them out.
                    const int ch = frame->ch_layout.nb_channels;
                    for (int k = 0; k < ch; ++k) {
                        const auto* plane = reinterpret_cast<const float*>(frame->extended_data[k]);
                        for (int i = 0; i < frame->nb_samples; ++i)
                            out[size_t(i) * size_t(ch) + size_t(k)] = plane[i];
                    }
                    values += size_t(frame->nb_samples) * size_t(ch);
                    av_frame_unref(frame);
                }
            }
            if (used == 0 && size == 0) break;
        }
        benchmark::DoNotOptimize(out.data());
        state.counters["values"] = double(values);
        av_frame_free(&frame);
        av_packet_free(&packet);
        av_parser_close(p);
        avcodec_free_context(&c);
    }
}

void BM_Faad2Alone(benchmark::State& state) {
    const auto& s = adts();
    for (auto _ : state) {
        NeAACDecHandle h = NeAACDecOpen();
        NeAACDecConfigurationPtr cfg = NeAACDecGetCurrentConfiguration(h);
        cfg->outputFormat = FAAD_FMT_FLOAT;
        NeAACDecSetConfiguration(h, cfg);
        unsigned long rate = 0;
        unsigned char ch = 0;
        auto* data = const_cast<unsigned char*>(s.data());
        size_t at = size_t(NeAACDecInit(h, data, (unsigned long)s.size(), &rate, &ch));
        size_t values = 0;
        while (at < s.size()) {
            NeAACDecFrameInfo info{};
            NeAACDecDecode(h, &info, data + at, (unsigned long)(s.size() - at));
            if (info.error || info.bytesconsumed == 0) break;
            at += info.bytesconsumed;
            values += info.samples;
        }
        state.counters["values"] = double(values);
        NeAACDecClose(h);
    }
}

} // namespace

BENCHMARK(BM_RegistryEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LibavcodecEncodeAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RegistryDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LibavcodecDecodeAlone)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Faad2Alone)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
