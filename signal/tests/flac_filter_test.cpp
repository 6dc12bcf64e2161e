// FLAC files: flac's files (native, Ogg, ID3-prefixed) read sample-exact against flac -d, ours
// pass flac -t and decode to the source bits, the encoder parameters, and hostile headers.
#include "support/file_fixtures.h"
#include "support/loaded_audio.h"
#include "support/tool_commands.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_flac.h"
#include "zavosignal/audio_metadata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool save(const std::string& name, const char* formatText, int rate, int channels, int bits,
          const std::vector<float>& frames) {
    _audio_format f{};
    AUDIO_FormatEx(&f, rate, channels, bits);
    f.coderTag = 1;
    int err = 0;
    _AUDIOFILE* file = AUDIO_CreateFileEx(name.c_str(), formatText, &f, 0, &err);
    if (!file) return false;
    const int64_t n = int64_t(frames.size()) / channels;
    const bool wrote = AUDIO_WriteIEEEFloat(file, frames.data(), n) == n;
    return AUDIO_CloseFile(file) != 0 && wrote;
}

// Samples on the grid of the given width, so a lossless path returns them exactly.
std::vector<float> gridTone(int frames, int channels, int bits) {
    std::vector<float> v(size_t(frames) * size_t(channels));
    const double full = double(int64_t(1) << (bits - 1));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[size_t(i) * channels + c] =
                float(std::round(0.6 * full * std::sin(0.013 * (c + 1) * i + 0.0001 * i * (i % 7))) / full);
    return v;
}

bool probeFile(const _sAUDIOFormatFilter& filter, const std::string& name) {
    _HFile* s = ZKIO_Open(name.c_str(), "r");
    if (!s) return false;
    const bool ok = filter.probe(s);
    ZKIO_CloseFile(s);
    return ok;
}

std::vector<uint8_t> blockHeader(bool last, int type, uint32_t length) {
    return {uint8_t((last ? 0x80 : 0) | type), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
}

class FlacFiles : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new ScratchDir;
        run("sox -n -r 44100 -c 2 -b 16 " + p("s16.wav") + " synth 1.2 sine 440 sine 660 gain -3");
        run("sox -n -r 48000 -c 1 -b 24 " + p("m24.wav") + " synth 0.8 sine 300 gain -2");
        run("sox -n -r 32000 -c 8 -b 16 " + p("c8.wav") +
            " synth 0.5 sine 200 sine 300 sine 400 sine 500 sine 600 sine 700 sine 800 sine 900 gain -6");
        run("flac -s -f -5 " + p("s16.wav") + " -o " + p("s16.flac"));
        run("flac -s -f -8 --no-seektable " + p("s16.wav") + " -o " + p("s16_8.flac"));
        run("flac -s -f " + p("m24.wav") + " -o " + p("m24.flac"));
        run("flac -s -f --channel-map=none " + p("c8.wav") + " -o " + p("c8.flac"));
        run("flac -s -f --ogg " + p("s16.wav") + " -o " + p("s16.oga"));
        // An ID3v2 tag of 20 bytes before the stream.
        std::vector<uint8_t> id3 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const std::vector<uint8_t> body = readFileBytes(p("s16.flac"));
        id3.insert(id3.end(), body.begin(), body.end());
        writeFileBytes(p("id3.flac"), id3);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static std::string p(const char* n) { return dir->path(n); }
    static std::string p(const std::string& n) { return dir->path(n.c_str()); }
    static ScratchDir* dir;
};

ScratchDir* FlacFiles::dir = nullptr;

TEST_F(FlacFiles, FlacFilesReadSampleExactAgainstTheDecoder) {
    const struct {
        const char* file;
        const char* wav;
        int bits;
        int channels;
        uint16_t container;
    } cases[] = {{"s16.flac", "s16.wav", 16, 2, 19},  {"s16_8.flac", "s16.wav", 16, 2, 19},
                 {"m24.flac", "m24.wav", 24, 1, 19},  {"c8.flac", "c8.wav", 16, 8, 19},
                 {"s16.oga", "s16.wav", 16, 2, 16},   {"id3.flac", "s16.wav", 16, 2, 19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string decoded = p(std::string(c.file) + ".dec.wav");
        run(std::string("flac -s -d -f ") + (std::string(c.file).find(".oga") != std::string::npos ? "--ogg " : "") +
            p(c.file) + " -o " + decoded);
        const LoadedAudio ours = load(p(c.file));
        const LoadedAudio ref = load(decoded);
        const LoadedAudio source = load(p(c.wav));
        ASSERT_TRUE(ours.opened);
        ASSERT_TRUE(ref.opened);
        EXPECT_EQ(ours.format.bitsPerSample, c.bits);
        EXPECT_EQ(ours.format.numChannels, c.channels);
        EXPECT_EQ(ours.format.containerTag, c.container);
        EXPECT_EQ(ours.format.coderTag, 97);
        ASSERT_EQ(ours.samples.size(), ref.samples.size());
        EXPECT_TRUE(ours.samples == ref.samples);
        EXPECT_TRUE(ours.samples == source.samples);
        EXPECT_EQ(ours.length * c.channels, int64_t(ours.samples.size()));
    }
}

TEST_F(FlacFiles, ProbesFollowTheBlockChain) {
    EXPECT_TRUE(probeFile(FLACFormatFilter, p("s16.flac")));
    EXPECT_TRUE(probeFile(FLACFormatFilter, p("id3.flac")));
    EXPECT_FALSE(probeFile(FLACFormatFilter, p("s16.oga")));
    EXPECT_TRUE(probeFile(OGGFLACFormatFilter, p("s16.oga")));
    EXPECT_FALSE(probeFile(OGGFLACFormatFilter, p("s16.flac")));

    const std::vector<uint8_t> flac = readFileBytes(p("s16.flac"));
    const std::vector<uint8_t> info(flac.begin() + 8, flac.begin() + 42);
    auto make = [&](const std::vector<std::vector<uint8_t>>& parts, const char* name) {
        std::vector<uint8_t> out = {'f', 'L', 'a', 'C'};
        for (const auto& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        writeFileBytes(p(name), out);
        return p(name);
    };
    const std::vector<uint8_t> picture(40, 0);
    // A picture first, then the stream information.
    EXPECT_TRUE(probeFile(FLACFormatFilter,
                          make({blockHeader(false, 6, 40), picture, blockHeader(true, 0, 34), info}, "pic.flac")));
    // A lone comment block marked last.
    EXPECT_FALSE(probeFile(FLACFormatFilter, make({blockHeader(true, 4, 8), std::vector<uint8_t>(8, 0)}, "vc.flac")));
    // Stream information of another length.
    EXPECT_FALSE(probeFile(FLACFormatFilter, make({blockHeader(true, 0, 33), info}, "short.flac")));
    // A block running past the end.
    EXPECT_FALSE(probeFile(FLACFormatFilter, make({blockHeader(false, 6, 0xffffff), picture}, "past.flac")));
    // An ID3 size byte with its top bit set.
    std::vector<uint8_t> id3 = readFileBytes(p("id3.flac"));
    id3[7] = 0x80;
    writeFileBytes(p("badid3.flac"), id3);
    EXPECT_FALSE(probeFile(FLACFormatFilter, p("badid3.flac")));
}

TEST_F(FlacFiles, OursPassTheToolAndDecodeToTheSourceBits) {
    const struct {
        const char* format;
        const char* name;
        int channels;
        int bits;
        bool ogg;
    } cases[] = {{"FLAC[dither=no]", "o16.flac", 2, 16, false},
                 {"FLAC[dither=no]", "o24.flac", 1, 24, false},
                 {"FLAC[dither=no,compression_level=8]", "o8.flac", 6, 16, false},
                 {"OGGFLAC[dither=no]", "o16.oga", 2, 16, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> source = gridTone(30000, c.channels, c.bits);
        ASSERT_TRUE(save(p(c.name), c.format, 44100, c.channels, c.bits, source));
        const std::string ogg = c.ogg ? "--ogg " : "";
        run("flac -s -t " + ogg + p(c.name));
        const std::string decoded = p(std::string(c.name) + ".wav");
        run("flac -s -d -f " + ogg + p(c.name) + " -o " + decoded);
        const LoadedAudio ref = load(decoded);
        ASSERT_TRUE(ref.opened);
        EXPECT_EQ(ref.format.bitsPerSample, c.bits);
        EXPECT_TRUE(ref.samples == source);
        const LoadedAudio ours = load(p(c.name));
        EXPECT_TRUE(ours.samples == source);
    }
}

TEST_F(FlacFiles, EncoderParametersShapeTheFile) {
    const std::vector<float> source = gridTone(20000, 2, 24);
    const struct {
        const char* format;
        const char* name;
        int bits;
    } cases[] = {{"FLAC16", "t16.flac", 16},
                 {"FLAC[flac_bps=18]", "b18.flac", 20},
                 {"FLAC[compression_level=12]", "l12.flac", 24},
                 {"FLAC[num_threads=4]", "th4.flac", 24},
                 {"FLAC[metadata_size=3000,padding_length=1096]", "pad.flac", 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(save(p(c.name), c.format, 48000, 2, 24, source));
        run("flac -s -t " + p(c.name));
        EXPECT_EQ(std::atoi(capture("metaflac --show-bps " + p(c.name)).c_str()), c.bits);
    }
    // The 16-bit file stays within the dither's bound of the 24-bit source.
    const LoadedAudio t16 = load(p("t16.flac"));
    ASSERT_EQ(t16.samples.size(), source.size());
    float worst = 0;
    for (size_t i = 0; i < source.size(); ++i)
        worst = std::max(worst, std::fabs(t16.samples[i] - source[i]));
    EXPECT_LE(worst, 2.0f / 32768.0f);
    EXPECT_NE(capture("metaflac --list --block-type=PADDING " + p("pad.flac")).find("length: 4096"),
              std::string::npos);
}

TEST_F(FlacFiles, HostileStreamsFailCleanly) {
    const std::vector<uint8_t> good = readFileBytes(p("s16.flac"));
    // Sample rate 0 in the stream information.
    std::vector<uint8_t> rate0 = good;
    rate0[18] = 0;
    rate0[19] = 0;
    rate0[20] &= 0x0f;
    writeFileBytes(p("rate0.flac"), rate0);
    EXPECT_FALSE(load(p("rate0.flac"), "FLAC").opened);
    // Frames replaced by noise: the open succeeds, reading ends without a hang.
    std::vector<uint8_t> noisy = good;
    uint32_t x = 12345;
    for (size_t i = good.size() / 3; i < noisy.size(); ++i) {
        x = x * 1103515245u + 12345u;
        noisy[i] = uint8_t(x >> 16);
    }
    writeFileBytes(p("noisy.flac"), noisy);
    const LoadedAudio n = load(p("noisy.flac"), "FLAC");
    if (n.opened) {
        EXPECT_LT(n.samples.size(), size_t(1.2 * 44100 * 2) + 1);
    }
    // Cut after the header blocks.
    writeFileBytes(p("cut.flac"), std::vector<uint8_t>(good.begin(), good.begin() + 60));
    const LoadedAudio cut = load(p("cut.flac"), "FLAC");
    EXPECT_TRUE(cut.samples.empty());
    // An Ogg FLAC stream whose first packet is broken.
    std::vector<uint8_t> ogg = readFileBytes(p("s16.oga"));
    ogg[28 + 9] ^= 0xff;
    ogg[28 + 13] ^= 0xff;
    writeFileBytes(p("broken.oga"), ogg);
    EXPECT_FALSE(load(p("broken.oga"), "OGGFLAC").opened);
}

TEST_F(FlacFiles, SeekingAndLengthFollowTheStream) {
    const LoadedAudio whole = load(p("s16.flac"));
    ASSERT_TRUE(whole.opened);
    int error = 0;
    _AUDIOFILE* file = AUDIO_LoadFileEx(p("s16.flac").c_str(), "AUTO[io-readahead=0]", &error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(AUDIO_Length(file), 52920);
    AUDIO_CloseFile(file);
    const LoadedAudio tail = load(p("s16.flac"), "AUTO[audio-samples-offset=40000]");
    ASSERT_TRUE(tail.opened);
    ASSERT_EQ(tail.samples.size(), whole.samples.size() - 80000);
    EXPECT_TRUE(std::equal(tail.samples.begin(), tail.samples.end(), whole.samples.begin() + 80000));
}

// Image bytes of each kind: a signature and some filler.
std::vector<uint8_t> image(const char* signature, size_t n, uint8_t fill) {
    std::vector<uint8_t> v(signature, signature + std::strlen(signature));
    v.resize(std::max(n, v.size()), fill);
    return v;
}

std::vector<uint8_t> artworkOf(_AUDIOMETADATA* m, int* kind) {
    int64_t length = 0;
    const void* art = m && AUDIOMETADATA_HasArtwork(m) ? AUDIOMETADATA_GetArtwork(m, &length, kind) : nullptr;
    if (!art) return {};
    return std::vector<uint8_t>(static_cast<const uint8_t*>(art), static_cast<const uint8_t*>(art) + length);
}

class FlacTags : public FlacFiles {
  protected:
    // A copy of flac's file with two comments and the given pictures ("mime:file").
    std::string tagged(const char* name, const std::vector<std::string>& pictures) {
        const std::string out = p(name);
        writeFileBytes(out, readFileBytes(p("s16.flac")));
        std::string command = "metaflac --set-tag=ARTIST=Someone --set-tag=FOO=bar";
        for (const std::string& pic : pictures) {
            const size_t colon = pic.find(':');
            command += " --import-picture-from='3|" + pic.substr(0, colon) + "||1x1x24|" + p(pic.substr(colon + 1)) + "'";
        }
        run(command + " " + out);
        return out;
    }
    void SetUp() override {
        writeFileBytes(p("a.png"), image("\x89PNG\r\n\x1a\n", 300, 1));
        writeFileBytes(p("b.jpg"), image("\xff\xd8\xff\xe0", 500, 2));
        writeFileBytes(p("c.webp"), image("RIFF....WEBP", 200, 3));
    }
};

TEST_F(FlacTags, ReadingTakesCommentsAndTheLastKnownPicture) {
    _AUDIOMETADATA* m = FLACMetaFilter.readFromPath(tagged("two.flac", {"image/png:a.png", "image/jpeg:b.jpg"}).c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetArtist(m), "Someone");
    EXPECT_STREQ(AUDIOMETADATA_GetExtra(m, "FOO"), "bar");
    int kind = -1;
    EXPECT_EQ(artworkOf(m, &kind), readFileBytes(p("b.jpg")));
    EXPECT_EQ(kind, AUDIOMETADATA_ARTWORK_JPG);
    AUDIOMETADATA_Destroy(m);

    m = FLACMetaFilter.readFromPath(tagged("webp.flac", {"image/webp:c.webp"}).c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(AUDIOMETADATA_HasArtwork(m));
    AUDIOMETADATA_Destroy(m);

    EXPECT_EQ(FLACMetaFilter.readFromPath(p("s16.wav").c_str(), nullptr), nullptr);
    EXPECT_EQ(FLACOGGMetaFilter.readFromPath(p("s16.flac").c_str(), nullptr), nullptr);
    run("flac -s -f --ogg -T ARTIST=Ogg " + p("s16.wav") + " -o " + p("tagged.oga"));
    m = FLACOGGMetaFilter.readFromPath(p("tagged.oga").c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetArtist(m), "Ogg");
    AUDIOMETADATA_Destroy(m);
}

TEST_F(FlacTags, UpdatesReplaceCommentsAndDropTheShownPicture) {
    const std::string name = tagged("upd.flac", {"image/png:a.png", "image/jpeg:b.jpg"});
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetArtist(m, "New");
    AUDIOMETADATA_SetChapter(m, 1, "Intro", 0.0);
    AUDIOMETADATA_SetChapter(m, 2, "Verse", 0.5);
    EXPECT_EQ(AUDIOFLACMETA_UpdateFile(m, name.c_str(), p("unused.flac").c_str()), 2);
    AUDIOMETADATA_Destroy(m);
    const std::string tags = capture("metaflac --export-tags-to=- " + name);
    EXPECT_NE(tags.find("ARTIST=New"), std::string::npos) << tags;
    EXPECT_NE(tags.find("CHAPTER002NAME=Verse"), std::string::npos) << tags;
    EXPECT_EQ(tags.find("FOO"), std::string::npos) << tags;
    const std::string pictures = capture("metaflac --list --block-type=PICTURE " + name);
    EXPECT_NE(pictures.find("image/png"), std::string::npos);
    EXPECT_EQ(pictures.find("image/jpeg"), std::string::npos);
    run("flac -s -t " + name);

    m = FLACMetaFilter.readFromPath(name.c_str(), nullptr);
    ASSERT_NE(m, nullptr);
    double seconds = -1;
    EXPECT_STREQ(AUDIOMETADATA_GetChapter(m, 2, &seconds), "Verse");
    EXPECT_NEAR(seconds, 0.5, 1e-3);
    int kind = -1;
    EXPECT_EQ(artworkOf(m, &kind), readFileBytes(p("a.png")));
    AUDIOMETADATA_Destroy(m);
}

TEST_F(FlacTags, AGrownUpdateGoesToTheDestinationOnly) {
    const std::string name = tagged("grow.flac", {});
    run("metaflac --remove --block-type=PADDING --dont-use-padding " + name);
    const std::vector<uint8_t> before = readFileBytes(name);
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "Grown");
    const std::vector<uint8_t> art = image("\x89PNG\r\n\x1a\n", 20000, 7);
    AUDIOMETADATA_SetArtwork(m, art.data(), int64_t(art.size()), AUDIOMETADATA_ARTWORK_PNG);
    EXPECT_EQ(AUDIOFLACMETA_UpdateFile(m, name.c_str(), p("missing/dir/x.flac").c_str()), 0);
    EXPECT_EQ(readFileBytes(name), before);
    EXPECT_EQ(AUDIOFLACMETA_UpdateFile(m, name.c_str(), p("grown.flac").c_str()), 1);
    EXPECT_EQ(readFileBytes(name), before);
    run("flac -s -t " + p("grown.flac"));
    _AUDIOMETADATA* back = FLACMetaFilter.readFromPath(p("grown.flac").c_str(), nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(AUDIOMETADATA_GetTitle(back), "Grown");
    int kind = -1;
    EXPECT_EQ(artworkOf(back, &kind), art);
    AUDIOMETADATA_Destroy(back);
    // Through the metadata layer the file itself changes.
    EXPECT_NE(AUDIOMETADATA_UpdateFile(m, name.c_str(), 19, nullptr), 0);
    EXPECT_EQ(capture("metaflac --show-tag=TITLE " + name), "TITLE=Grown\n");
    AUDIOMETADATA_Destroy(m);
}

TEST_F(FlacTags, WritingAddsToTheEncodersCommentBlock) {
    const std::string name = p("w.flac");
    ASSERT_TRUE(save(name, "FLAC", 44100, 1, 16, gridTone(5000, 1, 16)));
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetArtist(m, "Writer");
    const std::vector<uint8_t> art = image("GIF89a", 100, 4);
    AUDIOMETADATA_SetArtwork(m, art.data(), int64_t(art.size()), AUDIOMETADATA_ARTWORK_GIF);
    EXPECT_EQ(FLACMetaFilter.writeToPath(m, name.c_str()), 1);
    EXPECT_EQ(FLACMetaFilter.estimateLength(m), 64 * AUDIOMETADATA_NumFields(m) + 100 + 64);
    AUDIOMETADATA_Destroy(m);
    EXPECT_EQ(capture("metaflac --show-tag=ARTIST " + name), "ARTIST=Writer\n");
    EXPECT_NE(capture("metaflac --list --block-type=PICTURE " + name).find("image/gif"), std::string::npos);
    run("flac -s -t " + name);
}

} // namespace
