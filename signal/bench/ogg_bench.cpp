// Ogg files beside the libraries and tools alone, in the same run: Vorbis decoding against
// libvorbisfile, encoding at quality 0.4 against vorbisenc (and `oggenc -q4`); Opus decoding at
// 48 kHz against libopus on the same packets, at 44.1 kHz against `opusdec --float`, encoding
// against `opusenc` at the same bit rate and complexity; the comment rewrite of a one-hour file
// against copying it; WAVE-Vorbis SeekRead against decoding up to the target.
// ZAVO_OGG_BENCH_SECONDS sets the length of the decoding material (default 120 s).
#include <benchmark/benchmark.h>
#include <ogg/ogg.h>
#include <opus/opus.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_init.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_ogg.h"

namespace {

int seconds() {
    const char* s = std::getenv("ZAVO_OGG_BENCH_SECONDS");
    return s && std::atoi(s) > 0 ? std::atoi(s) : 120;
}

std::string tempDir() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

void sh(const std::string& c) {
    if (std::system((c + " >/dev/null 2>&1").c_str()) != 0) std::abort();
}

struct Material {
    std::string base, wav, wav48, ogg, opus48, opus44, wavVorbis, hour;
    std::vector<float> pcm; // 30 s of stereo 48 kHz for the encoders
    std::vector<std::vector<unsigned char>> packets48;
};

std::vector<std::vector<unsigned char>> opusPackets(const std::string& name) {
    std::vector<std::vector<unsigned char>> out;
    _OGGFILE* f = OGGFILE_Open(name.c_str(), 0);
    if (!f) std::abort();
    const uint8_t* d = nullptr;
    int n = 0;
    int index = 0;
    while ((n = OGGFILE_ReadNextPacket(f, &d)) >= 0)
        if (index++ >= 2 && n > 0) out.emplace_back(d, d + n);
    OGGFILE_Close(f);
    return out;
}

const Material& material() {
    static const Material* m = [] {
        auto* x = new Material;
        x->base = tempDir() + "/zavo-ogg-bench-" + std::to_string(getpid());
        x->wav = x->base + ".wav";
        x->wav48 = x->base + "-48.wav";
        x->ogg = x->base + ".ogg";
        x->opus48 = x->base + "-48.opus";
        x->opus44 = x->base + "-44.opus";
        x->wavVorbis = x->base + "-vorbis.wav";
        x->hour = x->base + "-hour.ogg";
        const std::string n = std::to_string(seconds());
        sh("sox -n -r 44100 -c 2 -b 16 " + x->wav + " synth " + n + " pinknoise gain -12");
        sh("sox -n -r 48000 -c 2 -b 16 " + x->wav48 + " synth " + n + " pinknoise gain -12");
        sh("oggenc --quiet -q4 " + x->wav + " -o " + x->ogg);
        sh("opusenc --quiet --bitrate 128 " + x->wav48 + " " + x->opus48);
        sh("opusenc --quiet --bitrate 128 " + x->wav + " " + x->opus44);
        sh("sox " + x->wav48 + " " + x->base + "-30.wav trim 0 30");
        // One hour: the same minute-long links one after another.
        sh("sox " + x->wav + " -r 44100 " + x->base + "-min.wav trim 0 60");
        sh("oggenc --quiet -q4 " + x->base + "-min.wav -o " + x->base + "-min.ogg");
        std::string list;
        for (int i = 0; i < 60; ++i)
            list += " " + x->base + "-min.ogg";
        sh("cat" + list + " > " + x->hour + " 2>/dev/null; true");
        x->packets48 = opusPackets(x->opus48);
        x->pcm.resize(size_t(48000) * 30 * 2);
        unsigned state = 1;
        for (size_t i = 0; i < x->pcm.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            x->pcm[i] = 0.3f * std::sin(float(i / 2) * 0.0314f) + 0.05f * (float(state >> 9) / 8388608.0f - 1.0f);
        }
        // WAVE-Vorbis through our writer.
        _audio_format f{};
        AUDIO_Initialize();
        AUDIO_FormatEx(&f, 48000, 2, 16);
        _AUDIOFILE* w = AUDIO_CreateFileEx(x->wavVorbis.c_str(), "WAVVORBIS", &f, 0, nullptr);
        if (!w) std::abort();
        for (int i = 0; i < 2; ++i)
            AUDIO_WriteIEEEFloat(w, x->pcm.data(), int64_t(x->pcm.size() / 2));
        AUDIO_CloseFile(w);
        std::atexit([] {
            const Material& y = material();
            for (const std::string* s : {&y.wav, &y.wav48, &y.ogg, &y.opus48, &y.opus44, &y.wavVorbis, &y.hour})
                std::remove(s->c_str());
            for (const char* s : {"-30.wav", "-min.wav", "-min.ogg", "-out.ogg", "-out.opus", "-dec.wav"})
                std::remove((y.base + s).c_str());
        });
        return x;
    }();
    return *m;
}

int64_t readAll(const std::string& name, const char* format) {
    int error = 0;
    _AUDIOFILE* f = AUDIO_LoadFileEx(name.c_str(), format, &error);
    if (!f) std::abort();
    std::vector<float> buf(8192 * 2);
    int64_t total = 0;
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(f, buf.data(), 8192)) > 0;)
        total += n;
    AUDIO_CloseFile(f);
    return total;
}

// ---- Vorbis ----

void BM_VorbisDecodeFilter(benchmark::State& state) {
    AUDIO_Initialize();
    const std::string& name = material().ogg;
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll(name, "OGGVORBIS"));
    state.SetLabel("seconds of audio: " + std::to_string(seconds()));
}

void BM_VorbisDecodeVorbisfile(benchmark::State& state) {
    const std::string& name = material().ogg;
    for (auto _ : state) {
        OggVorbis_File vf;
        if (ov_fopen(name.c_str(), &vf) != 0) std::abort();
        float** pcm = nullptr;
        int link = 0;
        int64_t total = 0;
        std::vector<float> out(8192 * 2);
        for (long n; (n = ov_read_float(&vf, &pcm, 8192, &link)) > 0;) {
            for (long i = 0; i < n; ++i) {
                out[size_t(i) * 2] = pcm[0][i];
                out[size_t(i) * 2 + 1] = pcm[1][i];
            }
            total += n;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(total);
        ov_clear(&vf);
    }
}

void writeAll(const std::string& name, const char* format, int rate) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, 2, 16);
    _AUDIOFILE* w = AUDIO_CreateFileEx(name.c_str(), format, &f, 0, nullptr);
    if (!w) std::abort();
    AUDIO_WriteIEEEFloat(w, material().pcm.data(), int64_t(material().pcm.size() / 2));
    AUDIO_CloseFile(w);
}

void BM_VorbisEncodeFilter(benchmark::State& state) {
    AUDIO_Initialize();
    const std::string out = material().base + "-out.ogg";
    for (auto _ : state)
        writeAll(out, "OGGVORBIS[quality=0.4]", 48000);
    state.SetLabel("30 s stereo 48 kHz");
}

void BM_VorbisEncodeVorbisenc(benchmark::State& state) {
    const std::vector<float>& pcm = material().pcm;
    const std::string out = material().base + "-out.ogg";
    for (auto _ : state) {
        FILE* f = std::fopen(out.c_str(), "wb");
        vorbis_info vi;
        vorbis_info_init(&vi);
        vorbis_encode_init_vbr(&vi, 2, 48000, 0.4f);
        vorbis_comment vc;
        vorbis_comment_init(&vc);
        vorbis_dsp_state vd;
        vorbis_block vb;
        vorbis_analysis_init(&vd, &vi);
        vorbis_block_init(&vd, &vb);
        ogg_stream_state os;
        ogg_stream_init(&os, 1);
        ogg_packet h[3];
        vorbis_analysis_headerout(&vd, &vc, &h[0], &h[1], &h[2]);
        for (auto& p : h)
            ogg_stream_packetin(&os, &p);
        ogg_page page;
        while (ogg_stream_flush(&os, &page)) {
            std::fwrite(page.header, 1, size_t(page.header_len), f);
            std::fwrite(page.body, 1, size_t(page.body_len), f);
        }
        const size_t frames = pcm.size() / 2;
        for (size_t done = 0;;) {
            const int n = int(std::min<size_t>(1024, frames - done));
            if (n > 0) {
                float** b = vorbis_analysis_buffer(&vd, n);
                for (int i = 0; i < n; ++i) {
                    b[0][i] = pcm[(done + size_t(i)) * 2];
                    b[1][i] = pcm[(done + size_t(i)) * 2 + 1];
                }
            }
            vorbis_analysis_wrote(&vd, n);
            done += size_t(n);
            while (vorbis_analysis_blockout(&vd, &vb) == 1) {
                vorbis_analysis(&vb, nullptr);
                vorbis_bitrate_addblock(&vb);
                ogg_packet op;
                while (vorbis_bitrate_flushpacket(&vd, &op) == 1) {
                    ogg_stream_packetin(&os, &op);
                    while (ogg_stream_pageout(&os, &page)) {
                        std::fwrite(page.header, 1, size_t(page.header_len), f);
                        std::fwrite(page.body, 1, size_t(page.body_len), f);
                    }
                }
            }
            if (n == 0) break;
        }
        while (ogg_stream_flush(&os, &page)) {
            std::fwrite(page.header, 1, size_t(page.header_len), f);
            std::fwrite(page.body, 1, size_t(page.body_len), f);
        }
        ogg_stream_clear(&os);
        vorbis_block_clear(&vb);
        vorbis_dsp_clear(&vd);
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
        std::fclose(f);
    }
}

void BM_VorbisEncodeOggencTool(benchmark::State& state) {
    const std::string out = material().base + "-out.ogg";
    const std::string in = material().base + "-30.wav";
    for (auto _ : state)
        sh("oggenc --quiet -q4 " + in + " -o " + out);
    state.SetLabel("30 s stereo 48 kHz, 16-bit input");
}

// ---- Opus ----

void BM_OpusDecode48Filter(benchmark::State& state) {
    AUDIO_Initialize();
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll(material().opus48, "OPUS"));
}

void BM_OpusDecode48Libopus(benchmark::State& state) {
    const auto& packets = material().packets48;
    std::vector<float> out(5760 * 2);
    for (auto _ : state) {
        int err = 0;
        OpusDecoder* d = opus_decoder_create(48000, 2, &err);
        int64_t total = 0;
        for (const auto& p : packets)
            total += opus_decode_float(d, p.data(), opus_int32(p.size()), out.data(), 5760, 0);
        benchmark::DoNotOptimize(total);
        opus_decoder_destroy(d);
    }
}

void BM_OpusDecode44Filter(benchmark::State& state) {
    AUDIO_Initialize();
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll(material().opus44, "OPUS"));
}

void BM_OpusDecode44OpusdecTool(benchmark::State& state) {
    const std::string out = material().base + "-dec.wav";
    for (auto _ : state)
        sh("opusdec --quiet --float --rate 44100 " + material().opus44 + " " + out);
}

void BM_OpusEncodeFilter(benchmark::State& state) {
    AUDIO_Initialize();
    const std::string out = material().base + "-out.opus";
    for (auto _ : state)
        writeAll(out, "OPUS[opus_bitrate=128000,complexity=10]", 48000);
    state.SetLabel("30 s stereo 48 kHz");
}

void BM_OpusEncodeOpusencTool(benchmark::State& state) {
    const std::string out = material().base + "-out.opus";
    const std::string in = material().base + "-30.wav";
    for (auto _ : state)
        sh("opusenc --quiet --bitrate 128 --comp 10 " + in + " " + out);
    state.SetLabel("30 s stereo 48 kHz, 16-bit input");
}

// ---- Comment rewrite and seeking ----

void BM_CommentRewriteHour(benchmark::State& state) {
    AUDIO_Initialize();
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "A title");
    AUDIOMETADATA_SetArtist(m, "An artist");
    const std::string out = material().base + "-out.ogg";
    for (auto _ : state)
        if (OggMetaFilter.updateFile(m, material().hour.c_str(), out.c_str()) != 1) std::abort();
    AUDIOMETADATA_Destroy(m);
}

void BM_CopyHour(benchmark::State& state) {
    const std::string out = material().base + "-out.ogg";
    for (auto _ : state) {
        _HFile* in = ZKIO_Open(material().hour.c_str(), "r");
        _HFile* o = ZKIO_Open(out.c_str(), "w");
        if (ZKIO_CopyHFileToHFileEx(in, o, 0, -1) <= 0) std::abort();
        ZKIO_CloseFile(in);
        ZKIO_CloseFile(o);
    }
}

void BM_WaveVorbisSeekRead(benchmark::State& state) {
    AUDIO_Initialize();
    std::vector<float> buf(48000 * 2);
    for (auto _ : state) {
        int error = 0;
        _AUDIOFILE* f =
            AUDIO_LoadFileEx(material().wavVorbis.c_str(), "WAVVORBIS[audio-samples-offset=2400000]", &error);
        if (!f) std::abort();
        benchmark::DoNotOptimize(AUDIO_ReadIEEEFloat(f, buf.data(), 48000));
        AUDIO_CloseFile(f);
    }
    state.SetLabel("seek to 50 s, read 1 s");
}

void BM_WaveVorbisDecodeToTarget(benchmark::State& state) {
    AUDIO_Initialize();
    std::vector<float> buf(8192 * 2);
    for (auto _ : state) {
        int error = 0;
        _AUDIOFILE* f = AUDIO_LoadFileEx(material().wavVorbis.c_str(), "WAVVORBIS", &error);
        if (!f) std::abort();
        int64_t left = 2400000 + 48000;
        while (left > 0) {
            const int64_t n = AUDIO_ReadIEEEFloat(f, buf.data(), std::min<int64_t>(left, 8192));
            if (n <= 0) break;
            left -= n;
        }
        AUDIO_CloseFile(f);
    }
    state.SetLabel("decode 51 s");
}

} // namespace

BENCHMARK(BM_VorbisDecodeFilter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VorbisDecodeVorbisfile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VorbisEncodeFilter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VorbisEncodeVorbisenc)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VorbisEncodeOggencTool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpusDecode48Filter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpusDecode48Libopus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpusDecode44Filter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpusDecode44OpusdecTool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpusEncodeFilter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpusEncodeOpusencTool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommentRewriteHour)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyHour)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WaveVorbisSeekRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WaveVorbisDecodeToTarget)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
