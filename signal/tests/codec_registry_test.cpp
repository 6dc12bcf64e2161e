#include "support/log_capture.h"
#include "support/test_codecs.h"
#include "zavosignal/audio_coder.h"

#include <gtest/gtest.h>

#include <cstring>

#include <deque>
#include <string>
#include <vector>

namespace {

class CodecRegistry : public testing::Test {
  protected:
    void SetUp() override { AUDIO_InitializeCodecs(); }
    void TearDown() override {
        for (_AUDIOCODEC& c : added_)
            if (c.number) AUDIO_DelCodec(&c);
        AUDIO_FinalizeCodecs();
    }
    // A registered test codec that the fixture removes again.
    _AUDIOCODEC* add(const char* name, const char* tag, int32_t formatId, int frame = 240) {
        _AUDIOCODEC* c = &added_.emplace_back(makeFrameCodec(name, tag, frame, formatId));
        EXPECT_EQ(AUDIO_AddCodec(c), 1) << name;
        return c;
    }
    // The format id of the encoder a codec string makes; 0 when none is made.
    static int encoderId(const char* codec) {
        _AUDIOCODER* e = AUDIOCODER_Create(nullptr, "%s", codec);
        const int id = AUDIOCODER_GetFormatId(e);
        AUDIOCODER_Destroy(e);
        return id;
    }
    std::deque<_AUDIOCODEC> added_; // stable addresses
};

TEST_F(CodecRegistry, BuiltinsInstallInTheirOrderOnce) {
    AUDIO_InitializeCodecs(); // already initialised: nothing more
    const std::vector<std::string> expected = {"PCM",      "PCM32",    "PCM24",     "PCM8U",    "PCM8S",  "PCMFLT32",
                                               "PCMFLT64", "ALAW",     "ULAW",      "G722",     "G721",   "G723",
                                               "IMA-ADPCM", "MS-ADPCM", "GSM610", "IMA4"};
    const int count = AUDIOCODEC_CountCodecs();
    ASSERT_GE(count, int(expected.size()));
    for (int i = 0; i < int(expected.size()); ++i)
        EXPECT_EQ(AUDIOCODEC_GetCodec(i)->name, expected[size_t(i)]);
    // The compressed families come after the sample codecs, in their fixed order.
    std::vector<std::string> compressed;
    for (int i = int(expected.size()); i < count; ++i) {
        const std::string name = AUDIOCODEC_GetCodec(i)->name;
        if (name == "MP3" || name == "AAC" || name == "FDKAAC") compressed.push_back(name);
    }
    EXPECT_EQ(compressed, (std::vector<std::string>{"MP3", "AAC", "FDKAAC"}));
    EXPECT_EQ(AUDIOCODEC_GetCodec(count), nullptr);

    AUDIO_FinalizeCodecs();
    EXPECT_EQ(AUDIOCODEC_CountCodecs(), 0);
    EXPECT_EQ(PCM16AudioCodec.number, 0);
    AUDIO_FinalizeCodecs(); // not initialised: nothing to do
    AUDIO_InitializeCodecs();
    EXPECT_EQ(AUDIOCODEC_CountCodecs(), count);
}

TEST_F(CodecRegistry, LookupByNameOrTagIgnoringCase) {
    const struct {
        const char* text;
        int formatId;
    } cases[] = {
        {"pcm16", 1},
        {"pcm", 1},
        {"PCM16[dither=no]", 1},
        {"PCM16:GAIN[gain=2]", 1},
        {"pcm24", 3},
        {"PcMfLt32", 6},
        {"ulaw", 9},
        {"alaw", 8},
        {"PCM1", 0},
        {"PCM166", 0},
        {"", 0},
        {"PCM16[dither=no", 0},
        {"ALAW2", 0},
        {"G722", 28}, // no format given: nothing to refuse
        {"imaadpcm", 17},
        {"MS-ADPCM", 18},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encoderId(c.text), c.formatId) << c.text;
    EXPECT_EQ(AUDIOCODEC_FindCodec("pcm16", AUDIOCODEC_CAN_DECODE), &PCM16AudioCodec);
    EXPECT_EQ(AUDIOCODEC_FindCodec(nullptr, 0), nullptr);
}

TEST_F(CodecRegistry, LookupSkipsCodecsWithoutTheCapability) {
    _AUDIOCODEC decodeOnly = makeFrameCodec("PCM16", "DEC16", 240, 77);
    decodeOnly.capabilities = AUDIOCODEC_CAN_DECODE;
    decodeOnly.encoderCreate = nullptr;
    // Registered after the built-in: found first only where the built-in does not answer.
    ASSERT_EQ(AUDIO_AddCodec(&decodeOnly), 1);
    EXPECT_EQ(AUDIOCODEC_FindCodec("PCM16", AUDIOCODEC_CAN_DECODE), &PCM16AudioCodec);
    AUDIO_DelCodec(&PCM16AudioCodec);
    EXPECT_EQ(AUDIOCODEC_FindCodec("PCM16", AUDIOCODEC_CAN_DECODE), &decodeOnly);
    EXPECT_EQ(AUDIOCODEC_FindCodec("PCM16", AUDIOCODEC_CAN_ENCODE), nullptr);
    EXPECT_EQ(encoderId("PCM16"), 0);
    EXPECT_EQ(AUDIO_DelCodec(&decodeOnly), 1);
    EXPECT_EQ(AUDIO_AddCodec(&PCM16AudioCodec), 1);
}

TEST_F(CodecRegistry, FullTableAndDuplicatesAreRefused) {
    const int builtins = AUDIOCODEC_CountCodecs();
    for (int i = builtins; i < AUDIO_MAX_CODECS; ++i)
        add("FILL", "FILL", 100);
    LogCapture log;
    _AUDIOCODEC extra = makeFrameCodec("EXTRA", "EXTRA", 240, 101);
    EXPECT_EQ(AUDIO_AddCodec(&extra), 0);
    EXPECT_EQ(extra.number, 0);
    EXPECT_EQ(AUDIO_AddCodec(&PCM16AudioCodec), 0);
    EXPECT_EQ(AUDIO_AddCodec(nullptr), 0);
    EXPECT_TRUE(log.lines().empty());
    // Still usable: look-ups work, and a removal makes room again.
    EXPECT_EQ(encoderId("PCM24"), 3);
    ASSERT_EQ(AUDIO_DelCodec(&added_.back()), 1);
    EXPECT_EQ(AUDIO_AddCodec(&extra), 1);
    EXPECT_EQ(AUDIO_AddCodec(&extra), 0);
    EXPECT_EQ(AUDIO_DelCodec(&extra), 1);
}

TEST_F(CodecRegistry, RemovalMovesTheLastIntoPlaceAndNumbersAreNeverReused) {
    _AUDIOCODEC* first = add("FIRST", "FIRST", 100);
    _AUDIOCODEC* early = add("TWIN", "TWIN", 101);
    _AUDIOCODEC* late = add("TWIN", "TWIN", 102);
    const int32_t lastNumber = late->number;
    EXPECT_EQ(early->number + 1, lastNumber);
    EXPECT_EQ(encoderId("TWIN"), 101);

    ASSERT_EQ(AUDIO_DelCodec(first), 1); // the late twin takes its place, before the early one
    EXPECT_EQ(first->number, 0);
    EXPECT_EQ(encoderId("TWIN"), 102);

    ASSERT_EQ(AUDIO_AddCodec(first), 1);
    EXPECT_EQ(first->number, lastNumber + 1);
}

TEST_F(CodecRegistry, MalformedFailingAndUnstoppableCodecsAreReported) {
    static int initResult = 1, stopResult = 1;
    const struct {
        const char* tag;
        void (*spoil)(_AUDIOCODEC&);
        bool accepted;
    } cases[] = {
        {"NOENC", [](_AUDIOCODEC& c) { c.encode = nullptr; }, false},
        {"NOSUPPORT", [](_AUDIOCODEC& c) { c.supportsFormat = nullptr; }, false},
        {"NODECDESTROY", [](_AUDIOCODEC& c) { c.decoderDestroy = nullptr; }, false},
        {"ENCONLY",
         [](_AUDIOCODEC& c) {
             c.capabilities = AUDIOCODEC_CAN_ENCODE;
             c.decode = nullptr;
         },
         true},
        {"BADINIT", [](_AUDIOCODEC& c) { c.init = [] { return initResult = 0; }; }, false},
    };
    for (const auto& c : cases) {
        LogCapture log;
        _AUDIOCODEC codec = makeFrameCodec("X", c.tag, 240, 100);
        c.spoil(codec);
        EXPECT_EQ(AUDIO_AddCodec(&codec), c.accepted ? 1 : 0) << c.tag;
        EXPECT_EQ(log.contains("AUDIO_AddCodec: Invalid or malformed codec " + std::string(c.tag) + "!"),
                  !c.accepted)
            << c.tag;
        if (c.accepted) AUDIO_DelCodec(&codec);
    }

    LogCapture log;
    _AUDIOCODEC stubborn = makeFrameCodec("STUBBORN", "STUBBORN", 240, 100);
    stubborn.stop = [] { return stopResult = 0; };
    ASSERT_EQ(AUDIO_AddCodec(&stubborn), 1);
    EXPECT_EQ(AUDIO_DelCodec(&stubborn), 0);
    EXPECT_TRUE(log.contains("AUDIO_DelCodec: Codec STUBBORN removed, but not stopped!"));
    EXPECT_EQ(AUDIOCODEC_FindCodec("STUBBORN", 0), nullptr);
    EXPECT_EQ(AUDIO_DelCodec(&stubborn), 0);
    EXPECT_TRUE(log.contains("AUDIO_DelCodec: Audio codec not found STUBBORN!"));
    EXPECT_EQ(AUDIO_DelCodec(nullptr), 0);
}

TEST_F(CodecRegistry, EncoderCreationWritesTheFormatBackOnlyOnSuccess) {
    _audio_format f;
    AUDIO_FormatEx(&f, 44100, 2, 16);
    _AUDIOCODER* e = AUDIOCODER_Create(&f, "PCM%d[bigendian=%d]", 24, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(f.coderTag, 3);
    EXPECT_EQ(f.bitsPerSample, 24);
    EXPECT_EQ(f.sampleRate, 44100);
    EXPECT_EQ(f.numChannels, 2);
    AUDIOCODER_Destroy(e);

    _AUDIOCODEC picky = makeFrameCodec("PICKY", "PICKY", 240, 100);
    picky.supportsFormat = [](const _audio_format* format) { return format->sampleRate == 16000; };
    ASSERT_EQ(AUDIO_AddCodec(&picky), 1);
    _audio_format before = f;
    for (const char* codec : {"PICKY", "PCM1", "NOPE[x=1]"}) {
        EXPECT_EQ(AUDIOCODER_Create(&f, "%s", codec), nullptr) << codec;
        EXPECT_EQ(std::memcmp(&f, &before, sizeof f), 0) << codec;
    }
    EXPECT_EQ(AUDIOCODER_Create(&f, nullptr), nullptr);
    AUDIO_DelCodec(&picky);

    // Without a format the default one is assumed; a decoder leaves the coder tag to GetAudioFormat.
    _AUDIOCODER* d = AUDIODECOD_Create(nullptr, "ulaw");
    ASSERT_NE(d, nullptr);
    _audio_format g;
    AUDIO_NullFormat(&g);
    EXPECT_EQ(AUDIODECOD_GetAudioFormat(d, &g), 1);
    EXPECT_EQ(g.coderTag, 9);
    AUDIODECOD_Destroy(d);
}

TEST_F(CodecRegistry, StreamSizes) {
    _AUDIOCODEC* fixed = add("FIXED240", "FIXED240", 100, 240);
    _AUDIOCODER* pcm = AUDIOCODER_Create(nullptr, "PCM16");
    _AUDIOCODER* frames = AUDIOCODER_Create(nullptr, "FIXED240");
    ASSERT_TRUE(pcm && frames);
    const struct {
        _AUDIOCODER* coder;
        int samples;
        int bytes;
        int samplesPerFrame; // -1: not written
    } cases[] = {
        {pcm, 1000, 2000, -1},    {pcm, 0, 0, -1},      {pcm, 8192, 16384, -1},  {pcm, 9000, 16384, 8192},
        {frames, 1000, 480, 240}, {frames, 100, 0, -1}, {frames, 240, 480, 240},
    };
    for (const auto& c : cases) {
        int spf = -1;
        EXPECT_EQ(AUDIOCODEC_StreamSize(c.coder, c.samples, &spf), c.bytes) << c.samples;
        EXPECT_EQ(spf, c.samplesPerFrame) << c.samples;
    }
    EXPECT_EQ(AUDIOCODEC_StreamSize(nullptr, 1000, nullptr), 0);
    AUDIOCODER_Destroy(pcm);
    AUDIOCODER_Destroy(frames);
    (void)fixed;
}

TEST_F(CodecRegistry, NullAndWrongKindInstancesAreRefused) {
    EXPECT_EQ(AUDIOCODEC_GetMinSamplesPerFrame(nullptr), -1);
    EXPECT_EQ(AUDIOCODEC_GetMaxSamplesPerFrame(nullptr), -1);
    EXPECT_EQ(AUDIOCODEC_GetMinStreamBytes(nullptr), -1);
    EXPECT_EQ(AUDIOCODEC_GetMaxStreamBytes(nullptr), -1);
    EXPECT_EQ(AUDIOCODEC_GetEncoderDelay(nullptr), -1);
    EXPECT_EQ(AUDIOCODEC_GetErrorCount(nullptr), -1);
    EXPECT_EQ(AUDIOCODER_GetFormatId(nullptr), 0);

    _AUDIOCODER* e = AUDIOCODER_Create(nullptr, "PCM24");
    _AUDIOCODER* d = AUDIODECOD_Create(nullptr, "PCM24");
    ASSERT_TRUE(e && d);
    EXPECT_EQ(AUDIOCODEC_GetMinSamplesPerFrame(e), 1);
    EXPECT_EQ(AUDIOCODEC_GetMaxStreamBytes(d), 24576);
    EXPECT_EQ(AUDIOCODEC_GetEncoderDelay(e), 0);

    float in[4] = {};
    uint8_t out[16];
    int samples = 4, bytes = 16;
    EXPECT_EQ(AUDIOCODER_Encode(d, in, &samples, out, &bytes, nullptr), 0);
    EXPECT_EQ(AUDIODECOD_Decode(e, out, &bytes, in, &samples, 0, false), 0);
    EXPECT_EQ(AUDIOCODER_Encode(e, nullptr, &samples, out, &bytes, nullptr), 0);
    const void* info = nullptr;
    int size = 0;
    EXPECT_EQ(AUDIOCODER_GetSpecificInfo(e, &info, &size), 1);
    EXPECT_EQ(AUDIOCODER_GetSpecificInfo(d, &info, &size), 0);
    EXPECT_EQ(AUDIODECOD_SetSpecificInfo(d, out, 4), 1);
    EXPECT_EQ(AUDIODECOD_ProbeStream(d, out, &bytes), 0);
    EXPECT_EQ(AUDIODECOD_GetChannelLayout(d), nullptr);
    bytes = 99;
    EXPECT_EQ(AUDIOCODER_Flush(e, out, &bytes, nullptr), 1);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(AUDIOCODEC_GetErrorCount(e), 0);

    EXPECT_EQ(AUDIODECOD_Destroy(e), 0);
    EXPECT_EQ(AUDIOCODER_Destroy(d), 0);
    EXPECT_EQ(AUDIOCODER_Destroy(e), 1);
    EXPECT_EQ(AUDIODECOD_Destroy(d), 1);
    EXPECT_EQ(AUDIOCODER_Destroy(nullptr), 0);
}

TEST_F(CodecRegistry, FailingHooksAreCountedAndMissingByteCountsZeroFill) {
    _AUDIOCODEC* failing = add("FAILING", "FAILING", 100);
    failing->encode = [](void*, const float*, int*, uint8_t*, int*, int*) { return 2; }; // not exactly 1
    failing->decode = [](void*, const uint8_t*, int*, float*, int*, int, bool) { return 0; };
    _AUDIOCODER* e = AUDIOCODER_Create(nullptr, "FAILING");
    _AUDIOCODER* d = AUDIODECOD_Create(nullptr, "FAILING");
    ASSERT_TRUE(e && d);
    float samples[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    uint8_t bytes[16] = {};
    int n = 8, b = 16;
    EXPECT_EQ(AUDIOCODER_Encode(e, samples, &n, bytes, &b, nullptr), 0);
    EXPECT_EQ(AUDIOCODER_Encode(e, samples, &n, bytes, &b, nullptr), 0);
    EXPECT_EQ(AUDIOCODEC_GetErrorCount(e), 2);
    EXPECT_EQ(AUDIODECOD_Decode(d, bytes, &b, samples, &n, 0, true), 0);
    EXPECT_EQ(AUDIOCODEC_GetErrorCount(d), 1);

    n = 8;
    EXPECT_EQ(AUDIODECOD_Decode(d, bytes, nullptr, samples, &n, 0, false), 0);
    EXPECT_EQ(n, 0);
    for (float s : samples)
        EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(AUDIOCODEC_GetErrorCount(d), 1);
    AUDIOCODER_Destroy(e);
    AUDIODECOD_Destroy(d);
}

} // namespace
