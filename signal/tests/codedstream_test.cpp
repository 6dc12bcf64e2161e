#include "support/log_capture.h"
#include "support/test_codecs.h"
#include "zavosignal/audio_codedstream.h"
#include "zavosignal/audio_coder.h"

#include "zavokit/zk_io.h"
#include "zavokit/zk_safebuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

// A stand-in audio file: a stream, the byte buffer between it and its disk thread (filled or
// drained by the test itself) and the bytes written to it directly.
struct _AUDIOFILE {
    _HFile* stream = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    std::vector<uint8_t> direct;
};

extern "C" {
_HFile* AUDIO_GetFileHandle(_AUDIOFILE* file) {
    return file ? file->stream : nullptr;
}
_SAFEBUFFER* AUDIO_GetIOBuffer(_AUDIOFILE* file) {
    return file ? file->buffer : nullptr;
}
int64_t AUDIO_WriteDataEx(_AUDIOFILE* file, const void* data, int64_t bytes, int) {
    auto* p = static_cast<const uint8_t*>(data);
    file->direct.insert(file->direct.end(), p, p + bytes);
    return bytes;
}
}

namespace {

// The log lines a failure text stands for: none for an empty text, else the text without its
// line end.
std::vector<std::string> linesOf(const char* text) {
    std::string line(text);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line.empty() ? std::vector<std::string>{} : std::vector<std::string>{line};
}

// The creators' own failure texts among the log lines (all capitals; the codec layer below logs
// lines of its own).
std::vector<std::string> failureTexts(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (std::none_of(line.begin(), line.end(),
                         [](char c) { return std::islower(static_cast<unsigned char>(c)); }))
            out.push_back(line);
    return out;
}

constexpr int kFrame = 240;

class CodedStreams : public testing::Test {
  protected:
    void SetUp() override {
        AUDIO_InitializeCodecs();
        ASSERT_EQ(AUDIO_AddCodec(&frames_), 1);
    }
    void TearDown() override {
        AUDIO_DelCodec(&frames_);
        AUDIO_FinalizeCodecs();
    }
    _AUDIOCODEC frames_ = makeFrameCodec("FRAMES240", "FRAMES240", kFrame, 28);
};

std::vector<float> ramp(int n, float step = 1.0f / 32768.0f) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = float((i % 20000) - 10000) * step;
    return v;
}

_AUDIOEFFECTFILTER effect(const char* text) {
    _AUDIOEFFECTFILTER e{};
    e.displayName = "Codec";
    e.className = "CODEC";
    e.description = "Send audio through a codec";
    e.reserved = const_cast<char*>(text);
    return e;
}

_audio_format monoAt(int rate, int channels = 1) {
    _audio_format f;
    return *AUDIO_FormatEx(&f, rate, channels, 16);
}

TEST_F(CodedStreams, CodecEffectHoldsBackPartialFrames) {
    const _AUDIOEFFECTFILTER fx = effect("codec=FRAMES240");
    const _audio_format mono = monoAt(16000);
    void* p = AUDIOFXCODEC_Create(&fx, &mono, "");
    ASSERT_NE(p, nullptr);
    const std::vector<float> in = ramp(1000);
    std::vector<float> out(1000, 9.0f);

    int64_t taken = 100, written = 1000;
    EXPECT_EQ(AUDIOFXCODEC_ProcessSamples(p, in.data(), &taken, out.data(), &written, false), 1);
    EXPECT_EQ(taken, 100);
    EXPECT_EQ(written, 0);
    taken = 140, written = 1000;
    EXPECT_EQ(AUDIOFXCODEC_ProcessSamples(p, in.data() + 100, &taken, out.data(), &written, false), 1);
    EXPECT_EQ(written, 240);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 240),
              std::vector<float>(in.begin(), in.begin() + 240));

    // Input is taken only while its frames fit the output: 300 of 1000 with room for 300.
    taken = 1000, written = 300;
    EXPECT_EQ(AUDIOFXCODEC_ProcessSamples(p, in.data(), &taken, out.data(), &written, false), 1);
    EXPECT_EQ(taken, 300);
    EXPECT_EQ(written, 240);

    // A flush pads the held 60 samples with silence, once a whole frame fits.
    taken = 0, written = 100;
    EXPECT_EQ(AUDIOFXCODEC_ProcessSamples(p, nullptr, &taken, out.data(), &written, true), 1);
    EXPECT_EQ(written, 0);
    taken = 0, written = 240;
    EXPECT_EQ(AUDIOFXCODEC_ProcessSamples(p, nullptr, &taken, out.data(), &written, true), 1);
    ASSERT_EQ(written, 240);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 60),
              std::vector<float>(in.begin() + 240, in.begin() + 300));
    EXPECT_EQ(std::vector<float>(out.begin() + 60, out.begin() + 240), std::vector<float>(180, 0.0f));

    _audio_format f;
    EXPECT_EQ(AUDIOFXCODEC_GetOutputFormat(&f, p), &f);
    EXPECT_EQ(f.coderTag, 28);
    EXPECT_EQ(f.sampleRate, 16000);
    EXPECT_EQ(AUDIOFXCODEC_Configure(p, "codec=PCM16"), 0);
    EXPECT_EQ(AUDIOFXCODEC_Configure(nullptr, nullptr), 0);
    EXPECT_EQ(AUDIOFXCODEC_Destroy(p), 1);

    EXPECT_EQ(AUDIOFXCODEC_GetOutputFormat(&f, nullptr)->sampleRate, 0);
    EXPECT_EQ(AUDIOFXCODEC_ProcessSamples(nullptr, in.data(), &taken, out.data(), &written, false), 0);
    EXPECT_EQ(AUDIOFXCODEC_Destroy(nullptr), 0);
}

TEST_F(CodedStreams, CodecEffectKeepsChannelsInPlace) {
    // PCM16 frames hold 8192 values: 4096 stereo frames, here split over uneven calls.
    const _AUDIOEFFECTFILTER fx = effect("codec=PCM16");
    const _audio_format stereo = monoAt(44100, 2);
    void* p = AUDIOFXCODEC_Create(&fx, &stereo, "dither=no");
    ASSERT_NE(p, nullptr);
    const std::vector<float> in = ramp(2 * 10000);
    std::vector<float> out;
    std::vector<float> block(2 * 6000);
    int64_t offset = 0;
    for (int64_t frames : {3000, 3000, 4000}) {
        int64_t taken = frames, written = 6000;
        EXPECT_EQ(
            AUDIOFXCODEC_ProcessSamples(p, in.data() + 2 * offset, &taken, block.data(), &written, false), 1);
        EXPECT_EQ(taken, frames);
        out.insert(out.end(), block.begin(), block.begin() + 2 * written);
        offset += taken;
    }
    EXPECT_EQ(out.size(), 2u * 8192u);
    EXPECT_EQ(out, std::vector<float>(in.begin(), in.begin() + long(out.size())));
    AUDIOFXCODEC_Destroy(p);
}

TEST_F(CodedStreams, CodecEffectRefusesWhatItCannotCode) {
    const _audio_format mono = monoAt(8000);
    for (const char* text :
         {static_cast<const char*>(nullptr), "", "codec=UNDEF", "gain=2", "codec=NOSUCH"}) {
        const _AUDIOEFFECTFILTER fx = effect(text);
        EXPECT_EQ(AUDIOFXCODEC_Create(&fx, &mono, ""), nullptr) << (text ? text : "(null)");
    }
    const _AUDIOEFFECTFILTER fx = effect("codec=PCM16");
    EXPECT_EQ(AUDIOFXCODEC_Create(&fx, nullptr, ""), nullptr);
    EXPECT_EQ(AUDIOFXCODEC_Create(nullptr, &mono, ""), nullptr);
}

class RawFile {
  public:
    explicit RawFile(const std::vector<uint8_t>& bytes, bool withBuffer = true) {
        file.stream = ZKIO_CreateMemoryStream("raw", bytes.data(), int64_t(bytes.size()));
        if (!withBuffer) return;
        file.buffer = SAFEBUFFER_Create(1 << 20);
        // The disk thread's part: the file's bytes, then the end.
        if (!bytes.empty()) {
            void* area = SAFEBUFFER_LockBufferWrite(file.buffer, int64_t(bytes.size()));
            std::memcpy(area, bytes.data(), bytes.size());
            SAFEBUFFER_ReleaseBufferWrite(file.buffer, int64_t(bytes.size()));
        }
        SAFEBUFFER_FinishBufferWrite(file.buffer);
    }
    ~RawFile() {
        ZKIO_CloseFile(file.stream);
        SAFEBUFFER_Destroy(file.buffer);
    }
    // Everything the writer queued in the buffer.
    std::vector<uint8_t> queued() {
        SAFEBUFFER_FinishBufferWrite(file.buffer);
        std::vector<uint8_t> bytes;
        int64_t available = 0;
        while (auto* p =
                   static_cast<const uint8_t*>(SAFEBUFFER_LockBufferRead(file.buffer, 1 << 16, &available))) {
            bytes.insert(bytes.end(), p, p + available);
            SAFEBUFFER_ReleaseBufferRead(file.buffer, available);
        }
        return bytes;
    }
    _AUDIOFILE file;
};

_sAUDIOFormatFilter filterFor(const char* codec) {
    _sAUDIOFormatFilter f{};
    f.name = "Raw coded stream";
    f.auxText = codec;
    return f;
}

std::vector<uint8_t> pcm16(const std::vector<float>& values) {
    std::vector<uint8_t> bytes;
    for (float v : values) {
        const int16_t w = int16_t(v * 32768.0f);
        bytes.push_back(uint8_t(w));
        bytes.push_back(uint8_t(uint16_t(w) >> 8));
    }
    return bytes;
}

TEST_F(CodedStreams, ReaderDecodesChunksAndTheTail) {
    const std::vector<float> values = ramp(20000);
    std::vector<uint8_t> bytes = pcm16(values);
    bytes.push_back(0x7F); // half a sample at the end is dropped
    RawFile raw(bytes);
    const _sAUDIOFormatFilter filter = filterFor("PCM16");
    _audio_format f = monoAt(8000);
    int error = 0;
    void* r = AUDIORAWCODEC_CreateInput(&filter, &raw.file, &f, "", &error);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(f.coderTag, 1);
    EXPECT_EQ(f.containerTag, 2);
    EXPECT_EQ(AUDIORAWCODEC_Length(r), -1);

    std::vector<float> out(30000);
    EXPECT_EQ(AUDIORAWCODEC_Read(r, out.data(), 100), 100);
    EXPECT_DOUBLE_EQ(AUDIORAWCODEC_ReadProgress(r), 16384.0 * 100.0 / 40001.0); // one chunk: 8192 samples
    EXPECT_EQ(AUDIORAWCODEC_Read(r, out.data() + 100, 29900), 19900);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 20000), values);
    EXPECT_DOUBLE_EQ(AUDIORAWCODEC_ReadProgress(r), 100.0);
    EXPECT_EQ(AUDIORAWCODEC_Read(r, out.data(), 10), 0);

    EXPECT_EQ(AUDIORAWCODEC_Reset(r), 1);
    EXPECT_EQ(AUDIORAWCODEC_ReadProgress(r), 0.0);
    EXPECT_EQ(AUDIORAWCODEC_DestroyInput(r), 1);
    EXPECT_EQ(AUDIORAWCODEC_DestroyInput(nullptr), 0);
    EXPECT_EQ(AUDIORAWCODEC_Reset(nullptr), 0);
}

TEST_F(CodedStreams, ReaderErrors) {
    RawFile empty({});
    RawFile unbuffered({1, 2, 3, 4}, false);
    RawFile data({1, 2, 3, 4});
    _AUDIOFILE noStream{};
    const _sAUDIOFormatFilter pcm = filterFor("PCM16");
    const _sAUDIOFormatFilter unknown = filterFor("NOSUCH");
    const _sAUDIOFormatFilter none = filterFor(nullptr);
    const struct {
        const _sAUDIOFormatFilter* filter;
        _AUDIOFILE* file;
        int code;
        const char* line;
    } cases[] = {
        {nullptr, &data.file, 16, "INVALID FORMAT FILTER CODEC\n"},
        {&none, &data.file, 16, "INVALID FORMAT FILTER CODEC\n"},
        {&pcm, nullptr, 2, "INVALID FILE HANDLE\n"},
        {&pcm, &noStream, 2, "INVALID FILE HANDLE\n"},
        {&pcm, &unbuffered.file, 16, "INVALID BUFFER HANDLE\n"},
        {&pcm, &empty.file, 64, "EMPTY FILE\n"},
        {&unknown, &data.file, 1024, "INTERNAL ERROR\n"},
    };
    for (const auto& c : cases) {
        for (bool withCode : {true, false}) {
            _audio_format f = monoAt(8000);
            int error = 0;
            LogCapture log;
            testing::internal::CaptureStdout();
            EXPECT_EQ(AUDIORAWCODEC_CreateInput(c.filter, c.file, &f, "", withCode ? &error : nullptr),
                      nullptr);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), ""); // never the caller's stdout
            EXPECT_EQ(failureTexts(log.lines()), linesOf(c.line));
            EXPECT_EQ(error, withCode ? c.code : 0) << c.line;
        }
    }
}

TEST_F(CodedStreams, WriterCodesFramesAndPadsTheLastOne) {
    RawFile raw({});
    SAFEBUFFER_Destroy(raw.file.buffer);
    raw.file.buffer = SAFEBUFFER_Create(1 << 20);
    const _sAUDIOFormatFilter filter = filterFor("FRAMES240");
    _sAUDIOFormatTag tag{};
    std::strcpy(tag.name, "G722");
    _audio_format f = monoAt(16000);
    f.formatParams = "x=1";
    int error = 0;
    void* w = AUDIORAWCODEC_CreateOutput(&filter, &tag, &raw.file, &f, "", &error);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(f.coderTag, 28);
    EXPECT_EQ(f.containerTag, 2);
    EXPECT_EQ(f.formatParams, nullptr);

    const std::vector<float> values = ramp(580);
    EXPECT_EQ(AUDIORAWCODEC_Write(w, values.data(), 300), 300);
    EXPECT_EQ(AUDIORAWCODEC_Write(w, values.data() + 300, 280), 280);
    EXPECT_EQ(AUDIORAWCODEC_Write(w, values.data(), 0), 0);
    EXPECT_EQ(AUDIORAWCODEC_Write(nullptr, values.data(), 10), -1);
    EXPECT_EQ(raw.queued(), pcm16({values.begin(), values.begin() + 480}));
    // The 100 pending samples become one more full frame, written straight to the file.
    EXPECT_EQ(AUDIORAWCODEC_DestroyOutput(w), 1);
    std::vector<float> last(values.begin() + 480, values.end());
    last.resize(kFrame, 0.0f);
    EXPECT_EQ(raw.file.direct, pcm16(last));
    EXPECT_EQ(AUDIORAWCODEC_DestroyOutput(nullptr), 0);
}

TEST_F(CodedStreams, WriterErrors) {
    RawFile raw({});
    RawFile unbuffered({}, false);
    const _sAUDIOFormatFilter frames = filterFor("FRAMES240");
    const _sAUDIOFormatFilter unknown = filterFor("NOSUCH");
    const _sAUDIOFormatFilter none = filterFor(nullptr);
    const struct {
        const _sAUDIOFormatFilter* filter;
        _AUDIOFILE* file;
        int rate, channels;
        int code;
        const char* line;
    } cases[] = {
        {&frames, &raw.file, 16000, 2, 4, ""},
        {&frames, &raw.file, 8000, 1, 4, ""},
        {&frames, nullptr, 16000, 1, 16, "INVALID FILE HANDLE\n"},
        {&frames, &unbuffered.file, 16000, 1, 16, "INVALID BUFFER HANDLE\n"},
        {&unknown, &raw.file, 16000, 1, 1024, "INTERNAL ERROR\n"},
        {&none, &raw.file, 16000, 1, 0, ""},
        {nullptr, &raw.file, 16000, 1, 0, ""},
    };
    for (const auto& c : cases) {
        _audio_format f = monoAt(c.rate, c.channels);
        const _audio_format before = f;
        int error = 0;
        LogCapture log;
        testing::internal::CaptureStdout();
        EXPECT_EQ(AUDIORAWCODEC_CreateOutput(c.filter, nullptr, c.file, &f, "", &error), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(failureTexts(log.lines()), linesOf(c.line));
        EXPECT_EQ(error, c.code) << c.line;
        EXPECT_EQ(std::memcmp(&f, &before, sizeof f), 0);
    }
    int error = 0;
    EXPECT_EQ(AUDIORAWCODEC_CreateOutput(&frames, nullptr, &raw.file, nullptr, "", &error), nullptr);
    EXPECT_EQ(error, 4);
}

} // namespace
