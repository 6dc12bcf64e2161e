// Ten minutes at 48 kHz (5.1 for AC-3 and DTS, stereo otherwise) through the filters and the
// ALAC packet functions, beside the libraries alone in the same run: AC-3 reading against a bare
// liba52 loop (and the ffmpeg command), AC-3 and DTS writing and ALAC coding against libavcodec
// alone, libsndfile containers against bare sf_readf_float/sf_writef_float (and sndfile-convert).
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" {
#include <a52dec/a52.h>
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "zavokit/zk_dsp.h"
#include "zavosignal/audio_alac.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_init.h"

namespace {

constexpr int kRate = 48000;
constexpr int64_t kFrames = int64_t(kRate) * 600;
constexpr int kChunk = 8192;

std::string tmp(const char* name);

// Removes the scratch files at exit.
struct Scratch {
    std::vector<std::string> names;
    ~Scratch() {
        for (const auto& n : names) std::remove(n.c_str());
    }
};
Scratch& scratch() {
    static Scratch s;
    return s;
}

std::string tmp(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir ? dir : "/tmp") + "/zavo-bench-ac3alac-" + std::to_string(getpid()) + "-" + name;
    auto& names = scratch().names;
    if (std::find(names.begin(), names.end(), path) == names.end()) names.push_back(path);
    return path;
}

// One second of signal per channel count, repeated.
const std::vector<float>& second(int channels) {
    static std::vector<float> v[7];
    if (v[channels].empty()) {
        v[channels].resize(size_t(kRate) * size_t(channels));
        unsigned s = 7;
        for (int i = 0; i < kRate; ++i)
            for (int c = 0; c < channels; ++c) {
                s = s * 1664525u + 1013904223u;
                v[channels][size_t(i) * channels + c] =
                    0.3f * std::sin(float(i) * (0.01f + 0.003f * float(c))) + 0.02f * (float(s >> 9) / 8388608.0f - 1.0f);
            }
    }
    return v[channels];
}

// frames [at, at + n) of the repeated signal; n at most one second minus the offset within it.
const float* signalAt(int channels, int64_t at, int* n) {
    const int64_t within = at % kRate;
    *n = int(std::min<int64_t>(*n, kRate - within));
    return second(channels).data() + within * channels;
}

bool writeFilter(const std::string& name, const char* text, int channels, uint64_t mask) {
    AUDIO_Initialize();
    _audio_format f{};
    AUDIO_FormatEx(&f, kRate, channels, 16);
    f.channelMask = mask;
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), text, &f, 0, nullptr);
    if (!file) return false;
    for (int64_t at = 0; at < kFrames;) {
        int n = int(std::min<int64_t>(kChunk, kFrames - at));
        const float* p = signalAt(channels, at, &n);
        if (AUDIO_WriteIEEEFloat(file, p, n) != n) break;
        at += n;
    }
    return AUDIO_CloseFile(file) != 0;
}

int64_t readFilter(const std::string& name, const char* text) {
    AUDIO_Initialize();
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), text, nullptr);
    if (!file) return 0;
    std::vector<float> buf(size_t(kChunk) * 8);
    int64_t total = 0;
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, buf.data(), kChunk)) > 0;) total += n;
    AUDIO_CloseFile(file);
    return total;
}

// libavcodec alone: planar floats (AC-3) or interleaved 32-bit integers (DTS) into a file.
bool encodeAlone(AVCodecID id, const std::string& name, int channels) {
    const AVCodec* codec = avcodec_find_encoder(id);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->sample_rate = kRate;
    c->sample_fmt = id == AV_CODEC_ID_AC3 ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S32;
    c->bit_rate = id == AV_CODEC_ID_AC3 ? 640000 : 1509000;
    c->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    const AVChannelLayout side = AV_CHANNEL_LAYOUT_5POINT1;
    const AVChannelLayout back = AV_CHANNEL_LAYOUT_5POINT1_BACK;
    av_channel_layout_copy(&c->ch_layout, id == AV_CODEC_ID_AC3 ? &back : &side);
    if (avcodec_open2(c, codec, nullptr) < 0) std::abort();
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    std::FILE* out = std::fopen(name.c_str(), "wb");
    const int fs = c->frame_size;
    std::vector<float> staging(size_t(fs) * channels);
    for (int64_t at = 0; at <= kFrames; at += fs) {
        if (at < kFrames) {
            for (int got = 0; got < fs;) {
                int n = fs - got;
                const float* p = signalAt(channels, at + got, &n);
                std::memcpy(staging.data() + size_t(got) * channels, p, size_t(n) * channels * sizeof(float));
                got += n;
            }
            frame->nb_samples = fs;
            frame->format = c->sample_fmt;
            av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
            av_frame_get_buffer(frame, 0);
            if (id == AV_CODEC_ID_AC3) {
                for (int ch = 0; ch < channels; ++ch) {
                    auto* plane = reinterpret_cast<float*>(frame->extended_data[ch]);
                    for (int i = 0; i < fs; ++i) plane[i] = staging[size_t(i) * channels + ch];
                }
            } else {
                ZKUTILS_ConvertIEEEFloatToWord32(staging.data(), reinterpret_cast<int32_t*>(frame->data[0]),
                                                 int64_t(fs) * channels);
            }
            avcodec_send_frame(c, frame);
            av_frame_unref(frame);
        } else {
            avcodec_send_frame(c, nullptr);
        }
        while (avcodec_receive_packet(c, packet) == 0) {
            std::fwrite(packet->data, 1, size_t(packet->size), out);
            av_packet_unref(packet);
        }
    }
    std::fclose(out);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    return true;
}

const std::string& ac3File() {
    static const std::string name = [] {
        const std::string n = tmp("read.ac3");
        encodeAlone(AV_CODEC_ID_AC3, n, 6);
        return n;
    }();
    return name;
}

void BM_Ac3ReadFilter(benchmark::State& state) {
    const std::string& name = ac3File();
    for (auto _ : state) state.counters["frames"] = double(readFilter(name, "AC3"));
}

void BM_Ac3ReadLiba52Alone(benchmark::State& state) {
    const std::string& name = ac3File();
    for (auto _ : state) {
        std::FILE* f = std::fopen(name.c_str(), "rb");
        a52_state_t* s = a52_init(0);
        std::vector<uint8_t> frame(3840);
        std::vector<float> out(256 * 6);
        int64_t frames = 0;
        while (std::fread(frame.data(), 1, 7, f) == 7) {
            int flags = 0, rate = 0, bitRate = 0;
            const int len = a52_syncinfo(frame.data(), &flags, &rate, &bitRate);
            if (len <= 0 || std::fread(frame.data() + 7, 1, size_t(len - 7), f) != size_t(len - 7)) break;
            sample_t level = 1;
            if (a52_frame(s, frame.data(), &flags, &level, 0) != 0) break;
            const float* samples = a52_samples(s);
            static const int map[6] = {1, 3, 2, 0, 4, 5};
            for (int b = 0; b < 6; ++b) {
                if (a52_block(s) != 0) break;
                for (int c = 0; c < 6; ++c)
                    for (int i = 0; i < 256; ++i) out[size_t(i) * 6 + c] = samples[map[c] * 256 + i];
                frames += 256;
                benchmark::DoNotOptimize(out.data());
            }
        }
        a52_free(s);
        std::fclose(f);
        state.counters["frames"] = double(frames);
    }
}

void BM_Ac3ReadFfmpegCommand(benchmark::State& state) {
    const std::string& name = ac3File();
    for (auto _ : state)
        if (std::system(("ffmpeg -v error -i " + name + " -f f32le - >/dev/null").c_str()) != 0)
            state.SkipWithError("ffmpeg failed");
}

void BM_Ac3WriteFilter(benchmark::State& state) {
    for (auto _ : state) writeFilter(tmp("ours.ac3"), "AC3", 6, 0x3full << 32);
}
void BM_Ac3WriteLibavcodecAlone(benchmark::State& state) {
    for (auto _ : state) encodeAlone(AV_CODEC_ID_AC3, tmp("alone.ac3"), 6);
}
void BM_DtsWriteFilter(benchmark::State& state) {
    for (auto _ : state) writeFilter(tmp("ours.dts"), "DTS", 6, 0x3full << 32);
}
void BM_DtsWriteLibavcodecAlone(benchmark::State& state) {
    for (auto _ : state) encodeAlone(AV_CODEC_ID_DTS, tmp("alone.dts"), 6);
}

// ---- ALAC, stereo 16-bit ----

struct AlacStream {
    std::vector<uint8_t> cookie;
    std::vector<std::vector<uint8_t>> packets;
};

AlacStream alacGlueEncode() {
    AlacStream s;
    _ALACENCODER* e = ALACEncoderNew();
    _audio_format f{};
    AUDIO_FormatEx(&f, kRate, 2, 16);
    ALACEncoderInit(e, &f);
    uint32_t size = 0;
    auto* cookie = static_cast<uint8_t*>(ALACEncoderGetCookie(e, &size));
    s.cookie.assign(cookie, cookie + size);
    std::free(cookie);
    std::vector<uint8_t> out(size_t(ALACEncoderMaxPacketSize(16, 2)));
    std::vector<float> in(4096 * 2);
    for (int64_t at = 0; at < kFrames; at += 4096) {
        for (int got = 0; got < 4096;) {
            int n = 4096 - got;
            const float* p = signalAt(2, at + got, &n);
            std::memcpy(in.data() + size_t(got) * 2, p, size_t(n) * 2 * sizeof(float));
            got += n;
        }
        const int bytes = ALACEncoderEncode(e, in.data(), out.data(), int(out.size()));
        s.packets.emplace_back(out.begin(), out.begin() + bytes);
    }
    ALACEncoderDelete(e);
    return s;
}

const AlacStream& alacStream() {
    static const AlacStream s = alacGlueEncode();
    return s;
}

void BM_AlacEncodeGlue(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(alacGlueEncode().packets.size());
}

void BM_AlacEncodeLibavcodecAlone(benchmark::State& state) {
    for (auto _ : state) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_ALAC);
        AVCodecContext* c = avcodec_alloc_context3(codec);
        c->sample_rate = kRate;
        c->sample_fmt = AV_SAMPLE_FMT_S16P;
        c->frame_size = 4096;
        const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&c->ch_layout, &stereo);
        avcodec_open2(c, codec, nullptr);
        AVFrame* frame = av_frame_alloc();
        AVPacket* packet = av_packet_alloc();
        std::vector<std::vector<uint8_t>> packets;
        for (int64_t at = 0; at < kFrames; at += 4096) {
            frame->nb_samples = 4096;
            frame->format = AV_SAMPLE_FMT_S16P;
            av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
            av_frame_get_buffer(frame, 0);
            for (int got = 0; got < 4096;) {
                int n = 4096 - got;
                const float* p = signalAt(2, at + got, &n);
                for (int ch = 0; ch < 2; ++ch) {
                    auto* plane = reinterpret_cast<int16_t*>(frame->extended_data[ch]) + got;
                    for (int i = 0; i < n; ++i)
                        plane[i] = int16_t(std::clamp(std::lrint(p[i * 2 + ch] * 32768.0f), -32768L, 32767L));
                }
                got += n;
            }
            avcodec_send_frame(c, frame);
            av_frame_unref(frame);
            if (avcodec_receive_packet(c, packet) == 0) {
                packets.emplace_back(packet->data, packet->data + packet->size);
                av_packet_unref(packet);
            }
        }
        benchmark::DoNotOptimize(packets.size());
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&c);
    }
}

void BM_AlacDecodeGlue(benchmark::State& state) {
    const AlacStream& s = alacStream();
    std::vector<float> out(4096 * 2);
    for (auto _ : state) {
        _ALACDECODER* d = ALACDecoderNew();
        ALACDecoderInit(d, s.cookie.data(), uint32_t(s.cookie.size()), nullptr);
        int64_t frames = 0;
        for (const auto& p : s.packets)
            frames += ALACDecoderDecode(d, p.data(), uint32_t(p.size()), out.data(), 4096, 2);
        ALACDecoderDelete(d);
        state.counters["frames"] = double(frames);
    }
}

void BM_AlacDecodeLibavcodecAlone(benchmark::State& state) {
    const AlacStream& s = alacStream();
    std::vector<float> out(4096 * 2);
    for (auto _ : state) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ALAC);
        AVCodecContext* c = avcodec_alloc_context3(codec);
        c->extradata = static_cast<uint8_t*>(av_mallocz(36 + AV_INPUT_BUFFER_PADDING_SIZE));
        c->extradata_size = 36;
        c->extradata[3] = 36;
        std::memcpy(c->extradata + 4, "alac", 4);
        std::memcpy(c->extradata + 12, s.cookie.data(), 24);
        avcodec_open2(c, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        int64_t frames = 0;
        for (const auto& p : s.packets) {
            av_new_packet(packet, int(p.size()));
            std::memcpy(packet->data, p.data(), p.size());
            avcodec_send_packet(c, packet);
            av_packet_unref(packet);
            while (avcodec_receive_frame(c, frame) == 0) {
                for (int ch = 0; ch < 2; ++ch) {
                    const auto* plane = reinterpret_cast<const int16_t*>(frame->extended_data[ch]);
                    for (int i = 0; i < frame->nb_samples; ++i) out[size_t(i) * 2 + ch] = plane[i] * (1.0f / 32768.0f);
                }
                frames += frame->nb_samples;
                av_frame_unref(frame);
            }
        }
        benchmark::DoNotOptimize(out.data());
        state.counters["frames"] = double(frames);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&c);
    }
}

// ---- libsndfile containers, stereo 16-bit NIST and 24-bit PAF ----

struct SfCase {
    const char* tag;
    const char* ext;
    int format;
};
constexpr SfCase kSf[] = {{"NIST_PCM", "nist", SF_FORMAT_NIST | SF_FORMAT_PCM_16},
                          {"PAF_PCM24_LE", "paf", SF_FORMAT_PAF | SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE}};

void BM_SndfileWriteFilter(benchmark::State& state) {
    const SfCase& c = kSf[state.range(0)];
    for (auto _ : state) writeFilter(tmp((std::string("ours.") + c.ext).c_str()), c.tag, 2, 0);
}

void BM_SndfileWriteAlone(benchmark::State& state) {
    const SfCase& c = kSf[state.range(0)];
    for (auto _ : state) {
        SF_INFO info{};
        info.samplerate = kRate, info.channels = 2, info.format = c.format;
        SNDFILE* sf = sf_open(tmp((std::string("alone.") + c.ext).c_str()).c_str(), SFM_WRITE, &info);
        sf_command(sf, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        for (int64_t at = 0; at < kFrames;) {
            int n = int(std::min<int64_t>(kChunk, kFrames - at));
            const float* p = signalAt(2, at, &n);
            sf_writef_float(sf, p, n);
            at += n;
        }
        sf_close(sf);
    }
}

void BM_SndfileReadFilter(benchmark::State& state) {
    const SfCase& c = kSf[state.range(0)];
    const std::string name = tmp((std::string("read.") + c.ext).c_str());
    writeFilter(name, c.tag, 2, 0);
    for (auto _ : state) state.counters["frames"] = double(readFilter(name, "AUTO"));
}

void BM_SndfileReadAlone(benchmark::State& state) {
    const SfCase& c = kSf[state.range(0)];
    const std::string name = tmp((std::string("read.") + c.ext).c_str());
    writeFilter(name, c.tag, 2, 0);
    std::vector<float> buf(size_t(kChunk) * 2);
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE* sf = sf_open(name.c_str(), SFM_READ, &info);
        int64_t frames = 0;
        for (sf_count_t n; (n = sf_readf_float(sf, buf.data(), kChunk)) > 0;) frames += n;
        sf_close(sf);
        state.counters["frames"] = double(frames);
    }
}

void BM_SndfileConvertCommand(benchmark::State& state) {
    const SfCase& c = kSf[state.range(0)];
    const std::string name = tmp((std::string("read.") + c.ext).c_str());
    writeFilter(name, c.tag, 2, 0);
    for (auto _ : state)
        if (std::system(("sndfile-convert " + name + " " + tmp("convert.wav") + " >/dev/null 2>&1").c_str()) != 0)
            state.SkipWithError("sndfile-convert failed");
}

} // namespace

BENCHMARK(BM_Ac3ReadFilter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ac3ReadLiba52Alone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ac3ReadFfmpegCommand)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Ac3WriteFilter)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Ac3WriteLibavcodecAlone)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DtsWriteFilter)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DtsWriteLibavcodecAlone)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AlacEncodeGlue)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AlacEncodeLibavcodecAlone)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AlacDecodeGlue)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AlacDecodeLibavcodecAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SndfileWriteFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SndfileWriteAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SndfileReadFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SndfileReadAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SndfileConvertCommand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
