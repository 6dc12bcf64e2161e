#include "support/log_capture.h"
#include "support/test_filters.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kMark = 0x8; // a capability bit that only these test filters set
constexpr uint32_t kSelf = AUDIO_CAP_SELFDESCRIBING | kMark;
constexpr uint32_t kRW = AUDIO_FILTER_READ | AUDIO_FILTER_WRITE;

_audio_format make(int rate, int channels, int bits, uint16_t container = 0, uint16_t coder = 0) {
    _audio_format f;
    AUDIO_DefaultFormat(&f);
    f.sampleRate = rate;
    f.numChannels = int16_t(channels);
    f.bitsPerSample = int16_t(bits);
    f.containerTag = container;
    f.coderTag = coder;
    return f;
}

bool rejects32Bits(const _audio_format* format, void*) {
    return format->bitsPerSample != 32;
}

// Filters shaped like the system's headerless PCM, WAV, MP3, AAC, Ogg Vorbis and FLAC filters.
class Catalog : public testing::Test {
  protected:
    void SetUp() override {
        pcm =
            filters.add({.name = "Test PCM",
                         .flags = kRW,
                         .capabilities = AUDIO_CAP_HEADERLESS | kMark,
                         .extensions = "|pcm|raw|",
                         .mimeTypes = "|audio/l16|audio/l32f|",
                         .tags = {{.name = "PCM16", .container = 2, .coder = 1, .mimeType = "audio/l16"},
                                  {.name = "PCM16BE", .container = 2, .coder = 0x8001},
                                  {.name = "PCMFLT", .container = 2, .coder = 6, .mimeType = "audio/l32f"}}});
        wavWriter = filters.add(
            {.name = "Test Wav writer",
             .flags = AUDIO_FILTER_WRITE,
             .capabilities = kSelf,
             .extensions = "|wav|",
             .mimeTypes = "|audio/wav|",
             .tags = {
                 {.name = "WAVPCM",
                  .container = 3,
                  .coder = 1,
                  .description = "PCM Linear",
                  .flags = AUDIO_TAG_WRITE},
                 {.name = "WAV", .container = 3, .coder = 1, .description = "-", .flags = AUDIO_TAG_WRITE}}});
        wavReader = filters.add(
            {.name = "Test Wav reader",
             .flags = AUDIO_FILTER_READ,
             .capabilities = kSelf,
             .extensions = "|wav|w64|",
             .mimeTypes = "|audio/wav|audio/wave|audio/x-wave|audio/x-wav|",
             .tags = {
                 {.name = "WAVPCM",
                  .container = 3,
                  .coder = 1,
                  .description = "PCM Linear",
                  .flags = AUDIO_TAG_READ},
                 {.name = "WAV", .container = 3, .coder = 0, .description = "-", .flags = AUDIO_TAG_READ},
                 {.name = "WAVIMA",
                  .container = 3,
                  .coder = 17,
                  .description = "IMA",
                  .flags = AUDIO_TAG_READ,
                  .mimeType = "audio/wav-imaadpcm"}}});
        filters.add({.name = "Test MP3",
                     .flags = kRW,
                     .capabilities = kSelf,
                     .mimeTypes = "|audio/mpeg|",
                     .tags = {{.name = "MP3", .container = 13, .coder = 67}}});
        filters.add({.name = "Test AAC",
                     .flags = kRW,
                     .capabilities = kSelf,
                     .mimeTypes = "|audio/aac|",
                     .tags = {{.name = "AAC", .container = 6, .coder = 128}}});
        filters.add(
            {.name = "Test Vorbis",
             .flags = kRW,
             .capabilities = kSelf,
             .extensions = "|ogg|oga|",
             .mimeTypes = "|audio/ogg|audio/vorbis|application/ogg|",
             .tags = {{.name = "OGGVORBIS", .container = 14, .coder = 68, .description = "OGG Vorbis"},
                      {.name = "VORBIS", .container = 14, .coder = 68, .description = "-"}}});
        filters.add({.name = "Test FLAC",
                     .flags = kRW,
                     .capabilities = kSelf,
                     .mimeTypes = "|audio/flac|",
                     .tags = {{.name = "FLAC", .container = 19, .coder = 97}}});
        link = filters.add({.name = "Test link",
                            .capabilities = kMark,
                            .tags = {{.name = "LINKTEST", .container = 18, .coder = 0}},
                            .checkFormat = rejects32Bits});
    }

    std::string mimeToFormat(const char* mime) {
        char out[256];
        return AUDIO_ConvertMimeTypeToAudioFormat(mime, out, sizeof out) ? out : "<false>";
    }
    std::string formatToMime(const char* text, const _audio_format* format = nullptr) {
        char out[256];
        return AUDIO_ConvertAudioFormatToMimeTypeEx(text, out, sizeof out, format) ? out : "<false>";
    }

    TestFilters filters;
    const _sAUDIOFormatFilter* pcm = nullptr;
    const _sAUDIOFormatFilter* wavWriter = nullptr;
    const _sAUDIOFormatFilter* wavReader = nullptr;
    const _sAUDIOFormatFilter* link = nullptr;
};

TEST(CatalogMasks, RatesChannelsAndBits) {
    EXPECT_TRUE(AUDIO_SupportSampleRate(AUDIO_CAP_ANYRATE, 8001));
    EXPECT_FALSE(AUDIO_SupportSampleRate(AUDIO_CAP_ANYRATE, 8000));
    EXPECT_TRUE(AUDIO_SupportSampleRate(AUDIO_CAP_8000HZ, 8000));

    const _audio_format cd = make(44100, 2, 16);
    EXPECT_EQ(AUDIO_FormatFilterMaskFromAudioFormat(&cd), (1u << 11) | (1u << 20));
    const _audio_format odd = make(8001, 1, 32);
    EXPECT_EQ(AUDIO_FormatFilterMaskFromAudioFormat(&odd), 0xFFF80u | (1u << 21) | (1u << 29));
    const _audio_format seven = make(48000, 7, 24);
    EXPECT_EQ(AUDIO_FormatFilterMaskFromAudioFormat(&seven), (1u << 10) | (1u << 23));

    EXPECT_TRUE(AUDIO_IsCompatible(&cd, AUDIO_CAP_44100HZ | AUDIO_CAP_STEREO));
    EXPECT_FALSE(AUDIO_IsCompatible(&cd, AUDIO_CAP_44100HZ | AUDIO_CAP_MONO));
    EXPECT_FALSE(AUDIO_IsCompatible(&seven, AUDIO_CAP_48000HZ | AUDIO_CAP_6CHANNELS));
    EXPECT_TRUE(AUDIO_IsCompatible(&seven, AUDIO_CAP_48000HZ | AUDIO_CAP_ANYCHANNELS));
    EXPECT_FALSE(AUDIO_IsCompatible(nullptr, 0xFFFFFFFFu));
}

TEST_F(Catalog, CheckFormatSupportUsesSlotOrMask) {
    const _audio_format cd = make(44100, 2, 16);
    const _audio_format floats = make(44100, 2, 32);
    EXPECT_FALSE(AUDIO_CheckFormatSupport(pcm, &cd)); // the test PCM filter declares no rates
    EXPECT_TRUE(AUDIO_CheckFormatSupport(link, &cd));
    EXPECT_FALSE(AUDIO_CheckFormatSupport(link, &floats));
    EXPECT_FALSE(AUDIO_CheckFormatSupport(nullptr, &cd));
    const _sAUDIOFormatFilter* wide = filters.add(
        {.name = "Wide", .capabilities = AUDIO_CAP_RAWSTREAM | AUDIO_CAP_44100HZ | AUDIO_CAP_STEREO});
    EXPECT_TRUE(AUDIO_CheckFormatSupport(wide, &cd));
}

TEST_F(Catalog, TagLookups) {
    const _sAUDIOFormatTag* tag = AUDIO_GetFormatTag("pcm16be");
    ASSERT_NE(tag, nullptr);
    EXPECT_STREQ(tag->name, "PCM16BE");
    EXPECT_EQ(AUDIO_FormatTagAudioCoder(tag), 32769);
    EXPECT_EQ(AUDIO_FormatTagFromFormatTag(tag), 32769);
    EXPECT_EQ(AUDIO_FormatTagContainer(tag), 2);
    EXPECT_EQ(AUDIO_ContainerTagFromFormatTag(tag), 2);
    EXPECT_EQ(AUDIO_FormatTagContainer(nullptr), 0);
    EXPECT_EQ(AUDIO_GetFormatTag("PCM16[sr=8000]"), nullptr);

    int index = 99;
    EXPECT_EQ(AUDIO_GetFormatDescrByName("pcm16[sr=8000]", &index), pcm);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(AUDIO_GetFormatDescrByName("wavima", &index), wavReader);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(AUDIO_GetFormatDescrByName("NOSUCHTAG", &index), nullptr);
    EXPECT_EQ(index, -1);

    EXPECT_EQ(AUDIO_ContainerTag(wavReader, pcm), 3);
    EXPECT_EQ(AUDIO_ContainerTag(nullptr, pcm), 2);
    EXPECT_EQ(AUDIO_ContainerTag(nullptr, nullptr), 0);
}

TEST_F(Catalog, DescriptorsFromFormats) {
    int index = 99;
    const _audio_format wavRead = make(44100, 2, 16, 3, 0);
    EXPECT_EQ(AUDIO_GetFormatDescrEx(&wavRead, &index, AUDIO_TAG_READ), wavReader);
    EXPECT_EQ(index, 1);
    const _audio_format wavPcm = make(44100, 2, 16, 3, 1);
    EXPECT_EQ(AUDIO_GetFormatDescrEx(&wavPcm, &index, AUDIO_TAG_READ), wavReader);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(AUDIO_GetFormatDescr(&wavPcm, &index), wavWriter);
    EXPECT_STREQ(AUDIO_GetDescriptionFromFormat(&wavPcm), "PCM Linear");
    // A link file matches whatever its coding is.
    const _audio_format linked = make(44100, 2, 16, 18, 6);
    EXPECT_EQ(AUDIO_GetFormatDescr(&linked, &index), link);
    EXPECT_EQ(index, 0);

    const _audio_format unknown = make(44100, 2, 16, 61, 999);
    AUDIO_GetFormatDescr(&unknown, &index);
    EXPECT_EQ(index, -1);
    EXPECT_STREQ(AUDIO_GetDescriptionFromFormat(&unknown), "");

    char name[AUDIO_FORMAT_TAG_NAME_SIZE];
    ASSERT_TRUE(AUDIO_GetTagFromFormat(&wavPcm, name));
    EXPECT_STREQ(name, "WAVPCM");
    EXPECT_FALSE(AUDIO_GetTagFromFormat(&unknown, name));
}

TEST_F(Catalog, MimeTypeToFormatString) {
    struct Case {
        const char* mime;
        const char* expected;
    };
    const Case cases[] = {
        {"audio/wav", "WAV"},
        {"audio/x-wav", "WAV"},
        {"AUDIO/WAV", "WAV"},
        {"audio/wav-imaadpcm", "WAVIMA"},
        {"audio/mpeg; bitrate=8", "MP3[bitrate=8]"},
        {"audio/ogg", "VORBIS"},
        {"audio/l16; rate=16000", "PCM16[rate=16000]"},
        {"audio/L16; rate=44100; channels=1", "PCM16[rate=44100,channels=1]"},
        {"audio/l32f; rate=8000; channels=2", "PCMFLT[rate=8000,channels=2]"},
        {"audio/unknown", "<false>"},
        {"", "<false>"},
        {"audio/l16; rate=8000]:GAIN[gain=9", "<false>"},
        {"audio/l16; rate=[8000", "<false>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mimeToFormat(c.mime), c.expected) << c.mime;
    EXPECT_TRUE(AUDIO_SupportsMimeType("Audio/X-Wav; codec=1"));
    EXPECT_FALSE(AUDIO_SupportsMimeType("video/mp4"));
    EXPECT_FALSE(AUDIO_SupportsMimeType(nullptr));

    char small[9];
    ASSERT_TRUE(AUDIO_ConvertMimeTypeToAudioFormat("audio/L16; rate=44100", small, sizeof small));
    EXPECT_STREQ(small, "PCM16[r]");
}

TEST_F(Catalog, FormatStringToMimeType) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"WAV", "audio/wav"},
        {"mp3", "audio/mpeg"},
        {"VORBIS", "audio/ogg"},
        {"PCMFLT[rate=16000,channels=1]", "audio/l32f; rate=16000; channels=1"},
        {"PCM16[channels=2,rate=8000]", "audio/l16; rate=8000; channels=2"},
        {"PCM16[sr=8000]", "audio/l16; rate=8000; channels=1"},
        {"PCM16[nc=6,sr=44100]", "audio/l16; rate=44100; channels=6"},
        {"PCM16BE", "audio/l16; rate=8000; channels=1"},
        {"UNKNOWN", "application/octet-stream"},
        {"LINKTEST", "<false>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatToMime(c.text), c.expected) << c.text;
    const _audio_format f = make(22050, 2, 16);
    EXPECT_EQ(formatToMime("PCM16[sr=8000]", &f), "audio/l16; rate=22050; channels=2");
}

TEST_F(Catalog, MimeToFilterParameters) {
    char out[64];
    EXPECT_TRUE(AUDIO_ConvertMimeToParams(pcm, "audio/L32F; rate=44100; channels=1", out, sizeof out));
    EXPECT_STREQ(out, "fftag=PCMFLT,rate=44100,channels=1");
    EXPECT_TRUE(AUDIO_ConvertMimeToParams(wavReader, "audio/x-wav", out, sizeof out));
    EXPECT_STREQ(out, "fftag=WAVPCM");
    EXPECT_FALSE(AUDIO_ConvertMimeToParams(pcm, "audio/l16; rate=44100; channels=1", out, 20));
    EXPECT_FALSE(AUDIO_ConvertMimeToParams(pcm, "audio/l16; x=]", out, sizeof out));
    EXPECT_FALSE(AUDIO_ConvertMimeToParams(nullptr, "audio/l16", out, sizeof out));
}

TEST_F(Catalog, SelfTestPassesWithTheseFormats) {
    EXPECT_EQ(AUDIO_TestConvertMimeType(false), 1);
    // Its chatter goes to the log, never to the caller's stdout.
    LogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(AUDIO_TestConvertMimeType(true), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"Testando convers\xC3\xA3o mimetype -> audioformat...", "PASSOU!"}));
}

TEST_F(Catalog, ExtensionListHasNoRepetitions) {
    filters.add({.name = "Another wav reader", .capabilities = kMark, .extensions = "|wav|bwf|"});
    char out[256];
    EXPECT_STREQ(AUDIO_FormatGetQTExtensionList(kMark, out, sizeof out),
                 "*.pcm *.raw *.wav *.w64 *.ogg *.oga *.bwf");
    EXPECT_STREQ(AUDIO_FormatGetQTExtensionList(kMark, out, 16), "*.pcm *.raw");
}

std::string streamText(_HFile* stream) {
    int64_t size = 0;
    const char* data = static_cast<const char*>(ZKIO_GetMemoryStreamData(stream, &size));
    return data ? std::string(data, size_t(size)) : std::string();
}

TEST_F(Catalog, SupportTables) {
    _HFile* stream = ZKIO_CreateMemoryStream("table", nullptr, 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(AUDIO_PrintSupportedFormatTable(stream, "WAVIMA"), 1);
    // The built-in IMA WAVE writer first, then the test filter.
    EXPECT_EQ(streamText(stream), "WAVIMA - Arquivo Wave IMA ADPCM\n"
                                  "Filter Description : Filtro para leitura de arquivos WAVE no formato DVI/IMA ADPCM.\n"
                                  "Support READ       : YES\n"
                                  "Support WRITE      : YES\n"
                                  "Extensions         : |wav|\n"
                                  "WAVIMA - IMA\n"
                                  "Filter Description : test filter\n"
                                  "Support READ       : YES\n"
                                  "Support WRITE      : NO\n"
                                  "Extensions         : |wav|w64|\n");
    ZKIO_CloseFile(stream);

    stream = ZKIO_CreateMemoryStream("table", nullptr, 0);
    AUDIO_PrintSupportedFormatTable(stream, nullptr);
    EXPECT_NE(streamText(stream).find(std::string(13, ' ') + "PCM16BE - test tag\n"), std::string::npos);
    ZKIO_CloseFile(stream);

    stream = ZKIO_CreateMemoryStream("mime", nullptr, 0);
    AUDIO_PrintSupportedMimeTypes(stream);
    EXPECT_NE(streamText(stream).find("|audio/l16|audio/l32f| test filter\n"), std::string::npos);
    ZKIO_CloseFile(stream);
    EXPECT_EQ(AUDIO_PrintSupportedFormatTable(nullptr, nullptr), 1);

    // Without a stream the lines go to the log, one each, never to the caller's stdout.
    LogCapture log;
    testing::internal::CaptureStdout();
    AUDIO_PrintSupportedMimeTypes(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(log.contains("|audio/l16|audio/l32f| test filter"));
}

} // namespace
