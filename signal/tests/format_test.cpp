#include "zavokit/zk_core.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_mem.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

_audio_format make(int rate, int channels, int bits) {
    _audio_format f;
    AUDIO_DefaultFormat(&f);
    f.sampleRate = rate;
    f.numChannels = int16_t(channels);
    f.bitsPerSample = int16_t(bits);
    return f;
}

std::string compose(const char* name, int rate, int channels, int bits, int size = 256) {
    std::string out(size_t(size), '\0');
    if (!AUDIO_ComposeFormatString(name, rate, channels, bits, out.data(), size)) return "<null>";
    return out.c_str();
}

TEST(FormatRecord, DefaultAndNullFormats) {
    _audio_format f;
    AUDIO_DefaultFormat(&f);
    EXPECT_EQ(f.sampleRate, 8000);
    EXPECT_EQ(f.numChannels, 1);
    EXPECT_EQ(f.bitsPerSample, 16);
    EXPECT_EQ(f.channelMask, 0u);
    EXPECT_STREQ(f.mimeType, "application/octet-stream");
    EXPECT_EQ(f.mimeType, GetBString("application/octet-stream", 1));
    EXPECT_EQ(f.formatParams, nullptr);
    EXPECT_TRUE(AUDIO_IsValidFormat(&f));

    AUDIO_NullFormat(&f);
    EXPECT_FALSE(AUDIO_IsValidFormat(&f));
    EXPECT_EQ(f.mimeType, nullptr);
    EXPECT_FALSE(AUDIO_IsValidFormat(nullptr));
}

TEST(FormatRecord, FormatExLimits) {
    struct Case {
        int rate, channels;
        bool valid;
    };
    const Case cases[] = {{9, 1, false},  {512001, 1, false}, {44100, 0, false}, {44100, 33, false},
                          {10, 32, true}, {512000, 32, true}, {44100, 2, true},  {-8000, 1, false}};
    for (const Case& c : cases) {
        _audio_format f;
        AUDIO_FormatEx(&f, c.rate, c.channels, 24);
        EXPECT_EQ(AUDIO_IsValidFormat(&f), c.valid) << c.rate << " Hz " << c.channels << " ch";
        if (c.valid) {
            EXPECT_EQ(f.sampleRate, c.rate);
            EXPECT_EQ(f.numChannels, c.channels);
            EXPECT_EQ(f.bitsPerSample, 24);
        } else {
            EXPECT_EQ(f.sampleRate, 0);
            EXPECT_EQ(f.numChannels, 0);
        }
    }
}

TEST(FormatRecord, TagsReadAsUnsigned16) {
    _audio_format f = make(8000, 1, 16);
    f.containerTag = 3;
    f.coderTag = 0x8001;
    EXPECT_EQ(AUDIO_FormatContainer(&f), 3);
    EXPECT_EQ(AUDIO_FormatAudioCoder(&f), 32769);
    EXPECT_EQ(AUDIO_FormatContainer(nullptr), -1);
    EXPECT_EQ(AUDIO_FormatAudioCoder(nullptr), -1);
}

TEST(FormatArithmetic, SizesAndCounts) {
    const _audio_format f = make(48000, 6, 24);
    EXPECT_EQ(AUDIO_BufferSize(&f, 100), 100 * 6 * 3);
    EXPECT_EQ(AUDIO_SamplesSize(&f, 1800), 100);
    EXPECT_EQ(AUDIO_BufferSize32(&f, 100), 2400);
    EXPECT_EQ(AUDIO_SamplesSize32(&f, 2400), 100);
    EXPECT_EQ(AUDIO_BufferSize16(&f, 100), 1200);
    EXPECT_EQ(AUDIO_SamplesSize16(&f, 1200), 100);

    _audio_format none = make(8000, 0, 16);
    EXPECT_EQ(AUDIO_SamplesSize32(&none, 4096), 0);
    EXPECT_EQ(AUDIO_SamplesSize16(&none, 4096), 0);
    EXPECT_EQ(AUDIO_SamplesSize(&none, 4096), 0);
    _audio_format fourBits = make(8000, 1, 4);
    EXPECT_EQ(AUDIO_SamplesSize(&fourBits, 4096), 0); // frame size rounds to 0 bytes
}

TEST(FormatArithmetic, CountsBeyond32Bits) {
    // An hour of 8-channel float audio at 192 kHz.
    const _audio_format f = make(192000, 8, 32);
    const int64_t frames = int64_t(192000) * 3600;
    EXPECT_EQ(AUDIO_BufferSize32(&f, frames), frames * 32);
    EXPECT_EQ(AUDIO_BufferSize(&f, frames), frames * 32);
    EXPECT_EQ(AUDIO_SamplesSize32(&f, frames * 32), frames);
    EXPECT_EQ(AUDIO_Time2Sample(&f, 3600.0), frames);
    EXPECT_DOUBLE_EQ(AUDIO_Sample2Time(&f, frames), 3600.0);
}

TEST(FormatArithmetic, TimeConversions) {
    const _audio_format f = make(8000, 1, 16);
    EXPECT_EQ(AUDIO_Time2Sample(&f, 0.00006), 0);
    EXPECT_EQ(AUDIO_Time2Sample(&f, 0.0001), 1);
    EXPECT_EQ(AUDIO_Time2Sample(&f, 1.0), 8000);
    EXPECT_DOUBLE_EQ(AUDIO_Sample2Time(&f, 4000), 0.5);
    const _audio_format noRate = make(0, 1, 16);
    EXPECT_EQ(AUDIO_Sample2Time(&noRate, 4000), 0.0);
}

TEST(FormatArithmetic, BuffersFromDescriptor) {
    _ZKMEMDESCR* memory = ZKMEM_CreateMemDescrEx("format test", 0, 0);
    const _audio_format f = make(8000, 2, 16);
    float* buffer = AUDIO_New(memory, &f, 10);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(AUDIO_Offset(buffer, &f, 3), buffer + 6);
    EXPECT_EQ(AUDIO_Offset(nullptr, &f, 3), nullptr);
    _audio_format null;
    AUDIO_NullFormat(&null);
    EXPECT_EQ(AUDIO_New(memory, &null, 10), nullptr);
    ZKMEM_DisposeMemDescr(memory);
}

TEST(FormatText, Writers) {
    char buffer[64];
    const _audio_format f = make(44100, 2, 16);
    ASSERT_EQ(AUDIO_ConvertFormatToString(&f, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "sr=44100,nc=2,nbits=16");
    ASSERT_EQ(AUDIO_ConvertDescrToString("WAV", &f, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "WAV[sr=44100,nc=2,nbits=16]");
    EXPECT_STREQ(AUDIO_PrintableFormatString(&f, buffer, sizeof buffer), "44100Hz/stereo/16 bits");
    const _audio_format six = make(48000, 6, 24);
    EXPECT_STREQ(AUDIO_PrintableFormatString(&six, buffer, sizeof buffer), "48000Hz/6 channels/24 bits");
    const _audio_format mono = make(8000, 1, 8);
    EXPECT_STREQ(AUDIO_PrintableFormatString(&mono, buffer, sizeof buffer), "8000Hz/mono/8 bits");
    // Cut to the buffer, always terminated.
    ASSERT_EQ(AUDIO_ConvertFormatToString(&f, buffer, 6), 1);
    EXPECT_STREQ(buffer, "sr=44");
}

TEST(FormatText, ShowFormatWritesThreeLines) {
    _HFile* stream = ZKIO_CreateMemoryStream("show", nullptr, 0);
    ASSERT_NE(stream, nullptr);
    const _audio_format f = make(22050, 2, 24);
    EXPECT_EQ(AUDIO_ShowFormat(stream, &f), 1);
    int64_t size = 0;
    const char* data = static_cast<const char*>(ZKIO_GetMemoryStreamData(stream, &size));
    EXPECT_EQ(std::string(data, size_t(size)),
              "Sample Rate     = 22050\nNum Channels    = 2\nBits Per Sample = 24\n");
    ZKIO_CloseFile(stream);
}

TEST(FormatParse, KeysAliasesAndPrecedence) {
    struct Case {
        const char* text;
        int rate, channels, bits;
    };
    const Case cases[] = {
        {"nc=2,sr=8000", 8000, 2, 16},
        {"rate=44100,fs=22050", 44100, 1, 16},
        {"samplerate=96000,sr=48000", 48000, 1, 16},
        {"channels=[1,2,3]", 8000, 3, 16},
        {"channels=[7]", 8000, 1, 16},
        {"channels=4,nc=2", 8000, 4, 16},
        {"numchannels=6,nch=5", 8000, 5, 16},
        {"bps=8,bits=24,nbits=32,nb=12,bitspersample=20", 8000, 1, 20},
        {"bps=8,bits=24", 8000, 1, 24},
        {"bitrate=128", 8000, 1, 16},
        {" nc = 2 , sr = 4*11025 ", 44100, 2, 16},
        {"sr=0x3e80,title=\"a,b\",nc=2", 16000, 2, 16},
        {"nbits,sr=22050", 22050, 1, 16},
        {"", 8000, 1, 16},
    };
    for (const Case& c : cases) {
        _audio_format f;
        AUDIO_GetFormatFromString(&f, c.text, nullptr);
        EXPECT_EQ(f.sampleRate, c.rate) << c.text;
        EXPECT_EQ(f.numChannels, c.channels) << c.text;
        EXPECT_EQ(f.bitsPerSample, c.bits) << c.text;
    }
}

TEST(FormatParse, BaseKeepsMaskOnlyWhileChannelsStay) {
    _audio_format base = make(44100, 2, 16);
    base.channelMask = 0x3;
    base.containerTag = 3;
    base.coderTag = 1;
    _audio_format f;
    AUDIO_GetFormatFromString(&f, "sr=48000", &base);
    EXPECT_EQ(f.sampleRate, 48000);
    EXPECT_EQ(f.channelMask, 0x3u);
    EXPECT_EQ(f.containerTag, 3);
    EXPECT_EQ(f.coderTag, 1);
    AUDIO_GetFormatFromString(&f, "nc=1", &base);
    EXPECT_EQ(f.channelMask, 0u);
    AUDIO_GetFormatFromString(&f, nullptr, &base);
    EXPECT_EQ(f.sampleRate, 44100);
}

TEST(FormatParse, OutOfRangeValuesGiveInvalidFormats) {
    for (const char* text : {"sr=0", "nc=33", "nc=0", "nc=65537", "sr=-44100"}) {
        _audio_format f;
        AUDIO_GetFormatFromString(&f, text, nullptr);
        EXPECT_FALSE(AUDIO_IsValidFormat(&f)) << text;
    }
}

TEST(FormatCompose, Cases) {
    EXPECT_EQ(compose("WAV", 44100, 2, 16), "WAV[sr=44100,nc=2,nbits=16]");
    EXPECT_EQ(compose("WAV[bitrate=128]", 8000, 0, 0), "WAV[sr=8000,bitrate=128]");
    EXPECT_EQ(compose("WAV[bitrate=128]", 0, 0, 0), "WAV[bitrate=128]");
    EXPECT_EQ(compose("MP3[samplerate=22050,sr=11025,bitrate=64]", 44100, 2, 0),
              "MP3[sr=22050,nc=2,bitrate=64]");
    EXPECT_EQ(compose("PCM[nch=6,bits=24,mode=x]", 8000, 2, 16), "PCM[sr=8000,nc=6,nbits=24,mode=x]");
    EXPECT_EQ(compose("X[sr=0]", 8000, 0, 0), "X");
    EXPECT_EQ(compose("WAV", 44100, 2, 16, 9), "WAV[sr=4");
    EXPECT_EQ(compose(nullptr, 44100, 2, 16), "<null>");
}

TEST(FormatTags, TranslateAndBitRate) {
    const _sAUDIOFormatTag tags[2] = {{"PCM16", 2, 1, "x", 0, 1, nullptr, nullptr, nullptr, nullptr},
                                      {"PCM16BE", 2, 0x8001, "x", 0, 1, nullptr, nullptr, nullptr, nullptr}};
    EXPECT_EQ(AUDIO_TranslateFormatTag("PCM16BE", tags, 2), 32769);
    EXPECT_EQ(AUDIO_TranslateFormatTag("PCM16", tags, 2), 1);
    EXPECT_EQ(AUDIO_TranslateFormatTag("pcm16", tags, 2), 0);
    EXPECT_EQ(AUDIO_TranslateFormatTag("PCM16BE", tags, 1), 0);
    EXPECT_EQ(AUDIO_TranslateFormatTag("PCM16", tags, 0), 0);

    _audio_format f = make(44100, 2, 16);
    f.formatParams = "bitrate=96";
    EXPECT_EQ(AUDIO_EvalBitRate(&f, "brate=128", 1), 128);
    EXPECT_EQ(AUDIO_EvalBitRate(&f, "brate=128,bitrate=64", 1), 64);
    EXPECT_EQ(AUDIO_EvalBitRate(&f, "quality=5", 1), 96);
    f.formatParams = "brate=32";
    EXPECT_EQ(AUDIO_EvalBitRate(&f, nullptr, 1), 32);
    f.formatParams = nullptr;
    EXPECT_EQ(AUDIO_EvalBitRate(&f, nullptr, 160), 160);
}

} // namespace
