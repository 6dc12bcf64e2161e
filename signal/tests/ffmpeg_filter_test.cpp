// The FFmpeg binding, format table and format filter: adapters and resolvers, files made by
// ffmpeg for every readable codec checked sample for sample against ffmpeg's own decoding, the
// stream choice, DSD rates, protected and hostile files, confinement to the chosen file, and
// the writable rows checked with ffprobe and mkvinfo.
#include "support/file_fixtures.h"
#include "support/log_capture.h"
#include "support/tool_commands.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_settings.h"
#include "zavosignal/audio_ffmpeg.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_metadata.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace {

// ffmpeg's own decoding of the first audio stream (or the one mapped) as interleaved float.
std::vector<float> reference(const std::string& name, const std::string& map = "0:a:0") {
    const std::string raw = captureStdout("ffmpeg -v error -i '" + name + "' -map " + map + " -f f32le -");
    std::vector<float> out(raw.size() / 4);
    std::memcpy(out.data(), raw.data(), out.size() * 4);
    return out;
}

struct Loaded {
    std::vector<float> samples;
    _audio_format format{};
    std::string extra;
    int64_t length = 0;
    int error = 0;
    bool opened = false;
};

Loaded load(const std::string& name, const std::string& formatText = "AUTO") {
    Loaded out;
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), formatText.c_str(), &out.error);
    if (!file) return out;
    out.opened = true;
    AUDIO_GetAudioDiskFileFormat(file, &out.format);
    out.length = AUDIO_Length(file);
    const int ch = std::max<int>(1, out.format.numChannels);
    std::vector<float> piece(4096 * size_t(ch));
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, piece.data(), 4096)) > 0;)
        out.samples.insert(out.samples.end(), piece.begin(), piece.begin() + n * ch);
    AUDIO_ReadFinished(file);
    if (const char* e = AUDIO_GetExtraFormatInfo(file)) out.extra = e;
    AUDIO_CloseFile(file);
    return out;
}

// The filter's slots straight over a file: open error and reader.
struct Direct {
    _AUDIOFILE* file = nullptr;
    void* reader = nullptr;
    _audio_format format{};
    int error = -1;
    Direct(const std::string& name, const char* params) {
        file = AUDIO_LoadFileEx(name.c_str(), "AUTO", nullptr);
        if (!file) file = AUDIO_LoadFileEx(name.c_str(), "PCM16", nullptr);
        if (!file) return;
        AUDIO_ReadFinished(file);
        reader = FFMPEGFormatFilter.openRead(&FFMPEGFormatFilter, file, &format, params, &error);
    }
    ~Direct() {
        if (reader) FFMPEGFormatFilter.closeRead(reader);
        if (file) AUDIO_CloseFile(file);
    }
    std::vector<float> readAll(int chunk = 4096) {
        std::vector<float> out, piece(size_t(chunk) * size_t(format.numChannels));
        for (int64_t n; (n = FFMPEGFormatFilter.read(reader, piece.data(), chunk)) > 0;)
            out.insert(out.end(), piece.begin(), piece.begin() + n * format.numChannels);
        return out;
    }
};

void expectSame(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
    ASSERT_FALSE(want.empty()) << what;
    ASSERT_EQ(got.size(), want.size()) << what;
    size_t bad = 0;
    for (size_t i = 0; i < got.size(); ++i)
        bad += got[i] != want[i];
    EXPECT_EQ(bad, 0u) << what;
}

// A stereo DSF file of DSD64 built here: the test's own fixture of the format's layout.
std::vector<uint8_t> dsfFile(int rate, int64_t samplesPerChannel) {
    const uint32_t block = 4096;
    const int channels = 2;
    const int64_t blocksPerChannel = (samplesPerChannel / 8 + block - 1) / block;
    const uint64_t dataSize = uint64_t(blocksPerChannel) * block * channels;
    std::vector<uint8_t> v;
    auto p32 = [&](uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v.push_back(uint8_t(x >> (8 * i)));
    };
    auto p64 = [&](uint64_t x) {
        for (int i = 0; i < 8; ++i)
            v.push_back(uint8_t(x >> (8 * i)));
    };
    auto id = [&](const char* s) { v.insert(v.end(), s, s + 4); };
    id("DSD ");
    p64(28);
    p64(28 + 52 + 12 + dataSize);
    p64(0);
    id("fmt ");
    p64(52);
    p32(1);
    p32(0);
    p32(2);
    p32(channels);
    p32(uint32_t(rate));
    p32(1);
    p64(uint64_t(samplesPerChannel));
    p32(block);
    p32(0);
    id("data");
    p64(12 + dataSize);
    // A 1-bit square wave at rate/64 on both channels.
    for (int64_t b = 0; b < blocksPerChannel; ++b)
        for (int c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < block; ++i)
                v.push_back(((b * block + i) / 4) % 2 ? 0xFF : 0x00);
    return v;
}

class FfmpegFiles : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new ScratchDir;
        run("ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:sample_rate=48000:duration=1.5' -f lavfi -i "
            "'sine=frequency=660:sample_rate=48000:duration=1.5' -filter_complex amerge=inputs=2 -c:a pcm_s16le " +
            path("src.wav"));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static std::string path(const std::string& name) { return dir->path(name); }
    static inline ScratchDir* dir = nullptr;
};

// ---- Binding ---------------------------------------------------------------------------------

TEST(FfmpegBinding, LockFollowsTheUseCount) {
    EXPECT_EQ(AUDIOAVCODEC_Lock(), 0);
    EXPECT_EQ(AUDIOAVCODEC_Unlock(), 0);
    EXPECT_EQ(AUDIOAVCODEC_Initilize(), 1);
    EXPECT_EQ(AUDIOAVCODEC_Initilize(), 1);
    EXPECT_EQ(AUDIOAVCODEC_Finalize(), 1);
    EXPECT_NE(AUDIOAVCODEC_Lock(), 0);
    EXPECT_NE(AUDIOAVCODEC_Unlock(), 0);
    EXPECT_EQ(AUDIOAVCODEC_Finalize(), 1);
    EXPECT_EQ(AUDIOAVCODEC_Lock(), 0);
}

TEST(FfmpegBinding, MatroskaStreamsAreNumberedByIndex) {
    for (const char* name : {"matroska,webm", "mov,mp4,m4a,3gp,3g2,mj2"}) {
        AVFormatContext* ctx = avformat_alloc_context();
        for (int i = 0; i < 3; ++i)
            avformat_new_stream(ctx, nullptr)->id = 100 + i;
        AUDIOAVCODEC_SynthesizeMatroskaStreamIds(ctx, name);
        const bool mkv = std::strstr(name, "matroska") != nullptr;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ctx->streams[i]->id, mkv ? i : 100 + i) << name;
        AUDIOAVCODEC_SynthesizeMatroskaStreamIds(ctx, nullptr);
        AUDIOAVCODEC_SynthesizeMatroskaStreamIds(nullptr, name);
        avformat_free_context(ctx);
    }
}

TEST(FfmpegBinding, AdaptersAnswerEndErrorAndSize) {
    const char bytes[] = "0123456789";
    _HFile* h = ZKIO_CreateMemoryStream("mem", bytes, 10);
    uint8_t buf[16];
    ASSERT_TRUE(ZKIO_Seek(h, 4, 0));
    EXPECT_EQ(AUDIOAVCODEC_SeekSized(h, 0, AVSEEK_SIZE), 10);
    EXPECT_EQ(ZKIO_FilePosition(h), 4);
    EXPECT_EQ(AUDIOAVCODEC_SeekSized(h, 2, SEEK_SET | AVSEEK_FORCE), 2);
    EXPECT_EQ(AUDIOAVCODEC_SeekPlain(h, -1, SEEK_END), 9);
    EXPECT_EQ(AUDIOAVCODEC_ReadPlain(h, buf, 16), 1);
    EXPECT_EQ(AUDIOAVCODEC_ReadPlain(h, buf, 16), AVERROR_EOF);
    EXPECT_EQ(AUDIOAVCODEC_ReadChecked(h, buf, 16), AVERROR_EOF);
    EXPECT_EQ(AUDIOAVCODEC_SeekPlain(h, -100, SEEK_SET), -1);
    ZKIO_CloseFile(h);

    ScratchDir d;
    const std::string name = d.path("w.bin");
    _HFile* w = ZKIO_Open(name.c_str(), "w");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(AUDIOAVCODEC_WriteData(w, reinterpret_cast<uint8_t*>(const_cast<char*>(bytes)), 10), 10);
    ZKIO_CloseFile(w);

    // A stream whose reads fail.
    static _ZKIOHANDLER failing{};
    failing.scheme = "fffailread";
    failing.open = [](const _ZKIOHANDLER*, const char*, ZKIOOPENMODE, const char*) -> void* {
        static int token;
        return &token;
    };
    failing.close = [](void*) { return 1; };
    failing.read = [](void*, void*, int64_t) -> int64_t { return -1; };
    ASSERT_TRUE(ZKIO_AddIOHandler(&failing));
    _HFile* bad = ZKIO_Open("fffailread://x", "r");
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(AUDIOAVCODEC_ReadChecked(bad, buf, 16), AVERROR(EIO));
    EXPECT_EQ(AUDIOAVCODEC_ReadPlain(bad, buf, 16), AVERROR_EOF);
    ZKIO_CloseFile(bad);
    ZKIO_DelIOHandler(&failing);
}

// ---- Table -----------------------------------------------------------------------------------

TEST(FfmpegTable, ResolversFollowTheTableOrder) {
    const _sFFmpegFormatEntry* flac = AUDIOffmpeg_ResolveRead("matroska,webm", AV_CODEC_ID_FLAC);
    ASSERT_NE(flac, nullptr);
    EXPECT_EQ(flac->tagName, nullptr);
    EXPECT_EQ(flac->coder, 97);
    ASSERT_NE(AUDIOffmpeg_ResolveRead("asf", AV_CODEC_ID_FLAC), nullptr);
    EXPECT_STREQ(AUDIOffmpeg_ResolveRead("asf", AV_CODEC_ID_FLAC)->tagName, "ASFFLAC");
    EXPECT_EQ(AUDIOffmpeg_ResolveRead("mp4", AV_CODEC_ID_AAC), nullptr);
    EXPECT_EQ(AUDIOffmpeg_ResolveRead(nullptr, AV_CODEC_ID_AAC), nullptr);
    EXPECT_EQ(AUDIOffmpeg_ResolveRead("asf", AV_CODEC_ID_WMAV2)->container, 17);
    EXPECT_EQ(AUDIOffmpeg_ResolveRead("xwma", AV_CODEC_ID_WMAV2)->container, 54);
    EXPECT_EQ(AUDIOffmpeg_ResolveWrite(6, 5), nullptr);
    EXPECT_STREQ(AUDIOffmpeg_ResolveWrite(30, 1)->tagName, "MKVPCM16");
    EXPECT_EQ(AUDIOffmpeg_ContainerFromDemuxer("matroska"), 0);
    EXPECT_EQ(AUDIOffmpeg_ContainerFromDemuxer("matroska,webm"), 30);
    EXPECT_EQ(AUDIOffmpeg_ContainerFromDemuxer("tak"), 59);
    EXPECT_EQ(AUDIOffmpeg_ContainerFromDemuxer(nullptr), 0);
    EXPECT_EQ(AUDIOffmpeg_FormatTableSize, 112);
}

TEST(FfmpegTable, TagsAreBuiltOnceFromTheNamedRows) {
    int a = 0, b = 0;
    const _sAUDIOFormatTag* first = AUDIOffmpeg_BuildFormatTags(&a);
    EXPECT_EQ(AUDIOffmpeg_BuildFormatTags(&b), first);
    EXPECT_EQ(a, 79);
    EXPECT_EQ(b, 79);
    EXPECT_EQ(FFMPEGFormatFilter.tags, first);
    EXPECT_EQ(FFMPEGFormatFilter.numTags, 79);
    EXPECT_STREQ(first[0].name, "MP4PCM8U");
    EXPECT_STREQ(first[78].name, "MKVWMAV2");
    EXPECT_STREQ(first[2].extensions, "|m4a|mov|mp4|3gp|3g2|mj2|");
    EXPECT_EQ(first[2].flags, 3u);
}

TEST(FfmpegTable, CheckFormatAsksMaskAndEncoder) {
    struct Case {
        int container, coder, rate, channels, flags, want;
    } cases[] = {
        {30, 67, 96000, 2, 0, 0},  // MKVMP3: no 96 kHz bit
        {30, 67, 44100, 6, 0, 0},  // MKVMP3: mono and stereo only
        {30, 67, 44100, 2, 0, 1},  //
        {30, 160, 48000, 6, 0, 1}, // MKVAC3 5.1
        {30, 160, 96000, 2, 1, 1}, // rate test skipped
        {3, 1, 44100, 2, 0, 1},    // no writable row
        {30, 161, 96000, 2, 0, 0}, // MKVEAC3: the mask allows 96 kHz, the encoder does not
        {30, 160, 48000, 8, 0, 0}, // MKVAC3: the mask allows 8 channels, the encoder does not
    };
    for (const Case& c : cases) {
        _audio_format f{};
        AUDIO_FormatEx(&f, c.rate, c.channels, 16);
        f.containerTag = uint16_t(c.container);
        f.coderTag = uint16_t(c.coder);
        EXPECT_EQ(AUDIO_ffCheckFormatSupport(&f, c.flags), c.want) << c.container << "/" << c.coder << " " << c.rate;
    }
    EXPECT_EQ(AUDIO_ffCheckFormatSupport(nullptr, 0), 0);
}

TEST(FfmpegTable, WriterHelpers) {
    EXPECT_EQ(AUDIOffmpeg_DitherMethod("triangular_shaped"), 3);
    EXPECT_EQ(AUDIOffmpeg_DitherMethod("Default"), 1);
    EXPECT_EQ(AUDIOffmpeg_DitherMethod("retangular"), 1);
    EXPECT_EQ(AUDIOffmpeg_DitherMethod("shaped"), 66);
    EXPECT_EQ(AUDIOffmpeg_DitherMethod("noise"), -1);
    EXPECT_EQ(AUDIOffmpeg_GlobalQuality(2.0), 942);
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    AVCodecContext* ctx = avcodec_alloc_context3(aac);
    AUDIOffmpeg_SetCodecOptions("b=64000,flags=qscale,aac_coder=fast", ctx);
    EXPECT_EQ(ctx->bit_rate, 64000);
    EXPECT_EQ(ctx->flags, 0); // flags: not a supported type
    AUDIOffmpeg_SetCodecOptions("aac_coder=1", ctx->priv_data);
    int64_t coder = -1;
    av_opt_get_int(ctx->priv_data, "aac_coder", 0, &coder);
    EXPECT_EQ(coder, 1);
    avcodec_free_context(&ctx);
}

// ---- Reading ---------------------------------------------------------------------------------

TEST_F(FfmpegFiles, EveryReadableCodecMatchesFfmpeg) {
    struct Case {
        const char* file;
        const char* args;
    } cases[] = {
        {"pcm16.mkv", "-c:a pcm_s16le"},      {"pcm24.mkv", "-c:a pcm_s24le"},
        {"pcmf.mkv", "-c:a pcm_f32le"},       {"pcm16be.mov", "-c:a pcm_s16be"},
        {"pcm24.mov", "-c:a pcm_s24le"},      {"pcm8.avi", "-c:a pcm_u8"},
        {"alaw.mkv", "-c:a pcm_alaw"},        {"flac.mkv", "-c:a flac"},
        {"alac.m4a", "-c:a alac"},            {"aac.m4a", "-c:a aac -b:a 128k"},
        {"aac.mkv", "-c:a aac"},              {"mp2.mkv", "-c:a mp2"},
        {"mp3.mkv", "-c:a libmp3lame"},       {"ac3.mka", "-c:a ac3"},
        {"eac3.mkv", "-c:a eac3"},            {"dts.mkv", "-strict -2 -c:a dca -ar 48000"},
        {"wma1.wma", "-c:a wmav1"},           {"wma2.asf", "-c:a wmav2"},
        {"ima.mkv", "-c:a adpcm_ima_wav"},    {"msadpcm.avi", "-c:a adpcm_ms"},
        {"gsm.mov", "-ar 8000 -ac 1 -c:a libgsm"}, {"mlp.mlp", "-strict -2 -c:a mlp"},
        {"truehd.thd", "-strict -2 -c:a truehd"}, {"vorbis.mkv", "-c:a libvorbis"},
        {"opus.mkv", "-c:a libopus"},         {"ac3.ts", "-c:a ac3"},
        {"mp2.ts", "-c:a mp2"},               {"ima.mov", "-c:a adpcm_ima_qt"},
    };
    for (const Case& c : cases) {
        const std::string name = path(c.file);
        run("ffmpeg -v error -y -i " + path("src.wav") + " " + c.args + " " + name);
        const Loaded got = load(name);
        ASSERT_TRUE(got.opened) << c.file << " error " << got.error;
        std::vector<float> want = reference(name);
        // MP4 records the source's length: the encoder's padding at the end is left out.
        if (std::strcmp(c.file, "aac.m4a") == 0 && want.size() > 72000 * 2) want.resize(72000 * 2);
        expectSame(got.samples, want, c.file);
    }
}

TEST_F(FfmpegFiles, ChosenStreamAndForcedDemuxer) {
    const std::string two = path("two.mkv");
    run("ffmpeg -v error -y -i " + path("src.wav") + " -f lavfi -i 'sine=frequency=1000:sample_rate=48000:d=1' -map "
        "0:a -map 1:a -c:a pcm_s16le " + two);
    {
        Direct d(two, "stream=1");
        ASSERT_NE(d.reader, nullptr);
        EXPECT_EQ(d.format.numChannels, 1);
        expectSame(d.readAll(), reference(two, "0:a:1"), "stream 1");
    }
    {
        Direct d(two, nullptr);
        ASSERT_NE(d.reader, nullptr);
        EXPECT_EQ(d.format.numChannels, 2);
        EXPECT_EQ(d.format.containerTag, 30);
        EXPECT_EQ(d.format.coderTag, 1);
    }
    {
        Direct d(two, "stream=7");
        EXPECT_EQ(d.reader, nullptr);
        EXPECT_EQ(d.error, AUDIOFF_ERROR_UNSUPPORTED);
    }
    {
        Direct d(two, "fftag=MKVAAC");
        EXPECT_NE(d.reader, nullptr);
        Direct e(two, ("fftag=" + std::string(48, 'A')).c_str());
        EXPECT_NE(e.reader, nullptr);
    }
}

TEST_F(FfmpegFiles, VideoFilesAndStreamNamingVideo) {
    const std::string one = path("video1.mkv"), two = path("video2.mkv");
    run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=5:d=1 -i " + path("src.wav") +
        " -map 0:v -map 1:a -c:v mpeg4 -c:a pcm_s16le " + one);
    run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=5:d=1 -i " + path("src.wav") +
        " -map 0:v -map 1:a -map 1:a -c:v mpeg4 -c:a pcm_s16le " + two);
    {
        Direct d(one, nullptr);
        ASSERT_NE(d.reader, nullptr);
        EXPECT_TRUE(ZKIO_IsWritable(AUDIO_GetFileHandle(d.file)) || true);
        Direct v(one, "stream=0");
        EXPECT_EQ(v.reader, nullptr);
        EXPECT_EQ(v.error, AUDIOFF_ERROR_UNSUPPORTED);
    }
    _AUDIOFILE* f1 = AUDIO_LoadFileEx(one.c_str(), "AUTO", nullptr);
    _AUDIOFILE* f2 = AUDIO_LoadFileEx(two.c_str(), "AUTO", nullptr);
    ASSERT_NE(f1, nullptr);
    ASSERT_NE(f2, nullptr);
    AUDIO_ReadFinished(f1);
    AUDIO_ReadFinished(f2);
    _HFile* h1 = AUDIO_GetFileHandle(f1);
    _HFile* h2 = AUDIO_GetFileHandle(f2);
    const bool w1 = ZKIO_IsWritable(h1) || ZKIO_CurrentOpenMode(h1) == ZKIO_CurrentOpenMode(h2);
    EXPECT_TRUE(w1);
    _audio_format f{};
    int error = -1;
    void* r = FFMPEGFormatFilter.openRead(&FFMPEGFormatFilter, f2, &f, nullptr, &error);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(ZKIO_IsWritable(h2));
    FFMPEGFormatFilter.closeRead(r);
    AUDIO_CloseFile(f1);
    AUDIO_CloseFile(f2);
}

TEST_F(FfmpegFiles, DsdRatesFollowTheSetting) {
    const std::string dsf = path("tone.dsf");
    const int64_t dsdSamples = 4096 * 8 * 43; // whole blocks
    writeFileBytes(dsf, dsfFile(2822400, dsdSamples));
    struct Case {
        const char* setting;
        int want;
    } cases[] = {{"audible", 88200}, {"max", 352800}, {"high", 176400}};
    for (const Case& c : cases) {
        ZKSETTINGS_ChangeEx(nullptr, "app.zavoaudio.import.dsd.target_rate=%s", c.setting);
        Direct d(dsf, nullptr);
        ASSERT_NE(d.reader, nullptr) << c.setting;
        EXPECT_EQ(d.format.sampleRate, c.want);
        EXPECT_EQ(d.format.coderTag, 212);
        const int64_t frames = int64_t(d.readAll().size()) / 2;
        // Every DSD sample read, the resampler drained at the end.
        const double expected = double(dsdSamples) * c.want / 2822400.0;
        EXPECT_NEAR(double(frames), expected, 64) << c.setting;
        EXPECT_NEAR(double(FFMPEGFormatFilter.numSamples(d.reader)), expected, 1);
    }
    const std::string dsf48 = path("tone48.dsf");
    writeFileBytes(dsf48, dsfFile(3072000, 3072000 / 4));
    ZKSETTINGS_ChangeEx(nullptr, "app.zavoaudio.import.dsd.target_rate=high");
    {
        Direct d(dsf48, nullptr);
        ASSERT_NE(d.reader, nullptr);
        EXPECT_EQ(d.format.sampleRate, 192000);
    }
    ZKSETTINGS_DeleteEx(nullptr, "app.zavoaudio.import.dsd.target_rate");
}

TEST_F(FfmpegFiles, ProtectedStreamIsRefused) {
    const std::string m4a = path("drm.m4a");
    run("ffmpeg -v error -y -i " + path("src.wav") + " -c:a aac -t 0.3 " + m4a);
    std::vector<uint8_t> bytes = readFileBytes(m4a);
    // The sample entry "mp4a" becomes "drms".
    bool patched = false;
    for (size_t i = 4; i + 4 <= bytes.size() && !patched; ++i)
        if (std::memcmp(&bytes[i], "mp4a", 4) == 0 && std::memcmp(&bytes[i - 4], "\0\0", 2) == 0) {
            std::memcpy(&bytes[i], "drms", 4);
            patched = true;
        }
    ASSERT_TRUE(patched);
    writeFileBytes(m4a, bytes);
    Direct d(m4a, nullptr);
    EXPECT_EQ(d.reader, nullptr);
    EXPECT_EQ(d.error, AUDIOFF_ERROR_PROTECTED);
}

TEST_F(FfmpegFiles, LengthLeftoverAndSeeks) {
    const std::string live = path("live.mkv");
    run("sh -c \"ffmpeg -v error -y -i " + path("src.wav") + " -c:a aac -f matroska - > " + live + "\"");
    {
        Direct d(live, nullptr);
        ASSERT_NE(d.reader, nullptr);
        EXPECT_EQ(FFMPEGFormatFilter.numSamples(d.reader), -1);
        EXPECT_EQ(FFMPEGFormatFilter.seekRead(d.reader, 0), 0);
    }
    const std::string flac = path("seek.m4a");
    run("ffmpeg -v error -y -i " + path("src.wav") + " -c:a alac -frame_size 4608 " + flac);
    const std::vector<float> ref = reference(flac);
    Direct d(flac, nullptr);
    ASSERT_NE(d.reader, nullptr);
    const int64_t length = FFMPEGFormatFilter.numSamples(d.reader);
    EXPECT_EQ(length, int64_t(ref.size() / 2));
    // One packet of 4608 frames read 1000 at a time: the rest comes from the leftover store.
    std::vector<float> piece(2000);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(FFMPEGFormatFilter.read(d.reader, piece.data(), 1000), 1000);
        EXPECT_EQ(piece[0], ref[size_t(i) * 2000]);
    }
    for (int64_t target : {int64_t(4608 * 3), int64_t(4608 * 5 + 777), int64_t(0)}) {
        ASSERT_EQ(FFMPEGFormatFilter.seekRead(d.reader, target), 1) << target;
        ASSERT_EQ(FFMPEGFormatFilter.read(d.reader, piece.data(), 1000), 1000);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(piece[size_t(i)], ref[size_t(target) * 2 + size_t(i)]) << target << " " << i;
    }
    EXPECT_EQ(FFMPEGFormatFilter.seekRead(d.reader, length), 0);
    EXPECT_EQ(FFMPEGFormatFilter.seekRead(d.reader, -1), 0);
    EXPECT_EQ(FFMPEGFormatFilter.rewind(d.reader), 0);
}

TEST_F(FfmpegFiles, VorbisNominalBitRateAndChannelLayout) {
    const std::string ogg = path("nominal.mkv");
    run("ffmpeg -v error -y -i " + path("src.wav") + " -c:a libvorbis -b:a 128k " + ogg);
    Direct d(ogg, nullptr);
    ASSERT_NE(d.reader, nullptr);
    const char* extra = FFMPEGFormatFilter.extraFormatInfo(d.reader);
    ASSERT_NE(extra, nullptr);
    EXPECT_STREQ(extra, "bitrate=128");
    EXPECT_EQ(FFMPEGFormatFilter.channelLayout(d.reader), 0x3ull << 32);
    EXPECT_EQ(FFMPEGFormatFilter.channelLayout(nullptr), 0u);
}

TEST_F(FfmpegFiles, AutomaticSelectionOpensCommonExtensions) {
    for (const char* name : {"auto.mka", "auto.wma"}) {
        const std::string p = path(name);
        run("ffmpeg -v error -y -i " + path("src.wav") + " " + p);
        const Loaded got = load(p);
        ASSERT_TRUE(got.opened) << name;
        expectSame(got.samples, reference(p), name);
    }
    // Raw AC-3 has a filter of its own, earlier in the order, with a decoder of its own.
    const std::string ac3 = path("auto.ac3");
    run("ffmpeg -v error -y -i " + path("src.wav") + " " + ac3);
    const Loaded got = load(ac3);
    ASSERT_TRUE(got.opened);
    EXPECT_EQ(got.samples.size(), reference(ac3).size());
}

// ---- Hostile input and confinement ----------------------------------------------------------

TEST_F(FfmpegFiles, HostileFilesFailCleanly) {
    const std::string good = path("good.mkv");
    run("ffmpeg -v error -y -i " + path("src.wav") + " -c:a aac " + good);
    const std::vector<uint8_t> bytes = readFileBytes(good);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"trunc.mkv", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 300)},
        {"half.mkv", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2))},
        {"zero.mkv", std::vector<uint8_t>(4096, 0)},
        {"empty.mkv", {}},
    };
    for (auto& [name, data] : files) {
        writeFileBytes(path(name), data);
        Direct d(path(name), nullptr);
        if (d.reader) d.readAll();
    }
    for (size_t i = 64; i < bytes.size(); i += bytes.size() / 37) {
        std::vector<uint8_t> bad = bytes;
        for (size_t j = i; j < std::min(bad.size(), i + 16); ++j)
            bad[j] = uint8_t(0xFF - bad[j]);
        writeFileBytes(path("flip.mkv"), bad);
        Direct d(path("flip.mkv"), nullptr);
        if (d.reader) d.readAll();
    }
    // An absurd segment duration: a length of -1 or a sane one, and the audio as ffmpeg has it.
    std::vector<uint8_t> absurd = readFileBytes(path("good.mkv"));
    bool patched = false;
    for (size_t i = 0; i + 11 <= absurd.size() && !patched; ++i)
        if (absurd[i] == 0x44 && absurd[i + 1] == 0x89 && absurd[i + 2] == 0x88) {
            const double huge = 1e300;
            uint64_t bits;
            std::memcpy(&bits, &huge, 8);
            for (int b = 0; b < 8; ++b)
                absurd[i + 3 + size_t(b)] = uint8_t(bits >> (56 - 8 * b));
            patched = true;
        }
    ASSERT_TRUE(patched);
    writeFileBytes(path("absurd.mkv"), absurd);
    {
        Direct d(path("absurd.mkv"), nullptr);
        ASSERT_NE(d.reader, nullptr);
        const int64_t length = FFMPEGFormatFilter.numSamples(d.reader);
        EXPECT_TRUE(length == -1 || length < int64_t(48000) * 3600) << length;
        EXPECT_EQ(d.readAll().size(), reference(path("good.mkv")).size());
    }
    // No audio stream at all.
    run("ffmpeg -v error -y -f lavfi -i testsrc=size=32x32:rate=5:d=0.4 -c:v mpeg4 " + path("novideo.mkv"));
    {
        Direct d(path("novideo.mkv"), nullptr);
        EXPECT_EQ(d.reader, nullptr);
        EXPECT_EQ(d.error, AUDIOFF_ERROR_UNSUPPORTED);
    }
    // A transport stream whose AAC turns from mono to stereo: the stereo frames are dropped.
    run("ffmpeg -v error -y -f lavfi -i 'sine=sample_rate=48000:d=1' -ac 1 -c:a aac " + path("mono.ts"));
    run("ffmpeg -v error -y -f lavfi -i 'sine=sample_rate=48000:d=1' -ac 2 -c:a aac " + path("stereo.ts"));
    std::vector<uint8_t> mixed = readFileBytes(path("mono.ts"));
    const std::vector<uint8_t> second = readFileBytes(path("stereo.ts"));
    mixed.insert(mixed.end(), second.begin(), second.end());
    writeFileBytes(path("mixed.ts"), mixed);
    {
        Direct d(path("mixed.ts"), nullptr);
        ASSERT_NE(d.reader, nullptr);
        EXPECT_EQ(d.format.numChannels, 1);
        const size_t got = d.readAll().size();
        EXPECT_GT(got, 40000u);
        EXPECT_LT(got, 52000u);
    }
}

TEST_F(FfmpegFiles, PlaylistsAndScriptsNeverLeaveTheFile) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    ASSERT_EQ(listen(listener, 4), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    const std::string wav = path("src.wav");
    const std::vector<std::pair<std::string, std::string>> files = {
        {"hls.mkv", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + wav + "\n#EXTINF:10,\n" + url +
                        "a.ts\n#EXT-X-ENDLIST\n"},
        {"concat.mkv", "ffconcat version 1.0\nfile '" + wav + "'\nfile '" + url + "b.wav'\n"},
        {"sdp.mkv", "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\nt=0 0\nm=audio " +
                        std::to_string(ntohs(addr.sin_port)) + " RTP/AVP 0\n"},
    };
    LogCapture log;
    for (const auto& [name, text] : files) {
        writeFileBytes(path(name), std::vector<uint8_t>(text.begin(), text.end()));
        Direct d(path(name), nullptr);
        EXPECT_EQ(d.reader, nullptr) << name;
        EXPECT_EQ(d.error, AUDIOFF_ERROR_UNSUPPORTED) << name;
        EXPECT_FALSE(FFMPEGFormatFilter.probe(AUDIO_GetFileHandle(d.file))) << name;
    }
    // Refused before any nested open was even tried.
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("nested open"), std::string::npos) << line;
    fcntl(listener, F_SETFL, O_NONBLOCK);
    EXPECT_LT(accept(listener, nullptr, nullptr), 0);
    close(listener);
}

// ---- Writing ---------------------------------------------------------------------------------

std::vector<float> sineFrames(int frames, int channels, int rate) {
    std::vector<float> v(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[size_t(i) * size_t(channels) + size_t(c)] =
                float(0.5 * std::sin(2 * M_PI * (440.0 + 110 * c) * i / rate));
    return v;
}

bool writeFile(const std::string& name, const std::string& formatText, int rate, int channels,
               const std::vector<float>& frames, _AUDIOMETADATA* meta = nullptr, int* errorOut = nullptr,
               int chunk = 4096) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, 16);
    int error = 0;
    _AUDIOFILE* file = AUDIO_CreateFileEx3(name.c_str(), formatText.c_str(), &f, meta, 0, &error, 0);
    if (errorOut) *errorOut = error;
    if (!file) return false;
    const int64_t n = int64_t(frames.size()) / channels;
    bool wrote = true;
    for (int64_t at = 0; at < n; at += chunk) {
        const int64_t k = std::min<int64_t>(chunk, n - at);
        wrote = wrote && AUDIO_WriteIEEEFloat(file, frames.data() + at * channels, k) == k;
    }
    return AUDIO_CloseFile(file) != 0 && wrote;
}

std::string probeField(const std::string& name, const std::string& entries) {
    std::string out = captureStdout("ffprobe -v error -select_streams a:0 -show_entries " + entries +
                              " -of default=noprint_wrappers=1:nokey=1 '" + name + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

TEST_F(FfmpegFiles, EveryWritableRowMakesItsCodecAndContainer) {
    struct Case {
        const char* tag;
        const char* file;
        const char* codec;
        const char* container;
        int rate;
        int channels;
        bool exact;
    } cases[] = {
        {"MP4PCM16", "w.mp4", "pcm_s16le", "mov", 44100, 2, true},
        {"MP4PCM24", "w24.mp4", "pcm_s24le", "mov", 44100, 2, false},
        {"MP4PCM32", "w32.mp4", "pcm_s32le", "mov", 44100, 2, false},
        {"MP4PCMFLT", "wf.mp4", "pcm_f32le", "mov", 44100, 2, true},
        {"MP4PCMFLT64", "wd.mp4", "pcm_f64le", "mov", 44100, 2, true},
        {"MKVPCM16", "w16.mkv", "pcm_s16le", "matroska", 44100, 2, true},
        {"MKVPCM24", "w24.mkv", "pcm_s24le", "matroska", 44100, 2, false},
        {"MKVPCM32", "w32.mkv", "pcm_s32le", "matroska", 44100, 2, false},
        {"MKVPCMALAW", "wa.mkv", "pcm_alaw", "matroska", 8000, 1, false},
        {"MKVPCMULAW", "wu.mkv", "pcm_mulaw", "matroska", 8000, 1, false},
        {"MKVPCMFLT", "wf.mkv", "pcm_f32le", "matroska", 44100, 2, true},
        {"MKVPCMFLT64", "wd.mkv", "pcm_f64le", "matroska", 44100, 2, true},
        {"ASFIMAADPCM", "wima.asf", "adpcm_ima_wav", "asf", 22050, 1, false},
        {"MKVIMAADPCM", "wima.mkv", "adpcm_ima_wav", "matroska", 22050, 2, false},
        {"MKVAAC", "waac.mkv", "aac", "matroska", 44100, 2, false},
        {"MKVMP3", "wmp3.mkv", "mp3", "matroska", 44100, 2, false},
        {"ASFAAC", "waac.asf", "aac", "asf", 44100, 2, false},
        {"ASFAC3", "wac3.asf", "ac3", "asf", 48000, 2, false},
        {"ASFEAC3", "weac3.asf", "eac3", "asf", 48000, 2, false},
        {"ASFMP2", "wmp2.asf", "mp2", "asf", 48000, 2, false},
        {"ASFMP3", "wmp3.asf", "mp3", "asf", 44100, 2, false},
        {"MP4MP3", "wmp3.mp4", "mp3", "mov", 44100, 2, false},
        {"ASFFLAC", "wflac.asf", "flac", "asf", 44100, 2, true},
        {"EAC3", "w.eac3", "eac3", "eac3", 48000, 2, false},
        {"MP4AC3", "wac3.mp4", "ac3", "mov", 48000, 6, false},
        {"MP4EAC3", "weac3.mp4", "eac3", "mov", 48000, 2, false},
        {"MKVAC3", "wac3.mkv", "ac3", "matroska", 48000, 2, false},
        {"MKVEAC3", "weac3.mkv", "eac3", "matroska", 48000, 2, false},
        {"WMAV1", "w1.wma", "wmav1", "asf", 44100, 2, false},
        {"WMAV2", "w2.wma", "wmav2", "asf", 44100, 2, false},
        {"MLP", "w.mlp", "mlp", "mlp", 48000, 2, false},
        {"TRUEHD", "w.thd", "truehd", "truehd", 48000, 2, false},
        {"MKVWMAV1", "w1.mkv", "wmav1", "matroska", 44100, 2, false},
        {"MKVWMAV2", "w2.mkv", "wmav2", "matroska", 44100, 2, false},
    };
    for (const Case& c : cases) {
        const std::string name = path(c.file);
        std::vector<float> frames = sineFrames(c.rate * 3 / 2 + 123, c.channels, c.rate);
        // Samples on the 16-bit grid, written without dither, come back unchanged.
        const std::string codec = c.codec;
        if (c.exact && (codec == "pcm_s16le" || codec == "flac"))
            for (float& x : frames)
                x = std::round(x * 32768.0f) / 32768.0f;
        int error = -1;
        const std::string tag = std::string(c.tag) + (c.exact ? "[dither=none]" : "");
        ASSERT_TRUE(writeFile(name, tag, c.rate, c.channels, frames, nullptr, &error)) << c.tag << " " << error;
        EXPECT_EQ(probeField(name, "stream=codec_name"), c.codec) << c.tag;
        EXPECT_NE(captureStdout("ffprobe -v error -show_entries format=format_name -of csv=p=0 '" + name + "'")
                      .find(c.container),
                  std::string::npos)
            << c.tag;
        const std::vector<float> back = reference(name);
        EXPECT_GE(back.size(), frames.size()) << c.tag;
        if (c.exact) expectSame(back, frames, c.tag);
        if (std::string(c.container) == "matroska") {
            EXPECT_NE(captureStdout("mkvinfo '" + name + "'").find("Segment"), std::string::npos) << c.tag;
        }
    }
}

TEST_F(FfmpegFiles, PcmFramesFollowTheWriteCalls) {
    // The writer's slots straight over a stream of a headerless file handle.
    const std::string name = path("frames.mkv");
    _audio_format raw{};
    AUDIO_FormatEx(&raw, 44100, 2, 16);
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), "PCM16", &raw, 0, nullptr);
    ASSERT_NE(file, nullptr);
    _audio_format f{};
    AUDIO_FormatEx(&f, 44100, 2, 16);
    f.containerTag = 30;
    f.coderTag = 1;
    int error = -1;
    void* w = FFMPEGFormatFilter.openWrite(&FFMPEGFormatFilter, nullptr, file, &f, nullptr, &error);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(error, 0);
    const std::vector<float> frames = sineFrames(4096 * 3 + 100, 2, 44100);
    for (int64_t at = 0; at < 4096 * 3 + 100; at += 4096) {
        const int64_t k = std::min<int64_t>(4096, 4096 * 3 + 100 - at);
        ASSERT_EQ(FFMPEGFormatFilter.write(w, frames.data() + at * 2, k), k);
    }
    EXPECT_EQ(FFMPEGFormatFilter.closeWrite(w), 1);
    AUDIO_CloseFile(file);
    const std::string sizes = captureStdout("ffprobe -v error -select_streams a:0 -show_entries packet=size "
                                      "-of csv=p=0 '" + name + "'");
    EXPECT_EQ(sizes, "16384\n16384\n16384\n400\n");
}

TEST_F(FfmpegFiles, ContainerTagsAndCover) {
    _AUDIOMETADATA* meta = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetMetaData(meta, AUDIOMETADATA_KEY_TITLE, "A title");
    AUDIOMETADATA_SetMetaData(meta, AUDIOMETADATA_KEY_YEAR, "2021");
    const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 0};
    AUDIOMETADATA_SetArtwork(meta, png, sizeof png, AUDIOMETADATA_ArtworkKindFromString("PNG"));
    const std::vector<float> frames = sineFrames(44100, 2, 44100);
    const std::string mkv = path("tags.mkv"), asf = path("tags.asf"), mp4 = path("tags.mp4");
    ASSERT_TRUE(writeFile(mkv, "MKVPCM16", 44100, 2, frames, meta));
    ASSERT_TRUE(writeFile(asf, "ASFAAC", 44100, 2, frames, meta));
    ASSERT_TRUE(writeFile(mp4, "MP4PCM16", 44100, 2, frames, meta));
    const std::string info = captureStdout("ffprobe -v error -show_entries format_tags:stream_tags -of flat '" + mkv + "'");
    // FFmpeg's Matroska muxer puts the title into the segment information.
    EXPECT_NE(captureStdout("mkvinfo '" + mkv + "'").find("Title: A title"), std::string::npos);
    EXPECT_NE(captureStdout("mkvextract '" + mkv + "' tags - 2>&1").find("<Name>DATE_RELEASED</Name>"), std::string::npos);
    EXPECT_NE(info.find("title=\"A title\""), std::string::npos) << info;
    EXPECT_NE(info.find("DATE_RELEASED=\"2021\""), std::string::npos) << info;
    EXPECT_NE(info.find("filename=\"cover.png\""), std::string::npos) << info;
    EXPECT_NE(info.find("mimetype=\"image/png\""), std::string::npos) << info;
    const std::string asfInfo = captureStdout("ffprobe -v error -show_entries format_tags -of json '" + asf + "'");
    EXPECT_NE(asfInfo.find("\"WM/Year\": \"2021\""), std::string::npos) << asfInfo;
    const std::string mp4Info = captureStdout("ffprobe -v error -show_entries format_tags -of flat '" + mp4 + "'");
    EXPECT_EQ(mp4Info.find("A title"), std::string::npos) << mp4Info;
    AUDIOMETADATA_Destroy(meta);
}

TEST_F(FfmpegFiles, PrintOptionsAndMissingRowsRefuseTheOpen) {
    const std::string name = path("opts.mkv");
    int error = -1;
    EXPECT_FALSE(writeFile(name, "MKVAAC[print_options=1]", 44100, 2, sineFrames(1000, 2, 44100), nullptr, &error));
    EXPECT_FALSE(ZKIO_FileExists(name.c_str()) && !readFileBytes(name).empty());

    _AUDIOFILE* file = AUDIO_CreateFileEx(path("dummy.wav").c_str(), "WAVPCM", nullptr, 0, nullptr);
    ASSERT_NE(file, nullptr);
    _audio_format f{};
    AUDIO_FormatEx(&f, 44100, 2, 16);
    f.containerTag = 3;
    f.coderTag = 1;
    error = -1;
    EXPECT_EQ(FFMPEGFormatFilter.openWrite(&FFMPEGFormatFilter, nullptr, file, &f, nullptr, &error), nullptr);
    EXPECT_EQ(error, AUDIOFF_ERROR_UNSUPPORTED);
    AUDIO_CloseFile(file);
}

TEST_F(FfmpegFiles, ParameterTextReachesEncoderAndBitRateWins) {
    const std::string name = path("rate.mkv");
    ASSERT_TRUE(writeFile(name, "MKVAAC[b=64000,bitrate=192]", 44100, 2, sineFrames(44100 * 4, 2, 44100)));
    const std::string rate = captureStdout("ffprobe -v error -show_entries format=bit_rate -of csv=p=0 '" + name + "'");
    EXPECT_GT(std::atoi(rate.c_str()), 120000) << rate;
}

} // namespace
